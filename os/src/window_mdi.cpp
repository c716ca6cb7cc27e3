// The multiple-document client: the "MDICLIENT" window inside a frame that makes, activates,
// maximises, arranges and destroys its document children.
#include <algorithm>
#include <cmath>
#include <map>

#include "os/never_destroyed.h"
#include "window_internal.h"

namespace os::window {
namespace {

// State of one client window. active may name a window that has since been destroyed, so its users
// test it with IsWindow. dying is set at WM_DESTROY and stops MdiForget from activating siblings
// while the client is torn down.
struct Client {
    uint32_t idFirstChild = 0;
    HWND active = 0;
    bool dying = false;
};

struct MdiState {
    std::map<HWND, Client> clients;
};
os::BuiltAtLoad<MdiState> g_mdiStore{};
MdiState& g_mdi = g_mdiStore.value();

constexpr uint32_t kChildStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                 WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Other windows placed directly in the client lack WS_EX_MDICHILD and are left out of activation,
// tiling and WM_MDINEXT.
bool IsMdiChild(HWND client, HWND h) {
    const detail::Extra* x = detail::ExtraOf(h);
    return x && GetParent(h) == client && (x->exStyle & WS_EX_MDICHILD);
}

// A snapshot of the handles, so callers can send messages or move windows while they walk it, even
// if that changes the client's own list.
std::vector<HWND> Children(HWND client) {
    std::vector<HWND> out;
    for (HWND h : detail::ChildrenOf(client))
        if (IsMdiChild(client, h)) out.push_back(h);
    return out;
}

// Hands the activation to child: the loser hears first, then the winner is raised, takes over a
// maximised state, hears in its turn and gets the focus. Both messages carry the loser in wParam
// and the winner in lParam. A window that isn't a child of this client, or is already active,
// changes nothing.
void Activate(HWND client, HWND child) {
    auto it = g_mdi.clients.find(client);
    if (it == g_mdi.clients.end() || !IsMdiChild(client, child)) return;
    HWND old = it->second.active;
    if (old == child) return;
    // Read before any message goes out, since the handlers could change the state of the old
    // child.
    bool wasMax = old && IsWindow(old) && IsZoomed(old);
    // Recorded before the messages and SetFocus, so that when DefMDIChildProc reacts to the focus
    // it finds the child already active and doesn't start over.
    it->second.active = child;
    if (old && IsWindow(old)) SendMessage(old, WM_MDIACTIVATE, old, intptr_t(child));
    BringWindowToTop(child);
    if (wasMax) {
        // A maximised child hands its state to the one that takes over.
        ShowWindow(old, SW_RESTORE);
        ShowWindow(child, SW_SHOWMAXIMIZED);
    }
    SendMessage(child, WM_MDIACTIVATE, old, intptr_t(child));
    // The child's own handler may have destroyed it.
    if (IsWindow(child)) SetFocus(child);
}

// The child to activate when `gone` goes: the one nearest the top of the rest.
HWND Successor(HWND client, HWND gone) {
    HWND best = 0;
    uint64_t z = 0;
    for (HWND h : Children(client)) {
        // A larger z is nearer the top. gone is skipped explicitly, as it still exists when
        // DestroyChild asks. Minimised children stay eligible, and 0 means that none is left.
        const detail::Extra* x = detail::ExtraOf(h);
        if (h == gone || !x || !IsWindowVisible(h)) continue;
        if (!best || x->z > z) best = h, z = x->z;
    }
    return best;
}

// Tiles the visible children that aren't minimised. With MDITILE_HORIZONTAL the lines are rows
// stacked downwards; otherwise they are columns from left to right.
void PlaceTiles(HWND client, uint32_t how) {
    std::vector<HWND> kids;
    bool icons = false;
    for (HWND h : Children(client)) {
        if (!IsWindowVisible(h)) continue;
        if (IsIconic(h)) {
            icons = true;
            continue;
        }
        if ((how & MDITILE_SKIPDISABLED) && !IsWindowEnabled(h)) continue;
        kids.push_back(h);
    }
    if (kids.empty()) return;
    Rect area;
    GetClientRect(client, &area);
    // Leaves a strip at the bottom for the minimised children. The max keeps the height from going
    // negative in a low client.
    if (icons) area.bottom = std::max(area.top, area.bottom - GetSystemMetrics(SM_CYMINSPACING));
    for (HWND h : kids)
        if (IsZoomed(h)) ShowWindow(h, SW_RESTORE);
    int n = int(kids.size());
    bool horizontal = how & MDITILE_HORIZONTAL;
    // Up to three side by side (or stacked); more make a grid whose last lines take one more.
    int lines = n <= 3 ? n : int(std::ceil(std::sqrt(double(n))));
    int W = area.right - area.left, H = area.bottom - area.top;
    int k = 0;
    for (int line = 0; line < lines; ++line) {
        // The remainder goes to the last lines: 5 children make ceil(sqrt(5)) = 3 lines, and 5 % 3
        // = 2 of them get an extra one, so the lines hold 1, 2 and 2.
        int inLine = n / lines + (line >= lines - n % lines ? 1 : 0);
        if (n <= 3) inLine = 1;
        // Multiplying before dividing makes neighbours share an edge and loses no pixels: 100 over
        // 3 lines gives edges at 0, 33, 66 and 100.
        int along0 = (horizontal ? H : W) * line / lines, along1 = (horizontal ? H : W) * (line + 1) / lines;
        for (int j = 0; j < inLine && k < n; ++j, ++k) {
            int across0 = (horizontal ? W : H) * j / inLine, across1 = (horizontal ? W : H) * (j + 1) / inLine;
            if (horizontal)
                SetWindowPos(kids[size_t(k)], 0, area.left + across0, area.top + along0, across1 - across0,
                             along1 - along0, SWP_NOZORDER | SWP_NOACTIVATE);
            else
                SetWindowPos(kids[size_t(k)], 0, area.left + along0, area.top + across0, along1 - along0,
                             across1 - across0, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

void Cascade(HWND client) {
    std::vector<HWND> kids;
    for (HWND h : Children(client))
        if (IsWindowVisible(h) && !IsIconic(h)) kids.push_back(h);
    // Bottom of the stack first, so the active child ends at the front, last down the cascade.
    std::stable_sort(kids.begin(), kids.end(), [](HWND a, HWND b) {
        return detail::ExtraOf(a)->z < detail::ExtraOf(b)->z;
    });
    Rect area;
    GetClientRect(client, &area);
    // One title bar and frame per step, so each caption stays visible above the next child.
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    int w = (area.right - area.left) * 3 / 4, h = (area.bottom - area.top) * 3 / 4;
    // Number of offsets before a child would leave the area. In 800 by 600 with step 25 the
    // children are 600 by 450, so min(200 / 25, 150 / 25) + 1 = 7, and the eighth starts at the
    // corner again.
    int fit = std::max(1, std::min((area.right - area.left - w) / std::max(step, 1),
                                   (area.bottom - area.top - h) / std::max(step, 1)) + 1);
    int i = 0;
    for (HWND k : kids) {
        if (IsZoomed(k)) ShowWindow(k, SW_RESTORE);
        int off = step * (i++ % fit);
        // Without SWP_NOZORDER the 0 means the top of the stack, so each child is raised over the
        // one before it.
        SetWindowPos(k, 0, area.left + off, area.top + off, w, h, SWP_NOACTIVATE);
    }
}

// Makes the child in a plain state first and then minimises, or maximises and activates it.
// Returns 0 if creation fails or a handler destroys the child on the way.
HWND CreateChild(HWND client, const MdiCreateStruct* mcs) {
    Client& c = g_mdi.clients[client];
    HWND old = c.active;
    // A new child also starts maximised when the active one is, which keeps the client in that
    // mode.
    bool maximise = (mcs->style & WS_MAXIMIZE) || (old && IsWindow(old) && IsZoomed(old));
    Rect area;
    GetClientRect(client, &area);
    int n = int(Children(client).size());
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    int32_t x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
    // A default x sets y too, whatever y was given. The offset is one step per existing child and
    // starts again after eight. Below, a default cx decides cy in the same way.
    if (x == CW_USEDEFAULT) x = step * (n % 8), y = step * (n % 8);
    if (y == CW_USEDEFAULT) y = 0;
    if (cx == CW_USEDEFAULT) cx = (area.right - area.left) * 3 / 4, cy = (area.bottom - area.top) * 3 / 4;
    if (cy == CW_USEDEFAULT) cy = (area.bottom - area.top) * 3 / 4;
    // These are the style bits accepted from the caller. WS_MINIMIZE and WS_MAXIMIZE are carried
    // out by ShowWindow further down.
    uint32_t style = kChildStyle | (mcs->style & (WS_VSCROLL | WS_HSCROLL | WS_CLIPCHILDREN | WS_DISABLED));
    // The control id counts up from idFirstChild, and DefFrameProc uses it to find the child for a
    // menu command. The child gets mcs itself as its creation parameter.
    HWND child = CreateWindowEx(WS_EX_MDICHILD, mcs->className, mcs->title, style, x, y, cx, cy, client,
                                c.idFirstChild + uintptr_t(n), mcs->owner, const_cast<MdiCreateStruct*>(mcs));
    if (!child) return 0;
    // A child that starts minimised isn't activated, so the present one keeps its place.
    if (mcs->style & WS_MINIMIZE) {
        ShowWindow(child, SW_SHOWMINNOACTIVE);
        return child;
    }
    ShowWindow(child, SW_SHOW);
    if (maximise && old && IsWindow(old) && IsZoomed(old)) ShowWindow(old, SW_RESTORE);
    if (maximise) ShowWindow(child, SW_SHOWMAXIMIZED);
    Activate(client, child);
    return IsWindow(child) ? child : 0;
}

// The successor is activated while the child still exists, so the child can receive its
// WM_MDIACTIVATE before it is destroyed.
void DestroyChild(HWND client, HWND child) {
    if (!IsMdiChild(client, child)) return;
    Client& c = g_mdi.clients[client];
    if (c.active == child) {
        bool wasMax = IsZoomed(child);
        HWND next = Successor(client, child);
        if (next) {
            Activate(client, next);
            if (wasMax && IsWindow(next) && !IsZoomed(next)) ShowWindow(next, SW_SHOWMAXIMIZED);
        } else {
            // Cleared before the message, so WM_MDIGETACTIVE answers 0 from the handler. The
            // lParam of 0 says that no child takes over.
            c.active = 0;
            SendMessage(child, WM_MDIACTIVATE, child, 0);
        }
    }
    DestroyWindow(child);
}

} // namespace

namespace detail {

bool IsMdiClient(HWND window) { return g_mdi.clients.count(window) != 0; }

intptr_t MdiClientProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_CREATE: {
        Client& c = g_mdi.clients[window];
        const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
        // Creation parameters are optional. Without them idFirstChild stays 0, and DefFrameProc
        // then matches no command to a child.
        if (cs && cs->createParams) c.idFirstChild = static_cast<const ClientCreateStruct*>(cs->createParams)->idFirstChild;
        return 0;
    }
    case WM_DESTROY:
        g_mdi.clients[window].dying = true;
        return 0;
    case WM_MDICREATE:
        return lParam ? intptr_t(CreateChild(window, reinterpret_cast<const MdiCreateStruct*>(lParam))) : 0;
    case WM_MDIACTIVATE:
        Activate(window, HWND(wParam));
        return 0;
    case WM_MDIGETACTIVE: {
        HWND a = g_mdi.clients[window].active;
        // A handle left from a destroyed child is reported as none. lParam may be null when the
        // caller doesn't need the maximised flag.
        if (!IsWindow(a)) a = 0;
        if (lParam) *reinterpret_cast<int32_t*>(lParam) = a && IsZoomed(a) ? 1 : 0;
        return intptr_t(a);
    }
    case WM_MDIRESTORE:
        if (IsMdiChild(window, HWND(wParam))) ShowWindow(HWND(wParam), SW_RESTORE);
        return 0;
    case WM_MDIMAXIMIZE:
        if (IsMdiChild(window, HWND(wParam))) {
            // Activated first, so that a maximised child it replaces is restored before this one
            // fills the client.
            Activate(window, HWND(wParam));
            ShowWindow(HWND(wParam), SW_SHOWMAXIMIZED);
        }
        return 0;
    case WM_MDIDESTROY:
        DestroyChild(window, HWND(wParam));
        return 0;
    case WM_MDINEXT: {
        std::vector<HWND> kids = Children(window);
        HWND from = wParam ? HWND(wParam) : g_mdi.clients[window].active;
        auto it = std::find(kids.begin(), kids.end(), from);
        if (kids.size() < 2 || it == kids.end()) return 0;
        size_t i = size_t(it - kids.begin()), n = kids.size();
        // Wraps at both ends, backwards when lParam is set. Adding n before taking 1 keeps the
        // unsigned index from underflowing: from 0 of 3 it gives 2.
        Activate(window, kids[lParam ? (i + n - 1) % n : (i + 1) % n]);
        return 0;
    }
    case WM_MDITILE:
        PlaceTiles(window, uint32_t(wParam));
        return 1;
    case WM_MDICASCADE:
        Cascade(window);
        return 1;
    case WM_MDIICONARRANGE:
    case WM_MDISETMENU:
        return 0;
    case WM_SIZE: {
        HWND a = g_mdi.clients[window].active;
        // A maximised child has to be fitted again to the client's new size.
        if (a && IsWindow(a) && IsZoomed(a)) PlaceForShow(a, true, false);
        return 0;
    }
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

void MdiForget(HWND window) {
    g_mdi.clients.erase(window);
    // A child destroyed without WM_MDIDESTROY still hands on the activation.
    for (auto& kv : g_mdi.clients) {
        if (kv.second.active != window) continue;
        // Cleared before Activate, which then sees no old child and sends nothing to the destroyed
        // window.
        kv.second.active = 0;
        if (kv.second.dying) continue;
        if (HWND next = Successor(kv.first, window)) Activate(kv.first, next);
    }
}

void MdiReset() { g_mdi = MdiState{}; }

} // namespace detail

intptr_t DefFrameProc(HWND frame, HWND client, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_SIZE:
        // The client fills the frame's whole client area, with the width in the low word of lParam
        // and the height in the high word.
        if (client && IsWindow(client)) MoveWindow(client, 0, 0, int32_t(lParam & 0xFFFF), int32_t((lParam >> 16) & 0xFFFF), true);
        return DefWindowProc(frame, message, wParam, lParam);
    case WM_COMMAND: {
        auto it = g_mdi.clients.find(client);
        uint32_t id = uint32_t(wParam & 0xFFFF);
        // Ids below the first child's are ordinary commands and take the default path, as does an
        // id in the range that no child has.
        if (it != g_mdi.clients.end() && id >= it->second.idFirstChild && it->second.idFirstChild) {
            for (HWND h : Children(client))
                if (GetDlgCtrlID(h) == int32_t(id)) {
                    Activate(client, h);
                    return 0;
                }
        }
        return DefWindowProc(frame, message, wParam, lParam);
    }
    case WM_SETFOCUS: {
        auto it = g_mdi.clients.find(client);
        HWND a = it == g_mdi.clients.end() ? 0 : it->second.active;
        // The frame doesn't keep the focus: it goes to the active child, or to the client if there
        // is none.
        SetFocus(a && IsWindow(a) ? a : client);
        return 0;
    }
    default:
        return DefWindowProc(frame, message, wParam, lParam);
    }
}

intptr_t DefMDIChildProc(HWND child, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    HWND client = GetParent(child);
    bool mdi = client && detail::IsMdiClient(client);
    switch (message) {
    case WM_CHILDACTIVATE:
    case WM_SETFOCUS:
        // The client is asked first because Activate itself ends in SetFocus, which brings
        // WM_SETFOCUS back here.
        if (mdi && HWND(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) != child) Activate(client, child);
        return 0;
    case WM_CLOSE:
        // Closing goes through the client so that a successor is activated before the window is
        // destroyed.
        if (mdi) SendMessage(client, WM_MDIDESTROY, child, 0);
        else DestroyWindow(child);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a WM_SYSCOMMAND wParam are used by the system and must be masked
        // off before comparing.
        if (mdi && (wParam & 0xFFF0) == SC_MAXIMIZE) return SendMessage(client, WM_MDIMAXIMIZE, child, 0);
        if (mdi && (wParam & 0xFFF0) == SC_RESTORE) return SendMessage(client, WM_MDIRESTORE, child, 0);
        return DefWindowProc(child, message, wParam, lParam);
    case WM_MOUSEACTIVATE:
        if (mdi) Activate(client, child);
        // The value of MA_ACTIVATE, which lets the click that activated the child still reach it.
        return 1;
    default:
        return DefWindowProc(child, message, wParam, lParam);
    }
}

} // namespace os::window
