// Framing of DXF values: the ASCII window with its line ends, binary codes and values, the
// string conversions (caret escapes, double-byte lead bytes, UTF-8 texts) and handles.
#include "dxf_reader.h"

#include "vx/flr.h"
#include "vx/sel_num.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <ctype.h>
#include <string.h>
#include <strings.h>

namespace {

// Widths in a binary file: V_STRING runs to a zero byte, V_CHUNK is one length byte and that many
// bytes after it, V_BYTE is one byte, and the others are little-endian numbers of 2, 4 or 8 bytes.
enum ValueType { V_STRING, V_REAL, V_INT16, V_INT32, V_INT64, V_BYTE, V_CHUNK };

// The type a binary file stores a code's value in. 290-299, 160-169 and the chunk codes
// have their own widths in binary files; the rest follows the tens digit.
ValueType typeOf(int32_t code) {
    // The exceptions come before the tens-digit rule, which would misjudge them: 1071 gives 71 and
    // so V_INT16, two bytes short, and every later group would be read out of step.
    if (code == 1071) return V_INT32;
    // Must stay ahead of the 300 to 369 test, which also covers 310 to 319.
    if (code == 1004 || (code >= 310 && code <= 319)) return V_CHUNK;
    if (code == 102 || (code >= 300 && code <= 369)) return V_STRING;
    if (code >= 290 && code <= 299) return V_BYTE;
    if (code >= 160 && code <= 169) return V_INT64;
    if (code >= 390 && code <= 399) return V_STRING;
    if (code >= 410 && code <= 419) return V_STRING;
    // Must precede the 420 to 459 test, whose range includes these codes.
    if (code >= 430 && code <= 439) return V_STRING;
    if (code >= 470 && code <= 481) return V_STRING;
    if (code >= 420 && code <= 459) return V_INT32;
    if (code >= 460 && code <= 469) return V_REAL;
    if (code == 999) return V_STRING;
    // Only the last two digits count: 1040 and 140 both give 40, a real; 270 gives 70, an INT16;
    // 90 gives INT32. abs lets -1 and -2 fall with the strings.
    const int32_t m = abs(code % 100);
    switch (m / 10) {
    case 0: return V_STRING;
    case 1: case 2: case 3: case 4: case 5: return V_REAL;
    case 6: case 7: case 8: return V_INT16;
    default: return V_INT32;
    }
}

// Slides the unread bytes to the front and fills the space behind them, so a value begun near the
// window's end stays whole. With pos 4000 of 4096, 96 bytes move and 4000 are asked for.
// windowBase grows by what was consumed, which leaves dxf_Position unchanged. Pointers into the
// window are stale afterwards. Gives false when no new byte arrived.
bool refill(DxfReader* r) {
    if (r->atEof) return false;
    const uint32_t keep = r->end - r->pos;
    memmove(r->window, r->window + r->pos, keep);
    r->windowBase += r->pos;
    r->pos = 0;
    r->end = keep;
    const int32_t want = int32_t(DXF_WINDOW - keep);
    const int32_t got = want > 0 ? FLR_Read(r->file, r->window + keep, want) : 0;
    if (got > 0) r->end += uint32_t(got);
    // A short or failed read ends the data, and so does reaching fileSize, which spares a further
    // read that could only return nothing.
    if (got < want || r->windowBase + r->end >= r->fileSize) r->atEof = 1;
    // end can be DXF_WINDOW itself, so this write needs the window's spare byte.
    r->window[r->end] = 0;
    return got > 0;
}

// Makes at least n bytes readable when the file has them.
inline void ensure(DxfReader* r, uint32_t n) {
    if (r->end - r->pos < n && !r->atEof) refill(r);
}

// Copies up to n bytes; gives the count copied (short at the end of the file).
uint32_t takeBytes(DxfReader* r, void* out, uint32_t n) {
    uint8_t* o = static_cast<uint8_t*>(out);
    uint32_t done = 0;
    // Loops because a value may straddle two windows: an 8-byte real with 3 bytes left takes those
    // 3, refills, then takes 5.
    while (done < n) {
        if (r->pos >= r->end && !refill(r)) break;
        uint32_t k = r->end - r->pos;
        if (k > n - done) k = n - done;
        memcpy(o + done, r->window + r->pos, k);
        r->pos += k;
        done += k;
    }
    return done;
}

// Gives 0 to 255, so the end of the data (-1) cannot be confused with a byte of 0xFF.
inline int32_t takeByte(DxfReader* r) {
    if (r->pos >= r->end && !refill(r)) return -1;
    return r->window[r->pos++];
}

// One ASCII line into out (at most size - 1 characters kept, the rest dropped); -1 at the
// end of the data. A line ends at LF, CR LF or CR.
int32_t readLine(DxfReader* r, char* out, int32_t size) {
    if (r->pos >= r->end && !refill(r)) {
        out[0] = 0;
        return -1;
    }
    int32_t kept = 0;
    for (;;) {
        const uint8_t* start = r->window + r->pos;
        const uint8_t* stop = r->window + r->end;
        const uint8_t* p = start;
        while (p < stop && *p != '\n' && *p != '\r') ++p;
        const uint32_t n = uint32_t(p - start);
        // Characters that do not fit are still consumed below. Leaving them would make the rest of
        // a long line pass for the next line and break the pairing of codes and values.
        if (kept < size - 1) {
            uint32_t k = uint32_t(size - 1 - kept);
            if (k > n) k = n;
            memcpy(out + kept, start, k);
            kept += int32_t(k);
        }
        r->pos += n;
        if (p < stop) {
            const bool cr = *p == '\r';
            ++r->pos;
            if (cr) {
                // The CR may be the window's last byte. Without this refill its LF would be missed
                // and then read as an empty line of its own.
                ensure(r, 1);
                if (r->pos < r->end && r->window[r->pos] == '\n') ++r->pos;
            }
            break;
        }
        // Everything held has been consumed here, so the line goes on in a fresh window; start,
        // stop and p are taken anew at the top of the loop.
        if (!refill(r)) break;
    }
    out[kept] = 0;
    return kept;
}

// The raw value text: ASCII lines, binary zero-terminated strings (at most 1,023 kept).
// The end of the data reads "EOF" so that every loop meets an end.
const char* rawText(DxfReader* r) {
    char* b = r->line;
    if (r->ascii) {
        if (readLine(r, b, sizeof r->line) < 0) strcpy(b, "EOF");
        return b;
    }
    int32_t n = 0;
    for (;;) {
        const int32_t c = takeByte(r);
        if (c < 0) {
            // A string cut off by the end of the data is returned as far as it goes; only an empty
            // one becomes "EOF".
            if (n == 0) strcpy(b, "EOF");
            else b[n] = 0;
            return b;
        }
        if (c == 0) break;
        // Bytes past the limit are dropped but still read, up to the terminating zero, so the next
        // group code is found where it starts.
        if (n < 1023) b[n++] = char(c);
    }
    b[n] = 0;
    return b;
}

// A binary value of the last code's type, as a real and as an integer.
void binaryNumber(DxfReader* r, double* real, int64_t* whole) {
    *real = 0;
    *whole = 0;
    uint8_t b[8] = {};
    switch (typeOf(r->lastCode)) {
    case V_REAL: {
        if (takeBytes(r, b, 8) == 8) {
            *real = dxf_LittleReal(b);
            *whole = isfinite(*real) && fabs(*real) < 9e18 ? int64_t(*real) : 0;
        }
        return;
    }
    case V_INT16:
        // The cast to int16_t restores the sign: bytes FE FF give 0xFFFE, which is -2.
        if (takeBytes(r, b, 2) == 2) *whole = int16_t(uint16_t(b[0] | (b[1] << 8)));
        break;
    case V_INT32:
        if (takeBytes(r, b, 4) == 4) *whole = int32_t(dxf_LittleWord(b));
        break;
    case V_INT64:
        if (takeBytes(r, b, 8) == 8) {
            uint64_t u = 0;
            for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
            *whole = int64_t(u);
        }
        break;
    case V_BYTE: {
        const int32_t c = takeByte(r);
        *whole = c < 0 ? 0 : c;
        break;
    }
    // A chunk has no numeric value: it is consumed to stay in step and both results stay 0. The
    // length is one byte, at most 255, so skip can hold it.
    case V_CHUNK: {
        const int32_t n = takeByte(r);
        uint8_t skip[256];
        if (n > 0) takeBytes(r, skip, uint32_t(n));
        return;
    }
    // A number asked of a string code is parsed from its text, once as a real and once as a
    // decimal integer.
    case V_STRING: {
        const char* t = rawText(r);
        double v = 0;
        SEL_OS_atof(t, &v);
        *real = v;
        *whole = strtoll(t, nullptr, 10);
        return;
    }
    }
    *real = double(*whole);
}

} // namespace

