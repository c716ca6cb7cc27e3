// A raster file from arbitrary bytes: its header read, the image loaded and every line of
// the new store read back.
#include <cstdint>
#include <cstring>

#include "os/folders.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/msg.h"
#include "vx/pil_load.h"
#include "vx/rsl.h"
#include "vx/trl.h"

namespace {

int32_t DropProc(PipeLine*, void*, int32_t) { return 0; }

void ReadBack(OBJ_Object* store) {
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    if (!r || r->width <= 0 || r->length <= 0) return;
    RSL_Rect rect{0, r->width - 1, 0, r->length - 1};
    int32_t form = 0, lines = 0, pixels = 0;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return;
    if (TRL_OpenRSLRead(p, &form, &rect, &lines, &pixels, 0, store, nullptr) == 0 &&
        ICL_AddTransToPipe(p, DropProc, nullptr, 0, ICL_KIND_SINK, TRL_MSB) == 0)
        ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        ready = true;
        MSG_Login(nullptr, MSG_MODE_QUIET);
#ifdef VX_ENGINE_DIR
        // Without the build's engine folder no file is recognised and nothing is loaded.
        os::folders::SetEngine(VX_ENGINE_DIR);
#endif
        HEL_OpenHeaderLib();
    }
    if (size > (1u << 20)) return 0;
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    if (!storage) return 0;
    OBJ_Object* h = nullptr;
    if (FLR_Open(storage, FLR_WRITE, &h) == 0) {
        FLR_Write(h, data, int32_t(size));
        FLR_Close(h);
    }
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) == 0) {
        OBJ_Object* header = HEL_AllocateHeader();
        if (header && HEL_ReadHeader(header, h) == 0) {
            Header* x = HEL_Data(header);
            // Images beyond a few megapixels only slow the run down.
            if (x && int64_t(x->width) * x->length <= (int64_t(1) << 24)) {
                int32_t high = 0;
                FLR_Seek(h, 0, &high, FLR_SEEK_SET);
                int16_t code = 0;
                if (OBJ_Object* store = PIL_RasterLoad(h, header, nullptr, &code)) {
                    ReadBack(store);
                    OBJ_DestroyObjectTrace(store, VX_HERE);
                }
            }
        }
        if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
        FLR_Close(h);
    }
    FLR_Close(storage);
    return 0;
}
