// Outlines of whole points drawn again at another place paint the pixels kept from their first
// scan; and the steps of a one-pixel line, which the pen and the kept outlines share.
#pragma once

#include "gdi_state.h"

namespace os::gdi::internal {

// Steps j0 .. j1-1 of a line along its major axis from m0 (step s, +-1): the minor coordinate
// o0 + q with q = floor((2 i d + n) / 2n) kept with its remainder rem and stepped by inc = 2d
// against den = 2n (|inc| <= den, so the remainder passes its bounds at most once a step), in
// the width Wide where they fit. at(x, y, i) takes each step's pixel.
template <class Wide, class At>
inline void CosmeticWalk(bool majorX, int64_t m0, int64_t o0, int64_t s, int64_t j0, int64_t j1, int64_t q,
                         Wide rem, Wide inc, Wide den, At at) {
    for (int64_t i = j0; i < j1; ++i) {
        const int64_t m = m0 + s * i, o = o0 + q;
        rem += inc;
        if (rem >= den) rem -= den, ++q;
        else if (rem < 0) rem += den, --q;
        at(majorX ? m : o, majorX ? o : m, i);
    }
}

// A whole line's steps from a up to, not including, b (coordinates far inside 64 bits).
template <class At> inline void CosmeticWalkAll(P64 a, P64 b, At at) {
    const int64_t dx = b.x - a.x, dy = b.y - a.y;
    const bool majorX = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t n = majorX ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
    if (n == 0) return;
    const int64_t d = majorX ? dy : dx;
    CosmeticWalk<int64_t>(majorX, majorX ? a.x : a.y, majorX ? a.y : a.x, (majorX ? dx : dy) > 0 ? 1 : -1, 0, n, 0,
                          n, 2 * d, 2 * n, at);
}

// Draws the one-pixel pen's closed lines of the polygons moved by (dx, dy).
using OutlinePen = void (*)(void* ctx, const Point* points, const int* counts, int polygons, int64_t dx, int64_t dy);

// Paints the polygons as PaintPointPolygons and then, with `pen` (a solid one-pixel pen's
// paint) or without it, each outline's closed one-pixel line as the pen steps it: from pixels
// kept by the outlines' shapes, and through `outline` for shapes not kept. False, with nothing
// drawn, where it does not take them (far points, large shapes, nothing kept).
bool PaintKeptPolygons(Target& t, const Point* points, const int* counts, int polygons, int64_t dx, int64_t dy,
                       int fillMode, const Paint& fill, const Paint* pen, uint8_t rop, OutlinePen outline, void* ctx);

} // namespace os::gdi::internal
