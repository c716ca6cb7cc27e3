// Skew measurement: the outermost black pixels of bands of lines (left and right edges)
// and of strips of columns (top and bottom edges), each edge fitted by a robust line.
#include <climits>
#include <cmath>
#include <cstring>

#include "deskew.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// SlotsOf returns at most 1000, and the leftover slot at index bands or strips is written too, so
// the highest index used is 1000.
constexpr int32_t kSlots = 2000;
constexpr double kFail = 1e10;
constexpr double kDegrees = 57.29577951654374;
constexpr double kMaxSlope = 0.1763; // about 10 degrees

struct AngleState {
    int32_t width, line, lines, band, bands, bandHeight;
    double* result;
    int32_t leftLine[kSlots], leftX[kSlots];
    int32_t rightLine[kSlots], rightX[kSlots];
    uint8_t leftFound[kSlots], rightFound[kSlots];
    int32_t strips, stripWidth;
    int32_t topX[kSlots], topLine[kSlots];
    int32_t bottomLine[kSlots], bottomX[kSlots];
    uint8_t topFound[kSlots], bottomFound[kSlots];
    int32_t* stripOf; // W + 1 entries
};

struct LineFit {
    bool ok;
    double slope, intercept, error;
};

// Fits across = slope * along + intercept over the points in state 1. Fewer than three such
// points, or points all at one along value (det 0), give ok false and the failing error.
LineFit LeastSquares(const int32_t* along, const int32_t* across, const uint8_t* state, int32_t n) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int64_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (state[i] != 1) continue;
        const double x = along[i], y = across[i];
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++k;
    }
    LineFit f{false, 0, 0, kFail};
    if (k < 3) return f;
    const double det = double(k) * sxx - sx * sx;
    if (det == 0) return f;
    f.slope = (double(k) * sxy - sx * sy) / det;
    f.intercept = (sy - f.slope * sx) / double(k);
    double rss = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (state[i] != 1) continue;
        const double r = across[i] - (along[i] * f.slope + f.intercept);
        rss += r * r;
    }
    // The spread is divided by the point count again, so of two equally rough edges the one with
    // more points scores better: ten points with rss 9 give sqrt(9/9)/10 = 0.1.
    f.error = std::sqrt(rss / double(k - 1)) / double(k);
    f.ok = true;
    return f;
}

void Count(const uint8_t* state, int32_t n, int32_t* in, int32_t* out) {
    *in = *out = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (state[i] == 1) ++*in;
        if (state[i] == 2) ++*out;
    }
}

// Aims at 15 lines per slot, but at 50 slots where 5 lines each allow it, and at most 1000. So
// 3300 gives 220, 600 gives 50 instead of 40, 100 gives 20 instead of 6, 20000 gives 1000, and
// below 15 there are none.
int32_t SlotsOf(int32_t n) {
    if (n / 15 < 1) return 0;
    int32_t nb = n / 15;
    if (n / nb < 5) nb = n / 5;
    if (nb < 50) nb = std::min(n / 5, 50);
    if (nb > 1000) nb = 1000;
    return nb;
}

void Finish(AngleState* c) {
    const int32_t nb = c->bands, ns = c->strips;
    double angle[4], error[4];
    deskang_FitEdge(c->leftLine, c->leftX, c->leftFound, nb, c->width / 4 + 1, &angle[0], &error[0]);
    deskang_FitEdge(c->rightLine, c->rightX, c->rightFound, nb, c->width / 4 + 1, &angle[1], &error[1]);
    deskang_FitEdge(c->topX, c->topLine, c->topFound, ns, c->lines / 4 + 1, &angle[2], &error[2]);
    deskang_FitEdge(c->bottomX, c->bottomLine, c->bottomFound, ns, c->lines / 4 + 1, &angle[3], &error[3]);
    // Left and right fit columns over lines, top and bottom fit lines over columns. One rotation
    // tilts these with opposite signs, so the latter are negated to make all four angles
    // comparable.
    angle[2] = -angle[2];
    angle[3] = -angle[3];
    int32_t best = -1;
    for (int32_t i = 0; i < 4; ++i)
        if (error[i] < kFail && (best < 0 || std::fabs(error[i]) <= std::fabs(error[best]))) best = i;
    if (c->result) *c->result = best < 0 ? 0.0 : angle[best];
}

