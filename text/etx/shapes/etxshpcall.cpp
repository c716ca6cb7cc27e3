// Callout leaders of one to three segments with their accent bars, and the bent and curved
// connectors: segments are lines of an extent moved to their start, arrowheads only at the
// free ends, curved pieces quarter arcs where they are large enough to show as one.
#include "etxshpcall.h"

#include "etxoshp.h"

#include <algorithm>
#include <cmath>

namespace etx {

namespace {

constexpr double kDeg = 57.29577951654373;

int32_t Trunc(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -2147483647.0, 2147483647.0));
}

struct Pt {
    int32_t x, y;
};

// What a leader or connector draws with.
struct Pen {
    EtxObject* o;
    ShapeObject* s;
    const EtxShapeOutput* out;
    EEL_OBJECT* group;
    int32_t factor;
    double k;  // twips to element units
};

bool MakePen(EtxObject* o, const EtxShapeOutput* out, EEL_OBJECT* group, Pen* p) {
    ShapeObject* s = ShapeOf(o);
    if (!s || !s->line || !group) return false;
    const int32_t f = out && out->resolution > 0 ? out->resolution : 1;
    *p = Pen{o, s, out, group, f, f * kShapeK};
    return true;
}

// Adjust value i (0-based) as a point coordinate along `size`; `fallback` when unset.
int32_t Adjusted(const ShapeObject* s, int32_t i, int32_t size, int32_t fallback) {
    if (!s->adjust || uint32_t(s->adjust->values[i]) == 0xFFFFFFFFu) return fallback;
    // 64 bits: a value from the file times a box side overflows 32.
    return etxoshp_ClampCoord(int64_t(s->adjust->values[i]) * size / 21600);
}

void Place(const Pen& p, EEL_OBJECT* e, Pt at) {
    if (at.x || at.y) EEL_MoveObject(nullptr, e, Trunc(at.x * p.k), Trunc(at.y * p.k));
    EEL_CalcObjectMer(nullptr, e);
    EEL_AppendObject(p.group, e);
}

enum : int32_t { kStart = 1, kEnd = 2 };

// A line of extent (dx, dy) carrying the heads of `heads` that the shape has (the others set
// aside while it is made), moved to `at`. A headed line without length takes (1, 0) when
// `unit` says so, so that its head has a direction.
EEL_OBJECT* Line(const Pen& p, Pt at, int64_t dx, int64_t dy, int32_t heads, bool unit, bool place = true) {
    ShapeLine& l = *p.s->line;
    const int32_t sk = l.startArrowhead, ek = l.endArrowhead;
    if (!(heads & kStart)) l.startArrowhead = 0;
    if (!(heads & kEnd)) l.endArrowhead = 0;
    const int32_t x = etxoshp_ClampCoord(dx), y = etxoshp_ClampCoord(dy);
    EEL_OBJECT* e = nullptr;
    if (l.startArrowhead || l.endArrowhead) {
        const bool empty = x == 0 && y == 0;
        if (!empty || unit) e = etxshp_ArrowLine(p.o, p.out, empty ? 1 : x, empty ? 0 : y, nullptr, 0);
    }
    if (!e) e = etxshp_PlainLine(p.o, p.out, x, y, nullptr);
    l.startArrowhead = sk, l.endArrowhead = ek;
    if (e && place) Place(p, e, at);
    return e;
}

// A segment from a to b.
void Segment(const Pen& p, Pt a, Pt b, int32_t heads, bool unit) {
    Line(p, a, int64_t(b.x) - a.x, int64_t(b.y) - a.y, heads, unit);
}

// A polyline of segments with the start head on segment `startAt` and the end head on the
// last one; plain throughout when the shape has neither head.
void Polyline(const Pen& p, const Pt* pts, int32_t n, int32_t startAt) {
    const bool headed = p.s->line->startArrowhead || p.s->line->endArrowhead;
    for (int32_t i = 0; i + 1 < n; ++i) {
        int32_t heads = 0;
        if (headed && i == startAt) heads |= kStart;
        if (headed && i == n - 2) heads |= kEnd;
        Segment(p, pts[i], pts[i + 1], heads, true);
    }
}

bool Lined(const ShapeObject* s) { return s && s->line && s->typeInfo && s->typeInfo->fLine; }

struct Factor {
    double x, y;
};

