// What the header readers' fuzz targets share: the input held in a memory storage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/flr.h"
#include "vx/msg.h"

namespace hdrfuzz {

// The input written into a new memory storage, the engine's messages quiet from the first
// call; null for an input above 1 MiB or when no storage can be made.
inline OBJ_Object* InputStorage(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        ready = true;
        MSG_Login(nullptr, MSG_MODE_QUIET);
    }
    if (size > (1u << 20)) return nullptr;
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    if (!storage) return nullptr;
    OBJ_Object* h = nullptr;
    if (FLR_Open(storage, FLR_WRITE, &h) == 0) {
        FLR_Write(h, data, int32_t(size));
        FLR_Close(h);
    }
    return storage;
}

} // namespace hdrfuzz
