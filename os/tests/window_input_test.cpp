// Injected input reaches windows as the platform routes it: scroll-bar presses, capture,
// the confined pointer, cursors, keys and characters, the wheel and timer procedures.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/journal.h"
#include "os/resource.h"
#include "os/text.h"
#include "os/window.h"

namespace w = os::window;

namespace {

struct Seen {
    w::HWND window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
// In order of arrival, across the windows of class Input. Tests clear it right before the action
// they check, so older messages do not count.
std::vector<Seen> g_seen;
// Makes Input behave like a window that drags: it takes the capture on a press and gives it up on
// the release.
bool g_captureOnPress = false;

// The cast to int16_t keeps the sign: a point 30 left of the client area arrives as 0xFFE2 and
// must read as -30, not 65506.
int32_t Lo(intptr_t v) { return int16_t(v & 0xFFFF); }
int32_t Hi(intptr_t v) { return int16_t((v >> 16) & 0xFFFF); }

// Mouse and scroll messages are recorded before they are acted on, so the list stays in order even
// when SetCapture, ReleaseCapture or DefWindowProc send further messages into this procedure.
intptr_t Input(w::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    switch (m) {
    case w::WM_VSCROLL: case w::WM_HSCROLL: case w::WM_MOUSEMOVE: case w::WM_LBUTTONDOWN: case w::WM_LBUTTONUP:
    case w::WM_LBUTTONDBLCLK: case w::WM_CAPTURECHANGED: case w::WM_KEYDOWN: case w::WM_KEYUP:
    case w::WM_MOUSEWHEEL: case w::WM_SETCURSOR: case w::WM_TIMER: case w::WM_NCLBUTTONDOWN:
        g_seen.push_back({h, m, wp, lp});
        break;
    case w::WM_CHAR: {
        // The lead byte of a double-byte character takes its trail byte off the queue.
        uintptr_t c = wp;
        w::Message trail;
        // The lead-byte test comes first, so that after a plain character no further WM_CHAR
        // leaves the queue. For 0x82 followed by 0xA0 the recorded value is (0x82 << 8) | 0xA0 =
        // 0x82A0.
        if (os::text::IsDBCSLeadByteEx(os::text::GetACP(), uint8_t(wp)) &&
            w::PeekMessage(&trail, h, w::WM_CHAR, w::WM_CHAR, w::PM_REMOVE))
            c = (wp << 8) | trail.wParam;
        g_seen.push_back({h, m, c, lp});
        return 0;
    }
    default: break;
    }
    if (m == w::WM_LBUTTONDOWN && g_captureOnPress) w::SetCapture(h);
    if (m == w::WM_LBUTTONUP && g_captureOnPress) w::ReleaseCapture();
    return w::DefWindowProc(h, m, wp, lp);
}

uint32_t CursorId() {
    os::resource::Info info;
    return os::resource::Describe(os::resource::GetCursor(), &info) ? info.id : 0;
}

std::vector<Seen> Only(uint32_t message) {
    std::vector<Seen> out;
    for (const Seen& s : g_seen)
        if (s.message == message) out.push_back(s);
    return out;
}

// Each test gets one visible window with a vertical bar and a clock that moves only through
// Advance, so repeat delays and double clicks are exact.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        w::ResetAll();
        os::clock::UseVirtualClock(100000);
        os::journal::Clear();
        g_seen.clear();
        g_captureOnPress = false;
        w::WndClass c;
        c.name = "Input";
        c.proc = Input;
        // Without CS_DBLCLKS a second quick press comes as a plain WM_LBUTTONDOWN.
        c.style = w::CS_DBLCLKS;
        c.cursor = os::resource::LoadSystemCursor(os::resource::IDC_WAIT);
        ASSERT_TRUE(w::RegisterClassEx(c));
        win = w::CreateWindowEx(0, "Input", "in", w::WS_OVERLAPPEDWINDOW | w::WS_VSCROLL | w::WS_VISIBLE, 100, 100,
                                400, 300, 0, 0, 0, nullptr);
        ASSERT_NE(win, 0u);
        // wr is in screen coordinates and area is counted from the window's corner; the Bar
        // helpers add the two.
        w::GetWindowRect(win, &wr);
        area = w::ClientAreaOf(win);
    }
    void TearDown() override {
        w::ResetAll();
        // One test switches the code page to 932; put back, it cannot change how later tests split
        // characters.
        os::text::SetACP(1252);
    }
    // Screen y of a point on the vertical bar, counted from its top.
    int32_t BarX() const { return wr.left + area.right + 8; }
    int32_t BarTop() const { return wr.top + area.top; }
    int32_t BarBottom() const { return wr.top + area.bottom; }
    // Pumps after the press, so the window has taken it before the test goes on. Events that must
    // wait in the queue together are injected directly instead.
    void Press(int32_t x, int32_t y) {
        w::input::MouseMove(x, y);
        w::input::MouseButton(w::input::Button::Left, true);
        w::PumpMessages();
    }
    void Release() {
        w::input::MouseButton(w::input::Button::Left, false);
        w::PumpMessages();
    }
    // The vertical bar over 0 to 100 with a page of 10, at a position; what it answers.
    int32_t SetBar(int32_t pos) {
        w::ScrollInfo si;
        si.mask = w::SIF_RANGE | w::SIF_PAGE | w::SIF_POS;
        si.min = 0;
        si.max = 100;
        // With this page the highest position is max - page + 1, here 100 - 10 + 1 = 91, and
        // larger ones are cut to it.
        si.page = 10;
        si.pos = pos;
        return w::SetScrollInfo(win, w::SB_VERT, si, true);
    }
    // A press on the bar and the codes it sends.
    struct BarCase {
        const char* name;
        int32_t y;
        std::vector<uint32_t> codes;
    };
    std::vector<uint32_t> Codes() {
        std::vector<uint32_t> out;
        for (const Seen& s : Only(w::WM_VSCROLL)) out.push_back(uint32_t(s.wParam & 0xFFFF));
        return out;
    }
    w::HWND win = 0;
    w::Rect wr, area;
};

