// The import mapping services: one record per load holding how a drawing's units land in
// work coordinates, with its factor fixed from the format's input settings or fitted to
// the raster beneath (or a 44 by 34 inch sheet when there is none).
#include "efl_internal.h"

#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <cmath>
#include <cstring>
#include "vx/fmt.h"

namespace {

// Keeps the mapping from drawing units to work coordinates in an EFL_ImportInfo and corrects it
// once the elements exist. iEFL_CreateInfo fills a record and gives it a first factor through
// iEFL_SetMapFactor, which gathers the target's map and raster and passes them to
// iEFL_SetMapFactor2, where the factor is chosen. iEFL_ForceScaleFit gathers the same inputs for
// iEFL_ForceScaleFit2, which compares the elements with the record and, where they differ too
// much, works the factor out again and rescales them. That step undoes the scale and offsets held
// in the record, so they must still be those the elements were made with.
constexpr MSGID kMsgOffsetRange = 33950;
constexpr int32_t kDwf = FMT_DWF;

struct InputSettings {
    int32_t autoScale = 0;
    double factor = 1.0;
    int32_t units = 0;
    const CFG_PageSize* page = nullptr;
};

const CFG_FileSettings* fileSettings() {
    return static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
}

// Formats without a case of their own use the DXF settings but get no page size, so a fit without
// a raster then falls back to the built-in sheet.
InputSettings inputSettings(const CFG_FileSettings& f, int32_t format) {
    InputSettings s;
    switch (uint32_t(format)) {
    case FMT_MI: s = {f.miInputAutoScale, f.miInputScaleFactor, f.miInputUnits, nullptr}; break;
    case FMT_IGS: s = {f.igsInputAutoScale, f.igsInputScaleFactor, f.igsInputUnits, nullptr}; break;
    case FMT_CGM: s = {f.cgmInputAutoScale, f.cgmInputScaleFactor, f.cgmInputUnits, &f.cgmPageSize}; break;
    case FMT_ATTC:
    case FMT_DC:
        s = {f.autoTrolInputAutoScale, f.autoTrolInputScaleFactor, f.autoTrolInputUnits, nullptr};
        break;
    case FMT_DGN:
    case FMT_DGN_2D:
    case FMT_DGN_3D:
    case FMT_DGN_V8: s = {f.dgnInputAutoScale, f.dgnInputScaleFactor, f.dgnInputUnits, &f.dgnPageSize}; break;
    case FMT_CADRA: s = {f.cadraInputAutoScale, f.cadraInputScale, f.cadraInputUnits, nullptr}; break;
    case FMT_DXFBINARY:
    case FMT_DXFASCII:
    case FMT_DXF:
    case FMT_DWG:
    case FMT_DWF: s = {f.dxfInputAutoScale, f.dxfInputScaleFactor, f.dxfInputUnits, &f.dxfPageSize}; break;
    default: s = {f.dxfInputAutoScale, f.dxfInputScaleFactor, f.dxfInputUnits, nullptr}; break;
    }
    return s;
}

// The range is tested before the cast because converting a double outside the int32_t range is
// undefined in C++. Values inside it lose their fraction towards zero, so -3.9 gives -3.
int32_t clampOffset(double v) {
    if (std::isnan(v)) return 0;   // extents a file gave as NaN
    if (v <= -2147483648.0) return INT32_MIN;
    if (v > 2147483647.0) return INT32_MAX;
    return int32_t(v);
}

MPL_Map* mapOf(OBJ_Object* object) {
    return object ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, object, DOC_VIEW_MAP)) : nullptr;
}

// The raster beneath a target: its resolutions, page rectangle and work extent.
struct Raster {
    int32_t xRes = -1, yRes = -1;
    MPL_Rect rect{}, extent{};
    bool present = false;
};