// The leader from the points (adjust pairs from value 1 on, defaults as factors of w and h)
// and the accent bar at point `accentAt` (-1 none).
int32_t Leader(EtxObject* o, int32_t w, int32_t h, const EtxShapeOutput* out, EEL_OBJECT* group, const Factor* d,
               int32_t n, int32_t accentAt) {
    ShapeObject* s = ShapeOf(o);
    Pen p{};
    if (!Lined(s) || !MakePen(o, out, group, &p)) return -1;
    Pt pts[4]{};
    for (int32_t i = 0; i < n; ++i)
        pts[i] = {Adjusted(s, 2 * i, w, Trunc(d[i].x * w)), Adjusted(s, 2 * i + 1, h, Trunc(d[i].y * h))};
    Polyline(p, pts, n, 0);
    if (accentAt >= 0) Line(p, Pt{pts[accentAt].x, 0}, 0, h, 0, false);
    return 0;
}

bool Accent(int32_t type) { return type == 44 || type == 45 || type == 50 || type == 51; }

// The point of a quarter arc's ellipse at a test angle, back in twips, relative to the box of
// its doubled extents.
Pt ArcPoint(const Pen& p, int32_t rx, int32_t ry, float degrees) {
    const EEL_POINT q = etxShapeEllipsePoint(2.0 * rx, 2.0 * ry, degrees, p.k);
    return {Trunc(q.x * kShapeInvK / p.factor), Trunc(q.y * kShapeInvK / p.factor)};
}

// Direction in degrees of (dx, dy) with y downward.
double Direction(double dx, double dy) { return std::atan2(dy, dx) * kDeg; }

// A quarter arc of radii (rx, ry) twips about `centre` from a0 to a1 degrees, drawn with the
// shape's line.
EEL_OBJECT* Arc(const Pen& p, Pt centre, int32_t rx, int32_t ry, int32_t a0, int32_t a1) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ARC);
    if (!e) return nullptr;
    EEL_ARC& a = e->u.arc;
    const ShapeLine& l = *p.s->line;
    a.line.width = {MPL_UNIT_TWIPS, 0, double(l.lineWidth)};
    a.line.colour = l.lineColor;
    a.line.lineStyle = uint32_t(l.lineDashing);
    a.arcFlags = (a.arcFlags & ~0x7F7u) | 8u;
    a.centre = {0, 0};
    // Radii as magnitudes: the angles already say which quarter is drawn.
    a.radius = {Trunc(std::abs(double(rx)) * p.k), Trunc(std::abs(double(ry)) * p.k)};
    a.startAngle = a0 * 1000000, a.endAngle = a1 * 1000000;
    Place(p, e, centre);
    return e;
}

// A head alone on a line of extent (ex, ey) turned about the origin by `tenths` and moved to `at`.
void TurnedHead(const Pen& p, int32_t head, int32_t ex, int32_t ey, int32_t tenths, Pt at) {
    const ShapeLine& l = *p.s->line;
    if (!(head == kStart ? l.startArrowhead : l.endArrowhead)) return;
    EEL_OBJECT* e = Line(p, at, ex, ey, head, false, false);
    if (!e) return;
    const EEL_POINT origin{0, 0};
    EEL_RotateObject(nullptr, e, &origin, tenths, 1);
    Place(p, e, at);
}

int32_t Half(int64_t v) { return Trunc(double(v) * 0.5); }

}  // namespace

int32_t etxCalloutOneSegment(EtxObject* o, int32_t w, int32_t h, const EtxShapeOutput* out, EEL_OBJECT* group) {
    static constexpr Factor d[] = {{-0.08, 1.135}, {-0.08, 0.135}};
    return Leader(o, w, h, out, group, d, 2, -1);
}

int32_t etxCallout1(EtxObject* o, int32_t w, int32_t h, const EtxShapeOutput* out, EEL_OBJECT* group) {
    static constexpr Factor d[] = {{-0.4, 1.135}, {-0.08, 0.135}};
    return Leader(o, w, h, out, group, d, 2, Accent(etxoshp_ShapeType(o)) ? 1 : -1);
}

int32_t etxCallout2(EtxObject* o, int32_t w, int32_t h, const EtxShapeOutput* out, EEL_OBJECT* group) {
    static constexpr Factor d[] = {{-0.4, 1.135}, {-0.175, 0.175}, {-0.08, 0.175}};
    return Leader(o, w, h, out, group, d, 3, Accent(etxoshp_ShapeType(o)) ? 2 : -1);
}