int32_t dxf_ReadLine(DxfReader* r, char* out, int32_t size) { return readLine(r, out, size); }

// ---- Positions ----

int32_t dxf_FillWindow(DxfReader* r, uint64_t offset) {
    if (offset > r->fileSize) offset = r->fileSize;
    // The seek takes the offset in two halves: 0x100000010 goes as high 1 and low 0x10.
    int32_t high = int32_t(offset >> 32);
    FLR_Seek(r->file, int32_t(uint32_t(offset)), &high, FLR_SEEK_SET);
    r->windowBase = offset;
    r->pos = r->end = 0;
    r->atEof = offset >= r->fileSize ? 1 : 0;
    // Keeps the window terminated even when nothing is read below.
    r->window[0] = 0;
    if (!r->atEof) refill(r);
    return 0;
}

// The file offset of the next unread byte, not of what has been loaded; given to dxf_FillWindow,
// it resumes at this very place.
uint64_t dxf_Position(const DxfReader* r) { return r->windowBase + r->pos; }

// ---- Parsing ----

int32_t dxf_IsIntegerLine(const char* t) {
    while (*t == ' ' || *t == '\t') ++t;
    if (*t == '-') ++t;   // negative codes (-1, -2) are written by some programs
    if (*t < '0' || *t > '9') return 0;
    while (*t >= '0' && *t <= '9') ++t;
    while (*t == ' ' || *t == '\t') ++t;
    return *t == 0 ? 1 : 0;
}

