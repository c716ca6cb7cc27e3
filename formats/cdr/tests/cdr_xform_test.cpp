// The view transform of primitives beside a numpy reference of its formulas: points, radii
// and arc angles through scale, rotations, mirrors and flag A4, in the float and the double
// form of the view and of the primitive.
#include "cdr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Case {
    bool dbl;
    double s, ox, oy, a, b, m1, m2;
    bool a4;
    int type;
    double x, y, r, a1, a2;
};

std::vector<double> Ours(const Case& c) {
    CdrReader r{};
    CdrViewTransform& v = r.s.view;
    v.isDouble = c.dbl;
    if (c.dbl) {
        v.md[2] = c.ox, v.md[5] = c.oy, v.rotationA = c.a, v.rotationB = c.b, v.scaled = c.s;
    } else {
        v.mf[2] = float(c.ox), v.mf[5] = float(c.oy), v.rotAf = float(c.a), v.rotBf = float(c.b), v.scalef = float(c.s);
    }
    v.mirror[0] = c.m1, v.mirror[1] = c.m2;
    v.placeScale = 1.0, v.placeScalef = 1.0f;
    CdrPrimitive p{};
    p.h.type = uint16_t(c.type);
    p.h.precision = c.dbl;
    p.entityFlagsA = c.a4 ? kFlagA4 : 0;
    if (c.dbl) {
        p.pd[0][0] = c.x, p.pd[0][1] = c.y, p.rd[0] = c.r, p.rd[1] = c.a1, p.rd[2] = c.a2;
    } else {
        p.pf[0][0] = float(c.x), p.pf[0][1] = float(c.y), p.rf[0] = float(c.r), p.rf[1] = float(c.a1),
        p.rf[2] = float(c.a2);
    }
    cdr_PlacePrimitive(&r, &p);
    if (c.dbl) return {p.pd[0][0], p.pd[0][1], p.rd[0], p.rd[1], p.rd[2]};
    return {p.pf[0][0], p.pf[0][1], p.rf[0], p.rf[1], p.rf[2]};
}

std::vector<std::vector<double>> Reference(const std::vector<Case>& cases) {
    std::string in;
    char line[512];
    for (const Case& c : cases) {
        snprintf(line, sizeof line, "%s %.17g %.17g %.17g %.17g %.17g %.17g %.17g %d %d %.17g %.17g %.17g %.17g %.17g\n",
                 c.dbl ? "d" : "f", c.s, c.ox, c.oy, c.a, c.b, c.m1, c.m2, c.a4 ? 1 : 0, c.type, c.x, c.y, c.r, c.a1,
                 c.a2);
        in += line;
    }
    const std::string input = ::testing::TempDir() + "/cdr_xform_in.txt";
    FILE* f = fopen(input.c_str(), "w");
    if (!f) return {};
    fputs(in.c_str(), f);
    fclose(f);
    FILE* p = popen(("/usr/bin/python3 " CDR_TEST_DIR "/cdrxform.py < '" + input + "'").c_str(), "r");
    if (!p) return {};
    std::vector<std::vector<double>> out;
    while (fgets(line, sizeof line, p)) {
        std::istringstream w(line);
        std::vector<double> v;
        double d;
        while (w >> d) v.push_back(d);
        out.push_back(v);
    }
    pclose(p);
    remove(input.c_str());
    return out;
}

TEST(CdrViewTransform, PointsRadiiAndAnglesEqualTheReference) {
    std::vector<Case> cases;
    for (bool dbl : {false, true}) {
        // scale 2, no turn: 2p + O, y negated, radii doubled
        cases.push_back({dbl, 2, 10, -4, 0, 0, 2, 2, false, 4, 1.5, 2.5, 1.25, 0.1, 0.7});
        cases.push_back({dbl, 2, 10, -4, 0, 0, 2, 2, false, 1, -3, 7, 0, 0, 0});
        // turned, with a second rotation
        cases.push_back({dbl, 0.75, 3.5, 1.25, 0.6, 0.2, 1, 1, false, 4, 4, -2, 3, 0.25, 2.5});
        cases.push_back({dbl, 1.5, -2, 6, 1.1, 1.1, 1, 1, false, 3, 0.3, 0.9, 0.5, 0, 0});
        // mirrored in y (first factor), in x (second), both
        cases.push_back({dbl, 1, 5, 5, 0.4, 0, -1, 1, false, 4, 2, 3, 1, 0.2, 1.4});
        cases.push_back({dbl, 3, 5, 5, 0.4, 0.1, 1, -1, false, 4, 2, 3, 1, 0.2, 1.4});
        cases.push_back({dbl, 2, -1, 2, 2.5, 0.5, -2, -2, false, 1, 8, -9, 0, 0, 0});
        // flag A4: only y negated, radius and angles kept
        cases.push_back({dbl, 2, 10, -4, 0.6, 0, -1, 1, true, 4, 1.5, 2.5, 1.25, 0.1, 0.7});
    }
    const auto want = Reference(cases);
    ASSERT_EQ(want.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::vector<double> got = Ours(cases[i]);
        ASSERT_EQ(want[i].size(), got.size()) << i;
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_LE(std::fabs(got[k] - want[i][k]), 1e-9 * std::max(1.0, std::fabs(want[i][k])))
                << "case " << i << " value " << k << ": " << got[k] << " vs " << want[i][k];
    }
}

TEST(CdrViewTransform, NestedTransformsCompose) {
    CdrViewTransform outer{}, nested{};
    outer.isDouble = nested.isDouble = 1;
    outer.scaled = 2, outer.rotationA = 0.5;
    nested.scaled = 1.5, nested.rotationA = 0.25, nested.rotationB = 0.0, nested.md[5] = 3;
    nested.mirror[0] = -1, nested.mirror[1] = 1;
    cdr_ComposeNestedTransform(&nested, &outer);
    EXPECT_EQ(nested.md[5], -3);
    EXPECT_EQ(nested.scaled, 3);
    EXPECT_EQ(nested.rotationA, 0.75);
    EXPECT_EQ(nested.mirror[0], 1);
    EXPECT_EQ(nested.mirror[1], -1);
}

// A reference's transform is made in one form and copied into the other, so views of either
// precision place by the same numbers; the copy goes from whichever form is the valid one.
TEST(CdrViewTransform, TheReferenceTransformFillsTheOtherForm) {
    auto r = std::make_unique<CdrReader>();
    CdrViewTransform& v = r->s.view;
    const float m[6] = {2, 0.5f, 3, 0.5f, 2, -4};
    for (int k = 0; k < 6; ++k) v.mf[k] = m[k];
    v.rotAf = v.rotBf = 0.5f, v.scalef = 2, v.placeScalef = 1;
    cdr_SetReferenceTransform(r.get());
    for (int k = 0; k < 6; ++k) EXPECT_EQ(v.md[k], double(m[k])) << k;
    EXPECT_EQ(v.rotationA, 0.5);
    EXPECT_EQ(v.rotationB, 0.5);
    EXPECT_EQ(v.scaled, 2.0);
    EXPECT_EQ(v.placeScale, 1.0);
    v.isDouble = 1, v.md[2] = 0.1, v.scaled = 0.3;
    cdr_SetReferenceTransform(r.get());
    EXPECT_EQ(v.mf[2], 0.1f);
    EXPECT_EQ(v.scalef, 0.3f);
    EXPECT_EQ(v.mf[0], 2.0f);
}

}  // namespace
