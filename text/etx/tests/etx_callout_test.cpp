// Callout leaders, connectors, and the wedge and cloud callouts: their points, defaults and
// arrowheads as elements, and their drawings beside LibreOffice's.
#include "etxegf.h"
#include "etxfdoc.h"
#include "etxoshp.h"
#include "etxshpcall.h"
#include "etxshplay.h"
#include "etxshppre.h"
#include "etx_draw_util.h"
#include "etx_reader_util.h"
#include "etx_shape_util.h"
#include "etx_test_util.h"

#include "vx/eel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace etx;
using etxtest::ReadRtf;

using etxtest::Sp;
const std::string& kHead = etxtest::kShapeHead;
const EtxShapeOutput& kOut = etxtest::kShapeOut;

// A shape with its attributes prepared, and a group the routines draw into.
struct OneShape : etxtest::OneShape {
    explicit OneShape(const std::string& props) : etxtest::OneShape(props, true) {}
};

int32_t S(double twips) { return int32_t(twips * kShapeK); }

// Where a member's line or arrow starts and ends, in twips.
struct Ends {
    int32_t x0, y0, x1, y1;
};
Ends EndsOf(const EEL_OBJECT* e) {
    const auto t = [](int32_t v) { return int32_t(std::lround(v * kShapeInvK)); };
    if (e->type == EEL_TYPE_LINE) return {t(e->u.line.start.x), t(e->u.line.start.y), t(e->u.line.end.x), t(e->u.line.end.y)};
    if (e->type == EEL_TYPE_ARROW) return {t(e->u.arrow.tail.x), t(e->u.arrow.tail.y), t(e->u.arrow.tip.x), t(e->u.arrow.tip.y)};
    return {0, 0, 0, 0};
}

std::string Types(const std::vector<EEL_OBJECT*>& m) {
    std::string s;
    for (EEL_OBJECT* e : m) s += e->type == EEL_TYPE_LINE ? "L" : e->type == EEL_TYPE_ARC ? "A" : e->type == EEL_TYPE_ARROW ? ">" : "?";
    return s;
}

const char* const kAdjust[] = {"adjustValue", "adjust2Value", "adjust3Value", "adjust4Value",
                               "adjust5Value", "adjust6Value", "adjust7Value", "adjust8Value"};
std::string Adjust(std::initializer_list<int32_t> values) {
    std::string p;
    int i = 0;
    for (int32_t v : values) p += Sp(kAdjust[i++], std::to_string(v));
    return p;
}

// ---- callout leaders ----

