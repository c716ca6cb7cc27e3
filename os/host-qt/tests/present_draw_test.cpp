// What the display shows of drawing (Xvfb, screenshots by ImageMagick's import): what a window
// draws through a context of its own outside a paint (a selection's highlight, a band) shows
// at once; a tracked popup menu draws a tick for a checked item, a dot for a radio item and an
// item's own pictures for its state in the check place, and nothing for a plain item; a
// control's border inside a group box shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display_script.h"
#include "os/bitmap.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "os/menu.h"
#include "os/present.h"
#include "os/window.h"
#include "xvfb.h"

namespace {

namespace win = os::window;
namespace g = os::gdi;
namespace om = os::menu;

enum : uint32_t { kTrack = win::WM_USER + 1 };

struct Record {
    std::string display, shot;
    win::HWND window = 0;
    om::HMENU menu = 0;
    uint32_t chosen = 1;
} g_run;

intptr_t Proc(win::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == kTrack) {
        g_run.chosen = om::TrackPopupMenu(g_run.menu, om::TPM_RETURNCMD, 300, 250, 0, h, nullptr);
        return 0;
    }
    if (m == win::WM_PAINT) xvfb::PaintWhite(h);
    return win::DefWindowProc(h, m, wp, lp);
}

// The screen as the display shows it now.
struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    bool Take() {
        return xvfb::Exec(g_run.display, {"import", "-window", "root", "-depth", "8", g_run.shot}) == 0 &&
               xvfb::ReadPpm(g_run.shot, &w, &h, &rgb);
    }
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
    // Pixels of the rectangle that the test says yes to.
    template <class F> int Count(int x0, int y0, int x1, int y1, F f) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) n += f(At(x, y));
        return n;
    }
};

bool Dark(const uint8_t* p) { return p[0] < 90 && p[1] < 90 && p[2] < 90; }

bool RunScript(xvfb::Script* s) {
    return os::present::Run([](intptr_t p) { return reinterpret_cast<xvfb::Script*>(p)->Turn(); }, intptr_t(s)) == 0;
}

// A bitmap of one colour, the check place's size.
g::HBITMAP Solid(os::bitmap::COLORREF colour) {
    g::HDC screen = os::bitmap::GetDC(0);
    g::HBITMAP b = os::bitmap::CreateCompatibleBitmap(screen, 13, 13);
    g::HDC dc = os::bitmap::CreateCompatibleDC(screen);
    const os::Handle old = os::bitmap::SelectObject(dc, b);
    g::HBRUSH brush = g::CreateSolidBrush(colour);
    const g::Rect all{0, 0, 13, 13};
    g::FillRect(dc, &all, brush);
    g::DeleteObject(brush);
    os::bitmap::SelectObject(dc, old);
    os::bitmap::DeleteDC(dc);
    os::bitmap::ReleaseDC(0, screen);
    return b;
}

class PresentedDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import"})
            if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
        if (!x_.Start(1024, 768)) GTEST_SKIP() << "no X server could be started";
        runtime_ = xvfb::UseDisplay(x_, "vxdraw");
        g_run = Record{};
        g_run.display = x_.Display();
        g_run.shot = runtime_ + "/shot.ppm";
        win::RegisterClass("DrawProbe", Proc);
        g_run.window = win::CreateWindowEx(0, "DrawProbe", "draw probe", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 640, 480, 0, 0,
                                           0, nullptr);
        ASSERT_NE(g_run.window, 0u);
        win::SetActiveWindow(g_run.window);
    }
    void TearDown() override {
        if (g_run.menu) om::DestroyMenu(g_run.menu);
        if (g_run.window && win::IsWindow(g_run.window)) win::DestroyWindow(g_run.window);
        if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
    }
    xvfb::Server x_;
    std::string runtime_;
};

