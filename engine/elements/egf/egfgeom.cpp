// Line geometry: arrow heads, arcs through three points, dimension orientation and the
// straight-line records.
#include "eelint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace {

// Computes plain geometry without drawing: wing points for arrow heads, an arc from three points,
// a dimension's orientation, and lines kept as slope and intercept. Lengths and angles flow
// through HeadLength, WingOffsets and Wings for both arrows and polylines. The line routines share
// one convention, a slope of plus or minus DBL_MAX for a vertical, but what the intercept then
// holds depends on the routine that built the line. Two angle routines exist with opposite y
// directions, so they can't be swapped.
constexpr double kHeadHalfAngle = 0.26179938778333334;
constexpr double kNinety = 1.5707963267;
constexpr double kMicroDegreesPerRadian = 57295779.51654373;
constexpr int32_t kTurn = 360000000;

inline bool Vertical(double slope) { return slope == DBL_MAX || slope == -DBL_MAX; }

inline int Sign(double v) { return (v > 0) - (v < 0); }

// Head length in work units.
double HeadLength(double shaft, bool relative, const EEL_MEAS* size, const MPL_Map* map) {
    double len;
    if (relative) {
        // A relative head is a tenth of the shaft in whole units, and at least 1: a shaft of 300
        // gives 30, a shaft of 15 gives 1.
        double t = double(eel::Trunc(shaft * 0.1));
        // Kept within the 16-bit range the length is held in.
        len = t > 32767.0 ? 32767.0 : t;
        if (len < 2) len = 1;
    } else {
        len = MPL_ORD_XWORKtoWORK(EGF_GetPixelMeas(size, map));
    }
    // A head longer than its shaft shrinks to half of it, so a head of 40 on a shaft of 25 becomes
    // 12.5.
    if (len > shaft) len = shaft * 0.5;
    return len;
}

struct Offsets {
    int32_t x1, y1, x2, y2;
};

// The wings lie 15 degrees to either side of the shaft, and len is the length of a wing, not its
// reach along the shaft. The last two terms are the cosine and sine of theta plus the half angle.
// For theta 0 and len 100 the offsets are about (395643, -106012) and (395643, 106012).
Offsets WingOffsets(double theta, double len) {
    double l = len * 4096.0;
    return {eel::Trunc(l * std::cos(theta - kHeadHalfAngle)),
            eel::Trunc(l * std::sin(theta - kHeadHalfAngle)),
            eel::Trunc(l * std::sin(kNinety - theta - kHeadHalfAngle)),
            eel::Trunc(l * std::cos(kNinety - theta - kHeadHalfAngle))};
}

// The offsets point from tail to tip, so a sign of -1 lays the wings back from the tip and 1 lays
// them forward from the tail.
void Wings(const EEL_POINT& p, const Offsets& o, int sign, EEL_POINT* out) {
    out[0] = {eel::Sat(int64_t(p.x) + int64_t(sign) * o.x1),
              eel::Sat(int64_t(p.y) + int64_t(sign) * o.y1)};
    out[1] = {eel::Sat(int64_t(p.x) + int64_t(sign) * o.x2),
              eel::Sat(int64_t(p.y) + int64_t(sign) * o.y2)};
}

void ArrowHeads(EEL_OBJECT* a, const MPL_Map* map, const double* length) {
    EEL_ARROW& r = a->u.arrow;
    double theta = EGF_GetSegmentAngle(&r.tail, &r.tip);
    // A length passed in replaces the measured distance, in the same 1/4096 units; the direction
    // still comes from the two points.
    double shaft = length ? *length / 4096.0 : MPL_DistPtToPt(&r.tail, &r.tip) / 4096.0;
    double len = HeadLength(shaft, (r.arrowFlags >> 11) & 3, &r.headSize, map);
    Offsets o = WingOffsets(theta, len);
    Wings(r.tip, o, -1, r.tipWings);
    // Without a head at the tail its wings collapse onto the tail point, so no old wing points
    // stay behind.
    if ((r.arrowFlags >> 15) & 3) Wings(r.tail, o, 1, r.tailWings);
    else r.tailWings[0] = r.tailWings[1] = r.tail;
}

