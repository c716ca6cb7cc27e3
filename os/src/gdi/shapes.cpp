// Lines, shapes and paths: cosmetic lines step pixel by pixel and leave their end point;
// wide and geometric pens become polygons (segments, joins and caps, all turned the same
// way so that one nonzero fill paints their union once); fills leave right and bottom
// edges. Far coordinates are clipped before any stepping or scanning.
#include "gdi_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace os::gdi {
using namespace internal;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A count of steps for a curve, from a length that may be huge or not a number.
int Steps(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    return v >= hi ? hi : static_cast<int>(std::ceil(v));
}

struct PenInfo {
    bool null = true, cosmetic = true;
    uint32_t kind = PS_SOLID, cap = PS_ENDCAP_ROUND, join = PS_JOIN_ROUND;
    double width = 1;             // device pixels
    std::vector<double> dashes;   // on, off, ... in device pixels; empty: solid
    Paint paint, gap;             // gap: the background under a dash's gaps (opaque mode)
};

struct Ctx {
    HDC dc = 0;
    Target t;
    DcState* st = nullptr;
    uint8_t rop = 0xF0;
    PenInfo pen;
};

double DeviceScale(const DcState& st) {
    const DcVals& v = st.v;
    double s = std::fabs(static_cast<double>(v.vpExt.cx) / v.winExt.cx * v.vpExt.cy / v.winExt.cy);
    if (v.graphicsMode == GM_ADVANCED) s *= std::fabs(v.world.m11 * v.world.m22 - v.world.m12 * v.world.m21);
    return std::sqrt(s);
}

// Fills p, a fresh one, in place: glyph fills ask for the pen by the ten thousand.
void PenFor(const Target& t, const DcState& st, PenInfo& p) {
    PenObj* pen = FindAs<PenObj>(st.v.pen, Type::Pen);
    if (!pen || (pen->style & PS_STYLE_MASK) == PS_NULL) return;
    p.null = false;
    p.kind = pen->style & PS_STYLE_MASK;
    p.cosmetic = pen->ext ? (pen->style & PS_TYPE_MASK) == PS_COSMETIC : pen->width <= 1;
    if (!pen->ext) {
        p.cap = PS_ENDCAP_ROUND;
        p.join = PS_JOIN_ROUND;
    } else {
        p.cap = pen->style & PS_ENDCAP_MASK;
        p.join = pen->style & PS_JOIN_MASK;
    }
    // Wider than any surface gains nothing; the bound keeps outlines finite.
    p.width = p.cosmetic ? 1 : std::clamp(pen->width * DeviceScale(st), 1.0, 4096.0);
    COLORREF colour = pen->dcPen ? st.v.dcPen : pen->colour;
    if (pen->ext && !p.cosmetic) {   // geometric pens paint with their brush
        if (pen->brush.style == BS_NULL) p.null = true;
        else p.paint = BrushPaintOf(t, &pen->brush);
    } else {
        p.paint = SolidPaint(t, colour);
    }
    p.gap = st.v.bkMode == OPAQUE ? SolidPaint(t, st.v.bk) : Paint{};
    double unit = p.cosmetic ? 1 : p.width;
    switch (p.kind) {
    case PS_DASH: p.dashes = p.cosmetic ? std::vector<double>{18, 6} : std::vector<double>{3 * unit, unit}; break;
    case PS_DOT: p.dashes = p.cosmetic ? std::vector<double>{3, 3} : std::vector<double>{unit, unit}; break;
    case PS_DASHDOT:
        p.dashes = p.cosmetic ? std::vector<double>{9, 6, 3, 6} : std::vector<double>{3 * unit, unit, unit, unit};
        break;
    case PS_DASHDOTDOT:
        p.dashes = p.cosmetic ? std::vector<double>{9, 3, 3, 3, 3, 3}
                              : std::vector<double>{3 * unit, unit, unit, unit, unit, unit};
        break;
    case PS_ALTERNATE: p.dashes = {1, 1}; break;
    case PS_USERSTYLE:
        // Dashes far shorter than a wide pen would only pile up caps: an eighth of the
        // width at least.
        for (uint32_t d : pen->dashes)
            p.dashes.push_back(std::max(p.cosmetic ? 1.0 : std::max(1.0, p.width / 8), d * (p.cosmetic ? 1 : DeviceScale(st))));
        if (p.dashes.size() % 2) p.dashes.insert(p.dashes.end(), p.dashes.begin(), p.dashes.end());
        break;
    default: break;
    }
}

bool Begin(HDC dc, Ctx* c) {
    c->dc = dc;
    if (!GetTarget(dc, &c->t)) return false;
    c->st = c->t.st;
    c->rop = Rop2To3(c->st->v.rop2);
    PenFor(c->t, *c->st, c->pen);
    return true;
}

PD Dev(const DcState& st, double x, double y) {
    P64 p = ToDevice(st, x, y);
    return PD{static_cast<double>(p.x), static_cast<double>(p.y)};
}

bool Recording(const DcState* st) { return st && st->v.path.open; }

void PathAdd(DcState* st, PD p, uint8_t type) {
    st->v.path.pts.push_back(p);
    st->v.path.types.push_back(type);
}

// ---- cosmetic lines ----
int64_t Minor(int64_t i, int64_t d, int64_t n) {   // round(i * d / n), halves up
    __int128 num = 2 * static_cast<__int128>(i) * d + n, den = 2 * static_cast<__int128>(n);
    __int128 q = num / den;
    if (num % den != 0 && num < 0) --q;   // floor
    return static_cast<int64_t>(q);
}

bool DashOn(const std::vector<double>& dashes, int64_t pos) {
    if (dashes.empty()) return true;
    double total = 0;
    for (double d : dashes) total += d;
    double at = std::fmod(static_cast<double>(pos), total);
    for (size_t k = 0; k < dashes.size(); ++k) {
        if (at < dashes[k]) return k % 2 == 0;
        at -= dashes[k];
    }
    return true;
}

// Steps j0 .. j1-1 of a line along its major axis from m0 (step s, +-1): the minor coordinate
// o0 + q with q = floor((2 i d + n) / 2n) kept with its remainder rem and stepped by inc = 2d
// against den = 2n (|inc| <= den, so the remainder passes its bounds at most once a step), in
// the width Wide where they fit. at(x, y, i) takes each step's pixel.
template <class Wide, class At>
inline void CosmeticWalk(bool majorX, int64_t m0, int64_t o0, int64_t s, int64_t j0, int64_t j1, int64_t q,
                         Wide rem, Wide inc, Wide den, At at) {
    for (int64_t i = j0; i < j1; ++i) {
        const int64_t m = m0 + s * i, o = o0 + q;
        rem += inc;
        if (rem >= den) rem -= den, ++q;
        else if (rem < 0) rem += den, --q;
        at(majorX ? m : o, majorX ? o : m, i);
    }
}

// Steps j0 .. j1-1 of a line (as CosmeticWalk steps them) painted with the pen.
template <class Wide>
void CosmeticSteps(Ctx& c, bool majorX, int64_t m0, int64_t o0, int64_t s, int64_t j0, int64_t j1, int64_t q,
                   Wide rem, Wide inc, Wide den, int64_t dashPos) {
    const Paint& paint = c.pen.paint;
    if (c.pen.dashes.empty() && !c.t.clip && !paint.none && paint.solid && !paint.hasMask && c.rop == 0xF0 && c.t.s.bits == 32) {
        // The steps are all inside the limit, and a copied solid colour lands the same however
        // often a pixel takes it: each goes straight into its row.
        const uint32_t v = paint.value;
        CosmeticWalk<Wide>(majorX, m0, o0, s, j0, j1, q, rem, inc, den, [&](int64_t x, int64_t y, int64_t) {
            std::memcpy(c.t.s.Row(y) + 4 * size_t(x), &v, 4);
        });
        return;
    }
    bool runOpen = false, runOn = false;
    int32_t runY = 0, runX0 = 0, runX1 = 0;
    const bool solid = c.pen.dashes.empty();
    CosmeticWalk<Wide>(majorX, m0, o0, s, j0, j1, q, rem, inc, den, [&](int64_t x64, int64_t y64, int64_t i) {
        const int32_t x = static_cast<int32_t>(x64), y = static_cast<int32_t>(y64);
        bool on = solid || DashOn(c.pen.dashes, dashPos + i);
        // Neighbours in a row painted alike go as one span: each pixel is still painted once.
        if (runOpen && y == runY && on == runOn && (x == runX1 || x + 1 == runX0)) {
            runX0 = std::min(runX0, x), runX1 = std::max(runX1, x + 1);
            return;
        }
        if (runOpen) PaintSpan(c.t, runY, runX0, runX1, runOn ? c.pen.paint : c.pen.gap, c.rop);
        runOpen = true, runY = y, runX0 = x, runX1 = x + 1, runOn = on;
    });
    if (runOpen) PaintSpan(c.t, runY, runX0, runX1, runOn ? c.pen.paint : c.pen.gap, c.rop);
}

