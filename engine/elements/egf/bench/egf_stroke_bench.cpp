// Dashed strokes beside cairo (antialias none) on a 2000 by 1500 surface, in one run:
// 10^5 dashed 3-pixel polylines, then one dashed polyline of 10^6 segments, first through
// the styled stroke, then as polyline elements of a layer drawn by the layer drawing; last
// the layer's redraw of a tenth of the surface beside its full redraw.
#include "os/gdi.h"
#include "vx/doc.h"
#include "vx/egf_draw.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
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

// Makes count random walks of points vertices each, so a walk has points - 1 segments. Each step
// moves x and y by at most step pixels and is clamped to the surface: from x 1990 a move of 30
// ends at 1999. The seed fixes the sequence for a given build.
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

// Strokes all runs with the styled stroke and returns the seconds taken. The pattern is pushed and
// popped for each run inside the timed part, so the cost of dash set-up counts, which weighs most
// with many short runs.
double Ours(const Lines& l, gdi::HDC dc) {
    COM_GUI gui{};
    gui.dc = dc;
    SEL_DSP d{};
    d.more[EGF_DSP_UPDATE_RIGHT] = kW - 1;
    d.more[EGF_DSP_UPDATE_BOTTOM] = kH - 1;
    CFG_DashRecord r{};
    // The record's id equals the style number 2 handed to EGF_PushDashPattern below.
    r.id = 2;
    r.unit = 14;
    r.count = 2;
    // A positive length is drawn and a negative one is a gap, so 10 and -5 match cairo's dash
    // array of 10 and 5.
    r.lengths[0] = 10;
    r.lengths[1] = -5;
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& run : l.runs) {
        // The map is null here and in the stroke, as the runs are already surface pixels. The arc
        // code passes a measured path length as the second argument; here it is a fixed figure for
        // every run.
        DashState* saved = EGF_PushDashPattern(2, 1000000, &r, nullptr, &d, 2, 0);
        EGF_DrawStyledPolyline(&gui, run.data(), uint32_t(run.size()), 3, 0xFFFFFF, 0, 0, 0, nullptr, &d, -1, 0);
        // Each push is paired with a pop of the state it returned before the next run pushes
        // again.
        EGF_PopDashPattern(saved);
    }
    return Seconds(t0);
}

// Draws the same runs on a surface of its own. Creating the surface and setting the pen stay
// outside the clock, while the final flush is inside it.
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
        // Half a pixel is added so that whole pixel coordinates fall on pixel centres.
        cairo_move_to(cr, run[0].x + 0.5, run[0].y + 0.5);
        for (size_t i = 1; i < run.size(); ++i) cairo_line_to(cr, run[i].x + 0.5, run[i].y + 0.5);
        // Stroking once per run clears the path and starts the dash pattern afresh, as the push
        // for each run does on the other side.
        cairo_stroke(cr);
    }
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
    // If cairo's time reads as zero, the ratio is printed as 0 instead of dividing by it.
    std::printf("%-34s ours %.3f s  cairo %.3f s  ratio %.2f\n", name, ours, cairo, cairo > 0 ? ours / cairo : 0);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
}

constexpr double kPx = 40960.0;   // extended work units a pixel at the map's scale of 0.1

// The runs as 3-pixel polyline elements dashed 10 on, 5 off display pixels.
struct Layer {
    OBJ_Object* layer = nullptr;
    MPL_Map* map = nullptr;
};

// Builds a layer with one polyline element per run. The map is set before the elements are made,
// because the MER calculations use it.
Layer MakeLayer(const Lines& l) {
    Layer out;
    out.layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    EEL_EDTDESC* d = EEL_GetEdtDesc(EEL_CreateEdtDesc(out.layer, 0, __FILE__, __LINE__));
    out.map = MPL_AllocMap();
    MPL_SetMap(0.1, 1.0, 0, 0, out.map);
    ISL_SetViewProperty(nullptr, out.layer, DOC_VIEW_MAP, VXLPARAM(out.map));
    CFG_DashRecord* dash = EGF_CreateDashRecord();
    dash->unit = 14;
    dash->count = 2;
    dash->lengths[0] = 10;
    dash->lengths[1] = -5;
    // The record joins a table that is already there, or becomes the table if there is none.
    // Either way the descriptor now refers to it, and it is not freed here.
    if (d->dashTable) EGF_AppendDashRecord(static_cast<CFG_DashRecord*>(d->dashTable), dash);
    else d->dashTable = dash;
    for (const auto& run : l.runs) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
        EEL_POLYLINE& p = e->u.polyline;
        // Each element has its own RMM array, so the runs remain available for cairo and for the
        // segment count.
        p.points = static_cast<EEL_POINT*>(RMM_AllocName(run.size(), sizeof(EEL_POINT), __FILE__, __LINE__));
        for (size_t i = 0; i < run.size(); ++i)
            p.points[i] = EEL_POINT{int32_t(run[i].x * kPx), int32_t(run[i].y * kPx)};
        p.pointCount = uint32_t(run.size());
        // Unit 14 gives the width in display pixels, as the arc code also reads it, so this is 3
        // pixels at any map scale.
        p.line.width = {14, 0, 3};
        p.line.colour = 0xFFFFFF;
        // Elements name their pattern by id, read here after the record has entered the table.
        p.line.lineStyle = uint32_t(dash->id);
        p.line.lineFlags = (2u << 3) | (2u << 11);   // round caps and joins, as cairo draws them
        // 0xFFFF means no pen number; the arc code turns it into -1, the value Ours passes
        // directly.
        p.penNumber = 0xFFFF;
        EEL_AppendObject(d->root, e);
        EEL_CalcObjectMer(out.map, e);
    }
    EEL_CalcGroupMer(out.map, d->root);
    return out;
}

