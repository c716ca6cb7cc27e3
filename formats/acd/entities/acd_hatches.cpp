// HATCH: one polygon per view context whose contours are the boundary paths, filled solid,
// with a gradient, or referring to a pattern of the layer's hatch table; and the body's
// deep copy and release for the block store.
#include "acd_bodies.h"
#include "acd_hatches.h"
#include "acd_simple.h"
#include "acd_splines.h"
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/style.h"

#include <initializer_list>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

// Turns a hatch body into polygon elements, one for each view context that shows its layer.
// Boundary edges are mapped through the view and appended to one growing point list, while a
// parallel array keeps the point count of each path. Curved edges are first built as arc or
// ellipse elements, or sampled as splines, and then flattened to points. The extrusion changes the
// context's transform while the boundary is collected and must be undone before the pattern or
// gradient is worked out. Copy and release walk the same nested arrays, so a change to the
// ownership in one needs the same change in the other.
enum { kMaxContexts = 64, kMaxContour = 65535 };
const int64_t kTurn = 360000000;

// Converts with truncation toward zero and clamps instead of overflowing: 2.9 gives 2, 3e9 gives
// 2147483647, and an infinity or NaN gives 0.
int32_t whole(double v) {
    if (!isfinite(v)) return 0;
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return -2147483647 - 1;
    return int32_t(v);
}

// The points of the polygon being built (memory-manager blocks, as the element keeps them).
struct Outline {
    // There is no destructor: whoever builds the outline must pass the block on, as
    // acd_ConvertHatch does by giving it to the polygon.
    EEL_POINT* points = nullptr;
    uint32_t count = 0, capacity = 0;
    // Once set it stays set, so every later reserve fails too and the caller may test it after a
    // whole path.
    bool failed = false;
    bool reserve(uint32_t more) {
        if (failed) return false;
        // The sum is taken in 64 bits, and the limit keeps the 32-bit sums below from wrapping.
        if (count + uint64_t(more) > 0x7FFFFFFFu) return !(failed = true);
        if (count + more <= capacity) return true;
        // Capacity starts at 64 and doubles, so 100 points in an empty outline lead to 128. Above
        // 0x3FFFFFFF the exact need is taken instead of doubling.
        uint32_t want = capacity ? capacity : 64;
        while (want < count + more) want = want > 0x3FFFFFFFu ? count + more : want * 2;
        auto* grown = static_cast<EEL_POINT*>(RMM_ReAllocName(points, want, sizeof(EEL_POINT), VX_HERE));
        // The old block stays in points when growing fails, so the points gathered so far can
        // still be released with the polygon.
        if (!grown) return !(failed = true);
        points = grown;
        capacity = want;
        return true;
    }
    bool add(EEL_POINT p) {
        if (!reserve(1)) return false;
        points[count++] = p;
        return true;
    }
};

// Angle in the XY plane of the transform's third row. A row along Z has no XY part and gives 0.
double viewAngle(const AcdViewContext* c) {
    double row[3] = {c->transform.m[2][0], c->transform.m[2][1], c->transform.m[2][2]};
    acd_NormalizeVector(row);
    return atan2(row[1], row[0]);
}

