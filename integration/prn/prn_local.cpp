// Local printing: the printer's device context for a print state, the abort procedure, and
// one page laid out on the sheet (orientation, margins, pages per sheet, scale, placement)
// and handed to the core's page printer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "prn_module.h"

#include "os/gdi.h"
#include "os/journal.h"
#include "os/print.h"
#include "os/window.h"
#include "vx/rndr.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/fnt.h"

namespace pr = os::print;
namespace gdi = os::gdi;

// Opens the printer for a state, lays out and prints its pages, and closes the job. OpenPrinter
// makes the device context and starts the document, PrintPageLocal works on that context, and
// ClosePrinter ends or aborts the job by the failed mark that PrintPageLocal leaves. The handle in
// printerGui.dc shows whether the printer is open. With several pages to a sheet, the cells are
// worked out at sheet counter 1 and kept in the module record, so that page has to come first.
VX_BEGIN_DECLS
// Messages are pumped while printing; 1 while the user has not aborted.
VX_EXPORT int PRN_AbortProc(os::bitmap::HDC, int) {
    // The abort flag is read again before each message, since a message just dispatched may be the
    // one that sets it.
    while (!RNDR_GetPrintUserAbort()) {
        os::window::Message m{};
        if (!os::window::PeekMessage(&m, 0, 0, 0, os::window::PM_REMOVE)) break;
        os::window::TranslateMessage(m);
        os::window::DispatchMessage(m);
    }
    // Zero tells GDI to cancel the job.
    return RNDR_GetPrintUserAbort() ? 0 : 1;
}
VX_END_DECLS

namespace vx::prn {

namespace {

// Can be null when the store has no print settings, so the callers test it.
const CFG_PrintSettings* Print() { return static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)); }

gdi::HDC DcOf(const PrintState* s) { return gdi::HDC(s->printerGui.dc); }

} // namespace

// Switches the printer between pages; true when the context stays the same.
bool SwitchOrientation(PrintState* s, int16_t orientation) {
    size_t size = 0;
    bool fresh = false;
    // A fresh block belongs to this function: it is freed on failure and handed to KeepDevMode on
    // success. A block that is not fresh must not be freed here.
    uint8_t* block = CurrentDevMode(s->deviceName, &size, &fresh);
    pr::DevMode dm;
    if (!block || !pr::ReadDevMode(block, size, &dm)) {
        if (fresh) RMM_Free(block);
        return false;
    }
    // A driver heeds only those members whose bit is set in fields.
    dm.fields |= pr::DM_ORIENTATION;
    dm.orientation = orientation;
    pr::WriteDevMode(dm, block, size);
    // The same block goes in and comes out, so the driver can merge the new orientation with its
    // other settings before the context is reset.
    pr::DocumentPropertiesA(0, 0, s->deviceName, block, size, block, size, pr::DM_IN_BUFFER | pr::DM_OUT_BUFFER);
    KeepDevMode(block, size);
    // ResetDC returns the handle it was given on success, hence the comparison.
    return pr::ResetDCA(DcOf(s), block, size) == DcOf(s);
}

namespace {

// What the sheet's banner covers, in printer pixels, for the journal.
void JournalBanner(OBJ_Object* stateObj, PrintState* s, int32_t sheet, int32_t header, int32_t footer) {
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(stateObj, s->bannerLayer, DOC_VIEW_MAP));
    const auto* extent = reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(s->bannerLayer, DOC_PROP_EXTENT));
    if (!map || !extent) return;
    MPL_Rect ds{};
    MPL_WORKtoDISP(extent, &ds, map);
    // Rotation can swap the mapped corners, so the smaller and larger values are picked for each
    // axis.
    os::journal::Record("print", "banner sheet=" + std::to_string(sheet) + " at=" +
                                     std::to_string(std::min(ds.x1, ds.x2)) + "," + std::to_string(std::min(ds.y1, ds.y2)) +
                                     " to=" + std::to_string(std::max(ds.x1, ds.x2)) + "," +
                                     std::to_string(std::max(ds.y1, ds.y2)) + " header=" + std::to_string(header) +
                                     " footer=" + std::to_string(footer));
}

} // namespace

int32_t PagesPerSheet() {
    const CFG_PrintSettings* p = Print();
    return p && p->printMode == 2 ? 2 : p && p->printMode == 4 ? 4 : 1;
}