int32_t etxCallout3(EtxObject* o, int32_t w, int32_t h, const EtxShapeOutput* out, EEL_OBJECT* group) {
    // The second point's y is the box's height itself.
    static constexpr Factor d[] = {{1.08, 1.13}, {1.15, 1.0}, {1.15, 0.175}, {1.08, 0.175}};
    return Leader(o, w, h, out, group, d, 4, -1);
}

int32_t etxShapeCallout(EtxObject* o, int32_t geometry, int32_t w, int32_t h, const EtxShapeOutput* out,
                        EEL_OBJECT* group) {
    const int32_t t = etxoshp_ShapeType(o);
    if (geometry == 179) {
        if (t == 178 || t == 179) return etxCalloutOneSegment(o, w, h, out, group);
        if (t == 41 || t == 44) return etxCallout1(o, w, h, out, group);
        if (t == 42 || t == 45) return etxCallout2(o, w, h, out, group);
        if (t == 43 || t == 46) return etxCallout3(o, w, h, out, group);
    } else if (geometry == 1) {
        if (t == 47 || t == 50) return etxCallout1(o, w, h, out, group);
        if (t == 48 || t == 51) return etxCallout2(o, w, h, out, group);
        if (t == 49 || t == 52) return etxCallout3(o, w, h, out, group);
        if (t == 180 || t == 181) return etxCalloutOneSegment(o, w, h, out, group);
    }
    return -1;
}

// ---- bent connectors ----

namespace {

int32_t Bent(EtxObject* o, const EtxShapeOutput* out, EEL_OBJECT* group, const Pt* pts, int32_t n) {
    Pen p{};
    if (!MakePen(o, out, group, &p)) return -1;
    // A first segment without length passes the start head to the second.
    const bool empty = pts[0].x == pts[1].x && pts[0].y == pts[1].y;
    Polyline(p, pts, n, empty && n > 2 ? 1 : 0);
    return 0;
}

}  // namespace

int32_t etxBentConnector3(EtxObject* o, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group) {
    ShapeObject* s = ShapeOf(o);
    if (!s) return -1;
    const int32_t x = etxoshp_ShapeType(o) == 33 ? w : Adjusted(s, 0, w, Half(w));
    const Pt pts[] = {{0, 0}, {x, 0}, {x, h}, {w, h}};
    return Bent(o, out, group, pts, 4);
}

int32_t etxBentConnector4(EtxObject* o, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group) {
    ShapeObject* s = ShapeOf(o);
    if (!s) return -1;
    const int32_t x = Adjusted(s, 0, w, Half(w)), y = Adjusted(s, 1, h, Half(h));
    const Pt pts[] = {{0, 0}, {x, 0}, {x, y}, {w, y}, {w, h}};
    return Bent(o, out, group, pts, 5);
}

int32_t etxBentConnector5(EtxObject* o, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group) {
    ShapeObject* s = ShapeOf(o);
    if (!s) return -1;
    const int32_t x1 = Adjusted(s, 0, w, Half(w)), y = Adjusted(s, 1, h, Half(h)), x2 = Adjusted(s, 2, w, Half(w));
    const Pt pts[] = {{0, 0}, {x1, 0}, {x1, y}, {x2, y}, {x2, h}, {w, h}};
    return Bent(o, out, group, pts, 6);
}

// ---- curved connectors ----

int32_t etxCurvedConnector2(EtxObject* o, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group) {
    Pen p{};
    if (!MakePen(o, out, group, &p)) return -1;
    const float lw = float(p.s->line->lineWidth), fw = float(w), fh = float(h);
    // A box without width or height has no arc to draw.
    const bool arc = w != 0 && h != 0 && fw >= fh / fw * 20.0f + lw && fh >= fw / fh * 20.0f + lw;
    if (!arc) {
        Line(p, Pt{0, 0}, w, h, kStart | kEnd, false);
        return 0;
    }
    Arc(p, Pt{0, h}, w, h, 0, 90);
    const Pt s = ArcPoint(p, w, h, 85.0f), e = ArcPoint(p, w, h, 355.0f);
    // The arc's ends on the box of the doubled radii: (w, 0) at the start, (2w, h) at the end.
    const double as = Direction(double(s.x) - w, s.y), ae = Direction(double(e.x) - 2.0 * w, double(e.y) - h);
    TurnedHead(p, kStart, 1, 0, Trunc((360.0 - as) * 10.0), Pt{0, 0});
    TurnedHead(p, kEnd, 0, 1, Trunc((ae + 270.0) * 10.0), Pt{w, h});
    return 0;
}

