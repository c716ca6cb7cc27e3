// CCITTFaxDecode and CCITTFaxEncode: the T.4 (one- and two-dimensional) and T.6 codings.
// Rows are kept as lists of changing elements (positions where the colour flips, white
// first); the filter's bytes have 1 for white unless BlackIs1.
#include <cstring>

#include "filters.h"

namespace {
// A code spelled as a text of '0' and '1' characters, first bit first, with the run length or mode
// number it stands for.
struct CodeText {
    const char* bits;
    int16_t value;
};
#include "ccitt_codes.inc"

// Negative, so that these special results can't collide with run lengths, which start at 0.
enum : int16_t { kEol = -1, kUncompressed = -2, kFill = -3 };
enum { kPeek = 13 };
struct Entry {
    uint8_t length;  // 0: no code
    int16_t value;
};
enum { kShortPeek = 9, kModePeek = 7, kLonger = 0xFF };
struct Tables {
    Entry white[1 << kPeek], black[1 << kPeek], mode[1 << kPeek], uncompressed[1 << kPeek];
    // The same codes by the window's leading bits, small enough to stay in the cache; an
    // entry of length kLonger sends the look-up to the full table.
    Entry whiteShort[1 << kShortPeek], blackShort[1 << kShortPeek], modeShort[1 << kModePeek];
    bool ready;
};
Tables g_tables;

// Fills each window that begins with the code, so one index decodes it whatever bits follow. The
// text 0111 has length 4 and code 7, and covers windows 7 << 9 = 3584 up to, but not including,
// 4096.
void addCode(Entry* t, const CodeText& c) {
    const int len = int(std::strlen(c.bits));
    uint32_t code = 0;
    for (int i = 0; i < len; ++i) code = code << 1 | uint32_t(c.bits[i] - '0');
    const uint32_t from = code << (kPeek - len), to = (code + 1) << (kPeek - len);
    for (uint32_t i = from; i < to; ++i) t[i] = Entry{uint8_t(len), c.value};
}
template <size_t N>
void addAll(Entry* t, const CodeText (&codes)[N]) {
    for (const CodeText& c : codes) addCode(t, c);
}
// Only windows 0 and 1, with twelve or more leading zeros, can become fill. The length is 1, so
// zeros are dropped one at a time until an EOL lines up with the window. It must run after the
// real codes are added, as it takes only empty entries.
void fills(Entry* t) {
    // Zero bits before an EOL are fill.
    for (uint32_t i = 0; i < 2; ++i)
        if (t[i].length == 0) t[i] = Entry{1, kFill};
}
// A short entry stands for the full table's block of windows when they all agree.
void shorten(const Entry* full, Entry* part, int bits) {
    // With 9 bits the span is 16, so part[i] answers for full[i * 16] to full[i * 16 + 15]. A code
    // of 9 bits or fewer fills its block evenly; a longer one usually leaves a mixed block and is
    // marked kLonger.
    const int span = 1 << (kPeek - bits);
    for (int i = 0; i < (1 << bits); ++i) {
        const Entry e = full[i * span];
        bool same = true;
        for (int j = 1; j < span && same; ++j)
            same = full[i * span + j].length == e.length && full[i * span + j].value == e.value;
        part[i] = same ? e : Entry{uint8_t(kLonger), 0};
    }
}
inline const Entry& lookUp(const Entry* part, const Entry* full, int bits, uint32_t window) {
    const Entry& e = part[window >> (kPeek - bits)];
    return e.length == kLonger ? full[window] : e;
}
// Built once, on first use. The order matters: codes, then fill in the gaps, then the short
// tables, which copy what the full ones hold by then.
const Tables& tables() {
    if (!g_tables.ready) {
        addAll(g_tables.white, kWhiteCodes);
        addAll(g_tables.white, kExtendedCodes);
        addAll(g_tables.white, kOneDimExtra);
        addAll(g_tables.black, kBlackCodes);
        addAll(g_tables.black, kExtendedCodes);
        addAll(g_tables.black, kOneDimExtra);
        addAll(g_tables.mode, kModeCodes);
        addAll(g_tables.uncompressed, kUncompressedCodes);
        fills(g_tables.white);
        fills(g_tables.black);
        fills(g_tables.mode);
        shorten(g_tables.white, g_tables.whiteShort, kShortPeek);
        shorten(g_tables.black, g_tables.blackShort, kShortPeek);
        shorten(g_tables.mode, g_tables.modeShort, kModePeek);
        g_tables.ready = true;
    }
    return g_tables;
}
// The encoder's codes: (bits, length) of a run-code text.
struct Code {
    uint32_t bits;
    int32_t length;
};
// The length is kept beside the value because leading zeros carry meaning: 0111 becomes bits 7
// with length 4.
Code codeOf(const CodeText& c) {
    Code k{0, int32_t(std::strlen(c.bits))};
    for (int32_t i = 0; i < k.length; ++i) k.bits = k.bits << 1 | uint32_t(c.bits[i] - '0');
    return k;
}
// The decoder's place within a row. kRowStart settles the row's coding, the two horizontal states
// read the pair of runs after a horizontal mode code, and kUncompressedMode lasts until an exit
// code.
enum State { kRowStart, kOneDim, kTwoDim, kHorizontal1, kHorizontal2, kUncompressedMode };
}  // namespace

