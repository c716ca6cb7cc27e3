// Scaling of bilevel run-table lines by the ratios of a coordinate map. Only run ends are
// transformed; lines of one output row are merged as unions of their black runs, so no
// black run ever disappears in a reduction. Input lines are read only as far as their
// message length and the line buffers' bound.
#include "vx/trl.h"
#include "vx/mpl.h"
#include "raster/render/trl_scale_lines.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using namespace vx::trl;

constexpr int32_t kTerms = 4;          // scaled lines carry four terminators

struct ScaleContext {
    TRL_ScaleGeometry g{};
    int32_t lo = 1, hi = 1;        // clip range of output transitions
    int32_t first = 1, last = 1;   // source pixels that can reach the output
    int32_t shift = -1;            // Dx = Nx x 2^shift
    int64_t x0 = 0;
    int32_t repeatLimit = 3;       // R
    bool outside = false;
    bool unbounded = false;
    int64_t height = 0;            // lines to emit when bounded
    int64_t offset = 0;            // output row of the first source line
    int64_t count = 0;             // source lines consumed
    int64_t emitted = 0;           // output rows sent
    bool absorbed = false;         // pending rows taken by the first source line
    bool built = false;            // `build` holds lines not yet sent
    bool sentAny = false;
    // Written before read and only touched as far as a line reaches: left uninitialised so
    // a small picture does not pay for the widest line.
    std::unique_ptr<int32_t[]> in, line, build, last_, work;
    int32_t lineN = 0, buildN = 0, lastN = 0;
    Trans* self = nullptr;
    // Output position of every source pixel from `first` to `last` + 1 once lines need them,
    // so a run end costs a load rather than a division. Held within [lo - 1, hi]: the runs
    // are cut to [lo, hi) and so come out alike.
    std::vector<int32_t> xs;
    bool xsTried = false;
    // A reduction's pending output row as bits [lo, hi): source lines are ORed in and the
    // row is read back as runs when it completes.
    std::vector<uint64_t> cover;
    bool covered = false;
    // The transitions last read (from in[1]) and their scaled count in `line`: drawings
    // repeat lines, and a repeat is neither scaled again nor gathered twice into a row.
    int32_t readN = 0, scaledN = 0;
    bool scaledValid = false, repeated = false;
};

int64_t X(const ScaleContext* c, int64_t x) {
    int64_t v = x + c->g.srcLeft - 1;
    const TRL_ScaleGeometry& g = c->g;
    int64_t p;
    if (c->shift >= 0) p = v >> c->shift;
    else if (g.dx == 4096) p = (v * g.nx) >> 12;
    else p = v * g.nx / g.dx;
    return c->x0 + p;
}

// The mapping of X for each source pixel from `first` to `last` + 1, stepped by the whole and
// fractional parts of nx / dx (exact for a non-negative start; else one division each).
void BuildXs(ScaleContext* c) {
    c->xsTried = true;
    const TRL_ScaleGeometry& g = c->g;
    if (c->shift >= 0 || g.dx == 4096 || c->first > c->last) return;
    const int64_t n = int64_t(c->last) - c->first + 2;
    if (n > (int64_t(1) << 20)) return;
    try {
        c->xs.resize(size_t(n));
    } catch (...) {
        return;
    }
    int32_t* o = c->xs.data();
    const int64_t below = int64_t(c->lo) - 1, above = c->hi;
    const int64_t v0 = int64_t(c->first) + g.srcLeft - 1;
    if (v0 < 0) {
        for (int64_t i = 0; i < n; ++i) o[i] = int32_t(std::clamp(X(c, c->first + i), below, above));
        return;
    }
    const int64_t step = g.nx / g.dx, frac = g.nx % g.dx;
    int64_t q = v0 * g.nx / g.dx, r = v0 * g.nx % g.dx;
    for (int64_t i = 0; i < n; ++i) {
        o[i] = int32_t(std::clamp(c->x0 + q, below, above));
        q += step, r += frac;
        if (r >= g.dx) r -= g.dx, ++q;
    }
}

int64_t Y(const ScaleContext* c, int64_t n) { return int64_t(c->g.ny) * n / c->g.dy; }

