// The render parameter record: built for a window object and a page, the layers counted,
// the render bitmap allocated and the raster operations chosen.
#include "rndr_internal.h"

#include "document/isl/isl_pageutil.h"
#include "vx/later.h"
#include "vx/pil_paint.h"
#include "raster/render/rndr_print.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cstring>

namespace {

// The page extents the watermark layer was last built for: one set for every page.
struct WatermarkState {
    // All zeros means no extents are remembered. CountWatermark then leaves an existing watermark
    // as it is, whatever the page size, until it has created one itself for a page that had none.
    MPL_Rect remembered{0, 0, 0, 0};
};
WatermarkState g_watermark;

bool Empty(const MPL_Rect& r) { return r.x1 == 0 && r.x2 == 0 && r.y1 == 0 && r.y2 == 0; }

const CFG_WatermarkSettings* Watermarks() {
    return static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
}

// Whether the window kind asks for the watermark.
bool WindowWantsWatermark(RenderParams* rp, const CFG_WatermarkSettings* w) {
    // Print and merge follow the watermark settings for every page alike; other windows ask the
    // view property of this page, so the answer can differ from page to page.
    switch (rp->windowType) {
    case OBJ_TYPE_PRINTSTATE: return w->print != 0;
    case OBJ_TYPE_UTILINFO: return w->merge != 0;
    default: return ISL_GetViewProperty(rp->window, rp->page, DOC_VIEW_WATERMARK_SHOWN) != 0;
    }
}

// Runs as the last step of rndr_CountLayers, because it adds to otherCount and tests the depth
// that the layer loop has settled.
void CountWatermark(RenderParams* rp) {
    const CFG_WatermarkSettings* w = Watermarks();
    if (!w || !w->hasMessages || !WindowWantsWatermark(rp, w)) return;
    auto watermarkOf = [&] { return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(rp->page, DOC_PROP_WATERMARK)); };
    MPL_Rect page{};
    const bool hasExtents = vx::render::PageExtents(rp->page, &page);
    if (!watermarkOf()) {
        if (DOC_CreateWatermarks(rp->page) == 0 && hasExtents) g_watermark.remembered = page;
    } else if (!vx::render::DspWord(rp->display, RNDR_DSP_WATERMARK) && rp->windowType != OBJ_TYPE_REFWIN &&
               !Empty(g_watermark.remembered) && hasExtents) {
        const MPL_Rect& m = g_watermark.remembered;
        // Only width and height are compared, so a page that merely moved keeps its watermark: x
        // from 0 to 1699 and x from 100 to 1799 both differ by 1699.
        if (m.x2 - m.x1 != page.x2 - page.x1 || m.y2 - m.y1 != page.y2 - page.y1)
            if (DOC_CreateWatermarks(rp->page) == 0) g_watermark.remembered = page;
    }
    // Asked for again because DOC_CreateWatermarks may have run since the first query.
    OBJ_Object* mark = watermarkOf();
    // A utility's merge moves its own maps: the watermark, made or not, is put where its page is.
    if (mark && rp->windowType == OBJ_TYPE_UTILINFO) vx::pageutil::UtilPlaceWatermark(rp->window, rp->page);
    if (mark && rndr_LayerVisible(rp, mark)) {
        rp->otherCount++;
        rp->watermark = mark;
        // Depth 0 means no raster layer was counted; a watermark drawn into the raster still needs
        // a bitmap of at least one bit.
        if (rp->watermarkIntoRaster && rp->depth == 0) rp->depth = 1;
    }
}

// Layers of these kinds go into otherCount. A kind that is neither listed here nor a raster adds
// nothing to the counts.
bool IsEditKind(int32_t kind) {
    switch (kind) {
    case 2: case 3: case 4: case 6: case 7: case 8: case 11: case 12: return true;
    default: return false;
    }
}

} // namespace

