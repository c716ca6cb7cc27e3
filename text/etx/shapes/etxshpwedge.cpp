// Wedge and cloud callouts: a body (rectangle, rounded rectangle, ellipse) and a wedge to the
// tip the first two adjust values give, assembled in one fill path; the cloud's puffs and
// its trail of bubbles as ellipses (fill) and arcs (outline).
#include "etxshpcall.h"

#include "etxoshp.h"
#include "etxshppre.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace etx {

namespace {

// Both factors come from pi cut to 3.1415926534, so they are reciprocals of each other but leave
// the exact values near the eleventh digit. Exact constants could move a truncated coordinate by
// one unit.
constexpr double kDeg = 57.29577951654373;
constexpr double kRad = 0.01745329251888889;

// Rounds toward zero (-2.7 gives -2). NaN becomes 0 and the range is clamped first, because
// casting a NaN or an out-of-range double to int32_t is undefined.
int32_t Trunc(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -2147483647.0, 2147483647.0));
}

// Stored units per twip. A missing output or a resolution that is not positive counts as
// resolution 1, so the factor cannot become zero through them.
double Scale(const EtxShapeOutput* out) { return (out && out->resolution > 0 ? out->resolution : 1) * kShapeK; }

// `s` must not be null. Without a drawable line the result still carries a width of 0 and style
// 253, and keeps the colour when there is a line record.
EEL_LineParms LineOf(const ShapeObject* s) {
    EEL_LineParms p{};
    const bool lined = s->line && s->typeInfo && s->typeInfo->fLine;
    p.width = {MPL_UNIT_TWIPS, 0, lined ? double(s->line->lineWidth) : 0.0};
    p.colour = s->line ? s->line->lineColor : 0;
    p.lineStyle = lined ? uint32_t(s->line->lineDashing) : 253u;
    return p;
}

EEL_OBJECT* NewLine(const ShapeObject* s, EEL_POINT a, EEL_POINT b) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    if (!e) return nullptr;
    e->u.line.start = a, e->u.line.end = b;
    e->u.line.line = LineOf(s);
    return e;
}

// Angles are in millionths of a degree, so 90 degrees is 90000000. They come in as 64 bits and are
// clamped to the 32-bit fields.
EEL_OBJECT* NewArc(const EEL_LineParms& line, EEL_POINT centre, EEL_POINT radius, int64_t a0, int64_t a1) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ARC);
    if (!e) return nullptr;
    EEL_ARC& a = e->u.arc;
    a.line = line;
    // Clears the low eleven flag bits except bit 3, then sets bit 3; the rounded rectangle later
    // swaps that bit for bit 2.
    a.arcFlags = (a.arcFlags & ~0x7F7u) | 8u;
    a.centre = centre, a.radius = radius;
    a.startAngle = int32_t(std::clamp<int64_t>(a0, INT32_MIN, INT32_MAX));
    a.endAngle = int32_t(std::clamp<int64_t>(a1, INT32_MIN, INT32_MAX));
    return e;
}

// Copies the points into memory of the element's own, so callers can pass a local array. When
// either allocation fails nothing is left behind and null comes back, which Assemble takes as an
// incomplete body.
EEL_OBJECT* NewPoints(int32_t type, uint32_t n, const EEL_POINT* pts, const ShapeObject* s) {
    EEL_OBJECT* e = EEL_AllocObject(type);
    if (!e) return nullptr;
    auto* p = static_cast<EEL_POINT*>(RMM_AllocName(n, sizeof(EEL_POINT), "etxshpwedge.c", __LINE__));
    if (!p) {
        EEL_DestroyObject(e);
        return nullptr;
    }
    std::copy(pts, pts + n, p);
    if (type == EEL_TYPE_POLYGON) {
        EEL_POLYGON& g = e->u.polygon;
        g.points = p, g.pointCount = n;
        g.curveFlags = (g.curveFlags & ~0xFu) | 1u;
        const EEL_LineParms l = LineOf(s);
        // Just the border fields of the area are set here; its fill fields stay as EEL_AllocObject
        // left them.
        g.area.width = l.width, g.area.lineColour = l.colour, g.area.lineStyle = l.lineStyle;
    } else {
        EEL_POLYLINE& g = e->u.polyline;
        g.points = p, g.pointCount = n;
        g.line = LineOf(s);
        g.line.lineFlags &= ~(0xFFu << 11);
    }
    return e;
}

