// Maps between coordinate spaces, rectangles and angles, measures and units, plane
// transforms and the 3D matrix helpers.
//
// Ownership: MPL_AllocMap, MPL_Srv_AllocXform and MPL_Srv_AllocMatrix return new blocks
// the caller frees with their Free partners; the rectangle initialisers fill the caller's
// record and return it; unit and resolution words belong to the library.
#pragma once

#include "vx/types.h"

// An ordinate equal to this is undefined.
#define MPL_UNDEFINED 2147483647
// Same sentinel in double form. A double holds 2147483647 exactly, so an int32_t ordinate widened
// to double still compares equal to it. In the integer form it is also the largest int32_t, so
// adding even 1 overflows: test for it before doing arithmetic.
#define MPL_UNDEFINED_F 2147483647.0

// Unit codes of measures.
enum {
    // The code sits in the low five bits and the flags above it are ORed in. Square centimetres
    // are 2 | 0x20 = 0x22, and 0x22 & MPL_UNIT_MASK gives 2 again. Strip the flags before
    // comparing with a plain code.
    MPL_UNIT_PIXELS = 0,
    MPL_UNIT_INCH = 1,
    MPL_UNIT_CM = 2,
    MPL_UNIT_MM = 3,
    MPL_UNIT_M = 4,
    MPL_UNIT_FEET = 5,
    MPL_UNIT_POINTS = 6,
    MPL_UNIT_TWIPS = 7,
    MPL_UNIT_USER1 = 8,
    MPL_UNIT_USER2 = 9,
    MPL_UNIT_USER3 = 10,
    MPL_UNIT_NONE = 12,
    // The angle codes need the fifth bit. A four-bit mask would turn 16 into 0, which is pixels.
    MPL_UNIT_DEGREES = 16,
    MPL_UNIT_RADIANS = 17,
    MPL_UNIT_MASK = 0x1F,
    MPL_UNIT_AREA = 0x20,
    MPL_UNIT_VOLUME = 0x40,
    MPL_UNIT_YAXIS = 0x80,
};

// Resolution units.
enum { MPL_RES_PER_INCH = 1, MPL_RES_PER_CM = 2 };

// Rotation code bits: quarter turns in bits 0-1, mirror in bit 2.
enum { MPL_ROT_TURNS = 3, MPL_ROT_MIRROR = 4 };

// Rectangles are x1, x2, y1, y2 with both edges inclusive.
typedef struct MPL_Rect {
    // Both x values come before both y values, so the initialiser {0, 99, 0, 49} is 100 wide and
    // 50 high. Width is x2 - x1 + 1, and a rectangle with x1 == x2 is one unit wide, not empty.
    int32_t x1, x2, y1, y2;
} MPL_Rect;

// Keeps the field order of MPL_Rect, but each field is twice as wide, so neither type can be read
// through a pointer to the other.
typedef struct MPL_FRect {
    double x1, x2, y1, y2;
} MPL_FRect;

typedef struct MPL_Point {
    int32_t x, y;
} MPL_Point;

typedef struct MPL_FPoint {
    double x, y;
} MPL_FPoint;

// A window rectangle: right and bottom exclusive.
typedef struct MPL_WinRect {
    // The fields run in a different order from MPL_Rect: a cast would read top as x2. The edge
    // rule differs too. Ten pixels from 0 are left = 0, right = 10 here, but x1 = 0, x2 = 9 in an
    // MPL_Rect.
    int32_t left, top, right, bottom;
} MPL_WinRect;

// A polar vector: angle in tenths of a degree, length.
typedef struct MPL_Polar {
    // A quarter turn is 900 and a full turn 3600.
    int32_t angle, length;
} MPL_Polar;

// Holds the inputs of a mapping next to the ratios worked out from them. Because factors and their
// inverses are stored side by side, writing one field directly leaves its partner stale. Change a
// map through the MPL_Set functions, which take it as a non-const pointer, while the conversions
// take it as const.
typedef struct MPL_Map {
    int32_t rotation;
    MPL_Rect dispRect;
    int32_t compRotation;
    // Says whether a resolution counts per inch or per centimetre (MPL_RES_PER_INCH or
    // MPL_RES_PER_CM). The same number means different densities: 100 per cm equals 254 per inch.
    int32_t resUnits;
    MPL_Rect compRect;
    int32_t pageRes;
    // A whole-number fraction keeps a ratio such as 1/3 exact, which the double forms of the scale
    // below cannot do. Numerator and denominator only have meaning together.
    int32_t scaleXNum, scaleXDen;
    int32_t scaleYNum, scaleYDen;
    int32_t pageRotation;
    double scaleX, invScaleX;
    double scaleY, invScaleY;
    int32_t elemXNum, elemXDen;
    int32_t elemYNum, elemYDen;
    // The two are reciprocals for one axis. With 10 work units to a page pixel, workPerPageX is 10
    // and pagePerWorkX is 0.1, so a work length of 250 is 25 pixels.
    double pagePerWorkX, workPerPageX;
    double pagePerWorkY, workPerPageY;
    int32_t totalXNum, totalXDen;
    int32_t totalYNum, totalYDen;
    double totalX, invTotalX, totalXError;
    double totalY, invTotalY, totalYError;
    // Origin and size, unlike the inclusive edges in compRect. A width of 100 starting at 5 ends
    // at 5 + 100 - 1 = 104.
    int32_t compX, compY, compWidth, compHeight;
    int32_t dispOffsetX, dispOffsetY;
    int32_t dispWidth, dispHeight;
    int32_t pageCentreX, pageCentreY;
    double xworkToScaleX, xworkToScaleY;
    double scaleToXworkX, scaleToXworkY;
    int32_t sourceXRes, sourceYRes;
} MPL_Map;

