// Decoding of the character sets and the escapes of CAD text, line splitting and word pieces.
#include "fnt_text.h"

#include <cctype>
#include <cmath>

namespace vx::fnt {
namespace {

// Turns the bytes of a text into character codes and cuts texts into lines and word pieces.
// DecodeChar chooses by charset among font pairs, escapes and lead-byte rules, and returns the
// bytes used, by which a caller steps on. SplitLine finds the first line break; WordLength and
// BreakRunLength measure the pieces between and at breaks. The Shift-JIS lead test is shared by
// decoding, splitting and word search so that they agree on where a character starts. No state is
// kept between calls, and texts are a pointer with a length, without need of a terminator.
bool ShiftJisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF) || (b >= 0xFA && b <= 0xFC); }

// The value 0 to 15, or -1 for another byte, which DecodeEscape uses to reject an escape.
int32_t Hex(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A two-byte big-endian code the font has a width for.
bool FontPairCode(const DecodeFont* f, const uint8_t* t, int32_t length, uint16_t* code) {
    // On false *code stays unwritten, and DecodeChar goes on to its next decoder.
    if (!f || !f->row || length < 2) return false;
    const uint16_t c = uint16_t(t[0] << 8 | t[1]);
    for (const WidthGroup* g = f->groups; g; g = g->next)
        if (c >= g->first && c <= g->last) {
            *code = c;
            return true;
        }
    return false;
}

int32_t ShiftJis(const uint8_t* t, int32_t length, uint16_t* code) {
    // A lead byte at the very end has no partner and becomes a one-byte code. The second byte is
    // not checked.
    if (length >= 2 && ShiftJisLead(t[0])) {
        *code = uint16_t(t[0] << 8 | t[1]);
        return 2;
    }
    *code = t[0];
    return 1;
}

int32_t Big5(const uint8_t* t, int32_t length, uint16_t* code) {
    if (length >= 2 && t[0] > 160 && t[0] != 255) {
        *code = uint16_t(t[0] << 8 | t[1]);
        return 2;
    }
    *code = t[0];
    return 1;
}

// Expects the charset already masked to its low byte. In sets 36 and 37 tab and hyphen belong to
// the word: "A-1" is one piece of 3 bytes there, but "A", "-" and "1" in other sets.
bool IsBreak(uint8_t b, uint32_t charset) {
    if (b == '\r' || b == '\n' || b == ' ' || b == 0) return true;
    if (charset == 36 || charset == 37) return false;
    return b == '\t' || b == '-';
}

} // namespace

bool TwoByteSet(uint32_t charset) {
    switch (charset & 0xFF) {
    case 31: case 37: case 128: case 129: case 130: case 134: case 136: return true;
    default: return false;
    }
}

// Returns the bytes used, or 0 with *code untouched when no escape starts here. A backslash never
// gives 0: if no escape follows, it is itself the character.
int32_t DecodeEscape(const uint8_t* t, int32_t length, uint16_t* code) {
    if (length >= 2 && t[0] == '%' && t[1] == '%') {
        // A bare "%%" at the end of the text is swallowed whole with code 0.
        if (length == 2) {
            *code = 0;
            return 2;
        }
        const uint8_t c = t[2];
        if (isdigit(c)) {
            // At most three digits are taken: "%%065" gives 65 and uses 5 bytes, and in "%%1234"
            // the 4 is left as the next character.
            int32_t value = 0, digits = 0;
            while (digits < 3 && 2 + digits < length && isdigit(t[2 + digits])) value = value * 10 + (t[2 + digits++] - '0');
            *code = uint16_t(value);
            return 2 + digits;
        }
        switch (tolower(c)) {
        case 'c': *code = kDiameter; break;
        case 'd': *code = kDegree; break;
        case 'o': *code = kOverlineToggle; break;
        case 'p': *code = kPlusMinus; break;
        case 'u': *code = kUnderlineToggle; break;
        // Other characters stand for themselves, in their own case: "%%%" gives one percent sign.
        default: *code = c; break;
        }
        return 3;
    }
    if (length >= 1 && t[0] == '\\') {
        // Four hex digits make the code: "\U+00B0" gives 176 and uses 7 bytes. With a bad digit
        // the value is dropped and only the backslash is consumed.
        if (length >= 7 && t[1] == 'U' && t[2] == '+') {
            int32_t v = 0;
            bool ok = true;
            for (int i = 3; i < 7 && ok; ++i) ok = Hex(t[i]) >= 0, v = v * 16 + Hex(t[i]);
            if (ok) {
                *code = uint16_t(v);
                return 7;
            }
        }
        // The first digit must be hex but does not enter the code: "\M+182A0" gives 0x82A0 and
        // uses 8 bytes.
        if (length >= 8 && t[1] == 'M' && t[2] == '+') {
            int32_t v = 0;
            bool ok = Hex(t[3]) >= 0;
            for (int i = 4; i < 8 && ok; ++i) ok = Hex(t[i]) >= 0, v = v * 16 + Hex(t[i]);
            if (ok) {
                *code = uint16_t(v);
                return 8;
            }
        }
        *code = 92;
        return 1;
    }
    return 0;
}

