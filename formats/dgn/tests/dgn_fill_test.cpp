// Filled complex shapes: the stroking of arc and ellipse members, and the fill polygon's runs,
// orientation and subpaths.
#include "dgn_common.h"
#include "dgndraw.h"
#include "dgnread.h"
#include "imgdraw.h"

#include "vx/eel.h"
#include "vx/mpl.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Exercises the drawing side on elements built in memory: stroked arcs, fill polygons, text
// modifiers, arc placement and text extents. The fill tests build a group from line and polyline
// members, hand it to dgn_BuildFilledShape and read the points and part sizes of the polygon that
// comes back; group and polygon are destroyed separately. The text extent tests work through the
// shared state of dgn_State, so they save the pointers they replace and put them back at the end.
// Expected numbers come from tables, except in the last test, where EGF_CalcTextMer gives them.
TEST(DgnFilledShapes, ArcsStrokeByTheirSize) {
    struct Case {
        const char* name;
        double rx, ry, start, end;
        size_t points;
        double step;  // degrees between points, 0: not checked
    } cases[] = {
        {"circle of 1000", 1000, 1000, 0, 360000000, 51, 360.0 / 50},
        {"arc of 10 degrees, radius 10", 10, 10, 0, 10000000, 11, 1},
        {"circle of radius 0", 0, 0, 0, 0, 51, 0},
        {"ellipse 100 by 50", 100, 50, 0, 360000000, 0, 1},
        {"ellipse 10 by 5", 10, 5, 0, 360000000, 0, 180.0 / M_PI / 17},
    };
    const EEL_POINT c{5000, 5000};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<EEL_POINT> p = dgn_StrokeArcPoints(c, k.rx, k.ry, k.start, k.end, 0.5);
        if (k.points) EXPECT_EQ(p.size(), k.points);
        // Stops here on a shorter result, because back() below needs a point.
        ASSERT_GE(p.size(), 2u);
        if (k.rx == 0) {
            for (const EEL_POINT& q : p) EXPECT_TRUE(q.x == c.x && q.y == c.y);
        }
        if (k.rx != k.ry) {
            // Elliptic: the step, and a last point at the end angle.
            const double span = 360.0 / k.step;
            // The ellipse of 100 by 50 steps by one degree and has about 361 points. The one of 10
            // by 5 steps by 3.37 degrees: 360 / 3.37 = 106.8, so 107 steps and 108 points. The
            // 1e-9 keeps rounding noise in a whole span from adding a step.
            EXPECT_NEAR(double(p.size()), ceil(span - 1e-9) + 1, 1.0);
            // The end angle is a full turn, so the last point lies at the right end of the x axis,
            // 5100 or 5010, even where the last step has to be shorter than the others.
            EXPECT_EQ(p.back().x, c.x + static_cast<int32_t>(k.rx));
            EXPECT_EQ(p.back().y, c.y);
        }
    }
    // The radius is far outside the range of a 32-bit coordinate, so only the number of points is
    // checked, not where they lie.
    EXPECT_TRUE(dgn_StrokeArcPoints(c, 1e300, 1e300, 0, 1, 0.5).size() <= 51u);
    // Each difference counts in whole units of 4096 with the rest dropped: 16383 gives 3 and 16384
    // gives 4, so the distance is 5. Keeping the rest would give about 5.66.
    EXPECT_DOUBLE_EQ(dgn_RunDistance(0, 0, 4096 * 3 + 4095, 4096 * 4), 5);
}

// The caller owns the line until it is appended; from then on the tests destroy only the group.
EEL_OBJECT* line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    e->u.line.start = {x0, y0};
    e->u.line.end = {x1, y1};
    return e;
}

EEL_OBJECT* polyline(std::vector<EEL_POINT> pts) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
    // The element gets its own RMM block, so it does not depend on pts, which goes when the
    // function returns.
    e->u.polyline.points = static_cast<EEL_POINT*>(RMM_Calloc(pts.size(), sizeof(EEL_POINT)));
    for (size_t i = 0; i < pts.size(); ++i) e->u.polyline.points[i] = pts[i];
    e->u.polyline.pointCount = static_cast<uint32_t>(pts.size());
    return e;
}

// Copies the points out; e must be a polygon, as u is read as one without a look at the type.
std::vector<EEL_POINT> pointsOf(const EEL_OBJECT* e) {
    return {e->u.polygon.points, e->u.polygon.points + e->u.polygon.pointCount};
}