TEST_F(InputTest, ScrollBarPressesGiveThePlatformSequences) {
    EXPECT_EQ(SetBar(0), 0);
    EXPECT_EQ(w::SetScrollPos(win, w::SB_VERT, 500, true), 0) << "the old position";
    EXPECT_EQ(w::GetScrollPos(win, w::SB_VERT), 91) << "kept within max - page + 1";
    w::SetScrollPos(win, w::SB_VERT, 0, true);
    const int arrow = w::GetSystemMetrics(w::SM_CYVSCROLL);

    // Input never moves the bar, so the position stays 0 through the cases: the thumb rests under
    // the top arrow, and the track above the bottom arrow pages down.
    const BarCase cases[] = {
        {"bottom arrow", BarBottom() - arrow / 2, {w::SB_LINEDOWN, w::SB_ENDSCROLL}},
        {"page below the thumb", BarBottom() - arrow - 10, {w::SB_PAGEDOWN, w::SB_ENDSCROLL}},
        {"top arrow", BarTop() + arrow / 2, {w::SB_LINEUP, w::SB_ENDSCROLL}},
    };
    for (const BarCase& c : cases) {
        g_seen.clear();
        Press(BarX(), c.y);
        EXPECT_EQ(w::GetCapture(), win) << c.name;
        Release();
        EXPECT_EQ(Codes(), c.codes) << c.name;
        EXPECT_EQ(w::GetCapture(), 0u);
        ASSERT_FALSE(Only(w::WM_NCLBUTTONDOWN).empty());
        EXPECT_EQ(Only(w::WM_NCLBUTTONDOWN)[0].wParam, uintptr_t(w::HTVSCROLL));
    }

    // Held, an arrow repeats after a delay and then at a steady rate.
    g_seen.clear();
    Press(BarX(), BarBottom() - arrow / 2);
    // The first repeat is due 400 ms after the press: at 399 there is still one code, 1 ms later
    // the second, 50 ms on the third.
    os::clock::Advance(399);
    w::PumpMessages();
    EXPECT_EQ(Codes().size(), 1u);
    os::clock::Advance(1);
    w::PumpMessages();
    os::clock::Advance(50);
    w::PumpMessages();
    Release();
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{w::SB_LINEDOWN, w::SB_LINEDOWN, w::SB_LINEDOWN, w::SB_ENDSCROLL}));

    // A thumb drag tracks within the range, also when dragged past the end.
    g_seen.clear();
    Press(BarX(), BarTop() + arrow + 2);
    for (int dy : {20, 60, 1000}) {
        w::input::MouseMove(BarX(), BarTop() + arrow + 2 + dy);
        // Read before any pump, so trackPos has to follow the injected move itself. pos stays 0,
        // because Input does not answer SB_THUMBTRACK by setting it.
        w::ScrollInfo t;
        t.mask = w::SIF_TRACKPOS | w::SIF_POS;
        w::GetScrollInfo(win, w::SB_VERT, &t);
        EXPECT_EQ(t.pos, 0) << "the bar itself waits for the window";
        EXPECT_GT(t.trackPos, 0);
    }
    Release();
    std::vector<Seen> v = Only(w::WM_VSCROLL);
    ASSERT_GE(v.size(), 4u);
    int32_t last = -1;
    // Leaves out the last two messages, the final position and the end of scrolling. Written as i
    // + 2, the bound cannot wrap below zero.
    for (size_t i = 0; i + 2 < v.size(); ++i) {
        EXPECT_EQ(v[i].wParam & 0xFFFF, uintptr_t(w::SB_THUMBTRACK));
        int32_t pos = int32_t(v[i].wParam >> 16);
        EXPECT_GE(pos, last);
        EXPECT_LE(pos, 91);
        last = pos;
    }
    EXPECT_EQ(last, 91);
    EXPECT_EQ(v[v.size() - 2].wParam, uintptr_t(w::SB_THUMBPOSITION | (91u << 16)));
    EXPECT_EQ(v.back().wParam & 0xFFFF, uintptr_t(w::SB_ENDSCROLL));

    // A disabled bar takes no presses; a range with nothing to scroll hides it.
    w::EnableScrollBar(win, w::SB_VERT, w::ESB_DISABLE_BOTH);
    g_seen.clear();
    Press(BarX(), BarBottom() - arrow / 2);
    Release();
    EXPECT_TRUE(Codes().empty());
    w::Rect before, after;
    w::GetClientRect(win, &before);
    // An empty range takes WS_VSCROLL off the window, and the client area grows by the bar's
    // width.
    w::SetScrollRange(win, w::SB_VERT, 0, 0, true);
    w::GetClientRect(win, &after);
    EXPECT_EQ(after.right, before.right + w::GetSystemMetrics(w::SM_CXVSCROLL));
    EXPECT_FALSE(w::GetWindowLong(win, w::GWL_STYLE) & w::WS_VSCROLL);
}

