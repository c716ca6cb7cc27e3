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

    // A surface of M = 1, N = 2 (the plane z = 0, x = s, y = t): 11 lines of constant u of 6
    // points and 6 of constant v of 11, each with its first point repeated.
    std::string surface = "3,1,1,2,0.,1.,0.,1.,2.";
    for (int patch = 0; patch < 6; patch++)
        for (int k = 0; k < 16; k++) surface += k == 1 ? ",1.,0.,0." : k == 4 ? ",0.,1.,0." : ",0.,0.,0.";
    s = DrawEntry({{114, 0, 0, surface + ";"}}, 1);
    ASSERT_EQ(s.size(), 17u);
    EXPECT_EQ(s[0].size(), 7u);
    EXPECT_EQ(s[16].size(), 12u);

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
    // A rail without an evaluator: only the rail that draws.
    s = DrawEntry({rail1, {123, 0, 0, "0.,0.,1.;"}, {118, 0, 0, "1,3,0,0;"}}, 5);
    EXPECT_EQ(s.size(), 1u);
    // 41 rulings, the directrix and its copy moved by the generatrix.
    s = DrawEntry({rail1, {122, 0, 0, "1,0.,0.,3.;"}}, 3);
    ASSERT_EQ(s.size(), 43u);
    EXPECT_NEAR(s[0][2].second, 0.0, 1e-3);  // the first ruling reaches along z, flat in the page
    EXPECT_EQ(s[41].size(), 1002u);  // the move, 1,000 draws, the draw at t = 1
}

TEST(IgesSurfaces, SurfacesOfRevolutionTurnAboutTheirAxis) {
    // A line one unit from the z axis swept a half turn: every point one unit from the axis.
    Strokes s = DrawEntry({{110, 0, 0, kLineAlongZ}, {110, 0, 0, "1.,0.,0.,1.,0.,1.;"},
                           {120, 0, 0, "1,3,0.,3.141592653589793;"}}, 5);
    ASSERT_FALSE(s.empty());
    for (const auto& stroke : s)
        for (auto [x, y] : stroke) EXPECT_NEAR(std::hypot(x, y), 1.0, 1e-3);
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
