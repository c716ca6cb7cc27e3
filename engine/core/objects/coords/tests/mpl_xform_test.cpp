// The transform service, plane matrices and the 3D helpers.
#include "vx/mpl.h"

#include "objects/coords/tests/mpl_python.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace {

// Hands the record back through the service that allocated it, also when a failed ASSERT leaves
// the test early.
struct XformDeleter {
    void operator()(MPL_Xform* x) const { MPL_Srv_FreeXform(x); }
};
using XformPtr = std::unique_ptr<MPL_Xform, XformDeleter>;

// Takes one point through the forward matrix of the record.
MPL_FPoint Fwd(const MPL_Xform* x, double px, double py) {
    MPL_FPoint s = {px, py}, d;
    MPL_Cvt_fPt(&s, &d, x);
    return d;
}

TEST(MplXform, FreshRecordAndParameters) {
    XformPtr x(MPL_Srv_AllocXform());
    ASSERT_NE(x, nullptr);
    MPL_FPoint p = Fwd(x.get(), 0, 0);
    EXPECT_DOUBLE_EQ(p.x, 1.0); // the default pre-offset is (1, 1)
    EXPECT_DOUBLE_EQ(p.y, 1.0);
    MPL_Set_PreOffset(0, 0, x.get());
    p = Fwd(x.get(), 3, -4);
    EXPECT_DOUBLE_EQ(p.x, 3.0);
    EXPECT_DOUBLE_EQ(p.y, -4.0);

    // A positive angle turns x towards y: (1, 0) goes to (0, 1) and (0, 1) to (-1, 0). Setting the
    // rotation also refreshes the decomposed angle and scales kept in the record.
    ASSERT_EQ(MPL_Set_Rotation(M_PI / 2, 0, x.get()), 0);
    p = Fwd(x.get(), 1, 0);
    EXPECT_NEAR(p.x, 0.0, 1e-12);
    EXPECT_NEAR(p.y, 1.0, 1e-12);
    p = Fwd(x.get(), 0, 1);
    EXPECT_NEAR(p.x, -1.0, 1e-12);
    EXPECT_NEAR(p.y, 0.0, 1e-12);
    EXPECT_NEAR(x->decAngle, M_PI / 2, 1e-12);
    EXPECT_NEAR(x->decScaleX, 1.0, 1e-12);
    EXPECT_NEAR(x->decScaleY, 1.0, 1e-12);

    MPL_Set_Rotation(M_PI, 1, x.get()); // half turn with mirror: scales stay finite
    // Only the size is checked, because a mirror may show as a negative scale on one axis.
    EXPECT_NEAR(std::fabs(x->decScaleX), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(x->decScaleY), 1.0, 1e-12);
    EXPECT_EQ(MPL_Get_Mirror(x.get()), 1);

    // The second number is the ratio of y to x, not a scale of its own: 2.0 * 0.5 = 1.0 for y.
    MPL_Set_Scale(2.0, 0.5, x.get());
    double sx, sy;
    MPL_Get_ScaleXY(&sx, &sy, x.get());
    EXPECT_EQ(sx, 2.0);
    EXPECT_EQ(sy, 1.0);
    // Resolutions multiply both scales by target over source, 600 / 300 = 2, so 2 and 1 become 4
    // and 2. A source of 0 has no such ratio and is refused with -1.
    MPL_Set_Resolution(300, 600, x.get());
    MPL_Get_ScaleXY(&sx, &sy, x.get());
    EXPECT_EQ(sx, 4.0);
    EXPECT_EQ(sy, 2.0);
    EXPECT_EQ(MPL_Set_Resolution(0, 600, x.get()), -1);

    // Every parameter at once, then the inverse takes each point back.
    MPL_Set_Xform(5, -3, 1.5, 2.0, 0.3, 1, 100, 200, x.get());
    // The way back uses the inverse kept in the record, so this also shows that setting the
    // parameters renews both matrices together.
    MPL_FPoint q = Fwd(x.get(), 17, 29), back;
    MPL_CvtInv_fPt(&q, &back, x.get());
    EXPECT_NEAR(back.x, 17, 1e-9);
    EXPECT_NEAR(back.y, 29, 1e-9);
    MPL_XformRotation rot;
    // The dirty value is the caller's own mark: it is stored and handed back with the rotation.
    MPL_Set_Dirty(9, x.get());
    MPL_Get_Rotation(&rot, x.get());
    // Exact equality holds because the angle is returned as it was set, not worked out again from
    // the matrix.
    EXPECT_EQ(rot.angle, 0.3);
    EXPECT_EQ(rot.mirror, 1);
    EXPECT_EQ(rot.dirty, 9);
    EXPECT_EQ(MPL_Set_Scale(1, 1, nullptr), -1);
}

