// The registry file read, queried and written back over arbitrary bytes: lines it cannot
// read must come back unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "os/folders.h"
#include "os/registry.h"
#include "temp_dir.h"

namespace {
std::string Folder() {
    return vxtest::MakeProcessTempDir("vx_fuzz_registry_");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The folder is made on the first run and kept for the process, so each run overwrites the
    // same registry file.
    static const std::string dir = Folder();
    namespace reg = os::registry;
    os::folders::SetAppData(dir);
    reg::ResetAll();
    const std::string file = reg::FilePath();
    if (FILE* f = fopen(file.c_str(), "wb")) {
        fwrite(data, 1, size, f);
        fclose(f);
    }
    char buf[64];
    int32_t n = int32_t(sizeof buf);
    // The result is ignored because the input decides whether this key exists.
    reg::RegQueryValueA(reg::HKEY_CURRENT_USER, "Software\\Classes\\A", buf, &n);
    reg::HKEY k = 0;
    if (reg::RegCreateKeyExA(reg::HKEY_CLASSES_ROOT, "CLSID\\X", &k, nullptr) == reg::ERROR_SUCCESS) {
        // The value holds a real backslash and a tab, so it comes back whole only if both survive
        // being written to the file.
        reg::RegSetValueA(k, "", reg::REG_SZ, "v\\a\tb");
        reg::RegCloseKey(k);
    }
    // Resetting between the write and the query means the value has to outlast the reset, whatever
    // lines the input put in the file.
    reg::ResetAll();
    // The earlier query may have changed n, so it is set to the full 64 again.
    n = int32_t(sizeof buf);
    if (reg::RegQueryValueA(reg::HKEY_CLASSES_ROOT, "CLSID\\X", buf, &n) != reg::ERROR_SUCCESS ||
        std::string(buf) != "v\\a\tb")
        abort();
    unlink(file.c_str());
    reg::ResetAll();
    return 0;
}