void Collect(AngleState* c, const int32_t* e, int32_t n) {
    const int32_t W = c->width;
    const int32_t b = std::min(c->band, c->bands);
    if (n > 0) {
        const int32_t a = e[0];
        if (a <= W && a < c->leftX[b]) {
            c->leftX[b] = a;
            c->leftLine[b] = c->line;
            c->leftFound[b] = 1;
        }
        int32_t k = n - 1;
        while (k >= 0 && e[k] >= W) --k;
        if (k >= 0 && e[k] > c->rightX[b]) {
            c->rightX[b] = e[k];
            c->rightLine[b] = c->line;
            c->rightFound[b] = 1;
        }
    }
    // Per run and strip, the same result as visiting every black pixel in order: the
    // bottom takes the last pixel, an untouched top the first.
    const int32_t line = c->line, L = c->lines, sw = c->stripWidth;
    for (int32_t i = 0; i + 1 < n && e[i] <= W; i += 2) {
        const int32_t from = std::max(e[i], 0);
        const int32_t to = std::min(e[i + 1], W + 1); // exclusive
        int32_t x = from;
        while (x < to) {
            // Cuts the run at strip borders. With strips 15 wide, the run [10, 40) is visited as
            // 10-14, 15-29 and 30-39; pixels of the leftover slot are taken in one piece.
            const int32_t s = c->stripOf[x];
            const int32_t stripEnd = s >= c->strips ? to : std::min<int64_t>(int64_t(s + 1) * sw, to);
            const int32_t last = stripEnd - 1;
            c->bottomLine[s] = line;
            c->bottomX[s] = last;
            c->bottomFound[s] = 1;
            // topLine equal to the line count means untouched. A line numbered L stores that same
            // value, so the strip stays open and later pixels overwrite it, which is why the last
            // one is taken there.
            if (c->topLine[s] == L) {
                c->topLine[s] = line;
                c->topX[s] = line == L ? last : x;
                c->topFound[s] = 1;
            }
            x = stripEnd;
        }
    }
    if (c->line < INT_MAX) ++c->line;
    if (c->line % c->bandHeight == 0 && c->band < c->bands) ++c->band;
}

int32_t AngleProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<AngleState*>(context);
    switch (message) {
    case ICL_MSG_DATA: {
        Msg* in = FirstIn(p);
        const int32_t n = int32_t(Length(in) / 4);
        Collect(c, n ? reinterpret_cast<const int32_t*>(in->data) : nullptr, n);
        return 0;
    }
    case ICL_MSG_END: Finish(c); return 0;
    case ICL_MSG_CLOSE:
        RMM_Free(c->stripOf);
        RMM_Free(c);
        return 0;
    default: return 0;
    }
}

} // namespace

