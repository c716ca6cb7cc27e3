// Pen motion into line, polyline and polygon elements, the pens' colours and the path's cut.
#include <gtest/gtest.h>

#include "hpgl_memory.h"
#include "hpglpath.h"
#include "vx/eel.h"

#include <cmath>
#include <string>
#include <vector>

namespace {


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
    for (const Row& r : rows) EXPECT_EQ(HpglParsed(r.plot).Kinds(), r.kinds) << r.plot;

    HpglParsed line("IN;SP1;PU10,10;PD20,20;");
    ASSERT_EQ(line.Elements().size(), 1u);
    const EEL_LINE& l = line.Elements()[0]->u.line;
    // Points are stored with Y negated; without SC the plotter units are taken as they are.
    EXPECT_EQ(l.start.x, 10 * U);
    EXPECT_EQ(l.start.y, -10 * U);
    EXPECT_EQ(l.end.x, 20 * U);
    EXPECT_EQ(l.end.y, -20 * U);
    EXPECT_EQ(l.penNumber, 1);
    EXPECT_EQ(line.Elements()[0]->attribute, 1);

    HpglParsed parts("IN;SP1;PD;PA10,0;PU20,20;PD30,20,40,20;PU;");
    const EEL_POLYGON& g = parts.Elements()[0]->u.polygon;
    ASSERT_EQ(g.partCount, 2u);
    EXPECT_EQ(g.pointCount, 5u);
    EXPECT_EQ(g.partSizes[0], 2);
    EXPECT_EQ(g.partSizes[1], 3);
}

TEST(HpglPath, ABezierIsTwentyStepsAndItsEndAndALongPathIsCutWithASharedPoint) {
    HpglParsed curve("IN;SP1;PU0,0;PD;BZ0,10,10,10,10,0;");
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
    HpglParsed longPath(plot);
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
    HpglParsed green("IN;SP2;PD;PA10,10;");
    ASSERT_EQ(green.Kinds(), "L");
    const EEL_LINE& l = green.Elements()[0]->u.line;
    EXPECT_EQ(l.line.colour, 0x00FF00u);
    EXPECT_EQ(l.line.width.value, 0.35);
    EXPECT_EQ(l.penNumber, 2);
    // IN leaves pen 1 selected but white and without weight.
    EXPECT_EQ(HpglParsed("IN;").o.state.PenColour, 0xFFFFFFu);
    const HpglParseOutcome out = HpglParsed("IN;SP2;SP300;").o;
    EXPECT_EQ(out.state.CurrentPen, 2);
    EXPECT_EQ(out.state.PenColour, 0xFFFFFFu);
    EXPECT_EQ(out.state.PenWeight.Value, 0.0);
    // "Pen Style" with low bits set marks lines.
    cfg.PenStyle = 1;
    HpglParsed styled("IN;SP2;PD;PA10,10;");
    EXPECT_EQ(styled.Elements()[0]->u.line.line.lineFlags & 7u, 1u);
    cfg = kept;
}

}  // namespace

