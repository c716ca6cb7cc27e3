// The drawing reader on files written by the test-side writer drwgen.py from the record
// layouts: framing and run-length coding, the elements of every object kind field by field,
// groups, compound paths and placement, the hostile counts, and a read through the hub with
// its error log.
#include "drwread.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"
#include "vx/stubs.h"
#include "efl_test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int32_t U = 4096;

using efltest::ReadAll;

std::vector<EEL_OBJECT*> Members(const EEL_OBJECT* g) {
    std::vector<EEL_OBJECT*> out;
    for (EEL_OBJECT* e = g->u.group.first; e; e = e->next) out.push_back(e);
    return out;
}

EEL_POINT P(int32_t x, int32_t y) { return EEL_POINT{x * U, y * U}; }
::testing::AssertionResult Same(EEL_POINT a, EEL_POINT b) {
    if (a.x == b.x && a.y == b.y) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") != (" << b.x << ", " << b.y << ")";
}

class Drw : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string& shared = efltest::SharedDir();
        ASSERT_FALSE(shared.empty());
        // The process keeps the settings file it first reads: the shared one.
        SEL_SetINIFilename((shared + "/settings.ini").c_str());
        CFG_FreeIniCache();
        MSG_InitStringSubsystem();
        dir_ = shared + "/drw";
        fs::create_directories(dir_);
        map_ = MPL_AllocMap();
        ASSERT_NE(map_, nullptr);
        MPL_SetElemMap(200, 200, 0, 0, map_);
        Fresh();
    }
    void TearDown() override {
        if (handle_) FLR_Close(handle_);
        if (root_) EEL_DestroyObject(root_);
        if (map_) MPL_FreeMap(map_);
    }
    void Fresh() {
        if (root_) EEL_DestroyObject(root_);
        root_ = EEL_AllocObject(EEL_TYPE_GROUP);
        ASSERT_NE(root_, nullptr);
    }
    std::string Gen(const std::string& name) {
        const std::string out = dir_ + "/" + name + ".drw";
        const std::string cmd = "/usr/bin/python3 '" + std::string(VX_EFL_TEST_DIR) + "/drwgen.py' " + name + " '" + out + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return out;
    }
    int32_t ReadBytes(const std::string& bytes) {
        Fresh();
        if (handle_) FLR_Close(handle_);
        handle_ = nullptr;
        bytes_ = bytes;
        EXPECT_EQ(FLR_OpenMemory(bytes_.data(), FLR_READ, int32_t(bytes_.size()), &handle_), 0);
        return drwread::ReadDrawing(root_, map_, nullptr, handle_);
    }
    int32_t Read(const std::string& name) { return ReadBytes(ReadAll(Gen(name))); }
    std::vector<EEL_OBJECT*> Top() { return Members(root_); }
    std::string dir_, bytes_;
    EEL_OBJECT* root_ = nullptr;
    MPL_Map* map_ = nullptr;
    OBJ_Object* handle_ = nullptr;
};

// ---- framing ----

TEST_F(Drw, RecordsAreFramedUntilTheirEnd) {
    struct Case {
        const char* name;
        size_t cut;   // bytes taken off the end
        int32_t status;
        int32_t lineEndX;   // of the one line read
    } cases[] = {
        {"end", 0, 0, 0},
        {"end", 2, -1, 0},      // the end record cut off: the line stays
        {"type0", 0, 0, 0},     // nothing after type 0 is read
        {"long", 0, 0, 1},      // 0xFF 0x34 0x12: 0x1234 bytes stepped over
        {"raw", 0, 0, 0},       // fixed-size types take their own sizes, not the length byte
    };
    for (const Case& c : cases) {
        std::string bytes = ReadAll(Gen(c.name));
        bytes.resize(bytes.size() - c.cut);
        EXPECT_EQ(ReadBytes(bytes), c.status) << c.name;
        const auto top = Top();
        ASSERT_EQ(top.size(), 1u) << c.name;
        ASSERT_EQ(EGF_GetObjectClass(top[0]), EEL_CLASS_LINE) << c.name;
        EXPECT_EQ(top[0]->u.line.end.x, c.lineEndX * U) << c.name;
    }
    // The long record is framed by the three-byte length.
    const std::string bytes = ReadAll(Gen("long"));
    EXPECT_EQ(uint8_t(bytes[0]), 0xFF);
    EXPECT_EQ(uint8_t(bytes[1]), 0x34);
    EXPECT_EQ(uint8_t(bytes[2]), 0x12);
}

