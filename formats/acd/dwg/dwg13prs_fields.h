// The field readers of one R13 to R2000 reader chosen at run time, so that what both readers
// read alike is written once over either reader's bit stream.
#pragma once

#include "dwg13prs.h"

namespace dwg13 {

struct Bits {
    bool r2000;
    uint32_t b(int32_t n) const { return r2000 ? dwg15_ReadBits(n) : dwg13_ReadBits(n); }
    uint8_t rc() const { return r2000 ? dwg15_ReadRawChar() : dwg13_ReadRawChar(); }
    uint16_t rs() const { return r2000 ? dwg15_ReadRawShort() : dwg13_ReadRawShort(); }
    uint32_t rl() const { return r2000 ? dwg15_ReadRawLong() : dwg13_ReadRawLong(); }
    double rd() const { return r2000 ? dwg15_ReadRawDouble() : dwg13_ReadRawDouble(); }
    uint16_t bs() const { return r2000 ? dwg15_ReadBitShort() : dwg13_ReadBitShort(); }
    uint32_t bl() const { return r2000 ? dwg15_ReadBitLong() : dwg13_ReadBitLong(); }
    double bd() const { return r2000 ? dwg15_ReadBitDouble() : dwg13_ReadBitDouble(); }
    void t(char* to = nullptr, uint16_t cap = 0) const {
        char scratch[2];
        if (!to) to = scratch, cap = 2;
        if (r2000) dwg15_ReadText(to, cap);
        else dwg13_ReadText(to, cap);
    }
    uint8_t h(Handle* out = nullptr) const {
        Handle x{};
        const uint8_t code = r2000 ? dwg15_ReadHandleRef(&x) : dwg13_ReadHandleRef(&x);
        if (out) *out = x;
        return code;
    }
    void skip(int32_t n) const {
        if (r2000) dwg15_SkipBytes(n);
        else dwg13_SkipBytes(n);
    }
    void bds(double* to, int n) const {
        for (int i = 0; i < n; ++i) {
            const double v = bd();
            if (to) to[i] = v;
        }
    }
    void rds(double* to, int n) const {
        for (int i = 0; i < n; ++i) {
            const double v = rd();
            if (to) to[i] = v;
        }
    }
    // The rest of a BL or a BS whose 2-bit code was read already.
    uint32_t blRest(uint32_t code) const { return code == 0 ? rl() : code == 1 ? rc() : 0; }
    uint16_t bsRest(uint32_t code) const { return code == 0 ? rs() : code == 1 ? rc() : code == 2 ? 0 : 256; }
    // n raw bytes at once from the buffer (zero past the bytes held), as n RC would read them;
    // a run past the object's limit is read byte by byte, so that its rules apply.
    void bytes(uint8_t* to, uint32_t n) const {
        DwgBitReader& r = reader();
        const uint32_t at = r.bitPosition;
        if (!r.buffer || uint64_t(at) + uint64_t(n) * 8 > r.bitLimit) {
            for (uint32_t i = 0; i < n; ++i) to[i] = rc();
            return;
        }
        const uint8_t* p = r.buffer + at / 8;
        const uint32_t shift = at % 8;
        auto byteAt = [&](const uint8_t* q) { return q < r.end ? uint32_t(*q) : 0u; };
        for (uint32_t i = 0; i < n; ++i)
            to[i] = uint8_t(shift ? (byteAt(p + i) << shift | byteAt(p + i + 1) >> (8 - shift)) : byteAt(p + i));
        seek(at + n * 8);
    }
    // n text bytes, at most cap - 1 kept, zero-ended.
    void chars(uint32_t n, char* to, uint32_t cap) const {
        for (uint32_t i = 0; i < n; ++i) {
            const char c = char(rc());
            if (to && i + 1 < cap) to[i] = c;
        }
        if (to && cap) to[n < cap ? n : cap - 1] = 0;
    }
    void attach(const uint8_t* data, int32_t held) const {
        if (r2000) dwg15_AttachBuffer(data, held);
        else dwg13_AttachBuffer(data, held);
    }
    DwgBitReader& reader() const { return r2000 ? *dwg15_BitReader() : *dwg13_BitReader(); }
    // Bits left before the object's limit (0 past it).
    uint32_t left() const {
        const DwgBitReader& r = reader();
        return r.bitPosition < r.bitLimit ? r.bitLimit - r.bitPosition : 0;
    }
    // Whether count fields of at least bitsEach bits each can still come from the object: a
    // count that sizes an array is held to it before anything is allocated.
    bool fits(uint64_t count, uint32_t bitsEach) const { return count * bitsEach <= left(); }
    // The reader moved to an absolute bit position of the object.
    void seek(uint32_t position) const {
        DwgBitReader& r = reader();
        r.accumulator = 0, r.bitsHeld = 0;
        const uint32_t byte = position / 8;
        r.readPointer = r.buffer ? (r.buffer + byte < r.end ? r.buffer + byte : r.end) : nullptr;
        r.bitPosition = byte * 8;
        b(int32_t(position % 8));
    }
    // To where the object's data size says its handle references begin; a size outside the
    // object leaves the position alone.
    void toHandles() const {
        const DwgBitReader& r = reader();
        if (r.objectDataSize > 0 && r.objectDataSize <= r.bitLimit && r.objectDataSize != r.bitPosition)
            seek(r.objectDataSize);
    }
};

} // namespace dwg13
