// Text runs: inline and block texts, extents and MERs through the font library, replacement
// inside and outside the text, the splits and joins of line layout, underscore runs, the
// standard object and the font query through the core's stub.
#include "etxofntt.h"
#include "etxofont.h"
#include "etxopgh.h"
#include "etxotext.h"
#include "etxstate.h"
#include "rtfctlwd.h"

#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
    // Fifteen characters are kept beside the run, longer texts in a block of their own.
    const std::string edge(15, 'e'), longer(16, 'l');
    EtxObject* edgeRun = EtxTextRunCreate(edge.data(), 15, d, 0);
    EtxObject* longRun = EtxTextRunCreate(longer.data(), 16, d, 0);
    ASSERT_TRUE(shortRun && run && edgeRun && longRun);
    EXPECT_EQ(TextRunOf(shortRun)->Flags() & 1u, 0u);  // inline
    EXPECT_EQ(TextRunOf(edgeRun)->Flags() & 1u, 0u);
    EXPECT_EQ(TextRunOf(longRun)->Flags() & 1u, 1u);
    EXPECT_EQ(TextOf(shortRun), "Hi!");
    EXPECT_EQ(TextOf(edgeRun), edge);
    EXPECT_EQ(TextOf(longRun), longer);
    // Text taken from the run's own text, into a block and back inline.
    EXPECT_EQ(etxobj_ReplaceText(edgeRun, 0, 0, longer.data(), 16), 0);
    EXPECT_EQ(TextOf(edgeRun), longer + edge);
    EXPECT_EQ(TextRunOf(edgeRun)->Flags() & 1u, 1u);
    EXPECT_EQ(etxobj_ReplaceText(edgeRun, 3, 28, "", 0), 0);
    EXPECT_EQ(TextOf(edgeRun), "lll");
    EXPECT_EQ(TextRunOf(edgeRun)->Flags() & 1u, 0u);
    etxobj_Release(edgeRun);
    etxobj_Release(longRun);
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
        EXPECT_EQ(TextRunOf(run)->Flags() & 2u, 0u);  // the extent must be measured again
    }
    etxobj_Release(run);
    etxobj_Release(d);
}

