// Dashed strokes beside cairo (antialias none) on a 2000 by 1500 surface, in one run:
// 10^5 dashed 3-pixel polylines, then one dashed polyline of 10^6 segments.
#include "os/gdi.h"
#include "vx/egf_draw.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace gdi = os::gdi;

namespace {

constexpr int kW = 2000, kH = 1500;

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Lines {
    std::vector<std::vector<MPL_Point>> runs;
};

// Each run is a random walk: it starts anywhere on the surface, moves by at most `step` on each
// axis and is clamped, so no vertex lies outside 0..1999 by 0..1499. `points` counts vertices, not
// segments. The fixed seed makes the walk repeatable, and both renderers are handed the same
// `Lines`.
Lines Make(int count, int points, int step, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> x(0, kW - 1), y(0, kH - 1), d(-step, step);
    Lines l;
    l.runs.resize(size_t(count));
    for (auto& r : l.runs) {
        MPL_Point p{x(rng), y(rng)};
        r.push_back(p);
        for (int i = 1; i < points; ++i) {
            p = MPL_Point{std::clamp(p.x + d(rng), 0, kW - 1), std::clamp(p.y + d(rng), 0, kH - 1)};
            r.push_back(p);
        }
    }
    return l;
}

double Ours(const Lines& l, gdi::HDC dc) {
    COM_GUI gui{};
    gui.dc = dc;
    SEL_DSP d{};
    d.more[EGF_DSP_UPDATE_RIGHT] = kW - 1;
    d.more[EGF_DSP_UPDATE_BOTTOM] = kH - 1;
    CFG_DashRecord r{};
    r.id = 2;
    r.unit = 14;
    r.count = 2;
    // The same 10 and 5 as cairo's `dashes` below, except that the second length is negative here,
    // where cairo takes both as positive.
    r.lengths[0] = 10;
    r.lengths[1] = -5;
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& run : l.runs) {
        // Push and pop stand inside the timed loop, so their cost counts once per polyline: 100000
        // times in the first case, once in the second.
        DashState* saved = EGF_PushDashPattern(2, 1000000, &r, nullptr, &d, 2, 0);
        EGF_DrawStyledPolyline(&gui, run.data(), uint32_t(run.size()), 3, 0xFFFFFF, 0, 0, 0, nullptr, &d, -1, 0);
        EGF_PopDashPattern(saved);
    }
    return Seconds(t0);
}

double Cairo(const Lines& l) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const double dashes[2] = {10, 5};
    cairo_set_dash(cr, dashes, 2, 0);
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& run : l.runs) {
        // Whole coordinates are pixel corners in cairo, so the half moves each vertex to its
        // pixel's centre.
        cairo_move_to(cr, run[0].x + 0.5, run[0].y + 0.5);
        for (size_t i = 1; i < run.size(); ++i) cairo_line_to(cr, run[i].x + 0.5, run[i].y + 0.5);
        // Stroking also clears the path, so each run is drawn by itself and its dashes start
        // afresh.
        cairo_stroke(cr);
    }
    // Flushed before the clock is read, so that drawing still pending is counted.
    cairo_surface_flush(s);
    double t = Seconds(t0);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return t;
}

void Run(const char* name, const Lines& l) {
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    auto bm = os::bitmap::CreateBitmap(kW, kH, 1, 32, nullptr);
    auto old = gdi::SelectObject(dc, bm);
    gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
    double ours = Ours(l, dc);
    double cairo = Cairo(l);
    std::printf("%-34s ours %.3f s  cairo %.3f s  ratio %.2f\n", name, ours, cairo, cairo > 0 ? ours / cairo : 0);
    // The bitmap is taken out of the DC before it is deleted, and the DC goes last.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
}

} // namespace

int main() {
    Run("1e5 dashed 3-pixel polylines", Make(100000, 6, 40, 1));
    // 1000001 vertices make 10^6 segments.
    Run("one dashed polyline, 1e6 segments", Make(1, 1000001, 6, 2));
    return 0;
}