namespace {

struct OwnResolutionState {
    int32_t width = 0, height = 0;
};
OwnResolutionState g_own;

// Bytes of one row, rounded up to a multiple of `unit` bytes. 100 pixels at 1 bit need 13 bytes,
// which gives 16 with unit 16 and 32 with unit 32. The 64-bit sum is capped so that the result
// fits an int32_t.
int32_t RowSize(int64_t width, int32_t bits, int32_t unit) {
    const int64_t bytes = (width * bits + 7) / 8;
    return int32_t(std::min<int64_t>((bytes + unit - 1) / unit * unit, INT32_MAX));
}

// A print to a printer without dithering renders its rasters at their own resolution when
// the largest of them at that resolution is smaller than the band: the printer blit then
// stretches each onto the band.
void ChooseOwnResolution(RenderParams* rp) {
    // Cleared before the early returns, so a print that stays at band resolution reports 0 by 0
    // through LastOwnResolution.
    g_own = OwnResolutionState{};
    const RNDR_PrintStateData* ps = vx::rndr::PrintStateData(rp->window);
    if (!ps || ps->outputKind != 1 || vx::render::DspWord(rp->display, PIL_DSP_DITHER_FLAG)) return;
    const auto* pr = static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    const bool alternate = pr && pr->alternateStretchMode == 1;
    int64_t best = -1;
    int32_t bestW = 0, bestH = 0, bestBits = 1, bestUnit = 16, widest = 0, tallest = 0;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(rp->page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        const int32_t kind = vx::render::LayerKind(l);
        if (kind != RNDR_KIND_RASTER && kind != 10) continue;
        MPL_Map own{};
        MPL_Rect r{};
        // One layer without a usable map ends the choice for the whole page; rp still has the
        // band's size, since nothing is written to it before the end.
        if (!vx::render::OwnResolutionMap(rp, l, &own, &r)) return;
        const SEL_CLOR* colours = vx::render::LayerColours(rp->window, l);
        const int32_t bits = std::max(1, SEL_CLOR_GetNumBits(colours));
        const int32_t unit = (colours && colours->coloursUsed > 2) || alternate ? 32 : 16;
        const int32_t d = r.x2 - r.x1 + 1, c = r.y2 - r.y1 + 1;
        const int64_t size = int64_t(c) * RowSize(d, bits, unit);
        // Bitmap size, not width or height alone, picks the layer that sets the bitmap; on a tie
        // the earlier layer stays.
        if (size > best) best = size, bestW = d, bestH = c, bestBits = bits, bestUnit = unit;
        widest = std::max(widest, d);
        tallest = std::max(tallest, c);
    }
    if (best < 0) return;
    // Every layer must fit the bitmap of the largest: one that did not would need the band.
    if (widest > rp->width || tallest > rp->height) return;
    // Worth it only if both the padded row and the height shrink. At 1 bit and unit 16, a layer of
    // 1200 by 300 has rows of 160 bytes: a band of 2400 by 600 has 304, so the layer's size is
    // taken, while a band 1250 wide also pads to 160 and keeps its own.
    if (RowSize(rp->width, bestBits, bestUnit) <= RowSize(bestW, bestBits, bestUnit) || bestH >= rp->height) return;
    rp->width = bestW;
    rp->height = bestH;
    // The full size covers all the layers, and its two figures may come from different ones.
    // One-bit layers of 1000 by 400 and 600 by 500 give a bitmap of 1000 by 400 with a full size
    // of 1000 by 500.
    rp->fullWidth = widest;
    rp->fullHeight = tallest;
    rp->ownResolution = 1;
    g_own.width = widest;
    g_own.height = tallest;
}

} // namespace

