// Rubber-band outlines and the sketch cursor: every figure drawn twice gives the window's
// pixels back, on a 32-bit and on an 8-bit palette screen.
#include <functional>

#include "tools_fixture.h"
#include "vx/stubs.h"

namespace edttest {
namespace {

namespace win = os::window;
namespace bmp = os::bitmap;

// Returns the window's raw surface bytes in whatever depth the screen has, so the same comparison
// serves 32-bit and 8-bit screens. Width, height and depth are dropped, so two results can be
// compared only while the window keeps its size and format.
std::vector<uint8_t> Bytes(VXHANDLE window) {
    bmp::HDC dc = bmp::GetDC(window);
    std::vector<uint8_t> rows;
    int32_t w = 0, h = 0;
    uint32_t bits = 0;
    os::gdi::GetSurfaceBits(dc, &rows, &w, &h, &bits);
    bmp::ReleaseDC(window, dc);
    return rows;
}

class Sketch : public ToolsTest {
protected:
    MPL_Point At(int32_t x, int32_t y) const { return vx::edt::ToXwork(map_, x, y); }
    // Stores the points flat, x at 2 * i and y at 2 * i + 1, so the second point of a list goes to
    // points[2] and points[3]. Entries past the end of the list keep what an earlier case wrote.
    void SetPoints(std::initializer_list<std::pair<int32_t, int32_t>> pts) {
        int i = 0;
        for (auto [x, y] : pts) {
            const MPL_Point p = At(x, y);
            area_->points[2 * i] = p.x, area_->points[2 * i + 1] = p.y;
            i++;
        }
    }
    EEL_MEAS Width(double work) const { return EEL_MEAS{0, 0, work}; }