// Whether the run-table message `in` reads as the `n` transitions `t`.
bool SameTransitions(const Msg* in, const int32_t* t, int32_t n) {
    const int32_t entries = int32_t(std::min<uint32_t>(in->length / 4, kScaleMaxEntries));
    if (entries < n || memcmp(in->data, t, size_t(n) * 4) != 0) return false;
    if (entries == n) return true;
    int32_t v;
    memcpy(&v, in->data + size_t(n) * 4, 4);
    return v <= (n ? t[n - 1] : 0) || v >= INT32_MAX - 1;
}

// One input line scaled horizontally into the context's `line`; the count of transitions.
int32_t ScaleLine(ScaleContext* c, const Msg* in) {
    int32_t* const o = c->line.get();
    int32_t* t = c->in.get() + 1; // room for a leading 1
    bool empty = !in || !in->data || in->length == 0;
    c->repeated = !empty && c->scaledValid && SameTransitions(in, t, c->readN);
    if (c->repeated) return c->scaledN;
    c->scaledValid = false;
    int32_t n = ScaleReadTransitions(in, t);
    if (empty) {
        if (c->g.negate || c->lo >= c->hi) return 0;
        o[0] = c->lo;
        o[1] = c->hi;
        return 2;
    }
    const int32_t read = n;
    if (c->g.negate) ScaleNegate(t, n);
    const int64_t endOfLine = int64_t(c->last) + 1;
    if (!c->xsTried) BuildXs(c);
    const int32_t* xs = c->xs.empty() ? nullptr : c->xs.data() - c->first;
    int32_t k = 0;
    for (int32_t i = 0; i < n; i += 2) {
        int64_t a = std::max<int64_t>(t[i], c->first);
        int64_t b = i + 1 < n ? t[i + 1] : endOfLine;
        b = std::min(b, endOfLine);
        if (a > c->last) break;
        if (b <= a) continue;
        // A run reaches the output pixel of its last black pixel, so a reduction keeps every
        // pixel touched by black (and at least one).
        int64_t sa, sb;
        if (xs) sa = xs[a], sb = std::max(xs[b], xs[b - 1] + 1);
        else sa = X(c, a), sb = std::max(X(c, b), X(c, b - 1) + 1);
        sa = std::max<int64_t>(sa, c->lo);
        if (sa >= c->hi) break;
        sb = std::min<int64_t>(sb, c->hi);
        if (sb <= sa) continue;
        if (k && sa <= o[k - 1]) o[k - 1] = int32_t(std::max<int64_t>(o[k - 1], sb));
        else o[k++] = int32_t(sa), o[k++] = int32_t(sb);
    }
    c->readN = read, c->scaledN = k, c->scaledValid = true;
    return k;
}

// Black runs [a, b) of `t` set in `bits`.
void Cover(uint64_t* bits, const int32_t* t, int32_t n) {
    for (int32_t i = 0; i + 1 < n; i += 2) {
        const uint32_t a = uint32_t(t[i]), b = uint32_t(t[i + 1]);
        uint32_t wa = a >> 6, wb = (b - 1) >> 6;
        const uint64_t ma = ~uint64_t(0) << (a & 63), mb = ~uint64_t(0) >> (63 - ((b - 1) & 63));
        if (wa == wb) {
            bits[wa] |= ma & mb;
            continue;
        }
        bits[wa] |= ma;
        for (++wa; wa < wb; ++wa) bits[wa] = ~uint64_t(0);
        bits[wb] |= mb;
    }
}

// The runs of `bits` (words [0, words)) into `o`, the bits cleared; the count of transitions.
// A transition is a bit unlike the one before it; a line keeps at most kScaleMaxEntries.
int32_t Uncover(uint64_t* bits, size_t words, int32_t* o) {
    int32_t k = 0;
    uint64_t before = 0;
    for (size_t w = 0; w < words; ++w) {
        const uint64_t v = bits[w];
        uint64_t x = v ^ ((v << 1) | before);
        before = v >> 63;
        bits[w] = 0;
        const int32_t base = int32_t(w * 64);
        for (; x && k < kScaleMaxEntries; x &= x - 1) o[k++] = base + __builtin_ctzll(x);
    }
    return k;
}

