// What the raster load and the raster painting share: the load pipeline builder, and the
// preview calls the load makes of the painting module.
#pragma once

#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/obj.h"
#include "vx/rsl.h"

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

extern "C" {
// Filled by the painting module; the load goes without them while they are absent.
OBJ_Object* pil_LoadWithPreview(OBJ_Object* file, OBJ_Object* header) __attribute__((weak));
int32_t PIL_BuildPrevRast(OBJ_Object* chain, int32_t negative, int32_t dcOnly, int32_t depth)
    __attribute__((weak));
}