// Pixels from a up to, not including, b.
// inside: the caller knows both ends lie within the limit, so the line does too.
void CosmeticLine(Ctx& c, P64 a, P64 b, int64_t* dashPos, bool inside = false) {
    int64_t dx = b.x - a.x, dy = b.y - a.y;
    bool majorX = std::llabs(dx) >= std::llabs(dy);
    int64_t n = majorX ? std::llabs(dx) : std::llabs(dy);
    if (n == 0) return;
    int64_t s = (majorX ? dx : dy) > 0 ? 1 : -1;
    int64_t d = majorX ? dy : dx;
    int64_t m0 = majorX ? a.x : a.y, o0 = majorX ? a.y : a.x;
    if (inside) {
        CosmeticSteps<int64_t>(c, majorX, m0, o0, s, 0, n, 0, n, 2 * d, 2 * n, *dashPos);
        *dashPos += n;
        return;
    }
    const Rect& L = c.t.limit;
    int64_t lo = majorX ? L.left : L.top, hi = majorX ? L.right : L.bottom;
    int64_t olo = majorX ? L.top : L.left, ohi = majorX ? L.bottom : L.right;
    int64_t i0 = 0, i1 = n;   // steps whose major coordinate is on the surface
    if (s > 0) {
        i0 = std::max(i0, lo - m0);
        i1 = std::min(i1, hi - m0);
    } else {
        i0 = std::max(i0, m0 - hi + 1);
        i1 = std::min(i1, m0 - lo + 1);
    }
    if (i0 >= i1) {
        *dashPos += n;
        return;
    }
    // A line inside the surface on both axes needs no narrowing, and its steps fit 64 bits.
    const int64_t oEnd = o0 + d;
    if (i0 == 0 && i1 == n && std::min(o0, oEnd) >= olo && std::max(o0, oEnd) < ohi && n < (int64_t(1) << 30)) {
        // Step 0: numerator n, quotient 0.
        CosmeticSteps<int64_t>(c, majorX, m0, o0, s, 0, n, 0, n, 2 * d, 2 * n, *dashPos);
        *dashPos += n;
        return;
    }
    // The minor coordinate is monotone in the step: narrow to its visible range.
    auto first = [&](auto pred) {   // first step in [i0, i1) where pred holds (pred monotone)
        int64_t a0 = i0, a1 = i1;
        while (a0 < a1) {
            int64_t mid = a0 + (a1 - a0) / 2;
            if (pred(o0 + Minor(mid, d, n))) a1 = mid;
            else a0 = mid + 1;
        }
        return a0;
    };
    int64_t j0, j1;
    if (d >= 0) {
        j0 = first([&](int64_t o) { return o >= olo; });
        j1 = first([&](int64_t o) { return o >= ohi; });
    } else {
        j0 = first([&](int64_t o) { return o < ohi; });
        j1 = first([&](int64_t o) { return o < olo; });
    }
    const __int128 den = 2 * static_cast<__int128>(n), inc = 2 * static_cast<__int128>(d);
    int64_t q = j0 < j1 ? Minor(j0, d, n) : 0;
    __int128 rem = 2 * static_cast<__int128>(j0) * d + n - static_cast<__int128>(q) * den;
    CosmeticSteps<__int128>(c, majorX, m0, o0, s, j0, j1, q, rem, inc, den, *dashPos);
    *dashPos += n;
}

P64 Round64(PD p) { return P64{Clamp64(std::floor(p.x + 0.5)), Clamp64(std::floor(p.y + 0.5))}; }

// ---- geometric outlines ----
void Orient(Poly& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const PD& u = p[i];
        const PD& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    if (a < 0) std::reverse(p.begin(), p.end());
}

