// Text attributes to a font specification, and the rectangles of texts, icons and notes.
#include "eelint.h"
#include "os/gdi.h"
#include "os/icon.h"
#include "os/resource.h"
#include "os/module.h"
#include "platform/imh_internal.h"
#include "testsupport/files.h"
#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/fnt.h"
#include "vx/cfg.h"
#include "vx/res.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include "temp_dir.h"

namespace {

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
    p.angle = 3700;
    p.charAngle = 50;
    EGF_SetupSelAttr(&p, nullptr, nullptr, nullptr, &s);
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
    int32_t t = int32_t(double(int16_t(factor)) * size.v[1] * -2.8444444444);
    EXPECT_NE(t, 0);
    EXPECT_EQ(b.y1, raw.y1 - t);
    EXPECT_EQ(b.y2, raw.y2 - t);
    EXPECT_EQ(b.x1, raw.x1);
    EEL_DestroyObject(plain);
    EEL_DestroyObject(lifted);
}

// The rectangle a font made afresh gives a text, shifted as a lifted text's is.
MPL_Rect FreshTextMer(EEL_OBJECT* t, const MPL_Map* map) {
    EEL_TextParms p = t->u.text.parms;
    FontSpec s;
    EGF_SetupSelAttr(&p, nullptr, map, nullptr, &s);
    FontObject* f = FNT_FontCreate(&s);
    MPL_Rect m{};
    FNT_FontCalcStringMer(f, double(MPL_GetXres(map)), &t->u.text.anchor, t->u.text.text,
                          int32_t(strlen(t->u.text.text)), p.charset, &m);
    if (s.flags & 0x1000) {
        double factor = 1.0;
        MPL_GetResXFactor(1, 1, map, &factor);
        FNT_FontSize size;
        FNT_FontGetFontSize(f, &size);
        const int32_t shift = int32_t(double(int16_t(factor)) * size.v[1] * -2.8444444444);
        m.y1 -= shift, m.y2 -= shift;
    }
    FNT_FontDestroy(f);
    return m;
}

// Maps of 200 and 400 work units per unit, freed at the end of the test.
struct TwoMaps {
    MPL_Map* a = MPL_AllocMap();
    MPL_Map* b = MPL_AllocMap();
    TwoMaps() {
        MPL_SetElemMap(200, 200, 0, 0, a);
        MPL_SetElemMap(400, 400, 0, 0, b);
    }
    ~TwoMaps() {
        MPL_FreeMap(a);
        MPL_FreeMap(b);
    }
};

bool SameRect(const MPL_Rect& p, const MPL_Rect& q) { return p.x1 == q.x1 && p.x2 == q.x2 && p.y1 == q.y1 && p.y2 == q.y2; }

std::string RectText(const MPL_Rect& r) {
    return "(" + std::to_string(r.x1) + " " + std::to_string(r.x2) + " " + std::to_string(r.y1) + " " +
           std::to_string(r.y2) + ")";
}

// A layer's texts mostly share their attributes and map, and their rectangles are measured one
// after another: each must come out as with a font of its own, whatever was measured before
// (the same attributes, other ones, another map, the same map changed, a note's own font).
TEST(TextMers, EachTextMeasuresAsWithItsOwnFontWhateverCameBefore) {
    TwoMaps maps;
    MPL_Map *a = maps.a, *b = maps.b;
    EEL_OBJECT* note = EEL_AllocObject(11);
    note->u.annotation.parms = Parms();
    note->u.annotation.parms.height.value = 500.0;
    note->u.annotation.text = static_cast<char*>(RMM_CallocName(8, 1, __FILE__, __LINE__));
    strcpy(note->u.annotation.text, "note");
    struct Step {
        const char* text;
        double twips;
        uint32_t charAttributes;
        int map;          // 0 none, 1 a, 2 b, 3 a changed to 300 per unit
        bool noteFirst;   // a note's rectangle measured just before
    };
    const Step steps[] = {
        {"Hello", 200, 0, 1, false}, {"Hello", 200, 0, 1, false}, {"Hello world", 200, 0, 2, false},
        {"Hello", 200, 0, 1, false}, {"Hello", 300, 0, 1, false},  {"Hello", 300, 0x4, 1, false},
        {"Hello", 300, 0, 1, true},  {"Hello", 300, 0, 3, false},  {"Hello", 300, 0, 3, false},
        {"Hi", 200, 0, 0, false},    {"Hi", 200, 0, 0, false},     {"Hi", 200, 0, 1, false},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& st = steps[i];
        if (st.map == 3) MPL_SetElemMap(300, 300, 0, 0, a);
        const MPL_Map* map = st.map == 0 ? nullptr : st.map == 2 ? b : a;
        if (st.noteFirst) EGF_CalcAnnotnMer(note, map);
        EEL_OBJECT* t = Text(st.text, st.charAttributes);
        t->u.text.parms.height.value = st.twips;
        EGF_CalcTextMer(t, map);
        const MPL_Rect got = t->u.text.mer, want = FreshTextMer(t, map);
        EXPECT_TRUE(SameRect(got, want)) << "step " << i << ": " << RectText(got) << " against " << RectText(want);
        EXPECT_LT(got.x1, got.x2) << "step " << i;
        EEL_DestroyObject(t);
    }
    EEL_DestroyObject(note);
}