uint32_t dxf_ParseHex(const char* t) {
    while (*t == '\b' || *t == '\t') ++t;
    uint32_t v = 0;
    for (;; ++t) {
        const char c = *t;
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        // Keeps the last eight digits: "123456789" gives 0x23456789. That is why dxf_ReadHandle
        // splits longer handles first.
        v = (v << 4) | uint32_t(d);
    }
    return v;
}

// ---- Group codes ----

int16_t dxf_ReadRawGroupCode(DxfReader* r) {
    int16_t code = 0;
    if (r->ascii) {
        for (;;) {
            if (readLine(r, r->line, sizeof r->line) < 0) {
                code = 0;
                break;
            }
            if (dxf_IsIntegerLine(r->line)) {
                code = int16_t(strtol(r->line, nullptr, 10));
                break;
            }
            // A line that is not a clean integer counts as a code only if it starts with a nonzero
            // number: "70abc" gives 70. Others, such as blank lines, are passed over until a code
            // turns up.
            const long v = strtol(r->line, nullptr, 10);
            if (v != 0) {
                code = int16_t(v);
                break;
            }
        }
    } else if (r->bin16) {
        uint8_t b[2];
        code = takeBytes(r, b, 2) == 2 ? int16_t(uint16_t(b[0] | (b[1] << 8))) : 0;
    } else {
        const int32_t c = takeByte(r);
        // One-byte codes reach 254; 255 announces a two-byte code: FF 2F 04 is 0x042F, or 1071.
        if (c == 255) {
            uint8_t b[2];
            code = takeBytes(r, b, 2) == 2 ? int16_t(uint16_t(b[0] | (b[1] << 8))) : 0;
        } else {
            code = c < 0 ? 0 : int16_t(c);
        }
    }
    // The value readers see only the reader, so the code is left here to tell binaryNumber the
    // width of what follows.
    r->lastCode = code;
    return code;
}

int16_t dxf_ReadGroupCode(DxfReader* r) {
    for (;;) {
        const int16_t code = dxf_ReadRawGroupCode(r);
        if (code != 999) return code;
        dxf_SkipValue(code, r);
    }
}

// ---- Values ----

