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

// The bits from `pos` on, left-aligned in a register, at least 32 of them: a code is looked
// up from the register and only every few codes is the buffer read again. The bytes read are
// those Peek32 reads, so the padding rule of BitSource holds as it is.
struct Bits {
    const uint8_t* data;
    uint64_t pos;
    uint64_t acc;
    int32_t have;
    Bits(const uint8_t* d, uint64_t p) : data(d), pos(p) { Fill(); }
    void Fill() {
        uint64_t v;
        memcpy(&v, data + (pos >> 3), 8);
        acc = __builtin_bswap64(v) << (pos & 7);
        have = 64 - int32_t(pos & 7);
    }
    uint32_t Peek32() const { return uint32_t(acc >> 32); }
    void Skip(int32_t n) { // n <= 32
        pos += uint64_t(n);
        acc <<= n;
        have -= n;
        if (have < 32) Fill();
    }
};

// ReadRun over the register, for the runs of a two-dimensional line: where ReadRun finds an
// EOL this answers kLineBad, as an EOL cannot stand inside such a line.
inline LineResult ReadRunBits(Bits& b, uint64_t limit, const RunEntry* table, int32_t room, int32_t& run) {
    run = 0;
    for (;;) {
        const uint32_t v = b.Peek32();
        const RunEntry& e = table[v >> 19];
        if (e.run < 0) {
            // As ZerosAt, with kLineBad for an EOL.
            if ((v >> 21) == 0) return b.pos + 12 > limit ? kLineNeedMore : kLineBad;
            return b.pos + 13 > limit ? kLineNeedMore : kLineBad;
        }
        b.Skip(e.bits);
        if (b.pos > limit) return kLineNeedMore;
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

// The mode lookup with each vertical code's offset beside it, so that the offset is read
// with the mode rather than after it. Four bytes an entry: the index scales in the load
// itself, and the load is on the chain from one code to the next.
struct alignas(4) ModeStep {
    uint8_t mode;
    uint8_t bits;
    int8_t delta;
    uint8_t unused;
};

struct ModeSteps {
    ModeStep e[256];
    ModeSteps() {
        static const int8_t kDelta[] = {0, 0, 0, 1, 2, 3, -1, -2, -3, 0};
        for (int32_t i = 0; i < 256; ++i) {
            const ModeEntry m = kModeLookup[i];
            e[i] = {m.mode, m.bits, m.mode < sizeof kDelta ? kDelta[m.mode] : int8_t(0), 0};
        }
    }
};

LineResult Decode2D(BitSource& in, LineOut& out, const int32_t* ref, int32_t width) {
    static const ModeSteps steps; // built at first use: the code tables are built at load
    const int32_t term = width + 1;
    const uint64_t limit = in.limit;
    Bits b(in.data, in.pos);
    // The line's transitions live in locals: a store into the line could otherwise alias them.
    int32_t* const t = out.t;
    const int32_t cap = out.cap;
    int32_t n = out.n;
    int32_t a0 = 0; // 0: before the first pixel
    int colour = 0;
    int32_t i = 0; // ref index of b1; its parity follows the colour
    LineResult result = kLineDone;
    int32_t last = n ? t[n - 1] : 0; // t[n - 1] in a register
    auto push = [&](int32_t v) { // as LineOut::Push: v is at least 1, so last 0 is no line
        if (last == v) {
            --n;
            last = n ? t[n - 1] : 0;
            return true;
        }
        if (n >= cap) return false;
        t[n++] = v;
        last = v;
        return true;
    };
    while (a0 < term) {
        // The terminators are above a0, so they stop the search.
        while (ref[i] <= a0) i += 2;
        const int32_t b1 = ref[i];
        const uint32_t v = b.Peek32();
        const ModeStep m = steps.e[v >> 24];
        if (m.mode >= kModeV0 && m.mode <= kModeVL3) {
            b.Skip(m.bits);
            if (b.pos > limit) {
                result = kLineNeedMore;
                break;
            }
            const int32_t a1 = b1 + m.delta;
            if (a1 < (a0 ? a0 : 1) || a1 > term || (a1 < term && !push(a1))) {
                result = kLineBad;
                break;
            }
            a0 = a1;
            colour ^= 1;
            i = i ? i - 1 : 1;
            continue;
        }
        if (m.mode == kModePass) {
            b.Skip(4);
            if (b.pos > limit) {
                result = kLineNeedMore;
                break;
            }
            a0 = ref[i + 1];
            continue;
        }
        if (m.mode == kModeHorizontal) {
            b.Skip(3);
            if (b.pos > limit) {
                result = kLineNeedMore;
                break;
            }
            const int32_t start = a0 ? a0 : 1;
            int32_t r1, r2;
            result = ReadRunBits(b, limit, colour ? kBlackLookup : kWhiteLookup, term - start, r1);
            if (result != kLineDone) break;
            const int32_t a1 = start + r1;
            result = ReadRunBits(b, limit, colour ? kWhiteLookup : kBlackLookup, term - a1, r2);
            if (result != kLineDone) break;
            const int32_t a2 = a1 + r2;
            if ((a1 < term && !push(a1)) || (a2 < term && !push(a2))) {
                result = kLineBad;
                break;
            }
            a0 = a2;
            continue;
        }
        // kModeEscape
        in.pos = b.pos;
        out.n = n;
        return ZerosAt(in, v);
    }
    in.pos = b.pos;
    out.n = n;
    return result;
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

int32_t CloseLine(int32_t* t, int32_t n, int32_t width, bool increasing) {
    const int32_t term = width + 1;
    // Lines are mostly increasing below the terminator: one pass without early exits tells
    // so, and only a line that is not is walked to its first bad entry.
    int32_t bad = 0;
    if (!increasing) {
        bad = n > 0 && t[n - 1] >= term;
        for (int32_t j = 1; j < n; ++j) bad |= t[j] <= t[j - 1];
    }
    int32_t k = n;
    if (bad) {
        k = 0;
        while (k < n && t[k] < term && (k == 0 || t[k] > t[k - 1])) ++k;
    }
    if (k & 1) t[k++] = term;
    for (int32_t j = 0; j < kTerminators; ++j) t[k + j] = term;
    return k;
}

} // namespace vx::fax
