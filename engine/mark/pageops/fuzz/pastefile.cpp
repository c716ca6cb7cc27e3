// The paste file readers over arbitrary bytes: a bare G4 stream of a size taken from the
// input, and whole raster files read by the header registry and by content recognition.
// Only a store or NULL, 0 or -1, and nothing left behind.
#include <cstdint>
#include <cstring>

#include "pil_pageops.h"
#include "pil_paste.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/sel_clor.h"

namespace {

OBJ_Object* Storage(const uint8_t* data, size_t size) {
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    if (!storage) return nullptr;
    OBJ_Object* h = nullptr;
    if (FLR_Open(storage, FLR_WRITE, &h) == 0) {
        if (size) FLR_Write(h, data, int32_t(size));
        FLR_Close(h);
    }
    return storage;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        ready = true;
        MSG_Login(nullptr, MSG_MODE_QUIET);
        HEL_OpenHeaderLib();
    }
    if (size < 5 || size > (1u << 20)) return 0;
    const uint8_t mode = data[0] % 3;
    // Sizes up to 4095 x 4095: enough for every code path, small enough for the runs.
    const int32_t width = int32_t((uint32_t(data[1]) << 8 | data[2]) & 0xFFF);
    const int32_t length = int32_t((uint32_t(data[3]) << 8 | data[4]) & 0xFFF);
    OBJ_Object* storage = Storage(data + 5, size - 5);
    if (!storage) return 0;
    OBJ_Object* h = nullptr;
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) == 0 && h) {
        if (mode == 0) {
            OBJ_Object* store = iPIL_PasteV2Read(h, length, width);
            if (store) {
                Rast* r = vx::mark::pil_Store(store);
                if (!r || r->length != length || r->width != width) __builtin_trap();
                OBJ_DestroyObjectTrace(store, VX_HERE);
            }
        } else {
            EEL_PASTE paste{};
            const int32_t r = mode == 1 ? iPIL_PasteV3Read(h, &paste) : iPIL_PasteV3ReadV3(h, &paste);
            if (r != 0 && r != -1) __builtin_trap();
            if ((r == 0) != (paste.raster != nullptr)) __builtin_trap();
            if (paste.raster) OBJ_DestroyObjectTrace(paste.raster, VX_HERE);
            if (paste.colourTable) SEL_CLOR_Free(static_cast<SEL_CLOR*>(paste.colourTable));
        }
        FLR_Close(h);
    }
    FLR_Close(storage);
    return 0;
}
