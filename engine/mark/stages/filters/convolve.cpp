// Convolution of grey lines or colour planes with a small kernel: weights scaled by 1024,
// the sum shifted right by 10 plus the bias. Each plane keeps a ring of the last KH lines,
// each padded with its edge pixels; the output runs KH / 2 lines behind the input and the
// last line is used again at the end. A box keeps column sums over the ring and slides a
// row sum along them, which gives the same integers as the weighted sum.
#include <algorithm>
#include <cmath>

#include "filters.h"
#include "mark_colour.h"
#include "stage_util.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace {

constexpr const char* kConvolveModule = "convolve";
constexpr int32_t kMaxPlanes = 3;

struct Plane {
    uint8_t* ring;   // KH lines of W + KW - 1 bytes
    int32_t* acc;    // W
    int32_t* cols;   // box: W + KW - 1 column sums over the ring
};

struct Convolve {
    int32_t width;
    int32_t kw, kh, bias;
    int32_t box;      // every weight alike
    int32_t* weights; // KH rows of KW
    int32_t sent, received;
    int32_t stored;   // lines put into the rings (the last one again at the end)
    int32_t planes;   // 0 until the first line
    Plane plane[kMaxPlanes];
    uint8_t* last[kMaxPlanes]; // the last input line of each plane, W bytes
    size_t padded;    // W + KW - 1
};

uint8_t* PlaneRow(const Convolve& c, const Plane& pl, int32_t k) { return pl.ring + size_t(k % c.kh) * c.padded; }

void Pad(const Convolve& c, uint8_t* to, const uint8_t* line, uint32_t n) {
    const int32_t left = (c.kw - 1) / 2;
    const uint32_t w = uint32_t(c.width);
    const uint8_t first = n ? line[0] : 0;
    memset(to, first, size_t(left));
    uint8_t* body = to + left;
    const uint32_t m = std::min(n, w);
    if (m) memcpy(body, line, m);
    // A short line counts as its last pixel repeated.
    const uint8_t lastByte = m ? line[m - 1] : 0;
    memset(body + m, lastByte, c.padded - size_t(left) - m);
}

// Stores the line as ring line `stored`; box column sums follow.
void Store(Convolve& c, Plane& pl, const uint8_t* line, uint32_t n) {
    uint8_t* slot = PlaneRow(c, pl, c.stored);
    if (c.box) {
        for (size_t x = 0; x < c.padded; ++x) pl.cols[x] -= slot[x];
        Pad(c, slot, line, n);
        for (size_t x = 0; x < c.padded; ++x) pl.cols[x] += slot[x];
    } else {
        Pad(c, slot, line, n);
    }
}

void Compute(const Convolve& c, const Plane& pl, uint8_t* out) {
    const int32_t w = c.width;
    int32_t* acc = pl.acc;
    if (c.box) {
        const int32_t wt = c.weights[0];
        int32_t s = 0;
        for (int32_t k = 0; k < c.kw; ++k) s += pl.cols[k];
        for (int32_t x = 0;; ++x) {
            acc[x] = s * wt;
            if (x + 1 >= w) break;
            s += pl.cols[x + c.kw] - pl.cols[x];
        }
    } else {
        memset(acc, 0, sizeof(int32_t) * size_t(w));
        for (int32_t r = 0; r < c.kh; ++r) {
            // The ring line `stored + 1 + r` is kernel row r: the oldest line first.
            const uint8_t* line = PlaneRow(c, pl, c.stored + 1 + r);
            for (int32_t k = 0; k < c.kw; ++k) {
                const int32_t wt = c.weights[r * c.kw + k];
                if (!wt) continue;
                const uint8_t* src = line + k;
                for (int32_t x = 0; x < w; ++x) acc[x] += int32_t(src[x]) * wt;
            }
        }
    }
    for (int32_t x = 0; x < w; ++x) out[x] = uint8_t(std::clamp((acc[x] >> 10) + c.bias, 0, 255));
}