TEST_F(Drw, RunsDecodeToTheRecordsLengthAndNoFurther) {
    struct Case {
        std::vector<uint8_t> coded;
        int32_t length;
        std::vector<uint8_t> decoded;
        int32_t next;   // the byte read after the record, -1 at the end
    } cases[] = {
        {{0x41, 0xFF, 0x03, 0x42, 0x43}, 5, {0x41, 0x42, 0x42, 0x42, 0x43}, -1},
        {{0x41, 0xFF, 0x09, 0x42, 0x07}, 3, {0x41, 0x42, 0x42}, 0x07},   // the run cut at the length
        {{0xFF, 0x00, 0x42, 0x43}, 1, {0x43}, -1},                          // a count of 0 stands for nothing
        {{0x41}, 4, {0x41, 0, 0, 0}, -1},                                   // cut short: zeros
    };
    for (const Case& c : cases) {
        std::string bytes(c.coded.begin(), c.coded.end());
        OBJ_Object* h = nullptr;
        ASSERT_EQ(FLR_OpenMemory(bytes.data(), FLR_READ, int32_t(bytes.size()), &h), 0);
        uint8_t* block = drwread_DecodeRecord(h, c.length);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(block, block + c.length), c.decoded);
        RMM_Free(block);
        uint8_t b = 0;
        EXPECT_EQ(FLR_Read(h, &b, 1) == 1 ? int32_t(b) : -1, c.next);
        FLR_Close(h);
    }
}

// ---- objects ----

TEST_F(Drw, LinesAndArrowsTakeTheirOriginsAndHeads) {
    ASSERT_EQ(Read("line"), 0);
    auto top = Top();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_TRUE(Same(top[0]->u.line.start, P(15, 5)));
    EXPECT_TRUE(Same(top[0]->u.line.end, P(5, 5)));

    ASSERT_EQ(Read("arrows"), 0);
    top = Top();
    ASSERT_EQ(top.size(), 3u);
    for (EEL_OBJECT* e : top) ASSERT_EQ(EGF_GetObjectClass(e), EEL_CLASS_ARROW);
    // Head size 3: six units long, six wide, at the tip.
    const EEL_ARROW& a = top[0]->u.arrow;
    EXPECT_TRUE(Same(a.tail, P(0, 0)));
    EXPECT_TRUE(Same(a.tip, P(20, 0)));
    EXPECT_TRUE(Same(a.tipWings[0], P(14, 3)));
    EXPECT_TRUE(Same(a.tipWings[1], P(14, -3)));
    EXPECT_TRUE(Same(a.tailWings[0], P(6, -3)));
    EXPECT_EQ(a.arrowFlags & (3u << 13), 0u);
    const EEL_ARROW& b = top[1]->u.arrow;
    EXPECT_TRUE(Same(b.tip, P(0, 20)));
    EXPECT_TRUE(Same(b.tipWings[0], P(-3, 14)));
    EXPECT_EQ(b.arrowFlags & (3u << 13), 1u << 13);
    // Sub-kind 2 points from B back to A.
    EXPECT_TRUE(Same(top[2]->u.arrow.tail, P(20, 0)));
    EXPECT_TRUE(Same(top[2]->u.arrow.tip, P(0, 0)));
    EXPECT_TRUE(Same(top[2]->u.arrow.tipWings[0], P(6, -3)));
}

TEST_F(Drw, ColoursAndLineStylesFollowTheStyleByte) {
    ASSERT_EQ(Read("colours"), 0);
    const auto top = Top();
    ASSERT_EQ(top.size(), 4u);
    struct Expect {
        uint32_t line, fill;
        uint32_t style;   // ~0: the default
        uint32_t fillStyle;
    } want[] = {
        {0xFF0000, 0xFF0000, 0, 1},     // white is 0; filled with line colour 0: the fill colour
        {0xFFFFFF, ~0u, 1, 0},          // black is white
        {0, ~0u, ~0u, 0},               // style 5: no line
        {0x010203, ~0u, 2, 0},
    };
    EEL_OBJECT* fresh = EEL_AllocObject(EEL_TYPE_POLYGON);
    ASSERT_NE(fresh, nullptr);
    const EEL_AreaParms def = fresh->u.polygon.area;
    EEL_FreeObject(fresh);
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(EGF_GetObjectClass(top[i]), EEL_CLASS_POLYGON) << i;
        const EEL_POLYGON& p = top[i]->u.polygon;
        EXPECT_EQ(p.area.lineColour, want[i].line) << i;
        EXPECT_EQ(p.area.fillColour, want[i].fill == ~0u ? def.fillColour : want[i].fill) << i;
        EXPECT_EQ(p.area.lineStyle, want[i].style == ~0u ? def.lineStyle : want[i].style) << i;
        if (want[i].fillStyle) EXPECT_EQ(p.area.areaFlags & 0xFu, want[i].fillStyle) << i;
        EXPECT_EQ(p.area.width.value, 1.0) << i;
        ASSERT_EQ(p.pointCount, 4u) << i;
        EXPECT_TRUE(Same(p.points[0], P(0, 0)));
        EXPECT_TRUE(Same(p.points[2], P(10, 10)));
    }
    const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0}, red[3] = {255, 0, 0};
    EXPECT_EQ(drwread_Colour(white), 0u);
    EXPECT_EQ(drwread_Colour(black), 0xFFFFFFu);
    EXPECT_EQ(drwread_Colour(red), 0xFF0000u);
}