struct PsCcittCodec {
    int32_t encoder;
    PsCcittSink sink;
    void* owner;
    PsLzwFreeFn free;
    // Negative k is pure two-dimensional T.6, 0 is one-dimensional, and 2 or more is mixed, with a
    // tag bit before each row.
    int32_t k, endOfLine, endOfBlock, byteAlign, columns, uncompressedAllowed;
    int32_t rowBytes;
    // Even indices hold the starts of black runs and odd ones the starts of white runs. The parity
    // tests in findB, emitRow and encodeTwoDim depend on this.
    int32_t* cur;         // changing elements of the current row
    int32_t* ref;         // of the reference row, then three sentinels at columns
    int32_t curCount, refCount;
    unsigned char* row;   // one row of bytes (decoder: out; encoder: in)
    int32_t rowFill;      // encoder: bytes of the row taken
    int32_t rows;         // rows done
    // decoder
    uint64_t bits;
    // Number of undecoded bits, held at the low end of bits. Older bits above them are left in
    // place and masked off by peekBits.
    int32_t bitCount;
    // eolSeen applies to the row about to start, eolCount to EOLs with no code between them, while
    // sawEol stays set for the rest of the data.
    int32_t state, rowTwoDim, eolSeen, eolCount, ended, alignPending, sawEol;
    // pos is a0, and started tells the imaginary place before the first pixel from pixel 0 itself.
    // color is the colour being coded, whereas paintColor is that of the last pixels painted; the
    // two differ after a run of length zero.
    int32_t pos, started, color, paintColor, pendingRun, firstRun, refIndex;
    // encoder: the output accumulator and a row's own bits
    unsigned char* out;
    int32_t outCap, outLength;
    uint32_t outBits;
    int32_t outBitCount;
    unsigned char* rowCode;
    int32_t rowCodeCap;
    int64_t rowCodeBits;
    int32_t sinceOneDim;
};