void FreePlanes(Convolve* c) {
    for (int32_t i = 0; i < kMaxPlanes; ++i) {
        RMM_Free(c->plane[i].ring);
        RMM_Free(c->plane[i].acc);
        RMM_Free(c->plane[i].cols);
        RMM_Free(c->last[i]);
        c->plane[i] = Plane{};
        c->last[i] = nullptr;
    }
}

bool StartPlanes(Convolve* c, Msg** in, int32_t n) {
    c->planes = n;
    for (int32_t i = 0; i < n; ++i) {
        Plane& pl = c->plane[i];
        pl.ring = static_cast<uint8_t*>(RMM_CallocName(size_t(c->kh), c->padded, kConvolveModule, 0));
        pl.acc = static_cast<int32_t*>(RMM_CallocName(size_t(c->width), sizeof(int32_t), kConvolveModule, 0));
        c->last[i] = static_cast<uint8_t*>(RMM_CallocName(size_t(c->width), 1, kConvolveModule, 0));
        if (c->box) pl.cols = static_cast<int32_t*>(RMM_CallocName(c->padded, sizeof(int32_t), kConvolveModule, 0));
        if (!pl.ring || !pl.acc || !c->last[i] || (c->box && !pl.cols)) return false;
        const uint32_t len = Length(in[i]);
        for (int32_t k = 0; k < c->kh; ++k) Pad(*c, PlaneRow(*c, pl, k), len ? in[i]->data : nullptr, len);
        if (c->box)
            for (size_t x = 0; x < c->padded; ++x) pl.cols[x] = int32_t(pl.ring[x]) * c->kh;
    }
    return true;
}

// One output line of every plane from the rings as they stand; the line is sent.
int32_t Emit(PipeLine* p, Convolve* c, Trans* self) {
    ICL_StartOutList(p);
    for (int32_t i = 0; i < c->planes; ++i) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out || !out->data || out->capacity < c->width) return -1;
        Compute(*c, c->plane[i], out->data);
        out->length = uint32_t(c->width);
    }
    ++c->sent;
    return Send(p, self);
}

int32_t ConvolveProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Convolve*>(context);
    if (message == ICL_MSG_CLOSE) {
        FreePlanes(c);
        RMM_Free(c->weights);
        return Close(p, c);
    }
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_END) {
        while (c->planes && c->sent < c->received) {
            for (int32_t i = 0; i < c->planes; ++i) Store(*c, c->plane[i], c->last[i], uint32_t(c->width));
            if (int32_t r = Emit(p, c, self)) return r;
            ++c->stored;
        }
        ICL_SetCurTrans(p, self);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Msg* in[kMaxPlanes] = {};
    const int32_t n = Inputs(p, in, kMaxPlanes);
    if (n == 0) return 0;
    if (!c->planes && !StartPlanes(c, in, n)) return -1;
    for (int32_t i = 0; i < c->planes; ++i) {
        Msg* m = i < n ? in[i] : nullptr;
        const uint32_t len = std::min<uint32_t>(Length(m), uint32_t(c->width));
        if (len) memcpy(c->last[i], m->data, len);
        // A short line counts as its last pixel repeated.
        memset(c->last[i] + len, len ? c->last[i][len - 1] : 0, size_t(c->width) - len);
        Store(*c, c->plane[i], c->last[i], uint32_t(c->width));
    }
    ++c->received;
    int32_t r = 0;
    if (c->received > c->kh / 2) r = Emit(p, c, self);
    ++c->stored;
    return r;
}

bool IsGrey(const SEL_CLOR* m) {
    if (m->greyKind == 1 || m->greyKind == 2) return true;
    if (!m->entries) return false;
    const int32_t used = std::clamp(m->coloursUsed, 1, 256);
    for (int32_t i = 0; i < used; ++i) {
        const SEL_CLOR_Entry& e = m->entries[i];
        if (e.red != e.green || e.green != e.blue) return false;
    }
    return true;
}

