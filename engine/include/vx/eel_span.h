// Span walkers: the elements of an edit layer as a stream of simple drawing calls for an
// output driver that cannot read elements. The driver supplies a table of callbacks and a
// record of what it can do itself; the walker keeps the graphics state, tells the driver what
// changed before each element, and falls back to simpler calls (down to segments) where a
// callback is missing or declines. Coordinates are the elements' extended work coordinates.
//
// Every callback receives the span context first and returns 0 when it handled the call,
// anything else to decline. The context and its state live for one EEL_SpanLayer call: a
// driver reads them during its callbacks and keeps no pointer to them after notification 2.
// Point counts are 16-bit: longer polylines arrive in consecutive pieces that share their end
// points, longer polygons as such polylines and their closing segment.
#pragma once

#include "vx/types.h"
#include "vx/eel.h"

typedef struct SpanContext SpanContext;

// Notification codes (slot 0).
enum {
    SPAN_BEGIN = 1,
    SPAN_END = 2,
    SPAN_GROUP_BEGIN = 3,
    SPAN_GROUP_END = 4,
    SPAN_KIND_CHANGED = 5,
    SPAN_LINE_CHANGED = 0x14,
    SPAN_AREA_CHANGED = 0x15,
    SPAN_TEXT_CHANGED = 0x16,
    SPAN_SKIPPED = 0x20,
    SPAN_PEN_CHANGED = 0x21,
};

typedef int32_t (*SpanNotifyProc)(SpanContext* span, int32_t code);
typedef int32_t (*SpanSegmentProc)(SpanContext* span, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The six points: tail, tip, the two tip wings, the two tail wings.
typedef int32_t (*SpanArrowProc)(SpanContext* span, const EEL_POINT* points, EEL_MEAS headSize, int32_t sizeMode,
                                 int32_t closedTip, int32_t tailHead, uint32_t tailStyle, uint32_t tipStyle);
typedef int32_t (*SpanPolylineProc)(SpanContext* span, const EEL_POINT* points, uint16_t count);
typedef int32_t (*SpanPolySetProc)(SpanContext* span, const EEL_POINT* points, uint16_t total,
                                   const uint16_t* counts, uint16_t parts);
typedef int32_t (*SpanArcProc)(SpanContext* span, int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t zero,
                               int32_t start, int32_t end);
typedef int32_t (*SpanEllipseProc)(SpanContext* span, int32_t cx, int32_t cy, int32_t kx, int32_t ky,
                                   int32_t rotation);
typedef int32_t (*SpanPasteProc)(SpanContext* span, EEL_OBJECT* paste);
typedef int32_t (*SpanTextProc)(SpanContext* span, int32_t x, int32_t y, const char* text);
typedef int32_t (*SpanGlyphProc)(SpanContext* span, int32_t x, int32_t y, uint16_t code);
typedef int32_t (*SpanNoteProc)(SpanContext* span, int32_t x, int32_t y, const char* text, uint16_t iconSlot,
                                int32_t centring, int32_t view);
typedef int32_t (*SpanIconProc)(SpanContext* span, int32_t x, int32_t y, uint16_t iconValue, int32_t zero);
typedef int32_t (*SpanHotspotProc)(SpanContext* span, void* data, uint32_t size, int32_t bit0, int32_t bit1,
                                   int32_t bit2);

// The driver's table, slots 0 to 14; a missing entry is NULL. `segment` is required.
typedef struct SpanCallbacks {
    SpanNotifyProc notify;
    SpanSegmentProc segment;
    SpanArrowProc arrow;
    SpanPolylineProc polyline;
    SpanPolylineProc polygon;
    SpanPolySetProc polygonSet;
    SpanPolySetProc polylineSet;
    SpanArcProc arc;
    SpanEllipseProc ellipse;
    SpanPasteProc paste;
    SpanTextProc text;
    SpanGlyphProc glyph;
    SpanNoteProc annotation;
    SpanIconProc icon;
    SpanHotspotProc hotspot;
} SpanCallbacks;

// What the driver does itself: word 1 colours as the elements hold them, word 2 line
// styles, word 3 hatch patterns.
typedef struct SpanCaps {
    uint32_t word0;
    uint32_t elementColours;
    uint32_t lineStyles;
    uint32_t hatches;
} SpanCaps;

// The graphics state the change notifications refer to.
typedef struct SpanState {
    // line
    EEL_MEAS lineWidth;
    uint32_t lineColour, lineStyle, cap, join, curve, rop;
    // area
    uint32_t fillColour, fillStyle, hatch;
    uint8_t fillRule;
    // text
    uint32_t textColour, textStyle;
    char faceName[81];
    EEL_MEAS textHeight, textWidth;
    int32_t textAngle;
    uint32_t justification, mirror;
    int32_t rightToLeft;
    int32_t charAngle, slant;
    uint32_t fontKind;
    uint8_t charset;
    EEL_MEAS textExtra1, textExtra2;
    uint32_t charAttributes;
    // pen and kind
    uint16_t pen;
    uint32_t kind;
} SpanState;

// Query services (slots of SpanContext::query): 2 the edit layer data's last word, 3 a line
// style, 4 EGF_ValidateJOIN, 5 a hatch pattern, 6 a hatch position, 7 the CAD layer count.
typedef uint32_t (*SpanLastWordProc)(SpanContext* span);
typedef int32_t (*SpanStyleSink)(SpanContext* span, const char* name, const double* entries, uint32_t count,
                                 uint32_t unit, uint32_t flags);
typedef int32_t (*SpanLineStyleProc)(SpanContext* span, int32_t style, SpanStyleSink sink);
typedef uint32_t (*SpanValidateJoinProc)(uint32_t join);
typedef int32_t (*SpanHatchSink)(SpanContext* span, const char* name, const double* dashes, uint32_t count,
                                 uint32_t offsetUnit, uint8_t mode, double originX, double originY, double angle,
                                 double offset, double spacing, uint32_t colour);
typedef int32_t (*SpanHatchProc)(SpanContext* span, int32_t pattern, SpanHatchSink sink);
typedef uint64_t (*SpanHatchPositionProc)(SpanContext* span, int32_t pattern);
typedef uint32_t (*SpanCadCountProc)(SpanContext* span);

struct SpanContext {
    OBJ_Object* layer;
    int32_t xRes, yRes;
    EEL_MER rootMer;
    const SpanCallbacks* callbacks;
    void* user;
    SpanState* state;
    const SpanCaps* caps;
    void* query[8];
    EEL_EDTDESC* edit;
    const MPL_Map* map;
    EEL_OBJECT* group;
    EEL_OBJECT* element;
    void* font;
    uint32_t skipped;
    uint32_t changes;   // 1 line, 2 area, 4 text, 8 pen, 16 element kind
};

VX_BEGIN_DECLS

// 0; -1 when the segment callback is missing or the context cannot be made.
VX_EXPORT int32_t EEL_SpanLayer(OBJ_Object* layer, const SpanCallbacks* callbacks, void* user, const SpanCaps* caps);

VX_END_DECLS
