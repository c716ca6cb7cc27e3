// One-dimensional fax lines re-coded as two-dimensional horizontal-mode pairs, code word by
// code word, without building pixels. The reader and writer belong to the call, so calls on
// different records may run side by side.
#include "fax_codes.h"

#include "vx/trl.h"

namespace {

using namespace vx::fax;

enum : int32_t { kDone = 0, kBadWhite = -1, kBadBlack = -2, kInputOut = -3, kOutputFull = -4 };

// Bits of the input, first bit in the top bit. Nothing past the input's last byte is read:
// a code word that would need such bits ends the walk.
struct Reader {
    const uint8_t* data;
    uint64_t bits;  // bits in the input
    uint64_t pos;   // bit position from data

    uint32_t Peek13() const {
        uint64_t byte = pos >> 3;
        uint64_t have = bits >> 3;
        uint32_t w = 0;
        if (byte + 3 <= have) {
            w = uint32_t(data[byte]) << 16 | uint32_t(data[byte + 1]) << 8 | data[byte + 2];
        } else {
            for (uint64_t i = 0; i < 3; ++i)
                w = w << 8 | (byte + i < have ? data[byte + i] : 0u);
        }
        return (w >> (11 - (pos & 7))) & 0x1FFF;
    }
    bool Bit(bool& b) {
        if (pos >= bits) return false;
        b = (data[pos >> 3] >> (7 - (pos & 7))) & 1;
        ++pos;
        return true;
    }
};

// Bits into the output, first bit in the top bit. The bits after the position in a byte
// already begun are always clear, so a code is ORed into such a byte and later bytes are set.
struct Writer {
    uint8_t* data;
    uint64_t cap;  // bits the buffer holds
    uint64_t pos;
    bool full = false;

    bool Put(uint32_t code, int32_t len) {
        if (full || pos + uint64_t(len) > cap) {
            full = true;
            return false;
        }
        uint64_t byte = pos >> 3;
        int32_t off = int32_t(pos & 7);
        uint32_t v = code << (24 - off - len);
        // A byte entered at its first bit has not been written yet.
        data[byte] = off ? uint8_t(data[byte] | v >> 16) : uint8_t(v >> 16);
        int32_t used = off + len;
        if (used > 8) data[byte + 1] = uint8_t(v >> 8);
        if (used > 16) data[byte + 2] = uint8_t(v);
        pos += uint64_t(len);
        return true;
    }
    bool Put(const Code& c) { return Put(c.code, c.bits); }
    // Back to an earlier position; what was written after it is cleared as it is rewritten.
    void Rewind(uint64_t to) {
        pos = to;
        full = false;
        if (to & 7) data[to >> 3] &= uint8_t(0xFF00 >> (to & 7));
    }
    bool PutRun(int32_t run, bool black) {
        while (run >= 2560) {
            if (!Put(kExtMakeup[12])) return false;
            run -= 2560;
        }
        if (run >= 64) {
            int32_t m = run / 64;
            if (!Put(m <= 27 ? (black ? kBlackMakeup : kWhiteMakeup)[m - 1] : kExtMakeup[m - 28]))
                return false;
            run -= m * 64;
        }
        return Put((black ? kBlackTerm : kWhiteTerm)[run]);
    }
};

const Code kHorizontal = {0, 3, 1};

// The code words of one run, copied as read. `room` is what is left of the input line: a run
// that passes it is as invalid as a bad code word.
int32_t CopyRun(Reader& r, Writer* w, bool black, int32_t room, int32_t& run) {
    const RunEntry* table = black ? kBlackLookup : kWhiteLookup;
    const int32_t bad = black ? kBadBlack : kBadWhite;
    run = 0;
    for (;;) {
        uint32_t peek = r.Peek13();
        const RunEntry& e = table[peek];
        if (e.run < 0) return r.pos + 13 > r.bits && e.run == kRunInvalid ? kInputOut : bad;
        if (r.pos + e.bits > r.bits) return kInputOut;
        if (run + e.run > room) return bad;
        if (w && !w->Put(peek >> (13 - e.bits), e.bits)) return kOutputFull;
        r.pos += e.bits;
        run += e.run;
        if (!e.makeup) return kDone;
    }
}

// Zero bits from the position on and whether a one follows them inside the input.
uint64_t Zeros(const Reader& r, uint64_t& at, bool& one) {
    uint64_t zeros = 0;
    one = false;
    while (at < r.bits) {
        if ((at & 7) == 0 && at + 8 <= r.bits && r.data[at >> 3] == 0) {
            at += 8;
            zeros += 8;
            continue;
        }
        if ((r.data[at >> 3] >> (7 - (at & 7))) & 1) {
            one = true;
            return zeros;
        }
        ++at;
        ++zeros;
    }
    return zeros;
}

// Past the next EOL (at least 11 zero bits and a one) and any that follow it at once: no
// code word starts with that many zeros.
bool SkipEol(Reader& r) {
    for (;;) {
        bool one;
        uint64_t zeros = Zeros(r, r.pos, one);
        if (!one) return false;
        ++r.pos;
        if (zeros >= 11) break;
    }
    for (;;) {
        uint64_t at = r.pos;
        bool one;
        if (Zeros(r, at, one) < 11 || !one) return true;
        r.pos = at + 1;
    }
}

} // namespace

