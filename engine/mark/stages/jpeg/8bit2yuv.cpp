// Lines to Y, Cb and Cr lines for the JPEG encoder: palette or grey 8-bit lines, or the
// three planes of a colour line. Each output line holds one signed byte per pixel (Y - 128,
// Cb and Cr centred on 0).
#include <algorithm>

#include "jpeg_encode.h"
#include "mark_stages.h"
#include "os/cpu.h"
#include "stage_util.h"

using namespace vx::mark;
using namespace vx::mark::jpeg;

namespace {

constexpr const char* k8bit2yuvModule = "8bit2yuv";

struct State {
    int32_t width;
    int32_t planes;  // 1 (grey) or 3 out
    int32_t planar;  // the input is PLANES
    int32_t identity; // Y - 128 is the pixel - 128: no look-up
    int8_t y[256], cb[256], cr[256];
    uint8_t* out[3]; // one line of each, sized by the width
};

void Free(State* s) {
    for (auto* b : s->out) RMM_Free(b);
    RMM_Free(s);
}

// RgbToYCbCr over a line, in a loop the compiler takes lanes at a time; one copy for AVX2,
// one for any processor, chosen at the first call (no resolver runs while the library is
// relocated, so it may be bound lazily).
[[gnu::always_inline]] inline void ConvertLoop(const uint8_t* __restrict r, const uint8_t* __restrict g,
                                               const uint8_t* __restrict b, int8_t* __restrict yo,
                                               int8_t* __restrict uo, int8_t* __restrict vo, size_t n) {
    for (size_t x = 0; x < n; ++x) {
        const int32_t l = (38 * r[x] + 75 * g[x] + 15 * b[x]) >> 7; // not negative: a shift divides
        yo[x] = int8_t(l - 128);
        uo[x] = int8_t(9 * (b[x] - l) / 16);
        vo[x] = int8_t(91 * (r[x] - l) / 128);
    }
}

using ConvertFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, int8_t*, int8_t*, int8_t*, size_t);

[[gnu::target("avx2")]] void ConvertAvx2(const uint8_t* __restrict r, const uint8_t* __restrict g,
                                         const uint8_t* __restrict b, int8_t* __restrict yo, int8_t* __restrict uo,
                                         int8_t* __restrict vo, size_t n) {
    ConvertLoop(r, g, b, yo, uo, vo, n);
}

void ConvertAny(const uint8_t* __restrict r, const uint8_t* __restrict g, const uint8_t* __restrict b,
                int8_t* __restrict yo, int8_t* __restrict uo, int8_t* __restrict vo, size_t n) {
    ConvertLoop(r, g, b, yo, uo, vo, n);
}

void ConvertPlanes(const uint8_t* r, const uint8_t* g, const uint8_t* b, int8_t* yo, int8_t* uo, int8_t* vo,
                   size_t n) {
    static const ConvertFn fn = os::cpu::HasAvx2() ? ConvertFn(ConvertAvx2) : ConvertFn(ConvertAny);
    fn(r, g, b, yo, uo, vo, n);
}

int32_t SendLine(PipeLine* p, Trans* self, State* s) {
    ICL_StartOutList(p);
    for (int32_t k = 0; k < s->planes; ++k) {
        Msg* o = ICL_GetNextOutMsg(p);
        if (!o) return -1;
        o->owns = 0;
        o->data = s->out[k];
        o->length = uint32_t(s->width);
    }
    return Send(p, self);
}

