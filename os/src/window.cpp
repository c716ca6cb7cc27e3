/*
 * Keeps the windows, posted messages and timers of a Win32-style window system in one in-process
 * table and runs the window procedures over it. Creating, showing, sizing and destroying a window
 * change its entry and call its procedure directly through SendMessage; posted messages wait in a
 * queue until a peek takes them and DispatchMessage hands them on. Paints and timer ticks are not
 * queued: a peek makes them up from the invalid flags and the due times when no posted message
 * matches. A procedure may destroy any window, its own included, so an entry pointer held across a
 * send has to be looked up again before use.
 */
#include "os/window.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "os/clock.h"
#include "os/journal.h"
#include "os/never_destroyed.h"
#include "window_internal.h"

namespace os::window {
namespace {

// What this table knows of a window; style, id, stacking number and the window's own procedure
// live in detail::Extra, reached by the same handle.
struct Window {
    std::string className;
    std::string title;
    // CreateWindowEx fills either parent or owner. A parent makes the coordinates relative and
    // lists the window among the parent's children; an owner only ties lifetime and activation.
    HWND parent = 0;
    HWND owner = 0;
    // The outer rectangle, frame included, measured from the parent's client corner, or from the
    // screen for a window without a parent.
    Rect rect;
    bool visible = false;
    bool enabled = true;
    // ShowWindow is the one place that sets iconic and zoomed, and it keeps them from being true
    // together.
    bool iconic = false;
    bool zoomed = false;
    // Stands for a pending WM_PAINT. PeekQueued reports the paint for as long as this is set, so
    // whatever handles a paint has to clear it.
    bool invalid = false;
    // Set before the first destruction message, so a DestroyWindow call made from a handler
    // returns false instead of starting a second teardown.
    bool dying = false;
    // In creation order, which GetFirstChild and GetNextSibling follow; stacking order does not
    // affect it.
    std::vector<HWND> children;
    std::map<std::string, intptr_t> props;
};

// Stored under its window and id; window 0 marks a timer that belongs to its procedure alone.
struct Timer {
    uint32_t period = 0;
    // Tick count in milliseconds from which the timer may fire; PeekQueued moves it on when it
    // takes the tick.
    uint64_t due = 0;
    uint64_t order = 0;   // when set: equal due times fire in the order they were set
    TimerProc proc = nullptr;
};

// The maps matter here: a pointer to one window's entry survives the creation or removal of others
// and dies only with its own entry.
struct WindowState {
    std::map<std::string, WndProc> classes;
    std::map<HWND, Window> windows;
    std::map<std::pair<HWND, uintptr_t>, Timer> timers;
    std::deque<Message> queue;
    // Windows start far from the other tables' ids so a handle never names two things.
    HWND next = 0x36000000u;
    uint64_t timerOrder = 0;
    uintptr_t nextTimerId = 0x7FF0;   // ids of procedure timers without a window
    Rect screen{0, 0, 1024, 768};
    Rect clip;
    bool clipped = false;
    PaintHook paintHook = nullptr;
    HWND painting = 0;   // the window whose WM_PAINT is being dispatched
    // Called by PeekMessage before it looks at the queue; PumpQueued goes round it.
    QueueSource queueSource = nullptr;
};
os::BuiltAtLoad<WindowState> g_wndStore{};
WindowState& g_wnd = g_wndStore.value();

// Null for a handle that is gone and for 0, since handles count up from the start value of next.
// Callers use it both as the lookup and as the test for life.
Window* Get(HWND h) {
    auto it = g_wnd.windows.find(h);
    return it == g_wnd.windows.end() ? nullptr : &it->second;
}

// The class is looked up by name at each send, so registering a name again changes the procedure
// of its existing windows too, unless they have one of their own in Extra. A class without a
// procedure gets DefWindowProc.
WndProc ProcOf(const Window& w) {
    auto it = g_wnd.classes.find(w.className);
    return it == g_wnd.classes.end() || !it->second ? DefWindowProc : it->second;
}

void Journal(const std::string& text) { journal::Record("window", text); }

} // namespace

bool RegisterClass(const std::string& name, WndProc proc) {
    if (name.empty()) return false;
    g_wnd.classes[name] = proc;
    return true;
}

// Refused while any window still names the class, a dying one included, because ProcOf needs the
// entry until the last destruction message.
bool UnregisterClass(const std::string& name) {
    for (const auto& kv : g_wnd.windows)
        if (kv.second.className == name) return false;
    return g_wnd.classes.erase(name) != 0;
}

namespace {

// Reports the client size and the client corner, not the outer rectangle: a window at 100,50 whose
// client area starts at 4,23 gets WM_MOVE with 104,73. Both are worked out before the first send,
// so a WM_SIZE handler that moves the window does not change the WM_MOVE that follows.
void SendSizeAndMove(HWND h) {
    Rect c;
    GetClientRect(h, &c);
    Rect area = ClientAreaOf(h);
    Rect raw;
    detail::RawRect(h, &raw);
    uint32_t kind = IsZoomed(h) ? SIZE_MAXIMIZED : IsIconic(h) ? SIZE_MINIMIZED : SIZE_RESTORED;
    SendMessage(h, WM_SIZE, kind, detail::MakeLParam(c.right, c.bottom));
    SendMessage(h, WM_MOVE, 0, detail::MakeLParam(raw.left + area.left, raw.top + area.top));
}

// Framed windows keep within the tracking sizes their procedure answers.
void TrackLimits(HWND h, int32_t* width, int32_t* height) {
    const detail::Extra* x = detail::ExtraOf(h);
    // Without a sizing frame the requested size passes through untouched and no message is sent.
    if (!x || !(x->style & WS_THICKFRAME)) return;
    MinMaxInfo mm;
    Rect scr = g_wnd.screen;
    mm.maxSize = {scr.right - scr.left, scr.bottom - scr.top};
    mm.minTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mm.maxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    // The structure goes out already filled with the system's limits, so a procedure that ignores
    // the message leaves those in force. The upper bound is then raised to at least the lower one,
    // as std::clamp needs ordered bounds: with a minimum of 112 and an answered maximum of 50, a
    // width of 300 becomes 112.
    SendMessage(h, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&mm));
    *width = std::clamp(*width, mm.minTrackSize.x, std::max(mm.minTrackSize.x, mm.maxTrackSize.x));
    *height = std::clamp(*height, mm.minTrackSize.y, std::max(mm.minTrackSize.y, mm.maxTrackSize.y));
}

// Enters the window in the tables first and sends the creation messages afterwards, so the
// procedure can already use the handle. Returns 0 for an unknown class, parent or owner, for a
// refused WM_CREATE, and when the window was destroyed on the way.
HWND Create(const std::string& className, const std::string& title, HWND parent, HWND owner, Rect rect,
            uint32_t style, uint32_t exStyle, uintptr_t id, Handle instance, void* param) {
    std::string cls = className;
    // A class registered under the exact name wins over a built-in one; the built-in lookup may
    // answer with a different spelling, and that is the name stored.
    if (!g_wnd.classes.count(cls)) {
        cls = detail::BuiltInClass(className);
        if (cls.empty()) return 0;
    }
    if (parent && !Get(parent)) return 0;
    if (owner && !Get(owner)) return 0;
    // Handles only count up, and ResetAll leaves the counter alone, so a stale handle does not
    // come to mean a newer window.
    HWND h = g_wnd.next++;
    Window w;
    w.className = cls;
    w.title = title;
    w.parent = parent;
    w.owner = owner;
    w.rect = rect;
    w.visible = (style & WS_VISIBLE) != 0;
    w.enabled = !(style & WS_DISABLED);
    g_wnd.windows[h] = std::move(w);
    if (parent) Get(parent)->children.push_back(h);
    detail::Extra& x = detail::NewExtra(h);
    // These bits change during the window's life and are kept as flags in Window; leaving them in
    // the style as well would give two answers.
    x.style = style & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
    x.exStyle = exStyle;
    x.id = id;
    x.instance = instance;
    x.z = detail::NextZ();
    // The class's extra bytes start at zero, and their count is held between 0 and 4096.
    if (const WndClass* c = detail::ClassOf(cls)) x.bytes.assign(size_t(std::clamp(c->windowExtra, 0, 4096)), 0);
    Journal("create " + std::to_string(h) + " " + cls);
    int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    TrackLimits(h, &width, &height);
    // TrackLimits may have run the procedure, so the entry is looked up afresh before the limited
    // size is stored.
    if (Window* me = Get(h)) me->rect = Rect{rect.left, rect.top, rect.left + width, rect.top + height};
    // Lives on this stack frame and points into local strings: a procedure may read it during
    // WM_NCCREATE and WM_CREATE but must not keep it.
    CreateStruct cs;
    cs.createParams = param;
    cs.instance = instance;
    cs.menu = id;
    cs.parent = parent ? parent : owner;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = width;
    cs.cy = height;
    cs.style = style;
    cs.name = title.c_str();
    cs.className = cls.c_str();
    cs.exStyle = exStyle;
    SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<intptr_t>(&cs));
    if (!Get(h)) return 0;
    // An answer of -1 refuses the window. It is already in every table by now, so it goes through
    // the full DestroyWindow.
    if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<intptr_t>(&cs)) == -1) {
        DestroyWindow(h);
        return 0;
    }
    if (!Get(h)) return 0;
    SendSizeAndMove(h);
    // Done after the plain size has been reported, so the maximized or minimized state arrives as
    // a change from the restored one. Maximize wins when both bits are given.
    if (style & WS_MAXIMIZE) ShowWindow(h, SW_SHOWMAXIMIZED);
    else if (style & WS_MINIMIZE) ShowWindow(h, SW_SHOWMINIMIZED);
    return Get(h) ? h : 0;
}

} // namespace

