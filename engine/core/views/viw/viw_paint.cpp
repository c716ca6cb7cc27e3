// The paint path of a document window: the paint step over the page renderer, the page
// display that prepares a page for the next paint, full redraws, layer show and hide, and
// the window palette. A failure to render or to show a page is reported and leaves the
// document tree as it was.
#include "views/viw/viw_internal.h"
#include "vx/viw_floating.h"

#include <cstring>

#include "os/bitmap.h"
#include "os/clock.h"
#include "os/gdi.h"
#include "os/window.h"
#include "vx/later.h"
#include "vx/pil_paint.h"
#include "vx/rndr.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"

namespace win = os::window;
namespace bmp = os::bitmap;
namespace gdi = os::gdi;

namespace vx::views {
namespace {

constexpr MSGID kMsgRenderFailed = 2517;
constexpr MSGID kMsgNoData = 3393;
constexpr MSGID kMsgNoView = 2597;

const CFG_SystemSettings* System() { return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)); }

bool FloatingReference() {
    const auto* w = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    return w && w->floatingReferenceWindow;
}

// Null covers both a page with no parent and a page whose parent is not a document. Callers use
// that to skip work that needs sibling pages, such as view sharing and the preload request.
OBJ_Object* ParentDocument(OBJ_Object* page) {
    OBJ_Object* p = OBJ_GetParentTrace(page, VX_HERE);
    return p && OBJ_GetTypeTrace(p, VX_HERE) == OBJ_TYPE_DOCUMENT ? p : nullptr;
}

SEL_DSP* DisplayOf(OBJ_Object* docwin, OBJ_Object* page) {
    return reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS));
}

// A bar that the view switches on gets the range 0 to 10000, and one it switches off gets 0 to 0,
// which Win32 treats as a request to hide the bar. The positions set at the end of a paint are
// read against this range.
void ScrollRanges(DocwinRecord* d, OBJ_Object* docwin, OBJ_Object* page) {
    const int32_t h = ISL_GetViewProperty(docwin, page, DOC_VIEW_HORZ_BAR) ? 10000 : 0;
    const int32_t v = ISL_GetViewProperty(docwin, page, DOC_VIEW_VERT_BAR) ? 10000 : 0;
    win::SetScrollRange(d->gui.hwnd, win::SB_HORZ, 0, h, true);
    win::SetScrollRange(d->gui.hwnd, win::SB_VERT, 0, v, true);
}

// Converts the window's rectangle from window to display coordinates before storing it in the
// view. Run it before rebuilding the maps or computing a fit scale, since FitPageRect reads the
// stored rectangle back.
void StoreDisplayRect(DocwinRecord* d, OBJ_Object* docwin, OBJ_Object* page) {
    MPL_WinRect w{d->displayRect[0], d->displayRect[1], d->displayRect[2], d->displayRect[3]};
    MPL_Rect disp{};
    MPL_WINtoDISP(&w, &disp);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_DISPLAY_RECT, VXLPARAM(&disp));
}

// True for modes 1, 4, 5 and 6. Mode 2 is false here because FitPageRect handles it on its own.
bool Fitting(int32_t mode) { return mode == 1 || (mode >= 4 && mode <= 6); }

// A page rectangle fit: zoom mode 2 recomputes the scale unless the map keeps it.
void FitPageRect(DocwinRecord* d, OBJ_Object* docwin, OBJ_Object* page) {
    // The rectangle must be stored first: the scale below is computed from the view's copy, so
    // with the old copy the fit would be for the previous window size.
    StoreDisplayRect(d, docwin, page);
    if (ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE) == 2) {
        auto* rect = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_PAGE_RECT));
        auto* disp = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_RECT));
        auto* aspect = reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCREEN_ASPECT));
        double scale = 0;
        // Both rectangles must exist, while a missing aspect counts as 1.0. If the calculation
        // returns nonzero, the view keeps the scale it had.
        if (rect && disp &&
            MPL_CalcScale(rect, disp, int32_t(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION) & 0xFF), aspect ? *aspect : 1.0,
                          &scale) == 0)
            ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE, VXLPARAM(&scale));
    }
    // The maps come last so that they are set after the new rectangle and scale are in the view.
    DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
}