TEST(EtxCallout, LeadersTakeTheirPointsFromTheAdjustValuesOrTheDefaults) {
    struct Case {
        int32_t type;
        std::string adjust;
        std::vector<Ends> segments;  // twips in a 1000 x 2000 box
    };
    const std::vector<Case> cases = {
        {178, "", {{-80, 2270, -80, 270}}},
        {180, Adjust({-4320, 21600, 0, 10800}), {{-200, 2000, 0, 1000}}},
        {41, "", {{-400, 2270, -80, 270}}},
        {47, Adjust({21600, 43200}), {{1000, 4000, -80, 270}}},
        {42, "", {{-400, 2270, -175, 350}, {-175, 350, -80, 350}}},
        {43, "", {{1080, 2260, 1150, 2000}, {1150, 2000, 1150, 350}, {1150, 350, 1080, 350}}},
        {52, Adjust({0, 0, 10800}), {{0, 0, 500, 2000}, {500, 2000, 1150, 350}, {1150, 350, 1080, 350}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        OneShape s(Sp("shapeType", std::to_string(c.type)) + c.adjust);
        ASSERT_NE(s.shape, nullptr);
        EXPECT_EQ(etxShapeCallout(s.shape, c.type == 47 || c.type == 52 || c.type == 180 ? 1 : 179, 1000, 2000, &kOut, s.group), 0);
        const auto m = s.Members();
        ASSERT_EQ(m.size(), c.segments.size());
        for (size_t i = 0; i < m.size(); ++i) {
            const Ends e = EndsOf(m[i]), w = c.segments[i];
            EXPECT_EQ(m[i]->type, EEL_TYPE_LINE);
            EXPECT_NEAR(e.x0, w.x0, 1) << i;
            EXPECT_NEAR(e.y0, w.y0, 1) << i;
            EXPECT_NEAR(e.x1, w.x1, 1) << i;
            EXPECT_NEAR(e.y1, w.y1, 1) << i;
        }
    }
    // The geometry decides which types have a leader; an unlined shape has none.
    OneShape other(Sp("shapeType", "47"));
    EXPECT_EQ(etxShapeCallout(other.shape, 179, 1000, 2000, &kOut, other.group), -1);
    OneShape unlined(Sp("shapeType", "41") + Sp("fLine", "0"));
    EXPECT_EQ(etxCallout1(unlined.shape, 1000, 2000, &kOut, unlined.group), -1);
    EXPECT_TRUE(unlined.Members().empty());
}

TEST(EtxCallout, AccentBarsAndArrowheadsAtTheFreeEnds) {
    // Accent callouts 1 and 2 add the bar at the attachment point, from the top to the bottom.
    for (int32_t type : {44, 45, 50, 51}) {
        SCOPED_TRACE(type);
        OneShape s(Sp("shapeType", std::to_string(type)));
        etxShapeCallout(s.shape, type >= 50 ? 1 : 179, 1000, 2000, &kOut, s.group);
        const auto m = s.Members();
        ASSERT_FALSE(m.empty());
        const Ends bar = EndsOf(m.back());
        EXPECT_EQ(bar.x0, -80);
        EXPECT_EQ(bar.x1, -80);
        EXPECT_EQ(bar.y0, 0);
        EXPECT_EQ(bar.y1, 2000);
        EXPECT_EQ(m.size(), type == 44 || type == 50 ? 2u : 3u);
    }
    // A start head only: on the first segment, at the leader's far end; the later ones plain;
    // the shape keeps its heads.
    OneShape s(Sp("shapeType", "43") + Sp("lineStartArrowhead", "1"));
    const ShapeLine before = *s->line;
    etxCallout3(s.shape, 1000, 2000, &kOut, s.group);
    EXPECT_EQ(Types(s.Members()), ">LL");
    EXPECT_EQ(std::memcmp(&before, s->line, sizeof before), 0);
    // Both heads: the first segment has the start, the last the end.
    OneShape both(Sp("shapeType", "43") + Sp("lineStartArrowhead", "1") + Sp("lineEndArrowhead", "2"));
    etxCallout3(both.shape, 1000, 2000, &kOut, both.group);
    const auto m = both.Members();
    ASSERT_EQ(Types(m), ">L>");
    EXPECT_EQ(m[0]->u.arrow.headStyles >> 3, 2u) << "start head drawn as the reversed line's own";
    EXPECT_EQ(m[2]->u.arrow.headStyles & 7u, 5u) << "no head at the last segment's start";
}

// ---- connectors ----

TEST(EtxConnector, BentConnectorsMoveTheStartHeadOffAnEmptyFirstSegment) {
    // Bent connector 3 with its bend at x = 0: the start head rides the vertical segment.
    OneShape s(Sp("shapeType", "34") + Adjust({0}) + Sp("lineStartArrowhead", "1"));
    ASSERT_EQ(etxBentConnector3(s.shape, &kOut, 2000, 1000, s.group), 0);
    auto m = s.Members();
    ASSERT_EQ(Types(m), "L>L");
    Ends e = EndsOf(m[0]);
    EXPECT_EQ(e.x0, e.x1);
    EXPECT_EQ(e.y0, e.y1);
    const Ends v = EndsOf(m[1]);
    EXPECT_EQ(std::min(v.x0, v.x1), 0);
    EXPECT_EQ(std::max(v.x0, v.x1), 0);
    EXPECT_EQ(std::min(v.y0, v.y1), 0);
    EXPECT_EQ(std::max(v.y0, v.y1), 1000);
    // Bent connector 2 ends with an empty segment at (w, h): with an end head it is drawn
    // one twip long so that the head has a direction.
    OneShape two(Sp("shapeType", "33") + Sp("lineEndArrowhead", "1"));
    ASSERT_EQ(etxBentConnector3(two.shape, &kOut, 2000, 1000, two.group), 0);
    m = two.Members();
    ASSERT_EQ(Types(m), "LL>");
    EXPECT_GT(m[2]->u.arrow.tip.x, m[2]->u.arrow.tail.x);
    EXPECT_EQ(m[2]->u.arrow.tip.y, m[2]->u.arrow.tail.y);
    e = EndsOf(m[2]);
    EXPECT_EQ(e.y0, 1000);
    EXPECT_EQ(e.x0, 2000);
    // Defaults at half the box; values in the 21600 grid.
    OneShape five(Sp("shapeType", "36") + Adjust({5400, -1, 21600}));
    ASSERT_EQ(etxBentConnector5(five.shape, &kOut, 2000, 1000, five.group), 0);
    m = five.Members();
    ASSERT_EQ(m.size(), 5u);
    const Ends w[] = {{0, 0, 500, 0}, {500, 0, 500, 500}, {500, 500, 2000, 500}, {2000, 500, 2000, 1000},
                      {2000, 1000, 2000, 1000}};
    for (size_t i = 0; i < m.size(); ++i) {
        e = EndsOf(m[i]);
        EXPECT_EQ(e.x0, w[i].x0);
        EXPECT_EQ(e.y0, w[i].y0);
        EXPECT_EQ(e.x1, w[i].x1);
        EXPECT_EQ(e.y1, w[i].y1);
    }
}

TEST(EtxConnector, CurvedConnectorsAreQuarterArcsWhereTheyAreLargeEnough) {
    // A 10 x 10 twips curved connector 2 with a line of 20 twips is a straight line.
    OneShape tiny(Sp("shapeType", "37") + Sp("lineWidth", std::to_string(20 * 635)));
    ASSERT_EQ(etxCurvedConnector2(tiny.shape, &kOut, 10, 10, tiny.group), 0);
    EXPECT_EQ(Types(tiny.Members()), "L");
    OneShape big(Sp("shapeType", "37") + Sp("lineWidth", std::to_string(20 * 635)));
    etxCurvedConnector2(big.shape, &kOut, 2000, 1000, big.group);
    auto m = big.Members();
    ASSERT_EQ(Types(m), "A");
    EXPECT_EQ(m[0]->u.arc.centre.x, 0);
    EXPECT_EQ(m[0]->u.arc.centre.y, S(1000));
    EXPECT_EQ(m[0]->u.arc.radius.x, S(2000));
    EXPECT_EQ(m[0]->u.arc.endAngle, 90000000);
    // Curved connector 4 without adjust values: x = y = 0, a line of no length at the origin,
    // a line along the top edge to (w/2, 0) and a quarter arc about (w/2, h) to (w, h).
    OneShape four(Sp("shapeType", "39"));
    ASSERT_EQ(etxCurvedConnector4(four.shape, &kOut, 2000, 1000, four.group), 0);
    m = four.Members();
    ASSERT_EQ(Types(m), "LLA");
    Ends e = EndsOf(m[0]);
    EXPECT_EQ(e.x0, 0);
    EXPECT_EQ(e.x1, 0);
    e = EndsOf(m[1]);
    EXPECT_EQ(e.x1, 1000);
    EXPECT_EQ(e.y1, 0);
    EXPECT_EQ(m[2]->u.arc.centre.x, S(1000));
    EXPECT_EQ(m[2]->u.arc.centre.y, S(1000));
    EXPECT_EQ(m[2]->u.arc.radius.x, S(1000));
    EXPECT_EQ(m[2]->u.arc.radius.y, S(1000));
    EXPECT_EQ(m[2]->u.arc.startAngle, 0);
    EXPECT_EQ(m[2]->u.arc.endAngle, 90000000);
    // Curved connector 3's S: arcs about (0, h/2) and (w, h/2), both quarters.
    OneShape three(Sp("shapeType", "38"));
    etxCurvedConnector3(three.shape, &kOut, 2000, 1000, three.group);
    m = three.Members();
    ASSERT_EQ(Types(m), "AA");
    EXPECT_EQ(m[0]->u.arc.centre.y, S(500));
    EXPECT_EQ(m[1]->u.arc.centre.x, S(2000));
    EXPECT_EQ(m[1]->u.arc.startAngle, 180000000);
}

TEST(EtxConnector, EveryConnectorShowsOneHeadAtEachEndAndKeepsItsLine) {
    for (int32_t type = 33; type <= 40; ++type)
        for (const std::string& adjust : {std::string(), Adjust({5400, 16200, 16200}), Adjust({-10800, 32400, 32400})}) {
            SCOPED_TRACE(std::to_string(type) + adjust);
            OneShape s(Sp("shapeType", std::to_string(type)) + adjust + Sp("lineStartArrowhead", "1") +
                       Sp("lineEndArrowhead", "3") + Sp("lineWidth", "12700"));
            const ShapeLine before = *s->line;
            ASSERT_EQ(etxShapeConnector(s.shape, &kOut, 2000, 1000, s.group), 0);
            EXPECT_EQ(std::memcmp(&before, s->line, sizeof before), 0);
            int32_t starts = 0, ends = 0;
            for (EEL_OBJECT* e : s.Members())
                if (e->type == EEL_TYPE_ARROW) {
                    // Head codes: 2 the triangle (start), 4 the diamond (end); a start head
                    // drawn alone is its reversed line's end head.
                    const uint32_t tail = e->u.arrow.headStyles & 7u, tip = e->u.arrow.headStyles >> 3 & 7u;
                    starts += tip == 2 || tail == 2;
                    ends += tip == 4 || tail == 4;
                }
            EXPECT_EQ(starts, 1);
            EXPECT_EQ(ends, 1);
        }
}

// The heads of curved pieces turn with the curve: the start head of curved connector 2 points
// back along its first tangent (to the left), the end head along its last (down).
TEST(EtxConnector, HeadsOnArcsFollowTheTangents) {
    OneShape s(Sp("shapeType", "37") + Sp("lineStartArrowhead", "1") + Sp("lineEndArrowhead", "1"));
    etxCurvedConnector2(s.shape, &kOut, 2000, 2000, s.group);
    const auto m = s.Members();
    ASSERT_EQ(Types(m), "A>>");
    const EEL_ARROW& a = m[1]->u.arrow;
    EXPECT_LT(a.tip.x, a.tail.x);
    EXPECT_NEAR(a.tip.y, a.tail.y, std::abs(a.tip.x - a.tail.x) / 5 + 1);
    const EEL_ARROW& b = m[2]->u.arrow;
    EXPECT_GT(b.tip.y, b.tail.y);
    EXPECT_NEAR(b.tip.x, b.tail.x, std::abs(b.tip.y - b.tail.y) / 5 + 1);
    EXPECT_NEAR(b.tail.x * kShapeInvK, 2000, 2);
    EXPECT_NEAR(b.tail.y * kShapeInvK, 2000, 2);
}

// ---- wedge and cloud callouts ----

TEST(EtxWedge, TheTipChoosesTheEdgeAndHalfOfTheWedge) {
    struct Case {
        int32_t tx, ty, wedgeCase;
    };
    // A 1000 x 1000 body: its diagonal is at 45 degrees.
    const Case cases[] = {
        {62, 1200, 5},   {900, 1200, 6},  {1300, 300, 3}, {1300, 700, 4}, {700, -300, 2}, {300, -300, 1},
        {-300, 300, 7}, {-300, 700, 8}, {500, 500, 0},  {400, 600, 0},  {500, -300, 2}, {500, 1300, 6},
    };
    for (const Case& c : cases) {
        const EtxWedgeCase r = etxWedgeCaseOf(1000, 1000, c.tx, c.ty);
        EXPECT_EQ(r.wedgeCase, c.wedgeCase) << c.tx << "," << c.ty << " at " << r.alpha;
    }
    // A tip straight above or below the centre has a zero divisor: 90 or 270 degrees.
    EXPECT_DOUBLE_EQ(etxWedgeCaseOf(1000, 1000, 500, -300).alpha, 90.0);
    EXPECT_DOUBLE_EQ(etxWedgeCaseOf(1000, 1000, 500, 1300).alpha, 270.0);
    // At the centre there is no direction at all: the wedge collapses onto the top edge.
    const EtxWedgeCase centre = etxWedgeCaseOf(1000, 1000, 500, 500);
    EXPECT_TRUE(std::isnan(centre.alpha));
    EXPECT_EQ(centre.tx, 1000 / 6);
    EXPECT_EQ(centre.ty, 0);
    // Tips from adjust values at the ends of their range are formed in 64 bits.
    OneShape far(Sp("shapeType", "61") + Adjust({2147483647, -2147483647 - 1}));
    int32_t tx = 0, ty = 0;
    etxShapeCalloutTip(far.shape, 1000, 1000, &tx, &ty);
    EXPECT_EQ(tx, kShapeCoordMax);
    EXPECT_EQ(ty, -kShapeCoordMax);
    OneShape none(Sp("shapeType", "61"));
    etxShapeCalloutTip(none.shape, 1600, 1000, &tx, &ty);
    EXPECT_EQ(tx, 100);
    EXPECT_EQ(ty, 1200);
}

TEST(EtxWedge, WedgeRectanglesAreSevenPointPolygonsInTheirFillPath) {
    // No adjust values: the tip at (W/16, 1.2 H) lies below, the wedge on the bottom edge.
    OneShape s(Sp("shapeType", "61"));
    ASSERT_EQ(etxWedgeRectCallout(s.shape, &kOut, 1441, 1441, s.group), 0);
    auto m = s.Members();
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0]->type, EEL_TYPE_PATH);
    auto body = s.Members(m[0]);
    ASSERT_EQ(body.size(), 1u);
    ASSERT_EQ(body[0]->type, EEL_TYPE_POLYGON);
    ASSERT_EQ(body[0]->u.polygon.pointCount, 7u);
    const EEL_POINT* p = body[0]->u.polygon.points;
    const int32_t hs = S(1440), ws = S(1440);
    EXPECT_EQ(p[0].x, S(1441 / 6.0));
    EXPECT_EQ(p[0].y, hs);
    EXPECT_EQ(p[1].x, S(90));
    EXPECT_EQ(p[1].y, S(1728));
    EXPECT_EQ(p[2].x, S(1441 * 5 / 12.0));
    EXPECT_EQ(p[2].y, hs);
    const EEL_POINT corners[] = {{ws, hs}, {ws, 0}, {0, 0}, {0, hs}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[3 + i].x, corners[i].x);
        EXPECT_EQ(p[3 + i].y, corners[i].y);
    }
    // A tip inside: the wedge collapses onto the top edge, a plain rectangle of seven points.
    OneShape in(Sp("shapeType", "61") + Adjust({10800, 10800}));
    ASSERT_EQ(etxWedgeRectCallout(in.shape, &kOut, 1441, 1441, in.group), 0);
    m = in.Members();
    ASSERT_EQ(m.size(), 1u);
    body = in.Members(m[0]);
    ASSERT_EQ(body.size(), 1u);
    ASSERT_EQ(body[0]->u.polygon.pointCount, 7u);
    p = body[0]->u.polygon.points;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i].y, 0) << i;
    EXPECT_EQ(p[1].x, S(1440 / 6));
    // Too small: nothing.
    OneShape small(Sp("shapeType", "61"));
    EXPECT_EQ(etxWedgeRectCallout(small.shape, &kOut, 2, 100, small.group), -1);
    EXPECT_TRUE(small.Members().empty());
}

