// Bytes as an OLE frame's stream: the metafile search gives NULL or an offset whose bytes the
// metafile parser accepts, inside the stream; the bitmap search an offset below 1,022; both
// leave nothing allocated.
#include "entities/acd_images.h"
#include "driver/acd_driver.h"
#include "os/metafile.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <cstdlib>

namespace {

int32_t BlocksInUse() {
    int32_t n = 0;
    RMM_GetRMMStatistics(&n, nullptr, nullptr, nullptr, nullptr);
    return n;
}

void SearchOnce(const uint8_t* data, size_t size) {
    OBJ_Object* s = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    if (!s) return;
    if (FLR_Open(s, FLR_WRITE | FLR_RANDOM, &h) == 0 && h) {
        if (size) FLR_Write(h, data, int32_t(size));
        FLR_Close(h);
    }
    h = nullptr;
    if (FLR_Open(s, FLR_READ | FLR_RANDOM, &h) == 0 && h) {
        uint32_t at = 0, length = 0;
        if (uint8_t* whole = acd_FindOleMetafile(h, &at, &length)) {
            if (uint64_t(at) + length != size || !acd_IsMetafileHeader(whole + at, length)) abort();
            acd_Free(whole);
        }
        int32_t high = 0;
        FLR_Seek(h, 0, &high, FLR_SEEK_SET);
        const int32_t bitmap = acd_FindOleBitmap(h);
        if (bitmap < 0 || bitmap > 1021 || (bitmap > 0 && size_t(bitmap) + 2 >= size)) abort();
        FLR_Close(h);
    }
    OBJ_DestroyObjectTrace(s, VX_HERE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SearchOnce(data, size);
    const int32_t before = BlocksInUse();
    const size_t metafiles = os::metafile::MetaFileCount();
    SearchOnce(data, size);
    if (BlocksInUse() != before || os::metafile::MetaFileCount() != metafiles) abort();
    return 0;
}
