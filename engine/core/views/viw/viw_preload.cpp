// The preload of the page the user is likely to open next: its first raster layer is
// rendered ahead into the preloaded bitmap, which the page display takes instead of a
// render when the page's view is the one the preload was made for.
#include "views/viw/viw_internal.h"

#include <cstring>

#include "os/bitmap.h"
#include "os/window.h"
#include "vx/pil_paint.h"
#include "vx/rndr.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"

namespace win = os::window;
namespace bmp = os::bitmap;

namespace vx::views {
namespace {

constexpr MSGID kMsgNoView = 2597;
constexpr MSGID kMsgLayerFailed = 34212;

// End is grouped with Page Up and Home with Page Down, since the last page only has a neighbour
// before it and the first only one after it. Any other key gives null, and nothing is preloaded.
OBJ_Object* Neighbour(OBJ_Object* page, int32_t key) {
    switch (key) {
    case win::VK_PRIOR:
    case win::VK_END: return reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_PREV_PAGE, 0, 0));
    case win::VK_NEXT:
    case win::VK_HOME: return reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_NEXT_PAGE, 0, 0));
    default: return nullptr;
    }
}

// Gives the target a loaded view in the window; false when it cannot have one.
bool ReadyView(OBJ_Object* docwin, OBJ_Object** target) {
    // A target without a view goes through the same order as a first display: resolve, load, place
    // the raster layers, create the view. Failures here are silent.
    if (!DOC_Get(*target, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) {
        if (OBJ_GetTypeTrace(*target, VX_HERE) == OBJ_TYPE_UNKNOWN) {
            OBJ_Object* resolved = nullptr;
            if (DOC_ResolveUnknown(*target, &resolved) != 0 || !resolved) return false;
            *target = resolved;
        }
        if (DOC_LoadAllData(*target) != 0) return false;
        PlaceRasterLayers(*target);
        return DOC_NewView(docwin, *target) != nullptr;
    }
    if (!ISL_GetViewProperty(docwin, *target, DOC_VIEW_FIRST_DISPLAY)) {
        if (DOC_LoadAllData(*target) != 0) {
            MSG_DispError(-1, VIW_ERR_DISPLAY, kMsgNoView, ISL_GetProperty(*target, DOC_PROP_NAME), 0);
            return false;
        }
    }
    return true;
}

} // namespace

// Without a target the last key picks one. Many conditions end the work early, which costs only
// the speed-up because the page display can render for itself.
void PreloadPage(OBJ_Object* docwin, OBJ_Object* target) {
    DocwinRecord* d = Docwin(docwin);
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // When settings exist, bit 0x4 of optMode must be set. Missing settings do not block the
    // preload.
    if (!d || !d->page || (s && !(s->optMode & 0x4))) return;
    const int32_t mode = MSG_GetCurMode();
    OBJ_Object* page = d->page;
    const bool keepZoom = d->clientWord != 0 && DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0);
    int32_t zoom = 0;
    double scale = 0;
    if (keepZoom) {
        zoom = int32_t(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE));
        if (auto* sc = reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE))) scale = *sc;
    }
    if (!target) target = Neighbour(page, d->lastKey);
    if (!target) return;
    OBJ_Object* firstLayer = OBJ_GetFirstChildTrace(target, VX_HERE);
    // The format is checked as well as the first layer, because a target not yet loaded may have
    // no layers to look at.
    const bool raster = FMT_IsRasterFormat(int32_t(ISL_GetProperty(target, DOC_PROP_FORMAT))) ||
                        (firstLayer && ISL_GetProperty(firstLayer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER);
    if (!raster) return;
    if (!ReadyView(docwin, &target)) return;
    // Clearing the descriptor means it matches no existing view, so the next display that compares
    // it asks for a redraw.
    if (!OBJ_GetFirstChildTrace(page, VX_HERE)) {
        d->bitmapDescriptor = nullptr;
        return;
    }
    // Fetched again because ReadyView may have replaced the target or loaded its layers.
    OBJ_Object* layer = OBJ_GetFirstChildTrace(target, VX_HERE);
    OBJ_Object* view = reinterpret_cast<OBJ_Object*>(DOC_Get(target, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0));
    auto* dsp = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, target, DOC_VIEW_DISPLAY_PARAMS));
    if (!layer || !view || !dsp) return;
    MPL_WinRect w{d->displayRect[0], d->displayRect[1], d->displayRect[2], d->displayRect[3]};
    MPL_Rect disp{};
    MPL_WINtoDISP(&w, &disp);
    ISL_SetViewProperty(docwin, target, DOC_VIEW_DISPLAY_RECT, VXLPARAM(&disp));
    if (keepZoom) {
        ISL_SetViewProperty(docwin, target, DOC_VIEW_SCALE_MODE, zoom);
        ISL_SetViewProperty(docwin, target, DOC_VIEW_SCALE, VXLPARAM(&scale));
    }
    // Set after the rectangle and the carried-over zoom, so the render below uses maps made for
    // both.
    DOC_Set(target, DOC_SET_MAPS, VXLPARAM(docwin), 0);
    dsp->more[PIL_DSP_UPDATE_LEFT] = 0;
    dsp->more[PIL_DSP_UPDATE_TOP] = 0;
    dsp->more[PIL_DSP_UPDATE_RIGHT] = d->displayRect[2] - d->displayRect[0] - 1;
    dsp->more[PIL_DSP_UPDATE_BOTTOM] = d->displayRect[3] - d->displayRect[1] - 1;
    // The page renderer draws the target into a bitmap of its own, standing in for the
    // window's off-screen bitmap, so the preloaded bitmap holds what a render would show.
    const int32_t width = d->displayRect[2] - d->displayRect[0], height = d->displayRect[3] - d->displayRect[1];
    // Each handle is created only if the one before it succeeded, so a nonzero bitmap proves that
    // the whole chain worked. Otherwise r stays -1 and the failure branch runs.
    bmp::HDC temp = width > 0 && height > 0 && d->memoryDc ? bmp::CreateCompatibleDC(d->memoryDc) : 0;
    bmp::HDC screen = temp ? bmp::GetDC(d->gui.hwnd) : 0;
    // Made from the window's context because a new memory context holds a monochrome bitmap, and a
    // bitmap compatible with that would have no colours.
    bmp::HBITMAP b = screen ? bmp::CreateCompatibleBitmap(screen, width, height) : 0;
    if (screen) bmp::ReleaseDC(d->gui.hwnd, screen);
    int32_t r = -1;
    if (b) {
        os::Handle old = bmp::SelectObject(temp, b);
        const VXHANDLE kept = d->memoryDc;
        // The record's context is swapped for the duration of the render and must be restored
        // straight after it, or later paints would draw into a deleted context.
        d->memoryDc = temp;
        COM_GUI gui = d->gui;
        gui.dc = temp;
        r = RNDR_PageDocwinDisplay(&gui, docwin, target, 0);
        d->memoryDc = kept;
        bmp::SelectObject(temp, old);
    }
    if (temp) bmp::DeleteDC(temp);
    // On failure the new bitmap is freed and any earlier preload stays as it was.
    if (r != 0) {
        MSG_LogMsg(-1, kMsgLayerFailed, 0, 0);
        if (b) bmp::DeleteObject(b);
    } else {
        DropPreloaded(d);
        d->preloaded = b;
        // The descriptor now names the target's view instead of the shown page's. Displaying the
        // target can then match it, while displaying the current page again forces a redraw.
        d->bitmapDescriptor = view;
    }
    MSG_ChangeMode(mode);
}

} // namespace vx::views
