// Conversions between the coordinate spaces of a map, rectangle tools, rotation codes and
// angles, scroll positions and the visible part of a layer. These run in every paint and
// hit test: nothing here allocates except the _Info forms.
#include "objects/coords/mpl_internal.h"
#include "objects/coords/mpl_neighbours.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <utility>

using namespace vx::mpl;

namespace {

// The undefined ordinate of the double forms. It is INT32_MAX written as a double, which holds
// that value exactly, so a plain == finds it as long as it is tested before the ordinate is
// scaled.
constexpr double kUndef = 2147483647.0;
constexpr double kPi = 3.14159265358979323846;

// INT32_MAX marks an undefined ordinate. The conversions that test for it hand it on unchanged;
// scaled like a number it would turn into an ordinary position and the mark would be lost.
inline bool Undef(int32_t v) { return v == INT32_MAX; }

// Axis factors, exchanged when the component turns by an odd number of quarters.
struct Factors {
    double x, y;
};
// The factor getters below go through here, so the exchange happens in one place. Code that reads
// a factor field of the map directly gets the unexchanged axis.
inline Factors Pick(const MPL_Map* m, double fx, double fy) {
    return Odd(m) ? Factors{fy, fx} : Factors{fx, fy};
}
inline Factors PagePerWork(const MPL_Map* m) { return Pick(m, m->pagePerWorkX, m->pagePerWorkY); }
inline Factors WorkPerPage(const MPL_Map* m) { return Pick(m, m->workPerPageX, m->workPerPageY); }
inline Factors Total(const MPL_Map* m) { return Pick(m, m->totalX, m->totalY); }
inline Factors InvTotal(const MPL_Map* m) { return Pick(m, m->invTotalX, m->invTotalY); }
// PAGE to SCALE is PAGE to WORK times WORK to SCALE. The products are formed from fields of the
// same axis and exchanged once at the end; multiplying two pairs that Pick had already exchanged
// gives the same result, but mixing an exchanged with an unexchanged one would not.
inline Factors PageToScale(const MPL_Map* m) {
    return Pick(m, m->totalX * m->workPerPageX, m->totalY * m->workPerPageY);
}
inline Factors ScaleToPage(const MPL_Map* m) {
    return Pick(m, m->invTotalX * m->pagePerWorkX, m->invTotalY * m->pagePerWorkY);
}
inline Factors XworkToScale(const MPL_Map* m) {
    return Pick(m, m->xworkToScaleX, m->xworkToScaleY);
}
inline Factors ScaleToXwork(const MPL_Map* m) {
    return Pick(m, m->scaleToXworkX, m->scaleToXworkY);
}

// kHalf is kNearest of the double forms: the half is added, nothing is cut.
enum Round { kFloor, kCeil, kNearest, kHalf, kNone };
inline double RoundD(double v, Round r) {
    switch (r) {
    case kFloor: return std::floor(v);
    case kCeil: return std::ceil(v);
    case kNearest: return std::floor(v + 0.5);
    case kHalf: return v + 0.5;
    default: return v;
    }
}

// Toward the window: scale, round, turn.
inline void Forward(double x, double y, Factors f, Round r, int32_t code, double& ox,
                    double& oy) {
    // The rounding comes before the turn, so that it works along the unturned axes. Were it done
    // after, an axis that the turn reverses would be rounded the other way and the same pixel
    // would land differently at each rotation.
    Turn<double>(code, RoundD(x * f.x, r), RoundD(y * f.y, r), ox, oy);
}
// Back from the window: turn back, scale, round.
inline void Backward(double x, double y, Factors f, Round r, int32_t code, double& ox,
                     double& oy) {
    double tx, ty;
    // The inverse turn has to come first, because f belongs to the axes before the turn. This
    // mirrors Forward step by step, with the rounding again done on unturned values.
    Turn<double>(InverseCode(code), x, y, tx, ty);
    ox = RoundD(tx * f.x, r);
    oy = RoundD(ty * f.y, r);
}

enum Dir { kForward, kBackward };
// Scale, round and turn both corners of a rectangle, integer or double.
template <typename R> void ScaleRect(const R* s, R* d, Factors f, Round r, int32_t code, Dir dir) {
    double ax, ay, bx, by;
    if (dir == kForward) {
        Forward(s->x1, s->y1, f, r, code, ax, ay);
        Forward(s->x2, s->y2, f, r, code, bx, by);
    } else {
        Backward(s->x1, s->y1, f, r, code, ax, ay);
        Backward(s->x2, s->y2, f, r, code, bx, by);
    }
    R o;
    // The width of the ordinate tells the integer rectangle from the double one; only the integer
    // form needs narrowing. The initialisers follow the field order x1, x2, y1, y2, not corner by
    // corner.
    if constexpr (sizeof(s->x1) == sizeof(int32_t)) {
        o = {Sat(ax), Sat(bx), Sat(ay), Sat(by)};
    } else {
        o = {ax, bx, ay, by};
    }
    Normalise(o);
    *d = o;
}

// An integer point to the window and back: scaled by f, turned, rounded away from the window
// on the way in and toward it on the way back.
MPL_Point PointToDisp(const MPL_Point& s, Factors f, const MPL_Map* m) {
    double x, y;
    Forward(s.x, s.y, f, kFloor, m->rotation, x, y);
    // The offset of the window is taken off after rounding and turning, since dispRect is held in
    // SCALE coordinates, that is, in whole pixels of the turned picture.
    return {Sat(x - m->dispRect.x1), Sat(y - m->dispRect.y1)};
}
MPL_Point PointFromDisp(const MPL_Point& s, Factors f, const MPL_Map* m) {
    double x, y;
    // The corner of the window is added as a double, so the sum cannot overflow for points near
    // the 32-bit limits. It must go back on before the inverse turn, as PointToDisp took it off
    // last.
    Backward(double(s.x) + m->dispRect.x1, double(s.y) + m->dispRect.y1, f, kCeil, m->rotation,
             x, y);
    return {Sat(x), Sat(y)};
}
// The rectangle of two corners that were turned as points.
inline MPL_Rect Corners(const MPL_Point& a, const MPL_Point& b) {
    MPL_Rect o = {a.x, b.x, a.y, b.y};
    Normalise(o);
    return o;
}

// dx and dy are 64 bits wide, which makes each sum 64-bit as well; the narrowing is left to Sat64.
// This also lets callers negate an offset of INT32_MIN.
inline MPL_Rect Shift(const MPL_Rect& s, int64_t dx, int64_t dy) {
    return {Sat64(s.x1 + dx), Sat64(s.x2 + dx), Sat64(s.y1 + dy), Sat64(s.y2 + dy)};
}

// COMP turning of one point; dx, dy relative to the component's corner.
inline void ToComp(int32_t code, double dx, double dy, double W, double H, double& cx,
                   double& cy) {
    switch (code & 7) {
    case 0: cx = dx; cy = dy; break;
    case 1: cx = W - dy; cy = dx; break;
    case 2: cx = W - dx; cy = H - dy; break;
    case 3: cx = dy; cy = H - dx; break;
    case 4: cx = W - dx; cy = dy; break;
    case 5: cx = dy; cy = dx; break;
    case 6: cx = dx; cy = H - dy; break;
    default: cx = W - dy; cy = H - dx; break;
    }
}
// Each case solves the same case of ToComp for dx and dy. For code 1, cx = W - dy and cy = dx give
// dx = cy and dy = W - cx. A change in one switch needs its counterpart in the other, or a round
// trip no longer returns to its start.
inline void FromComp(int32_t code, double cx, double cy, double W, double H, double& dx,
                     double& dy) {
    switch (code & 7) {
    case 0: dx = cx; dy = cy; break;
    case 1: dx = cy; dy = W - cx; break;
    case 2: dx = W - cx; dy = H - cy; break;
    case 3: dx = H - cy; dy = cx; break;
    case 4: dx = W - cx; dy = cy; break;
    case 5: dx = cy; dy = cx; break;
    case 6: dx = cx; dy = H - cy; break;
    default: dx = H - cy; dy = W - cx; break;
    }
}
// The turning works relative to the corner of compRect: on the way to COMP the corner is
// subtracted before the turn, on the way back it is added after it. The corners may change places
// in the turn, so the result is normalised.
template <typename R> void CompRect(const R& s, R& d, const MPL_Map* m, bool toComp) {
    const MPL_Rect& c = m->compRect;
    double W = double(c.x2) - c.x1, H = double(c.y2) - c.y1;
    double ax, ay, bx, by;
    if (toComp) {
        ToComp(m->compRotation, double(s.x1) - c.x1, double(s.y1) - c.y1, W, H, ax, ay);
        ToComp(m->compRotation, double(s.x2) - c.x1, double(s.y2) - c.y1, W, H, bx, by);
    } else {
        FromComp(m->compRotation, s.x1, s.y1, W, H, ax, ay);
        FromComp(m->compRotation, s.x2, s.y2, W, H, bx, by);
        ax += c.x1, bx += c.x1, ay += c.y1, by += c.y1;
    }
    if constexpr (sizeof(s.x1) == sizeof(int32_t)) {
        d = {Sat(ax), Sat(bx), Sat(ay), Sat(by)};
    } else {
        d = {ax, bx, ay, by};
    }
    Normalise(d);
}

// A conversion that scales, rounds and turns by the view's rotation (the page's for
// kPageDisp): the integer and double forms differ only in their rounding.
inline Factors DispPerPage(const MPL_Map* m) { return {m->scaleX, m->scaleY}; }
// One row describes one conversion: where its factors come from, how the integer and the double
// form round, which way it runs and which rotation it uses. Scaled reads the row, so the two forms
// of a conversion cannot drift apart in anything but rounding.
struct Scaling {
    Factors (*factors)(const MPL_Map*);
    Round integer, real;
    Dir dir;
    bool pageRotation = false;
};
// Flooring forward and ceiling backward brings a pixel home when the picture is not reduced: at
// factor 1.5, 3 becomes floor(4.5) = 4, and 4 / 1.5 = 2.67 is raised to 3 again. When reducing,
// several pixels share one result and the way back yields just one of them. kPageDisp stops at
// SCALE coordinates; its callers still have to take off the window offset.
constexpr Scaling kWorkScale{Total, kFloor, kNone, kForward}, kScaleWork{InvTotal, kCeil, kNone, kBackward},
    kPageScale{PageToScale, kNearest, kHalf, kForward}, kScalePage{ScaleToPage, kNearest, kHalf, kBackward},
    kPageDisp{DispPerPage, kFloor, kNone, kForward, true};
template <typename R> int32_t Scaled(const R* s, R* d, const MPL_Map* m, const Scaling& c) {
    ScaleRect(s, d, c.factors(m), std::is_same_v<R, MPL_Rect> ? c.integer : c.real,
              c.pageRotation ? m->pageRotation : m->rotation, c.dir);
    return 0;
}

// Two conversions one after the other, through a rectangle of the same kind.
template <typename R>
int32_t Through(const R* s, R* d, const MPL_Map* m, int32_t (*first)(const R*, R*, const MPL_Map*),
                int32_t (*second)(const R*, R*, const MPL_Map*)) {
    // The intermediate result lives here, so s and d may be the same rectangle. The code returned
    // is that of the second step; that of the first is dropped, which loses nothing as the steps
    // passed in this file return 0.
    R t;
    first(s, &t, m);
    return second(&t, d, m);
}

// WORK to COMP and back; clamped, a negative (or, in doubles, undefined) ordinate becomes 0.
template <typename R> int32_t Comp(const R* s, R* d, const MPL_Map* m, bool toComp, bool clamp = false) {
    R o;
    CompRect(*s, o, m, toComp);
    if (clamp) {
        // The clamp follows the Normalise in CompRect, so the edges stay in order. The test is
        // written as a negated >= because NaN fails every comparison and v < 0 would let it
        // through.
        for (auto* v : {&o.x1, &o.x2, &o.y1, &o.y2})
            if (!(*v >= 0)) *v = 0;
    }
    *d = o;
    return 0;
}

} // namespace

