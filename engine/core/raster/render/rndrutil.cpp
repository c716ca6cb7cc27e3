// What the displays share: the window data and display record lookups, colour set-up,
// the blits that bring a render bitmap onto a window or a metafile, the back buffer, the
// print-like mask table and the minimum output widths.
#include "rndr_internal.h"

#include "os/bitmap.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "document/isl/isl_pageutil.h"
#include "vx/later.h"
#include "vx/pil_paint.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/egf_draw.h"
#include "vx/rmm.h"

#include <algorithm>
#include <vector>
#include <cmath>
#include <cstring>

namespace {

namespace gdi = os::gdi;
namespace bmp = os::bitmap;
using namespace vx::render;

// Both lookups can return null, and the callers here test for that before they read a field. They
// never free the record.
const CFG_SystemSettings* System() { return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)); }
// Both callers ask for this record only once System() has shown that print settings apply to the
// view.
const CFG_PrintSettings* Print() { return static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)); }

// A device bitmap holding the render bitmap: monochrome over its rows at one bit, else a
// DIB of its own format. 0 when it cannot be made.
bmp::HBITMAP DeviceBitmap(bmp::HDC dc, const SEL_BMAP* b, bool exactWidth) {
    // One-bit rows can be handed over without a header or colour table. Deeper bitmaps need the
    // DIB description built further down.
    if (SEL_CLOR_GetNumBits(b->colours) < 2) {
        // The width given here is the whole row stride in pixels, so the render bitmap's rows are
        // used as they lie: 100 pixels kept in 16-byte rows become a bitmap 128 wide. The extra
        // columns do no harm to a blit that copies only the pixels it wants.
        if (!exactWidth) return bmp::CreateBitmap(int32_t(b->rowBytes * 8), b->height, 1, 1, b->pixels);
        // Rows repacked to the device bitmap's 2-byte padding.
        const uint32_t row = ((uint32_t(b->width) + 15) / 16) * 2;
        // The vector starts at zero, so a row shorter than the padded length ends in zero bytes.
        std::vector<uint8_t> rows(size_t(row) * size_t(b->height));
        // A width of 100 gives (115 / 16) * 2 = 14 bytes a row. With a 16-byte source stride only
        // 14 are copied; with a shorter stride the smaller count keeps the read inside the source
        // row.
        for (int32_t y = 0; y < b->height; ++y)
            memcpy(rows.data() + size_t(y) * row, b->pixels + size_t(y) * b->rowBytes, std::min(row, b->rowBytes));
        return bmp::CreateBitmap(b->width, b->height, 1, 1, rows.data());
    }
    // The block is allocated for this call and holds a 40-byte header, followed at up to 8 bits by
    // the colour table. It has to be freed on each way out after this point.
    uint8_t* info = SEL_GetBitInfoWIN(b);
    if (!info) return 0;
    bmp::BitmapInfoHeader h{};
    bmp::HBITMAP out = 0;
    // An unreadable header leaves the result at 0, and the block is still freed below.
    if (bmp::ReadInfoHeader(info, 40, &h))
        out = bmp::CreateDIBitmap(dc, &h, bmp::CBM_INIT, b->pixels,
                                  h.bitCount <= 8 ? reinterpret_cast<const bmp::RGBQuad*>(info + 40) : nullptr,
                                  bmp::DIB_RGB_COLORS);
    RMM_Free(info);
    return out;
}

