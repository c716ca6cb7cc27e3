// A drawing from memory through the read entry, into a vector layer of a page of its own: the
// header and its tables, each view's backward chain, every primitive body and the scaling.
#include "cdr.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/obj.h"

#include <cstddef>
#include <cstdint>

// The generator's figures in the XRef folder, so figure entities are read through the index.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
#ifdef CDR_FIGURE_FOLDER
    CFG_SetXRefPath(kCdrFormat, CDR_FIGURE_FOLDER);
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 8, 0);
    if (!page || !layer) return 0;
    OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__);
    EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__);
    OBJ_Object* handle = nullptr;
    if (FLR_OpenMemory(data, 1, int32_t(size), &handle) == 0 && handle) {
        iCDR_ReadFile(layer, nullptr, handle);
        FLR_Close(handle);
    }
    OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
    return 0;
}