TEST(EtxWedge, RoundedWedgesRunAlongTheOutline) {
    // The default tip (case 5): the two sides, then arc first from the bottom left corner.
    OneShape s(Sp("shapeType", "62"));
    ASSERT_EQ(etxWedgeRRectCallout(s.shape, &kOut, 1201, 1201, s.group), 0);
    auto path = s.Members();
    ASSERT_EQ(path.size(), 1u);
    auto m = s.Members(path[0]);
    ASSERT_EQ(Types(m), "LLALALALAL");
    Ends e = EndsOf(m[0]);
    EXPECT_NEAR(e.x0, 500, 1);
    EXPECT_NEAR(e.y0, 1200, 1);
    e = EndsOf(m[1]);
    EXPECT_NEAR(e.x1, 200, 1);
    EXPECT_EQ(m[2]->u.arc.startAngle, 540000000);
    EXPECT_EQ(m[2]->u.arc.endAngle, 630000000);
    EXPECT_EQ(m[4]->u.arc.startAngle, 450000000);
    e = EndsOf(m[9]);
    EXPECT_NEAR(e.x0, 1000, 1);
    EXPECT_NEAR(e.x1, 500, 1);
    // A tip above the left half (case 1): line first, the arcs from the top right corner.
    OneShape up(Sp("shapeType", "62") + Adjust({5400, -5400}));
    etxWedgeRRectCallout(up.shape, &kOut, 1201, 1201, up.group);
    m = up.Members(up.Members()[0]);
    ASSERT_EQ(Types(m), "LLLALALALA");
    e = EndsOf(m[2]);
    EXPECT_NEAR(e.x0, 500, 1);
    EXPECT_NEAR(e.x1, 1000, 1);
    EXPECT_EQ(m[3]->u.arc.startAngle, 360000000);
    EXPECT_EQ(m[9]->u.arc.startAngle, 90000000);
}

