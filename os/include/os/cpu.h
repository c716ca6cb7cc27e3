// Processor features, asked by a routine at its first call. The compiler's own feature test
// brings a constructor into each library that uses it, which questions the processor at every
// load of that library (each question traps under a hypervisor), whether or not the routine
// ever runs.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>

namespace os::cpu {

inline bool Leaf1(unsigned bit) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit) != 0;
}

inline bool HasSsse3() { return Leaf1(bit_SSSE3); }
inline bool HasSse41() { return Leaf1(bit_SSE4_1); }
inline bool HasPopcnt() { return Leaf1(bit_POPCNT); }

// The 256-bit registers count only where the system saves them on a switch.
inline bool HasAvx2() {
    if (!Leaf1(bit_OSXSAVE) || !Leaf1(bit_AVX)) return false;
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6) != 6) return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2) != 0;
}

// The 512-bit registers and their masks saved on a switch, with byte compression (VBMI2) and
// the bit-matrix byte instructions (GFNI), and with them AVX2, BMI and POPCNT: two questions
// for all of them.
inline bool HasAvx512Vbmi2Gfni() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX) || !(c & bit_POPCNT)) return false;
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 0xE6) != 0xE6) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & bit_AVX2) && (b & bit_BMI) && (b & bit_AVX512F) && (b & bit_AVX512BW) && (c & bit_AVX512VBMI2) &&
           (c & bit_GFNI);
}

inline bool HasBmi() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_BMI) != 0;
}

} // namespace os::cpu
#endif