// A plane matrix: x' = m00 x + m01 y + tx, y' = m10 x + m11 y + ty; (p0, p1, p2) is the
// projective row.
typedef struct MPL_Matrix {
    // The order is the 2x2 part, then the shift, then the projective row, so this is not a 3x3
    // matrix stored row by row. An identity needs m00, m11 and p2 at 1, so a zeroed record is not
    // one. With m00 = 2, m01 = 0 and tx = 5, x = 3 goes to 11.
    double m00, m01, m10, m11, tx, ty, p0, p1, p2;
} MPL_Matrix;

// Keeps the parameters of a transform together with the matrix and its inverse. The dec fields are
// a second set of scale, offset, angle and mirror, separate from the first, so writing one set
// does not change the other.
typedef struct MPL_Xform {
    MPL_Matrix matrix;
    MPL_Matrix inverse;
    int32_t refRes;
    double scaleX, scaleY;
    double preOffsetX, preOffsetY;
    double postOffsetX, postOffsetY;
    // Keep angle, mirror and dirty next to each other in this order. MPL_XformRotation repeats the
    // three, and MPL_Get_Rotation hands them out in that form.
    double angle;
    int32_t mirror;
    int32_t dirty;
    double decScaleX, decScaleY;
    double decOffsetX, decOffsetY;
    double decAngle;
    int32_t decMirror;
} MPL_Xform;

// What MPL_Get_Rotation copies: the angle, the mirror flag and the word after it.
typedef struct MPL_XformRotation {
    // One double and two 32-bit words take 16 bytes without padding, matching the run that starts
    // at angle in MPL_Xform. Change both types together.
    double angle;
    int32_t mirror;
    int32_t dirty;
} MPL_XformRotation;

// 3D: a matrix row by row, points as column vectors with the translation in the last column.
typedef struct MPL_Matrix3D {
    // Indexed as m[row][column], so the translation is in m[0][3], m[1][3] and m[2][3]. In row
    // order m[0][3] is element 3. Once transposed it is element 12, which matters wherever a flat
    // array of 16 doubles is exchanged.
    double m[4][4];
} MPL_Matrix3D;

typedef struct MPL_Vec3 {
    double x, y, z;
} MPL_Vec3;

// (a, b, c) is the normal and need not have length 1. A distance taken from the coefficients has
// to be divided by that length: for (0, 3, 4) it is 5. With all three at zero there is no plane.
typedef struct MPL_Plane {
    double a, b, c, d;
} MPL_Plane;

// The low and high corners. Transforming just these two does not keep them low and high: a quarter
// turn about z sends (0, 0) and (2, 1) to (0, 0) and (-1, 2), so the x order is reversed.
typedef struct MPL_Box3D {
    MPL_Vec3 lo, hi;
} MPL_Box3D;

// The part of a 3D view's state that the window-to-model conversions read.
typedef struct MPL_View3D {
    double zoom;
    double modelOffsetX, modelOffsetY;
    double dispZoom;
    double dispOffsetX, dispOffsetY;
} MPL_View3D;

// Measures.
typedef struct MPL_Meas {
    // The value means nothing without its unit: 2.54 with MPL_UNIT_CM and 1 with MPL_UNIT_INCH are
    // the same length. Where a double is aligned to 8 bytes there is padding after unit, so
    // compare fields, not raw memory.
    int32_t unit;
    double value;
} MPL_Meas;

// One unit serves both values. A pair in mixed units has to be brought to a common unit before it
// can be stored.
typedef struct MPL_Meas2 {
    int32_t unit;
    double x, y;
} MPL_Meas2;

typedef struct MPL_Meas3 {
    int32_t unit;
    double x, y, z;
} MPL_Meas3;

// The display parameter record of a page in a view (its owner defines it).
typedef struct SEL_DSP SEL_DSP;

VX_BEGIN_DECLS

// ---- Map record (mplmset) ----
VX_EXPORT MPL_Map* MPL_AllocMap(void);
// Takes void*, so the compiler accepts any block: pass only one from MPL_AllocMap. The pointer is
// passed by value, so the caller's copy still holds the old address afterwards and must not be
// used.
VX_EXPORT int32_t MPL_FreeMap(void* block);
VX_EXPORT int32_t MPL_SetMap(double scale, double aspect, int32_t rotation, int32_t mirror,
                             MPL_Map* map);
// Here the map is not the last argument; precision follows it.
VX_EXPORT int32_t MPL_SetMapExact(double scale, double aspect, int32_t rotation, int32_t mirror,
                                  MPL_Map* map, int32_t precision);