// The caller passes in the message mode it saved on entry, so a failed display leaves that mode as
// it found it. The constant -1 lets callers write the failure as a single return statement.
int32_t Failed(int32_t mode, MSGID message, OBJ_Object* page) {
    MSG_DispError(-1, VIW_ERR_DISPLAY, message, ISL_GetProperty(page, DOC_PROP_NAME), 0);
    MSG_ChangeMode(mode);
    return -1;
}

// Shares the current page's view with every page of a document whose format keeps one view.
void SyncPageViews(OBJ_Object* docwin, OBJ_Object* page) {
    OBJ_Object* doc = ParentDocument(page);
    if (!doc) return;
    // View property ids, copied one by one in this order from the shown page to the others. An id
    // left out of the list stays separate for each page.
    static const int32_t kShared[] = {26, 27, 28, 29, 30, 31, 32, 1, 2, 7, 3, 4, 25, 22, 6, 12, 13, 14, 49, 16, 33};
    for (auto* p = reinterpret_cast<OBJ_Object*>(DOC_Get(doc, DOC_GET_FIRST_PAGE, 0, 0)); p;
         p = reinterpret_cast<OBJ_Object*>(DOC_Get(p, DOC_GET_NEXT_PAGE, 0, 0))) {
        // A page without a view in this window is loaded and given one first. If either step
        // fails, only that page is skipped and the loop goes on to the next.
        if (!DOC_Get(p, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) {
            if (DOC_LoadObject(p) != 0 || !DOC_NewView(docwin, p)) continue;
        }
        // The shown page is the source of the values, so copying onto it is pointless.
        if (p == page) continue;
        for (int32_t id : kShared) ISL_SetViewProperty(docwin, p, id, ISL_GetViewProperty(docwin, page, id));
    }
}

// The preloaded bitmap becomes the off-screen bitmap's content.
void UsePreloaded(DocwinRecord* d) {
    // The copy needs a source bitmap, a target context and an off-screen bitmap to land in. That
    // is why Present calls VIW_CreateBmap before this.
    if (!d->preloaded || !d->memoryDc || !d->offscreen) return;
    bmp::HDC temp = bmp::CreateCompatibleDC(d->memoryDc);
    if (temp) {
        // The previous bitmap is kept so it can be selected back before the context is deleted.
        // GDI does not allow a bitmap to be deleted while it is still selected into a context.
        os::Handle old = bmp::SelectObject(temp, d->preloaded);
        // Source and target get the same palette for the copy, so both sides read colours through
        // one table. Zero in p1 or p2 means nothing was selected and nothing has to be put back.
        gdi::HPALETTE p1 = d->preloadedPalette ? gdi::SelectPalette(temp, d->preloadedPalette, false) : 0;
        gdi::HPALETTE p2 = d->preloadedPalette ? gdi::SelectPalette(d->memoryDc, d->preloadedPalette, false) : 0;
        if (d->preloadedPalette) {
            gdi::RealizePalette(temp);
            gdi::RealizePalette(d->memoryDc);
        }
        gdi::BitBlt(d->memoryDc, 0, 0, d->displayRect[2] - d->displayRect[0], d->displayRect[3] - d->displayRect[1],
                    temp, 0, 0, gdi::SRCCOPY);
        if (p1) gdi::SelectPalette(temp, p1, false);
        if (p2) gdi::SelectPalette(d->memoryDc, p2, false);
        bmp::SelectObject(temp, old);
        bmp::DeleteDC(temp);
    }
    // Ownership moves here: the window's old palette is deleted, the preloaded one takes its
    // place, and the field is zeroed so that one handle is not owned twice.
    if (d->preloadedPalette) {
        if (d->palette) bmp::DeleteObject(d->palette);
        d->palette = d->preloadedPalette;
        d->preloadedPalette = 0;
    }
}

// Steps 7 to 9 of a display that got its data: the bitmap, the palette and the paint.
int32_t Present(DocwinRecord* d, OBJ_Object* docwin, OBJ_Object* page) {
    // Must be set before UpdateWindow below, because that call paints at once and PaintDocwin
    // reads the flag to decide on its first-paint work.
    d->newPage = 1;
    StoreDisplayRect(d, docwin, page);
    ISL_SetProperty(page, DOC_PROP_FIRST_DISPLAY, VXLPARAM(os::clock::Now()));
    VIW_CreateBmap(docwin, 0);
    // A pending redraw means the stored pixels do not belong to this view, or that the page needs
    // a fresh render, so the preloaded bitmap is passed over. Otherwise its content is copied in
    // and the paint can reuse it.
    if (d->preloaded && !d->redrawPending) UsePreloaded(d);
    DOC_Set(page, DOC_SET_3D_MAPS, VXLPARAM(docwin), 0);
    // In 3D the model service runs before the palette and the paint. A nonzero result ends the
    // display here without either, and the caller still gets 0.
    if (In3D(docwin, page)) {
        Ensure3DView(d, page);
        if (Services().solidModel(1, d->gui.hwnd, docwin, page) != 0) return 0;
    }
    VIW_UpdateDocwinPalette(docwin, page, 1, 1);
    // No background erase is requested, as the paint covers the client area from the off-screen
    // bitmap. UpdateWindow then paints immediately instead of waiting for the message queue.
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    win::UpdateWindow(d->gui.hwnd);
    return 0;
}

// Resolves a placeholder into its page and gives it a view in the window.
int32_t FirstView(DocwinRecord* d, OBJ_Object* docwin, OBJ_Object** page, int32_t mode) {
    // Messages are muted by clearing the show bit while the placeholder is resolved, and the mode
    // is put back afterwards. On success the caller's pointer is replaced too, so the later steps
    // work on the real page.
    if (OBJ_GetTypeTrace(*page, VX_HERE) == OBJ_TYPE_UNKNOWN) {
        const int32_t m = MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW);
        OBJ_Object* resolved = nullptr;
        if (DOC_ResolveUnknown(*page, &resolved) == 0 && resolved) *page = resolved;
        MSG_ChangeMode(m);
    }
    if (DOC_LoadAllData(*page) != 0) return Failed(mode, kMsgNoData, *page);
    PlaceRasterLayers(*page);
    if (!DOC_NewView(docwin, *page)) return Failed(mode, kMsgNoView, *page);
    // A view made just now has no pixels in the off-screen bitmap, so the next paint must render
    // in full.
    d->redrawPending = 1;
    // The window switches to the resolved page only after its data and view exist. An earlier
    // failure leaves d->page unchanged.
    d->page = *page;
    if (OBJ_GetFirstChildTrace(*page, VX_HERE)) FitPageRect(d, docwin, *page);
    ScrollRanges(d, docwin, *page);
    return 0;
}

