// The list view in icon view, as far as the engine's thumbnail window uses it: items with
// text, image and data in a grid of icon cells, single selection, scrolling, hit tests,
// and WM_NOTIFY to the parent on clicks and selection changes. The report view (LVS_REPORT)
// adds columns with a heading row, texts by column, several selected rows (unless
// LVS_SINGLESEL), the owner's sort, heading clicks, right clicks and keys told to the parent.
#include <algorithm>
#include <map>

#include "controls/ctl_internal.h"
#include "os/bitmap.h"
#include "os/never_destroyed.h"
#include "window_internal.h"

namespace os::window {
namespace {

// One row or icon. The sort and the inserts move an Item whole, so its texts, picture, owner's
// value and LVIS_ state bits stay together when its index changes.
struct Item {
    std::string text;
    int32_t image = 0;
    intptr_t param = 0;
    uint32_t state = 0;
    // sub[0] belongs to column 1, so column c is found at sub[c - 1]. TextOf grows the vector on
    // demand, so code that reads it directly has to check the size first.
    std::vector<std::string> sub;   // texts of the columns after the first
};

// Everything kept for one list window. ListViewProc makes it with these defaults at the first
// message for a handle. The image list and font handles are just stored here, and nothing in this
// code destroys them.
struct ListView {
    std::vector<Item> items;
    std::vector<LvColumn> columns;
    uint32_t extended = 0;
    // Indexed by the wParam of LVM_SETIMAGELIST, 0 to 2. Paint draws from entry 0.
    Handle images[3] = {0, 0, 0};
    // Size of an icon cell in pixels. Both values are divisors elsewhere, and LVM_SETICONSPACING
    // keeps them between 4 and 4096.
    int32_t spacingX = 75, spacingY = 75;
    // Distance from the content's origin to the client's. Cell, ColumnAt and Paint subtract it, so
    // a larger y moves the items up.
    Point scroll;
    Handle font = 0;
};

// std::map doesn't move its nodes, so the ListView reference held by ListViewProc across
// SendMessage survives the making or destroying of other list windows.
struct ListViewState {
    std::map<HWND, ListView> views;
};
os::BuiltAtLoad<ListViewState> g_lvStore{};
ListViewState& g_lv = g_lvStore.value();

// LVM_INSERTITEM answers -1 once this many items exist, which keeps the count well inside the
// int32_t used for indices.
constexpr size_t kMaxItems = 1 << 20;

// Whole cells that fit across the client: 320 pixels at a spacing of 75 give 4, with 20 left
// empty. A client narrower than one cell still gives 1, because Cell divides by this result.
int32_t Columns(HWND h, const ListView& v) {
    Rect c;
    GetClientRect(h, &c);
    return std::max(1, c.right / std::max(v.spacingX, 1));
}

bool Report(HWND h) { return (GetWindowLong(h, GWL_STYLE) & LVS_REPORT) != 0; }
// Without LVS_REPORT this is false, so the icon view is single selection whatever LVS_SINGLESEL
// says. The style is read anew on each call and not cached.
bool Multiple(HWND h) { return Report(h) && !(GetWindowLong(h, GWL_STYLE) & LVS_SINGLESEL); }

// The item's rectangle in client coordinates with the scroll taken off, so it can lie partly or
// wholly outside the client. Painting, hit tests and LVM_GETITEMRECT share it and therefore agree.
// Icon cells fill left to right, then down: with 4 columns, spacing 75 and no scroll, item 6 is in
// column 2 of row 1, at x 150, y 75.
Rect Cell(HWND h, const ListView& v, int32_t i) {
    if (Report(h)) {
        Rect c;
        GetClientRect(h, &c);
        // The first row starts below the heading, which stays in place while the rows scroll under
        // it.
        const int32_t y = kListHeaderHeight + i * kListRowHeight - v.scroll.y;
        return Rect{0, y, std::max(c.right, 1), y + kListRowHeight};
    }
    int32_t cols = Columns(h, v);
    int32_t x = (i % cols) * v.spacingX - v.scroll.x, y = (i / cols) * v.spacingY - v.scroll.y;
    return Rect{x, y, x + v.spacingX, y + v.spacingY};
}

// SendMessage returns after the parent has handled the message, so nm can live on the stack. The
// parent must not keep the pointer, and it may send messages back to the list before this returns.
void Notify(HWND h, int32_t code, int32_t item, uint32_t newState, uint32_t oldState, Point at) {
    NmListView nm;
    nm.hdr = NmHdr{h, uintptr_t(GetDlgCtrlID(h)), code};
    nm.item = item;
    nm.newState = newState;
    nm.oldState = oldState;
    nm.action = at;
    SendMessage(GetParent(h), WM_NOTIFY, nm.hdr.id, reinterpret_cast<intptr_t>(&nm));
}

// The bits in mask take their values from state and the others stay: state 0 with mask
// LVIS_SELECTED deselects an item and leaves its focus alone. An index out of range is ignored.
void SetState(HWND h, ListView& v, int32_t i, uint32_t state, uint32_t mask) {
    if (i < 0 || size_t(i) >= v.items.size()) return;
    uint32_t old = v.items[size_t(i)].state;
    uint32_t now = (old & ~mask) | (state & mask);
    // An unchanged state sends nothing. This also ends the recursion when the parent answers
    // LVN_ITEMCHANGED by setting the same state on the same item again.
    if (now == old) return;
    // One selected and one focused item: taking them here takes them from the others (a
    // report view with several selected rows keeps the others' selection).
    const uint32_t single = Multiple(h) ? LVIS_FOCUSED : LVIS_SELECTED | LVIS_FOCUSED;
    for (size_t k = 0; k < v.items.size(); ++k) {
        if (int32_t(k) == i) continue;
        // Just the bits that the item holds after the change are taken from the others, so
        // clearing a selection or focus here costs no other item anything.
        uint32_t drop = now & single & v.items[k].state;
        if (drop) {
            // The state before the change, which the parent gets as oldState.
            uint32_t o = v.items[k].state;
            v.items[k].state &= ~drop;
            Notify(h, LVN_ITEMCHANGED, int32_t(k), v.items[k].state, o, Point{});
        }
    }
    // Stored after the other items have given up their bits, so the parent hears of the
    // deselections first, and stored before the notification, so a query from its handler finds
    // the new state.
    v.items[size_t(i)].state = now;
    Notify(h, LVN_ITEMCHANGED, i, now, old, Point{});
    InvalidateRect(h, nullptr, false);
}

// Returns the first item whose cell holds the point, or -1. Right and bottom edges are excluded,
// so with 75 pixel cells x = 75 belongs to the second column and no point belongs to two cells.
// flags may be null, as the mouse messages pass it.
int32_t HitItem(HWND h, const ListView& v, Point p, uint32_t* flags) {
    for (size_t i = 0; i < v.items.size(); ++i) {
        Rect r = Cell(h, v, int32_t(i));
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
            // A report row counts as label throughout. In an icon cell the upper three quarters
            // are the picture: at spacing 75 the split is 75 * 3 / 4 = 56, so offsets 0 to 55 hit
            // the icon and 56 to 74 the label. Paint and LVM_GETITEMRECT use the same split.
            if (flags) *flags = Report(h) || p.y >= r.top + v.spacingY * 3 / 4 ? LVHT_ONITEMLABEL : LVHT_ONITEMICON;
            return int32_t(i);
        }
    }
    if (flags) *flags = LVHT_NOWHERE;
    return -1;
}

// Gives a place to read or write the text of a column, making it if needed: column 3 of an item
// without sub texts grows sub to three entries and returns sub[2]. The limit on column bounds that
// growth, since the index comes from the caller. The pointer holds until the item moves or sub
// grows again.
std::string* TextOf(Item& it, int32_t column) {
    if (column < 0 || column > 4096) return nullptr;
    if (column == 0) return &it.text;
    if (it.sub.size() < size_t(column)) it.sub.resize(size_t(column));
    return &it.sub[size_t(column) - 1];
}

// Fields that the mask doesn't name keep what c had: the defaults for a new column, the present
// values for LVM_SETCOLUMN. The mask itself isn't stored.
void PutColumn(LvColumn& c, const LvColumn& in) {
    if (in.mask & LVCF_FMT) c.fmt = in.fmt;
    if (in.mask & LVCF_WIDTH) c.cx = in.cx;
    if (in.mask & LVCF_TEXT) c.text = in.text;
    if (in.mask & LVCF_SUBITEM) c.subItem = in.subItem;
    if (in.mask & LVCF_IMAGE) c.image = in.image;
}

// The column under a heading click, -1 past the last.
int32_t ColumnAt(const ListView& v, int32_t x) {
    // The headings scroll sideways with the columns. With widths 100 and 50 and no scroll, x = 120
    // gives column 1 and x = 150 gives -1. A column of width 0 can't be hit.
    int32_t left = -v.scroll.x;
    for (size_t k = 0; k < v.columns.size(); ++k) {
        if (x >= left && x < left + v.columns[k].cx) return int32_t(k);
        left += v.columns[k].cx;
    }
    return -1;
}

// The items as the platform's list view shows them: the window's colour; in report view a
// heading row of raised buttons over rows of texts by column, selected rows in the
// highlight; in icon view each item's picture above its label.
void Paint(HWND h, const ListView& v, os::gdi::HDC dc) {
    namespace cd = os::controls::detail;
    namespace oc = os::controls;
    using oc::GetSysColor;
    Rect c;
    GetClientRect(h, &c);
    const bool enabled = IsWindowEnabled(h), focused = GetFocus() == h;
    // Without the focus the selection is hidden unless LVS_SHOWSELALWAYS is set. The items keep
    // their state bits, so it shows again when the focus returns.
    const bool showSel = focused || (GetWindowLong(h, GWL_STYLE) & LVS_SHOWSELALWAYS);
    cd::Fill(dc, c, GetSysColor(enabled ? oc::COLOR_WINDOW : oc::COLOR_BTNFACE));
    // Disabled wins over selected, so a disabled list has grey text on marked rows too.
    auto ink = [&](bool selected) {
        return GetSysColor(!enabled ? oc::COLOR_GRAYTEXT : selected ? oc::COLOR_HIGHLIGHTTEXT : oc::COLOR_WINDOWTEXT);
    };
    if (Report(h)) {
        for (size_t i = 0; i < v.items.size(); ++i) {
            const Rect row = Cell(h, v, int32_t(i));
            // Rows wholly behind the heading are skipped. One that is partly behind it is drawn in
            // full, and the heading painted afterwards covers the overlap.
            if (row.bottom <= kListHeaderHeight) continue;
            // Rows follow each other downwards, so the first one below the client ends the loop.
            if (row.top >= c.bottom) break;
            const Item& it = v.items[i];
            const bool sel = (it.state & LVIS_SELECTED) && showSel;
            int32_t left = -v.scroll.x;
            // A report without columns still shows each item's own text, in one column as wide as
            // the client.
            for (size_t k = 0; k < std::max<size_t>(v.columns.size(), 1); ++k) {
                const int32_t w = v.columns.empty() ? c.right : v.columns[k].cx;
                Rect cell{left, row.top, left + w, row.bottom};
                // One branch makes a temporary string, so the whole conditional yields a copy, and
                // binding it to the const reference keeps it alive for this pass of the loop. A
                // column that the item has no text for is drawn empty.
                const std::string& text = k == 0 ? it.text : k - 1 < it.sub.size() ? it.sub[k - 1] : std::string();
                // The first column's text is what the selection marks, or the whole row.
                if (sel && (k == 0 || (v.extended & LVS_EX_FULLROWSELECT))) {
                    Rect mark = cell;
                    // The 6 is the 3 pixel inset of the label on both sides: a text 40 pixels wide
                    // gets a mark of 46, cut at the cell's right edge.
                    if (k == 0 && !(v.extended & LVS_EX_FULLROWSELECT))
                        mark.right = std::min(cell.right, cell.left + 6 + cd::TextX(v.font, text, cd::CharCount(text), 0));
                    cd::Fill(dc, mark, GetSysColor(oc::COLOR_HIGHLIGHT));
                }
                const bool inSel = sel && (k == 0 || (v.extended & LVS_EX_FULLROWSELECT));
                // The low two bits of fmt are the alignment. Other format bits must be masked off,
                // or the comparisons with LVCFMT_RIGHT and LVCFMT_CENTER would fail.
                const uint32_t fmt = v.columns.empty() ? 0 : uint32_t(v.columns[k].fmt) & 3;
                const uint32_t align = fmt == LVCFMT_RIGHT ? cd::kRight : fmt == LVCFMT_CENTER ? cd::kCenter : cd::kLeft;
                cd::DrawLabel(dc, v.font, Rect{cell.left + 3, cell.top, cell.right - 3, cell.bottom}, text,
                              align | cd::kVCenter, ink(inSel));
                left += w;
            }
            // Drawn after the row's cells, whose highlight would otherwise cover the frame.
            if (focused && (it.state & LVIS_FOCUSED)) cd::Frame(dc, row, GetSysColor(oc::COLOR_BTNSHADOW));
        }
        // The heading row over the rows.
        int32_t left = -v.scroll.x;
        for (const LvColumn& col : v.columns) {
            Rect head{left, 0, left + col.cx, kListHeaderHeight};
            cd::Fill(dc, head, GetSysColor(oc::COLOR_BTNFACE));
            cd::Edge(dc, head, true);
            const uint32_t fmt = uint32_t(col.fmt) & 3;
            const uint32_t align = fmt == LVCFMT_RIGHT ? cd::kRight : fmt == LVCFMT_CENTER ? cd::kCenter : cd::kLeft;
            cd::DrawLabel(dc, v.font, Rect{head.left + 4, 0, head.right - 4, kListHeaderHeight}, col.text,
                          align | cd::kVCenter, GetSysColor(oc::COLOR_BTNTEXT));
            left += col.cx;
        }
        // Carries the heading to the right edge when the columns end short of it. Without columns,
        // left is 0 or less and this makes the whole strip.
        if (left < c.right) {
            Rect rest{left, 0, c.right, kListHeaderHeight};
            cd::Fill(dc, rest, GetSysColor(oc::COLOR_BTNFACE));
            cd::Edge(dc, rest, true);
        }
        return;
    }
    for (size_t i = 0; i < v.items.size(); ++i) {
        const Rect cell = Cell(h, v, int32_t(i));
        if (cell.bottom <= 0 || cell.top >= c.bottom) continue;
        const Item& it = v.items[i];
        const bool sel = (it.state & LVIS_SELECTED) && showSel;
        const int32_t split = cell.top + v.spacingY * 3 / 4;
        int32_t iw = 0, ih = 0;
        const auto images = oc::HIMAGELIST(v.images[0]);
        // Without an image list, or when its size can't be read, just the label is drawn. The
        // picture is centred in the part above the split: 32 by 32 in a 75 cell goes 21 from the
        // left and (56 - 32) / 2 = 12 from the top. One that is too tall starts at the cell's top
        // instead of above it.
        if (images && oc::ImageList_GetIconSize(images, &iw, &ih))
            oc::ImageList_Draw(images, it.image, dc, cell.left + (cell.right - cell.left - iw) / 2,
                               cell.top + std::max((split - cell.top - ih) / 2, 0), 0);
        Rect label{cell.left + 1, split, cell.right - 1, cell.bottom};
        // The label alone is marked, and the picture looks the same selected or not.
        if (sel) cd::Fill(dc, label, GetSysColor(oc::COLOR_HIGHLIGHT));
        cd::DrawLabel(dc, v.font, label, it.text, cd::kCenter | cd::kVCenter, ink(sel));
    }
}

} // namespace

