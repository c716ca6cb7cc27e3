// Engine bitmaps: pixel blocks with their row layout, attributes and colour map, and their
// conversion to and from the platform's bitmaps, palettes and device contexts.
//
// Ownership: SEL_BMAP_Alloc and SEL_BMAP_FromGUI return new bitmaps the caller frees;
// SEL_BMAP_CopyRGB and SEL_GetPaletteFromGUI return new blocks the caller frees;
// SEL_GetBitInfoWIN points into the bitmap.
#pragma once

#include "vx/sel_clor.h"

typedef struct SEL_BMAP {
    uint8_t* pixels;         // height x row bytes, plus 4 spare bytes
    int32_t kindWord;        // 1-bit bitmaps: non-zero when value 0 is white
    int32_t secondFlag;
    int32_t rowAlignment;    // rows padded to a multiple of 8, 16 or 32 bits
    int32_t planes;
    int32_t rowOrder;        // 1 top-down, 2 bottom-up
    int32_t maxBits;
    int32_t maxAlignment;
    uint32_t rowBytes;       // 32 bits: rows of wide bitmaps exceed 65,535 bytes
    uint32_t maxRowBytes;
    int32_t width;
    int32_t height;
    uint32_t imageBytes;
    int32_t maxWidth;
    int32_t maxHeight;
    uint32_t maxColours;
    uint32_t allocatedBytes;
    SEL_CLOR* colours;       // one reference held
} SEL_BMAP;

enum {
    SEL_BMAP_ATTR_HEIGHT = 1,
    SEL_BMAP_ATTR_WIDTH = 2,
    SEL_BMAP_ATTR_ALIGNMENT = 3,
    SEL_BMAP_ATTR_PIXELS = 4,
    SEL_BMAP_ATTR_COLOURS_USED = 5,
    SEL_BMAP_ATTR_BITS = 6,
    SEL_BMAP_ATTR_PLANES = 7,
    SEL_BMAP_ATTR_ROW_ORDER = 8,
    SEL_BMAP_ATTR_ROW_BYTES = 9,
    SEL_BMAP_ATTR_COLOUR_MAP = 10,
    SEL_BMAP_ATTR_KIND = 11,
    SEL_BMAP_ATTR_MODE = 12,
    SEL_BMAP_ATTR_IMAGE_BYTES = 13,
};

#define SEL_BMAP_ROWS_TOP_DOWN 1
#define SEL_BMAP_ROWS_BOTTOM_UP 2

// Size of the block SEL_GetBitInfoWIN gives: the 40-byte header (little-endian) and the
// colour table; 44 bytes above 8 bits.
#define SEL_BITINFO_SIZE 1068
#define SEL_BITINFO_SIZE_TRUECOLOUR 44

VX_BEGIN_DECLS

VX_EXPORT SEL_BMAP* SEL_BMAP_Alloc(int32_t width, int32_t height, int32_t rowAlignment, int32_t kindWord,
                                   int32_t secondFlag, int32_t colours);
VX_EXPORT int32_t SEL_BMAP_Free(SEL_BMAP* bitmap);
VX_EXPORT int32_t SEL_BMAP_SetColours(const SEL_CLOR* map, SEL_BMAP* bitmap);
VX_EXPORT VXLPARAM SEL_BMAP_GetAttrib(const SEL_BMAP* bitmap, int32_t attribute);
VX_EXPORT int32_t SEL_BMAP_SetAttrib(SEL_BMAP* bitmap, int32_t attribute, VXLPARAM value);
VX_EXPORT int32_t SEL_BMAP_HistogramEqualization(SEL_BMAP* bitmap, const uint8_t* pixels, int32_t count,
                                                 int32_t exponent);
VX_EXPORT int32_t SEL_BMAP_InvertColourMap(SEL_BMAP* bitmap);
VX_EXPORT SEL_CLOR_Entry* SEL_BMAP_CopyRGB(const SEL_CLOR_Entry* entries, int32_t count);
VX_EXPORT void SEL_BMAP_CvtRGBToBGR(SEL_BMAP* bitmap);
VX_EXPORT int32_t SEL_BMAP_FlipVertical(SEL_BMAP* bitmap);
VX_EXPORT VXSTATUS SEL_BMAP_Dump(const char* fileName, const SEL_BMAP* bitmap);
VX_EXPORT SEL_BMAP* SEL_BMAP_FromGUI(const VXHANDLE* deviceContext);
VX_EXPORT void SEL_CompactPaletteAndBitmapWIN(SEL_BMAP* bitmap);
VX_EXPORT VXHANDLE SEL_GetPaletteWIN(const SEL_CLOR* map);
// The header and colour table of the bitmap as a device-independent bitmap; free with RMM_Free.
VX_EXPORT uint8_t* SEL_GetBitInfoWIN(const SEL_BMAP* bitmap);
VX_EXPORT SEL_CLOR* SEL_GetPaletteFromGUI(const void* gui, int32_t maximum);
VX_EXPORT VXHANDLE SEL_BMAPtoWIN(VXHANDLE deviceContext, const SEL_BMAP* bitmap);

VX_END_DECLS
