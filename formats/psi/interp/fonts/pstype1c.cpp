// CFF font programs: header, Name, Top DICT, String and Global Subr INDEXes, charset,
// encoding, CharStrings and the Private DICT's Subrs of the first font. Every offset, count
// and operand run is checked against the program; a program that fails a check is refused.
#include "pstype1c.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ops.h"
#include "pstype1.h"

namespace {
#include "cffstrings.inc"

// Glyphs past the first 256 get no name, code or CharStrings entry in PS_LoadCFFFont. The sid and
// code arrays are sized by this constant too, so loops that fill them must stop at it.
constexpr int32_t kNamedGlyphs = 256;
constexpr int32_t kCustomStrings = 256;
// A DICT entry keeps its first 48 operands. Later ones are still decoded, so the parse stays in
// step, but they are dropped.
constexpr int32_t kDictOperands = 48;

// Positions of one INDEX inside the program, with no copy of its data. A default-constructed Index
// has count 0 and so stands for an absent table as well as an empty one.
struct Index {
    uint32_t count = 0;
    uint32_t offSize = 0;
    size_t offsets = 0;  // the offset array
    size_t base = 0;     // the byte before the first element (offsets count from 1)
    size_t end = 0;
};

// A view of the caller's bytes, which it does not own; they must stay in place while any Index or
// Strings built on it is in use.
struct Program {
    const uint8_t* p = nullptr;
    size_t n = 0;
    // Reads a big-endian number of up to four bytes. It does no bounds check, so the caller must
    // first have covered the range with has() or by a checked INDEX.
    uint32_t number(size_t at, uint32_t size) const {
        uint32_t v = 0;
        for (uint32_t i = 0; i < size; ++i) v = (v << 8) | p[at + i];
        return v;
    }
    // Tests at first and then compares len with what remains, because at + len could wrap around
    // for a large len.
    bool has(size_t at, size_t len) const { return at <= n && len <= n - at; }
};

// An INDEX at `at`: false when any part of it lies outside the program or its offsets go back.
bool readIndex(const Program& c, size_t at, Index* x) {
    *x = Index{};
    if (!c.has(at, 2)) return false;
    x->count = c.number(at, 2);
    // An empty INDEX is just its two count bytes, with no offSize or offsets, so the next table
    // starts at at + 2.
    if (x->count == 0) {
        x->end = at + 2;
        return true;
    }
    if (!c.has(at + 2, 1)) return false;
    x->offSize = c.p[at + 2];
    if (x->offSize < 1 || x->offSize > 4) return false;
    x->offsets = at + 3;
    const size_t table = size_t(x->count + 1) * x->offSize;
    if (!c.has(x->offsets, table)) return false;
    // Offsets count from 1, so base is the last byte of the offset array. With at = 10, count 2
    // and offSize 1, the offsets sit at 13 to 15 and base is 15. Offsets 1, 4, 6 then give
    // elements at 16 (3 bytes) and 19 (2 bytes), and end is 21.
    x->base = x->offsets + table - 1;
    // Starting from 1 refuses a zero offset, which would point into the offset array, and keeps
    // previous - 1 below from wrapping.
    uint32_t previous = 1;
    // Runs to count inclusive, since the array holds one more offset than there are elements; the
    // last one marks the end of the data.
    for (uint32_t i = 0; i <= x->count; ++i) {
        const uint32_t o = c.number(x->offsets + size_t(i) * x->offSize, x->offSize);
        if (o < previous) return false;
        previous = o;
    }
    if (!c.has(x->base + 1, previous - 1)) return false;
    x->end = x->base + previous;
    return true;
}
// Element i of a checked INDEX.
void element(const Program& c, const Index& x, uint32_t i, size_t* start, size_t* length) {
    // Nothing is checked here: i must be below x.count and x must come from a successful
    // readIndex. The rising offsets proved there keep b - a from going negative.
    const uint32_t a = c.number(x.offsets + size_t(i) * x.offSize, x.offSize);
    const uint32_t b = c.number(x.offsets + size_t(i + 1) * x.offSize, x.offSize);
    *start = x.base + a;
    *length = b - a;
}

// A DICT's operators with their operands; false at a malformed operand.
struct DictEntry {
    int32_t op;  // 0..21, or 1200 + the escaped one
    int32_t count;
    double operands[kDictOperands];
};
// Walks the DICT bytes, collecting operands until an operator arrives, then hands both to onEntry.
// The caller must have checked that start and length lie inside the program. An operator may
// arrive with too few operands, so each handler tests count before it reads them. Operands left
// after the last operator are ignored.
template <class F>
bool parseDict(const Program& c, size_t start, size_t length, F&& onEntry) {
    DictEntry e{};
    size_t at = start;
    const size_t end = start + length;
    while (at < end) {
        const uint8_t b0 = c.p[at];
        double value;
        if (b0 <= 21) {
            e.op = b0;
            ++at;
            // Byte 12 announces a two-byte operator: 12 followed by 7 is reported as 1207, which
            // keeps it apart from the one-byte operators 0 to 21.
            if (b0 == 12) {
                if (at >= end) return false;
                e.op = 1200 + c.p[at++];
            }
            onEntry(e);
            // Operands belong to the operator that follows them, so the stack is emptied once it
            // has been handled. Old values stay in the array, and only count tells which are
            // current.
            e.count = 0;
            continue;
        }
        // One-byte integers: 32 gives -107, 139 gives 0 and 246 gives 107.
        if (b0 >= 32 && b0 <= 246) {
            value = int32_t(b0) - 139;
            at += 1;
        } else if (b0 >= 247 && b0 <= 254) {
            if (at + 1 >= end) return false;
            const int32_t b1 = c.p[at + 1];
            // Two-byte integers carry on where the one-byte form stops: 247 0 gives 108, 250 255
            // gives 3 * 256 + 255 + 108 = 1131, 251 0 gives -108 and 254 255 gives -1131.
            value = b0 <= 250 ? (int32_t(b0) - 247) * 256 + b1 + 108 : -(int32_t(b0) - 251) * 256 - b1 - 108;
            at += 2;
        } else if (b0 == 28) {
            if (at + 2 >= end) return false;
            // The cast to int16_t supplies the sign: bytes FF FE read as 65534 and become -2.
            value = int16_t(c.number(at + 1, 2));
            at += 3;
        } else if (b0 == 29) {
            if (at + 4 >= end) return false;
            value = int32_t(c.number(at + 1, 4));
            at += 5;
        } else if (b0 == 30) {
            // A real: nibbles of digits, point, E, E-, minus, end.
            char text[64];
            size_t t = 0;
            ++at;
            bool done = false;
            // Each byte holds two digits or signs, high half first. The bytes 0A 00 1F spell 0,
            // point, 0, 0, 1, end, which gives the text 0.001. A real whose end nibble does not
            // come before the DICT ends makes the whole parse fail.
            while (!done) {
                if (at >= end) return false;
                const uint8_t byte = c.p[at++];
                for (int half = 0; half < 2 && !done; ++half) {
                    const int nib = half ? byte & 15 : byte >> 4;
                    // A null piece means a plain digit, which is built just below. Nibble 13 maps
                    // to an empty piece and adds nothing to the text.
                    const char* piece = nib <= 9 ? nullptr : nib == 10 ? "." : nib == 11 ? "E" : nib == 12 ? "E-" : nib == 14 ? "-" : "";
                    if (nib == 15) {
                        done = true;
                        break;
                    }
                    char digit[2] = {char('0' + nib), 0};
                    const char* s = piece ? piece : digit;
                    for (; *s; ++s)
                        if (t + 1 < sizeof text) text[t++] = *s;
                }
            }
            // The copy loop stops at 63 characters, which leaves room for this terminator; further
            // digits are read but not kept.
            text[t] = 0;
            value = std::strtod(text, nullptr);
            // An exponent too large for a double gives infinity, which is replaced by 0 before the
            // value can reach an integer conversion.
            if (!std::isfinite(value)) value = 0;
        } else {
            return false;
        }
        // Operands past a billion mean nothing here and would overflow the integer conversions.
        if (value > 1e9) value = 1e9;
        if (value < -1e9) value = -1e9;
        if (e.count < kDictOperands) e.operands[e.count++] = value;
    }
    return true;
}

// Resolves string ids against the built-in table and the program's String INDEX. It keeps a
// pointer to the Program, which must outlive it.
struct Strings {
    const Program* c;
    Index index;
    // The name of a SID: standard strings below 391, then the first 256 String INDEX entries.
    bool get(int32_t sid, const char** text, size_t* length, bool customOnly = false) const {
        // Negative ids are how callers mark a missing name, so they can pass such a field without
        // testing it first.
        if (sid < 0) return false;
        if (sid < 391) {
            // customOnly accepts just the strings the program carries itself, so a standard id
            // counts as no name at all.
            if (customOnly) return false;
            *text = kCffStandardStrings[sid];
            *length = std::strlen(*text);
            return true;
        }
        // Custom strings are numbered after the standard ones: id 400 is String INDEX entry 9. The
        // text returned for them points into the program and has no terminating zero, so the
        // length must be used with it.
        const uint32_t i = uint32_t(sid - 391);
        if (i >= index.count || i >= uint32_t(kCustomStrings)) return false;
        size_t start;
        element(*c, index, i, &start, length);
        *text = reinterpret_cast<const char*>(c->p + start);
        return true;
    }
};

// Cuts the text to PS_NAME_MAX bytes, the limit applied to names taken from the program, before
// the length is narrowed to int32_t.
void nameObject(PsObject* o, const char* text, size_t length) {
    PS_MakeName(o, text, int32_t(length > PS_NAME_MAX ? size_t(PS_NAME_MAX) : length));
}
bool stringObject(PsObject* o, const uint8_t* bytes, size_t length) {
    // An empty string still asks for one byte, so a null block can be read as a failed allocation.
    void* block = PS_VMAlloc(length ? length : 1);
    if (!block) return false;
    // The bytes are copied, so the string object does not depend on the program buffer.
    if (length) std::memcpy(block, bytes, length);
    PS_MakeString(o, block, int32_t(length));
    return true;
}
// Turns an INDEX into an array of string objects, keeping the element numbers. On false, out may
// be a partly filled array and must not be used.
bool indexArray(const Program& c, const Index& x, PsObject* out) {
    // No elements gives a null object rather than an empty array; packSubrs reads anything that is
    // not an array as no subroutines.
    if (x.count == 0) {
        PS_MakeNull(out);
        return true;
    }
    if (PS_MakeArray(out, 0, int32_t(x.count)) != 0) return false;
    for (uint32_t i = 0; i < x.count; ++i) {
        size_t s, l;
        element(c, x, i, &s, &l);
        PsObject v;
        if (!stringObject(&v, c.p + s, l) || PS_ArrayPut(out, int32_t(i), &v) != 0) return false;
    }
    return true;
}
int put(PsObject* dict, const char* key, const PsObject& value) {
    PsObject k;
    PS_MakeName(&k, key);
    return PS_DictPut(PS_DictOf(dict), &k, &value);
}
// Returns 0 for success, the opposite sense to indexArray and stringObject.
int realArray(PsObject* out, const double* v, int32_t n) {
    if (PS_MakeArray(out, 0, n) != 0) return 1;
    for (int32_t i = 0; i < n; ++i) {
        PsObject e;
        PS_MakeReal(&e, v[i]);
        PS_ArrayPut(out, i, &e);
    }
    return 0;
}

// What parseDict gathers from the Top DICT. The initial values stand when an operator is absent or
// has too few operands; -1 marks a missing name or offset. Offsets are 64-bit so that they can be
// compared with the program size and added together without overflow.
struct TopDict {
    int32_t fullName = -1, familyName = -1, baseFontName = -1;
    double bbox[4] = {0, 0, 1000, 1000};
    double matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    int64_t charset = 0, encoding = 0, charStrings = -1, privateSize = 0, privateOffset = -1;
};

// The common exit for a program that fails a check: releases the record, which may be null, and
// raises the error flag.
PsCffFont* refuse(PsCffFont* f, int32_t* errorFlag) {
    std::free(f);
    if (errorFlag) *errorFlag = 1;
    return nullptr;
}
}  // namespace