namespace {

TEST(HpglPens, ColoursWidthsAndLineTypesAsATable) {
    HpglReaderSettings& cfg = HpglState().Settings;
    const HpglReaderSettings kept = cfg;
    for (HpglPen& p : cfg.Pens) p = HpglPen{0x123456, HpglMeasure{3, 0, 0.25}};
    struct Row {
        const char* plot;
        int pen;
        uint32_t colour;  // of that pen afterwards
    } colours[] = {
        {"IN;PC;", 0, 0x000000},          {"IN;PC;", 1, 0xFFFFFF},       {"IN;PC;", 9, 0xFFFFFF},
        {"IN;PC;", 255, 0x00FFFF},        {"IN;PC1,0,0,0;", 1, 0xFFFFFF}, {"IN;PC1,255,255,255;", 1, 0},
        {"IN;PC1,255,0;", 1, 0x123456},   {"IN;PC3;", 3, 0x00FF00},      {"IN;PC2,255,0,0;", 2, 0xFF0000},
        {"IN;CR0,100,0,100,0,100;PC2,100,50,0;", 2, 0xFF7F00},
        {"IN;CR5,5,0,100,0,100;PC2,7,50,0;", 2, 0x077F00},  // equal references: unscaled
        {"IN;PC300,1,2,3;", 1, 0x123456},
        {"IN;PC2,99999999999999,0,0;", 2, 0xFF0000},  // a component past the integers saturates
    };
    for (const Row& r : colours)
        EXPECT_EQ(HpglParsed(r.plot).o.state.PenTable[r.pen].Colour, r.colour) << r.plot << " pen " << r.pen;

    struct Width {
        const char* plot;
        int pen;
        int32_t unit;
        double value;
    } widths[] = {
        {"IN;PW;", 7, 3, 0.1372}, {"IN;WU;", 7, 3, 0.35}, {"IN;PW0.5;", 7, 3, 0.5}, {"IN;PW0.5,2;", 2, 3, 0.5},
        {"IN;PW0.5,2;", 3, 3, 0.25}, {"IN;PW0.5,300;", 3, 3, 0.25},
    };
    for (const Width& w : widths) {
        const HpglPen p = HpglParsed(w.plot).o.state.PenTable[w.pen];
        EXPECT_EQ(p.Weight.Unit, w.unit) << w.plot;
        EXPECT_DOUBLE_EQ(p.Weight.Value, w.value) << w.plot;
    }
    // Relative widths are shares of the P1-P2 diagonal.
    const HpglParseOutcome rel = HpglParsed("IN;WU1;PW1;").o;
    EXPECT_EQ(rel.state.PenTable[4].Weight.Unit, 0);
    EXPECT_DOUBLE_EQ(rel.state.PenTable[4].Weight.Value, std::fabs(rel.state.P1P2Diagonal * 2.44140625e-06));

    EXPECT_EQ(HpglParsed("IN;LT3;LT99;").o.state.LinePattern, 100);
    const HpglParseOutcome lt = HpglParsed("IN;LT-3,2.5,1;").o;
    EXPECT_EQ(lt.state.LinePattern, -3);
    EXPECT_EQ(lt.state.PatternLength, 2.5);
    EXPECT_EQ(lt.state.PatternLengthMode, 1);

    for (const char* ul : {"IN;UL3,10,20,30;", "IN;UL-3,10,-20,30;"}) {
        const HpglParsed parsed(ul);
        const double* row = parsed.o.state.LinePatternTable[3];
        EXPECT_EQ(row[0], 10) << ul;
        EXPECT_EQ(row[1], -20) << ul;
        EXPECT_EQ(row[2], 0) << ul;  // the odd last value is dropped
    }
    EXPECT_EQ(HpglParsed("IN;UL3,10,20;UL3;").o.state.LinePatternTable[3][0], 70);  // restored

    // Without "Use Embedded Pens" no pen or line type changes; PC still marks colours set.
    cfg.UseEmbeddedPens = 0;
    const HpglParseOutcome off = HpglParsed("IN;PC1,255,0,0;PW2;LT3;").o;
    EXPECT_EQ(off.state.PenTable[1].Colour, 0x123456u);
    EXPECT_EQ(off.state.PenTable[1].Weight.Value, 0.25);
    EXPECT_EQ(off.state.LinePattern, 100);
    EXPECT_EQ(off.state.PenColourSet, 1);
    cfg = kept;
}

// LA is not read: with parameters it is logged as unsupported and skipped, bare it passes
// silently; either way it ends the path before it, and later strokes keep the default flat
// ends and round joins.
TEST(HpglPens, LineAttributesAreSkippedAndLeaveTheDefaultEndsAndJoins) {
    struct Row {
        const char* plot;
        size_t logged;  // 948 lines
    } rows[] = {
        {"IN;SP1;PW1;PD;PA100,0,100,100;", 0},
        {"IN;SP1;PW1;LA1,4;PD;PA100,0,100,100;", 1},
        {"IN;SP1;PW1;LA1,4,2,6;PD;PA100,0,100,100;", 1},
        {"IN;SP1;PW1;LA;PD;PA100,0,100,100;", 0},
    };
    for (const Row& r : rows) {
        HpglParseBytes(r.plot, true);
        size_t logged = 0;
        for (const auto& [id, text] : HpglLogLines()) logged += id == 948 && text == "LA";
        EXPECT_EQ(logged, r.logged) << r.plot;
        HpglParsed p(r.plot);
        ASSERT_FALSE(p.Elements().empty()) << r.plot;
        EEL_OBJECT* e = p.Elements()[0];
        const bool polyline = EGF_GetObjectClass(e) == EEL_CLASS_POLYLINE;
        const uint32_t flags = polyline ? e->u.polyline.line.lineFlags : e->u.line.line.lineFlags;
        EXPECT_EQ((flags >> 3) & 0xFF, 1u) << r.plot;
        if (polyline) EXPECT_EQ((flags >> 11) & 0xFF, 0u) << r.plot;
    }
    HpglParsed split("IN;SP1;PW1;PD;PA100,0;LA1,4;PA100,100;");
    ASSERT_EQ(split.Kinds(), "LL");
    EXPECT_EQ((split.Elements()[1]->u.line.line.lineFlags >> 3) & 0xFF, 1u);
}

// Equal line types share one dash record; another line type gets the next name.
TEST(HpglPens, FlushesOfOneLineTypeShareADashStyle) {
    OBJ_Object* data = EEL_CreateEdtDesc(nullptr, 0, VX_HERE);
    ASSERT_NE(data, nullptr);
    HpglPageState start{};
    start.EditData = data;
    EEL_OBJECT* root = nullptr;
    // SP flushes: three lines.
    HpglParseBytes("IN;SP1;LT2;PD;PA100,0;SP1;PU;PA0,10;PD;PA100,10;SP1;PU;LT3;PA0,20;PD;PA100,20;", true, &start, &root);
    std::vector<uint32_t> styles;
    for (EEL_OBJECT* e = root->u.group.first; e; e = e->next) styles.push_back(e->u.line.line.lineStyle);
    ASSERT_EQ(styles.size(), 3u);
    EXPECT_NE(styles[0], 0u);
    EXPECT_EQ(styles[0], styles[1]);
    EXPECT_NE(styles[2], styles[0]);
    const auto* table = static_cast<CFG_DashRecord*>(EEL_GetEdtDesc(data)->dashTable);
    const CFG_DashRecord* r = EGF_GetDashRecordByStyle(const_cast<CFG_DashRecord*>(table), int32_t(styles[0]));
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "pattern 0");
    EXPECT_EQ(r->count, 2);
    EXPECT_GT(r->lengths[0], 0);
    EXPECT_LT(r->lengths[1], 0);
    EEL_DestroyObject(root);
    OBJ_DestroyObjectTrace(data, VX_HERE);
}

}  // namespace
