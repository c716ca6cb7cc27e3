// Deflate decoding: the resumable decoder, the stage that turns zlib streams into raw line
// bytes with restart points in the raster store, and the pull reader over one block.
#include "lz772raw.h"

#include <algorithm>
#include <cstring>

#include "mark_stages.h"
#include "stage_util.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace vx::mark::lz77 {

namespace {

enum State : int32_t {
    kHeader, kBlock, kStoredLen, kStoredCopy, kDynHead, kDynClen, kDynLens, kCodes, kLenExtra,
    kDist, kDistExtra, kDone, kFailed, kSkip
};

// Table entries: bits 0-7 the bits to drop, 8-15 the kind (with extra bits or a sub-table's
// index width), 16-31 the value.
enum Op : uint32_t {
    kOpLiteral = 0, kOpEnd = 1, kOpBad = 2, kOpInvalid = 3, kOpBase = 16, kOpLink = 64
};

constexpr uint32_t Entry(uint32_t bits, uint32_t op, uint32_t value) { return bits | op << 8 | value << 16; }
inline uint32_t Bits(uint32_t e) { return e & 0xFF; }
inline uint32_t OpOf(uint32_t e) { return (e >> 8) & 0xFF; }
inline uint32_t Value(uint32_t e) { return e >> 16; }

constexpr uint16_t kLenBase[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                               35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLenExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385,
                                513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtraBits[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint8_t kClenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum TableKind { kLitTable, kDistTable, kLenTable };

constexpr uint32_t SymbolEntry(TableKind kind, int sym) {
    if (kind == kLenTable) return Entry(0, kOpLiteral, uint32_t(sym));
    if (kind == kDistTable)
        return sym < 30 ? Entry(0, kOpBase + kDistExtraBits[sym], kDistBase[sym]) : Entry(0, kOpBad, 0);
    if (sym < 256) return Entry(0, kOpLiteral, uint32_t(sym));
    if (sym == 256) return Entry(0, kOpEnd, 0);
    if (sym < 286) return Entry(0, kOpBase + kLenExtraBits[sym - 257], kLenBase[sym - 257]);
    return Entry(0, kOpBad, 0);
}

// The entries of every symbol of the three kinds, made once: a table build looks them up.
constexpr struct SymbolEntries {
    uint32_t v[3][320];
    constexpr SymbolEntries() : v() {
        for (int k = 0; k < 3; ++k)
            for (int sym = 0; sym < 320; ++sym) v[k][sym] = SymbolEntry(TableKind(k), sym);
    }
} kSymbolEntries;

// Bytes with their bits in reverse order.
constexpr struct ByteReversal {
    uint8_t v[256];
    constexpr ByteReversal() : v() {
        for (int b = 0; b < 256; ++b) {
            int r = 0;
            for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1) << (7 - i);
            v[b] = uint8_t(r);
        }
    }
} kReversed;

// The low `n` bits of `code` (n up to 15) in reverse order.
inline uint32_t Reverse(uint32_t code, int n) {
    return ((uint32_t(kReversed.v[code & 0xFF]) << 8 | kReversed.v[(code >> 8) & 0xFF]) >> (16 - n));
}

// Canonical codes into a root table with sub-tables for longer codes. An over-subscribed set
// is refused; an incomplete one leaves invalid entries that end the stream when met.
bool Build(const uint8_t* lengths, int n, uint32_t* table, int root, int cap, TableKind kind) {
    int count[16] = {0};
    for (int s = 0; s < n; ++s) ++count[lengths[s]];
    count[0] = 0;
    int left = 1;
    for (int l = 1; l < 16; ++l) {
        left = left * 2 - count[l];
        if (left < 0) return false;
    }
    uint32_t next[16] = {0};
    for (int l = 1, code = 0; l < 16; ++l) {
        code = (code + count[l - 1]) << 1;
        next[l] = uint32_t(code);
    }
    const uint32_t rootSize = 1u << root;
    // A complete set of codes writes every entry of the root and of each sub-table; only an
    // incomplete one leaves entries that must read as invalid.
    const bool complete = left == 0;
    if (!complete)
        for (uint32_t i = 0; i < rootSize; ++i) table[i] = Entry(uint32_t(root), kOpInvalid, 0);
    uint8_t longest[1 << kLitRoot];
    uint16_t prefixes[320];
    int prefixCount = 0;
    uint32_t codes[320];
    bool anyLong = false;
    for (int l = root + 1; l < 16 && !anyLong; ++l) anyLong = count[l] != 0;
    if (anyLong) memset(longest, 0, rootSize);
    for (int s = 0; s < n; ++s) {
        const int l = lengths[s];
        if (!l) continue;
        codes[s] = Reverse(next[l]++, l);
        if (l > root) {
            uint8_t& m = longest[codes[s] & (rootSize - 1)];
            if (!m) prefixes[prefixCount++] = uint16_t(codes[s] & (rootSize - 1));
            m = uint8_t(std::max<int>(m, l));
        }
    }
    // Sub-tables in the order of their prefixes.
    std::sort(prefixes, prefixes + prefixCount);
    uint32_t used = rootSize;
    for (int k = 0; k < prefixCount; ++k) {
        const uint32_t pfx = prefixes[k];
        const uint32_t sub = uint32_t(longest[pfx] - root);
        if (used + (1u << sub) > uint32_t(cap)) return false;
        table[pfx] = Entry(uint32_t(root), kOpLink + sub, used);
        if (!complete)
            for (uint32_t i = 0; i < (1u << sub); ++i) table[used + i] = Entry(sub, kOpInvalid, 0);
        used += 1u << sub;
    }
    for (int s = 0; s < n; ++s) {
        const int l = lengths[s];
        if (!l) continue;
        const uint32_t e = kSymbolEntries.v[kind][s];
        if (l <= root) {
            for (uint32_t i = codes[s]; i < rootSize; i += 1u << l) table[i] = e | uint32_t(l);
        } else {
            const uint32_t link = table[codes[s] & (rootSize - 1)];
            const uint32_t sub = OpOf(link) - kOpLink, sl = uint32_t(l - root);
            uint32_t* t = table + Value(link);
            for (uint32_t i = codes[s] >> root; i < (1u << sub); i += 1u << sl) t[i] = e | sl;
        }
    }
    return true;
}

void LoadFixed(Decoder& d) {
    uint8_t l[288];
    memset(l, 8, 144);
    memset(l + 144, 9, 112);
    memset(l + 256, 7, 24);
    memset(l + 280, 8, 8);
    Build(l, 288, d.lit, kLitRoot, kLitCap, kLitTable);
    memset(l, 5, 32);
    Build(l, 32, d.dist, kDistRoot, kDistCap, kDistTable);
    d.fixedLoaded = 1;
}

struct BitReader {
    Decoder& d;
    const uint8_t*& in;
    size_t& avail;
    bool Need(int n) {
        while (d.count < n) {
            if (!avail) return false;
            d.bits |= uint64_t(*in++) << d.count;
            --avail;
            ++d.consumed;
            d.count += 8;
        }
        return true;
    }
    uint32_t Take(int n) {
        const uint32_t v = uint32_t(d.bits & ((uint64_t(1) << n) - 1));
        d.bits >>= n;
        d.count -= n;
        return v;
    }
    // One symbol through the table; false when the input ends inside the code.
    bool Decode(const uint32_t* table, int root, uint32_t& out) {
        uint32_t e;
        for (;;) {
            e = table[d.bits & ((1u << root) - 1)];
            if (int(Bits(e)) <= d.count) break;
            if (!Need(d.count + 8)) return false;
        }
        if (OpOf(e) >= kOpLink) {
            const uint32_t sub = OpOf(e) - kOpLink;
            uint32_t s;
            for (;;) {
                s = table[Value(e) + ((d.bits >> root) & ((1u << sub) - 1))];
                if (root + int(Bits(s)) <= d.count) break;
                if (!Need(d.count + 8)) return false;
            }
            Take(root);
            e = s;
        }
        Take(int(Bits(e)));
        out = e;
        return true;
    }
};

// Copies a match byte by byte through the ring; a byte before the first one (or before the
// history of a resumed decode) reads as zero.
void CopyMatchSlow(Decoder& d, uint32_t dist, uint32_t len) {
    uint8_t* w = d.window;
    const uint64_t valid = d.produced + d.history;
    uint32_t s = (d.write - dist) & kWindowMask, o = d.write;
    for (uint32_t i = 0; i < len; ++i) {
        w[o] = valid + i >= dist ? w[s] : 0;
        o = (o + 1) & kWindowMask;
        s = (s + 1) & kWindowMask;
    }
}

// The copy of a match that lies whole in the window, `at + len` at most kWindow: chunks of 16
// or 8 bytes may run up to 15 bytes past its end, into the slack or bytes no match can reach.
inline void CopyInWindow(uint8_t* w, uint32_t at, uint32_t dist, uint32_t len) {
    uint8_t* dst = w + at;
    const uint8_t* src = dst - dist;
    if (dist >= 16) {
        for (uint32_t i = 0; i < len; i += 16) memcpy(dst + i, src + i, 16);
    } else if (dist >= 8) {
        for (uint32_t i = 0; i < len; i += 8) memcpy(dst + i, src + i, 8);
    } else if (dist == 1) {
        memset(dst, *src, len);
    } else {
        for (uint32_t i = 0; i < len; ++i) dst[i] = src[i];
    }
}

inline void CopyMatch(Decoder& d, uint32_t dist, uint32_t len) {
    const uint32_t at = d.write;
    if (at >= dist && at + len <= kWindow && d.produced + d.history >= dist) CopyInWindow(d.window, at, dist, len);
    else CopyMatchSlow(d, dist, len);
    d.write = (at + len) & kWindowMask;
    d.pending += len;
    d.produced += len;
}

inline void PutByte(Decoder& d, uint8_t b) {
    d.window[d.write] = b;
    d.write = (d.write + 1) & kWindowMask;
    ++d.pending;
    ++d.produced;
}

// The hot loop over codes while the input holds at least 16 bytes; leaves on a block end,
// a fault, a pause for output or when slow decoding must take over. The bit buffer is
// refilled to at least 56 bits before each code, enough for a length, a distance and their
// extra bits, or for two literals; the window position and the counts stay in registers.
// A repeat of code lengths (16 the last, 17 and 18 zeros); a run past the declared lengths
// is refused and fails the stream.
inline bool PutLengthRun(Decoder& d, uint32_t sym, int run, int total) {
    if (d.index + run > total) {
        d.state = kFailed;
        return false;
    }
    const uint8_t v = sym == 16 ? d.lastLength : 0;
    memset(d.lengths + d.index, v, size_t(run));
    d.index += run;
    d.lastLength = v;
    return true;
}

int32_t FastCodes(Decoder& d, const uint8_t*& in, size_t& avail) {
    uint64_t bits = d.bits;
    int count = d.count;
    const uint8_t* p = in;
    const uint8_t* const end = in + avail;
    uint8_t* const w = d.window;
    const uint32_t* const lit = d.lit;
    const uint32_t* const dtab = d.dist;
    // The window position runs unwrapped up to kWindow: a code starts only at or below
    // `stop`, which keeps a match inside the window and the pending bytes within bounds.
    const uint32_t first = d.write;
    uint32_t at = first;
    const uint64_t valid = d.produced + d.history;   // bytes behind the window position at entry
    if (d.pending > kReadyAbove || end - p < 16) return 0;
    const uint32_t stop = std::min<uint32_t>(kWindow - 258, first + (kReadyAbove - d.pending));
    const uint8_t* const last = end - 16;
    int32_t result = 0;
    constexpr uint32_t kLitMask = (1u << kLitRoot) - 1, kDistMask = (1u << kDistRoot) - 1;
    while (p <= last && at <= stop) {
        uint64_t word;
        memcpy(&word, p, 8);
        bits |= word << count;
        p += (63 - count) >> 3;
        count |= 56;
        uint32_t e = lit[bits & kLitMask];
        if (OpOf(e) >= kOpLink) {
            bits >>= kLitRoot;
            count -= kLitRoot;
            e = lit[Value(e) + (bits & ((1u << (OpOf(e) - kOpLink)) - 1))];
        }
        bits >>= Bits(e);
        count -= int(Bits(e));
        uint32_t op = OpOf(e);
        if (op == kOpLiteral) {
            w[at++] = uint8_t(Value(e));
            // Three more literals of the root table need no refill: the first code took at
            // most 15 of the 56 bits, each of these at most 10.
            e = lit[bits & kLitMask];
            if (OpOf(e) != kOpLiteral) continue;
            bits >>= Bits(e);
            count -= int(Bits(e));
            w[at++] = uint8_t(Value(e));
            e = lit[bits & kLitMask];
            if (OpOf(e) != kOpLiteral) continue;
            bits >>= Bits(e);
            count -= int(Bits(e));
            w[at++] = uint8_t(Value(e));
            e = lit[bits & kLitMask];
            if (OpOf(e) != kOpLiteral) continue;
            bits >>= Bits(e);
            count -= int(Bits(e));
            w[at++] = uint8_t(Value(e));
            continue;
        }
        if (op >= kOpBase) {
            const uint32_t extra = op - kOpBase;
            const uint32_t len = Value(e) + uint32_t(bits & ((1u << extra) - 1));
            bits >>= extra;
            count -= int(extra);
            uint32_t de = dtab[bits & kDistMask];
            if (OpOf(de) >= kOpLink) {
                bits >>= kDistRoot;
                count -= kDistRoot;
                de = dtab[Value(de) + (bits & ((1u << (OpOf(de) - kOpLink)) - 1))];
            }
            bits >>= Bits(de);
            count -= int(Bits(de));
            const uint32_t dop = OpOf(de);
            if (dop < kOpBase) {
                result = dop == kOpBad ? int32_t(kError) : int32_t(kOpInvalid + 100);
                break;
            }
            const uint32_t dx = dop - kOpBase;
            const uint32_t dist = Value(de) + uint32_t(bits & ((1u << dx) - 1));
            bits >>= dx;
            count -= int(dx);
            if (at >= dist && valid + (at - first) >= dist) {
                CopyInWindow(w, at, dist, len);
            } else {
                const uint32_t made = at - first;
                d.write = at;
                d.produced += made;
                CopyMatchSlow(d, dist, len);
                d.produced -= made;
            }
            at += len;
            continue;
        }
        if (op == kOpEnd) {
            result = kOpEnd + 100;
            break;
        }
        result = op == kOpBad ? int32_t(kError) : int32_t(kOpInvalid + 100);
        break;
    }
    const size_t taken = size_t(p - in);
    d.consumed += taken;
    avail -= taken;
    in = p;
    d.bits = bits;
    d.count = count;
    const uint32_t made = at - first;
    d.write = at & kWindowMask;
    d.pending += made;
    d.produced += made;
    return result;
}

} // namespace

void Reset(Decoder& d) {
    memset(static_cast<void*>(&d), 0, offsetof(Decoder, lengths));
    d.state = kHeader;
    d.repeatSym = -1;
}

void ResumeAtBoundary(Decoder& d, int32_t skipBits, const uint8_t* history, uint32_t historyLength,
                      uint32_t writeIndex, uint8_t lastLength) {
    Reset(d);
    historyLength = std::min(historyLength, kHistory);
    for (uint32_t i = 0; i < historyLength; ++i)
        d.window[(writeIndex - historyLength + i) & kWindowMask] = history[i];
    d.write = writeIndex & kWindowMask;
    d.history = historyLength;
    d.lastLength = lastLength;
    d.index = std::clamp(skipBits, 0, 7);
    d.state = kSkip;
}

int32_t Step(Decoder& d, const uint8_t*& in, size_t& avail) {
    BitReader b{d, in, avail};
    for (;;) {
        switch (d.state) {
        case kSkip:
            if (!b.Need(d.index)) return kNeedInput;
            b.Take(d.index);
            d.state = kBlock;
            break;
        case kHeader:
            // The zlib header is skipped unread: a wrong one still decodes.
            if (!b.Need(16)) return kNeedInput;
            b.Take(16);
            d.state = kBlock;
            break;
        case kBlock:
            if (d.reportBoundaries && !d.boundaryReported) {
                d.boundaryReported = 1;
                return kBoundary;
            }
            if (!b.Need(3)) return kNeedInput;
            d.boundaryReported = 0;
            d.lastBlock = uint16_t(b.Take(1));
            d.blockType = uint16_t(b.Take(2));
            if (d.blockType == 0) {
                b.Take(d.count & 7);
                d.state = kStoredLen;
            } else if (d.blockType == 1) {
                if (!d.fixedLoaded) LoadFixed(d);
                d.state = kCodes;
            } else if (d.blockType == 2) {
                d.state = kDynHead;
            } else {
                d.undecodable = 1;
                d.state = kDone;
            }
            break;
        case kStoredLen:
            if (!b.Need(32)) return kNeedInput;
            d.storedLeft = b.Take(16);
            b.Take(16); // NLEN, not checked
            d.state = kStoredCopy;
            break;
        case kStoredCopy:
            while (d.storedLeft) {
                if (d.pending > kReadyAbove) return kReady;
                if (d.count >= 8) {
                    PutByte(d, uint8_t(b.Take(8)));
                    --d.storedLeft;
                    continue;
                }
                if (!avail) return kNeedInput;
                uint32_t room = kWindow - d.write;
                uint32_t n = std::min<uint64_t>({d.storedLeft, avail, room, kReadyAbove + 1 - d.pending});
                memcpy(d.window + d.write, in, n);
                in += n;
                avail -= n;
                d.consumed += n;
                d.write = (d.write + n) & kWindowMask;
                d.pending += n;
                d.produced += n;
                d.storedLeft -= n;
            }
            d.state = d.lastBlock ? kDone : kBlock;
            break;
        case kDynHead:
            if (!b.Need(14)) return kNeedInput;
            d.hlit = int32_t(b.Take(5)) + 257;
            d.hdist = int32_t(b.Take(5)) + 1;
            d.hclen = int32_t(b.Take(4)) + 4;
            d.index = 0;
            memset(d.lengths, 0, sizeof d.lengths);
            d.state = kDynClen;
            break;
        case kDynClen:
            while (d.index < d.hclen) {
                if (!b.Need(3)) return kNeedInput;
                d.lengths[kClenOrder[d.index++]] = uint8_t(b.Take(3));
            }
            if (!Build(d.lengths, 19, d.clen, kLenRoot, 1 << kLenRoot, kLenTable)) {
                d.state = kFailed;
                return kError;
            }
            memset(d.lengths, 0, sizeof d.lengths);
            d.index = 0;
            d.repeatSym = -1;
            d.state = kDynLens;
            break;
        case kDynLens: {
            const int total = d.hlit + d.hdist;
            // While eight input bytes remain, lengths decode from a buffer refilled to 56 bits
            // or more: a code and its extra bits take at most 14.
            while (d.index < total && d.repeatSym < 0 && avail >= 8) {
                if (d.count < 14) {
                    uint64_t word;
                    memcpy(&word, in, 8);
                    d.bits |= word << d.count;
                    const uint32_t taken = uint32_t(63 - d.count) >> 3;
                    in += taken;
                    avail -= taken;
                    d.consumed += taken;
                    d.count |= 56;
                }
                const uint32_t e = d.clen[d.bits & ((1u << kLenRoot) - 1)];
                if (OpOf(e) == kOpInvalid) {
                    d.state = kFailed;
                    return kError;
                }
                b.Take(int(Bits(e)));
                const uint32_t sym = Value(e);
                if (sym < 16) {
                    d.lengths[d.index++] = uint8_t(sym);
                    d.lastLength = uint8_t(sym);
                    continue;
                }
                const int extra = sym == 16 ? 2 : sym == 17 ? 3 : 7;
                if (!PutLengthRun(d, sym, int(b.Take(extra)) + (sym == 18 ? 11 : 3), total)) return kError;
            }
            while (d.index < total) {
                uint32_t sym;
                if (d.repeatSym < 0) {
                    uint32_t e;
                    if (!b.Decode(d.clen, kLenRoot, e)) return kNeedInput;
                    if (OpOf(e) == kOpInvalid) {
                        d.state = kFailed;
                        return kError;
                    }
                    sym = Value(e);
                    if (sym < 16) {
                        d.lengths[d.index++] = uint8_t(sym);
                        d.lastLength = uint8_t(sym);
                        continue;
                    }
                    d.repeatSym = int32_t(sym);
                }
                sym = uint32_t(d.repeatSym);
                const int extra = sym == 16 ? 2 : sym == 17 ? 3 : 7;
                if (!b.Need(extra)) return kNeedInput;
                const int run = int(b.Take(extra)) + (sym == 18 ? 11 : 3);
                d.repeatSym = -1;
                if (!PutLengthRun(d, sym, run, total)) return kError;
            }
            d.fixedLoaded = 0;
            if (!Build(d.lengths, d.hlit, d.lit, kLitRoot, kLitCap, kLitTable) ||
                !Build(d.lengths + d.hlit, d.hdist, d.dist, kDistRoot, kDistCap, kDistTable)) {
                d.state = kFailed;
                return kError;
            }
            d.state = kCodes;
            break;
        }
        case kCodes: {
            if (d.pending > kReadyAbove) return kReady;
            if (avail >= 16 && d.write <= kWindow - 258) {
                const int32_t r = FastCodes(d, in, avail);
                if (r == kError) {
                    d.state = kFailed;
                    return kError;
                }
                if (r == kOpEnd + 100) {
                    d.state = d.lastBlock ? kDone : kBlock;
                    break;
                }
                if (r == kOpInvalid + 100) {
                    d.undecodable = 1;
                    d.state = kDone;
                    break;
                }
                continue;
            }
            uint32_t e;
            if (!b.Decode(d.lit, kLitRoot, e)) return kNeedInput;
            const uint32_t op = OpOf(e);
            if (op == kOpLiteral) {
                PutByte(d, uint8_t(Value(e)));
            } else if (op == kOpEnd) {
                d.state = d.lastBlock ? kDone : kBlock;
            } else if (op == kOpInvalid) {
                // A code no table holds ends the stream like a final block end.
                d.undecodable = 1;
                d.state = kDone;
            } else if (op == kOpBad) {
                d.state = kFailed;
                return kError;
            } else {
                d.matchLength = int32_t(Value(e));
                d.distOp = int32_t(op - kOpBase);
                d.state = kLenExtra;
            }
            break;
        }
        case kLenExtra:
            if (!b.Need(d.distOp)) return kNeedInput;
            d.matchLength += int32_t(b.Take(d.distOp));
            d.state = kDist;
            break;
        case kDist: {
            uint32_t e;
            if (!b.Decode(d.dist, kDistRoot, e)) return kNeedInput;
            if (OpOf(e) == kOpInvalid) {
                d.undecodable = 1;
                d.state = kDone;
                break;
            }
            if (OpOf(e) < kOpBase) {
                d.state = kFailed;
                return kError;
            }
            d.distOp = int32_t(OpOf(e) - kOpBase);
            d.distBase = Value(e);
            d.state = kDistExtra;
            break;
        }
        case kDistExtra:
            if (!b.Need(d.distOp)) return kNeedInput;
            CopyMatch(d, d.distBase + b.Take(d.distOp), uint32_t(d.matchLength));
            d.state = kCodes;
            break;
        case kDone:
            return kEnded;
        default:
            return kError;
        }
    }
}

} // namespace vx::mark::lz77

