// Layer drawing of the page render core: visibility, the background and frame, raster
// layers through their render bitmap, edit layers through the element library, the PDF
// page and 3D layers through their plug-ins, the watermark and the page outline.
#include "rndr_internal.h"

#include "os/bitmap.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "platform/imh_internal.h"
#include "vx/en3d.h"
#include "vx/later.h"
#include "vx/pil_paint.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cfenv>
#include <cstring>
#include "vx/fmt.h"

namespace {

using namespace vx::render;
namespace gdi = os::gdi;
namespace bmp = os::bitmap;

constexpr int32_t kRoutine = 5125;
constexpr MSGID kMsgDisplayFailed = 34212;

// These readers can hand back null, so each caller tests the pointer first and carries on as if
// the option were off; DrawWatermark then uses colour 0.
const CFG_SystemSettings* System() { return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)); }
const CFG_ViewSettings* View() { return static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0)); }
const CFG_WatermarkSettings* Watermarks() {
    return static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
}

// Edges are inclusive: ranges 0..10 and 10..20 intersect because they share 10. Both rectangles
// must have ordered corners, x1 <= x2 and y1 <= y2.
bool Intersects(const MPL_Rect& a, const MPL_Rect& b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

// These are the kinds rndr_DrawLayers sends to DrawEditLayer. In its single-pass branch, a visible
// layer that is neither in this list nor a raster or PDF layer ends the render with -1, so a new
// kind has to be added here or handled there.
bool IsPlainEditKind(int32_t kind) {
    switch (kind) {
    case 2: case 3: case 4: case 6: case 7: case 8: case 11: return true;
    default: return false;
    }
}

// The workspace colour as the platform passes it.
uint32_t Workspace() { return os::controls::GetSysColor(12 /* COLOR_APPWORKSPACE */); }

// The swap is its own inverse: a second call restores the context. Callers therefore use it in
// pairs around a draw, and a return placed between the two calls would leave the colours exchanged
// for the layers that follow.
void SwapColours(COM_GUI* gui) {
    const uint32_t text = gdi::GetTextColor(gui->dc);
    gdi::SetTextColor(gui->dc, gdi::GetBkColor(gui->dc));
    gdi::SetBkColor(gui->dc, text);
}

// The hooks run in a fixed order and read differently: editFilter returning 0 leaves the layer out
// and counts as success, while a nonzero beforeEdit or afterEdit fails it. Both early returns come
// before the first colour swap, so there is nothing to undo on them.
int32_t DrawPlainEdit(COM_GUI* gui, RenderParams* rp, OBJ_Object* layer) {
    const bool swap = DspWord(rp->display, 0) == 16386;
    if (rp->editFilter && rp->editFilter(gui, rp, layer) == 0) return 0;
    if (rp->beforeEdit && rp->beforeEdit(gui, rp, layer) != 0) return -1;
    if (swap) SwapColours(gui);
    // The format belongs to the page and not to the layer, so the edit layers of one page agree on
    // this setting.
    if (ISL_GetProperty(rp->page, DOC_PROP_FORMAT) == FMT_MSVISIO) SetDspWord(rp->display, RNDR_DSP_HAIRLINE, 1);
    vx::later::Get().elements.drawLayer(gui, rp->window, layer, rp->display);
    if (swap) SwapColours(gui);
    if (rp->afterEdit && rp->afterEdit(gui, rp, layer) != 0) return -1;
    rp->drawn = 1;
    return 0;
}

// The print options change what an edit layer shows for one print.
void PrintOptions(RenderParams* rp, OBJ_Object* layer) {
    if (rp->windowType != OBJ_TYPE_PRINTSTATE) return;
    const auto* p = static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    if (!p) return;
    // Setting 1 for hotspots or annotations turns the matching display word off. Annotation
    // settings 2 and 3 leave the word alone and override the states in the layer with 1 or 0;
    // other values change nothing.
    if (p->hotspots == 1) SetDspWord(rp->display, RNDR_DSP_SHOW_HOTSPOTS, 0);
    if (p->annotations == 1) SetDspWord(rp->display, RNDR_DSP_SHOW_ANNOTATIONS, 0);
    else if (p->annotations == 2) vx::later::Get().elements.overrideAnnotationStates(layer, 1);
    else if (p->annotations == 3) vx::later::Get().elements.overrideAnnotationStates(layer, 0);
}

// The print options go first because they alter the display words and annotation states the
// drawing reads. A layer with a 3D model then depends on state3D: 1 draws the scene through the 3D
// library, 0 draws it flat like another edit layer, and other values skip it with success.
int32_t DrawEditLayer(COM_GUI* gui, RenderParams* rp, OBJ_Object* layer, bool* drew3D) {
    PrintOptions(rp, layer);
    const bool is3D = ISL_GetProperty(layer, DOC_PROP_3DMODEL) != 0;
    if (is3D) {
        if (rp->display->state3D == 1) {
            // The 3D library's draw request: target, parameters, layer and window.
            E3D_DrawRequest request{};
            request.target = gui;
            request.params = rp->display;
            request.layer = layer;
            request.window = rp->window;
            EEL3D_Draw(nullptr, 0, &request, 0);
            // The kind property records how the model was last drawn. The flat path below writes
            // 11 for a four-up page or 3 otherwise, both of which IsPlainEditKind accepts.
            ISL_SetProperty(layer, DOC_PROP_LAYER_KIND, RNDR_KIND_3D_DRAWN);
            *drew3D = true;
            return 0;
        }
        if (rp->display->state3D != 0) return 0;
        const int32_t r = DrawPlainEdit(gui, rp, layer);
        ISL_SetProperty(layer, DOC_PROP_LAYER_KIND, ISL_GetProperty(rp->page, DOC_PROP_FOUR_UP) ? 11 : 3);
        return r;
    }
    return DrawPlainEdit(gui, rp, layer);
}

// The watermark: drawn as an edit layer, or into the raster through an 8-bit drawing
// dithered into the render bitmap.
int32_t DrawWatermark(COM_GUI* gui, RenderParams* rp, bool swap) {
    // An absent or hidden watermark is a success, because rndr_DrawLayers gives up the whole
    // render on a nonzero result.
    if (!rp->watermark || !rndr_LayerVisible(rp, rp->watermark)) return 0;
    if (!rp->watermarkIntoRaster || !rp->bitmap) {
        // The swap needs both the caller's request, made for pages with a PDF layer, and an
        // inverted display.
        const bool s = swap && rp->display->invert;
        if (s) SwapColours(gui);
        vx::later::Get().elements.drawLayer(gui, rp->window, rp->watermark, rp->display);
        if (s) SwapColours(gui);
        rp->drawn = 1;
        return 0;
    }
    // The result starts as failure and changes only after the dither succeeds, so a failed
    // allocation or step falls through to the shared cleanup and returns -1.
    int32_t result = -1;
    bmp::HDC dc = bmp::CreateCompatibleDC(gui->dc);
    SEL_BMAP* grey = SEL_BMAP_Alloc(rp->width, rp->height, 32, 0, 0, 256);
    SEL_CLOR* palette = SEL_GetPaletteFromGUI(gui, 256);
    if (dc && grey && palette) {
        SEL_BMAP_SetColours(palette, grey);
        grey->colours->coloursUsed = 256;
        const auto* w = Watermarks();
        const uint32_t c = w ? w->colour : 0;
        // The colour is taken apart from its low byte up: 0x00C08040 fills the entry with 0x40,
        // 0x80, 0xC0. Entry 1 is white, so the drawing has one ink and one paper colour.
        grey->colours->entries[0] = SEL_CLOR_Entry{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
        grey->colours->entries[1] = SEL_CLOR_Entry{255, 255, 255, 0};
        uint8_t* info = SEL_GetBitInfoWIN(grey);
        bmp::BitmapInfoHeader h{};
        void* bits = nullptr;
        bmp::HBITMAP section = 0;
        if (info && bmp::ReadInfoHeader(info, 40, &h)) {
            // A negative height makes the DIB top-down, so the first row in memory is the top one
            // and the copy below can run through both buffers in step. Taking the absolute value
            // first keeps an already negative height negative.
            h.height = -std::abs(h.height);
            // The colour table follows the 40-byte header directly, hence info + 40.
            section = bmp::CreateDIBSection(dc, &h, reinterpret_cast<const bmp::RGBQuad*>(info + 40), 0, &bits);
        }
        if (section && bits) {
            os::Handle old = bmp::SelectObject(dc, section);
            // The surface has to be white before the layer is drawn, since the drawing covers only
            // its own marks and the whole surface is copied afterwards.
            gdi::PatBlt(dc, 0, 0, rp->width, rp->height, RNDR_WHITENESS);
            // The drawing surface starts at 0,0 while the update rectangle can lie anywhere in the
            // window. The map is moved by the rectangle's corner and the rectangle rebased to
            // match: x 100..299 becomes 0..199. MPL_Rect is ordered x1, x2, y1, y2, so the zeros
            // stand first and third.
            MPL_Map* map = LayerMap(rp->window, rp->watermark);
            const MPL_Rect u = UpdateRect(rp->display);
            const int32_t mode = DspWord(rp->display, 0);
            if (map) MPL_MoveDISPloc(u.x1, u.y1, map);
            SetUpdateRect(rp->display, MPL_Rect{0, u.x2 - u.x1, 0, u.y2 - u.y1});
            SetDspWord(rp->display, 0, 2);
            // Only the copy gets the memory context; the caller's gui keeps its own for the blit.
            COM_GUI g = *gui;
            g.dc = dc;
            vx::later::Get().elements.drawLayer(&g, rp->window, rp->watermark, rp->display);
            // The mode word, update rectangle and map are shared with the rest of the render, so
            // all three go back before anything else uses them.
            SetDspWord(rp->display, 0, mode);
            SetUpdateRect(rp->display, u);
            if (map) MPL_MoveDISPloc(-u.x1, -u.y1, map);
            // DIB rows are padded to 4 bytes, so an 8-bit row of 101 pixels takes 104. The
            // destination may use another row length, and copying the smaller of the two keeps
            // each row inside both buffers.
            const uint32_t row = bmp::DibRowBytes(rp->width, 8);
            for (int32_t y = 0; y < rp->height; ++y)
                memcpy(grey->pixels + size_t(y) * grey->rowBytes, static_cast<uint8_t*>(bits) + size_t(y) * row,
                       std::min<uint32_t>(row, grey->rowBytes));
            // GDI does not delete a bitmap that is still selected, so the old one goes back first.
            // The pixels were copied before this because bits points into the section and ends
            // with it.
            bmp::SelectObject(dc, old);
            bmp::DeleteObject(section);
            if (PIL_DitherBmap(grey, rp->bitmap, DspWord(rp->display, PIL_DSP_DIFFUSION)) == 0) {
                // The raster operation mode is 2 for this one blit only; later blits need the
                // saved value. With no rasterBlit hook the dithered bitmap itself is the result,
                // and that is a success.
                const int32_t saved = rp->ropMode;
                rp->ropMode = 2;
                result = rp->rasterBlit ? rp->rasterBlit(gui, rp, rp->watermark) : 0;
                rp->ropMode = saved;
                rp->drawn = 1;
            }
        }
        RMM_Free(info);
    }
    if (palette) SEL_CLOR_Free(palette);
    if (grey) SEL_BMAP_Free(grey);
    if (dc) bmp::DeleteDC(dc);
    return result;
}

// The frame width for the page's extents shown in `area`.
int32_t FrameWidth(RenderParams* rp, const MPL_Rect& area) {
    const MPL_Rect page{rp->display->workRect[0], rp->display->workRect[1], rp->display->workRect[2],
                        rp->display->workRect[3]};
    double scale = 0;
    MPL_CalcScale(&page, &area, rp->display->rotation, rp->display->aspect, &scale);
    // Without a positive scale there is nothing to divide by, and the frame takes the least width.
    if (scale <= 0) return 1;
    // Half the ratio of the two scales, rounded by the truncation and never below 1: a ratio of 5
    // gives 3, 1 gives 1, and 0.2 gives 0.6, which truncates to 0 and is raised to 1.
    return std::max(1, int32_t((rp->display->scale / scale + 1) / 2));
}

// The view's active raster layer wins whatever rasterOnly says. Otherwise the first child layer is
// used, or the first raster one. Null means the page has no fitting layer, which PageOnDisplay
// turns into false.
OBJ_Object* OutlineLayer(RenderParams* rp, bool rasterOnly) {
    if (auto* l = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(rp->window, rp->page, DOC_VIEW_ACTIVE_RASTER_LAYER))) return l;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(rp->page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (!rasterOnly || LayerKind(l) == RNDR_KIND_RASTER) return l;
    return nullptr;
}

// The page's extents on the display through a layer's map, widened by one unit right and
// below; false for a page without width or height, or whose extent is still undefined.
bool PageOnDisplay(RenderParams* rp, OBJ_Object* layer, MPL_Rect* out) {
    MPL_Map* map = layer ? LayerMap(rp->window, layer) : nullptr;
    const int32_t* w = rp->display->workRect;
    if (!map || w[1] == w[0] || w[3] == w[2]) return false;
    // This must come before the widening below, where adding one to INT32_MAX would overflow.
    if (w[0] == INT32_MAX || w[1] == INT32_MAX || w[2] == INT32_MAX || w[3] == INT32_MAX) return false;
    // The page's extents are page units, whatever the layer's own resolution. The unit is added
    // on the page's sides that the view's turn brings to the right and the bottom.
    int32_t dx = 1, dy = 1; // on x2 and y2; -1: on x1 and y1
    switch (map->pageRotation & 7) {
    case 1: dx = -1; break;
    case 2: dx = -1, dy = -1; break;
    case 3: dy = -1; break;
    case 4: dx = -1; break;
    case 6: dy = -1; break;
    case 7: dx = -1, dy = -1; break;
    default: break;
    }
    int32_t extentsOf[4] = {w[0], w[1], w[2], w[3]};
    // Example with pageRotation 1, so dx = -1 and dy = 1: extents 0, 800, 0, 600 become -1, 800,
    // 0, 601. The left side moves out instead of the right one, because the turn brings it to the
    // right on the display.
    extentsOf[dx > 0 ? 1 : 0] += dx;
    extentsOf[dy > 0 ? 3 : 2] += dy;
    MPL_Rect extents{extentsOf[0], extentsOf[1], extentsOf[2], extentsOf[3]}, d{};
    // A turned or mirrored view can return the corners in reverse order, so they are sorted before
    // they go to the caller.
    MPL_PAGEtoDISP(&extents, &d, map);
    *out = MPL_Rect{std::min(d.x1, d.x2), std::max(d.x1, d.x2), std::min(d.y1, d.y2), std::max(d.y1, d.y2)};
    return true;
}

void PageOutline(COM_GUI* gui, RenderParams* rp) {
    const CFG_ViewSettings* v = View();
    const int32_t mode = DspWord(rp->display, 0);
    // Either of the bits 0x2000 and 0x4000 suppresses the outline: modes 8194 (0x2002) and 16386
    // (0x4002) draw none, while 4098 (0x1002) still does. PageBackground applies the same test to
    // its frame.
    const bool byView = v && v->displayRasterPageOutline && !(mode & 0x2000) && !(mode & 0x4000);
    if (!byView) return;
    MPL_Rect r{};
    if (!PageOnDisplay(rp, OutlineLayer(rp, true), &r)) return;
    const int32_t w = FrameWidth(rp, UpdateRect(rp->display));
    // The line runs outside the page by half the width, rounded up. For w = 3 the offset is 2, so
    // a stroke centred on it covers the units 1 to 3 outside and leaves the page's own pixels
    // alone.
    const int32_t o = (w + 1) / 2;
    // The returned value holds what resetModeGui needs to undo the mode, so the two calls must
    // stay paired.
    void* m = vx::later::Get().elements.outlineModeGui(gui, w, 0x00C0C0C0, 0, rp->display);
    gdi::MoveToEx(gui->dc, r.x1 - o, r.y1 - o, nullptr);
    gdi::LineTo(gui->dc, r.x2 + o, r.y1 - o);
    gdi::LineTo(gui->dc, r.x2 + o, r.y2 + o);
    gdi::LineTo(gui->dc, r.x1 - o, r.y2 + o);
    gdi::LineTo(gui->dc, r.x1 - o, r.y1 - o);
    vx::later::Get().elements.resetModeGui(gui, m);
}

// A layer whose drawing failed stays in the document: it is logged and left out of this render.
void Failed(RenderParams*, OBJ_Object*) { MSG_LogMsg(kRoutine, kMsgDisplayFailed, 0, 0); }

} // namespace

// The tests run from cheap refusals to geometry. Print permission and the view's visible flag can
// rule a layer out before its extents matter; some modes then accept it without looking at the
// update rectangle, and the rest must touch that rectangle.
bool rndr_LayerVisible(RenderParams* rp, OBJ_Object* layer) {
    if (!rp || !layer) return false;
    if (rp->windowType == OBJ_TYPE_PRINTSTATE && !(ISL_GetProperty(layer, DOC_PROP_PERMISSIONS) & 2)) return false;
    if (!ISL_GetViewProperty(rp->window, layer, DOC_VIEW_VISIBLE)) return false;
    // A model shown as its scene fills the window through the frame render: its flat extents,
    // empty for a model of surfaces alone, do not decide whether it is drawn.
    if (ISL_GetProperty(layer, DOC_PROP_3DMODEL) && rp->display->state3D == 1) return true;
    MPL_Rect e{};
    if (!LayerExtents(layer, &e)) return false;
    const int32_t mode = DspWord(rp->display, 0);
    // Both bits must be set: 16385 (0x4001) passes here, while 16386 (0x4002) has only the upper
    // one and goes on to the tests below.
    if ((mode & 0x4001) == 0x4001) return true;
    const int32_t kind = LayerKind(layer);
    if (DspWord(rp->display, RNDR_DSP_SHOW_ANNOTATIONS) && (mode & 0x4000) &&
        (kind == 4 || kind == 6 || kind == 8 || kind == 12))
        return true;
    MPL_Rect d{};
    // A layer that cannot be placed on the display is not drawn; one that meets the update
    // rectangle in a single row or column is.
    return LayerOnDisplay(rp, layer, &d) && Intersects(d, UpdateRect(rp->display));
}

namespace vx::render {

bool LayerVisible(RenderParams* rp, OBJ_Object* layer) { return rndr_LayerVisible(rp, layer); }

void PageBackground(COM_GUI* gui, RenderParams* rp) {
    if (!gui || !rp) return;
    const bool printLike = rp->windowType == OBJ_TYPE_PRINTSTATE || rp->windowType == OBJ_TYPE_UTILINFO;
    uint32_t rop;
    // One-bit output ignores the invert flag: it is white unless a print-like target asks for
    // light ink. Deeper output follows the flag alone.
    if (rp->outputDepth == 1) rop = printLike && rp->lightInk ? RNDR_BLACKNESS : RNDR_WHITENESS;
    else rop = rp->display->invert ? RNDR_BLACKNESS : RNDR_WHITENESS;
    const MPL_Rect u = UpdateRect(rp->display);
    const int32_t mode = DspWord(rp->display, 0);
    const CFG_ViewSettings* v = View();
    MPL_Rect page{};
    if (v && v->displayPageOutline && !(mode & 0x2000) && !(mode & 0x4000) && PageOnDisplay(rp, OutlineLayer(rp, false), &page)) {
        const int32_t w = FrameWidth(rp, u);
        // The page's own fill covers its inside: the workspace and the frame are painted
        // around it only, so a window inside the page is filled once, not three times.
        auto near = [](int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo - 1, hi + 2); };
        // The exclusion is made only if the state could be saved. Otherwise it could not be lifted
        // again, and the page's own fill at the end would be clipped away.
        const int saved = gdi::SaveDC(gui->dc);
        // The excluded corners are held just outside the update rectangle: with u.x2 = 499, a page
        // edge at 2000000 becomes 501. That still covers the visible part and avoids handing huge
        // coordinates to the clip region.
        if (saved)
            gdi::ExcludeClipRect(gui->dc, near(page.x1, u.x1, u.x2), near(page.y1, u.y1, u.y2), near(page.x2, u.x1, u.x2),
                                 near(page.y2, u.y1, u.y2));
        gdi::HBRUSH ws = gdi::CreateSolidBrush(Workspace());
        // FillRect leaves out the right and bottom edge, while the update rectangle includes them,
        // hence the added ones.
        gdi::Rect all{u.x1, u.y1, u.x2 + 1, u.y2 + 1};
        gdi::FillRect(gui->dc, &all, ws);
        gdi::DeleteObject(ws);
        const uint32_t grey = 0x00C0C0C0;
        void* m = vx::later::Get().elements.fillModeGui(gui, w, grey, Workspace(), rp->display);
        // A page far larger than the window at a high scale reaches the ends of 32 bits.
        auto sat = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        // The sums are made in 64 bits and then limited, so an edge near INT32_MAX stays at the
        // limit instead of wrapping round to the other side.
        gdi::Rectangle(gui->dc, sat(int64_t(page.x1) - w), sat(int64_t(page.y1) - w), sat(int64_t(page.x2) + w + 1),
                       sat(int64_t(page.y2) + w + 1));
        vx::later::Get().elements.resetModeGui(gui, m);
        // The clip must be lifted before the page is filled, since the page is exactly the area it
        // excludes.
        if (saved) gdi::RestoreDC(gui->dc, saved);
        // No one is added to the width and height here, because PageOnDisplay has already widened
        // the page by a unit on its far sides.
        gdi::PatBlt(gui->dc, page.x1, page.y1, sat(int64_t(page.x2) - page.x1), sat(int64_t(page.y2) - page.y1), rop);
        return;
    }
    gdi::PatBlt(gui->dc, u.x1, u.y1, u.x2 - u.x1 + 1, u.y2 - u.y1 + 1, rop);
}

// The one render bitmap serves each raster layer in turn. It is set to the layer's depth and
// colours, painted by PIL_RenderRaster, passed to the rasterBlit hook and then put back for the
// next layer.
int32_t DrawRasterLayer(COM_GUI* gui, RenderParams* rp, OBJ_Object* layer) {
    if (!rp->bitmap) return -1;
    // The copy is shallow: it keeps the record's fields and pointers, not the pixels or the colour
    // table behind them.
    const SEL_BMAP kept = *rp->bitmap;
    // The filter runs before the bitmap is changed, so returning 0 to leave the layer out needs no
    // restoring.
    if (rp->rasterFilter && rp->rasterFilter(gui, rp, layer) == 0) return 0;
    SEL_CLOR* colours = LayerColours(rp->window, layer);
    const int32_t bits = SEL_CLOR_GetNumBits(colours);
    if (bits < 1) return -1;
    SEL_BMAP* b = rp->bitmap;
    // The bit count lives in the colour map, which the copied record only points to, so it is
    // saved separately.
    const int32_t keptBits = b->colours->bits;
    // A print at raster resolution renders the layer at its own size, on a map of its own.
    MPL_Map own{};
    MPL_Rect ownRect{};
    // The layer's own size is used only if it fits the full bitmap; otherwise the normal map
    // applies. Rectangles are inclusive, so x 0..2479 is 2480 pixels wide.
    const bool atOwn = rp->ownResolution && OwnResolutionMap(rp, layer, &own, &ownRect) &&
                       ownRect.x2 - ownRect.x1 + 1 <= rp->fullWidth && ownRect.y2 - ownRect.y1 + 1 <= rp->fullHeight;
    if (atOwn) {
        b->width = ownRect.x2 - ownRect.x1 + 1;
        b->height = ownRect.y2 - ownRect.y1 + 1;
    }
    // Scaling to grey applies only to one-bit layers; deeper ones take the ordinary branch even
    // when it is switched on.
    const bool grey = rp->display->scaleToGrey && bits == 1;
    if (grey && rp->depth < 8) return -1;
    // A 24-bit record has no colour table: a layer drawn at 8 bits or less borrows one.
    SEL_CLOR* borrowed = nullptr;
    if (!b->colours->entries && (grey || std::min(std::max(rp->depth, 1), bits) <= 8)) {
        borrowed = SEL_CLOR_Alloc(256);
        if (!borrowed) return -1;
        b->colours = borrowed;
    }
    if (grey) {
        SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_BITS, 8);
        SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_ALIGNMENT, 32);
        SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_ROW_ORDER, SEL_BMAP_ROWS_BOTTOM_UP);
        // The ramp has 16 steps although the pixels are 8 bits wide. It runs from white to black,
        // or the other way when the display is inverted.
        b->colours->coloursUsed = 16;
        const uint32_t white = 0xFFFFFF, black = 0;
        if (rp->display->invert) SEL_CLOR_SetContinuosColours(b->colours, black, white, 0);
        else SEL_CLOR_SetContinuosColours(b->colours, white, black, 0);
        SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_MODE, 0);
        SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_KIND, 15);
    } else {
        // The depth never exceeds the layer's own and is at least 1: a target of 24 with an 8-bit
        // layer gives 8, 8 with a 24-bit layer gives 8, and 0 gives 1.
        const int32_t depth = std::min(std::max(rp->depth, 1), bits);
        SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_BITS, depth);
        if (depth > 1) {
            SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_ALIGNMENT, 32);
            SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_ROW_ORDER, SEL_BMAP_ROWS_BOTTOM_UP);
        } else {
            // Only a print reads the print settings: reading them lists the printers.
            const auto* p = rp->windowType == OBJ_TYPE_PRINTSTATE
                                ? static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0))
                                : nullptr;
            const bool alt = p && p->alternateStretchMode == 1;
            // The alignment sets the row length: 40 one-bit pixels take 6 bytes at 16 bits and 8
            // bytes at 32.
            SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_ALIGNMENT, alt ? 32 : 16);
            SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_ROW_ORDER, SEL_BMAP_ROWS_TOP_DOWN);
        }
        // The layer's palette fits only if its depth was not reduced, since the pixel values are
        // then still its indexes. Above one bit, 256 entries are copied, so both tables must be
        // that long; coloursUsed is capped by the depth, 16 for 4 bits. An 8-bit rendering of a
        // deeper layer gets the stock cube instead.
        if (depth == bits && colours && colours->entries && depth <= 8) {
            memcpy(b->colours->entries, colours->entries, sizeof(SEL_CLOR_Entry) * (depth == 1 ? 2 : 256));
            b->colours->coloursUsed = std::min(colours->coloursUsed, 1 << depth);
            b->colours->greyKind = colours->greyKind;
        } else if (depth == 8) {
            SEL_CLOR_SetDefault(b->colours, SEL_CLOR_DEFAULT_STOCK_CUBE);
        }
        // This replaces the two entries copied above: one-bit output is plain black and white
        // here, and the layer's view colour comes in through the device context before the blit.
        if (depth == 1) {
            // The painter writes white as 1 bits unless the kind word is set.
            const bool inv = b->kindWord != 0;
            b->colours->entries[0] = inv ? SEL_CLOR_Entry{255, 255, 255, 0} : SEL_CLOR_Entry{0, 0, 0, 0};
            b->colours->entries[1] = inv ? SEL_CLOR_Entry{0, 0, 0, 0} : SEL_CLOR_Entry{255, 255, 255, 0};
            b->colours->coloursUsed = 2;
        }
    }
    // The painter reads scale, aspect and update rectangle from the shared display parameters, so
    // the values of the own map stand there only while it runs.
    const double keptScale = rp->display->scale, keptAspect = rp->display->aspect;
    const MPL_Rect keptUpdate = UpdateRect(rp->display);
    if (atOwn) {
        rp->display->scale = own.scaleY;
        rp->display->aspect = own.scaleX / own.scaleY;
        SetUpdateRect(rp->display, ownRect);
    }
    int32_t r = PIL_RenderRaster(gui, b, layer, atOwn ? &own : LayerMap(rp->window, layer),
                                 reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(rp->window, layer, DOC_VIEW_TRANSFORM)), rp->display,
                                 rp->window);
    // The display parameters go back before the result is looked at, so a failed rendering
    // restores them too.
    if (atOwn) {
        rp->display->scale = keptScale;
        rp->display->aspect = keptAspect;
        SetUpdateRect(rp->display, keptUpdate);
        // The device pixels from the first pixel's near edge to the last one's far edge: the
        // blit stretches onto exactly these, so every pixel lands where the printer's
        // resolution would have drawn it.
        MPL_Rect edges{ownRect.x1, ownRect.x2 + 1, ownRect.y1, ownRect.y2 + 1}, work{}, device{};
        // The edges go from the own map to work units and from there through the layer's normal
        // map to the device. If either conversion fails, the cover is not marked valid.
        if (MPL_DISPtoWORK(&edges, &work, &own) == 0 && MPL_WORKtoDISP(&work, &device, LayerMap(rp->window, layer)) == 0) {
            rp->ownCover[0] = std::min(device.x1, device.x2);
            rp->ownCover[1] = std::min(device.y1, device.y2);
            // The far edge is exclusive and the cover is inclusive, hence the minus one: device
            // edges 0 and 4960 give 0..4959. A cover that shrinks to nothing fails the test below
            // and stays invalid.
            rp->ownCover[2] = std::max(device.x1, device.x2) - 1;
            rp->ownCover[3] = std::max(device.y1, device.y2) - 1;
            rp->ownCoverValid = rp->ownCover[2] >= rp->ownCover[0] && rp->ownCover[3] >= rp->ownCover[1];
        }
    }
    if (r == 0) {
        const int32_t mode = DspWord(rp->display, 0);
        const uint32_t colour =
            SEL_CLOR_XlatCOLOURtoGUI(uint32_t(ISL_GetViewProperty(rp->window, layer, DOC_VIEW_COLOUR)), rp->display);
        // GDI paints one-bit images in the context's text and background colours, so the layer's
        // colour is set there. Mode 16386 uses the background colour, in line with the swap that
        // edit layers get in that mode.
        if (mode == 2 || mode == 4098 || mode == 8194) gdi::SetTextColor(gui->dc, colour);
        else if (mode == 16386) gdi::SetBkColor(gui->dc, colour);
        if (rp->rasterBlit && rp->rasterBlit(gui, rp, layer) != 0) r = -1;
    }
    // The cover belongs to this layer's blit alone. The watermark uses the same hook and must not
    // be stretched onto it.
    rp->ownCoverValid = 0;
    // The record comes back but for its pixel block and colour map, which it shares.
    *b = kept;
    // The order matters: the record is back first, so this bit count reaches the original colour
    // map, and only then can the borrowed map be freed with nothing pointing to it.
    SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_BITS, keptBits);
    if (borrowed) SEL_CLOR_Free(borrowed);
    if (r == 0) rp->drawn = 1;
    return r;
}

