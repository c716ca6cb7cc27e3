// Doubling of lines scanned at half resolution: run tables with every position p moved to
// 2p - 1, grey lines with the mean of each pixel and the one before it put in front of it,
// and each line sent twice to double the height.
#include <algorithm>

#include "scanstages.h"
#include "stage_util.h"

namespace vx::mark {

namespace {

struct Doubling {
    int32_t x, y;
};

int32_t SendTwice(PipeLine* p, const Doubling* c, Trans* self) {
    const int32_t r = Send(p, self);
    return r == 0 && c->y ? Send(p, self) : r;
}

int32_t TableProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Doubling*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    const uint32_t n = Length(in) / 4;
    if (n > uint32_t(out->capacity) / 4) return ICL_BRANCH_DONE;
    const auto* t = reinterpret_cast<const int32_t*>(in ? in->data : nullptr);
    auto* o = reinterpret_cast<int32_t*>(out->data);
    if (c->x)
        for (uint32_t i = 0; i < n; ++i) o[i] = int32_t(std::clamp(2 * int64_t(t[i]) - 1, int64_t(0), int64_t(INT32_MAX)));
    else if (n)
        memcpy(o, t, size_t(n) * 4);
    out->length = n * 4;
    return SendTwice(p, c, self);
}

int32_t GrayProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Doubling*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    const uint32_t n = Length(in);
    // A line longer than half the message cannot be doubled into it.
    if (uint64_t(n) * (c->x ? 2 : 1) > uint64_t(out->capacity)) return ICL_BRANCH_DONE;
    const uint8_t* d = n ? in->data : nullptr;
    if (c->x) {
        uint8_t* o = out->data;
        uint32_t prev = n ? d[0] : 0;
        for (uint32_t i = 0; i < n; ++i) {
            o[2 * i] = uint8_t((d[i] + prev) >> 1);
            o[2 * i + 1] = d[i];
            prev = d[i];
        }
        out->length = 2 * n;
    } else {
        if (n) memcpy(out->data, d, n);
        out->length = n;
    }
    return SendTwice(p, c, self);
}

int32_t Open(PipeLine* p, int32_t doubleX, int32_t doubleY, ICL_PROC proc, int32_t form, int32_t size) {
    if (CurrentForm(p) != form) return -1;
    auto* c = NewContext<Doubling>("expandtt");
    if (!c) return -1;
    c->x = doubleX ? 1 : 0;
    c->y = doubleY ? 1 : 0;
    return AddNode(p, proc, c, size, ICL_KIND_FILTER, form);
}

} // namespace

int32_t expandtt_OpenTable(PipeLine* p, int32_t doubleX, int32_t doubleY) {
    return Open(p, doubleX, doubleY, TableProc, TRL_TBL, 256000);
}

int32_t expandtt_OpenGray(PipeLine* p, int32_t doubleX, int32_t doubleY) {
    return Open(p, doubleX, doubleY, GrayProc, TRL_8BIT, 128000);
}

} // namespace vx::mark
