// The R2004 page decompressor. Every length and offset is checked against the source and the
// output before it is used: a damaged page fails, never reads or writes out of bounds.
#include "cbuffer.h"

#include <string.h>

namespace {

struct PageSource {
    const uint8_t* source;
    int32_t length;
    int32_t at = 0;

    bool ended() const { return at >= length; }
    uint8_t next() { return at < length ? source[at++] : (at++, uint8_t(0)); }
    uint8_t peek() const { return at < length ? source[at] : 0; }
    // Zero bytes add 255 each, the first other byte ends the run; -1 past the source's end.
    int64_t extended() {
        int64_t n = 0;
        for (;;) {
            if (at >= length) return -1;
            const uint8_t b = source[at++];
            if (b) return n + b;
            n += 255;
        }
    }
};

} // namespace

extern "C" int32_t cBuffer_Decompress(const uint8_t* source, int32_t sourceLength, uint8_t* output, int32_t capacity,
                                      int32_t* written) {
    if (written) *written = 0;
    if (!output || capacity < 0 || sourceLength < 0 || (!source && sourceLength > 0)) return -1;
    memset(output, 0, size_t(capacity));
    PageSource s{source, sourceLength};
    int64_t out = 0;
    uint8_t previous = 0;   // the byte whose low two bits give the next literal run
    while (!s.ended()) {
        int64_t literal = previous & 3;
        if (literal == 0 && s.peek() < 0x10) {
            const uint8_t code = s.next();
            if (code) {
                literal = code + 3;
            } else {
                const int64_t more = s.extended();
                if (more < 0) return -1;
                literal = 15 + 3 + more;
            }
        }
        if (literal > capacity - out) return -1;
        for (int64_t i = 0; i < literal; ++i) output[out++] = s.next();
        const uint8_t op = s.next();
        if (op == 0x11) break;
        if (out >= capacity) return -1;
        int64_t length = 0, offset = 0;
        if (op < 0x10 || op >= 0x40) {
            const uint8_t b = s.next();
            length = (op >> 4) - 1;
            offset = ((int64_t(b) << 2) | ((op >> 2) & 3)) + 1;
            previous = op;
        } else {
            const bool far = op < 0x20;
            const int mask = far ? 7 : 0x1F;
            length = op & mask;
            if (length == 0) {
                const int64_t more = s.extended();
                if (more < 0) return -1;
                length = mask + more;
            }
            length += 2;
            const uint8_t b1 = s.next(), b2 = s.next();
            offset = ((b1 >> 2) | (int64_t(b2) << 6)) + (far ? (int64_t(op & 8) << 11) + 0x4000 : 1);
            previous = b1;
        }
        if (offset > out || length < 0) return -1;
        if (length >= offset) {
            // Overlapping: byte by byte, as far as the output holds.
            for (int64_t i = 0; i < length && out < capacity; ++i, ++out) output[out] = output[out - offset];
        } else {
            if (length > capacity - out) return -1;
            memcpy(output + out, output + out - offset, size_t(length));
            out += length;
        }
    }
    if (written) *written = int32_t(out);
    return 0;
}
