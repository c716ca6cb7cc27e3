// Hatch tables and lattices: names compared without case, the lattice's start line, the
// segments over a MER, and line elements clipped by a boundary of lines.
#include "eelint.h"
#include "vx/egf_shapes.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace {

// Builds small hatch records and boundaries and checks how they are stored by name, spread as
// lines over a bounding rectangle and clipped to a group of lines. Coordinates are integers with
// 4096 units to the pixel, while spacings, dashes and the rectangle intersections are in pixels.
// Lattice calls hand back an array of points read in pairs, and group calls an object holding line
// elements; the caller frees either one.
HatchPattern Family(const char* name, double angle, double spacing, uint32_t unit = MPL_UNIT_PIXELS) {
    HatchPattern r{};
    snprintf(r.name, sizeof r.name, "%s", name);
    r.angle = angle;
    r.spacing = spacing;
    r.offsetUnit = unit;
    r.penWidth = {14, 0, 1.0};
    r.colour = 0xFFFFFF;
    return r;
}

// Corners run around the square in order. The bounding rectangle is computed after the points are
// in place, because the lattice tests hand this polygon over as the area to cover.
EEL_OBJECT* Square(int32_t x0, int32_t y0, int32_t side) {
    EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_POLYGON);
    p->u.polygon.points = static_cast<EEL_POINT*>(RMM_AllocName(4, sizeof(EEL_POINT), VX_HERE));
    EEL_POINT c[4] = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    memcpy(p->u.polygon.points, c, sizeof c);
    p->u.polygon.pointCount = 4;
    EGF_CalcPolygonMer(p, nullptr);
    return p;
}

TEST(HatchTable, NamesIgnoreCaseAndLiteralsAreFound) {
    HatchPattern* table = nullptr;
    HatchPattern a = Family("Brick", 0, 10), b = Family("BRICK", 90, 10), c = Family("stone", 45, 5);
    EXPECT_EQ(EGF_AddHatchPattern(&table, &a), 0);
    EXPECT_STREQ(table->name, "Brick");   // alone in the table, it keeps its case
    // The result is the pattern's index: this name equals the first without case, so the record
    // joins pattern 0 as a second line, while "stone" opens pattern 1.
    EXPECT_EQ(EGF_AddHatchPattern(&table, &b), 0);
    EXPECT_EQ(EGF_AddHatchPattern(&table, &c), 1);
    // Two links build the table: nextLine leads to further lines of the same pattern, nextPattern
    // to the next pattern.
    ASSERT_NE(table->nextLine, nullptr);
    EXPECT_EQ(table->nextLine->angle, 90.0);
    EXPECT_EQ(table->nextLine->number, 0u);
    // Joining a second line turned the stored name into capitals, in the head as well as in the
    // new record.
    EXPECT_STREQ(table->name, "BRICK");
    EXPECT_STREQ(table->nextLine->name, "BRICK");
    // A literal is only read.
    EXPECT_EQ(EGF_GetHatchPattern(table, "stone", 0), table->nextPattern);
    EXPECT_EQ(EGF_GetHatchPattern(table, "brick", 0), table);
    // Without a name the index decides, and an index past the last pattern gives null.
    EXPECT_EQ(EGF_GetHatchPattern(table, nullptr, 1), table->nextPattern);
    EXPECT_EQ(EGF_GetHatchPattern(table, nullptr, 2), nullptr);
    EXPECT_EQ(EGF_GetHatchPattern(table, "none", 0), nullptr);
    // An existing name adds nothing as a whole pattern.
    HatchPattern head = Family("STONE", 0, 1);
    // Returns the index of the existing "stone" and leaves that pattern with its single line.
    EXPECT_EQ(EGF_AddVCHatchPattern(&table, &head), 1);
    EXPECT_EQ(table->nextPattern->nextLine, nullptr);
    EXPECT_EQ(EGF_RemoveHatchStylePatterns(table, "Brick", 0), 0);
    // The table is passed by value, so its head record stays and the line behind it goes; a second
    // call finds nothing to remove and returns -1.
    EXPECT_EQ(table->nextLine, nullptr);
    EXPECT_EQ(EGF_RemoveHatchStylePatterns(table, "Brick", 0), -1);
    EXPECT_EQ(EGF_RemoveHatchStylePatterns(nullptr, "Brick", 0), -1);
    EGF_DestroyHatchTable(table);
}

