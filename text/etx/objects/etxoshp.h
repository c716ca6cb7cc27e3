// Shape objects (kind 12): the description a shape's group fills by property name, the
// records a shape object keeps of it, creation, deep copy and release, the element of a
// shape group and the small operations the paragraph and page layout call.
//
// Ownership: a description owns its arrays, strings and picture references until creation
// moves them into the shape. A shape holds one reference of its text, its members and each
// picture; its placement is shared by copies and counted.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include "vx/eel.h"

#include <cstdint>

namespace etx {

struct EtxLayoutContext;
struct EtxLayoutState;

struct ShapePoint {
    int32_t x, y;
};
struct ShapePointList {
    uint16_t count;
    ShapePoint* points;  // new[]
};
struct ShapeSegmentList {
    uint16_t count;
    int32_t* codes;  // new[]
};

inline constexpr int32_t kShapeHighFactor = 31681;
inline constexpr int32_t kShapeFontMax = 48;
inline constexpr int32_t kShapeNameMax = 82;
// Deeper shape groups are read and their members dropped: the layout recurses once per level.
inline constexpr int32_t kShapeMaxNesting = 64;
inline constexpr int32_t kShapeTypeGroup = 204;
// Shape rectangles and laid-out sizes keep within this many twips either way, so that element
// coordinates of every resolution fit in 32 bits.
inline constexpr int32_t kShapeCoordMax = 1 << 24;
inline int32_t etxoshp_ClampCoord(int64_t v) {
    return int32_t(v < -kShapeCoordMax ? -kShapeCoordMax : v > kShapeCoordMax ? kShapeCoordMax : v);
}

struct ShapeFrameRec {
    int32_t isGroup, inInstance, flipH, flipV;
    int32_t rotation;  // degrees in 16.16, clockwise
    int32_t left, top, right, bottom;
    int32_t leftHigh, rightHigh, topHigh, bottomHigh;
    int32_t contentWidth, contentHeight;
    int32_t lid;
    int32_t columnOffset;
};

struct ShapeAnchor {
    int32_t header, belowText, lockAnchor;
    int32_t behindDocument, isButton, hidden, layoutInCell;
    int32_t hAnchor, vAnchor;
    int32_t bxIgnore, byIgnore;
    int32_t posh, posv, posrelh, posrelv;
    int32_t z, wrapType, wrapSide;
    ShapePointList wrapPolygon;
    int32_t dxWrapDistLeft, dyWrapDistTop, dxWrapDistRight, dyWrapDistBottom;  // EMU
};

struct ShapeTypeInfo {
    int32_t shapeType, fFilled, fLine;
};

struct ShapeGroupBox {
    int32_t left, top, right, bottom;
};

struct ShapeTextBox {
    int32_t lTxid, hspNext;
    int32_t dxTextLeft, dyTextTop, dxTextRight, dyTextBottom;
    int32_t fitShapeToText, anchorText, inShapeWrap, overflowControl, textFlow, vertAlign, autoTextMargin;
    int32_t rotateText;
};

struct ShapeFill {
    int32_t fillType;
    uint32_t fillColor;
    int32_t fillOpacity;
    uint32_t fillBackColor;
    int32_t fillBackOpacity;
    EtxObject* fillBlip;
    char fillBlipName[kShapeNameMax];
    int32_t fillblipflags;
    int32_t fillAngle, fillFocus;
    int32_t fillToLeft, fillToTop, fillToRight, fillToBottom;
    int32_t fillOriginX, fillOriginY, fillShapeOriginX, fillShapeOriginY;
    ShapePointList shadeColors;  // (colour, 16.16 position) pairs
};

struct ShapeLine {
    int32_t arrowheadsOK, lineType;
    uint32_t lineColor, lineBackColor;
    int32_t lineOpacity;
    EtxObject* lineFillBlip;
    int32_t lineblipflags;
    int32_t lineWidth;  // EMU; twips once prepared
    int32_t lineStyle, lineDashing, lineEndCapStyle;
    int32_t startArrowhead, startArrowWidth, startArrowLength;
    int32_t endArrowhead, endArrowWidth, endArrowLength;
    int32_t translucent;  // set by the preparation
};

struct ShapePicture {
    int32_t biLevel, gray;
    uint32_t transparent;
    int32_t cropFromTop, cropFromBottom, cropFromLeft, cropFromRight;
    int32_t contrast, brightness, gamma;
    EtxObject* pib;
    char pibName[kShapeNameMax];
    int32_t pibFlags;
};

struct ShapeTextEffect {
    char font[kShapeFontMax];
    int32_t fGtext, bold, italic, underline, shadow, smallcaps, strike;
    int32_t align, vertical, normalize, bestFit, shrinkFit, stretch, tight;
    int32_t lineCount;
};

struct ShapeAdjustValues {
    int32_t values[10];  // -1 not given
};

struct ShapeGeometryBox {
    int32_t left, right, top, bottom;
};

// The description a shape reader fills; the blocks are what creation copies into records.
struct ShapeDescription {
    ShapeFrameRec frame;
    ShapeAnchor anchor;
    ShapeTypeInfo typeInfo;
    ShapeGroupBox groupBox;
    ShapeTextBox textBox;
    ShapeFill fill;
    ShapeLine line;
    ShapePicture picture;
    ShapeTextEffect textEffect;
    ShapePointList vertices;
    ShapeSegmentList segments;
    ShapeAdjustValues adjust;
    ShapeGeometryBox geometry;
    // "gtextUNICODE": UTF-16 with a leading 0xFEFF, new[]; becomes the shape's text.
    uint16_t* unicodeText;
    int32_t unicodeLength;
};

// Value types of the shape properties.
enum : int32_t {
    kSpFlag = 0, kSpInt16 = 1, kSpFixed = 2, kSpColour = 3, kSpAngle = 4, kSpEmu = 5, kSpInt32 = 6,
    kSpPairs = 7, kSpString = 8, kSpPicture = 9, kSpString16 = 10, kSpSegments = 11, kSpUnknown = 13,
};
inline constexpr int32_t kShapePropertyCount = 127;
inline constexpr int32_t kShapePropertyNone = 128;

struct ShapePropertyInfo {
    const char* name;
    int32_t type;
    int32_t offset;  // into ShapeDescription; -1 for "gtextUNICODE"
    int32_t size;    // bytes of a string field
};
// The property of a name, case-blind; kShapePropertyNone when the table does not hold it.
int32_t etxoshp_FindProperty(const char* name, int32_t length);
const ShapePropertyInfo* etxoshp_Property(int32_t index);

// A zeroed description with the defaults; picture-properties mode gives the picture-frame
// anchor defaults. The instance flag is the caller's.
void etxoshp_InitDescription(ShapeDescription* d, int32_t pictureProperties);
// Frees what the description still owns.
void etxoshp_FreeDescription(ShapeDescription* d);

// A shape's place on its page, shared by copies.
struct ShapePlacement {
    int32_t left, right, top, bottom;  // twips
    uint32_t flags;                    // bit 0 unchanged at the last placement
    EtxObject* owner;
    EtxObject* anchorLine;
    int32_t refCount;
    ShapePlacement* next;
};

inline constexpr uint32_t kShapeMagic = 0x53484150;  // bodies made elsewhere (zeroed) lack it

struct ShapeObject {
    uint32_t magic;
    EEL_OBJECT* element;
    EtxObject* text;
    EtxObject* members;
    ShapeFrameRec frame;
    ShapeAnchor* anchor;
    ShapeTypeInfo* typeInfo;
    ShapeGroupBox* groupBox;
    ShapeTextBox* textBox;
    ShapeFill* fill;
    ShapeLine* line;
    ShapePicture* picture;
    ShapeTextEffect* textEffect;
    ShapePointList* vertices;
    ShapeSegmentList* segments;
    ShapeAdjustValues* adjust;
    ShapeGeometryBox geometry;
    EtxBox extent;  // unset word, width, width, height, 0, flags
    int32_t textEffectMode;
    ShapePlacement* placement;
    int32_t absoluteTop;
    uint32_t flags;  // bit 0 moved onto the page, bit 1 absoluteTop valid, bit 2 prepared
    uint32_t sourceFormat;
    int32_t unicodeLength;
    uint16_t* unicodeText;  // the text-effect text until the text in shapes lays it out
    int32_t pageX, pageY;   // twips: where the last placement put the shape's corner
};

inline ShapeObject* ShapeOf(EtxObject* o) {
    auto* s = o && o->kind == kShape ? static_cast<ShapeObject*>(Body(o)) : nullptr;
    return s && s->magic == kShapeMagic ? s : nullptr;
}

// A shape from the description (whose owned parts move into it), the text and the members
// (references taken over, may be NULL) and the reader state's shape control words; NULL
// when memory fails (the description keeps nothing then either).
EtxObject* etxoshp_Create(ShapeDescription* d, EtxObject* text, EtxObject* members, EtxReaderState* state);
void FillShapeRoutines(KindRoutines* table);

// The layout's operations.
int32_t etxoshp_ShapeType(EtxObject* shape);
int32_t etxoshp_PositionCorrected(EtxObject* shape);
void etxoshp_SetAbsoluteTop(EtxObject* shape);
void etxoshp_ClearAbsoluteTop(EtxObject* shape);
int32_t etxoshp_WrapType(EtxObject* shape);
void etxoshp_SetWrapType(EtxObject* shape, int32_t wrap);
int32_t etxoshp_HAnchor(EtxObject* shape);
int32_t etxoshp_VAnchor(EtxObject* shape);
int32_t etxoshp_LayoutInCell(EtxObject* shape);
void etxoshp_SetColumnOffset(EtxObject* shape, int32_t offset);
ShapePlacement* etxoshp_Placement(EtxObject* shape);
void etxoshp_SetAnchorLine(EtxObject* shape, EtxObject* line);
// offset in element units; bodyLimit and reference in twips.
int32_t etxoshp_FitsOnPage(EtxObject* shape, int32_t resolution, int32_t reference, int32_t bodyLimit, int32_t offset);
void etxoshp_SetSize(EtxObject* shape, int32_t width, int32_t height);
void etxoshp_ReleasePlacement(ShapePlacement* p);

// Engine colour form of a Windows colour: 0 and 0xFFFFFF trade places, else red and blue do.
inline uint32_t etxoshp_Colour(uint32_t c) {
    if (c == 0) return 0xFFFFFFu;
    if (c == 0xFFFFFFu) return 0;
    return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
}
inline uint32_t etxoshp_SwapRB(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF); }

}  // namespace etx