// Without a target, raster or map the resolutions stay at -1, which iEFL_SetMapFactor2 reads as no
// raster. The map's rectangle is in page coordinates and is turned into work coordinates for the
// extent.
Raster rasterBeneath(OBJ_Object* target) {
    Raster r;
    OBJ_Object* raster = target ? COM_GetLoadedRaster(target) : nullptr;
    MPL_Map* map = raster ? mapOf(raster) : nullptr;
    if (!map) return r;
    r.xRes = MPL_GetXres(map);
    r.yRes = MPL_GetYres(map);
    if (const auto* rect = reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(raster, DOC_PROP_EXTENT))) r.rect = *rect;
    MPL_Rect mer{};
    MPL_GetMER(&mer, map);
    MPL_PAGEtoWORK(&mer, &r.extent, map);
    r.present = true;
    return r;
}

// Writes only part of the record, for example two of the second extents, and so relies on the
// caller having zeroed it first.
void setDefaults(EFL_ImportInfo* r, int32_t format) {
    r->format = format;
    r->xMin = 0, r->yMin = 0, r->xMax = 1, r->yMax = 1;
    r->secondExtents[2] = 1, r->secondExtents[3] = 1;
    r->readerFlag = 1;
    // Indices 0, 4 and 8 are the diagonal of a 3 by 3 matrix, so this is the identity.
    for (int i = 0; i < 9; ++i) r->transform[i] = i % 4 == 0 ? 1.0 : 0.0;
    static const double d1[10] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    static const double d2[27] = {0, 0, 0, 1, 1, 0.5, 0.5, 0, 0, 0.1, 0.1, 0.1, 0.1, 0,
                                  0, 1, 0, 0, 0, 5,   1,   50, 0, 0, 0,   0,   0};
    static const int32_t ints[8] = {0, 100, 1, 0, 1, 1, 0, 0};
    // The byte counts come from the tables, so the record's arrays must hold at least 10 doubles,
    // 27 doubles and 8 integers.
    memcpy(r->readerDoubles1, d1, sizeof d1);
    memcpy(r->readerDoubles2, d2, sizeof d2);
    memcpy(r->readerIntegers, ints, sizeof ints);
}

} // namespace