namespace detail {

intptr_t ListViewProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    // Handled before the lookup below, because operator[] there would make a new entry for a
    // window that is going away.
    if (m == WM_NCDESTROY) {
        g_lv.views.erase(h);
        return DefWindowProc(h, m, wp, lp);
    }
    ListView& v = g_lv.views[h];
    // The count when the message arrived. A parent's handler can change the list during a
    // notification, so loops that notify rely on SetState checking each index against the current
    // size.
    int32_t n = int32_t(v.items.size());
    // The test is signed, so a wParam of -1 cast to intptr_t is refused and doesn't pass as a huge
    // index.
    auto valid = [&](intptr_t i) { return i >= 0 && i < n; };
    switch (m) {
    case LVM_SETIMAGELIST: {
        if (wp > 2) return 0;
        // The former handle goes back to the caller, who can restore or release it.
        Handle old = v.images[wp];
        v.images[wp] = Handle(lp);
        return intptr_t(old);
    }
    case LVM_GETIMAGELIST: return wp <= 2 ? intptr_t(v.images[wp]) : 0;
    case LVM_GETITEMCOUNT: return n;
    case LVM_INSERTITEM: {
        const auto* it = reinterpret_cast<const LvItem*>(lp);
        // Failure is -1 because 0 is a valid index.
        if (!it || v.items.size() >= kMaxItems) return -1;
        Item item;
        if (it->mask & LVIF_TEXT) item.text = it->text;
        if (it->mask & LVIF_IMAGE) item.image = it->image;
        if (it->mask & LVIF_PARAM) item.param = it->param;
        if (it->mask & LVIF_STATE) item.state = it->state & it->stateMask;
        // A new item that comes in selected takes the selection from the others in a single
        // selection view. The bits are changed directly, not through SetState, so no
        // LVN_ITEMCHANGED is sent.
        if (Multiple(h) == false && (item.state & LVIS_SELECTED))
            for (Item& o : v.items) o.state &= ~uint32_t(LVIS_SELECTED);
        // An index outside the list is moved to the nearest end: 99 in a list of 3 inserts at 3.
        // The result tells the caller where the item went.
        int32_t at = std::clamp(it->item, 0, n);
        v.items.insert(v.items.begin() + at, item);
        InvalidateRect(h, nullptr, false);
        return at;
    }
    case LVM_GETITEM: {
        auto* it = reinterpret_cast<LvItem*>(lp);
        if (!it || !valid(it->item)) return 0;
        const Item& s = v.items[size_t(it->item)];
        // Reads without TextOf, so asking for a column with no text gives an empty string and adds
        // nothing to the item.
        if (it->mask & LVIF_TEXT) it->text = it->subItem == 0 ? s.text
                                               : it->subItem > 0 && size_t(it->subItem) <= s.sub.size() ? s.sub[size_t(it->subItem) - 1]
                                                                                                         : std::string();
        if (it->mask & LVIF_IMAGE) it->image = s.image;
        if (it->mask & LVIF_PARAM) it->param = s.param;
        if (it->mask & LVIF_STATE) it->state = s.state & it->stateMask;
        return 1;
    }
    case LVM_SETITEM: {
        const auto* it = reinterpret_cast<const LvItem*>(lp);
        if (!it || !valid(it->item)) return 0;
        Item& d = v.items[size_t(it->item)];
        // Text can be set for any column, while picture, param and state belong to the whole item
        // and are taken with subItem 0.
        if (it->mask & LVIF_TEXT) {
            std::string* t = TextOf(d, it->subItem);
            if (!t) return 0;
            *t = it->text;
        }
        if (it->subItem == 0 && (it->mask & LVIF_IMAGE)) d.image = it->image;
        if (it->subItem == 0 && (it->mask & LVIF_PARAM)) d.param = it->param;
        // Comes after the last use of d: SetState notifies the parent, whose handler may insert or
        // delete items and so invalidate the reference.
        if (it->subItem == 0 && (it->mask & LVIF_STATE)) SetState(h, v, it->item, it->state, it->stateMask);
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    case LVM_SETITEMTEXT:
    case LVM_GETITEMTEXT: {
        auto* it = reinterpret_cast<LvItem*>(lp);
        if (!it || !valid(intptr_t(wp))) return 0;
        // Reading goes through TextOf too, so LVM_GETITEMTEXT on a column without text adds an
        // empty entry and returns length 0.
        std::string* t = TextOf(v.items[wp], it->subItem);
        if (!t) return 0;
        if (m == LVM_GETITEMTEXT) {
            it->text = *t;
            return intptr_t(t->size());
        }
        *t = it->text;
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    case LVM_INSERTCOLUMN: {
        const auto* c = reinterpret_cast<const LvColumn*>(lp);
        if (!c || v.columns.size() >= 4096) return -1;
        LvColumn col;
        PutColumn(col, *c);
        // A position past the end appends the column, and the result is the index it really got.
        const size_t at = std::min<size_t>(wp, v.columns.size());
        v.columns.insert(v.columns.begin() + ptrdiff_t(at), col);
        InvalidateRect(h, nullptr, false);
        return intptr_t(at);
    }
    case LVM_SETCOLUMN: {
        const auto* c = reinterpret_cast<const LvColumn*>(lp);
        if (!c || wp >= v.columns.size()) return 0;
        PutColumn(v.columns[wp], *c);
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    case LVM_GETCOLUMN: {
        auto* c = reinterpret_cast<LvColumn*>(lp);
        if (!c || wp >= v.columns.size()) return 0;
        // The whole column is copied out whatever the mask asks for, so the caller's mask is saved
        // first and put back.
        const uint32_t mask = c->mask;
        *c = v.columns[wp];
        c->mask = mask;
        return 1;
    }
    case LVM_DELETECOLUMN:
        if (wp >= v.columns.size()) return 0;
        v.columns.erase(v.columns.begin() + ptrdiff_t(wp));
        return 1;
    case LVM_GETCOLUMNWIDTH: return wp < v.columns.size() ? v.columns[wp].cx : 0;
    case LVM_SORTITEMS: {
        auto compare = reinterpret_cast<LvCompare>(lp);
        if (!compare) return 0;
        // compare gets the two items' params and the caller's wParam, and a negative result puts
        // the first one ahead. It must be a consistent order and must not touch the list while the
        // sort runs. Equal items keep their order, so sorting by name and then by type leaves
        // names in order within each type. Selection moves with the items.
        std::stable_sort(v.items.begin(), v.items.end(), [&](const Item& a, const Item& b) {
            return compare(a.param, b.param, intptr_t(wp)) < 0;
        });
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    case LVM_GETSELECTEDCOUNT: {
        intptr_t k = 0;
        for (const Item& it : v.items) k += (it.state & LVIS_SELECTED) ? 1 : 0;
        return k;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        // A mask of 0 means all bits, so lParam replaces the whole style. With wParam
        // LVS_EX_FULLROWSELECT and lParam 0, that one bit is cleared and the rest stay.
        const uint32_t old = v.extended, mask = wp ? uint32_t(wp) : 0xFFFFFFFFu;
        v.extended = (old & ~mask) | (uint32_t(lp) & mask);
        return intptr_t(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return intptr_t(v.extended);
    case LVM_DELETEITEM:
        if (!valid(intptr_t(wp))) return 0;
        // Later items move down by one index, so a caller that deletes several should go from the
        // highest to the lowest.
        v.items.erase(v.items.begin() + intptr_t(wp));
        InvalidateRect(h, nullptr, false);
        return 1;
    case LVM_DELETEALLITEMS:
        v.items.clear();
        // Without this a refilled list would start out scrolled.
        v.scroll = Point{};
        InvalidateRect(h, nullptr, false);
        return 1;
    case LVM_SETITEMSTATE: {
        const auto* it = reinterpret_cast<const LvItem*>(lp);
        if (!it) return 0;
        // An index of -1 applies the change to all items in turn. In a single selection view each
        // newly selected item takes the selection from the one before, so the last ends up
        // selected.
        if (intptr_t(wp) == -1)
            for (int32_t i = 0; i < n; ++i) SetState(h, v, i, it->state, it->stateMask);
        else if (valid(intptr_t(wp)))
            SetState(h, v, int32_t(wp), it->state, it->stateMask);
        else
            return 0;
        return 1;
    }
    case LVM_GETITEMSTATE: return valid(intptr_t(wp)) ? intptr_t(v.items[wp].state & uint32_t(lp)) : 0;
    case LVM_GETNEXTITEM: {
        // An item must have all the wanted bits. With neither bit given, want is 0 and the next
        // item matches whatever its state. The search starts after wParam, so -1 begins at item 0
        // and passing back each result walks the selection.
        uint32_t want = uint32_t(lp) & (LVNI_FOCUSED | LVNI_SELECTED);
        for (int32_t i = intptr_t(wp) < 0 ? 0 : int32_t(wp) + 1; i < n; ++i)
            if ((v.items[size_t(i)].state & want) == want) return i;
        return -1;
    }
    case LVM_GETITEMRECT: {
        auto* r = reinterpret_cast<Rect*>(lp);
        if (!r || !valid(intptr_t(wp))) return 0;
        // On entry left carries the part wanted, so it has to be read before the rectangle is
        // overwritten.
        uint32_t part = uint32_t(r->left);
        Rect cell = Cell(h, v, int32_t(wp));
        int32_t split = cell.top + v.spacingY * 3 / 4;
        *r = part == LVIR_ICON ? Rect{cell.left, cell.top, cell.right, split}
             : part == LVIR_LABEL ? Rect{cell.left, split, cell.right, cell.bottom}
                                  : cell;
        return 1;
    }
    case LVM_HITTEST: {
        auto* info = reinterpret_cast<LvHitTestInfo*>(lp);
        if (!info) return -1;
        info->item = HitItem(h, v, info->pt, &info->flags);
        return info->item;
    }
    case LVM_ENSUREVISIBLE: {
        if (!valid(intptr_t(wp))) return 0;
        Rect c, r = Cell(h, v, int32_t(wp));
        GetClientRect(h, &c);
        // The rectangle already includes the scroll, so its overhang is the correction: a top of
        // -30 lowers scroll.y by 30. At the lower edge the move is capped at r.top, so a cell
        // taller than the client shows its top.
        if (r.top < 0) v.scroll.y += r.top;
        else if (r.bottom > c.bottom) v.scroll.y += std::min(r.bottom - c.bottom, r.top);
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    case LVM_SCROLL: {
        // Rounded up so that a part-filled last row counts: 10 items in 4 columns make 3 rows. At
        // spacing 75 that is 225 pixels, so a client 200 high scrolls by 25 at most.
        int32_t rows = (n + Columns(h, v) - 1) / Columns(h, v);
        Rect c;
        GetClientRect(h, &c);
        int32_t maxY = std::max(0, rows * v.spacingY - c.bottom);
        v.scroll.y = std::clamp(v.scroll.y + int32_t(lp), 0, maxY);
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    // First item of the row at the upper edge, even if partly scrolled out: scroll 80 at spacing
    // 75 with 4 columns gives 80 / 75 * 4 = 4.
    case LVM_GETTOPINDEX: return std::min(n, (v.scroll.y / std::max(v.spacingY, 1)) * Columns(h, v));
    case LVM_ARRANGE: InvalidateRect(h, nullptr, false); return 1;
    case LVM_SETICONSPACING: {
        intptr_t old = MakeLParam(v.spacingX, v.spacingY);
        int32_t cx = int32_t(lp & 0xFFFF), cy = int32_t((lp >> 16) & 0xFFFF);
        // Tested on the whole lParam, because the halves of -1 are 65535 each and would be clamped
        // to 4096 instead of giving the default.
        if (lp == -1) cx = 75, cy = 75;
        v.spacingX = std::clamp(cx, 4, 4096);
        v.spacingY = std::clamp(cy, 4, 4096);
        return old;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        Point p{LoSigned(lp), HiSigned(lp)};
        if (GetFocus() != h) SetFocus(h);
        // Rows scrolled behind the heading still have rectangles there, so a press on it must end
        // here before the hit test. The second press of a double click is swallowed without a
        // notification.
        if (Report(h) && p.y >= 0 && p.y < kListHeaderHeight) {
            const int32_t column = ColumnAt(v, p.x);
            if (column >= 0 && m == WM_LBUTTONDOWN) {
                NmListView nm;
                nm.hdr = NmHdr{h, uintptr_t(GetDlgCtrlID(h)), LVN_COLUMNCLICK};
                nm.subItem = column;
                nm.action = p;
                SendMessage(GetParent(h), WM_NOTIFY, nm.hdr.id, reinterpret_cast<intptr_t>(&nm));
            }
            return 0;
        }
        int32_t i = HitItem(h, v, p, nullptr);
        // With Ctrl held, the click flips this item's selection and gives it the focus. The other
        // rows stay selected, as SetState takes just the focus from them in this mode.
        if (i >= 0 && Multiple(h) && (wp & MK_CONTROL)) {
            SetState(h, v, i, (v.items[size_t(i)].state & LVIS_SELECTED) ? LVIS_FOCUSED : LVIS_SELECTED | LVIS_FOCUSED,
                     LVIS_SELECTED | LVIS_FOCUSED);
        } else if (i >= 0) {
            // SetState doesn't deselect other rows in a multiple selection view, so a plain click
            // has to do it here.
            if (Multiple(h))
                for (int32_t k = 0; k < n; ++k)
                    if (k != i) SetState(h, v, k, 0, LVIS_SELECTED);
            SetState(h, v, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
        // Sent after the selection has changed, so the parent's handler reads the new one. A click
        // on empty space reports item -1 and leaves the selection as it was.
        Notify(h, m == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK, i, 0, 0, p);
        return 0;
    }
    case WM_RBUTTONDOWN: {
        Point p{LoSigned(lp), HiSigned(lp)};
        if (GetFocus() != h) SetFocus(h);
        const int32_t i = HitItem(h, v, p, nullptr);
        // A right click on a selected row keeps the whole selection, so a menu can act on several
        // rows. On an unselected row it selects that one alone.
        if (i >= 0 && !(v.items[size_t(i)].state & LVIS_SELECTED)) {
            for (int32_t k = 0; k < n; ++k)
                if (k != i) SetState(h, v, k, 0, LVIS_SELECTED);
            SetState(h, v, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
        Notify(h, NM_RCLICK, i, 0, 0, p);
        Point s = p;
        ClientToScreen(h, &s);
        // Follows NM_RCLICK and carries screen coordinates, unlike the client coordinates in the
        // notification.
        SendMessage(h, WM_CONTEXTMENU, uintptr_t(h), MakeLParam(s.x, s.y));
        return 0;
    }
    case WM_CONTEXTMENU: return 0;
    // The arrows move in the list, never the dialog's focus.
    case os::controls::WM_GETDLGCODE: return os::controls::DLGC_WANTARROWS | os::controls::DLGC_WANTCHARS;
    // Keys are passed to the parent and change neither selection nor scroll here.
    case WM_KEYDOWN: {
        NmLvKeyDown nm;
        nm.hdr = NmHdr{h, uintptr_t(GetDlgCtrlID(h)), LVN_KEYDOWN};
        nm.vkey = uint16_t(wp);
        nm.flags = uint32_t(lp);
        SendMessage(GetParent(h), WM_NOTIFY, nm.hdr.id, reinterpret_cast<intptr_t>(&nm));
        return 0;
    }
    case WM_MOUSEWHEEL: return 0;
    case WM_PAINT:
        if (os::gdi::HDC dc = os::bitmap::GetDC(h)) {
            Paint(h, v, dc);
            os::bitmap::ReleaseDC(h, dc);
        }
        return DefWindowProc(h, m, wp, lp);
    case os::controls::WM_PRINTCLIENT:
        // The device context belongs to the sender, so it isn't released here.
        if (wp) Paint(h, v, os::gdi::HDC(wp));
        return 0;
    case os::controls::WM_SETFONT:
        v.font = Handle(wp);
        if (lp) InvalidateRect(h, nullptr, true);
        return 0;
    case os::controls::WM_GETFONT: return intptr_t(v.font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    // Focus and enabling change the colours and the visible selection, and a new width changes how
    // many icon columns fit, so each needs a repaint.
    case WM_SIZE: InvalidateRect(h, nullptr, false); return DefWindowProc(h, m, wp, lp);
    default: return DefWindowProc(h, m, wp, lp);
    }
}

// Erasing a handle that isn't in the map does nothing, so this can follow WM_NCDESTROY or be
// called for other kinds of window.
void ControlsForget(HWND window) {
    g_lv.views.erase(window);
    ListBoxForget(window);
}

void ControlsReset() {
    // Assigns into the existing object, so g_lv itself stays bound, but a ListView reference taken
    // earlier no longer holds.
    g_lv = ListViewState{};
    ListBoxReset();
}

} // namespace detail
} // namespace os::window
