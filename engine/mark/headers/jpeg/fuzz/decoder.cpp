// The decoder program's decoding, in process: any bytes as a JPEG file, within a small
// memory budget; a bitmap that comes out is whole, also for data cut short.
#include <cstdio>
#include <cstring>
#include <vector>

#include "jpeg_to_bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > (1u << 20)) return 0;
    static const int64_t available = vx::decoder::MemAvailable();
    if (available == 0) __builtin_trap();
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    std::vector<uint8_t> bmp;
    const int r = vx::decoder::ToBitmap(f, int64_t(64) << 20, bmp);
    fclose(f);
    // Data cut short still give the whole bitmap.
    const bool made = r == vx::decoder::kDecoded || r == vx::decoder::kCutShort;
    if (!made && r != vx::decoder::kBadData && r != vx::decoder::kTooLarge) __builtin_trap();
    if (!made) {
        if (!bmp.empty()) __builtin_trap();
        return 0;
    }
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') __builtin_trap();
    uint32_t total = 0, offset = 0;
    memcpy(&total, bmp.data() + 2, 4);
    memcpy(&offset, bmp.data() + 10, 4);
    if (total != bmp.size() || offset > total) __builtin_trap();
    return 0;
}
