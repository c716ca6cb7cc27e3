// Line and paragraph layout, the layout context's services and paragraph frames, driven
// through paragraphs read from RTF onto a small page of one column.
#include "etxlayp.h"
#include "etxofont.h"
#include "etxofrm.h"
#include "etxopict.h"
#include "etxotext.h"
#include "etxsrc.h"
#include "rtfctlwd.h"

#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "vx/cfg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace etx;
using etxtest::ReadRtf;

const char* kHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}";

std::string Doc(const std::string& body) { return std::string(kHead) + body + "}"; }

// The text of the pieces of the line laid out last.
std::string LineText(const EtxLayoutContext* c) {
    std::string s;
    for (const EtxLinePiece& p : c->pieces) {
        if (p.count > 0) {
            int32_t n = 0;
            const char* t = EtxTextRunText(p.object, &n, nullptr);
            if (t) s.append(t + p.start, size_t(p.count));
        } else if (p.hyphen) {
            s += '-';
        } else if (p.object->kind == kTab) {
            s += '\t';
        }
    }
    return s;
}

struct Laid {
    std::vector<std::string> lines;
    std::vector<std::vector<EtxLinePiece>> pieces;
};

// Every paragraph broken into lines of `width` twips.
Laid Lines(EtxSource* s, int32_t width) {
    Laid out;
    EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
    EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
    for (; r && r != kNoRange; r = EtxParaRangeNext(r, nullptr, nullptr, 0)) {
        EtxParaRangeRewind(r);
        const EtxParaFormat* f = EtxParaFormatOf(r->paragraph);
        const EtxIndentsTabs& it = ParaFormatObjectOf(ParagraphOf(r->paragraph)->format)->indents;
        auto u = [](int32_t v) { return v == kPropUnset ? 0 : v; };
        for (int guard = 0; guard < 1000 && r->pos.current != r->end; ++guard) {
            const int32_t first = r->pos.firstLinePending ? u(it.first) : 0;
            EtxLineContext lc{r->paragraph, ParagraphOf(r->paragraph)->format, f, &it, u(it.left), u(it.right),
                              u(it.left) + first, u(it.right), width - u(it.left) - u(it.right) - first};
            EtxBox ext{};
            c->state.flags &= ~7u;
            EtxLineLayout(&r->pos, r->end, 0, &lc, 0, &ext, &c->state, nullptr, nullptr, nullptr);
            out.lines.push_back(LineText(c));
            out.pieces.push_back(c->pieces);
        }
    }
    EtxLayoutContextRelease(c);
    return out;
}

TEST(EtxLineLayout, BreaksAtBlanksAndCutsWordsLongerThanTheLine) {
    EtxSource* s = ReadRtf(Doc("\\fs24 aaa bbb ccc ddd eee\\par xxxxxxxxxxxxxxxxxxxxxxxx\\par"));
    // About three words of 12 pt a line.
    Laid l = Lines(s, 1400);
    ASSERT_GE(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[0].substr(0, 3), "aaa");
    // Lines hold whole words and never start with a blank.
    for (const std::string& t : l.lines) {
        ASSERT_FALSE(t.empty());
        EXPECT_NE(t[0], ' ');
        if (t[0] == 'x') continue;
        for (size_t at = 0; at < t.size(); at += 4) EXPECT_TRUE(t[at] == t[at + 1] && t[at] == t[at + 2]) << t;
    }
    // The long word runs over several lines, each holding at least one character.
    size_t xs = 0, xLines = 0;
    for (const std::string& t : l.lines)
        if (!t.empty() && t[0] == 'x') xs += t.size(), ++xLines;
    EXPECT_EQ(xs, 24u);
    EXPECT_GE(xLines, 2u);
    // A width below a twip still places a character per line.
    Laid narrow = Lines(s, -50);
    size_t total = 0;
    for (const std::string& t : narrow.lines) {
        EXPECT_FALSE(t.empty());
        total += t.size();
    }
    EXPECT_EQ(total, 19u + 24u);
    EtxSrcDestroy(s);
}

TEST(EtxLineLayout, LinesMeasureTheFacesAdvances) {
    // Liberation Serif at 12 pt: "the layout of a page" is 1892.6 twips by its advances
    // (python3-fontTools), at 10 pt 1577.1.
    for (const auto& [fs, want] : {std::pair<int, double>{24, 1892.6}, {20, 1577.1}}) {
        EtxSource* s = ReadRtf(Doc("\\fs" + std::to_string(fs) + " the layout of a page\\par"));
        Laid l = Lines(s, 20000);
        ASSERT_EQ(l.pieces.size(), 1u);
        ASSERT_FALSE(l.pieces[0].empty());
        EXPECT_NEAR(l.pieces[0][0].width, want, 2.0) << fs;
        EtxSrcDestroy(s);
    }
    // Kerned from 1 pt up, "AVATAR WAVE" at 12 pt breaks by its advances less the face's
    // kerning pairs (python3-fontTools: 1779.7 twips, pairs -169.6); below the threshold, or
    // without kerning, by its advances alone.
    for (const auto& [words, want] : {std::pair<const char*, double>{"\\kerning2\\fs24 ", 1610.2},
                                      {"\\kerning30\\fs24 ", 1779.7}, {"\\fs24 ", 1779.7}}) {
        EtxSource* s = ReadRtf(Doc(std::string(words) + "AVATAR WAVE\\par"));
        Laid l = Lines(s, 20000);
        ASSERT_EQ(l.pieces.size(), 1u);
        ASSERT_FALSE(l.pieces[0].empty());
        EXPECT_NEAR(l.pieces[0][0].width, want, 2.0) << words;
        EtxSrcDestroy(s);
    }
    // A size after \\plain holds (the reset's twip size does not outrank it).
    for (const char* pre : {"", "\\plain", "\\pard\\plain\\f0", "\\plain\\quorelfstw300"}) {
        EtxSource* t = ReadRtf(Doc(std::string(pre) + "\\fs20 the layout of a page\\par"));
        const EtxCharFormat* cf = etxofont_Format(TextRunOf(etxobj_FirstChild(t->root))->font);
        EXPECT_EQ(cf->sizeTwips, std::string(pre).find("300") != std::string::npos ? 300 : 200) << pre;
        EtxSrcDestroy(t);
    }
}

TEST(EtxLineLayout, LineBreaksAndOptionalHyphens) {
    EtxSource* s = ReadRtf(Doc("\\fs24 one\\line two\\par abcdefgh\\-ijklmnop\\par"));
    Laid l = Lines(s, 20000);
    ASSERT_GE(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[0], "one");
    EXPECT_EQ(l.lines[1], "two");
    // Not broken: the hyphen is not drawn.
    EXPECT_EQ(l.lines[2], "abcdefghijklmnop");
    Laid n = Lines(s, 1300);
    bool broke = false;
    for (const std::string& t : n.lines)
        if (t == "abcdefgh-") broke = true;
    EXPECT_TRUE(broke);
    EtxSrcDestroy(s);
}

