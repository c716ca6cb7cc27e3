// CC1 line coding, shared by its two stages, the fuzzer and the benchmark.
#pragma once

#include <cstdint>

namespace vx::mark::cc1 {

// Codes `n` bytes into whole 32-bit little-endian words at `out` (room for 2 x n + 8
// bytes); the bytes written, a multiple of 4.
int32_t EncodeLine(const uint8_t* line, int32_t n, uint8_t* out);

// Decodes up to `lineBytes` bytes from `length` coded bytes into `out`, which has room
// for lineBytes + 8 bytes. A line that ends early (an
// invalid code or the data running out) is padded with its last value to the full length
// and `*bad` is set. The bytes written.
int32_t DecodeLine(const uint8_t* code, int64_t length, uint8_t* out, int32_t lineBytes, bool* bad);

} // namespace vx::mark::cc1
