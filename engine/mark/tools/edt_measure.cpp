// The measurement readout: positions, offsets, lengths, angles, counts, perimeters and
// areas of the element under construction, written into the window's property rows in work
// units, each row only when its value changes.
#include <cmath>
#include <cstring>

#include <algorithm>
#include <initializer_list>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "edt_draw.h"

namespace vx::edt {
namespace {

// The constants are built on pi taken as 3.1415926534, which fixes the edge-case values.
constexpr double kPi = 3.1415926534;
// Twice the shortened pi above; the angle factors below are likewise derived from it, so all of
// them must change together.
constexpr double kTwoPi = 6.2831853068;
constexpr double kRadPerDeg = 0.01745329251888889;
constexpr double kDegPerRad = 57.29577951654374;
// Coordinates are held in 1/4096 of a work unit: 6144 stands for 1.5.
constexpr double kPerXwork = 0.000244140625;            // 1 / 4096
// For products of two coordinates: a square with sides of 4096 has the raw area 16777216, which
// becomes 1.
constexpr double kPerXwork2 = 5.9604644775390625e-08;   // 1 / 4096^2

enum : int32_t { UNIT_WORK = 0, UNIT_DEGREE = 16, UNIT_AREA = 32 };

// Writes values into the build area's rows. The typed helpers pack a value with its unit and pass
// it to Write, the one place that touches a row.
struct Rows {
    EDT_BuildArea* a;
    int32_t present;  // for every row but the pointer row

