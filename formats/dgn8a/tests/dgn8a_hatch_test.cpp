// Hatching through the converter: pattern records from the linkage, their numbering per
// reader across pages, hatched polygons of shapes and ellipses.
#include "dgn8a_test_util.h"

#include <cmath>

using namespace dgn8a;
using namespace dgn8atest;

namespace {

constexpr uint16_t kPattern = 32040;

std::string Single(uint16_t kind, double spacing, double angle, int32_t colour) {
    return Le16(kind) + Zeros(2) + Dbl({spacing, angle}) + Zeros(4) + Le32(77) + Le32(uint32_t(colour));
}
std::string Cross(uint16_t kind, double s1, double a1, double s2, double a2, int32_t colour) {
    return Le16(kind) + Zeros(2) + Dbl({s1, a1, s2, a2}) + Zeros(4) + Le32(77) + Le32(uint32_t(colour));
}

const HatchPattern* Table(MemoryReader& m) { return static_cast<const HatchPattern*>(m.r.desc->hatchTable); }

void* Square3D() { return Points3D({0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 0}); }
void* Circle3D(double radius) {
    return Decoded(Dbl({radius, radius, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(Dgn8Hatch, PatternRecordsFromTheLinkage) {
    MemoryReader m;
    m.Run(6, Points({0, 0, 10, 0, 10, 10, 0, 10, 0, 0}), Range(1), Links({{kPattern, Single(0x0B8F, 5, 1.5707963267948966, 3)}}));
    m.Run(6, Square3D(), Range(1), Links({{kPattern, Cross(0x1B8F, 10, 0.5, 20, 1.0, 2)}}), 1, 4);
    const HatchPattern* one = EGF_GetHatchPattern(const_cast<HatchPattern*>(Table(m)), "DGN8_HATCH1", 0);
    const HatchPattern* two = EGF_GetHatchPattern(const_cast<HatchPattern*>(Table(m)), "DGN8_HATCH2", 0);
    ASSERT_TRUE(one);
    ASSERT_TRUE(two);
    // The truncated pi: a quarter turn is a hair over 90 degrees.
    EXPECT_NEAR(one->angle, 90.0000000054, 1e-9);
    EXPECT_GT(one->angle, 90.000000005);
    EXPECT_EQ(one->spacing, 1.0);
    EXPECT_EQ(one->secondSpacing, 0);
    EXPECT_EQ(one->secondAngle, 0);
    EXPECT_EQ(one->doublePass, 0x0B8Fu);
    EXPECT_EQ(one->colour, 0xFF0000u);
    EXPECT_EQ(two->doublePass, 1u);
    EXPECT_DOUBLE_EQ(two->spacing, 2.0);
    EXPECT_DOUBLE_EQ(two->secondSpacing, 4.0);
    EXPECT_DOUBLE_EQ(two->secondAngle, 1.0 * 57.29577951654374);
    EXPECT_EQ(two->colour, 0x00FF00u);
    // Each shape: its hatched polygon, then its outline.
    const auto made = m.Made();
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0]->type, uint32_t(EEL_TYPE_POLYGON));
    EXPECT_EQ(made[0]->u.polygon.hatchStyle, uint32_t(one->number));
    EXPECT_EQ(made[0]->u.polygon.area.areaFlags & 0xFFFu, 4u);
    EXPECT_EQ(made[0]->u.polygon.pointCount, 5u);
    EXPECT_EQ(made[2]->type, uint32_t(EEL_TYPE_POLYGON));
    EXPECT_EQ(made[2]->attribute, 4u);
    EXPECT_EQ(made[2]->u.polygon.hatchStyle, uint32_t(two->number));

    // The next page of the same reader goes on numbering.
    PageLayer next;
    m.r.desc = next.desc();
    m.r.target = m.r.desc->root;
    m.r.map = next.map();
    m.Run(6, Square3D(), Range(1), Links({{kPattern, Single(0x0B8F, 5, 0, 3)}}), 1);
    EXPECT_TRUE(EGF_GetHatchPattern(static_cast<HatchPattern*>(next.desc()->hatchTable), "DGN8_HATCH3", 0));
    EXPECT_EQ(m.r.hatch.Counter(), 4);
}

TEST(Dgn8Hatch, NoHatchingKindAndEllipses) {
    MemoryReader m;
    // 0x8BA1: no pattern, no polygon, and the ellipse's transform is gone again.
    const int32_t depth = m.r.stack.Depth();
    m.Run(15, Circle3D(10), Range(1), Links({{kPattern, Single(0x8BA1, 5, 0, 3)}}), 1);
    EXPECT_EQ(m.Count(), 0u);
    EXPECT_EQ(m.r.stack.Depth(), depth);
    EXPECT_FALSE(EGF_GetHatchPattern(const_cast<HatchPattern*>(Table(m)), "DGN8_HATCH1", 0));
    m.Run(6, Square3D(), Range(1), Links({{kPattern, Single(0x8BA1, 5, 0, 3)}}), 1);
    ASSERT_EQ(m.Count(), 1u);
    EXPECT_EQ(m.Last()->type, uint32_t(EEL_TYPE_POLYLINE));

    // A hatched circle of radius 10: 33 points, the last on the first, only the polygon.
    m.Run(15, Circle3D(10), Range(1), Links({{kPattern, Single(0x0B8F, 5, 0, 3)}}), 1);
    EXPECT_EQ(m.r.stack.Depth(), depth);
    ASSERT_EQ(m.Count(), 2u);
    const EEL_POLYGON& g = m.Last()->u.polygon;
    ASSERT_EQ(g.pointCount, 33u);
    EXPECT_EQ(g.points[0].x, g.points[32].x);
    EXPECT_EQ(g.points[0].y, g.points[32].y);
    EXPECT_EQ(g.points[0].x, 10 * 4096);
    EXPECT_NEAR(g.points[8].y, -10 * 4096, 1);

    // A 2D ellipse with a pattern linkage first refers to its pattern, fill style 4.
    MemoryReader e;
    e.Run(15, Decoded(Dbl({10, 5, 0, 0, 0})), Range(1), Links({{kPattern, Single(0x0B8F, 5, 0, 3)}}));
    ASSERT_EQ(e.Count(), 1u);
    EXPECT_EQ(e.Last()->u.ellipse.area.areaFlags & 0xFu, 4u);
    EXPECT_EQ(e.Last()->u.ellipse.hatchStyle, uint32_t(e.r.hatch.LastPattern()));
    EXPECT_GT(e.r.hatch.LastPattern(), 0);
    // A short linkage reads zeros for what it does not hold.
    e.Run(15, Decoded(Dbl({10, 5, 0, 0, 0})), Range(1), Links({{kPattern, Le16(0x0B8F)}}));
    EXPECT_EQ(e.Last()->u.ellipse.area.areaFlags & 0xFu, 4u);
}

}  // namespace