VX_EXPORT int32_t MPL_SetDISPloc(const MPL_Rect* pageRect, MPL_Map* map);
// Takes a size, not edges: a width of 640 corresponds to inclusive edges 0 to 639.
VX_EXPORT int32_t MPL_SetDISPsize(int32_t width, int32_t height, MPL_Map* map);
VX_EXPORT int32_t MPL_MoveDISPloc(int32_t dx, int32_t dy, MPL_Map* map);
VX_EXPORT int32_t MPL_SetElemMap(int32_t xRes, int32_t yRes, int32_t rotation, int32_t mirrorBit,
                                 MPL_Map* map);
// Takes work units per page unit as doubles, so ratios that are not whole numbers can be given.
// MPL_SetElemMap takes integer resolutions instead.
VX_EXPORT int32_t MPL_SetElemScale(double workPerPageX, double workPerPageY, int32_t rotation,
                                   int32_t mirrorBit, MPL_Map* map);
// The resolutions are whole numbers, so the choice of resUnits affects what can be stored: 300 per
// inch is about 118.11 per cm, which an int32_t cannot hold.
VX_EXPORT int32_t MPL_SetResolution(int32_t xRes, int32_t yRes, int32_t resUnits,
                                    int32_t compRotation, MPL_Map* map);
VX_EXPORT int32_t MPL_SetCOMPloc(int32_t x, int32_t y, int32_t width, int32_t height,
                                 MPL_Map* map);
VX_EXPORT int32_t MPL_SetCOMPlocF(double x, double y, double width, double height, MPL_Map* map);
VX_EXPORT int32_t MPL_SetCOMPlocPAGE(const MPL_Rect* pageRect, MPL_Map* map);
VX_EXPORT int32_t MPL_ConvMap(double factor, const MPL_Map* src, MPL_Map* dst);
VX_EXPORT int32_t MPL_MergeMap(const MPL_Map* viewMap, const MPL_Map* layerMap, MPL_Map* out);
// The scale is a double and comes back through out. The returned int32_t is not the scale, though
// using it as one would compile.
VX_EXPORT int32_t MPL_GetScale(const MPL_Map* map, double* out);
VX_EXPORT int32_t MPL_GetAspect(const MPL_Map* map, double* out);
VX_EXPORT int32_t MPL_GetRotation(const MPL_Map* map);
VX_EXPORT int32_t MPL_GetCOMPRotation(const MPL_Map* map);
VX_EXPORT int32_t MPL_GetMirror(const MPL_Map* map);
VX_EXPORT int32_t MPL_GetXres(const MPL_Map* map);
VX_EXPORT int32_t MPL_GetYres(const MPL_Map* map);
VX_EXPORT int32_t MPL_GetPAGEres(const MPL_Map* map);
VX_EXPORT int32_t MPL_GetResXFactor(int32_t res, int32_t units, const MPL_Map* map, double* out);
VX_EXPORT int32_t MPL_GetResYFactor(int32_t res, int32_t units, const MPL_Map* map, double* out);
VX_EXPORT int32_t MPL_CheckScale(double scale, double* out);
// Despite its name, winRect is an MPL_Rect with inclusive edges, not an MPL_WinRect. The rotation
// matters to a fit because an odd quarter turn swaps the sides: 200 by 100 shows as 100 by 200.
VX_EXPORT int32_t MPL_CalcScale(const MPL_Rect* rect, const MPL_Rect* winRect, int32_t rotation,
                                double aspect, double* out);
VX_EXPORT int32_t MPL_CenterImage(int32_t width, int32_t height, int32_t position, MPL_Map* map);

