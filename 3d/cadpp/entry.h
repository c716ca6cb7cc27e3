// The library's entries under their own names (the plug-in exports them as CADPP_ names).
#pragma once

#include "cadpp.h"

namespace cadpp {

// Declares the calls that create, convert and free geometry through opaque handles. Startup must
// succeed before the others do any work, and Shutdown ends the life of every handle still held.
// Startup and the Free calls answer 0 for success and 1 for failure.
int32_t Startup(void* client, void** memory, void** files, const char* environment);
void Shutdown(void);
void* CreateCartesianPoint(double x, double y, double z);
void* CreateDirection(double x, double y, double z);
void* CreateCartesianPointsArray(int32_t n, const double* p);
void* CreateAxis1Placement(void* point, void* direction);
void* CreateAxis2Placement(void* point, void* axis, void* reference);
int32_t FreeCartesianPoint(void* h);
int32_t FreeDirection(void* h);
// The count is ignored; the handle alone identifies the array.
int32_t FreeCartesianPointsArray(int32_t, void* h);
int32_t FreeAxis1Placement(void* h);
int32_t FreeAxis2Placement(void* h);
int32_t FreeObj(void* h);
void* CreateMinimalObj(int32_t type, const E3D_CadCell* run);
void* CreateMinimalBSplCurveObjFromIGESEnt112(void* n, void* breaks, void* coefficients);
void* CreateMinimalBSplSurfObjFromIGESEnt114(void* m, void* n, void* u, void* v, void* patches);
void* CreateMinimalBSplSurfObjFromIGESEnt118(void* a, void* b, void* form, void* dirflg);
int32_t ConvertMinimalObjToVexilor(void* handle, E3D_Medium* t);

}  // namespace cadpp
