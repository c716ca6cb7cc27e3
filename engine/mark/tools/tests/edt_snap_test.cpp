// Grid and orthogonal snap, the grid over a window and the snap-to markers.
#include <cmath>
#include <set>

#include "tools_fixture.h"
#include "vx/stubs.h"
#include "vx/cfg_rec.h"
#include "vx/sel_clor.h"

namespace edttest {
namespace {

namespace win = os::window;

using GridSnap = ToolsTest;

// Work coordinates of a page point in the edit layer.
MPL_Point Work(const MPL_Map* map, int32_t x, int32_t y) {
    MPL_Point p{x, y}, w{};
    MPL_PT_PAGEtoWORK(&p, &w, map);
    return w;
}

TEST_F(GridSnap, PointsGoToTheNearestGridPoint) {
    vx::edt::SetGridWords(view_, 10.0, 0, 1, 0, 0, 0);
    EDT_SetGridOrigin(view_, 3, 3);
    MPL_Point origin{};
    ASSERT_EQ(EDT_GetGridOrigin(view_, &origin), 0);
    EXPECT_EQ(origin.x, 3);
    const MPL_Point o = Work(map_, 3, 3);
    struct Case {
        double at;      // work units from the origin
        double snapped; // work units from the origin
    } cases[] = {{5.0, 10.0}, {4.999, 0.0}, {-5.0, 0.0}, {-5.001, -10.0}, {27.0, 30.0}, {0.0, 0.0}};
    for (const Case& c : cases) {
        MPL_Point p{int32_t(std::lround((o.x + c.at) * 4096.0)), int32_t(std::lround((o.y + c.at) * 4096.0))};
        vx::edt::SnapToGrid(&p, map_, view_);
        EXPECT_EQ(p.x, int32_t(std::lround((o.x + c.snapped) * 4096.0))) << c.at;
        EXPECT_EQ(p.y, p.x) << c.at;
    }
    // With the origin at work (3, 3), 8 goes to 13 and 7.999 to 3. The origin is kept in
    // page coordinates: the page point of work 3.
    const MPL_Point three{3, 3};
    MPL_Point threePage{};
    MPL_PT_WORKtoPAGE(&three, &threePage, map_);
    EDT_SetGridOrigin(view_, threePage.x, threePage.y);
    ASSERT_EQ(Work(map_, threePage.x, threePage.y).x, 3);
    ASSERT_EQ(Work(map_, threePage.x, threePage.y).y, 3);
    MPL_Point a{8 * 4096, 8 * 4096}, b{int32_t(7.999 * 4096), int32_t(7.999 * 4096)};
    vx::edt::SnapToGrid(&a, map_, view_);
    vx::edt::SnapToGrid(&b, map_, view_);
    EXPECT_EQ(a.x, 13 * 4096);
    EXPECT_EQ(a.y, 13 * 4096);
    EXPECT_EQ(b.x, 3 * 4096);
    EXPECT_EQ(b.y, 3 * 4096);
    // Snap off: unchanged.
    vx::edt::SetGridWords(view_, 10.0, 0, 0, 0, 0, 0);
    MPL_Point q{12345, 67890};
    vx::edt::SnapToGrid(&q, map_, view_);
    EXPECT_EQ(q.x, 12345);
    EXPECT_EQ(q.y, 67890);
}

TEST_F(GridSnap, OrthoPrefersHorizontalOnTies) {
    vx::edt::SetGridWords(view_, 10.0, 0, 0, 1, 0, 0);
    const MPL_Point anchor{1000, 1000};
    struct Case {
        MPL_Point in, out;
    } cases[] = {{{1500, 1500}, {1500, 1000}}, {{1500, 1600}, {1000, 1600}}, {{900, 1099}, {900, 1000}},
                 {{1000, 1000}, {1000, 1000}}};
    for (const Case& c : cases) {
        MPL_Point p = c.in;
        vx::edt::OrthoSnap(&p, anchor, view_);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
    }
}

// A window's pixels as 32-bit values.
std::vector<uint32_t> Raw(VXHANDLE window, int32_t* w, int32_t* h) {
    os::bitmap::HDC dc = os::bitmap::GetDC(window);
    std::vector<uint8_t> rows;
    uint32_t bits = 0;
    std::vector<uint32_t> out;
    if (os::gdi::GetSurfaceBits(dc, &rows, w, h, &bits) && bits == 32) {
        out.resize(size_t(*w) * *h);
        memcpy(out.data(), rows.data(), out.size() * 4);
        for (uint32_t& v : out) v &= 0xFFFFFF;
    }
    os::bitmap::ReleaseDC(window, dc);
    return out;
}

TEST_F(GridSnap, GridDotsSitOnTheLatticeAndAxesOnlyWhenTooDense) {
    const int32_t step = MPL_SC_DISPtoWORK(16, map_);
    ASSERT_GT(step, 0);
    COM_GUI g = *gui_;
    g.dc = 0;
    win::PumpMessages();
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> before = Raw(window_, &w, &h);
    ASSERT_FALSE(before.empty());
    const MPL_Point ow = vx::edt::ToWindow(map_, [&] {
        MPL_Point wk = Work(map_, 0, 0), x{};
        MPL_PT_WORKtoXWORK(&wk, &x);
        return x;
    }());
    auto changed = [&](const std::vector<uint32_t>& now, bool offAxes) {
        std::vector<std::pair<int, int>> px;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (now[size_t(y) * w + x] != before[size_t(y) * w + x] &&
                    (!offAxes || (std::abs(x - ow.x) > 0 && std::abs(y - ow.y) > 0 && x > 17 && y > 17 &&
                                  x < w - 18 && y < h - 18)))
                    px.push_back({x, y});
        return px;
    };
    // A grid finer than a pixel: the axes and arrows only, no dot away from them.
    vx::edt::SetGridWords(view_, 0.01, 0, 0, 0, 1, 0x0000FF);
    EDT_SetGridOrigin(view_, 0, 0);
    EDT_DisplayGrid(&g, edit_, view_);
    std::vector<uint32_t> now = Raw(window_, &w, &h);
    EXPECT_FALSE(changed(now, false).empty());
    EXPECT_TRUE(changed(now, true).empty());
    // The 16-pixel grid: every dot away from the axes lies on the lattice of the origin.
    vx::edt::SetGridWords(view_, double(step), 0, 0, 0, 1, 0x0000FF);
    EDT_DisplayGrid(&g, edit_, view_);
    now = Raw(window_, &w, &h);
    const auto dots = changed(now, true);
    EXPECT_GE(dots.size(), size_t((w / 16 - 3) * (h / 16 - 3)));
    for (auto [x, y] : dots) {
        const int dx = ((x - ow.x) % 16 + 16) % 16, dy = ((y - ow.y) % 16 + 16) % 16;
        EXPECT_TRUE(dx == 0 || dx == 15 || dx == 1) << x << "," << y;
        EXPECT_TRUE(dy == 0 || dy == 15 || dy == 1) << x << "," << y;
    }
}

// The grid's dots by the drawing's own rules, evaluated apart: the map's conversions (scale,
// floor or ceiling, turn, display offset), the corners snapped to the grid, the row and column
// sequences out from the origin, each stopping after the first beyond the extent, and the
// axes left out. Prints "x y" for every dot inside the window.
constexpr const char* kGridScript = R"PY(
import math, sys
a = sys.argv[1:]
rot, comp = int(a[0]), int(a[1])
dx1, dy1 = int(a[2]), int(a[3])
fx, fy, bx, by, px, py = (float(v) for v in a[4:10])
ox_page, oy_page, w, h = (int(v) for v in a[10:14])
size = float(a[14])
if comp & 1:
    fx, fy, bx, by, px, py = fy, fx, by, bx, py, px
def sat(v):
    if v != v: return 0
    return int(max(-2147483648, min(2147483647, v)))
def turn(code, x, y):
    return [(x, y), (y, -x), (-x, -y), (-y, x), (-x, y), (y, x), (x, -y), (-y, -x)][code & 7]
def inverse(code):
    code &= 7
    return 3 if code == 1 else 1 if code == 3 else code
def to_disp(x, y):
    tx, ty = turn(rot, math.floor(x * fx), math.floor(y * fy))
    return sat(tx - dx1), sat(ty - dy1)
def from_disp(x, y):
    tx, ty = turn(inverse(rot), float(x + dx1), float(y + dy1))
    return sat(math.ceil(tx * bx)), sat(math.ceil(ty * by))
o = (sat(math.ceil(ox_page * px)) * 4096, sat(math.ceil(oy_page * py)) * 4096)
g = size * 4096.0
def snap(v, org):
    return int(max(-2147483648, min(2147483647, math.floor(math.floor((v - org) / g + 0.5) * g + org + 0.5))))
ca, cb = from_disp(0, 0), from_disp(w, h)
sa = (snap(ca[0], o[0]), snap(ca[1], o[1]))
sb = (snap(cb[0], o[0]), snap(cb[1], o[1]))
xmin, xmax = min(sa[0], sb[0]), max(sa[0], sb[0])
ymin, ymax = min(sa[1], sb[1]), max(sa[1], sb[1])
if not ((ymax - ymin) / g < h and (xmax - xmin) / g < w):
    sys.exit(0)
def offset(org, k):
    return int(math.floor(org + k * g + 0.5))
def run(org, lo, hi, sign):
    out, k = [], sign
    while True:
        v = offset(org, k)
        out.append(v)
        if (sign > 0 and v > hi) or (sign < 0 and v < lo): return out
        k += sign
cols_r, cols_l = run(o[0], xmin, xmax, 1), run(o[0], xmin, xmax, -1)
rows_u, rows_d = run(o[1], ymin, ymax, 1), run(o[1], ymin, ymax, -1)
dots = set()
for rows, cols in ((rows_u, cols_r), (rows_u, cols_l), (rows_d, cols_l), (rows_d, cols_r)):
    for y in rows:
        for x in cols:
            d = to_disp(x, y)
            if 0 <= d[0] < w and 0 <= d[1] < h: dots.add(d)
for d in sorted(dots): print(d[0], d[1])
)PY";

TEST_F(GridSnap, SixteenPixelDotsLieWhereTheRulesPutThem) {
    if (!rastertest::Have("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is not installed";
    ClientSize(window_, 64, 64);
    win::PumpMessages();
    map_ = vx::edt::LayerMap(docwin_, edit_);
    ASSERT_NE(map_, nullptr);
    const int32_t* r = reinterpret_cast<const int32_t*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_DISPLAY_RECT));
    ASSERT_NE(r, nullptr);
    // The display rectangle holds its right and bottom pixels.
    const int32_t w = r[1] - r[0] + 1, h = r[3] - r[2] + 1;
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 64);
    const std::string script = dir_ + "/grid_dots.py";
    {
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(kGridScript, f);
        fclose(f);
    }
    // Sixteen pixels of the view in work units, not a whole number of them.
    const double size = 16.0 / (map_->xworkToScaleX * 4096.0);
    COM_GUI g = *gui_;
    g.dc = 0;
    // The origin inside the window, then up and left of it (no axis in sight).
    const MPL_Point inside = vx::edt::ToXwork(map_, 21, 37), outside = vx::edt::ToXwork(map_, -45, -70);
    for (const MPL_Point& at : {inside, outside}) {
        MPL_Point work{}, pagePoint{};
        MPL_PT_XWORKtoWORK(&at, &work);
        MPL_PT_WORKtoPAGE(&work, &pagePoint, map_);
        // The window repainted without the grid (a repaint draws it when it is on).
        vx::edt::SetGridWords(view_, size, 0, 0, 0, 0, 0x0000FF);
        EDT_SetGridOrigin(view_, pagePoint.x, pagePoint.y);
        win::InvalidateRect(window_, nullptr, true);
        win::PumpMessages();
        int32_t sw = 0, sh = 0;
        const std::vector<uint32_t> before = Raw(window_, &sw, &sh);
        ASSERT_EQ(sw, 64);
        vx::edt::SetGridWords(view_, size, 0, 0, 0, 1, 0x0000FF);
        EDT_DisplayGrid(&g, edit_, view_);
        const std::vector<uint32_t> now = Raw(window_, &sw, &sh);
        // The axes and their arrowheads are lines, not dots.
        const MPL_Point ow = vx::edt::ToWindow(map_, [&] {
            MPL_Point wk{}, xw{};
            const MPL_Point pg{pagePoint.x, pagePoint.y};
            MPL_PT_PAGEtoWORK(&pg, &wk, map_);
            MPL_PT_WORKtoXWORK(&wk, &xw);
            return xw;
        }());
        auto line = [&](int32_t x, int32_t y) {
            if (x == ow.x || y == ow.y) return true;
            const bool nearRow = std::abs(y - ow.y) <= 10, nearCol = std::abs(x - ow.x) <= 10;
            return (nearRow && (x <= 17 || x >= w - 18)) || (nearCol && (y <= 17 || y >= h - 18));
        };
        std::set<std::pair<int32_t, int32_t>> drawn, want;
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++)
                if (now[size_t(y) * sw + x] != before[size_t(y) * sw + x] && !line(x, y)) drawn.insert({x, y});
        char args[640];
        snprintf(args, sizeof args, " %d %d %d %d %.17g %.17g %.17g %.17g %.17g %.17g %d %d %d %d %.17g", map_->rotation,
                 map_->compRotation, map_->dispRect.x1, map_->dispRect.y1, map_->xworkToScaleX, map_->xworkToScaleY,
                 map_->scaleToXworkX, map_->scaleToXworkY, map_->workPerPageX, map_->workPerPageY, pagePoint.x,
                 pagePoint.y, w, h, size);
        FILE* p = popen(("/usr/bin/python3 " + script + args).c_str(), "r");
        ASSERT_NE(p, nullptr);
        int32_t x = 0, y = 0;
        while (fscanf(p, "%d %d", &x, &y) == 2)
            if (!line(x, y)) want.insert({x, y});
        ASSERT_EQ(pclose(p), 0);
        EXPECT_GE(want.size(), size_t(9)) << "origin " << ow.x << "," << ow.y;
        EXPECT_EQ(drawn, want) << "origin " << ow.x << "," << ow.y;
        // The spacing holds: neighbouring dots are 16 pixels apart, give or take the rounding.
        for (auto [dx, dy] : want) {
            auto right = want.lower_bound({dx + 15, dy});
            if (right != want.end() && right->second == dy && right->first <= dx + 17) EXPECT_GE(right->first - dx, 15);
        }
    }
}