namespace {
// ---- decoder ----
void paint(PsCcittCodec* c, int32_t n, int32_t colour) {
    if (n <= 0 || c->pos >= c->columns) return;
    if (n > c->columns - c->pos) n = c->columns - c->pos;  // a run past Columns is clamped
    // A change is recorded only when painted pixels differ from those before them. Empty runs
    // therefore leave no entry, adjoining runs of one colour merge, and the list stays strictly
    // increasing. A row starting with 5 black pixels records its first change at 0.
    if (colour != c->paintColor) {
        c->cur[c->curCount++] = c->pos;
        c->paintColor = colour;
    }
    c->pos += n;
}
void resetRow(PsCcittCodec* c) {
    c->curCount = 0;
    c->pos = 0;
    c->started = 0;
    c->color = 0;
    c->paintColor = 0;
    c->pendingRun = 0;
    c->refIndex = 0;
    c->state = kRowStart;
}
// A change that doesn't exist reads as columns, so code that looks one or two entries past the
// count needs no bounds test.
void setSentinels(int32_t* list, int32_t n, int32_t columns) {
    list[n] = list[n + 1] = list[n + 2] = columns;
}
// b1: the first changing element of the reference row right of a0 whose colour is opposite
// to a0's; b2 the next.
void findB(PsCcittCodec* c, int32_t* b1, int32_t* b2) {
    // Before the first code a0 is -1, so a reference change at pixel 0 still counts as lying to
    // its right.
    const int32_t a0 = c->started ? c->pos : -1;
    int32_t i = c->refIndex;
    while (i > 0 && c->ref[i - 1] > a0) --i;
    while (i < c->refCount && c->ref[i] <= a0) ++i;
    // An even index is a change to black, which is what a white a0 needs, and the reverse for odd.
    // With ref {3, 7, 12}, a0 4 and colour white, the search stops at 7, index 1, and moves on to
    // 12; b2 is then the sentinel.
    if ((i & 1) != c->color) ++i;
    if (i > c->refCount) i = c->refCount;
    // Kept as the starting point of the next search, which can walk either way from it, so a row
    // doesn't rescan its reference from the beginning.
    c->refIndex = i;
    *b1 = c->ref[i];
    *b2 = c->ref[i + 1];
}
void emitRow(PsCcittCodec* c) {
    // The row starts all white and only black runs are cut out. A run that reaches the right edge
    // has no closing change and ends at the sentinel.
    std::memset(c->row, 0xFF, size_t(c->rowBytes));
    setSentinels(c->cur, c->curCount, c->columns);
    for (int32_t i = 0; i < c->curCount; i += 2) {
        const int32_t from = c->cur[i], to = c->cur[i + 1];
        if (from >= to) continue;
        // A black run clears its bits a byte at a time: the partial bytes at its ends by mask.
        const int32_t first = from >> 3, last = (to - 1) >> 3;
        // For a run from 3 up to 13, head is 0x1F and tail is 0xF8, which leaves the two bytes as
        // 0xE0 and 0x07.
        const auto head = static_cast<unsigned char>(0xFF >> (from & 7));
        const auto tail = static_cast<unsigned char>(0xFF << (7 - ((to - 1) & 7)));
        if (first == last) {
            c->row[first] &= static_cast<unsigned char>(~(head & tail));
        } else {
            c->row[first] &= static_cast<unsigned char>(~head);
            if (last - first > 1) std::memset(c->row + first + 1, 0, size_t(last - first - 1));
            c->row[last] &= static_cast<unsigned char>(~tail);
        }
    }
    c->sink(c->owner, c->row, c->rowBytes);
    ++c->rows;
    // Rows are exchanged by pointer. The finished list already has its sentinels, so it can serve
    // as the reference at once; one-dimensional data needs no reference and reuses cur.
    if (c->k != 0 && c->k != 1) {
        int32_t* t = c->ref;
        c->ref = c->cur;
        c->cur = t;
        c->refCount = c->curCount;
    }
    resetRow(c);
    c->eolSeen = 0;
    // Input arrives in whole bytes, so bitCount & 7 is the distance to the next byte boundary.
    // Mixed coding drops those bits here; the other codings wait for the next row's first code,
    // because an EOL may begin among them.
    if (c->byteAlign) {
        if (c->k >= 2) c->bitCount -= c->bitCount & 7;
        else c->alignPending = 1;
    }
}
// An aligned row's code starts on a byte boundary. The bits up to it are fill, or an EOL
// that came right after the last row (the fill then follows the EOL).
void alignRow(PsCcittCodec* c, uint32_t window) {
    const int32_t rest = c->bitCount & 7;
    if (rest == 0) {
        c->alignPending = 0;
        return;
    }
    // An EOL that must start before the boundary (its eleven zeros reach past it) is decoded
    // first (in data that has EOLs); the fill then follows it. After an EOL, and in two-dimensional coding, the bits up to
    // the boundary are fill.
    int32_t zeros = 0;
    while (zeros < kPeek && !((window >> (kPeek - 1 - zeros)) & 1)) ++zeros;
    // With 12 zeros in view and 4 bits to the boundary, dropping the 4 would leave 8 zeros and
    // destroy the EOL. The alignment stays pending then, and onEol requests it again after the EOL
    // is read.
    if (c->k == 0 && (c->sawEol || c->endOfLine) && !c->eolSeen && zeros >= 11 && zeros - rest < 11) return;
    c->bitCount -= rest;
    c->alignPending = 0;
}
uint32_t peekBits(const PsCcittCodec* c) {
    if (c->bitCount >= kPeek) return uint32_t(c->bits >> (c->bitCount - kPeek)) & ((1u << kPeek) - 1);
    // Near the end of the data the few bits left are moved to the top of the window and padded
    // with zeros. A match may rest on the padding, which is why step compares each code's length
    // with bitCount.
    return uint32_t(c->bits << (kPeek - c->bitCount)) & ((1u << kPeek) - 1);
}
void consume(PsCcittCodec* c, int32_t n) { c->bitCount -= n; }
// An EOL: six in a row (two for T.6) end the data; in mixed coding the tag bit follows.
void onEol(PsCcittCodec* c) {
    ++c->eolCount;
    c->sawEol = 1;
    // A decoded run or mode code sets the count back to zero, so only EOLs that follow one another
    // add up to the end of the data.
    if (c->eolCount >= (c->k < 0 ? 2 : 6)) {
        c->ended = 1;
        return;
    }
    resetRow(c);  // a row cut short by an EOL is not delivered
    c->eolSeen = 1;
    if (c->byteAlign && c->k < 2) c->alignPending = 1;
}
// One code (or tag bit) from the bits held; false when more bits are needed or the data ended.
bool step(PsCcittCodec* c, bool final) {
    if (c->ended) return false;
    // Until the last byte is in, a full window is required, so that no code is judged from part of
    // its bits. At most 12 bits are carried over, and 20 are held after the next byte.
    if (c->bitCount <= 0 || (!final && c->bitCount < kPeek)) return false;
    const Tables& t = tables();
    const uint32_t window = peekBits(c);
    switch (c->state) {
    case kRowStart: {
        if (c->k >= 2) {
            // With EndOfLine set, a mixed row must open with an EOL before its tag. The white
            // table serves here because it also holds the EOL and the fill; anything else ends the
            // data.
            if (c->endOfLine && !c->eolSeen) {
                const Entry e = t.white[window];
                if (e.value == kFill && e.length <= c->bitCount) {
                    consume(c, 1);
                    return true;
                }
                if (e.value != kEol || e.length > c->bitCount) {
                    c->ended = 1;
                    return false;
                }
                consume(c, e.length);
                ++c->eolCount;
                if (c->eolCount >= 6) {
                    c->ended = 1;
                    return false;
                }
                c->eolSeen = 1;
                return true;
            }
            // The tag bit is 1 for a one-dimensional row and 0 for a two-dimensional one.
            c->rowTwoDim = (window >> (kPeek - 1)) == 0;
            consume(c, 1);
            c->state = c->rowTwoDim ? kTwoDim : kOneDim;
        } else {
            c->rowTwoDim = c->k < 0;
            c->state = c->rowTwoDim ? kTwoDim : kOneDim;
        }
        return true;
    }
    case kOneDim:
    case kHorizontal1:
    case kHorizontal2:
    case kTwoDim:
        // True only before a row's first run. kHorizontal2 is excluded because an empty first run
        // leaves pos at 0 although the row is under way.
        if (c->alignPending && c->pos == 0 && !c->started && c->pendingRun == 0 && c->state != kHorizontal2) {
            const int32_t before = c->bitCount;
            alignRow(c, window);
            // Dropped bits make the window stale, so the next call has to fetch a new one.
            if (c->bitCount != before) return true;
        }
        break;
    default:
        break;
    }
    switch (c->state) {
    case kOneDim:
    case kHorizontal1:
    case kHorizontal2: {
        // Both runs of a horizontal pair are read with color unchanged; the second simply uses its
        // opposite.
        const int32_t colour = c->state == kHorizontal2 ? c->color ^ 1 : c->color;
        const Entry e = colour ? lookUp(t.blackShort, t.black, kShortPeek, window)
                               : lookUp(t.whiteShort, t.white, kShortPeek, window);
        if (e.length == 0 || e.length > c->bitCount) {
            c->ended = 1;
            return false;
        }
        consume(c, e.length);
        if (e.value == kFill) return true;
        if (e.value == kEol) {
            if (c->state != kOneDim) {
                c->ended = 1;
                return false;
            }
            onEol(c);
            return true;
        }
        if (e.value == kUncompressed) {
            if (c->state != kOneDim) {
                c->ended = 1;
                return false;
            }
            c->state = kUncompressedMode;
            c->eolCount = 0;
            return true;
        }
        c->eolCount = 0;
        // Make-up codes add up until a terminating code below 64 closes the run: 192 and then 8
        // paint 200 pixels. The cap keeps an endless series of them from overflowing the sum.
        if (e.value >= 64) {
            c->pendingRun += e.value;
            if (c->pendingRun > (1 << 24)) c->pendingRun = 1 << 24;
            return true;
        }
        const int32_t run = c->pendingRun + e.value;
        c->pendingRun = 0;
        paint(c, run, colour);
        // A one-dimensional run hands over to the other colour. A horizontal pair returns to the
        // colour it began with, so color stays, and the second run is read even if the first
        // already filled the row.
        if (c->state == kOneDim) {
            c->color ^= 1;
        } else if (c->state == kHorizontal1) {
            c->state = kHorizontal2;
            return true;
        } else {
            c->state = kTwoDim;
            c->started = 1;
        }
        if (c->pos >= c->columns) emitRow(c);
        return true;
    }
    case kTwoDim: {
        const Entry e = lookUp(t.modeShort, t.mode, kModePeek, window);
        if (e.length == 0 || e.length > c->bitCount) {
            c->ended = 1;
            return false;
        }
        consume(c, e.length);
        if (e.value == kFill) return true;
        if (e.value == kEol) {
            onEol(c);
            return true;
        }
        if (e.value == kUncompressed) {
            c->state = kUncompressedMode;
            c->eolCount = 0;
            return true;
        }
        c->eolCount = 0;
        if (e.value == 11) {
            c->state = kHorizontal1;
            return true;
        }
        int32_t b1, b2;
        findB(c, &b1, &b2);
        // Pass mode: the present colour continues to below b2 and doesn't flip, as no change was
        // coded.
        if (e.value == 10) {
            paint(c, b2 - c->pos, c->color);
        } else {
            // The remaining values are vertical offsets stored with 3 added: value 1 with b1 at 20
            // puts the change at 18. A change to the left of pos would run backwards, so it ends
            // the data.
            const int32_t a1 = b1 + (e.value - 3);
            if (a1 < c->pos || a1 < 0) {
                c->ended = 1;
                return false;
            }
            paint(c, (a1 < c->columns ? a1 : c->columns) - c->pos, c->color);
            c->color ^= 1;
        }
        // Set even if pos is still 0, so that findB next looks strictly to the right of pixel 0.
        c->started = 1;
        if (c->pos >= c->columns) emitRow(c);
        return true;
    }
    case kUncompressedMode: {
        const Entry e = t.uncompressed[window];
        if (e.length == 0 || e.length > c->bitCount) {
            c->ended = 1;
            return false;
        }
        consume(c, e.length);
        // Values 1 to 5 mean value - 1 white pixels and then a black one, so 3 paints two white
        // and one black.
        if (e.value >= 1 && e.value <= 5) {
            paint(c, e.value - 1, 0);
            paint(c, 1, 1);
        } else if (e.value == 6) {
            paint(c, 5, 0);
        } else {
            // An exit code: the last digit counts white pixels, and 20 or more says that black
            // comes next. Value 23 paints three white and resumes in black.
            paint(c, e.value % 10, 0);
            c->color = e.value >= 20 ? 1 : 0;
            c->state = c->rowTwoDim ? kTwoDim : kOneDim;
            c->started = 1;
            // Has to follow the assignments above, since emitRow resets the state and colour for
            // the next row.
            if (c->pos >= c->columns) emitRow(c);
        }
        return true;
    }
    default:
        c->ended = 1;
        return false;
    }
}

// Zeroed memory gives the fields newCodec doesn't set their starting values, and leaves null
// pointers for freeCodec when a later allocation fails. The free function supplied must therefore
// accept null.
void* codecAlloc(PsLzwAlloc alloc, size_t n) {
    void* p = alloc(n);
    if (p) std::memset(p, 0, n);
    return p;
}
void freeCodec(PsCcittCodec* c) {
    // Copied out first, because the last call releases the codec that holds the pointer.
    PsLzwFreeFn fr = c->free;
    fr(c->cur);
    fr(c->ref);
    fr(c->row);
    fr(c->out);
    fr(c->rowCode);
    fr(c);
}
PsCcittCodec* newCodec(PsCcittSink sink, void* owner, PsLzwAlloc alloc, PsLzwFreeFn free, int32_t k,
                       int32_t endOfLine, int32_t endOfBlock, int32_t byteAlign, int32_t columns) {
    if (!sink || !alloc || !free) return nullptr;
    if (columns == 0) columns = 1728;
    if (columns < 1 || columns > PS_CCITT_MAX_COLUMNS) return nullptr;
    auto* c = static_cast<PsCcittCodec*>(codecAlloc(alloc, sizeof(PsCcittCodec)));
    if (!c) return nullptr;
    c->sink = sink;
    c->owner = owner;
    c->free = free;
    c->k = k == 1 ? 0 : k;  // K 1 is pure one-dimensional
    c->endOfLine = endOfLine;
    c->endOfBlock = endOfBlock;
    c->byteAlign = byteAlign;
    c->columns = columns;
    c->rowBytes = (columns + 7) / 8;
    // A row can change at each pixel, which takes columns entries, and the three sentinels come
    // after them.
    c->cur = static_cast<int32_t*>(codecAlloc(alloc, sizeof(int32_t) * size_t(columns + 4)));
    c->ref = static_cast<int32_t*>(codecAlloc(alloc, sizeof(int32_t) * size_t(columns + 4)));
    c->row = static_cast<unsigned char*>(codecAlloc(alloc, size_t(c->rowBytes) + 1));
    if (!c->cur || !c->ref || !c->row) {
        freeCodec(c);
        return nullptr;
    }
    // The first row is coded against an imaginary white row: no changes, only sentinels.
    setSentinels(c->ref, 0, columns);
    resetRow(c);
    tables();
    return c;
}

// ---- encoder ----
void flushOut(PsCcittCodec* c) {
    if (c->outLength) c->sink(c->owner, c->out, c->outLength);
    c->outLength = 0;
}
void putBits(PsCcittCodec* c, uint32_t bits, int32_t n) {
    // Bits go out highest first. Output reaches the sink when the buffer fills, so a row's code
    // may be split between calls.
    for (int32_t i = n - 1; i >= 0; --i) {
        c->outBits = c->outBits << 1 | ((bits >> i) & 1);
        if (++c->outBitCount == 8) {
            c->out[c->outLength++] = static_cast<unsigned char>(c->outBits);
            c->outBits = 0;
            c->outBitCount = 0;
            if (c->outLength >= c->outCap) flushOut(c);
        }
    }
}
void padOut(PsCcittCodec* c) {
    if (c->outBitCount) putBits(c, 0, 8 - c->outBitCount);
}
// A row's code goes to its own bit buffer first, so that an uncompressed row can replace it.
void rowBit(PsCcittCodec* c, uint32_t bits, int32_t n) {
    for (int32_t i = n - 1; i >= 0; --i) {
        const int64_t at = c->rowCodeBits++;
        if ((at >> 3) >= c->rowCodeCap) continue;  // cannot happen: sized for the worst row
        // Only ones are written, so the buffer must have been cleared before a row or its
        // uncompressed replacement begins.
        if ((bits >> i) & 1) c->rowCode[at >> 3] |= static_cast<unsigned char>(0x80 >> (at & 7));
    }
}
void rowCodeText(PsCcittCodec* c, const CodeText& t) {
    const Code k = codeOf(t);
    rowBit(c, k.bits, k.length);
}
const CodeText& termCode(int32_t colour, int32_t run) { return colour ? kBlackCodes[run] : kWhiteCodes[run]; }
void putRun(PsCcittCodec* c, int32_t run, int32_t colour) {
    // For 2700 this writes the 2560 code, leaving 140; entry 63 + 2 then gives 128, and the
    // terminating code 12. The closing code is needed even when nothing remains, as it is what
    // ends the run for the decoder.
    while (run >= 2560) {
        rowCodeText(c, kExtendedCodes[12]);
        run -= 2560;
    }
    if (run >= 1792) {
        rowCodeText(c, kExtendedCodes[(run - 1792) / 64]);
        run %= 64;
    } else if (run >= 64) {
        rowCodeText(c, colour ? kBlackCodes[63 + run / 64] : kWhiteCodes[63 + run / 64]);
        run %= 64;
    }
    rowCodeText(c, termCode(colour, run));
}
void rowToChanges(PsCcittCodec* c) {
    c->curCount = 0;
    int32_t colour = 0;  // white
    for (int32_t p = 0; p < c->columns;) {
        const unsigned char b = c->row[p >> 3];
        if ((p & 7) == 0 && p + 8 <= c->columns && (b == 0xFF || b == 0)) {
            // A whole byte of the current colour holds no change and is skipped. One of the other
            // colour falls through to the pixel test, which records the change at its first pixel.
            if ((b == 0) == (colour == 1)) {
                p += 8;
                continue;
            }
        }
        const int32_t px = (b >> (7 - (p & 7))) & 1 ? 0 : 1;  // 1 bits are white
        if (px != colour) {
            c->cur[c->curCount++] = p;
            colour = px;
        }
        ++p;
    }
    setSentinels(c->cur, c->curCount, c->columns);
}
// Runs alternate from white, so a row that opens in black starts with an empty white run. Changes
// {0, 4} in 10 columns give white 0, black 4, white 6.
void encodeOneDim(PsCcittCodec* c) {
    int32_t at = 0, colour = 0;
    for (int32_t i = 0; i <= c->curCount; ++i) {
        const int32_t next = i < c->curCount ? c->cur[i] : c->columns;
        putRun(c, next - at, colour);
        at = next;
        colour ^= 1;
        if (at >= c->columns) break;
    }
}
void encodeTwoDim(PsCcittCodec* c) {
    int32_t a0 = -1, colour = 0, ai = 0, bi = 0;
    for (;;) {
        while (ai < c->curCount && c->cur[ai] <= a0) ++ai;
        const int32_t a1 = c->cur[ai], a2 = c->cur[ai + 1];
        while (bi > 0 && c->ref[bi - 1] > a0) --bi;
        while (bi < c->refCount && c->ref[bi] <= a0) ++bi;
        // The same parity rule and clamp as in findB; encoder and decoder must agree on b1 and b2
        // or the rows come apart.
        if ((bi & 1) != colour) ++bi;
        if (bi > c->refCount) bi = c->refCount;
        const int32_t b1 = c->ref[bi], b2 = c->ref[bi + 1];
        if (b2 < a1) {
            rowCodeText(c, kModeCodes[7]);
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            static const int kVertical[7] = {6, 5, 4, 0, 1, 2, 3};  // VL3..VL1, V0, VR1..VR3
            rowCodeText(c, kModeCodes[kVertical[a1 - b1 + 3]]);
            a0 = a1;
            colour ^= 1;
        } else {
            rowCodeText(c, kModeCodes[8]);
            // The first run counts from pixel 0, although a0 is still -1 there.
            putRun(c, a1 - (a0 < 0 ? 0 : a0), colour);
            putRun(c, a2 - a1, colour ^ 1);
            a0 = a2;
        }
        if (a0 >= c->columns) break;
    }
}
void encodeUncompressed(PsCcittCodec* c) {
    rowCodeText(c, kModeCodes[10]);
    int32_t white = 0;
    for (int32_t p = 0; p < c->columns; ++p) {
        const bool isWhite = (c->row[p >> 3] >> (7 - (p & 7))) & 1;
        if (isWhite) {
            if (++white == 5) {
                rowBit(c, 1, 6);  // 000001
                white = 0;
            }
        } else {
            // A black pixel ends its group: the white pixels before it go out as zeros, followed
            // by a 1. Two white and a black give 001.
            rowBit(c, 1, white + 1);
            white = 0;
        }
    }
    rowBit(c, 2, 6 + white + 2);  // n white, then 0000001 and the tag 0: the next run white
}
void copyRowCode(PsCcittCodec* c) {
    for (int64_t i = 0; i < c->rowCodeBits; ++i) putBits(c, (c->rowCode[i >> 3] >> (7 - (i & 7))) & 1, 1);
}
void encodeRow(PsCcittCodec* c) {
    const Code eol = codeOf(kOneDimExtra[0]);
    if (c->byteAlign) {
        // The row's code starts on a byte boundary: the fill goes before the EOL (and its tag).
        padOut(c);
        // The 12 bits of an EOL with 4 zeros before them make two whole bytes. Mixed coding uses
        // 3, because its tag bit takes the remaining place.
        if (c->endOfLine) putBits(c, 0, c->k >= 2 ? 3 : 4);
    }
    if (c->endOfLine) putBits(c, eol.bits, eol.length);
    rowToChanges(c);
    std::memset(c->rowCode, 0, size_t(c->rowCodeCap));
    c->rowCodeBits = 0;
    bool twoDim = c->k < 0;
    if (c->k >= 2) {
        // One row in k is one-dimensional, starting with the first: for k = 4 the order is one,
        // two, two, two, one. This limits how far a damaged row can spread.
        twoDim = c->sinceOneDim != 0;
        c->sinceOneDim = (c->sinceOneDim + 1) % c->k;
        // Tag bits precede every row of a mixed coding, as its decoder reads them.
        putBits(c, twoDim ? 0 : 1, 1);
    }
    if (twoDim) {
        encodeTwoDim(c);
        // When the two-dimensional code exceeds the row's pixel count by more than 20 bits, it is
        // thrown away and the row is sent as plain pixels.
        if (c->uncompressedAllowed && c->rowCodeBits > c->columns + 20) {
            std::memset(c->rowCode, 0, size_t(c->rowCodeCap));
            c->rowCodeBits = 0;
            encodeUncompressed(c);
        }
    } else {
        encodeOneDim(c);
    }
    copyRowCode(c);
    // The swap comes after coding, which still needed the old reference. It is made for
    // one-dimensional rows too, since a two-dimensional row may follow.
    int32_t* t = c->ref;
    c->ref = c->cur;
    c->cur = t;
    c->refCount = c->curCount;
    ++c->rows;
}
}  // namespace

