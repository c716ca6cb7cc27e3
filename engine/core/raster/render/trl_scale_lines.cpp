// Shared steps of the scaling stages of run-table lines.
#include "raster/render/trl_scale_lines.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace vx::trl {

// Turns a message into a checked list of transitions, and two rectangles with a map into the
// geometry record, with open sides made finite before the width and line count are computed.
int32_t ScaleReadTransitions(const Msg* in, int32_t* out) {
    const uint8_t* d = in && in->data ? in->data : nullptr;
    int32_t entries = d ? int32_t(std::min<uint32_t>(in->length / 4, kScaleMaxEntries)) : 0;
    int32_t n = 0, prev = 0;
    while (n < entries) {
        int32_t v;
        memcpy(&v, d + size_t(n) * 4, 4);
        // With prev starting at 0, the entries kept are positive and strictly rising: 3, 7, 7
        // gives n = 2.
        if (v <= prev || v >= INT32_MAX - 1) break;
        out[n++] = prev = v;
    }
    return n;
}

void ScaleSides(MPL_Rect* r) {
    r->x1 = ScaleSide(r->x1), r->x2 = ScaleSide(r->x2);
    r->y1 = ScaleSide(r->y1), r->y2 = ScaleSide(r->y2);
}

TRL_ScaleGeometry ScaleGeometryOf(const MPL_Rect* source, const MPL_Rect* target, const MPL_Map* map,
                                  int32_t sampling, int32_t negate) {
    TRL_ScaleGeometry g{};
    MPL_GetSCC_SCD(source, target, &g.source, &g.target, map);
    if (target->y2 == INT_MAX) g.target.y2 = INT_MAX;
    g.nx = map->totalXNum, g.dx = map->totalXDen;
    g.ny = map->totalYNum, g.dy = map->totalYDen;
    g.srcLeft = source->x1;
    // An open right side with x1 = 0 gives 500001.
    g.srcWidth = std::min(kScaleUndefined, ScaleSide(source->x2)) - source->x1 + 1;
    // Subtracted in 64 bits, since a negative y1 could push the count past INT32_MAX.
    g.srcLines = int32_t(std::min<int64_t>(INT32_MAX, int64_t(ScaleSide(source->y2)) - source->y1 + 1));
    g.lineMagnification = map->totalY;
    g.sampling = sampling;
    g.negate = negate;
    return g;
}

} // namespace vx::trl
