// The zoom-window rubber band of a document window and the dynamic pan and zoom drags.
#include "views/viw/viw_internal.h"

#include <algorithm>
#include <cstdlib>

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/window.h"
#include "vx/later.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/sel_os.h"

namespace win = os::window;
namespace bmp = os::bitmap;
namespace gdi = os::gdi;

namespace vx::views {
namespace {

constexpr MSGID kMsgBandTooSmall = 34208;
// The cursors of a pan drag: the held hand while dragging, the open hand after.
constexpr int32_t kSlotPanHold = 128, kSlotPanOpen = 129;

// The cursor clip in force when the band began.
struct ZoomState {
    // Written only when a new band begins. The storage is shared by all document windows, so it
    // can serve one band at a time.
    win::Rect savedClip{};
    bool clipped = false;
};
ZoomState g_zoom;

const CFG_ViewSettings* View() { return static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0)); }

// DrawFocusRect XORs its pixels, so drawing the same rectangle twice removes it. Each change to
// zoomBand therefore needs one call with the old values before it and one with the new values
// after it.
void DrawBand(DocwinRecord* d) {
    bmp::HDC dc = bmp::GetDC(d->gui.hwnd);
    if (!dc) return;
    gdi::Rect r{d->zoomBand[0], d->zoomBand[1], d->zoomBand[2], d->zoomBand[3]};
    gdi::DrawFocusRect(dc, &r);
    bmp::ReleaseDC(d->gui.hwnd, dc);
}

// Leaves the band's pixels alone: callers erase them with DrawBand, repaint the window, or do
// both.
void ZoomEnd(DocwinRecord* d, OBJ_Object* docwin) {
    d->zoomState = 0;
    d->modeBits &= ~uint32_t(VIW_MODE_ZOOM_BAND);
    Services().refresh(REFRESH_UI, docwin);
    win::ReleaseCapture();
    // The band's own bit is already cleared here, so this tests for other modes still running. If
    // one remains besides the edit tool, the cursor stays confined to the drawing area; otherwise
    // the clip from before the band returns, or none if there was none.
    if (d->modeBits & ~uint32_t(VIW_MODE_EDIT_TOOL)) COM_ClipDrawingArea(&d->gui);
    else win::ClipCursor(g_zoom.clipped ? &g_zoom.savedClip : nullptr);
}

// Edges count as inside. The test needs left <= right and top <= bottom, which ZoomBandMove
// maintains with min and max.
bool Inside(const DocwinRecord* d, int32_t x, int32_t y) {
    return x >= d->zoomBand[0] && x <= d->zoomBand[2] && y >= d->zoomBand[1] && y <= d->zoomBand[3];
}

} // namespace

int32_t ZoomToBand(OBJ_Object* docwin, const int32_t* rect) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return -1;
    // Widened before subtracting so that extreme coordinates cannot overflow.
    const int64_t bw = int64_t(rect[2]) - rect[0], bh = int64_t(rect[3]) - rect[1];
    OBJ_Object* page = ShownPage(docwin);
    const SEL_DSP* dsp = page ? reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS)) : nullptr;
    // A band is refused when either side is empty or both are at most 5: 4 x 5 fails, while 3 x 40
    // passes.
    if (bw <= 0 || bh <= 0 || (bw <= 5 && bh <= 5)) {
        MSG_LogMsg(-1, kMsgBandTooSmall, 0, 0);
        return -1;
    }
    if (!dsp || dsp->scale <= 0) return -1;
    const double w = d->displayRect[2] - d->displayRect[0], h = d->displayRect[3] - d->displayRect[1];
    // The smaller ratio keeps the whole band visible. With an 800 x 600 display at scale 1, a 200
    // x 100 band gives 4 and 6, so 4 is used.
    const double scale = std::min(w * dsp->scale / double(bw), h * dsp->scale / double(bh));
    MPL_WinRect band{rect[0], rect[1], rect[2], rect[3]};
    MPL_Rect disp{}, shown{};
    MPL_WINtoDISP(&band, &disp);
    MPL_DISPtoPAGE_Info(&disp, &shown, dsp);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_PAGE_RECT, VXLPARAM(&shown));
    VDS_Func(docwin, VDS_CENTRE, page, 0);
    VIW_ChangeScale(docwin, 2, scale, nullptr);
    return 0;
}

void ZoomBandMove(OBJ_Object* docwin, int32_t x, int32_t y) {
    DocwinRecord* d = Docwin(docwin);
    // While the band merely waits for confirmation neither bit is set, so pointer moves leave it
    // alone.
    if (!d || !(d->zoomState & (ZOOM_DRAGGING | ZOOM_MOVING))) return;
    COM_StatusCursor(&d->gui, x, y);
    // Erases the band at its old place, so it must come before the coordinates change.
    DrawBand(d);
    if (d->zoomState & ZOOM_MOVING) {
        const int32_t dx = x - d->zoomLast[0], dy = y - d->zoomLast[1];
        d->zoomBand[0] += dx, d->zoomBand[2] += dx;
        d->zoomBand[1] += dy, d->zoomBand[3] += dy;
        d->zoomLast[0] = x, d->zoomLast[1] = y;
    } else {
        // Elements 4 and 5 hold the fixed corner from the press. With an anchor x of 100, moving
        // to 60 gives 60 to 100, so the band stays ordered in either direction.
        d->zoomBand[0] = std::min(d->zoomBand[4], x);
        d->zoomBand[2] = std::max(d->zoomBand[4], x);
        d->zoomBand[1] = std::min(d->zoomBand[5], y);
        d->zoomBand[3] = std::max(d->zoomBand[5], y);
    }
    DrawBand(d);
}

