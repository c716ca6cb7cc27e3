// What a presenter reads of the window table: a window's surface in place (the pixels
// drawing put there, following the window's size), the top-level windows, a hook after
// each paint, and the delay until the next timer; a window that shows a bitmap's pixels.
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

// A back buffer shown by its window: drawing on it shows at once and its blit onto the
// window changes nothing, while anything drawn on the window, a new size or the bitmap's
// deletion gives the window its own pixels again, each case from a window showing the
// bitmap.
TEST(WindowPresent, AWindowShowsABitmapUntilItIsDrawnOnItself) {
    namespace gdi = os::gdi;
    win::ResetAll();
    ASSERT_TRUE(win::RegisterClass("Shows", win::DefWindowProc));
    const win::HWND w = win::CreateWindow("Shows", "w", 0, 0, win::Rect{0, 0, 8, 4}, true);
    gdi::HDC dc = gdi::GetDC(w);
    gdi::HDC mem = gdi::CreateCompatibleDC(dc);
    auto pixel = [&](int x, int y) { return gdi::GetPixel(dc, x, y) & 0xFFFFFF; };
    auto fill = [](gdi::HDC on, int32_t x, gdi::COLORREF c) {
        gdi::Rect r{x, 0, x + 1, 4};
        gdi::HBRUSH b = gdi::CreateSolidBrush(c);
        gdi::FillRect(on, &r, b);
        gdi::DeleteObject(b);
    };
    gdi::PatBlt(dc, 0, 0, 8, 4, gdi::BLACKNESS);
    gdi::HBITMAP small = os::bitmap::CreateCompatibleBitmap(dc, 7, 4);
    EXPECT_FALSE(gdi::ShowBitmapInWindow(w, small)) << "a bitmap of another size";
    gdi::DeleteObject(small);
    gdi::BitmapInfoHeader hd{};
    hd.width = 8;
    hd.height = 4;   // rows last first
    hd.bitCount = 32;
    void* rows = nullptr;
    gdi::HBITMAP upward = gdi::CreateDIBSection(dc, &hd, nullptr, gdi::DIB_RGB_COLORS, &rows);
    ASSERT_NE(upward, 0u);
    EXPECT_FALSE(gdi::ShowBitmapInWindow(w, upward)) << "a bottom-up bitmap";
    gdi::DeleteObject(upward);
    EXPECT_FALSE(gdi::ShowBitmapInWindow(0x7777, 0));

    enum Ending { kWindowDrawn, kResized, kDeleted, kEnded };
    for (Ending e : {kWindowDrawn, kResized, kDeleted, kEnded}) {
        SCOPED_TRACE(int(e));
        gdi::PatBlt(dc, 0, 0, 8, 4, gdi::BLACKNESS);
        gdi::HBITMAP back = os::bitmap::CreateCompatibleBitmap(dc, 8, 4);
        os::Handle old = gdi::SelectObject(mem, back);
        gdi::PatBlt(mem, 0, 0, 8, 4, gdi::WHITENESS);
        ASSERT_TRUE(gdi::ShowBitmapInWindow(w, back));
        EXPECT_EQ(pixel(0, 0), 0xFFFFFFu);
        fill(mem, 1, 0x0000FF);
        EXPECT_EQ(pixel(1, 2), 0x0000FFu) << "drawing on the bitmap shows at once";
        EXPECT_TRUE(gdi::BitBlt(dc, 0, 0, 8, 4, mem, 0, 0, gdi::SRCCOPY));
        fill(mem, 2, 0x00FF00);
        EXPECT_EQ(pixel(2, 2), 0x00FF00u) << "the whole blit kept the window showing the bitmap";
        switch (e) {
        case kWindowDrawn:
            fill(dc, 3, 0xFF0000);
            EXPECT_EQ(gdi::GetPixel(mem, 3, 0) & 0xFFFFFF, 0xFFFFFFu) << "the window drew on its own copy";
            break;
        case kResized:
            ASSERT_TRUE(win::MoveWindow(w, 0, 0, 9, 4, false));
            EXPECT_EQ(pixel(1, 2), 0u);
            ASSERT_TRUE(win::MoveWindow(w, 0, 0, 8, 4, false));
            EXPECT_EQ(pixel(0, 0), 0u);
            break;
        case kDeleted:
            gdi::SelectObject(mem, old);
            ASSERT_TRUE(gdi::DeleteObject(back));
            break;
        case kEnded: EXPECT_TRUE(gdi::ShowBitmapInWindow(w, 0)); break;
        }
        if (e == kResized) {
            EXPECT_EQ(pixel(2, 2), 0u);
        } else {
            EXPECT_EQ(pixel(1, 2), 0x0000FFu);
            EXPECT_EQ(pixel(2, 2), 0x00FF00u);
            EXPECT_EQ(pixel(3, 2), e == kWindowDrawn ? 0xFF0000u : 0xFFFFFFu);
            if (e != kDeleted) {
                fill(mem, 4, 0x00FF00);
                EXPECT_EQ(pixel(4, 2), 0xFFFFFFu) << "the window no longer shows the bitmap";
            }
        }
        if (e != kDeleted) {
            gdi::SelectObject(mem, old);
            gdi::DeleteObject(back);
        }
    }
    gdi::DeleteDC(mem);
    gdi::ReleaseDC(w, dc);
    win::ResetAll();
}

