// The font table: numbers, defaults, Far-East bookkeeping and size factors.
#include "etxofntt.h"
#include "etxofont.h"
#include "etxstate.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace etx;

// Checks the font table by building small records and reading back what the table makes of them.
// Each test owns a fresh table through a guard, adds fonts through the two helpers and then looks
// entries up by number, face or charset. The steps inside a test build on each other, since later
// numbers and Far-East defaults depend on the fonts added before. The last test also feeds values
// from a reader state into a table and looks at the table that state holds.
EtxFontRecord Font(int32_t number, const char* face, uint8_t charset = 0, int16_t family = 0) {
    EtxFontRecord r{};
    r.number = number;
    r.charset = charset;
    r.family = family;
    etxofntt_CopyFace(r.face, face);
    return r;
}

uint32_t AddFont(EtxObject* o, const EtxFontRecord& r) { return etxofntt_AddFont(o, &r); }

// The destructor gives the table back even when a failed ASSERT leaves the test early.
struct Table {
    EtxObject* o = etxofntt_Create(kPropUnset, kPropUnset, nullptr);
    ~Table() { etxobj_Release(o); }
};

TEST(EtxFontTable, DefaultFontIsTheTextToolsFace) {
    Table t;
    ASSERT_NE(t.o, nullptr);
    EXPECT_EQ(FontTableOf(t.o)->defaultFont, 255);
    EXPECT_EQ(FontTableOf(t.o)->assocDefault, 254);
    const auto* tool = static_cast<const CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0));
    ASSERT_NE(tool, nullptr);
    // strnlen bounds the read by the field's size, so a face that fills it without a terminating
    // zero is still read correctly.
    const std::string face(tool->text.font, strnlen(tool->text.font, sizeof tool->text.font));
    const EtxFontEntry* e = etxofntt_Entry(t.o, kPropUnset);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->font.number, 255);
    EXPECT_EQ(std::string(e->font.face), face);
    EXPECT_EQ(etxofntt_Entry(t.o, 17), e);  // an unknown number falls back to the default
    EXPECT_EQ(etxobj_Copy(t.o), nullptr);
}

TEST(EtxFontTable, NumbersFacesAndFarEast) {
    Table t;
    EXPECT_EQ(AddFont(t.o, Font(3, "Arial", 0, 32)), 3u);
    EXPECT_EQ(AddFont(t.o, Font(3, "Liberation Sans", 0, 32)), 3u);  // same number replaced
    EXPECT_EQ(etxofntt_FindByFace(t.o, "Arial"), -1);
    EXPECT_EQ(etxofntt_FindByFace(t.o, "Liberation Sans"), 3);
    // Both -1 and kPropUnset ask for a number: after 3 they give 4 and 5, so the default entry's
    // 255 does not count as the highest.
    EXPECT_EQ(AddFont(t.o, Font(-1, "Next")), 4u);
    EXPECT_EQ(AddFont(t.o, Font(kPropUnset, "After")), 5u);
    EXPECT_EQ(etxofntt_Family(t.o, 3), 32);
    // Unary minus binds before &, so this expects 65535: a Far-East charset without a font gives
    // that, while charset 0 below gives plain -1.
    EXPECT_EQ(etxofntt_FarEastDefault(t.o, 128), -1 & 0xFFFF);
    EXPECT_EQ(FontTableOf(t.o)->farEastCharset, 134);
    EXPECT_EQ(AddFont(t.o, Font(10, "MS Gothic", 128)), 10u);
    EXPECT_EQ(AddFont(t.o, Font(11, "MS Mincho", 128)), 11u);
    EXPECT_EQ(AddFont(t.o, Font(12, "SimSun", 134)), 12u);
    EXPECT_EQ(FontTableOf(t.o)->farEast, 1);
    // The charset moves from 134 to 128 and stays there, although the font added last has 134.
    EXPECT_EQ(FontTableOf(t.o)->farEastCharset, 128);
    EXPECT_EQ(etxofntt_FarEastDefault(t.o, 128), 11);  // the second one wins
    EXPECT_EQ(etxofntt_FarEastDefault(t.o, 134), 12);
    EXPECT_EQ(etxofntt_FarEastDefault(t.o, 0), -1);
    // A face longer than the field is cut and terminated.
    const std::string longFace(100, 'x');
    EtxFontRecord r{};
    r.number = 20;
    etxofntt_CopyFace(r.face, longFace.c_str());
    etxofntt_AddFont(t.o, &r);
    EXPECT_EQ(std::string(etxofntt_Entry(t.o, 20)->font.face), longFace.substr(0, kFaceMax));
    // Descriptions are held per font and dropped together.
    EtxObject* d = etxobj_Create(kCharFormat, int32_t(sizeof(FontDesc)));
    ASSERT_EQ(etxofntt_RegisterDescription(t.o, 3, d), 0);
    // Repeats are not merged: six registrations of one object make six entries and six references,
    // 7 with the test's own.
    for (int32_t i = 0; i < 5; ++i) etxofntt_RegisterDescription(t.o, 3, d);
    EXPECT_EQ(etxofntt_Entry(t.o, 3)->descCount, 6);
    EXPECT_EQ(d->refCount, 7);
    etxofntt_DropDescriptions(t.o);
    EXPECT_EQ(d->refCount, 1);
    etxobj_Release(d);
}

