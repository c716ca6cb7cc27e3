// Enclosing rectangles of single elements from their own geometry, the measure-to-pixel
// conversion and widening by points.
#include "eelint.h"

#include "vx/cfg.h"
#include "vx/fnt.h"
#include "vx/rmm.h"
#include "os/window.h"
#include "os/cpu.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <initializer_list>

namespace {

constexpr double kRadiansPerMicroDegree = 1.7453292518888887e-8;
constexpr double kRadiansPerDegree = 0.01745329251888889;
constexpr int64_t kQuarter = 90000000, kTurn = 360000000;
// Icons draw at the system icon size.
int32_t IconW() { return os::window::GetSystemMetrics(os::window::SM_CXICON); }
int32_t IconH() { return os::window::GetSystemMetrics(os::window::SM_CYICON); }

// Fonts made for texts, kept while texts ask for their specifications again: a drawing's
// texts come in a few set-ups, often alternating (a dimension's value, tolerance and symbol
// texts), and the closing pass of a read measures every one. Several are kept only inside a
// walk of many texts (eel::TextFontBurst).
constexpr int kFontSlots = 16;
struct FontSlot {
    FontSpec spec{};
    FontObject* font = nullptr;
    uint32_t made = 0;   // which creation this is, 0 for none
    uint32_t used = 0;   // when it last served, for choosing the one to give up
};

// Text attributes and the font and measuring details they gave under the map of their epoch.
constexpr int kTextMemos = 16;
struct TextMemo {
    bool valid = false;
    uint32_t mapEpoch = 0;
    int slot = 0;
    uint32_t fontMade = 0;   // the memo holds while its slot holds this creation
    EEL_TextParms parms{};
    uint32_t flags = 0;      // of the font description
    double resolution = 0;
};

struct EgfMerState {
    FontSlot fonts[kFontSlots];
    uint32_t fontsMade = 0, clock = 0;
    // The map of the last text measured; memos made under another map are stale.
    bool mapped = false;
    MPL_Map map{};
    uint32_t mapEpoch = 1;
    TextMemo text[kTextMemos];
    int lastMemo = 0, nextMemo = 0;
    int bursts = 0;   // walks measuring many texts now running (eel::TextFontBurst)
    uint32_t madeBeforeBursts = 0;
    // The last turn of an ellipse and its cosine and sine: a drawing's ellipses mostly
    // share a few turns, and the hit tests ask for their rectangles at every pointer move.
    double turn = 0.0, cosTurn = 1.0, sinTurn = 0.0;
    ~EgfMerState() {
        for (FontSlot& f : fonts)
            if (f.font) FNT_FontDestroy(f.font);
    }
} g_egfmer;

inline EEL_MER EmptyMer() { return {EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY}; }

[[gnu::always_inline]] inline void TakeBox(EEL_MER& m, int64_t x1, int64_t x2, int64_t y1, int64_t y2) {
    eel::TakeIn(m, EEL_MER{eel::Sat(x1), eel::Sat(x2), eel::Sat(y1), eel::Sat(y2)});
}

// A point widened by a margin without rounding to whole work units.
[[gnu::always_inline]] inline void TakeExact(EEL_MER& m, const EEL_POINT& p, int32_t half) {
    TakeBox(m, int64_t(p.x) - half, int64_t(p.x) + half, int64_t(p.y) - half,
            int64_t(p.y) + half);
}

// A point widened by a margin rounded out to whole work units (EGF_ExpandMerByPoint), without
// a call through the library's exported entry.
[[gnu::always_inline]] inline void Take(EEL_MER& m, const EEL_POINT& p, int32_t margin) {
    if (margin == 0) return TakeBox(m, p.x, p.x, p.y, p.y);
    int64_t lx = (int64_t(p.x) & ~int64_t(0xFFF)) - margin;
    int64_t ly = (int64_t(p.y) & ~int64_t(0xFFF)) - margin;
    int64_t hx = ((int64_t(p.x) + 4095) & ~int64_t(0xFFF)) + margin;
    int64_t hy = ((int64_t(p.y) + 4095) & ~int64_t(0xFFF)) + margin;
    TakeBox(m, lx, hx, ly, hy);
}

// A run of points: the boxes grow monotonically with the coordinates, so the run widens
// the MER as its two extreme corners do.
// The extremes of a run of n > 0 points.
struct RunBox {
    int32_t x1, x2, y1, y2;
};
[[gnu::always_inline]] inline RunBox ExtremesOf(const EEL_POINT* p, size_t n) {
    static_assert(sizeof(EEL_POINT) == 8);
    RunBox b{p[0].x, p[0].x, p[0].y, p[0].y};
    size_t i = 1;
    // Two points at a time as (x, y, x, y) lanes: the same minima and maxima, in half the steps.
    if (n >= 5) {
        typedef int32_t Lanes __attribute__((vector_size(16)));
        Lanes lo, hi;
        memcpy(&lo, p + 1, sizeof lo);
        hi = lo;
        for (i = 3; i + 1 < n; i += 2) {
            Lanes v;
            memcpy(&v, p + i, sizeof v);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        b.x1 = std::min({b.x1, lo[0], lo[2]}), b.y1 = std::min({b.y1, lo[1], lo[3]});
        b.x2 = std::max({b.x2, hi[0], hi[2]}), b.y2 = std::max({b.y2, hi[1], hi[3]});
    }
    for (; i < n; i++) {
        b.x1 = std::min(b.x1, p[i].x), b.x2 = std::max(b.x2, p[i].x);
        b.y1 = std::min(b.y1, p[i].y), b.y2 = std::max(b.y2, p[i].y);
    }
    return b;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same walk where the processor compares four 32-bit lanes in one step (every x86-64
// processor of the last fifteen years): the baseline builds them from three steps each.
__attribute__((target("sse4.1"))) RunBox ExtremesWide(const EEL_POINT* p, size_t n) { return ExtremesOf(p, n); }

RunBox Extremes(const EEL_POINT* p, size_t n) {
    static const bool wide = os::cpu::HasSse41();
    return wide ? ExtremesWide(p, n) : ExtremesOf(p, n);
}
#else
inline RunBox Extremes(const EEL_POINT* p, size_t n) { return ExtremesOf(p, n); }
#endif

void TakeRun(EEL_MER& m, const EEL_POINT* p, size_t n, int32_t margin) {
    if (!n) return;
    const RunBox b = Extremes(p, n);
    Take(m, EEL_POINT{b.x1, b.y1}, margin);
    Take(m, EEL_POINT{b.x2, b.y2}, margin);
}

int32_t Half(const EEL_MEAS& width, const MPL_Map* map, bool atLeastOne) {
    int32_t w = EGF_GetPixelMeas(&width, map);
    if (atLeastOne && w < 2) w = 1;
    return w / 2;
}

// The four corners of a rectangle turned about its first corner, margin 2.
EEL_MER TurnedRect(const EEL_MER& r, int32_t rotation) {
    EEL_MER m = EmptyMer();
    EEL_POINT o{r.x1, r.y1};
    EEL_POINT c[4] = {{r.x1, r.y1}, {r.x1, r.y2}, {r.x2, r.y2}, {r.x2, r.y1}};
    for (EEL_POINT& p : c) {
        EGF_RotatePointByTenths(rotation, &o, &p);
        Take(m, p, 2);
    }
    return m;
}

int64_t Abs64(int32_t v) { return std::llabs(int64_t(v)); }

EEL_POINT OnArc(const EEL_ARC& a, int64_t angle, int64_t rx, int64_t ry) {
    double t = double(angle) * kRadiansPerMicroDegree;
    return {eel::Sat(a.centre.x + int64_t(eel::Trunc(std::cos(t) * double(rx)))),
            eel::Sat(a.centre.y - int64_t(eel::Trunc(std::sin(t) * double(ry))))};
}

// Polar angle of an offset in millionths of a degree, 0 to 360 degrees.
double PolarMicro(double dx, double dyUp) {
    double a = std::atan2(dyUp, dx) * (180.0 / M_PI) * 1e6;
    return a < 0 ? a + double(kTurn) : a;
}

int16_t Length16(const char* text) { return int16_t(strnlen(text, 32767)); }

// Every kept font but the one of slot `keep` given up.
void KeepOnly(int keep) {
    for (int i = 0; i < kFontSlots; i++) {
        FontSlot& f = g_egfmer.fonts[i];
        if (i == keep || !f.font) continue;
        FNT_FontDestroy(std::exchange(f.font, nullptr));
        f.made = 0;
    }
}

// The kept font of a specification, made in the slot used longest ago when there is none;
// outside a walk of many texts the one made is the only one kept.
FontObject* FontFor(const FontSpec& spec, int* slotOut = nullptr) {
    EgfMerState& s = g_egfmer;
    int victim = 0;
    for (int i = 0; i < kFontSlots; i++) {
        FontSlot& f = s.fonts[i];
        if (f.font && memcmp(&f.spec, &spec, sizeof spec) == 0) {
            f.used = ++s.clock;
            if (slotOut) *slotOut = i;
            return f.font;
        }
        const FontSlot& v = s.fonts[victim];
        if (v.font && (!f.font || f.used < v.used)) victim = i;
    }
    FontSlot& f = s.fonts[victim];
    // Forgotten before the new one is made: a creation that throws must not leave the old one
    // to be destroyed again.
    if (f.font) FNT_FontDestroy(std::exchange(f.font, nullptr));
    f.made = 0;
    f.font = FNT_FontCreate(&spec);
    if (!f.font) return nullptr;
    f.spec = spec;
    f.made = ++s.fontsMade;
    f.used = ++s.clock;
    if (!s.bursts) KeepOnly(victim);
    if (slotOut) *slotOut = victim;
    return f.font;
}

// Centred box of the given size about a point.
void CentredBox(EEL_MER& m, const EEL_POINT& p, int32_t w, int32_t h) {
    m = {eel::Sat(int64_t(p.x) - w / 2), eel::Sat(int64_t(p.x) + (w + 1) / 2),
         eel::Sat(int64_t(p.y) - h / 2), eel::Sat(int64_t(p.y) + (h + 1) / 2)};
}

// An icon-like box: the anchor in display coordinates with a map, converted back.
void DisplayBox(EEL_MER& out, const EEL_POINT& anchor, const MPL_Map* map,
                void (*make)(EEL_MER&, const EEL_POINT&, const void*), const void* arg) {
    EEL_POINT p = anchor;
    if (map) MPL_PT_XWORKtoDISP(&anchor, &p, map);
    EEL_MER box;
    make(box, p, arg);
    if (map) MPL_DISPtoXWORK(&box, &out, map);
    else out = box;
}

} // namespace

int32_t EGF_GetPixelMeas(const EEL_MEAS* m, const MPL_Map* map) {
    // No width is no width in every unit (a conversion could only scale it, or make it
    // not a number, which counts as 0 too); most lines and outlines are hairlines.
    if (!m || m->value == 0.0) return 0;
    MPL_Meas src{int32_t(m->unit), m->value}, dst{MPL_UNIT_PIXELS, 0.0};
    MPL_XlatMEAStoMEAS(&src, &dst, map);
    return eel::Trunc(dst.value * 4096.0);
}

void EGF_ExpandMerByPoint(EEL_MER* m, const EEL_POINT* p, int32_t margin) {
    if (m && p) Take(*m, *p, margin);
}

EEL_MER EGF_CalcLineMer(const EEL_OBJECT* e) {
    const EEL_LINE& l = e->u.line;
    int32_t half = Half(l.line.width, nullptr, true);
    EEL_MER m = EmptyMer();
    TakeExact(m, l.start, half);
    Take(m, l.end, half);
    return m;
}

EEL_MER EGF_CalcCrossoutMer(const EEL_OBJECT* e) {
    const EEL_CROSSOUT& c = e->u.crossout;
    int32_t half = Half(c.line.width, nullptr, true);
    const EEL_POINT p[4] = {c.stroke1[0], c.stroke1[1], c.stroke2[0], c.stroke2[1]};
    EEL_MER box = EmptyMer();
    for (const EEL_POINT& q : p) TakeBox(box, q.x, q.x, q.y, q.y);
    EEL_MER m = EmptyMer();
    TakeExact(m, {box.x1, box.y1}, half);
    Take(m, {box.x2, box.y2}, half);
    return m;
}

EEL_MER EGF_CalcArcMer(const EEL_OBJECT* e) {
    const EEL_ARC& a = e->u.arc;
    int32_t half = Half(a.line.width, nullptr, false);
    int64_t rx = Abs64(a.radius.x), ry = Abs64(a.radius.y);
    int64_t s = a.startAngle, end = a.endAngle;
    if (s > end) end += kTurn;
    EEL_MER m = EmptyMer();
    if (s % kQuarter != 0) {
        Take(m, OnArc(a, s, rx, ry), half);
        int64_t q = s / kQuarter;
        if (s < 0) q--;   // floor
        s = (q + 1) * kQuarter;
    }
    for (; s < end; s += kQuarter) {
        int64_t r = ((s % kTurn) + kTurn) % kTurn / kQuarter;
        int64_t cx = a.centre.x, cy = a.centre.y;
        static constexpr int kDx[4] = {1, 0, -1, 0}, kDy[4] = {0, -1, 0, 1};
        Take(m, {eel::Sat(cx + kDx[r] * rx), eel::Sat(cy + kDy[r] * ry)}, half);
    }
    Take(m, OnArc(a, end, rx, ry), half);
    if ((a.arcFlags & 3) == 0) Take(m, a.centre, half);
    return m;
}

EEL_MER EGF_CalcEllipseMer(const EEL_OBJECT* e) {
    const EEL_ELLIPSE& el = e->u.ellipse;
    int32_t half = Half(el.area.width, nullptr, false);
    double rx = double(Abs64(int32_t(eel::Sat(int64_t(el.corner.x) - el.centre.x)))) / 4096.0;
    double ry = double(Abs64(int32_t(eel::Sat(int64_t(el.corner.y) - el.centre.y)))) / 4096.0;
    double a = rx, b = ry;
    int64_t psi = el.rotation;
    if (!(rx > ry)) {
        a = ry;
        b = rx;
        psi += kQuarter;
    }
    double t = double(psi / 1000000) * kRadiansPerDegree;
    EgfMerState& st = g_egfmer;
    if (t != st.turn) st.turn = t, st.cosTurn = std::cos(t), st.sinTurn = std::sin(t);
    const double c = st.cosTurn, s = st.sinTurn;
    // Unturned, the half extents are the semi-axes themselves: the square root of a correctly
    // rounded square is the number again.
    const bool upright = c == 1.0 && s == 0.0;
    double hx = upright ? a : std::sqrt(a * a * c * c + b * b * s * s);
    double hy = upright ? b : std::sqrt(a * a * s * s + b * b * c * c);
    int64_t cx = el.centre.x, cy = el.centre.y;
    EEL_MER box = EmptyMer();
    if ((int64_t(el.endAngle) - el.startAngle) % kTurn == 0) {
        int64_t ex = eel::Trunc(hx * 4096.0), ey = eel::Trunc(hy * 4096.0);
        TakeBox(box, cx - ex, cx + ex, cy - ey, cy + ey);
    } else {
        double pa[2];
        for (int i = 0; i < 2; i++) {
            double ang = double(i ? el.endAngle : el.startAngle) * kRadiansPerMicroDegree;
            EEL_POINT p{eel::Trunc(std::cos(ang) * rx * 4096.0),
                        eel::Trunc(std::sin(ang) * ry * 4096.0)};
            EEL_POINT o{0, 0};
            EEL_RotatePointByXAngle(eel::Sat(-int64_t(el.rotation)), &o, &p);
            EEL_POINT q{eel::Sat(cx + p.x), eel::Sat(cy - p.y)};
            TakeBox(box, q.x, q.x, q.y, q.y);
            pa[i] = PolarMicro(double(q.x - cx), -double(q.y - cy));
        }
        // The turned ellipse's leftmost, rightmost, top and bottom points (y up).
        double k = (a * a - b * b) * s * c;
        double yx = hx > 0 ? k / hx : 0.0, xy = hy > 0 ? k / hy : 0.0;
        const double ext[4][2] = {{hx, yx}, {-hx, -yx}, {xy, hy}, {-xy, -hy}};
        for (const auto& p : ext) {
            double ang = PolarMicro(p[0], p[1]);
            bool inside = pa[0] <= pa[1] ? (pa[0] <= ang && ang <= pa[1])
                                         : (ang >= pa[0] || ang <= pa[1]);
            if (!inside) continue;
            int64_t x = cx + eel::Trunc(p[0] * 4096.0), y = cy - eel::Trunc(p[1] * 4096.0);
            TakeBox(box, x, x, y, y);
        }
    }
    EEL_MER m = EmptyMer();
    Take(m, {box.x1, box.y1}, half);
    Take(m, {box.x2, box.y2}, half);
    return m;
}

EEL_MER EGF_CalcArrowMer(const EEL_OBJECT* e) {
    const EEL_ARROW& a = e->u.arrow;
    int32_t half = Half(a.width, nullptr, false);
    EEL_MER m = EmptyMer();
    for (const EEL_POINT& p : {a.tail, a.tip, a.tipWings[0], a.tipWings[1], a.tailWings[0],
                               a.tailWings[1]})
        Take(m, p, half);
    return m;
}

EEL_MER EGF_CalcPasteMer(const EEL_OBJECT* e) { return TurnedRect(e->u.paste.rect, e->u.paste.rotation); }

EEL_MER EGF_CalcMetafileMer(const EEL_OBJECT* e) {
    return TurnedRect(e->u.metafile.placement, e->u.metafile.rotation);
}

EEL_MER EGF_CalcVportMer(const EEL_OBJECT* e) {
    EEL_MER m = EmptyMer();
    for (const EEL_POINT& p : e->u.viewport.corners) Take(m, p, 2);
    return m;
}

void EGF_CalcPolylineMer(EEL_OBJECT* e, const MPL_Map* map) {
    EEL_POLYLINE& p = e->u.polyline;
    p.mer = EmptyMer();
    if (!p.points || p.pointCount == 0) return;
    int32_t half = Half(p.line.width, map, false);
    TakeExact(p.mer, p.points[0], half);
    uint32_t f = p.polylineFlags, endStyle = (f >> 9) & 7, startStyle = (f >> 6) & 7;
    if (endStyle >= 1 && endStyle <= 4)
        for (const EEL_POINT& w : p.endWings) Take(p.mer, w, half);
    if (((f >> 4) & 3) && startStyle >= 1 && startStyle <= 4)
        for (const EEL_POINT& w : p.startWings) Take(p.mer, w, half);
    // The run's extremes widen the rectangle as all its points do, unless a point lies where
    // a saturated corner could make the rectangle read as empty on the way.
    // The largest coordinate of the run is the larger of its extremes' x and y.
    if (p.pointCount > 1) {
        const RunBox b = Extremes(p.points + 1, p.pointCount - 1);
        const int32_t top = std::max(b.x2, b.y2);
        if (half >= 0 && int64_t(top) + half + 8192 < EEL_MER_EMPTY) {
            Take(p.mer, EEL_POINT{b.x1, b.y1}, half);
            Take(p.mer, EEL_POINT{b.x2, b.y2}, half);
            return;
        }
    }
    for (uint32_t i = 1; i < p.pointCount; i++) Take(p.mer, p.points[i], half);
}

void EGF_CalcPolygonMer(EEL_OBJECT* e, const MPL_Map* map) {
    EEL_POLYGON& p = e->u.polygon;
    p.mer = EmptyMer();
    if (!p.points) return;
    int32_t half = Half(p.area.width, map, false);
    bool sizes = p.partCount == 1 || (p.partCount >= 2 && p.partSizes);
    // The settings are asked only for a polygon whose parts could have rectangles of their own.
    auto optOff = [] {
        auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        return sys && (sys->optMode & 2);
    };
    if (p.partCount && sizes && (p.curveFlags & 3) == 0 && !optOff()) {
        size_t need = size_t(p.partCount) * sizeof(EEL_MER);
        // A reader may have raised the part count since the array was made.
        if (p.partMers && RMM_Size(p.partMers) < need) {
            RMM_Free(p.partMers);
            p.partMers = nullptr;
        }
        if (!p.partMers) p.partMers = static_cast<EEL_MER*>(RMM_AllocName(p.partCount, sizeof(EEL_MER), __FILE__, __LINE__));
        if (!p.partMers) return;
        uint64_t at = 0;
        for (uint32_t k = 0; k < p.partCount; k++) {
            EEL_MER& pm = p.partMers[k];
            pm = EmptyMer();
            uint64_t n = p.partCount == 1 ? p.pointCount : p.partSizes[k];
            n = std::min<uint64_t>(n, p.pointCount - at);
            TakeRun(pm, p.points + at, size_t(n), half);
            at += n;
            EEL_ExpandMer(&p.mer, &pm);
        }
        return;
    }
    TakeRun(p.mer, p.points, p.pointCount, half);
}

void EGF_CalcDiamondMer(EEL_OBJECT* e, const MPL_Map* map) {
    EEL_DIAMOND& d = e->u.diamond;
    d.mer = EmptyMer();
    if (!d.corners) return;
    int32_t half = Half(d.area.width, map, false);
    for (int i = 0; i < 4; i++) Take(d.mer, d.corners[i], half);
}

void EGF_CalcCloudMer(EEL_OBJECT* e, const MPL_Map* map) {
    EEL_CLOUD& c = e->u.cloud;
    c.mer = EmptyMer();
    if (c.outline && c.outlineCount) {
        int32_t half = Half(c.width, map, false);
        TakeExact(c.mer, c.outline[0], half);
        for (uint32_t i = 1; i < c.outlineCount; i++) Take(c.mer, c.outline[i], half);
        return;
    }
    int32_t half = Half(c.width, nullptr, true);
    EEL_MER m = EmptyMer();
    for (const EEL_POINT& p : c.corners) Take(m, p, half);
    int64_t X = int64_t(m.x2) + 1075200, Y = int64_t(m.y1) - 1075200;
    int64_t nx = std::llabs(int64_t(c.corners[0].x) - c.corners[3].x) / 1351680;
    int64_t ny = std::llabs(int64_t(c.corners[0].y) - c.corners[1].y) / 1351680;
    int64_t A = X - nx * 1474560 - 2150400, B = Y + ny * 1474560 + 2150400;
    TakeBox(c.mer, std::min(A, X), std::max(A, X), std::min(Y, B), std::max(Y, B));
}

void EGF_CalcComplexlineMer(EEL_OBJECT* e, const MPL_Map*) {
    EEL_COMPLEX& c = e->u.complex;
    c.mer = EmptyMer();
    if (!c.points || !c.pointCount) return;
    TakeExact(c.mer, c.points[0], 1);
    for (uint32_t i = 1; i < c.pointCount; i++) Take(c.mer, c.points[i], 1);
}

void EGF_CalcRegionMer(EEL_OBJECT* e, const MPL_Map*) {
    EEL_REGION& r = e->u.region;
    r.mer = EmptyMer();
    if (!r.points) return;
    uint64_t n = r.pointCount;
    if (r.partCount && r.partSizes) {
        uint64_t sum = 0;
        for (uint32_t k = 0; k < r.partCount; k++) sum += r.partSizes[k];
        n = std::min<uint64_t>(sum, r.pointCount);
    }
    for (uint64_t i = 0; i < n; i++) Take(r.mer, r.points[i], 0);
}

namespace eel {

bool CalcTextMerUnderMap(EEL_OBJECT* e, const MPL_Map* map, bool mapKnown) {
    EEL_TEXT& t = e->u.text;
    if (!t.text) {
        t.mer = {0, 0, 0, 0};
        return false;
    }
    // The font, its description's flags and the resolution the same attributes and map gave
    // before, while that font is still kept; else worked out and kept.
    EgfMerState& s = g_egfmer;
    if (!mapKnown && (s.mapped != (map != nullptr) || (map && memcmp(&s.map, map, sizeof *map) != 0))) {
        s.mapped = map != nullptr;
        if (map) s.map = *map;
        ++s.mapEpoch;
    }
    // The angle and height first: the attributes of a drawing's texts mostly differ there, which
    // the whole comparison reaches only after the face name.
    auto live = [&](const TextMemo& m) {
        return m.valid && m.mapEpoch == s.mapEpoch && m.fontMade && s.fonts[m.slot].made == m.fontMade &&
               m.parms.angle == t.parms.angle && memcmp(&m.parms.height, &t.parms.height, sizeof t.parms.height) == 0 &&
               memcmp(&m.parms, &t.parms, sizeof t.parms) == 0;
    };
    int hit = -1;
    if (live(s.text[s.lastMemo])) hit = s.lastMemo;
    else
        for (int i = 0; i < kTextMemos; i++)
            if (i != s.lastMemo && live(s.text[i])) {
                hit = i;
                break;
            }
    FontObject* font;
    uint32_t flags;
    double resolution;
    bool valid = hit >= 0;
    if (valid) {
        const TextMemo& m = s.text[hit];
        FontSlot& f = s.fonts[m.slot];
        f.used = ++s.clock;
        font = f.font, flags = m.flags, resolution = m.resolution;
        s.lastMemo = hit;
    } else {
        FontSpec spec;
        EGF_SetupSelAttr(&t.parms, nullptr, map, nullptr, &spec);
        int slot = 0;
        font = FontFor(spec, &slot);
        if (!font) return false;
        flags = spec.flags;
        resolution = double(MPL_GetXres(map));
        if (eel::SpecDependsOnlyOnParmsAndMap(t.parms)) {
            const int at = s.nextMemo;
            s.nextMemo = (at + 1) % kTextMemos;
            TextMemo& m = s.text[at];
            m.mapEpoch = s.mapEpoch;
            m.parms = t.parms;   // as the set-up left them (its angle brought into one turn)
            m.slot = slot, m.fontMade = s.fonts[slot].made;
            m.flags = flags, m.resolution = resolution;
            m.valid = true;
            s.lastMemo = at;
            valid = true;
        }
    }
    FNT_FontCalcStringMer(font, resolution, &t.anchor, t.text, Length16(t.text), t.parms.charset, &t.mer);
    if (flags & 0x1000) {
        double f = 1.0;
        MPL_GetResXFactor(1, 1, map, &f);
        FNT_FontSize size{};
        FNT_FontGetFontSize(font, &size);
        int32_t shift = eel::Trunc(double(int16_t(eel::Trunc(f))) * size.v[1] * -2.8444444444);
        t.mer.y1 = eel::Sat(int64_t(t.mer.y1) - shift);
        t.mer.y2 = eel::Sat(int64_t(t.mer.y2) - shift);
    }
    return valid;
}

} // namespace eel

namespace eel {

TextFontBurst::TextFontBurst() {
    EgfMerState& s = g_egfmer;
    if (s.bursts++ == 0) s.madeBeforeBursts = s.fontsMade;
}

TextFontBurst::~TextFontBurst() {
    EgfMerState& s = g_egfmer;
    // Without a font made since the walks began there is still at most one.
    if (--s.bursts || s.fontsMade == s.madeBeforeBursts) return;
    int last = -1;
    for (int i = 0; i < kFontSlots; i++)
        if (s.fonts[i].font && (last < 0 || s.fonts[i].used > s.fonts[last].used)) last = i;
    KeepOnly(last);
}

} // namespace eel

void EGF_CalcTextMer(EEL_OBJECT* e, const MPL_Map* map) { eel::CalcTextMerUnderMap(e, map, false); }

void EGF_CalcIconMer(EEL_OBJECT* e, const MPL_Map* map) {
    EEL_ICON& i = e->u.icon;
    DisplayBox(i.mer, i.anchor, map,
               [](EEL_MER& m, const EEL_POINT& p, const void*) { CentredBox(m, p, IconW(), IconH()); },
               nullptr);
}

void EGF_CalcAnnotnMer(EEL_OBJECT* e, const MPL_Map* map) {
    EEL_ANNOTATION& a = e->u.annotation;
    uint32_t view = (a.parms.textFlags >> 17) & 3, centred = (a.parms.textFlags >> 19) & 3;
    if (!a.customIcon && view == 0) {
        FontSpec spec;
        EGF_SetupSelAttr(&a.parms, nullptr, map, nullptr, &spec);
        memcpy(a.parms.fontName, spec.faceName, sizeof a.parms.fontName);
        a.parms.fontName[sizeof a.parms.fontName - 1] = 0;
        FontObject* font = FontFor(spec);
        if (font)
            FNT_FontCalcUnscaledStringMer(font, map, &a.anchor, a.text ? a.text : "",
                                          a.text ? Length16(a.text) : 0, a.parms.charset, &a.mer);
        return;
    }
    struct Arg {
        bool custom;
        uint32_t centred, size;
    } arg{a.customIcon != 0, centred, a.iconSize};
    DisplayBox(a.mer, a.anchor, map, [](EEL_MER& m, const EEL_POINT& p, const void* v) {
        const Arg& g = *static_cast<const Arg*>(v);
        const int32_t iconW = IconW(), iconH = IconH();
        int32_t w = iconW, h = iconH;
        if (g.custom && g.size == 1) w = 3 * iconW / 4, h = 3 * iconH / 4;
        else if (g.custom && g.size == 2) w = iconW / 2, h = iconH / 2;
        if (g.centred) return CentredBox(m, p, w, h);
        int64_t x1 = int64_t(p.x) + (iconW - w) / 2, y1 = int64_t(p.y) + (iconH - h) / 2;
        m = {eel::Sat(x1), eel::Sat(x1 + w), eel::Sat(y1), eel::Sat(y1 + h)};
    }, &arg);
}

void EGF_CalcHighlightMer(EEL_MER* out, EEL_OBJECT* e, const MPL_Map* map) {
    EEL_HIGHLIGHT& h = e->u.highlight;
    auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    int32_t size = 1;
    if (f) {
        EEL_MEAS m{uint32_t(f->cadEntityIndexingSize.unit), 0, f->cadEntityIndexingSize.value};
        if (!f->cadEntityIndexingFixedSize) {
            m.value *= 100.0;
            size = MPL_SC_XWORKtoDISP(EGF_GetPixelMeas(&m, map), map);
            if (size < 1) size = 1;
        } else {
            size = eel::Trunc(EGF_GetPixelMeas(&m, map) * 0.000244140625);
        }
    }
    EEL_POINT p = h.anchor;
    if (map) MPL_PT_XWORKtoDISP(&h.anchor, &p, map);
    EEL_MER box{eel::Sat(int64_t(p.x) - size), eel::Sat(int64_t(p.x) + size),
                eel::Sat(int64_t(p.y) - size), eel::Sat(int64_t(p.y) + size)};
    if (map) MPL_DISPtoXWORK(&box, &h.mer, map);
    else h.mer = box;
    if (out) *out = h.mer;
}
