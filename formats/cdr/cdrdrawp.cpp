// The primitive draw slots: points, lines, circles, arcs, ellipses, curves through their
// spline, polylines and areas with their islands, and 256 x 256 raster tiles.
#include "cdr.h"

#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cdrdrawp_ {}
namespace cdrdrawp_ {

// Each caller passes the object it just got from cdr_Scratch. cdr_PutElement receives only the
// reader, so all fields of e have to be filled in before this call. The curve code passes its own
// mask.
void Put(CdrReader* r, EEL_OBJECT* e, uint32_t mask = EEL_SETF_VIS) {
    EEL_SetObjectFlags(e, mask);
    cdr_PutElement(r, nullptr, 0);
}

// Takes drawing coordinates and returns integer work coordinates, converting each axis on its own
// through cdr_Work.
EEL_POINT Pt(const CdrReader* r, double x, double y) { return EEL_POINT{cdr_Work(r, x), cdr_Work(r, y)}; }

// Slots 2 and 3 of the attributes stand for the two ends; a non-zero value in either is enough to
// have arrows drawn.
bool HasArrows(const CdrPrimitive* p) { return p->h.attr[2] != 0 || p->h.attr[3] != 0; }

// The line style, colour and width of a line or arc, then the element put and its ends drawn.
int32_t PutStroke(CdrReader* r, EEL_OBJECT* e, CdrPrimitive* p, EEL_LineParms& l) {
    // Callers set the geometry and any flag bits they want cleared beforehand, since
    // cdr_WidthRecord is given lineFlags to write to and the element goes out straight after.
    l.lineStyle = uint32_t(cdr_LineStyle(r, p->h.attr[0]));
    l.colour = cdr_CurrentColour(r);
    cdr_WidthRecord(r, p, &l.width, &l.lineFlags);
    Put(r, e);
    if (HasArrows(p)) cdr_DrawPrimitiveArrows(r, p);
    return 0;
}

// A point becomes a line whose start and end coincide. Only its colour is set; style and width
// stay as cdr_Scratch left them.
int32_t cdr_DrawPoint(CdrReader* r, CdrPrimitive* p) {
    EEL_OBJECT* e = cdr_Scratch(r, EEL_TYPE_LINE);
    if (!e) return -1;
    e->u.line.start = e->u.line.end = Pt(r, cdr_X(p, 0), cdr_Y(p, 0));
    e->u.line.line.colour = cdr_CurrentColour(r);
    Put(r, e);
    return 0;
}

int32_t cdr_DrawLine(CdrReader* r, CdrPrimitive* p) {
    // Style 5 pulls the start point along the line by 0.06 units, scaled by the view when nested.
    // A line from (0,0) to (0,10) has t = 90 degrees, so only y moves, by d. The primitive itself
    // is changed, so everything that reads p afterwards, the arrows included, sees the moved
    // start, and drawing the same primitive again would move it further.
    if ((p->h.attr[0] & 0xFF) == 5) {
        double d = 0.06 * r->s.hdr.unitFactor;
        if (r->s.nestingFlag == 1) d *= double(r->s.view.scalef);
        const double t = std::atan2(cdr_Y(p, 1) - cdr_Y(p, 0), cdr_X(p, 1) - cdr_X(p, 0));
        if (p->h.precision) p->pd[0][0] += d * std::cos(t), p->pd[0][1] += d * std::sin(t);
        else p->pf[0][0] = float(p->pf[0][0] + d * std::cos(t)), p->pf[0][1] = float(p->pf[0][1] + d * std::sin(t));
    }
    EEL_OBJECT* e = cdr_Scratch(r, EEL_TYPE_LINE);
    if (!e) return -1;
    EEL_LINE& l = e->u.line;
    l.start = Pt(r, cdr_X(p, 0), cdr_Y(p, 0));
    l.end = Pt(r, cdr_X(p, 1), cdr_Y(p, 1));
    // The low three flag bits are cleared before PutStroke, so that whatever cdr_WidthRecord sets
    // there survives.
    l.line.lineFlags &= ~7u;
    return PutStroke(r, e, p, l.line);
}

// Drawn as an ellipse whose corner lies one radius from the centre on both axes. Equal start and
// end angles stand for the full outline, the same form cdr_DrawEllipse reduces a full turn to.
int32_t cdr_DrawCircle(CdrReader* r, CdrPrimitive* p) {
    EEL_OBJECT* e = cdr_Scratch(r, EEL_TYPE_ELLIPSE);
    if (!e) return -1;
    EEL_ELLIPSE& g = e->u.ellipse;
    g.centre = Pt(r, cdr_X(p, 0), cdr_Y(p, 0));
    const int32_t rad = cdr_Work(r, cdr_Real(p, 0));
    // The sum is taken in 64 bits and then clamped, because centre plus radius can pass the 32-bit
    // range: 2147483000 + 1000 becomes 2147483647 instead of wrapping negative.
    g.corner = {int32_t(std::clamp<int64_t>(int64_t(g.centre.x) + rad, INT32_MIN, INT32_MAX)),
                int32_t(std::clamp<int64_t>(int64_t(g.centre.y) + rad, INT32_MIN, INT32_MAX))};
    g.startAngle = g.endAngle = 0;
    g.rotation = cdr_MicroDegrees(cdr_ViewRotation(r));
    g.area.lineColour = g.area.fillColour = cdr_CurrentColour(r);
    g.area.lineStyle = uint32_t(cdr_LineStyle(r, p->h.attr[0]));
    cdr_WidthRecord(r, p, &g.area.width, nullptr);
    g.area.areaFlags &= ~0xFu;
    // Only entity type 20 gets a fill, chosen by the low two bits of its first attribute. For
    // other entities the four area flag bits cleared above stay clear.
    if (r->s.entity.type == 20) cdr_FillByCode(r, &g.area.areaFlags, &g.hatchStyle, r->s.entity.attr[0] & 3);
    Put(r, e);
    return 0;
}

// Real 0 is the radius, reals 1 and 2 the start and end angles in degrees, which the element holds
// as millionths of a degree.
int32_t cdr_DrawArc(CdrReader* r, CdrPrimitive* p) {
    EEL_OBJECT* e = cdr_Scratch(r, EEL_TYPE_ARC);
    if (!e) return -1;
    EEL_ARC& a = e->u.arc;
    a.centre = Pt(r, cdr_X(p, 0), cdr_Y(p, 0));
    const int32_t rad = cdr_Work(r, cdr_Real(p, 0));
    a.radius = {rad, rad};
    a.startAngle = cdr_MicroDegrees(cdr_Real(p, 1));
    a.endAngle = cdr_MicroDegrees(cdr_Real(p, 2));
    return PutStroke(r, e, p, a.line);
}

// Reals 0 and 3 are the two half axes, 1 and 2 the start and end angles, and 4 the ellipse's own
// rotation, to which the view's rotation is added.
int32_t cdr_DrawEllipse(CdrReader* r, CdrPrimitive* p) {
    EEL_OBJECT* e = cdr_Scratch(r, EEL_TYPE_ELLIPSE);
    if (!e) return -1;
    EEL_ELLIPSE& g = e->u.ellipse;
    const double cx = cdr_X(p, 0), cy = cdr_Y(p, 0);
    g.centre = Pt(r, cx, cy);
    g.startAngle = cdr_MicroDegrees(cdr_Real(p, 1));
    g.endAngle = cdr_MicroDegrees(cdr_Real(p, 2));
    // A sweep of a full turn or more is stored as equal angles. From 90 to 450 degrees, 450000000
    // >= 90000000 + 360000000 holds, so the end becomes 90 degrees. The 64-bit sum keeps a large
    // start angle from overflowing.
    if (int64_t(g.endAngle) >= int64_t(g.startAngle) + 360000000) g.endAngle = g.startAngle;
    g.corner.x = cdr_Saturate(double(g.centre.x) + double(r->s.scale) * cdr_Real(p, 0));
    g.corner.y = cdr_Saturate(double(g.centre.y) + double(r->s.scale) * cdr_Real(p, 3));
    g.rotation = int32_t(std::clamp<int64_t>(int64_t(cdr_MicroDegrees(cdr_Real(p, 4))) + cdr_MicroDegrees(cdr_ViewRotation(r)),
                                             INT32_MIN, INT32_MAX));
    g.area.areaFlags &= ~0xFu;
    g.area.lineColour = g.area.fillColour = cdr_CurrentColour(r);
    g.area.lineStyle = uint32_t(cdr_LineStyle(r, p->h.attr[0]));
    cdr_WidthRecord(r, p, &g.area.width, nullptr);
    Put(r, e);
    return 0;
}

// ---- curves ----

void PointOf(const CdrPrimitive* p, uint32_t i, double* x, double* y) {
    // The block holds x,y pairs, as doubles or floats depending on the precision flag. There is no
    // range check here, so the caller has to keep i below the primitive's count.
    if (p->h.precision) *x = static_cast<const double*>(p->block)[2 * i], *y = static_cast<const double*>(p->block)[2 * i + 1];
    else *x = static_cast<const float*>(p->block)[2 * i], *y = static_cast<const float*>(p->block)[2 * i + 1];
}

// Gives the unit direction of (dx, dy). A zero-length vector gives (0,0), which cdr_FitSpline
// reads as a free end. With a two-knot curve each axis is scaled further by its own offset: (3,4)
// with chord 10 gives (0.6, 0.8), then 0.6 * 0.9 = 0.54 and 0.8 * 1.2 = 0.96.
void Tangent(double dx, double dy, bool two, double chord, bool differ, double out[2]) {
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) {
        out[0] = out[1] = 0;
        return;
    }
    out[0] = dx / len, out[1] = dy / len;
    if (two && differ && chord > 0) {
        out[0] *= 3 * std::fabs(dx) / chord;
        out[1] *= 3 * std::fabs(dy) / chord;
    }
}

}  // namespace

