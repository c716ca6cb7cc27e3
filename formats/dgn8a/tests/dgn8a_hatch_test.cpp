// Hatching through the converter: pattern records from the linkage, their numbering per
// reader across pages, hatched polygons of shapes and ellipses, and their lines as drawn.
#include "dgn8a_test_util.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/egf_draw.h"
#include "vx/isl.h"

#include <cmath>

using namespace dgn8a;
using namespace dgn8atest;

namespace {

constexpr uint16_t kPattern = 32040;

std::string Single(uint16_t kind, double spacing, double angle, int32_t colour) {
    return Le16(kind) + Zeros(2) + Dbl({spacing, angle}) + Zeros(4) + Le32(77) + Le32(uint32_t(colour));
}
std::string Cross(uint16_t kind, double s1, double a1, double s2, double a2, int32_t colour) {
    return Le16(kind) + Zeros(2) + Dbl({s1, a1, s2, a2}) + Zeros(4) + Le32(77) + Le32(uint32_t(colour));
}

const HatchPattern* Table(MemoryReader& m) { return static_cast<const HatchPattern*>(m.r.desc->hatchTable); }

void* Square3D() { return Points3D({0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 0}); }
void* Circle3D(double radius) {
    return Decoded(Dbl({radius, radius, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(Dgn8Hatch, PatternRecordsFromTheLinkage) {
    MemoryReader m;
    m.Run(6, Points({0, 0, 10, 0, 10, 10, 0, 10, 0, 0}), Range(1), Links({{kPattern, Single(0x0B8F, 5, 1.5707963267948966, 3)}}));
    m.Run(6, Square3D(), Range(1), Links({{kPattern, Cross(0x1B8F, 10, 0.5, 20, 1.0, 2)}}), 1, 4);
    const HatchPattern* one = EGF_GetHatchPattern(const_cast<HatchPattern*>(Table(m)), "DGN8_HATCH1", 0);
    const HatchPattern* two = EGF_GetHatchPattern(const_cast<HatchPattern*>(Table(m)), "DGN8_HATCH2", 0);
    ASSERT_TRUE(one);
    ASSERT_TRUE(two);
    // The truncated pi: a quarter turn is a hair over 90 degrees.
    EXPECT_NEAR(one->angle, 90.0000000054, 1e-9);
    EXPECT_GT(one->angle, 90.000000005);
    EXPECT_EQ(one->spacing, 1.0);
    EXPECT_EQ(one->secondSpacing, 0);
    EXPECT_EQ(one->secondAngle, 0);
    EXPECT_EQ(one->doublePass, 0x0B8Fu);
    EXPECT_EQ(one->colour, 0xFF0000u);
    EXPECT_EQ(two->doublePass, 1u);
    EXPECT_DOUBLE_EQ(two->spacing, 2.0);
    EXPECT_DOUBLE_EQ(two->secondSpacing, 4.0);
    EXPECT_DOUBLE_EQ(two->secondAngle, 1.0 * 57.29577951654374);
    EXPECT_EQ(two->colour, 0x00FF00u);
    // Each shape: its hatched polygon, then its outline.
    const auto made = m.Made();
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0]->type, uint32_t(EEL_TYPE_POLYGON));
    EXPECT_EQ(made[0]->u.polygon.hatchStyle, uint32_t(one->number));
    EXPECT_EQ(made[0]->u.polygon.area.areaFlags & 0xFFFu, 4u);
    EXPECT_EQ(made[0]->u.polygon.pointCount, 5u);
    EXPECT_EQ(made[2]->type, uint32_t(EEL_TYPE_POLYGON));
    EXPECT_EQ(made[2]->attribute, 4u);
    EXPECT_EQ(made[2]->u.polygon.hatchStyle, uint32_t(two->number));

    // The next page of the same reader goes on numbering.
    PageLayer next;
    m.r.desc = next.desc();
    m.r.target = m.r.desc->root;
    m.r.map = next.map();
    m.Run(6, Square3D(), Range(1), Links({{kPattern, Single(0x0B8F, 5, 0, 3)}}), 1);
    EXPECT_TRUE(EGF_GetHatchPattern(static_cast<HatchPattern*>(next.desc()->hatchTable), "DGN8_HATCH3", 0));
    EXPECT_EQ(m.r.hatch.Counter(), 4);
}

TEST(Dgn8Hatch, NoHatchingKindAndEllipses) {
    MemoryReader m;
    // 0x8BA1: no pattern, no polygon, and the ellipse's transform is gone again.
    const int32_t depth = m.r.stack.Depth();
    m.Run(15, Circle3D(10), Range(1), Links({{kPattern, Single(0x8BA1, 5, 0, 3)}}), 1);
    EXPECT_EQ(m.Count(), 0u);
    EXPECT_EQ(m.r.stack.Depth(), depth);
    EXPECT_FALSE(EGF_GetHatchPattern(const_cast<HatchPattern*>(Table(m)), "DGN8_HATCH1", 0));
    m.Run(6, Square3D(), Range(1), Links({{kPattern, Single(0x8BA1, 5, 0, 3)}}), 1);
    ASSERT_EQ(m.Count(), 1u);
    EXPECT_EQ(m.Last()->type, uint32_t(EEL_TYPE_POLYLINE));

    // A hatched circle of radius 10: 33 points, the last on the first, only the polygon.
    m.Run(15, Circle3D(10), Range(1), Links({{kPattern, Single(0x0B8F, 5, 0, 3)}}), 1);
    EXPECT_EQ(m.r.stack.Depth(), depth);
    ASSERT_EQ(m.Count(), 2u);
    const EEL_POLYGON& g = m.Last()->u.polygon;
    ASSERT_EQ(g.pointCount, 33u);
    EXPECT_EQ(g.points[0].x, g.points[32].x);
    EXPECT_EQ(g.points[0].y, g.points[32].y);
    EXPECT_EQ(g.points[0].x, 10 * 4096);
    EXPECT_NEAR(g.points[8].y, -10 * 4096, 1);

    // A 2D ellipse with a pattern linkage first refers to its pattern, fill style 4.
    MemoryReader e;
    e.Run(15, Decoded(Dbl({10, 5, 0, 0, 0})), Range(1), Links({{kPattern, Single(0x0B8F, 5, 0, 3)}}));
    ASSERT_EQ(e.Count(), 1u);
    EXPECT_EQ(e.Last()->u.ellipse.area.areaFlags & 0xFu, 4u);
    EXPECT_EQ(e.Last()->u.ellipse.hatchStyle, uint32_t(e.r.hatch.LastPattern()));
    EXPECT_GT(e.r.hatch.LastPattern(), 0);
    // A short linkage reads zeros for what it does not hold.
    e.Run(15, Decoded(Dbl({10, 5, 0, 0, 0})), Range(1), Links({{kPattern, Le16(0x0B8F)}}));
    EXPECT_EQ(e.Last()->u.ellipse.area.areaFlags & 0xFu, 4u);
}

constexpr int kW = 400, kH = 400;

// The reader's layer drawn on a white bitmap, the design's 0..100 square fitted into it with a
// margin of 50 pixels; `ink` marks every pixel darker than light grey, `pixels` is the display
// length of one design unit.
struct Drawn {
    std::vector<char> ink;
    double pixels = 0;
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < kW && y < kH && ink[size_t(y) * kW + x]; }
};

Drawn Draw(MemoryReader& m) {
    Drawn out;
    MPL_Map* map = m.r.map;
    MPL_Point o{0, 0}, u{4096 * 100, 0}, d0{}, d1{};
    MPL_PT_XWORKtoDISP(&o, &d0, map);
    MPL_PT_XWORKtoDISP(&u, &d1, map);
    const double fit = 300.0 / std::fabs(double(d1.x) - d0.x);
    MPL_SetMap(fit, 1.0, 0, 0, map);
    MPL_PT_XWORKtoDISP(&o, &d0, map);
    MPL_MoveDISPloc(d0.x - 50, d0.y - 350, map);
    MPL_FPoint f0{}, f1{};
    MPL_PT_XWORKtoDISPF(&o, &f0, map);
    MPL_PT_XWORKtoDISPF(&u, &f1, map);
    out.pixels = std::fabs(f1.x - f0.x) / 100;
    namespace gdi = os::gdi;
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bm = os::bitmap::CreateBitmap(kW, kH, 1, 32, nullptr);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, bm);
    gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
    COM_GUI gui{};
    gui.dc = dc;
    SEL_DSP dsp{};
    dsp.more[EGF_DSP_UPDATE_RIGHT] = kW - 1;
    dsp.more[EGF_DSP_UPDATE_BOTTOM] = kH - 1;
    dsp.overrideColour = 0x8000000;
    dsp.scale = fit;
    dsp.aspect = 1.0;
    EEL_DrwLayer(&gui, nullptr, m.layer.layer(), &dsp);
    out.ink.resize(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t c = gdi::GetPixel(dc, x, y);
            out.ink[size_t(y) * kW + x] = (int(c & 0xFF) + int(c >> 8 & 0xFF) + int(c >> 16 & 0xFF)) / 3 < 224;
        }
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    return out;
}

// The middles of the ink runs met walking from (x, y) by (dx, dy) for n pixels.
std::vector<double> Crossings(const Drawn& d, int x, int y, int dx, int dy, int n) {
    std::vector<double> at;
    int start = -1;
    for (int i = 0; i <= n; ++i) {
        const bool on = i < n && d.At(x + i * dx, y + i * dy);
        if (on && start < 0) start = i;
        if (!on && start >= 0) {
            at.push_back((start + i - 1) / 2.0);
            start = -1;
        }
    }
    return at;
}

// The lines met lie `want` apart across their direction: a crossing `across` times its place on
// the walk from the first one. Each line within one pixel of a lattice of that step through
// their mean place, measured across the lines (along a walk at 45 degrees a pixel's offset
// shows as 1.4 pixels).
void ExpectGaps(const std::vector<double>& crossings, double across, double want, const std::string& what) {
    ASSERT_GE(crossings.size(), 3u) << what;
    std::vector<double> at;
    for (double c : crossings) at.push_back(c * across);
    double offset = 0;
    for (size_t i = 0; i < at.size(); ++i) offset += (at[i] - double(i) * want) / double(at.size());
    for (size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(at[i], offset + double(i) * want, 1.0) << what << " line " << i;
}

TEST(Dgn8Hatch, DrawnLinesLieAtThePatternsAngleAndSpacing) {
    // Spacing 40 in the linkage is 8 in the pattern; angles in radians, the truncated quarter
    // turn among them.
    const struct {
        double angle;
        bool ellipse;
    } cases[] = {{0, false}, {1.5707963267, false}, {kPi / 6, false}, {kPi / 4, false}, {0, true}, {kPi / 6, true}, {kPi / 4, true}};
    for (const auto& c : cases) {
        MemoryReader m;
        if (c.ellipse) m.Run(15, Decoded(Dbl({50, 50, 1, 0, 0, 0, 50, 50, 0})), Range(1), Links({{kPattern, Single(0x0B8F, 40, c.angle, 3)}}), 1);
        else m.Run(6, Points3D({0, 0, 0, 100, 0, 0, 100, 100, 0, 0, 100, 0, 0, 0, 0}), Range(1), Links({{kPattern, Single(0x0B8F, 40, c.angle, 3)}}), 1);
        const HatchPattern* p = EGF_GetHatchPattern(const_cast<HatchPattern*>(Table(m)), "DGN8_HATCH1", 0);
        ASSERT_TRUE(p);
        const Drawn d = Draw(m);
        // The pattern's spacing in display pixels, by the map's own measure.
        const EEL_MEAS spacing{p->offsetUnit, 0, p->spacing};
        MPL_Point o{0, 0}, s{EGF_GetPixelMeas(&spacing, m.r.map), 0};
        MPL_FPoint f0{}, f1{};
        MPL_PT_XWORKtoDISPF(&o, &f0, m.r.map);
        MPL_PT_XWORKtoDISPF(&s, &f1, m.r.map);
        const double gap = std::fabs(f1.x - f0.x), t = p->angle * kPi / 180;
        const std::string what = std::string(c.ellipse ? "ellipse" : "square") + " at " + std::to_string(p->angle);
        ASSERT_GT(gap, 4) << what;
        // Through the middle, well inside the outline: a column crosses the lines every gap / cos t,
        // a row every gap / sin t.
        const int mid = int(std::lround(50 + 50 * d.pixels)), from = int(std::lround(350 - 80 * d.pixels)), run = int(60 * d.pixels);
        if (std::fabs(std::cos(t)) > 1e-3) ExpectGaps(Crossings(d, mid, from, 0, 1, run), std::fabs(std::cos(t)), gap, what + " column");
        else EXPECT_TRUE(Crossings(d, mid, from, 0, 1, run).empty()) << what;
        const int left = int(std::lround(50 + 20 * d.pixels)), row = int(std::lround(350 - 50 * d.pixels));
        if (std::fabs(std::sin(t)) > 1e-3) ExpectGaps(Crossings(d, left, row, 1, 0, run), std::fabs(std::sin(t)), gap, what + " row");
        else EXPECT_TRUE(Crossings(d, left, row, 1, 0, run).empty()) << what;
    }
}

}  // namespace
