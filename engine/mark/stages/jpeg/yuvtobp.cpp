// Component sample planes (an MCU row from dct2smpl) to lines: each luma line with the
// chroma line that covers it, converted to three planes R, G and B; grey lines go through.
#include <algorithm>

#include "jpeg_common.h"
#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;
using namespace vx::mark::jpeg;

namespace {

// Opening unpacks the size and sampling words and fixes the geometry in State; each data message
// then brings the planes of one MCU row. PlaneProc builds one line at a time in the shared out
// buffers and sends it before starting the next, so no samples carry over between MCU rows. Lines
// leave at the padded width, not the image width.
constexpr const char* kModule = "yuvtobp";
constexpr int32_t kMaxWidth = 36000;

struct State {
    // padded is the bytes per line in every plane; staying within kMaxWidth keeps the writes to
    // out in bounds.
    int32_t v, components, padded;
    uint8_t out[3][kMaxWidth];
};

int32_t PlaneProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<State*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, s);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in[3] = {};
    const int32_t n = Inputs(p, in, 3);
    const size_t w = size_t(s->padded);
    const uint32_t lines = uint32_t(8 * s->v);
    // A missing or short plane drops the whole MCU row without an error, so the loop can index
    // unchecked. Chroma needs 8 full-width lines whatever v is.
    if (n < s->components || Length(in[0]) < lines * w) return 0;
    if (s->components == 3 && (Length(in[1]) < 8 * w || Length(in[2]) < 8 * w)) return 0;
    for (uint32_t y = 0; y < lines; ++y) {
        const uint8_t* luma = in[0]->data + y * w;
        ICL_StartOutList(p);
        if (s->components == 1) {
            Msg* o = ICL_GetNextOutMsg(p);
            if (!o) return -1;
            memcpy(s->out[0], luma, w);
            o->owns = 0;
            o->data = s->out[0];
            o->length = uint32_t(w);
        } else {
            const auto* cb = reinterpret_cast<const int8_t*>(in[1]->data + (y / s->v) * w);
            const auto* cr = reinterpret_cast<const int8_t*>(in[2]->data + (y / s->v) * w);
            for (size_t x = 0; x < w; ++x) YCbCrToRGB(luma[x], cb[x], cr[x], s->out[0][x], s->out[1][x], s->out[2][x]);
            for (int32_t k = 0; k < 3; ++k) {
                Msg* o = ICL_GetNextOutMsg(p);
                if (!o) return -1;
                o->owns = 0;
                o->data = s->out[k];
                o->length = uint32_t(w);
            }
        }
        if (int32_t r = Send(p, self)) return r;
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenYUVBlocksToBitPlanes(PipeLine* p, uint32_t size, uint32_t sampling1, uint32_t sampling2,
                                      uint32_t sampling3, uint32_t frame) {
    (void)sampling2;
    (void)sampling3;
    const int32_t components = int32_t(frame & 0xFF), width = int32_t(size & 0xFFFF);
    if (!p || (components != 1 && components != 3) || width <= 0 || width > kMaxWidth) return -1;
    // The low half of sampling1 is h, the high half v; one component ignores both and uses 1 x 1.
    const int32_t h = components == 1 ? 1 : int32_t(sampling1 & 0xFFFF);
    const int32_t v = components == 1 ? 1 : int32_t(sampling1 >> 16);
    if (h < 1 || h > 4 || v < 1 || v > 4) return -1;
    // Rounded up to whole MCUs: width 100 with h = 2 gives 7 MCUs of 16, so 112.
    const int32_t padded = (width + 8 * h - 1) / (8 * h) * 8 * h;
    if (padded > kMaxWidth) return -1;
    auto* s = NewContext<State>(kModule);
    if (!s) return -1;
    s->v = v;
    s->components = components;
    s->padded = padded;
    return AddNode(p, PlaneProc, s, 0, ICL_KIND_FILTER, components == 3 ? TRL_PLANES : TRL_8BIT);
}
