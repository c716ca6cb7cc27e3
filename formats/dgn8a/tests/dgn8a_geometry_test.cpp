// Multi-line offsets against shapely's offset curves and crossings, the converter's multi-line
// element, and curve smoothing against the span cubics evaluated by numpy.
#include "dgn8a_test_util.h"

#include <cmath>
#include <sstream>

using namespace dgn8a;
using namespace dgn8atest;

namespace {

std::istringstream Script(const std::string& mode) {
    int rc = -1;
    const std::string text =
        Shell("/usr/bin/python3 '" + std::string(VX_TEST_SOURCE_DIR) + "/dgn8a_geometry.py' " + mode + " 2>&1", &rc);
    EXPECT_EQ(rc, 0) << text;
    return std::istringstream(text);
}

TEST(Dgn8MultiLine, OffsetPolylineEqualsShapelysOffsetEndsAndJointCrossings) {
    std::istringstream in = Script("offset 9");
    std::string tag;
    int cases = 0;
    const MultiLine ml;
    while (in >> tag) {
        ASSERT_EQ(tag, "P");
        int n;
        double d;
        in >> n >> d;
        std::vector<double> p(3 * size_t(n), 0.0), want(2 * size_t(n)), got(3 * size_t(n));
        for (int i = 0; i < n; ++i) in >> p[3 * i] >> p[3 * i + 1];
        in >> tag >> n;
        for (double& v : want) in >> v;
        ml.OffsetPolyline(p.data(), uint16_t(n), d, kHalfPi, kHalfPi, got.data());
        // Ends and joints alike, near the origin and near a million units.
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(got[3 * i], want[2 * i], 1e-6) << "case " << cases << " vertex " << i;
            EXPECT_NEAR(got[3 * i + 1], want[2 * i + 1], 1e-6) << "case " << cases << " vertex " << i;
            EXPECT_EQ(got[3 * i + 2], 0);
        }
        ++cases;
    }
    EXPECT_GE(cases, 20);
}

TEST(Dgn8MultiLine, TheGeometrysOwnCases) {
    const MultiLine ml;
    const double s[3] = {0, 0, 0}, e[3] = {10, 0, 0};
    double p[3];
    ml.OffsetPoint(s, e, 2, kHalfPi, p);
    EXPECT_NEAR(p[0], 0, 1e-9);
    EXPECT_NEAR(p[1], 2, 1e-9);
    ml.OffsetPoint(s, e, 2, kPi / 4, p);
    EXPECT_NEAR(p[0], 2, 1e-9);
    EXPECT_NEAR(p[1], 2, 1e-9);
    struct Case {
        std::vector<double> in, want;
    };
    const Case cases[] = {
        {{0, 0, 0, 10, 0, 0, 20, 0, 0}, {0, 1, 10, 1, 20, 1}},  // parallel at the joint: the first segment's end
        {{0, 0, 0, 10, 0, 0, 10, 10, 0}, {0, 1, 9, 1, 9, 10}},  // a right-angle corner
    };
    for (const Case& c : cases) {
        std::vector<double> out(c.in.size());
        ml.OffsetPolyline(c.in.data(), uint16_t(c.in.size() / 3), 1, kHalfPi, kHalfPi, out.data());
        for (size_t i = 0; i < c.want.size() / 2; ++i) {
            EXPECT_NEAR(out[3 * i], c.want[2 * i], 1e-5) << i;
            EXPECT_NEAR(out[3 * i + 1], c.want[2 * i + 1], 1e-5) << i;
        }
    }
    // Two vertical lines: the first point of the second.
    const double a[3] = {1, 0, 0}, b[3] = {1, 5, 0}, c[3] = {3, 2, 0}, d[3] = {3, 9, 0};
    ml.LineIntersection(a, b, c, d, p);
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[1], 2);
}

std::string MultiLineData(const std::vector<double>& verts, const std::vector<std::pair<double, int32_t>>& profiles) {
    std::string fixed = Dbl({kHalfPi, kHalfPi}) + Zeros(4) + Le16(uint16_t(verts.size() / 3)) + Zeros(1) +
                        std::string(1, char(profiles.size()));
    fixed += Zeros(152 - fixed.size());
    return fixed;
}

