// PNG chunks in random cuts through the chunk reader and on into the deflate decoder.
#include "fuzz_cuts.h"
#include "mark_stages.h"
#include "vx/trl.h"

// Runs input bytes through chunk reader, inflater and line filter; the low bit of the first byte
// switches interlacing on. Damaged data may end the run early, but must not make it fail.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    markfuzz::Pieces pieces = markfuzz::Cut(data, size, 1, data[0]);
    if (PipeLine* p = ICL_OpenPipeLine()) {
        if ((ICL_AddTransToPipe(p, markfuzz::PiecesProc, &pieces, 0, ICL_KIND_SOURCE, TRL_MSB) | iTRL_OpenChunktoLZ77(p) |
             iTRL_OpenLZ77toRAW(p, 64, 8, nullptr) | iTRL_OpenFilterLine(p, 64, 64, 8, data[0] & 1, 0) |
             ICL_AddTransToPipe(p, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB)) == 0) {
            const int32_t r = ICL_PoolCopy(p);
            // Zero and ICL_END are the accepted results; anything else traps.
            if (r != 0 && r != ICL_END) __builtin_trap();
        }
        ICL_ClosePipeLine(p);
    }
    return 0;
}