// ---- Integer rectangles ----

int32_t MPL_WORKtoPAGE(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) {
    // The far edge is inclusive: pixel x2 ends where x2 + 1 begins, so that start is converted and
    // 1 taken off again. At 2 page units per pixel, 0..4 becomes 0..9 and its neighbour 5..9
    // becomes 10..19, without gap or overlap. Converting x2 itself would give 0..8. In a strong
    // reduction the far edge may end up one below the near one.
    Factors f = PagePerWork(m);
    MPL_Rect o;
    o.x1 = Undef(s->x1) ? INT32_MAX : Floor(s->x1 * f.x);
    o.x2 = Undef(s->x2) ? INT32_MAX : Sat(std::floor((double(s->x2) + 1) * f.x) - 1);
    o.y1 = Undef(s->y1) ? INT32_MAX : Floor(s->y1 * f.y);
    o.y2 = Undef(s->y2) ? INT32_MAX : Sat(std::floor((double(s->y2) + 1) * f.y) - 1);
    *d = o;
    return 0;
}

int32_t MPL_PAGEtoWORK(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) {
    // The counterpart of MPL_WORKtoPAGE, with ceil in place of floor and the same treatment of the
    // inclusive far edge. At 0.5 pixels per page unit, 0..9 becomes 0..ceil(5) - 1 = 4. INT32_MAX
    // has no special meaning in this direction and is scaled like any number.
    Factors f = WorkPerPage(m);
    MPL_Rect o = {Ceil(s->x1 * f.x), Sat(std::ceil((double(s->x2) + 1) * f.x) - 1),
                  Ceil(s->y1 * f.y), Sat(std::ceil((double(s->y2) + 1) * f.y) - 1)};
    *d = o;
    return 0;
}

int32_t MPL_XWORKtoPAGE(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) {
    Factors f = PagePerWork(m);
    // A WORK pixel is 4096 XWORK units, so the factor per XWORK unit is that much smaller.
    f.x /= 4096.0;
    f.y /= 4096.0;
    // XWORK edges are positions rather than inclusive pixels, so nothing is added to the far one.
    // A pair given in reverse keeps its order and is still widened: at one page unit per pixel,
    // 100..5000 becomes 0..2 and 5000..100 becomes 2..0.
    auto axis = [](int32_t a, int32_t b, double k, int32_t& oa, int32_t& ob) {
        bool up = a <= b; // outward: the low end down, the high end up
        oa = Undef(a) ? INT32_MAX : up ? Floor(a * k) : Ceil(a * k);
        ob = Undef(b) ? INT32_MAX : up ? Ceil(b * k) : Floor(b * k);
    };
    MPL_Rect o;
    axis(s->x1, s->x2, f.x, o.x1, o.x2);
    axis(s->y1, s->y2, f.y, o.y1, o.y2);
    *d = o;
    return 0;
}

int32_t MPL_PAGEtoCOMP(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) {
    // The unclamped COMP form is used, so a page rectangle that begins before the component keeps
    // its negative ordinates instead of being cut at 0.
    return Through(s, d, m, MPL_PAGEtoWORK, MPL_WORKtoCOMPneg);
}

int32_t MPL_COMPtoPAGE(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) {
    return Through(s, d, m, MPL_COMPtoWORK, MPL_WORKtoPAGE);
}

int32_t MPL_PAGEtoDISP(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) {
    MPL_Rect o;
    Scaled(s, &o, m, kPageDisp);
    return MPL_SCALEtoDISP(&o, d, m);
}

