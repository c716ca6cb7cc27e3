// Layout of dialogs whose options the UI configuration switched off: closing up the rows
// below a disabled control, stacking the enabled buttons of a row flush right, and fitting
// the dialog around its enabled controls.
#include <algorithm>

#include "dlg_supp.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/cfg.h"

namespace {

namespace ow = os::window;

// Rearranges a dialog's controls according to which of them are enabled, so controls must be
// switched off before closing up, stacking or fitting runs. The id lists are read up to a zero
// entry, and a listed control that does not exist is not moved. Rectangles come in screen
// coordinates and are turned into client ones before a control is placed, because MoveWindow takes
// a child's position relative to its parent. Moves are made without repainting, so drawing is left
// to the caller.
bool ScreenRectOf(VXHANDLE dialog, int32_t id, ow::HWND* control, ow::Rect* out) {
    *control = ow::GetDlgItem(dialog, id);
    return *control && ow::GetWindowRect(*control, out);
}

ow::Point ToClient(VXHANDLE dialog, int32_t x, int32_t y) {
    ow::Point p{x, y};
    ow::ScreenToClient(dialog, &p);
    return p;
}

// Moves a control, keeping its size, so its top-left is at a point of the dialog's client area.
void Place(ow::HWND control, const ow::Rect& screen, ow::Point client) {
    ow::MoveWindow(control, client.x, client.y, screen.right - screen.left, screen.bottom - screen.top, false);
}

} // namespace

// The list must run from top to bottom. Each disabled control adds the distance from its top to
// that of the next id, and later enabled controls move up by the sum. With tops at 10, 30 and 50
// and the middle one disabled, shift becomes 20 and the last control moves to 30. The next control
// is measured before its own move, so distances are the original ones; a disabled last entry adds
// nothing.
void dlg_CloseUpDisabled(VXHANDLE dialog, const uint16_t* ids) {
    if (!ids) return;
    int32_t shift = 0;
    for (const uint16_t* id = ids; *id; ++id) {
        ow::HWND control;
        ow::Rect r;
        if (!ScreenRectOf(dialog, *id, &control, &r)) continue;
        ow::Point top = ToClient(dialog, r.left, r.top);
        if (!ow::IsWindowEnabled(control)) {
            ow::HWND partner;
            ow::Rect pr;
            if (id[1] && ScreenRectOf(dialog, id[1], &partner, &pr)) shift += ToClient(dialog, pr.left, pr.top).y - top.y;
        } else if (shift != 0) {
            Place(control, r, {top.x, top.y - shift});
        }
    }
}

void dlg_StackEnabled(VXHANDLE dialog, const uint16_t* ids) {
    if (!ids || !ids[0] || !ids[1]) return;
    ow::HWND first, second;
    ow::Rect a, b;
    if (!ScreenRectOf(dialog, ids[0], &first, &a) || !ScreenRectOf(dialog, ids[1], &second, &b)) return;
    // Edge and spacing are taken before anything moves, even from disabled buttons. The list runs
    // from right to left: with the first at 200 to 260 and the second at 130 to 190, gap is 10,
    // and if the first is disabled the second moves to 200 to 260.
    int32_t anchor = a.right, gap = a.left - b.right;
    for (const uint16_t* id = ids; *id; ++id) {
        ow::HWND control;
        ow::Rect r;
        if (!ScreenRectOf(dialog, *id, &control, &r) || !ow::IsWindowEnabled(control)) continue;
        int32_t width = r.right - r.left, left = anchor - width;
        Place(control, r, ToClient(dialog, left, r.top));
        anchor = left - gap;
    }
}

void dlg_DisableControl(VXHANDLE dialog, int32_t control) {
    ow::HWND c = ow::GetDlgItem(dialog, control);
    if (!c) return;
    ow::EnableWindow(c, false);
    if (CFG_UIconfigured(vx::dlg::kUiHidesOptions)) ow::ShowWindow(c, ow::SW_HIDE);
}

void dlg_FitToEnabledChildren(VXHANDLE dialog) {
    // The rectangle starts inside out, so the first enabled child replaces all four sides.
    ow::Rect u{32767, 32767, -32768, -32768};
    bool any = false;
    for (ow::HWND c = ow::GetFirstChild(dialog); c; c = ow::GetNextSibling(c)) {
        ow::Rect r;
        if (!ow::IsWindowEnabled(c) || !ow::GetWindowRect(c, &r)) continue;
        u.left = std::min(u.left, r.left);
        u.top = std::min(u.top, r.top);
        u.right = std::max(u.right, r.right);
        u.bottom = std::max(u.bottom, r.bottom);
        any = true;
    }
    if (!any) return;
    ow::Rect margin{0, 0, 8, 6};
    os::dialog::MapDialogRect(dialog, &margin);
    ow::Rect self;
    if (!ow::GetWindowRect(dialog, &self)) return;
    ow::Point at{self.left, self.top};
    if (ow::HWND parent = ow::GetParent(dialog)) ow::ScreenToClient(parent, &at);
    int32_t width = (u.right - u.left) + 2 * ow::GetSystemMetrics(ow::SM_CXDLGFRAME) + margin.right + 1;
    int32_t height = (u.bottom - u.top) + 2 * ow::GetSystemMetrics(ow::SM_CYDLGFRAME) +
                     ow::GetSystemMetrics(ow::SM_CYCAPTION) + margin.bottom + 1;
    ow::MoveWindow(dialog, at.x, at.y, width, height, false);
}