// Runs a cubic spline through k knots, with x and y as separate functions of the chord length
// travelled, and writes 20 points per interval to out. The second derivatives at the knots come
// from one tridiagonal system with two right-hand sides. A tangent of (0,0) asks for a natural end
// with zero curvature. room counts points, not doubles. On failure the result is -6403 and *count
// is 0.
int32_t cdr_FitSpline(const double* q, int32_t k, const double T0[2], const double T1[2], int32_t room, double* out,
                      int32_t* count) {
    *count = 0;
    // Three knots need 2 * 20 = 40 points. With a room of 4095, up to 205 knots fit (4080 points),
    // while 206 would need 4100.
    if (k < 2 || int64_t(20) * (k - 1) > room) return -6403;
    double* work[12] = {};
    // The array starts out all null, so a failure partway can release the whole set without
    // tracking how many buffers were obtained.
    for (double*& w : work) {
        w = static_cast<double*>(cdr_Alloc(size_t(k), sizeof(double), "cdrdrawp", __LINE__));
        if (!w) {
            for (double* f : work) cdr_Free(f);
            return -6403;
        }
    }
    double *t = work[0], *h = work[1], *sx = work[2], *sy = work[3], *Mx = work[4], *My = work[5];
    double *a = work[6], *b = work[7], *c = work[8], *dx = work[9], *dy = work[10], *cp = work[11];
    t[0] = 0;
    // The parameter at each knot is the summed straight-line distance: knots (0,0), (3,4), (3,10)
    // give t = 0, 5, 11.
    for (int32_t i = 1; i < k; ++i) t[i] = t[i - 1] + std::hypot(q[2 * i] - q[2 * i - 2], q[2 * i + 1] - q[2 * i - 1]);
    for (int32_t i = 0; i + 1 < k; ++i) {
        h[i] = t[i + 1] - t[i];
        // Repeated knots make an interval of length 0; its slope is taken as 0 to avoid dividing
        // by zero.
        sx[i] = h[i] != 0 ? (q[2 * i + 2] - q[2 * i]) / h[i] : 0;
        sy[i] = h[i] != 0 ? (q[2 * i + 3] - q[2 * i + 1]) / h[i] : 0;
    }
    // The tridiagonal rows: a below, b on, c above the diagonal.
    const bool natural0 = T0[0] == 0 && T0[1] == 0, natural1 = T1[0] == 0 && T1[1] == 0;
    // The natural row reads 1 * M[0] = 0. The other row ties the curve's first derivative at the
    // first knot to T0.
    if (natural0) a[0] = 0, b[0] = 1, c[0] = 0, dx[0] = dy[0] = 0;
    else a[0] = 0, b[0] = 2 * h[0], c[0] = h[0], dx[0] = 6 * (sx[0] - T0[0]), dy[0] = 6 * (sy[0] - T0[1]);
    // Inner rows make the first derivative continuous across each knot. With k = 2 there are none,
    // and the two end rows alone settle the curve.
    for (int32_t i = 1; i + 1 < k; ++i) {
        a[i] = h[i - 1], b[i] = 2 * (h[i - 1] + h[i]), c[i] = h[i];
        dx[i] = 6 * (sx[i] - sx[i - 1]), dy[i] = 6 * (sy[i] - sy[i - 1]);
    }
    const int32_t e = k - 1;
    if (natural1) a[e] = 0, b[e] = 1, c[e] = 0, dx[e] = dy[e] = 0;
    else a[e] = h[e - 1], b[e] = 2 * h[e - 1], c[e] = 0, dx[e] = 6 * (T1[0] - sx[e - 1]), dy[e] = 6 * (T1[1] - sy[e - 1]);
    // Forward elimination and back substitution; a zero pivot gives a factor of 0.
    cp[0] = b[0] != 0 ? c[0] / b[0] : 0;
    dx[0] = b[0] != 0 ? dx[0] / b[0] : 0;
    dy[0] = b[0] != 0 ? dy[0] / b[0] : 0;
    for (int32_t i = 1; i < k; ++i) {
        const double m = b[i] - a[i] * cp[i - 1];
        const double f = m != 0 ? 1.0 / m : 0;
        cp[i] = c[i] * f;
        dx[i] = (dx[i] - a[i] * dx[i - 1]) * f;
        dy[i] = (dy[i] - a[i] * dy[i - 1]) * f;
    }
    Mx[e] = dx[e], My[e] = dy[e];
    // Runs from the last knot backwards, as each second derivative needs the one after it.
    for (int32_t i = e - 1; i >= 0; --i) Mx[i] = dx[i] - cp[i] * Mx[i + 1], My[i] = dy[i] - cp[i] * My[i + 1];
    int32_t n = 0;
    for (int32_t i = 0; i + 1 < k; ++i) {
        for (int j = 0; j < 20; ++j) {
            // A zero-length interval still yields 20 copies of its knot. Each interval thus fills
            // exactly 20 samples, which the index arithmetic in cdr_DrawCurve depends on.
            if (h[i] == 0) {
                out[2 * n] = q[2 * i], out[2 * n + 1] = q[2 * i + 1];
                ++n;
                continue;
            }
            // The factor is 1/19, so j = 0 lands on the left knot and j = 19 on the right one.
            // Inner knots therefore appear twice in the output, as the end of one interval and the
            // start of the next.
            const double tt = ((19 - j) * t[i] + j * t[i + 1]) * 0.05263157894736842;
            const double u = tt - t[i], v = tt - t[i + 1], hi = h[i];
            // Evaluates one axis from the second derivatives; off picks x or y from the knot
            // pairs. At the left knot u = 0 and v = -hi, the M[i] terms cancel, and the result is
            // the knot itself.
            auto at = [&](const double* M, int off) {
                return (u * u * u * M[i + 1] - v * v * v * M[i]) / (6 * hi) + u * (q[2 * (i + 1) + off] / hi - M[i + 1] * hi / 6) -
                       v * (q[2 * i + off] / hi - M[i] * hi / 6);
            };
            out[2 * n] = at(Mx, 0), out[2 * n + 1] = at(My, 1);
            ++n;
        }
    }
    for (double* f : work) cdr_Free(f);
    *count = n;
    return 0;
}

