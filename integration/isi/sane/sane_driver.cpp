// The driver's 14 entries: the SANE devices as its scanners, the scan window (a dialog of
// the driver), the parameters of isd_params.h, one page per scan, and the message-loop
// hook that serves a TWAIN acquisition.
#include <sane/sane.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "isd_params.h"
#include "os/dialog.h"
#include "os/journal.h"
#include "os/module.h"
#include "os/resource.h"
#include "os/twain.h"
#include "os/window.h"
#include "sane_driver.h"
#include "vx/isi.h"

namespace sane_isd {
namespace {

namespace win = os::window;
namespace dlg = os::dialog;
namespace tw = os::twain;

// Counts the closing zero, so the longest name that fits is 511 bytes.
constexpr size_t kRequestName = 512;   // the request's file-name buffer (FLR_FULLNAME_SIZE)

struct DriverTemplate {
    const char* name;
    std::vector<uint8_t> bytes;
};

const std::vector<DriverTemplate>& Templates() {
    static const std::vector<DriverTemplate> table = {
#include "sane_dialogs.inc"
    };
    return table;
}

// Declared ahead of g_unload on purpose: statics of one file are destroyed in reverse order, so
// the state still exists when Unload reads saneHeld.
DriverState g_driver;

// SANE stops with the driver's last user: the driver leaves with its library.
struct Unload {
    ~Unload() {
        if (g_driver.saneHeld) tw::ReleaseSane();
    }
} g_unload;

// The handle is kept once found, and the dialog templates are registered in that same step, so
// they are registered once. While the module is not found the result is 0 and the next call tries
// again.
os::Handle Instance() {
    static os::Handle instance = 0;
    if (!instance) {
        instance = os::module::GetModuleHandle("sane.isd");
        if (instance)
            for (const DriverTemplate& t : Templates())
                os::resource::Register(instance, os::resource::RT_DIALOG, t.name, t.bytes);
    }
    return instance;
}

// Cuts a text that is too long and still ends it with a zero: with size 4, "abcdef" arrives as
// "abc". A null or zero-sized buffer is left alone.
void Copy(char* to, size_t size, const std::string& from) {
    if (!to || size == 0) return;
    const size_t n = std::min(size - 1, from.size());
    memcpy(to, from.data(), n);
    to[n] = 0;
}

// Passes the page to the library's ISI_ScanComplete and returns its answer, or -1 when the
// callback is not found. The name pointer is good only during the call.
int32_t Report(const std::string& file) {
    using Complete = int32_t (*)(int32_t, const char*, int32_t, int32_t);
    auto complete = reinterpret_cast<Complete>(Callback("ISI_ScanComplete"));
    return complete ? complete(1, file.c_str(), 1, 1) : -1;
}

// A page scanned from the scan window or a start: shown through the library.
int32_t ScanAndShow() {
    std::string error;
    const std::string file = ScanPage(&error);
    // A start can come without a window, as after ISD_CloseScanner, so the status text is
    // optional; the journal and the result carry the failure either way.
    if (g_driver.window) dlg::SetDlgItemText(g_driver.window, SANE_ISD_STATUS_TEXT, file.empty() ? error : file);
    if (file.empty()) {
        os::journal::Record("scanner", "sane.isd failed: " + error);
        return -1;
    }
    return Report(file);
}

// Returns 1 for a message it has dealt with and 0 for the rest.
intptr_t ScanWindowProc(win::HWND d, uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == dlg::WM_INITDIALOG) {
        win::SetWindowText(d, g_driver.scanner);
        dlg::SetDlgItemText(d, SANE_ISD_SCAN_BUTTON, "Scan");
        dlg::SetDlgItemText(d, dlg::IDCANCEL, "Close");
        dlg::SetDlgItemText(d, SANE_ISD_STATUS_TEXT, g_driver.scanner);
        return 1;
    }
    // The low 16 bits of wParam hold the control's id; the high ones carry the notification code
    // and are masked off.
    if (message == win::WM_COMMAND && (wParam & 0xFFFF) == SANE_ISD_SCAN_BUTTON) {
        ScanAndShow();
        return 1;
    }
    if (message == win::WM_COMMAND && (wParam & 0xFFFF) == dlg::IDCANCEL) {
        // The host closes the window through the library.
        if (auto exit = reinterpret_cast<int32_t (*)()>(Callback("ISI_ScanExit"))) exit();
        return 1;
    }
    return 0;
}

// The TWAIN wait's hook: the source's events, and the native transfer when one is ready.
int32_t TwainHook(const void* message, int32_t) {
    void* app = nullptr;
    void* source = nullptr;
    auto identities = reinterpret_cast<int32_t (*)(void**, void**)>(Callback("ISI_TwainIdentities"));
    if (!message || !identities || !identities(&app, &source)) return 0;
    auto* a = static_cast<tw::TwIdentity*>(app);
    auto* s = static_cast<tw::TwIdentity*>(source);
    tw::TwEvent event;
    event.event = message;
    if (tw::DSM_Entry(a, s, tw::DG_CONTROL, tw::DAT_EVENT, tw::MSG_PROCESSEVENT, &event) != tw::TWRC_DSEVENT) return 0;
    if (event.message == tw::MSG_XFERREADY) {
        os::Handle dib = 0;
        const uint16_t rc = tw::DSM_Entry(a, s, tw::DG_IMAGE, tw::DAT_IMAGENATIVEXFER, tw::MSG_GET, &dib);
        tw::TwPendingXfers pending;
        // The transfer is ended before the library hears of the image, so the source is no longer
        // in the middle of it when ISI_TwainImageArrived runs.
        tw::DSM_Entry(a, s, tw::DG_CONTROL, tw::DAT_PENDINGXFERS, tw::MSG_ENDXFER, &pending);
        auto arrived = reinterpret_cast<int32_t (*)(VXHANDLE)>(Callback("ISI_TwainImageArrived"));
        if (rc == tw::TWRC_XFERDONE && dib && arrived) arrived(dib);
    }
    return 1;
}

// The name must match exactly, case included.
bool KnownScanner(const std::string& name) {
    for (const std::string& d : tw::Devices())
        if (d == name) return true;
    return false;
}

} // namespace

