// Shape conversions: ellipses and arcs into point lists, polylines into polygons, outlines
// into lines, and control points into a dense curve.
#include "eelint.h"

#include "vx/msg.h"
#include "vx/rmm.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Logged by Fail when a conversion ends with no points.
constexpr int32_t kMsgNoPoints = 1273;
constexpr double kTwoPi = 6.2831853068;
constexpr double kRadiansPerDegree = 0.01745329251888889;
constexpr double kDegreesPerRadian = 57.29577951654374;
// Compared with the block size computed beforehand, which is larger than the number of points
// written. For an open curve the size is 13n - 12, so 1539 control points (19995) pass and 1540
// (20008) are refused.
constexpr int32_t kMaxCurvePoints = 20000;

// Takes an angle in millionths of a degree, so 90000000 gives about 1.5708. The parameter has 64
// bits so that an int32_t angle and a 64-bit sweep can both be passed without narrowing.
double Radians(int64_t xangle) { return double(xangle) * 0.000001 * kRadiansPerDegree; }

// Returns null both for an empty list and for a failed allocation. Callers therefore derive the
// count from the returned pointer, so that a count never stands beside a missing array.
EEL_POINT* CopyPoints(const EEL_POINT* p, size_t n) {
    if (!p || !n) return nullptr;
    auto* out = static_cast<EEL_POINT*>(RMM_CallocName(n, sizeof(EEL_POINT), VX_HERE));
    if (out) memcpy(out, p, n * sizeof(EEL_POINT));
    return out;
}

// A cubic basis: the weights of the span's four points at t.
using Basis = void (*)(double t, double w[4]);

// At t = 0 the weights are 1, 0, 0, 0 and at t = 1 they are 0, 0, 0, 1, so the curve runs exactly
// from the first control point to the fourth. Used when an open curve has four points.
void Bezier(double t, double w[4]) {
    double s = 1 - t;
    w[0] = s * s * s, w[1] = 3 * t * s * s, w[2] = 3 * t * t * s, w[3] = t * t * t;
}
// Starts with the weights 1/6, 7/12, 1/4, 0, where NearEndBasis stops, and ends with 0, 0, 0, 1,
// on the last control point itself.
void EndBasis(double t, double w[4]) {   // last span of a clamped curve
    double s = 1 - t, t2 = t * t, t3 = t2 * t;
    w[0] = s * s * s / 6;
    w[1] = 0.9166666666666666 * t3 - 1.25 * t2 - 0.25 * t + 0.5833333333333334;
    w[2] = -1.75 * t3 + 0.75 * t2 + 0.75 * t + 0.25;
    w[3] = t3;
}
// Joins Uniform to EndBasis. It starts with 1/6, 2/3, 1/6, 0 as Uniform does and ends with 0, 1/6,
// 7/12, 1/4. The next span's points are shifted by one, so EndBasis must open with 1/6, 7/12, 1/4;
// changing one basis alone opens a gap.
void NearEndBasis(double t, double w[4]) {
    double s = 1 - t, t2 = t * t, t3 = t2 * t;
    w[0] = s * s * s / 6;
    w[1] = 0.5 * t3 - t2 + 0.6666666666666666;
    w[2] = -0.5833333333333333 * t3 + 0.5 * t2 + 0.5 * t + 0.16666666666666666;
    w[3] = 0.25 * t3;
}
// The weights go from 1/6, 2/3, 1/6, 0 to 0, 1/6, 2/3, 1/6, so consecutive spans meet, but the
// curve in general passes near its control points and not through them. Closed curves use this
// basis throughout.
void Uniform(double t, double w[4]) {
    double s = 1 - t, t2 = t * t, t3 = t2 * t;
    w[0] = s * s * s / 6;
    w[1] = 0.5 * t3 - t2 + 0.6666666666666666;
    w[2] = -0.5 * t3 + 0.5 * t2 + 0.5 * t + 0.16666666666666666;
    w[3] = t3 * 0.16666666666666666;
}
// Joins StartBasis to the uniform spans: it opens with 1/4, 7/12, 1/6, 0 and closes with 0, 1/6,
// 2/3, 1/6, which is where Uniform and NearEndBasis begin.
void NearStartBasis(double t, double w[4]) {
    double t2 = t * t, t3 = t2 * t;
    w[0] = -0.25 * t3 + 0.75 * t2 - 0.75 * t + 0.25;
    w[1] = 0.5833333333333334 * t3 - 1.25 * t2 + 0.25 * t + 0.5833333333333334;
    w[2] = -0.5 * t3 + 0.5 * t2 + 0.5 * t + 0.16666666666666666;
    w[3] = t3 * 0.16666666666666666;
}
// Starts on the first control point with 1, 0, 0, 0 and ends with 0, 1/4, 7/12, 1/6, the opening
// weights of NearStartBasis and MiddleOfSix.
void StartBasis(double t, double w[4]) {   // first span of a clamped curve
    double s = 1 - t, t2 = t * t, t3 = t2 * t;
    w[0] = s * s * s;
    w[1] = 1.75 * t3 - 4.5 * t2 + 3.0 * t;
    w[2] = -0.9166666666666666 * t3 + 1.5 * t2;
    w[3] = t3 * 0.16666666666666666;
}
// With six points the middle span touches both clamped ends, so it takes its first two weights
// from NearStartBasis and its last two from NearEndBasis. They still add up to 1 at each t.
void MiddleOfSix(double t, double w[4]) {
    double t2 = t * t, t3 = t2 * t;
    w[0] = -0.25 * t3 + 0.75 * t2 - 0.75 * t + 0.25;
    w[1] = 0.5833333333333334 * t3 - 1.25 * t2 + 0.25 * t + 0.5833333333333334;
    w[2] = -0.5833333333333333 * t3 + 0.5 * t2 + 0.5 * t + 0.16666666666666666;
    w[3] = 0.25 * t3;
}
// Five points: the two spans of the clamped cubic on the knots 0,0,0,0,1,2,2,2,2, which
// meet where the other cases' bases would leave a gap.
void FiveFirst(double t, double w[4]) {
    double s = 1 - t, t2 = t * t, t3 = t2 * t;
    w[0] = s * s * s;
    w[1] = 1.75 * t3 - 4.5 * t2 + 3.0 * t;
    w[2] = -t3 + 1.5 * t2;
    w[3] = 0.25 * t3;
}
// Opens with 1/4, 1/2, 1/4, 0, the weights FiveFirst closes with, and ends on the fifth control
// point.
void FiveSecond(double t, double w[4]) {
    double s = 1 - t, t2 = t * t, t3 = t2 * t;
    w[0] = 0.25 * s * s * s;
    w[1] = t3 - 1.5 * t2 + 0.5;
    w[2] = -1.75 * t3 + 0.75 * t2 + 0.75 * t + 0.25;
    w[3] = t3;
}

