// The interactive crop and deskew of a document window: their steps as the input entries and
// the paint path reach them, and what tests read of their module state.
#pragma once

#include <cstdint>

#include "vx/obj.h"
#include "vx/types.h"
#include "vx/mpl.h"

namespace vx::views {

// The input entries' crop and deskew steps (OVERLAY_*); the deskew move answers -7301 while
// no first point is set, letting the event go on.
int32_t CropOverlayInput(int32_t step, OBJ_Object* docwin, int32_t x, int32_t y);
int32_t DeskewOverlayInput(int32_t step, OBJ_Object* docwin, int32_t x, int32_t y);

// A window pixel as work units of the map, and back (the map may be NULL: the same numbers).
MPL_Point WinToWork(const MPL_Map* map, int32_t x, int32_t y);
MPL_Point WorkToWin(const MPL_Map* map, const MPL_Point& work);

// A fixed crop frame wider than the widest allowed is scaled down to it, keeping its
// proportions.
void FitCropFrame(int32_t* w, int32_t* h, int32_t widest);

// The crop mode as it stands.
struct CropView {
    int32_t frameW, frameH;
    bool fixed, dragging;
    int32_t slot;
};
CropView CropState();

// The deskew angle of a line between two work points, measured against the largest angle
// worth correcting: 0 with the angle, or the error code (-4578 for a line of no length,
// -4577 for one steeper than the largest angle both ways), its message shown.
int32_t DeskewLineAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double largest, double* angle);

// The typed angle of the deskew dialog: spaces dropped, read in the engine's own number
// form whatever the locale.
double ParseDeskewAngle(const char* text);

} // namespace vx::views

VX_BEGIN_DECLS

// Starts (or ends) crop mode: 0; -2 when a fixed frame was not had (its size dialog cancelled).
VX_EXPORT int32_t VIW_CropUser(OBJ_Object* docwin, OBJ_Object* page, int32_t command);
VX_EXPORT int32_t VIW_CropLeftMouseDown(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT int32_t VIW_CropMouseMove(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT int32_t VIW_CropLeftMouseUp(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT int32_t VIW_CropPaint(OBJ_Object* docwin);
VX_EXPORT void VIW_CropCancel(OBJ_Object* docwin);
VX_EXPORT int32_t VIW_CropCursorSlot(void);

VX_EXPORT int32_t VIW_DeskewUI(OBJ_Object* docwin, OBJ_Object* page);
VX_EXPORT double* VIW_DeskewAngle(double* out);
VX_EXPORT int32_t VIW_DeskewLeftMouseDown(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT int32_t VIW_DeskewMouseMove(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT void VIW_DeskewPaint(OBJ_Object* docwin);
VX_EXPORT void VIW_DeskewCancel(OBJ_Object* docwin);

VX_EXPORT int32_t CSU_UtilCrop(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_UtilCropSet(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_UtilCropShift(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_UtilCropStandard(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_UtilDeskewUI(OBJ_Object* window, OBJ_Object* page);

VX_END_DECLS
