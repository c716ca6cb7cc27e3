// A driver's info block as a driver might fill it: any bytes, any length up to the block.
#include <cstdint>
#include <cstring>
#include <vector>

#include "isi_driver_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> block(ISI_DRIVER_INFO_SIZE, 0);
    memcpy(block.data(), data, size < block.size() ? size : block.size());
    std::vector<std::string> names;
    if (vx::isi::ParseDriverInfo(block.data(), block.size(), &names)) {
        if (names.size() > ISI_MAX_SCANNERS) __builtin_trap();
        for (const std::string& n : names)
            if (n.size() >= ISI_NAME_SIZE || n.empty()) __builtin_trap();
    }
    // A short block, as a caller with less room would hand it.
    std::vector<char> small(data, data + size);
    if (!small.empty()) vx::isi::ParseDriverInfo(small.data(), small.size(), &names);
    return 0;
}
