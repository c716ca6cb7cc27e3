// The element factory: formatted-text elements (type 26) that the element library measures
// and draws back through this library, and the plain elements a laid-out page shows. Lengths
// come in twips and are scaled by the map's horizontal resolution factor.
//
// Ownership: every routine hands out a new element (EEL_DestroyObject frees it), NULL when
// an allocation fails. A formatted-text element owns the one reference of the text object
// it was given. Raster fills belong to the layer's fill-style list; the document's cache
// only names them.
#pragma once

#include "etxobj.h"
#include "etxoctbl.h"
#include "etxstate.h"

#include "vx/eel.h"
#include "vx/egf_shapes.h"

#include <cstdint>

namespace etx {

inline constexpr uint32_t kUnsetColour = 31681;

// One named raster fill of a document.
struct EtxFillEntry {
    char name[256];
    uint8_t index;
    VXHANDLE bitmap;
    EtxFillEntry* next;
};
// The index is a byte: the cache holds at most this many fills.
inline constexpr int32_t kMaxFills = 256;

// What the factory reads and writes of a formatted document: its fill cache, the raster fill
// styles of the current layer's edit data and the colour table of the current page setup.
struct EtxEgfDocument {
    EtxFillEntry* fills;
    EGF_RasterFillStyle** layerFills;
    ColourTable* colours;
};
void etxegf_FreeFillCache(EtxEgfDocument* doc);

// The text colour exchange of elements: 0 and 0xFFFFFF trade places.
inline uint32_t etxegf_Exchange(uint32_t colour) {
    return colour == 0 ? 0xFFFFFFu : colour == 0xFFFFFFu ? 0u : colour;
}
// A colour of the text's colour table (black kept as 0xFFFFFF, white as 0) as the plain
// RGB value that the shading and darkness rules take; the unset marker is left as it is.
inline uint32_t etxegf_ShadeRgb(uint32_t colour) { return etxegf_Exchange(colour); }
// The style byte (face flags) and flag word (character attributes) of a character format.
uint8_t etxegf_StyleByte(const EtxCharFormat* format);
uint32_t etxegf_FlagWord(const EtxCharFormat* format);

EEL_OBJECT* etxegf_NewTextElement(EtxObject* object, int32_t x, int32_t y, int32_t resolution, uint8_t flag);
EEL_OBJECT* etxegf_NewTextPiece(const char* text, int32_t length, const EEL_MEAS* measureA, const EEL_MEAS* measureB,
                                const EtxCharFormat* format, uint32_t colour);
EEL_OBJECT* etxegf_NewAnnotation(const char* text, int32_t length, const EEL_MEAS* measureA,
                                 const EEL_MEAS* measureB, const EtxCharFormat* format);
EEL_OBJECT* etxegf_NewLabel(const char* text, int32_t length);
EEL_OBJECT* etxegf_NewIcon(int32_t icon);
EEL_OBJECT* etxegf_NewGroup(uint32_t flags);
// An element moved by (dx, dy) element units: formatted text and groups of it by shifting their
// positions and rectangles, which a move through the element library would measure again;
// anything else through EEL_MoveObject.
void etxegf_Shift(EEL_OBJECT* element, int32_t dx, int32_t dy);
// The shift, each text's fixed-position byte cleared in the same walk (a text kept in place is
// not moved by this shift, but by later ones); by nothing, the bytes alone are cleared.
void etxegf_ShiftAndUnfix(EEL_OBJECT* element, int32_t dx, int32_t dy);
EEL_OBJECT* etxegf_NewHotspotGroup(EEL_OBJECT* visual, const char* text, int32_t length, int32_t hotspotFlag,
                                   int32_t number);
EEL_OBJECT* etxegf_NewBox(int32_t width, int32_t height, int32_t lineWidth, uint32_t fill, uint32_t fill2,
                          uint32_t lineFlags, const MPL_Map* map);
EEL_OBJECT* etxegf_NewMaskBox(int32_t width, int32_t height, uint32_t lineFlags, const MPL_Map* map);
EEL_OBJECT* etxegf_NewMaskRegion(int32_t width, int32_t height, const MPL_Map* map, uint8_t region);
EEL_OBJECT* etxegf_NewLine(int32_t length, int32_t lineWidth, uint32_t colour, uint32_t colour2, int32_t horizontal,
                           const MPL_Map* map);
// The percentage and both colours take kUnsetColour for "not given"; a pattern token of 0 or
// below, or kUnsetColour, is no pattern.
EEL_OBJECT* etxegf_NewShading(EtxEgfDocument* doc, int32_t width, int32_t height, uint32_t background,
                              uint32_t pattern, int32_t percentage, int32_t patternToken, const MPL_Map* map);
// The hatch style of a background-pattern word, 0 for any other token.
int32_t etxegf_HatchOfToken(int32_t token);
// The 100 x 100 dithered fill of a background and pattern colour at a percentage.
VXHANDLE etxegf_DitherBitmap(uint32_t background, uint32_t pattern, int32_t percentage);

EtxFillEntry* etxegf_FindFill(EtxFillEntry** cache, const char* key, int32_t* index);
VXHANDLE etxegf_AddBitmapFill(VXHANDLE bitmap, int32_t* index, EtxEgfDocument* doc, const char* key);

// A self-contained copy of the object's standard description: no formatted-text element at
// any depth. The resolution is the layout's: plain text pieces are set on their baselines.
EEL_OBJECT* etxegf_CopyStdObj(EtxObject* object, int32_t resolution);
int32_t etxegf_MergeInto(EEL_OBJECT* parent, EEL_OBJECT* child, uint32_t flags);

}  // namespace etx
