// The styled stroke against cairo (antialias none) and its raster-operation behaviour.
#include "os/gdi.h"
#include "vx/egf_draw.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <vector>

#if VX_HAVE_CAIRO
#include <cairo.h>
#endif

namespace gdi = os::gdi;

namespace {

constexpr int kW = 120, kH = 90;
constexpr uint32_t kBlack = 0xFFFFFF;   // engine colours: white is drawn as black

struct Surface {
    gdi::HDC dc = 0;
    os::bitmap::HBITMAP bm = 0;
    gdi::HGDIOBJ old = 0;
    COM_GUI gui{};
    explicit Surface(int bits = 32) {
        dc = gdi::CreateCompatibleDC(0);
        bm = os::bitmap::CreateBitmap(kW, kH, 1, uint32_t(bits), nullptr);
        old = gdi::SelectObject(dc, bm);
        gui.dc = dc;
        gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
    }
    ~Surface() {
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(bm);
        gdi::DeleteDC(dc);
    }
    std::vector<uint8_t> Ink() const {
        std::vector<uint8_t> v(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) v[size_t(y) * kW + x] = gdi::GetPixel(dc, x, y) != 0xFFFFFF;
        return v;
    }
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> v(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) v[size_t(y) * kW + x] = gdi::GetPixel(dc, x, y);
        return v;
    }
};

SEL_DSP View() {
    SEL_DSP d{};
    d.more[EGF_DSP_UPDATE_LEFT] = 0;
    d.more[EGF_DSP_UPDATE_TOP] = 0;
    d.more[EGF_DSP_UPDATE_RIGHT] = kW - 1;
    d.more[EGF_DSP_UPDATE_BOTTOM] = kH - 1;
    return d;
}

CFG_DashRecord Dashes(std::initializer_list<double> lengths) {
    CFG_DashRecord r{};
    r.id = 3;
    r.unit = 14;
    for (double v : lengths) r.lengths[r.count++] = v;
    return r;
}

void Draw(Surface& s, const std::vector<MPL_Point>& pts, int32_t width, uint32_t rop, uint32_t cap, uint32_t join,
          CFG_DashRecord* table, uint32_t style, const SEL_DSP& d, bool closed = false) {
    DashState* saved = EGF_PushDashPattern(style, 100000, table, nullptr, &d, closed ? 6 : 2, 0);
    EGF_DrawStyledPolyline(&s.gui, pts.data(), uint32_t(pts.size()), width, kBlack, rop, cap, join, nullptr, &d, -1, 0);
    EGF_PopDashPattern(saved);
}

TEST(StyledPolyline, ThinAxisLinesAndDashes) {
    Surface s;
    SEL_DSP d = View();
    Draw(s, {{2, 5}, {40, 5}, {40, 30}}, 1, 0, 0, 0, nullptr, 0, d);
    auto ink = s.Ink();
    for (int x = 0; x < kW; ++x) EXPECT_EQ(ink[5 * kW + x], x >= 2 && x <= 40) << x;   // the corner pixel is the next piece's
    for (int y = 6; y < kH; ++y) EXPECT_EQ(ink[size_t(y) * kW + 40], y <= 29) << y;   // the end pixel is left out

    Surface t;
    CFG_DashRecord r = Dashes({10, -5});
    Draw(t, {{0, 50}, {90, 50}}, 1, 0, 0, 0, &r, 3, d);
    ink = t.Ink();
    for (int x = 0; x < 90; ++x) EXPECT_EQ(ink[50 * kW + x], (x % 15) < 10) << x;
}

TEST(StyledPolyline, DeviceStateAndObjectsAreRestored) {
    Surface s;
    SEL_DSP d = View();
    size_t objects = gdi::ObjectCount();
    int rop = gdi::GetROP2(s.dc);
    gdi::HGDIOBJ pen = gdi::GetCurrentObject(s.dc, gdi::OBJ_PEN);
    CFG_DashRecord r = Dashes({12, -6});
    Draw(s, {{5, 5}, {100, 60}, {10, 80}}, 7, 0, 0, 0, &r, 3, d, true);
    Draw(s, {{5, 5}, {100, 60}}, 1, 2, 0, 0, nullptr, 0, d);
    MPL_Point line[] = {{1, 1}, {50, 1}, {50, 1}, {60, 40}};
    EGF_DrawThinPolyline(&s.gui, line, 4, kBlack, 0, nullptr, &d, -1, 0);
    EGF_DrawWidePenPolyline(&s.gui, line, 4, 5, kBlack, 0, 0, 0, nullptr, &d, -1, 0);
    EGF_FreeDitherCaches();
    EXPECT_EQ(gdi::ObjectCount(), objects);
    EXPECT_EQ(gdi::GetROP2(s.dc), rop);
    EXPECT_EQ(gdi::GetCurrentObject(s.dc, gdi::OBJ_PEN), pen);
}