// The closing pass measures texts one after another under one map without comparing the map
// again: a later pass, of a text alone or of a group, under the same map changed in place or
// under another, measures them as a font of their own does.
TEST(TextMers, APassAfterTheMapChangedMeasuresItsTextsAfresh) {
    TwoMaps maps;
    MPL_Map *a = maps.a, *b = maps.b;
    EEL_OBJECT* group = EEL_AllocObject(1);
    std::vector<EEL_OBJECT*> texts;
    for (const char* s : {"Hello", "Hello world", "Hi"}) {
        texts.push_back(Text(s, 0));
        texts.back()->u.text.parms.height = {MPL_UNIT_PIXELS, 0, 40.0};   // as many twips as the map says
        EEL_AppendObject(group, texts.back());
    }
    struct Pass {
        MPL_Map* map;
        double scale;   // a's work units per page unit, times this before the pass
        bool alone;     // the middle text's own pass, else the group's
    };
    const Pass passes[] = {{a, 1, true},     {a, 1, true},  {a, 1.37, true}, {b, 1, true},    {a, 1, true},
                           {a, 0.61, false}, {b, 1, false}, {a, 1, false},   {a, 1.9, false}, {a, 0.7, true}};
    MPL_Rect before{};
    for (size_t i = 0; i < sizeof passes / sizeof passes[0]; ++i) {
        const Pass& p = passes[i];
        a->workPerPageX *= p.scale;
        EEL_CalcObjectMer(p.map, p.alone ? texts[1] : group);
        for (size_t k = p.alone ? 1 : 0; k < (p.alone ? 2 : texts.size()); ++k) {
            const MPL_Rect got = texts[k]->u.text.mer, want = FreshTextMer(texts[k], p.map);
            EXPECT_TRUE(SameRect(got, want))
                << "pass " << i << ", text " << k << ": " << RectText(got) << " against " << RectText(want);
        }
        // Each map's resolution rounds the rectangle its own way: the pass measured under it.
        const MPL_Rect m = texts[1]->u.text.mer;
        if (i >= 2) EXPECT_FALSE(SameRect(m, before)) << "pass " << i;
        before = m;
    }
    EEL_DestroyObject(group);
}

TEST(TextMers, IconsAndNotes) {
    EEL_OBJECT* i = EEL_AllocObject(24);
    i->u.icon.anchor = {1000, 2000};
    EGF_CalcIconMer(i, nullptr);
    EXPECT_EQ(i->u.icon.mer.x1, 1000 - 16);
    EXPECT_EQ(i->u.icon.mer.x2, 1000 + 16);
    EXPECT_EQ(i->u.icon.mer.y1, 2000 - 16);
    EEL_DestroyObject(i);

    EEL_OBJECT* a = EEL_AllocObject(11);
    a->u.annotation.anchor = {1000, 2000};
    a->u.annotation.customIcon = 1;
    a->u.annotation.iconSize = 1;   // three quarters, inside the full box at the anchor
    EGF_CalcAnnotnMer(a, nullptr);
    EXPECT_EQ(a->u.annotation.mer.x1, 1000 + 4);
    EXPECT_EQ(a->u.annotation.mer.x2, 1000 + 4 + 24);
    EXPECT_EQ(a->u.annotation.mer.y1, 2000 + 4);
    EXPECT_EQ(a->u.annotation.mer.y2, 2000 + 28);
    a->u.annotation.customIcon = 0;
    a->u.annotation.parms.textFlags = 1u << 17;   // icon view, not centred
    EGF_CalcAnnotnMer(a, nullptr);
    EXPECT_EQ(a->u.annotation.mer.x1, 1000);
    EXPECT_EQ(a->u.annotation.mer.x2, 1032);
    EEL_DestroyObject(a);
}


