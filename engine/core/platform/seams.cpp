/*
 * Turns what the os layer reports about version, folders and code page into the plain values the
 * platform core asks for, keeping no state between calls.
 */
#include "platform/seams.h"

#include "os/folders.h"
#include "os/sysinfo.h"
#include "os/text.h"

namespace vx::seam {

int32_t PlatformNumber() {
    os::sysinfo::Version v = os::sysinfo::GetVersion();
    if (!v.nt) {
        if (v.major != 4) return 0;
        if (v.minor == 0) return 1;
        if (v.minor == 90) return 3;
        return 2;
    }
    if (v.major != 5) return 4;
    return v.minor == 1 ? 6 : 5;
}

std::string EnginePath() {
    // The size test below keeps a bare "/" from becoming an empty path.
    std::string dir = os::folders::Engine();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

int32_t SystemCharset() { return 0; }

int32_t NotifyLanguageChanged(const void*) { return 0; }

uint32_t UICodePage() { return os::text::GetACP(); }

} // namespace vx::seam
