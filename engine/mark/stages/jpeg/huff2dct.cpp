// Baseline JPEG entropy decoding: compressed bytes in any cut, one message of dequantised,
// transform-prescaled coefficient blocks per minimum coded unit out. Input is held in a
// 15,000-byte window; an MCU that runs past the bytes held is decoded again from its
// checkpoint when more arrive, so a cut never changes the result.
#include <algorithm>
#include <array>
#include <cmath>

#include "jpeg_common.h"
#include "mark_stages.h"
#include "stage_util.h"
#include "vx/jpeg_tables.h"

using namespace vx::mark;
using namespace vx::mark::jpeg;

namespace {

constexpr const char* kModule = "huff2dct";
constexpr uint32_t kWindow = 15000;
constexpr int32_t kSnapshotRows = 4;
// MCUs go out in lists of up to kBatch messages, one MCU each, and of up to kBatch blocks
// in all, so that a list stays in the nearest cache.
constexpr int32_t kBatch = 64;
constexpr uint32_t kHistory = 16; // bytes a full bit buffer may have come from

// A Huffman table ready for decoding: codes up to kFastBits bits by one look-up, longer
// ones length by length (canonical codes).
constexpr int32_t kFastBits = 10;

// A code of run and size and its extra bits, both within the look-up's bits, decoded in
// advance (for a DC table: the difference). Where only the code is within the bits, bits
// is 0 and value the code's length times 256 plus its symbol; 0 for a longer code.
struct FastValue {
    int16_t value;
    uint8_t bits; // code and extra bits; 0: not decoded in advance
    uint8_t run;
};

// The whole AC codes with their extra bits that the look-up's bits begin with, for walking
// a block without its values: their bits, the places they move on by, and whether the last
// is the end of block.
struct Skip {
    uint8_t bits; // 0: not even the first is within the bits
    uint8_t places;
    uint8_t end;
    uint8_t pad;
};

// An AC code within the look-up's bits: its length, and with its extra bits, whatever
// their number, the bits it takes in all (the block decoder works the value out of them).
struct Code {
    uint8_t total;
    uint8_t size; // 0: end of block, sixteen zeros, or a code longer than the look-up
    uint8_t run;
    uint8_t length; // 0: longer
};

struct Huff {
    Code code[1 << kFastBits]; // AC tables only
    uint8_t fastLength[1 << kFastBits]; // 0: the code is longer
    uint8_t fastSymbol[1 << kFastBits];
    FastValue fastValue[1 << kFastBits];
    Skip skip[1 << kFastBits]; // AC tables only
    int32_t maxCode[18];     // largest code of each length, -1 for none
    int32_t offset[17];      // symbol index of a code = code + offset[length]
    uint8_t symbols[256];
    int32_t count;
};

struct Component {
    int16_t predictor;
    int32_t h, v;
    int32_t dc, ac; // Huff indexes
    int32_t m[80];  // multipliers in zig-zag order, the last repeated
};

// Everything a checkpoint must restore.
struct Cursor {
    uint64_t bits;   // next bits from bit 63 downward
    int32_t held;
    int32_t pad;     // of the bits held, the trailing ones made up past the data
    uint32_t pos;    // read position in the window
    int16_t predictor[3];
    int32_t column;  // MCU column
    int32_t restart; // MCUs since the last restart
};

struct State {
    const JPEG_TABLES* tables;
    RSL_Con* store;
    Huff huff[4];
    Component comp[3];
    int32_t components;
    int32_t mcuWidth, mcuHeight;
    int32_t columns;          // MCUs per row of the image
    int32_t mcuRow, mcuRows;
    int32_t firstColumn, lastColumn, firstRow; // MCU units
    int32_t blocks;
    int32_t interval;
    int32_t perStrip, snapshots, adobe;
    int32_t finalBuffer;      // decode to the very end of the bytes held
    int32_t starved;          // a fetch needs bytes not yet here
    int32_t overrun;          // bits were made up past the data
    int64_t streamPos;        // stream position of window[0]
    uint32_t fill;
    Cursor c;
    int32_t block[64 * 18]; // zero but for the MCU being decoded
    uint8_t rows[18];       // the rows of each block written (or more)
    int32_t queued;         // MCUs in the out list not sent yet
    int32_t batch;          // MCUs a list holds
    // MCUs are decoded straight into the list's messages: each place's buffer and the rows
    // of each block its last MCU wrote, all else zero.
    uint8_t* slotData[kBatch];
    uint8_t slotRows[kBatch][18];
    uint8_t window[kWindow];
};

inline int32_t Extend(int32_t v, int32_t size) { return size && v < (1 << (size - 1)) ? v - (1 << size) + 1 : v; }

bool BuildHuff(const JPEG_HUFF& src, Huff& h, bool dc) {
    int32_t total = 0;
    for (int32_t i = 0; i < 16; ++i) total += src.counts[i];
    if (total > 256 || uint32_t(total) != src.symbolCount) return false;
    for (int32_t i = 0; i < total; ++i) {
        if (src.symbols[i] > 255 || (dc && src.symbols[i] > 11)) return false;
        h.symbols[i] = uint8_t(src.symbols[i]);
    }
    h.count = total;
    memset(h.fastLength, 0, sizeof h.fastLength);
    int32_t code = 0, k = 0;
    for (int32_t len = 1; len <= 16; ++len) {
        const int32_t n = src.counts[len - 1];
        h.offset[len] = k - code;
        h.maxCode[len] = n ? code + n - 1 : -1;
        for (int32_t i = 0; i < n; ++i, ++code, ++k) {
            if (code >= (1 << len)) return false; // more codes than the length can hold
            if (len <= kFastBits) {
                const int32_t first = code << (kFastBits - len), span = 1 << (kFastBits - len);
                for (int32_t j = 0; j < span; ++j) {
                    h.fastLength[first + j] = uint8_t(len);
                    h.fastSymbol[first + j] = h.symbols[k];
                }
            }
        }
        code <<= 1;
    }
    h.maxCode[17] = 0x7FFFFFFF;
    for (int32_t top = 0; top < (1 << kFastBits); ++top) {
        FastValue& f = h.fastValue[top];
        f = FastValue{};
        const int32_t len = h.fastLength[top], size = h.fastSymbol[top] & 15;
        if (len) f.value = int16_t(len << 8 | h.fastSymbol[top]);
        // A DC size of 0 is a difference of 0; an AC symbol of size 0 is no value.
        if (!len || (!dc && !size) || len + size > kFastBits) continue;
        const int32_t raw = (top >> (kFastBits - len - size)) & ((1 << size) - 1);
        f.value = int16_t(Extend(raw, size));
        f.bits = uint8_t(len + size);
        f.run = uint8_t(h.fastSymbol[top] >> 4);
    }
    for (int32_t top = 0; !dc && top < (1 << kFastBits); ++top) {
        const int32_t len = h.fastLength[top], symbol = h.fastSymbol[top];
        h.code[top] = len ? Code{uint8_t(len + (symbol & 15)), uint8_t(symbol & 15), uint8_t(symbol >> 4), uint8_t(len)}
                          : Code{};
    }
    for (int32_t top = 0; !dc && top < (1 << kFastBits); ++top) {
        // The bits past the look-up's are zeros here: only codes that end within it count.
        Skip& k = h.skip[top];
        k = Skip{};
        int32_t used = 0, places = 0;
        while (!k.end) {
            const int32_t at = (top << used) & ((1 << kFastBits) - 1);
            const int32_t len = h.fastLength[at], size = h.fastSymbol[at] & 15, run = h.fastSymbol[at] >> 4;
            if (!len || used + len + size > kFastBits) break;
            used += len + size;
            if (!size && !run) k.end = 1;
            else places += run + 1;
        }
        k.bits = uint8_t(used);
        k.places = uint8_t(places);
    }
    return true;
}

// Fills the bit buffer towards 57 bits from the window. A marker or the end of the data
// gives zero bits, counted as made up; a window that has not got the next byte yet stops
// the filling (the caller finds too few bits held).
inline void Refill(State& s) {
    Cursor& c = s.c;
    const uint8_t* w = s.window;
    // Far from the window's end every byte is here: no bounds to check.
    if (s.fill - c.pos >= 17) { // eight bytes, each perhaps stuffed, and a look past
        while (c.held <= 56) {
            uint32_t byte = w[c.pos];
            if (byte == 0xFF) {
                if (w[c.pos + 1] != 0x00) goto careful; // a marker
                c.pos += 2;
            } else {
                ++c.pos;
            }
            c.bits |= uint64_t(byte) << (56 - c.held);
            c.held += 8;
        }
        return;
    }
careful:
    while (c.held <= 56) {
        uint32_t byte = 0;
        const uint32_t avail = s.fill - c.pos;
        if (avail >= 2 || (avail == 1 && w[c.pos] != 0xFF)) {
            byte = w[c.pos];
            if (byte == 0xFF) {
                if (w[c.pos + 1] == 0x00) c.pos += 2;
                else byte = 0, c.pad += 8; // a marker: the data ends here
            } else {
                ++c.pos;
            }
        } else if (s.finalBuffer) {
            c.pad += 8;
        } else {
            return;
        }
        c.bits |= uint64_t(byte) << (56 - c.held);
        c.held += 8;
    }
}

inline bool Need(State& s, int32_t n) {
    if (s.c.held < n) Refill(s);
    if (s.c.held >= n) return true;
    s.starved = 1;
    return false;
}

inline void Drop(State& s, int32_t n) {
    Cursor& c = s.c;
    if (n > c.held - c.pad) s.overrun = 1;
    c.bits <<= n;
    c.held -= n;
    if (c.pad > c.held) c.pad = c.held;
}

// n (1..16) bits, all held.
inline int32_t Take(State& s, int32_t n) {
    const int32_t out = int32_t(s.c.bits >> (64 - n));
    Drop(s, n);
    return out;
}

inline bool Bits(State& s, int32_t n, int32_t& out) {
    if (!n) {
        out = 0;
        return true;
    }
    if (!Need(s, n)) return false;
    out = Take(s, n);
    return true;
}


// A code longer than the look-up's, 16 bits held.
inline int32_t LongSymbol(State& s, const Huff& h) {
    const uint32_t b = uint32_t(s.c.bits >> 48);
    for (int32_t len = kFastBits + 1; len <= 16; ++len) {
        const int32_t code = int32_t(b >> (16 - len));
        if (code <= h.maxCode[len]) {
            Drop(s, len);
            const int32_t k = code + h.offset[len];
            return k >= 0 && k < h.count ? h.symbols[k] : 0;
        }
    }
    Drop(s, 16);
    return 0;
}

// A symbol, or -1 when the bytes are not here yet. A code no table entry matches gives 0.
inline int32_t Symbol(State& s, const Huff& h) {
    if (s.c.held < 16) Refill(s);
    // Near the end of a non-final window the code may still fit in what is held.
    if (s.c.held < kFastBits) {
        // Too few bits for the look-up: pad the index with zeros, take it if it fits.
        const uint32_t top = uint32_t(s.c.bits >> (64 - kFastBits));
        const int32_t len = h.fastLength[top];
        if (!len || len > s.c.held) return s.starved = 1, -1;
        Drop(s, len);
        return h.fastSymbol[top];
    }
    const uint32_t top = uint32_t(s.c.bits >> (64 - kFastBits));
    if (const int32_t len = h.fastLength[top]) {
        Drop(s, len);
        return h.fastSymbol[top];
    }
    if (s.c.held < 16) return s.starved = 1, -1;
    return LongSymbol(s, h);
}

// A coefficient at zig-zag place k (past 63: the last place), its row marked.
[[gnu::always_inline]] inline void Put(int32_t* __restrict out, uint32_t& rows, const Component& cp, int32_t k,
                                       int32_t coefficient) {
    const int32_t at = kZigzag[k];
    out[at] = coefficient * cp.m[k];
    rows |= 1u << (at >> 3);
}

// Decodes one block into out (natural order); false when bytes are missing. The rows
// written are marked in a word of the caller's, so that no store of a coefficient or a
// mark can be taken to change the bit buffer.
[[gnu::always_inline]] inline bool DecodeBlock(State& s, Component& cp, int32_t* __restrict out, uint32_t& rows,
                                               bool store) {
    const Huff& dc = s.huff[cp.dc];
    if (s.c.held < 32) Refill(s);
    int32_t v;
    if (const FastValue f = dc.fastValue[uint32_t(s.c.bits >> (64 - kFastBits))]; s.c.held >= 32 && f.bits) {
        Drop(s, f.bits);
        cp.predictor = int16_t(cp.predictor + f.value);
    } else {
        const int32_t size = Symbol(s, dc);
        if (size < 0) return false;
        if (!Bits(s, size, v)) return false;
        cp.predictor = int16_t(cp.predictor + Extend(v, size));
    }
    if (store && cp.predictor) out[0] = cp.predictor * cp.m[0], rows |= 1;
    const Huff& ac = s.huff[cp.ac];
    for (int32_t k = 1; k < 64;) {
        if (s.c.held < 32) Refill(s);
        int32_t sym;
        if (s.c.held >= 32) {
            // A code and its value are held: no further checks.
            const uint32_t top = uint32_t(s.c.bits >> (64 - kFastBits));
            if (const FastValue f = ac.fastValue[top]; f.bits) {
                Drop(s, f.bits);
                k += f.run;
                if (store) Put(out, rows, cp, k, f.value);
                ++k;
                continue;
            }
            if (const int32_t len = ac.fastLength[top]) {
                Drop(s, len);
                sym = ac.fastSymbol[top];
            } else {
                sym = LongSymbol(s, ac);
            }
            const int32_t sz = sym & 15;
            if (!sz) {
                if (!(sym >> 4)) break; // end of block
                k += (sym >> 4) + 1;    // 15: sixteen zeros
                continue;
            }
            k += sym >> 4;
            const int32_t bits = Take(s, sz);
            if (store) Put(out, rows, cp, k, Extend(bits, sz));
            ++k;
            continue;
        }
        sym = Symbol(s, ac);
        if (sym < 0) return false;
        const int32_t run = sym >> 4, sz = sym & 15;
        if (!sz) {
            if (!run) break; // end of block
            k += run + 1;    // 15: sixteen zeros
            continue;
        }
        if (!Bits(s, sz, v)) return false;
        k += run;
        if (store) Put(out, rows, cp, k, Extend(v, sz));
        ++k;
    }
    return true;
}

// The rows of the zig-zag places up to each (past 63: all).
constexpr auto kRowsUpTo = [] {
    std::array<uint8_t, 80> t{};
    uint8_t rows = 0;
    for (int32_t k = 0; k < 80; ++k) t[size_t(k)] = rows = uint8_t(rows | 1u << (kZigzag[k] >> 3));
    return t;
}();

// Bytes a block's codes can take at most (63 AC codes and a DC code of up to 31 bits each,
// every byte stuffed) and the eight a word load reads past them.
constexpr uint32_t kFastBytes = 2 * (64 * 31 + 7) / 8 + 16;

inline uint64_t LoadBE64(const uint8_t* b) {
    uint64_t v;
    memcpy(&v, b, 8);
    return __builtin_bswap64(v);
}

// Whether one of the eight bytes is 0xFF (a zero byte of the complement).
inline bool HasFF(uint64_t v) {
    const uint64_t x = ~v;
    return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

// Decodes one block as DecodeBlock does, with the bit buffer in registers, for a window that
// holds every byte the block can take and no bits made up. The buffer is filled a word at a
// time; a word holding an 0xFF is taken byte by byte. False at a marker, before any bit of
// it is taken: the caller decodes the block again from its start the careful way, which
// writes the same coefficients up to there.
// Not inlined, so that its loop has the registers to itself; the marks of the rows written
// stay in one till the end.
template <bool store>
[[gnu::noinline]] bool FastBlock(State& s, Component& cp, int32_t* __restrict out, uint32_t& rows) {
    const uint8_t* const w = s.window;
    const int32_t* const m = cp.m;
    uint64_t bits = s.c.bits;
    int32_t held = s.c.held;
    uint32_t pos = s.c.pos;
    // At least 57 bits held afterwards.
    const auto fill = [&]() -> bool {
        const uint64_t word = LoadBE64(w + pos);
        if (!HasFF(word)) [[likely]] {
            const int32_t n = (63 - held) >> 3;
            bits |= word >> held;
            held += 8 * n;
            pos += uint32_t(n);
            bits &= ~(~uint64_t(0) >> held);
            return true;
        }
        while (held <= 56) {
            const uint32_t byte = w[pos];
            if (byte == 0xFF) {
                if (w[pos + 1] != 0x00) return false;
                pos += 2;
            } else {
                ++pos;
            }
            bits |= uint64_t(byte) << (56 - held);
            held += 8;
        }
        return true;
    };
    const auto drop = [&](int32_t n) {
        bits <<= n;
        held -= n;
    };
    // A code of up to 16 bits, all held: its symbol (0 for none).
    const auto longSymbol = [&](const Huff& h) -> int32_t {
        const uint32_t b = uint32_t(bits >> 48);
        for (int32_t len = kFastBits + 1; len <= 16; ++len) {
            const int32_t code = int32_t(b >> (16 - len));
            if (code <= h.maxCode[len]) {
                drop(len);
                const int32_t k = code + h.offset[len];
                return k >= 0 && k < h.count ? h.symbols[k] : 0;
            }
        }
        drop(16);
        return 0;
    };
    // The symbol of a code whose value was not decoded in advance.
    const auto symbol = [&](const Huff& h, FastValue f) -> int32_t {
        if (f.value) {
            drop(f.value >> 8);
            return f.value & 255;
        }
        return longSymbol(h);
    };
    // size (1..15) bits, extended.
    const auto value = [&](int32_t size) -> int32_t {
        const int32_t v = int32_t(bits >> (64 - size));
        drop(size);
        return Extend(v, size);
    };

    if (held < 32 && !fill()) return false;
    const Huff& dc = s.huff[cp.dc];
    // A DC code and its value are at most 27 bits.
    if (const FastValue f = dc.fastValue[uint32_t(bits >> (64 - kFastBits))]; f.bits) {
        drop(f.bits);
        cp.predictor = int16_t(cp.predictor + f.value);
    } else if (const int32_t size = symbol(dc, f)) {
        cp.predictor = int16_t(cp.predictor + value(size));
    }
    if (store && cp.predictor) out[0] = cp.predictor * m[0];
    const Huff& ac = s.huff[cp.ac];
    // The rows marked are those of every place before k, written or not: no mark is kept
    // per coefficient.
    int32_t k = 1;
    const auto mark = [&] {
        if constexpr (store) rows |= kRowsUpTo[k - 1];
    };
    while (k < 64) {
        // A code and its value are at most 31 bits.
        if (held < 32 && !fill()) return mark(), false;
        if constexpr (!store) {
            // Several codes at a time while every one but the last keeps within the block.
            const Skip sk = ac.skip[uint32_t(bits >> (64 - kFastBits))];
            if (sk.bits && k + sk.places + sk.end <= 64) {
                drop(sk.bits);
                if (sk.end) break;
                k += sk.places;
                continue;
            }
        }
        int32_t coefficient;
        if (const Code e = ac.code[uint32_t(bits >> (64 - kFastBits))]; e.size) [[likely]] {
            // A code and its value of up to 31 bits, held: no branch on how long the value is.
            const int32_t size = e.size, raw = int32_t(bits >> (64 - e.total)) & ((1 << size) - 1);
            drop(e.total);
            k += e.run;
            coefficient = raw < (1 << (size - 1)) ? raw - (1 << size) + 1 : raw;
        } else {
            int32_t sym;
            if (e.length) drop(e.length), sym = e.run << 4;
            else sym = longSymbol(ac);
            const int32_t sz = sym & 15;
            if (!sz) {
                if (!(sym >> 4)) break; // end of block
                k += (sym >> 4) + 1;    // 15: sixteen zeros
                continue;
            }
            k += sym >> 4;
            coefficient = value(sz);
        }
        if constexpr (store) {
            const int32_t at = kZigzag[k];
            out[at] = coefficient * m[k];
        }
        ++k;
    }
    mark();
    s.c.bits = bits;
    s.c.held = held;
    s.c.pos = pos;
    return true;
}

bool Block(State& s, Component& cp, int32_t* out, uint8_t& rows, bool store) {
    uint32_t written = 0;
    if (!s.c.pad && s.fill - std::min(s.c.pos, s.fill) >= kFastBytes) {
        const int16_t predictor = cp.predictor;
        if (store ? FastBlock<true>(s, cp, out, written) : FastBlock<false>(s, cp, out, written)) {
            rows = uint8_t(rows | written);
            return true;
        }
        cp.predictor = predictor;
    }
    const bool ok = DecodeBlock(s, cp, out, written, store);
    rows = uint8_t(rows | written);
    return ok;
}

// The MCU buffer back to zeros: only the rows written were touched.
void ClearBlocks(State& s) {
    for (int32_t b = 0; b < s.blocks; ++b) {
        for (uint32_t m = s.rows[b]; m; m &= m - 1) memset(s.block + 64 * b + 8 * __builtin_ctz(m), 0, 32);
        s.rows[b] = 0;
    }
}

// The message the next stored MCU goes into, made ready to be decoded into: the rows its
// last MCU wrote are cleared (the whole of it when that is not known). NULL when the list
// has no message there yet.
Msg* Direct(PipeLine* p, Trans* self, State& s) {
    if (s.queued >= s.batch) return nullptr;
    if (!s.queued) ICL_StartOutList(p);
    Msg* m = self->outCursor ? self->outCursor->next : self->ownMsgs;
    const size_t bytes = size_t(s.blocks) * kBlockBytes;
    if (!m || !m->data || m->capacity < int32_t(bytes)) return nullptr;
    uint8_t* rows = s.slotRows[s.queued];
    if (s.slotData[s.queued] != m->data) {
        memset(m->data, 0, bytes);
        memset(rows, 0, sizeof s.slotRows[0]);
        s.slotData[s.queued] = m->data;
        return m;
    }
    auto* block = reinterpret_cast<int32_t*>(m->data);
    for (int32_t b = 0; b < s.blocks; ++b) {
        // A block of many rows goes back to zeros at once: fewer stores than the branches
        // of a row at a time cost.
        const uint32_t r = rows[b];
        if (r & (r - 1) & (r & (r - 1)) - 1) // three rows or more
            for (int32_t row = 0; row < 8; ++row) memset(block + 64 * b + 8 * row, 0, 32);
        else
            for (uint32_t m = r; m; m &= m - 1) memset(block + 64 * b + 8 * __builtin_ctz(m), 0, 32);
        rows[b] = 0;
    }
    return m;
}

// Seeks the restart marker; false when the window ends first and more may come.
bool Restart(State& s) {
    Cursor& c = s.c;
    c.bits = 0;
    c.held = c.pad = 0;
    for (uint32_t i = c.pos; i + 1 < s.fill; ++i) {
        if (s.window[i] == 0xFF && s.window[i + 1] == 0xD9) {
            // The image ends before its MCUs do: what follows its end is not sought through.
            c.pos = i;
            break;
        }
        if (s.window[i] == 0xFF && (s.window[i + 1] & 0xF8) == 0xD0) {
            c.pos = i + 2;
            c.restart = 0;
            for (auto& p : c.predictor) p = 0;
            return true;
        }
    }
    if (!s.finalBuffer && !(c.pos + 1 < s.fill && s.window[c.pos] == 0xFF && s.window[c.pos + 1] == 0xD9)) {
        // The bytes sought through are not needed again; the search goes on with the next.
        if (s.fill > c.pos + 1) c.pos = s.fill - 1;
        return s.starved = 1, false;
    }
    if (c.pos + 1 >= s.fill || s.window[c.pos] != 0xFF || s.window[c.pos + 1] != 0xD9)
        c.pos = s.fill; // no marker: the rest is sought through
    c.restart = 0;
    for (auto& p : c.predictor) p = 0;
    return true;
}

// The strip's data is used up: only padding bits are left before its end or a marker.
bool StripEnd(const State& s) {
    const Cursor& c = s.c;
    const int32_t n = c.held - c.pad;
    // Padding is one bits; no code is all ones, so an MCU still held has a zero.
    if (n >= 8 || (n && (c.bits >> (64 - n)) != (1u << n) - 1)) return false;
    if (c.pos >= s.fill) return true;
    return s.window[c.pos] == 0xFF && c.pos + 1 < s.fill && s.window[c.pos + 1] != 0 &&
           (s.window[c.pos + 1] & 0xF8) != 0xD0;
}

void Snapshot(State& s) {
    if (!s.snapshots || s.mcuRow % kSnapshotRows || s.mcuRow >= s.mcuRows) return;
    if (s.c.pad) return;
    // The record holds up to 32 bits: whole bytes beyond them go back to the window
    // (a data 0xFF took two bytes there).
    uint64_t bits = s.c.bits;
    int32_t held = s.c.held;
    uint32_t pos = s.c.pos;
    while (held > 32) {
        held -= 8;
        bits &= ~(~uint64_t(0) >> held);
        if (pos == 0) return;
        pos -= pos >= 2 && s.window[pos - 1] == 0x00 && s.window[pos - 2] == 0xFF ? 2 : 1;
    }
    const int64_t at = s.streamPos + pos;
    if (at > INT32_MAX) return;
    uint8_t b[32] = {};
    StoreLE32(b, uint32_t(bits >> 32));
    for (int32_t i = 0; i < 3; ++i) {
        b[4 + 2 * i] = uint8_t(s.c.predictor[i]);
        b[5 + 2 * i] = uint8_t(uint16_t(s.c.predictor[i]) >> 8);
    }
    b[10] = 'J';
    b[11] = 1; // version
    StoreLE32(b + 12, uint32_t(s.c.restart));
    StoreLE32(b + 16, uint32_t(s.mcuRow));
    RSL_AddSS(s.store, 0, int32_t(at), s.mcuRow * s.mcuHeight, held, int32_t(sizeof b), b);
}

bool Resume(State& s, const RSL_SS* ss) {
    const uint8_t* b = ss->state;
    if (!b || ss->stateLength < 20 || b[10] != 'J' || b[11] != 1) return false;
    if (ss->bitOffset < 0 || ss->bitOffset > 32) return false;
    s.c.bits = uint64_t(LoadLE32(b)) << 32;
    s.c.held = ss->bitOffset;
    for (int32_t i = 0; i < 3; ++i) s.c.predictor[i] = int16_t(b[4 + 2 * i] | b[5 + 2 * i] << 8);
    s.c.restart = int32_t(LoadLE32(b + 12));
    s.mcuRow = int32_t(LoadLE32(b + 16));
    s.streamPos = ss->byteOffset;
    return s.mcuRow >= 0 && s.mcuRow <= s.mcuRows && (!s.interval || s.c.restart < s.interval);
}

// Decodes the MCUs the window holds. Answers 0 or a send's error.
int32_t DecodeMcus(PipeLine* p, Trans* self, State& s) {
    while (s.mcuRow < s.mcuRows) {
        // With the bytes of the longest MCU held (a block's codes are at most 248 bytes,
        // twice that stuffed) nothing can run short: no checkpoint is needed.
        const bool restart = s.interval && s.c.restart == s.interval;
        const bool sure = !restart && (s.finalBuffer || s.fill - std::min(s.c.pos, s.fill) >=
                                                            uint32_t(s.blocks) * 512 + 2 * kHistory);
        Cursor checkpoint;
        if (!sure) checkpoint = s.c;
        s.starved = 0;
        if (restart && !Restart(s)) return 0;
        if (s.perStrip && s.finalBuffer && StripEnd(s)) return 0;
        const int32_t col = s.c.column;
        const bool store = col >= s.firstColumn && col <= s.lastColumn && s.mcuRow >= s.firstRow;
        // Coefficients nobody reads are not written: the MCU still goes out.
        const bool write = store && !(p->mode & ICL_MODE_UNREAD);
        int32_t* out = s.block;
        uint8_t* rows = s.rows;
        Msg* direct = write ? Direct(p, self, s) : nullptr;
        if (direct) {
            out = reinterpret_cast<int32_t*>(direct->data);
            rows = s.slotRows[s.queued];
        }
        bool ok = true;
        for (int32_t i = 0; i < s.components && ok; ++i) {
            Component& cp = s.comp[i];
            cp.predictor = s.c.predictor[i];
            for (int32_t b = 0; b < cp.h * cp.v && ok; ++b, out += 64, ++rows) ok = Block(s, cp, out, *rows, write);
            s.c.predictor[i] = cp.predictor;
        }
        if (!ok) {
            ClearBlocks(s);
            if (sure) return -1; // cannot be
            s.c = checkpoint;
            return 0;
        }
        ++s.c.restart;
        // Bits made up past the data: the lines from here on are no longer the file's, so a
        // reader that stops at the first bad line need not decode the rest of a claimed size.
        if (s.overrun && !s.adobe && !s.perStrip) p->dataError = 1;
        if (store) {
            if (!s.queued) ICL_StartOutList(p);
            Msg* m = ICL_GetNextOutMsg(p);
            if (!m || !m->data || m->capacity < s.blocks * kBlockBytes) return -1;
            if (m != direct) {
                if (write) {
                    memcpy(m->data, s.block, size_t(s.blocks) * kBlockBytes);
                    ClearBlocks(s);
                }
                // What the message holds is the MCU's: its zero rows are not known yet.
                s.slotData[s.queued] = nullptr;
            }
            m->length = uint32_t(s.blocks * kBlockBytes);
            if (++s.queued == s.batch) {
                s.queued = 0;
                if (int32_t r = Send(p, self)) return r;
            }
        }
        if (++s.c.column == s.columns) {
            s.c.column = 0;
            ++s.mcuRow;
            Snapshot(s);
        }
    }
    return 0;
}

// Sends the MCUs queued; the list's messages past them, left from a longer list, are
// emptied.
int32_t Flush(PipeLine* p, Trans* self, State& s) {
    if (!s.queued) return 0;
    s.queued = 0;
    for (Msg* m = self->outCursor ? self->outCursor->next : nullptr; m; m = m->next) m->length = 0;
    return Send(p, self);
}

int32_t Decode(PipeLine* p, Trans* self, State& s) {
    if (int32_t r = DecodeMcus(p, self, s)) return r;
    return Flush(p, self, s);
}

void ResetStrip(State& s) {
    s.fill = 0;
    s.c = Cursor{};
}

// Drops the bytes before the read position but the few the bits held came from; the
// stream position follows.
void Compact(State& s) {
    const uint32_t pos = std::min(s.c.pos, s.fill);
    const uint32_t drop = pos > kHistory ? pos - kHistory : 0;
    memmove(s.window, s.window + drop, s.fill - drop);
    s.streamPos += drop;
    s.fill -= drop;
    s.c.pos -= std::min(s.c.pos, drop);
}

int32_t Feed(PipeLine* p, Trans* self, State& s, const uint8_t* data, uint32_t length) {
    // Every row is out: bytes after the image are not ours to read.
    if (s.mcuRow >= s.mcuRows) return 0;
    if (s.perStrip) ResetStrip(s);
    do {
        Compact(s);
        const uint32_t n = std::min(length, kWindow - s.fill);
        memcpy(s.window + s.fill, data, n);
        s.fill += n;
        data += n;
        length -= n;
        // A strip is final once all of it is in; a stream at its end-of-image marker.
        s.finalBuffer = s.perStrip ? length == 0
                                   : s.fill >= 2 && s.window[s.fill - 2] == 0xFF && s.window[s.fill - 1] == 0xD9;
        const int32_t row = s.mcuRow, column = s.c.column;
        if (int32_t r = Decode(p, self, s)) return r;
        if (s.mcuRow >= s.mcuRows) break;
        if (s.fill == kWindow && s.c.pos <= kHistory && row == s.mcuRow &&
            column == s.c.column) {
            // A full window always holds a whole MCU; should it not, the window is dropped.
            p->dataError = 1;
            s.c = Cursor{s.c.bits, 0, 0, s.fill, {s.c.predictor[0], s.c.predictor[1], s.c.predictor[2]},
                         s.c.column, s.c.restart};
        }
    } while (length);
    if (s.perStrip) {
        // Every strip stands alone: the next starts from scratch.
        if (s.overrun) p->dataError = 1;
        s.overrun = 0;
        s.c = Cursor{};
    }
    return 0;
}

int32_t HuffProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<State*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, s);
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_END) {
        // What is left decodes from the bits held; missing data gives every MCU still and
        // the data-error mark.
        if (!s->perStrip && s->mcuRow < s->mcuRows) {
            s->finalBuffer = 1;
            if (int32_t r = Decode(p, self, *s)) return r;
        }
        if (s->overrun && !s->adobe) p->dataError = 1;
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartInList(p);
    while (Msg* m = ICL_GetNextInMsg(p)) {
        if (!m->data || !m->length) continue;
        if (int32_t r = Feed(p, self, *s, m->data, m->length)) return r;
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenHuffmantoDCT(PipeLine* p, JPEG_TABLES* t, RSL_Con* store, RSL_Rect* requested, RSL_Rect* region,
                              int32_t perStrip) {
    if (!p || !t || t->width == 0 || t->height == 0) return -1;
    const int32_t n = t->scanComponents;
    if ((n != 1 && n != 3) || t->components != n) return -1;
    if (t->spectralStart != 0 || t->spectralEnd != 63 || t->approximation != 0) return -1;
    auto* s = NewContext<State>(kModule);
    if (!s) return -1;
    s->tables = t;
    s->components = n;
    s->adobe = t->adobe;
    for (int32_t i = 0; i < 4; ++i)
        if (!BuildHuff(t->huff[i], s->huff[i], i < 2)) return RMM_Free(s), -1;
    // The AAN prescale folded into the quantisation.
    double scale[8];
    scale[0] = 1.0;
    for (int32_t k = 1; k < 8; ++k) scale[k] = std::sqrt(2.0) * std::cos(k * M_PI / 16);
    for (int32_t i = 0; i < n; ++i) {
        Component& c = s->comp[i];
        c.h = n == 1 ? 1 : t->sampling[2 * i];
        c.v = n == 1 ? 1 : t->sampling[2 * i + 1];
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || t->quantSelect[i] > 3) return RMM_Free(s), -1;
        if (i > 0 && (c.h != 1 || c.v != 1)) return RMM_Free(s), -1;
        c.dc = (t->scan[i].tables >> 4) ? JPEG_DC1 : JPEG_DC0;
        c.ac = (t->scan[i].tables & 15) ? JPEG_AC1 : JPEG_AC0;
        const uint16_t* q = t->quant[t->quantSelect[i]];
        for (int32_t k = 0; k < 64; ++k)
            if (q[k] > 255) return RMM_Free(s), -1; // 8-bit samples take 8-bit tables only
        for (int32_t k = 0; k < 64; ++k) {
            const int32_t z = kZigzag[k];
            c.m[k] = int32_t(q[k] * 8.0 * scale[z >> 3] * scale[z & 7]);
        }
        for (int32_t k = 64; k < 80; ++k) c.m[k] = c.m[63];
        s->blocks += c.h * c.v;
    }
    s->batch = std::max(1, kBatch / s->blocks);
    s->mcuWidth = 8 * s->comp[0].h;
    s->mcuHeight = 8 * s->comp[0].v;
    s->columns = (t->width + s->mcuWidth - 1) / s->mcuWidth;
    s->mcuRows = (t->height + s->mcuHeight - 1) / s->mcuHeight;
    s->interval = t->restartInterval;
    s->perStrip = perStrip != 0;
    s->firstColumn = 0;
    s->lastColumn = s->columns - 1;
    if (requested && region) {
        RSL_Rect r = *requested;
        r.firstPixel = std::max(r.firstPixel, region->firstPixel);
        r.lastPixel = std::min(r.lastPixel, region->lastPixel);
        r.firstLine = std::max(r.firstLine, region->firstLine);
        r.lastLine = std::min(r.lastLine, region->lastLine);
        if (r.firstPixel < 0 || r.firstLine < 0 || r.lastPixel < r.firstPixel || region->firstPixel < 0 ||
            region->firstLine < 0)
            return RMM_Free(s), -1;
        // MCU columns count from the image's left edge, whatever the region's.
        s->firstColumn = std::min(r.firstPixel / s->mcuWidth, s->columns - 1);
        s->lastColumn = std::min(r.lastPixel / s->mcuWidth, s->columns - 1);
        s->firstRow = r.firstLine / s->mcuHeight;
        region->firstPixel = s->firstColumn * s->mcuWidth;
        region->lastPixel = s->lastColumn * s->mcuWidth + s->mcuWidth - 1;
        region->firstLine = s->firstRow * s->mcuHeight;
    }
    if (store) {
        s->store = store;
        if (store->flags & RSL_OPEN_WHOLE) s->snapshots = 1;
        if (const RSL_SS* ss = RSL_GetUsingSSCon(store, 0))
            if (!Resume(*s, ss)) return RMM_Free(s), -1;
    }
    return AddNode(p, HuffProc, s, s->blocks * kBlockBytes, ICL_KIND_FILTER, TRL_MSB);
}
