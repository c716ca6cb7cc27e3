// Three or four 1-bit planes of a line, one after the other in a message, joined into one
// byte a pixel (plane k gives the value 2^k).
#include <algorithm>

#include "mark_stages.h"
#include "stage_util.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace {

constexpr const char* kModule = "deplane";
constexpr int32_t kMsgSize = 128000;

struct DePlaneState {
    int32_t lines;
    int32_t pixels;
    int32_t planes;
    int32_t stride;
    int32_t done;
};

int32_t DePlaneProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<DePlaneState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, s);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    const uint32_t have = Length(in);
    const uint32_t lineBytes = uint32_t(s->pixels + 7) / 8;
    for (int32_t x = 0; x < s->pixels; ++x) {
        uint8_t v = 0;
        for (int32_t k = 0; k < s->planes; ++k) {
            // A short message counts its missing bytes as 0.
            const uint64_t at = uint64_t(k) * uint64_t(s->stride) + uint32_t(x) / 8;
            if (at < have && uint32_t(x) / 8 < lineBytes) v |= uint8_t(((in->data[at] >> (7 - x % 8)) & 1) << k);
        }
        out->data[x] = v;
    }
    out->length = uint32_t(s->pixels);
    if (++s->done >= s->lines) {
        Send(p, self);
        return ICL_END;
    }
    return Send(p, self);
}

} // namespace

int32_t iTRL_OpenDePlane(PipeLine* p, int16_t planes, int32_t stride, int32_t lines, int32_t pixels) {
    if (planes == 1 || planes == 8) return 0;
    if ((planes != 3 && planes != 4) || pixels <= 0 || int64_t(pixels) * 2 >= 128001 || stride < 0) return -1;
    auto* s = NewContext<DePlaneState>(kModule);
    if (!s) return -1;
    *s = DePlaneState{lines, pixels, planes, stride, 0};
    return AddNode(p, DePlaneProc, s, kMsgSize, ICL_KIND_FILTER, TRL_8BIT);
}
