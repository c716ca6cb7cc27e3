// The DIB writer's checks over any block: what they accept lies within the block.
#include <cstdint>
#include <cstring>
#include <vector>

#include "vx/isi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The block is copied so that reading one byte past it is seen.
    std::vector<uint8_t> block(data, data + size);
    uint32_t colours = 0;
    uint64_t image = 0, total = 0;
    if (ISI_CheckDib(block.data(), block.size(), &colours, &image, &total)) {
        if (colours > 256 || total < 14 || total - 14 > block.size()) __builtin_trap();
        // What the writer reads: every byte of header, table and bits.
        volatile uint8_t sum = 0;
        for (uint64_t i = 0; i < total - 14; ++i) sum = uint8_t(sum + block[size_t(i)]);
        (void)sum;
    }
    return 0;
}