struct TestWidths {
    float w[256] = {};
    TestWidths() {
        for (float& v : w) v = 7.0f;
        w[uint8_t('a')] = 4.0f;
        w[uint8_t(' ')] = 10.0f;
        EEL_SetTextWidthsForTests(w);
    }
    ~TestWidths() { EEL_SetTextWidthsForTests(nullptr); }
};

TEST(TextWidths, TabsLeadBytesAndLineEnds) {
    TestWidths tw;
    EEL_TextParms p = Parms();
    char tabs[] = "a\t\t";
    float out[8] = {};
    EXPECT_EQ(EGF_CalcTextWids(tabs, &p, nullptr, out), 0);
    EXPECT_FLOAT_EQ(out[0], 4.0f);
    EXPECT_FLOAT_EQ(out[1], 46.0f);   // to the stop at 50
    EXPECT_FLOAT_EQ(out[2], 50.0f);
    char lines[] = "aa\ra\t";
    EGF_CalcTextWids(lines, &p, nullptr, out);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[4], 46.0f);   // the line starts again at 0
    p.charset = 128;
    p.width = {MPL_UNIT_TWIPS, 0, 30.0};
    char pair[] = "a\x82\xa0" "a\x82";
    float wide[8] = {};
    EGF_CalcTextWids(pair, &p, nullptr, wide);
    EXPECT_FLOAT_EQ(wide[1], 30.0f);
    EXPECT_FLOAT_EQ(wide[2], 30.0f);
    EXPECT_FLOAT_EQ(wide[3], 4.0f);
    EXPECT_EQ(strlen(pair), 4u);   // the lone lead byte is cut
    char empty[] = "";
    EXPECT_EQ(EGF_CalcTextWids(empty, &p, nullptr, out), 0);
    EXPECT_EQ(EGF_CalcTextWids(tabs, &p, nullptr, nullptr), 0);
}

TEST(TextRects, JustificationLinesAndSlant) {
    TestWidths tw;
    EEL_OBJECT* t = Text("ab\rabcd", 0);
    EEL_POINT plain[4], centred[4], second[4];
    ASSERT_EQ(EGF_CalcTextRect(t, 0, 2, plain, nullptr), 0);
    t->u.text.parms.textFlags = 1;   // centred
    EGF_CalcTextRect(t, 0, 2, centred, nullptr);
    MPL_Meas one{MPL_UNIT_TWIPS, 1.0}, work{MPL_UNIT_PIXELS, 0};
    MPL_XlatMEAStoMEAS(&one, &work, nullptr);
    double longest = std::trunc((4 + 7 + 7 + 7) * work.value);   // "abcd"
    EXPECT_NEAR(double(plain[0].x - centred[0].x) / 4096.0, longest / 2, 1.0 / 4096 + 1e-9);
    EXPECT_EQ(plain[0].y, centred[0].y);
    t->u.text.parms.textFlags = 0;
    t->u.text.parms.slant = 150;   // 15 degrees
    EGF_CalcTextRect(t, 3, 2, second, nullptr);
    MPL_Meas h{int32_t(t->u.text.parms.height.unit), t->u.text.parms.height.value}, hw{MPL_UNIT_PIXELS, 0};
    MPL_XlatMEAStoMEAS(&h, &hw, nullptr);
    EXPECT_NEAR(double(second[0].y - plain[0].y) / 4096.0, hw.value, 1e-3);
    EXPECT_NEAR(double(second[0].x - plain[0].x) / 4096.0, hw.value * std::tan(15 * M_PI / 180), 1e-3);
    EEL_DestroyObject(t);
}

