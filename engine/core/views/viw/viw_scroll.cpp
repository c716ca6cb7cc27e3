// Scale and scroll of a document window: the zoom entry, move-and-scale, the scroll-bar
// amounts, the scroll step that shifts the off-screen bitmap and re-renders only the strip
// it uncovered, and the 3D scroll bars.
#include "views/viw/viw_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/window.h"
#include "vx/later.h"
#include "vx/viw_floating.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/sel_os.h"

namespace win = os::window;
namespace gdi = os::gdi;

namespace vx::views {
namespace {

// Changes what a document window shows by updating the page's view properties, having VDS_Func and
// DOC_Set derive the rest, and painting at once. VIW_ChangeScale and VIW_MoveAndScaleWindow end in
// Redraw, which paints everything. A scroll bar event runs through VIW_HorizScroll or
// VIW_VertScroll, where VIW_ScrollBarAdjust gives an amount in page units, to viw_ScrollDisplay,
// which works in pixels and hands one or two moves to Pass. redrawPending, stripPending and strip
// in the DocwinRecord tell the paint what to draw, so they are set before UpdateWindow.
const CFG_SystemSettings* System() { return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)); }
const CFG_ViewSettings* View() { return static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0)); }

SEL_DSP* DisplayOf(OBJ_Object* docwin, OBJ_Object* page) {
    return reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS));
}

// The right and bottom edges lie one past the last pixel: left 0 and right 800 make 800, and Pass
// numbers those pixels 0 to 799.
int32_t Width(const DocwinRecord* d) { return d->displayRect[2] - d->displayRect[0]; }
int32_t Height(const DocwinRecord* d) { return d->displayRect[3] - d->displayRect[1]; }

double CurrentScale(OBJ_Object* docwin, OBJ_Object* page) {
    auto* s = reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE));
    return s ? *s : 0;
}

void StoreDisplayRect(DocwinRecord* d, OBJ_Object* docwin, OBJ_Object* page) {
    MPL_WinRect w{d->displayRect[0], d->displayRect[1], d->displayRect[2], d->displayRect[3]};
    MPL_Rect disp{};
    MPL_WINtoDISP(&w, &disp);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_DISPLAY_RECT, VXLPARAM(&disp));
}

// Whether the page rectangle is set, refreshing the view descriptor first when it is not.
bool CheckPageRect(OBJ_Object* docwin, OBJ_Object* page) {
    if (!page || DOC_CountUndeletedChildren(page) <= 0) return false;
    auto* r = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_WORK_RECT));
    if (r && MPL_WorkRectSet(r)) return true;
    VDS_Func(docwin, VDS_WORK_RECT, page, 0);
    // Fetched again, since the earlier pointer may be null or out of date after the refresh.
    r = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_WORK_RECT));
    return r && MPL_WorkRectSet(r);
}

void MoveCarriedChildren(DocwinRecord* d, OBJ_Object* docwin, OBJ_Object* page);

void Redraw(DocwinRecord* d, OBJ_Object* docwin, OBJ_Object* page, bool carried = false) {
    d->redrawPending = 1;
    d->stripPending = 0;
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    // Paints before it returns, so what follows sees the finished picture.
    win::UpdateWindow(d->gui.hwnd);
    if (carried) MoveCarriedChildren(d, docwin, page);
    Services().refresh(REFRESH_UI, docwin);
    win::Point p{};
    // The mouse has not moved, but another page point may lie under it now, so the status display
    // is fed its position again.
    if (win::GetCursorPos(&p) && win::ScreenToClient(d->gui.hwnd, &p)) COM_StatusCursor(&d->gui, p.x, p.y);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_CHANGED, 1);
}

