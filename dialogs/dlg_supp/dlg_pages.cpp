// The page host: a page's template is read from the library's resources and each of its
// items is made a control of the host itself, so pages switch without child dialogs.
#include <cstring>
#include <string>
#include <vector>

#include "dlg_pages.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/icon.h"
#include "os/resource.h"
#include "os/window.h"
#include "vx/fnt.h"
#include "vx/msg.h"
#include "vx/res.h"

namespace {

namespace ow = os::window;
namespace og = os::gdi;
namespace oc = os::controls;
namespace od = os::dialog;

// Runs a host dialog whose list box chooses which page of controls is present. The message handler
// fills the list and shows the current page; a selection change removes the old page's controls
// and builds the new one's from its template. Each table row holds its page's state, and a page's
// controls are found again by the property name kept there, so controls must be destroyed before
// that state is released. The table and the current index belong to the caller, and only a page
// switch writes the index.
DLG_Ctl3dFn g_ctl3d = nullptr;

int32_t RowCount(const DLG_PageEntry* table) {
    int32_t n = 0;
    while (table && table[n].templateName) ++n;
    return n;
}

// A null pointer or an index outside the table, such as the -1 held during a switch, yields null,
// which showing and removing treat as no page.
DLG_PageEntry* Row(DLG_PageEntry* table, const int32_t* current) {
    if (!table || !current || *current < 0 || *current >= RowCount(table)) return nullptr;
    return &table[*current];
}

// The placeholder's rectangle in the host's client coordinates.
bool PlaceholderRect(VXHANDLE host, int32_t id, ow::Rect* out) {
    ow::HWND p = ow::GetDlgItem(host, id);
    if (!p || !ow::GetWindowRect(p, out)) return false;
    ow::Point o{0, 0};
    ow::ClientToScreen(host, &o);
    out->left -= o.x, out->right -= o.x, out->top -= o.y, out->bottom -= o.y;
    return true;
}

// The windows are gathered into a list first, because destroying one while stepping from sibling
// to sibling would break the walk. A released state has an empty name and so matches nothing.
std::vector<ow::HWND> PageControls(const DLG_PageState* s, VXHANDLE host) {
    std::vector<ow::HWND> out;
    if (!s->atomName[0]) return out;
    for (ow::HWND c = ow::GetFirstChild(host); c; c = ow::GetNextSibling(c))
        if (ow::GetProp(c, s->atomName)) out.push_back(c);
    return out;
}

VXHANDLE HostFont(VXHANDLE host) { return VXHANDLE(ow::SendMessage(host, oc::WM_GETFONT, 0, 0)); }

// The controls' pixels: ((bx + bx div 4) x du) div 4 + 1 across, (by x du) div 8 + 1 down.
int32_t AcrossPixels(int32_t bx, int32_t du) { return ((bx + bx / 4) * du) / 4 + 1; }
// Integer division drops fractions before the 1 is added. With a cell 6 wide and 13 high, 50 units
// across give 7 * 50 / 4 = 87, so 88 pixels, and 14 units down give 182 / 8 = 22, so 23.
int32_t DownPixels(int32_t by, int32_t du) { return (by * du) / 8 + 1; }

void DrawPageRow(VXHANDLE host, const ow::DrawItemStruct* d, DLG_PageEntry* table) {
    const bool selected = d->itemState & ow::ODS_SELECTED;
    ow::Rect r = d->rcItem;
    // DrawFocusRect inverts pixels, so the same call draws the focus frame and, made a second
    // time, erases it. The row must not be refilled in between, hence the early return.
    if (d->itemAction & ow::ODA_FOCUS) {
        og::DrawFocusRect(d->dc, reinterpret_cast<const og::Rect*>(&r));
        return;
    }
    og::HBRUSH b = og::CreateSolidBrush(oc::GetSysColor(selected ? oc::COLOR_HIGHLIGHT : oc::COLOR_WINDOW));
    og::FillRect(d->dc, reinterpret_cast<const og::Rect*>(&r), b);
    og::DeleteObject(b);
    // An empty list box asks for drawing with item -1; it gets the background only.
    if (d->itemId < 0 || d->itemId >= RowCount(table)) return;
    const DLG_PageEntry& e = table[d->itemId];
    if (VXHANDLE icon = RES_LoadIcon(e.iconId)) {
        const int32_t w = ow::GetSystemMetrics(ow::SM_CXICON);
        os::icon::DrawIcon(d->dc, r.left + (r.right - r.left - w) / 2, r.top + 2, icon);
    }
    char text[40] = {};
    MSG_LoadStringEx(0, MSGID(e.title), text, sizeof text);
    text[sizeof text - 1] = 0;
    VXHANDLE font = FNT_GetDialogFont();
    if (!font) font = HostFont(host);
    og::HGDIOBJ old = font ? og::SelectObject(d->dc, font) : 0;
    og::SetBkMode(d->dc, og::TRANSPARENT);
    og::SetTextColor(d->dc, oc::GetSysColor(selected ? oc::COLOR_HIGHLIGHTTEXT : oc::COLOR_WINDOWTEXT));
    os::font::DrawTextA(d->dc, text, -1, reinterpret_cast<os::font::Rect*>(&r),
                        os::font::DT_CENTER | os::font::DT_BOTTOM | os::font::DT_SINGLELINE);
    // The borrowed device context gets its earlier font back; the font selected here is not
    // deleted, as it is shared with other users.
    if (old) og::SelectObject(d->dc, old);
}

// The caption serves as the marker: it must equal the name in full, in either letter case.
// Comparing lengths first keeps the index within kName.
bool Is3DButton(ow::HWND item) {
    const std::string t = ow::GetWindowText(item);
    static const char kName[] = "WMP3DBUTTON";
    if (t.size() != sizeof kName - 1) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(t[i])) != kName[i]) return false;
    return true;
}

} // namespace

