// The Group 4 family targets: a reader run as the contract's kit runs it, once more with
// the preview asked for, and every chained or preview header's tables held to the file.
#pragma once

#include "fuzz_common.h"
#include "g4_headers.h"

namespace fuzzhdr {

// Wraps the fuzz input in a storage object, runs a reader over a freshly opened handle and traps
// when a result breaks the rules. RunG4 drives each pass and, after a successful read, walks the
// header chain, handing each header and its preview to CheckTables. Strip ends are summed in 64
// bits so that a large offset cannot wrap back inside the file.
inline void CheckTables(const Header* x, size_t size) {
    if (!x->stripOffsets || !x->stripByteCounts) __builtin_trap();
    for (uint32_t i = 0; i < x->stripCount; ++i)
        if (uint64_t(x->stripOffsets[i]) + x->stripByteCounts[i] > size) __builtin_trap();
}

inline void RunG4(HEL_ReadProc reader, const uint8_t* data, size_t size, uint16_t room, bool preview) {
    OBJ_Object* storage = Storage(data, size);
    if (!storage) return;
    for (int32_t type : {0, 1}) {
        if (type == 1 && !preview) break;
        OBJ_Object* h = nullptr;
        if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) != 0) break;
        OBJ_Object* header = HEL_AllocateHeader();
        // The buffer is exactly room bytes long, so a reader that writes past it leaves the
        // allocation, where a sanitizer can catch it.
        std::vector<uint8_t> raw(room);
        uint16_t n = room;
        if (header) {
            // This must be set before the reader runs: helfnt_ReadHeader, for one, builds a
            // preview only when it finds 1 here.
            HEL_Data(header)->previewType = type;
            const int32_t r = reader(header, h, raw.data(), &n);
            if (!ContractResult(r) && r != 63123) __builtin_trap();
            if (r == 0) {
                if (n > room) __builtin_trap();
                int chain = 0;
                for (OBJ_Object* o = header; o; o = HEL_QueryNext(o)) {
                    const Header* x = HEL_Data(o);
                    if (x->length <= 0 || x->width <= 0) __builtin_trap();
                    CheckTables(x, size);
                    if (const Header* p = HEL_QueryPreview(const_cast<Header*>(x))) CheckTables(p, size);
                    // The cap ends the walk if the chain loops back on itself.
                    if (++chain > 100000) __builtin_trap();
                }
            }
            OBJ_DestroyObjectTrace(header, VX_HERE);
        }
        FLR_Close(h);
    }
    FLR_Close(storage);
}

} // namespace fuzzhdr

// This defines the fuzzer's entry point, so a program can use it only once.
#define VX_G4_FUZZ_TARGET(reader, room, preview)                                  \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {    \
        fuzzhdr::Ready();                                                         \
        if (size > (1u << 20)) return 0;                                          \
        fuzzhdr::RunG4(reader, data, size, room, preview);                        \
        return 0;                                                                 \
    }
