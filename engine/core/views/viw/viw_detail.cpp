// The detail window: a floating magnifier that shows the part of the linked document
// window's page under the cursor, at a scale its scroll bar sets as a slider, until frozen.
#include "views/viw/viw_internal.h"
#include "vx/viw_floating.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "os/bitmap.h"
#include "os/menu.h"
#include "os/window.h"
#include "vx/alloc_guard.h"
#include "vx/later.h"
#include "vx/pil_paint.h"
#include "vx/rndr.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/res.h"

namespace win = os::window;
namespace bmp = os::bitmap;

namespace vx::views {
namespace {

constexpr uint32_t kDetailMagic = 0x4C415444;  // "DTAL"
constexpr MSGID kMsgNoMemory = 1273, kMsgNoWindowDc = 1254, kMsgNoMemoryDc = 1243;
// The slider runs from 0 to 110 with scale 1 in the middle at 55. Lower positions magnify, higher
// ones reduce.
constexpr int32_t kSliderMax = 110, kSliderOne = 55;
constexpr double kSliderStep = 1.15;
constexpr uint32_t kMsgPopup = 0x0400 + 1204;  // 2228
constexpr int32_t kHelpDetail = 468;
constexpr uint32_t kDisplayChange = 0x007E, kGetDlgCode = 0x0087, kInitMenu = 0x0116, kInitMenuPopup = 0x0117,
                   kPaletteChanged = 0x0311;

// Private data of a detail window object (type 390), in the order of its fields.
struct DetailRecord {
    // Marks a live record. DTL_DocwinCleanup sets it to 0, after which Detail no longer accepts
    // the object.
    uint32_t magic;
    // The factor of one magnify or reduce command, read from the settings when the window is made.
    double zoomBase;
    // Relative to the linked window: the page is shown at this times the linked window's own
    // scale.
    double scale;
    int32_t frozen;
    int32_t client[4];
    VXHANDLE memoryDc;
    // The second handle is the bitmap the memory device context held before. It has to be selected
    // back before ours is deleted.
    VXHANDLE bitmap, previousBitmap;
    COM_GUI gui;
    // In page coordinates, as DTL_SetCursorPsn converts them; the renderer gets them as the place
    // to show.
    int32_t cursor[2];
    int32_t centre[2];
    OBJ_Object* owner;
    int32_t slider;
    // What the page renderer reads of the window, kept beside the fields.
    RNDR_Window render;
};

DetailRecord* Detail(OBJ_Object* o) {
    auto* d = static_cast<DetailRecord*>(WindowRecord(o, OBJ_TYPE_DETAILWIN, sizeof(DetailRecord)));
    return d && d->magic == kDetailMagic ? d : nullptr;
}

OBJ_Object* ObjectOf(VXHANDLE window) {
    COM_GUI g;
    COM_InitGUI(&g);
    g.hwnd = window;
    OBJ_Object* o = COM_GetDocWinObject(&g);
    // Null for messages that arrive before DTL_CreateDetailwin has registered the window, which is
    // why the window procedure tests the record in each case that uses it.
    return Detail(o) ? o : nullptr;
}

const CFG_ViewSettings* View() { return static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0)); }

// The frame is disabled while it owns an open modal dialog, for example. The detail window then
// does not paint, resize or take menu commands.
bool FrameDisabled() {
    const VXHANDLE f = COM_GetFrameWnd();
    return f && !win::IsWindowEnabled(f);
}

double ZoomBase() {
    const CFG_ViewSettings* v = View();
    // Half the configured step, used only above 2, because half of 2 is a factor of 1 and would
    // not zoom. A step of 3 gives 1.5; smaller steps fall back to 1.1.
    return v && v->zoomStep > 2 ? double(v->zoomStep) / 2 : 1.1;
}

double StartScale() {
    const CFG_ViewSettings* v = View();
    const double s = v ? double(v->detailScale) : 1.0;
    return std::isfinite(s) ? std::clamp(s, 0.01, 250.0) : 1.0;
}

