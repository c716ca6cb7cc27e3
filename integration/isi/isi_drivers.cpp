// Scanner drivers: loaded by absolute path from the engine folder, entries bound by name at
// each use, the info block read as outside data, and the walk over every "*.ISD" file.
#include <strings.h>

#include <cstring>
#include <memory>

#include "isi_module.h"
#include "os/module.h"
#include "vx/flr.h"
#include "vx/sel.h"

namespace vx::isi {

VXHANDLE LoadDriver(const std::string& file) {
    if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..") return 0;
    const VXHANDLE h = SEL_LoadLibrary((EngineFolder() + "/" + file).c_str());
    // The resident driver keeps a reference of its own from its first load on.
    if (h && !State().resident && !strcasecmp(file.c_str(), kResidentDriver)) {
        State().resident = h;
        os::module::LoadLibrary(os::module::GetModuleFileName(h));
    }
    return h;
}

void UnloadDriver(VXHANDLE driver) {
    if (driver) os::module::FreeLibrary(driver);
}

void* DriverEntry(VXHANDLE driver, const char* name) { return driver ? os::module::GetProcAddress(driver, name) : nullptr; }

std::vector<std::string> DriverNames(const FLR_FileSpec* spec) {
    std::vector<std::string> names;
    const VXHANDLE driver = SEL_LoadLibrary((EngineFolder() + "/" + spec->name).c_str());
    if (!driver) return names;
    if (auto info = reinterpret_cast<ISD_GetScanDriverInfoProc>(DriverEntry(driver, "ISD_GetScanDriverInfo"))) {
        std::unique_ptr<char[]> block(new char[ISI_DRIVER_INFO_SIZE]());
        info(0, block.get());
        ParseDriverInfo(block.get(), ISI_DRIVER_INFO_SIZE, &names);
    }
    // The resident driver keeps its own reference: this one goes whatever the file.
    UnloadDriver(driver);
    return names;
}

void WalkDrivers(FLR_EnumProc callback, VXLPARAM user) {
    // One mask, ended by an empty one.
    std::string mask = EngineFolder() + "/*.ISD";
    mask.push_back('\0');
    FLR_EnumFileList(mask.c_str(), callback, 0, user);
}

} // namespace vx::isi
