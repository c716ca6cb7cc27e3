// The DS2 document's shared facts: style lists, flag bits, layer kinds, measures and the
// style records in the layout the document's style lists keep.
#include "ds2format.h"

#include <algorithm>
#include <cmath>

namespace ds2 {

namespace {

// Indexed by the number StyleList returns. Each size must cover what BuildStyle writes: a line
// style ends with a double at 32, hence 40 bytes.
constexpr size_t kSizes[8] = {204, 56, 52, 64, 64, 40, 56, 232};
// Each pair holds the document's bit and its display bit; a bit without a pair is dropped both
// ways. Flags 0x0006 become 0x050 and return as 0x0006.
constexpr uint16_t kFlagBits[8][2] = {{0x0001, 0x001}, {0x0002, 0x010}, {0x0004, 0x040}, {0x0008, 0x020},
                                      {0x0010, 0x002}, {0x0020, 0x008}, {0x0100, 0x100}, {0x0200, 0x200}};

// Native-order stores: the style lists are memory, not file.
void n16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }
void n32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
// Fills a 16-byte slot: the unit as a 32-bit word, four bytes left untouched, then the converted
// value as a double.
void nMeas(uint8_t* p, uint8_t unit, int32_t stored) {
    const uint32_t u = unit;
    const double v = MeasureValue(stored, unit);
    memcpy(p, &u, 4);
    memcpy(p + 8, &v, 8);
}
// Sign-extends, so a byte of 0xFF is stored as -1 in the 32-bit word.
uint32_t s8(const Fields& f, size_t o) { return uint32_t(int32_t(f.i8(o))); }
uint32_t two(const Fields& f, size_t o) { return f.u8(o) & 3u; }
uint32_t floatBits(float v) {
    uint32_t b;
    memcpy(&b, &v, 4);
    return b;
}

} // namespace

int StyleList(uint16_t code) {
    switch (code) {
    case kFillPattern: return 0;
    case kList1: return 1;
    case kList2: return 2;
    case kList3: return 3;
    case kFill: return 4;
    case kLine: return 5;
    case kEllipse: return 6;
    case kTextStyle: return 7;
    default: return -1;
    }
}

size_t StyleSize(int list) { return list >= 0 && list < 8 ? kSizes[list] : 0; }

uint32_t FlagsToDisplay(uint16_t flags) {
    uint32_t d = 0;
    for (const auto& b : kFlagBits)
        if (flags & b[0]) d |= b[1];
    return d;
}

uint16_t DisplayToFlags(uint32_t display) {
    uint16_t f = 0;
    for (const auto& b : kFlagBits)
        if (display & b[1]) f = uint16_t(f | b[0]);
    return f;
}

int32_t KindOfChar(uint8_t c) {
    switch (c) {
    case 'e': return 3;
    case 'A': return 4;
    case 'h': return 6;
    case 'R': return 7;
    default: return 8;
    }
}

// Kind 11 shares 'e' with kind 3, so it reads back as 3.
uint8_t CharOfKind(int32_t kind) {
    switch (kind) {
    case 3:
    case 11: return 'e';
    case 4: return 'A';
    case 6: return 'h';
    case 7: return 'R';
    default: return 'E';
    }
}

double MeasureValue(int32_t stored, uint8_t unit) {
    if (unit == 0 || unit == 14) return stored / 4096.0;
    if (unit == 1 || unit == 2) return stored / 4194304.0;
    if (unit == 12) return stored / 1000.0;
    return double(stored);
}

int32_t MeasureStored(double value, uint8_t unit) {
    double s = value;
    if (unit == 0 || unit == 14) s = value * 4096.0;
    else if (unit == 1 || unit == 2) s = value * 4194304.0;
    else if (unit == 12) s = value * 1000.0;
    // Infinity and NaN become 0, and the clamp precedes the cast because converting a double
    // outside the int32_t range is undefined. In unit 0, 1.5 is stored as 6144 and 600000 stops at
    // 2147483647.
    if (!std::isfinite(s)) return 0;
    s = std::round(s);
    return int32_t(std::clamp(s, double(INT32_MIN), double(INT32_MAX)));
}

