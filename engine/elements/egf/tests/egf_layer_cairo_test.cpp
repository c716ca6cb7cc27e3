// A layer of area elements drawn by the layer drawing beside cairo (antialias none) drawing
// the same shapes, judged by ImageMagick's compare on the ink of both pictures.
#include "eelint.h"
#include "document/doc/tests/docfixture.h"
#include "egf_layer_canvas_fixture.h"
#include "os/gdi.h"
#include "vx/egf_draw.h"
#include "vx/egf_shapes.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef VX_HAVE_CAIRO
#include <cairo.h>
#endif

namespace gdi = os::gdi;

namespace {

constexpr int kW = 400, kH = 300;
constexpr double kDeg = M_PI / 180.0;

struct P {
    double x, y;
};

bool WritePgm(const std::string& path, const std::vector<uint8_t>& ink) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P5 %d %d 255\n", kW, kH);
    for (uint8_t v : ink) fputc(v ? 0 : 255, f);
    fclose(f);
    return true;
}

// Pixels on either side of an ink boundary.
size_t EdgePixels(const std::vector<uint8_t>& ink) {
    size_t n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t v = ink[size_t(y) * kW + x];
            bool edge = false;
            const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (auto& o : d) {
                int nx = x + o[0], ny = y + o[1];
                if (nx >= 0 && ny >= 0 && nx < kW && ny < kH && ink[size_t(ny) * kW + nx] != v) edge = true;
            }
            n += edge;
        }
    return n;
}

long CompareAE(const std::string& a, const std::string& b) {
    std::string cmd = "compare -metric AE -fuzz 1% " + a + " " + b + " null: 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[256] = {};
    size_t got = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    buf[got] = 0;
    return got ? std::strtol(buf, nullptr, 10) : -1;
}

struct LineLayer {
    struct Arrow {
        P tail, tip, tipWing[2], tailWing[2];
        uint32_t heads;
    };
    CFG_DashRecord* dash = nullptr;
    std::vector<P> wide, dashed;
    std::vector<EEL_POINT> keep[2];
    Arrow arrows[2];
};

