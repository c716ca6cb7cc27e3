// The commands that end in a merge (watermark, banner, rasterize) and the entries that open
// the engine's dialogs on a client's record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vx/alloc_guard.h"
#include "document/isl/isl_pageutil.h"
#include "views/csl/csl_internal.h"
#include "views/csl/csl_merge_commands.h"
#include "views/csl/csl_raster_util.h"
#include "raster/render/rndr_internal.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csl_rasterize.h"
#include "vx/doc.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::views {
namespace {

// Carries out the watermark, banner and rasterize commands, an export that saves through the same
// merge, and the dialogs a client opens on its own record. MergeCommand turns an id into a handler
// call; a handler passes Gate, which may replace window and page, lets a dialog edit the settings,
// then fills a record for the merge or rasterize worker. Dialogs and merge share the
// configuration, so a switch or merge word changed for one call sits in a holder that restores it
// when the scope ends. A page made here belongs to whoever asked for it, or is released.
constexpr int32_t kFeatureWatermarkDialog = 1044, kFeatureBannerDialog = 1045, kFeatureDocHasMarks = 1053;
// The dialog records belong to the dialog library; the core only allocates them zeroed
// and reads their result word (1 accepted, 2 cancelled).
constexpr size_t kDialogRecordSize = 4096;
// Laid over the start of a kDialogRecordSize block. Allocate by that constant and never by sizeof
// this struct, which covers the result word alone.
struct DialogRecord {
    int32_t result;
};

// Window and page go in by address and may come back changed, so look up nothing from them before
// this returns. The answer is written only on refusal: 0 when the intercepted bit is set, -1 for
// any other nonzero flags.
bool Gate(int32_t id, OBJ_Object** window, OBJ_Object** page, int32_t* answer) {
    const uint16_t flags = OBJ_PrepareViewCommand(id, window, page);
    if (flags == 0) return true;
    *answer = (flags & GATE_INTERCEPTED) ? 0 : -1;
    return false;
}

// MergeWordHold writes through this pointer, so it must stay the live settings record and not
// become a copy. Callers test it for null.
CFG_WatermarkSettings* Watermark() { return static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0)); }

// A zeroed record of the watermark and banner merges.
CSL_RasterizeRecord BurnRecord(int32_t scope) {
    CSL_RasterizeRecord r{};
    r.scope = scope;
    r.content = 32;
    r.colourMode = 0;
    r.conversionLevel = 128;
    r.sizeMode = 255;
    return r;
}

// One of the burn-in dialogs: 1 go on, 0 cancelled, -1 failed.
int32_t RunDialog(VXHANDLE parent, int32_t (*toRecord)(...), int32_t (*dialog)(...), int32_t (*fromRecord)(...)) {
    // Zeroed memory gives result a known value: a dialog that returns 0 without writing it leaves
    // 0, which counts as go on, because only 2 cancels.
    auto* rec = static_cast<DialogRecord*>(RMM_Calloc(1, kDialogRecordSize));
    if (!rec) return -1;
    // The dialog runs only if loading the record returned 0. With both calls at 0, result 2 gives
    // 0 and result 1 gives 1; a nonzero return from either gives -1.
    int32_t r = toRecord(rec) != 0 || dialog(parent, rec) != 0 ? -1 : rec->result == 2 ? 0 : 1;
    // Settings are written back only on acceptance, so a cancelled dialog's edits are dropped with
    // the record.
    if (r == 1) fromRecord(rec);
    RMM_Free(rec);
    return r;
}

// A UI switch set for the life of the holder and put back on every way out.
class SwitchHold {
public:
    // The old value is read here, so build the holder before changing the switch; built later, it
    // would restore the changed value.
    explicit SwitchHold(int32_t id) : id_(id), saved_(CFG_UIconfigured(id)) {}
    ~SwitchHold() { CFG_UIsetConfigure(id_, uint32_t(saved_)); }
    // A copy would put the value back a second time, at a moment of its own.
    SwitchHold(const SwitchHold&) = delete;
    SwitchHold& operator=(const SwitchHold&) = delete;

private:
    int32_t id_, saved_;
};

// The merge-the-watermark word set for the life of the holder and put back after.
class MergeWordHold {
public:
    explicit MergeWordHold(int32_t value) : wm_(Watermark()) {
        // The save must stay left of the assignment. Without a settings record the holder does
        // nothing, here and in the destructor.
        if (wm_) saved_ = wm_->merge, wm_->merge = value;
    }
    ~MergeWordHold() {
        if (wm_) wm_->merge = saved_;
    }
    MergeWordHold(const MergeWordHold&) = delete;
    MergeWordHold& operator=(const MergeWordHold&) = delete;

private:
    CFG_WatermarkSettings* wm_;
    int32_t saved_ = 0;
};

