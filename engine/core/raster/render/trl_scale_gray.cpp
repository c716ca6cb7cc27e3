// Scaling of bilevel run-table lines to grey levels: each target pixel measures how much of
// it is black. Integer arithmetic only; a line's work touches only the output pixels its
// black runs cover. Input lines are read only as far as their message length.
#include "vx/cfg.h"
#include "vx/trl.h"
#include "raster/render/trl_scale_lines.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace {

using namespace vx::trl;

// Turns run-table lines into one byte per target pixel. The open calls work out precision, clip
// range and row counts once; OnData then adds the black runs of a source line to `acc` through
// Accumulate, and SendLine converts `acc` to levels in `out` and sends them. When reducing
// vertically, several source lines share a row and `open` marks it as pending; when enlarging, one
// source line may be sent several times. `emitted` counts the rows sent and bounds the output by
// way of Remaining. OnEnd sends a pending row and fills what is left.
constexpr int32_t kMaxWidth = 30000;
constexpr int32_t kMaxPeriod = 4097;

struct GrayContext {
    TRL_ScaleGeometry g{};
    int32_t levels = 0, B = 0, E = 0, F = 0;
    int32_t shift = 0;            // bits of accumulation: B + E, one less when sampling
    int32_t algorithm = 0;        // the setting's way of finishing lines
    uint8_t fill = 0, mask = 0;
    int32_t width = 0;            // output pixels
    int32_t first = 1, last = 1;  // source pixels that can reach the output
    int64_t K = 0;                // horizontal enlargement offset
    bool outside = false, unbounded = false;
    int64_t height = 0, offset = 0, count = 0, emitted = 0;
    bool absorbed = false, open = false; // `acc` holds an unsent line
    std::vector<int32_t> in;
    std::vector<uint16_t> acc;    // accumulation, capped at F
    std::vector<uint8_t> out;
    Trans* self = nullptr;
};

// Plain division rounds toward zero, which is wrong for positions left of the origin, so both
// helpers treat negatives apart: for -7 / 2 this gives -3 and FloorDiv gives -4. The divisor must
// be positive.
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t Y(const GrayContext* c, int64_t n) { return int64_t(c->g.ny) * n / c->g.dy; }

// Source lines of output line `row` (0-based in scaled lines); 1 when enlarging vertically.
int64_t LinesOf(const GrayContext* c, int64_t row) {
    if (c->g.ny > c->g.dy) return 1;
    // With ny 2 and dy 5, row 0 takes 3 source lines and row 1 takes 2, the same split that Y
    // makes in OnData.
    return std::max<int64_t>(1, CeilDiv(c->g.dy * (row + 1), c->g.ny) - CeilDiv(c->g.dy * row, c->g.ny));
}

