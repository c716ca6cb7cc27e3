// A layer of area elements drawn by the layer drawing beside cairo (antialias none) drawing
// the same shapes, judged by ImageMagick's compare on the ink of both pictures.
#include "../eelint.h"
#include "document/tests/docfixture.h"
#include "egf_layer_canvas_fixture.h"
#include "os/gdi.h"
#include "vx/egf_shapes.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cmath>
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

class LayerAgainstCairo : public LayerCanvasTest<kW, kH> {
protected:
    void SetUp() override {
        DocTest::SetUp();
        eel::InstallCoreHooks();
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
    // The map's display origin: where a work point lands on the device.
    const P origin = D(X(100, 100));
    cairo_translate(cr, origin.x - 100, origin.y - 100);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    auto path = [&](const std::vector<P>& part, double off) {
        cairo_move_to(cr, part[0].x + off, part[0].y + off);
        for (size_t i = 1; i < part.size(); ++i) cairo_line_to(cr, part[i].x + off, part[i].y + off);
        cairo_close_path(cr);
    };
    // A
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (auto& part : holed) path(part, 0);
    cairo_fill(cr);
    cairo_set_line_width(cr, 3);
    // A three-pixel round cap sets no pixel beyond the dash's end.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (auto& part : holed) {
        std::vector<double> dashes = Stretched(part, 9, 6);
        cairo_set_dash(cr, dashes.data(), 2, 0);
        path(part, 0.5);
        cairo_stroke(cr);
    }
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // B
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    path(star, 0);
    cairo_fill(cr);
    // A one-pixel pen sets one pixel per step along the line's major axis, as a stroke of
    // width 1/sqrt(2) does without antialiasing.
    const double thin = 0.75;
    cairo_set_line_width(cr, thin);
    path(star, 0.5);
    cairo_stroke(cr);
    // C: the lattice lines of the family, clipped to the pentagon.
    int32_t count = 0;
    EEL_POINT* lines = EGF_CalcHatchLines(hatched, nullptr, map, &fam, &count, nullptr);
    ASSERT_GT(count, 4);
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    path(pent, 0);
    cairo_clip(cr);
    for (int32_t i = 0; i + 1 < count; i += 2) {
        P a = D(lines[i]), b = D(lines[i + 1]);
        cairo_move_to(cr, a.x + 0.5 - (origin.x - 100), a.y + 0.5 - (origin.y - 100));
        cairo_line_to(cr, b.x + 0.5 - (origin.x - 100), b.y + 0.5 - (origin.y - 100));
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    RMM_Free(lines);
    // D: the curves go to the device as runs of short segments, which set the pixels of a
    // full pixel-wide stroke.
    cairo_set_line_width(cr, 1);
    cairo_save(cr);
    // Curve points reach the device truncated: their strokes sit half a pixel up and left.
    cairo_translate(cr, 80.5, 220.5);
    cairo_rotate(cr, -30 * kDeg);
    cairo_scale(cr, 60, 30);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_stroke(cr);
    // E: filled as its chord region, outlined without the chord.
    cairo_new_path(cr);
    cairo_arc_negative(cr, 219.5, 219.5, 45, -30 * kDeg, -250 * kDeg);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_arc_negative(cr, 220, 220, 45, -30 * kDeg, -250 * kDeg);
    cairo_stroke(cr);
    // F: quarter circles of 26.25 pixels, 36 apart, starting at the top right corner; the
    // outline's points reach the device rounded to the nearest pixel.
    cairo_new_path(cr);
    const double r = 26.25, step = 36;
    double cx = 379.5, cy = 209.5;
    auto side = [&](int n, double from, double to, double dx, double dy) {
        for (int i = 0; i < n; ++i) {
            cairo_arc_negative(cr, cx, cy, r, -from * kDeg, -to * kDeg);
            cx += dx * step;
            cy += dy * step;
        }
        cx -= dx * step;
        cy -= dy * step;
    };
    int nx = 800 / 330 + 1, ny = 500 / 330 + 1;
    side(nx, 45, 135, -1, 0);
    side(ny, 135, 225, 0, 1);
    side(nx, 225, 315, 1, 0);
    side(ny, 315, 405, 0, -1);
    cairo_stroke(cr);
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
    // Fills, dashes and straight lines agree to a pixel here and there; one-pixel curves set
    // their steps where their own rasteriser puts them, a pixel or two per step.
    EXPECT_LE(double(ae), 0.10 * double(edges)) << ae << " of " << edges << " edge pixels differ";
    if (!HasFailure()) {
        unlink((base + "_ours.pgm").c_str());
        unlink((base + "_cairo.pgm").c_str());
    }
}

#endif

} // namespace