TEST(DgnFilledShapes, RunsJoinEndToEndAndHolesStayOpen) {
    const DgnFillBlock fill{0x112233, 0x112233, 253, 1, 0};
    // One closed polyline: one polygon, no subpaths, the first point again at the end.
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_AppendObject(g, polyline({{0, 0}, {8192, 0}, {8192, 8192}, {0, 0}}));
    EEL_OBJECT* p = dgn_BuildFilledShape(g, fill);
    ASSERT_NE(p, nullptr);
    // Four points go in and five come out: the closing point is added even though the polyline
    // already ends where it starts.
    EXPECT_EQ(p->u.polygon.pointCount, 5u);
    EXPECT_EQ(p->u.polygon.partCount, 0u);
    // Only the low four bits are compared, and they must read 1, the fillMode of the block.
    EXPECT_EQ(p->u.polygon.area.areaFlags & 0xF, 1u);
    EXPECT_EQ(p->u.polygon.area.fillColour, 0x112233u);
    EEL_DestroyObject(p);
    EEL_DestroyObject(g);

    // A to B and C to B: the second run is reversed to start at B.
    const int32_t u = 40960;
    g = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_AppendObject(g, line(0, 0, u, 0));
    EEL_AppendObject(g, line(u, u, u, 0));
    p = dgn_BuildFilledShape(g, fill);
    ASSERT_NE(p, nullptr);
    const std::vector<EEL_POINT> ab = pointsOf(p);
    // Two lines of two points plus the closing point. The shared corner (u, 0) stays in twice, as
    // ab[1] and ab[2]; without the reversal ab[2] would be (u, u).
    ASSERT_EQ(ab.size(), 5u);
    EXPECT_EQ(ab[1].x, u);
    EXPECT_EQ(ab[2].x, u);
    EXPECT_EQ(ab[2].y, 0);
    EXPECT_EQ(ab[3].y, u);
    EXPECT_EQ(ab[4].x, 0);
    EEL_DestroyObject(p);
    EEL_DestroyObject(g);

    // A square outline, then a nested group holding a smaller square: two subpaths.
    g = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_AppendObject(g, line(0, 0, u, 0));
    EEL_AppendObject(g, line(u, 0, u, u));
    EEL_AppendObject(g, line(u, u, 0, u));
    EEL_AppendObject(g, line(0, u, 0, 0));
    EEL_OBJECT* inner = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_AppendObject(inner, polyline({{8192, 8192}, {16384, 8192}, {16384, 16384}, {8192, 8192}}));
    EEL_AppendObject(g, inner);
    p = dgn_BuildFilledShape(g, fill);
    ASSERT_NE(p, nullptr);
    // Checked first because partSizes is indexed below. The outline has 4 * 2 = 8 points and the
    // inner run its own 4, so with subpaths no closing point is added.
    ASSERT_EQ(p->u.polygon.partCount, 2u);
    EXPECT_EQ(p->u.polygon.partSizes[0], 8);
    EXPECT_EQ(p->u.polygon.partSizes[1], 4);
    EEL_DestroyObject(p);
    EEL_DestroyObject(g);

    // 2,500 lines (5,000 points) thin nothing: no fill polygon. 400 closed subpaths do.
    g = EEL_AllocObject(EEL_TYPE_GROUP);
    // The lines lie end to end in one run, and 5,000 points are over the limit of 4,000.
    for (int i = 0; i < 2500; ++i) EEL_AppendObject(g, line(i * 1000, 0, i * 1000 + 1000, 0));
    EXPECT_EQ(dgn_BuildFilledShape(g, fill), nullptr);
    EEL_DestroyObject(g);
    g = EEL_AllocObject(EEL_TYPE_GROUP);
    // Each triangle is 5,000 wide with a gap of 5,000 to the next and sits in its own nested
    // group. Together they have 1,600 points, well below the limit.
    for (int i = 0; i < 400; ++i) {
        const int32_t x = i * 10000;
        EEL_OBJECT* hole = EEL_AllocObject(EEL_TYPE_GROUP);
        EEL_AppendObject(hole, polyline({{x, 0}, {x + 5000, 0}, {x + 5000, 5000}, {x, 0}}));
        EEL_AppendObject(g, hole);
    }
    p = dgn_BuildFilledShape(g, fill);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->u.polygon.partCount, 400u);
    EEL_DestroyObject(p);
    EEL_DestroyObject(g);
}

}  // namespace

