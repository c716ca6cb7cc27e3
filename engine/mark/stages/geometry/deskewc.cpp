// Rotation of 8-bit and plane lines by shears: each source line is laid, segment by
// segment, onto a ring of pending output rows that start filled with the background.
#include <algorithm>
#include <climits>
#include <cmath>

#include "deskew.h"
#include "stage_util.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

constexpr int64_t kMaxBytes = int64_t(1) << 31; // every ring together

// Logical row j lives in slot (head + j) % R of each plane, for rows and nextFree alike. boundary
// is indexed by segment number instead and does not turn with the ring.
struct ColourState : DeskewRing {
    double T;
    int32_t planes, background;
    uint8_t* rows;     // planes x R rows of outWidth + 5 bytes
    int32_t* nextFree; // planes x R
    int32_t* boundary; // R
};

void FreeState(ColourState* c) {
    if (!c) return;
    RMM_Free(c->rows);
    RMM_Free(c->nextFree);
    RMM_Free(c->boundary);
    RMM_Free(c);
}

size_t RowBytes(const ColourState* c) { return size_t(c->outWidth) + 5; }
// With head 3 and R 5, logical row 4 is slot 2. Row 0 is the next to go out, row K the newest.
int32_t Slot(const ColourState* c, int32_t j) { return (c->head + j) % c->R; }
uint8_t* Row(ColourState* c, int32_t plane, int32_t j) {
    return c->rows + (size_t(plane) * size_t(c->R) + size_t(Slot(c, j))) * RowBytes(c);
}
int32_t& Free(ColourState* c, int32_t plane, int32_t j) { return c->nextFree[size_t(plane) * size_t(c->R) + size_t(Slot(c, j))]; }

// Cuts one source line into segments and lays them from row K up to row 0, so an output row
// gathers its pixels from successive input lines as Turn moves it down. With step 2.5 the
// boundaries are 0, 2, 5; the first line puts pixels 0 to 2 on row K, then 2 to 5 on row K - 1
// from column 2. An n of 0 leaves the ring untouched, and src is then not read.
void Lay(ColourState* c, int32_t plane, const uint8_t* src, int32_t n) {
    // The shift grows with the number of input lines and is clamped so that the sums below stay
    // within 64 bits and the stored columns within 32.
    const int64_t X = c->shearOnly ? 0 : std::clamp<int64_t>(Trunc64(double(c->input) * c->factor * c->T), -INT32_MAX, INT32_MAX);
    const int32_t W = std::min(n, c->width), Wo = c->outWidth;
    int64_t col = std::max<int64_t>(X, 0);
    int64_t from = 0;
    for (int32_t j = c->K, i = 1; j >= 0 && from < W; --j, ++i) {
        // Row K has only just come into use and starts at X; the other rows go on at the column
        // where their previous segment ended.
        if (j != c->K) col = Free(c, plane, j);
        // On row 0, i equals R, one past the last boundary, so this segment is open-ended and only
        // the source and output widths limit it.
        const int64_t E = (i < c->R ? int64_t(c->boundary[i]) : INT32_MAX) + X;
        int64_t len = E - col + 1;
        len = std::min<int64_t>(len, W - from);
        len = std::min<int64_t>(len, Wo - col);
        // The tangent is negative between 90 and 180 degrees, so X and a stored column can fall
        // below zero; such a segment is not copied.
        if (len >= 1 && col >= 0) memcpy(Row(c, plane, j) + col, src + from, size_t(len));
        // Moves on even when nothing was copied, and stops at the output width so that later
        // lengths come out as zero or less.
        Free(c, plane, j) = int32_t(std::min<int64_t>(E + 1, Wo));
        // The next segment starts at its own boundary: the byte or two a segment copies
        // beyond it (where X stepped) must not push every later segment along.
        from = i < c->R ? std::max<int64_t>(c->boundary[i], int64_t(c->K) - j) : W;
    }
}

// Sends logical row 0 of every plane as one output line. With ring false, the row is blanked first
// and serves as a plain background line.
int32_t SendRows(PipeLine* p, Trans* self, ColourState* c, bool ring) {
    ICL_StartOutList(p);
    for (int32_t k = 0; k < c->planes; ++k) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        uint8_t* row = Row(c, k, 0);
        if (!ring) memset(row, c->background, RowBytes(c));
        // The message points straight into the ring, which keeps ownership; Turn may therefore
        // wipe the row only after Send.
        out->owns = 0;
        out->data = row;
        out->length = uint32_t(c->outWidth);
    }
    ++c->sent;
    return Send(p, self);
}

// Ring row 0 has gone out: it comes back as the last row, blank.
void Turn(ColourState* c) {
    for (int32_t k = 0; k < c->planes; ++k) {
        memset(Row(c, k, 0), c->background, RowBytes(c));
        Free(c, k, 0) = 0;
    }
    c->head = (c->head + 1) % c->R;
}

// One line in, one row out: after Lay, row 0 has received its last segment and can go. A plane
// with no message or no data is laid with length 0.
int32_t OnData(PipeLine* p, Trans* self, ColourState* c) {
    Msg* in[3] = {};
    const int32_t got = Inputs(p, in, c->planes);
    for (int32_t k = 0; k < c->planes; ++k) {
        const Msg* m = k < got ? in[k] : nullptr;
        Lay(c, k, m && m->data ? m->data : nullptr, m && m->data ? int32_t(std::min<uint32_t>(m->length, INT32_MAX)) : 0);
    }
    ++c->input;
    // Lines beyond the announced output are still laid and counted, but nothing more is sent and
    // the ring stands still.
    if (c->sent >= c->outLines) return 0;
    int32_t r = SendRows(p, self, c, true);
    Turn(c);
    return r;
}

