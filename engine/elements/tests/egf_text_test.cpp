// Text attributes to a font specification, and the rectangles of texts, icons and notes.
#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks how text attributes become a FontSpec and how bounding rectangles come out for text, icon
// and annotation objects. Parms copies the text defaults out of a short-lived object and fixes the
// height at 200 twips, so every text case starts from the same block. Text builds a whole object
// on that block for the rectangle tests, which compare a raised string with an independent
// measurement made through the font calls.
EEL_TextParms Parms() {
    EEL_OBJECT* t = EEL_AllocObject(10);
    EEL_TextParms p = t->u.text.parms;
    EEL_DestroyObject(t);
    p.height = {MPL_UNIT_TWIPS, 0, 200.0};
    return p;
}

TEST(TextAttributes, FontSpecification) {
    EEL_TextParms p = Parms();
    FontSpec s;
    EGF_SetupSelAttr(&p, nullptr, nullptr, nullptr, &s);
    EXPECT_STREQ(s.faceName, "Arial");
    EXPECT_EQ(s.weight, 400);
    EXPECT_FLOAT_EQ(s.height, 200.0f);
    EXPECT_EQ(s.flags & 2, 0u);   // font kind 1 without style bit 14
    EXPECT_EQ(s.widthFactor, 1.0f);

    p.charAttributes = 0x5;   // bits 2 and 0: style bits 12 and 3, scaled 0.65 and 0.85
    p.faceFlags = 0x1 | 0x20 | 0x40 | 0x80;
    p.textFlags = 0x00200000 | 0x80 | 0x100 | 0x10 | 0x4;
    // One full turn is 3600, so 3700 comes back as 100. The mirroring adds 1800, giving an
    // escapement of 1900, and charAngle adds 50 on top for an orientation of 1950.
    p.angle = 3700;
    p.charAngle = 50;
    EGF_SetupSelAttr(&p, nullptr, nullptr, nullptr, &s);
    // The two scales multiply: 200 * 0.65 = 130, then * 0.85 = 110.5.
    EXPECT_FLOAT_EQ(s.height, float(200.0 * 0.65 * 0.85));
    EXPECT_EQ(s.flags, 0x1000u | 0x8 | 0x1 | 0x10);
    EXPECT_EQ(s.weight, 700);
    EXPECT_EQ(s.italic, 0x80);
    EXPECT_EQ(p.angle, 100);             // reduced in the block too
    EXPECT_FLOAT_EQ(s.escapement, 1900.0f);   // mirrored in y: plus 1800
    EXPECT_FLOAT_EQ(s.orientation, 1950.0f);
    EXPECT_EQ(s.widthFactor, 1.0f);           // mirrored twice
    EXPECT_EQ(s.hAlign, 6);
    EXPECT_EQ(s.vAlign, 6);

    // Start from a fresh block, since the call above wrote the reduced angle back and the earlier
    // flags are still set.
    p = Parms();
    p.height.value = 0;
    p.textFlags = 0;   // font kind 0: style bit 1
    EGF_SetupSelAttr(&p, nullptr, nullptr, nullptr, &s);
    EXPECT_FLOAT_EQ(s.height, 1.0f);
    EXPECT_EQ(s.flags & 2, 2u);
    p.height.value = 1e300;   // a height no float holds
    EGF_SetupSelAttr(&p, nullptr, nullptr, nullptr, &s);
    EXPECT_GT(s.height, 1e38f);
}

// The caller destroys the returned object. The string gets its own RMM block, one byte longer than
// its length for the terminator.
EEL_OBJECT* Text(const char* str, uint32_t charAttributes) {
    EEL_OBJECT* t = EEL_AllocObject(10);
    t->u.text.parms = Parms();
    t->u.text.parms.charAttributes = charAttributes;
    t->u.text.anchor = {100000, 200000};
    t->u.text.text = static_cast<char*>(RMM_CallocName(strlen(str) + 1, 1, __FILE__, __LINE__));
    strcpy(t->u.text.text, str);
    return t;
}