TEST(MplXform, SingularMatricesAnswerTheErrorAndChangeNothing) {
    XformPtr x(MPL_Srv_AllocXform());
    MPL_Set_Xform(0, 0, 2, 1, 0.5, 0, 10, 20, x.get());
    // Copied to show that a refused scale leaves the stored inverse untouched, down to the last
    // bit.
    MPL_Matrix inverse = x->inverse;
    EXPECT_EQ(MPL_Set_Scale(0.0, 1.0, x.get()), -1);
    EXPECT_EQ(memcmp(&inverse, &x->inverse, sizeof inverse), 0);

    // The 7s are a pattern no inversion here would produce, so any write to the output on failure
    // is seen. The zero scale is in the forward matrix by now, which is why inverting it fails.
    MPL_Matrix out = {7, 7, 7, 7, 7, 7, 7, 7, 7}, keep = out;
    EXPECT_EQ(MPL_Srv_InvertMatrix(&out, x.get()), -1);
    EXPECT_EQ(memcmp(&keep, &out, sizeof out), 0);
    // A projective matrix of rank 2: rows (1, 2, 5), (3, 4, 6) and their sum.
    x->matrix = {1, 2, 3, 4, 5, 6, 4, 6, 11};
    EXPECT_EQ(MPL_Srv_InvertMatrix(&out, x.get()), -1);
    EXPECT_EQ(memcmp(&keep, &out, sizeof out), 0);

    // The first matrix flattens y and the second is the identity, so their product is singular.
    // MPL_Srv_BuildMap refuses it, while MPL_Srv_MultXform accepts it.
    MPL_Matrix a = {1, 0, 0, 0, 0, 0, 0, 0, 1}, b = {1, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(MPL_Srv_BuildMap(x.get(), &a, &b), -1);
    EXPECT_EQ(MPL_Srv_MultXform(x.get(), &a, &b), 0);
}

TEST(MplXform, DecomposeMatrix) {
    // A half turn comes back as angle pi with positive scales, not as two negative ones. In the
    // second case the shear is m01 / m11 = 1 / 3. In the third the x axis maps to (0, 3), which is
    // scale 3 at a quarter turn. The last has determinant 0.
    struct Case {
        MPL_Matrix m;
        int rc;
        double sx, sy, shear, angle;
    } cases[] = {
        {{-1, 0, 0, -1, 0, 0, 0, 0, 1}, 0, 1, 1, 0, 3.1415926534},
        {{2, 1, 0, 3, 0, 0, 0, 0, 1}, 0, 2, 3, 1.0 / 3, 0},
        {{0, -2, 3, 0, 0, 0, 0, 0, 1}, 0, 3, 2, 0, 1.5707963267},
        {{1, 1, 0, 0, 0, 0, 0, 0, 1}, -1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double sx = 0, sy = 0, sh = 0, a = 0;
        ASSERT_EQ(MPL_Srv_DecomposeMatrix(&c.m, &sx, &sy, &sh, &a), c.rc);
        if (c.rc) continue;
        EXPECT_NEAR(sx, c.sx, 1e-12);
        EXPECT_NEAR(sy, c.sy, 1e-12);
        EXPECT_NEAR(sh, c.shear, 1e-12);
        // The two turn angles in the table differ from M_PI and M_PI / 2 by about 1.9e-10 and
        // 9.5e-11. That is more than this tolerance, so the constants cannot simply take their
        // place.
        EXPECT_NEAR(a, c.angle, 1e-12);
    }
}

TEST(MplXform, PointsAndRectanglesThroughMatrices) {
    // This matrix maps x to 10 - x and y to 2 * y. A rectangle lists x1, x2, y1, y2, so x from 0
    // to 5 turns into 10 to 5. MPL_Xlat_IRECT puts the ends back in rising order.
    MPL_Matrix m = {-1, 0, 0, 2, 10, 0, 0, 0, 1};
    MPL_Rect r = {0, 5, 1, 3}, o;
    MPL_Xlat_IRECT(&o, &r, &m);
    EXPECT_EQ(o.x1, 5);
    EXPECT_EQ(o.x2, 10);
    EXPECT_EQ(o.y1, 2);
    EXPECT_EQ(o.y2, 6);
    XformPtr x(MPL_Srv_AllocXform());
    // Writing the matrix directly bypasses the setters and leaves the stored inverse as it was,
    // which is enough for a forward mapping.
    x->matrix = m;
    MPL_Cvt_iRect(&r, &o, x.get()); // corners, not normalised
    EXPECT_EQ(o.x1, 10);
    EXPECT_EQ(o.x2, 5);
    MPL_Point p = {3, 1}, q;
    // x is 3 * 0.5 - 0.75 = 0.75 and y is 1 * 0.5 = 0.5. Rounding to nearest would give 1 for x.
    MPL_Matrix t = {0.5, 0, 0, 0.5, -0.75, 0, 0, 0, 1};
    MPL_Xlat_IPOINT(&q, &p, &t);
    EXPECT_EQ(q.x, 0); // 0.75 truncated toward zero
    EXPECT_EQ(q.y, 0);
    // The point is changed in place by an amount that depends on the scale: at 2, x moves from 2
    // to 3, while at 1, y stays where it is.
    MPL_FPoint c = {2.0, -3.0};
    MPL_Set_Scale(2.0, 1.0, x.get());
    MPL_Cvt_PT_Center(&c, x.get());
    EXPECT_EQ(c.x, 3.0);
    EXPECT_EQ(c.y, -3.0);
}

// Random well-conditioned matrices checked against numpy.
TEST(MplXform, InversesProductsAndRotationsAgreeWithNumpy) {
    if (!mpltest::HaveNumpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    // The fixed seed repeats the same matrices on every run with the same library, so a failure
    // can be reproduced.
    std::mt19937 rng(1216);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto plane = [&](bool projective) {
        // The diagonal lies between 2 and 4 and its neighbours within 1 of zero, so the 2 x 2
        // determinant is at least 2 * 2 - 1 = 3. Braces fix the order of the draws from left to
        // right, which a function call would not.
        MPL_Matrix m = {3 + u(rng), u(rng), u(rng), 3 + u(rng), 10 * u(rng), 10 * u(rng),
                        projective ? 0.1 * u(rng) : 0.0, projective ? 0.1 * u(rng) : 0.0,
                        projective ? 1 + 0.1 * u(rng) : 1.0};
        return m;
    };
    // Writes the matrix row by row with the shift as third column, which is not the order of its
    // members.
    auto rows3 = [](std::ostream& o, const MPL_Matrix& m) {
        o << ' ' << m.m00 << ' ' << m.m01 << ' ' << m.tx << ' ' << m.m10 << ' ' << m.m11 << ' '
          << m.ty << ' ' << m.p0 << ' ' << m.p1 << ' ' << m.p2;
    };
    std::vector<MPL_Matrix> inv, mulA, mulB;
    std::vector<MPL_Matrix3D> inv4;
    std::vector<std::array<double, 4>> rots, axes;
    std::ostringstream in;
    // 17 significant digits carry a double through text unchanged, so the model works on exactly
    // the same numbers.
    in.precision(17);
    for (int i = 0; i < 20; ++i) {
        // Each round sends five requests: inv3, mul3, inv4, rot and axis. The answers are later
        // picked by that order, so a new request must change the count of 100 and the steps of 5
        // as well.
        inv.push_back(plane(i % 2 == 1));
        in << "inv3";
        rows3(in, inv.back());
        in << '\n';
        // The different remainders mix plane and projective factors in all four combinations;
        // rounds 0 to 3 already cover them.
        mulA.push_back(plane(i % 3 == 0));
        mulB.push_back(plane(i % 2 == 0));
        in << "mul3";
        rows3(in, mulA.back());
        rows3(in, mulB.back());
        in << '\n';
        MPL_Matrix3D m;
        // Diagonals of 3 to 5 against three neighbours of at most 1 each keep the rows
        // independent.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) m.m[r][c] = (r == c ? 4.0 : 0.0) + u(rng);
        inv4.push_back(m);
        in << "inv4";
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) in << ' ' << m.m[r][c];
        in << '\n';
        rots.push_back({180 * u(rng), 180 * u(rng), 180 * u(rng), 0});
        in << "rot " << rots.back()[0] << ' ' << rots.back()[1] << ' ' << rots.back()[2] << '\n';
        // The axis keeps its random length and is not brought to length 1 first. The fourth number
        // is the angle in degrees.
        axes.push_back({u(rng), u(rng), u(rng), 360 * u(rng)});
        in << "axis " << axes.back()[0] << ' ' << axes.back()[1] << ' ' << axes.back()[2] << ' '
           << axes.back()[3] << '\n';
    }
    std::vector<std::string> out = mpltest::RunModel("mpl_matrix_model.py", in.str());
    ASSERT_EQ(out.size(), 100u);
    auto numbers = [](const std::string& s) {
        std::istringstream is(s);
        std::vector<double> v;
        for (double d; is >> d;) v.push_back(d);
        return v;
    };
    auto rowsOf = [](const MPL_Matrix& m) {
        return std::vector<double>{m.m00, m.m01, m.tx, m.m10, m.m11, m.ty, m.p0, m.p1, m.p2};
    };
    // A failed ASSERT leaves just this lambda, which protects the loop from lists of different
    // length; the test itself goes on.
    auto expectNear = [](const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << k;
    };
    XformPtr x(MPL_Srv_AllocXform());
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        x->matrix = inv[i];
        MPL_Matrix r;
        ASSERT_EQ(MPL_Srv_InvertMatrix(&r, x.get()), 0);
        expectNear(rowsOf(r), numbers(out[i * 5]));

        // The product is left in the record's own matrix, so it is read from there and not from an
        // output argument.
        ASSERT_EQ(MPL_Srv_BuildMap(x.get(), &mulA[i], &mulB[i]), 0);
        expectNear(rowsOf(x->matrix), numbers(out[i * 5 + 1]));

        // The inversion works in place, hence the copy.
        MPL_Matrix3D m = inv4[i];
        ASSERT_EQ(MPL_MTX3D_Inv(&m), 0);
        expectNear(std::vector<double>(&m.m[0][0], &m.m[0][0] + 16), numbers(out[i * 5 + 2]));

        // The rotation setters are compared on their upper 3 x 3 part, the nine numbers the model
        // answers with.
        MPL_MTX3D_SetRotate(&m, rots[i][0], rots[i][1], rots[i][2]);
        std::vector<double> got;
        for (int r3 = 0; r3 < 3; ++r3)
            for (int c = 0; c < 3; ++c) got.push_back(m.m[r3][c]);
        expectNear(got, numbers(out[i * 5 + 3]));

        MPL_Vec3 axis = {axes[i][0], axes[i][1], axes[i][2]};
        MPL_MTX3D_SetRotateByAxis(&m, &axis, axes[i][3]);
        got.clear();
        for (int r3 = 0; r3 < 3; ++r3)
            for (int c = 0; c < 3; ++c) got.push_back(m.m[r3][c]);
        expectNear(got, numbers(out[i * 5 + 4]));
    }
}

// Three-axis rotations: the matrix is numpy's Rx·Ry·Rz, and its decomposition (under a
// scale and a shift) gives the angles back; at ry = ±90 only rx + rz (or rz − rx) survives.
TEST(Mpl3D, ThreeAxisRotationsComeBackFromTheirDecomposition) {
    if (!mpltest::HaveNumpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    // The angles set and the angles expected back are kept apart because they differ at ry = 90
    // and -90. There x comes back as 0 and z takes both turns: 25 + 40 = 65 at 90, and 40 - 25 =
    // 15 at -90.
    struct Case {
        double x, y, z;   // set
        double bx, by, bz;   // given back
    };
    const Case cases[] = {
        {10, 20, 30, 10, 20, 30},          {-75.5, 42.25, 163, -75.5, 42.25, 163},
        {179, -89.5, -120, 179, -89.5, -120}, {33.3, 0.5, -0.25, 33.3, 0.5, -0.25},
        {-150, 60, 95, -150, 60, 95},      {25, 90, 40, 0, 90, 65},
        {25, -90, 40, 0, -90, 15},
    };
    std::ostringstream in;
    in.precision(17);
    for (const Case& c : cases) in << "rot " << c.x << ' ' << c.y << ' ' << c.z << '\n';
    const std::vector<std::string> out = mpltest::RunModel("mpl_matrix_model.py", in.str());
    // One answer line per case; without this check a failed model run would be indexed past its
    // end.
    ASSERT_EQ(out.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        MPL_Matrix3D r, s, sh, rs, m;
        // The 3D setters and products report success as 1, while MPL_MTX3D_Inv reports it as 0.
        ASSERT_EQ(MPL_MTX3D_SetRotate(&r, c.x, c.y, c.z), 1);
        std::istringstream want(out[i]);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                double w = 0;
                want >> w;
                EXPECT_NEAR(r.m[row][col], w, 1e-9) << row << col;
            }
        MPL_MTX3D_SetScale(&s, 2.5, 2.5, 2.5);
        MPL_MTX3D_SetShift(&sh, -3, 4, 1.5);
        // The shift is applied from the left, after rotation and scale, so it comes back as set,
        // unscaled and unturned. The scale is the same on all axes, as the decomposition returns
        // one number.
        MPL_MTX3D_Mul(&r, &s, &rs);
        MPL_MTX3D_Mul(&sh, &rs, &m);
        double scale = 0;
        MPL_Vec3 angles{}, shift{};
        MPL_MTX3D_Decompose(&m, &scale, &angles, &shift);
        EXPECT_NEAR(scale, 2.5, 1e-12);
        EXPECT_NEAR(shift.y, 4, 1e-12);
        EXPECT_NEAR(angles.x, c.bx, 1e-9);
        EXPECT_NEAR(angles.y, c.by, 1e-9);
        EXPECT_NEAR(angles.z, c.bz, 1e-9);
        // What comes back rotates as what went in.
        MPL_Matrix3D back;
        // At ry = 90 the returned angles are not those set, so comparing the matrices is what
        // shows that they mean the same rotation.
        MPL_MTX3D_SetRotate(&back, angles.x, angles.y, angles.z);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) EXPECT_NEAR(back.m[row][col], r.m[row][col], 1e-9);
    }
}

