// Runs a header reader over arbitrary bytes in a memory storage and holds it to the
// contract: a contract result, and a header whose tables stay inside the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "mark_headers.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"

namespace fuzzhdr {

inline void Ready() {
    static bool ready = false;
    if (!ready) {
        ready = true;
        MSG_Login(nullptr, MSG_MODE_QUIET);
    }
}

inline bool ContractResult(int32_t r) {
    return r == 0 || r == -1 || r == -2403 || r == -2404 || r == -2405 || r == -2406 || r == -2407 || r == -2413;
}

inline OBJ_Object* Storage(const uint8_t* data, size_t size) {
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    if (!storage) return nullptr;
    OBJ_Object* h = nullptr;
    if (FLR_Open(storage, FLR_WRITE, &h) == 0) {
        FLR_Write(h, data, int32_t(size));
        FLR_Close(h);
    }
    return storage;
}

// Runs `reader` with a buffer of `room` bytes; checks the result and every page's tables
// (`sized`: a page read must have a size; some formats may name none).
inline void Run(HEL_ReadProc reader, OBJ_Object* storage, size_t size, uint16_t room, bool sized = true) {
    OBJ_Object* h = nullptr;
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) != 0) return;
    OBJ_Object* header = HEL_AllocateHeader();
    std::vector<uint8_t> raw(room);
    uint16_t n = room;
    if (header) {
        const int32_t r = reader(header, h, raw.data(), &n);
        if (!ContractResult(r)) __builtin_trap();
        if (r == 0) {
            if (n > room) __builtin_trap();
            for (OBJ_Object* o = header; o; o = HEL_QueryNext(o)) {
                const Header* x = HEL_Data(o);
                if ((x->format & 0xFF) == 72) continue;
                if ((sized && (x->length <= 0 || x->width <= 0)) || !x->stripOffsets || !x->stripByteCounts) __builtin_trap();
                for (uint32_t i = 0; i < x->stripCount; ++i)
                    if (uint64_t(x->stripOffsets[i]) > size) __builtin_trap();
            }
        }
        OBJ_DestroyObjectTrace(header, VX_HERE);
    }
    FLR_Close(h);
}

} // namespace fuzzhdr
