// Drawing core of the edit element library: outline and fill modes, segment clipping and
// the dash engine. DashState and DashPoint are shared with the vector renderer.
//
// Ownership: a mode record from EGF_Set*Mode belongs to the caller until EGF_ResetMode frees
// it; EGF_GetDashState and EGF_DashSegment hand out blocks the caller frees (EGF_SetDashState,
// RMM_Free).
#pragma once

#include "vx/types.h"
#include "vx/cfg_rec.h"
#include "vx/eel.h"
#include "vx/com.h"
#include "vx/mpl.h"
#include "vx/sel_os.h"

#include <stddef.h>
#include <stdint.h>

// Words of the display parameter record's view-owned part (SEL_DSP::more) the drawing reads.
enum {
    EGF_DSP_MODE = 0,             // display mode word (0x2000 print, 0x4000 merge, 0x4/0x8 dither)
    EGF_DSP_PRINTING = 1,         // printing switch
    EGF_DSP_SKETCH = 2,           // sketch switch
    EGF_DSP_OUTLINE_ONLY = 3,     // outline-only switch
    EGF_DSP_UPDATE_LEFT = 4,      // update rectangle, display coordinates, inclusive
    EGF_DSP_UPDATE_TOP = 5,
    EGF_DSP_UPDATE_RIGHT = 6,
    EGF_DSP_UPDATE_BOTTOM = 7,
    EGF_DSP_MIN_LINE_WIDTH = 8,   // page units
    EGF_DSP_MASK_SWITCH = 9,      // wide-pen switches: colour mask table, pen map
    EGF_DSP_PENMAP_SWITCH = 10,
    EGF_DSP_PRINT_SCALE_NUM = 11, // print scale ratio
    EGF_DSP_PRINT_SCALE_DEN = 12,
    EGF_DSP_INCLUDE_MASKED = 13,  // groups flagged as masks are walked too
    // The paper's device colour, with EGF_DSP_PAPER_SET, where it is not the context's
    // background colour (a one-bit merge's light ink on black); 0: the background colour.
    EGF_DSP_PAPER = 16,
    // The vector renderer's words: anti-aliased output wanted, pasted rasters through the
    // renderer, the annotation word (cleared while an annotation is drawn), the busy flag
    // while the renderer draws, metafiles kept on the GDI path.
    EGF_DSP_SMOOTHING = 56,
    EGF_DSP_PASTE_RENDERER = 57,
    EGF_DSP_ANNOTATION_WORD = 58,
    EGF_DSP_RENDERER_BUSY = 59,
    EGF_DSP_METAFILE_GDI = 60,
};

enum : uint32_t { EGF_DSP_PAPER_SET = 0x01000000u };
// EGF_SetDrawMode's option for an area's erase fill (fill style 2): its outline and area paint
// the paper (EGF_DSP_PAPER). A stroke's background pen keeps the context's background colour.
enum : uint32_t { EGF_MODE_ERASE_AREA = 0x100u };

// The mode record: what a set-up changed, for EGF_ResetMode to undo.
typedef struct EGF_MODE {
    VXLPARAM pen, oldPen, brush, oldBrush;
    VXLPARAM bkMode, rop, fillMode;
    VXLPARAM extra;
} EGF_MODE;

enum { EGF_DASH_SLOTS = 42 };   // 40 entries of a record, the appended +1.0, one spare

// A rectangle with inclusive edges.
typedef struct EGF_RECT {
    int32_t left, top, right, bottom;
} EGF_RECT;

typedef struct DashState {
    double lengths[EGF_DASH_SLOTS];
    double remaining;
    double total;
    double startOffset;
    uint32_t next;
    uint32_t count;
    uint32_t active;
    uint32_t styleId;
    uint8_t styleFlags;
    uint8_t mode;
    double scale;
    EEL_OBJECT* members[EGF_DASH_SLOTS];
} DashState;

typedef struct DashPoint {
    int32_t x, y;
    int32_t pen;
    double direction;   // DBL_MAX: none
    EEL_OBJECT* member;
    int32_t memberPen;
} DashPoint;

VX_BEGIN_DECLS

// Outline and fill modes.
VX_EXPORT EGF_MODE* EGF_SetOutlineMode(COM_GUI* gui, int32_t width, uint32_t colour, uint32_t rop,
                                       uint32_t lineStyle, const SEL_DSP* display);
VX_EXPORT EGF_MODE* EGF_SetFillMode(COM_GUI* gui, int32_t width, uint32_t lineColour, uint32_t fillColour,
                                    uint32_t lineStyle, uint32_t fillStyle, int32_t hatch, int32_t fillRule,
                                    const SEL_DSP* display, const MPL_Map* map);