TEST(TextReplace, RunsOutsideAreRefused) {
    EEL_OBJECT* t = Text("Hello", 0);
    char* before = t->u.text.text;
    EXPECT_EQ(EGF_TextReplace(t, 3, 5, "xy", 2), 0);   // past the end
    EXPECT_STREQ(t->u.text.text, "Hello");
    EXPECT_EQ(EGF_TextReplace(t, -1, 1, "x", 1), 0);
    EXPECT_EQ(EGF_TextReplace(t, 1, 1, nullptr, 1), 0);
    EXPECT_STREQ(t->u.text.text, "Hello");
    EXPECT_EQ(EGF_TextReplace(t, 1, 2, "EL", 2), 0);
    EXPECT_EQ(t->u.text.text, before);   // in place
    EXPECT_STREQ(t->u.text.text, "HELlo");
    EXPECT_EQ(EGF_TextReplace(t, 5, 0, ", world", 7), 0);
    EXPECT_STREQ(t->u.text.text, "HELlo, world");
    EXPECT_EQ(EGF_TextReplace(t, 0, 5, "", 0), 0);
    EXPECT_STREQ(t->u.text.text, ", world");
    EEL_DestroyObject(t);
}

TEST(TextTrees, RootThroughParentsAndPredecessors) {
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_OBJECT* inner = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_OBJECT* a = EEL_AllocObject(5);
    EEL_OBJECT* b = EEL_AllocObject(5);
    EEL_AppendObject(g, inner);
    EEL_AppendObject(inner, a);
    EEL_AppendObject(inner, b);
    EXPECT_EQ(EGF_GetRootObject(b), g);
    EXPECT_EQ(EGF_GetRootObject(g), g);
    EEL_DestroyObject(g);
}

// A white 32-bit bitmap of w x h pixels with the GUI record and display settings that
// draw into all of it, and a map of ten work units a pixel.
struct TextCanvas {
    os::gdi::HDC dc;
    os::bitmap::HBITMAP bm;
    os::gdi::HGDIOBJ old;
    COM_GUI gui{};
    SEL_DSP dsp{};
    MPL_Map* map;
    TextCanvas(int w, int h) {
        dc = os::gdi::CreateCompatibleDC(0);
        bm = os::bitmap::CreateBitmap(w, h, 1, 32, nullptr);
        old = os::gdi::SelectObject(dc, bm);
        os::gdi::PatBlt(dc, 0, 0, w, h, os::gdi::WHITENESS);
        gui.dc = dc;
        dsp.overrideColour = 0x8000000;
        dsp.more[EGF_DSP_UPDATE_RIGHT] = w - 1;
        dsp.more[EGF_DSP_UPDATE_BOTTOM] = h - 1;
        map = MPL_AllocMap();
        MPL_SetMap(0.1, 1.0, 0, 0, map);
    }
    ~TextCanvas() {
        MPL_FreeMap(map);
        os::gdi::SelectObject(dc, old);
        os::gdi::DeleteObject(bm);
        os::gdi::DeleteDC(dc);
    }
    TextCanvas(const TextCanvas&) = delete;
    TextCanvas& operator=(const TextCanvas&) = delete;
};

TEST(TextDrawing, InkLiesInsideTheRectangle) {
    constexpr int W = 400, H = 120;
    TextCanvas c(W, H);   // 600 twips: 50 pixels
    EEL_OBJECT* t = Text("Hamburgefonts gjpq", 0);
    snprintf(t->u.text.parms.fontName, sizeof t->u.text.parms.fontName, "DejaVu Sans");
    t->u.text.parms.colour = 0xFFFFFF;
    t->u.text.parms.height = {MPL_UNIT_TWIPS, 0, 600.0};
    t->u.text.parms.width = {MPL_UNIT_TWIPS, 0, 0.0};   // the face's own widths
    MPL_Point at{20, 60}, x{};
    MPL_PT_DISPtoXWORK(&at, &x, c.map);
    t->u.text.anchor = {x.x, x.y};
    EGF_CalcTextMer(t, c.map);
    MPL_Rect disp{};
    EEL_GetObjectMerInDSP(t, &disp, c.map);
    EXPECT_EQ(EGF_DrwText(&c.gui, t, nullptr, c.map, &c.dsp, 2), 0);
    int ink = 0, outside = 0;
    for (int y = 0; y < H; ++y)
        for (int xx = 0; xx < W; ++xx) {
            if (os::gdi::GetPixel(c.dc, xx, y) == 0xFFFFFF) continue;
            ++ink;
            if (xx < std::min(disp.x1, disp.x2) - 1 || xx > std::max(disp.x1, disp.x2) + 1 ||
                y < std::min(disp.y1, disp.y2) - 1 || y > std::max(disp.y1, disp.y2) + 1)
                ++outside;
        }
    EXPECT_GT(ink, 100);
    EXPECT_EQ(outside, 0);
    if (outside) {
        int bx1 = W, by1 = H, bx2 = -1, by2 = -1;
        for (int y = 0; y < H; ++y)
            for (int xx = 0; xx < W; ++xx)
                if (os::gdi::GetPixel(c.dc, xx, y) != 0xFFFFFF)
                    bx1 = std::min(bx1, xx), bx2 = std::max(bx2, xx), by1 = std::min(by1, y), by2 = std::max(by2, y);
        ADD_FAILURE() << "ink " << bx1 << "," << by1 << " - " << bx2 << "," << by2 << " mer " << disp.x1 << "," << disp.y1
                      << " - " << disp.x2 << "," << disp.y2;
    }
    EEL_OBJECT* none = EEL_AllocObject(10);
    EXPECT_EQ(EGF_DrwText(&c.gui, none, nullptr, c.map, &c.dsp, 2), 0);
    EXPECT_EQ(EGF_DrwText(&c.gui, nullptr, nullptr, c.map, &c.dsp, 2), -1);
    EEL_DestroyObject(none);
    EEL_DestroyObject(t);
}