TEST_F(GridSnap, EveryMarkerDrawnTwiceVanishes) {
    win::PumpMessages();
    const viwtest::Pixels before = viwtest::WindowPixels(window_);
    MPL_Point centre = vx::edt::ToXwork(map_, 120, 100);
    // A visible marker: five pixels, red.
    CFG_MeasurementWindowSettings m =
        *static_cast<const CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
    m.markerSize = 5;
    m.markerColor = 0xFF0000;
    ASSERT_EQ(CFG_SetDefaults(CFG_MEASUREMENT_WINDOW, &m, 0), 0);
    for (int32_t kind : {1, 2, 4, 8, 16, 32, 64, 128}) {
        EXPECT_EQ(EDT_DrawSnapToMarker(gui_, edit_, centre.x, centre.y, kind, view_), 1) << kind;
        EXPECT_FALSE(viwtest::WindowPixels(window_) == before) << kind;
        EXPECT_EQ(EDT_DrawSnapToMarker(gui_, edit_, centre.x, centre.y, kind, view_), 1) << kind;
        EXPECT_TRUE(viwtest::WindowPixels(window_) == before) << kind;
    }
    EXPECT_EQ(EDT_DrawSnapToMarker(gui_, edit_, centre.x, centre.y, 3, view_), 0);
}