void Accumulate(GrayContext* c, const Msg* in, int64_t row) {
    // Starts one entry in, which leaves a free slot before the transitions for ScaleNegate.
    int32_t* t = c->in.data() + 1;
    int32_t n = ScaleReadTransitions(in, t);
    // Must come before the negate step, so that an empty message is negated as a line without
    // transitions.
    if (!in || !in->data || in->length == 0) n = 0;
    if (c->g.negate) ScaleNegate(t, n);
    const TRL_ScaleGeometry& g = c->g;
    const int64_t endOfLine = int64_t(c->last) + 1;
    const int32_t top = c->levels - 1;
    const int64_t L = LinesOf(c, row);
    struct Full {
        int64_t width, add;
    } full[2] = {{-1, 0}, {-1, 0}};
    for (int32_t i = 0; i < n; i += 2) {
        int64_t a = std::max<int64_t>(t[i], c->first);
        int64_t b = std::min<int64_t>(i + 1 < n ? t[i + 1] : endOfLine, endOfLine);
        if (a > c->last) break;
        if (b <= a) continue;
        if (g.nx >= g.dx) { // enlarging horizontally: pure two-level
            int64_t s = std::max<int64_t>(1, FloorDiv(g.nx * a - c->K, g.dx));
            int64_t e = std::min<int64_t>(c->width + 1, FloorDiv(g.nx * b - c->K, g.dx));
            // Set, not added, so source lines that share a row cannot push a pixel past the top
            // level.
            for (int64_t x = s; x < e; ++x) c->acc[size_t(x - 1)] = uint16_t(top);
            continue;
        }
        // Source pixels in scaled-source positions; output pixel j covers
        // [ceil(Dx j / Nx), ceil(Dx (j + 1) / Nx)).
        int64_t sa = a - 1 + g.srcLeft, sb = b - 1 + g.srcLeft;
        // Rounding down puts the start of pixel j at or before sa, so the loop begins with the
        // pixel that holds the run's first position.
        int64_t j = FloorDiv(g.nx * sa, g.dx);
        // A pixel's end is the next one's start; a wholly covered pixel adds what any other
        // of its width adds (two widths at most), kept from the last of each.
        int64_t p0 = CeilDiv(g.dx * j, g.nx);
        while (p0 < sb) {
            const int64_t p1 = CeilDiv(g.dx * (j + 1), g.nx);
            int64_t cover = std::min(p1, sb) - std::max(p0, sa);
            int64_t x = j - g.target.x1;
            if (cover > 0 && x >= 0 && x < c->width && x < kMaxWidth) {
                const int64_t w = p1 - p0;
                // With nx 2 and dx 5 the pixels are 3 and 2 source pixels wide. The two widths
                // differ by one, so the low bit gives each its own slot.
                Full& kept = full[w & 1];
                int64_t add;
                if (cover == w && kept.width == w) add = kept.add;
                else {
                    int64_t PL = w * L;
                    // The offset keeps thin runs alive when the area PL exceeds F + 1: without
                    // sampling, one covered source pixel still adds at least 1.
                    int64_t o = std::max<int64_t>(0, PL - c->F - 1);
                    // With 16 levels, E 0, w 4 and L 4, PL is 16 and o is 0: full cover adds 4 per
                    // line, and four such lines reach 16, which the cap below holds at 15.
                    add = ((cover << c->shift) + o) / PL;
                    if (cover == w) kept = {w, add};
                }
                int64_t v = c->acc[size_t(x)] + add;
                c->acc[size_t(x)] = uint16_t(std::min<int64_t>(v, c->F));
            }
            p0 = p1;
            ++j;
        }
    }
}

int32_t SendBytes(PipeLine* p, GrayContext* c) {
    ICL_SetCurTrans(p, c->self);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    // The bytes stay the context's own, as `out` is reused for later rows.
    out->owns = 0;
    out->data = c->out.data();
    out->length = uint32_t(c->width);
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    // Makes this stage current again after the send, so a following send in a loop starts from the
    // same place.
    ICL_SetCurTrans(p, c->self);
    if (r == 0) ++c->emitted;
    return r;
}

int64_t Remaining(const GrayContext* c) { return c->unbounded ? INT64_MAX : c->height - c->emitted; }

int32_t SendFill(PipeLine* p, GrayContext* c, int64_t lines) {
    for (int64_t i = 0; i < lines && Remaining(c) > 0; ++i) {
        memset(c->out.data(), c->fill, size_t(c->width));
        if (int32_t r = SendBytes(p, c)) return r;
    }
    return 0;
}

// The accumulated line to levels, sent `times` times. Lines are finished (precision
// shifted out, masked to the levels) only when reducing both ways and only by algorithm 0;
// the others go as accumulated, never above the highest level.
int32_t SendLine(PipeLine* p, GrayContext* c, int64_t times) {
    const bool finish = c->g.nx < c->g.dx && c->g.dy >= c->g.ny && c->algorithm == 0;
    const uint32_t top = uint32_t(c->levels - 1);
    for (int32_t x = 0; x < c->width; ++x) {
        uint32_t v = c->acc[size_t(x)];
        // `acc` never exceeds F, so shifting out E bits gives at most levels - 1. Unfinished
        // values can still lie above that when E is not 0, hence the min.
        c->out[size_t(x)] = uint8_t(finish ? (v >> c->E) & c->mask : std::min(v, top));
    }
    for (int64_t i = 0; i < times && Remaining(c) > 0; ++i)
        if (int32_t r = SendBytes(p, c)) return r;
    return 0;
}

