// DXF output: one buffer of the module that groups are formatted into and that goes to the
// file when full and once at the end; the ASCII and binary group encodings.
#include "dxf_writer.h"

#include "vx/flr.h"
#include "vx/sel_num.h"

#include <charconv>
#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

// Formats DXF groups as ASCII lines or binary records and gathers the bytes in one buffer that is
// shared by the whole module, whatever output they belong to. dxf_AllocBuffer has to succeed
// before dxf_OpenOutput is asked for a binary file, because the sentinel already goes through the
// buffer. From dxf_WriteGroup the data passes to the ASCII or binary writer, then through put to
// dxf_PutBytes, which flushes when the next piece does not fit. The caller ends with
// dxf_FlushBuffer: closing an output or freeing the buffer writes nothing.
uint8_t* g_buffer = nullptr;
int32_t g_used = 0;
// Countdown to a simulated write failure: 1 fails the next flush that has bytes to write, 0 leaves
// flushing alone.
int32_t g_failFlush = 0;

const char kSentinel[22] = {'A', 'u', 't', 'o', 'C', 'A', 'D', ' ',  'B',  'i',  'n',
                            'a', 'r', 'y', ' ', 'D', 'X', 'F', '\r', '\n', 0x1A, 0};

// The tens digit inside the hundred picks the value type: 0 is text, 1 to 5 a real, 6 and 7 an
// integer. So 1040 gives 4 and 1071 gives 7, while 999 would give 9 and is turned into text by
// hand.
int32_t kindOf(int16_t code) { return code == 999 ? 0 : (code % 100) / 10; }

// SEL_OS_ftoa with 16 decimals for the magnitudes drawings hold, without its slow
// multi-precision path: the same pre-rounding, the same 35 exact decimals and the same
// half-up rounding at the 17th; other values go to SEL_OS_ftoa itself.
const char* realText(char* out, int32_t size, double value, int32_t decimals) {
    const double a = fabs(value);
    if (decimals == 16 && a < 1e15 && value == trunc(value) && size >= 20) {
        // Whole numbers have no decimals to round; zero of either sign is "0".
        const long long whole = (long long)value;
        // Below 1e15 this needs at most 15 digits, a sign and the terminator, which the size test
        // above covers.
        snprintf(out, size_t(size), "%lld", whole);
        return out;
    }
    // Written as a negated range so that NaN, which fails both comparisons, also takes the general
    // path.
    if (decimals != 16 || !(a >= 1e-3 && a < 1e15)) return SEL_OS_ftoa(out, size, value, decimals);
    const double scaled = value * 1e16;
    // The fraction of the scaled value is what lies beyond the 16th decimal. Above one half, the
    // value moves away from zero by half a unit of that decimal before its digits are taken.
    if (fabs(scaled - trunc(scaled)) > 0.5) value = value > 0 ? value + 0.5e-16 : value - 0.5e-16;
    char digits[96];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, fabs(value), std::chars_format::fixed, 35);
    if (r.ec != std::errc()) return SEL_OS_ftoa(out, size, value, decimals);
    char* point = static_cast<char*>(memchr(digits, '.', size_t(r.ptr - digits)));
    // The point and 17 decimals make 18 characters; the rounding below reads point[17].
    if (!point || r.ptr - point < 18) return SEL_OS_ftoa(out, size, value, decimals);
    // Integer digits, then 16 decimals rounded up by the 17th.
    char number[64];
    int32_t n = 0;
    number[n++] = '0';   // room for a carry out of the leading digit
    for (const char* c = digits; c < point; ++c) number[n++] = *c;
    const int32_t units = n;
    for (int i = 1; i <= 16; ++i) number[n++] = point[i];
    // The number array holds no decimal point, so a run of nines carries straight from the
    // decimals into the integer digits and, if need be, into the spare leading zero.
    if (point[17] >= '5') {
        int32_t i = n - 1;
        for (; i >= 0 && number[i] == '9'; --i) number[i] = '0';
        if (i >= 0) ++number[i];
    }
    int32_t end = n;
    while (end > units && number[end - 1] == '0') --end;
    // Skips the spare zero unless a carry filled it. For 2.5 the array starts 0, 2, 5 with units
    // at 2, which gives "2.5"; for 0.25 one of the two leading zeros stays.
    int32_t start = number[0] == '0' && units > 1 ? 1 : 0;
    char* o = out;
    if (value < 0) *o++ = '-';
    for (int32_t i = start; i < units; ++i) *o++ = number[i];
    if (end > units) {
        *o++ = '.';
        for (int32_t i = units; i < end; ++i) *o++ = number[i];
    }
    *o = 0;
    (void)size;
    return out;
}

// Writes a whole flush; a short one (or the tests' full disk) answers -1.
int32_t flush(OBJ_Object* file) {
    if (!g_buffer || g_used == 0) return 0;
    const int32_t n = g_used;
    // Emptied before the write, so the bytes of a failed flush are dropped and not tried again.
    g_used = 0;
    if (g_failFlush > 0 && --g_failFlush == 0) return -1;
    return file && FLR_Write(file, g_buffer, n) == n ? 0 : -1;
}