// ---- Integer rectangle conversions (source, destination, map) ----
VX_EXPORT int32_t MPL_WORKtoPAGE(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_PAGEtoWORK(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_XWORKtoPAGE(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_PAGEtoCOMP(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_COMPtoPAGE(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_PAGEtoDISP(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_DISPtoPAGE(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_WORKtoSCALE(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_SCALEtoWORK(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_PAGEtoSCALE(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_SCALEtoPAGE(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_SCALEtoDISP(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_DISPtoSCALE(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_WORKtoDISP(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_DISPtoWORK(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_XWORKtoDISP(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_DISPtoXWORK(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
// Takes no map, so the ratio between these two spaces cannot depend on a page's resolution or a
// view's scale.
VX_EXPORT int32_t MPL_XWORKtoWORK(const MPL_Rect* src, MPL_Rect* dst);
VX_EXPORT int32_t MPL_WORKtoXWORK(const MPL_Rect* src, MPL_Rect* dst);
VX_EXPORT int32_t MPL_WORKtoCOMPneg(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_WORKtoCOMP(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_COMPtoWORK(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map);

// ---- Double rectangle conversions ----
VX_EXPORT int32_t MPL_WORKtoPAGEF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_PAGEtoWORKF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_XWORKtoPAGEF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_PAGEtoDISPF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_WORKtoSCALEF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_SCALEtoWORKF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_SCALEtoDISPF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_PAGEtoSCALEF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_SCALEtoPAGEF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_DISPtoSCALEF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_WORKtoCOMPF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_WORKtoCOMPnegF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_COMPtoWORKF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_WORKtoDISPF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_DISPtoWORKF(const MPL_FRect* src, MPL_FRect* dst, const MPL_Map* map);
// The source is an integer MPL_Rect, while the other conversions in this group read an MPL_FRect.
VX_EXPORT int32_t MPL_XWORKtoDISPF(const MPL_Rect* src, MPL_FRect* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_XWORKtoWORKF(const MPL_FRect* src, MPL_FRect* dst);

// ---- Points, ordinates and lengths ----
VX_EXPORT int32_t MPL_PT_WORKtoPAGE(const MPL_Point* src, MPL_Point* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_PT_PAGEtoWORK(const MPL_Point* src, MPL_Point* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_PT_WORKtoDISP(const MPL_Point* src, MPL_Point* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_PT_DISPtoWORK(const MPL_Point* src, MPL_Point* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_PT_XWORKtoDISP(const MPL_Point* src, MPL_Point* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_PT_XWORKtoDISPF(const MPL_Point* src, MPL_FPoint* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_fPT_XWORKtoDISP(double x, double y, double* outX, double* outY,
                                      const MPL_Map* map);
VX_EXPORT int32_t MPL_PT_DISPtoXWORK(const MPL_Point* src, MPL_Point* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_PT_XWORKtoWORK(const MPL_Point* src, MPL_Point* dst);
VX_EXPORT int32_t MPL_PT_WORKtoXWORK(const MPL_Point* src, MPL_Point* dst);
VX_EXPORT int32_t MPL_PT_DISPtoWIN(const MPL_Point* src, MPL_Point* dst);
VX_EXPORT int32_t MPL_PT_WINtoDISP(const MPL_Point* src, MPL_Point* dst);
VX_EXPORT int32_t MPL_ORD_XWORKtoWORK(int32_t v);
VX_EXPORT double MPL_ORD_XWORKtoWORKF(double v);
VX_EXPORT int32_t MPL_ORD_WORKtoXWORK(int32_t v);
VX_EXPORT int32_t MPL_ORD_PAGEtoWORK(int32_t v, const MPL_Map* map);
VX_EXPORT int32_t MPL_ORD_WORKtoPAGE(int32_t v, const MPL_Map* map);
VX_EXPORT int32_t MPL_DBL_XWORKtoWORK(const double* in, double* out);
VX_EXPORT int32_t MPL_DBL_WORKtoXWORK(const double* in, double* out);
VX_EXPORT int32_t MPL_DBL_PAGEtoWORK(const double* in, double* out, const MPL_Map* map);
VX_EXPORT int32_t MPL_DBL_WORKtoPAGE(const double* in, double* out, const MPL_Map* map);
// A length comes without an axis, although a map holds separate X and Y factors. Where these
// differ, convert end points instead of a length that runs along a particular axis.
VX_EXPORT int32_t MPL_SC_WORKtoDISP(int32_t length, const MPL_Map* map);
VX_EXPORT int32_t MPL_SC_DISPtoWORK(int32_t length, const MPL_Map* map);
VX_EXPORT int32_t MPL_SC_XWORKtoDISP(int32_t length, const MPL_Map* map);
VX_EXPORT double MPL_SC_XWORKtoDISPF(int32_t length, const MPL_Map* map);
VX_EXPORT int32_t MPL_SC_DISPtoXWORK(int32_t length, const MPL_Map* map);
VX_EXPORT int32_t MPL_fPT_DISPtoWORK(double x, double y, double* outX, double* outY,
                                     const MPL_Map* map);
VX_EXPORT int32_t MPL_fPT_WORKtoPAGE(double x, double y, double* outX, double* outY,
                                     const MPL_Map* map);
VX_EXPORT int32_t MPL_fPT_DISPtoPAGE(double x, double y, double* outX, double* outY,
                                     const MPL_Map* map);
VX_EXPORT int32_t MPL_fPT_XWORKtoWORK(double x, double y, double* outX, double* outY);
VX_EXPORT int32_t MPL_fPT_XWORKtoPAGE(double x, double y, double* outX, double* outY,
                                      const MPL_Map* map);

// ---- Window rectangles, display parameter records, map to map, polar ----
VX_EXPORT int32_t MPL_WINtoDISP(const MPL_WinRect* winRect, MPL_Rect* dispRect);
VX_EXPORT int32_t MPL_DISPtoWIN(const MPL_Rect* dispRect, MPL_WinRect* winRect);
// The _Info forms take a display parameter record instead of a map. The type is incomplete here,
// so this header's users can pass the pointer on but not read its fields or create one.
VX_EXPORT int32_t MPL_DISPtoPAGE_Info(const MPL_Rect* src, MPL_Rect* dst, const SEL_DSP* dsp);
VX_EXPORT int32_t MPL_PAGEtoDISP_Info(const MPL_Rect* src, MPL_Rect* dst, const SEL_DSP* dsp);
VX_EXPORT int32_t MPL_PT_DISPtoPAGE_Info(const MPL_Point* src, MPL_Point* dst,
                                         const SEL_DSP* dsp);
VX_EXPORT int32_t MPL_PT_PAGEtoDISP_Info(const MPL_Point* src, MPL_Point* dst,
                                         const SEL_DSP* dsp);
// Converts in place: the one rectangle is both source and result, so copy it first if the old
// coordinates are still needed. The map it comes from goes before the map it goes to.
VX_EXPORT int32_t MPL_MAPtoMAP(MPL_Rect* rect, const MPL_Map* fromMap, const MPL_Map* toMap);
VX_EXPORT int32_t MPL_XWORKtoPAGEtoXWORK(MPL_Rect* rect, const MPL_Map* fromMap,
                                         const MPL_Map* toMap);
VX_EXPORT int32_t MPL_PT_XWORKtoPAGEtoXWORK(MPL_Point* point, const MPL_Map* fromMap,
                                            const MPL_Map* toMap);
// The result comes last here, after the map, unlike the usual source, destination, map order.
VX_EXPORT int32_t MPL_PAGEtoWORKtoXWORK(const MPL_Rect* pageRect, const MPL_Map* map,
                                        MPL_Rect* out);
// With different X and Y scales both parts of a polar vector change. The vector (3, 4) has length
// 5 at about 53.1 degrees; doubling x alone gives (6, 4), length about 7.21 at about 33.7 degrees.
VX_EXPORT int32_t MPL_WORKPOLtoSCALEPOL(const MPL_Polar* src, MPL_Polar* dst, const MPL_Map* map);
VX_EXPORT int32_t MPL_WORKPOLtoSCALECART(const MPL_Polar* src, MPL_Point* dst,
                                         const MPL_Map* map);

// ---- Rectangle tools ----
VX_EXPORT MPL_Rect* MPL_Set_Init_iRect(MPL_Rect* rect);
VX_EXPORT MPL_Rect* MPL_InitDispRect(MPL_Rect* rect);
VX_EXPORT MPL_Rect* MPL_InitPageRect(MPL_Rect* rect);
VX_EXPORT MPL_Rect* MPL_InitWorkRect(MPL_Rect* rect);
VX_EXPORT MPL_FRect* MPL_Set_Init_fRect(MPL_FRect* rect);
VX_EXPORT int32_t MPL_PageRectSet(const MPL_Rect* rect);
VX_EXPORT int32_t MPL_WorkRectSet(const MPL_Rect* rect);
VX_EXPORT int32_t MPL_PageRectsEqual(const MPL_Rect* a, const MPL_Rect* b);
VX_EXPORT int32_t MPL_RectsEqual(const MPL_Rect* a, const MPL_Rect* b);
VX_EXPORT int32_t MPL_WorkRectsEqual(const MPL_Rect* a, const MPL_Rect* b);
// Updates mer in place and returns nothing, so a caller gets no failure signal. mer must hold a
// valid starting rectangle.
VX_EXPORT void MPL_AdjustMER(MPL_Rect* mer, const MPL_Rect* rect);
VX_EXPORT int32_t MPL_PtInRect(const MPL_Point* point, const MPL_Rect* rect);
VX_EXPORT int32_t MPL_RectInRect(const MPL_Rect* inner, const MPL_Rect* outer);
// Inclusive edges decide the border case: 0 to 9 and 9 to 20 share column 9, while 0 to 9 and 10
// to 20 share nothing.
VX_EXPORT int32_t MPL_RectsIntersect(const MPL_Rect* a, const MPL_Rect* b);
VX_EXPORT int32_t MPL_FindRectsIntersect(const MPL_Rect* a, const MPL_Rect* b, MPL_Rect* out);
// The result is a whole number, so the 1.41 between (0, 0) and (1, 1) cannot be returned exactly.
// When changing the arithmetic, note that the square of a difference above 46340 no longer fits in
// an int32_t.
VX_EXPORT int32_t MPL_DistPtToPt(const MPL_Point* p, const MPL_Point* q);
VX_EXPORT int32_t MPL_DistPtToRect(const MPL_Point* p, const MPL_Rect* rect);
VX_EXPORT int32_t MPL_CalcMidpoint(const MPL_Point* p, const MPL_Point* q, MPL_Point* out);
VX_EXPORT int32_t MPL_Intersect(const MPL_Map* map, const MPL_Rect* dispRect,
                                const MPL_Rect* pageRect);
VX_EXPORT int32_t MPL_PageIntersect(const MPL_Rect* rect, const MPL_Rect* objectRect);

// ---- Rotation codes and angles ----
VX_EXPORT int32_t MPL_RotAdd(int32_t a, int32_t b);
// Plain subtraction fails as well: 0 - 1 is -1, which has the mirror bit and every other bit set.
VX_EXPORT int32_t MPL_RotSub(int32_t a, int32_t b);
// Splits a code into its two parts. For code 6 the turns are 6 & 3 = 2, or 180 degrees, and 6 & 4
// is non-zero, so it is mirrored.
VX_EXPORT int32_t MPL_MPLRotToDeg(int32_t code, int32_t* degrees, int32_t* mirror);
// A code has room for quarter turns only, so an angle such as 45 degrees has no code of its own.
VX_EXPORT int32_t MPL_DegToMPLRot(int32_t degrees, int32_t mirror, int32_t* code);
// The rotation code is passed by address, not by value, in all four of these angle conversions.
VX_EXPORT int32_t MPL_ANG_WORKtoDISP(int32_t angle, const int32_t* code);
VX_EXPORT int32_t MPL_ANG_DISPtoWORK(int32_t angle, const int32_t* code);
VX_EXPORT int32_t MPL_XANG_WORKtoDISP(int32_t angle, const int32_t* code);
VX_EXPORT int32_t MPL_XANG_DISPtoWORK(int32_t angle, const int32_t* code);
VX_EXPORT int32_t MPL_NormalizeXAngle(int32_t angle);
VX_EXPORT int32_t MPL_NormalizeStartEndXAngles(int32_t* start, int32_t* end);

// ---- Scroll positions ----
VX_EXPORT int32_t MPL_GetXscrollPos(const SEL_DSP* dsp);
VX_EXPORT int32_t MPL_GetYscrollPos(const SEL_DSP* dsp);
VX_EXPORT int32_t MPL_GetXpagePos(const SEL_DSP* dsp, int32_t pos);
VX_EXPORT int32_t MPL_GetYpagePos(const SEL_DSP* dsp, int32_t pos);

// ---- Component and visible part ----
VX_EXPORT int32_t MPL_GetMER(MPL_Rect* out, const MPL_Map* map);
VX_EXPORT int32_t MPL_GetVIEW(MPL_Rect* out, const MPL_Map* map);
VX_EXPORT int32_t MPL_SCALEtoUNROT(const MPL_Rect* src, MPL_Rect* dst, const MPL_Map* map,
                                   int32_t exclusive);
VX_EXPORT int32_t MPL_GetSCC_SCD(const MPL_Rect* compRect, const MPL_Rect* dispRect,
                                 MPL_Rect* outComp, MPL_Rect* outDisp, const MPL_Map* map);
VX_EXPORT int32_t MPL_GetMER_DISP(MPL_Rect* dispRect, const MPL_Map* map);

// ---- Measures and units (mplmeas) ----
VX_EXPORT void MPL_XlatMEAStoMEAS(const MPL_Meas* src, MPL_Meas* dst, const MPL_Map* map);
VX_EXPORT void MPL_XlatMEAS2toMEAS2(const MPL_Meas2* src, MPL_Meas2* dst, const MPL_Map* map);
VX_EXPORT void MPL_XlatMEAS3toMEAS3(const MPL_Meas3* src, MPL_Meas3* dst, const MPL_Map* map);
VX_EXPORT void MPL_XlatMEAStoMEAS_DEV(const void* gui, const MPL_Meas* src, MPL_Meas* dst);
// The third argument is unused by its own name and only keeps the signature parallel to
// MPL_XlatMEAStoMEAS. No map reaches this function, so a page's resolution cannot affect the
// result.
VX_EXPORT void MPL_Srv_XlatMEAStoMEAS(const MPL_Meas* src, MPL_Meas* dst, const void* ignored);
VX_EXPORT double COM_MeasToInches(const MPL_Meas* measure, const MPL_Map* map);
VX_EXPORT int32_t MPL_CompareMEAS2toMEAS2(const MPL_Meas2* a, const MPL_Meas2* b);
// Resolutions convert the opposite way to lengths: 254 per inch becomes 100 per cm, a division by
// 2.54, whereas 1 inch becomes 2.54 cm, a multiplication.
VX_EXPORT void MPL_XlatRESNtoRESN(const MPL_Meas* src, MPL_Meas* dst, const MPL_Map* map);
VX_EXPORT void MPL_XlatRESN2toRESN2(const MPL_Meas2* src, MPL_Meas2* dst, const MPL_Map* map);
VX_EXPORT void MPL_XlatSTRtoMEAS(const char* text, int32_t unit, MPL_Meas* out);
// Text outputs of measures: at most this many bytes with the terminating zero.
#define MPL_MEAS_TEXT_SIZE 256
// A number text rewritten after clamping holds at most 81 bytes.
#define MPL_NUMBER_TEXT_SIZE 81

// text must hold MPL_NUMBER_TEXT_SIZE bytes: it is rewritten when the value is clamped.
VX_EXPORT void MPL_XlatSTRtoMEAS_Bounded(char* text, int32_t unit, MPL_Meas* out,
                                         int32_t lowPixels, int32_t highPixels,
                                         const MPL_Map* map);
// Each text output must hold MPL_MEAS_TEXT_SIZE bytes.
VX_EXPORT int32_t MPL_XlatMEAStoSTR(const MPL_Meas* measure, char* text);
// No buffer length is passed, so the callee cannot notice a buffer that is too small.
VX_EXPORT int32_t MPL_XlatMEAStoSTR_MEAS(const MPL_Meas* measure, char* text);
VX_EXPORT int32_t MPL_XlatMEAS2toSTR(const MPL_Meas2* pair, char* text);
VX_EXPORT int32_t MPL_XlatMEAS2toSTR_MEAS(const MPL_Meas2* pair, char* text);
VX_EXPORT int32_t MPL_XlatMEAS2toCOORDSTR_MEAS(const MPL_Meas2* pair, char* text);
VX_EXPORT const char* MPL_XlatUNITStoSTR(int32_t code);
VX_EXPORT int32_t MPL_XlatSTRtoUNITS(const char* text);
VX_EXPORT const char* MPL_XlatRESNtoSTR(int32_t code);
VX_EXPORT int32_t MPL_XlatSTRtoRESN(const char* text);

// ---- Transform service (mplsrvx) ----
VX_EXPORT MPL_Xform* MPL_Srv_AllocXform(void);
VX_EXPORT MPL_Matrix* MPL_Srv_AllocMatrix(void);
// Give it only whole blocks from MPL_Srv_AllocXform. The matrix is the first member of MPL_Xform,
// so &xform->matrix has the address of the whole record and must never go to MPL_Srv_FreeMatrix.
VX_EXPORT int32_t MPL_Srv_FreeXform(void* block);
VX_EXPORT int32_t MPL_Srv_FreeMatrix(void* block);
VX_EXPORT int32_t MPL_Set_Scale(double scale, double aspect, MPL_Xform* xform);
VX_EXPORT int32_t MPL_Set_Resolution(int32_t xRes, int32_t yRes, MPL_Xform* xform);
VX_EXPORT int32_t MPL_Set_Rotation(double angle, int32_t mirror, MPL_Xform* xform);
// Where an offset is applied changes its effect. For x = 10, offset 5 and scale 2, shifting first
// gives 30, and shifting after the scale gives 25.
VX_EXPORT int32_t MPL_Set_PreOffset(double x, double y, MPL_Xform* xform);
VX_EXPORT int32_t MPL_Set_PostOffset(double x, double y, MPL_Xform* xform);
VX_EXPORT int32_t MPL_Set_Xform(double preX, double preY, double scale, double aspect,
                                double angle, int32_t mirror, double postX, double postY,
                                MPL_Xform* xform);
VX_EXPORT int32_t MPL_Set_DISPOffset(const MPL_Rect* rect, int32_t width, int32_t height,
                                     MPL_Xform* xform);
VX_EXPORT int32_t MPL_Set_Dirty(int32_t flag, MPL_Xform* xform);
VX_EXPORT int32_t MPL_Get_ScaleXY(double* x, double* y, const MPL_Xform* xform);
VX_EXPORT int32_t MPL_Get_Rotation(MPL_XformRotation* out, const MPL_Xform* xform);
VX_EXPORT int32_t MPL_Get_Mirror(const MPL_Xform* xform);
// Both arguments are void*, so the compiler will not catch swapped or wrong pointers.
VX_EXPORT int32_t MPL_Get_Xform(void* a, void* b);
// Reads a whole transform but writes a bare matrix. A matrix whose 2x2 part has m00 * m11 - m01 *
// m10 equal to zero, such as 1, 2, 2, 4, cannot be inverted as a plane transform.
VX_EXPORT int32_t MPL_Srv_InvertMatrix(MPL_Matrix* out, const MPL_Xform* xform);
// The order of a and b matters: doubling and then adding 5 sends 3 to 11, the other way round
// sends it to 16.
VX_EXPORT int32_t MPL_Srv_MultXform(MPL_Xform* xform, const MPL_Matrix* a, const MPL_Matrix* b);
VX_EXPORT int32_t MPL_Srv_BuildMap(MPL_Xform* xform, const MPL_Matrix* a, const MPL_Matrix* b);
// The four outputs match the four numbers of the 2x2 part. The shift tx, ty has no output here, so
// read it from the matrix.
VX_EXPORT int32_t MPL_Srv_DecomposeMatrix(const MPL_Matrix* matrix, double* scaleX,
                                          double* scaleY, double* shear, double* angle);
VX_EXPORT int32_t MPL_Srv_iPtsEqual(const MPL_Point* p, const MPL_Point* q);
VX_EXPORT int32_t MPL_PtsEqual(const MPL_Point* p, const MPL_Point* q);
VX_EXPORT int32_t MPL_Srv_iRectsEqual(const MPL_Rect* a, const MPL_Rect* b);
VX_EXPORT int32_t MPL_Srv_iRectSet(const MPL_Rect* rect);
VX_EXPORT int32_t MPL_Cvt_iPt(const MPL_Point* src, MPL_Point* dst, const MPL_Xform* xform);
VX_EXPORT int32_t MPL_CvtInv_iPt(const MPL_Point* src, MPL_Point* dst, const MPL_Xform* xform);
VX_EXPORT int32_t MPL_Cvt_fPt(const MPL_FPoint* src, MPL_FPoint* dst, const MPL_Xform* xform);
VX_EXPORT int32_t MPL_CvtInv_fPt(const MPL_FPoint* src, MPL_FPoint* dst,
                                 const MPL_Xform* xform);
// An axis-aligned rectangle cannot hold one turned by a free angle. A square of side 10 turned by
// 45 degrees spans about 14.14 each way, so converting there and back need not give the original.
VX_EXPORT int32_t MPL_Cvt_iRect(const MPL_Rect* src, MPL_Rect* dst, const MPL_Xform* xform);
VX_EXPORT int32_t MPL_CvtInv_iRect(const MPL_Rect* src, MPL_Rect* dst, const MPL_Xform* xform);
VX_EXPORT int32_t MPL_Cvt_fRect(const MPL_FRect* src, MPL_FRect* dst, const MPL_Xform* xform);
VX_EXPORT int32_t MPL_CvtInv_fRect(const MPL_FRect* src, MPL_FRect* dst,
                                   const MPL_Xform* xform);
VX_EXPORT int32_t MPL_Cvt_fScalar(const double* src, double* dst, const MPL_Xform* xform);
VX_EXPORT int32_t MPL_CvtInv_fScalar(const double* src, double* dst, const MPL_Xform* xform);
// The Xlat functions take the destination first, the Cvt functions the source first. Swapped
// arguments still compile when both records are writable.
VX_EXPORT int32_t MPL_Xlat_IPOINT(MPL_Point* dst, const MPL_Point* src, const MPL_Matrix* m);
VX_EXPORT int32_t MPL_Xlat_FPOINT(MPL_FPoint* dst, const MPL_FPoint* src, const MPL_Matrix* m);
VX_EXPORT int32_t MPL_Xlat_IRECT(MPL_Rect* dst, const MPL_Rect* src, const MPL_Matrix* m);
VX_EXPORT int32_t MPL_Xlat_FRECT(MPL_FRect* dst, const MPL_FRect* src, const MPL_Matrix* m);
VX_EXPORT int32_t MPL_Cvt_PT_Center(MPL_FPoint* point, const MPL_Xform* xform);

// ---- 3D matrices and vectors (mpl3d) ----
VX_EXPORT int32_t MPL_MTX3D_Init(MPL_Matrix3D* m);
VX_EXPORT int32_t MPL_MTX3D_Copy(const MPL_Matrix3D* src, MPL_Matrix3D* dst);
// The 2D helpers work on a bare double pointer, not on MPL_Matrix, so the compiler checks neither
// the number of elements nor their layout.
VX_EXPORT int32_t MPL_MTX2D_Copy(const double* src, double* dst);
VX_EXPORT int32_t MPL_MTX2D_Init(double* m);
VX_EXPORT int32_t MPL_MTX3D_IsIdentityMatrix(const MPL_Matrix3D* m);
VX_EXPORT int32_t MPL_MTX2D_IsIdentityMatrix(const double* m);
// With column vectors, the product a times b applies b to a point first and then a.
VX_EXPORT int32_t MPL_MTX3D_Mul(const MPL_Matrix3D* a, const MPL_Matrix3D* b, MPL_Matrix3D* c);
VX_EXPORT int32_t MPL_MTX3D_Trn(const MPL_Matrix3D* src, MPL_Matrix3D* dst);
// Works in place, so keep a copy if the original matrix is still needed.
VX_EXPORT int32_t MPL_MTX3D_Inv(MPL_Matrix3D* m);
VX_EXPORT int32_t MPL_MTX3D_SetRotate(MPL_Matrix3D* m, double rx, double ry, double rz);
// The angle is in degrees. The axis needs a non-zero length, since a zero vector names no
// direction.
VX_EXPORT int32_t MPL_MTX3D_SetRotateByAxis(MPL_Matrix3D* m, const MPL_Vec3* axis,
                                            double degrees);
VX_EXPORT int32_t MPL_MTX3D_SetRotateByPoints(MPL_Matrix3D* m, const MPL_Vec3* from,
                                              const MPL_Vec3* to);
VX_EXPORT int32_t MPL_MTX3D_SetScale(MPL_Matrix3D* m, double sx, double sy, double sz);
VX_EXPORT int32_t MPL_MTX3D_SetShift(MPL_Matrix3D* m, double dx, double dy, double dz);
// With an identity matrix whose m[0][3] is 10, the point (1, 2, 3) goes to (11, 2, 3).
VX_EXPORT int32_t MPL_MTX3D_PtMul(const MPL_Matrix3D* m, const MPL_Vec3* src, MPL_Vec3* dst);
VX_EXPORT int32_t MPL_MTX3D_BoxMul(const MPL_Matrix3D* m, const MPL_Box3D* src, MPL_Box3D* dst);
VX_EXPORT int32_t MPL_MTX3D_TransposeAndFlatten(const MPL_Matrix3D* m, double* flat);
VX_EXPORT int32_t MPL_MTX3D_TransposeAndUnflatten(const double* flat, MPL_Matrix3D* m);
VX_EXPORT void MPL_MTX3D_Decompose(const MPL_Matrix3D* m, double* scale, MPL_Vec3* angles,
                                   MPL_Vec3* shift);
VX_EXPORT double MPL_VectorMagnitude(const MPL_Vec3* v);
// Works in place: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A zero vector has no direction
// to keep.
VX_EXPORT int32_t MPL_VectorNormalize(MPL_Vec3* v);
// The result sits between the point and the plane in the argument list.
VX_EXPORT int32_t MPL_ProjectPointToPlane(const MPL_Vec3* p, MPL_Vec3* out,
                                          const MPL_Plane* plane);
VX_EXPORT int32_t MPL_DistPointToPlane(const MPL_Vec3* p, double a, double b, double c, double d,
                                       double* out);
// p1 and p2 must differ, because two equal points do not define a line.
VX_EXPORT int32_t MPL_DistPointToLine(const MPL_Vec3* p1, const MPL_Vec3* p2, const MPL_Vec3* q,
                                      double* out);
// A line whose direction is at right angles to (a, b, c) runs parallel to the plane and has no
// single crossing point, so out cannot hold a meaningful one in that case.
VX_EXPORT int32_t MPL_IntersectLineAndPlane(double x1, double y1, double z1, double x2,
                                            double y2, double z2, MPL_Vec3* out, double a,
                                            double b, double c, double d, char* code);
// The [2] in these parameters is only documentation: they are plain pointers, and the compiler
// need not reject a shorter array.
VX_EXPORT int32_t MPL_DISPtoMODEL(const MPL_Rect* rect, const MPL_View3D* view,
                                  const int32_t point[2], double out[2]);
VX_EXPORT int32_t MPL_MODELtoDISP(const void* ignored, const MPL_View3D* view,
                                  const double in[2], int32_t out[2]);

VX_END_DECLS