// A click whose release comes in before the window has taken its press (a quick click, a
// busy window) is one step of the part clicked: nothing stays held, no repeat runs on, and
// the next click is the bar's again, not the window's.
TEST_F(InputTest, AQuickClickOnABarIsOneStepAndLeavesNothingHeld) {
    // Position 50 leaves track on both sides of the thumb, so both page directions can be clicked.
    SetBar(50);
    const int arrow = w::GetSystemMetrics(w::SM_CYVSCROLL);
    const BarCase cases[] = {
        {"bottom arrow", BarBottom() - arrow / 2, {w::SB_LINEDOWN, w::SB_ENDSCROLL}},
        {"page below the thumb", BarBottom() - arrow - 4, {w::SB_PAGEDOWN, w::SB_ENDSCROLL}},
        {"page above the thumb", BarTop() + arrow + 4, {w::SB_PAGEUP, w::SB_ENDSCROLL}},
        {"top arrow", BarTop() + arrow / 2, {w::SB_LINEUP, w::SB_ENDSCROLL}},
    };
    for (int round = 0; round < 2; ++round)
        for (const BarCase& c : cases) {
            g_seen.clear();
            w::input::MouseMove(BarX(), c.y);
            w::input::MouseButton(w::input::Button::Left, true);
            // Both events are queued before the one pump, unlike Press and Release, which pump in
            // between.
            w::input::MouseButton(w::input::Button::Left, false);
            w::PumpMessages();
            // Four steps of 400 ms, each as long as the first repeat delay: a repeat left running
            // would add codes to the expected two.
            for (int i = 0; i < 4; ++i) {
                os::clock::Advance(400);
                w::PumpMessages();
            }
            EXPECT_EQ(Codes(), c.codes) << c.name;
            EXPECT_EQ(w::GetCapture(), 0u) << c.name;
            EXPECT_TRUE(Only(w::WM_LBUTTONDOWN).empty()) << c.name << ": a press of the bar reached the window";
        }
}

