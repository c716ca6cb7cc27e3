// The scan's decoders and doubling in random message cuts: the first byte picks the
// decoder and its options, the next two the width, one the cuts; the rest is the stream.
#include "fuzz_cuts.h"
#include "scanstages.h"
#include "vx/trl.h"

using namespace vx::mark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int32_t which = data[0] & 3;
    const int32_t width = 1 + ((data[1] | data[2] << 8) % 20000);
    markfuzz::Pieces pieces = markfuzz::Cut(data, size, 4, data[3]);
    if (PipeLine* p = ICL_OpenPipeLine()) {
        int32_t r = ICL_AddTransToPipe(p, markfuzz::PiecesProc, &pieces, 0, ICL_KIND_SOURCE, TRL_MSB);
        switch (which) {
        case 0: r |= ctxtotbl_Open(p, width, 1 + (data[0] >> 4)); break;
        case 1:
            r |= vrle2tbl_Open(p, width, 1 + (data[0] >> 4), data[0] & 4);
            if (data[0] & 8) vrle2tbl_SetDirection(ICL_GetCurTrans(p), 0);
            break;
        case 2: r |= ctxtotbl_Open(p, width, 1 << 30) | expandtt_OpenTable(p, data[0] & 4, data[0] & 8); break;
        default:
            // Any bytes as grey lines.
            r |= ICL_AddTransToPipe(p, [](PipeLine* q, void*, int32_t m) -> int32_t {
                     ICL_StartInList(q);
                     Msg* in = ICL_GetNextInMsg(q);
                     ICL_StartOutList(q);
                     Msg* out = ICL_GetNextOutMsg(q);
                     if (out && in) {
                         out->owns = 0;
                         out->data = in->data;
                         out->length = in->length;
                     }
                     return ICL_SendMsg(q, m);
                 }, nullptr, 0, ICL_KIND_FILTER, TRL_8BIT);
            r |= expandtt_OpenGray(p, data[0] & 4, data[0] & 8);
            break;
        }
        if ((r | ICL_AddTransToPipe(p, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB)) == 0) ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
    }
    return 0;
}