int32_t MPL_DISPtoPAGE(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) {
    // The steps of MPL_PAGEtoDISP in reverse: first back to SCALE by adding the window corner,
    // then the inverse turn by the page rotation, then the inverse scale.
    MPL_Rect c = Shift(*s, m->dispRect.x1, m->dispRect.y1);
    ScaleRect(&c, d, {m->invScaleX, m->invScaleY}, kCeil, m->pageRotation, kBackward);
    return 0;
}

int32_t MPL_WORKtoSCALE(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) { return Scaled(s, d, m, kWorkScale); }

int32_t MPL_SCALEtoWORK(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) { return Scaled(s, d, m, kScaleWork); }

int32_t MPL_PAGEtoSCALE(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) { return Scaled(s, d, m, kPageScale); }

int32_t MPL_SCALEtoPAGE(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) { return Scaled(s, d, m, kScalePage); }

int32_t MPL_SCALEtoDISP(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) {
    *d = Shift(*s, -int64_t(m->dispRect.x1), -int64_t(m->dispRect.y1));
    return 0;
}

int32_t MPL_DISPtoSCALE(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) {
    *d = Shift(*s, m->dispRect.x1, m->dispRect.y1);
    return 0;
}

int32_t MPL_WORKtoDISP(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) {
    return Through(s, d, m, MPL_WORKtoSCALE, MPL_SCALEtoDISP);
}

int32_t MPL_DISPtoWORK(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) {
    return Through(s, d, m, MPL_DISPtoSCALE, MPL_SCALEtoWORK);
}

int32_t MPL_XWORKtoDISP(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) {
    Factors f = XworkToScale(m);
    *d = Corners(PointToDisp({s->x1, s->y1}, f, m), PointToDisp({s->x2, s->y2}, f, m));
    return 0;
}

int32_t MPL_DISPtoXWORK(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) {
    Factors f = ScaleToXwork(m);
    *d = Corners(PointFromDisp({s->x1, s->y1}, f, m), PointFromDisp({s->x2, s->y2}, f, m));
    return 0;
}

int32_t MPL_XWORKtoWORK(const MPL_Rect* s, MPL_Rect* d) {
    *d = {MPL_ORD_XWORKtoWORK(s->x1), MPL_ORD_XWORKtoWORK(s->x2), MPL_ORD_XWORKtoWORK(s->y1),
          MPL_ORD_XWORKtoWORK(s->y2)};
    return 0;
}

int32_t MPL_WORKtoXWORK(const MPL_Rect* s, MPL_Rect* d) {
    *d = {MPL_ORD_WORKtoXWORK(s->x1), MPL_ORD_WORKtoXWORK(s->x2), MPL_ORD_WORKtoXWORK(s->y1),
          MPL_ORD_WORKtoXWORK(s->y2)};
    return 0;
}

int32_t MPL_WORKtoCOMPneg(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) { return Comp(s, d, m, true); }

int32_t MPL_WORKtoCOMP(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) { return Comp(s, d, m, true, true); }

int32_t MPL_COMPtoWORK(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m) { return Comp(s, d, m, false); }

// ---- Double rectangles ----

namespace {
inline double KeepF(double v, double f) { return v == kUndef ? v : v * f; }
// The unrounded form of the inclusive far edge in MPL_WORKtoPAGE. The + 1 and - 1 are needed in
// doubles too, or a rectangle of one pixel would keep no extent at all when enlarged.
inline double KeepEndF(double v, double f) { return v == kUndef ? v : (v + 1.0) * f - 1.0; }
} // namespace

int32_t MPL_WORKtoPAGEF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) {
    Factors f = PagePerWork(m);
    *d = {KeepF(s->x1, f.x), KeepEndF(s->x2, f.x), KeepF(s->y1, f.y), KeepEndF(s->y2, f.y)};
    return 0;
}

int32_t MPL_PAGEtoWORKF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) {
    Factors f = WorkPerPage(m);
    *d = {s->x1 * f.x, (s->x2 + 1.0) * f.x - 1.0, s->y1 * f.y, (s->y2 + 1.0) * f.y - 1.0};
    return 0;
}

int32_t MPL_XWORKtoPAGEF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) {
    Factors f = PagePerWork(m);
    f.x /= 4096.0;
    f.y /= 4096.0;
    *d = {KeepF(s->x1, f.x), KeepF(s->x2, f.x), KeepF(s->y1, f.y), KeepF(s->y2, f.y)};
    return 0;
}

int32_t MPL_PAGEtoDISPF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) {
    MPL_FRect o;
    Scaled(s, &o, m, kPageDisp);
    return MPL_SCALEtoDISPF(&o, d, m);
}

int32_t MPL_WORKtoSCALEF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) { return Scaled(s, d, m, kWorkScale); }

int32_t MPL_SCALEtoWORKF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) { return Scaled(s, d, m, kScaleWork); }

int32_t MPL_SCALEtoDISPF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) {
    *d = {s->x1 - m->dispRect.x1, s->x2 - m->dispRect.x1, s->y1 - m->dispRect.y1,
          s->y2 - m->dispRect.y1};
    return 0;
}

int32_t MPL_DISPtoSCALEF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) {
    *d = {s->x1 + m->dispRect.x1, s->x2 + m->dispRect.x1, s->y1 + m->dispRect.y1,
          s->y2 + m->dispRect.y1};
    return 0;
}

int32_t MPL_PAGEtoSCALEF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) { return Scaled(s, d, m, kPageScale); }

int32_t MPL_SCALEtoPAGEF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) { return Scaled(s, d, m, kScalePage); }

int32_t MPL_WORKtoCOMPnegF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) { return Comp(s, d, m, true); }

int32_t MPL_WORKtoCOMPF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) { return Comp(s, d, m, true, true); }

int32_t MPL_COMPtoWORKF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) { return Comp(s, d, m, false); }

int32_t MPL_WORKtoDISPF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) {
    return Through(s, d, m, MPL_WORKtoSCALEF, MPL_SCALEtoDISPF);
}

int32_t MPL_DISPtoWORKF(const MPL_FRect* s, MPL_FRect* d, const MPL_Map* m) {
    return Through(s, d, m, MPL_DISPtoSCALEF, MPL_SCALEtoWORKF);
}

int32_t MPL_XWORKtoDISPF(const MPL_Rect* s, MPL_FRect* d, const MPL_Map* m) {
    // The source is an integer rectangle, but its corners are turned as unrounded points, so the
    // fraction of a window pixel survives. The turn can reverse the corners, so the result is
    // normalised.
    MPL_Point a = {s->x1, s->y1}, b = {s->x2, s->y2};
    MPL_FPoint fa, fb;
    MPL_PT_XWORKtoDISPF(&a, &fa, m);
    MPL_PT_XWORKtoDISPF(&b, &fb, m);
    MPL_FRect o = {fa.x, fb.x, fa.y, fb.y};
    Normalise(o);
    *d = o;
    return 0;
}

int32_t MPL_XWORKtoWORKF(const MPL_FRect* s, MPL_FRect* d) {
    *d = {MPL_ORD_XWORKtoWORKF(s->x1), MPL_ORD_XWORKtoWORKF(s->x2), MPL_ORD_XWORKtoWORKF(s->y1),
          MPL_ORD_XWORKtoWORKF(s->y2)};
    return 0;
}

// ---- Points, ordinates, lengths ----

int32_t MPL_PT_WORKtoPAGE(const MPL_Point* s, MPL_Point* d, const MPL_Map* m) {
    // A point stands for the start of its pixel, not for an inclusive edge, so no 1 is added and
    // taken off as for the far edges of rectangles.
    Factors f = PagePerWork(m);
    *d = {Floor(s->x * f.x), Floor(s->y * f.y)};
    return 0;
}

