// Bilevel rotation by shears: each run is cut where the vertical shear steps, and the
// pieces go into a ring of pending output lines; only the ring is held, never the page.
#include <algorithm>
#include <climits>
#include <cmath>

#include "deskew.h"
#include "stage_util.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

constexpr int32_t kGrow = 500;

struct RingLine {
    int32_t* e; // e[0] is a 0 so that the last end is always defined
    int32_t fill, capacity;
};

// boundary[k] is the first column past vertical strip k, and shift[k] the number of columns that
// strip moves left. white serves as a line without runs: one leading entry and four terminators
// fill its five places.
struct RotateState : DeskewRing {
    double angle, t;
    int32_t D;
    int32_t white[5];
    RingLine* ring;
    int32_t* boundary;
    int16_t* shift;
};

void FreeState(RotateState* c) {
    if (!c) return;
    if (c->ring)
        for (int32_t i = 0; i < c->R; ++i) RMM_Free(c->ring[i].e);
    RMM_Free(c->ring);
    RMM_Free(c->boundary);
    RMM_Free(c->shift);
    RMM_Free(c);
}

// Pending output line j counted from the oldest: 0 goes out next, R - 1 was emptied last.
RingLine& Ring(RotateState* c, int32_t j) { return c->ring[(c->head + j) % c->R]; }

// Appends [p, q) or widens the last run; -2601 when the buffer cannot grow.
int32_t AddPiece(RingLine& r, int32_t p, int32_t q) {
    if (r.fill + 4 >= r.capacity) {
        auto* g = static_cast<int32_t*>(
            RMM_ReAllocName(r.e, size_t(r.capacity) + kGrow, sizeof(int32_t), "deskew2", 0));
        if (!g) return ICL_BRANCH_DONE;
        r.e = g;
        r.capacity += kGrow;
    }
    // Pieces must come left to right. Line keeps this: for one output line, later input lines add
    // pieces from the same strip or one further right. A piece that touches or overlaps the last
    // run widens it, so [10, 20) and then [20, 25) become [10, 25).
    int32_t& last = r.e[r.fill - 1];
    if (p > last) {
        r.e[r.fill++] = p;
        r.e[r.fill++] = q;
    } else if (q > last) {
        last = q;
    }
    return 0;
}

int32_t SendLine(PipeLine* p, Trans* self, RotateState* c, RingLine* r) {
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    int32_t n = 1;
    int32_t* e = c->white;
    if (r) {
        n = r->fill;
        while (n > 1 && r->e[n - 1] > c->outWidth) --n;
        if (r->capacity < n + 4) return -1;
        e = r->e;
    }
    // The first terminator also closes a run whose end was cut above: at output width 100, [90,
    // 120) loses its 120 and ends at 101, so column 100 is its last.
    for (int32_t k = 0; k < 4; ++k) e[n + k] = c->outWidth + 1;
    // The message points into the ring line or white, so Emit empties the line only after Send has
    // returned.
    out->owns = 0;
    out->data = reinterpret_cast<uint8_t*>(e + 1);
    out->length = uint32_t(n - 1 + 4) * 4;
    ++c->sent;
    return Send(p, self);
}

// Sends ring line 0 unless it is one of the dropped top lines, then turns the ring.
int32_t Emit(PipeLine* p, Trans* self, RotateState* c, int32_t* dropped) {
    RingLine& r = Ring(c, 0);
    int32_t res = 0;
    if (*dropped < c->D)
        ++*dropped;
    else
        res = SendLine(p, self, c, &r);
    r.fill = 1;
    c->head = (c->head + 1) % c->R;
    return res;
}

int32_t Line(RotateState* c, const int32_t* e, int32_t n) {
    // X is the line's sideways shift, and Y lifts the line in step with it. K includes H0, the
    // largest lift expected, to keep j from going negative. A pure shear has neither.
    const int64_t X = c->shearOnly ? 0 : Trunc64(double(c->input) * c->factor * c->s);
    const int64_t Y = -Trunc64(double(X) * c->t);
    const int32_t W = c->width;
    for (int32_t i = 0; i + 1 < n && e[i] <= W; i += 2) {
        const int32_t a = std::max(e[i], 1), b = std::min(e[i + 1], W + 1);
        if (b <= a) continue;
        // Strips the run covers. The small subtraction keeps an exclusive end on a border out of
        // the next strip: with step 50, [10, 100) covers strips 0 and 1. [10, 120) is cut into
        // [10, 50), [50, 100) and [100, 120), which go to ring lines K, K - 1 and K - 2 when Y is
        // 0.
        const int64_t ka = Trunc64(double(a) / c->step);
        const int64_t kb = Trunc64((double(b) - 0.00001) / c->step);
        for (int64_t k = ka; k <= kb; ++k) {
            if (k >= c->R) break;
            const int32_t from = k == ka ? a : std::max(a, k == 0 ? a : c->boundary[k - 1]);
            const int32_t to = k == kb ? b : std::min(b, c->boundary[k]);
            if (to <= from) continue;
            const int64_t j = int64_t(c->K) - k + Y;
            if (j < 0 || j >= c->R) continue;
            const int64_t shift = X - c->shift[k];
            if (j < 0) continue;
            // Held at 1 or more: an empty ring line ends in its 0 entry, and AddPiece opens a new
            // run only for a start above that.
            const int64_t pp = std::max<int64_t>(from + shift, 1), qq = std::min<int64_t>(to + shift, INT32_MAX - 8);
            if (qq <= pp) continue;
            if (int32_t r = AddPiece(Ring(c, int32_t(j)), int32_t(pp), int32_t(qq))) return r;
        }
    }
    ++c->input;
    return 0;
}

