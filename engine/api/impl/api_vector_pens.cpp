// The engine's 256 vector pens one at a time, a pen table loaded from a file, and whether
// vector files are mapped onto the raster resolution when they load.
#include <cstdint>
#include <cstring>

#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/flr.h"
#include "vx/impl.h"

#include "impl/api_frame.h"

namespace {

constexpr int32_t kLastPen = 255;
constexpr int32_t kMaxDashes = 4;

unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The dash values of a call against the count it sets; false refuses the call.
bool TakeDashes(CFG_PenEntry& pen, int32_t count, const double (&dash)[kMaxDashes]) {
    if (count == 0) {
        for (double d : dash)
            if (d != 0.0) return false;
        pen.patternCount = 0;
        for (float& p : pen.pattern) p = 0.0f;
        return true;
    }
    pen.patternCount = count;
    int32_t used = 0;
    for (int32_t i = 0; i < kMaxDashes; ++i) {
        if (dash[i] == -1.0) continue;
        if (dash[i] < 0.0 || used >= count) return false;
        pen.pattern[i] = float(dash[i]);
        ++used;
    }
    return true;
}

} // namespace

int32_t IMPL_GetVectorPen(int32_t penNumber, CFG_PenEntry* pPen, int32_t* pUnits) {
    VN_IMPL_FRAME("GetVectorPen", "penNumber=%d, pPen=%#lX, pUnits=%#lX", int(penNumber), Ptr(pPen), Ptr(pUnits));
    call.Check(penNumber >= 0 && penNumber <= kLastPen, VN_ERR_INVALID_PARAMETERS);
    call.Check(pPen != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    if (CFG_GetPenSettings(penNumber, pPen) != 0) return call.Finish(VN_ERR_FAILURE);
    const int32_t unit = IMPL_ConvertUnitsToAPI(pPen->width.unit, VN_UNIT_CLASS_PEN_WIDTHS);
    if (pUnits) *pUnits = unit;
    if (unit == -1) return call.Finish(VN_ERR_FAILURE);
    API_TraceReturnValues(call.Label(), VX_HERE, "colour=%#lX, width=%f, *pUnits=%d, dashes=%d",
                          (unsigned long)pPen->colour, pPen->width.value, int(unit), int(pPen->patternCount));
    return 0;
}

int32_t IMPL_SetVectorPen(int32_t penNumber, int32_t colour, double width, int32_t units, int32_t dashCount,
                          double dash1, double dash2, double dash3, double dash4) {
    VN_IMPL_FRAME("SetVectorPen",
                  "penNumber=%d, colour=%#lX, width=%f, units=%d, dashCount=%d, dash1=%f, dash2=%f, dash3=%f, "
                  "dash4=%f",
                  int(penNumber), (unsigned long)uint32_t(colour), width, int(units), int(dashCount), dash1, dash2,
                  dash3, dash4);
    if (call.Check(penNumber >= 0 && penNumber <= kLastPen, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    CFG_PenEntry pen{};
    if (CFG_GetPenSettings(penNumber, &pen) != 0) return call.Finish(VN_ERR_FAILURE);
    // Every check comes before the store: a refused call leaves the pen as it was.
    if (colour != -1) {
        if (uint32_t(colour) & 0xFF000000u) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        pen.colour = uint32_t(colour);
    }
    if (width != -1.0) {
        if (width < 0.0) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        pen.width.value = width;
    }
    if (units != -1) {
        const int32_t engine = IMPL_ConvertUnitsFromAPI(units, VN_UNIT_CLASS_PEN_WIDTHS);
        if (engine == -1) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        pen.width.unit = engine;
    }
    if (dashCount != -1) {
        if (dashCount < 0 || dashCount > kMaxDashes) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        const double dashes[kMaxDashes] = {dash1, dash2, dash3, dash4};
        if (!TakeDashes(pen, dashCount, dashes)) return call.Finish(VN_ERR_INVALID_PARAMETERS);
    }
    return call.Finish(CFG_SetPenSettings(penNumber, &pen) < 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_LoadPenSettings(const char* pFilename) {
    VN_IMPL_FRAME("LoadPenSettings", "pFilename=%#lX", Ptr(pFilename));
    if (call.Check(pFilename && *pFilename, VN_ERR_INVALID_FILENAME).Failed()) return call.Result();
    call.Info("pFilename=%s", pFilename);
    FLR_FileSpec spec{};
    if (FLR_SplitPath(pFilename, spec.folder, spec.name) != 0) return 0;
    // What the load reports is not the caller's concern: a missing file keeps the pens.
    CFG_LoadPenSettings(&spec);
    return 0;
}

int32_t IMPL_GetVectorLoadRasterMapping(int32_t* pFlag) {
    VN_IMPL_FRAME("GetVectorLoadRasterMapping", "pFlag=%#lX", Ptr(pFlag));
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    call.Check(pFlag != nullptr, VN_ERR_INVALID_PARAMETERS);
    call.Check(file != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    call.Out(pFlag, file->useRasterMappingOnVectorLoad, "*pFlag=%d");
    return 0;
}

int32_t IMPL_SetVectorLoadRasterMapping(int32_t flag) {
    VN_IMPL_FRAME("SetVectorLoadRasterMapping", "flag=%d", int(flag));
    auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    call.Check(flag == 0 || flag == 1 || flag == -1, VN_ERR_INVALID_PARAMETERS);
    call.Check(file != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    file->useRasterMappingOnVectorLoad = flag;
    CFG_SetDefaults(CFG_FILE, file, 0);
    return 0;
}
