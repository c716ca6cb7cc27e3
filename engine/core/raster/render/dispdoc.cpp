// Page display in the document, detail and reference windows: back buffer and flush,
// repaint-only calls, the layer-compare renders, the detail cross and the reference box.
#include "rndr_internal.h"
#include "vx/pil_paint.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/later.h"
#include "vx/com.h"
#include "vx/cfg.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/stubs.h"

#include <algorithm>

namespace {

using namespace vx::render;
namespace gdi = os::gdi;
namespace bmp = os::bitmap;

// Returned when the render bitmap cannot be allocated, and by the detail display when its
// parameters cannot be created. Other failures here give -1, so a caller that tests for -1 alone
// misses this one.
constexpr int32_t kNoRecord = -7401;

// COM_InitGUI comes first because the two handles are then set on top of whatever it fills in; the
// record lives on the caller's stack for one call.
COM_GUI GuiOf(VXHANDLE window, VXHANDLE dc) {
    COM_GUI g;
    COM_InitGUI(&g);
    g.dc = dc;
    g.hwnd = window;
    return g;
}

// The dither rule: the option on and "Opt Mode" bit 0x20 clear set the dither flag.
void DitherRule(RenderParams* rp) {
    if (!DspWord(rp->display, RNDR_DSP_NO_DITHER) && !OptMode(0x20))
        SetDspWord(rp->display, PIL_DSP_DITHER_FLAG, 1);
}

void Grid(COM_GUI* gui, RenderParams* rp) {
    if (DspWord(rp->display, RNDR_DSP_GRID)) EDT_DisplayGrid(gui, nullptr, rp->display);
}

// Drawn straight onto the window after the flush, so the back buffer holds no highlights and a
// repaint-only call has to draw them again. With no edit layer there is nothing to draw and the
// result is 0.
int32_t Highlights(COM_GUI* gui, RenderParams* rp) {
    if (rp->editLayer && EDT_DrawHighlights(gui, rp->window, rp->page, rp->editLayer) != 0) return -1;
    return 0;
}

// Compare modes: each edit layer is drawn on a scratch context and combined into the back
// buffer with the mode's operation.
int32_t ClearScratch(COM_GUI* gui, RenderParams* rp, OBJ_Object*) {
    // Installed as the hook before an edit layer. Replacing *gui sends the layer's drawing to the
    // scratch context, and whitening it first keeps the previous layer's pixels from being
    // combined a second time.
    if (!rp->scratchGui.dc) return -1;
    *gui = rp->scratchGui;
    gdi::PatBlt(gui->dc, 0, 0, rp->width, rp->height, RNDR_WHITENESS);
    return 0;
}

// The hook after an edit layer: combines the scratch picture into the back buffer and points *gui
// back there, so that later drawing does not land on the scratch context.
int32_t CombineScratch(COM_GUI* gui, RenderParams* rp, OBJ_Object*) {
    if (!rp->scratchGui.dc || !rp->backGui.dc) return -1;
    // The update rectangle includes both ends, hence the + 1: x1 = 10 and x2 = 19 copy 10 columns.
    // The opaque operation serves while rp->drawn is zero, the transparent one afterwards.
    const MPL_Rect u = UpdateRect(rp->display);
    gdi::BitBlt(rp->backGui.dc, u.x1, u.y1, u.x2 - u.x1 + 1, u.y2 - u.y1 + 1, rp->scratchGui.dc, u.x1, u.y1,
                rp->drawn ? rp->transparentRop : rp->opaqueRop);
    *gui = rp->backGui;
    return 0;
}

// The old bitmap is selected back first, since GDI does not delete a bitmap that is still selected
// into a context. Clearing dc makes a second call do nothing, as does a render that never made a
// scratch context.
void CloseScratch(RenderParams* rp) {
    if (!rp->scratchGui.dc) return;
    bmp::SelectObject(rp->scratchGui.dc, rp->scratchOld);
    bmp::DeleteObject(rp->scratchBitmap);
    bmp::DeleteDC(rp->scratchGui.dc);
    rp->scratchGui.dc = 0;
}

// Draws the layers in a compare mode and flushes them to the window. ropMode must be set before
// RNDR_SelectRasterOp, and the two hooks before rndr_DrawLayers. On failure nothing is flushed,
// and the caller still has to run Finish.
int32_t CompareRender(COM_GUI* gui, RenderParams* rp, int32_t mode) {
    rp->ropMode = mode;
    rp->beforeEdit = ClearScratch;
    rp->afterEdit = CombineScratch;
    RNDR_SelectRasterOp(rp);
    COM_GUI back = BackBuffer(gui, rp);
    PageBackground(&back, rp);
    if (rp->otherCount) {
        const MPL_Rect u = UpdateRect(rp->display);
        rp->scratchGui = back;
        rp->scratchGui.dc = bmp::CreateCompatibleDC(back.dc);
        // Sized from the origin to the far corner of the update rectangle, so scratch and back
        // buffer share coordinates: columns 100 to 299 need a bitmap 300 wide. It is made
        // compatible with the back buffer's context because a new memory context starts with a
        // monochrome bitmap.
        rp->scratchBitmap = rp->scratchGui.dc ? bmp::CreateCompatibleBitmap(back.dc, u.x2 + 1, u.y2 + 1) : 0;
        if (!rp->scratchBitmap) {
            if (rp->scratchGui.dc) bmp::DeleteDC(rp->scratchGui.dc);
            rp->scratchGui.dc = 0;
            return -1;
        }
        rp->scratchOld = bmp::SelectObject(rp->scratchGui.dc, rp->scratchBitmap);
        const bool inv = rp->display->invert != 0;
        gdi::SetTextColor(rp->scratchGui.dc, inv ? 0xFFFFFF : 0);
        gdi::SetBkColor(rp->scratchGui.dc, inv ? 0 : 0xFFFFFF);
        ColourSetup(&rp->scratchGui, nullptr, rp);
        rp->backGui = back;
    }
    // The result is kept until the scratch objects are released, so a failed draw frees them too.
    const int32_t r = rndr_DrawLayers(&back, rp);
    CloseScratch(rp);
    if (r != 0) return -1;
    Flush(&back, gui, rp);
    return 0;
}

// Everything the entries undo whatever happened.
void Finish(COM_GUI* gui, COM_GUI* back, RenderParams* rp, PrintMask* mask) {
    // Takes a null rp when the parameters could not be created; then just the mask is unloaded and
    // the floating point state checked. ColourRestore still uses rp, so it must come before
    // rndr_FreeParams, and rp is dead once this returns.
    UnloadPrintMask(mask);
    if (rp) {
        ColourRestore(gui, back, rp);
        rndr_FreeParams(rp);
    }
    CheckFloatingPoint();
}

// Fills the back buffer without flushing it; the caller flushes on 0. The filter and blit hooks in
// rp must be in place beforehand. A failed allocation keeps its own code, while a failed draw
// becomes -1.
int32_t FullRender(COM_GUI* back, RenderParams* rp) {
    if (rndr_AllocRenderBitmap(rp) != 0) return kNoRecord;
    RNDR_SelectRasterOp(rp);
    PageBackground(back, rp);
    return rndr_DrawLayers(back, rp) == 0 ? 0 : -1;
}

// Gives 0 for a null layer, for the edit layer and for a layer with the fit-to-window property,
// and 1 for the rest.
int32_t DetailFilter(COM_GUI*, RenderParams* rp, OBJ_Object* layer) {
    if (!layer || layer == rp->editLayer || ISL_GetProperty(layer, DOC_PROP_FIT_TO_WINDOW)) return 0;
    return 1;
}

// The box of the document window's view in the reference window, cut to the page area.
bool ViewBox(OBJ_Object* reference, RNDR_Window* data, OBJ_Object* page, int32_t box[4]) {
    // Page coordinates link the two windows: the document window's rectangle goes to display and
    // then page units through its own display record, and back to display units through the
    // reference window's record. If either record or the document window's data is missing, box is
    // left unset and the result is false.
    RNDR_Window* doc = WindowOf(data->linked);
    SEL_DSP* dd = PageDisplayOf(data->linked, page);
    SEL_DSP* rd = PageDisplayOf(reference, page);
    if (!doc || !dd || !rd) return false;
    MPL_WinRect win{doc->windowRect[0], doc->windowRect[1], doc->windowRect[2], doc->windowRect[3]};
    MPL_Rect disp{}, pg{}, out{};
    MPL_WINtoDISP(&win, &disp);
    MPL_DISPtoPAGE_Info(&disp, &pg, dd);
    MPL_PAGEtoDISP_Info(&pg, &out, rd);
    const int32_t* a = data->pageArea;
    // The corners are sorted because a conversion may swap them. The box is stored as left, top,
    // right, bottom, and the area's right and bottom are taken as exclusive: with an area of 0 to
    // 200, a view from -30 to 250 becomes 0 to 199.
    box[0] = std::max(std::min(out.x1, out.x2), a[0]);
    box[1] = std::max(std::min(out.y1, out.y2), a[1]);
    box[2] = std::min(std::max(out.x1, out.x2), a[2] - 1);
    box[3] = std::min(std::max(out.y1, out.y2), a[3] - 1);
    return true;
}

// Draws the outline and both diagonals in the pen the context currently holds. The first diagonal
// continues from the top left corner where the outline closes; the second needs a move of its own.
void DrawBoxLines(VXHANDLE dc, const int32_t b[4]) {
    gdi::MoveToEx(dc, b[0], b[1], nullptr);
    gdi::LineTo(dc, b[0], b[3]);
    gdi::LineTo(dc, b[2], b[3]);
    gdi::LineTo(dc, b[2], b[1]);
    gdi::LineTo(dc, b[0], b[1]);
    gdi::LineTo(dc, b[2], b[3]);
    gdi::MoveToEx(dc, b[2], b[1], nullptr);
    gdi::LineTo(dc, b[0], b[3]);
}

int32_t DrawViewBox(COM_GUI* gui, OBJ_Object* reference, OBJ_Object* page) {
    RNDR_Window* data = WindowOf(reference);
    // A reference window linked to no document window has no view to show, which counts as
    // success.
    if (!data || !data->linked) return 0;
    int32_t box[4];
    if (!ViewBox(reference, data, page, box)) return -1;
    // Remembered so that a refresh knows which area to repaint and a scroll knows the box's size.
    std::copy(box, box + 4, data->viewBox);
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    const uint32_t colour = SEL_CLOR_XlatCOLOURtoGUI(s ? s->highlightBoxColour : 0, nullptr);
    gdi::HPEN pen = gdi::CreatePen(0, 3, colour);
    gdi::HGDIOBJ oldPen = gdi::SelectObject(gui->dc, pen);
    gdi::HGDIOBJ oldBrush = gdi::SelectObject(gui->dc, gdi::GetStockObject(5 /* NULL_BRUSH */));
    DrawBoxLines(gui->dc, box);
    // The old objects go back before the pen is deleted, because a pen still selected into a
    // context must not be deleted.
    gdi::SelectObject(gui->dc, oldBrush);
    gdi::SelectObject(gui->dc, oldPen);
    gdi::DeleteObject(pen);
    return 0;
}

int32_t ReferenceRender(COM_GUI* gui, OBJ_Object* reference, OBJ_Object* page, int32_t repaintOnly) {
    if (!page) return RNDR_PaintBackground(gui, reference, 0);
    RenderParams* rp = rndr_CreateParams(reference, page, 1);
    if (!rp) return -1;
    rndr_CountLayers(rp);
    PenMaskAndAttribute(rp, false);
    int32_t r = 0;
    // Starts as the window's own context, so ColourRestore below has a usable one even when the
    // page has no layers and no back buffer is fetched.
    COM_GUI back = *gui;
    if (rp->rasterCount + rp->otherCount) {
        back = BackBuffer(gui, rp);
        ColourSetup(&back, nullptr, rp);
        DitherRule(rp);
        const bool page3DNotShown = vx::later::Get().views.is3D(page) && rp->display->state3D != 1;
        // A repaint-only call skips the drawing and flushes the back buffer as it stands, unless
        // option bit 0x40 is set or the page is 3D and its display state is not 1.
        if (OptMode(0x40) || !repaintOnly || page3DNotShown) {
            rp->editFilter = DocwinEditFilter;
            rp->rasterBlit = WindowBlit;
            if (rp->outputDepth == 1) rp->lightInk = 1;
            r = FullRender(&back, rp);
        }
        if (r == 0) Flush(&back, gui, rp);
    } else {
        RNDR_PaintBackground(gui, reference, rp->display->invert);
    }
    ColourRestore(&back, nullptr, rp);
    rndr_FreeParams(rp);
    return r;
}

} // namespace

