#include "os/window.h"

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

#include "os/clock.h"
#include "os/journal.h"

namespace os::window {
namespace {

struct Window {
    std::string className;
    std::string title;
    HWND parent = 0;
    HWND owner = 0;
    Rect rect;
    bool visible = false;
    bool enabled = true;
    bool iconic = false;
    bool zoomed = false;
    bool invalid = false;
    bool dying = false;
    std::vector<HWND> children;
    std::map<std::string, intptr_t> props;
};

struct Timer {
    uint32_t period = 0;
    uint64_t due = 0;
    uint64_t order = 0;   // when set: equal due times fire in the order they were set
};

struct WindowState {
    std::map<std::string, WndProc> classes;
    std::map<HWND, Window> windows;
    std::map<std::pair<HWND, uintptr_t>, Timer> timers;
    std::deque<Message> queue;
    // Windows start far from the other tables' ids so a handle never names two things.
    HWND next = 0x36000000u;
    uint64_t timerOrder = 0;
    Rect screen{0, 0, 1024, 768};
    Rect clip;
    bool clipped = false;
} g_wnd;

Window* Get(HWND h) {
    auto it = g_wnd.windows.find(h);
    return it == g_wnd.windows.end() ? nullptr : &it->second;
}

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

bool UnregisterClass(const std::string& name) {
    for (const auto& kv : g_wnd.windows)
        if (kv.second.className == name) return false;
    return g_wnd.classes.erase(name) != 0;
}

HWND CreateWindow(const std::string& className, const std::string& title, HWND parent, HWND owner,
                  const Rect& rect, bool visible) {
    if (!g_wnd.classes.count(className)) return 0;
    if (parent && !Get(parent)) return 0;
    if (owner && !Get(owner)) return 0;
    HWND h = g_wnd.next++;
    Window w;
    w.className = className;
    w.title = title;
    w.parent = parent;
    w.owner = owner;
    w.rect = rect;
    w.visible = visible;
    g_wnd.windows[h] = std::move(w);
    if (parent) Get(parent)->children.push_back(h);
    Journal("create " + std::to_string(h) + " " + className);
    if (SendMessage(h, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(h);
        return 0;
    }
    return h;
}

bool DestroyWindow(HWND window) {
    Window* w = Get(window);
    if (!w || w->dying) return false;
    w->dying = true;
    std::vector<HWND> first = w->children;
    for (const auto& kv : g_wnd.windows)
        if (kv.second.owner == window && kv.first != window) first.push_back(kv.first);
    for (HWND c : first) DestroyWindow(c);
    SendMessage(window, WM_DESTROY, 0, 0);
    w = Get(window);
    if (!w) return true;
    if (Window* p = Get(w->parent)) p->children.erase(std::remove(p->children.begin(), p->children.end(), window),
                                                      p->children.end());
    for (auto it = g_wnd.timers.begin(); it != g_wnd.timers.end();)
        it = it->first.first == window ? g_wnd.timers.erase(it) : std::next(it);
    g_wnd.queue.erase(std::remove_if(g_wnd.queue.begin(), g_wnd.queue.end(),
                                     [window](const Message& m) { return m.window == window; }),
                      g_wnd.queue.end());
    g_wnd.windows.erase(window);
    Journal("destroy " + std::to_string(window));
    return true;
}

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
HWND GetNextSibling(HWND window) {
    const Window* w = Get(window);
    const Window* p = w ? Get(w->parent) : nullptr;
    if (!p) return 0;
    auto it = std::find(p->children.begin(), p->children.end(), window);
    return it == p->children.end() || it + 1 == p->children.end() ? 0 : *(it + 1);
}

namespace {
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

bool ShowWindow(HWND window, int command) {
    Window* w = Get(window);
    if (!w) return false;
    bool was = w->visible;
    switch (command) {
    case SW_HIDE: w->visible = false; break;
    case SW_SHOWMINIMIZED: case SW_MINIMIZE: case SW_SHOWMINNOACTIVE:
        w->visible = true; w->iconic = true; w->zoomed = false; break;
    case SW_SHOWMAXIMIZED:
        w->visible = true; w->iconic = false; w->zoomed = true; break;
    case SW_SHOWNORMAL: case SW_RESTORE:
        w->visible = true; w->iconic = false; w->zoomed = false; break;
    default: w->visible = true; break;
    }
    if (was != w->visible) SendMessage(window, WM_SHOWWINDOW, w->visible ? 1 : 0, 0);
    Journal("show " + std::to_string(window) + " " + std::to_string(command));
    return was;
}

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

bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    Window* w = Get(window);
    if (!w) return false;
    w->rect = Rect{x, y, x + width, y + height};
    Journal("move " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
            std::to_string(width) + " " + std::to_string(height));
    if (repaint) w->invalid = true;
    return true;
}

bool ClientToScreen(HWND window, Point* point) {
    if (!point) return false;
    for (HWND h = window; h; h = GetParent(h)) {
        const Window* w = Get(h);
        if (!w) return false;
        point->x += w->rect.left;
        point->y += w->rect.top;
    }
    return true;
}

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
    *out = Rect{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return true;
}

Rect GetScreenRect() { return g_wnd.screen; }
void SetScreenRect(const Rect& r) { g_wnd.screen = r; }

bool SetProp(HWND window, const std::string& name, intptr_t value) {
    Window* w = Get(window);
    if (!w || name.empty()) return false;
    w->props[name] = value;
    return true;
}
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

intptr_t SendMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    const Window* w = Get(window);
    if (!w) return 0;
    WndProc proc = ProcOf(*w);
    return proc(window, message, wParam, lParam);
}

bool PostMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!Get(window)) return false;
    g_wnd.queue.push_back(Message{window, message, wParam, lParam, clock::GetTickCount()});
    return true;
}

