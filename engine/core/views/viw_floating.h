// The floating windows that follow a document window: the detail window (object type 390,
// class "Vexilor:DetailClass").
#pragma once

#include <cstdint>

#include "views/viw_internal.h"

#define DTL_DETAIL_CLASS "Vexilor:DetailClass"

// The detail window's popup commands.
enum {
    DTL_CMD_ONE_TO_ONE = 1388,
    DTL_CMD_MAGNIFY = 1389,
    DTL_CMD_REDUCE = 1390,
    DTL_CMD_HELP = 1391,
    DTL_CMD_FREEZE = 1392,
};

namespace vx::views {

// The document window a floating window follows (NULL when none).
OBJ_Object* FloatingLink(OBJ_Object* floating);
// The renderer's window data of a detail window.
void* DetailRenderWindow(OBJ_Object* detail);
// What tests read of a detail window: its scale, slider position and frozen flag.
double DetailScale(OBJ_Object* detail);
int32_t DetailSlider(OBJ_Object* detail);
bool DetailFrozen(OBJ_Object* detail);

} // namespace vx::views

VX_BEGIN_DECLS

// Opens the detail window over the active document window, or closes the open one: 1, or 0
// when it could not be made.
VX_EXPORT int32_t DTL_DetailWin(VXHANDLE owner);
VX_EXPORT VXLPARAM DTL_DetailWndProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
VX_EXPORT VXSTATUS DTL_CreateDetailwin(VXHANDLE window, OBJ_Object** detail);
VX_EXPORT VXSTATUS DTL_DocwinCleanup(OBJ_Object* detail);
VX_EXPORT VXLPARAM DTL_GetProperty(OBJ_Object* detail, int32_t id);
VX_EXPORT VXSTATUS DTL_SetProperty(OBJ_Object* detail, int32_t id, VXLPARAM value);
// Popup menu 2 of the UI configuration at a client point.
VX_EXPORT int32_t DTL_RightMouseDown(VXHANDLE window, int32_t x, int32_t y);
// Moves the point shown to a document window's display point (nothing while frozen).
VX_EXPORT void DTL_SetCursorPsn(OBJ_Object* docwin, int32_t x, int32_t y);
// The slider: position p is the scale 1.15^(55 - p); a scale's position, within 0 and 110.
VX_EXPORT double DTL_ScaleOfSlider(int32_t position);
VX_EXPORT int32_t DTL_SliderOfScale(double scale);

VX_END_DECLS