// The linked window's views of its page copied into the detail window, so the page has a
// descriptor there to draw from; -1 without a detail window linked to a page.
[[gnu::used]] int32_t dtl_CopyDocwinViews(OBJ_Object* detail) {
    DetailRecord* d = Detail(detail);
    OBJ_Object* docwin = d ? FloatingLink(detail) : nullptr;
    OBJ_Object* page = docwin ? ShownPage(docwin) : nullptr;
    if (!page) return -1;
    DOC_CopyViews(page, docwin, detail);
    // Reading the property back shows whether the copy gave the detail window a view of this page.
    if (!ISL_GetViewProperty(detail, page, DOC_VIEW_DISPLAY_PARAMS)) return -1;
    d->render.bufferValid = 0;
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    return 0;
}

// The linked window's page shown at the detail scale times the linked window's own.
void SetViewScale(OBJ_Object* detail, DetailRecord* d) {
    OBJ_Object* docwin = FloatingLink(detail);
    OBJ_Object* page = docwin ? ShownPage(docwin) : nullptr;
    if (!page) return;
    const auto* own = reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE));
    // With the linked window at 0.5 and a detail scale of 4 the page is shown at 2. MPL_CheckScale
    // then has its say through "checked", which starts as the same value.
    double scale = (own ? *own : 1.0) * d->scale, checked = scale;
    MPL_CheckScale(scale, &checked);
    if (!ISL_GetViewProperty(detail, page, DOC_VIEW_DISPLAY_PARAMS)) dtl_CopyDocwinViews(detail);
    const auto* was = reinterpret_cast<const double*>(ISL_GetViewProperty(detail, page, DOC_VIEW_SCALE));
    // Paint comes here each time, so an unchanged scale must not rebuild the maps or discard the
    // rendered buffer.
    if (was && *was == checked && ISL_GetViewProperty(detail, page, DOC_VIEW_SCALE_MODE) == 2) return;
    ISL_SetViewProperty(detail, page, DOC_VIEW_SCALE_MODE, 2);
    ISL_SetViewProperty(detail, page, DOC_VIEW_SCALE, VXLPARAM(&checked));
    DOC_Set(page, DOC_SET_MAPS, VXLPARAM(detail), 0);
    d->render.bufferValid = 0;
}

void ApplyScale(OBJ_Object* detail, DetailRecord* d) {
    SetViewScale(detail, d);
    d->render.bufferValid = 0;
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    // Paints at once instead of waiting for the queue, so the picture keeps up with a slider being
    // dragged.
    win::UpdateWindow(d->gui.hwnd);
}

// Moves the slider only. The caller sets the matching scale itself, because the zoom commands use
// scales that lie between two positions.
void SetSlider(DetailRecord* d, int32_t p) {
    d->slider = std::clamp(p, 0, kSliderMax);
    win::SetScrollPos(d->gui.hwnd, win::SB_VERT, d->slider, true);
}

[[gnu::used]] void dtl_ResizeDetailwin(OBJ_Object* detail, DetailRecord* d, int32_t w, int32_t h) {
    if (FrameDisabled()) return;
    d->client[0] = d->client[1] = 0;
    d->client[2] = w, d->client[3] = h;
    if (d->bitmap) {
        // GDI does not delete a bitmap that is still selected into a device context, so the old
        // one goes back first.
        bmp::SelectObject(d->memoryDc, d->previousBitmap);
        bmp::DeleteObject(d->bitmap);
        d->bitmap = d->previousBitmap = 0;
    }
    bmp::HDC dc = bmp::GetDC(d->gui.hwnd);
    if (dc) {
        // Made from the window's device context, because a fresh memory one is monochrome. At
        // least 1 by 1, since a minimised window reports a size of 0 by 0.
        d->bitmap = bmp::CreateCompatibleBitmap(dc, std::max(w, 1), std::max(h, 1));
        bmp::ReleaseDC(d->gui.hwnd, dc);
    }
    if (d->bitmap && d->memoryDc) d->previousBitmap = bmp::SelectObject(d->memoryDc, d->bitmap);
    // Rounded up: a width of 201 has its centre at 101.
    d->centre[0] = (w + 1) / 2, d->centre[1] = (h + 1) / 2;
    d->render.halfWidth = d->centre[0], d->render.halfHeight = d->centre[1];
    d->render.windowRect[0] = d->render.windowRect[1] = 0;
    d->render.windowRect[2] = w, d->render.windowRect[3] = h;
    DOC_ResizeViews(detail);
    d->render.bufferValid = 0;
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
}