namespace vx::render {

// Finds which pixels the update rectangle covers when the layer is shown at its own resolution.
// `out` receives a changed copy of the layer's map and the map itself stays untouched; on false,
// `out` and `rect` are not to be used.
bool OwnResolutionMap(const RenderParams* rp, OBJ_Object* layer, MPL_Map* out, MPL_Rect* rect) {
    MPL_Map* map = LayerMap(rp->window, layer);
    if (!map || map->pageRes <= 0) return false;
    const double xres = map->workPerPageX * map->pageRes, yres = map->workPerPageY * map->pageRes;
    if (!(xres > 0) || !(yres > 0)) return false;
    *out = *map;
    // The scale comes from the vertical resolution and the aspect from the ratio of the two: 300
    // by 300 gives 0.25 and 1, while 300 across by 150 down gives 0.125 and 2. Rotation and
    // mirroring are carried over.
    if (MPL_SetMap(yres / 1200.0, xres / yres, map->pageRotation & MPL_ROT_TURNS,
                   (map->pageRotation & MPL_ROT_MIRROR) != 0, out) != 0)
        return false;
    const MPL_Rect u = UpdateRect(rp->display);
    MPL_Rect work{}, comp{}, back{}, disp{};
    // The way into the layer's own pixels uses the display map and the way back uses the copy;
    // that switch is what changes the resolution. Turns and mirroring can swap corners, so they
    // are sorted afterwards.
    if (MPL_DISPtoWORK(&u, &work, map) != 0 || MPL_WORKtoCOMPneg(&work, &comp, map) != 0 ||
        MPL_COMPtoWORK(&comp, &back, out) != 0 || MPL_WORKtoDISP(&back, &disp, out) != 0)
        return false;
    *rect = MPL_Rect{std::min(disp.x1, disp.x2), std::max(disp.x1, disp.x2), std::min(disp.y1, disp.y2),
                     std::max(disp.y1, disp.y2)};
    return rect->x2 >= rect->x1 && rect->y2 >= rect->y1;
}

// Outlives the render record. Only creating parameters for a print state updates these figures, so
// after a render for another window they still describe the last print.
void LastOwnResolution(int32_t* width, int32_t* height) {
    *width = g_own.width;
    *height = g_own.height;
}

} // namespace vx::render

void rndr_ResetWatermarkExtents() { g_watermark.remembered = MPL_Rect{0, 0, 0, 0}; }

// Returns a record the caller must release with rndr_FreeParams, or NULL if the window type is not
// handled or a display record it needs is not found.
RenderParams* rndr_CreateParams(OBJ_Object* window, OBJ_Object* page, int32_t waitCursor) {
    using namespace vx::render;
    (void)waitCursor;  // the views own the cursor; a headless render has none to change
    if (!window || !page) return nullptr;
    // The zero fill matters: an outputDepth still 0 after the switch marks failure, and a NULL
    // bitmap tells rndr_FreeParams there is none to release.
    auto* rp = static_cast<RenderParams*>(RMM_CallocName(1, sizeof(RenderParams), VX_HERE));
    if (!rp) return nullptr;
    rp->display = static_cast<SEL_DSP*>(RMM_CallocName(1, sizeof(SEL_DSP), VX_HERE));
    if (!rp->display) {
        rndr_FreeParams(rp);
        return nullptr;
    }
    rp->window = window;
    rp->page = page;
    rp->windowType = OBJ_GetTypeTrace(window, VX_HERE);
    RNDR_Window* data = WindowOf(window);
    switch (rp->windowType) {
    case OBJ_TYPE_DOCWIN: {
        SEL_DSP* d = PageDisplayOf(window, page);
        if (!d) break;
        *rp->display = *d;
        rp->editLayer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER));
        rp->palette = data ? data->palette : 0;
        rp->outputDepth = data && data->oneBit ? 1 : 8;
        break;
    }
    case OBJ_TYPE_REFWIN:
    case OBJ_TYPE_DETAILWIN: {
        OBJ_Object* linked = data ? data->linked : nullptr;
        // The linked window's display record is the base; scale, aspect, sizes, page and update
        // rectangles and the two modes are then taken from this window's own record. Both records
        // must exist.
        SEL_DSP* from = linked ? PageDisplayOf(linked, page) : nullptr;
        SEL_DSP* own = PageDisplayOf(window, page);
        if (!from || !own) break;
        *rp->display = *from;
        SEL_DSP* d = rp->display;
        d->scale = own->scale;
        d->aspect = own->aspect;
        d->displayWidth = own->displayWidth;
        d->displayHeight = own->displayHeight;
        memcpy(d->pageRect, own->pageRect, sizeof d->pageRect);
        SetUpdateRect(d, UpdateRect(own));
        d->scaleMode = own->scaleMode;
        d->centreMode = own->centreMode;
        rp->editLayer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(linked, page, DOC_VIEW_ACTIVE_EDIT_LAYER));
        RNDR_Window* l = WindowOf(linked);
        rp->palette = l ? l->palette : 0;
        rp->outputDepth = SEL_SCRN_GetColours() == 2 ? 1 : 8;
        break;
    }
    case OBJ_TYPE_PRINTSTATE:
    case OBJ_TYPE_UTILINFO: {
        SEL_DSP* d = PageDisplayOf(window, page);
        if (!d) break;
        *rp->display = *d;
        rp->editLayer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER));
        // A starting value: RenderBand replaces it with the print depth.
        rp->outputDepth = 1;
        break;
    }
    default: break;
    }
    if (!rp->outputDepth) {
        rndr_FreeParams(rp);
        return nullptr;
    }
    MPL_Rect extents{};
    MPL_InitDispRect(&extents);
    // If the page has no extents, the work rectangle copied from the window's display record
    // stays.
    if (PageExtents(page, &extents))
        memcpy(rp->display->workRect, &extents, sizeof rp->display->workRect);
    // Corners are inclusive, hence the added 1: x from 0 to 2399 is 2400 pixels.
    const MPL_Rect u = UpdateRect(rp->display);
    rp->width = rp->fullWidth = u.x2 - u.x1 + 1;
    rp->height = rp->fullHeight = u.y2 - u.y1 + 1;
    rp->opaqueRop = RNDR_SRCCOPY;
    // Must come after width and height are set, as it compares the layers with them and may
    // overwrite them.
    if (rp->windowType == OBJ_TYPE_PRINTSTATE) ChooseOwnResolution(rp);
    return rp;
}

