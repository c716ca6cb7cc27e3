// 20,000 lines and 50-point polylines (caps, dash styles 0-4 and a custom dash) through the
// renderer into a 1920 x 1080 32-bit context, anti-aliased, beside cairo stroking the same
// device paths with the same pens; the engine's own aliased drawing printed beside. Then
// 20,000 filled polygons (solid, hatch, linear gradient; a tenth with holes) and 5,000
// ellipses and pies beside cairo filling and stroking the same device paths.
// Then 5,000 closed paths of mixed members, a tenth dashed, beside cairo.
// Then 50 colour pastes beside the engine's own paste drawing.
// Usage: nve_bench [shapes|paths|pastes]   ("shapes": the polygons, ellipses and pies alone;
// "paths": the paths and pastes; "pastes": the pastes alone)
// The two sides take turns over tenths of each list of elements, so that a burst of load on the
// machine falls on both. NVE_BENCH_SUM set in the environment first draws the renderer's lines,
// then its shapes, alone (untimed) and prints a hash of its pixels after each, so that two builds
// can be checked to draw the same.
#include "ObjectBuilder.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/style.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/egf_gui.h"
#include "vx/pil_paint.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace gdi = os::gdi;

namespace {

constexpr int kW = 1920, kH = 1080, kCount = 20000, kPoints = 50;
constexpr size_t kTurns = 10;   // the sides take turns over this many parts of each list

// A steady clock is used because a change of the system time must not disturb a measurement.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Writes the lowest byte first: 0xFF0000 becomes 00 00 FF 00. The buffer is not grown, so it must
// already reach at + 4 bytes.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The hatch cell of the cross style as cairo's peer pattern, on the device grid.
cairo_pattern_t* CrossHatch() {
    // The cell is black in its top row and left column and white elsewhere, so repeating it every
    // 8 pixels gives a grid.
    cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_flush(cell);
    unsigned char* data = cairo_image_surface_get_data(cell);
    int stride = cairo_image_surface_get_stride(cell);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint32_t v = (y == 0 || x == 0) ? 0xFF000000u : 0xFFFFFFFFu;
            std::memcpy(data + y * stride + 4 * x, &v, 4);
        }
    cairo_surface_mark_dirty(cell);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(cell);
    cairo_surface_destroy(cell);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    return p;
}

// One test element together with the device points it was built from, so that both renderers draw
// the same geometry. fill is 0 for solid, 1 for hatch and 2 for gradient. The element is released
// with EEL_FreeObject at the end of ShapeBench, not by the struct.
struct Shape {
    EEL_OBJECT* e;
    std::vector<std::vector<MPL_Point>> rings;   // device points; one for an ellipse's centre and corner
    int fill;
    bool pie;
    double from, to;   // pie angles, degrees
};

