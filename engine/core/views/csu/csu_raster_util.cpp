// The raster utility handlers: the command gate, the operation's dialog and settings, then
// the worker; the automatic deskew, the undo that repaints every window of the page, and the
// command door's entry for these ids.
#include "views/csl/csl_raster_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/isl/isl_pageutil.h"
#include "vx/alloc_guard.h"
#include "vx/viw.h"
#include "views/viw/viw_internal.h"
#include "vx/viw_overlays.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csu.h"
#include "vx/dlg.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/stubs.h"
#include "vx/services.h"

namespace vx::views {
namespace {

// Runs the raster utilities: despeckle, deskew, resize, crops, negate, mirror, rotations and undo.
// RasterUtilCommand picks a handler by id; the handler passes Gate, finds the page's raster or
// resolution layer, collects settings from a dialog or the layer's map, and calls a worker. The
// worker's new page goes back through out, or is given windows and released when nobody asked for
// it. The automatic deskew and the resize dialog call their workers through g_util, which can be
// replaced. Undo makes no page; it repairs and repaints the windows that show the page.
constexpr int32_t kRepaint = 1034;
constexpr int32_t kModeProperty = 120;
// A bit of the word read through kModeProperty; CropAuto drops the selected tool when it is set.
constexpr int32_t kModeTool = 16;
constexpr uint16_t kMsgMemoryStop = 1271, kMsgMemoryWarn = 1262;

// Also handed to SetRasterUtilServices' merge, so the built-in workers stay at hand after a
// replacement.
constexpr RasterUtilServices kUtilDefaults{CSL_UtilDeskew, CSL_UtilResize};

struct UtilState {
    RasterUtilServices hooks = kUtilDefaults;
};
UtilState g_util;

// The handlers' gate: false with the answer when the command does not go on (0 when a
// client took it, -1 for any other refusal).
bool Gate(int32_t id, OBJ_Object** window, OBJ_Object** page, int32_t* answer) {
    const uint16_t flags = OBJ_PrepareViewCommand(id, window, page);
    if (flags == 0) return true;
    *answer = (flags & GATE_INTERCEPTED) ? 0 : -1;
    return false;
}

// Null for a null layer, and callers test the result before they read sizes or resolutions from
// it.
const Header* HeaderOf(OBJ_Object* layer) {
    return layer ? HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER))) : nullptr;
}

// A new page the caller did not ask for gets its windows, and the reference goes.
void ShowAndRelease(OBJ_Object* page) {
    // Lets handlers call this after a failed or cancelled operation without a test of their own.
    if (!page) return;
    if (OBJ_Object* list = VIW_NewDocumentWindows(page, 1)) OBJ_DestroyObjectTrace(list, VX_HERE);
    OBJ_DestroyObjectTrace(page, VX_HERE);
}

// The layers the undo put back are new to the window: shown, the raster one its raster. The
// layers they replaced are gone, so the window's raster and current layer are looked up
// among the page's layers, never read.
void ShowRestored(OBJ_Object* window, OBJ_Object* page) {
    auto* raster = RasterLayerOf(window, page);
    auto* current = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER));
    bool rasterKept = false, currentKept = false;
    // Compares addresses only, since either pointer may refer to a layer that no longer exists.
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        rasterKept = rasterKept || l == raster;
        currentKept = currentKept || l == current;
    }
    // Must come before the second loop: that loop picks a raster layer only while none is set, so
    // a stale pointer would block the choice.
    if (!rasterKept) ISL_SetViewProperty(window, page, DOC_VIEW_ACTIVE_RASTER_LAYER, 0);
    if (!currentKept) ISL_SetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER, 0);
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (ISL_GetViewProperty(window, l, DOC_VIEW_VISIBLE) == 0) VIW_ShowLayer(window, l);
        // The first raster layer in sibling order wins; once it is set, RasterLayerOf finds it and
        // later ones are passed over.
        if (!RasterLayerOf(window, page) && ISL_GetProperty(l, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER)
            ISL_SetViewProperty(window, page, DOC_VIEW_ACTIVE_RASTER_LAYER, VXLPARAM(l));
    }
}