PsCcittCodec* PS_CcittNewDecoder(PsCcittSink sink, void* owner, PsLzwAlloc alloc, PsLzwFreeFn free, int32_t k,
                                 int32_t endOfLine, int32_t endOfBlock, int32_t encodedByteAlign, int32_t columns,
                                 int32_t) {
    return newCodec(sink, owner, alloc, free, k, endOfLine, endOfBlock, encodedByteAlign, columns);
}

// Returns nonzero once the data has ended, and ignores further bytes. One byte may deliver several
// rows: in T.6 an all-white row after another takes a single bit.
int PS_CcittDecodeByte(PsCcittCodec* c, int byte) {
    if (c->ended) return 1;
    c->bits = c->bits << 8 | uint32_t(byte & 255);
    c->bitCount += 8;
    while (step(c, false)) {
    }
    return c->ended;
}

int PS_CcittDecodeRest(PsCcittCodec* c) {
    // Now codes are accepted from fewer than 13 bits. A row still incomplete when the bits run out
    // is not delivered.
    while (step(c, true)) {
    }
    c->ended = 1;
    return 1;
}

void PS_CcittEndDecoder(PsCcittCodec* c) {
    if (c) freeCodec(c);
}

PsCcittCodec* PS_CcittNewEncoder(PsCcittSink sink, void* owner, PsLzwAlloc alloc, PsLzwFreeFn free, int32_t k,
                                 int32_t uncompressed, int32_t endOfLine, int32_t endOfBlock,
                                 int32_t encodedByteAlign, int32_t columns) {
    PsCcittCodec* c = newCodec(sink, owner, alloc, free, k, endOfLine, endOfBlock, encodedByteAlign, columns);
    if (!c) return nullptr;
    c->encoder = 1;
    c->uncompressedAllowed = uncompressed;
    // For 1728 columns this is 216 * 5 = 1080 bytes; narrow rows, such as 80 columns with 50, get
    // 256 instead.
    c->outCap = c->rowBytes * 5 > 51 ? c->rowBytes * 5 : 256;
    c->out = static_cast<unsigned char*>(codecAlloc(alloc, size_t(c->outCap) + 1));
    // The worst row: a change at every pixel, each up to 27 bits in horizontal mode.
    c->rowCodeCap = int32_t((int64_t(columns) * 28 + 64) / 8 + 16);
    c->rowCode = static_cast<unsigned char*>(codecAlloc(alloc, size_t(c->rowCodeCap)));
    if (!c->out || !c->rowCode) {
        freeCodec(c);
        return nullptr;
    }
    return c;
}