// Polygons, ellipses and pies: renderer, then cairo with the same device paths and brushes.
void ShapeBench(gdi::HDC, COM_GUI& gui, void* pixels, MPL_Map* map, SEL_DSP& dsp) {
    DOC_StyleRecord styles{};
    for (auto& l : styles.lists) l = STYLE_Create();
    // Style records are built as raw bytes at the offsets their readers expect, and the number
    // returned by STYLE_Append is what the elements carry to find them.
    std::vector<uint8_t> fill(64, 0);
    Put32(fill, 8, 1);
    fill[32] = fill[33] = fill[60] = 255;
    int32_t fillNo = STYLE_Append(styles.lists[nve::kFillList], 64, fill.data());
    std::vector<uint8_t> gradient(204, 0);
    float id[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(gradient.data(), id, 24);
    gradient[25] = 2;
    gradient[27] = gradient[28] = 255;
    // The two colours have red in the lowest byte, so these are red and blue, like the colour
    // stops of the cairo gradient.
    Put32(gradient, 44, 0xFF);
    Put32(gradient, 48, 0xFF0000);
    int32_t gradientNo = STYLE_Append(styles.lists[nve::kGradientList], 204, gradient.data());
    std::vector<uint8_t> pie(52, 0);
    Put32(pie, 4, 1);
    Put32(pie, 8, 1);
    pie[36] = pie[37] = 255;
    int32_t pieNo = STYLE_Append(styles.lists[nve::kLineStyleList], 52, pie.data());

    // A fixed seed repeats the same shapes on each run of one build. The margin of 50 pixels
    // exceeds the largest radius of 40, so nothing reaches past the bitmap's edge.
    std::mt19937 rng(153);
    std::uniform_int_distribution<int> X(50, kW - 51), Y(50, kH - 51), R(10, 40);
    std::vector<Shape> polygons, round;
    auto work = [&](MPL_Point d) {
        EEL_POINT w;
        MPL_PT_DISPtoXWORK(&d, &w, map);
        return w;
    };
    for (int i = 0; i < kCount; ++i) {
        int cx = X(rng), cy = Y(rng), r = R(rng);
        Shape s{EEL_AllocObject(EEL_TYPE_POLYGON), {}, int(i % 3), false, 0, 0};
        std::vector<MPL_Point> outer;
        for (int k = 0; k < 10; ++k) {
            // Ten corners at steps of 36 degrees with alternating radii make a five-pointed star:
            // r 20 gives 20 and 12.
            double t = 2 * M_PI * k / 10, q = k & 1 ? r * 0.6 : r;
            outer.push_back({cx + int(q * std::cos(t)), cy + int(q * std::sin(t))});
        }
        s.rings.push_back(outer);
        // A tenth of the stars get a square hole: r 20 gives a square from 5 pixels left of and
        // above the centre to 5 right and below.
        if (i % 10 == 0) s.rings.push_back({{cx - r / 4, cy - r / 4}, {cx + r / 4, cy - r / 4}, {cx + r / 4, cy + r / 4}, {cx - r / 4, cy + r / 4}});
        EEL_POLYGON& p = s.e->u.polygon;
        size_t n = 0;
        for (auto& ring : s.rings) n += ring.size();
        p.points = static_cast<EEL_POINT*>(RMM_CallocName(n, sizeof(EEL_POINT), __FILE__, __LINE__));
        size_t at = 0;
        for (auto& ring : s.rings)
            for (auto& q : ring) p.points[at++] = work(q);
        p.pointCount = uint32_t(n);
        // Only stars with a hole get part sizes, which sends them down PolygonFactory's path
        // route, while the others are drawn from a plain point list. The sizes 10 and 4 have to
        // add up to pointCount.
        if (s.rings.size() > 1) {
            p.partSizes = static_cast<uint16_t*>(RMM_CallocName(2, sizeof(uint16_t), __FILE__, __LINE__));
            p.partSizes[0] = 10;
            p.partSizes[1] = 4;
            p.partCount = 2;
            p.fillRule = 1;
        }
        // Widths are stored as world units divided by 4096; this one is a single pixel.
        p.area.width.value = MPL_SC_DISPtoXWORK(1, map) / 4096.0;
        p.area.lineColour = 0xFFFFFF;
        p.area.fillColour = 0xFF;
        // The low four bits are the fill kind: 1 solid, 4 hatch, 9 linear gradient. The join bits
        // stay 0.
        p.area.areaFlags = s.fill == 0 ? 1 : s.fill == 1 ? 4 : 9;
        p.hatchStyle = 304;
        // Closed, with straight edges: the lowest two bits give closedKind 1 and the next two
        // curveKind 0.
        p.curveFlags = 1;
        p.dashScale = 1.0;
        // The same gradient number in both places makes PolygonFactory use one gradient for fill
        // and outline. The two extra points mark the left and right end of the star's circle.
        if (s.fill == 2) {
            p.rendererWord = uint32_t(fillNo);
            p.open5 = p.open6 = uint32_t(gradientNo);
            p.extraPoints = static_cast<EEL_POINT*>(RMM_CallocName(2, sizeof(EEL_POINT), __FILE__, __LINE__));
            p.extraPoints[0] = work({cx - r, cy});
            p.extraPoints[1] = work({cx + r, cy});
            p.extraPointCount = 2;
        }
        polygons.push_back(std::move(s));
    }
    for (int i = 0; i < kCount / 4; ++i) {
        int cx = X(rng), cy = Y(rng), rx = R(rng), ry = R(rng);
        bool isPie = i & 1;
        // The single ring is not an outline here but the centre and one corner of the surrounding
        // box. Pies are the odd numbers: i = 1 runs from 1 to 97 degrees.
        Shape s{EEL_AllocObject(isPie ? EEL_TYPE_ARC : EEL_TYPE_ELLIPSE), {{{cx, cy}, {cx + rx, cy + ry}}}, 0, isPie,
                double(i % 360), double((i * 7 + 90) % 360)};
        if (isPie) {
            EEL_ARC& a = s.e->u.arc;
            a.centre = work({cx, cy});
            EEL_POINT k = work({cx + rx, cy + ry});
            // Radii are lengths, and the world axes need not run the same way as the device axes,
            // hence the absolute values.
            a.radius = {std::abs(k.x - a.centre.x), std::abs(k.y - a.centre.y)};
            // Angles are stored in millionths of a degree: 97 degrees is 97,000,000.
            a.startAngle = int32_t(s.from * 1e6);
            a.endAngle = int32_t(s.to * 1e6);
            a.line.width.value = MPL_SC_DISPtoXWORK(1, map) / 4096.0;
            a.line.colour = 0xFFFFFF;
            a.dashScale = 1.0;
            a.rendererWord = uint32_t(pieNo);
        } else {
            EEL_ELLIPSE& el = s.e->u.ellipse;
            el.centre = work({cx, cy});
            el.corner = work({cx + rx, cy + ry});
            el.area.width.value = MPL_SC_DISPtoXWORK(1, map) / 4096.0;
            el.area.lineColour = 0xFFFFFF;
            el.area.fillColour = 0xFF;
            el.area.areaFlags = 1;
            el.dashScale = 1.0;
        }
        round.push_back(std::move(s));
    }
    auto ours = [&](std::vector<Shape>& list, size_t from, size_t to) {
        double t0 = Now();
        for (size_t i = from; i < to; ++i)
            NVE_DrawObjects(&gui, list[i].e, &styles, nullptr, nullptr, 0, nullptr, map, &dsp, nullptr, 0);
        return Now() - t0;
    };
    if (getenv("NVE_BENCH_SUM")) {
        // The bitmap is cleared before the drawing, so that the hash depends on the renderer
        // alone, and again after it, so that the timed run starts on an empty bitmap.
        std::memset(pixels, 0, size_t(kW) * kH * 4);
        ours(polygons, 0, polygons.size());
        ours(round, 0, round.size());
        uint64_t h = 1469598103934665603ull;
        // Each byte is mixed in by xor and then multiplied through, so the hash depends on the
        // order of the bytes as well as on their values.
        for (size_t i = 0; i < size_t(kW) * kH * 4; ++i) h = (h ^ static_cast<uint8_t*>(pixels)[i]) * 1099511628211ull;
        std::printf("shapes sum %016llx\n", (unsigned long long)h);
        std::memset(pixels, 0, size_t(kW) * kH * 4);
    }

    // cairo draws into the same memory as the renderer, so it is flushed at the end of each of its
    // turns before the renderer writes there again.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), CAIRO_FORMAT_RGB24, kW, kH, kW * 4);
    cairo_pattern_t* hatch = CrossHatch();
    auto peerPolygon = [&](Shape& s) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        for (auto& ring : s.rings) {
            // In cairo whole numbers lie on the edges between pixels; adding 0.5 moves the points
            // to pixel centres, so a level line one pixel wide covers whole pixels.
            cairo_move_to(cr, ring[0].x + 0.5, ring[0].y + 0.5);
            for (size_t k = 1; k < ring.size(); ++k) cairo_line_to(cr, ring[k].x + 0.5, ring[k].y + 0.5);
            cairo_close_path(cr);
        }
        if (s.fill == 0) cairo_set_source_rgb(cr, 1, 0, 0);
        else if (s.fill == 1) cairo_set_source(cr, hatch);
        else {
            const MPL_Point& c = s.rings[0][0];
            cairo_pattern_t* g = cairo_pattern_create_linear(c.x - 80, c.y, c.x + 80, c.y);
            cairo_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
            cairo_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
            cairo_pattern_set_extend(g, CAIRO_EXTEND_REPEAT);
            cairo_set_source(cr, g);
            cairo_pattern_destroy(g);
        }
        // Filling must keep the path, because the outline is stroked from the same one.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_destroy(cr);
    };
    auto peerRoundShape = [&](Shape& s) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        const MPL_Point &c = s.rings[0][0], &k = s.rings[0][1];
        double rx = std::abs(k.x - c.x), ry = std::abs(k.y - c.y);
        // A unit circle is stretched to the two radii. The path keeps its shape once added, and
        // restoring the matrix before the stroke keeps the pen one pixel wide instead of scaling
        // it with the radii.
        cairo_save(cr);
        cairo_translate(cr, c.x + 0.5, c.y + 0.5);
        cairo_scale(cr, rx, ry);
        if (s.pie) {
            cairo_move_to(cr, 0, 0);
            // cairo's angles grow clockwise on a bitmap whose y axis points down. Negating them
            // and using the negative arc runs the pie anticlockwise: 1 to 97 degrees becomes -1 to
            // -97.
            cairo_arc_negative(cr, 0, 0, 1, -s.from * M_PI / 180, -s.to * M_PI / 180);
            cairo_close_path(cr);
        } else {
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        }
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_destroy(cr);
    };
    // The two sides take turns over tenths of each list, so that a burst of load falls on both.
    auto turns = [&](std::vector<Shape>& list, auto peer, double& oursTime, double& peerTime) {
        oursTime = peerTime = 0;
        // Rounded up, so that there are never more than kTurns parts: 5,000 elements give steps of
        // 500, and the last part is cut to what is left.
        const size_t step = (list.size() + kTurns - 1) / kTurns;
        for (size_t from = 0; from < list.size(); from += step) {
            const size_t to = std::min(list.size(), from + step);
            oursTime += ours(list, from, to);
            double t0 = Now();
            for (size_t i = from; i < to; ++i) peer(list[i]);
            // The flush is inside the timed stretch so that work cairo has put off is counted.
            cairo_surface_flush(surface);
            peerTime += Now() - t0;
        }
    };
    double oursPolygons, peerPolygons, oursRound, peerRound;
    turns(polygons, peerPolygon, oursPolygons, peerPolygons);
    turns(round, peerRoundShape, oursRound, peerRound);
    cairo_pattern_destroy(hatch);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    std::printf("nve_bench: %d polygons, renderer %.3f s, cairo %.3f s, ours/cairo %.2f\n", kCount, oursPolygons,
                peerPolygons, oursPolygons / peerPolygons);
    std::printf("nve_bench: %d ellipses and pies, renderer %.3f s, cairo %.3f s, ours/cairo %.2f\n", kCount / 4,
                oursRound, peerRound, oursRound / peerRound);
    for (Shape& s : polygons) EEL_FreeObject(s.e);
    for (Shape& s : round) EEL_FreeObject(s.e);
    for (auto& l : styles.lists) STYLE_Destroy(l);
}

