// The rasterize and thumbnail dialogs: what becomes a new raster (pages, layers, colour
// kind with its threshold or brightness) and at which size and resolution, on the size and
// resolution widgets and the common message handler.
#include <cstring>

#include "dlg_measure.h"
#include "dlg_supp.h"
#include "dlg_widgets.h"
#include "opendlg.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/fmt.h"
#include "vx/lst.h"
#include "vx/mpl.h"

#include <cstddef>

// 68 bytes of fields (the compiler pads the whole to a multiple of 8).
static_assert(offsetof(DLG_ThumbnailInfo, format) + sizeof(int32_t) == 68, "the thumbnail record is 68 bytes");

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// kNotSet does double duty: as a page size id it means none chosen, as a resolution unit it means
// the page has no resolution. kUnreadable is one of the two answers, beside -1, that
// AcceptRasterize takes as no choice from the range and layer boxes.
enum : int32_t {
    kNotSet = 255, kCustom = 254, kMsgMemoryStop = 1271, kMsgMemoryWarn = 1262, kCancelled = -2,
    kModeProportional = 1, kModeClampSize = 8, kClamp = 2, kComboEntries = 117, kLayersFeature = 1050,
    kVisibleArea = 4, kAllLayers = 32, kUnreadable = 0x8000, kSliderMax = 256, kSliderMiddle = 128,
    // rasterize
    kRangeLabel = 6400, kRange = 6401, kLayersLabel = 6402, kLayers = 6403, kKind = 6405, kSlider = 6409,
    kUseBox = 6419,
    // thumbnail
    kThumbKind = 6601, kThumbGroup = 6602, kThumbFormat = 6618,
};
constexpr uint16_t kButtons[] = {vx::dlg::kIdHelp, vx::dlg::kIdCancel, vx::dlg::kIdOk, 0};
// The slider and its three companion controls, always enabled or disabled together.
constexpr int32_t kSliderControls[] = {6406, 6407, 6408, kSlider};

// One modal run of either dialog.
struct RasterRun {
    // Borrows the two widgets below for the common message handler; a widget that could not be
    // created stays null here as well.
    DLG_WidgetPair pair{};
    DLG_SizeWidget* size = nullptr;
    DLG_ResolutionWidget* resolution = nullptr;
    // The entry point sets just one of these two records; each belongs to the caller.
    DLG_RasterizeInfo* raster = nullptr;
    DLG_ThumbnailInfo* thumbnail = nullptr;
    // Starts at -1, so a dialog that closes without passing through End counts as failed.
    int32_t answer = -1;
    // Runs in End and again in Run, so the second time it normally hands null pointers to
    // dlg_FreeWidget. Clearing the fields is what prevents a double free.
    void Free() {
        dlg_FreeWidget(size);
        dlg_FreeWidget(resolution);
        size = nullptr;
        resolution = nullptr;
        pair = DLG_WidgetPair{};
    }
} g_raster;

VXLPARAM Send(VXHANDLE d, int32_t id, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    return dlg_SendDlgItemMessageUI(d, id, m, wp, lp);
}
void Enable(VXHANDLE d, int32_t id, bool on) {
    // A control that the template lacks is skipped, which also lets EnableRange run over gaps in
    // the ids.
    if (ow::HWND h = ow::GetDlgItem(d, id)) ow::EnableWindow(h, on);
}
void EnableRange(VXHANDLE d, int32_t first, int32_t last, bool on) {
    for (int32_t id = first; id <= last; ++id) Enable(d, id, on);
}
// For a scroll message lp is the handle of the control, or null when the window's own scroll bar
// sent it.
bool FromSlider(VXHANDLE d, VXLPARAM lp) { return lp && VXHANDLE(lp) == VXHANDLE(ow::GetDlgItem(d, kSlider)); }

// Frees the widgets before the dialog ends, so their values must be taken into the record first.
// The answer is what the entry point returns; result is only the dialog's own end value.
VXLPARAM End(VXHANDLE d, int32_t answer, VXLPARAM result) {
    g_raster.Free();
    g_raster.answer = answer;
    od::EndDialog(d, result);
    return 1;
}