// Does nothing and returns 0 when the device is not of kind 1 or the context already exists, so a
// repeated call starts no second job.
int32_t OpenPrinter(PrintState* s) {
    if (s->deviceKind != 1 || s->printerGui.dc) return 0;
    const CFG_PrintSettings* p = Print();
    size_t size = 0;
    bool fresh = false;
    uint8_t* block = CurrentDevMode(s->deviceName, &size, &fresh);
    if (block && fresh) KeepDevMode(block, size), fresh = false;
    pr::DevMode dm;
    if (block && pr::ReadDevMode(block, size, &dm)) {
        // Modes 1 and 2 equal the DevMode values for portrait and landscape and are passed
        // straight on. Mode 4 is settled page by page in PrintPageLocal.
        if (s->orientationMode == 1 || s->orientationMode == 2) {
            dm.fields |= pr::DM_ORIENTATION;
            dm.orientation = int16_t(s->orientationMode);
        }
        // Collated copies are the page loop's passes over the range: the driver makes one.
        dm.fields |= pr::DM_COPIES;
        // With copies[1] at zero and three copies wanted, the driver is asked for three; a count
        // below one becomes one.
        dm.copies = p && p->copies[1] != 0 ? 1 : std::max<int16_t>(1, s->copies);
        pr::WriteDevMode(dm, block, size);
    }
    s->landscapeRequested = s->orientationMode == 2;
    gdi::HDC dc = pr::CreateDCA(s->driverName, s->deviceName, s->portName, block, block ? size : 0);
    if (!dc) {
        MSG_WriteLogLine("34047: the printer's device context could not be made");
        MSG_DispError_Named(0, 0, 2381, 0, 0, __FILE__, __LINE__);
        return -1;
    }
    s->printerGui.dc = VXHANDLE(dc);
    s->printerGui.hwnd = s->windowGui.hwnd;
    uint32_t orient = 0;
    // The orientation is asked back from the driver, which may not have taken the request.
    // PrintPageLocal compares each page with this value.
    s->printerLandscape = pr::Escape(dc, pr::GETSETPRINTORIENT, 0, nullptr, sizeof orient, &orient) == 2;
    // GDI wants the abort procedure set before the document starts.
    pr::SetAbortProc(dc, PRN_AbortProc);
    if (s->mode == 2) return 0;   // print preview: no document
    pr::DocInfo info;
    info.docName = s->documentName;
    if (p && p->printToFile == 1) info.output = p->printToFileName;
    const int job = pr::StartDocA(dc, info);
    // Clearing the handle after a failed start leaves ClosePrinter nothing to end and lets
    // OpenPrinter try again.
    if (job <= 0) {
        gdi::DeleteDC(dc);
        s->printerGui.dc = 0;
        return -1;
    }
    M().lastOutput = info.output;
    os::journal::Record("print", "job " + std::to_string(job) + " " + os::journal::Quote(s->documentName));
    return 0;
}

// In mode 2 OpenPrinter started no document, so only the context is deleted.
void ClosePrinter(PrintState* s) {
    if (s->deviceKind != 1 || !s->printerGui.dc) return;
    gdi::HDC dc = DcOf(s);
    if (s->mode != 2) {
        if (s->failed) pr::AbortDoc(dc);
        else pr::EndDoc(dc);
    }
    gdi::DeleteDC(dc);
    s->printerGui.dc = 0;
}