// Paths of a line, a five-point polyline and an ellipse, closed, filled and outlined (a tenth
// dashed), beside cairo filling and stroking the same device paths.
void PathBench(COM_GUI& gui, void* pixels, MPL_Map* map, SEL_DSP& dsp) {
    constexpr int kPaths = 5000;
    DOC_StyleRecord styles{};
    for (auto& l : styles.lists) l = STYLE_Create();
    // Builds a path record and returns its number. The two records made below differ only in the
    // line style at byte 24.
    auto style = [&](uint32_t lineStyle) {
        std::vector<uint8_t> b(64, 0);
        double value = MPL_SC_DISPtoXWORK(1, map) / 4096.0, scale = 1.0;
        std::memcpy(&b[8], &value, 8);
        Put32(b, 16, 0xFFFFFF);
        Put32(b, 20, 0xFF);
        Put32(b, 24, lineStyle);
        Put32(b, 28, 1);
        std::memcpy(&b[56], &scale, 8);
        return STYLE_Append(styles.lists[nve::kPathList], 64, b.data());
    };
    // Style 7 has to equal dash.id, since the pattern is looked up by that number.
    int32_t solid = style(0), dashed = style(7);
    CFG_DashRecord dash{};
    dash.id = 7;
    dash.unit = 14;
    dash.count = 2;
    // Positive lengths are drawn and negative ones are gaps: 4 on and 2 off, the same as cairo's
    // dash list below.
    dash.lengths[0] = 4;
    dash.lengths[1] = -2;
    std::mt19937 rng(154);
    std::uniform_int_distribution<int> X(60, kW - 61), Y(60, kH - 61), R(10, 40);
    auto work = [&](MPL_Point d) {
        EEL_POINT w;
        MPL_PT_DISPtoXWORK(&d, &w, map);
        return w;
    };
    // c is the ellipse's centre and r its two half axes, not a point.
    struct Path {
        EEL_OBJECT* e;
        std::vector<MPL_Point> line;   // the line's two points, then the polyline's
        MPL_Point c, r;
        bool dashed;
    };
    std::vector<Path> paths;
    for (int i = 0; i < kPaths; ++i) {
        int cx = X(rng), cy = Y(rng), r = R(rng);
        // r 30 puts the ellipse's centre 30 pixels right of cx, with half axes of 15 and 10.
        Path p{EEL_AllocObject(EEL_TYPE_PATH), {}, {cx + r, cy}, {r / 2, r / 3}, i % 10 == 0};
        p.e->u.path.styleNumber = uint32_t(p.dashed ? dashed : solid);
        p.e->u.path.field = 1;
        EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_LINE);
        // The line ends where the polyline starts, so the two members follow one another as a
        // single outline.
        p.line = {{cx - r, cy + r}, {cx - r, cy - r}};
        l->u.line.start = work(p.line[0]);
        l->u.line.end = work(p.line[1]);
        EEL_AppendObject(p.e, l);
        EEL_OBJECT* pl = EEL_AllocObject(EEL_TYPE_POLYLINE);
        pl->u.polyline.points = static_cast<EEL_POINT*>(RMM_CallocName(5, sizeof(EEL_POINT), __FILE__, __LINE__));
        for (int k = 0; k < 5; ++k) {
            // A zigzag across the shape's width: r 30 gives x offsets of -30, -15, 0, 15 and 30,
            // with y alternating between 30 and 20 above the centre.
            MPL_Point q{cx - r + k * r / 2, cy - r + (k & 1) * r / 3};
            p.line.push_back(q);
            pl->u.polyline.points[k] = work(q);
        }
        pl->u.polyline.pointCount = 5;
        EEL_AppendObject(p.e, pl);
        EEL_OBJECT* el = EEL_AllocObject(EEL_TYPE_ELLIPSE);
        el->u.ellipse.centre = work(p.c);
        el->u.ellipse.corner = work({p.c.x + p.r.x, p.c.y + p.r.y});
        el->u.ellipse.rotation = 0;
        EEL_AppendObject(p.e, el);
        paths.push_back(std::move(p));
    }
    auto ours = [&](size_t from, size_t to) {
        double t0 = Now();
        for (size_t i = from; i < to; ++i)
            NVE_DrawObjects(&gui, paths[i].e, &styles, &dash, nullptr, 0, nullptr, map, &dsp, nullptr, 0);
        return Now() - t0;
    };
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), CAIRO_FORMAT_RGB24, kW, kH, kW * 4);
    auto peer = [&](const Path& p) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_move_to(cr, p.line[0].x, p.line[0].y);
        for (size_t k = 1; k < p.line.size(); ++k) cairo_line_to(cr, p.line[k].x, p.line[k].y);
        // Without a new sub-path cairo would draw a line from the polyline's end to the start of
        // the ellipse.
        cairo_new_sub_path(cr);
        cairo_save(cr);
        cairo_translate(cr, p.c.x, p.c.y);
        cairo_scale(cr, p.r.x, p.r.y);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        if (p.dashed) {
            const double d[2] = {4, 2};
            cairo_set_dash(cr, d, 2, 0);
        }
        cairo_stroke(cr);
        cairo_destroy(cr);
    };
    double oursTime = 0, peerTime = 0;
    const size_t step = (paths.size() + kTurns - 1) / kTurns;
    for (size_t from = 0; from < paths.size(); from += step) {
        const size_t to = std::min(paths.size(), from + step);
        oursTime += ours(from, to);
        double t0 = Now();
        for (size_t i = from; i < to; ++i) peer(paths[i]);
        cairo_surface_flush(surface);
        peerTime += Now() - t0;
    }
    cairo_surface_destroy(surface);
    std::printf("nve_bench: %d paths (a tenth dashed), renderer %.3f s, cairo %.3f s, ours/cairo %.2f\n", kPaths,
                oursTime, peerTime, oursTime / peerTime);
    for (Path& p : paths) EEL_FreeObject(p.e);
    for (auto& l : styles.lists) STYLE_Destroy(l);
}