// The rectangle r of the window from the bitmap's rows at (sx, sy), as a blit from its device
// bitmap would draw it: 0 when drawn, -1 when the rows do not describe a DIB (the caller then
// takes the device bitmap's road), 1 when the blit failed.
int32_t DirectBlit(COM_GUI* gui, const SEL_BMAP* b, const MPL_Rect& r, int32_t sx, int32_t sy, uint32_t rop) {
    uint8_t* info = SEL_GetBitInfoWIN(b);
    if (!info) return -1;
    // The size passed on must match the layout of the block: with a colour table at up to 8 bits,
    // the true colour form above that.
    const size_t infoSize = SEL_CLOR_GetNumBits(b->colours) <= 8 ? SEL_BITINFO_SIZE : SEL_BITINFO_SIZE_TRUECOLOUR;
    bmp::BitmapInfoHeader h{};
    int32_t result = -1;
    // StretchDIBits works out the row stride from the header alone, so the computed stride must
    // equal the real one or each row would start at the wrong byte. Any mismatch leaves the result
    // at -1 and sends the caller to the device bitmap.
    if (bmp::ReadInfoHeader(info, 40, &h) && b->pixels && b->height > 0 &&
        bmp::DibRowBytes(h.width, h.bitCount) == b->rowBytes) {
        // Rectangles hold their last pixel, so a width is x2 - x1 + 1.
        const int32_t w = r.x2 - r.x1 + 1, hh = r.y2 - r.y1 + 1;
        // A negative height marks a top-down DIB, so the row count is its absolute value. For a
        // bottom-up one of 50 rows, a blit of 20 rows from sy = 10 starts at 50 - 10 - 20 = 20.
        const int32_t rows = h.height < 0 ? -h.height : h.height;
        // A bottom-up DIB counts its rows from the last; the device bitmap from the top.
        const int32_t from = h.height > 0 ? rows - sy - hh : sy;
        const size_t size = size_t(b->rowBytes) * size_t(b->height);
        result = gdi::StretchDIBits(gui->dc, r.x1, r.y1, w, hh, sx, from, w, hh, b->pixels, size, info, infoSize,
                                    bmp::DIB_RGB_COLORS, rop) != 0
                     ? 0
                     : 1;
    }
    RMM_Free(info);
    return result;
}

// The layer's display extents cut to the update rectangle.
bool BlitRect(RenderParams* rp, OBJ_Object* layer, MPL_Rect* out) {
    // Without a layer, or when the layer's place on the display cannot be found, the whole update
    // rectangle is used.
    const MPL_Rect u = UpdateRect(rp->display);
    MPL_Rect d{};
    if (!layer || !LayerOnDisplay(rp, layer, &d)) d = u;
    MPL_Rect r{std::max(d.x1, u.x1), std::min(d.x2, u.x2), std::max(d.y1, u.y1), std::min(d.y2, u.y2)};
    // Edges are inclusive, so equal edges still mean one pixel. When nothing is left, the output
    // rectangle is not written.
    if (r.x1 > r.x2 || r.y1 > r.y2) return false;
    *out = r;
    return true;
}