int32_t etxCurvedConnector3(EtxObject* o, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group) {
    Pen p{};
    ShapeObject* s = ShapeOf(o);
    if (!MakePen(o, out, group, &p)) return -1;
    const int32_t x = Adjusted(s, 0, w, Half(w)), hy = Half(h);
    const int64_t small = int64_t(p.s->line->lineWidth) + 8;
    const Pt mid{x, hy};
    // First piece: (0, 0) to (x, h/2) about (0, h/2).
    if (std::llabs(int64_t(x)) < small) {
        Segment(p, Pt{0, 0}, mid, kStart, false);
    } else {
        Arc(p, Pt{0, hy}, x, hy, x < 0 ? 90 : 0, x < 0 ? 180 : 90);
        const Pt q = ArcPoint(p, x, hy, x < 0 ? 95.0f : 85.0f);
        const double a = Direction(double(q.x) - std::abs(double(x)), q.y);
        TurnedHead(p, kStart, 1, 0, Trunc((360.0 - a) * 10.0), Pt{0, 0});
    }
    // Second piece: (x, h/2) to (w, h) about (w, h/2).
    const int64_t rx = int64_t(w) - x;
    const bool beyond = x > w;
    if (std::llabs(rx) < small) {
        Segment(p, mid, Pt{w, h}, kEnd, false);
    } else {
        Arc(p, Pt{w, hy}, etxoshp_ClampCoord(rx), hy, beyond ? 270 : 180, beyond ? 360 : 270);
        const int32_t r = etxoshp_ClampCoord(std::llabs(rx));
        const Pt q = ArcPoint(p, r, hy, beyond ? 275.0f : 265.0f);
        const double a = Direction(double(q.x) - r, double(q.y) - 2.0 * std::abs(double(hy)));
        TurnedHead(p, kEnd, 0, 1, Trunc((360.0 - (90.0 - a)) * 10.0), Pt{w, h});
    }
    return 0;
}

namespace {

// One piece of a curved connector 4 or 5.
struct Piece {
    Pt from, to, centre;
    int32_t a0, a1;  // degrees of the quarter arc
    float test;      // degrees along the arc 5 degrees from a connector end; < 0 none
    bool both;       // both extents must be large enough, else only `byX` decides
    bool byX;
};

int32_t Curved(EtxObject* o, const EtxShapeOutput* out, EEL_OBJECT* group, const Piece* pieces, int32_t n) {
    Pen p{};
    if (!MakePen(o, out, group, &p)) return -1;
    ShapeLine& l = *p.s->line;
    const int32_t ek = l.endArrowhead;
    const int64_t small = int64_t(l.lineWidth) + 8;
    l.endArrowhead = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Piece& c = pieces[i];
        const bool first = i == 0, last = i == n - 1;
        if (last) l.endArrowhead = ek;
        const int64_t dx = int64_t(c.to.x) - c.from.x, dy = int64_t(c.to.y) - c.from.y;
        const bool big = c.both ? std::llabs(dx) >= small && std::llabs(dy) >= small
                                : (c.byX ? std::llabs(dx) : std::llabs(dy)) >= small;
        if (!big) {
            Segment(p, c.from, c.to, (first ? kStart : 0) | (last ? kEnd : 0), true);
            continue;
        }
        const int32_t rx = etxoshp_ClampCoord(std::llabs(dx)), ry = etxoshp_ClampCoord(std::llabs(dy));
        Arc(p, c.centre, rx, ry, c.a0, c.a1);
        if (c.test < 0) continue;
        // The connector's end relative to the box of the doubled extents, and the chord from
        // it to the arc's point at the test angle.
        const Pt corner{c.centre.x - rx, c.centre.y - ry};
        const Pt end = first ? c.from : c.to;
        const Pt q = ArcPoint(p, rx, ry, c.test);
        const double a = std::trunc(Direction(double(q.x) - (int64_t(end.x) - corner.x),
                                              double(q.y) - (int64_t(end.y) - corner.y)));
        if (first) TurnedHead(p, kStart, 1, 0, Trunc((360.0 - a) * 10.0), Pt{0, 0});
        if (last) TurnedHead(p, kEnd, 1, 0, Trunc((180.0 - a) * 10.0), c.to);
    }
    l.endArrowhead = ek;
    return 0;
}

