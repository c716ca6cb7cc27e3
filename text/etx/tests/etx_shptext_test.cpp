// Text in shapes: the text's page made at creation, outline insets, fitting, clipping,
// alignment and turning, stacked vertical text, the text effects' own treatments, and shape
// text beside LibreOffice's rendering of the same files.
#include "etxegf.h"
#include "etxfdoc.h"
#include "etxodraw.h"
#include "etxodoc.h"
#include "etxofont.h"
#include "etxopage.h"
#include "etxoshp.h"
#include "etxosect.h"
#include "etxotext.h"
#include "etxshplay.h"
#include "etxshptext.h"
#include "etx_draw_util.h"
#include "etx_page_view.h"
#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "vx/eel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace etx;
using etxtest::ReadRtf;

const std::string kHead = etxtest::ShapeHead();
const auto Sp = etxtest::ShapeProperty;

// A shape on the page at (l, t)-(r, b) twips with its properties and its text (RTF of the
// content, without the paragraph end).
std::string TextShape(int l, int t, int r, int b, const std::string& props, const std::string& text, int z = 0) {
    return "{\\shp{\\*\\shpinst\\shpleft" + std::to_string(l) + "\\shptop" + std::to_string(t) + "\\shpright" +
           std::to_string(r) + "\\shpbottom" + std::to_string(b) +
           "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz" +
           std::to_string(z) + props + "{\\shptxt \\pard\\plain\\fs24 " + text + "\\par}}}";
}

struct Read {
    EtxSource* s;
    std::vector<EtxObject*> shapes;
    explicit Read(const std::string& body) : s(ReadRtf(kHead + "\\pard\\plain " + body + "\\par}")) {
        if (!s) return;
        for (EtxObject* o = etxobj_WalkNext(s->root); o; o = etxobj_WalkNext(o))
            if (o->kind == kShape) shapes.push_back(o);
    }
    ~Read() { EtxSrcDestroy(s); }
    ShapeObject* operator[](size_t i) const { return i < shapes.size() ? ShapeOf(shapes[i]) : nullptr; }
};

const EtxSectionProps* TextSection(ShapeObject* s) {
    EtxObject* last = s && s->text ? etxobj_LastChild(s->text) : nullptr;
    return last && last->kind == kPageSetup ? EtxSectionPropsOf(etxPageSetupSection(last)) : nullptr;
}

// The text pieces of a laid-out page that show something: formatted texts and the plain
// texts that shapes placed on it carry, with the top-left corners of their lines in twips.
void PageTexts(const EEL_OBJECT* e, std::vector<etxtest::PagePiece>& out) {
    std::vector<etxtest::PageText> texts;
    etxtest::PageTexts(e, 0, 0, texts);
    for (etxtest::PageText& t : texts)
        if (t.text.find_first_not_of(" \t\r\n") != std::string::npos) out.emplace_back(t.x, t.top, std::move(t.text));
}

// Lays a shape out alone and answers what its text layout did.
EtxShapeTextReport LayOut(EtxObject* shape, uint32_t sourceFormat = 0) {
    EtxShapeOutput out{nullptr, nullptr, 1, nullptr, nullptr, sourceFormat};
    etxshp_Layout(shape, &out, 0, 0, 1.0f, 1.0f);
    return etxshptext_LastReport();
}

std::string Words(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "word" + std::to_string(i) + " ";
    return s;
}

// ---- the text's page and insets ----