// The layer whose map gives a raster operation its resolutions.
OBJ_Object* ResolutionLayer(OBJ_Object* window, OBJ_Object* page) {
    // Tries the raster layer, then the layer being edited, then the page's first child. The result
    // is null only when all three are missing.
    if (OBJ_Object* l = RasterLayerOf(window, page)) return l;
    if (auto* l = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER))) return l;
    return OBJ_GetFirstChildTrace(page, VX_HERE);
}

// The shared body of the crops to content and to a standard size.
int32_t CropAuto(int32_t id, OBJ_Object* page, OBJ_Object* window, OBJ_Object** out) {
    if (out) *out = nullptr;
    // Both crops are checked under 1329, whatever id was passed in.
    if (!WorkerGate(1329, window, page)) return -1;
    if (COM_MemoryCheckKB(kMsgMemoryStop, kMsgMemoryWarn, 0) == -1) return -1;
    OBJ_Object* layer = RasterLayerOf(window, page);
    MPL_Map* map = layer ? LayerMap(window, layer) : nullptr;
    if (!layer || !map) return -1;
    // A deskew in progress is ended before the content is measured.
    if (VIW_GetProperty(window, kModeProperty) & VIW_MODE_DESKEW) VIW_DeskewCancel(window);
    // The mode is read afresh because the cancel above may have changed it.
    if (int32_t(VIW_GetProperty(window, kModeProperty)) & kModeTool) {
        if (auto* gui = reinterpret_cast<COM_GUI*>(VIW_GetProperty(window, 102)))
            EDT_DeselectTool(gui, reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER)));
    }
    // The order is x1, x2, y1, y2, as in MPL_Rect, and not corner by corner.
    int32_t range[4] = {};
    if (ISL_PageAutoCropRange(range, layer) != 0) return -1;
    // 1334 adjusts the measured range to a standard size, which needs the map's resolutions. 1360
    // keeps the range as measured, and any other id is refused.
    if (id == 1334) {
        if (ISL_PageStandardCropSize(range, vx::pageutil::MapXRes(map), vx::pageutil::MapYRes(map)) != 0) return -1;
    } else if (id != 1360) {
        return -1;
    }
    MPL_Rect comp{range[0], range[1], range[2], range[3]}, work{}, rect{};
    // The range is measured on the raster, while the crop worker is given page coordinates, so it
    // goes through the work space in two steps.
    MPL_COMPtoWORK(&comp, &work, map);
    MPL_WORKtoPAGE(&work, &rect, map);
    const int32_t r[4] = {rect.x1, rect.x2, rect.y1, rect.y2};
    return CSL_UtilCrop(page, window, r, out);
}

// A raster data command; a new page goes out through out.
int32_t RasterData(int32_t id, OBJ_Object* window, OBJ_Object* page, OBJ_Object** out) {
    if (out) *out = nullptr;
    // Checked before the gate, because CSU_RasterData passes on a caller's id as it is.
    if (id < 1365 || id > 1371) return -1;
    int32_t answer = 0;
    if (!Gate(id, &window, &page, &answer)) return answer;
    OBJ_Object* layer = ResolutionLayer(window, page);
    const MPL_Map* map = layer ? LayerMap(window, layer) : nullptr;
    if (!map) return -1;
    int32_t rotation = 0, mirror = 0, negate = 0;
    // One value of the three is set for each id; those left at 0 ask for no change of that kind.
    switch (id) {
    case 1365: negate = 1; break;
    case 1366: mirror = 4; break;
    case 1367: rotation = 2; break;
    case 1368: rotation = 3; break;
    case 1369: rotation = 1; break;
    default: {
        // Portrait and landscape turn only a page that is the other way.
        const Header* h = HeaderOf(RasterLayerOf(window, page));
        if (!h) return -1;
        // At 90 or 270 the stored width and length trade places as shown. A raster 1700 wide and
        // 2200 long with rotation 90 therefore counts as wide.
        const bool turned = h->rotation == 90 || h->rotation == 270;
        const bool wide = turned ? h->length > h->width : h->width > h->length;
        const bool tall = turned ? h->width > h->length : h->length > h->width;
        // Nothing to turn is a success without a new page, so out stays null. A square page is
        // neither wide nor tall and ends here for both ids.
        if ((id == 1370 && !wide) || (id == 1371 && !tall)) return 0;
        // The same turn as 1368, used for portrait and landscape alike.
        rotation = 3;
        break;
    }
    }
    return CSL_RasterUtil(id, page, window, vx::pageutil::ToInt(vx::pageutil::MapXRes(map) + 0.5),
                                     vx::pageutil::ToInt(vx::pageutil::MapYRes(map) + 0.5), rotation, mirror, negate,
                          out);
}

