// The raster save's shared steps: the new header's life, padding, header writes and
// rewrites (pil_save_header.cpp), the data stages (pil_save.cpp) and the preview writer
// (pil_save_preview.cpp); the steps the mark library shares are in vx/pil.h.
#pragma once

#include <cstdint>

#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/obj.h"
#include "vx/pil.h"
#include "vx/rsl.h"

namespace vx::pilsave {

// File positions over the file layer, 64-bit.
int64_t Tell(OBJ_Object* file);
bool SeekTo(OBJ_Object* file, int64_t position);
int64_t EndOf(OBJ_Object* file);   // positions the file at its end

// The palette index nearest white; 255 for more than 8 bits.
int32_t WhiteIndex(const SEL_CLOR* colours);

// Whether the family is one of the TIFF directory writers (LSB, MSB, pyramid).
inline bool TiffFamily(int32_t family) { return family == 768 || family == 5120 || family == 12544; }

} // namespace vx::pilsave