// Writes 13 points, k = 0 to 12, so out needs room for that many. Both ends of the span are
// included, which means that the joint between two spans appears twice in the curve.
void Span(const EEL_POINT* const p[4], Basis basis, EEL_POINT* out) {
    for (int k = 0; k <= 12; k++) {
        double w[4];
        // k / 12 keeps the last point of a span at t = 1 exactly.
        basis(double(k) / 12.0, w);
        double x = 0, y = 0;
        for (int j = 0; j < 4; j++) x += w[j] * p[j]->x, y += w[j] * p[j]->y;
        out[k] = {eel::Trunc(x), eel::Trunc(y)};
    }
}

// Lets a conversion give up in one return statement: the half-built element is destroyed and the
// null is passed on to the caller.
EEL_OBJECT* Fail(EEL_OBJECT* e) {
    MSG_LogMsg_Named(-1, kMsgNoPoints, 0, 0, VX_HERE);
    EEL_DestroyObject(e);
    return nullptr;
}

// The new line holds its own copies of the end points and parameters and is not linked to a group
// yet; the caller appends it. Null means that the allocation failed, which callers take as the
// signal to stop.
EEL_OBJECT* NewLine(const EEL_POINT& a, const EEL_POINT& b, const EEL_LineParms& lp,
                    uint16_t pen, double dash) {
    EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_LINE);
    if (!l) return nullptr;
    l->u.line.start = a, l->u.line.end = b;
    l->u.line.line = lp;
    l->u.line.penNumber = pen;
    l->u.line.dashScale = dash;
    return l;
}

} // namespace

