// Fixed-order integers of the published bitmap layouts, read and written bytewise.
#pragma once

#include <cstdint>

namespace vx::mark::hdr {

// Builds 16- and 32-bit values from single bytes with shifts and splits them again the same way,
// so the result depends on neither the host's byte order nor the pointer's alignment. The caller
// must supply two or four bytes at b. The 16-bit writers keep only the low half of v.
inline uint32_t Be16(const uint8_t* b) { return uint32_t(b[0]) << 8 | b[1]; }
inline uint32_t Be32(const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }
inline uint32_t Le16(const uint8_t* b) { return uint32_t(b[1]) << 8 | b[0]; }
inline uint32_t Le32(const uint8_t* b) { return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]; }
inline void PutBe16(uint8_t* b, uint32_t v) { b[0] = uint8_t(v >> 8), b[1] = uint8_t(v); }
inline void PutBe32(uint8_t* b, uint32_t v) { b[0] = uint8_t(v >> 24), b[1] = uint8_t(v >> 16), b[2] = uint8_t(v >> 8), b[3] = uint8_t(v); }
inline void PutLe16(uint8_t* b, uint32_t v) { b[0] = uint8_t(v), b[1] = uint8_t(v >> 8); }
inline void PutLe32(uint8_t* b, uint32_t v) { b[0] = uint8_t(v), b[1] = uint8_t(v >> 8), b[2] = uint8_t(v >> 16), b[3] = uint8_t(v >> 24); }

} // namespace vx::mark::hdr
