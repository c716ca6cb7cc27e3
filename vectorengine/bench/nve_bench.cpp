// 20,000 lines and 50-point polylines (caps, dash styles 0-4 and a custom dash) through the
// renderer into a 1920 x 1080 32-bit context, anti-aliased, beside cairo stroking the same
// device paths with the same pens; the engine's own aliased drawing printed beside.
#include "ObjectBuilder.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace gdi = os::gdi;

namespace {

constexpr int kW = 1920, kH = 1080, kCount = 20000, kPoints = 50;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main() {
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!sys || !(sys->vectorRendererStarted = NVE_Startup())) {
        std::fprintf(stderr, "nve_bench: the renderer did not start\n");
        return 1;
    }
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    os::bitmap::BitmapInfoHeader header;
    header.width = kW;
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
    const uint32_t styles[6] = {0, 247, 248, 249, 250, 7};
    for (int i = 0; i < kCount; ++i) {
        bool poly = i & 1;
        int n = poly ? kPoints : 2;
        std::vector<MPL_Point> d(n);
        d[0] = {X(rng), Y(rng)};
        for (int k = 1; k < n; ++k) d[k] = {std::clamp(d[k - 1].x + step(rng), 0, kW - 1), std::clamp(d[k - 1].y + step(rng), 0, kH - 1)};
        std::vector<EEL_POINT> w(n);
        for (int k = 0; k < n; ++k) MPL_PT_DISPtoXWORK(&d[k], &w[k], map);
        EEL_OBJECT* e = EEL_AllocObject(poly ? EEL_TYPE_POLYLINE : EEL_TYPE_LINE);
        EEL_LineParms& lp = poly ? e->u.polyline.line : e->u.line.line;
        lp.width.unit = 0;
        lp.width.value = MPL_SC_DISPtoXWORK(1 + i % 3, map) / 4096.0;
        lp.colour = 0xFFFFFF;
        lp.lineStyle = styles[i % 6];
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

    double t0 = Now();
    for (EEL_OBJECT* e : elements) NVE_DrawObjects(&gui, e, nullptr, &dash, nullptr, 0, nullptr, map, &dsp, nullptr, 0);
    double ours = Now() - t0;

    // cairo over the same pixels with the same pens and dash lengths.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), CAIRO_FORMAT_RGB24, kW, kH, kW * 4);
    t0 = Now();
    for (size_t i = 0; i < elements.size(); ++i) {
        // One cairo context per element, as each renderer call opens its own.
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, double(1 + i % 3));
        cairo_set_line_cap(cr, (i / 6) % 2 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        int st = int(i % 6);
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
    }
    cairo_surface_flush(surface);
    double peer = Now() - t0;
    cairo_surface_destroy(surface);

    dsp.more[EGF_DSP_SMOOTHING] = 0;
    t0 = Now();
    for (EEL_OBJECT* e : elements) {
        if (EGF_GetObjectClass(e) == EEL_CLASS_LINE) EGF_DrwLine(&gui, e, &dash, nullptr, map, &dsp, 0);
        else EGF_DrwPolyline(&gui, e, &dash, nullptr, map, &dsp, 0);
    }
    double engine = Now() - t0;

    std::printf("nve_bench: %d elements, renderer %.3f s, cairo %.3f s, ours/cairo %.2f; engine aliased %.3f s\n",
                kCount, ours, peer, ours / peer, engine);
    for (EEL_OBJECT* e : elements) EEL_FreeObject(e);
    MPL_FreeMap(map);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    NVE_Shutdown();
    sys->vectorRendererStarted = 0;
    return 0;
}
