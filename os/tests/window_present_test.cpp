// What a presenter reads of the window table: a window's surface in place (the pixels
// drawing put there, following the window's size), the top-level windows, a hook after
// each paint, and the delay until the next timer.
#include <gtest/gtest.h>

#include "os/clock.h"
#include "os/gdi.h"
#include "os/window.h"

namespace {

namespace win = os::window;

std::vector<win::HWND> g_painted;
void Painted(win::HWND h) { g_painted.push_back(h); }

intptr_t Fill(win::HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == win::WM_PAINT) {
        os::gdi::HDC dc = os::gdi::GetDC(h);
        os::gdi::Rect r{2, 1, 5, 3};
        os::gdi::FillRect(dc, &r, os::gdi::GetStockObject(os::gdi::WHITE_BRUSH));
        os::gdi::ReleaseDC(h, dc);
    }
    return win::DefWindowProc(h, message, wParam, lParam);
}

TEST(WindowPresent, SurfaceInPlaceTopLevelWindowsPaintHookAndTimerDelay) {
    win::ResetAll();
    os::clock::UseVirtualClock();
    ASSERT_TRUE(win::RegisterClass("Shown", Fill));
    const win::HWND top = win::CreateWindow("Shown", "top", 0, 0, win::Rect{0, 0, 8, 4}, true);
    const win::HWND child = win::CreateWindowEx(0, "Shown", "", win::WS_CHILD | win::WS_VISIBLE, 1, 1, 3, 2, top, 1, 0,
                                                nullptr);
    const win::HWND other = win::CreateWindow("Shown", "other", 0, 0, win::Rect{0, 0, 2, 2}, false);
    EXPECT_EQ(win::TopLevelWindows(), (std::vector<win::HWND>{top, other}));

    g_painted.clear();
    win::SetPaintHook(Painted);
    win::InvalidateRect(top, nullptr, true);
    win::PumpMessages();
    win::SetPaintHook(nullptr);
    EXPECT_EQ(g_painted, std::vector<win::HWND>{top});

    os::gdi::SurfaceView v;
    ASSERT_TRUE(os::gdi::GetWindowSurface(top, &v));
    EXPECT_EQ(v.width, 8);
    EXPECT_EQ(v.height, 4);
    ASSERT_EQ(v.bits, 32u);
    auto at = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(v.pixels + size_t(y) * v.rowBytes)[x] & 0xFFFFFF; };
    EXPECT_EQ(at(2, 1), 0xFFFFFFu);
    EXPECT_EQ(at(4, 2), 0xFFFFFFu);
    EXPECT_EQ(at(5, 1), 0u);
    EXPECT_EQ(at(2, 3), 0u);
    // The view is the surface itself: what is written there is what the next paint reads.
    std::vector<uint8_t> bits;
    os::gdi::HDC dc = os::gdi::GetDC(top);
    reinterpret_cast<uint32_t*>(v.pixels)[0] = 0x123456;
    ASSERT_TRUE(os::gdi::GetSurfaceBits(dc, &bits, nullptr, nullptr, nullptr));
    os::gdi::ReleaseDC(top, dc);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(bits.data())[0] & 0xFFFFFF, 0x123456u);
    // A new size gives a surface of that size; the child has one of its own.
    ASSERT_TRUE(win::MoveWindow(top, 0, 0, 20, 10, false));
    ASSERT_TRUE(os::gdi::GetWindowSurface(top, &v));
    EXPECT_EQ(v.width, 20);
    EXPECT_EQ(v.height, 10);
    ASSERT_TRUE(os::gdi::GetWindowSurface(child, &v));
    EXPECT_EQ(v.width, 3);
    EXPECT_FALSE(os::gdi::GetWindowSurface(0x7777, &v));

    EXPECT_EQ(win::NextTimerDelay(), -1);
    win::SetTimer(other, 1, 50);
    win::SetTimer(top, 2, 30);
    EXPECT_EQ(win::NextTimerDelay(), 30);
    os::clock::Advance(40);
    EXPECT_EQ(win::NextTimerDelay(), 0);
    win::ResetAll();
}

} // namespace
