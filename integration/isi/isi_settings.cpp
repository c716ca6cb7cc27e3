// The `Scan` settings record: read from the engine's settings file (or the library's own
// ".INI" when the engine names none), `SystemDir` rewritten on every read, and the four keys
// written back by isi_SaveIni.
#include <cstring>
#include <filesystem>

#include "isi_module.h"
#include "os/module.h"
#include "os/profile.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/sel.h"

namespace vx::isi {
namespace {

constexpr const char* kSection = "Scan";

void Copy(char* to, const std::string& from) {
    const size_t n = std::min(kField - 1, from.size());
    memcpy(to, from.data(), n);
    to[n] = 0;
}

} // namespace

std::string EngineFolder() {
    const char* dir = SEL_GetSystemPath();
    return dir ? dir : "";
}

std::string SettingsFile() {
    FLR_FileSpec spec{};
    int32_t exists = 0;
    if (CFG_GetFileName(&spec, &exists) == 0 && spec.name[0]) {
        std::string folder = spec.folder;
        if (!folder.empty() && folder.back() != '/') folder += '/';
        return folder + spec.name;
    }
    // No settings file named: the library's own file with the extension ".INI".
    std::filesystem::path own = os::module::GetModuleFileName(Instance());
    return own.empty() ? std::string() : own.replace_extension(".INI").string();
}

void ReadScanSettings() {
    ScanSettings& s = State().scan;
    const std::string file = SettingsFile();
    Copy(s.file, file);
    Copy(s.scannerType, os::profile::GetString(file, kSection, "ScannerType", ""));
    Copy(s.scanDriver, os::profile::GetString(file, kSection, "ScanDriver", ""));
    Copy(s.customerId, os::profile::GetString(file, kSection, "CustomerID", ""));
    Copy(s.systemDir, EngineFolder() + "/");
    if (!file.empty()) os::profile::WriteString(file, kSection, "SystemDir", s.systemDir);
}

int32_t WriteScanSettings() {
    const ScanSettings& s = State().scan;
    const std::string file = s.file[0] ? s.file : SettingsFile();
    if (file.empty()) return -1;
    os::profile::BeginBatch(file);
    bool ok = os::profile::WriteString(file, kSection, "ScannerType", s.scannerType);
    ok &= os::profile::WriteString(file, kSection, "ScanDriver", s.scanDriver);
    ok &= os::profile::WriteString(file, kSection, "CustomerID", s.customerId);
    ok &= os::profile::WriteString(file, kSection, "SystemDir", s.systemDir);
    ok &= os::profile::EndBatch(file);
    return ok ? 0 : -1;
}

} // namespace vx::isi

using namespace vx::isi;

extern "C" VX_EXPORT int32_t isi_SaveIni(void) { return WriteScanSettings(); }