// Gives 0 when the blit was done or there was nothing to show, -1 when there is no render bitmap
// or no device bitmap could be made, and 1 when the direct blit failed. That last case does not
// fall back to the device bitmap.
int32_t Blit(COM_GUI* gui, RenderParams* rp, OBJ_Object* layer, bool metafile) {
    if (!rp->bitmap) return -1;
    MPL_Rect r{};
    if (!BlitRect(rp, layer, &r)) return 0;
    const MPL_Rect u = UpdateRect(rp->display);
    // The render bitmap's first pixel stands at the update rectangle's corner. With the update
    // starting at x = 200 and the layer at 260, reading starts at column 60.
    const int32_t sx = r.x1 - u.x1, sy = r.y1 - u.y1;
    // For this window type the target is counted from the update rectangle's corner, so the layer
    // above would land at x = 60. The source offsets must be taken before this shift.
    if (rp->windowType == OBJ_TYPE_UTILINFO) {
        r.x1 -= u.x1, r.x2 -= u.x1, r.y1 -= u.y1, r.y2 -= u.y1;
    }
    const int32_t bits = SEL_CLOR_GetNumBits(rp->bitmap->colours);
    uint32_t rop = rp->drawn ? rp->transparentRop : rp->opaqueRop;
    // Only raster mode 0 lets a plain copy replace the chosen operation. In a window that needs a
    // layer other than the watermark whose colours are not one bit deep; in a metafile, a deeper
    // bitmap without scaling to grey.
    if (rp->ropMode == 0) {
        if (!metafile && layer && layer != rp->watermark && SEL_CLOR_GetNumBits(LayerColours(rp->window, layer)) != 1)
            rop = RNDR_SRCCOPY;
        if (metafile && bits > 1 && !rp->display->scaleToGrey) rop = RNDR_SRCCOPY;
    }
    // A window's colour or grey bitmap goes straight from the render bitmap's rows: a device
    // bitmap would only copy them first. The device bitmap's road stays for metafiles, a
    // palette, a monochrome bitmap (which draws in the target's colours) and a monochrome target.
    if (!metafile && bits > 1 && !rp->palette && bmp::GetDeviceCaps(gui->dc, bmp::BITSPIXEL) > 1)
        if (const int32_t drawn = DirectBlit(gui, rp->bitmap, r, sx, sy, rop); drawn >= 0) return drawn;
    bmp::HDC screen = 0;
    bmp::HDC ref = gui->dc;
    bmp::HPALETTE oldTargetPalette = 0;
    // For a metafile the memory context and the device bitmap are made to suit a screen context,
    // and the palette is selected into the target before anything is drawn.
    if (metafile) {
        if (rp->palette) {
            oldTargetPalette = gdi::SelectPalette(gui->dc, rp->palette, false);
            gdi::RealizePalette(gui->dc);
        }
        screen = bmp::GetDC(bits < 2 ? gui->hwnd : 0);
        ref = screen;
    }
    bmp::HDC mem = bmp::CreateCompatibleDC(ref);
    // Metafiles ask for the exact width, so the bitmap they are drawn from carries no padding
    // columns.
    bmp::HBITMAP device = mem ? DeviceBitmap(ref, rp->bitmap, metafile) : 0;
    int32_t result = -1;
    if (device) {
        // The previous object is kept because a bitmap must be out of its context before it can be
        // deleted.
        os::Handle old = bmp::SelectObject(mem, device);
        bmp::HPALETTE oldPalette = 0;
        if (rp->palette) {
            oldPalette = gdi::SelectPalette(mem, rp->palette, false);
            gdi::RealizePalette(mem);
        }
        gdi::BitBlt(gui->dc, r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1, mem, sx, sy, rop);
        if (oldPalette) gdi::SelectPalette(mem, oldPalette, false);
        bmp::SelectObject(mem, old);
        bmp::DeleteObject(device);
        result = 0;
    }
    if (mem) bmp::DeleteDC(mem);
    // The release must name the same window as the GetDC call, hence the same test on the bit
    // count.
    if (screen) bmp::ReleaseDC(bits < 2 ? gui->hwnd : 0, screen);
    if (oldTargetPalette) gdi::SelectPalette(gui->dc, oldTargetPalette, false);
    return result;
}

} // namespace

namespace vx::render {

bool IsType(OBJ_Object* o, int32_t type) { return o && OBJ_GetTypeTrace(o, VX_HERE) == type; }

// The window data comes through the record of late-bound functions. A null window gives null, and
// callers also allow for a window without data.
RNDR_Window* WindowOf(OBJ_Object* window) {
    return window ? static_cast<RNDR_Window*>(vx::later::Get().views.renderWindow(window)) : nullptr;
}

SEL_DSP* PageDisplayOf(OBJ_Object* view, OBJ_Object* page) {
    if (!view || !page) return nullptr;
    if (IsType(view, OBJ_TYPE_UTILINFO)) return vx::pageutil::UtilDisplay(view, page);
    return reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(view, page, DOC_VIEW_DISPLAY_PARAMS));
}

// Turns the two kinds of view into one convention: 0 for success, -1 for failure. VDS_Func reports
// success as 1 and gets its two values through the address of a local array.
int32_t VdsOn(OBJ_Object* view, int32_t selector, OBJ_Object* page, int32_t a, int32_t b) {
    if (IsType(view, OBJ_TYPE_UTILINFO)) return vx::pageutil::UtilVds(view, selector, page, a, b);
    int32_t pair[2] = {a, b};
    return VDS_Func(view, selector, page, VXLPARAM(pair)) == 1 ? 0 : -1;
}

// MPL_Rect is ordered left, right, top, bottom, not corner by corner. SetUpdateRect writes the
// same four words.
MPL_Rect UpdateRect(const SEL_DSP* d) {
    return {d->more[PIL_DSP_UPDATE_LEFT], d->more[PIL_DSP_UPDATE_RIGHT], d->more[PIL_DSP_UPDATE_TOP],
            d->more[PIL_DSP_UPDATE_BOTTOM]};
}

