// The paste entries: drawing a raster paste element and its raster portion in the engine's
// vector and drawing files; exported with C linkage, reached through the core's stubs.
#pragma once

#include "vx/eel.h"
#include "vx/hel.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/sel_os.h"
#include "vx/types.h"

VX_BEGIN_DECLS

// A bare G4 stream from the handle's position to its end, kept coded in a new store of
// `length` lines of `width` pixels; NULL when the stream does not give those lines.
VX_EXPORT OBJ_Object* iPIL_PasteV2Read(OBJ_Object* handle, int32_t length, int32_t width);
// A whole raster file at the handle's position into the element (raster, colours,
// resolutions, orientation); -1 and no raster when nothing loaded.
VX_EXPORT int32_t iPIL_PasteV3Read(OBJ_Object* handle, EEL_PASTE* paste);
VX_EXPORT int32_t iPIL_PasteV3ReadV3(OBJ_Object* handle, EEL_PASTE* paste);
// The element's raster as TIFF (1 and 8 bits) or JFIF (24 bits, turned as shown); the
// element is left as it was. The handle stands at its end afterwards.
VX_EXPORT int32_t iPIL_PasteWrite(OBJ_Object* handle, EEL_PASTE* paste);
VX_EXPORT int32_t iPIL_PasteV3Write(OBJ_Object* handle, EEL_PASTE* paste);

VX_END_DECLS

namespace vx::mark {
// A new plane store of the raster as its header's rotation and mirror show it (the header's
// sizes exchanged for a quarter turn); NULL when nothing needs turning or it cannot be read.
OBJ_Object* pil_BakePasteOrientation(OBJ_Object* raster, Header* header);
} // namespace vx::mark