TEST(EtxRuns, SplitsAndJoins) {
    Fonts fonts;
    EtxObject* d = fonts.Desc("Liberation Mono");
    const double c = etxofont_Widths(d)[size_t('a')];
    EtxObject* group = etxgroup_Create();
    EtxObject* run = EtxTextRunCreate("hello world again", 17, d, 0);
    etxobj_AppendChild(group, run);
    // At a break: the break stays, the rest is marked; joining puts it back.
    ASSERT_EQ(EtxTextRunSplitAtBreak(run), 0);
    EtxObject* rest = etxobj_Next(run);
    EXPECT_EQ(TextOf(run), "hello world ");
    EXPECT_EQ(TextOf(rest), "again");
    EXPECT_EQ(TextRunOf(rest)->Flags() & 16u, 16u);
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
    EXPECT_EQ(TextRunOf(run)->Flags() & 256u, 0u);  // none kept
    // Kept beside the run: a changed text drops it, the next ask makes one of the new text, and
    // each run keeps its own.
    EtxObject* other = EtxTextRunCreate("Other", 5, d, 0);
    ASSERT_NE(other, nullptr);
    auto* o = static_cast<EEL_OBJECT*>(etxobj_GetStdObj(other, 1, nullptr));
    ASSERT_NE(o, nullptr);
    ASSERT_NE(etxobj_GetStdObj(run, 1, nullptr), nullptr);
    ASSERT_EQ(EtxTextRunReplace(run, 0, 8, "Changed", 7), 0);
    EXPECT_EQ(TextRunOf(run)->Flags() & 256u, 0u);
    auto* changed = static_cast<EEL_OBJECT*>(etxobj_GetStdObj(run, 1, nullptr));
    ASSERT_NE(changed, nullptr);
    EXPECT_STREQ(changed->u.text.text, "Changed");
    EXPECT_EQ(etxobj_GetStdObj(other, 1, nullptr), o);
    EXPECT_STREQ(o->u.text.text, "Other");
    etxobj_Release(other);
    ASSERT_EQ(EtxTextRunReplace(run, 0, 7, "Elements", 8), 0);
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

namespace {

// A line's length along its direction, in twips at resolution 1.
int32_t Length(const EEL_OBJECT* line) {
    const int32_t d = std::abs(line->u.line.end.x - line->u.line.start.x) + std::abs(line->u.line.end.y - line->u.line.start.y);
    return int32_t(std::lround(d / 2.8444444444444446));
}

TEST(EtxRuns, CharacterBorderBoxes) {
    EtxCharFormat f{};
    f.border = {0, 15, 0, 0, 0x123456};
    const int32_t h = 300, w = 1000;
    struct Case {
        uint32_t flags;
        int32_t width;
        int32_t lines, extent;
        std::vector<int32_t> lengths;
    } cases[] = {
        {0, 15, 4, 15, {h + 30, h + 30, w + 28, w + 28}},
        {2, 15, 8, 45, {h + 30, h + 30, w + 28, w + 28, h + 88, h + 88, w + 90, w + 90}},
    };
    for (const auto& c : cases) {
        f.border.flags = c.flags;
        f.border.width = c.width;
        EEL_OBJECT* g = nullptr;
        int32_t largest = 5;
        ASSERT_EQ(EtxMakeBorderBox(h, w, &f, nullptr, &g, &largest, 1), 0);
        ASSERT_NE(g, nullptr);
        std::vector<int32_t> lengths;
        for (EEL_OBJECT* m = g->u.group.first; m; m = m->next) {
            EXPECT_EQ(m->u.line.line.colour, 0x123456u);
            EXPECT_EQ(m->u.line.line.width.value, 15.0);
            lengths.push_back(Length(m));
        }
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(largest, c.extent);
        // The group's MER holds every line.
        for (EEL_OBJECT* m = g->u.group.first; m; m = m->next) {
            EXPECT_LE(g->u.group.mer.x1, std::min(m->u.line.start.x, m->u.line.end.x));
            EXPECT_GE(g->u.group.mer.y2, std::max(m->u.line.start.y, m->u.line.end.y));
        }
        EEL_DestroyObject(g);
    }
    EEL_OBJECT* g = nullptr;
    EXPECT_EQ(EtxMakeBorderBox(h, w, &f, nullptr, nullptr, nullptr, 1), 0);  // no group asked for
    EXPECT_EQ(EtxMakeBorderBox(-1, w, &f, nullptr, &g, nullptr, 1), -1);
    f.border.flags = 1;
    EXPECT_EQ(EtxMakeBorderBox(h, w, &f, nullptr, &g, nullptr, 1), -1);
    f.border = {0, 0, 0, 0, 0};
    EXPECT_EQ(EtxMakeBorderBox(h, w, &f, nullptr, &g, nullptr, 1), -1);
    EXPECT_EQ(g, nullptr);
}

}  // namespace

namespace {

// The reader state carries the character border into the format of the text.
TEST(EtxRuns, TheStateGivesTheCharacterBorder) {
    EtxReaderState* s = EtxReaderStateCreate(nullptr, 0x32050000);
    ASSERT_NE(s, nullptr);
    auto id = [](const char* w) { return rtfparse_TokenLookupInfoByName(w, int32_t(strlen(w))); };
    const uint16_t* p = EtxBorderOwnerProperties(id("chbrdr")->tokenId);
    ASSERT_NE(p, nullptr);
    EtxSetProperty(s, p[0], uint16_t(id("brdrs")->tokenId));
    EtxSetProperty(s, p[1], 15);
    EtxSetProperty(s, id("b")->propertyId, 1);
    EtxCharFormat f{};
    EtxCopyCharFormat(s, &f, 0);
    EXPECT_EQ(f.border.width, 15);
    EXPECT_EQ(f.border.flags & 1u, 0u);
    EtxSetProperty(s, p[6], uint16_t(id("brdrdb")->tokenId));
    EtxSetProperty(s, id("b")->propertyId, 0);
    EtxCopyCharFormat(s, &f, 0);
    EXPECT_EQ(f.border.flags & 2u, 2u);
    EXPECT_EQ(f.styleFlags & (1u << 8), 0u) << "the last word counts";
    EtxReaderStateRelease(s);
}

}  // namespace

namespace {

TEST(EtxRuns, TrackedChanges) {
    Fonts fonts;
    struct Case {
        uint32_t style;
        int32_t display, deletedMark;
        const char* text;  // NULL: no run
        uint32_t colour;
    } cases[] = {
        {1u << 5, 0, 6, nullptr, 0},            // deleted, changes not shown: nothing
        {1u << 5, 1, 6, "^", 0xFF0000},
        {1u << 5, 1, 7, "#", 0xFF0000},
        {1u << 5, 1, 0, "H", 0xFF0000},
        {1u << 5, 1, 5, "gone", 0xFF0000},       // struck out instead
        {1u << 4, 1, 6, "gone", 0x0000FF},       // inserted
        {1u << 4, 0, 6, "gone", 0xFFFFFF},       // not shown: unmarked
    };
    for (const auto& c : cases) {
        const int32_t tracked[9] = {c.display, 0, 0x0000FF, c.deletedMark, 0xFF0000, 0, 0x00FF00, 0, 0};
        EtxCharFormat f{};
        f.sizeTwips = 240;
        f.scaleX = 1.0f;
        f.colourIndex = f.backIndex = -1;
        f.styleFlags = c.style;
        f.tracked = tracked;
        EtxObject* d = etxofont_Create(&f, fonts.table, nullptr);
        EtxObject* run = EtxTextRunCreate("gone", 4, d, 0);
        if (!c.text) {
            EXPECT_EQ(run, nullptr);
        } else {
            ASSERT_NE(run, nullptr) << c.text;
            EXPECT_EQ(TextOf(run), c.text);
            EXPECT_EQ(etxofont_Colour(etxobj_GetFont(run)), c.colour) << c.text;
            if (c.deletedMark == 5 && (c.style & (1u << 5)))
                EXPECT_EQ(etxofont_Format(d)->styleFlags & (1u << 12), 1u << 12);
        }
        // List text is never marked.
        EtxObject* list = EtxTextRunCreate("gone", 4, d, 1);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(TextOf(list), "gone");
        etxobj_Release(list);
        if (run) etxobj_Release(run);
        etxofntt_DropDescriptions(fonts.table);  // the records are this loop's
        etxobj_Release(d);
    }
}

}  // namespace

namespace {

TEST(EtxRuns, TrailingSpacesBeforeAParagraphMark) {
    Fonts fonts;
    EtxObject* d = fonts.Desc("Liberation Sans");
    struct Case {
        std::vector<const char*> runs;
        int32_t stop;  // index of the stop object, -1 none
        std::vector<const char*> after;
    } cases[] = {
        {{"one ", "two  ", "   "}, -1, {"one ", "two", ""}},
        {{"a b ", "  "}, -1, {"a b", ""}},
        {{"x  ", "  ", " "}, 1, {"x  ", "", ""}},  // stops at the stop object
        {{"  "}, -1, {""}},
    };
    for (const auto& c : cases) {
        EtxObject* g = etxgroup_Create();
        std::vector<EtxObject*> runs;
        for (const char* t : c.runs) {
            runs.push_back(EtxTextRunCreate(t, int32_t(strlen(t)), d, 0));
            etxobj_AppendChild(g, runs.back());
        }
        EtxObject* mark = etxobj_Create(kParagraph, int32_t(sizeof(EtxParagraph)));
        etxobj_AppendChild(g, mark);
        EXPECT_EQ(EtxTrimTrailingSpaces(c.stop >= 0 ? runs[size_t(c.stop)] : nullptr, mark), 0);
        for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(TextOf(runs[i]), c.after[i]) << i;
        etxobj_Release(g);
    }
    EtxObject* run = EtxTextRunCreate("a ", 2, d, 0);
    EXPECT_EQ(EtxTrimTrailingSpaces(nullptr, run), -1);
    EXPECT_EQ(TextOf(run), "a ");
    etxobj_Release(run);
    etxobj_Release(d);
}

}  // namespace

namespace {

// The corners of a range of a run: from the prefix's width, as wide as the range.
TEST(EtxRuns, RangeCorners) {
    Fonts fonts;
    EtxObject* d = fonts.Desc("Liberation Mono");
    const double c = etxofont_Widths(d)[size_t('a')];
    EtxObject* run = EtxTextRunCreate("abcdefgh", 8, d, 0);
    const EtxPlacement p{1000, 2000, 1.0f, 1.0f, 1.0f, 0};
    struct Case {
        int16_t first;
        int32_t count;
        int32_t chars, widthChars;
    } cases[] = {{0, 8, 0, 8}, {2, 3, 2, 3}, {6, 10, 6, 2}, {-3, 2, 0, 2}, {20, 2, 8, 0}};
    for (const auto& k : cases) {
        int32_t corners[8] = {};
        ASSERT_EQ(etxobj_GetRect(run, k.first, k.count, &p, corners, 1), 0);
        const double f = 2.8444444444444446;
        EXPECT_NEAR(corners[0], 1000 + k.chars * c * f, 2 * f) << k.first;
        EXPECT_NEAR(corners[2] - corners[0], k.widthChars * c * f, 2 * f) << k.first;
        EXPECT_EQ(corners[1], 2000);
        EXPECT_GT(corners[5], 2000);
    }
    etxobj_Release(run);
    etxobj_Release(d);
}

}  // namespace

namespace {

// The split of line layout, as one table over the modes: whole when it fits or is list text,
// cut at the last break that fits, the first word alone in first-word mode, -1 when no break fits.
TEST(EtxRuns, SplitForLine) {
    Fonts fonts;
    EtxObject* d = fonts.Desc("Liberation Mono");
    const double c = etxofont_Widths(d)[size_t('a')];
    struct Case {
        const char* text;
        double chars;
        uint32_t mode, flags;
        int32_t listText, listFlag;
        int32_t answer;
        const char* kept;
        const char* rest;
    };
    const Case cases[] = {
        {"hello world", 20, 0, 0, 0, 0, 0, "hello world", nullptr},
        {"hello world", 8.5, 0, 0, 0, 0, 0, "hello ", "world"},
        {"hello world", 8.5, 0, 0, 1, 1, 0, "hello world", nullptr},  // list text stays whole
        {"hello world", 8.5, 0, 0, 1, 0, 0, "hello ", "world"},
        {"helloworld", 4.5, 0, 0, 0, 0, -1, "helloworld", nullptr},    // no break fits
        {"hello world again", 30, 2, 0, 0, 0, 0, "hello ", "world again"},  // first word
        {"hello world ", 11.5, 0, 2, 0, 0, 0, "hello world ", nullptr},  // one trailing space kept
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.text) + " " + std::to_string(k.chars));
        EtxObject* group = etxgroup_Create();
        EtxObject* run = EtxTextRunCreate(k.text, int32_t(std::strlen(k.text)), d, k.listText);
        etxobj_AppendChild(group, run);
        const EtxLineSplitState st{k.mode, k.flags, 0};
        EXPECT_EQ(EtxTextRunSplitForLine(run, nullptr, k.chars * c, &st, k.listFlag), k.answer);
        EXPECT_EQ(TextOf(run), k.kept);
        EtxObject* next = etxobj_Next(run);
        if (next && next->kind != kTextRun) next = nullptr;  // the last child links to its container
        if (k.rest) {
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(TextOf(next), k.rest);
        } else {
            EXPECT_EQ(next, nullptr);
        }
        etxobj_Release(group);
    }
    etxobj_Release(d);
}

}  // namespace