DLG_Ctl3dFn dlg_Ctl3dSubclassFn() { return g_ctl3d; }

DLG_ENTRY void* iDLG_SetCtl3dSubclassDlgFn(void* function) {
    g_ctl3d = reinterpret_cast<DLG_Ctl3dFn>(function);
    return function;
}

int32_t dlg_CreatePageControls(DLG_PageState* s, VXHANDLE host, int32_t placeholder, int32_t redraw) {
    if (!s || !s->data) return 0;
    const VXHANDLE font = HostFont(host);
    const oc::TextCell cell = oc::CellOf(font);
    const int32_t bx = cell.aveWidth, by = cell.height;
    ow::Rect p{};
    PlaceholderRect(host, placeholder, &p);
    // This reverses the pixel formulas to get the placeholder's corner in dialog units. With a
    // cell 6 wide and 13 high, a corner at 70, 26 gives 70 / 7 * 4 = 40 and 26 / 13 * 8 = 16.
    s->originX = int32_t(double(p.left) / (bx + bx / 4) * 4);
    s->originY = int32_t(double(p.top) / by * 8);
    // Every count and length is checked against the resource before anything is made: a
    // damaged template makes no controls at all.
    od::Template t;
    if (!od::ParseTemplate(s->data, s->size, &t)) return 0;
    for (const od::Item& item : t.items) {
        // The origin is added while still in dialog units, so position and offset are rounded
        // once, together.
        const int32_t x = AcrossPixels(bx, item.x + s->originX), y = DownPixels(by, item.y + s->originY);
        const int32_t w = AcrossPixels(bx, item.cx), h = DownPixels(by, item.cy);
        // Controls are created hidden whatever the template says, so that the page appears only
        // when dlg_ShowPageControls runs.
        const uint32_t style = (item.style & ~ow::WS_VISIBLE) | ow::WS_CHILD;
        VXHANDLE c = iDLG_CreateWindowExUI(item.exStyle, item.className.c_str(), item.text.c_str(), style, x, y, w,
                                           h, host, VXLPARAM(item.id), dlg_GetInstance(), nullptr);
        // A control that cannot be created is left out; the rest of the page is still built and
        // the result is still 1.
        if (!c) continue;
        ow::SendMessage(c, oc::WM_SETFONT, font, 0);
        // The value only has to be nonzero, since PageControls tests for the property's presence.
        ow::SetProp(c, s->atomName, 1);
    }
    if (redraw) {
        ow::InvalidateRect(host, &p, true);
        ow::UpdateWindow(host);
        dlg_ShowPageControls(s, host, ow::SW_SHOW, 1);
    }
    return 1;
}