TEST(EtxWedge, WedgeEllipsesAreAnArcAndAWedgeOrAWholeEllipse) {
    OneShape in(Sp("shapeType", "63") + Adjust({10800, 12000}));
    ASSERT_EQ(etxWedgeEllipseCallout(in.shape, &kOut, 2000, 1000, in.group), 0);
    auto m = in.Members(in.Members()[0]);
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0]->type, EEL_TYPE_ARC);
    EXPECT_EQ(m[0]->u.arc.startAngle, 0);
    EXPECT_EQ(m[0]->u.arc.endAngle, 359900000);
    EXPECT_EQ(m[0]->u.arc.centre.x, S(1000));
    EXPECT_EQ(m[0]->u.arc.radius.y, S(500));
    // Below the ellipse: the arc leaves the wedge's gap about 270 degrees.
    OneShape out(Sp("shapeType", "63") + Adjust({10800, 32400}));
    ASSERT_EQ(etxWedgeEllipseCallout(out.shape, &kOut, 2000, 1000, out.group), 0);
    m = out.Members(out.Members()[0]);
    ASSERT_EQ(m.size(), 2u);
    ASSERT_EQ(m[0]->type, EEL_TYPE_ARC);
    ASSERT_EQ(m[1]->type, EEL_TYPE_POLYLINE);
    const double a1 = m[0]->u.arc.startAngle / 1e6, a2 = m[0]->u.arc.endAngle / 1e6;
    EXPECT_GT(a1, 270.0);
    EXPECT_LT(a2, 270.0);
    const double width = std::atan(2000.0 / (std::sqrt(35.0) * 1000.0)) * 114.59155903308746;
    EXPECT_NEAR(a1 - a2, width, 1e-3);
    const EEL_POINT* p = m[1]->u.polyline.points;
    EXPECT_EQ(p[1].x, S(1000));
    EXPECT_EQ(p[1].y, S(1500));
    // The wedge's ends lie on the ellipse where the arc ends.
    for (int i : {0, 2}) {
        const double x = (p[i].x - S(1000)) / double(S(1000)), y = (p[i].y - S(500)) / double(S(500));
        EXPECT_NEAR(x * x + y * y, 1.0, 0.01);
    }
}