EFL_EXPORT int32_t iEFL_SetMapFactor2(int32_t xRes, int32_t yRes, const MPL_Rect* rect, const MPL_Rect* extent,
                                      MPL_Map* map, EFL_ImportInfo* r, int32_t format) {
    if (!r) return 0;
    r->format = format;
    r->xOffset = r->yOffset = 0;
    const CFG_FileSettings* f = fileSettings();
    CFG_FileSettings none{};
    const InputSettings s = inputSettings(f ? *f : none, format);
    CFG_PageSize page{};
    const CFG_PageSize* pageSize = s.page;
    bool fit = s.autoScale != 0;
    // A DWF plot size replaces the configured page and turns the fit on even when automatic
    // scaling is off. The change is made on a local copy, so the shared settings keep their own
    // page.
    if (format == kDwf && f && f->dxfOverrideWithFilePlotSize && r->plotSize.width > 0 && r->plotSize.height > 0) {
        page = f->dxfPageSize;
        page.unit = r->plotSize.unit;
        page.width = r->plotSize.width;
        page.height = r->plotSize.height;
        pageSize = &page;
        fit = true;
    }
    const bool raster = xRes >= 0;
    if (fit) {
        double target;
        if (raster) {
            if (map) MPL_SetElemMap(xRes, yRes, 0, 0, map);
            // An extent of no width counts as 1, which keeps the factor from becoming zero.
            target = extent && extent->x2 != extent->x1 ? double(extent->x2) - double(extent->x1) : 1.0;
        } else {
            const double dx = std::fabs(r->xMax - r->xMin), dy = std::fabs(r->yMax - r->yMin);
            const double ratio = dx == 0 || dy == 0 ? 1.0 : dx / dy;
            // These are 44 x 1200 - 1 and 34 x 1200 - 1.
            double w = 52799, h = 40799;
            if (pageSize) {
                MPL_Meas2 in{pageSize->unit, pageSize->width, pageSize->height}, out{1, 0, 0};
                MPL_XlatMEAS2toMEAS2(&in, &out, map);
                w = out.x * 1200 - 1;
                h = out.y * 1200 - 1;
            }
            // The side that fills up first sets the width. On the 44 by 34 sheet a square drawing
            // is limited by the height and gets 40799, while one twice as wide as high gets 52799.
            target = (w + 1) / (h + 1) > ratio ? h * ratio : w;
        }
        double d = std::fabs(r->xMax - r->xMin);
        if (d == 0) d = 1.0;
        // These two formats divide by the longer side. Extents of 10 by 20 and a target of 4000
        // give a factor of 200, not 400.
        if (format == FMT_ATTC || format == FMT_DC) {
            double dy = std::fabs(r->yMax - r->yMin);
            if (dy == 0) dy = 1.0;
            if (dy > d) d = dy;
        }
        const double factor = target / d;
        r->xScale = r->yScale = factor;
        // The left edge and the top edge land on zero. With factor 100, xMin 2 and yMax 5 the
        // offsets are -200 and -500.
        r->xOffset = clampOffset(-(factor * r->xMin));
        r->yOffset = clampOffset(-(factor * r->yMax));
    } else {
        const double xr = double(uint32_t(map ? MPL_GetXres(map) : 1200));
        const double yr = double(uint32_t(map ? MPL_GetYres(map) : 1200));
        // With factor 2 and a resolution of 1200, units 0 give 2, units 1 give 2400 and units 2
        // give about 944.88, the last constant being 1/2.54. Another value leaves the scale
        // already in the record.
        switch (s.units) {
        case 0: r->xScale = r->yScale = s.factor; break;
        case 1: r->xScale = s.factor * xr, r->yScale = s.factor * yr; break;
        case 2:
            r->xScale = s.factor * xr * 0.39370078740157477;
            r->yScale = s.factor * yr * 0.39370078740157477;
            break;
        default: break;
        }
        double y;
        if (!raster || !rect) {
            y = (r->yMax - r->yMin) * r->yScale;
        } else {
            MPL_Rect work{};
            if (map) MPL_PAGEtoWORK(rect, &work, map);
            y = double(work.y1) - double(work.y2);
        }
        // NaN needs its own test because it fails both comparisons and would reach the cast. After
        // the message yOffset keeps the 0 set at the start, and the record is still marked as set.
        if (y > 2147483647.0 || y < -2147483647.0 || std::isnan(y))
            MSG_LogMsg_Named(-1, kMsgOffsetRange, 0, 0, "services", __LINE__);
        else
            r->yOffset = int32_t(y);
    }
    r->factorSet = 1;
    return 0;
}

EFL_EXPORT int32_t iEFL_SetMapFactor(OBJ_Object* target, EFL_ImportInfo* r, int32_t format) {
    const Raster raster = rasterBeneath(target);
    return iEFL_SetMapFactor2(raster.xRes, raster.yRes, raster.present ? &raster.rect : nullptr,
                              raster.present ? &raster.extent : nullptr, mapOf(target), r, format);
}

EFL_EXPORT void* iEFL_CreateInfo(OBJ_Object* target, int32_t format) {
    auto* r = static_cast<EFL_ImportInfo*>(RMM_Alloc(1, sizeof(EFL_ImportInfo)));
    if (!r) return nullptr;
    memset(r, 0, sizeof *r);
    setDefaults(r, format);
    MPL_Map* map = mapOf(target);
    r->xResolution = map ? MPL_GetXres(map) : 1200;
    r->yResolution = map ? MPL_GetYres(map) : 1200;
    // A new record of a DXF-group format always gets the fixed factor.
    auto* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    // iEFL_SetMapFactor2 reads the same settings block, so the switch must be off before the call
    // and put back after it. An early return in between would leave automatic scaling off for
    // later loads. The zeroed plot size keeps the DWF override from turning the fit on again.
    const int32_t kept = f ? f->dxfInputAutoScale : 0;
    if (f) f->dxfInputAutoScale = 0;
    // Empty extents make the y offset 0 when there is no raster; the unit square is put back after
    // the call.
    r->xMin = r->yMin = r->xMax = r->yMax = 0;
    iEFL_SetMapFactor(target, r, format);
    if (f) f->dxfInputAutoScale = kept;
    r->xMin = 0, r->yMin = 0, r->xMax = 1, r->yMax = 1;
    // The factor so far is provisional, so the mark left by iEFL_SetMapFactor is cleared.
    r->factorSet = 0;
    r->geo = 0;
    return r;
}

