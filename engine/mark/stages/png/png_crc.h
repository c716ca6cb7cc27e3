// The one CRC-32 table of PNG chunks (the standard's polynomial), shared by the PNG header
// writer and the IDAT chunk writer.
#pragma once

#include <array>
#include <cstddef>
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

// The table of eight bytes at once: entry [k][n] is byte n's CRC followed by k zero bytes.
inline constexpr std::array<std::array<uint32_t, 256>, 8> kPngCrc8 = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    t[0] = kPngCrc;
    for (int k = 1; k < 8; ++k)
        for (uint32_t n = 0; n < 256; ++n) t[size_t(k)][n] = (t[size_t(k) - 1][n] >> 8) ^ kPngCrc[t[size_t(k) - 1][n] & 0xFF];
    return t;
}();

// The running CRC (before its final inversion) over n more bytes, eight at a time.
inline uint32_t PngCrcUpdate(uint32_t c, const uint8_t* p, size_t n) {
    const auto& t = kPngCrc8;
    for (; n >= 8; p += 8, n -= 8) {
        const uint32_t a = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        const uint32_t b = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        c = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][b & 0xFF] ^
            t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
    }
    for (; n; ++p, --n) c = kPngCrc[(c ^ *p) & 0xFF] ^ (c >> 8);
    return c;
}

} // namespace vx::mark
