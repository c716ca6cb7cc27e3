// The sortable file list: heading clicks sort through the list view's own sort on the row
// records, the context menu and the Delete key delete and move rows.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "batch_print_dlg.h"
#include "os/menu.h"
#include "os/window.h"

namespace vx::cdl {

namespace ow = os::window;
namespace om = os::menu;

namespace {

// The menu carries these ids and they return to the list's Proc as WM_COMMAND. The tests queue
// 32772 and 9252 as plain numbers, so a change here must be made there too.
constexpr int32_t kDelete = 9251, kMoveUp = 32771, kMoveTop = 9252, kMoveDown = 32772, kMoveBottom = 9253;

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// The first character alone decides, so a text with a unit still counts: "12 KB" passes here and
// strtod later reads the 12. A lone "-" does not count, because a minus needs something after it.
bool LooksNumeric(const std::string& s) {
    if (s.empty()) return false;
    if (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '+') return true;
    return s.size() > 1 && s[0] == '-';
}

// A date, a time or both in the locale's short forms; false when the text is neither.
bool ReadDate(const std::string& s, time_t* out) {
    for (const char* f : {"%x %X", "%x", "%X", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d"}) {
        // A text holding just a time leaves the date fields alone, so they are preset to 1 January
        // 1970 and two times compare by the clock.
        struct tm t{};
        t.tm_mday = 1;
        t.tm_year = 70;
        const char* end = strptime(s.c_str(), f, &t);
        // strptime may stop early, so a form counts only when it used up the whole text; otherwise
        // the next form is tried.
        if (end && *end == '\0') {
            t.tm_isdst = -1;
            *out = timegm(&t);
            return true;
        }
    }
    return false;
}

// The cast is unchecked: a row's item data must be 0 or a pointer stored by SetRowTexts. Callers
// get null for a row that can't be read or whose item data is 0.
SSortListCtrl::RowRecord* RecordOf(HWND list, int32_t row) {
    ow::LvItem it;
    it.mask = ow::LVIF_PARAM;
    it.item = row;
    if (!ow::SendMessage(list, ow::LVM_GETITEM, 0, reinterpret_cast<intptr_t>(&it))) return nullptr;
    return reinterpret_cast<SSortListCtrl::RowRecord*>(it.param);
}

} // namespace

// Does nothing once WM_NCDESTROY has cleared the handle, so the records are not freed twice.
SSortListCtrl::~SSortListCtrl() { FreeRowRecords(); }

void SSortListCtrl::Subclass(HWND list, CBatchPrintDlg* owner) {
    Attach(list);
    owner_ = owner;
    if (!list) return;
    // The user data goes in before the procedure is swapped, because Proc finds its object there
    // from its first message on.
    ow::SetWindowLongPtr(list, ow::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
    base_ = reinterpret_cast<ow::WndProc>(ow::SetWindowLongPtr(list, ow::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&Proc)));
}

// The present styles are read and kept, since a mask of 0 makes the message replace the whole set.
void SSortListCtrl::AddExtendedStyles() const {
    Send(ow::LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
         intptr_t(uint32_t(Send(ow::LVM_GETEXTENDEDLISTVIEWSTYLE)) | ow::LVS_EX_FULLROWSELECT | ow::LVS_EX_HEADERDRAGDROP));
}

void SSortListCtrl::InsertColumn(int32_t index, const std::string& caption, int32_t width, int32_t fmt) {
    ow::LvColumn c;
    c.mask = ow::LVCF_FMT | ow::LVCF_WIDTH | ow::LVCF_TEXT | ow::LVCF_SUBITEM;
    c.fmt = fmt, c.cx = width, c.text = caption, c.subItem = index;
    Send(ow::LVM_INSERTCOLUMN, uintptr_t(index), reinterpret_cast<intptr_t>(&c));
    // The size of captions_ serves as the column count for row records, exchanges and headings, so
    // columns must be added here. The slot is assigned, not inserted, which suits adding them from
    // left to right.
    if (captions_.size() <= size_t(index)) captions_.resize(size_t(index) + 1);
    captions_[size_t(index)] = caption;
}

void SSortListCtrl::EnableHeaderArrows(bool on, int32_t column) {
    arrowsShown = on ? 1 : 0;
    sortColumn = column;
}

int32_t SSortListCtrl::Count() const { return hwnd_ ? int32_t(Send(ow::LVM_GETITEMCOUNT)) : 0; }

std::string SSortListCtrl::Text(int32_t row, int32_t column) const {
    ow::LvItem it;
    it.subItem = column;
    Send(ow::LVM_GETITEMTEXT, uintptr_t(row), reinterpret_cast<intptr_t>(&it));
    return it.text;
}

// Call it once per row, after the row exists; a second call would store the first record as the
// row's previous data. The record is a copy, so a later change to a cell's text does not reach the
// sort.
void SSortListCtrl::SetRowTexts(int32_t row, const std::vector<std::string>& texts) {
    ow::LvItem it;
    it.mask = ow::LVIF_PARAM;
    it.item = row;
    if (!Send(ow::LVM_GETITEM, 0, reinterpret_cast<intptr_t>(&it))) return;
    auto* record = new RowRecord;
    record->texts = texts;
    // Short rows are padded to the column count with empty texts.
    record->texts.resize(std::max(texts.size(), captions_.size()));
    record->previous = it.param;
    it.param = reinterpret_cast<intptr_t>(record);
    it.subItem = 0;
    it.mask = ow::LVIF_PARAM;
    Send(ow::LVM_SETITEM, 0, reinterpret_cast<intptr_t>(&it));
}

void SSortListCtrl::FreeRowRecords() {
    if (!hwnd_ || !ow::IsWindow(hwnd_)) return;
    for (int32_t i = 0, n = Count(); i < n; ++i) {
        RowRecord* r = RecordOf(hwnd_, i);
        if (!r) continue;
        ow::LvItem it;
        it.mask = ow::LVIF_PARAM;
        it.item = i;
        // The old item data goes back before the record is deleted, so the row is not left
        // pointing at freed memory. Where that old value was 0, a second run finds null and skips
        // the row.
        it.param = r->previous;
        Send(ow::LVM_SETITEM, 0, reinterpret_cast<intptr_t>(&it));
        delete r;
    }
}

// Blanks at both ends are ignored. As texts "9" would follow "10"; as numbers 9 < 10 gives -1. If
// either side is empty the plain text comparison is used, which puts the empty one first.
int32_t SSortListCtrl::Compare(const std::string& a0, const std::string& b0) {
    const std::string a = Trim(a0), b = Trim(b0);
    if (!a.empty() && !b.empty()) {
        if (LooksNumeric(a)) {
            const double x = std::strtod(a.c_str(), nullptr), y = std::strtod(b.c_str(), nullptr);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        time_t x = 0, y = 0;
        if (ReadDate(a, &x) && ReadDate(b, &y)) return x < y ? -1 : x > y ? 1 : 0;
    }
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The list view passes the item data of two rows and the pointer SortBy gave it. A row without a
// record sorts as an empty text. Descending order swaps the arguments instead of negating, and
// equal rows still give 0.
int32_t SSortListCtrl::CompareRows(intptr_t a, intptr_t b, intptr_t self) {
    const auto* list = reinterpret_cast<const SSortListCtrl*>(self);
    const auto* x = reinterpret_cast<const RowRecord*>(a);
    const auto* y = reinterpret_cast<const RowRecord*>(b);
    const size_t col = size_t(list->sortColumn);
    const std::string empty;
    const std::string& p = x && col < x->texts.size() ? x->texts[col] : empty;
    const std::string& q = y && col < y->texts.size() ? y->texts[col] : empty;
    return list->ascending ? Compare(p, q) : Compare(q, p);
}

void SSortListCtrl::SortBy(int32_t column) {
    // Both fields must be set before the sort message, since CompareRows reads them during it.
    // They start at 0, so a first click on column 0 also sorts ascending.
    ascending = column == sortColumn ? !ascending : 1;
    sortColumn = column;
    Send(ow::LVM_SORTITEMS, reinterpret_cast<uintptr_t>(this), reinterpret_cast<intptr_t>(&CompareRows));
    if (arrowsShown) RewriteHeadings();
}

void SSortListCtrl::RewriteHeadings() const {
    for (size_t k = 0; k < captions_.size(); ++k) {
        ow::LvColumn c;
        c.mask = ow::LVCF_FMT;
        Send(ow::LVM_GETCOLUMN, k, reinterpret_cast<intptr_t>(&c));
        c.mask = ow::LVCF_FMT | ow::LVCF_TEXT | ow::LVCF_IMAGE;
        c.text = captions_[k];
        // The arrow bits are cleared on each heading first, or the column sorted before would keep
        // its arrow.
        c.fmt &= ~int32_t(ow::LVCFMT_IMAGE | ow::LVCFMT_BITMAP_ON_RIGHT);
        c.image = -1;
        if (int32_t(k) == sortColumn) {
            c.fmt |= int32_t(ow::LVCFMT_IMAGE | ow::LVCFMT_BITMAP_ON_RIGHT);
            c.image = ascending ? upImage : downImage;
        }
        Send(ow::LVM_SETCOLUMN, k, reinterpret_cast<intptr_t>(&c));
    }
}

// Swaps texts, item data and states, so that record and visible row stay together; sorting and
// deleting read the record, not the cells. Indexes out of range or equal change nothing, and Move
// leans on that at both ends of the list.
void SSortListCtrl::Exchange(int32_t a, int32_t b) const {
    const int32_t n = Count();
    if (a < 0 || b < 0 || a >= n || b >= n || a == b) return;
    const size_t columns = std::max<size_t>(captions_.size(), 1);
    for (size_t c = 0; c < columns; ++c) {
        std::string ta = Text(a, int32_t(c)), tb = Text(b, int32_t(c));
        ow::LvItem it;
        it.subItem = int32_t(c);
        it.text = tb;
        Send(ow::LVM_SETITEMTEXT, uintptr_t(a), reinterpret_cast<intptr_t>(&it));
        it.text = ta;
        Send(ow::LVM_SETITEMTEXT, uintptr_t(b), reinterpret_cast<intptr_t>(&it));
    }
    ow::LvItem x, y;
    x.mask = y.mask = ow::LVIF_PARAM | ow::LVIF_STATE;
    x.stateMask = y.stateMask = 0xFFFFFFFFu;
    x.item = a, y.item = b;
    Send(ow::LVM_GETITEM, 0, reinterpret_cast<intptr_t>(&x));
    Send(ow::LVM_GETITEM, 0, reinterpret_cast<intptr_t>(&y));
    // With the indexes swapped, x holds row a's old data but is addressed to b, and y the reverse.
    // The mask is then narrowed so that these writes leave the states to the step below.
    std::swap(x.item, y.item);
    x.mask = y.mask = ow::LVIF_PARAM;
    Send(ow::LVM_SETITEM, 0, reinterpret_cast<intptr_t>(&x));
    Send(ow::LVM_SETITEM, 0, reinterpret_cast<intptr_t>(&y));
    // selection and check states go with the rows; the focus stays a single row's
    ow::LvItem s;
    // A state is written just where its mask bit is set, so leaving out the focus bit keeps the
    // focus where it was.
    s.stateMask = ow::LVIS_SELECTED | 0xF000u;
    s.state = y.state;
    Send(ow::LVM_SETITEMSTATE, uintptr_t(a), reinterpret_cast<intptr_t>(&s));
    s.state = x.state;
    Send(ow::LVM_SETITEMSTATE, uintptr_t(b), reinterpret_cast<intptr_t>(&s));
}

void SSortListCtrl::DeleteSelected() {
    // The search starts from the top each time, because a deletion shifts the rows below it.
    for (int32_t i = int32_t(Send(ow::LVM_GETNEXTITEM, uintptr_t(-1), ow::LVNI_SELECTED)); i >= 0;
         i = int32_t(Send(ow::LVM_GETNEXTITEM, uintptr_t(-1), ow::LVNI_SELECTED))) {
        RowRecord* r = RecordOf(hwnd_, i);
        // Path and pages are copied out before the record goes, as the owner needs them afterwards
        // to drop the document and reduce the total.
        const std::string path = r && !r->texts.empty() ? r->texts[0] : Text(i, 0);
        const std::string pages = r && r->texts.size() > 1 ? r->texts[1] : Text(i, 1);
        delete r;
        Send(ow::LVM_DELETEITEM, uintptr_t(i));
        if (owner_) owner_->RowDeleted(path, pages);
    }
}

// With several rows selected, just the topmost one moves.
void SSortListCtrl::Move(int32_t command) {
    const int32_t first = int32_t(Send(ow::LVM_GETNEXTITEM, uintptr_t(-1), ow::LVNI_SELECTED));
    if (first < 0) return;
    const int32_t n = Count();
    switch (command) {
    case kMoveUp: Exchange(first, first - 1); break;
    case kMoveDown: Exchange(first, first + 1); break;
    case kMoveTop:
        // Stepping through neighbours keeps the other rows in order: A, B, C with C moved becomes
        // A, C, B and then C, A, B. A single exchange of the ends would give C, B, A.
        for (int32_t i = first; i > 0; --i) Exchange(i, i - 1);
        break;
    case kMoveBottom:
        for (int32_t i = first; i + 1 < n; ++i) Exchange(i, i + 1);
        break;
    default: break;
    }
}

void SSortListCtrl::ContextMenu(int32_t x, int32_t y) {
    const int32_t selected = int32_t(Send(ow::LVM_GETSELECTEDCOUNT));
    if (selected < 1) return;
    om::HMENU menu = om::CreatePopupMenu();
    if (!menu) return;
    const std::pair<int32_t, int32_t> items[] = {
        {kDelete, 2555}, {kMoveUp, 3748}, {kMoveTop, 3746}, {kMoveDown, 3749}, {kMoveBottom, 3747}};
    for (const auto& [id, text] : items) om::AppendMenu(menu, 0, uintptr_t(id), MessageText(text, 80));
    // Items are greyed for a single selected row only; with more, the range check in Exchange
    // stops a move past the ends.
    if (selected == 1) {
        const int32_t row = int32_t(Send(ow::LVM_GETNEXTITEM, uintptr_t(-1), ow::LVNI_SELECTED));
        if (row == 0) {
            om::EnableMenuItem(menu, kMoveUp, om::MF_GRAYED);
            om::EnableMenuItem(menu, kMoveTop, om::MF_GRAYED);
        }
        if (row == Count() - 1) {
            om::EnableMenuItem(menu, kMoveDown, om::MF_GRAYED);
            om::EnableMenuItem(menu, kMoveBottom, om::MF_GRAYED);
        }
    }
    // No return flag is passed, so the choice arrives at this window as WM_COMMAND and is carried
    // out in Proc.
    om::TrackPopupMenu(menu, om::TPM_LEFTBUTTON | om::TPM_RIGHTBUTTON, x, y, 0, hwnd_, nullptr);
    om::DestroyMenu(menu);
}

intptr_t SSortListCtrl::Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    auto* self = reinterpret_cast<SSortListCtrl*>(ow::GetWindowLongPtr(h, ow::GWLP_USERDATA));
    if (!self || !self->base_) return ow::DefWindowProc(h, m, wp, lp);
    switch (m) {
    case ow::WM_CONTEXTMENU:
        // The halves are signed, since a screen left of or above the main one has negative
        // coordinates: 0xFFF6 is -10.
        self->ContextMenu(int32_t(int16_t(lp & 0xFFFF)), int32_t(int16_t((lp >> 16) & 0xFFFF)));
        return 0;
    case ow::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF);
        if (id == kDelete) self->DeleteSelected();
        else if (id == kMoveUp || id == kMoveDown || id == kMoveTop || id == kMoveBottom) self->Move(id);
        else break;
        return 0;
    }
    case ow::WM_KEYDOWN:
        if (wp == ow::VK_DELETE && self->Send(ow::LVM_GETSELECTEDCOUNT) > 0) {
            self->DeleteSelected();
            return 0;
        }
        break;
    // The order matters: the records are freed while hwnd_ is still set, then the base procedure
    // is restored and the handle cleared. The local copy of base_ is needed for the last call,
    // after the member is null.
    case ow::WM_NCDESTROY: {
        self->FreeRowRecords();
        ow::WndProc base = self->base_;
        ow::SetWindowLongPtr(h, ow::GWLP_WNDPROC, reinterpret_cast<intptr_t>(base));
        self->base_ = nullptr;
        self->hwnd_ = 0;
        return ow::CallWindowProc(base, h, m, wp, lp);
    }
    default: break;
    }
    return ow::CallWindowProc(self->base_, h, m, wp, lp);
}

} // namespace vx::cdl
