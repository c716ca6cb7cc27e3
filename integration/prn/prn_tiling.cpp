// Large-format tiling: a drawing at least A1 wide printed on a small local printer as
// overlapping sheets of A1 or A0 strips, from the drawing's bottom-right corner, each sheet
// labelled with its number in its banner.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "prn_module.h"

#include "os/gdi.h"
#include "os/journal.h"
#include "vx/rndr.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"

namespace gdi = os::gdi;

namespace vx::prn {

namespace {

constexpr double kPageRes = 1200.0;   // page units an inch

// Frees the text in every slot before filling one, because class 102 moves its label from slot 5
// to slot 2 and the old text would otherwise stay beside the new. Sheet 2 of 6 with an empty
// caption reads ".  2 / 6".
void SetLabel(PrintState* s, int32_t slot, int32_t sheet, int32_t sheets) {
    for (auto& b : s->bannerTexts) {
        RMM_Free(b.text);
        b.text = nullptr;
    }
    std::string label = ".  " + std::to_string(sheet) + " / " + std::to_string(sheets);
    // The caption may fill its array with no terminating zero, so its length is bounded by the
    // array size.
    if (s->caption[0]) label += std::string("  ") + std::string(s->caption, strnlen(s->caption, sizeof s->caption)) + "  .";
    auto* t = static_cast<char*>(RMM_Alloc(1, label.size() + 1));
    if (!t) return;
    memcpy(t, label.c_str(), label.size() + 1);
    s->bannerTexts[slot].text = t;
    s->bannerTexts[slot].position = slot;
}

// The sheet's banner: the tiling variant, page 1 of 1, row and column 0.
OBJ_Object* SheetBanner(OBJ_Object* stateObj, PrintState* s, int32_t cls, int32_t W, int32_t H, int32_t xres, int32_t yres) {
    snprintf(s->bannerFont, sizeof s->bannerFont, "Times New Roman <Western>");
    const BannerTiling tiling{30, 0, 0};
    // Pixels become points: 3300 pixels at 300 an inch give 792.
    int32_t w = int32_t(W * 72.0 / xres), h = int32_t(H * 72.0 / yres);
    if (cls == 103) std::swap(w, h);
    return CreateBannerLayer(stateObj, s, 1, 1, 0, 0, cls <= 102 ? 1 : 0, w, h, xres, yres, &tiling);
}

} // namespace

// Returns 0 with *tiled false when the drawing fits no size class; nothing has been printed or
// changed in the print state by then. Once *tiled is true the result is that of the tiled run: 0,
// an error or kCancel.
int32_t PrintPageTiled(OBJ_Object* stateObj, SEL_UPDATE_Level* level, bool* tiled) {
    *tiled = false;
    PrintState* s = StateOf(stateObj);
    OBJ_Object* page = s->page;
    const auto* p = static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    MPL_Rect ext{0, 0, 0, 0};
    DOC_Get(page, DOC_GET_EXTENT, 0, VXLPARAM(&ext));
    // margins around the drawing, through printer pixels
    gdi::HDC dc = gdi::HDC(s->printerGui.dc);
    int32_t xres = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSX), yres = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY);
    if (xres <= 0 || yres <= 0) return -1;
    if (p) {
        const CFG_Margins& m = p->margins;
        const double f = m.unit == 2 ? 1.0 / 2.54 : 1.0;
        // Rounds down to whole printer pixels before converting, so a margin of 1 cm at 300 dpi is
        // 118 pixels and then 472 page units.
        const auto units = [&](double v, int32_t res) { return int32_t(int32_t(v * res * f) * kPageRes / res); };
        ext.x1 -= units(m.left, xres), ext.x2 += units(m.right, xres);
        ext.y1 -= units(m.top, yres), ext.y2 += units(m.bottom, yres);
    }
    // size class by millimetres
    const double wmm = (double(ext.x2) - ext.x1 + 1) * 25.4 / kPageRes, hmm = (double(ext.y2) - ext.y1 + 1) * 25.4 / kPageRes;
    int32_t cls = 0, mode = 2;
    // Width and height include the margins added above. 1000 x 500 mm gives class 100, 1200 x 700
    // gives 101, 1200 x 900 gives 102 and 1000 x 900 gives 103, the one class in mode 1; 1000 x
    // 700 gives none.
    if (wmm < 841) cls = 0;
    else if (hmm <= 594) cls = 100;
    else if (hmm >= 841) cls = wmm >= 1189 ? 102 : 103, mode = cls == 103 ? 1 : 2;
    else cls = wmm >= 1189 ? 101 : 0;
    if (!cls) return 0;
    *tiled = true;
    const int32_t keptBanner = s->banner;
    s->banner = 1;
    s->orientationMode = mode;
    // printerLandscape changes only if the switch succeeds; otherwise the rotation chosen below
    // makes up for the paper's orientation.
    if ((mode == 2) != bool(s->printerLandscape) && SwitchOrientation(s, int16_t(mode))) s->printerLandscape = mode == 2;
    // Handle, size and resolution are read again, as the switch can change them all.
    dc = gdi::HDC(s->printerGui.dc);
    const int32_t W = gdi::GetDeviceCaps(dc, gdi::HORZRES), H = gdi::GetDeviceCaps(dc, gdi::VERTRES);
    xres = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSX), yres = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY);
    if (W <= 0 || H <= 0 || xres <= 0 || yres <= 0) return -1;
    s->self = stateObj;
    // the label band from a measuring banner
    SetLabel(s, 5, 1, 1);
    int32_t headerTw = 0, footerTw = 0;
    OBJ_Object* trial = SheetBanner(stateObj, s, cls, W, H, xres, yres);
    const int32_t measured = trial ? MeasureBanner(trial, &headerTw, &footerTw) : -1;
    DestroyBannerLayer(s);
    if (measured != 0) {
        s->banner = keptBanner;
        return -1;
    }
    const double footerInches = footerTw / 1440.0;
    // A footer of 720 twips is half an inch; at 300 dpi the band is 1200 * 300 / 200 * 0.5 = 900
    // page units.
    const int32_t band = int32_t(kPageRes * (cls == 103 ? xres : yres) / 200.0 * footerInches);
    // The first window ends at ext.y2, so extending the page downwards leaves the band free below
    // the drawing. Class 103 gets it on the left instead.
    if (cls == 103) ext.x1 -= band;
    else ext.y2 += band;
    // the sheet in page units
    const double sheetW = cls == 100 ? 841 : cls == 103 ? wmm : 1189, sheetH = cls == 102 || cls == 103 ? 841 : hmm;
    // Both ends are inclusive and the order is x1, x2, y1, y2: 841 mm gives 0 to 39731.
    const MPL_Rect sheet{0, int32_t(sheetW * kPageRes / 25.4) - 1, 0, int32_t(sheetH * kPageRes / 25.4) - 1};
    const double aspect = double(xres) / yres;
    // An odd value is a quarter turn: 3 when landscape is wanted but the printer is not in it, 1
    // for portrait. A landscape printer ends up with 0.
    int32_t rotation = s->printerLandscape ? 2 : mode == 2 ? 3 : 1;
    if (rotation == 2) rotation = 0;
    double scale = 0;
    // One side of the sheet sets the scale; the other limit is large enough not to bind.
    const MPL_Rect fitTo = mode == 2 ? MPL_Rect{0, W - 1, 0, 0xFFFFF} : MPL_Rect{0, 0xFFFFF, 0, H - 1};
    MPL_CalcScale(&sheet, &fitTo, rotation, aspect, &scale);
    // Written this way round so that a NaN is refused too.
    if (!(scale > 0)) return -1;
    // 100 mm is the least overlap, so a setting of 50 still gives 4724 page units.
    const int32_t ox = int32_t(std::max(100, p ? p->overlapX : 100) * kPageRes / 25.4);
    const int32_t oy = int32_t(std::max(100, p ? p->overlapY : 100) * kPageRes / 25.4);
    // one sheet's window on the page
    const double dxPage = 1.0 / (scale * aspect), dyPage = 1.0 / scale;
    // After a quarter turn the paper's height spans the page's width, so the two swap.
    const int32_t ww = int32_t((rotation & 1) ? H * dyPage : W * dxPage), wh = int32_t((rotation & 1) ? W * dxPage : H * dyPage);
    const int32_t pw = ext.x2 - ext.x1 + 1, ph = ext.y2 - ext.y1 + 1;
    const int32_t bandY = cls == 103 ? 0 : band;
    // Rounds up (pw - ox) / (ww - ox), as a further sheet adds only what it does not share. A 1000
    // mm page (47244 units) under 39732-unit windows overlapping by 4724 needs 2. An overlap as
    // wide as the window would make the divisor zero or less, hence the fallback to 1.
    const int32_t columns = ww - ox > 0 ? std::max(1, (pw + ww - 1 - 2 * ox) / (ww - ox)) : 1;
    const int32_t rows = wh - bandY - oy > 0 ? std::max(1, (ph + wh - 1 - 2 * oy) / (wh - bandY - oy)) : 1;
    const int32_t sheets = std::max(1, columns * rows);
    // The tiling tests parse this line with sscanf, so its field names and their order matter.
    os::journal::Record("print", "tiling class=" + std::to_string(cls) + " columns=" + std::to_string(columns) +
                                     " rows=" + std::to_string(rows) + " sheets=" + std::to_string(sheets) +
                                     " band=" + std::to_string(band) + " window=" + std::to_string(ww) + "x" +
                                     std::to_string(wh) + " overlap=" + std::to_string(oy) + " rotation=" +
                                     std::to_string(rotation) + " scale=" + std::to_string(scale));
    SEL_UPDATE_Level* steps = sheets > 1 && level ? SEL_UPDATE_StartLevel(level, sheets, 1) : nullptr;
    auto* d = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(stateObj, page, DOC_VIEW_DISPLAY_PARAMS));
    if (!d) return -1;
    int32_t r = 0, counter = 1, direction = 1;
    MPL_Rect win{ext.x2 - ww + 1, ext.x2, ext.y2 - wh + 1, ext.y2};
    for (int32_t row = 0; row < rows && r == 0; ++row) {
        for (int32_t col = 0; col < columns && r == 0; ++col, ++counter) {
            // Slot 5 is the right footer cell and slot 2 the right header cell.
            SetLabel(s, cls == 102 && row > 0 ? 2 : 5, counter, sheets);
            if (!SheetBanner(stateObj, s, cls, W, H, xres, yres)) {
                r = -1;
                break;
            }
            os::journal::Record("print", "tile sheet=" + std::to_string(counter) + " label=" +
                                             os::journal::Quote(s->bannerTexts[cls == 102 && row > 0 ? 2 : 5].text
                                                                    ? s->bannerTexts[cls == 102 && row > 0 ? 2 : 5].text
                                                                    : "") +
                                             " window=" + std::to_string(win.x1) + "," + std::to_string(win.y1) + "," +
                                             std::to_string(win.x2) + "," + std::to_string(win.y2));
            // every layer mapped so the window's top-left corner is the sheet's
            for (OBJ_Object* l = NextPlacedLayer(page, nullptr); l; l = NextPlacedLayer(page, l)) {
                auto* own = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, l, DOC_VIEW_MAP));
                if (!own) continue;
                MPL_Map* map = MPL_AllocMap();
                if (!map) {
                    MSG_DispError_Named(0, 0, 1273, 0, 0, __FILE__, __LINE__);
                    r = -1;
                    break;
                }
                *map = *own;
                // Scale and display size must be set first: the window is then converted with this
                // map, and its top-left corner gives the offset. The smaller coordinates are taken
                // because a rotation can swap the corners.
                MPL_SetMapExact(scale, aspect, rotation, 0, map, 4096);
                MPL_SetDISPsize(W, H, map);
                MPL_Rect ds{};
                MPL_PAGEtoDISP(&win, &ds, map);
                MPL_MoveDISPloc(std::min(ds.x1, ds.x2), std::min(ds.y1, ds.y2), map);
                ISL_SetViewProperty(stateObj, l, DOC_VIEW_MAP, VXLPARAM(map));
                // The watermark shows as the print settings say, not as the window does.
                if (!IsWatermarkOf(page, l))
                    ISL_SetViewProperty(stateObj, l, DOC_VIEW_VISIBLE, ISL_GetViewProperty(s->window, l, DOC_VIEW_VISIBLE));
            }
            // The break above leaves only the layer loop; this one keeps a half-mapped page from
            // being rendered.
            if (r != 0) break;
            // The parameters belong to the view, so they are saved here and put back right after
            // rendering, whatever its result.
            const SEL_DSP kept = *d;
            d->scale = scale;
            d->aspect = aspect;
            d->rotation = rotation;
            d->displayWidth = W;
            d->displayHeight = H;
            memcpy(d->workRect, &ext, sizeof d->workRect);
            d->more[4] = 0, d->more[5] = 0, d->more[6] = W - 1, d->more[7] = H - 1;
            s->display = d;
            r = RNDR_PrintPage(&s->printerGui, stateObj, page, s->landscapeRequested, steps);
            *d = kept;
            DestroyBannerLayer(s);
            if (steps) SEL_UPDATE_Hit(steps);
            if (RNDR_GetPrintUserAbort()) r = kCancel;
            // the next window leftwards (or rightwards), overlapping its neighbour
            const int32_t step = (ww - ox) * direction;
            win.x1 -= step, win.x2 -= step;
        }
        // the next row upwards: back at the right edge, or serpentine for class 102
        if (cls == 102) {
            // The column loop has stepped once past the last sheet. Reversing and stepping once
            // undoes that, so the new row starts right above the sheet just printed.
            direction = -direction;
            const int32_t step = (ww - ox) * direction;
            win.x1 -= step, win.x2 -= step;
            // from the third sheet the label sits in the header band: the window moves past it
            if (counter >= 3) {
                // The counter already holds the next sheet's number. Together with the row step
                // below, the window rises by wh - oy in all.
                s->marginRight = band;
                win.y1 -= band, win.y2 -= band;
            }
        } else {
            win.x1 = ext.x2 - ww + 1, win.x2 = ext.x2;
        }
        win.y1 -= wh - bandY - oy, win.y2 -= wh - bandY - oy;
    }
    if (steps) SEL_UPDATE_End(steps);
    if (r != 0) s->failed = 1;
    SEL_CloseCurrentFont();
    s->banner = keptBanner;
    return r;
}

} // namespace vx::prn
