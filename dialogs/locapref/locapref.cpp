// Locale preferences: the units of the user interface and three user units, edited in the
// live Locale settings (Cancel keeps what was typed in memory, as the store's users expect).
#include <cstring>

#include "dlg_measure.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/resource.h"
#include "os/window.h"
#include "vx/cfg.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// The dialog edits the Locale record in place: g_locale.record points at the settings the store
// hands out, so each accepted edit is in memory at once and g_locale.changed only notes that
// something is still to be stored. Init fetches the record and fills the controls, LocaleProc
// sends commands and spin clicks to the measure helpers, and Store passes the record back with or
// without a write to the file. Nothing may touch the record before LocaleProc has found it
// non-null.
enum : int32_t {
    kHelpId = 1207, kTitle = 2924, kUnitsLabel = 3700, kUnits = 3701, kGroup = 3702, kSave = 3730, kReload = 3731,
    kSaveFeature = 49, kWriteFeature = 1013, kUnitsFlags = 23, kMostNameBytes = 20,
};
// A user unit's row: "1.0", name, "=", spin, measurement, units.
struct UnitRow {
    int32_t one, name, equals, spin, edit, units;
};
// Row k belongs to custom[k] of the record; the loops below rely on the two having the same order.
constexpr UnitRow kRows[3] = {{3703, 3704, 3705, 3706, 3707, 3708},
                              {3712, 3713, 3714, 3715, 3716, 3717},
                              {3722, 3723, 3724, 3725, 3726, 3727}};

struct LocaleState {
    CFG_LocaleSettings* record = nullptr;
    bool changed = false;
} g_locale;

// The unit and value of a named measure are used as an MPL_Meas in place, so the helpers write
// straight into the record. The assertion below stops the build if the distance between the two
// fields ever differs.
MPL_Meas* Measure(int32_t row) { return reinterpret_cast<MPL_Meas*>(&g_locale.record->custom[row].unit); }
static_assert(offsetof(CFG_NamedMeasure, value) - offsetof(CFG_NamedMeasure, unit) == offsetof(MPL_Meas, value));

void Fill(VXHANDLE d) {
    CFG_LocaleSettings& r = *g_locale.record;
    // A stored value outside 0 to 2 selects -1, which leaves the combo without a selection instead
    // of showing a wrong unit.
    od::SendDlgItemMessage(d, kUnits, oc::CB_SETCURSEL, uintptr_t(r.units >= 0 && r.units <= 2 ? r.units : -1), 0);
    for (int32_t k = 0; k < 3; ++k) {
        CFG_NamedMeasure& u = r.custom[k];
        // The name is ended by force before it is read as a string, as a full field could lack its
        // NUL.
        u.name[sizeof u.name - 1] = 0;
        if (!u.name[0]) continue;
        dlg_SetDlgItemTextInCharset(0, d, kRows[k].name, u.name);
        dlg_SetMeasureFieldAsIs(d, kRows[k].edit, Measure(k), nullptr);
    }
    // Cleared last, so that notifications set off by filling the controls do not count as edits.
    g_locale.changed = false;
}

void Init(VXHANDLE d) {
    static const int32_t labels[][2] = {{kUnitsLabel, 329}, {kGroup, 328}, {kSave, 516}, {kReload, 490}, {0, 0}};
    DLG_DialogStart start{kHelpId, kTitle, labels, nullptr, nullptr, nullptr};
    dlg_StartDialog(d, start);
    g_locale.record = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    od::SendDlgItemMessage(d, kUnits, oc::CB_RESETCONTENT, 0, 0);
    // The position in the combo is stored as the units value itself, so the order of these three
    // messages is part of the settings' meaning.
    for (int32_t m : {1309, 1304, 1317}) dlg_AddComboString(d, kUnits, m);
    for (const UnitRow& row : kRows) {
        dlg_FillUnitsCombo(d, row.units, kUnitsFlags);
        od::SetDlgItemText(d, row.one, "1.0");
        od::SetDlgItemText(d, row.equals, "=");
        // 19 characters leave room for the NUL in the 20-byte buffer that Command reads the name
        // into.
        dlg_SendDlgItemMessageUI(d, row.name, oc::EM_LIMITTEXT, kMostNameBytes - 1, 0);
    }
    if (!CFG_UIconfigured(kSaveFeature))
        for (int32_t id : {kSave, kReload}) ow::ShowWindow(ow::GetDlgItem(d, id), ow::SW_HIDE);
    if (g_locale.record) Fill(d);
}

