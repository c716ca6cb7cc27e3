// Dimension geometry shared by every kind: the flip test, angles and value texts.
#include "dgn8a.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace dgn8a;

namespace {

TEST(Dgn8DimGeometry, FlipAnglesAndIntersections) {
    const struct {
        double P[2], Q[2], angle;
        int32_t flip;
    } flips[] = {{{10, 0}, {0, 0}, 0, 1},       {{10, 0}, {0, 0}, 1e-12, 0},   {{10, 5}, {0, 0}, kTwoPi, 1},
                 {{0, 0}, {10, 0}, kPi, 1},     {{0, 0}, {10, 0}, -kPi, 1},    {{0, 5}, {0, 0}, kHalfPi, 1},
                 {{0, 0}, {0, 5}, 4.7123889801, 1}, {{0, 0}, {0, 5}, kHalfPi, 0}, {{3, 3}, {3, 3}, 0, 0}};
    for (const auto& c : flips) {
        DimGeometry g;
        g.ResetGeometry(0);
        g.DecideFlip(c.P, c.Q, c.angle);
        EXPECT_EQ(g.flip, c.flip) << c.P[0] << "," << c.P[1] << " " << c.angle;
    }
    double out[2] = {9, 9};
    const double P[2] = {0, 1}, Q[2] = {5, 2};
    DimGeometry::SlopeIntersection(P, 2, Q, 2, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    DimGeometry::SlopeIntersection(P, 1, Q, -1, out);   // y = x + 1 meets y = -(x - 5) + 2
    EXPECT_DOUBLE_EQ(out[0], 3);
    EXPECT_DOUBLE_EQ(out[1], 4);
    const double A[2] = {4, 4}, B[2] = {0, 0}, C[2] = {4, 9};
    EXPECT_DOUBLE_EQ(DimGeometry::SegmentAngle(A, B), std::atan2(4.0, 4.0));
    EXPECT_EQ(DimGeometry::SegmentAngle(A, C), kHalfPi);
    EXPECT_DOUBLE_EQ(DimGeometry::NormaliseAngle(-1), kTwoPi - 1);
    EXPECT_DOUBLE_EQ(DimGeometry::NormaliseAngle(3 * kTwoPi + 0.5), 0.5 + 3 * kTwoPi - 3 * kTwoPi);
    EXPECT_EQ(DimGeometry::NormaliseAngle(NAN), 0);
    double pts[9] = {1, 2, 3, 1, 1, 1, 5, 5, 5};
    const uint8_t rel[3] = {0, 2, 0};
    DimGeometry::ResolveRelativePoints(pts, 3, rel);
    EXPECT_EQ(pts[3], 2);
    EXPECT_EQ(pts[5], 4);
    EXPECT_EQ(pts[6], 5);
}

TEST(Dgn8DimGeometry, ValueTexts) {
    const struct {
        int32_t code, decimals;
    } codes[] = {{0, 0}, {1, 1}, {129, 1}, {136, 4}, {128, 8}, {132, 3}, {144, 5}, {160, 6}, {192, 7}, {200, 2}};
    for (const auto& c : codes) EXPECT_EQ(DimGeometry::DecimalsFromAccuracy(c.code), c.decimals) << c.code;
    const struct {
        double value;
        int32_t d, keep;
        const char* want;
    } values[] = {{12.5, 2, 0, "12.5"}, {0.25, 2, 0, "0.25"}, {-3, 0, 0, "-3"}, {10, 2, 0, "10"},
                  {10, 2, 1, "10.00"},  {2.345, 2, 0, "2.35"}, {-0.5, 1, 0, "-0.5"}};
    for (const auto& c : values) {
        char b[50];
        DimGeometry::FormatValue(b, sizeof b, c.value, c.d, c.keep);
        EXPECT_STREQ(b, c.want) << c.value;
    }
    char t[] = "0.25";
    DimGeometry::StripLeadingZeros(t);
    EXPECT_STREQ(t, ".25");
    char small[4];
    DimGeometry::FormatValue(small, sizeof small, 12345.678, 2, 1);
    EXPECT_STREQ(small, "123");   // writing stops at the buffer's size

    DimGeometry g;
    g.ResetGeometry(0);
    g.measured = 12.5;
    g.mode = 0;
    g.MakeValueText(0, nullptr);
    EXPECT_STREQ(g.text, "12 ");
    g.mode = 2;
    g.measured = 2500;   // a quarter of a master unit at scale 1
    g.MakeValueText(200, nullptr);
    EXPECT_STREQ(g.text, ".25");
    EXPECT_EQ(g.textLength, 5);
}

}  // namespace