class LayerAgainstCairo : public LayerCanvasTest<kW, kH> {
protected:
    void SetUp() override {
        DocTest::SetUp();
        EEL_InstallCoreHooksForTests();
        OpenCanvas(0.1);   // ten work units a pixel
    }
    EEL_POINT X(double x, double y) const {
        return {int32_t(std::lround(x * 40960.0)), int32_t(std::lround(y * 40960.0))};
    }
    P D(const EEL_POINT& p) const {
        MPL_Point in{p.x, p.y}, out{};
        MPL_PT_XWORKtoDISP(&in, &out, map);
        return {double(out.x), double(out.y)};
    }
    P DF(const EEL_POINT& p) const {
        MPL_Point in{p.x, p.y};
        MPL_FPoint out{};
        MPL_PT_XWORKtoDISPF(&in, &out, map);
        return {out.x, out.y};
    }
    EEL_OBJECT* Polygon(const std::vector<std::vector<P>>& parts, uint32_t fillStyle, uint32_t fillRule,
                        uint32_t lineStyle, double width) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
        std::vector<EEL_POINT> pts;
        std::vector<uint16_t> sizes;
        for (auto& part : parts) {
            for (const P& q : part) pts.push_back(X(q.x, q.y));
            sizes.push_back(uint16_t(part.size()));
        }
        EEL_POLYGON& g = e->u.polygon;
        g.points = static_cast<EEL_POINT*>(RMM_AllocName(pts.size(), sizeof(EEL_POINT), VX_HERE));
        memcpy(g.points, pts.data(), pts.size() * sizeof(EEL_POINT));
        g.pointCount = uint32_t(pts.size());
        if (parts.size() > 1) {
            g.partSizes = static_cast<uint16_t*>(RMM_AllocName(sizes.size(), sizeof(uint16_t), VX_HERE));
            memcpy(g.partSizes, sizes.data(), sizes.size() * sizeof(uint16_t));
            g.partCount = uint32_t(sizes.size());
        }
        g.area.width = {14, 0, width};
        g.area.lineColour = g.area.fillColour = 0xFFFFFF;
        g.area.lineStyle = lineStyle;
        g.area.areaFlags = fillStyle;
        g.fillRule = fillRule;
        g.curveFlags = 1;
        EEL_AppendObject(d->root, e);
        EEL_CalcObjectMer(map, e);
        return e;
    }
    // A width-0 line across and down, a 5-pixel polyline with round caps and joins, a
    // polyline dashed 10 on, 5 off millimetres, 3-pixel arrows with closed, dot and diamond
    // heads, a 300 degree arc and a crossout.
    LineLayer AddLineLayer() {
        LineLayer out;
        CFG_DashRecord* dash = EGF_CreateDashRecord();
        dash->id = 9;
        dash->unit = MPL_UNIT_MM;
        dash->count = 2;
        dash->lengths[0] = 10;
        dash->lengths[1] = -5;
        if (d->dashTable) EGF_AppendDashRecord(static_cast<CFG_DashRecord*>(d->dashTable), dash);
        else d->dashTable = dash;
        auto lineParms = [](double px, uint32_t style, uint32_t cap, uint32_t join) {
            EEL_LineParms p{};
            p.width = {14, 0, px};
            p.colour = 0xFFFFFF;
            p.lineStyle = style;
            p.lineFlags = (cap << 3) | (join << 11);
            return p;
        };
        auto line = [&](P a, P b, double px) {
            EEL_OBJECT* e = EEL_AllocObject(5);
            e->u.line.start = X(a.x, a.y);
            e->u.line.end = X(b.x, b.y);
            e->u.line.line = lineParms(px, 0, 0, 0);
            e->u.line.penNumber = 0xFFFF;
            EEL_AppendObject(d->root, e);
            EEL_CalcObjectMer(map, e);
        };
        std::vector<EEL_POINT>* keep = out.keep;
        auto polyline = [&](int slot, const std::vector<P>& pts, double px, uint32_t style) {
            EEL_OBJECT* e = EEL_AllocObject(8);
            for (const P& q : pts) keep[slot].push_back(X(q.x, q.y));
            EEL_POLYLINE& p = e->u.polyline;
            p.points = static_cast<EEL_POINT*>(RMM_AllocName(keep[slot].size(), sizeof(EEL_POINT), VX_HERE));
            memcpy(p.points, keep[slot].data(), keep[slot].size() * sizeof(EEL_POINT));
            p.pointCount = uint32_t(pts.size());
            p.line = lineParms(px, style, 0, 0);
            p.penNumber = 0xFFFF;
            EEL_AppendObject(d->root, e);
            EEL_CalcObjectMer(map, e);
        };
        // Heads 8 pixels long and 8 wide on each side.
        LineLayer::Arrow arrows[2] = {{{30, 200}, {160, 200}, {{150, 192}, {150, 208}}, {{40, 192}, {40, 208}}, (2u << 3) | 3u},
                           {{30, 260}, {160, 260}, {{150, 252}, {150, 268}}, {{0, 0}, {0, 0}}, 4u << 3}};
        for (const LineLayer::Arrow& a : arrows) {
            EEL_OBJECT* e = EEL_AllocObject(7);
            EEL_ARROW& r = e->u.arrow;
            r.tail = X(a.tail.x, a.tail.y);
            r.tip = X(a.tip.x, a.tip.y);
            for (int i = 0; i < 2; ++i) {
                r.tipWings[i] = X(a.tipWing[i].x, a.tipWing[i].y);
                r.tailWings[i] = X(a.tailWing[i].x, a.tailWing[i].y);
            }
            r.width = {14, 0, 3};
            r.colour = 0xFFFFFF;
            r.arrowFlags = (a.heads & 7) ? 0x8000 : 0;
            r.headStyles = a.heads;
            r.penNumber = 0xFFFF;
            EEL_AppendObject(d->root, e);
            EEL_CalcObjectMer(map, e);
        }
        // Width 0: one pixel, axis-parallel.
        line({20, 20}, {380, 20}, 0);
        line({390, 30}, {390, 290}, 0);
        std::vector<P>& wide = out.wide;
        wide = {{30, 50}, {120, 50}, {160, 120}, {230, 60}};
        polyline(0, wide, 5, 0);
        std::vector<P>& dashed = out.dashed;
        dashed = {{30, 150}, {370, 150}, {370, 280}, {250, 280}};
        polyline(1, dashed, 1, uint32_t(dash->id));
        EEL_OBJECT* arc = EEL_AllocObject(4);
        arc->u.arc.centre = X(300, 80);
        arc->u.arc.radius = {X(40, 40).x, X(40, 40).y};
        arc->u.arc.startAngle = 0;
        arc->u.arc.endAngle = 300000000;
        arc->u.arc.line = lineParms(1, 0, 0, 0);
        arc->u.arc.penNumber = 0xFFFF;
        EEL_AppendObject(d->root, arc);
        EEL_CalcObjectMer(map, arc);
        EEL_OBJECT* cross = EEL_AllocObject(30);
        cross->u.crossout.stroke1[0] = X(190, 190);
        cross->u.crossout.stroke1[1] = X(227, 270);
        cross->u.crossout.stroke2[0] = X(227, 190);
        cross->u.crossout.stroke2[1] = X(190, 270);
        cross->u.crossout.line = lineParms(1, 0, 0, 0);
        cross->u.crossout.penNumber = 0xFFFF;
        EEL_AppendObject(d->root, cross);
        EEL_CalcObjectMer(map, cross);
        out.dash = dash;
        std::copy(std::begin(arrows), std::end(arrows), std::begin(out.arrows));
        return out;
    }
    std::vector<uint8_t> Ink() const {
        std::vector<uint8_t> v(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) v[size_t(y) * kW + x] = gdi::GetPixel(dc, x, y) != 0xFFFFFF;
        return v;
    }
};