namespace {

// A part of a run measures alone; its offset from the baseline follows the run's raising.
TEST(EtxRuns, PartialExtents) {
    Fonts fonts;
    EtxObject* d = fonts.Desc("Liberation Mono");
    const double c = etxofont_Widths(d)[size_t('a')];
    EtxObject* run = EtxTextRunCreate("hello world", 11, d, 0);
    EtxBox part{};
    int32_t offset = 1;
    ASSERT_EQ(EtxTextRunPartialExtent(run, 6, 5, &part, &offset), 0);
    EXPECT_EQ(part.width, int32_t(5 * c));
    EXPECT_EQ(offset, 0);
    ASSERT_EQ(EtxTextRunPartialExtent(run, 0, 99, &part, nullptr), 0);  // cut to the text: the whole
    EXPECT_EQ(part.width2, EtxTextRunExtent(run)->width2);
    etxobj_Release(run);
    struct Case {
        uint32_t style;
        int32_t lowering, raising;
        double offset;  // in ascents, or twips when the ascent plays no part
        bool ofAscent;
    };
    const Case cases[] = {{2u, 60, 60, -0.65, true}, {1u, 60, 60, 0, false}, {0, 40, 60, 40, false}, {0, 60, 30, -30, false}};
    for (const Case& k : cases) {
        EtxCharFormat f = *etxofont_Format(d);
        f.styleFlags = k.style;
        f.lowering = k.lowering;
        f.raising = k.raising;
        EtxObject* shifted = etxofont_Create(&f, fonts.table, nullptr);
        EtxObject* r = EtxTextRunCreate("abc", 3, shifted, 0);
        ASSERT_EQ(EtxTextRunPartialExtent(r, 1, 1, &part, &offset), 0);
        const int32_t want = k.ofAscent ? int32_t(k.offset * EtxTextRunExtent(r)->ascent) : int32_t(k.offset);
        EXPECT_EQ(offset, want) << k.style << " " << k.lowering << " " << k.raising;
        etxobj_Release(r);
        etxobj_Release(shifted);
    }
    etxobj_Release(d);
}

}  // namespace
