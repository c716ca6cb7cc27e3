// The drawing core: outline and fill modes, segment clipping and the dash engine.
#include "eelint.h"
#include "os/gdi.h"
#include "os/metafile.h"
#include "vx/later.h"
#include "vx/egf_draw.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>
#include <random>

namespace gdi = os::gdi;

namespace {

// ---- segment clipping against a Liang-Barsky clipper in doubles ----

bool LiangBarsky(double x1, double y1, double x2, double y2, const EGF_RECT& r, double out[4]) {
    double dx = x2 - x1, dy = y2 - y1, t0 = 0, t1 = 1;
    double p[4] = {-dx, dx, -dy, dy};
    double q[4] = {x1 - r.left, r.right - x1, y1 - r.top, r.bottom - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
    out[0] = x1 + t0 * dx;
    out[1] = y1 + t0 * dy;
    out[2] = x1 + t1 * dx;
    out[3] = y1 + t1 * dy;
    return true;
}

TEST(SegmentClip, AgreesWithLiangBarskyOnRandomSegments) {
    std::mt19937 rng(54);
    std::uniform_int_distribution<int32_t> coord(-3000, 3000);
    const EGF_RECT r{-500, -400, 700, 600};
    int visible = 0;
    for (int i = 0; i < 100000; ++i) {
        MPL_Point a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)};
        double ref[4];
        bool seen = LiangBarsky(a.x, a.y, b.x, b.y, r, ref);
        MPL_Point ca = a, cb = b;
        int32_t got = EGF_ClipSegment(&ca, &cb, &r);
        if (!seen) {
            // Grazing a corner within the truncation may still count as visible.
            if (got != 4) {
                EXPECT_LE(std::min(std::abs(ca.x - cb.x), std::abs(ca.y - cb.y)), 1) << i;
            }
            continue;
        }
        double len = std::hypot(ref[2] - ref[0], ref[3] - ref[1]);
        if (got == 4) {
            EXPECT_LT(len, 2.0) << i;   // a touch of a corner
            continue;
        }
        ++visible;
        // Within one unit; at a corner the truncated candidate nearer the start may lie on
        // the other edge, still within one unit of the line.
        auto agrees = [&](const MPL_Point& p, double rx, double ry) {
            if (std::fabs(p.x - rx) <= 1.0 + 1e-9 && std::fabs(p.y - ry) <= 1.0 + 1e-9) return true;
            bool corner = (p.x == r.left || p.x == r.right) && (p.y == r.top || p.y == r.bottom);
            double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
            double off = std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / std::hypot(dx, dy);
            return corner && off <= 1.0 + 1e-9;
        };
        EXPECT_TRUE(agrees(ca, ref[0], ref[1])) << i;
        EXPECT_TRUE(agrees(cb, ref[2], ref[3])) << i << " " << a.x << "," << a.y << " " << b.x << "," << b.y << " -> " << cb.x << "," << cb.y << " ref " << ref[2] << "," << ref[3];
        EXPECT_EQ(got, ((a.x != ca.x || a.y != ca.y) ? 1 : 0) | ((b.x != cb.x || b.y != cb.y) ? 2 : 0))
            << i;
    }
    EXPECT_GT(visible, 10000);
}