Poly Circle(PD c, double r) {
    int n = Steps(2 * kPi * r / 1.5, 8, 720);
    Poly p;
    for (int i = 0; i < n; ++i) {
        double a = 2 * kPi * i / n;
        p.push_back(PD{c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return p;
}

// Pieces that cannot reach the surface are left out: a far curve's outline costs only
// where it is seen.
bool Near(const Rect& lim, double hw, std::initializer_list<PD> pts) {
    double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
    for (const PD& p : pts) l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
    return r + hw >= lim.left && l - hw <= lim.right && b + hw >= lim.top && t - hw <= lim.bottom;
}

void Stroke(std::vector<Poly>& out, const std::vector<PD>& in, bool closed, const PenInfo& pen, double miter,
            const Rect& lim) {
    std::vector<PD> pts;
    for (const PD& p : in)
        if (pts.empty() || p.x != pts.back().x || p.y != pts.back().y) pts.push_back(p);
    if (closed && pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) pts.pop_back();
    double hw = pen.width / 2;
    if (pts.size() == 1) {
        if (pen.cap == PS_ENDCAP_ROUND) out.push_back(Circle(pts[0], hw));
        else if (pen.cap == PS_ENDCAP_SQUARE)
            out.push_back({{pts[0].x - hw, pts[0].y - hw}, {pts[0].x + hw, pts[0].y - hw},
                           {pts[0].x + hw, pts[0].y + hw}, {pts[0].x - hw, pts[0].y + hw}});
        return;
    }
    size_t segs = closed ? pts.size() : pts.size() - 1;
    auto dir = [&](size_t k) {
        PD a = pts[k % pts.size()], b = pts[(k + 1) % pts.size()];
        double len = std::hypot(b.x - a.x, b.y - a.y);
        return PD{(b.x - a.x) / len, (b.y - a.y) / len};
    };
    for (size_t k = 0; k < segs; ++k) {
        PD a = pts[k], b = pts[(k + 1) % pts.size()];
        PD d = dir(k);
        PD n{-d.y * hw, d.x * hw};
        if (!closed && pen.cap == PS_ENDCAP_SQUARE) {
            if (k == 0) a = PD{a.x - d.x * hw, a.y - d.y * hw};
            if (k + 1 == segs) b = PD{b.x + d.x * hw, b.y + d.y * hw};
        }
        if (!Near(lim, hw, {a, b})) continue;
        out.push_back({{a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}, {b.x - n.x, b.y - n.y}, {a.x - n.x, a.y - n.y}});
    }
    // Joins at every vertex two segments meet at.
    for (size_t k = closed ? 0 : 1; k < (closed ? pts.size() : pts.size() - 1); ++k) {
        PD v = pts[k];
        if (!Near(lim, hw * std::max(1.0, miter), {v})) continue;
        PD d1 = dir((k + pts.size() - 1) % pts.size()), d2 = dir(k);
        if (pen.join == PS_JOIN_ROUND) {
            out.push_back(Circle(v, hw));
            continue;
        }
        double cross = d1.x * d2.y - d1.y * d2.x;
        if (std::fabs(cross) < 1e-12) continue;
        double sg = cross > 0 ? -1 : 1;   // the outer side
        PD n1{-d1.y * hw * sg, d1.x * hw * sg}, n2{-d2.y * hw * sg, d2.x * hw * sg};
        PD a{v.x + n1.x, v.y + n1.y}, b{v.x + n2.x, v.y + n2.y};
        double cosT = d1.x * d2.x + d1.y * d2.y;   // angle between the directions
        double ratio = 1 / std::sqrt(std::max(1e-12, (1 + cosT) / 2));   // mitre length / width
        if (pen.join == PS_JOIN_MITER && ratio <= miter) {
            PD m{(n1.x + n2.x), (n1.y + n2.y)};
            double ml = std::hypot(m.x, m.y);
            PD tip{v.x + m.x / ml * hw * ratio, v.y + m.y / ml * hw * ratio};
            out.push_back({v, a, tip, b});
        } else {
            out.push_back({v, a, b});
        }
    }
    if (!closed && pen.cap == PS_ENDCAP_ROUND) {
        if (Near(lim, hw, {pts.front()})) out.push_back(Circle(pts.front(), hw));
        if (Near(lim, hw, {pts.back()})) out.push_back(Circle(pts.back(), hw));
    }
}

// The part [t0, t1] of segment a-b inside box (Liang-Barsky); false when none.
bool ClipSegment(PD a, PD b, double l, double t, double r, double bt, double* t0, double* t1) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double p[4] = {-dx, dx, -dy, dy}, q[4] = {a.x - l, r - a.x, a.y - t, bt - a.y};
    *t0 = 0;
    *t1 = 1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double u = q[i] / p[i];
        if (p[i] < 0) *t0 = std::max(*t0, u);
        else *t1 = std::min(*t1, u);
    }
    return *t0 < *t1;
}

// Cuts a polyline into its dashes (device lengths), only where they can reach the
// surface: the pattern's phase runs on over the parts that are skipped.
std::vector<std::vector<PD>> Dashes(const std::vector<PD>& pts, bool closed, const std::vector<double>& dashes,
                                    const Rect& lim, double margin) {
    constexpr size_t kMaxPieces = 1 << 16;   // a bound for absurd pens, far beyond any page
    std::vector<std::vector<PD>> out;
    std::vector<PD> all = pts;
    if (closed && !pts.empty()) all.push_back(pts.front());
    double total = 0;
    for (double d : dashes) total += d;
    double dist = 0;
    for (size_t i = 0; i + 1 < all.size() && out.size() < kMaxPieces; ++i) {
        PD a = all[i], b = all[i + 1];
        double len = std::hypot(b.x - a.x, b.y - a.y), t0, t1;
        if (!(len > 0)) continue;
        if (ClipSegment(a, b, lim.left - margin, lim.top - margin, lim.right + margin, lim.bottom + margin, &t0, &t1)) {
            double at = t0 * len, end = t1 * len;
            double pos = std::fmod(dist + at, total);
            size_t k = 0;
            while (k + 1 < dashes.size() && pos >= dashes[k]) pos -= dashes[k++];
            double left = dashes[k] - pos;
            while (at < end && out.size() < kMaxPieces) {
                double step = std::min(left, end - at);
                if (k % 2 == 0 && step > 0)
                    out.push_back({PD{a.x + (b.x - a.x) * at / len, a.y + (b.y - a.y) * at / len},
                                   PD{a.x + (b.x - a.x) * (at + step) / len, a.y + (b.y - a.y) * (at + step) / len}});
                at += step;
                left -= step;
                if (left <= 1e-9) {
                    k = (k + 1) % dashes.size();
                    left = dashes[k];
                }
            }
        }
        dist += len;
    }
    return out;
}

// Draws a polyline with the pen: cosmetic pixel steps or a geometric outline.
void DrawLines(Ctx& c, const std::vector<PD>& pts, bool closed) {
    if (c.pen.null || pts.empty()) return;
    if (c.pen.cosmetic) {
        // A clip of one rectangle is the limit it leaves: each step then goes straight into
        // its row instead of through the clip's bands.
        if (Rect L = c.t.limit; RectClipLimit(c.t, &L)) c.t.clip = nullptr, c.t.limit = L;
        int64_t pos = 0;
        const P64 start = Round64(pts.front());
        P64 a = start;
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            const P64 b = Round64(pts[i + 1]);
            CosmeticLine(c, a, b, &pos);
            a = b;
        }
        if (closed && pts.size() > 1) CosmeticLine(c, a, start, &pos);
        return;
    }
    std::vector<Poly> polys;
    if (c.pen.dashes.empty()) {
        Stroke(polys, pts, closed, c.pen, c.st->v.miter, c.t.limit);
    } else {
        for (auto& d : Dashes(pts, closed, c.pen.dashes, c.t.limit, c.pen.width))
            Stroke(polys, d, false, c.pen, c.st->v.miter, c.t.limit);
    }
    for (Poly& p : polys) Orient(p);
    PaintPolygons(c.t, polys, WINDING, c.pen.paint, c.rop);
}

void FillPolys(Ctx& c, const std::vector<Poly>& polys, int mode) {
    Paint b = BrushPaint(c.t, c.st->v.brush);
    if (b.none) return;
    PaintPolygons(c.t, polys, mode, b, c.rop);
}

// Points of an elliptic arc in device units, from the radial point s to e.
std::vector<PD> ArcPoints(PD tl, PD br, PD s, PD e, bool clockwise, bool full) {
    double cx = (tl.x + br.x) / 2, cy = (tl.y + br.y) / 2;
    double a = std::fabs(br.x - tl.x) / 2, b = std::fabs(br.y - tl.y) / 2;
    std::vector<PD> out;
    if (a <= 0 || b <= 0) return out;
    double fs = std::atan2(-(s.y - cy) / b, (s.x - cx) / a);
    double fe = std::atan2(-(e.y - cy) / b, (e.x - cx) / a);
    double sweep = clockwise ? fs - fe : fe - fs;
    while (sweep <= 0) sweep += 2 * kPi;
    if (full) sweep = 2 * kPi;
    int n = Steps(sweep * std::max(a, b), 4, 2048);
    for (int i = 0; i <= n; ++i) {
        double f = fs + (clockwise ? -1 : 1) * sweep * i / n;
        out.push_back(PD{cx + a * std::cos(f), cy - b * std::sin(f)});
    }
    return out;
}

// Whole points that the mapping only moves by the origins (dx, dy): exactly what the
// rounding would give.
bool OriginsOnly(const DcState& st, int64_t* dx, int64_t* dy) {
    const DcVals& v = st.v;
    if (v.graphicsMode == GM_ADVANCED || v.vpExt.cx != 1 || v.winExt.cx != 1 || v.vpExt.cy != 1 || v.winExt.cy != 1)
        return false;
    *dx = int64_t(v.vpOrg.x) - v.winOrg.x, *dy = int64_t(v.vpOrg.y) - v.winOrg.y;
    return true;
}

std::vector<PD> Transformed(const DcState& st, const Point* pts, size_t n) {
    std::vector<PD> out(n);
    if (int64_t dx = 0, dy = 0; OriginsOnly(st, &dx, &dy)) {
        for (size_t i = 0; i < n; ++i)
            out[i] = PD{static_cast<double>(pts[i].x + dx), static_cast<double>(pts[i].y + dy)};
        return out;
    }
    for (size_t i = 0; i < n; ++i) out[i] = Dev(st, pts[i].x, pts[i].y);
    return out;
}

