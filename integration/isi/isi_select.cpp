// The scanner selection dialog: every scanner of every driver in a combo box, the chosen
// one's driver setup and options, and the choice written to the `Scan` settings.
#include <strings.h>

#include <cstring>
#include <vector>

#include "isi_module.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace vx::isi {
namespace {

namespace win = os::window;
namespace dlg = os::dialog;
namespace ctl = os::controls;

// Lets the user pick one scanner out of those the drivers report and stores the choice in the
// settings. RunSelectionDialog collects the entries first and then runs the dialog; SelectProc
// fills the combo box with pointers to those entries, and Selected turns the current item back
// into its entry. The setup and options buttons load the entry's driver for a single call.
constexpr int32_t kDialogId = 1215;
constexpr int32_t kSetup = 1000, kCombo = 1001, kOptions = 1004;

struct Selection {
    std::vector<ISI_DriverEntry> entries;
};

// A negative control number sets the window's title instead of a control's text.
void Text(win::HWND d, int32_t control, MSGID id) {
    char text[160] = {};
    MSG_LoadStringEx(0, id, text, sizeof text);
    if (control < 0) win::SetWindowText(d, text);
    else dlg::SetDlgItemText(d, control, text);
}

// Null when nothing is selected or the item has no entry attached, so callers must test it.
const ISI_DriverEntry* Selected(win::HWND d) {
    const intptr_t at = dlg::SendDlgItemMessage(d, kCombo, ctl::CB_GETCURSEL, 0, 0);
    if (at < 0) return nullptr;
    const intptr_t data = dlg::SendDlgItemMessage(d, kCombo, ctl::CB_GETITEMDATA, uintptr_t(at), 0);
    return data == -1 || data == 0 ? nullptr : reinterpret_cast<const ISI_DriverEntry*>(data);
}

void UpdateButtons(win::HWND d) {
    const ISI_DriverEntry* e = Selected(d);
    win::EnableWindow(win::GetDlgItem(d, kSetup), e && strcasecmp(e->driver, "kip.isd") != 0);
    win::EnableWindow(win::GetDlgItem(d, kOptions), e && strcasecmp(e->driver, "isis.isd") == 0);
}

// The driver's own dialog for the entry, the driver loaded just for it.
void DriverDialog(win::HWND d, bool setup) {
    const ISI_DriverEntry* e = Selected(d);
    if (!e) return;
    // The driver gets a writable copy, so its changes do not reach the list the combo box points
    // into.
    ISI_DriverEntry copy = *e;
    // If the load fails the entry lookup gives null and no dialog appears.
    const VXHANDLE driver = LoadDriver(copy.driver);
    if (setup) {
        if (auto f = reinterpret_cast<ISD_ScannerSetupProc>(DriverEntry(driver, "ISD_ScannerSetup"))) f(d, &copy);
    } else if (auto f = reinterpret_cast<ISD_ScannerConfigurateProc>(DriverEntry(driver, "ISD_ScannerConfigurate"))) {
        f(d, &copy);
    }
    UnloadDriver(driver);
}

VXLPARAM SelectProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam) {
    const win::HWND d = window;
    if (message == dlg::WM_INITDIALOG) {
        auto* s = reinterpret_cast<Selection*>(lParam);
        win::SetWindowLongPtr(d, dlg::DWLP_USER, lParam);
        Text(d, -1, 3055);
        Text(d, 1003, 3056);
        Text(d, 1002, 3054);
        Text(d, dlg::IDOK, 377);
        Text(d, dlg::IDCANCEL, 151);
        Text(d, kSetup, 2096);
        Text(d, kOptions, 547);
        // Must come before the loop, which compares each name with the stored scanner type.
        ReadScanSettings();
        intptr_t current = -1;
        for (const ISI_DriverEntry& e : s->entries) {
            const intptr_t at = dlg::SendDlgItemMessage(d, kCombo, ctl::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(e.name));
            if (at < 0) continue;
            // The item holds the address of an element of the vector, so the list must not grow or
            // move while the dialog is up.
            dlg::SendDlgItemMessage(d, kCombo, ctl::CB_SETITEMDATA, uintptr_t(at), reinterpret_cast<intptr_t>(&e));
            if (current < 0 && !strcmp(e.name, State().scan.scannerType)) current = at;
        }
        if (current >= 0) dlg::SendDlgItemMessage(d, kCombo, ctl::CB_SETCURSEL, uintptr_t(current), 0);
        UpdateButtons(d);
        return 1;
    }
    if (message != win::WM_COMMAND) return 0;
    // The low 16 bits are the control, the high 16 its notification: 0x000103E9 is control 1001
    // with code 1.
    const int32_t id = int32_t(wParam & 0xFFFF), code = int32_t(wParam >> 16 & 0xFFFF);
    if (id == kCombo && code == int32_t(ctl::CBN_SELCHANGE)) {
        UpdateButtons(d);
        return 1;
    }
    if (id == kSetup || id == kOptions) {
        DriverDialog(d, id == kSetup);
        return 1;
    }
    if (id == dlg::IDOK) {
        // OK with nothing selected stores empty names. LoadDriver refuses an empty name, so the
        // next attempt to open the scan window brings this dialog up again.
        const ISI_DriverEntry* e = Selected(d);
        ScanSettings& s = State().scan;
        snprintf(s.scannerType, sizeof s.scannerType, "%s", e ? e->name : "");
        snprintf(s.scanDriver, sizeof s.scanDriver, "%s", e ? e->driver : "");
        WriteScanSettings();
        dlg::EndDialog(d, dlg::IDOK);
        return 1;
    }
    if (id == dlg::IDCANCEL) {
        dlg::EndDialog(d, dlg::IDCANCEL);
        return 1;
    }
    return 0;
}

} // namespace

int32_t RunSelectionDialog() {
    Selection s;
    // The list is complete before the dialog starts and lives on this stack frame until the dialog
    // has ended.
    WalkDrivers(ISI_EnumScanners, reinterpret_cast<VXLPARAM>(&s.entries));
    // The previous dialog id is put back afterwards, whatever the user chose.
    const int32_t before = COM_GetDialogId();
    COM_SetDialogId(kDialogId);
    const VXLPARAM r = DLG_DialogBoxParamUI(Instance(), "#100", COM_GetFrameWnd(), SelectProc, reinterpret_cast<VXLPARAM>(&s));
    COM_SetDialogId(before);
    return int32_t(r);
}

} // namespace vx::isi
