// Colour maps: the engine's reference-counted palettes, their lookup tables and the
// translation of engine colours (0x00RRGGBB) for display.
//
// Ownership: colour maps are reference-counted; Alloc, Duplicate, Copy, Combine and
// SEL_CLOR_GetDefaultPalette give the caller one reference, SEL_CLOR_Free gives it back.
#pragma once

#include "vx/types.h"

// An entry in memory order blue, green, red, flag; read as a little-endian word its low 24
// bits are the engine colour. Flag bit 0 marks a system colour.
typedef struct SEL_CLOR_Entry {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t flag;
} SEL_CLOR_Entry;

#define SEL_CLOR_SYSTEM_COLOUR 0x01

typedef struct SEL_CLOR {
    int32_t refCount;
    int32_t bits;            // 1, 8 or 24
    int32_t allocBits;
    int32_t reserved;
    int32_t greyKind;        // 0 colour, 1 grey rising with the index, 2 falling
    int32_t coloursUsed;
    int32_t capacity;
    int32_t word7;
    int32_t modeWord;
    int32_t word9;
    int32_t changed;
    int32_t inverted;
    int32_t defaultPalette;
    SEL_CLOR_Entry* entries; // 256 entries, for maps of up to 256 colours
    int32_t lookupKind;      // 1: 15-bit table, 2: 12-bit table
    uint8_t* lookup;
    int32_t displayFlag;
} SEL_CLOR;

typedef struct SEL_DSP SEL_DSP;   // vx/sel_os.h

enum {
    SEL_CLOR_DEFAULT_STANDARD16 = 1,
    SEL_CLOR_DEFAULT_GREY = 2,
    SEL_CLOR_DEFAULT_STOCK_CUBE = 3,
    SEL_CLOR_DEFAULT_STANDARD8 = 4,
};

#define SEL_CLOR_NO_OVERRIDE 0x8000000u

VX_BEGIN_DECLS

VX_EXPORT SEL_CLOR* SEL_CLOR_Alloc(int32_t count);
VX_EXPORT int32_t SEL_CLOR_Free(SEL_CLOR* map);
VX_EXPORT SEL_CLOR* SEL_CLOR_Duplicate(const SEL_CLOR* map);
VX_EXPORT SEL_CLOR* SEL_CLOR_Copy(const SEL_CLOR* map);
VX_EXPORT int32_t SEL_CLOR_ComparePal(const SEL_CLOR* a, const SEL_CLOR* b);
// palette: a platform palette handle or 0.
VX_EXPORT int32_t SEL_CLOR_GetNearestIndex(const SEL_CLOR* map, uint32_t colour, VXHANDLE palette);
VX_EXPORT int32_t SEL_CLOR_SetContinuosColours(SEL_CLOR* map, uint32_t first, uint32_t last, int32_t linear);
VX_EXPORT SEL_CLOR* SEL_CLOR_Combine(const SEL_CLOR* a, const SEL_CLOR* b, int32_t maximum);
VX_EXPORT int32_t SEL_CLOR_AddUniqueColour(SEL_CLOR* map, uint32_t colour);
VX_EXPORT int32_t SEL_CLOR_AddColour(SEL_CLOR* map, uint32_t colour);
VX_EXPORT int32_t SEL_CLOR_IsColourPresent(const SEL_CLOR* map, uint32_t colour);
VX_EXPORT uint32_t SEL_CLOR_GetShadeOf(uint32_t colour, uint32_t percentage);
VX_EXPORT int32_t SEL_CLOR_Invert(SEL_CLOR* map);
VX_EXPORT void SEL_CLOR_SetDefault(SEL_CLOR* map, int32_t kind);
VX_EXPORT SEL_CLOR* SEL_CLOR_GetDefaultPalette(void);
VX_EXPORT int32_t SEL_CLOR_Test_Greyscale(SEL_CLOR* map);
VX_EXPORT uint32_t SEL_CLOR_SnapToSystemRGB(uint32_t colour);
VX_EXPORT int32_t SEL_CLOR_Build12BitHistogram(SEL_CLOR* map);
VX_EXPORT int32_t SEL_CLOR_Build15BitHistogram(SEL_CLOR* map);
VX_EXPORT int32_t SEL_CLOR_GetNumBits(const SEL_CLOR* map);
VX_EXPORT uint32_t SEL_CLOR_XlatCOLOURtoGUI(uint32_t colour, const SEL_DSP* display);
VX_EXPORT uint32_t SEL_CLOR_EGFtoSEL(uint32_t colour);
VX_EXPORT uint32_t SEL_CLOR_SELtoEGF(uint32_t colour);
VX_EXPORT uint32_t SEL_CLOR_EGFtoSEL2(uint32_t colour, uint32_t* out);

VX_END_DECLS
