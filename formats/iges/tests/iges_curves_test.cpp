// The arc, conic and B-spline converters drawn into a pass of their own: chord counts, the
// sampling steps, points on the curves they stand for, and the span rule.
#include <gtest/gtest.h>

#include "arcs.h"
#include "bspline.h"
#include "drawlib.h"
#include "files.h"
#include "geomrec.h"
#include "iges_made.h"
#include "iges_pass.h"
#include "iges_peer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using igestest::Pass;
using Strokes = std::vector<std::vector<std::pair<double, double>>>;

// The strokes a converter draws, its record given as parameter text.
Strokes Draw(int32_t type, int32_t form, const std::string& text) {
    Pass p;
    IgesEntity e{};
    e.Type = type;
    e.Form = form;
    utl_BeginText(text.data(), int32_t(text.size()));
    EXPECT_EQ(gtl_ReaderFor(type)(&e), 1) << text;
    if (type == 100) drw_CircularArc(&e);
    if (type == 104) drw_ConicArc(&e);
    if (type == 126) drw_RationalBSplineCurve(&e);
    drw_EndOfStroke();
    gtl_ReleaseFor(type)(&e);
    Strokes s;
    igestest::Points(p.root->u.group.first, &s);
    return s;
}

// Every point's distance from the curve f(x, y) = 0, scaled by the gradient.
double Off(const Strokes& s, double (*f)(double, double)) {
    double worst = 0;
    for (const auto& stroke : s)
        for (auto [x, y] : stroke) worst = std::max(worst, std::fabs(f(x, y)));
    return worst;
}

TEST(IgesCurves, CircularArcsByChords) {
    // Start equal to terminate: the full circle; 12 chords at radius 0.1, 64 at radius 1.
    for (auto [radius, chords] : {std::pair{0.1, 12}, std::pair{1.0, 64}}) {
        const std::string r = std::to_string(radius);
        const Strokes s = Draw(100, 0, "0.,0.,0.," + r + ",0.," + r + ",0.;");
        ASSERT_EQ(s.size(), 1u);
        EXPECT_GE(int(s[0].size()), chords + 1) << radius;
        EXPECT_LE(int(s[0].size()), chords + 2) << radius;
        for (auto [x, y] : s[0]) EXPECT_NEAR(std::hypot(x, y), radius, 1e-3);  // extended work rounding
    }
    // A quarter counterclockwise from (1, 0) to (0, 1): the same chords a sweep.
    const Strokes q = Draw(100, 0, "0.,0.,0.,1.,0.,0.,1.;");
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NEAR(q[0].back().first, 0, 1e-3);
    EXPECT_NEAR(q[0].back().second, 1, 1e-3);
    EXPECT_GE(q[0].size(), 65u);
    EXPECT_LE(q[0].size(), 66u);
    for (auto [x, y] : q[0]) EXPECT_GE(x, -1e-3);
}

TEST(IgesCurves, ConicsInCanonicalPosition) {
    // x^2/4 + y^2 = 1 whole; rotated by the xy term; a parabola on one side and across its axis.
    const Strokes ellipse = Draw(104, 1, "0.25,0.,1.,0.,0.,-1.,0.,2.,0.,2.,0.;");
    ASSERT_EQ(ellipse.size(), 1u);
    EXPECT_LT(Off(ellipse, [](double x, double y) { return x * x / 4 + y * y - 1; }), 0.01);
    EXPECT_GT(ellipse[0].size(), 40u);
    const Strokes tilted = Draw(104, 1, "1.,1.,1.,0.,0.,-3.,0.,1.732050808,0.,1.732050808,0.;");
    ASSERT_EQ(tilted.size(), 1u);
    EXPECT_LT(Off(tilted, [](double x, double y) { return x * x + x * y + y * y - 3; }), 0.02);
    const Strokes side = Draw(104, 3, "0.,0.,1.,-1.,0.,0.,0.,1.,1.,4.,2.;");
    ASSERT_EQ(side.size(), 1u);
    EXPECT_EQ(side[0].size(), 31u);
    EXPECT_LT(Off(side, [](double x, double y) { return y * y - x; }), 0.01);
    const Strokes across = Draw(104, 3, "0.,0.,1.,-1.,0.,0.,0.,1.,-1.,4.,2.;");
    EXPECT_EQ(across.size(), 2u);
    // x^2 - y^2 = 1 from its vertex up, traced in 2.5 degree steps short of the end point.
    const Strokes hyperbola = Draw(104, 2, "-1.,0.,1.,0.,0.,1.,0.,1.,0.,1.25,0.75;");
    ASSERT_EQ(hyperbola.size(), 1u);
    EXPECT_GT(hyperbola[0].size(), 10u);
    EXPECT_LT(hyperbola[0].back().second, 0.75);
    EXPECT_LT(Off(hyperbola, [](double x, double y) { return x * x - y * y - 1; }), 0.02);
}