// Also takes half-built records, since the failure paths of rndr_CreateParams end here.
void rndr_FreeParams(RenderParams* rp) {
    if (!rp) return;
    if (rp->bitmap && !rp->borrowedBitmap) {
        SEL_BMAP_Free(rp->bitmap);
    } else if (rp->bitmap) {
        // A merge's record over its target's pixels: only the record and its colour map go.
        SEL_CLOR_Free(rp->bitmap->colours);
        RMM_Free(rp->bitmap);
    }
    RMM_Free(rp->display);
    RMM_Free(rp);
}

// Starts from zero, so it can be repeated, but it overwrites any depth set before. It must run
// before rndr_AllocRenderBitmap and PenMaskAndAttribute, which rely on its counts.
void rndr_CountLayers(RenderParams* rp) {
    using namespace vx::render;
    if (!rp) return;
    rp->rasterCount = rp->otherCount = rp->depth = 0;
    rp->watermark = nullptr;
    bool first = true;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(rp->page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        // For a reference window hidden layers count too.
        if (rp->windowType != OBJ_TYPE_REFWIN && !rndr_LayerVisible(rp, l)) continue;
        const int32_t kind = LayerKind(l);
        if (kind == RNDR_KIND_RASTER) {
            const int32_t bits = SEL_CLOR_GetNumBits(LayerColours(rp->window, l));
            if (bits < 1) continue;
            rp->rasterCount++;
            rp->depth = std::max(rp->depth, bits);
            if (first) {
                rp->firstColour = SEL_CLOR_XlatCOLOURtoGUI(uint32_t(ISL_GetViewProperty(rp->window, l, DOC_VIEW_COLOUR)), rp->display);
                first = false;
            }
        } else if (IsEditKind(kind)) {
            rp->otherCount++;
        }
    }
    if (rp->rasterCount) {
        if (rp->display->scaleToGrey) rp->depth = std::max(rp->depth, 8);
        // Tested after scale-to-grey so that it wins: a one-bit page raised to 8 drops back to 1,
        // and deeper rasters drop to 1 as well. The flag is cleared only in this record's copy of
        // the display.
        if (DspWord(rp->display, RNDR_DSP_NO_GREY) && rp->depth > 1) {
            rp->display->scaleToGrey = 0;
            rp->depth = 1;
        }
    }
    CountWatermark(rp);
}