extern "C" {

// Shows a page in a document window by one of four routes: bare background for a page without
// layers, a flush of the existing back buffer, a layer comparison, or a full draw. Once the mask
// is loaded, each route must leave through Finish, which releases the mask and the parameters.
VX_EXPORT int32_t RNDR_PageDocwinDisplay(COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page, int32_t repaintOnly) {
    if (!gui || !IsType(docwin, OBJ_TYPE_DOCWIN) || !page) return -1;
    SetMinimumWidths(PageDisplayOf(docwin, page), true);
    PrintMask mask;
    LoadPrintMask(&mask);
    RNDR_Window* data = WindowOf(docwin);
    RenderParams* rp = rndr_CreateParams(docwin, page, data ? data->waitCursor : 0);
    if (!rp) {
        Finish(gui, nullptr, nullptr, &mask);
        return -1;
    }
    rndr_CountLayers(rp);
    PenMaskAndAttribute(rp, false);
    if (SEL_SCRN_GetColours() == 2) rp->lightInk = 1;
    COM_GUI back = BackBuffer(gui, rp);
    int32_t result = 0;
    if (!rp->rasterCount && !rp->otherCount) {
        PageBackground(&back, rp);
        Flush(&back, gui, rp);
        // Option bit 0x40 overrules repaintOnly and forces a full draw. Otherwise no layer is
        // drawn here, and highlights and grid are put back on the window after the flush.
        Grid(&back, rp);
    } else if (repaintOnly && !OptMode(0x40)) {
        ColourSetup(&back, nullptr, rp);
        Flush(&back, gui, rp);
        result = Highlights(gui, rp);
        if (result == 0) Grid(gui, rp);
    } else if (rndr_AllocRenderBitmap(rp) != 0) {
        result = kNoRecord;
    } else {
        rp->ropMode = 0;
        rp->editFilter = DocwinEditFilter;
        rp->rasterBlit = WindowBlit;
        const int32_t compare = data ? data->compareMode : 0;
        // The watermark is counted among the other layers, so a third is required when there is
        // one, leaving two to compare. Two raster layers and a watermark make 3 and qualify; one
        // raster layer and a watermark make 2 and are drawn normally.
        const int32_t needed = rp->watermark ? 3 : 2;
        if (compare && !rp->editLayer && rp->rasterCount + rp->otherCount >= needed) {
            if (rp->watermark) {
                // Pointer and count change together. In a page of two raster layers and a
                // watermark, otherCount falls from 1 to 0 and CompareRender then makes no scratch
                // bitmap.
                rp->watermark = nullptr;
                rp->otherCount--;
            }
            ColourSetup(&back, nullptr, rp);
            result = CompareRender(gui, rp, compare);
        } else {
            RNDR_SelectRasterOp(rp);
            DitherRule(rp);
            ColourSetup(&back, nullptr, rp);
            OBJ_Object* first = OBJ_GetFirstChildTrace(page, VX_HERE);
            // When the first child is a 3D model and the display is in 3D state 1, the page
            // background is not painted before the layers are drawn.
            const bool scene3D = first && ISL_GetProperty(first, DOC_PROP_3DMODEL) && rp->display->state3D == 1;
            if (!scene3D) PageBackground(&back, rp);
            if (rndr_DrawLayers(&back, rp) != 0) {
                result = -1;
            } else {
                Flush(&back, gui, rp);
                result = Highlights(gui, rp);
                if (result == 0) Grid(gui, rp);
            }
        }
    }
    Finish(gui, &back, rp, &mask);
    return result;
}

VX_EXPORT int32_t RNDR_WinPageDocwinDisplay(VXHANDLE window, VXHANDLE dc, OBJ_Object* docwin, OBJ_Object* page,
                                            int32_t repaintOnly) {
    // A missing window defaults to the active document window, and a missing page to that window's
    // current one; the call fails if either is still missing.
    if (!docwin) docwin = COM_GetActiveDocwin();
    if (docwin && !page) page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE));
    if (!docwin || !page) return -1;
    COM_GUI g = GuiOf(window, dc);
    return RNDR_PageDocwinDisplay(&g, docwin, page, repaintOnly);
}