#ifdef VX_HAVE_CAIRO

// Our dash pattern over a closed outline: stretched to whole repetitions of its length.
std::vector<double> Stretched(const std::vector<P>& part, double on, double off) {
    double n = 0;
    for (size_t i = 0; i < part.size(); ++i) {
        const P& a = part[i];
        const P& b = part[(i + 1) % part.size()];
        n += std::trunc(std::hypot(b.x - a.x, b.y - a.y));
    }
    double total = on + off, reps = std::trunc(n / total), f = reps > 0 ? (n / reps) / total : 1.0;
    // A dash keeps both its end pixels: one pixel more ink, one less gap.
    return {on * f + 1, off * f - 1};
}

TEST_F(LayerAgainstCairo, AreasMatchWithinTwoPercentOfTheEdges) {
    if (system("command -v compare >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick compare is not installed";
    // A dash style of 9 on, 6 off display pixels.
    CFG_DashRecord* dash = EGF_CreateDashRecord();
    dash->id = 7;
    dash->unit = 14;
    dash->count = 2;
    dash->lengths[0] = 9;
    dash->lengths[1] = -6;
    EGF_AppendDashRecord(static_cast<CFG_DashRecord*>(d->dashTable), dash);
    if (!d->dashTable) d->dashTable = dash;
    const uint32_t dashed = uint32_t(dash->id);   // the table numbers what it takes
    // Hatch pattern number 8 is a 45 degree family at 5 mm.
    HatchPattern* table = nullptr;
    for (int i = 0; i < 8; ++i) {
        HatchPattern filler{};
        snprintf(filler.name, sizeof filler.name, "FILL%d", i);
        EGF_AddHatchPattern(&table, &filler);
    }
    HatchPattern fam{};
    snprintf(fam.name, sizeof fam.name, "HATCH%d%d", 4, 5);
    fam.angle = 45;
    fam.spacing = 5;
    fam.offsetUnit = MPL_UNIT_MM;
    fam.penWidth = {14, 0, 1};
    fam.colour = 0xFFFFFF;
    ASSERT_EQ(EGF_AddHatchPattern(&table, &fam), 8);
    EGF_DestroyHatchTable(static_cast<HatchPattern*>(d->hatchTable));
    d->hatchTable = table;

    // A: three parts, one a hole, filled, with a 3-pixel dashed outline.
    std::vector<std::vector<P>> holed = {{{20, 20}, {140, 20}, {140, 140}, {20, 140}},
                                         {{50, 50}, {110, 50}, {110, 110}, {50, 110}},
                                         {{150, 30}, {190, 30}, {170, 80}}};
    Polygon(holed, 1, 1, dashed, 3);
    // B: a star filled by winding, thin solid outline.
    std::vector<P> star;
    for (int k = 0; k < 5; ++k) {
        double t = (-90 + 144 * k) * kDeg;
        star.push_back({std::round(270 + 55 * std::cos(t)), std::round(80 + 55 * std::sin(t))});
    }
    Polygon({star}, 1, 0, 0, 1);
    // C: hatched pentagon, no outline.
    std::vector<P> pent = {{335, 20}, {390, 60}, {375, 130}, {300, 130}, {285, 60}};
    EEL_OBJECT* hatched = Polygon({pent}, 4, 1, 253, 1);
    hatched->u.polygon.hatchStyle = 8;
    // D: a turned ellipse outline.
    EEL_OBJECT* el = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    el->u.ellipse.centre = X(80, 220);
    el->u.ellipse.corner = X(140, 250);
    el->u.ellipse.rotation = 30000000;
    el->u.ellipse.area.width = {14, 0, 1};
    el->u.ellipse.area.areaFlags = 0;
    el->u.ellipse.area.lineColour = 0xFFFFFF;
    EEL_AppendObject(d->root, el);
    EEL_CalcObjectMer(map, el);
    // E: a filled circular arc from 30 to 250 degrees.
    EEL_OBJECT* arc = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    arc->u.ellipse.centre = X(220, 220);
    arc->u.ellipse.corner = X(265, 265);
    arc->u.ellipse.startAngle = 30000000;
    arc->u.ellipse.endAngle = 250000000;
    arc->u.ellipse.rotation = 0;
    arc->u.ellipse.area.width = {14, 0, 1};
    arc->u.ellipse.area.areaFlags = 1;
    arc->u.ellipse.area.lineColour = arc->u.ellipse.area.fillColour = 0xFFFFFF;
    EEL_AppendObject(d->root, arc);
    EEL_CalcObjectMer(map, arc);
    // F: a cloud 80 by 50 pixels.
    EEL_OBJECT* cl = EEL_AllocObject(27);
    cl->u.cloud.corners[0] = X(380, 260);
    cl->u.cloud.corners[1] = X(380, 210);
    cl->u.cloud.corners[2] = X(300, 210);
    cl->u.cloud.corners[3] = X(300, 260);
    cl->u.cloud.width = {14, 0, 1};
    cl->u.cloud.lineColour = 0xFFFFFF;
    EEL_AppendObject(d->root, cl);
    EEL_CalcObjectMer(map, cl);

    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    std::vector<uint8_t> ours = Ink();

    cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_A8, kW, kH);
    cairo_t* cr = cairo_create(cs);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    // Every shape at its own display position: fills cover the pixels whose centres they
    // hold, and a one-pixel pen sets the pixels that hold its points, one a step along the
    // line's major axis (a stroke as wide as the cosine of the line's angle to that axis).
    // Points on the pixel grid name the pixel below and right of them.
    const P origin = DF(X(0, 0));
    cairo_translate(cr, origin.x, origin.y);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    auto path = [&](const std::vector<P>& part) {
        cairo_move_to(cr, part[0].x, part[0].y);
        for (size_t i = 1; i < part.size(); ++i) cairo_line_to(cr, part[i].x, part[i].y);
        cairo_close_path(cr);
    };
    auto thin = [&](const std::vector<P>& pts, double off) {
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            P a = pts[i], b = pts[i + 1];
            double len = std::hypot(b.x - a.x, b.y - a.y);
            if (len == 0) continue;
            cairo_set_line_width(cr, std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)) / len);
            // Pieces overlap a little, so that no pixel middle falls between two of them.
            double ex = (b.x - a.x) / len / 16, ey = (b.y - a.y) / len / 16;
            cairo_move_to(cr, a.x + off - ex, a.y + off - ey);
            cairo_line_to(cr, b.x + off + ex, b.y + off + ey);
            cairo_stroke(cr);
        }
    };
    auto closedThin = [&](std::vector<P> pts, double off) {
        pts.push_back(pts.front());
        thin(pts, off);
    };
    // Points of an elliptical arc, finely, counter-clockwise on the screen.
    auto curve = [&](P c, double rx, double ry, double turn, double from, double to) {
        std::vector<P> out;
        int n = std::max(8, int(std::fabs(to - from) / (2 * M_PI) * 2000));
        for (int i = 0; i <= n; ++i) {
            double t = from + (to - from) * i / n, x = rx * std::cos(t), y = -ry * std::sin(t);
            out.push_back({c.x + x * std::cos(turn) + y * std::sin(turn), c.y - x * std::sin(turn) + y * std::cos(turn)});
        }
        return out;
    };
    // A
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (auto& part : holed) path(part);
    cairo_fill(cr);
    cairo_set_line_width(cr, 3);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);   // the outline's join style 0
    for (auto& part : holed) {
        // A dash sets the pixels from its first to its last point, both included.
        std::vector<double> dashes = Stretched(part, 9, 6);
        cairo_set_dash(cr, dashes.data(), 2, 0.5);
        std::vector<P> centres;
        for (const P& q : part) centres.push_back({q.x + 0.5, q.y + 0.5});
        path(centres);
        cairo_stroke(cr);
    }
    cairo_set_dash(cr, nullptr, 0, 0);
    // B
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    path(star);
    cairo_fill(cr);
    closedThin(star, 0.5);
    // C: the lattice lines of the family, clipped to the pentagon.
    int32_t count = 0;
    EEL_POINT* lines = EGF_CalcHatchLines(hatched, nullptr, map, &fam, &count, nullptr);
    ASSERT_GT(count, 4);
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    path(pent);
    cairo_clip(cr);
    for (int32_t i = 0; i + 1 < count; i += 2) {
        P a = DF(lines[i]), b = DF(lines[i + 1]);
        thin({{a.x - origin.x, a.y - origin.y}, {b.x - origin.x, b.y - origin.y}}, 0);
    }
    cairo_restore(cr);
    RMM_Free(lines);
    // D
    thin(curve({80, 220}, 60, 30, 30 * kDeg, 0, 2 * M_PI), 0);
    // E: filled as its chord region, outlined without the chord.
    std::vector<P> arcPts = curve({220, 220}, 45, 45, 0, 30 * kDeg, 250 * kDeg);
    path(arcPts);
    cairo_fill(cr);
    thin(arcPts, 0);
    // F: quarter circles of 26.25 pixels, 36 apart, from the top right corner.
    const double r = 26.25, step = 36;
    P at{380, 210};
    auto side = [&](int n, double from, double to, double dx, double dy) {
        for (int i = 0; i < n; ++i) {
            thin(curve(at, r, r, 0, from * kDeg, to * kDeg), 0);
            at = {at.x + dx * step, at.y + dy * step};
        }
        at = {at.x - dx * step, at.y - dy * step};
    };
    int nx = 800 / 330 + 1, ny = 500 / 330 + 1;
    side(nx, 45, 135, -1, 0);
    side(ny, 135, 225, 0, 1);
    side(nx, 225, 315, 1, 0);
    side(ny, 315, 405, 0, -1);
    cairo_surface_flush(cs);
    std::vector<uint8_t> peer(size_t(kW) * kH);
    const unsigned char* data = cairo_image_surface_get_data(cs);
    int stride = cairo_image_surface_get_stride(cs);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) peer[size_t(y) * kW + x] = data[y * stride + x] > 127;
    cairo_destroy(cr);
    cairo_surface_destroy(cs);

    std::string base = "/tmp/egf_layer_" + std::to_string(getpid());
    ASSERT_TRUE(WritePgm(base + "_ours.pgm", ours));
    ASSERT_TRUE(WritePgm(base + "_cairo.pgm", peer));
    long ae = CompareAE(base + "_ours.pgm", base + "_cairo.pgm");
    size_t edges = EdgePixels(peer);
    ASSERT_GE(ae, 0);
    // What is left are pixels whose middles lie within a fraction of a pixel of an edge:
    // dash ends on sloping lines, corners, and the ends of whole-pixel points.
    EXPECT_LE(double(ae), 0.02 * double(edges)) << ae << " of " << edges << " edge pixels differ";
    if (!HasFailure()) {
        unlink((base + "_ours.pgm").c_str());
        unlink((base + "_cairo.pgm").c_str());
    }
}

