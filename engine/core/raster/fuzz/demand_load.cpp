// Demand loading over a file whose layout comes from outside: huge counts, offsets past the
// end, odd tile sizes and rectangles anywhere.
#include "fuzz_stages.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/rsl.h"

using fuzzstages::U32;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // width, length, tile width, tile length (4 each), bits selector, strip count, rectangle
    // (4 x 4), then per strip an offset and a byte count; the rest is the file.
    const size_t fixed = 16 + 2 + 16;
    if (size < fixed) return 0;
    static const int32_t kBits[] = {1, 8, 16, 24, 32, 15, 1, 8};
    int32_t width = int32_t(U32(data) & 0x7FFFFFFF), length = int32_t(U32(data + 4) & 0x7FFFFFFF);
    int32_t tw = int32_t(U32(data + 8) & 0x7FFFFFFF), tl = int32_t(U32(data + 12) & 0x7FFFFFFF);
    int32_t bits = kBits[data[16] & 7];
    int32_t strips = 1 + data[17] % 16;
    RSL_Rect rect{int32_t(U32(data + 18)), int32_t(U32(data + 22)), int32_t(U32(data + 26)),
                  int32_t(U32(data + 30))};
    data += fixed;
    size -= fixed;
    if (size < size_t(strips) * 8) return 0;
    std::vector<uint32_t> offsets, counts;
    for (int32_t i = 0; i < strips; ++i) {
        offsets.push_back(U32(data + 8 * i));
        counts.push_back(U32(data + 8 * i + 4));
    }
    data += strips * 8;
    size -= size_t(strips) * 8;
    OBJ_Object* h = fuzzstages::OpenInputFile("fuzzdemand", "image.raw", data, size);
    if (!h) return 0;
    RSL_FileLayout layout{width, length, tw, tl, strips, offsets.data(), counts.data(), bits, 0,
                          strips > 1 ? TRL_FILERAW2 : TRL_FILERAW, nullptr};
    OBJ_Object* store = RSL_AllocFileRastLayout(h, &layout);
    if (store) {
        PipeLine* p = ICL_OpenPipeLine();
        int32_t lines = 0, w = 0;
        RSL_Con* con = nullptr;
        // Cap the lines a run may take so a huge image cannot spin for long.
        if (int64_t(rect.lastLine) - rect.firstLine > 4096) rect.lastLine = rect.firstLine + 4096;
        if (p && (TRL_OpenDemandLoad(p, &rect, &lines, &w, store, &con) | fuzzstages::AddDrain(p)) == 0)
            ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
        OBJ_DestroyObjectTrace(store, VX_HERE);
    }
    FLR_Close(h);
    return 0;
}