// Checks and reads the program, then builds two results from it: the PsCffFont record and the
// PostScript font dictionary. Reading goes from the INDEXes through the Top DICT to the tables it
// points at. Objects are made only after all of those have passed, so a refused program leaves
// none behind.
PsCffFont* PS_LoadCFFFont(const PsObject* buffer, PsObject* fontDict, int32_t* errorFlag) {
    // Both outputs are reset first, so that an early return leaves a null dictionary and not the
    // caller's old value.
    if (errorFlag) *errorFlag = 0;
    if (fontDict) PS_MakeNull(fontDict);
    PsCffFont* font = static_cast<PsCffFont*>(std::calloc(1, sizeof(PsCffFont)));
    // Six bytes cover the four header bytes and the count of the Name INDEX, which are read
    // without further checks below.
    if (!font || !buffer || buffer->type != PS_TSTRING || buffer->length < 6) return refuse(font, errorFlag);
    Program c;
    c.p = static_cast<const uint8_t*>(PS_Ptr(buffer));
    c.n = size_t(buffer->length);
    // Header and Name INDEX (at byte 4; more than 4 x 256 fonts is not a font program).
    if (c.p[0] != 1 || c.p[4] > 4) return refuse(font, errorFlag);
    Index names, tops, strings, globals, chars;
    // The four INDEXes follow each other without a directory, so each one is found only from the
    // end of the one before, and the order of these reads is fixed.
    if (!readIndex(c, 4, &names) || names.count == 0) return refuse(font, errorFlag);
    if (!readIndex(c, names.end, &tops) || tops.count == 0) return refuse(font, errorFlag);
    if (!readIndex(c, tops.end, &strings)) return refuse(font, errorFlag);
    if (!readIndex(c, strings.end, &globals)) return refuse(font, errorFlag);
    Strings sids{&c, strings};
    TopDict top;
    size_t ts, tl;
    // Only the first font's Top DICT is used; a Top DICT INDEX without entries was refused above,
    // so entry 0 exists.
    element(c, tops, 0, &ts, &tl);
    const bool topOk = parseDict(c, ts, tl, [&](const DictEntry& e) {
        auto n = [&](int32_t i) { return e.operands[i]; };
        switch (e.op) {
        case 2: if (e.count >= 1) top.fullName = int32_t(n(0)); break;
        case 3: if (e.count >= 1) top.familyName = int32_t(n(0)); break;
        case 5: if (e.count >= 4) for (int i = 0; i < 4; ++i) top.bbox[i] = n(i); break;
        case 15: if (e.count >= 1) top.charset = int64_t(n(0)); break;
        case 16: if (e.count >= 1) top.encoding = int64_t(n(0)); break;
        case 17: if (e.count >= 1) top.charStrings = int64_t(n(0)); break;
        case 18: if (e.count >= 2) top.privateSize = int64_t(n(0)), top.privateOffset = int64_t(n(1)); break;
        case 1207: if (e.count >= 6) for (int i = 0; i < 6; ++i) top.matrix[i] = n(i); break;
        case 1222: if (e.count >= 1) top.baseFontName = int32_t(n(0)); break;
        default: break;
        }
    });
    if (!topOk) return refuse(font, errorFlag);
    // CharStrings: the glyph count.
    if (top.charStrings >= 0) {
        // The offset counts from the start of the program. When the operator is absent, chars
        // stays empty and the font loads with no glyphs.
        if (top.charStrings >= int64_t(c.n) || !readIndex(c, size_t(top.charStrings), &chars)) return refuse(font, errorFlag);
    }
    const uint32_t glyphs = chars.count;
    const uint32_t named = glyphs < uint32_t(kNamedGlyphs) ? glyphs : uint32_t(kNamedGlyphs);
    // charset: glyph i's SID; -1 unnamed.
    int32_t sid[kNamedGlyphs];
    for (int32_t i = 0; i < kNamedGlyphs; ++i) sid[i] = -1;
    // Glyph 0 is always .notdef (id 0) and is not stored in the charset, which is why the loops
    // below start at glyph 1.
    if (named) sid[0] = 0;
    if (top.charset >= 0 && top.charset <= 2) {
        for (uint32_t i = 1; i < named; ++i) sid[i] = int32_t(i);
    } else if (named) {
        if (top.charset < 0 || top.charset >= int64_t(c.n)) return refuse(font, errorFlag);
        size_t at = size_t(top.charset);
        const uint8_t format = c.p[at++];
        uint32_t g = 1;
        if (format == 0) {
            for (; g < named; ++g, at += 2) {
                if (!c.has(at, 2)) return refuse(font, errorFlag);
                sid[g] = int32_t(c.number(at, 2));
            }
        } else if (format == 1 || format == 2) {
            // Formats 1 and 2 differ only in the width of the count of further glyphs, one byte or
            // two.
            const uint32_t leftSize = format == 1 ? 1 : 2;
            while (g < named) {
                if (!c.has(at, 2 + leftSize)) return refuse(font, errorFlag);
                const uint32_t first = c.number(at, 2), left = c.number(at + 2, leftSize);
                at += 2 + leftSize;
                // A range covers left + 1 glyphs: first 34 with left 2 names three glyphs, 34, 35
                // and 36. Each range therefore moves g forward by at least one, and the outer loop
                // ends.
                for (uint32_t k = 0; k <= left && g < named; ++k, ++g) sid[g] = int32_t(first + k);
            }
        } else {
            return refuse(font, errorFlag);
        }
    }
    // Encoding: glyph i's code; -1 none.
    int32_t code[kNamedGlyphs];
    for (int32_t i = 0; i < kNamedGlyphs; ++i) code[i] = -1;
    const bool standard = top.encoding == 0, expert = top.encoding == 1;
    if (!standard && !expert) {
        if (top.encoding < 0 || top.encoding >= int64_t(c.n)) return refuse(font, errorFlag);
        size_t at = size_t(top.encoding);
        // Only the low four bits are compared with the formats, so flag bits in the upper half do
        // not change the choice.
        const uint8_t format = c.p[at++] & 0x0f;
        if (!c.has(at, 1)) return refuse(font, errorFlag);
        const uint32_t count = c.p[at++];
        if (format == 0) {
            if (!c.has(at, count)) return refuse(font, errorFlag);
            // Codes start at glyph 1, as glyph 0 has none; entries for glyphs past the named ones
            // are passed over.
            for (uint32_t i = 0; i < count && i + 1 < named; ++i) code[i + 1] = c.p[at + i];
        } else if (format == 1) {
            if (!c.has(at, size_t(count) * 2)) return refuse(font, errorFlag);
            uint32_t g = 1;
            for (uint32_t r = 0; r < count; ++r) {
                // A pair of first code and further codes: 65 with 25 gives codes 65 to 90 to 26
                // glyphs in a row. A code past 255 is not stored, yet its glyph is still counted,
                // so the glyphs after it keep their places.
                const uint32_t first = c.p[at + 2 * r], left = c.p[at + 2 * r + 1];
                for (uint32_t k = 0; k <= left && g < named; ++k, ++g)
                    if (first + k < 256) code[g] = int32_t(first + k);
            }
        } else {
            return refuse(font, errorFlag);
        }
    }
    // Private DICT: Subrs (relative to it) and the widths.
    Index subrs;
    font->defaultWidthX = 0;
    font->nominalWidthX = 0;
    if (top.privateOffset >= 0 && top.privateSize > 0) {
        // Subtracting the offset from the size, once the offset is known to fit, checks the end of
        // the range without forming a sum.
        if (top.privateOffset > int64_t(c.n) || top.privateSize > int64_t(c.n) - top.privateOffset)
            return refuse(font, errorFlag);
        int64_t subrsOffset = -1;
        const bool ok = parseDict(c, size_t(top.privateOffset), size_t(top.privateSize), [&](const DictEntry& e) {
            if (e.count < 1) return;
            if (e.op == 19) subrsOffset = int64_t(e.operands[0]);
            if (e.op == 20) font->defaultWidthX = float(e.operands[0]);
            if (e.op == 21) font->nominalWidthX = float(e.operands[0]);
        });
        if (!ok) return refuse(font, errorFlag);
        if (subrsOffset >= 0) {
            // The Subrs offset counts from the start of the Private DICT: a DICT at 2000 with
            // offset 60 has its subroutines at 2060.
            const int64_t at = top.privateOffset + subrsOffset;
            if (at < 0 || at >= int64_t(c.n) || !readIndex(c, size_t(at), &subrs)) return refuse(font, errorFlag);
        }
    }
    // The record and the font dictionary.
    font->charstringType = 2;
    for (int i = 0; i < 6; ++i) font->fontMatrix[i] = float(top.matrix[i]);
    // The conversion drops fractions toward zero, so -12.7 becomes -12.
    for (int i = 0; i < 4; ++i) font->fontBBox[i] = int32_t(std::fmax(-1e9, std::fmin(1e9, top.bbox[i])));
    font->glyphCount = int32_t(glyphs);
    // Stays null unless the program has CharStrings; PS_CffFontRecord tests for a dictionary here
    // before it copies the cell.
    PS_MakeNull(&font->charStrings);
    PsObject dict, charDict;
    if (PS_MakeDict(&dict, 15) != 0 || PS_MakeDict(&charDict, int32_t(named ? named : 1)) != 0) {
        // Failures to build objects free the record and return null with the error flag still 0,
        // unlike refuse, which sets it for a program that fails a check.
        std::free(font);
        return nullptr;
    }
    for (uint32_t g = 0; g < named; ++g) {
        const char* text;
        size_t length;
        if (!sids.get(sid[g], &text, &length) || length == 0) continue;  // a glyph without a name is skipped
        size_t s, l;
        element(c, chars, g, &s, &l);
        PsObject key, value;
        nameObject(&key, text, length);
        if (!stringObject(&value, c.p + s, l) || PS_DictPut(PS_DictOf(&charDict), &key, &value) != 0) {
            std::free(font);
            return nullptr;
        }
    }
    // The record gets the dictionary only if the program had CharStrings, while the font
    // dictionary below receives charDict in either case, empty if need be.
    if (top.charStrings >= 0) font->charStrings = charDict;
    if (!indexArray(c, subrs, &font->subrs) || !indexArray(c, globals, &font->globalSubrs)) {
        std::free(font);
        return nullptr;
    }
    PsObject encoding;
    PsObject notdef;
    PS_MakeName(&notdef, ".notdef");
    if (standard || expert) {
        if (PS_LoadStr(standard ? "StandardEncoding" : "MacExpertEncoding", &encoding) != 0 || encoding.type != PS_TARRAY) {
            // Without the named array in the dictionaries: the table's names.
            if (PS_MakeArray(&encoding, 0, 256) != 0) {
                std::free(font);
                return nullptr;
            }
            for (int32_t i = 0; i < 256; ++i) {
                PsObject nm = notdef;
                if (expert && kCffExpertEncoding[i]) PS_MakeName(&nm, kCffExpertEncoding[i]);
                PS_ArrayPut(&encoding, i, &nm);
            }
        }
        // The record keeps its own 256 cells beside the array, and a slot that cannot be read
        // becomes .notdef.
        for (int32_t i = 0; i < 256; ++i)
            if (PS_ArrayGet(&encoding, i, &font->encoding[i]) != 0) font->encoding[i] = notdef;
    } else {
        if (PS_MakeArray(&encoding, 0, 256) != 0) {
            std::free(font);
            return nullptr;
        }
        for (int32_t i = 0; i < 256; ++i) font->encoding[i] = notdef;
        // Joins the two tables through the glyph index: code[g] picks the slot and sid[g] the
        // name. Where two glyphs claim one code, the later glyph wins.
        for (uint32_t g = 0; g < named; ++g) {
            const char* text;
            size_t length;
            if (code[g] < 0 || !sids.get(sid[g], &text, &length) || length == 0) continue;
            nameObject(&font->encoding[code[g]], text, length);
        }
        // Copies the finished cells into the array, so the dictionary's Encoding and the record's
        // agree.
        for (int32_t i = 0; i < 256; ++i) PS_ArrayPut(&encoding, i, &font->encoding[i]);
    }
    PsObject info, v;
    if (PS_MakeDict(&info, 8) != 0) {
        std::free(font);
        return nullptr;
    }
    const char* text;
    size_t length;
    // FullName is left out when it is missing or is a standard string; the program's own strings
    // are the only source.
    if (sids.get(top.fullName, &text, &length, true) && stringObject(&v, reinterpret_cast<const uint8_t*>(text), length))
        put(&info, "FullName", v);
    // This entry and the three after it are the same for every font and do not come from the Top
    // DICT.
    PS_MakeInteger(&v, 0);
    put(&info, "ItalicAngle", v);
    PS_MakeBoolean(&v, 0);
    put(&info, "isFixedPitch", v);
    PS_MakeInteger(&v, 0);
    put(&info, "UnderlinePosition", v);
    PS_MakeInteger(&v, 20);
    put(&info, "UnderlineThickness", v);
    // FontName: BaseFontName (its index below 256), FamilyName, else the Name INDEX entry.
    PsObject fontName;
    bool haveName = false;
    if (top.baseFontName >= 391 && top.baseFontName - 391 < kCustomStrings && sids.get(top.baseFontName, &text, &length, true))
        haveName = true;
    else if (sids.get(top.familyName, &text, &length, true))
        haveName = true;
    if (haveName) {
        nameObject(&fontName, text, length);
    } else {
        size_t s, l;
        // Entry 0 exists because an empty Name INDEX was refused at the start.
        element(c, names, 0, &s, &l);
        nameObject(&fontName, reinterpret_cast<const char*>(c.p + s), l);
    }
    PsObject bbox, matrix;
    double box[4];
    // Built from the record's limited, whole values and not from the Top DICT, so both show the
    // same box.
    for (int i = 0; i < 4; ++i) box[i] = font->fontBBox[i];
    if (realArray(&bbox, box, 4) != 0 || realArray(&matrix, top.matrix, 6) != 0) {
        std::free(font);
        return nullptr;
    }
    put(&dict, "CharStrings", charDict);
    put(&dict, "Encoding", encoding);
    put(&dict, "FontInfo", info);
    put(&dict, "FontName", fontName);
    put(&dict, "FontBBox", bbox);
    put(&dict, "FontMatrix", matrix);
    put(&dict, "OrigFMatrix", matrix);
    PS_MakeInteger(&v, 0);
    put(&dict, "PaintType", v);
    // The dictionary says FontType 1 even though the charstrings are Type 2; the record's
    // charstringType is what tells them apart.
    PS_MakeInteger(&v, 1);
    put(&dict, "FontType", v);
    PS_MakeBoolean(&v, 1);
    put(&dict, "Device", v);
    PS_MakeInteger(&v, 0);
    put(&dict, "StrokeWidth", v);
    // Handed over only once everything is in place, so the caller's dictionary stays null on every
    // failure path.
    if (fontDict) *fontDict = dict;
    return font;
}