TEST(Mpl3D, MatricesAndVectors) {
    MPL_Matrix3D id, a, c;
    MPL_MTX3D_Init(&id);
    EXPECT_EQ(MPL_MTX3D_IsIdentityMatrix(&id), 1);
    MPL_MTX3D_SetRotate(&a, 10, 20, 30);
    EXPECT_EQ(MPL_MTX3D_Mul(&id, &a, &c), 1);
    // Multiplying by the identity has to be exact, so the bytes are compared and not the values
    // within a tolerance.
    EXPECT_EQ(memcmp(&a, &c, sizeof a), 0);
    EXPECT_EQ(MPL_MTX3D_Mul(&a, &id, &c), 1);
    EXPECT_EQ(memcmp(&a, &c, sizeof a), 0);
    EXPECT_EQ(MPL_MTX3D_Mul(nullptr, &id, &c), 0);

    // A rotation's transpose is its inverse.
    MPL_Matrix3D t, p;
    MPL_MTX3D_Trn(&a, &t);
    MPL_MTX3D_Mul(&a, &t, &p);
    EXPECT_EQ(MPL_MTX3D_IsIdentityMatrix(&p), 1);

    // A row of zeros makes the determinant 0. The inversion works in place, so a refusal must
    // leave its only copy of the input as it was.
    MPL_Matrix3D zeroRow = a, keep;
    memset(zeroRow.m[2], 0, sizeof zeroRow.m[2]);
    keep = zeroRow;
    EXPECT_EQ(MPL_MTX3D_Inv(&zeroRow), -1);
    EXPECT_EQ(memcmp(&keep, &zeroRow, sizeof keep), 0);

    // Decompose gives back scale, angles and shift of Shift * Rx * Ry * Rz * Scale.
    MPL_Matrix3D rx, ry, rz, rxy;
    MPL_MTX3D_SetRotate(&rx, 10, 0, 0);
    MPL_MTX3D_SetRotate(&ry, 0, 20, 0);
    MPL_MTX3D_SetRotate(&rz, 0, 0, 30);
    MPL_MTX3D_Mul(&rx, &ry, &rxy);
    MPL_MTX3D_Mul(&rxy, &rz, &a);
    MPL_Matrix3D s, sh, rs, m;
    MPL_MTX3D_SetScale(&s, 2, 2, 2);
    MPL_MTX3D_SetShift(&sh, 5, 6, 7);
    MPL_MTX3D_Mul(&a, &s, &rs);
    MPL_MTX3D_Mul(&sh, &rs, &m);
    double scale;
    MPL_Vec3 angles, shift;
    MPL_MTX3D_Decompose(&m, &scale, &angles, &shift);
    EXPECT_NEAR(scale, 2.0, 1e-12);
    EXPECT_NEAR(shift.x, 5, 1e-12);
    EXPECT_NEAR(shift.z, 7, 1e-12);
    EXPECT_NEAR(angles.x, 10, 1e-9);
    EXPECT_NEAR(angles.y, 20, 1e-9);
    EXPECT_NEAR(angles.z, 30, 1e-9);

    // Element (row, column) lands at column * 4 + row, so the x shift from row 0, column 3 is at 3
    // * 4 + 0 = 12. Unflattening must restore the matrix bit for bit.
    double flat[16];
    MPL_MTX3D_TransposeAndFlatten(&m, flat);
    EXPECT_EQ(flat[12], 5.0); // translation in the last column block
    MPL_Matrix3D un;
    MPL_MTX3D_TransposeAndUnflatten(flat, &un);
    EXPECT_EQ(memcmp(&un, &m, sizeof m), 0);

    MPL_Vec3 z = {0, 0, 1}, xAxis = {1, 0, 0}, yAxis = {0, 1, 0}, r;
    // A quarter turn about z takes the x axis to y. The setter has to replace the whole matrix:
    // with the shift of 5, 6, 7 still in m, r.x would not be 0.
    MPL_MTX3D_SetRotateByAxis(&m, &z, 90);
    MPL_MTX3D_PtMul(&m, &xAxis, &r);
    EXPECT_NEAR(r.x, 0, 1e-12);
    EXPECT_NEAR(r.y, 1, 1e-12);
    // The rotation built from two points carries the first onto the second.
    MPL_MTX3D_SetRotateByPoints(&m, &xAxis, &yAxis);
    MPL_MTX3D_PtMul(&m, &xAxis, &r);
    EXPECT_NEAR(r.y, 1, 1e-12);
    MPL_Box3D box = {{0, 0, 0}, {1, 2, 3}}, ob;
    // Moving by 1 takes the upper z of the box from 3 to 4.
    MPL_MTX3D_SetShift(&m, 1, 1, 1);
    MPL_MTX3D_BoxMul(&m, &box, &ob);
    EXPECT_EQ(ob.hi.z, 4.0);

    // 9 + 16 + 144 = 169, whose root is exactly 13. A null vector answers -1, which no real length
    // can be.
    MPL_Vec3 v = {3, 4, 12};
    EXPECT_EQ(MPL_VectorMagnitude(&v), 13.0);
    EXPECT_EQ(MPL_VectorMagnitude(nullptr), -1.0);
    MPL_VectorNormalize(&v);
    EXPECT_NEAR(MPL_VectorMagnitude(&v), 1.0, 1e-15);
}