// ---- rasterize ------------------------------------------------------------------------------

bool UsesThreshold(int32_t kind) { return kind == 1; }
bool UsesBrightness(int32_t kind) { return kind == 2 || kind == 6 || kind == 7; }

int32_t PositionOf(const DLG_RasterizeInfo* r, int32_t kind) {
    if (UsesThreshold(kind)) return r->conversionLevel;
    // Brightness runs from -50 to 150 and the slider runs the other way: -50 is at 256, 0 at 256 -
    // 50 * 256 / 200 = 192, and 150 at 0.
    if (UsesBrightness(kind)) return kSliderMax - (r->conversionMode + 50) * kSliderMax / 200;
    return kSliderMiddle;
}

// The slider follows the colour kind: threshold, brightness or neither (disabled, middle).
void ShowSlider(VXHANDLE d, const DLG_RasterizeInfo* r, int32_t kind) {
    const bool used = UsesThreshold(kind) || UsesBrightness(kind);
    for (int32_t id : kSliderControls) Enable(d, id, used);
    // The position comes from the record, which is written only on OK, so changing the kind drops
    // a slider move made before.
    Send(d, kSlider, oc::TBM_SETPOS, 1, PositionOf(r, kind));
}

// The size the widget starts from: the visible area or the page, its limits 1 % and 100 times.
void StartSize(VXHANDLE d, DLG_SizeWidget* w, const DLG_RasterizeInfo* r) {
    // Reads the range box, so that box must be loaded before the first call.
    const bool visible = COM_GetPageRangeBox(VXLPARAM(d), kRange) == kVisibleArea;
    w->size = visible ? MPL_Meas2{MPL_UNIT_INCH, r->visibleWidth, r->visibleHeight}
                      : MPL_Meas2{MPL_UNIT_INCH, r->pageWidth, r->pageHeight};
    // A page of 8 by 10 inches may thus go from 0.08 by 0.1 up to 800 by 1000 inches.
    w->smallest = {w->size.unit, w->size.x * 0.01, w->size.y * 0.01};
    w->largest = {w->size.unit, w->size.x * 100, w->size.y * 100};
    w->mode = kModeProportional | kModeClampSize;
}