void dlg_ShowPageControls(DLG_PageState* s, VXHANDLE host, int32_t show, int32_t update) {
    if (!s) return;
    for (ow::HWND c : PageControls(s, host)) {
        // SW_SHOWNA shows a control without activating it; other show commands pass through
        // unchanged.
        ow::ShowWindow(c, show == ow::SW_SHOW ? ow::SW_SHOWNA : show);
        if (update) ow::UpdateWindow(c);
    }
}

void dlg_DestroyPageControls(DLG_PageState* s, VXHANDLE host) {
    if (!s) return;
    for (ow::HWND c : PageControls(s, host)) {
        // Windows expects a window's properties to be removed before the window is destroyed.
        ow::RemoveProp(c, s->atomName);
        ow::DestroyWindow(c);
    }
}

// Zeroing the state makes a second release do nothing. It also clears the property name, after
// which the page's controls can no longer be found.
void dlg_ReleasePage(DLG_PageState* s) {
    if (!s) return;
    if (s->atom) ow::GlobalDeleteAtom(s->atom);
    if (s->resource) os::resource::Free(s->resource);
    std::memset(s, 0, sizeof *s);
}

void dlg_ShowPage(VXHANDLE host, DLG_PageEntry* table, int32_t* current) {
    ow::ShowWindow(ow::GetDlgItem(host, kPagePlaceholder), ow::SW_HIDE);
    DLG_PageEntry* e = Row(table, current);
    if (!e) return;
    DLG_PageState& s = e->state;
    dlg_ReleasePage(&s);
    MSG_LoadStringEx(0, MSGID(e->title), s.atomName, sizeof s.atomName);
    s.atomName[sizeof s.atomName - 1] = 0;
    // Without a caption the property would match every page: the template names it.
    if (!s.atomName[0]) {
        std::strncpy(s.atomName, e->templateName, sizeof s.atomName - 1);
        s.atomName[sizeof s.atomName - 1] = 0;
    }
    // Global atoms are reference counted, so this reference is matched by the delete in
    // dlg_ReleasePage.
    s.atom = ow::GlobalAddAtom(s.atomName);
    s.resource = os::resource::Find(dlg_GetInstance(), os::resource::RT_DIALOG, e->templateName);
    size_t size = 0;
    s.data = s.resource ? os::resource::Lock(s.resource, &size) : nullptr;
    // A size that does not fit 32 bits is stored as 0 instead of being cut to a wrong smaller
    // number.
    s.size = s.data && size <= UINT32_MAX ? uint32_t(size) : 0;
    if (s.data) dlg_CreatePageControls(&s, host, kPagePlaceholder, 0);
    // The core answers no to the 3D look, so a stored subclass function stays unused.
    dlg_ShowPageControls(&s, host, ow::SW_SHOW, 0);
    // The host is told even when the template was not found or was refused, so its handler cannot
    // rely on the page's controls existing.
    dlg_SendMessageUI(host, kPageShown, 0, 0);
}

void dlg_RemovePage(VXHANDLE host, DLG_PageEntry* table, int32_t* current) {
    DLG_PageEntry* e = Row(table, current);
    if (!e) return;
    dlg_ShowPageControls(&e->state, host, ow::SW_HIDE, 0);
    dlg_DestroyPageControls(&e->state, host);
    dlg_ReleasePage(&e->state);
}

