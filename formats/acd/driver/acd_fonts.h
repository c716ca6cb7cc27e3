// Fonts of drawing text: text styles to font names and character sets, size ratios of the
// fonts, the font pair of a big font and a primary font and its runs, the drawing's
// character escapes and single-byte code pages.
#pragma once

#include "acd_reader.h"
#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/mpl.h"

#include <stdint.h>

typedef struct AcdTextFontPair {
    FontObject* primary;
    FontObject* big;   // NULL without a big font
    double primaryHeightRatio;
    double bigHeightRatio;
    double widthRatio;
    uint8_t bigCharset;
} AcdTextFontPair;

// Run ends in bytes; runs alternate big, primary, big ... starting with a big run.
typedef struct AcdFontRuns {
    int32_t count;
    int16_t* ends;
} AcdFontRuns;

extern "C" {
// The style's text attribute block, filled into out; the built-in default block itself for
// an index outside the style table.
const EEL_TextParms* acd_ResolveStyleFont(int32_t styleIndex, EEL_TextParms* out);
uint8_t acd_ShxCharset(const char* fileName, int32_t isPrimary, int32_t isBig);
int32_t acd_ContainsNoCase(const char* text, const char* part);
int32_t acd_GetFontSize(const char* fontName, FNT_FontSize* size, int32_t* lookup);
void acd_AdjustFontSize(const char* fontName, double* height, double* width, double* spacing, int32_t multiply,
                        uint8_t charset);
int32_t acd_NaturalFontWidth(const EEL_TextParms* block, double* width);
// Forgets the font library's answers kept for the drawing being read.
void acd_ClearFontCache(void);
AcdTextFontPair* acd_CreateTextFonts(const EEL_TextParms* block, const MPL_Map* map);
void acd_FreeTextFonts(AcdTextFontPair* pair);
AcdFontRuns* acd_SplitFontRuns(const char* text, int32_t length, const AcdTextFontPair* pair);
void acd_FreeFontRuns(AcdFontRuns* runs);
double acd_TextPairWidth(const char* text, int32_t length, const AcdTextFontPair* pair, uint8_t charset, double scale);
int32_t acd_TextPairWordWidths(const char* text, int32_t length, const AcdTextFontPair* pair, int32_t flags,
                               double scale, float* widths, int16_t* ends);
int32_t acd_DecodeTextEscapes(char* text, int32_t length, char* destination, int32_t terminate, uint8_t charset,
                              const char* fontName);
// A new memory-manager block (RMM_Free) or NULL.
char* acd_EscapeHighChars(const char* text);
// Appends a font file name to the load's font dependency list once.
void acd_AddFontDependency(const char* fileName);
}
