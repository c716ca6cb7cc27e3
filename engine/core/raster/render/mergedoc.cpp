// A page merged into an engine bitmap for a print state or a page utility object: drawn
// into the caller's device bitmap and read back, or, for one bilevel raster layer alone,
// rendered straight into the target's pixels.
#include "rndr_internal.h"

#include "os/bitmap.h"
#include "vx/egf_draw.h"
#include "vx/later.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/isl.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace vx::render;
namespace bmp = os::bitmap;

// The device bitmap's pixels into the target, row by row in the target's order.
bool ReadBack(VXHANDLE dc, VXHANDLE device, SEL_BMAP* target) {
    const int32_t bits = SEL_CLOR_GetNumBits(target->colours);
    const uint32_t dibBits = bits >= 24 ? 24 : uint32_t(bits);
    bmp::BitmapInfoHeader h{};
    h.width = target->width;
    h.height = target->rowOrder == SEL_BMAP_ROWS_BOTTOM_UP ? target->height : -target->height;
    h.bitCount = uint16_t(dibBits);
    const uint32_t row = bmp::DibRowBytes(target->width, dibBits);
    if (!row) return false;
    std::vector<uint8_t> rows(size_t(row) * size_t(target->height));
    std::vector<bmp::RGBQuad> colours(256);
    if (bmp::GetDIBits(dc, device, 0, uint32_t(target->height), rows.data(), &h, colours.data(), 0) == 0) return false;
    const uint32_t n = std::min(row, target->rowBytes);
    for (int32_t y = 0; y < target->height; ++y)
        memcpy(target->pixels + size_t(y) * target->rowBytes, rows.data() + size_t(y) * row, n);
    return true;
}

// Compare modes of merges: what the device bitmap holds goes back into the render bitmap
// before an edit layer, which is then blitted over the page background.
int32_t ReadBackBefore(COM_GUI* gui, RenderParams* rp, OBJ_Object*) {
    if (!rp->drawn) return 0;
    os::Handle old = bmp::SelectObject(gui->dc, bmp::CreateBitmap(1, 1, 1, 1, nullptr));
    const bool ok = ReadBack(gui->dc, rp->targetBitmap, rp->bitmap);
    bmp::DeleteObject(bmp::SelectObject(gui->dc, old));
    PageBackground(gui, rp);
    return ok ? 0 : -1;
}

int32_t BlitAfter(COM_GUI* gui, RenderParams* rp, OBJ_Object* layer) {
    return rp->drawn ? WindowBlit(gui, rp, layer) : 0;
}

} // namespace

extern "C" VX_EXPORT int32_t RNDR_WinMergeDocwin(COM_GUI* gui, OBJ_Object* object, OBJ_Object* page,
                                                 SEL_BMAP* target, VXHANDLE palette, VXHANDLE deviceBitmap,
                                                 void* band) {
    const bool printState = IsType(object, OBJ_TYPE_PRINTSTATE);
    if (!gui || !page || !target || !target->colours || (!printState && !IsType(object, OBJ_TYPE_UTILINFO)))
        return -1;
    SetMinimumWidths(PageDisplayOf(object, page), true);
    RenderParams* rp = rndr_CreateParams(object, page, 0);
    if (!rp) return -1;
    const int32_t mode = DspWord(rp->display, 0);
    const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    if ((mode & 0x4001) == 0x4001 && wm) rp->watermarkIntoRaster = wm->merge;
    rndr_CountLayers(rp);
    bool pdf = false;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        pdf = pdf || LayerKind(l) == RNDR_KIND_PDF;
    const int32_t targetBits = SEL_CLOR_GetNumBits(target->colours);
    if ((mode & 0x4001) == 0x4001 && !pdf && SEL_OS_GetPlatform() > 3 && (mode & 0x4009) != 0x4009 &&
        (mode & 0x4005) != 0x4005 && rp->rasterCount + rp->otherCount > 1 && targetBits == 1) {
        target->colours->inverted = 0x00FFFFFF;
        SEL_BMAP_SetAttrib(target, SEL_BMAP_ATTR_KIND, 0);
        rp->display->invert = 1;
    }
    PenMaskAndAttribute(rp, true);
    rp->depth = rp->outputDepth = targetBits;
    // The render bitmap shares the target's pixels with a copy of its colour map.
    auto* own = static_cast<SEL_BMAP*>(RMM_CallocName(1, sizeof(SEL_BMAP), VX_HERE));
    SEL_CLOR* colours = own ? SEL_CLOR_Copy(target->colours) : nullptr;
    if (!own || !colours) {
        RMM_Free(own);
        rndr_FreeParams(rp);
        return -1;
    }
    *own = *target;
    own->colours = colours;
    rp->bitmap = own;
    rp->borrowedBitmap = 1;
    rp->width = rp->fullWidth = target->width;
    rp->height = rp->fullHeight = target->height;
    rp->targetBitmap = deviceBitmap;
    rp->band = band;
    rp->palette = palette;
    const ISL_UtilInfo* info =
        printState ? nullptr : static_cast<const ISL_UtilInfo*>(OBJ_PrivateDataTrace(object, VX_HERE));
    rp->ropMode = info ? info->mode : 0;
    rp->editFilter = DocwinEditFilter;
    rp->rasterBlit = WindowBlit;
    if (rp->ropMode) {
        rp->beforeEdit = ReadBackBefore;
        rp->afterEdit = BlitAfter;
        if ((mode & 0x4001) == 0x4001) rp->display->invert = 1;
    }
    if (targetBits == 1) rp->lightInk = 1;
    RNDR_SelectRasterOp(rp);
    int32_t result = 0;
    if (!rp->rasterCount && !rp->otherCount) {
        memset(target->pixels, targetBits == 1 ? 0 : 0xFF, size_t(target->rowBytes) * size_t(target->height));
    } else if (rp->rasterCount == 1 && !rp->otherCount && targetBits == 1) {
        rp->rasterBlit = nullptr;
        memset(target->pixels, 0, size_t(target->rowBytes) * size_t(target->height));
        result = rndr_DrawLayers(gui, rp) == 0 ? 0 : -1;
    } else if (!deviceBitmap) {
        result = -1;
    } else {
        os::Handle old = bmp::SelectObject(gui->dc, deviceBitmap);
        PageBackground(gui, rp);
        // A one-bit merge draws light ink on black paper: what paints the background (an erase
        // fill, a cut's cover) paints that black. The context's background stays white, as the
        // raster operations and the monochrome blits are chosen from it.
        const bool blackPaper = targetBits == 1 && rp->lightInk;
        if (blackPaper) SetDspWord(rp->display, EGF_DSP_PAPER, int32_t(EGF_DSP_PAPER_SET));
        result = rndr_DrawLayers(gui, rp) == 0 ? 0 : -1;
        if (blackPaper) SetDspWord(rp->display, EGF_DSP_PAPER, 0);
        bmp::SelectObject(gui->dc, old);
        if (result == 0 && !ReadBack(gui->dc, deviceBitmap, target)) result = -1;
    }
    rndr_FreeParams(rp);
    CheckFloatingPoint();
    return result;
}
