// The styled stroke: dashes from the dash engine, each clipped to the view; thick pieces as
// filled quadrilaterals with round caps (ellipses) and round joins (pies), thin ones as
// one-pixel lines; plain polylines where one GDI call is enough.
#include "eelint.h"

#include "os/gdi.h"
#include "vx/egf_draw.h"
#include "vx/egf_shapes.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>
#include "vx/alloc_guard.h"
#include "os/cpu.h"

namespace gdi = os::gdi;

namespace {

constexpr double kPi = 3.1415926534;
constexpr double kTwoPi = 6.2831853068;
constexpr double kHalfPi = 1.5707963267;

struct StrokeState {
    std::vector<gdi::Point> buffer;   // the shortcuts' points; grows as needed
    std::vector<int32_t> rows;        // a band's runs, row by row
} g_stroke;

// Asked for every line drawn (each glyph's outline): the mode alone, not a copy of the state.
inline bool Xwork() { return (eel::DashMode() & 1) != 0; }

inline bool NtFamily() { return SEL_OS_GetPlatform() >= 4; }

inline bool Wide(const SEL_DSP* d) {
    return EGF_DspWord(d, EGF_DSP_MASK_SWITCH) || EGF_DspWord(d, EGF_DSP_PENMAP_SWITCH);
}

// The pixel that holds the point, as the map gives every other drawing its display points:
// a rounded point put a line half a pixel below and right of where it lies, and of the
// same line drawn in display units.
gdi::Point ToDisp(int32_t x, int32_t y, const MPL_Map* map, bool xwork) {
    if (!xwork || !map) return gdi::Point{x, y};
    double ox = 0, oy = 0;
    MPL_fPT_XWORKtoDISP(double(x), double(y), &ox, &oy, map);
    return gdi::Point{eel::Trunc(std::floor(ox)), eel::Trunc(std::floor(oy))};
}

int32_t WidthToDisp(int32_t w, const MPL_Map* map, bool xwork) {
    return xwork && map ? MPL_SC_XWORKtoDISP(w, map) : w;
}

uint32_t FillStyleForRop(uint32_t rop, uint32_t colour, uint32_t* line, uint32_t* fill) {
    *line = *fill = colour;
    switch (rop) {
    case 0:
        if (colour == 0) {
            *line = *fill = 0;
            return 2;
        }
        return 1;
    case 2: return 5;
    case 3: return 11;
    case 4: return 12;
    case 5: return 13;
    default: return 3;
    }
}

inline bool InShortRange(const gdi::Point& p) { return p.x > -32000 && p.x < 32000 && p.y > -32000 && p.y < 32000; }

struct Ctx {
    COM_GUI* gui;
    gdi::HDC dc;
    const MPL_Map* map;
    const SEL_DSP* d;
    bool xwork;
    bool wide;
    uint32_t cap, join;
    int32_t width;   // in the points' coordinates
    // The segment being dashed, in display pixels (middles of the pixels its ends name):
    // its dashes lie on it, wherever their whole-unit points fall.
    bool onSegment = false;
    double sx = 0, sy = 0, ex = 0, ey = 0;
    // The band fills draw with no outline: the null pen stays selected between them, and the
    // pen it replaced comes back before anything else draws.
    mutable gdi::HGDIOBJ penKept = 0;
    mutable bool nullPen = false;
    // One pair of outline buffers serves every band of the stroke.
    mutable std::vector<gdi::Point> left, right;
};

void NullPen(const Ctx& c) {
    if (c.nullPen) return;
    c.penKept = gdi::SelectObject(c.dc, gdi::GetStockObject(gdi::NULL_PEN));
    c.nullPen = true;
}

void RealPen(const Ctx& c) {
    if (!c.nullPen) return;
    gdi::SelectObject(c.dc, c.penKept);
    c.nullPen = false;
}

// A point moved onto the current segment's line.
void OntoSegment(const Ctx& c, double* x, double* y) {
    if (!c.onSegment) return;
    double dx = c.ex - c.sx, dy = c.ey - c.sy, l2 = dx * dx + dy * dy;
    if (!(l2 > 0)) return;
    double t = ((*x - c.sx) * dx + (*y - c.sy) * dy) / l2;
    *x = c.sx + t * dx;
    *y = c.sy + t * dy;
}

void ThinStroke(gdi::HDC dc, gdi::Point a, gdi::Point b) {
    gdi::MoveToEx(dc, a.x, a.y, nullptr);
    if (a.x == b.x && a.y == b.y) gdi::LineTo(dc, a.x, a.y + 1);
    else gdi::LineTo(dc, b.x, b.y);
}

void RoundCap(const Ctx& c, gdi::Point p, int32_t w) {
    if (c.cap != 0 || w <= 2) return;
    RealPen(c);
    if (c.wide) gdi::Ellipse(c.dc, p.x + 1, p.y + 1, p.x + 1, p.y + 1);
    else gdi::Ellipse(c.dc, p.x - w / 2 + 1, p.y - w / 2 + 1, p.x + (w + 1) / 2, p.y + (w + 1) / 2);
}

// Fills the pixels whose middles lie in a convex quadrilateral off the pixel grid: the
// device takes whole coordinates only, so the rows' runs go in as one stepped outline.
void BandFill(const Ctx& c, const double q[4][2]) {
    double top = q[0][1], bottom = q[0][1];
    for (int i = 1; i < 4; ++i) top = std::min(top, q[i][1]), bottom = std::max(bottom, q[i][1]);
    if (!(top < 2e9 && bottom > -2e9)) return;
    // Only the rows of the update rectangle can show.
    double seenTop = double(EGF_DspWord(c.d, EGF_DSP_UPDATE_TOP)) - 2, seenBottom = double(EGF_DspWord(c.d, EGF_DSP_UPDATE_BOTTOM)) + 2;
    if (c.d && seenBottom > seenTop) top = std::max(top, seenTop), bottom = std::min(bottom, seenBottom);
    if (!(bottom - top < 1e6)) return;
    int64_t y0 = int64_t(std::floor(top)), y1 = int64_t(std::ceil(bottom));
    // Each row's run, the same as below; the runs go to the device in one call.
    auto run = [&](int64_t y, int64_t* x0, int64_t* x1) {
        double yc = double(y) + 0.5, lo = 1e300, hi = -1e300;
        for (int i = 0; i < 4; ++i) {
            const double* a = q[i];
            const double* b = q[(i + 1) % 4];
            if ((a[1] <= yc && yc < b[1]) || (b[1] <= yc && yc < a[1])) {
                double x = a[0] + (yc - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
                lo = std::min(lo, x), hi = std::max(hi, x);
            }
        }
        *x0 = lo <= hi ? int64_t(std::ceil(lo - 0.5)) : 0, *x1 = lo <= hi ? int64_t(std::ceil(hi - 0.5)) : 0;
    };
    if (y1 < y0) return;   // wholly above or below the update rectangle
    if (NtFamily() && y0 >= INT32_MIN && y1 < INT32_MAX) {
        std::vector<int32_t>& xs = g_stroke.rows;
        xs.resize(size_t(2 * (y1 - y0 + 1)));
        for (int64_t y = y0; y <= y1; ++y) {
            int64_t x0, x1;
            run(y, &x0, &x1);
            int32_t* r = &xs[size_t(2 * (y - y0))];
            r[0] = x1 <= x0 ? 0 : eel::Sat(x0);
            r[1] = x1 <= x0 ? 0 : eel::Sat(x1);
        }
        NullPen(c);
        gdi::FillRows(c.dc, int32_t(y0), xs.data(), int(y1 - y0 + 1));
        return;
    }
    std::vector<gdi::Point>& left = c.left;
    std::vector<gdi::Point>& right = c.right;
    left.clear();
    right.clear();
    NullPen(c);
    auto flush = [&] {
        if (!left.empty()) {
            left.insert(left.end(), right.rbegin(), right.rend());
            bool fits = NtFamily();
            if (!fits) {
                fits = true;
                for (const gdi::Point& p : left) fits = fits && InShortRange(p);
            }
            if (fits) gdi::Polygon(c.dc, left.data(), int(left.size()));
        }
        left.clear();
        right.clear();
    };
    for (int64_t y = y0; y <= y1; ++y) {
        int64_t x0, x1;
        run(y, &x0, &x1);
        if (x1 <= x0) {
            flush();
            continue;
        }
        int32_t X0 = eel::Sat(x0), X1 = eel::Sat(x1), Y = eel::Sat(y), Y1 = eel::Sat(y + 1);
        if (!left.empty() && left.back().x == X0 && right.back().x == X1) {   // the same run
            left.back().y = Y1;
            right.back().y = Y1;
            continue;
        }
        left.push_back({X0, Y});
        left.push_back({X0, Y1});
        right.push_back({X1, Y});
        right.push_back({X1, Y1});
    }
    flush();
}

void ThickStroke(const Ctx& c, const DashPoint& a0, const DashPoint& b0) {
    gdi::Point a = ToDisp(a0.x, a0.y, c.map, c.xwork), b = ToDisp(b0.x, b0.y, c.map, c.xwork);
    int32_t w = WidthToDisp(c.width, c.map, c.xwork);
    if (w <= 1) {
        RealPen(c);
        ThinStroke(c.dc, a, b);
        return;
    }
    if (c.wide) {
        RealPen(c);
        gdi::Point line[2] = {a, b};
        gdi::Polyline(c.dc, line, 2);
        return;
    }
    gdi::Point q[4];
    if (!((EGF_DspWord(c.d, EGF_DSP_MODE) & 0x2000) && w > 2)) {
        // The band of the line's width about the middles of its end pixels, reaching half a
        // pixel past them so both end pixels are set, filled alone: the device fills the
        // pixels whose middles a shape holds, so a quadrilateral on the end points themselves
        // and its outline sat half a pixel up and left of a sloping line.
        double ax = a.x + 0.5, ay = a.y + 0.5, bx = b.x + 0.5, by = b.y + 0.5;
        OntoSegment(c, &ax, &ay);
        OntoSegment(c, &bx, &by);
        double ux = bx - ax, uy = by - ay, len = std::hypot(ux, uy), h = w / 2.0, ext = 0.5;
        if (len == 0) ux = 1, uy = 0, len = 1, ext = h;
        ux /= len, uy /= len;
        double sx = ax - ext * ux, sy = ay - ext * uy, ex = bx + ext * ux, ey = by + ext * uy;
        double nx = -uy * h, ny = ux * h;
        const double band[4][2] = {{sx + nx, sy + ny}, {ex + nx, ey + ny}, {ex - nx, ey - ny}, {sx - nx, sy - ny}};
        BandFill(c, band);
        return;
    }
    if (a.x == b.x && a.y == b.y) {
        int32_t h = w / 2;
        q[0] = {a.x - h, a.y - h};
        q[1] = {a.x + h, a.y - h};
        q[2] = {a.x + h, a.y + h};
        q[3] = {a.x - h, a.y + h};
    } else {
        // The direction in display orientation, from the display points themselves.
        double dir = std::atan2(double(b.y) - a.y, double(b.x) - a.x);
        double t = kHalfPi - dir;
        double dx = (w - 1) * std::cos(t), dy = (w - 1) * std::sin(t);
        int32_t ia = eel::Trunc(dx * 0.5), ib = eel::Trunc(dy * 0.5);
        int32_t ic = eel::Trunc((dx + (dx < 0 ? -1.999 : 1.999)) * 0.5);
        int32_t id = eel::Trunc((dy + (dy < 0 ? -1.999 : 1.999)) * 0.5);
        q[0] = {a.x - ia, a.y + ib};
        q[1] = {a.x + ic, a.y - id};
        q[2] = {b.x + ic, b.y - id};
        q[3] = {b.x - ia, b.y + ib};
    }
    if (!NtFamily())
        for (const gdi::Point& p : q)
            if (!InShortRange(p)) return;
    RealPen(c);
    gdi::Polygon(c.dc, q, 4);
}

void DashPiece(const Ctx& c, const DashPoint& a, const DashPoint& b, uint32_t caps) {
    gdi::Point da = ToDisp(a.x, a.y, c.map, c.xwork), db = ToDisp(b.x, b.y, c.map, c.xwork);
    int32_t w = WidthToDisp(c.width, c.map, c.xwork);
    if (caps & 1) RoundCap(c, da, w);
    if (caps & 2) RoundCap(c, db, w);
    bool same = da.x == db.x && da.y == db.y;
    if (!same || (caps == 1 && w >= 1)) ThickStroke(c, a, b);
}

inline double IntoRange(double a) {
    int guard = 0;
    while (a < 0 && guard++ < 64) a += kTwoPi;
    while (a > kTwoPi && guard++ < 128) a -= kTwoPi;
    return a;
}

void RoundJoin(const Ctx& c, const DashPoint& ps, const DashPoint& pe, const DashPoint& cs, const DashPoint& ce) {
    int32_t wd = WidthToDisp(c.width, c.map, c.xwork);
    if (c.join != 0 || wd <= 1) return;
    double a1 = pe.direction != DBL_MAX ? pe.direction : ps.direction;
    if (a1 == DBL_MAX) return;
    double a2 = ce.direction != DBL_MAX ? ce.direction + kPi : cs.direction;
    if (a2 == DBL_MAX) return;
    a1 = IntoRange(a1);
    a2 = IntoRange(a2);
    double m = IntoRange((a1 + a2) / 2);
    if (std::fabs(m - a1) > kHalfPi || std::fabs(m - a2) > kHalfPi) m = IntoRange(m + kPi);
    double h = (std::fabs(std::fabs(a2 - a1) - kPi) + 0.08726646259444444) / 2;
    double s = IntoRange(m + h), e = IntoRange(m - h);
    double r = 10.0 * c.width;
    gdi::Point v{cs.x, cs.y};
    gdi::Point sp{eel::Sat(int64_t(v.x) + eel::Trunc64(r * std::cos(s))), eel::Sat(int64_t(v.y) + eel::Trunc64(r * std::sin(s)))};
    gdi::Point ep{eel::Sat(int64_t(v.x) + eel::Trunc64(r * std::cos(e))), eel::Sat(int64_t(v.y) + eel::Trunc64(r * std::sin(e)))};
    int32_t w = c.width;
    if (c.xwork) {
        v = ToDisp(v.x, v.y, c.map, true);
        sp = ToDisp(sp.x, sp.y, c.map, true);
        ep = ToDisp(ep.x, ep.y, c.map, true);
        w = std::min(wd, 3000);
        if (!NtFamily() && !InShortRange(v)) return;
    }
    if (sp.x == ep.x && sp.y == ep.y) return;
    RealPen(c);
    if (c.wide) gdi::Pie(c.dc, v.x, v.y, v.x, v.y, sp.x, sp.y, ep.x, ep.y);
    else
        gdi::Pie(c.dc, v.x - w / 2 + 1, v.y - w / 2 + 1, v.x + (w + 1) / 2, v.y + (w + 1) / 2, sp.x, sp.y, ep.x, ep.y);
}

struct Piece {
    DashPoint s, e;
    bool valid = false;
};

int32_t MinLineWidth(const SEL_DSP* d, const MPL_Map* map, bool xwork) {
    int32_t m = EGF_DspWord(d, EGF_DSP_MIN_LINE_WIDTH);
    if (m <= 0) return 0;
    if (xwork && map) return eel::Sat(int64_t(MPL_ORD_PAGEtoWORK(m, map)) * 4096);
    return m;
}

EGF_RECT ClipRect(const SEL_DSP* d, const MPL_Map* map, bool xwork, int32_t w) {
    EGF_RECT r{EGF_DspWord(d, EGF_DSP_UPDATE_LEFT), EGF_DspWord(d, EGF_DSP_UPDATE_TOP),
               EGF_DspWord(d, EGF_DSP_UPDATE_RIGHT), EGF_DspWord(d, EGF_DSP_UPDATE_BOTTOM)};
    if (xwork && map) {
        MPL_Rect in{r.left - 1, r.right + 1, r.top - 1, r.bottom + 1}, out{};
        MPL_DISPtoXWORK(&in, &out, map);
        r = EGF_RECT{std::min(out.x1, out.x2), std::min(out.y1, out.y2), std::max(out.x1, out.x2),
                     std::max(out.y1, out.y2)};
    }
    r.left = eel::Sat(int64_t(r.left) - w);
    r.top = eel::Sat(int64_t(r.top) - w);
    r.right = eel::Sat(int64_t(r.right) + w);
    r.bottom = eel::Sat(int64_t(r.bottom) + w);
    return r;
}

} // namespace

double EGF_RoundHalfAway(double x) { return x > 0 ? std::floor(x + 0.5) : -std::floor(0.5 - x); }

namespace {

// What a complex line adds to the stroke: its pieces are slots for its members.
struct Slots {
    EEL_OBJECT* element;
    const CFG_DashRecord* record;
    uint32_t ordinal;
    uint32_t colour;
};

void Member(const Ctx& c, EEL_OBJECT* member, const DashPoint& at, const DashPoint& next, uint32_t colour) {
    RealPen(c);
    EGF_DrawDashMember(c.gui, member, &at, &next, c.width, colour, c.map, c.d, c.wide ? 1 : 0);
}

int32_t Stroke(COM_GUI* gui, const MPL_Point* pts, uint32_t n, int32_t width, uint32_t colour, uint32_t rop,
               uint32_t cap, uint32_t join, const MPL_Map* map, const SEL_DSP* d, int32_t penNumber,
               uint32_t options, Slots* slots) {
    if (!gui || !pts || n == 0) return 0;
    DashState* cur = EGF_GetDashState();
    if (!cur) return 0;
    DashState state = *cur;
    RMM_Free(cur);
    Ctx c{gui, gdi::HDC(gui->dc), map, d, (state.mode & 1) != 0, Wide(d), cap, join, 0};
    c.width = std::max(width, MinLineWidth(d, map, c.xwork));
    int32_t wd = WidthToDisp(c.width, map, c.xwork);
    EGF_RECT clip = ClipRect(d, map, c.xwork, c.width);
    uint32_t line, fill;
    uint32_t fs = FillStyleForRop(rop, colour, &line, &fill);
    EGF_MODE* mode = nullptr;
    if (!slots) {
        int32_t penWidth = c.wide ? wd : ((EGF_DspWord(d, EGF_DSP_MODE) & 0x2000) && wd > 2 ? 3 : 1);
        mode = EGF_SetDrawMode(gui, penWidth, line, fill, 0, fs, 0, 1, d, map, penNumber, options);
        if (!mode) return 0;   // no record: nothing is drawn
    } else if (!c.wide) {
        mode = EGF_SetDrawMode(gui, wd, line, fill, 0, fs, 0, 1, d, map, penNumber, options);
        if (!mode) return 0;
    }
    auto nextMember = [&]() -> EEL_OBJECT* {
        return EGF_GetComplexLineMember(slots->element, slots->ordinal++, slots->record);
    };
    bool closed = (state.mode & 4) != 0;
    double firstEntry = state.count ? state.lengths[0] : 0;
    Piece prev, firstPiece, closingLast;
    bool anyDrawn = false;
    uint32_t i = 0, segNo = 0;
    bool done = false;
    while (!done) {
        uint32_t j = i + 1;
        while (j < n && pts[j].x == pts[i].x && pts[j].y == pts[i].y) ++j;
        MPL_Point a = pts[i], b = a;
        bool final = false, closing = false;
        if (j < n) {
            b = pts[j];
            uint32_t after = j + 1;
            while (after < n && pts[after].x == pts[j].x && pts[after].y == pts[j].y) ++after;
            final = !closed && after >= n;
            if (final) done = true;
        } else if (closed && i != 0) {
            b = pts[0];
            closing = true;
            done = true;
        } else {
            final = !closed;
            done = true;
        }
        DashPoint* dp = nullptr;
        uint32_t cnt = 0;
        c.onSegment = true;
        if (c.xwork && map) {
            MPL_fPT_XWORKtoDISP(double(a.x), double(a.y), &c.sx, &c.sy, map);
            MPL_fPT_XWORKtoDISP(double(b.x), double(b.y), &c.ex, &c.ey, map);
        } else {
            c.sx = a.x + 0.5, c.sy = a.y + 0.5, c.ex = b.x + 0.5, c.ey = b.y + 0.5;
        }
        c.onSegment = std::fabs(c.sx) < 2e9 && std::fabs(c.sy) < 2e9 && std::fabs(c.ex) < 2e9 && std::fabs(c.ey) < 2e9;
        EGF_DashSegment(a.x, a.y, b.x, b.y, &dp, &cnt, final ? 1 : 0, &clip);
        for (uint32_t k = 0; dp && cnt >= 2 && k + 1 < cnt; ++k) {
            DashPoint s = dp[k], e = dp[k + 1];
            bool first = segNo == 0 && k == 0, last = final && k + 2 == cnt;
            int32_t r = EGF_ClipDashPiece(&s, &e, &clip, map);
            if (dp[k].pen && r != 4) {
                auto plain = [&] {
                    if (s.member) Member(c, s.member, s, e, colour);
                    if (s.member && !s.memberPen) return;
                    ThickStroke(c, s, e);
                };
                if (slots) {
                    if (!closed && first && last) {
                        DashPiece(c, s, e, (r & 1) ? 2u : (r & 2) ? 1u : 3u);
                    } else if (!closed && (first || last)) {
                        if (!(r & (first ? 1 : 2))) {
                            if (EEL_OBJECT* m = nextMember()) Member(c, m, s, e, colour);
                            else if (first) DashPiece(c, s, firstEntry == 1.0 ? s : e, 1);
                            else if (firstEntry == 1.0) DashPiece(c, e, e, 2);
                            else DashPiece(c, s, e, 2);
                        }
                    } else if (EEL_OBJECT* m = nextMember()) {
                        Member(c, m, s, e, colour);
                    }
                } else if (closed) {
                    plain();
                } else if (first && last) {
                    DashPiece(c, s, e, (r & 1) ? 2u : (r & 2) ? 1u : 3u);
                } else if (first) {
                    if (r & 1) plain();
                    else DashPiece(c, s, firstEntry == 1.0 ? s : e, 1);
                } else if (last) {
                    if (r & 2) plain();
                    else if (firstEntry == 1.0) DashPiece(c, e, e, 2);
                    else DashPiece(c, s, e, 2);
                } else if (!(r && s.member)) {
                    plain();
                }
                if (k == 0 && segNo > 0 && !(r & 1) && anyDrawn && prev.valid) RoundJoin(c, prev.s, prev.e, s, e);
                anyDrawn = true;
            }
            if (closed && segNo == 0 && k == 0 && !(r & 1) && r != 4) firstPiece = Piece{s, e, dp[k].pen != 0};
            if (closing && k + 2 == cnt && !(r & 2) && r != 4) closingLast = Piece{s, e, dp[k].pen != 0};
            prev = Piece{s, e, true};
        }
        RMM_Free(dp);
        ++segNo;
        i = j;
        if (i >= n) done = true;
    }
    if (closed && firstPiece.valid && closingLast.valid)
        RoundJoin(c, closingLast.s, closingLast.e, firstPiece.s, firstPiece.e);
    RealPen(c);
    EGF_ResetMode(gui, mode);
    return 0;
}

} // namespace

int32_t EGF_DrawStyledPolyline(COM_GUI* gui, const MPL_Point* pts, uint32_t n, int32_t width, uint32_t colour,
                               uint32_t rop, uint32_t cap, uint32_t join, const MPL_Map* map, const SEL_DSP* d,
                               int32_t penNumber, uint32_t options) {
    return Stroke(gui, pts, n, width, colour, rop, cap, join, map, d, penNumber, options, nullptr);
}

int32_t EGF_DrawComplexLineBody(COM_GUI* gui, EEL_OBJECT* e, const MPL_Point* pts, uint32_t n, int32_t width,
                                uint32_t colour, uint32_t rop, uint32_t cap, uint32_t join, const MPL_Map* map,
                                const SEL_DSP* d, int32_t penNumber, uint32_t options, const CFG_DashRecord* record) {
    Slots slots{e, record, 0, colour};
    return Stroke(gui, pts, n, width, colour, rop, cap, join, map, d, penNumber, options, &slots);
}

EEL_OBJECT* EGF_GetComplexLineMember(EEL_OBJECT* e, uint32_t ordinal, const CFG_DashRecord* record) {
    if (!e || EGF_GetObjectClass(e) != EEL_CLASS_COMPLEX || !e->u.complex.memberOrdinals) return nullptr;
    uint32_t entries = record ? record->count : 0;
    uint32_t k = entries ? ordinal % entries : 0;
    const EEL_COMPLEX& x = e->u.complex;
    uint32_t at = 0;
    while (at < x.memberOrdinalCount && x.memberOrdinals[at] != k) ++at;
    if (at >= x.memberOrdinalCount) return nullptr;
    EEL_OBJECT* cursor = nullptr;
    for (uint32_t i = 0; i <= at; ++i)
        if (EEL_GetNextObject(e, &cursor, 0x7A3D) == 0 || !cursor) return nullptr;
    switch (EGF_GetObjectClass(cursor)) {
    case 4: case 5: case 6: case 8: case 9: case 10: return cursor;
    default: return nullptr;
    }
}

void EGF_DrawDashMember(COM_GUI* gui, EEL_OBJECT* member, const DashPoint* at, const DashPoint* next, int32_t,
                        uint32_t colour, const MPL_Map* map, const SEL_DSP* d, int32_t) try {
    if (!gui || !member || !at || EGF_GetObjectClass(member) != EEL_CLASS_TEXT) return;
    (void)next;
    DashState* cur = EGF_GetDashState();
    double scale = cur ? cur->scale : 1.0;
    bool xwork = cur && (cur->mode & 1);
    if (cur) RMM_Free(cur);
    MPL_Point p{at->x, at->y};
    if (!xwork && map) {
        MPL_Point w = p;
        MPL_PT_DISPtoXWORK(&p, &w, map);
        p = w;
    }
    EEL_TEXT& t = member->u.text;
    const EEL_TEXT keep = t;
    double degrees = at->direction == DBL_MAX ? 0 : at->direction * 180.0 / kPi;
    int32_t turn = (360 - eel::Trunc(degrees)) * 10;
    t.parms.colour = colour;
    t.parms.angle = int32_t(((int64_t(keep.parms.angle) + turn) % 3600 + 3600) % 3600);
    EEL_POINT centre{p.x, p.y};
    EEL_POINT anchor{eel::Sat(int64_t(p.x) + eel::Trunc64(keep.anchor.x * scale)),
                     eel::Sat(int64_t(p.y) + eel::Trunc64(keep.anchor.y * scale))};
    EEL_RotatePointByAngle(turn, &centre, &anchor);
    t.anchor = anchor;
    t.parms.height.value *= scale;
    t.parms.width.value *= scale;
    EGF_DrwText(gui, member, nullptr, map, d, 1);
    t = keep;
} VX_ON_ALLOC_FAILURE()

void EGF_SetVXLineStyle(uint32_t style, int32_t length, CFG_DashRecord* table, const MPL_Map* map, const SEL_DSP* d,
                        uint8_t mode, double scale) try {
    DashState* saved = EGF_PushDashPattern(style, length, table, map, d, mode, scale);
    if (saved) RMM_Free(saved);   // the new pattern stays current
} VX_ON_ALLOC_FAILURE()

int32_t EGF_DrwPolylineSegments(COM_GUI* gui, const MPL_Point* pts, uint32_t n, int32_t width, uint32_t colour,
                                uint32_t rop, uint32_t cap, uint32_t join, const EEL_CADLAYER* cad,
                                const MPL_Map* map, const SEL_DSP* d) {
    EGF_DrawStyledPolyline(gui, pts, n, width, EGF_ResolveColour(colour, cad), rop, cap, join, map, d, -1, 0);
    return 0;
}

uint32_t EGF_ResolveColour(uint32_t colour, const EEL_CADLAYER* cad) {
    if (!cad) return colour;
    if (cad->colour != 0x8000000) return cad->colour;
    return colour == 0x8300000 ? cad->layerColour : colour;
}

namespace {

template <class Pt>
inline bool UnitStep(const Pt& a, const Pt& b, bool alongX) {
    return alongX ? (std::abs(b.x - a.x) == 1 && b.y == a.y) : (b.x == a.x && std::abs(b.y - a.y) == 1);
}

// A chain of pixels written into o: a pixel equal to the last is dropped, and one that ends a
// single step along one axis then the other takes the corner's place, so the chain steps
// diagonally as a line does. Both come often and in no order a processor can guess: past the
// first two pixels the choice is made without a branch, the last two pixels held here rather
// than read back from what was just written.
template <class Pt>
struct PixelChain {
    Pt* o;
    size_t k = 0;
    Pt a{}, b{};   // the last two pixels, once there are two