// Releases the record alone. The dictionaries, arrays and strings its cells refer to were
// allocated separately and are not freed here.
void PS_FreeCFFFont(PsCffFont* font) { std::free(font); }

namespace {
// An array of subroutine strings as one block: count + 1 offsets, then the bytes.
bool packSubrs(const PsObject& array, PsSubrIndex* index, void** block) {
    *index = PsSubrIndex{};
    *block = nullptr;
    // A null object or an empty array is a valid font without subroutines: true is returned with a
    // zeroed index and no block.
    if (array.type != PS_TARRAY || array.length <= 0) return true;
    const int32_t count = array.length;
    uint64_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        PsObject e;
        // Entries that are not strings or are empty add no bytes but keep their number, since
        // charstrings call subroutines by position. The copying loop must apply the same test, or
        // it would write more than was counted.
        if (PS_ArrayGet(&array, i, &e) == 0 && e.type == PS_TSTRING && e.length > 0) bytes += uint64_t(e.length);
    }
    const uint64_t head = (uint64_t(count) + 1) * sizeof(uint32_t);
    if (bytes > UINT32_MAX - head) return false;
    // The offsets come first in the block, so they are aligned, and the bytes follow. Lengths 3, 0
    // and 5 give offsets 0, 3, 3, 8 with the data starting at byte 16. Freeing the one block
    // releases both.
    auto* p = static_cast<uint8_t*>(PS_Calloc(size_t(head + bytes) + 1));
    if (!p) return false;
    auto* offsets = reinterpret_cast<uint32_t*>(p);
    uint8_t* data = p + head;
    uint32_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        offsets[i] = at;
        PsObject e;
        if (PS_ArrayGet(&array, i, &e) == 0 && e.type == PS_TSTRING && e.length > 0) {
            std::memcpy(data + at, PS_Ptr(&e), size_t(e.length));
            at += uint32_t(e.length);
        }
    }
    // The closing offset is the total length, so the last subroutine's size is found like any
    // other.
    offsets[count] = at;
    *index = PsSubrIndex{data, offsets, count, at};
    *block = p;
    return true;
}
}  // namespace

