// Shared parts of the small fixed-header formats (BMP, WBMP, PCX, the fax files): file
// positions, bytewise little-endian fields and the common layout of a one-strip header.
#pragma once

#include <cstdint>

#include "hel_internal.h"
#include "vx/flr.h"

namespace vx::hel::small {

inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Reads exactly n bytes; false on a short read.
bool ReadExact(OBJ_Object* f, uint8_t* to, uint32_t n);
// A fresh colour table of count colours (bits from the count), replacing h's.
SEL_CLOR* NewColours(Header* h, int64_t count);
// One strip at offset with byte count, lines x width, rows per strip and strip width set.
bool OneStrip(Header* h, uint32_t lines, uint32_t width, int64_t offset, uint32_t count);
// Writes n bytes; a short write logs 34055 unless quiet and gives -2403.
int32_t WriteAll(OBJ_Object* f, const uint8_t* p, uint32_t n, const char* module, bool quiet = false);
// Registers one family; a failure logs 34052 and gives -2410.
int32_t Register(int32_t family, int32_t name, uint16_t ident, uint16_t size, HEL_ReadProc r,
                 HEL_WriteProc w, HEL_CountProc c, const HEL_DefaultHeader* def, const char* module);

} // namespace vx::hel::small
