// The print and fax hand-off: a page as the window shows it, bilevel, coded and written as
// a whole raster file into an open file. Callers reach the entries through the core's stubs.
#pragma once

#include "vx/obj.h"
#include "vx/types.h"

VX_BEGIN_DECLS

// window: the document window (or page utility object) showing the page; header: the raster
// header object naming the format, which receives the sizes written and the colour map.
VX_EXPORT int32_t iPIL_QuorelPrint(OBJ_Object* window, OBJ_Object* file, OBJ_Object* header, OBJ_Object* pageOrLayer,
                                   int32_t* cancel, void* parentProgress);
VX_EXPORT int32_t iPIL_FileNetPrint(OBJ_Object* window, OBJ_Object* file, OBJ_Object* header, OBJ_Object* page,
                                    int32_t* cancel, void* parentProgress);
// The fax page is one fax line wide and eleven inches long. A print state's view lays it
// out: its display from the origin is the fax page, the page shown inside the update
// rectangle only (a tile, clear of margins and bands).
VX_EXPORT int32_t iPIL_QuorelFax(OBJ_Object* window, OBJ_Object* file, OBJ_Object* header, OBJ_Object* page,
                                 int32_t* cancel, void* parentProgress);

VX_END_DECLS
