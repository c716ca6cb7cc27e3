// Tagged sample blocks to quantised coefficient blocks: a separable integer DCT in 16.16
// fixed point (its output four times the coefficients of the standard's definition), then
// one multiplication by a rounded reciprocal of the scaled standard table.
#include <algorithm>
#include <cstdlib>

#include "jpeg_encode.h"
#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;
using namespace vx::mark::jpeg;

namespace {

constexpr const char* kModule = "smpl2dct";
constexpr int32_t kMessageBytes = 4096;

// cos(k pi / 16) in 16.16.
constexpr int32_t C1 = 64278, C2 = 60547, C3 = 54493, C4 = 46340, C5 = 36410, C6 = 25080, C7 = 12785;

struct State {
    int32_t scale;
    int32_t luma[64], chroma[64]; // reciprocals in 16.16, natural order
};

// 16.16 product, toward zero.
inline int32_t M(int32_t v, int32_t c) { return (v * c) / 65536; }

// One 8-point transform: out[u] = c(u) x sum of v[x] cos((2x + 1) u pi / 16), c(0) = cos(pi / 4).
inline void Dct8(const int32_t* v, int32_t step, int32_t* out) {
    const int32_t s07 = v[0] + v[7 * step], s16 = v[step] + v[6 * step], s25 = v[2 * step] + v[5 * step],
                  s34 = v[3 * step] + v[4 * step];
    const int32_t d07 = v[0] - v[7 * step], d16 = v[step] - v[6 * step], d25 = v[2 * step] - v[5 * step],
                  d34 = v[3 * step] - v[4 * step];
    const int32_t e0 = s07 + s34, e1 = s16 + s25, e2 = s07 - s34, e3 = s16 - s25;
    out[0] = M(e0 + e1, C4);
    out[4 * step] = M(e0 - e1, C4);
    out[2 * step] = M(e2, C2) + M(e3, C6);
    out[6 * step] = M(e2, C6) - M(e3, C2);
    out[1 * step] = M(d07, C1) + M(d16, C3) + M(d25, C5) + M(d34, C7);
    out[3 * step] = M(d07, C3) - M(d16, C7) - M(d25, C1) - M(d34, C5);
    out[5 * step] = M(d07, C5) - M(d16, C1) + M(d25, C7) + M(d34, C3);
    out[7 * step] = M(d07, C7) - M(d16, C5) + M(d25, C3) - M(d34, C1);
}

void Transform(const int8_t* samples, int32_t* out) {
    int32_t in[64], rows[64];
    for (int32_t i = 0; i < 64; ++i) in[i] = samples[i];
    for (int32_t y = 0; y < 8; ++y) Dct8(in + 8 * y, 1, rows + 8 * y);
    for (int32_t x = 0; x < 8; ++x) Dct8(rows + x, 8, out + x);
}

} // namespace

void vx::mark::jpeg::ForwardDCTScalar(const int8_t* samples, const int32_t* reciprocals, int32_t* out) {
    int32_t c[64];
    Transform(samples, c);
    // Rounded half away from zero, so both signs quantise alike.
    // |c| stays below 2^14 and r at most 2^14, so the product fits 32 bits.
    for (int32_t k = 0; k < 64; ++k) {
        const int32_t q = int32_t((uint32_t(std::abs(c[k])) * uint32_t(reciprocals[k]) + 32768u) >> 16);
        out[k] = c[k] < 0 ? -q : q;
    }
}

void vx::mark::jpeg::ForwardDCT(const int8_t* samples, const int32_t* reciprocals, int32_t* out) {
    if (!ForwardDCTVector(samples, reciprocals, out)) ForwardDCTScalar(samples, reciprocals, out);
}

namespace {

int32_t DctProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<State*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, s);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    // The blocks of a list go out as one list, a block a message; the vector unit takes
    // them two at a time.
    int32_t made = 0;
    const int8_t* heldSamples = nullptr;
    const int32_t* heldReciprocals = nullptr;
    int32_t* heldOut = nullptr;
    ICL_StartInList(p);
    ICL_StartOutList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        if (Length(in) < kSampleBlockBytes) continue;
        const uint8_t tag = in->data[0] == 'Y' ? 'Y' : in->data[0] == 'U' ? 'U' : 'V';
        const int32_t* r = tag == 'Y' ? s->luma : s->chroma;
        Msg* o = ICL_GetNextOutMsg(p);
        if (!o || !o->data || o->capacity < int32_t(kCoefficientBlockBytes)) return -1;
        // Message buffers are allocated, so 32-bit aligned.
        auto* out = reinterpret_cast<int32_t*>(o->data);
        out[0] = tag;
        o->length = kCoefficientBlockBytes;
        ++made;
        const auto* samples = reinterpret_cast<const int8_t*>(in->data + 1);
        if (!heldOut) {
            heldSamples = samples, heldReciprocals = r, heldOut = out + 1;
            continue;
        }
        if (!ForwardDCTVectorPair(heldSamples, heldReciprocals, heldOut, samples, r, out + 1)) {
            ForwardDCTScalar(heldSamples, heldReciprocals, heldOut);
            ForwardDCTScalar(samples, r, out + 1);
        }
        heldOut = nullptr;
    }
    if (heldOut) ForwardDCT(heldSamples, heldReciprocals, heldOut);
    if (!made) return 0;
    // Messages past these, left from a longer list, are emptied.
    for (Msg* m = self->outCursor ? self->outCursor->next : nullptr; m; m = m->next) m->length = 0;
    return Send(p, self);
}

} // namespace

int32_t iTRL_OpenSampletoDCT(PipeLine* p, int32_t scale) {
    if (!p) return -1;
    auto* s = NewContext<State>(kModule);
    if (!s) return -1;
    s->scale = scale;
    namespace k = vx::mark::hdr::jfif;
    for (int32_t i = 0; i < 64; ++i) {
        const int32_t ql = Quantiser(k::kLuminance[i], scale), qc = Quantiser(k::kChrominance[i], scale);
        s->luma[i] = (2 * ql + 65536) / (4 * ql);
        s->chroma[i] = (2 * qc + 65536) / (4 * qc);
    }
    return AddNode(p, DctProc, s, kMessageBytes, ICL_KIND_FILTER, TRL_MSB);
}
