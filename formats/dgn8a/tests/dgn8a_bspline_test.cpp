// B-spline curves, surfaces and meshes through the converter and the collectors' countdown:
// curves against scipy's basis at the same parameters, and the sampling rules' own cases.
#include "dgn8a_test_util.h"

#include <cmath>
#include <cstdio>
#include <sstream>

using namespace dgn8a;
using namespace dgn8atest;

namespace {

std::string Byte(int v) { return std::string(1, char(v)); }

// Feeds one element as the enumeration does: convert, then count the collectors down.
void Feed(MemoryReader& m, int type, void* data, int32_t is3D = 1) {
    DGN8H_ElementHeader h{};
    h.type = uint8_t(type);
    h.totalWords = 70;
    const std::string range = Range(3);
    HReaderElementRecord e{};
    e.head = {&m.r, HREADER_KIND_ELEMENT, uint32_t(4 * sizeof(void*))};
    e.header = &h;
    e.range = const_cast<char*>(range.data());
    e.data = data;
    Convert(&m.r, e, is3D);
    CountCollectors(&m.r);
    ReleaseRecordData(&h, is3D, &e.data);
    auto* l = static_cast<DGN8H_Linkage*>(e.linkages);
    ReleaseLinkages(&l);
}

void* CurveHeader(uint32_t components, uint32_t poles, uint32_t knots, int order, bool closed) {
    return Decoded(Le32(components) + Le32(poles) + Le32(knots) + Byte(order - 2) + Byte(closed ? 1 : 0) + Zeros(2));
}
void* SurfaceHeader(uint32_t components, uint32_t nu, int ku, uint32_t nv, int kv, uint16_t ru = 0, uint16_t rv = 0,
                    bool closedU = false, bool closedV = false) {
    return Decoded(Le32(components) + Le32(nu) + Le32(0) + Byte(ku - 2) + Byte(closedU) + Le16(ru) + Le32(nv) + Le32(0) +
                   Byte((kv - 2) | (closedV ? 0x40 : 0)) + Byte(0) + Le16(rv) + Zeros(12));
}
void* Doubles(const std::vector<double>& v) {
    std::string b;
    for (double x : v) b += Dbl({x});
    return Decoded(Zeros(8) + Le32(uint32_t(v.size())) + Zeros(4), {{DGN8H_PTR_DOUBLES, b}});
}
void* Items(const std::string& bytes, uint32_t count) { return Decoded(Le32(0) + Le32(count) + Zeros(8), {{DGN8H_PTR_ITEMS, bytes}}); }

TEST(Dgn8BSplineCurve, EqualsScipysBasisAtTheSampleParameters) {
    int rc = -1;
    const std::string text =
        Shell("/usr/bin/python3 '" + std::string(VX_TEST_SOURCE_DIR) + "/dgn8a_bspline.py' 11 2>&1", &rc);
    ASSERT_EQ(rc, 0) << text;
    std::istringstream in(text);
    std::string tag;
    int cases = 0;
    while (in >> tag) {
        ASSERT_EQ(tag, "C");
        int k, closed, rational;
        uint32_t n, nk;
        in >> k >> closed >> n >> nk >> rational;
        std::vector<double> poles(3 * n), knots(nk), weights(rational ? n : 0);
        for (double& v : poles) in >> v;
        for (double& v : knots) in >> v;
        for (double& v : weights) in >> v;
        size_t count;
        in >> tag >> count;
        std::vector<double> want(3 * count);
        for (double& v : want) in >> v;
        const std::string what = "order " + std::to_string(k) + (closed ? " closed" : " open") + (nk ? " given" : " uniform") +
                                 (rational ? " rational" : "") + " n=" + std::to_string(n);
        MemoryReader m;
        Feed(m, 27, CurveHeader(1 + (nk ? 1 : 0) + (rational ? 1 : 0), n, nk, k, closed));
        Feed(m, 21, Points3D(poles));
        if (nk) Feed(m, 26, Doubles(knots));
        if (rational) Feed(m, 28, Doubles(weights));
        ASSERT_EQ(m.r.curve, nullptr) << what;
        const auto got = PointsOf(m.Last());
        ASSERT_EQ(got.size(), count) << what;
        for (size_t i = 0; i < count; ++i) {
            EXPECT_NEAR(got[i].first, want[3 * i], 1.0) << what << " point " << i;
            EXPECT_NEAR(got[i].second, want[3 * i + 1], 1.0) << what << " point " << i;
        }
        ++cases;
    }
    EXPECT_GE(cases, 30);
}

TEST(Dgn8BSplineCurve, TheSamplingRulesOwnCases) {
    const std::vector<double> square = {100.7, 200.2, 0, 300, 500, 0, 700, 600, 0, 900, -100, 0};
    {
        // Open cubic, four poles, uniform: 40 samples, the first on pole 0 cut to whole units.
        MemoryReader m;
        Feed(m, 27, CurveHeader(1, 4, 0, 4, false));
        Feed(m, 21, Points3D(square));
        const auto p = PointsOf(m.Last());
        ASSERT_EQ(p.size(), 40u);
        EXPECT_EQ(p[0].first, 100);
        EXPECT_EQ(p[0].second, 200);
        EXPECT_NEAR(p[39].first, 900, 1);
    }
    {
        // Three poles of order 3, closed: extended to five, and the outline closes.
        MemoryReader m;
        Feed(m, 27, CurveHeader(1, 3, 0, 3, true));
        Feed(m, 21, Points3D({0, 0, 0, 1000, 0, 0, 500, 800, 0}));
        const auto p = PointsOf(m.Last());
        ASSERT_GT(p.size(), 2u);
        EXPECT_EQ(p.front(), p.back());
    }
    {
        // Ten poles of order 4, closed: no extension, the polyline ends on its first point.
        std::vector<double> ring;
        for (int i = 0; i < 10; ++i) ring.insert(ring.end(), {1000 * std::cos(i * 0.6283), 1000 * std::sin(i * 0.6283), 0});
        MemoryReader m;
        Feed(m, 27, CurveHeader(1, 10, 0, 4, true));
        Feed(m, 21, Points3D(ring));
        const auto p = PointsOf(m.Last());
        ASSERT_GT(p.size(), 2u);
        EXPECT_EQ(p.front(), p.back());
    }
    {
        // Weights all 0: W is taken as 1, so every point is the sum of truncated zero products.
        MemoryReader m;
        Feed(m, 27, CurveHeader(2, 4, 0, 4, false));
        Feed(m, 21, Points3D(square));
        Feed(m, 28, Doubles({0, 0, 0, 0}));
        const auto p = PointsOf(m.Last());
        ASSERT_EQ(p.size(), 40u);
        for (const auto& q : p) EXPECT_EQ(q, (std::pair<double, double>{0, 0}));
    }
    {
        // The header asks for 40 poles, four arrived: only those are read; too few weights
        // leave the curve non-rational, too few knots leave it uniform.
        MemoryReader m;
        Feed(m, 27, CurveHeader(3, 40, 36, 4, false));
        Feed(m, 21, Points3D(square));
        Feed(m, 26, Doubles({0.5}));
        Feed(m, 28, Doubles({1, 1}));
        EXPECT_EQ(PointsOf(m.Last()).size(), 40u);
    }
    {
        // A 2D pole record widens to the header's count, copying only what it holds.
        MemoryReader m;
        Feed(m, 27, CurveHeader(1, 4, 0, 2, false), 0);
        Feed(m, 21, Points({0, 0, 100, 0, 100, 100, 0, 100}), 0);
        const auto p = PointsOf(m.Last());
        ASSERT_EQ(p.size(), 40u);
        EXPECT_EQ(p[0], (std::pair<double, double>{0, 0}));
        EXPECT_NEAR(p[39].second, 100, 1);
    }
}

TEST(Dgn8BSplineSurface, RuleLinesAndTheRowsThatArrived) {
    {
        // 2 x 2 poles, open, uniform, Ru = Rv = 0: two lines each way of 11 points.
        MemoryReader m;
        Feed(m, 24, SurfaceHeader(2, 2, 2, 2, 2));
        Feed(m, 21, Points3D({0, 0, 0, 1000, 0, 0}));
        Feed(m, 21, Points3D({0, 1000, 0, 1000, 1000, 0}));
        EXPECT_EQ(m.r.surface, nullptr);
        const auto made = m.Made();
        ASSERT_EQ(made.size(), 4u);
        for (EEL_OBJECT* e : made) EXPECT_EQ(PointsOf(e).size(), 11u);
        // Constant v first: row 0 runs along y = 0 from x = 0 to (nearly) 1000.
        const auto row0 = PointsOf(made[0]);
        EXPECT_EQ(row0[0], (std::pair<double, double>{0, 0}));
        EXPECT_EQ(row0[5].first, 500);
        EXPECT_NEAR(row0[10].first, 1000, 1);
        const auto col0 = PointsOf(made[2]);
        EXPECT_EQ(col0[5], (std::pair<double, double>{0, 500}));
    }
    {
        // Only one of three rows arrived, and a pole row for nv = 0 has no slot: nothing read past.
        MemoryReader m;
        Feed(m, 24, SurfaceHeader(1, 2, 2, 3, 2));
        Feed(m, 21, Points3D({0, 0, 0, 1000, 0, 0}));
        EXPECT_EQ(m.r.surface, nullptr);
        MemoryReader z;
        Feed(z, 24, SurfaceHeader(2, 2, 2, 0, 2));
        Feed(z, 21, Points3D({0, 0, 0, 1000, 0, 0}));
        Feed(z, 28, Doubles({1, 1}));
        EXPECT_EQ(z.Count(), 0u);
    }
    {
        // Weighted with equal weights, a bicubic surface draws the plain one's lines: each pole
        // row's sums serve every grid row, weighted or not, within the per-product cuts.
        MemoryReader plain, weighted;
        Feed(plain, 24, SurfaceHeader(4, 4, 4, 4, 4, 3, 3));
        Feed(weighted, 24, SurfaceHeader(8, 4, 4, 4, 4, 3, 3));
        for (int j = 0; j < 4; ++j) {
            std::vector<double> row;
            for (int i = 0; i < 4; ++i) row.insert(row.end(), {1000.0 * i + 37 * j * j, 900.0 * j + 55 * i * i, 0});
            Feed(plain, 21, Points3D(row));
            Feed(weighted, 21, Points3D(row));
        }
        for (int j = 0; j < 4; ++j) Feed(weighted, 28, Doubles({2, 2, 2, 2}));
        const auto a = plain.Made(), b = weighted.Made();
        ASSERT_EQ(a.size(), b.size());
        ASSERT_EQ(a.size(), 6u);
        for (size_t e = 0; e < a.size(); ++e) {
            const auto p = PointsOf(a[e]), q = PointsOf(b[e]);
            ASSERT_EQ(p.size(), q.size());
            for (size_t i = 0; i < p.size(); ++i) {
                EXPECT_NEAR(p[i].first, q[i].first, 16) << e << " " << i;
                EXPECT_NEAR(p[i].second, q[i].second, 16) << e << " " << i;
            }
        }
    }
}

TEST(Dgn8Mesh, ClosedFacesAndBadIndices) {
    const std::vector<double> six = {0, 0, 0, 100, 0, 0, 0, 100, 0, 200, 0, 0, 300, 0, 0, 200, 100, 0};
    std::string verts;
    for (double v : six) verts += Dbl({v});
    auto indices = [](std::vector<int32_t> v) {
        std::string b;
        for (int32_t i : v) b += Le32(uint32_t(i));
        return Items(b, uint32_t(v.size()));
    };
    struct Case {
        std::vector<int32_t> idx;
        size_t faces;
    };
    const Case cases[] = {
        {{1, 2, 3, 0, 4, 5, 6, 0}, 2},  // two closed triangles
        {{1, 2, 3, 0, 4, 5, 6}, 1},     // no final 0: the open face is not drawn
        {{1, 7, 3, 0, 4, 5, 6, 0}, 0},  // V + 1: nothing of the mesh
        {{1, 2, 3, 0, 4, 5, 7}, 1},     // a bad last index is ignored
        {{-1, 2, 3, 0}, 0},
    };
    for (const Case& c : cases) {
        MemoryReader m;
        Feed(m, 105, Decoded(Le32(2) + Zeros(4)));
        Feed(m, 103, Items(verts, uint32_t(six.size())));
        Feed(m, 102, indices(c.idx));
        EXPECT_EQ(m.r.mesh, nullptr);
        const auto made = m.Made();
        ASSERT_EQ(made.size(), c.faces) << c.idx.size();
        for (EEL_OBJECT* e : made) {
            const auto p = PointsOf(e);
            ASSERT_EQ(p.size(), 4u);
            EXPECT_EQ(p.front(), p.back());
        }
    }
    {
        // A missing vertex record: nothing drawn, and the collector freed with what it holds.
        MemoryReader m;
        Feed(m, 105, Decoded(Le32(1) + Zeros(4)));
        Feed(m, 102, indices({1, 2, 3, 0}));
        EXPECT_EQ(m.Count(), 0u);
    }
}

TEST(Dgn8BSplineCurve, ANewHeaderReplacesThePendingOneAndAllocationFailsCleanly) {
    MemoryReader m;
    Feed(m, 27, CurveHeader(3, 4, 0, 4, false));
    Feed(m, 27, CurveHeader(1, 4, 0, 4, false));
    Feed(m, 21, Points3D({0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0}));
    EXPECT_EQ(m.Count(), 1u);
    for (int n = 1; n <= 6; ++n) {
        MemoryReader f;
        Feed(f, 27, CurveHeader(1, 4, 0, 4, false), 0);
        FailAllocation(n);
        Feed(f, 21, Points({0, 0, 100, 0, 100, 100, 0, 100}), 0);
        FailAllocation(0);
        EXPECT_EQ(f.r.curve, nullptr);
    }
}

}  // namespace

