// The drawing pass's outputs over a context of their own: strokes, text elements and the
// hatching of a recorded boundary.
#include <gtest/gtest.h>

#include "annorec.h"
#include "drawctx.h"
#include "drawlib.h"
#include "hatch.h"
#include "iges_pass.h"
#include "igsout.h"
#include "vx/eel.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using igestest::Pass;
using igestest::Work;

TEST(IgesOutput, StrokesMovesAndGroups) {
    Pass p;
    drw_MoveTo(0, 0, 0, 0);
    drw_MoveTo(0, 1, 1, 0);   // a one-point stroke: dropped
    drw_DrawTo(2, 1, 0);
    drw_DrawTo(2, 2, 0);
    drw_MoveTo(0, 5, 5, 0);
    drw_DrawTo(6, 5, 0);
    drw_MoveTo(2, 5, 5, 0);   // the stroke before goes into a group
    drw_MoveTo(2, 7, 7, 0);
    drw_DrawTo(8, 7, 0);
    drw_MoveTo(0, 9, 9, 0);   // ends the group
    const auto top = p.Elements();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->type, uint32_t(EEL_TYPE_POLYLINE));
    EXPECT_EQ(top[0]->u.polyline.pointCount, 3u);
    ASSERT_EQ(top[1]->type, uint32_t(EEL_TYPE_GROUP));
    const auto members = p.Elements(top[1]);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(Work(members[0]->u.polyline.points[1].x), 6.0);
    EXPECT_EQ(Work(members[1]->u.polyline.points[1].x), 8.0);
    EXPECT_EQ(Work(members[1]->u.polyline.points[1].y), -7.0);  // the page's y runs down
}