TEST_F(InputTest, ThumbDragOverTheWidestRangeStaysInIt) {
    // max - min is 4294967295 here, more than an int32_t can hold, so the mapping from pixels to
    // positions needs wider arithmetic. No page is set, so the last position is INT32_MAX itself.
    w::ScrollInfo si;
    si.mask = w::SIF_RANGE | w::SIF_POS;
    si.min = INT32_MIN;
    si.max = INT32_MAX;
    si.pos = INT32_MIN;
    w::SetScrollInfo(win, w::SB_VERT, si, true);
    const int arrow = w::GetSystemMetrics(w::SM_CYVSCROLL);
    Press(BarX(), BarTop() + arrow + 2);
    w::ScrollInfo t;
    t.mask = w::SIF_TRACKPOS;
    // First past the top, which must give the minimum, then into the range, then past the bottom;
    // the check after the loop reads the last of them. The position is taken from trackPos, as the
    // message has only 16 bits for it.
    for (int dy : {-500, 100, 5000}) {
        w::input::MouseMove(BarX(), BarTop() + arrow + 2 + dy);
        w::GetScrollInfo(win, w::SB_VERT, &t);
        if (dy < 0) {
            EXPECT_EQ(t.trackPos, INT32_MIN);
        }
    }
    EXPECT_EQ(t.trackPos, INT32_MAX);
    Release();
    EXPECT_EQ(Codes().back(), uint32_t(w::SB_ENDSCROLL));
}

