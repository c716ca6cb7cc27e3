// Combo boxes: simple, drop-down and drop-down list, with item data, sorting, owner-drawn
// items and the platform's error results. The text shown is the window's text: the edit
// field of the simple and drop-down kinds, the selected item of a drop-down list.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <vector>

#include "os/never_destroyed.h"
#include "ctl_internal.h"

namespace os::controls::detail {
namespace {

// Keeps one record per combo box in a map keyed by window, and ComboBoxProc answers the box's
// messages from it. Opening a list through Drop makes a second window; ComboListProc finds the
// owning box through the popups map and works on the same record, so both windows share the
// selection, the scroll position and the marked row. Choices by the user go through SelectByUser
// and EndList, which notify the parent, while a program's choices set the index and call
// ShowSelection. Notifications and window calls can run code that destroys the box, so many paths
// look its record up again by handle afterwards.
struct Item {
    std::string text;
    // In a box without strings this is the value the item was added with, and Find compares
    // against it. With strings it starts at 0 and is set by CB_SETITEMDATA.
    intptr_t data = 0;
};

struct Combo {
    std::vector<Item> items;
    // An index into items, or CB_ERR for none. Insert and CB_DELETESTRING shift it so that it
    // stays on the same item.
    intptr_t sel = CB_ERR;
    bool dropped = false;
    bool extendedUi = false;
    int32_t itemHeight = 0;   // 0: the font's height + 2
    int32_t droppedWidth = 0;
    // Counted in characters and checked when one is typed; CB_SETCURSEL and WM_SETTEXT do not look
    // at it.
    size_t limit = 0x7FFFFFFE;
    // Character positions, not bytes, and start may lie after end. WM_CHAR puts them in order and
    // converts them with ByteOfChar before cutting the text.
    size_t editStart = 0, editEnd = 0;
    HWND popup = 0;              // the dropped list's window
    intptr_t selAtDrop = CB_ERR; // what Escape goes back to
    intptr_t hot = -1;           // the list item under the pointer
    intptr_t top = 0;            // the first item the dropped list shows
    int32_t dropHeight = 0;      // a dropping box's height as made: its field and list
};

// The two maps must agree: an open list has its window in the box's popup field and an entry in
// popups leading back. A map's references survive changes to other entries, so a Combo& stays good
// until its own box is erased.
struct ComboState {
    std::map<HWND, Combo> combos;
    std::map<HWND, HWND> popups;   // dropped list -> its combo box
};
os::BuiltAtLoad<ComboState> g_comboStore{};
ComboState& g_combo = g_comboStore.value();

uint32_t KindOf(HWND h) { return StyleOf(h) & CBS_TYPEMASK; }
bool OwnerDrawn(HWND h) { return StyleOf(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE); }
// Decides how an added or searched lp is read: as a pointer to text, or as a bare value kept in
// the item's data.
bool HasStrings(HWND h) { return !OwnerDrawn(h) || (StyleOf(h) & CBS_HASSTRINGS); }

// Compares byte by byte, so an empty prefix matches any item. The casts to unsigned char matter
// because tolower is undefined for negative values other than EOF.
bool PrefixNoCase(const std::string& item, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (item.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(item[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// From the item after `start` round to `start` itself, as the platform searches.
intptr_t Find(HWND h, const Combo& c, intptr_t start, intptr_t lp, bool exact) {
    intptr_t n = intptr_t(c.items.size());
    // A zero lp finds nothing in either kind of box, whether it would be a null string or the
    // value 0.
    if (n == 0 || !lp) return CB_ERR;
    if (!HasStrings(h)) {
        for (intptr_t k = 0; k < n; ++k) {
            intptr_t i = ((start < 0 || start >= n ? -1 : start) + 1 + k) % n;
            if (c.items[size_t(i)].data == lp) return i;
        }
        return CB_ERR;
    }
    const char* s = reinterpret_cast<const char*>(lp);
    for (intptr_t k = 0; k < n; ++k) {
        // With 5 items and start 3 the order is 4, 0, 1, 2, 3. A start of -1 or one out of range
        // counts as -1, so the search runs 0 to 4.
        intptr_t i = ((start < 0 || start >= n ? -1 : start) + 1 + k) % n;
        const std::string& t = c.items[size_t(i)].text;
        // Equal length plus a matching prefix makes the whole text equal, case ignored.
        if (exact ? (t.size() == std::strlen(s) && PrefixNoCase(t, s)) : PrefixNoCase(t, s)) return i;
    }
    return CB_ERR;
}

// Copies the selected item's text into the window's text, or empties it when nothing is selected,
// and marks all of it as the edit selection. A drop-down list without strings keeps its window
// text, as its items have none to show.
void ShowSelection(HWND h, Combo& c) {
    std::string t = c.sel >= 0 && c.sel < intptr_t(c.items.size()) ? c.items[size_t(c.sel)].text : std::string();
    if (HasStrings(h) || KindOf(h) != CBS_DROPDOWNLIST) os::window::SetWindowText(h, t);
    c.editStart = 0;
    c.editEnd = CharCount(t);
    os::window::InvalidateRect(h, nullptr, true);
}

// Returns the index where the item landed, which in a sorted box depends on its text, or
// CB_ERRSPACE once 32767 items are held.
intptr_t Insert(HWND h, Combo& c, intptr_t at, intptr_t lp, bool sorted) {
    Item it;
    if (HasStrings(h)) it.text = lp ? reinterpret_cast<const char*>(lp) : "";
    else it.data = lp;
    intptr_t n = intptr_t(c.items.size());
    if (c.items.size() >= 32767) return CB_ERRSPACE;
    if (sorted && HasStrings(h)) {
        at = 0;
        while (at < n) {
            const std::string& o = c.items[size_t(at)].text;
            std::string a = o, b = it.text;
            for (char& ch : a) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            for (char& ch : b) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            // Stops at the first item greater than the new one, so equal texts keep the order they
            // were added in: "apple" added to "Apple", "Pear" lands at 1. This relies on the items
            // already being in order.
            if (b < a) break;
            ++at;
        }
    } else if (at < 0 || at > n) {
        // Only -1 means append; any other position outside 0 to n is refused.
        if (at != -1) return CB_ERR;
        at = n;
    }
    c.items.insert(c.items.begin() + at, std::move(it));
    // The selected item moves down when something goes in at or before it: with sel 2, an insert
    // at 2 makes it 3. CB_ERR is negative and so never shifts.
    if (c.sel >= at) ++c.sel;
    os::window::InvalidateRect(h, nullptr, true);
    return at;
}

// A height from WM_MEASUREITEM or CB_SETITEMHEIGHT wins over the font's. Fields, rows and hit
// tests all measure with this, which keeps what is drawn and what is clicked in step.
int32_t ItemHeight(HWND h, const Combo& c) { return c.itemHeight > 0 ? c.itemHeight : CellOf(FontOf(h)).height + 2; }

// The selection field: the whole control but its list (simple) or its button.
Rect FieldRect(HWND h, const Combo& c) {
    Rect r;
    os::window::GetClientRect(h, &r);
    // FitToField adds the same 6 when it sizes the window, so the two must change together. An
    // item height of 15 gives a field of 21.
    int32_t fh = ItemHeight(h, c) + 6;
    return Rect{r.left, r.top, r.right, std::min(r.bottom, r.top + fh)};
}

// The items in rows from the list's top, the marked one highlighted.
void PaintList(HWND h, const Combo& c, os::gdi::HDC dc, const Rect& list, intptr_t marked, intptr_t top = 0) {
    if (list.bottom <= list.top) return;
    Handle font = FontOf(h);
    Fill(dc, list, GetSysColor(COLOR_WINDOW));
    Frame(dc, list, GetSysColor(COLOR_3DDKSHADOW));
    int32_t ih = ItemHeight(h, c);
    for (size_t i = size_t(std::max<intptr_t>(top, 0)); i < c.items.size(); ++i) {
        // Rows begin one pixel below the top, inside the frame. The hit tests in ComboListProc and
        // WM_LBUTTONDOWN subtract that pixel again.
        int32_t y = list.top + 1 + int32_t(i - size_t(std::max<intptr_t>(top, 0))) * ih;
        if (y >= list.bottom - 1) break;
        Rect row{list.left + 1, y, list.right - 1, std::min(y + ih, list.bottom - 1)};
        bool selected = intptr_t(i) == marked;
        if (selected) Fill(dc, row, GetSysColor(COLOR_HIGHLIGHT));
        DrawLabel(dc, font, Rect{row.left + 2, row.top, row.right, row.bottom}, c.items[i].text, kVCenter,
                  GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    }
}

void Paint(HWND h, os::gdi::HDC dc) {
    auto it = g_combo.combos.find(h);
    // A copy, because the WM_DRAWITEM sent below lets the parent change or destroy the box while
    // it is being painted. Without a record an empty box is drawn.
    Combo c = it == g_combo.combos.end() ? Combo{} : it->second;
    Rect all;
    os::window::GetClientRect(h, &all);
    Fill(dc, all, GetSysColor(COLOR_BTNFACE));
    Rect field = FieldRect(h, c);
    Handle font = FontOf(h);
    bool enabled = os::window::IsWindowEnabled(h);
    bool focus = os::window::GetFocus() == h;
    uint32_t kind = KindOf(h);
    int32_t button = kind == CBS_SIMPLE ? 0 : os::window::GetSystemMetrics(os::window::SM_CXVSCROLL);
    Fill(dc, field, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    Edge(dc, field, false);
    Rect inner{field.left + 2, field.top + 2, field.right - 2 - button, field.bottom - 2};
    if (kind == CBS_DROPDOWNLIST && focus) Fill(dc, inner, GetSysColor(COLOR_HIGHLIGHT));
    os::gdi::COLORREF ink = GetSysColor(!enabled ? COLOR_GRAYTEXT
                                        : kind == CBS_DROPDOWNLIST && focus ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    if (OwnerDrawn(h)) {
        os::window::DrawItemStruct d;
        d.ctlType = ODT_COMBOBOX;
        d.ctlId = uint32_t(os::window::GetDlgCtrlID(h));
        // With nothing selected the parent gets item -1 and data 0, and has to draw an empty
        // field.
        d.itemId = int32_t(c.sel);
        d.itemAction = os::window::ODA_DRAWENTIRE;
        d.itemState = focus ? os::window::ODS_SELECTED | os::window::ODS_FOCUS : 0;
        d.item = h;
        d.dc = dc;
        d.rcItem = inner;
        d.itemData = c.sel >= 0 && c.sel < intptr_t(c.items.size()) ? c.items[size_t(c.sel)].data : 0;
        os::window::SendMessage(os::window::GetParent(h), os::window::WM_DRAWITEM, d.ctlId, intptr_t(&d));
    } else {
        DrawLabel(dc, font, Rect{inner.left + 1, inner.top, inner.right, inner.bottom}, os::window::GetWindowText(h),
                  kVCenter, ink);
    }
    if (button) {
        Rect b{field.right - 2 - button, field.top + 2, field.right - 2, field.bottom - 2};
        Fill(dc, b, GetSysColor(COLOR_BTNFACE));
        Edge(dc, b, !c.dropped);
        int32_t cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2 - 1;
        // Four rows, each a pixel shorter at both ends, make the arrow: 7, 5, 3 and 1 pixels wide.
        for (int32_t i = 0; i < 4; ++i)
            Fill(dc, Rect{cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1}, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
    // A simple combo box's list is always shown below its field; the others drop theirs.
    if (kind == CBS_SIMPLE) PaintList(h, c, dc, Rect{all.left, field.bottom, all.right, all.bottom}, c.sel);
}

void ShowItem(HWND h, Combo& c, intptr_t item, int32_t height);

// The dropped list's screen rectangle: below the field, the control's width (or the
// dropped width), as tall as the template's list area allows and no taller than the items.
Rect ListRect(HWND h, const Combo& c) {
    Rect w;
    os::window::GetWindowRect(h, &w);
    Rect client;
    os::window::GetClientRect(h, &client);
    int32_t fieldH = FieldRect(h, c).bottom;
    int32_t ih = ItemHeight(h, c);
    // An empty box still drops a list one row tall.
    int32_t rows = std::max<int32_t>(int32_t(c.items.size()), 1);
    // Once FitToField has shrunk the window, its client area is only the field, so the room for
    // the list comes from the remembered dropHeight.
    int32_t room = std::max(client.bottom, c.dropHeight) - fieldH;
    // The 2 is the frame. With rows of 15, a field of 21 and dropHeight 100 the room is 79: 3
    // items take 47, while 10 would need 152 and are held to 79. At least one row fits, however
    // small the room.
    int32_t height = std::min(rows * ih + 2, std::max(room, ih + 2));
    int32_t width = std::max(w.right - w.left, c.droppedWidth);
    return os::window::KeepOnScreen(Rect{w.left, w.top + fieldH, w.left + width, w.top + fieldH + height}, w.top);
}

// A dropping box's window is only as tall as its field, as its list drops into a popup:
// the controls laid out in the room below take their own paint and clicks.
void FitToField(HWND h, Combo& c) {
    if (KindOf(h) == CBS_SIMPLE) return;
    Rect w, client;
    os::window::GetWindowRect(h, &w);
    os::window::GetClientRect(h, &client);
    // Must be taken before the window shrinks. The maximum keeps the first, full height when a
    // later WM_SETFONT comes here and the client area is down to the field.
    c.dropHeight = std::max(c.dropHeight, client.bottom);
    // The part in brackets is the window's border outside its client area, which has to be added
    // back because SetWindowPos takes the outer size.
    const int32_t height = (w.bottom - w.top - client.bottom) + ItemHeight(h, c) + 6;
    if (height != w.bottom - w.top)
        os::window::SetWindowPos(h, 0, 0, 0, w.right - w.left, height,
                                 os::window::SWP_NOMOVE | os::window::SWP_NOZORDER | os::window::SWP_NOACTIVATE);
}

// Opens or closes the list and does nothing if it is already in that state. The parent hears
// CBN_DROPDOWN before the list is measured, so items it adds then are counted, and CBN_CLOSEUP
// after the list is gone. The caller's c may be dead on return.
void Drop(HWND h, Combo& c, bool drop) {
    if (KindOf(h) == CBS_SIMPLE || c.dropped == drop) return;
    if (drop) Notify(h, CBN_DROPDOWN);
    auto it = g_combo.combos.find(h);
    if (it == g_combo.combos.end()) return;
    Combo& k = it->second;
    k.dropped = drop;
    if (drop) {
        // The list is a popup of its own over whatever lies below, holding the pointer so a
        // press anywhere else closes it.
        k.selAtDrop = k.sel;
        k.hot = k.sel;
        k.top = 0;
        Rect r = ListRect(h, k);
        // The popup does not exist yet, so the height comes from the rectangle it is about to get.
        ShowItem(h, k, k.sel, r.bottom - r.top);
        HWND list = os::window::CreateWindowEx(0, kComboList, "", os::window::WS_POPUP, r.left, r.top, r.right - r.left,
                                               r.bottom - r.top, h, 0, 0, nullptr);
        // Creating a window runs message handlers, so the box is looked up again before the handle
        // is stored.
        auto again = g_combo.combos.find(h);
        if (again == g_combo.combos.end()) return;
        again->second.popup = list;
        if (list) {
            g_combo.popups[list] = h;
            os::window::ShowWindow(list, os::window::SW_SHOWNA);
            // With the capture, presses outside the list reach ComboListProc too, which is how it
            // learns that it should close.
            os::window::SetCapture(list);
        }
    } else {
        // The record and the popups entry are cleared before the capture is released and the
        // window destroyed. The messages those calls cause then find no owner in ComboListProc,
        // and the list is not ended a second time.
        HWND list = k.popup;
        k.popup = 0;
        k.hot = -1;
        if (list) {
            g_combo.popups.erase(list);
            if (os::window::GetCapture() == list) os::window::ReleaseCapture();
            os::window::DestroyWindow(list);
        }
        Notify(h, CBN_CLOSEUP);
    }
    os::window::InvalidateRect(h, nullptr, true);
}

// Rows of a dropped list of the given height.
int32_t RowsOf(HWND h, const Combo& c, int32_t height) { return std::max<int32_t>((height - 2) / ItemHeight(h, c), 1); }

// Scrolls the dropped list so that an item shows.
void ShowItem(HWND h, Combo& c, intptr_t item, int32_t height) {
    // No selection leaves the scroll position as it is.
    if (item < 0) return;
    intptr_t rows = RowsOf(h, c, height);
    // Moves by the least that brings the item in. With 5 rows and top 0, item 7 gives top 3, so
    // rows 3 to 7 show.
    if (item < c.top) c.top = item;
    else if (item >= c.top + rows) c.top = item - rows + 1;
}

void RepaintList(const Combo& c) {
    if (c.popup) os::window::InvalidateRect(c.popup, nullptr, false);
}

// Ends a dropped list: the choice kept (SELENDOK) or given up (SELENDCANCEL, the
// selection back to what it was when the list dropped).
void EndList(HWND h, bool ok) {
    // The parent is told first, while the list is still open; CBN_CLOSEUP follows from Drop.
    Notify(h, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    auto it = g_combo.combos.find(h);
    if (it == g_combo.combos.end()) return;
    // Arrow keys change sel while the list is open, so giving up has to put it back. No
    // CBN_SELCHANGE is sent for that.
    if (!ok && it->second.sel != it->second.selAtDrop) {
        it->second.sel = it->second.selAtDrop;
        ShowSelection(h, it->second);
    }
    Drop(h, it->second, false);
}

// Choosing the item already selected sends nothing. The notification comes last because c may no
// longer exist after it.
void SelectByUser(HWND h, Combo& c, intptr_t index) {
    if (index < 0 || index >= intptr_t(c.items.size()) || index == c.sel) return;
    c.sel = index;
    ShowSelection(h, c);
    Notify(h, CBN_SELCHANGE);
}

// The dropped list's scroll bar while its items overflow: the strip at its right inside the
// frame; empty without one.
Rect ListBar(HWND h, const Combo& c, const Rect& list) {
    // The empty rectangle makes PaintListBar return and no point count as on the bar, so callers
    // need no separate test.
    if (intptr_t(c.items.size()) <= RowsOf(h, c, list.bottom - list.top)) return Rect{};
    const int32_t w = os::window::GetSystemMetrics(os::window::SM_CXVSCROLL);
    if (list.right - list.left < 2 * w) return Rect{};
    return Rect{list.right - 1 - w, list.top + 1, list.right - 1, list.bottom - 1};
}

void PaintListBar(HWND h, const Combo& c, os::gdi::HDC dc, const Rect& list) {
    const Rect b = ListBar(h, c, list);
    if (b.right <= b.left) return;
    // The arrows are squares as high as the bar is wide, and the track is what lies between them.
    const int32_t w = b.right - b.left, track = b.bottom - b.top - 2 * w;
    Fill(dc, b, os::gdi::RGB(224, 224, 224));
    for (const Rect& a : {Rect{b.left, b.top, b.right, b.top + w}, Rect{b.left, b.bottom - w, b.right, b.bottom}}) {
        Fill(dc, a, GetSysColor(COLOR_BTNFACE));
        Edge(dc, a, true);
    }
    const intptr_t n = intptr_t(c.items.size()), rows = RowsOf(h, c, list.bottom - list.top);
    if (track <= 8 || n <= rows) return;
    // The thumb's share of the track is the share of items that show, at least 8 pixels. A track
    // of 60 with 5 of 20 items gives 15; top then runs from 0 to 15 and moves it 0 to 45 pixels,
    // exactly to the track's end. The 64-bit products keep long lists from overflowing.
    const int32_t thumb = std::max<int32_t>(8, int32_t(int64_t(track) * rows / n));
    const int32_t at = int32_t(int64_t(track - thumb) * c.top / std::max<intptr_t>(n - rows, 1));
    const Rect t{b.left, b.top + w + at, b.right, b.top + w + at + thumb};
    Fill(dc, t, GetSysColor(COLOR_BTNFACE));
    Edge(dc, t, true);
}

} // namespace

// The dropped list: follows the pointer, and a release on an item chooses it; a press
// outside gives the choice up; a press on its scroll bar moves the rows.
intptr_t ComboListProc(HWND list, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    // Drop enters the list in popups only after CreateWindowEx returns, so messages during
    // creation, like those during closing, take the default path.
    auto owner = g_combo.popups.find(list);
    HWND h = owner == g_combo.popups.end() ? 0 : owner->second;
    auto it = h ? g_combo.combos.find(h) : g_combo.combos.end();
    if (it == g_combo.combos.end()) return DefWindowProc(list, m, wp, lp);
    Combo& c = it->second;
    Rect r;
    GetClientRect(list, &r);
    // The halves are signed because a captured pointer can be left of or above the list: 0xFFF6
    // means -10. These values are worked out for each message, but only the mouse move and button
    // cases, where lp is a position, use them.
    int32_t x = int16_t(lp & 0xFFFF), y = int16_t((lp >> 16) & 0xFFFF);
    bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    const Rect bar = ListBar(h, c, r);
    const bool onBar = inside && x >= bar.left && x < bar.right && y >= bar.top && y < bar.bottom;
    // Takes off the frame's pixel and adds the scrolled rows: with rows of 15 and top 3, y 32
    // gives 31 / 15 = 2 and so item 5.
    intptr_t item = inside && !onBar ? c.top + (y - 1) / ItemHeight(h, c) : -1;
    if (item >= intptr_t(c.items.size())) item = -1;
    switch (m) {
    case WM_PAINT: {
        os::gdi::HDC dc = os::gdi::GetDC(list);
        if (dc) {
            PaintList(h, c, dc, r, c.hot, c.top);
            PaintListBar(h, c, dc, r);
            os::gdi::ReleaseDC(list, dc);
        }
        return DefWindowProc(list, m, wp, lp);
    }
    case os::controls::WM_PRINTCLIENT:
        if (wp) {
            PaintList(h, c, os::gdi::HDC(wp), r, c.hot, c.top);
            PaintListBar(h, c, os::gdi::HDC(wp), r);
        }
        return 0;
    case WM_MOUSEMOVE:
        // Off the items or over the scroll bar, the last marked row stays marked.
        if (item >= 0 && item != c.hot) {
            c.hot = item;
            InvalidateRect(list, nullptr, false);
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (!inside) {
            EndList(h, false);
        } else if (onBar) {
            // The arrows move a row, the track above or below the thumb a page.
            const intptr_t rows = RowsOf(h, c, r.bottom - r.top);
            // The largest top that still fills the list; 20 items in 5 rows give 15. A page down
            // from 12 would reach 17 and is held there.
            const intptr_t last = std::max<intptr_t>(intptr_t(c.items.size()) - rows, 0);
            const int32_t w = bar.right - bar.left, track = bar.bottom - bar.top - 2 * w;
            const int32_t thumbAt = bar.top + w + int32_t(int64_t(track) * c.top / std::max<intptr_t>(intptr_t(c.items.size()), 1));
            intptr_t step = y < bar.top + w ? -1 : y >= bar.bottom - w ? 1 : y < thumbAt ? -rows : rows;
            c.top = std::clamp<intptr_t>(c.top + step, 0, last);
            InvalidateRect(list, nullptr, false);
        }
        return 0;
    case WM_MOUSEWHEEL: {   // a notch scrolls three rows
        intptr_t rows = RowsOf(h, c, r.bottom - r.top);
        intptr_t last = std::max<intptr_t>(intptr_t(c.items.size()) - rows, 0);
        // The wheel turn is the signed high word, 120 to a notch. It is positive when turned away
        // from the user, which lowers top.
        int32_t notches = int16_t((wp >> 16) & 0xFFFF) / 120;
        c.top = std::clamp<intptr_t>(c.top - 3 * notches, 0, last);
        InvalidateRect(list, nullptr, false);
        return 0;
    }
    case WM_LBUTTONUP:
        // A release off the items leaves the list open. The click that opened it ends this way,
        // since its release over the field comes here through the capture.
        if (item >= 0) {
            // CBN_SELCHANGE has to go out before the CBN_SELENDOK and CBN_CLOSEUP that EndList
            // causes. Choosing the current item skips the first but still closes the list.
            SelectByUser(h, c, item);
            EndList(h, true);
        }
        return 0;
    case WM_CAPTURECHANGED:   // the pointer taken elsewhere closes the list
        // lp is the window gaining the capture. Only a list still recorded as the box's open one
        // is ended.
        if (HWND(lp) != list && c.popup == list) EndList(h, false);
        return 0;
    default: return DefWindowProc(list, m, wp, lp);
    }
}

// Chooses an item with the notifications a user's choice would send: for a dropping box
// CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP. It returns false for an unknown box or
// bad index, or if the box disappears before CBN_SELENDOK is sent.
bool PickComboItem(HWND h, intptr_t index) {
    auto it = g_combo.combos.find(h);
    if (it == g_combo.combos.end() || index < 0 || index >= intptr_t(it->second.items.size())) return false;
    if (KindOf(h) == CBS_SIMPLE) {
        Notify(h, CBN_SELENDOK);
        SelectByUser(h, it->second, index);
        return true;
    }
    Drop(h, it->second, true);
    it = g_combo.combos.find(h);
    if (it == g_combo.combos.end()) return false;
    // SelectByUser checks the index again, which matters because the parent may have changed the
    // items on CBN_DROPDOWN.
    SelectByUser(h, it->second, index);
    it = g_combo.combos.find(h);
    if (it == g_combo.combos.end()) return false;
    Notify(h, CBN_SELENDOK);
    it = g_combo.combos.find(h);
    if (it != g_combo.combos.end()) Drop(h, it->second, false);
    return true;
}

intptr_t ComboBoxProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    // Handled ahead of the lookup below, which would create a fresh record for a window that is
    // going away. An open list is destroyed here directly, without Drop, so no CBN_CLOSEUP is
    // sent.
    if (m == WM_NCDESTROY) {
        auto it = g_combo.combos.find(h);
        if (it != g_combo.combos.end() && it->second.popup) {
            HWND list = it->second.popup;
            it->second.popup = 0;
            g_combo.popups.erase(list);
            DestroyWindow(list);
        }
        g_combo.combos.erase(h);
        return Common(h, m, wp, lp, Paint);
    }
    // The first message to reach a box creates its record. The reference dies with the box, so
    // cases that go on after a notification look it up again or use only h.
    Combo& c = g_combo.combos[h];
    intptr_t n = intptr_t(c.items.size());
    auto valid = [&](intptr_t i) { return i >= 0 && i < n; };
    uint32_t kind = KindOf(h);
    switch (m) {
    case WM_SETFONT: {
        // The font has to be in place first, as FitToField measures the field from it.
        const intptr_t r = Common(h, m, wp, lp, Paint);
        auto again = g_combo.combos.find(h);
        if (again != g_combo.combos.end()) FitToField(h, again->second);
        return r;
    }
    case WM_CREATE:
        if (OwnerDrawn(h)) {
            // The selection field first (item -1), then the items.
            for (int32_t id : {-1, 0}) {
                MeasureItemStruct mi;
                mi.ctlType = ODT_COMBOBOX;
                mi.ctlId = uint32_t(GetDlgCtrlID(h));
                mi.itemId = id;
                // The font's height stands if the parent leaves the structure as it is.
                mi.itemHeight = uint32_t(CellOf(FontOf(h)).height + 2);
                SendMessage(GetParent(h), WM_MEASUREITEM, mi.ctlId, reinterpret_cast<intptr_t>(&mi));
                // Only the answer for item 0 is kept, and it sizes the field as well. The range
                // matches what CB_SETITEMHEIGHT accepts.
                if (id == 0) c.itemHeight = int32_t(std::clamp<uint32_t>(mi.itemHeight, 1, 255));
            }
        }
        if (auto again = g_combo.combos.find(h); again != g_combo.combos.end()) FitToField(h, again->second);
        return 0;
    case WM_GETDLGCODE: {
        intptr_t code = DLGC_WANTCHARS | DLGC_WANTARROWS;
        const Message* msg = reinterpret_cast<const Message*>(lp);
        // While the list is open the box claims Enter and Escape, so that they end the list in
        // WM_KEYDOWN rather than work the dialog's buttons.
        if (c.dropped && msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            code |= DLGC_WANTALLKEYS;
        if (kind != CBS_DROPDOWNLIST) code |= DLGC_HASSETSEL;
        return code;
    }
    case CB_ADDSTRING: return Insert(h, c, -1, lp, StyleOf(h) & CBS_SORT);
    // Goes where it is told even in a sorted box; -1 appends.
    case CB_INSERTSTRING: return Insert(h, c, intptr_t(wp), lp, false);
    case CB_DELETESTRING:
        if (!valid(intptr_t(wp))) return CB_ERR;
        c.items.erase(c.items.begin() + intptr_t(wp));
        // Deleting the selected item clears the selection. Deleting an earlier one moves the index
        // along: sel 4 becomes 3 when item 1 goes.
        if (c.sel == intptr_t(wp)) {
            c.sel = CB_ERR;
            ShowSelection(h, c);
        } else if (c.sel > intptr_t(wp)) {
            --c.sel;
        }
        InvalidateRect(h, nullptr, true);
        return intptr_t(c.items.size());
    case CB_RESETCONTENT:
        c.items.clear();
        c.sel = CB_ERR;
        // In the other kinds the text belongs to the edit field and outlives the items.
        if (kind == CBS_DROPDOWNLIST) SetWindowText(h, "");
        InvalidateRect(h, nullptr, true);
        return 0;
    case CB_GETCOUNT: return n;
    case CB_GETCURSEL: return c.sel;
    case CB_SETCURSEL:
        // A program's selection sends no notification; -1 or a bad index clears it.
        if (!valid(intptr_t(wp))) {
            c.sel = CB_ERR;
            ShowSelection(h, c);
            return CB_ERR;
        }
        c.sel = intptr_t(wp);
        ShowSelection(h, c);
        return c.sel;
    case CB_GETLBTEXTLEN:
        if (!valid(intptr_t(wp))) return CB_ERR;
        // The length in bytes without the terminating null, so a buffer needs one more. Without
        // strings it is the size of the data value.
        return HasStrings(h) ? intptr_t(c.items[wp].text.size()) : intptr_t(sizeof(intptr_t));
    case CB_GETLBTEXT: {
        // The caller sized its buffer from CB_GETLBTEXTLEN.
        if (!valid(intptr_t(wp)) || !lp) return CB_ERR;
        const Item& it = c.items[wp];
        if (!HasStrings(h)) {
            std::memcpy(reinterpret_cast<void*>(lp), &it.data, sizeof it.data);
            return sizeof it.data;
        }
        // Copies the null as well but does not count it: "Blue" writes 5 bytes and returns 4.
        std::memcpy(reinterpret_cast<char*>(lp), it.text.c_str(), it.text.size() + 1);
        return intptr_t(it.text.size());
    }
    // A stored value equal to CB_ERR looks the same to the caller as a bad index.
    case CB_GETITEMDATA: return valid(intptr_t(wp)) ? c.items[wp].data : CB_ERR;
    case CB_SETITEMDATA:
        if (!valid(intptr_t(wp))) return CB_ERR;
        c.items[wp].data = lp;
        return 1;
    case CB_FINDSTRING: return Find(h, c, intptr_t(wp), lp, false);
    case CB_FINDSTRINGEXACT: return Find(h, c, intptr_t(wp), lp, true);
    case CB_SELECTSTRING: {
        intptr_t i = Find(h, c, intptr_t(wp), lp, false);
        // Without a match the selection stays as it was.
        if (i >= 0) {
            c.sel = i;
            ShowSelection(h, c);
        }
        return i;
    }
    case CB_SHOWDROPDOWN: Drop(h, c, wp != 0); return 1;
    case CB_GETDROPPEDSTATE: return c.dropped ? 1 : 0;
    case CB_GETDROPPEDCONTROLRECT:
        if (lp) *reinterpret_cast<Rect*>(lp) = ListRect(h, c);
        return 1;
    case WM_MOUSEWHEEL:   // while dropped, the wheel scrolls the list
        if (c.dropped && c.popup) return SendMessage(c.popup, m, wp, lp);
        return Common(h, m, wp, lp, Paint);
    case CB_SETITEMHEIGHT:
        if (lp <= 0 || lp > 255) return CB_ERR;
        c.itemHeight = int32_t(lp);
        InvalidateRect(h, nullptr, true);
        return 0;
    case CB_GETITEMHEIGHT: return ItemHeight(h, c);
    case CB_SETEXTENDEDUI: c.extendedUi = wp != 0; return 0;
    case CB_GETEXTENDEDUI: return c.extendedUi ? 1 : 0;
    case CB_SETDROPPEDWIDTH: c.droppedWidth = int32_t(wp); return c.droppedWidth;
    case CB_GETDROPPEDWIDTH: {
        Rect r;
        GetClientRect(h, &r);
        return std::max(c.droppedWidth, r.right);
    }
    case CB_LIMITTEXT:
        if (kind == CBS_DROPDOWNLIST) return 0;
        // 0 puts back the default limit.
        c.limit = wp ? size_t(wp) : 0x7FFFFFFE;
        return 1;
    case CB_GETEDITSEL:
        if (kind == CBS_DROPDOWNLIST) return CB_ERR;
        if (wp) *reinterpret_cast<uint32_t*>(wp) = uint32_t(c.editStart);
        if (lp) *reinterpret_cast<uint32_t*>(lp) = uint32_t(c.editEnd);
        // Start 2 and end 5 pack into 0x00050002. Each half holds 16 bits, so larger positions
        // arrive whole only through the two pointers.
        return intptr_t((c.editStart & 0xFFFF) | ((c.editEnd & 0xFFFF) << 16));
    case CB_SETEDITSEL: {
        if (kind == CBS_DROPDOWNLIST) return CB_ERR;
        size_t len = CharCount(GetWindowText(h));
        int32_t a = int16_t(lp & 0xFFFF), b = int16_t((lp >> 16) & 0xFFFF);
        // A negative position means the end of the text: for "Hello", 0 and -1 select 0 to 5.
        // Others are cut to the text's length.
        c.editStart = a < 0 ? len : std::min(size_t(a), len);
        c.editEnd = b < 0 ? len : std::min(size_t(b), len);
        return 1;
    }
    case WM_SETTEXT: {
        if (kind == CBS_DROPDOWNLIST) {
            // A drop-down list can only show one of its items, so the text must equal an item's,
            // case ignored; otherwise the selection is kept and CB_ERR returned.
            intptr_t i = Find(h, c, -1, lp, true);
            if (i < 0) return CB_ERR;
            c.sel = i;
            ShowSelection(h, c);
            return 1;
        }
        std::string t = lp ? reinterpret_cast<const char*>(lp) : "";
        SetWindowText(h, t);
        c.editStart = c.editEnd = 0;
        InvalidateRect(h, nullptr, true);
        return 1;
    }
    case WM_CHAR: {
        uint32_t ch = uint32_t(wp);
        if (kind == CBS_DROPDOWNLIST) {
            // A letter selects the next item starting with it.
            if (ch < 0x20) return 0;
            char s[2] = {char(ch), 0};
            // The search starts after the current item, so typing the same letter again steps
            // through its matches and wraps round. If only the current item matches, nothing
            // changes.
            intptr_t i = Find(h, c, c.sel, intptr_t(s), false);
            if (i >= 0) SelectByUser(h, c, i);
            return 0;
        }
        std::string t = GetWindowText(h);
        size_t len = CharCount(t);
        // CB_SETEDITSEL may have stored the ends in reverse, so they are ordered and cut to the
        // present text.
        size_t a = std::min(std::min(c.editStart, c.editEnd), len), b = std::min(std::max(c.editStart, c.editEnd), len);
        std::string in;
        if (ch == 8) {
            // Backspace with nothing selected takes in the character before the caret: in "cat"
            // with the caret at 3, a becomes 2 and "ca" is left. With a selection it removes just
            // that.
            if (a == b && a > 0) --a;
        } else if (ch >= 0x20 && ch != 0x7F) {
            // Counts what remains once the selection is replaced, so a full field still accepts a
            // character typed over selected text.
            if (len - (b - a) >= c.limit) return 0;
            in = std::string(1, char(ch));
        } else {
            return 0;
        }
        // Backspace at the very start changes nothing and sends no notification.
        if (in.empty() && a == b) return 0;
        // A character can take several bytes, so both positions are turned into byte offsets
        // before cutting.
        t = t.substr(0, ByteOfChar(t, a)) + in + t.substr(ByteOfChar(t, b));
        SetWindowText(h, t);
        c.editStart = c.editEnd = a + CharCount(in);
        InvalidateRect(h, nullptr, true);
        // Both notifications follow the change, so a parent that reads the text from either sees
        // the new one.
        Notify(h, CBN_EDITUPDATE);
        Notify(h, CBN_EDITCHANGE);
        return 0;
    }
    case WM_KEYDOWN: {
        // A negative key state means that the key is down.
        bool alt = GetKeyState(VK_MENU) < 0;
        if (wp == 0x73 /* F4 */ || (alt && (wp == VK_DOWN || wp == VK_UP))) {
            Drop(h, c, !c.dropped);
            return 0;
        }
        if (c.dropped && (wp == VK_RETURN || wp == VK_ESCAPE)) {
            EndList(h, wp == VK_RETURN);
            return 0;
        }
        intptr_t to = c.sel;
        switch (wp) {
        case VK_UP: to = c.sel <= 0 ? 0 : c.sel - 1; break;
        case VK_DOWN: to = c.sel < 0 ? 0 : std::min(c.sel + 1, n - 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        default: return 0;
        }
        // In an empty box End gives -1 and Home 0, neither of them an item, so nothing is
        // selected.
        if (n > 0) SelectByUser(h, c, to);
        if (auto again = g_combo.combos.find(h); again != g_combo.combos.end() && again->second.dropped) {
            Combo& k = again->second;
            // The marked row follows the keys and is scrolled into view. selAtDrop is left alone,
            // so Escape can still undo the moves.
            k.hot = k.sel;
            if (k.popup) {
                Rect lr;
                GetClientRect(k.popup, &lr);
                ShowItem(h, k, k.hot, lr.bottom - lr.top);
            }
            RepaintList(k);
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        if (GetFocus() != h) SetFocus(h);
        // Taking the focus sends notifications, and the parent may have destroyed the box in
        // answer.
        auto again = g_combo.combos.find(h);
        if (again == g_combo.combos.end()) return 0;
        Combo& k = again->second;
        Rect field = FieldRect(h, k);
        int32_t y = int16_t((lp >> 16) & 0xFFFF);
        if (y < field.bottom) {
            Drop(h, k, !k.dropped);
            return 0;
        }
        if (kind == CBS_SIMPLE) {
            // The same geometry as PaintList: the list starts at the field's bottom with a
            // one-pixel frame. It is not scrolled, so the row number is the item's index.
            intptr_t i = (y - field.bottom - 1) / ItemHeight(h, k);
            if (i >= 0 && i < intptr_t(k.items.size())) {
                Notify(h, CBN_SELENDOK);
                SelectByUser(h, k, i);
            }
        }
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        if (kind == CBS_SIMPLE) Notify(h, CBN_DBLCLK);
        return 0;
    case WM_SETFOCUS:
        InvalidateRect(h, nullptr, false);
        Notify(h, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Losing the focus gives the choice up, and the list's closing notifications reach the
        // parent before CBN_KILLFOCUS.
        if (c.dropped) EndList(h, false);
        InvalidateRect(h, nullptr, false);
        Notify(h, CBN_KILLFOCUS);
        return 0;
    default: return Common(h, m, wp, lp, Paint);
    }
}

} // namespace os::controls::detail
