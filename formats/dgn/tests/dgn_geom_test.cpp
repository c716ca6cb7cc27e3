// The geometry kit: transforms, stroking, curve interpolation and the numeric conversions.
#include "dgngeom.h"

#include <gtest/gtest.h>

#include <math.h>

#include <vector>

namespace {

// The marker is INT32_MIN in the coordinates a call works on: x and y for the 2D calls, so `up`
// carries a z of 0, and all three for the 3D call. The matrices shift and scale on purpose,
// because an ordinary point would come out changed while the marker must come out as it went in.
TEST(DgnGeometry, PenUpPassesEveryTransform) {
    DgnTransform m2 = dgn_IdentityTransform(false);
    m2.m[0] = 3.5, m2.m[1] = -2, m2.m[2] = 77, m2.m[3] = 0.25, m2.m[4] = 9, m2.m[5] = -5;
    DgnTransform m3 = dgn_IdentityTransform(true);
    for (double& v : m3.m) v += 1.5;
    const DgnPoint up{INT32_MIN, INT32_MIN, 0}, up3{INT32_MIN, INT32_MIN, INT32_MIN};
    DgnPoint out;
    dgn_TransformPoints2D(&out, &up, 1, m2);
    EXPECT_EQ(out.x, INT32_MIN);
    EXPECT_EQ(out.y, INT32_MIN);
    dgn_ScalePoints2D(&out, &up, 1, m2);
    EXPECT_EQ(out.x, INT32_MIN);
    dgn_UnscalePoints2D(&out, &up, 1, m2);
    EXPECT_EQ(out.y, INT32_MIN);
    dgn_TransformPoints3D(&out, &up3, 1, m3);
    EXPECT_EQ(out.x, INT32_MIN);
    EXPECT_EQ(out.z, INT32_MIN);
    // Rounding halves away from zero, saturation past 32 bits, and a zero scale's inverse.
    const DgnPoint p{1, -1, 0};
    DgnTransform half = dgn_IdentityTransform(false);
    half.m[0] = half.m[4] = 2.5;
    // 1 * 2.5 is 2.5 and gives 3, and -2.5 gives -3, so rounding is symmetric about zero.
    dgn_ScalePoints2D(&out, &p, 1, half);
    EXPECT_EQ(out.x, 3);
    EXPECT_EQ(out.y, -3);
    // One matrix serves both directions. Scaling 1 by 1e300 stops at INT32_MAX, while unscaling it
    // gives 1e-300, which rounds to 0. The zero in m[4] has no inverse, and a y of -1 is then
    // expected at the negative limit, not at 0.
    half.m[0] = 1e300, half.m[4] = 0;
    dgn_ScalePoints2D(&out, &p, 1, half);
    EXPECT_EQ(out.x, INT32_MAX);
    dgn_UnscalePoints2D(&out, &p, 1, half);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, INT32_MIN);
}

TEST(DgnGeometry, ComposedTransformsAndRotations) {
    // A quarter turn about z from a quaternion keeps the stored direction of the rows.
    const double s = sqrt(0.5);
    const double q[4] = {s, 0, 0, s};
    const DgnRotation r = dgn_RotationFromQuaternion(q, true);
    EXPECT_NEAR(r.r[0], 0, 1e-12);
    EXPECT_NEAR(r.r[1], 1, 1e-12);
    EXPECT_NEAR(r.r[3], -1, 1e-12);
    EXPECT_NEAR(r.r[8], 1, 1e-12);
    const DgnRotation a = dgn_RotationFromAngle(M_PI / 2, false);
    // The call made last acts on the point first. (1, 1) is scaled by 2 and 3 to (2, 3), turned a
    // quarter to (-3, 2) and then moved by (10, 20) to (7, 22).
    DgnTransform t = dgn_TranslateTransform(dgn_IdentityTransform(false), 10, 20);
    t = dgn_RotateTransform(&t, a);
    t = dgn_ScaleTransform(t, 2, 3);
    const DgnPoint in{1, 1, 0};
    DgnPoint out;
    dgn_TransformPoints2D(&out, &in, 1, t);
    EXPECT_EQ(out.x, 10 - 3);
    EXPECT_EQ(out.y, 20 + 2);
    // The first argument is applied after the second: t gives (7, 22), and the move by 5 follows
    // to (12, 27). Swapped arguments would scale and turn the move too.
    const DgnTransform c = dgn_ComposeTransform(dgn_TranslateTransform(dgn_IdentityTransform(false), 5, 5), t);
    dgn_TransformPoints2D(&out, &in, 1, c);
    EXPECT_EQ(out.x, 12);
    EXPECT_EQ(out.y, 27);
    const double o[3] = {100, 200, 0};
    // The text transform keeps the same order: (1, 1) doubled is (2, 2), turned (-2, 2), and
    // placed at the origin (98, 202).
    const DgnTransform text = dgn_TextTransform(dgn_IdentityTransform(false), a, o, 2, 2);
    dgn_TransformPoints2D(&out, &in, 1, text);
    EXPECT_EQ(out.x, 98);
    EXPECT_EQ(out.y, 202);

    double angles[3], scales[3], shear = 1;
    int32_t signs[3];
    // The second row is twice the first, so the matrix is singular and has to be refused with -1.
    const double zero[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    EXPECT_EQ(dgn_DecomposeTransform(zero, angles, scales, signs, &shear), -1);
    const double mirrored[9] = {-2, 0, 0, 0, 3, 0, 0, 0, 1};
    ASSERT_EQ(dgn_DecomposeTransform(mirrored, angles, scales, signs, &shear), 0);
    // The mirror shows as a half turn with one negative scale.
    EXPECT_DOUBLE_EQ(scales[0], 2);
    EXPECT_DOUBLE_EQ(scales[1], 3);
    // The product is tested because either axis may carry the minus sign, depending on the angles
    // chosen with it.
    EXPECT_EQ(signs[0] * signs[1], -1);
    EXPECT_DOUBLE_EQ(shear, 0);

    int32_t range[4];
    // A low x above the high x is an empty range, which must be refused and not turned into a huge
    // box.
    const int32_t lo[3] = {INT32_MAX, 0, 0}, hi[3] = {INT32_MIN, 0, 0};
    EXPECT_FALSE(dgn_TransformRange(t, lo, hi, range));
    const int32_t c1[3] = {0, 0, 0}, c2[3] = {4, 8, 0};
    // The result is ordered low x, high x, low y, high y. The corner (4, 8) maps to (8, -8), so
    // the negative y scale makes the corners trade places and the range has to be sorted again.
    ASSERT_TRUE(dgn_TransformRange(dgn_ScaleTransform(dgn_IdentityTransform(false), 2, -1), c1, c2, range));
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 8);
    EXPECT_EQ(range[2], -8);
    EXPECT_EQ(range[3], 0);
}

