// The FileNet tile source over any bytes: the first five give the width, the length and the
// rotation; the rest is the file behind its 40-byte image header (tile directory, tiles),
// read from a memory storage and handed on as Group 4 band by band, whatever it holds.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_cuts.h"
#include "mark_stages.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/trl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const int32_t width = 1 + (data[0] << 8 | data[1]) % 4096;
    const int32_t length = 1 + (data[2] << 8 | data[3]) % 4096;
    const int32_t rotation = 90 * (data[4] & 3);
    std::vector<uint8_t> file(40, 0);
    file.insert(file.end(), data + 5, data + size);
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* w = nullptr;
    if (storage && FLR_Open(storage, FLR_WRITE, &w) == 0) {
        FLR_Write(w, file.data(), int32_t(std::min<size_t>(file.size(), INT32_MAX)));
        FLR_Close(w);
    }
    OBJ_Object* f = nullptr;
    OBJ_Object* header = HEL_AllocateHeader();
    Header* h = header ? HEL_Data(header) : nullptr;
    if (storage && h && FLR_Open(storage, FLR_READ | FLR_RANDOM, &f) == 0) {
        h->width = h->imageWidth = width;
        h->length = length;
        h->imageLength = uint32_t(length);
        h->tileWidth = h->tileLength = 1024;
        memcpy(h->formatArea, &rotation, sizeof rotation);
        int32_t high = 0;
        FLR_Seek(f, 40, &high, FLR_SEEK_SET);
        if (PipeLine* p = ICL_OpenPipeLine()) {
            if ((iTRL_OpenFileNetRead(p, f, h) |
                 ICL_AddTransToPipe(p, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB)) == 0)
                ICL_PoolCopy(p);
            ICL_ClosePipeLine(p);
        }
        FLR_Close(f);
    }
    if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
    if (storage) FLR_Close(storage);
    return 0;
}
