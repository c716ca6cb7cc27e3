// The input read as a stream of values: past its end every value reads as zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace osfuzz {

struct ByteReader {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
};

}  // namespace osfuzz