TEST(EtxShapeText, ALinedRectanglesPageHasTheLineAllowanceAndItsTextLosesItAgain) {
    Read r(TextShape(0, 0, 4000, 2000, Sp("shapeType", "1"), "Text") +
           TextShape(0, 0, 4000, 2000, Sp("shapeType", "1") + Sp("fAutoTextMargin", "1"), "Text") +
           TextShape(0, 0, 4000, 2000, Sp("shapeType", "1") + Sp("fLine", "0"), "Text") +
           TextShape(0, 0, 4000, 2000, Sp("shapeType", "42") + Sp("lineWidth", "12700"), "Text"));
    ASSERT_EQ(r.shapes.size(), 4u);
    struct Want {
        int32_t page[4], laid[4];
    };
    const Want want[] = {
        {{159, 159, 72, 72}, {144, 144, 72, 72}},
        {{15, 15, 0, 0}, {0, 0, 0, 0}},
        {{144, 144, 72, 72}, {144, 144, 72, 72}},
        // A callout has no line allowance, and its inset takes the line off.
        {{144, 144, 72, 72}, {124, 124, 72, 72}},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const EtxSectionProps* p = TextSection(r[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->pageWidth, 4001);
        EXPECT_EQ(p->pageHeight, 2001);
        EXPECT_EQ(r[i]->frame.contentWidth, 4001);
        EXPECT_EQ(r[i]->frame.contentHeight, 2001);
        EXPECT_EQ(p->marginLeft, want[i].page[0]);
        EXPECT_EQ(p->marginRight, want[i].page[1]);
        EXPECT_EQ(p->marginTop, want[i].page[2]);
        EXPECT_EQ(p->marginBottom, want[i].page[3]);
        EXPECT_EQ(p->columns, 1);
        const EtxShapeTextReport rep = LayOut(r.shapes[i]);
        EXPECT_EQ(std::vector<int32_t>(rep.margins, rep.margins + 4), std::vector<int32_t>(want[i].laid, want[i].laid + 4));
        EXPECT_EQ(rep.layouts, 1);
    }
}

TEST(EtxShapeText, TheSectionValuesStayWithTheShapesText) {
    // The document's own section after the shape keeps its margins.
    Read r(TextShape(0, 0, 4000, 2000, Sp("shapeType", "1"), "Text") + "\\sect\\pard after");
    ASSERT_EQ(r.shapes.size(), 1u);
    std::vector<const EtxSectionProps*> sections;
    for (EtxObject* o = etxobj_WalkNext(r.s->root); o; o = etxobj_WalkNext(o))
        if (o->kind == kSection) sections.push_back(EtxSectionPropsOf(o));
    ASSERT_FALSE(sections.empty());
    EXPECT_EQ(sections.back()->marginLeft, 1440);
    EXPECT_EQ(sections.back()->pageWidth, 12240);
}

TEST(EtxShapeText, InsetsFollowTheShapeType) {
    struct Case {
        int32_t type, W, H, lw, flipH, flipV;
        int32_t want[4];
    } cases[] = {
        {1, 4000, 2000, 15, 0, 0, {-15, -15, 0, 0}},
        {2, 4000, 2000, 15, 0, 0, {160, 160, 100, 100}},
        {3, 4000, 2000, 15, 0, 0, {585 - 60, 585 - 60, 292, 292}},
        {63, 4000, 2000, 0, 0, 0, {585, 585, 292, 292}},
        // 5.5 x 15 = 82.5: taken off the margins above it only.
        {4, 4000, 2000, 15, 0, 0, {1000 - 82, 1000 - 82, 500 - 82, 500}},
        {62, 4000, 2000, 0, 0, 0, {200 - 80, 200 - 80, 100, 100}},
        {106, 6000, 3000, 10, 0, 0, {1000 - 360 - 10, 1500 - 360 - 10, 500 - 90, 750}},
        {106, 6000, 3000, 10, 1, 1, {1500 - 360 - 10, 1000 - 360 - 10, 750 - 90, 500}},
        {111, 4000, 2000, 15, 0, 0, {800 - 60, 800 - 60, 0, 0}},
        {112, 4000, 2000, 15, 0, 0, {500 - 60, 500 - 60, 0, 0}},
        {116, 4000, 2000, 0, 0, 0, {222, 222, 333, 333}},
        {0, 0, 0, 15, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        int32_t m[4] = {0, 0, 0, 0};
        if (c.type == 4) m[0] = m[1] = m[2] = 100;
        etxshptext_AddInsets(c.type, c.W, c.H, c.lw, c.flipH, c.flipV, m);
        int32_t want[4];
        for (int i = 0; i < 4; ++i) want[i] = c.want[i] + (c.type == 4 && i < 3 ? 100 : 0);
        EXPECT_EQ(std::vector<int32_t>(m, m + 4), std::vector<int32_t>(want, want + 4));
    }
    // Margins turn with the text angle.
    const std::pair<int32_t, std::vector<int32_t>> turns[] = {
        {0, {1, 2, 3, 4}}, {449, {1, 2, 3, 4}}, {450, {4, 3, 1, 2}}, {900, {4, 3, 1, 2}},
        {1800, {2, 1, 4, 3}}, {2700, {3, 4, 2, 1}}, {3150, {1, 2, 3, 4}},
    };
    for (const auto& [t, want] : turns) {
        int32_t m[4] = {1, 2, 3, 4};
        etxshptext_TurnMargins(t, m);
        EXPECT_EQ(std::vector<int32_t>(m, m + 4), want) << t;
    }
}

// ---- fitting, clipping, alignment, turning ----

TEST(EtxShapeText, OverflowingTextIsLaidOutAgainAtHalfTheScale) {
    // Text twice as high as the box at scale 1 fits at 0.5; text that fits at none of the
    // scales down to 0.125 is laid out a last time at 0 and left so.
    const std::string base = Sp("shapeType", "1") + Sp("quorelTxtOverflowControl", "1") + Sp("fLine", "0") +
                             Sp("dyTextTop", "0") + Sp("dyTextBottom", "0");
    // Box heights for the text's height at scale 1: first measured with a tall box.
    Read probe(TextShape(0, 0, 3000, 30000, base, Words(30)));
    ASSERT_EQ(probe.shapes.size(), 1u);
    EtxShapeTextReport rep = LayOut(probe.shapes[0]);
    EXPECT_EQ(rep.layouts, 1);
    EXPECT_EQ(rep.scale, 1.0f);
    EEL_MER m{};
    ASSERT_EQ(EEL_GetObjectMer(probe[0]->element, &m, nullptr), 0);
    // The text height at scale 1 (the box's text lies from its top).
    const FNT_FontSize* fm = etxofont_Metrics(etxobj_GetFont(etxobj_FirstChild(probe[0]->text)));
    ASSERT_NE(fm, nullptr);
    int32_t lines = 0;
    {
        std::vector<etxtest::PagePiece> pieces;
        etxtest::PageWords(probe[0]->element, 0, 0, pieces, 1);
        std::map<int32_t, int> ys;
        for (const auto& p : pieces) ys[std::get<1>(p)]++;
        lines = int32_t(ys.size());
    }
    ASSERT_GT(lines, 4);
    const int32_t lineHeight = fm->v[1] + fm->v[2] + fm->v[3];
    const int32_t textHeight = lines * lineHeight;
    // The box at half that height (less the ascent the available height adds).
    const int32_t half = textHeight / 2 - fm->v[1] + 20;
    Read r(TextShape(0, 0, 3000, half, base, Words(30)) +
           TextShape(0, 0, 3000, 40, base + Sp("dyTextTop", "190500"), Words(30)));
    ASSERT_EQ(r.shapes.size(), 2u);
    rep = LayOut(r.shapes[0]);
    EXPECT_EQ(rep.scale, 0.5f);
    EXPECT_EQ(rep.layouts, 2);
    rep = LayOut(r.shapes[1]);
    EXPECT_EQ(rep.scale, 0.0f);
    EXPECT_EQ(rep.layouts, 5);  // 1, 0.5, 0.25, 0.125, 0
}

TEST(EtxShapeText, FittedTextRunningPastTheBoxIsClipped) {
    Read r(TextShape(0, 0, 3000, 400, Sp("shapeType", "1") + Sp("fFitShapeToText", "1"), Words(40)) +
           TextShape(0, 0, 3000, 4000, Sp("shapeType", "1") + Sp("fFitShapeToText", "1"), "short") +
           TextShape(0, 0, 3000, 300, Sp("shapeType", "1") + Sp("fFitShapeToText", "1"), "Hello"));
    ASSERT_EQ(r.shapes.size(), 3u);
    EXPECT_EQ(LayOut(r.shapes[0]).clipped, 0);  // stops at the box's height
    EXPECT_EQ(LayOut(r.shapes[1]).clipped, 0);
    EXPECT_EQ(LayOut(r.shapes[2]).clipped, 1);
}

TEST(EtxShapeText, AnchorsMoveTheTextInItsBox) {
    // One line in a 4000 x 2000 box without fitting; the text's top-left by anchor.
    const auto at = [](int anchor, const std::string& para) {
        Read r(TextShape(0, 0, 4000, 2000, Sp("shapeType", "1") + Sp("fFitShapeToText", "0") +
                                               Sp("anchorText", std::to_string(anchor)),
                         para + "Hello"));
        std::vector<etxtest::PagePiece> pieces;
        if (r.shapes.empty()) return std::make_pair(-1, -1);
        LayOut(r.shapes[0]);
        etxtest::PageWords(r[0]->element, 0, 0, pieces, 1);
        if (pieces.empty()) return std::make_pair(-1, -1);
        return std::make_pair(std::get<0>(pieces[0]), std::get<1>(pieces[0]));
    };
    const auto top = at(0, "");
    EXPECT_NEAR(top.first, 144, 3);
    EXPECT_NEAR(top.second, 72, 3);
    const auto middle = at(1, ""), bottom = at(2, "");
    EXPECT_NEAR(middle.first, 144, 3);
    EXPECT_GT(middle.second, 700);
    EXPECT_LT(middle.second, 1000);
    EXPECT_NEAR(bottom.second - middle.second, middle.second - top.second, 3);
    // Anchor 4 with a left-aligned paragraph centres it across too.
    const auto centred = at(4, "");
    EXPECT_NEAR(centred.second, middle.second, 3);
    EXPECT_GT(centred.first, 1400);
    const auto right = at(0, "\\qr ");
    EXPECT_GT(right.first, 3000);
}

TEST(EtxShapeText, TurnedTextKeepsToItsBaselineNearUpsideDownOnly) {
    // A source whose shapes turn their text.
    constexpr uint32_t kTurning = 0x32130000u;
    Read r(TextShape(0, 0, 4000, 2000, Sp("shapeType", "1") + Sp("rotation", std::to_string(180 * 65536)), "Hello") +
           TextShape(0, 0, 4000, 2000, Sp("shapeType", "1") + Sp("rotation", std::to_string(90 * 65536)), "Hello") +
           TextShape(0, 0, 4000, 2000, Sp("shapeType", "1") + Sp("rotation", std::to_string(180 * 65536)), "Hello"));
    ASSERT_EQ(r.shapes.size(), 3u);
    EtxShapeTextReport rep = LayOut(r.shapes[0], kTurning);
    EXPECT_EQ(rep.rotation, 1800);
    const FNT_FontSize* fm = etxofont_Metrics(etxobj_GetFont(etxobj_FirstChild(r[0]->text)));
    ASSERT_NE(fm, nullptr);
    const int32_t S = fm->v[1] + fm->v[2] + fm->v[3];
    const double g = std::sqrt(S * 0.01) * 0.7;
    EXPECT_EQ(rep.shiftX, int32_t(std::sin(180 * 0.01745329251888889) * g * S * 0.9));
    EXPECT_EQ(rep.shiftY, -int32_t(g * S));
    EXPECT_NE(rep.shiftY, 0);
    rep = LayOut(r.shapes[1], kTurning);
    EXPECT_EQ(rep.rotation, 2700);
    EXPECT_EQ(rep.shiftX, 0);
    EXPECT_EQ(rep.shiftY, 0);
    // A source that keeps text upright turns the margins instead.
    rep = LayOut(r.shapes[2]);
    EXPECT_EQ(rep.rotation, 0);
    EXPECT_EQ(std::vector<int32_t>(rep.margins, rep.margins + 4), (std::vector<int32_t>{144, 144, 72, 72}));
}

// ---- stacked vertical text ----

TEST(EtxShapeText, StackedTextBreaksAfterTheLastSpaceAndTakesTallCharacters) {
    // Columns of about four characters: "ab cd" breaks after the space.
    Read r(TextShape(0, 0, 4000, 72 + 72 + 4 * 276 + 100, Sp("shapeType", "1") + Sp("txflTextFlow", "5"), "ab cdef") +
           TextShape(0, 0, 4000, 200, Sp("shapeType", "1") + Sp("txflTextFlow", "5") + Sp("fLine", "0"),
                     "{\\fs400 AB} C"));
    ASSERT_EQ(r.shapes.size(), 2u);
    const int32_t m[4] = {144, 144, 72, 72};
    std::vector<EtxStackedChar> placed;
    EtxObject* first = etxobj_FirstChild(r[0]->text);
    const int32_t H = r[0]->frame.bottom - r[0]->frame.top;
    EEL_OBJECT* g = etxshptext_Stacked(r[0]->text, first, 1, 4000, H, m, 1, &placed);
    ASSERT_NE(g, nullptr);
    EEL_DestroyObject(g);
    std::vector<std::string> columns;
    for (const EtxStackedChar& c : placed) {
        if (size_t(c.column) >= columns.size()) columns.resize(size_t(c.column) + 1);
        columns[size_t(c.column)] += c.c;
    }
    // "ab c" would fill the first column: "c" goes on with the rest of its word.
    ASSERT_GE(columns.size(), 2u);
    EXPECT_EQ(columns[0], "ab ");
    EXPECT_EQ(columns[1].substr(0, 3), "cde");
    EXPECT_GT(placed[3].x, placed[0].x);
    EXPECT_EQ(placed[0].y, 72);
    // Every character taller than the whole column gets a column of its own.
    placed.clear();
    first = etxobj_FirstChild(r[1]->text);
    g = etxshptext_Stacked(r[1]->text, first, 1, 4000, 200, m, 1, &placed);
    ASSERT_NE(g, nullptr);
    EEL_DestroyObject(g);
    ASSERT_EQ(placed.size(), 3u);  // A, B, C; the space at a break is dropped
    EXPECT_EQ(placed[0].column, 0);
    EXPECT_EQ(placed[1].column, 1);
    EXPECT_EQ(placed[2].column, 2);
    // Laid out in its shape: a clip group of the columns.
    const EtxShapeTextReport rep = LayOut(r.shapes[1]);
    EXPECT_GE(rep.columns, 3);
}

// ---- text effects ----

TEST(EtxShapeText, TextEffectsTurnByTheirCaseTable) {
    struct Case {
        int32_t degrees, vertical, W, H, cw, ch, n;
        int32_t angle;
        const char* move;  // which move: "0", "P", "Q" combos checked by sign
    };
    // Same box: no move, and a turn past a quarter moves down by the lines.
    EtxEffectTurn t = etxshptext_EffectTurn(0, 0, 4000, 2000, 4000, 2000, 1);
    EXPECT_EQ(t.angle, 3600);
    EXPECT_EQ(t.dx, 0);
    EXPECT_EQ(t.dy, 0);
    t = etxshptext_EffectTurn(180 * 65536, 0, 4000, 2000, 4000, 2000, 2);
    EXPECT_EQ(t.angle, 1800);
    EXPECT_EQ(t.dy, int32_t(std::abs(std::cos(180 * 0.01745329251888889)) * 2000 * -1.5 / 2));
    // A negative rotation turns back by as much.
    t = etxshptext_EffectTurn(-30 * 65536, 0, 4000, 2000, 2000, 4000, 1);
    EXPECT_EQ(t.angle, 300);
    // e = 1000; at 300 (30 degrees) sigma < 0 and kappa > 0 from the original angle.
    const double a = 30 * 0.01745329251888889;
    const int32_t P = int32_t(1000 * (std::sin(a) + std::cos(a))), Q = int32_t(1000 * (std::sin(a) - std::cos(a)));
    EXPECT_EQ(t.dx, Q);
    EXPECT_EQ(t.dy, -P);
    // 60 degrees, not vertical, other box: sigma, kappa > 0 -> (-P, -Q) of R = 3000.
    t = etxshptext_EffectTurn(60 * 65536, 0, 4000, 2000, 2000, 4000, 1);
    EXPECT_EQ(t.angle, 3000);
    const double b = 300 * 0.01745329251888889;
    EXPECT_EQ(t.dx, -int32_t(1000 * (std::abs(std::sin(b)) + std::abs(std::cos(b)))));
    // Vertical: turned a quarter less.
    t = etxshptext_EffectTurn(0, 1, 4000, 2000, 2000, 4000, 1);
    EXPECT_EQ(t.angle, 900);
}

TEST(EtxShapeText, VerticalEffectsAdvanceByAlignmentAndSkipWhatTheyCannotDivide) {
    struct Case {
        int32_t align, B, m, z, spaces;
        EtxEffectAdvance want;
    } cases[] = {
        {0, 1000, 4, 200, 0, {250, 0, 0, 0}},
        {1, 1000, 4, 200, 0, {200, 100, 0, 0}},
        {2, 1000, 4, 200, 0, {200, 0, 0, 0}},
        {3, 1000, 4, 200, 0, {200, 200, 0, 0}},
        {4, 1000, 4, 200, 0, {200, 0, 50, 0}},
        {5, 1000, 4, 200, 2, {200, 0, 0, 100}},
        {5, 1000, 4, 200, 0, {200, 0, 50, 0}},
        {0, 1000, 0, 200, 0, {200, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        const EtxEffectAdvance a = etxshptext_EffectAdvance(c.align, c.B, c.m, c.z, c.spaces);
        EXPECT_EQ(a.advance, c.want.advance);
        EXPECT_EQ(a.start, c.want.start);
        EXPECT_EQ(a.extra, c.want.extra);
        EXPECT_EQ(a.perSpace, c.want.perSpace);
    }
    EXPECT_EQ(etxshptext_EffectLineStep(1000, 400, 100, 2, 0), 1000 / 5);
    EXPECT_EQ(etxshptext_EffectLineStep(1000, 400, 100, 2, 1), 1000 / 4);
    EXPECT_EQ(etxshptext_EffectLineStep(1000, 400, 0, 2, 0), 0);  // no metric: no effect
    EXPECT_EQ(etxshptext_EffectLineStep(1000, 0, 100, 1, 0), 0);
    EXPECT_EQ(etxshptext_EffectNextLine(1000, 400, 1, 150), 0);   // one line: no step
    EXPECT_EQ(etxshptext_EffectNextLine(1000, 400, 3, 150), int32_t(600 / 2 * 0.8 + 150));
}

TEST(EtxShapeText, TextEffectsShowTheirTextAndVerticalOnesPlaceEachLetter) {
    const auto effect = [](const std::string& props) {
        return "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright2000\\shpbottom4000\\shpbxpage\\shpbypage\\shpwr3" +
               Sp("shapeType", "136") + Sp("gtextUNICODE", "ABC") + props + "}}";
    };
    Read r(effect(Sp("gtextFVertical", "1") + Sp("gtextAlign", "2")) + effect("") +
           effect(Sp("gtextFVertical", "1") + Sp("gtextAlign", "0")));
    ASSERT_EQ(r.shapes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(r[i]->text, nullptr);
        ASSERT_NE(r[i]->textBox, nullptr);
        EXPECT_EQ(r[i]->textEffect->lineCount, 1);
        LayOut(r.shapes[i]);
        std::vector<etxtest::PagePiece> pieces;
        PageTexts(r[i]->element, pieces);
        ASSERT_FALSE(pieces.empty());
        std::string all;
        for (const auto& p : pieces) all += std::get<2>(p);
        EXPECT_EQ(all, "ABC");
        if (i == 1) continue;
        // One letter a piece, down the box (the effect then turned a quarter): a step of the
        // font size apart (alignment 2) or spread over the box (0).
        ASSERT_EQ(pieces.size(), 3u);
        const auto step = [&](size_t a, size_t b) {
            return std::max(std::abs(std::get<0>(pieces[b]) - std::get<0>(pieces[a])),
                            std::abs(std::get<1>(pieces[b]) - std::get<1>(pieces[a])));
        };
        EXPECT_GT(step(0, 1), 20);
        EXPECT_NEAR(step(0, 1), step(1, 2), 3);
        if (i == 2) EXPECT_NEAR(step(0, 1), r[i]->frame.contentHeight / 3, 3);
    }
}

// ---- beside LibreOffice ----

std::vector<std::vector<etxtest::PdfWord>> PeerPages(const std::string& dir, const std::vector<std::string>& docs) {
    std::vector<std::vector<etxtest::PdfWord>> pages;
    etxtest::ConvertToPdf(dir, docs);
    for (size_t i = 0; i < docs.size(); ++i) pages.push_back(etxtest::PdfWords(dir + "/in" + std::to_string(i) + ".pdf"));
    return pages;
}

TEST(EtxShapeTextPeer, TextLinesLieInTheirShapesWhereLibreOfficePutsThem) {
    if (etxtest::Output("command -v soffice pdftotext").empty()) GTEST_SKIP() << "no soffice or pdftotext";
    // Equal insets all round and no line: the upright text of a turned box has the same
    // margins whichever way they are turned.
    const std::string even = Sp("fLine", "0") + Sp("dxTextLeft", "91440") + Sp("dxTextRight", "91440") +
                             Sp("dyTextTop", "91440") + Sp("dyTextBottom", "91440");
    const std::string loose = Sp("fFitShapeToText", "0");
    struct Case {
        const char* name;
        std::string body;
        // What is compared: 0 each word's corner; 1 the line's centre across and that the
        // line lies in the box's top half (LibreOffice sets these outlines' text at other
        // insets); 2 the first character of stacked text against the first word.
        int how;
        int32_t left, top, right, bottom;
    };
    const std::string longText = Words(24);
    const std::vector<Case> cases = {
        {"rectangle", TextShape(2000, 2000, 6000, 4000, Sp("shapeType", "1") + loose, "Plain rectangle"), 0, 2000, 2000, 6000, 4000},
        {"anchor top", TextShape(2000, 2000, 6000, 4000, Sp("shapeType", "1") + loose + Sp("anchorText", "0"), "Top anchored"), 0, 2000, 2000, 6000, 4000},
        {"text box", TextShape(2000, 2000, 6000, 4000, Sp("shapeType", "202") + loose, "Text box"), 0, 2000, 2000, 6000, 4000},
        {"fit on", TextShape(2000, 2000, 6000, 4000, Sp("shapeType", "1") + Sp("fFitShapeToText", "1"), longText), 0, 2000, 2000, 6000, 4000},
        {"fit off", TextShape(2000, 2000, 6000, 2600, Sp("shapeType", "1") + loose, longText), 0, 2000, 2000, 6000, 2600},
        {"turned 90", TextShape(2000, 2000, 6000, 4000, Sp("shapeType", "1") + loose + even + Sp("rotation", std::to_string(90 * 65536)), "Quarter turn"), 0, 2000, 2000, 6000, 4000},
        {"turned 180", TextShape(2000, 2000, 6000, 4000, Sp("shapeType", "1") + loose + even + Sp("rotation", std::to_string(180 * 65536)), "Half turn"), 0, 2000, 2000, 6000, 4000},
        {"rounded", TextShape(2000, 2000, 6000, 4000, Sp("shapeType", "2") + loose, "\\qc Rounded"), 1, 2000, 2000, 6000, 4000},
        {"ellipse", TextShape(2000, 2000, 6000, 4000, Sp("shapeType", "3") + loose, "\\qc Ellipse"), 1, 2000, 2000, 6000, 4000},
        {"diamond", TextShape(2000, 2000, 6000, 4000, Sp("shapeType", "4") + loose, "\\qc Diamond"), 1, 2000, 2000, 6000, 4000},
        {"cloud", TextShape(2000, 2000, 6000, 4000, Sp("shapeType", "106") + loose, "\\qc Cloud"), 1, 2000, 2000, 6000, 4000},
        {"stacked", TextShape(2000, 2000, 6000, 4000, Sp("shapeType", "1") + loose + Sp("txflTextFlow", "5"), "Stacked"), 2, 2000, 2000, 6000, 4000},
    };
    std::vector<std::string> docs;
    for (const Case& c : cases) docs.push_back(kHead + "\\pard\\plain " + c.body + "\\par}");
    const std::string dir = etxtest::TempDir("etx-shptext");
    ASSERT_FALSE(dir.empty());
    const std::vector<std::vector<etxtest::PdfWord>> peers = PeerPages(dir, docs);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        if (peers[i].empty()) GTEST_SKIP() << "LibreOffice made no page";
        EEL_OBJECT* page = etxtest::FirstSheet(docs[i], 1);
        ASSERT_NE(page, nullptr);
        std::vector<etxtest::PagePiece> pieces;
        PageTexts(page, pieces);
        EEL_DestroyObject(page);
        ASSERT_FALSE(pieces.empty());
        // Each of our lines lies in the box.
        for (const auto& [x, y, t] : pieces) {
            EXPECT_GE(x, c.left) << t;
            EXPECT_LT(x, c.right) << t;
            EXPECT_GE(y, c.top) << t;
            if (c.how != 0 || std::string(c.name) != "fit off") {
                EXPECT_LT(y, c.bottom) << t;
            }
        }
        if (c.how == 2) {
            // LibreOffice sets stacked text across: its first word starts where our first
            // character stands.
            EXPECT_NEAR(std::get<0>(pieces[0]), peers[i][0].x, 60);
            EXPECT_NEAR(std::get<1>(pieces[0]), peers[i][0].y, 60);
            // Ours goes down.
            ASSERT_GE(pieces.size(), 3u);
            EXPECT_GT(std::get<1>(pieces[2]), std::get<1>(pieces[0]));
            EXPECT_NEAR(std::get<0>(pieces[2]), std::get<0>(pieces[0]), 60);
            continue;
        }
        // Our pieces are known by their first word, as LibreOffice's words are.
        std::map<std::string, std::pair<int32_t, int32_t>> ours;
        for (const auto& [x, y, t] : pieces) ours.emplace(t.substr(0, t.find(' ')), std::make_pair(x, y));
        int compared = 0;
        for (const etxtest::PdfWord& w : peers[i]) {
            auto it = ours.find(w.text);
            if (it == ours.end()) continue;
            // Only the lines our box keeps: LibreOffice grows a fitted box to its text.
            if (w.y >= c.bottom) continue;
            ++compared;
            if (c.how == 0) {
                EXPECT_NEAR(it->second.first, w.x, 60) << w.text;
                EXPECT_NEAR(it->second.second, w.y, 60) << w.text;
            } else {
                EXPECT_LT(it->second.second, (c.top + c.bottom) / 2) << w.text;
                EXPECT_LT(w.y, (c.top + c.bottom) / 2) << w.text;
            }
        }
        EXPECT_GT(compared, 0);
        if (c.how == 1) {
            // A centred one-word line: centred across the shape as LibreOffice's, but for the
            // cloud, whose text area lies a sixth of its width from one side and a quarter
            // from the other.
            const int32_t W = c.right - c.left + 1;
            const int32_t shift = std::string(c.name) == "cloud" ? (W / 6 - W / 4) / 2 : 0;
            EXPECT_NEAR(std::get<0>(pieces[0]), peers[i][0].x + shift, 60) << std::get<2>(pieces[0]);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Text pieces seen through the clip groups that hold them: the visible part of each piece's
// rectangle (element units), and whether a clip cut it.
struct Seen {
    EEL_MER visible;
    bool cut;
};
void Visible(const EEL_OBJECT* e, EEL_MER clip, std::vector<Seen>& out) {
    for (; e; e = e->next) {
        const int32_t cls = EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e));
        if (cls == EEL_CLASS_GROUP) {
            EEL_MER inner = clip;
            if (EEL_GROUP_MSK(e->u.group.groupFlags) && e->u.group.first) {
                EEL_MER m{};
                EEL_GetObjectMer(e->u.group.first, &m, nullptr);
                inner = {std::max(clip.x1, m.x1), std::min(clip.x2, m.x2), std::max(clip.y1, m.y1), std::min(clip.y2, m.y2)};
                Visible(e->u.group.first->next, inner, out);
                continue;
            }
            Visible(e->u.group.first, inner, out);
        } else if (cls == EEL_CLASS_FTEXT || cls == EEL_CLASS_TEXT) {
            EEL_MER m{};
            EEL_GetObjectMer(const_cast<EEL_OBJECT*>(e), &m, nullptr);
            const EEL_MER v{std::max(clip.x1, m.x1), std::min(clip.x2, m.x2), std::max(clip.y1, m.y1), std::min(clip.y2, m.y2)};
            out.push_back({v, v.x1 != m.x1 || v.x2 != m.x2 || v.y1 != m.y1 || v.y2 != m.y2});
        }
    }
}

// Fitted text is seen only inside its box: text running past it sits in a clip group of the
// box less its right and bottom margins.
TEST(EtxShapeText, NoTextEscapesAClippedBox) {
    Read r(TextShape(0, 0, 1560, 300, Sp("shapeType", "1"), "Anunbreakablewordthatrunsfarpastthebox and more") +
           TextShape(0, 0, 1560, 960, Sp("shapeType", "1"), "Anunbreakablewordthatrunsfarpastthebox and more words that follow it here"));
    ASSERT_EQ(r.shapes.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The box one line high is clipped; the higher one stops its text at its height.
        const EtxShapeTextReport rep = LayOut(r.shapes[i]);
        EXPECT_EQ(rep.clipped, i == 0 ? 1 : 0);
        const int32_t W = r[i]->frame.right + 1, H = r[i]->frame.bottom + 1;
        std::vector<Seen> seen;
        const EEL_MER all{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
        Visible(r[i]->element, all, seen);
        ASSERT_FALSE(seen.empty());
        int cut = 0;
        for (const Seen& s : seen) {
            cut += s.cut;
            if (s.visible.x1 > s.visible.x2 || s.visible.y1 > s.visible.y2) continue;  // hidden
            EXPECT_GE(s.visible.x1, 0);
            EXPECT_LE(s.visible.x2, EtxToElement(W - 144, 1) + 1);
            EXPECT_GE(s.visible.y1, 0);
            EXPECT_LE(s.visible.y2, EtxToElement(H - 72, 1) + 1);
        }
        if (i == 0) EXPECT_GT(cut, 0);
    }
}

}  // namespace

namespace {

// ---- drawn on a page ----

// The dark pixels of a page image inside a box of pixels, and the box they fill.
struct InkBox {
    int count = 0, x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
};
InkBox InkIn(const etxtest::Gray& g, int x0, int y0, int x1, int y1) {
    InkBox b;
    for (int y = std::max(0, y0); y < std::min(g.h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(g.w, x1); ++x)
            if (g.Dark(x, y)) {
                ++b.count;
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            }
    return b;
}

// A text run drawn as the plain text piece its standard description is (the form shape text
// and flattened anchored objects take on a page) shows the ink the run itself draws: black,
// at the font's size, its glyphs filled and not outlined, without spacing of its own, and on
// the run's baseline, raised, lowered or in a script as the run.
TEST(EtxShapeTextDrawing, APlainTextPieceDrawsAsItsRunDoes) {
    for (const char* form : {"\\fs24", "\\fs48", "\\fs20", "\\fs24\\super", "\\fs24\\sub", "\\fs24\\up6", "\\fs24\\dn6"}) {
        SCOPED_TRACE(form);
        EtxSource* src = ReadRtf(kHead + "\\pard\\plain" + form + " Hamburgefonts gjpq\\par}");
        ASSERT_NE(src, nullptr);
        EtxObject* run = nullptr;
        for (EtxObject* o = etxobj_WalkNext(src->root); o && !run; o = etxobj_WalkNext(o))
            if (o->kind == kTextRun) run = o;
        ASSERT_NE(run, nullptr);
        const int32_t x = EtxToElement(1440, 100), y = EtxToElement(1440, 100);
        const auto draw = [&](EEL_OBJECT* e) {
            etxtest::Canvas c;
            c.dsp.overrideColour = 0x8000000;
            EEL_CalcObjectMer(c.map, e);
            EEL_DrwObject(&c.gui, nullptr, c.layer, e, &c.dsp);
            return c.Read();
        };
        EEL_OBJECT* formatted = etxegf_NewTextElement(etxobj_Clone(run), x, y, 100, 0);
        ASSERT_NE(formatted, nullptr);
        const etxtest::Gray own = draw(formatted);
        EEL_DestroyObject(formatted);
        EEL_OBJECT* piece = etxegf_CopyStdObj(run, 100);
        ASSERT_NE(piece, nullptr);
        ASSERT_EQ(EGF_GetObjectClass(piece), EEL_CLASS_TEXT);
        EEL_MoveObject(nullptr, piece, x, y);
        const etxtest::Gray plain = draw(piece);
        EEL_DestroyObject(piece);
        EtxSrcDestroy(src);
        const InkBox a = InkIn(own, 0, 0, etxtest::kW, etxtest::kH), b = InkIn(plain, 0, 0, etxtest::kW, etxtest::kH);
        std::printf("%-12s run %d %d-%d %d-%d  piece %d %d-%d %d-%d\n", form, a.count, a.x0, a.x1, a.y0, a.y1, b.count,
                    b.x0, b.x1, b.y0, b.y1);
        ASSERT_GT(a.count, 100);
        EXPECT_NEAR(b.count, a.count, a.count / 8);
        EXPECT_NEAR(b.x1 - b.x0, a.x1 - a.x0, 3);
        EXPECT_NEAR(b.x0, a.x0, 2);
        // Top and bottom of the ink: the piece stands on the run's baseline.
        EXPECT_NEAR(b.y0, a.y0, 1);
        EXPECT_NEAR(b.y1, a.y1, 1);
    }
}

// The plain copy of a run stands on the run's baseline at the layout's resolution, aligned
// by its baseline, without the script marks the baseline already holds.
TEST(EtxShapeTextDrawing, PlainCopiesOfRunsStandOnTheirBaselinesAtEveryResolution) {
    struct Case {
        const char* form;
        int below;  // the baseline against the plain run's: -1 above, 0 on it, 1 below
    };
    const Case cases[] = {{"", 0}, {"\\super", -1}, {"\\sub", 1}, {"\\up6", -1}};
    int32_t plain = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        EtxSource* src = ReadRtf(kHead + "\\pard\\plain\\fs24" + c.form + " Word\\par}");
        ASSERT_NE(src, nullptr);
        EtxObject* run = nullptr;
        for (EtxObject* o = etxobj_WalkNext(src->root); o && !run; o = etxobj_WalkNext(o))
            if (o->kind == kTextRun) run = o;
        ASSERT_NE(run, nullptr);
        const int32_t base = EtxTextRunBaseline(run);
        if (!c.form[0]) plain = base;
        EXPECT_GT(base, 0);
        EXPECT_EQ(base < plain ? -1 : base > plain ? 1 : 0, c.below);
        for (int32_t res : {1, 96, 100, 300, 600}) {
            SCOPED_TRACE(res);
            EEL_OBJECT* piece = etxegf_CopyStdObj(run, res);
            ASSERT_NE(piece, nullptr);
            ASSERT_EQ(EGF_GetObjectClass(piece), EEL_CLASS_TEXT);
            EXPECT_EQ(piece->u.text.anchor.x, 0);
            EXPECT_EQ(piece->u.text.anchor.y, EtxToElement(base, res));
            EXPECT_EQ((piece->u.text.parms.textFlags >> 3) & 3u, 3u);
            EXPECT_EQ(piece->u.text.parms.charAttributes & 0xCu, 0u);
            EEL_DestroyObject(piece);
        }
        // The run's own description is left as it was.
        auto* own = static_cast<EEL_OBJECT*>(etxobj_GetStdObj(run, 1, nullptr));
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->u.text.anchor.y, 0);
        EtxSrcDestroy(src);
    }
}

// A drawing text box without a margin word lays its text out across the whole box.
TEST(EtxShapeTextDrawing, ATextBoxWithoutAMarginWordKeepsItsText) {
    Read r("{\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext\\pard\\plain\\fs24 Drawn box\\par}\\dpx2000\\dpy6000"
           "\\dpxsize4000\\dpysize2000}");
    EtxObject* box = nullptr;
    for (EtxObject* o = r.s ? etxobj_WalkNext(r.s->root) : nullptr; o && !box; o = etxobj_WalkNext(o))
        if (o->kind == kDrawingObject) box = o;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(DrawingOf(box)->props[kDrawTextMargin], 0);
    ASSERT_EQ(etxodraw_Build(box, 1, nullptr), 0);
    std::vector<etxtest::PagePiece> pieces;
    etxtest::PageWords(DrawingOf(box)->element, 0, 0, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(std::get<2>(pieces[0]), "Drawn box");
    EXPECT_EQ(std::get<0>(pieces[0]), 0);
    EXPECT_EQ(std::get<1>(pieces[0]), 0);
}

// Text in a shape and in drawing text boxes, drawn on the page by us and by LibreOffice at
// 100 dpi: the ink inside each box lies within 2 pixels of LibreOffice's both ways; fitted
// text cut by its box leaves no ink outside it.
TEST(EtxShapeTextPeer, TextInBoxesIsDrawnWhereLibreOfficeDrawsIt) {
    if (etxtest::Output("command -v soffice pdftoppm").empty()) GTEST_SKIP() << "no soffice or poppler";
    struct Box {
        const char* name;
        std::string rtf;
        int32_t left, top, right, bottom;  // twips
        int32_t margin;  // our left margin in twips where LibreOffice sets none; -1: compared
    };
    const std::vector<Box> boxes = {
        {"shape", TextShape(2000, 1500, 7000, 3000, Sp("shapeType", "1") + Sp("fFitShapeToText", "0"),
                            "Text in a rectangle\\par Second line of it"),
         2000, 1500, 7000, 3000, -1},
        {"text box", "{\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext\\pard\\plain\\fs24 Drawn text box\\par and more"
                     "\\par}\\dpx2000\\dpy4500\\dpxsize5000\\dpysize1500}",
         2000, 4500, 7000, 6000, -1},
        {"text box with margin", "{\\*\\do\\dobxpage\\dobypage\\dptxbxmar144\\dptxbx{\\dptxbxtext\\pard\\plain\\fs24 "
                                 "Boxed with a margin\\par}\\dpx2000\\dpy7500\\dpxsize5000\\dpysize1500}",
         2000, 7500, 7000, 9000, 144},
    };
    std::string body;
    for (const Box& b : boxes) body += b.rtf;
    const std::vector<std::string> docs = {kHead + "\\pard\\plain " + body + "\\par}",
                                           kHead + "\\pard\\plain " +
                                               TextShape(2000, 2000, 4000, 2300, Sp("shapeType", "1"),
                                                         "Anunbreakablewordthatrunsfarpastthebox and more") +
                                               "\\par}"};
    const std::string dir = etxtest::TempDir("etx-shptext-ink");
    ASSERT_FALSE(dir.empty());
    etxtest::ConvertToPdf(dir, {docs[0]});
    const etxtest::Gray peer = etxtest::PeerPage(dir, "in0");
    if (peer.px.empty()) GTEST_SKIP() << "LibreOffice made no page";
    const etxtest::Gray ours = etxtest::OurPage(docs[0], dir + "/ours0.pgm");
    ASSERT_FALSE(ours.px.empty());
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.name);
        // Inside the frame: the text's ink only.
        const int x0 = int(b.left / 14.4) + 3, y0 = int(b.top / 14.4) + 3, x1 = int(b.right / 14.4) - 3,
                  y1 = int(b.bottom / 14.4) - 3;
        const etxtest::Ink a = etxtest::InkOf(ours, x0, y0, x1, y1), p = etxtest::InkOf(peer, x0, y0, x1, y1);
        size_t na = 0, np = 0;
        // Within 2 pixels (1.4 pt): our plain pieces stand on the baselines the runs drew.
        const double ap = etxtest::Near(a, p, 2, &na), pa = etxtest::Near(p, a, 2, &np);
        std::printf("%-22s ours %zu near %.3f (%.3f at 1 px)  theirs %zu near %.3f (%.3f)\n", b.name, na, ap,
                    etxtest::Near(a, p, 1, nullptr), np, pa, etxtest::Near(p, a, 1, nullptr));
        EXPECT_GT(np, 100u);
        EXPECT_GT(na, np / 2);
        if (b.margin >= 0) {
            // LibreOffice sets this text at the frame, without the margin word's inset; ours
            // keeps the inset.
            const InkBox in = InkIn(ours, x0, y0, x1, y1);
            EXPECT_NEAR(in.x0, (b.left + b.margin) / 14.4, 3);
            EXPECT_GE(in.y0, (b.top + b.margin) / 14.4 - 1);
            continue;
        }
        EXPECT_GE(ap, 0.95);
        EXPECT_GE(pa, 0.95);
    }
    // The fitted box one line high cuts its long word at its right edge and its text at
    // its bottom: nothing of it is drawn outside the box.
    const etxtest::Gray cut = etxtest::OurPage(docs[1], dir + "/ours1.pgm");
    ASSERT_FALSE(cut.px.empty());
    const int bx0 = 2000 / 14.4, by0 = 2000 / 14.4, bx1 = 4000 / 14.4, by1 = 2300 / 14.4;
    const InkBox inside = InkIn(cut, bx0 + 2, by0 + 2, bx1 - 1, by1 - 1);
    const InkBox all = InkIn(cut, 0, 0, etxtest::kW, etxtest::kH), frame = InkIn(cut, bx0 - 2, by0 - 2, bx1 + 3, by1 + 3);
    EXPECT_GT(inside.count, 50);
    EXPECT_EQ(all.count, frame.count);
    std::error_code ec;
    if (!getenv("VX_KEEP_SHAPES")) std::filesystem::remove_all(dir, ec);
    else std::printf("kept %s\n", dir.c_str());
}

// Plain text flattened from a shape, a drawing text box and a frame stands on the baseline
// LibreOffice sets the same text on: measured from the same words in the body, which a run
// draws, within a pixel at 100 dpi.
TEST(EtxShapeTextPeer, FlattenedTextStandsOnTheBaselineLibreOfficeSetsItOn) {
    if (etxtest::Output("command -v soffice pdftotext").empty()) GTEST_SKIP() << "no soffice or pdftotext";
    const std::string body =
        "Body Hamburg\\par " +
        TextShape(2000, 3000, 6000, 4000, Sp("shapeType", "1") + Sp("fFitShapeToText", "0") + Sp("fLine", "0"), "Shape Hamburg") +
        TextShape(6500, 3000, 10500, 4000, Sp("shapeType", "1") + Sp("fFitShapeToText", "0"), "Lined Hamburg") +
        "{\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext\\pard\\plain\\fs24 Boxed Hamburg\\par}\\dpx2000\\dpy4500"
        "\\dpxsize4000\\dpysize1000}\\par "
        "\\pard\\pvpg\\phpg\\posx6500\\posy4500\\absw3600\\dxfrtext180 Framed Hamburg\\par \\pard After\\par ";
    // A header, a footer, a table's cell and a footnote beside them, drawn by runs too.
    const std::string more =
        "{\\header \\pard\\plain\\fs24 Header Hamburg\\par}{\\footer \\pard\\plain\\fs24 Footer Hamburg\\par}";
    const std::string table = "\\trowd\\trgaph108\\cellx3000\\cellx6000\\pard\\intbl Cell Hamburg\\cell Second\\cell\\row "
                              "\\pard Noted{\\super\\chftn}{\\footnote\\pard\\plain\\fs24{\\super\\chftn} Footnote Hamburg}\\par ";
    const std::string doc = kHead + more + "\\pard\\plain " + body + table + "}";
    const std::string dir = etxtest::TempDir("etx-shptext-base");
    ASSERT_FALSE(dir.empty());
    etxtest::ConvertToPdf(dir, {doc});
    const std::vector<etxtest::PdfWord> peer = etxtest::PdfWords(dir + "/in0.pdf");
    if (peer.empty()) GTEST_SKIP() << "LibreOffice made no page";
    EEL_OBJECT* page = etxtest::FirstSheet(doc, 100);
    ASSERT_NE(page, nullptr);
    std::vector<etxtest::PageText> ours;
    etxtest::PageTexts(page, 0, 0, ours, 100);
    EEL_DestroyObject(page);
    const auto ourText = [&](const std::string& word) -> const etxtest::PageText* {
        for (const auto& t : ours)
            if (t.text.find_first_not_of(' ') != std::string::npos &&
                t.text.compare(t.text.find_first_not_of(' '), word.size(), word) == 0)
                return &t;
        return nullptr;
    };
    const auto peerBottom = [&](const std::string& word) {
        for (const auto& w : peer)
            if (w.text == word) return w.bottom;
        return INT32_MIN;
    };
    const etxtest::PageText* body0 = ourText("Body");
    const int32_t bottom0 = peerBottom("Body");
    ASSERT_NE(body0, nullptr);
    ASSERT_FALSE(body0->plain);
    ASSERT_NE(bottom0, INT32_MIN);
    struct Case {
        const char* word;
        bool plain;     // flattened from an anchored object
        int32_t inset;  // what LibreOffice sets the text lower by, in twips
    };
    const Case cases[] = {
        {"Shape", true, 0},
        // LibreOffice insets the text by the shape's line as well (0.75 pt); ours takes the
        // line allowance off again.
        {"Lined", true, 15},
        {"Boxed", true, 0},
        {"Framed", true, 0},
        {"Header", false, 0},
        {"Footer", false, 0},
        {"Cell", false, 0},
        {"Footnote", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const etxtest::PageText* t = ourText(c.word);
        const int32_t p = peerBottom(c.word);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(p, INT32_MIN);
        EXPECT_EQ(t->plain, c.plain);
        // Words of one font and size: the bottoms of pdftotext's boxes lie as far apart as
        // their baselines.
        const int32_t mine = t->base - body0->base + c.inset, theirs = p - bottom0;
        std::printf("%-8s ours %d  LibreOffice %d  (%+.1f px)\n", c.word, mine, theirs, (mine - theirs) / 14.4);
        EXPECT_NEAR(mine, theirs, 14.4);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