namespace eel {

// Unequal radii go through the polar equation of the ellipse, equal radii through evenly divided
// steps. Angles are in millionths of a degree, and the sine is subtracted, so growing angles first
// move towards smaller y. The caller owns the returned block; a failed allocation gives null with
// *count at 0.
EEL_POINT* ArcPoints(EEL_POINT c, int32_t rx, int32_t ry, int32_t start, int32_t end,
                     bool reverse, uint32_t* count) {
    *count = 0;
    EEL_POINT* pts = nullptr;
    uint32_t n = 0;
    if (rx != ry) {
        double s = Radians(start), e = Radians(end);
        // Subtracting in 64 bits avoids overflow for angles at opposite ends of int32_t. A
        // difference that is a multiple of 360 degrees, zero included, means the full ellipse,
        // which is drawn from angle 0 whatever the start was.
        if ((int64_t(end) - start) % 360000000 != 0) {
            if (e < s) e += kTwoPi;
            // Angles that are no normalised ones may lie turns apart.
            while (e < s) e += kTwoPi;
        } else {
            s = 0.0, e = kTwoPi;
        }
        // The factors 360 / pi and pi / 360 cancel, leaving a step of about 1 / (rx + ry + 2)
        // radians, but never under one degree. Radii 20 and 10 give 1/32 radian, about 201 steps
        // for a full turn; once the radii add up to 56 or more, the one-degree limit applies.
        double step = 360.0 / ((double(rx) + ry + 2) * 3.1415926534) * 0.008726646259444444;
        if (step < kRadiansPerDegree) step = kRadiansPerDegree;
        // The three extra slots cover the start point, the fraction lost in the cast and the exact
        // end point.
        uint32_t cap = uint32_t((e - s) / step) + 3;
        pts = static_cast<EEL_POINT*>(RMM_CallocName(cap, sizeof(EEL_POINT), VX_HERE));
        if (!pts) return nullptr;
        double rx2 = double(rx) * rx, ry2 = double(ry) * ry;
        // t is the direction of the point as seen from the centre, not the ellipse's parameter.
        // With radii 200 and 100 at 45 degrees, r is about 126.5 and the offset is 89 in both
        // axes, whereas the parametric form would give 141 and 70.
        auto at = [&](double t) {
            double ct = std::cos(t), st = std::sin(t);
            double r = std::sqrt(rx2 * ry2 / (ct * ct * ry2 + st * st * rx2));
            return EEL_POINT{Sat(c.x + Trunc64(r * ct)), Sat(c.y - Trunc64(r * st))};
        };
        // Adding up t gathers rounding errors, so the test on n keeps one slot free for the end
        // point. That point is computed from e itself and lies on the arc's end even when the last
        // step is a short one.
        for (double t = s; t < e && n + 1 < cap; t += step) pts[n++] = at(t);
        pts[n++] = at(e);
    } else {
        // Brings the sweep into the range above 0 up to 360 degrees. From 270 to 90 degrees the
        // remainder is -180, which becomes 180; equal angles become a full circle.
        int64_t sweep = (int64_t(end) - start) % 360000000;
        if (sweep == 0) sweep = 360000000;
        if (sweep < 0) sweep += 360000000;
        double sw = Radians(sweep), d = double(rx) + ry;
        // A step of sqrt(2 / radius) radians keeps the chord about a quarter of a unit from the
        // circle. A zero radius skips the division.
        int64_t steps = d > 0 ? Trunc64(sw / std::sqrt(4.0 / d)) : 0;
        // At least one step per whole degree, then at most 50. A 30 degree arc of radius 100 gets
        // 3 steps from the formula and is raised to 30; from 50 degrees upwards the result is 50
        // whatever the radius.
        if (sweep / 1000000 > steps) steps = sweep / 1000000;
        if (steps < 1) steps = 1;
        if (steps > 50) steps = 50;
        pts = static_cast<EEL_POINT*>(RMM_CallocName(size_t(steps) + 1, sizeof(EEL_POINT), VX_HERE));
        if (!pts) return nullptr;
        double s = Radians(start);
        for (int64_t i = 0; i <= steps; i++) {
            // Computed from i and not by adding steps, so the last point falls on the end of the
            // sweep without accumulated error.
            double t = s + double(i) * sw / double(steps);
            pts[n++] = {Trunc(c.x + rx * std::cos(t)), Trunc(c.y - ry * std::sin(t))};
        }
    }
    if (reverse)
        for (uint32_t i = 0; i < n / 2; i++) std::swap(pts[i], pts[n - 1 - i]);
    *count = n;
    return pts;
}

} // namespace eel