// Points count as close when both differences are below 4096, which is less than one work unit.
bool Close(const EEL_POINT* a, const EEL_POINT* b) {
    return std::llabs(int64_t(a->x) - b->x) < 4096 && std::llabs(int64_t(a->y) - b->y) < 4096;
}

// a x + b y = c
struct Abc {
    double a, b, c;
};

// Rewrites y = s x + i as -s x + y = i. A vertical becomes x = intercept, so its intercept must
// hold the x position.
Abc FromLine(const EGF_LINE* l) {
    if (Vertical(l->slope)) return {1.0, 0.0, l->intercept};
    return {-l->slope, 1.0, l->intercept};
}

} // namespace

void EGF_CalcArrow(EEL_OBJECT* a, const MPL_Map* map) {
    eel::Touch(a);
    if (a) ArrowHeads(a, map, nullptr);
}

void EGF_CalcArrowWithLength(EEL_OBJECT* a, const MPL_Map* map, double length) {
    eel::Touch(a);
    if (a) ArrowHeads(a, map, &length);
}

void EGF_CalcPolylineArrow(EEL_OBJECT* p, const MPL_Map* map) {
    if (!p) return;
    eel::Touch(p);
    EEL_POLYLINE& r = p->u.polyline;
    if (!r.points || r.pointCount < 2) return;
    const EEL_POINT& last = r.points[r.pointCount - 1];
    const EEL_POINT& before = r.points[r.pointCount - 2];
    double theta = EGF_GetSegmentAngle(&before, &last);
    double shaft = MPL_DistPtToPt(&before, &last) / 4096.0;
    // Both heads use the length worked out from the last segment; the start takes just its
    // direction from the first one.
    double len = HeadLength(shaft, r.polylineFlags & 3, &r.headSize, map);
    Wings(last, WingOffsets(theta, len), -1, r.endWings);
    if ((r.polylineFlags >> 4) & 3) {
        double t0 = EGF_GetSegmentAngle(&r.points[0], &r.points[1]);
        Wings(r.points[0], WingOffsets(t0, len), 1, r.startWings);
    } else {
        r.startWings[0] = r.startWings[1] = r.points[0];
    }
}

// Builds the circle through three points, with p1 and p2 as the ends of the arc and p3 as a point
// it passes through. Returns -1 when two points are close or all three share one y.
int32_t EGF_CalcArc(EEL_OBJECT* arc, const EEL_POINT* p1, const EEL_POINT* p2,
                    const EEL_POINT* p3) {
    if (!arc || !p1 || !p2 || !p3) return -1;
    if (Close(p1, p2) || Close(p1, p3) || Close(p2, p3)) return -1;
    eel::Touch(arc);
    EGF_LINE b1, b2;
    // A result of 1 means a vertical bisector with no usable intercept, so the pair p3, p2 stands
    // in. b1 and b2 can't both fall back to it, since that would need equal y in all three points.
    if (EGF_PerpendicularBisector(p1, p2, &b1) == 1 && EGF_PerpendicularBisector(p3, p2, &b1) == 1)
        return -1;
    if (EGF_PerpendicularBisector(p1, p3, &b2) == 1 && EGF_PerpendicularBisector(p3, p2, &b2) == 1)
        return -1;
    EEL_ARC& r = arc->u.arc;
    EGF_IntersectLines(&b1, &b2, &r.centre);
    int32_t radius = MPL_DistPtToPt(&r.centre, p1);
    r.radius = {radius, radius};
    int32_t a1 = eel::Trunc(EGF_GetPolarAngle(&r.centre, p1) * kMicroDegreesPerRadian);
    int32_t a2 = eel::Trunc(EGF_GetPolarAngle(&r.centre, p2) * kMicroDegreesPerRadian);
    int32_t a3 = eel::Trunc(EGF_GetPolarAngle(&r.centre, p3) * kMicroDegreesPerRadian);
    // The arc runs from a1 to a2 if p3 lies on that sweep, otherwise the other way round. With a1
    // = 10, a2 = 100 and a3 = 50 degrees it is 10 to 100; with a3 = 200 it is 100 to 10, which
    // passes 200.
    if (EGF_GetAngleSweep(a1, a3) <= EGF_GetAngleSweep(a1, a2)) {
        r.startAngle = a1;
        r.endAngle = a2;
    } else {
        r.startAngle = a2;
        r.endAngle = a1;
    }
    return 0;
}

