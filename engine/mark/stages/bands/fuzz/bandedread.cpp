// The banded file's band source over any bytes: the 8-byte header gives the band count,
// width and length, the table follows; the bands are read from a memory storage and handed
// on as Group 4, whatever the band type, the count or the cut.
#include <algorithm>
#include <vector>

#include "fnband.h"
#include "fuzz_cuts.h"
#include "g4_headers.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/trl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    const uint32_t bands = std::min<uint32_t>(uint32_t(data[0] << 8 | data[1]), 64);
    const int32_t width = 1 + (data[2] << 8 | data[3]) % 4096;
    const int32_t length = 1 + (data[4] << 8 | data[5]) % 4096;
    if (bands == 0) return 0;
    std::vector<vx::mark::hdr::BandRecord> list(bands);
    for (uint32_t i = 0; i < bands; ++i) {
        const size_t at = 8 + 4 * size_t(i);
        const uint8_t* e = at + 4 <= size ? data + at : nullptr;
        list[i] = {uint16_t(e ? e[2] << 8 | e[3] : 0), uint16_t(e ? e[0] : 0), uint16_t(e ? e[1] : 64),
                   i + 1 < bands ? &list[i + 1] : nullptr};
    }
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* w = nullptr;
    if (storage && FLR_Open(storage, FLR_WRITE, &w) == 0) {
        FLR_Write(w, data, int32_t(std::min<size_t>(size, INT32_MAX)));
        FLR_Close(w);
    }
    OBJ_Object* file = nullptr;
    OBJ_Object* header = HEL_AllocateHeader();
    Header* h = header ? HEL_Data(header) : nullptr;
    if (storage && h && FLR_Open(storage, FLR_READ | FLR_RANDOM, &file) == 0) {
        h->width = width;
        h->length = length;
        h->extraData = list.data();
        if (PipeLine* p = ICL_OpenPipeLine()) {
            if ((iTRL_OpenBandedRead(p, file, h) |
                 ICL_AddTransToPipe(p, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB)) == 0)
                ICL_PoolCopy(p);
            ICL_ClosePipeLine(p);
        }
        h->extraData = nullptr;
        FLR_Close(file);
    }
    if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
    if (storage) FLR_Close(storage);
    return 0;
}