// Texts drawn inside one keeping scope share a font while their descriptions agree (spacing
// aside): every pixel is what each text drawn alone with a font of its own gives, and the
// scope leaves no object behind. The font library takes a description's spacing over as it is,
// which is what lets a kept font take a new one: a font made with one spacing and given
// another is the font made with the other.
TEST(TextDrawing, TextsOfOneKeepingScopeDrawAsEachAlone) {
    constexpr int W = 400, H = 370;
    struct Case {
        const char* text;
        uint32_t colour, faceFlags;
        double height, charSpacing, wordSpacing;
        int y;
        uint32_t charAttributes;   // 4: superscript
    } cases[] = {
        {"Keeping one font", 0xFFFFFF, 0, 300, 0, 0, 30},    {"for justified words", 0xFFFFFF, 0, 300, 20, 60, 30},
        {"and plain ones", 0xFFFFFF, 0, 300, 0, 0, 60},      {"in another colour", 0x0000FF, 0, 300, 0, 0, 90},
        {"at another height", 0x0000FF, 0, 420, 0, 0, 125},  {"underlined", 0xFFFFFF, 0x40, 300, 0, 0, 160},
        {"struck out and spaced", 0xFFFFFF, 0x20, 300, 15, 0, 190}, {"as at first", 0xFFFFFF, 0, 300, 0, 0, 225},
        {"bold", 0xFFFFFF, 1, 300, 0, 0, 260}, {"then plain", 0xFFFFFF, 0, 300, 4, 9, 290},
        {"bold again", 0xFFFFFF, 1, 300, 2, 0, 320}, {"raised", 0xFFFFFF, 1, 300, 0, 0, 355, 4},
    };
    TextCanvas kept(W, H), alone(W, H);
    std::vector<EEL_OBJECT*> texts;
    for (const Case& c : cases) {
        EEL_OBJECT* t = Text(c.text, c.charAttributes);
        snprintf(t->u.text.parms.fontName, sizeof t->u.text.parms.fontName, "DejaVu Sans");
        t->u.text.parms.colour = c.colour;
        t->u.text.parms.faceFlags = c.faceFlags;
        t->u.text.parms.height = {MPL_UNIT_TWIPS, 0, c.height};
        t->u.text.parms.width = {MPL_UNIT_TWIPS, 0, 0.0};
        t->u.text.parms.extra1 = {MPL_UNIT_TWIPS, 0, c.charSpacing};
        t->u.text.parms.extra2 = {MPL_UNIT_TWIPS, 0, c.wordSpacing};
        MPL_Point at{10, c.y}, x{};
        MPL_PT_DISPtoXWORK(&at, &x, kept.map);
        t->u.text.anchor = {x.x, x.y};
        texts.push_back(t);
    }
    // Drawn alone first: the device fonts the system keeps once used are there before the count.
    for (EEL_OBJECT* t : texts) EXPECT_EQ(EGF_DrwText(&alone.gui, t, nullptr, alone.map, &alone.dsp, 2), 0);
    const size_t objects = os::gdi::ObjectCount();
    {
        KeepingForTests scope(kept.gui.dc);
        for (EEL_OBJECT* t : texts) EXPECT_EQ(EGF_DrwText(&kept.gui, t, nullptr, kept.map, &kept.dsp, 2), 0);
    }
    EXPECT_EQ(os::gdi::ObjectCount(), objects);
    int ink = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const auto px = os::gdi::GetPixel(kept.dc, x, y);
            ASSERT_EQ(px, os::gdi::GetPixel(alone.dc, x, y)) << x << "," << y;
            ink += px != 0xFFFFFF;
        }
    EXPECT_GT(ink, 1000);
    for (EEL_OBJECT* t : texts) EEL_DestroyObject(t);

    FontSpec a{}, b{};
    snprintf(a.faceName, sizeof a.faceName, "DejaVu Sans");
    a.height = 240, a.weight = 400, a.widthFactor = a.lineFactor = 1, a.charSpacing = 12, a.wordSpacing = 40;
    b = a;
    b.charSpacing = -3, b.wordSpacing = 7;
    FontObject* given = FNT_FontCreate(&a);
    FontObject* made = FNT_FontCreate(&b);
    ASSERT_TRUE(given && made);
    given->spec.charSpacing = b.charSpacing;
    given->spec.wordSpacing = b.wordSpacing;
    EXPECT_EQ(memcmp(given, made, sizeof *made), 0);
    FNT_FontDestroy(given);
    FNT_FontDestroy(made);
}