void dlg_SwitchPage(VXHANDLE host, DLG_PageEntry* table, int32_t* current) {
    if (!current) return;
    const int32_t sel = int32_t(dlg_SendDlgItemMessageUI(host, kPageList, ow::LB_GETCURSEL, 0, 0));
    // Choosing the current row again does nothing, and neither does LB_ERR, the -1 returned when
    // no row is selected.
    if (sel == *current || sel < 0 || sel >= RowCount(table)) return;
    // The old page goes while the index still names its row. The new index must be stored before
    // dlg_ShowPage, which finds the row through it.
    dlg_RemovePage(host, table, current);
    *current = -1;
    ow::Rect p{};
    if (PlaceholderRect(host, kPagePlaceholder, &p)) ow::InvalidateRect(host, &p, true);
    *current = sel;
    dlg_ShowPage(host, table, current);
}

int32_t dlg_PageHostMessage(VXHANDLE host, uint32_t message, VXWPARAM wParam, VXLPARAM lParam, DLG_PageEntry* table,
                            int32_t* current) {
    switch (message) {
    case od::WM_INITDIALOG: {
        // Strings are added in table order because drawing and switching use the list's row number
        // directly as the table index.
        for (int32_t i = 0, n = RowCount(table); i < n; ++i) {
            char text[40] = {};
            MSG_LoadStringEx(0, MSGID(table[i].title), text, sizeof text);
            text[sizeof text - 1] = 0;
            dlg_SendDlgItemMessageUI(host, kPageList, ow::LB_ADDSTRING, 0, VXLPARAM(text));
        }
        if (current) dlg_SendDlgItemMessageUI(host, kPageList, ow::LB_SETCURSEL, VXWPARAM(*current), 0);
        dlg_ShowPage(host, table, current);
        // The font is set after the page is shown so that the page's new controls receive it too;
        // a switch below does the same.
        dlg_InitDialogFont(host, 0);
        return 0;
    }
    case ow::WM_COMMAND:
        // This is recorded for every command, before it is known whether the list sent it.
        vx::dlg::State().pages = {table, current};
        // The low word is the control id and the high word the notification code: a selection
        // change (1) from list 2001 arrives as 0x000107D1.
        if ((wParam & 0xFFFF) == uint32_t(kPageList) && ((wParam >> 16) & 0xFFFF) == ow::LBN_SELCHANGE) {
            dlg_SwitchPage(host, table, current);
            dlg_InitDialogFont(host, 0);
        }
        return 1;
    case ow::WM_MEASUREITEM: {
        auto* m = reinterpret_cast<ow::MeasureItemStruct*>(lParam);
        if (!m || m->ctlType != ow::ODT_LISTBOX) return 0;
        const int32_t icon = ow::GetSystemMetrics(ow::SM_CYICON);
        // The row leaves two thirds of an icon height for the caption: a 32-pixel icon gives 32 +
        // 64 / 3 = 53.
        m->itemHeight = uint32_t(icon + icon * 2 / 3);
        return 1;
    }
    case ow::WM_DRAWITEM: {
        auto* d = reinterpret_cast<const ow::DrawItemStruct*>(lParam);
        if (!d) return 0;
        if (d->ctlType == ow::ODT_LISTBOX && d->ctlId == uint32_t(kPageList)) {
            DrawPageRow(host, d, table);
            return 1;
        }
        if (d->ctlType == oc::ODT_BUTTON && Is3DButton(d->item)) {
            dlg_Draw3DButton(d, nullptr, nullptr, nullptr, nullptr, 0);
            return 1;
        }
        return 0;
    }
    case ow::WM_DESTROY: {
        dlg_RemovePage(host, table, current);
        // A page still held here (the host went away between two pages) gives its atom
        // and its controls' properties back too.
        for (int32_t i = 0, n = RowCount(table); i < n; ++i)
            if (table[i].state.atom || table[i].state.resource) {
                dlg_DestroyPageControls(&table[i].state, host);
                dlg_ReleasePage(&table[i].state);
            }
        return 0;
    }
    default:
        return 0;
    }
}
