// The run-table doubler: a line twice as wide (position p covers 2p - 1 and 2p), sent twice.
#include "bandstages.h"

#include <algorithm>

#include "stage_util.h"

namespace vx::mark {

namespace {

struct Doubler {
    int32_t width;
};

int32_t DoublerProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Doubler*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) {
        // Start and end carry no line of this stage's.
        ICL_StartOutList(p);
        if (Msg* out = ICL_GetNextOutMsg(p)) out->length = 0;
        return ICL_SendMsg(p, message);
    }
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    const int32_t entries = int32_t(Length(in) / 4);
    const auto* t = in ? reinterpret_cast<const int32_t*>(in->data) : nullptr;
    auto* o = reinterpret_cast<int32_t*>(out->data);
    const int32_t room = out->capacity / 4 - 4;
    int32_t n = 0;
    // Position x (1-based) covers pixels 2x - 1 and 2x of the doubled line.
    // Positions below 1 are not a run table's: they count as 1.
    for (int32_t i = 0; i < entries && t[i] <= c->width && n < room; ++i) o[n++] = 2 * std::max(t[i], 1) - 1;
    for (int k = 0; k < 4; ++k) o[n++] = 2 * c->width + 1;
    out->length = uint32_t(n) * 4;
    if (int32_t r = Send(p, self)) return r;
    return Send(p, self);
}

} // namespace

int32_t tblx2_Open(PipeLine* p, int32_t pixels) {
    if (pixels <= 0 || pixels > INT32_MAX / 2 - 1) return -1;
    auto* c = NewContext<Doubler>("tblx2");
    if (!c) return -1;
    c->width = pixels;
    return AddNode(p, DoublerProc, c, 256000, ICL_KIND_INPLACE, TRL_TBL);
}

} // namespace vx::mark