// The formats that "Fast Scroll Mode" lets scroll by shifting the bitmap.
bool FastScrollFormat(int32_t mode, uint32_t format) {
    // mode is a set of bits, any one of which may admit the format: 6, for example, is 2 plus 4
    // and admits raster formats and PDF.
    if (mode & 0x1) return true;
    if ((mode & 0x2) && FMT_IsRasterFormat(int32_t(format))) return true;
    if ((mode & 0x4) && format == FMT_PDF) return true;
    if ((mode & 0x8) && (format == FMT_HPGL || format == FMT_HPGL2)) return true;
    if ((mode & 0x10) && (format & 0x2000000u)) return true;
    if ((mode & 0x20) && (format & 0x8000000u)) return true;
    return false;
}

bool HasLayerKind(OBJ_Object* page, int32_t kind) {
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        if (ISL_GetProperty(c, DOC_PROP_LAYER_KIND) == kind) return true;
    return false;
}

// The display rectangle of a page rectangle, ordered.
MPL_Rect ToDisplay(const MPL_Rect& r, const SEL_DSP* dsp) {
    MPL_Rect o{};
    MPL_PAGEtoDISP_Info(&r, &o, dsp);
    return MPL_Rect{std::min(o.x1, o.x2), std::max(o.x1, o.x2), std::min(o.y1, o.y2), std::max(o.y1, o.y2)};
}

// Limits an amount so that the page edge stays inside the visible area shrunk by 10 pixels.
int32_t Clamp(int32_t amount, int32_t pageLow, int32_t pageHigh, int32_t visLowIn, int32_t visHighIn) {
    // A page that fits into the visible range does not move. For a page from 0 to 1000 and a view
    // from 0 to 400, room is 1000 - 390 = 610, so an amount of 700 becomes 610 and leaves ten
    // pixels beyond the page edge in view.
    if (int64_t(pageHigh) - pageLow <= int64_t(visHighIn) - visLowIn) return 0;
    const int64_t visLow = int64_t(visLowIn) + 10, visHigh = int64_t(visHighIn) - 10;
    if (amount > 0) {
        const int64_t room = int64_t(pageHigh) - visHigh;
        return room <= 0 ? 0 : int32_t(std::min<int64_t>(amount, room));
    }
    if (amount < 0) {
        // The mirror case: with the page starting at -50 and the view at 0, room is -50 - 10 =
        // -60, and -100 becomes -60.
        const int64_t room = int64_t(pageLow) - visLow;
        return room >= 0 ? 0 : int32_t(std::max<int64_t>(amount, room));
    }
    return 0;
}

// Rounds the magnitude up to a multiple of 8 and keeps the sign.
int32_t Align8(int32_t v) {
    // 5 becomes 8 and -9 becomes -16. The bounds of the final clamp are multiples of 8 themselves,
    // so a value near the limits of int32_t is cut without losing its alignment.
    int64_t a = 0;
    if (v > 0) a = (int64_t(v) + 7) & ~int64_t(7);
    if (v < 0) a = -((-int64_t(v) + 7) & ~int64_t(7));
    return int32_t(std::clamp<int64_t>(a, INT32_MIN + 8, INT32_MAX - 7) & ~int64_t(7));
}

