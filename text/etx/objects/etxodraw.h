// Drawing objects (kind 11): one RTF drawing primitive of a \do group (line, rectangle,
// ellipse, arc, polygon, polyline, text box) with the drawing properties the reader state
// had at its end, built into edit elements on first need.
//
// Ownership: a drawing object owns its elements and its point array and holds one reference
// of its content.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include "vx/eel.h"

#include <cstdint>

namespace etx {

struct EtxLayoutState;
struct EtxLayoutContext;

inline constexpr int32_t kDrawPointsMax = 32767;

// The drawing properties, in the reader state's property order.
enum : int32_t {
    kDrawGroup, kDrawPrimitive, kDrawXAnchor, kDrawYAnchor, kDrawZ, kDrawX, kDrawY, kDrawXSize, kDrawYSize,
    kDrawLineWidth, kDrawLineStyle, kDrawLineCap, kDrawLineGrey, kDrawLineR, kDrawLineG, kDrawLineB,
    kDrawFillPattern, kDrawFgGrey, kDrawFgR, kDrawFgB, kDrawFgG, kDrawBgGrey, kDrawBgR, kDrawBgB, kDrawBgG,
    kDrawShadowX, kDrawShadowY, kDrawRound, kDrawTextMargin, kDrawPropCount,
};

struct EtxDrawing {
    EEL_OBJECT* element;  // the primitive, or a text box's laid-out text
    EEL_OBJECT* second;   // a text box's frame, drawn under the text
    EtxObject* content;   // text boxes
    int16_t props[kDrawPropCount];
    uint32_t flags;  // bit 0 reversed slope, bit 1 arc flipped in x, bit 2 in y
    EtxBox box;
    uint16_t pointCount;
    int32_t* points;  // x, y pairs in twips
};

inline EtxDrawing* DrawingOf(EtxObject* o) {
    return o && o->kind == kDrawingObject ? static_cast<EtxDrawing*>(Body(o)) : nullptr;
}

// The reader state's drawing properties set to their initial values.
void etxodraw_ResetProps(EtxReaderState* state);
// The reader state's section values for a text box's content (in the level in force): a page
// of the box's x and y size with the text box margin all round, one column, no gutter,
// header or footer distance, no page expansion, section break or page-number restart.
void etxodraw_PrepareTextBox(EtxReaderState* state);
// A drawing object of the state's properties with a copy of the points (x, y pairs) and
// the content (reference taken over); NULL when memory fails.
EtxObject* etxodraw_Create(EtxReaderState* state, const int32_t* points, int32_t count, EtxObject* content);
// The paragraphs of a box's content from `first` (its first child when NULL) laid out
// `width` twips wide down to `limit` twips in the context (one made for the call when NULL),
// into a group at the origin; `height` (may be NULL) receives the twips used. NULL without
// content or memory.
EEL_OBJECT* etxodraw_LayoutText(EtxObject* content, EtxObject* first, int32_t resolution, EtxLayoutContext* context,
                                int32_t width, int32_t limit, int32_t* height);
// The elements at the resolution; 0, or -1 for a zero line, a failed allocation or layout.
int32_t etxodraw_Build(EtxObject* drawing, int32_t resolution, EtxLayoutContext* context);
// The origin (twips) the object's position is relative to, for the layout state's page.
void etxodraw_AnchorOrigin(EtxObject* drawing, const EtxLayoutState* state, int32_t* x, int32_t* y);
int32_t etxodraw_XAnchor(EtxObject* drawing);
int32_t etxodraw_YAnchor(EtxObject* drawing);
void etxodraw_Position(EtxObject* drawing, int32_t* x, int32_t* y);
// The colour of r, g, b and grey values (unset 31681), in the element form.
uint32_t etxodraw_Colour(int32_t r, int32_t g, int32_t b, int32_t grey);
// A drawing met in a line: built and anchored on the page at its origin and position.
int32_t etxodraw_Place(EtxObject* drawing, EtxLayoutState* state, int32_t output);
void FillDrawingRoutines(KindRoutines* table);

}  // namespace etx