// The body's elements (owned, freed here) in a fill path over the body and the tip. -1 when
// nothing is drawn.
int32_t Assemble(EtxObject* o, const EtxShapeOutput* out, EEL_OBJECT* group, int32_t w, int32_t h, int32_t tx,
                 int32_t ty, std::initializer_list<EEL_OBJECT*> body) {
    // All or nothing: one null element, or no group, means no path, so a callout is not drawn with
    // a side missing.
    bool complete = group != nullptr;
    for (EEL_OBJECT* e : body) complete = complete && e;
    // The path's box is the union of body and tip: a 100 x 50 body with its tip at (-20, 70) gives
    // (-20, 0) to (100, 70).
    EEL_OBJECT* path = complete ? etxShapeNewFillPath(out ? out->document : nullptr, o, std::min(0, tx), std::min(0, ty),
                                                      std::max(w, tx), std::max(h, ty), out)
                                : nullptr;
    // Runs with or without a path, since the elements belong to this function in both cases.
    // Callers must not touch them after the call.
    for (EEL_OBJECT* e : body) {
        if (!e) continue;
        if (path) {
            EEL_CalcObjectMer(nullptr, e);
            EEL_PutObject(path, e, nullptr);
        }
        EEL_DestroyObject(e);
    }
    if (!path) return -1;
    // Comes after the elements are in, as the path's bounding rectangle depends on them, and
    // before the path joins the group.
    EEL_CalcObjectMer(nullptr, path);
    EEL_AppendObject(group, path);
    return 0;
}

// The eight edge positions of the wedge rectangles, stored: W/6, 5W/12, 7W/12, 5W/6, then H's.
struct Edges {
    int32_t x[4], y[4];
};
Edges EdgesOf(int32_t W, int32_t H, double k) {
    static constexpr double f[] = {1.0 / 6.0, 5.0 / 12.0, 7.0 / 12.0, 5.0 / 6.0};
    Edges e{};
    // With W 1200 and k 1 the x positions are 200, 500, 700 and 1000. Scaling comes before
    // truncation, so fractions of a twip survive at finer resolutions.
    for (int i = 0; i < 4; ++i) e.x[i] = Trunc(W * f[i] * k), e.y[i] = Trunc(H * f[i] * k);
    return e;
}

// The edge a case's wedge sits on (0 top, 1 right, 2 bottom, 3 left) and its two positions
// along it (indices into Edges).
struct Base {
    int32_t edge, a, b;
};
// Each edge has two possible bases, one in each half: 1/6 to 5/12 or 7/12 to 5/6. Case 0 shares
// the default with case 1, the first half of the top edge.
Base BaseOf(int32_t c) {
    switch (c) {
    case 2: return {0, 2, 3};
    case 3: return {1, 0, 1};
    case 4: return {1, 2, 3};
    case 5: return {2, 0, 1};
    case 6: return {2, 2, 3};
    case 7: return {3, 0, 1};
    case 8: return {3, 2, 3};
    default: return {0, 0, 1};
    }
}

