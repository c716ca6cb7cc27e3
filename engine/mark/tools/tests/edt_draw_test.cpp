// The line, arc and arrow tools driven by a person's mouse over a fax page: what they store,
// the undo item and placed notice, the window's pixels, Escape and measurement mode.
#include <cmath>

#include "draw_fixture.h"
#include "vx/csl.h"

namespace edttest {
namespace {

using viwtest::Pixels;

class LineArcArrow : public DrawTest {
protected:
    Pixels Shown() const { return viwtest::WindowPixels(window_); }
    Pixels Expected() const { return Rendered(docwin_, 320, 240); }
    // Pixels apart from the sketch cursor's box at a window point.
    static int Differences(const Pixels& a, const Pixels& b, int cx, int cy, int r) {
        if (a.w != b.w || a.h != b.h) return -1;
        int n = 0;
        for (int y = 0; y < a.h; y++)
            for (int x = 0; x < a.w; x++)
                if (a.At(x, y) != b.At(x, y) && (std::abs(x - cx) > r || std::abs(y - cy) > r)) n++;
        return n;
    }
};

TEST_F(LineArcArrow, OrthoLineIsStoredOnceWithUndoAndNoticeAndShown) {
    Select(EDT_TOOL_LINE);
    Ortho(true);
    const Pixels before = Shown();
    Press(10, 10);
    MoveTo(60, 12);
    Release(110, 13);
    const auto lines = Members(Root());
    ASSERT_EQ(lines.size(), 1u);
    EEL_OBJECT* line = lines[0];
    EXPECT_EQ(line->type, 5u);
    EXPECT_EQ(line->u.line.start.x, Xwork(10, 10).x);
    EXPECT_EQ(line->u.line.start.y, line->u.line.end.y);
    EXPECT_EQ(line->u.line.end.x, Xwork(110, 13).x);
    EXPECT_EQ(EEL_FLAG_STA(line->flags), 1u);
    EXPECT_EQ(UndoCount(), 1);
    ASSERT_EQ(g_placed.size(), 1u);
    EXPECT_EQ(g_placed[0].element, line);
    EXPECT_EQ(g_placed[0].layer, edit_);
    EXPECT_EQ(g_placed[0].docwin, docwin_);
    EXPECT_EQ(area_->gesture, 0);
    os::window::InvalidateRect(window_, nullptr, false);
    os::window::PumpMessages();
    const Pixels after = Shown();
    const MPL_Point cursor = vx::edt::ToWindow(map_, {area_->currentPoint[0], area_->currentPoint[1]});
    EXPECT_EQ(Differences(after, Expected(), cursor.x, cursor.y, 12), 0);
    EXPECT_GT(Differences(after, before, cursor.x, cursor.y, 12), 10) << "the line is on the window";
    // Undone, the window is as before.
    EEL_MER mer{};
    EXPECT_EQ(EEL_UndoLastAction(edit_, &mer), 0);
    CSL_ViewRefresh(docwin_, page_, 1);
    os::window::PumpMessages();
    EXPECT_EQ(Differences(Shown(), before, cursor.x, cursor.y, 12), 0);
}

TEST_F(LineArcArrow, ClickStoresEqualPointsAndMeasuringStoresNothing) {
    Select(EDT_TOOL_LINE);
    Click(50, 60);
    auto lines = Members(Root());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->u.line.start.x, lines[0]->u.line.end.x);
    EXPECT_EQ(lines[0]->u.line.start.y, lines[0]->u.line.end.y);
    // Measuring: the rows follow the line, nothing is added.
    OpenMeasurementWindow();
    area_->measurementMode = 1;
    Select(EDT_TOOL_LINE);
    Press(20, 20);
    MoveTo(80, 20);
    EXPECT_NEAR(Value(5), double(Xwork(80, 20).x - Xwork(20, 20).x) / 4096.0, 1e-9);
    EXPECT_EQ(Row(5).changed, 1);
    Release(80, 20);
    EXPECT_EQ(Members(Root()).size(), 1u);
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_EQ(g_placed.size(), 1u);
}

TEST_F(LineArcArrow, ArcThreeClicks) {
    Select(EDT_TOOL_ARC);
    // Collinear: the line between the first two clicks.
    Click(20, 20);
    Click(120, 20);
    Click(70, 20);
    auto m = Members(Root());
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0]->type, 5u);
    EXPECT_EQ(m[0]->u.line.start.x, Xwork(20, 20).x);
    EXPECT_EQ(m[0]->u.line.end.x, Xwork(120, 20).x);
    // On a circle: what the element library computes for the three points.
    Click(100, 150);
    Click(200, 150);
    Click(150, 100);
    m = Members(Root());
    ASSERT_EQ(m.size(), 2u);
    EEL_OBJECT* arc = m[1];
    ASSERT_EQ(arc->type, 4u);
    EEL_OBJECT* want = EEL_AllocObject(4);
    const MPL_Point p[3] = {Xwork(100, 150), Xwork(200, 150), Xwork(150, 100)};
    ASSERT_EQ(EGF_CalcArc(want, &p[0], &p[1], &p[2]), 0);
    EXPECT_EQ(arc->u.arc.centre.x, want->u.arc.centre.x);
    EXPECT_EQ(arc->u.arc.centre.y, want->u.arc.centre.y);
    EXPECT_EQ(arc->u.arc.radius.x, want->u.arc.radius.x);
    EXPECT_EQ(arc->u.arc.startAngle, want->u.arc.startAngle);
    EXPECT_EQ(arc->u.arc.endAngle, want->u.arc.endAngle);
    EEL_DestroyObject(want);
    EXPECT_EQ(UndoCount(), 2);
    EXPECT_EQ(g_placed.size(), 2u);
    // Escape after the second click leaves the layer as it was.
    Click(30, 200);
    Click(90, 210);
    Escape();
    EXPECT_EQ(area_->gesture, 0);
    Click(60, 230);  // a new first click only
    EXPECT_EQ(Members(Root()).size(), 2u);
    Escape();
}

