// The printer list: set by the host or read once from "printers.ini" in the Windows folder
// (one section per printer: Driver, Port, Server, Share, Default).
#include "os/printer.h"

#include "os/folders.h"
#include "os/os.h"
#include "os/path.h"
#include "os/profile.h"

namespace os::printer {

namespace {

struct PrinterState {
    bool loaded = false;
    std::vector<Printer> printers;
    uint32_t failError = 0;
    int32_t failLevel = 0;
    int32_t failTimes = 0;
} g_printer;

void Load() {
    if (g_printer.loaded) return;
    g_printer.loaded = true;
    std::string file = os::path::Join(os::folders::Windows(), "printers.ini");
    if (!os::path::Exists(file)) return;
    for (const std::string& name : os::profile::GetSectionNames(file)) {
        Printer p;
        p.name = name;
        p.driver = os::profile::GetString(file, name, "Driver", "");
        p.port = os::profile::GetString(file, name, "Port", "");
        p.server = os::profile::GetString(file, name, "Server", "");
        p.share = os::profile::GetString(file, name, "Share", "");
        if (os::profile::GetInt(file, name, "Default", 0)) p.attributes |= ATTRIBUTE_DEFAULT;
        g_printer.printers.push_back(p);
    }
}

} // namespace

void Set(const std::vector<Printer>& printers) {
    g_printer.loaded = true;
    g_printer.printers = printers;
}

void Reset() {
    g_printer.loaded = false;
    g_printer.printers.clear();
}

void FailNext(uint32_t error, int32_t level, int32_t times) {
    g_printer.failError = error;
    g_printer.failLevel = level;
    g_printer.failTimes = error ? times : 0;
}

bool Enumerate(int32_t level, std::vector<Printer>* out, uint32_t* count) {
    Load();
    if (count) *count = 0;
    if (g_printer.failTimes != 0 && (g_printer.failLevel == 0 || g_printer.failLevel == level)) {
        if (g_printer.failTimes > 0) --g_printer.failTimes;
        SetLastError(g_printer.failError);
        return false;
    }
    if (level != 2 && level != 4 && level != 5) {
        SetLastError(ERROR_INVALID_LEVEL);
        return false;
    }
    if (out) *out = g_printer.printers;
    if (count) *count = static_cast<uint32_t>(g_printer.printers.size());
    SetLastError(ERROR_SUCCESS);
    return true;
}

} // namespace os::printer
