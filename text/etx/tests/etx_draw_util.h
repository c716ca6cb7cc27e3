// Laid-out pages as the tests look at them: drawn through the element library into a memory
// context, one work unit a pixel, and their text pieces with their positions.
#pragma once

#include "etxlayp.h"
#include "etxobj.h"
#include "etxopage.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/egf_draw.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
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

// Every text piece of a laid-out page with its position in twips, pages of a sheet included.
inline void Pieces(const EEL_OBJECT* e, int32_t dx, int32_t dy, std::vector<std::tuple<int32_t, int32_t, std::string>>& out) {
    for (; e; e = e->next) {
        const int32_t cls = EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e));
        if (cls == EEL_CLASS_GROUP) {
            Pieces(e->u.group.first, dx, dy, out);
        } else if (cls == EEL_CLASS_FTEXT) {
            auto* o = static_cast<etx::EtxObject*>(e->u.ftext.textObject);
            if (etx::EtxPage* p = etx::EtxPageOf(o)) {
                Pieces(p->group, dx + e->u.ftext.position.x, dy + e->u.ftext.position.y, out);
                continue;
            }
            int16_t n = 0, second = 0;
            const char* t = etx::etxobj_GetText(o, &n, &second);
            const int32_t unit = etx::EtxToElement(1440, 1);
            if (t && n > 0)
                out.emplace_back(int32_t(int64_t(dx + e->u.ftext.position.x) * 1440 / unit),
                                 int32_t(int64_t(dy + e->u.ftext.position.y) * 1440 / unit), std::string(t, size_t(n)));
        } else if (cls == EEL_CLASS_TEXT && e->u.text.text) {
            EEL_MER m;
            if (EEL_GetObjectMer(const_cast<EEL_OBJECT*>(e), &m, nullptr) != 0) continue;
            const int32_t unit = etx::EtxToElement(1440, 1);
            out.emplace_back(int32_t(int64_t(dx + std::min(m.x1, m.x2)) * 1440 / unit),
                             int32_t(int64_t(dy + std::min(m.y1, m.y2)) * 1440 / unit), std::string(e->u.text.text));
        }
    }
}

}  // namespace etxtest