int32_t MPL_PT_PAGEtoWORK(const MPL_Point* s, MPL_Point* d, const MPL_Map* m) {
    Factors f = WorkPerPage(m);
    *d = {Ceil(s->x * f.x), Ceil(s->y * f.y)};
    return 0;
}

int32_t MPL_PT_WORKtoDISP(const MPL_Point* s, MPL_Point* d, const MPL_Map* m) {
    *d = PointToDisp(*s, Total(m), m);
    return 0;
}

int32_t MPL_PT_DISPtoWORK(const MPL_Point* s, MPL_Point* d, const MPL_Map* m) {
    *d = PointFromDisp(*s, InvTotal(m), m);
    return 0;
}

int32_t MPL_PT_XWORKtoDISP(const MPL_Point* s, MPL_Point* d, const MPL_Map* m) {
    *d = PointToDisp(*s, XworkToScale(m), m);
    return 0;
}

int32_t MPL_PT_XWORKtoDISPF(const MPL_Point* s, MPL_FPoint* d, const MPL_Map* m) {
    double x, y;
    Forward(s->x, s->y, XworkToScale(m), kNone, m->rotation, x, y);
    *d = {x - m->dispRect.x1, y - m->dispRect.y1};
    return 0;
}

int32_t MPL_fPT_XWORKtoDISP(double x, double y, double* ox, double* oy, const MPL_Map* m) {
    double a, b;
    Forward(x, y, XworkToScale(m), kNone, m->rotation, a, b);
    *ox = a - m->dispRect.x1;
    *oy = b - m->dispRect.y1;
    return 0;
}

int32_t MPL_PT_DISPtoXWORK(const MPL_Point* s, MPL_Point* d, const MPL_Map* m) {
    *d = PointFromDisp(*s, ScaleToXwork(m), m);
    return 0;
}

int32_t MPL_PT_XWORKtoWORK(const MPL_Point* s, MPL_Point* d) {
    *d = {MPL_ORD_XWORKtoWORK(s->x), MPL_ORD_XWORKtoWORK(s->y)};
    return 0;
}

int32_t MPL_PT_WORKtoXWORK(const MPL_Point* s, MPL_Point* d) {
    *d = {MPL_ORD_WORKtoXWORK(s->x), MPL_ORD_WORKtoXWORK(s->y)};
    return 0;
}

int32_t MPL_PT_DISPtoWIN(const MPL_Point* s, MPL_Point* d) {
    *d = *s;
    return 0;
}

int32_t MPL_PT_WINtoDISP(const MPL_Point* s, MPL_Point* d) {
    *d = *s;
    return 0;
}

int32_t MPL_ORD_XWORKtoWORK(int32_t v) {
    // The part of a pixel is rounded up: 4096 gives 1, 4097 gives 2 and -1 gives 0. Whole pixels
    // come back unchanged from MPL_ORD_WORKtoXWORK as long as the product fits into 32 bits, that
    // is, up to 524287.
    return Undef(v) ? v : Sat(std::ceil(v / 4096.0));
}

double MPL_ORD_XWORKtoWORKF(double v) { return v == kUndef ? v : v / 4096.0; }

int32_t MPL_ORD_WORKtoXWORK(int32_t v) { return Undef(v) ? v : Sat64(int64_t(v) * 4096); }

// A single ordinate does not say which axis it belongs to. This form, its neighbour and the
// MPL_DBL page forms take the stored X factor and do not exchange it for an odd component; the
// caller must know that this factor applies.
int32_t MPL_ORD_PAGEtoWORK(int32_t v, const MPL_Map* m) { return Ceil(v * m->workPerPageX); }

int32_t MPL_ORD_WORKtoPAGE(int32_t v, const MPL_Map* m) { return Floor(v * m->pagePerWorkX); }

int32_t MPL_DBL_XWORKtoWORK(const double* in, double* out) {
    *out = *in / 4096.0;
    return 0;
}

int32_t MPL_DBL_WORKtoXWORK(const double* in, double* out) {
    *out = *in * 4096.0;
    return 0;
}

int32_t MPL_DBL_PAGEtoWORK(const double* in, double* out, const MPL_Map* m) {
    *out = *in * m->workPerPageX;
    return 0;
}

int32_t MPL_DBL_WORKtoPAGE(const double* in, double* out, const MPL_Map* m) {
    *out = *in * m->pagePerWorkX;
    return 0;
}

// Lengths have no position, so neither the window offset nor the rotation enters, and the X factor
// is used alone. WORK lengths are rounded the opposite way to points: at factor 0.3 a length of 1
// is raised to 1 instead of vanishing, and 1 goes back to floor(3.33) = 3. The XWORK pair floors
// toward the window and ceils back.
int32_t MPL_SC_WORKtoDISP(int32_t l, const MPL_Map* m) { return Ceil(l * m->totalX); }
int32_t MPL_SC_DISPtoWORK(int32_t l, const MPL_Map* m) { return Floor(l * m->invTotalX); }
int32_t MPL_SC_XWORKtoDISP(int32_t l, const MPL_Map* m) { return Floor(l * m->xworkToScaleX); }
double MPL_SC_XWORKtoDISPF(int32_t l, const MPL_Map* m) { return l * m->xworkToScaleX; }
int32_t MPL_SC_DISPtoXWORK(int32_t l, const MPL_Map* m) { return Ceil(l * m->scaleToXworkX); }

int32_t MPL_fPT_DISPtoWORK(double x, double y, double* ox, double* oy, const MPL_Map* m) {
    double tx, ty;
    Turn<double>(InverseCode(m->rotation), x + m->dispRect.x1, y + m->dispRect.y1, tx, ty);
    // The scale is kept as a fraction num / den, so the inverse multiplies by den before dividing
    // by num and rounds less than a stored reciprocal would. At 3 / 2, an ordinate of 3 gives
    // exactly 2 * 3 / 3 = 2. The numerators must not be 0.
    double nx = m->totalXNum, dx = m->totalXDen, ny = m->totalYNum, dy = m->totalYDen;
    if (Odd(m)) std::swap(nx, ny), std::swap(dx, dy);
    // The exact fraction on both sides of zero: the integer floor correction
    // (den·v − (den − 1)) / num would shift a double result by up to den / num pixels.
    *ox = dx * tx / nx;
    *oy = dy * ty / ny;
    return 0;
}

int32_t MPL_fPT_WORKtoPAGE(double x, double y, double* ox, double* oy, const MPL_Map* m) {
    // elemNum / elemDen is pixels per page unit, hence the multiplication by the denominator on
    // the way to the page. The fractions are exchanged as pairs for an odd component; exchanging
    // only one half would mix the axes.
    double nx = m->elemXNum, dx = m->elemXDen, ny = m->elemYNum, dy = m->elemYDen;
    if (Odd(m)) std::swap(nx, ny), std::swap(dx, dy);
    *ox = x * dx / nx;
    *oy = y * dy / ny;
    return 0;
}

int32_t MPL_fPT_DISPtoPAGE(double x, double y, double* ox, double* oy, const MPL_Map* m) {
    double wx, wy;
    MPL_fPT_DISPtoWORK(x, y, &wx, &wy, m);
    return MPL_fPT_WORKtoPAGE(wx, wy, ox, oy, m);
}

int32_t MPL_fPT_XWORKtoWORK(double x, double y, double* ox, double* oy) {
    *ox = MPL_ORD_XWORKtoWORKF(x);
    *oy = MPL_ORD_XWORKtoWORKF(y);
    return 0;
}

int32_t MPL_fPT_XWORKtoPAGE(double x, double y, double* ox, double* oy, const MPL_Map* m) {
    double wx, wy;
    MPL_fPT_XWORKtoWORK(x, y, &wx, &wy);
    return MPL_fPT_WORKtoPAGE(wx, wy, ox, oy, m);
}

// ---- Window rectangles, display parameter records, map to map, polar ----