DriverState& State() { return g_driver; }

void* Callback(const char* name) {
    const os::Handle isi = os::module::GetModuleHandle("VX2_isi");
    return isi ? os::module::GetProcAddress(isi, name) : nullptr;
}

} // namespace sane_isd

using namespace sane_isd;

extern "C" {

VX_EXPORT int32_t ISD_GetScanDriverInfo(VXHANDLE, char* block) {
    if (!block) return -1;
    size_t at = 0;
    auto put = [&](const std::string& text) {
        // The 2 covers the text's own zero and the empty name that ends the list: a four-letter
        // version at offset 0 needs 6 bytes and moves the offset to 5.
        if (at + text.size() + 2 > ISI_DRIVER_INFO_SIZE) return false;
        memcpy(block + at, text.c_str(), text.size() + 1);
        at += text.size() + 1;
        return true;
    };
    char version[8];
    // The version is split at the hundreds: 731 becomes "07" and "31", written "0731".
    snprintf(version, sizeof version, "%02d%d", ISI_DRIVER_VERSION / 100, ISI_DRIVER_VERSION % 100);
    put(version);
    for (const std::string& d : tw::Devices())
        if (d.size() < ISI_NAME_SIZE && !put(d)) break;
    // An empty name closes the list. Its byte is free because each put leaves one over.
    block[at] = 0;
    return 0;
}

VX_EXPORT int32_t ISD_OpenScanner(VXHANDLE frame, const char* scannerType) {
    DriverState& s = State();
    // A window left from before went with its owner.
    if (s.window && !win::IsWindow(s.window)) s.window = 0;
    if (s.window) ISD_CloseScanner();
    // An unknown name is refused only after the earlier window has been closed.
    if (!scannerType || !KnownScanner(scannerType)) return -1;
    // SANE is acquired once and held across scanners; Unload gives it back.
    if (!s.saneHeld) s.saneHeld = tw::AcquireSane();
    if (!s.saneHeld) return -1;
    s.scanner = scannerType;
    s.frame = frame;
    // The scanner's name must be in the state by now, since ScanWindowProc takes the window's
    // title and status text from it.
    s.window = dlg::CreateDialogParam(Instance(), "SANESCAN", frame, ScanWindowProc, 0);
    if (!s.window) return -1;
    // The library cleared the hook as the window opened: ours serves TWAIN from here on.
    if (auto set = reinterpret_cast<int32_t (*)(ISI_MessageHook)>(Callback("ISI_SetMainMsgLoopHook"))) set(TwainHook);
    return 0;
}

// Only the window goes. The scanner's name, the settings and the hold on SANE stay, so
// ISD_StartScan can still scan.
VX_EXPORT int32_t ISD_CloseScanner(void) {
    DriverState& s = State();
    if (s.window) win::DestroyWindow(s.window);
    s.window = 0;
    return 0;
}

VX_EXPORT int32_t ISD_GetScannerInfo(ISI_ScannerInfo* record) {
    if (!record) return -1;
    *record = ISI_ScannerInfo{};
    const std::string name = State().scanner;
    // Tells whether a scanner has been chosen, not whether its window is open; the resolution and
    // colour below are fixed values, not read from the device.
    record->present = name.empty() ? 0 : 1;
    record->maxResolution = 1200;
    record->colour = 1;
    Copy(record->name, sizeof record->name, name);
    return 0;
}

VX_EXPORT int32_t ISD_ScannerSetup(VXHANDLE dialog, ISI_DriverEntry* entry) {
    if (!entry) return -1;
    dlg::MessageBox(dialog, std::string(entry->name) + " is set up by SANE.", "sane.isd", dlg::MB_OK);
    return 0;
}

VX_EXPORT int32_t ISD_ScannerConfigurate(VXHANDLE dialog, ISI_DriverEntry* entry) { return ISD_ScannerSetup(dialog, entry); }

VX_EXPORT int32_t ISD_ScanToWindows(VXHANDLE, VXHANDLE) { return -1; }

VX_EXPORT int32_t ISD_StartScan(VXHANDLE) { return ScanAndShow() == 0 ? 0 : -1; }

// ISD_StartScan returns only when its page is finished or has failed, so nothing is left running
// to stop.
VX_EXPORT int32_t ISD_StopScan(void) { return 0; }

VX_EXPORT int32_t ISD_SetScanParameter(int32_t id, const char* value) {
    DriverState& s = State();
    const std::string v = value ? value : "";
    switch (id) {
    case ISI_PARAM_VISIBLE:
        if (!s.window) return -1;
        // Any text other than "VISIBLE", in either case, hides the window, null and empty
        // included.
        win::ShowWindow(s.window, !strcasecmp(v.c_str(), "VISIBLE") ? win::SW_SHOW : win::SW_HIDE);
        return 0;
    case SANE_ISD_PARAM_MODE:
        // strcasecmp gives 0 on a match, so this refuses a text that matches none of the three.
        // The caller's spelling is kept, as Apply also compares without case.
        if (strcasecmp(v.c_str(), "Lineart") && strcasecmp(v.c_str(), "Gray") && strcasecmp(v.c_str(), "Color")) return -1;
        s.settings.mode = v;
        return 0;
    case SANE_ISD_PARAM_RESOLUTION: {
        // Reads the leading digits: "300dpi" gives 300, while "abc" gives 0 and is refused. The
        // range is checked before the value is narrowed to 32 bits.
        const long dpi = strtol(v.c_str(), nullptr, 10);
        if (dpi < 1 || dpi > 9600) return -1;
        s.settings.resolution = int32_t(dpi);
        return 0;
    }
    case SANE_ISD_PARAM_SOURCE:
        // Not checked against the device here; an empty text makes Apply leave the source option
        // unset.
        s.settings.source = v;
        return 0;
    case SANE_ISD_PARAM_AREA:
        // Stored as given and split only in Apply, which sets the area when there are exactly four
        // parts: "0,0,210" changes nothing.
        s.settings.area = v;
        return 0;
    default:
        return -1;
    }
}

// The buffer must hold ISI_PARAMETER_TEXT_SIZE bytes; longer values are cut. An unknown id leaves
// it untouched.
VX_EXPORT int32_t ISD_GetScanParameter(int32_t id, char* buffer) {
    if (!buffer) return -1;
    DriverState& s = State();
    std::string v;
    switch (id) {
    case ISI_PARAM_VISIBLE: v = s.window && win::IsWindowVisible(s.window) ? "VISIBLE" : ""; break;
    case SANE_ISD_PARAM_MODE: v = s.settings.mode; break;
    case SANE_ISD_PARAM_RESOLUTION: v = std::to_string(s.settings.resolution); break;
    case SANE_ISD_PARAM_SOURCE: v = s.settings.source; break;
    case SANE_ISD_PARAM_AREA: v = s.settings.area; break;
    // Empty until the first scan, because ScanPage makes the folder.
    case SANE_ISD_PARAM_FOLDER: v = s.folder; break;
    default: return -1;
    }
    Copy(buffer, ISI_PARAMETER_TEXT_SIZE, v);
    return 0;
}

VX_EXPORT int32_t ISD_SetScanDlgControlState(int32_t control, const char* state) {
    if (!State().window || !win::GetDlgItem(State().window, control)) return -1;
    return dlg::SetDlgItemText(State().window, control, state ? state : "") ? 0 : -1;
}

VX_EXPORT int32_t ISD_GetScanDlgControlState(int32_t control, char* state) {
    if (!state || !State().window || !win::GetDlgItem(State().window, control)) return -1;
    Copy(state, ISI_PARAMETER_TEXT_SIZE, dlg::GetDlgItemText(State().window, control));
    return 0;
}

VX_EXPORT int32_t ISD_ScanOnePage(void* request) {
    if (!request) return ScanAndShow() == 0 ? 0 : -1;
    // The caller imports the page itself: the file's name goes back in its request.
    std::string error;
    const std::string file = ScanPage(&error);
    // A name too long for the request is refused, not cut, since a shortened name would point to
    // another file.
    if (file.empty() || file.size() >= kRequestName) return -1;
    Copy(static_cast<char*>(request), kRequestName, file);
    return 0;
}

} // extern "C"
