// What the raster load and the raster painting share: the load pipeline builder, and the
// preview calls the load makes of the painting module (raster/render/pil_preview.h).
#pragma once

#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/obj.h"
#include "vx/rsl.h"
#include "raster/render/pil_preview.h"

// Builder flags.
enum {
    PIL_BUILD_DECODE_TOO = 0x2, // after storing CCITT data coded, decode it here as well
};

// Builds the stages that read, decode and store the header's image. Answers the form at the
// current node (TBL 4, 8BIT 5, 4BIT 7, PLANES 8, NTBL 1, G4SS 19, JPEG 17/21, 0 for coded
// data stored without a decoding branch, 255 for a depth without a colour tail) or -1.
// Without a store slot nothing is stored and CCITT data is decoded.
int32_t pil_BuildLoadPipeline(OBJ_Object* file, OBJ_Object* header, PipeLine* pipeline,
                              RSL_Rect* rect, int32_t* length, int32_t* width, int32_t flags,
                              OBJ_Object** store, int32_t* cancel);