VX_EXPORT EGF_MODE* EGF_SetDrawMode(COM_GUI* gui, int32_t width, uint32_t lineColour, uint32_t fillColour,
                                    uint32_t lineStyle, uint32_t fillStyle, int32_t hatch, int32_t fillRule,
                                    const SEL_DSP* display, const MPL_Map* map, int32_t penNumber,
                                    uint32_t options);
VX_EXPORT EGF_MODE* EGF_SetGeometricPenMode(COM_GUI* gui, int32_t width, uint32_t lineColour,
                                            uint32_t fillColour, uint32_t lineStyle, uint32_t fillStyle,
                                            int32_t hatch, const SEL_DSP* display, const MPL_Map* map,
                                            int32_t penNumber, uint32_t options, uint32_t cap,
                                            uint32_t join);
// The pen map and colour mask table a display record draws with (NULL: none); the record's
// wide-pen switches follow them. The caller keeps the tables and clears them before they go.
VX_EXPORT void EGF_SetDisplayTables(SEL_DSP* display, OBJ_Object* penMap, OBJ_Object* masks);
VX_EXPORT OBJ_Object* EGF_GetDisplayPenMap(const SEL_DSP* display);
VX_EXPORT OBJ_Object* EGF_GetDisplayMaskTable(const SEL_DSP* display);
// Width in work units in, display pixels out; either pointer may be NULL.
VX_EXPORT void EGF_ApplyColourMask(OBJ_Object* masks, const MPL_Map* map, uint32_t* colour, int32_t* width);
// NULL does nothing.
VX_EXPORT void EGF_ResetMode(COM_GUI* gui, EGF_MODE* mode);
VX_EXPORT VXHANDLE EGF_SetHatchBrush(COM_GUI* gui, int32_t hatch, uint32_t colour, int32_t unused,
                                     VXLPARAM* extra);
// The grey level (0..63) of a GDI colour and the 8 rows of its dither pattern.
VX_EXPORT int32_t EGF_DitherLevel(uint32_t gdiColour);
VX_EXPORT void EGF_DitherPattern(int32_t level, int32_t setBits, uint8_t rows[8]);
// Empties both dither caches (every handle deleted).
VX_EXPORT void EGF_FreeDitherCaches(void);

// Segment clipping: 0 inside, 1 first end moved, 2 second end moved, 4 not visible.
VX_EXPORT uint32_t EGF_OutCode(const MPL_Point* p, const EGF_RECT* rect);
VX_EXPORT int32_t EGF_ClipSegment(MPL_Point* a, MPL_Point* b, const EGF_RECT* rect);
VX_EXPORT int32_t EGF_ClipDashPiece(DashPoint* a, const DashPoint* b, const EGF_RECT* rect, const MPL_Map* map);

// The dash engine.
VX_EXPORT DashState* EGF_InitDashPattern(DashState* out, const CFG_DashRecord* record, int32_t length,
                                         const MPL_Map* map, uint32_t mode, double scale);
VX_EXPORT void EGF_SetupDashPattern(const CFG_DashRecord* record, int32_t length, const MPL_Map* map,
                                    uint8_t mode, double scale);
VX_EXPORT CFG_DashRecord* EGF_SelectDashPattern(CFG_DashRecord* table, uint32_t style);
VX_EXPORT DashState* EGF_GetDashState(void);
VX_EXPORT void EGF_SetDashState(DashState* saved);
VX_EXPORT DashState* EGF_PushDashPattern(uint32_t style, int32_t length, CFG_DashRecord* table,
                                         const MPL_Map* map, const SEL_DSP* display, uint8_t mode,
                                         double scale);
VX_EXPORT void EGF_PopDashPattern(DashState* saved);
VX_EXPORT int32_t EGF_IsSolidLineStyle(uint32_t style, CFG_DashRecord* table);
VX_EXPORT void EGF_ReverseDashPattern(void);
VX_EXPORT int32_t EGF_ClassifySegment(const EGF_RECT* rect, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
VX_EXPORT void EGF_DashSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, DashPoint** points,
                               uint32_t* count, uint32_t last, const EGF_RECT* clip);
// Writes at most `capacity` points; `*mode` receives the mode used (bit 0: extended work
// coordinates). The record is not changed.
VX_EXPORT uint32_t EGF_getDashPoints(const MPL_Point* points, uint32_t n, DashPoint* out, size_t capacity,
                                     const CFG_DashRecord* record, const MPL_Map* map,
                                     const SEL_DSP* display, uint32_t closed, double scale,
                                     uint8_t* mode);

