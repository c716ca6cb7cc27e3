// A page of raster layers shown in a document window for the page display tests: layers
// loaded from files ImageMagick writes, the window's data and the page's display record
// answered through the later-module records, and 32-bit memory contexts for the window and
// its back buffer whose pixels the tests read.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "os/bitmap.h"
#include "os/folders.h"
#include "os/gdi.h"
#include "platform/imh_internal.h"
#include "vx/later.h"
#include "vx/pil_paint.h"
#include "raster/render/rndr_internal.h"
#include "raster/tests/raster_testutil.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/pil_load.h"
#include "vx/sel_clor.h"

namespace rendertest {
// The window tests' own names: render_testutil.h has a Page of its own in the same binary.
inline namespace window {

using namespace rastertest;

inline void Engine() {
    static bool done = false;
    if (done) return;
    done = true;
    LogCapture::File();
    MSG_ChangeMode(MSG_MODE_LOG);
    os::folders::SetEngine(VX_ENGINE_DIR);
    vx::imh::ResetFileNames();
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();
    HEL_OpenHeaderLib();
}

inline bool HaveConvert() { return Have("/usr/bin/convert") || Have("/usr/local/bin/convert"); }

// Blobs of black on white, different for each seed.
inline std::string Blobs(const std::string& name, int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> ink(size_t(w) * h, 0);
    for (int i = 0; i < 40; ++i) {
        const int cx = int(rng() % w), cy = int(rng() % h), r = 3 + int(rng() % 12);
        for (int y = std::max(0, cy - r); y < std::min(h, cy + r); ++y)
            for (int x = std::max(0, cx - r); x < std::min(w, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) ink[size_t(y) * w + x] = 1;
    }
    std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    const int bytes = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int b = 0; b < bytes; ++b) {
            uint8_t v = 0;
            for (int k = 0; k < 8; ++k)
                if (b * 8 + k < w && ink[size_t(y) * w + b * 8 + k]) v |= uint8_t(0x80 >> k);
            data.push_back(char(v));
        }
    std::string path = Path(name + ".pbm");
    WriteBytes(path, data);
    return path;
}

inline std::string GreyPicture(const std::string& name, int w, int h) {
    std::string data = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) data.push_back(char((x * 255 / (w - 1) + y * 255 / (h - 1)) / 2));
    std::string path = Path(name + ".pgm");
    WriteBytes(path, data);
    return path;
}

// A file ImageMagick turns into a TIFF: G4 for a PBM, uncompressed for the others; with
// `palette` an 8-bit palette image.
inline std::string ToTiff(const std::string& pnm, const std::string& name, bool palette = false) {
    std::string tif = Path(name + ".tif");
    std::vector<std::string> argv = {"convert", pnm};
    if (pnm.size() > 4 && pnm.substr(pnm.size() - 4) == ".pbm") argv.insert(argv.end(), {"-compress", "Group4"});
    else if (palette) argv.insert(argv.end(), {"-compress", "none", "-type", "Palette", "-depth", "8"});
    else argv.insert(argv.end(), {"-compress", "none", "-type", "Grayscale", "-depth", "8"});
    argv.push_back(tif);
    EXPECT_EQ(rastertest::Run(argv), 0);
    return tif;
}

// Answers the later-module records for the fixture's windows and pages.
struct Registry {
    std::map<OBJ_Object*, RNDR_Window*> windows;
};
inline Registry& Reg() {
    static Registry r;
    return r;
}
inline void* WindowData(OBJ_Object* w) {
    auto it = Reg().windows.find(w);
    return it == Reg().windows.end() ? nullptr : it->second;
}
// A page's display record in a window view: the document model's view descriptor holds it,
// made here with the record cleared for the test to fill.
inline SEL_DSP* ViewDisplay(OBJ_Object* view, OBJ_Object* page) {
    if (!ISL_GetViewProperty(view, page, DOC_VIEW_DISPLAY_PARAMS)) DOC_NewView(view, page);
    auto* d = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(view, page, DOC_VIEW_DISPLAY_PARAMS));
    EXPECT_NE(d, nullptr);
    if (!d) {
        static SEL_DSP spare{};
        return &spare;
    }
    *d = SEL_DSP{};
    return d;
}

