// Deflate decoding: the stage in random cuts and the pull reader over the same block.
#include <vector>

#include "fuzz_cuts.h"
#include "mark_stages.h"
#include "vx/trl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    markfuzz::Pieces pieces = markfuzz::Cut(data, size, 1, data[0]);
    if (PipeLine* p = ICL_OpenPipeLine()) {
        if ((ICL_AddTransToPipe(p, markfuzz::PiecesProc, &pieces, 0, ICL_KIND_SOURCE, TRL_MSB) |
             iTRL_OpenLZ77toRAW(p, 100, 8, nullptr) |
             ICL_AddTransToPipe(p, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB)) == 0) {
            const int32_t r = ICL_PoolCopy(p);
            if (r != 0 && r != ICL_END) __builtin_trap();
        }
        ICL_ClosePipeLine(p);
    }
    // The pull reader: every call answers -1 or a piece count; the sizes vary.
    void* h = iPIL_FlateOpen(data + 1, int32_t(size - 1));
    if (!h) return 0;
    std::vector<uint8_t> buf(4097);
    size_t total = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        const int32_t want = 1 + int32_t((data[0] + guard) % 4096);
        const int32_t n = iPIL_FlateGetData(h, buf.data(), want);
        if (n < -1 || n > want) __builtin_trap();
        if (n != -1) break;
        total += size_t(want < 4096 ? want : 4096);
        if (total > (size_t(64) << 20)) break;
    }
    iPIL_FlateClose(h);
    return 0;
}
