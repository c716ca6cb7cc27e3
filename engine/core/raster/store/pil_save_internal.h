// The raster save's shared steps: the new header's life, padding, header writes and
// rewrites (pil_save_header.cpp), the data stages (pil_save.cpp) and the preview writer
// (pil_save_preview.cpp).
#pragma once

#include <cstdint>

#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/obj.h"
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

// The mark library's save with page operations runs the same steps: exported with C linkage.
VX_BEGIN_DECLS

// A copy of the header object for the family, resolutions of 0 set to 200; NULL on failure.
VX_EXPORT OBJ_Object* pil_CreateHeader(OBJ_Object* header, int32_t family);
// Writes the header at the file's position; the first strip offset becomes the position
// after it, from the header position.
VX_EXPORT int32_t pil_SaveHeader(Header* header, OBJ_Object* file, int64_t headerPosition);
// Pads the image for the format with a clip stage when it needs more than it has.
VX_EXPORT int32_t pil_ClipHeader(PipeLine* pipeline, Header* header, int32_t* lines, int32_t* width, int32_t form);
// Fixes offsets and byte counts after the data and writes the header again; the data start
// is where the data began, from the header position.
VX_EXPORT int32_t pil_RewriteHeader(Header* header, OBJ_Object* file, int64_t headerPosition, int64_t dataStart,
                          int32_t rewrite);
// Adds the stages that code the pipeline's current form for the header's sub-format and
// write it; strip tables the index stage fills come back through offsets and counts.
VX_EXPORT int32_t pil_SaveData(PipeLine* pipeline, Header* header, int32_t* lines, int32_t* width, int32_t* cancelled,
                     int32_t form, OBJ_Object* file, OBJ_Object** outStore, int32_t progress, const char* name,
                     int32_t* offsets, int32_t* counts);
// Appends the reduced copy of the image and rewrites the header for it.
VX_EXPORT int32_t pil_WritePreviewImage(OBJ_Object* header, OBJ_Object* file, OBJ_Object* stores, int32_t progress);

VX_END_DECLS