void Pass(DocwinRecord* d, OBJ_Object* docwin, OBJ_Object* page, int32_t dx, int32_t dy, bool blit, bool whole) {
    const int32_t w = Width(d), h = Height(d);
    int32_t step[2] = {dx, dy};
    // The view is moved by the full step, before dx and dy are cut to the window size for the
    // bitmap work below.
    VDS_Func(docwin, VDS_MOVE, page, VXLPARAM(step));
    int32_t rect[4] = {0, 0, w - 1, h - 1};  // left, top, right, bottom
    bool shift = blit;
    if (dx > 0) {
        if (dx > w) dx = w, shift = false;
        // The uncovered strip: at a width of 800, a dx of 30 moves pixels 30 to 799 to the left
        // edge and leaves 770 to 799 to draw. A dx of -30 leaves 0 to 29.
        rect[0] = whole ? 0 : w - dx;
    } else if (dx < 0) {
        if (-int64_t(dx) > w) dx = -w, shift = false;
        rect[2] = whole ? w - 1 : -dx - 1;
    }
    if (dy > 0) {
        if (dy > h) dy = h, shift = false;
        rect[1] = whole ? 0 : h - dy;
    } else if (dy < 0) {
        if (-int64_t(dy) > h) dy = -h, shift = false;
        rect[3] = whole ? h - 1 : -dy - 1;
    }
    // Source and target overlap in the same device context, which BitBlt allows. After a move by
    // the full width or height nothing is left to copy.
    if (shift && d->memoryDc && w - std::abs(dx) > 0 && h - std::abs(dy) > 0)
        gdi::BitBlt(d->memoryDc, std::max(-dx, 0), std::max(-dy, 0), w - std::abs(dx), h - std::abs(dy), d->memoryDc,
                    std::max(dx, 0), std::max(dy, 0), gdi::SRCCOPY);
    // A strip is drawn only over a bitmap that was shifted, and only where it meets the
    // page; anything else is drawn whole.
    bool strip = shift && !whole;
    if (strip) {
        // Read after VDS_MOVE, so the page is compared with the strip at its new place.
        const SEL_DSP* dsp = DisplayOf(docwin, page);
        auto* work = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_WORK_RECT));
        if (!dsp || !work) {
            strip = false;
        } else {
            const MPL_Rect pg = ToDisplay(*work, dsp);
            strip = pg.x1 <= rect[2] && pg.x2 >= rect[0] && pg.y1 <= rect[3] && pg.y2 >= rect[1];
        }
    }
    d->strip[0] = strip ? rect[0] : 0;
    d->strip[1] = strip ? rect[1] : 0;
    d->strip[2] = strip ? rect[2] : w - 1;
    d->strip[3] = strip ? rect[3] : h - 1;
    d->redrawPending = 1;
    d->stripPending = strip ? 1 : 0;
    // The window shows the back buffer's own pixels: the paint renders into them and has
    // nothing left to copy over.
    if (d->offscreen) gdi::ShowBitmapInWindow(d->gui.hwnd, d->offscreen);
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    // Paints now, so that a second Pass shifts a bitmap that is already complete.
    win::UpdateWindow(d->gui.hwnd);
}

void MoveChildren(DocwinRecord* d, int32_t dx, int32_t dy) {
    for (VXHANDLE c = win::GetFirstChild(d->gui.hwnd); c; c = win::GetNextSibling(c)) {
        win::Rect r{};
        win::GetWindowRect(c, &r);
        win::Point p{r.left, r.top};
        win::ScreenToClient(d->gui.hwnd, &p);
        auto sat = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        win::SetWindowPos(c, 0, sat(int64_t(p.x) - dx), sat(int64_t(p.y) - dy), 0, 0,
                          win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    }
}

// Children that stay on a point of the page go to where the page's first layer's element
// map now shows it; entries of windows that are gone are dropped.
void MoveCarriedChildren(DocwinRecord* d, OBJ_Object* docwin, OBJ_Object* page) {
    auto& table = WindowState().carried;
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    const auto* map = layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP)) : nullptr;
    for (auto it = table.begin(); it != table.end();) {
        if (!win::IsWindow(it->first)) {
            it = table.erase(it);
            continue;
        }
        double x = 0, y = 0;
        // Without a map, or for the child of another document window, the entry is kept and the
        // child stays where it is.
        if (map && win::GetParent(it->first) == d->gui.hwnd &&
            MPL_fPT_XWORKtoDISP(it->second.x, it->second.y, &x, &y, map) == 0 && std::isfinite(x) && std::isfinite(y)) {
            // Clamped before the cast, as converting a double outside the range of int32_t is
            // undefined.
            auto sat = [](double v) { return int32_t(std::clamp(std::round(v), double(INT32_MIN), double(INT32_MAX))); };
            win::SetWindowPos(it->first, 0, sat(x), sat(y), 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
        }
        ++it;
    }
}

} // namespace

void SetCarriedPoint(VXHANDLE child, const MPL_Point& xwork) {
    if (child) WindowState().carried[child] = xwork;
}

