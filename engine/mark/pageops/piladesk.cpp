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

} // namespace

int32_t iPIL_AutoDeskewRast(OBJ_Object* raster, OBJ_Object** result) {
    if (!raster || !result) return -1;
    int32_t cancel = 0;
    double angle = 0;
    if (PIL_GetDeskewAngle(nullptr, raster, &angle, &cancel, 0) != 0) return -1;
    if (!(std::fabs(angle) >= kLeastAngle)) return -1;
    int32_t length = 0, width = 0;
    // The content lies at the measured angle: turning by its opposite straightens it.
    auto* turned = static_cast<OBJ_Object*>(
        PIL_RastProcess(nullptr, raster, nullptr, -angle, 1, nullptr, &length, &width, nullptr, &cancel));
    if (!turned) return -1;
    *result = turned;
    return 0;
}

int32_t iPIL_AutoDeskewFile(FLR_FileSpec* input, FLR_FileSpec* output, int32_t format) {
    return pil_RewriteBilevelFile(input, output, format, [](OBJ_Object* loaded, Header* h) -> OBJ_Object* {
        int32_t cancel = 0, length = 0, width = 0;
        double angle = 0;
        if (PIL_GetDeskewAngle(nullptr, loaded, &angle, &cancel, 0) != 0) return nullptr;
        return static_cast<OBJ_Object*>(
            PIL_RastProcess(nullptr, loaded, nullptr, -angle, 1, nullptr, &length, &width, &h->colours, &cancel));
    });
}
