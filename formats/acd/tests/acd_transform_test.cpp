// Drawing transforms beside ezdxf's object coordinate systems and block references, and the
// arc, mirror and work-coordinate cases of the transforms.
#include "driver/acd_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs ezdxf_transforms.py on the case lines and returns one row of numbers for each line it
// prints. stderr is read with stdout, so a Python error turns into rows of the wrong count or
// length, which the callers' size assertions catch; a temporary file that can't be made returns no
// rows and fails the same way.
std::vector<std::vector<double>> Ezdxf(const std::string& cases) {
    std::vector<std::vector<double>> rows;
    const char* base = getenv("VX_TEST_TMP");
    std::string dir = base && *base ? base : ::testing::TempDir();
    std::string in = dir + "/acd-ezdxf-XXXXXX";
    // mkstemp replaces the X's in the string itself, so `in` then holds the real name that is
    // written, read and unlinked below.
    const int fd = mkstemp(in.data());
    if (fd < 0) return rows;
    close(fd);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(in) << cases;
    const std::string cmd = "/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_transforms.py < '" + in + "' 2>&1";
    std::string text;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
        pclose(p);
    }
    unlink(in.c_str());
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        std::vector<double> row;
        // Reading stops at the first word that is not a number, so a line of text gives an empty
        // or short row.
        for (double v; f >> v;) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

bool HaveEzdxf() {
    // Python is started once per process; later calls reuse the stored answer.
    static const bool have = system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0;
    return have;
}

TEST(AcdTransforms, ArbitraryAxesEqualEzdxfsObjectCoordinateSystems) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    // Components of 1/64 give or take 1e-9 lie close to the limit where DXF's arbitrary axis
    // algorithm changes its helper axis from world Y to world Z. Several normals are not of unit
    // length, so the matrix must not depend on that.
    const double normals[][3] = {{0, 0, -1},         {1.0 / 64 + 1e-9, 0, 1}, {1.0 / 64 - 1e-9, 0, 1},
                                 {1e-12, 0, 1},       {0, 1.0 / 64 + 1e-9, 1}, {1, 0, 0},
                                 {0, -1, 0},          {0.3, -0.4, 0.8},        {-2, 5, -7},
                                 {1e-9, 1e-9, -3}};
    std::ostringstream cases;
    // 17 significant digits carry a double through text unchanged; the default 6 would give Python
    // other inputs and exceed the 1e-12 tolerance.
    cases.precision(17);
    for (const auto& n : normals) cases << "ocs " << n[0] << " " << n[1] << " " << n[2] << "\n";
    const auto rows = Ezdxf(cases.str());
    ASSERT_EQ(rows.size(), std::size(normals));
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 9u) << i;
        AcdTransform m;
        acd_ArbitraryAxisMatrix(&m, normals[i]);
        // ezdxf prints the three axes one after another, while the matrix holds them as columns:
        // the z of the second axis is rows[i][5] and m[2][1].
        for (int axis = 0; axis < 3; ++axis)
            for (int r = 0; r < 3; ++r) EXPECT_NEAR(m.m[r][axis], rows[i][axis * 3 + r], 1e-12) << i << " " << axis;
        EXPECT_EQ(m.m[3][3], 1.0);
        EXPECT_EQ(m.m[0][3], 0.0);
    }
}