void Clear(GrayContext* c) { std::fill(c->acc.begin(), c->acc.end(), uint16_t(0)); }

int32_t OnData(PipeLine* p, GrayContext* c) {
    ICL_StartInList(p);
    Msg* in = ICL_GetNextInMsg(p);
    if (c->outside) {
        // Without a bottom edge there is no total to fill, so one input line gives one fill line.
        if (c->unbounded) return SendFill(p, c, 1);
        if (int32_t r = SendFill(p, c, Remaining(c))) return r;
        return ICL_END;
    }
    if (c->count == 0 && c->offset > 0 && !c->absorbed) {
        if (int32_t r = SendFill(p, c, c->offset)) return r;
        c->absorbed = true;
    }
    if (Remaining(c) <= 0 || c->count >= c->g.srcLines) return ICL_END;
    // Accumulate needs the row without the offset, since LinesOf counts from the first source
    // line; r0 and r1 are the same rows in the target.
    int64_t y0 = Y(c, c->count), y1 = Y(c, c->count + 1);
    int64_t r0 = c->offset + y0, r1 = c->offset + y1;
    ++c->count;
    if (c->g.dy < c->g.ny) {
        if (r1 <= c->emitted) return 0; // above the target
        Clear(c);
        Accumulate(c, in, y0);
        // With offset -2 and a ratio of 3 to 1, the first line spans rows -2 to 1, and only row 0
        // is sent.
        return SendLine(p, c, r1 - std::max(r0, c->emitted));
    }
    if (!c->open) Clear(c), c->open = true;
    Accumulate(c, in, y0);
    // The row is complete only when the next source line falls in another one; until then `acc`
    // must be kept.
    if (r1 == r0) return 0;
    c->open = false;
    if (r1 <= c->emitted) return 0;
    return SendLine(p, c, 1);
}

int32_t OnEnd(PipeLine* p, GrayContext* c) {
    if (!c->unbounded && !c->outside) {
        if (c->open) {
            c->open = false;
            // The shares were worked out for the row's full line count, so source lines that never
            // came count as white.
            if (int32_t r = SendLine(p, c, 1)) return r;
        }
        if (int32_t r = SendFill(p, c, Remaining(c))) return r;
    }
    return ICL_SendMsg(p, ICL_MSG_END);
}


int32_t BitLength(int64_t v) {
    int32_t n = 0;
    while (v > 0) ++n, v >>= 1;
    return n;
}

} // namespace