    void Write(int index, uint8_t type, const void* value, size_t size, int32_t presentFlag) {
        // Rows beyond the window's count or the fixed limit of 25 are dropped, so callers can
        // write their whole set without checking.
        if (index < 0 || index >= a->measurementRowCount || index >= 25) return;
        EDT_MeasurementRow& r = a->measurementRows[index];
        // Shorter values are padded with zeros so that the whole field can be compared; a two-byte
        // count would otherwise be compared along with stray bytes.
        uint8_t v[sizeof r.value] = {};
        memcpy(v, value, std::min(size, sizeof v));
        if (r.kind != type || memcmp(r.value, v, sizeof v) != 0) {
            r.kind = type;
            memcpy(r.value, v, sizeof v);
            r.changed = 1;
        }
        // Updated on every write, outside the comparison. The changed mark is only set here, never
        // cleared, and follows the type and value alone.
        r.present = presentFlag;
    }
    // A NaN or an infinity is shown as 0.
    static double Finite(double d) { return std::isfinite(d) ? d : 0.0; }
    void Pair(int index, uint8_t type, double x, double y, int32_t presentFlag) {
        MPL_Meas2 m{};
        m.unit = UNIT_WORK, m.x = Finite(x), m.y = Finite(y);
        Write(index, type, &m, sizeof m, presentFlag);
    }
    // The default of -1 takes the flag shared by the other rows; the pointer row passes 1 because
    // it is valid without a gesture too.
    void Position(int index, double x, double y, int32_t presentFlag = -1) {
        Pair(index, 14, x, y, presentFlag < 0 ? present : presentFlag);
    }
    void Size(int index, double x, double y) { Pair(index, 12, x, y, present); }
    void Measure(int index, int32_t unit, double v) {
        MPL_Meas m{};
        m.unit = unit, m.value = Finite(v);
        Write(index, 10, &m, sizeof m, present);
    }
    void Length(int index, double v) { Measure(index, UNIT_WORK, v); }
    void Angle(int index, double v) { Measure(index, UNIT_DEGREE, v); }
    void Area(int index, double v) { Measure(index, UNIT_AREA, v); }
    void Count(int index, int64_t n) {
        // The row holds a 16-bit count, so 40000 points read 32767 instead of wrapping to a
        // negative number.
        const int16_t v = int16_t(std::clamp<int64_t>(n, INT16_MIN, INT16_MAX));
        Write(index, 4, &v, sizeof v, present);
    }
};

double Dist(const EEL_POINT& p, const EEL_POINT& q) {
    // The differences are taken in 64 bits, since points at -2000000000 and 2000000000 are further
    // apart than 32 bits hold. Offsets of 3 and 4 work units give 5.
    const double dx = double(int64_t(p.x) - q.x), dy = double(int64_t(p.y) - q.y);
    return std::sqrt(dx * dx + dy * dy) * kPerXwork;
}

// Degrees with y growing downward: dx 1 and dy -1 give 45, dx 1 and dy 1 give -45. A zero dy is
// handled apart because negating it gives -0.0, for which atan2 would answer -180 instead of 180
// when dx is negative. No movement at all gives 0.
double DirectionAngle(bool gesture, double dx, double dy) {
    if (!gesture) return 0.0;
    if (dy == 0) return dx >= 0 ? 0.0 : 180.0;
    return std::atan2(-dy, dx) * kDegPerRad;
}

// Whole work units, truncated toward zero.
double Whole(int64_t xworkDifference) { return double(xworkDifference / 4096); }

bool IsEllipseClassKind(uint32_t k) {
    switch (k) {
    case 6: case 67: case 75: case 83: case 99:
    case 14: case 66: case 74: case 82: case 98: return true;
    default: return false;
    }
}

// The points of a point-list element under construction; null when it has none.
const EEL_POINT* ListPoints(const EDT_BuildArea* a, uint32_t* count) {
    const EEL_OBJECT& e = a->element;
    const int cls = EGF_GetObjectClass(&e);
    const EEL_POINT* p = nullptr;
    uint32_t n = 0;
    if (cls == EEL_CLASS_POLYGON) p = e.u.polygon.points, n = e.u.polygon.pointCount;
    else if (cls == EEL_CLASS_POLYLINE) p = e.u.polyline.points, n = e.u.polyline.pointCount;
    // The point buffer holds the moving point after the fixed ones.
    n = std::min<uint32_t>(n, EDT_POINT_BUFFER_POINTS - 1);
    *count = p ? n : 0;
    return p;
}

// The shoelace sum over m points (each product scaled before it is added, in doubles, so
// no 32-bit product or sum can overflow) and, when asked, the lengths of the m - 2 sides
// between the fixed points, in one pass.
template <bool Sides>
void Sums(const EEL_POINT* p, uint32_t m, double* area, double* sides) {
    // Two interleaved sums of each kind keep the additions from waiting on one another, and
    // the side lengths are taken two at a time.
    double s[2] = {0.0, 0.0}, len = 0.0;
    // Adds the cross product of the edge from i to j to sum k. Its length is added only when j is
    // neither the first point nor the last, which leaves out the closing edge and the edge to the
    // moving point. With m = 4 the sides ending at points 1 and 2 are counted.
    auto term = [&](uint32_t i, uint32_t j, int k) {
        const double x = p[j].x, y = p[j].y, px = p[i].x, py = p[i].y;
        s[k] += px * kPerXwork2 * y - py * kPerXwork2 * x;
        if (Sides && j >= 1 && j + 1 < m) {
            const double dx = x - px, dy = y - py;
            len += std::sqrt(dx * dx + dy * dy);
        }
    };
    // The closing edge, from the last point back to the first.
    term(m - 1, 0, 0);
    uint32_t j = 1;
#if defined(__SSE2__)
    __m128d lv = _mm_setzero_pd();
    // Takes two edges at a time while both end before the last point, so both lengths count as
    // sides. With m = 6 it covers the edges ending at points 1 to 4 and leaves the one ending at 5
    // to the loop below.
    for (; j + 2 < m; j += 2) {
        const double x0 = p[j - 1].x, y0 = p[j - 1].y, x1 = p[j].x, y1 = p[j].y, x2 = p[j + 1].x, y2 = p[j + 1].y;
        s[1] += x0 * kPerXwork2 * y1 - y0 * kPerXwork2 * x1;
        s[0] += x1 * kPerXwork2 * y2 - y1 * kPerXwork2 * x2;
        if (Sides) {
            const __m128d dx = _mm_set_pd(x2 - x1, x1 - x0), dy = _mm_set_pd(y2 - y1, y1 - y0);
            lv = _mm_add_pd(lv, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy))));
        }
    }
    double lanes[2];
    _mm_storeu_pd(lanes, lv);
    len += lanes[0] + lanes[1];