// Builds the record the charstring runner uses from a loaded CFF font. Cells and numbers are
// copied and the subroutines repacked, so nothing in it points into the PsCffFont itself.
PsFontRecord* PS_CffFontRecord(const PsCffFont* font, const char* keyName, const char* fontName) {
    if (!font) return nullptr;
    auto* r = static_cast<PsFontRecord*>(PS_Calloc(sizeof(PsFontRecord)));
    if (!r) return nullptr;
    r->info = static_cast<PsFontInfo*>(PS_Calloc(sizeof(PsFontInfo)));
    r->encoding = static_cast<PsObject*>(PS_Calloc(sizeof(PsObject) * 256));
    r->type2 = static_cast<PsType2Program*>(PS_Calloc(sizeof(PsType2Program)));
    if (font->charStrings.type == PS_TDICT) {
        r->glyphDict = static_cast<PsObject*>(PS_Calloc(sizeof(PsObject)));
        if (r->glyphDict) *r->glyphDict = font->charStrings;
    }
    // All allocations are checked together, and packing runs only if they succeeded. The record
    // passed to PS_FreeFontRecord may therefore be half filled, and that function has to accept
    // this.
    if (!r->info || !r->encoding || !r->type2 || (font->charStrings.type == PS_TDICT && !r->glyphDict) ||
        !packSubrs(font->subrs, &r->type2->localSubrs, &r->type2->localBlock) ||
        !packSubrs(font->globalSubrs, &r->type2->globalSubrs, &r->type2->globalBlock)) {
        PS_FreeFontRecord(r);
        return nullptr;
    }
    // Names longer than the field are cut and always terminated; a null name becomes an empty one.
    std::snprintf(r->info->keyName, sizeof r->info->keyName, "%s", keyName ? keyName : "");
    std::snprintf(r->info->fontName, sizeof r->info->fontName, "%s", fontName ? fontName : "");
    r->info->charstringType = 2;
    // Rounds to the nearest whole number, halves away from zero: 500.5 becomes 501. NaN and very
    // large values are caught first because they have no int32_t result.
    auto whole = [](float v) { return v != v ? 0 : v > 1e9f ? 1000000000 : v < -1e9f ? -1000000000 : int32_t(std::lround(v)); };
    r->type2->nominalWidth = whole(font->nominalWidthX);
    r->type2->defaultWidth = whole(font->defaultWidthX);
    for (int i = 0; i < 6; ++i) r->info->fontMatrix[i] = font->fontMatrix[i];
    // The record's box is 16-bit, so values are limited and do not wrap: 40000 becomes 32767.
    for (int i = 0; i < 4; ++i) r->info->fontBBox[i] = int16_t(std::max(-32768, std::min(32767, font->fontBBox[i])));
    r->encodingCount = 256;
    for (int i = 0; i < 256; ++i) r->encoding[i] = font->encoding[i];
    return r;
}

