// Pen motion into line, polyline and polygon elements, the pens' colours and the path's cut.
#include <gtest/gtest.h>

#include "hpgl_memory.h"
#include "hpglpath.h"
#include "vx/eel.h"

#include <string>
#include <vector>

namespace {

constexpr int32_t U = 4096;  // plotter units as the reader stores them

struct Parsed {
    EEL_OBJECT* root = nullptr;
    HpglParseOutcome o;
    explicit Parsed(const std::string& data) { o = HpglParseBytes(data, true, nullptr, &root); }
    ~Parsed() {
        if (root) EEL_DestroyObject(root);
    }
    std::vector<EEL_OBJECT*> Elements() const {
        std::vector<EEL_OBJECT*> out;
        for (EEL_OBJECT* e = root ? root->u.group.first : nullptr; e; e = e->next) out.push_back(e);
        return out;
    }
    std::string Kinds() const {
        std::string k;
        for (EEL_OBJECT* e : Elements()) {
            const int32_t c = EGF_GetObjectClass(e);
            k += c == EEL_CLASS_LINE ? 'L' : c == EEL_CLASS_POLYLINE ? 'P' : c == EEL_CLASS_POLYGON ? 'G' : '?';
        }
        return k;
    }
};

TEST(HpglPath, PenMotionBecomesLinesPolylinesAndPartedPolygons) {
    struct Row {
        const char* plot;
        const char* kinds;
    } rows[] = {
        {"IN;SP1;PD;PA10,10;", "L"},                     // the start point is added once
        {"IN;SP1;PU10,10;PD20,20;", "L"},
        {"IN;SP1;PD;PA10,0,10,10;", "P"},
        {"IN;SP1;PD;PA10,0,10,10;PU20,20;", "P"},         // a pen-up move after it adds no part
        {"IN;SP1;PD;PA10,0;PU20,20;PD30,20;PU;", "G"},    // two runs of a path: one element
        {"IN;SP1;PU0,0;PD;PU10,10;PD20,20;", "L"},        // a lone pen-down point is dropped
        {"IN;SP1;PD;PU;", ""},
        {"IN;SP1;PU;PA5,5;BZ1,1,2,2,3;", ""},            // five numbers draw nothing
        {"IN;SP1;PD;PA10,10;SP2;PA20,0;", "LL"},          // SP flushes
        {"IN;SP1;PD;PA10,10;IN;PD;PA5,5;", "LL"},
    };
    for (const Row& r : rows) EXPECT_EQ(Parsed(r.plot).Kinds(), r.kinds) << r.plot;

    Parsed line("IN;SP1;PU10,10;PD20,20;");
    ASSERT_EQ(line.Elements().size(), 1u);
    const EEL_LINE& l = line.Elements()[0]->u.line;
    // Points are stored with Y negated; without SC the plotter units are taken as they are.
    EXPECT_EQ(l.start.x, 10 * U);
    EXPECT_EQ(l.start.y, -10 * U);
    EXPECT_EQ(l.end.x, 20 * U);
    EXPECT_EQ(l.end.y, -20 * U);
    EXPECT_EQ(l.penNumber, 1);
    EXPECT_EQ(line.Elements()[0]->attribute, 1);

    Parsed parts("IN;SP1;PD;PA10,0;PU20,20;PD30,20,40,20;PU;");
    const EEL_POLYGON& g = parts.Elements()[0]->u.polygon;
    ASSERT_EQ(g.partCount, 2u);
    EXPECT_EQ(g.pointCount, 5u);
    EXPECT_EQ(g.partSizes[0], 2);
    EXPECT_EQ(g.partSizes[1], 3);
}

TEST(HpglPath, ABezierIsTwentyStepsAndItsEndAndALongPathIsCutWithASharedPoint) {
    Parsed curve("IN;SP1;PU0,0;PD;BZ0,10,10,10,10,0;");
    ASSERT_EQ(curve.Kinds(), "P");
    const EEL_POLYLINE& c = curve.Elements()[0]->u.polyline;
    ASSERT_EQ(c.pointCount, 22u);  // the pen-down point, 20 steps from P0 itself, the exact end
    EXPECT_EQ(c.points[1].x, 0);
    EXPECT_EQ(c.points[21].x, 10 * U);
    EXPECT_EQ(c.points[21].y, 0);
    EXPECT_EQ(c.points[11].x, 5 * U);  // t = 0.5 on the symmetric curve
    EXPECT_EQ(c.points[11].y, -int32_t(7.5 * U));

    std::string plot = "IN;SP1;PU0,0;PD";
    for (int i = 1; i < 25000; i++) plot += std::to_string(i % 100) + "," + std::to_string(i / 100) + (i + 1 < 25000 ? "," : ";");
    Parsed longPath(plot);
    ASSERT_EQ(longPath.Kinds(), "PP");
    const EEL_POLYLINE& a = longPath.Elements()[0]->u.polyline;
    const EEL_POLYLINE& b = longPath.Elements()[1]->u.polyline;
    EXPECT_EQ(a.pointCount, uint32_t(HpglPathLimit()));
    EXPECT_EQ(a.pointCount + b.pointCount, 25001u);  // the cut point is in both
    EXPECT_EQ(a.points[a.pointCount - 1].x, b.points[0].x);
    EXPECT_EQ(a.points[a.pointCount - 1].y, b.points[0].y);
}

TEST(HpglPens, SelectingAPenTakesItsColourAndWeightAndOutOfRangeIsWhite) {
    HpglReaderSettings& cfg = HpglState().Settings;
    const HpglReaderSettings kept = cfg;
    cfg.Pens[2] = HpglPen{0x00FF00, HpglMeasure{1, 0, 0.35}};
    Parsed green("IN;SP2;PD;PA10,10;");
    ASSERT_EQ(green.Kinds(), "L");
    const EEL_LINE& l = green.Elements()[0]->u.line;
    EXPECT_EQ(l.line.colour, 0x00FF00u);
    EXPECT_EQ(l.line.width.value, 0.35);
    EXPECT_EQ(l.penNumber, 2);
    // IN leaves pen 1 selected but white and without weight.
    EXPECT_EQ(Parsed("IN;").o.state.PenColour, 0xFFFFFFu);
    const HpglParseOutcome out = Parsed("IN;SP2;SP300;").o;
    EXPECT_EQ(out.state.CurrentPen, 2);
    EXPECT_EQ(out.state.PenColour, 0xFFFFFFu);
    EXPECT_EQ(out.state.PenWeight.Value, 0.0);
    // "Pen Style" with low bits set marks lines.
    cfg.PenStyle = 1;
    Parsed styled("IN;SP2;PD;PA10,10;");
    EXPECT_EQ(styled.Elements()[0]->u.line.line.lineFlags & 7u, 1u);
    cfg = kept;
}

}  // namespace