// The bidirectional library of the right-to-left test: a text in display order is the
// stored one reversed.
extern "C" int32_t ReverseForDisplay(char* text, int32_t length, int32_t) {
    std::reverse(text, text + length);
    return 0;
}

// A right-to-left text reaches the device in the order the bidirectional library gives it;
// the element keeps its stored order.
TEST(TextDrawing, RightToLeftTextsAreDrawnInDisplayOrder) {
    os::module::SetSystemModule("VX_bidi_rtl.dll", true);
    os::module::SetSystemEntry("VX_etx_rtl.dll", "iETX_TextReOrderRtoL", reinterpret_cast<void*>(&ReverseForDisplay));
    os::module::SetSystemModule("VX_etx_rtl.dll", true);
    const VXHANDLE bidi = os::module::LoadLibrary("VX_bidi_rtl.dll"), etx = os::module::LoadLibrary("VX_etx_rtl.dll");
    vx::imh::SetRowModule(6, bidi);
    vx::imh::SetRowModule(11, etx);
    vx::imh::ResetStubModules();
    EEL_ForgetBidiForTests();   // an earlier drawing asked without the library
    constexpr int W = 300, H = 80;
    auto draw = [&](const char* s, bool rightToLeft) {
        TextCanvas c(W, H);
        EEL_OBJECT* t = Text(s, 0);
        snprintf(t->u.text.parms.fontName, sizeof t->u.text.parms.fontName, "DejaVu Sans");
        t->u.text.parms.colour = 0xFFFFFF;
        t->u.text.parms.height = {MPL_UNIT_TWIPS, 0, 480.0};
        if (rightToLeft) t->u.text.parms.textFlags |= 1u << 12;
        MPL_Point at{20, 50}, x{};
        MPL_PT_DISPtoXWORK(&at, &x, c.map);
        t->u.text.anchor = {x.x, x.y};
        EXPECT_EQ(EGF_DrwText(&c.gui, t, nullptr, c.map, &c.dsp, 2), 0);
        EXPECT_STREQ(t->u.text.text, s) << "the element keeps its order";
        std::vector<uint32_t> px;
        for (int y = 0; y < H; ++y)
            for (int xx = 0; xx < W; ++xx) px.push_back(os::gdi::GetPixel(c.dc, xx, y));
        EEL_DestroyObject(t);
        return px;
    };
    const auto rtl = draw("Lbrk", true);
    EXPECT_TRUE(rtl == draw("krbL", false));
    EXPECT_FALSE(rtl == draw("Lbrk", false));
    vx::imh::SetRowModule(6, 0);
    vx::imh::SetRowModule(11, 0);
    vx::imh::ResetStubModules();
    EEL_ForgetBidiForTests();
}

