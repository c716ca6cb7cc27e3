// Saving a page as a window shows it with the page operations applied; exported with C
// linkage, reached through the core's stub.
#pragma once

#include "vx/obj.h"
#include "vx/pil_pageops.h"
#include "vx/sel_os.h"
#include "vx/types.h"

VX_BEGIN_DECLS

// 0 on success, -1 on failure or cancel; the file stays open, the watermark merge switch and
// the message mode are as they were.
VX_EXPORT int32_t iPIL_SaveRastWithOperations(OBJ_Object* window, OBJ_Object* pageOrLayer, OBJ_Object* file,
                                              OBJ_Object* header, int32_t format, int32_t progress,
                                              SEL_DSP* display, OBJ_Object** outStore, OBJ_Object** outHeader,
                                              int32_t* chainPosition, const PIL_PageOps* ops);

VX_END_DECLS

namespace vx::mark {

// The zoom and offsets after keeping the region of interest in sight on a layer of W x H
// pixels; a region of zero or reversed extent, or one outside the layer, changes nothing.
struct PhoneView {
    double zoom;
    int32_t offsetX, offsetY;
};
PhoneView pil_KeepRegionInSight(const PIL_PageOps& ops, int32_t W, int32_t H);
// The display height for an update rectangle of `height` lines under a second scale: the
// whole part of a factor of 1 or more, at least one line (rounded) below 1.
int32_t pil_SecondScaleHeight(int32_t height, double secondScale);

} // namespace vx::mark