// Returns 0 for a printed page and also for one without printable layers, kCancel after a user
// abort, and -1 when the layout cannot be made. It needs a page in the state and an open context.
int32_t PrintPageLocal(OBJ_Object* stateObj, int32_t mask, int32_t sheetCounter, int32_t pageCount,
                       SEL_UPDATE_Level* level) {
    PrintState* s = StateOf(stateObj);
    if (!s || !s->page || !s->printerGui.dc) return -1;
    OBJ_Object* page = s->page;
    const CFG_PrintSettings* p = Print();
    if (DOC_LoadAllData(page) != 0) return -1;
    // 1. printable layers
    int32_t printable = 0;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (ISL_GetProperty(l, DOC_PROP_PERMISSIONS) & 2) printable++;
    if (!printable) return 0;
    if (!DOC_NewView(stateObj, page)) return -1;
    auto* d = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(stateObj, page, DOC_VIEW_DISPLAY_PARAMS));
    if (!d) return -1;
    // large-format tiling first; a drawing too small for it prints at actual size
    if (s->tile && p && p->tilingOption && mask != kAreaMask) {
        bool tiled = false;
        const int32_t r = PrintPageTiled(stateObj, level, &tiled);
        if (tiled) return RNDR_GetPrintUserAbort() ? kCancel : r;
        // This changes the state itself, so later pages keep actual size (2) and the orientation
        // by page shape (4).
        s->scaleType = 2;
        s->orientationMode = 4;
    }
    // 2. render options
    const int32_t cm = s->colourMode;
    // Modes 1 and 4 share the last value; mode 4 differs only by the scaleToGrey flag set next.
    d->renderWord1 = cm == 0 ? 0x2002 : cm == 2 ? 0x2005 : cm == 3 ? 0x2009 : 0x2001;
    d->scaleToGrey = cm == 4;
    d->colourMode = cm != 0;
    // A whole page drops the view's rotation, while a chosen area keeps it.
    if (mask != kAreaMask) d->rotation = 0;
    MPL_Rect ext{0, 0, 0, 0};
    DOC_Get(page, DOC_GET_EXTENT, 0, VXLPARAM(&ext));
    const bool area = mask == kAreaMask;
    if (area) ext = MPL_Rect{M().area[0], M().area[1], M().area[2], M().area[3]};
    // Both edges belong to the page, so 0 to 999 is 1000 wide. A square page does not count as
    // wide.
    const int32_t pw = ext.x2 - ext.x1 + 1, ph = ext.y2 - ext.y1 + 1;
    const bool wide = pw > ph;
    const int32_t perSheet = p && p->printMode == 2 ? 2 : p && p->printMode == 4 ? 4 : 1;
    // 4. orientation
    if (s->orientationMode == 4) {
        // Only a single wide page asks for landscape; several pages to a sheet stay portrait. The
        // state's flag changes only if the printer really switched.
        const int16_t want = perSheet == 1 && wide ? 2 : 1;
        if ((want == 2) != bool(s->printerLandscape) && SwitchOrientation(s, want)) s->printerLandscape = want == 2;
    }
    gdi::HDC dc = DcOf(s);
    // Read after the possible switch, because turning the sheet exchanges width and height.
    const int32_t W = gdi::GetDeviceCaps(dc, gdi::HORZRES), H = gdi::GetDeviceCaps(dc, gdi::VERTRES);
    const int32_t xres = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSX), yres = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY);
    if (W <= 0 || H <= 0 || xres <= 0 || yres <= 0) return -1;
    int32_t rect[4] = {0, W - 1, 0, H - 1};   // left, right, top, bottom
    // 6. margins: inches, or centimetres with the factor 0.39 the settings were made with
    if (p) {
        const CFG_Margins& m = p->margins;
        // Half an inch at 600 dots per inch gives 300 pixels, two centimetres about 468. Any other
        // unit means no margins.
        const double f = m.unit == 1 ? 1.0 : m.unit == 2 ? 0.39 : 0.0;
        int32_t left = int32_t(m.left * xres * f), right = int32_t(m.right * xres * f);
        const int32_t top = int32_t(m.top * yres * f), bottom = int32_t(m.bottom * yres * f);
        if (p->useSmallBuffer) left = std::max(left, 10);
        rect[0] += left, rect[1] -= right, rect[2] += top, rect[3] -= bottom;
    }
    // 8. pages per sheet
    int32_t turn = 0;
    if (perSheet > 1) {
        Module& mod = M();
        if (sheetCounter == 1) {
            // mx and my are the first pixels of the second halves: for 0 to 999, mx is 500 and the
            // halves are 0-499 and 500-999.
            const int32_t mx = rect[0] + (rect[1] - rect[0] + 1) / 2, my = rect[2] + (rect[3] - rect[2] + 1) / 2;
            if (perSheet == 2 && s->printerLandscape) {
                int32_t c[2][4] = {{rect[0], mx - 1, rect[2], rect[3]}, {mx, rect[1], rect[2], rect[3]}};
                memcpy(mod.cells, c, sizeof c);
            } else if (perSheet == 2) {
                int32_t c[2][4] = {{rect[0], rect[1], rect[2], my - 1}, {rect[0], rect[1], my, rect[3]}};
                memcpy(mod.cells, c, sizeof c);
            } else {
                // The four cells run left to right, then down.
                int32_t c[4][4] = {{rect[0], mx - 1, rect[2], my - 1},
                                   {mx, rect[1], rect[2], my - 1},
                                   {rect[0], mx - 1, my, rect[3]},
                                   {mx, rect[1], my, rect[3]}};
                memcpy(mod.cells, c, sizeof c);
            }
        }
        // The counter wraps round the cells: with four to a sheet, counter 6 gives index 1, the
        // upper right one.
        memcpy(rect, mod.cells[(sheetCounter - 1) % perSheet], sizeof rect);
        // Turns a page whose shape does not match its cell. In mode 4, two cells on a portrait
        // sheet are wide, so tall pages turn; four cells are tall, so wide pages turn. With a
        // fixed orientation two to a sheet always turn and four never do.
        if ((s->orientationMode == 4 && wide == (perSheet == 4)) || (s->orientationMode != 4 && perSheet == 2))
            turn = 1;
    }
    // 10. banner bands: measured on a trial banner of the sheet (or cell) and kept clear
    int32_t headerBand = 0, footerBand = 0;
    s->marginTop = s->marginBottom = s->marginLeft = s->marginRight = 0;
    // Sizes in points: 4800 pixels at 600 per inch make 576. They are taken before the bands are
    // cut off, so the trial banner and the real one get the same sheet.
    const int32_t sheetW = int32_t((rect[1] - rect[0] + 1) * 72.0 / xres), sheetH = int32_t((rect[3] - rect[2] + 1) * 72.0 / yres);
    if (s->banner) {
        s->self = stateObj;
        // The trial serves only for measuring and is destroyed before the result is tested, so a
        // failed measurement leaves no layer behind.
        OBJ_Object* trial = CreateBannerLayer(stateObj, s, 1, 1, 1, 1, turn, sheetW, sheetH, xres, yres, nullptr);
        int32_t ht = 0, ft = 0;
        const int32_t measured = trial ? MeasureBanner(trial, &ht, &ft) : -1;
        DestroyBannerLayer(s);
        if (measured != 0) return -1;
        // The heights are in 1440ths of an inch: 720 at 600 dots per inch gives 300 pixels. The
        // added 0.5 rounds to the nearest pixel.
        headerBand = int32_t(double(ht) * yres / 1440.0 + 0.5);
        footerBand = int32_t(double(ft) * yres / 1440.0 + 0.5);
        rect[2] += headerBand, rect[3] -= footerBand;
        // Bands that use up the whole height leave no room for the page.
        if (rect[3] <= rect[2]) return -1;
        s->marginTop = headerBand, s->marginBottom = footerBand;
    }
    // 11. scale
    const int32_t rotation = (d->rotation + s->extraRotation + (turn ? 3 : 0)) % 4;
    double aspect = double(xres) / double(yres);
    double scale = 0;
    MPL_Rect win{rect[0], rect[1], rect[2], rect[3]};
    // Actual size counts 1200 page units to the inch, so 600 dots per inch give a scale of 0.5. A
    // correction of zero or less counts as 1.
    const double actual = double(yres) / 1200.0 * (s->scaleCorrection > 0 ? s->scaleCorrection : 1.0);
    double fit = 0;
    MPL_CalcScale(&ext, &win, rotation, aspect, &fit);
    switch (s->scaleType) {
    case 2: scale = actual, aspect *= s->aspectCorrection > 0 ? s->aspectCorrection : 1.0; break;
    case 4: scale = fit / 2; break;
    // Shrinks a page that is too large but does not enlarge a small one beyond actual size.
    case 8: scale = fit <= actual ? fit : actual; break;
    case 32: {
        // The huge bottom edge takes height out of the calculation, so the width alone sets the
        // scale and the page may run off below. Case 64 does the same for height.
        MPL_Rect wr{rect[0], rect[1], 0, 0xFFFFF};
        MPL_CalcScale(&ext, &wr, rotation, aspect, &scale);
        break;
    }
    case 64: {
        MPL_Rect hr{0, 0xFFFFF, rect[2], rect[3]};
        MPL_CalcScale(&ext, &hr, rotation, aspect, &scale);
        break;
    }
    default: scale = fit; break;
    }
    if (scale <= 0) return -1;
    // 12. placement: every layer's map for the state's view, the page centred in the
    // rectangle (or at its corner), the same move for all of them but the watermark
    int32_t dx = 0, dy = 0, tx = rect[0], ty = rect[2];
    bool first = true;
    for (OBJ_Object* l = NextPlacedLayer(page, nullptr); l; l = NextPlacedLayer(page, l)) {
        // The map read without a state serves as the starting point; the print view gets a changed
        // copy, so the layer's own map stays as it was.
        auto* own = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, l, DOC_VIEW_MAP));
        if (!own) continue;
        MPL_Map* map = MPL_AllocMap();
        if (!map) {
            MSG_DispError_Named(0, 0, 1273, 0, 0, __FILE__, __LINE__);
            return -1;
        }
        *map = *own;
        MPL_SetMapExact(scale, aspect, rotation, 0, map, 4096);
        MPL_SetDISPsize(W, H, map);
        MPL_Rect ds{};
        // Maps the page once before moving it, to see where this scale and rotation would put it.
        MPL_PAGEtoDISP(&ext, &ds, map);
        const int32_t x0 = std::min(ds.x1, ds.x2), y0 = std::min(ds.y1, ds.y2);
        // The watermark's page corner lands where the layers' did: its own move.
        const bool mark = IsWatermarkOf(page, l);
        // The first ordinary layer fixes tx, ty and the common move. The watermark uses tx and ty
        // as they stand, so it has to come after such a layer.
        if (first && !mark) {
            const int32_t w = std::abs(ds.x2 - ds.x1) + 1, h = std::abs(ds.y2 - ds.y1) + 1;
            if (!area && (s->centre || perSheet > 1)) {
                // A page 600 wide in a rectangle of 1000 moves 200 to the right. One that is too
                // large stays at the corner, as the offset is not allowed below zero.
                tx += std::max(0, (rect[1] - rect[0] + 1 - w) / 2);
                ty += std::max(0, (rect[3] - rect[2] + 1 - h) / 2);
            }
            dx = x0 - tx, dy = y0 - ty;
            first = false;
        }
        // Using one move for all ordinary layers keeps them aligned with each other even if their
        // own maps differ.
        if (mark) MPL_MoveDISPloc(x0 - tx, y0 - ty, map);
        else MPL_MoveDISPloc(dx, dy, map);
        ISL_SetViewProperty(stateObj, l, DOC_VIEW_MAP, VXLPARAM(map));
        if (mark) continue;
        // The palette is duplicated so that the print view does not share the window's. Palette
        // and visibility come from the window, so the print follows what is shown there.
        if (auto* c = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(s->window, l, DOC_VIEW_PALETTE)))
            ISL_SetViewProperty(stateObj, l, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Duplicate(c)));
        ISL_SetViewProperty(stateObj, l, DOC_VIEW_VISIBLE, ISL_GetViewProperty(s->window, l, DOC_VIEW_VISIBLE));
    }
    d->scale = scale;
    d->aspect = aspect;
    d->displayWidth = W;
    d->displayHeight = H;
    memcpy(d->workRect, &ext, sizeof d->workRect);
    // These limits go left, top, right, bottom, while rect goes left, right, top, bottom.
    d->more[4] = 0, d->more[5] = 0, d->more[6] = W - 1, d->more[7] = H - 1;
    // several pages a sheet: each page draws into its own cell only
    if (perSheet > 1) d->more[4] = rect[0], d->more[5] = rect[2], d->more[6] = rect[1], d->more[7] = rect[3];
    if (area) {
        // only the area is printed: the sheet ends where the area does
        MPL_Rect ds{};
        if (auto* m = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(stateObj, OBJ_GetFirstChildTrace(page, VX_HERE), DOC_VIEW_MAP)))
            MPL_PAGEtoDISP(&ext, &ds, m);
        // The limit is cut to the sheet, since a large scale can map the area's end beyond the
        // last pixel.
        d->more[6] = std::min(W - 1, std::max(ds.x1, ds.x2));
        d->more[7] = std::min(H - 1, std::max(ds.y1, ds.y2));
    }
    s->display = d;
    s->sheetPosition = sheetCounter;
    s->sheetPositionMulti = sheetCounter;
    s->documentPages = pageCount;
    if (s->banner) {
        // The real banner gets the true counters but the trial's sheet size, so it fits the bands
        // already kept clear.
        if (!CreateBannerLayer(stateObj, s, sheetCounter, pageCount, 1, 1, turn, sheetW, sheetH, xres, yres, nullptr))
            return -1;
        JournalBanner(stateObj, s, sheetCounter, headerBand, footerBand);
    }
    // Comes last because it draws from the maps, display parameters and banner layer set up above.
    int32_t r = RNDR_PrintPage(&s->printerGui, stateObj, page, s->landscapeRequested, level);
    if (s->banner) {
        // The font is closed before the banner layer goes, and a failure to close it counts as a
        // failed page.
        if (SEL_CloseCurrentFont() != 0) r = -1;
        DestroyBannerLayer(s);
    }
    // The mark is not cleared by later good pages, so one failed page makes ClosePrinter abort the
    // whole job.
    if (r != 0) s->failed = 1;
    // The abort flag is asked after printing, so a user's cancel wins over whatever the page
    // printer returned.
    return RNDR_GetPrintUserAbort() ? kCancel : r;
}

} // namespace vx::prn