using eel::Sat;
using eel::Trunc;

// Builds a separate polygon and leaves the ellipse as it was. The caller owns the result; null
// means a wrong or missing element, or that the polygon or its points could not be allocated.
EEL_OBJECT* EEL_XlatEllipseToPolygon(EEL_OBJECT* ellipse) {
    if (!ellipse || EGF_GetObjectClass(ellipse) != EEL_CLASS_ELLIPSE) return nullptr;
    EEL_OBJECT* poly = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!poly) return nullptr;
    const EEL_ELLIPSE& el = ellipse->u.ellipse;
    EEL_POLYGON& pg = poly->u.polygon;
    // The polygon gets its own array. If the copy fails, the conversion goes on without the extra
    // points and their count is 0.
    pg.extraPoints = CopyPoints(el.extraPoints, el.extraPointCount);
    pg.extraPointCount = pg.extraPoints ? el.extraPointCount : 0;
    pg.rendererWord = el.rendererWord;
    // Saved first because the assignment of the whole area overwrites them. The polygon keeps its
    // bits from 12 up, takes the low four from the ellipse and has bits 4 to 11 cleared: 0x12345
    // with 0x678 gives 0x12008.
    uint32_t flags = pg.area.areaFlags;
    pg.area = el.area;
    pg.area.areaFlags = (flags & ~0xFFFu) | (el.area.areaFlags & 0xFu);
    pg.penNumber = el.penNumber;
    pg.dashScale = el.dashScale;
    pg.fillRule &= ~1u;
    // The difference is taken in 64 bits because two int32_t coordinates can lie further apart
    // than an int32_t can hold.
    int32_t rx = Sat(std::llabs(int64_t(el.corner.x) - el.centre.x));
    int32_t ry = Sat(std::llabs(int64_t(el.corner.y) - el.centre.y));
    int32_t start = 0, end = 360000000;
    bool full = (int64_t(el.endAngle) - el.startAngle) % 360000000 == 0;
    if (!full) {
        // ArcPoints wants directions from the centre for unequal radii, while the ellipse stores
        // parameter angles. With radii 200 and 100, 45 degrees becomes atan2(70.7, 141.4), or
        // 26.565 degrees. Results lie within -180 to 180, so the end may come out below the start;
        // ArcPoints adds the missing turn.
        auto conv = [&](int32_t a) {
            double r = Radians(a);
            return Trunc(std::atan2(std::sin(r) * ry, std::cos(r) * rx) * kDegreesPerRadian *
                         1000000.0);
        };
        start = conv(el.startAngle), end = conv(el.endAngle);
    }
    // Bit 0 marks a full ellipse as a closed outline and a partial one stays open. Bits 2 and 3
    // must be zero, because EEL_XlatPolygonToLines would otherwise treat these finished points as
    // control points of a curve.
    pg.curveFlags = (pg.curveFlags & ~0xFu) | (full ? 1u : 0u);
    uint32_t n = 0;
    pg.points = eel::ArcPoints(el.centre, rx, ry, start, end, false, &n);
    pg.pointCount = n;
    if (!pg.points || !n) return Fail(poly);
    // The points were computed for the unrotated ellipse, so the rotation is applied to the
    // finished polygon, about the ellipse's own centre.
    if (el.rotation != 0) EEL_XRotateObject(nullptr, poly, &el.centre, el.rotation, 0);
    else EGF_CalcPolygonMer(poly, nullptr);
    return poly;
}

// Follows the same pattern as the ellipse conversion, with a new element for the caller to own,
// but passes the arc's angles to ArcPoints unconverted.
EEL_OBJECT* EEL_XlatArcToPolyline(EEL_OBJECT* arc) {
    if (!arc || EGF_GetObjectClass(arc) != EEL_CLASS_ARC) return nullptr;
    EEL_OBJECT* pl = EEL_AllocObject(EEL_TYPE_POLYLINE);
    if (!pl) return nullptr;
    const EEL_ARC& a = arc->u.arc;
    EEL_POLYLINE& p = pl->u.polyline;
    p.extraPoints = CopyPoints(a.extraPoints, a.extraPointCount);
    p.extraPointCount = p.extraPoints ? a.extraPointCount : 0;
    p.rendererWord = a.rendererWord;
    uint32_t flags = p.line.lineFlags;
    p.line = a.line;
    // Bits 0 to 10 come from the arc, bits 11 to 18 are cleared and the rest stay as the new
    // polyline had them.
    p.line.lineFlags = (flags & ~0x7FFFFu) | (a.line.lineFlags & 0x7FFu);
    p.penNumber = a.penNumber;
    p.dashScale = a.dashScale;
    // Any value but zero in bits 2 and 3 turns the point list round, so that arcFlags of 4, 8 or
    // 12 makes the polyline start at the arc's end angle.
    bool reverse = ((a.arcFlags >> 2) & 3) != 0;
    uint32_t n = 0;
    p.points = eel::ArcPoints(a.centre, Sat(std::llabs(a.radius.x)), Sat(std::llabs(a.radius.y)),
                              a.startAngle, a.endAngle, reverse, &n);
    p.pointCount = n;
    if (!p.points || !n) return Fail(pl);
    EGF_CalcPolylineMer(pl, nullptr);
    return pl;
}