TEST(EtxFontTable, SizeFactors) {
    struct Case {
        uint32_t sizeFlags, styleFlags;
        int32_t factor;
    };
    // Factors are in thousandths, and size and style multiply: 1200 * 650 / 1000 = 780, 1200 * 850
    // / 1000 = 1020. Bits of one kind do not: style 3 stays 650, and size bit 4 wins over bit 0.
    const Case cases[] = {
        {0, 0, 1000},       {1u << 2, 2u, 780},  // large and superscript
        {1u << 0, 0, 600},  {1u << 1, 0, 800},   {(1u << 4) | (1u << 0), 0, 2000}, {1u << 3, 0, 1500},
        {0, 1u, 650},       {0, 3u, 650},        {0, 4u, 850},                     {1u << 2, 4u, 1020},
    };
    Table t;
    for (const Case& c : cases) {
        EtxCharFormat f{};
        f.sizeFlags = c.sizeFlags;
        f.styleFlags = c.styleFlags;
        EXPECT_EQ(etxofntt_SizeFactor(t.o, &f), c.factor) << c.sizeFlags << " " << c.styleFlags;
    }
    // Document values replace the defaults when given and not 0; \deff sets the default font.
    EtxReaderState* s = EtxReaderStateCreate(nullptr, 0x32050000);
    EtxSetProperty(s, 623, 1300);  // \quorellargef
    EtxSetProperty(s, 619, 0);     // \quorelfinef 0 keeps 600
    EtxSetProperty(s, 299, 2);     // \deff2
    // Copies the values into the table, so the properties must be set before it.
    etxofntt_ReadDocumentValues(t.o, s);
    EtxCharFormat f{};
    f.sizeFlags = 1u << 2;
    EXPECT_EQ(etxofntt_SizeFactor(t.o, &f), 1300);
    f.sizeFlags = 1u;
    EXPECT_EQ(etxofntt_SizeFactor(t.o, &f), 600);
    EXPECT_EQ(FontTableOf(t.o)->defaultFont, 2);
    // The state's own table holds the default font.
    const EtxFontEntry* e = etxofntt_Entry(EtxGetSlot(s, 4), 255);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->font.face, "Times New Roman");
    EXPECT_GE(etxofntt_RemapRevision(EtxGetSlot(s, 4)), 0);
    // The slot's table gets no release of its own here, so it and e are read before this call.
    EtxReaderStateRelease(s);
}

}  // namespace
