// The window painter on a test window with the virtual clock driven by the source.
#include "colour_testutil.h"
#include "os/clock.h"
#include "os/gdi.h"
#include "os/window.h"

using namespace colourtest;
using namespace marktest;

namespace {

struct SlowSource {
    Source src;
    uint64_t stepMs = 0;
    os::window::HWND window = 0;
    int32_t width = 0, height = 0;
    std::vector<int32_t> drawnRows; // rows of the window that differ from white, after each line
};

int32_t DarkRows(os::window::HWND w, int32_t width, int32_t height) {
    os::gdi::HDC dc = os::gdi::GetDC(w);
    int32_t n = 0;
    for (int32_t y = 0; y < height; ++y) {
        bool dark = false;
        for (int32_t x = 0; x < width && !dark; ++x) dark = (os::gdi::GetPixel(dc, x, y) & 0xFFFFFF) != 0xFFFFFF;
        n += dark;
    }
    os::gdi::ReleaseDC(w, dc);
    return n;
}

int32_t SlowProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<SlowSource*>(context);
    if (m == ICL_MSG_DATA && s->src.next > 0) {
        s->drawnRows.push_back(DarkRows(s->window, s->width, s->height));
        os::clock::Advance(s->stepMs);
    }
    return SourceProc(p, &s->src, m);
}

// Lines of `width` bytes: line y dark (0) where x + y is even in the left half.
std::vector<Group> Checker(int32_t width, int32_t lines) {
    std::vector<Group> g;
    for (int32_t y = 0; y < lines; ++y) {
        Bytes l(size_t(width), char(255));
        for (int32_t x = 0; x < width / 2; ++x)
            if ((x + y) % 2 == 0) l[size_t(x)] = 0;
        g.push_back({l});
    }
    return g;
}

struct Window {
    os::window::HWND hwnd;
    COM_GUI gui{};
    Window(int32_t w, int32_t h) {
        os::clock::UseVirtualClock(1000);
        os::window::RegisterClass("PaintDCTest", nullptr);
        hwnd = os::window::CreateWindow("PaintDCTest", "paint", 0, 0, os::window::Rect{0, 0, w, h}, true);
        gui.hwnd = hwnd;
        os::gdi::HDC dc = os::gdi::GetDC(hwnd);
        os::gdi::PatBlt(dc, 0, 0, w, h, os::gdi::WHITENESS);
        os::gdi::ReleaseDC(hwnd, dc);
    }
    ~Window() { os::window::DestroyWindow(hwnd); }
};

int32_t Paint(SlowSource& s, const COM_GUI* gui, const MPL_Rect& rect, int32_t band, int32_t scroll) {
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, SlowProc, &s, 0, ICL_KIND_SOURCE, TRL_8BIT);
    if (r == 0) r = iTRL_OpenPaintDC(p, &rect, 0, gui, band, nullptr, TRL_8BIT, scroll);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return r;
}

TEST(PaintDC, QuickHalfDrawsNothing) {
    Window win(32, 40);
    SlowSource s;
    s.src.groups = Checker(32, 40);
    s.window = win.hwnd, s.width = 32, s.height = 40;
    s.stepMs = 10;
    ASSERT_EQ(Paint(s, &win.gui, {0, 31, 0, 39}, 16, 0), 0);
    // The painter answered 3 at line 20, half the height; the pump stops at the next line.
    EXPECT_EQ(s.src.next, 21u);
    EXPECT_EQ(DarkRows(win.hwnd, 32, 40), 0);
}

TEST(PaintDC, SlowSourceDrawsBandsAndEndsEqual) {
    Window win(32, 40);
    SlowSource s;
    s.src.groups = Checker(32, 40);
    s.window = win.hwnd, s.width = 32, s.height = 40;
    s.stepMs = 300;
    ASSERT_EQ(Paint(s, &win.gui, {0, 31, 0, 39}, 8, 0), 0);
    // Nothing during the first second, then whole bands of 8 lines.
    ASSERT_GE(s.drawnRows.size(), 30u);
    EXPECT_EQ(s.drawnRows[2], 0);
    int32_t bands = 0;
    for (size_t i = 1; i < s.drawnRows.size(); ++i)
        if (s.drawnRows[i] != s.drawnRows[i - 1]) {
            ++bands;
            EXPECT_EQ(s.drawnRows[i] % 8, 0) << i;
        }
    EXPECT_GE(bands, 3);
    os::gdi::HDC dc = os::gdi::GetDC(win.hwnd);
    const std::vector<Group> want = Checker(32, 40);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 32; ++x)
            EXPECT_EQ(os::gdi::GetPixel(dc, x, y) & 0xFF, uint8_t(want[size_t(y)][0][size_t(x)])) << x << "," << y;
    os::gdi::ReleaseDC(win.hwnd, dc);
}

// Colour planes, lines of whole sixteen-pixel steps and a remainder, end in the window as
// their pixels.
TEST(PaintDC, SlowColourPlanesEndAsTheirPixels) {
    const int32_t W = 37, H = 20;
    Window win(W, H);
    SlowSource s;
    auto value = [](int32_t x, int32_t y, int32_t plane) { return uint8_t(x * (7 + plane) + y * (3 - plane) + 40 * plane); };
    for (int32_t y = 0; y < H; ++y) {
        Group g(3, Bytes(size_t(W), '\0'));
        for (int32_t plane = 0; plane < 3; ++plane)
            for (int32_t x = 0; x < W; ++x) g[size_t(plane)][size_t(x)] = char(value(x, y, plane));
        s.src.groups.push_back(g);
    }
    s.window = win.hwnd, s.width = W, s.height = H;
    s.stepMs = 300;
    const MPL_Rect rect{0, W - 1, 0, H - 1};
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, SlowProc, &s, 0, ICL_KIND_SOURCE, TRL_PLANES);
    if (r == 0) r = iTRL_OpenPaintDC(p, &rect, 0, &win.gui, 8, nullptr, TRL_PLANES, 0);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    ASSERT_EQ(r, 0);
    os::gdi::HDC dc = os::gdi::GetDC(win.hwnd);
    int32_t wrong = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t want = uint32_t(value(x, y, 0)) | uint32_t(value(x, y, 1)) << 8 | uint32_t(value(x, y, 2)) << 16;
            wrong += (os::gdi::GetPixel(dc, x, y) & 0xFFFFFF) != want;
        }
    os::gdi::ReleaseDC(win.hwnd, dc);
    EXPECT_EQ(wrong, 0);
}