void Paint(VXHANDLE window, OBJ_Object* detail, DetailRecord* d) {
    OBJ_Object* docwin = FloatingLink(detail);
    // Returning without drawing does not make paint messages repeat, because the window procedure
    // passes WM_PAINT on to DefWindowProc afterwards.
    if (FrameDisabled() || (docwin && ISL_GetProperty(docwin, ISL_WINPROP_IGNORE_REFRESH))) return;
    // Done at each paint so that a zoom in the linked window is followed without a message from
    // it.
    SetViewScale(detail, d);
    OBJ_Object* page = docwin ? ShownPage(docwin) : nullptr;
    // The whole window is drawn each time.
    if (auto* dsp = page ? reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(detail, page, DOC_VIEW_DISPLAY_PARAMS)) : nullptr) {
        dsp->more[PIL_DSP_UPDATE_LEFT] = 0, dsp->more[PIL_DSP_UPDATE_TOP] = 0;
        // The update area includes its last pixel: a width of 200 gives 0 to 199. An empty window
        // gives 0, not -1.
        dsp->more[PIL_DSP_UPDATE_RIGHT] = std::max(d->client[2] - 1, 0);
        dsp->more[PIL_DSP_UPDATE_BOTTOM] = std::max(d->client[3] - 1, 0);
    }
    bmp::HDC dc = bmp::GetDC(window);
    if (!dc) return;
    RNDR_WinPageDetailDisplay(window, dc, detail, docwin ? ShownPage(docwin) : nullptr, 0);
    bmp::ReleaseDC(window, dc);
}

void Command(OBJ_Object* detail, DetailRecord* d, int32_t id) {
    double s = 0;
    switch (id) {
    case DTL_CMD_ONE_TO_ONE:
        d->scale = 1.0;
        SetSlider(d, kSliderOne);
        ApplyScale(detail, d);
        return;
    case DTL_CMD_MAGNIFY:
    case DTL_CMD_REDUCE: {
        const double step = id == DTL_CMD_MAGNIFY ? d->zoomBase : 1.0 / d->zoomBase;
        // The limits of MPL_CheckScale are applied to a tenth of the scale, and the answer is
        // multiplied back. Scale 2 with a factor of 1.5 checks 0.3 and gives 3.
        MPL_CheckScale(d->scale * 0.1 * step, &s);
        d->scale = 10 * s;
        // The slider shows the nearest position towards the middle while the scale keeps its exact
        // value: 3 stands at position 48, which by itself means about 2.66.
        SetSlider(d, DTL_SliderOfScale(d->scale));
        ApplyScale(detail, d);
        return;
    }
    // Freezing takes away the sizing border and the scroll bar. DTL_SetCursorPsn, WM_VSCROLL and
    // the mouse wheel test the flag themselves; the zoom commands in this function still work.
    case DTL_CMD_FREEZE: {
        d->frozen = !d->frozen;
        const int32_t style = win::GetWindowLong(d->gui.hwnd, win::GWL_STYLE);
        win::SetWindowLong(d->gui.hwnd, win::GWL_STYLE,
                           d->frozen ? (style & ~int32_t(win::WS_THICKFRAME)) : (style | int32_t(win::WS_THICKFRAME)));
        win::EnableScrollBar(d->gui.hwnd, win::SB_VERT, d->frozen ? win::ESB_DISABLE_BOTH : win::ESB_ENABLE_BOTH);
        return;
    }
    case DTL_CMD_HELP: COM_CallHelp(d->gui.hwnd, COM_HELP_CONTEXT, kHelpDetail); return;
    default: return;
    }
}

void Slide(OBJ_Object* detail, DetailRecord* d, int32_t code, int32_t thumb) {
    int32_t p = d->slider;
    switch (code) {
    case win::SB_LINEUP: p -= 1; break;
    case win::SB_LINEDOWN: p += 1; break;
    // Five steps of 1.15 make a factor of about 2.01, so a page step roughly doubles or halves the
    // scale.
    case win::SB_PAGEUP: p -= 5; break;
    case win::SB_PAGEDOWN: p += 5; break;
    case win::SB_THUMBPOSITION:
    case win::SB_THUMBTRACK: p = thumb; break;
    default: return;
    }
    p = std::clamp(p, 0, kSliderMax);
    // At either end of the slider further steps stop here and cause no repaint.
    if (p == d->slider) return;
    SetSlider(d, p);
    d->scale = DTL_ScaleOfSlider(p);
    ApplyScale(detail, d);
}