TEST(SegmentClip, Cases) {
    const EGF_RECT r{0, 0, 100, 100};
    struct Case {
        MPL_Point a, b;
        int32_t result;
        MPL_Point ca, cb;
    } cases[] = {
        {{10, 10}, {90, 90}, 0, {10, 10}, {90, 90}},            // inside
        {{-50, -10}, {150, -10}, 4, {-50, -10}, {150, -10}},   // wholly above
        {{50, -50}, {50, 150}, 3, {50, 0}, {50, 100}},          // vertical through
        {{-10, -10}, {50, 50}, 1, {0, 0}, {50, 50}},            // through the top-left corner
        {{-10, 95}, {10, 115}, 4, {-10, 95}, {10, 115}},        // beside the bottom-left corner
        {{50, 50}, {250, 50}, 2, {50, 50}, {100, 50}},          // horizontal out to the right
    };
    for (const Case& c : cases) {
        MPL_Point a = c.a, b = c.b;
        EXPECT_EQ(EGF_ClipSegment(&a, &b, &r), c.result) << c.a.x << "," << c.a.y;
        EXPECT_EQ(a.x, c.ca.x);
        EXPECT_EQ(a.y, c.ca.y);
        EXPECT_EQ(b.x, c.cb.x);
        EXPECT_EQ(b.y, c.cb.y);
    }
    // A dash piece reports its outside end without moving it.
    DashPoint a{-10, 50, 1, DBL_MAX, nullptr, 0}, b{150, 50, 1, 0, nullptr, 0};
    EXPECT_EQ(EGF_ClipDashPiece(&a, &b, &r, nullptr), 3);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(b.x, 150);
}

// ---- the dash engine ----

CFG_DashRecord Record(std::initializer_list<double> lengths, uint8_t flags = 0, int32_t id = 5) {
    CFG_DashRecord r{};
    r.id = id;
    r.unit = 0;
    r.pattern = flags;
    for (double v : lengths) r.lengths[r.count++] = v;
    return r;
}

TEST(DashEngine, SetUpCases) {
    CFG_DashRecord r = Record({10, -5});
    DashState s{};
    EGF_InitDashPattern(&s, &r, 12, nullptr, 0, 0);
    EXPECT_EQ(s.active, 1u);
    EXPECT_EQ(s.remaining, 13.0);   // shorter than two patterns: solid
    EGF_InitDashPattern(&s, &r, 100, nullptr, 0, 0);
    EXPECT_NEAR(s.scale, 100.0 / 90.0, 1e-12);
    EXPECT_NEAR(s.total * 6, 100.0, 1e-9);   // six repetitions fill the line
    EGF_InitDashPattern(&s, &r, 100, nullptr, 0, 0.0005);
    EXPECT_NEAR(s.scale, 100.0 / 90.0, 1e-12);   // 0.0005 counts as no scale
    EGF_InitDashPattern(&s, &r, 100, nullptr, 2, 2.0);
    EXPECT_EQ(s.lengths[0], 20.0);
    EXPECT_EQ(s.lengths[1], -10.0);

    CFG_DashRecord odd = Record({4, -2, 3});
    EGF_InitDashPattern(&s, &odd, 1000, nullptr, 2, 0);
    EXPECT_EQ(s.count, 4u);
    EXPECT_EQ(s.lengths[3], 1.0);
    EXPECT_EQ(s.total, 9.0);

    CFG_DashRecord balanced = Record({10, -10}, 1);
    EGF_InitDashPattern(&s, &balanced, 100, nullptr, 2, 0);
    EXPECT_EQ(s.remaining, 5.0);
    EXPECT_EQ(s.startOffset, 5.0);
    EXPECT_EQ(s.next, 1u);

    CFG_DashRecord zeros = Record({0, 0});
    EGF_InitDashPattern(&s, &zeros, 100, nullptr, 2, 0);
    EXPECT_EQ(s.active, 0u);
    CFG_DashRecord none = Record({10, -5}, 0, 0);
    EGF_InitDashPattern(&s, &none, 100, nullptr, 2, 0);
    EXPECT_EQ(s.active, 0u);

    // A 40-entry record with the pattern bit: its total is no whole number of two.
    CFG_DashRecord full{};
    full.id = 9;
    full.count = 40;
    for (int i = 0; i < 40; ++i) full.lengths[i] = i % 2 ? -1.5 : 2.5;
    EGF_InitDashPattern(&s, &full, 5000, nullptr, 2, 0);
    EXPECT_EQ(s.count, 40u);
    EXPECT_EQ(s.total, 80.0);
    // Between one and two units: no balanced start (no division by zero).
    CFG_DashRecord tiny = Record({1.0, -0.6}, 1);
    EGF_InitDashPattern(&s, &tiny, 100, nullptr, 2, 0);
    EXPECT_EQ(s.startOffset, 0.0);
}