// Replaces the polyline in *slot and destroys it, so other pointers to the old element become
// invalid. The points move over, and the area block if one is given; pen number and dash scale are
// not carried across. On -1 the slot still holds the old element.
int32_t EEL_ConvertPolylineToPolygon(EEL_OBJECT** slot, const void* area) {
    if (!slot || !*slot || EGF_GetObjectClass(*slot) != EEL_CLASS_POLYLINE) return -1;
    eel::Touch(*slot);
    EEL_OBJECT* poly = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!poly) return -1;
    EEL_OBJECT* line = *slot;
    poly->u.polygon.points = line->u.polyline.points;
    poly->u.polygon.pointCount = line->u.polyline.pointCount;
    if (area) {
        // The area argument is a byte image of all polygon members from area through
        // extraPointMode, not just of the area member. The caller must supply that many bytes, and
        // reordering those members changes what is copied.
        constexpr size_t from = offsetof(EEL_POLYGON, area);
        constexpr size_t to = offsetof(EEL_POLYGON, extraPointMode) + sizeof(uint32_t);
        memcpy(reinterpret_cast<char*>(&poly->u.polygon) + from, area, to - from);
    }
    // The polygon now owns this array, so the polyline has to let go of it before being destroyed.
    line->u.polyline.points = nullptr;
    line->u.polyline.pointCount = 0;
    EEL_DestroyObject(line);
    *slot = poly;
    return 0;
}

// Produces 13 points per span: n spans for a closed curve, n - 3 for an open one. Null means no
// input, too many points or a failed allocation, and *count is then 0. The unnamed parameter has
// no effect. The caller frees the block with RMM_Free.
EEL_POINT* EEL_DiscretizeCurve(const EEL_POINT* p, int32_t n, int32_t, int32_t closed,
                               int32_t* count) {
    if (count) *count = 0;
    if (!p || n <= 0) return nullptr;
    // An upper bound, worked out in 64 bits before the limit is tested. Five open points reserve
    // 53 places and fill 26.
    int64_t size = closed ? 13 * int64_t(n) + 1 : 13 * int64_t(n) - 12;
    if (size > kMaxCurvePoints) return nullptr;
    if (!closed && n < 4) {
        // An empty list: a block of its own, so that the caller can free it as any result.
        return static_cast<EEL_POINT*>(RMM_CallocName(1, sizeof(EEL_POINT), VX_HERE));
    }
    auto* out = static_cast<EEL_POINT*>(RMM_CallocName(size_t(size), sizeof(EEL_POINT), VX_HERE));
    if (!out) return nullptr;
    int32_t m = 0;
    if (closed) {
        for (int32_t i = 0; i < n; i++) {
            // The indices wrap round the list; adding n before subtracting 1 keeps the first one
            // from going negative. With n = 4 and i = 0 the points are 3, 0, 1, 2.
            const EEL_POINT* q[4] = {&p[(i + n - 1) % n], &p[i], &p[(i + 1) % n], &p[(i + 2) % n]};
            Span(q, Uniform, out + m);
            m += 13;
        }
    } else {
        for (int32_t i = 1; i <= n - 3; i++) {
            // Counts up to six are tested first, because their spans play several of the later
            // roles at once: with n = 6, i = 2 is both second and last but one. From seven points
            // on each role has its own span; n = 7 gives StartBasis, NearStartBasis, NearEndBasis,
            // EndBasis.
            Basis b = Uniform;
            if (n == 4) b = Bezier;
            else if (n == 5) b = i == 1 ? FiveFirst : FiveSecond;
            else if (n == 6) b = i == 1 ? StartBasis : i == 2 ? MiddleOfSix : EndBasis;
            else if (i == 1) b = StartBasis;
            else if (i == 2) b = NearStartBasis;
            else if (i == n - 3) b = EndBasis;
            else if (i == n - 4) b = NearEndBasis;
            const EEL_POINT* q[4] = {&p[i - 1], &p[i], &p[i + 1], &p[i + 2]};
            Span(q, b, out + m);
            m += 13;
        }
    }
    if (count) *count = m;
    return out;
}