int32_t AddStage(PipeLine* p, int32_t width, int32_t kw, int32_t kh, int32_t bias, int32_t box,
                 const int32_t* weights, int32_t form) {
    auto* c = NewContext<Convolve>(kConvolveModule);
    if (!c) return -1;
    c->width = width;
    c->kw = kw, c->kh = kh, c->bias = bias, c->box = box;
    c->padded = size_t(width) + size_t(kw) - 1;
    c->weights = static_cast<int32_t*>(RMM_CallocName(size_t(kw) * size_t(kh), sizeof(int32_t), kConvolveModule, 0));
    if (!c->weights) {
        RMM_Free(c);
        return -1;
    }
    memcpy(c->weights, weights, sizeof(int32_t) * size_t(kw) * size_t(kh));
    if (ICL_AddTransToPipe(p, ConvolveProc, c, width + 16, ICL_KIND_FILTER, form) != 0) {
        RMM_Free(c->weights);
        RMM_Free(c);
        return -1;
    }
    return 0;
}

} // namespace

int32_t convolve_Open(PipeLine* p, int32_t width, SEL_CLOR* colours, int32_t mode, int32_t kw, int32_t kh,
                      int32_t bias, const float* kernel) {
    if (!p || kw < 1 || kh < 1 || kw > kConvolveMaxKernel || kh > kConvolveMaxKernel) return -1;
    if (width <= 0 || width > (500000 - kw) / 4) return -1;
    const int32_t cells = kw * kh;
    int32_t weights[kConvolveMaxKernel * kConvolveMaxKernel];
    int32_t box = 0;
    if (mode == CONVOLVE_BOX) {
        std::fill(weights, weights + cells, 1024 / cells);
        box = 1;
    } else if (mode == CONVOLVE_KERNEL && kernel) {
        // The sum of 255 x |weight| over the kernel must stay within 32 bits.
        int64_t magnitude = 0;
        for (int32_t i = 0; i < cells; ++i) {
            const float v = kernel[i] * 1024.0f;
            if (!std::isfinite(v) || std::fabs(v) > float(1 << 23)) return -1;
            weights[i] = int32_t(v);
            magnitude += std::abs(int64_t(weights[i]));
        }
        if (magnitude * 255 > INT32_MAX) return -1;
    } else {
        return -1;
    }
    bias = std::clamp(bias, -255, 255);
    const int32_t form = CurrentForm(p);
    if (!colours) {
        if (form != TRL_8BIT) return -1;
        return AddStage(p, width, kw, kh, bias, box, weights, TRL_8BIT);
    }
    if (colours->coloursUsed > 256 || colours->bits >= 24) {
        if (form != TRL_PLANES) return -1;
        return AddStage(p, width, kw, kh, bias, box, weights, TRL_PLANES);
    }
    if (colours->coloursUsed != 2 && IsGrey(colours)) {
        if (form != TRL_8BIT) return -1;
        return AddStage(p, width, kw, kh, bias, box, weights, TRL_8BIT);
    }
    if (colours->coloursUsed == 2) {
        // Bilevel: through grey and diffused back to the two colours.
        if (form != TRL_TBL) return -1;
        SEL_CLOR* grey = SEL_CLOR_Alloc(256);
        if (!grey) return -1;
        SEL_CLOR_SetDefault(grey, SEL_CLOR_DEFAULT_GREY);
        grey->coloursUsed = 256;
        grey->greyKind = 1;
        int32_t r = TRL_OpenTBLto8BIT(p, width);
        if (r == 0) r = AddStage(p, width, kw, kh, bias, box, weights, TRL_8BIT);
        if (r == 0) r = TRL_OpenDiffuse(p, width, grey, colours, 0);
        SEL_CLOR_Free(grey);
        return r == 0 ? 0 : -1;
    }
    // A palette: through colour planes and diffused back to the palette.
    if (form != TRL_8BIT || !colours->entries) return -1;
    SEL_CLOR* working = SEL_CLOR_Alloc(16777216);
    if (!working) return -1;
    int32_t r = TRL_Open8Bit2RGB(p, width, colours->entries, 256);
    if (r == 0) r = AddStage(p, width, kw, kh, bias, box, weights, TRL_PLANES);
    if (r == 0) r = TRL_OpenDiffuse(p, width, working, colours, 0);
    SEL_CLOR_Free(working);
    return r == 0 ? 0 : -1;
}