// A window not drawn on yet, or resized since, takes a bitmap of its new size at once and
// keeps what it showed when the bitmap goes; one of another size takes none.
TEST(WindowPresent, AWindowTakesABitmapOfItsSizeBeforeItsFirstDrawing) {
    namespace gdi = os::gdi;
    win::ResetAll();
    ASSERT_TRUE(win::RegisterClass("Takes", win::DefWindowProc));
    const win::HWND w = win::CreateWindow("Takes", "w", 0, 0, win::Rect{0, 0, 8, 4}, true);
    gdi::HDC screen = gdi::GetDC(0);
    gdi::HDC mem = gdi::CreateCompatibleDC(screen);
    for (const int width : {8, 9}) {
        SCOPED_TRACE(width);
        if (width == 9) ASSERT_TRUE(win::MoveWindow(w, 0, 0, 9, 4, false));
        gdi::HBITMAP other = os::bitmap::CreateCompatibleBitmap(screen, width - 2, 4);
        EXPECT_FALSE(gdi::ShowBitmapInWindow(w, other));
        gdi::DeleteObject(other);
        gdi::HBITMAP back = os::bitmap::CreateCompatibleBitmap(screen, width, 4);
        os::Handle old = gdi::SelectObject(mem, back);
        gdi::PatBlt(mem, 0, 0, width, 4, gdi::WHITENESS);
        gdi::Rect r{2, 1, 3, 2};
        gdi::HBRUSH red = gdi::CreateSolidBrush(0x0000FF);
        gdi::FillRect(mem, &r, red);
        gdi::DeleteObject(red);
        ASSERT_TRUE(gdi::ShowBitmapInWindow(w, back));
        os::gdi::SurfaceView v;
        ASSERT_TRUE(gdi::GetWindowSurface(w, &v));
        EXPECT_EQ(v.width, width);
        gdi::HDC dc = gdi::GetDC(w);
        EXPECT_EQ(gdi::GetPixel(dc, 2, 1) & 0xFFFFFF, 0x0000FFu);
        EXPECT_TRUE(gdi::BitBlt(dc, 0, 0, width, 4, mem, 0, 0, gdi::SRCCOPY));
        gdi::SelectObject(mem, old);
        ASSERT_TRUE(gdi::DeleteObject(back));
        EXPECT_EQ(gdi::GetPixel(dc, 2, 1) & 0xFFFFFF, 0x0000FFu) << "the window keeps what it showed";
        EXPECT_EQ(gdi::GetPixel(dc, 0, 0) & 0xFFFFFF, 0xFFFFFFu);
        gdi::ReleaseDC(w, dc);
    }
    gdi::DeleteDC(mem);
    gdi::ReleaseDC(0, screen);
    win::ResetAll();
}

} // namespace
