// The bitmap, wireless bitmap, PCX, Brooktrout and FXS readers and the page counters over
// arbitrary bytes in a memory storage.
#include <cstdint>
#include <cstring>

#include "header_input.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"

// Runs five header readers in turn over the same input, each with a newly opened handle and a new
// header, and traps on a broken promise. A reader may return only 0, -2413 or -2405. After
// success, every header in the chain must have a positive size, strip offsets and colours. The
// page counters then run for crashes alone, their results unused.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OBJ_Object* storage = hdrfuzz::InputStorage(data, size);
    if (!storage) return 0;
    OBJ_Object* h = nullptr;
    const HEL_ReadProc readers[] = {bmp_ReadHeader, wbmp_ReadHeader, pcx_ReadHeader,
                                    brk_ReadHeader, fxs_ReadHeader};
    for (HEL_ReadProc reader : readers) {
        if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) != 0) break;
        OBJ_Object* header = HEL_AllocateHeader();
        uint8_t raw[128] = {};
        uint16_t n = 128;
        if (header) {
            int32_t r = reader(header, h, raw, &n);
            if (r != 0 && r != -2413 && r != -2405) __builtin_trap();
            if (r == 0) {
                if (n > 128) __builtin_trap();
                for (OBJ_Object* o = header; o; o = HEL_QueryNext(o)) {
                    Header* x = HEL_Data(o);
                    if (x->length <= 0 || x->width <= 0 || !x->stripOffsets || !x->colours) __builtin_trap();
                    // Only the bitmap reader is held to this: an offset equal to the input size
                    // already traps.
                    if (reader == bmp_ReadHeader && x->stripOffsets[0] >= size) __builtin_trap();
                }
            }
            OBJ_DestroyObjectTrace(header, VX_HERE);
        }
        // The reader has moved the position, so the counters need a rewind.
        int32_t high = 0;
        FLR_Seek(h, 0, &high, FLR_SEEK_SET);
        bmp_CountPages(h, nullptr, -1);
        fxs_CountPages(h, nullptr, -1);
        FLR_Close(h);
    }
    FLR_Close(storage);
    return 0;
}
