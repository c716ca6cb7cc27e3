// The paste entries: drawing a raster paste element and its raster portion in the engine's
// vector and drawing files; exported with C linkage, reached through the core's stubs.
#pragma once

#include "vx/eel.h"
#include "vx/hel.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/sel_bmap.h"
#include "vx/sel_os.h"
#include "vx/types.h"

VX_BEGIN_DECLS

// The element's raster drawn into the target's device context as the view shows it; -1 for
// no element or raster and when drawing failed. The element is as it was afterwards.
VX_EXPORT int32_t iPIL_Paste(void* target, MPL_Map* map, EEL_PASTE* paste, uint32_t foreground, SEL_DSP* display);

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
// The raster operation of a paste: 0 for the transparent blit.
uint32_t pil_PasteOperation(int32_t transparency, int32_t pasteMode, int32_t colourMode, int32_t invert);
// The point turned about the centre by tenths of a degree, clockwise on the display.
void pil_RotatePointTenths(int32_t angle, const EEL_POINT* centre, EEL_POINT* point);
// A new 1-bit bitmap: a pixel is 1 where each colour component reaches the threshold.
SEL_BMAP* pil_BitmapToMono(const SEL_BMAP* bitmap, int32_t threshold);
int32_t pil_PasteUpright(void* target, MPL_Map* view, EEL_PASTE* paste, uint32_t foreground, SEL_DSP* display);
int32_t pil_PasteBilevelRotated(void* target, MPL_Map* view, EEL_PASTE* paste, uint32_t foreground, SEL_DSP* display,
                                int32_t angle);
int32_t pil_PasteColourRotated(void* target, MPL_Map* view, EEL_PASTE* paste, uint32_t foreground, SEL_DSP* display);
int32_t pil_PasteUprightMirrored(void* target, MPL_Map* view, EEL_PASTE* paste, uint32_t foreground, SEL_DSP* display,
                                 bool mirrorX, bool mirrorY);
} // namespace vx::mark
