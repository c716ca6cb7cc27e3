// The page operations a save applies on the way (PIL_SaveRastWithOperations): zoom and
// shift, a region kept in sight, overlay placement, colour balance, brightness, sharpening.
// A fixed record: the caller's page utilities fill it field by field in this order.
#pragma once

#include <stddef.h>

#include "vx/types.h"

typedef struct PIL_PageOps {
    int32_t referenceWidth, referenceHeight;   // units of the two offsets
    double zoom;                               // used above 0 up to 100: scale 1 + zoom / 10
    int32_t offsetX, offsetY;                  // in reference units
    int32_t unused1[2];
    int32_t deltaRed, deltaBlue, deltaGreen;   // in this order
    int32_t brightness;                        // added to all three colours
    int32_t unused2;
    int32_t sharpen;                           // 0 none
    int32_t unused3[2];
    int32_t overlayFit, overlayScale, overlayAlign;
    int32_t roiX1, roiY1, roiX2, roiY2;        // raster layer pixels; all 0: none
} PIL_PageOps;

#ifdef __cplusplus
static_assert(sizeof(PIL_PageOps) == 96, "PIL_PageOps layout");
static_assert(offsetof(PIL_PageOps, zoom) == 8 && offsetof(PIL_PageOps, deltaRed) == 32 &&
                  offsetof(PIL_PageOps, sharpen) == 52 && offsetof(PIL_PageOps, roiX1) == 76,
              "PIL_PageOps layout");
#endif