int32_t Send(PipeLine* p, ScaleContext* c, int32_t* t, int32_t n) {
    for (int32_t i = 0; i < kTerms; ++i) t[n + i] = c->g.terminator;
    ICL_SetCurTrans(p, c->self);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = reinterpret_cast<uint8_t*>(t);
    out->length = uint32_t(n + kTerms) * 4;
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    ICL_SetCurTrans(p, c->self);
    if (r == 0) ++c->emitted, c->sentAny = true;
    return r;
}

int64_t Remaining(const ScaleContext* c) { return c->unbounded ? INT64_MAX : c->height - c->emitted; }

int32_t SendWhite(PipeLine* p, ScaleContext* c, int64_t lines) {
    for (int64_t i = 0; i < lines && Remaining(c) > 0; ++i) {
        bool had = c->sentAny;
        if (int32_t r = Send(p, c, c->work.get(), 0)) return r;
        c->sentAny = had; // white fill is not a line to repeat
    }
    return 0;
}

int32_t SendCopies(PipeLine* p, ScaleContext* c, const int32_t* t, int32_t n, int64_t times) {
    for (int64_t i = 0; i < times && Remaining(c) > 0; ++i) {
        memcpy(c->work.get(), t, size_t(n) * 4);
        if (int32_t r = Send(p, c, c->work.get(), n)) return r;
    }
    if (times > 0) {
        memcpy(c->last_.get(), t, size_t(n) * 4);
        c->lastN = n;
    }
    return 0;
}

// The gathered union, if any, as the row's runs.
void TakeCover(ScaleContext* c) {
    if (!c->covered) return;
    c->buildN = Uncover(c->cover.data(), c->cover.size(), c->build.get());
    c->covered = false;
}

int32_t OnData(PipeLine* p, ScaleContext* c) {
    ICL_StartInList(p);
    Msg* in = ICL_GetNextInMsg(p);
    if (c->outside) {
        if (c->unbounded) return SendWhite(p, c, 1);
        if (int32_t r = SendWhite(p, c, Remaining(c))) return r;
        return ICL_END;
    }
    // Rows above the first source line: white when many, else filled by that line while
    // enlarging. A reduction has no copies to spare for them: they stay white, or every
    // line below them would move up by as many rows.
    if (c->count == 0 && c->offset > 0 && !c->absorbed) {
        if (c->offset > c->repeatLimit || c->g.dy >= c->g.ny) {
            if (int32_t r = SendWhite(p, c, c->offset)) return r;
        }
        c->absorbed = true;
    }
    if (Remaining(c) <= 0 || c->count >= c->g.srcLines) return ICL_END;
    int64_t r0 = c->offset + Y(c, c->count), r1 = c->offset + Y(c, c->count + 1);
    ++c->count;
    if (c->g.dy < c->g.ny) {
        if (c->count == 1 && c->offset > 0 && c->offset <= c->repeatLimit) r0 = 0;
        if (r1 <= c->emitted) return 0; // above the target
        c->lineN = ScaleLine(c, in);
        return SendCopies(p, c, c->line.get(), c->lineN, r1 - std::max(r0, c->emitted));
    }
    bool completes = r1 > r0;
    if (!completes && c->g.sampling) return 0;
    int32_t n = ScaleLine(c, in);
    if (c->built && !c->g.sampling) {
        // Two lines or more to a row: their union gathers in bits while the row lasts; a
        // repeat of the line before adds nothing.
        if (!c->repeated) {
            if (!c->covered) {
                if (c->cover.empty()) c->cover.assign(size_t(c->hi) / 64 + 1, 0);
                Cover(c->cover.data(), c->build.get(), c->buildN);
                c->covered = true;
            }
            Cover(c->cover.data(), c->line.get(), n);
        }
    } else {
        memcpy(c->build.get(), c->line.get(), size_t(n) * 4);
        c->buildN = n;
    }
    c->built = true;
    if (!completes) return 0;
    TakeCover(c);
    c->built = false;
    if (r1 <= c->emitted) return 0; // above the target
    return SendCopies(p, c, c->build.get(), c->buildN, 1);
}