TEST_F(PresentedDrawing, WhatIsDrawnOutsideAPaintShowsAtOnce) {
    Shot shot;
    int looks = 0;
    bool white = false, red = false;
    auto redAt = [&] { return shot.Count(60, 50, 120, 80, [](const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }); };
    xvfb::Script s;
    s.pause = 20000;
    // The window shows, painted white.
    s.steps.push_back({[] {}, [&] {
                           white = shot.Take() && shot.Count(60, 50, 120, 80, [](const uint8_t* p) { return p[0] > 240; }) == 1800;
                           return white || ++looks > 100;
                       }});
    // Red drawn through a context of its own, with nothing asking for a paint.
    s.steps.push_back({[&] {
                           looks = 0;
                           g::HDC dc = g::GetDC(g_run.window);
                           g::HBRUSH b = g::CreateSolidBrush(os::bitmap::RGB(255, 0, 0));
                           const g::Rect r{40, 30, 140, 100};
                           g::FillRect(dc, &r, b);
                           g::DeleteObject(b);
                           g::ReleaseDC(g_run.window, dc);
                       },
                       [&] {
                           red = shot.Take() && redAt() == 1800;
                           return red || ++looks > 50;
                       }});
    s.steps.push_back({[&] { s.frame = g_run.window; }, [] { return true; }});
    ASSERT_TRUE(RunScript(&s));
    ASSERT_TRUE(white) << "the window never showed";
    EXPECT_TRUE(red) << "what was drawn did not show (" << redAt() << " red pixels of 1800)";
}

// A bordered edit inside a group box: its border lies on the window's surface, under the group
// box's own, and still shows round the edit.
TEST_F(PresentedDrawing, AControlsBorderShowsInsideAGroupBox) {
    namespace oc = os::controls;
    const win::HWND group = win::CreateWindowEx(0, oc::kButton, "Group", win::WS_CHILD | win::WS_VISIBLE | oc::BS_GROUPBOX, 20,
                                                20, 300, 200, g_run.window, 0, 0, nullptr);
    const win::HWND edit = win::CreateWindowEx(0, oc::kEdit, "", win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER, 60, 80,
                                               200, 40, g_run.window, 0, 0, nullptr);
    ASSERT_TRUE(group && edit);
    win::Rect e{};
    win::GetWindowRect(edit, &e);
    Shot shot;
    int looks = 0;
    int frame = 0, inside = 0;
    xvfb::Script s;
    s.pause = 20000;
    s.steps.push_back({[] {}, [&] {
                           if (!shot.Take()) return ++looks > 100;
                           // The border's ring, one pixel wide; the edit's white inside.
                           frame = shot.Count(e.left, e.top, e.right, e.top + 1, Dark) +
                                   shot.Count(e.left, e.bottom - 1, e.right, e.bottom, Dark);
                           inside = shot.Count(e.left + 2, e.top + 2, e.right - 2, e.bottom - 2,
                                               [](const uint8_t* p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; });
                           return (frame > 0 && inside > 0) || ++looks > 100;
                       }});
    s.steps.push_back({[&] { s.frame = g_run.window; }, [] { return true; }});
    ASSERT_TRUE(RunScript(&s));
    EXPECT_GT(inside, (e.right - e.left - 4) * (e.bottom - e.top - 4) / 2) << "the edit never showed";
    EXPECT_EQ(frame, 2 * (e.right - e.left)) << "the edit's border is hidden under the group box";
}

