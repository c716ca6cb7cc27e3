// Parametric splines and swept surfaces drawn into a pass of their own, through a made
// directory for the curves they reference: strokes per line, rulings, and the evaluator.
#include <gtest/gtest.h>

#include "drawlib.h"
#include "geomrec.h"
#include "getlib.h"
#include "iges_made.h"
#include "iges_pass.h"
#include "psplines.h"
#include "swept.h"
#include "utillib.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using igestest::MadeEntity;
using igestest::DrawEntry;
using igestest::Strokes;

const char* kLineAlongZ = "0.,0.,0.,0.,0.,1.;";

// A planar parametric spline: the breakpoints and each segment's x coefficients A, B, C, D
// (y and z 0); the terminate group holds the last segment's end in x.
std::string Spline(const std::vector<double>& breaks, const std::vector<std::vector<double>>& xs) {
    auto num = [](double v) { return std::to_string(v); };
    std::string t = "3,3,3," + std::to_string(xs.size());
    for (double b : breaks) t += "," + num(b);
    double end = 0;
    for (const auto& x : xs) {
        for (double c : x) t += "," + num(c);
        t += ",0.,0.,0.,0.,0.,0.,0.,0.";
        const double h = breaks[&x - &xs[0] + 1] - breaks[&x - &xs[0]];
        end = x[0] + x[1] * h + x[2] * h * h + x[3] * h * h * h;
    }
    t += "," + num(end) + ",0.,0.,0.,0.,0.,0.,0.,0.,0.,0.,0.";
    return t + ";";
}

TEST(IgesSurfaces, ParametricSplines) {
    // One cubic segment x = s: the move, 64 samples, the terminate point.
    Strokes s = DrawEntry({{112, 0, 0, Spline({0, 1}, {{0, 1, 0, 0}})}}, 1);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].size(), 66u);
    EXPECT_NEAR(s[0][64].first, 63.0 / 64, 1e-3);
    EXPECT_NEAR(s[0].back().first, 1.0, 1e-3);
    // Two segments: two strokes, the second starting at its own row A.
    const std::string two = Spline({0, 1, 2}, {{0, 1, 0, 0}, {5, 1, 0, 0}});
    s = DrawEntry({{112, 0, 0, two}}, 1);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[1][0].first, 5.0, 1e-3);
    // The first segment is the move and 64 samples, ending at 63/64; the last adds its
    // terminate point. Each placed point is the segment's own sample.
    ASSERT_EQ(s[0].size(), 65u);
    ASSERT_EQ(s[1].size(), 66u);
    const auto& placed = igestest::Placed();
    ASSERT_EQ(placed.size(), 131u);
    for (int k = 0; k < 65; k++) {
        EXPECT_NEAR(placed[k].first, k == 0 ? 0 : (k - 1) / 64.0, 1e-12) << k;
        EXPECT_NEAR(placed[65 + k].first, 5 + (k == 0 ? 0 : (k - 1) / 64.0), 1e-12) << k;
    }
    EXPECT_NEAR(placed[64].first, 63.0 / 64, 1e-12);
    EXPECT_NEAR(placed.back().first, 6.0, 1e-12);

    // A surface of M = 1, N = 2 (the plane z = 0, x = s, y = t): 11 lines of constant u of 6
    // points and 6 of constant v of 11, each with its first point repeated.
    std::string surface = "3,1,1,2,0.,1.,0.,1.,2.";
    for (int patch = 0; patch < 6; patch++)
        for (int k = 0; k < 16; k++) surface += k == 1 ? ",1.,0.,0." : k == 4 ? ",0.,1.,0." : ",0.,0.,0.";
    s = DrawEntry({{114, 0, 0, surface + ";"}}, 1);
    ASSERT_EQ(s.size(), 17u);
    for (size_t i = 0; i < 17; i++) EXPECT_EQ(s[i].size(), i < 11 ? 7u : 12u) << i;

    IgesEntity e{};
    utl_BeginText(two.data(), int32_t(two.size()));
    e.Type = 112;
    ASSERT_EQ(gtl_ReaderFor(112)(&e), 1);
    double p[3];
    drw_EvalParametricSpline(&e, 0, p);
    EXPECT_EQ(p[0], 0.0);
    drw_EvalParametricSpline(&e, 1, p);
    EXPECT_EQ(p[0], 6.0);  // the last segment at its full length: 5 + 1
    gtl_ReleaseFor(112)(&e);
}