void PS_CcittEncodeByte(PsCcittCodec* c, int byte) {
    c->row[c->rowFill++] = static_cast<unsigned char>(byte);
    // Nothing is coded until a full row is in, so bytes of an unfinished last row produce no
    // output.
    if (c->rowFill < c->rowBytes) return;
    c->rowFill = 0;
    // Bits past Columns are white.
    if (c->columns & 7) c->row[c->rowBytes - 1] |= static_cast<unsigned char>(0xFF >> (c->columns & 7));
    encodeRow(c);
}

void PS_CcittEndEncoder(PsCcittCodec* c) {
    if (!c) return;
    if (c->byteAlign) padOut(c);
    if (c->endOfBlock) {
        const Code eol = codeOf(kOneDimExtra[0]);
        // Two EOLs close T.6 data and six the others, matching the counts at which onEol stops; in
        // mixed coding each carries a tag bit of 1.
        const int n = c->k < 0 ? 2 : 6;
        for (int i = 0; i < n; ++i) {
            putBits(c, eol.bits, eol.length);
            if (c->k >= 2) putBits(c, 1, 1);
        }
    }
    // The last partial byte must be padded and flushed before the codec and its buffer are freed.
    // The pointer is invalid after this call.
    padOut(c);
    flushOut(c);
    freeCodec(c);
}