TEST_F(PresentedDrawing, ATrackedMenuDrawsTicksDotsAndItemPictures) {
    g_run.menu = om::CreatePopupMenu();
    om::AppendMenu(g_run.menu, om::MF_STRING, 11, "Plain");
    om::AppendMenu(g_run.menu, om::MF_STRING | om::MF_CHECKED, 12, "Ticked");
    om::AppendMenu(g_run.menu, om::MF_STRING, 13, "Dotted");
    om::CheckMenuRadioItem(g_run.menu, 13, 13, 13, om::MF_BYCOMMAND);
    om::AppendMenu(g_run.menu, om::MF_STRING, 14, "Pictured");
    om::AppendMenu(g_run.menu, om::MF_STRING | om::MF_CHECKED, 15, "Pictured, checked");
    const g::HBITMAP blue = Solid(os::bitmap::RGB(0, 0, 255)), green = Solid(os::bitmap::RGB(0, 200, 0));
    for (uint32_t id : {14u, 15u}) om::SetMenuItemBitmaps(g_run.menu, id, om::MF_BYCOMMAND, blue, green);
    Shot shot;
    win::Rect at{};
    int looks = 0;
    bool shown = false;
    xvfb::Script s;
    s.pause = 20000;
    s.steps.push_back({[] { win::PostMessage(g_run.window, kTrack, 0, 0); },
                       [&] {
                           win::HWND m = 0;
                           for (win::HWND h : win::TopLevelWindows())
                               if (win::IsWindowVisible(h) && win::GetClassName(h) == "VX_TrackedMenu") m = h;
                           if (!m || !win::GetWindowRect(m, &at)) return ++looks > 200;
                           // Shown once it is on the display, white with its last row's text.
                           auto white = [](const uint8_t* p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; };
                           shown = shot.Take() &&
                                   shot.Count(at.left + 2, at.top + 2, at.right - 2, at.bottom - 2, white) >
                                           (at.right - at.left) * (at.bottom - at.top) / 2 &&
                                   shot.Count(at.left + 22, at.top + 82, at.right - 4, at.top + 102, Dark) > 20;
                           return shown || ++looks > 200;
                       }});
    s.steps.push_back({[&] {
                           const std::string id = xvfb::FindWindow(g_run.display, "draw probe", 1000);
                           xvfb::Xdo(g_run.display, {"windowfocus", "--sync", id});
                           xvfb::Xdo(g_run.display, {"key", "Escape"});
                       },
                       [] { return g_run.chosen == 0; }});
    s.steps.push_back({[&] { s.frame = g_run.window; }, [] { return true; }});
    ASSERT_TRUE(RunScript(&s));
    g::DeleteObject(blue);
    g::DeleteObject(green);
    ASSERT_TRUE(shown) << "the menu never showed";
    EXPECT_EQ(g_run.chosen, 0u) << "Escape did not dismiss the menu";
    // Each row's check place: 20 pixels high from 2 below the top, its middle 13 from the left.
    struct Place {
        int x0, y0, x1, y1;
    };
    auto place = [&](int row) {
        const int cx = at.left + 13, cy = at.top + 2 + row * 20 + 10;
        return Place{cx - 8, cy - 9, cx + 8, cy + 9};
    };
    auto count = [&](const Place& p, auto f) { return shot.Count(p.x0, p.y0, p.x1, p.y1, f); };
    const Place plain = place(0), tick = place(1), dot = place(2), picture = place(3), checkedPicture = place(4);
    EXPECT_EQ(count(plain, Dark), 0) << "a plain item has a mark";
    // A tick: ink at its bottom point and its upper right end, none above its left end nor
    // below its right arm (where an x has some).
    const int cx = at.left + 13, cy = at.top + 2 + 20 + 10;
    EXPECT_GT(shot.Count(cx - 2, cy + 1, cx + 1, cy + 5, Dark), 0) << "no tick's bottom point";
    EXPECT_GT(shot.Count(cx + 3, cy - 5, cx + 6, cy - 2, Dark), 0) << "no tick's upper right end";
    EXPECT_EQ(shot.Count(cx - 5, cy - 6, cx - 1, cy - 2, Dark), 0) << "ink above the tick's left end: not a tick";
    EXPECT_EQ(shot.Count(cx + 2, cy + 2, cx + 7, cy + 6, Dark), 0) << "ink below the tick's right arm: not a tick";
    EXPECT_GT(count(tick, Dark), 12);
    // A dot: ink round the middle only.
    const int dy = at.top + 2 + 40 + 10;
    EXPECT_EQ(shot.Count(cx - 1, dy - 1, cx + 2, dy + 2, Dark), 9) << "no dot";
    EXPECT_EQ(count(dot, Dark), shot.Count(cx - 4, dy - 4, cx + 5, dy + 5, Dark)) << "the dot's ink spreads";
    // The pictures: the unchecked one's blue, the checked one's green, 13 by 13 each, no mark.
    auto blueish = [](const uint8_t* p) { return p[2] > 200 && p[0] < 60 && p[1] < 60; };
    auto greenish = [](const uint8_t* p) { return p[1] > 150 && p[0] < 60 && p[2] < 60; };
    EXPECT_EQ(count(picture, blueish), 169) << "the unchecked picture";
    EXPECT_EQ(count(checkedPicture, greenish), 169) << "the checked picture";
    EXPECT_EQ(count(picture, greenish) + count(checkedPicture, blueish), 0) << "a picture of the other state";
    EXPECT_EQ(count(checkedPicture, Dark), 0) << "a mark over the picture";
}

} // namespace
