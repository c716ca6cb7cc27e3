// Area drawing of the edit element library: hatch patterns and their lines, polygons,
// regions and clip masks, ellipses, arcs and clouds, and texts.
//
// Ownership: a hatch table is the chain of its pattern heads; the table owns copies of what
// is added. EGF_CalcHatchLines hands out a block the caller frees (RMM_Free). The drawers
// keep no state between calls beyond the display buffers.
#pragma once

#include "vx/egf_draw.h"

#include <stdint.h>

// Further words of the display parameter record's view-owned part (SEL_DSP::more) the area
// drawers read; the raster renderer owns 13 and 14.
enum {
    EGF_DSP_THIN_PEN = 20,        // every pen one pixel wide
    EGF_DSP_THINNING = 21,        // thinning class of the display conversion (1: coarse)
    EGF_DSP_ANNOTATIONS = 22,     // annotations are drawn
    EGF_DSP_ICON_VIEW = 23,       // annotations are shown as icons
    EGF_DSP_HOTSPOTS = 24,        // hotspot icons are drawn
};

// One line family of a hatch pattern; the head of a pattern is its first family.
typedef struct HatchPattern {
    uint32_t number;              // 0 to 65,535, its place in the table
    char name[28];
    double originX, originY;      // offset unit
    double angle, secondAngle;    // degrees
    double offset, spacing, secondSpacing;
    EEL_MEAS penWidth;            // unit 14: display pixels
    uint32_t colour;
    uint32_t doublePass;          // 1: drawn again at the second angle and spacing
    uint32_t offsetUnit;
    uint8_t dashCount;
    uint8_t mode;                 // pair mode of group discretisation
    double dashes[41];
    struct HatchPattern* nextLine;
    struct HatchPattern* nextPattern;
} HatchPattern;

typedef struct EGF_RasterFillStyle {
    int32_t style;
    VXHANDLE object;
    struct EGF_RasterFillStyle* next;
} EGF_RasterFillStyle;

// A segment as two points of doubles (work units), as the MER clipper gives it.
typedef struct EGF_DPOINT {
    double x, y;
} EGF_DPOINT;

VX_BEGIN_DECLS

// Hatch tables.
VX_EXPORT HatchPattern* EGF_GetHatchPattern(HatchPattern* table, const char* name, int32_t number);
VX_EXPORT int32_t EGF_AddHatchPattern(HatchPattern** table, const HatchPattern* record);
VX_EXPORT int32_t EGF_AddVCHatchPattern(HatchPattern** table, const HatchPattern* pattern);
VX_EXPORT int32_t EGF_ReplaceHatchPattern(HatchPattern** table, const HatchPattern* record);
VX_EXPORT void EGF_LoadHatchPatterns(HatchPattern** table, const HatchPattern* list);
VX_EXPORT int32_t EGF_RemoveHatchStylePatterns(HatchPattern* table, const char* name, int32_t number);
VX_EXPORT int32_t EGF_DestroyHatchTable(HatchPattern* table);
VX_EXPORT int32_t EGF_AddRasterFillStyle(EGF_RasterFillStyle** list, const EGF_RasterFillStyle* record);
VX_EXPORT int32_t EGF_DestroyRasterFillStyles(EGF_RasterFillStyle* list);

// The lattice: the start line for a point and a step (extended units; the angle in tenths),
// and the line through a point across a MER.
VX_EXPORT void EGF_HatchStartPoint(const EEL_POINT* point, const EEL_POINT* step, int32_t angle10,
                                   const EEL_MER* mer, EEL_POINT* out);
VX_EXPORT void EGF_HatchSegmentAt(const EEL_POINT* point, int32_t degrees, const EEL_MER* mer,
                                  EEL_POINT out[2]);
// Pairs of points, one segment each; *count is the number of points. `dashMode` (may be
// NULL) receives the dash mode of the family (2 display, 3 extended work coordinates).
VX_EXPORT EEL_POINT* EGF_CalcHatchLines(EEL_OBJECT* element, void* unused, const MPL_Map* map,
                                        const HatchPattern* line, int32_t* count, uint8_t* dashMode);
VX_EXPORT void EGF_DrawHatchPattern(COM_GUI* gui, EEL_OBJECT* element, const EEL_CADLAYER* cad,
                                    const SEL_DSP* display, const MPL_Map* map, const HatchPattern* line);
// A standard hatch (below 8) as a vector pattern of the table, when the settings and the
// display ask for vector hatching: the element's number becomes the pattern's; the answer is
// the previous number, 0 when nothing changed. The table must not be empty.
VX_EXPORT int32_t EGF_MakeVectorHatch(const SEL_DSP* display, const MPL_Map* map, HatchPattern* table,
                                      uint32_t* hatch, int32_t standard);
// Every family of a pattern, double-pass ones twice.
VX_EXPORT void EGF_DrwHatchLines(COM_GUI* gui, EEL_OBJECT* element, const HatchPattern* pattern,
                                 const EEL_CADLAYER* cad, const SEL_DSP* display, const MPL_Map* map);
VX_EXPORT EEL_OBJECT* EEL_DiscretizeHatchGroup(OBJ_Object* view, EEL_OBJECT* group, const HatchPattern* pattern);
VX_EXPORT EEL_OBJECT* EEL_DiscretizeHatchGroupVer2(const MPL_Map* map, EEL_OBJECT* group,
                                                   const HatchPattern* pattern);