void EGF_CalcDimOrient(EGF_DIMREC* d) {
    if (!d) return;
    int64_t m = MPL_ORD_WORKtoXWORK(20) / 2 + MPL_ORD_WORKtoXWORK(10);
    int64_t x0 = std::min(d->first.x, d->second.x), x1 = std::max(d->first.x, d->second.x);
    int64_t y0 = std::min(d->first.y, d->second.y), y1 = std::max(d->first.y, d->second.y);
    int64_t px = d->placement.x, py = d->placement.y;
    // Placement above or below the points gives 1, beside them 2, and inside or off a corner 0.
    // With a margin of 20 around x 0 to 100 and y 0 to 50, (50, 90) gives 1, (150, 25) gives 2,
    // and (50, 25) and (150, 90) give 0.
    bool yInside = y0 - m < py && py < y1 + m;
    if (!yInside && x0 - m <= px && px <= x1 + m) d->orientation = 1;
    else if (x0 - m < px && px < x1 + m) d->orientation = 0;
    else if (y0 - m <= py && py <= y1 + m) d->orientation = 2;
    else d->orientation = 0;
}

// Takes y as stored and returns -pi to pi, with 0 for coinciding points.
double EGF_GetSegmentAngle(const EEL_POINT* from, const EEL_POINT* to) {
    if (from->x == to->x && from->y == to->y) return 0.0;
    return std::atan2(double(int64_t(to->y) - from->y), double(int64_t(to->x) - from->x));
}

// Negates y, so angles grow counter-clockwise on a y-down view, and returns 0 to 2 pi.
double EGF_GetPolarAngle(const EEL_POINT* c, const EEL_POINT* p) {
    double a = std::atan2(-double(int64_t(p->y) - c->y), double(int64_t(p->x) - c->x));
    return a < 0 ? a + 2 * M_PI : a;
}

// The way from start up to end, across zero if needed: 350 to 10 degrees gives 20. Equal angles
// give 0, not a full turn.
int32_t EGF_GetAngleSweep(int32_t start, int32_t end) {
    int64_t d = int64_t(end) - start;
    if (end < start) d += kTurn;
    return eel::Sat(d);
}

int32_t EGF_LineFromPoints(EGF_LINE* l, const EEL_POINT* p1, const EEL_POINT* p2) {
    return EGF_LineFromCoords(l, p1->x, p1->y, p2->x, p2->y);
}

int32_t EGF_LineFromCoords(EGF_LINE* l, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2) {
        // The intercept does not hold x here; a caller that needs the position of a vertical line
        // must take it from the points.
        l->slope = l->intercept = DBL_MAX;
        return 1;
    }
    l->slope = double(int64_t(y2) - y1) / double(int64_t(x2) - x1);
    l->intercept = double(y2) - double(x2) * l->slope;
    return 0;
}

int32_t EGF_LineFromPointSlope(EGF_LINE* l, const EEL_POINT* p, double slope) {
    l->slope = slope;
    // Unlike a vertical from EGF_LineFromCoords, this one keeps its x in the intercept.
    l->intercept = slope == DBL_MAX ? double(p->x) : double(p->y) - double(p->x) * slope;
    return 0;
}

int32_t EGF_LineCrossesRect(const EEL_MER* r, const EGF_LINE* l) {
    if (Vertical(l->slope)) return r->x1 <= l->intercept && l->intercept <= r->x2;
    // Compares the heights of the line at the left and right sides with the rectangle; touching an
    // edge counts. The sides must be in order, x1 <= x2 and y1 <= y2.
    double atMin = l->slope * r->x1 + l->intercept, atMax = l->slope * r->x2 + l->intercept;
    if (l->slope >= 0) return atMax >= r->y1 && atMin <= r->y2;
    return atMin >= r->y1 && atMax <= r->y2;
}