void DropCarriedPoint(VXHANDLE child) { WindowState().carried.erase(child); }

int32_t RouteScroll(VXHANDLE window, int32_t vertical, int32_t code, int32_t position) {
    OBJ_Object* docwin = DocwinOfWindow(window);
    if (!Docwin(docwin)) return -1;
    if (vertical) VIW_VertScroll(docwin, code, position);
    else VIW_HorizScroll(docwin, code, position);
    return 0;
}

// A scale of 0 stands for keeping the stored scale, so only the mode is applied.
void ReapplyScale(OBJ_Object* docwin, int32_t mode) { VIW_ChangeScale(docwin, mode, 0, nullptr); }

} // namespace vx::views

using namespace vx::views;

extern "C" {

VX_EXPORT void VIW_ChangeScale(OBJ_Object* docwin, int32_t mode, double scale, const MPL_Rect* rect) {
    DocwinRecord* d = Docwin(docwin);
    OBJ_Object* page = d ? ShownPage(docwin) : nullptr;
    if (!page || !CheckPageRect(docwin, page)) return;
    if (scale != 0) {
        double checked = scale;
        MPL_CheckScale(scale, &checked);
        scale = checked;
        // Without a rectangle, a request for the scale already in use ends the call before
        // anything is stored or painted. A scale of 0 skips this test.
        if (!rect && scale == CurrentScale(docwin, page)) return;
    }
    // Has to come first, as the fit below is computed against the stored display rectangle.
    StoreDisplayRect(d, docwin, page);
    if (mode == 2 && rect) {
        auto* disp = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_RECT));
        auto* aspect = reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCREEN_ASPECT));
        double fit = 0;
        if (disp && MPL_CalcScale(rect, disp, int32_t(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION) & 0xFF),
                                  aspect ? *aspect : 1.0, &fit) == 0 && fit > 0) {
            MPL_CheckScale(fit, &scale);
        }
        // The rectangle is what the view shows next: the visible rectangle, centred.
        ISL_SetViewProperty(docwin, page, DOC_VIEW_PAGE_RECT, VXLPARAM(rect));
        VDS_Func(docwin, VDS_CENTRE, page, 0);
    }
    ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE, mode);
    if (scale != 0) ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE, VXLPARAM(&scale));
    VDS_Func(docwin, VDS_WORK_RECT, page, 0);
    // The maps are rebuilt after mode and scale are set, and before Redraw, which places carried
    // children by them.
    DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
    Redraw(d, docwin, page, true);
}

VX_EXPORT int32_t viw_CheckPageRect(OBJ_Object* docwin) {
    OBJ_Object* page = Docwin(docwin) ? ShownPage(docwin) : nullptr;
    return page && CheckPageRect(docwin, page) ? 1 : 0;
}

VX_EXPORT void VIW_MoveAndScaleWindow(OBJ_Object* docwin, int32_t mode, double scale, const MPL_Point* centre) {
    DocwinRecord* d = Docwin(docwin);
    OBJ_Object* page = d ? ShownPage(docwin) : nullptr;
    if (!page || !centre || !CheckPageRect(docwin, page)) return;
    // There is no early return for an unchanged scale here, since the centre may still differ.
    if (scale != 0) {
        double checked = scale;
        MPL_CheckScale(scale, &checked);
        scale = checked;
    }
    StoreDisplayRect(d, docwin, page);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE, mode);
    if (scale != 0) ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE, VXLPARAM(&scale));
    DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
    if (auto* v = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_PAGE_RECT))) {
        // Keeps the size of the visible rectangle and moves its middle: 0 to 1000 around a centre
        // of 700 becomes 200 to 1200. The 64-bit sums and sat keep the edges in range.
        const int64_t hw = (int64_t(v->x2) - v->x1) / 2, hh = (int64_t(v->y2) - v->y1) / 2;
        auto sat = [](int64_t x) { return int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)); };
        MPL_Rect r{sat(centre->x - hw), sat(centre->x + hw), sat(centre->y - hh), sat(centre->y + hh)};
        ISL_SetViewProperty(docwin, page, DOC_VIEW_PAGE_RECT, VXLPARAM(&r));
    }
    VDS_Func(docwin, VDS_CENTRE, page, 0);
    VDS_Func(docwin, VDS_PLACE, page, 0);
    VDS_Func(docwin, VDS_PAGE_RECT, page, 0);
    Redraw(d, docwin, page);
}