TEST_F(InputTest, CaptureKeepsMovesComingAndTheClipConfinesThePointer) {
    g_captureOnPress = true;
    w::Point o;
    w::ClientToScreen(win, &o);
    Press(o.x + 10, o.y + 10);
    ASSERT_EQ(w::GetCapture(), win);
    g_seen.clear();
    w::input::MouseMove(o.x - 30, o.y - 40);   // out of the window, up and left
    w::input::MouseMove(2, 3);
    w::PumpMessages();
    std::vector<Seen> moves = Only(w::WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(Lo(moves[0].lParam), -30);
    EXPECT_EQ(Hi(moves[0].lParam), -40);
    EXPECT_EQ(Lo(moves[1].lParam), 2 - o.x);
    EXPECT_EQ(moves[0].wParam & w::MK_LBUTTON, uintptr_t(w::MK_LBUTTON));
    EXPECT_TRUE(Only(w::WM_SETCURSOR).empty()) << "a captured mouse asks for no cursor";
    Release();
    ASSERT_FALSE(Only(w::WM_LBUTTONUP).empty()) << "the release outside goes to the capture";
    ASSERT_EQ(Only(w::WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(Only(w::WM_CAPTURECHANGED)[0].lParam, 0);
    g_seen.clear();
    w::input::MouseMove(5, 5);
    w::PumpMessages();
    EXPECT_TRUE(Only(w::WM_MOUSEMOVE).empty()) << "released, moves elsewhere are not ours";

    // Confined, the pointer stops at the rectangle's edges (right and bottom exclusive).
    w::Rect clip{o.x, o.y, o.x + 50, o.y + 40};
    // The pointer was left at (5, 5), outside this rectangle, so setting the clip alone must move
    // it. With 50 pixels from o.x, the last column allowed is o.x + 49.
    w::ClipCursor(&clip);
    w::Point p;
    w::GetCursorPos(&p);
    EXPECT_EQ(p.x, o.x) << "setting the clip moves the pointer into it";
    w::input::MouseMove(5000, -5000);
    w::GetCursorPos(&p);
    EXPECT_EQ(p.x, o.x + 49);
    EXPECT_EQ(p.y, o.y);
    w::ClipCursor(nullptr);
    w::input::MouseMove(3, 4);
    w::GetCursorPos(&p);
    EXPECT_EQ(p.x, 3);
}

TEST_F(InputTest, CursorsHitCodesAndDoubleClicks) {
    w::Point o;
    w::ClientToScreen(win, &o);
    w::input::MouseMove(o.x + 5, o.y + 5);
    w::PumpMessages();
    std::vector<Seen> sc = Only(w::WM_SETCURSOR);
    ASSERT_EQ(sc.size(), 1u);
    EXPECT_EQ(sc[0].wParam, uintptr_t(win));
    EXPECT_EQ(Lo(sc[0].lParam), w::HTCLIENT);
    EXPECT_EQ(Hi(sc[0].lParam), int32_t(w::WM_MOUSEMOVE));
    EXPECT_EQ(CursorId(), os::resource::IDC_WAIT) << "the class cursor over the client area";
    EXPECT_FALSE(os::journal::Of("cursor").empty());
    // No pump runs before the check, so the cursor must change with the injected move.
    w::input::MouseMove(wr.left + 1, o.y + 20);   // on the left sizing edge
    EXPECT_EQ(CursorId(), os::resource::IDC_SIZEWE);

    g_seen.clear();
    // 200 ms and one pixel apart, the second press makes a double click; 600 ms later the third
    // starts anew. One pump follows them all, so the times must be those of the injection.
    w::input::Click(o.x + 5, o.y + 5);
    os::clock::Advance(200);
    w::input::Click(o.x + 6, o.y + 5);
    os::clock::Advance(600);
    w::input::Click(o.x + 6, o.y + 5);
    w::PumpMessages();
    std::vector<uint32_t> presses;
    for (const Seen& s : g_seen)
        if (s.message == w::WM_LBUTTONDOWN || s.message == w::WM_LBUTTONDBLCLK) presses.push_back(s.message);
    EXPECT_EQ(presses, (std::vector<uint32_t>{w::WM_LBUTTONDOWN, w::WM_LBUTTONDBLCLK, w::WM_LBUTTONDOWN}));
}

TEST_F(InputTest, KeysCharactersAndTheWheel) {
    w::HWND kid = w::CreateWindowEx(0, "NoSuchClass", "", w::WS_CHILD | w::WS_VISIBLE, 0, 0, 50, 50, win, 3, 0, nullptr);
    EXPECT_EQ(kid, 0u) << "an unknown class";
    w::SetFocus(win);
    w::input::Key(w::VK_CONTROL, true);
    w::input::Key(w::VK_SHIFT, true);
    EXPECT_LT(w::GetKeyState(w::VK_CONTROL), 0);
    EXPECT_LT(w::GetKeyState(w::VK_SHIFT), 0);
    // With Ctrl down, A becomes the control character 1 ('A' & 0x1F) despite Shift. Ctrl is up
    // before B, so Shift alone gives a capital.
    w::input::Key('A', true);
    w::input::Key('A', false);
    w::input::Key(w::VK_CONTROL, false);
    EXPECT_GE(w::GetKeyState(w::VK_CONTROL), 0);
    EXPECT_LT(w::GetKeyState(w::VK_SHIFT), 0);
    w::input::Key('B', true);
    w::input::Key(w::VK_SHIFT, false);
    EXPECT_GE(w::GetKeyState(w::VK_SHIFT), 0);
    w::PumpMessages();
    std::vector<Seen> chars = Only(w::WM_CHAR);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].wParam, 1u) << "Ctrl+A";
    EXPECT_EQ(chars[1].wParam, uintptr_t('B'));
    EXPECT_EQ(Only(w::WM_KEYDOWN)[0].wParam, uintptr_t(w::VK_CONTROL));
    // Entry 2, because Ctrl and Shift went down before A. The scan code is in bits 16 to 23 of
    // lParam.
    EXPECT_EQ((Only(w::WM_KEYDOWN)[2].lParam >> 16) & 0xFF, 0x1E) << "the scan code of A";
    EXPECT_EQ(w::MapVirtualKey('A', w::MAPVK_VK_TO_VSC), 0x1Eu);
    EXPECT_EQ(w::MapVirtualKey(0x1E, w::MAPVK_VSC_TO_VK), uint32_t('A'));
    EXPECT_EQ(w::MapVirtualKey(w::VK_ESCAPE, w::MAPVK_VK_TO_CHAR), 27u);
    w::input::Key(w::VK_CAPITAL, true);
    w::input::Key(w::VK_CAPITAL, false);
    // Bit 0 is the toggle, which stays after the key is released; the sign tells whether it is
    // down.
    EXPECT_EQ(w::GetKeyState(w::VK_CAPITAL) & 1, 1) << "toggled";
    // Takes the key messages off the queue, which would otherwise spoil the count of 3 below.
    w::PumpMessages();

    // A code-page 932 character arrives as its two bytes; the procedure takes the trail
    // byte off the queue with a filtered peek, leaving the other messages where they are.
    ASSERT_TRUE(os::text::SetACP(932));
    g_seen.clear();
    w::PostMessage(win, w::WM_USER, 0, 0);
    // The escape \xA0 ends at x, as x is no hex digit. Four messages are queued, but the trail
    // byte is taken inside Input, so the pump counts three.
    w::input::Chars("\x82\xA0x");
    EXPECT_EQ(w::PumpMessages(), 3) << "user message, the pair's lead, x";
    chars = Only(w::WM_CHAR);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].wParam, 0x82A0u);
    EXPECT_EQ(chars[1].wParam, uintptr_t('x'));

    g_seen.clear();
    w::input::MouseMove(150, 160);
    w::input::Wheel(-240);
    w::PumpMessages();
    std::vector<Seen> wheel = Only(w::WM_MOUSEWHEEL);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(Hi(intptr_t(wheel[0].wParam)), -240);
    EXPECT_EQ(Lo(wheel[0].lParam), 150) << "screen coordinates";
}

