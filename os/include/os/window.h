// Windows: a table of window records with classes, properties, parent and owner, show and
// enabled state, and one message queue with timers on os::clock. Headless: a window is a
// record whose procedure receives its messages; what a screen would show goes to the
// journal ("window" entries), so the engine's traffic with the host can be tested.
#pragma once

#include <cstdint>
#include <string>

#include "os/os.h"
#include "os/export.h"

OS_API_BEGIN
namespace os::window {

using HWND = Handle;
using WndProc = intptr_t (*)(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Message numbers carry the platform's values.
enum : uint32_t {
    WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
    WM_ENABLE = 0x000A, WM_SETTEXT = 0x000C, WM_PAINT = 0x000F, WM_ERASEBKGND = 0x0014,
    WM_SHOWWINDOW = 0x0018, WM_COMMAND = 0x0111, WM_TIMER = 0x0113, WM_MDIGETACTIVE = 0x0229,
    WM_USER = 0x0400, WM_APP = 0x8000,
};
// Show commands.
enum : int {
    SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_MAXIMIZE = 3,
    SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8,
    SW_RESTORE = 9,
};
// Invalidation and redraw flags.
enum : uint32_t { RDW_INVALIDATE = 0x0001, RDW_ERASE = 0x0004, RDW_UPDATENOW = 0x0100 };

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct Point {
    int32_t x = 0, y = 0;
};

// A class: its procedure (DefWindowProc when null). Registering a name again replaces it.
bool RegisterClass(const std::string& name, WndProc proc);
bool UnregisterClass(const std::string& name);

// Makes a window of a registered class, hidden unless `visible`, at `rect` in its parent's
// client coordinates (the screen's for a top-level window), sends WM_CREATE and gives it;
// 0 for an unknown class or a parent that does not exist. A WM_CREATE answer of -1
// destroys it again and gives 0.
HWND CreateWindow(const std::string& className, const std::string& title, HWND parent, HWND owner,
                  const Rect& rect, bool visible = false);
// Destroys the window, its children and the windows it owns (those first): WM_DESTROY to
// each, their timers, properties and queued messages go with them.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
// Windows alive, for leak checks.
size_t WindowCount();

std::string GetClassName(HWND window);
std::string GetWindowText(HWND window);
bool SetWindowText(HWND window, const std::string& text);
HWND GetParent(HWND window);
HWND GetOwner(HWND window);
// Children in creation order; 0 when none.
HWND GetFirstChild(HWND window);
HWND GetNextSibling(HWND window);
// Calls `proc` for every descendant, depth first, until it answers false.
using EnumProc = bool (*)(HWND window, intptr_t param);
bool EnumChildWindows(HWND parent, EnumProc proc, intptr_t param);

// Show state. ShowWindow gives whether the window was visible before.
bool ShowWindow(HWND window, int command);
bool IsWindowVisible(HWND window);
bool IsIconic(HWND window);
bool IsZoomed(HWND window);
// EnableWindow gives whether the window was disabled before; WM_ENABLE when it changes.
bool EnableWindow(HWND window, bool enable);
bool IsWindowEnabled(HWND window);

// Placement, in the parent's client coordinates; the client area is the whole window.
bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool GetWindowRect(HWND window, Rect* out);   // in screen coordinates
bool GetClientRect(HWND window, Rect* out);   // left and top 0
bool ClientToScreen(HWND window, Point* point);
// The screen (1024 x 768 until set).
Rect GetScreenRect();
void SetScreenRect(const Rect& r);

// Properties by name; GetProp gives 0 for none.
bool SetProp(HWND window, const std::string& name, intptr_t value);
intptr_t GetProp(HWND window, const std::string& name);
intptr_t RemoveProp(HWND window, const std::string& name);

// Messages. SendMessage calls the procedure at once (a procedure may send again: the call
// re-enters); 0 for no window. PostMessage queues; a posted message to a window destroyed
// before dispatch is dropped.
intptr_t SendMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool PostMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t DefWindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct Message {
    HWND window = 0;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    uint32_t time = 0;
};
// Takes the oldest posted message; with none, WM_PAINT for an invalid window; then the
// timer due first as WM_TIMER. False when nothing is waiting.
bool PeekMessage(Message* out);
intptr_t DispatchMessage(const Message& message);
// Dispatches until nothing is waiting; the number dispatched.
int PumpMessages();
// Drops every queued message.
void ClearQueue();

// Timers on os::clock: WM_TIMER with the id as word parameter, once each time the period
// has passed (one message even when several periods passed), in order of their due time.
// The id when set, 0 when the window does not exist.
uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t periodMs);
bool KillTimer(HWND window, uintptr_t id);

// Painting: an invalid window gets WM_PAINT from UpdateWindow (at once) or from the queue
// once no posted message waits. Journalled as "invalidate <window>" and "paint <window>".
bool InvalidateRect(HWND window, const Rect* rect, bool erase);
bool UpdateWindow(HWND window);
bool IsInvalid(HWND window);

// The mouse confinement rectangle, screen coordinates; null releases it. Journalled.
bool ClipCursor(const Rect* rect);
bool GetClipCursor(Rect* out, bool* clipped);

// Tests: forget every window, class, timer and queued message.
void ResetAll();

} // namespace os::window
OS_API_END
