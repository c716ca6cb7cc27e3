// Little-endian reads of the R12 reader from its current file; a short read gives zeros.
#pragma once

#include "dwgparse.h"
#include "vx/flr.h"

#include <string.h>

namespace dwg12io {

// Reads bytes, little-endian numbers and doubles from entry 0 of the shared state's files and
// moves within that file. The number readers go through bytes(), which fills what the file could
// not deliver with zeros, so they need no error path; a caller that must notice a short read
// compares the count bytes() returns. dwg12_SetFile has to run first, as seek() checks against the
// size it stored.
inline OBJ_Object* file() { return Dwg12().cursor.files[0]; }

inline int32_t bytes(void* to, int32_t n) {
    if (n <= 0) return 0;
    const int32_t got = file() ? FLR_Read(file(), to, n) : 0;
    const int32_t kept = got < 0 ? 0 : got;
    if (kept < n) memset(static_cast<uint8_t*>(to) + kept, 0, size_t(n - kept));
    return kept;
}

inline uint8_t rc() {
    uint8_t b = 0;
    bytes(&b, 1);
    return b;
}

inline uint16_t rs() {
    uint8_t b[2];
    bytes(b, 2);
    return uint16_t(b[0] | (b[1] << 8));
}

inline uint32_t rl() {
    uint8_t b[4];
    bytes(b, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

inline double rd() {
    uint8_t b[8];
    bytes(b, 8);
    double v = 0;
    FLR_FromIDouble(b, &v);
    return v;
}

// 0, or -1 for an offset past the end of the file.
inline int32_t seek(uint64_t offset) {
    // An offset equal to the size is accepted. The limit of 0x7FFFFFFF keeps the cast to int32_t
    // below from turning negative.
    if (!file() || offset > Dwg12().cursor.fileSize || offset > 0x7FFFFFFF) return -1;
    int32_t high = 0;
    FLR_Seek(file(), int32_t(offset), &high, FLR_SEEK_SET);
    return 0;
}

inline uint64_t tell() {
    if (!file()) return 0;
    int32_t high = 0;
    const int32_t low = FLR_Seek(file(), 0, &high, FLR_SEEK_CUR);
    return high < 0 ? 0 : (uint64_t(uint32_t(high)) << 32) | uint32_t(low);
}

inline void skip(int32_t n) {
    if (!file() || n <= 0) return;
    int32_t high = 0;
    FLR_Seek(file(), n, &high, FLR_SEEK_CUR);
}

} // namespace dwg12io