// A wedge rectangle's body size, tip and case; false when it is too small to draw.
struct WedgeBody {
    int32_t w, h;
    EtxWedgeCase c;
    Edges edges;
    EEL_POINT tip, A, B;  // the tip and the base points, stored
    int32_t ws, hs;
};
bool WedgeBodyOf(EtxObject* o, int32_t W, int32_t H, double k, WedgeBody* r) {
    // The body is one twip smaller than the shape each way, and tip and case are worked out for
    // that smaller size. The edge positions below use the full W and H.
    r->w = W - 1, r->h = H - 1;
    if (r->w < 2 || r->h < 2) return false;
    int32_t tx = 0, ty = 0;
    etxShapeCalloutTip(o, r->w, r->h, &tx, &ty);
    r->c = etxWedgeCaseOf(r->w, r->h, tx, ty);
    r->edges = EdgesOf(W, H, k);
    r->ws = Trunc(r->w * k), r->hs = Trunc(r->h * k);
    // Takes the tip from the case result, not from tx and ty, because case 0 replaces it.
    r->tip = {Trunc(r->c.tx * k), Trunc(r->c.ty * k)};
    const Base b = BaseOf(r->c.wedgeCase);
    const Edges& e = r->edges;
    // A has the smaller position along the edge and B the larger, whichever edge it is. The
    // outline builders rely on this to choose their direction.
    switch (b.edge) {
    case 0: r->A = {e.x[b.a], 0}, r->B = {e.x[b.b], 0}; break;
    case 1: r->A = {r->ws, e.y[b.a]}, r->B = {r->ws, e.y[b.b]}; break;
    case 2: r->A = {e.x[b.a], r->hs}, r->B = {e.x[b.b], r->hs}; break;
    default: r->A = {0, e.y[b.a]}, r->B = {0, e.y[b.b]}; break;
    }
    return true;
}

// The tip of a W x H callout, its offset from the centre (cx, cy) with y up, and the offset's
// direction in degrees (0 to 360).
struct Tip {
    int32_t x, y, dx, dy;
    double degrees;
};
Tip TipOf(EtxObject* o, int32_t W, int32_t H, double cx, double cy) {
    Tip t{};
    etxShapeCalloutTip(o, W, H, &t.x, &t.y);
    // Page y grows downwards, so it is negated to make angles run counterclockwise from the right.
    t.dx = Trunc(t.x - cx), t.dy = -Trunc(t.y - cy);
    t.degrees = std::atan2(double(t.dy), double(t.dx)) * kDeg;
    // atan2 gives -180 to 180; a tip below the centre at -45 becomes 315. A tip exactly on the
    // centre gives 0.
    if (t.dy < 0) t.degrees += 360.0;
    return t;
}

}  // namespace

// The point where a ray from the centre meets the ellipse in an A x B box, with the box's top-left
// at 0, 0. The angle is the ray's true direction, not the ellipse's parameter.
EEL_POINT etxShapeEllipsePoint(double A, double B, float degrees, double scale) {
    // The angle arrives as a float, which matters for the equality tests below: a tip straight up
    // computes as about 90.0000000054 degrees and is rounded to exactly 90 by the conversion.
    double th = degrees;
    if (!(th == th)) return {Trunc(A / 2 * scale), Trunc(B / 2 * scale)};
    if (th < 0.0 || th > 360.0) {
        // fmod keeps the sign, so -390 becomes -30 and then 330. An angle of exactly 360 skips
        // this and falls to the last branch, which gives the rightmost point.
        th = std::fmod(th, 360.0);
        if (th < 0.0) th += 360.0;
    }
    const double t = std::tan(th * kRad);
    const double root = std::sqrt(A * A * t * t + B * B);
    // Solves y = t * x with the ellipse equation. For A 200, B 100 and 45 degrees the root is
    // 223.6 and x and y are both 44.7, so the point is (144, 5) at scale 1.
    const double x = root > 0.0 ? std::abs(A * B * 0.5) / root : 0.0, y = std::abs(t * x);
    double px, py;
    // x and y are distances without sign; the quadrant decides which way they go from the centre.
    // At 90 and 270 the tangent is unusable, so the top and bottom points are given directly.
    if (th < 90.0) px = A / 2 + x, py = B / 2 - y;
    else if (th == 90.0) px = A / 2, py = 0;
    else if (th < 180.0) px = A / 2 - x, py = B / 2 - y;
    else if (th == 180.0) px = 0, py = B / 2;
    else if (th < 270.0) px = A / 2 - x, py = B / 2 + y;
    else if (th == 270.0) px = A / 2, py = B;
    else px = A / 2 + x, py = B / 2 + y;
    return {Trunc(px * scale), Trunc(py * scale)};
}

