// The print setup entry (the print plug-in's printer setup opens it), the shut-down's free
// of the kept device mode, and the vector object preferences this library does not hold.
#include <cstring>
#include <string>

#include "cdl_app.h"
#include "cdl_supp.h"
#include "os/gmem.h"
#include "os/print.h"
#include "os/text.h"
#include "print_devmode.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/prn_state.h"
#include "vx/stubs.h"

namespace vx::cdl {
namespace {

namespace pr = os::print;
namespace od = os::dialog;

constexpr uint32_t kSetupTemplate = 309;
constexpr int32_t kSetupTitle = 3019;

// The labels of the setup template, by control.
const struct {
    int32_t control, message;
} kSetupTexts[] = {{1075, 3005}, {1093, 3006}, {1025, 3007}, {1095, 3008}, {1094, 3009}, {1097, 3010},
                   {1096, 3011}, {1073, 3012}, {1089, 3013}, {1090, 3014}, {1072, 3015}, {1056, 3016},
                   {1057, 3017}, {od::IDOK, 377},  {od::IDCANCEL, 151}, {1038, 314}, {1037, 3018}};

intptr_t SetupHook(os::Handle dialog, uint32_t message, uintptr_t, intptr_t) {
    if (message != od::WM_INITDIALOG) return 0;
    DLG_InitDialogFont(dialog, 0);
    os::window::SetWindowText(dialog, MessageText(kSetupTitle, 80));
    for (const auto& t : kSetupTexts) DLG_SetControlText(dialog, t.control, t.message);
    return 0;   // the dialog's own start goes on
}

struct SetupState {
    bool savedApplied = false;   // the device mode settings are applied once a session
} g_setup;

int32_t RunSetup(const char* printer, os::window::HWND owner) {
    PrintState state{};
    PRN_GetPrintInfo(&state, static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)));
    const int32_t kind = state.deviceKind;
    PRN_DeleteBannerInfo(&state);
    const std::u16string name = printer ? os::text::Utf8ToUtf16(FromUiAnsi(printer)) : std::u16string();
    cdl_DevModeBegin(0, name.c_str(), kind);
    uint8_t* dm = cdl_DevModeGet();
    if (!dm) return 1;
    if (!name.empty() && !dm[0] && !dm[1]) {
        for (size_t i = 0; i < name.size() && i < 31; ++i) {
            dm[2 * i] = uint8_t(name[i]);
            dm[2 * i + 1] = uint8_t(name[i] >> 8);
        }
    }
    if (!g_setup.savedApplied) {
        cdl_DevModeApplySaved(dm);
        g_setup.savedApplied = true;
    }
    pr::PrintDlgRecord rec;
    rec.flags = pr::PD_PRINTSETUP | pr::PD_ALLPAGES | pr::PD_NOPAGENUMS | pr::PD_NOSELECTION |
                pr::PD_USEDEVMODECOPIESANDCOLLATE | pr::PD_HIDEPRINTTOFILE | pr::PD_ENABLESETUPHOOK |
                pr::PD_ENABLESETUPTEMPLATE;
    rec.owner = owner;
    rec.instance = Instance();
    rec.setupTemplate = "#" + std::to_string(kSetupTemplate);
    rec.hook = &SetupHook;
    rec.devMode = os::gmem::FromBytes(os::gmem::GHND, dm, cdl_DevModeSize());
    if (pr::PrintDlgW(&rec)) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (os::gmem::Read(rec.devMode, &data, &size) && cdl_DevModeReplace(data, size)) {
            cdl_DevModeSaveSettings(cdl_DevModeGet());
            if (auto* s = CFG_GetDefaults(CFG_DEVICE_MODE, 0)) CFG_SetDefaults(CFG_DEVICE_MODE, s, 1);
            cdl_DevModeStore(kind, cdl_DevModeDeviceName().c_str());
        }
    }
    if (rec.devMode) os::gmem::GlobalFree(rec.devMode);
    cdl_DevModeRelease();
    return 1;
}

} // namespace
} // namespace vx::cdl

// The print plug-in's printer setup hands its owner window where a printer name may stand:
// a value that is a window of the table (handles are 32-bit ids) is taken as the owner and
// never read as text.
extern "C" __attribute__((visibility("default"))) int32_t iCDL_PrintSetupDialog(int32_t, const char* printer) try {
    const uintptr_t v = reinterpret_cast<uintptr_t>(printer);
    if (v <= 0xFFFFFFFFu) {
        const os::window::HWND owner = os::window::HWND(v);
        return vx::cdl::RunSetup(nullptr, v && os::window::IsWindow(owner) ? owner : 0);
    }
    return vx::cdl::RunSetup(printer, 0);
}
CDL_EXPORT_GUARD(1)

extern "C" __attribute__((visibility("default"))) int32_t iCDL_FreeDevMode(void) try {
    vx::cdl::cdl_DevModeFree();
    return 1;
}
CDL_EXPORT_GUARD(1)

extern "C" __attribute__((visibility("default"))) int32_t iCDL_VectorObjectPrefs(int32_t, int32_t, int32_t, int32_t,
                                                                                int32_t) {
    return 0;
}