int32_t MPL_WINtoDISP(const MPL_WinRect* w, MPL_Rect* d) {
    *d = {w->left, Sat64(int64_t(w->right) - 1), w->top, Sat64(int64_t(w->bottom) - 1)};
    return 0;
}

int32_t MPL_DISPtoWIN(const MPL_Rect* d, MPL_WinRect* w) {
    *w = {d->x1, d->y1, Sat64(int64_t(d->x2) + 1), Sat64(int64_t(d->y2) + 1)};
    return 0;
}

namespace {
// A map set from a display parameter record, as the view would set it.
MPL_Map* InfoMap(const SEL_DSP* dsp) {
    // The caller owns the map that is returned and has to free it. Null comes back for a missing
    // or unreadable record as well as for a failed allocation, and the two are not told apart.
    DspView v;
    if (!dsp || !ReadDsp(dsp, &v)) return nullptr;
    MPL_Map* m = MPL_AllocMap();
    if (!m) return nullptr;
    MPL_SetMap(v.scale, v.aspect, v.rotation, v.mirror, m);
    MPL_SetDISPsize(v.width, v.height, m);
    MPL_SetDISPloc(&v.shown, m);
    return m;
}
// Runs one conversion on the record's map; -1 when the record gives none.
template <typename F> int32_t WithInfoMap(const SEL_DSP* dsp, F convert) {
    // The map lives for one conversion only and is freed here, so convert must not keep a pointer
    // to it. On -1 the conversion has not run and the caller's output is untouched. The return
    // value of convert is ignored.
    MPL_Map* m = InfoMap(dsp);
    if (!m) return -1;
    convert(m);
    MPL_FreeMap(m);
    return 0;
}
} // namespace

int32_t MPL_DISPtoPAGE_Info(const MPL_Rect* s, MPL_Rect* d, const SEL_DSP* dsp) {
    return WithInfoMap(dsp, [&](const MPL_Map* m) { MPL_DISPtoPAGE(s, d, m); });
}

int32_t MPL_PAGEtoDISP_Info(const MPL_Rect* s, MPL_Rect* d, const SEL_DSP* dsp) {
    return WithInfoMap(dsp, [&](const MPL_Map* m) { MPL_PAGEtoDISP(s, d, m); });
}

int32_t MPL_PT_DISPtoPAGE_Info(const MPL_Point* s, MPL_Point* d, const SEL_DSP* dsp) {
    return WithInfoMap(dsp, [&](const MPL_Map* m) {
        // Points go through WORK here, unlike the rectangle forms, so they are rounded twice: up
        // to a whole WORK pixel, then down to a whole page unit.
        MPL_Point w;
        MPL_PT_DISPtoWORK(s, &w, m);
        MPL_PT_WORKtoPAGE(&w, d, m);
    });
}

int32_t MPL_PT_PAGEtoDISP_Info(const MPL_Point* s, MPL_Point* d, const SEL_DSP* dsp) {
    return WithInfoMap(dsp, [&](const MPL_Map* m) {
        MPL_Point w;
        MPL_PT_PAGEtoWORK(s, &w, m);
        MPL_PT_WORKtoDISP(&w, d, m);
    });
}

int32_t MPL_MAPtoMAP(MPL_Rect* rect, const MPL_Map* from, const MPL_Map* to) {
    // The position is carried over as a proportion of the component. The rectangle and both
    // component rectangles go to COMP coordinates first, so that differing offsets and
    // orientations of the two maps drop out; the result then returns to WORK through the target
    // map and overwrites rect.
    MPL_Rect fc, tc, r;
    MPL_WORKtoCOMPneg(&from->compRect, &fc, from);
    MPL_WORKtoCOMPneg(&to->compRect, &tc, to);
    MPL_WORKtoCOMPneg(rect, &r, from);
    // A one-pixel source component has no proportion: everything lands on the first column.
    auto prop = [](int32_t v, int32_t toEdge, int32_t fromEdge) {
        // Far edges are compared, not pixel counts, so the last pixel lands on the last pixel:
        // from edge 99 to edge 199, 99 gives 199, and 50 gives 9950 / 99 = 100 after truncation.
        // The product is formed in 64 bits because two 32-bit edges can exceed the range.
        return fromEdge == 0 ? 0 : Sat64(int64_t(toEdge) * v / fromEdge);
    };
    MPL_Rect o = {prop(r.x1, tc.x2, fc.x2), prop(r.x2, tc.x2, fc.x2), prop(r.y1, tc.y2, fc.y2),
                  prop(r.y2, tc.y2, fc.y2)};
    MPL_COMPtoWORK(&o, rect, to);
    return 0;
}

namespace {
inline Factors XworkThroughPage(const MPL_Map* from, const MPL_Map* to) {
    // Each side is exchanged by the orientation of its own map before the two are multiplied. The
    // factor 4096 does not appear, as source and target are both in XWORK and it cancels out.
    Factors a = PagePerWork(from), b = WorkPerPage(to);
    return {a.x * b.x, a.y * b.y};
}
} // namespace

int32_t MPL_XWORKtoPAGEtoXWORK(MPL_Rect* rect, const MPL_Map* from, const MPL_Map* to) {
    // An undefined start corner ends the call with -1 and leaves rect as it was.
    if (Undef(rect->x1) || Undef(rect->y1)) return -1;
    Factors f = XworkThroughPage(from, to);
    *rect = {Ceil(rect->x1 * f.x), Ceil(rect->x2 * f.x), Ceil(rect->y1 * f.y),
             Ceil(rect->y2 * f.y)};
    return 0;
}

int32_t MPL_PT_XWORKtoPAGEtoXWORK(MPL_Point* p, const MPL_Map* from, const MPL_Map* to) {
    if (Undef(p->x) || Undef(p->y)) return -1;
    Factors f = XworkThroughPage(from, to);
    *p = {Ceil(p->x * f.x), Ceil(p->y * f.y)};
    return 0;
}

int32_t MPL_PAGEtoWORKtoXWORK(const MPL_Rect* s, const MPL_Map* m, MPL_Rect* out) {
    // Calculated in one pass, so that the fraction of a WORK pixel is kept. With 0.25 pixels per
    // page unit the far edge 9 gives (10 * 0.25 - 1) * 4096 = 6144; by way of whole WORK pixels it
    // would be 2 * 4096 = 8192.
    Factors f = WorkPerPage(m);
    *out = {Floor(s->x1 * f.x * 4096.0), Floor(((double(s->x2) + 1) * f.x - 1) * 4096.0),
            Floor(s->y1 * f.y * 4096.0), Floor(((double(s->y2) + 1) * f.y - 1) * 4096.0)};
    return 0;
}

namespace {
// The SCALE image of a WORK polar vector. The two ends are turned as points, not as a
// rectangle, so that the vector keeps its direction.
void PolarToScale(const MPL_Polar* s, const MPL_Map* m, double& x, double& y) {
    // The angle is in tenths of a degree, with 0 along positive y, hence sin for x and cos for y.
    // A length of 100 at 900 gives the vector (100, 0), cut to whole WORK pixels before it is
    // scaled.
    double a = s->angle * kPi / 1800.0;
    double vx = Trunc(s->length * std::sin(a)), vy = Trunc(s->length * std::cos(a));
    double ox, oy, ex, ey;
    Forward(0, 0, Total(m), kFloor, m->rotation, ox, oy);
    Forward(vx, vy, Total(m), kFloor, m->rotation, ex, ey);
    x = ex - ox;
    y = ey - oy;
}
} // namespace

int32_t MPL_WORKPOLtoSCALEPOL(const MPL_Polar* s, MPL_Polar* d, const MPL_Map* m) {
    double x, y;
    PolarToScale(s, m, x, y);
    int32_t len = Trunc(std::hypot(x, y));
    // A vector that shrinks to less than a pixel has no usable direction; -1 is returned and d is
    // left alone.
    if (len == 0) return -1;
    d->length = len;
    // x and y are passed in this order because angle 0 lies along y, as in PolarToScale. The
    // result lies between -1800 and 1800 and is not brought into a positive range.
    d->angle = Trunc(std::atan2(x, y) * 1800.0 / kPi);
    return 0;
}