TEST(TextDrawing, AnnotationsFollowTheDisplaySwitches) {
    constexpr int W = 200, H = 80;
    TextCanvas c(W, H);
    EEL_OBJECT* a = EEL_AllocObject(11);
    a->u.annotation.parms = Parms();
    snprintf(a->u.annotation.parms.fontName, sizeof a->u.annotation.parms.fontName, "DejaVu Sans");
    a->u.annotation.parms.height = {MPL_UNIT_TWIPS, 0, 400.0};
    a->u.annotation.parms.width = {MPL_UNIT_TWIPS, 0, 0.0};
    a->u.annotation.parms.colour = 0xFFFFFF;
    a->u.annotation.anchor = {20 * 40960, 40 * 40960};
    a->u.annotation.text = static_cast<char*>(RMM_CallocName(8, 1, __FILE__, __LINE__));
    strcpy(a->u.annotation.text, "Note");
    auto ink = [&] {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) n += os::gdi::GetPixel(c.dc, x, y) != 0xFFFFFF;
        return n;
    };
    EGF_DrwAnnotation(&c.gui, a, nullptr, c.map, &c.dsp, 2);
    EXPECT_EQ(ink(), 0);   // annotations switched off
    c.dsp.more[EGF_DSP_ANNOTATIONS] = 1;
    EGF_DrwAnnotation(&c.gui, a, nullptr, c.map, &c.dsp, 2);
    EXPECT_GT(ink(), 20);
    c.dsp.more[EGF_DSP_ICON_VIEW] = 1;
    EGF_DrwAnnotation(&c.gui, a, nullptr, c.map, &c.dsp, 2);
    EXPECT_EQ((a->u.annotation.parms.textFlags >> 17) & 3, 1u);
    double natural = 0;
    EXPECT_EQ(EGF_CalcNaturalFontWidth(&a->u.annotation.parms, &natural), 0);
    EXPECT_GT(natural, 0.0);
    EXPECT_LT(natural, a->u.annotation.parms.height.value);
    EEL_DestroyObject(a);
}

// A hotspot icon from an icon file ImageMagick wrote, configured for a slot through the
// external picture bundle, lands centred on the element's anchor as ImageMagick shows it on
// white; a hotspot icon on a one-bit surface is drawn into the inverted surface.
TEST(IconDrawing, HotspotIconsLandCentredOnTheirAnchor) {
    std::string dir = vxtest::MakeTempDir("egf_icon");
    ASSERT_FALSE(dir.empty());
    const std::string png = dir + "/h.png", ico = dir + "/h.ico",
                      rgb = dir + "/h.rgb", bundle = dir + "/skin.vxr";
    ASSERT_EQ(vxtest::Shell("/usr/bin/convert -size 32x32 xc:none +antialias -fill '#d02010' -draw 'circle 16,16 16,3' -fill navy "
                  "-draw 'rectangle 3,20 12,29' " + png + " && /usr/bin/convert " + png + " " + ico +
                  " && /usr/bin/convert " + ico + " -background white -flatten -depth 8 rgb:" + rgb + " 2>&1"),
              "");
    std::string file = vxtest::ReadAll(ico), peer = vxtest::ReadAll(rgb);
    ASSERT_EQ(peer.size(), 32u * 32u * 3u);
    std::vector<uint8_t> b = os::resource::BuildBundle({{{os::resource::RT_ICON, 4600}, {file.begin(), file.end()}}});
    { std::ofstream(bundle, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size())); }
    ASSERT_EQ(RES_LoadExternResource(bundle.c_str()), 0);
    const uint32_t before = CFG_GetHotspotID(3);
    CFG_SetHotspotResourceID(3, 4600);

    constexpr int W = 120, H = 90;
    TextCanvas c(W, H);
    EEL_OBJECT* e = EEL_AllocObject(24);
    e->u.icon.iconValue = 3;
    MPL_Point at{60, 40}, x{};
    MPL_PT_DISPtoXWORK(&at, &x, c.map);
    e->u.icon.anchor = {x.x, x.y};
    EXPECT_EQ(EGF_DrwIcon(&c.gui, e, c.map, &c.dsp, 2), 0);
    int worst = 0, outside = 0;
    for (int y = 0; y < H; ++y)
        for (int xx = 0; xx < W; ++xx) {
            uint32_t v = os::gdi::GetPixel(c.dc, xx, y);
            int i = (y - 24) * 32 + (xx - 44);
            if (xx < 44 || y < 24 || xx >= 76 || y >= 56) {
                outside += v != 0xFFFFFF;
                continue;
            }
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int(v >> (8 * k) & 0xFF) - int(uint8_t(peer[size_t(i) * 3 + k]))));
        }
    EXPECT_EQ(outside, 0);
    EXPECT_LE(worst, 1);

    // One bit per pixel: the hotspot-icon kind paints the icon's opaque part inverted.
    auto mono = [&](uint32_t type) {
        os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
        os::bitmap::HBITMAP bm = os::bitmap::CreateBitmap(W, H, 1, 1, nullptr);
        os::gdi::HGDIOBJ old = os::gdi::SelectObject(dc, bm);
        os::gdi::PatBlt(dc, 0, 0, W, H, os::gdi::WHITENESS);
        COM_GUI gui{};
        gui.dc = dc;
        e->type = type;
        EGF_DrwIcon(&gui, e, c.map, &c.dsp, 2);
        std::vector<uint32_t> px;
        for (int y = 0; y < H; ++y)
            for (int xx = 0; xx < W; ++xx) px.push_back(os::gdi::GetPixel(dc, xx, y));
        os::gdi::SelectObject(dc, old);
        os::gdi::DeleteObject(bm);
        os::gdi::DeleteDC(dc);
        return px;
    };
    std::vector<uint32_t> plain = mono(24), hot = mono(101);
    size_t opaque = 0, agree = 0;
    for (int y = 0; y < H; ++y)
        for (int xx = 0; xx < W; ++xx) {
            size_t i = size_t(y) * W + xx;
            int k = (y - 24) * 32 + (xx - 44);
            bool inside = xx >= 44 && y >= 24 && xx < 76 && y < 56;
            // Fully opaque where ImageMagick's white shows none of the background.
            bool solid = inside && peer[size_t(k) * 3] != char(0xFF);   // drawn without antialiasing
            if (!inside) {
                agree += plain[i] == 0xFFFFFF && hot[i] == 0xFFFFFF;
                continue;
            }
            if (!solid) continue;
            ++opaque;
            agree += hot[i] == (plain[i] ^ 0xFFFFFF);
        }
    EXPECT_GT(opaque, 300u);
    EXPECT_EQ(agree, size_t(W * H - 32 * 32) + opaque);

    EEL_DestroyObject(e);
    CFG_SetHotspotResourceID(3, before);
    RES_FreeExternResource();
    unlink(png.c_str()), unlink(ico.c_str()), unlink(rgb.c_str()), unlink(bundle.c_str());
    rmdir(dir.c_str());
}

