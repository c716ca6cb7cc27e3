#include "dgn_common.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include <string>

int32_t dgn_Sweep(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(dgn_Long(p));
    if (v == 0) return 360 * 360000;
    int32_t magnitude = static_cast<int32_t>(v & 0x7FFFFFFFu);
    return (v & 0x80000000u) ? -magnitude : magnitude;
}

double dgn_Fraction(const uint8_t* p) { return dgn_Long(p) / 2147483647.0; }

double dgn_VaxToDouble(const uint8_t* p) {
    uint32_t a = dgn_Word(p) | static_cast<uint32_t>(dgn_Word(p + 2)) << 16;
    uint32_t b = dgn_Word(p + 4) | static_cast<uint32_t>(dgn_Word(p + 6)) << 16;
    uint32_t hi = (a & 0x8000u) << 16;
    hi += a >> 19;
    hi += (a & 0x7FFFu) << 13;
    hi += 0x37E00000u;
    if ((a & 0x7F80u) == 0) hi += 0xC8200000u;
    uint32_t lo = ((a >> 16) << 29) | (((b >> 16) | (b << 16)) >> 3);
    uint64_t bits = static_cast<uint64_t>(hi) << 32 | lo;
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

void dgn_DoubleToVax(double v, uint8_t* out) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    uint32_t s = static_cast<uint32_t>(bits >> 63);
    uint32_t e = static_cast<uint32_t>(bits >> 52) & 0x7FFu;
    uint64_t f = bits & 0xFFFFFFFFFFFFFull;
    uint16_t w[4];
    // The VAX exponent reaches from 2^-128 to 2^126: smaller values (and NaN) are 0, larger
    // ones the largest VAX value of their sign.
    if (e == 0x7FF && f != 0) e = 0, f = 0, s = 0;
    if (e < 895) e = 0, f = 0;
    if (e > 1149) e = 1149, f = 0xFFFFFFFFFFFFFull;
    if (e == 0 && f == 0) {
        w[0] = static_cast<uint16_t>(s << 15);
        w[1] = w[2] = w[3] = 0;
    } else {
        w[0] = static_cast<uint16_t>(s << 15 | ((e + 130) & 0xFFu) << 7 | static_cast<uint32_t>(f >> 45));
        uint64_t rest = (f & ((1ull << 45) - 1)) << 3;  // 48 bits
        w[1] = static_cast<uint16_t>(rest >> 32);
        w[2] = static_cast<uint16_t>(rest >> 16);
        w[3] = static_cast<uint16_t>(rest);
    }
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = static_cast<uint8_t>(w[i]);
        out[2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
    }
}

void dgn_EncodeRange(int32_t value, uint8_t* out) {
    uint32_t v = static_cast<uint32_t>(value) ^ 0x80000000u;
    out[0] = static_cast<uint8_t>(v >> 16);
    out[1] = static_cast<uint8_t>(v >> 24);
    out[2] = static_cast<uint8_t>(v);
    out[3] = static_cast<uint8_t>(v >> 8);
}

namespace {

[[gnu::always_inline]] inline bool decodeHeader(const uint8_t* e, size_t size, DgnHeader* h, bool range) {
    *h = DgnHeader();
    if (size < 2) return false;
    uint16_t w0 = dgn_Word(e);
    h->level = w0 & 0x3F;
    h->bit6 = (w0 >> 6) & 1;
    h->complex = (w0 >> 7) & 1;
    h->type = (w0 >> 8) & 0x7F;
    h->deleted = (w0 >> 15) & 1;
    if (size < static_cast<size_t>(kDgnHeaderBytes)) {
        if (size >= 4) h->wordsToFollow = dgn_Word(e + 2);
        return false;
    }
    h->wordsToFollow = dgn_Word(e + 2);
    if (range)
        for (int i = 0; i < 6; ++i) h->range[i] = dgn_BiasedLong(e + 4 + 4 * i);
    h->graphicGroup = dgn_Word(e + 28);
    h->attributeIndex = dgn_Word(e + 30);
    uint16_t p = dgn_Word(e + 32);
    h->properties.cls = p & 0xF;
    h->properties.locked = p & 0x100;
    h->properties.isNew = p & 0x200;
    h->properties.modified = p & 0x400;
    h->properties.attributes = p & 0x800;
    h->properties.viewIndependent = p & 0x1000;
    h->properties.planar = p & 0x2000;
    h->properties.nonSnappable = p & 0x4000;
    h->properties.hole = p & 0x8000;
    h->symbology = dgn_Word(e + 34);
    return true;
}

}  // namespace

bool dgn_DecodeHeader(const uint8_t* e, size_t size, DgnHeader* h) { return decodeHeader(e, size, h, true); }

bool dgn_DecodeHeaderFields(const uint8_t* e, size_t size, DgnHeader* h) { return decodeHeader(e, size, h, false); }

void dgn_FontName(char* out, size_t size, int32_t font) {
    if (!out || size == 0) return;
    char name[24] = "DGN Font ";
    const auto r = std::to_chars(name + 9, name + sizeof name - 1, font);
    *r.ptr = 0;
    const size_t n = std::min(static_cast<size_t>(r.ptr - name), size - 1);
    memcpy(out, name, n);
    out[n] = 0;
}

