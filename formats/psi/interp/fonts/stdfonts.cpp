// The standard font tables and their lookups.
#include "stdfonts.h"

#include <cstring>

// Picks the 256 widths of a standard face from a font name, and turns glyph names into character
// codes. One data list is included once for each table, the macros choosing which rows a pass
// keeps. Whole encodings go through one shared loop, which looks each name up by binary search,
// puts 32 where there is no code and counts the misses. The codes it fills can then serve as the
// table that remaps bytes in place.
#define PS_STD_WIDTHS(face, ...) {__VA_ARGS__},
#define PS_GLYPH_ROW(table, name, code)
const int32_t g_psStdWidths[PS_STD_FACES][256] = {
#include "stdfonts.inc"
};
#undef PS_STD_WIDTHS
#undef PS_GLYPH_ROW

#define PS_STD_WIDTHS(face, ...)
// The row's table name is pasted into a macro name, so a Windows row becomes PS_ROW_Windows(name,
// code) and the other two kinds vanish in this pass.
#define PS_GLYPH_ROW(table, name, code) PS_ROW_##table(name, code)
#define PS_ROW_Windows(name, code) {name, code},
#define PS_ROW_Symbol(name, code)
#define PS_ROW_Dingbats(name, code)
const PsGlyphRow g_psWindowsGlyphs[] = {
#include "stdfonts.inc"
};
#undef PS_ROW_Windows
#undef PS_ROW_Symbol
// PS_ROW_Dingbats is still the empty macro of the pass before, so only Symbol rows come out here.
#define PS_ROW_Windows(name, code)
#define PS_ROW_Symbol(name, code) {name, code},
const PsGlyphRow g_psSymbolGlyphs[] = {
#include "stdfonts.inc"
};
#undef PS_ROW_Symbol
#undef PS_ROW_Dingbats
#define PS_ROW_Symbol(name, code)
#define PS_ROW_Dingbats(name, code) {name, code},
const PsGlyphRow g_psDingbatsGlyphs[] = {
#include "stdfonts.inc"
};
#undef PS_ROW_Windows
#undef PS_ROW_Symbol
#undef PS_ROW_Dingbats
#undef PS_STD_WIDTHS
#undef PS_GLYPH_ROW

// The header declares these arrays without a bound, so sizeof can count the rows only where they
// are defined.
const int32_t g_psWindowsGlyphRows = int32_t(sizeof g_psWindowsGlyphs / sizeof g_psWindowsGlyphs[0]);
const int32_t g_psSymbolGlyphRows = int32_t(sizeof g_psSymbolGlyphs / sizeof g_psSymbolGlyphs[0]);
const int32_t g_psDingbatsGlyphRows = int32_t(sizeof g_psDingbatsGlyphs / sizeof g_psDingbatsGlyphs[0]);

namespace {
bool has(const char* name, const char* part) { return std::strstr(name, part) != nullptr; }
}  // namespace

// Matching is case-sensitive and the result is never null: a null or unknown name gets Times
// Roman. "Courier" is tested first and has one face, so "Courier-Bold" gives the plain Courier
// widths.
const int32_t* PS_StdFontFamily(const char* name) {
    const int32_t(*w)[256] = g_psStdWidths;
    if (!name) return w[PS_STD_TIMES_ROMAN];
    if (has(name, "Courier")) return w[PS_STD_COURIER];
    if (!std::strcmp(name, "Symbol")) return w[PS_STD_SYMBOL];
    if (!std::strcmp(name, "ZapfDingbats")) return w[PS_STD_ZAPF_DINGBATS];
    if (!std::strcmp(name, "Helvetica") || !std::strcmp(name, "Arial")) return w[PS_STD_HELVETICA];
    const bool helv = has(name, "Helv"), arial = has(name, "Arial");
    if (helv || arial) {
        // The slant word depends on the family: "Helvetica-Oblique" and "Arial,Italic" are
        // slanted, but "Helvetica-Italic" gets the upright widths.
        const bool slanted = has(name, helv ? "Oblique" : "Italic");
        if (has(name, "Bold")) return w[slanted ? PS_STD_HELVETICA_BOLD_OBLIQUE : PS_STD_HELVETICA_BOLD];
        return w[slanted ? PS_STD_HELVETICA_OBLIQUE : PS_STD_HELVETICA];
    }
    if (has(name, "Times")) {
        const bool italic = has(name, "Italic");
        if (has(name, "Bold")) return w[italic ? PS_STD_TIMES_BOLD_ITALIC : PS_STD_TIMES_BOLD];
        return w[italic ? PS_STD_TIMES_ITALIC : PS_STD_TIMES_ROMAN];
    }
    return w[PS_STD_TIMES_ROMAN];
}