void etxShapeCalloutTip(EtxObject* o, int32_t w, int32_t h, int32_t* tx, int32_t* ty) {
    ShapeObject* s = ShapeOf(o);
    // An adjust value with all bits set (-1) means unset. A missing shape or adjust record is
    // treated the same, so the default tip applies.
    const auto set = [&](int32_t i) { return s && s->adjust && uint32_t(s->adjust->values[i]) != 0xFFFFFFFFu; };
    // 64 bits: adjust values from the file times a box side overflow 32.
    const int64_t x = set(0) ? int64_t(s->adjust->values[0]) * w / 21600 : (int64_t(w) * 21600 / 16) / 21600;
    // Adjust values are in 21600ths of the box side. The defaults are w/16 and 1.2 h: a 1600 x
    // 1000 box puts the tip at (100, 1200), below its bottom edge.
    const int64_t y = set(1) ? int64_t(s->adjust->values[1]) * h / 21600 : int64_t(h) * 25920 / 21600;
    if (tx) *tx = etxoshp_ClampCoord(x);
    if (ty) *ty = etxoshp_ClampCoord(y);
}

EtxWedgeCase etxWedgeCaseOf(int32_t w, int32_t h, int32_t tx, int32_t ty) {
    EtxWedgeCase r{0, tx, ty, 0.0, 0.0};
    // Twice the tip's offset from the centre, with y up, which avoids halving odd sizes. 64 bits
    // keep the doubling from overflowing.
    const double num = double(int64_t(h) - 2 * int64_t(ty)), den = double(2 * int64_t(tx) - w);
    // A zero divisor is a vertical direction; with a zero dividend as well there is none
    // (NaN), which no case below takes.
    double a = den != 0.0 ? std::atan(num / den) * kDeg : num > 0 ? 90.0 : num < 0 ? -90.0 : std::nan("");
    // atan covers only the right half, so a tip left of the centre is turned by 180 degrees;
    // negative angles then move up to 270 to 360.
    if (den < 0) a += 180.0;
    if (a < 0) a += 360.0;
    const double d = w != 0 ? std::atan(double(h) / double(w)) * kDeg : 90.0;
    r.alpha = a, r.delta = d;
    int32_t c = 0;
    // The diagonals and axes through the centre make eight sectors, and the tip must also lie
    // beyond the side its sector faces. For 1600 x 1000 and tip (100, 1200), a is 225 and d about
    // 32, so 212 < a < 270 and ty > h give case 5, the left half of the bottom edge.
    if (a > 0 && a <= d && tx > w) c = 3;
    else if (a > d && a <= 90 && ty < 0) c = 2;
    else if (a > 90 && a <= 180 - d && ty < 0) c = 1;
    else if (a > 180 - d && a < 180 && tx < 0) c = 7;
    else if (a >= 180 && a <= 180 + d && tx < 0) c = 8;
    else if (a > 180 + d && a < 270 && ty > h) c = 5;
    else if (a >= 270 && a <= 360 - d && ty > h) c = 6;
    else if (((a > 360 - d && a <= 360) || a == 0) && tx > w) c = 4;
    r.wedgeCase = c;
    // With no case, as for a tip inside the body, the tip moves to a sixth along the top edge. The
    // wedge then lies flat on that edge and the body looks plain.
    if (c == 0) r.tx = int32_t((int64_t(w) * 21600 / 6) / 21600), r.ty = 0;
    return r;
}