void Store(uint32_t write) {
    // The wait cursor is shown just for a write to the file; storing in memory leaves the cursor
    // alone.
    os::Handle old = write ? os::resource::SetCursor(os::resource::LoadSystemCursor(os::resource::IDC_WAIT)) : 0;
    CFG_SetDefaults(CFG_LOCALE, g_locale.record, write);
    if (write) os::resource::SetCursor(old);
}

void Command(VXHANDLE d, int32_t id, int32_t code) {
    CFG_LocaleSettings& r = *g_locale.record;
    if (id == kUnits) {
        if (code != oc::CBN_SELCHANGE) return;
        const intptr_t at = od::SendDlgItemMessage(d, kUnits, oc::CB_GETCURSEL, 0, 0);
        // Choosing the same units again is no change, and -1 for no selection is ignored.
        if (at >= 0 && at <= 2 && int32_t(at) != r.units) r.units = int32_t(at), g_locale.changed = true;
        return;
    }
    for (int32_t k = 0; k < 3; ++k) {
        const UnitRow& row = kRows[k];
        if (id == row.name) {
            char name[kMostNameBytes] = {};
            if (dlg_TrackTextEdit(d, row.name, name, kMostNameBytes, code)) {
                // The whole field is zeroed first, so no tail of a longer earlier name stays
                // behind the new one.
                std::memset(r.custom[k].name, 0, sizeof r.custom[k].name);
                std::memcpy(r.custom[k].name, name, std::strlen(name));
                g_locale.changed = true;
            }
        } else if (id == row.edit) {
            if (dlg_TrackMeasureEdit(d, row.edit, Measure(k), nullptr, nullptr, nullptr, code, 2))
                g_locale.changed = true;
        } else if (id == row.units) {
            // The units combo changes the measure shown in the edit, hence the edit's id is passed
            // here and not the combo's.
            if (dlg_ReadMeasureUnits(d, row.edit, Measure(k), nullptr, code)) g_locale.changed = true;
        }
    }
}

VXLPARAM LocaleProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG: Init(d); return 1;
    case ow::WM_COMMAND: {
        if (!g_locale.record) {
            // Without a record there is nothing to edit, but OK and Cancel must still close the
            // dialog.
            if ((wp & 0xFFFF) == vx::dlg::kIdOk || (wp & 0xFFFF) == vx::dlg::kIdCancel) od::EndDialog(d, 0);
            return 1;
        }
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        switch (id) {
        case vx::dlg::kIdOk:
            // OK stores only after a change, and it reaches the file only when feature 1013 is
            // configured; otherwise it stays in memory.
            if (g_locale.changed) Store(CFG_UIconfigured(kWriteFeature) ? 1 : 0);
            od::EndDialog(d, 1);
            return 1;
        case vx::dlg::kIdCancel: od::EndDialog(d, 0); return 1;
        case kSave:
            // Save writes even when nothing is marked as changed, for instance edits kept in
            // memory from an earlier run. Clearing the mark then spares OK a second store.
            Store(1);
            g_locale.changed = false;
            return 1;
        case kReload:
            // The pointer is replaced by the one returned here, which may be null; from then on
            // only OK and Cancel are served.
            g_locale.record = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 1));
            if (g_locale.record) Fill(d);
            return 1;
        default: Command(d, id, code); return 1;
        }
    }
    case ow::WM_VSCROLL: {
        // For a scroll message lp is the handle of the control, so its id tells which row's spin
        // was clicked.
        const int32_t bar = lp ? ow::GetDlgCtrlID(VXHANDLE(lp)) : 0, code = int32_t(wp & 0xFFFF);
        if (!g_locale.record || (code != ow::SB_LINEUP && code != ow::SB_LINEDOWN)) return 1;
        for (int32_t k = 0; k < 3; ++k)
            if (bar == kRows[k].spin &&
                dlg_StepMeasureField(d, kRows[k].edit, Measure(k), nullptr, nullptr, nullptr,
                                     code == ow::SB_LINEUP ? 0 : 1, 2))
                g_locale.changed = true;
        return 1;
    }
    default: return 0;
    }
}

} // namespace

DLG_ENTRY int32_t iDLG_LocalePrefsDialog(const COM_GUI* gui) {
    g_locale = LocaleState{};
    ow::HWND focus = ow::GetFocus();
    const VXLPARAM r = DLG_RUN(gui, "LocalePrefs", LocaleProc, 0);
    // The window that had the focus may have been destroyed while the dialog ran, so it is checked
    // before it gets the focus back.
    if (focus && ow::IsWindow(focus)) ow::SetFocus(focus);
    g_locale = LocaleState{};
    // OK and Cancel both return 0; the caller learns only whether the dialog could be run.
    return r == -1 ? vx::dlg::kMsgTemplateFailed : 0;
}