TEST_F(InputTest, PressesGoToTheTopmostWindowAndActivateIt) {
    w::HWND over = w::CreateWindowEx(0, "Input", "over", w::WS_POPUP | w::WS_VISIBLE, 150, 150, 100, 100, 0, 0, 0,
                                     nullptr);
    // Same place as over and created later, so only its missing WS_VISIBLE keeps it from being
    // found.
    w::HWND hidden = w::CreateWindowEx(0, "Input", "hidden", w::WS_POPUP, 150, 150, 100, 100, 0, 0, 0, nullptr);
    EXPECT_EQ(w::WindowFromPoint({160, 160}), over) << "the later window is on top; hidden ones are passed over";
    w::input::Click(160, 160);
    w::PumpMessages();
    EXPECT_EQ(w::GetActiveWindow(), over);
    ASSERT_FALSE(Only(w::WM_LBUTTONDOWN).empty());
    EXPECT_EQ(Only(w::WM_LBUTTONDOWN)[0].window, over);
    EXPECT_TRUE(w::BringWindowToTop(win));
    EXPECT_EQ(w::WindowFromPoint({160, 160}), win);
    // The press still has an effect: it shows as WM_SETCURSOR with HTERROR and a beep, but as no
    // WM_LBUTTONDOWN.
    w::EnableWindow(win, false);
    g_seen.clear();
    w::input::Click(160, 160);
    w::PumpMessages();
    EXPECT_TRUE(Only(w::WM_LBUTTONDOWN).empty()) << "a disabled window takes no presses";
    ASSERT_FALSE(Only(w::WM_SETCURSOR).empty());
    EXPECT_EQ(Lo(Only(w::WM_SETCURSOR)[0].lParam), w::HTERROR);
    EXPECT_FALSE(os::journal::Of("window").empty());
    EXPECT_EQ(os::journal::Of("window").back().text, "beep 0") << "pressing a disabled window beeps";
    (void)hidden;
}

// A key pressed and released reaches that window alone.
void ExpectTheNextKeyReaches(w::HWND window, uint8_t key) {
    g_seen.clear();
    w::input::Key(key, true);
    w::input::Key(key, false);
    w::PumpMessages();
    // Not filtered by window: the windows share Input, so a key gone astray shows up here with
    // another handle.
    const std::vector<Seen> keys = Only(w::WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u) << "the key reached no window";
    EXPECT_EQ(keys[0].window, window);
}

