// What the plot-file harnesses share: the bytes read from memory into a fresh layer, with
// both answers the reader's own codes and nothing left once the layer is gone.
#pragma once

#include "plotread.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace plotfuzz {

using Reader = int32_t (*)(OBJ_Object* layer, void** info, OBJ_Object* handle);

inline int Read(Reader read, const uint8_t* data, size_t size) {
    OBJ_Object* layer = DOC_CreateLayer("fuzz", nullptr, DOC_LOADED, 0, 8, 0);
    if (!layer) return 0;
    if (!EEL_CreateEdtDesc(layer, 0, VX_HERE)) {
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        return 0;
    }
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    if (storage && FLR_Open(storage, FLR_READWRITE | FLR_RANDOM, &h) == 0 && h) {
        if (size) FLR_Write(h, data, int32_t(size));
        int32_t high = 0;
        FLR_Seek(h, 0, &high, FLR_SEEK_SET);
        // Half the inputs hand in no slot: the reader frees what it made.
        void* record = nullptr;
        void** slot = size && (data[0] & 1) ? nullptr : &record;
        const int32_t r = read(layer, slot, h);
        if (r != 0 && r != -1 && r != EFL_READ_NO_MEMORY) abort();
        if (record) RMM_Free(record);
        FLR_Close(h);
    }
    if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
    OBJ_DestroyObjectTrace(layer, VX_HERE);
    return 0;
}

}  // namespace plotfuzz