TEST(EtxLineLayout, TabsAlignTheirSegments) {
    // Right at 4000, centre at 6000, decimal at 8000 twips.
    EtxSource* s = ReadRtf(Doc("\\pard\\tqr\\tx4000\\tqc\\tx6000\\tqdec\\tldot\\tx8000\\fs24 a\\tab right\\tab mid\\tab 12.5\\par"));
    Laid l = Lines(s, 10000);
    ASSERT_EQ(l.pieces.size(), 1u);
    std::vector<EtxLinePiece> texts, tabs;
    for (const EtxLinePiece& p : l.pieces[0]) (p.count > 0 ? texts : tabs).push_back(p);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_NEAR(texts[1].x + texts[1].width, 4000, 2);
    EXPECT_NEAR(texts[2].x + texts[2].width / 2, 6000, 2);
    // The decimal point sits on the stop: "12" ends there.
    int32_t n = 0;
    const char* t = EtxTextRunText(texts[3].object, &n, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_LT(texts[3].x, 8000);
    EXPECT_GT(texts[3].x + texts[3].width, 8000);
    // Each tab reaches from the text before it to the next segment.
    ASSERT_EQ(tabs.size(), 3u);
    for (size_t i = 0; i < tabs.size(); ++i) EXPECT_NEAR(tabs[i].x + tabs[i].width, texts[i + 1].x, 1) << i;
    EtxSrcDestroy(s);
}

// Runs whose character borders are equal share one box across a tab and a change of face; a
// run without a border ends the stretch; a double border draws its eight lines.
TEST(EtxLineLayout, RunsOfEqualCharacterBordersShareOneBox) {
    EtxSource* s = ReadRtf(Doc("\\pard\\tx3000\\fs24 {\\chbrdr\\brdrs\\brdrw20 one}{\\b\\chbrdr\\brdrs\\brdrw20 two}\\tab"
                               "{\\chbrdr\\brdrs\\brdrw20 three} plain {\\chbrdr\\brdrdb\\brdrw20 other}\\par"));
    ASSERT_NE(s, nullptr);
    EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
    EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
    ASSERT_TRUE(r && r != kNoRange);
    EtxParaRangeRewind(r);
    const EtxIndentsTabs& it = ParaFormatObjectOf(ParagraphOf(r->paragraph)->format)->indents;
    EtxLineContext lc{r->paragraph, ParagraphOf(r->paragraph)->format, EtxParaFormatOf(r->paragraph), &it, 0, 0, 0, 0,
                      10000};
    EtxBox ext{};
    EEL_OBJECT* g = nullptr;
    ASSERT_EQ(EtxLineLayout(&r->pos, r->end, 0, &lc, 0, &ext, &c->state, &g, nullptr, nullptr), 0);
    ASSERT_NE(g, nullptr);
    std::vector<EEL_OBJECT*> boxes;
    for (EEL_OBJECT* m = g->u.group.first; m; m = m->next)
        if (EGF_GetObjectClass(m) == EEL_CLASS_GROUP) boxes.push_back(m);
    ASSERT_EQ(boxes.size(), 2u);
    int32_t lines[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        for (EEL_OBJECT* m = boxes[size_t(i)]->u.group.first; m; m = m->next) lines[i] += EGF_GetObjectClass(m) == EEL_CLASS_LINE;
    EXPECT_EQ(lines[0], 4);
    EXPECT_EQ(lines[1], 8);
    // The first box reaches from "one" to the end of "three", past the tab stop.
    std::vector<EtxLinePiece> texts;
    for (const EtxLinePiece& p : c->pieces)
        if (p.count > 0) texts.push_back(p);
    ASSERT_GE(texts.size(), 4u);
    const int32_t res = c->state.resolution;
    auto span = [](EEL_OBJECT* box) {
        std::pair<int32_t, int32_t> x{INT32_MAX, INT32_MIN};
        for (EEL_OBJECT* m = box->u.group.first; m; m = m->next) {
            x.first = std::min({x.first, m->u.line.start.x, m->u.line.end.x});
            x.second = std::max({x.second, m->u.line.start.x, m->u.line.end.x});
        }
        return x;
    };
    const auto [b0, e0] = span(boxes[0]);
    const auto [b1, e1] = span(boxes[1]);
    const int32_t threeEnd = EtxToElement(texts[2].x + texts[2].width, res);
    EXPECT_LT(b0, EtxToElement(texts[0].x, res));
    EXPECT_GT(e0, threeEnd);
    EXPECT_LT(e0, threeEnd + EtxToElement(60, res));
    EXPECT_GT(b1, threeEnd);
    EXPECT_GT(e1, b1);
    EXPECT_LE(g->u.group.mer.x1, boxes[0]->u.group.mer.x1);
    EXPECT_GE(g->u.group.mer.x2, boxes[1]->u.group.mer.x2);
    EEL_DestroyObject(g);
    EtxParaRangeRelease(r);
    EtxLayoutContextRelease(c);
    EtxSrcDestroy(s);
}

// The first line of a document laid out with output, 10000 twips wide.
struct OutputLine {
    EtxSource* s = nullptr;
    EtxLayoutContext* c = nullptr;
    EtxParaRange* r = nullptr;
    EEL_OBJECT* g = nullptr;
    EtxLineContext lc{};
    explicit OutputLine(const std::string& body, uint32_t mode = 0, uint16_t printedPage = 1, uint32_t docFlags = 0) {
        s = ReadRtf(Doc(body));
        if (!s) return;
        c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
        r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
        if (!r || r == kNoRange) return;
        EtxParaRangeRewind(r);
        c->mode = mode;
        c->state.printedPage = printedPage;
        c->state.docFlags = docFlags;
        const EtxIndentsTabs& it = ParaFormatObjectOf(ParagraphOf(r->paragraph)->format)->indents;
        lc = EtxLineContext{r->paragraph, ParagraphOf(r->paragraph)->format, EtxParaFormatOf(r->paragraph), &it, 0, 0,
                            0, 0, 10000};
        EtxBox ext{};
        EtxLineLayout(&r->pos, r->end, 0, &lc, 0, &ext, &c->state, &g, nullptr, nullptr);
    }
    ~OutputLine() {
        if (g) EEL_DestroyObject(g);
        if (r && r != kNoRange) EtxParaRangeRelease(r);
        if (c) EtxLayoutContextRelease(c);
        if (s) EtxSrcDestroy(s);
    }
    std::vector<EEL_OBJECT*> Members(int32_t cls) const {
        std::vector<EEL_OBJECT*> out;
        for (EEL_OBJECT* m = g ? g->u.group.first : nullptr; m; m = m->next)
            if (EGF_GetObjectClass(m) == cls) out.push_back(m);
        return out;
    }
};

using etxtest::TrackedChanges;

// Revised text gets a change bar 15 twips wide at the record's side: -250 left, the line's
// width + 300 right, outside by the page; at 0 and the width in layout mode 1; none in a table,
// where the row is told.
TEST(EtxLineLayout, ChangeBarsStandWhereTheRecordPutsThem) {
    struct Case {
        int32_t mark;
        uint32_t mode;
        uint16_t page;
        uint32_t docFlags;
        int32_t x;
    } cases[] = {
        {8, 0, 1, 0, -250},  {9, 0, 1, 0, 10300}, {8, 1, 1, 0, 0},    {9, 1, 1, 0, 10000},
        {10, 0, 1, 0, -250}, {10, 0, 1, 1, 10300}, {10, 0, 2, 1, -250}, {10, 0, 2, 3, 10300},
        {10, 0, 1, 3, -250},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.mark << " mode " << k.mode << " page " << k.page << " flags " << k.docFlags);
        TrackedChanges tc(k.mark, 0x0000FF);
        OutputLine l("\\pard\\fs24 plain {\\revised new} text\\par", k.mode, k.page, k.docFlags);
        ASSERT_NE(l.g, nullptr);
        const std::vector<EEL_OBJECT*> bars = l.Members(EEL_CLASS_LINE);
        ASSERT_EQ(bars.size(), 1u);
        const EEL_LINE& bar = bars[0]->u.line;
        EXPECT_EQ(bar.start.x, bar.end.x) << "upright";
        EXPECT_NEAR(bar.start.x, EtxToElement(k.x, 1), 2);
        EXPECT_EQ(bar.line.colour, 0x0000FFu);
        EXPECT_EQ(EtxChangeBarX(nullptr, &l.lc, &l.c->state, k.mode),
                  k.mode == 1 ? 0 : -250) << "no record: left";
    }
    {
        TrackedChanges tc(8, 0);
        OutputLine plain("\\pard\\fs24 nothing changed\\par");
        EXPECT_TRUE(plain.Members(EEL_CLASS_LINE).empty());
        OutputLine table("\\pard\\intbl\\fs24 {\\deleted gone} kept\\cell\\row\\pard\\par");
        EXPECT_TRUE(table.Members(EEL_CLASS_LINE).empty());
        EXPECT_EQ(table.c->state.flags2 & 1u, 1u);
        EXPECT_NE(table.c->state.rowTracked, nullptr);
    }
}

// An empty paragraph whose mark is revised shows a change bar at the record's side; an
// unchanged one shows none.
TEST(EtxParaLayout, EmptyParagraphsWithARevisedMarkShowAChangeBar) {
    TrackedChanges tc(8, 0x00FF00);
    for (const bool revised : {true, false}) {
        SCOPED_TRACE(revised);
        EtxSource* s = ReadRtf(Doc(revised ? "\\pard\\fs24 {\\revised\\par}" : "\\pard\\fs24 \\par"));
        ASSERT_TRUE(s);
        EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
        EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
        ASSERT_TRUE(r && r != kNoRange);
        EtxBox e{};
        EEL_OBJECT* g = nullptr;
        ASSERT_EQ(EtxParaLayout(r, 9000, 100000, 0, &e, &c->state, &g), 0);
        ASSERT_TRUE(g);
        std::vector<EEL_OBJECT*> bars;
        for (EEL_OBJECT* m = g->u.group.first; m; m = m->next)
            if (EGF_GetObjectClass(m) == EEL_CLASS_LINE) bars.push_back(m);
        if (revised) {
            ASSERT_EQ(bars.size(), 1u);
            EXPECT_NEAR(bars[0]->u.line.start.x, EtxToElement(-250, 1), 2);
            EXPECT_EQ(bars[0]->u.line.line.colour, 0x00FF00u);
        } else {
            EXPECT_TRUE(bars.empty());
        }
        EEL_DestroyObject(g);
        EtxParaRangeRelease(r);
        EtxLayoutContextRelease(c);
        EtxSrcDestroy(s);
    }
}

// A character background lies under its text and under a tab; a hidden tab shows as a dotted
// line as long as the tab below the baseline.
TEST(EtxLineLayout, ShadedTextAndTabsAndHiddenTabMarks) {
    TrackedChanges tc(8, 0);
    OutputLine l("{\\colortbl;\\red255\\green0\\blue0;}\\pard\\tx3000\\tx6000\\fs24 a{\\chcbpat1 shaded\\tab}b{\\v\\tab}c\\par");
    ASSERT_NE(l.g, nullptr);
    std::vector<EtxLinePiece> tabs;
    for (const EtxLinePiece& p : l.c->pieces)
        if (p.object->kind == kTab) tabs.push_back(p);
    ASSERT_EQ(tabs.size(), 2u);
    const std::vector<EEL_OBJECT*> shading = l.Members(EEL_CLASS_POLYGON);
    ASSERT_EQ(shading.size(), 2u) << "the text's and the tab's";
    EXPECT_NEAR(shading[1]->u.polygon.mer.x1, EtxToElement(tabs[0].x, 1), 2);
    EXPECT_NEAR(shading[1]->u.polygon.mer.x2, EtxToElement(tabs[0].x + tabs[0].width, 1), 2);
    const std::vector<EEL_OBJECT*> marks = l.Members(EEL_CLASS_LINE);
    ASSERT_EQ(marks.size(), 1u);
    const EEL_LINE& m = marks[0]->u.line;
    EXPECT_EQ(m.start.y, m.end.y) << "level";
    EXPECT_EQ(m.line.lineStyle, 2u) << "dotted";
    EXPECT_NEAR(m.start.x, EtxToElement(tabs[1].x, 1), 2);
    EXPECT_NEAR(m.end.x - m.start.x, EtxToElement(tabs[1].width, 1), 2);
}

// Runs of different sizes on one line stand on one baseline: the smaller hang lower from the
// line's top by the difference of their ascents.
TEST(EtxLineLayout, RunsOfDifferentSizesShareTheBaseline) {
    OutputLine l("\\pard\\fs56 Big {\\fs20 small} {\\fs32 middle}\\par");
    ASSERT_NE(l.g, nullptr);
    std::vector<int32_t> baselines, ascents;
    for (EEL_OBJECT* m : l.Members(EEL_CLASS_FTEXT)) {
        const EtxBox* b = etxobj_GetBox(static_cast<EtxObject*>(m->u.ftext.textObject));
        ASSERT_NE(b, nullptr);
        ascents.push_back(b->ascent);
        baselines.push_back(m->u.ftext.position.y + EtxToElement(b->ascent, 1));
    }
    ASSERT_GE(baselines.size(), 3u);
    EXPECT_GT(ascents[0], ascents[1]);
    for (int32_t b : baselines) EXPECT_NEAR(b, baselines[0], 1);
}

// Tabs that work on the indent stack: a margin tab pushes an indent from the next stop (or
// its hanging position) to the limit (or, with both, the stop before it); a release tab with
// the margin flag pops it and goes to its left edge; a release tab alone leaves the pen.
TEST(EtxLineLayout, MarginAndReleaseTabsWorkTheIndentStack) {
    struct Case {
        const char* body;
        int16_t count;
        int32_t left, right;  // of the entry on top (count 1), or the popped one
        const char* last;     // the text whose piece is checked
        int32_t lastX;        // -1: right after the piece before it
    } cases[] = {
        {"aa\\quoreltabmargin\\tab bbb", 1, 2000, 10000, "bbb", 2000},
        {"aa\\quoreltabmargin\\quoreltabboth\\tab bbb", 1, 2000, 9500, "bbb", 2000},
        // The popped entry's left edge lies behind the pen here, which does not go back.
        {"aa\\quoreltabmargin\\tab bbb\\quoreltabmargin\\quoreltabrelease\\tab cc", 0, 2000, 10000, "cc", -1},
        {"aa\\quoreltabrelease\\tab bbb", 0, 0, 0, "bbb", -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body);
        OutputLine l(std::string("\\pard\\tx2000\\tx5000\\tx9500\\fs24 ") + k.body + "\\par");
        ASSERT_NE(l.c, nullptr);
        const EtxLayoutState& st = l.c->state;
        EXPECT_EQ(st.indentCount, k.count);
        if (k.right) {
            EXPECT_EQ(st.indentLeft[0], k.left);
            EXPECT_EQ(st.indentRight[0], k.right);
        }
        const EtxLinePiece* last = nullptr;
        const EtxLinePiece* before = nullptr;
        for (const EtxLinePiece& p : l.c->pieces) {
            if (p.count <= 0) continue;
            int32_t n = 0;
            const char* t = EtxTextRunText(p.object, &n, nullptr);
            if (std::string(t + p.start, size_t(p.count)).find(k.last) == 0) {
                last = &p;
                break;
            }
            before = &p;
        }
        ASSERT_NE(last, nullptr);
        if (k.lastX >= 0) {
            EXPECT_NEAR(last->x, k.lastX, 1);
        } else {
            ASSERT_NE(before, nullptr);
            EXPECT_NEAR(last->x, before->x + before->width, 1);
        }
    }
}

// A shape in the text is not drawn in the line: its anchor records where the pen stood, in
// element units, on the line's top.
TEST(EtxLineLayout, ShapesAreAnchoredWhereThePenStands) {
    EtxSource* s = ReadRtf(Doc("\\pard\\fs24 aaa bbb\\par"));
    ASSERT_NE(s, nullptr);
    EtxObject* run = etxobj_FirstChild(s->root);
    while (run && run->kind != kTextRun) run = etxobj_WalkNext(run);
    ASSERT_NE(run, nullptr);
    etxobj_InsertAfter(run, etxobj_Create(kShape, kBodySize[kShape]));
    EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
    EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
    ASSERT_TRUE(r && r != kNoRange);
    EtxParaRangeRewind(r);
    c->state.lineTop = 700;
    const EtxIndentsTabs& it = ParaFormatObjectOf(ParagraphOf(r->paragraph)->format)->indents;
    EtxLineContext lc{r->paragraph, ParagraphOf(r->paragraph)->format, EtxParaFormatOf(r->paragraph), &it, 0, 0, 0, 0,
                      10000};
    EtxBox ext{};
    EEL_OBJECT* g = nullptr;
    ASSERT_EQ(EtxLineLayout(&r->pos, r->end, 0, &lc, 0, &ext, &c->state, &g, nullptr, nullptr), 0);
    ASSERT_NE(c->anchorsNew, nullptr);
    EXPECT_EQ(c->anchorsNew->object->kind, kShape);
    ASSERT_FALSE(c->pieces.empty());
    EXPECT_NEAR(c->anchorsNew->x, EtxToElement(c->pieces[0].x + c->pieces[0].width, 1), 3);
    EXPECT_EQ(c->anchorsNew->y, EtxToElement(700, 1));
    if (g) EEL_DestroyObject(g);
    EtxParaRangeRelease(r);
    EtxLayoutContextRelease(c);
    EtxSrcDestroy(s);
}

// In layout mode 2 a placed float on the line is stepped over: no text is drawn under it, the
// text goes on right of it, and a word that would run into it goes past it whole.
TEST(EtxLineLayout, TextStepsOverAFloatInFloatMode) {
    EtxSource* s = ReadRtf(Doc("\\pard\\fs24 alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu\\par"));
    ASSERT_NE(s, nullptr);
    EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
    EtxObject* frame = etxofrm_Create();
    EtxFloatRect f{3000, 5000, 0, 2000, 2, frame, nullptr, 1, nullptr};
    ASSERT_EQ(EtxCtxAddFloat(c, &f), 0);
    EtxCtxSetMode(c, 2, nullptr);
    EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
    ASSERT_TRUE(r && r != kNoRange);
    EtxParaRangeRewind(r);
    const EtxIndentsTabs& it = ParaFormatObjectOf(ParagraphOf(r->paragraph)->format)->indents;
    EtxLineContext lc{r->paragraph, ParagraphOf(r->paragraph)->format, EtxParaFormatOf(r->paragraph), &it, 0, 0, 0, 0,
                      9000};
    EtxBox ext{};
    EEL_OBJECT* g = nullptr;
    ASSERT_EQ(EtxLineLayout(&r->pos, r->end, 0, &lc, 0, &ext, &c->state, &g, nullptr, nullptr), 0);
    bool before = false, after = false;
    for (const EtxLinePiece& p : c->pieces) {
        if (p.count <= 0) continue;
        EXPECT_TRUE(p.x + p.width <= 3000 || p.x >= 5000) << p.x << " + " << p.width;
        before |= p.x < 3000;
        after |= p.x >= 5000;
    }
    EXPECT_TRUE(before);
    EXPECT_TRUE(after);
    EXPECT_LE(ext.width2, 9000);
    if (g) EEL_DestroyObject(g);
    EtxParaRangeRelease(r);
    EtxLayoutContextRelease(c);
    etxobj_Release(frame);
    EtxSrcDestroy(s);
}

TEST(EtxLineLayout, JustifiedLinesReachTheMarginButTheLastDoesNot) {
    EtxSource* s = ReadRtf(Doc("\\qj\\fs24 aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq\\par"));
    Laid l = Lines(s, 2000);
    ASSERT_GE(l.lines.size(), 2u);
    for (size_t i = 0; i < l.pieces.size(); ++i) {
        const std::vector<EtxLinePiece>& ps = l.pieces[i];
        ASSERT_FALSE(ps.empty());
        const EtxLinePiece& lastPiece = ps.back();
        const float f = lastPiece.stretch;
        if (i + 1 < l.pieces.size()) EXPECT_GT(f, 1.0f) << i;
        else EXPECT_EQ(f, 1.0f);
    }
    EtxSrcDestroy(s);
}

// A small page: one column of `height` twips; paragraphs laid one after another, a
// paragraph that stops moving to the next page.
struct Page {
    std::vector<int32_t> status;     // per call
    std::vector<int32_t> used;       // height used per call
    std::vector<int32_t> pageOfCall;
    int32_t pages = 1;
};
Page RunPage(EtxSource* s, int32_t width, int32_t height, bool output = false, int32_t maxCalls = 200) {
    Page p;
    EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
    EtxLayoutState& st = c->state;
    int32_t used = 0;
    EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
    for (int calls = 0; r && r != kNoRange && calls < maxCalls; ++calls) {
        EtxBox ext{};
        EEL_OBJECT* g = nullptr;
        st.currentY = used;
        const int32_t status = EtxParaLayout(r, width, height - used, 0, &ext, &st, output ? &g : nullptr);
        if (g) EEL_DestroyObject(g);
        p.status.push_back(status);
        p.used.push_back(ext.ascent);
        p.pageOfCall.push_back(p.pages);
        used += ext.ascent;
        // A cut paragraph keeps its lines (status 0) and asks for the next column.
        if (status == 0 && !(st.flags & 4u)) {
            r = EtxParaRangeNext(r, nullptr, nullptr, 0);
            continue;
        }
        // A new page.
        ++p.pages;
        used = 0;
        st.flags = (st.flags & ~15u) | 32u;
    }
    if (r && r != kNoRange) EtxParaRangeRelease(r);
    EtxLayoutContextRelease(c);
    return p;
}

TEST(EtxParaLayout, ParagraphRules) {
    const std::string text3 = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll";  // three lines at 2600
    struct Case {
        const char* name;
        std::string rtf;
        int32_t height;
        std::vector<int32_t> status;
        std::vector<int32_t> pageOfCall;
    };
    const Case cases[] = {
        {"pagebb in a used column", Doc("\\fs24 first\\par\\pagebb second\\par"), 10000, {0, -1, 0}, {1, 1, 2}},
        {"pagebb in an empty column", Doc("\\pagebb\\fs24 second\\par"), 10000, {0}, {1}},
        {"widow control moves three lines whole",
         Doc("\\fs24 x\\par\\widctlpar " + text3 + "\\par"), 300 + 2 * 280, {0, -1, 0}, {1, 1, 2}},
        {"without widow control the paragraph splits", Doc("\\fs24 x\\par\\nowidctlpar " + text3 + "\\par"),
         300 + 2 * 280, {0, 0, 0}, {1, 1, 2}},
    };
    for (const Case& c : cases) {
        EtxSource* s = ReadRtf(c.rtf);
        Page p = RunPage(s, 2600, c.height);
        EXPECT_EQ(p.status, c.status) << c.name;
        EXPECT_EQ(p.pageOfCall, c.pageOfCall) << c.name;
        if (std::string(c.name).find("widow control moves") == 0 && p.used.size() == 3) EXPECT_EQ(p.used[1], 0);
        if (std::string(c.name).find("without widow") == 0 && p.used.size() == 3) EXPECT_GT(p.used[1], 0);
        EtxSrcDestroy(s);
    }
}

// A page with no room takes one cell mark or line a page, as an empty column takes anything:
// refusing the marks of a table there would ask for new pages without end.
TEST(EtxParaLayout, APageOfNoHeightStillTakesTableParagraphsAPageAtATime) {
    const std::string table = Doc("\\trowd\\cellx2000\\cellx4000\\intbl a\\cell\\cell\\row\\pard x\\par");
    for (const int32_t height : {0, 1, 100}) {
        EtxSource* s = ReadRtf(table);
        ASSERT_NE(s, nullptr);
        Page p = RunPage(s, 8192, height, height == 0);
        EXPECT_LT(p.status.size(), 40u) << height << " twips: the document ends";
        for (size_t i = 1; i < p.status.size(); ++i)
            EXPECT_FALSE(p.status[i] == -1 && p.status[i - 1] == -1 && p.used[i] == 0 && p.used[i - 1] == 0)
                << height << " twips, call " << i << ": a new page took nothing twice";
        EtxSrcDestroy(s);
    }
}

// The elements of the first paragraph of a document laid out with output.
struct OutputParagraph {
    EtxSource* s = nullptr;
    EtxLayoutContext* c = nullptr;
    EEL_OBJECT* g = nullptr;
    explicit OutputParagraph(const std::string& body) {
        s = ReadRtf(Doc(body));
        if (!s) return;
        c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
        EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
        if (!r || r == kNoRange) return;
        EtxBox ext{};
        EtxParaLayout(r, 10000, 20000, 0, &ext, &c->state, &g);
        EtxParaRangeRelease(r);
    }
    ~OutputParagraph() {
        if (g) EEL_DestroyObject(g);
        if (c) EtxLayoutContextRelease(c);
        if (s) EtxSrcDestroy(s);
    }
    // Depth first: the first group whose flags mark a clip group, and the topmost text.
    static EEL_OBJECT* Find(EEL_OBJECT* e, bool clip) {
        if (!e) return nullptr;
        if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP) {
            if (clip && ((e->u.group.groupFlags >> 6) & 3u)) return e;
            for (EEL_OBJECT* m = e->u.group.first; m; m = m->next)
                if (EEL_OBJECT* f = Find(m, clip)) return f;
            return nullptr;
        }
        return !clip && EGF_GetObjectClass(e) == EEL_CLASS_FTEXT ? e : nullptr;
    }
    int32_t TextTop() const {
        EEL_OBJECT* t = Find(g, false);
        EEL_MER m;
        return t && EEL_GetObjectMer(t, &m, nullptr) == 0 ? m.y1 : INT32_MIN;
    }
};

