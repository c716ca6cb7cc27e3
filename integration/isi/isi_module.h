// The scanner library's module state and the routines its files share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "isi_driver_info.h"
#include "os/twain.h"
#include "vx/isi.h"
#include "vx/flr.h"
#include "vx/types.h"

namespace vx::isi {

constexpr size_t kField = 128;
// The one driver that, once loaded, stays loaded for the process: SANE starts once.
constexpr const char* kResidentDriver = "sane.isd";

// The `Scan` settings record.
struct ScanSettings {
    char file[260] = {};        // the settings file
    char systemDir[kField] = {};
    char scanDriver[kField] = {};
    char scannerType[kField] = {};
    char customerId[kField] = {};
};

struct TwainState {
    os::twain::TwIdentity app{}, source{};
    int32_t state = 1;
    uint16_t result = 0;
    VXHANDLE manager = 0;
    os::twain::DsmEntryProc entry = nullptr;
    os::twain::TwUserInterface ui{};
    bool proxy = false;
    VXHANDLE window = 0;
    VXHANDLE image = 0;
    bool pending = false;
};

struct ModuleState {
    ScanSettings scan;
    VXHANDLE driver = 0;          // the loaded driver
    std::string driverFile;       // its file name
    VXHANDLE resident = 0;        // the resident driver's extra reference
    bool scanWindow = false;
    ISI_MessageHook hook = nullptr;
    void* initialParameters = nullptr;
    std::string customerId;
    TwainState twain;
    bool twainRegistered = false;
};
ModuleState& State();

// Settings (isi_settings.cpp).
void ReadScanSettings();
int32_t WriteScanSettings();
std::string SettingsFile();
std::string EngineFolder();

// Drivers (isi_drivers.cpp): load by file name from the engine folder, unload (the resident
// one keeps its reference), bind an entry of the loaded driver by name.
VXHANDLE LoadDriver(const std::string& file);
void UnloadDriver(VXHANDLE driver);
void* DriverEntry(VXHANDLE driver, const char* name);
template <typename Proc>
Proc Entry(const char* name) {
    return reinterpret_cast<Proc>(DriverEntry(State().driver, name));
}
// The scanner names of one driver file of the engine folder (loaded and unloaded again;
// none for a driver of another version).
std::vector<std::string> DriverNames(const FLR_FileSpec* spec);
// FLR_EnumFileList over the engine folder's "*.ISD" files.
void WalkDrivers(FLR_EnumProc callback, VXLPARAM user);

// The scan window (isi_entries.cpp).
int32_t ToggleScanWindow();
int32_t ShowScanUI(int32_t mode);
// The frame closes the scan window when it shows.
void CloseScanWindowThroughFrame();

// The selection dialog (isi_select.cpp).
int32_t RunSelectionDialog();

// The module's instance (its own resources registered on first use).
VXHANDLE Instance();

} // namespace vx::isi