VXSTATUS DestroyHook(OBJ_Object* o) {
    // Cleanup clears the magic number, so an object already cleaned up is skipped.
    if (Detail(o)) DTL_DocwinCleanup(o);
    return 0;
}

} // namespace

// Brings the link, the back buffer and the cursor position up to date on each call. The pointer
// leads into the object's own record and must not be kept longer than the object.
void* DetailRenderWindow(OBJ_Object* detail) {
    DetailRecord* d = Detail(detail);
    if (!d) return nullptr;
    d->render.linked = FloatingLink(detail);
    d->render.backBuffer = d->memoryDc;
    d->render.detailX = d->cursor[0], d->render.detailY = d->cursor[1];
    return &d->render;
}

double DetailScale(OBJ_Object* detail) {
    DetailRecord* d = Detail(detail);
    return d ? d->scale : 0;
}
int32_t DetailSlider(OBJ_Object* detail) {
    DetailRecord* d = Detail(detail);
    return d ? d->slider : -1;
}
bool DetailFrozen(OBJ_Object* detail) {
    DetailRecord* d = Detail(detail);
    return d && d->frozen;
}

} // namespace vx::views

using namespace vx::views;

extern "C" {

// Position 55 gives 1, position 50 gives 1.15 to the fifth, about 2.01, and position 60 about 0.5.
VX_EXPORT double DTL_ScaleOfSlider(int32_t position) { return std::pow(kSliderStep, kSliderOne - position); }

VX_EXPORT int32_t DTL_SliderOfScale(double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return kSliderOne;
    // The count of steps is cut towards zero, so the position errs towards the middle: scale 2 is
    // 4.96 steps and gives 51, scale 0.5 gives 59. Clamping comes before the cast, which keeps the
    // cast in range.
    const double p = kSliderOne - std::trunc(std::log(scale) / std::log(kSliderStep));
    return int32_t(std::clamp(p, 0.0, double(kSliderMax)));
}

VX_EXPORT VXSTATUS DTL_CreateDetailwin(VXHANDLE window, OBJ_Object** out) try {
    if (out) *out = nullptr;
    // Window handles are reused by the system, so a registration left from an earlier window is
    // dropped first.
    COM_UnregisterHWnd(window);
    OBJ_SetDestroyHook(OBJ_TYPE_DETAILWIN, DestroyHook);
    void* priv = nullptr;
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_DETAILWIN, OBJ_CREATE_COUNTED | OBJ_CREATE_ID,
                                          int32_t(sizeof(DetailRecord)), &priv, VX_HERE);
    if (!o || !priv) {
        if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
        MSG_LogMsgLine(kMsgNoMemory, 0, 0);
        return -1;
    }
    auto* d = static_cast<DetailRecord*>(priv);
    // Cleanup relies on unset handles being zero. A failure below destroys the object when only
    // some of them exist.
    memset(static_cast<void*>(d), 0, sizeof *d);
    d->magic = kDetailMagic;
    COM_InitGUI(&d->gui);
    d->gui.hwnd = window;
    d->scale = StartScale();
    d->slider = kSliderOne;
    d->zoomBase = ZoomBase();
    bmp::HDC dc = bmp::GetDC(window);
    if (!dc) {
        MSG_LogMsgLine(kMsgNoWindowDc, 0, 0);
        OBJ_DestroyObjectTrace(o, VX_HERE);
        return -1;
    }
    // It has no bitmap of the window's size yet; the WM_SIZE that follows creation makes one.
    d->memoryDc = bmp::CreateCompatibleDC(dc);
    bmp::ReleaseDC(window, dc);
    if (!d->memoryDc) {
        MSG_LogMsgLine(kMsgNoMemoryDc, 0, 0);
        OBJ_DestroyObjectTrace(o, VX_HERE);
        return -1;
    }
    win::Rect r{};
    win::GetClientRect(window, &r);
    d->client[2] = r.right, d->client[3] = r.bottom;
    // Registered only when the record is complete, so ObjectOf cannot find a window that is half
    // made.
    COM_RegisterHWnd(window, o);
    if (out) *out = o;
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

VX_EXPORT VXSTATUS DTL_DocwinCleanup(OBJ_Object* detail) {
    DetailRecord* d = Detail(detail);
    if (!d) return -1;
    DOC_DestroyViewDescriptors(detail, 0);
    if (d->memoryDc) {
        if (d->bitmap) {
            // Same order as in a resize: the former bitmap back in, ours deleted, then the device
            // context.
            bmp::SelectObject(d->memoryDc, d->previousBitmap);
            bmp::DeleteObject(d->bitmap);
        }
        bmp::DeleteDC(d->memoryDc);
    }
    d->memoryDc = d->bitmap = d->previousBitmap = 0;
    VIW_DetachFromDocwin(detail, 0);
    // Cleared at the end, because Detail refuses the object from here on and a second cleanup
    // returns -1 without touching anything.
    d->magic = 0;
    return 0;
}

// Properties 102 and 124 are addresses inside the record and end with the object. An unknown id
// and a missing record both give 0.
VX_EXPORT VXLPARAM DTL_GetProperty(OBJ_Object* detail, int32_t id) {
    DetailRecord* d = Detail(detail);
    if (!d) return 0;
    switch (id) {
    case 102: return VXLPARAM(&d->gui);
    case 109: return VXLPARAM(d->gui.hwnd);
    case 124: return VXLPARAM(d->client);
    case 148: return VXLPARAM(d->owner);
    case 152: return VXLPARAM(FloatingLink(detail));
    case 153: return VXLPARAM(d->memoryDc);
    default: return 0;
    }
}

VX_EXPORT VXSTATUS DTL_SetProperty(OBJ_Object* detail, int32_t id, VXLPARAM value) {
    DetailRecord* d = Detail(detail);
    if (!d) return -1;
    switch (id) {
    case 148: d->owner = reinterpret_cast<OBJ_Object*>(value); return 0;
    case 152:
        // A value links the detail window to that document window; zero detaches it.
        if (value) return VIW_LinkToDocwin(reinterpret_cast<OBJ_Object*>(value), detail);
        return VIW_DetachFromDocwin(detail, 0);
    default: return -1;
    }
}

VX_EXPORT void DTL_SetCursorPsn(OBJ_Object* docwin, int32_t x, int32_t y) {
    // Property 151 of the document window names its detail window. Moves in a window without one,
    // or with a frozen one, end early.
    auto* detail = reinterpret_cast<OBJ_Object*>(docwin ? VIW_GetProperty(docwin, 151) : 0);
    DetailRecord* d = Detail(detail);
    OBJ_Object* page = d ? ShownPage(docwin) : nullptr;
    if (!d || d->frozen || !page) return;
    // Any layer with a map will do to convert the point. The active raster layer comes first, then
    // the active edit layer, then the page's first child if that is a layer.
    auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER));
    if (!layer) layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER));
    if (!layer) {
        layer = OBJ_GetFirstChildTrace(page, VX_HERE);
        if (layer && OBJ_GetTypeTrace(layer, VX_HERE) != OBJ_TYPE_LAYER) layer = nullptr;
    }
    const auto* map = layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP)) : nullptr;
    if (!map) return;
    MPL_Point disp{x, y}, work{}, at{};
    MPL_PT_DISPtoWORK(&disp, &work, map);
    MPL_PT_WORKtoPAGE(&work, &at, map);
    // Mouse moves that stay on the same page point cause no repaint.
    if (at.x == d->cursor[0] && at.y == d->cursor[1]) return;
    d->cursor[0] = at.x, d->cursor[1] = at.y;
    d->render.bufferValid = 0;
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    win::UpdateWindow(d->gui.hwnd);
}

