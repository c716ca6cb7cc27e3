// Line decoders of one- and two-dimensional fax coding over a byte buffer, into run tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace vx::fax {

enum LineResult { kLineDone, kLineNeedMore, kLineBad, kLineEol };

// Bits of a buffer, first bit the top bit of the first byte. The buffer must be followed by
// kPad readable zero bytes: codes are looked up past the valid end and then refused.
struct BitSource {
    static constexpr int kPad = 16;
    const uint8_t* data = nullptr;
    uint64_t limit = 0; // valid bits
    uint64_t pos = 0;

    uint32_t Peek32() const { // the next 32 bits at the top
        uint64_t v;
        memcpy(&v, data + (pos >> 3), 8);
        return uint32_t((__builtin_bswap64(v) << (pos & 7)) >> 32);
    }
    bool Over() const { return pos > limit; }
};

// Line buffers hold this many transitions besides the terminators: more is bad data.
constexpr int32_t kMaxTransitions = 64000;
// Transitions a line of `width` pixels can have, within the buffers' bound.
inline int32_t LineCap(int32_t width) { return width + 1 < kMaxTransitions ? width + 1 : kMaxTransitions; }
constexpr int32_t kMaxWidth = 500000;
constexpr int32_t kTerminators = 4;

// One line being decoded: transitions so far, 1-based, strictly increasing.
struct LineOut {
    int32_t* t;
    int32_t cap; // transitions the buffer holds besides the terminators
    int32_t n = 0;
    bool Push(int32_t v) { // a zero-length run cancels the change before it
        if (n && t[n - 1] == v) {
            --n;
            return true;
        }
        if (n >= cap) return false;
        t[n++] = v;
        return true;
    }
};

// Decodes one one-dimensional line of `width` pixels. On kLineEol the position is left at
// the EOL. The transitions written so far stay in `out` whatever the result.
LineResult Decode1D(BitSource& in, LineOut& out, int32_t width);
// Decodes one two-dimensional line against `ref` (transitions ended by terminators). On
// kLineEol the position is left at the EOL.
LineResult Decode2D(BitSource& in, LineOut& out, const int32_t* ref, int32_t width);
// An EOL (eleven or more zero bits and a 1) at the position: skips it and answers true;
// 0 when none begins here, -1 when the valid bits end inside the zeros.
int32_t SkipEol(BitSource& in);
// Moves on bit by bit to just after the next EOL; false when the valid bits end first.
bool SeekEol(BitSource& in);
// Closes a line: cuts it after its last rising transition below the terminator, adds the
// closing change of a black end and the terminators; the count of transitions.
// `increasing`: the caller knows the line rises throughout below the terminator, as the
// one- and two-dimensional decoders' finished lines do, so it is not walked.
int32_t CloseLine(int32_t* t, int32_t n, int32_t width, bool increasing = false);

// Lines the fax decoding stages have decoded in this process: how tests tell that a page
// was decoded once.
int64_t DecodedLines();

} // namespace vx::fax