void ZoomBandUp(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    d->zoomState &= ~int32_t(ZOOM_DRAGGING | ZOOM_MOVING);
    const CFG_ViewSettings* v = View();
    // With confirmZoomRegion set, the first release only parks the band. A later press inside it
    // sets ZOOM_MOVING, and the release after that goes on to the zoom.
    if (!(d->zoomState & ZOOM_ADJUSTING) && v && v->confirmZoomRegion) {
        d->zoomState |= ZOOM_ADJUSTING;
        return;
    }
    DrawBand(d);
    // The result is ignored, so a band refused as too small still ends the mode and releases the
    // capture.
    ZoomToBand(docwin, d->zoomBand);
    ZoomEnd(d, docwin);
    vx::later::Get().api.notifyZoom(docwin);
}

} // namespace vx::views

using namespace vx::views;

extern "C" {

VX_EXPORT void VIW_ViewZoomMouseDown(OBJ_Object* docwin, int32_t x, int32_t y) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    if (d->zoomState & ZOOM_ADJUSTING) {
        if (Inside(d, x, y)) {
            d->zoomState |= ZOOM_MOVING;
            d->zoomLast[0] = x, d->zoomLast[1] = y;
        } else {
            DrawBand(d);
            ZoomEnd(d, docwin);
            win::InvalidateRect(d->gui.hwnd, nullptr, false);
        }
        return;
    }
    d->modeBits |= VIW_MODE_ZOOM_BAND;
    Services().refresh(REFRESH_UI, docwin);
    d->zoomState = ZOOM_DRAGGING;
    g_zoom.clipped = false;
    // Must precede COM_ClipDrawingArea, which would otherwise replace the clip to be saved.
    win::GetClipCursor(&g_zoom.savedClip, &g_zoom.clipped);
    COM_ClipDrawingArea(&d->gui);
    COM_StatusCursor(&d->gui, x, y);
    // Both corners and the anchor start at the press point. Drawing this empty band gives the
    // first move's erasing draw its counterpart.
    d->zoomBand[0] = d->zoomBand[2] = d->zoomBand[4] = x;
    d->zoomBand[1] = d->zoomBand[3] = d->zoomBand[5] = y;
    DrawBand(d);
    win::SetCapture(d->gui.hwnd);
}

VX_EXPORT void viw_ViewZoomMouseMove(OBJ_Object* docwin, int32_t x, int32_t y) { ZoomBandMove(docwin, x, y); }

VX_EXPORT void viw_ViewZoomMouseUp(OBJ_Object* docwin) { ZoomBandUp(docwin); }

VX_EXPORT void VIW_ViewZoomCancel(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    ZoomEnd(d, docwin);
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
}

VX_EXPORT void viw_DynamicPanStart(COM_GUI* gui, OBJ_Object* docwin, int32_t x, int32_t y) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    (void)gui;
    d->dragLast[0] = x, d->dragLast[1] = y;
    // Replaces the whole mode word, dropping any other mode bits; viw_DynamicPanEnd likewise
    // clears them all.
    d->modeBits = 0x1000;
    RES_LoadnSetCursor(kSlotPanHold);
    d->cursorId = kSlotPanHold;
    COM_ClipDrawingArea(&d->gui);
    d->cursorTracking = 0;
}

VX_EXPORT void viw_DynamicPanMove(OBJ_Object* docwin, int32_t x, int32_t y) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    // Last minus current, so dragging from x 100 to 130 scrolls by -30.
    const int32_t dx = d->dragLast[0] - x, dy = d->dragLast[1] - y;
    d->dragLast[0] = x, d->dragLast[1] = y;
    viw_ScrollDisplay(docwin, ShownPage(docwin), dx, dy);
}

VX_EXPORT void viw_DynamicPanEnd(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    d->modeBits = 0;
    RES_LoadnSetCursor(kSlotPanOpen);
    d->cursorId = kSlotPanOpen;
    // Removes the cursor clip outright, unlike the zoom band, which restores a saved one.
    win::ClipCursor(nullptr);
    VIW_UpdateWindow(docwin, 0);
    d->cursorTracking = 1;
}

VX_EXPORT void viw_DynamicZoomStart(OBJ_Object* docwin, COM_GUI* gui, int32_t x, int32_t y) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    (void)gui;
    d->dragLast[0] = x, d->dragLast[1] = y;
    d->modeBits = 0x800;
    d->cursorTracking = 0;
}

VX_EXPORT void viw_DynamicZoomMove(OBJ_Object* docwin, int32_t x, int32_t y) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    const int32_t dx = x - d->dragLast[0], dy = y - d->dragLast[1];
    // Updated even when the step is ignored below, so small or sideways moves do not add up to a
    // later zoom.
    d->dragLast[0] = x, d->dragLast[1] = y;
    // Only clearly vertical steps zoom: for dx 3, a dy of 6 is ignored and 7 counts. A step
    // without movement is dropped too.
    if (std::abs(int64_t(dy)) <= 2 * std::abs(int64_t(dx))) return;
    // Upward motion enlarges. The factors are not inverses: one step up and one down leave 0.96 of
    // the scale.
    const double factor = dy < 0 ? 1.2 : 0.8;
    OBJ_Object* page = ShownPage(docwin);
    auto* s = page ? reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE)) : nullptr;
    if (s && !In3D(docwin, page)) VIW_ChangeScale(docwin, 2, *s * factor, nullptr);
}

} // extern "C"