int32_t DecodeChar(const DecodeFont* f, const uint8_t* t, int32_t length, uint32_t charset, uint16_t* code) {
    uint16_t dummy;
    if (!code) code = &dummy;
    *code = 0;
    if (length <= 0 || !t) return 0;
    // For these fonts the row's charset overrides the argument and codes are stored low byte
    // first: 0x41 0x00 gives 0x0041. Escapes are not looked for.
    if (f && f->row && f->row->data.kind == 9) {
        const uint8_t set = f->row->data.charset;
        if (set == 128 || set == 129 || set == 130 || set == 134 || set == 136) {
            // A lone last byte is a code of its own: nothing past the text is read.
            if (length < 2) {
                *code = t[0];
                return 1;
            }
            *code = uint16_t(t[0] | t[1] << 8);
            return 2;
        }
    }
    int32_t n;
    switch (charset & 0xFF) {
    case 31:
        // The order sets the priority: a pair the font has a width for beats an escape, and an
        // escape beats the plain byte rules.
        if (FontPairCode(f, t, length, code)) return 2;
        if ((n = DecodeEscape(t, length, code))) return n;
        return Big5(t, length, code);
    case 136:
        return Big5(t, length, code);
    case 36:
        // Set 36 is otherwise single-byte, so pairs are tried only if the face names a font pair.
        if (f && f->pair && FontPairCode(f, t, length, code)) return 2;
        if ((n = DecodeEscape(t, length, code))) return n;
        *code = t[0] == 176 ? uint16_t(kDegree) : uint16_t(t[0]);
        // Byte 176 yields the same code as the "%%d" escape.
        return 1;
    case 37:
        if (FontPairCode(f, t, length, code)) return 2;
        if ((n = DecodeEscape(t, length, code))) return n;
        return ShiftJis(t, length, code);
    case 128:
        return ShiftJis(t, length, code);
    case 129: case 130: case 134:
        if (length >= 2 && t[0] > 128 && t[0] != 255) {
            *code = uint16_t(t[0] << 8 | t[1]);
            return 2;
        }
        *code = t[0];
        return 1;
    default:
        *code = t[0];
        return 1;
    }
}