// Returns 1 with a signed distance in page units, or 0 when there is nothing to do. Scroll
// positions run from 0 to 10000 whatever the page size.
VX_EXPORT int32_t VIW_ScrollBarAdjust(int32_t vertical, int32_t code, int32_t position, OBJ_Object* docwin,
                                      int32_t* amount) {
    DocwinRecord* d = Docwin(docwin);
    OBJ_Object* page = d ? ShownPage(docwin) : nullptr;
    const SEL_DSP* dsp = page ? DisplayOf(docwin, page) : nullptr;
    if (!dsp || !amount) return 0;
    const int32_t now = vertical ? MPL_GetYscrollPos(dsp) : MPL_GetXscrollPos(dsp);
    const int32_t size = vertical ? Height(d) : Width(d);
    auto* fraction = reinterpret_cast<const float*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCROLL_STEP));
    double part = fraction ? double(*fraction) : 0.1;
    // Written as a negation so that a NaN falls back to 0.1 as well.
    if (!(part >= 0 && part <= 1)) part = 0.1;
    int64_t step = int64_t(part * size);
    // The inner max keeps the upper bound from falling below 2 in a tiny window, which std::clamp
    // requires.
    step = std::clamp<int64_t>(step, 2, std::max(2, size - 1));
    const double scale = dsp->scale > 0 ? dsp->scale : 1.0;
    // Pixels divided by scale give page units: a size of 800 with the default 0.1 and a scale of 2
    // makes a step of 80, a line of 40 and a page step of 360. At least 1 remains at high zoom, so
    // a line scroll does not stall.
    const int64_t line = std::max<int64_t>(1, int64_t(std::clamp(double(step) / scale, -2e9, 2e9)));
    const int64_t pageStep = std::max<int64_t>(line, int64_t(std::clamp(double(size - step) / scale, -2e9, 2e9)));
    switch (code) {
    // Codes 0 to 5 follow the Win32 scroll codes: line back and forward, page back and forward,
    // thumb released and thumb dragged. A step beyond either end of the range reports 0.
    case 0: if (now > 0) return *amount = int32_t(-line), 1; return 0;
    case 1: if (now < 10000) return *amount = int32_t(line), 1; return 0;
    case 2: if (now > 0) return *amount = int32_t(-pageStep), 1; return 0;
    case 3: if (now < 10000) return *amount = int32_t(pageStep), 1; return 0;
    case 4:
    case 5:
        *amount = vertical ? MPL_GetYpagePos(dsp, std::clamp(position, 0, 10000))
                           : MPL_GetXpagePos(dsp, std::clamp(position, 0, 10000));
        return 1;
    default: return 0;
    }
}

VX_EXPORT void VIW_HorizScroll(OBJ_Object* docwin, int32_t code, int32_t position) {
    int32_t amount = 0;
    if (!VIW_ScrollBarAdjust(0, code, position, docwin, &amount)) return;
    OBJ_Object* page = ShownPage(docwin);
    const SEL_DSP* dsp = DisplayOf(docwin, page);
    // Back from page units to pixels: 40 at a scale of 2 is 80. The clamp keeps the cast in range.
    const double px = double(amount) * (dsp ? dsp->scale : 1.0);
    viw_ScrollDisplay(docwin, page, int32_t(std::clamp(px, -1e9, 1e9)), 0);
}

