// One band of a printed page through the page render core: the print state's display record
// copied with the band as its update rectangle, the layers drawn onto the printer, and each
// rendered raster brought onto it by the printer blit (or as segments when it cannot take
// bitmaps).
#include "rndr_internal.h"
#include "rndr_print.h"

#include "os/gdi.h"
#include "vx/later.h"
#include "vx/pil_paint.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/isl.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace vx::render;

// Left, top, right, bottom as the printer blits take rectangles.
void Corners(const MPL_Rect& r, int32_t out[4]) {
    out[0] = r.x1, out[1] = r.y1, out[2] = r.x2, out[3] = r.y2;
}

int32_t PrinterBlitHook(COM_GUI* gui, RenderParams* rp, OBJ_Object* layer) {
    MPL_Rect e{};
    if (!LayerOnDisplay(rp, layer, &e)) return 0;
    int32_t extents[4], update[4];
    Corners(e, extents);
    Corners(UpdateRect(rp->display), update);
    const RNDR_PrintStateData* ps = vx::rndr::PrintStateData(rp->window);
    // A name that fills its field without an end is no name.
    const char* name = ps && memchr(ps->deviceName, 0, sizeof ps->deviceName) ? ps->deviceName : nullptr;
    if (!rp->ownCoverValid) return vx::rndr::PrinterBlit(gui, rp->bitmap, extents, update, rp->drawn, name, ps);
    // A raster at its own resolution goes onto the device pixels it covers whole, clipped to
    // the layer's part of the band.
    const int32_t l = std::max(extents[0], update[0]), t = std::max(extents[1], update[1]);
    const int32_t r = std::min(extents[2], update[2]), b = std::min(extents[3], update[3]);
    if (r < l || b < t) return 0;
    const int saved = os::gdi::SaveDC(gui->dc);
    os::gdi::IntersectClipRect(gui->dc, l, t, r + 1, b + 1);
    const int32_t result = vx::rndr::PrinterBlit(gui, rp->bitmap, rp->ownCover, rp->ownCover, rp->drawn, name, ps);
    if (saved) os::gdi::RestoreDC(gui->dc, -1);
    return result;
}

int32_t RunBlitHook(COM_GUI* gui, RenderParams* rp, OBJ_Object*) {
    int32_t update[4];
    Corners(UpdateRect(rp->display), update);
    return vx::rndr::RunBlit(gui, rp->bitmap, update);
}

// The banner and stamp of the print: drawn into the band widened over the margins at the
// printable area's edges, on the print state's own display record.
void DrawOverlay(COM_GUI* gui, OBJ_Object* state, RNDR_PrintStateData* ps, const int32_t area[4]) {
    OBJ_Object* overlay = ps->bannerLayer;
    SEL_DSP* d = ps->display;
    if (!overlay || !d) return;
    MPL_Rect u = UpdateRect(d);
    const int32_t w = area[2] - area[0], h = area[3] - area[1];
    if (u.x1 <= ps->marginLeft + 1) u.x1 -= int32_t(1.5 * ps->marginLeft);
    if (u.y1 <= ps->marginTop + 1) u.y1 -= int32_t(1.5 * ps->marginTop);
    if (u.x2 >= w - ps->marginRight - 2) u.x2 += int32_t(1.5 * ps->marginRight);
    if (u.y2 >= h - ps->marginBottom - 2) u.y2 += int32_t(1.5 * ps->marginBottom);
    SetUpdateRect(d, u);
    MPL_Map* map = LayerMap(state, overlay);
    const auto* extent = reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(overlay, DOC_PROP_EXTENT));
    if (!map || !extent) return;
    // The displayed area and display size follow the widened rectangle while the overlay
    // draws; the bands after it render with the page's own again.
    int32_t keptArea[4];
    memcpy(keptArea, d->displayRect, sizeof keptArea);
    const int32_t keptWidth = d->displayWidth, keptHeight = d->displayHeight;
    MPL_Rect sc{}, wk{}, pg{};
    MPL_DISPtoSCALE(&u, &sc, map);
    MPL_SCALEtoWORK(&sc, &wk, map);
    MPL_WORKtoPAGE(&wk, &pg, map);
    d->displayRect[0] = pg.x1, d->displayRect[1] = pg.x2, d->displayRect[2] = pg.y1, d->displayRect[3] = pg.y2;
    d->displayWidth = u.x2 - u.x1 + 1;
    d->displayHeight = u.y2 - u.y1 + 1;
    if (MPL_Intersect(map, &u, extent)) vx::later::Get().elements.drawLayer(gui, state, overlay, d);
    memcpy(d->displayRect, keptArea, sizeof keptArea);
    d->displayWidth = keptWidth;
    d->displayHeight = keptHeight;
}

} // namespace

namespace vx::rndr {

int32_t RenderBand(const COM_GUI* printer, OBJ_Object* state, RNDR_PrintStateData* ps, OBJ_Object* page,
                   int32_t depth, const RNDR_BandContext* band) {
    if (!printer || !state || !ps || !page || !band) return -1;
    SEL_UPDATE_Level* pageLevel = band->level;
    int32_t* abort = band->abort;
    SEL_UPDATE_Level* level = pageLevel ? SEL_UPDATE_StartLevel(pageLevel, 1, 1) : nullptr;
    if (pageLevel && !level) return -1;
    RenderParams* rp = rndr_CreateParams(state, page, 0);
    if (!rp) {
        if (level) SEL_UPDATE_End(level);
        return -1;
    }
    rndr_CountLayers(rp);
    SetDspWord(rp->display, 0, DspWord(rp->display, 0) | 0x4000);
    OBJ_Object* masks = nullptr;
    if (CFG_GetDefaultMaskTable(&masks, 2) == 0) SetDspPointer(rp->display, RNDR_DSP_PEN_MASK, masks);
    if (OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE))
        SetDspPointer(rp->display, RNDR_DSP_DOC_ATTRIBUTE, reinterpret_cast<void*>(ISL_GetProperty(root, DOC_PROP_PEN_MAP)));
    rp->depth = rp->outputDepth = depth;
    rp->watermarkIntoRaster = DspWord(rp->display, PIL_DSP_DITHER_FLAG) != 0;
    int32_t result = 0;
    if ((ps && ps->banner) || rp->rasterCount + rp->otherCount) {
        COM_GUI gui = *printer;
        const int32_t caps = os::gdi::GetDeviceCaps(gui.dc, os::bitmap::RASTERCAPS);
        if (rndr_AllocRenderBitmap(rp) != 0) {
            result = -1;
        } else {
            rp->ropMode = 0;
            rp->editFilter = DocwinEditFilter;
            rp->rasterBlit = (caps & os::gdi::RC_BITBLT) ? PrinterBlitHook : RunBlitHook;
            RNDR_SelectRasterOp(rp);
            if (rndr_DrawLayers(&gui, rp) != 0) result = -1;
            if (level) {
                const int32_t hit = SEL_UPDATE_Hit(level);
                if (abort) *abort = hit;
                if (hit != 0) result = -1;
            }
            if (ps->banner) DrawOverlay(&gui, state, ps, band->area);
        }
    }
    rndr_FreeParams(rp);
    if (level) SEL_UPDATE_End(level);
    return result;
}

} // namespace vx::rndr