TEST(Mpl3D, PlanesAndLines) {
    // z = 5 written with a normal of length 2: the projection lands on the plane.
    MPL_Plane pl = {0, 0, 2, -10};
    // The plane's equation gives 2 * 9 - 10 = 8 for this point. Divided by the normal's length 2,
    // that is a distance of 4, so z goes from 9 to 5. Leaving out the division would miss the
    // plane.
    MPL_Vec3 p = {1, 2, 9}, o;
    ASSERT_EQ(MPL_ProjectPointToPlane(&p, &o, &pl), 0);
    EXPECT_NEAR(o.x, 1, 1e-12);
    EXPECT_NEAR(o.z, 5, 1e-12);
    // A zero normal describes no plane, so projection and distance both answer -1.
    MPL_Plane none = {0, 0, 0, 1};
    EXPECT_EQ(MPL_ProjectPointToPlane(&p, &o, &none), -1);
    double d;
    ASSERT_EQ(MPL_DistPointToPlane(&p, 0, 0, 2, -10, &d), 0);
    EXPECT_NEAR(d, 4, 1e-12);
    EXPECT_EQ(MPL_DistPointToPlane(&p, 0, 0, 0, 1, &d), -1);
    // The line is the x axis, so the 5 along it does not count and the distance is the root of 3 *
    // 3 + 4 * 4, which is 5. Two equal points give no direction and are refused.
    MPL_Vec3 a = {0, 0, 0}, b = {10, 0, 0}, q = {5, 3, 4};
    ASSERT_EQ(MPL_DistPointToLine(&a, &b, &q, &d), 0);
    EXPECT_NEAR(d, 5, 1e-12);
    EXPECT_EQ(MPL_DistPointToLine(&a, &a, &q, &d), -1);

    // The code tells how the segment meets the plane: 1 for a crossing between its ends, 2 for a
    // start on the plane, 3 for no meeting, be it parallel or too short.
    char code = 0;
    MPL_Vec3 hit;
    // The segment runs from z = 0 to z = 10 and the plane is z = 5, so it is hit halfway.
    MPL_IntersectLineAndPlane(0, 0, 0, 0, 0, 10, &hit, 0, 0, 1, -5, &code);
    EXPECT_EQ(code, 1);
    EXPECT_NEAR(hit.z, 5, 1e-12);
    MPL_IntersectLineAndPlane(0, 0, 1, 10, 0, 1, &hit, 0, 0, 1, -5, &code); // parallel
    EXPECT_EQ(code, 3);
    MPL_IntersectLineAndPlane(0, 0, 5, 1, 1, 9, &hit, 0, 0, 1, -5, &code); // starts on it
    EXPECT_EQ(code, 2);
    MPL_IntersectLineAndPlane(0, 0, 0, 0, 0, 1, &hit, 0, 0, 1, -5, &code); // stops short
    EXPECT_EQ(code, 3);
}