void SetUpdateRect(SEL_DSP* d, const MPL_Rect& r) {
    d->more[PIL_DSP_UPDATE_LEFT] = r.x1;
    d->more[PIL_DSP_UPDATE_RIGHT] = r.x2;
    d->more[PIL_DSP_UPDATE_TOP] = r.y1;
    d->more[PIL_DSP_UPDATE_BOTTOM] = r.y2;
}

// The property comes as a block that is freed here after copying. Extents that shrink to a single
// point give false, though the output has been written by then.
bool PageExtents(OBJ_Object* page, MPL_Rect* out) {
    auto* e = reinterpret_cast<int32_t*>(ISL_GetProperty(page, DOC_PROP_EXTENT));
    if (!e) return false;
    *out = MPL_Rect{e[0], e[1], e[2], e[3]};
    RMM_Free(e);
    return !(out->x1 == out->x2 && out->y1 == out->y2);
}

// Unlike the page's extents, the layer's are only read through the pointer and not freed.
bool LayerExtents(OBJ_Object* layer, MPL_Rect* out) {
    auto* e = reinterpret_cast<const int32_t*>(ISL_GetProperty(layer, DOC_PROP_EXTENT));
    if (!e) return false;
    *out = MPL_Rect{e[0], e[1], e[2], e[3]};
    return !(out->x1 == out->x2 && out->y1 == out->y2);
}

bool LayerOnDisplay(RenderParams* rp, OBJ_Object* layer, MPL_Rect* out) {
    MPL_Rect e{};
    MPL_Map* map = LayerMap(rp->window, layer);
    if (!map || !LayerExtents(layer, &e)) return false;
    // A layer's extents are page units: a raster of its own resolution is not its page.
    *out = PixelsOnDisplay(e, map, true);
    return true;
}

// Maps both the rectangle and one reaching a pixel further, then steps back by one from the
// further edge, so the last source pixel is covered in full. At four times enlargement, 0 to 9
// maps to 0 to 36 and the longer one to 40, giving 39. Under a mirrored map the growth shows at
// the low edge, which is moved up by one instead.
MPL_Rect PixelsOnDisplay(const MPL_Rect& work, const MPL_Map* map, bool page) {
    auto ordered = [](const MPL_Rect& r) {
        return MPL_Rect{std::min(r.x1, r.x2), std::max(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.y1, r.y2)};
    };
    const MPL_Rect w = ordered(work);
    // An edge already at the largest integer stays put, since adding one would overflow.
    const MPL_Rect past{w.x1, w.x2 == INT32_MAX ? w.x2 : w.x2 + 1, w.y1, w.y2 == INT32_MAX ? w.y2 : w.y2 + 1};
    MPL_Rect n{}, f{};
    if (page) {
        MPL_PAGEtoDISP(&w, &n, map);
        MPL_PAGEtoDISP(&past, &f, map);
    } else {
        MPL_WORKtoDISP(&w, &n, map);
        MPL_WORKtoDISP(&past, &f, map);
    }
    // A map that flips or turns can swap the edges, so they are sorted again before being
    // compared.
    n = ordered(n), f = ordered(f);
    return MPL_Rect{f.x1 < n.x1 ? f.x1 + 1 : n.x1, f.x2 > n.x2 ? f.x2 - 1 : n.x2, f.y1 < n.y1 ? f.y1 + 1 : n.y1,
                    f.y2 > n.y2 ? f.y2 - 1 : n.y2};
}

int32_t LayerKind(OBJ_Object* layer) { return int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND)); }
MPL_Map* LayerMap(OBJ_Object* view, OBJ_Object* layer) {
    return reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(view, layer, DOC_VIEW_MAP));
}
SEL_CLOR* LayerColours(OBJ_Object* view, OBJ_Object* layer) {
    return reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(view, layer, DOC_VIEW_PALETTE));
}

// Words outside 0 to 63, or a null display, read as 0; SetDspWord ignores the same cases.
int32_t DspWord(const SEL_DSP* d, int32_t index) { return d && index >= 0 && index < 64 ? d->more[index] : 0; }
void SetDspWord(SEL_DSP* d, int32_t index, int32_t value) {
    if (d && index >= 0 && index < 64) d->more[index] = value;
}
// A pointer takes two neighbouring words, so 62 is the last index accepted. Copying the bytes
// avoids any demand on the alignment of the word array.
void SetDspPointer(SEL_DSP* d, int32_t index, const void* p) {
    if (d && index >= 0 && index + 1 < 64) memcpy(&d->more[index], &p, sizeof p);
}

