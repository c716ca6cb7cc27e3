// The resolution widget: horizontal and vertical resolution with units, the same value in
// both directions, and whether a resolution is used at all.
#include <cmath>

#include "dlg_measure.h"
#include "dlg_widgets.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/rmm.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;
using vx::dlg::Convert;

enum : int32_t { kMsgTimes = 33937 };
// Slots of the caller's edited array for the x and y edits. ResolutionCommand sets and clears
// them, and dlg_ResolutionWidgetTakeValues reads them to find typing that has not been settled
// yet.
enum { kEditedX = 3, kEditedY = 4 };

// An id of 0 stands for a control this widget does not have, and counts as not checked.
bool Checked(VXHANDLE d, int32_t id) { return id && od::IsDlgButtonChecked(d, id) == oc::BST_CHECKED; }
bool Exists(VXHANDLE d, int32_t id) { return id && ow::GetDlgItem(d, id); }
void Enable(VXHANDLE d, int32_t id, bool on) {
    if (ow::HWND h = id ? ow::GetDlgItem(d, id) : 0) ow::EnableWindow(h, on);
}

// The one place that writes lastShown, so each change of the displayed pair has to come through
// here. It can clear a ticked same box but never ticks one: showing 300 by 200 unticks it, showing
// 300 by 300 leaves it as it was.
void Show(VXHANDLE d, DLG_ResolutionWidget* w, const MPL_Meas2& pair) {
    vx::dlg::ShowPair(d, w->ids, pair, w->conversion, 1 | 2);
    w->lastShown = pair;
    if (Checked(d, w->sameBox))
        od::CheckDlgButton(d, w->sameBox, pair.x == pair.y ? oc::BST_CHECKED : oc::BST_UNCHECKED);
}

// ids holds the x spin and edit (0, 1), the y spin and edit (2, 3) and the unit combo (4). The y
// controls stay disabled while the same box is ticked, even when the widget as a whole is enabled.
void EnableFields(VXHANDLE d, const DLG_ResolutionWidget* w, bool on) {
    const bool same = Checked(d, w->sameBox);
    Enable(d, w->ids[0], on);
    Enable(d, w->ids[1], on);
    Enable(d, w->ids[2], on && !same);
    Enable(d, w->ids[3], on && !same);
    Enable(d, w->ids[4], on);
    Enable(d, w->label, on);
    Enable(d, w->sameBox, on);
}

// Clamps both values into the limits (state bit 1); true when anything changed.
bool Clamp(const DLG_ResolutionWidget* w, MPL_Meas2* p) {
    if (!(w->state & 2)) return false;
    bool changed = false;
    // Each limit carries its own unit, so it is converted to the unit of the pair before the
    // comparison; p keeps its unit.
    auto lim = [&](double& v) {
        double low = Convert(w->smallest.unit, w->smallest.x, p->unit, w->conversion, true);
        double high = Convert(w->largest.unit, w->largest.x, p->unit, w->conversion, true);
        if (v < low) v = low, changed = true;
        if (v > high) v = high, changed = true;
    };
    lim(p->x);
    lim(p->y);
    return changed;
}

// A widget of one value (no y edit) uses it both ways.
void ReadPair(VXHANDLE d, const DLG_ResolutionWidget* w, MPL_Meas2* p) {
    dlg_ReadMeasurePair(d, w->ids, p);
    if (!w->ids[3]) p->y = p->x;
}

// A changed x (or y): the other follows with the same box, limits hold (with a beep).
void Settle(VXHANDLE d, DLG_ResolutionWidget* w, MPL_Meas2 p, bool x, bool always) {
    // The copy comes before the clamp, so both values meet the limits already equal. With the box
    // ticked and x edited to 300 beside a y of 200, y becomes 300; with y edited, x takes the y
    // value.
    if (Checked(d, w->sameBox)) (x ? p.y : p.x) = x ? p.x : p.y;
    if (Clamp(w, &p)) ow::MessageBeep(od::MB_ICONHAND);
    // Without always, a pair equal to lastShown in both values and the unit leaves the edit texts
    // untouched.
    if (always || p.x != w->lastShown.x || p.y != w->lastShown.y || p.unit != w->lastShown.unit) Show(d, w, p);
    EnableFields(d, w, !w->useBox || Checked(d, w->useBox));
}

} // namespace

// The caller owns the widget and gives it back through dlg_FreeWidget, which uses the same
// allocator.
DLG_ResolutionWidget* dlg_CreateResolutionWidget() {
    return static_cast<DLG_ResolutionWidget*>(RMM_CallocName(1, sizeof(DLG_ResolutionWidget), __FILE__, __LINE__));
}

void dlg_FreeWidget(void* widget) {
    if (widget) RMM_Free(widget);
}

int32_t dlg_InitResolutionWidget(VXHANDLE d, DLG_ResolutionWidget* w) {
    if (!d || !w) return -1;
    dlg_SetControlTextId(d, w->label, kMsgTimes);
    dlg_FillResolutionUnitsCombo(d, w->ids[4], 35);
    // Bit 0 of state says that the use box is ticked and selects alternative as the starting pair;
    // otherwise resolution is shown.
    const MPL_Meas2 pair = (w->state & 1) ? w->alternative : w->resolution;
    Show(d, w, pair);
    if (w->useBox) {
        od::CheckDlgButton(d, w->useBox, (w->state & 1) ? oc::BST_CHECKED : oc::BST_UNCHECKED);
        // When the use box itself is disabled, the fields keep the enabling they already had.
        if (ow::IsWindowEnabled(ow::GetDlgItem(d, w->useBox))) EnableFields(d, w, w->state & 1);
    }
    // Show never ticks the same box, so equal starting values are marked here. This follows
    // EnableFields, which read the box before this tick and may have just enabled the y controls.
    if (Exists(d, w->sameBox) && pair.x == pair.y) {
        od::CheckDlgButton(d, w->sameBox, oc::BST_CHECKED);
        Enable(d, w->ids[2], false);
        Enable(d, w->ids[3], false);
    }
    return 0;
}

