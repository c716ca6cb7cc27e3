// Unit and coordinate conversions between the API's units, proportional coordinates and the
// engine's page coordinates (1,200 a inch). Out values are written only on success.
#pragma once

#include <cstdint>

#include "vx/obj.h"
#include "vx/mpl.h"

// Declares the conversions that carry rectangles and points between callers and page coordinates.
// Rectangles are ordered first if needed, then converted; notify points pass through page
// coordinates unless pixels are wanted. Functions return 0 on success, and orientation 1 means
// that y has the opposite sign from the page.
VX_BEGIN_DECLS

VX_EXPORT void IUTL_OrderRect(double* x1, double* y1, double* x2, double* y2, int32_t orientation);
VX_EXPORT void IUTL_OrderRectInt(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, int32_t orientation);
// rect may be null, which leaves a check of the unit and the bounds.
VX_EXPORT int32_t IUTL_RectFromAPIUnits(MPL_Rect* rect, double x1, double y1, double x2, double y2, int32_t apiUnit,
                                        int32_t orientation);
VX_EXPORT int32_t IUTL_RectFromAPIUnitsInt(MPL_Rect* rect, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                           int32_t apiUnit, int32_t orientation);
VX_EXPORT int32_t IUTL_RectFromProportional(MPL_Rect* rect, OBJ_Object* object, int32_t x1, int32_t y1, int32_t x2,
                                            int32_t y2, int32_t orientation);
// A null rect is answered with the same invalid-units code as a bad unit.
VX_EXPORT int32_t IUTL_RectToAPIUnits(double* x1, double* y1, double* x2, double* y2, const MPL_Rect* rect,
                                      int32_t apiUnit, int32_t orientation);
// out must have room for two integers, x then y; unitType must be 0.
VX_EXPORT int32_t IUTL_ProportionalToXWork(const MPL_Rect* extent, int32_t unitType, int32_t x, int32_t y,
                                           int32_t* out);
VX_EXPORT int32_t IUTL_DisplayToPage(OBJ_Object* docwin, OBJ_Object* page, double x, double y, double* pageX,
                                     double* pageY);
VX_EXPORT int32_t IUTL_PageToProportional(double x, double y, OBJ_Object* docwin, OBJ_Object* page, double* outX,
                                          double* outY);
VX_EXPORT int32_t IUTL_PageToUnits(double x, double y, int32_t engineUnit, double* outX, double* outY);
// The reported unit comes from the configuration, not from the caller.
VX_EXPORT int32_t IUTL_MouseNotifyPoint(OBJ_Object* docwin, OBJ_Object* page, int32_t x, int32_t y, int32_t* outX,
                                        int32_t* outY);
VX_EXPORT int32_t IUTL_HotspotNotifyPoint(OBJ_Object* docwin, OBJ_Object* layer, double x, double y, int32_t* outX,
                                          int32_t* outY);

VX_END_DECLS
