// Text runs: inline and block texts, extents and MERs through the font library, replacement
// inside and outside the text, the splits and joins of line layout, underscore runs, the
// standard object and the font query through the core's stub.
#include "etxofntt.h"
#include "etxofont.h"
#include "etxotext.h"

#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace etx;

struct Fonts {
    EtxObject* table = etxofntt_Create(kPropUnset, kPropUnset, nullptr);
    ~Fonts() { etxobj_Release(table); }
    EtxObject* Desc(const char* face, int32_t twips = 240) {
        EtxFontRecord r{};
        r.number = next;
        etxofntt_CopyFace(r.face, face);
        etxofntt_AddFont(table, &r);
        EtxCharFormat f{};
        f.fontNumber = next++;
        f.sizeTwips = twips;
        f.scaleX = 1.0f;
        f.lowering = f.raising = 60;
        f.colourIndex = f.backIndex = -1;
        return etxofont_Create(&f, table, nullptr);
    }
    int32_t next = 1;
};

std::string TextOf(EtxObject* run) {
    int32_t n = 0;
    const char* t = EtxTextRunText(run, &n, nullptr);
    return std::string(t, size_t(n));
}

TEST(EtxRuns, TextsExtentsAndMers) {
    Fonts fonts;
    EtxObject* d = fonts.Desc("Liberation Serif");
    EtxObject* shortRun = EtxTextRunCreate("Hi!", 3, d, 0);
    EtxObject* run = EtxTextRunCreate("Hello world", 11, d, 0);
    ASSERT_TRUE(shortRun && run);
    EXPECT_EQ(TextRunOf(shortRun)->flags & 1u, 0u);  // inline
    EXPECT_EQ(TextRunOf(run)->flags & 1u, 1u);
    EXPECT_EQ(TextOf(shortRun), "Hi!");
    EXPECT_EQ(d->refCount, 4);  // the caller, the table and two runs
    EtxBox want{};
    ASSERT_EQ(etxofont_RunExtent(d, "Hello world", 11, &want), 0);
    const EtxBox* box = etxobj_GetBox(run);
    EXPECT_EQ(box->width2, want.width2);
    EXPECT_EQ(box->ascent, want.ascent);
    EXPECT_EQ(etxobj_GetFont(run), d);
    int16_t length = 0, charset = -1;
    EXPECT_STREQ(etxobj_GetText(run, &length, &charset), "Hello world");
    EXPECT_EQ(length, 11);
    EXPECT_EQ(charset, 0);
    // A single-byte run measures its glyphs.
    const EtxPlacement p{500, 700, 1.0f, 1.0f, 1.0f, 0};
    EtxRect mer{};
    ASSERT_EQ(etxobj_GetMer(run, &p, &mer, 1), 0);
    const MPL_Point anchor{0, int32_t(box->ascent * 2.8444444444444446)};
    MPL_Rect m;
    ASSERT_EQ(FNT_FontCalcStringMer(etxofont_Font(d), 1.0, &anchor, "Hello world", 11, 0, &m), 0);
    EXPECT_EQ(mer.xMin, m.x1 + 500);
    EXPECT_EQ(mer.xMax, m.x2 + 500);
    // The copy is a run of its own on the same font.
    EtxObject* copy = etxobj_Copy(run);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(TextOf(copy), "Hello world");
    EXPECT_EQ(etxobj_GetFont(copy), d);
    EXPECT_EQ(EtxTextRunDirection(run), 1);
    EXPECT_EQ(EtxTextRunHasInnerSpace(run), 1);
    EXPECT_EQ(EtxTextRunIsBlank(run), 0);
    for (EtxObject* o : {shortRun, run, copy, d}) etxobj_Release(o);
    EXPECT_EQ(EtxTextRunCreate("x", 1, nullptr, 0), nullptr);
    // 16-bit runs need the complex-script module, which this system does not have.
    const uint16_t wide[] = {0x3042, 0x3044};
    EtxObject* d2 = fonts.Desc("IPAGothic");
    EXPECT_EQ(EtxTextRunCreateWide(wide, 2, d2), nullptr);
    etxobj_Release(d2);
}

