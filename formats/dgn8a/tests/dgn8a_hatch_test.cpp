// Hatching through the converter: pattern records from the linkage, their numbering per
// reader across pages, hatched polygons of shapes and ellipses, and their lines as drawn.
#include "dgn8a_test_util.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/egf_draw.h"
#include "vx/isl.h"

#include <algorithm>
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

// A drawn line, fitted by least squares to its pixels: its direction in design degrees (y up),
// its centre and its length along that direction.
struct Fitted {
    double degrees, x, y, length;
};

// The lines drawn inside the disc at (cx, cy): each 8-connected run of ink long enough to cross
// most of the disc, fitted along its principal axis. Short chords at the disc's rim are left out.
std::vector<Fitted> FitLines(const Drawn& d, double cx, double cy, double radius) {
    std::vector<char> seen(d.ink.size(), 0);
    auto inside = [&](int x, int y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; };
    std::vector<Fitted> out;
    for (int y0 = 0; y0 < kH; ++y0)
        for (int x0 = 0; x0 < kW; ++x0) {
            if (!d.At(x0, y0) || seen[size_t(y0) * kW + x0] || !inside(x0, y0)) continue;
            std::vector<std::pair<int, int>> run{{x0, y0}};
            seen[size_t(y0) * kW + x0] = 1;
            for (size_t i = 0; i < run.size(); ++i)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = run[i].first + dx, y = run[i].second + dy;
                        if (!d.At(x, y) || !inside(x, y) || seen[size_t(y) * kW + x]) continue;
                        seen[size_t(y) * kW + x] = 1;
                        run.emplace_back(x, y);
                    }
            double mx = 0, my = 0;
            for (const auto& [x, y] : run) mx += x, my += y;
            mx /= double(run.size());
            my /= double(run.size());
            double sxx = 0, syy = 0, sxy = 0;
            for (const auto& [x, y] : run) sxx += (x - mx) * (x - mx), syy += (y - my) * (y - my), sxy += (x - mx) * (y - my);
            const double along = 0.5 * std::atan2(2 * sxy, sxx - syy);
            // Its length along that axis: the rim's chords are short.
            double lo = 1e9, hi = -1e9;
            for (const auto& [x, y] : run) {
                const double t = (x - mx) * std::cos(along) + (y - my) * std::sin(along);
                lo = std::min(lo, t);
                hi = std::max(hi, t);
            }
            if (hi - lo < radius) continue;
            out.push_back({-along * 180 / kPi, mx, my, hi - lo});
        }
    return out;
}

// Degrees apart as undirected lines: 0 .. 90.
double TurnBetween(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 180.0);
    return std::min(d, 180 - d);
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
        // Inside a disc of radius 45 about the middle, clear of either outline: every line at
        // the pattern's angle, and across them the lines within one pixel of a lattice of the
        // pattern's step (ends snapped to pixels move a line by up to half a pixel each way).
        const double cx = 50 + 50 * d.pixels, cy = 350 - 50 * d.pixels;
        std::vector<Fitted> lines = FitLines(d, cx, cy, 45 * d.pixels);
        ASSERT_GE(lines.size(), 7u) << what;
        std::vector<double> across;
        for (const Fitted& l : lines) {
            // A one-pixel step along a run of length L turns its fit by up to about 1.5 / L.
            EXPECT_LT(TurnBetween(l.degrees, p->angle), std::atan(2 / l.length) * 180 / kPi) << what << ": a line at " << l.degrees;
            across.push_back(l.x * std::sin(t) + l.y * std::cos(t));
        }
        std::sort(across.begin(), across.end());
        double offset = 0;
        for (size_t i = 0; i < across.size(); ++i) offset += (across[i] - double(i) * gap) / double(across.size());
        for (size_t i = 0; i < across.size(); ++i) EXPECT_NEAR(across[i], offset + double(i) * gap, 1.0) << what << " line " << i;
    }
}

}  // namespace