namespace {
// The Private DICT of a CID-keyed font's Font DICT: its Subrs and widths.
bool readFdPrivate(const Program& c, size_t fdStart, size_t fdLength, PsCffFont* fd) {
    // An offset of -1 or a size of 0 means the DICT has no Private entry. That is accepted: fd
    // keeps null subroutines and the widths the caller set.
    int64_t size = 0, offset = -1;
    if (!parseDict(c, fdStart, fdLength, [&](const DictEntry& e) {
            if (e.op == 18 && e.count >= 2) size = int64_t(e.operands[0]), offset = int64_t(e.operands[1]);
        }))
        return false;
    PS_MakeNull(&fd->subrs);
    if (offset < 0 || size <= 0) return true;
    if (offset > int64_t(c.n) || size > int64_t(c.n) - offset) return false;
    int64_t subrsOffset = -1;
    if (!parseDict(c, size_t(offset), size_t(size), [&](const DictEntry& e) {
            if (e.count < 1) return;
            if (e.op == 19) subrsOffset = int64_t(e.operands[0]);
            if (e.op == 20) fd->defaultWidthX = float(e.operands[0]);
            if (e.op == 21) fd->nominalWidthX = float(e.operands[0]);
        }))
        return false;
    if (subrsOffset < 0) return true;
    const int64_t at = offset + subrsOffset;
    Index subrs;
    if (at < 0 || at >= int64_t(c.n) || !readIndex(c, size_t(at), &subrs)) return false;
    return indexArray(c, subrs, &fd->subrs);
}
}  // namespace