// Drains the ring, then pads with background. For 100 lines and R 10, outLines is 110: 100 rows
// leave during the data and 10 here. If only 90 lines came, the ring brings the total to 100 and
// the last 10 are blank.
int32_t OnEnd(PipeLine* p, Trans* self, ColourState* c) {
    for (int32_t j = 0; j < c->R && c->sent < c->outLines; ++j) {
        if (int32_t r = SendRows(p, self, c, true)) return r;
        Turn(c);
    }
    while (c->sent < c->outLines)
        if (int32_t r = SendRows(p, self, c, false)) return r;
    return ICL_SendMsg(p, ICL_MSG_END);
}

} // namespace

namespace vx::mark {

bool deskewc_Geometry(int32_t lines, int32_t width, double angle, int32_t shearOnly, double f,
                      DeskewGeometry* g) {
    if (!DeskewAngles(lines, width, angle, f, g)) return false;
    const double W = width, L = lines;
    // K is the number of segments a full line can need, plus a margin. With width 1000, sine 0.5
    // and factor 2, the step is 4 pixels and K is 252.
    const double k = std::trunc((shearOnly ? W * g->s : W * g->s / f) + 2);
    if (!DeskewFits(k)) return false;
    g->K = int64_t(k);
    if (shearOnly) {
        g->outWidth = width;
    } else {
        const double ow = std::trunc(W * std::cos(g->theta) + (L * g->T + 1) * f - 0.00001);
        if (!DeskewFits(ow)) return false;
        // A fifth of K is added as extra columns: K 252 widens the output by 50.
        g->outWidth = int64_t(ow) + g->K / 5;
    }
    g->H0 = 0;
    g->D = 0;
    g->R = g->K + 1;
    g->outLines = g->R + lines;
    // The width is tested again because K / 5 was added after DeskewFits; DeskewTake narrows these
    // values to 32 bits.
    return g->outWidth >= 1 && g->outWidth < INT32_MAX - 16 && g->outLines < INT32_MAX;
}

} // namespace vx::mark

int32_t deskewc_Open(PipeLine* p, int32_t* lines, int32_t* width, double angle, int32_t shearOnly,
                     double factor, int32_t background) {
    // No rotation means no stage: success is returned before any other check, with lines and width
    // unchanged.
    if (angle == 0.0) return 0;
    const int32_t form = CurrentForm(p);
    if (!p || !lines || !width || (form != TRL_8BIT && form != TRL_PLANES)) return -1;
    DeskewGeometry g;
    if (!deskewc_Geometry(*lines, *width, angle, shearOnly, factor, &g)) return -1;
    if (!DeskewRingFits(g.R)) return -1;
    const int32_t planes = form == TRL_PLANES ? 3 : 1;
    // Comes after the ring check, which keeps R small enough for this product to fit 64 bits.
    if (int64_t(planes) * g.R * (g.outWidth + 5) > kMaxBytes) return -1;
    auto* c = NewContext<ColourState>("deskewc");
    if (!c) return -1;
    DeskewTake(c, g, *lines, *width, factor, shearOnly);
    c->T = g.T;
    c->planes = planes;
    c->background = background & 0xFF;
    const size_t rows = size_t(planes) * size_t(c->R);
    c->rows = static_cast<uint8_t*>(RMM_AllocName(rows, RowBytes(c), "deskewc", 0));
    c->nextFree = static_cast<int32_t*>(RMM_AllocName(rows, sizeof(int32_t), "deskewc", 0));
    c->boundary = static_cast<int32_t*>(RMM_AllocName(size_t(c->R), sizeof(int32_t), "deskewc", 0));
    if (!c->rows || !c->nextFree || !c->boundary) {
        FreeState(c);
        return -1;
    }
    memset(c->rows, c->background, rows * RowBytes(c));
    for (int32_t i = 0; i < c->R; ++i) {
        const double b = std::trunc(double(i) * c->step);
        // A tiny angle makes the step huge, so the value is capped before the cast, which would
        // otherwise be undefined.
        c->boundary[i] = b > double(INT32_MAX) ? INT32_MAX : int32_t(b);
    }
    for (int32_t k = 0; k < planes; ++k)
        for (int32_t j = 0; j < c->R; ++j) {
            // Row j first receives segment K - j + 1, so its free column starts at that segment's
            // boundary, capped at the output width. The index uses j directly, which agrees with
            // Slot only while head is 0.
            const double s0 = std::trunc(double(c->K - j) * c->step);
            c->nextFree[size_t(k) * size_t(c->R) + size_t(j)] = s0 > double(c->outWidth) ? c->outWidth : int32_t(s0);
        }
    // If the stage cannot be added, the state is still ours to free; lines and width are updated
    // only after success.
    if (ICL_AddTransToPipe(p, DeskewProc<ColourState, OnData, OnEnd, FreeState>, c, 0, ICL_KIND_INPLACE, form) != 0) {
        FreeState(c);
        return -1;
    }
    *width = c->outWidth;
    *lines = c->outLines;
    return 0;
}

int32_t deskewc_OpenSigned(PipeLine* p, int32_t* lines, int32_t* width, double angle,
                           int32_t shearOnly, double factor, int32_t background) {
    // The lambda leaves just the angle open; DeskewSigned supplies it, and all other arguments
    // come from this call.
    return DeskewSigned(p, width, angle, TRL_OpenMirrorc,
                        [&](double a) { return deskewc_Open(p, lines, width, a, shearOnly, factor, background); });
}
