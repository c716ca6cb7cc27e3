// G3 data of any shape re-coded by FNG3toG4 into output buffers of any size.
// Input: width (2 bytes), lines, output capacity (2 bytes), flags (bit 0 split, bit 1 end
// codes), start bit positions (low 3 bits input, next 3 output), G3 data.
#include <cstdint>
#include <cstring>
#include <vector>

#include "vx/trl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    int32_t width = 1 + ((data[0] | data[1] << 8) % 8000);
    int32_t lines = data[2];
    size_t cap = size_t(data[3] | data[4] << 8) % 20000;
    int16_t split = data[5] & 1, endCodes = (data[5] >> 1) & 1;
    int16_t inBit = data[6] & 7, outBit = (data[6] >> 3) & 7;
    // Exact-size copies: any access past either shows.
    std::vector<uint8_t> in(data + 7, data + size), out(cap);
    FNG3toG4Rec rec{int32_t(in.size()), width, lines, int32_t(cap), in.empty() ? nullptr : in.data(), inBit,
                    out.empty() ? nullptr : out.data(), outBit, endCodes, split};
    int32_t r = FNG3toG4(&rec);
    if (r > 0 || r < -4) __builtin_trap();
    if (rec.outputBytes < 0 || size_t(rec.outputBytes) > cap) __builtin_trap();
    if (!in.empty() && (rec.input < in.data() || rec.input > in.data() + in.size())) __builtin_trap();
    return 0;
}