// 50 colour pastes of 2,000 x 1,500 pixels, a tenth rotated, beside the engine's own paste
// drawing of the same elements.
void PasteBench(COM_GUI& gui, void* pixels, MPL_Map* map, SEL_DSP& dsp) {
    constexpr int kPastes = 50, kRW = 2000, kRH = 1500;
    std::vector<EEL_OBJECT*> pastes;
    SEL_BMAP* b = SEL_BMAP_Alloc(kRW, kRH, 32, 1, 0, 16777216);
    if (!b) return;
    for (int y = 0; y < kRH; ++y)
        for (int x = 0; x < kRW; ++x) {
            uint8_t* q = b->pixels + size_t(y) * b->rowBytes + 3 * size_t(x);
            // Low bytes of x, y and their xor give a texture that repeats every 256 pixels, with
            // detail in both directions.
            q[0] = uint8_t(x), q[1] = uint8_t(y), q[2] = uint8_t(x ^ y);
        }
    std::mt19937 rng(1540);
    // Each paste covers 600 by 450 pixels, so the largest x is 1320 and its right edge falls on
    // column 1919, the last one; likewise 630 and row 1079.
    std::uniform_int_distribution<int> X(0, kW - 600), Y(0, kH - 450);
    for (int i = 0; i < kPastes; ++i) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PASTE);
        EEL_PASTE& p = e->u.paste;
        int x = X(rng), y = Y(rng);
        MPL_Point a{x, y}, z{x + 599, y + 449};
        EEL_POINT wa, wz;
        MPL_PT_DISPtoXWORK(&a, &wa, map);
        MPL_PT_DISPtoXWORK(&z, &wz, map);
        p.rect = {wa.x, wz.x, wa.y, wz.y};
        p.colour = 0xFFFFFF;
        p.rotation = i % 10 == 0 ? 300 : 0;
        // A failed conversion drops that paste, so the count printed at the end is the number
        // really drawn.
        if (PIL_BMAPToRSL(b, &p.raster) != 0) {
            EEL_FreeObject(e);
            continue;
        }
        SEL_CLOR* c = SEL_CLOR_Alloc(0);
        if (c) c->bits = 24;
        p.colourTable = c;
        pastes.push_back(e);
    }
    SEL_BMAP_Free(b);
    auto sum = [&] {
        uint64_t h = 0;
        for (size_t i = 0; i < size_t(kW) * kH; ++i) h += static_cast<uint32_t*>(pixels)[i] != 0xFFFFFFu;
        return h;
    };
    double oursTime = 0, peerTime = 0;
    uint64_t oursInk = 0, peerInk = 0;
    for (size_t i = 0; i < pastes.size(); ++i) {
        // The bitmap is reset before each side draws, outside the timed stretch, so neither finds
        // the other's pixels and the clearing is not measured.
        std::memset(pixels, 0xFF, size_t(kW) * kH * 4);
        double t0 = Now();
        NVE_DrawObjects(&gui, pastes[i], nullptr, nullptr, nullptr, 0, nullptr, map, &dsp, nullptr, 0);
        oursTime += Now() - t0;
        oursInk += sum();
        std::memset(pixels, 0xFF, size_t(kW) * kH * 4);
        t0 = Now();
        EGF_DrwPaste(&gui, pastes[i], nullptr, map, &dsp, 0);
        peerTime += Now() - t0;
        peerInk += sum();
    }
    std::printf("nve_bench: %zu pastes of %d x %d (a tenth rotated), renderer %.3f s, engine %.3f s, ours/engine %.2f"
                " (pixels drawn: ours %llu, engine %llu)\n",
                pastes.size(), kRW, kRH, oursTime, peerTime, oursTime / peerTime, (unsigned long long)oursInk,
                (unsigned long long)peerInk);
    for (EEL_OBJECT* e : pastes) EEL_FreeObject(e);
}

} // namespace