// Shows the page already stored in the window record, so the caller must set d->page first;
// without one the result is -1. Apart from the 3D case, each branch brings the view up to date and
// decides whether a redraw is needed, then Present does the common ending.
int32_t Display(OBJ_Object* docwin, bool detailLevel) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || !d->page) return -1;
    const int32_t mode = MSG_GetCurMode();
    OBJ_Object* page = d->page;
    // The 3D case does its own ending and skips Present: no off-screen bitmap is prepared, and the
    // window is invalidated with a background erase. A nonzero result from the model service
    // returns before any palette or paint work.
    if (!detailLevel && In3D(docwin, page)) {
        DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
        DOC_Set(page, DOC_SET_3D_MAPS, VXLPARAM(docwin), 0);
        Ensure3DView(d, page);
        if (Services().solidModel(1, d->gui.hwnd, docwin, page) != 0) return 0;
        d->newPage = 1;
        VIW_UpdateDocwinPalette(docwin, page, 1, 1);
        win::InvalidateRect(d->gui.hwnd, nullptr, true);
        win::UpdateWindow(d->gui.hwnd);
        return 0;
    }
    // Null means the page has never had a view in this window, which selects the FirstView branch
    // below.
    OBJ_Object* view = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0));
    if (detailLevel) {
        ScrollRanges(d, docwin, page);
        DOC_Set(page, DOC_SET_DETAIL_REGION, VXLPARAM(docwin), 0);
        if (DOC_LoadAllData(page) != 0) return Failed(mode, kMsgNoView, page);
        StoreDisplayRect(d, docwin, page);
        DOC_Set(page, DOC_SET_DETAIL_LEVEL, VXLPARAM(docwin), 0);
        DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
        // bitmapDescriptor records which view the stored pixels were made for. If it is a
        // different view, they cannot be reused and a render is forced.
        if (view != d->bitmapDescriptor) d->redrawPending = 1;
    } else if (!view) {
        // The page goes in by address because resolving a placeholder may swap it. Present must
        // receive the swapped page, not the placeholder.
        if (FirstView(d, docwin, &page, mode) != 0) return -1;
    } else if (!ISL_GetViewProperty(docwin, page, DOC_VIEW_FIRST_DISPLAY)) {
        ScrollRanges(d, docwin, page);
        if (DOC_LoadAllData(page) != 0) return Failed(mode, kMsgNoView, page);
        OBJ_Object* doc = ParentDocument(page);
        // Sharing runs only when the format flag is set and the low 16 bits of the page index are
        // zero. An index of 0x10000 passes, while 0x10001 does not.
        if (doc && (uint32_t(ISL_GetProperty(doc, DOC_PROP_FORMAT)) & 0x2000000) &&
            (ISL_GetProperty(doc, DOC_PROP_PAGE_INDEX) & 0xFFFF) == 0)
            SyncPageViews(docwin, page);
        d->redrawPending = 1;
        if (OBJ_GetFirstChildTrace(page, VX_HERE)) FitPageRect(d, docwin, page);
    } else {
        ScrollRanges(d, docwin, page);
        if (DOC_LoadAllData(page) != 0) return Failed(mode, kMsgNoView, page);
        auto* scale = reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE));
        // A missing or zero scale gives nothing to adapt to the window, so the view is left alone.
        if (scale && *scale != 0) {
            if (Fitting(int32_t(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE)))) {
                StoreDisplayRect(d, docwin, page);
                DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
            } else {
                // Right and bottom lie one past the last pixel, so plain differences give the
                // size: 0, 0, 800, 600 becomes 800 by 600. Modes that do not refit hand over this
                // size instead of rebuilding the maps directly.
                int32_t size[2] = {d->displayRect[2] - d->displayRect[0], d->displayRect[3] - d->displayRect[1]};
                VDS_Func(docwin, VDS_DISPLAY_SIZE, page, VXLPARAM(size));
            }
        }
        if (view != d->bitmapDescriptor) d->redrawPending = 1;
    }
    return Present(d, docwin, page);
}

} // namespace

