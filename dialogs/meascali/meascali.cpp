// The measurement calibration dialog: a measured distance and the true distance it stands
// for give the page's calibration factor.
#include <cmath>
#include <cstring>

#include "dlg_measure.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/com.h"
#include "vx/mpl.h"
#include "vx/msg.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// The dialog derives a factor as true distance divided by measured distance. The entry function
// checks its arguments and puts the caller's pointers into g_cal, because the dialog procedure
// gets no parameter of its own; Open fills the fields, the commands keep g_cal.truth in step with
// them, and Accept computes the factor on OK. The caller's record is written in Accept alone, so
// Cancel leaves it as it was.
enum : int32_t {
    kHelpId = 1208, kTitle = 346, kMeasured = 5302, kMeasuredUnits = 5303, kTrueSpin = 5305, kTrue = 5306,
    kTrueUnits = 5307, kHelp = 9, kUnitMask = 31, kMsgTemplate = 1245,
};

struct CalibrateState {
    // The measure, the record and the map belong to the caller and must outlive the run; truth is
    // the dialog's own working copy.
    MPL_Meas* measured = nullptr;
    DLG_Calibration* record = nullptr;
    const MPL_Map* map = nullptr;
    MPL_Meas truth{};
} g_cal;

const MPL_Meas kZero{0, 0.0};

void Open(VXHANDLE d) {
    static const int32_t labels[][2] = {{5300, 345}, {5304, 344}, {5308, 343}, {0, 0}};
    dlg_StartDialog(d, DLG_DialogStart{kHelpId, kTitle, labels, nullptr, nullptr, nullptr});
    dlg_FillUnitsCombo(d, kMeasuredUnits, kUnitMask);
    dlg_FillUnitsCombo(d, kTrueUnits, kUnitMask);
    dlg_SetMeasureField(d, kMeasured, g_cal.measured, g_cal.map);
    g_cal.truth = *g_cal.measured;
    // A calibrated page opens at its true distance: 2 inches measured with a factor of 2.5 show 5.
    // Otherwise both distances start equal, and OK without an edit gives a factor of 1.
    if (g_cal.record->calibrated == 1) g_cal.truth.value *= g_cal.record->factor;
    dlg_SetMeasureField(d, kTrue, &g_cal.truth, g_cal.map);
    // The field is tracked as if it had just received the focus; Accept ends this with the
    // matching EN_KILLFOCUS.
    dlg_TrackMeasureEdit(d, kTrue, &g_cal.truth, nullptr, nullptr, g_cal.map, oc::EN_SETFOCUS, 0);
}

// True when the calibration was stored; a measured distance of 0 gives no factor.
bool Accept(VXHANDLE d) {
    // OK can arrive while the field still has the focus, so the text typed last is read here
    // before the factor is computed.
    dlg_TrackMeasureEdit(d, kTrue, &g_cal.truth, &kZero, nullptr, g_cal.map, oc::EN_KILLFOCUS, 0);
    // The true distance is brought into the measured one's unit first; dividing across two units
    // would mix their ratio into the factor.
    MPL_Meas converted{g_cal.measured->unit, 0.0};
    MPL_XlatMEAStoMEAS(&g_cal.truth, &converted, g_cal.map);
    const double factor = converted.value / g_cal.measured->value;
    // An infinite or undefined quotient leaves the record untouched, and the false keeps the
    // dialog open.
    if (!std::isfinite(factor)) return false;
    g_cal.record->calibrated = 1;
    g_cal.record->factor = factor;
    g_cal.record->unit = g_cal.truth.unit;
    return true;
}

} // namespace

DLG_ENTRY VXLPARAM dlg_MeasurementCalibrateProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    // WM_INITDIALOG bypasses the help handler, so Open cannot be skipped by it.
    if (m != od::WM_INITDIALOG && dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG: Open(d); return 1;
    case ow::WM_VSCROLL:
        if (lp && ow::GetDlgCtrlID(VXHANDLE(lp)) == kTrueSpin) {
            const int32_t code = int32_t(wp & 0xFFFF);
            if (code == ow::SB_LINEUP || code == ow::SB_LINEDOWN)
                dlg_StepMeasureField(d, kTrue, &g_cal.truth, &kZero, nullptr, g_cal.map, code == ow::SB_LINEUP ? 0 : 1, 0);
        }
        return 1;
    case ow::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        switch (id) {
        // This works on the caller's measure itself, not on a copy as the true distance does.
        case kMeasuredUnits: dlg_ReadMeasureUnits(d, kMeasured, g_cal.measured, g_cal.map, code); return 1;
        case kTrue: dlg_TrackMeasureEdit(d, kTrue, &g_cal.truth, &kZero, nullptr, g_cal.map, code, 0); return 1;
        case kTrueUnits: dlg_ReadMeasureUnits(d, kTrue, &g_cal.truth, g_cal.map, code); return 1;
        case vx::dlg::kIdOk:
            if (Accept(d)) od::EndDialog(d, 1);
            return 1;
        case vx::dlg::kIdCancel: od::EndDialog(d, 0); return 1;
        case kHelp: ow::PostMessage(COM_GetFrameWnd(), 2224, 60, 0); return 1;
        default: return 0;
        }
    }
    default: return 0;
    }
}

DLG_ENTRY int32_t iDLG_MeasurementCalibrateDialog(COM_GUI* gui, MPL_Meas* measured, DLG_Calibration* record,
                                                  const MPL_Map* map) {
    // The factor divides by the measured value: without one there is nothing to calibrate.
    if (!measured || !record || !std::isfinite(measured->value) || measured->value == 0.0) return -1;
    g_cal = CalibrateState{measured, record, map, {}};
    const VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), "MEASUREMENTCALIBRATE", gui ? gui->hwnd : 0,
                                            dlg_MeasurementCalibrateProc, 0);
    // The caller's pointers are dropped as soon as the dialog has ended.
    g_cal = CalibrateState{};
    if (r == -1) {
        MSG_DispError_Named(-1, kMsgTemplate, kMsgTemplate, VXLPARAM("MEASUREMENTCALIBRATE"), 0, __FILE__, __LINE__);
        return -1;
    }
    // 1 means that a factor was stored, 0 that the user cancelled; -1 stands for refused arguments
    // or a dialog that could not be run.
    return int32_t(r);
}