    // One figure to draw: make fills the zeroed element and may also write to area_, and hairline
    // goes to the page's view property.
    struct Case {
        const char* name;
        std::function<void(Sketch&, EEL_OBJECT&)> make;
        bool hairline;
    };
    // A failed ASSERT here returns from this function only, so AllCases goes on with the next
    // figure, which takes its own snapshot.
    void CheckIdentity(const Case& c) {
        // Without the clearing, fields of the previous case would carry over: "circle hairline"
        // sets no width and would inherit the six pixels of "circle".
        memset(&area_->element, 0, sizeof area_->element);
        // Written for both values, so a hairline case does not switch the property on for the
        // cases after it.
        ISL_SetViewProperty(docwin_, page_, DOC_VIEW_HAIRLINES, c.hairline ? 1 : 0);
        c.make(*this, area_->element);
        const std::vector<uint8_t> before = Bytes(window_);
        ASSERT_FALSE(before.empty());
        vx::edt::SketchElement(gui_, edit_, &area_->element, view_, map_);
        // A figure that draws nothing would pass the comparison below, so the first drawing has to
        // change some pixel.
        EXPECT_NE(Bytes(window_), before) << c.name << ": nothing drawn";
        vx::edt::SketchElement(gui_, edit_, &area_->element, view_, map_);
        EXPECT_EQ(Bytes(window_), before) << c.name;
    }
    void AllCases() {
        const Case cases[] = {
            {"line width 1", [](Sketch& s, EEL_OBJECT& e) {
                 e.type = 5, e.u.line.start = s.At(20, 20), e.u.line.end = s.At(200, 120), e.u.line.line.width = s.Width(1);
             }, false},
            {"line width 5", [](Sketch& s, EEL_OBJECT& e) {
                 e.type = 5, e.u.line.start = s.At(20, 200), e.u.line.end = s.At(250, 30);
                 // MPL_SC_DISPtoWORK(1, map_) is one display pixel in work units, so the line is
                 // about five pixels wide at the view's scale.
                 e.u.line.line.width = s.Width(5 * double(MPL_SC_DISPtoWORK(1, s.map_)));
             }, false},
            {"arc, coincident points", [](Sketch& s, EEL_OBJECT& e) {
                 e.type = 4, s.SetPoints({{30, 30}, {150, 90}, {150, 90}});
             }, false},
            {"box", [](Sketch& s, EEL_OBJECT& e) { e.type = 3, s.SetPoints({{40, 40}, {180, 150}}); }, false},
            {"ellipse", [](Sketch& s, EEL_OBJECT& e) {
                 e.type = 6, e.u.ellipse.centre = s.At(150, 110), e.u.ellipse.corner = s.At(220, 150);
                 e.u.ellipse.area.width = s.Width(4 * double(MPL_SC_DISPtoWORK(1, s.map_)));
             }, false},
            {"ellipse hairline", [](Sketch& s, EEL_OBJECT& e) {
                 e.type = 6, e.u.ellipse.centre = s.At(150, 110), e.u.ellipse.corner = s.At(220, 150);
                 e.u.ellipse.area.width = s.Width(4 * double(MPL_SC_DISPtoWORK(1, s.map_)));
             }, true},
            {"circle", [](Sketch& s, EEL_OBJECT& e) {
                 e.type = 14, e.u.ellipse.centre = s.At(160, 120), e.u.ellipse.corner = s.At(200, 130);
                 e.u.ellipse.area.width = s.Width(6 * double(MPL_SC_DISPtoWORK(1, s.map_)));
             }, false},
            {"circle hairline", [](Sketch& s, EEL_OBJECT& e) {
                 e.type = 14, e.u.ellipse.centre = s.At(160, 120), e.u.ellipse.corner = s.At(200, 130);
             }, true},
            {"polygon of 1", [](Sketch& s, EEL_OBJECT& e) {
                 // One point more than pointCount is set, here and in the other polygon and
                 // polyline cases, so the entry after the counted ones has a known value.
                 e.type = 9, s.SetPoints({{30, 30}, {120, 60}});
                 // The element borrows area_->points instead of owning a copy. The cast relies on
                 // EEL_POINT being laid out as an x, y pair like the flat array.
                 e.u.polygon.points = reinterpret_cast<EEL_POINT*>(s.area_->points), e.u.polygon.pointCount = 1;
             }, false},
            {"polygon of 2", [](Sketch& s, EEL_OBJECT& e) {
                 e.type = 9, s.SetPoints({{30, 30}, {120, 60}, {90, 160}});
                 e.u.polygon.points = reinterpret_cast<EEL_POINT*>(s.area_->points), e.u.polygon.pointCount = 2;
             }, false},
            {"polygon of 5", [](Sketch& s, EEL_OBJECT& e) {
                 e.type = 9, s.SetPoints({{30, 30}, {120, 60}, {90, 160}, {200, 200}, {250, 40}, {300, 100}});
                 e.u.polygon.points = reinterpret_cast<EEL_POINT*>(s.area_->points), e.u.polygon.pointCount = 5;
             }, false},
            {"polyline", [](Sketch& s, EEL_OBJECT& e) {
                 e.type = 8, s.SetPoints({{30, 200}, {120, 60}, {200, 180}, {280, 20}});
                 e.u.polyline.points = reinterpret_cast<EEL_POINT*>(s.area_->points), e.u.polyline.pointCount = 3;
             }, false},
            {"sketch", [](Sketch& s, EEL_OBJECT& e) {
                 e.type = 17, s.SetPoints({{10, 10}, {60, 40}, {90, 30}, {140, 100}});
                 e.u.polyline.points = reinterpret_cast<EEL_POINT*>(s.area_->points), e.u.polyline.pointCount = 4;
             }, false},
            {"paste frame", [](Sketch& s, EEL_OBJECT& e) { e.type = 12, s.SetPoints({{50, 50}, {0, 0}, {120, 90}}); }, false},
            {"dimension type 0", [](Sketch& s, EEL_OBJECT& e) {
                 // toolScratch lies outside the element, so the memset in CheckIdentity does not
                 // reset it and the case sets it itself.
                 e.type = 13, s.area_->toolScratch[0] = 0, s.SetPoints({{40, 150}, {250, 150}, {140, 60}});
             }, false},
            {"kind 69", [](Sketch& s, EEL_OBJECT& e) {
                 e.type = 69, e.u.line.start = s.At(60, 60), e.u.line.end = s.At(160, 180);
             }, false},
            {"annotation", [](Sketch& s, EEL_OBJECT& e) { e.type = 11, e.u.annotation.anchor = s.At(100, 100); }, false},
        };
        for (const Case& c : cases) CheckIdentity(c);
    }
};

TEST_F(Sketch, EveryOutlineDrawnTwiceLeavesTheWindowAsItWas) {
    win::PumpMessages();
    AllCases();
}

TEST_F(Sketch, OnAnEightBitPaletteScreenToo) {
    bmp::PaletteEntry grey[256];
    // Palette index i is the grey level i, so index 200 shows as (200, 200, 200).
    for (int i = 0; i < 256; i++) grey[i] = bmp::PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    bmp::SetScreenFormat(8, grey, 256);
    // The window is repainted in the new format before the first snapshot is taken.
    win::InvalidateRect(window_, nullptr, false);
    win::PumpMessages();
    AllCases();
    // Puts the 32-bit screen back. This is reached even when a figure fails, since the failure
    // does not leave AllCases early.
    bmp::SetScreenFormat(32, nullptr, 0);
}

TEST_F(Sketch, ThickLineEdgesFollowTheWidth) {
    // Width 1 draws the centre line alone; a wider line draws its two edges too.
    const std::vector<uint8_t> before = Bytes(window_);
    COM_GUI g = *gui_;
    // Draws the line, counts the bytes that differ from the first snapshot, then draws it again to
    // remove it, so the next call starts from the same window.
    auto drawn = [&](int32_t width) {
        vx::edt::WindowDc hold(&g);
        // This mode stores NOT(screen XOR pen), which undoes itself: screen 0x0F with pen 0x33
        // gives 0xC3, and 0xC3 with 0x33 gives 0x0F again. Both drawings must come before the old
        // mode is restored.
        const int rop = os::gdi::SetROP2(hold.dc(), os::gdi::R2_NOTXORPEN);
        const MPL_Point a = At(20, 120), b = At(300, 120);
        vx::edt::DrawThickLine(&g, hold.dc(), a, b, width, map_, view_);
        std::vector<uint8_t> now = Bytes(window_);
        size_t n = 0;
        for (size_t i = 0; i < now.size(); i++) n += now[i] != before[i];
        vx::edt::DrawThickLine(&g, hold.dc(), a, b, width, map_, view_);
        os::gdi::SetROP2(hold.dc(), rop);
        return n;
    };
    const size_t one = drawn(1);
    EXPECT_GT(one, 0u);
    EXPECT_EQ(drawn(0), one);
    // Centre line and two edges of the same length change about three times the bytes of the
    // centre line alone, so twice leaves room for rounding.
    EXPECT_GT(drawn(11 * MPL_SC_DISPtoWORK(1, map_) + 1), 2 * one);
    EXPECT_EQ(Bytes(window_), before);
    // Coincident ends have no direction, and the angle is then 0.
    EXPECT_DOUBLE_EQ(vx::edt::LineAngle({0, 0}, {0, 0}), 0.0);
}

TEST_F(Sketch, SketchCursorIsADotUpToTenPixelsThenACircle) {
    const std::vector<uint8_t> before = Bytes(window_);
    auto changed = [&](int32_t size, int32_t shape) {
        vx::edt::WindowDc hold(gui_);
        vx::edt::DrawSketchCursor(hold.dc(), 100, 100, size, shape);
        std::vector<uint8_t> now = Bytes(window_);
        size_t n = 0;
        // Compares four bytes at a time, so n counts pixels and the test needs the 32-bit screen.
        for (size_t i = 0; i < now.size(); i += 4) n += memcmp(&now[i], &before[i], 4) != 0;
        vx::edt::DrawSketchCursor(hold.dc(), 100, 100, size, shape);
        EXPECT_EQ(Bytes(window_), before);
        return n;
    };
    EXPECT_EQ(changed(10, 1), 1u);
    EXPECT_GT(changed(11, 1), 20u);
    EXPECT_GT(changed(12, 2), 5u);
}

TEST_F(Sketch, CursorFollowsOnlyTheEditLayer) {
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    // Size 12 is above the ten-pixel limit of the dot, so a circle is drawn.
    area_->sketchCursorSize = 12, area_->sketchCursorShape = 1;
    const std::vector<uint8_t> before = Bytes(window_);
    vx::edt::MoveSketchCursor(c, page_, 50, 50);  // not the edit layer
    EXPECT_EQ(area_->sketchCursorShown, 0);
    vx::edt::MoveSketchCursor(c, edit_, 50, 50);
    EXPECT_EQ(area_->sketchCursorShown, 1);
    EXPECT_NE(Bytes(window_), before);
    // Moving a shown cursor has to remove it at the old place first; a circle left at (50, 50)
    // would fail the last comparison.
    vx::edt::MoveSketchCursor(c, edit_, 80, 60);
    // Ending the tool for a layer other than the edit layer leaves the cursor shown.
    EDT_KillSketchTool(gui_, page_);
    EXPECT_EQ(area_->sketchCursorShown, 1);
    EDT_KillSketchTool(gui_, edit_);
    EXPECT_EQ(area_->sketchCursorShown, 0);
    EXPECT_EQ(Bytes(window_), before);
}

} // namespace
} // namespace edttest