VX_BEGIN_DECLS

VX_EXPORT int32_t FNG3toG4(FNG3toG4Rec* rec) {
    if (!rec) return kInputOut;
    const int32_t width = rec->width;
    Reader r{rec->input, rec->input && rec->inputLength > 0 ? uint64_t(rec->inputLength) * 8 : 0,
             uint64_t(rec->inputBit & 7)};
    if (r.pos > r.bits) r.pos = r.bits;
    const uint64_t outBit = uint64_t(rec->outputBit & 7);
    uint64_t capBits = rec->output && rec->outputBytes > 0 ? uint64_t(rec->outputBytes) * 8 : 0;
    Writer w{rec->output, capBits, capBits ? outBit : 0};
    // The bits still to come in the first byte start clear; those already written stay.
    if (capBits) rec->output[0] &= uint8_t(0xFF00 >> outBit);

    int32_t subWidth = width, parts = 1;
    if (rec->split) {
        while (subWidth > 1760) {
            subWidth /= 2;
            parts *= 2;
        }
    }
    const int32_t lines = rec->lines;
    int32_t result = kDone, done = 0;
    if (width <= 0 || subWidth <= 0) result = kBadWhite;

    for (; result == kDone && done < lines; ++done) {
        // The last pair of the previous input line of this line: where its 001 ended, its runs.
        uint64_t joinAt = 0;
        int32_t joinWhite = 0, joinBlack = 0;
        for (int32_t part = 0; part < parts && result == kDone; ++part) {
            // The last part takes what halving left over.
            const int32_t partWidth = part == parts - 1 ? width - subWidth * (parts - 1) : subWidth;
            if (!SkipEol(r)) {
                result = kInputOut;
                break;
            }
            int32_t sum = 0;
            bool first = true;
            while (sum < partWidth) {
                int32_t white = 0, black = 0;
                if (part > 0 && first) {
                    // Read the pair without writing it, then write it joined to the one before.
                    result = CopyRun(r, nullptr, false, partWidth - sum, white);
                    if (result == kDone && sum + white < partWidth)
                        result = CopyRun(r, nullptr, true, partWidth - sum - white, black);
                    if (result != kDone) break;
                    w.Rewind(joinAt);
                    bool ok;
                    if (joinBlack > 0 && white == 0) {
                        joinBlack += black;
                        ok = w.PutRun(joinWhite, false) && w.PutRun(joinBlack, true);
                    } else if (joinBlack == 0) {
                        joinWhite += white;
                        joinBlack = black;
                        ok = w.PutRun(joinWhite, false) && w.PutRun(joinBlack, true);
                    } else {
                        ok = w.PutRun(joinWhite, false) && w.PutRun(joinBlack, true) &&
                             w.Put(kHorizontal);
                        joinAt = w.pos;
                        joinWhite = white;
                        joinBlack = black;
                        ok = ok && w.PutRun(white, false) && w.PutRun(black, true);
                    }
                    if (!ok) {
                        result = kOutputFull;
                        break;
                    }
                    first = false;
                    sum += white + black;
                    continue;
                }
                first = false;
                if (!w.Put(kHorizontal)) {
                    result = kOutputFull;
                    break;
                }
                joinAt = w.pos;
                result = CopyRun(r, &w, false, partWidth - sum, white);
                if (result == kDone) {
                    if (sum + white >= partWidth) {
                        if (!w.Put(kBlackTerm[0])) result = kOutputFull;
                    } else {
                        result = CopyRun(r, &w, true, partWidth - sum - white, black);
                    }
                }
                if (result != kDone) break;
                joinWhite = white;
                joinBlack = black;
                sum += white + black;
            }
        }
    }
    if (result == kDone && rec->endCodes) {
        for (int i = 0; i < 3; ++i)
            if (!w.Put(kEol)) result = kOutputFull;
    }
    if (result != kDone && done > 0) --done; // the line being read was not converted
    rec->lines = done - 1;
    rec->input += r.pos >> 3;
    rec->inputBit = int16_t(r.pos & 7);
    if (capBits) {
        rec->outputBytes = int32_t((w.pos + 7) / 8);
        rec->output += w.pos >> 3;
        rec->outputBit = int16_t(w.pos & 7);
    } else {
        rec->outputBytes = 0;
    }
    return result;
}

VX_END_DECLS