// Bezier flattening by fixed subdivision.
void Bezier(std::vector<PD>& out, PD p0, PD p1, PD p2, PD p3) {
    double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                 std::hypot(p3.x - p2.x, p3.y - p2.y);
    int n = Steps(len / 2, 1, 4096);
    for (int i = 1; i <= n; ++i) {
        double t = static_cast<double>(i) / n, u = 1 - t;
        out.push_back(PD{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                         u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
}

// The closed outline of a box shape for the path and for rotated transforms.
std::vector<PD> BoxCorners(const DcState& st, int32_t l, int32_t t, int32_t r, int32_t b) {
    return {Dev(st, l, t), Dev(st, r, t), Dev(st, r, b), Dev(st, l, b)};
}

std::vector<PD> EllipsePoints(const DcState& st, int32_t l, int32_t t, int32_t r, int32_t b) {
    // In logical space, then each point through the transform.
    double cx = (static_cast<double>(l) + r) / 2, cy = (static_cast<double>(t) + b) / 2;
    double a = std::fabs(static_cast<double>(r) - l) / 2, bb = std::fabs(static_cast<double>(b) - t) / 2;
    double scale = DeviceScale(st) * std::max(a, bb);
    int n = Steps(2 * kPi * scale, 8, 2048);
    std::vector<PD> out;
    for (int i = 0; i < n; ++i) {
        double f = 2 * kPi * i / n;
        out.push_back(Dev(st, cx + a * std::cos(f), cy - bb * std::sin(f)));
    }
    return out;
}

// Device box of two logical corners when the transform keeps axes.
bool DeviceBox(const DcState& st, int32_t l, int32_t t, int32_t r, int32_t b, P64* tl, P64* br) {
    if (!AxisAligned(st)) return false;
    P64 a = ToDevice(st, l, t), c = ToDevice(st, r, b);
    *tl = P64{std::min(a.x, c.x), std::min(a.y, c.y)};
    *br = P64{std::max(a.x, c.x), std::max(a.y, c.y)};
    return true;
}

// Shapes with a ring outline: fill the inner region, pen the ring (cosmetic solid pens).
void RingShape(Ctx& c, const Region& outer, const Region& inner) {
    Paint b = BrushPaint(c.t, c.st->v.brush);
    if (c.pen.null) {
        PaintRegion(c.t, outer, b, c.rop);
        return;
    }
    PaintRegion(c.t, inner, b, c.rop);
    PaintRegion(c.t, Combine(outer, inner, RGN_DIFF), c.pen.paint, c.rop);
}

bool PolyShape(HDC dc, const std::vector<Poly>& polys, bool fill) {
    Ctx c;
    if (!Begin(dc, &c)) return false;
    if (fill) FillPolys(c, polys, c.st->v.fillMode);
    for (const Poly& p : polys) DrawLines(c, p, true);
    return true;
}

} // namespace

bool MoveToEx(HDC dc, int32_t x, int32_t y, Point* old) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = RecOp::MoveTo, .v = {x, y}});
    if (old) *old = st->v.pos;
    st->v.pos = Point{x, y};
    if (Recording(st)) PathAdd(st, Dev(*st, x, y), PT_MOVETO);
    return true;
}

bool LineTo(HDC dc, int32_t x, int32_t y) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = RecOp::LineTo, .v = {x, y}});
    if (Recording(st)) {
        if (st->v.path.pts.empty()) PathAdd(st, Dev(*st, st->v.pos.x, st->v.pos.y), PT_MOVETO);
        PathAdd(st, Dev(*st, x, y), PT_LINETO);
        st->v.pos = Point{x, y};
        return true;
    }
    Ctx c;
    if (!Begin(dc, &c)) return false;
    DrawLines(c, {Dev(*st, st->v.pos.x, st->v.pos.y), Dev(*st, x, y)}, false);
    st->v.pos = Point{x, y};
    return true;
}

namespace {
bool PlainPolylineSteps(Ctx& c, const Point* points, int count, int64_t dx, int64_t dy);
} // namespace

bool Polyline(HDC dc, const Point* points, int count) {
    DcState* st = State(dc);
    if (!st || !points || count < 2) return false;
    Record(dc, {.op = RecOp::Polyline, .pts = points, .count = static_cast<uint32_t>(count)});
    if (Recording(st)) {
        std::vector<PD> pts = Transformed(*st, points, static_cast<size_t>(count));
        for (size_t i = 0; i < pts.size(); ++i) PathAdd(st, pts[i], i ? PT_LINETO : PT_MOVETO);
        return true;
    }
    Ctx c;
    if (!Begin(dc, &c)) return false;
    if (int64_t dx = 0, dy = 0; c.pen.cosmetic && !c.pen.null && OriginsOnly(*st, &dx, &dy)) {
        // Outlines of glyphs come by the thousand, a few points each: their steps go from the
        // points as they are, as DrawLines would take them rounded.
        if (Rect L = c.t.limit; RectClipLimit(c.t, &L)) c.t.clip = nullptr, c.t.limit = L;
        if (PlainPolylineSteps(c, points, count, dx, dy)) return true;
        int64_t pos = 0;
        P64 a{points[0].x + dx, points[0].y + dy};
        for (int i = 1; i < count; ++i) {
            const P64 b{points[i].x + dx, points[i].y + dy};
            CosmeticLine(c, a, b, &pos);
            a = b;
        }
        return true;
    }
    DrawLines(c, Transformed(*st, points, static_cast<size_t>(count)), false);
    return true;
}

bool PolylineTo(HDC dc, const Point* points, int count) {
    DcState* st = State(dc);
    if (!st || !points || count < 1) return false;
    Record(dc, {.op = RecOp::PolylineTo, .pts = points, .count = static_cast<uint32_t>(count)});
    std::vector<PD> pts = Transformed(*st, points, static_cast<size_t>(count));
    if (Recording(st)) {
        if (st->v.path.pts.empty()) PathAdd(st, Dev(*st, st->v.pos.x, st->v.pos.y), PT_MOVETO);
        for (const PD& p : pts) PathAdd(st, p, PT_LINETO);
    } else {
        Ctx c;
        if (!Begin(dc, &c)) return false;
        pts.insert(pts.begin(), Dev(*st, st->v.pos.x, st->v.pos.y));
        DrawLines(c, pts, false);
    }
    st->v.pos = points[count - 1];
    return true;
}

bool PolyPolyline(HDC dc, const Point* points, const uint32_t* counts, uint32_t polylines) {
    if (!points || !counts) return false;
    Record(dc, {.op = RecOp::PolyPolyline, .pts = points, .counts = counts, .parts = polylines});
    MuteRecorder mute(dc);
    size_t at = 0;
    for (uint32_t i = 0; i < polylines; ++i) {
        if (counts[i] < 2 || counts[i] > (1u << 24)) return false;
        if (!Polyline(dc, points + at, static_cast<int>(counts[i]))) return false;
        at += counts[i];
    }
    return true;
}

namespace {
bool Beziers(HDC dc, const Point* points, uint32_t count, bool to) {
    DcState* st = State(dc);
    if (!st || !points || (count % 3) != (to ? 0u : 1u)) return false;
    Record(dc, {.op = to ? RecOp::PolyBezierTo : RecOp::PolyBezier, .pts = points, .count = count});
    std::vector<PD> src = Transformed(*st, points, count);
    PD start = to ? Dev(*st, st->v.pos.x, st->v.pos.y) : src[0];
    size_t first = to ? 0 : 1;
    if (Recording(st)) {
        if (!to || st->v.path.pts.empty()) PathAdd(st, start, PT_MOVETO);
        for (size_t i = first; i < src.size(); ++i) PathAdd(st, src[i], PT_BEZIERTO);
    } else {
        std::vector<PD> pts{start};
        for (size_t i = first; i + 2 < src.size(); i += 3) {
            Bezier(pts, pts.back(), src[i], src[i + 1], src[i + 2]);
        }
        Ctx c;
        if (!Begin(dc, &c)) return false;
        DrawLines(c, pts, false);
    }
    if (to && count) st->v.pos = points[count - 1];
    return true;
}
} // namespace

bool PolyBezier(HDC dc, const Point* points, uint32_t count) { return Beziers(dc, points, count, false); }
bool PolyBezierTo(HDC dc, const Point* points, uint32_t count) { return Beziers(dc, points, count, true); }