// Asks with neither window nor page, and only the low bit of the reply counts.
bool ExternalEnabled(int32_t id) { return (CSL_CheckCommandEnabling(nullptr, nullptr, id, 51) & 1) != 0; }

} // namespace

// The extra argument is null or the address of a page pointer. An id outside the switch returns
// CSU_NOT_HANDLED at once and leaves that pointer untouched.
int32_t MergeCommand(int32_t id, OBJ_Object* window, OBJ_Object* page, VXLPARAM extra) {
    auto** asked = reinterpret_cast<OBJ_Object**>(extra);
    OBJ_Object* made = nullptr;
    int32_t r = CSU_NOT_HANDLED;
    switch (id) {
    case 1364: r = CSU_UtilRasterize(window, page, COM_GetFrameWnd(), &made); break;
    // The stamp and banner rows: the current page (scope 1) or every page of the range (2).
    case 1344:
    case 1372: r = CSU_UtilWatermark(window, page, 1, COM_GetFrameWnd(), &made); break;
    case 1345: r = CSU_UtilWatermark(window, page, 2, COM_GetFrameWnd(), &made); break;
    case 1346:
    case 1373: r = CSU_UtilBanner(window, page, 1, COM_GetFrameWnd(), &made); break;
    case 1347: r = CSU_UtilBanner(window, page, 2, COM_GetFrameWnd(), &made); break;
    default: return r;
    }
    // The caller takes over the page. The pointer is written even when the handler failed or was
    // cancelled, and then it is null.
    if (asked) {
        *asked = made;
    } else if (made) {
        // The windows are made before the reference is dropped, so that the page is in use by
        // then. The returned list is an object of its own and is released too.
        if (OBJ_Object* list = VIW_NewDocumentWindows(made, 1)) OBJ_DestroyObjectTrace(list, VX_HERE);
        OBJ_DestroyObjectTrace(made, VX_HERE);
    }
    return r;
}

} // namespace vx::views

using namespace vx::views;

// Both scopes pass the gate as 1372, also when the command was 1345. A cancelled dialog returns 0
// with a null out, so 0 alone does not prove that a page was made.
int32_t CSU_UtilWatermark(OBJ_Object* window, OBJ_Object* page, int32_t scope, VXHANDLE parent, OBJ_Object** out) try {
    if (out) *out = nullptr;
    int32_t answer = 0;
    if (!Gate(1372, &window, &page, &answer)) return answer;
    if (CFG_UIconfigured(kFeatureWatermarkDialog)) {
        // The dialog reads whether the page holds marks; the switch is the dialog's only.
        SwitchHold marks(kFeatureDocHasMarks);
        // Set after the holder has saved the old value; the enclosing block ends before the merge,
        // so the merge sees the old value again.
        CFG_UIsetConfigure(kFeatureDocHasMarks, DOC_Validate(page, 18, 10, 0) != 0 ? 1u : 0u);
        const int32_t d = RunDialog(parent, reinterpret_cast<int32_t (*)(...)>(DLG_CfgToWatermark),
                                    reinterpret_cast<int32_t (*)(...)>(DLG_WatermarkDialog),
                                    reinterpret_cast<int32_t (*)(...)>(DLG_WatermarkToCfg));
        if (d <= 0) return d;
    }
    // Read after the dialog, which may just have written new settings.
    const CFG_WatermarkSettings* wm = Watermark();
    // With no messages there is nothing to burn in, so this fails before the merge word is
    // touched.
    if (!wm || wm->hasMessages == 0) return -1;
    // A nonzero word is kept and 0 is raised to 1, so the merge always finds it set. The old value
    // returns after CSL_Merge has finished.
    MergeWordHold merge(wm->merge ? wm->merge : 1);
    CSL_RasterizeRecord rec = BurnRecord(scope);
    const int32_t r = CSL_Merge(window, page, &rec, out, 0, 1);
    return r;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_UtilBanner(OBJ_Object* window, OBJ_Object* page, int32_t scope, VXHANDLE parent, OBJ_Object** out) try {
    if (out) *out = nullptr;
    int32_t answer = 0;
    if (!Gate(1373, &window, &page, &answer)) return answer;
    if (CFG_UIconfigured(kFeatureBannerDialog)) {
        const int32_t d = RunDialog(parent, reinterpret_cast<int32_t (*)(...)>(DLG_PrintToBanner),
                                    reinterpret_cast<int32_t (*)(...)>(DLG_BannerInfo),
                                    reinterpret_cast<int32_t (*)(...)>(DLG_BannerToPrint));
        if (d <= 0) return d;
    }
    // No watermark in a banner's merge; the word comes back after it.
    MergeWordHold merge(0);
    CSL_RasterizeRecord rec = BurnRecord(scope);
    const int32_t r = CSL_Merge(window, page, &rec, out, 1, 1);
    return r;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_UtilRasterize(OBJ_Object* window, OBJ_Object* page, VXHANDLE parent, OBJ_Object** out) try {
    if (out) *out = nullptr;
    int32_t answer = 0;
    if (!Gate(1364, &window, &page, &answer)) return answer;
    // The dialog needs an owner window, so the command fails without one.
    if (!parent) return -1;
    CSL_RasterizeRecord* rec = nullptr;
    if (CSL_RasterizeSetup(window, page, &rec, 0) != 0 || !rec) return -1;
    // Frees the setup's record on each return below, a cancelled dialog included, and only after
    // CSL_Rasterize is done with it.
    struct Free {
        CSL_RasterizeRecord* r;
        ~Free() { RMM_Free(r); }
    } hold{rec};
    // The dialog takes a GUI record whose second word is its owner.
    COM_GUI gui{};
    gui.hwnd = parent;
    // Anything but 0 ends the command with the dialog's own code, before defaults are stored or a
    // page is made.
    if (const int32_t d = DLG_RasterizeDialog(&gui, rec); d != 0) return d;
    if (rec->storeAsDefaults)
        if (auto* s = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0))) {
            s->rasterizeBilevelThreshold = rec->conversionLevel;
            s->rasterizeDitherBrightness = rec->conversionMode;
            // Source 255 leaves this word alone. Otherwise it is the inverse of
            // explicitResolution: 0 stores 1, nonzero stores 0.
            if (rec->resolutionSource != 255) s->mergeToRasterDpi = rec->explicitResolution == 0 ? 1 : 0;
            if (rec->resolutionSource == 255 || rec->explicitResolution)
                s->mergeDpi = vx::pageutil::ToInt(rec->xres);
            s->rasterizePageSize.id = rec->sizeMode;
            s->rasterizePageSize.unit = rec->target.unit;
            s->rasterizePageSize.width = rec->target.width;
            s->rasterizePageSize.height = rec->target.height;
        }
    return CSL_Rasterize(window, page, rec, out);
} VX_ON_ALLOC_FAILURE(-1)