// An exact height below the line's own puts the line into a clip group behind a marked
// rectangle as high as the height with the spacing and 20 twips; any other height leaves the
// line unclipped, at the foot of its height.
TEST(EtxParaLayout, ExactHeightsClipTheLineAndTallerOnesPutItAtTheFoot) {
    OutputParagraph cut("\\pard\\sb100\\sa40\\sl-200\\slmult0\\fs48 Big text\\par");
    ASSERT_NE(cut.g, nullptr);
    EEL_OBJECT* clip = OutputParagraph::Find(cut.g, true);
    ASSERT_NE(clip, nullptr);
    EEL_OBJECT* rect = clip->u.group.first;
    ASSERT_NE(rect, nullptr);
    ASSERT_EQ(EGF_GetObjectClass(rect), EEL_CLASS_POLYGON);
    EXPECT_EQ(rect->u.polygon.clipMode, 1);
    EXPECT_NEAR(rect->u.polygon.mer.y2 - rect->u.polygon.mer.y1, EtxToElement(100 + 40 + 200 + 20, 1), 3);
    ASSERT_NE(rect->next, nullptr) << "the line behind the rectangle";
    OutputParagraph lowered("\\pard\\sb100\\sa40\\sl-200\\slmult0\\fs48\\dn6 Big text\\par");
    EEL_OBJECT* lclip = OutputParagraph::Find(lowered.g, true);
    ASSERT_NE(lclip, nullptr);
    // \dn6 lowers by 120 twips: the cut grows by a quarter of that, and the line goes down by
    // the lowering as well, the mark's font standing above the lowered line.
    EXPECT_NEAR(lclip->u.group.first->u.polygon.mer.y1 - rect->u.polygon.mer.y1, EtxToElement(120 + 120 / 4, 1), 3);

    OutputParagraph natural("\\pard\\fs24 Big text\\par"), tall("\\pard\\sl-900\\slmult0\\fs24 Big text\\par");
    ASSERT_NE(tall.g, nullptr);
    EXPECT_EQ(OutputParagraph::Find(natural.g, true), nullptr);
    EXPECT_EQ(OutputParagraph::Find(tall.g, true), nullptr);
    const int32_t n = natural.TextTop(), t = tall.TextTop();
    ASSERT_NE(n, INT32_MIN);
    EXPECT_GT(t - n, EtxToElement(900 - 320, 1));
    EXPECT_LT(t - n, EtxToElement(900 - 240, 1));
}

