// Fill types and the fill attributes of the shapes that fill: solid, hatched, shaded and
// raster fills, and the colours of shading.
#pragma once

#include "hpgl_state.h"

#include "vx/eel.h"

// A shading level (percent) of a colour: white and black come out exchanged, as the engine's
// default display shows colour 0 white.
uint32_t ShadeColour(uint32_t colour, int32_t level);
// Hue in sixths of the circle, unwrapped (it can be negative), saturation and lightness.
void ColourToHsl(double hsl[3], uint32_t colour);

void HpglHandleFT();
// The polygon's fill fields for the current fill type; the MergeRop row only for FP.
void HpglFillAttributes(EEL_POLYGON& p, bool mergeRopRow);
// The hatch pattern of the current fill registered in the page's hatch table; 1 without
// vector hatching.
int32_t HpglHatchStyle();
// 3 when transparency or merging is on, else 1.
int32_t HpglSolidFillStyle();
// The scan pass's shading colour: FT 10 still adds its colour to the palette.
void HpglShadingPalette();

// Module state that outlives a read: the numbering of hatch names and the raster fills.
int32_t& HpglHatchNameCounter();
int32_t& HpglRasterFillIndex();
int32_t* HpglRasterFillStyles();  // 256 entries

// Raster fill patterns: RF, and the device bitmaps made of them.
void HpglHandleRF();
// The pattern's bitmap in the screen's format (a 256-colour DIB of the pen colours on an
// 8-bit screen); 0 when none can be made.
void* CreateRasterFillBitmap(int32_t index);
struct HpglRasterFillNode {
    int32_t position;
    void* bitmap;
    HpglRasterFillNode* next;
};
// Appends the pattern's bitmap to the list: its position, or -1 when the list is refused.
int32_t AppendRasterFillBitmap(HpglRasterFillNode** head, int32_t index);
// The reader's list (the edit data has none), emptied at the start of every parse, and the
// patterns, freed at the end of every parse.
HpglRasterFillNode*& HpglRasterFillList();
void HpglFreeRasterFillList();
void HpglFreeRasterFills();