namespace {

using namespace vx::mark::lz77;

constexpr const char* kModule = "lz772raw";

// A restart point: decoding resumes at a block boundary with the history before it and
// drops the bytes before the line. Stored little-endian:
//   "LZSS", version 1, the last code length, 2 spare bytes, bytes to drop (32 bits), history
//   length (32 bits), the history.
constexpr uint32_t kSnapHeader = 16;

struct Candidate {
    int32_t valid;
    uint64_t bitPosition;
    uint64_t produced;
    uint8_t lastLength;
    uint32_t historyLength;
    uint8_t history[kHistory];
};

struct StageState {
    Decoder dec;
    RSL_Con* store;
    int64_t lineBytes;
    int32_t snapshots;
    int64_t interval;
    int64_t nextLine;
    uint64_t drop;     // bytes before the resumed line
    int32_t finished;
    Candidate cand;
    uint8_t snap[kSnapHeader + kHistory];
};

int64_t LineBytes(int32_t pixels, int32_t bits) {
    if (pixels <= 0 && bits <= 0) return 0;
    return ((7 / std::max(bits, 1)) + int64_t(pixels)) * bits / 8;
}

// Lines that carry a predictor's filter byte and mostly undo against the line above: a
// decode resumed part-way has not got that line, so such a stream takes no restart points.
bool Predicted(const RSL_Con* store) {
    const Rast* r = RSL_GetRSLCon(store);
    return r && r->dataType == TRL_FLATE && r->deflateMode != 1;
}

void TakeCandidate(StageState& s) {
    Decoder& d = s.dec;
    Candidate& c = s.cand;
    c.valid = 1;
    c.bitPosition = BitPosition(d);
    c.produced = d.produced;
    c.lastLength = d.lastLength;
    c.historyLength = uint32_t(std::min<uint64_t>(d.produced, kHistory));
    for (uint32_t i = 0; i < c.historyLength; ++i)
        c.history[i] = d.window[(d.write - c.historyLength + i) & kWindowMask];
}

void Emit(StageState& s, int64_t line) {
    const Candidate& c = s.cand;
    const uint64_t drop = uint64_t(line * s.lineBytes) - c.produced;
    const uint64_t byte = c.bitPosition / 8;
    if (drop > UINT32_MAX || byte > INT32_MAX || line > INT32_MAX) return;
    uint8_t* b = s.snap;
    memcpy(b, "LZSS", 4);
    b[4] = 1;
    b[5] = c.lastLength;
    b[6] = b[7] = 0;
    StoreLE32(b + 8, uint32_t(drop));
    StoreLE32(b + 12, c.historyLength);
    memcpy(b + kSnapHeader, c.history, c.historyLength);
    RSL_AddSS(s.store, 0, int32_t(byte), int32_t(line), int32_t(c.bitPosition % 8),
              int32_t(kSnapHeader + c.historyLength), b);
}

// Every snapshot line before `upTo` output bytes takes the current candidate.
void EmitBefore(StageState& s, uint64_t upTo) {
    if (!s.snapshots || !s.cand.valid || s.lineBytes <= 0) return;
    while (uint64_t(s.nextLine * s.lineBytes) < upTo) {
        Emit(s, s.nextLine);
        s.nextLine += s.interval;
    }
}

bool Resume(StageState& s, const RSL_SS* ss) {
    const uint8_t* b = ss->state;
    if (!b || ss->stateLength < int32_t(kSnapHeader) || memcmp(b, "LZSS", 4) != 0 || b[4] != 1) return false;
    const uint32_t history = LoadLE32(b + 12);
    if (history > kHistory || uint64_t(ss->stateLength) < kSnapHeader + history) return false;
    s.drop = LoadLE32(b + 8);
    // Place the window so that the resumed line starts a piece.
    const uint32_t start = uint32_t((history + kPiece - 1) / kPiece * kPiece);
    const uint32_t write = uint32_t((start + kPiece - s.drop % kPiece) % kPiece + start) & kWindowMask;
    ResumeAtBoundary(s.dec, ss->bitOffset & 7, b + kSnapHeader, history, write, b[5]);
    return true;
}

int32_t SendPiece(PipeLine* p, Trans* self, StageState& s, uint32_t n) {
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = s.dec.window + ReadIndex(s.dec);
    out->length = n;
    s.dec.pending -= n;
    return Send(p, self);
}

// Drops what precedes a resumed line, then sends whole pieces (all pending when flushing).
int32_t Deliver(PipeLine* p, Trans* self, StageState& s, bool flush) {
    Decoder& d = s.dec;
    if (s.drop) {
        const uint32_t n = uint32_t(std::min<uint64_t>(s.drop, d.pending));
        d.pending -= n;
        s.drop -= n;
        if (s.drop) return 0;
    }
    while (d.pending >= (flush ? 1 : kPiece + kHistory)) {
        const uint32_t at = ReadIndex(d);
        const uint32_t n = std::min({d.pending, kPiece, kWindow - at});
        if (int32_t r = SendPiece(p, self, s, n)) return r;
        if (!flush) break;
    }
    return 0;
}

int32_t StageProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<StageState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, s);
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_END) {
        // A stream cut before its final block still hands on what it decoded.
        if (!s->finished) {
            s->finished = 1;
            p->dataError = 1;
            if (int32_t r = Deliver(p, self, *s, true)) return r;
        }
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (s->finished) return ICL_END;
    Msg* in = FirstIn(p);
    const uint8_t* data = Length(in) ? in->data : nullptr;
    size_t avail = Length(in);
    for (;;) {
        const int32_t r = Step(s->dec, data, avail);
        if (r == kNeedInput) return 0;
        if (r == kBoundary) {
            EmitBefore(*s, s->dec.produced);
            if (s->snapshots && uint64_t(s->nextLine * s->lineBytes) >= s->dec.produced) TakeCandidate(*s);
            continue;
        }
        if (r == kReady) {
            if (int32_t e = Deliver(p, self, *s, false)) return e;
            continue;
        }
        // Ended or failed: everything decoded goes on; bad data sets the mark.
        s->finished = 1;
        EmitBefore(*s, s->dec.produced);
        if (r == kError || s->dec.undecodable) p->dataError = 1;
        if (int32_t e = Deliver(p, self, *s, true)) return e;
        return ICL_END;
    }
}