TEST(Dgn8MultiLine, AnElementDrawsItsProfilesAndCaps) {
    const std::vector<double> verts = {0, 0, 0, 10, 0, 0, 10, 10, 0};
    std::string v, pr;
    for (size_t i = 0; i < verts.size(); i += 3) v += Dbl({verts[i], verts[i + 1], verts[i + 2]}) + Zeros(16);
    pr += Dbl({1.0}) + Zeros(8) + Le32(0) + Le32(2) + Le32(1) + Zeros(4);
    pr += Dbl({-1.0}) + Zeros(8) + Le32(0) + Le32(0) + Le32(2) + Zeros(4);
    MemoryReader m;
    m.Run(36, Decoded(MultiLineData(verts, {{1, 1}, {-1, 2}}), {{DGN8H_PTR_PROFILES_36, pr}, {DGN8H_PTR_POINTS_36, v}}),
          Range(4));
    const auto made = m.Made();
    ASSERT_EQ(made.size(), 4u);
    // The caps in the element's colour, across the outermost lines.
    EXPECT_EQ(made[0]->type, uint32_t(EEL_TYPE_LINE));
    EXPECT_EQ(made[0]->u.line.line.colour, 0xFFFF00u);
    const auto start = PointsOf(made[0]);
    EXPECT_NEAR(start[0].second, -1, 1e-3);
    EXPECT_NEAR(start[1].second, 1, 1e-3);
    const auto end = PointsOf(made[1]);
    EXPECT_NEAR(end[0].first, 11, 1e-3);
    EXPECT_NEAR(end[1].first, 9, 1e-3);
    // Each profile line in its own colour and weight.
    EXPECT_EQ(made[2]->u.polyline.line.colour, 0x0000FFu);
    EXPECT_EQ(made[2]->u.polyline.line.width.value, 3.0);
    EXPECT_EQ(made[3]->u.polyline.line.colour, 0x00FF00u);
    const auto left = PointsOf(made[2]);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_NEAR(left[1].first, 9, 1e-3);
    EXPECT_NEAR(left[1].second, 1, 1e-3);

    // A repeated vertex makes a zero-length segment: its points are dropped, not drawn as junk.
    const std::vector<double> twice = {0, 0, 0, 0, 0, 0, 10, 0, 0};
    std::string v2;
    for (size_t i = 0; i < twice.size(); i += 3) v2 += Dbl({twice[i], twice[i + 1], twice[i + 2]}) + Zeros(16);
    MemoryReader z;
    z.Run(36, Decoded(MultiLineData(twice, {{1, 1}, {-1, 2}}), {{DGN8H_PTR_PROFILES_36, pr}, {DGN8H_PTR_POINTS_36, v2}}),
          Range(4));
    for (EEL_OBJECT* e : z.Made())
        for (const auto& q : PointsOf(e)) EXPECT_LT(std::fabs(q.first) + std::fabs(q.second), 100) << e->type;
}

// Distance from a point to a sampled curve (the polyline through its samples). Squares are
// compared and one root taken: thousands of points against thousands of samples each.
double DistanceTo(const std::vector<double>& curve, double x, double y) {
    double best = 1e300;
    const double* c = curve.data();
    for (size_t i = 0; i + 3 < curve.size(); i += 3) {
        const double ax = c[i], ay = c[i + 1], dx = c[i + 3] - ax, dy = c[i + 4] - ay, l2 = dx * dx + dy * dy;
        const double t = l2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / l2, 0.0, 1.0) : 0;
        const double ex = ax + t * dx - x, ey = ay + t * dy - y, d2 = ex * ex + ey * ey;
        if (d2 < best) best = d2;
    }
    return best < 1e300 ? std::sqrt(best) : best;
}

TEST(Dgn8CurveSmoothing, OutputLiesOnTheSpanCubics) {
    std::istringstream in = Script("smooth 4");
    std::string tag;
    int cases = 0;
    while (in >> tag) {
        ASSERT_EQ(tag, "S");
        size_t n, k;
        in >> n;
        std::vector<double> pts(3 * n);
        for (double& v : pts) in >> v;
        in >> tag >> k;
        std::vector<double> curve(3 * k);
        for (double& v : curve) in >> v;
        MemoryReader m;
        m.Run(11, Points3D(pts), Range(0), nullptr, 1);
        size_t total = 0;
        for (EEL_OBJECT* e : m.Made()) {
            const auto p = PointsOf(e);
            for (size_t i = 0; i < p.size(); ++i) {
                // Each point is a point of the cubic cut to whole units; each chord's middle
                // stands within the tolerance of the cubic (plus that cut).
                EXPECT_LT(DistanceTo(curve, p[i].first, p[i].second), 1.5) << cases << "/" << i;
                if (i + 1 < p.size())
                    EXPECT_LT(DistanceTo(curve, (p[i].first + p[i + 1].first) / 2, (p[i].second + p[i + 1].second) / 2),
                              kCurveTolerance + 1.5);
            }
            total += p.size();
        }
        EXPECT_GT(total, 2u);
        ++cases;
    }
    EXPECT_EQ(cases, 12);
}

