// The look-back queue under random events: each byte is a line of a length drawn from the
// input (some longer than a shared block's share), a mode change, a position or a pace
// change. The memory bound is small so that held lines must leave.
#include <string>

#include "fuzz_cuts.h"
#include "scanstages.h"
#include "vx/trl.h"

using namespace vx::mark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    trlbuff_SetMemoryForTest(int64_t(1 + data[0] % 16) << 20);
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return 0;
    markfuzz::Pieces none;
    ICL_AddTransToPipe(p, markfuzz::PiecesProc, &none, 0, ICL_KIND_SOURCE, TRL_MSB);
    Trans* head = ICL_GetCurTrans(p);
    if (trlbuff_Open(p, data[1] % 40, 1 + data[2] % 60, 0.05 + data[0] / 16.0) != 0) {
        ICL_ClosePipeLine(p);
        return 0;
    }
    Trans* queue = ICL_GetCurTrans(p);
    ICL_AddTransToPipe(p, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB);
    std::string line;
    for (size_t i = 3; i < size; ++i) {
        const uint8_t b = data[i];
        if (b < 160) {
            line.assign(b < 16 ? 21000 + size_t(b) * 100 : size_t(b) * 7, char(b));
            ICL_SetCurTrans(p, head);
            ICL_StartOutList(p);
            Msg* m = ICL_GetNextOutMsg(p);
            if (!m) break;
            m->owns = 0;
            m->data = reinterpret_cast<uint8_t*>(line.data());
            m->length = uint32_t(line.size());
            ICL_SendMsg(p, ICL_MSG_DATA);
        } else {
            int32_t at = 0;
            const int32_t arg = i + 1 < size ? data[++i] : 0;
            switch (b & 3) {
            case 0: trlbuff_Modify(queue, arg & 1, 0, 0, nullptr); break;
            case 1: trlbuff_Modify(queue, 1, arg, 0, &at); break;
            case 2: trlbuff_Modify(queue, 1, 0, int8_t(arg), nullptr); break;
            default: trlbuff_Modify(queue, arg & 3, arg >> 2, int8_t(arg) >> 4, &at); break;
            }
        }
    }
    ICL_SetCurTrans(p, head);
    ICL_SendMsg(p, ICL_MSG_END);
    ICL_ClosePipeLine(p);
    trlbuff_SetMemoryForTest(-1);
    return 0;
}
