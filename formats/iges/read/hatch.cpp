// Scan-line hatching of a recorded boundary.
#include "hatch.h"

#include "drawctx.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Draws parallel lines across the recorded boundary segments and keeps the stretches that lie
// inside. drw_BeginHatchBoundary switches recording on, the outlines are then drawn, drw_Hatch
// fills them, and drw_EndHatchBoundary frees the list, so the calls must come in that order. The
// segments and the recording switch live in the shared context. Each pattern row holds a repeat
// length and the line font of each line in the repeat, with -1 for a line left out.
struct HatchRow {
    int32_t cycle;
    int32_t lines[5];
};
const HatchRow kPatterns[20] = {
    {1, {-1, -1, -1, -1, -1}}, {1, {1, 1, 1, 1, 1}}, {3, {1, 1, -1, 1, 1}}, {4, {1, 1, 1, -1, 1}},
    {5, {1, 1, 1, 1, -1}},     {1, {2, 2, 2, 2, 1}}, {4, {1, 1, 1, 2, 1}},  {3, {1, 1, 2, 1, 1}},
    {4, {1, 1, 2, 2, 1}},      {2, {1, 2, 1, 2, 1}}, {3, {1, 2, 2, 1, 1}},  {4, {1, 2, 2, 2, 1}},
    {4, {1, 2, 1, -1, 1}},     {4, {2, 2, -1, -1, 1}}, {4, {2, 2, 2, -1, 1}}, {1, {2, 2, 2, 2, 1}},
    {1, {1, 1, 1, 1, 1}},      {1, {1, 1, 1, 1, 1}}, {1, {1, 1, 1, 1, 1}},  {1, {1, 1, 1, 1, 1}},
};

// The lines of one fill: no more than a drawing could show (a hostile spacing would ask for
// billions).
constexpr int64_t kMaxLines = 100000;
constexpr double kMaxCrossingTests = 5e7;

void Fill(int32_t pattern, double x0, double y0, double a, double spacing, bool* first) {
    IgsContext& c = igs_Context();
    if (pattern < 0 || pattern > 19 || pattern == 0 || !c.Segments) return;
    if (!(spacing > 0) || !std::isfinite(spacing) || !std::isfinite(a) || !std::isfinite(x0) || !std::isfinite(y0))
        return;
    const double ca = std::cos(a), sa = std::sin(a);
    // Distances are measured across the hatch direction; d0 is that of the line through the given
    // point.
    const double d0 = ca * y0 - sa * x0;
    double dmin = INFINITY, dmax = -INFINITY;
    for (const IgsSegment* s = c.Segments; s; s = s->Link) {
        const double d = ca * s->Y0 - sa * s->X0;
        dmin = std::min(dmin, d);
        dmax = std::max(dmax, d);
    }
    // Lines are numbered from the given point. With d0 = 0, spacing 2 and a boundary from -2.5 to
    // 7, k runs from -1 to 3.
    const double kLow = std::trunc((dmin - d0) / spacing), kHigh = std::trunc((dmax - d0) / spacing);
    if (!std::isfinite(kLow) || !std::isfinite(kHigh) || kHigh - kLow > kMaxLines) return;
    // Every line meets every segment: a fill of more crossings tests than a drawing needs is
    // not drawn either.
    double segments = 0;
    for (const IgsSegment* s = c.Segments; s; s = s->Link) segments++;
    if ((kHigh - kLow + 1) * segments > kMaxCrossingTests) return;
    const HatchRow& row = kPatterns[pattern];
    std::vector<double> crossings;
    int64_t n = 0;
    for (double k = kLow; k <= kHigh; k += 1) {
        n++;
        const IgsVec2 b{x0 - k * spacing * sa, y0 + k * spacing * ca};
        crossings.clear();
        for (const IgsSegment* s = c.Segments; s; s = s->Link) {
            const IgsVec2 end{s->X1, s->Y1}, back{s->X0 - s->X1, s->Y0 - s->Y1};
            IgsVec2 hit{};
            if (!drw_IntersectLines(&hit, end, back, b, IgsVec2{ca, sa})) continue;
            const double len2 = back.x * back.x + back.y * back.y;
            if (!(len2 > 0)) continue;
            const double t = ((hit.x - end.x) * back.x + (hit.y - end.y) * back.y) / len2;
            // t is 0 at the segment's end and 1 at its start. Leaving out the end and keeping the
            // start counts a corner shared by two consecutive segments once.
            if (t < 1e-05 || t > 1.00001) continue;
            crossings.push_back(ca != 0 ? (hit.x - b.x) / ca : (hit.y - b.y) / sa);
        }
        std::sort(crossings.begin(), crossings.end(), [](double l, double r) { return l > r; });
        std::vector<double> kept;
        for (size_t i = 0; i < crossings.size(); i++)
            if (i + 1 >= crossings.size() || std::fabs(crossings[i] - crossings[i + 1]) >= 1e-05) kept.push_back(crossings[i]);
        // n also counts skipped lines, so the repeat keeps its phase.
        const int32_t value = row.lines[n % row.cycle];
        if (value == -1) continue;
        drw_SetLineFont(value);
        // Sorted crossings pair up as entry and exit, which leaves islands clear; an odd last one
        // is dropped.
        for (size_t i = 0; i + 1 < kept.size(); i += 2) {
            drw_Move2D(*first ? 0 : 2, b.x + kept[i] * ca, b.y + kept[i] * sa);
            *first = false;
            drw_Line2D(b.x + kept[i + 1] * ca, b.y + kept[i + 1] * sa);
        }
    }
}

}  // namespace

void drw_BeginHatchBoundary() { igs_Context().RecordSegments = 1; }

void drw_EndHatchBoundary() {
    drw_FreeSegments();
    igs_Context().RecordSegments = 0;
}

void drw_Hatch(int32_t pattern, double x0, double y0, double a, double spacing) {
    IgsContext& c = igs_Context();
    // Recording stops first, or the hatch lines could join the list being walked.
    c.RecordSegments = 0;
    if (pattern == 15 || pattern == 18) a -= 0.7853981635;
    if (pattern == 0) return;
    // The two spacings differ by 25.4, the millimetres in an inch.
    if (pattern == 19) spacing = c.HatchScale == 1.0 ? 0.0025 : 0.0635;
    bool first = true;
    if (pattern == 16 || pattern == 17 || pattern == 18) {
        Fill(1, x0, y0, a, spacing, &first);
        // The second set crosses the first at a right angle; pattern 17 draws it in font 2.
        Fill(pattern == 17 ? 5 : 1, x0, y0, a + 1.570796327, spacing, &first);
    } else {
        Fill(pattern, x0, y0, a, spacing, &first);
    }
    drw_SetLineFont(1);
}
