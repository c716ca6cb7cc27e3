// Shape placement and layout: where a shape anchored in the text lies on its page, the box
// text wraps around, and the element group a shape or shape group becomes (geometry,
// picture, text; mirrored, rotated and moved). Also the outlines (plain lines, arrow lines,
// free-form paths, named dashes) and fills (solid, hatch, picture, gradients) the geometry
// is drawn with.
//
// Ownership: a layout leaves its element group cached in the shape; the elements the
// primitives make are appended to the shape's group. Dash records belong to their table.
#pragma once

#include "etxobj.h"
#include "etxoshp.h"

#include "vx/cfg_rec.h"
#include "vx/eel.h"

#include <cstdint>

namespace etx {

struct EtxLayoutContext;
struct EtxLayoutState;
struct EtxEgfDocument;

inline constexpr double kShapeK = 2.8444444444444446;  // twips to extended units at factor 1
inline constexpr double kShapeInvK = 0.3515625;

// What one layout call has: the context (may be NULL), its resolution factor, the output's
// dash table (NULL: the library's own) and the document whose style lists and fill cache the
// fills use (may be NULL).
struct EtxShapeOutput {
    EtxLayoutContext* context;
    EtxLayoutState* state;
    int32_t resolution;
    CFG_DashRecord** dashes;
    EtxEgfDocument* document;
    uint32_t sourceFormat;  // of the output's text source; 0 when none
};

// The part of shape drawing that a later module of this library fills: the preset geometry
// (with the callout leaders it draws).
struct EtxShapeServices {
    // Draws shape type geometry of W x H twips into the group; 0, or -1 for nothing drawn.
    int32_t (*geometry)(EtxObject* shape, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group);
};
const EtxShapeServices& etxshp_Services();
// A NULL member keeps the preset builder's.
void SetEtxShapeServices(const EtxShapeServices& given, EtxShapeServices* previous = nullptr);
// The stand-in geometry: the shape's box as a filled and lined rectangle.
int32_t etxshp_DrawBox(EtxObject* shape, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group);

// What the placement reads of the page and the layout (twips, page coordinates).
struct EtxShapePlaceInput {
    int32_t pageIndex, pageWidth, pageHeight;
    int32_t leftMargin, topMargin, bottomMargin, gutter;
    int32_t facing, evenBreak;
    int32_t columns, columnWidth, columnGap, columnLeft;
    int32_t bodyTop, bodyLimit, paraTop, lineTop, baselineOffset, anchorX;
    int32_t mode, inCell;
    int32_t cellLeft, cellRight;  // the cell's page x edges when inCell
};
// The wrap box and where the shape itself lies.
struct EtxShapePlaceResult {
    int32_t x, y;                      // the anchor position
    int32_t left, right, top, bottom;  // the wrap box
    int32_t shapeLeft, shapeTop;
    int32_t side;                      // the wrap side taken
    int32_t placed;                    // the box takes part in wrapping
};
int32_t etxshp_PlaceBox(EtxObject* shape, const EtxShapePlaceInput& in, EtxShapePlaceResult* result);

// Placement: the shape met in a line (or paragraph) `anchor` with the state's context;
// registers its wrap box, lays it out when asked and puts its element on the page at its
// place. 0 placed or nothing to place.
int32_t etxshp_Place(EtxObject* shape, EtxObject* anchor, EtxLayoutState* state, int32_t layOut);
// Registers the wrap boxes of the shapes from `first` up to `end` (a paragraph's objects)
// before its lines are laid out; the walk stops at the first text and at the next paragraph.
void EtxShapePrePlace(EtxObject* first, EtxObject* end, EtxLayoutState* state);
// The page position (twips) of the shape's top-left corner from its last placement.
int32_t etxshp_PagePosition(EtxObject* shape, int32_t* x, int32_t* y);

// Layout of a shape or group at an offset (twips) and scale.
int32_t etxshp_Layout(EtxObject* shape, const EtxShapeOutput* out, int32_t x, int32_t y, float sx, float sy);
int32_t etxshp_LayoutSingle(EtxObject* shape, const EtxShapeOutput* out, int32_t x, int32_t y, float sx, float sy);
int32_t etxshp_LayoutDepth(EtxObject* shape, const EtxShapeOutput* out, int32_t x, int32_t y, float sx, float sy,
                           int32_t depth);
// 1 when width and height swap at the angle (degrees).
int32_t etxshp_RotationSwaps(EtxObject* shape, float degrees);
// The geometry and text angles in tenths of a degree.
void etxshp_NormaliseRotation(int32_t shapeType, const ShapeFrameRec* frame, int32_t rotation, int32_t W, int32_t H,
                              int32_t* geometryAngle, int32_t* textAngle);

// Outlines.
void etxshp_PrepareAttributes(EtxObject* shape, const EtxShapeOutput* out);
// The style id of a named dash pattern in the table (made on first use); 0 when it cannot be.
int32_t etxshp_RegisterDash(CFG_DashRecord** table, const char* name, int32_t segments);
// The library's own dash table, used when an output brings none.
CFG_DashRecord** etxshp_DashTable();
EEL_OBJECT* etxshp_PlainLine(EtxObject* shape, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group);
EEL_OBJECT* etxshp_ArrowLine(EtxObject* shape, const EtxShapeOutput* out, int32_t dx, int32_t dy, EEL_OBJECT* group,
                             int32_t headOnly);
int32_t etxshp_FreeForm(EtxObject* shape, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group);
// Arrowhead size S and half-angle (degrees) of a head.
double etxshp_ArrowSize(int32_t kind, int32_t widthCode, int32_t lengthCode, double lineWidth, double* halfAngle);

// Fills.
EEL_OBJECT* etxShapeNewFillPath(void* target, EtxObject* shape, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                const EtxShapeOutput* out);
int32_t etxShapeApplyFill(EEL_OBJECT* element, uint8_t* pathStyle, void* target, EtxObject* shape, int32_t x0,
                          int32_t y0, int32_t x1, int32_t y1, const EtxShapeOutput* out);
// The hatch style of an Office pattern name, -1 for none.
int32_t etxshp_PatternHatch(const char* name);

// The fill records a polygon's fill produced last, for callers and tests that read them.
struct EtxShapeFillRecords {
    uint8_t attributes[64];
    uint8_t gradient[204];
    int32_t hasGradient;
    int32_t pointCount;
    int32_t points[10];
    int32_t direction;
};
const EtxShapeFillRecords& etxshp_LastFill();

}  // namespace etx