// A 32-bit memory context over a DIB section.
struct Surface {
    os::bitmap::HDC dc = 0;
    os::bitmap::HBITMAP bitmap = 0;
    os::Handle old = 0;
    uint32_t* bits = nullptr;
    int w = 0, h = 0;
    Surface(int width, int height) : w(width), h(height) {
        dc = os::bitmap::CreateCompatibleDC(0);
        os::bitmap::BitmapInfoHeader hd{};
        hd.width = w;
        hd.height = -h;
        hd.bitCount = 32;
        void* p = nullptr;
        bitmap = os::bitmap::CreateDIBSection(dc, &hd, nullptr, 0, &p);
        bits = static_cast<uint32_t*>(p);
        old = os::bitmap::SelectObject(dc, bitmap);
        Fill(0x00808080);
    }
    ~Surface() {
        os::bitmap::SelectObject(dc, old);
        os::bitmap::DeleteObject(bitmap);
        os::bitmap::DeleteDC(dc);
    }
    void Fill(uint32_t v) {
        if (bits) std::fill(bits, bits + size_t(w) * h, v);
    }
    uint32_t At(int x, int y) const { return bits[size_t(y) * w + x] & 0xFFFFFF; }
};

// One raster layer of the page, loaded from a file.
struct RasterLayer {
    OBJ_Object* layer = nullptr;
    OBJ_Object* header = nullptr;
    int w = 0, h = 0;
};

// A page in a document window at one display pixel per image pixel, shown from the corner.
struct Page {
    OBJ_Object* docwin = (Engine(), OBJ_CreateObjectTrace(OBJ_TYPE_DOCWIN, OBJ_CREATE_ID, 0, nullptr, VX_HERE));
    OBJ_Object* page = DOC_CreateNewPage();
    RNDR_Window window{};
    SEL_DSP& display = *ViewDisplay(docwin, page);
    std::vector<RasterLayer> layers;
    std::unique_ptr<Surface> screen, back;
    int w = 0, h = 0;
    double scale = 1.0;

