// The scanner source: the head of a scan's pipeline, draining every buffer the scanner has
// ready within one data message.
#include "scanstages.h"
#include "stage_util.h"

namespace vx::mark {

namespace {

struct ScanSource {
    ScanReadProc read;
    ScanNotifyProc start, close;
};

int32_t ScanSourceProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<ScanSource*>(context);
    switch (message) {
    case ICL_MSG_START:
        if (c->start) c->start();
        return ICL_SendMsg(p, message);
    case ICL_MSG_CLOSE:
        if (c->close) c->close();
        return Close(p, c);
    case ICL_MSG_DATA: break;
    default: return ICL_SendMsg(p, message);
    }
    Trans* self = ICL_GetCurTrans(p);
    for (;;) {
        uint8_t* data = nullptr;
        int32_t length = 0;
        const int32_t r = c->read ? c->read(&data, &length) : 1;
        if (r == -2) return ICL_BRANCH_DONE;
        if (r != 0) return ICL_END;
        // A buffer without bytes carries nothing to send.
        if (!data || length <= 0) continue;
        ICL_StartOutList(p);
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        out->owns = 0;
        out->data = data;
        out->length = uint32_t(length);
        if (int32_t s = Send(p, self)) return s;
    }
}

} // namespace

int32_t isdscan_Open(PipeLine* p, ScanReadProc read, ScanNotifyProc start, ScanNotifyProc close) {
    auto* c = NewContext<ScanSource>("isdscan");
    if (!c) return -1;
    c->read = read, c->start = start, c->close = close;
    return AddNode(p, ScanSourceProc, c, 0, ICL_KIND_SOURCE, TRL_MSB);
}

} // namespace vx::mark