namespace cdrdrawp_ {

// Capacity of the sample buffer in points; the buffer holds twice as many doubles.
constexpr int32_t kSplineRoom = 4095;

// The block holds control points, of which every third is a knot the curve passes through; 7
// points give knots 0, 3 and 6. The points next to the two ends supply only the end directions.
// The spline is sampled whole, then trimmed to the stored start and end segment and fraction.
int32_t cdr_DrawCurve(CdrReader* r, CdrPrimitive* p) {
    const uint32_t n = p->count;
    if (!p->block || n < 4) return -1;
    const uint32_t k32 = (n - 1) / 3 + 1;
    // Checked before the narrowing to int32_t and the allocations, so a huge point count is
    // refused early.
    if (int64_t(20) * (k32 - 1) > kSplineRoom) return -1;
    const int32_t k = int32_t(k32);
    double* knots = static_cast<double*>(cdr_Alloc(size_t(k) * 2, sizeof(double), "cdrdrawp", __LINE__));
    double* samples = static_cast<double*>(cdr_Alloc(size_t(kSplineRoom) * 2, sizeof(double), "cdrdrawp", __LINE__));
    if (!knots || !samples) {
        cdr_Free(knots);
        cdr_Free(samples);
        return -1;
    }
    for (int32_t i = 0; i < k; ++i) PointOf(p, uint32_t(3 * i), &knots[2 * i], &knots[2 * i + 1]);
    double p0x, p0y, p1x, p1y, qa, qb, qx, qy;
    PointOf(p, 0, &p0x, &p0y);
    PointOf(p, 1, &p1x, &p1y);
    PointOf(p, n - 2, &qa, &qb);
    PointOf(p, n - 1, &qx, &qy);
    const double fx = knots[0], fy = knots[1], lx = knots[2 * k - 2], ly = knots[2 * k - 1];
    const double chord = std::hypot(lx - fx, ly - fy);
    // True only if both x and y differ between the first and last knot. A horizontal or vertical
    // chord leaves the end tangents at unit length.
    const bool differ = lx != fx && ly != fy;
    double T0[2], T1[2];
    Tangent(p1x - p0x, p1y - p0y, k == 2, chord, differ, T0);
    Tangent(qx - qa, qy - qb, k == 2, chord, differ, T1);
    int32_t count = 0;
    if (cdr_FitSpline(knots, k, T0, T1, kSplineRoom, samples, &count) != 0) {
        cdr_Free(knots);
        cdr_Free(samples);
        return -1;
    }
    const bool v8 = r->s.hdr.version == 8;
    // Version 8 keeps the two segment numbers as bytes, other versions as 32-bit values. Segments
    // count from 1.
    const int32_t firstSeg = int32_t(v8 ? p->bytes[0] : p->u[0]), lastSeg = int32_t(v8 ? p->bytes[1] : p->u[1]);
    const double f0 = cdr_Real(p, 0), f1 = cdr_Real(p, 1);
    // Turns a segment and a fraction of it into a sample index: segment 2 at 0.25 gives 40 + 5 -
    // 19 = 26. Values past 16 bits wrap and can come out negative, which the clamp below turns
    // into 0.
    auto index = [](int32_t seg, double frac) {
        // 16-bit arithmetic, as the indices were kept.
        return int16_t(uint32_t(cdr_Saturate(20.0 * seg + std::trunc(20.0 * frac) - 19.0)) & 0xFFFF);
    };
    // An untrimmed curve is handled apart because the formula misses its ends by one. With k = 3
    // and 40 samples, segment 1 at 0 would give 1 and segment 2 at 1.0 would give 41, where 0 and
    // 40 are wanted. last is exclusive.
    int32_t first = firstSeg == 1 && f0 == 0 ? 0 : index(firstSeg, f0);
    int32_t last = lastSeg == k - 1 && f1 == 1.0 ? count : index(lastSeg, f1);
    // Indices outside the samples are clipped; a trimmed curve with nothing left draws nothing.
    first = std::clamp(first, 0, count);
    last = std::clamp(last, 0, count);
    int32_t rc = 0;
    if (last > first) {
        EEL_OBJECT* e = cdr_Scratch(r, EEL_TYPE_POLYGON);
        auto* pts = e ? static_cast<EEL_POINT*>(cdr_Alloc(size_t(last - first), sizeof(EEL_POINT), "cdrdrawp", __LINE__)) : nullptr;
        if (pts) {
            EEL_POLYGON& g = e->u.polygon;
            for (int32_t i = first; i < last; ++i) pts[i - first] = Pt(r, samples[2 * i], samples[2 * i + 1]);
            // The point array now belongs to the scratch polygon and is not freed here, unlike
            // knots and samples.
            g.points = pts;
            g.pointCount = uint32_t(last - first);
            g.area.lineColour = cdr_CurrentColour(r);
            g.area.fillColour = 0;
            g.area.lineStyle = uint32_t(cdr_LineStyle(r, p->h.attr[0]));
            g.area.areaFlags &= ~0xFu;
            g.curveFlags &= ~0xFu;
            cdr_WidthRecord(r, p, &g.area.width, nullptr);
            Put(r, e, 0x4001);
        } else {
            rc = -1;
        }
    }
    // The arrows work on the samples over the same trimmed range, so the buffer may be released
    // only after this call.
    if (rc == 0 && HasArrows(p)) cdr_DrawPointArrows(r, p, samples, first, last);
    cdr_Free(knots);
    cdr_Free(samples);
    return rc;
}

// ---- polylines and areas ----

void FollowReference(CdrReader* r) {
    // Looks on the primitive list for the {100, 0} reference, whose first 32-bit word is an offset
    // into the view, and reads the type 103 property found there. That read may open a group,
    // which is why cdr_DrawPolyline tests the group state again afterwards.
    CdrState& s = r->s;
    const uint16_t ref[] = {100, 0};
    CdrPrimitive* p = cdr_FindPrimitive(r->list.head, ref);
    if (!p || !p->block || p->count == 0) return;
    // The offset counts from the view's start and is followed by a prefix of 12 bytes from version
    // 10 on, 6 before. With viewStart 1000 and offset 40 this gives 1052 or 1046.
    const int64_t at = int64_t(s.hdr.dataBase) + s.viewStart - int64_t(s.hdr.dataBase) +
                       int64_t(static_cast<const uint32_t*>(p->block)[0]) + (s.hdr.version >= 10 ? 12 : 6);
    if (at < s.viewStart || at >= s.viewEnd) return;
    // Position, end and current header are saved because the detour overwrites them. They are put
    // back even if the header read fails, so that the main read carries on where it stood.
    const int64_t backPos = s.primPos, backEnd = s.bodyEnd;
    const CdrPrimHeader backPrim = s.prim;
    s.primPos = at;
    // The referenced record may lie beyond the current body, so the limit is widened to the whole
    // view during the read.
    s.bodyEnd = s.viewEnd;
    CdrSlot& header = r->table->slot[kSlotPrimHeader];
    if (header.read && header.read(r) == 0 && s.prim.type >= 1 && s.prim.type <= 103 && s.prim.type != 31 &&
        s.prim.type != 54) {
        CdrSlot& prop = r->table->slot[kSlotPrimRead + cdr_PrimitiveSlot(103)];
        // The property lands on the list like any primitive and goes with it.
        if (s.prim.type == 103 && prop.read) prop.read(r);
    }
    s.primPos = backPos;
    s.bodyEnd = backEnd;
    s.prim = backPrim;
}

// Takes one of three ways: inside an open group of kind 15 the outline is added as a part of one
// growing polygon, for entity type 23 it becomes a polygon of its own, and otherwise a polyline.
int32_t cdr_DrawPolyline(CdrReader* r, CdrPrimitive* p) {
    CdrState& s = r->s;
    bool collecting = s.groupOpen && s.groupKind == 15;
    if (!collecting) {
        FollowReference(r);
        collecting = s.groupOpen && s.groupKind == 15;
    }
    // The block has to hold m + 1 points.
    const uint32_t m = p->u[1];
    if (m == 0 || !p->block || p->count < m + 1) return -1;
    if (collecting) {
        EEL_OBJECT* e = s.scratch;
        // The first outline of a group starts a fresh polygon. Later ones extend the one still in
        // the scratch object, provided it is still a polygon.
        const bool first = r->boundaries == 0 || !e || e->type != EEL_TYPE_POLYGON;
        if (first) {
            e = cdr_Scratch(r, EEL_TYPE_POLYGON);
            if (!e) return -1;
            r->boundaries = 0;
        }
        EEL_POLYGON& g = e->u.polygon;
        const uint32_t add = m + 1;
        if (g.partCount >= 0xFFFF || g.pointCount + add > 0x7FFFFFF) return -1;
        auto* pts = static_cast<EEL_POINT*>(cdr_ReAlloc(g.points, g.pointCount + add, sizeof(EEL_POINT), "cdrdrawp", __LINE__));
        if (!pts) return -1;
        // Stored at once, before the second reallocation can fail: the old block may have moved,
        // and the polygon must not keep the former address. pointCount is still unchanged at that
        // stage.
        g.points = pts;
        auto* sizes = static_cast<uint16_t*>(cdr_ReAlloc(g.partSizes, g.partCount + 1, sizeof(uint16_t), "cdrdrawp", __LINE__));
        if (!sizes) return -1;
        g.partSizes = sizes;
        // The grown entry has no defined value yet, so it is zeroed before counting. An outline of
        // 5 points and an island of 4 end up as part sizes 5 and 4 with pointCount 9.
        sizes[g.partCount] = 0;
        for (uint32_t i = 0; i < add; ++i) {
            double x, y;
            PointOf(p, i, &x, &y);
            pts[g.pointCount++] = Pt(r, x, y);
            ++sizes[g.partCount];
        }
        ++g.partCount;
        g.area.lineColour = cdr_CurrentColour(r);
        g.area.lineStyle = uint32_t(cdr_LineStyle(r, p->h.attr[0]));
        cdr_WidthRecord(r, nullptr, &g.area.width, nullptr);
        g.curveFlags = (g.curveFlags & ~3u) | 1u;
        g.fillRule |= 1u;
        g.area.areaFlags = (g.area.areaFlags & ~0xFu) | 1u;
        g.area.fillColour = cdr_CurrentColour(r);
        // A non-zero count makes the next polyline append to this polygon. Nothing is put here;
        // the polygon stays in the scratch object.
        ++r->boundaries;
        return 0;
    }
    const bool area = s.entity.type == 23;
    // An area leaves out the last stored point. With m = 4 there are five points in the block: a
    // polygon takes four of them, a polyline all five.
    const uint32_t n = area ? m : m + 1;
    EEL_OBJECT* e = cdr_Scratch(r, area ? EEL_TYPE_POLYGON : EEL_TYPE_POLYLINE);
    if (!e) return -1;
    auto* pts = static_cast<EEL_POINT*>(cdr_Alloc(n, sizeof(EEL_POINT), "cdrdrawp", __LINE__));
    if (!pts) return -1;
    for (uint32_t i = 0; i < n; ++i) {
        double x, y;
        PointOf(p, i, &x, &y);
        pts[i] = Pt(r, x, y);
    }
    if (area) {
        EEL_POLYGON& g = e->u.polygon;
        g.points = pts;
        g.pointCount = n;
        g.area.lineColour = cdr_CurrentColour(r);
        g.area.lineStyle = uint32_t(cdr_LineStyle(r, p->h.attr[0]));
        cdr_WidthRecord(r, nullptr, &g.area.width, nullptr);
        g.curveFlags = (g.curveFlags & ~3u) | 1u;
        g.area.areaFlags &= ~0xFu;
        g.area.fillColour = cdr_CurrentColour(r);
        switch (s.entity.attr[0] & 3) {
        case 1:
            g.area.areaFlags |= 1u;
            // For solid fill, every second outline is an island: the first has boundaries = 0 and
            // takes the current colour, the second has 1 and gets fill colour 0.
            if (r->boundaries & 1) g.area.fillColour = 0;
            break;
        case 2:
        case 3: cdr_FillByCode(r, &g.area.areaFlags, &g.hatchStyle, s.entity.attr[0] & 3); break;
        default: break;
        }
    } else {
        EEL_POLYLINE& g = e->u.polyline;
        g.points = pts;
        g.pointCount = n;
        g.line.lineFlags &= ~(0xFFu << 11);
        g.line.lineStyle = uint32_t(cdr_LineStyle(r, p->h.attr[0]));
        g.line.colour = cdr_CurrentColour(r);
        cdr_WidthRecord(r, p, &g.line.width, &g.line.lineFlags);
    }
    // The flag holds back only the element itself; the boundary count and the arrows below go
    // ahead regardless.
    if (!(s.entity.flagsB & kFlagB5)) Put(r, e);
    if (area) ++r->boundaries;
    if (HasArrows(p)) cdr_DrawPrimitiveArrows(r, p);
    return 0;
}

// ---- raster tiles ----

int32_t cdr_DrawRasterTile(CdrReader* r, CdrPrimitive* p) {
    // One bit per pixel: 256 rows of 32 bytes make 8192.
    auto* bits = static_cast<uint8_t*>(cdr_Alloc(8192, 1, "cdrdrawp", __LINE__));
    if (!bits) return -1;
    EEL_OBJECT* e = cdr_Scratch(r, EEL_TYPE_PASTE);
    SEL_CLOR* colours = e ? SEL_CLOR_Alloc(2) : nullptr;
    if (!colours) {
        cdr_Free(bits);
        return -1;
    }
    EEL_PASTE& g = e->u.paste;
    g.colourTable = colours;
    g.open3 = g.open4 = 200;
    const double S = r->s.scale;
    const uint32_t tx = p->u[0], ty = p->u[1];
    // Work units per pixel, cut to a whole number. It comes from the box's first value and the
    // tile's x offset, or from box[2] over 255 for a tile at offset 0. With S = 1, box[0] = 5120
    // and tx = 512, k is 10 and x runs from 5120 to 7700.
    const double k = std::trunc(tx != 0 ? S * r->s.entity.box[0] / tx : S * r->s.entity.box[2] / 255.0);
    auto sat = [](double v) { return cdr_Saturate(v); };
    g.rect.x1 = sat(double(tx) * k);
    g.rect.x2 = sat((double(tx) + 258) * k);
    // Tile offsets count downwards, so y is negated. With ty = 512 and k = 10, y1 is -5120 and y2
    // is -2540.
    g.rect.y1 = sat(-(double(ty) * k));
    g.rect.y2 = sat(-((double(ty) - 258) * k));
    void* build = PIL_BuildPaste_Open(256, 256, 4);
    cdr_DecodeRasterTile(p->w[0], static_cast<const uint8_t*>(p->block), p->block ? p->count : 0, bits);
    if (build)
        for (int row = 0; row < 256; ++row) PIL_BuildPaste_AddDGN88Line(build, 11, 256, bits + 32 * row);
    cdr_Free(bits);
    auto* raster = build ? static_cast<OBJ_Object*>(PIL_BuildPaste_Close(build)) : nullptr;
    int32_t rc = -1;
    if (raster) {
        g.raster = raster;
        Put(r, e);
        OBJ_DestroyObjectTrace(raster, "cdrdrawp", __LINE__);
        rc = 0;
    }
    // The scratch object outlives this function, while the raster and the colour table do not.
    // Both pointers are cleared so that it keeps no address of something released.
    g.raster = nullptr;
    g.colourTable = nullptr;
    SEL_CLOR_Free(colours);
    return rc;
}

}  // namespace