// The short form: a parent makes the window a child, and there is no extended style, id, instance
// or creation parameter.
HWND CreateWindow(const std::string& className, const std::string& title, HWND parent, HWND owner,
                  const Rect& rect, bool visible) {
    return Create(className, title, parent, owner, rect, (parent ? uint32_t(WS_CHILD) : 0u) | (visible ? uint32_t(WS_VISIBLE) : 0u), 0, 0,
                  0, nullptr);
}

// Turns the platform's argument conventions into a plain rectangle for Create. The parent argument
// has two meanings: with WS_CHILD it is the parent, without it the owner.
HWND CreateWindowEx(uint32_t exStyle, const std::string& className, const std::string& title, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, uintptr_t id,
                    Handle instance, void* param) {
    bool child = (style & WS_CHILD) != 0;
    if (child && !parent) return 0;
    if (x == CW_USEDEFAULT) {
        // Top-level windows cascade down the screen; children start at their parent's corner.
        int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
        // The cascade starts over after eight places: with 3 top-level windows open the new one
        // sits three steps in, with 8 it is back at the corner.
        int n = child ? 0 : int(detail::TopLevelWindows().size() % 8);
        x = child ? 0 : step * n;
        // For a top-level window a default x overrides y as well; a child keeps a y given
        // explicitly.
        if (y == CW_USEDEFAULT || !child) y = child ? 0 : step * n;
    }
    if (y == CW_USEDEFAULT) y = 0;
    // A default width decides the height too. On a 1024 by 768 screen a top-level window gets 768
    // by 576, a child gets an empty rectangle.
    if (width == CW_USEDEFAULT) {
        Rect scr = g_wnd.screen;
        width = child ? 0 : (scr.right - scr.left) * 3 / 4;
        height = child ? 0 : (scr.bottom - scr.top) * 3 / 4;
    }
    if (height == CW_USEDEFAULT) height = 0;
    width = std::max(width, 0);
    height = std::max(height, 0);
    return Create(className, title, child ? parent : 0, child ? 0 : parent,
                  Rect{x, y, x + width, y + height}, style, exStyle, id, instance, param);
}

