// Fonts of text elements: the font specification, font objects and string measurement.
#pragma once

#include "vx/types.h"
#include "vx/mpl.h"

#define FNT_FACE_SIZE 64

// What a font is made from. Sizes are in twips (1/1440 inch).
typedef struct FNT_FontSpec {
    char faceName[FNT_FACE_SIZE];
    int32_t weight;
    uint32_t italic;
    uint32_t styleBits;
    int16_t vAlign, hAlign;
    float height, width, size2, size3;
    float xScale, slant, angle, charAngle;
    uint8_t charset;
    uint32_t textColour, outlineColour, backColour, displayMode;
    int32_t fontKind;
    uint32_t word1, word2;
} FNT_FontSpec;

// Seven metrics scaled to the font's height: cell height, ascent, descent, internal
// leading, external leading, average and largest advance.
typedef struct FNT_FontSize {
    int16_t v[7];
} FNT_FontSize;

typedef struct FNT_Font FNT_Font;

VX_BEGIN_DECLS

VX_EXPORT FNT_Font* FNT_FontCreate(const FNT_FontSpec* spec);
VX_EXPORT int32_t FNT_FontDestroy(FNT_Font* font);
// The rectangle (xmin, xmax, ymin, ymax, extended work units) of a string at the anchor.
VX_EXPORT int32_t FNT_FontCalcStringMer(FNT_Font* font, double xres, const MPL_Point* anchor,
                                        const char* text, int16_t length, uint8_t charset,
                                        MPL_Rect* mer);
VX_EXPORT int32_t FNT_FontCalcUnscaledStringMer(FNT_Font* font, const MPL_Map* map,
                                                const MPL_Point* anchor, const char* text,
                                                int16_t length, uint8_t charset, MPL_Rect* mer);
VX_EXPORT int32_t FNT_FontGetFontSize(FNT_Font* font, FNT_FontSize* out);

VX_END_DECLS
