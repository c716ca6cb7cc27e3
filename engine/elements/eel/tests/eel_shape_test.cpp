// Shape conversions: arc and ellipse point lists, outlines into lines and the curve
// discretiser against a de Boor evaluation.
#include "../eelint.h"
#include "vx/eel.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// de Boor's evaluation of a cubic B-spline with the given knots at u.
std::pair<double, double> DeBoor(const std::vector<double>& knots, const std::vector<EEL_POINT>& p,
                                 double u) {
    // k is the knot span holding u and moves on when u reaches the next knot, so u = 1 on knots
    // 0,0,0,0,1,2,2,2,2 gives k = 4. The bound by the point count keeps the final knot in the last
    // span, where p[k] still exists.
    size_t k = 3;
    while (k + 1 < p.size() && u >= knots[k + 1]) k++;
    double dx[4], dy[4];
    for (int j = 0; j < 4; j++) dx[j] = p[k - 3 + j].x, dy[j] = p[k - 3 + j].y;
    // Three rounds of blending reduce four points to one in dx[3], dy[3]. j runs downwards because
    // dx[j - 1] must still hold the previous round's value when it is read.
    for (int r = 1; r <= 3; r++)
        for (int j = 3; j >= r; j--) {
            size_t i = k - 3 + j;
            // With those same knots and u = 1.5, k is 4, and r = 1, j = 3 gives i = 4, den =
            // knots[7] - knots[4] = 1 and a = 0.5. Repeated knots can make den zero, and the
            // weight is then 0 instead of a division by zero.
            double den = knots[i + 4 - r] - knots[i];
            double a = den == 0 ? 0 : (u - knots[i]) / den;
            dx[j] = (1 - a) * dx[j - 1] + a * dx[j];
            dy[j] = (1 - a) * dy[j - 1] + a * dy[j];
        }
    return {dx[3], dy[3]};
}

// Draws advance the caller's generator, so successive calls give different points while the fixed
// seeds keep a run repeatable.
std::vector<EEL_POINT> Random(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int32_t> c(-200000, 200000);
    std::vector<EEL_POINT> p(n);
    for (auto& q : p) q = {c(rng), c(rng)};
    return p;
}

TEST(DiscretizeCurve, OpenCurvesAreClampedBSplines) {
    std::mt19937 rng(55);
    for (int n = 4; n <= 50; n++) {
        auto p = Random(rng, n);
        // Fourfold end knots clamp the curve to its end points. For n = 6 the vector is
        // 0,0,0,0,1,2,3,3,3,3, which is n + 4 knots and n - 3 spans of length 1.
        std::vector<double> knots = {0, 0, 0, 0};
        for (int i = 1; i < n - 3; i++) knots.push_back(i);
        for (int i = 0; i < 4; i++) knots.push_back(n - 3);
        int32_t count = -1;
        EEL_POINT* out = EEL_DiscretizeCurve(p.data(), n, 1, 0, &count);
        ASSERT_NE(out, nullptr);
        // A span gives 13 samples, k = 0 to 12 with both ends included, so a joint between spans
        // appears twice in the list. Stopping here on a mismatch keeps the indexing below within
        // the array.
        ASSERT_EQ(count, 13 * (n - 3));
        for (int s = 0; s < n - 3; s++)
            for (int k = 0; k <= 12; k++) {
                auto want = DeBoor(knots, p, s + k / 12.0);
                const EEL_POINT& got = out[s * 13 + k];
                // The output is in whole units, so up to one unit of rounding or truncation is
                // accepted; the 1e-6 covers floating-point error in the reference.
                EXPECT_LE(std::fabs(got.x - want.first), 1.0 + 1e-6) << n << " span " << s << " " << k;
                EXPECT_LE(std::fabs(got.y - want.second), 1.0 + 1e-6) << n << " span " << s << " " << k;
            }
        EXPECT_EQ(out[0].x, p[0].x);
        EXPECT_EQ(out[0].y, p[0].y);
        EXPECT_EQ(out[count - 1].x, p[n - 1].x) << n;
        EXPECT_EQ(out[count - 1].y, p[n - 1].y) << n;
        RMM_Free(out);
    }
}