int32_t etxWedgeRectCallout(EtxObject* o, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group) {
    ShapeObject* s = ShapeOf(o);
    WedgeBody r{};
    if (!s || !group || !WedgeBodyOf(o, W, H, Scale(out), &r)) return -1;
    const int32_t ws = r.ws, hs = r.hs;
    EEL_POINT p[7] = {r.A, r.tip, r.B};
    // From B the outline goes to the corner on B's side and round to the one before A, so it does
    // not cross itself. That is clockwise for the top and right edges and counterclockwise for the
    // bottom and left.
    switch (BaseOf(r.c.wedgeCase).edge) {
    case 0: p[3] = {ws, 0}, p[4] = {ws, hs}, p[5] = {0, hs}, p[6] = {0, 0}; break;
    case 1: p[3] = {ws, hs}, p[4] = {0, hs}, p[5] = {0, 0}, p[6] = {ws, 0}; break;
    case 2: p[3] = {ws, hs}, p[4] = {ws, 0}, p[5] = {0, 0}, p[6] = {0, hs}; break;
    default: p[3] = {0, hs}, p[4] = {ws, hs}, p[5] = {ws, 0}, p[6] = {0, 0}; break;
    }
    return Assemble(o, out, group, r.w, r.h, r.c.tx, r.c.ty, {NewPoints(EEL_TYPE_POLYGON, 7, p, s)});
}

int32_t etxWedgeRRectCallout(EtxObject* o, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group) {
    ShapeObject* s = ShapeOf(o);
    const double k = Scale(out);
    WedgeBody r{};
    if (!s || !group || !WedgeBodyOf(o, W, H, k, &r)) return -1;
    const Edges& e = r.edges;
    const int32_t ws = r.ws, hs = r.hs;
    // The edges in outline order (top left to right, right down, bottom right to left, left
    // up) and the corner arcs that follow them.
    const EEL_POINT from[4] = {{e.x[0], 0}, {ws, e.y[0]}, {e.x[3], hs}, {0, e.y[3]}};
    const EEL_POINT to[4] = {{e.x[3], 0}, {ws, e.y[3]}, {e.x[0], hs}, {0, e.y[0]}};
    const EEL_POINT centre[4] = {{e.x[3], e.y[0]}, {e.x[3], e.y[3]}, {e.x[0], e.y[3]}, {e.x[0], e.y[0]}};
    // The start angle of the arc that follows each edge: 0 for the top right corner after the top
    // edge, 270 for the bottom right, and so on clockwise.
    static constexpr int32_t kFirstAngle[4] = {0, 270, 180, 90};
    const EEL_POINT radius{Trunc(W / 6.0 * k), Trunc(H / 6.0 * k)};
    const int32_t c = r.c.wedgeCase, edge = BaseOf(c).edge;
    // Along the bottom and left edges the outline meets the larger position first.
    const bool backwards = edge >= 2;
    const EEL_POINT first = backwards ? r.B : r.A, second = backwards ? r.A : r.B;
    // In these cases the wedge's second base point is already the end of its edge, so the corner
    // arc follows at once and the rest of the edge is drawn last. In the others the first base
    // point is the edge's start and the rest comes right after the wedge.
    const bool arcFirst = c == 2 || c == 4 || c == 5 || c == 7;
    const EEL_LineParms line = LineOf(s);
    // Ten elements in either order: two wedge lines, the rest of the wedge's edge, four arcs and
    // the three other edges. They must follow the outline, each starting where the one before
    // ends.
    EEL_OBJECT* el[10] = {NewLine(s, first, r.tip), NewLine(s, r.tip, second)};
    int32_t n = 2;
    if (!arcFirst) el[n++] = NewLine(s, second, to[edge]);
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t corner = (edge + i) % 4;
        // Each corner clockwise lies 90 degrees lower. The added 360 keeps the values positive:
        // from the top edge the arcs start at 360, 270, 180 and 90.
        const int64_t a0 = int64_t(360 - 90 * i + kFirstAngle[edge]) * 1000000;
        EEL_OBJECT* a = NewArc(line, centre[corner], radius, a0, a0 + 90000000);
        // Drawn against its angles, as the outline runs.
        if (a) a->u.arc.arcFlags = (a->u.arc.arcFlags | 4u) & ~8u;
        el[n++] = a;
        // The fourth edge is the wedge's own, which the lines before and after this loop cover.
        if (i < 3) el[n++] = NewLine(s, from[(corner + 1) % 4], to[(corner + 1) % 4]);
    }
    if (arcFirst) el[n++] = NewLine(s, from[edge], first);
    return Assemble(o, out, group, r.w, r.h, r.c.tx, r.c.ty,
                    {el[0], el[1], el[2], el[3], el[4], el[5], el[6], el[7], el[8], el[9]});
}