// Drawn length of a segment from its dash points.
double Drawn(const DashPoint* p, uint32_t n) {
    double d = 0;
    for (uint32_t k = 0; k + 1 < n; ++k)
        if (p[k].pen) d += std::hypot(double(p[k + 1].x) - p[k].x, double(p[k + 1].y) - p[k].y);
    return d;
}

TEST(DashEngine, SegmentsCarryThePhase) {
    CFG_DashRecord r = Record({10, -5});
    DashState* saved = EGF_PushDashPattern(5, 1000, &r, nullptr, nullptr, 2, 0);
    DashPoint* p = nullptr;
    uint32_t n = 0;
    EGF_DashSegment(0, 0, 23, 0, &p, &n, 0, nullptr);
    ASSERT_GE(n, 4u);
    // 0..10 drawn, 10..15 gap, 15..23 drawn (dash left 2).
    EXPECT_EQ(p[0].x, 0);
    EXPECT_EQ(p[0].pen, 1);
    EXPECT_EQ(p[1].x, 10);
    EXPECT_EQ(p[1].pen, 0);
    EXPECT_EQ(p[2].x, 15);
    EXPECT_EQ(p[2].pen, 1);
    EXPECT_EQ(p[n - 1].x, 23);
    RMM_Free(p);
    DashState* mid = EGF_GetDashState();
    EXPECT_EQ(mid->remaining, 2.0);
    EGF_SetDashState(mid);
    EGF_DashSegment(23, 0, 23, 30, &p, &n, 0, nullptr);
    ASSERT_GE(n, 2u);
    EXPECT_EQ(p[1].y, 2);   // the dash goes on round the corner
    RMM_Free(p);

    // Outside the view: no points, but the phase moves by the length.
    EGF_SetupDashPattern(&r, 1000, nullptr, 2, 0);
    const EGF_RECT view{0, 0, 100, 100};
    EGF_DashSegment(-50, -20, -31, -20, &p, &n, 0, &view);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(p, nullptr);
    DashState* after = EGF_GetDashState();
    EXPECT_EQ(after->remaining, 6.0);   // 10 drawn, 5 of gap, 4 into the next dash
    EGF_SetDashState(after);
    EGF_PopDashPattern(saved);
}

TEST(DashEngine, DutyCycleOverRandomPolylines) {
    CFG_DashRecord r = Record({10, -5});
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> c(0, 400);
    const EGF_RECT view{-10000, -10000, 10000, 10000};
    for (int line = 0; line < 1000; ++line) {
        int pts = 2 + line % 5;
        std::vector<MPL_Point> v(pts);
        for (auto& q : v) q = MPL_Point{c(rng), c(rng)};
        double total = 0;
        for (int i = 0; i + 1 < pts; ++i) total += std::hypot(double(v[i + 1].x - v[i].x), double(v[i + 1].y - v[i].y));
        EGF_SetupDashPattern(&r, int32_t(total), nullptr, 2, 0);
        double drawn = 0;
        for (int i = 0; i + 1 < pts; ++i) {
            DashPoint* p = nullptr;
            uint32_t n = 0;
            EGF_DashSegment(v[i].x, v[i].y, v[i + 1].x, v[i + 1].y, &p, &n, i + 2 == pts, &view);
            drawn += Drawn(p, n);
            RMM_Free(p);
        }
        if (total < 30) continue;   // short lines are drawn solid
        EXPECT_NEAR(drawn, total * 10.0 / 15.0, 15.0 + pts * 2) << line;
    }
}

