// The VAD, TG4 and DDIF readers over arbitrary bytes in a memory storage: only their own
// codes, and a header that is read describes data within the file.
#include <cstdint>
#include <cstring>

#include "header_input.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OBJ_Object* storage = hdrfuzz::InputStorage(data, size);
    if (!storage) return 0;
    OBJ_Object* h = nullptr;
    const HEL_ReadProc readers[] = {vad_ReadHeader, tg4_ReadHeader, ddif_ReadHeader};
    for (HEL_ReadProc reader : readers) {
        if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) != 0) break;
        OBJ_Object* header = HEL_AllocateHeader();
        uint8_t raw[128] = {};
        uint16_t n = 128;
        if (header) {
            // TG4 reads its preview only when asked to.
            HEL_Data(header)->previewType = 1;
            const int32_t r = reader(header, h, raw, &n);
            const bool allowed = r == 0 || r == -2405 ||
                                 (reader == vad_ReadHeader && r == -2413) ||
                                 (reader == tg4_ReadHeader && (r == -2404 || r == -1));
            if (!allowed) __builtin_trap();
            if (r == 0) {
                if (n > 128) __builtin_trap();
                for (Header* x = HEL_Data(header); x; x = x->preview ? HEL_Data(x->preview) : nullptr) {
                    if (!x->stripOffsets || !x->stripByteCounts || !x->colours) __builtin_trap();
                    for (uint32_t i = 0; i < (x->stripCount ? x->stripCount : 1); ++i)
                        if (uint64_t(x->stripOffsets[i]) + x->stripByteCounts[i] > size) __builtin_trap();
                }
            }
            OBJ_DestroyObjectTrace(header, VX_HERE);
        }
        FLR_Close(h);
    }
    FLR_Close(storage);
    return 0;
}