TEST_F(GridSnap, ObjectSnapTakesTheNearestOfferWithinTheSpacing) {
    CFG_MeasurementWindowSettings m =
        *static_cast<const CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
    m.xSpacing = m.ySpacing = CFG_Measure{0, double(MPL_SC_DISPtoWORK(10, map_))};
    ASSERT_EQ(CFG_SetDefaults(CFG_MEASUREMENT_WINDOW, &m, 0), 0);
    EEL_EDTDESC* d = vx::edt::EditData(edit_);
    for (auto [x, y] : {std::pair{100, 100}, std::pair{104, 100}, std::pair{200, 150}}) {
        EEL_OBJECT* e = EEL_AllocObject(6);
        e->attribute = 0xFFFF;
        e->u.ellipse.centre = vx::edt::ToXwork(map_, x, y);
        e->u.ellipse.corner = vx::edt::ToXwork(map_, x + 3, y + 3);
        ASSERT_NE(EEL_PutObject(d->root, e, map_), nullptr);
        EEL_DestroyObject(e);
    }
    // Each element offers its centre.
    vx::edt::State().elementSnap = [](EEL_OBJECT* e, const MPL_Map* map, const MPL_Point& c, int32_t kinds, MPL_Point* out,
                                      double* distance) -> int32_t {
        if (!(kinds & 4)) return 0;
        *out = e->u.ellipse.centre;
        (void)map;
        *distance = std::hypot(double(out->x) - c.x, double(out->y) - c.y);
        return 4;
    };
    // The cursor is given in the page's first layer's coordinates.
    const MPL_Map* first = vx::edt::LayerMap(docwin_, vx::edt::FirstLayer(page_));
    ASSERT_NE(first, nullptr);
    const MPL_Point cursor = vx::edt::ToXwork(first, 103, 101);
    MPL_Point out{-1, -1};
    EXPECT_EQ(iEDT_FindSnapToPoint(docwin_, &cursor, &out, 4, 20, 20), 4);
    EXPECT_EQ(out.x, vx::edt::ToXwork(map_, 104, 100).x);
    // Nothing within the spacing: none, and the point is left alone.
    const MPL_Point far = vx::edt::ToXwork(first, 160, 40);
    out = {-1, -1};
    EXPECT_EQ(iEDT_FindSnapToPoint(docwin_, &far, &out, 4, 20, 20), 0);
    EXPECT_EQ(out.x, -1);
    EXPECT_EQ(iEDT_FindSnapToPoint(docwin_, &cursor, &out, 8, 20, 20), 0);
    vx::edt::State().elementSnap = nullptr;
}

} // namespace
} // namespace edttest
