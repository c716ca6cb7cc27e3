// Windows: a table of window records with classes, properties, parent and owner, show and
// enabled state, and one message queue with timers on os::clock. Headless: a window is a
// record whose procedure receives its messages; what a screen would show goes to the
// journal ("window" entries), so the engine's traffic with the host can be tested.
#pragma once

#include <cstdint>
#include <climits>
#include <string>
#include <vector>

#include "os/os.h"
#include "os/export.h"

OS_API_BEGIN
namespace os::window {

using HWND = Handle;
using WndProc = intptr_t (*)(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Message numbers carry the platform's values.
enum : uint32_t {
    WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
    WM_ENABLE = 0x000A, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F, WM_ERASEBKGND = 0x0014,
    WM_SHOWWINDOW = 0x0018, WM_COMMAND = 0x0111, WM_TIMER = 0x0113, WM_MDIGETACTIVE = 0x0229,
    WM_PASTE = 0x0302, WM_USER = 0x0400, WM_APP = 0x8000,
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
// client coordinates (the screen's for a top-level window), sends WM_NCCREATE, WM_CREATE,
// WM_SIZE and WM_MOVE and gives it; 0 for an unknown class or a parent that does not exist.
// A WM_CREATE answer of -1 destroys it again and gives 0.
HWND CreateWindow(const std::string& className, const std::string& title, HWND parent, HWND owner,
                  const Rect& rect, bool visible = false);
// Destroys the windows it owns, then the window and its children: WM_DESTROY to the window
// before its children, WM_NCDESTROY after theirs; timers, properties and queued messages go
// with them.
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

// Placement, in the parent's client coordinates. The client area is the window less its
// caption, frame and scroll bars (CreateWindow's windows have none: it is the whole window).
bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool GetWindowRect(HWND window, Rect* out);   // in screen coordinates
bool GetClientRect(HWND window, Rect* out);   // left and top 0
bool ClientToScreen(HWND window, Point* point);
// The screen (1024 x 768 until set).
Rect GetScreenRect();
void SetScreenRect(const Rect& r);
// A popup's rectangle moved onto the screen (its size kept, its top-left never off it). One
// that drops below an edge at y `above` goes above it instead when the room below is too
// short and the room above is larger.
inline constexpr int32_t kNoFlip = INT32_MIN;
Rect KeepOnScreen(const Rect& r, int32_t above = kNoFlip);

// Properties by name; GetProp gives 0 for none.
bool SetProp(HWND window, const std::string& name, intptr_t value);
intptr_t GetProp(HWND window, const std::string& name);
intptr_t RemoveProp(HWND window, const std::string& name);

// Messages. SendMessage calls the procedure at once (a procedure may send again: the call
// re-enters); 0 for no window. To HWND_BROADCAST both go to every top-level window. PostMessage queues; a posted message to a window destroyed
// before dispatch is dropped.
constexpr HWND HWND_BROADCAST = 0xFFFF;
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
// A message for a thread of this process rather than a window (window 0 in the queue); false
// for any thread but the caller's, which is the only one with a queue.
uint32_t GetCurrentThreadId();
bool PostThreadMessage(uint32_t threadID, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Takes the oldest posted message; with none, WM_PAINT for an invalid window; then the
// timer due first as WM_TIMER. False when nothing is waiting.
bool PeekMessage(Message* out);
intptr_t DispatchMessage(const Message& message);
// Dispatches until nothing is waiting; the number dispatched.
int PumpMessages();
// The same without asking the queue source for more: for a loop that has just read the
// source itself (os::ipc), a look at the sockets fewer for each packet.
int PumpQueued();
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

// ---- styles, classes and window data ------------------------------------------------------

// Styles and extended styles carry the platform's values.
enum : uint32_t {
    WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_MINIMIZE = 0x20000000,
    WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000, WS_CLIPSIBLINGS = 0x04000000,
    WS_CLIPCHILDREN = 0x02000000, WS_MAXIMIZE = 0x01000000, WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000, WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000,
    WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000, WS_TABSTOP = 0x00010000,
    WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000, WS_OVERLAPPEDWINDOW = 0x00CF0000,
    WS_EX_ACCEPTFILES = 0x00000010, WS_EX_MDICHILD = 0x00000040, WS_EX_TOOLWINDOW = 0x00000080,
    WS_EX_CLIENTEDGE = 0x00000200, WS_EX_TOPMOST = 0x00000008,
    CS_DBLCLKS = 0x0008,
};
constexpr int32_t CW_USEDEFAULT = INT32_MIN;

// More message numbers.
enum : uint32_t {
    WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_CLOSE = 0x0010,
    WM_SETCURSOR = 0x0020, WM_MOUSEACTIVATE = 0x0021, WM_CHILDACTIVATE = 0x0022,
    WM_GETMINMAXINFO = 0x0024, WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C,
    WM_WINDOWPOSCHANGED = 0x0047, WM_NOTIFY = 0x004E, WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082,
    WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084, WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1,
    WM_NCLBUTTONUP = 0x00A2, WM_NCLBUTTONDBLCLK = 0x00A3, WM_NCRBUTTONDOWN = 0x00A4,
    WM_NCRBUTTONUP = 0x00A5, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCOMMAND = 0x0112, WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MOUSEWHEEL = 0x020A,
    WM_MDICREATE = 0x0220, WM_MDIDESTROY = 0x0221, WM_MDIACTIVATE = 0x0222, WM_MDIRESTORE = 0x0223,
    WM_MDINEXT = 0x0224, WM_MDIMAXIMIZE = 0x0225, WM_MDITILE = 0x0226, WM_MDICASCADE = 0x0227,
    WM_MDIICONARRANGE = 0x0228, WM_MDISETMENU = 0x0230, WM_DROPFILES = 0x0233, WM_CAPTURECHANGED = 0x0215,
    WM_KEYFIRST = 0x0100, WM_KEYLAST = 0x0109, WM_MOUSEFIRST = 0x0200, WM_MOUSELAST = 0x020D,
};
// Hit-test codes of WM_NCHITTEST.
enum : int32_t {
    HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3,
    HTSIZE = 4, HTHSCROLL = 6, HTVSCROLL = 7, HTMINBUTTON = 8, HTMAXBUTTON = 9, HTLEFT = 10,
    HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17, HTBORDER = 18, HTCLOSE = 20,
};
// WM_SIZE kinds, SetWindowPos flags and places, system commands.
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : uint32_t {
    SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010, SWP_FRAMECHANGED = 0x0020, SWP_SHOWWINDOW = 0x0040, SWP_HIDEWINDOW = 0x0080,
};
constexpr HWND HWND_TOP = 0;
constexpr HWND HWND_BOTTOM = 1;
// Topmost windows stay above the others; SetWindowPos with these places set or clear the mark.
constexpr HWND HWND_TOPMOST = 0xFFFFFFFFu;
constexpr HWND HWND_NOTOPMOST = 0xFFFFFFFEu;
enum : uint32_t { SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                  SC_CLOSE = 0xF060, SC_RESTORE = 0xF120 };

// What WM_CREATE and WM_NCCREATE carry (lParam points to it).
struct CreateStruct {
    void* createParams = nullptr;
    Handle instance = 0;
    uintptr_t menu = 0;        // a child's control id
    HWND parent = 0;
    int32_t cy = 0, cx = 0, y = 0, x = 0;
    uint32_t style = 0;
    const char* name = nullptr;
    const char* className = nullptr;
    uint32_t exStyle = 0;
};
// WM_GETMINMAXINFO (lParam points to it).
struct MinMaxInfo {
    Point reserved, maxSize, maxPosition, minTrackSize, maxTrackSize;
};

struct WndClass {
    uint32_t style = 0;
    WndProc proc = nullptr;
    int32_t classExtra = 0;
    int32_t windowExtra = 0;   // bytes of window data from offset 0
    Handle instance = 0;
    Handle icon = 0;
    Handle cursor = 0;         // set over the client area by DefWindowProc(WM_SETCURSOR)
    Handle background = 0;
    std::string name;
};
bool RegisterClassEx(const WndClass& cls);
bool GetClassInfo(const std::string& name, WndClass* out);

// Makes a window: a WS_CHILD window's parent is `parent`, any other window is owned by it.
// Positions of CW_USEDEFAULT take the platform's cascade. WM_GETMINMAXINFO (framed windows),
// WM_NCCREATE and WM_CREATE carry a CreateStruct whose createParams is `param`.
HWND CreateWindowEx(uint32_t exStyle, const std::string& className, const std::string& title, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, uintptr_t id,
                    Handle instance, void* param);

// Window data. Indices carry the platform's values; 0 and up index the class's window
// bytes (a 32-bit or a pointer-wide value that must fit), anything else answers 0 with
// ERROR_INVALID_INDEX.
enum : int { GWLP_WNDPROC = -4, GWLP_HINSTANCE = -6, GWLP_HWNDPARENT = -8, GWLP_ID = -12,
             GWL_STYLE = -16, GWL_EXSTYLE = -20, GWLP_USERDATA = -21 };
enum : uint32_t { ERROR_INVALID_INDEX = 1413, ERROR_INVALID_WINDOW_HANDLE = 1400 };
intptr_t GetWindowLongPtr(HWND window, int index);
intptr_t SetWindowLongPtr(HWND window, int index, intptr_t value);   // the previous value
int32_t GetWindowLong(HWND window, int index);
int32_t SetWindowLong(HWND window, int index, int32_t value);
intptr_t CallWindowProc(WndProc proc, HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int32_t GetDlgCtrlID(HWND window);
HWND GetDlgItem(HWND parent, int32_t id);

// Placement with z-order, and the client area: the window less its caption, frame, edge
// and scroll bars. Size changes of framed windows keep within WM_GETMINMAXINFO's tracking
// sizes; WM_MOVE and WM_SIZE follow a change.
bool SetWindowPos(HWND window, HWND after, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
bool ScreenToClient(HWND window, Point* point);
// The client rectangle's place within the window rectangle (window coordinates).
Rect ClientAreaOf(HWND window);
bool BringWindowToTop(HWND window);
// The deepest visible child (or top-level window) under a screen point, topmost first.
HWND WindowFromPoint(Point screen);
HWND ChildWindowFromPoint(HWND parent, Point client);

// System metrics and parameters the engine reads (the platform's indices and defaults).
enum : int {
    SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
    SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9,
    SM_CXHTHUMB = 10, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14,
    SM_CYMENU = 15, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_MOUSEPRESENT = 19,
    SM_CYVSCROLL = 20, SM_CXHSCROLL = 21, SM_SWAPBUTTON = 23, SM_CXMIN = 28, SM_CYMIN = 29,
    SM_CXSIZE = 30, SM_CYSIZE = 31, SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXMINTRACK = 34,
    SM_CYMINTRACK = 35, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CXICONSPACING = 38,
    SM_CYICONSPACING = 39, SM_DBCSENABLED = 42, SM_CMOUSEBUTTONS = 43, SM_CXEDGE = 45, SM_CYEDGE = 46,
    SM_CXMINSPACING = 47, SM_CYMINSPACING = 48, SM_CXSMICON = 49, SM_CYSMICON = 50,
    SM_CYSMCAPTION = 51, SM_ARRANGE = 56, SM_CXMAXTRACK = 59, SM_CYMAXTRACK = 60,
    SM_CXMAXIMIZED = 61, SM_CYMAXIMIZED = 62, SM_MOUSEWHEELPRESENT = 75, SM_CMONITORS = 80,
};
int GetSystemMetrics(int index);
// Tests: change one metric (e.g. the icon spacing); ResetAll brings the defaults back.
void SetSystemMetric(int index, int value);
enum : uint32_t { SPI_GETWORKAREA = 0x0030, SPI_GETICONTITLELOGFONT = 0x001F, SPI_GETWHEELSCROLLLINES = 0x0068,
                  SPI_SETWHEELSCROLLLINES = 0x0069 };
// SPI_GETWORKAREA fills a Rect, SPI_GETWHEELSCROLLLINES a uint32_t (3), SPI_GETICONTITLELOGFONT
// a 60-byte font record (height -11 at 0, face name "Tahoma" at 28); false for others.
bool SystemParametersInfo(uint32_t action, uint32_t uiParam, void* pvParam, uint32_t winIni);
// Journalled as "beep <type>".
bool MessageBeep(uint32_t type);
// A top-level window by class and title (an empty one matches any), names ignoring case.
HWND FindWindow(const std::string& className, const std::string& title);
// One number per name (ignoring case) from 0xC000 on; 0 for an empty name.
uint32_t RegisterWindowMessage(const std::string& name);
// Global atoms: one number per name (ignoring case) from 0xC000 on, counted; each add takes
// a reference and each delete gives one back, the last removing the name. 0 for an empty
// name, an unknown atom or a full table.
uint16_t GlobalAddAtom(const std::string& name);
uint16_t GlobalDeleteAtom(uint16_t atom);   // 0 when a reference was given back, else the atom
uint16_t GlobalFindAtom(const std::string& name);
std::string GlobalGetAtomName(uint16_t atom);
// Atoms alive, for leak checks.
size_t GlobalAtomCount();

// ---- focus, capture, cursor and keys -------------------------------------------------------

// Two presses within this many milliseconds make a double click.
uint32_t GetDoubleClickTime();
HWND SetFocus(HWND window);          // WM_KILLFOCUS then WM_SETFOCUS; the previous focus
HWND GetFocus();
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
// Activates a top-level window (its top-level ancestor for a child); false for no window.
bool SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
// The most recently active visible window owned by `window`, else `window` itself.
HWND GetLastActivePopup(HWND window);
// The captured mouse goes to that window whatever it is over; a change tells the window
// that loses it (WM_CAPTURECHANGED, lParam the new one).
HWND SetCapture(HWND window);
bool ReleaseCapture();
HWND GetCapture();
// The virtual pointer, screen coordinates, kept inside the ClipCursor rectangle.
bool GetCursorPos(Point* out);
bool SetCursorPos(int32_t x, int32_t y);

enum : uint8_t {
    VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_BACK = 0x08, VK_TAB = 0x09,
    VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
    VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
    VK_F1 = 0x70, VK_NUMLOCK = 0x90, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
};
// Key flags of mouse messages.
enum : uint32_t { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10 };
// Negative while down, low bit toggled by each press (Caps Lock, Num Lock).
int16_t GetKeyState(int vk);
int16_t GetAsyncKeyState(int vk);
enum : uint32_t { MAPVK_VK_TO_VSC = 0, MAPVK_VSC_TO_VK = 1, MAPVK_VK_TO_CHAR = 2 };
// The US keyboard's scan codes and characters; 0 for what it lacks.
uint32_t MapVirtualKey(uint32_t code, uint32_t mapType);
// A WM_KEYDOWN of a character key posts its WM_CHAR (Shift and Caps Lock applied).
bool TranslateMessage(const Message& message);

// Filtered queue reads: messages of one window (0: any) between first and last (both 0:
// any); PM_REMOVE takes it. Paint and timers come only when the range includes them.
enum : uint32_t { PM_NOREMOVE = 0, PM_REMOVE = 1 };
bool PeekMessage(Message* out, HWND window, uint32_t first, uint32_t last, uint32_t remove);

// Timers that call a procedure: DispatchMessage of their WM_TIMER calls it with the
// tick count. A procedure timer without a window gets a fresh id.
using TimerProc = void (*)(HWND window, uint32_t message, uintptr_t id, uint32_t time);
uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t periodMs, TimerProc proc);

// ---- MDI --------------------------------------------------------------------------------

// The create parameter of an "MDICLIENT" window, and of WM_MDICREATE (lParam points to it;
// the child's CreateStruct carries a pointer to it).
struct ClientCreateStruct {
    Handle windowMenu = 0;
    uint32_t idFirstChild = 0;
};
struct MdiCreateStruct {
    std::string className;
    std::string title;
    Handle owner = 0;   // instance
    int32_t x = CW_USEDEFAULT, y = CW_USEDEFAULT, cx = CW_USEDEFAULT, cy = CW_USEDEFAULT;
    uint32_t style = 0;
    intptr_t lParam = 0;
};
enum : uint32_t { MDITILE_VERTICAL = 0, MDITILE_HORIZONTAL = 1, MDITILE_SKIPDISABLED = 2 };
// The frame's and the children's default procedures.
intptr_t DefFrameProc(HWND frame, HWND client, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t DefMDIChildProc(HWND child, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- scroll bars ------------------------------------------------------------------------

enum : int { SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3 };
enum : uint32_t {
    SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8,
    SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10,
    SIF_ALL = 0x17,
    ESB_ENABLE_BOTH = 0, ESB_DISABLE_LTUP = 1, ESB_DISABLE_RTDN = 2, ESB_DISABLE_BOTH = 3,
};
struct ScrollInfo {
    uint32_t mask = SIF_ALL;
    int32_t min = 0, max = 0;
    uint32_t page = 0;
    int32_t pos = 0, trackPos = 0;
};
// A range that leaves nothing to scroll hides the bar (disables it with SIF_DISABLENOSCROLL);
// one that does shows it. The position is kept within min .. max - page + 1.
int32_t SetScrollInfo(HWND window, int bar, const ScrollInfo& info, bool redraw);
bool GetScrollInfo(HWND window, int bar, ScrollInfo* info);
int32_t SetScrollPos(HWND window, int bar, int32_t pos, bool redraw);   // the previous position
int32_t GetScrollPos(HWND window, int bar);
bool SetScrollRange(HWND window, int bar, int32_t min, int32_t max, bool redraw);
bool GetScrollRange(HWND window, int bar, int32_t* min, int32_t* max);
bool EnableScrollBar(HWND window, int bar, uint32_t arrows);
bool ShowScrollBar(HWND window, int bar, bool show);

// ---- dropped files ----------------------------------------------------------------------

bool DragAcceptFiles(HWND window, bool accept);
// The count for index 0xFFFFFFFF; the name's length without its zero for a null buffer;
// otherwise the name cut to size - 1 characters and terminated, and the characters copied.
uint32_t DragQueryFile(Handle drop, uint32_t index, char* buffer, uint32_t size);
// The drop point in the client coordinates of the window it was dropped on; true when
// it fell in the client area.
bool DragQueryPoint(Handle drop, Point* out);
void DragFinish(Handle drop);

// ---- controls: list box and list view ------------------------------------------------------

// Notifications reach the parent as WM_COMMAND (control id, code; the control as lParam)
// from list boxes and WM_NOTIFY (lParam points to an NmHdr record) from list views.
enum : uint32_t {
    LBS_NOTIFY = 0x0001, LBS_SORT = 0x0002, LBS_MULTIPLESEL = 0x0008, LBS_OWNERDRAWFIXED = 0x0010,
    LBS_OWNERDRAWVARIABLE = 0x0020, LBS_HASSTRINGS = 0x0040, LBS_USETABSTOPS = 0x0080,
    LBS_NOINTEGRALHEIGHT = 0x0100, LBS_EXTENDEDSEL = 0x0800, LBS_DISABLENOSCROLL = 0x1000,
    LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182, LB_RESETCONTENT = 0x0184,
    LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186, LB_GETSEL = 0x0187, LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189,
    LB_GETTEXTLEN = 0x018A, LB_GETCOUNT = 0x018B, LB_SELECTSTRING = 0x018C, LB_GETTOPINDEX = 0x018E,
    LB_FINDSTRING = 0x018F, LB_GETSELCOUNT = 0x0190, LB_GETSELITEMS = 0x0191, LB_SETTABSTOPS = 0x0192,
    LB_SETTOPINDEX = 0x0197, LB_GETITEMRECT = 0x0198, LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A,
    LB_SELITEMRANGE = 0x019B, LB_SETCARETINDEX = 0x019E, LB_GETCARETINDEX = 0x019F,
    LB_SETITEMHEIGHT = 0x01A0, LB_GETITEMHEIGHT = 0x01A1, LB_FINDSTRINGEXACT = 0x01A2, LB_ITEMFROMPOINT = 0x01A9,
    LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5,
    ODT_LISTBOX = 2, ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4, ODS_SELECTED = 1, ODS_FOCUS = 0x10,
};
constexpr intptr_t LB_ERR = -1;
// WM_DRAWITEM and WM_MEASUREITEM records (lParam points to them). hDC is 0 until windows
// have device contexts of their own.
struct DrawItemStruct {
    uint32_t ctlType = ODT_LISTBOX, ctlId = 0;
    int32_t itemId = -1;
    uint32_t itemAction = 0, itemState = 0;
    HWND item = 0;
    Handle dc = 0;
    Rect rcItem;
    intptr_t itemData = 0;
};
struct MeasureItemStruct {
    uint32_t ctlType = ODT_LISTBOX, ctlId = 0;
    int32_t itemId = 0;
    uint32_t itemWidth = 0, itemHeight = 0;
    intptr_t itemData = 0;
};
// A list box's tab stops in dialog units, as LB_SETTABSTOPS left them (none: every 32).
std::vector<int32_t> GetListBoxTabStops(HWND listBox);

struct NmHdr {
    HWND from = 0;
    uintptr_t id = 0;
    int32_t code = 0;
};
enum : uint32_t {
    LVS_ICON = 0x0000, LVS_SINGLESEL = 0x0004, LVS_NOLABELWRAP = 0x0080,
    LVM_GETIMAGELIST = 0x1002, LVM_SETIMAGELIST = 0x1003, LVM_GETITEMCOUNT = 0x1004, LVM_DELETEITEM = 0x1008,
    LVM_DELETEALLITEMS = 0x1009, LVM_GETNEXTITEM = 0x100C, LVM_GETITEMRECT = 0x100E, LVM_HITTEST = 0x1012,
    LVM_ENSUREVISIBLE = 0x1013, LVM_SCROLL = 0x1014, LVM_ARRANGE = 0x1016, LVM_GETTOPINDEX = 0x1027,
    LVM_SETITEMSTATE = 0x102B, LVM_GETITEMSTATE = 0x102C, LVM_SETICONSPACING = 0x1035,
    LVM_INSERTITEM = 0x1007, LVM_GETITEM = 0x1005,
    LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8,
    LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVNI_ALL = 0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2,
    LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2, LVHT_NOWHERE = 0x1, LVHT_ONITEMICON = 0x2,
    LVHT_ONITEMLABEL = 0x4,
    // report view: columns, the rows' texts by column, the owner's sort, extended styles
    LVS_REPORT = 0x0001, LVS_SHOWSELALWAYS = 0x0008,
    LVM_SETITEM = 0x1006, LVM_GETCOLUMN = 0x1019, LVM_SETCOLUMN = 0x101A, LVM_INSERTCOLUMN = 0x101B,
    LVM_DELETECOLUMN = 0x101C, LVM_GETCOLUMNWIDTH = 0x101D, LVM_GETITEMTEXT = 0x102D, LVM_SETITEMTEXT = 0x102E,
    LVM_SORTITEMS = 0x1030, LVM_GETSELECTEDCOUNT = 0x1032, LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036,
    LVM_GETEXTENDEDLISTVIEWSTYLE = 0x1037,
    LVS_EX_HEADERDRAGDROP = 0x10, LVS_EX_FULLROWSELECT = 0x20,
    LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8, LVCF_IMAGE = 0x10,
    LVCFMT_LEFT = 0x0, LVCFMT_RIGHT = 0x1, LVCFMT_CENTER = 0x2, LVCFMT_IMAGE = 0x800,
    LVCFMT_BITMAP_ON_RIGHT = 0x1000,
    WM_CONTEXTMENU = 0x007B,
};
enum : int32_t { NM_CLICK = -2, NM_DBLCLK = -3, NM_RCLICK = -5, LVN_ITEMCHANGED = -101, LVN_COLUMNCLICK = -108,
                 LVN_KEYDOWN = -155 };
// The report view's rows are kListRowHeight pixels high under a heading kListHeaderHeight high.
inline constexpr int32_t kListRowHeight = 16, kListHeaderHeight = 18;
// An item as LVM_INSERTITEM and LVM_GETITEM pass it (lParam points to it).
struct LvItem {
    uint32_t mask = 0;
    int32_t item = 0;
    uint32_t state = 0, stateMask = 0;
    std::string text;
    int32_t image = 0;
    intptr_t param = 0;
    int32_t subItem = 0;   // the column of the text (report view)
};
// A column of the report view as LVM_INSERTCOLUMN, LVM_SETCOLUMN and LVM_GETCOLUMN pass it.
struct LvColumn {
    uint32_t mask = 0;
    int32_t fmt = 0, cx = 0;
    std::string text;
    int32_t subItem = 0, image = -1;
};
// LVM_SORTITEMS: the rows' item data compared, the sort word passed through.
using LvCompare = int32_t (*)(intptr_t param1, intptr_t param2, intptr_t sortWord);
// LVN_KEYDOWN carries this.
struct NmLvKeyDown {
    NmHdr hdr;
    uint16_t vkey = 0;
    uint32_t flags = 0;
};
struct LvHitTestInfo {
    Point pt;
    uint32_t flags = 0;
    int32_t item = -1;
};
// LVN_ITEMCHANGED, NM_CLICK and NM_DBLCLK carry this.
struct NmListView {
    NmHdr hdr;
    int32_t item = -1;
    uint32_t newState = 0, oldState = 0;
    Point action;
    int32_t subItem = 0;   // LVN_COLUMNCLICK: the column
};

// ---- input injection (tests and the presenter) --------------------------------------------

// The routing of real input: the pointer moves within the ClipCursor rectangle, the window
// under it (or the one holding the capture) is hit-tested, told WM_SETCURSOR and given
// client or non-client mouse messages with the key flags; keys and characters go to the
// focus window. Input is posted: pump the queue to see it. Screen coordinates throughout.
// Every message input posts is journalled ("input <window> <message> <wParam> <lParam>",
// numbers in hexadecimal but the window).
namespace input {
enum class Button { Left, Right, Middle };
void MouseMove(int32_t x, int32_t y);
void MouseButton(Button button, bool down);
void Click(int32_t x, int32_t y, Button button = Button::Left);
// Wheel notches of 120 at the pointer, to the focus window.
void Wheel(int32_t delta);
void Key(uint8_t vk, bool down);
// Characters as the input method gives them: one WM_CHAR per byte of `bytes`, a double-
// byte character of the ANSI code page as its lead then its trail byte.
void Chars(const std::string& bytes);
// Files dropped at a screen point on the window there, or the nearest ancestor that accepts
// files; false when none does.
bool DropFiles(int32_t x, int32_t y, const std::vector<std::string>& paths);
} // namespace input

// ---- presenting ---------------------------------------------------------------------------

// What a presenter that shows the windows on a real display reads: the top-level windows
// in creation order, and a hook told after each window's WM_PAINT (one hook; null removes).
std::vector<HWND> TopLevelWindows();
using PaintHook = void (*)(HWND window);
void SetPaintHook(PaintHook hook);
// The hook in force, for one that passes each paint on to it.
PaintHook GetPaintHook();
// A source of messages from outside the process (os::ipc), asked before each queue read to
// move what has arrived into the queue (one source; null removes).
using QueueSource = void (*)();
void SetQueueSource(QueueSource source);
// Milliseconds until the next timer is due on os::clock (0: due now), -1 with none.
int64_t NextTimerDelay();

// Tests: forget every window, class, timer and queued message.
void ResetAll();

} // namespace os::window
OS_API_END
