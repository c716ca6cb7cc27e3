// Integer segment clipping: outside ends are moved onto the rectangle's border before a
// stretch of line reaches the device, so far-away coordinates never do.
#include "eelint.h"

#include "vx/egf_draw.h"

#include <cfloat>

namespace {

inline bool Between(int64_t v, int64_t a, int64_t b) {
    return a <= b ? v >= a && v <= b : v >= b && v <= a;
}

// Moves p onto the rectangle along the segment to q; false when the segment misses it.
bool ClipEndpoint(MPL_Point* p, const MPL_Point* q, const EGF_LINE& line, const EGF_RECT* r, uint32_t code) {
    bool vertical = line.slope == DBL_MAX;
    MPL_Point cand[4];
    int n = 0;
    auto sideX = [&](int32_t x) {
        if (vertical) return;
        int64_t y = eel::Trunc64(line.slope * double(x) + line.intercept);
        if (y >= r->top && y <= r->bottom && Between(x, p->x, q->x) && Between(y, p->y, q->y))
            cand[n++] = MPL_Point{x, int32_t(y)};
    };
    auto sideY = [&](int32_t y) {
        if (vertical) {
            cand[n++] = MPL_Point{p->x, y};
            return;
        }
        if (line.slope == 0.0) return;   // a horizontal line meets no top or bottom edge
        int64_t x = eel::Trunc64((double(y) - line.intercept) / line.slope);
        if (x >= r->left && x <= r->right && Between(x, p->x, q->x) && Between(y, p->y, q->y))
            cand[n++] = MPL_Point{int32_t(x), y};
    };
    if (code & 1) sideX(r->left);
    if (code & 2) sideY(r->top);
    if (code & 4) sideX(r->right);
    if (code & 8) sideY(r->bottom);
    if (n == 0) return false;
    int best = 0;
    // Through a corner region: the candidate farther from q, that is nearer the start.
    auto far = [&](const MPL_Point& c) {
        double dx = double(c.x) - q->x, dy = double(c.y) - q->y;
        return dx * dx + dy * dy;
    };
    for (int i = 1; i < n; ++i)
        if (far(cand[i]) > far(cand[best])) best = i;
    *p = cand[best];
    return true;
}

} // namespace

uint32_t EGF_OutCode(const MPL_Point* p, const EGF_RECT* r) {
    uint32_t c = 0;
    if (p->x < r->left) c |= 1;
    else if (p->x > r->right) c |= 4;
    if (p->y < r->top) c |= 2;
    else if (p->y > r->bottom) c |= 8;
    return c;
}

int32_t EGF_ClipSegment(MPL_Point* a, MPL_Point* b, const EGF_RECT* rect) {
    if (!a || !b || !rect) return 4;
    uint32_t ca = EGF_OutCode(a, rect), cb = EGF_OutCode(b, rect);
    if (!ca && !cb) return 0;
    if (ca & cb) return 4;
    EGF_LINE line;
    EGF_LineFromCoords(&line, a->x, a->y, b->x, b->y);
    if (ca && !ClipEndpoint(a, b, line, rect, ca)) return 4;
    if (cb && !ClipEndpoint(b, a, line, rect, cb)) return 4;
    return (ca ? 1 : 0) | (cb ? 2 : 0);
}

int32_t EGF_ClipDashPiece(DashPoint* a, const DashPoint* b, const EGF_RECT* rect, const MPL_Map* map) {
    if (!a || !b || !rect) return 4;
    MPL_Point pa{a->x, a->y}, pb{b->x, b->y};
    if (a->member && map) {
        // A member placed at the piece keeps the piece visible for its own extent.
        EEL_MER mer{};
        if (EEL_GetObjectMer(a->member, &mer, map) == 0) pb.x = eel::Sat(int64_t(pb.x) + mer.x2);
    }
    bool bOutside = EGF_OutCode(&pb, rect) != 0;
    int32_t r = EGF_ClipSegment(&pa, &pb, rect);
    if (r == 4) return 4;
    a->x = pa.x;
    a->y = pa.y;
    return (r & 1) | (bOutside ? 2 : 0);
}