TEST(EtxCloud, PuffsAndBubblesAsEllipsesAndArcs) {
    // Twice as wide as high: the second column, corrected by t = 2 / 1.6875 - 1.
    const EtxCloudShape wide = etxCloudShapeOf(2000, 1000);
    EXPECT_EQ(wide.wide, 1);
    EXPECT_FLOAT_EQ(wide.t, 2.0f / 1.6875f - 1.0f);
    const EtxCloudShape square = etxCloudShapeOf(1000, 1000);
    EXPECT_EQ(square.wide, 0);
    EXPECT_FLOAT_EQ(square.t, 1.0f / 0.683f - 1.0f);
    EXPECT_FLOAT_EQ(etxCloudShapeOf(10000, 1000).t, 2.0f);
    OneShape lined(Sp("shapeType", "106") + Sp("fFilled", "0"));
    ASSERT_EQ(etxCloudCallout(lined.shape, &kOut, 2000, 1000, lined.group), 0);
    auto m = lined.Members();
    ASSERT_EQ(m.size(), 14u);
    for (EEL_OBJECT* e : m) EXPECT_EQ(e->type, EEL_TYPE_ARC);
    const float t = wide.t;
    EXPECT_EQ(m[0]->u.arc.startAngle, int32_t(double(33.0f - 5.0f * t) * 1000000.0));
    EXPECT_EQ(m[4]->u.arc.startAngle, int32_t(double(305.0f + 22.0f * t) * 1000000.0));
    EXPECT_EQ(m[4]->u.arc.endAngle, int32_t(double(73.0f - 13.0f * t) * 1000000.0));
    EXPECT_EQ(m[13]->u.arc.endAngle, 359990000);
    // The last bubble sits at the tip (default: W/16, 1.2 H).
    EXPECT_EQ(m[13]->u.arc.centre.x, S(125));
    EXPECT_EQ(m[13]->u.arc.centre.y, S(1200));
    // Filled without a line: fifteen ellipses in the fill colour, no arcs.
    OneShape filled(Sp("shapeType", "106") + Sp("fLine", "0") + Sp("fillColor", "255"));
    ASSERT_EQ(etxCloudCallout(filled.shape, &kOut, 2000, 1000, filled.group), 0);
    m = filled.Members();
    ASSERT_EQ(m.size(), 15u);
    for (EEL_OBJECT* e : m) {
        EXPECT_EQ(e->type, EEL_TYPE_ELLIPSE);
        EXPECT_EQ(e->u.ellipse.area.fillColour, filled->fill->fillColor);
        EXPECT_EQ(e->u.ellipse.area.lineColour, filled->fill->fillColor);
    }
    // The central ellipse: radii W/3 and H/3 about the centre.
    EXPECT_EQ(m[11]->u.ellipse.centre.x, S(1000));
    EXPECT_EQ(m[11]->u.ellipse.corner.x - m[11]->u.ellipse.centre.x, S(2000 / 3.0));
    OneShape small(Sp("shapeType", "106"));
    EXPECT_EQ(etxCloudCallout(small.shape, &kOut, 1, 1000, small.group), -1);
}