// The interactive crops start on a page with a raster layer.
int32_t CropUser(int32_t id, OBJ_Object* window, OBJ_Object* page) {
    int32_t answer = 0;
    if (!Gate(id, &window, &page, &answer)) return answer;
    // Looked up after the gate, which may have filled in the window and page.
    if (!RasterLayerOf(window, page)) return -1;
    // A crop that never started (its size dialog cancelled) is no success: -2, as a
    // cancelled despeckle dialog answers.
    return VIW_CropUser(window, page, id) == 0 ? 0 : -2;
}

} // namespace

const RasterUtilServices& UtilServices() { return g_util.hooks; }

void SetRasterUtilServices(const RasterUtilServices& given, RasterUtilServices* previous) {
    MergeServices(g_util.hooks, given, kUtilDefaults, previous);
}

// The extra argument is null or the address of a page pointer. Each handler that can make a page
// gets the local made instead, so ownership is settled in one place at the end.
int32_t RasterUtilCommand(int32_t id, OBJ_Object* window, OBJ_Object* page, VXLPARAM extra) {
    auto** asked = reinterpret_cast<OBJ_Object**>(extra);
    OBJ_Object* made = nullptr;
    int32_t r = CSU_NOT_HANDLED;
    switch (id) {
    case 1326: r = CSU_UtilDespeckle(window, page, &made); break;
    case 1332: r = CSU_UtilUndo(page); break;
    case 1333: r = CSU_UtilResizeDialog(window, page, COM_GetFrameWnd(), &made); break;
    case 1334: r = CSU_UtilCropAuto(window, page, &made); break;
    case 1360: r = CSU_UtilCropMinimal(window, page, &made); break;
    case 1361: r = CSU_UtilDeskewAuto(window, page, &made); break;
    case 1329: r = CSU_UtilCrop(window, page); break;
    case 1330: r = CSU_UtilCropSet(window, page); break;
    case 1331: r = CSU_UtilCropShift(window, page); break;
    case 1335: r = CSU_UtilCropStandard(window, page); break;
    case 1362: r = CSU_UtilDeskewUI(window, page); break;
    case 1327: {
        // Cancelling skips the gate, falls back to the active window, and answers 0 even when no
        // deskew was in progress.
        OBJ_Object* w = window ? window : COM_GetActiveDocwin();
        if (w && (VIW_GetProperty(w, kModeProperty) & VIW_MODE_DESKEW)) VIW_DeskewCancel(w);
        r = 0;
        break;
    }
    case 1365: r = CSU_UtilDataNegate(window, page, &made); break;
    case 1366: r = CSU_UtilDataMirror(window, page, &made); break;
    case 1367: r = CSU_UtilDataRot180(window, page, &made); break;
    case 1368: r = CSU_UtilDataRot90CW(window, page, &made); break;
    case 1369: r = CSU_UtilDataRot90CCW(window, page, &made); break;
    case 1370: r = CSU_UtilDataRotPortrait(window, page, &made); break;
    case 1371: r = CSU_UtilDataRotLandscape(window, page, &made); break;
    default: break;
    }
    // Written on every path, an unknown id included, where the pointer becomes null and the result
    // stays CSU_NOT_HANDLED.
    if (asked) *asked = made;
    else ShowAndRelease(made);
    return r;
}

} // namespace vx::views