TEST(AcdTransforms, InsertsPlacePointsAsEzdxfsBlockReferences) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    std::mt19937 rng(175);
    std::uniform_real_distribution<double> coord(-1000, 1000), scale(-5, 5), angle(-720, 720), unit(-1, 1);
    struct Case {
        double ins[3], base[3], s[3], rotation, normal[3], p[3];
    };
    std::vector<Case> all;
    std::ostringstream cases;
    cases.precision(17);
    for (int i = 0; i < 200; ++i) {
        Case c{};
        for (int k = 0; k < 3; ++k) c.ins[k] = coord(rng), c.base[k] = coord(rng), c.p[k] = coord(rng);
        // Negative scales stay in, so mirrored inserts are covered; one within 0.01 of zero
        // becomes 0.5 so that no axis all but collapses.
        for (double& v : c.s) {
            v = scale(rng);
            if (std::fabs(v) < 0.01) v = 0.5;
        }
        c.rotation = angle(rng);
        // Every fourth case has a normal exactly along Z, up for i = 0, 8, 16 and down for i = 4,
        // 12, 20; random normals would hardly ever hit these.
        if (i % 4 == 0) {
            c.normal[0] = c.normal[1] = 0, c.normal[2] = i % 8 == 0 ? 1 : -1;
        } else {
            // Redrawn until the length is at least 0.1, since a shorter vector gives a poorly
            // defined direction.
            do {
                for (double& v : c.normal) v = unit(rng);
            } while (std::hypot(c.normal[0], c.normal[1], c.normal[2]) < 0.1);
        }
        all.push_back(c);
        // The script gets 16 numbers after the word: insertion point, base, scales, rotation in
        // degrees, normal and the point to place.
        cases << "insert";
        for (double v : c.ins) cases << " " << v;
        for (double v : c.base) cases << " " << v;
        for (double v : c.s) cases << " " << v;
        cases << " " << c.rotation;
        for (double v : c.normal) cases << " " << v;
        for (double v : c.p) cases << " " << v;
        cases << "\n";
    }
    const auto rows = Ezdxf(cases.str());
    ASSERT_EQ(rows.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        Case& c = all[i];
        ASSERT_EQ(rows[i].size(), 3u) << i;
        AcdTransform t;
        acd_IdentityTransform(&t);
        // t is both arguments, so the call has to work in place; starting from the identity, the
        // result is this insert's placement alone. The driver takes radians, hence the conversion.
        acd_BuildInsertTransform(&t, &t, c.ins, c.rotation * M_PI / 180.0, c.s[0], c.s[1], c.s[2], c.base, c.normal);
        double out[3];
        acd_TransformPoint(out, &t, c.p);
        // The tolerance grows with the largest coordinate: 8000 allows 8e-6, while anything below
        // 1 still allows 1e-9.
        const double size = std::max({std::fabs(rows[i][0]), std::fabs(rows[i][1]), std::fabs(rows[i][2]), 1.0});
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], rows[i][k], 1e-9 * size) << i << " " << k;
    }
}

AcdViewContext Context() {
    AcdViewContext c{};
    // A zeroed matrix would send every point to the origin, so the identity must be set after the
    // struct is cleared.
    acd_IdentityTransform(&c.transform);
    return c;
}

TEST(AcdTransforms, ArcsAndMirrorsAsATable) {
    const double q = M_PI / 2;
    struct Row {
        const char* what;
        double m00, m11;       // the context's scales
        double rx, ry, rotation, start, end;
        // Angles go in as radians and come out in millionths of a degree, so a quarter turn is
        // 90e6; radii come out at 4096 to the drawing unit.
        double wantStart, wantEnd, wantRx, wantRy;
    } rows[] = {
        {"equal angles close the ellipse", 1, 1, 2, 1, 0, 1.0, 1.0, 0, 360e6, 2 * 4096, 4096},
        {"a whole turn closes it too", 1, 1, 2, 1, 0, 0, 2 * M_PI, 0, 360e6, 2 * 4096, 4096},
        {"plain arc keeps its angles", 1, 1, 3, 3, 0, 0, q, 0, 90e6, 3 * 4096, 3 * 4096},
        {"mirror in x reflects and swaps", -1, 1, 1, 1, 0, 0, q, 90e6, 180e6, 4096, 4096},
        {"scaled context scales the radii", 2, 2, 1, 0.5, 0, 0, q, 0, 90e6, 2 * 4096, 4096},
    };
    for (const Row& r : rows) {
        AcdViewContext c = Context();
        // With m[0][0] = -1 an angle a becomes 180 - a: the arc from 0 to 90 degrees turns into
        // 180 to 90, and its ends are swapped to keep the direction, giving 90 to 180.
        c.transform.m[0][0] = r.m00, c.transform.m[1][1] = r.m11;
        double rx = r.rx, ry = r.ry, rot = r.rotation, s = r.start, e = r.end;
        acd_TransformArc(&rx, &ry, &rot, &s, &e, &c);
        EXPECT_NEAR(s, r.wantStart, 1) << r.what;
        EXPECT_NEAR(e, r.wantEnd, 1) << r.what;
        EXPECT_NEAR(rx, r.wantRx, 1e-6) << r.what;
        EXPECT_NEAR(ry, r.wantRy, 1e-6) << r.what;
    }
}