TEST_F(Drw, SimpleAndParagraphTextsAreCompletedByTheirRecords) {
    ASSERT_EQ(Read("simple_text"), 0);
    auto top = Top();
    ASSERT_EQ(top.size(), 2u);
    const char* want[2] = {"Hi", "Ho"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(EGF_GetObjectClass(top[i]), EEL_CLASS_TEXT);
        const EEL_TEXT& t = top[i]->u.text;
        EXPECT_STREQ(t.text, want[i]);
        EXPECT_TRUE(Same(t.anchor, P(12, 23)));
        EXPECT_EQ(t.parms.height.value, 12.0);
        EXPECT_EQ(t.parms.width.value, 5.0);
        EXPECT_EQ(t.parms.colour, 0x0000FFu);
        EXPECT_EQ(t.parms.colour2, 0x0000FFu);
        EXPECT_EQ(t.parms.faceFlags, 0u);
    }

    ASSERT_EQ(Read("paragraph"), 0);
    top = Top();
    ASSERT_EQ(top.size(), 1u);
    const EEL_TEXT& t = top[0]->u.text;
    EXPECT_STREQ(t.text, "AB\r\nCD");   // the line of kind 3 adds nothing
    EXPECT_TRUE(Same(t.anchor, P(1 + 10 + 5, 1 + 20 + 16)));
    EXPECT_STREQ(t.parms.fontName, "Roman");
    EXPECT_EQ(t.parms.height.value, 12.0);
    EXPECT_EQ(t.parms.width.value, 15.0);
    EXPECT_EQ(t.parms.colour, 0x00FF00u);

    // Lines before any paragraph and after it was finished are stepped over.
    ASSERT_EQ(Read("stray_lines"), 0);
    top = Top();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(EGF_GetObjectClass(top[0]), EEL_CLASS_LINE);
}

TEST_F(Drw, ThreePointCurvesRunAlongTheirParabola) {
    ASSERT_EQ(Read("collinear"), 0);
    auto top = Top();
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(EGF_GetObjectClass(top[0]), EEL_CLASS_POLYLINE);
    const EEL_POLYLINE& pl = top[0]->u.polyline;
    ASSERT_EQ(pl.pointCount, 21u);   // both ends and every whole unit between
    EXPECT_TRUE(Same(pl.points[0], P(30, 0)));
    EXPECT_TRUE(Same(pl.points[20], P(30, 20)));
    for (uint32_t i = 1; i < 20; ++i) {
        EXPECT_NEAR(pl.points[i].x, 30 * U, 2) << i;
        EXPECT_NEAR(std::abs(pl.points[i].y - pl.points[i - 1].y), U, 2) << i;
    }

    // A vanishing pivot: just the three points.
    ASSERT_EQ(Read("pivot"), 0);
    top = Top();
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(top[0]->u.polyline.pointCount, 3u);
    EXPECT_TRUE(Same(top[0]->u.polyline.points[1], P(0, 0)));

    ASSERT_EQ(Read("arc3"), 0);
    top = Top();
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(EGF_GetObjectClass(top[0]), EEL_CLASS_POLYGON);
    const EEL_POLYGON& pg = top[0]->u.polygon;
    ASSERT_EQ(pg.pointCount, 21u);
    for (uint32_t i = 0; i < pg.pointCount; ++i) {
        // y = x (20 - x) / 10 through (0, 0), (10, 10), (20, 0).
        const double x = pg.points[i].x / double(U);
        EXPECT_NEAR(pg.points[i].y / double(U), x * (20 - x) / 10, 0.01) << i;
    }
}

