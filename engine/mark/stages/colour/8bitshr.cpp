// 8-bit values to 6 bits.
#include "mark_colour.h"
#include "stage_util.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

// Drops the two low bits of each byte, so values run from 0 to 63 while the line keeps its length
// and its 8-bit form.
constexpr const char* k8bitshrModule = "8bitshr";
constexpr int32_t kBuffer = 128010;

int32_t ShiftProc(PipeLine* p, void* context, int32_t message) {
    if (message == ICL_MSG_CLOSE) return Close(p, context);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    const uint32_t n = Length(in);
    // The same constant sizes the output buffer, so a longer line would overrun it.
    if (n > uint32_t(kBuffer)) return ICL_BRANCH_DONE;
    for (uint32_t i = 0; i < n; ++i) out->data[i] = uint8_t(in->data[i] >> 2);
    out->length = n;
    return Send(p, self);
}

} // namespace

extern "C" int32_t iTRL_Open8BitShift(PipeLine* p) {
    if (CurrentForm(p) != TRL_8BIT) return -1;
    // The stage reads nothing from this block; it is just the context that Close receives.
    void* c = RMM_CallocName(1, sizeof(int32_t), k8bitshrModule, 0);
    if (!c) return -1;
    return AddNode(p, ShiftProc, c, kBuffer, ICL_KIND_FILTER, TRL_8BIT);
}