// Fills the controls and builds both widgets, but leaves the record unchanged. A widget that
// cannot be created is left out and the dialog opens without it.
void OpenRasterize(VXHANDLE d, DLG_RasterizeInfo* r) {
    static const int32_t labels[][2] = {{kRangeLabel, 2768}, {kLayersLabel, 2769}, {6404, 540}, {6406, 3409},
                                        {6407, 2773}, {6408, 2774}, {6410, 694}, {6418, 1953}, {kUseBox, 2776},
                                        {0, 0}};
    dlg_StartDialog(d, DLG_DialogStart{1236, 2767, labels, nullptr, nullptr, kButtons});
    COM_LoadPageRangeBox(VXLPARAM(d), kRange, r->pageRangeMask, 0);
    // Without the feature the box is hidden and never loaded; AcceptRasterize makes the same test
    // and then leaves the record's content alone.
    if (CFG_UIconfigured(kLayersFeature)) {
        COM_LoadLayersBox(VXLPARAM(d), kLayers, r->layersMask, (r->layersMask & kAllLayers) ? kAllLayers : 0);
    } else {
        ow::ShowWindow(ow::GetDlgItem(d, kLayersLabel), ow::SW_HIDE);
        ow::ShowWindow(ow::GetDlgItem(d, kLayers), ow::SW_HIDE);
    }
    // The two colour-keeping kinds only where the wide platform draws them.
    if (dlg_WidePlatform()) {
        dlg_AddComboStringData(d, kKind, 3375, 6);
        dlg_AddComboStringData(d, kKind, 3394, 7);
    }
    // Text id and kind in the order shown. That order differs from the kinds' numbers, so the
    // combo is always read and set by item data, not by index.
    static const int32_t kinds[][2] = {{2781, 2}, {3376, 1}, {2782, 3}, {2783, 4}, {2784, 5}};
    for (const auto& k : kinds) dlg_AddComboStringData(d, kKind, k[0], k[1]);
    dlg_SelectComboData(d, kKind, r->colourMode);

    g_raster.size = dlg_CreateSizeWidget();
    if (DLG_SizeWidget* w = g_raster.size) {
        const int32_t ids[5] = {6412, 6413, 6415, 6416, 6417};
        std::memcpy(w->ids, ids, sizeof ids);
        w->label = 6414;
        w->pageSizeCombo = 6411;
        StartSize(d, w, r);
        // The record's own size becomes the custom size, while the range box decides the starting
        // one.
        w->custom = {r->target.unit, r->target.width, r->target.height};
        w->pageSizeId = r->sizeMode;
        if (const auto* sizes = static_cast<const CFG_PageSizes*>(CFG_GetDefaults(CFG_PAGE_SIZES, 0)))
            w->pageSizeTable = sizes->list;
        w->comboEntries = kComboEntries;
        w->resolution = r->map;
        g_raster.pair.size = w;
    }
    g_raster.resolution = dlg_CreateResolutionWidget();
    if (DLG_ResolutionWidget* w = g_raster.resolution) {
        const int32_t ids[5] = {6420, 6421, 0, 0, 6422};
        std::memcpy(w->ids, ids, sizeof ids);
        w->useBox = kUseBox;
        // The page's own resolution is the main one and the record's xres and yres the
        // alternative, with bit 0 of the state coming from explicitResolution.
        w->resolution = {r->resolutionSource, r->foundXres, r->foundYres};
        w->alternative = {r->spare1, r->xres, r->yres};
        w->smallest = {MPL_RES_PER_INCH, 10.0, 10.0};
        w->largest = {MPL_RES_PER_INCH, 4000.0, 4000.0};
        w->conversion = r->map;
        w->state = kClamp | (r->explicitResolution & 1);
        // A page without a resolution (a vector page) must be given one.
        if (r->resolutionSource == kNotSet) {
            w->state |= 1;
            // The 200 per inch replaces only an unusable alternative; one with a unit and a
            // positive x is kept.
            if (w->alternative.unit == kNotSet || w->alternative.x <= 0) w->alternative = {MPL_RES_PER_INCH, 200, 200};
            // The choice is forced here, so the user must not be able to switch it off.
            Enable(d, kUseBox, false);
        }
        g_raster.pair.resolution = w;
    }
    // The low word is the minimum and the high word the maximum: 256 << 16 gives 0 to 256. This
    // has to precede any TBM_SETPOS, because a trackbar limits positions to its range and starts
    // with 0 to 100.
    Send(d, kSlider, oc::TBM_SETRANGE, 1, VXLPARAM(kSliderMax << 16));
    Send(d, kSlider, oc::TBM_SETPAGESIZE, 0, 16);
}

// After the widgets are up: what the record's options and the colour kind allow.
void SettleRasterize(VXHANDLE d, const DLG_RasterizeInfo* r) {
    // With 0 here the settings are shown but locked; the layers box and the buttons remain usable.
    // Ids 6410 to 6422 take in the size and resolution controls.
    if (r->storeAsDefaults == 0) {
        for (int32_t id : {int32_t(kKind), int32_t(kRange), int32_t(kRangeLabel)}) Enable(d, id, false);
        for (int32_t id : kSliderControls) Enable(d, id, false);
        Enable(d, 6404, false);
        EnableRange(d, 6410, 6422, false);
        Send(d, kSlider, oc::TBM_SETPOS, 1, PositionOf(r, r->colourMode));
        return;
    }
    ShowSlider(d, r, r->colourMode);
    // The common handler has run since OpenRasterize disabled this box, so it is disabled once
    // more.
    if (r->resolutionSource == kNotSet) Enable(d, kUseBox, false);
}