VX_EXPORT int32_t RNDR_PageDetailDisplay(COM_GUI* gui, OBJ_Object* detail, OBJ_Object* page, int32_t repaintOnly) {
    RNDR_Window* data = IsType(detail, OBJ_TYPE_DETAILWIN) ? WindowOf(detail) : nullptr;
    if (!gui || !data) return -1;
    // With no page, no linked document window, or no display record for the page in that window,
    // the plain background is painted and its result returned.
    if (!page || !data->linked || !PageDisplayOf(data->linked, page)) return RNDR_PaintBackground(gui, detail, 0);
    if (!WindowOf(data->linked)) return -1;
    SetMinimumWidths(PageDisplayOf(detail, page), false);
    PrintMask mask;
    LoadPrintMask(&mask);
    if (SEL_DSP* own = PageDisplayOf(detail, page)) {
        // The page rectangle is stored as left, right, top, bottom around the detailed point:
        // detailX = 500 with halfWidth = 100 gives 400 to 600.
        own->pageRect[0] = data->detailX - data->halfWidth;
        own->pageRect[1] = data->detailX + data->halfWidth;
        own->pageRect[2] = data->detailY - data->halfHeight;
        own->pageRect[3] = data->detailY + data->halfHeight;
        for (int32_t op : {7, 3, 2}) VdsOn(detail, op, page, 0, 0);
    }
    RenderParams* rp = rndr_CreateParams(detail, page, 0);
    if (!rp) {
        Finish(gui, nullptr, nullptr, &mask);
        return kNoRecord;
    }
    rndr_CountLayers(rp);
    PenMaskAndAttribute(rp, false);
    COM_GUI back = *gui;
    int32_t result = 0;
    if (rp->rasterCount + rp->otherCount) {
        back = BackBuffer(gui, rp);
        ColourSetup(&back, nullptr, rp);
        DitherRule(rp);
        // Without option bit 0x40, the layers are drawn only if the call is not repaint-only and
        // the buffer is not marked valid; otherwise the existing back buffer is flushed.
        if (OptMode(0x40) || (!repaintOnly && !data->bufferValid)) {
            rp->ropMode = 0;
            rp->editFilter = DetailFilter;
            rp->rasterBlit = WindowBlit;
            if (rp->outputDepth == 1) rp->lightInk = 1;
            result = FullRender(&back, rp);
        }
        if (result == 0) {
            Flush(&back, gui, rp);
            // The cross marks the point detailed.
            gdi::HGDIOBJ old = gdi::SelectObject(gui->dc, gdi::GetStockObject(0 /* WHITE_BRUSH */));
            // Two bars, 1 x 10 and 10 x 1, inverted so that they show on black and white alike.
            // With halves of 100 and 80 they cover rows 75 to 84 and columns 95 to 104; pixel
            // (100, 80) lies in both, so it is inverted twice and keeps its colour. They go on the
            // window after the flush, leaving the back buffer without them.
            gdi::PatBlt(gui->dc, data->halfWidth, data->halfHeight - 5, 1, 10, RNDR_PATINVERT);
            gdi::PatBlt(gui->dc, data->halfWidth - 5, data->halfHeight, 10, 1, RNDR_PATINVERT);
            gdi::SelectObject(gui->dc, old);
        }
    } else {
        RNDR_PaintBackground(gui, detail, rp->display->invert);
    }
    Finish(gui, &back, rp, &mask);
    return result;
}