double dist2(EEL_POINT a, EEL_POINT b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

// Appends the curve element's points so that they run from the edge's start point on.
int32_t appendCurve(Outline& o, EEL_OBJECT* curve, EEL_POINT start) {
    if (!curve) return ACD_ERR_NO_MEMORY;
    const bool line = EGF_GetObjectClass(curve) == EEL_CLASS_POLYLINE;
    const EEL_POINT* p = line ? curve->u.polyline.points : curve->u.polygon.points;
    const uint32_t n = line ? curve->u.polyline.pointCount : curve->u.polygon.pointCount;
    int32_t result = 0;
    if (!p || n == 0 || !o.reserve(n)) {
        result = o.failed ? ACD_ERR_NO_MEMORY : 0;
    } else {
        // The view map may mirror the plane: the order follows the edge, not the element.
        const bool reverse = n > 1 && dist2(p[n - 1], start) < dist2(p[0], start);
        for (uint32_t i = 0; i < n; ++i) o.points[o.count++] = p[reverse ? n - 1 - i : i];
    }
    EEL_DestroyObject(curve);
    return result;
}

// An arc (equal mapped radii) or an ellipse element through the view, turned into points.
int32_t addCurve(Outline& o, const AcdViewContext* c, double cx, double cy, double elevation, double rx, double ry,
                 double rotation, double a0, double a1, EEL_POINT start) {
    acd_TransformArc(&rx, &ry, &rotation, &a0, &a1, c);
    MPL_Point centre;
    if (!acd_PointToWorkChecked(c, cx, cy, elevation, &centre)) return 0;
    EEL_OBJECT* e = nullptr;
    // The radii are compared as whole work units, so a difference below one unit does not force an
    // ellipse.
    if (whole(rx) == whole(ry)) {
        e = EEL_AllocObject(EEL_CLASS_ARC);
        if (!e) return ACD_ERR_NO_MEMORY;
        double s = a0 + rotation, t = a1 + rotation;
        // Both angles are folded into one turn and the end is then lifted above the start: 350 and
        // 370 degrees become 350 and 10, then 350 and 370 again. A sweep of a full turn or more is
        // not folded.
        if (!(a1 - a0 >= double(kTurn))) {
            s = fmod(s, double(kTurn));
            if (s < 0) s += double(kTurn);
            t = fmod(t, double(kTurn));
            if (t < 0) t += double(kTurn);
            if (t <= s) t += double(kTurn);
        }
        e->u.arc.centre = centre;
        e->u.arc.radius = MPL_Point{whole(rx), whole(ry)};
        e->u.arc.startAngle = whole(s);
        e->u.arc.endAngle = whole(t);
        // The arc element is only a source for the flattened points and is still owned here, so it
        // is destroyed after the conversion.
        const int32_t r = appendCurve(o, EEL_XlatArcToPolyline(e), start);
        EEL_DestroyObject(e);
        return r;
    }
    e = EEL_AllocObject(EEL_CLASS_ELLIPSE);
    if (!e) return ACD_ERR_NO_MEMORY;
    e->u.ellipse.centre = centre;
    // The sum is made in doubles and clamped by whole, because centre plus radius may exceed 32
    // bits.
    e->u.ellipse.corner = MPL_Point{whole(double(centre.x) + whole(rx)), whole(double(centre.y) + whole(ry))};
    // Unlike the arc, where the rotation is added to both angles, the ellipse keeps it apart from
    // its start and end.
    e->u.ellipse.rotation = whole(rotation);
    e->u.ellipse.startAngle = whole(a0);
    e->u.ellipse.endAngle = whole(a1);
    const int32_t r = appendCurve(o, EEL_XlatEllipseToPolygon(e), start);
    EEL_DestroyObject(e);
    return r;
}

// A point that cannot be mapped is left out and gives 0; the only error is lack of memory.
int32_t addPoint(Outline& o, const AcdViewContext* c, double x, double y, double z) {
    MPL_Point p;
    if (!acd_PointToWorkChecked(c, x, y, z, &p)) return 0;
    return o.add(p) ? 0 : ACD_ERR_NO_MEMORY;
}

// Both ends are added, so edges that meet put their common point in the outline twice.
int32_t lineEdge(Outline& o, const AcdViewContext* c, double x0, double y0, double x1, double y1, double z) {
    int32_t r = addPoint(o, c, x0, y0, z);
    if (r == 0) r = addPoint(o, c, x1, y1, z);
    return r;
}

// Millionths of a degree of an angle, truncated to 32 bits and taken into one turn.
int64_t turnMillionths(double radians) {
    // The clamp in whole comes before the remainder, so angles beyond about 2147 degrees all give
    // the same result. Minus 90 degrees gives -90000000 and is returned as 270000000.
    int64_t v = whole(radians * ACD_DEG * 1000000.0) % kTurn;
    return v < 0 ? v + kTurn : v;
}

int32_t arcEdge(Outline& o, const AcdViewContext* c, double cx, double cy, double radius, double sa, double ea,
                int32_t ccw, double z) {
    int64_t s = turnMillionths(sa), e = turnMillionths(ea);
    // The end is lifted over the start, so e - s is the sweep: from 350 to 10 degrees it is
    // 20000000.
    if (s > e) e += kTurn;
    // Angles that fold to the same value are a full turn if the end was larger, and an empty sweep
    // otherwise.
    if (s == e && sa < ea) s = 0, e = kTurn;
    // A clockwise edge stores its angles mirrored, so they are negated to find the true end
    // points.
    const double a = ccw ? sa : -sa, b = ccw ? ea : -ea;
    // Sweeps under 2.5 degrees become their chord, which also catches the empty sweep.
    if (e - s < 2500000)
        return lineEdge(o, c, cx + radius * cos(a), cy + radius * sin(a), cx + radius * cos(b), cy + radius * sin(b), z);
    // Negating turns the direction round, so a clockwise edge also swaps its ends. A clockwise
    // edge from 0 to 90 degrees becomes the counterclockwise arc from -90 to 0, and appendCurve
    // later reverses its points because the start passed on is at 0.
    double a0 = ccw ? sa : -ea, a1 = ccw ? ea : -sa;
    if (e - s == kTurn) a0 = 0, a1 = 6.2831853068;
    else if (a1 < a0) a1 += 6.2831853068 * ceil((a0 - a1) / 6.2831853068);
    const double r = viewAngle(c);
    MPL_Point start;
    if (!acd_PointToWorkChecked(c, cx + radius * cos(a), cy + radius * sin(a), z, &start)) return 0;
    // The view angle goes in as the rotation and is taken off both angles, so rotation plus angle
    // still points to the same place on the circle.
    return addCurve(o, c, cx, cy, z, radius, radius, r, a0 - r, a1 - r, start);
}

// The major axis is a vector from the centre, the minor radius is its length times the ratio, and
// the angles are parameters of the ellipse, not directions. Values that are not finite drop the
// edge.
int32_t ellipseEdge(Outline& o, const AcdViewContext* c, const AcdHatchEdge& g, double z) {
    const double mx = g.u.ellipse.majorX, my = g.u.ellipse.majorY, ratio = g.u.ellipse.ratio;
    const double major = sqrt(mx * mx + my * my);
    if (!isfinite(major) || !isfinite(ratio)) return 0;
    const double rot = atan2(my, mx);
    const int32_t ccw = g.u.ellipse.counterClockwise;
    const double sa = g.u.ellipse.startAngle, ea = g.u.ellipse.endAngle;
    double a0 = ccw ? sa : -ea, a1 = ccw ? ea : -sa;
    if (a1 < a0) a1 += 6.2831853068 * ceil((a0 - a1) / 6.2831853068);
    const double t = ccw ? sa : -sa;
    // The parameter point is built in the ellipse's own axes and then rotated. With major axis (0,
    // 2), ratio 0.5 and t = 0 it lies at the centre plus (0, 2); at a quarter turn it lies at the
    // centre plus (-1, 0).
    const double px = g.u.ellipse.centerX + major * cos(t) * cos(rot) - major * ratio * sin(t) * sin(rot);
    const double py = g.u.ellipse.centerY + major * cos(t) * sin(rot) + major * ratio * sin(t) * cos(rot);
    MPL_Point start;
    if (!acd_PointToWorkChecked(c, px, py, z, &start)) return 0;
    return addCurve(o, c, g.u.ellipse.centerX, g.u.ellipse.centerY, z, major, major * ratio, rot, a0, a1, start);
}

int32_t splineEdge(Outline& o, const AcdViewContext* c, const AcdHatchEdge& g, double z) {
    const auto& sp = g.u.spline;
    // A curve of degree d with n control points needs n + d + 1 knots, so a cubic with 4 points
    // needs 8. An edge that breaks this is skipped before the sampler can read past the arrays.
    if (!sp.controlPoints || !sp.knots || sp.controlCount <= sp.degree || sp.degree < 1 ||
        sp.knotCount < sp.controlCount + sp.degree + 1)
        return 0;
    AcdDriverState& s = acd::State();
    // The driver's shared work buffer is used if there is one, so its earlier contents are lost.
    // Only a buffer allocated here is kept in own and freed at the end.
    auto* buffer = reinterpret_cast<double(*)[3]>(s.workBuffer);
    double (*own)[3] = nullptr;
    if (!buffer) buffer = own = static_cast<double(*)[3]>(acd_Alloc(ACD_CURVE_CAPACITY, sizeof(double[3])));
    if (!buffer) return ACD_ERR_NO_MEMORY;
    double* weights = sp.weights;
    double* ones = nullptr;
    // Missing weights mean a non-rational curve, which equals a rational one with every weight 1.
    if (!weights) {
        weights = ones = static_cast<double*>(acd_Alloc(size_t(sp.controlCount), sizeof(double)));
        if (!ones) {
            acd_Free(own);
            return ACD_ERR_NO_MEMORY;
        }
        for (int32_t i = 0; i < sp.controlCount; ++i) ones[i] = 1;
    }
    // Holds the buffer's capacity going in and the number of samples coming out.
    int32_t count = ACD_CURVE_CAPACITY;
    int32_t r = acd_SampleNurbsCurve(sp.degree, sp.controlCount, sp.controlPoints, weights, sp.knots, buffer, &count);
    if (r == 0)
        for (int32_t i = 0; i < count && r == 0; ++i) r = addPoint(o, c, buffer[i][0], buffer[i][1], z);
    else
        r = r == ACD_ERR_NO_MEMORY ? r : 0;
    acd_Free(ones);
    acd_Free(own);
    return r;
}

} // namespace