// The paint step: the renderer draws into the paint record's context, re-rendering the
// off-screen bitmap only when a redraw is pending; a new page does its first-paint work.
int32_t PaintDocwin(OBJ_Object* docwin, COM_GUI* paint) {
    DocwinRecord* d = Docwin(docwin);
    OBJ_Object* page = d ? d->page : nullptr;
    // Zero means there was nothing to paint. Past this point the result is 1, even when the render
    // fails.
    if (!d || !paint || !page || !DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) return 0;
    const int32_t mode = MSG_GetCurMode();
    // Reuse needs a 2D page, no pending redraw and an existing off-screen bitmap. If one of these
    // is missing, the renderer draws the page again.
    const int32_t reuse = !In3D(docwin, page) && !d->redrawPending && d->offscreen ? 1 : 0;
    // A render covers the whole client area, or the strip a scroll uncovered.
    if (SEL_DSP* dsp = DisplayOf(docwin, page)) {
        // The update area names its last pixel, not the one after it. For a client area of 800 by
        // 600 without a strip it runs from 0, 0 to 799, 599.
        const bool strip = d->stripPending && !reuse;
        dsp->more[PIL_DSP_UPDATE_LEFT] = strip ? d->strip[0] : 0;
        dsp->more[PIL_DSP_UPDATE_TOP] = strip ? d->strip[1] : 0;
        dsp->more[PIL_DSP_UPDATE_RIGHT] = strip ? d->strip[2] : d->displayRect[2] - d->displayRect[0] - 1;
        dsp->more[PIL_DSP_UPDATE_BOTTOM] = strip ? d->strip[3] : d->displayRect[3] - d->displayRect[1] - 1;
    }
    // The strip's drawing stays inside the strip: what the bitmap kept is not drawn over.
    const int saved = d->stripPending && !reuse && d->memoryDc ? gdi::SaveDC(d->memoryDc) : 0;
    // IntersectClipRect leaves out its right and bottom edges while the strip includes them, hence
    // the added 1. A strip of 0, 580, 799, 599 clips to 0, 580, 800, 600; without the addition its
    // last row and column would stay undrawn.
    if (saved) gdi::IntersectClipRect(d->memoryDc, d->strip[0], d->strip[1], d->strip[2] + 1, d->strip[3] + 1);
    // Cleared before the render, so the strip applies to this paint alone, whatever the outcome.
    d->stripPending = 0;
    // The window shows the back buffer's own pixels, so the render's final copy onto the window
    // costs nothing; overlays drawn on the window afterwards take the window its own copy.
    if (d->offscreen && !In3D(docwin, page)) gdi::ShowBitmapInWindow(d->gui.hwnd, d->offscreen);
    const int32_t rendered = RNDR_PageDocwinDisplay(paint, docwin, page, reuse);
    // Restored before the result is checked, so the clip does not outlive a failed render.
    if (saved) gdi::RestoreDC(d->memoryDc, saved);
    if (rendered != 0) {
        // The page stays where it is: the error is shown and the window waits for the user.
        MSG_DispError(-1, -1, kMsgRenderFailed, ISL_GetProperty(page, DOC_PROP_NAME), 0);
        MSG_ChangeMode(mode);
        // With the flags cleared, the next paint can reuse the off-screen bitmap instead of
        // repeating the failed render and its message.
        d->captionPending = d->newPage = d->redrawPending = 0;
        return 1;
    }
    bool scroll = false, caption = false;
    const VXHANDLE hwnd = d->gui.hwnd;
    if (d->newPage) {
        if (d->reference) {
            // An open reference child is closed when the settings call for a floating one or when
            // this page's view wants none. In the other cases the existing reference window is
            // refreshed for the new page.
            if (d->referenceChild && (FloatingReference() || ISL_GetViewProperty(docwin, page, DOC_VIEW_REFERENCE_WINDOW) == 0))
                DestroyReferenceChild(docwin);
            else
                Services().refresh(REFRESH_REFERENCE, docwin);
        } else if (!FloatingReference() && !d->referenceChild && ISL_GetViewProperty(docwin, page, DOC_VIEW_REFERENCE_WINDOW) == 1) {
            if (ToggleReferenceChild(docwin) != 0) {
                MSG_LogMsg(-1, 34220, 0, 0);
                return 1;
            }
        }
        COM_UpdateDetailWindow();
        COM_UpdateThumbnailWnd();
        // Posted, not called, so this paint finishes before the preload starts. A page outside a
        // document has no neighbour to preload.
        if (ParentDocument(page)) win::PostMessage(hwnd, VIW_PRIVATE_MESSAGE, VIW_CODE_PRELOAD, 0);
        caption = scroll = true;
    }
    if (d->redrawPending) {
        // A new page has already dealt with its reference window above, so only a redraw of the
        // same page repaints the window behind this property.
        if (!d->newPage)
            if (auto ref = VXHANDLE(VIW_GetProperty(docwin, 118))) {
                win::InvalidateRect(ref, nullptr, false);
                win::UpdateWindow(ref);
            }
        scroll = true;
        if (d->captionPending) caption = true;
    }
    if (caption) {
        // The user interface follows the active child only, while the caption is refreshed for
        // this window whether it is active or not.
        if (ActiveChild() == hwnd) Services().refresh(REFRESH_UI, docwin);
        Services().refresh(REFRESH_CAPTION, docwin);
    }
    if (scroll) {
        // Positions are taken after the render from the view's current display parameters, and a
        // bar that is switched off is not touched.
        const SEL_DSP* dsp = DisplayOf(docwin, page);
        if (dsp && ISL_GetViewProperty(docwin, page, DOC_VIEW_HORZ_BAR) == 1)
            win::SetScrollPos(hwnd, win::SB_HORZ, MPL_GetXscrollPos(dsp), true);
        if (dsp && ISL_GetViewProperty(docwin, page, DOC_VIEW_VERT_BAR) == 1)
            win::SetScrollPos(hwnd, win::SB_VERT, MPL_GetYscrollPos(dsp), true);
    }
    // Cleared last because the steps above still read all three flags.
    d->captionPending = d->newPage = d->redrawPending = 0;
    return 1;
}

} // namespace vx::views