TEST(EtxWedge, EllipsePointsFollowTheRayAtTheAngle) {
    const struct {
        float degrees;
        double x, y;
    } cases[] = {{0, 2000, 500}, {90, 1000, 0}, {180, 0, 500}, {270, 1000, 1000}, {360, 2000, 500},
                 {45, 1000 + 447.2, 500 - 447.2}, {135, 1000 - 447.2, 500 - 447.2}, {225, 1000 - 447.2, 500 + 447.2},
                 {315, 1000 + 447.2, 500 + 447.2}};
    for (const auto& c : cases) {
        const EEL_POINT p = etxShapeEllipsePoint(2000, 1000, c.degrees, 1.0);
        EXPECT_NEAR(p.x, c.x, 1.0) << c.degrees;
        EXPECT_NEAR(p.y, c.y, 1.0) << c.degrees;
    }
}

// Laid out as the page does, every type of these modules at the limits of its adjust values
// and sizes draws without fault; the stand-in box is gone.
TEST(EtxWedge, LayoutDrawsTheCalloutsAndConnectorsAtTheLimits) {
    const char* values[] = {"0", "21600", "2147483647", "-2147483648", "-1", "10800"};
    const int32_t types[] = {33, 34, 35, 36, 37, 38, 39, 40, 41, 44, 45, 47, 50, 52, 61, 62, 63, 106, 178, 181};
    for (int32_t type : types)
        for (const char* v : values)
            for (int32_t size : {0, 1, 3, 1440, 16777216}) {
                std::string props = Sp("shapeType", std::to_string(type)) + Sp("lineStartArrowhead", "3") +
                                    Sp("lineEndArrowhead", "4");
                for (const char* n : kAdjust) props += Sp(n, v);
                EtxSource* src = ReadRtf(kHead + "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright" + std::to_string(size) +
                                         "\\shpbottom" + std::to_string(size / 2) + props + "}}\\par }");
                ASSERT_NE(src, nullptr);
                for (EtxObject* o = etxobj_WalkNext(src->root); o; o = etxobj_WalkNext(o))
                    if (o->kind == kShape) etxshp_LayoutSingle(o, &kOut, 0, 0, 1.0f, 1.0f);
                EtxSrcDestroy(src);
            }
    OneShape s(Sp("shapeType", "63"));
    ASSERT_EQ(etxshp_LayoutSingle(s.shape, &kOut, 0, 0, 1.0f, 1.0f), 0);
    // The wedge ellipse's fill path became the polygon of its outline: more than a box.
    const auto m = s.Members(s->element);
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0]->type, EEL_TYPE_POLYGON);
    EXPECT_GT(m[0]->u.polygon.pointCount, 20u);
}