EFL_EXPORT int32_t iEFL_ForceScaleFit2(int32_t xRes, int32_t yRes, const MPL_Rect* rect, const MPL_Rect* extent,
                                       MPL_Map* map, EFL_ImportInfo* r, void* editData, OBJ_Object* context) {
    auto* edit = static_cast<EEL_EDTDESC*>(editData);
    if (!r || !edit || !edit->root) return 0;
    EEL_OBJECT* root = edit->root;
    const EEL_MER mer = root->u.group.mer;
    const double sx = r->xScale, sy = r->yScale;
    double w = double(mer.x2) - double(mer.x1), h = double(mer.y2) - double(mer.y1);
    // Element coordinates carry 12 fraction bits, hence the 4096. Extents 10 wide at scale 120
    // should give 1200 x 4096 = 4915200.
    double ew = std::trunc((r->xMax - r->xMin) * sx) * 4096.0, eh = std::trunc((r->yMax - r->yMin) * sy) * 4096.0;
    if (w == 0) w = 0.000001;
    if (h == 0) h = 0.000001;
    if (ew == 0) ew = 0.000001;
    if (eh == 0) eh = 0.000001;
    const double qx = w / ew, qy = h / eh;
    // Elements may fall up to 5 per cent short but hardly exceed the expected size. Against 1000
    // expected, 960 is left alone, while 900 or 1010 is rescaled.
    if (qx >= 0.95 && qx <= 1.00001 && qy >= 0.95 && qy <= 1.00001) return 0;
    if (sx == 0 || sy == 0) return 0;
    // Runs the mapping backwards to get the extents in drawing units. Work x 300 with offset 100
    // and scale 2 gives 100. The y axis is flipped, so the top edge y1 yields yMax: y1 0, offset
    // -500 and scale 100 give 5.
    r->xMin = ((mer.x1 >> 12) - double(r->xOffset)) / sx;
    r->xMax = ((mer.x2 >> 12) - double(r->xOffset)) / sx;
    r->yMax = -((mer.y1 >> 12) + double(r->yOffset)) / sy;
    r->yMin = -((mer.y2 >> 12) + double(r->yOffset)) / sy;
    iEFL_SetMapFactor2(xRes, yRes, rect, extent, map, r, r->format);
    // The call above has overwritten the record's scales, so the old ones come from sx and sy. One
    // factor serves both axes to keep the proportions: an old scale of 100 and a new one of 50
    // halve the elements.
    const double hi = sx > sy ? sx : sy;
    double fct = (r->xScale < r->yScale ? r->xScale : r->yScale) / hi;
    if (r->format == FMT_DGN || r->format == FMT_DGN_2D || r->format == FMT_DGN_3D) fct /= 2;
    EEL_POINT origin{0, 0};
    EEL_ScaleObject(context, root, &origin, fct, fct);
    return 0;
}

// A null layer or one without edit data passes a null description on, and iEFL_ForceScaleFit2 then
// returns without touching the record.
EFL_EXPORT int32_t iEFL_ForceScaleFit(OBJ_Object* layer, EFL_ImportInfo* r, OBJ_Object* context) {
    const Raster raster = rasterBeneath(layer);
    OBJ_Object* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
    EEL_EDTDESC* edit = data ? EEL_GetEdtDesc(data) : nullptr;
    return iEFL_ForceScaleFit2(raster.xRes, raster.yRes, raster.present ? &raster.rect : nullptr,
                              raster.present ? &raster.extent : nullptr, mapOf(layer), r, edit, context);
}
