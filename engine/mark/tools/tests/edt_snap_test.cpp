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
    // With the origin at work (3, 3), 8 goes to 13 and 7.999 to 3.
    if (o.x == 3 && o.y == 3) {
        MPL_Point a{8 * 4096, 8 * 4096}, b{int32_t(7.999 * 4096), int32_t(7.999 * 4096)};
        vx::edt::SnapToGrid(&a, map_, view_);
        vx::edt::SnapToGrid(&b, map_, view_);
        EXPECT_EQ(a.x, 13 * 4096);
        EXPECT_EQ(b.x, 3 * 4096);
    }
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