extern "C" {

VX_EXPORT int32_t TRL_OpenScaleToGrayGeometry(PipeLine* pipeline, const TRL_ScaleGeometry* geometry,
                                              int32_t levels, int32_t fill) {
    if (!pipeline || !geometry) return -1;
    Trans* cur = ICL_GetCurTrans(pipeline);
    if (!cur || cur->outputForm != TRL_TBL) return -1;
    // Accepts only powers of two from 4 to 256; other values run B up to 9 and are refused.
    int32_t B = 0;
    while (B <= 8 && (1 << B) != levels) ++B;
    if (B < 2 || B > 8) return -1;
    TRL_ScaleGeometry g = *geometry;
    if (g.nx <= 0 || g.dx <= 0 || g.ny <= 0 || g.dy <= 0 || g.srcLines < 0) return -1;
    if ((g.nx < g.dx ? g.nx : g.dx) > kMaxPeriod || (g.ny <= g.dy && g.ny > kMaxPeriod)) return -1;
    // Read before ScaleSides, which may change the rectangle.
    const bool unbounded = g.target.y2 == INT_MAX;
    MPL_Rect* rs[] = {&g.source, &g.target};
    for (MPL_Rect* r : rs) ScaleSides(r);
    const int64_t width = int64_t(g.target.x2) - g.target.x1;
    if (width < 0 || width > kMaxWidth) return -1;
    auto* c = new (std::nothrow) GrayContext;
    if (!c) return -1;
    c->g = g;
    c->levels = levels, c->B = B;
    int64_t J = CeilDiv(g.dy, g.ny) * 2 / levels;
    // E is the extra precision, capped so that B + E stays within 8 bits and F within 255. For 16
    // levels and 8 lines to a row, J is 1, E is 1, F is 31 and the shift is 5; sampling makes that
    // E 2, F 63 and shift 5.
    c->E = std::min(BitLength(J) + (g.sampling ? 1 : 0), 8 - B);
    c->F = (1 << (B + c->E)) - 1;
    c->shift = B + c->E - (g.sampling && c->E > 0 ? 1 : 0);
    // If there are no settings, the algorithm stays 0, the one that finishes lines.
    if (const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)))
        c->algorithm = s->scaleToGrayAlgorithm;
    c->mask = uint8_t(255 >> (8 - B));
    c->fill = uint8_t(fill);
    c->width = int32_t(width);
    const MPL_Rect &S = g.source, &T = g.target;
    // With dx 4, nx 1, srcLeft 0 and T.x1 10, the first useful source pixel is 41, at position 40.
    // The right bound is looser, and Accumulate drops what still falls outside.
    c->first = T.x1 <= 0 ? 1 : int32_t(std::max<int64_t>(1, CeilDiv(int64_t(g.dx) * T.x1, g.nx) - g.srcLeft + 1));
    c->last = int32_t(std::min<int64_t>({(int64_t(g.dx) * (int64_t(T.x2) + 1) - 1) / g.nx - g.srcLeft,
                                         kScaleUndefined, g.srcWidth}));
    // Folds both origins into one term: with nx 2, dx 1, srcLeft 5 and T.x1 10, K is 1, so source
    // pixel 1 starts at output pixel 1.
    c->K = int64_t(g.dx) * (T.x1 - 1) - int64_t(g.nx) * (g.srcLeft - 1);
    const int64_t margin = g.nx / g.dx;
    c->outside = S.x2 + margin < T.x1 || S.x1 - margin > T.x2 || S.y2 + margin < T.y1 || S.y1 - margin > T.y2 ||
                 c->first > c->last;
    c->unbounded = unbounded;
    c->height = unbounded ? 0 : int64_t(T.y2) - T.y1;
    c->offset = int64_t(S.y1) - T.y1;
    try {
        c->in.assign(size_t(kScaleMaxEntries + 2), 0);
        // At least one element is kept even for width 0. A failed allocation is caught here, so no
        // exception leaves the C interface.
        c->acc.assign(size_t(std::max<int64_t>(width, 1)), 0);
        c->out.assign(size_t(std::max<int64_t>(width, 1)), 0);
    } catch (...) {
        delete c;
        return -1;
    }
    if (ICL_AddTransToPipe(pipeline, ScaleStageProc<GrayContext, OnData, OnEnd>, c, 0, ICL_KIND_INPLACE, TRL_8BIT) != 0) {
        delete c;
        return -1;
    }
    // Can only be taken once the stage has been added; SendBytes relies on it.
    c->self = ICL_GetCurTrans(pipeline);
    return 0;
}

VX_EXPORT int32_t TRL_OpenScaleToGray(PipeLine* pipeline, const MPL_Rect* source, const MPL_Rect* target,
                                      const MPL_Map* map, int32_t levels, int32_t sampling, int32_t negate,
                                      int32_t fill) {
    if (!pipeline || !source || !target || !map) return -1;
    const TRL_ScaleGeometry g = ScaleGeometryOf(source, target, map, sampling, negate);
    return TRL_OpenScaleToGrayGeometry(pipeline, &g, levels, fill);
}

} // extern "C"