// Styled polylines. Points are extended work coordinates when the current pattern's mode
// bit 0 is set, else display coordinates.
VX_EXPORT double EGF_RoundHalfAway(double x);
VX_EXPORT uint32_t EGF_ResolveColour(uint32_t colour, const EEL_CADLAYER* cad);
VX_EXPORT void EGF_SetVXLineStyle(uint32_t style, int32_t length, CFG_DashRecord* table, const MPL_Map* map,
                                  const SEL_DSP* display, uint8_t mode, double scale);
VX_EXPORT int32_t EGF_DrwPolylineSegments(COM_GUI* gui, const MPL_Point* points, uint32_t n, int32_t width,
                                          uint32_t colour, uint32_t rop, uint32_t cap, uint32_t join,
                                          const EEL_CADLAYER* cad, const MPL_Map* map, const SEL_DSP* display);
VX_EXPORT int32_t EGF_DrawStyledPolyline(COM_GUI* gui, const MPL_Point* points, uint32_t n, int32_t width,
                                         uint32_t colour, uint32_t rop, uint32_t cap, uint32_t join,
                                         const MPL_Map* map, const SEL_DSP* display, int32_t penNumber,
                                         uint32_t options);
VX_EXPORT int32_t EGF_DrawWidePenPolyline(COM_GUI* gui, const MPL_Point* points, uint32_t n, int32_t width,
                                          uint32_t colour, uint32_t rop, uint32_t cap, uint32_t join,
                                          const MPL_Map* map, const SEL_DSP* display, int32_t penNumber,
                                          uint32_t options);
VX_EXPORT int32_t EGF_DrawThinPolyline(COM_GUI* gui, const MPL_Point* points, uint32_t n, uint32_t colour,
                                       uint32_t rop, const MPL_Map* map, const SEL_DSP* display,
                                       int32_t penNumber, uint32_t options);

// A complex line's stroke: pieces of its pattern show its members (text members turned along
// the line); only the first and last piece of an open line are stroked when they hold none.
VX_EXPORT int32_t EGF_DrawComplexLineBody(COM_GUI* gui, EEL_OBJECT* element, const MPL_Point* points, uint32_t n,
                                          int32_t width, uint32_t colour, uint32_t rop, uint32_t cap, uint32_t join,
                                          const MPL_Map* map, const SEL_DSP* display, int32_t penNumber,
                                          uint32_t options, const CFG_DashRecord* record);
// The member placed at a pattern ordinal (arcs, lines, ellipses, polylines, polygons, texts), or NULL.
VX_EXPORT EEL_OBJECT* EGF_GetComplexLineMember(EEL_OBJECT* element, uint32_t ordinal, const CFG_DashRecord* record);
// Draws a text member at a dash point, turned by the point's direction; other members are ignored.
VX_EXPORT void EGF_DrawDashMember(COM_GUI* gui, EEL_OBJECT* member, const DashPoint* at, const DashPoint* next,
                                  int32_t width, uint32_t colour, const MPL_Map* map, const SEL_DSP* display,
                                  int32_t wide);

// Element drawers: GUI record, element, dash table, CAD layer record (or NULL), map, display
// parameters, position class (2: wholly inside the update rectangle). 0, or -1 not drawn.
VX_EXPORT int32_t EGF_DrawThinLine(COM_GUI* gui, const MPL_Point* a, const MPL_Point* b, uint32_t colour,
                                   uint32_t rop, const SEL_DSP* display, const MPL_Map* map, int32_t penNumber,
                                   uint32_t options);
VX_EXPORT int32_t EGF_DrwLine(COM_GUI* gui, EEL_OBJECT* line, CFG_DashRecord* table, const EEL_CADLAYER* cad,
                              const MPL_Map* map, const SEL_DSP* display, int32_t position);
VX_EXPORT int32_t EGF_DrwCrossout(COM_GUI* gui, EEL_OBJECT* crossout, CFG_DashRecord* table,
                                  const EEL_CADLAYER* cad, const MPL_Map* map, const SEL_DSP* display,
                                  int32_t position);
VX_EXPORT int32_t EGF_DrwPolyline(COM_GUI* gui, EEL_OBJECT* polyline, CFG_DashRecord* table,
                                  const EEL_CADLAYER* cad, const MPL_Map* map, const SEL_DSP* display,
                                  int32_t position);
VX_EXPORT int32_t EGF_DrwArrow(COM_GUI* gui, EEL_OBJECT* arrow, CFG_DashRecord* table, const EEL_CADLAYER* cad,
                               const MPL_Map* map, const SEL_DSP* display, int32_t position);
// The line attributes an infinite or complex line takes from its style in the document's
// complex line style list.
typedef struct EGF_LINESTYLE {
    EEL_LineParms line;
    uint16_t penNumber;
    double dashScale;
} EGF_LINESTYLE;
// `styles` is the document's style record (root property 164); the line is clipped to the
// update rectangle and its points rewritten. -1 when the style is missing.
VX_EXPORT int32_t EGF_DrwInfiniteLine(COM_GUI* gui, EEL_OBJECT* line, CFG_DashRecord* table,
                                      const EEL_CADLAYER* cad, const MPL_Map* map, const SEL_DSP* display,
                                      int32_t position, void* styles);
