// Straightening a raster or a bilevel raster file by its measured skew.
#include <cmath>

#include "pil_pageops.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/pil.h"
#include "vx/pil_load.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace {

constexpr double kLeastAngle = 0.1;

void Release(OBJ_Object*& o) {
    if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
    o = nullptr;
}

} // namespace

int32_t iPIL_AutoDeskewRast(OBJ_Object* raster, OBJ_Object** result) {
    if (!raster || !result) return -1;
    int32_t cancel = 0;
    double angle = 0;
    if (PIL_GetDeskewAngle(nullptr, raster, &angle, &cancel, 0) != 0) return -1;
    if (!(std::fabs(angle) >= kLeastAngle)) return -1;
    int32_t length = 0, width = 0;
    auto* turned = static_cast<OBJ_Object*>(
        PIL_RastProcess(nullptr, raster, nullptr, angle, 1, nullptr, &length, &width, nullptr, &cancel));
    if (!turned) return -1;
    *result = turned;
    return 0;
}

int32_t iPIL_AutoDeskewFile(FLR_FileSpec* input, FLR_FileSpec* output, int32_t format) {
    if (!input || !output) return -1;
    OBJ_Object *in = nullptr, *out = nullptr, *header = nullptr, *loaded = nullptr, *turned = nullptr;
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
        // Only bilevel files are straightened.
        if (h->colours && h->colours->bits > 1) break;
        loaded = PIL_RasterLoad(in, header, nullptr, nullptr);
        FLR_Close(in);
        in = nullptr;
        if (!loaded) break;
        int32_t cancel = 0;
        double angle = 0;
        if (PIL_GetDeskewAngle(nullptr, loaded, &angle, &cancel, 0) != 0) break;
        int32_t length = 0, width = 0;
        turned = static_cast<OBJ_Object*>(
            PIL_RastProcess(nullptr, loaded, nullptr, angle, 1, nullptr, &length, &width, &h->colours, &cancel));
        if (!turned) break;
        if (!pil_BeginOutput(output, &target)) break;
        if (FLR_OpenFile(&target.temp, 2, &out) < 0 || !out) break;
        if (PIL_SaveRast(turned, out, header, nullptr, format, 0, nullptr, nullptr, nullptr, 0, 0) != 0) break;
        const int32_t closed = FLR_Close(out);
        out = nullptr;
        if (closed != 0 || !pil_CommitOutput(&target)) break;
        rc = 0;
    } while (false);
    if (in) FLR_Close(in);
    if (out) FLR_Close(out);
    pil_DiscardOutput(&target);
    Release(header);
    Release(loaded);
    Release(turned);
    return rc;
}