int32_t YuvProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<State*>(context);
    if (message == ICL_MSG_CLOSE) {
        for (auto*& b : s->out) RMM_Free(b), b = nullptr;
        return Close(p, s);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    const size_t w = size_t(s->width);
    ICL_StartInList(p);
    if (s->planar) {
        for (;;) {
            Msg* in[3] = {ICL_GetNextInMsg(p), nullptr, nullptr};
            if (!in[0]) break;
            in[1] = ICL_GetNextInMsg(p);
            in[2] = in[1] ? ICL_GetNextInMsg(p) : nullptr;
            if (!in[2]) break;
            const size_t have = std::min({size_t(Length(in[0])), size_t(Length(in[1])), size_t(Length(in[2])), w});
            if (have == 0) continue;
            auto* yo = reinterpret_cast<int8_t*>(s->out[0]);
            auto* uo = reinterpret_cast<int8_t*>(s->out[1]);
            auto* vo = reinterpret_cast<int8_t*>(s->out[2]);
            ConvertPlanes(in[0]->data, in[1]->data, in[2]->data, yo, uo, vo, have);
            // A short line repeats its last pixel.
            memset(yo + have, yo[have - 1], w - have);
            memset(uo + have, uo[have - 1], w - have);
            memset(vo + have, vo[have - 1], w - have);
            if (int32_t r = SendLine(p, self, s)) return r;
        }
        return 0;
    }
    for (;;) {
        Msg* in = ICL_GetNextInMsg(p);
        if (!in) break;
        const size_t have = std::min(size_t(Length(in)), w);
        if (have == 0) continue;
        if (s->identity) {
            // Y - 128 of a grey byte is the byte with its top bit turned.
            const uint8_t* __restrict from = in->data;
            uint8_t* __restrict to = s->out[0];
            for (size_t x = 0; x < have; ++x) to[x] = uint8_t(from[x] ^ 0x80);
        } else {
            for (size_t x = 0; x < have; ++x) s->out[0][x] = uint8_t(s->y[in->data[x]]);
            if (s->planes == 3)
                for (size_t x = 0; x < have; ++x) {
                    s->out[1][x] = uint8_t(s->cb[in->data[x]]);
                    s->out[2][x] = uint8_t(s->cr[in->data[x]]);
                }
        }
        for (int32_t k = 0; k < s->planes; ++k) memset(s->out[k] + have, s->out[k][have - 1], w - have);
        if (int32_t r = SendLine(p, self, s)) return r;
    }
    return 0;
}

int32_t Open(PipeLine* p, int32_t width, const uint8_t* palette, int32_t grey, bool planar) {
    if (!p || width <= 0 || width > kMaxEncodeWidth) return -1;
    if (CurrentForm(p) != (planar ? TRL_PLANES : TRL_8BIT)) return -1;
    if (!planar && !grey && !palette) return -1;
    auto* s = NewContext<State>(k8bit2yuvModule);
    if (!s) return -1;
    s->width = width;
    s->planar = planar;
    s->planes = !planar && grey ? 1 : 3;
    s->identity = !planar && grey && !palette;
    // A grey line with its palette takes each entry's luma, so a falling ramp or one of
    // fewer levels keeps its look; without one the pixel is the grey value.
    for (int32_t i = 0; i < 256; ++i) {
        if (planar || !palette) {
            s->y[i] = int8_t(i - 128);
            continue;
        }
        const uint8_t* e = palette + 4 * i; // blue, green, red, spare
        RgbToYCbCr(e[2], e[1], e[0], s->y[i], s->cb[i], s->cr[i]);
    }
    for (int32_t k = 0; k < s->planes; ++k)
        if (!(s->out[k] = static_cast<uint8_t*>(RMM_CallocName(size_t(width), 1, k8bit2yuvModule, 0)))) return Free(s), -1;
    if (ICL_AddTransToPipe(p, YuvProc, s, 0, ICL_KIND_FILTER, TRL_MSB) != 0) return Free(s), -1;
    return 0;
}

} // namespace

int32_t iTRL_Open8Bit2YUV(PipeLine* p, int32_t width, const uint8_t* palette, int32_t grey) {
    return Open(p, width, palette, grey, false);
}

int32_t iTRL_Open24BitPlaneToYUV(PipeLine* p, int32_t width) { return Open(p, width, nullptr, 0, true); }
