// The bit writer of the fax encoders, held in each stage's context, and the run coder.
#pragma once

#include <cstdint>
#include <vector>

#include "fax_codes.h"

namespace vx::fax {

struct BitWriter {
    std::vector<uint8_t> bytes; // whole bytes written
    uint64_t acc = 0;           // bits not yet in bytes, at the bottom
    int32_t count = 0;

    void Put(uint32_t code, int32_t bits) {
        acc = acc << bits | code;
        count += bits;
        while (count >= 8) {
            count -= 8;
            bytes.push_back(uint8_t(acc >> count));
        }
    }
    void Put(const Code& c) { Put(c.code, c.bits); }
    // Zero bits to the next byte boundary.
    void Align() {
        if (count) Put(0, 8 - count);
    }
    int32_t BitsInByte() const { return count; }
};

// A run: the 2560 code while whole 2560s fit, one make-up code for what is left of 64 or
// more, and the terminating code.
inline void PutRun(BitWriter& w, int32_t run, bool black) {
    while (run >= 2560) {
        w.Put(kExtMakeup[12]);
        run -= 2560;
    }
    if (run >= 64) {
        int32_t m = run / 64;
        w.Put(m <= 27 ? (black ? kBlackMakeup : kWhiteMakeup)[m - 1] : kExtMakeup[m - 28]);
        run -= m * 64;
    }
    w.Put((black ? kBlackTerm : kWhiteTerm)[run]);
}

// An input run table cut to what it may hold: strictly increasing transitions below
// width + 1, a black end closed at width + 1, four terminators. The transitions kept.
int32_t ReadTable(const uint8_t* data, uint32_t length, int32_t width, int32_t* out, int32_t cap);

// One T.6 two-dimensional line against its reference, both closed run tables of `width`.
void Encode2D(BitWriter& w, const int32_t* cur, const int32_t* ref, int32_t width);

} // namespace vx::fax