TEST(IgesSurfaces, RuledSurfacesAndTabulatedCylinders) {
    const MadeEntity rail1{110, 0, 0, "0.,0.,0.,10.,0.,0.;"}, rail2{110, 0, 0, "0.,5.,0.,10.,5.,0.;"};
    // 100 rulings (t = 0 to 0.99) and both rails.
    Strokes s = DrawEntry({rail1, rail2, {118, 0, 0, "1,3,0,0;"}}, 5);
    ASSERT_EQ(s.size(), 102u);
    EXPECT_NEAR(s[99][0].first, 9.9, 1e-3);
    EXPECT_TRUE(DrawEntry({rail1, rail2, {118, 2, 0, "1,3,0,0;"}}, 5).empty());
    EXPECT_TRUE(DrawEntry({rail1, rail2, {118, 3, 0, "1,3,0,0;"}}, 5).empty());
    // Rails of different lengths: ruling i joins (10 t, 0) to (4 t, 5) at t = i / 100, each
    // point on the ruled surface.
    s = DrawEntry({rail1, {110, 0, 0, "0.,5.,0.,4.,5.,0.;"}, {118, 0, 0, "1,3,0,0;"}}, 5);
    ASSERT_EQ(s.size(), 102u);
    {
        const auto& placed = igestest::Placed();
        ASSERT_GE(placed.size(), 200u);
        for (int i = 0; i < 100; i++) {
            const double t = i / 100.0;
            EXPECT_NEAR(placed[2 * i].first, 10 * t, 1e-9) << i;
            EXPECT_NEAR(placed[2 * i].second, 0, 1e-9) << i;
            EXPECT_NEAR(placed[2 * i + 1].first, 4 * t, 1e-9) << i;
            EXPECT_NEAR(placed[2 * i + 1].second, 5, 1e-9) << i;
        }
    }
    // A rail without an evaluator: only the rail that draws.
    s = DrawEntry({rail1, {123, 0, 0, "0.,0.,1.;"}, {118, 0, 0, "1,3,0,0;"}}, 5);
    EXPECT_EQ(s.size(), 1u);
    // 41 rulings, the directrix and its copy moved by the generatrix.
    s = DrawEntry({rail1, {122, 0, 0, "1,0.,0.,3.;"}}, 3);
    ASSERT_EQ(s.size(), 43u);
    EXPECT_NEAR(s[0][2].second, 0.0, 1e-3);  // the first ruling reaches along z, flat in the page
    EXPECT_EQ(s[41].size(), 1002u);  // the move, 1,000 draws, the draw at t = 1
    // A quarter circle swept by (2, 2): each ruling from the arc at t = k / 40 to its copy,
    // both directrices on their circles.
    s = DrawEntry({{100, 0, 0, "0.,0.,0.,1.,0.,0.,1.;"}, {122, 0, 0, "1,3.,2.,0.;"}}, 3);
    ASSERT_EQ(s.size(), 43u);
    const auto& placed = igestest::Placed();
    ASSERT_EQ(placed.size(), 3 * 41u + 2 * 1002u);
    for (int k = 0; k <= 40; k++) {
        const auto [x, y] = placed[3 * k];
        EXPECT_NEAR(std::atan2(y, x), k / 40.0 * M_PI / 2, 1e-9) << k;
        EXPECT_EQ(placed[3 * k + 1], placed[3 * k]);  // the ruling's move, then its first draw
        EXPECT_NEAR(placed[3 * k + 2].first - x, 2, 1e-9) << k;
        EXPECT_NEAR(placed[3 * k + 2].second - y, 2, 1e-9) << k;
    }
    for (size_t i = 0; i < placed.size(); i++) {
        const double shift = i < 123 ? (i % 3 == 2 ? 2 : 0) : i < 123 + 1002 ? 0 : 2;
        EXPECT_NEAR(std::hypot(placed[i].first - shift, placed[i].second - shift), 1, 1e-9) << i;
    }
}

// The curve evaluator applies a member's own matrix, then its composite's: a line moved up
// by 3 and a quarter arc turned a quarter, in a composite scaled by 2 and moved by 10.
TEST(IgesSurfaces, CurveEvaluatorAppliesMemberThenCompositeMatrices) {
    const std::vector<MadeEntity> made = {
        {124, 0, 0, "1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,3.;"},
        {124, 0, 0, "0.,-1.,0.,0.,1.,0.,0.,0.,0.,0.,1.,0.;"},
        {124, 0, 0, "2.,0.,0.,10.,0.,2.,0.,0.,0.,0.,2.,0.;"},
        {110, 0, 0, "0.,0.,0.,1.,0.,0.;", "00000000", 1},
        {100, 0, 0, "0.,0.,0.,1.,0.,0.,1.;", "00000000", 3},
        {102, 0, 0, "2,7,9;", "00000000", 5},
    };
    igestest::Memory m(igestest::MadeFile(made));
    const int32_t last = utl_ReadSections(m.handle);
    ASSERT_EQ(gtl_BuildDirectory(last), 0);
    IgesEntity e{};
    gtl_ReadEntity(11, &e);
    ASSERT_EQ(e.Type, 102);
    struct At {
        double t, x, y, z;
    };
    // t = 0: the line's start (0, 0, 3); 0.25: its middle; 0.5: the arc's start (1, 0)
    // turned to (0, 1); 1: the arc's end (0, 1) turned to (-1, 0); each then scaled and moved.
    for (const At& a : {At{0, 10, 0, 6}, At{0.25, 11, 0, 6}, At{0.5, 10, 2, 0}, At{0.75, 10 - std::sqrt(2.0), std::sqrt(2.0), 0},
                        At{1, 8, 0, 0}}) {
        double p[4];
        ASSERT_EQ(drw_EvalCurve(&e, p, a.t), 0) << a.t;
        EXPECT_NEAR(p[0], a.x, 1e-9) << a.t;
        EXPECT_NEAR(p[1], a.y, 1e-9) << a.t;
        EXPECT_NEAR(p[2], a.z, 1e-9) << a.t;
        EXPECT_EQ(p[3], 1.0);
    }
    // A member alone takes only its own matrix.
    IgesEntity line{};
    gtl_ReadEntity(7, &line);
    double p[4];
    ASSERT_EQ(drw_EvalCurve(&line, p, 1), 0);
    EXPECT_NEAR(p[0], 1, 1e-12);
    EXPECT_NEAR(p[2], 3, 1e-12);
    gtl_ReleaseEntity(&line);
    gtl_ReleaseEntity(&e);
    gtl_FreeDirectory(last);
}

