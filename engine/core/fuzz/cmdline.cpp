// Command lines from the settings split into argument vectors.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../platform/imh_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    for (const std::string& arg : vx::imh::SplitCommandLine(line)) total += arg.size();
    if (total > line.size()) __builtin_trap();   // an argument never holds more than the line
    return 0;
}