TEST(Mpl3D, WindowAndModel) {
    MPL_View3D v = {2.0, 10.0, 20.0, 0.5, 1.0, -2.0};
    MPL_Rect r = {0, 99, 0, 99};
    int32_t pt[2] = {40, 19};
    double model[2];
    EXPECT_EQ(MPL_DISPtoMODEL(&r, &v, pt, model), 1);
    EXPECT_DOUBLE_EQ(model[0], 30.0);
    EXPECT_DOUBLE_EQ(model[1], 20.0);
    int32_t disp[2];
    double in[2] = {3.2, 4.9};
    // This direction works without a window rectangle, and the result is in whole pixels.
    EXPECT_EQ(MPL_MODELtoDISP(nullptr, &v, in, disp), 1);
    EXPECT_EQ(disp[0], 8);
    EXPECT_EQ(disp[1], -5);
    // With both zooms at 0 there is no scale to divide by. The call answers 0 and also clears the
    // model point, which still held 30 from before.
    v.zoom = v.dispZoom = 0;
    EXPECT_EQ(MPL_DISPtoMODEL(&r, &v, pt, model), 0);
    EXPECT_EQ(model[0], 0.0);
    EXPECT_EQ(MPL_MODELtoDISP(nullptr, &v, in, disp), 0);
    EXPECT_EQ(MPL_DISPtoMODEL(&r, nullptr, pt, model), 0);
}

} // namespace
