// The drawing fuzz targets' reader of their input: big-endian numbers, zeros past the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxfuzz {

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint32_t U8() { return n ? (--n, *p++) : 0; }
    uint32_t U16() { return U8() << 8 | U8(); }
    int32_t I32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | U8();
        return int32_t(v);
    }
    // A dash or gap length: whole or quarter units, either sign.
    double Len() { return double(int8_t(U8())) * (U8() & 1 ? 1.0 : 0.25); }
};

} // namespace vxfuzz