    Page(int width, int height, double s = 1.0) : w(width), h(height), scale(s) {
        vx::later::Views views{};
        views.renderWindow = WindowData;
        vx::later::Set(views);
        // Frames and outlines are for pages smaller than the window.
        auto* v = static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
        if (v) v->displayPageOutline = v->displayRasterPageOutline = 0;
        const int dw = int(w * scale + 0.5), dh = int(h * scale + 0.5);
        display.scale = scale;
        display.aspect = 1.0;
        display.displayWidth = dw;
        display.displayHeight = dh;
        vx::render::SetUpdateRect(&display, MPL_Rect{0, dw - 1, 0, dh - 1});
        window.windowRect[2] = dw;
        window.windowRect[3] = dh;
        // Pages that only merge get no window pixels of their size.
        const bool small = int64_t(dw) * dh <= (int64_t(1) << 24);
        screen = std::make_unique<Surface>(small ? dw : 1, small ? dh : 1);
        back = std::make_unique<Surface>(small ? dw : 1, small ? dh : 1);
        window.backBuffer = back->dc;
        Reg().windows[docwin] = &window;
    }
    ~Page() {
        Reg().windows.erase(docwin);
        for (RasterLayer& l : layers) {
            OBJ_Object* chain = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l.layer, DOC_PROP_RASTER_DATA));
            ISL_SetProperty(l.layer, DOC_PROP_RASTER_DATA, 0);
            ISL_SetProperty(l.layer, DOC_PROP_RASTER_HEADER, 0);
            while (chain) {
                OBJ_Object* next = RSL_GetNext(chain);
                static_cast<Rast*>(OBJ_PrivateDataTrace(chain, VX_HERE))->next = nullptr;
                OBJ_DestroyObjectTrace(chain, VX_HERE);
                chain = next;
            }
            if (l.header) OBJ_DestroyObjectTrace(l.header, VX_HERE);
        }
        DOC_DestroyViewDescriptors(docwin, 0);
        OBJ_DestroyObjectTrace(page, VX_HERE);
        OBJ_DestroyObjectTrace(docwin, VX_HERE);
        vx::later::Reset();
    }

    // The layer's map for a view: the image at the page's corner, `scale` display pixels
    // per pixel.
    MPL_Map* NewMap(int lw, int lh) const {
        MPL_Map* map = MPL_AllocMap();
        MPL_SetElemMap(1200, 1200, 0, 0, map);
        MPL_SetCOMPloc(0, 0, lw, lh, map);
        MPL_SetMapExact(scale, 1.0, 0, 0, map, 4096);
        MPL_SetDISPsize(int(lw * scale + 0.5), int(lh * scale + 0.5), map);
        MPL_Rect c{0, lw - 1, 0, lh - 1}, wk{}, ds{};
        MPL_COMPtoWORK(&c, &wk, map);
        MPL_WORKtoDISP(&wk, &ds, map);
        MPL_MoveDISPloc(std::min(ds.x1, ds.x2), std::min(ds.y1, ds.y2), map);
        return map;
    }

    // Appends a raster layer loaded from a file; the page's extents follow its size.
    OBJ_Object* Add(const std::string& path) {
        File f(path, FLR_READ | FLR_RANDOM);
        if (!f.h) return nullptr;
        RasterLayer l;
        l.header = HEL_AllocateHeader();
        EXPECT_EQ(HEL_ReadHeader(l.header, f.h), 0);
        int32_t high = 0;
        FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
        OBJ_Object* store = PIL_LoadRaster(f.h, l.header);
        if (!store) return nullptr;
        Header* hd = HEL_Data(l.header);
        l.w = hd->width, l.h = hd->length;
        l.layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
        EXPECT_EQ(OBJ_InsertObjectTrace(page, page, l.layer, VX_HERE), 0);
        ISL_SetProperty(l.layer, DOC_PROP_RASTER_DATA, VXLPARAM(store));
        ISL_SetProperty(l.layer, DOC_PROP_RASTER_HEADER, VXLPARAM(l.header));
        SEL_CLOR* pal = HEL_QueryPalette(hd);
        if (pal) {
            ISL_SetViewProperty(nullptr, l.layer, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Duplicate(pal)));
            ISL_SetViewProperty(docwin, l.layer, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Duplicate(pal)));
        }
        MPL_Map* map = NewMap(l.w, l.h);
        // The extents hold the first and the last unit of the image, as a loaded layer's do.
        MPL_Rect wk{};
        MPL_GetMER(&wk, map);
        ISL_SetProperty(l.layer, DOC_PROP_EXTENT, VXLPARAM(&wk));
        ISL_SetViewProperty(nullptr, l.layer, DOC_VIEW_MAP, VXLPARAM(NewMap(l.w, l.h)));
        ISL_SetViewProperty(docwin, l.layer, DOC_VIEW_MAP, VXLPARAM(map));
        layers.push_back(l);
        MPL_Rect pe{};
        if (vx::render::PageExtents(page, &pe)) memcpy(display.workRect, &pe, sizeof display.workRect);
        return l.layer;
    }

    int32_t Render(int32_t repaintOnly = 0) {
        COM_GUI g;
        COM_InitGUI(&g);
        g.dc = screen->dc;
        return RNDR_PageDocwinDisplay(&g, docwin, page, repaintOnly);
    }
};

// 1 for black, 0 for white, -1 for anything else, of a 32-bit pixel.
inline int Ink(uint32_t v) { return v == 0 ? 1 : (v == 0xFFFFFF ? 0 : -1); }

} // namespace window
} // namespace rendertest