// A failure sticks to the output: dxf_WriteGroup refuses further groups once failed is set.
bool put(DxfOutput* out, const void* bytes, int32_t n) {
    if (dxf_PutBytes(out->file, bytes, n) != n) {
        out->failed = 1;
        return false;
    }
    return true;
}

// The ASCII text of a string group, with the caret escapes; a lead byte's trail byte is
// written as it is.
bool putEscaped(DxfOutput* out, const char* text) {
    char line[1024];
    int32_t k = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text ? text : "");
    while (*p) {
        // One step adds at most two bytes and the line end two more, so starting a step at 1020
        // fills the 1024 bytes exactly.
        if (k > int32_t(sizeof line) - 4) {
            if (!put(out, line, k)) return false;
            k = 0;
        }
        const uint8_t b = *p;
        // The byte is sign-extended on purpose: 0x85 arrives as 0xFF85, which dxf_LeadByteKind
        // takes for a single byte and not for a two-byte character.
        const int32_t lead = dxf_LeadByteKind(int16_t(int8_t(b)));
        if (lead != 0) {
            line[k++] = char(b);
            ++p;
            // A lead byte at the very end of the text has no trail byte, and the terminator must
            // not be stepped over.
            if (*p) line[k++] = char(*p++);
        } else if (b < 0x20) {
            // A tab, 0x09, becomes "^I" and a line feed, 0x0A, becomes "^J", so no control byte
            // can break the line structure. A real caret is written with a blank after it to stay
            // distinct.
            line[k++] = '^';
            line[k++] = char(b + 0x40);
            ++p;
        } else if (b == '^') {
            line[k++] = '^';
            line[k++] = ' ';
            ++p;
        } else {
            line[k++] = char(b);
            ++p;
        }
    }
    line[k++] = '\r';
    line[k++] = '\n';
    return put(out, line, k);
}

// A number right-aligned in width places, then CR LF, as "%*d\r\n" writes it.
int32_t rightAligned(char* line, int32_t value, int32_t width) {
    char digits[16];
    int32_t n = 0;
    // Negating in unsigned arithmetic keeps the least 32-bit integer defined. Digits come out
    // lowest first and are reversed below; a number wider than the field is written whole.
    uint32_t v = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    do digits[n++] = char('0' + v % 10), v /= 10;
    while (v);
    if (value < 0) digits[n++] = '-';
    int32_t k = 0;
    for (int32_t pad = width - n; pad > 0; --pad) line[k++] = ' ';
    while (n) line[k++] = digits[--n];
    line[k++] = '\r', line[k++] = '\n';
    return k;
}

// In this encoding count goes up by lines, one for the code and one for the value.
int32_t writeAscii(DxfOutput* out, const DxfGroup* g) {
    const int32_t kind = kindOf(g->code);
    char line[64];
    int32_t n = rightAligned(line, g->code, 3);
    if (!put(out, line, n)) return 1;
    ++out->count;
    if (kind == 0) {
        if (g->code == 1004) {
            char hex[1024];
            int32_t k = 0;
            for (int32_t i = 0; i < g->byteCount && g->bytes; ++i) {
                if (k > int32_t(sizeof hex) - 4) {
                    if (!put(out, hex, k)) return 1;
                    k = 0;
                }
                // The size of 3 includes a terminator, which the next byte's digits or the line
                // end overwrite.
                k += snprintf(hex + k, 3, "%02X", g->bytes[i]);
            }
            hex[k++] = '\r', hex[k++] = '\n';
            if (!put(out, hex, k)) return 1;
        } else if (!putEscaped(out, g->text)) {
            return 1;
        }
    } else if (kind >= 1 && kind <= 5) {
        // Offering 40 of the 64 bytes leaves room for the line end. A failed conversion gives an
        // empty value line, so code and value lines stay paired.
        if (!realText(line, 40, g->real, out->decimals)) line[0] = 0;
        n = int32_t(strlen(line));
        line[n++] = '\r', line[n++] = '\n';
        if (!put(out, line, n)) return 1;
    } else if (kind == 6 || kind == 7) {
        n = g->code == 1071 ? rightAligned(line, g->i32, 9) : rightAligned(line, g->i16, 6);
        if (!put(out, line, n)) return 1;
    }
    ++out->count;
    return 0;
}