int32_t etxWedgeEllipseCallout(EtxObject* o, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group) {
    ShapeObject* s = ShapeOf(o);
    if (!s || !group || W < 2 || H < 2) return -1;
    const double k = Scale(out);
    const Tip tip = TipOf(o, W, H, W * 0.5, H * 0.5);
    const int32_t tx = tip.x, ty = tip.y;
    // Offsets as fractions of the half axes, so the sum of squares exceeds 1 exactly when the tip
    // is outside the ellipse.
    const double u = 2.0 * tip.dy / H, v = 2.0 * tip.dx / W;
    const bool outside = u * u + v * v > 1.0;
    const double a = tip.degrees;
    // The wedge's opening angle for a vertical tip (av) and a horizontal one (ah), with 114.59
    // doubling the arctangent in degrees. On a circle both are about 19.19, which makes the base a
    // sixth of the diameter.
    const double av = std::atan(W / (std::sqrt(35.0) * H)) * 114.59155903308746;
    const double ah = std::atan(H / (std::sqrt(35.0) * W)) * 114.59155903308746;
    // Folds the direction to 0 to 90 degrees from the horizontal axis; the next line blends from
    // ah at 0 to av at 90.
    const double t = a <= 90 ? a : a <= 180 ? 180 - a : a <= 270 ? a - 180 : 360 - a;
    const double g = std::abs(ah + t * (av - ah) * 0.011111111111111112);
    double a1 = a + g / 2, a2 = a - g / 2;
    if (a1 > 360) a1 -= 360;
    if (a2 < 0) a2 += 360;
    const EEL_POINT centre{Trunc(W / 2.0 * k), Trunc(H / 2.0 * k)}, radius{Trunc(W / 2.0 * k), Trunc(H / 2.0 * k)};
    // A tip inside gives no wedge, just an arc that stops a tenth of a degree short of a full
    // turn.
    if (!outside) return Assemble(o, out, group, W, H, tx, ty, {NewArc(LineOf(s), centre, radius, 0, 359900000)});
    const EEL_POINT wedge[3] = {etxShapeEllipsePoint(W, H, float(a2), k), {Trunc(tx * k), Trunc(ty * k)},
                                etxShapeEllipsePoint(W, H, float(a1), k)};
    // The arc runs from a1 round to a2 and leaves the wedge's base open; the polyline closes it
    // from a2 over the tip to a1. For a circle with its tip straight up the arc starts near 99.6
    // and ends near 80.4.
    return Assemble(o, out, group, W, H, tx, ty,
                    {NewArc(LineOf(s), centre, radius, Trunc(a1 * 1000000.0), Trunc(a2 * 1000000.0)),
                     NewPoints(EEL_TYPE_POLYLINE, 3, wedge, s)});
}