// The stroked classes: lines, polylines with and without dashes, arrows, an arc, a crossout.
TEST_F(LayerAgainstCairo, LinesMatchWithinTwoPercentOfTheInk) {
    if (system("command -v compare >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick compare is not installed";
    LineLayer ll = AddLineLayer();
    CFG_DashRecord* dash = ll.dash;
    const std::vector<P>& wide = ll.wide;
    const std::vector<P>& dashed = ll.dashed;
    const auto& keep = ll.keep;
    const auto& arrows = ll.arrows;
    using Arrow = LineLayer::Arrow;
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    std::vector<uint8_t> ours = Ink();

    // The dash pattern as the view shows it, from the dash engine itself: the line goes in
    // display coordinates when the table's first record is in display pixels, else in
    // extended work coordinates stretched to whole repetitions of its length.
    auto* first = static_cast<CFG_DashRecord*>(d->dashTable);
    bool displayMode = first->unit == 14;
    double n = 0;
    for (size_t i = 0; i + 1 < keep[1].size(); ++i) {
        P a = D(keep[1][i]), b = D(keep[1][i + 1]);
        n += displayMode ? std::trunc(std::hypot(b.x - a.x, b.y - a.y))
                         : std::trunc(std::hypot(double(keep[1][i + 1].x) - keep[1][i].x,
                                                 double(keep[1][i + 1].y) - keep[1][i].y));
    }
    DashState* saved = EGF_PushDashPattern(uint32_t(dash->id), int32_t(n), first, map, &dsp, displayMode ? 2 : 3, 0);
    DashState* now = EGF_GetDashState();
    ASSERT_NE(now, nullptr);
    ASSERT_EQ(now->count, 2u);
    double toPixels = displayMode ? 1.0 : (D(X(1000, 0)).x - D(X(0, 0)).x) / (1000.0 * 40960.0);
    double dashes[2] = {std::fabs(now->lengths[0]) * toPixels, std::fabs(now->lengths[1]) * toPixels};
    RMM_Free(now);
    EGF_PopDashPattern(saved);
    // Ten millimetres: far more than a pixel, far less than the line.
    ASSERT_GT(dashes[0], 10.0);
    ASSERT_LT(dashes[0], 200.0);

    cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_A8, kW, kH);
    cairo_t* cr = cairo_create(cs);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    auto at = [&](P p) { return D(X(p.x, p.y)); };
    // One-pixel axis-parallel lines set the pixels from end to end.
    auto pixelRun = [&](P a, P b) {
        P s = at(a), e = at(b);
        cairo_rectangle(cr, std::min(s.x, e.x), std::min(s.y, e.y), std::fabs(e.x - s.x) + 1, std::fabs(e.y - s.y) + 1);
        cairo_fill(cr);
    };
    pixelRun({20, 20}, {380, 20});
    pixelRun({390, 30}, {390, 290});
    auto stroke = [&](const std::vector<P>& pts, double off) {
        P s = at(pts[0]);
        cairo_move_to(cr, s.x + off, s.y + off);
        for (size_t i = 1; i < pts.size(); ++i) {
            P q = at(pts[i]);
            cairo_line_to(cr, q.x + off, q.y + off);
        }
        cairo_stroke(cr);
    };
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 5);
    stroke(wide, 0);   // a wide pen's outline is filled on the pixel grid
    // Dashes of one pixel cover their start and leave their end.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, 1);
    cairo_set_dash(cr, dashes, 2, 0);
    stroke(dashed, 0.5);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Shafts 3 wide; filled heads outlined with the shaft's pen.
    cairo_set_line_width(cr, 3);
    for (const Arrow& a : arrows) {
        stroke({a.tail, a.tip}, 0.5);
        auto head = [&](P t, P w1, P w2, uint32_t style) {
            // Filled heads reach the device as polygons on the pixel grid, as the wide body does.
            const double ho = 0;
            P T = at(t), A = at(w1), B = at(w2), O{A.x + B.x - T.x, A.y + B.y - T.y};
            if (style == 2 || style == 4) {
                cairo_move_to(cr, T.x + ho, T.y + ho);
                if (style == 4) {
                    cairo_line_to(cr, B.x + ho, B.y + ho);
                    cairo_line_to(cr, O.x + ho, O.y + ho);
                    cairo_line_to(cr, A.x + ho, A.y + ho);
                } else {
                    cairo_line_to(cr, A.x + ho, A.y + ho);
                    cairo_line_to(cr, B.x + ho, B.y + ho);
                }
                cairo_close_path(cr);
            } else if (style == 3) {
                double r = std::trunc(std::hypot(O.x - T.x, O.y - T.y)) / 4;
                cairo_new_sub_path(cr);
                cairo_arc(cr, T.x, T.y, r, 0, 2 * M_PI);
            }
            cairo_fill_preserve(cr);
            cairo_stroke(cr);
        };
        head(a.tip, a.tipWing[0], a.tipWing[1], (a.heads >> 3) & 7);
        if (a.heads & 7) head(a.tail, a.tailWing[0], a.tailWing[1], a.heads & 7);
    }
    // The arc from 0 to 300 degrees counter-clockwise on the screen.
    cairo_set_line_width(cr, 1);
    P c = at({300, 80});
    cairo_new_path(cr);
    // The device's ellipse box takes its right and bottom edges in: its middle lies half a
    // pixel right of and below the centre pixel's, half a pixel further out.
    cairo_arc_negative(cr, c.x + 1, c.y + 1, 40.5, 0, -300 * kDeg);
    cairo_stroke(cr);
    // One-pixel diagonals set one pixel a step along their major axis: a stroke as wide as
    // the cosine of the line's angle to that axis does too.
    cairo_set_line_width(cr, 1 / std::hypot(1.0, 37.0 / 80.0));
    stroke({{190, 190}, {227, 270}}, 0.5);
    stroke({{227, 190}, {190, 270}}, 0.5);
    cairo_surface_flush(cs);
    std::vector<uint8_t> peer(size_t(kW) * kH);
    const unsigned char* data = cairo_image_surface_get_data(cs);
    int strideBytes = cairo_image_surface_get_stride(cs);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) peer[size_t(y) * kW + x] = data[y * strideBytes + x] > 127;
    cairo_destroy(cr);
    cairo_surface_destroy(cs);

    // Axis-parallel one-pixel lines agree exactly.
    P h = at({20, 20}), v = at({390, 30});
    for (int x = 0; x < kW; ++x)
        EXPECT_EQ(ours[size_t(h.y) * kW + x], peer[size_t(h.y) * kW + x]) << "row " << h.y << " x " << x;
    for (int y = 0; y < kH; ++y)
        EXPECT_EQ(ours[size_t(y) * kW + size_t(v.x)], peer[size_t(y) * kW + size_t(v.x)]) << "column " << v.x << " y " << y;

    std::string base = "/tmp/egf_lines_" + std::to_string(getpid());
    ASSERT_TRUE(WritePgm(base + "_ours.pgm", ours));
    ASSERT_TRUE(WritePgm(base + "_cairo.pgm", peer));
    long ae = CompareAE(base + "_ours.pgm", base + "_cairo.pgm");
    size_t ink = 0;
    for (uint8_t q : peer) ink += q;
    ASSERT_GE(ae, 0);
    ASSERT_GT(ink, 3000u);
    EXPECT_LE(double(ae), 0.02 * double(ink)) << ae << " of " << ink << " ink pixels differ";
    if (!HasFailure()) {
        unlink((base + "_ours.pgm").c_str());
        unlink((base + "_cairo.pgm").c_str());
    }
}