// A popup of the window pressed (as a menu chosen with the mouse) and closed at once: the
// keys go on reaching the window that owns it.
TEST_F(InputTest, KeysReachTheOwnerOfAPressedPopupOnceItCloses) {
    w::HWND popup = w::CreateWindowEx(0, "Input", "popup", w::WS_POPUP | w::WS_VISIBLE, 150, 150, 100, 100, win, 0, 0,
                                      nullptr);
    ASSERT_EQ(w::GetOwner(popup), win);
    w::input::Click(160, 160);
    w::PumpMessages();
    ASSERT_EQ(w::GetActiveWindow(), popup);
    w::DestroyWindow(popup);
    EXPECT_EQ(w::GetActiveWindow(), win);
    ExpectTheNextKeyReaches(win, 'S');
}

// A window of its own (an input box, an about form, a box closed by its button or its key)
// over the one the user worked in, closed: the keys reach that window again, and never one
// hidden or never active.
TEST_F(InputTest, KeysReachTheWindowActiveBeforeAnUnownedOneCloses) {
    // Sets up two windows that must not be picked: this one was active but is hidden, the next is
    // visible but was never active.
    w::HWND hidden = w::CreateWindowEx(0, "Input", "hidden", w::WS_POPUP | w::WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
    w::SetActiveWindow(hidden);
    w::ShowWindow(hidden, w::SW_HIDE);
    w::CreateWindowEx(0, "Input", "never", w::WS_POPUP | w::WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
    w::SetActiveWindow(win);
    for (bool disabled : {false, true}) {
        // A key handler may keep its window disabled while the box runs.
        w::EnableWindow(win, !disabled);
        w::HWND box = w::CreateWindowEx(0, "Input", "box", w::WS_POPUP | w::WS_VISIBLE, 150, 150, 100, 100, 0, 0, 0,
                                        nullptr);
        ASSERT_EQ(w::GetOwner(box), 0u);
        w::SetActiveWindow(box);
        w::DestroyWindow(box);
        EXPECT_EQ(w::GetActiveWindow(), win) << "disabled " << disabled;
        // Only the activation is checked while win is disabled; it is enabled before the key is
        // sent.
        w::EnableWindow(win, true);
        ExpectTheNextKeyReaches(win, 'S');
    }
    w::DestroyWindow(win);
    EXPECT_EQ(w::GetActiveWindow(), 0u) << "the hidden window is not made active";
}

std::vector<uint64_t> g_ticks;
// Rearms from inside its own call, with the id it was given. The tick is noted first, so the test
// sees when each call ran.
void Rearming(w::HWND h, uint32_t m, uintptr_t id, uint32_t) {
    EXPECT_EQ(m, uint32_t(w::WM_TIMER));
    g_ticks.push_back(os::clock::GetTickCount64());
    w::KillTimer(h, id);
    w::SetTimer(h, id, 100, Rearming);
}

TEST_F(InputTest, TimerProceduresRearmingThemselvesFireOncePerPeriod) {
    const uint64_t start = os::clock::GetTickCount64();
    g_ticks.clear();
    ASSERT_EQ(w::SetTimer(win, 4661, 100, Rearming), 4661u);
    // 20 steps of 50 ms are 1000 ms, so a period of 100 gives 10 calls, at start + 100, start +
    // 200 and so on. Pumping every 50 ms keeps each call on its due time.
    for (int i = 0; i < 20; ++i) {
        os::clock::Advance(50);
        w::PumpMessages();
    }
    ASSERT_EQ(g_ticks.size(), 10u);
    for (size_t i = 0; i < g_ticks.size(); ++i) EXPECT_EQ(g_ticks[i], start + 100 * (i + 1));
    EXPECT_TRUE(Only(w::WM_TIMER).empty()) << "the procedure runs instead of the window's";
    // Window 0 and id 0 leave the choice of the id to SetTimer. The timer is killed before a pump,
    // so Rearming does not run for it.
    uintptr_t id = w::SetTimer(0, 0, 30, Rearming);
    EXPECT_NE(id, 0u) << "a windowless timer gets an id";
    EXPECT_TRUE(w::KillTimer(0, id));
    EXPECT_EQ(w::SetTimer(0, 0, 30, nullptr), 0u);
}

} // namespace