int32_t dxf_ReadString(DxfReader* r, char* out, int32_t size) {
    // The value is consumed before the arguments are checked, so a call without a buffer still
    // moves past it.
    const char* t = rawText(r);
    if (size < 1 || !out) return 0;
    const uint32_t page = r->header.codePage;
    const bool doubleByte = page == 38 || page == 39 || page == 41;
    int32_t n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(t);
    while (*p && *p != '\r' && n < size - 1) {
        const unsigned char c = *p;
        // Lead-byte pairs are copied whole and tested before the caret, because a trail byte can
        // equal '^' and must not start an escape.
        if (doubleByte && p[1] &&
            ((page == 38 && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))) ||
             (page != 38 && c >= 0x81 && c <= 0xFE))) {
            // Stops rather than leave half a character at the end of the buffer.
            if (n + 2 > size - 1) break;
            out[n++] = char(p[0]);
            out[n++] = char(p[1]);
            p += 2;
            continue;
        }
        if (c == '^') {
            if (!p[1]) break;
            // A caret and a letter stand for a control character: "^I" is 73 - 64 = 9, a tab. A
            // caret and a blank stand for the caret itself.
            out[n++] = p[1] == ' ' ? '^' : char(p[1] - 64);
            p += 2;
            continue;
        }
        if (r->utf8 && c >= 0x80) {
            // Texts of 2007 and later are UTF-8: each character becomes the escape the
            // text converters decode.
            uint32_t cp = 0;
            int32_t extra = 0;
            // The lead byte gives its payload bits and the number of bytes to follow. C3 A9 starts
            // with 3 and becomes 3 << 6 | 0x29 = 0xE9, written as \U+00E9.
            if ((c & 0xE0) == 0xC0) cp = c & 0x1F, extra = 1;
            else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, extra = 2;
            else if ((c & 0xF8) == 0xF0) cp = c & 0x07, extra = 3;
            else cp = c, extra = 0;
            int32_t k = 1;
            for (; k <= extra && (p[k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (p[k] & 0x3F);
            if (k <= extra) cp = c, k = 1;   // not UTF-8 after all: the byte as it stands
            char esc[16];
            const int32_t len = snprintf(esc, sizeof esc, "\\U+%04X", cp);
            // The escape goes in whole or not at all; a cut one could not be decoded.
            if (n + len > size - 1) break;
            memcpy(out + n, esc, size_t(len));
            n += len;
            p += k;
            continue;
        }
        out[n++] = char(c);
        ++p;
    }
    out[n] = 0;
    return n;
}

// Keeps the low 16 bits, so 65535 reads as -1.
int16_t dxf_ReadInt16(DxfReader* r) { return int16_t(dxf_ReadInt32(r)); }

int32_t dxf_ReadInt32(DxfReader* r) {
    if (r->ascii) {
        const char* t = rawText(r);
        // Parsed in 64 bits and cut to the low 32, so an unsigned 4294967295 becomes -1 instead of
        // being clamped to the largest int32_t.
        return int32_t(uint32_t(strtoll(t, nullptr, 10)));
    }
    double real;
    int64_t whole;
    binaryNumber(r, &real, &whole);
    return int32_t(uint32_t(uint64_t(whole)));
}

double dxf_ReadDouble(DxfReader* r) {
    if (r->ascii) {
        const char* t = rawText(r);
        // The line's own parser: "." is the decimal point whatever the locale.
        char* end = nullptr;
        const double v = strtod(t, &end);
        return end == t ? 0.0 : v;
    }
    double real;
    int64_t whole;
    binaryNumber(r, &real, &whole);
    return real;
}

// Handles are hexadecimal text in binary files too. The last eight digits form low and those
// before them high: "1A2B3C4D5E" gives high 0x1A and low 0x2B3C4D5E. Beyond 16 digits only the
// last 16 count, and no digits give a zero handle.
void dxf_ReadHandle(DxfReader* r, Handle* h) {
    const char* t = rawText(r);
    while (*t == ' ' || *t == '\t') ++t;
    size_t n = 0;
    while (isxdigit(static_cast<unsigned char>(t[n]))) ++n;
    const char* digits = t + (n > 16 ? n - 16 : 0);
    const size_t m = n > 16 ? 16 : n;
    char low[9] = {}, high[9] = {};
    if (m > 8) {
        memcpy(high, digits, m - 8);
        memcpy(low, digits + (m - 8), 8);
    } else {
        memcpy(low, digits, m);
    }
    h->high = dxf_ParseHex(high);
    h->low = dxf_ParseHex(low);
}

uint32_t dxf_LittleWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

double dxf_LittleReal(const uint8_t* p) {
    uint64_t u = 0;
    // Built from the top byte down, so the result does not depend on the host's byte order; memcpy
    // then moves the bits without an aliasing or alignment problem.
    for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
    double v;
    memcpy(&v, &u, sizeof v);
    return v;
}

void dxf_AppendBinaryChunk(DxfReader* r, uint8_t* buffer, int32_t capacity, int32_t* filled) {
    uint8_t chunk[256];
    const int32_t n = dxf_ReadBinaryChunk(r, chunk, sizeof chunk);
    // Without a buffer there is no room, but the chunk has already been read, so the stream stays
    // in step.
    const int32_t room = buffer ? capacity - *filled : 0;
    const int32_t take = n < 0 ? 0 : (n < room ? n : room);
    if (take > 0) memcpy(buffer + *filled, chunk, size_t(take));
    *filled += take;
}

int32_t dxf_ReadBinaryChunk(DxfReader* r, uint8_t* out, int32_t size) {
    if (r->ascii) {
        const char* t = rawText(r);
        int32_t n = 0;
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // Two digits make a byte. It stops at the first pair that is not hexadecimal, and an odd
        // last digit is ignored: "0A1" gives the single byte 0x0A.
        while (n < size && t[0] && t[1]) {
            const int a = hex(t[0]), b = hex(t[1]);
            if (a < 0 || b < 0) break;
            out[n++] = uint8_t(a * 16 + b);
            t += 2;
        }
        return n;
    }
    const int32_t length = takeByte(r);
    if (length <= 0) return 0;
    uint8_t chunk[256];
    const uint32_t got = takeBytes(r, chunk, uint32_t(length));
    // The whole chunk has been taken from the file even if out is smaller, so the next group code
    // follows directly.
    const int32_t kept = int32_t(got) < size ? int32_t(got) : (size > 0 ? size : 0);
    if (kept > 0) memcpy(out, chunk, size_t(kept));
    return kept;
}

// Both formats are split as text at the dot, a binary real being printed with nine decimals first.
// Without a dot the fraction is 0.
void dxf_ReadDatePair(DxfReader* r, uint32_t* whole, uint32_t* fraction) {
    char text[64];
    if (r->ascii) {
        snprintf(text, sizeof text, "%s", rawText(r));
    } else {
        double real;
        int64_t w;
        binaryNumber(r, &real, &w);
        snprintf(text, sizeof text, "%.9f", real);
    }
    char* dot = strchr(text, '.');
    *fraction = dot ? uint32_t(strtoul(dot + 1, nullptr, 10)) : 0;
    if (dot) *dot = 0;
    *whole = uint32_t(strtoul(text, nullptr, 10));
}

void dxf_SkipValue(int16_t code, DxfReader* r) {
    if (r->ascii) {
        // An ASCII value is one line whatever its code; readLine consumes all of it though the
        // sink keeps a single character.
        char sink[2];
        readLine(r, sink, sizeof sink);
        return;
    }
    // binaryNumber picks the width from lastCode, which may differ from the code passed in.
    r->lastCode = code;
    if (typeOf(code) == V_STRING) {
        rawText(r);
        return;
    }
    double real;
    int64_t whole;
    binaryNumber(r, &real, &whole);
}

// ---- Sections and progress ----

int32_t dxf_NextSection(DxfReader* r) {
    // In the order of DxfSection, whose values start at 1: "TABLES" is at index 2 and gives 3,
    // DXF_TABLES. A change to one needs the same change to the other.
    static const char* const kNames[] = {"HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"};
    char value[64];
    for (;;) {
        int16_t code = dxf_ReadGroupCode(r);
        if (code != 0) {
            dxf_SkipValue(code, r);
            continue;
        }
        dxf_ReadString(r, value, sizeof value);
        if (strcmp(value, "EOF") == 0) return DXF_END;
        if (strcmp(value, "SECTION") != 0) continue;
        code = dxf_ReadGroupCode(r);
        if (code != 2) {
            if (code == 0) {
                // The next group 0 may itself be EOF or another SECTION: look at it again.
                dxf_ReadString(r, value, sizeof value);
                if (strcmp(value, "EOF") == 0) return DXF_END;
                continue;
            }
            dxf_SkipValue(code, r);
            continue;
        }
        dxf_ReadString(r, value, sizeof value);
        // An unknown section matches nothing, and the outer loop skips its groups until the next
        // SECTION.
        for (int32_t i = 0; i < 6; ++i)
            if (strcmp(value, kNames[i]) == 0) return i + 1;
    }
}

void dxf_UpdateProgress(DxfReader* r) {
    if (r->progressTotal == 0) return;
    const double done = double(dxf_Position(r)) + double(r->progressBase) + 1.0;
    double pct = done / double(r->progressTotal) * 100.0;
    // Clamped before the cast, as converting an out-of-range double to uint16_t is undefined.
    // Position 499 with base 0 and total 2000 gives 500 / 2000, or 25.
    if (pct > 100) pct = 100;
    if (pct < 0) pct = 0;
    acd_SetProgress(uint16_t(pct));
}

// ---- Names ----

int32_t dxf_AddName(DxfNames* names, int32_t index, const char* name) {
    if (index < 0) return DXF_NO_MEMORY;
    if (index >= names->capacity) {
        const int32_t want = index + 10;
        // The result is held apart from items, so a failed realloc leaves the old array owned and
        // usable.
        auto* grown = static_cast<DxfName*>(realloc(names->items, size_t(want) * sizeof(DxfName)));
        if (!grown) return DXF_NO_MEMORY;
        // realloc leaves the new slots undefined; zeroing makes them empty names.
        memset(grown + names->capacity, 0, size_t(want - names->capacity) * sizeof(DxfName));
        names->items = grown;
        names->capacity = want;
    }
    snprintf(names->items[index], DXF_NAME, "%s", name);
    if (index >= names->count) names->count = index + 1;
    return 0;
}

int32_t dxf_FindName(const DxfNames* names, const char* name) {
    // With duplicate names the lowest index wins.
    for (int32_t i = 0; i < names->count; ++i)
        if (names->items[i][0] && strcasecmp(names->items[i], name) == 0) return i;
    return -1;
}

// Leaves an empty array that can be filled or freed again.
void dxf_FreeNames(DxfNames* names) {
    free(names->items);
    names->items = nullptr;
    names->count = names->capacity = 0;
}

// Matches case exactly, unlike dxf_FindName, and gives DXF_NONE for an unknown name. A new row
// must go in strcmp order, digits before letters (OLE2FRAME before OLEFRAME), or the search can
// miss it and its neighbours.
int32_t dxf_EntityKind(const char* name) {
    struct Row {
        const char* name;
        int32_t kind;
    };
    // Sorted by name for the binary search.
    static const Row kRows[] = {
        {"3DFACE", DXF_3DFACE}, {"3DSOLID", DXF_3DSOLID}, {"ACAD_ZOMBIE_ENTITY", DXF_ZOMBIE}, {"ARC", DXF_ARC},
        {"ATTDEF", DXF_ATTDEF}, {"ATTRIB", DXF_ATTRIB}, {"BLOCK", DXF_BLOCK}, {"BODY", DXF_BODY},
        {"CIRCLE", DXF_CIRCLE}, {"DIMENSION", DXF_DIMENSION}, {"ELLIPSE", DXF_ELLIPSE}, {"ENDBLK", DXF_ENDBLK},
        {"ENDSEC", DXF_ENDSEC}, {"EOF", DXF_EOF}, {"HATCH", DXF_HATCH}, {"IMAGE", DXF_IMAGE},
        {"INSERT", DXF_INSERT}, {"LEADER", DXF_LEADER}, {"LINE", DXF_LINE}, {"LWPOLYLINE", DXF_LWPOLYLINE},
        {"MLINE", DXF_MLINE}, {"MTEXT", DXF_MTEXT}, {"OLE2FRAME", DXF_OLE2FRAME}, {"OLEFRAME", DXF_OLEFRAME},
        {"POINT", DXF_POINT}, {"POLYLINE", DXF_POLYLINE}, {"RAY", DXF_RAY}, {"REGION", DXF_REGION},
        {"SEQEND", DXF_SEQEND}, {"SHAPE", DXF_SHAPE}, {"SOLID", DXF_SOLID}, {"SPLINE", DXF_SPLINE},
        {"TEXT", DXF_TEXT}, {"TOLERANCE", DXF_TOLERANCE}, {"TRACE", DXF_TRACE}, {"VERTEX", DXF_VERTEX},
        {"VIEWPORT", DXF_VIEWPORT}, {"WIPEOUT", DXF_WIPEOUT}, {"XLINE", DXF_XLINE},
    };
    int32_t lo = 0, hi = int32_t(sizeof kRows / sizeof *kRows) - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const int c = strcmp(name, kRows[mid].name);
        if (c == 0) return kRows[mid].kind;
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return DXF_NONE;
}