// Here count goes up by bytes, and together with the sentinel it is the offset in the file. A
// comment group has no binary form and answers 4 before anything is written, so the output remains
// usable.
int32_t writeBinary(DxfOutput* out, const DxfGroup* g) {
    if (g->code == 999) return 4;
    const int32_t kind = kindOf(g->code);
    uint8_t head[3];
    int32_t n;
    if (g->code >= 0 && g->code < 256) {
        head[0] = uint8_t(g->code);
        n = 1;
    } else {
        // The escape byte is followed by the code, low byte first: 1071 is 0x042F and becomes FF
        // 2F 04.
        head[0] = 0xFF, head[1] = uint8_t(uint16_t(g->code) & 0xFF), head[2] = uint8_t(uint16_t(g->code) >> 8);
        n = 3;
    }
    if (!put(out, head, n)) return 1;
    out->count += uint32_t(n);
    uint8_t v[8];
    if (kind == 0) {
        if (g->code == 1004) {
            const uint8_t count = uint8_t(g->byteCount & 0xFF);
            if (!put(out, &count, 1) || (count && !put(out, g->bytes, count))) return 1;
            out->count += 1u + count;
        } else {
            const char* t = g->text ? g->text : "";
            const int32_t len = int32_t(strlen(t)) + 1;
            // dxf_PutBytes refuses a piece larger than the buffer, so long text is cut. The
            // terminator is part of the length, as it ends the string in the file.
            for (int32_t at = 0; at < len; at += DXF_BUFFER_SIZE) {
                const int32_t piece = len - at < DXF_BUFFER_SIZE ? len - at : DXF_BUFFER_SIZE;
                if (!put(out, t + at, piece)) return 1;
            }
            out->count += uint32_t(len);
        }
    } else if (kind >= 1 && kind <= 5) {
        uint64_t bits;
        memcpy(&bits, &g->real, 8);
        // Shifting the bits out writes the low byte first whatever the byte order of the machine.
        for (int i = 0; i < 8; ++i) v[i] = uint8_t(bits >> (8 * i));
        if (!put(out, v, 8)) return 1;
        out->count += 8;
    } else if (kind == 6 || kind == 7) {
        const uint32_t x = g->code == 1071 ? uint32_t(g->i32) : uint32_t(uint16_t(g->i16));
        const int32_t size = g->code == 1071 ? 4 : 2;
        for (int i = 0; i < size; ++i) v[i] = uint8_t(x >> (8 * i));
        if (!put(out, v, size)) return 1;
        out->count += uint32_t(size);
    }
    return 0;
}

} // namespace

extern "C" {

// Calling it again keeps the buffer but discards bytes not yet flushed.
int32_t dxf_AllocBuffer(void) {
    if (!g_buffer) g_buffer = static_cast<uint8_t*>(acd_Alloc(DXF_BUFFER_SIZE, 1));
    g_used = 0;
    return g_buffer ? 0 : -1;
}

int32_t dxf_FlushBuffer(OBJ_Object* file) { return flush(file); }

void dxf_FreeBuffer(void) {
    acd_Free(g_buffer);
    g_buffer = nullptr;
    g_used = 0;
}

void dxf_FailFlushForTests(int32_t n) { g_failFlush = n; }

int32_t dxf_PutBytes(OBJ_Object* file, const void* bytes, int32_t n) {
    if (!g_buffer || n < 0 || n > DXF_BUFFER_SIZE) return -1;
    // A piece is never split over a flush; having passed the size test above, it fits once the
    // buffer is empty.
    if (n > DXF_BUFFER_SIZE - g_used && flush(file) != 0) return -1;
    memcpy(g_buffer + g_used, bytes, size_t(n));
    g_used += n;
    return n;
}

DxfOutput* dxf_OpenOutput(OBJ_Object* file, int32_t decimals) {
    auto* out = static_cast<DxfOutput*>(acd_Calloc(1, sizeof(DxfOutput)));
    if (!out) return nullptr;
    out->file = file;
    out->open = 1;
    // A negative number of decimals is the request for binary output.
    out->binary = decimals < 0 ? 1 : 0;
    out->decimals = decimals;
    if (out->binary) {
        if (dxf_PutBytes(file, kSentinel, int32_t(sizeof kSentinel)) != int32_t(sizeof kSentinel)) {
            acd_Free(out);
            return nullptr;
        }
        out->count = sizeof kSentinel;
    }
    return out;
}

int32_t dxf_WriteGroup(DxfOutput* out, const DxfGroup* g) {
    if (!out || !g || !out->open || out->failed) return 1;
    out->groupStart = out->count;
    return out->binary ? writeBinary(out, g) : writeAscii(out, g);
}

const char* dxf_RealText(char* out, int32_t size, double value, int32_t decimals) {
    return realText(out, size, value, decimals);
}

// Answers 0 for no lead byte, 1 for one given as a single byte, 2 for one in the high half of a
// word, and 3 for words from 0x853F to 0x85DD. The single byte 0x85, passed as 0xFF85, is shifted
// to 0x8500, lies in the range 0x81 to 0x9F and gives 1.
int32_t dxf_LeadByteKind(int16_t value) {
    uint32_t v = uint16_t(value);
    if ((v & 0xFF80) == 0 || (v & 0xFF80) == 0xFF00) return 0;
    int32_t candidate;
    if (v >= 0x00FF && v <= 0xFF00) {
        candidate = 2;
    } else {
        candidate = 1;
        v = (v << 8) & 0xFFFF;
    }
    if (v >= 0x853F && v <= 0x85DD) return 3;
    const uint32_t high = v & 0xFF00;
    return (high >= 0x8100 && high <= 0x9F00) || (high >= 0xE000 && high <= 0xFC00) ? candidate : 0;
}

// Frees the record only; the file and the shared buffer are left as they are.
void dxf_CloseOutput(DxfOutput* out) { acd_Free(out); }

} // extern "C"