namespace {

// The shown window of its own that was active last, 0 when none.
HWND LastActiveShown() {
    HWND found = 0;
    uint64_t last = 0;
    for (const auto& [h, w] : g_wnd.windows) {
        const detail::Extra* x = detail::ExtraOf(h);
        // Starting from 0 and skipping anything not greater leaves out windows whose activation
        // number is still 0.
        if (w.parent || w.dying || !x || x->activated <= last || !IsWindowVisible(h)) continue;
        found = h, last = x->activated;
    }
    return found;
}

// The platform's order: owned windows go first; then WM_DESTROY here, the children (each in
// the same order), and WM_NCDESTROY here last, once the children are gone.
void DestroyTree(HWND window) {
    // The caller has already set dying and destroyed the windows this one owns. The entry is
    // looked up again after each send, since a handler can cause it to be removed.
    Window* w = Get(window);
    if (!w) return;
    SendMessage(window, WM_DESTROY, 0, 0);
    w = Get(window);
    if (!w) return;
    // A copy, because each child takes itself out of the parent's list as it goes.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) {
        Window* cw = Get(c);
        if (!cw || cw->dying) continue;
        // Marked here because children go straight to DestroyTree and so miss the check and the
        // marking in DestroyWindow.
        cw->dying = true;
        std::vector<HWND> owned;
        for (const auto& kv : g_wnd.windows)
            if (kv.second.owner == c && kv.first != c) owned.push_back(kv.first);
        for (HWND o : owned) DestroyWindow(o);
        DestroyTree(c);
    }
    // Sent while the entry still exists, so the handler can read properties, text and parent for
    // the last time.
    SendMessage(window, WM_NCDESTROY, 0, 0);
    w = Get(window);
    if (!w) return;
    if (Window* p = Get(w->parent)) p->children.erase(std::remove(p->children.begin(), p->children.end(), window),
                                                      p->children.end());
    // Timers and queued messages go with the window; otherwise a later peek would report them for
    // a handle that no longer exists.
    for (auto it = g_wnd.timers.begin(); it != g_wnd.timers.end();)
        it = it->first.first == window ? g_wnd.timers.erase(it) : std::next(it);
    g_wnd.queue.erase(std::remove_if(g_wnd.queue.begin(), g_wnd.queue.end(),
                                     [window](const Message& m) { return m.window == window; }),
                      g_wnd.queue.end());
    // Both facts are read before the erase: w points into the entry about to go, and the
    // activation is compared with a handle still known.
    const HWND owner = w->owner;
    const bool active = GetActiveWindow() == window;
    g_wnd.windows.erase(window);
    detail::Forget(window);
    // An owned window closed while active (a menu chosen with the mouse) hands the
    // activation back to its owner, a window of its own (a box shown without an owner) to
    // the shown window active last before it (even one its key handler keeps disabled while
    // the box runs): else the keys reach no window until the next click.
    if (active)
        if (const HWND next = owner != window && IsWindow(owner) && !Get(owner)->dying ? owner : LastActiveShown())
            SetActiveWindow(next);
    Journal("destroy " + std::to_string(window));
}

} // namespace

