// Profile readers and one write over an arbitrary file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "os/profile.h"

namespace {
std::string TempFile() {
    const char* t = getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/vx_fuzz_profile_" + std::to_string(getpid()) + ".ini";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = TempFile();
    FILE* f = fopen(file.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    namespace pf = os::profile;
    auto names = pf::GetSectionNames(file);
    // A section name taken from the input reaches the repeated-section paths too.
    std::string section = names.empty() ? std::string("s") : names.front();
    auto pairs = pf::GetSection(file, section);
    std::string key = pairs.empty() ? std::string("k") : pairs.front().first;
    pf::GetString(file, section, key, "");
    pf::GetInt(file, section, key, 0);
    pf::WriteString(file, section, key, "value");
    pf::GetString(file, section, key, "");
    unlink(file.c_str());
    return 0;
}