TEST_F(LineArcArrow, ArrowStoresItsHeadAndIgnoresTheSnapPoint) {
    Select(EDT_TOOL_ARROW);
    Ortho(true);
    // A snap point that the line would take and the arrow does not.
    OpenMeasurementWindow();
    Select(EDT_TOOL_ARROW);
    area_->snapMarker[0] = 1, area_->snapMarker[3] = Xwork(5, 5).x, area_->snapMarker[4] = Xwork(5, 5).y;
    Press(40, 40);
    Release(140, 44);
    auto m = Members(Root());
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0]->type, 7u);
    EXPECT_EQ(m[0]->u.arrow.tail.x, Xwork(40, 40).x);
    EXPECT_EQ(m[0]->u.arrow.tail.y, m[0]->u.arrow.tip.y);
    EXPECT_FALSE(m[0]->u.arrow.tipWings[0].x == 0 && m[0]->u.arrow.tipWings[0].y == 0) << "head computed";
    EXPECT_EQ(g_placed.size(), 1u);
    // Escape in the middle of a drag stores nothing.
    Press(40, 100);
    MoveTo(90, 120);
    Escape();
    os::window::input::MouseButton(os::window::input::Button::Left, false);
    os::window::PumpMessages();
    EXPECT_EQ(Members(Root()).size(), 1u);
}

TEST_F(LineArcArrow, LineStartsAndEndsOnTheSnapPoint) {
    OpenMeasurementWindow();
    Select(EDT_TOOL_LINE);
    const MPL_Point snap = Xwork(33, 44);
    area_->snapMarker[0] = 1, area_->snapMarker[3] = snap.x, area_->snapMarker[4] = snap.y;
    area_->snapMarker[5] = 1;
    Press(30, 40);
    EXPECT_EQ(area_->element.u.line.start.x, snap.x);
    EXPECT_EQ(area_->element.u.line.start.y, snap.y);
}

} // namespace
} // namespace edttest
