// CCRF decoding in random cuts.
#include "fuzz_cuts.h"
#include "mark_stages.h"
#include "vx/trl.h"

// Feeds the CCRF decoder the input after its first four bytes, cut into pieces under control of
// the fourth; the first three choose a width of 1 to 100000 pixels, so 00 00 02 gives 31073.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int32_t pixels = 1 + ((data[0] | data[1] << 8 | (data[2] & 3) << 16) % 100000);
    markfuzz::Pieces pieces = markfuzz::Cut(data, size, 4, data[3]);
    if (PipeLine* p = ICL_OpenPipeLine()) {
        if ((ICL_AddTransToPipe(p, markfuzz::PiecesProc, &pieces, 0, ICL_KIND_SOURCE, TRL_MSB) |
             iTRL_OpenCCRFtoMSB(p, pixels) |
             ICL_AddTransToPipe(p, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB)) == 0)
            ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
    }
    return 0;
}