namespace {

// The fixed form of a finite value >= 0 to `places` (at most 17) places, as the library's
// correctly rounded conversion writes it, into `buf`; its length, or -1 when the scaled value
// leaves 64 bits (the library then writes it). Exact: the value's mantissa times 5^places is
// an integer of at most 93 bits, and the power of two left over only shifts it, so the
// rounding (half to even) looks at the exact remainder.
int fixedForm(double value, int places, char* buf) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    int e = -1074;
    if (exponent != 0) mantissa |= uint64_t{1} << 52, e = exponent - 1075;
    static constexpr uint64_t kFives[] = {1ull, 5ull, 25ull, 125ull, 625ull, 3125ull, 15625ull, 78125ull, 390625ull,
                                          1953125ull, 9765625ull, 48828125ull, 244140625ull, 1220703125ull,
                                          6103515625ull, 30517578125ull, 152587890625ull, 762939453125ull};
    const unsigned __int128 n = static_cast<unsigned __int128>(mantissa) * kFives[places];
    const int shift = e + places;
    uint64_t q;
    if (shift >= 0) {
        if (shift >= 64 || (n >> (64 - shift)) != 0) return -1;
        q = static_cast<uint64_t>(n << shift);
    } else if (-shift >= 100) {
        q = 0;  // below half a unit of the last place
    } else {
        const int t = -shift;
        const unsigned __int128 whole = n >> t, rest = n & ((static_cast<unsigned __int128>(1) << t) - 1),
                                half = static_cast<unsigned __int128>(1) << (t - 1);
        if (whole >> 63) return -1;
        q = static_cast<uint64_t>(whole);
        if (rest > half || (rest == half && (q & 1))) ++q;
    }
    char digits[24];
    int nd = 0;
    do digits[nd++] = static_cast<char>('0' + q % 10), q /= 10;
    while (q);
    while (nd < places + 1) digits[nd++] = '0';
    int len = 0;
    for (int i = nd - 1; i >= places; --i) buf[len++] = digits[i];
    if (places > 0) {
        buf[len++] = '.';
        for (int i = places - 1; i >= 0; --i) buf[len++] = digits[i];
    }
    return len;
}

}  // namespace

int32_t dgn_FixedDigits(double value, int32_t decimals, int32_t* point, int32_t* negative, char* out, size_t size) {
    if (!point || !negative || !out || size == 0) return -1;
    *negative = std::signbit(value) ? 1 : 0;
    value = fabs(value);
    if (!isfinite(value)) return -1;
    // The correctly rounded fixed form (as the C library's own), its point and leading zeros
    // then taken out; at most 17 places, as there.
    char buf[400];
    const int places = std::clamp(decimals, 0, 17);
    int n = fixedForm(value, places, buf);
    if (n < 0) {
        const auto r = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::fixed, places);
        if (r.ec != std::errc()) return -1;
        n = static_cast<int>(r.ptr - buf);
    }
    if (static_cast<size_t>(n) >= size) return -1;
    int i = 0;
    while (i < n && buf[i] >= '0' && buf[i] <= '9') ++i;
    *point = i;
    if (i < n) {
        ++i;  // the point
        if (*point == 1 && buf[0] == '0' && value != 0.0) {
            --*point;
            while (i < n && buf[i] == '0') --*point, ++i;
        }
        const int at = std::max(*point, 0);
        memmove(buf + at, buf + i, static_cast<size_t>(n - i));
        buf[n - (i - at)] = 0;
    } else {
        buf[n] = 0;
    }
    memcpy(out, buf, strlen(buf) + 1);
    return 0;
}

char* dgn_FormatNumber(char* buffer, int32_t length, double value, int32_t decimals, int32_t keepZeros) {
    if (!buffer || length < 1) return nullptr;
    const int d = decimals < 0 ? -decimals : decimals;
    // The powers a double holds exactly, as pow gives them, without its call.
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double scale = d >= 0 && d <= 22 ? kTens[d] : pow(10.0, d);
    double scaled = fabs(value) * scale;
    if (scaled - floor(scaled) > 0.5) value += (value < 0 ? -0.5 : 0.5) / scale;
    int decpt = 0, negative = 0;
    char digits[400];
    if (!isfinite(value) || dgn_FixedDigits(value, d, &decpt, &negative, digits, sizeof digits) != 0) {
        buffer[0] = 0;
        return buffer;
    }
    const size_t nd = strlen(digits);
    // Built in place of a growing string (a dimension formats several values): the longest
    // form, a sign, "0.", 17 zeros and the digits, stays well inside it.
    char out[sizeof digits + 32];
    size_t n = 0;
    const size_t room = std::min(static_cast<size_t>(length) - 1, sizeof out - 2);
    size_t next = 0;  // the next digit of `digits` to write
    auto put = [&](char c) {
        if (n >= room) return false;
        out[n++] = c;
        return true;
    };
    bool full = false;
    if (negative) full = !put('-');
    if (!full && decpt < 0) {
        full = !put('0') || !put('.');
        for (int z = 0; !full && z < -decpt; ++z) full = !put('0');
    } else if (!full) {
        if (decpt == 0) full = !put('0');
        for (int i = 0; !full && i < decpt && next < nd; ++i) full = !put(digits[next++]);
        if (!full && next < nd) full = !put('.');
    }
    while (!full && next < nd) full = !put(digits[next++]);
    // Cut short by the buffer: the last digit written takes the rounding of the next one.
    if (full && next < nd && digits[next] >= '5' && n > 0 && out[n - 1] >= '0' && out[n - 1] < '9') ++out[n - 1];
    if (decimals > 0 && !keepZeros && memchr(out, '.', n)) {
        while (n > 0 && out[n - 1] == '0') --n;
    }
    if (n > 0 && out[n - 1] == '.') --n;
    // Nothing left, or a sign alone, reads 0 (a buffer of one byte holds only the end): the 0
    // was once added past a buffer of one or two bytes.
    if (n == 0 || (n == 1 && out[0] == '-')) {
        n = 0;
        if (room > 0) out[n++] = '0';
    }
    memcpy(buffer, out, n);
    buffer[n] = 0;
    return buffer;
}