int32_t keep(const DgnPoint* p, int32_t n, void* argument) {
    // The vector is replaced at each call, not extended, so the 33 points checked below must have
    // arrived in one run.
    static_cast<std::vector<DgnPoint>*>(argument)->assign(p, p + n);
    return 0;
}

TEST(DgnGeometry, EllipsesAndArcsAreThirtyThreePoints) {
    struct Case {
        const char* name;
        double a, b, start, sweep, turn;
    } cases[] = {
        {"whole ellipse", 1000, 500, 0, 2 * M_PI, 0},
        {"turned arc", 2000, 2000, M_PI / 4, -M_PI / 2, M_PI / 6},
        {"huge axes", 1e300, 1e300, 0, 2 * M_PI, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<DgnPoint> p;
        const double origin[3] = {5000, -3000, 0};
        const DgnRotation r = dgn_RotationFromAngle(k.turn, false);
        ASSERT_EQ(dgn_StrokeEllipse(dgn_IdentityTransform(false), origin, r, k.a, k.b, k.start, k.sweep, keep, &p), 0);
        ASSERT_EQ(p.size(), 33u);
        // Axes of 1e300 lie far outside 32-bit coordinates, so for this case just the return code
        // and the point count are checked.
        if (k.a > 1e9) continue;
        for (size_t i = 0; i < p.size(); ++i) {
            // 33 points make 32 equal steps of the parameter, both ends included. For the whole
            // ellipse, i = 8 gives t = pi/2, the local point (0, 500) and the drawing point (5000,
            // -2500). The margin of 1.01 leaves room for rounding or truncation to whole units.
            const double t = k.start + k.sweep * double(i) / 32;
            const double lx = k.a * cos(t), ly = k.b * sin(t);
            EXPECT_NEAR(p[i].x, origin[0] + cos(k.turn) * lx - sin(k.turn) * ly, 1.01);
            EXPECT_NEAR(p[i].y, origin[1] + sin(k.turn) * lx + cos(k.turn) * ly, 1.01);
        }
    }
    // The top bit is a sign and the rest a magnitude, not two's complement: 1800000 / 360000 is 5
    // degrees, or pi/36, taken as negative. A stored zero stands for the full turn.
    EXPECT_DOUBLE_EQ(dgn_SweepAngle(int32_t(0x80000000u | 1800000)), -M_PI / 36);
    EXPECT_DOUBLE_EQ(dgn_SweepAngle(0), 2 * M_PI);
}

int32_t collect(const DgnPointD& from, const DgnPointD& to, void* argument) {
    auto* v = static_cast<std::vector<DgnPointD>*>(argument);
    // Only the first piece adds its start, so n pieces give n + 1 points. This relies on each
    // piece starting where the one before ended.
    if (v->empty()) v->push_back(from);
    v->push_back(to);
    return 0;
}

TEST(DgnGeometry, CurvesSpanTheirInnerVertices) {
    std::vector<DgnPointD> straight;
    for (int i = 0; i < 6; ++i) straight.push_back({1000.0 * i, 500.0 * i, 0});
    std::vector<DgnPointD> out;
    // The two vertices at either end shape the curve without being drawn. Six vertices leave the
    // one span from index 2 to 3, here x 2000 to 3000, and the nine of the wave leave four spans,
    // from 2000 to 6000.
    ASSERT_EQ(dgn_StrokeCurve(straight.data(), 6, 0, collect, &out), 0);
    ASSERT_GE(out.size(), 2u);
    EXPECT_DOUBLE_EQ(out.front().x, 2000);
    EXPECT_DOUBLE_EQ(out.back().x, 3000);
    for (const DgnPointD& p : out) EXPECT_NEAR(p.y, p.x / 2, 1e-6);

    // A wave passes through its inner vertices; equal vertices draw nothing.
    std::vector<DgnPointD> wave;
    for (int i = 0; i < 9; ++i) wave.push_back({1000.0 * i, i % 2 ? 1000.0 : 0.0, 0});
    out.clear();
    ASSERT_EQ(dgn_StrokeCurve(wave.data(), 9, 1.0, collect, &out), 0);
    EXPECT_DOUBLE_EQ(out.front().x, 2000);
    EXPECT_DOUBLE_EQ(out.back().x, 6000);
    EXPECT_GT(out.size(), 8u);
    std::vector<DgnPointD> same(101, DgnPointD{7, 7, 7});
    out.clear();
    EXPECT_EQ(dgn_StrokeCurve(same.data(), 101, 0, collect, &out), 0);
    EXPECT_TRUE(out.empty());
    // Spans far longer than the tolerance: the curve's pieces stay within its budget.
    std::vector<DgnPointD> far;
    for (int i = 0; i < 100; ++i) far.push_back({2e9 * (i % 2 ? 1 : -1), 1e9 * i, 0});
    out.clear();
    ASSERT_EQ(dgn_StrokeCurve(far.data(), 100, 0.001, collect, &out), 0);
    EXPECT_LE(out.size(), (1u << 16) + 100u);
    // A hostile curve stays bounded.
    std::vector<DgnPointD> wild{{0, 0, 0}, {1e300, 0, 0}, {0, 1e-300, 0}, {NAN, 1, 0}, {5, 5, 0}, {1e308, -1e308, 0}};
    out.clear();
    // The return code is left unchecked, since these values have no meaningful curve. What matters
    // is that the NaN and the overflowing differences neither hang the call nor flood the
    // callback.
    dgn_StrokeCurve(wild.data(), 6, 0, collect, &out);
    EXPECT_LT(out.size(), 200000u);
}

TEST(DgnGeometry, NumericConversions) {
    EXPECT_EQ(dgn_TenthDegrees(45.67), 456);
    EXPECT_EQ(dgn_MicroUnits(1.5), 1500000);
    EXPECT_EQ(dgn_MicroUnits(1e300), INT32_MAX);
    EXPECT_NEAR(dgn_AngleToDegrees(360000), 1.0, 1e-12);
    EXPECT_EQ(dgn_RoundUnsigned(-3.2), 0u);
    // Too large a value stops at 4294967294, one below the largest 32-bit number. NaN and infinity
    // give 0, whereas finite values out of range saturate.
    EXPECT_EQ(dgn_RoundUnsigned(5000000000.0), 4294967294u);
    EXPECT_EQ(dgn_RoundUnsigned(NAN), 0u);
    EXPECT_EQ(dgn_RoundUnsigned(2.5), 3u);
    EXPECT_EQ(dgn_RoundNearest(-2.5), -3);
    EXPECT_EQ(dgn_RoundNearest(INFINITY), 0);
    EXPECT_EQ(dgn_RoundNearest(-1e20), INT32_MIN);
    const DgnPointD d = dgn_PointDifference({5, 6, 7}, {1, 1, 1}, false);
    EXPECT_EQ(d.z, 0);
    EXPECT_EQ(dgn_PointDifference({5, 6, 7}, {1, 1, 1}, true).z, 6);
    DgnPoint rel[3] = {{10, 20, 30}, {1, 2, 99}, {-5, -5, 0}};
    // The later points are offsets from the first point, not from their neighbour: the third y is
    // 20 - 5 = 15, where a running sum would give 17.
    dgn_MakeAbsolute(rel, 3);
    EXPECT_EQ(rel[1].x, 11);
    EXPECT_EQ(rel[2].y, 15);
    EXPECT_EQ(rel[2].z, 30);
    const DgnPoint o{0, 0, 0};
    // These pin the borders: the centre itself counts as quadrant 1, the negative x axis as 2 and
    // the negative y axis as 3.
    EXPECT_EQ(dgn_Quadrant(o, {0, 0, 0}), 1);
    EXPECT_EQ(dgn_Quadrant(o, {-1, 0, 0}), 2);
    EXPECT_EQ(dgn_Quadrant(o, {0, -1, 0}), 3);
    EXPECT_EQ(dgn_Quadrant(o, {1, -1, 0}), 4);
    double m[9];
    // With false the matrix is 2 by 2 and packed, so its second diagonal entry is m[3], which
    // would be 0 in a 3 by 3 identity.
    dgn_IdentityMatrix(m, false);
    EXPECT_EQ(m[3], 1);
}

}  // namespace