VX_EXPORT int32_t EEL_LineMerIntersect(const EEL_MER* mer, const EEL_POINT segment[2], EGF_DPOINT* first,
                                       EGF_DPOINT* second);
VX_EXPORT int32_t EEL_Intersect(const EEL_POINT a[2], const EEL_POINT b[2], EEL_POINT* first, EEL_POINT* second);

// Polygons: drawing arguments as the line drawers, with the hatch table, the raster fill
// styles and the work rectangle (work units).
VX_EXPORT int32_t EGF_CompressPolygon(EEL_OBJECT* target, EEL_OBJECT* source);
VX_EXPORT int32_t EGF_PolygonToDisplay(const EEL_POINT* points, uint32_t count, const uint16_t* partSizes,
                                       uint32_t* partCount, const MPL_Map* map, int32_t thinning);
// The display buffers the last conversion filled.
VX_EXPORT const MPL_Point* EGF_DisplayPoints(void);
VX_EXPORT const int32_t* EGF_DisplayCounts(void);
VX_EXPORT VXHANDLE EGF_PolygonRegion(const EEL_OBJECT* element, int32_t count, uint32_t partCount,
                                     const SEL_DSP* display);
VX_EXPORT int32_t EGF_DrwPolygon(COM_GUI* gui, EEL_OBJECT* polygon, CFG_DashRecord* dashes, HatchPattern* hatches,
                                 EGF_RasterFillStyle* fills, const EEL_CADLAYER* cad, const MPL_Map* map,
                                 const SEL_DSP* display, const EEL_MER* work, int32_t position);
VX_EXPORT int32_t EGF_DrwDiamond(COM_GUI* gui, EEL_OBJECT* diamond, CFG_DashRecord* dashes, HatchPattern* hatches,
                                 EGF_RasterFillStyle* fills, const EEL_CADLAYER* cad, const MPL_Map* map,
                                 const SEL_DSP* display, const EEL_MER* work, int32_t position);
VX_EXPORT int32_t EGF_DrwRegion(COM_GUI* gui, EEL_OBJECT* region, const MPL_Map* map, const SEL_DSP* display,
                                int32_t position);
// The region on top of the GUI record's clip stack (0 when empty).
VX_EXPORT VXHANDLE EEL_TopClip(const COM_GUI* gui);
// Tests: the wide-coordinate switch the layer drawing sets (1 on the NT family).
VX_EXPORT void EGF_SetWideCoordinates(int32_t on);

// Ellipses, arcs and clouds.
VX_EXPORT void EGF_SetEllipseArcAngs(EEL_OBJECT* ellipse, int32_t start, int32_t end);
VX_EXPORT int32_t EGF_DrwEllipse(COM_GUI* gui, EEL_OBJECT* ellipse, CFG_DashRecord* dashes, HatchPattern* hatches,
                                 EGF_RasterFillStyle* fills, const EEL_CADLAYER* cad, const MPL_Map* map,
                                 const SEL_DSP* display, const EEL_MER* work, int32_t position);
VX_EXPORT int32_t EGF_EllipsePrimitive(COM_GUI* gui, EEL_OBJECT* ellipse, CFG_DashRecord* dashes,
                                       HatchPattern* hatches, EGF_RasterFillStyle* fills, const EEL_CADLAYER* cad,
                                       const MPL_Map* map, const SEL_DSP* display, const EEL_MER* work,
                                       int32_t position);
VX_EXPORT int32_t EGF_DrwCloud(COM_GUI* gui, EEL_OBJECT* cloud, CFG_DashRecord* dashes, const EEL_CADLAYER* cad,
                               const MPL_Map* map, const SEL_DSP* display, int32_t position);

// Texts.
VX_EXPORT int32_t EGF_CalcNaturalFontWidth(EEL_TextParms* parms, double* width);
VX_EXPORT int32_t EGF_CalcTextWids(char* text, EEL_TextParms* parms, const MPL_Map* map, float* widths);
VX_EXPORT int32_t EGF_CalcTextRect(EEL_OBJECT* text, int16_t first, int16_t count, EEL_POINT corners[4],
                                   const MPL_Map* map);
VX_EXPORT int32_t EGF_TextReplace(EEL_OBJECT* text, int16_t first, int16_t oldLength, const char* bytes,
                                  int16_t newLength);
VX_EXPORT EEL_OBJECT* EGF_GetRootObject(EEL_OBJECT* element);
VX_EXPORT int32_t EGF_DrwText(COM_GUI* gui, EEL_OBJECT* text, const EEL_CADLAYER* cad, const MPL_Map* map,
                              const SEL_DSP* display, int32_t position);
VX_EXPORT int32_t EGF_DrwAnnotation(COM_GUI* gui, EEL_OBJECT* annotation, const EEL_CADLAYER* cad,
                                    const MPL_Map* map, const SEL_DSP* display, int32_t position);
VX_EXPORT int32_t EGF_DrwIcon(COM_GUI* gui, EEL_OBJECT* icon, const MPL_Map* map, const SEL_DSP* display,
                              int32_t position);

VX_END_DECLS