extern "C" {

// The polygon argument must be an Outline. The bulge is the tangent of a quarter of the arc's
// angle, positive for counterclockwise, and belongs to the segment that starts at a. Zero or a
// value that is not finite gives a straight line.
int32_t acd_AddBulgeSegment(const AcdHatchVertex* a, const AcdHatchVertex* b, void* polygon,
                            const AcdViewContext* c, double z) {
    Outline& o = *static_cast<Outline*>(polygon);
    const double k0 = a->bulge;
    if (!isfinite(k0) || k0 == 0) return lineEdge(o, c, a->x, a->y, b->x, b->y, z);
    // This is the cotangent of half the arc's angle, the centre's distance from the chord in half
    // chords. A quarter circle from (0, 0) to (2, 0) has bulge 0.4142, so k is 1, the centre is
    // (1, 1) and the radius is 1.414.
    const double k = tan(1.5707963267 - 2 * atan(k0));
    const double mx = (a->x + b->x) / 2, my = (a->y + b->y) / 2;
    const double cx = mx - (b->y - my) * k, cy = my + (b->x - mx) * k;
    const double radius = hypot(b->x - cx, b->y - cy);
    double start = atan2(a->y - cy, a->x - cx), end = atan2(b->y - cy, b->x - cx);
    // A clockwise segment is drawn as the counterclockwise arc from b to a, and its points are
    // turned round afterwards.
    if (k0 < 0) {
        const double t = start;
        start = end, end = t;
    }
    const uint32_t before = o.count;
    const int32_t r = arcEdge(o, c, cx, cy, radius, start, end, 1, z);
    if (k0 < 0 && r == 0)
        for (uint32_t i = before, j = o.count ? o.count - 1 : 0; i < j; ++i, --j) {
            const EEL_POINT t = o.points[i];
            o.points[i] = o.points[j], o.points[j] = t;
        }
    return r;
}

// Expects the vertices in the edge passed in. Each vertex's bulge shapes the segment to the next
// one, and the last vertex's bulge is used only when the path is closed.
int32_t acd_AddPolylinePath(const AcdHatchEdge* g, void* polygon, const AcdViewContext* c, double z) {
    const auto& pl = g->u.polyline;
    if (!pl.vertices || pl.vertexCount <= 0) return 0;
    int32_t r = 0;
    int32_t last = 0;
    for (int32_t i = 0; i + 1 < pl.vertexCount && r == 0; ++i) {
        r = acd_AddBulgeSegment(&pl.vertices[i], &pl.vertices[i + 1], polygon, c, z);
        last = i + 1;
    }
    if (r == 0 && pl.closed) r = acd_AddBulgeSegment(&pl.vertices[last], &pl.vertices[0], polygon, c, z);
    return r;
}

// Makes one linked record per definition line, in their order. The caller owns the list and
// releases it with EGF_DestroyHatchTable. It is null when the body has no lines or memory runs
// out, and a half-built list is freed first.
HatchPattern* acd_BuildHatchPattern(const AcdHatchBody* b, uint32_t colour, const AcdViewContext* c) {
    if (!b || b->defLineCount <= 0 || !b->defLines) return nullptr;
    const double(*m)[4] = c->transform.m;
    HatchPattern* first = nullptr;
    HatchPattern** link = &first;
    for (int32_t i = 0; i < b->defLineCount; ++i) {
        const AcdHatchPatternLine& l = b->defLines[i];
        auto* p = static_cast<HatchPattern*>(RMM_CallocName(1, sizeof(HatchPattern), VX_HERE));
        if (!p) {
            EGF_DestroyHatchTable(first);
            return nullptr;
        }
        p->number = uint32_t(i);
        // The first 20 characters name the pattern.
        memcpy(p->name, b->patternName, 20);
        p->name[20] = 0;
        const MPL_Point base = acd_PointToWork(c, l.baseX, l.baseY, 0);
        const double xw[2] = {double(base.x), double(base.y)};
        double w[2] = {xw[0], xw[1]};
        MPL_DBL_XWORKtoWORK(&xw[0], &w[0]);
        MPL_DBL_XWORKtoWORK(&xw[1], &w[1]);
        p->originX = w[0], p->originY = w[1];
        const double theta = acd_TransformAngle(c, l.angle);
        // Only the 2 by 2 part is used, because an offset is a direction and must not be moved by
        // the view's translation.
        const double dx = m[0][0] * l.offsetX + m[0][1] * l.offsetY, dy = m[1][0] * l.offsetX + m[1][1] * l.offsetY;
        // Splits the offset into a part along the line and a part across it. For a line at 90
        // degrees and the mapped offset (-1, 0), the offset is 0 and the spacing is 1.
        p->offset = dx * cos(theta) + dy * sin(theta);
        p->spacing = dy * cos(theta) - dx * sin(theta);
        p->angle = theta * ACD_DEG;
        p->colour = colour;
        // Dashes beyond the 41st are dropped, which bounds the copy loop below.
        const int32_t n = l.dashes && l.dashCount > 0 ? (l.dashCount > 41 ? 41 : l.dashCount) : 0;
        p->dashCount = uint8_t(n);
        p->mode = uint8_t(b->hatchStyle == 0 ? 1 : b->hatchStyle == 1 ? 2 : 4);
        for (int32_t k = 0; k < n; ++k) p->dashes[k] = acd_ScaleLength(c, l.dashes[k]);
        *link = p;
        link = &p->nextLine;
    }
    return first;
}

// Returns a memory-manager block that the caller must take over, or null with a count of 0 for an
// unknown gradient name or lack of memory.
EEL_POINT* acd_GradientPoints(const AcdGradient* g, const EEL_MER* mer, uint16_t* count) {
    *count = 0;
    const int64_t w = llabs(int64_t(mer->x2) - mer->x1), h = llabs(int64_t(mer->y2) - mer->y1);
    const int64_t hw = w >> 1, hh = h >> 1;
    const int32_t cx = whole(double(mer->x1 + hw)), cy = whole(double(mer->y1 + hh));
    // The shorter side divided by 8192: a box of 819200 by 409600 gives 50. In the last of three
    // points this is a size, not a position.
    const int32_t r = int32_t((w < h ? w : h) >> 13);
    EEL_POINT pts[3];
    uint16_t n = 0;
    const char* name = g->gradName;
    if (!strcasecmp(name, "LINEAR") || !strcasecmp(name, "CYLINDER") || !strcasecmp(name, "INVCYLINDER")) {
        pts[0] = {mer->x1, mer->y1}, pts[1] = {mer->x2, mer->y2}, n = 2;
    } else if (!strcasecmp(name, "SPHERICAL") || !strcasecmp(name, "INVSPHERICAL") ||
               !strcasecmp(name, "HEMISPHERICAL") || !strcasecmp(name, "INVHEMISPHERICAL")) {
        pts[0] = {cx, cy}, pts[1] = {cx, cy}, pts[2] = {r, r}, n = 3;
    } else if (!strcasecmp(name, "CURVED") || !strcasecmp(name, "INVCURVED")) {
        pts[0] = {cx, whole(double(mer->y2 + hh))}, pts[1] = {cx, cy}, pts[2] = {r, r}, n = 3;
    } else {
        return nullptr;
    }
    auto* out = static_cast<EEL_POINT*>(RMM_AllocName(n, sizeof(EEL_POINT), VX_HERE));
    if (!out) return nullptr;
    memcpy(out, pts, n * sizeof(EEL_POINT));
    *count = n;
    return out;
}

// The polygon's bounding box must be calculated beforehand, since the gradient points are taken
// from it.
int32_t acd_ApplyGradient(uint32_t type, EEL_OBJECT* polygon, const AcdGradient* g, OBJ_Object* layer,
                          const AcdViewContext* c) {
    if (type != EEL_CLASS_POLYGON || !polygon || !g) return ACD_ERR_FAILED;
    AcdGradientDescriptor d;
    AcdGradientRamp ramp;
    memset(&d, 0, sizeof d);
    memset(&ramp, 0, sizeof ramp);
    d.words[0] = 0x303, d.words[2] = 1, d.words[6] = 90000000, d.words[8] = 0xFFFF, d.words[9] = 1;
    const float ten = 10.0f;
    memcpy(&d.words[13], &ten, 4);
    d.words[15] = 0xFF;
    ramp.transform[0] = 1.0f, ramp.transform[3] = 1.0f;
    // The decomposition works on a copy, so the context's own transform cannot be changed by it.
    AcdTransform t = c->transform;
    double shear = 0, sx = 1, sy = 1, rot = 0;
    acd_DecomposeTransform(&t, &shear, &sx, &sy, &rot);
    auto micro = [](double radians) {
        int64_t v = int64_t(whole(360000000.0 - radians * ACD_DEG * 1000000.0));
        return v < 0 ? v + kTurn : v;
    };
    // The difference comes to the gradient's angle less the view's rotation, taken into one turn.
    // With gradient 90 and rotation 0 it is 360 - 270 = 90 degrees; with 0 and 90 it is -90,
    // stored as 270.
    int64_t angle = micro(rot) - micro(g->gradAngle);
    if (angle < 0) angle += kTurn;
    d.words[6] = uint32_t(angle);
    d.words[4] = 0;
    d.words[12] = 1;
    AcdDriverState& s = acd::State();
    // Without a first colour the polygon's own fill colour is used, and without a second the
    // constant 0xFFFFFF.
    const uint32_t c1 = g->gradColourCount > 0 && g->gradColours
                            ? acd_ResolveColour(int32_t(g->gradColours[0]), nullptr, nullptr, 0, s.targetLayer)
                            : polygon->u.polygon.area.fillColour;
    const uint32_t c2 = g->gradColourCount > 1 && g->gradColours
                            ? acd_ResolveColour(int32_t(g->gradColours[1]), nullptr, nullptr, 0, s.targetLayer)
                            : 0xFFFFFFu;
    const char* name = g->gradName;
    EEL_POLYGON& p = polygon->u.polygon;
    auto stops = [&](std::initializer_list<uint32_t> colours, std::initializer_list<uint16_t> positions) {
        uint8_t i = 0;
        for (uint32_t col : colours) ramp.colour[i] = col, ramp.opacity[i] = 255, ++i;
        i = 0;
        for (uint16_t pos : positions) ramp.position[i++] = pos;
        ramp.count = uint8_t(colours.size());
    };
    bool linear = false, radial = false;
    // Names are compared without regard to case. The INV forms use the same shape with the two
    // colours exchanged, and the cylinders return to their first colour through a middle stop at
    // 500.
    if (!strcasecmp(name, "LINEAR")) linear = true, stops({c1, c2}, {});
    else if (!strcasecmp(name, "CYLINDER")) linear = true, stops({c1, c2, c1}, {0, 500, 1000});
    else if (!strcasecmp(name, "INVCYLINDER")) linear = true, stops({c2, c1, c2}, {0, 500, 1000});
    else if (!strcasecmp(name, "SPHERICAL") || !strcasecmp(name, "HEMISPHERICAL") || !strcasecmp(name, "CURVED"))
        radial = true, stops({c2, c1}, {});
    else if (!strcasecmp(name, "INVSPHERICAL") || !strcasecmp(name, "INVHEMISPHERICAL") ||
             !strcasecmp(name, "INVCURVED"))
        radial = true, stops({c1, c2}, {});
    if (linear) {
        // Clearing and setting together force the low four bits to 9, whatever they were, and keep
        // the higher ones. The radial case does the same with 10.
        p.area.areaFlags = (p.area.areaFlags & ~6u) | 9u;
        d.words[2] = 9;
    } else if (radial) {
        p.area.areaFlags = (p.area.areaFlags & ~5u) | 10u;
        d.words[2] = 10;
        d.words[9] &= ~3u;
        d.words[11] = (d.words[11] | 4u) & ~8u;
    }
    uint16_t n = 0;
    EEL_POINT* pts = acd_GradientPoints(g, &p.mer, &n);
    if (pts) {
        // The polygon owns its extra points, so the old block is released before the new one takes
        // its place.
        RMM_Free(p.extraPoints);
        p.extraPoints = pts;
        p.extraPointCount = n;
    }
    OBJ_Object* root = layer ? OBJ_GetRootTrace(layer, VX_HERE) : nullptr;
    auto* descriptors = root ? reinterpret_cast<STYLE_List*>(ISL_GetProperty(root, DOC_PROP_STYLE_LIST_3)) : nullptr;
    auto* ramps = root ? reinterpret_cast<STYLE_List*>(ISL_GetProperty(root, DOC_PROP_STYLE_LIST_0)) : nullptr;
    if (!descriptors || !ramps) return ACD_ERR_FAILED;
    // Numbers above zero refer to entries in the document's lists; zero or less means the entry
    // was not added.
    const int32_t dn = STYLE_AppendUnique(descriptors, int32_t(sizeof d), &d);
    const int32_t rn = STYLE_AppendUnique(ramps, int32_t(sizeof ramp), &ramp);
    if (dn <= 0 || rn <= 0) return ACD_ERR_FAILED;
    // Where the renderer reads them: the fill descriptor, then the fill's and outline's ramps.
    p.rendererWord = uint32_t(dn);
    p.open5 = p.open6 = uint32_t(rn);
    return 0;
}

int32_t acd_ConvertHatch(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    auto* b = static_cast<AcdHatchBody*>(body);
    if (pair) pair[0] = h->colour;
    if (!b) return 0;
    AcdDriverState& s = acd::State();
    const AcdLayerSlot* layer = acd::LayerOf(h);
    const uint32_t colour = acd::ColourOf(pair, h, layer);
    const int32_t paths = b->paths && b->pathCount > 0 ? b->pathCount : 0;
    AcdViewContext* contexts[kMaxContexts];
    const int32_t n = acd_EntityContexts(space, contexts, kMaxContexts);
    int32_t status = 0;
    for (int32_t v = 0; v < n && status == 0; ++v) {
        AcdViewContext* c = contexts[v];
        if (acd::HiddenIn(c, layer)) continue;
        EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_POLYGON);
        // Zeroed and sized by the number of paths; a body without paths has no array, which is why
        // sizes is tested again before each store.
        uint16_t* sizes = paths ? static_cast<uint16_t*>(RMM_CallocName(size_t(paths), sizeof(uint16_t), VX_HERE))
                                : nullptr;
        if (!e || (paths && !sizes)) {
            if (e) EEL_DestroyObject(e);
            RMM_Free(sizes);
            status = ACD_ERR_NO_MEMORY;
            break;
        }
        EEL_POLYGON& g = e->u.polygon;
        g.area.width.unit = 0;
        g.area.width.value = 0;
        g.area.lineColour = g.area.fillColour = colour;
        g.area.lineStyle = 0;
        g.area.areaFlags = (g.area.areaFlags & ~0xFFFu) | 1u;
        g.curveFlags = (g.curveFlags & ~0xEu) | 1u;
        g.hatchStyle = 7;
        g.penNumber = acd::ColourNumberOf(h, layer);
        g.dashScale = h->linetypeScale;
        g.partCount = uint32_t(paths);
        g.partSizes = sizes;
        AcdTransform scratch;
        // Changes the context's transform in place and keeps what is needed to undo it in scratch.
        // Nothing may leave the loop body before acd_RestoreTransform, or later entities would be
        // drawn through the wrong transform.
        acd_ApplyExtrusion(&c->transform, &scratch, h->extrusion);
        Outline o;
        bool tooLong = false;
        for (int32_t i = 0; i < paths && status == 0; ++i) {
            const AcdHatchPath& path = b->paths[i];
            const uint32_t before = o.count;
            // Paths with flag 0x80 add no points but keep their place with a size of 0. Flag 2
            // marks a polyline, held whole in the first edge.
            if (!(path.pathFlags & 0x80) && path.edges) {
                if (path.pathFlags & 2) {
                    if (path.edgeCount > 0) status = acd_AddPolylinePath(&path.edges[0], &o, c, h->elevation);
                } else {
                    for (int32_t k = 0; k < path.edgeCount && status == 0; ++k) {
                        const AcdHatchEdge& ed = path.edges[k];
                        switch (ed.edgeType) {
                        case 1:
                            status = lineEdge(o, c, ed.u.line.startX, ed.u.line.startY, ed.u.line.endX, ed.u.line.endY,
                                              h->elevation);
                            break;
                        case 2:
                            status = arcEdge(o, c, ed.u.arc.centerX, ed.u.arc.centerY, ed.u.arc.radius,
                                             ed.u.arc.startAngle, ed.u.arc.endAngle, ed.u.arc.counterClockwise,
                                             h->elevation);
                            break;
                        case 3: status = ellipseEdge(o, c, ed, h->elevation); break;
                        case 4: status = splineEdge(o, c, ed, h->elevation); break;
                        default: break;
                        }
                        // Contour counts are 16-bit: a longer path cannot be held.
                        if (o.count - before > kMaxContour) tooLong = true;
                        if (tooLong) break;
                    }
                }
            }
            if (o.failed) status = ACD_ERR_NO_MEMORY;
            // Polyline paths do not pass the test in the edge loop, so they are checked here. A
            // count of 65536 would be stored as 0.
            if (o.count - before > kMaxContour) tooLong = true;
            if (tooLong) break;
            if (sizes) sizes[i] = uint16_t(o.count - before);
        }
        // From here the polygon owns the points, so destroying it on the way out also covers them.
        g.points = o.points;
        g.pointCount = o.count;
        acd_RestoreTransform(&c->transform, &scratch, h->extrusion);
        // A contour that is too long, or an outline without points, drops the hatch in this view
        // only and leaves status at 0, so the next view is still tried.
        if (status != 0 || tooLong || o.count == 0) {
            EEL_DestroyObject(e);
            continue;
        }
        HatchPattern* pattern = nullptr;
        if (b->solidFill == 0) {
            pattern = acd_BuildHatchPattern(b, colour, c);
            EGF_CalcPolygonMer(e, acd::TargetMap());
            EEL_EDTDESC* edit = acd::EditData();
            // A negative number stands for both a pattern that could not be built and a missing
            // edit record, and leads to the outline below.
            const int32_t number =
                pattern && edit ? EGF_AddVCHatchPattern(reinterpret_cast<HatchPattern**>(&edit->hatchTable), pattern)
                                : -1;
            g.curveFlags = (g.curveFlags & ~2u) | 1u;
            if (number >= 0) {
                // The element library's hatch fill: the pattern number refers to the layer's table.
                g.area.areaFlags = (g.area.areaFlags & ~0xFu) | 4u;
                g.hatchStyle = uint32_t(number);
            } else {
                // No pattern to refer to: an outline only.
                g.area.areaFlags &= ~0xFu;
                g.hatchStyle = 0;
            }
            acd_SetElementAttribute(e, layer, s.currentInsert);
        } else {
            if (b->hatchStyle == 0 || b->hatchStyle == 1) g.fillRule |= 1u;
            else if (b->hatchStyle == 2) g.fillRule &= ~1u;
            acd_SetElementAttribute(e, layer, s.currentInsert);
            // Must come before acd_ApplyGradient, which reads the box.
            EGF_CalcPolygonMer(e, acd::TargetMap());
            if (b->gradientFlag != 0) acd_ApplyGradient(EEL_CLASS_POLYGON, e, &b->gradient, s.targetLayer, c);
        }
        EEL_OBJECT* out = e;
        // The attached data may give back another element, so from here only out is appended or
        // destroyed.
        if (h->eedList) out = acd_AttachEed(e, h->eedList);
        if (out && acd_AppendElement(c->targetList, out, acd::TargetMap()) != 0) EEL_DestroyObject(out);
        // The pattern list built for this view is released here, after the polygon refers to the
        // table by number alone.
        if (pattern) EGF_DestroyHatchTable(pattern);
    }
    return status;
}