bool OptMode(int32_t bit) {
    const CFG_SystemSettings* s = System();
    return s && (s->optMode & bit);
}

void ColourSetup(COM_GUI* gui, COM_GUI* second, RenderParams* rp) {
    const bool inverted = rp->display->invert != 0;
    for (COM_GUI* g : {gui, second}) {
        if (!g || !g->dc) continue;
        const bmp::HPALETTE p = rp->palette ? rp->palette : bmp::GetStockPalette();
        bmp::HPALETTE old = gdi::SelectPalette(g->dc, p, false);
        // Only the first palette found is remembered in each slot, so a repeated set-up does not
        // replace it with one selected here.
        if (!rp->oldPalette[g == gui ? 0 : 1]) rp->oldPalette[g == gui ? 0 : 1] = old;
        gdi::RealizePalette(g->dc);
        // A one-bit bitmap drawn on a colour target takes the text colour for its 0 bits and the
        // background colour for its 1 bits. Swapping the two therefore inverts it.
        gdi::SetTextColor(g->dc, inverted ? 0xFFFFFF : 0);
        gdi::SetBkColor(g->dc, inverted ? 0 : 0xFFFFFF);
    }
    rp->paletteSelected = 1;
}

void ColourRestore(COM_GUI* gui, COM_GUI* second, RenderParams* rp) {
    // Does nothing unless ColourSetup has run since the last restore.
    if (!rp->paletteSelected) return;
    for (COM_GUI* g : {gui, second})
        if (g && g->dc) gdi::SelectPalette(g->dc, bmp::GetStockPalette(), false);
    rp->paletteSelected = 0;
}

int32_t WindowBlit(COM_GUI* gui, RenderParams* rp, OBJ_Object* layer) { return Blit(gui, rp, layer, false); }
int32_t MetafileBlit(COM_GUI* gui, RenderParams* rp, OBJ_Object* layer) { return Blit(gui, rp, layer, true); }

// Returns a copy of the context, so the caller's own stays pointed at the window. Drawing is
// diverted only when a back buffer exists, mode bit 0x40 is off and the page is not shown in 3D.
COM_GUI BackBuffer(const COM_GUI* gui, RenderParams* rp) {
    COM_GUI g = *gui;
    RNDR_Window* w = WindowOf(rp->window);
    const bool shown3D = ISL_GetViewProperty(rp->window, rp->page, DOC_VIEW_3D_MODE) == 1;
    if (w && w->backBuffer && !OptMode(0x40) && !shown3D) g.dc = w->backBuffer;
    return g;
}

void Flush(const COM_GUI* back, const COM_GUI* gui, RenderParams* rp) {
    // Equal contexts mean BackBuffer diverted nothing and the drawing is already on the target.
    if (back->dc == gui->dc) return;
    uint32_t text = 0;
    // The text colour decides how the 0 bits of a one-bit source appear, so it is set for this
    // copy and put back afterwards.
    if (rp->outputDepth == 1) text = gdi::SetTextColor(gui->dc, rp->firstColour);
    gdi::BitBlt(gui->dc, 0, 0, rp->display->displayWidth, rp->display->displayHeight, back->dc, 0, 0, RNDR_SRCCOPY);
    if (rp->outputDepth == 1) gdi::SetTextColor(gui->dc, text);
}

void LoadPrintMask(PrintMask* m) {
    const CFG_SystemSettings* s = System();
    if (!s || !s->applyPrintSettingsToView) return;
    const CFG_PrintSettings* p = Print();
    if (!p || !p->penMaskTable[0]) return;
    if (CFG_LoadMaskFile(&m->tables, &m->count, p->penMaskTable) != 0 || !m->tables || m->count < 1) return;
    // The current default has to be fetched before it is replaced, as UnloadPrintMask puts it
    // back. An early return above leaves the default untouched and loaded unset.
    CFG_GetDefaultMaskTable(&m->previous, 1);
    CFG_SetDefaultMaskTable(1, m->tables[0]);
    m->loaded = true;
}

