// The size widget: width and height with units, standard page sizes, aspect lock, scale
// and description.
#include "dlg_widgets.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dlg_measure.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/rmm.h"
#include "vx/sel_num.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;
using vx::dlg::Convert;

// kPageCustom and kPageNone serve both as values of pageSizeId and as item data in the page size
// combo, so the stored id and the combo selection can be compared directly.
enum : int32_t { kMsgTimes = 33937, kPageCustom = 254, kPageNone = 255, kPageRangeBox = 6401, kRangeVisible = 4 };
// Indexes into the edited flags that the caller passes to SizeCommand; that array needs room for
// at least three.
enum { kEditedW = 0, kEditedH = 1, kEditedScale = 2 };

// One saved custom size for every size widget.
MPL_Meas2 g_savedCustom{kUnitNotSet, 0.0, 0.0};

// An id of 0 stands for a control the dialog does not have, and such a box counts as unchecked.
bool Checked(VXHANDLE d, int32_t id) { return id && od::IsDlgButtonChecked(d, id) == oc::BST_CHECKED; }
void Enable(VXHANDLE d, int32_t id, bool on) {
    if (ow::HWND h = id ? ow::GetDlgItem(d, id) : 0) ow::EnableWindow(h, on);
}
VXLPARAM Send(VXHANDLE d, int32_t id, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    return dlg_SendDlgItemMessageUI(d, id, m, wp, lp);
}

// Only y carries MPL_UNIT_YAXIS, and only for the conversion; the returned pair has the plain
// unit. A pair already in the unit comes back untouched, so it picks up no rounding.
MPL_Meas2 Into(const MPL_Meas2& p, int32_t unit, const MPL_Map* map) {
    if (p.unit == unit) return p;
    return {unit, Convert(p.unit, p.x, unit, map, false), Convert(p.unit | MPL_UNIT_YAXIS, p.y, unit | MPL_UNIT_YAXIS,
                                                                  map, false)};
}

// The scale can only be edited while the aspect box is checked. With the box off or absent the
// field is blanked and disabled, and a scale of 0 or NaN is shown as blank too.
void ShowScale(VXHANDLE d, const DLG_SizeWidget* w) {
    if (!w->scaleEdit) return;
    const bool on = Checked(d, w->aspectBox);
    char text[20] = "";
    if (on && w->scale != 0.0 && !std::isnan(w->scale)) vx::dlg::FormatValue(text, sizeof text, w->scale);
    Send(d, w->scaleEdit, ow::WM_SETTEXT, 0, VXLPARAM(text));
    Enable(d, w->scaleEdit, on);
}

// lastShown keeps the exact values, not the rounded text in the fields. Settle compares against it
// and a change of unit converts from it, so a pair shown by another route would leave both working
// from old numbers.
void Show(VXHANDLE d, DLG_SizeWidget* w, const MPL_Meas2& p, int32_t mode) {
    vx::dlg::ShowPair(d, w->ids, p, w->resolution, mode);
    w->lastShown = p;
}

// After a change: shown without remapping, the scale from it, and the page size custom.
void Changed(VXHANDLE d, DLG_SizeWidget* w, const MPL_Meas2& p) {
    Show(d, w, p, 2);
    w->scale = dlg_SizeWidgetScale(w, &p);
    ShowScale(d, w);
    if (w->pageSizeCombo) dlg_SelectComboData(d, w->pageSizeCombo, kPageCustom);
}

bool Proportional(const DLG_SizeWidget* w) { return w->mode & 1; }

// A standard size of the widget's table, or NULL.
const CFG_PageSizeEntry* TableSize(const DLG_SizeWidget* w, int32_t id) {
    // The two special ids are ruled out before the lookup. An entry marked removed counts as
    // missing, so dlg_InitSizeWidget turns its id into a custom size.
    if (!w->pageSizeTable || id == kPageCustom || id == kPageNone || id < 0) return nullptr;
    const CFG_PageSizeEntry* e = CFG_GetPageSize(w->pageSizeTable, id);
    return e && !e->removed ? e : nullptr;
}
MPL_Meas2 SizeOf(const CFG_PageSizeEntry* e) { return {e->unit, e->width, e->height}; }

// Context for one enumeration pass. It lives on the stack of dlg_InitSizeWidget and is valid only
// during that call.
struct ComboFill {
    VXHANDLE dialog;
    const DLG_SizeWidget* widget;
    int32_t flag;
};