namespace {
// Each polygon's closed outline moved by (dx, dy), line by line: edge(a, b, pos) with the
// position along the polygon's line, which dashes follow.
template <class Edge>
void EachEdge(const Point* points, const int* counts, int polygons, int64_t dx, int64_t dy, Edge edge) {
    for (int i = 0; i < polygons; ++i) {
        const Point* p = points;
        points += counts[i];
        int64_t pos = 0;
        const P64 start{p[0].x + dx, p[0].y + dy};
        P64 a = start;
        for (int k = 1; k < counts[i]; ++k) {
            const P64 b{p[k].x + dx, p[k].y + dy};
            edge(a, b, pos);
            a = b;
        }
        edge(a, start, pos);
    }
}

// A cosmetic line's pixels from the one at px to the one before px + (ex, ey), 32 bits a pixel,
// rows down bytes apart: CosmeticWalk's steps, each a move of the address.
inline __attribute__((always_inline)) void StepPixels(uint8_t* px, int32_t ex, int32_t ey, ptrdiff_t down,
                                                      uint32_t v) {
    std::memcpy(px, &v, 4);
    const int32_t ax = ex < 0 ? -ex : ex, ay = ey < 0 ? -ey : ey;
    const bool majorX = ax >= ay;
    const int32_t n = majorX ? ax : ay;
    const ptrdiff_t major = majorX ? (ex > 0 ? 4 : -4) : (ey > 0 ? down : -down);
    const ptrdiff_t minor = majorX ? down : 4;
    const int32_t inc = 2 * (majorX ? ey : ex), den = 2 * n;
    int32_t rem = n;
    for (int32_t i = 1; i < n; ++i) {
        rem += inc;
        if (rem >= den) rem -= den, px += minor;
        else if (rem < 0) rem += den, px -= minor;
        px += major;
        std::memcpy(px, &v, 4);
    }
}

// A solid one-pixel line copied through points that all lie inside the limit: CosmeticLine's
// pixels, each line from its first point up to its last, without narrowing each line to the
// limit. A glyph's outline is a few short lines, where finding each line's pixels cost more
// than storing them. False, with nothing drawn, where CosmeticLine draws them.
bool PlainPolylineSteps(Ctx& c, const Point* points, int count, int64_t dx, int64_t dy) {
    const Paint& paint = c.pen.paint;
    if (c.t.clip || !c.pen.dashes.empty() || paint.none || !paint.solid || paint.hasMask || c.rop != 0xF0 ||
        c.t.s.bits != 32)
        return false;
    const PointBox box = BoxOfPoints(points, size_t(count));
    const Rect& L = c.t.limit;
    if (!(box.x0 + dx >= L.left && box.x1 + dx < L.right && box.y0 + dy >= L.top && box.y1 + dy < L.bottom))
        return false;
    const uint32_t v = paint.value;
    const ptrdiff_t down = c.t.s.bottomUp ? -ptrdiff_t(c.t.s.rowBytes) : ptrdiff_t(c.t.s.rowBytes);
    uint8_t* const base = c.t.s.Top() + (ptrdiff_t(dy) * down + 4 * ptrdiff_t(dx));
    c.t.s.Mark(box.y0 + dy, box.y1 + dy + 1);
    for (int i = 1; i < count; ++i) {
        const Point a = points[i - 1], b = points[i];
        if (a.x != b.x || a.y != b.y)
            StepPixels(base + (ptrdiff_t(a.y) * down + 4 * ptrdiff_t(a.x)), b.x - a.x, b.y - a.y, down, v);
    }
    return true;
}

// The closed lines of polygons whose points all lie on the surface, each pixel's address base +
// y * down + 4 * x. Apart, so that its loop keeps its values in registers.
__attribute__((noinline)) void PenSteps32(uint8_t* base, ptrdiff_t down, uint32_t v, const Point* points,
                                          const int* counts, int polygons) {
    for (int i = 0; i < polygons; ++i) {
        const Point* const p = points;
        const int n = counts[i];
        points += n;
        if (p[1].x == p[0].x && p[1].y == p[0].y) {   // maybe all one point, which paints nothing
            for (int k = 0; k < n; ++k) {
                const Point a = p[k], b = p[k + 1 < n ? k + 1 : 0];
                if (a.x != b.x || a.y != b.y)
                    StepPixels(base + (ptrdiff_t(a.y) * down + 4 * ptrdiff_t(a.x)), b.x - a.x, b.y - a.y, down, v);
            }
            continue;
        }
        // With two points apart, each point's pixel is painted by the step leaving its last
        // repeat: every step may paint its start, repeats included.
        int32_t ax = p[0].x, ay = p[0].y;
        auto step = [&](Point b) __attribute__((always_inline)) {
            const int32_t ex = b.x - ax, ey = b.y - ay;
            uint8_t* const px = base + (ptrdiff_t(ay) * down + 4 * ptrdiff_t(ax));
            if (uint32_t(ex + 1) <= 2 && uint32_t(ey + 1) <= 2) std::memcpy(px, &v, 4);   // a neighbour
            else StepPixels(px, ex, ey, down, v);
            ax = b.x, ay = b.y;
        };
        for (const Point* q = p + 1; q != p + n; ++q) step(*q);
        step(p[0]);
    }
}

// The one-pixel pen's closed line of each polygon moved by (dx, dy); box is the points' box.
void PenOutlines(Ctx& c, const Point* points, const int* counts, int polygons, int64_t dx, int64_t dy,
                 const PointBox& box) {
    // A clip of one rectangle is the limit it leaves: no clip look-up for each run of the pen.
    if (Rect L = c.t.limit; RectClipLimit(c.t, &L)) c.t.clip = nullptr, c.t.limit = L;
    // Outlines whose points all lie inside the limit (a line of glyphs on its page) step
    // their lines without narrowing each to it.
    const Rect& L = c.t.limit;
    const bool inside = !c.t.clip && box.x0 + dx >= L.left && box.x1 + dx < L.right && box.y0 + dy >= L.top &&
                        box.y1 + dy < L.bottom;
    const Paint& paint = c.pen.paint;
    if (inside && c.pen.dashes.empty() && paint.solid && !paint.hasMask && c.rop == 0xF0 && c.t.s.bits == 32) {
        // As CosmeticSteps' rows take a copied solid colour, without a call for each line.
        // CosmeticWalk's steps from a to b, each a move of the pixel's address: glyph lines are
        // a pixel or two long, and finding each pixel's row cost more than its store. Every
        // point lies inside the surface, so the points' own differences stay small.
        const uint32_t v = paint.value;
        const ptrdiff_t down = c.t.s.bottomUp ? -ptrdiff_t(c.t.s.rowBytes) : ptrdiff_t(c.t.s.rowBytes);
        uint8_t* const top = c.t.s.Top();
        c.t.s.Mark(box.y0 + dy, box.y1 + dy + 1);
        const ptrdiff_t shift = ptrdiff_t(dy) * down + 4 * ptrdiff_t(dx);
        PenSteps32(top + shift, down, v, points, counts, polygons);
        return;
    }
    EachEdge(points, counts, polygons, dx, dy, [&](P64 a, P64 b, int64_t& pos) { CosmeticLine(c, a, b, &pos, inside); });
}

// Glyph outlines come here by the thousand: under a plain mapping whole points moved by the
// origins go to the scan and to a one-pixel pen as they are (what Transformed, the scan's
// fixed point and the pen's rounding would make of them), without a copy of each polygon.
// False, with nothing drawn, where the general way draws them.
bool PlainPolygons(HDC dc, const DcState* st, const Point* points, const int* counts, int polygons, bool* ok) {
    const DcVals& v = st->v;
    if (Recording(st) || v.graphicsMode == GM_ADVANCED || v.vpExt.cx != 1 || v.winExt.cx != 1 || v.vpExt.cy != 1 ||
        v.winExt.cy != 1)
        return false;
    Ctx c;
    *ok = Begin(dc, &c);
    if (!*ok) return true;
    if (!c.pen.null && !c.pen.cosmetic) return false;
    const int64_t dx = int64_t(v.vpOrg.x) - v.winOrg.x, dy = int64_t(v.vpOrg.y) - v.winOrg.y;
    const Paint fill = BrushPaint(c.t, c.st->v.brush);
    // The points' box, found once for the fill and the pen.
    size_t total = 0;
    for (int i = 0; i < polygons; ++i) total += size_t(counts[i]);
    const PointBox box = BoxOfPoints(points, total);
    PaintPointPolygons(c.t, points, counts, polygons, dx, dy, c.st->v.fillMode, fill, c.rop, &box);
    if (!c.pen.null) PenOutlines(c, points, counts, polygons, dx, dy, box);
    return true;
}
} // namespace

