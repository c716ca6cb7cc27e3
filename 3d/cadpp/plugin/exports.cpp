// The plug-in's C entries: each hands its arguments to the library's own.
#include "cadpp.h"
#include "entry.h"
#include "vx/types.h"

// Forwards C calls one for one to the cadpp functions, keeping no state and checking nothing here.
// Startup has to succeed before any creation returns a handle. The caller then builds placements
// and objects from the points and directions it made, converts them, and frees each handle with
// the call for its kind.
VX_BEGIN_DECLS

VX_EXPORT int32_t CADPP_Startup(void* client, void** memory, void** files, const char* environment) { return cadpp::Startup(client, memory, files, environment); }
// Also frees the objects whose handles are still held, so none of them may be used afterwards.
VX_EXPORT void CADPP_Shutdown(void) { cadpp::Shutdown(); }
VX_EXPORT void* CADPP_CreateCartesianPoint(double x, double y, double z) { return cadpp::CreateCartesianPoint(x, y, z); }
VX_EXPORT void* CADPP_CreateDirection(double x, double y, double z) { return cadpp::CreateDirection(x, y, z); }
VX_EXPORT void* CADPP_CreateCartesianPointsArray(int32_t n, const double* p) { return cadpp::CreateCartesianPointsArray(n, p); }
VX_EXPORT void* CADPP_CreateAxis1Placement(void* point, void* direction) { return cadpp::CreateAxis1Placement(point, direction); }
VX_EXPORT void* CADPP_CreateAxis2Placement(void* point, void* axis, void* reference) { return cadpp::CreateAxis2Placement(point, axis, reference); }
VX_EXPORT int32_t CADPP_FreeCartesianPoint(void* h) { return cadpp::FreeCartesianPoint(h); }
VX_EXPORT int32_t CADPP_FreeDirection(void* h) { return cadpp::FreeDirection(h); }
VX_EXPORT int32_t CADPP_FreeCartesianPointsArray(int32_t a0, void* h) { return cadpp::FreeCartesianPointsArray(a0, h); }
VX_EXPORT int32_t CADPP_FreeAxis1Placement(void* h) { return cadpp::FreeAxis1Placement(h); }
VX_EXPORT int32_t CADPP_FreeAxis2Placement(void* h) { return cadpp::FreeAxis2Placement(h); }
VX_EXPORT int32_t CADPP_FreeObj(void* h) { return cadpp::FreeObj(h); }
VX_EXPORT void* CADPP_CreateMinimalObj(int32_t type, const E3D_CadCell* run) { return cadpp::CreateMinimalObj(type, run); }
VX_EXPORT void* CADPP_CreateMinimalBSplCurveObjFromIGESEnt112(void* n, void* breaks, void* coefficients) { return cadpp::CreateMinimalBSplCurveObjFromIGESEnt112(n, breaks, coefficients); }
// The counts m and n travel as integers in the pointer values; u, v and patches are real
// addresses.
VX_EXPORT void* CADPP_CreateMinimalBSplSurfObjFromIGESEnt114(void* m, void* n, void* u, void* v, void* patches) { return cadpp::CreateMinimalBSplSurfObjFromIGESEnt114(m, n, u, v, patches); }
// Here a and b are curve handles, while form and dirflg are small integers carried in the
// pointers.
VX_EXPORT void* CADPP_CreateMinimalBSplSurfObjFromIGESEnt118(void* a, void* b, void* form, void* dirflg) { return cadpp::CreateMinimalBSplSurfObjFromIGESEnt118(a, b, form, dirflg); }
// Leaves the object alive: it can be converted again and must still be freed.
VX_EXPORT int32_t CADPP_ConvertMinimalObjToVexilor(void* handle, E3D_Medium* t) { return cadpp::ConvertMinimalObjToVexilor(handle, t); }

VX_END_DECLS