VX_EXPORT void VIW_VertScroll(OBJ_Object* docwin, int32_t code, int32_t position) {
    int32_t amount = 0;
    if (!VIW_ScrollBarAdjust(1, code, position, docwin, &amount)) return;
    OBJ_Object* page = ShownPage(docwin);
    const SEL_DSP* dsp = DisplayOf(docwin, page);
    const double px = double(amount) * (dsp ? dsp->scale : 1.0);
    viw_ScrollDisplay(docwin, page, 0, int32_t(std::clamp(px, -1e9, 1e9)));
}

VX_EXPORT void viw_ScrollDisplay(OBJ_Object* docwin, OBJ_Object* page, int32_t dx, int32_t dy) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || !page || (dx == 0 && dy == 0)) return;
    SEL_DSP* dsp = DisplayOf(docwin, page);
    if (dsp && In3D(docwin, page)) {
        // The 3D view translates; the 3D module redraws.
        d->redrawPending = 1;
    } else if (dsp) {
        const CFG_ViewSettings* v = View();
        // The limit applies only when scrolling beyond the page is switched off; if it leaves no
        // movement, children and listeners are not touched either.
        if (v && v->allowScrollOutside == 0) {
            auto* work = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_WORK_RECT));
            auto* shown = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_PAGE_RECT));
            if (work && shown) {
                const MPL_Rect pg = ToDisplay(*work, dsp), vis = ToDisplay(*shown, dsp);
                dx = Clamp(dx, pg.x1, pg.x2, vis.x1, vis.x2);
                dy = Clamp(dy, pg.y1, pg.y2, vis.y1, vis.y2);
                if (dx == 0 && dy == 0) return;
            }
        }
        const CFG_SystemSettings* s = System();
        const bool opt8 = s && (s->optMode & 0x8);
        const bool blit = opt8 && s->fastScrollMode > 0 &&
                          FastScrollFormat(s->fastScrollMode, uint32_t(ISL_GetProperty(page, DOC_PROP_FORMAT)));
        // Even with shifting allowed, an active edit layer, a layer of kind 12 or a negative
        // fastLoadSizeThr asks for a full redraw.
        bool whole = !(blit && s->fastLoadSizeThr >= 0 && !ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER));
        if (HasLayerKind(page, 12)) whole = true;
        // Rounding comes after the limit, so the result can pass it by up to 7 pixels.
        if (opt8) dx = Align8(dx);
        // A diagonal move uncovers an L shape, which one strip rectangle cannot describe, so each
        // axis gets its own Pass.
        if (blit && dx && dy) {
            Pass(d, docwin, page, dx, 0, blit, whole);
            Pass(d, docwin, page, 0, dy, blit, whole);
        } else {
            Pass(d, docwin, page, dx, dy, blit, whole);
        }
    }
    // Uses the limited and rounded amounts, so the children keep step with the page.
    MoveChildren(d, dx, dy);
    if (d->detail) {
        win::Point p{};
        if (win::GetCursorPos(&p) && win::ScreenToClient(d->gui.hwnd, &p)) DTL_SetCursorPsn(docwin, p.x, p.y);
    }
    vx::later::Get().api.notifyScroll(docwin);
}

VX_EXPORT void VIW_Handle3DScrollBars(OBJ_Object* docwin, OBJ_Object* page) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || !page) return;
    const bool in3D = In3D(docwin, page);
    win::ScrollInfo si{};
    si.mask = win::SIF_RANGE | win::SIF_PAGE | win::SIF_POS;
    si.min = 0;
    si.max = 10000;
    // With a range of 0 to 10000, Win32 disables a bar once its page reaches 10001; 10000 keeps it
    // usable, with a thumb that almost fills it.
    si.page = in3D ? 10000 : 0;
    si.pos = 0;
    if (ISL_GetViewProperty(docwin, page, DOC_VIEW_HORZ_BAR) == 1) win::SetScrollInfo(d->gui.hwnd, win::SB_HORZ, si, true);
    if (ISL_GetViewProperty(docwin, page, DOC_VIEW_VERT_BAR) == 1) win::SetScrollInfo(d->gui.hwnd, win::SB_VERT, si, true);
}

} // extern "C"
