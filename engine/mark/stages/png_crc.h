// The one CRC-32 table of PNG chunks (the standard's polynomial), shared by the PNG header
// writer and the IDAT chunk writer.
#pragma once

#include <array>
#include <cstdint>

namespace vx::mark {

inline constexpr std::array<uint32_t, 256> kPngCrc = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}();

} // namespace vx::mark
