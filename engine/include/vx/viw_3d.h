// 3D navigation's pure parts: the virtual trackball and the records the 3D exchange
// plug-in takes for markups and picks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vx/en3d.h"
#include "vx/obj.h"
#include "vx/types.h"

namespace vx::views {

struct Trackball {
    int32_t width = 0, height = 0;
    int32_t lastX = 0, lastY = 0;
    double size = 2.0;
    double quaternion[4] = {0, 0, 0, 1};  // x, y, z, w
};

// The window size, no rotation and the size 2.0.
void TrackballInit(Trackball& t, int32_t width, int32_t height);
// A solid-model file whose conversion is not deferred: its kernel draws and picks.
bool SolidModel(OBJ_Object* page);
// The drag's starting point.
void TrackballStart(Trackball& t, int32_t x, int32_t y);
// One drag step to (x, y): false, matrix untouched, when the point did not move; else the
// 4 x 4 row-order rotation of the step and the point becomes the last one.
bool TrackballStep(Trackball& t, int32_t x, int32_t y, double matrix[16]);

// The markup event record (48 bytes, little-endian): window object id, event, phase, x, y.
constexpr size_t kMarkupRecordSize = 48, kPickRecordSize = 56;
void MarkupRecord(uint8_t out[kMarkupRecordSize], uint32_t docwinId, int32_t event, int32_t phase, double x,
                  double y);
// The pick record (56 bytes): 6, the window's object id, -1, then x and y at 28 and 32.
void PickRecord(uint8_t out[kPickRecordSize], uint32_t docwinId, int32_t x, int32_t y);

// The automatic spin's timer period: the map's period in seconds as whole milliseconds, the
// same at the start and at every re-arm (0 for a period that is not positive).
uint32_t SpinPeriodMs(float seconds);
// Whether the frame's child at `index` may spin, `spinning` telling for each child in order
// whether its page spins: at most the first two spinning children turn (every window when
// the frame has none).
bool MaySpin(const std::vector<bool>& spinning, size_t index);

// What navigation reads of a page's 3D view record (vx/en3d.h).
using View3DHead = E3D_View3DHead;
// out = a x b, row order (out may not alias either).
void MultiplyMatrix3D(const double a[16], const double b[16], double out[16]);
// T(c) x m x T(-c): m about the point c.
void AboutCentre(const double m[16], double cx, double cy, double cz, double out[16]);
// The change that undoes the model's translation and its scale (1 / the length of its first
// column), the scale applied after the translation; false for a degenerate model.
bool FitMatrix(const double model[16], double out[16]);

// The page's 3D model matrix replaced by `matrix` x itself (once per 3D layer of the page),
// the maps set and the window redrawn; only in 3D display mode.
void Apply3DMatrix(OBJ_Object* docwin, const double matrix[16]);
// The 3D message handler of a document window in 3D display mode: 1 when it took the message.
int32_t Handle3DMessage(VXHANDLE window, uint32_t message, VXWPARAM wp, VXLPARAM lp, OBJ_Object* docwin);
void Dispatch3DInput(OBJ_Object* docwin, uint32_t message, VXWPARAM wp, VXLPARAM lp);
// Kills the window's spin timer (the window goes, or its page stops spinning).
void StopAutoSpin(OBJ_Object* docwin);

} // namespace vx::views

VX_BEGIN_DECLS
VX_EXPORT void VIW_3DLeftMouseDown(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT void VIW_3DLeftMouseUp(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT void VIW_3DMouseMove(OBJ_Object* docwin, int32_t keys, VXLPARAM point);
VX_EXPORT void VIW_3DMouseMoveLeftDown(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT void VIW_3DRotateByMatrix(OBJ_Object* docwin, const double* matrix);
// The model moved by (dx, dy, dz), turned about its centre by three angles in degrees (about
// x, y and z), or scaled by a factor (the zoom mode becomes 2).
VX_EXPORT void VIW_3DTranslate(OBJ_Object* docwin, double dx, double dy, double dz);
VX_EXPORT void VIW_3DRotate(OBJ_Object* docwin, double x, double y, double z);
VX_EXPORT void VIW_3DScale(OBJ_Object* docwin, double factor);
VX_EXPORT int32_t VIW_3DScaleFit(OBJ_Object* docwin, int32_t mode);
VX_EXPORT void VIW_trackball_Init(int32_t width, int32_t height);
VX_EXPORT void VIW_trackball_Resize(int32_t width, int32_t height);
VX_EXPORT int32_t VIW_IsTrBal_Initialized(void);
// (Re)starts the window's spin timer (4660) when the page spins (view property 54): one
// period of the window's spin after now. Answers 0.
int32_t viw_StartAutoSpin(OBJ_Object* docwin, OBJ_Object* page);
// The spin timer's step: the model turned by the window's spin matrix when the window may
// spin, and the timer armed again.
void viw_SpinTimerProc(VXHANDLE window, uint32_t message, uintptr_t id, uint32_t time);
// 1 when the window may spin: at most the first two spinning children of the frame turn.
int32_t viw_MaySpin(VXHANDLE window);
VX_END_DECLS
