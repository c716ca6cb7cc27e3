// The standard fonts' widths in extended Windows ANSI order, the glyph-name tables that turn
// an encoding into Windows, Symbol or ZapfDingbats codes, and a byte remapper.
#pragma once
#include <cstdint>

enum PsStdFace {
    PS_STD_TIMES_ROMAN, PS_STD_TIMES_ITALIC, PS_STD_TIMES_BOLD, PS_STD_TIMES_BOLD_ITALIC, PS_STD_HELVETICA,
    PS_STD_HELVETICA_BOLD, PS_STD_HELVETICA_OBLIQUE, PS_STD_HELVETICA_BOLD_OBLIQUE, PS_STD_COURIER, PS_STD_SYMBOL,
    PS_STD_ZAPF_DINGBATS, PS_STD_FACES
};
struct PsGlyphRow {
    const char* name;
    int32_t code;
};
extern const int32_t g_psStdWidths[PS_STD_FACES][256];
extern const PsGlyphRow g_psWindowsGlyphs[], g_psSymbolGlyphs[], g_psDingbatsGlyphs[];
extern const int32_t g_psWindowsGlyphRows, g_psSymbolGlyphRows, g_psDingbatsGlyphRows;

const int32_t* PS_StdFontFamily(const char* fontName);
// The code of one glyph name in a table sorted by name, -1 when it has none.
int32_t PS_GlyphCode(const char* name, const PsGlyphRow* table, int32_t rows);
int32_t PS_EncodingToCodes(const char* const names[256], int32_t codes[256], const PsGlyphRow* table, int32_t rows,
                           int32_t missLimit);
int32_t PS_EncodingToWinAnsi(const char* const names[256], int32_t codes[256], int32_t missLimit);
// The extended Windows ANSI code of a glyph name (the Windows table's, or one of the glyphs
// placed on control codes), -1 for none.
int32_t PS_ExtendedWindowsCode(const char* name);
int32_t PS_EncodingToSymbol(const char* const names[256], int32_t codes[256], int32_t missLimit);
int32_t PS_EncodingToDingbats(const char* const names[256], int32_t codes[256], int32_t missLimit);
void PS_RemapBytes(const int32_t table[256], uint8_t* bytes, int32_t length);