// True only for the call that starts the teardown; an unknown or already dying window gives false.
bool DestroyWindow(HWND window) {
    Window* w = Get(window);
    if (!w || w->dying) return false;
    w->dying = true;
    // Collected first, since destroying an owned window erases from the map being walked.
    std::vector<HWND> owned;
    for (const auto& kv : g_wnd.windows)
        if (kv.second.owner == window && kv.first != window) owned.push_back(kv.first);
    for (HWND o : owned) DestroyWindow(o);
    DestroyTree(window);
    return true;
}

// Stays true during the destruction messages and turns false once DestroyTree erases the entry.
bool IsWindow(HWND window) { return Get(window) != nullptr; }
size_t WindowCount() { return g_wnd.windows.size(); }

std::string GetClassName(HWND window) {
    const Window* w = Get(window);
    return w ? w->className : std::string();
}
std::string GetWindowText(HWND window) {
    const Window* w = Get(window);
    return w ? w->title : std::string();
}
bool SetWindowText(HWND window, const std::string& text) {
    Window* w = Get(window);
    if (!w) return false;
    w->title = text;
    return true;
}
HWND GetParent(HWND window) {
    const Window* w = Get(window);
    return w ? w->parent : 0;
}
HWND GetOwner(HWND window) {
    const Window* w = Get(window);
    return w ? w->owner : 0;
}
HWND GetFirstChild(HWND window) {
    const Window* w = Get(window);
    return w && !w->children.empty() ? w->children.front() : 0;
}
// Works through the parent's child list, so a window without a parent has no siblings here and
// gets 0.
HWND GetNextSibling(HWND window) {
    const Window* w = Get(window);
    const Window* p = w ? Get(w->parent) : nullptr;
    if (!p) return 0;
    auto it = std::find(p->children.begin(), p->children.end(), window);
    return it == p->children.end() || it + 1 == p->children.end() ? 0 : *(it + 1);
}

namespace {
// Visits a window before its own children, and a false from the callback ends the whole walk. A
// window that has gone counts as finished, not as a stop, so destroying the visited window in the
// callback lets its siblings still be seen.
bool EnumDescendants(HWND parent, EnumProc proc, intptr_t param) {
    const Window* w = Get(parent);
    if (!w) return true;
    std::vector<HWND> kids = w->children;   // a callback may destroy windows
    for (HWND c : kids) {
        if (!Get(c)) continue;
        if (!proc(c, param)) return false;
        if (!EnumDescendants(c, proc, param)) return false;
    }
    return true;
}
} // namespace

bool EnumChildWindows(HWND parent, EnumProc proc, intptr_t param) {
    if (!proc || !Get(parent)) return false;
    return EnumDescendants(parent, proc, param);
}

// Returns whether the window was visible before, not whether the call worked. The flags change
// before any message, so handlers already see the new state.
bool ShowWindow(HWND window, int command) {
    Window* w = Get(window);
    if (!w) return false;
    bool was = w->visible;
    bool wasZoomed = w->zoomed, wasIconic = w->iconic;
    switch (command) {
    // Hiding leaves iconic and zoomed alone, and the default case shows without touching them, so
    // a maximized window hidden and shown again is still maximized.
    case SW_HIDE: w->visible = false; break;
    case SW_SHOWMINIMIZED: case SW_MINIMIZE: case SW_SHOWMINNOACTIVE:
        w->visible = true; w->iconic = true; w->zoomed = false; break;
    case SW_SHOWMAXIMIZED:
        w->visible = true; w->iconic = false; w->zoomed = true; break;
    case SW_SHOWNORMAL: case SW_RESTORE:
        w->visible = true; w->iconic = false; w->zoomed = false; break;
    default: w->visible = true; break;
    }
    // Copied now because w may point at nothing once WM_SHOWWINDOW has been handled.
    bool zoomed = w->zoomed, iconic = w->iconic;
    if (was != w->visible) SendMessage(window, WM_SHOWWINDOW, w->visible ? 1 : 0, 0);
    Journal("show " + std::to_string(window) + " " + std::to_string(command));
    // Placement runs only when the minimized or maximized state really changed; a plain show or
    // hide keeps the rectangle.
    if (Get(window) && (zoomed != wasZoomed || iconic != wasIconic)) detail::PlaceForShow(window, wasZoomed, wasIconic);
    return was;
}

// Answers from the window's own flag; whether its parent is shown plays no part.
bool IsWindowVisible(HWND window) {
    const Window* w = Get(window);
    return w && w->visible;
}
bool IsIconic(HWND window) {
    const Window* w = Get(window);
    return w && w->iconic;
}
bool IsZoomed(HWND window) {
    const Window* w = Get(window);
    return w && w->zoomed;
}