#endif
    // Finishes the edges left over, or does all of them without SSE2. The last edge goes through
    // term, which adds it to the area but not to the sides.
    for (; j < m; j++) term(j - 1, j, int(j & 1));
    *area = s[0] + s[1];
    *sides = len * kPerXwork;
}

} // namespace

} // namespace vx::edt

using namespace vx::edt;

// The area in square work units from the stored points, all of them taken as fixed. Everything
// that is not a polyline is read as a polygon, so the caller must pass a point-list element. Fewer
// than three points enclose nothing and give 0.
VX_EXPORT double meas_PolygonArea(const EEL_OBJECT* e) {
    if (!e) return 0.0;
    const EEL_POINT* p = nullptr;
    uint32_t m = 0;
    if (EGF_GetObjectClass(e) == EEL_CLASS_POLYLINE) p = e->u.polyline.points, m = e->u.polyline.pointCount;
    else p = e->u.polygon.points, m = e->u.polygon.pointCount;
    if (!p || m <= 2) return 0.0;
    double s = 0.0, unused = 0.0;
    Sums<false>(p, m, &s, &unused);
    // The sign of the sum depends only on the drawing direction. A square with sides of 4096 sums
    // to 2 or -2 and gives an area of 1 either way.
    return std::fabs(s) / 2.0;
}

// The length of an ellipse or of an arc of it in work units. Circles are computed directly, other
// shapes as a sum of chords. Angles are stored in millionths of a degree, so 360000000 is a full
// turn.
VX_EXPORT double meas_EllipsePerimeter(const EEL_OBJECT* e) {
    if (!e) return 0.0;
    const EEL_ELLIPSE& r = e->u.ellipse;
    const double a = std::fabs(double(int64_t(r.corner.x) - r.centre.x));
    const double b = std::fabs(double(int64_t(r.corner.y) - r.centre.y));
    const int64_t sweep = int64_t(r.endAngle) - r.startAngle;
    if (a == b) {
        // A circle: the full circumference when closed, r times the sweep for an arc of it.
        const bool closed = sweep % 360000000 == 0;
        // Equal start and end angles count as closed as well, because their sweep of 0 is also a
        // multiple of a full turn.
        if (closed) return a * kPerXwork * kTwoPi;
        double s = double(sweep) * 1e-6 * kRadPerDeg;
        // An arc across the zero angle has a negative difference: from 270 to 90 degrees it is
        // -180, and a full turn added gives the true 180.
        if (s < 0) s += kTwoPi;
        return a * kPerXwork * s;
    }
    double t0 = double(r.startAngle) * 1e-6 * kRadPerDeg;
    double t1 = double(r.endAngle) * 1e-6 * kRadPerDeg;
    // An end at or before the start lies in the next turn. Equal angles thereby cover the whole
    // ellipse.
    if (r.endAngle <= r.startAngle) t1 += kTwoPi;
    // The factors of 360 and pi cancel, leaving 1 / (a + b + 2) radians with a and b in work
    // units. Half axes of 3 and 5 give steps of 0.1; larger shapes get finer steps, down to the
    // two-degree minimum below.
    double step = 360.0 / ((a * kPerXwork + b * kPerXwork + 2) * kPi) * 0.008726646259444444;
    step = std::max(step, 0.03490658503777778);
    // The point where the ray at angle t meets the ellipse, so t is the true angle from the
    // centre. The offsets are cut to whole coordinate steps, and y is subtracted because it grows
    // downward. The test of d avoids 0 / 0 on a flat ellipse.
    auto at = [&](double t, double* x, double* y) {
        const double c = std::cos(t), s = std::sin(t);
        const double d = b * b * c * c + a * a * s * s;
        const double rr = d == 0 ? 0.0 : std::sqrt(a * a * b * b / d);
        *x = double(r.centre.x) + std::trunc(rr * c);
        *y = double(r.centre.y) - std::trunc(rr * s);
    };
    double px, py, sum = 0.0;
    at(t0, &px, &py);
    // At most a full turn of steps of at least two degrees.
    for (int i = 1; i <= 400; i++) {
        const double t = t0 + step * i;
        // Stops short of the end angle, so that the final chord below lands exactly on it whatever
        // the step.
        if (!(t < t1)) break;
        double x, y;
        at(t, &x, &y);
        sum += std::sqrt((x - px) * (x - px) + (y - py) * (y - py)) * kPerXwork;
        px = x, py = y;
    }
    double x, y;
    at(t1, &x, &y);
    sum += std::sqrt((x - px) * (x - px) + (y - py) * (y - py)) * kPerXwork;
    return sum;
}