VX_EXPORT int32_t DTL_RightMouseDown(VXHANDLE window, int32_t x, int32_t y) {
    if (FrameDisabled()) return 0;
    OBJ_Object* popup = CFG_GetPopupMenu(2);
    auto* items = popup ? reinterpret_cast<OBJ_Object*>(CFG_GetMenuProperty(popup, 6)) : nullptr;
    VXHANDLE menu = os::menu::CreatePopupMenu();
    if (!menu) return 0;
    if (items) RES_BuildSingleMenu(menu, items, 1, 0);
    win::Point p{x, y};
    // The click is in client coordinates, while TrackPopupMenu wants screen coordinates. The
    // chosen item comes back to this window as WM_COMMAND.
    win::ClientToScreen(window, &p);
    os::menu::TrackPopupMenu(menu, os::menu::TPM_RIGHTBUTTON, p.x, p.y, 0, window, nullptr);
    os::menu::DestroyMenu(menu);
    return 0;
}

VX_EXPORT VXLPARAM DTL_DetailWndProc(VXHANDLE window, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    OBJ_Object* detail = ObjectOf(window);
    DetailRecord* d = Detail(detail);
    switch (message) {
    case win::WM_CREATE: {
        OBJ_Object* made = nullptr;
        if (DTL_CreateDetailwin(window, &made) != 0) {
            MSG_DispError(-1, kMsgNoMemory, kMsgNoMemory, 0, 0);
            // Returning -1 from WM_CREATE makes the creation fail, and DTL_DetailWin then returns
            // 0.
            return -1;
        }
        win::SetScrollRange(window, win::SB_VERT, 0, kSliderMax, false);
        win::SetScrollPos(window, win::SB_VERT, kSliderOne, false);
        return 0;
    }
    case win::WM_SIZE:
        if (d) dtl_ResizeDetailwin(detail, d, int32_t(lp & 0xFFFF), int32_t((lp >> 16) & 0xFFFF));
        return 0;
    case win::WM_PAINT:
        if (d) Paint(window, detail, d);
        // Paint uses GetDC, which does not validate the window. DefWindowProc does that; without
        // it WM_PAINT would come again and again.
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_VSCROLL:
        if (d && !d->frozen) Slide(detail, d, int32_t(wp & 0xFFFF), int32_t(int16_t((wp >> 16) & 0xFFFF)));
        return 0;
    case win::WM_COMMAND:
        if (!d || FrameDisabled()) return 0;
        // Only ids in this range are the window's own; the rest get the default handling.
        if ((wp & 0xFFFF) >= DTL_CMD_ONE_TO_ONE && (wp & 0xFFFF) <= DTL_CMD_FREEZE) {
            Command(detail, d, int32_t(wp & 0xFFFF));
            return 0;
        }
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_MOUSEWHEEL: {
        if (!d || d->frozen) return 0;
        uint32_t lines = 3;
        if (!win::SystemParametersInfo(win::SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) lines = 3;
        const int32_t delta = int16_t((wp >> 16) & 0xFFFF);
        // The system setting can be a huge value that stands for a whole page. 110 steps already
        // cover the slider from end to end.
        for (uint32_t i = 0; i < lines && i < 110; ++i)
            Slide(detail, d, delta > 0 ? win::SB_LINEUP : win::SB_LINEDOWN, 0);
        return 0;
    }
    case win::WM_LBUTTONDOWN:
        // In context-help mode a click on the window asks for its help and ends the mode.
        if (COM_GetHelpMode() != 1) return win::DefWindowProc(window, message, wp, lp);
        COM_CallHelp(window, COM_HELP_CONTEXT, kHelpDetail);
        COM_SetHelpMode(0, 1);
        return 0;
    case win::WM_RBUTTONDOWN:
    case kMsgPopup:
        // Taken as signed 16-bit values, so coordinates left of or above the origin stay negative.
        return DTL_RightMouseDown(window, int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF));
    case win::WM_GETMINMAXINFO:
        if (auto* mm = reinterpret_cast<win::MinMaxInfo*>(lp)) mm->minTrackSize = win::Point{50, 50};
        return win::DefWindowProc(window, message, wp, lp);
    case kPaletteChanged:
        if (d) FollowPalette(window, FloatingLink(detail), VXHANDLE(wp));
        return 0;
    case kDisplayChange: VIW_DesktopChanged(window); return 0;
    case VIW_PRIVATE_MESSAGE:
        if (wp == VIW_CODE_CAPTION) {
            const char* caption = CFG_GetWindowName(5);
            win::SetWindowText(window, caption ? caption : "");
        }
        return 0;
    case win::WM_SETFOCUS:
        if (!FrameDisabled()) COM_SetDialogId(kHelpDetail);
        return 0;
    case kGetDlgCode: return 4;
    case win::WM_SETCURSOR:
    case win::WM_SYSCOMMAND:
    case kInitMenu:
    case kInitMenuPopup:
        // With the frame disabled, system commands such as move and close are swallowed.
        if (FrameDisabled()) return 0;
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_CLOSE:
        // The handle is withdrawn before DefWindowProc destroys the window, and the focus goes to
        // the frame while this window still exists.
        if (COM_GetDetailWnd() == window) COM_SetDetailWnd(0);
        if (VXHANDLE f = COM_GetFrameWnd()) win::SetFocus(f);
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_DESTROY: {
        if (COM_GetDetailWnd() == window) COM_SetDetailWnd(0);
        auto* s = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
        win::Rect r{};
        if (s && win::GetWindowRect(window, &r)) {
            // Stored as left, right, top, bottom, the order in which DTL_DetailWin reads it.
            // Settings are written only if the rectangle has changed.
            int32_t rect[4] = {r.left, r.right, r.top, r.bottom};
            if (memcmp(rect, s->detailRect, sizeof rect) != 0) {
                CFG_InitialWindowSettings copy = *s;
                memcpy(copy.detailRect, rect, sizeof rect);
                CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
            }
        }
        if (detail) {
            // Detached and unregistered before it is destroyed, so that a later message for this
            // window finds no object and not a dead one.
            VIW_DetachFromDocwin(detail, 0);
            COM_UnregisterHWnd(window);
            OBJ_DestroyObjectTrace(detail, VX_HERE);
        }
        COM_UI_Refresh(nullptr);
        return 0;
    }
    default: return win::DefWindowProc(window, message, wp, lp);
    }
}

