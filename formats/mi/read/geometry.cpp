// The MI converters of points, lines, arcs, circles, splines, markers, contours, leaders and
// frames.
#include "geometry.h"

#include "hatches.h"
#include "miread.h"
#include "vx/eel.h"

#include <cmath>
#include <cstring>

namespace {

// Largest number of control points, and of knots, that mi_BSplineRecord accepts; its tables have
// one slot more.
constexpr int32_t kKnots = 499;
// Highest B-spline order accepted. The basis table uses the order itself as its second index, from
// 1 up to this value.
constexpr int32_t kOrder = 10;
// Most points one Neville call may take, since its work array has this fixed size.
constexpr int32_t kNevilleWindow = 16;

// Null when there is no part table or the drawing's part index lies outside it, so a caller tests
// the result before using it.
MiPart* CurrentPart(MiReadState& s) {
    return s.parts && s.drawing.part >= 0 && s.drawing.part < s.partCount ? &s.parts[s.drawing.part] : nullptr;
}

// The sections of this code ask for tag 0 for points, 1 for geometry, 2 for contours and 3 for
// leaders. Without a current part the count is 0. The tag itself is not range checked.
int32_t PartCount(MiReadState& s, int32_t tag) {
    const MiPart* p = CurrentPart(s);
    return p ? p->counts[tag] : 0;
}

// Records that give their colour themselves take a fixed width.
double OwnWidth(const MiReadState& s) { return s.writerVersion > 2.11 ? 2.0 : 0.0; }

void KeepBoundary(MiReadState& s, int32_t id, int32_t count, int32_t first, int32_t last, int32_t shape = kMiShapeNone,
                  const MiPoint* pts = nullptr, int32_t n = 0) {
    mi_KeepBoundary(s, id, count, first, last, shape, pts, n);
}

EEL_POINT Along(const MiReadState& s, MiPoint p) { return mi_ToWork(s, p.x, p.y); }

MiPoint Mid(MiPoint a, MiPoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

double Distance(MiPoint a, MiPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The value at x of the polynomial through the points (Neville's scheme); false when two
// points share an x.
bool Neville(const MiPoint* pts, int32_t n, double x, double* out) {
    // The caller keeps n between 1 and kNevilleWindow; p starts as the y values and is reduced in
    // place.
    double p[kNevilleWindow];
    for (int32_t i = 0; i < n; i++) p[i] = pts[i].y;
    for (int32_t m = 1; m < n; m++)
        for (int32_t i = 0; i + m < n; i++) {
            const double dx = pts[i].x - pts[i + m].x;
            if (dx == 0) return false;
            // After pass m, p[i] is the value at x of the polynomial through points i to i + m.
            // Going upwards in i matters: p[i + 1] must still hold the value of the pass before.
            // For points (0,0) and (2,4) at x = 1 this gives ((1 - 2) * 0 - (1 - 0) * 4) / -2 = 2.
            p[i] = ((x - pts[i + m].x) * p[i] - (x - pts[i].x) * p[i + 1]) / dx;
        }
    *out = p[0];
    return std::isfinite(p[0]);
}

}  // namespace

// Ids are numbered per part: with firstPointId 100, id 103 is index 3. The subtraction runs in 64
// bits so that an extreme id cannot wrap into the valid range. An id outside the table, or one no
// point record has filled, records a fault and leaves *out untouched. Callers that join lookups
// with && stop at the first failure, so one record adds one fault there.
bool mi_PointById(MiReadState& s, int32_t id, MiPoint* out) {
    const MiPart* p = CurrentPart(s);
    const int64_t index = int64_t(id) - (p ? p->firstPointId : 0);
    if (!p || !s.drawing.points || index < 0 || index >= s.drawing.pointCapacity || !s.drawing.pointSet[index]) {
        mi_RecordFault(s);
        return false;
    }
    *out = s.drawing.points[index];
    return true;
}

// Direction from c to p in degrees, counter-clockwise from the positive x axis with y upwards. The
// arcsine gives only the size of the angle to the x axis; the signs of dx and dy then choose the
// quadrant. For p one left of and one below c, the size is 45 and the result 180 + 45 = 225.
double mi_AngleAround(MiPoint c, MiPoint p) {
    const double dx = p.x - c.x, dy = p.y - c.y, r = std::hypot(dx, dy);
    double a;
    // Keeps the arcsine from a division by zero and from a ratio that rounding pushed beyond 1. A
    // point lying on the centre therefore gets 90.
    if (r == 0 || std::fabs(dy) >= r) a = dy < 0 ? -90 : 90;
    else a = std::asin(dy / r) / kMiDegree;
    a = std::fabs(a);
    if (dx < 0 && dy > 0) return 180 - a;
    if (dx < 0 && dy < 0) return 180 + a;
    if (dx > 0 && dy < 0) return 360 - a;
    if (dy == 0 && dx < 0) return 180;
    if (dx == 0 && dy < 0) return 270;
    return a;
}

// With keepTemplate, a line template is used whole, with its own colour and width. An arrow or
// polyline template hands over just its colour and line style, and the colour argument is ignored;
// this is the way a leader's shaft is drawn. Without keepTemplate the line takes the given colour
// and the fixed width.
int32_t mi_AddLine(MiReadState& s, MiPoint a, MiPoint b, uint32_t colour, bool keepTemplate) {
    EEL_OBJECT e = s.templ;
    if (!keepTemplate || e.type != EEL_TYPE_LINE) {
        const EEL_OBJECT& saved = s.templ;
        e = mi_FreshElement(s, EEL_TYPE_LINE);
        if (keepTemplate) {
            uint32_t c = 0, style = 0;
            switch (saved.type) {
            case EEL_TYPE_ARROW: c = saved.u.arrow.colour, style = saved.u.arrow.lineStyle; break;
            case EEL_TYPE_POLYLINE: c = saved.u.polyline.line.colour, style = saved.u.polyline.line.lineStyle; break;
            default: c = colour; break;
            }
            e.u.line.line.colour = c;
            e.u.line.line.lineStyle = style;
        } else {
            e.u.line.line.colour = colour;
            e.u.line.line.width = EEL_MEAS{0, 0, OwnWidth(s)};
        }
    }
    e.u.line.start = Along(s, a);
    e.u.line.end = Along(s, b);
    return mi_AddElement(s, &e);
}

int32_t mi_AddCircle(MiReadState& s, MiPoint c, double radius, uint32_t colour, bool filled) {
    EEL_OBJECT e = mi_FreshElement(s, EEL_TYPE_ELLIPSE);
    e.u.ellipse.area.lineColour = colour;
    e.u.ellipse.area.fillColour = filled ? colour : 0xFF0000;
    e.u.ellipse.area.areaFlags = filled ? 1u : 0u;
    e.u.ellipse.area.width = EEL_MEAS{0, 0, OwnWidth(s)};
    const EEL_POINT centre = Along(s, c);
    e.u.ellipse.centre = centre;
    // The ellipse is stored as a centre and the corner of its box. The radius is converted for x
    // and y separately, so a circle may become an ellipse in work units. mi_Saturate is applied
    // after the sum, which is where a large radius could leave the range.
    e.u.ellipse.corner = EEL_POINT{mi_Saturate(centre.x + mi_LengthX(s, radius)), mi_Saturate(centre.y + mi_LengthY(s, radius))};
    return mi_AddElement(s, &e);
}

// The head is a triangle opening 10 degrees to each side of its axis. From (0,0) to tip (10,0)
// with length 2, the base centre is (8,0) and the wings lie at (8, 0.353) and (8, -0.353). When
// both points coincide the head points along positive x.
int32_t mi_AddArrow(MiReadState& s, MiPoint from, MiPoint tip, double length, uint32_t colour, bool filled) {
    EEL_OBJECT e = mi_FreshElement(s, EEL_TYPE_ARROW);
    EEL_ARROW& a = e.u.arrow;
    a.colour = colour;
    a.width = EEL_MEAS{0, 0, OwnWidth(s)};
    // This pair of flag bits is the one difference between a filled and an unfilled head.
    if (!filled) a.arrowFlags &= ~0x6000u;
    const double dx = tip.x - from.x, dy = tip.y - from.y, l = std::hypot(dx, dy);
    const double ux = l > 0 ? dx / l : 1, uy = l > 0 ? dy / l : 0;
    const double half = length * std::tan(10 * kMiDegree);
    const MiPoint base{tip.x - ux * length, tip.y - uy * length};
    // Only the head: the shaft, where there is one, is the record's own line.
    a.tail = Along(s, base);
    a.tip = Along(s, tip);
    a.tipWings[0] = Along(s, MiPoint{base.x - uy * half, base.y + ux * half});
    a.tipWings[1] = Along(s, MiPoint{base.x + uy * half, base.y - ux * half});
    a.headSize = EEL_MEAS{0, 0, mi_LengthX(s, length) / 4096.0};
    return mi_AddElement(s, &e);
}

// Angles are in millionths of a degree and run counter-clockwise; sines are subtracted because y
// grows downwards in work units. Returns the number of points written, at most max. The caller
// gives room for at least two, since even the shortest arc gets both its ends.
int32_t mi_StrokeArc(EEL_POINT c, double rx, double ry, int32_t start, int32_t end, EEL_POINT* pts, int32_t max) {
    double sweep = double(end - start) / 1e6;
    // An arc across the zero direction has its end below its start: 350 to 10 degrees gives -340,
    // then 20. Equal angles become a full turn.
    if (sweep <= 0) sweep += 360;
    const double a0 = double(start) / 1e6 * kMiDegree, sw = sweep * kMiDegree;
    int32_t n;
    const double wx = rx / 4096.0, wy = ry / 4096.0;
    // For a circle the step in radians shrinks with the root of the radius. With rx = ry = 8192,
    // wx + wy is 4 and the step 1, so a full turn of 6.28 is cut to 6 segments and 7 points. A
    // zero radius takes the fallback divisor 1.
    if (std::fabs(rx - ry) < 1) {
        const double step = std::sqrt(4.0 / (wx + wy > 0 ? wx + wy : 1));
        const double segments = sw / step;
        n = segments < 1 ? 1 : segments > max - 1 ? max - 1 : int32_t(segments);
        for (int32_t i = 0; i <= n; i++) {
            const double t = a0 + sw * i / n;
            pts[i] = EEL_POINT{mi_Saturate(c.x + rx * std::cos(t)), mi_Saturate(c.y - rx * std::sin(t))};
        }
        return n + 1;
    }
    // For an ellipse the step is kept at 2 degrees or more. The angle is the true direction from
    // the centre, so each point needs the ellipse's radius in that direction, not the usual
    // parametric form.
    double step = 1.0 / (wx + wy + 2);
    if (step < 2 * kMiDegree) step = 2 * kMiDegree;
    n = 0;
    for (double t = 0; t < sw && n < max - 1; t += step) {
        const double th = a0 + t;
        const double r = rx * ry / std::sqrt(std::pow(ry * std::cos(th), 2) + std::pow(rx * std::sin(th), 2));
        pts[n++] = EEL_POINT{mi_Saturate(c.x + r * std::cos(th)), mi_Saturate(c.y - r * std::sin(th))};
    }
    // The loop stops short of the end angle, so the end is added exactly; the loop's limit of max
    // - 1 leaves the slot for it.
    const double th = a0 + sw;
    const double r = rx * ry / std::sqrt(std::pow(ry * std::cos(th), 2) + std::pow(rx * std::sin(th), 2));
    pts[n++] = EEL_POINT{mi_Saturate(c.x + r * std::cos(th)), mi_Saturate(c.y - r * std::sin(th))};
    return n;
}

// ---- section 61 ----

int32_t mi_PointRecord(MiReadState& s) {
    const int32_t id = readInt(s);
    // A refused id returns 1, which makes mi_PointSection stop reading points. A point outside the
    // table is a fault but returns 0, so reading goes on.
    if (acceptId(s, id) != 0) return 1;
    const double x = readNumber(s), y = readNumber(s);
    if (s.is3D) readLine(s);
    expectRecordEnd(s);
    const MiPart* p = CurrentPart(s);
    const int64_t index = int64_t(id) - (p ? p->firstPointId : 0);
    if (!p || !s.drawing.points || index < 0 || index >= s.drawing.pointCapacity) {
        mi_RecordFault(s);
        return 0;
    }
    // Points are stored already moved by the instance transform. Records that find them through
    // mi_PointById must not transform them again, unlike leaders and frames, which carry their own
    // coordinates. A repeated id overwrites the earlier point.
    s.drawing.points[index] = mi_InstanceTransform(s, x, y);
    s.drawing.pointSet[index] = 1;
    return 0;
}

// The point marks, boundaries and hatch state belong to one part, so they are cleared before the
// count is looked at. Even a part with no points must not find those of the part before it.
int32_t mi_PointSection(MiReadState& s) {
    if (s.drawing.pointSet) std::memset(s.drawing.pointSet, 0, size_t(s.drawing.pointCapacity));
    s.drawing.boundaryCount = 0;
    mi_ResetHatchPart(s);
    const int32_t n = PartCount(s, 0);
    if (n <= 0) {
        readLine(s);
        return 0;
    }
    mi_StartSection(s, n);
    while (mi_NextRecord(s)) {
        if (mi_PointRecord(s) > 0) return 0;
    }
    return 0;
}

// ---- section 62 ----

int32_t mi_LineRecord(MiReadState& s) {
    int32_t id = 0;
    if (mi_OpenRecord(s, EEL_TYPE_LINE, &id) <= 0) return 0;
    const int32_t a = readInt(s), b = readInt(s);
    expectRecordEnd(s);
    MiPoint ends[2];
    const bool found = mi_PointById(s, a, &ends[0]) && mi_PointById(s, b, &ends[1]);
    // The boundary entry is kept before the test below, so an area that names this line still
    // finds its id and end point ids when a point was not found.
    KeepBoundary(s, id, 2, a, b, kMiShapeLine, found ? ends : nullptr, 2);
    if (!found) return 0;
    const MiPoint p = ends[0], q = ends[1];
    s.templ.u.line.start = Along(s, p);
    s.templ.u.line.end = Along(s, q);
    return mi_AddElement(s, &s.templ);
}

// A line without ends, given by one point and a direction (u, v), is cut at the drawing's limits.
int32_t mi_ConstructionLine(MiReadState& s) {
    int32_t id = 0;
    if (mi_OpenRecord(s, EEL_TYPE_LINE, &id, false) < 0) return 0;
    const int32_t a = readInt(s);
    const double u = readNumber(s), v = readNumber(s);
    expectRecordEnd(s);
    s.currentLayer = s.constructionLayer;
    MiPoint p;
    if (!mi_PointById(s, a, &p)) return 0;
    double angle;
    // A direction with almost no u is taken as upright before v / u could divide by zero.
    // Otherwise the angle lies between -90 and 90, so (u, v) and (-u, -v) give the same line.
    if (std::fabs(u) < 0.00001) angle = 90;
    else if (std::fabs(v) < 0.00001) angle = 0;
    else angle = std::atan(v / u) / kMiDegree;
    const double c = std::cos(angle * kMiDegree), sn = std::sin(angle * kMiDegree);
    MiPoint from, to;
    // Steep lines are cut at the lower and upper limits and flat ones at the left and right, so
    // the divisor stays at about 0.7 or more. Through (2,1) with direction (1,2) and y limits 0
    // and 10, c / sn is 0.5 and the ends are (1.5, 0) and (6.5, 10).
    if (std::fabs(angle) >= 45) {
        from = {p.x + (s.yMin - p.y) * c / sn, s.yMin};
        to = {p.x + (s.yMax - p.y) * c / sn, s.yMax};
    } else {
        from = {s.xMin, p.y + (s.xMin - p.x) * sn / c};
        to = {s.xMax, p.y + (s.xMax - p.x) * sn / c};
    }
    s.templ.u.line.start = Along(s, from);
    s.templ.u.line.end = Along(s, to);
    return mi_AddElement(s, &s.templ);
}

int32_t mi_ArcRecord(MiReadState& s) {
    int32_t id = 0;
    if (mi_OpenRecord(s, EEL_TYPE_ARC, &id) <= 0) return 0;
    const int32_t ic = readInt(s), is = readInt(s), ie = readInt(s);
    const int32_t direction = readInt(s);
    expectRecordEnd(s);
    MiPoint c, st, en;
    if (!mi_PointById(s, ic, &c) || !mi_PointById(s, is, &st) || !mi_PointById(s, ie, &en)) {
        KeepBoundary(s, id, 3, is, ie);
        return 0;
    }
    // An end point on the centre has no direction. The centre then moves halfway to the start:
    // centre and end (0,0) with start (4,0) give centre (2,0), radius 2 and a half circle from 0
    // to 180 degrees.
    if (en.x == c.x && en.y == c.y) c = Mid(c, st);
    const double rs = Distance(c, st), re = Distance(c, en);
    double a0 = mi_AngleAround(c, st), a1 = mi_AngleAround(c, en);
    const MiTransform* t = mi_InstanceLink(s, false);
    const MiTransform* pt = mi_InstanceLink(s, true);
    if (direction == 1 || t->t[0] * t->t[4] < 0 || pt->t[0] * pt->t[4] < 0) std::swap(a0, a1);
    EEL_ARC& arc = s.templ.u.arc;
    // Equal angles mean a full circle, written as 0 to 360 so that the element is not empty.
    if (a0 == a1) {
        const MiPoint circle[2] = {c, en};
        KeepBoundary(s, id, 3, is, ie, kMiShapeCircle, circle, 2);
        a0 = 0;
        a1 = 360;
    } else {
        double sweep = a1 - a0;
        if (sweep < 0) sweep += 360;
        // Finds out whether the angles were exchanged by computing the start angle again. The
        // exact comparison works because the same call gave the first value and because this
        // branch has a0 and a1 different.
        const bool swapped = a0 != mi_AngleAround(c, st);
        const MiPoint from = swapped ? en : st, to = swapped ? st : en;
        // Less than half a degree: its two end points alone.
        const MiPoint arcPoints[3] = {c, from, to};
        if (sweep < 0.5) KeepBoundary(s, id, 3, is, ie, kMiShapeLine, arcPoints + 1, 2);
        else KeepBoundary(s, id, 3, is, ie, kMiShapeArc, arcPoints, 3);
        // So short an arc stays available as a boundary but adds no element to the page.
        if (sweep < 0.5) return 0;
    }
    arc.centre = Along(s, c);
    arc.radius = EEL_POINT{mi_Saturate(mi_LengthX(s, re)), mi_Saturate(mi_LengthY(s, rs))};
    // Millionths of a degree, the unit mi_StrokeArc takes: 90 degrees is stored as 90000000.
    arc.startAngle = mi_Saturate(std::round(a0 * 1e6));
    arc.endAngle = mi_Saturate(std::round(a1 * 1e6));
    return mi_AddElement(s, &s.templ);
}

int32_t mi_FilletRecord(MiReadState& s) { return mi_ArcRecord(s); }

// A construction circle gives its radius as a number, goes on the construction layer and keeps no
// boundary. An ordinary one gives a point on its rim, and its boundary is kept even when a point
// was not found.
int32_t mi_CircleRecord(MiReadState& s, bool construction) {
    int32_t id = 0;
    if (mi_OpenRecord(s, EEL_TYPE_ELLIPSE, &id, !construction) <= 0) return 0;
    const int32_t ic = readInt(s);
    double radius = 0;
    MiPoint c, q;
    bool ok;
    if (construction) {
        radius = readNumber(s);
        expectRecordEnd(s);
        s.currentLayer = s.constructionLayer;
        ok = mi_PointById(s, ic, &c);
    } else {
        const int32_t iq = readInt(s);
        expectRecordEnd(s);
        ok = mi_PointById(s, ic, &c) && mi_PointById(s, iq, &q);
        const MiPoint rim[2] = {c, q};
        KeepBoundary(s, id, 2, ic, iq, kMiShapeCircle, ok ? rim : nullptr, 2);
        if (ok) radius = Distance(c, q);
    }
    if (!ok) return 0;
    const EEL_POINT centre = Along(s, c);
    s.templ.u.ellipse.centre = centre;
    s.templ.u.ellipse.corner =
        EEL_POINT{mi_Saturate(centre.x + mi_LengthX(s, radius)), mi_Saturate(centre.y + mi_LengthY(s, radius))};
    return mi_AddElement(s, &s.templ);
}

int32_t mi_SplineRecord(MiReadState& s) {
    int32_t id = 0;
    const int32_t opened = mi_OpenRecord(s, EEL_TYPE_POLYLINE, &id, false);
    if (opened < 0) return 0;
    const bool drawn = opened > 0;
    int32_t n = readInt(s);
    skipLines(s, 3);
    // The points themselves go to the scratch block's second half while they are read.
    const int32_t limit = kMiScratchPoints / 8;
    // The second half of the block has room for kMiScratchPoints / 4 drawing points, twice the
    // limit. The stroked curve has 2 * kept - 1 points, so it fits in the first half without
    // reaching the points it is made from.
    auto* pts = reinterpret_cast<MiPoint*>(s.scratch + kMiScratchPoints / 2);
    // The extra points are still read, to stay in step with the file, but just the first ones up
    // to the limit shape the curve.
    if (n > limit) {
        mi_CutFault(s);
    }
    int32_t kept = 0, first = 0, last = 0;
    bool missing = false;
    for (int32_t i = 0; i < n && !s.eof; i++) {
        readLine(s);
        if (mi_LineBegins(s.line, "|~")) break;
        const int32_t pid = readInt(s);
        if (i == 0) first = pid;
        last = pid;
        MiPoint p;
        // One point not found is enough to drop the curve, since the polynomial would bend
        // differently without it; the boundary is still kept.
        if (!mi_PointById(s, pid, &p)) missing = true;
        else if (kept < limit) pts[kept++] = p;
    }
    // A record that ended early has already consumed its closing line; skipping again would
    // swallow the next record.
    if (!mi_LineBegins(s.line, "|~")) skipRecord(s);
    if (!drawn || missing || kept < 2) {
        KeepBoundary(s, id, n, first, last);
        return 0;
    }
    // Stroked: each point and the midpoint of each span on the polynomial through the points.
    auto* out = reinterpret_cast<MiPoint*>(s.scratch);
    int32_t m = 0;
    for (int32_t i = 0; i + 1 < kept; i++) {
        const MiPoint a = pts[i], b = pts[i + 1];
        out[m++] = a;
        const double x = (a.x + b.x) / 2;
        const int32_t w = kept < kNevilleWindow ? kept : kNevilleWindow;
        // Centres the window on the span: with 16 points it runs from i - 7 to i + 8. Near the
        // ends it is shifted, not shortened. With 20 points, span 1 starts at 0 instead of -6 and
        // span 18 at 4 instead of 11.
        int32_t lo = i - w / 2 + 1;
        if (lo < 0) lo = 0;
        if (lo + w > kept) lo = kept - w;
        double y = 0;
        const double rise = std::fabs(b.y - a.y);
        // The value must lie between the heights of the two ends, otherwise the straight midpoint
        // is used. Between heights 0 and 4 a value of 5 is more than 4 away from the first, so y
        // becomes 2. This holds back the swings of a high degree polynomial and covers points that
        // share an x.
        if (!Neville(pts + lo, w, x, &y) || std::fabs(y - a.y) > rise || std::fabs(y - b.y) > rise) y = (a.y + b.y) / 2;
        out[m++] = MiPoint{x, y};
    }
    out[m++] = pts[kept - 1];
    // This must come before the conversion below, which overwrites the drawing points.
    KeepBoundary(s, id, n, first, last, kMiShapePoints, out, m);
    // out (16 bytes a point) overlaps the scratch's first half only: convert in place from
    // the front, each work point (8 bytes) landing before the drawing point it came from.
    for (int32_t i = 0; i < m; i++) {
        // The copy is needed because the first work point is written over the first drawing point.
        const MiPoint p = out[i];
        s.scratch[i] = mi_ToWork(s, p.x, p.y);
    }
    s.templ.u.polyline.points = s.scratch;
    s.templ.u.polyline.pointCount = uint32_t(m);
    return mi_AddElement(s, &s.templ);
}

int32_t mi_BSplineRecord(MiReadState& s) {
    int32_t id = 0;
    const int32_t opened = mi_OpenRecord(s, EEL_TYPE_POLYLINE, &id, false);
    if (opened < 0) return 0;
    const bool drawn = opened > 0;
    const int32_t k = readInt(s);
    const int32_t closed = readInt(s);
    const double t0 = readNumber(s), t1 = readNumber(s);
    skipLines(s, 2);
    const int32_t n = readInt(s);
    // The three tables are static, so their contents outlive a call and two calls must not run at
    // once.
    static MiPoint control[kKnots + 1];
    static double knots[kKnots + 1];
    static double basis[kKnots + 1][kOrder + 1];
    // k is the order, one more than the degree, so a cubic has k = 4. A refused record is still
    // read to its end, which is why the loops below check the index before storing.
    bool refused = k < 1 || k > kOrder || n < 1 || n > kKnots;
    bool missing = false;
    int32_t first = 0, last = 0;
    for (int32_t i = 0; i < n && !s.eof; i++) {
        const int32_t pid = readInt(s);
        if (mi_LineBegins(s.line, "|~")) break;
        if (i == 0) first = pid;
        last = pid;
        MiPoint p{};
        if (!mi_PointById(s, pid, &p)) missing = true;
        if (i <= kKnots) control[i] = p;
    }
    const int32_t m = readInt(s);
    if (m < 1 || m > kKnots) refused = true;
    for (int32_t i = 0; i < m && !s.eof; i++) {
        const double v = readNumber(s);
        if (mi_LineBegins(s.line, "|~")) break;
        if (i <= kKnots) knots[i] = v;
    }
    const int32_t segments = readInt(s);
    if (!mi_LineBegins(s.line, "|~")) skipRecord(s);
    // A curve of order k with n control points needs n + k knots: four points of order 4 need
    // eight. Too few knots drop the curve without the fault that a refused size records.
    if (refused || !drawn || missing || n + k > m) KeepBoundary(s, id, n, first, last);
    if (refused) {
        mi_CutFault(s);
        return 0;
    }
    if (!drawn || missing || n + k > m) return 0;
    int32_t steps = closed ? 50 : segments < 20 ? 25 : segments;
    if (steps > kMiScratchPoints - 2) steps = kMiScratchPoints - 2;
    auto* out = reinterpret_cast<MiPoint*>(s.scratch + kMiScratchPoints / 2);
    // Drawing points take twice the room of work points, so the second half of the block holds
    // this many.
    const int32_t cap = kMiScratchPoints / 4;
    int32_t count = 0;
    // Stops one short of the cap to leave room for the closing point added after the loop.
    for (int32_t i = 0; i <= steps && count < cap - 1; i++) {
        const double t = t0 + (t1 - t0) * i / steps;
        // Order 1 is 1 on the knot interval that holds t and 0 elsewhere. The intervals are open
        // on the right, so at the last knot no interval matches, the sum stays at (0,0) and the
        // sample is dropped. The curve's end is added after the loop instead.
        for (int32_t j = 0; j + 1 < m; j++) basis[j][1] = knots[j] <= t && t < knots[j + 1] ? 1.0 : 0.0;
        for (int32_t o = 2; o <= k; o++)
            for (int32_t j = 0; j + o < m; j++) {
                // Cox-de Boor recursion: each order blends two neighbours of the order below.
                // Repeated knots give a zero difference, and that term counts as 0. For knots 0,
                // 1, 2 at t = 0.5 the order 2 value of j = 0 is 0.5 * 1 + 1.5 * 0 = 0.5.
                const double d1 = knots[j + o - 1] - knots[j], d2 = knots[j + o] - knots[j + 1];
                const double a = d1 != 0 ? (t - knots[j]) / d1 * basis[j][o - 1] : 0;
                const double b = d2 != 0 ? (knots[j + o] - t) / d2 * basis[j + 1][o - 1] : 0;
                basis[j][o] = a + b;
            }
        MiPoint p{0, 0};
        for (int32_t j = 0; j < n; j++) {
            p.x += basis[j][k] * control[j].x;
            p.y += basis[j][k] * control[j].y;
        }
        if (p.x != 0 && p.y != 0 && std::isfinite(p.x) && std::isfinite(p.y)) out[count++] = p;
    }
    if (count == 0) {
        KeepBoundary(s, id, n, first, last);
        return 0;
    }
    // A closed curve returns to its first sample, an open one ends on its last control point. The
    // test for count 0 above makes sure that out[0] exists.
    out[count++] = closed ? out[0] : control[n - 1];
    KeepBoundary(s, id, n, first, last, kMiShapePoints, out, count);
    // The work points fill at most the first quarter of the block, so they do not reach the
    // drawing points in its second half.
    for (int32_t i = 0; i < count; i++) s.scratch[i] = mi_ToWork(s, out[i].x, out[i].y);
    s.templ.u.polyline.points = s.scratch;
    s.templ.u.polyline.pointCount = uint32_t(count);
    return mi_AddElement(s, &s.templ);
}

namespace {

int32_t PolylineRecord(MiReadState& s) {
    int32_t id = 0;
    if (mi_OpenRecord(s, EEL_TYPE_POLYLINE, &id, false) < 0) return 0;
    readLine(s);
    const int32_t n = readInt(s);
    int32_t first = 0, last = 0, kept = 0;
    // Start of this record's points in the shared shape pool, noted before the loop adds to it.
    const int32_t at = s.drawing.shapeCount;
    bool pooled = s.boundaryListsKept;
    for (int32_t i = 0; i < n && !s.eof; i++) {
        const int32_t pid = readInt(s);
        if (mi_LineBegins(s.line, "|~")) break;
        readLine(s);
        if (i == 0) first = pid;
        last = pid;
        MiPoint p;
        // A point not found is left out and the polyline goes on with the rest, unlike a spline,
        // which is dropped whole.
        if (!mi_PointById(s, pid, &p)) continue;
        if (kept < kMiScratchPoints) s.scratch[kept++] = Along(s, p);
        // After one failed addition nothing more is pooled, and the boundary is kept with -1 in
        // place of a pool position, so a partial list is not taken for the whole.
        if (pooled && mi_PoolPoints(s, &p, 1) < 0) pooled = false;
    }
    s.templ.u.polyline.pointCount = uint32_t(kept);
    if (!mi_LineBegins(s.line, "|~")) expectRecordEnd(s);
    mi_KeepBoundaryFromPool(s, id, n, first, last, pooled ? at : -1);
    return 0;
}

}  // namespace

int32_t mi_MarkerRecord(MiReadState& s) {
    const int32_t id = readInt(s);
    if (acceptId(s, id) != 0) return 0;
    const uint32_t colour = mi_Colour(readInt(s));
    const int32_t type = readInt(s);
    readLine(s);
    mi_ReadLayerLines(s);
    const int32_t n = readInt(s);
    const double w = std::fabs(s.xMax - s.xMin) * s.drawingScale, f = s.drawingScale;
    double g;
    if (w > 44) g = f * 0.125;
    else if (f != 1) g = f / (44 - w);
    else g = 0.2 / (44 - w);
    // Strokes are given in units of the marker size g around the point. The diagonal ends lie at
    // 0.7, close to the root of one half, so slanted strokes are about as long as upright ones.
    static const double k7 = double(0.7f);
    struct Stroke {
        double x1, y1, x2, y2;
    };
    static const Stroke kPlus[] = {{1, 0, -1, 0}, {0, 1, 0, -1}};
    static const Stroke kStar[] = {{1, 0, -1, 0}, {k7, k7, -k7, -k7}, {-k7, k7, k7, -k7}};
    static const Stroke kCross[] = {{k7, k7, -k7, -k7}, {-k7, k7, k7, -k7}};
    static const Stroke kTriangle[] = {{k7, -k7, 0, 1}, {0, 1, -k7, -k7}, {-k7, -k7, k7, -k7}};
    static const Stroke kSquare[] = {{k7, -k7, k7, k7}, {k7, k7, -k7, k7}, {-k7, k7, -k7, -k7}, {-k7, -k7, k7, -k7}};
    static const Stroke kDiamond[] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
    const Stroke* strokes = nullptr;
    int32_t count = 0;
    switch (type) {
    case 2: strokes = kPlus, count = 2; break;
    case 3: strokes = kStar, count = 3; break;
    case 5: strokes = kCross, count = 2; break;
    case 6: strokes = kTriangle, count = 3; break;
    case 7: strokes = kSquare, count = 4; break;
    case 8: strokes = kDiamond, count = 4; break;
    default: break;
    }
    // A type out of range is a fault, but its points are still read. Types 0, 4 and 9 have no
    // strokes and become circles below; type 1 draws nothing.
    if (type > 9 || type < 0) mi_CutFault(s);
    int32_t status = 0;
    for (int32_t i = 0; i < n && !s.eof && status == 0; i++) {
        const int32_t pid = readInt(s);
        // The closing line has been read already, so the end check after the loop must not run.
        if (mi_LineBegins(s.line, "|~")) return 0;
        MiPoint p;
        if (!mi_PointById(s, pid, &p)) continue;
        for (int32_t k = 0; k < count && status == 0; k++)
            status = mi_AddLine(s, {p.x + g * strokes[k].x1, p.y + g * strokes[k].y1},
                                {p.x + g * strokes[k].x2, p.y + g * strokes[k].y2}, colour, false);
        // Type 4 is a circle of the full marker size; types 0 and 9 are dots of a tenth of it.
        if (type == 0 || type == 4 || type == 9) status = mi_AddCircle(s, p, type == 4 ? g : g * 0.1, colour, false);
    }
    if (status == 0) expectRecordEnd(s);
    return status;
}

// Each record is chosen by its keyword, and an unknown one is skipped whole. A non-zero result,
// such as a failed mi_AddElement, ends the section and goes to the caller.
int32_t mi_GeometrySection(MiReadState& s) {
    mi_StartSection(s, PartCount(s, 1));
    while (mi_NextRecord(s)) {
        const char* k = s.line;
        int32_t r = 0;
        if (mi_Keyword4(k, "LIN") || mi_Keyword4(k, "CHA")) r = mi_LineRecord(s);
        else if (mi_Keyword4(k, "CLIN")) r = mi_ConstructionLine(s);
        else if (mi_Keyword4(k, "ARC")) r = mi_ArcRecord(s);
        else if (mi_Keyword4(k, "FIL")) r = mi_FilletRecord(s);
        else if (mi_Keyword4(k, "CIR")) r = mi_CircleRecord(s, false);
        else if (mi_Keyword4(k, "CCIR")) r = mi_CircleRecord(s, true);
        else if (mi_Keyword4(k, "SPL")) r = mi_SplineRecord(s);
        else if (mi_Keyword4(k, "BSPL")) r = mi_BSplineRecord(s);
        else if (mi_Keyword4(k, "PLN")) r = PolylineRecord(s);
        else if (mi_Keyword4(k, "PMA")) r = mi_MarkerRecord(s);
        else skipRecord(s);
        if (r != 0) return r;
    }
    return 0;
}

// ---- section 63 ----

int32_t mi_ContourRecord(MiReadState& s) {
    int32_t id = 0;
    if (mi_OpenRecord(s, EEL_TYPE_POLYLINE, &id, false) < 0) return 0;
    return mi_ContourList(s, id);
}

int32_t mi_ContourSection(MiReadState& s) {
    mi_StartSection(s, PartCount(s, 2));
    while (mi_NextRecord(s)) {
        // The result of a contour is not looked at, so the section reads on after one that fails,
        // unlike geometry and leaders.
        if (mi_Keyword3(s.line, "COC")) mi_ContourRecord(s);
        else skipRecord(s);
    }
    return 0;
}

// ---- section 71 ----

namespace {

int32_t LeaderRecord(MiReadState& s) {
    int32_t id = 0;
    if (mi_OpenRecord(s, EEL_TYPE_ARROW, &id, false) < 0) return 0;
    const uint32_t colour = s.templ.u.arrow.colour;
    const int32_t b = readInt(s);
    double d = readNumber(s);
    const int32_t n = readInt(s);
    auto* pts = reinterpret_cast<MiPoint*>(s.scratch + kMiScratchPoints / 2);
    const int32_t cap = kMiScratchPoints / 4;
    int32_t kept = 0, status = 0;
    int32_t previousFlag = 1;
    for (int32_t i = 0; i < n && !s.eof && status == 0; i++) {
        const double x = readNumber(s);
        if (mi_LineBegins(s.line, "|~")) break;
        const double y = readNumber(s);
        const int32_t flag = readInt(s);
        const MiPoint p = mi_InstanceTransform(s, x, y);
        // The flag of the point before decides: 0 draws a line to this point, any other value
        // leaves a gap. One leader can therefore have several separate shafts.
        if (kept > 0 && previousFlag == 0) status = mi_AddLine(s, pts[kept - 1], p, colour, true);
        if (kept < cap) pts[kept++] = p;
        else mi_CutFault(s);
        previousFlag = flag;
    }
    if (!mi_LineBegins(s.line, "|~")) skipRecord(s);
    if (status != 0 || kept < 2) return status;
    // The head sits on the last point kept and follows the direction from the point before it,
    // whether or not a shaft joins the two. At least two points are needed for that direction.
    const MiPoint tip = pts[kept - 1], from = pts[kept - 2];
    const double length = d * s.defaultMarkSize;
    const double dx = tip.x - from.x, dy = tip.y - from.y, l = std::hypot(dx, dy);
    const double ux = l > 0 ? dx / l : 1, uy = l > 0 ? dy / l : 0;
    switch (b) {
    case 1: case 5: return mi_AddArrow(s, from, tip, length, colour, b == 1);
    case 2: return mi_AddCircle(s, tip, length / 4, colour, true);
    // A stroke along the leader that runs past the tip: with tip (10,0), direction positive x and
    // length 2 it goes from (8,0) to (11,0).
    case 3: return mi_AddLine(s, {tip.x - ux * length, tip.y - uy * length}, {tip.x + ux * length / 2, tip.y + uy * length / 2}, colour, false);
    case 4: {
        const double a = s.sizeFactor != 0 ? length / s.sizeFactor : length;
        const double half = a * std::tan(30 * kMiDegree);
        const MiPoint apex{tip.x - ux * a, tip.y - uy * a};
        // An equilateral triangle with its base centred on the tip and its apex pointing back
        // along the leader. The first corner is repeated to close the outline.
        const MiPoint tri[4] = {apex, {tip.x - uy * half, tip.y + ux * half}, {tip.x + uy * half, tip.y - ux * half}, apex};
        EEL_OBJECT e = mi_FreshElement(s, EEL_TYPE_POLYGON);
        for (int32_t i = 0; i < 4; i++) s.scratch[i] = Along(s, tri[i]);
        e.u.polygon.points = s.scratch;
        e.u.polygon.pointCount = 4;
        e.u.polygon.area.lineColour = e.u.polygon.area.fillColour = colour;
        e.u.polygon.area.areaFlags = 1;
        return mi_AddElement(s, &e);
    }
    default: return 0;
    }
}

int32_t FrameRecord(MiReadState& s) {
    int32_t id = 0;
    if (mi_OpenRecord(s, EEL_TYPE_POLYLINE, &id, false) < 0) return 0;
    MiPoint c[4];
    for (MiPoint& p : c) {
        const double x = readNumber(s), y = readNumber(s);
        p = mi_InstanceTransform(s, x, y);
    }
    const int32_t kind = readInt(s);
    // The corners have been through the instance transform, so the radius needs the instance's
    // scale to match them.
    const double r = readNumber(s) * s.instanceScale;
    expectRecordEnd(s);
    auto* out = reinterpret_cast<MiPoint*>(s.scratch + kMiScratchPoints / 2);
    int32_t n = 0;
    auto add = [&](MiPoint p) { out[n++] = p; };
    auto arc = [&](MiPoint centre, double a0, double a1) {
        // Seventeen points for each arc, both ends included. The longest outline, with four
        // rounded corners, has 4 * 17 + 1 = 69 points.
        for (int32_t i = 0; i <= 16; i++) {
            const double a = a0 + (a1 - a0) * i / 16;
            add({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
        }
    };
    const double side = std::atan2(c[1].y - c[0].y, c[1].x - c[0].x);
    const double angle = std::fabs(c[1].y - c[0].y) > 0.001 && std::fabs(c[1].x - c[0].x) > 0.001 ? side : 0;
    // u points along the frame's first side and v is u turned 90 degrees counter-clockwise; for
    // corners listed counter-clockwise, v points into the frame from that side.
    const MiPoint u{std::cos(angle), std::sin(angle)}, v{-u.y, u.x};
    auto push = [&](MiPoint p, MiPoint dir, double k) { return MiPoint{p.x + dir.x * k, p.y + dir.y * k}; };
    // A zero radius or an unknown kind gives the plain four sided frame, closed by its first
    // corner.
    if (r == 0 || kind < 1 || kind > 4) {
        for (const MiPoint& p : c) add(p);
        add(c[0]);
    } else if (kind == 1) {
        // Half circles over the two short sides.
        const MiPoint m1 = Mid(c[1], c[2]), m2 = Mid(c[3], c[0]);
        arc(m1, angle - M_PI / 2, angle + M_PI / 2);
        arc(m2, angle + M_PI / 2, angle + 3 * M_PI / 2);
        add(out[0]);
    } else if (kind == 2) {
        // Centres of the corner arcs, moved in by r along both sides. For corners (0,0), (10,0),
        // (10,4), (0,4) and r = 1 they are (1,1), (9,1), (9,3) and (1,3), and the first arc runs
        // from (0,1) to (1,0). The straight sides come from joining one arc's end to the next
        // one's start.
        const MiPoint inner[4] = {push(push(c[0], u, r), v, r), push(push(c[1], u, -r), v, r),
                                  push(push(c[2], u, -r), v, -r), push(push(c[3], u, r), v, -r)};
        arc(inner[0], angle + M_PI, angle + 3 * M_PI / 2);
        arc(inner[1], angle - M_PI / 2, angle);
        arc(inner[2], angle, angle + M_PI / 2);
        arc(inner[3], angle + M_PI / 2, angle + M_PI);
        add(out[0]);
    } else if (kind == 3) {
        add(c[0]), add(c[1]), add(c[2]);
        // The side between the third and fourth corners gets a peak: for corners (0,0), (10,0),
        // (10,4), (0,4) and r = 1 it lies at (5,5). Kind 4 adds a second one at (5,-1) on the
        // opposite side.
        add(push(Mid(c[2], c[3]), v, r));
        add(c[3]), add(c[0]);
    } else {
        add(c[0]);
        add(push(Mid(c[0], c[1]), v, -r));
        add(c[1]), add(c[2]);
        add(push(Mid(c[2], c[3]), v, r));
        add(c[3]), add(c[0]);
    }
    for (int32_t i = 0; i < n; i++) s.scratch[i] = Along(s, out[i]);
    s.templ.u.polyline.points = s.scratch;
    s.templ.u.polyline.pointCount = uint32_t(n);
    // Replaces whatever line style mi_OpenRecord left in the template with the first dash style.
    s.templ.u.polyline.line.lineStyle = uint32_t(s.drawing.dashStyles[0]);
    return mi_AddElement(s, &s.templ);
}

}  // namespace

// Leaders, frames and hatches share one section and one record count. A non-zero result from any
// of the three ends the section, so the records after it are not read here.
int32_t mi_LeaderSection(MiReadState& s) {
    mi_StartSection(s, PartCount(s, 3));
    while (mi_NextRecord(s)) {
        int32_t r = 0;
        if (mi_Keyword3(s.line, "LED")) r = LeaderRecord(s);
        else if (mi_Keyword3(s.line, "BAL")) r = FrameRecord(s);
        else if (mi_Keyword3(s.line, "HAT")) r = mi_HatchRecord(s);
        else skipRecord(s);
        if (r != 0) return r;
    }
    return 0;
}
