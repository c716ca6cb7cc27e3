// The field readers of the bit stream, one implementation for both readers: the R2000 rules
// (overrun flag, the limit test of H, code 0 for a failed reference) apply to its reader
// only. Nothing here allocates; past the bytes held every read sees zero bits.
#include "dwg13prs_state.h"
#include "vx/flr.h"

#include <string.h>

namespace {

// The R2000 reader's overrun flag, outside its state block: nested reads leave it alone.
uint32_t g_overrun15 = 0;

// Passed by value, yet r is a reference, so a copy handed to a nested read moves the same stream
// position. A non-null overrun is also what selects the R2000 rules in rc, handle and handleRef.
struct Stream {
    DwgBitReader& r;
    uint32_t* overrun;   // NULL for the R13/R14 rules
    OBJ_Object* file;
};

Stream s13() { return Stream{Dwg13().context.bits, nullptr, Dwg13().context.file}; }
Stream s15() { return Stream{Dwg15().context.bits, &g_overrun15, Dwg15().context.file}; }

// Entry n has its top n bits set. The table ends at 16, which is why bits() clamps n before
// indexing.
const uint32_t kTopMasks[17] = {
    0x00000000, 0x80000000, 0xC0000000, 0xE0000000, 0xF0000000, 0xF8000000, 0xFC000000, 0xFE000000, 0xFF000000,
    0xFF800000, 0xFFC00000, 0xFFE00000, 0xFFF00000, 0xFFF80000, 0xFFFC0000, 0xFFFE0000, 0xFFFF0000,
};

// Takes up to 16 bits, most significant first. A larger n is cut to 16, and the position then
// moves by 16, not by n. Wider fields are therefore built from bytes.
uint32_t bits(DwgBitReader& r, int32_t n) {
    if (n <= 0) return 0;
    if (n > 16) n = 16;
    if (r.bitsHeld < n) {
        // Refills whole bytes until at least 25 bits are held: 3 bits held become 11, 19, then 27.
        // At most 24 are held when a byte is added, so the shift below never goes negative.
        while (r.bitsHeld < 25) {
            uint32_t byte = 0;
            // Past the end a zero byte is still counted as held, so bitPosition keeps growing
            // beyond bitLimit. The overrun tests depend on that.
            if (r.readPointer && r.readPointer < r.end) byte = *r.readPointer++;
            r.accumulator |= byte << (24 - r.bitsHeld);
            r.bitsHeld += 8;
        }
    }
    const uint32_t v = (r.accumulator & kTopMasks[n]) >> (32 - n);
    r.accumulator <<= n;
    r.bitsHeld -= n;
    r.bitPosition += uint32_t(n);
    return v;
}

uint8_t rc(Stream s) {
    const uint8_t v = uint8_t(bits(s.r, 8));
    // Tested after the read, and the flag is only ever raised here. With a limit of 16, a byte
    // begun at bit 10 ends at 18 and sets it.
    if (s.overrun && s.r.bitPosition > s.r.bitLimit) *s.overrun = 1;
    return v;
}

uint16_t rs(Stream s) {
    // The low byte is read in its own statement because the order of the two reads matters: 0x34
    // then 0x12 gives 0x1234.
    const uint16_t lo = rc(s);
    return uint16_t(lo | (uint16_t(rc(s)) << 8));
}

uint32_t rl(Stream s) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(rc(s)) << (8 * i);
    return v;
}

double rd(Stream s) {
    uint8_t b[8];
    for (uint8_t& x : b) x = rc(s);
    double v = 0;
    FLR_FromIDouble(b, &v);
    return v;
}

// A two-bit code picks the form: a full short, one unsigned byte (0 to 255), or the constants 0
// and 256 with no further bits.
uint16_t bs(Stream s) {
    switch (bits(s.r, 2)) {
    case 0: return rs(s);
    case 1: return rc(s);
    case 2: return 0;
    default: return 256;
    }
}

uint32_t bl(Stream s) {
    switch (bits(s.r, 2)) {
    case 0: return rl(s);
    case 1: return rc(s);
    case 2: return 0;
    // Code 3 takes no more bits, and its result equals a stored long of all ones; a caller can't
    // tell the two apart.
    default: return 0xFFFFFFFFu;
    }
}