TEST(IgesSurfaces, SurfacesOfRevolutionTurnAboutTheirAxis) {
    // A line one unit from the z axis swept a half turn: every point one unit from the axis.
    Strokes s = DrawEntry({{110, 0, 0, kLineAlongZ}, {110, 0, 0, "1.,0.,0.,1.,0.,1.;"},
                           {120, 0, 0, "1,3,0.,3.141592653589793;"}}, 5);
    ASSERT_FALSE(s.empty());
    for (auto [x, y] : igestest::Placed()) EXPECT_NEAR(std::hypot(x, y), 1.0, 1e-9);
    // Five parallels and 21 meridians.
    EXPECT_EQ(s.size(), 26u);
    // An axis that is not a line: nothing.
    EXPECT_TRUE(DrawEntry({{116, 0, 0, "0.,0.,0.,0;"}, {110, 0, 0, "1.,0.,0.,1.,0.,1.;"},
                           {120, 0, 0, "1,3,0.,1.;"}}, 5).empty());
    // The matrix helpers: a rotation's inverse, a singular matrix refused.
    double m[16], inv[16], out[16];
    mtx_Identity(m);
    mtx_RotateZ(m, 0.3);
    mtx_Translate(m, 1, 2, 3);
    ASSERT_EQ(mtx_Invert(inv, m), 0);
    mtx_Multiply(inv, m, out);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(out[i], i % 5 == 0 ? 1.0 : 0.0, 1e-12);
    double zero[16] = {};
    EXPECT_EQ(mtx_Invert(inv, zero), -1);
}

}  // namespace

namespace {

// A bilinear patch over [0, range]^2 spanning (0, 0)-(range, range), every weight `w`.
std::string Bilinear(double range, double w, int prop1 = 0, int prop2 = 0) {
    const std::string r = std::to_string(range), ws = std::to_string(w);
    return "1,1,1,1," + std::to_string(prop1) + "," + std::to_string(prop2) + ",0,0,0,0.,0.," + r + "," + r + ",0.,0.," +
           r + "," + r + "," + ws + "," + ws + "," + ws + "," + ws + ",0.,0.,0.," + r + ",0.,0.,0.," + r + ",0.," + r +
           "," + r + ",0.,0.," + r + ",0.," + r + ";";
}

TEST(IgesSurfaces, BSplineSurfaceIsoLines) {
    // A unit range is cut into 32 intervals: 33 lines each way of 33 points (the first repeated).
    Strokes s = DrawEntry({{128, 0, 0, Bilinear(1, 1)}}, 1);
    ASSERT_EQ(s.size(), 66u);
    EXPECT_EQ(s[0].size(), 34u);
    for (size_t i = 0; i < 33; i++)
        for (auto [x, y] : s[i]) EXPECT_NEAR(x, s[i][0].first, 1e-3);  // lines of constant u
    // A range of 10 in 64 intervals of 0.15625; weights all 2 give the points of weights 1.
    s = DrawEntry({{128, 0, 0, Bilinear(10, 1)}}, 1);
    ASSERT_EQ(s.size(), 130u);
    EXPECT_NEAR(s[1][0].first - s[0][0].first, 0.15625, 1e-3);
    EXPECT_EQ(DrawEntry({{128, 0, 0, Bilinear(10, 2)}}, 1), s);
    // Closed in the second direction: every line of constant u ends at its first point.
    s = DrawEntry({{128, 0, 0, Bilinear(1, 1, 0, 1)}}, 1);
    EXPECT_EQ(s[0].back(), s[0].front());
    EXPECT_NE(s[40].back(), s[40].front());
}

}  // namespace