// The first piece's angles and test angle by the signs of y and x.
void FirstArc(Piece& c, int32_t x, int32_t y) {
    if (y >= 0) c.a0 = x >= 0 ? 0 : 90, c.test = x >= 0 ? 85.0f : 95.0f;
    else c.a0 = x >= 0 ? 270 : 180, c.test = x >= 0 ? 275.0f : 265.0f;
    c.a1 = c.a0 + 90;
}

}  // namespace

int32_t etxCurvedConnector4(EtxObject* o, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group) {
    ShapeObject* s = ShapeOf(o);
    if (!s) return -1;
    const int32_t x = Adjusted(s, 0, w, 0), y = Adjusted(s, 1, h, 0);
    const int32_t hy = Half(y), mx = Half(int64_t(x) + w);
    Piece c[3]{};
    c[0] = {{0, 0}, {x, hy}, {0, hy}, 0, 0, 0, true, false};
    FirstArc(c[0], x, y);
    c[1] = {{x, hy}, {mx, y}, {mx, hy}, 0, 0, -1.0f, true, false};
    if (y >= 0) c[1].a0 = x <= w ? 180 : 270;
    else c[1].a0 = x <= w ? 90 : 0;
    c[2] = {{mx, y}, {w, h}, {mx, h}, 0, 0, 0, false, false};
    if (y <= h) c[2].a0 = x <= w ? 0 : 90, c[2].test = x <= w ? 5.0f : 175.0f;
    else c[2].a0 = x <= w ? 270 : 180, c[2].test = x <= w ? 355.0f : 185.0f;
    for (Piece& q : c) q.a1 = q.a0 + 90;
    return Curved(o, out, group, c, 3);
}

int32_t etxCurvedConnector5(EtxObject* o, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group) {
    ShapeObject* s = ShapeOf(o);
    if (!s) return -1;
    const int32_t x1 = Adjusted(s, 0, w, 0), y = Adjusted(s, 1, h, 0), x2 = Adjusted(s, 2, w, 0);
    const int32_t hy = Half(y), mx = Half(int64_t(x1) + x2), my = Half(int64_t(y) + h);
    Piece c[4]{};
    c[0] = {{0, 0}, {x1, hy}, {0, hy}, 0, 0, 0, true, false};
    FirstArc(c[0], x1, y);
    c[1] = {{x1, hy}, {mx, y}, {mx, hy}, 0, 0, -1.0f, true, false};
    if (y >= 0) c[1].a0 = x1 <= x2 ? 180 : 270;
    else c[1].a0 = x1 <= x2 ? 90 : 0;
    c[2] = {{mx, y}, {x2, my}, {mx, my}, 0, 0, -1.0f, true, false};
    if (y <= h) c[2].a0 = x1 <= x2 ? 0 : 90;
    else c[2].a0 = x1 <= x2 ? 270 : 180;
    c[3] = {{x2, my}, {w, h}, {w, my}, 0, 0, 0, false, true};
    if (y <= h) c[3].a0 = x2 <= w ? 180 : 270, c[3].test = x2 <= w ? 265.0f : 275.0f;
    else c[3].a0 = x2 <= w ? 90 : 0, c[3].test = x2 <= w ? 95.0f : 85.0f;
    for (Piece& q : c) q.a1 = q.a0 + 90;
    return Curved(o, out, group, c, 4);
}

int32_t etxShapeIsConnector(int32_t t) { return t >= 33 && t <= 40 ? 1 : 0; }

int32_t etxShapeConnector(EtxObject* o, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group) {
    switch (etxoshp_ShapeType(o)) {
    case 33:
    case 34: return etxBentConnector3(o, out, w, h, group);
    case 35: return etxBentConnector4(o, out, w, h, group);
    case 36: return etxBentConnector5(o, out, w, h, group);
    case 37: return etxCurvedConnector2(o, out, w, h, group);
    case 38: return etxCurvedConnector3(o, out, w, h, group);
    case 39: return etxCurvedConnector4(o, out, w, h, group);
    case 40: return etxCurvedConnector5(o, out, w, h, group);
    default: return -1;
    }
}

}  // namespace etx