double bd(Stream s) {
    switch (bits(s.r, 2)) {
    case 0: return rd(s);
    case 2: return 0.0;
    // Codes 1 and 3 both end here.
    default: return 1.0;
    }
}

// Patches the bytes of the default instead of reading a whole double. Code 1 replaces the low
// four. Code 2 replaces the low six and keeps the top two, so a default of 1.0 keeps 0x3F and
// 0xF0, its sign, exponent and highest mantissa bits.
double dd(Stream s, double def) {
    uint8_t b[8];
    memcpy(b, &def, 8);   // the little-endian image of the default
    switch (bits(s.r, 2)) {
    case 0: return def;
    case 1:
        for (int i = 0; i < 4; ++i) b[i] = rc(s);
        break;
    case 2:
        // Bytes 4 and 5 come before bytes 0 to 3 in the stream, so these reads can't be merged
        // into one ascending loop.
        b[4] = rc(s), b[5] = rc(s);
        for (int i = 0; i < 4; ++i) b[i] = rc(s);
        break;
    default: return rd(s);
    }
    double v = 0;
    memcpy(&v, b, 8);
    return v;
}

// Reads through bits() and not rc(), so the short form leaves the overrun flag as it was.
int16_t bsSigned(Stream s) {
    switch (bits(s.r, 2)) {
    case 0: {
        const uint16_t lo = uint16_t(bits(s.r, 8));
        return int16_t(lo | (bits(s.r, 8) << 8));
    }
    // Sign-extended, unlike bs(): 0xFF gives -1 here and 255 there.
    case 1: return int16_t(int8_t(bits(s.r, 8)));
    case 2: return 0;
    default: return 0x7FFF;
    }
}

// L bytes: min(L, capacity - 1) stored and ended; a cut string is read past when it lies
// within the object, else only what fits is taken.
uint16_t text(Stream s, uint32_t length, char* buffer, uint16_t capacity) {
    if (!buffer || capacity == 0) {
        if (length < uint32_t(s.r.size > 0 ? s.r.size : 0))
            for (uint32_t i = 0; i < length; ++i) rc(s);
        return 0;
    }
    // One byte is kept back for the terminator. With capacity 8, length 20 and an object of 100
    // bytes, 7 are stored, 13 are read past and 7 is returned.
    const uint32_t kept = length < uint32_t(capacity - 1) ? length : uint32_t(capacity - 1);
    for (uint32_t i = 0; i < kept; ++i) buffer[i] = char(rc(s));
    buffer[kept] = 0;
    if (length >= capacity && length < uint32_t(s.r.size > 0 ? s.r.size : 0))
        for (uint32_t i = kept; i < length; ++i) rc(s);
    return uint16_t(kept);
}

// Returns the bytes up to and including the zero, even when that exceeds the capacity. The padding
// is read but not counted: "abcd" returns 5 and consumes 8 bytes, the multiple of 4 being measured
// from the string's start.
int32_t padded(Stream s, char* buffer, int32_t capacity) {
    int32_t count = 0;
    // The zero byte ends it; past the bytes held every byte is zero, so this ends too.
    for (;;) {
        const uint8_t c = rc(s);
        if (buffer && count < capacity) buffer[count] = char(c);
        ++count;
        if (c == 0) break;
    }
    if (buffer && capacity > 0) buffer[capacity - 1] = 0;
    const int32_t result = count;
    while (count % 4 != 0) rc(s), ++count;
    return result;
}

// H: a count k, then k bytes most significant first. R2000 refuses bytes past the limit.
int32_t handle(Stream s, Handle* out) {
    Handle h{0, 0};
    const uint32_t k = bits(s.r, 4);
    int32_t result = 0;
    // A count of 0 or above 8 yields the zero handle with result 0, and only the four count bits
    // are consumed.
    if (k >= 1 && k <= 8) {
        // Checked before any byte is taken, so a refusal leaves the stream just after the count.
        // The 64-bit sum can't wrap.
        if (s.overrun && uint64_t(s.r.bitPosition) + 8u * k > s.r.bitLimit) {
            result = -1;
        } else {
            uint64_t v = 0;
            for (uint32_t i = 0; i < k; ++i) v = (v << 8) | rc(s);
            h.high = uint32_t(v >> 32);
            h.low = uint32_t(v);
        }
    }
    if (out) *out = h;
    return result;
}