// The (top, left) of every text element under a group, top to bottom.
std::vector<std::pair<int32_t, int32_t>> TextCorners(EEL_OBJECT* e) {
    std::vector<std::pair<int32_t, int32_t>> out;
    std::vector<EEL_OBJECT*> stack{e};
    while (!stack.empty()) {
        EEL_OBJECT* o = stack.back();
        stack.pop_back();
        if (!o) continue;
        if (EGF_GetObjectClass(o) == EEL_CLASS_GROUP) {
            for (EEL_OBJECT* m = o->u.group.first; m; m = m->next) stack.push_back(m);
            continue;
        }
        EEL_MER m;
        if (EGF_GetObjectClass(o) == EEL_CLASS_FTEXT && EEL_GetObjectMer(o, &m, nullptr) == 0) out.push_back({m.y1, m.x1});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The left edges of a paragraph's lines, top to bottom: the leftmost text of each line.
std::vector<int32_t> LineLefts(EEL_OBJECT* e) {
    std::vector<int32_t> lefts;
    int32_t lastTop = INT32_MIN;
    for (const auto& [top, left] : TextCorners(e)) {
        // Texts of one line share its baseline; their tops differ by less than half a line.
        if (lefts.empty() || top - lastTop > EtxToElement(120, 1)) {
            lefts.push_back(left);
            lastTop = top;
        } else {
            lefts.back() = std::min(lefts.back(), left);
        }
    }
    return lefts;
}

// A paragraph's first line starts at its first-line indent from the left indent, on the
// range's first layout as on any later one: a hanging bullet stands at the margin and its
// text, after the tab, at the left indent, where the lines that follow start.
TEST(EtxParaLayout, TheFirstLineStartsAtTheFirstLineIndent) {
    const std::string words = " the text of the paragraph runs on over the measure of the line and so wraps onto a "
                              "second line, where it starts at the left indent of the paragraph\\par";
    struct Case {
        const char* name;
        std::string format;
        int32_t first, rest;   // twips
    } const cases[] = {
        {"hanging bullet", "\\pard\\li1440\\fi-1440\\fs24 \\bullet\\tx1440\\tab", 0, 1440},
        {"hanging text", "\\pard\\li720\\fi-720\\fs24 Hanging", 0, 720},
        {"indented first line", "\\pard\\fi720\\fs24 Indented", 720, 0},
        {"plain", "\\pard\\fs24 Plain", 0, 0},
    };
    for (const Case& c : cases) {
        OutputParagraph p(c.format + words);
        ASSERT_NE(p.g, nullptr) << c.name;
        const std::vector<int32_t> lefts = LineLefts(p.g);
        ASSERT_GE(lefts.size(), 2u) << c.name;
        EXPECT_NEAR(lefts[0], EtxToElement(c.first, 1), EtxToElement(60, 1)) << c.name;
        EXPECT_NEAR(lefts[1], EtxToElement(c.rest, 1), EtxToElement(60, 1)) << c.name;
    }
    // The bullet's text stands at the tab, the left indent, not beyond it.
    OutputParagraph bullet("\\pard\\li1440\\fi-1440\\fs24 \\bullet\\tx1440\\tab Item\\par");
    ASSERT_NE(bullet.g, nullptr);
    std::vector<int32_t> xs;
    for (const auto& corner : TextCorners(bullet.g)) xs.push_back(corner.second);
    std::sort(xs.begin(), xs.end());
    ASSERT_GE(xs.size(), 2u);
    EXPECT_NEAR(xs.front(), 0, EtxToElement(60, 1));
    EXPECT_NEAR(xs.back(), EtxToElement(1440, 1), EtxToElement(60, 1));
}

TEST(EtxParaLayout, LineHeights) {
    // An exact height clips a taller line; the paragraph advances by it.
    EtxSource* exact = ReadRtf(Doc("\\sl-200\\slmult0\\fs24 aaaa bbbb cccc dddd eeee ffff\\par"));
    Page e = RunPage(exact, 2600, 10000, true);
    ASSERT_EQ(e.status.size(), 1u);
    EXPECT_EQ(e.used[0] % 200, 0) << e.used[0];
    EXPECT_GE(e.used[0], 400);
    EtxSrcDestroy(exact);
    // An empty paragraph uses one nominal line.
    EtxSource* empty = ReadRtf(Doc("\\fs24\\par"));
    EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(empty->root), nullptr, nullptr, 0);
    const int32_t nominal = EtxParaNominalLineHeight(r->paragraph);
    EXPECT_GT(nominal, 200);
    Page p = RunPage(empty, 2600, 10000);
    ASSERT_FALSE(p.used.empty());
    EXPECT_EQ(p.used[0], nominal);
    EtxParaRangeRelease(r);
    EtxSrcDestroy(empty);
    // Text of a zero-height font ends, page after page.
    EtxSource* zero = ReadRtf(Doc("\\fs0 aaa bbb ccc ddd\\par\\fs0\\par"));
    Page z = RunPage(zero, 2600, 1000, false, 100);
    EXPECT_LT(z.status.size(), 100u);
    EtxSrcDestroy(zero);
}

// Obstacle steps are a quarter of the nominal line, at least one twip: an empty paragraph of
// a zero-height font under a float that covers the column still ends.
TEST(EtxParaLayout, ObstacleStepsEndWithAZeroHeightFont) {
    for (const char* body : {"\\fs0\\par", "\\fs24\\par"}) {
        EtxSource* s = ReadRtf(Doc(body));
        EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
        EtxCtxSetMode(c, 2, nullptr);
        EtxObject* frame = etxobj_Create(kShape, kBodySize[kShape]);
        const EtxFloatRect cover{-100000, 100000, 0, 600, 2, frame, nullptr, 1, nullptr};
        EtxCtxAddFloat(c, &cover);
        EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
        EtxBox ext{};
        const int32_t status = EtxParaLayout(r, 4000, 1000, 0, &ext, &c->state, nullptr);
        EXPECT_EQ(status, 0) << body;
        // The paragraph was pushed below the float.
        EXPECT_GE(ext.ascent, 600) << body;
        EXPECT_LE(ext.ascent, 1000) << body;
        EtxParaRangeRelease(r);
        EtxLayoutContextRelease(c);
        etxobj_Release(frame);
        EtxSrcDestroy(s);
    }
}

TEST(EtxParaLayout, ALineTooTallBeforeAPageBreakIsKeptWithin125Twips) {
    for (int32_t over : {125, 126}) {
        EtxSource* s = ReadRtf(Doc("\\fs24 word\\par\\page next\\par"));
        EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
        EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
        c->state.flags &= ~32u;  // the column already holds something
        EtxBox ext{};
        // The natural line height, measured on a tall page first.
        EtxParaRange* probe = EtxParaRangeCopy(r);
        EtxLayoutState st = c->state;
        EtxParaLayout(probe, 2600, 10000, 0, &ext, &st, nullptr);
        const int32_t h = ext.ascent;
        EtxParaRangeRelease(probe);
        r->pos.started = 0;
        const int32_t status = EtxParaLayout(r, 2600, h - over, 0, &ext, &c->state, nullptr);
        if (over == 125) EXPECT_EQ(status, 0);
        else EXPECT_EQ(status, -1);
        EtxParaRangeRelease(r);
        EtxLayoutContextRelease(c);
        EtxSrcDestroy(s);
    }
}

TEST(EtxParaFrames, JoinedBordersShareOneFrame) {
    EtxSource* s = ReadRtf(Doc("\\pard\\brdrt\\brdrs\\brdrw20\\brdrb\\brdrs\\brdrw20\\brdrbtw\\brdrs\\brdrw10\\fs24 one\\par "
                               "two\\par"));
    EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
    EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
    EtxBox ext{};
    EEL_OBJECT* g = nullptr;
    ASSERT_EQ(EtxParaLayout(r, 4000, 10000, 0, &ext, &c->state, &g), 0);
    EEL_OBJECT* firstBottom = c->state.prevBottom[0];
    ASSERT_NE(firstBottom, nullptr);
    EXPECT_NE(firstBottom->flags & 3u, 0u);
    EXPECT_EQ(c->state.flags & (1u << 13), 0u);
    r = EtxParaRangeNext(r, nullptr, nullptr, 0);
    EEL_OBJECT* g2 = nullptr;
    ASSERT_EQ(EtxParaLayout(r, 4000, 10000, 0, &ext, &c->state, &g2), 0);
    // The second is joined: the first's bottom line is hidden.
    EXPECT_NE(c->state.flags & (1u << 13), 0u);
    EXPECT_EQ(firstBottom->flags & 3u, 0u);
    // Its top is the between border.
    EtxFrameGeometry geo;
    ASSERT_EQ(EtxParaFrameGeometry(nullptr, 0, 0, 300, 4000, EtxParaFormatOf(r->paragraph), 1, 0, 0, 1, 0, &geo), 0);
    bool top = false;
    for (int32_t i = 0; i < geo.count; ++i)
        if (geo.lines[i].side == 0) {
            top = true;
            EXPECT_EQ(geo.lines[i].width, 10);
        }
    EXPECT_TRUE(top);
    EEL_DestroyObject(g);
    EEL_DestroyObject(g2);
    EtxParaRangeRelease(r);
    EtxLayoutContextRelease(c);
    EtxSrcDestroy(s);
}

TEST(EtxParaFrames, DoubleLinesAndShadingLieWhereTheTablePutsThem) {
    EtxParaFormat f{};
    for (EtxBorder& b : f.borders) b = EtxBorder{1, 0, 0, 0, 0};
    f.patternColour = f.backgroundColour = kPropUnset;
    f.shadingPercent = f.pattern = int16_t(kPropUnset);
    // Left double, 20 wide with 40 spacing; bottom single 30.
    f.borders[1] = EtxBorder{2, 20, 40, 0, 0};
    f.borders[2] = EtxBorder{0, 30, 0, 0, 0};
    f.backgroundColour = 0xCCCCCC;
    const int32_t L = 100, R = 200, Hp = 600, Wd = 5000, sb = 60, sa = 80;
    EtxFrameGeometry g;
    ASSERT_EQ(EtxParaFrameGeometry(nullptr, L, R, Hp, Wd, &f, 0, sb, sa, 1, 0, &g), 0);
    const int32_t inset = int32_t((20 + 30) * 0.025 + 0.5);
    EXPECT_EQ(g.inset, inset);
    EXPECT_EQ(g.W, Wd - L - R + 40 + 20);
    EXPECT_EQ(g.H, Hp + 30 - 80 - sb);
    EXPECT_EQ(g.shadeW, g.W - inset);
    EXPECT_EQ(g.shadeX, L - 40 - 20 + inset);
    struct Want {
        int32_t side, x, y, length;
    };
    const Want want[] = {
        {1, L - 40 - inset - 10, sb, g.H},
        {2, L - 40 - 20, Hp - sa + inset + 15, g.W},
        {5, L - 40 - 51, sb, 30 - sb + Hp - 2},
    };
    for (const Want& w : want) {
        bool found = false;
        for (int32_t i = 0; i < g.count; ++i) {
            const EtxFrameLine& l = g.lines[i];
            if (l.side != w.side) continue;
            found = true;
            EXPECT_EQ(l.x, w.x) << w.side;
            EXPECT_EQ(l.y, w.y) << w.side;
            EXPECT_EQ(l.length, w.length) << w.side;
        }
        EXPECT_TRUE(found) << w.side;
    }
    // Nothing set: nothing to draw; a negative height: nothing either.
    EtxParaFormat none{};
    for (EtxBorder& b : none.borders) b = EtxBorder{1, 0, 0, 0, 0};
    none.patternColour = none.backgroundColour = kPropUnset;
    none.shadingPercent = none.pattern = int16_t(kPropUnset);
    EXPECT_EQ(EtxParaFrameGeometry(nullptr, 0, 0, 100, 100, &none, 0, 0, 0, 1, 0, &g), -1);
    EXPECT_EQ(EtxParaFrameGeometry(nullptr, 0, 0, -1, 100, &f, 0, 0, 0, 1, 0, &g), -1);
}

TEST(EtxLayoutContext, FloatsAnchorsAndBands) {
    EtxLayoutContext* c = EtxLayoutContextCreate(nullptr, 1);
    EtxObject* frame = etxofrm_Create();
    EtxObject* shape = etxobj_Create(kShape, kBodySize[kShape]);
    EtxFloatRect a{1000, 2000, 0, 500, 2, frame, nullptr, 1, nullptr};
    EXPECT_EQ(EtxCtxAddFloat(c, &a), 0);
    EXPECT_EQ(EtxCtxAddFloat(c, &a), 1);  // no duplicates
    EXPECT_EQ(c->floatCount, 1);
    EtxFloatRect b{1500, 3000, 400, 900, 2 | (2u << 8), shape, nullptr, 1, nullptr};
    EXPECT_EQ(EtxCtxAddFloat(c, &b), 0);
    EXPECT_TRUE(EtxCtxHasFloat(c, shape));
    // A short band above the frame reaches it through the frame's 1500-twip extension, not
    // the shape below through its 346.
    EtxRect band{0, 5000, -1000, -900};
    int32_t lo = 0, hi = 0;
    EXPECT_EQ(EtxCtxBlockedSpan(c, &band, &lo, &hi, 0, nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(lo, 1000);
    EXPECT_EQ(hi, 2000);
    EtxRect high{0, 5000, -2000, -1900};
    EXPECT_EQ(EtxCtxBlockedSpan(c, &high, &lo, &hi, 0, nullptr, nullptr, nullptr, 0), 0);
    // Both at a band that overlaps them.
    EtxRect both{0, 5000, 450, 460};
    EXPECT_EQ(EtxCtxBlockedSpan(c, &both, &lo, &hi, 0, nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(hi, 3000);
    // Merged: the overlapping band widens, the parts above and below stay apart.
    EtxCtxRebuildMerged(c);
    int32_t n = 0, widest = 0;
    for (EtxFloatRect* m = c->merged; m; m = m->next) ++n, widest = std::max(widest, m->right - m->left);
    EXPECT_GE(n, 2);
    EXPECT_EQ(widest, 2000);
    EXPECT_EQ(EtxCtxRemoveFloat(c, shape), 0);
    EXPECT_FALSE(EtxCtxHasFloat(c, shape));
    // Anchors: new records move behind the line records, the sort puts frames first.
    EtxCtxPushAnchor(c, shape, nullptr, 0, 0, 0);
    EtxCtxPushAnchor(c, frame, nullptr, 0, 0, 0);
    EtxCtxShiftAnchors(c, shape, 10, 20);
    EtxCtxAnchorsToLine(c);
    EXPECT_EQ(c->anchorsNew, nullptr);
    EtxCtxSortAnchors(c);
    ASSERT_NE(c->anchorsSorted, nullptr);
    EXPECT_EQ(c->anchorsSorted->object, frame);
    EXPECT_EQ(c->anchorsSorted->next->x, 10);
    EtxCtxDropShapesFromSorted(c);
    EXPECT_EQ(c->anchorsSorted, nullptr);
    int32_t point[2] = {5, 6};
    EtxCtxAddPendingPoint(c, point, 1, 1);
    EtxCtxFixPendingPoints(c, 10, 100);
    EXPECT_EQ(point[0], 16);
    EXPECT_EQ(point[1], 107);
    EtxCtxSetMode(c, 2, frame);
    EXPECT_EQ(EtxCtxMode(c), 2u);
    EtxLayoutContextRelease(c);
    etxobj_Release(frame);
    etxobj_Release(shape);
}

TEST(EtxParaLayout, ShadeDarkness) {
    EXPECT_EQ(EtxParaShadeIsDark(0x000000, kPropUnset, kPropUnset), 1);
    EXPECT_EQ(EtxParaShadeIsDark(0xFFFFFF, kPropUnset, kPropUnset), 0);
    EXPECT_EQ(EtxParaShadeIsDark(kPropUnset, kPropUnset, 85), 1);
    EXPECT_EQ(EtxParaShadeIsDark(kPropUnset, kPropUnset, 50), 0);
}

}  // namespace

// ---- Against LibreOffice ----
#include "etx_test_util.h"

namespace {

struct GenParagraph {
    std::string rtf;
    std::vector<std::string> words;
};

// Paragraphs of English-like words, each opened by its marker word "Pnn".
std::vector<GenParagraph> Generate(int count) {
    static const char* kWords[] = {"the",     "layout",  "of",        "a",       "page",    "breaks", "every",
                                   "line",    "between", "words",     "where",   "blank",   "spaces", "allow",
                                   "it",      "and",     "justified", "text",    "stretches", "until", "margin",
                                   "document", "imaging", "engine",   "reads",   "formatted", "paragraphs", "with",
                                   "indents", "tabs",    "borders",   "shading", "letters", "numbers", "quietly"};
    std::vector<GenParagraph> out;
    uint32_t rng = 12345;
    auto next = [&](uint32_t n) {
        rng = rng * 1103515245u + 12345u;
        return (rng >> 16) % n;
    };
    for (int p = 0; p < count; ++p) {
        GenParagraph g;
        const int size = 20 + 2 * int(next(5));  // 10 to 14 pt
        std::string fmt = "\\pard\\plain\\f0\\fs" + std::to_string(size);
        if (p % 2) fmt += "\\qj";
        if (p % 3 == 1) fmt += "\\fi720";
        if (p % 3 == 2) fmt += "\\li720\\fi-360";
        char marker[8];
        std::snprintf(marker, sizeof marker, "P%02d", p);
        g.words.push_back(marker);
        std::string body = marker;
        const int n = 25 + int(next(40));
        for (int i = 0; i < n; ++i) {
            std::string w = kWords[next(sizeof kWords / sizeof *kWords)];
            g.words.push_back(w);
            body += " " + w;
        }
        g.rtf = fmt + " " + body + "\\par\n";
        out.push_back(g);
    }
    return out;
}

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> w;
    std::string cur;
    for (char ch : line) {
        if (ch == ' ' || ch == '\f' || ch == '\t') {
            if (!cur.empty()) w.push_back(cur), cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty()) w.push_back(cur);
    return w;
}

TEST(EtxLineLayoutPeer, LineBreaksMatchLibreOffice) {
    if (etxtest::Output("command -v soffice pdftotext").empty()) GTEST_SKIP() << "no soffice or pdftotext";
    const std::vector<GenParagraph> paras = Generate(24);
    std::string rtf = std::string(kHead) + "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n";
    for (const GenParagraph& g : paras) rtf += g.rtf;
    rtf += "}";
    const std::string dir = etxtest::TempDir("etx-layout");
    ASSERT_FALSE(dir.empty());
    etxtest::WriteAll(dir + "/in.rtf", rtf);
    etxtest::Output("cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
                    "/profile --headless --convert-to pdf --outdir " + dir + " in.rtf >/dev/null 2>&1");
    const std::string text = etxtest::Output("pdftotext -layout " + dir + "/in.pdf - 2>/dev/null");
    std::error_code ec;
    if (getenv("ETX_LAYOUT_DUMP")) etxtest::WriteAll("/tmp/etx143/peer.txt", text), etxtest::WriteAll("/tmp/etx143/peer.rtf", rtf);
    std::filesystem::remove_all(dir, ec);
    if (text.empty()) GTEST_SKIP() << "LibreOffice made no PDF";
    // LibreOffice's lines per paragraph, by marker.
    std::vector<std::vector<std::string>> peer(paras.size());
    int current = -1;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = SplitWords(line);
        if (w.empty()) continue;
        if (w[0].size() == 3 && w[0][0] == 'P' && isdigit(uint8_t(w[0][1]))) current = std::stoi(w[0].substr(1));
        if (current >= 0 && current < int(paras.size())) peer[size_t(current)].push_back(w.back());
    }
    EtxSource* s = ReadRtf(rtf);
    std::vector<std::vector<std::string>> ours(paras.size());
    {
        EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
        EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
        int para = -1;
        for (; r && r != kNoRange; r = EtxParaRangeNext(r, nullptr, nullptr, 0)) {
            EtxParaRangeRewind(r);
            const EtxParaFormat* f = EtxParaFormatOf(r->paragraph);
            const EtxIndentsTabs& it = ParaFormatObjectOf(ParagraphOf(r->paragraph)->format)->indents;
            auto u = [](int32_t v) { return v == kPropUnset ? 0 : v; };
            for (int guard = 0; guard < 1000 && r->pos.current != r->end; ++guard) {
                const int32_t first = r->pos.firstLinePending ? u(it.first) : 0;
                EtxLineContext lc{r->paragraph, ParagraphOf(r->paragraph)->format, f, &it, u(it.left), u(it.right),
                                  u(it.left) + first, u(it.right), 9360 - u(it.left) - u(it.right) - first};
                EtxBox ext{};
                c->state.flags &= ~7u;
                EtxLineLayout(&r->pos, r->end, 0, &lc, 0, &ext, &c->state, nullptr, nullptr, nullptr);
                std::vector<std::string> w = SplitWords(LineText(c));
                if (w.empty()) continue;
                if (w[0].size() == 3 && w[0][0] == 'P' && isdigit(uint8_t(w[0][1]))) para = std::stoi(w[0].substr(1));
                if (para >= 0 && para < int(paras.size())) ours[size_t(para)].push_back(w.back());
                if (getenv("ETX_LAYOUT_DUMP")) std::printf("L %s\n", LineText(c).c_str());
            }
        }
        EtxLayoutContextRelease(c);
    }
    EtxSrcDestroy(s);
    size_t same = 0, total = 0;
    for (size_t p = 0; p < paras.size(); ++p) {
        EXPECT_LE(std::abs(int(ours[p].size()) - int(peer[p].size())), 1) << "paragraph " << p;
        for (size_t i = 0; i < std::min(ours[p].size(), peer[p].size()); ++i) same += ours[p][i] == peer[p][i];
        if (getenv("ETX_LAYOUT_DUMP")) {
            std::string a, b;
            for (auto& w : ours[p]) a += w + " ";
            for (auto& w : peer[p]) b += w + " ";
            std::printf("%zu ours: %s\n%zu peer: %s\n", p, a.c_str(), p, b.c_str());
        }
        total += std::max(ours[p].size(), peer[p].size());
    }
    ASSERT_GT(total, 0u);
    EXPECT_GE(double(same) / double(total), 0.95) << same << " of " << total;
}

}  // namespace

namespace {

// pdftotext -bbox words: text, xMin and xMax in points.
struct BoxWord {
    std::string text;
    double xMin, xMax;
};
std::vector<BoxWord> BboxWords(const std::string& html) {
    std::vector<BoxWord> out;
    size_t at = 0;
    while ((at = html.find("<word xMin=\"", at)) != std::string::npos) {
        BoxWord w{};
        w.xMin = std::atof(html.c_str() + at + 12);
        const size_t xm = html.find("xMax=\"", at);
        w.xMax = std::atof(html.c_str() + xm + 6);
        const size_t open = html.find('>', at), close = html.find("</word>", at);
        w.text = html.substr(open + 1, close - open - 1);
        out.push_back(w);
        at = close;
    }
    return out;
}

TEST(EtxLineLayoutPeer, TabsPlaceTheirSegmentsWhereLibreOfficeDoes) {
    if (etxtest::Output("command -v soffice pdftotext").empty()) GTEST_SKIP() << "no soffice or pdftotext";
    const std::string rtf = std::string(kHead) +
                            "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n"
                            "\\pard\\plain\\f0\\fs24\\tqr\\tx4000\\tqc\\tx6000\\tqdec\\tldot\\tx8000 start\\tab rightward"
                            "\\tab centred\\tab 123.45\\par}";
    const std::string dir = etxtest::TempDir("etx-tabs");
    ASSERT_FALSE(dir.empty());
    etxtest::WriteAll(dir + "/in.rtf", rtf);
    etxtest::Output("cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
                    "/profile --headless --convert-to pdf --outdir " + dir + " in.rtf >/dev/null 2>&1");
    const std::string html = etxtest::Output("pdftotext -bbox " + dir + "/in.pdf - 2>/dev/null");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    const std::vector<BoxWord> peer = BboxWords(html);
    if (peer.size() < 3) GTEST_SKIP() << "LibreOffice made no PDF";
    EtxSource* s = ReadRtf(rtf);
    Laid l = Lines(s, 9360);
    ASSERT_EQ(l.pieces.size(), 1u);
    std::vector<EtxLinePiece> texts, tabs;
    for (const EtxLinePiece& p : l.pieces[0]) (p.count > 0 ? texts : tabs).push_back(p);
    ASSERT_EQ(texts.size(), 4u);
    auto find = [&](const char* word) -> const BoxWord* {
        for (const BoxWord& w : peer)
            if (w.text.find(word) != std::string::npos) return &w;
        return nullptr;
    };
    const char* words[] = {"start", "rightward", "centred", "123.45"};
    for (size_t i = 0; i < 4; ++i) {
        const BoxWord* w = find(words[i]);
        ASSERT_NE(w, nullptr) << words[i];
        // The PDF's text joins a segment, its dot leader and the next segment into one word.
        const std::string t = w->text, mine = words[i];
        if (t.rfind(mine, 0) == 0) EXPECT_NEAR((1440 + texts[i].x) / 20.0, w->xMin, 1.0) << mine;
        if (t.size() >= mine.size() && t.compare(t.size() - mine.size(), mine.size(), mine) == 0)
            EXPECT_NEAR((1440 + texts[i].x + texts[i].width) / 20.0, w->xMax, 1.0) << mine;
    }
    // The dot leader fills to the decimal segment.
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[2].x + tabs[2].width, texts[3].x);
    EtxObject* leader = TabOf(tabs[2].object)->leaderText;
    ASSERT_NE(leader, nullptr);
    int32_t n = 0;
    const char* dots = EtxTextRunText(leader, &n, nullptr);
    ASSERT_GT(n, 5);
    EXPECT_EQ(std::string(dots, size_t(n)), std::string(size_t(n), '.'));
    EtxSrcDestroy(s);
}

}  // namespace

namespace {

// LibreOffice draws a paragraph's box at the margin and moves the text in; the layout keeps
// the text at its indent and draws the box outside it. What both share is the box around the
// text: the left line's distance from the text and the box's height, compared at 100 dpi.
TEST(EtxParaFramesPeer, BoxLinesLieWhereLibreOfficeDrawsThemAroundTheText) {
    if (etxtest::Output("command -v soffice pdftoppm pdftotext").empty()) GTEST_SKIP() << "no soffice or poppler";
    const std::string rtf = std::string(kHead) +
                            "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n"
                            "\\pard\\plain\\box\\brdrs\\brdrw20\\brsp80\\f0\\fs24 Boxed paragraph text that runs over two "
                            "lines of the page because it is long enough to wrap at the margin of the page.\\par}";
    const std::string dir = etxtest::TempDir("etx-box");
    ASSERT_FALSE(dir.empty());
    etxtest::WriteAll(dir + "/in.rtf", rtf);
    etxtest::Output("cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
                    "/profile --headless --convert-to pdf --outdir " + dir + " in.rtf >/dev/null 2>&1 && pdftoppm -r 100 "
                    "-gray -singlefile in.pdf page");
    const std::string pgm = etxtest::ReadAll(dir + "/page.pgm");
    const std::string html = etxtest::Output("pdftotext -bbox " + dir + "/in.pdf - 2>/dev/null");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (pgm.size() < 20 || html.empty()) GTEST_SKIP() << "LibreOffice made no PDF";
    int w = 0, h = 0, maxv = 0, off = 0;
    ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &maxv, &off), 3);
    const uint8_t* px = reinterpret_cast<const uint8_t*>(pgm.data()) + off + 1;
    ASSERT_GE(pgm.size(), size_t(off + 1 + w * h));
    int leftColumn = -1, topRow = -1, bottomRow = -1;
    for (int x = 0; x < w && leftColumn < 0; ++x) {
        int dark = 0;
        for (int y = 0; y < h; ++y) dark += px[y * w + x] < 128;
        if (dark > 40) leftColumn = x;
    }
    for (int y = 0; y < h; ++y) {
        int dark = 0;
        for (int x = 0; x < w; ++x) dark += px[y * w + x] < 128;
        if (dark > w / 2) (topRow < 0 ? topRow : bottomRow) = y;
    }
    ASSERT_GE(leftColumn, 0);
    ASSERT_GE(bottomRow, 0);
    const std::vector<BoxWord> words = BboxWords(html);
    ASSERT_FALSE(words.empty());
    const double peerTextToLine = words[0].xMin * 100.0 / 72.0 - leftColumn;
    const double peerHeight = bottomRow - topRow;

    EtxSource* s = ReadRtf(rtf);
    EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
    EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
    EtxBox ext{};
    ASSERT_EQ(EtxParaLayout(r, 9360, 20000, 0, &ext, &c->state, nullptr), 0);
    const int32_t topSpace = 20 + 80;
    EtxFrameGeometry g;
    ASSERT_EQ(EtxParaFrameGeometry(r, 0, 0, ext.ascent - topSpace, 9360, EtxParaFormatOf(r->paragraph), 0, 0, 0, 1, 0, &g),
              0);
    int32_t left = 0, top = 0, bottom = 0;
    for (int32_t i = 0; i < g.count; ++i) {
        if (g.lines[i].side == 1) left = g.lines[i].x;
        if (g.lines[i].side == 0) top = g.lines[i].y;
        if (g.lines[i].side == 2) bottom = g.lines[i].y;
    }
    const double twipToPx = 100.0 / 1440.0;
    EXPECT_NEAR(-left * twipToPx, peerTextToLine, 2.0);
    EXPECT_NEAR((bottom - top) * twipToPx, peerHeight, 2.0);
    EtxParaRangeRelease(r);
    EtxLayoutContextRelease(c);
    EtxSrcDestroy(s);
}

}  // namespace

