// Font descriptions (text object kind 51): a character format with the font the font
// library makes for it, its character widths and metrics in twips, shared by every run of
// the same format through the document's font table; the extent of a run and the 8-bit line
// break, decimal-point and first-word searches; the Far-East break classes; revision marks;
// and the binding of the complex-script module.
//
// Ownership: a description in its font table's registry leaves the table to its owner (the
// table holds the description; the other way round would be a cycle); a copy holds one
// reference of the table. The font is the description's.
#pragma once

#include "etxobj.h"
#include "etxoctbl.h"
#include "etxstate.h"

#include "vx/fnt.h"

#include <cstdint>

namespace etx {

struct FontDesc {
    uint32_t cacheFlags;  // bit 0 widths valid, bit 1 metrics valid
    EtxObject* fontTable;
    int32_t ownsTable;
    uint8_t checksum;
    EtxCharFormat format;
    FNT_FontSize metrics;
    float widths[256];  // twips
    FontObject* font;   // made on demand
    int32_t remapRevision;
    uint32_t colour, background;
};

inline FontDesc* FontDescOf(EtxObject* o) {
    return o && o->kind == kCharFormat ? static_cast<FontDesc*>(Body(o)) : nullptr;
}
void FillFontRoutines(KindRoutines* table);

uint8_t etxofont_Checksum(const EtxCharFormat* format);
// The table's description of an equal format (one more reference), else a new one
// registered in the table; NULL when memory fails.
EtxObject* etxofont_Create(const EtxCharFormat* format, EtxObject* fontTable, ColourTable* colours);
int32_t etxofont_Matches(EtxObject* desc, const EtxCharFormat* format);
// The font, rebuilt when the table's remap table changed; NULL when it cannot be made.
FontObject* etxofont_Font(EtxObject* desc);
void etxofont_DropFont(EtxObject* desc);
const float* etxofont_Widths(EtxObject* desc);
const FNT_FontSize* etxofont_Metrics(EtxObject* desc);
const EtxCharFormat* etxofont_Format(EtxObject* desc);
uint32_t etxofont_Colour(EtxObject* desc);  // 0xFFFFFF without a description
int32_t etxofont_NoLead(EtxObject* desc);
// Face names are cut to the FontSpec's field and terminated.
void etxofont_BuildSpec(EtxObject* desc, FontSpec* spec);
// The tracked-change display of the description's own format: (display, then mark and
// colour of inserted, deleted and reformatted text).
void etxofont_MarkRevision(EtxObject* desc, const int32_t* tracked);

// The extent of a run: word 1 the width without trailing spaces, word 2 the full width,
// words 3 and 4 the heights above and below the baseline, word 5 the break flags.
int32_t etxofont_RunExtent(EtxObject* desc, const char* text, int32_t count, EtxBox* extent);

struct EtxBreakState {
    int32_t wrapTrailingSpaces;  // the document's wraptrsp
    uint32_t decimalFlags;       // bit 1 cleared and bit 2 set when a decimal point is reached
};
int32_t etxofont_BreakSearch(EtxObject* desc, const char* text, int32_t count, double width, EtxBreakState* state);
int32_t etxofont_DecimalSearch(EtxObject* desc, const char* text, int32_t count, double width, EtxBreakState* state);
int32_t etxofont_FirstWord(EtxObject* desc, const char* text, int32_t count, double width);

// Far-East break classes: bit 0 may not end a line, bit 1 may not start one.
uint32_t etxofont_BreakClass(uint16_t c);
int32_t etxofont_BreakAllowed(uint16_t before, uint16_t c);

// The 16-bit paths, through the complex-script module. Each call fills the GDI font cache on a
// screen context and empties it before it returns. Without the module a 16-bit text is
// measured through the font library in the description's code page.
int32_t etxofont_RunExtentWide(EtxObject* desc, const uint16_t* text, int32_t count, EtxBox* extent);
int32_t etxofont_BreakSearchWide(EtxObject* desc, const uint16_t* text, int32_t count, double width);
int32_t etxofont_DecimalSearchWide(EtxObject* desc, const uint16_t* text, int32_t count, double width,
                                   EtxBreakState* state);
// Draws a 16-bit run with its baseline at (x, y) in extended work units: its widths in twips
// (without trailing spaces, full) times the stretch, spread over its characters, sized by the
// map's scale (the device's resolution without a map). A font the font library draws as
// polygons, or not as a system font, gets only a placeholder box: -1, and the caller draws the
// text through the font library.
int32_t etxofont_DrawWide(EtxObject* desc, FontObject* font, const MPL_Map* map, struct COM_GUI* gui, int32_t x,
                          int32_t y, int32_t width, int32_t fullWidth, const uint16_t* text, int32_t count,
                          double stretch);
// The logical font the GDI cache makes for a description at a resolution; the face is cut
// to the record's 32 bytes and terminated.
struct EtxLogicalFont {
    int32_t height, weight;
    uint8_t italic, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
    char faceName[32];
};
void etxofont_LogicalFont(EtxObject* desc, int32_t pixelsPerInch, EtxLogicalFont* out);
int32_t etxofont_FontCacheEntries();

// The complex-script module "usp10": bound once; without it message 34051 is logged once and
// everything is measured through the font library.
void etxofont_BindUniscribe();
void etxofont_UnbindUniscribe();
int32_t etxofont_UniscribeEnabled();

}  // namespace etx