namespace {

// Packs both values low word first, the order dgn_NativeLong reads. A slant of 15 * 360000 =
// 5,400,000 = 0x005265C0 is stored as 0x65C0, 0x0052. The slant is made unsigned before the shift,
// so a negative one splits into plain bit patterns.
DgnLinkage modifiers(uint32_t flags, int32_t slant) {
    DgnLinkage l;
    l.userId = 32980;
    l.data = {uint16_t(flags), uint16_t(flags >> 16), uint16_t(uint32_t(slant)), uint16_t(uint32_t(slant) >> 16)};
    return l;
}

// Text angles are in tenths of a degree. Upright text turns the line back by 900 and each
// character forward by 900, so 300 becomes -600 and 900, and only then is the result 1. A slant of
// 15 degrees comes out as -150, with the sign turned round.
TEST(DgnTextModifiers, UprightSlantedAndStyled) {
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t slant;
        int32_t result, angle, charAngle, slantTenths;
        uint32_t face;
    } cases[] = {
        {"upright", 0x100, 0, 1, 300 - 900, 900, 0, 0},
        {"upright, bit 7", 0x300, 0, 1, 300 - 900, 900, 0, 0x80},
        {"slanted 15 degrees", 0x200, 15 * 360000, 0, 300, 0, -150, 0},
        {"style bit 6", 0x400, 0, 0, 300, 0, 0, 0x40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EEL_OBJECT* t = EEL_AllocObject(EEL_TYPE_TEXT);
        // Starts at 300 rather than 0, so that an angle overwritten instead of adjusted is
        // noticed.
        t->u.text.parms.angle = 300;
        t->u.text.parms.charAngle = 0;
        t->u.text.parms.slant = 0;
        t->u.text.parms.faceFlags = 0;
        EXPECT_EQ(dgn_ApplyTextModifiers({modifiers(k.flags, k.slant)}, t), k.result);
        EXPECT_EQ(t->u.text.parms.angle, k.angle);
        EXPECT_EQ(t->u.text.parms.charAngle, k.charAngle);
        EXPECT_EQ(t->u.text.parms.slant, k.slantTenths);
        EXPECT_EQ(t->u.text.parms.faceFlags, k.face);
        EEL_FreeObject(t);
    }
}

}  // namespace

namespace {

TEST(DgnPlaceArc, AZeroSweepPlacesNothing) {
    DgnDrawContext c;
    DgnElement arc;
    arc.h.type = 16;
    arc.sweep = 0;
    EXPECT_EQ(dgn_PlaceArc(100, 100, 0, 0, &arc, &c), 2);
    // Only the sign bit is set and the magnitude is zero. The number itself is not 0, so a plain
    // comparison with 0 would let it through.
    arc.sweep = int32_t(0x80000000u);  // minus nothing
    EXPECT_EQ(dgn_PlaceArc(100, 100, 0, 0, &arc, &c), 2);
    // 400 degrees are 144,000,000 units against 129,600,000 for a whole turn. The same context is
    // used again, so the two refusals before must not have spoiled it.
    arc.sweep = 400 * 360000;  // cut to a whole turn, placed
    EXPECT_EQ(dgn_PlaceArc(100, 100, 0, 0, &arc, &c), 0);
}

}  // namespace

namespace {

// A text's extent in design units grows with its height and its characters; font 23 keeps its
// style bit.
TEST(DgnTextExtent, GrowsWithHeightAndCharacters) {
    DgnDrawContext c;
    c.t[0] = 50;
    // The y axis is flipped here, yet both extents must come out positive.
    c.t[4] = -50;
    double one[2] = {}, two[2] = {}, longer[2] = {};
    dgn_TextExtent("AB", 3, 1000, 800, one, &c);
    dgn_TextExtent("AB", 3, 2000, 1600, two, &c);
    dgn_TextExtent("ABAB", 3, 1000, 800, longer, &c);
    EXPECT_GT(one[0], 0);
    EXPECT_GT(one[1], 0);
    // Both text sizes are doubled; the tolerance of 0.2 leaves room for rounding in the measured
    // characters.
    EXPECT_NEAR(two[1] / one[1], 2.0, 0.2);
    EXPECT_GT(longer[0], one[0] * 1.5);
    double style[2] = {};
    dgn_TextExtent("AB", 23, 1000, 800, style, &c);
    EXPECT_GT(style[0], 0);
    // Without a place for the result the call returns 0.
    EXPECT_EQ(dgn_TextExtent("AB", 3, 1000, 800, nullptr, &c), 0);
    // A view showing line weights gives the text's stroke a pen width, not its characters:
    // the same text measures the same.
    DgnReader reader;
    reader.views[0].flags = 0x08;
    DgnElement weighted;
    // The weight sits in bits 3 to 7 of the symbology, so this is weight 7.
    weighted.h.symbology = 7 << 3;
    DgnFileState& s = dgn_State();
    DgnReader* kept = s.reader;
    s.reader = &reader;
    c.element = &weighted;
    double heavy[2] = {};
    dgn_TextExtent("AB", 3, 1000, 800, heavy, &c);
    // The local reader must not stay in the shared state: it ends with this test, and later code
    // would follow a dangling pointer. The same goes for the element in c.
    s.reader = kept;
    c.element = nullptr;
    EXPECT_NEAR(heavy[0], one[0], one[0] * 0.02);
    EXPECT_NEAR(heavy[1], one[1], one[1] * 0.02);
}

}  // namespace