namespace {

// In a frame's content a line that does not fit is still taken, behind an unmarked window as
// wide as the frame and as high as what was left; nothing is refused.
TEST(EtxParaLayout, AFramesOverflowingLinesGoBehindAWindow) {
    EtxSource* s = ReadRtf(Doc("\\pard\\fs24 aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll\\par"));
    ASSERT_NE(s, nullptr);
    EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
    EtxObject* frame = etxofrm_Create();
    FrameOf(frame)->width = 2600;
    EtxCtxSetMode(c, 1, frame);
    c->state.frame = frame;
    EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
    ASSERT_TRUE(r && r != kNoRange);
    EtxBox ext{};
    EEL_OBJECT* g = nullptr;
    EXPECT_EQ(EtxParaLayout(r, 2600, 300, 0, &ext, &c->state, &g), 0);
    EXPECT_TRUE(EtxParaRangeDone(r) || r->pos.current == r->end);
    ASSERT_NE(g, nullptr);
    EEL_OBJECT* clip = OutputParagraph::Find(g, true);
    ASSERT_NE(clip, nullptr);
    EEL_OBJECT* rect = clip->u.group.first;
    ASSERT_TRUE(rect && EGF_GetObjectClass(rect) == EEL_CLASS_POLYGON);
    EXPECT_NE(rect->u.polygon.clipMode, 1) << "the window is not the clip shape";
    EXPECT_NEAR(rect->u.polygon.mer.x2 - rect->u.polygon.mer.x1, EtxToElement(2600, 1), 3);
    EXPECT_NE(rect->next, nullptr);
    EEL_DestroyObject(g);
    g = nullptr;
    // Unbounded without a frame width, and the same paragraph on a page is cut.
    FrameOf(frame)->width = 0;
    EtxParaRangeRewind(r);
    r->pos.started = 0;
    EXPECT_EQ(EtxParaLayout(r, 2600, 300, 0, &ext, &c->state, &g), 0);
    EEL_OBJECT* wide = g ? OutputParagraph::Find(g, true) : nullptr;
    ASSERT_NE(wide, nullptr);
    EXPECT_GT(wide->u.group.first->u.polygon.mer.x2, EtxToElement(1000000, 1));
    if (g) EEL_DestroyObject(g);
    g = nullptr;
    EtxCtxSetMode(c, 2, nullptr);
    c->state.frame = nullptr;
    EtxParaRangeRewind(r);
    r->pos.started = 0;
    // Cut: the lines that fit stay, and the next column is asked for.
    EXPECT_EQ(EtxParaLayout(r, 2600, 300, 0, &ext, &c->state, &g), 0);
    EXPECT_NE(c->state.flags & 4u, 0u);
    EXPECT_NE(g, nullptr);
    EXPECT_GT(ext.ascent, 0);
    if (g) EEL_DestroyObject(g);
    EtxParaRangeRelease(r);
    EtxLayoutContextRelease(c);
    etxobj_Release(frame);
    EtxSrcDestroy(s);
}

uint16_t Tok(const char* name) {
    const auto* r = rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)));
    return r ? uint16_t(r->tokenId) : 0;
}