int32_t MPL_WORKPOLtoSCALECART(const MPL_Polar* s, MPL_Point* d, const MPL_Map* m) {
    double x, y;
    PolarToScale(s, m, x, y);
    *d = {Sat(x), Sat(y)};
    return 0;
}

// ---- Rectangle tools ----

MPL_Rect* MPL_Set_Init_iRect(MPL_Rect* r) {
    // All zeros is the unset state that MPL_PageRectSet tests for. Null is passed through.
    if (r) *r = {0, 0, 0, 0};
    return r;
}
MPL_Rect* MPL_InitDispRect(MPL_Rect* r) { return MPL_Set_Init_iRect(r); }
MPL_Rect* MPL_InitPageRect(MPL_Rect* r) { return MPL_Set_Init_iRect(r); }
MPL_Rect* MPL_InitWorkRect(MPL_Rect* r) { return MPL_Set_Init_iRect(r); }

MPL_FRect* MPL_Set_Init_fRect(MPL_FRect* r) {
    if (r) *r = {0.0, 0.0, 0.0, 0.0};
    return r;
}

int32_t MPL_PageRectSet(const MPL_Rect* r) {
    // A rectangle counts as set when one ordinate differs from 0. The single pixel at the origin
    // is therefore taken as unset, and so is a null pointer.
    return r && (r->x1 || r->x2 || r->y1 || r->y2) ? 1 : 0;
}
int32_t MPL_WorkRectSet(const MPL_Rect* r) { return MPL_PageRectSet(r); }

int32_t MPL_RectsEqual(const MPL_Rect* a, const MPL_Rect* b) {
    return a->x1 == b->x1 && a->x2 == b->x2 && a->y1 == b->y1 && a->y2 == b->y2 ? 1 : 0;
}
int32_t MPL_PageRectsEqual(const MPL_Rect* a, const MPL_Rect* b) { return MPL_RectsEqual(a, b); }
int32_t MPL_WorkRectsEqual(const MPL_Rect* a, const MPL_Rect* b) { return MPL_RectsEqual(a, b); }

void MPL_AdjustMER(MPL_Rect* mer, const MPL_Rect* r) {
    // Grows mer until it encloses r. mer must have been zeroed before the first call, since all
    // zeros means that nothing has been collected yet and r is then copied whole. Without that
    // step the origin would always be part of the result. Undefined rectangles are skipped.
    if (!mer || !r || Undef(r->x1)) return;
    if (!MPL_PageRectSet(mer)) {
        *mer = *r;
        return;
    }
    if (r->x1 < mer->x1) mer->x1 = r->x1;
    if (r->y1 < mer->y1) mer->y1 = r->y1;
    if (r->x2 > mer->x2) mer->x2 = r->x2;
    if (r->y2 > mer->y2) mer->y2 = r->y2;
}

int32_t MPL_PtInRect(const MPL_Point* p, const MPL_Rect* r) {
    return r->x1 <= p->x && p->x <= r->x2 && r->y1 <= p->y && p->y <= r->y2 ? 1 : 0;
}

int32_t MPL_RectInRect(const MPL_Rect* in, const MPL_Rect* out) {
    auto within = [](int32_t v, int32_t lo, int32_t hi) { return lo <= v && v <= hi; };
    // All four edges of the inner rectangle are tested against both limits, so its own corners may
    // be in either order; the outer one must be ordered. A shared edge counts as inside.
    return within(in->x1, out->x1, out->x2) && within(in->x2, out->x1, out->x2) &&
                   within(in->y1, out->y1, out->y2) && within(in->y2, out->y1, out->y2)
               ? 1
               : 0;
}

int32_t MPL_RectsIntersect(const MPL_Rect* a, const MPL_Rect* b) {
    // Each line rules out one side on which the two are apart; whatever passes all four must meet.
    // Edges are inclusive, so 0..9 and 9..20 intersect while 0..9 and 10..20 do not.
    if (a->x1 < b->x1 && a->x2 < b->x1) return 0;
    if (b->x2 < a->x1 && b->x2 < a->x2) return 0;
    if (a->y1 < b->y1 && a->y2 < b->y1) return 0;
    if (b->y2 < a->y1 && b->y2 < a->y2) return 0;
    return 1;
}

int32_t MPL_FindRectsIntersect(const MPL_Rect* a, const MPL_Rect* b, MPL_Rect* out) {
    if (!a || !b || !out) return 0;
    if (!MPL_RectsIntersect(a, b)) {
        *out = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
        return 0;
    }
    *out = {a->x1 > b->x1 ? a->x1 : b->x1, a->x2 < b->x2 ? a->x2 : b->x2,
            a->y1 > b->y1 ? a->y1 : b->y1, a->y2 < b->y2 ? a->y2 : b->y2};
    return 1;
}

int32_t MPL_DistPtToPt(const MPL_Point* p, const MPL_Point* q) {
    return Trunc(std::hypot(double(q->x) - p->x, double(q->y) - p->y));
}

int32_t MPL_DistPtToRect(const MPL_Point* p, const MPL_Rect* r) {
    bool inX = r->x1 <= p->x && p->x <= r->x2, inY = r->y1 <= p->y && p->y <= r->y2;
    if (inX && inY) return 0;
    // dx is meaningful only when the point lies outside in x, and dy only when outside in y;
    // inside a span the value is zero or negative and must not reach hypot. For a rectangle of
    // 0..9 both ways, the point (12, 13) gives 3 and 4, thus 5, while (5, 13) gives 4 from dy
    // alone.
    double dx = p->x < r->x1 ? double(r->x1) - p->x : double(p->x) - r->x2;
    double dy = p->y < r->y1 ? double(r->y1) - p->y : double(p->y) - r->y2;
    if (inX) return Trunc(dy);
    if (inY) return Trunc(dx);
    return Trunc(std::hypot(dx, dy));
}

int32_t MPL_CalcMidpoint(const MPL_Point* p, const MPL_Point* q, MPL_Point* out) {
    *out = {Sat64(p->x + (int64_t(q->x) - p->x) / 2), Sat64(p->y + (int64_t(q->y) - p->y) / 2)};
    return 0;
}

namespace {
// One axis of the overlap test: an end of b inside a's span, or b's span holding a's start.
inline bool Overlap(int32_t a1, int32_t a2, int32_t b1, int32_t b2) {
    // The third test catches a span b that reaches past a on both sides: with a = 3..4 and b =
    // 0..9 neither end of b lies in a, yet they overlap.
    return (a1 <= b1 && b1 <= a2) || (a1 <= b2 && b2 <= a2) || (b1 <= a1 && a1 <= b2);
}
} // namespace

int32_t MPL_Intersect(const MPL_Map* m, const MPL_Rect* dispRect, const MPL_Rect* pageRect) {
    MPL_Rect d, p;
    // Window and page rectangle are compared in WORK, which both can reach through the same map.
    MPL_DISPtoWORK(dispRect, &d, m);
    MPL_PAGEtoWORK(pageRect, &p, m);
    return MPL_PageIntersect(&d, &p);
}

int32_t MPL_PageIntersect(const MPL_Rect* a, const MPL_Rect* b) {
    return Overlap(a->x1, a->x2, b->x1, b->x2) && Overlap(a->y1, a->y2, b->y1, b->y2) ? 1 : 0;
}

// ---- Rotation codes and angles ----

int32_t MPL_RotAdd(int32_t a, int32_t b) { return ((a + b) & 3) + ((a ^ b) & 4); }
int32_t MPL_RotSub(int32_t a, int32_t b) {
    return int32_t((uint32_t(a) - uint32_t(b)) & 3) + ((a ^ b) & 4);
}