TEST(AcdTransforms, NormalsAndTheirCorners) {
    AcdTransform t, scratch;
    acd_IdentityTransform(&t);
    // (0, 0, -1): x mirrored.
    double down[3] = {0, 0, -1};
    // The arbitrary axes for (0, 0, -1) are (-1, 0, 0) and (0, 1, 0), so (1, 2, 0) lands on (-1,
    // 2, 0). scratch keeps what acd_RestoreTransform needs afterwards.
    acd_ApplyExtrusion(&t, &scratch, down);
    const double p[3] = {1, 2, 0};
    double out[3];
    acd_TransformPoint(out, &t, p);
    EXPECT_DOUBLE_EQ(out[0], -1);
    EXPECT_DOUBLE_EQ(out[1], 2);
    acd_RestoreTransform(&t, &scratch, down);
    EXPECT_EQ(t.m[0][0], 1.0);

    // Tiny components count as zero; a zero normal counts as (0, 0, 1), no NaN anywhere.
    for (auto n : {std::vector<double>{1e-12, 0, 1}, std::vector<double>{0, 0, 0}}) {
        AcdTransform u;
        acd_IdentityTransform(&u);
        // A translation makes the matrix differ from the identity, so a call that merely reset it
        // would be noticed.
        u.m[0][3] = 7;
        const AcdTransform before = u;
        acd_ApplyExtrusion(&u, &scratch, n.data());
        EXPECT_EQ(memcmp(&u, &before, sizeof u), 0);
        // The normal is corrected in the caller's array: 1e-12 is stored back as 0, and (0, 0, 0)
        // as (0, 0, 1).
        EXPECT_EQ(n[0], 0.0);
        EXPECT_EQ(n[2], 1.0);
    }
    AcdTransform a;
    const double zero[3] = {0, 0, 0};
    acd_ArbitraryAxisMatrix(&a, zero);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(a.m[r][k], r == k ? 1.0 : 0.0);
    double v[3] = {0, 0, 0};
    // Dividing by the zero length would give NaN, which compares unequal to 0.
    acd_NormalizeVector(v);
    EXPECT_EQ(v[0], 0.0);
}

TEST(AcdTransforms, WorkCoordinatesSaturateAndSkipWhatIsNotFinite) {
    AcdViewContext c = Context();
    // 1.5 * 4096 = 6144; y changes sign because work coordinates grow downwards, so -2 gives
    // +8192.
    MPL_Point p = acd_PointToWork(&c, 1.5, -2, 0);
    EXPECT_EQ(p.x, 6144);
    EXPECT_EQ(p.y, 8192);
    // Past 32 bits the coordinate stays on its own side of the page.
    p = acd_PointToWork(&c, 2147483647.0 / 4096 + 10, -1e12, 0);
    EXPECT_EQ(p.x, INT32_MAX);
    EXPECT_EQ(p.y, INT32_MAX);
    // The sign change comes before the clamp, so a huge positive y ends at INT32_MIN.
    p = acd_PointToWork(&c, -1e300, 1e300, 0);
    EXPECT_EQ(p.x, INT32_MIN);
    EXPECT_EQ(p.y, INT32_MIN);
    // The 5s show that a refused point leaves the output as it was.
    MPL_Point q{5, 5};
    EXPECT_EQ(acd_PointToWorkChecked(&c, NAN, 0, 0, &q), 0);
    EXPECT_EQ(acd_PointToWorkChecked(&c, 0, INFINITY, 0, &q), 0);
    EXPECT_EQ(q.x, 5);
    EXPECT_EQ(acd_PointToWorkChecked(&c, 1, 1, 0, &q), 1);
    EXPECT_EQ(q.x, 4096);
    // Both inputs are finite here, but 1e308 * 1e10 overflows to infinity, so the transformed
    // value has to be checked too.
    c.transform.m[0][0] = 1e308;
    EXPECT_EQ(acd_PointToWorkChecked(&c, 1e10, 0, 0, &q), 0);
}

