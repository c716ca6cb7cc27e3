// Arrays and circles from a host through the geometry members' readers: any element type,
// dimension count, bounds and values give a finite area or length with S_OK, or a refusal,
// never a read past the array or a NaN.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "measpane_geometry.h"

using namespace os::com;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t kind = data[0], dims = uint8_t(data[1] % 3 + 1);
    const int32_t lower = int8_t(data[2]);
    data += 4;
    size -= 4;
    const VARTYPE vts[] = {VT_R8, VT_VARIANT, VT_I4, VT_BSTR};
    const VARTYPE vt = vts[kind % 4];
    const uint32_t count = uint32_t(size / 8 > 64 ? 64 : size / 8);
    SafeArrayBound bounds[3] = {{count, lower}, {1, 0}, {1, 0}};
    SafeArray* a = SafeArrayCreate(vt, dims, bounds);
    if (!a) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        double d;
        std::memcpy(&d, data + 8 * i, 8);
        if (vt == VT_R8) static_cast<double*>(a->data)[i] = d;
        else if (vt == VT_I4) static_cast<int32_t*>(a->data)[i] = int32_t(data[8 * i]);
        else if (vt == VT_VARIANT) static_cast<Variant*>(a->data)[i] = Variant::R8(d);
    }
    Variant v = Variant::OwnArray(a, vt);
    double area = 0;
    if (vx::measpane::PolygonAreaOf(&v, &area) == S_OK && !std::isfinite(area)) __builtin_trap();
    if (size >= 40) {
        double p[5];
        std::memcpy(p, data, sizeof p);
        double r = 0;
        if (vx::measpane::ArcLength(p[0], p[1], p[2], p[3], p[4], &r) == S_OK && !std::isfinite(r)) __builtin_trap();
        if (vx::measpane::PieArea(p[0], p[1], p[2], p[3], p[4], &r) == S_OK && !std::isfinite(r)) __builtin_trap();
    }
    return 0;
}