TEST(EtxRuns, ReplaceStaysInsideTheText) {
    Fonts fonts;
    EtxObject* d = fonts.Desc("Liberation Sans");
    EtxObject* run = EtxTextRunCreate("abcdef", 6, d, 0);
    etxobj_GetBox(run);
    struct Case {
        int32_t start, count;
        const char* text;
        int32_t result;
        const char* after;
    } cases[] = {
        {1, 2, "XY", 0, "aXYdef"},       // in place
        {0, 1, "123", 0, "123XYdef"},    // longer
        {3, 5, "", 0, "123"},            // shorter, to the end
        {3, 0, "!", 0, "123!"},          // appended
        {5, 0, "x", -1, "123!"},         // past the end
        {2, 3, "x", -1, "123!"},         // count past the end
        {-1, 1, "x", -1, "123!"},
        {0, -2, "x", -1, "123!"},
        {0, 4, "", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(etxobj_ReplaceText(run, c.start, c.count, c.text, int32_t(strlen(c.text))), c.result)
            << c.start << "," << c.count;
        EXPECT_EQ(TextOf(run), c.after) << c.start << "," << c.count;
        EXPECT_EQ(TextRunOf(run)->flags & 2u, 0u);  // the extent must be measured again
    }
    etxobj_Release(run);
    etxobj_Release(d);
}

TEST(EtxRuns, SplitsAndJoins) {
    Fonts fonts;
    EtxObject* d = fonts.Desc("Liberation Mono");
    const double c = etxofont_Widths(d)['a'];
    EtxObject* group = etxgroup_Create();
    EtxObject* run = EtxTextRunCreate("hello world again", 17, d, 0);
    etxobj_AppendChild(group, run);
    // At a break: the break stays, the rest is marked; joining puts it back.
    ASSERT_EQ(EtxTextRunSplitAtBreak(run), 0);
    EtxObject* rest = etxobj_Next(run);
    EXPECT_EQ(TextOf(run), "hello world ");
    EXPECT_EQ(TextOf(rest), "again");
    EXPECT_EQ(TextRunOf(rest)->flags & 16u, 16u);
    etxobj_GetBox(run);
    etxobj_GetBox(rest);
    const int32_t w = TextRunOf(run)->extent.width2 + TextRunOf(rest)->extent.width2;
    ASSERT_EQ(EtxTextRunJoinNext(run), 0);
    EXPECT_EQ(TextOf(run), "hello world again");
    EXPECT_EQ(etxobj_LastChild(group), run);
    EXPECT_EQ(TextRunOf(run)->extent.width2, w);
    EXPECT_EQ(EtxTextRunJoinNext(run), -1);  // nothing follows
    // To fit 8.5 characters: "hello " stays.
    ASSERT_EQ(EtxTextRunSplitToFit(run, 8.5 * c), 0);
    EXPECT_EQ(TextOf(run), "hello ");
    EXPECT_EQ(TextOf(etxobj_Next(run)), "world again");
    EXPECT_EQ(EtxTextRunJoinNext(run), -1);  // not a split at a break
    EXPECT_EQ(EtxTextRunSplitToFit(run, 100 * c), 0);
    EXPECT_EQ(TextOf(run), "hello ");
    // The first character alone.
    EtxObject* second = etxobj_Next(run);
    ASSERT_EQ(etxobj_SplitFirstChar(second), 0);
    EXPECT_EQ(TextOf(second), "w");
    EXPECT_EQ(TextOf(etxobj_Next(second)), "orld again");
    EXPECT_EQ(etxobj_SplitFirstChar(second), -1);
    EtxObject* word = EtxTextRunCreate("word", 4, d, 0);
    EXPECT_EQ(EtxTextRunSplitAtBreak(word), -1);
    etxobj_Release(word);
    etxobj_Release(group);
    etxobj_Release(d);
}

TEST(EtxRuns, UnderscoreRunsAndStandardObjects) {
    EXPECT_EQ(EtxTextRunIsUnderscoreRun("____", 4), 1);
    EXPECT_EQ(EtxTextRunIsUnderscoreRun("__ _", 4), 1);
    EXPECT_EQ(EtxTextRunIsUnderscoreRun("    ", 4), 0);
    EXPECT_EQ(EtxTextRunIsUnderscoreRun("___", 3), 0);
    EXPECT_EQ(EtxTextRunIsUnderscoreRun("__a_", 4), 0);
    Fonts fonts;
    struct Case {
        const char* face;
        float scale;
    } cases[] = {{"Univers", 0.9f}, {"Arial", 0.99f}, {"Liberation Serif", 1.0f}};
    for (const auto& c : cases) {
        EtxObject* d = fonts.Desc(c.face);
        EtxObject* run = EtxTextRunCreate("_____", 5, d, 0);
        ASSERT_NE(run, nullptr);
        EXPECT_FLOAT_EQ(etxofont_Format(etxobj_GetFont(run))->scaleX, c.scale) << c.face;
        EXPECT_EQ(etxobj_GetFont(run) == d, c.scale == 1.0f) << c.face;
        etxobj_Release(run);
        etxobj_Release(d);
    }
    EtxObject* d = fonts.Desc("Liberation Serif", 360);
    EtxObject* run = EtxTextRunCreate("Elements", 8, d, 0);
    auto* e = static_cast<EEL_OBJECT*>(etxobj_GetStdObj(run, 1, nullptr));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, uint32_t(EEL_TYPE_TEXT));
    EXPECT_STREQ(e->u.text.text, "Elements");
    EXPECT_STREQ(e->u.text.parms.fontName, "Liberation Serif");
    EXPECT_EQ(e->u.text.parms.height.value, 18.0);
    EXPECT_EQ(etxobj_GetStdObj(run, 1, nullptr), e);  // cached
    etxobj_FreeStdText(run);
    EXPECT_EQ(TextRunOf(run)->element, nullptr);
    // The font query through the core's stub.
    FontSpec spec{};
    EXPECT_EQ(ETX_ObjQueryFontAtribute(run, &spec), 0);
    EXPECT_STREQ(spec.faceName, "Liberation Serif");
    EXPECT_EQ(spec.height, 360.0f);
    EXPECT_EQ(ETX_ObjQueryFontAtribute(d, &spec), -1);
    EXPECT_EQ(ETX_ObjQueryFontAtribute(nullptr, &spec), -1);
    etxobj_Release(run);
    etxobj_Release(d);
}

}  // namespace