// Letter page, 1800-twip side and 1440-twip top and bottom margins.
TEST(EtxFramePlace, ReferencesAndAlignmentsGiveTheFloat) {
    struct Case {
        const char* name;
        const char *href, *vref, *halign, *valign;  // nullptr: an offset
        int32_t width, height, hOffset, vOffset, dx, dy;
        int32_t paraTop;
        int32_t left, right, top, bottom, contentX, contentY;
    };
    const Case cases[] = {
        {"offsets from the margin", "phmrg", "pvmrg", nullptr, nullptr, 2000, 1000, 3000, 500, 0, 0, 2000,
         4800, 6800, 1940, 2940, 4800, 1940},
        {"1000 right of the margin takes the gap", "phmrg", "pvmrg", nullptr, nullptr, 2000, 1000, 1000, 0, 0, 0,
         2000, 0, 4800, 1440, 2440, 2800, 1440},
        {"posyb on the bottom margin", "phmrg", "pvmrg", "posxc", "posyb", 2000, 1000, 0, 0, 0, 0, 2000, 5120,
         7120, 13400, 14400, 5120, 13400},
        {"too tall below the paragraph: pvmrg posyb", "phmrg", "pvpara", "posxr", "posyt", 2000, 3000, 0, 0, 0,
         0, 12000, 8440, 12240, 11400, 14400, 8440, 11400},
        {"pvpara with offset 1 stands at the block", "phmrg", "pvpara", nullptr, nullptr, 2000, 500, 3000, 1,
         0, 0, 2000, 4800, 6800, 3000, 3500, 4800, 3000},
        {"phpg posxl in the left margin", "phpg", "pvpg", "posxl", nullptr, 1000, 500, 0, 700, 100, 0, 2000,
         0, 1700, 700, 1200, 700, 700},
        {"below the page: pulled up", "phmrg", "pvpg", nullptr, nullptr, 2000, 1000, 3000, 15500, 0, 100, 2000,
         4800, 6800, 14740, 15840, 4800, 14840},
    };
    EtxFramePage page{12240, 15840, 1800, 0, 1, 8640, 0, 0};
    for (const Case& k : cases) {
        EtxLayoutContext* c = EtxLayoutContextCreate(nullptr, 1);
        EtxLayoutState& st = c->state;
        st.leftMargin = 1800, st.topMargin = 1440, st.bottomMargin = 1440;
        st.currentX = 1800, st.blockPos = 3000, st.paraTop = k.paraTop;
        EtxObject* o = etxofrm_Create();
        EtxFrame* f = FrameOf(o);
        f->hReference = Tok(k.href), f->vReference = Tok(k.vref);
        f->hAlignment = k.halign ? Tok(k.halign) : uint16_t(kPropUnset);
        f->vAlignment = k.valign ? Tok(k.valign) : uint16_t(kPropUnset);
        f->width = k.width, f->height = k.height, f->hOffset = k.hOffset, f->vOffset = k.vOffset;
        f->distanceX = k.dx, f->distanceY = k.dy;
        ASSERT_EQ(EtxFramePlace(o, &st, &page), 0) << k.name;
        ASSERT_NE(c->floats, nullptr) << k.name;
        const EtxFloatRect& r = *c->floats;
        EXPECT_EQ(r.object, o);
        EXPECT_EQ(r.left, k.left) << k.name;
        EXPECT_EQ(r.right, k.right) << k.name;
        EXPECT_EQ(r.top, k.top) << k.name;
        EXPECT_EQ(r.bottom, k.bottom) << k.name;
        EXPECT_EQ(f->contentX, k.contentX) << k.name;
        EXPECT_EQ(f->contentY, k.contentY) << k.name;
        // Placed again where it was: the same float, marked unchanged.
        EXPECT_EQ(EtxFramePlace(o, &st, &page), 0);
        EXPECT_EQ(c->floatCount, 1);
        EXPECT_EQ(c->floats->flags & 1u, 1u) << k.name;
        EtxLayoutContextRelease(c);
        etxobj_Release(o);
    }
    // Centred in the second of two columns, where the pen stands; its right gap is too narrow.
    EtxFramePage two{12240, 15840, 1800, 0, 2, 4000, 640, 0};
    EtxLayoutContext* c = EtxLayoutContextCreate(nullptr, 1);
    EtxLayoutState& st = c->state;
    st.leftMargin = 1800, st.topMargin = 1440, st.bottomMargin = 1440, st.currentX = 6440, st.penX = 6540;
    EtxObject* o = etxofrm_Create();
    EtxFrame* f = FrameOf(o);
    f->hReference = Tok("phcol"), f->vReference = Tok("pvmrg"), f->hAlignment = Tok("posxc");
    f->vAlignment = Tok("posyt"), f->width = 2000, f->height = 1000;
    ASSERT_EQ(EtxFramePlace(o, &st, &two), 0);
    ASSERT_NE(c->floats, nullptr);
    EXPECT_EQ(c->floats->left, 7440);
    EXPECT_EQ(c->floats->right, 12240);
    EXPECT_EQ(c->floats->top, 1440);
    EXPECT_EQ(f->contentX, 7440);
    EtxLayoutContextRelease(c);
    etxobj_Release(o);
}


