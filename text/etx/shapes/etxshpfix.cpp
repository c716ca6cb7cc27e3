// Fix-ups of the presets whose points need trigonometry, type-dependent counts or a new
// arrangement of their elements, and the ellipse operations they share.
#include "etxshppre.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace etx {

namespace {

// Recomputes points, angles and radii of elements that a preset's geometry table has already
// produced. etxPresetFixUp picks a routine by geometry type; the routine fetches members of the
// group or the fill path by index, derives new coordinates from the width, height and guides, and
// stores them through etxPresetStore in element units. Member order and point numbering are
// therefore a contract with the table. Angles are millionths of a degree, counter-clockwise with y
// pointing down, and the ellipse functions near the end turn them into points. The arc and
// circular arrow routines also build fill paths of their own.
constexpr double kDeg = 57.29577951654374;
// Being slightly below 1e-6, it turns 90000000 into just under 90 degrees, so the tangent at a
// quarter turn comes out large and positive instead of past the pole.
constexpr double kMicro = 9.999999974752427e-07;  // one millionth in single precision
constexpr double kRad = 0.01745329251888889;

// Rounds toward zero. NaN becomes 0 and large values are clamped, since casting either to int32_t
// is undefined.
int32_t Trunc(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// A radicand that rounding or odd guides push below zero gives 0 rather than NaN.
double Root(double v) { return v > 0 ? std::sqrt(v) : 0.0; }

// The count is written only when a point array is returned, so callers test the pointer before
// they use it.
EEL_POINT* Points(EEL_OBJECT* e, uint32_t* n) {
    if (!e) return nullptr;
    if (e->type == EEL_TYPE_POLYGON) return *n = e->u.polygon.pointCount, e->u.polygon.points;
    if (e->type == EEL_TYPE_POLYLINE) return *n = e->u.polyline.pointCount, e->u.polyline.points;
    return nullptr;
}

// A missing element, another element type or an index past the end is ignored, which lets the
// routines below set points without checking each one.
void SetX(const EtxPresetBuild& b, EEL_OBJECT* e, uint32_t i, double x) {
    uint32_t n = 0;
    EEL_POINT* p = Points(e, &n);
    if (p && i < n) p[i].x = etxPresetStore(b, x);
}
void SetY(const EtxPresetBuild& b, EEL_OBJECT* e, uint32_t i, double y) {
    uint32_t n = 0;
    EEL_POINT* p = Points(e, &n);
    if (p && i < n) p[i].y = etxPresetStore(b, y);
}
void SetLine(const EtxPresetBuild& b, EEL_OBJECT* e, double x0, double y0, double x1, double y1) {
    SetX(b, e, 0, x0), SetY(b, e, 0, y0), SetX(b, e, 1, x1), SetY(b, e, 1, y1);
}

void Wave(EtxPresetBuild& b, bool twice) {
    const int64_t w = b.w, g = b.guides[1].x;
    // L is the length of both wave edges, while s and t are the left ends of the top and bottom
    // ones. With w = 1000 and g = 400, L is 800, s is 200 and t is 0: the top runs from 200 to
    // 1000 and the bottom from 0 to 800. At g = w / 2 both span the full width.
    const int64_t L = w - std::llabs(w - 2 * g);
    const int64_t s = w - g - L / 2, t = g - L / 2;
    EEL_OBJECT* top = etxPresetMember(b.fill, 0);
    EEL_OBJECT* right = etxPresetMember(b.fill, 1);
    EEL_OBJECT* bottom = etxPresetMember(b.fill, 2);
    EEL_OBJECT* left = etxPresetMember(b.fill, 3);
    if (!twice) {
        const int64_t xs[4] = {s, s + L / 6, s + L - L / 6, s + L};
        // The bottom runs right to left so that the four members form one continuous outline.
        const int64_t xb[4] = {t + L, t + L - L / 6, t + L / 6, t};
        for (uint32_t i = 0; i < 4; ++i) SetX(b, top, i, double(xs[i])), SetX(b, bottom, i, double(xb[i]));
    } else {
        const int64_t q = L / 12, hL = L / 2;
        const int64_t xs[7] = {s, s + q, s + hL - q, s + hL, s + hL + q, s + L - q, s + L};
        const int64_t xb[7] = {t + L, t + L - q, t + hL + q, t + hL, t + hL - q, t + q, t};
        for (uint32_t i = 0; i < 7; ++i) SetX(b, top, i, double(xs[i])), SetX(b, bottom, i, double(xb[i]));
    }
    // The sides join the ends of the two edges: the right one goes from the top's end to the
    // bottom's start, the left one from the bottom's end back to the top's start.
    SetX(b, right, 0, double(s + L)), SetX(b, right, 1, double(t + L));
    SetX(b, left, 0, double(t)), SetX(b, left, 1, double(s));
}

void BentUp(EtxPresetBuild& b) {
    const int64_t d = int64_t(b.w) - b.guides[1].x;
    if (d <= 0) return;  // adjust values from the file: no division by zero or a negative width
    // The product is taken in 64 bits and clamped after the division, as guides from a file can be
    // large. Points 5 and 6 share the result, which keeps their edge horizontal.
    const double y = double(Clamp32((int64_t(b.guides[1].x) + b.guides[0].x) * b.h / d));
    EEL_OBJECT* e = etxPresetMember(b.group, 0);
    SetY(b, e, 5, y), SetY(b, e, 6, y);
}

void Notched(EtxPresetBuild& b) {
    const int64_t half = b.h / 2;
    if (half == 0) return;
    // Gives the notch the slope of a line from guide 0's x on the top edge to the right edge at
    // mid height. With h = 200, w = 1000, guide 0 at 600 and guide 1 at 50, point 7 moves to 50 *
    // 400 / 100 = 200.
    const int64_t x = (half - b.guides[1].y) * (int64_t(b.w) - b.guides[0].x) / half;
    SetX(b, etxPresetMember(b.fill, 0), 7, double(Clamp32(x)));
}

void Smiley(EtxPresetBuild& b) {
    EEL_OBJECT* e = etxPresetMember(b.group, 2);
    if (!e || e->type != EEL_TYPE_ARC) return;
    const int64_t m = etxPresetStore(b, b.guides[0].y);
    // Doubling the distance from m to the old centre puts the new centre and radius in step, so
    // the end of the arc stays at m. For a centre of 500000 and m of 450000, d is 100000, the
    // centre moves to 550000 and the radius is 100000.
    const int64_t d = (int64_t(e->u.arc.centre.y) - m) * 2;
    e->u.arc.centre.y = Clamp32(m + d);
    // The lower limit keeps a nearly flat mouth from getting a radius of zero; the sign of d then
    // selects which half of the ellipse is drawn.
    e->u.arc.radius.y = Clamp32(std::max<int64_t>(std::llabs(d), 27308));
    if (d >= 1) e->u.arc.startAngle = 0, e->u.arc.endAngle = 180000000;
    else e->u.arc.startAngle = 180000000, e->u.arc.endAngle = 360000000;
}

// Builds a star of n tips as 2n vertices, outer and inner in turn. One quarter is computed and
// then mirrored twice. For n = 4 the table's own point array is reused; for other counts it is
// replaced.
void Seal(EtxPresetBuild& b, int32_t n) {
    EEL_OBJECT* e = etxPresetMember(b.group, 0);
    if (!e || e->type != EEL_TYPE_POLYGON) return;
    EEL_POLYGON& pg = e->u.polygon;
    const uint32_t count = uint32_t(2 * n);
    if (n != 4) {
        RMM_Free(pg.points);
        pg.points = nullptr;
        pg.pointCount = count;
        pg.points = static_cast<EEL_POINT*>(RMM_AllocName(count, sizeof(EEL_POINT), "etxshpfix.c", __LINE__));
        // The old array is already freed here, so a failed allocation must leave a count of 0 with
        // the null pointer.
        if (!pg.points) {
            pg.pointCount = 0;
            return;
        }
        for (uint32_t i = 0; i < count; ++i) pg.points[i] = {0, 0};
    }
    if (pg.pointCount < count) return;
    const double w = b.w, h = b.h, cx = double(b.w / 2), cy = double(b.h / 2);
    const double ix = cx - b.guides[0].x, iy = cy - b.guides[0].y;
    const int32_t half = n / 2;
    // D measures how far the box is from square and is 0 when w equals h. It makes the angle
    // between vertices change steadily along the quarter instead of staying constant.
    const double D = 6.2831853068 - 8 * std::atan2(h, w);
    const double sq = double(half) * half;
    const double step = D / sq * kDeg * 1000000.0;
    // The first gap is chosen so that the gaps add up to exactly 90 degrees after `half` steps.
    // For a square with n = 8, half is 4, D is 0 and each gap is 22.5 degrees.
    const double start = (half * 3.1415926534 - (half - 1) * D) * 0.5 / sq * kDeg * 1000000.0;
    EEL_POINT* p = pg.points;
    const int32_t scx = etxPresetStore(b, cx), scy = etxPresetStore(b, cy);
    p[0] = {etxPresetStore(b, w), scy};
    double angle = start, gap = start + step;
    for (int32_t i = 1; i <= half; ++i) {
        // Odd vertices lie on the inner ellipse and even ones on the outer. As `half` is even for
        // each n in use, the top vertex is an outer tip like the one at the right.
        const bool inner = (i & 1) != 0;
        const EEL_POINT q = etxEllipseAnglePoint(int32_t(cx), int32_t(cy), inner ? ix : cx, inner ? iy : cy, Trunc(angle));
        p[i] = {etxPresetStore(b, q.x), etxPresetStore(b, q.y)};
        angle += gap;
        gap += step;
    }
    const int64_t W = etxPresetStore(b, w), H = etxPresetStore(b, h);
    (void)scx;
    // The second quarter mirrors the first about the vertical centre line, the lower half the
    // upper about the horizontal one.
    for (int32_t i = 0; i <= half; ++i) p[n - i] = {Clamp32(W - p[i].x), p[i].y};
    // Copies the upper half downwards. Mirroring the stored values, not the unscaled ones, gives
    // both halves the same rounding.
    for (int32_t i = 1; i < n; ++i) p[2 * n - i] = {p[i].x, Clamp32(H - p[i].y)};
}

void Prohibition(EtxPresetBuild& b) {
    EEL_OBJECT* bar = etxPresetMember(b.fill, 0);
    EEL_OBJECT* arc = etxPresetMember(b.fill, 1);
    if (!bar || !arc || arc->type != EEL_TYPE_ARC || b.w == 0) return;
    const double r = double(b.h) / double(b.w);
    // c is the bar's offset from the diagonal. The end points solve x - y = c and y - x = c on a
    // circle of radius R, and y is then scaled by r to fit the box. For w = h = 120 and a guide of
    // 10, R is 50, c about 7.07, and the points are (38, 31) and (31, 38).
    const double c = std::cos(std::atan(r)) * b.guides[0].x;
    const double R = b.w / 2 - b.guides[0].x;
    const double S = Root(2 * R * R - c * c);
    const int32_t x1 = Trunc((S - c) / 2 + c), y1 = Trunc(((S - c) / 2) * r);
    const int32_t x2 = Trunc((S + c) / 2 - c), y2 = Trunc(((S + c) / 2) * r);
    const double a1 = std::atan2(double(y1), double(x1)) * kDeg, a2 = std::atan2(double(y2), double(x2)) * kDeg;
    const double cx = b.w / 2, cy = b.h / 2;
    SetLine(b, bar, cx - x2, cy - y2, cx + x1, cy + y1);
    // The copy has to be taken before the bar is turned, because the two become opposite edges of
    // the band.
    EEL_OBJECT* barCopy = EEL_CopyObject(bar);
    const EEL_POINT centre{etxPresetStore(b, cx), etxPresetStore(b, cy)};
    // Scaling by -1 both ways is a half turn about the centre. The turned bar now ends where the
    // arc starts, so both enclose one half of the disc; the copied arc and bar enclose the other.
    EEL_ScaleObject(nullptr, bar, &centre, -1.0, -1.0);
    arc->u.arc.startAngle = Trunc((180 - a1) * 1000000.0);
    arc->u.arc.endAngle = Trunc((360 - a2) * 1000000.0);
    arc->u.arc.arcFlags = (arc->u.arc.arcFlags | 4u) & ~8u;
    if (EEL_OBJECT* arcCopy = EEL_CopyObject(arc)) {
        EEL_ScaleObject(nullptr, arcCopy, &centre, -1.0, -1.0);
        EEL_PutObject(b.fill, arcCopy, nullptr);
        EEL_DestroyObject(arcCopy);
    }
    if (barCopy) {
        EEL_PutObject(b.fill, barCopy, nullptr);
        EEL_DestroyObject(barCopy);
    }
}

// The end points of a block arc as offsets from the centre, 1 on the outer and 2 on the inner
// ellipse. The offsets belong to the angle folded into the first quarter (prime), and sx and sy
// carry the signs back.
struct BlockArc {
    int32_t dx1, dy1, dx2, dy2;
    int32_t alpha, prime, sy, sx;
};
BlockArc BlockArcOf(const EtxPresetBuild& b) {
    BlockArc r{};
    r.alpha = b.guides[0].x;
    const int64_t aa = std::llabs(int64_t(r.alpha));
    // Folding keeps the tangent from going negative: 120 degrees becomes 60 with sx = -1, and -30
    // becomes 30 with sy = -1.
    r.prime = Clamp32(aa > 90000000 ? 180000000 - aa : aa);
    const double t = std::tan(double(r.prime) * kMicro * kRad);
    etxEllipseSlopePoint(b.w / 2, b.h / 2, t, &r.dx1, &r.dy1);
    etxEllipseSlopePoint(b.guides[1].x, b.guides[1].y, t, &r.dx2, &r.dy2);
    r.sy = r.alpha < 0 ? -1 : 1;
    r.sx = (r.alpha >= 90000000 || r.alpha < -90000000) ? -1 : 1;
    return r;
}

void BlockArcFix(EtxPresetBuild& b) {
    const BlockArc a = BlockArcOf(b);
    int64_t s, e;
    const int64_t p = a.prime;
    // The end may pass 360 degrees so that it stays above the start: an alpha of 30 degrees gives
    // 210 to 330, while 120 gives 300 to 600.
    if (a.alpha >= 0 && a.alpha < 90000000) s = p + 180000000, e = 360000000 - p;
    else if (a.alpha >= 90000000) s = 360000000 - p, e = p + 540000000;
    else if (a.alpha >= -90000000) s = 180000000 - p, e = p + 360000000;
    else s = p, e = 180000000 - p;
    for (int32_t m : {0, 2})
        if (EEL_OBJECT* arc = etxPresetMember(b.fill, m); arc && arc->type == EEL_TYPE_ARC)
            arc->u.arc.startAngle = Clamp32(s), arc->u.arc.endAngle = Clamp32(e);
    const double cx = b.w / 2, cy = b.h / 2;
    // The two lines close the band: member 1 goes from the outer to the inner ellipse at one end,
    // member 3 from the inner to the outer at the opposite side.
    SetLine(b, etxPresetMember(b.fill, 1), cx + a.sx * a.dx1, cy + a.sy * a.dy1, cx + a.sx * a.dx2, cy + a.sy * a.dy2);
    SetLine(b, etxPresetMember(b.fill, 3), cx - a.sx * a.dx2, cy + a.sy * a.dy2, cx - a.sx * a.dx1, cy + a.sy * a.dy1);
}

void LeftRightUp(EtxPresetBuild& b) {
    const int64_t d = int64_t(b.w) - b.guides[0].x;
    if (d <= 0 || b.h == 0) return;  // a zero or negative divisor leaves the table's geometry
    // These guides are horizontal measures, and h / d converts them into vertical ones; X below
    // goes the other way with d / h. The result keeps both directions in the same proportion.
    const int64_t Y = int64_t(b.w) * b.h / d, A = int64_t(b.guides[0].x) * b.h / d, C = int64_t(b.guides[1].x) * b.h / d;
    const int64_t X = int64_t(b.guides[2].y) * d / b.h;
    EEL_OBJECT* e = etxPresetMember(b.group, 0);
    for (uint32_t i : {3u, 4u, 13u, 14u}) SetY(b, e, i, double(Clamp32(C)));
    for (uint32_t i : {8u, 9u}) SetY(b, e, i, double(Clamp32(Y - C)));
    for (uint32_t i : {5u, 12u}) SetY(b, e, i, double(Clamp32(A)));
    for (uint32_t i : {6u, 11u}) SetY(b, e, i, double(Clamp32(Y / 2)));
    // Points 9, 10, 12 and 13 on the left take X, and their partners 8, 7, 5 and 4 take w - X,
    // which keeps the arrow symmetrical.
    for (uint32_t i : {9u, 10u, 12u, 13u}) SetX(b, e, i, double(Clamp32(X)));
    for (uint32_t i : {4u, 5u, 7u, 8u}) SetX(b, e, i, double(Clamp32(int64_t(b.w) - X)));
}

void Sun(EtxPresetBuild& b) {
    EEL_OBJECT* ray = etxPresetMember(b.fill, 1);
    if (!ray) return;
    const double w2 = b.w / 2, h2 = b.h / 2;
    const int32_t g0x = b.guides[0].x, g0y = b.guides[0].y;
    const double rx = w2 - g0x, ry = h2 - g0y;
    // Each ray's base stands off the disc by a quarter of the guide. With w = 400 and a guide of
    // 100, the disc radius is 100 and the base lies 125 from the centre.
    const double bx = w2 - g0x + g0x / 4, by = h2 - g0y + g0y / 4;
    SetX(b, ray, 1, w2 - bx), SetY(b, ray, 1, h2 - ry / 3);
    SetX(b, ray, 2, w2 - bx), SetY(b, ray, 2, h2 + ry / 3);
    EEL_OBJECT* copy = EEL_CopyObject(ray);
    if (!copy) return;
    const EEL_POINT c{etxPresetStore(b, w2), etxPresetStore(b, h2)};
    const auto put = [&] { EEL_PutObject(b.fill, copy, nullptr); };
    const auto mirror = [&](double sx, double sy) { EEL_ScaleObject(nullptr, copy, &c, sx, sy); };
    const auto tri = [&](double x0, double y0, double x1, double y1, double x2, double y2) {
        SetX(b, copy, 0, x0), SetY(b, copy, 0, y0), SetX(b, copy, 1, x1), SetY(b, copy, 1, y1);
        SetX(b, copy, 2, x2), SetY(b, copy, 2, y2);
    };
    // One scratch triangle yields seven more rays, each put into the fill before it is changed
    // again. The mirrors build on the previous state, so the order of these lines matters: right,
    // top, bottom, then the four diagonals.
    mirror(-1, 1), put();
    tri(w2, 0, w2 + rx / 3, h2 - by, w2 - rx / 3, h2 - by), put();
    mirror(1, -1), put();
    // The factor 14142 / 10000 halved is the cosine of 45 degrees, and 3163 / 21600 below places
    // the tip where the inscribed ellipse crosses the diagonal.
    const double qx = w2 - (bx * 14142 / 10000) / 2, qy = h2 - (by * 14142 / 10000) / 2;
    tri(double(b.w) * 3163 / 21600, double(b.h) * 3163 / 21600, rx / 4 + qx, qy - ry / 4, qx - rx / 4, qy + ry / 4), put();
    mirror(-1, 1), put();
    mirror(1, -1), put();
    mirror(-1, 1), put();
    EEL_DestroyObject(copy);
}

// A geometry box other than 21600 by 21600 rescales the arc to the part of its ellipse the
// shape's vertices describe; any box or vertex list the forms do not cover keeps the table's.
void ArcRescale(EtxPresetBuild& b) {
    ShapeObject* s = ShapeOf(b.shape);
    EEL_OBJECT* arc = etxPresetMember(b.group, 0);
    if (!s || !arc || arc->type != EEL_TYPE_ARC) return;
    const int64_t gR = s->geometry.right, gB = s->geometry.bottom;
    if (gR == 21600 && gB == 21600) return;
    // A box of no extent would divide by zero.
    if (gR <= 0 || gB <= 0) return;
    if (!s->vertices || s->vertices->count != 9 || !s->vertices->points) return;
    const ShapePoint* V = s->vertices->points;
    // These are 1 / 21600 and 1 / 43200, which turn geometry units into fractions of a box side.
    constexpr double k1 = 4.6296296296296294e-05, k2 = 2.3148148148148147e-05;
    const int32_t w = b.w, h = b.h;
    const double dw = w, dh = h;
    // The semi-axes of the whole ellipse, of which the box shows a part: a geometry width of 43200
    // gives w / 2, and one of 10800 gives 2 * w.
    const int32_t rx = Trunc(21600.0 / double(gR) * dw), ry = Trunc(21600.0 / double(gB) * dh);
    const auto deg = [](double y, double x) { return std::atan2(y, x) * kDeg; };
    const auto xAtY = [](int32_t x0, int32_t y0, int32_t a, int32_t c, int32_t y, int32_t plus) {
        return double(etxEllipseXAtY(x0, y0, a, c, y, plus));
    };
    const auto yAtX = [](int32_t x0, int32_t y0, int32_t a, int32_t c, int32_t x, int32_t plus) {
        return double(etxEllipseYAtX(x0, y0, a, c, x, plus));
    };
    int32_t cx = 0, cy = 0, rX = rx, rY = ry;
    double start = 0, end = 0;
    if (gR == 21600) {
        if (V[3].y != gB) return;
        // The ellipse is centred on the left edge here. Its centre is lowered until the point at
        // x2 touches the top, and the start angle is where the curve leaves through the bottom.
        const int32_t x2 = Trunc(dw * V[2].x * k1);
        cy = Trunc(Root(1 - double(x2) * x2 / (dw * dw)) * ry);
        rX = w;
        end = deg(cy, x2);
        start = -deg(dh - cy, xAtY(0, cy, w, ry, h, 1));
    } else if (gB == 21600) {
        if (V[3].x != gR) return;
        rY = h;
        // In a narrower box the arc ends straight above a centre at the bottom-left corner, at 90
        // degrees. In a wider one the centre moves right and the end is where the curve meets the
        // left edge.
        if (gR < 21600) {
            cy = h;
            start = deg((21600.0 - V[3].y) * dh * k1, dw);
            end = 90;
        } else {
            const int32_t yv = Trunc((21600.0 - V[3].y) * dh * k1);
            cx = Trunc(dw - Root(1 - double(yv) * yv / (dh * dh)) * rx);
            cy = h;
            start = deg(yv, dw - cx);
            end = 180 - deg(dh - yAtX(cx, h, rx, h, 0, 0), cx);
        }
    } else if ((gR > 21600) == (gB > 21600)) {
        // With both sides larger or both smaller than 21600, the ninth vertex supplies the centre.
        // A mixed box falls to the return below and keeps the table's arc.
        cx = Trunc(double(V[8].x) * rx * k1);
        cy = Trunc(double(V[8].y) * ry * k1);
        if (gR == 43200 && gB < 43200) {
            const int32_t x3 = Trunc(double(V[3].x) * dw * k2);
            start = -deg(yAtX(cx, cy, rx, ry, x3, 1) - cy, double(x3) - cx);
            end = 180 + deg(dh - cy, cx - xAtY(cx, cy, rx, ry, h, 0));
        } else if (gR > 21600) {
            start = -deg(dh - cy, xAtY(cx, cy, rx, ry, h, 1) - cx);
            end = 180 - deg(cy - yAtX(cx, cy, rx, ry, 0, 0), cx);
        } else {
            start = deg(std::fabs(yAtX(cx, cy, rx, ry, w, 0) - cy), std::fabs(dw - cx));
            end = deg(std::fabs(double(cy)), std::fabs(xAtY(cx, cy, rx, ry, 0, 0) - cx));
        }
    } else {
        return;
    }
    EEL_ARC& a = arc->u.arc;
    // The arc is written only after a form has matched, so the early returns leave it wholly
    // unchanged.
    a.startAngle = Trunc(start * 1000000.0);
    a.endAngle = Trunc(end * 1000000.0);
    a.centre = {etxPresetStore(b, cx), etxPresetStore(b, cy)};
    a.radius = {etxPresetStore(b, rX), etxPresetStore(b, rY)};
}

// The arc's fill: a pie without outline under the arc.
void ArcFill(EtxPresetBuild& b) {
    ShapeObject* s = ShapeOf(b.shape);
    EEL_OBJECT* arc = etxPresetMember(b.group, 0);
    if (!s || !s->fill || !s->typeInfo || !s->typeInfo->fFilled || !arc) return;
    const int32_t keep = s->typeInfo->fLine;
    // The line flag is switched off so that the new path takes the unlined branch. It belongs to
    // the shape itself and is restored before the null check, so a failed allocation cannot leave
    // the shape without its line.
    s->typeInfo->fLine = 0;
    EEL_OBJECT* fp = etxShapeNewFillPath(b.target, b.shape, 0, 0, b.w, b.h, b.out);
    s->typeInfo->fLine = keep;
    if (!fp) return;
    etxPresetNoteFill(b, fp, 0, 1);
    if (EEL_OBJECT* copy = EEL_CopyObject(arc)) {
        copy->u.arc.arcFlags &= ~3u;
        EEL_PutObject(fp, copy, nullptr);
        EEL_DestroyObject(copy);
    }
    EEL_InsertObject(b.group, fp, 0);
}

// All four pieces stay in the group; the fill is rebuilt over what they cover.
void CircularArrow(EtxPresetBuild& b) {
    const int64_t w = b.w, h = b.h, g0 = b.guides[0].x, g1 = b.guides[1].x;
    // Negates the guide angle and wraps it: 90 degrees becomes 270. S gets a full turn added when
    // it lies below E, so the arcs run upwards from E to S.
    const int64_t E = g1 > 0 ? 360000000 - g1 : -g1;
    int64_t S = g0 < 1 ? -g0 : 360000000 - g0;
    if (S < E) S += 360000000;
    int64_t ix = b.guides[2].x - w / 8, iy = b.guides[2].y - h / 8, B = E;
    // A negative inner radius means the point lies across the centre. It is expressed as a
    // positive radius half a turn further on, because etxEllipseAnglePoint discards the sign of
    // its offsets.
    if (ix < 0) ix = -ix, iy = -iy, B = E + 180000000;
    const bool steep = (E >= 45000001 && E < 135000000) || (E >= 225000001 && E < 315000000);
    const int64_t tip = Trunc((steep ? std::atan2(double(w), double(h)) : std::atan2(double(h), double(w))) * kDeg * 1000000.0);
    // The arrow tip lies three quarters of the diagonal's angle beyond guide 1. For a square that
    // is 33.75 degrees, so a guide of 90 gives 123.75, and 236.25 after negation.
    int64_t T = g1 + tip * 3 / 4;
    T = T < 1 ? -T : 360000000 - T;
    const int32_t cx = int32_t(w / 2), cy = int32_t(h / 2);
    const double gx = b.guides[2].x, gy = b.guides[2].y;
    const auto at = [&](double a, double bb, int64_t angle) {
        const EEL_POINT p = etxEllipseAnglePoint(cx, cy, a, bb, Clamp32(angle));
        return EEL_POINT{etxPresetStore(b, p.x), etxPresetStore(b, p.y)};
    };
    const EEL_POINT p1 = at(w / 2, h / 2, S), p2 = at(gx, gy, S), p3 = at(w / 2, h / 2, E), p4 = at(gx, gy, E);
    const EEL_POINT p5 = at(w / 2 + w / 8, h / 2 + h / 8, E), p6 = at(double(ix), double(iy), B);
    const EEL_POINT p7 = at((w / 2 - gx) * 5 / 6 + gx, (h / 2 - gy) * 5 / 6 + gy, T);
    for (int32_t m : {0, 2})
        if (EEL_OBJECT* arc = etxPresetMember(b.group, m); arc && arc->type == EEL_TYPE_ARC)
            arc->u.arc.startAngle = Clamp32(E), arc->u.arc.endAngle = Clamp32(S);
    uint32_t n = 0;
    // The tail joins the outer and inner arcs at S. The head runs from the inner arc's end over
    // the inner barb, the tip and the outer barb to the outer arc's end.
    if (EEL_POINT* tail = Points(etxPresetMember(b.group, 1), &n); tail && n >= 2) tail[0] = p1, tail[1] = p2;
    if (EEL_POINT* head = Points(etxPresetMember(b.group, 3), &n); head && n >= 5)
        head[0] = p4, head[1] = p6, head[2] = p7, head[3] = p5, head[4] = p3;
    EEL_MER mer{};
    // The head reaches outside the w by h box, so the fill needs the extent of the finished
    // pieces; `back` converts that from element units to shape units.
    EEL_CalcObjectMer(nullptr, b.group);
    EEL_GetObjectMer(b.group, &mer, nullptr);
    const double back = kShapeInvK / double(b.factor);
    // The old path is destroyed and b.fill points to a new one, so a pointer taken earlier is no
    // longer valid. If no new path can be made, b.stop is set and the group keeps its pieces.
    if (b.fill) EEL_DestroyObject(b.fill);
    b.fill = etxShapeNewFillPath(b.target, b.shape, Trunc(mer.x1 * back), Trunc(mer.y1 * back), Trunc(mer.x2 * back),
                                 Trunc(mer.y2 * back), b.out);
    if (!b.fill) {
        b.stop = 1;
        return;
    }
    etxPresetNoteFill(b, b.fill, 0, 0);
    EEL_OBJECT* cursor = nullptr;
    // The pieces go into the fill first and the group is emptied afterwards, since the walk still
    // needs them in the group.
    while (EEL_GetNextObject(b.group, &cursor, EEL_FILTER_ALL) != 0 && cursor)
        if (cursor->type != EEL_TYPE_GROUP) EEL_PutObject(b.fill, cursor, nullptr);
    etxPresetEmptyGroup(b.group);
}

}  // namespace

void etxPresetEmptyGroup(EEL_OBJECT* group) {
    while (EEL_OBJECT* e = etxPresetMember(group, 0)) {
        // The element is unlinked before it is destroyed, so the group's list does not refer to
        // freed memory and the next fetch of member 0 finds its successor.
        EEL_RemoveObject(group, e);
        EEL_DestroyObject(e);
    }
}

// Finds where a ray of slope t from the centre meets an ellipse with semi-axes a and b. For
// positive axes both offsets are positive whatever the sign of t, so the caller restores the
// quadrant. With a = b = 100 and t = 1 each offset is 70. A zero slope is handled apart because
// the second root divides by t squared.
void etxEllipseSlopePoint(double a, double b, double t, int32_t* dx, int32_t* dy) {
    if (t == 0) {
        *dx = Trunc(a), *dy = 0;
        return;
    }
    const double ab = a * b;
    const double u = Root(t * t * a * a + b * b), v = Root(b * b / (t * t) + a * a);
    *dx = u > 0 ? Trunc(ab / u) : 0;
    *dy = v > 0 ? Trunc(ab / v) : 0;
}

// Takes the real angle of the ray, not the ellipse parameter, wraps it into one turn and applies
// the signs by quarter. With centre (100, 100), both axes 100 and an angle of 135 degrees, the
// result is (30, 30).
EEL_POINT etxEllipseAnglePoint(int32_t cx, int32_t cy, double a, double b, int32_t angle) {
    int32_t m = angle % 360000000;
    if (m < 0) m += 360000000;
    const double th = double(m) * kMicro * kRad;
    int32_t dx = 0, dy = 0;
    etxEllipseSlopePoint(a, b, std::tan(th), &dx, &dy);
    dx = std::abs(dx), dy = std::abs(dy);
    if (m < 90000000) return {Clamp32(int64_t(cx) + dx), Clamp32(int64_t(cy) - dy)};
    if (m < 180000000) return {Clamp32(int64_t(cx) - dx), Clamp32(int64_t(cy) - dy)};
    if (m < 270000000) return {Clamp32(int64_t(cx) - dx), Clamp32(int64_t(cy) + dy)};
    return {Clamp32(int64_t(cx) + dx), Clamp32(int64_t(cy) + dy)};
}

namespace {
// The coordinate of an ellipse point along one axis from its coordinate along the other.
int32_t Along(int32_t a0, int32_t b0, int32_t ra, int32_t rb, int32_t b, int32_t plus) {
    // A zero axis would divide by zero and gives the centre coordinate, as does a position outside
    // the ellipse through Root. Otherwise a circle's chord is scaled: ra = 200, rb = 100 and a
    // distance of 60 give 80 * 200 / 100 = 160.
    if (rb == 0) return a0;
    const double d = double(int64_t(b) - b0);
    const int64_t t = Trunc(Root(double(rb) * rb - d * d));
    const int64_t off = t * ra / rb;
    return Clamp32(plus ? a0 + off : a0 - off);
}
}  // namespace

int32_t etxEllipseXAtY(int32_t x0, int32_t y0, int32_t rx, int32_t ry, int32_t y, int32_t plus) {
    return Along(x0, y0, rx, ry, y, plus);
}

// The same calculation with the axes exchanged; a non-zero `plus` selects the larger y, which is
// the lower point on screen.
int32_t etxEllipseYAtX(int32_t x0, int32_t y0, int32_t rx, int32_t ry, int32_t x, int32_t plus) {
    return Along(y0, x0, ry, rx, x, plus);
}

// Appends the members to the target in list order and leaves the source as it is. Nested groups
// are passed over.
void etxCopyMembers(EEL_OBJECT* source, EEL_OBJECT* target, const MPL_Map* map) {
    if (!source || !target) return;
    for (EEL_OBJECT* e = etxPresetMember(source, 0); e; e = e->next)
        if (e->type != EEL_TYPE_GROUP) EEL_PutObject(target, e, map);
}

int32_t etxPresetBlockArcHeight(const EtxPresetBuild& b) {
    const BlockArc a = BlockArcOf(b);
    const int64_t h2 = b.h / 2;
    // Returns the lower of the outer and inner end points on screen. For a negative angle sy
    // places both ends above the centre, so the result is then at most half the height.
    return Clamp32(std::max(h2 + int64_t(a.sy) * a.dy1, h2 + int64_t(a.sy) * a.dy2));
}

// Expects the table's elements to be in place already. Geometry types without a case pass through
// unchanged.
void etxPresetFixUp(EtxPresetBuild& b) {
    switch (b.geometryType) {
    case 19:
        // The fill copies the arc and is then inserted beneath it, so rescaling has to come first,
        // while the arc is still member 0 and before the copy is taken.
        ArcRescale(b);
        ArcFill(b);
        break;
    case 57: Prohibition(b); break;
    case 58: Seal(b, 8); break;
    case 59: Seal(b, 16); break;
    case 60: Seal(b, 32); break;
    case 92: Seal(b, 24); break;
    case 187: Seal(b, 4); break;
    case 64: Wave(b, false); break;
    case 188: Wave(b, true); break;
    case 90: BentUp(b); break;
    case 94: Notched(b); break;
    case 95: BlockArcFix(b); break;
    case 96: Smiley(b); break;
    case 99: CircularArrow(b); break;
    case 182: LeftRightUp(b); break;
    case 183: Sun(b); break;
    case 185:
    // The fill receives copies here and the group keeps its own elements, unlike the circular
    // arrow, which empties the group.
    case 186: etxCopyMembers(b.group, b.fill, nullptr); break;
    case 53:
    case 54:
    case 97:
    case 98: etxPresetRegroup(b); break;
    case 107:
    case 108:
        etxPresetEllipseRibbon(b);
        etxPresetRegroup(b);
        break;
    case 102:
    case 103:
    case 104:
    case 105: etxPresetCurvedArrow(b); break;
    default: break;
    }
}

}  // namespace etx
