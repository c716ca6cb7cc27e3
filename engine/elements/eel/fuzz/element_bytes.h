// The element fuzz targets' reader of their input: numbers in the machine's order, zeros past
// the end, and point lists read into blocks of the memory manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vx/eel.h"
#include "vx/rmm.h"

namespace vxfuzz {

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