TEST(PaintDC, ScrollingKeepsTheLastBandAtTheBottom) {
    Window win(16, 16);
    SlowSource s;
    std::vector<Group> lines = Checker(16, 40);
    for (int32_t y = 32; y < 40; ++y) lines[size_t(y)][0] = Bytes(16, char(y == 39 ? 0 : 255));
    s.src.groups = lines;
    s.window = win.hwnd, s.width = 16, s.height = 16;
    s.stepMs = 400;
    ASSERT_EQ(Paint(s, &win.gui, {0, 15, 0, 15}, 8, 1), 0);
    os::gdi::HDC dc = os::gdi::GetDC(win.hwnd);
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(os::gdi::GetPixel(dc, x, 15) & 0xFF, 0u) << x;
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(os::gdi::GetPixel(dc, x, 14) & 0xFF, 255u) << x;
    os::gdi::ReleaseDC(win.hwnd, dc);
}

// The direction turns while lines come (the scan's modify call): the lines waiting in the
// band are drawn at once; a painter turned before its first line fills the rectangle from
// its bottom row upwards.
struct TurningSource {
    SlowSource slow;
    int32_t turnAt = 0;
    int32_t drawnAtTurn = -1;
};

int32_t TurningProc(PipeLine* p, void* context, int32_t m) {
    auto* t = static_cast<TurningSource*>(context);
    if (m == ICL_MSG_DATA && t->slow.src.next == size_t(t->turnAt) && t->drawnAtTurn < 0) {
        Trans* painter = ICL_GetCurTrans(p)->outputs[0];
        vx::mark::PaintDCSetDirection(painter->context, 0);
        t->drawnAtTurn = DarkRows(t->slow.window, t->slow.width, t->slow.height);
    }
    return SlowProc(p, &t->slow, m);
}

// Per row of the window, the column of its dark pixel (-1: none) after 32 lines, line y
// dark at column y mod 16; the direction turns before line `turnAt`.
std::vector<int32_t> Turned(int32_t turnAt, int32_t* drawnAtTurn) {
    Window win(16, 32);
    TurningSource t;
    for (int32_t y = 0; y < 32; ++y) {
        Bytes l(16, char(255));
        l[size_t(y % 16)] = char(y < 16 ? 0 : 60);
        t.slow.src.groups.push_back({l});
    }
    t.slow.window = win.hwnd, t.slow.width = 16, t.slow.height = 32;
    t.slow.stepMs = 400;
    t.turnAt = turnAt;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, TurningProc, &t, 0, ICL_KIND_SOURCE, TRL_8BIT);
    const MPL_Rect rect{0, 15, 0, 31};
    if (r == 0) r = iTRL_OpenPaintDC(p, &rect, 0, &win.gui, 8, nullptr, TRL_8BIT, 0);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(r, 0);
    *drawnAtTurn = t.drawnAtTurn;
    std::vector<int32_t> rows;
    os::gdi::HDC dc = os::gdi::GetDC(win.hwnd);
    for (int32_t y = 0; y < 32; ++y) {
        int32_t at = -1;
        for (int32_t x = 0; x < 16 && at < 0; ++x)
            if ((os::gdi::GetPixel(dc, x, y) & 0xFF) != 255) at = x;
        rows.push_back(at);
    }
    os::gdi::ReleaseDC(win.hwnd, dc);
    return rows;
}

TEST(PaintDC, DirectionChangeDrawsTheWaitingLinesAndFillsFromTheBottom) {
    int32_t drawn = 0;
    const std::vector<int32_t> up = Turned(0, &drawn);
    EXPECT_EQ(drawn, 0);
    for (int32_t k = 0; k < 32; ++k) EXPECT_EQ(up[size_t(31 - k)], k % 16) << "line " << k;
    // 19 lines had come when the direction turned: all of them were drawn then.
    Turned(19, &drawn);
    EXPECT_EQ(drawn, 19);
}

TEST(PaintDC, Refusals) {
    Window win(8, 8);
    Head h(TRL_8BIT);
    const MPL_Rect ok{0, 7, 0, 7}, wide{0, 32767, 0, 7};
    EXPECT_EQ(iTRL_OpenPaintDC(h.p, &wide, 0, &win.gui, 16, nullptr, TRL_8BIT, 0), -1);
    EXPECT_EQ(iTRL_OpenPaintDC(h.p, &ok, 1, &win.gui, 16, nullptr, TRL_8BIT, 0), -1);
    EXPECT_EQ(iTRL_OpenPaintDC(h.p, &ok, 0, &win.gui, 16, nullptr, TRL_RGB, 0), -1);
    COM_GUI none{};
    none.hwnd = 0x7FFF0001;
    EXPECT_EQ(iTRL_OpenPaintDC(h.p, &ok, 0, &none, 16, nullptr, TRL_8BIT, 0), -1);
}

} // namespace
