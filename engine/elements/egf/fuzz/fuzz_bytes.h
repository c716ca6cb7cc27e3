// The fuzz targets' readers of their input: the drawing targets' big-endian numbers, the
// element targets' numbers in the machine's order; zeros past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vx/eel.h"
#include "vx/rmm.h"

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

struct NativeBytes {
    const uint8_t* p;
    size_t n;
    template <class T> T get() {
        T v{};
        size_t k = n < sizeof v ? n : sizeof v;
        memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
    EEL_POINT point() { return {get<int32_t>(), get<int32_t>()}; }
};

// count points read from b into a block of the memory manager; null for none.
inline EEL_POINT* Points(NativeBytes& b, uint32_t count) {
    if (!count) return nullptr;
    auto* p = static_cast<EEL_POINT*>(RMM_CallocName(count, sizeof(EEL_POINT), __FILE__, __LINE__));
    for (uint32_t i = 0; p && i < count; i++) p[i] = b.point();
    return p;
}

} // namespace vxfuzz