// --- pull reader ----------------------------------------------------------------------------

struct Reader {
    Decoder dec;
    const uint8_t* data;
    size_t avail;
    int32_t last;
};

void RunStep(Reader& r) {
    r.last = Step(r.dec, r.data, r.avail);
    if (r.last == kNeedInput) r.last = kEnded; // the whole stream was given at open
}

} // namespace

int32_t iTRL_OpenLZ77toRAW(PipeLine* p, int32_t pixels, int32_t bits, RSL_Con* store) {
    // Only the record's fields are cleared: the window, tables and history buffers are
    // written before they are read.
    auto* s = static_cast<StageState*>(RMM_AllocName(1, sizeof(StageState), kModule, 0));
    if (!s) return -1;
    memset(reinterpret_cast<char*>(s) + offsetof(StageState, store), 0,
           offsetof(StageState, cand) - offsetof(StageState, store));
    s->cand.valid = 0;
    Reset(s->dec);
    s->lineBytes = LineBytes(pixels, bits);
    if (store) {
        s->store = store;
        if (const RSL_SS* ss = RSL_GetUsingSSCon(store, 0)) {
            if (!Resume(*s, ss)) {
                RMM_Free(s);
                return -1;
            }
        } else if ((store->flags & RSL_OPEN_WHOLE) && s->lineBytes > 0 && !Predicted(store)) {
            s->snapshots = 1;
            s->dec.reportBoundaries = 1;
            s->interval = s->lineBytes <= 50 ? 2048 : std::clamp<int64_t>(5372800 / s->lineBytes, 128, 2048);
            s->nextLine = s->interval;
        }
    }
    return AddNode(p, StageProc, s, 0, ICL_KIND_FILTER, TRL_MSB);
}