using namespace vx::views;

int32_t CSU_UtilDeskewAuto(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out) try {
    if (out) *out = nullptr;
    int32_t answer = 0;
    if (!Gate(1361, &window, &page, &answer)) return answer;
    OBJ_Object* layer = RasterLayerOf(window, page);
    MPL_Map* map = layer ? LayerMap(window, layer) : nullptr;
    if (!layer || !map) return -1;
    BusyCursor busy(true);
    double largest = 0, angle = 0;
    if (ISL_PageDeskewMaxAngle(window, page, &largest) != 0) return -1;
    const double xres = vx::pageutil::MapXRes(map), yres = vx::pageutil::MapYRes(map);
    // Written as a negated test so that NaN is refused too; it also guards the division below.
    if (!(xres > 0) || !(yres > 0)) return -1;
    // The guess needs the pixel aspect, because unequal resolutions distort angles: 204 by 98
    // passes 98 / 204, about 0.48.
    if (ISL_PageDeskewGuess(&angle, largest, layer, yres / xres) != 0) return -1;
    // With this bit set in the map's rotation the measured angle has the opposite sign on the
    // page.
    if (map->compRotation & 4) angle = -angle;
    // An exact zero ends with the notice's own answer, and the worker is not called.
    if (angle == 0.0) return ShowNoSkew();
    double correction = -angle;
    // Pushes the correction a little further from zero on its own side: a measured 1.2 becomes
    // -1.2 and then -1.205.
    correction += correction > 0 ? 0.005 : -0.005;
    return UtilServices().deskew(page, window, correction, out);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_UtilDespeckle(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out) try {
    if (out) *out = nullptr;
    int32_t answer = 0;
    if (!Gate(1326, &window, &page, &answer)) return answer;
    if (!RasterLayerOf(window, page)) return -1;
    DLG_DespeckleInfo info{};
    info.gui = reinterpret_cast<COM_GUI*>(VIW_GetProperty(window, 102));
    // The defaults, or the Utilities settings where they are kept, before the dialog's own.
    const int32_t defaults[5] = {7, 7, 0, 0, 3};
    memcpy(info.values, defaults, sizeof info.values);
    if (const auto* s = static_cast<const CFG_UtilitiesSettings*>(CFG_GetDefaults(CFG_UTILITIES, 0))) {
        // The length is that of the source array, which must fit in info.values. The fifth value
        // is then taken from extra.
        memcpy(info.values, s->despeckle, sizeof s->despeckle);
        info.values[4] = s->extra;
    }
    DLG_InitDespeckleInfo(&info, info.gui);
    DLG_Despeckle(&info);
    // Any result but 1 counts as cancelled and gives -2, which callers can tell from the -1 of a
    // failure.
    if (info.result != 1) return -2;
    return CSL_UtilDespeckle(page, window, info.values[0], info.values[1], info.values[2], info.values[3],
                             info.values[4], out);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_UtilUndo(OBJ_Object* page) try {
    // Undo needs no window: without one only the command's own enabling counts.
    OBJ_Object* window = nullptr;
    // With an active view the normal gate applies and may replace the page. Otherwise the page
    // must pass OBJ_CheckPage and the command's low enabling bit must be set.
    if (OBJ_GetActiveView(nullptr)) {
        int32_t answer = 0;
        if (!Gate(1332, &window, &page, &answer)) return answer;
    } else if (OBJ_CheckPage(page) != 0 || !(CSL_CheckCommandEnabling(nullptr, page, 1332, 0x13) & 1)) {
        return -1;
    }
    // The page is tested again because the gate may have changed it. The windows are touched only
    // once the undo has worked.
    if (!page || ISL_PageUtilUndo(page) != 0) return -1;
    auto* list = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_VIEW_LIST, 0, 0));
    // A page without a view list counts as zero views, and the undo still succeeds.
    for (int32_t i = 0, n = list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0; i < n; ++i) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(list, i, VX_HERE);
        // The list can hold other kinds of object, and a document window is handled only if this
        // page is the one it shows now.
        if (v && OBJ_GetTypeTrace(v, VX_HERE) == OBJ_TYPE_DOCWIN &&
            reinterpret_cast<OBJ_Object*>(VIW_GetProperty(v, ISL_WINPROP_PAGE)) == page) {
            // The window's layer pointers are repaired first, so that the repaint does not meet a
            // layer that is gone.
            ShowRestored(v, page);
            VIW_UpdateWindow(v, kRepaint);
        }
    }
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_UtilCropAuto(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out) try {
    if (out) *out = nullptr;
    int32_t answer = 0;
    if (!Gate(1334, &window, &page, &answer)) return answer;
    if (!RasterLayerOf(window, page)) return -1;
    return CSL_UtilCropAutoStandardSize(page, window, out);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_UtilCropMinimal(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out) try {
    if (out) *out = nullptr;
    int32_t answer = 0;
    if (!Gate(1360, &window, &page, &answer)) return answer;
    if (!RasterLayerOf(window, page)) return -1;
    return CSL_UtilCropMinimal(page, window, out);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_UtilCropMinimal(OBJ_Object* page, OBJ_Object* window, OBJ_Object** out) try {
    // The workers take page before window and the command handlers window before page. Both have
    // the same type, so the compiler will not notice a swap.
    return CropAuto(1360, page, window, out);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_UtilCropAutoStandardSize(OBJ_Object* page, OBJ_Object* window, OBJ_Object** out) try {
    return CropAuto(1334, page, window, out);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_UtilResizeDialog(OBJ_Object* window, OBJ_Object* page, VXHANDLE parent, OBJ_Object** out) try {
    if (out) *out = nullptr;
    int32_t answer = 0;
    if (!Gate(1333, &window, &page, &answer)) return answer;
    if (!parent) return -1;
    // Short of memory is a refusal (the check has shown its message), not a success.
    if (COM_MemoryCheckKB(kMsgMemoryStop, kMsgMemoryWarn, 0) == -1) return -1;
    DLG_ResizeInfo info{};
    DLG_InitResizeInfo(&info, window, page);
    // A nonzero code from the dialog is returned as it is. Success still needs the result word
    // tested below.
    if (const int32_t r = DLG_UtilityResizeDialog(parent, &info); r != 0) return r;
    // Cancelling gives 0 with a null out here, unlike the despeckle dialog's -2.
    if (info.result != 1) return 0;
    BusyCursor busy(true);
    if (const auto* s = static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0))) {
        // Edits a copy of the whole record, so the other session settings are written back with
        // their old values.
        CFG_SessionSettings copy = *s;
        copy.resizePageSize.id = info.pageSizeId;
        copy.resizePageSize.unit = info.newSize.unit;
        copy.resizePageSize.width = info.newSize.x;
        copy.resizePageSize.height = info.newSize.y;
        CFG_SetDefaults(CFG_SESSION, &copy, 0);
    }
    // Both remain 0 when there is no usable header or a size is unknown or not positive, and the
    // worker then receives those zeros.
    double scale = 0, aspect = 0;
    OBJ_Object* layer = RasterLayerOf(window, page);
    const Header* h = HeaderOf(layer);
    MPL_Meas2 target = info.newSize;
    if (h && HEL_QueryUsefulInfo(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)))) {
        MPL_Meas2 current = info.currentSize;
        // Sizes are compared in inches. Converting through the dialog's map lets the target be
        // given in another unit.
        if (target.unit != CFG_UNIT_INCH) {
            MPL_Meas2 inches{};
            inches.unit = CFG_UNIT_INCH;
            MPL_XlatMEAS2toMEAS2(&target, &inches, info.map);
            target = inches;
        }
        // Unit 255 marks a current size that cannot be converted; the test further down then skips
        // the scale.
        if (current.unit != CFG_UNIT_INCH && current.unit != 255) {
            MPL_Meas2 inches{};
            inches.unit = CFG_UNIT_INCH;
            MPL_XlatMEAS2toMEAS2(&current, &inches, info.map);
            current = inches;
        }
        const double sw = current.x, sh = current.y, tw = target.x, th = target.y;
        if (current.unit != 255 && sw > 0 && sh > 0 && tw > 0 && th > 0) {
            // Scale is the vertical factor and aspect the extra horizontal stretch. From 8.5 by 11
            // to 11 by 17, scale is 17 / 11, about 1.545, and aspect is 1.294 / 1.545, about
            // 0.837.
            if (info.preserveAspect == 0) {
                scale = th / sh;
                aspect = (tw / sw) / (th / sh);
            } else {
                // The smaller factor lets the whole page fit the target: for the same sizes that
                // is 11 / 8.5, about 1.294.
                scale = std::min(tw / sw, th / sh);
                aspect = 1.0;
            }
        }
    }
    // The new resolution only when it replaces the page's own.
    double xres = info.newResolution.x, yres = info.newResolution.y;
    // Without a header the dialog's resolution is used even when no override was asked for.
    if (!info.overrideResolution && h) xres = h->xres, yres = h->yres;
    return UtilServices().resize(page, window, vx::pageutil::ToInt(xres), vx::pageutil::ToInt(yres), scale, aspect, &target,
                          out);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_UtilResize(OBJ_Object* window, OBJ_Object* page, double scale, double aspect) try {
    // Resizes by a given scale and aspect with no dialog. The resolution stays the raster's own,
    // so a header is required, and no target size is passed.
    int32_t answer = 0;
    if (!Gate(1333, &window, &page, &answer)) return answer;
    if (COM_MemoryCheckKB(kMsgMemoryStop, kMsgMemoryWarn, 0) == -1) return -1;
    const Header* h = HeaderOf(RasterLayerOf(window, page));
    if (!h) return -1;
    BusyCursor busy(true);
    OBJ_Object* made = nullptr;
    const int32_t r = CSL_UtilResize(page, window, vx::pageutil::ToInt(h->xres), vx::pageutil::ToInt(h->yres), scale,
                                     aspect, nullptr, &made);
    // Called whatever the result, since it ignores a null page.
    ShowAndRelease(made);
    return r;
} VX_ON_ALLOC_FAILURE(-1)


int32_t CSU_UtilDataNegate(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out) try {
    return RasterData(1365, window, page, out);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_UtilDataMirror(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out) try {
    return RasterData(1366, window, page, out);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_UtilDataRot180(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out) try {
    return RasterData(1367, window, page, out);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_UtilDataRot90CW(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out) try {
    return RasterData(1368, window, page, out);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_UtilDataRot90CCW(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out) try {
    return RasterData(1369, window, page, out);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_UtilDataRotPortrait(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out) try {
    // Returns 0 and leaves out null when the page is not wide, so test out before using it.
    return RasterData(1370, window, page, out);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_UtilDataRotLandscape(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out) try {
    return RasterData(1371, window, page, out);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_RasterData(int32_t id, OBJ_Object* window, OBJ_Object* page) try {
    // For callers that give only an id: there is no out parameter, so a new page is shown in its
    // own windows and this reference is dropped.
    OBJ_Object* made = nullptr;
    const int32_t r = RasterData(id, window, page, &made);
    ShowAndRelease(made);
    return r;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_UtilCrop(OBJ_Object* window, OBJ_Object* page) try {
    // Takes no out parameter, because a success here says only that the interactive crop has
    // started.
    return CropUser(1329, window, page);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_UtilCropSet(OBJ_Object* window, OBJ_Object* page) try {
    return CropUser(1330, window, page);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_UtilCropShift(OBJ_Object* window, OBJ_Object* page) try {
    return CropUser(1331, window, page);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_UtilCropStandard(OBJ_Object* window, OBJ_Object* page) try {
    return CropUser(1335, window, page);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_UtilDeskewUI(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    if (!Gate(1362, &window, &page, &answer)) return answer;
    if (!RasterLayerOf(window, page)) return -1;
    // The view's answer is passed on unchanged, whereas CropUser turns a failed start into -2.
    return VIW_DeskewUI(window, page);
} VX_ON_ALLOC_FAILURE(-1)
