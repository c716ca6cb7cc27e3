// A fuzz input read as a script: bytes, bounded counts and doubles (NaN, infinities, 0, 1, small
// fractions and raw eight-byte values as they fall). Shared by the harnesses that drive the
// medium 3D interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct Script {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
    int32_t Count(int32_t max) { return int32_t(Byte() % uint32_t(max + 1)); }
    double Real() {
        const uint8_t k = Byte();
        switch (k % 8) {
        case 0: return __builtin_nan("");
        case 1: return __builtin_inf();
        case 2: return 0.0;
        case 3: return 1.0;
        default: {
            double d = 0;
            const size_t take = n < sizeof d ? n : sizeof d;
            std::memcpy(&d, p, take);
            p += take, n -= take;
            return (k & 8) ? d : double(int8_t(k)) / 4;
        }
        }
    }
    std::vector<double> Reals(size_t count) {
        std::vector<double> v(count);
        for (double& d : v) d = Real();
        return v;
    }
};