TEST(DiscretizeCurve, ClosedCurvesAreUniformPeriodicBSplines) {
    std::mt19937 rng(56);
    for (int n = 4; n <= 40; n++) {
        auto p = Random(rng, n);
        // The periodic curve as an open uniform one over the points wrapped around.
        std::vector<EEL_POINT> q;
        // For n = 4 this gives p3,p0,p1,p2,p3,p0,p1: starting one point early lines up span 0 with
        // the first output samples, and n + 3 points give n spans.
        for (int j = 0; j < n + 3; j++) q.push_back(p[(j + n - 1) % n]);
        std::vector<double> knots;
        for (int j = 0; j < n + 7; j++) knots.push_back(j);
        int32_t count = 0;
        EEL_POINT* out = EEL_DiscretizeCurve(p.data(), n, 1, 1, &count);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(count, 13 * n);
        for (int s = 0; s < n; s++)
            for (int k = 0; k <= 12; k++) {
                // The first span with four full basis functions starts at knot 3. At k = 12 the
                // parameter is nudged back so that the reference evaluates the end of span s, not
                // the start of the next one; the shift is far below the tolerance.
                auto want = DeBoor(knots, q, 3 + s + k / 12.0 - (k == 12 ? 1e-12 : 0));
                const EEL_POINT& got = out[s * 13 + k];
                EXPECT_LE(std::fabs(got.x - want.first), 1.0 + 1e-6) << n << " span " << s << " " << k;
                EXPECT_LE(std::fabs(got.y - want.second), 1.0 + 1e-6) << n << " span " << s << " " << k;
            }
        RMM_Free(out);
    }
}

TEST(DiscretizeCurve, Sizes) {
    std::vector<EEL_POINT> p(1540, EEL_POINT{1, 2});
    int32_t count = -1;
    EEL_POINT* four = EEL_DiscretizeCurve(p.data(), 4, 1, 0, &count);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(count, 13);
    RMM_Free(four);
    // Too few points for a cubic span: count must be overwritten with 0, replacing the 13 left by
    // the call before.
    EEL_POINT* three = EEL_DiscretizeCurve(p.data(), 3, 1, 0, &count);
    EXPECT_EQ(count, 0);
    RMM_Free(three);
    // The limit falls between 1539 open points, 13 * 1536 = 19968 samples, and 1540, which would
    // need 19981. Closing the curve adds three spans, so 1539 points then need 20007 and are
    // refused too.
    EXPECT_EQ(EEL_DiscretizeCurve(p.data(), 1540, 1, 0, &count), nullptr);
    EEL_POINT* most = EEL_DiscretizeCurve(p.data(), 1539, 1, 0, &count);
    ASSERT_NE(most, nullptr);
    RMM_Free(most);
    EXPECT_EQ(EEL_DiscretizeCurve(p.data(), 1539, 1, 1, &count), nullptr);
}

TEST(ShapeConversions, EllipsesAndArcsBecomePointLists) {
    EEL_OBJECT* circle = EEL_AllocObject(6);
    circle->u.ellipse.centre = {0, 0};
    circle->u.ellipse.corner = {1000, 1000};
    // Angles are in millionths of a degree, so this is a full turn.
    circle->u.ellipse.endAngle = 360000000;
    circle->u.ellipse.area.lineColour = 0xFF;
    circle->u.ellipse.rotation = 0;
    EEL_OBJECT* pg = EEL_XlatEllipseToPolygon(circle);
    ASSERT_NE(pg, nullptr);
    EXPECT_EQ(pg->type, 9u);
    // Equal radii give 51 points, with the last one back at the x of the first.
    EXPECT_EQ(pg->u.polygon.pointCount, 51u);
    EXPECT_EQ(pg->u.polygon.curveFlags & 0xF, 1u);
    EXPECT_EQ(pg->u.polygon.area.lineColour, 0xFFu);
    EXPECT_EQ(pg->u.polygon.points[0].x, 1000);
    EXPECT_EQ(pg->u.polygon.points[50].x, 1000);
    EEL_DestroyObject(pg);

    // An ellipse of radii 1000 and 500: every whole degree, then the end point.
    circle->u.ellipse.corner = {1000, 500};
    pg = EEL_XlatEllipseToPolygon(circle);
    ASSERT_NE(pg, nullptr);
    // Degrees 0 to 360 inclusive make 361 points, and the end point is added once more. Index 90
    // is therefore the point at 90 degrees, which lies towards negative y.
    EXPECT_EQ(pg->u.polygon.pointCount, 361u + 1u);
    EXPECT_EQ(pg->u.polygon.points[90].x, 0);
    EXPECT_NEAR(pg->u.polygon.points[90].y, -500, 1);   // truncated toward zero
    EEL_DestroyObject(pg);
    EEL_DestroyObject(circle);

    EEL_OBJECT* arc = EEL_AllocObject(4);
    arc->u.arc.radius = {100, 100};
    arc->u.arc.endAngle = 90000000;
    // Bits 0 to 18 are all set so that the check below can show bits 11 to 18 being dropped and
    // the rest kept.
    arc->u.arc.line.lineFlags = 0x7FFFF;
    EEL_OBJECT* pl = EEL_XlatArcToPolyline(arc);
    ASSERT_NE(pl, nullptr);
    uint32_t n = pl->u.polyline.pointCount;
    ASSERT_GE(n, 2u);
    EXPECT_EQ(pl->u.polyline.points[0].x, 100);
    EXPECT_EQ(pl->u.polyline.points[0].y, 0);
    EXPECT_EQ(pl->u.polyline.points[n - 1].x, 0);
    EXPECT_EQ(pl->u.polyline.points[n - 1].y, -100);
    EXPECT_EQ(pl->u.polyline.line.lineFlags, 0x7FFu);   // joins cleared
    // Bit 2 of arcFlags reverses the direction: the same points must come out in the opposite
    // order.
    arc->u.arc.arcFlags = 1u << 2;
    EEL_OBJECT* back = EEL_XlatArcToPolyline(arc);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->u.polyline.pointCount, n);
    for (uint32_t i = 0; i < n; i++) {
        EXPECT_EQ(back->u.polyline.points[i].x, pl->u.polyline.points[n - 1 - i].x);
        EXPECT_EQ(back->u.polyline.points[i].y, pl->u.polyline.points[n - 1 - i].y);
    }
    EEL_DestroyObject(back);
    EEL_DestroyObject(pl);
    EEL_DestroyObject(arc);
}