// A printed note icon's colours go through the output's colour translation: kept on a
// colour printer, black on a bilevel one; at the screen's resolution it keeps its size and place.
TEST(IconDrawing, PrintedNoteIconsTakeTheOutputsColours) {
    constexpr int W = 100, H = 80;
    EEL_OBJECT* a = EEL_AllocObject(11);
    a->u.annotation.parms = Parms();
    a->u.annotation.parms.textFlags |= (1u << 17) | 0x80000;   // shown as its icon, centred
    MPL_Point at{50, 40}, x{};
    std::vector<uint32_t> shown[3];   // on the screen, printed in colour, printed bilevel
    for (int k = 0; k < 3; ++k) {
        TextCanvas c(W, H);
        MPL_PT_DISPtoXWORK(&at, &x, c.map);
        a->u.annotation.anchor = {x.x, x.y};
        c.dsp.more[EGF_DSP_ANNOTATIONS] = 1;
        if (k) {
            c.dsp.more[EGF_DSP_MODE] = 0x2000;
            c.dsp.more[EGF_DSP_PRINTING] = 0x8000;   // at the screen's scale
            c.dsp.colourMode = k == 2 ? 1 : 0;
        }
        EXPECT_EQ(EGF_DrwAnnotation(&c.gui, a, nullptr, c.map, &c.dsp, 2), 0);
        for (int y = 0; y < H; ++y)
            for (int xx = 0; xx < W; ++xx) shown[k].push_back(os::gdi::GetPixel(c.dc, xx, y));
    }
    size_t ink = 0, colour = 0, bilevel = 0;
    for (size_t i = 0; i < shown[0].size(); ++i) {
        bool opaque = shown[0][i] != 0xFFFFFF;
        ink += opaque;
        colour += shown[1][i] == shown[0][i];
        bilevel += shown[2][i] == (opaque ? 0u : 0xFFFFFFu);
    }
    EXPECT_GT(ink, 500u);
    EXPECT_EQ(colour, shown[0].size());
    EXPECT_EQ(bilevel, shown[0].size());
    EEL_DestroyObject(a);
}

} // namespace