// The edge cases of arcs and conics as a table: stroke and point counts, and every placed
// point and every evaluated point on its analytic curve as /usr/bin/python3 computes it.
TEST(IgesCurves, ArcAndConicTableOnTheAnalyticCurves) {
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
    struct Case {
        const char* name;
        int32_t type, form;
        std::string text, curve;   // the record; "circle cx cy r" or "conic A B C D E F"
        int strokes, minPoints, maxPoints;
    };
    const std::vector<Case> cases = {
        {"full-circle", 100, 0, "0.,1.,2.,1.5,2.,1.5,2.;", "circle 1 2 0.5", 1, 13, 66},
        {"quarter-arc", 100, 0, "0.,0.,0.,3.,0.,0.,3.;", "circle 0 0 3", 1, 17, 200},
        {"full-ellipse", 104, 1, "0.25,0.,1.,0.,0.,-1.,0.,2.,0.,2.,0.;", "conic 0.25 0 1 0 0 -1", 1, 40, 258},
        {"tilted-ellipse", 104, 1, "1.,1.,1.,0.,0.,-3.,0.,1.732050808,0.,1.732050808,0.;", "conic 1 1 1 0 0 -3", 1, 40,
         258},
        // a + b = 0.03: the half sweep in one step, the start repeated, then the closing draw.
        {"small-ellipse", 104, 1, "2500.,0.,10000.,0.,0.,-1.,0.,0.02,0.,-0.02,0.;", "conic 2500 0 10000 0 0 -1", 1, 3, 3},
        // r = 1.5 asks 603 steps round: held to 255, then the closing draw.
        {"capped-ellipse", 104, 1, "0.0625,0.,0.25,0.,0.,-1.,0.,4.,0.,4.,0.;", "conic 0.0625 0 0.25 0 0 -1", 1, 257,
         258},
        {"parabola", 104, 3, "0.,0.,1.,-1.,0.,0.,0.,1.,1.,4.,2.;", "conic 0 0 1 -1 0 0", 1, 31, 31},
        {"parabola-across", 104, 3, "0.,0.,1.,-1.,0.,0.,0.,1.,-1.,4.,2.;", "conic 0 0 1 -1 0 0", 2, 40, 122},
        {"shifted-parabola", 104, 3, "0.,0.,2.,-1.,-4.,3.,0.,3.,2.,9.,3.;", "conic 0 0 2 -1 -4 3", 1, 31, 31},
        {"hyperbola", 104, 2, "-1.,0.,1.,0.,0.,1.,0.,1.,0.,1.25,0.75;", "conic -1 0 1 0 0 1", 1, 10, 40},
        {"tiny-A-ellipse", 104, 1, "1.0E-8,0.,1.0E8,0.,0.,-1.,0.,0.,0.0001,0.,0.0001;", "conic 1e-8 0 1e8 0 0 -1", 0, 0, 0},
        {"tiny-A-hyperbola", 104, 2, "1.0E-8,1.,1.,0.,0.,-1.,0.,1.,0.,2.,1.;", "conic 1e-8 1 1 0 0 -1", 0, 0, 0},
        {"tiny-C-hyperbola", 104, 2, "1.,1.,-1.0E-8,0.,0.,-1.,0.,1.,0.,2.,1.;", "conic 1 1 -1e-8 0 0 -1", 0, 0, 0},
    };
    const std::filesystem::path dir = igestest::Folder("iges_conics");
    const std::string data = (dir / "conics.txt").string();
    std::ofstream out(data);
    out.precision(17);
    size_t checked = 0;
    for (const Case& k : cases) {
        const Strokes s = Draw(k.type, k.form, k.text);
        const std::vector<std::pair<double, double>> placed = igestest::Placed();
        ASSERT_EQ(int(s.size()), k.strokes) << k.name;
        int points = 0;
        for (const auto& stroke : s) points += int(stroke.size());
        EXPECT_GE(points, k.minPoints) << k.name;
        EXPECT_LE(points, k.maxPoints) << k.name;
        EXPECT_EQ(placed.size(), size_t(points)) << k.name;
        std::vector<std::pair<double, double>> all = placed;
        // The evaluation the curve evaluator uses, at eleven parameters.
        IgesEntity e{};
        e.Type = k.type;
        e.Form = k.form;
        utl_BeginText(k.text.data(), int32_t(k.text.size()));
        ASSERT_EQ(gtl_ReaderFor(k.type)(&e), 1);
        for (int i = 0; i <= 10; i++) {
            double q[3];
            const int32_t r = k.type == 100 ? drw_EvalCircularArc(&e, i / 10.0, q) : drw_EvalConicArc(&e, i / 10.0, q);
            if (r == 0 && k.strokes > 0) all.emplace_back(q[0], q[1]);
            // A full circle's evaluation stays at its start point.
            if (std::string(k.name) == "full-circle") {
                EXPECT_NEAR(q[0], 1.5, 1e-12);
                EXPECT_NEAR(q[1], 2.0, 1e-12);
            }
        }
        gtl_ReleaseFor(k.type)(&e);
        if (std::string(k.name).find("ellipse") != std::string::npos && k.strokes > 0) {
            // The closing draw lands on the terminate point (within the 8e-10 by which the turn
            // constant 6.283185308 passes 2 pi, times the semi-axis).
            const auto [x, y] = placed.back();
            std::istringstream in(k.text);
            std::vector<double> v;
            for (std::string w; std::getline(in, w, ',');) v.push_back(std::stod(w));
            EXPECT_NEAR(x, v[9], 1e-8) << k.name;
            EXPECT_NEAR(y, v[10], 1e-8) << k.name;
        }
        if (std::string(k.name) == "parabola-across")
            for (const auto& stroke : s) EXPECT_NEAR(std::hypot(stroke[0].first, stroke[0].second), 0, 1e-3);
        if (std::string(k.name) == "hyperbola") EXPECT_LT(placed.back().second, 0.75);
        checked += all.size();
        out << k.name << ' ' << k.curve << " |";
        for (auto [x, y] : all) out << ' ' << x << ' ' << y;
        out << '\n';
    }
    out.close();
    const std::string peer = (std::filesystem::path(__FILE__).parent_path() / "conic_peer.py").string();
    const std::string answer = vxtest::Shell("/usr/bin/python3 '" + peer + "' '" + data + "' 2>&1");
    double worst = 1;
    int points = 0;
    ASSERT_EQ(std::sscanf(answer.c_str(), "%lf %d", &worst, &points), 2) << answer;
    RecordProperty("peer", answer);
    EXPECT_EQ(size_t(points), checked);
    EXPECT_LT(worst, 1e-9) << answer;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(IgesCurves, BSplineSamplingAndWeights) {
    // A rational quadratic quarter circle: every sample on the unit circle; a range of 1 is a
    // move, 31 draws and the closing draw.
    const Strokes quarter = Draw(126, 0, "2,2,1,0,0,0,0.,0.,0.,1.,1.,1.,1.,0.7071067811865476,1.,1.,0.,0.,1.,1.,0.,"
                                         "0.,1.,0.,0.,1.,0.,0.,1.;");
    ASSERT_EQ(quarter.size(), 1u);
    EXPECT_EQ(quarter[0].size(), 33u);
    for (auto [x, y] : quarter[0]) EXPECT_NEAR(std::hypot(x, y), 1.0, 1e-3);
    // A range of 100 is stepped by 100/256; an empty range draws nothing.
    const Strokes wide = Draw(126, 0, "1,1,1,0,1,0,0.,0.,100.,100.,1.,1.,0.,0.,0.,100.,50.,0.,0.,100.,0.,0.,1.;");
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].size(), 257u);
    EXPECT_TRUE(Draw(126, 0, "1,1,1,0,1,0,0.,0.,1.,1.,1.,1.,0.,0.,0.,1.,1.,0.,0.5,0.5,0.,0.,1.;").empty());
}

