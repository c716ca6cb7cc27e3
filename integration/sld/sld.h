// The slider library: the trackbar control as a slider for the shared dialogs, which link it.
#pragma once

#include <stdint.h>

#include "vx/types.h"

// A slider's description; flags bit 0: x, y, width and height are dialog units.
typedef struct SliderDesc {
    VXHANDLE parent;
    uint32_t id;
    uint32_t style;
    int32_t x, y, width, height;
    uint32_t flags;
} SliderDesc;

VX_BEGIN_DECLS
VX_EXPORT VXHANDLE SLD_CreateSlider(const SliderDesc* desc);
VX_EXPORT int32_t SLD_SetScrollPos(VXHANDLE window, int32_t unused, int32_t position, int32_t redraw);
VX_EXPORT int32_t SLD_GetScrollPos(VXHANDLE window, int32_t unused);
VX_EXPORT int32_t SLD_SetScrollRange(VXHANDLE window, int32_t unused, int32_t minimum, int32_t maximum, int32_t redraw);
VX_EXPORT int32_t SLD_GetScrollRange(VXHANDLE window, int32_t unused, int32_t* minimum, int32_t* maximum);
VX_EXPORT int32_t SLD_AbortScroll(VXHANDLE window);
VX_EXPORT int32_t SLD_SetPageSize(VXHANDLE window, int32_t unused, int32_t size);
VX_END_DECLS