int32_t dlg_ResolutionWidgetTakeValues(VXHANDLE d, DLG_ResolutionWidget* w) {
    if (!d || !w) return -1;
    bool* edited = vx::dlg::State().common.edited;
    ow::HWND focus = ow::GetFocus();
    // An edit that still has the focus has not had its EN_KILLFOCUS. Sending it here applies the
    // same box and the limits before the values are read.
    for (int k : {1, 3})
        if (focus && focus == ow::GetDlgItem(d, w->ids[k]) && edited[k == 1 ? kEditedX : kEditedY])
            vx::dlg::ResolutionCommand(d, w, w->ids[k], oc::EN_KILLFOCUS, edited);
    ReadPair(d, w, &w->resolution);
    // Only bit 0 changes, so the limits bit survives: state 3 with the use box unticked becomes 2.
    // A widget without a use box always counts as used.
    if (w->useBox) w->state = (w->state & ~1) | (Checked(d, w->useBox) ? 1 : 0);
    else w->state |= 1;
    return 0;
}

namespace vx::dlg {

// True means the message belonged to this widget. An edit id is claimed with any code, the combo
// and the boxes only with the code they act on.
bool ResolutionCommand(VXHANDLE d, void* widget, int32_t id, int32_t code, bool* edited) {
    auto* w = static_cast<DLG_ResolutionWidget*>(widget);
    if (!d || !w) return false;
    for (int k : {1, 3}) {
        if (id != w->ids[k]) continue;
        bool& flag = edited[k == 1 ? kEditedX : kEditedY];
        if (code == oc::EN_SETFOCUS) flag = false;
        else if (code == oc::EN_CHANGE) flag = true;
        else if (code == oc::EN_KILLFOCUS && flag) {
            flag = false;
            MPL_Meas2 p;
            ReadPair(d, w, &p);
            Settle(d, w, p, k == 1, k == 1);
            // Cleared a second time because Settle may rewrite the edit text, and that write can
            // come back as EN_CHANGE and set the flag again.
            flag = false;
        }
        return true;
    }
    if (id == w->ids[4] && code == oc::CBN_SELCHANGE) {
        MPL_Meas2 p;
        ReadPair(d, w, &p);
        if (p.unit != w->lastShown.unit && p.unit != kUnitNotSet) {
            // The conversion starts from the pair last shown rather than from the edit texts, so
            // rounding in the display does not add up over several unit changes.
            MPL_Meas2 c = w->lastShown;
            c.x = Convert(c.unit, c.x, p.unit, w->conversion, true);
            c.y = Convert(c.unit, c.y, p.unit, w->conversion, true);
            // The unit is replaced last, because both Convert calls still need the old one as
            // their source.
            c.unit = p.unit;
            Show(d, w, c);
        }
        return true;
    }
    if (w->useBox && id == w->useBox && code == oc::BN_CLICKED) {
        if (Checked(d, w->useBox)) {
            MPL_Meas2 p;
            ReadPair(d, w, &p);
            if (p.unit == kUnitNotSet) {
                p = {MPL_RES_PER_INCH, 200.0, 200.0};
                Show(d, w, p);
            }
            EnableFields(d, w, true);
        } else {
            MPL_Meas2 p;
            ReadPair(d, w, &p);
            // Unticking drops what was typed and shows the stored resolution again, in the unit
            // now selected. If either unit is not set, the stored pair is shown unconverted.
            MPL_Meas2 start = w->resolution;
            if (start.unit != kUnitNotSet && p.unit != kUnitNotSet) {
                start.x = Convert(start.unit, start.x, p.unit, w->conversion, true);
                start.y = Convert(start.unit, start.y, p.unit, w->conversion, true);
                start.unit = p.unit;
            }
            Show(d, w, start);
            EnableFields(d, w, false);
        }
        return true;
    }
    if (w->sameBox && id == w->sameBox && code == oc::BN_CLICKED) {
        if (Checked(d, w->sameBox)) {
            MPL_Meas2 p;
            ReadPair(d, w, &p);
            p.y = p.x;
            Show(d, w, p);
            Enable(d, w->ids[2], false);
            Enable(d, w->ids[3], false);
        } else {
            Enable(d, w->ids[2], true);
            Enable(d, w->ids[3], true);
        }
        return true;
    }
    return false;
}

bool ResolutionSpin(VXHANDLE d, void* widget, int32_t spin, int32_t code) {
    auto* w = static_cast<DLG_ResolutionWidget*>(widget);
    if (!d || !w || (spin != w->ids[0] && spin != w->ids[2])) return false;
    const bool x = spin == w->ids[0];
    MPL_Meas2 p;
    ReadPair(d, w, &p);
    double step = StepOf(3, p.unit);
    if (step == 0.0) return true;
    double& v = x ? p.x : p.y;
    // Snapping starts from the text now in the edit, so a typed value that is not settled yet is
    // stepped too. Code 0 picks one direction and any other code the opposite one.
    v = Snap(v, step, code == 0 ? 0 : 1, 0.0);
    Settle(d, w, p, x, false);
    return true;
}

} // namespace vx::dlg