int32_t MPL_MPLRotToDeg(int32_t code, int32_t* degrees, int32_t* mirror) {
    int32_t d = 0, mi = 0;
    // Codes outside 0..7 are reported as no turn and no mirror, still with 0 as the return value.
    // Either output may be null.
    if (code >= 0 && code <= 7) {
        d = (code & 3) * 90;
        mi = code >= 4 ? 1 : 0;
    }
    if (degrees) *degrees = d;
    if (mirror) *mirror = mi;
    return 0;
}

int32_t MPL_DegToMPLRot(int32_t degrees, int32_t mirror, int32_t* code) {
    // Only the exact values 90, 180 and 270 are recognised. Others, among them 450 and -90, count
    // as 0 and are not reduced by full turns first.
    int32_t c = degrees == 90 ? 1 : degrees == 180 ? 2 : degrees == 270 ? 3 : 0;
    if (mirror) c |= MPL_ROT_MIRROR;
    if (code) *code = c;
    return 0;
}

namespace {
constexpr int64_t kFull = 360000000;
// An angle sum that left the 32-bit range is brought back by whole turns.
inline int32_t Wrap(int64_t v) {
    // Sums that fit are returned as they are and may exceed one turn: 350,000,000 plus one quarter
    // stays 440,000,000. Beyond the range, 2,000,000,000 + 270,000,000 is reduced to 110,000,000.
    // Callers that need a single turn use MPL_NormalizeXAngle.
    if (v > INT32_MAX || v < INT32_MIN) {
        v %= kFull;
        if (v < 0) v += kFull;
    }
    return int32_t(v);
}
// The offset in tenths of a degree for a rotation code. -1 stands for a missing or unknown code,
// which no real offset can equal; the callers then return 0 rather than the angle.
inline int32_t AngOffset(const int32_t* code) {
    if (!code) return -1;
    switch (*code) {
    case 0: case 6: return 0;
    case 1: case 7: return 900;
    case 2: case 4: return 1800;
    case 3: case 5: return 2700;
    default: return -1;
    }
}
} // namespace

int32_t MPL_ANG_WORKtoDISP(int32_t angle, const int32_t* code) {
    int32_t off = AngOffset(code);
    return off < 0 ? 0 : Sat64(int64_t(angle) + off);
}

int32_t MPL_ANG_DISPtoWORK(int32_t angle, const int32_t* code) {
    int32_t off = AngOffset(code);
    return off < 0 ? 0 : Sat64(int64_t(angle) - off);
}

int32_t MPL_XANG_WORKtoDISP(int32_t angle, const int32_t* code) {
    if (!code || *code < 0 || *code > 7) return 0;
    int64_t c = *code;
    if (c < 4) return Wrap(angle + c * 90000000);
    // Mirroring reverses the sense of rotation, so the angle is subtracted. With code 5 the
    // constant is 270,000,000: an angle of 30,000,000 becomes 240,000,000, and the same formula
    // takes it back.
    return Wrap((c - 4) * 90000000 + 180000000 - int64_t(angle));
}

int32_t MPL_XANG_DISPtoWORK(int32_t angle, const int32_t* code) {
    if (!code || *code < 0 || *code > 7) return 0;
    int64_t c = *code;
    if (c < 4) return Wrap(angle - c * 90000000);
    // A mirrored code maps a to K - a, which is its own inverse.
    return Wrap((c - 4) * 90000000 + 180000000 - int64_t(angle));
}

int32_t MPL_NormalizeXAngle(int32_t angle) {
    // Into [0, 360,000,000): one full turn is 0, never a negative angle.
    int64_t v = angle % kFull;
    if (v < 0) v += kFull;
    return int32_t(v);
}

int32_t MPL_NormalizeStartEndXAngles(int32_t* start, int32_t* end) {
    *start = MPL_NormalizeXAngle(*start);
    *end = MPL_NormalizeXAngle(*end);
    // Lowering the start by a full turn keeps the start at or below the end, so end - start is the
    // sweep. From 350,000,000 to 10,000,000 the start becomes -10,000,000 and the sweep
    // 20,000,000. Equal angles stay equal, so a sweep of exactly one full turn comes out as 0.
    if (*end < *start) *start -= int32_t(kFull);
    return *end;
}

// ---- Scroll positions ----

namespace {
bool ScrollRects(const SEL_DSP* dsp, MPL_Rect& a, MPL_Rect& b, DspView* view) {
    // a receives the whole extent and b the part shown, both in window coordinates, so the
    // rotation is already in them and the callers can read x and y directly. If this returns
    // false, the rectangles must not be used.
    DspView v;
    if (!dsp || !ReadDsp(dsp, &v)) return false;
    if (MPL_PAGEtoDISP_Info(&v.extent, &a, dsp) != 0) return false;
    if (MPL_PAGEtoDISP_Info(&v.shown, &b, dsp) != 0) return false;
    if (view) *view = v;
    return true;
}
int32_t ScrollPos(int64_t b1, int64_t b2, int64_t a1, int64_t a2) {
    // The scale of 0 to 10000 runs from the shown part barely touching the near edge of the extent
    // to it barely touching the far edge, hence the sum of both lengths. With an extent of 0..999
    // and 0..99 shown, 99 * 10000 / 1099 gives 900; with 999..1098 shown it gives 9990.
    int64_t den = (b2 - b1) + (a2 - a1) + 1;
    if (den == 0) return 0;
    int64_t p = (b2 - a1) * 10000 / den;
    return int32_t(p < 0 ? 0 : p > 10000 ? 10000 : p);
}
} // namespace

int32_t MPL_GetXscrollPos(const SEL_DSP* dsp) {
    MPL_Rect a, b;
    if (!ScrollRects(dsp, a, b, nullptr)) return 0;
    return ScrollPos(b.x1, b.x2, a.x1, a.x2);
}

int32_t MPL_GetYscrollPos(const SEL_DSP* dsp) {
    MPL_Rect a, b;
    if (!ScrollRects(dsp, a, b, nullptr)) return 0;
    return ScrollPos(b.y1, b.y2, a.y1, a.y2);
}

int32_t MPL_GetXpagePos(const SEL_DSP* dsp, int32_t pos) {
    DspView v;
    if (!dsp || !ReadDsp(dsp, &v)) return 0;
    const MPL_Rect &a = v.extent, &b = v.shown;
    bool odd = v.rotation & 1;
    // The span matches the sum of lengths in ScrollPos, but in page units. At an odd quarter turn
    // the window's x runs along the page's y, so the y edges are used.
    int64_t span = odd ? int64_t(b.y2) - b.y1 - a.y1 + a.y2 : int64_t(b.x2) - b.x1 - a.x1 + a.x2;
    // The result is a distance to move from the present position, not a page ordinate; it is
    // negative when pos lies before the current scroll position. With a span of 1098, a step of
    // 1000 gives 109.
    return Sat64((int64_t(pos) - MPL_GetXscrollPos(dsp)) * span / 10000);
}

int32_t MPL_GetYpagePos(const SEL_DSP* dsp, int32_t pos) {
    DspView v;
    if (!dsp || !ReadDsp(dsp, &v)) return 0;
    const MPL_Rect &a = v.extent, &b = v.shown;
    bool odd = v.rotation & 1;
    double span = odd ? double(b.x2) - b.x1 - a.x1 + a.x2 : double(b.y2) - b.y1 - a.y1 + a.y2;
    return Trunc((double(pos) - MPL_GetYscrollPos(dsp)) * span * 0.0001);
}

// ---- Component and visible part ----

