// Coefficient MCUs to component sample planes: luma of 8 x V1 lines, each chroma plane of
// 8 lines widened H1 times, sent together when an MCU row is complete. Colour conversion is
// the next stage's (yuvtobp).
#include <algorithm>

#include "jpeg_common.h"
#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;
using namespace vx::mark::jpeg;

namespace {

// Gathers one MCU row at a time in planes the context owns. SampleProc takes one message per MCU,
// Mcu transforms its blocks into the planes at the current column, and the row's last MCU sends
// one message per component. The open function settles the geometry and allocates the planes;
// closing frees them.
constexpr const char* kModule = "dct2smpl";

struct State {
    int32_t h, v, components;
    // padded is the line stride all planes share; column counts the MCUs already written in the
    // current row.
    int32_t padded, perRow, column, blocks;
    uint32_t planeBytes[3];
    uint8_t* plane[3];
};

void Free(State* s) {
    for (auto* b : s->plane) RMM_Free(b);
}

// Expects the luma blocks first, left to right and top to bottom, then one block per chroma
// component; the caller has checked the length.
void Mcu(State& s, const int32_t* in) {
    int32_t samples[64];
    const int32_t x0 = s.column * 8 * s.h;
    for (int32_t by = 0; by < s.v; ++by)
        for (int32_t bx = 0; bx < s.h; ++bx, in += 64) {
            InverseDCT(in, samples);
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x)
                    s.plane[0][size_t(by * 8 + y) * s.padded + x0 + bx * 8 + x] = Clamp(samples[8 * y + x] + 128);
        }
    for (int32_t c = 1; c < s.components; ++c, in += 64) {
        InverseDCT(in, samples);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8 * s.h; ++x) {
                // Each chroma sample is repeated h times across: with h 2, x 6 and 7 both read
                // sample 3. Chroma stays centred on zero as a signed byte, where luma has 128
                // added.
                const int32_t v = std::clamp(samples[8 * y + x / s.h], -128, 127);
                s.plane[c][size_t(y) * s.padded + x0 + x] = uint8_t(int8_t(v));
            }
    }
}

int32_t SampleProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<State*>(context);
    if (message == ICL_MSG_CLOSE) {
        Free(s);
        return Close(p, s);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartInList(p);
    while (Msg* m = ICL_GetNextInMsg(p)) {
        if (!m->data || m->length < uint32_t(s->blocks * kBlockBytes)) continue;
        Mcu(*s, reinterpret_cast<const int32_t*>(m->data));
        if (++s->column < s->perRow) continue;
        s->column = 0;
        ICL_StartOutList(p);
        for (int32_t c = 0; c < s->components; ++c) {
            Msg* o = ICL_GetNextOutMsg(p);
            if (!o) return -1;
            // The message only points at the context's plane, which the next MCU row overwrites,
            // so the data must be used before Send returns.
            o->owns = 0;
            o->data = s->plane[c];
            o->length = s->planeBytes[c];
        }
        if (int32_t r = Send(p, self)) return r;
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenDCTtoSample(PipeLine* p, uint32_t size, uint32_t sampling1, uint32_t sampling2, uint32_t sampling3,
                             uint32_t frame) {
    (void)sampling2;
    (void)sampling3;
    const int32_t components = int32_t(frame & 0xFF), width = int32_t(size & 0xFFFF);
    if (!p || (components != 1 && components != 3) || width <= 0) return -1;
    auto* s = NewContext<State>(kModule);
    if (!s) return -1;
    s->components = components;
    s->h = components == 1 ? 1 : int32_t(sampling1 & 0xFFFF);
    s->v = components == 1 ? 1 : int32_t(sampling1 >> 16);
    if (s->h < 1 || s->h > 4 || s->v < 1 || s->v > 4) return RMM_Free(s), -1;
    // Colour at 2 x 2 gives 4 + 3 - 1 = 6 blocks, a single component 1.
    s->blocks = s->h * s->v + components - 1;
    // Rounded up to whole MCUs: width 97 with h 2 gives 7 MCUs and a stride of 112.
    s->perRow = (width + 8 * s->h - 1) / (8 * s->h);
    s->padded = s->perRow * 8 * s->h;
    s->planeBytes[0] = uint32_t(8 * s->v * s->padded);
    s->planeBytes[1] = s->planeBytes[2] = uint32_t(8 * s->padded);
    // Allocated here rather than on the start message, so a short memory fails the Open.
    bool ok = true;
    for (int32_t c = 0; c < components && ok; ++c)
        ok = (s->plane[c] = static_cast<uint8_t*>(RMM_CallocName(s->planeBytes[c] + 10, 1, kModule, 0))) != nullptr;
    if (!ok || ICL_AddTransToPipe(p, SampleProc, s, 0, ICL_KIND_FILTER, TRL_MSB) != 0) {
        Free(s);
        RMM_Free(s);
        return -1;
    }
    return 0;
}
