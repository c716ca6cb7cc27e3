// The tab control: a row of labelled tabs over a display area. A click on another tab asks
// the parent first (TCN_SELCHANGING; a non-zero answer keeps the tab) and tells it after
// (TCN_SELCHANGE); setting the selection by message tells nobody, as on the platform.
#include <algorithm>
#include <map>
#include <vector>

#include "os/never_destroyed.h"
#include "ctl_internal.h"

namespace os::controls::detail {
namespace {

// Keeps a list of tabs and a selected index for each window, in a map that TabProc fills on the
// first message and empties on WM_NCDESTROY. No positions are stored: ItemRect works them out from
// the label widths, and painting, hit testing and TCM_GETITEMRECT all go through it, so they
// agree. Messages change the list and invalidate the window; a mouse click also talks to the
// parent through Tell, before and after the change.
struct Tab {
    std::string text;
    intptr_t param = 0;
};
struct TabCtl {
    std::vector<Tab> tabs;
    // An index into tabs, or -1 exactly when there are no tabs; insertion and deletion below keep
    // it so.
    int32_t cur = -1;
};
struct TabState {
    std::map<HWND, TabCtl> tabs;
};
os::BuiltAtLoad<TabState> g_tabsStore{};
TabState& g_tabs = g_tabsStore.value();

constexpr int32_t kPad = 6;

int32_t RowHeight(HWND h) { return CellOf(FontOf(h)).height + 6; }

// The caller must pass a valid index. Tabs stand side by side from x = 2: labels 30 and 40 wide
// give 2 to 44 and 44 to 96, each with kPad on both sides.
Rect ItemRect(HWND h, const TabCtl& t, int32_t i) {
    int32_t x = 2;
    for (int32_t k = 0; k < i; ++k) x += TextWidth(FontOf(h), t.tabs[size_t(k)].text) + 2 * kPad;
    int32_t w = TextWidth(FontOf(h), t.tabs[size_t(i)].text) + 2 * kPad;
    return Rect{x, 2, x + w, RowHeight(h)};
}

int32_t HitTest(HWND h, const TabCtl& t, int32_t x, int32_t y) {
    for (int32_t i = 0; i < int32_t(t.tabs.size()); ++i) {
        Rect r = ItemRect(h, t, i);
        // The two pixels above a tab count as well, because the selected tab is drawn that much
        // higher. Left edges belong to the tab and right edges to the next, so a point hits one
        // tab at most.
        if (x >= r.left && x < r.right && y >= r.top - 2 && y < r.bottom) return i;
    }
    return -1;
}

void PaintTab(HWND h, os::gdi::HDC dc) {
    TabCtl& t = g_tabs.tabs[h];
    Rect c;
    os::window::GetClientRect(h, &c);
    Fill(dc, c, GetSysColor(COLOR_BTNFACE));
    const int32_t row = RowHeight(h);
    Edge(dc, Rect{c.left, row, c.right, c.bottom}, true);
    const bool enabled = os::window::IsWindowEnabled(h);
    for (int32_t i = 0; i < int32_t(t.tabs.size()); ++i) {
        Rect r = ItemRect(h, t, i);
        // The selected tab grows over its surroundings: 44, 2, 96, 22 becomes 42, 0, 98, 23. The
        // extra row at the bottom covers the display area's upper edge, so this must come after
        // Edge.
        if (i == t.cur) r = Rect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 1};
        Fill(dc, r, GetSysColor(COLOR_BTNFACE));
        Line(dc, r.left, r.bottom - 1, r.left, r.top, GetSysColor(COLOR_BTNHIGHLIGHT));
        Line(dc, r.left, r.top, r.right - 1, r.top, GetSysColor(COLOR_BTNHIGHLIGHT));
        Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, GetSysColor(COLOR_3DDKSHADOW));
        DrawLabel(dc, FontOf(h), r, t.tabs[size_t(i)].text, kCenter | kVCenter | kPrefix,
                  GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
}

// WM_NOTIFY to the parent; its answer.
intptr_t Tell(HWND h, int32_t code) {
    os::window::NmHdr n;
    n.from = h;
    n.id = uintptr_t(os::window::GetDlgCtrlID(h));
    n.code = code;
    HWND parent = os::window::GetParent(h);
    // Zero without a parent, which the click handling takes as consent.
    return parent ? os::window::SendMessage(parent, os::window::WM_NOTIFY, n.id, intptr_t(&n)) : 0;
}

} // namespace

intptr_t TabProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    // Handled before the lookup below, which would create the entry again after the erase.
    if (m == WM_NCDESTROY) {
        g_tabs.tabs.erase(h);
        return Common(h, m, wp, lp, PaintTab);
    }
    TabCtl& t = g_tabs.tabs[h];
    const int32_t n = int32_t(t.tabs.size());
    switch (m) {
    case TCM_GETITEMCOUNT: return n;
    case TCM_INSERTITEMA:
    case TCM_INSERTITEMW: {
        if (!lp) return -1;
        const auto* item = reinterpret_cast<const TcItem*>(lp);
        // Positions out of range are moved to the nearest end: with 3 tabs, 10 becomes 3 and -1
        // becomes 0.
        const int32_t at = std::clamp<int32_t>(int32_t(intptr_t(wp)), 0, n);
        t.tabs.insert(t.tabs.begin() + at, Tab{item->text, item->param});
        // The first tab becomes the selected one. Later insertions at or before the selection
        // shift it, so that the same tab stays selected: cur 1 with an insertion at 0 becomes 2.
        if (t.cur < 0) t.cur = 0;
        else if (at <= t.cur && n > 0) ++t.cur;
        InvalidateRect(h, nullptr, false);
        return at;
    }
    case TCM_GETITEMA:
    case TCM_GETITEMW: {
        const int32_t i = int32_t(intptr_t(wp));
        if (i < 0 || i >= n || !lp) return 0;
        auto* item = reinterpret_cast<TcItem*>(lp);
        item->text = t.tabs[size_t(i)].text;
        item->param = t.tabs[size_t(i)].param;
        return 1;
    }
    case TCM_SETITEMA:
    case TCM_SETITEMW: {
        const int32_t i = int32_t(intptr_t(wp));
        if (i < 0 || i >= n || !lp) return 0;
        const auto* item = reinterpret_cast<const TcItem*>(lp);
        t.tabs[size_t(i)].text = item->text;
        t.tabs[size_t(i)].param = item->param;
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    case TCM_DELETEITEM: {
        const int32_t i = int32_t(intptr_t(wp));
        if (i < 0 || i >= n) return 0;
        t.tabs.erase(t.tabs.begin() + i);
        // Deleting the selected tab selects the one that moves into its place, or the new last
        // one; with none left this gives -1. Otherwise the same tab stays selected: of 4 tabs with
        // cur 3, deleting 1 gives cur 2.
        if (t.cur >= int32_t(t.tabs.size())) t.cur = int32_t(t.tabs.size()) - 1;
        else if (i < t.cur) --t.cur;
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    case TCM_DELETEALLITEMS:
        t.tabs.clear();
        t.cur = -1;
        InvalidateRect(h, nullptr, false);
        return 1;
    case TCM_GETCURSEL: return t.cur;
    case TCM_SETCURSEL: {
        const int32_t i = int32_t(intptr_t(wp));
        // A bad index leaves the selection alone. The -1 is unambiguous, since a control with tabs
        // has a selected one.
        if (i < 0 || i >= n) return -1;
        const int32_t old = t.cur;
        t.cur = i;
        InvalidateRect(h, nullptr, false);
        return old;
    }
    case TCM_GETITEMRECT: {
        const int32_t i = int32_t(intptr_t(wp));
        if (i < 0 || i >= n || !lp) return 0;
        *reinterpret_cast<Rect*>(lp) = ItemRect(h, t, i);
        return 1;
    }
    case TCM_ADJUSTRECT: {
        // the display area from the window's rectangle (wParam 0), or back
        if (!lp) return 0;
        auto* r = reinterpret_cast<Rect*>(lp);
        const int32_t row = RowHeight(h);
        // The two directions undo each other: with a row of 22, the window 0, 0, 200, 100 gives
        // the area 4, 26, 196, 96, and back.
        if (wp) *r = Rect{r->left - 4, r->top - row - 4, r->right + 4, r->bottom + 4};
        else *r = Rect{r->left + 4, r->top + row + 4, r->right - 4, r->bottom - 4};
        return 0;
    }
    case TCM_HITTEST: {
        if (!lp) return -1;
        const auto* p = reinterpret_cast<const Point*>(lp);
        return HitTest(h, t, p->x, p->y);
    }
    case WM_LBUTTONDOWN: {
        // The coordinates are signed 16-bit halves; without the casts a negative one would turn
        // into a large positive one.
        const int32_t i = HitTest(h, t, int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF));
        if (i < 0 || i == t.cur) return 0;
        if (Tell(h, TCN_SELCHANGING)) return 0;
        // the parent may have changed the tabs while it was asked
        TabCtl& now = g_tabs.tabs[h];
        if (i >= int32_t(now.tabs.size())) return 0;
        // Set between the two notifications: a parent asking TCM_GETCURSEL gets the old tab during
        // the first and the new one during the second.
        now.cur = i;
        InvalidateRect(h, nullptr, false);
        Tell(h, TCN_SELCHANGE);
        return 0;
    }
    case WM_GETDLGCODE: return 0;
    default: return Common(h, m, wp, lp, PaintTab);
    }
}

// Drops the tabs of every window at once; a window that gets another message starts again with an
// empty list.
void ForgetTabs() { g_tabs.tabs.clear(); }

} // namespace os::controls::detail