namespace {
// The component in its own coordinates, from 0.
inline MPL_Rect CompExtent(const MPL_Map* m) {
    return {0, Sat64(int64_t(m->compRect.x2) - m->compRect.x1), 0,
            Sat64(int64_t(m->compRect.y2) - m->compRect.y1)};
}
} // namespace

int32_t MPL_GetMER(MPL_Rect* out, const MPL_Map* m) {
    MPL_Rect c = CompExtent(m);
    MPL_Rect w;
    MPL_COMPtoWORK(&c, &w, m);
    return MPL_WORKtoPAGE(&w, out, m);
}

int32_t MPL_GetVIEW(MPL_Rect* out, const MPL_Map* m) {
    MPL_Rect w;
    // dispRect is already in SCALE coordinates, so the DISP step is left out; going through it
    // would add the window corner twice.
    MPL_SCALEtoWORK(&m->dispRect, &w, m);
    return MPL_WORKtoPAGE(&w, out, m);
}

int32_t MPL_SCALEtoUNROT(const MPL_Rect* s, MPL_Rect* d, const MPL_Map* m, int32_t exclusive) {
    // 1. Take the view rotation out.
    double ax, ay, bx, by;
    int32_t inv = InverseCode(m->rotation);
    Turn<double>(inv, s->x1, s->y1, ax, ay);
    Turn<double>(inv, s->x2, s->y2, bx, by);
    // 2. The component's scaled rectangle without the view rotation.
    MPL_Map flat = *m;
    flat.rotation = 0;
    MPL_Rect cw = m->compRect, cw1 = cw, R, R1;
    cw1.x2 = Sat64(int64_t(cw1.x2) + 1);
    cw1.y2 = Sat64(int64_t(cw1.y2) + 1);
    // Converted once as it is and once with the far edges raised, because enlarged source pixels
    // cover several target pixels. At factor 3, edge 9 starts at 27 but pixel 10 starts at 30, so
    // the picture ends at 29 inclusive or 30 exclusive.
    MPL_WORKtoSCALE(&cw, &R, &flat);
    MPL_WORKtoSCALE(&cw1, &R1, &flat);
    double X1 = R.x1, Y1 = R.y1, X2, Y2;
    if (exclusive) {
        // In a reduction both edges may floor to the same pixel: at 0.25, 9 and 10 both give 2.
        // The maximum then keeps that pixel in the picture, with 3 as the exclusive end.
        X2 = std::max(double(R.x2) + 1, double(R1.x2));
        Y2 = std::max(double(R.y2) + 1, double(R1.y2));
    } else {
        X2 = std::max(double(R.x2), double(R1.x2) - 1);
        Y2 = std::max(double(R.y2), double(R1.y2) - 1);
    }
    // 3. Against the component's own orientation.
    auto rel = [&](double x, double y, double& ox, double& oy) {
        switch (m->compRotation & 7) {
        case 0: ox = x - X1; oy = y - Y1; break;
        case 1: ox = Y2 - y; oy = x - X1; break;
        case 2: ox = X2 - x; oy = Y2 - y; break;
        case 3: ox = y - Y1; oy = X2 - x; break;
        case 4: ox = X2 - x; oy = y - Y1; break;
        case 5: ox = y - Y1; oy = x - X1; break;
        case 6: ox = x - X1; oy = Y2 - y; break;
        default: ox = Y2 - y; oy = X2 - x; break;
        }
    };
    double px, py, qx, qy;
    rel(ax, ay, px, py);
    rel(bx, by, qx, qy);
    MPL_Rect o = {Sat(px), Sat(qx), Sat(py), Sat(qy)};
    Normalise(o);
    *d = o;
    return 0;
}

int32_t MPL_GetSCC_SCD(const MPL_Rect* compRect, const MPL_Rect* dispRect, MPL_Rect* outComp,
                       MPL_Rect* outDisp, const MPL_Map* m) {
    // The far edges are raised in WORK, where the pixels run as on the page: raised in COMP
    // they would land on the near side of a turned or mirrored component, and its whole
    // picture would be drawn a source pixel off along that side.
    auto unrot = [&](const MPL_Rect& comp, int32_t exclusive, MPL_Rect& out) {
        MPL_Rect w, s;
        MPL_COMPtoWORK(&comp, &w, m);
        if (exclusive) {
            w.x2 = Sat64(int64_t(w.x2) + 1);
            w.y2 = Sat64(int64_t(w.y2) + 1);
        }
        MPL_WORKtoSCALE(&w, &s, m);
        MPL_SCALEtoUNROT(&s, &out, m, exclusive);
    };
    MPL_Rect oc, t;
    unrot(*compRect, 1, oc);
    unrot(*compRect, 0, t);
    // Raising by one source pixel may not move the edge in a reduction: at 0.25, 9 and 10 both
    // become 2. The exclusive end is then set one past the inclusive one, so the component never
    // loses its last target pixel.
    if (t.x2 >= oc.x2) oc.x2 = Sat64(int64_t(t.x2) + 1);
    if (t.y2 >= oc.y2) oc.y2 = Sat64(int64_t(t.y2) + 1);
    MPL_Rect s, od;
    MPL_DISPtoSCALE(dispRect, &s, m);
    MPL_SCALEtoUNROT(&s, &od, m, 0);
    // The window edge is raised only after the turning, as one target pixel is wanted here and not
    // one source pixel. Both outputs thus have exclusive far edges and the same origin.
    od.x2 = Sat64(int64_t(od.x2) + 1);
    od.y2 = Sat64(int64_t(od.y2) + 1);
    *outComp = oc;
    *outDisp = od;
    return 0;
}

int32_t MPL_GetMER_DISP(MPL_Rect* dispRect, const MPL_Map* m) {
    MPL_Rect comp = CompExtent(m);
    MPL_Rect C, D;
    MPL_GetSCC_SCD(&comp, dispRect, &C, &D, m);
    // The empty margins between window and component, measured in the component's orientation. One
    // pixel is left over on each side: if the component begins at 0 and the window at -20, L is
    // 19. Where the component reaches past the window the margin is 0, so the rectangle is never
    // enlarged.
    int64_t L = D.x1 < C.x1 ? int64_t(C.x1) - D.x1 - 1 : 0;
    int64_t R = C.x2 < D.x2 ? int64_t(D.x2) - C.x2 - 1 : 0;
    int64_t T = D.y1 < C.y1 ? int64_t(C.y1) - D.y1 - 1 : 0;
    int64_t B = C.y2 < D.y2 ? int64_t(D.y2) - C.y2 - 1 : 0;
    int64_t ax1, ax2, ay1, ay2; // amounts for x1 +=, x2 -=, y1 +=, y2 -=
    // The margins are handed to the sides of the window on which they appear after the combined
    // rotation. At code 2, for instance, the component's right margin lies at the window's left,
    // so x1 takes R. An unknown code leaves dispRect as it was.
    switch (MPL_GetRotation(m)) {
    case 0: ax1 = L, ax2 = R, ay1 = T, ay2 = B; break;
    case 1: ax1 = T, ax2 = B, ay1 = R, ay2 = L; break;
    case 2: ax1 = R, ax2 = L, ay1 = B, ay2 = T; break;
    case 3: ax1 = B, ax2 = T, ay1 = L, ay2 = R; break;
    case 4: ax1 = R, ax2 = L, ay1 = T, ay2 = B; break;
    case 5: ax1 = T, ax2 = B, ay1 = L, ay2 = R; break;
    case 6: ax1 = L, ax2 = R, ay1 = B, ay2 = T; break;
    case 7: ax1 = B, ax2 = T, ay1 = R, ay2 = L; break;
    default: return 0;
    }
    dispRect->x1 = Sat64(dispRect->x1 + ax1);
    dispRect->x2 = Sat64(dispRect->x2 - ax2);
    dispRect->y1 = Sat64(dispRect->y1 + ay1);
    dispRect->y2 = Sat64(dispRect->y2 - ay2);
    return 0;
}