// Returns 0 and leaves the buffer alone when the code has no list or the buffer is too small.
// Otherwise the whole style is zeroed first, so gaps and absent fields are 0 unless a default is
// given.
size_t BuildStyle(uint16_t code, const Fields& f, uint8_t* s, size_t capacity) {
    const int list = StyleList(code);
    const size_t size = StyleSize(list);
    if (!size || capacity < size) return 0;
    memset(s, 0, size);
    // Every field keeps its default when the record is too short to hold it.
    auto u8at = [&](size_t o, uint8_t d) { return f.has(o, 1) ? f.u8(o) : d; };
    switch (code) {
    case kLine: {
        nMeas(s, f.u8(4), f.i32(0));
        n32(s + 16, f.has(11, 3) ? f.rgb(11) : 0xFFFFFF);
        n32(s + 20, f.u8(5));
        // Byte 7 lands in bits 3 to 10 and byte 8 in bits 11 to 18; a 2 in byte 8 alone gives
        // 0x1000.
        n32(s + 24, uint32_t(f.u8(7)) << 3 | uint32_t(f.u8(8)) << 11);
        n16(s + 28, f.has(9, 2) ? f.u16(9) : 0xFFFF);
        const double d = f.f32(14);
        memcpy(s + 32, &d, 8);
        break;
    }
    case kEllipse:
        nMeas(s, f.u8(4), f.i32(0));
        n32(s + 24, f.u8(5));
        n32(s + 28, f.u8(6) & 0xFu);
        n32(s + 44, two(f, 9));
        n32(s + 16, f.has(10, 3) ? f.rgb(10) : 0xFFFFFF);
        n32(s + 20, f.has(13, 3) ? f.rgb(13) : 0xFFFFFF);
        n32(s + 32, f.has(17, 2) ? f.u16(17) : 303);
        s[36] = s[37] = 0xFF;
        n32(s + 40, f.has(23, 4) ? f.u32(23) : 0xFFFFFFFFu);
        break;
    case kFill:
        nMeas(s, f.u8(4), f.i32(0));
        n32(s + 24, f.u8(5));
        n32(s + 32, f.u8(7) & 1u);
        n32(s + 36, two(f, 8) | two(f, 11) << 2);
        n32(s + 28, f.has(9, 2) ? (f.u8(9) & 0xFu) | uint32_t(f.u8(10)) << 4 : 3);
        n32(s + 16, f.has(14, 3) ? f.rgb(14) : 0xFFFFFF);
        n32(s + 20, f.rgb(17));
        n32(s + 44, s8(f, 20));
        n32(s + 48, s8(f, 21));
        n32(s + 40, f.u16(26));
        s[52] = s[53] = 0xFF;
        break;
    case kList1:
        s[0] = u8at(0, 3), s[1] = f.has(1, 1) ? f.u8(1) & 0xF : 1;
        n16(s + 4, f.u16(2));
        s[8] = f.u8(4) & 1;
        s[12] = u8at(5, 0xFF);
        n32(s + 16, s8(f, 6));
        n32(s + 20, s8(f, 7));
        n32(s + 24, s8(f, 15));
        n32(s + 28, s8(f, 14));
        n32(s + 32, f.has(8, 1) ? s8(f, 8) : 1);
        n32(s + 36, s8(f, 9));
        n32(s + 40, s8(f, 16));
        n32(s + 44, f.has(17, 4) ? f.u32(17) : 90000000u);
        n16(s + 48, f.u16(10));
        n16(s + 50, f.u16(12));
        // The word holds a float's bits, so the default goes through floatBits; a plain integer 10
        // would read back as a tiny number.
        n32(s + 52, f.has(21, 4) ? f.f32bits(21) : floatBits(10.0f));
        break;
    case kList2:
        s[0] = u8at(0, 3);
        n32(s + 4, f.has(1, 1) ? s8(f, 1) : 1);
        n32(s + 8, f.has(2, 1) ? s8(f, 2) : 1);
        n32(s + 12, f.u16(3));
        n32(s + 16, f.u16(5));
        n32(s + 20, s8(f, 3));
        n32(s + 24, s8(f, 8));
        n32(s + 28, s8(f, 9));
        n32(s + 32, f.has(10, 4) ? f.u32(10) : 90000000u);
        s[36] = u8at(14, 0xFF), s[37] = u8at(15, 0xFF);
        n32(s + 40, f.rgb(16));
        // Byte 22 decides for the whole word: a record ending before it gets 0x10, the value 1 in
        // the third two-bit field. One that reaches byte 22 but not byte 27 has 0 in the second
        // field.
        n32(s + 44, f.has(22, 1) ? two(f, 19) | two(f, 27) << 2 | two(f, 20) << 4 | two(f, 21) << 6 | two(f, 22) << 8
                                 : 0x10);
        n16(s + 48, f.u16(23));
        n16(s + 50, f.u16(25));
        break;
    case kList3:
        n32(s + 4, s8(f, 0));
        n32(s + 8, f.has(1, 1) ? s8(f, 1) : 1);
        n32(s + 12, f.u16(2));
        n32(s + 16, s8(f, 4));
        n32(s + 20, s8(f, 5));
        n32(s + 24, f.has(6, 4) ? f.u32(6) : 90000000u);
        n32(s + 28, two(f, 10));
        s[32] = u8at(11, 0xFF), s[33] = u8at(12, 0xFF);
        n32(s + 36, two(f, 13));
        n16(s + 40, f.u16(14));
        n16(s + 42, f.u16(16));
        n32(s + 44, two(f, 18) | two(f, 19) << 2);
        n32(s + 48, s8(f, 20));
        s[0] = u8at(21, 3), s[1] = u8at(22, 3);
        n32(s + 52, f.has(23, 4) ? f.f32bits(23) : floatBits(10.0f));
        s[60] = u8at(27, 0xFF);
        n32(s + 56, f.rgb(28));
        break;
    case kFillPattern: {
        static constexpr float kIdentity[6] = {1, 0, 0, 1, 0, 0};
        for (size_t i = 0; i < 6; ++i) n32(s + 4 * i, f.has(4 * i, 4) ? f.f32bits(4 * i) : floatBits(kIdentity[i]));
        // The counts are capped because the style has room for 16 entries in each run; full runs
        // end at byte 204, exactly its size.
        const size_t n = std::min<size_t>(f.u8(25), 16), m = std::min<size_t>(f.u8(26), 16);
        s[24] = f.u8(24), s[25] = uint8_t(n), s[26] = uint8_t(m);
        // Runs past the record's end keep their zero defaults.
        for (size_t i = 0; i < n; ++i) {
            // The record packs its runs one behind the other, so each start depends on the counts.
            // With n 2 and m 1 the colours begin at 27, the bytes at 33, the words at 35, and the
            // two runs of the second loop at 39 and 41.
            n32(s + 44 + 4 * i, f.rgb(27 + 3 * i));
            s[27 + i] = f.u8(27 + 3 * n + i);
            n16(s + 108 + 2 * i, f.u16(27 + 4 * n + 2 * i));
        }
        for (size_t i = 0; i < m; ++i) {
            n16(s + 140 + 2 * i, f.u16(27 + 6 * n + 2 * i));
            n16(s + 172 + 2 * i, f.u16(27 + 6 * n + 2 * m + 2 * i));
        }
        break;
    }
    case kTextStyle: {
        const uint32_t colour = f.has(28, 3) ? f.rgb(28) : 0xFFFFFF;
        n32(s, colour);
        n32(s + 132, colour);
        s[4] = f.u8(32);
        if (f.has(33, 1)) {
            // At most 79 characters are taken, up to byte 83 of the style, and the zero at 84
            // stays as terminator. The default name applies only when the record ends before this
            // field; an empty name stays empty.
            for (size_t i = 0; i < 79 && f.has(33 + i, 1) && f.u8(33 + i); ++i) s[5 + i] = f.u8(33 + i);
        } else {
            memcpy(s + 5, "Arial", 5);
        }
        const uint8_t unit = f.u8(1);
        nMeas(s + 88, unit, f.i32(2));
        nMeas(s + 104, unit, f.i32(6));
        nMeas(s + 144, unit, f.i32(14));
        nMeas(s + 160, unit, f.i32(18));
        const uint16_t options = f.u16(120);
        // The option bit of value 4 overrides the stored field with -900, kept as the 16-bit
        // pattern 0xFC7C.
        n16(s + 120, uint16_t((options & 4) ? -900 : f.i16(22)));
        n16(s + 136, f.u16(24));
        n16(s + 138, f.u16(26));
        s[140] = f.u8(114);
        s[128] = f.u8(115), s[129] = f.u8(116);
        const uint8_t b0 = f.u8(0), b118 = f.u8(118);
        // Bits 0 to 4 of the first byte stay in place and its bits 5 and 6 move to 7 and 8, so
        // 0x21 becomes 0x81. The higher bits come from bytes 118 and 119 and the options word.
        const uint32_t bits = (b0 & 0x1Fu) | uint32_t((b0 >> 5) & 3) << 7 | ((b118 & 1) ? 1u << 17 : 0) |
                              ((b118 & 2) ? 1u << 19 : 0) | uint32_t(f.u8(119) & 3) << 10 | ((options & 1) ? 1u << 12 : 0) |
                              ((options & 2) ? 1u << 14 : 0);
        n32(s + 124, bits);
        break;
    }
    default: return 0;
    }
    return size;
}

} // namespace ds2