// Returns whether the window was disabled before the call. WM_ENABLE goes out only on a real
// change, after the flag is set.
bool EnableWindow(HWND window, bool enable) {
    Window* w = Get(window);
    if (!w) return false;
    bool wasDisabled = !w->enabled;
    if (w->enabled != enable) {
        w->enabled = enable;
        Journal(std::string(enable ? "enable " : "disable ") + std::to_string(window));
        SendMessage(window, WM_ENABLE, enable ? 1 : 0, 0);
    }
    return wasDisabled;
}
bool IsWindowEnabled(HWND window) {
    const Window* w = Get(window);
    return w && w->enabled;
}

// The 0 passed as the window to insert after has no effect, because SWP_NOZORDER skips the
// stacking step.
bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    if (!Get(window)) return false;
    Journal("move " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
            std::to_string(width) + " " + std::to_string(height));
    return SetWindowPos(window, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : uint32_t(SWP_NOREDRAW)));
}

// Stores the new rectangle and stacking first, then shows or hides, then sends WM_SIZE and WM_MOVE
// for what differs from the old rectangle. A move from 10,10 to 20,10 at the same size sends only
// WM_MOVE.
bool SetWindowPos(HWND window, HWND after, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
    Window* w = Get(window);
    if (!w) return false;
    Rect old = w->rect;
    if (flags & SWP_NOMOVE) {
        x = old.left;
        y = old.top;
    }
    if (flags & SWP_NOSIZE) {
        width = old.right - old.left;
        height = old.bottom - old.top;
    } else {
        width = std::max(width, 0);
        height = std::max(height, 0);
        TrackLimits(window, &width, &height);
    }
    // The limits query runs the window's procedure, so w has to be fetched again before it is
    // written through.
    if (!(w = Get(window))) return false;
    w->rect = Rect{x, y, x + width, y + height};
    if (!(flags & SWP_NOZORDER)) {
        if (detail::Extra* e = detail::ExtraOf(window)) {
            if (after == HWND_TOPMOST) e->exStyle |= WS_EX_TOPMOST;
            if (after == HWND_NOTOPMOST) e->exStyle &= ~uint32_t(WS_EX_TOPMOST);
            // Stacking is a number: HWND_BOTTOM takes 0, any other value takes the next one from
            // the counter that new windows use.
            e->z = after == HWND_BOTTOM ? 0 : detail::NextZ();
        }
    }
    if (!(flags & SWP_NOREDRAW) && (old.left != x || old.top != y || old.right != x + width || old.bottom != y + height))
        w->invalid = true;
    // From here on w is not used: showing, hiding and the messages below can each end the window.
    if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
    bool sized = old.right - old.left != width || old.bottom - old.top != height;
    bool moved = old.left != x || old.top != y;
    // A frame change reports the size even when the outer rectangle is the same, because the
    // client area inside it may differ.
    if (sized || (flags & SWP_FRAMECHANGED)) {
        Rect c;
        GetClientRect(window, &c);
        uint32_t kind = IsZoomed(window) ? SIZE_MAXIMIZED : IsIconic(window) ? SIZE_MINIMIZED : SIZE_RESTORED;
        SendMessage(window, WM_SIZE, kind, detail::MakeLParam(c.right, c.bottom));
    }
    if (moved && Get(window)) {
        Rect area = ClientAreaOf(window);
        SendMessage(window, WM_MOVE, 0, detail::MakeLParam(x + area.left, y + area.top));
    }
    return true;
}

// Climbs the parent chain, adding each window's corner and the offset of its client area. A
// frameless child at 10,20 in a window at 100,100 whose client area starts at 4,23 puts its own
// 0,0 at 114,143. Window 0 stands for the screen and leaves the point as it is.
bool ClientToScreen(HWND window, Point* point) {
    if (!point) return false;
    for (HWND h = window; h; h = GetParent(h)) {
        const Window* w = Get(h);
        if (!w) return false;
        Rect area = ClientAreaOf(h);
        point->x += w->rect.left + area.left;
        point->y += w->rect.top + area.top;
    }
    return true;
}

// Finds where the client corner lies on the screen and subtracts it; on failure the point is left
// unchanged.
bool ScreenToClient(HWND window, Point* point) {
    Point origin;
    if (!point || !ClientToScreen(window, &origin)) return false;
    point->x -= origin.x;
    point->y -= origin.y;
    return true;
}

// The stored rectangle is relative to the parent, so the parent's client origin is added; without
// a parent that origin is 0,0.
bool GetWindowRect(HWND window, Rect* out) {
    const Window* w = Get(window);
    if (!w || !out) return false;
    Point origin;
    if (!ClientToScreen(w->parent, &origin) && w->parent) return false;
    *out = Rect{w->rect.left + origin.x, w->rect.top + origin.y, w->rect.right + origin.x,
                w->rect.bottom + origin.y};
    return true;
}

