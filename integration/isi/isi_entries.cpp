// The engine's entries of the scanner library: the scan window, the forwarded scan calls,
// and the parameters the library answers itself (scanner type, SCSI address, scanner list).
#include <strings.h>

#include <cstring>

#include "isi_entries.h"
#include "isi_module.h"
#include "os/module.h"
#include "os/profile.h"
#include "os/window.h"
#include "vx/com.h"
#include "vx/stubs.h"

namespace vx::isi {

namespace win = os::window;

namespace {

// Opens a scan driver on demand and passes the engine's scan calls to it, with the driver's entry
// looked up by name at each call. ToggleScanWindow loads and opens the driver, CloseDriver undoes
// that, and ShowScanUI turns a requested mode into such toggles. Calls that need a driver go
// through ShowScanUI before they look up their entry. Scanner choice, SCSI address and scanner
// list are answered here from the settings and the driver files instead. The shared state is
// State(): its driver handle is 0 while none is loaded, so a lookup then gives null and the call
// returns -1.
constexpr uint32_t kFileScan = 1030;

// The close entry is looked up and run while the driver is still loaded; the handle is zeroed only
// after the unload. The flag goes down first, so anything that asks during the driver's close
// already sees the window as closed.
void CloseDriver() {
    ModuleState& m = State();
    m.scanWindow = false;
    m.hook = nullptr;
    if (auto close = Entry<ISD_CloseScannerProc>("ISD_CloseScanner")) close();
    UnloadDriver(m.driver);
    m.driver = 0;
    m.driverFile.clear();
}

// 301: the first scanner of any driver whose name matches, ignoring case.
struct LookFor {
    const char* name;
    // Stays false when the walk ends without a match, which the caller turns into -1.
    bool found = false;
};

// 10301: names appended, each with ",", never past the buffer's limit and never half a name.
struct ListInto {
    // Must hold ISI_PARAMETER_TEXT_SIZE bytes.
    char* buffer;
    // Characters written so far, commas included and the final 0 not counted.
    size_t used = 0;
};

} // namespace

// Returns -1 only when the driver cannot be loaded. A driver that loads but does not open is
// unloaded again and the result is still 0, so ShowScanUI tests scanWindow instead of this result.
int32_t ToggleScanWindow() {
    ModuleState& m = State();
    if (m.scanWindow) {
        CloseDriver();
    } else {
        ReadScanSettings();
        m.driver = LoadDriver(m.scan.scanDriver);
        // The dialog only records a choice; nothing is opened now. The next toggle reads the
        // settings again and picks the choice up.
        if (!m.driver) {
            RunSelectionDialog();
            COM_UI_Refresh(nullptr);
            return -1;
        }
        m.driverFile = m.scan.scanDriver;
        // Cleared before the open, so a hook the driver sets while opening is kept.
        m.hook = nullptr;
        auto open = Entry<ISD_OpenScannerProc>("ISD_OpenScanner");
        if (open && open(COM_GetFrameWnd(), m.scan.scannerType) == 0) {
            m.scanWindow = true;
        } else {
            UnloadDriver(m.driver);
            m.driver = 0;
            m.driverFile.clear();
        }
    }
    COM_UI_Refresh(nullptr);
    return 0;
}

// Mode 0 closes, 1 opens and asks the driver to show itself, 2 toggles, and 99 opens without that
// request. Other modes do nothing and return 0.
int32_t ShowScanUI(int32_t mode) {
    ModuleState& m = State();
    auto visible = [] {
        auto set = Entry<ISD_SetScanParameterProc>("ISD_SetScanParameter");
        return set && set(ISI_PARAM_VISIBLE, "VISIBLE") == 0 ? 0 : -1;
    };
    switch (mode) {
    case 0:
        if (m.scanWindow) ToggleScanWindow();
        return 0;
    case 1:
        if (!m.scanWindow) ToggleScanWindow();
        if (!m.scanWindow) return -1;
        return visible();
    case 2:
        ToggleScanWindow();
        return m.scanWindow ? visible() : 0;
    case 99:
        if (!m.scanWindow) ToggleScanWindow();
        return m.scanWindow ? 0 : -1;
    default:
        return 0;
    }
}

// Sent, not posted, so the frame has handled the command before the caller goes on to change
// settings. Without a frame nothing happens.
void CloseScanWindowThroughFrame() {
    if (!State().scanWindow) return;
    if (const VXHANDLE frame = COM_GetFrameWnd()) win::SendMessage(frame, win::WM_COMMAND, kFileScan, 0);
}

} // namespace vx::isi

