// A tracked popup menu while windows are presented: a caption-less popup window of the
// menu's items at the point (kept on the screen), a submenu beside its item, and a loop of
// the presenter's turns that takes the pointer and the keys until an item is chosen, or
// Escape, a click outside or the owner's end dismisses the menu.
#include "menu_track.h"
#include "menu_label.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "os/bitmap.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/never_destroyed.h"
#include "os/window.h"

namespace os::menu::detail {
namespace {

namespace w = os::window;
namespace g = os::gdi;

constexpr const char* kClass = "VX_TrackedMenu";
constexpr uint32_t kSysChar = 0x0106;   // WM_SYSCHAR
constexpr int32_t kItemPx = 20, kSeparatorPx = 8, kTextLeftPx = 22, kMinWidthPx = 120, kMaxWidthPx = 560;

struct Level {
    HMENU menu = 0;
    w::HWND window = 0;
    int sel = -1;
    std::vector<int32_t> tops;   // each entry's top in the window, and the bottom last
};

struct Tracking {
    std::vector<Level> levels;
    uint32_t chosen = 0;
    bool done = false;
};
Tracking* g_track = nullptr;
os::BuiltAtLoad<std::function<bool(Handle)>> g_turnStore{};
std::function<bool(Handle)>& g_turn = g_turnStore.value();

os::font::HFONT Font() {
    static os::font::HFONT font = 0;
    if (!font) font = os::font::CreateFontA(-12, 0, 0, 0, os::font::FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    return font;
}

uint32_t State(HMENU m, int i) { return GetMenuState(m, uint32_t(i), MF_BYPOSITION); }
bool Separator(HMENU m, int i) { return (State(m, i) & MF_SEPARATOR) != 0; }
bool Greyed(HMENU m, int i) { return (State(m, i) & (MF_GRAYED | MF_DISABLED)) != 0; }

void Fill(g::HDC dc, const g::Rect& r, os::bitmap::COLORREF c) {
    g::HBRUSH b = g::CreateSolidBrush(c);
    g::FillRect(dc, &r, b);
    g::DeleteObject(b);
}

// An item's picture in its check place, centred on (cx, cy): a bitmap of its own, copied as it is.
void DrawPicture(g::HDC dc, Handle picture, int32_t cx, int32_t cy) {
    os::bitmap::BitmapObject b;
    if (!os::bitmap::GetObject(picture, &b) || b.width <= 0 || b.height <= 0) return;
    g::HDC from = os::bitmap::CreateCompatibleDC(dc);
    if (!from) return;
    const Handle old = os::bitmap::SelectObject(from, picture);
    g::BitBlt(dc, cx - b.width / 2, cy - b.height / 2, b.width, b.height, from, 0, 0, g::SRCCOPY);
    os::bitmap::SelectObject(from, old);
    os::bitmap::DeleteDC(from);
}

// The standard marks in the text's colour: a tick, or a dot for a radio item.
void DrawMark(g::HDC dc, bool radio, os::bitmap::COLORREF ink, int32_t cx, int32_t cy) {
    if (radio) {
        g::HBRUSH b = g::CreateSolidBrush(ink);
        g::HPEN p = g::CreatePen(g::PS_SOLID, 1, ink);
        const Handle ob = os::bitmap::SelectObject(dc, b), op = os::bitmap::SelectObject(dc, p);
        g::Ellipse(dc, cx - 3, cy - 3, cx + 4, cy + 4);
        os::bitmap::SelectObject(dc, ob);
        os::bitmap::SelectObject(dc, op);
        g::DeleteObject(b);
        g::DeleteObject(p);
        return;
    }
    // A short stroke down to the bottom point and a longer one up to the right, two pixels
    // thick.
    g::HPEN p = g::CreatePen(g::PS_SOLID, 1, ink);
    const Handle op = os::bitmap::SelectObject(dc, p);
    for (int32_t t = 0; t < 2; ++t) {
        const g::Point tick[3] = {{cx - 4, cy - 1 + t}, {cx - 1, cy + 2 + t}, {cx + 5, cy - 4 + t}};
        g::Polyline(dc, tick, 3);
    }
    os::bitmap::SelectObject(dc, op);
    g::DeleteObject(p);
}

void Paint(const Level& l) {
    g::HDC dc = os::bitmap::GetDC(l.window);
    if (!dc) return;
    const Handle old = os::bitmap::SelectObject(dc, Font());
    w::Rect r{};
    w::GetClientRect(l.window, &r);
    Fill(dc, g::Rect{0, 0, r.right, r.bottom}, os::bitmap::RGB(160, 160, 160));
    Fill(dc, g::Rect{1, 1, r.right - 1, r.bottom - 1}, os::bitmap::RGB(255, 255, 255));
    g::SetBkMode(dc, g::TRANSPARENT);
    const int n = GetMenuItemCount(l.menu);
    for (int i = 0; i < n && size_t(i + 1) < l.tops.size(); ++i) {
        const int32_t top = l.tops[size_t(i)], bottom = l.tops[size_t(i) + 1];
        if (Separator(l.menu, i)) {
            Fill(dc, g::Rect{4, (top + bottom) / 2, r.right - 4, (top + bottom) / 2 + 1}, os::bitmap::RGB(160, 160, 160));
            continue;
        }
        if (i == l.sel) Fill(dc, g::Rect{2, top, r.right - 2, bottom}, os::bitmap::RGB(190, 205, 230));
        const uint32_t state = State(l.menu, i);
        g::SetTextColor(dc, Greyed(l.menu, i) ? os::bitmap::RGB(128, 128, 128) : os::bitmap::RGB(0, 0, 0));
        const std::string text = GetMenuString(l.menu, uint32_t(i), MF_BYPOSITION);
        const size_t tab = text.find('\t');
        const std::string label = Shown(text.substr(0, tab)), keys = tab == std::string::npos ? "" : text.substr(tab + 1);
        constexpr uint32_t kLine = os::font::DT_SINGLELINE | os::font::DT_VCENTER | os::font::DT_NOPREFIX;
        // The check place: the item's own picture for its state when it has one, else the
        // standard mark when it is checked.
        Handle unchecked = 0, checked = 0;
        GetMenuItemBitmaps(l.menu, uint32_t(i), MF_BYPOSITION, &unchecked, &checked);
        const int32_t cx = (4 + kTextLeftPx) / 2, cy = (top + bottom) / 2;
        const Handle picture = (state & MF_CHECKED) ? checked : unchecked;
        if (picture) DrawPicture(dc, picture, cx, cy);
        else if (state & MF_CHECKED)
            DrawMark(dc, (state & MFT_RADIOCHECK) != 0, Greyed(l.menu, i) ? os::bitmap::RGB(128, 128, 128) : os::bitmap::RGB(0, 0, 0),
                     cx, cy);
        g::Rect t{kTextLeftPx, top, r.right - 18, bottom};
        os::font::DrawTextA(dc, label.c_str(), int(label.size()), &t, kLine);
        if (!keys.empty()) os::font::DrawTextA(dc, keys.c_str(), int(keys.size()), &t, kLine | os::font::DT_RIGHT);
        if (state & MF_POPUP) {
            g::Rect a{r.right - 16, top, r.right - 4, bottom};
            os::font::DrawTextA(dc, ">", 1, &a, kLine);
        }
    }
    os::bitmap::SelectObject(dc, old);
    os::bitmap::ReleaseDC(l.window, dc);
}

intptr_t Proc(w::HWND h, uint32_t message, uintptr_t wp, intptr_t lp) {
    if (message == w::WM_PAINT && g_track)
        for (const Level& l : g_track->levels)
            if (l.window == h) Paint(l);
    return w::DefWindowProc(h, message, wp, lp);
}

// Opens a level of `menu` with its top left at the point, or, for a submenu, beside the
// parent's item (`besideLeft` is the parent's left edge for when the right has no room).
bool Open(HMENU menu, int32_t x, int32_t y, int32_t besideLeft, w::HWND owner) {
    Level l;
    l.menu = menu;
    const int n = GetMenuItemCount(menu);
    if (n <= 0) return false;
    g::HDC dc = os::bitmap::GetDC(0);
    const Handle old = dc ? os::bitmap::SelectObject(dc, Font()) : 0;
    int32_t width = kMinWidthPx, at = 2;
    for (int i = 0; i < n; ++i) {
        l.tops.push_back(at);
        at += Separator(menu, i) ? kSeparatorPx : kItemPx;
        std::string text = GetMenuString(menu, uint32_t(i), MF_BYPOSITION);
        const size_t tab = text.find('\t');
        text = Shown(text.substr(0, tab)) + (tab == std::string::npos ? "" : "      " + text.substr(tab + 1));
        os::font::Size sz{};
        if (dc) os::font::GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &sz);
        width = std::max(width, kTextLeftPx + sz.cx + 24);
    }
    l.tops.push_back(at);
    if (dc) {
        os::bitmap::SelectObject(dc, old);
        os::bitmap::ReleaseDC(0, dc);
    }
    width = std::min(width, kMaxWidthPx);
    const int32_t height = at + 2;
    const w::Rect screen = w::GetScreenRect();
    // A submenu with no room on the right opens on its parent's left.
    if (besideLeft != w::kNoFlip && x + width > screen.right) x = besideLeft - width;
    const w::Rect place = w::KeepOnScreen(w::Rect{x, y, x + width, y + height}, besideLeft == w::kNoFlip ? y : w::kNoFlip);
    static const bool registered = [] {
        w::WndClass c;
        c.name = kClass;
        c.proc = Proc;
        return w::RegisterClassEx(c);
    }();
    (void)registered;
    l.window = w::CreateWindowEx(w::WS_EX_TOOLWINDOW | w::WS_EX_TOPMOST, kClass, "", w::WS_POPUP, place.left, place.top,
                                 width, height, owner, 0, 0, nullptr);
    if (!l.window) return false;
    g_track->levels.push_back(l);
    w::ShowWindow(l.window, w::SW_SHOWNOACTIVATE);
    w::InvalidateRect(l.window, nullptr, true);
    return true;
}

void CloseFrom(size_t level) {
    while (g_track->levels.size() > level) {
        w::DestroyWindow(g_track->levels.back().window);
        g_track->levels.pop_back();
    }
}

void Select(size_t level, int sel) {
    Level& l = g_track->levels[level];
    if (l.sel == sel) return;
    l.sel = sel;
    w::InvalidateRect(l.window, nullptr, true);
}

// Opens the submenu of the level's selected item when it has one.
void OpenSub(size_t level, w::HWND owner) {
    CloseFrom(level + 1);
    const Level& l = g_track->levels[level];
    if (l.sel < 0 || Greyed(l.menu, l.sel)) return;
    const HMENU sub = GetSubMenu(l.menu, l.sel);
    if (!sub) return;
    w::Rect r{};
    w::GetWindowRect(l.window, &r);
    if (Open(sub, r.right - 2, r.top + l.tops[size_t(l.sel)] - 2, r.left + 2, owner)) {
        Level& opened = g_track->levels.back();
        opened.sel = -1;
    }
}

// The item at a screen point: its level and row, false outside every level.
bool Hit(const w::Point& p, size_t* level, int* row) {
    for (size_t k = g_track->levels.size(); k-- > 0;) {
        const Level& l = g_track->levels[k];
        w::Rect r{};
        w::GetWindowRect(l.window, &r);
        if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) continue;
        *level = k;
        *row = -1;
        const int32_t y = p.y - r.top;
        for (size_t i = 0; i + 1 < l.tops.size(); ++i)
            if (y >= l.tops[i] && y < l.tops[i + 1]) *row = int(i);
        return true;
    }
    return false;
}

// Chooses the row of a level: a command ends the menu, a submenu opens.
void Choose(size_t level, int row, w::HWND owner) {
    const Level& l = g_track->levels[level];
    if (row < 0 || Separator(l.menu, row) || Greyed(l.menu, row)) return;
    if (GetSubMenu(l.menu, row)) {
        Select(level, row);
        OpenSub(level, owner);
        if (g_track->levels.size() > level + 1) Select(level + 1, 0);
        return;
    }
    g_track->chosen = GetMenuItemID(l.menu, row);
    g_track->done = true;
}

void Step(Level& l, int by) {
    const int n = GetMenuItemCount(l.menu);
    int sel = l.sel;
    for (int k = 0; k < n; ++k) {
        sel = sel < 0 ? (by > 0 ? 0 : n - 1) : (sel + by + n) % n;
        if (!Separator(l.menu, sel)) break;
    }
    l.sel = sel;
    w::InvalidateRect(l.window, nullptr, true);
}

// What the menu takes of a message: every key and every pointer message while it is open.
bool Take(const w::Message& m, w::HWND owner) {
    Tracking& t = *g_track;
    switch (m.message) {
    case w::WM_KEYDOWN:
    case w::WM_SYSKEYDOWN: {
        Level& l = t.levels.back();
        const size_t deepest = t.levels.size() - 1;
        switch (m.wParam) {
        case w::VK_ESCAPE:
            if (deepest == 0) t.done = true;
            else CloseFrom(deepest);
            break;
        case w::VK_MENU: t.done = true; break;
        case w::VK_DOWN: Step(l, 1); break;
        case w::VK_UP: Step(l, -1); break;
        case w::VK_LEFT:
            if (deepest > 0) CloseFrom(deepest);
            break;
        case w::VK_RIGHT:
            if (l.sel >= 0 && GetSubMenu(l.menu, l.sel)) Choose(deepest, l.sel, owner);
            break;
        case w::VK_RETURN:
        case w::VK_SPACE: Choose(deepest, l.sel, owner); break;
        default: {
            const char c = char(std::tolower(int(m.wParam & 0xFF)));
            for (int i = 0; i < GetMenuItemCount(l.menu); ++i)
                if (c && Mnemonic(GetMenuString(l.menu, uint32_t(i), MF_BYPOSITION)) == c) {
                    Select(deepest, i);
                    Choose(deepest, i, owner);
                    break;
                }
        }
        }
        return true;
    }
    case w::WM_KEYUP:
    case w::WM_SYSKEYUP:
    case w::WM_CHAR:
    case kSysChar: return true;
    case w::WM_MOUSEMOVE:
    case w::WM_LBUTTONDOWN:
    case w::WM_RBUTTONDOWN:
    case w::WM_MBUTTONDOWN:
    case w::WM_LBUTTONUP:
    case w::WM_RBUTTONUP:
    case w::WM_MBUTTONUP:
    case w::WM_LBUTTONDBLCLK:
    case w::WM_RBUTTONDBLCLK:
    case w::WM_NCLBUTTONDOWN:
    case w::WM_NCRBUTTONDOWN:
    case w::WM_NCMOUSEMOVE: {
        w::Point p{int16_t(m.lParam & 0xFFFF), int16_t((m.lParam >> 16) & 0xFFFF)};
        // Client coordinates but for the frame's messages, which carry the screen's.
        if (m.message != w::WM_NCLBUTTONDOWN && m.message != w::WM_NCRBUTTONDOWN && m.message != w::WM_NCMOUSEMOVE)
            w::ClientToScreen(m.window, &p);
        size_t level = 0;
        int row = -1;
        const bool inside = Hit(p, &level, &row);
        const bool press = m.message == w::WM_LBUTTONDOWN || m.message == w::WM_RBUTTONDOWN ||
                           m.message == w::WM_MBUTTONDOWN || m.message == w::WM_NCLBUTTONDOWN ||
                           m.message == w::WM_NCRBUTTONDOWN || m.message == w::WM_LBUTTONDBLCLK ||
                           m.message == w::WM_RBUTTONDBLCLK;
        if (!inside) {
            // A press outside dismisses the menu and is spent on it.
            if (press) t.done = true;
            return true;
        }
        if (m.message == w::WM_MOUSEMOVE || m.message == w::WM_NCMOUSEMOVE) {
            if (row >= 0 && row != t.levels[level].sel) {
                Select(level, Separator(t.levels[level].menu, row) ? -1 : row);
                CloseFrom(level + 1);
                if (row >= 0 && GetSubMenu(t.levels[level].menu, row)) OpenSub(level, owner);
            }
        } else if (press) {
            Choose(level, row, owner);
        }
        return true;
    }
    default: return false;
    }
}

} // namespace

void SetTurn(std::function<bool(Handle)> turn) { g_turn = std::move(turn); }
bool Presenting() { return bool(g_turn) && !g_track; }

uint32_t Track(HMENU menu, int32_t x, int32_t y, Handle owner) {
    Tracking t;
    g_track = &t;
    w::ReleaseCapture();
    uint32_t chosen = 0;
    if (Open(menu, x, y, w::kNoFlip, owner)) {
        while (!t.done && !t.levels.empty() && (!owner || w::IsWindow(owner)) && g_turn(t.levels.front().window)) {
            w::Message m;
            for (int n = 0; n < 10000 && !t.done && w::PeekMessage(&m); ++n) {
                if (Take(m, owner)) continue;
                w::TranslateMessage(m);
                w::DispatchMessage(m);
            }
        }
        chosen = t.done ? t.chosen : 0;
    }
    CloseFrom(0);
    g_track = nullptr;
    return chosen;
}

} // namespace os::menu::detail
