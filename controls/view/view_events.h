// The view control file's event entries, which the core binds by name in the loaded file
// when the engine reports something that happened in a document window. Engine objects
// come as pointers; a window whose control is gone fires nothing.
#pragma once

#include <stdint.h>

#include "vx/types.h"

#define VIEW_EXPORT __attribute__((visibility("default")))

extern "C" {

VIEW_EXPORT int32_t iVIEWCTRL_FireUserScroll(VXLPARAM docwin);
VIEW_EXPORT int32_t iVIEWCTRL_FireUserZoom(VXLPARAM docwin);
VIEW_EXPORT int32_t iVIEWCTRL_FireChangePage(VXLPARAM docwin, VXLPARAM page);
VIEW_EXPORT int32_t iVIEWCTRL_FireClickVectorObject(VXLPARAM docwin, VXLPARAM layer, VXLPARAM object);
VIEW_EXPORT int32_t iVIEWCTRL_FirePrintComplete(VXLPARAM docwin, VXLPARAM state);
VIEW_EXPORT int32_t iVIEWCTRL_FireEditVectorObject(VXLPARAM docwin, VXLPARAM layer, VXLPARAM object);
// Point: two 32-bit values (MPL_Point) or none; data: a pointer to the data text or none.
VIEW_EXPORT int32_t iVIEWCTRL_FireHotspotHighlighted(VXLPARAM docwin, VXLPARAM layer, VXLPARAM point, VXLPARAM id,
                                                     VXLPARAM data, VXLPARAM highlighting);
VIEW_EXPORT int32_t iVIEWCTRL_FireHotspotActivated(VXLPARAM docwin, VXLPARAM layer, VXLPARAM point, VXLPARAM id,
                                                   VXLPARAM data);
VIEW_EXPORT int32_t iVIEWCTRL_FireSelectVectorObject(VXLPARAM docwin, VXLPARAM layer, VXLPARAM object);

} // extern "C"