namespace {

// Texts of a few set-ups measured in turn, as a dimension's value, tolerance and symbol texts
// come, measure as the element library measures each, under one mapping and after it changes.
TEST(DgnTextExtent, AlternatingSetUpsMeasureAsTheElementLibraryDoes) {
    // Neighbours differ in text, size, angle or font, so anything kept from the last text and
    // wrongly used again gives a different box. The first and fourth differ only in angle, 0
    // against 90 degrees, and the fifth has a width of 0.
    struct SetUp {
        const char* text;
        double height, width;
        int32_t angle, font;
    } setUps[] = {{"12.50", 20, 10, 0, 3}, {"+0.1", 12, 6, 0, 3}, {"R", 20, 10, 450, 9}, {"12.50", 20, 10, 900, 3},
                  {"N45^E", 30, 0, 3150, 1}, {"0.25", 20, 10, 0, 23}};
    DgnFileState& s = dgn_State();
    OBJ_Object *layer = s.layer, *mapLayer = s.mapLayer;
    MPL_Map* layerMap = s.layerMap;
    MPL_Map* maps[2] = {MPL_AllocMap(), MPL_AllocMap()};
    ASSERT_TRUE(maps[0] && maps[1]);
    MPL_SetResolution(300, 300, MPL_RES_PER_INCH, 0, maps[0]);
    // This map has unequal resolutions across and down, so measurements kept from the first map
    // would not match here.
    MPL_SetResolution(100, 200, MPL_RES_PER_INCH, 0, maps[1]);
    int dummy = 0;
    // Just an address: there is no OBJ_Object behind it, so it may be compared but not read
    // through.
    s.layer = s.mapLayer = reinterpret_cast<OBJ_Object*>(&dummy);
    for (MPL_Map* map : maps) {
        s.layerMap = map;
        for (int round = 0; round < 3; ++round)
            for (const SetUp& u : setUps) {
                SCOPED_TRACE(std::string(u.text) + " at " + std::to_string(u.angle));
                EEL_OBJECT* ours = EEL_AllocObject(EEL_TYPE_TEXT);
                EEL_OBJECT* theirs = EEL_AllocObject(EEL_TYPE_TEXT);
                ASSERT_TRUE(ours && theirs);
                for (EEL_OBJECT* e : {ours, theirs}) {
                    EEL_TEXT& t = e->u.text;
                    t.text = static_cast<char*>(RMM_Alloc(strlen(u.text) + 1, 1));
                    memcpy(t.text, u.text, strlen(u.text) + 1);
                    dgn_FontName(t.parms.fontName, sizeof t.parms.fontName, u.font);
                    t.parms.height.value = u.height;
                    t.parms.width.value = u.width;
                    t.parms.angle = u.angle;
                    // Each round moves the anchor by 4096, so a box kept from an earlier round
                    // must follow the new position.
                    t.anchor = {100000 + round * 4096, 200000};
                }
                dgn_CalcTextMer(ours);
                EGF_CalcTextMer(theirs, map);
                const EEL_MER& a = ours->u.text.mer;
                const EEL_MER& b = theirs->u.text.mer;
                EXPECT_TRUE(a.x1 == b.x1 && a.x2 == b.x2 && a.y1 == b.y1 && a.y2 == b.y2)
                    << a.x1 << ' ' << a.x2 << ' ' << a.y1 << ' ' << a.y2 << " against " << b.x1 << ' ' << b.x2 << ' '
                    << b.y1 << ' ' << b.y2;
                // Compares the whole block byte by byte: whatever EGF_CalcTextMer changes in the
                // parameters, dgn_CalcTextMer has to change in the same way.
                EXPECT_EQ(memcmp(&ours->u.text.parms, &theirs->u.text.parms, sizeof ours->u.text.parms), 0);
                // Two empty boxes would be equal as well, so the width must also be above zero.
                EXPECT_GT(a.x2, a.x1);
                EEL_DestroyObject(ours);
                EEL_DestroyObject(theirs);
            }
    }
    // The order matters: the faces go while the maps they were measured under still exist, then
    // the maps, and last the saved pointers return, so that the shared state keeps neither a freed
    // map nor the address of dummy.
    dgn_FreeMeasureFaces();
    for (MPL_Map* map : maps) MPL_FreeMap(map);
    s.layer = layer, s.mapLayer = mapLayer, s.layerMap = layerMap;
}

}  // namespace