TEST_F(Drw, BezierAndBSplineShapesAreComputedFromTheirPoints) {
    ASSERT_EQ(Read("bezier"), 0);
    auto top = Top();
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(EGF_GetObjectClass(top[0]), EEL_CLASS_POLYGON);
    // The 21 candidates of the cubic through (0,0) (0,30) (30,30) (30,0), each left out when
    // its x or its y equals its predecessor's.
    std::vector<EEL_POINT> want;
    for (int j = 0; j <= 20; ++j) {
        const double t = j / 20.0, u = 1 - t;
        const double x = 3 * u * t * t * 30 + t * t * t * 30, y = 3 * u * u * t * 30 + 3 * u * t * t * 30;
        const EEL_POINT p = P(int32_t(x), int32_t(y));
        if (!want.empty() && (want.back().x == p.x || want.back().y == p.y)) continue;
        want.push_back(p);
    }
    const EEL_POLYGON& pg = top[0]->u.polygon;
    ASSERT_EQ(pg.pointCount, want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(Same(pg.points[i], want[i])) << i;

    // 551 points are taken as they stand.
    ASSERT_EQ(Read("bezier551"), 0);
    top = Top();
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(top[0]->u.polyline.pointCount, 551u);
    EXPECT_TRUE(Same(top[0]->u.polyline.points[550], P(50, 5)));

    ASSERT_EQ(Read("bspline"), 0);
    top = Top();
    ASSERT_EQ(top.size(), 1u);
    const EEL_POLYLINE& b = top[0]->u.polyline;
    EXPECT_TRUE(Same(b.points[0], P(0, 0)));
    EXPECT_GT(b.pointCount, 4u);
    EXPECT_LE(b.pointCount, 1u + 3 * 6);
    for (uint32_t i = 1; i < b.pointCount; ++i) {
        EXPECT_NE(b.points[i].x, b.points[i - 1].x);
        EXPECT_NE(b.points[i].y, b.points[i - 1].y);
    }
}

TEST_F(Drw, PointCountsAreBoundedByTheRecordAndTheCopy) {
    // 5,000 straight points: the element holds the 3,990 copied.
    ASSERT_EQ(Read("straight"), 0);
    auto top = Top();
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(top[0]->u.polyline.pointCount, 3990u);
    EXPECT_TRUE(Same(top[0]->u.polyline.points[3989], P(3989 % 200, 3989 / 200)));
    // A count of 1,000 over a record of three points.
    ASSERT_EQ(Read("short_points"), 0);
    top = Top();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->u.polygon.pointCount, 3u);
}

TEST_F(Drw, EllipsesAndArcsBecomePolygonsAndPolylines) {
    ASSERT_EQ(Read("ellipse"), 0);
    auto top = Top();
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(EGF_GetObjectClass(top[0]), EEL_CLASS_POLYGON);
    EXPECT_EQ(top[0]->u.polygon.area.fillColour, 0x0000FFu);
    EXPECT_EQ(top[0]->u.polygon.area.areaFlags & 0xFu, 1u);
    const EEL_MER m = drwread_Extent(top[0]);
    EXPECT_NEAR(m.x1, 0, U / 8);
    EXPECT_NEAR(m.x2, 20 * U, U / 8);
    EXPECT_NEAR(m.y2, 10 * U, U / 8);

    ASSERT_EQ(Read("arcs"), 0);
    top = Top();
    ASSERT_EQ(top.size(), 4u);
    const int want[4] = {EEL_CLASS_POLYLINE, EEL_CLASS_POLYGON, EEL_CLASS_POLYGON, EEL_CLASS_POLYLINE};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(EGF_GetObjectClass(top[i]), want[i]) << i;
    // The pie ends at the centre. Drawn the other way, the arc runs from its end point round
    // to its start point and its points are then reversed: both arcs share their ends.
    const EEL_POLYGON& pie = top[1]->u.polygon;
    EXPECT_TRUE(Same(pie.points[pie.pointCount - 1], P(0, 0)));
    const EEL_POLYLINE &open = top[0]->u.polyline, &back = top[3]->u.polyline;
    ASSERT_GT(open.pointCount, 2u);
    ASSERT_GT(back.pointCount, 2u);
    EXPECT_NEAR(open.points[0].x, 10 * U, U / 8);
    EXPECT_NEAR(open.points[0].y, 0, U / 8);
    EXPECT_NEAR(back.points[0].x, open.points[0].x, U / 8);
    EXPECT_NEAR(back.points[0].y, open.points[0].y, U / 8);
    EXPECT_NEAR(back.points[back.pointCount - 1].x, open.points[open.pointCount - 1].x, U / 8);
    EXPECT_NEAR(back.points[back.pointCount - 1].y, open.points[open.pointCount - 1].y, U / 8);
}