uint8_t handleRef(Stream s, Handle* out) {
    uint8_t code = uint8_t(bits(s.r, 4));
    Handle h{0, 0};
    const int32_t got = handle(s, &h);
    if (s.overrun) {
        if (got != 0) code = 0, h = Handle{0, 0};
    } else if (s.r.bitPosition > s.r.bitLimit) {
        code = 0xFF, h = Handle{0, 0};
    }
    if (out) *out = h;
    return code;
}

// MC: 7 bits a byte, least significant group first, at most 16 bytes; the value keeps what
// fits its 64 (handle) or 32 (offset) bits.
int32_t modularChar(Stream s, Handle* out, int32_t* byteCount) {
    uint64_t v = 0;
    int32_t n = 0;
    uint8_t b = 0;
    uint32_t shift = 0;
    bool negative = false;
    do {
        b = rc(s);
        ++n;
        const bool last = !(b & 0x80) || n == 16;
        uint32_t group = b & 0x7F;
        // Only an offset has a sign, bit 0x40 of its last byte, leaving six value bits there.
        // 0x85, 0x4B gives 5 + (11 << 7) = 1413, negated to -1413. A sixteenth byte counts as last
        // even with its continuation bit set.
        if (last && !out) {
            negative = (b & 0x40) != 0;
            group &= 0x3F;
        }
        // Shifting a 64-bit value by 64 or more is undefined, so later groups are read but
        // dropped.
        if (shift < 64) v |= uint64_t(group) << shift;
        shift += 7;
    } while ((b & 0x80) && n < 16);
    if (byteCount) *byteCount = n;
    if (out) {
        out->high = uint32_t(v >> 32);
        out->low = uint32_t(v);
        return 0;
    }
    const uint32_t magnitude = uint32_t(v);
    // Negated as unsigned, since negating the lowest int32_t would overflow.
    return negative ? int32_t(0u - magnitude) : int32_t(magnitude);
}

// MS from the file: 15 bits a word, least significant first, at most 16 words.
uint32_t modularShort(OBJ_Object* file) {
    if (!file) return 0xFFFFFFFFu;
    uint64_t v = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        uint8_t w[2];
        if (FLR_Read(file, w, 2) != 2) return 0xFFFFFFFFu;
        const uint32_t word = uint32_t(w[0]) | (uint32_t(w[1]) << 8);
        if (15 * i < 64) v |= uint64_t(word & 0x7FFF) << (15 * i);
        // 0x8005, 0x0001 gives 5 + (1 << 15) = 32773. Values from 0xFFFFFFFF up share the failure
        // result.
        if (!(word & 0x8000)) return v > 0xFFFFFFFEu ? 0xFFFFFFFFu : uint32_t(v);
    }
    return 0xFFFFFFFFu;
}

// Borrows the data without copying it, so it must outlive the reads. The read pointer and held
// bits are left for reset(), which has to follow.
void attach(DwgBitReader& r, const uint8_t* data, int32_t held) {
    if (held < 0 || !data) held = 0;
    r.buffer = data;
    r.end = data ? data + held : nullptr;
    r.size = held;
    r.bitLimit = uint32_t(held) * 8u;
}

void reset(DwgBitReader& r) {
    // Bits left from the earlier position or buffer would otherwise come out ahead of the new
    // bytes.
    r.accumulator = 0;
    r.bitsHeld = 0;
    r.bitPosition = 0;
    r.readPointer = r.buffer;
}

} // namespace