namespace {

// The export's formats and the depths each refuses.
bool ExportFormatAccepted(int32_t format, int32_t bits, int32_t flag1, int32_t flag2) {
    // The caller narrows the depth to 1, 8 or 24 afterwards, so 17419 in effect takes 1 bit only,
    // and that only with flag1 at 0.
    switch (format) {
    case 779: case 8457: case 13358: return true;
    case 9251: return bits != 1 && !flag2;
    case 15393: return bits != 24;
    case 17419: return bits != 8 && bits != 24 && !flag1;
    default: return false;
    }
}
static_assert(sizeof(CSL_SaveOptions) == 96, "the export's option record is 96 bytes");
// An out-of-range value becomes 0 and is not clamped: with limit 255, 300 gives 0 while -255 stays
// -255.
int32_t Within(int32_t v, int32_t limit) { return v < -limit || v > limit ? 0 : v; }

} // namespace

int32_t CSU_HalvicSave(OBJ_Object* window, int32_t format, int32_t bitsPerPixel, int32_t width, int32_t height,
                       double scale, int32_t rotation, int32_t flag1, int32_t flag2, int32_t deltaRed,
                       int32_t deltaBlue, int32_t deltaGreen, int32_t brightness, int32_t sharpen,
                       const MPL_Rect* rect) try {
    OBJ_Object* page = nullptr;
    int32_t answer = 0;
    // An intercepted command is -1 here too, because 0 tells this caller that the save was made.
    if (!Gate(1364, &window, &page, &answer)) return -1;
    if (!ExportFormatAccepted(format, bitsPerPixel, flag1, flag2)) return -1;
    int32_t mode = 0;
    switch (bitsPerPixel) {
    case 1: mode = 1; break;
    case 8: mode = 4; break;
    case 24: mode = 5; break;
    default: return -1;
    }
    // Width and height are both zero, meaning no size was asked for, or both positive.
    if (width < 0 || height < 0 || (width > 0) != (height > 0)) return -1;
    // isfinite is needed because NaN would pass both comparisons. The rotation may be negative,
    // but must be a whole number of quarter turns.
    if (!std::isfinite(scale) || scale < 0 || scale > 1000 || rotation % 90 != 0) return -1;
    CSL_SaveOptions opts{};
    opts.scale = scale;
    opts.width = width, opts.height = height;
    opts.rotation = -rotation;
    opts.format = format, opts.bitsPerPixel = bitsPerPixel;
    opts.flags[0] = flag1, opts.flags[1] = flag2;
    opts.deltaRed = Within(deltaRed, 255), opts.deltaBlue = Within(deltaBlue, 255);
    opts.deltaGreen = Within(deltaGreen, 255), opts.brightness = Within(brightness, 255);
    opts.sharpen = Within(sharpen, 10);
    MPL_Rect ext{};
    if (!vx::render::PageExtents(page, &ext)) return -1;
    // A null or all-zero rectangle means no crop and leaves opts.rect zero. Otherwise the corners
    // may come in either order: x 500 to 100 on a page spanning 0 to 400 becomes 100 to 400.
    if (rect && (rect->x1 || rect->x2 || rect->y1 || rect->y2)) {
        opts.rect = MPL_Rect{std::max(std::min(rect->x1, rect->x2), ext.x1), std::min(std::max(rect->x1, rect->x2), ext.x2),
                             std::max(std::min(rect->y1, rect->y2), ext.y1), std::min(std::max(rect->y1, rect->y2), ext.y2)};
        // A rectangle wholly off the page comes out reversed, such as 500 to 400, and is refused.
        if (opts.rect.x1 >= opts.rect.x2 || opts.rect.y1 >= opts.rect.y2) return -1;
    }
    CSL_RasterizeRecord* rec = nullptr;
    if (CSL_RasterizeSetup(window, page, &rec, VXLPARAM(&opts)) != 0 || !rec) return -1;
    struct Free {
        CSL_RasterizeRecord* r;
        ~Free() { RMM_Free(r); }
    } hold{rec};
    // The record only borrows the options, which are a local declared before the guard and so
    // outlive it.
    rec->save = &opts;
    rec->colourMode = mode;
    rec->scope = 1;
    if (scale > 0) {
        rec->explicitResolution = 1;
        // The scale applies to the resolution found by the setup: 300 at scale 0.5 gives 150.
        rec->xres = rec->foundXres * scale, rec->yres = rec->foundYres * scale;
        if (!(rec->xres > 0) || !(rec->yres > 0)) return -1;
    }
    if (width > 0) {
        // Pixels become a size by dividing by the resolution in force, the scaled one if a scale
        // was given: 1700 pixels at 200 give 8.5. This must therefore follow the scale step.
        const double xres = rec->explicitResolution ? rec->xres : rec->foundXres;
        const double yres = rec->explicitResolution ? rec->yres : rec->foundYres;
        if (!(xres > 0) || !(yres > 0)) return -1;
        rec->sizeMode = 0;
        rec->target.unit = 1;
        rec->target.width = width / xres, rec->target.height = height / yres;
    }
    // The index is the negated rotation in quarter turns, brought into 0 to 3. A caller's 90 is
    // -90 here, then -1, then 3, giving 4; a caller's 270 gives index 1 and so 2.
    static const int32_t kTurn[4] = {0, 2, 3, 4};
    rec->orientation = kTurn[((opts.rotation / 90) % 4 + 4) % 4];
    OBJ_Object* made = nullptr;
    const int32_t r = CSL_Merge(window, page, rec, &made, 0, 0);
    // The saved output is the result, so the page from the merge is dropped and gets no window.
    if (made) OBJ_DestroyObjectTrace(made, VX_HERE);
    return r == 0 ? 0 : -1;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ExternalBannerDialog(void* gui, void* record) {
    // A disabled command and a null argument both give -1 before the dialog is entered; otherwise
    // the dialog's own answer is returned unchanged.
    if (!ExternalEnabled(1677) || !gui || !record) return -1;
    return DLG_BannerInfo(gui, record);
}
int32_t CSU_ExternalResizeDialog(void* gui, void* record) {
    if (!ExternalEnabled(1678) || !gui || !record) return -1;
    return DLG_UtilityResizeDialog(gui, record);
}
int32_t CSU_ExternalWatermarkDialog(void* gui, void* record) {
    if (!ExternalEnabled(1676) || !gui || !record) return -1;
    return DLG_WatermarkDialog(gui, record);
}
int32_t CSU_ExternalThumbnailDialog(void* gui, void* record) {
    if (!ExternalEnabled(1675) || !gui || !record) return -1;
    return DLG_ThumbnailDialog(gui, record);
}
int32_t CSU_ExternalOpenDialog(void* files, void* record) {
    // Only the record is required; a null files pointer is passed on to the dialog.
    if (!ExternalEnabled(1679) || !record) return -1;
    return DLG_ExternalOpenDialog(files, record);
}
int32_t CSU_ExternalSaveDialog(void* record) {
    if (!ExternalEnabled(1680) || !record) return -1;
    return DLG_ExternalSaveDialog(record);
}
