// Calls shared by the raster painting files.
#pragma once

#include "pil_paint.h"
#include "vx/rsl.h"

namespace vx::pil {

// The update rectangle of a display record (display coordinates, inclusive).
MPL_Rect UpdateRect(const SEL_DSP* display);
// The stage chain behind pil_ResizeRaster; *empty is set when the update rectangle misses
// the store, which is nothing to paint rather than a failure.
PipeLine* BuildResize(SEL_CLOR* target, SEL_CLOR* shown, SEL_CLOR* source, OBJ_Object* store,
                      OBJ_Object* header, MPL_Map* map, SEL_DSP* display, int32_t depth, int32_t progress,
                      bool* empty);
// A colour preview written during a display joins its base store's chain once the pump
// succeeded, else it is destroyed.
void HandOverPreview(bool pumped);
void LogNoPipeline(int32_t routine);
// The cancel word of the progress stages of painting.
int32_t* CancelWord();

} // namespace vx::pil
