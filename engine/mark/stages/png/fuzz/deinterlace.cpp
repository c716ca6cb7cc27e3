// The Adam7 de-interlacer on rows of any length and count: the first bytes give the image
// size, depth and where the caller's line counter starts; the rest is cut into rows.
#include "bandstages.h"
#include "fuzz_cuts.h"
#include "vx/trl.h"

using namespace vx::mark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    static const int32_t kBits[] = {8, 16, 24, 32, 48, 64};
    const int32_t width = 1 + ((data[0] | data[1] << 8) % 1000);
    const int32_t lines = 1 + ((data[2] | data[3] << 8) % 1000);
    const int32_t bits = kBits[data[4] % 6];
    int32_t counter = 1 + data[5] % 16;
    int32_t done = 0;
    markfuzz::Pieces rows = markfuzz::Cut(data, size, 6, data[4]);
    PipeLine* outer = ICL_OpenPipeLine();
    PipeLine* inner = ICL_OpenPipeLine();
    if (outer && inner) {
        markfuzz::Pieces none;
        ICL_AddTransToPipe(outer, markfuzz::PiecesProc, &none, 0, ICL_KIND_SOURCE, TRL_MSB);
        Trans* head = ICL_GetCurTrans(outer);
        ICL_AddTransToPipe(outer, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB);
        ICL_SetCurTrans(outer, head);
        int32_t r = ICL_AddTransToPipe(inner, markfuzz::PiecesProc, &rows, 0, ICL_KIND_SOURCE, TRL_MSB);
        r |= a7deintr_Open(inner, outer, lines, width, &counter, bits, &done);
        if (r == 0) ICL_PoolCopy(inner);
    }
    if (inner) ICL_ClosePipeLine(inner);
    if (outer) ICL_ClosePipeLine(outer);
    return 0;
}