// A new width (or height) with its partner following in proportional mode; clamped with
// a beep; shown when it differs from the size last shown.
void Settle(VXHANDLE d, DLG_SizeWidget* w, MPL_Meas2 p, bool width) {
    // Only the spin buttons get here with an unset pair, because SizeCommand replaces a missing
    // unit by inches. The saved custom size is taken if it has a width, otherwise the smallest
    // size.
    if (p.unit == kUnitNotSet) {
        MPL_Meas2 s = g_savedCustom.unit != kUnitNotSet && g_savedCustom.x != 0.0 ? g_savedCustom : w->smallest;
        Changed(d, w, s);
        return;
    }
    if (Proportional(w) && Checked(d, w->aspectBox)) {
        // The ratio comes from w->size and not from the last shown pair, so repeated edits do not
        // add up rounding. With a size of 4 by 2, a typed width of 6 gives a height of 6 * 2 / 4 =
        // 3. A zero side has no ratio and leaves the partner as it was read.
        const MPL_Meas2 start = Into(w->size, p.unit, w->resolution);
        if (width && start.x != 0.0) p.y = p.x * start.y / start.x;
        if (!width && start.y != 0.0) p.x = p.y * start.x / start.y;
    }
    // Clamping follows the proportional step so that the derived partner is held to the limits as
    // well.
    if (dlg_ClampSize(w, &p)) ow::MessageBeep(od::MB_ICONHAND);
    if (p.x != w->lastShown.x || p.y != w->lastShown.y || p.unit != w->lastShown.unit) Changed(d, w, p);
}

// Text that gives an infinite or NaN number becomes 0, which ShowScale displays as blank.
void ReadScale(VXHANDLE d, DLG_SizeWidget* w) {
    char text[100] = "";
    Send(d, w->scaleEdit, ow::WM_GETTEXT, sizeof text, VXLPARAM(text));
    text[sizeof text - 1] = 0;
    double v = 0.0;
    SEL_OS_atof_intl(text, &v);
    w->scale = std::isfinite(v) ? v : 0.0;
}

// Mode bit 16 limits the scale itself and bit 8 limits the size that results from it. The fields
// are read first because Show overwrites them, and outside proportional mode that reading becomes
// the saved custom size.
void ScaleTyped(VXHANDLE d, DLG_SizeWidget* w) {
    MPL_Meas2 read;
    dlg_ReadMeasurePair(d, w->ids, &read);
    ReadScale(d, w);
    if (w->mode & 16) {
        double s = w->scale;
        if (s < w->smallestScale) s = w->smallestScale;
        if (s > w->largestScale) s = w->largestScale;
        if (s != w->scale) ow::MessageBeep(od::MB_ICONHAND);
        w->scale = s;
    }
    if (Proportional(w)) {
        // The scale applies to w->size, not to what is shown, so typing 1.5 twice on a 4 by 2 size
        // gives 6 by 3 both times.
        MPL_Meas2 p{w->size.unit, w->scale * w->size.x, w->scale * w->size.y};
        if ((w->mode & 8) && dlg_ClampSize(w, &p)) {
            // A clamped size no longer matches the typed scale, so the scale is worked out again
            // before it is shown.
            w->scale = dlg_SizeWidgetScale(w, &p);
            ow::MessageBeep(od::MB_ICONHAND);
        }
        Show(d, w, p, 2);
        ShowScale(d, w);
    } else {
        Show(d, w, w->size, 2);
        g_savedCustom = read.x == 0.0 ? w->smallest : read;
        ReadScale(d, w);
    }
}