void* iPIL_FlateOpen(const void* data, int32_t length) {
    // Reset clears the state and the window; zeroing the whole record first cleared them twice.
    auto* r = static_cast<Reader*>(RMM_AllocName(1, sizeof(Reader), kModule, 0));
    if (!r) return nullptr;
    Reset(r->dec);
    r->last = 0;
    r->data = static_cast<const uint8_t*>(data);
    r->avail = data && length > 0 ? size_t(length) : 0;
    RunStep(*r);
    return r;
}

int32_t iPIL_FlateGetData(void* handle, void* buffer, int32_t size) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || !buffer || size < 1) return -int32_t(kPiece);
    Decoder& d = r->dec;
    const uint32_t n = std::min({d.pending, kPiece, uint32_t(size)});
    const uint32_t at = ReadIndex(d), first = std::min(n, kWindow - at);
    auto* out = static_cast<uint8_t*>(buffer);
    memcpy(out, d.window + at, first);
    memcpy(out + first, d.window, n - first);
    d.pending -= n;
    // The terminating zero only when it fits.
    if (n < uint32_t(size)) out[n] = 0;
    if (r->last == kReady) RunStep(*r);
    if (r->last == kReady || d.pending) return -1;
    return int32_t(n);
}

int32_t iPIL_FlateClose(void* handle) {
    RMM_Free(handle);
    return 0;
}
