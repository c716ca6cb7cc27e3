// Leaders with their arrowheads and the dimensions built from members, drawn from made files.
#include <gtest/gtest.h>

#include "iges_pass.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using igestest::DrawEntry;
using igestest::MadeEntity;
using igestest::Strokes;

// A leader from (0, 0) to (10, 0) with arrowhead height A and width B.
MadeEntity Leader(int32_t form, double A = 2, double B = 1) {
    return {214, form, 0, "1," + std::to_string(A) + "," + std::to_string(B) + ",0.,0.,0.,10.,0.;"};
}

bool Near(std::pair<double, double> p, double x, double y) { return std::fabs(p.first - x) < 1e-3 && std::fabs(p.second - y) < 1e-3; }

// The centre and radius of a stroke drawn as a circle (its points' mean and mean distance).
std::pair<std::pair<double, double>, double> Circle(const std::vector<std::pair<double, double>>& s) {
    double cx = 0, cy = 0;
    for (auto [x, y] : s) cx += x, cy += y;
    cx /= double(s.size()), cy /= double(s.size());
    double r = 0;
    for (auto [x, y] : s) r += std::hypot(x - cx, y - cy);
    return {{cx, cy}, r / double(s.size())};
}

TEST(IgesDimensions, LeaderArrowheads) {
    Strokes s = DrawEntry({Leader(1)}, 1);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(Near(s[0][0], 0, 0) && Near(s[0][1], 10, 0));
    ASSERT_EQ(s[1].size(), 3u);
    EXPECT_TRUE(Near(s[1][0], 2, 0.5) && Near(s[1][1], 0, 0) && Near(s[1][2], 2, -0.5));

    s = DrawEntry({Leader(5)}, 1);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(Near(s[0][0], 2, 0));
    auto [centre, radius] = Circle(std::vector<std::pair<double, double>>(s[1].begin() + 1, s[1].end() - 1));
    EXPECT_TRUE(Near(centre, 1, 0));
    EXPECT_NEAR(radius, 1, 1e-2);
    s = DrawEntry({Leader(12)}, 1);
    std::tie(centre, radius) = Circle(std::vector<std::pair<double, double>>(s[1].begin() + 1, s[1].end() - 1));
    EXPECT_TRUE(Near(centre, 0, 0));

    EXPECT_EQ(DrawEntry({Leader(3)}, 1).size(), 301u);  // the line and 300 fan strokes
    EXPECT_EQ(DrawEntry({Leader(3, 2, 0.003)}, 1).size(), 1u);
    EXPECT_EQ(DrawEntry({Leader(6, 0.01)}, 1).size(), 3u);  // radii 0.005 and 0.001667
    s = DrawEntry({Leader(13)}, 1);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].size(), 4u);
    EXPECT_TRUE(Near(s[1][0], 0, 0) && Near(s[1][3], 0, 0));
}

TEST(IgesDimensions, DimensionsDrawTheirMembers) {
    const MadeEntity line{110, 0, 0, "0.,5.,0.,10.,5.,0.;"};
    // 218 form 0 draws two members, form 1 three (the leader has two strokes: line, wedge).
    EXPECT_EQ(DrawEntry({line, Leader(1), {218, 0, 0, "1,3,3;"}}, 5).size(), 3u);
    EXPECT_EQ(DrawEntry({line, Leader(1), {218, 1, 0, "1,3,3;"}}, 5).size(), 5u);
    EXPECT_EQ(DrawEntry({line, Leader(1), {222, 0, 0, "1,3,0.,0.,3;"}}, 5).size(), 3u);
    EXPECT_EQ(DrawEntry({line, Leader(1), {222, 1, 0, "1,3,0.,0.,3;"}}, 5).size(), 5u);
    // Witness pointers of 0 name nothing.
    EXPECT_EQ(DrawEntry({line, Leader(1), {216, 0, 0, "1,3,3,0,0;"}}, 5).size(), 5u);
    // An angular dimension's leaders become arcs about its vertex at radius 10.
    const Strokes s = DrawEntry({line, {214, 1, 0, "1,2.,1.,0.,10.,0.,10.,1.;"}, {214, 1, 0, "1,2.,1.,0.,0.,10.,1.,10.;"},
                                 {202, 0, 0, "0,0,0,0.,0.,10.,3,5;"}}, 7);
    int onArc = 0;
    for (const auto& st : s)
        if (st.size() > 5) {
            onArc++;
            for (auto [x, y] : st) EXPECT_NEAR(std::hypot(x, y), 10, 0.05);
        }
    EXPECT_EQ(onArc, 2);
}

}  // namespace