// Returns true when the event belongs to this widget. ids[1] and ids[3] are the width and height
// edits, ids[4] the units combo. Typed values take effect when the edit loses focus, not at each
// keystroke, and only if its text changed since it got the focus.
bool SizeCommand(VXHANDLE d, void* widget, int32_t id, int32_t code, bool* edited) {
    auto* w = static_cast<DLG_SizeWidget*>(widget);
    if (!d || !w) return false;
    auto track = [&](bool& flag, auto onLeave) {
        if (code == oc::EN_SETFOCUS) flag = false;
        else if (code == oc::EN_CHANGE) flag = true;
        else if (code == oc::EN_KILLFOCUS && flag) {
            // Cleared before the work so that a nested loss of focus does not run it twice, and
            // again afterwards because writing the edits sends EN_CHANGE, which sets the flag.
            flag = false;
            onLeave();
            flag = false;
        }
        return true;
    };
    if (id == w->ids[1] || id == w->ids[3]) {
        const bool width = id == w->ids[1];
        return track(edited[width ? kEditedW : kEditedH], [&] {
            MPL_Meas2 p;
            dlg_ReadMeasurePair(d, w->ids, &p);
            if (p.unit == kUnitNotSet) p.unit = MPL_UNIT_INCH;
            Settle(d, w, p, width);
        });
    }
    if (w->scaleEdit && id == w->scaleEdit) return track(edited[kEditedScale], [&] { ScaleTyped(d, w); });
    if (id == w->ids[4] && code == oc::CBN_SELCHANGE) {
        MPL_Meas2 p;
        dlg_ReadMeasurePair(d, w->ids, &p);
        // By now the combo holds the new unit while the edits still hold numbers in the old one,
        // so only p.unit is used and the values are converted from lastShown. A shown 2 by 1
        // inches switched to centimetres becomes 5.08 by 2.54.
        if (p.unit != kUnitNotSet && p.unit != w->lastShown.unit) {
            MPL_Meas2 c = Into(w->lastShown, p.unit, w->resolution);
            // NaN needs its own test because it never compares equal to 0.
            if (c.x == 0.0 || std::isnan(c.x)) c = w->smallest;
            Show(d, w, c, 2);
            const int32_t page = w->pageSizeCombo ? dlg_GetComboSelData(d, w->pageSizeCombo) : kPageCustom;
            if (!Proportional(w) && page == kPageCustom && w->scaleEdit)
                Send(d, w->scaleEdit, ow::WM_SETTEXT, 0, VXLPARAM(""));
            if (page == kPageNone) dlg_SelectComboData(d, w->pageSizeCombo, kPageCustom);
        }
        return true;
    }
    if (w->pageSizeCombo && id == w->pageSizeCombo && code == oc::CBN_SELCHANGE) {
        const int32_t page = dlg_GetComboSelData(d, w->pageSizeCombo);
        if (const CFG_PageSizeEntry* e = TableSize(w, page)) {
            Show(d, w, SizeOf(e), 2);
            // Show has just stored the standard size in lastShown, so the scale has to be taken
            // after it.
            w->scale = dlg_SizeWidgetScale(w, &w->lastShown);
            ShowScale(d, w);
        } else if (page == kPageNone) {
            MPL_Meas2 p;
            dlg_ReadMeasurePair(d, w->ids, &p);
            Show(d, w, p.unit == kUnitNotSet ? w->size : Into(w->size, p.unit, w->resolution), 2);
            w->scale = dlg_SizeWidgetScale(w, &w->lastShown);
            ShowScale(d, w);
        }
        return true;
    }
    if (w->aspectBox && id == w->aspectBox && code == oc::BN_CLICKED) {
        MPL_Meas2 p;
        dlg_ReadMeasurePair(d, w->ids, &p);
        if (Proportional(w)) {
            w->scale = dlg_SizeWidgetScale(w, &p);
            ShowScale(d, w);
        } else if (Checked(d, w->aspectBox)) {
            // Outside proportional mode, checking the box puts the typed size aside and replaces a
            // custom one by an unset pair; unchecking brings it back.
            g_savedCustom = p;
            const int32_t page = w->pageSizeCombo ? dlg_GetComboSelData(d, w->pageSizeCombo) : kPageCustom;
            if (page == kPageCustom) Show(d, w, {kUnitNotSet, 0.0, 0.0}, 2);
            ShowScale(d, w);
        } else {
            const int32_t page = w->pageSizeCombo ? dlg_GetComboSelData(d, w->pageSizeCombo) : kPageCustom;
            if (page == kPageCustom && g_savedCustom.unit != kUnitNotSet) Show(d, w, g_savedCustom, 2);
            // The scale is read before ShowScale, which blanks the field now that the box is off.
            ReadScale(d, w);
            ShowScale(d, w);
        }
        return true;
    }
    return false;
}

// ids[0] is the width spin and ids[2] the height spin. An unset pair has no unit to step in and
// goes straight to Settle, which picks a starting size.
bool SizeSpin(VXHANDLE d, void* widget, int32_t spin, int32_t code) {
    auto* w = static_cast<DLG_SizeWidget*>(widget);
    if (!d || !w || (spin != w->ids[0] && spin != w->ids[2])) return false;
    const bool width = spin == w->ids[0];
    MPL_Meas2 p;
    dlg_ReadMeasurePair(d, w->ids, &p);
    if (p.unit != kUnitNotSet) {
        const double step = vx::dlg::StepOf(2, p.unit);
        if (step == 0.0) return true;
        double& v = width ? p.x : p.y;
        v = vx::dlg::Snap(v, step, code == 0 ? 0 : 1, 0.0);
    }
    Settle(d, w, p, width);
    return true;
}