// ---- the filter ----
namespace {
struct Ccitt : PsFilter {
    PsCcittCodec* codec;
    int32_t blackIs1;
    int32_t decoderEnded;
};
void* ccAlloc(size_t n) { return PS_Malloc(n); }
void ccFree(void* p) { PS_Free(p); }
// The decoder's sink. Inversion goes through a small buffer, in pieces of up to 512 bytes, so the
// codec's own row stays untouched. A queue that refuses bytes ends the filter.
void toQueue(void* owner, const unsigned char* bytes, int32_t n) {
    auto* f = static_cast<Ccitt*>(owner);
    if (f->blackIs1) {
        unsigned char buf[512];
        for (int32_t at = 0; at < n; at += int32_t(sizeof buf)) {
            const int32_t m = n - at < int32_t(sizeof buf) ? n - at : int32_t(sizeof buf);
            for (int32_t i = 0; i < m; ++i) buf[i] = static_cast<unsigned char>(~bytes[at + i]);
            if (!PS_FilterQueue(f, buf, m)) f->ended = 1;
        }
    } else if (!PS_FilterQueue(f, bytes, n)) {
        f->ended = 1;
    }
}
// The encoder's sink: when encoding, the filter's source is the stream written to.
void toTarget(void* owner, const unsigned char* bytes, int32_t n) {
    PsStream* out = PS_FilterSource(static_cast<PsStream*>(owner));
    if (out) out->write(out, bytes, n);
}
int ccFill(PsFilter* base) {
    auto* f = static_cast<Ccitt*>(base);
    if (!f->codec || f->decoderEnded) return 0;
    PsStream* in = PS_FilterSource(f);
    // A byte often completes no row, so reading goes on until something is queued or the data
    // ends.
    while (f->queueEnd == f->queueStart && !f->ended) {
        const int b = in ? in->getc(in) : -1;
        if (b < 0) {
            PS_CcittDecodeRest(f->codec);
            f->decoderEnded = 1;
            break;
        }
        if (PS_CcittDecodeByte(f->codec, b)) {
            f->decoderEnded = 1;
            break;
        }
    }
    // The queue decides the result, not the decoder's end, because the last bytes may still have
    // delivered rows.
    return f->queueEnd > f->queueStart;
}
int ccPutc(PsStream* s, int byte) {
    auto* f = static_cast<Ccitt*>(s);
    // Bytes are inverted on the way in, so that the codec sees 1 as white in either setting.
    if (f->codec) PS_CcittEncodeByte(f->codec, f->blackIs1 ? ~byte & 255 : byte & 255);
    return 1;
}
void ccFinish(PsFilter* base) {
    auto* f = static_cast<Ccitt*>(base);
    if (!f->codec) return;
    if (f->readable(f)) {
        // The rest of the encoded data is consumed, up to the decoder's end.
        PsStream* in = PS_FilterSource(f);
        while (in && !f->decoderEnded) {
            const int b = in->getc(in);
            if (b < 0 || PS_CcittDecodeByte(f->codec, b)) break;
            // Rows decoded here have no reader and are discarded at once, so they don't pile up in
            // the queue.
            f->queueStart = f->queueEnd = 0;
        }
        PS_CcittEndDecoder(f->codec);
    } else {
        PS_CcittEndEncoder(f->codec);
    }
    // Both branches have freed the codec. Clearing the pointer turns a second finish, or a later
    // fill or write, into a no-op.
    f->codec = nullptr;
}
}  // namespace