bool GetClientRect(HWND window, Rect* out) {
    const Window* w = Get(window);
    if (!w || !out) return false;
    // A frame larger than the window would give a negative client size, so both sides stop at 0.
    Rect area = ClientAreaOf(window);
    *out = Rect{0, 0, std::max(area.right - area.left, 0), std::max(area.bottom - area.top, 0)};
    return true;
}

namespace detail {
// The procedure a window of a class made by RegisterClass starts with.
WndProc ClassProc(HWND window) {
    Window* w = Get(window);
    return w ? ProcOf(*w) : nullptr;
}
} // namespace detail

namespace detail {
// Gives the rectangle as stored, in the parent's coordinates, where GetWindowRect gives the
// screen's.
bool RawRect(HWND window, Rect* out) {
    const Window* w = Get(window);
    if (!w || !out) return false;
    *out = w->rect;
    return true;
}
// A bare store: no size limits, messages or repaint, so the caller answers for those.
void SetRawRect(HWND window, const Rect& r) {
    if (Window* w = Get(window)) w->rect = r;
}
// In handle order, which is creation order, with dying windows left out. The result is a copy, so
// callers may destroy windows while walking it.
std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> out;
    for (const auto& kv : g_wnd.windows)
        if (!kv.second.parent && !kv.second.dying) out.push_back(kv.first);
    return out;
}
std::vector<HWND> ChildrenOf(HWND window) {
    const Window* w = Get(window);
    return w ? w->children : std::vector<HWND>{};
}
} // namespace detail

Rect GetScreenRect() { return g_wnd.screen; }
void SetScreenRect(const Rect& r) { g_wnd.screen = r; }

// On a screen 768 high, a box 200 high at y 700 with above at 680 would end at 900; there is more
// room above, so it moves to 480. Afterwards both axes are clamped with the left and top edges
// applied last, so a box larger than the screen shows its top left corner.
Rect KeepOnScreen(const Rect& r, int32_t above) {
    const Rect& s = g_wnd.screen;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    int32_t x = r.left, y = r.top;
    // What drops below something goes above it when the room below is short and above is more.
    if (above != kNoFlip && y + h > s.bottom && above - s.top > s.bottom - y) y = above - h;
    x = std::max(std::min(x, s.right - w), s.left);
    y = std::max(std::min(y, s.bottom - h), s.top);
    return Rect{x, y, x + w, y + h};
}

bool SetProp(HWND window, const std::string& name, intptr_t value) {
    Window* w = Get(window);
    if (!w || name.empty()) return false;
    w->props[name] = value;
    return true;
}
// A missing property and one stored as 0 give the same answer.
intptr_t GetProp(HWND window, const std::string& name) {
    const Window* w = Get(window);
    if (!w) return 0;
    auto it = w->props.find(name);
    return it == w->props.end() ? 0 : it->second;
}
intptr_t RemoveProp(HWND window, const std::string& name) {
    Window* w = Get(window);
    if (!w) return 0;
    auto it = w->props.find(name);
    if (it == w->props.end()) return 0;
    intptr_t v = it->second;
    w->props.erase(it);
    return v;
}

// Calls the procedure at once, past the queue, and returns its answer; a window that is gone gives
// 0. The window's own procedure in Extra comes before its class's.
intptr_t SendMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (window == HWND_BROADCAST) {
        // Walks a copied list and checks each handle, since one window's procedure may destroy the
        // next.
        for (HWND top : detail::TopLevelWindows())
            if (Get(top)) SendMessage(top, message, wParam, lParam);
        return 1;
    }
    const Window* w = Get(window);
    if (!w) return 0;
    const detail::Extra* x = detail::ExtraOf(window);
    WndProc proc = x && x->proc ? x->proc : ProcOf(*w);
    return proc(window, message, wParam, lParam);
}

// Puts the message ahead of everything already posted, so the next matching peek finds it first.
bool detail::PostFront(const Message& m) {
    if (!Get(m.window)) return false;
    g_wnd.queue.push_front(m);
    return true;
}

bool PostMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (window == HWND_BROADCAST) {
        for (HWND top : detail::TopLevelWindows()) PostMessage(top, message, wParam, lParam);
        return true;
    }
    if (!Get(window)) return false;
    g_wnd.queue.push_back(Message{window, message, wParam, lParam, clock::GetTickCount()});
    return true;
}

uint32_t GetCurrentThreadId() { return uint32_t(gettid()); }

// Only the calling thread can be addressed. The message carries window 0, so a peek filtered to
// one window passes over it.
bool PostThreadMessage(uint32_t threadID, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (threadID == 0 || threadID != GetCurrentThreadId()) return false;
    g_wnd.queue.push_back(Message{0, message, wParam, lParam, clock::GetTickCount()});
    return true;
}