TEST(TextMers, ScriptShiftMovesBothBounds) {
    EEL_OBJECT* plain = Text("Hello", 0);
    EGF_CalcTextMer(plain, nullptr);
    EEL_MER a = plain->u.text.mer;
    EXPECT_LT(a.x1, a.x2);
    EXPECT_LT(a.y1, a.y2);
    EXPECT_LE(a.x1, 100000);
    EEL_OBJECT* lifted = Text("Hello", 0x4);   // style bit 12
    EGF_CalcTextMer(lifted, nullptr);
    EEL_MER b = lifted->u.text.mer;
    // The font is 0.65 of the plain one; both vertical bounds move by the same offset.
    FontSpec s;
    EGF_SetupSelAttr(&lifted->u.text.parms, nullptr, nullptr, nullptr, &s);
    FontObject* f = FNT_FontCreate(&s);
    FNT_FontSize size;
    FNT_FontGetFontSize(f, &size);
    MPL_Rect raw;
    FNT_FontCalcStringMer(f, double(MPL_GetXres(nullptr)), &lifted->u.text.anchor, "Hello", 5, 1,
                          &raw);
    FNT_FontDestroy(f);
    double factor = 1.0;
    MPL_GetResXFactor(1, 1, nullptr, &factor);
    // The factor is cut to 16 bits first and the product then truncates toward zero. With factor 1
    // and size.v[1] 100, t is -284, so subtracting it adds 284 to both bounds.
    int32_t t = int32_t(double(int16_t(factor)) * size.v[1] * -2.8444444444);
    // A zero shift would let the checks below pass for text that never moved.
    EXPECT_NE(t, 0);
    EXPECT_EQ(b.y1, raw.y1 - t);
    EXPECT_EQ(b.y2, raw.y2 - t);
    EXPECT_EQ(b.x1, raw.x1);
    EEL_DestroyObject(plain);
    EEL_DestroyObject(lifted);
}

TEST(TextMers, IconsAndNotes) {
    EEL_OBJECT* i = EEL_AllocObject(24);
    i->u.icon.anchor = {1000, 2000};
    EGF_CalcIconMer(i, nullptr);
    // The 32-unit box is centred on the anchor: 984 to 1016 across.
    EXPECT_EQ(i->u.icon.mer.x1, 1000 - 16);
    EXPECT_EQ(i->u.icon.mer.x2, 1000 + 16);
    EXPECT_EQ(i->u.icon.mer.y1, 2000 - 16);
    EEL_DestroyObject(i);

    EEL_OBJECT* a = EEL_AllocObject(11);
    a->u.annotation.anchor = {1000, 2000};
    a->u.annotation.customIcon = 1;
    // 24 of 32 units leaves a margin of 4 on each side, so x runs from 1004 to 1028.
    a->u.annotation.iconSize = 1;   // three quarters, inside the full box at the anchor
    EGF_CalcAnnotnMer(a, nullptr);
    EXPECT_EQ(a->u.annotation.mer.x1, 1000 + 4);
    EXPECT_EQ(a->u.annotation.mer.x2, 1000 + 4 + 24);
    EXPECT_EQ(a->u.annotation.mer.y1, 2000 + 4);
    EXPECT_EQ(a->u.annotation.mer.y2, 2000 + 28);
    a->u.annotation.customIcon = 0;
    // iconSize is still 1 here, yet the box is the full 32 units starting at the anchor.
    a->u.annotation.parms.textFlags = 1u << 17;   // icon view, not centred
    EGF_CalcAnnotnMer(a, nullptr);
    EXPECT_EQ(a->u.annotation.mer.x1, 1000);
    EXPECT_EQ(a->u.annotation.mer.x2, 1032);
    EEL_DestroyObject(a);
}

} // namespace