// Adapters that give the typed functions the void pointer signature of WidgetOps. The cast is
// unchecked, so the caller must pass the record that belongs to the operation.
void SizeInit(VXHANDLE d, void* w) { dlg_InitSizeWidget(d, static_cast<DLG_SizeWidget*>(w)); }
void SizeRead(VXHANDLE d, void* w) { dlg_SizeWidgetTakeValues(d, static_cast<DLG_SizeWidget*>(w)); }
void ResolutionInit(VXHANDLE d, void* w) { dlg_InitResolutionWidget(d, static_cast<DLG_ResolutionWidget*>(w)); }
void ResolutionRead(VXHANDLE d, void* w) {
    dlg_ResolutionWidgetTakeValues(d, static_cast<DLG_ResolutionWidget*>(w));
}

} // namespace

// Offers one standard size of the table when its unit flags have the pass's flag.
int32_t DLG_PageSizeComboCallback(int32_t, CFG_PageSizeEntry* e, VXLPARAM context) {
    const auto* fill = reinterpret_cast<const ComboFill*>(context);
    if (!fill || !fill->widget->pageSizeCombo) return -1;
    if (!e || !(e->flags & fill->flag)) return 0;
    // One byte longer than the entry's name and zeroed, so a name that fills its whole field still
    // ends in a terminator.
    char name[sizeof e->name + 1] = {};
    std::memcpy(name, e->name, sizeof e->name);
    dlg_AddComboTextData(fill->dialog, fill->widget->pageSizeCombo, name, e->id);
    return 0;
}

DLG_SizeWidget* dlg_CreateSizeWidget() {
    return static_cast<DLG_SizeWidget*>(RMM_CallocName(1, sizeof(DLG_SizeWidget), __FILE__, __LINE__));
}

// Takes the smaller of the two ratios, so the scaled original fits inside the pair: 5 by 4 against
// a size of 4 by 2 gives 1.25 and 2, hence 1.25. Outside proportional mode the result is 0, which
// is shown as blank.
double dlg_SizeWidgetScale(const DLG_SizeWidget* w, const MPL_Meas2* pair) {
    if (!w || !pair || !Proportional(w)) return 0.0;
    const MPL_Meas2 p = Into(*pair, w->size.unit, w->resolution);
    const double sx = p.x / w->size.x, sy = p.y / w->size.y;
    return sx < sy ? sx : sy;
}

bool dlg_ClampSize(const DLG_SizeWidget* w, MPL_Meas2* p) {
    if (!w || !p) return false;
    const MPL_Meas2 before = *p;
    if (w->mode & 8) {
        // The limits are converted to the pair's unit, so the pair keeps its own. With limits of 1
        // by 1 and 10 by 10, a pair of 12 by 0.5 becomes 10 by 1. Without mode bit 8 only negative
        // values are raised to 0.
        const MPL_Meas2 low = Into(w->smallest, p->unit, w->resolution);
        const MPL_Meas2 high = Into(w->largest, p->unit, w->resolution);
        if (p->x < low.x) p->x = low.x;
        if (p->y < low.y) p->y = low.y;
        if (p->x > high.x) p->x = high.x;
        if (p->y > high.y) p->y = high.y;
    } else {
        if (p->x < 0) p->x = 0;
        if (p->y < 0) p->y = 0;
    }
    return p->x != before.x || p->y != before.y;
}