TEST(DashEngine, GetDashPointsLeavesTheRecord) {
    CFG_DashRecord r = Record({1, -9}, 0);
    r.unit = 14;   // display pixels
    MPL_Point pts[] = {{0, 0}, {400, 0}, {400, 400}};
    DashPoint out[4000];
    uint8_t mode = 0;
    uint32_t n = EGF_getDashPoints(pts, 3, out, 4000, &r, nullptr, nullptr, 0, 0, &mode);
    EXPECT_EQ(r.pattern, 0);
    EXPECT_EQ(mode, 2);
    ASSERT_GE(n, 2u);
    EXPECT_EQ(n % 2, 0u);
    // A pattern starting with a one-unit dot puts its first piece as the start twice.
    EXPECT_EQ(out[0].x, out[1].x);
    EXPECT_EQ(out[0].y, out[1].y);
    // The capacity bounds what is written.
    EXPECT_LE(EGF_getDashPoints(pts, 3, out, 10, &r, nullptr, nullptr, 1, 0, &mode), 10u);
    EXPECT_EQ(mode, 6);
}

// ---- outline and fill modes ----

struct Surface {
    gdi::HDC dc = 0;
    os::bitmap::HBITMAP bm = 0;
    gdi::HGDIOBJ old = 0;
    COM_GUI gui{};
    explicit Surface(int w = 32, int h = 32, int bits = 32) {
        dc = gdi::CreateCompatibleDC(0);
        bm = os::bitmap::CreateBitmap(w, h, 1, uint32_t(bits), nullptr);
        old = gdi::SelectObject(dc, bm);
        gui.dc = dc;
    }
    ~Surface() {
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(bm);
        gdi::DeleteDC(dc);
    }
};

TEST(DrawModes, DitherPatterns) {
    uint8_t rows[8];
    EGF_DitherPattern(EGF_DitherLevel(0), 1, rows);
    for (uint8_t v : rows) EXPECT_EQ(v, 0);
    EXPECT_EQ(EGF_DitherLevel(0xFFFFFF), 63);
    EGF_DitherPattern(63, 1, rows);
    for (uint8_t v : rows) EXPECT_EQ(v, 0xFF);
    EGF_DitherPattern(63, 0, rows);
    for (uint8_t v : rows) EXPECT_EQ(v, 0);
    EGF_DitherPattern(1, 1, rows);
    EXPECT_EQ(rows[0], 0x80);   // threshold 1 sits at row 0, column 0
    int on = 0;
    EGF_DitherPattern(32, 1, rows);
    for (uint8_t v : rows) on += __builtin_popcount(v);
    EXPECT_EQ(on, 32);
}

