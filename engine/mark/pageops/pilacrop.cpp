// Cutting a raster or a bilevel raster file down to its black content.
#include "pil_pageops.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/pil.h"
#include "vx/pil_load.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace {

// The range of a raster with black, or false (an all-white page has nothing to cut to).
bool ContentRange(OBJ_Object* raster, MPL_Rect* range) {
    int32_t cancel = 0, r[4] = {0, 0, 0, 0};
    if (PIL_GetAutoCropRange(nullptr, raster, r, &cancel) != 0) return false;
    if (r[1] < r[0] || r[3] < r[2]) return false;
    *range = MPL_Rect{r[0], r[1], r[2], r[3]};
    return true;
}

// The crop map: the component at the origin with the raster's size, unturned, so that the
// range passes unchanged from WORK to component coordinates.
void PlaceMap(MPL_Map* map, OBJ_Object* raster, int32_t xres, int32_t yres) {
    Rast* store = pil_Store(raster);
    MPL_SetCOMPloc(0, 0, RSL_GetWidth(store), RSL_GetLength(store), map);
    MPL_SetElemMap(xres, yres, 0, 0, map);
}

} // namespace

int32_t iPIL_AutoCropRast(OBJ_Object* raster, OBJ_Object** result) {
    MPL_Map* map = MPL_AllocMap();
    if (!map) return -1;
    int32_t rc = -1;
    MPL_Rect range{};
    if (raster && result && pil_Store(raster) && ContentRange(raster, &range)) {
        PlaceMap(map, raster, 200, 200);
        int32_t cancel = 0, length = 0, width = 0;
        auto* cut = static_cast<OBJ_Object*>(
            PIL_RastProcess(nullptr, raster, map, 0.0, 1, &range, &length, &width, nullptr, &cancel));
        if (cut) {
            *result = cut;
            rc = 0;
        }
    }
    MPL_FreeMap(map);
    return rc;
}

int32_t iPIL_AutoCropFile(FLR_FileSpec* input, FLR_FileSpec* output, int32_t format) {
    MPL_Map* map = MPL_AllocMap();
    if (!map) return -1;
    const int32_t rc = pil_RewriteBilevelFile(input, output, format, [map](OBJ_Object* loaded, Header* h) -> OBJ_Object* {
        MPL_Rect range{};
        if (!ContentRange(loaded, &range)) return nullptr;
        PlaceMap(map, loaded, int32_t(h->xres), int32_t(h->yres));
        int32_t cancel = 0, length = 0, width = 0;
        auto* cut = static_cast<OBJ_Object*>(
            PIL_RastProcess(nullptr, loaded, map, 0.0, 1, &range, &length, &width, &h->colours, &cancel));
        if (cut) {
            h->length = length;
            h->width = width;
            h->imageLength = uint32_t(length);
            h->imageWidth = uint32_t(width);
        }
        return cut;
    });
    MPL_FreeMap(map);
    return rc;
}
