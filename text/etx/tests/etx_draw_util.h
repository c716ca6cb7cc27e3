// A laid-out page drawn through the element library into a memory context, one work unit a
// pixel, shared by the tests that look at drawn pages.
#pragma once

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/egf_draw.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

#include <cstdint>
#include <vector>

namespace etxtest {

// 0xRRGGBB pixels by rows.
struct RgbPage {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    int Grey(int x, int y) const {
        const uint32_t c = At(x, y);
        return int(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)) / 3;
    }
};

// The page at `dpi` work units an inch, drawn w x h pixels on white.
inline RgbPage DrawPage(EEL_OBJECT* page, int w, int h, int dpi = 100) {
    namespace gdi = os::gdi;
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    EEL_CreateEdtDesc(layer, 0, VX_HERE);
    MPL_Map* map = MPL_AllocMap();
    // An element map at the page's resolution, so that pasted rasters place as text does.
    MPL_SetElemMap(dpi, dpi, 0, 0, map);
    MPL_SetCOMPloc(0, 0, w, h, map);
    MPL_SetMapExact(1.0, 1.0, 0, 0, map, 4096);
    MPL_SetDISPsize(w, h, map);
    ISL_SetViewProperty(nullptr, layer, 24, VXLPARAM(map));
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bm = os::bitmap::CreateBitmap(w, h, 1, 32, nullptr);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, bm);
    gdi::PatBlt(dc, 0, 0, w, h, gdi::WHITENESS);
    COM_GUI gui{};
    gui.dc = dc;
    SEL_DSP dsp{};
    // Pasted rasters draw at the display's own scale over the whole surface.
    dsp.scale = dsp.aspect = 1.0;
    dsp.displayWidth = w, dsp.displayHeight = h;
    dsp.more[EGF_DSP_UPDATE_RIGHT] = w - 1;
    dsp.more[EGF_DSP_UPDATE_BOTTOM] = h - 1;
    dsp.overrideColour = 0x8000000;
    EEL_CalcObjectMer(map, page);
    EEL_DrwObject(&gui, nullptr, layer, page, &dsp);
    RgbPage g{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = gdi::GetPixel(dc, x, y);
            // The context answers 0x00BBGGRR.
            g.px[size_t(y) * size_t(w) + size_t(x)] = ((c & 255) << 16) | (c & 0xFF00) | ((c >> 16) & 255);
        }
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    OBJ_DestroyObjectTrace(layer, VX_HERE);
    return g;
}

}  // namespace etxtest
