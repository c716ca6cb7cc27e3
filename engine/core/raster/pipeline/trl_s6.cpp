// Source and sink over S6 text streams of the file layer.
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/trl.h"

namespace {

constexpr int32_t kS6Size = 4096;

int32_t ReadS6Proc(PipeLine* p, void* context, int32_t message) {
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    auto* h = static_cast<OBJ_Object*>(context);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    int32_t got = FLR_S6Read(h, out->data, out->capacity);
    if (got <= 0) {
        out->length = 0;
        return ICL_END;
    }
    out->length = uint32_t(got);
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    if (r != 0) return r;
    return got < out->capacity ? ICL_END : 0;
}

int32_t WriteS6Proc(PipeLine* p, void* context, int32_t message) {
    auto* h = static_cast<OBJ_Object*>(context);
    if (message == ICL_MSG_CLOSE) {
        FLR_S6Close(h);
        return 0;
    }
    if (message != ICL_MSG_DATA) return 0;
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        if (!in->data || in->length == 0) continue;
        // The encoder takes bytes in groups of three and counts whole groups, so only a
        // refusal is a failure here.
        if (FLR_S6Write(h, in->data, int32_t(in->length)) < 0) {
            MSG_LogMsg(0, 34201, 0, 0);
            return ICL_BRANCH_DONE;
        }
    }
    return 0;
}

} // namespace

int32_t TRL_OpenReadS6(PipeLine* p, OBJ_Object* s6) {
    if (!s6 || !FLR_InitS6Read()) return -1;
    return ICL_AddTransToPipe(p, ReadS6Proc, s6, kS6Size, ICL_KIND_SOURCE, TRL_MSB);
}

int32_t TRL_OpenWriteS6(PipeLine* p, OBJ_Object* s6) {
    if (!s6 || !FLR_InitS6Write()) return -1;
    return ICL_AddTransToPipe(p, WriteS6Proc, s6, kS6Size, ICL_KIND_SINK, TRL_MSB);
}
