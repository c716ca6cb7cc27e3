// Stands in for the vector file hub (library id 0) in the save tests: each writer puts a
// short record of the layer on the handle it is given. VX_HUB_FAIL makes a writer stop
// halfway with an error bit; VX_HUB_BLOCK names a file that a writer creates halfway
// before it waits forever, for tests that kill the saving process there.
#include "vx/flr.h"
#include "vx/isl.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int32_t Write(OBJ_Object* layer, OBJ_Object* handle) {
    const char* name = reinterpret_cast<const char*>(ISL_GetProperty(layer, 100));
    char record[128];
    int n = snprintf(record, sizeof record, "VXHUB:%s;", name ? name : "");
    if (n < 0 || n >= int(sizeof record)) return 0x1;
    if (FLR_Write(handle, record, n / 2) != n / 2) return 0x1;
    if (getenv("VX_HUB_FAIL")) return 0x1;
    if (const char* block = getenv("VX_HUB_BLOCK")) {
        if (FILE* f = fopen(block, "w")) fclose(f);
        for (;;) pause();
    }
    return FLR_Write(handle, record + n / 2, n - n / 2) == n - n / 2 ? 0 : 0x1;
}

} // namespace

PROBE_EXPORT int32_t iEFL_WriteVXFile(OBJ_Object* layer, OBJ_Object* handle, void*) { return Write(layer, handle); }

PROBE_EXPORT int32_t iEFL_WriteEditFile(OBJ_Object* layer, OBJ_Object* handle, void*) { return Write(layer, handle); }

PROBE_EXPORT int32_t iEFL_WriteSDF(OBJ_Object* object, int32_t) {
    auto* target = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(object, 136));
    OBJ_Object* h = nullptr;
    if (!target || FLR_Open(target, FLR_WRITE, &h) != 0 || !h) return -1;
    bool ok = FLR_Write(h, "DS2", 3) == 3;
    if (getenv("VX_HUB_FAIL")) ok = false;
    return FLR_Close(h) == 0 && ok ? 0 : -1;
}