// Must run while the widgets still exist, that is before End. Boxes without a usable choice leave
// their fields as they were.
void AcceptRasterize(VXHANDLE d, DLG_RasterizeInfo* r) {
    const int32_t range = COM_GetPageRangeBox(VXLPARAM(d), kRange);
    if (range != -1 && range != kUnreadable) r->scope = range;
    if (CFG_UIconfigured(kLayersFeature)) {
        const int32_t layers = COM_GetLayersBox(VXLPARAM(d), kLayers);
        if (layers != -1 && layers != kUnreadable) r->content = layers;
    }
    if (const DLG_ResolutionWidget* w = g_raster.resolution) {
        MPL_Meas2 perInch{MPL_RES_PER_INCH, 0, 0};
        // The widget may hold another unit; the record always receives dots per inch, and both
        // axes take the horizontal value.
        MPL_XlatRESN2toRESN2(&w->resolution, &perInch, r->map);
        r->spare1 = MPL_RES_PER_INCH;
        r->xres = perInch.x;
        r->yres = perInch.x;
        r->explicitResolution = w->state & 1;
    }
    if (const DLG_SizeWidget* w = g_raster.size) {
        r->target.unit = w->size.unit;
        r->target.width = w->size.x;
        r->target.height = w->size.y;
        r->sizeMode = w->pageSizeId;
    }
    const int32_t kind = dlg_GetComboSelData(d, kKind);
    // Settled before the slider is read, because the kind decides what its position means. The
    // test also keeps the old kind when nothing is selected.
    if (kind > 0) r->colourMode = kind;
    const int32_t p = int32_t(Send(d, kSlider, oc::TBM_GETPOS, 0, 0));
    // The slider reaches 256 but a level stops at 255. Brightness undoes PositionOf: position 192
    // gives (256 - 192) * 200 / 256 - 50 = 0. Kinds 3, 4 and 5 store neither value.
    if (UsesThreshold(r->colourMode)) r->conversionLevel = p > 255 ? 255 : p;
    else if (UsesBrightness(r->colourMode)) r->conversionMode = (kSliderMax - p) * 200 / kSliderMax - 50;
}

VXLPARAM RasterizeProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    DLG_RasterizeInfo* r = g_raster.raster;
    if (m == od::WM_INITDIALOG) {
        OpenRasterize(d, r);
        // The order matters: the widgets must exist before the common handler gets them, and the
        // locking comes last so that it has the final say.
        dlg_CommonDialogMessage(d, m, wp, lp, &g_raster.pair, 2);
        SettleRasterize(d, r);
        return 1;
    }
    // The colour slider belongs to neither widget, so its scrolling stops here; its position is
    // fetched on OK.
    if ((m == ow::WM_HSCROLL || m == ow::WM_VSCROLL) && FromSlider(d, lp)) return 1;
    if (m == ow::WM_COMMAND) {
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        if (id == vx::dlg::kIdOk) {
            // The common handler sees OK before the widgets are read, and End frees them only
            // after that.
            dlg_CommonDialogMessage(d, m, wp, lp, &g_raster.pair, 1);
            AcceptRasterize(d, r);
            return End(d, 0, 1);
        }
        // The record is first written in AcceptRasterize, so cancelling leaves it as the caller
        // passed it.
        if (id == vx::dlg::kIdCancel) return End(d, kCancelled, 0);
        if (id == kKind && code == oc::CBN_SELCHANGE) {
            ShowSlider(d, r, dlg_GetComboSelData(d, kKind));
            return 1;
        }
        if (id == kRange && code == oc::CBN_SELCHANGE) {
            if (DLG_SizeWidget* w = g_raster.size) {
                // The new range changes the base size and its limits in every case, but the widget
                // is set up anew only when no fixed page size is selected.
                StartSize(d, w, r);
                const int32_t page = dlg_GetComboSelData(d, w->pageSizeCombo);
                if (page == kNotSet || page == kCustom) {
                    w->pageSizeId = kNotSet;
                    dlg_InitSizeWidget(d, w);
                }
            }
            return 1;
        }
    }
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    return dlg_CommonDialogMessage(d, m, wp, lp, &g_raster.pair, 2);
}

// ---- thumbnail ------------------------------------------------------------------------------

uint32_t FormatClass(int32_t kind, bool atSetUp) {
    switch (kind) {
    case 1: case 2: return 0x100001;
    case 3: case 4: return 0x100002;
    case 5: return 0x100004;
    // Reached by a kind outside 1 to 5, such as -1 for no selection; the class then depends on
    // whether the dialog is still being set up.
    default: return atSetUp ? 0x100004 : 0x100001;
    }
}