int32_t OnEnd(PipeLine* p, ScaleContext* c) {
    if (!c->unbounded && !c->outside) {
        if (c->built) {
            TakeCover(c);
            c->built = false;
            if (int32_t r = SendCopies(p, c, c->build.get(), c->buildN, 1)) return r;
        }
        int64_t left = Remaining(c);
        if (left > c->repeatLimit || !c->sentAny) {
            if (int32_t r = SendWhite(p, c, left)) return r;
        } else if (int32_t r = SendCopies(p, c, c->last_.get(), c->lastN, left)) {
            return r;
        }
    }
    return ICL_SendMsg(p, ICL_MSG_END);
}


} // namespace

extern "C" {

VX_EXPORT int32_t TRL_OpenScaleTTGeometry(PipeLine* pipeline, const TRL_ScaleGeometry* geometry) {
    if (!pipeline || !geometry) return -1;
    Trans* cur = ICL_GetCurTrans(pipeline);
    if (!cur || cur->outputForm != TRL_TBL) return -1;
    TRL_ScaleGeometry g = *geometry;
    if (g.nx <= 0 || g.dx <= 0 || g.ny <= 0 || g.dy <= 0 || g.srcLines < 0) return -1;
    auto* c = new (std::nothrow) ScaleContext;
    if (!c) return -1;
    c->unbounded = g.target.y2 == INT_MAX;
    ScaleSides(&g.source);
    ScaleSides(&g.target);
    const MPL_Rect &S = g.source, &T = g.target;
    if (g.terminator <= 0) g.terminator = T.x2 - T.x1 + 1;
    c->g = g;
    c->x0 = int64_t(S.x1) - int64_t(g.nx) * g.srcLeft / g.dx - T.x1 + 1;
    c->lo = std::max(1, S.x1 - T.x1 + 1);
    c->hi = std::min(T.x2, S.x2) - T.x1 + 1;
    for (int32_t k = 0; k < 31; ++k)
        if (int64_t(g.nx) << k == g.dx) c->shift = k;
    c->first = S.x1 >= T.x1 ? 1 : int32_t(std::max<int64_t>(1, ((int64_t(T.x1) - S.x1 + 1) * g.dx + g.nx - 1) / g.nx));
    c->last = S.x2 <= T.x2 ? g.srcWidth
                           : int32_t(std::min<int64_t>(g.srcWidth, (int64_t(T.x2) - S.x1 + 1) * g.dx / g.nx + 1));
    const int64_t margin = g.nx / g.dx;
    c->outside = S.x2 + margin < T.x1 || S.x1 - margin > T.x2 || S.y2 + margin < T.y1 ||
                 S.y1 - margin > T.y2 || c->lo >= c->hi;
    c->height = c->unbounded ? 0 : int64_t(T.y2) - T.y1;
    c->offset = int64_t(S.y1) - T.y1;
    c->repeatLimit = 3 + int32_t(0.9 * g.lineMagnification);
    const size_t n = size_t(kScaleMaxEntries + 2 + kTerms);
    for (auto* b : {&c->in, &c->line, &c->build, &c->last_, &c->work}) b->reset(new (std::nothrow) int32_t[n]);
    if (!c->in || !c->line || !c->build || !c->last_ || !c->work) {
        delete c;
        return -1;
    }
    if (ICL_AddTransToPipe(pipeline, ScaleStageProc<ScaleContext, OnData, OnEnd>, c, 0, ICL_KIND_INPLACE, TRL_TBL) != 0) {
        delete c;
        return -1;
    }
    c->self = ICL_GetCurTrans(pipeline);
    return 0;
}

VX_EXPORT int32_t TRL_OpenScaleTT(PipeLine* pipeline, const MPL_Rect* source, const MPL_Rect* target,
                                  const MPL_Map* map, int32_t sampling, int32_t negate) {
    if (!pipeline || !source || !target || !map) return -1;
    TRL_ScaleGeometry g = ScaleGeometryOf(source, target, map, sampling, negate);
    int32_t m = g.target.x2 - g.target.x1 + 1;
    g.terminator = m == map->dispWidth ? map->dispWidth + 1 : m;
    return TRL_OpenScaleTTGeometry(pipeline, &g);
}

} // extern "C"