VX_EXPORT int32_t RNDR_WinPageDetailDisplay(VXHANDLE window, VXHANDLE dc, OBJ_Object* detail, OBJ_Object* page,
                                            int32_t repaintOnly) {
    if (!detail) return -1;
    COM_GUI g = GuiOf(window, dc);
    return RNDR_PageDetailDisplay(&g, detail, page, repaintOnly);
}

VX_EXPORT int32_t RNDR_PageReferenceDisplay(COM_GUI* gui, OBJ_Object* reference, OBJ_Object* page,
                                            int32_t repaintOnly) {
    RNDR_Window* data = IsType(reference, OBJ_TYPE_REFWIN) ? WindowOf(reference) : nullptr;
    if (!gui || !data) return -1;
    if (data->linked && page) {
        SEL_DSP* own = PageDisplayOf(reference, page);
        if (!own) return -1;
        // MPL_Rect takes both x values before the y values, unlike the box arrays. The whole
        // display is marked for update, replacing any smaller rectangle left by ReferenceRefresh.
        SetUpdateRect(own, MPL_Rect{0, own->displayWidth - 1, 0, own->displayHeight - 1});
        SetMinimumWidths(own, false);
    }
    PrintMask mask;
    LoadPrintMask(&mask);
    int32_t r = ReferenceRender(gui, reference, page, repaintOnly);
    // The box is laid over the flushed picture on the window, not in the back buffer, which is
    // what lets ReferenceRefresh erase it by flushing again.
    if (r == 0 && page) r = DrawViewBox(gui, reference, page);
    UnloadPrintMask(&mask);
    return r;
}

