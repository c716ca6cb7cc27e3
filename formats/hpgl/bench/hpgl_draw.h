// A plot's first page as the engine shows it: the page resource over the file (its pages
// found, page 0 loaded into a layer), the layer drawn by the element library at a resolution
// into a 1-bit device context, written as a PBM. The bench's process and the pixel tests
// share it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "hpgl_dyna.h"
#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/egf_draw.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

// Plotter units a side of the plot area hp2xx assumes: P2 - P1 for plots that scale.
inline void HpglUseHp2xxPlotArea() {
    const auto* now = static_cast<const CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
    if (!now) return;
    CFG_HpglSettings s = *now;
    s.portX1 = 0, s.portY1 = 0, s.portX2 = 33600, s.portY2 = 47520;
    for (CFG_PenEntry& p : s.pens) p.width.value = 0;  // hp2xx's pens are thin unless PW says
    CFG_SetDefaults(CFG_HPGL, &s, 0);
}

// The page resource over a plot file, and the file's storage it holds (NULL both when either
// could not be made); operation 1 frees the context, the caller the storage.
inline void* HpglOpenPlot(const std::string& plot, OBJ_Object** storage) {
    namespace fs = std::filesystem;
    FLR_FileSpec spec{};
    std::snprintf(spec.name, sizeof spec.name, "%s", fs::path(plot).filename().c_str());
    std::snprintf(spec.folder, sizeof spec.folder, "%s", fs::path(plot).parent_path().c_str());
    *storage = FLR_CreateFileStorage(&spec, 0, 0);
    void* context = *storage ? HpglNewDynaContext(*storage) : nullptr;
    if (!context && *storage) {
        OBJ_DestroyObjectTrace(*storage, VX_HERE);
        *storage = nullptr;
    }
    return context;
}

// Page 0 of a plot loaded through the page resource (its pages found, page 0 read) into a new
// layer, whose map gets dpi when that is not 0; use(layer, edit data, map) runs while the page
// is held, and its result is given, or failed when there was no page.
template <class F> inline int32_t HpglWithFirstPage(const std::string& plot, int32_t dpi, int32_t failed, F&& use) {
    OBJ_Object* storage = nullptr;
    void* context = HpglOpenPlot(plot, &storage);
    if (!context) return failed;
    int16_t index = -1;
    int pages = 0;
    while (HpglDynaCallback(2, context, intptr_t(&index)) == 0) pages++;
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 8, 0);
    MPL_Map* map = MPL_AllocMap();
    int32_t r = failed;
    struct Load {
        int32_t index;
        OBJ_Object* page;
        OBJ_Object* out;
    } rec{0, layer, nullptr};
    if (pages > 0 && layer && map) {
        if (dpi) MPL_SetResolution(dpi, dpi, 0, 0, map);
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_MAP, VXLPARAM(map));
        if (HpglDynaCallback(3, context, intptr_t(&rec)) == 0 && rec.out) r = use(layer, rec.out, map);
    }
    HpglDynaCallback(1, context, 0);
    if (layer) OBJ_DestroyObjectTrace(layer, VX_HERE);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    return r;
}

// Half the widest stroke of the elements under e, in extended work units of map. The element
// library's box of a line, an arc or a circle takes its width at a fixed 200 dpi, so a wide
// pen at the plot's edge reaches past it; the picture is widened by this to hold the strokes.
inline int32_t HpglHalfWidestStroke(EEL_OBJECT* e, const MPL_Map* map) {
    int32_t half = 0;
    for (; e; e = e->next) {
        const EEL_MEAS* w = nullptr;
        switch (EGF_GetObjectClass(e)) {
        case EEL_CLASS_GROUP: half = std::max(half, HpglHalfWidestStroke(e->u.group.first, map)); break;
        case EEL_CLASS_LINE: w = &e->u.line.line.width; break;
        case EEL_CLASS_POLYLINE: w = &e->u.polyline.line.width; break;
        case EEL_CLASS_ARC: w = &e->u.arc.line.width; break;
        case EEL_CLASS_ELLIPSE: w = &e->u.ellipse.area.width; break;
        case EEL_CLASS_POLYGON: w = &e->u.polygon.area.width; break;
        default: break;
        }
        if (w) half = std::max(half, EGF_GetPixelMeas(w, map) / 2);
    }
    return half;
}

