// The line counter of a scan of open length: everything passes through; the data messages
// are counted into the caller's total at the close.
#include "scanstages.h"
#include "stage_util.h"

namespace vx::mark {

namespace {

struct LineCount {
    int32_t count;
    int32_t* total;
};

int32_t LineCountProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<LineCount*>(context);
    if (message == ICL_MSG_CLOSE) {
        if (c->total) *c->total = c->count;
        return Close(p, c);
    }
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartInList(p);
    ICL_StartOutList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        out->owns = 0;
        out->data = in->data;
        out->length = in->length;
    }
    if (message == ICL_MSG_DATA) ++c->count;
    return Send(p, self, message);
}

} // namespace

int32_t linect_Open(PipeLine* p, int32_t* count) {
    auto* c = NewContext<LineCount>("linect");
    if (!c) return -1;
    c->total = count;
    return AddNode(p, LineCountProc, c, 0, ICL_KIND_FILTER, CurrentForm(p));
}

} // namespace vx::mark
