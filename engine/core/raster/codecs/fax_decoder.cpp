// One- and two-dimensional fax line decoders. Every code is checked against the valid bits
// before it is used, so a line cut by the end of the buffer keeps only genuine changes.
#include "fax_decoder.h"

#include "fax_codes.h"

namespace vx::fax {
namespace {

inline LineResult Stuck(const BitSource& in, int needed) {
    return in.pos + uint64_t(needed) > in.limit ? kLineNeedMore : kLineBad;
}

// An EOL candidate (eleven zeros) at the position, or need-more / bad.
inline LineResult ZerosAt(const BitSource& in, uint32_t v) {
    if ((v >> 21) == 0) return in.pos + 12 > in.limit ? kLineNeedMore : kLineEol;
    return Stuck(in, 13);
}

// One run of a colour: make-up codes and a terminating code, at most `room` pixels.
inline LineResult ReadRun(BitSource& in, const RunEntry* table, int32_t room, int32_t& run) {
    run = 0;
    for (;;) {
        uint32_t v = in.Peek32();
        const RunEntry& e = table[v >> 19];
        if (e.run < 0) return ZerosAt(in, v);
        in.pos += e.bits;
        if (in.Over()) return kLineNeedMore;
        run += e.run;
        if (run > room) return kLineBad;
        if (!e.makeup) return kLineDone;
    }
}

} // namespace

LineResult Decode1D(BitSource& in, LineOut& out, int32_t width) {
    const int32_t term = width + 1;
    int32_t pos = 1;
    int colour = 0;
    for (;;) {
        int32_t run;
        LineResult r = ReadRun(in, colour ? kBlackLookup : kWhiteLookup, term - pos, run);
        if (r != kLineDone) return r;
        pos += run;
        if (pos >= term) return kLineDone;
        if (!out.Push(pos)) return kLineBad;
        colour ^= 1;
    }
}

LineResult Decode2D(BitSource& in, LineOut& out, const int32_t* ref, int32_t width) {
    const int32_t term = width + 1;
    int32_t a0 = 0; // 0: before the first pixel
    int colour = 0;
    int32_t i = 0; // ref index of b1; its parity follows the colour
    while (a0 < term) {
        while (ref[i] <= a0 && ref[i] < term) i += 2;
        const int32_t b1 = ref[i];
        uint32_t v = in.Peek32();
        const ModeEntry& m = kModeLookup[v >> 24];
        int32_t a1;
        switch (m.mode) {
        case kModePass:
            in.pos += 4;
            if (in.Over()) return kLineNeedMore;
            a0 = ref[i + 1];
            continue;
        case kModeHorizontal: {
            in.pos += 3;
            if (in.Over()) return kLineNeedMore;
            const int32_t start = a0 ? a0 : 1;
            int32_t r1, r2;
            LineResult r = ReadRun(in, colour ? kBlackLookup : kWhiteLookup, term - start, r1);
            if (r != kLineDone) return r == kLineEol ? kLineBad : r;
            a1 = start + r1;
            r = ReadRun(in, colour ? kWhiteLookup : kBlackLookup, term - a1, r2);
            if (r != kLineDone) return r == kLineEol ? kLineBad : r;
            const int32_t a2 = a1 + r2;
            if (a1 < term && !out.Push(a1)) return kLineBad;
            if (a2 < term && !out.Push(a2)) return kLineBad;
            a0 = a2;
            continue;
        }
        case kModeEscape:
            return ZerosAt(in, v);
        default:
            break;
        }
        static const int8_t kDelta[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
        in.pos += m.bits;
        if (in.Over()) return kLineNeedMore;
        a1 = b1 + kDelta[m.mode];
        if (a1 < (a0 ? a0 : 1) || a1 > term) return kLineBad;
        if (a1 < term && !out.Push(a1)) return kLineBad;
        a0 = a1;
        colour ^= 1;
        i = i ? i - 1 : 1;
    }
    return kLineDone;
}

int32_t SkipEol(BitSource& in) {
    uint64_t p = in.pos;
    int32_t zeros = 0;
    for (;;) {
        if (p >= in.limit) return -1;
        if ((p & 7) == 0 && p + 8 <= in.limit && in.data[p >> 3] == 0) {
            p += 8;
            zeros += 8;
            continue;
        }
        if ((in.data[p >> 3] >> (7 - (p & 7))) & 1) break;
        ++p;
        ++zeros;
    }
    if (zeros < 11) return 0;
    in.pos = p + 1;
    return 1;
}

bool SeekEol(BitSource& in) {
    uint64_t p = in.pos;
    int64_t zeros = 0;
    while (p < in.limit) {
        if ((p & 7) == 0 && p + 8 <= in.limit && in.data[p >> 3] == 0) {
            p += 8;
            zeros += 8;
            continue;
        }
        if ((in.data[p >> 3] >> (7 - (p & 7))) & 1) {
            if (zeros >= 11) {
                in.pos = p + 1;
                return true;
            }
            zeros = 0;
        } else {
            ++zeros;
        }
        ++p;
    }
    // Zeros at the end may be the start of the EOL: look at them again with more bytes.
    in.pos = p - uint64_t(zeros > 11 ? 11 : zeros);
    return false;
}

int32_t CloseLine(int32_t* t, int32_t n, int32_t width) {
    const int32_t term = width + 1;
    int32_t k = 0;
    while (k < n && t[k] < term && (k == 0 || t[k] > t[k - 1])) ++k;
    if (k & 1) t[k++] = term;
    for (int32_t j = 0; j < kTerminators; ++j) t[k + j] = term;
    return k;
}

} // namespace vx::fax