bool Polygon(HDC dc, const Point* points, int count) {
    DcState* st = State(dc);
    if (!st || !points || count < 2) return false;
    Record(dc, {.op = RecOp::Polygon, .pts = points, .count = static_cast<uint32_t>(count)});
    bool ok = false;
    if (count <= (1 << 24) && PlainPolygons(dc, st, points, &count, 1, &ok)) return ok;
    std::vector<PD> pts = Transformed(*st, points, static_cast<size_t>(count));
    if (Recording(st)) {
        for (size_t i = 0; i < pts.size(); ++i) PathAdd(st, pts[i], i ? PT_LINETO : PT_MOVETO);
        st->v.path.types.back() |= PT_CLOSEFIGURE;
        return true;
    }
    std::vector<Poly> polys(1);
    polys[0] = std::move(pts);
    return PolyShape(dc, polys, true);
}

bool PolyPolygon(HDC dc, const Point* points, const int* counts, int polygons) {
    DcState* st = State(dc);
    if (!st || !points || !counts || polygons < 1) return false;
    Record(dc, {.op = RecOp::PolyPolygon, .pts = points, .counts = reinterpret_cast<const uint32_t*>(counts), .parts = static_cast<uint32_t>(polygons)});
    for (int i = 0; i < polygons; ++i)
        if (counts[i] < 2 || counts[i] > (1 << 24)) return false;
    bool ok = false;
    if (PlainPolygons(dc, st, points, counts, polygons, &ok)) return ok;
    std::vector<Poly> polys;
    size_t at = 0;
    for (int i = 0; i < polygons; ++i) {
        polys.push_back(Transformed(*st, points + at, static_cast<size_t>(counts[i])));
        at += static_cast<size_t>(counts[i]);
    }
    if (Recording(st)) {
        for (const Poly& p : polys) {
            for (size_t i = 0; i < p.size(); ++i) PathAdd(st, p[i], i ? PT_LINETO : PT_MOVETO);
            st->v.path.types.back() |= PT_CLOSEFIGURE;
        }
        return true;
    }
    return PolyShape(dc, polys, true);
}

bool FillRows(HDC dc, int32_t top, const int32_t* xs, int rows) {
    DcState* st = State(dc);
    if (!st || !xs || rows < 0) return false;
    const DcVals& v = st->v;
    const bool plain = !RecorderState(dc) && !Recording(st) && v.graphicsMode != GM_ADVANCED && v.vpExt.cx == 1 &&
                       v.winExt.cx == 1 && v.vpExt.cy == 1 && v.winExt.cy == 1;
    if (!plain) {
        // Each stretch of rows with runs as one stepped outline: left side down, right side up.
        std::vector<Point> left, right;
        bool ok = true;
        auto flush = [&] {
            if (!left.empty()) {
                left.insert(left.end(), right.rbegin(), right.rend());
                ok = Polygon(dc, left.data(), static_cast<int>(left.size())) && ok;
            }
            left.clear();
            right.clear();
        };
        for (int i = 0; i < rows; ++i) {
            const int32_t x0 = xs[2 * i], x1 = xs[2 * i + 1];
            const int64_t y = int64_t(top) + i;
            if (x1 <= x0 || y >= INT32_MAX) {
                flush();
                continue;
            }
            const int32_t Y = static_cast<int32_t>(y), Y1 = static_cast<int32_t>(y + 1);
            if (!left.empty() && left.back().x == x0 && right.back().x == x1) {
                left.back().y = Y1;
                right.back().y = Y1;
                continue;
            }
            left.push_back({x0, Y});
            left.push_back({x0, Y1});
            right.push_back({x1, Y});
            right.push_back({x1, Y1});
        }
        flush();
        return ok;
    }
    // No outline: the pen is not looked at.
    Target t;
    if (!GetTarget(dc, &t)) return false;
    const uint8_t rop = Rop2To3(v.rop2);
    Paint b = BrushPaint(t, v.brush);
    if (b.none) return true;
    const int64_t dx = int64_t(v.vpOrg.x) - v.winOrg.x, dy = int64_t(v.vpOrg.y) - v.winOrg.y;
    const Rect& L = t.limit;
    for (int i = 0; i < rows; ++i) {
        const int64_t y = int64_t(top) + i + dy;
        if (y < L.top) continue;
        if (y >= L.bottom) break;
        const int64_t x0 = std::max<int64_t>(xs[2 * i] + dx, L.left), x1 = std::min<int64_t>(xs[2 * i + 1] + dx, L.right);
        if (x0 < x1) PaintSpan(t, static_cast<int32_t>(y), static_cast<int32_t>(x0), static_cast<int32_t>(x1), b, rop);
    }
    return true;
}

bool Rectangle(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = RecOp::Rectangle, .v = {l, t, r, b}});
    if (Recording(st)) {
        auto pts = BoxCorners(*st, l, t, r, b);
        for (size_t i = 0; i < 4; ++i) PathAdd(st, pts[i], i ? PT_LINETO : PT_MOVETO);
        st->v.path.types.back() |= PT_CLOSEFIGURE;
        return true;
    }
    Ctx c;
    if (!Begin(dc, &c)) return false;
    P64 tl, br;
    if (!DeviceBox(*st, l, t, r, b, &tl, &br)) return PolyShape(dc, {BoxCorners(*st, l, t, r, b)}, true);
    Region outer = RectRegion(tl.x, tl.y, br.x, br.y);
    if (c.pen.null || (c.pen.cosmetic && c.pen.dashes.empty())) {
        RingShape(c, outer, RectRegion(tl.x + 1, tl.y + 1, br.x - 1, br.y - 1));
        return true;
    }
    if (c.pen.cosmetic) {   // styled: the border as lines, each pixel once
        PaintRegion(c.t, RectRegion(tl.x + 1, tl.y + 1, br.x - 1, br.y - 1), BrushPaint(c.t, st->v.brush), c.rop);
        if (br.x - tl.x > 1 && br.y - tl.y > 1)
            DrawLines(c, {PD{double(tl.x), double(tl.y)}, PD{double(br.x - 1), double(tl.y)},
                          PD{double(br.x - 1), double(br.y - 1)}, PD{double(tl.x), double(br.y - 1)}}, true);
        return true;
    }
    double in = c.pen.kind == PS_INSIDEFRAME ? c.pen.width / 2 : 0;
    PaintRegion(c.t, outer, BrushPaint(c.t, st->v.brush), c.rop);
    DrawLines(c, {PD{tl.x + in, tl.y + in}, PD{br.x - in, tl.y + in}, PD{br.x - in, br.y - in}, PD{tl.x + in, br.y - in}},
              true);
    return true;
}

bool RoundRect(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = RecOp::RoundRect, .v = {l, t, r, b, w, h}});
    P64 tl, br;
    if (!Recording(st) && DeviceBox(*st, l, t, r, b, &tl, &br)) {
        Ctx c;
        if (!Begin(dc, &c)) return false;
        double sx = std::fabs(static_cast<double>(st->v.vpExt.cx) / st->v.winExt.cx);
        double sy = std::fabs(static_cast<double>(st->v.vpExt.cy) / st->v.winExt.cy);
        int64_t dw = Clamp64(std::floor(w * sx + 0.5)), dh = Clamp64(std::floor(h * sy + 0.5));
        if (c.pen.null || (c.pen.cosmetic && c.pen.dashes.empty())) {
            Region outer = RoundRectRegion(tl.x, tl.y, br.x, br.y, dw, dh, c.t.limit);
            RingShape(c, outer, RoundRectRegion(tl.x + 1, tl.y + 1, br.x - 1, br.y - 1, dw - 2, dh - 2, c.t.limit));
            return true;
        }
    }
    // Other pens and transforms: the outline as a polygon of its corner arcs.
    double rx = std::min(std::fabs(w / 2.0), std::fabs((static_cast<double>(r) - l) / 2.0));
    double ry = std::min(std::fabs(h / 2.0), std::fabs((static_cast<double>(b) - t) / 2.0));
    double L = std::min(l, r), R = std::max(l, r), T = std::min(t, b), B = std::max(t, b);
    std::vector<PD> pts;
    const double cs[4][3] = {{R - rx, T + ry, 0}, {L + rx, T + ry, 0.5}, {L + rx, B - ry, 1}, {R - rx, B - ry, 1.5}};
    for (const auto& k : cs)
        for (int i = 0; i <= 16; ++i) {
            double f = kPi * (k[2] + 0.5 * i / 16);
            pts.push_back(Dev(*st, k[0] + rx * std::cos(f), k[1] - ry * std::sin(f)));
        }
    if (Recording(st)) {
        for (size_t i = 0; i < pts.size(); ++i) PathAdd(st, pts[i], i ? PT_LINETO : PT_MOVETO);
        st->v.path.types.back() |= PT_CLOSEFIGURE;
        return true;
    }
    std::vector<Poly> polys(1);
    polys[0] = std::move(pts);
    return PolyShape(dc, polys, true);
}

