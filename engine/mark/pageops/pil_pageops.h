// The mark library's page operations, exported with C linkage. Callers, this library
// included, reach them only through the core's stubs of the same name without the "i".
#pragma once

#include <functional>
#include <string>

#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/rsl.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/types.h"

VX_BEGIN_DECLS

// A new raster read from `raster` (or the layer's base raster), cut to `clip` (WORK
// coordinates, needs a map), turned by `angle` degrees (positive counter-clockwise) and, with
// keepSize, cut back to the size that was read, centred. NULL on failure and on cancel.
VX_EXPORT OBJ_Object* iPIL_RastProcess(void* progress, OBJ_Object* raster, MPL_Map* map, double angle,
                                       int32_t keepSize, MPL_Rect* clip, int32_t* lengthOut,
                                       int32_t* widthOut, SEL_CLOR** colours, int32_t* cancel);
VX_EXPORT OBJ_Object* iPIL_LayerProcess(void* progress, OBJ_Object* layer, MPL_Map* map, double angle,
                                        int32_t keepSize, MPL_Rect* clip, int32_t* lengthOut,
                                        int32_t* widthOut, SEL_CLOR** colours, int32_t* cancel);

// The skew angle: the content's angle, positive counter-clockwise; the raster process turned
// by its opposite straightens the page. 8-bit stores without a map read as a grey ramp.
VX_EXPORT int32_t iPIL_GetDeskewAngle(void* progress, OBJ_Object* raster, double* angle, int32_t* cancel,
                                      int32_t negate);
VX_EXPORT int32_t iPIL_GetLayerDeskewAngle(void* progress, OBJ_Object* layer, double* angle, int32_t* cancel);
VX_EXPORT int32_t iPIL_AutoDeskewRast(OBJ_Object* raster, OBJ_Object** result);
VX_EXPORT int32_t iPIL_AutoDeskewFile(FLR_FileSpec* input, FLR_FileSpec* output, int32_t format);

// The black content's range {left, right, top, bottom}; without black width - 1, -2, 0, 0.
VX_EXPORT int32_t iPIL_GetAutoCropRange(void* progress, OBJ_Object* raster, int32_t* range, int32_t* cancel);
VX_EXPORT int32_t iPIL_GetAutoCropLayerRange(void* progress, OBJ_Object* layer, int32_t* range,
                                             int32_t* cancel);
VX_EXPORT int32_t iPIL_AutoCropRast(OBJ_Object* raster, OBJ_Object** result);
VX_EXPORT int32_t iPIL_AutoCropFile(FLR_FileSpec* input, FLR_FileSpec* output, int32_t format);

// Despeckle (mode 1 white only, 2 black then white, 3 white then black, else black only),
// the black and white pixel counts, and error diffusion of a bitmap into another.
VX_EXPORT OBJ_Object* iPIL_LayerDespeckle(void* progress, OBJ_Object* layer, int32_t blackArea,
                                          int32_t blackSize, int32_t whiteArea, int32_t whiteSize,
                                          int32_t mode, MPL_Rect* clip, MPL_Map* map, int32_t* cancel);
VX_EXPORT int32_t iPIL_RastCount(OBJ_Object* layer, int32_t* black, int32_t* white);
VX_EXPORT int32_t iPIL_DitherBmap(SEL_BMAP* source, SEL_BMAP* target, int32_t level);

VX_END_DECLS

namespace vx::mark {

// The base raster of a raster layer, loaded in full first when the chain holds only a
// reduced one; NULL for anything else.
OBJ_Object* pil_LayerRaster(OBJ_Object* layer);

// A raster store object's record, NULL for anything else.
Rast* pil_Store(OBJ_Object* raster);

// A whole output file written as a temporary beside it (made with O_EXCL) and renamed over
// it only when everything succeeded; removed otherwise.
struct PilOutput {
    FLR_FileSpec temp{};
    std::string finalPath, tempPath;
    bool made = false;
};
bool pil_BeginOutput(const FLR_FileSpec* target, PilOutput* out);
bool pil_CommitOutput(PilOutput* out);
void pil_DiscardOutput(PilOutput* out);

// Reads a bilevel raster file whole (anything deeper is refused), hands its raster and
// header to `change`, and saves the raster `change` returns (NULL: failure) under that header
// as a whole new output file. 0, or -1 with the output left as it was.
int32_t pil_RewriteBilevelFile(FLR_FileSpec* input, FLR_FileSpec* output, int32_t format,
                               const std::function<OBJ_Object*(OBJ_Object* loaded, Header* header)>& change);

} // namespace vx::mark
