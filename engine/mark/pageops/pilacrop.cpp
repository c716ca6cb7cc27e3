// Cutting a raster or a bilevel raster file down to its black content.
#include "pil_pageops.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/pil.h"
#include "vx/pil_load.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace {

void Release(OBJ_Object*& o) {
    if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
    o = nullptr;
}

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
    if (!input || !output) return -1;
    MPL_Map* map = MPL_AllocMap();
    if (!map) return -1;
    OBJ_Object *in = nullptr, *out = nullptr, *header = nullptr, *loaded = nullptr, *cut = nullptr;
    PilOutput target;
    int32_t rc = -1;
    do {
        if (FLR_OpenFile(input, 1, &in) < 0 || !in) break;
        header = HEL_AllocateHeader();
        Header* h = header ? HEL_Data(header) : nullptr;
        if (!h || HEL_ReadHeader(header, in) != 0) break;
        HEL_SetPreviewType(h, 0);
        // The header's offsets count from the start of the file.
        if (FLR_Seek(in, 0, nullptr, FLR_SEEK_SET) < 0) break;
        if (h->colours && h->colours->bits > 1) break;
        loaded = PIL_RasterLoad(in, header, nullptr, nullptr);
        FLR_Close(in);
        in = nullptr;
        if (!loaded) break;
        MPL_Rect range{};
        if (!ContentRange(loaded, &range)) break;
        PlaceMap(map, loaded, int32_t(h->xres), int32_t(h->yres));
        int32_t cancel = 0, length = 0, width = 0;
        cut = static_cast<OBJ_Object*>(
            PIL_RastProcess(nullptr, loaded, map, 0.0, 1, &range, &length, &width, &h->colours, &cancel));
        if (!cut) break;
        if (!pil_BeginOutput(output, &target)) break;
        if (FLR_OpenFile(&target.temp, 2, &out) < 0 || !out) break;
        h->length = length;
        h->width = width;
        h->imageLength = uint32_t(length);
        h->imageWidth = uint32_t(width);
        if (PIL_SaveRast(cut, out, header, nullptr, format, 0, nullptr, nullptr, nullptr, 0, 0) != 0) break;
        const int32_t closed = FLR_Close(out);
        out = nullptr;
        if (closed != 0 || !pil_CommitOutput(&target)) break;
        rc = 0;
    } while (false);
    MPL_FreeMap(map);
    if (in) FLR_Close(in);
    if (out) FLR_Close(out);
    pil_DiscardOutput(&target);
    Release(header);
    Release(loaded);
    Release(cut);
    return rc;
}