VX_EXPORT int32_t RNDR_WinPageReferenceDisplay(VXHANDLE window, VXHANDLE dc, OBJ_Object* reference,
                                               OBJ_Object* page, int32_t repaintOnly) {
    COM_GUI g = GuiOf(window, dc);
    return RNDR_PageReferenceDisplay(&g, reference, page, repaintOnly);
}

// The old box repainted from the back buffer: its area grown by 2 pixels, cut to the page.
static int32_t ReferenceRefresh(COM_GUI* gui, OBJ_Object* reference, OBJ_Object* page) {
    RNDR_Window* data = IsType(reference, OBJ_TYPE_REFWIN) ? WindowOf(reference) : nullptr;
    if (!gui || !data || !data->linked || !page) return -1;
    SEL_DSP* own = PageDisplayOf(reference, page);
    if (!own) return -1;
    const int32_t* b = data->viewBox;
    const int32_t* a = data->pageArea;
    // The margin covers the 3 pixel pen, which reaches beyond the box's own coordinates. A box of
    // 20, 30, 80, 90 well inside the page gives columns 18 to 82 and rows 28 to 92.
    SetUpdateRect(own, MPL_Rect{std::max(b[0] - 2, a[0]), std::min(b[2] + 2, a[2]), std::max(b[1] - 2, a[1]),
                                std::min(b[3] + 2, a[3])});
    return ReferenceRender(gui, reference, page, 1);
}