int32_t dlg_InitSizeWidget(VXHANDLE d, DLG_SizeWidget* w) {
    if (!d || !w) return -1;
    dlg_SetControlTextId(d, w->label, kMsgTimes);
    if (w->pageSizeCombo) {
        Send(d, w->pageSizeCombo, oc::CB_RESETCONTENT, 0, 0);
        // Each bit gives both the text and the item data: bit 5 adds text 2903 with data 255,
        // which is kPageNone, and bit 6 adds text 2904 with data 254, which is kPageCustom.
        for (int b = 5; b <= 8; ++b)
            if (w->comboEntries & (1 << b)) dlg_AddComboStringData(d, w->pageSizeCombo, 2898 + b, 260 - b);
        // The order of the passes is the order of the groups in the combo. The same bit switches
        // the pass on and selects the entries, so an entry with two of these flags is offered in
        // both passes.
        for (int b : {4, 0, 2}) {
            if (!(w->comboEntries & (1 << b)) || !w->pageSizeTable) continue;
            ComboFill fill{d, w, 1 << b};
            CFG_EnumeratePageSizes(w->pageSizeTable, DLG_PageSizeComboCallback, VXLPARAM(&fill));
        }
    }
    dlg_FillUnitsCombo(d, w->ids[4], 43);
    w->lastShown = w->size;
    if (w->descriptionEdit) {
        Send(d, w->descriptionEdit, oc::EM_SETREADONLY, (w->state & 2) ? 0 : 1, 0);
        Send(d, w->descriptionEdit, oc::EM_LIMITTEXT, 40, 0);
    }
    if (w->pageSizeId == kPageNone) {
        Show(d, w, w->size, 0);
    } else if (const CFG_PageSizeEntry* e = TableSize(w, w->pageSizeId)) {
        Show(d, w, SizeOf(e), 2);
    } else {
        // An id the table does not have is a custom size.
        w->pageSizeId = kPageCustom;
        Show(d, w, w->custom, 2);
    }
    // Mode bit 2 keeps the scale the caller put in the record.
    if (!(w->mode & 2)) w->scale = dlg_SizeWidgetScale(w, &w->lastShown);
    if (w->pageSizeCombo) {
        // When the dialog's range box is set to the visible range, the combo shows custom while
        // pageSizeId keeps its value.
        const bool visibleArea = ow::GetDlgItem(d, kPageRangeBox) && COM_GetPageRangeBox(VXLPARAM(d), kPageRangeBox) == kRangeVisible;
        dlg_SelectComboData(d, w->pageSizeCombo, visibleArea ? kPageCustom : w->pageSizeId);
    }
    // Must come before ShowScale, which reads the box to decide whether the scale is shown and
    // enabled.
    if (w->aspectBox) od::CheckDlgButton(d, w->aspectBox, (w->state & 1) ? oc::BST_CHECKED : oc::BST_UNCHECKED);
    ShowScale(d, w);
    if (w->descriptionEdit) {
        w->description[sizeof w->description - 1] = 0;
        Send(d, w->descriptionEdit, ow::WM_SETTEXT, 0, VXLPARAM(w->description));
    }
    return 0;
}

int32_t dlg_SizeWidgetTakeValues(VXHANDLE d, DLG_SizeWidget* w) {
    if (!d || !w) return -1;
    bool* edited = vx::dlg::State().common.edited;
    // Pressing Enter closes a dialog without moving the focus, so a value still being typed gets
    // its EN_KILLFOCUS here. This has to precede the reading below, which overwrites w->size, the
    // base of the ratio and the scale.
    if (ow::HWND focus = ow::GetFocus()) {
        for (int32_t id : {w->ids[1], w->ids[3], w->scaleEdit})
            if (id && focus == ow::GetDlgItem(d, id)) SizeCommand(d, w, id, oc::EN_KILLFOCUS, edited);
    }
    dlg_ReadMeasurePair(d, w->ids, &w->size);
    // Only bit 1 follows the box; the other state bits, such as the one that makes the description
    // writable, are kept.
    if (w->aspectBox) w->state = (w->state & ~1) | (Checked(d, w->aspectBox) ? 1 : 0);
    if (w->scaleEdit) ReadScale(d, w);
    else w->scale = 1.0;
    if (w->pageSizeCombo) w->pageSizeId = dlg_GetComboSelData(d, w->pageSizeCombo);
    if (w->descriptionEdit)
        dlg_GetDlgItemTextInCharset(0, d, w->descriptionEdit, w->description, sizeof w->description);
    return 0;
}

namespace vx::dlg {

WidgetOps WidgetOperations() {
    WidgetOps ops{};
    ops.resolutionInit = ResolutionInit;
    ops.sizeInit = SizeInit;
    ops.sizeRead = SizeRead;
    ops.resolutionRead = ResolutionRead;
    ops.resolutionCommand = ResolutionCommand;
    ops.sizeCommand = SizeCommand;
    ops.resolutionSpin = ResolutionSpin;
    ops.sizeSpin = SizeSpin;
    return ops;
}

} // namespace vx::dlg