// The exception flags are sticky, so they are read first and then cleared; the next check reports
// only what was raised since. Underflow and inexact results are cleared without being reported,
// and the log line needs level 3 or higher.
void CheckFloatingPoint() {
    const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    std::feclearexcept(FE_ALL_EXCEPT);
    const CFG_SystemSettings* s = System();
    if (raised && s && s->logErrors >= 3) MSG_WriteLogLine("Floating point exceptions masked.");
}

} // namespace vx::render

// The watermark goes under the layers, or over them when it is topmost or the page has a PDF
// layer. Between the two come the layers, then the separate edit layer, and the outline is last. A
// failed raster or edit layer does not stop the others but makes the result -1.
int32_t rndr_DrawLayers(COM_GUI* gui, RenderParams* rp) {
    if (!gui || !rp) return -1;
    OBJ_Object* pdf = nullptr;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(rp->page, VX_HERE); l && !pdf; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (LayerKind(l) == RNDR_KIND_PDF) pdf = l;
    const CFG_WatermarkSettings* wm = Watermarks();
    const bool topmost = wm && wm->topmost;
    if (!topmost && !pdf && DrawWatermark(gui, rp, false) != 0) return -1;
    int32_t result = 0;
    bool drew3D = false;
    const bool mode3D = rp->display->state3D == 1;
    // On a page shown as a 3D scene, raster layers are passed over and count as drawn
    // successfully.
    const bool page3D = mode3D && vx::later::Get().views.is3D(rp->page);
    auto drawOne = [&](OBJ_Object* l, int32_t kind) -> int32_t {
        if (kind == RNDR_KIND_RASTER) return page3D ? 0 : DrawRasterLayer(gui, rp, l);
        return DrawEditLayer(gui, rp, l, &drew3D);
    };
    const CFG_SystemSettings* sys = System();
    if (sys && sys->oldStyleRender == 1) {
        // The old style draws all raster layers first and the edit kinds over them, whatever their
        // order: edit, raster, edit becomes raster, edit, edit. PDF layers and kind 11 match
        // neither pass. The separate edit layer is skipped because it is drawn after the loops.
        for (int pass = 0; pass < 2; ++pass)
            for (OBJ_Object* l = OBJ_GetFirstChildTrace(rp->page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
                const int32_t kind = LayerKind(l);
                if (l == rp->editLayer || !rndr_LayerVisible(rp, l)) continue;
                if (pass == 0 ? kind != RNDR_KIND_RASTER : (!IsPlainEditKind(kind) || kind == 11)) continue;
                if (drawOne(l, kind) != 0) {
                    Failed(rp, l);
                    result = -1;
                }
            }
    } else {
        // Here the order of the children decides what lies on top.
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(rp->page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
            if (!rndr_LayerVisible(rp, l)) continue;
            const int32_t kind = LayerKind(l);
            if (kind == RNDR_KIND_RASTER || IsPlainEditKind(kind)) {
                if (drawOne(l, kind) != 0) {
                    Failed(rp, l);
                    result = -1;
                }
            } else if (kind == RNDR_KIND_PDF) {
                const bool swap = DspWord(rp->display, 0) == 16386;
                if (swap) SwapColours(gui);
                const int32_t r = PdfExH_PageRender(gui, rp->window, l, rp->display);
                // The colours are swapped back before the edit elements on the PDF page are drawn,
                // because DrawPlainEdit makes the same swap itself and a second one would cancel
                // it.
                if (swap) SwapColours(gui);
                if (r == -1) return -1;
                DrawPlainEdit(gui, rp, l);
                rp->drawn = 1;
            } else {
                return -1;
            }
        }
    }
    // The separate edit layer lies above the other layers; a nonzero answer from editVeto keeps it
    // out without failing the render.
    if (rp->editLayer && rndr_LayerVisible(rp, rp->editLayer) &&
        !(rp->editVeto && rp->editVeto(gui, rp, rp->editLayer) != 0))
        vx::later::Get().elements.drawLayer(gui, rp->window, rp->editLayer, rp->display);
    // If the page counts as 3D but no scene was drawn, the area is filled with the background.
    if (mode3D && !drew3D && page3D) PageBackground(gui, rp);
    if ((topmost || pdf) && DrawWatermark(gui, rp, pdf != nullptr) != 0) return -1;
    if (rp->rasterCount) PageOutline(gui, rp);
    // The Type 1 engine's state of the page is released with it.
    if (SEL_CloseCurrentFont() != 0) result = -1;
    CheckFloatingPoint();
    return result;
}
