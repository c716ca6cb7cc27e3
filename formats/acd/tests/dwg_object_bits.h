// Hand-written R13 to R2000 objects for the readers' bit-level tests: the field forms of the
// bit stream, an object made current for a reader, and the registry filled by hand.
#pragma once

#include "dwg/dwg13prs_objects.h"
#include "dwg/dwg13prs_registry.h"
#include "dwg_bit_writer.h"

#include <cstring>
#include <string>

namespace dwgobj {

// The field forms of the R13 to R2000 bit stream, for objects written by hand.
struct W : dwgtest::BitWriter {
    void b(uint32_t v) { bits(v, 1); }
    void rl(uint32_t v) { raw({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
    void rd(double v) {
        uint8_t x[8];
        memcpy(x, &v, 8);
        for (uint8_t c : x) bits(c, 8);
    }
    void bl(uint32_t v) {
        if (v == 0) bits(2, 2);
        else if (v < 256) bits(1, 2), bits(v, 8);
        else bits(0, 2), rl(v);
    }
    void bd(double v) {
        if (v == 0) bits(2, 2);
        else if (v == 1) bits(1, 2);
        else bits(0, 2), rd(v);
    }
    // R2000's DD: the default kept, or the whole double.
    void dd(double v, double def) {
        if (v == def) bits(0, 2);
        else bits(3, 2), rd(v);
    }
    void h(uint8_t code, uint32_t value) {
        int n = 0;
        for (uint32_t v = value; v; v >>= 8) ++n;
        bits(code, 4), bits(uint32_t(n), 4);
        for (int i = n - 1; i >= 0; --i) bits((value >> (8 * i)) & 0xFF, 8);
    }
    // An R2000 name after the object start's bits: its length as the RC form of a BS.
    void shortName(const std::string& t) {
        bits(uint8_t(t.size()), 8);
        for (char c : t) bits(uint8_t(c), 8);
    }
};

inline Dwg13State& Reader(int32_t r2000) { return r2000 ? Dwg15() : Dwg13(); }

// The object in w made current for the reader: kind, handle (R2000: read already), pass.
inline Dwg13State& Load(int32_t r2000, const W& w, uint16_t kind, uint8_t phase, uint32_t handle = 0x40) {
    Dwg13State& s = Reader(r2000);
    acd_FreeEedList(s.entity.eedList);
    s.entity = AcdEntityHeader{};
    s.entity.kind = kind;
    s.context.phase = phase;
    s.context.objectHandle = Handle{0, handle};
    s.entity.handle = s.context.objectHandle;
    memset(s.body, 0, sizeof s.body);
    (r2000 ? dwg15_AttachBuffer : dwg13_AttachBuffer)(w.bytes.data(), int32_t(w.bytes.size()));
    (r2000 ? Dwg15() : Dwg13()).context.bits.objectDataSize = 0;
    if (r2000) dwg15_ResetOverrun();
    return s;
}

inline void Register(int32_t r2000, uint32_t handle, uint16_t kind, uint32_t* counter) {
    Dwg13State& s = Reader(r2000);
    s.context.objectHandle = Handle{0, handle};
    s.entity.kind = kind;
    (r2000 ? dwg15_RegisterObject : dwg13_RegisterObject)(counter);
}

inline void FreeRegistry(int32_t r2000) { (r2000 ? dwg15_FreeRegistry : dwg13_FreeRegistry)(); }

// The object start and common data of a model-space entity without extended data or
// reactors, its own handle first in R13/R14.
inline void EntityStart(W& w, int32_t r2000, uint32_t handle, uint16_t colour) {
    if (!r2000) {
        w.h(0, handle), w.bits(2, 2);
        w.b(0), w.rl(0), w.bits(2, 2), w.bl(0), w.b(0), w.b(0), w.bs(colour), w.bd(1), w.bs(0);
    } else {
        w.bits(2, 2), w.b(0), w.bits(2, 2), w.bl(0), w.b(0), w.bs(colour), w.bd(1), w.b(0), w.bits(0, 3), w.bs(0),
            w.bits(0, 8);
    }
}

} // namespace dwgobj
