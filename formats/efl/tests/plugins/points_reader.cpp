// A later format plug-in written against nothing but the vector file contract: the tests'
// own point format, "PTS1", a 32-bit count, then that many pairs of 32-bit x, y in
// hundredths of a drawing unit, all little-endian. It stands in the AutoCAD library's place
// as its R13 reader and notes its mapping in the file VX_EFL_RECORD names.
#include "vx/efl.h"
#include "vx/efl_read.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kFormat = 0x28250000;
constexpr uint32_t kMaxPoints = 4096;

int32_t refuse(const char* what) {
    EFL_LogError(EFL_LOG_NOT_SUPPORTED, what);
    return EFL_READ_BAD_RECORD;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t iACD_ReadDWG13File(OBJ_Object* layer, FLR_FileSpec*,
                                                                           OBJ_Object* file) {
    efl_read::Source in(file);
    char magic[4] = {};
    uint32_t count = 0;
    if (!in.bytes(magic, 4) || memcmp(magic, "PTS1", 4) != 0 || !in.u32(&count)) return refuse("point header");
    std::vector<uint8_t> bytes;
    if (!efl_read::FitsCount(count, 8, uint64_t(kMaxPoints) * 8) || !in.record(uint64_t(count) * 8, uint64_t(kMaxPoints) * 8, &bytes))
        return refuse("point count");
    efl_read::Body body(bytes.data(), bytes.size());
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    uint32_t kept = 0;
    int32_t lastX = 0, lastY = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t x = 0, y = 0;
        if (!body.i32(&x) || !body.i32(&y)) return refuse("point");
        if (kept && x == lastX && y == lastY) {
            EFL_LogError(EFL_LOG_NOT_CONVERTED, "repeated point");
            continue;
        }
        const double px = x / 100.0, py = y / 100.0;
        if (!kept || px < xMin) xMin = px;
        if (!kept || py < yMin) yMin = py;
        if (!kept || px > xMax) xMax = px;
        if (!kept || py > yMax) yMax = py;
        lastX = x;
        lastY = y;
        ++kept;
    }
    auto* info = static_cast<EflImportInfo*>(EFL_CreateInfo(layer, kFormat));
    if (!info) return EFL_READ_NO_MEMORY;
    info->xMin = xMin;
    info->yMin = yMin;
    info->xMax = xMax;
    info->yMax = yMax;
    const int32_t mapped = EFL_SetMapFactor2(-1, -1, nullptr, nullptr, nullptr, info, kFormat);
    if (const char* path = getenv("VX_EFL_RECORD")) {
        if (FILE* f = fopen(path, "a")) {
            fprintf(f, "PTS %u %d %.2f %.2f %d %d %d\n", kept, mapped, info->xScale, info->yScale, info->xOffset,
                    info->yOffset, info->factorSet);
            fclose(f);
        }
    }
    RMM_Free(info);
    return EFL_READ_OK;
}