namespace vx::mark {

int32_t deskang_Slots(int32_t n) { return SlotsOf(n); }

// Alternates between fitting and sorting points into inliers (state 1) and outliers (2) while the
// tolerance halves down to 1; state 0 is an absent point and stays so. A tolerance of 626 runs
// through 313, 156, 78, 39, 19, 9, 4, 2 and 1. The outputs are set to failure first and
// overwritten only by an accepted fit.
void deskang_FitEdge(const int32_t* along, const int32_t* across, const uint8_t* found,
                     int32_t count, int32_t tolerance, double* angleOut, double* errorOut) {
    *angleOut = 0;
    *errorOut = kFail;
    if (count <= 0 || count > kSlots) return;
    uint8_t state[kSlots], bestState[kSlots];
    for (int32_t i = 0; i < count; ++i) state[i] = found[i] ? 1 : 0;
    const int32_t minTol = 1;
    int32_t tol = std::max(tolerance, minTol);
    // isBest tells whether state still equals the recorded bestState; longest allows the run
    // filter once per tolerance.
    bool hasBest = false, isBest = false, longest = true;
    int32_t bestCount = 0, bestTol = 0;
    double bestError = kFail;
    LineFit fit{false, 0, 0, kFail};
    for (;;) {
        for (int32_t pass = 1; pass <= 12; ++pass) {
            fit = LeastSquares(along, across, state, count);
            if (!fit.ok) break;
            int32_t c1, c2;
            Count(state, count, &c1, &c2);
            // A fit is recorded with at least 10 inliers, 20 percent of the present points and a
            // small slope. A lower error replaces the record, but a record made at tolerance 6 or
            // more also yields to the first such fit below 5, since a loose one would be refused
            // at the end.
            if (c1 >= 10 && 100 * c1 / (c1 + c2) >= 20 && std::fabs(fit.slope) < kMaxSlope &&
                (fit.error < bestError || (bestTol >= 6 && tol < 5))) {
                hasBest = isBest = true;
                bestCount = c1;
                bestTol = tol;
                bestError = fit.error;
                memcpy(bestState, state, size_t(count));
            }
            bool changed = false;
            for (int32_t i = 0; i < count; ++i) {
                if (state[i] == 0) continue;
                const double r = across[i] - (along[i] * fit.slope + fit.intercept);
                // Clamped so that the cast to int64_t is defined. Truncation makes a tolerance of
                // 1 mean a residual strictly within one pixel: 0.9 stays in, 1.0 goes out.
                const int64_t ri = int64_t(std::trunc(std::fmax(std::fmin(r, 4e18), -4e18)));
                const uint8_t s = (ri < 0 ? -ri : ri) >= tol ? 2 : 1;
                if (s != state[i]) {
                    state[i] = s;
                    changed = true;
                }
            }
            if (changed) isBest = false;
            bool converged = !changed;
            Count(state, count, &c1, &c2);
            // For a poor fit, keeps only the longest run of inliers. Absent points do not break a
            // run but outliers do: states 1 1 0 1 2 1 1 have a longest run of three. From 10
            // inliers up, the rest becomes outliers and the loop does not count as converged.
            if (fit.error > 0.25 && longest && c2 > 0) {
                int32_t runStart = -1, runLen = 0, bestStart = -1, bestLen = 0;
                for (int32_t i = 0; i < count; ++i) {
                    if (state[i] == 0) continue;
                    if (state[i] == 1) {
                        if (runStart < 0) runStart = i, runLen = 0;
                        if (++runLen > bestLen) bestLen = runLen, bestStart = runStart;
                    } else {
                        runStart = -1;
                    }
                }
                if (bestLen >= 10) {
                    // The run spans from bestStart to its bestLen-th present inlier.
                    int32_t seen = 0, end = bestStart;
                    for (int32_t i = bestStart; i < count && seen < bestLen; ++i)
                        if (state[i] == 1) ++seen, end = i;
                    for (int32_t i = 0; i < count; ++i)
                        if (state[i] != 0 && (i < bestStart || i > end) && state[i] != 2) {
                            state[i] = 2;
                            isBest = false;
                        }
                    converged = false;
                }
            }
            longest = false;
            if (converged) break;
        }
        if (tol == minTol) break;
        if (hasBest) {
            memcpy(state, bestState, size_t(count));
            isBest = true;
        }
        longest = true;
        tol = std::max(tol / 2, minTol);
    }
    int32_t inliers, outliers;
    Count(state, count, &inliers, &outliers);
    // The last pass may have moved away from the best set. Refitting that set restores the fit,
    // the count and the tolerance it was found with, which the check below needs to refuse a loose
    // record.
    if (!isBest && hasBest) {
        memcpy(state, bestState, size_t(count));
        fit = LeastSquares(along, across, state, count);
        inliers = bestCount;
        tol = bestTol;
    }
    if (fit.ok && inliers >= 10 && std::fabs(fit.slope) < kMaxSlope && fit.error <= 0.25 && tol < 6) {
        *angleOut = std::atan(fit.slope) * kDegrees;
        *errorOut = fit.error;
    }
}

} // namespace vx::mark

int32_t deskang_OpenAngle(PipeLine* p, int32_t lines, int32_t width, double* angle) {
    if (!p || CurrentForm(p) != TRL_TBL || width == INT_MAX || width < 1 || lines < 1) return -1;
    const int32_t nb = SlotsOf(lines), ns = SlotsOf(width);
    if (nb < 1 || ns < 1) return -1;
    auto* c = NewContext<AngleState>("deskang");
    if (!c) return -1;
    c->stripOf = static_cast<int32_t*>(RMM_AllocName(size_t(width) + 1, sizeof(int32_t), "deskang", 0));
    if (!c->stripOf) {
        RMM_Free(c);
        return -1;
    }
    c->width = width;
    c->lines = lines;
    c->bands = nb;
    c->bandHeight = lines / nb;
    c->strips = ns;
    c->stripWidth = width / ns;
    c->result = angle;
    for (int32_t i = 0; i < kSlots; ++i) {
        c->leftX[i] = width;
        c->topLine[i] = lines;
    }
    // Columns past the last whole strip map to ns: width 29999 gives 1000 strips of 29, and
    // columns 29000 upward all get slot 1000.
    for (int32_t x = 0; x <= width; ++x) c->stripOf[x] = std::min(x / c->stripWidth, ns);
    // On failure the state is freed here; once the node is added, AngleProc frees it on close, and
    // angle must stay valid until the data ends.
    if (ICL_AddTransToPipe(p, AngleProc, c, 0, ICL_KIND_SINK, TRL_MSB) != 0) {
        RMM_Free(c->stripOf);
        RMM_Free(c);
        return -1;
    }
    return 0;
}