// The default paint only marks the window as up to date; everything else goes to
// detail::DefWindowProcEx.
intptr_t DefWindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_PAINT) {
        if (Window* w = Get(window)) w->invalid = false;
        return 0;
    }
    return detail::DefWindowProcEx(window, message, wParam, lParam);
}

bool PeekMessage(Message* out) { return PeekMessage(out, 0, 0, 0, PM_REMOVE); }

namespace {
// Looks in a fixed order: posted messages, then paints, then timers, so a tick waits while posted
// work or a paint matches the filter. A range of 0 to 0 means no filter.
bool PeekQueued(Message* out, HWND window, uint32_t first, uint32_t last, uint32_t remove) {
    auto inRange = [&](uint32_t m) { return (first == 0 && last == 0) || (m >= first && m <= last); };
    auto forWindow = [&](HWND h) { return window == 0 || h == window; };
    for (auto it = g_wnd.queue.begin(); it != g_wnd.queue.end(); ++it) {
        if (!forWindow(it->window) || !inRange(it->message)) continue;
        *out = *it;
        if (remove & PM_REMOVE) g_wnd.queue.erase(it);
        return true;
    }
    uint64_t now = clock::GetTickCount64();
    // A paint is not used up by PM_REMOVE; it comes back on each peek until the window's invalid
    // flag is cleared.
    if (inRange(WM_PAINT))
        for (const auto& kv : g_wnd.windows)
            if (kv.second.invalid && forWindow(kv.first)) {
                *out = Message{kv.first, WM_PAINT, 0, 0, uint32_t(now)};
                return true;
            }
    if (!inRange(WM_TIMER)) return false;
    // Picks the timer due longest: at tick 120, one due at 90 goes before one due at 100, and
    // equal due times go by order.
    auto best = g_wnd.timers.end();
    for (auto it = g_wnd.timers.begin(); it != g_wnd.timers.end(); ++it) {
        if (it->second.due > now || !forWindow(it->first.first)) continue;
        if (best == g_wnd.timers.end() || it->second.due < best->second.due ||
            (it->second.due == best->second.due && it->second.order < best->second.order))
            best = it;
    }
    if (best != g_wnd.timers.end()) {
        *out = Message{best->first.first, WM_TIMER, best->first.second,
                       reinterpret_cast<intptr_t>(best->second.proc), uint32_t(now)};
        if (remove & PM_REMOVE) {
            // Counted from now, not from the missed time: a 50 ms timer due at 100 but taken at
            // 175 is next due at 225, so late ticks fold into one. The minimum of 1 keeps a zero
            // period from being due again in the same tick.
            best->second.due = now + std::max<uint32_t>(best->second.period, 1);
            // A fresh number puts this timer behind others with the same due time, so they take
            // turns.
            best->second.order = ++g_wnd.timerOrder;
        }
        return true;
    }
    return false;
}
} // namespace

bool PeekMessage(Message* out, HWND window, uint32_t first, uint32_t last, uint32_t remove) {
    if (!out) return false;
    // Runs first so that anything it posts can be found by this same peek.
    if (g_wnd.queueSource) g_wnd.queueSource();
    return PeekQueued(out, window, first, last, remove);
}

void detail::ShowDrawn(HWND window) {
    // A paint being dispatched is shown once it ends.
    if (g_wnd.paintHook && window != g_wnd.painting && Get(window)) g_wnd.paintHook(window);
}

intptr_t DispatchMessage(const Message& message) {
    if (message.message == WM_PAINT) {
        if (!Get(message.window)) return 0;
        Journal("paint " + std::to_string(message.window));
        // The previous value is kept because a paint handler may paint another window through
        // UpdateWindow; it is put back when the inner paint ends.
        const HWND outer = std::exchange(g_wnd.painting, message.window);
        intptr_t r = SendMessage(message.window, WM_PAINT, 0, 0);
        g_wnd.painting = outer;
        // Cleared even if the procedure did nothing about it; otherwise the same paint would be
        // reported again and hold back the timers.
        if (Window* w = Get(message.window)) w->invalid = false;
        if (Get(message.window)) detail::PaintFrames(message.window);
        if (g_wnd.paintHook && Get(message.window)) g_wnd.paintHook(message.window);
        return r;
    }
    if (message.message == WM_TIMER && message.lParam) {
        // A timer procedure runs in place of the window's procedure, and only while its timer lives.
        auto it = g_wnd.timers.find({message.window, message.wParam});
        // The timer may have been killed or set anew between peek and dispatch. A tick whose
        // procedure no longer matches the live timer is dropped.
        if (it == g_wnd.timers.end() || reinterpret_cast<intptr_t>(it->second.proc) != message.lParam) return 0;
        it->second.proc(message.window, WM_TIMER, message.wParam, clock::GetTickCount());
        return 0;
    }
    return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

namespace {
// Runs until the peek finds nothing and returns the number of messages dispatched; it does not
// wait for timers that are not yet due.
template <class Peek> int Pump(Peek peek) {
    int n = 0;
    Message m;
    // A procedure that keeps posting to itself must not hang the pump.
    while (n < 100000 && peek(&m)) {
        TranslateMessage(m);
        DispatchMessage(m);
        ++n;
    }
    return n;
}
} // namespace

int PumpMessages() {
    return Pump([](Message* m) { return PeekMessage(m); });
}

// Like PumpMessages but without calling the queue source, so only what is already here gets
// handled.
int PumpQueued() {
    return Pump([](Message* m) { return PeekQueued(m, 0, 0, 0, PM_REMOVE); });
}

// Drops posted messages only; pending paints and timers are kept elsewhere and still come.
void ClearQueue() { g_wnd.queue.clear(); }

uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t periodMs) { return SetTimer(window, id, periodMs, nullptr); }