TEST_F(Drw, AShortObjectRecordReadsAsPaddedWithZeros) {
    ASSERT_EQ(Read("short_object"), 0);
    const auto top = Top();
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(EGF_GetObjectClass(top[0]), EEL_CLASS_LINE);
    // At the origin (5, 5), then fitted into the zero frame: at (0, 0).
    EXPECT_TRUE(Same(top[0]->u.line.start, P(0, 0)));
    EXPECT_TRUE(Same(top[0]->u.line.end, P(0, 0)));
}

TEST_F(Drw, UnconvertedKindsEndTheReadOrAreLeftOut) {
    ASSERT_EQ(Read("kind12"), 0);
    EXPECT_TRUE(Top().empty());
    ASSERT_EQ(Read("memberless"), 0);
    const auto top = Top();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(EGF_GetObjectClass(top[0]), EEL_CLASS_LINE);
}

// ---- groups, compounds, placement ----

TEST_F(Drw, NestedGroupsCloseOnTheirLastMemberAndMoveByTheirOrigins) {
    ASSERT_EQ(Read("groups"), 0);
    auto top = Top();
    ASSERT_EQ(top.size(), 2u);
    ASSERT_EQ(EGF_GetObjectClass(top[0]), EEL_CLASS_GROUP);
    EXPECT_TRUE(Same(top[1]->u.line.start, P(5, 0)));   // after the outer group closed
    const auto outer = Members(top[0]);
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_TRUE(Same(outer[0]->u.line.start, P(101, 0)));
    ASSERT_EQ(EGF_GetObjectClass(outer[1]), EEL_CLASS_GROUP);
    const auto inner = Members(outer[1]);
    ASSERT_EQ(inner.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Same(inner[size_t(i)]->u.line.start, P(100 + 2 + i, 50))) << i;
        EXPECT_TRUE(Same(inner[size_t(i)]->u.line.end, P(100, 50))) << i;
    }
    EXPECT_EQ(top[0]->u.group.groupFlags & 0x3Fu, 0x15u);   // UNB, MOV and SCL

    // A bitmap is a member without an element: the group closes after the line.
    ASSERT_EQ(Read("group_bitmap"), 0);
    top = Top();
    ASSERT_EQ(top.size(), 2u);
    ASSERT_EQ(Members(top[0]).size(), 1u);
    EXPECT_TRUE(Same(top[1]->u.line.start, P(2, 0)));

    // A group of no members closes at once.
    ASSERT_EQ(Read("empty_group"), 0);
    top = Top();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_TRUE(Members(top[0]).empty());
    EXPECT_EQ(EGF_GetObjectClass(top[1]), EEL_CLASS_LINE);

    // Two hundred nested groups: those past the bound are not made, their member dropped.
    ASSERT_EQ(Read("deep"), 0);
    int depth = 0;
    for (EEL_OBJECT* g = root_; g && EGF_GetObjectClass(g) == EEL_CLASS_GROUP; g = g->u.group.first) ++depth;
    EXPECT_EQ(depth - 1, drwread::kMaxNesting);
}

TEST_F(Drw, CompoundPathsJoinTheirMembersPoints) {
    ASSERT_EQ(Read("compound"), 0);
    auto top = Top();
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(EGF_GetObjectClass(top[0]), EEL_CLASS_POLYLINE);
    const EEL_POLYLINE& pl = top[0]->u.polyline;
    ASSERT_EQ(pl.pointCount, 6u);
    const EEL_POINT want[6] = {P(10, 0), P(0, 0), P(10, 10), P(10, 0), P(0, 10), P(10, 10)};
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Same(pl.points[i], want[i])) << i;

    // Kind 27: a filled polygon (its last point, equal to the first, dropped), and the
    // object after it left out.
    ASSERT_EQ(Read("compound27"), 0);
    top = Top();
    ASSERT_EQ(top.size(), 2u);
    ASSERT_EQ(EGF_GetObjectClass(top[0]), EEL_CLASS_POLYGON);
    EXPECT_EQ(top[0]->u.polygon.pointCount, 3u);
    EXPECT_EQ(top[0]->u.polygon.area.fillColour, 0xFF0000u);
    EXPECT_EQ(top[0]->u.polygon.area.areaFlags & 0xFu, 1u);
    EXPECT_TRUE(Same(top[1]->u.line.start, P(40, 0)));
}

