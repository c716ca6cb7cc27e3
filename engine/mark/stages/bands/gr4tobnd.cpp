// The compressed-data sink: the bytes that reach it, collected into a caller's block of
// 64,000 bytes.
#include "bandstages.h"

#include "stage_util.h"

namespace vx::mark {

namespace {

struct CodeSink {
    uint8_t* block;
    int32_t* length;
    int32_t total;
};

int32_t CodeSinkProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<CodeSink*>(context);
    if (message == ICL_MSG_CLOSE) {
        if (c->length) *c->length = c->total;
        RMM_Free(c);
        return 0;
    }
    if (message != ICL_MSG_DATA) return 0;
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        const uint32_t n = Length(in);
        if (n > uint32_t(kBandBlock - c->total)) return -1;
        memcpy(c->block + c->total, in->data, n);
        c->total += int32_t(n);
        break;
    }
    return 0;
}

} // namespace

int32_t gr4tobnd_Open(PipeLine* p, uint8_t* block, int32_t* length) {
    if (!block) return -1;
    auto* c = NewContext<CodeSink>("gr4tobnd");
    if (!c) return -1;
    c->block = block;
    c->length = length;
    // A run that fails before the close leaves no stale length behind.
    if (length) *length = 0;
    return AddNode(p, CodeSinkProc, c, 0, ICL_KIND_SINK, TRL_MSB);
}

} // namespace vx::mark