#endif

// A merge into a bilevel raster sets the pixels the colour rendering inks.
TEST_F(LayerAgainstCairo, BilevelMergeSetsTheInkOfTheColourRendering) {
    AddLineLayer();
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    std::vector<uint8_t> colour = Ink();
    gdi::HDC dc1 = gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bm1 = os::bitmap::CreateBitmap(kW, kH, 1, 1, nullptr);
    gdi::HGDIOBJ old1 = gdi::SelectObject(dc1, bm1);
    gdi::PatBlt(dc1, 0, 0, kW, kH, gdi::WHITENESS);
    size_t objects = gdi::ObjectCount();
    COM_GUI g1{};
    g1.dc = dc1;
    dsp.more[EGF_DSP_MODE] = 0x4001;
    EEL_DrwLayer(&g1, nullptr, layer, &dsp);
    EXPECT_EQ(gdi::ObjectCount(), objects);
    EXPECT_EQ(EEL_ClipDepth(&g1), 0);
    size_t ink = 0, differ = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            bool on = gdi::GetPixel(dc1, x, y) != 0xFFFFFF;
            ink += on;
            differ += on != (colour[size_t(y) * kW + x] != 0);
        }
    EXPECT_GT(ink, 3000u);
    EXPECT_EQ(differ, 0u);
    EGF_FreeDitherCaches();
    gdi::SelectObject(dc1, old1);
    gdi::DeleteObject(bm1);
    gdi::DeleteDC(dc1);
}

} // namespace