// The format combo offers the kind's class; the record's format follows the selection.
void FillFormats(VXHANDLE d, DLG_ThumbnailInfo* t, int32_t kind, bool atSetUp) {
    // Emptied first, or the formats of the previous kind would stay in the combo.
    Send(d, kThumbFormat, oc::CB_RESETCONTENT, 0, 0);
    FMT_FormatEntry* list = dlg_FillFormatCombo(VXHANDLE(ow::GetDlgItem(d, kThumbFormat)), FormatClass(kind, atSetUp),
                                                t->format);
    // The returned list is this function's to free; the combo no longer needs it.
    if (list) LST_DeleteItems(reinterpret_cast<void**>(&list), sizeof(FMT_FormatEntry), 0, LST_Count(list));
    // During set-up the record's format is left as given. Later the new class may not offer it, so
    // the record takes whatever the combo now has selected, or keeps its value if that is nothing.
    if (!atSetUp) {
        const int32_t f = dlg_GetComboSelData(d, kThumbFormat);
        if (f != -1) t->format = f;
    }
}

void EnableThumbGroup(VXHANDLE d, int32_t kind) {
    // The group is live for kinds 1 and 2 only; a missing selection disables it.
    for (int32_t id : {int32_t(kThumbGroup), 6603, 6604}) Enable(d, id, kind == 1 || kind == 2);
}

void OpenThumbnail(VXHANDLE d, DLG_ThumbnailInfo* t) {
    static const int32_t labels[][2] = {{6600, 649}, {6606, 694}, {6613, 1953}, {6617, 2988}, {0, 0}};
    dlg_StartDialog(d, DLG_DialogStart{1235, 2973, labels, nullptr, nullptr, kButtons});
    // Kinds 1 to 5 take the consecutive texts 2780 to 2784.
    for (int32_t k = 1; k <= 5; ++k) dlg_AddComboStringData(d, kThumbKind, 2779 + k, k);
    dlg_SelectComboData(d, kThumbKind, t->colour);
    EnableThumbGroup(d, t->colour);
    FillFormats(d, t, t->colour, true);
    g_raster.size = dlg_CreateSizeWidget();
    if (DLG_SizeWidget* w = g_raster.size) {
        const int32_t ids[5] = {6607, 6608, 6610, 6611, 6612};
        std::memcpy(w->ids, ids, sizeof ids);
        w->label = 6609;
        w->size = {t->size.units, t->size.horizontal, t->size.vertical};
        w->custom = w->size;
        // Starting as custom, with the custom size equal to the record's, shows the record's size
        // rather than a named page size.
        w->pageSizeId = kCustom;
        w->smallest = {MPL_UNIT_INCH, 0.01, 0.01};
        w->largest = {MPL_UNIT_INCH, 10.0, 10.0};
        w->mode = kModeClampSize;
        g_raster.pair.size = w;
    }
    g_raster.resolution = dlg_CreateResolutionWidget();
    if (DLG_ResolutionWidget* w = g_raster.resolution) {
        const int32_t ids[5] = {6614, 6615, 0, 0, 6616};
        std::memcpy(w->ids, ids, sizeof ids);
        // The horizontal value serves both axes, here and when the result is stored.
        w->resolution = {t->resolution.units, t->resolution.horizontal, t->resolution.horizontal};
        w->smallest = {MPL_RES_PER_INCH, 10.0, 10.0};
        w->largest = {MPL_RES_PER_INCH, 4000.0, 4000.0};
        w->state = kClamp;
        g_raster.pair.resolution = w;
    }
}

void AcceptThumbnail(VXHANDLE d, DLG_ThumbnailInfo* t) {
    // 1 marks OK and 2 Cancel, so the record itself tells how the dialog ended.
    t->result = 1;
    const int32_t kind = dlg_GetComboSelData(d, kThumbKind);
    if (kind > 0) t->colour = kind;
    t->brightness = 0;
    if (const DLG_SizeWidget* w = g_raster.size) {
        MPL_Meas2 s = w->size;
        // The lower limit is brought into the widget's unit before comparing, for example 0.01
        // inch to 0.254 mm. Each side is raised on its own.
        const double low = vx::dlg::Convert(MPL_UNIT_INCH, 0.01, s.unit, nullptr, false);
        if (s.x < low) s.x = low;
        if (s.y < low) s.y = low;
        t->size = {s.unit, s.x, s.y};
    }
    if (const DLG_ResolutionWidget* w = g_raster.resolution)
        t->resolution = {w->resolution.unit, w->resolution.x, w->resolution.x};
    const int32_t f = dlg_GetComboSelData(d, kThumbFormat);
    if (f != -1) t->format = f;
}