// The first object of a kind in a document.
EtxObject* FirstOf(EtxSource* s, int32_t kind) {
    EtxObject* o = etxobj_FirstChild(s->root);
    while (o && o->kind != kind) o = etxobj_WalkNext(o);
    return o;
}

// A shape met in a line fits above the page's bottom margin; below it the line ends -1 with
// the state saying stop and no anchor left behind, unless the column is still empty. A
// paragraph-relative frame that runs past the bottom margin is refused the same way and its
// float leaves the page.
TEST(EtxLineLayout, ShapesAndFramesThatDoNotFitStopTheLine) {
    EtxFramePage page{12240, 15840, 1800, 0, 1, 8640, 0, 0};
    KindRoutines saved = etxobj_Routines()[kShape];
    etxobj_Routines()[kShape].getBox = [](EtxObject*) -> const EtxBox* {
        static const EtxBox b{0, 400, 400, 1500, 500, 0};
        return &b;
    };
    struct Case {
        const char* name;
        bool frame;
        int32_t lineTop;
        uint32_t flags;
        int32_t result;
        bool anchored;
    } cases[] = {
        {"shape above the margin", false, 10000, 0, 0, true},
        {"shape past the margin", false, 13000, 0, -1, false},
        {"shape past the margin in an empty column", false, 13000, 32, 0, true},
        {"frame above the margin", true, 10000, 0, 0, false},
        {"frame past the margin", true, 13000, 0, -1, false},
    };
    for (const Case& k : cases) {
        EtxSource* s = ReadRtf(Doc("\\pard\\fs24 aaa bbb\\par"));
        ASSERT_NE(s, nullptr);
        EtxObject* run = FirstOf(s, kTextRun);
        ASSERT_NE(run, nullptr);
        EtxObject* o = k.frame ? etxofrm_Create() : etxobj_Create(kShape, kBodySize[kShape]);
        if (k.frame) FrameOf(o)->width = 2000, FrameOf(o)->height = 2000;
        etxobj_InsertAfter(run, o);
        EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
        c->page = &page;
        EtxLayoutState& st = c->state;
        st.leftMargin = 1800, st.topMargin = 1440, st.bottomMargin = 1440;
        st.lineTop = st.blockPos = st.paraTop = k.lineTop;
        st.flags = (st.flags & ~32u) | k.flags;
        EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
        ASSERT_TRUE(r && r != kNoRange);
        EtxParaRangeRewind(r);
        const EtxIndentsTabs& it = ParaFormatObjectOf(ParagraphOf(r->paragraph)->format)->indents;
        EtxLineContext lc{r->paragraph, ParagraphOf(r->paragraph)->format, EtxParaFormatOf(r->paragraph), &it,
                          0, 0, 0, 0, 8640};
        EtxBox ext{};
        EEL_OBJECT* g = nullptr;
        EXPECT_EQ(EtxLineLayout(&r->pos, r->end, 0, &lc, 0, &ext, &st, &g, nullptr, nullptr), k.result) << k.name;
        EXPECT_EQ((st.flags & 4u) != 0, k.result != 0) << k.name;
        if (!k.frame) EXPECT_EQ(c->anchorsNew != nullptr, k.anchored) << k.name;
        if (k.frame) EXPECT_EQ(EtxCtxHasFloat(c, o), k.result == 0 ? 1 : 0) << k.name;
        if (g) EEL_DestroyObject(g);
        EtxParaRangeRelease(r);
        EtxLayoutContextRelease(c);
        EtxSrcDestroy(s);
    }
    etxobj_Routines()[kShape] = saved;
}