PsStream* PS_OpenCCITTFilter(PsStream* source, const PsCcittParams* p, int mode) {
    if (!p) return nullptr;
    // The same default and limits as in newCodec, applied early because the row size is needed
    // before the codec exists.
    const int32_t columns = p->columns == 0 ? 1728 : p->columns;
    if (columns < 1 || columns > PS_CCITT_MAX_COLUMNS) return nullptr;
    PsFilter* base = PS_NewFilter(source, mode, PSK_CCITT, (columns + 7) / 8 * 10, sizeof(Ccitt));
    if (!base) return nullptr;
    auto* f = static_cast<Ccitt*>(base);
    f->blackIs1 = p->blackIs1;
    f->finish = ccFinish;
    // Mode 1 decodes, pulling from source through ccFill; other modes encode, pushing into it
    // through ccPutc. The filter itself is the owner handed to the sinks.
    if (mode == 1) {
        f->codec = PS_CcittNewDecoder(toQueue, f, ccAlloc, ccFree, p->k, p->endOfLine, p->endOfBlock,
                                      p->encodedByteAlign, columns, p->rows);
        f->fill = ccFill;
    } else {
        f->codec = PS_CcittNewEncoder(toTarget, f, ccAlloc, ccFree, p->k, p->uncompressed, p->endOfLine,
                                      p->endOfBlock, p->encodedByteAlign, columns);
        f->putc = ccPutc;
    }
    if (!f->codec) {
        PS_ReleaseStream(f);
        return nullptr;
    }
    return f;
}