TEST(AcdTransforms, InverseDecompositionViewportsAndHelpers) {
    AcdTransform t;
    acd_IdentityTransform(&t);
    double n[3] = {0.2, 0.3, 0.9};
    const double ins[3] = {10, 20, 30}, base[3] = {1, 2, 3};
    // The normal is not of unit length and the -3 mirrors, so the inverse must cope with a
    // negative determinant.
    acd_BuildInsertTransform(&t, &t, ins, 0.7, 2, -3, 4, base, n);
    AcdTransform inv, prod;
    ASSERT_EQ(acd_InvertTransform(&inv, &t), 0);
    // The product goes into the last argument, unlike acd_InvertTransform, whose result comes
    // first.
    acd_MultiplyTransform(&inv, &t, &prod);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(prod.m[r][k], r == k ? 1.0 : 0.0, 1e-12);
    AcdTransform singular{};
    singular.sx = singular.sy = 1;
    EXPECT_EQ(acd_InvertTransform(&inv, &singular), -1);
    // The 9s prove that a failed decomposition still writes neutral values: no shear, scales 1, no
    // rotation.
    double shear = 9, sx = 9, sy = 9, rot = 9;
    EXPECT_EQ(acd_DecomposeTransform(&singular, &shear, &sx, &sy, &rot), -1);
    EXPECT_EQ(shear, 0);
    EXPECT_EQ(sx, 1);
    EXPECT_EQ(sy, 1);
    EXPECT_EQ(rot, 0);

    // A rotation by 30 degrees and scales 2, 3 come back out.
    AcdTransform r;
    acd_IdentityTransform(&r);
    const double a = M_PI / 6;
    r.m[0][0] = 2 * cos(a), r.m[0][1] = -3 * sin(a), r.m[1][0] = 2 * sin(a), r.m[1][1] = 3 * cos(a);
    ASSERT_EQ(acd_DecomposeTransform(&r, &shear, &sx, &sy, &rot), 0);
    EXPECT_NEAR(sx, 2, 1e-12);
    EXPECT_NEAR(sy, 3, 1e-12);
    EXPECT_NEAR(rot, a, 1e-12);
    // Compared exactly: a rounding residue left in the shear would fail.
    EXPECT_EQ(shear, 0);

    // A view direction of (0, 0, 0) is plan view; the offset lands in the translation.
    AcdTransform v;
    const double offset[3] = {5, 6, 7}, target[3] = {1, 1, 1}, none[3] = {0, 0, 0};
    // The target is subtracted, then the scale applied, then the offset added: x is (2 - 1) * 2 +
    // 5 = 7.
    EXPECT_EQ(acd_BuildViewportTransform(&v, offset, target, none, 0, 2, 2, 2), 0);
    const double pt[3] = {2, 3, 1};
    double o[3];
    acd_TransformPoint(o, &v, pt);
    EXPECT_NEAR(o[0], 5 + 2 * 1, 1e-12);
    EXPECT_NEAR(o[1], 6 + 2 * 2, 1e-12);
    EXPECT_NEAR(o[2], 7, 1e-12);

    // The writer moves the pivot onto (x, y), then turns about it.
    AcdTransform w;
    acd_BuildWriterTransform(&w, nullptr, 10, 20, 2, 2, 1, 1, M_PI / 2);
    // pv is the pivot itself. pe lies 1 to its right, which scales to 2 and turns to point up,
    // hence (10, 22).
    const double pv[3] = {1, 1, 0}, pe[3] = {2, 1, 0};
    acd_TransformPoint(o, &w, pv);
    EXPECT_NEAR(o[0], 10, 1e-12);
    EXPECT_NEAR(o[1], 20, 1e-12);
    acd_TransformPoint(o, &w, pe);
    EXPECT_NEAR(o[0], 10, 1e-12);
    EXPECT_NEAR(o[1], 22, 1e-12);

    EXPECT_EQ(acd_RadiansToTenths(M_PI), 1800);
    EXPECT_EQ(acd_RadiansToTenths(-M_PI / 4), -450);
    const double p1[3] = {0, 0, 0}, p2[3] = {3, 4, 12};
    // z is ignored: 3 and 4 give 5, where all three axes would give 13.
    EXPECT_DOUBLE_EQ(acd_Distance2D(p1, p2), 5);
    double mid[3];
    acd_Midpoint(mid, p1, p2);
    EXPECT_DOUBLE_EQ(mid[2], 6);
    double rp[2] = {2, 1};
    const double centre[2] = {1, 1};
    acd_RotatePoint2D(rp, centre, M_PI / 2);
    EXPECT_NEAR(rp[0], 1, 1e-12);
    EXPECT_NEAR(rp[1], 2, 1e-12);
}

} // namespace