    // A pixel that goes in whatever it is.
    void Put(const Pt& q) {
        o[k++] = q;
        a = b;
        b = q;
    }

    template <class Q>
    [[gnu::always_inline]] void Add(const Q& from) {
        const Pt q{from.x, from.y};
        if (k < 2) [[unlikely]] {
            if (k == 0 || b.x != q.x || b.y != q.y) Put(q);
            return;
        }
        const int64_t abx = int64_t(b.x) - a.x, aby = int64_t(b.y) - a.y;
        const int64_t bqx = int64_t(q.x) - b.x, bqy = int64_t(q.y) - b.y;
        const bool same = (bqx == 0) & (bqy == 0);
        const bool stepX = ((abx == 1) | (abx == -1)) & (aby == 0), stepY = (abx == 0) & ((aby == 1) | (aby == -1));
        const bool thenY = (bqx == 0) & ((bqy == 1) | (bqy == -1)), thenX = ((bqx == 1) | (bqx == -1)) & (bqy == 0);
        // An equal pixel written over the last changes nothing; the corner's place keeps the
        // pixel before it.
        const size_t back = size_t(same | (stepX & thenY) | (stepY & thenX));
        o[k - back] = q;
        k += 1 - back;
        a = back ? a : b;
        b = q;
    }
};

// The pixel a one-pixel line through the point crosses in the middle of the point's column
// (its row, for a steep line): the device steps lines between pixel middles, so a point
// cut down to the pixel that holds it moves a sloping line by up to a pixel.
[[gnu::always_inline]] inline gdi::Point OnLine(const MPL_FPoint& p, const MPL_FPoint& from, const MPL_FPoint& to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    double x, y;
    if (std::fabs(dx) >= std::fabs(dy) && dx != 0) {
        x = std::floor(p.x);
        y = std::floor(p.y + (x + 0.5 - p.x) * dy / dx);
    } else if (dy != 0) {
        y = std::floor(p.y);
        x = std::floor(p.x + (y + 0.5 - p.y) * dx / dy);
    } else {
        x = std::floor(p.x), y = std::floor(p.y);
    }
    // Within a pixel of p (the slope taken is at most 1), and the caller takes points under
    // 2e9 only: the plain conversion needs no saturation.
    return gdi::Point{int32_t(x), int32_t(y)};
}

} // namespace

namespace eel {

std::vector<MPL_Point> ThinLinePixels(const MPL_Point* in, uint32_t n, const MPL_Map* map) {
    std::vector<MPL_Point> out;
    ThinLinePixels(in, n, map, out);
    return out;
}

namespace {

// The pixels into a list kept by the thread: its start and, in *count, its length (good until
// the next call).
[[gnu::always_inline]] inline const MPL_Point* ThinLinePixelsOf(const MPL_Point* in, uint32_t n, const MPL_Map* map,
                                                                size_t* count) {
    *count = 0;
    if (!in || n == 0) return nullptr;
    // Scratch kept between calls: outlines come by the thousand, a few points each.
    struct Scratch {
        std::vector<MPL_FPoint> display;
        std::unique_ptr<MPL_Point[]> pixels;   // a point gives at most two pixels (a corner)
        size_t room = 0;
    };
    thread_local Scratch kept;
    // Through plain pointers: each use of the thread's own lists looks their address up again.
    Scratch& s = kept;
    s.display.resize(n);
    if (s.room < size_t(n) * 2) {
        s.room = size_t(n) * 2 + 64;
        s.pixels = std::make_unique_for_overwrite<MPL_Point[]>(s.room);
    }
    MPL_FPoint* const f = s.display.data();
    MPL_Point* const o = s.pixels.get();
    bool near = map != nullptr;
    if (near && (map->rotation & 7) == 0) {
        // MPL_fPT_XWORKtoDISP's own arithmetic for an unturned map (scale, then the display
        // rectangle's corner off), without a call for every point.
        const bool odd = (map->compRotation & 1) != 0;
        const double sx = odd ? map->xworkToScaleY : map->xworkToScaleX;
        const double sy = odd ? map->xworkToScaleX : map->xworkToScaleY;
        const double cx = map->dispRect.x1, cy = map->dispRect.y1;
        for (uint32_t i = 0; near && i < n; ++i) {
            f[i].x = double(in[i].x) * sx - cx;
            f[i].y = double(in[i].y) * sy - cy;
            near = std::fabs(f[i].x) < 2e9 && std::fabs(f[i].y) < 2e9;
        }
    } else {
        for (uint32_t i = 0; near && i < n; ++i) {
            MPL_fPT_XWORKtoDISP(double(in[i].x), double(in[i].y), &f[i].x, &f[i].y, map);
            near = std::fabs(f[i].x) < 2e9 && std::fabs(f[i].y) < 2e9;
        }
    }
    if (!near) {
        for (uint32_t i = 0; i < n; ++i) {
            MPL_Point q = in[i];
            o[i] = q;
            if (map) MPL_PT_XWORKtoDISP(&q, &o[i], map);
        }
        *count = n;
        return o;
    }
    PixelChain<MPL_Point> chain{o};
    for (uint32_t i = 0; i < n; ++i) {
        const MPL_FPoint& from = f[i ? i - 1 : i];
        const MPL_FPoint& to = f[i + 1 < n ? i + 1 : i];
        double ux = f[i].x - from.x, uy = f[i].y - from.y, vx = to.x - f[i].x, vy = to.y - f[i].y;
        // Squared lengths: the turn is under 30 degrees when the dot product passes 0.866 of
        // the lengths' product.
        const double lu2 = ux * ux + uy * uy, lv2 = vx * vx + vy * vy, dot = ux * vx + uy * vy;
        MPL_Point q;
        if (lu2 == 0 || lv2 == 0 || (dot > 0 && dot * dot > 0.866 * 0.866 * lu2 * lv2)) {
            // A point along a curve lies on the one line through its neighbours.
            gdi::Point p = OnLine(f[i], from, to);
            q = MPL_Point{p.x, p.y};
        } else {
            // A corner has a pixel on each of its lines; both go in, and the line from one
            // to the other sets the first.
            gdi::Point a = OnLine(f[i], from, f[i]), b = OnLine(f[i], f[i], to);
            chain.Put(MPL_Point{a.x, a.y});
            q = MPL_Point{b.x, b.y};
        }
        // A curve finer than the pixels comes as single steps.
        chain.Add(q);
    }
    *count = chain.k;
    return o;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same where the processor rounds down in one instruction (every x86-64 processor of the
// last fifteen years): the baseline builds each floor from several, and a glyph's outline
// takes two for each of its points.
__attribute__((target("sse4.1"))) const MPL_Point* ThinLinePixelsWide(const MPL_Point* in, uint32_t n,
                                                                     const MPL_Map* map, size_t* count) {
    return ThinLinePixelsOf(in, n, map, count);
}

const MPL_Point* ThinLinePixelsKept(const MPL_Point* in, uint32_t n, const MPL_Map* map, size_t* count) {
    static const bool wide = os::cpu::HasSse41();
    return wide ? ThinLinePixelsWide(in, n, map, count) : ThinLinePixelsOf(in, n, map, count);
}
#else
const MPL_Point* ThinLinePixelsKept(const MPL_Point* in, uint32_t n, const MPL_Map* map, size_t* count) {
    return ThinLinePixelsOf(in, n, map, count);
}
#endif

} // namespace

void ThinLinePixels(const MPL_Point* in, uint32_t n, const MPL_Map* map, std::vector<MPL_Point>& out) {
    size_t k = 0;
    const MPL_Point* o = ThinLinePixelsKept(in, n, map, &k);
    if (k) out.assign(o, o + k);
    else out.clear();
}

} // namespace eel

namespace {

// Display points with runs of equal points dropped; `tail` gives the point appended last.
// A curve finer than the pixels comes as a chain of single steps: the corner of a step
// along one axis then the other is left out, so the chain steps diagonally as a line does
// instead of setting a staircase of both corner pixels.
uint32_t FillBuffer(const MPL_Point* pts, uint32_t n, const MPL_Map* map, bool xwork, int32_t tailDy,
                    bool thin = false) {
    auto& b = g_stroke.buffer;
    if (thin && xwork && map) {
        // The pixels straight from the list the snapping keeps: a glyph's outline comes for
        // every glyph shown.
        size_t k = 0;
        pts = eel::ThinLinePixelsKept(pts, n, map, &k);
        n = uint32_t(k);
        xwork = false;
    }
    // Room for every point and the tail; the unused end is cut off after.
    b.resize(size_t(n) + 1);
    gdi::Point* const o = b.data();
    PixelChain<gdi::Point> chain{o};
    if (xwork && map) {
        for (uint32_t i = 0; i < n; ++i) chain.Add(ToDisp(pts[i].x, pts[i].y, map, true));
    } else {
        for (uint32_t i = 0; i < n; ++i) chain.Add(pts[i]);
    }
    size_t k = chain.k;
    if (k) {
        o[k] = gdi::Point{o[k - 1].x, o[k - 1].y + tailDy};
        ++k;
    }
    b.resize(k);
    return uint32_t(k);
}

void PolylineChunks(gdi::HDC dc, const std::vector<gdi::Point>& b) {
    // Chunks overlap by one point so the line stays unbroken.
    constexpr size_t kChunk = 20000;
    for (size_t at = 0; at + 1 < b.size(); at += kChunk - 1)
        gdi::Polyline(dc, b.data() + at, int(std::min(kChunk, b.size() - at)));
}

} // namespace

int32_t EGF_DrawWidePenPolyline(COM_GUI* gui, const MPL_Point* pts, uint32_t n, int32_t width, uint32_t colour,
                                uint32_t rop, uint32_t cap, uint32_t join, const MPL_Map* map, const SEL_DSP* d,
                                int32_t penNumber, uint32_t options) {
    if (!gui || !pts || n == 0) return 0;
    bool xwork = Xwork();
    int32_t w = std::max(width, MinLineWidth(d, map, xwork));
    int32_t wd = xwork && map ? MPL_SC_WORKtoDISP(w / 4096, map) : w;
    // The device's one-pixel geometric pen lies half a pixel off its cosmetic pen, so a
    // line would move with the culling that picks this way or the thin one.
    if (wd <= 1 && rop != 2 && !(rop >= 3 && rop <= 5))
        return EGF_DrawThinPolyline(gui, pts, n, colour, rop, map, d, penNumber, options);
    uint32_t line, fill;
    uint32_t fs = FillStyleForRop(rop, colour, &line, &fill);
    EGF_MODE* m = (rop >= 3 && rop <= 5) || rop == 2
                      ? EGF_SetDrawMode(gui, wd, line, fill, 0, fs, 0, 1, d, map, penNumber, options)
                      : EGF_SetGeometricPenMode(gui, wd, line, fill, 0, fs, 0, d, map, penNumber, options, cap, join);
    if (!m) return 0;
    FillBuffer(pts, n, map, xwork, 0);
    PolylineChunks(gdi::HDC(gui->dc), g_stroke.buffer);
    EGF_ResetMode(gui, m);
    return 0;
}

int32_t EGF_DrawThinPolyline(COM_GUI* gui, const MPL_Point* pts, uint32_t n, uint32_t colour, uint32_t rop,
                             const MPL_Map* map, const SEL_DSP* d, int32_t penNumber, uint32_t options) {
    if (!gui || !pts || n == 0) return 0;
    bool xwork = Xwork();
    uint32_t line, fill;
    uint32_t fs = FillStyleForRop(rop, colour, &line, &fill);
    EGF_MODE* m = EGF_SetDrawMode(gui, 1, line, fill, 0, fs, 0, 1, d, map, penNumber, options);
    if (!m) return 0;
    FillBuffer(pts, n, map, xwork, 1, true);
    PolylineChunks(gdi::HDC(gui->dc), g_stroke.buffer);
    // A glyph's outline between two glyph fills: its pen and modes may stay for the next one.
    if (eel::MayLeaveModes()) eel::LeaveMode(gui, m);
    else EGF_ResetMode(gui, m);
    return 0;
}