TEST(Dgn8CurveSmoothing, TheRulesOwnCases) {
    HReaderElementRecord none{};
    CurveSmoother sm(none);
    double out[303];
    auto run = [&](std::vector<double> pts, double tol, uint32_t* count, MemoryReader& m) {
        *count = 0;
        sm.SmoothCurve(pts.data(), uint32_t(pts.size() / 3), tol, 0, out, count, &m.r);
    };
    {
        // Six points: one span from P2 to P3; straight points: two pieces under the chord limit.
        MemoryReader m;
        uint32_t c;
        run({0, 0, 0, 100, 0, 0, 200, 0, 0, 300, 0, 0, 400, 0, 0, 500, 0, 0}, kCurveTolerance, &c, m);
        ASSERT_EQ(c, 3u);
        EXPECT_EQ(out[0], 200);
        EXPECT_EQ(out[3], 250);
        EXPECT_EQ(out[6], 300);
        EXPECT_EQ(m.Count(), 0u);
        // A repeat draws as if it were not there; tolerance 0 flattens relative to the span.
        MemoryReader m2;
        uint32_t c2;
        run({0, 0, 0, 100, 0, 0, 100, 0, 0, 200, 0, 0, 300, 0, 0, 400, 0, 0, 500, 0, 0}, 0, &c2, m2);
        EXPECT_EQ(c2, 3u);
        // Fewer than six kept points, or points that are not numbers: nothing.
        MemoryReader m3;
        uint32_t c3;
        run({0, 0, 0, 1, 0, 0, 1, 0, 0, 2, 0, 0, NAN, 0, 0, 3, 0, 0}, 0, &c3, m3);
        EXPECT_EQ(c3, 0u);
    }
    {
        // More than 100 output points: 101-point pieces sharing their ends, then the caller's.
        std::vector<double> ring;
        for (int i = 0; i < 60; ++i) ring.insert(ring.end(), {1e5 * std::cos(i * 0.11), 1e5 * std::sin(i * 0.11), 0});
        MemoryReader m;
        m.Run(11, Points3D(ring), Range(0), nullptr, 1);
        const auto made = m.Made();
        ASSERT_GT(made.size(), 2u);
        for (size_t i = 0; i + 1 < made.size(); ++i) {
            EXPECT_EQ(made[i]->u.polyline.pointCount, 101u);
            EXPECT_EQ(PointsOf(made[i]).back(), PointsOf(made[i + 1]).front());
        }
        // Huge coordinates end, and stop at the output bound.
        std::vector<double> huge;
        for (int i = 0; i < 8; ++i) huge.insert(huge.end(), {1e300 * (i % 2), 1e300 * i, 0});
        MemoryReader h;
        h.Run(11, Points3D(huge), Range(0), nullptr, 1);
    }
}

// A span whose pieces are many orders of magnitude shorter than itself would take more pieces
// than the point bound lets out, each found by halving down from the span's far end: the
// smoothing stops on the work it has done as well as on its points. A large ordinary curve,
// which comes near the point bound, keeps every point.
TEST(Dgn8CurveSmoothing, ASpanOfTooManyPiecesStopsOnTheWorkItTakes) {
    HReaderElementRecord none{};
    auto points = [&](std::vector<double> pts) {
        CurveSmoother sm(none);
        MemoryReader m;
        double out[303];
        uint32_t count = 0;
        sm.SmoothCurve(pts.data(), uint32_t(pts.size() / 3), kCurveTolerance, 0, out, &count, &m.r);
        size_t total = count;
        for (EEL_OBJECT* e : m.Made()) total += PointsOf(e).size() - 1;
        return total;
    };
    // Spans of 4e43 and 5e67 among coordinates near zero, as a damaged design holds them.
    const size_t far = points({4.7e-10, 1.5e-154, 0, 3.2e-322, 3.7e19, 0, 3.2e-322, 0, 0, 0, 4.5e43, 0, 3.8e-270, 0, 0,
                               3.2e-322, 5.4e67, 0, 0, 6.4e-145, 0});
    EXPECT_GT(far, 10000u);
    EXPECT_LT(far, 500000u);
    std::vector<double> ring;
    for (int i = 0; i < 60; ++i) ring.insert(ring.end(), {5e7 * std::cos(i * 0.11), 5e7 * std::sin(i * 0.11), 0});
    EXPECT_EQ(points(ring), 806200u) << "as without the work bound";
}

}  // namespace