// 0 when the PBM was written; the drawn page's size in pixels in width and height.
inline int HpglDrawFirstPage(const std::string& plot, const std::string& pbm, int dpi, int* width = nullptr,
                             int* height = nullptr) {
    return HpglWithFirstPage(plot, 0, 1, [&](OBJ_Object* layer, OBJ_Object* out, MPL_Map* map) {
            int r = 1;
            EEL_EDTDESC* desc = EEL_GetEdtDesc(out);
            EEL_MER mer{};
            if (desc && desc->root && EEL_GetObjectMer(desc->root, &mer, map) == 0) {
                const int64_t half = HpglHalfWidestStroke(desc->root->u.group.first, map);
                mer.x1 = int32_t(std::max<int64_t>(INT32_MIN, mer.x1 - half));
                mer.y1 = int32_t(std::max<int64_t>(INT32_MIN, mer.y1 - half));
                mer.x2 = int32_t(std::min<int64_t>(INT32_MAX, mer.x2 + half));
                mer.y2 = int32_t(std::min<int64_t>(INT32_MAX, mer.y2 + half));
                // The plot's extent, one pixel of margin about it, its top-left corner at the
                // bitmap's. Elements are in plotter units and page units 1,200 an inch.
                MPL_SetMap(double(dpi) / 1200.0, 1.0, 0, 0, map);
                const double perPixel = 1016.0 * 4096.0 / dpi;
                const int W = int(std::ceil((double(mer.x2) - mer.x1) / perPixel)) + 3;
                const int H = int(std::ceil((double(mer.y2) - mer.y1) / perPixel)) + 3;
                if (W > 0 && H > 0 && double(W) * H < 4e8) {
                    MPL_Rect corner{mer.x1, mer.x1, mer.y1, mer.y1}, shown{};
                    MPL_XWORKtoDISP(&corner, &shown, map);
                    MPL_MoveDISPloc(shown.x1 - 1, shown.y1 - 1, map);
                    os::bitmap::BitmapInfoHeader h{};
                    h.width = W, h.height = -H, h.planes = 1, h.bitCount = 1;
                    const os::bitmap::RGBQuad two[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
                    void* bits = nullptr;
                    os::bitmap::HBITMAP bm = os::bitmap::CreateFilledDIBSection(0, &h, two, os::bitmap::DIB_RGB_COLORS, &bits, 0xFF);
                    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
                    if (bm && dc && bits) {
                        os::gdi::HGDIOBJ old = os::gdi::SelectObject(dc, bm);
                        OBJ_AddReferenceTrace(out, VX_HERE);
                        ISL_SetProperty(layer, DOC_PROP_EDIT_DATA, VXLPARAM(out));
                        COM_GUI gui{};
                        SEL_DSP dsp{};
                        gui.dc = dc;
                        dsp.more[EGF_DSP_UPDATE_RIGHT] = W - 1;
                        dsp.more[EGF_DSP_UPDATE_BOTTOM] = H - 1;
                        // A monochrome picture: every pen draws black, as on hp2xx's bitmap.
                        dsp.overrideSwitch = 1;
                        dsp.overrideColour = 0x010101;
                        dsp.scale = double(dpi) / 1200.0;
                        dsp.aspect = 1.0;
                        EEL_DrwLayer(&gui, nullptr, layer, &dsp);
                        ISL_SetProperty(layer, DOC_PROP_EDIT_DATA, 0);
                        os::gdi::SelectObject(dc, old);
                        // PBM: 1 is black; the bitmap's 0 is its first colour, black.
                        const size_t stride = (size_t(W) + 31) / 32 * 4, row = (size_t(W) + 7) / 8;
                        std::vector<uint8_t> out(row * size_t(H));
                        const auto* in = static_cast<const uint8_t*>(bits);
                        for (int y = 0; y < H; y++)
                            for (size_t i = 0; i < row; i++) out[size_t(y) * row + i] = uint8_t(~in[size_t(y) * stride + i]);
                        if (W % 8)
                            for (int y = 0; y < H; y++) out[size_t(y) * row + row - 1] &= uint8_t(0xFF00 >> (W % 8));
                        if (FILE* f = std::fopen(pbm.c_str(), "wb")) {
                            std::fprintf(f, "P4\n%d %d\n", W, H);
                            r = std::fwrite(out.data(), 1, out.size(), f) == out.size() ? 0 : 1;
                            if (std::fclose(f) != 0) r = 1;
                        }
                        if (width) *width = W;
                        if (height) *height = H;
                    }
                    if (dc) os::gdi::DeleteDC(dc);
                    if (bm) os::gdi::DeleteObject(bm);
                }
            }
            return r;
    });
}

// A plot's first page read into a layer of 1,016 dots an inch (a pixel a plotter unit, so the
// plot's own coordinates again) and written to out by write (the plot writer's entry or the
// core's stub of it); the writer's result, or -9999 when the page or the file could not be had.
inline int32_t HpglWriteFirstPage(const std::string& plot, const std::string& out,
                                  int32_t (*write)(OBJ_Object* layer, OBJ_Object* file)) {
    return HpglWithFirstPage(plot, 1016, -9999, [&](OBJ_Object* layer, OBJ_Object* data, MPL_Map*) {
        int32_t r = -9999;
        OBJ_AddReferenceTrace(data, VX_HERE);
        ISL_SetProperty(layer, DOC_PROP_EDIT_DATA, VXLPARAM(data));
        FLR_FileSpec spec{};
        std::snprintf(spec.folder, sizeof spec.folder, "%s", std::filesystem::path(out).parent_path().c_str());
        std::snprintf(spec.name, sizeof spec.name, "%s", std::filesystem::path(out).filename().c_str());
        OBJ_Object* h = nullptr;
        if (FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h) == 0 && h) {
            r = write(layer, h);
            if (FLR_Close(h) != 0) r = -9999;
        }
        ISL_SetProperty(layer, DOC_PROP_EDIT_DATA, 0);
        return r;
    });
}

// The benches' plot of 200,000 vectors: a random walk drawn by plotutils' graph into plot;
// false without graph.
inline bool HpglMakeWalkPlot(const std::string& dir, const std::string& plot) {
    {
        std::ofstream walk(dir + "/walk.txt");
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> step(-1.0, 1.0);
        double x = 0, y = 0;
        for (int i = 0; i <= 200000; i++) {
            walk << x << ' ' << y << '\n';
            x += step(rng);
            y += step(rng);
        }
    }
    return std::system(("graph -T hpgl " + dir + "/walk.txt > " + plot).c_str()) == 0;
}
