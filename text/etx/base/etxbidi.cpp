/*
 * Turns lines of text into display order, in place, by splitting them into runs. The runs are
 * written to a scratch buffer from its end backwards, which reverses their order; left-to-right
 * runs keep their characters as they are, while right-to-left runs are reversed and their brackets
 * mirrored. Longer texts are cut at line ends and handed over stretch by stretch, so the line
 * breaks stay put. A separate table gives the code page of a character set.
 */
#include "etxbidi.h"

#include "vx/fnt.h"
#include "vx/rmm.h"

#include <cstring>

namespace etx {
namespace {

enum Class { kNeutral, kStrong, kNumberSign };

bool Latin(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
// These signs continue whichever run is open, and at the start of a run they open a left-to-right
// one, so a line beginning with "-5" keeps the sign before the digit.
bool NumberSign(unsigned char c) { return c == '%' || c == '+' || c == '-' || c == '.'; }

char Mirror(char c) {
    switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    case '<': return '>';
    case '>': return '<';
    default: return c;
    }
}

int32_t CharBytes(const char* p, int32_t left, int32_t charset) {
    uint16_t code;
    int32_t n = FNT_GetCharNumBytes(p, left, uint8_t(charset), &code);
    // At least one byte, so that the callers' loops move on, and no more than what is left, so
    // that they end exactly at the line's length.
    if (n < 1) n = 1;
    return n > left ? left : n;
}

}  // namespace

void EtxReorderLine(char* line, int32_t length, int32_t charset) {
    if (!line || length <= 1) return;
    char small[256];
    char* out = length <= int32_t(sizeof small) ? small : static_cast<char*>(RMM_AllocName(size_t(length), 1, "etxbidi.c", __LINE__));
    // Without memory the line is left as it was.
    if (!out) return;
    int32_t at = 0, end = length;  // runs are placed from the end of the output
    while (at < length) {
        const int32_t start = at;
        int32_t n = CharBytes(line + at, length - at, charset);
        const unsigned char c = static_cast<unsigned char>(line[at]);
        // With single-byte characters, "ab!(" first puts "ab" at offsets 2 and 3, then reverses
        // and mirrors "!(" into ")!", which gives ")!ab".
        const bool rtl = n == 1 && !Latin(c) && !NumberSign(c);
        if (rtl) {
            // Neutral, number signs and multi-byte characters; ends before a Latin letter or digit.
            while (at < length) {
                n = CharBytes(line + at, length - at, charset);
                if (n == 1 && Latin(static_cast<unsigned char>(line[at]))) break;
                at += n;
            }
            const int32_t len = at - start;
            for (int32_t i = 0; i < len; ++i) out[end - len + i] = Mirror(line[at - 1 - i]);
            end -= len;
        } else {
            while (at < length) {
                n = CharBytes(line + at, length - at, charset);
                const unsigned char d = static_cast<unsigned char>(line[at]);
                if (n == 1 && !Latin(d) && !NumberSign(d)) break;
                at += n;
            }
            const int32_t len = at - start;
            std::memcpy(out + end - len, line + start, size_t(len));
            end -= len;
        }
    }
    std::memcpy(line, out, size_t(length));
    if (out != small) RMM_Free(out);
}

void EtxTextReOrderRtoL(char* text, int32_t length, int32_t charset) {
    if (!text || length <= 0) return;
    int32_t at = 0;
    while (at < length) {
        while (at < length && (text[at] == '\r' || text[at] == '\n')) ++at;
        const int32_t start = at;
        while (at < length && text[at] != '\r' && text[at] != '\n') ++at;
        // A text that ends in a line break gives a last stretch of length 0, which the call
        // ignores.
        EtxReorderLine(text + start, at - start, charset);
    }
}

// Character sets not listed fall back to 1252.
int32_t EtxCodePageOfCharset(int32_t charset) {
    switch (charset) {
    case 2: return 42;
    case 128: return 932;
    case 129: case 130: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: case 181: return 1255;
    case 178: case 179: case 180: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 238: return 1250;
    case 254: return 437;
    default: return 1252;
    }
}

}  // namespace etx