using namespace vx::isi;

extern "C" {

VX_EXPORT int32_t ISI_OnScan(void) { return ToggleScanWindow(); }

VX_EXPORT int32_t ISI_EnumScanners(FLR_FileSpec* spec, FLR_StatusRecord*, VXLPARAM user) {
    auto* list = reinterpret_cast<std::vector<ISI_DriverEntry>*>(user);
    for (const std::string& n : DriverNames(spec)) {
        // A full list ends this file's names; the walk may go on, but later files add nothing.
        if (list->size() >= ISI_MAX_SCANNERS) break;
        ISI_DriverEntry e{};
        snprintf(e.name, sizeof e.name, "%s", n.c_str());
        snprintf(e.name2, sizeof e.name2, "%s", n.c_str());
        snprintf(e.driver, sizeof e.driver, "%.49s", spec->name);
        list->push_back(e);
    }
    return 0;
}

// Puts the driver's own spelling of the name into the settings in memory. Writing them to the file
// is left to iISI_SetScanParameter.
VX_EXPORT int32_t ISI_LookForScanner(FLR_FileSpec* spec, FLR_StatusRecord*, VXLPARAM user) {
    auto* look = reinterpret_cast<LookFor*>(user);
    ScanSettings& s = State().scan;
    for (const std::string& n : DriverNames(spec)) {
        if (strcasecmp(n.c_str(), look->name) != 0) continue;
        snprintf(s.scannerType, sizeof s.scannerType, "%s", n.c_str());
        snprintf(s.scanDriver, sizeof s.scanDriver, "%.127s", spec->name);
        look->found = true;
        return 1;   // the first match wins
    }
    return 0;
}

VX_EXPORT int32_t ISI_ListScanners(FLR_FileSpec* spec, FLR_StatusRecord*, VXLPARAM user) {
    auto* list = reinterpret_cast<ListInto*>(user);
    for (const std::string& n : DriverNames(spec)) {
        // Room is needed for the name, its comma and the final 0: with 10 used and a name of 5, 17
        // bytes. The first name that does not fit ends the whole list. Names "A" and "BC" give
        // "A,BC,".
        if (list->used + n.size() + 2 > ISI_PARAMETER_TEXT_SIZE) return 1;
        memcpy(list->buffer + list->used, n.data(), n.size());
        list->used += n.size();
        list->buffer[list->used++] = ',';
        list->buffer[list->used] = 0;
    }
    return 0;
}

VX_EXPORT int32_t iISI_ShowScanUI(int32_t mode) { return ShowScanUI(mode); }

VX_EXPORT int32_t iISI_ISScanUIVisible(void) { return State().scanWindow ? 1 : 0; }

// Unlike iISI_StartScan, this closes the window again before returning, whether or not the scan
// worked.
VX_EXPORT int32_t iISI_ScanOnePage(void* request) {
    if (ShowScanUI(1) != 0) return -1;
    auto scan = Entry<ISD_ScanOnePageProc>("ISD_ScanOnePage");
    if (!scan) {
        ShowScanUI(0);
        return -1;
    }
    API_NotifyScanStart();
    const int32_t r = scan(request);
    // No file and no display: the notice goes to the active document window.
    if (r == 0) ISI_ScanComplete(1, "", 1, 0);
    ShowScanUI(0);
    return r;
}

VX_EXPORT int32_t iISI_StartScan(VXHANDLE target) {
    if (ShowScanUI(1) != 0) return -1;
    auto start = Entry<ISD_StartScanProc>("ISD_StartScan");
    return start ? start(target) : -1;
}

VX_EXPORT int32_t iISI_ScanToWindows(VXHANDLE display, VXHANDLE oneToOne) {
    if (ShowScanUI(1) != 0) return -1;
    auto scan = Entry<ISD_ScanToWindowsProc>("ISD_ScanToWindows");
    return scan ? scan(display, oneToOne) : -1;
}

// Opens nothing: with no driver loaded the lookup gives null and the result is -1.
VX_EXPORT int32_t iISI_StopScan(void) {
    auto stop = Entry<ISD_StopScanProc>("ISD_StopScan");
    return stop ? stop() : -1;
}

VX_EXPORT int32_t iISI_SetScanParameter(int32_t id, const char* value) {
    ModuleState& m = State();
    // Null becomes empty text, since the comparisons below need a string.
    if (!value) value = "";
    if (id == ISI_PARAM_SCANNER) {
        CloseScanWindowThroughFrame();
        ReadScanSettings();
        LookFor look{value};
        WalkDrivers(ISI_LookForScanner, reinterpret_cast<VXLPARAM>(&look));
        return look.found ? WriteScanSettings() : -1;
    }
    if (id == ISI_PARAM_SCSI) {
        CloseScanWindowThroughFrame();
        ReadScanSettings();
        // The SCSI keys live in a section named after the scanner type, so both a file and a
        // chosen scanner are required.
        const std::string file = m.scan.file, section = m.scan.scannerType;
        if (file.empty() || section.empty()) return -1;
        if (!strcasecmp(value, "AUTO")) return os::profile::WriteString(file, section, "Auto SCSI Detect", "ON") ? 0 : -1;
        // The address is written only once automatic detection has been turned off.
        const bool ok = os::profile::WriteString(file, section, "Auto SCSI Detect", "OFF") &&
                        os::profile::WriteString(file, section, "SCSI Address", value);
        return ok ? 0 : -1;
    }
    if (ShowScanUI(99) != 0) return -1;
    auto set = Entry<ISD_SetScanParameterProc>("ISD_SetScanParameter");
    return set ? set(id, value) : -1;
}

// The caller's buffer must hold 5 bytes for the SCSI address, 100 for the scanner and
// ISI_PARAMETER_TEXT_SIZE for the list.
VX_EXPORT int32_t iISI_GetScanParameter(int32_t id, char* buffer) {
    if (!buffer) return -1;
    ModuleState& m = State();
    if (id == ISI_PARAM_SCSI) {
        ReadScanSettings();
        const std::string file = m.scan.file, section = m.scan.scannerType;
        const std::string autoDetect = os::profile::GetString(file, section, "Auto SCSI Detect", "ON");
        // A missing key counts as "ON". "AUTO" takes 5 bytes with its 0; an address is cut to 3
        // characters.
        if (!strcasecmp(autoDetect.c_str(), "ON")) snprintf(buffer, 5, "AUTO");
        else snprintf(buffer, 4, "%s", os::profile::GetString(file, section, "SCSI Address", "0").c_str());
        return 0;
    }
    if (id == ISI_PARAM_SCANNER) {
        ReadScanSettings();
        snprintf(buffer, 100, "%.99s", m.scan.scannerType);
        return 0;
    }
    if (id == ISI_PARAM_SCANNERS) {
        buffer[0] = 0;
        ListInto list{buffer};
        WalkDrivers(ISI_ListScanners, reinterpret_cast<VXLPARAM>(&list));
        return 0;
    }
    if (ShowScanUI(99) != 0) return -1;
    auto get = Entry<ISD_GetScanParameterProc>("ISD_GetScanParameter");
    return get ? get(id, buffer) : -1;
}

VX_EXPORT int32_t iISI_SetScanDlgControlState(int32_t control, const char* state) {
    if (ShowScanUI(1) != 0) return -1;
    auto set = Entry<ISD_SetScanDlgControlStateProc>("ISD_SetScanDlgControlState");
    return set ? set(control, state) : -1;
}

VX_EXPORT int32_t iISI_GetScanDlgControlState(int32_t control, char* state) {
    if (ShowScanUI(1) != 0) return -1;
    auto get = Entry<ISD_GetScanDlgControlStateProc>("ISD_GetScanDlgControlState");
    return get ? get(control, state) : -1;
}

VX_EXPORT int32_t iISI_OnScanSetup(void) {
    CloseScanWindowThroughFrame();
    RunSelectionDialog();
    return 0;
}

VX_EXPORT int32_t iISI_CloseScanServices(void) { return ShowScanUI(0); }

// Nothing to prepare: the calls that need a driver open it themselves.
VX_EXPORT int32_t iISI_OpenScanServices(void) { return 0; }

VX_EXPORT int32_t iISI_SetCustomerID(const char* text) {
    State().customerId = text ? text : "";
    return 0;
}

// The pointer is into the stored string, so it holds only until iISI_SetCustomerID is next called.
VX_EXPORT const char* iISI_GetCustomerID(void) { return State().customerId.c_str(); }

} // extern "C"