// A timer needs an existing window or, without one, a procedure. Setting a pair of window and id
// again replaces the old timer and restarts its period.
uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t periodMs, TimerProc proc) {
    if (window ? !Get(window) : !proc) return 0;
    if (!window) {
        // A windowless timer is named by a fresh id unless the caller re-arms its own.
        if (!g_wnd.timers.count({0, id})) {
            // Counts up before use, so the first windowless timer gets 0x7FF1; ids in use, and 0,
            // which would read as failure, are passed over.
            do id = ++g_wnd.nextTimerId; while (g_wnd.timers.count({0, id}) || id == 0);
        }
    }
    g_wnd.timers[{window, id}] = Timer{periodMs, clock::GetTickCount64() + periodMs, ++g_wnd.timerOrder, proc};
    return id;
}

bool KillTimer(HWND window, uintptr_t id) { return g_wnd.timers.erase({window, id}) != 0; }

// The rectangle is not used: the whole window becomes invalid, and erase shows only in the
// journal.
bool InvalidateRect(HWND window, const Rect*, bool erase) {
    Window* w = Get(window);
    if (!w) return false;
    w->invalid = true;
    Journal("invalidate " + std::to_string(window) + (erase ? " erase" : ""));
    return true;
}

// Paints at once, ahead of anything posted; a window that is not invalid is left alone and still
// gives true.
bool UpdateWindow(HWND window) {
    Window* w = Get(window);
    if (!w) return false;
    if (w->invalid) DispatchMessage(Message{window, WM_PAINT, 0, 0, clock::GetTickCount()});
    return true;
}

std::vector<HWND> TopLevelWindows() { return detail::TopLevelWindows(); }

void SetPaintHook(PaintHook hook) { g_wnd.paintHook = hook; }
PaintHook GetPaintHook() { return g_wnd.paintHook; }
void SetQueueSource(QueueSource source) { g_wnd.queueSource = source; }

// How long a caller may sleep: -1 without timers, 0 when one is due, otherwise milliseconds. Due
// at 1500 with the clock at 1200 gives 300.
int64_t NextTimerDelay() {
    if (g_wnd.timers.empty()) return -1;
    uint64_t now = clock::GetTickCount64(), due = UINT64_MAX;
    for (const auto& kv : g_wnd.timers) due = std::min(due, kv.second.due);
    return due <= now ? 0 : int64_t(due - now);
}

bool IsInvalid(HWND window) {
    const Window* w = Get(window);
    return w && w->invalid;
}

bool ClipCursor(const Rect* rect) {
    if (rect) {
        g_wnd.clip = *rect;
        g_wnd.clipped = true;
        Journal("clip " + std::to_string(rect->left) + " " + std::to_string(rect->top) + " " +
                std::to_string(rect->right) + " " + std::to_string(rect->bottom));
    } else {
        g_wnd.clipped = false;
        Journal("clip none");
    }
    // Runs after the new state is stored in both cases, so the pointer is held to the rectangle
    // now in force.
    detail::ClampPointer();
    return true;
}

bool GetClipCursor(Rect* out, bool* clipped) {
    // Without a clip the whole screen is the answer; the flag tells the two cases apart.
    if (out) *out = g_wnd.clipped ? g_wnd.clip : g_wnd.screen;
    if (clipped) *clipped = g_wnd.clipped;
    return true;
}

void ResetAll() {
    std::vector<HWND> tops;
    for (const auto& kv : g_wnd.windows)
        if (!kv.second.parent) tops.push_back(kv.first);
    // Windows go first, while their classes still exist, so their procedures get the destruction
    // messages. An owned window is in this list too, but if it already went with its owner the
    // second call does nothing.
    for (HWND h : tops) DestroyWindow(h);
    // Catches what is left, such as a window a handler created during the teardown. The paint hook
    // and the queue source stay set.
    g_wnd.windows.clear();
    g_wnd.nextTimerId = 0x7FF0;
    g_wnd.timers.clear();
    g_wnd.queue.clear();
    g_wnd.classes.clear();
    g_wnd.clipped = false;
    g_wnd.screen = Rect{0, 0, 1024, 768};
    detail::ResetExtensions();
}

} // namespace os::window
