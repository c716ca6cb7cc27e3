// An extension library that reports each call, under its own file name, in the journal.
#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "os/journal.h"

namespace {
// dladdr finds the library that contains this very function, so copies of the file under other
// names each report their own. A path without a slash is kept whole, because npos + 1 is 0.
std::string Self() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&Self), &info);
    std::string p = info.dli_fname ? info.dli_fname : "?";
    return p.substr(p.find_last_of('/') + 1);
}
void Record(const std::string& what) { os::journal::Record("ext", Self() + " " + what); }

// Runs while the library is being loaded, before a caller can look up an entry, so "loaded"
// precedes the other records of this copy.
__attribute__((constructor)) void Loaded() { Record("loaded"); }
__attribute__((destructor)) void Unloaded() { Record("unloaded"); }
} // namespace

extern "C" {
__attribute__((visibility("default"))) void EXT_Startup(int32_t value) { Record("startup " + std::to_string(value)); }
__attribute__((visibility("default"))) void EXT_Shutdown(void) { Record("shutdown"); }
__attribute__((visibility("default"))) void EXT_ProcessCmdLine(uint32_t value, const char* line) {
    Record("cmdline " + std::to_string(value) + " " + line);
}
__attribute__((visibility("default"))) void EXT_ProcessInitialCmdLine(uint32_t value, const char* line) {
    Record("initial " + std::to_string(value) + " " + line);
}
__attribute__((visibility("default"))) void EXT_Idle(void) { Record("idle"); }
}
