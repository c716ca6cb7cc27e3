// The R2004 page decompressor over any stream and output capacity (the first two bytes): no
// read past the stream, no write past the capacity, no hang.
#include "dwg/cbuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t capacity = int32_t(data[0] | (data[1] << 8));
    // Exactly the stream's bytes and the capacity's, so that the sanitizer sees any step past.
    std::vector<uint8_t> source(data + 2, data + size);
    std::vector<uint8_t> output(static_cast<size_t>(capacity));
    int32_t written = 0;
    const int32_t r = cBuffer_Decompress(source.data(), int32_t(source.size()), capacity ? output.data() : nullptr,
                                         capacity, &written);
    if (r == 0 && (written < 0 || written > capacity)) __builtin_trap();
    return 0;
}