// Frees what the body points to but not the body itself. The arrays hang on the edge type: 4 owns
// spline arrays, 0 owns polyline vertices and other types own nothing.
void acd_FreeHatchBody(AcdHatchBody* b) {
    if (!b) return;
    for (int32_t i = 0; b->paths && i < b->pathCount; ++i) {
        AcdHatchPath& p = b->paths[i];
        for (int32_t k = 0; p.edges && k < p.edgeCount; ++k) {
            AcdHatchEdge& e = p.edges[k];
            if (e.edgeType == 4) {
                acd_Free(e.u.spline.controlPoints), acd_Free(e.u.spline.knots), acd_Free(e.u.spline.weights);
            } else if (e.edgeType == 0) {
                acd_Free(e.u.polyline.vertices);
            }
        }
        acd_Free(p.edges);
    }
    acd_Free(b->paths);
    // Cleared pointers and counts let the function be called again on the same body.
    b->paths = nullptr;
    b->pathCount = 0;
    for (int32_t i = 0; b->defLines && i < b->defLineCount; ++i) acd_Free(b->defLines[i].dashes);
    acd_Free(b->defLines);
    b->defLines = nullptr;
    b->defLineCount = 0;
    acd_Free(b->gradient.gradColours);
    b->gradient.gradColours = nullptr;
}