bool Ellipse(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = RecOp::Ellipse, .v = {l, t, r, b}});
    P64 tl, br;
    if (!Recording(st) && DeviceBox(*st, l, t, r, b, &tl, &br)) {
        Ctx c;
        if (!Begin(dc, &c)) return false;
        double x0 = static_cast<double>(tl.x), y0 = static_cast<double>(tl.y);
        double x1 = static_cast<double>(br.x), y1 = static_cast<double>(br.y);
        if (c.pen.null || (c.pen.cosmetic && c.pen.dashes.empty())) {
            RingShape(c, EllipseRegion(x0, y0, x1, y1, c.t.limit), EllipseRegion(x0 + 1, y0 + 1, x1 - 1, y1 - 1, c.t.limit));
            return true;
        }
        if (!c.pen.cosmetic && c.pen.dashes.empty()) {   // a ring centred on the outline
            double hw = c.pen.width / 2, in = c.pen.kind == PS_INSIDEFRAME ? hw : 0;
            Region inner = EllipseRegion(x0 + hw + in, y0 + hw + in, x1 - hw - in, y1 - hw - in, c.t.limit);
            Region outer = EllipseRegion(x0 - hw + in, y0 - hw + in, x1 + hw - in, y1 + hw - in, c.t.limit);
            PaintRegion(c.t, EllipseRegion(x0, y0, x1, y1, c.t.limit), BrushPaint(c.t, st->v.brush), c.rop);
            PaintRegion(c.t, Combine(outer, inner, RGN_DIFF), c.pen.paint, c.rop);
            return true;
        }
    }
    std::vector<PD> pts = EllipsePoints(*st, l, t, r, b);
    if (Recording(st)) {
        for (size_t i = 0; i < pts.size(); ++i) PathAdd(st, pts[i], i ? PT_LINETO : PT_MOVETO);
        st->v.path.types.back() |= PT_CLOSEFIGURE;
        return true;
    }
    std::vector<Poly> polys(1);
    polys[0] = std::move(pts);
    return PolyShape(dc, polys, true);
}

namespace {
enum class ArcKind { Arc, ArcTo, Pie, Chord };
bool ArcShape(HDC dc, ArcKind kind, int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys, int32_t xe,
              int32_t ye) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = kind == ArcKind::Arc ? RecOp::Arc : kind == ArcKind::ArcTo ? RecOp::ArcTo : kind == ArcKind::Pie ? RecOp::Pie : RecOp::Chord, .v = {l, t, r, b, xs, ys, xe, ye}});
    // Computed in logical space so that rotated transforms turn the whole figure.
    bool cw = st->v.arcDir == AD_CLOCKWISE;
    std::vector<PD> logical = ArcPoints(PD{double(l), double(t)}, PD{double(r), double(b)}, PD{double(xs), double(ys)},
                                        PD{double(xe), double(ye)}, cw, xs == xe && ys == ye);
    if (st->v.vpExt.cy / static_cast<double>(st->v.winExt.cy) < 0) {
        // y grows upwards on the device: the arc still runs counterclockwise on screen.
        logical = ArcPoints(PD{double(l), double(t)}, PD{double(r), double(b)}, PD{double(xs), double(ys)},
                            PD{double(xe), double(ye)}, !cw, xs == xe && ys == ye);
    }
    if (logical.empty()) return kind == ArcKind::Arc || kind == ArcKind::ArcTo;
    std::vector<PD> pts;
    for (const PD& p : logical) pts.push_back(Dev(*st, p.x, p.y));
    PD centre = Dev(*st, (static_cast<double>(l) + r) / 2, (static_cast<double>(t) + b) / 2);
    if (Recording(st)) {
        if (kind == ArcKind::ArcTo) PathAdd(st, Dev(*st, st->v.pos.x, st->v.pos.y), PT_MOVETO);
        if (kind == ArcKind::Pie) PathAdd(st, centre, PT_MOVETO);
        for (size_t i = 0; i < pts.size(); ++i)
            PathAdd(st, pts[i], (i == 0 && (kind == ArcKind::Arc || kind == ArcKind::Chord)) ? PT_MOVETO : PT_LINETO);
        if (kind == ArcKind::Pie || kind == ArcKind::Chord) st->v.path.types.back() |= PT_CLOSEFIGURE;
    } else {
        Ctx c;
        if (!Begin(dc, &c)) return false;
        if (kind == ArcKind::Arc) DrawLines(c, pts, false);
        if (kind == ArcKind::ArcTo) {
            pts.insert(pts.begin(), Dev(*st, st->v.pos.x, st->v.pos.y));
            DrawLines(c, pts, false);
        }
        if (kind == ArcKind::Pie) pts.insert(pts.begin(), centre);
        if (kind == ArcKind::Pie || kind == ArcKind::Chord) {
            FillPolys(c, {pts}, ALTERNATE);
            DrawLines(c, pts, true);
        }
    }
    if (kind == ArcKind::ArcTo) {
        double lx, ly;
        P64 end = Round64(pts.back());
        ToLogical(*st, end.x, end.y, &lx, &ly);
        st->v.pos = Point{ToInt32(lx), ToInt32(ly)};
    }
    return true;
}
} // namespace