// ---- beside LibreOffice ----

// The overlap of the mid-grey pixels of two page images in a box of pixels.
double FillOverlap(const etxtest::Gray& a, const etxtest::Gray& b, int x0, int y0, int x1, int y1) {
    size_t both = 0, any = 0;
    for (int y = std::max(y0, 0); y < y1 && y < a.h && y < b.h; ++y)
        for (int x = std::max(x0, 0); x < x1 && x < a.w && x < b.w; ++x) {
            const uint8_t p = a.px[size_t(y) * a.w + x], q = b.px[size_t(y) * b.w + x];
            const bool in = p > 90 && p < 170, jn = q > 90 && q < 170;
            both += in && jn, any += in || jn;
        }
    return any ? double(both) / double(any) : 1.0;
}

// Callouts, connectors with and without arrowheads, and the wedge and cloud callouts unfilled
// and filled, drawn by us and by LibreOffice from the same RTF at 100 dpi: their leaders,
// connectors and outlines lie within 2 pixels of each other, their fills overlap.
TEST(EtxCalloutPeer, LeadersAndConnectorsLieWhereLibreOfficeDrawsThem) {
    if (etxtest::Output("command -v soffice pdftoppm").empty()) GTEST_SKIP() << "no soffice or poppler";
    struct Case {
        int32_t type;
        bool heads;
        bool filled = false;
    };
    std::vector<Case> types;
    for (int32_t t = 41; t <= 52; ++t) types.push_back({t, false});
    for (int32_t t = 178; t <= 181; ++t) types.push_back({t, false});
    for (int32_t t = 33; t <= 40; ++t) types.push_back({t, true});
    for (int32_t t = 33; t <= 40; ++t) types.push_back({t, false});
    for (int32_t t : {61, 62, 63, 106}) types.push_back({t, false});
    for (int32_t t : {61, 62, 63, 106}) types.push_back({t, false, true});
    constexpr int kPerPage = 16, kCellW = 2700, kCellH = 2500;
    const auto place = [](int i, int* x, int* y) {
        *x = 1200 + (i % 4) * kCellW;
        *y = 1000 + ((i / 4) % 4) * kCellH;
    };
    std::vector<std::string> docs;
    for (size_t first = 0; first < types.size(); first += kPerPage) {
        std::string body;
        for (size_t i = first; i < types.size() && i < first + kPerPage; ++i) {
            int x = 0, y = 0;
            place(int(i - first), &x, &y);
            const int32_t t = types[i].type;
            body += "{\\shp{\\*\\shpinst\\shpleft" + std::to_string(x) + "\\shptop" + std::to_string(y) + "\\shpright" +
                    std::to_string(x + 1440) + "\\shpbottom" + std::to_string(y + 1080) +
                    "\\shpbxpage\\shpbypage\\shpwr3\\shpz" + std::to_string(i - first) +
                    Sp("shapeType", std::to_string(t)) +
                    (types[i].filled ? Sp("fillColor", "8421504") : Sp("fFilled", "0")) + Sp("lineColor", "0") +
                    Sp("lineWidth", "12700") +
                    (types[i].heads ? Sp("lineStartArrowhead", "1") + Sp("lineEndArrowhead", "2") : std::string()) + "}}";
        }
        docs.push_back(kHead + "\\pard\\plain " + body + "\\par}");
    }
    const std::string dir = etxtest::TempDir("etx-callouts");
    ASSERT_FALSE(dir.empty());
    etxtest::ConvertToPdf(dir, docs);
    const bool keep = getenv("VX_KEEP_SHAPES") != nullptr;
    std::printf("type  ours near theirs  theirs near ours\n");
    for (size_t d = 0; d < docs.size(); ++d) {
        const etxtest::Gray peer = etxtest::PeerPage(dir, "in" + std::to_string(d));
        if (peer.px.empty()) GTEST_SKIP() << "LibreOffice made no page";
        const etxtest::Gray ours = etxtest::OurPage(docs[d], dir + "/ours" + std::to_string(d) + ".pgm");
        ASSERT_FALSE(ours.px.empty());
        for (size_t i = d * kPerPage; i < types.size() && i < (d + 1) * kPerPage; ++i) {
            int x = 0, y = 0;
            place(int(i - d * kPerPage), &x, &y);
            // The cell about the shape, wide enough for the leaders reaching out of its box.
            const int x0 = int(x / 14.4) - 60, y0 = int(y / 14.4) - 25, x1 = x0 + kCellW / 14.4, y1 = y0 + kCellH / 14.4;
            const etxtest::Ink a = etxtest::InkOf(ours, x0, y0, x1, y1), b = etxtest::InkOf(peer, x0, y0, x1, y1);
            size_t na = 0, nb = 0;
            const double ab = etxtest::Near(a, b, 2, &na), ba = etxtest::Near(b, a, 2, &nb);
            const int32_t t = types[i].type;
            const double fill = types[i].filled ? FillOverlap(ours, peer, x0, y0, x1, y1) : 1.0;
            std::printf("%4d%s  %.3f (%zu)  %.3f (%zu)", t, types[i].heads ? ">" : types[i].filled ? "#" : " ", ab, na, ba,
                        nb);
            if (types[i].filled) std::printf("  fill %.3f", fill);
            std::printf("\n");
            SCOPED_TRACE(std::to_string(t) + (types[i].heads ? " with heads" : types[i].filled ? " filled" : ""));
            EXPECT_GE(fill, 0.9);
            EXPECT_GT(nb, 40u);
            // LibreOffice's RTF import leaves a shape's adjust values and arrowheads out, and
            // draws defaults of its own where these differ: the first point of callout 2
            // (42, 45) lies further out, the accent callouts 3 (46, 52) have a bar, and the
            // curved connectors 4 and 5 bend at half the box where an unset value is 0 here.
            // Those are printed only; our heads are ink LibreOffice leaves out.
            if (t == 42 || t == 45 || t == 46 || t == 39 || t == 40) continue;
            EXPECT_GE(ab, types[i].heads ? 0.7 : 0.85);
            if (t != 52) {
                EXPECT_GE(ba, 0.85);
            }
        }
    }
    std::error_code ec;
    if (!keep) std::filesystem::remove_all(dir, ec);
    else std::printf("kept %s\n", dir.c_str());
}

}  // namespace