// The target must own nothing, because its old pointers are overwritten without being freed. On
// failure it is left without arrays.
int32_t acd_CopyHatchBody(AcdHatchBody* to, const AcdHatchBody* from) {
    *to = *from;
    // The plain copy has brought over the source's pointers. They are cleared first, so that
    // releasing a half-made copy cannot free arrays of the source.
    to->paths = nullptr;
    to->defLines = nullptr;
    to->gradient.gradColours = nullptr;
    to->pathCount = to->defLineCount = 0;
    to->gradient.gradColourCount = 0;
    bool failed = false;
    // Gives null for an empty source as well as for lack of memory, but only the latter sets
    // failed. Missing spline weights therefore stay missing without an error.
    auto copy = [&](const void* src, int64_t count, size_t size) -> void* {
        if (!src || count <= 0) return nullptr;
        void* d = acd_Alloc(size_t(count), size);
        if (!d) failed = true;
        else memcpy(d, src, size_t(count) * size);
        return d;
    };
    if (from->paths && from->pathCount > 0) {
        // Zeroed, so that paths not reached after a failure have no edges for acd_FreeHatchBody to
        // follow.
        to->paths = static_cast<AcdHatchPath*>(acd_Calloc(size_t(from->pathCount), sizeof(AcdHatchPath)));
        if (!to->paths) return ACD_ERR_NO_MEMORY;
        to->pathCount = from->pathCount;
        for (int32_t i = 0; i < from->pathCount && !failed; ++i) {
            const AcdHatchPath& sp = from->paths[i];
            AcdHatchPath& dp = to->paths[i];
            dp = sp;
            dp.edges = nullptr;
            dp.edgeCount = 0;
            if (!sp.edges || sp.edgeCount <= 0) continue;
            dp.edges = static_cast<AcdHatchEdge*>(copy(sp.edges, sp.edgeCount, sizeof(AcdHatchEdge)));
            if (!dp.edges) break;
            dp.edgeCount = sp.edgeCount;
            // Runs to the end even after a failure. The copied edges still hold the source's
            // pointers until each is replaced here, and stopping early would make the cleanup free
            // them.
            for (int32_t k = 0; k < sp.edgeCount; ++k) {
                AcdHatchEdge& e = dp.edges[k];
                if (e.edgeType == 4) {
                    auto& s = e.u.spline;
                    s.controlPoints = static_cast<double(*)[3]>(copy(s.controlPoints, s.controlCount, sizeof(double[3])));
                    s.knots = static_cast<double*>(copy(s.knots, s.knotCount, sizeof(double)));
                    s.weights = static_cast<double*>(copy(s.weights, s.controlCount, sizeof(double)));
                    if (!s.controlPoints) s.controlCount = 0;
                    if (!s.knots) s.knotCount = 0;
                } else if (e.edgeType == 0) {
                    auto& p = e.u.polyline;
                    p.vertices = static_cast<AcdHatchVertex*>(copy(p.vertices, p.vertexCount, sizeof(AcdHatchVertex)));
                    if (!p.vertices) p.vertexCount = 0;
                }
            }
        }
    }
    if (!failed && from->defLines && from->defLineCount > 0) {
        to->defLines = static_cast<AcdHatchPatternLine*>(copy(from->defLines, from->defLineCount, sizeof(AcdHatchPatternLine)));
        if (to->defLines) {
            to->defLineCount = from->defLineCount;
            // Also runs on after a failure, since each copied line starts with the source's dash
            // pointer.
            for (int32_t i = 0; i < to->defLineCount; ++i) {
                AcdHatchPatternLine& l = to->defLines[i];
                l.dashes = static_cast<double*>(copy(l.dashes, l.dashCount, sizeof(double)));
                if (!l.dashes) l.dashCount = 0;
            }
        }
    }
    if (!failed && from->gradient.gradColourCount > 0 && from->gradient.gradColours) {
        to->gradient.gradColours =
            static_cast<uint32_t*>(copy(from->gradient.gradColours, from->gradient.gradColourCount, sizeof(uint32_t)));
        if (to->gradient.gradColours) to->gradient.gradColourCount = from->gradient.gradColourCount;
    }
    if (failed) {
        acd_FreeHatchBody(to);
        return ACD_ERR_NO_MEMORY;
    }
    return 0;
}

} // extern "C"

namespace acd {
void InstallHatchConverter(AcdConverter* table) { table[ACD_CV_HATCH] = acd_ConvertHatch; }
} // namespace acd