namespace {

struct Puff {
    // Box of the puff's ellipse as fractions of the callout's width and height.
    double left, top, width, height;
    int16_t narrow[2], wide[2];  // angles for W <= H and for W > H
    int16_t correction[2];       // times t, added to the start and end
};
constexpr Puff kPuffs[11] = {
    {0.091319, 0.0774305, 0.3177, 0.435, {62, 210}, {33, 198}, {-5, -5}},
    {0.296296, 0.028819, 0.2747, 0.435, {70, 120}, {45, 145}, {-15, 15}},
    {0.487449, 0.001389, 0.2484, 0.435, {70, 120}, {45, 148}, {-15, 15}},
    {0.652675, 0, 0.245, 0.4336, {30, 120}, {18, 140}, {-15, 15}},
    {0.731481, 0.124306, 0.2467, 0.3337, {295, 80}, {305, 73}, {22, -13}},
    {0.680453, 0.269444, 0.3177, 0.435, {275, 60}, {275, 32}, {13, -10}},
    {0.57716, 0.504166, 0.29, 0.37, {250, 43}, {230, 45}, {-15, 5}},
    {0.354938, 0.566319, 0.3146, 0.435, {205, 355}, {190, 355}, {0, 0}},
    {0.12037, 0.50625, 0.3455, 0.435, {210, 297}, {195, 315}, {-5, 15}},
    {0.021399, 0.539583, 0.2144, 0.2746, {120, 280}, {140, 290}, {15, -3}},
    {0, 0.329514, 0.2436, 0.284, {95, 263}, {100, 260}, {15, -15}},
};
// Widths and heights as fractions of W and H, in the order of the trail: the largest is nearest
// the cloud, the smallest sits at the tip.
constexpr double kBubbles[3][2] = {{0.169, 0.162}, {0.105, 0.124}, {0.0483, 0.0582}};

}  // namespace

EtxCloudShape etxCloudShapeOf(int32_t W, int32_t H) {
    const bool wide = W > H;
    // t is 0 at the reference proportions, W/H 1.6875 for wide and 0.683 for narrow shapes, and
    // the cap holds it to 2. A square counts as narrow and gets about 0.46. H must not be 0.
    float q = wide ? float(W) / (float(H) * 1.6875f) : float(W) / (float(H) * 0.683f);
    if (q > 3.0f) q = 3.0f;
    return {q - 1.0f, wide ? 1 : 0};
}