// Loads a program for a CIDFont. A character is found in steps: gidOfCid turns the CID into a
// glyph index, fdOfGlyph gives that glyph's entry in fds, and the entry's charStrings holds the
// outline under "g" and the index. Null is returned for any failure.
PsCidCffFont* PS_LoadCIDCFFFont(const uint8_t* p, size_t n) {
    Program c;
    c.p = p;
    c.n = n;
    if (!p || n < 6 || p[0] != 1 || p[4] > 4) return nullptr;
    Index names, tops, strings, globals, chars, fdArray;
    if (!readIndex(c, 4, &names) || names.count == 0 || !readIndex(c, names.end, &tops) || tops.count == 0 ||
        !readIndex(c, tops.end, &strings) || !readIndex(c, strings.end, &globals))
        return nullptr;
    bool ros = false;
    int64_t charset = 0, charStrings = -1, fdArrayAt = -1, fdSelectAt = -1;
    double matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    size_t ts, tl;
    element(c, tops, 0, &ts, &tl);
    if (!parseDict(c, ts, tl, [&](const DictEntry& e) {
            // Tested before the operand count, so the operator alone marks the font as CID-keyed.
            if (e.op == 1230) ros = true;
            if (e.count < 1) return;
            if (e.op == 15) charset = int64_t(e.operands[0]);
            if (e.op == 17) charStrings = int64_t(e.operands[0]);
            if (e.op == 1236) fdArrayAt = int64_t(e.operands[0]);
            if (e.op == 1237) fdSelectAt = int64_t(e.operands[0]);
            if (e.op == 1207 && e.count >= 6) for (int i = 0; i < 6; ++i) matrix[i] = e.operands[i];
        }))
        return nullptr;
    // Unlike PS_LoadCFFFont, this loader refuses a program that has no glyphs.
    if (charStrings < 0 || charStrings >= int64_t(n) || !readIndex(c, size_t(charStrings), &chars) || chars.count == 0)
        return nullptr;
    // A program without ROS serves a CIDFont too: its glyph indexes are the CIDs, its Top DICT
    // the one Font DICT.
    if (ros && (fdArrayAt < 0 || fdArrayAt >= int64_t(n) || !readIndex(c, size_t(fdArrayAt), &fdArray) ||
                fdArray.count == 0 || fdArray.count > 256))
        return nullptr;
    // Without ROS the charset holds names, not CIDs, so it is set aside for the identity mapping,
    // and every glyph uses the single entry 0.
    if (!ros) charset = 0, fdSelectAt = -1;
    auto* font = new (std::nothrow) PsCidCffFont();
    if (!font) return nullptr;
    const uint32_t glyphs = chars.count;
    for (int i = 0; i < 6; ++i) font->fontMatrix[i] = float(matrix[i]);
    font->glyphCount = int32_t(glyphs);
    // charset: glyph i's CID (identity for the predefined charsets).
    std::vector<uint32_t> cidOf(glyphs, 0);
    if (charset >= 0 && charset <= 2) {
        for (uint32_t g = 0; g < glyphs; ++g) cidOf[g] = g;
    } else {
        if (charset >= int64_t(n)) return PS_FreeCIDCFFFont(font), nullptr;
        size_t at = size_t(charset);
        const uint8_t format = c.p[at++];
        uint32_t g = 1;
        if (format == 0) {
            for (; g < glyphs; ++g, at += 2) {
                if (!c.has(at, 2)) return PS_FreeCIDCFFFont(font), nullptr;
                cidOf[g] = c.number(at, 2);
            }
        } else if (format == 1 || format == 2) {
            const uint32_t leftSize = format == 1 ? 1 : 2;
            while (g < glyphs) {
                if (!c.has(at, 2 + leftSize)) return PS_FreeCIDCFFFont(font), nullptr;
                const uint32_t first = c.number(at, 2), left = c.number(at + 2, leftSize);
                at += 2 + leftSize;
                for (uint32_t k = 0; k <= left && g < glyphs; ++k, ++g) cidOf[g] = first + k;
            }
        } else {
            return PS_FreeCIDCFFFont(font), nullptr;
        }
    }
    for (uint32_t g = 0; g < glyphs; ++g) {
        // A range may run past the 16-bit CIDs, for example first 65530 with left 10; the glyphs
        // beyond 65535 are not mapped.
        if (cidOf[g] > 0xFFFF) continue;
        if (font->gidOfCid.size() <= cidOf[g]) font->gidOfCid.resize(cidOf[g] + 1, 0);
        // Zero in the table means no glyph, so the first glyph to claim a CID keeps it: if glyphs
        // 3 and 7 both have CID 50, it stays 3.
        if (g == 0 || font->gidOfCid[cidOf[g]] == 0) font->gidOfCid[cidOf[g]] = uint16_t(g);
    }
    // FDSelect: each glyph's Font DICT (0 without it).
    font->fdOfGlyph.assign(glyphs, 0);
    if (fdSelectAt >= 0) {
        if (fdSelectAt >= int64_t(n)) return PS_FreeCIDCFFFont(font), nullptr;
        size_t at = size_t(fdSelectAt);
        const uint8_t format = c.p[at++];
        if (format == 0) {
            if (!c.has(at, glyphs)) return PS_FreeCIDCFFFont(font), nullptr;
            for (uint32_t g = 0; g < glyphs; ++g) font->fdOfGlyph[g] = c.p[at + g];
        } else if (format == 3) {
            if (!c.has(at, 2)) return PS_FreeCIDCFFFont(font), nullptr;
            const uint32_t ranges = c.number(at, 2);
            at += 2;
            // Each range takes three bytes, a first glyph and its Font DICT, and two more bytes
            // hold the glyph index that closes the last range.
            if (!c.has(at, size_t(ranges) * 3 + 2)) return PS_FreeCIDCFFFont(font), nullptr;
            for (uint32_t r = 0; r < ranges; ++r) {
                const uint32_t first = c.number(at + 3 * r, 2), fd = c.p[at + 3 * r + 2];
                // A range ends where the next begins. Ranges (0, DICT 1) and (10, DICT 0) closed
                // by 20 give glyphs 0 to 9 DICT 1 and glyphs 10 to 19 DICT 0. For the last range
                // this reads the closing index.
                const uint32_t next = c.number(at + 3 * (r + 1), 2);
                for (uint32_t g = first; g < next && g < glyphs; ++g) font->fdOfGlyph[g] = uint8_t(fd);
            }
        } else {
            return PS_FreeCIDCFFFont(font), nullptr;
        }
    }
    // An index with no matching Font DICT falls back to 0, so every value can index fds. The limit
    // of 256 Font DICTs above is what lets a byte hold any of them.
    for (uint8_t& fd : font->fdOfGlyph)
        if (fd >= (ros ? fdArray.count : 1)) fd = 0;
    // The glyphs, by the names "g" and their index, shared by every Font DICT.
    PsObject charDict, globalSubrs;
    if (PS_MakeDict(&charDict, int32_t(glyphs)) != 0 || !indexArray(c, globals, &globalSubrs))
        return PS_FreeCIDCFFFont(font), nullptr;
    for (uint32_t g = 0; g < glyphs; ++g) {
        size_t s, l;
        element(c, chars, g, &s, &l);
        char key[16];
        // The key uses the glyph index, not the CID: glyph 12 is stored as g12, and callers must
        // go through gidOfCid first.
        std::snprintf(key, sizeof key, "g%u", g);
        PsObject k, v;
        PS_MakeName(&k, key);
        if (!stringObject(&v, c.p + s, l) || PS_DictPut(PS_DictOf(&charDict), &k, &v) != 0)
            return PS_FreeCIDCFFFont(font), nullptr;
    }
    PsObject notdef;
    PS_MakeName(&notdef, ".notdef");
    // The size is settled before any reference to an entry is taken, as a later resize could move
    // them.
    font->fds.resize(ros ? fdArray.count : 1);
    for (uint32_t i = 0; i < font->fds.size(); ++i) {
        PsCffFont& fd = font->fds[i];
        // Zeroing gives widths of 0 and null pointers for whatever the Font DICT does not set;
        // readFdPrivate relies on the widths being set here.
        std::memset(&fd, 0, sizeof fd);
        fd.charstringType = 2;
        std::memcpy(fd.fontMatrix, font->fontMatrix, sizeof fd.fontMatrix);
        fd.fontBBox[2] = fd.fontBBox[3] = 1000;
        for (PsObject& e : fd.encoding) e = notdef;
        // Each entry gets the same charstring dictionary and global subroutines; what differs
        // between entries is the local subroutines and widths.
        fd.charStrings = charDict;
        fd.globalSubrs = globalSubrs;
        fd.glyphCount = int32_t(glyphs);
        // Without ROS the Top DICT itself is read as the one Font DICT, since it carries the
        // Private operator.
        size_t s = ts, l = tl;
        if (ros) element(c, fdArray, i, &s, &l);
        if (!readFdPrivate(c, s, l, &fd)) return PS_FreeCIDCFFFont(font), nullptr;
    }
    return font;
}

// Pairs with the new in PS_LoadCIDCFFFont, where it also clears up on failure. The vectors go with
// the object, but the objects their cells refer to are not freed here.
void PS_FreeCIDCFFFont(PsCidCffFont* font) { delete font; }