// Pi times the two half axes, for a closed ellipse only; an arc encloses nothing here and gives 0.
// Half axes of 2 and 3 give about 18.85.
VX_EXPORT double meas_EllipseArea(const EEL_OBJECT* e) {
    if (!e) return 0.0;
    const EEL_ELLIPSE& r = e->u.ellipse;
    if ((int64_t(r.endAngle) - r.startAngle) % 360000000 != 0) return 0.0;
    return std::fabs(double(int64_t(r.corner.x) - r.centre.x)) * kPerXwork *
           (std::fabs(double(int64_t(r.corner.y) - r.centre.y)) * kPerXwork) * kPi;
}

// Refreshes the rows for the element being built, choosing them by its class and kind. The
// elements' rows are written between gestures too, but flagged as not present. A missing area or
// map leaves them as they are.
VX_EXPORT void meas_UpdateReadout(OBJ_Object* docwin, SEL_DSP* view, const MPL_Map* map) {
    Ctx c;
    if (!ResolveDocwin(docwin, &c) || !c.area || !map) return;
    EDT_BuildArea* a = c.area;
    int32_t& skip = a->measureTool[kMeasureSkipWord];
    // The word suppresses a single update: it is cleared here and the next call goes through.
    if (skip) {
        skip = 0;
        return;
    }
    // The grid origin, or the page origin when there is no view. Only the pointer row is measured
    // from it; the other positions are offsets from a point of the element.
    MPL_Point page{view ? view->more[EDT_DSP_GRID_ORIGIN_X] : 0, view ? view->more[EDT_DSP_GRID_ORIGIN_Y] : 0}, o{};
    MPL_PT_PAGEtoWORK(&page, &o, map);
    const bool gesture = a->gesture != 0;
    Rows rows{a, gesture ? 1 : 0};
    const EEL_POINT cur{a->currentPoint[0], a->currentPoint[1]};
    auto pointer = [&](const EEL_POINT& p) {
        rows.Position(2, double(p.x) * kPerXwork - o.x, double(p.y) * kPerXwork - o.y, 1);
    };
    if (CurrentTool(c) == 0) {
        pointer(cur);
        COM_UpdateMeasurementWnd();
        return;
    }
    // The marked snap point stands for the pointer while the sketch cursor is not drawn.
    EEL_POINT ref = cur;
    if (a->snapMarker[0] && !a->sketchCursorShown) ref = {a->snapMarker[3], a->snapMarker[4]};
    EEL_OBJECT& e = a->element;
    const uint32_t kind = e.type;
    switch (EGF_GetObjectClass(&e)) {
    case EEL_CLASS_LINE:
    case EEL_CLASS_ARROW: {
        if (kind != 5 && kind != 7) return;
        pointer(ref);
        // The fixed end from which the offset, length and angle to the pointer are measured.
        const EEL_POINT s = kind == 5 ? e.u.line.start : e.u.arrow.tail;
        const double dx = gesture ? double(int64_t(ref.x) - s.x) * kPerXwork : 0.0;
        const double dy = gesture ? double(int64_t(ref.y) - s.y) * kPerXwork : 0.0;
        rows.Position(3, dx, dy);
        rows.Count(4, gesture ? 1 : 0);
        rows.Length(5, std::hypot(dx, dy));
        rows.Angle(6, DirectionAngle(gesture, dx, dy));
        return;
    }
    case EEL_CLASS_ARC: {
        if (kind != 4) return;
        pointer(ref);
        const EEL_POINT* p = reinterpret_cast<const EEL_POINT*>(a->points);
        if (!p) return;
        EEL_OBJECT* arc = EEL_AllocObject(4);
        if (!arc) return;
        // Three points on one line define no circle. They are ruled out first, and the arc rows
        // then keep their earlier values while the pointer row still moves.
        if (!Collinear(p[0], p[1], p[2]) && EGF_CalcArc(arc, &p[0], &p[1], &p[2]) == 0) {
            const EEL_ARC& r = arc->u.arc;
            const double radius = double(r.radius.x) * kPerXwork;
            // The same sweep is needed twice, in radians for the arc length and in degrees for its
            // row. From 350 to 20 degrees the difference is -330, which becomes 30.
            double s = double(int64_t(r.endAngle) - r.startAngle) * 1e-6 * kRadPerDeg;
            if (s < 0) s += kTwoPi;
            double sweep = double(int64_t(r.endAngle) - r.startAngle) * 1e-6;
            if (sweep < 0) sweep += 360.0;
            rows.Position(3, gesture ? double(int64_t(ref.x) - p[0].x) * kPerXwork : 0.0,
                          gesture ? double(int64_t(ref.y) - p[0].y) * kPerXwork : 0.0);
            rows.Length(4, gesture ? radius : 0.0);
            rows.Length(5, gesture ? 2 * radius : 0.0);
            rows.Length(6, gesture ? radius * s : 0.0);
            rows.Angle(7, double(r.startAngle) * 1e-6);
            rows.Angle(8, double(r.endAngle) * 1e-6);
            rows.Angle(9, sweep);
        }
        // The arc was only a scratch element for the calculation and must be released whether or
        // not it was computed.
        EEL_DestroyObject(arc);
        return;
    }
    case EEL_CLASS_ELLIPSE: {
        if (!IsEllipseClassKind(kind)) return;
        pointer(ref);
        const EEL_ELLIPSE& r = e.u.ellipse;
        // The offsets keep their signs for row 3, which shows where the pointer lies; the radii
        // below use the absolute values.
        const double ox = double(int64_t(r.corner.x) - r.centre.x) * kPerXwork;
        const double oy = double(int64_t(r.corner.y) - r.centre.y) * kPerXwork;
        rows.Position(3, gesture ? ox : 0.0, gesture ? oy : 0.0);
        const double rx = gesture ? std::fabs(ox) : 0.0, ry = gesture ? std::fabs(oy) : 0.0;
        // The row where the perimeter goes. Kinds that show radii and diameters fill rows 4 and 5
        // first and move it to 6; the rest put it in 4, with the area right after it.
        int next = 4;
        if (kind == 6 || kind == 83) {
            rows.Size(4, rx, ry);
            rows.Size(5, 2 * rx, 2 * ry);
            next = 6;
        } else if (kind == 14 || kind == 82) {
            rows.Length(4, rx);
            rows.Length(5, 2 * rx);
            next = 6;
        }
        rows.Length(next, meas_EllipsePerimeter(&e));
        rows.Area(next + 1, meas_EllipseArea(&e));
        return;
    }
    case EEL_CLASS_POLYGON:
    case EEL_CLASS_POLYLINE: {
        const bool polygonClass = EGF_GetObjectClass(&e) == EEL_CLASS_POLYGON;
        const bool box = kind == 3 || kind == 81;
        const bool polygon = kind == 9 || kind == 84;
        const bool stroke = kind == 17 || kind == 19;
        if (!polygonClass && kind != 8 && !stroke) return;
        // Strokes follow the raw pointer and ignore the snap point.
        pointer(stroke ? cur : ref);
        uint32_t n = 0;
        const EEL_POINT* q = ListPoints(a, &n);
        if (box) {
            // The box keeps its two corners in the point buffer until it has its own.
            const EEL_POINT* b = q ? q : reinterpret_cast<const EEL_POINT*>(a->points);
            const bool have = b && gesture;
            const int64_t w = have ? int64_t(b[1].x) - b[0].x : 0, h = have ? int64_t(b[1].y) - b[0].y : 0;
            rows.Position(3, double(w) * kPerXwork, double(h) * kPerXwork);
            rows.Count(4, gesture ? 1 : 0);
            // Row 3 shows the signed extent, but lengths must not depend on the drag direction. A
            // drag by 3 and -2 work units gives perimeter 10 and area 6.
            const double aw = std::fabs(double(w)), ah = std::fabs(double(h));
            rows.Length(5, 2 * (aw + ah) * kPerXwork);
            rows.Area(6, aw * ah * kPerXwork2);
            return;
        }
        if (!polygon && kind != 8 && !stroke) return;  // the pointer row only
        if (stroke) {
            rows.Count(3, n);
            double len = 0;
            // Only the stored points are added up; the current pointer position takes no part.
            for (uint32_t i = 1; q && i < n; i++) len += Dist(q[i], q[i - 1]);
            rows.Length(4, len);
            return;
        }
        double dx = 0, dy = 0, turn = 0, dir = 0;
        if (q && n >= 1) {
            // The segment from the last fixed point to the pointer, in whole work units: a
            // difference of 10000 is 2.44 units and counts as 2.
            dx = Whole(int64_t(ref.x) - q[n - 1].x);
            dy = Whole(int64_t(ref.y) - q[n - 1].y);
            dir = DirectionAngle(gesture, dx, dy);
            // A turn needs a previous segment and stays 0 with one fixed point. A segment at 90
            // degrees after one at 0 gives 90.
            if (n >= 2)
                turn = dir - DirectionAngle(gesture, Whole(int64_t(q[n - 1].x) - q[n - 2].x),
                                            Whole(int64_t(q[n - 1].y) - q[n - 2].y));
        }
        const double seg = std::sqrt(dx * dx + dy * dy);
        rows.Position(3, dx, dy);
        rows.Count(4, n);
        rows.Length(5, seg);
        rows.Angle(6, dir);
        rows.Angle(7, turn);
        // The moving segment is included from the start; the branches below add the fixed ones.
        double sum = seg;
        if (polygon) {
            double area = 0.0, sides = 0.0;
            if (q && n >= 1) {
                // The moving point after the fixed ones takes part in the area.
                const bool buffered = q == reinterpret_cast<const EEL_POINT*>(a->points);
                std::vector<EEL_POINT> copy;
                const EEL_POINT* list = q;
                // Sums reads one point past the fixed ones. The point buffer already has the
                // moving point there, but an element's own list may not, so it is copied and the
                // pointer position appended.
                if (!buffered) {
                    copy.assign(q, q + n);
                    copy.push_back(ref);
                    list = copy.data();
                }
                Sums<true>(list, n + 1, &area, &sides);
                // The fixed sides and the closing side complete the perimeter. With fixed points
                // (0,0) and (4,0) and the pointer at (4,3) in work units, the moving segment is 3,
                // the fixed side 4 and the closing side 5, so row 8 reads 12 and row 9 reads 6.
                sum += sides + Dist(list[0], list[n]);
                area = n >= 2 ? std::fabs(area) / 2.0 : 0.0;
            }
            rows.Length(8, sum);
            rows.Area(9, area);
        } else {
            // An open line has no closing side, so only the fixed segments are added.
            for (uint32_t i = 1; q && i < n; i++) sum += Dist(q[i], q[i - 1]);
            rows.Length(8, sum);
        }
        return;
    }
    default: return;
    }
}