int main(int argc, char** argv) {
    // "shapes": the polygons, ellipses and pies alone.
    const bool shapesOnly = argc > 1 && std::strcmp(argv[1], "shapes") == 0;
    const bool pastesOnly = argc > 1 && std::strcmp(argv[1], "pastes") == 0;
    // The pastes mode counts as a narrower form of the paths mode: it also skips the lines and
    // shapes, and then PathBench as well.
    const bool pathsOnly = (argc > 1 && std::strcmp(argv[1], "paths") == 0) || pastesOnly;
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // The system settings carry the renderer's started flag while it runs; the flag is cleared
    // again after NVE_Shutdown.
    if (!sys || !(sys->vectorRendererStarted = NVE_Startup())) {
        std::fprintf(stderr, "nve_bench: the renderer did not start\n");
        return 1;
    }
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    os::bitmap::BitmapInfoHeader header;
    header.width = kW;
    // A negative height makes a top-down bitmap, so row 0 is the top one, as in a cairo image
    // surface over the same memory.
    header.height = -kH;
    header.bitCount = 32;
    void* pixels = nullptr;
    auto bm = os::bitmap::CreateDIBSection(dc, &header, nullptr, os::bitmap::DIB_RGB_COLORS, &pixels);
    auto old = gdi::SelectObject(dc, bm);
    COM_GUI gui{};
    gui.dc = VXHANDLE(dc);
    MPL_Map* map = MPL_AllocMap();
    MPL_SetMap(1.0, 1.0, 0, 0, map);
    SEL_DSP dsp{};
    dsp.renderWord1 = dsp.renderWord2 = 1;
    dsp.more[EGF_DSP_UPDATE_RIGHT] = kW - 1;
    dsp.more[EGF_DSP_UPDATE_BOTTOM] = kH - 1;
    dsp.more[EGF_DSP_SMOOTHING] = 1;
    CFG_DashRecord dash{};
    dash.id = 7;
    dash.unit = 14;
    dash.count = 4;
    dash.lengths[0] = 12, dash.lengths[1] = -6, dash.lengths[2] = 3, dash.lengths[3] = -6;

    std::mt19937 rng(152);
    std::uniform_int_distribution<int> X(0, kW - 1), Y(0, kH - 1), step(-40, 40);
    std::vector<EEL_OBJECT*> elements;
    std::vector<std::vector<MPL_Point>> device;
    // Style and kind are tied together because 6 is even: single lines, the even numbers, get 0,
    // 248 and 250, while polylines get 247, 249 and 7.
    const uint32_t styles[6] = {0, 247, 248, 249, 250, 7};
    for (int i = 0; i < kCount; ++i) {
        bool poly = i & 1;
        int n = poly ? kPoints : 2;
        std::vector<MPL_Point> d(n);
        d[0] = {X(rng), Y(rng)};
        // A random walk of at most 40 pixels per axis and step; clamping keeps it on the bitmap.
        for (int k = 1; k < n; ++k) d[k] = {std::clamp(d[k - 1].x + step(rng), 0, kW - 1), std::clamp(d[k - 1].y + step(rng), 0, kH - 1)};
        std::vector<EEL_POINT> w(n);
        for (int k = 0; k < n; ++k) MPL_PT_DISPtoXWORK(&d[k], &w[k], map);
        EEL_OBJECT* e = EEL_AllocObject(poly ? EEL_TYPE_POLYLINE : EEL_TYPE_LINE);
        EEL_LineParms& lp = poly ? e->u.polyline.line : e->u.line.line;
        lp.width.unit = 0;
        lp.width.value = MPL_SC_DISPtoXWORK(1 + i % 3, map) / 4096.0;
        lp.colour = 0xFFFFFF;
        lp.lineStyle = styles[i % 6];
        // The cap code sits from bit 3 up and changes every six elements, so each style occurs
        // with both caps: i 0 to 5 get code 1, which cairo matches with butt ends, and 6 to 11 get
        // 0, matched with round ones.
        lp.lineFlags = uint32_t((i / 6) % 2 ? 0 : 1) << 3;
        if (poly) {
            e->u.polyline.points = static_cast<EEL_POINT*>(RMM_CallocName(n, sizeof(EEL_POINT), __FILE__, __LINE__));
            for (int k = 0; k < n; ++k) e->u.polyline.points[k] = w[k];
            e->u.polyline.pointCount = uint32_t(n);
            e->u.polyline.dashScale = 1.0;
        } else {
            e->u.line.start = w[0];
            e->u.line.end = w[1];
            e->u.line.dashScale = 1.0;
        }
        elements.push_back(e);
        device.push_back(d);
    }

    // The other modes drop the lines here, and the loops below then run over empty lists.
    if (shapesOnly || pathsOnly) {
        for (EEL_OBJECT* e : elements) EEL_FreeObject(e);
        elements.clear();
        device.clear();
    }
    auto oursLines = [&](size_t from, size_t to) {
        double t0 = Now();
        for (size_t i = from; i < to; ++i)
            NVE_DrawObjects(&gui, elements[i], nullptr, &dash, nullptr, 0, nullptr, map, &dsp, nullptr, 0);
        return Now() - t0;
    };
    if (getenv("NVE_BENCH_SUM")) {
        std::memset(pixels, 0, size_t(kW) * kH * 4);
        oursLines(0, elements.size());
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < size_t(kW) * kH * 4; ++i) h = (h ^ static_cast<uint8_t*>(pixels)[i]) * 1099511628211ull;
        std::printf("lines sum %016llx\n", (unsigned long long)h);
        std::memset(pixels, 0, size_t(kW) * kH * 4);
    }

    // cairo over the same pixels with the same pens and dash lengths, the two sides taking
    // turns over tenths of the elements.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), CAIRO_FORMAT_RGB24, kW, kH, kW * 4);
    auto peerLine = [&](size_t i) {
        // One cairo context per element, as each renderer call opens its own.
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, double(1 + i % 3));
        cairo_set_line_cap(cr, (i / 6) % 2 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        int st = int(i % 6);
        // The first rows are in multiples of the line width, as GDI+ dash styles are, and the last
        // is in pixels. Element 7 has row 1 and width 2, so 6 on and 2 off.
        static const double dashes[6][4] = {{0}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1}, {12, 6, 3, 6}};
        static const int counts[6] = {0, 2, 2, 4, 4, 4};
        double w = double(1 + i % 3);
        if (st) {
            double d[4];
            for (int k = 0; k < counts[st]; ++k) d[k] = dashes[st][k] * (st == 5 ? 1 : w);
            cairo_set_dash(cr, d, counts[st], 0);
        }
        const auto& p = device[i];
        cairo_move_to(cr, p[0].x + 0.5, p[0].y + 0.5);
        for (size_t k = 1; k < p.size(); ++k) cairo_line_to(cr, p[k].x + 0.5, p[k].y + 0.5);
        cairo_stroke(cr);
        cairo_destroy(cr);
    };
    double ours = 0, peer = 0;
    // An empty list gives a step of 0, which does not matter because the loop is then not entered.
    const size_t part = (elements.size() + kTurns - 1) / kTurns;
    for (size_t from = 0; from < elements.size(); from += part) {
        const size_t to = std::min(elements.size(), from + part);
        ours += oursLines(from, to);
        double t0 = Now();
        for (size_t i = from; i < to; ++i) peerLine(i);
        cairo_surface_flush(surface);
        peer += Now() - t0;
    }
    cairo_surface_destroy(surface);

    // Smoothing is off for the engine's own line drawing only and is switched on again before the
    // shape, path and paste runs.
    dsp.more[EGF_DSP_SMOOTHING] = 0;
    double t0 = Now();
    for (EEL_OBJECT* e : elements) {
        if (EGF_GetObjectClass(e) == EEL_CLASS_LINE) EGF_DrwLine(&gui, e, &dash, nullptr, map, &dsp, 0);
        else EGF_DrwPolyline(&gui, e, &dash, nullptr, map, &dsp, 0);
    }
    double engine = Now() - t0;

    if (!shapesOnly && !pathsOnly)
        std::printf("nve_bench: %d elements, renderer %.3f s, cairo %.3f s, ours/cairo %.2f; engine aliased %.3f s\n",
                kCount, ours, peer, ours / peer, engine);
    for (EEL_OBJECT* e : elements) EEL_FreeObject(e);
    dsp.more[EGF_DSP_SMOOTHING] = 1;
    if (!pathsOnly) ShapeBench(dc, gui, pixels, map, dsp);
    if (!pastesOnly) PathBench(gui, pixels, map, dsp);
    // A copy takes the scale changes, so they stay confined to the pastes.
    SEL_DSP pasteDsp = dsp;
    pasteDsp.scale = pasteDsp.aspect = 1.0;
    PasteBench(gui, pixels, map, pasteDsp);
    MPL_FreeMap(map);
    // GDI does not delete a bitmap that is still selected into a context, so the old one goes back
    // first.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    NVE_Shutdown();
    sys->vectorRendererStarted = 0;
    return 0;
}