int32_t etxCloudCallout(EtxObject* o, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group) {
    ShapeObject* s = ShapeOf(o);
    if (!s || !group || W < 2 || H < 2) return -1;
    const double k = Scale(out);
    // The centre is cut to whole twips by integer division, unlike the ellipse callout's: a width
    // of 101 gives 50, not 50.5.
    const Tip tip = TipOf(o, W, H, W / 2, H / 2);
    const int32_t tx = tip.x, ty = tip.y;
    const double th = tip.degrees;
    const EEL_POINT p0 = etxShapeEllipsePoint(W, H, float(th), k);
    const double vx = tx * k - p0.x, vy = ty * k - p0.y, c = std::abs(std::cos(th * kRad));
    // How far along the line from the cloud's edge to the tip the first two bubbles sit: 0.25 and
    // 0.71 for a sideways tip, one third and two thirds for a vertical one.
    const double f1 = (1.0 - 0.25 * c) / 3.0, f2 = (0.13 * c + 2.0) / 3.0;
    const EEL_POINT bubble[3] = {{Trunc(p0.x + vx * f1), Trunc(p0.y + vy * f1)},
                                 {Trunc(p0.x + vx * f2), Trunc(p0.y + vy * f2)},
                                 {Trunc(tx * k), Trunc(ty * k)}};
    const EtxCloudShape shape = etxCloudShapeOf(W, H);
    // The centre and radii of ellipse i: the puffs, then the bubbles.
    const auto puffCentre = [&](const Puff& p) {
        return EEL_POINT{Trunc((p.left + p.width / 2) * W * k), Trunc((p.top + p.height / 2) * H * k)};
    };
    const auto puffRadius = [&](const Puff& p) {
        return EEL_POINT{Trunc(p.width * W / 2 * k), Trunc(p.height * H / 2 * k)};
    };
    const auto bubbleRadius = [&](int i) {
        return EEL_POINT{Trunc(kBubbles[i][0] * W / 2 * k), Trunc(kBubbles[i][1] * H / 2 * k)};
    };
    // Stays -1 until an element is appended, so a shape with neither fill nor line, or with every
    // allocation failing, reports that nothing was drawn.
    int32_t drawn = -1;
    if (s->fill && s->typeInfo && s->typeInfo->fFilled) {
        const uint32_t colour = s->fill->fillColor;
        const auto ellipse = [&](EEL_POINT centre, EEL_POINT radius) {
            EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
            if (!e) return;
            EEL_ELLIPSE& el = e->u.ellipse;
            el.centre = centre;
            el.corner = {Trunc(double(centre.x) + radius.x), Trunc(double(centre.y) + radius.y)};
            el.startAngle = 0, el.endAngle = 360000000;
            // The edge has the fill's own colour, so the overlapping puffs show no rings where
            // they cross.
            el.area.width = {MPL_UNIT_TWIPS, 0, 2.0};
            el.area.lineColour = el.area.fillColour = colour;
            el.area.lineStyle = 0;
            el.area.areaFlags = (el.area.areaFlags & ~0xFu) | (uint32_t(s->fill->fillType) & 15u);
            EEL_CalcObjectMer(nullptr, e);
            EEL_AppendObject(group, e);
            drawn = 0;
        };
        for (const Puff& p : kPuffs) ellipse(puffCentre(p), puffRadius(p));
        // Spans the middle two thirds of the box and covers what the ring of puffs leaves open.
        ellipse({Trunc(W / 2.0 * k), Trunc(H / 2.0 * k)}, {Trunc(W / 3.0 * k), Trunc(H / 3.0 * k)});
        for (int i = 0; i < 3; ++i) ellipse(bubble[i], bubbleRadius(i));
    }
    if (s->line && s->typeInfo && s->typeInfo->fLine) {
        const EEL_LineParms line = LineOf(s);
        const auto arc = [&](EEL_POINT centre, EEL_POINT radius, double a0, double a1) {
            EEL_OBJECT* e = NewArc(line, centre, radius, Trunc(a0 * 1000000.0), Trunc(a1 * 1000000.0));
            if (!e) return;
            EEL_CalcObjectMer(nullptr, e);
            EEL_AppendObject(group, e);
            drawn = 0;
        };
        for (const Puff& p : kPuffs) {
            const int16_t* a = shape.wide ? p.wide : p.narrow;
            // The correction bends the table angle with the proportions. For a square the first
            // puff runs from 62 - 2.32 = 59.68 to 207.68 degrees. At t = 2 the fourth puff starts
            // at 18 - 30 = -12, passed on as a negative angle.
            arc(puffCentre(p), puffRadius(p), double(float(a[0]) + float(p.correction[0]) * shape.t),
                double(float(a[1]) + float(p.correction[1]) * shape.t));
        }
        for (int i = 0; i < 3; ++i) arc(bubble[i], bubbleRadius(i), 0.0, 359.99);
    }
    return drawn;
}

int32_t etxShapeIsWedge(int32_t t) { return (t >= 61 && t <= 63) || t == 106 ? 1 : 0; }

int32_t etxShapeWedge(EtxObject* o, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group) {
    const int32_t type = etxoshp_ShapeType(o);
    int32_t r = -1;
    switch (type) {
    case 61: r = etxWedgeRectCallout(o, out, W, H, group); break;
    case 62: r = etxWedgeRRectCallout(o, out, W, H, group); break;
    case 63: r = etxWedgeEllipseCallout(o, out, W, H, group); break;
    // Returns before the flattening below, since the cloud puts its ellipses and arcs straight
    // into the group and makes no fill path.
    case 106: return etxCloudCallout(o, out, W, H, group);
    default: return -1;
    }
    // The fill path is drawn as the polygon of its outline while it has no registered style.
    EtxPresetBuild b{};
    b.shape = o, b.out = out, b.target = out ? out->document : nullptr, b.w = W, b.h = H, b.group = group;
    b.factor = out && out->resolution > 0 ? out->resolution : 1;
    b.shapeType = b.geometryType = type;
    etxPresetFlattenFills(b);
    return r;
}

}  // namespace etx