extern "C" {

void dwg13_AttachBuffer(const uint8_t* data, int32_t held) {
    attach(Dwg13().context.bits, data, held);
    dwg13_ResetBitReader();
}
void dwg15_AttachBuffer(const uint8_t* data, int32_t held) {
    attach(Dwg15().context.bits, data, held);
    dwg15_ResetBitReader();
}
void dwg13_ResetBitReader(void) { reset(Dwg13().context.bits); }
void dwg15_ResetBitReader(void) {
    reset(Dwg15().context.bits);
    g_overrun15 = 0;
}
DwgBitReader* dwg13_BitReader(void) { return &Dwg13().context.bits; }
DwgBitReader* dwg15_BitReader(void) { return &Dwg15().context.bits; }
uint32_t dwg15_Overrun(void) { return g_overrun15; }
// Clears the flag without moving the stream; the next raw byte past the limit raises it again.
void dwg15_ResetOverrun(void) { g_overrun15 = 0; }

uint32_t dwg13_ReadBits(int32_t n) { return bits(Dwg13().context.bits, n); }
uint8_t dwg13_ReadRawChar(void) { return rc(s13()); }
uint16_t dwg13_ReadRawShort(void) { return rs(s13()); }
uint32_t dwg13_ReadRawLong(void) { return rl(s13()); }
double dwg13_ReadRawDouble(void) { return rd(s13()); }
uint16_t dwg13_ReadBitShort(void) { return bs(s13()); }
uint32_t dwg13_ReadBitLong(void) { return bl(s13()); }
double dwg13_ReadBitDouble(void) { return bd(s13()); }
uint16_t dwg13_ReadText(char* buffer, uint16_t capacity) {
    const Stream s = s13();
    return text(s, bs(s), buffer, capacity);
}
int32_t dwg13_ReadPaddedString(char* buffer, int32_t capacity) { return padded(s13(), buffer, capacity); }
void dwg13_SkipBytes(int32_t n) {
    for (int32_t i = 0; i < n; ++i) rc(s13());
}
void dwg13_ReadHandle(Handle* h) { handle(s13(), h); }
uint8_t dwg13_ReadHandleRef(Handle* h) { return handleRef(s13(), h); }
int32_t dwg13_ReadModularChar(Handle* h, int32_t* count) { return modularChar(s13(), h, count); }
uint32_t dwg13_ReadModularShort(void) { return modularShort(Dwg13().context.file); }

uint32_t dwg15_ReadBits(int32_t n) { return bits(Dwg15().context.bits, n); }
uint8_t dwg15_ReadRawChar(void) { return rc(s15()); }
uint16_t dwg15_ReadRawShort(void) { return rs(s15()); }
uint32_t dwg15_ReadRawLong(void) { return rl(s15()); }
double dwg15_ReadRawDouble(void) { return rd(s15()); }
uint16_t dwg15_ReadBitShort(void) { return bs(s15()); }
uint32_t dwg15_ReadBitLong(void) { return bl(s15()); }
double dwg15_ReadBitDouble(void) { return bd(s15()); }
double dwg15_ReadBitDoubleDefault(double def) { return dd(s15(), def); }
int16_t dwg15_ReadBitShortSigned(void) { return bsSigned(s15()); }
uint16_t dwg15_ReadText(char* buffer, uint16_t capacity) {
    const Stream s = s15();
    return text(s, bs(s), buffer, capacity);
}
// The length is a single byte, so at most 255 characters follow.
uint16_t dwg15_ReadShortText(char* buffer, uint16_t capacity) {
    const Stream s = s15();
    return text(s, rc(s), buffer, capacity);
}
int32_t dwg15_ReadPaddedString(char* buffer, int32_t capacity) { return padded(s15(), buffer, capacity); }
void dwg15_SkipBytes(int32_t n) {
    // Skipping goes through rc(), so a skip beyond the limit raises the overrun flag too.
    for (int32_t i = 0; i < n; ++i) rc(s15());
}
int32_t dwg15_ReadHandle(Handle* h) { return handle(s15(), h); }
uint8_t dwg15_ReadHandleRef(Handle* h) { return handleRef(s15(), h); }
int32_t dwg15_ReadModularChar(Handle* h, int32_t* count) { return modularChar(s15(), h, count); }
uint32_t dwg15_ReadModularShort(void) { return modularShort(Dwg15().context.file); }

} // extern "C"
