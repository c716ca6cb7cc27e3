// The region commands of the window's context menu; the rectangle is in window pixels.
#pragma once

#include <cstdint>

#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/types.h"

VX_BEGIN_DECLS
VX_EXPORT int32_t iEDT_CutRegion(OBJ_Object* docwin, OBJ_Object* page, const MPL_WinRect* rect);
VX_EXPORT int32_t iEDT_CopyRegion(OBJ_Object* docwin, OBJ_Object* page, const MPL_WinRect* rect);
VX_EXPORT int32_t iEDT_SelectObjectsInRegion(OBJ_Object* docwin, OBJ_Object* page, const MPL_WinRect* rect);
VX_EXPORT int32_t iEDT_DeselectObjectsInRegion(OBJ_Object* docwin, OBJ_Object* page, const MPL_WinRect* rect);
VX_END_DECLS