LineSplit SplitLine(const uint8_t* t, int32_t length, uint32_t charset) {
    const uint32_t set = charset & 0xFF;
    LineSplit s{length, length, 0};
    if (length <= 0 || !t) return {0, 0, 0};
    // Set 40 is never broken: the whole text is one line.
    if (set == 40) return s;
    // Two different break bytes in a row form one break, while CR CR or LF LF are two, the second
    // ending an empty line.
    auto pairAt = [&](int32_t i, int32_t end) {
        return i + 1 < end && (t[i + 1] == '\r' || t[i + 1] == '\n') && t[i + 1] != t[i];
    };
    // The length counts characters here, while next counts bytes: 'A', 0x82, 0xA0, CR, LF gives
    // next 5, length 2, kind 2.
    if (set == 37 || set == 128) {
        int32_t chars = 0;
        for (int32_t i = 0; i < length;) {
            if (t[i] == '\r' || t[i] == '\n') {
                const bool pair = pairAt(i, length);
                return {i + (pair ? 2 : 1), chars, pair ? 2 : 1};
            }
            if (ShiftJisLead(t[i])) {
                if (i + 1 >= length) return {length, chars, 0};
                i += 2;
            } else {
                ++i;
            }
            ++chars;
        }
        return {length, chars, 0};
    }
    // Reads 16-bit units, low byte first, so that a 13 or 10 in half of a unit is not taken for a
    // break. The length is in bytes and kind stays 0; a break shows by next being greater than
    // length.
    if (set == 39 && length % 2 == 0) {
        for (int32_t i = 0; i + 1 < length; i += 2) {
            const uint16_t u = uint16_t(t[i] | t[i + 1] << 8);
            if (u == '\r' || u == '\n') {
                int32_t next = i + 2;
                if (next + 1 < length) {
                    const uint16_t v = uint16_t(t[next] | t[next + 1] << 8);
                    if ((v == '\r' || v == '\n') && v != u) next += 2;
                }
                return {next, i, 0};
            }
        }
        return s;
    }
    for (int32_t i = 0; i < length; ++i)
        if (t[i] == '\r' || t[i] == '\n') {
            const bool pair = pairAt(i, length);
            return {i + (pair ? 2 : 1), i, set == 39 ? 0 : (pair ? 2 : 1)};
        }
    return s;
}

// Gives 0 if the text starts with a break, where BreakRunLength gives at least 1. Called in turn
// with the same charset on a non-empty rest, one of the two therefore always moves forward.
int32_t WordLength(const uint8_t* t, int32_t length, uint32_t charset) {
    const uint32_t set = charset & 0xFF;
    const bool sjis = set == 37 || set == 128;
    int32_t i = 0;
    while (i < length) {
        if (IsBreak(t[i], set)) break;
        // Steps over a Shift-JIS pair as a whole, so a piece does not end inside a character.
        i += sjis && ShiftJisLead(t[i]) && i + 1 < length ? 2 : 1;
    }
    return i < length ? i : length;
}

int32_t BreakRunLength(const uint8_t* t, int32_t length, uint32_t charset) {
    int32_t i = 0;
    while (i < length && IsBreak(t[i], charset & 0xFF)) ++i;
    return i;
}

// In set 36 the height follows the letters present. With ascent 9 and descent 3, "ace" takes two
// thirds of the ascent and gives 3, "page" also subtracts half the descent and gives 1.5, and "A"
// gives 4.5.
double MiddleOffset(const uint8_t* t, int32_t length, double ascent, double descent, uint32_t charset) {
    if ((charset & 0xFF) != 36) return (ascent - descent) * 0.5;
    double cap = ascent * 0.6666666666666666;
    bool descender = false;
    for (int32_t i = 0; i < length; ++i) {
        switch (t[i]) {
        case 'a': case 'c': case 'e': case 'h': case 'm': case 'n': case 'o': case 'r': case 's': case 'u':
        case 'v': case 'w': case 'x': case 'z':
            break;
        case 'g': case 'p': case 'q': case 'y':
            descender = true;
            break;
        case 'j':
            cap = ascent;
            descender = true;
            break;
        // One taller character, and also a digit or a space, raises the whole text to the full
        // ascent; nothing lowers it again, so the order of letters is irrelevant.
        default:
            cap = ascent;
            break;
        }
    }
    return descender && descent > 0 ? cap * 0.5 - descent * 0.5 : cap * 0.5;
}

} // namespace vx::fnt

using namespace vx::fnt;

int32_t FNT_GetCharNumBytes(const char* text, int32_t length, uint8_t charset, uint16_t* code) {
    // Cleared first, so *code is 0 even when there is no text.
    if (code) *code = 0;
    if (!text || length <= 0) return 0;
    // Without a font no pair can match, so sets 31 and 37 go straight to escapes and their
    // lead-byte rules.
    return DecodeChar(nullptr, reinterpret_cast<const uint8_t*>(text), length, charset, code);
}