VX_EXPORT int32_t DTL_DetailWin(VXHANDLE owner) try {
    // Works as a switch: an open detail window is closed, and that also returns 1.
    if (VXHANDLE open = COM_GetDetailWnd()) {
        win::DestroyWindow(open);
        COM_SetDetailWnd(0);
        if (owner) win::SetFocus(owner);
        return 1;
    }
    win::WndClass c;
    if (!win::GetClassInfo(DTL_DETAIL_CLASS, &c)) {
        c = win::WndClass{};
        c.proc = reinterpret_cast<win::WndProc>(&DTL_DetailWndProc);
        c.name = DTL_DETAIL_CLASS;
        win::RegisterClassEx(c);
    }
    const auto* s = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    // Left, right, top, bottom: 200 wide and 160 high. It serves when no rectangle was saved or
    // the saved one is empty or inverted.
    int32_t rect[4] = {100, 300, 100, 260};
    if (s && s->detailRect[1] > s->detailRect[0] && s->detailRect[3] > s->detailRect[2])
        memcpy(rect, s->detailRect, sizeof rect);
    // Kept on the screen and at least the smallest size.
    int32_t x = rect[0], y = rect[2], w = rect[1] - rect[0], h = rect[3] - rect[2];
    vx::later::Get().views.checkWinCoords(&x, &y, &w, &h);
    // Applied after the screen check, which may change the size, and equal to the minimum that
    // WM_GETMINMAXINFO sets.
    w = std::max(w, 50), h = std::max(h, 50);
    uint32_t style = win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME | win::WS_VSCROLL;
    if (owner && win::IsWindowVisible(owner)) style |= win::WS_VISIBLE;
    const char* caption = CFG_GetWindowName(5);
    VXHANDLE window = win::CreateWindowEx(4, DTL_DETAIL_CLASS, caption ? caption : "", style, x, y, w, h, owner, 0, 0,
                                          nullptr);
    // A new window can take the focus, so it is given back to the owner, even when the creation
    // failed.
    if (owner) win::SetFocus(owner);
    if (!window) return 0;
    COM_SetDetailWnd(window);
    if (OBJ_Object* active = COM_GetActiveDocwin()) VIW_LinkDetailToDocwin(active);
    win::UpdateWindow(window);
    COM_UI_Refresh(nullptr);
    return 1;
} VX_ON_ALLOC_FAILURE(0)

} // extern "C"