intptr_t DefWindowProc(HWND window, uint32_t message, uintptr_t, intptr_t) {
    if (message == WM_PAINT) {
        if (Window* w = Get(window)) w->invalid = false;
    }
    return 0;
}

bool PeekMessage(Message* out) {
    if (!out) return false;
    if (!g_wnd.queue.empty()) {
        *out = g_wnd.queue.front();
        g_wnd.queue.pop_front();
        return true;
    }
    uint64_t now = clock::GetTickCount64();
    for (const auto& kv : g_wnd.windows)
        if (kv.second.invalid) {
            *out = Message{kv.first, WM_PAINT, 0, 0, uint32_t(now)};
            return true;
        }
    auto best = g_wnd.timers.end();
    for (auto it = g_wnd.timers.begin(); it != g_wnd.timers.end(); ++it) {
        if (it->second.due > now) continue;
        if (best == g_wnd.timers.end() || it->second.due < best->second.due ||
            (it->second.due == best->second.due && it->second.order < best->second.order))
            best = it;
    }
    if (best != g_wnd.timers.end()) {
        *out = Message{best->first.first, WM_TIMER, best->first.second, 0, uint32_t(now)};
        best->second.due = now + std::max<uint32_t>(best->second.period, 1);
        best->second.order = ++g_wnd.timerOrder;
        return true;
    }
    return false;
}

intptr_t DispatchMessage(const Message& message) {
    if (message.message == WM_PAINT) {
        if (!Get(message.window)) return 0;
        Journal("paint " + std::to_string(message.window));
        intptr_t r = SendMessage(message.window, WM_PAINT, 0, 0);
        if (Window* w = Get(message.window)) w->invalid = false;
        return r;
    }
    return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

int PumpMessages() {
    int n = 0;
    Message m;
    // A procedure that keeps posting to itself must not hang the pump.
    while (n < 100000 && PeekMessage(&m)) {
        DispatchMessage(m);
        ++n;
    }
    return n;
}

void ClearQueue() { g_wnd.queue.clear(); }

uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t periodMs) {
    if (!Get(window)) return 0;
    g_wnd.timers[{window, id}] = Timer{periodMs, clock::GetTickCount64() + periodMs, ++g_wnd.timerOrder};
    return id;
}

bool KillTimer(HWND window, uintptr_t id) { return g_wnd.timers.erase({window, id}) != 0; }

bool InvalidateRect(HWND window, const Rect*, bool erase) {
    Window* w = Get(window);
    if (!w) return false;
    w->invalid = true;
    Journal("invalidate " + std::to_string(window) + (erase ? " erase" : ""));
    return true;
}

bool UpdateWindow(HWND window) {
    Window* w = Get(window);
    if (!w) return false;
    if (w->invalid) DispatchMessage(Message{window, WM_PAINT, 0, 0, clock::GetTickCount()});
    return true;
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
    return true;
}

bool GetClipCursor(Rect* out, bool* clipped) {
    if (out) *out = g_wnd.clipped ? g_wnd.clip : g_wnd.screen;
    if (clipped) *clipped = g_wnd.clipped;
    return true;
}

void ResetAll() {
    std::vector<HWND> tops;
    for (const auto& kv : g_wnd.windows)
        if (!kv.second.parent) tops.push_back(kv.first);
    for (HWND h : tops) DestroyWindow(h);
    g_wnd.windows.clear();
    g_wnd.timers.clear();
    g_wnd.queue.clear();
    g_wnd.classes.clear();
    g_wnd.clipped = false;
    g_wnd.screen = Rect{0, 0, 1024, 768};
}

} // namespace os::window