// `style` is the line's entry in the complex line style list; nothing is drawn without one.
VX_EXPORT int32_t EGF_DrwComplexLine(COM_GUI* gui, EEL_OBJECT* line, const EGF_LINESTYLE* style,
                                     CFG_DashRecord* table, void* hatches, VXLPARAM edit, const EEL_CADLAYER* cad,
                                     const MPL_Map* map, const SEL_DSP* display, const EEL_MER* work,
                                     int32_t position);
VX_EXPORT void EGF_BoundFourPoints(const MPL_Point points[4], MPL_Point* min, MPL_Point* max);
VX_EXPORT int32_t EGF_DrwArc(COM_GUI* gui, EEL_OBJECT* arc, CFG_DashRecord* table, const EEL_CADLAYER* cad,
                             const MPL_Map* map, const SEL_DSP* display, int32_t position);
// Arcs: the point-list primitive (width in extended work units) and the two GDI ones (display
// coordinates, angles in millionths of a degree in display orientation).
VX_EXPORT void EGF_ArcPrimitive(COM_GUI* gui, EEL_OBJECT* arc, int32_t width, CFG_DashRecord* table,
                                const EEL_CADLAYER* cad, const MPL_Map* map, const SEL_DSP* display);
VX_EXPORT void EGF_DrawThinArc(COM_GUI* gui, const MPL_Point* centre, int32_t rx, int32_t ry, int32_t start,
                               int32_t end, uint32_t colour, uint32_t rop, const SEL_DSP* display,
                               const MPL_Map* map, int32_t penNumber, uint32_t options);
VX_EXPORT void EGF_DrawThickArc(COM_GUI* gui, int32_t width, const MPL_Point* centre, int32_t rx, int32_t ry,
                                int32_t start, int32_t end, uint32_t colour, uint32_t rop, const SEL_DSP* display,
                                const MPL_Map* map, int32_t penNumber, uint32_t options);

// What one layer walk draws with, as the 3D library's viewport drawing receives it.
typedef struct EEL_DrwContext {
    COM_GUI* gui;
    SEL_DSP* dsp;
    uint32_t mainPass, notePass, markPass, iconPass;
    uint32_t filter;
    const EEL_MER* workRect;   // the update rectangle widened by a pixel, work coordinates
    const MPL_Map* map;
    OBJ_Object* layer;
    EEL_EDTDESC* layerEdt;
    OBJ_Object* window;
} EEL_DrwContext;

// Layer drawing. The GUI record's clip stack holds 16 regions; a push onto a full stack is
// refused (-1) and selects nothing.
VX_EXPORT void EEL_DrwLayer(COM_GUI* gui, OBJ_Object* window, OBJ_Object* layer, SEL_DSP* display);
// One element (a group with its members) in every pass, without a clip region of its own.
VX_EXPORT void EEL_DrwObject(COM_GUI* gui, OBJ_Object* window, OBJ_Object* layer, EEL_OBJECT* element,
                             SEL_DSP* display);
// 1 when a pasted raster of the layer with more than 2 bits a pixel is rotated.
VX_EXPORT int32_t EEL_PasteRotated(OBJ_Object* window, OBJ_Object* layer);
VX_EXPORT int32_t EEL_ClassifyMer(const EEL_MER* rect, const EEL_MER* mer);
VX_EXPORT const EEL_CADLAYER* EEL_GetObjectCadLayer(const EEL_EDTDESC* edt, const EEL_OBJECT* element);
// Whether the vector renderer (once started) draws the element, or a pasted raster shown
// at less than twice its size; 0: the GDI path.
VX_EXPORT int32_t EEL_UseVectorRenderer(EEL_OBJECT* element, const SEL_DSP* display, const MPL_Map* map);
VX_EXPORT int32_t EEL_UseVectorRendererForPaste(EEL_OBJECT* paste, const SEL_DSP* display, const MPL_Map* map);
VX_EXPORT uint8_t EEL_ClipDepth(const COM_GUI* gui);
VX_EXPORT int32_t EEL_PushClip(COM_GUI* gui, VXHANDLE region);
VX_EXPORT void EEL_PopClip(COM_GUI* gui);

VX_END_DECLS

#ifdef __cplusplus
// A word of the display parameter record's view-owned part; 0 without a record.
inline int32_t EGF_DspWord(const SEL_DSP* d, int index) { return d ? d->more[index] : 0; }
#endif