TEST_F(Drw, CopiesAreRotatedShrunkAndFittedIntoTheirFrames) {
    // Rotation 900 about the origin (50, 50): the line from (60, 50) stands upright.
    ASSERT_EQ(Read("rotate"), 0);
    auto top = Top();
    ASSERT_EQ(top.size(), 1u);
    const EEL_LINE& r = top[0]->u.line;
    EXPECT_NEAR(r.start.x, 50 * U, 2);
    EXPECT_NEAR(std::abs(r.start.y - 50 * U), 10 * U, 2);
    EXPECT_TRUE(Same(r.end, P(50, 50)));

    // Ten units shrunk by five about the left edge.
    ASSERT_EQ(Read("shrink"), 0);
    top = Top();
    ASSERT_EQ(top.size(), 1u);
    const EEL_MER s = drwread_Extent(top[0]);
    EXPECT_EQ(s.x1, 0);
    EXPECT_EQ(s.x2, 5 * U);

    // Two units left of its frame: moved right by 8,192.
    ASSERT_EQ(Read("frame"), 0);
    top = Top();
    ASSERT_EQ(top.size(), 1u);
    const EEL_MER f = drwread_Extent(top[0]);
    EXPECT_EQ(f.x1, 2 * U);
    EXPECT_EQ(f.x2, 12 * U);
}

// ---- through the hub ----

class DrwHub : public Drw {
protected:
    void SetUp() override {
        Drw::SetUp();
        ASSERT_TRUE(efltest::OpenEngineLog(log_, logStart_));
    }
    // The drawing `name` read into a layer by the hub.
    int32_t ReadLayer(const std::string& name, bool editData, std::vector<EEL_OBJECT*>* out) {
        Gen(name);
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "%s.drw", name.c_str());
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        EXPECT_NE(storage, nullptr);
        if (!storage) return 1;
        OBJ_Object* layer = DOC_CreateLayer("m", storage, DOC_LOADED, 0, 8, 0);
        EXPECT_NE(layer, nullptr);
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_Open(storage, 1, &h), 0);
        OBJ_DestroyObjectTrace(storage, VX_HERE);
        if (editData) EXPECT_NE(EEL_CreateEdtDesc(layer, 0, VX_HERE), nullptr);
        const int32_t r = EFL_ReadFile(layer, h, &spec, 0x080F0000, nullptr);
        if (auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)))
            if (EEL_EDTDESC* d = EEL_GetEdtDesc(data)) *out = Members(d->root);
        if (h) FLR_Close(h);
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        return r;
    }
    std::string Log() const { return ReadAll(log_).substr(logStart_); }
    std::string log_;
    size_t logStart_ = 0;
};

TEST_F(DrwHub, ALayerIsReadWithItsErrorLog) {
    std::vector<EEL_OBJECT*> top;
    EXPECT_EQ(ReadLayer("groups", true, &top), 0);
    EXPECT_EQ(top.size(), 2u);
    top.clear();
    EXPECT_EQ(ReadLayer("memberless", true, &top), 0);
    EXPECT_EQ(top.size(), 1u);
    EXPECT_EQ(ReadLayer("kind12", true, &top), 0);
    // Under the heading, one line per distinct problem: the three object names, the kind.
    const std::string log = Log();
    auto linesAfter = [&](const std::string& heading) {
        const size_t at = log.find(heading);
        if (at == std::string::npos) return -1;
        const size_t end = log.find("\nLOG:", at);
        const std::string part = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The lines after the heading's own that hold anything.
        int n = 0;
        std::istringstream in(part);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line))
            if (line.find_first_not_of("\r\n ") != std::string::npos) ++n;
        return n;
    };
    EXPECT_EQ(linesAfter("Load of file memberless.drw encountered the following warnings"), 3) << log;
    EXPECT_EQ(linesAfter("Load of file kind12.drw encountered the following warnings"), 1) << log;
    EXPECT_EQ(log.find("Load of file groups.drw"), std::string::npos) << log;
    // Without edit data there is nowhere to read to.
    EXPECT_EQ(ReadLayer("end", false, &top), -6402);
    EXPECT_NE(Log().find("Descriptor provided for storage is NULL"), std::string::npos) << Log();
}

} // namespace