// Appends one line per pair of neighbouring points, so five points give four lines. The group is
// returned in all cases, and after a failed allocation it holds the lines made so far.
EEL_OBJECT* EEL_XlatPolylineToLines(EEL_OBJECT* polyline, EEL_OBJECT* group) {
    if (!polyline || !group || EGF_GetObjectClass(polyline) != EEL_CLASS_POLYLINE) return group;
    const EEL_POLYLINE& p = polyline->u.polyline;
    if (!p.points) return group;
    EEL_LineParms lp = p.line;
    lp.lineFlags &= 0x7FFu;
    // Written as i + 1 < pointCount because pointCount - 1 would wrap to a huge value for an empty
    // list.
    for (uint32_t i = 0; i + 1 < p.pointCount; i++) {
        EEL_OBJECT* l = NewLine(p.points[i], p.points[i + 1], lp, p.penNumber, p.dashScale);
        if (!l) break;
        EEL_AppendObject(group, l);
    }
    return group;
}

EEL_OBJECT* EEL_XlatPolygonToLines(EEL_OBJECT* polygon, EEL_OBJECT* group) {
    if (!polygon || !group || EGF_GetObjectClass(polygon) != EEL_CLASS_POLYGON) return group;
    const EEL_POLYGON& pg = polygon->u.polygon;
    const EEL_POINT* pts = pg.points;
    uint32_t total = pg.pointCount;
    EEL_POINT* curve = nullptr;
    // Sign-extends the low two bits, so 1, 2 and 3 become 1, -2 and -1. The code below
    // distinguishes just zero, an open outline, from the rest.
    int32_t closure = int32_t(pg.curveFlags << 30) >> 30;
    uint32_t kind = (pg.curveFlags >> 2) & 3;
    if (kind && pts && total) {
        int32_t m = 0;
        // An open curve with fewer than four control points comes back as a block with m = 0.
        // Total is then 0, no lines are made and the block is still freed at the end.
        curve = EEL_DiscretizeCurve(pts, int32_t(total), int32_t(kind), closure != 0, &m);
        // A refused curve splits as its control polygon.
        if (curve) pts = curve, total = uint32_t(m);
    }
    if (!pts) return group;
    EEL_LineParms lp{pg.area.width, pg.area.lineColour, pg.area.lineStyle, 0};
    bool single = !pg.partSizes || !pg.partCount;
    uint32_t parts = single ? 1 : pg.partCount, at = 0;
    // Discretised points form one outline whatever the parts of the control points.
    if (curve) parts = 1, single = true;
    for (uint32_t k = 0; k < parts && at < total; k++) {
        uint32_t size = single ? total : pg.partSizes[k];
        // Cuts a part that claims more points than remain: with 10 points and sizes 6 and 8, the
        // second part gets 4.
        if (size > total - at) size = total - at;
        const EEL_POINT* q = pts + at;
        bool stopped = false;
        for (uint32_t i = 0; i + 1 < size && !stopped; i++) {
            EEL_OBJECT* l = NewLine(q[i], q[i + 1], lp, pg.penNumber, pg.dashScale);
            if (!l) stopped = true;
            else EEL_AppendObject(group, l);
        }
        // Adds the edge from the last point back to the first. A part of one point is left out,
        // since its edge would join the point to itself.
        if (!stopped && closure != 0 && size > 1) {
            EEL_OBJECT* l = NewLine(q[size - 1], q[0], lp, pg.penNumber, pg.dashScale);
            if (!l) stopped = true;
            else EEL_AppendObject(group, l);
        }
        // Leaves the loop instead of returning, so that the discretised points are still freed.
        if (stopped) break;
        at += size;
    }
    if (curve) RMM_Free(curve);
    return group;
}