TEST(ShapeConversions, OutlinesSplitIntoLines) {
    EEL_OBJECT* g = EEL_AllocObject(1);
    EEL_OBJECT* pg = EEL_AllocObject(9);
    // The array comes from RMM because the polygon's points are released with RMM_Free further
    // down.
    auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(4, sizeof(EEL_POINT), VX_HERE));
    pts[0] = {0, 0}, pts[1] = {10, 0}, pts[2] = {10, 10}, pts[3] = {0, 10};
    pg->u.polygon.points = pts;
    pg->u.polygon.pointCount = 4;
    pg->u.polygon.curveFlags = 1;
    pg->u.polygon.area.lineColour = 0x123;
    EXPECT_EQ(EEL_XlatPolygonToLines(pg, g), g);
    // Four points give four lines because the outline is closed; the closing edge from (0,10) to
    // (0,0) is appended last.
    EXPECT_EQ(EEL_CountChildren(g), 1 + 4);   // the group counts itself
    EEL_OBJECT* last = g->u.group.last;
    EXPECT_EQ(last->u.line.start.y, 10);
    EXPECT_EQ(last->u.line.end.x, 0);
    EXPECT_EQ(last->u.line.end.y, 0);
    EXPECT_EQ(last->u.line.line.colour, 0x123u);

    // A curve refused by the discretiser splits as its control polygon.
    auto* many = static_cast<EEL_POINT*>(RMM_CallocName(1600, sizeof(EEL_POINT), VX_HERE));
    for (int i = 0; i < 1600; i++) many[i] = {i, i % 7};
    RMM_Free(pg->u.polygon.points);
    pg->u.polygon.points = many;
    pg->u.polygon.pointCount = 1600;
    pg->u.polygon.curveFlags = 1u << 2;   // open curve
    EEL_OBJECT* g2 = EEL_AllocObject(1);
    EEL_XlatPolygonToLines(pg, g2);
    // An open outline has no closing edge, so 1600 points give 1599 lines. Discretising them would
    // have taken 13 * 1597 = 20761 samples.
    EXPECT_EQ(EEL_CountChildren(g2), 1 + 1599);

    // A polyline of one point adds nothing; its polygon takes the points over.
    EEL_OBJECT* pl = EEL_AllocObject(8);
    pl->u.polyline.points = static_cast<EEL_POINT*>(RMM_CallocName(1, sizeof(EEL_POINT), VX_HERE));
    pl->u.polyline.pointCount = 1;
    EEL_OBJECT* g3 = EEL_AllocObject(1);
    EXPECT_EQ(EEL_XlatPolylineToLines(pl, g3), g3);
    EXPECT_EQ(EEL_CountChildren(g3), 1);
    EEL_POLYGON area{};
    area.area.fillColour = 0x456;
    area.extraPointMode = 1;
    // Saved before the conversion so that the pointer comparison can prove the array was handed
    // over and not copied.
    EEL_POINT* owned = pl->u.polyline.points;
    // The object is passed by address and pl is used as the polygon afterwards, so the old
    // polyline must not be destroyed separately.
    ASSERT_EQ(EEL_ConvertPolylineToPolygon(&pl, &area.area), 0);
    EXPECT_EQ(pl->type, 9u);
    EXPECT_EQ(pl->u.polygon.points, owned);
    EXPECT_EQ(pl->u.polygon.area.fillColour, 0x456u);
    EXPECT_EQ(pl->u.polygon.extraPointMode, 1u);
    for (EEL_OBJECT* e : {g, g2, g3, pg, pl}) EEL_DestroyObject(e);
}

} // namespace
