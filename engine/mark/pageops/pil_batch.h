// The batch pipe's entries, exported with C linkage; reached through the core's stubs.
#pragma once

#include "vx/icl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/types.h"

VX_BEGIN_DECLS

VX_EXPORT void* iPIL_BatchCreatePipe(void);
VX_EXPORT int32_t iPIL_BatchClosePipe(PipeLine* pipeline);
VX_EXPORT int32_t iPIL_BatchRunPipe(PipeLine* pipeline);
// The rectangle's right and bottom edges come back limited to the header's image.
VX_EXPORT int32_t iPIL_BatchRead(PipeLine* pipeline, OBJ_Object* layer, RSL_Rect* rect, int32_t* lengthOut,
                                 int32_t* widthOut);
VX_EXPORT int32_t iPIL_BatchUpdateBox(PipeLine* pipeline, int32_t textId, int32_t steps, int32_t cancelAllowed,
                                      int32_t* cancel, const char* text, void* parent, int32_t delayed);
// The new store gets a copy of `colours` and the given size.
VX_EXPORT int32_t iPIL_BatchWrite(PipeLine* pipeline, OBJ_Object** store, SEL_CLOR* colours, int32_t length,
                                  int32_t width);
VX_EXPORT int32_t iPIL_BatchMirror(PipeLine* pipeline, int32_t width);
VX_EXPORT int32_t iPIL_BatchNegate(PipeLine* pipeline);
VX_EXPORT int32_t iPIL_BatchDespeckle(PipeLine* pipeline, int32_t width, int32_t area, int32_t size, int32_t kind);
// Turns by `angle` degrees, positive counter-clockwise. An 8-bit stream re-indexed into a
// palette with white hands that palette back through `merged` (the caller's; NULL frees it
// here): it is the one to write the raster with.
VX_EXPORT int32_t iPIL_BatchDeskew(PipeLine* pipeline, OBJ_Object* layer, int32_t* length, int32_t* width,
                                   double angle, double aspect, SEL_CLOR** merged);
VX_EXPORT int32_t iPIL_BatchCrop(PipeLine* pipeline, RSL_Rect* rect, int32_t length, int32_t width,
                                 int32_t* lengthOut, int32_t* widthOut, SEL_CLOR* colours);
VX_EXPORT int32_t iPIL_BatchResize(PipeLine* pipeline, const MPL_Rect* source, const MPL_Rect* target,
                                   int32_t tableOption, int32_t scalerOption, SEL_CLOR* colours);
VX_EXPORT int32_t iPIL_BatchThumbnail(PipeLine* pipeline, SEL_CLOR* unused, const MPL_Rect* source,
                                      const MPL_Rect* target, int32_t unused2, int32_t unused3);
// Counts written when the pipe is closed; white is every pixel of the width not black.
VX_EXPORT int32_t iPIL_BatchRasterCount(PipeLine* pipeline, int32_t* black, int32_t* white, int32_t width);
// {left, right, top, bottom} of the content, ready when the pipe has run.
VX_EXPORT int32_t iPIL_BatchGetCropRectangle(PipeLine* pipeline, int32_t length, int32_t width, int32_t* rect);
VX_EXPORT int32_t iPIL_BatchMerge(PipeLine* pipeline, OBJ_Object* view, int32_t* length, int32_t* width,
                                  int32_t mode, SEL_CLOR** colours);
VX_EXPORT int32_t iPIL_BatchGetDeskewAngle(OBJ_Object* layer, double* angle, int32_t negate);

VX_END_DECLS

namespace vx::mark {
// The deskew angle corrected for the aspect ratio, with the batch's two constants.
double pil_BatchAngle(double angle, double aspect);
} // namespace vx::mark
