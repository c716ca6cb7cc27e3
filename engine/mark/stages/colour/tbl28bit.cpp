// Run tables to 8-bit lines: black runs 0, the rest 255.
#include <algorithm>

#include "mark_colour.h"
#include "stage_util.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

// Turns a line given as pairs of 32-bit start and end positions into one byte per pixel: the line
// is filled with 255 and each run then overwrites its part with 0. The opener accepts only a pipe
// whose current form is TRL_TBL, and stores the width to which TblProc cuts the runs.
constexpr const char* kTbl28bitModule = "tbl28bit";

struct TblState {
    int32_t width;
};

int32_t TblProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<TblState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || (c->width && !out->data)) return -1;
    const int64_t w = c->width;
    memset(out->data, 255, size_t(w));
    const uint32_t entries = Length(in) / 4;
    for (uint32_t k = 0; k + 1 < entries; k += 2) {
        const int64_t start = int32_t(LoadLE32(in->data + 4 * k));
        const int64_t end = int32_t(LoadLE32(in->data + 4 * k + 4));
        // Tested before the order of the pair, so a closing pair such as 11, 11 at width 8 ends
        // the line instead of failing it. Positions count from 1 and the end is exclusive: 2, 4
        // clears bytes 1 and 2.
        if (start > w) break;
        if (end <= start) return -1;
        // Runs are cut to the line.
        const int64_t from = std::max<int64_t>(start - 1, 0), to = std::min<int64_t>(end - 1, w);
        if (to > from) memset(out->data + from, 0, size_t(to - from));
    }
    out->length = uint32_t(w);
    return Send(p, self);
}

} // namespace

extern "C" int32_t iTRL_OpenTBLto8BIT(PipeLine* p, int32_t width) {
    // The upper limit keeps width + 10 below from overflowing.
    if (CurrentForm(p) != TRL_TBL || width < 0 || width > INT32_MAX - 10) return -1;
    auto* c = NewContext<TblState>(kTbl28bitModule);
    if (!c) return -1;
    c->width = width;
    return AddNode(p, TblProc, c, width + 10, ICL_KIND_FILTER, TRL_8BIT);
}