void UnloadPrintMask(PrintMask* m) {
    if (!m->loaded) return;
    // The old default goes back first, so the default never refers to a table that has been
    // unloaded. The reset at the end makes a second call harmless.
    CFG_SetDefaultMaskTable(1, m->previous);
    for (int32_t i = 0; i < m->count; ++i) CFG_UnloadMaskTable(m->tables[i]);
    RMM_Free(m->tables);
    *m = PrintMask{};
}

void SetMinimumWidths(SEL_DSP* d, bool windowDisplay) {
    if (!d) return;
    if (!windowDisplay) {
        SetDspWord(d, EGF_DSP_MIN_LINE_WIDTH, 0);
        SetDspWord(d, RNDR_DSP_MIN_TEXT_WIDTH, 0);
        return;
    }
    const CFG_SystemSettings* s = System();
    // The print settings count only where they apply to the view (as in LoadPrintMask):
    // reading them lists the printers, which a paint need not wait for.
    const CFG_PrintSettings* p = s && s->applyPrintSettingsToView ? Print() : nullptr;
    // Turns a measure into whole 1200ths of an inch: 0.25 inch gives 300, while 0.0005 inch gives
    // 0.6 and so 0. Very large values stop at the largest 32-bit integer.
    auto work = [](const CFG_Measure& m) {
        const MPL_Meas meas{m.unit, m.value};
        const double v = std::trunc(COM_MeasToInches(&meas, nullptr) * 1200.0);
        return v < 1 ? 0 : int32_t(std::min(v, 2147483647.0));
    };
    const bool apply = s && s->applyPrintSettingsToView && p;
    // Mode -2 makes the print text width serve for lines as well as text; mode 1 serves text
    // alone. Otherwise the system's minimum is used, except that a set vector flag supplies the
    // line width. Without system settings both stay 0.
    const int32_t textMode = p ? p->minTextWidthFlag : 0;
    int32_t line = 0, text = 0;
    if (apply && textMode == -2) line = work(p->minTextWidth);
    else if (apply && p->minVectorWidthFlag) line = work(p->minVectorWidth);
    else if (s) line = work(s->minimumOutputLineWidth);
    if (apply && (textMode == 1 || textMode == -2)) text = work(p->minTextWidth);
    else if (s) text = work(s->minimumOutputTextWidth);
    SetDspWord(d, EGF_DSP_MIN_LINE_WIDTH, line);
    SetDspWord(d, RNDR_DSP_MIN_TEXT_WIDTH, text);
}

int32_t DocwinEditFilter(COM_GUI*, RenderParams* rp, OBJ_Object* layer) {
    if (!layer) return 0;
    // The 3D test comes first, so a layer with a 3D model gives 1 in that state even when it is
    // the layer being edited.
    if (ISL_GetProperty(layer, DOC_PROP_3DMODEL) && rp->display->state3D == 1) return 1;
    return layer == rp->editLayer ? 0 : 1;
}

} // namespace vx::render

int32_t RNDR_PaintBackground(COM_GUI* gui, OBJ_Object* window, int32_t invert) {
    if (!gui || !gui->dc) return -1;
    gdi::Rect r{0, 0, 0, 0};
    int32_t w = 0, h = 0;
    // Without window data the size stays 0 by 0, so nothing is filled and the call still succeeds.
    if (RNDR_Window* data = WindowOf(window)) {
        w = data->windowRect[2] - data->windowRect[0];
        h = data->windowRect[3] - data->windowRect[1];
    }
    r.right = w, r.bottom = h;
    gdi::HBRUSH ws = gdi::CreateSolidBrush(os::controls::GetSysColor(12 /* COLOR_APPWORKSPACE */));
    gdi::FillRect(gui->dc, &r, ws);
    gdi::DeleteObject(ws);
    // The window gets the workspace colour, but its back buffer is cleared to plain white, or
    // black when inverted.
    if (RNDR_Window* data = WindowOf(window))
        if (data->backBuffer) gdi::PatBlt(data->backBuffer, 0, 0, w, h, invert ? RNDR_BLACKNESS : RNDR_WHITENESS);
    return 0;
}