using namespace vx::views;

extern "C" {

VX_EXPORT int32_t VIW_PaintWindow(OBJ_Object* docwin, COM_GUI* paint) { return PaintDocwin(docwin, paint); }

VX_EXPORT int32_t VIW_DisplayComponent(OBJ_Object* docwin) { return Display(docwin, false); }

VX_EXPORT int32_t VIW_DisplayRastLevel(OBJ_Object* docwin) { return Display(docwin, true); }

// Schedules a full redraw without painting: the maps and bitmap are prepared here, and the render
// happens when the paint message arrives.
VX_EXPORT void VIW_UpdateWindow(OBJ_Object* window, int32_t message) {
    DocwinRecord* d = Docwin(window);
    if (!d || !d->gui.hwnd) return;
    OBJ_Object* page = ShownPage(window);
    if (!page) return;
    StoreDisplayRect(d, window, page);
    VDS_Func(window, VDS_WORK_RECT, page, 0);
    DOC_Set(page, DOC_SET_MAPS, VXLPARAM(window), 0);
    d->captionPending = d->redrawPending = 1;
    // A full redraw covers the strip as well. Left set, the flag would limit the render to the
    // strip and leave the rest of the bitmap stale.
    d->stripPending = 0;
    VIW_CreateBmap(window, 0);
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    if (message)
        if (auto ref = VXHANDLE(VIW_GetProperty(window, 118))) win::PostMessage(ref, uint32_t(message), 0, 0);
}

// Acts only on a layer that is visible in this window, so a repeated call changes nothing. It
// requests no repaint itself; the caller has to do that.
VX_EXPORT void VIW_HideLayer(OBJ_Object* docwin, OBJ_Object* layer) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || !layer || ISL_GetViewProperty(docwin, layer, DOC_VIEW_VISIBLE) != 1) return;
    ISL_SetViewProperty(docwin, layer, DOC_VIEW_VISIBLE, 0);
    // The reference and detail windows keep their own visibility for the layer, so the change is
    // mirrored to each one that exists.
    if (d->reference) ISL_SetViewProperty(d->reference, layer, DOC_VIEW_VISIBLE, 0);
    if (d->detail) ISL_SetViewProperty(d->detail, layer, DOC_VIEW_VISIBLE, 0);
    OBJ_Object* page = OBJ_GetParentTrace(layer, VX_HERE);
    if (!page) return;
    ISL_SetViewProperty(docwin, page, DOC_VIEW_CHANGED, 1);
    const CFG_SystemSettings* s = System();
    if (s && s->saveDocPrefs) DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
    // A hidden layer must not stay the active one, so the page's matching reference to it is
    // cleared.
    if (reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER)) == layer)
        ISL_SetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER, 0);
    else if (reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER)) == layer)
        ISL_SetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER, 0);
    // This concerns the page of the active window, which need not be the page of the hidden layer.
    // Its thumbnail is dropped when it has no active edit layer.
    if (OBJ_Object* active = COM_GetActiveDocwin())
        if (OBJ_Object* ap = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(active, ISL_WINPROP_PAGE)))
            if (!ISL_GetViewProperty(active, ap, DOC_VIEW_ACTIVE_EDIT_LAYER)) ISL_SetProperty(ap, DOC_PROP_THUMBNAIL, 0);
}

