// The list box control: items with text and data, single, multiple or extended selection,
// tab stops, and owner-drawn items that the parent draws on WM_DRAWITEM.
#include <algorithm>
#include <cstring>
#include <map>

#include "controls/ctl_internal.h"
#include "os/bitmap.h"
#include "os/never_destroyed.h"
#include "window_internal.h"

namespace os::window {
namespace {

// The selection flag lives in the item itself, so it moves with its row when items are inserted or
// deleted before it.
struct Item {
    std::string text;
    intptr_t data = 0;
    bool selected = false;
};

// State of one list box, created when its window procedure first looks it up. caret and anchor are
// item indexes with -1 for none; top is the index of the first row shown. caret is the row with
// the focus mark, while anchor is the fixed end of a Shift+click range.
struct ListBox {
    std::vector<Item> items;
    int32_t caret = -1, anchor = -1, top = 0;
    int32_t itemHeight = 16;
    std::vector<int32_t> tabStops;
    Handle font = 0;
    bool bar = false;   // made with a vertical scroll bar, shown while the items overflow
};

struct ListBoxState {
    std::map<HWND, ListBox> boxes;
};
os::BuiltAtLoad<ListBoxState> g_lbStore{};
ListBoxState& g_lb = g_lbStore.value();

// Keeps every item index within 16 bits, which the thumb position in WM_VSCROLL and the result of
// LB_ITEMFROMPOINT rely on.
constexpr int32_t kMaxItems = 32767;

uint32_t StyleOf(HWND h) { return uint32_t(GetWindowLong(h, GWL_STYLE)); }
bool OwnerDrawn(HWND h) { return StyleOf(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
// A plain list box holds text in any case. An owner-drawn one does so only with LBS_HASSTRINGS;
// otherwise the lParam of an insertion is kept as the item's data and its text stays empty.
bool HasStrings(HWND h) { return !OwnerDrawn(h) || (StyleOf(h) & LBS_HASSTRINGS); }
// True for both multi-selection styles; code that must tell them apart tests LBS_EXTENDEDSEL as
// well.
bool Multiple(HWND h) { return StyleOf(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }

// Compares only the first n bytes, so it serves as a prefix test. A string shorter than n fails,
// and n = 0 matches anything. The casts to unsigned char are needed because tolower is undefined
// for negative values.
bool SameNoCase(const std::string& a, const std::string& b, size_t n) {
    if (a.size() < n || b.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Client coordinates of a row, counted from the top row: with top 3 and height 16, item 5 spans y
// 32 to 48. Rows above the top get negative coordinates.
Rect ItemRect(HWND h, const ListBox& b, int32_t i) {
    Rect c;
    GetClientRect(h, &c);
    int32_t y = (i - b.top) * b.itemHeight;
    return Rect{0, y, c.right, y + b.itemHeight};
}

// Asks the parent to draw one row and does nothing for a plain list box. The state sent is read
// from the items, the caret and the current focus, so callers must update those first. An index of
// -1 is allowed: it stands for no item, carries data 0 and uses the rectangle of row 0.
void DrawItem(HWND h, const ListBox& b, int32_t i, uint32_t action) {
    if (!OwnerDrawn(h)) return;
    HWND parent = GetParent(h);
    DrawItemStruct d;
    d.ctlId = uint32_t(GetDlgCtrlID(h));
    d.itemId = i;
    d.itemAction = action;
    d.item = h;
    bool valid = i >= 0 && size_t(i) < b.items.size();
    d.itemState = (valid && b.items[size_t(i)].selected ? ODS_SELECTED : 0u) |
                  (i == b.caret && GetFocus() == h ? uint32_t(ODS_FOCUS) : 0u);
    d.rcItem = ItemRect(h, b, std::max(i, 0));
    d.itemData = valid ? b.items[size_t(i)].data : 0;
    // The owner draws on the list box's own surface.
    d.dc = os::bitmap::GetDC(h);
    // The message is sent, not queued, because both `d` and its device context last only until
    // this call returns.
    SendMessage(parent, WM_DRAWITEM, d.ctlId, reinterpret_cast<intptr_t>(&d));
    if (d.dc) os::bitmap::ReleaseDC(h, d.dc);
}

// Reports to the parent only with LBS_NOTIFY. WM_COMMAND carries the control id in the low word of
// wParam, the code in the high word, and the list box's handle in lParam.
void Notify(HWND h, uint32_t code) {
    if (!(StyleOf(h) & LBS_NOTIFY)) return;
    SendMessage(GetParent(h), WM_COMMAND, (uint32_t(GetDlgCtrlID(h)) & 0xFFFF) | (code << 16), intptr_t(h));
}

// Sets the selection to `want` (one flag per item), redrawing the items that changed.
bool ApplySelection(HWND h, ListBox& b, const std::vector<bool>& want) {
    bool changed = false;
    for (size_t i = 0; i < b.items.size(); ++i) {
        if (b.items[i].selected == want[i]) continue;
        // The flag is stored before DrawItem, which reads it to build the state for the owner.
        // `want` must hold exactly one flag per item.
        b.items[i].selected = want[i];
        changed = true;
        DrawItem(h, b, int32_t(i), ODA_SELECT);
    }
    // A plain list box is repainted once for all changes together. No erase is requested, since
    // Paint fills the whole background itself.
    if (changed && !OwnerDrawn(h)) InvalidateRect(h, nullptr, false);
    return changed;
}

// An index outside the list, such as -1, leaves nothing selected. Caret and anchor are set before
// the selection is applied so that the rows redrawn already report the right focus state. Returns
// whether any flag changed, which callers use to decide on LBN_SELCHANGE.
bool SelectOnly(HWND h, ListBox& b, int32_t i) {
    std::vector<bool> want(b.items.size(), false);
    if (i >= 0 && size_t(i) < want.size()) want[size_t(i)] = true;
    b.caret = i;
    b.anchor = i;
    return ApplySelection(h, b, want);
}

// Returns the index the item landed at, or LB_ERR when the list is full or the position is neither
// valid nor -1. A position equal to the item count appends.
intptr_t Insert(HWND h, ListBox& b, int32_t at, intptr_t lParam) {
    if (b.items.size() >= size_t(kMaxItems)) return LB_ERR;
    Item it;
    if (HasStrings(h)) it.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    else it.data = lParam;
    // -1 means the end, or with LBS_SORT the place in front of the first greater text: "b" added
    // to "a", "c" goes to 1. Equal texts keep their order of insertion because the scan passes
    // over them. The comparison is by bytes and so tells upper from lower case.
    if (at < 0 || size_t(at) > b.items.size()) {
        if (at != -1) return LB_ERR;
        at = int32_t(b.items.size());
        if ((StyleOf(h) & LBS_SORT) && HasStrings(h)) {
            at = 0;
            while (size_t(at) < b.items.size() && b.items[size_t(at)].text <= it.text) ++at;
        }
    }
    b.items.insert(b.items.begin() + at, it);
    // Keeps the caret on the same item after the shift; a caret of -1 stays -1 because `at` is
    // never negative here.
    if (b.caret >= at) ++b.caret;
    InvalidateRect(h, nullptr, true);
    return at;
}

// Searches in a circle starting after `start` and looks at `start` itself last. With 3 items and
// start 2, the order is 0, 1, 2. A start outside the list, including -1, begins at item 0. Case is
// ignored; without `exact` the text only has to begin with the one sought. Returns -1 when nothing
// matches.
int32_t Find(const ListBox& b, intptr_t start, const char* text, bool exact) {
    if (!text || b.items.empty()) return -1;
    std::string want = text;
    int32_t n = int32_t(b.items.size());
    int32_t from = start < 0 || start >= n ? 0 : int32_t(start) + 1;
    for (int32_t k = 0; k < n; ++k) {
        const std::string& t = b.items[size_t((from + k) % n)].text;
        if (exact ? (t.size() == want.size() && SameNoCase(t, want, t.size())) : SameNoCase(t, want, want.size()))
            return (from + k) % n;
    }
    return -1;
}

// Turns a press into a new set of flags, starting from the present ones, and applies it in one go.
// With top 3 and row height 16, y = 40 hits item 3 + 2 = 5.
void Click(HWND h, ListBox& b, int32_t y, uint32_t keys) {
    int32_t i = b.top + (y >= 0 ? y / std::max(b.itemHeight, 1) : -1);
    // The focus is taken before the row is checked, so a press below the last item still focuses
    // the list box.
    if (GetFocus() != h) SetFocus(h);
    if (i < 0 || size_t(i) >= b.items.size()) return;
    std::vector<bool> want(b.items.size());
    for (size_t k = 0; k < want.size(); ++k) want[k] = b.items[k].selected;
    uint32_t st = StyleOf(h);
    if (st & LBS_EXTENDEDSEL) {
        // Shift selects from the anchor to the pressed row in either direction and leaves the
        // anchor in place, so another Shift+click measures from the same row. Holding Ctrl too
        // keeps what was selected outside the range. With anchor 2 and a press on 5, rows 2 to 5
        // are selected.
        if ((keys & MK_SHIFT) && b.anchor >= 0) {
            if (!(keys & MK_CONTROL)) std::fill(want.begin(), want.end(), false);
            for (int32_t k = std::min(b.anchor, i); k <= std::max(b.anchor, i); ++k) want[size_t(k)] = true;
        } else if (keys & MK_CONTROL) {
            want[size_t(i)] = !want[size_t(i)];
            b.anchor = i;
        } else {
            std::fill(want.begin(), want.end(), false);
            want[size_t(i)] = true;
            b.anchor = i;
        }
    } else if (st & LBS_MULTIPLESEL) {
        want[size_t(i)] = !want[size_t(i)];
    } else {
        std::fill(want.begin(), want.end(), false);
        want[size_t(i)] = true;
    }
    int32_t oldCaret = b.caret;
    // The caret moves before the old row is redrawn; otherwise DrawItem would still report that
    // row as focused.
    b.caret = i;
    if (oldCaret != i) DrawItem(h, b, oldCaret, ODA_FOCUS);
    if (ApplySelection(h, b, want)) Notify(h, LBN_SELCHANGE);
}

// Counts whole rows only, so 100 pixels at height 16 give 6. The result is at least 1, which keeps
// paging and scrolling moving in a very low window.
int32_t VisibleRows(HWND h, const ListBox& b) {
    Rect c;
    GetClientRect(h, &c);
    return std::max<int32_t>(c.bottom / std::max(b.itemHeight, 1), 1);
}

// The vertical bar follows the items: shown while they overflow (or greyed with
// LBS_DISABLENOSCROLL), its thumb at the top item.
void SyncBar(HWND h, ListBox& b) {
    if (!b.bar) return;
    const int32_t n = int32_t(b.items.size()), rows = VisibleRows(h, b);
    // The top row is limited so that the last page is full: 20 items with 6 rows allow a top of at
    // most 14. The same limit follows from the range 0 to 19 with page 6 given to the scroll bar
    // below.
    b.top = std::clamp(b.top, 0, std::max(n - rows, 0));
    ScrollInfo si{};
    si.mask = SIF_RANGE | SIF_PAGE | SIF_POS | (StyleOf(h) & LBS_DISABLENOSCROLL ? SIF_DISABLENOSCROLL : 0u);
    si.min = 0;
    si.max = std::max(n - 1, 0);
    si.page = uint32_t(rows);
    si.pos = b.top;
    SetScrollInfo(h, SB_VERT, si, true);
}

// Keeps an item inside the rows shown.
void ShowRow(HWND h, ListBox& b, int32_t i) {
    if (i < 0) return;
    const int32_t rows = VisibleRows(h, b);
    // Scrolls by the least amount that shows the row. With 6 rows and top 0, item 10 gives top 5,
    // making it the last row shown; an item above the top becomes the top row.
    const int32_t top = i < b.top ? i : i >= b.top + rows ? i - rows + 1 : b.top;
    if (top == b.top) return;
    b.top = top;
    SyncBar(h, b);
    InvalidateRect(h, nullptr, true);
}

// The items in the list box's font, as the platform's plain list box shows them: the
// window's colour, selected rows in the highlight, tab-separated columns at the tab stops.
void Paint(HWND h, ListBox& b, os::gdi::HDC dc) {
    namespace cd = os::controls::detail;
    using os::controls::GetSysColor;
    Rect c;
    GetClientRect(h, &c);
    const bool enabled = IsWindowEnabled(h);
    cd::Fill(dc, c, GetSysColor(enabled ? os::controls::COLOR_WINDOW : os::controls::COLOR_BTNFACE));
    // An owner-drawn list box gets only its background here; WM_PAINT then has the parent draw the
    // rows on it.
    if (OwnerDrawn(h)) return;
    const int32_t ave = std::max(cd::TextX(b.font, "x", 1, 0), 1);
    std::vector<int32_t> stops = b.tabStops.empty() ? std::vector<int32_t>{32} : b.tabStops;
    const bool tabs = StyleOf(h) & LBS_USETABSTOPS;
    for (int32_t i = std::max(b.top, 0); i < int32_t(b.items.size()); ++i) {
        Rect r = ItemRect(h, b, i);
        // Stops at the first row that lies wholly below the client area, so a partly visible last
        // row is still drawn.
        if (r.top >= c.bottom) break;
        const Item& it = b.items[size_t(i)];
        os::gdi::COLORREF ink = GetSysColor(!enabled ? os::controls::COLOR_GRAYTEXT
                                            : it.selected ? os::controls::COLOR_HIGHLIGHTTEXT
                                                          : os::controls::COLOR_WINDOWTEXT);
        if (it.selected) cd::Fill(dc, r, GetSysColor(os::controls::COLOR_HIGHLIGHT));
        // Column k starts at the k-th stop (dialog units, a quarter of the average width);
        // past the last stop they repeat at its spacing.
        size_t from = 0;
        for (int32_t k = 0;; ++k) {
            // Without LBS_USETABSTOPS no tab is looked for, and the whole text is drawn as a
            // single column.
            size_t tab = tabs ? it.text.find('\t', from) : std::string::npos;
            std::string part = it.text.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
            int32_t x = 2;
            if (k > 0) {
                // With stops 40 and 100 the step is 60, so column 3 lies at 100 + 60 = 160 units;
                // at an average width of 6 that is x = 2 + 160 * 6 / 4 = 242. A single stop is its
                // own step, so the default 32 gives 32, 64, 96.
                const int32_t last = stops.back(), step = stops.size() > 1 ? last - stops[stops.size() - 2] : last;
                const int32_t du = size_t(k) <= stops.size() ? stops[size_t(k) - 1] : last + step * (k - int32_t(stops.size()));
                x = 2 + du * ave / 4;
            }
            cd::DrawLabel(dc, b.font, Rect{r.left + x, r.top, r.right, r.bottom}, part, cd::kVCenter, ink);
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        if (i == b.caret && GetFocus() == h) cd::Frame(dc, r, GetSysColor(os::controls::COLOR_BTNSHADOW));
    }
}

} // namespace

// Gives the stops in the units they were set in, with the default of 32 when none were set. A
// window without a list box record gives an empty vector.
std::vector<int32_t> GetListBoxTabStops(HWND listBox) {
    auto it = g_lb.boxes.find(listBox);
    if (it == g_lb.boxes.end()) return {};
    return it->second.tabStops.empty() ? std::vector<int32_t>{32} : it->second.tabStops;
}

namespace detail {

intptr_t ListBoxProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    // Handled before the lookup below, because that lookup would create the record anew for a
    // window that is going away.
    if (m == WM_NCDESTROY) {
        g_lb.boxes.erase(h);
        return DefWindowProc(h, m, wp, lp);
    }
    // Creates the record on a window's first message. The reference stays good while other list
    // boxes come and go, since std::map does not move its elements.
    ListBox& b = g_lb.boxes[h];
    // A count taken on entry: cases that add or remove items must use items.size() afterwards.
    int32_t n = int32_t(b.items.size());
    auto valid = [&](intptr_t i) { return i >= 0 && i < n; };
    switch (m) {
    case WM_CREATE:
        b.bar = StyleOf(h) & WS_VSCROLL;
        if (OwnerDrawn(h)) {
            MeasureItemStruct mi;
            mi.ctlId = uint32_t(GetDlgCtrlID(h));
            // The present height is passed in, so a parent that does not change it keeps 16. The
            // answer is limited to 1 to 255, which also keeps the row height from being zero where
            // it is used as a divisor.
            mi.itemHeight = uint32_t(b.itemHeight);
            SendMessage(GetParent(h), WM_MEASUREITEM, mi.ctlId, reinterpret_cast<intptr_t>(&mi));
            b.itemHeight = int32_t(std::clamp<uint32_t>(mi.itemHeight, 1, 255));
        }
        return 0;
    case LB_ADDSTRING: return Insert(h, b, -1, lp);
    case LB_INSERTSTRING: return Insert(h, b, int32_t(intptr_t(wp)), lp);
    case LB_DELETESTRING:
        if (!valid(intptr_t(wp))) return LB_ERR;
        b.items.erase(b.items.begin() + intptr_t(wp));
        // A caret on the deleted item is lost (-1), and one behind it moves up by one: deleting
        // item 2 turns caret 5 into 4.
        if (b.caret >= int32_t(wp)) b.caret = b.caret == int32_t(wp) ? -1 : b.caret - 1;
        InvalidateRect(h, nullptr, true);
        return intptr_t(b.items.size());
    case LB_RESETCONTENT:
        b.items.clear();
        b.caret = b.anchor = -1;
        b.top = 0;
        InvalidateRect(h, nullptr, true);
        return 0;
    case LB_GETCOUNT: return n;
    case LB_GETTEXTLEN: return valid(intptr_t(wp)) ? intptr_t(b.items[wp].text.size()) : LB_ERR;
    case LB_GETTEXT: {
        if (!valid(intptr_t(wp)) || !lp) return LB_ERR;
        const Item& it = b.items[wp];
        // Without strings the item's data value is what the caller receives, and the result is its
        // size in bytes.
        if (!HasStrings(h)) {
            std::memcpy(reinterpret_cast<void*>(lp), &it.data, sizeof it.data);
            return sizeof it.data;
        }
        // The caller's buffer must hold the text and its terminating zero, one byte more than
        // LB_GETTEXTLEN reports.
        std::memcpy(reinterpret_cast<char*>(lp), it.text.c_str(), it.text.size() + 1);
        return intptr_t(it.text.size());
    }
    case LB_GETITEMDATA: return valid(intptr_t(wp)) ? b.items[wp].data : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(intptr_t(wp))) return LB_ERR;
        b.items[wp].data = lp;
        return 0;
    case LB_SETCURSEL:
        if (Multiple(h)) return LB_ERR;
        // An index outside the list, usually -1, clears the selection, and the result is then
        // LB_ERR although the clearing took place.
        SelectOnly(h, b, valid(intptr_t(wp)) ? int32_t(wp) : -1);
        return valid(intptr_t(wp)) ? intptr_t(wp) : LB_ERR;
    case LB_GETCURSEL:
        // With multiple selection there is no single selected item, so the caret's index is
        // returned instead.
        if (Multiple(h)) return b.caret;
        for (int32_t i = 0; i < n; ++i)
            if (b.items[size_t(i)].selected) return i;
        return LB_ERR;
    case LB_SETSEL: {
        if (!Multiple(h)) return LB_ERR;
        std::vector<bool> want(b.items.size());
        for (size_t k = 0; k < want.size(); ++k) want[k] = b.items[k].selected;
        // wParam says whether to select or deselect; an lParam of -1 applies it to all items.
        if (lp == -1) std::fill(want.begin(), want.end(), wp != 0);
        else if (valid(lp)) want[size_t(lp)] = wp != 0;
        else return LB_ERR;
        ApplySelection(h, b, want);
        return 0;
    }
    case LB_SELITEMRANGE: {
        if (!Multiple(h)) return LB_ERR;
        // The low word is the first index and the high word the last, both unsigned. The end is
        // cut to the list: 2 to 9 with 6 items covers 2 to 5. A first index beyond the last
        // changes nothing.
        int32_t first = std::max(LoSigned(lp) & 0xFFFF, 0), last = std::min(int32_t((lp >> 16) & 0xFFFF), n - 1);
        std::vector<bool> want(b.items.size());
        for (size_t k = 0; k < want.size(); ++k) want[k] = b.items[k].selected;
        for (int32_t k = first; k <= last; ++k) want[size_t(k)] = wp != 0;
        ApplySelection(h, b, want);
        return 0;
    }
    case LB_GETSEL: return valid(intptr_t(wp)) ? intptr_t(b.items[wp].selected) : LB_ERR;
    case LB_GETSELCOUNT: {
        if (!Multiple(h)) return LB_ERR;
        return std::count_if(b.items.begin(), b.items.end(), [](const Item& i) { return i.selected; });
    }
    case LB_GETSELITEMS: {
        if (!Multiple(h) || !lp) return LB_ERR;
        auto* out = reinterpret_cast<int32_t*>(lp);
        intptr_t k = 0;
        // wParam is the capacity of the caller's array in entries; the indexes are written in
        // ascending order until it is full.
        for (int32_t i = 0; i < n && k < intptr_t(wp); ++i)
            if (b.items[size_t(i)].selected) out[k++] = i;
        return k;
    }
    case LB_FINDSTRING: return Find(b, intptr_t(wp), reinterpret_cast<const char*>(lp), false);
    case LB_FINDSTRINGEXACT: return Find(b, intptr_t(wp), reinterpret_cast<const char*>(lp), true);
    case LB_SELECTSTRING: {
        int32_t i = Find(b, intptr_t(wp), reinterpret_cast<const char*>(lp), false);
        if (i >= 0 && !Multiple(h)) SelectOnly(h, b, i);
        return i;
    }
    case LB_SETTABSTOPS: {
        const auto* stops = reinterpret_cast<const int32_t*>(lp);
        if (wp && !stops) return 0;
        // A count of 0 empties the list, which brings back the default stop. At most 1024 stops
        // are taken.
        b.tabStops.assign(stops, stops + std::min<uintptr_t>(wp, 1024));
        return 1;
    }
    case LB_GETTOPINDEX: return b.top;
    case LB_SETTOPINDEX:
        // Index 0 is also accepted for an empty list, where no index is valid.
        if (!valid(intptr_t(wp)) && !(wp == 0 && n == 0)) return LB_ERR;
        b.top = int32_t(wp);
        InvalidateRect(h, nullptr, true);
        return 0;
    case LB_SETCARETINDEX:
        if (!valid(intptr_t(wp))) return LB_ERR;
        b.caret = int32_t(wp);
        return 0;
    case LB_GETCARETINDEX: return b.caret;
    case LB_SETITEMHEIGHT:
        // The row height must stay positive because LB_ITEMFROMPOINT divides by it directly.
        if (lp <= 0 || lp > 255) return LB_ERR;
        b.itemHeight = int32_t(lp);
        return 0;
    case LB_GETITEMHEIGHT: return b.itemHeight;
    case LB_GETITEMRECT:
        if (!valid(intptr_t(wp)) || !lp) return LB_ERR;
        *reinterpret_cast<Rect*>(lp) = ItemRect(h, b, int32_t(wp));
        return 1;
    case LB_ITEMFROMPOINT: {
        int32_t y = HiSigned(lp);
        int32_t i = b.top + (y >= 0 ? y / b.itemHeight : -1);
        bool outside = i < 0 || i >= n;
        // The low word is the nearest item and bit 16 tells that the point was on none. With 5
        // items, top 0 and height 16, y = 200 gives row 12, hence item 4 with 0x10000 set. An
        // empty list gives 0x10000.
        return (std::clamp(i, 0, std::max(n - 1, 0)) & 0xFFFF) | (outside ? 0x10000 : 0);
    }
    case WM_PAINT: {
        Rect c;
        GetClientRect(h, &c);
        // Done before any drawing because it may correct the top row, on which all row rectangles
        // depend.
        SyncBar(h, b);
        if (os::gdi::HDC dc = os::bitmap::GetDC(h)) {
            Paint(h, b, dc);
            os::bitmap::ReleaseDC(h, dc);
        }
        if (OwnerDrawn(h)) {
            // An empty list has no row to carry the focus mark, so the parent is asked to draw it
            // for item -1.
            if (b.items.empty() && GetFocus() == h) DrawItem(h, b, -1, ODA_FOCUS);
            // Using at least one row height as the limit makes sure the top item is drawn even if
            // the client area has no height.
            for (int32_t i = b.top; i < n && (i - b.top) * b.itemHeight < std::max(c.bottom, b.itemHeight); ++i)
                DrawItem(h, b, i, ODA_DRAWENTIRE);
        }
        return DefWindowProc(h, m, wp, lp);
    }
    case os::controls::WM_PRINTCLIENT:
        if (wp) Paint(h, b, os::gdi::HDC(wp));
        return 0;
    case os::controls::WM_SETFONT:
        b.font = Handle(wp);
        if (lp) InvalidateRect(h, nullptr, true);
        return 0;
    case os::controls::WM_GETFONT: return intptr_t(b.font);
    case WM_ENABLE: InvalidateRect(h, nullptr, true); return 0;
    case WM_SIZE:
        SyncBar(h, b);
        InvalidateRect(h, nullptr, true);
        return 0;
    case WM_VSCROLL: {
        const int32_t rows = VisibleRows(h, b);
        int32_t top = b.top;
        switch (wp & 0xFFFF) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= rows; break;
        case SB_PAGEDOWN: top += rows; break;
        case SB_THUMBTRACK:
        // The thumb position arrives in the high word and is an item index, as SyncBar sets the
        // range in items.
        case SB_THUMBPOSITION: top = int32_t((wp >> 16) & 0xFFFF); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = n; break;
        default: return 0;
        }
        // Brings every case into range at once, so SB_BOTTOM can simply ask for n: with 20 items
        // and 6 rows it ends at 14.
        top = std::clamp(top, 0, std::max(n - rows, 0));
        if (top != b.top) {
            b.top = top;
            SyncBar(h, b);
            InvalidateRect(h, nullptr, true);
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (b.bar) {
            // One notch is 120 units and scrolls three lines, so a delta of -240 sends SB_LINEDOWN
            // six times. The sign must be kept, hence the cast to 16 bits. Going through
            // WM_VSCROLL reuses its limits and redrawing.
            const int32_t notches = int16_t((wp >> 16) & 0xFFFF) / 120;
            for (int32_t k = 0; k < std::abs(notches) * 3; ++k)
                SendMessage(h, WM_VSCROLL, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
            return 0;
        }
        return DefWindowProc(h, m, wp, lp);
    case WM_LBUTTONDOWN: Click(h, b, HiSigned(lp), uint32_t(wp)); return 0;
    case WM_LBUTTONDBLCLK:
        Click(h, b, HiSigned(lp), uint32_t(wp));
        Notify(h, LBN_DBLCLK);
        return 0;
    // The arrows move in the list, never the dialog's focus.
    case os::controls::WM_GETDLGCODE: return os::controls::DLGC_WANTARROWS | os::controls::DLGC_WANTCHARS;
    case WM_KEYDOWN: {
        // With at least one item the targets below stay within the list, even from a caret of -1:
        // both Up and Down then lead to item 0.
        if (b.items.empty()) return 0;
        int32_t to = b.caret;
        switch (wp) {
        case VK_UP: to = std::max(b.caret - 1, 0); break;
        case VK_DOWN: to = std::min(b.caret + 1, n - 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        default: return 0;
        }
        // In single and extended selection the selection follows the caret. With LBS_MULTIPLESEL
        // alone only the caret moves, and the selected items stay as they are.
        if (!Multiple(h) || (StyleOf(h) & LBS_EXTENDEDSEL)) {
            if (SelectOnly(h, b, to)) Notify(h, LBN_SELCHANGE);
        } else {
            b.caret = to;
            InvalidateRect(h, nullptr, false);
        }
        ShowRow(h, b, to);
        return 0;
    }
    case WM_SETFOCUS:
        DrawItem(h, b, b.caret, ODA_FOCUS);
        Notify(h, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        DrawItem(h, b, b.caret, ODA_FOCUS);
        Notify(h, LBN_KILLFOCUS);
        return 0;
    default: return DefWindowProc(h, m, wp, lp);
    }
}

// Harmless when WM_NCDESTROY has already removed the record, since erasing an absent key does
// nothing.
void ListBoxForget(HWND window) { g_lb.boxes.erase(window); }
// Assigns an empty state into the existing store, so the reference g_lb stays bound to it.
void ListBoxReset() { g_lb = ListBoxState{}; }

} // namespace detail
} // namespace os::window
