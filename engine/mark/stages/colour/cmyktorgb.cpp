// CMYK pixels of four bytes to red, green and blue planes.
#include <algorithm>

#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Converts interleaved four-byte CMYK pixels to red, green and blue planes, taking each ink plus
// black away from 255. The opening function fills this state only for 32 bits; the stage converts
// nothing for another depth.
struct CmykState {
    int32_t bits, width, expected;
};

int32_t CmykProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<CmykState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    ICL_StartOutList(p);
    Msg* m[3];
    for (auto& x : m)
        if (!(x = ICL_GetNextOutMsg(p)) || !x->data) return -1;
    int64_t count = 0;
    if (c->bits == 32) {
        const int64_t len = Length(in);
        // Long lines are cut to the width; a short one gives its whole pixels, so 23 bytes make 5.
        count = len >= c->expected ? c->width : len / 4;
        const uint8_t* s = in ? in->data : nullptr;
        for (int64_t k = 0; k < count; ++k, s += 4) {
            const int32_t kk = s[3];
            // Without the limit, heavy ink would wrap to a bright value: 200 + 100 stops at 255
            // and gives 0, while 100 + 50 gives 105.
            m[0]->data[k] = uint8_t(255 - std::min(255, s[0] + kk));
            m[1]->data[k] = uint8_t(255 - std::min(255, s[1] + kk));
            m[2]->data[k] = uint8_t(255 - std::min(255, s[2] + kk));
        }
    }
    for (auto* x : m) x->length = uint32_t(count);
    return Send(p, self);
}

} // namespace

int32_t iTRL_OpenCMYKtoRGB(PipeLine* p, int32_t bits, int32_t width) {
    // The limit keeps 4 * width and 3 * width + 30 inside int32_t.
    if (!p || width < 0 || width > 64 * 1024 * 1024) return -1;
    auto* c = NewContext<CmykState>("cmyktorgb");
    if (!c) return -1;
    if (bits == 32) {
        c->bits = 32;
        c->width = width;
        c->expected = 4 * width;
    }
    return AddNode(p, CmykProc, c, 3 * width + 30, ICL_KIND_FILTER, TRL_PLANES);
}