// The answer, if any, lies strictly between lo and hi, so rows of 0 gives -1 at once. The table
// must be in strcmp order, capitals before small letters. With 3 rows the first probe is -1 + 4 /
// 2 = 1.
int32_t PS_GlyphCode(const char* name, const PsGlyphRow* table, int32_t rows) {
    int32_t lo = -1, hi = rows;
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int c = std::strcmp(name, table[mid].name);
        if (c == 0) return table[mid].code;
        if (c < 0) hi = mid;
        else lo = mid;
    }
    return -1;
}

namespace {
// The glyphs code page 1252 lacks, on the control codes the width tables hold them at (fi and
// fl are rows of the Windows table).
int32_t extendedCode(const char* name) {
    static const struct {
        const char* name;
        int32_t code;
    } kExtended[] = {{"Lslash", 14}, {"breve", 11},       {"caron", 3},   {"dotaccent", 4},
                     {"dotlessi", 5}, {"hungarumlaut", 7}, {"lslash", 8}, {"ogonek", 9}};
    for (const auto& row : kExtended)
        if (std::strcmp(name, row.name) == 0) return row.code;
    return -1;
}

// Returns the number of misses. A result above missLimit means the loop stopped early and the
// codes after that point were not written.
int32_t encodeNames(const char* const names[256], int32_t codes[256], const PsGlyphRow* table, int32_t rows,
                    int32_t missLimit, int32_t (*more)(const char*)) {
    int32_t misses = 0;
    for (int32_t i = 0; i < 256; ++i) {
        const char* n = names[i];
        // An empty slot or a name such as ".notdef" becomes a space and is no miss.
        if (!n || !*n || n[0] == '.') {
            codes[i] = 32;
            continue;
        }
        int32_t found = PS_GlyphCode(n, table, rows);
        if (found < 0 && more) found = more(n);
        if (found >= 0) {
            codes[i] = found;
            continue;
        }
        codes[i] = 32;
        // With missLimit 2 the third miss stops the loop, after its own code was set to 32.
        if (++misses > missLimit) break;
    }
    return misses;
}
}  // namespace

int32_t PS_ExtendedWindowsCode(const char* name) {
    if (!name) return -1;
    const int32_t found = PS_GlyphCode(name, g_psWindowsGlyphs, g_psWindowsGlyphRows);
    return found >= 0 ? found : extendedCode(name);
}

int32_t PS_EncodingToCodes(const char* const names[256], int32_t codes[256], const PsGlyphRow* table, int32_t rows,
                           int32_t missLimit) {
    // Without the fallback, a name such as "breve" that is not in the table counts as a miss.
    return encodeNames(names, codes, table, rows, missLimit, nullptr);
}

// Every glyph-name map gives the extended codes: those names are no misses.
int32_t PS_EncodingToWinAnsi(const char* const names[256], int32_t codes[256], int32_t missLimit) {
    return encodeNames(names, codes, g_psWindowsGlyphs, g_psWindowsGlyphRows, missLimit, extendedCode);
}
int32_t PS_EncodingToSymbol(const char* const names[256], int32_t codes[256], int32_t missLimit) {
    return PS_EncodingToCodes(names, codes, g_psSymbolGlyphs, g_psSymbolGlyphRows, missLimit);
}
int32_t PS_EncodingToDingbats(const char* const names[256], int32_t codes[256], int32_t missLimit) {
    return PS_EncodingToCodes(names, codes, g_psDingbatsGlyphs, g_psDingbatsGlyphRows, missLimit);
}

void PS_RemapBytes(const int32_t table[256], uint8_t* bytes, int32_t length) {
    // A byte indexes at most entry 255, and only the low 8 bits of the code are kept. The table
    // needs a value for each byte that occurs.
    for (int32_t i = 0; i < length; ++i) bytes[i] = uint8_t(table[bytes[i]] & 0xFF);
}