// Returns 0 when the crossing lies on the segment, ends included, 1 when the segment runs along
// the line, and -1 otherwise.
int32_t EGF_IntersectLineSegment(const EGF_LINE* l, const EEL_POINT* s, const EEL_POINT* e,
                                 EEL_POINT* out) {
    EGF_LINE seg;
    EGF_LineFromPoints(&seg, s, e);
    Abc p = FromLine(l), q = s->x == e->x ? Abc{1.0, 0.0, double(s->x)} : FromLine(&seg);
    double det = p.a * q.b - q.a * p.b;
    if (det != 0) {
        int32_t x = eel::Trunc((p.c * q.b - q.c * p.b) / det);
        int32_t y = eel::Trunc((p.a * q.c - q.a * p.c) / det);
        // The crossing is written before it is tested, so out can change even when the result is
        // -1.
        if (out) *out = {x, y};
        // The product is positive strictly between the ends. For a segment from x 0 to 10, x = 4
        // gives -1 * -1 = 1 and x = 12 gives 1 * -1 = -1. A zero, at an end or on a vertical
        // segment, leaves the decision to y.
        int sx = Sign(double(int64_t(x) - e->x)) * Sign(double(int64_t(s->x) - x));
        int sy = Sign(double(int64_t(y) - e->y)) * Sign(double(int64_t(s->y) - y));
        return sx > 0 || (sx == 0 && sy >= 0) ? 0 : -1;
    }
    return p.a * s->x + p.b * s->y == p.c ? 1 : -1;
}

int32_t EGF_PerpendicularBisector(const EEL_POINT* p1, const EEL_POINT* p2, EGF_LINE* l) {
    EEL_POINT m;
    MPL_CalcMidpoint(p1, p2, &m);
    // Equal y means the bisector is vertical. The intercept carries no position then, so callers
    // must check for the result 1.
    if (p1->y == p2->y) {
        l->slope = -DBL_MAX;
        l->intercept = DBL_MAX;
        return 1;
    }
    l->slope = -double(int64_t(p2->x) - p1->x) / double(int64_t(p2->y) - p1->y);
    l->intercept = double(m.y) - double(m.x) * l->slope;
    return 0;
}

int32_t EGF_IntersectLines(const EGF_LINE* a, const EGF_LINE* b, EEL_POINT* out) {
    // A vertical line must hold its x in the intercept, as EGF_LineFromPointSlope stores it.
    if (Vertical(a->slope)) {
        int32_t x = eel::Trunc(a->intercept);
        *out = {x, eel::Trunc(double(x) * b->slope + b->intercept)};
    } else if (Vertical(b->slope)) {
        int32_t x = eel::Trunc(b->intercept);
        *out = {x, eel::Trunc(double(x) * a->slope + a->intercept)};
    } else {
        double diff = a->slope - b->slope;
        // Parallel lines get a tiny divisor in place of zero, which keeps the quotient finite.
        if (diff == 0) diff = 1e-8;
        double x = (b->intercept - a->intercept) / diff;
        *out = {eel::Trunc(x), eel::Trunc(x * a->slope + a->intercept)};
    }
    return 0;
}

int32_t EGF_ClipLineByRect(EEL_POINT* first, EEL_POINT* second, int32_t xmin, int32_t xmax,
                           int32_t ymin, int32_t ymax, const EGF_LINE* l) {
    const EEL_POINT c[5] = {{xmin, ymin}, {xmax, ymin}, {xmax, ymax}, {xmin, ymax}, {xmin, ymin}};
    bool found = false;
    int32_t r = -1;
    for (int i = 0; i < 4; i++) {
        // The crossings come in edge order, not in the direction of the line: for y = 5 on a 0 to
        // 10 square, first is (10, 5) and second is (0, 5). Misses also write to the points, so
        // they mean nothing unless the result is 0.
        r = EGF_IntersectLineSegment(l, &c[i], &c[i + 1], found ? second : first);
        if (r == 0) {
            if (found) return 0;
            found = true;
        }
    }
    return r;
}
