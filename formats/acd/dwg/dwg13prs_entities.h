// What the entity decoders of the R13 to R2000 readers share: the R2000 thickness and
// extrusion forms, the common data and handle tail of either reader, and the decoders of the
// kinds with lists or embedded data (dwg13prs_lists.cpp).
#pragma once

#include "dwg13prs_fields.h"
#include "dwg13prs_objects.h"
#include "dwg13prs_tail.h"

namespace dwg13 {

// R2000 stores a thickness as one bit (1: 0.0) or a BD after it, an extrusion as one bit (1:
// the preset (0, 0, 1)) or three BD; R13/R14 as a plain BD and 3BD.
inline double thickness(const Bits& x) {
    if (!x.r2000) return x.bd();
    return x.b(1) ? 0.0 : x.bd();
}

inline void extrusion(const Bits& x, double* e) {
    if (x.r2000 && x.b(1)) {
        e[0] = e[1] = 0, e[2] = 1;
        return;
    }
    x.bds(e, 3);
}

// R2004 drawings are read by the R2000 reader with their own common data and references.
inline bool R2004(const Bits& x) { return x.r2000 && Is2004(Dwg15()); }

inline void common(bool r2000) {
    if (r2000 && Is2004(Dwg15())) dwg2004_ReadEntityCommon();
    else r2000 ? dwg15_ReadEntityCommon() : dwg13_ReadEntityCommon();
}

// The references begin where the object's data size says, whatever the decoder read before.
inline void tail(bool r2000) {
    Bits{r2000}.toHandles();
    if (r2000 && Is2004(Dwg15())) dwg2004_ReadHandleRefs();
    else r2000 ? dwg15_ReadHandleTail() : dwg13_ReadHandleTail();
}

// R2000's INSERT scale in two bits: 11 all 1.0, 10 one RD for all three, 01 x 1.0 and y, z
// defaulting to it, 00 an RD x and y, z defaulting to it.
inline void insertScale(const Bits& x, double* scale) {
    const uint32_t code = x.b(2);
    if (code == 3) {
        scale[0] = scale[1] = scale[2] = 1.0;
    } else if (code == 2) {
        scale[0] = scale[1] = scale[2] = x.rd();
    } else {
        scale[0] = code == 1 ? 1.0 : x.rd();
        scale[1] = dwg15_ReadBitDoubleDefault(scale[0]);
        scale[2] = dwg15_ReadBitDoubleDefault(scale[0]);
    }
}

// SAT text is stored with the bytes 33 to 125 mirrored (c becomes 159 - c) and tabs as spaces.
inline uint8_t SatByte(uint8_t c) {
    if (c >= 33 && c <= 125) return uint8_t(159 - c);
    return c == 9 ? ' ' : c;
}

// HATCH, LWPOLYLINE, SPLINE, LEADER, MLINE, MTEXT, IMAGE and WIPEOUT, OLE2FRAME, XRECORD and
// the ACIS bodies: 0, or -1 for an entity to skip (also for a kind without decoder).
int32_t DecodeListKind(Dwg13State& s, const Bits& x, uint16_t kind);

} // namespace dwg13
