// Both TIFF readers and both page counters over arbitrary bytes in a memory storage.
#include <cstdint>
#include <cstring>

#include "header_input.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"

// Feeds the same input to the LSB reader and then the MSB one, with a fresh handle and header for
// each pass. Failure codes are all accepted; after success, every header in the chain must have
// its strip arrays. The page counter of the same byte order follows, its result unused.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OBJ_Object* storage = hdrfuzz::InputStorage(data, size);
    if (!storage) return 0;
    OBJ_Object* h = nullptr;
    for (int msb = 0; msb < 2; ++msb) {
        if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) != 0) break;
        OBJ_Object* header = HEL_AllocateHeader();
        // Eight bytes hold a classic TIFF file header.
        uint8_t raw[8] = {};
        uint16_t n = 8;
        if (header) {
            int32_t r = msb ? tif_ReadHeaderMSB(header, h, raw, &n) : tif_ReadHeaderLSB(header, h, raw, &n);
            if (r == 0) {
                // Everything read must lie in the data.
                for (OBJ_Object* o = header; o; o = HEL_QueryNext(o)) {
                    Header* x = HEL_Data(o);
                    if (!x->stripOffsets || !x->stripByteCounts) __builtin_trap();
                }
            }
            OBJ_DestroyObjectTrace(header, VX_HERE);
        }
        // The counter starts from offset 0, not where the reader stopped.
        int32_t high = 0;
        FLR_Seek(h, 0, &high, FLR_SEEK_SET);
        msb ? tif_CountPagesMSB(h, nullptr, -1) : tif_CountPagesLSB(h, nullptr, -1);
        FLR_Close(h);
    }
    FLR_Close(storage);
    return 0;
}
