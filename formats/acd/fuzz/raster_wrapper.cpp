// Bytes as an embedded raw raster and its information record: the TIFF wrapper either
// refuses them or makes a storage that begins with a TIFF header; nothing stays allocated.
#include "entities/acd_images.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <cstdio>
#include <cstdlib>

namespace {

OBJ_Object* Storage(const uint8_t* data, size_t size) {
    OBJ_Object* s = FLR_CreateMemoryStorage();
    OBJ_Object* w = nullptr;
    if (!s) return nullptr;
    if (FLR_Open(s, FLR_WRITE | FLR_RANDOM, &w) == 0 && w) {
        if (size) FLR_Write(w, data, int32_t(size));
        FLR_Close(w);
    }
    return s;
}

int32_t BlocksInUse() {
    int32_t n = 0;
    RMM_GetRMMStatistics(&n, nullptr, nullptr, nullptr, nullptr);
    return n;
}

void WrapOnce(const uint8_t* data, size_t size) {
    // The first 144 bytes (or what there is) are the information record, the rest the raster.
    const size_t split = size < 144 ? size : 144;
    OBJ_Object* info = Storage(data, split);
    OBJ_Object* raw = Storage(data + split, size - split);
    OBJ_Object* out = nullptr;
    if (acd_WrapRawRaster(raw, info, &out) == 0) {
        if (!out || acd_IsTiffStorage(out) != 0) abort();
        OBJ_DestroyObjectTrace(out, VX_HERE);
    } else if (out) {
        abort();
    }
    if (raw) OBJ_DestroyObjectTrace(raw, VX_HERE);
    if (info) OBJ_DestroyObjectTrace(info, VX_HERE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file layer keeps what its first use sets up: a second run must end as it began.
    WrapOnce(data, size);
    const int32_t before = BlocksInUse();
    WrapOnce(data, size);
    if (BlocksInUse() != before) {
        fprintf(stderr, "blocks %d -> %d\n", before, BlocksInUse());
        abort();
    }
    return 0;
}
