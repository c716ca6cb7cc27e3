// A file through both DSI entries into a vector layer of its own page: the full file with
// its header, and the bare record stream.
#include <cstddef>
#include <cstdint>

#include "dsiread.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/obj.h"
#include "vx/rmm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    for (int full = 0; full < 2; full++) {
        OBJ_Object* h = nullptr;
        if (FLR_OpenMemory(data, FLR_READ | FLR_RANDOM, int32_t(size), &h) != 0 || !h) return 0;
        OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
        OBJ_Object* layer = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 8, 0);
        if (page && layer && OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__) == 0 &&
            EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__)) {
            void* mapping = nullptr;
            if (full) iDSI_ReadFile(layer, &mapping, h);
            else iDSI_ReadDWGFile(layer, &mapping, h);
            if (mapping) RMM_Free(mapping);
        }
        if (page) OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
        else if (layer) OBJ_DestroyObjectTrace(layer, __FILE__, __LINE__);
        FLR_Close(h);
    }
    return 0;
}