TEST(IgesCurves, DeBoorAndBasis) {
    const double knots[] = {0, 0, 0, 1, 2, 3, 3, 3};
    // The basis of a clamped quadratic sums to one inside the range, 0/0 counted as 0.
    for (double t : {0.0, 0.5, 1.5, 2.99}) {
        double sum = 0;
        for (int i = 0; i < 5; i++) sum += bsp_Basis(i, 3, t, knots);
        EXPECT_NEAR(sum, 1.0, 1e-12) << t;
    }
    // De Boor at a span equals the basis-weighted sum of the control points.
    const double points[] = {0, 0, 0, 1, 2, 0, 2, -1, 0, 3, 3, 0, 4, 0, 0};
    for (double t : {0.25, 1.5, 2.5}) {
        int32_t i = 0;
        while (i <= 4 && knots[i] <= t) i++;
        double p[3];
        bsp_DeBoor(i, 2, t, 2, knots, points, p);
        double q[3] = {0, 0, 0};
        for (int k = 0; k < 5; k++)
            for (int a = 0; a < 3; a++) q[a] += bsp_Basis(k, 3, t, knots) * points[3 * k + a];
        EXPECT_NEAR(p[0], q[0], 1e-12) << t;
        EXPECT_NEAR(p[1], q[1], 1e-12) << t;
    }
    // Weights that blend to zero or less are taken as 1.
    const double weights[] = {-1, -1, -1, -1, -1};
    double w = 0, p[3];
    bsp_DeBoorRational(3, 2, 0.5, 2, knots, weights, points, &w, p);
    EXPECT_EQ(w, 1.0);
}

}  // namespace