// One drawing of the layer with the update rectangle given; seconds.
double DrawLayer(const Layer& layer, gdi::HDC dc, int left, int top, int right, int bottom) {
    COM_GUI gui{};
    gui.dc = dc;
    SEL_DSP d{};
    d.overrideColour = 0x8000000;
    d.more[EGF_DSP_UPDATE_LEFT] = left;
    d.more[EGF_DSP_UPDATE_TOP] = top;
    // Right and bottom are inclusive, so callers pass the last column and row to be drawn.
    d.more[EGF_DSP_UPDATE_RIGHT] = right;
    d.more[EGF_DSP_UPDATE_BOTTOM] = bottom;
    auto t0 = std::chrono::steady_clock::now();
    EEL_DrwLayer(&gui, nullptr, layer.layer, &d);
    return Seconds(t0);
}

void RunLayer(const char* name, const Lines& l) {
    Layer layer = MakeLayer(l);
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    auto bm = os::bitmap::CreateBitmap(kW, kH, 1, 32, nullptr);
    auto old = gdi::SelectObject(dc, bm);
    gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
    // This figure is a single drawing, the first after the layer was built, whereas the comparison
    // further down takes the best of three.
    double ours = DrawLayer(layer, dc, 0, 0, kW - 1, kH - 1);
    double cairo = Cairo(l);
    std::printf("%-34s ours %.3f s  cairo %.3f s  ratio %.2f\n", name, ours, cairo, cairo > 0 ? ours / cairo : 0);
    // A tenth of the surface's area, in its corner and in its middle, best of three against
    // the full redraw's, beside the share of the segments that meet it.
    const int w = 632, h = 474;
    // 632 by 474 is 299,568 of 3,000,000 pixels. The middle rectangle starts at 684, 513.
    const int at[2][2] = {{0, 0}, {(kW - w) / 2, (kH - h) / 2}};
    for (const auto& corner : at) {
        double full = 1e30, part = 1e30;
        for (int i = 0; i < 3; ++i) {
            // Full and partial redraws alternate, so a slow spell of the machine is likelier to
            // touch both than one alone.
            full = std::min(full, DrawLayer(layer, dc, 0, 0, kW - 1, kH - 1));
            part = std::min(part, DrawLayer(layer, dc, corner[0], corner[1], corner[0] + w - 1, corner[1] + h - 1));
        }
        // Counts segments whose bounding box overlaps the rectangle, ignoring line width. It can
        // exceed the true crossings: for the corner rectangle, a segment from 640, 470 to 625, 490
        // is counted although it passes just outside.
        size_t meet = 0, all = 0;
        for (const auto& run : l.runs)
            for (size_t i = 1; i < run.size(); ++i, ++all)
                meet += std::max(run[i - 1].x, run[i].x) >= corner[0] && std::min(run[i - 1].x, run[i].x) < corner[0] + w &&
                        std::max(run[i - 1].y, run[i].y) >= corner[1] && std::min(run[i - 1].y, run[i].y) < corner[1] + h;
        std::printf("  10%% rect at %4d,%4d             full %.3f s  rect %.3f s  share %.1f%% (segments meeting it %.1f%%)\n",
                    corner[0], corner[1], full, part, 100.0 * part / full, 100.0 * double(meet) / double(all));
    }
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    OBJ_DestroyObjectTrace(layer.layer, __FILE__, __LINE__);   // its view owns the map
}

} // namespace

// "layer": the layer drawing only.
int main(int argc, char** argv) {
    bool layerOnly = argc > 1 && std::string(argv[1]) == "layer";
    // Six points give 5 segments a run, 500,000 in all, against 1,000,000 in the single long run.
    // The same two sets serve both halves, so their figures can be compared.
    Lines many = Make(100000, 6, 40, 1), one = Make(1, 1000001, 6, 2);
    if (!layerOnly) {
        Run("1e5 dashed 3-pixel polylines", many);
        Run("one dashed polyline, 1e6 segments", one);
    }
    // The registry and hooks are needed only by the half that creates layer objects, so they are
    // set up after the direct strokes.
    OBJ_ResetRegistry();
    DOC_InstallObjectHooks();
    RunLayer("layer: 1e5 dashed polylines", many);
    RunLayer("layer: one polyline, 1e6 segments", one);
    return 0;
}