TEST(StyledPolyline, ExclusiveOrTwiceRestores) {
    SEL_DSP d = View();
    CFG_DashRecord r = Dashes({9, -4, 1, -4});
    for (int bits : {32, 1}) {
        Surface s(bits);
        gdi::Rectangle(s.dc, 20, 20, 70, 60);   // something under the strokes
        auto before = s.Pixels();
        for (int pass = 0; pass < 2; ++pass) {
            Draw(s, {{3, 3}, {110, 40}, {30, 85}}, 6, 2, 0, 0, &r, 3, d);
            Draw(s, {{60, 10}, {60, 10}}, 5, 2, 0, 0, nullptr, 0, d);   // a single point: a dot
            Draw(s, {{10, 70}, {100, 70}, {80, 20}}, 1, 2, 1, 1, nullptr, 0, d, true);
        }
        EXPECT_EQ(s.Pixels(), before) << bits;
    }
}

// A stroke's bands go to the device as rows of runs; a context in the world-transform mode
// (here the identity) is given each band's stepped outline instead. Both paint the same
// pixels: slopes near the axes and the diagonals, widths odd and even, dashes shorter than
// the width, round and square caps, mixing operations and an update rectangle that cuts.
TEST(StyledPolyline, BandsByRowsPaintWhatTheirOutlinesPaint) {
    CFG_DashRecord r = Dashes({3, -2, 9, -4}), one = Dashes({1, -1});
    const std::vector<std::vector<MPL_Point>> lines = {
        {{3, 3}, {115, 5}, {112, 86}, {4, 80}},   // near the axes, turning
        {{5, 85}, {90, 2}, {118, 60}},            // diagonals
        {{60, 10}, {61, 80}, {20, 45}, {100, 44}},
        {{-30, -20}, {150, 110}},                 // past the surface
    };
    for (int32_t width : {2, 3, 4, 7}) {
        for (uint32_t rop : {0u, 2u}) {
            for (int cut = 0; cut < 2; ++cut) {
                SEL_DSP d = View();
                if (cut) d.more[EGF_DSP_UPDATE_LEFT] = 25, d.more[EGF_DSP_UPDATE_TOP] = 17, d.more[EGF_DSP_UPDATE_BOTTOM] = 61;
                Surface rows, outline;
                gdi::SetGraphicsMode(outline.dc, gdi::GM_ADVANCED);
                for (Surface* s : {&rows, &outline}) {
                    gdi::Rectangle(s->dc, 20, 20, 70, 60);   // something under the strokes
                    for (size_t k = 0; k < lines.size(); ++k) {
                        CFG_DashRecord* table = k % 2 ? &one : &r;
                        Draw(*s, lines[k], width, rop, uint32_t(k % 2), uint32_t(k % 2), table, 3, d, k == 2);
                    }
                }
                EXPECT_EQ(rows.Pixels(), outline.Pixels()) << "width " << width << " rop " << rop << " cut " << cut;
            }
        }
    }
}

#if VX_HAVE_CAIRO
// Cairo draws the same stroke into an A8 mask; the pixels that differ are counted.
std::vector<uint8_t> CairoStroke(const std::vector<MPL_Point>& pts, double width, bool round) {
    cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_A8, kW, kH);
    cairo_t* cr = cairo_create(cs);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    cairo_move_to(cr, pts[0].x + 0.5, pts[0].y + 0.5);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
    cairo_stroke(cr);
    cairo_surface_flush(cs);
    std::vector<uint8_t> v(size_t(kW) * kH);
    const uint8_t* data = cairo_image_surface_get_data(cs);
    int stride = cairo_image_surface_get_stride(cs);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) v[size_t(y) * kW + x] = data[y * stride + x] > 127;
    cairo_destroy(cr);
    cairo_surface_destroy(cs);
    return v;
}

TEST(StyledPolyline, WideStrokesMatchCairo) {
    SEL_DSP d = View();
    struct Case {
        std::vector<MPL_Point> pts;
        int32_t width;
        bool round;
        double allowed;   // share of the ink pixels that may differ
    } cases[] = {
        // A slanted quadrilateral's half widths are truncated, so it runs up to a pixel thinner
        // on one side than cairo's exact stroke; axis-parallel ones differ only at the caps.
        {{{10, 10}, {100, 30}}, 5, true, 0.3},
        {{{10, 80}, {60, 20}, {110, 70}}, 7, true, 0.3},
        {{{15, 45}, {105, 45}}, 9, true, 0.08},
    };
    for (const Case& c : cases) {
        Surface s;
        Draw(s, c.pts, c.width, 0, c.round ? 0 : 1, c.round ? 0 : 1, nullptr, 0, d);
        auto ours = s.Ink();
        auto ref = CairoStroke(c.pts, c.width, c.round);
        size_t ink = 0, diff = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            ink += ref[i];
            diff += ours[i] != ref[i];
        }
        ASSERT_GT(ink, 100u);
        if (getenv("DUMP_STROKE"))
            for (int y = 0; y < 50; ++y) {
                std::string row;
                for (int x = 0; x < kW; ++x) row += ours[y * kW + x] ? (ref[y * kW + x] ? '#' : 'o') : (ref[y * kW + x] ? 'c' : '.');
                printf("%s\n", row.c_str());
            }
        EXPECT_LE(double(diff), c.allowed * double(ink)) << c.width << " diff " << diff << " of " << ink;
    }
}
#endif

} // namespace