// A changed picture draws its bar at its own side and in its own colour; an unchanged one, or
// any picture while no picture query is set, draws none.
TEST(EtxLineLayout, ChangedPicturesGetTheirOwnChangeBar) {
    KindRoutines saved = etxobj_Routines()[kPicture];
    etxobj_Routines()[kPicture].getBox = [](EtxObject*) -> const EtxBox* {
        static const EtxBox b{0, 600, 600, 400, 0, 0};
        return &b;
    };
    static EtxObject* changed = nullptr;
    struct Case {
        const char* name;
        bool query, isChanged;
        size_t bars;
        int32_t x;
        int32_t colour;
    } cases[] = {
        {"changed, right", true, true, 1, 10300, 0x00FF00},
        {"unchanged", true, false, 0, 0, 0},
        {"no query", false, true, 0, 0, 0},
    };
    for (const Case& k : cases) {
        EtxSource* s = ReadRtf(Doc("\\pard\\fs24 aaa bbb\\par"));
        ASSERT_NE(s, nullptr);
        EtxObject* pic = EtxPictureCreate(nullptr, nullptr, 0, nullptr);
        etxobj_InsertAfter(FirstOf(s, kTextRun), pic);
        changed = k.isChanged ? pic : nullptr;
        EtxLineSetPictureChangeQuery(k.query ? +[](EtxObject* p, int32_t* position, int32_t* colour) -> int32_t {
            if (p != changed) return 0;
            *position = 9;
            *colour = 0x00FF00;
            return 1;
        }
                                             : nullptr);
        EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
        EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
        ASSERT_TRUE(r && r != kNoRange);
        EtxParaRangeRewind(r);
        const EtxIndentsTabs& it = ParaFormatObjectOf(ParagraphOf(r->paragraph)->format)->indents;
        EtxLineContext lc{r->paragraph, ParagraphOf(r->paragraph)->format, EtxParaFormatOf(r->paragraph), &it,
                          0, 0, 0, 0, 10000};
        EtxBox ext{};
        EEL_OBJECT* g = nullptr;
        ASSERT_EQ(EtxLineLayout(&r->pos, r->end, 0, &lc, 0, &ext, &c->state, &g, nullptr, nullptr), 0);
        std::vector<EEL_OBJECT*> bars;
        for (EEL_OBJECT* m = g ? g->u.group.first : nullptr; m; m = m->next)
            if (EGF_GetObjectClass(m) == EEL_CLASS_LINE) bars.push_back(m);
        EXPECT_EQ(bars.size(), k.bars) << k.name;
        if (!bars.empty()) {
            EXPECT_NEAR(bars[0]->u.line.start.x, EtxToElement(k.x, 1), 2) << k.name;
            EXPECT_EQ(bars[0]->u.line.line.colour, uint32_t(k.colour)) << k.name;
        }
        if (g) EEL_DestroyObject(g);
        EtxParaRangeRelease(r);
        EtxLayoutContextRelease(c);
        EtxSrcDestroy(s);
    }
    EtxLineSetPictureChangeQuery(nullptr);
    etxobj_Routines()[kPicture] = saved;
}

}  // namespace