// Expands a tile to 256 rows of 32 bytes, leftmost pixel in the highest bit. Kinds 4 and 2 are
// uniformly set or clear and need no data; other kinds are read as a chain of row codes. If the
// data ends early, the remaining rows stay clear.
void cdr_DecodeRasterTile(uint32_t kind, const uint8_t* d, uint32_t n, uint8_t bits[8192]) {
    using namespace cdrdrawp_;
    if (kind == 4 || kind == 2) {
        memset(bits, kind == 4 ? 0xFF : 0, 8192);
        return;
    }
    memset(bits, 0, 8192);
    uint32_t at = 0;
    int row = 0;
    while (row < 256 && at < n) {
        const uint8_t C = d[at++];
        if (C <= 0x7F) {
            // One run-coded row, clipped at 256 pixels; what it leaves short stays clear.
            bool set = (C & 0x40) != 0;
            // The low six bits count the code byte too, hence the minus one. 0x44 starts with set
            // pixels and has 3 runs: lengths 10, 20, 226 set pixels 0 to 9, clear 10 to 29 and set
            // 30 to 255. A length of 0 just flips the colour.
            const int runs = int(C & 0x3F) - 1;
            uint8_t* line = bits + 32 * row;
            int x = 0;
            for (int k = 0; k < runs && at < n; ++k) {
                const int len = d[at++];
                for (int i = 0; i < len && x < 256; ++i, ++x)
                    if (set) line[x >> 3] |= uint8_t(0x80 >> (x & 7));
                set = !set;
            }
            ++row;
        } else if (C == 0xDF) {
            uint8_t* line = bits + 32 * row;
            // A raw row of 16 two-byte words, whose bytes are swapped to get the pixels in
            // left-to-right order.
            for (int k = 0; k < 16 && at + 1 < n; ++k, at += 2) line[2 * k] = d[at + 1], line[2 * k + 1] = d[at];
            ++row;
        } else {
            // The remaining codes cover 1 to 32 equal rows. 0xA3 sets 4 rows and 0x81 clears 2;
            // codes from 0xE0 up only step over rows, which are clear from the start.
            const int rows = (C & 0x1F) + 1;
            const bool fill = C >= 0xA0 && C <= 0xBF;
            const bool write = C < 0xE0;
            for (int k = 0; k < rows && row < 256; ++k, ++row)
                if (write) memset(bits + 32 * row, fill ? 0xFF : 0, 32);
        }
    }
}

// Fills the draw slots for the listed primitive types and leaves the others alone. Several types
// share a function with the type 64 higher, such as 2 and 66 or 8 and 72.
void cdr_FillPrimitiveDrawSlots(CdrHandlerTable* t) {
    using namespace cdrdrawp_;
    struct Row {
        uint16_t type;
        CdrPrimFn fn;
    } rows[] = {
        {1, cdr_DrawPoint},     {2, cdr_DrawLine},    {66, cdr_DrawLine},         {3, cdr_DrawCircle},   {67, cdr_DrawCircle},
        {4, cdr_DrawArc},       {68, cdr_DrawArc},    {11, cdr_DrawEllipse},      {75, cdr_DrawEllipse}, {7, cdr_DrawCurve},
        {71, cdr_DrawCurve},    {8, cdr_DrawPolyline}, {72, cdr_DrawPolyline},    {104, cdr_DrawRasterTile},
        {5, cdr_DrawText},  {6, cdr_DrawText},
    };
    for (const Row& row : rows) t->slot[kSlotPrimDraw + cdr_PrimitiveSlot(row.type)].prim = row.fn;
}
