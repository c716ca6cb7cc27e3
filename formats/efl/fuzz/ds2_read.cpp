// DS2 document bytes through the document, page and layer queries, the parameter tables and
// the read of every layer the page lists: only the reader's codes, inside the bytes, nothing
// left behind once the layer is gone.
#include "ds2read.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/style.h"

#include <cstdlib>
#include <cstring>

namespace {

void seekTo(OBJ_Object* h, int64_t at) {
    int32_t high = int32_t(uint64_t(at) >> 32);
    FLR_Seek(h, int32_t(uint32_t(at)), &high, FLR_SEEK_SET);
}

void readLayer(OBJ_Object* h, int64_t at, DOC_StyleRecord* shared) {
    OBJ_Object* layer = DOC_CreateLayer("fuzz", nullptr, DOC_LOADED, 0, 8, 0);
    if (!layer) return;
    if (EEL_CreateEdtDesc(layer, 0, VX_HERE)) {
        auto* block = reinterpret_cast<VXLPARAM*>(ISL_GetProperty(layer, DOC_PROP_BLOCK));
        if (block) block[2] = VXLPARAM(shared);
        seekTo(h, at);
        const int32_t r = iEFL_ReadDS2File(layer, h, nullptr);
        switch (r) {
        case 0:
        case -6401:
        case -6403:
        case -6406:
        case EFL_READ_NOT_EDITABLE: break;
        default: abort();
        }
        if (block) block[2] = 0;
    }
    OBJ_DestroyObjectTrace(layer, VX_HERE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    if (!storage || FLR_Open(storage, FLR_READWRITE | FLR_RANDOM, &h) != 0 || !h) {
        if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
        return 0;
    }
    if (size) FLR_Write(h, data, int32_t(size));
    uint16_t pages = 0;
    char* name = nullptr;
    int32_t r = iEFL_QueryDS2DocInfo(h, &pages, &name);
    if (r != 0 && r != 1 && r != -1 && r != -6401) abort();
    RMM_Free(name);
    DOC_StyleRecord tables{};
    r = iEFL_ReadDS2ParameterTables(h, &tables, pages);
    if (r != 0 && r != 6403 && r != -6401 && r != -6403) abort();
    uint16_t count = 0;
    uint32_t *offsets = nullptr, *lengths = nullptr;
    r = iEFL_QueryDS2LayerInfo(h, nullptr, &count, &offsets, &lengths);
    if (r != 0 && r != -1 && r != -6401) abort();
    if (r == 0 && offsets) {
        // A few layers against the document's tables, the first against its own.
        for (uint32_t i = 0; i < count && i < 4; ++i) readLayer(h, offsets[i], i ? &tables : nullptr);
    }
    RMM_Free(offsets);
    RMM_Free(lengths);
    uint32_t first = 0, length = 0;
    uint16_t layers = 0;
    r = iEFL_QueryDS2PageInfo(h, nullptr, &layers, &first, &length, nullptr);
    if (r != 0 && r != -1 && r != -6401) abort();
    for (STYLE_List* l : tables.lists)
        if (l) STYLE_Destroy(l);
    FLR_Close(h);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    return 0;
}
