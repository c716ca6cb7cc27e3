// Focus, activation, capture, the virtual pointer and keyboard, and the routing of injected
// input to the windows, as a host's real input would be routed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

#include "os/clock.h"
#include "os/journal.h"
#include "os/never_destroyed.h"
#include "window_internal.h"

namespace os::window {
namespace {

// Input is journalled as it is posted ("input <window> <message> <wParam> <lParam>", in
// hexadecimal), so what a presenter fed in can be traced to the window that heard it.
void Deliver(HWND target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // A message that could not be posted is not journalled.
    if (!PostMessage(target, message, wParam, lParam)) return;
    char text[96];
    snprintf(text, sizeof text, "%u 0x%04x 0x%llx 0x%llx", unsigned(target), unsigned(message),
             static_cast<unsigned long long>(wParam), static_cast<unsigned long long>(uintptr_t(lParam)));
    journal::Record("input", text);
}

struct LastClick {
    HWND window = 0;
    // The press as it came in, before any change to a double click or a non-client message.
    uint32_t message = 0;
    uint32_t time = 0;
    // In screen coordinates, as the pointer is.
    Point at;
    bool valid = false;
};

// The character a posted key makes, worked out with the keys held when it was pressed.
struct PendingChar {
    HWND window;
    uint8_t vk;
    uint8_t ch;
};

struct InputState {
    // Key fills this queue and TranslateMessage takes from it; InputForget removes what belongs to
    // a window that goes.
    std::deque<PendingChar> chars;
    // 0 means none. Each is set before the messages about the change are sent, so a handler that
    // asks sees the new state.
    HWND focus = 0, active = 0, capture = 0;
    Point pointer;
    uint8_t keys[256] = {};   // 0x80 down, 0x01 toggled
    LastClick last;
    // Counts activations; SetActiveWindow stamps the window with it, and GetLastActivePopup
    // compares the stamps.
    uint64_t activations = 0;
};
os::BuiltAtLoad<InputState> g_inputStore{};
InputState& g_input = g_inputStore.value();

constexpr uint32_t kDoubleClickMs = 500;
// The distance from a client mouse message to its non-client twin: 0x200 - 0xA0 = 0x160, so
// WM_LBUTTONDOWN, 0x201, becomes WM_NCLBUTTONDOWN, 0xA1.
constexpr uint32_t kNcOffset = WM_MOUSEMOVE - WM_NCMOUSEMOVE;

} // namespace

uint32_t GetDoubleClickTime() { return kDoubleClickMs; }

namespace {

bool Down(int vk) { return (g_input.keys[vk & 0xFF] & 0x80) != 0; }

void SetKey(int vk, bool down) {
    uint8_t& k = g_input.keys[vk & 0xFF];
    // The toggle flips just on the way from up to down, so a held key that repeats leaves it
    // alone. Two full presses take a key from 0x00 through 0x81, 0x01 and 0x80 back to 0x00.
    if (down && !(k & 0x80)) k ^= 0x01;
    k = uint8_t(down ? (k | 0x80) : (k & ~0x80));
}

// The left and right keys make up the generic one.
void SetKeyWithSides(int vk, bool down) {
    SetKey(vk, down);
    auto pair = [&](int generic, int l, int r) {
        // A generic key names no side, so the left one stands in for it.
        if (vk == generic) SetKey(l, down);
        // The generic key is down while either side is. With both Shifts held, releasing the left
        // leaves VK_SHIFT down because of the right.
        if (vk == l || vk == r || vk == generic) SetKey(generic, Down(l) || Down(r));
    };
    pair(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    pair(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
}

// One key of the keyboard: its virtual key, its scan code and the characters it makes without and
// with Shift. A plain character of 0 marks a key that makes none.
struct ScanCode {
    uint8_t vk;
    uint8_t scan;
    char plain;
    char shifted;
};
const ScanCode kScanCodes[] = {
    {VK_ESCAPE, 0x01, 27, 27}, {'1', 0x02, '1', '!'}, {'2', 0x03, '2', '@'}, {'3', 0x04, '3', '#'},
    {'4', 0x05, '4', '$'}, {'5', 0x06, '5', '%'}, {'6', 0x07, '6', '^'}, {'7', 0x08, '7', '&'},
    {'8', 0x09, '8', '*'}, {'9', 0x0A, '9', '('}, {'0', 0x0B, '0', ')'}, {0xBD, 0x0C, '-', '_'},
    {0xBB, 0x0D, '=', '+'}, {VK_BACK, 0x0E, 8, 8}, {VK_TAB, 0x0F, 9, 9}, {'Q', 0x10, 'q', 'Q'},
    {'W', 0x11, 'w', 'W'}, {'E', 0x12, 'e', 'E'}, {'R', 0x13, 'r', 'R'}, {'T', 0x14, 't', 'T'},
    {'Y', 0x15, 'y', 'Y'}, {'U', 0x16, 'u', 'U'}, {'I', 0x17, 'i', 'I'}, {'O', 0x18, 'o', 'O'},
    {'P', 0x19, 'p', 'P'}, {0xDB, 0x1A, '[', '{'}, {0xDD, 0x1B, ']', '}'}, {VK_RETURN, 0x1C, 13, 13},
    {VK_CONTROL, 0x1D, 0, 0}, {'A', 0x1E, 'a', 'A'}, {'S', 0x1F, 's', 'S'}, {'D', 0x20, 'd', 'D'},
    {'F', 0x21, 'f', 'F'}, {'G', 0x22, 'g', 'G'}, {'H', 0x23, 'h', 'H'}, {'J', 0x24, 'j', 'J'},
    {'K', 0x25, 'k', 'K'}, {'L', 0x26, 'l', 'L'}, {0xBA, 0x27, ';', ':'}, {0xDE, 0x28, '\'', '"'},
    {0xC0, 0x29, '`', '~'}, {VK_SHIFT, 0x2A, 0, 0}, {0xDC, 0x2B, '\\', '|'}, {'Z', 0x2C, 'z', 'Z'},
    {'X', 0x2D, 'x', 'X'}, {'C', 0x2E, 'c', 'C'}, {'V', 0x2F, 'v', 'V'}, {'B', 0x30, 'b', 'B'},
    {'N', 0x31, 'n', 'N'}, {'M', 0x32, 'm', 'M'}, {0xBC, 0x33, ',', '<'}, {0xBE, 0x34, '.', '>'},
    {0xBF, 0x35, '/', '?'}, {VK_RSHIFT, 0x36, 0, 0}, {VK_MENU, 0x38, 0, 0}, {VK_SPACE, 0x39, ' ', ' '},
    {VK_CAPITAL, 0x3A, 0, 0}, {VK_F1, 0x3B, 0, 0}, {VK_F1 + 1, 0x3C, 0, 0}, {VK_F1 + 2, 0x3D, 0, 0},
    {VK_F1 + 3, 0x3E, 0, 0}, {VK_F1 + 4, 0x3F, 0, 0}, {VK_F1 + 5, 0x40, 0, 0}, {VK_F1 + 6, 0x41, 0, 0},
    {VK_F1 + 7, 0x42, 0, 0}, {VK_F1 + 8, 0x43, 0, 0}, {VK_F1 + 9, 0x44, 0, 0}, {VK_NUMLOCK, 0x45, 0, 0},
    {VK_HOME, 0x47, 0, 0}, {VK_UP, 0x48, 0, 0}, {VK_PRIOR, 0x49, 0, 0}, {VK_LEFT, 0x4B, 0, 0},
    {VK_RIGHT, 0x4D, 0, 0}, {VK_END, 0x4F, 0, 0}, {VK_DOWN, 0x50, 0, 0}, {VK_NEXT, 0x51, 0, 0},
    {VK_INSERT, 0x52, 0, 0}, {VK_DELETE, 0x53, 0, 0}, {VK_F1 + 10, 0x57, 0, 0}, {VK_F1 + 11, 0x58, 0, 0},
};

// Left Shift and both Ctrl keys share the row of the generic key, while right Shift has a row of
// its own. Null means a key that is not in the table.
const ScanCode* ByVk(uint32_t vk) {
    if (vk == VK_LSHIFT) vk = VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) vk = VK_CONTROL;
    for (const ScanCode& s : kScanCodes)
        if (s.vk == vk) return &s;
    return nullptr;
}

// Keys go to the focus, or to the active window when nothing has the focus; 0 if there is neither.
HWND KeyTarget() { return g_input.focus ? g_input.focus : g_input.active; }

HWND TopLevelOf(HWND h) {
    while (h && GetParent(h)) h = GetParent(h);
    return h;
}

// One disabled ancestor is enough to cut a window off from input, even if the window itself is
// enabled.
bool EnabledChain(HWND h) {
    for (; h; h = GetParent(h))
        if (!IsWindowEnabled(h)) return false;
    return true;
}

// A press in an MDI child (or in anything inside one) makes that child the active one.
void ActivateFor(HWND target) {
    for (HWND h = target; h; h = GetParent(h)) {
        HWND p = GetParent(h);
        if (p && detail::IsMdiClient(p)) {
            // The child is asked for first, so that a press in the child already active sends no
            // second WM_MDIACTIVATE.
            if (HWND(SendMessage(p, WM_MDIGETACTIVE, 0, 0)) != h) SendMessage(p, WM_MDIACTIVATE, h, 0);
            // The walk ends at the nearest MDI client; nested ones further out are left as they
            // are.
            break;
        }
    }
    HWND top = TopLevelOf(target);
    if (top && top != g_input.active) SetActiveWindow(top);
}

// Sends a pointer message where it belongs. A capture window gets it directly, with no hit test,
// enabled check, activation or WM_SETCURSOR, and as a client message even when the pointer is
// outside. Otherwise the window under the pointer is asked what part was hit, a press activates
// it, and the answer decides between the client and the non-client form.
void Route(uint32_t clientMessage, bool press) {
    Point pt = g_input.pointer;
    HWND target = g_input.capture;
    int32_t hit = HTCLIENT;
    if (!target) {
        target = WindowFromPoint(pt);
        if (!target) return;
        if (!EnabledChain(target)) {
            // A disabled window takes no input; its top-level window hears of the attempt.
            HWND top = TopLevelOf(target);
            SendMessage(top, WM_SETCURSOR, top, detail::MakeLParam(HTERROR, int32_t(clientMessage)));
            return;
        }
        // WM_NCHITTEST takes screen coordinates, so the pointer is passed unconverted.
        hit = int32_t(SendMessage(target, WM_NCHITTEST, 0, detail::MakeLParam(pt.x, pt.y)));
        if (press) {
            ActivateFor(target);
            // The messages sent by the activation run window procedures, which may destroy the
            // target; the same goes for WM_SETCURSOR below.
            if (!IsWindow(target)) return;
        }
        SendMessage(target, WM_SETCURSOR, target, detail::MakeLParam(hit, int32_t(clientMessage)));
        if (!IsWindow(target)) return;
    }
    uint32_t message = clientMessage;
    bool isDown = clientMessage == WM_LBUTTONDOWN || clientMessage == WM_RBUTTONDOWN || clientMessage == WM_MBUTTONDOWN;
    if (isDown) {
        // A second press soon enough, near enough and on the same window is a double click
        // (in the client area only for classes that ask for it).
        uint32_t now = clock::GetTickCount();
        LastClick& l = g_input.last;
        // The metrics give the full width and height of the area around the first press, so half
        // lies on each side: 4 allows 2 pixels either way.
        int dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        WndClass c;
        bool wants = hit != HTCLIENT || (GetClassInfo(GetClassName(target), &c) && (c.style & CS_DBLCLKS));
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 0x20, or 32 ms.
        if (l.valid && l.window == target && l.message == clientMessage && now - l.time <= kDoubleClickMs &&
            std::abs(l.at.x - pt.x) <= dx && std::abs(l.at.y - pt.y) <= dy && wants) {
            // Down, up and double click are numbered in a row for each button, so WM_LBUTTONDOWN,
            // 0x201, becomes WM_LBUTTONDBLCLK, 0x203.
            message = clientMessage + 2;
            // Forgetting the pair makes a third quick press a plain one again, not a second double
            // click.
            l.valid = false;
        } else {
            l = LastClick{target, clientMessage, now, pt, true};
        }
    }
    if (hit == HTCLIENT) {
        Point c = pt;
        ScreenToClient(target, &c);
        // The client form carries the held keys and client coordinates, which can be negative
        // under capture; the non-client form carries the hit code and screen coordinates.
        Deliver(target, message, detail::KeyFlags(), detail::MakeLParam(c.x, c.y));
    } else {
        Deliver(target, message - kNcOffset, uintptr_t(hit), detail::MakeLParam(pt.x, pt.y));
    }
}

} // namespace

namespace detail {

uint32_t KeyFlags() {
    return (Down(VK_LBUTTON) ? uint32_t(MK_LBUTTON) : 0u) | (Down(VK_RBUTTON) ? uint32_t(MK_RBUTTON) : 0u) |
           (Down(VK_SHIFT) ? uint32_t(MK_SHIFT) : 0u) | (Down(VK_CONTROL) ? uint32_t(MK_CONTROL) : 0u) |
           (Down(VK_MBUTTON) ? uint32_t(MK_MBUTTON) : 0u);
}

void ClampPointer() {
    Rect r;
    bool clipped = false;
    GetClipCursor(&r, &clipped);
    if (!clipped) r = GetScreenRect();
    // Right and bottom lie outside the rectangle, so at a width of 800 an x of 900 becomes 799.
    // The max keeps the upper bound from falling below the lower one for an empty rectangle, where
    // std::clamp would be undefined.
    g_input.pointer.x = std::clamp(g_input.pointer.x, r.left, std::max(r.left, r.right - 1));
    g_input.pointer.y = std::clamp(g_input.pointer.y, r.top, std::max(r.top, r.bottom - 1));
}

// Clears every mention of the window without sending messages. The last click goes too, or a new
// window given the same handle could take its first press for a double click.
void InputForget(HWND window) {
    auto& q = g_input.chars;
    q.erase(std::remove_if(q.begin(), q.end(), [window](const PendingChar& p) { return p.window == window; }), q.end());
    if (g_input.capture == window) g_input.capture = 0;
    if (g_input.focus == window) g_input.focus = 0;
    if (g_input.active == window) g_input.active = 0;
    if (g_input.last.window == window) g_input.last.valid = false;
}

void InputReset() { g_input = InputState{}; }

} // namespace detail

HWND SetFocus(HWND window) {
    if (window && !IsWindow(window)) return 0;
    HWND old = g_input.focus;
    if (old == window) return old;
    g_input.focus = window;
    if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, window, 0);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere; then this window must not be
    // told that it has it.
    if (window && g_input.focus == window) SendMessage(window, WM_SETFOCUS, old, 0);
    return old;
}
HWND GetFocus() { return g_input.focus; }

HWND SetActiveWindow(HWND window) {
    if (window && !IsWindow(window)) return 0;
    HWND old = g_input.active;
    if (old == window) return old;
    g_input.active = window;
    // Stamped before any message goes out, so handlers that ask for the last active popup already
    // see this activation.
    if (detail::Extra* x = detail::ExtraOf(window)) x->activated = ++g_input.activations;
    // The old window hears of its loss before the new one is raised and told. WM_ACTIVATE carries
    // 0 for loss and 1 for gain, with the other window in lParam.
    if (old && IsWindow(old)) SendMessage(old, WM_ACTIVATE, 0, intptr_t(window));
    if (window) {
        BringWindowToTop(window);
        SendMessage(window, WM_ACTIVATE, 1, intptr_t(old));
    }
    return old;
}
HWND GetActiveWindow() { return g_input.active; }

bool SetForegroundWindow(HWND window) {
    if (!IsWindow(window)) return false;
    while (GetParent(window)) window = GetParent(window);
    journal::Record("window", "foreground " + std::to_string(window));
    SetActiveWindow(window);
    return true;
}
HWND GetForegroundWindow() { return g_input.active; }

// Picks the visible window owned by this one that was activated last, or the window itself if
// there is none. As the search starts from 0, a popup that was never activated is not chosen.
HWND GetLastActivePopup(HWND window) {
    if (!IsWindow(window)) return 0;
    HWND best = window;
    uint64_t when = 0;
    for (HWND top : detail::TopLevelWindows()) {
        const detail::Extra* x = detail::ExtraOf(top);
        if (top == window || GetOwner(top) != window || !IsWindowVisible(top) || !x) continue;
        if (x->activated > when) {
            when = x->activated;
            best = top;
        }
    }
    return best;
}

HWND SetCapture(HWND window) {
    if (window && !IsWindow(window)) return 0;
    HWND old = g_input.capture;
    g_input.capture = window;
    // Setting the capture to the window that already has it sends nothing.
    if (old && old != window && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, intptr_t(window));
    return old;
}

bool ReleaseCapture() {
    HWND old = g_input.capture;
    g_input.capture = 0;
    if (old && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}
HWND GetCapture() { return g_input.capture; }

bool GetCursorPos(Point* out) {
    if (!out) return false;
    *out = g_input.pointer;
    return true;
}
bool SetCursorPos(int32_t x, int32_t y) {
    // Goes the way of real movement, so the position is clamped and the move reaches a scroll in
    // progress or a window.
    input::MouseMove(x, y);
    return true;
}

int16_t GetKeyState(int vk) {
    uint8_t k = g_input.keys[vk & 0xFF];
    // The down bit is the sign bit of the result, so a held key reads as negative; a key that is
    // down and toggled gives 0x8001.
    return int16_t((k & 0x80 ? 0x8000 : 0) | (k & 0x01));
}
int16_t GetAsyncKeyState(int vk) { return int16_t(Down(vk) ? 0x8000 : 0); }

uint32_t MapVirtualKey(uint32_t code, uint32_t mapType) {
    switch (mapType) {
    case MAPVK_VK_TO_VSC: {
        if (code == VK_RSHIFT) return 0x36;
        const ScanCode* s = ByVk(code);
        return s ? s->scan : 0;
    }
    case MAPVK_VSC_TO_VK:
        for (const ScanCode& s : kScanCodes)
            if (s.scan == code) return s.vk == VK_RSHIFT ? uint32_t(VK_SHIFT) : uint32_t(s.vk);
        return 0;
    case MAPVK_VK_TO_CHAR: {
        const ScanCode* s = ByVk(code);
        if (!s || !s->plain) return 0;
        // Letters come back as capitals whatever the table's plain character is, so 'Q' gives 'Q',
        // not 'q'.
        return s->vk >= 'A' && s->vk <= 'Z' ? s->vk : uint8_t(s->plain);
    }
    default: return 0;
    }
}

namespace {
// The character of a key with the current Shift, Caps Lock and Ctrl; 0 for none.
uint8_t CharOf(uint32_t vk) {
    const ScanCode* s = ByVk(vk);
    if (!s || !s->plain) return 0;
    bool letter = s->vk >= 'A' && s->vk <= 'Z';
    // Ctrl turns letters into control codes, C into 3, and leaves keys such as Enter that already
    // make one; digits, signs and the space make nothing.
    if (Down(VK_CONTROL)) return letter ? uint8_t(s->vk - 'A' + 1) : (s->plain < ' ' ? uint8_t(s->plain) : 0);
    bool shift = Down(VK_SHIFT);
    // Caps Lock touches letters alone, and Shift undoes it: with both on, A makes 'a'.
    if (letter) shift = shift != bool(g_input.keys[VK_CAPITAL] & 1);
    return uint8_t(shift ? s->shifted : s->plain);
}
} // namespace

bool TranslateMessage(const Message& m) {
    if (m.message != WM_KEYDOWN) return false;
    uint8_t c = 0;
    auto& q = g_input.chars;
    // The character worked out at the press comes first, because the keys may have changed by the
    // time the message is read: Shift+A still gives 'A' after Shift is up. Repeats of one key are
    // taken oldest first.
    auto it = std::find_if(q.begin(), q.end(),
                           [&](const PendingChar& p) { return p.window == m.window && p.vk == uint8_t(m.wParam); });
    if (it != q.end()) {
        c = it->ch;
        q.erase(it);
    } else {
        // A key message with no stored character, for instance one the program posted itself, is
        // judged by the keys held now.
        c = CharOf(uint32_t(m.wParam));
    }
    if (!c) return false;
    return detail::PostFront(Message{m.window, WM_CHAR, c, m.lParam, m.time});
}

namespace input {

void MouseMove(int32_t x, int32_t y) {
    g_input.pointer = Point{x, y};
    detail::ClampPointer();
    // A scroll in progress may take the move for itself; no window then gets WM_MOUSEMOVE.
    if (detail::ScrollTrackMove(g_input.pointer)) return;
    Route(WM_MOUSEMOVE, false);
}

void MouseButton(Button button, bool down) {
    int vk = button == Button::Left ? VK_LBUTTON : button == Button::Right ? VK_RBUTTON : VK_MBUTTON;
    uint32_t base = button == Button::Left ? WM_LBUTTONDOWN : button == Button::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    // Set before routing, so the flags of a press already include its own button and those of a
    // release no longer do.
    SetKey(vk, down);
    if (!down && button == Button::Left && detail::ScrollTrackUp(g_input.pointer)) return;
    // The release message is one above the press: 0x201 and 0x202 for the left button.
    Route(down ? base : base + 1, down);
}

void Click(int32_t x, int32_t y, Button button) {
    MouseMove(x, y);
    MouseButton(button, true);
    MouseButton(button, false);
}

void Wheel(int32_t delta) {
    HWND target = KeyTarget();
    if (!target) target = WindowFromPoint(g_input.pointer);
    if (!target) return;
    // The high word holds the delta in 16 bits, so -120 becomes 0xFF88 there. The position is in
    // screen coordinates.
    Deliver(target, WM_MOUSEWHEEL, (detail::KeyFlags() & 0xFFFF) | (uint32_t(delta & 0xFFFF) << 16),
                detail::MakeLParam(g_input.pointer.x, g_input.pointer.y));
}

void Key(uint8_t vk, bool down) {
    // Taken before the state changes, since bit 30 tells whether the key was already down.
    bool was = Down(vk);
    // The state is kept up even when no window is there to hear of the key.
    SetKeyWithSides(vk, down);
    HWND target = KeyTarget();
    if (!target) return;
    const ScanCode* s = ByVk(vk);
    // When Alt itself is released its state is already up; the second test keeps that a
    // WM_SYSKEYUP.
    bool alt = Down(VK_MENU) || vk == VK_MENU;
    // Repeat count 1, the scan code from bit 16, Alt in bit 29, the earlier state in bit 30 and
    // release in bit 31. For A, scan code 0x1E, a first press gives 0x001E0001, a repeat
    // 0x401E0001 and the release 0xC01E0001.
    uint32_t lp = 1u | (uint32_t(s ? s->scan : 0) << 16) | (alt ? 1u << 29 : 0) | (was ? 1u << 30 : 0) |
                  (down ? 0 : 3u << 30);
    uint32_t m = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    if (m == WM_KEYDOWN) {
        // A program that never calls TranslateMessage takes nothing out, so the oldest entries are
        // dropped to bound the queue.
        if (g_input.chars.size() > 256) g_input.chars.pop_front();
        g_input.chars.push_back(PendingChar{target, vk, CharOf(vk)});
    }
    Deliver(target, m, vk, intptr_t(lp));
}

void Chars(const std::string& bytes) {
    HWND target = KeyTarget();
    if (!target) return;
    // Reading the bytes as unsigned keeps those above 0x7F from turning negative: 0xE9 arrives as
    // 0xE9. The key state is neither used nor changed.
    for (unsigned char b : bytes) Deliver(target, WM_CHAR, b, 1);
}

} // namespace input

} // namespace os::window