// Success can leave rp->bitmap NULL: a page without rasters, whose watermark does not go into the
// raster, needs none.
int32_t rndr_AllocRenderBitmap(RenderParams* rp) {
    if (!rp) return -1;
    if (!rp->rasterCount && !rp->watermarkIntoRaster) return 0;
    const int32_t depth = std::max(rp->depth, 1);
    // Depth 8 gives 256 colours; from 24 up the count stays at 1 << 24, which also keeps a depth
    // of 32 from shifting out of range.
    const int32_t colours = depth >= 24 ? (1 << 24) : (1 << depth);
    SEL_BMAP* b = SEL_BMAP_Alloc(std::max(rp->fullWidth, 1), std::max(rp->fullHeight, 1), 32,
                                 depth > 1 ? rp->lightInk : 0, 0, colours);
    if (!b) return -1;
    // Allocated at the full size, then narrowed to the working size, so the storage has room for
    // the widest and the tallest layer.
    b->width = std::max(rp->width, 1);
    b->height = std::max(rp->height, 1);
    rp->bitmap = b;
    return 0;
}

// Call it once ropMode, outputDepth and lightInk are set, and before drawing, since it also resets
// `drawn`.
void RNDR_SelectRasterOp(RenderParams* rp) {
    if (!rp) return;
    rp->drawn = 0;
    rp->opaqueRop = RNDR_SRCCOPY;
    const bool inverted = rp->display && rp->display->invert;
    // Modes 1 to 3 fix the operation and depend only on `invert`; any other, such as the 0 of
    // RenderBand, derives it from the display record and output depth below.
    switch (rp->ropMode) {
    case 1: rp->transparentRop = inverted ? RNDR_SRCAND : RNDR_SRCPAINT; return;
    case 2: rp->transparentRop = inverted ? RNDR_SRCPAINT : RNDR_SRCAND; return;
    case 3: rp->transparentRop = inverted ? RNDR_SRCINVERT : RNDR_EQUALS; return;
    default: break;
    }
    const int32_t mode = vx::render::DspWord(rp->display, 0);
    if (mode & 0x2000) {
        rp->transparentRop = RNDR_SRCAND;
    } else if (rp->outputDepth == 1) {
        const bool negative = rp->display && rp->display->negative;
        // A negative display swaps the choice: dark ink, normally combined with AND, is then
        // painted with OR, and light ink the other way round.
        const bool paint = negative ? !rp->lightInk : rp->lightInk;
        rp->transparentRop = paint ? RNDR_SRCPAINT : RNDR_SRCAND;
    } else {
        rp->transparentRop = inverted ? RNDR_SRCPAINT : RNDR_SRCAND;
    }
}

namespace vx::render {

// Does nothing unless rndr_CountLayers found an edit layer or a watermark. If no mask table is
// obtained, the pen mask already in the display record stays.
void PenMaskAndAttribute(RenderParams* rp, bool merge) {
    if (!rp || !rp->otherCount) return;
    OBJ_Object* table = nullptr;
    const int32_t slot = merge ? (DspWord(rp->display, RNDR_DSP_WATERMARK) ? 2 : 3) : 1;
    if (CFG_GetDefaultMaskTable(&table, slot) == 0) SetDspPointer(rp->display, RNDR_DSP_PEN_MASK, table);
    OBJ_Object* root = OBJ_GetRootTrace(rp->page, VX_HERE);
    if (root) SetDspPointer(rp->display, RNDR_DSP_DOC_ATTRIBUTE, reinterpret_cast<void*>(ISL_GetProperty(root, DOC_PROP_PEN_MAP)));
}

} // namespace vx::render