TEST(HatchLattice, NinetyDegreesStartAtTheLeftEdgeAndZeroStepsGiveNothing) {
    EEL_OBJECT* sq = Square(4096 * 100, 4096 * 200, 4096 * 95);
    HatchPattern v = Family("V", 90, 10);
    int32_t n = 0;
    uint8_t mode = 0;
    EEL_POINT* pts = EGF_CalcHatchLines(sq, nullptr, nullptr, &v, &n, &mode);
    ASSERT_NE(pts, nullptr);
    // The mode goes out through the parameter; the record passed in is left as it was.
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(v.mode, 0);   // the record keeps its pair mode
    std::set<int32_t> xs;
    for (int32_t i = 0; i < n; i += 2) {
        EXPECT_EQ(pts[i].x, pts[i + 1].x);   // vertical
        xs.insert(pts[i].x);
    }
    EXPECT_EQ(*xs.begin(), 4096 * 100);
    EXPECT_EQ(xs.size(), 10u);   // 100, 110, ... 190
    for (int32_t x : xs) EXPECT_EQ((x - 4096 * 100) % (4096 * 10), 0);
    RMM_Free(pts);

    HatchPattern zero = Family("Z", 30, 0);
    // A spacing of 0 could not advance from line to line. The call returns null and also resets n,
    // which still holds the count from before.
    EXPECT_EQ(EGF_CalcHatchLines(sq, nullptr, nullptr, &zero, &n, nullptr), nullptr);
    EXPECT_EQ(n, 0);
    EEL_DestroyObject(sq);
}

TEST(HatchLattice, HorizontalFamilyFirstLineAndBothSweeps) {
    EEL_OBJECT* sq = Square(0, 4096 * 3, 4096 * 95);   // ymin 3, ymax 98
    HatchPattern h = Family("H", 0, 10);
    int32_t n = 0;
    EEL_POINT* pts = EGF_CalcHatchLines(sq, nullptr, nullptr, &h, &n, nullptr);
    ASSERT_NE(pts, nullptr);
    // A multiset keeps repeats, since the number of segments on the first line is part of the
    // check.
    std::multiset<int32_t> ys;
    for (int32_t i = 0; i < n; i += 2) ys.insert(pts[i].y);
    // Lines at ymin + ((ymax - ymin) mod spacing) = 8, 18, ... 98; the first comes twice.
    EXPECT_EQ(*ys.begin(), 4096 * 8);
    EXPECT_GE(ys.count(4096 * 8), 4u);   // two halves in each sweep
    // With ymin 3 and ymax 98, 95 mod 10 = 5 puts the first line at 3 + 5 = 8, and steps of 10
    // then end exactly on ymax.
    EXPECT_EQ(*ys.rbegin(), 4096 * 98);
    RMM_Free(pts);
    EEL_DestroyObject(sq);
}

TEST(HatchGeometry, SegmentsAgainstMersAndSegments) {
    EEL_MER m{0, 4096 * 10, 0, 4096 * 10};
    EGF_DPOINT a{}, b{};
    EEL_POINT left[2] = {{-4096 * 5, 0}, {-4096 * 2, 4096 * 5}};
    EXPECT_EQ(EEL_LineMerIntersect(&m, left, &a, &b), 0);
    EEL_POINT across[2] = {{-4096 * 5, 4096 * 5}, {4096 * 15, 4096 * 5}};
    EXPECT_EQ(EEL_LineMerIntersect(&m, across, &a, &b), 1);
    // The crossing points come out in pixels, and their order is left open by taking the smaller
    // and the larger.
    EXPECT_DOUBLE_EQ(std::min(a.x, b.x), 0);
    EXPECT_DOUBLE_EQ(std::max(a.x, b.x), 10);
    EXPECT_DOUBLE_EQ(a.y, 5);
    EEL_POINT corner[2] = {{-4096 * 5, 4096 * 5}, {4096 * 5, -4096 * 5}};   // touches (0, 0)
    // Touching the rectangle in a single corner counts as a hit.
    EXPECT_EQ(EEL_LineMerIntersect(&m, corner, &a, &b), 1);
    EXPECT_EQ(EEL_LineMerIntersect(nullptr, corner, &a, &b), 1);

    EEL_POINT p{}, q{};
    EEL_POINT s1[2] = {{0, 0}, {4096 * 10, 4096 * 10}}, s2[2] = {{0, 4096 * 10}, {4096 * 10, 0}};
    EXPECT_EQ(EEL_Intersect(s1, s2, &p, &q), 1);
    EXPECT_EQ(p.x, 4096 * 5);
    EXPECT_EQ(p.y, 4096 * 5);
    EEL_POINT h1[2] = {{0, 0}, {4096 * 10, 0}}, h2[2] = {{4096 * 5, 0}, {4096 * 15, 0}};
    EXPECT_EQ(EEL_Intersect(h1, h2, &p, &q), 0);
    EEL_POINT v1[2] = {{0, 0}, {0, 4096 * 10}}, v2[2] = {{0, 4096 * 2}, {0, 4096 * 8}};
    // Vertical segments on one line share the stretch from 2 to 8; the result 2 says that both p
    // and q were filled with its ends.
    EXPECT_EQ(EEL_Intersect(v1, v2, &p, &q), 2);
    EXPECT_EQ(p.y, 4096 * 2);
    EXPECT_EQ(q.y, 4096 * 8);
}

