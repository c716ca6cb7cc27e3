// PNG line filters in random cuts: depths, widths, Adam7 and the unfiltered modes.
#include "fuzz_cuts.h"
#include "mark_stages.h"
#include "vx/trl.h"

// Builds a line-filter stage from the first four input bytes and runs the rest through it,
// trapping on any result but 0 or ICL_END.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    // The stage refuses a depth of 3, which exercises the failed open; the copy is then skipped.
    static const int32_t kBits[] = {1, 2, 4, 8, 16, 24, 32, 48, 64, 3};
    const int32_t bits = kBits[data[0] % 10];
    const int32_t pixels = 1 + (data[1] | (data[2] & 0x0F) << 8);
    // A third byte of 0xA1 means interlaced, mode 2 and 256 added to the width.
    const int32_t interlace = data[2] >> 7, mode = (data[2] >> 4) & 3, length = 1 + data[3] % 64;
    markfuzz::Pieces pieces = markfuzz::Cut(data, size, 4, data[3]);
    if (PipeLine* p = ICL_OpenPipeLine()) {
        if ((ICL_AddTransToPipe(p, markfuzz::PiecesProc, &pieces, 0, ICL_KIND_SOURCE, TRL_MSB) |
             iTRL_OpenFilterLine(p, length, pixels, bits, interlace, mode) |
             ICL_AddTransToPipe(p, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB)) == 0) {
            const int32_t r = ICL_PoolCopy(p);
            if (r != 0 && r != ICL_END) __builtin_trap();
        }
        ICL_ClosePipeLine(p);
    }
    return 0;
}