TEST(DrawModes, ResetLeavesTheContextAsFound) {
    Surface s;
    SEL_DSP d{};
    size_t objects = gdi::ObjectCount();
    gdi::HGDIOBJ pen = gdi::GetCurrentObject(s.dc, gdi::OBJ_PEN), brush = gdi::GetCurrentObject(s.dc, gdi::OBJ_BRUSH);
    int rop = gdi::GetROP2(s.dc), bk = gdi::GetBkMode(s.dc), fill = gdi::GetPolyFillMode(s.dc);
    struct Case {
        uint32_t fillStyle;
        int32_t mode;
        int32_t sketch;
        int expectRop;   // while set up
    } cases[] = {
        {0, 0, 0, gdi::R2_COPYPEN},  {1, 0, 0, gdi::R2_COPYPEN},   {2, 0, 0, gdi::R2_COPYPEN},
        {2, 0, 1, gdi::R2_COPYPEN},  {3, 0, 0, gdi::R2_MASKPEN},   {4, 0, 0, gdi::R2_COPYPEN},
        {5, 0, 0, gdi::R2_NOTXORPEN}, {255, 0, 0, gdi::R2_NOTXORPEN}, {1, 0x4004, 0, gdi::R2_COPYPEN},
        {3, 0x2008, 0, gdi::R2_MASKPEN}, {1, 0x2002, 0, gdi::R2_COPYPEN},
    };
    for (const Case& c : cases) {
        d.more[EGF_DSP_MODE] = c.mode;
        d.more[EGF_DSP_SKETCH] = c.sketch;
        EGF_MODE* m = EGF_SetDrawMode(&s.gui, 5, 0x0000FF, 0x00FF00, 0, c.fillStyle, 4, 0, &d, nullptr, -1, 0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(gdi::GetROP2(s.dc), c.expectRop) << c.fillStyle;
        EXPECT_EQ(gdi::GetPolyFillMode(s.dc), gdi::WINDING);
        gdi::Rectangle(s.dc, 2, 2, 20, 20);
        EGF_ResetMode(&s.gui, m);
        EXPECT_EQ(gdi::GetCurrentObject(s.dc, gdi::OBJ_PEN), pen) << c.fillStyle;
        EXPECT_EQ(gdi::GetCurrentObject(s.dc, gdi::OBJ_BRUSH), brush) << c.fillStyle;
        EXPECT_EQ(gdi::GetROP2(s.dc), rop);
        EXPECT_EQ(gdi::GetBkMode(s.dc), bk);
        EXPECT_EQ(gdi::GetPolyFillMode(s.dc), fill);
    }
    EGF_FreeDitherCaches();
    EXPECT_EQ(gdi::ObjectCount(), objects);
    for (int w : {0, 1, 4}) {
        EGF_MODE* m = EGF_SetOutlineMode(&s.gui, w, 0xFF, 2, 0, &d);
        EXPECT_EQ(gdi::GetROP2(s.dc), gdi::R2_NOTXORPEN);   // white background: XOR by background
        EGF_ResetMode(&s.gui, m);
    }
    EGF_MODE* g = EGF_SetGeometricPenMode(&s.gui, 6, 0xFF, 0, 0, 1, 0, &d, nullptr, -1, 0, 0, 0);
    EGF_ResetMode(&s.gui, g);
    EXPECT_EQ(gdi::ObjectCount(), objects);
    EGF_ResetMode(&s.gui, nullptr);   // nothing
    // Objects that cannot be made are selected as none and drawing goes on.
    gdi::FailCreations(4, 100);
    EGF_MODE* f = EGF_SetFillMode(&s.gui, 3, 0, 0xFF, 0, 1, 0, 1, &d, nullptr);
    gdi::Rectangle(s.dc, 1, 1, 5, 5);
    EGF_ResetMode(&s.gui, f);
    gdi::FailCreations(0, 0);
    EXPECT_EQ(gdi::ObjectCount(), objects);
}

// Inside a keeping scope, modes of equal attributes select the same solid pen and brush,
// made once and deleted when the outermost scope ends; what they draw is what objects made
// per mode draw. A recording context keeps nothing: it records every object as before.
TEST(DrawModes, ModeRecordsOfAScopeAreNeverSharedAndEachResetPutsBackItsOwn) {
    // Elements inside elements, as nested draws make them: a record reset inside a scope serves
    // a later element, never one still open, every reset leaves the context as its mode found
    // it, and nothing is left allocated once the scope ends.
    struct Attr {
        uint32_t line, fill, fillStyle;
        int32_t fillRule;
    } attrs[] = {{0x0000FF, 0x00FF00, 1, 0}, {0xFF0000, 0x123456, 3, 1}, {0x00FF00, 0, 5, 0}, {0x808080, 0xFFFFFF, 0, 1}};
    // k > 0 opens element k (attributes k - 1 of four, in turn), -k closes it; innermost first.
    const std::vector<std::vector<int>> scripts = {
        {1, -1, 2, 3, -3, 4, 5, -5, -4, -2},
        {1, -1, 2, -2, 3, -3},
        {1, 2, -2, 3, -3, -1},
        {1, 2, 3, -3, -2, 4, -4, -1},
    };
    struct DcModes {
        gdi::HGDIOBJ pen, brush;
        int rop, bk, fill;
        bool operator==(const DcModes&) const = default;
    };
    SEL_DSP d{};
    Surface s(16, 16);
    auto now = [&] {
        return DcModes{gdi::GetCurrentObject(s.dc, gdi::OBJ_PEN), gdi::GetCurrentObject(s.dc, gdi::OBJ_BRUSH),
                       gdi::GetROP2(s.dc), gdi::GetBkMode(s.dc), gdi::GetPolyFillMode(s.dc)};
    };
    int32_t inUse = 0, spare = 0;
    RMM_GetRMMStatistics(&inUse, &spare, &spare, &spare, &spare);
    for (size_t n = 0; n < scripts.size(); ++n) {
        {
            KeepingForTests scope(s.gui.dc);
            std::vector<std::pair<EGF_MODE*, DcModes>> open;
            for (int step : scripts[n]) {
                if (step < 0) {
                    ASSERT_FALSE(open.empty());
                    EGF_ResetMode(&s.gui, open.back().first);
                    EXPECT_EQ(now(), open.back().second) << "script " << n << ", element " << -step;
                    open.pop_back();
                    continue;
                }
                const Attr& a = attrs[size_t(step - 1) % 4];
                const DcModes before = now();
                EGF_MODE* m = EGF_SetDrawMode(&s.gui, 1, a.line, a.fill, 0, a.fillStyle, 0, a.fillRule, &d, nullptr, -1, 0);
                ASSERT_NE(m, nullptr);
                for (const auto& o : open) EXPECT_NE(o.first, m) << "script " << n << ", element " << step;
                open.emplace_back(m, before);
            }
            EXPECT_TRUE(open.empty());
        }
        int32_t after = 0;
        RMM_GetRMMStatistics(&after, &spare, &spare, &spare, &spare);
        EXPECT_EQ(after, inUse) << "script " << n;
    }
}

TEST(DrawModes, KeptPensAndBrushesServeEqualAttributesUntilTheScopeEnds) {
    struct Case {
        int32_t width;
        uint32_t line, fill, fillStyle, lineStyle;
    } cases[] = {
        {1, 0x0000FF, 0x00FF00, 1, 0}, {3, 0x0000FF, 0x00FF00, 1, 0}, {1, 0xFF0000, 0x00FF00, 1, 0},
        {1, 0x0000FF, 0x123456, 1, 0}, {1, 0x0000FF, 0x00FF00, 1, 1}, {0, 0x0000FF, 0x00FF00, 0, 0},
        {2, 0x00FFFF, 0, 2, 0},        {1, 0x0000FF, 0x00FF00, 1, 0}, {3, 0x0000FF, 0x00FF00, 1, 0},
    };
    SEL_DSP d{};
    Surface kept(64, 16), alone(64, 16);
    for (Surface* s : {&kept, &alone}) gdi::PatBlt(s->dc, 0, 0, 64, 16, gdi::WHITENESS);
    const size_t objects = gdi::ObjectCount();
    std::vector<std::pair<gdi::HGDIOBJ, gdi::HGDIOBJ>> selected;
    {
        KeepingForTests outer(kept.gui.dc);
        KeepingForTests inner(kept.gui.dc);   // a draw inside a draw: the outer scope keeps on
        int at = 0;
        for (const Case& c : cases) {
            EGF_MODE* m = EGF_SetDrawMode(&kept.gui, c.width, c.line, c.fill, c.lineStyle, c.fillStyle, 0, 0, &d, nullptr, -1, 0);
            ASSERT_NE(m, nullptr);
            selected.emplace_back(gdi::GetCurrentObject(kept.dc, gdi::OBJ_PEN), gdi::GetCurrentObject(kept.dc, gdi::OBJ_BRUSH));
            gdi::Rectangle(kept.dc, at, 2, at + 6, 14);
            EGF_ResetMode(&kept.gui, m);
            at += 7;
        }
    }
    EXPECT_EQ(gdi::ObjectCount(), objects);
    // The repeated first two cases found the objects of their first use; a case of another fill
    // only shares the pen, the others differ in it.
    EXPECT_EQ(selected[7], selected[0]);
    EXPECT_EQ(selected[8], selected[1]);
    EXPECT_EQ(selected[1].second, selected[0].second);
    EXPECT_EQ(selected[3].first, selected[0].first);
    EXPECT_NE(selected[3].second, selected[0].second);
    for (size_t i : {1, 2, 4, 5, 6}) EXPECT_NE(selected[i].first, selected[0].first) << i;
    int at = 0;
    for (const Case& c : cases) {
        EGF_MODE* m = EGF_SetDrawMode(&alone.gui, c.width, c.line, c.fill, c.lineStyle, c.fillStyle, 0, 0, &d, nullptr, -1, 0);
        gdi::Rectangle(alone.dc, at, 2, at + 6, 14);
        EGF_ResetMode(&alone.gui, m);
        EXPECT_EQ(gdi::ObjectCount(), objects);
        at += 7;
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(gdi::GetPixel(kept.dc, x, y), gdi::GetPixel(alone.dc, x, y)) << x << "," << y;
    // A scope on another context, or on a recording one, keeps nothing.
    gdi::HDC recording = os::metafile::CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
    ASSERT_NE(recording, 0u);
    COM_GUI mf{};
    mf.dc = recording;
    {
        KeepingForTests scope(recording);
        const size_t before = gdi::ObjectCount();
        for (const Case& c : cases) {
            EGF_ResetMode(&mf, EGF_SetDrawMode(&mf, c.width, c.line, c.fill, c.lineStyle, c.fillStyle, 0, 0, &d, nullptr, -1, 0));
            EGF_ResetMode(&kept.gui, EGF_SetDrawMode(&kept.gui, c.width, c.line, c.fill, c.lineStyle, c.fillStyle, 0, 0, &d, nullptr, -1, 0));
            EXPECT_EQ(gdi::ObjectCount(), before);
        }
    }
    os::metafile::DeleteEnhMetaFile(os::metafile::CloseEnhMetaFile(recording));
    EXPECT_EQ(gdi::ObjectCount(), objects);
}

TEST(DrawModes, SolidFillPaintsTheColours) {
    Surface s;
    gdi::PatBlt(s.dc, 0, 0, 32, 32, gdi::WHITENESS);
    EGF_MODE* m = EGF_SetFillMode(&s.gui, 1, 0xFFFFFF, 0xFF0000, 0, 1, 0, 1, nullptr, nullptr);   // engine white is black
    gdi::Rectangle(s.dc, 4, 4, 12, 12);
    EGF_ResetMode(&s.gui, m);
    gdi::COLORREF inside = gdi::GetPixel(s.dc, 8, 8), edge = gdi::GetPixel(s.dc, 4, 8);
    EXPECT_EQ(inside, SEL_CLOR_XlatCOLOURtoGUI(0xFF0000, nullptr) & 0xFFFFFF);
    EXPECT_EQ(edge, 0u);
    EXPECT_EQ(gdi::GetPixel(s.dc, 12, 8), 0xFFFFFFu);   // the right edge is exclusive
}

TEST(DrawModes, FontLibraryDecorationsGoThroughTheModes) {
    Surface s;
    gdi::PatBlt(s.dc, 0, 0, 32, 32, gdi::WHITENESS);
    size_t objects = gdi::ObjectCount();
    const auto& e = vx::later::Get().elements;
    // Device colours arrive translated: 0 is black here.
    VXLPARAM saved = e.setFillMode(s.dc, nullptr, 3, 0, 0, 0, 1, 0, 1, nullptr);
    ASSERT_NE(saved, 0);
    gdi::MoveToEx(s.dc, 2, 10, nullptr);
    gdi::LineTo(s.dc, 20, 10);
    e.resetMode(s.dc, nullptr, saved);
    int rows = 0;
    for (int y = 0; y < 32; ++y) rows += gdi::GetPixel(s.dc, 10, y) == 0;
    EXPECT_EQ(rows, 3);   // three pixels wide, black
    EXPECT_EQ(gdi::ObjectCount(), objects);
}

} // namespace