TEST(HatchGroups, LinesOfASquareBoundaryStayInside) {
    const int32_t side = 4096 * 100, x0 = 4096 * 20, y0 = 4096 * 30;
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_POINT c[4] = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    for (int i = 0; i < 4; ++i) {
        EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_LINE);
        l->u.line.start = c[i];
        // The modulo joins the last corner to the first and closes the boundary.
        l->u.line.end = c[(i + 1) % 4];
        EEL_StoreObject(group, l, nullptr);
    }
    for (double s : {7.0, 10.0, 33.0}) {
        HatchPattern f = Family("G", 0, s);
        // The same group serves all three spacings, so a call must leave the boundary intact; its
        // result is a separate object destroyed at the end of the round.
        EEL_OBJECT* out = EEL_DiscretizeHatchGroupVer2(nullptr, group, &f);
        ASSERT_NE(out, nullptr);
        std::set<int32_t> ys;
        int lines = 0;
        EEL_OBJECT* cursor = nullptr;
        while (EEL_GetNextObject(out, &cursor, EEL_FILTER_ALL) && cursor) {
            ASSERT_EQ(cursor->type, uint32_t(EEL_TYPE_LINE));
            for (const EEL_POINT& p : {cursor->u.line.start, cursor->u.line.end}) {
                // One pixel of slack, 4096 units, allows for rounding at the clipped ends.
                EXPECT_GE(p.x, x0 - 4096);
                EXPECT_LE(p.x, x0 + side + 4096);
                EXPECT_GE(p.y, y0 - 4096);
                EXPECT_LE(p.y, y0 + side + 4096);
            }
            EXPECT_EQ(cursor->u.line.start.y, cursor->u.line.end.y);
            ys.insert(cursor->u.line.start.y);
            // On the lattice through the origin.
            EXPECT_EQ(cursor->u.line.start.y % int32_t(s * 4096), 0) << s;
            ++lines;
        }
        int want = int(std::floor(100.0 / s));
        // The expected counts are 14, 10 and 3. One more or less is allowed, as with spacing 10
        // both edges, 30 and 130, lie on the lattice and may give 11 lines.
        EXPECT_NEAR(double(ys.size()), want, 1.0) << s;
        EXPECT_GT(lines, 0);
        EEL_DestroyObject(out);
    }
    EEL_DestroyObject(group);
}

TEST(HatchGroups, DashedFamiliesLeaveGaps) {
    const int32_t side = 4096 * 100;
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_POINT c[4] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
    for (int i = 0; i < 4; ++i) {
        EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_LINE);
        l->u.line.start = c[i];
        l->u.line.end = c[(i + 1) % 4];
        EEL_StoreObject(group, l, nullptr);
    }
    HatchPattern f = Family("D", 0, 10);
    f.dashCount = 2;
    // A positive length is drawn and a negative one is a gap, so the pattern repeats every 10
    // pixels.
    f.dashes[0] = 5;
    f.dashes[1] = -5;
    EEL_OBJECT* out = EEL_DiscretizeHatchGroupVer2(nullptr, group, &f);
    double drawn = 0;
    int pieces = 0;
    EEL_OBJECT* cursor = nullptr;
    while (EEL_GetNextObject(out, &cursor, EEL_FILTER_ALL) && cursor) {
        drawn += std::fabs(double(cursor->u.line.end.x) - cursor->u.line.start.x);
        ++pieces;
    }
    // About ten lines of 100 pixels with a dash every 10 make roughly 100 pieces; undashed lines
    // would give far fewer.
    EXPECT_GT(pieces, 50);
    // About half of each line is drawn.
    EXPECT_NEAR(drawn / (10.0 * side), 0.5, 0.15);
    EEL_DestroyObject(out);
    EEL_DestroyObject(group);
}

} // namespace