TEST(Dgn8BSplineCurve, ANotANumberPoleCountsAsZero) {
    std::vector<double> poles = {100, 200, 0, 300, 500, 0, 0, 600, 0, 900, -100, 0, 1200, 50, 0, 1500, 400, 0};
    MemoryReader zero, nan;
    Feed(zero, 27, CurveHeader(1, 6, 0, 4, false));
    Feed(zero, 21, Points3D(poles));
    poles[6] = NAN;
    Feed(nan, 27, CurveHeader(1, 6, 0, 4, false));
    Feed(nan, 21, Points3D(poles));
    EXPECT_EQ(PointsOf(nan.Last()), PointsOf(zero.Last()));
    EXPECT_EQ(PointsOf(nan.Last()).size(), 60u);
}

TEST(Dgn8BSplineCurve, ProductsAreCutToWholeUnitsHeldIn32Bits) {
    const struct {
        double in;
        int32_t want;
    } cases[] = {{3.9, 3},          {-3.9, -3},        {-0.5, 0},          {NAN, 0},          {2147483646.9, 2147483646},
                 {2147483647.5, INT32_MAX}, {1e300, INT32_MAX}, {INFINITY, INT32_MAX}, {-2147483648.5, INT32_MIN},
                 {-INFINITY, INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(Truncate(c.in), c.want) << c.in;
}