VX_EXPORT int32_t RNDR_WinPageReferenceRefresh(VXHANDLE window, VXHANDLE dc, OBJ_Object* reference,
                                               OBJ_Object* page) {
    if (!reference || !page) return -1;
    COM_GUI g = GuiOf(window, dc);
    return ReferenceRefresh(&g, reference, page);
}

// Moves the view box so that it is centred on x, y without changing its size, then draws it; the
// document window itself is not scrolled here.
VX_EXPORT int32_t RNDR_PageReferenceScroll(COM_GUI* gui, OBJ_Object* reference, OBJ_Object* page, int32_t x,
                                           int32_t y) {
    // The old box must be erased before viewBox is overwritten below, since the refresh takes its
    // area from there. This call also checks gui, the window data and the page for the code that
    // follows.
    if (ReferenceRefresh(gui, reference, page) != 0) return -1;
    RNDR_Window* data = WindowOf(reference);
    int32_t* b = data->viewBox;
    const int32_t* a = data->pageArea;
    const int32_t w = std::max(b[2] - b[0], 1), h = std::max(b[3] - b[1], 1);
    int32_t box[4] = {x - w / 2, y - h / 2, 0, 0};
    box[2] = box[0] + w;
    box[3] = box[1] + h;
    // A box crossing an edge is shifted, not cut, so its size survives. With an area of 0 to 200
    // and a width of 60, x = 10 gives -20 to 40, moved to 0 to 60; x = 190 gives 160 to 220, moved
    // to 139 to 199.
    if (box[0] < a[0]) {
        box[0] = a[0];
        box[2] = w + a[0];
    } else if (box[2] > a[2]) {
        box[2] = a[2] - 1;
        box[0] = a[2] - w - 1;
    }
    if (box[1] < a[1]) {
        box[1] = a[1];
        box[3] = h + a[1];
    } else if (box[3] > a[3]) {
        box[3] = a[3] - 1;
        box[1] = a[3] - h - 1;
    }
    // b points into the window's data, so this records the new box for the next refresh or scroll
    // to erase.
    std::copy(box, box + 4, b);
    DrawBoxLines(gui->dc, box);
    return 0;
}

VX_EXPORT int32_t RNDR_WinPageReferenceScroll(VXHANDLE window, VXHANDLE dc, OBJ_Object* reference, OBJ_Object* page,
                                              int32_t x, int32_t y) {
    COM_GUI g = GuiOf(window, dc);
    return RNDR_PageReferenceScroll(&g, reference, page, x, y);
}

} // extern "C"