// A draw to a point that is not finite is dropped; a move to one ends its stroke, and the
// next draw starts a stroke of its own. Nothing lands at the origin.
TEST(IgesOutput, PointsThatAreNotFiniteReachNoElement) {
    Pass p;
    const double nan = std::nan(""), inf = HUGE_VAL;
    drw_MoveTo(0, 0, 0, 0);
    drw_DrawTo(1, 0, 0);
    drw_DrawTo(nan, 0, 0);
    drw_DrawTo(2, inf, 0);
    drw_DrawTo(2, 0, 0);
    drw_MoveTo(0, inf, 0, 0);
    drw_DrawTo(3, 3, 0);
    drw_DrawTo(4, 4, 0);
    drw_MoveTo(0, 9, 9, 0);
    const auto top = p.Elements();
    ASSERT_EQ(top.size(), 2u);
    ASSERT_EQ(top[0]->u.polyline.pointCount, 3u);
    EXPECT_EQ(Work(top[0]->u.polyline.points[2].x), 2.0);
    ASSERT_EQ(top[1]->u.polyline.pointCount, 3u);
    EXPECT_EQ(Work(top[1]->u.polyline.points[0].x), 3.0);
    EXPECT_EQ(Work(top[1]->u.polyline.points[2].x), 4.0);
    for (auto [x, y] : igestest::Placed()) EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

TEST(IgesOutput, TextElementsByFontMirrorAndSize) {
    struct Case {
        int32_t font, mirror, rotate;
        double rotation, height;
        const char* name;
        int32_t angle, mirrorCode;
        double drawnHeight;
    } cases[] = {
        {1001, 0, 0, 0, 5.0, "igs1001", 0, 0, 5.0},
        {5, 0, 0, 0, 0.4, "igs1", 0, 0, 1.0},
        {1, 2, 0, M_PI / 6, 2.0, "igs1", 1500, 1, 2.0},
        {1, 1, 0, M_PI / 6, 2.0, "igs1", -300, 1, 2.0},
        {2001, 0, 1, 0, 2.0, "Kanji-IGS2001", -900, 0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pass p;
        char text[] = "abc";
        IgesNoteText t{};
        t.Count = 3, t.Font = c.font, t.Slant = 1.570796327, t.Rotation = c.rotation, t.Mirror = c.mirror;
        t.Rotate = c.rotate, t.Start = {3, 4, 0, 1}, t.Text = text;
        ASSERT_EQ(igs_TextOut({&t, c.height, 1.0, 0, 0}), 0);
        const auto e = p.Elements();
        ASSERT_EQ(e.size(), 1u);
        const EEL_TEXT& x = e[0]->u.text;
        EXPECT_STREQ(x.parms.fontName, c.name);
        EXPECT_EQ(x.parms.angle, c.angle);
        EXPECT_EQ((x.parms.textFlags >> 7) & 7, uint32_t(c.mirrorCode));
        EXPECT_EQ(x.parms.slant, -900);
        EXPECT_EQ(x.parms.height.value, c.drawnHeight);
        EXPECT_STREQ(x.text, "abc");
        EXPECT_EQ(Work(x.anchor.x), 3.0);
    }
}

// The fill's segments: (x0, y0, x1, y1) of each stroke, in model units.
std::vector<std::vector<double>> Lines(const Pass& p) {
    std::vector<std::vector<double>> out;
    for (const EEL_OBJECT* g : p.Elements())
        for (const EEL_OBJECT* e : p.Elements(g->type == EEL_TYPE_GROUP ? g : p.root)) {
            if (e->type != EEL_TYPE_POLYLINE) continue;
            const EEL_POINT* q = e->u.polyline.points;
            out.push_back({Work(q[0].x), -Work(q[0].y), Work(q[1].x), -Work(q[1].y)});
        }
    return out;
}

void Square(double size) {
    drw_BeginHatchBoundary();
    drw_MoveTo(0, 0, 0, 0);
    for (auto [x, y] : std::initializer_list<std::pair<double, double>>{{size, 0}, {size, size}, {0, size}, {0, 0}})
        drw_DrawTo(x, y, 0);
    drw_MoveTo(0, 100, 100, 0);  // the boundary's own stroke goes out
}

TEST(IgesOutput, HatchLinesClippedToTheBoundary) {
    {
        Pass p;
        Square(4);
        drw_Hatch(1, 0, 0, 0, 1);  // horizontal lines one unit apart
        drw_EndHatchBoundary();
        drw_MoveTo(0, 0, 0, 0);
        std::vector<std::vector<double>> lines = Lines(p);
        // y = 1, 2 and 3 inside; y = 0 and 4 run along the boundary's edges.
        int inside = 0;
        for (const auto& l : lines)
            if (l[1] == l[3] && l[1] > 0 && l[1] < 4) {
                inside++;
                EXPECT_NEAR(std::fabs(l[2] - l[0]), 4.0, 1e-9);
            }
        EXPECT_EQ(inside, 3);
    }
    {
        // Pattern 2 draws two lines of every three.
        Pass p;
        Square(9);
        drw_Hatch(2, 0, 0.5, 0, 1);
        drw_EndHatchBoundary();
        drw_MoveTo(0, 0, 0, 0);
        int count = 0;
        for (const auto& l : Lines(p))
            if (l[1] == l[3] && l[1] > 0 && l[1] < 9) count++;
        EXPECT_EQ(count, 6);
    }
    {
        // A line through a vertex of the diamond counts it once: the fill has whole segments.
        Pass p;
        drw_BeginHatchBoundary();
        drw_MoveTo(0, 0, -2, 0);
        for (auto [x, y] : std::initializer_list<std::pair<double, double>>{{2, 0}, {0, 2}, {-2, 0}, {0, -2}})
            drw_DrawTo(x, y, 0);
        drw_MoveTo(0, 100, 100, 0);
        drw_Hatch(1, 0, 0, 0, 1);
        drw_EndHatchBoundary();
        drw_MoveTo(0, 0, 0, 0);
        bool middle = false;
        for (const auto& l : Lines(p))
            if (l[1] == 0 && l[3] == 0) middle = std::fabs(std::fabs(l[2] - l[0]) - 4.0) < 1e-9;
        EXPECT_TRUE(middle);
    }
}

}  // namespace