VXLPARAM ThumbnailProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    DLG_ThumbnailInfo* t = g_raster.thumbnail;
    if (m == od::WM_INITDIALOG) {
        OpenThumbnail(d, t);
        return dlg_CommonDialogMessage(d, m, wp, lp, &g_raster.pair, 2);
    }
    // Scrolling from 6607, 6610 and 6614, which are ids of the two widgets, goes on to the common
    // handler; that of other controls ends here.
    if ((m == ow::WM_HSCROLL || m == ow::WM_VSCROLL) && lp &&
        ow::GetDlgCtrlID(VXHANDLE(lp)) != 6607 && ow::GetDlgCtrlID(VXHANDLE(lp)) != 6610 &&
        ow::GetDlgCtrlID(VXHANDLE(lp)) != 6614)
        return 1;
    if (m == ow::WM_COMMAND) {
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        if (id == vx::dlg::kIdOk) {
            dlg_CommonDialogMessage(d, m, wp, lp, &g_raster.pair, 1);
            AcceptThumbnail(d, t);
            return End(d, 0, 1);
        }
        if (id == vx::dlg::kIdCancel) {
            t->result = 2;
            return End(d, kCancelled, 0);
        }
        if (id == kThumbKind && code == oc::CBN_SELCHANGE) {
            const int32_t kind = dlg_GetComboSelData(d, kThumbKind);
            EnableThumbGroup(d, kind);
            FillFormats(d, t, kind, false);
            return 1;
        }
        if (id == kThumbFormat && code == oc::CBN_SELCHANGE) {
            const int32_t f = dlg_GetComboSelData(d, kThumbFormat);
            // The format goes into the record at once, not on OK, so it stays changed even if the
            // user then cancels.
            if (f != -1) t->format = f;
            return 1;
        }
    }
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    return dlg_CommonDialogMessage(d, m, wp, lp, &g_raster.pair, 2);
}

int32_t Run(const COM_GUI* gui, const char* name, DLG_PROC proc) {
    // When memory is too short no dialog opens and g_raster keeps the record's address; the next
    // entry point resets it before use.
    if (COM_MemoryCheckKB(kMsgMemoryStop, kMsgMemoryWarn, 1000) == -1) return -1;
    g_raster.answer = -1;
    const VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), name, gui->hwnd, proc, 0);
    // Covers a dialog that closed without End, whose widgets would otherwise leak.
    g_raster.Free();
    const int32_t answer = r == -1 ? -1 : g_raster.answer;
    // Reset so that no pointer to the caller's record outlives the call; the answer is copied out
    // beforehand.
    g_raster = RasterRun{};
    return answer;
}

} // namespace

// Returns 0 for OK, -2 for Cancel and -1 for a null argument, too little memory or a dialog that
// failed. The run's state is global, so only one of the two dialogs can be open at a time.
DLG_ENTRY int32_t iDLG_RasterizeDialog(const COM_GUI* gui, DLG_RasterizeInfo* record) {
    if (!gui || !record) return -1;
    g_raster = RasterRun{};
    g_raster.raster = record;
    return Run(gui, "DLG_RASTERIZE_DLG", RasterizeProc);
}

DLG_ENTRY int32_t iDLG_ThumbnailDialog(const COM_GUI* gui, DLG_ThumbnailInfo* record) {
    if (!gui || !record) return -1;
    // Clears what an earlier run may have left before the record is attached; the other order
    // would wipe the pointer.
    g_raster = RasterRun{};
    g_raster.thumbnail = record;
    return Run(gui, "DLG_THUMBNAIL_DLG", ThumbnailProc);
}