int32_t OnData(PipeLine* p, Trans* self, RotateState* c) {
    static_assert(sizeof(int32_t) == 4);
    Msg* in = FirstIn(p);
    const int32_t n = int32_t(Length(in) / 4);
    if (int32_t r = Line(c, n ? reinterpret_cast<const int32_t*>(in->data) : nullptr, n)) return r;
    // Line has already counted this input, so input - 1 lines went through Emit before. With D = 3
    // the first three are dropped and the fourth is sent.
    int32_t dropped = std::min(c->input - 1, c->D);
    return Emit(p, self, c, &dropped);
}

int32_t OnEnd(PipeLine* p, Trans* self, RotateState* c) {
    // Fewer lines than D may have come. The bound on sent leaves the last D ring lines behind:
    // 1000 lines with R = 60 and D = 9 send 991 during the data, and 51 of the 60 here make 1042.
    int32_t dropped = std::min(c->input, c->D);
    // Every pending ring line goes out while the output count allows, then white lines.
    for (int32_t j = 0; j < c->R && c->sent < c->outLines; ++j)
        if (int32_t r = Emit(p, self, c, &dropped)) return r;
    // Still short here only when fewer lines came than deskew2_Open was told; the announced count
    // is kept all the same.
    while (c->sent < c->outLines)
        if (int32_t r = SendLine(p, self, c, nullptr)) return r;
    return ICL_SendMsg(p, ICL_MSG_END);
}

} // namespace

namespace vx::mark {

bool deskew2_Geometry(int32_t lines, int32_t width, double angle, int32_t shearOnly, double f,
                      DeskewGeometry* g) {
    if (!DeskewAngles(lines, width, angle, f, g)) return false;
    const double W = width, L = lines;
    if (shearOnly) {
        g->outWidth = width;
        g->H0 = 0;
        const double k = std::trunc(W * g->s + 2);
        if (!DeskewFits(k)) return false;
        g->K = int64_t(k);
    } else {
        const double ow = std::trunc(W * std::cos(g->theta) + (g->s * L + 1) * f - 0.00001);
        const double h0 = std::trunc(L * g->t * g->s * f);
        const double k = std::trunc(W * g->s / f + 2);
        if (!DeskewFits(ow) || !DeskewFits(h0) || !DeskewFits(k)) return false;
        g->outWidth = int64_t(ow);
        g->H0 = int64_t(h0);
        g->K = int64_t(k) + g->H0;
    }
    g->R = g->K + 1;
    g->D = shearOnly ? 0 : std::max<int64_t>(g->H0 - 1, 0);
    g->outLines = g->R + lines - 2 * g->D;
    return g->outWidth >= 1 && g->outWidth < INT32_MAX - 16 && g->outLines >= 0 && g->outLines < INT32_MAX;
}

} // namespace vx::mark

int32_t deskew2_Open(PipeLine* p, int32_t* lines, int32_t* width, double angle, int32_t shearOnly,
                     double factor) {
    if (angle == 0.0) return 0;
    if (!p || !lines || !width || CurrentForm(p) != TRL_TBL) return -1;
    DeskewGeometry g;
    if (!deskew2_Geometry(*lines, *width, angle, shearOnly, factor, &g)) return -1;
    if (!DeskewRingFits(g.R)) return -1;
    auto* c = NewContext<RotateState>("deskew2");
    if (!c) return -1;
    DeskewTake(c, g, *lines, *width, factor, shearOnly);
    c->angle = angle;
    c->t = g.t;
    c->D = int32_t(g.D);
    c->ring = static_cast<RingLine*>(RMM_CallocName(size_t(c->R), sizeof(RingLine), "deskew2", 0));
    c->boundary = static_cast<int32_t*>(RMM_AllocName(size_t(c->R), sizeof(int32_t), "deskew2", 0));
    c->shift = static_cast<int16_t*>(RMM_AllocName(size_t(c->R), sizeof(int16_t), "deskew2", 0));
    bool ok = c->ring && c->boundary && c->shift;
    for (int32_t i = 0; ok && i < c->R; ++i) {
        c->ring[i].e = static_cast<int32_t*>(RMM_AllocName(kGrow, sizeof(int32_t), "deskew2", 0));
        if (!c->ring[i].e) {
            ok = false;
            break;
        }
        c->ring[i].e[0] = 0;
        c->ring[i].fill = 1;
        c->ring[i].capacity = kGrow;
        const double b = std::trunc(double(i + 1) * c->step);
        c->boundary[i] = b > double(INT32_MAX) ? INT32_MAX : int32_t(b);
        c->shift[i] = int16_t(std::clamp<int64_t>(Trunc64(double(i + 1) * c->t), INT16_MIN, INT16_MAX));
    }
    if (!ok) {
        FreeState(c);
        return -1;
    }
    // The sizes are written back only after the node is in, so a failed call leaves the caller's
    // values untouched.
    if (ICL_AddTransToPipe(p, DeskewProc<RotateState, OnData, OnEnd, FreeState>, c, 0, ICL_KIND_INPLACE, TRL_TBL) != 0) {
        FreeState(c);
        return -1;
    }
    *width = c->outWidth;
    *lines = c->outLines;
    return 0;
}

int32_t deskew2_OpenSigned(PipeLine* p, int32_t* lines, int32_t* width, double angle,
                           int32_t shearOnly, double factor) {
    // The lambda writes the new width through the pointer, and DeskewSigned reads it again for the
    // closing mirror, which must work on the turned width.
    return DeskewSigned(p, width, angle, TRL_OpenMirror,
                        [&](double a) { return deskew2_Open(p, lines, width, a, shearOnly, factor); });
}