// The counterpart of VIW_HideLayer, which may first have to load the layer. Visibility is set only
// after loading succeeds, so a failure leaves the three windows unchanged.
VX_EXPORT void VIW_ShowLayer(OBJ_Object* docwin, OBJ_Object* layer) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || !layer || ISL_GetViewProperty(docwin, layer, DOC_VIEW_VISIBLE) != 0) return;
    OBJ_Object* page = OBJ_GetParentTrace(layer, VX_HERE);
    if (!ISL_GetProperty(layer, DOC_PROP_DATA_PRESENT)) {
        // A layer whose data do not load stays on its page, hidden, and says so.
        if (DOC_LoadLayerData(layer) < 0) {
            MSG_DispError(-1, VIW_ERR_DISPLAY, kMsgNoData, ISL_GetProperty(layer, DOC_PROP_NAME), 0);
            return;
        }
        ISL_SetProperty(layer, DOC_PROP_DATA_PRESENT, 1);
        // The extent of a layer loaded late was not known before, so the view's work rectangle is
        // adjusted to it now.
        if (SEL_DSP* dsp = page ? DisplayOf(docwin, page) : nullptr)
            if (auto* mer = reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(layer, DOC_PROP_EXTENT)))
                MPL_AdjustMER(reinterpret_cast<MPL_Rect*>(dsp->workRect), mer);
    }
    ISL_SetViewProperty(docwin, layer, DOC_VIEW_VISIBLE, 1);
    if (d->reference) ISL_SetViewProperty(d->reference, layer, DOC_VIEW_VISIBLE, 1);
    if (d->detail) ISL_SetViewProperty(d->detail, layer, DOC_VIEW_VISIBLE, 1);
    if (!page) return;
    ISL_SetViewProperty(docwin, page, DOC_VIEW_CHANGED, 1);
    const CFG_SystemSettings* s = System();
    if (s && s->saveDocPrefs) DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
    // The shown layer becomes the active raster layer only if the page has none and the layer
    // really is a raster layer. An existing choice is not overridden.
    if (!ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER) && OBJ_GetTypeTrace(layer, VX_HERE) == OBJ_TYPE_LAYER &&
        ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER)
        ISL_SetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER, VXLPARAM(layer));
}

// Returns -1 when the window, the page or its view is missing, and 0 otherwise. A view without a
// colour map also gives 0 and leaves the current palette in place.
VX_EXPORT int32_t VIW_UpdateDocwinPalette(OBJ_Object* docwin, OBJ_Object* page, int32_t force, int32_t notifyFrame) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || !page || !DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) return -1;
    auto* map = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_PALETTE));
    if (!map) return 0;
    // The palette is rebuilt when there is none, when the caller forces it, or when the map has
    // changed since the last build.
    if (d->palette && !force && !map->changed) return 0;
    // The window owns its palette, so the old handle is released before it is overwritten.
    if (d->palette) bmp::DeleteObject(d->palette);
    d->palette = SEL_GetPaletteWIN(map);
    map->changed = 0;
    // Sent after the new palette is stored, so a handler that looks at the window record finds the
    // new one. SendMessage returns only when the frame has handled it.
    if (notifyFrame)
        if (VXHANDLE frame = COM_GetFrameWnd()) win::SendMessage(frame, 0x030F /* WM_QUERYNEWPALETTE */, 0, 0);
    return 0;
}

} // extern "C"