bool Arc(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
    return ArcShape(dc, ArcKind::Arc, l, t, r, b, xs, ys, xe, ye);
}
bool ArcTo(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
    return ArcShape(dc, ArcKind::ArcTo, l, t, r, b, xs, ys, xe, ye);
}
bool Pie(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
    return ArcShape(dc, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
}
bool Chord(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
    return ArcShape(dc, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
}

namespace {
Region LogicalBox(const DcState& st, const Rect& r, const Rect& limit) {
    P64 tl, br;
    if (DeviceBox(st, r.left, r.top, r.right, r.bottom, &tl, &br)) return RectRegion(tl.x, tl.y, br.x, br.y);
    return ScanPolygons({BoxCorners(st, r.left, r.top, r.right, r.bottom)}, WINDING, limit.left, limit.top,
                        limit.right, limit.bottom);
}
} // namespace

int FillRect(HDC dc, const Rect* r, HBRUSH brush) {
    Target t;
    if (!r || !GetTarget(dc, &t)) return 0;
    Record(dc, {.op = RecOp::FillRect, .v = {r->left, r->top, r->right, r->bottom}, .obj = brush});
    Paint p = BrushPaint(t, brush);
    PaintRegion(t, LogicalBox(*t.st, *r, t.limit), p, 0xF0);
    return 1;
}

int FrameRect(HDC dc, const Rect* r, HBRUSH brush) {
    Target t;
    if (!r || !GetTarget(dc, &t)) return 0;
    Record(dc, {.op = RecOp::FrameRect, .v = {r->left, r->top, r->right, r->bottom}, .obj = brush});
    Region outer = LogicalBox(*t.st, *r, t.limit);
    Region inner;
    if (static_cast<int64_t>(r->right) - r->left > 2 && static_cast<int64_t>(r->bottom) - r->top > 2) {
        Rect in{r->left + 1, r->top + 1, r->right - 1, r->bottom - 1};
        inner = LogicalBox(*t.st, in, t.limit);
    }
    PaintRegion(t, Combine(outer, inner, RGN_DIFF), BrushPaint(t, brush), 0xF0);
    return 1;
}

bool InvertRect(HDC dc, const Rect* r) {
    Target t;
    if (!r || !GetTarget(dc, &t)) return false;
    Record(dc, {.op = RecOp::InvertRect, .v = {r->left, r->top, r->right, r->bottom}});
    Paint p = SolidPaint(t, 0);
    PaintRegion(t, LogicalBox(*t.st, *r, t.limit), p, 0x55);
    return true;
}

bool DrawFocusRect(HDC dc, const Rect* r) {
    Target t;
    if (!r || !GetTarget(dc, &t)) return false;
    P64 tl, br;
    if (!DeviceBox(*t.st, r->left, r->top, r->right, r->bottom, &tl, &br)) return false;
    Region ring = Combine(RectRegion(tl.x, tl.y, br.x, br.y), RectRegion(tl.x + 1, tl.y + 1, br.x - 1, br.y - 1), RGN_DIFF);
    Paint p;   // every other pixel, inverted
    p.none = false;
    p.solid = false;
    p.w = p.h = 2;
    p.values = {0, 0, 0, 0};
    p.opaque = {1, 0, 0, 1};
    p.hasMask = true;
    PaintRegion(t, ring, p, 0x55);
    return true;
}

COLORREF SetPixel(HDC dc, int32_t x, int32_t y, COLORREF colour) {
    Target t;
    if (!GetTarget(dc, &t)) return CLR_INVALID;
    Record(dc, {.op = RecOp::SetPixel, .v = {x, y, static_cast<int32_t>(colour)}});
    P64 d = ToDevice(*t.st, x, y);
    if (d.x < INT32_MIN || d.x > INT32_MAX || d.y < INT32_MIN || d.y > INT32_MAX) return CLR_INVALID;
    if (!Visible(t, static_cast<int32_t>(d.x), static_cast<int32_t>(d.y))) return CLR_INVALID;
    uint32_t v = ColourToPixel(t.s, colour);
    PixelPut(t.s, static_cast<int32_t>(d.x), static_cast<int32_t>(d.y), v);
    return PixelToColour(t.s, v);
}

COLORREF GetPixel(HDC dc, int32_t x, int32_t y) {
    Target t;
    if (!GetTarget(dc, &t, false)) return CLR_INVALID;
    P64 d = ToDevice(*t.st, x, y);
    if (d.x < INT32_MIN || d.x > INT32_MAX || d.y < INT32_MIN || d.y > INT32_MAX) return CLR_INVALID;
    if (!Visible(t, static_cast<int32_t>(d.x), static_cast<int32_t>(d.y))) return CLR_INVALID;
    return PixelToColour(t.s, PixelGet(t.s, static_cast<int32_t>(d.x), static_cast<int32_t>(d.y)));
}

// ---- paths ----
namespace {
struct Figure {
    std::vector<PD> pts;
    bool closed = false;
};
std::vector<Figure> Figures(const Path& path) {
    std::vector<Figure> out;
    for (size_t i = 0; i < path.pts.size(); ++i) {
        uint8_t ty = path.types[i] & ~PT_CLOSEFIGURE;
        if (ty == PT_MOVETO || out.empty()) out.push_back(Figure{});
        Figure& f = out.back();
        if (ty == PT_BEZIERTO && i + 2 < path.pts.size() && !f.pts.empty()) {
            Bezier(f.pts, f.pts.back(), path.pts[i], path.pts[i + 1], path.pts[i + 2]);
            i += 2;
        } else {
            f.pts.push_back(path.pts[i]);
        }
        if (path.types[i] & PT_CLOSEFIGURE) f.closed = true;
    }
    return out;
}
Path* DonePath(HDC dc) {
    DcState* st = State(dc);
    return st && st->v.path.done ? &st->v.path : nullptr;
}
std::vector<Poly> PathPolys(const Path& p) {
    std::vector<Poly> out;
    for (Figure& f : Figures(p))
        if (f.pts.size() > 1) out.push_back(std::move(f.pts));
    return out;
}
} // namespace

bool BeginPath(HDC dc) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = RecOp::BeginPath});
    st->v.path = Path{};
    st->v.path.open = true;
    return true;
}
bool EndPath(HDC dc) {
    DcState* st = State(dc);
    if (!st || !st->v.path.open) return false;
    Record(dc, {.op = RecOp::EndPath});
    st->v.path.open = false;
    st->v.path.done = true;
    return true;
}
bool AbortPath(HDC dc) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = RecOp::AbortPath});
    st->v.path = Path{};
    return true;
}
bool CloseFigure(HDC dc) {
    DcState* st = State(dc);
    if (!Recording(st) || st->v.path.types.empty()) return false;
    Record(dc, {.op = RecOp::CloseFigure});
    st->v.path.types.back() |= PT_CLOSEFIGURE;
    return true;
}
bool FlattenPath(HDC dc) {
    Path* p = DonePath(dc);
    if (!p) return false;
    Record(dc, {.op = RecOp::FlattenPath});
    Path flat;
    flat.done = true;
    for (const Figure& f : Figures(*p)) {
        for (size_t i = 0; i < f.pts.size(); ++i) {
            flat.pts.push_back(f.pts[i]);
            flat.types.push_back(i ? PT_LINETO : PT_MOVETO);
        }
        if (f.closed && !flat.types.empty()) flat.types.back() |= PT_CLOSEFIGURE;
    }
    *p = std::move(flat);
    return true;
}
namespace {
bool UsePath(HDC dc, bool fill, bool stroke) {
    Path* p = DonePath(dc);
    if (!p) return false;
    Ctx c;
    if (!Begin(dc, &c)) return false;
    if (fill) FillPolys(c, PathPolys(*p), c.st->v.fillMode);
    if (stroke)
        for (const Figure& f : Figures(*p)) DrawLines(c, f.pts, f.closed || fill);
    c.st->v.path = Path{};
    return true;
}
} // namespace
bool StrokePath(HDC dc) {
    Record(dc, {.op = RecOp::StrokePath});
    return UsePath(dc, false, true);
}
bool FillPath(HDC dc) {
    Record(dc, {.op = RecOp::FillPath});
    return UsePath(dc, true, false);
}
bool StrokeAndFillPath(HDC dc) {
    Record(dc, {.op = RecOp::StrokeAndFillPath});
    return UsePath(dc, true, true);
}

HRGN PathToRegion(HDC dc) {
    Path* p = DonePath(dc);
    if (!p) return 0;
    DcState* st = State(dc);
    Region r = PathRegion(*p, st->v.fillMode);
    st->v.path = Path{};
    return NewRegion(std::move(r));
}

bool SelectClipPath(HDC dc, int mode) {
    Record(dc, {.op = RecOp::SelectClipPath, .u = static_cast<uint32_t>(mode)});
    MuteRecorder mute(dc);
    HRGN r = PathToRegion(dc);
    if (!r) return false;
    int k = ExtSelectClipRgn(dc, r, mode);
    DeleteObject(r);
    return k != ERROR;
}

int GetPath(HDC dc, Point* points, uint8_t* types, int count) {
    Path* p = DonePath(dc);
    if (!p) return -1;
    int n = static_cast<int>(p->pts.size());
    if (count == 0) return n;
    if (count < n || !points || !types) return -1;
    DcState* st = State(dc);
    for (int i = 0; i < n; ++i) {
        double x, y;
        ToLogical(*st, Clamp64(p->pts[static_cast<size_t>(i)].x), Clamp64(p->pts[static_cast<size_t>(i)].y), &x, &y);
        points[i] = Point{ToInt32(x), ToInt32(y)};
        types[i] = p->types[static_cast<size_t>(i)];
    }
    return n;
}

} // namespace os::gdi

namespace os::gdi::internal {
Region PathRegion(const Path& p, int fillMode) {
    return ScanPolygons(PathPolys(p), fillMode, -kRegionLimit, -kRegionLimit, kRegionLimit, kRegionLimit);
}
} // namespace os::gdi::internal
