// Detail levels of the detail raster formats: the region a view shows, measured at the
// current level, the page's view state rescaled when the level changes, and the reload of
// a raster in the other bit order.
#include "doc_detail_levels.h"
#include "doc_view_records.h"
#include "vx/later.h"

#include "vx/els.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/pil_load.h"
#include "vx/rsl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using namespace vx::doc;

// Keeps the region of a detail raster that a view shows, and carries the page's view state across
// level changes. The record sits inside a layer that is chosen through the page view.
// DOC_UpdateDetailRegion goes from the view to the record: it turns the visible page area into
// component units and scales the result between levels. DOC_ApplyDetailLevel goes the other way,
// rebuilding rectangles and scale from the layer's map. Both ask usesDetailLevels which treatment
// applies. reloadRasterMSB stands apart and replaces a raster's data behind its first store.
static_assert(sizeof(DOC_DetailLevel) == kIndexRecordWords * sizeof(int32_t),
              "the detail-level record is the layer's 161 block");

namespace {

constexpr char kTemporaryFile[] = "*** Temporary File ***";

MPL_Rect& rectOf(int32_t (&r)[4]) { return *reinterpret_cast<MPL_Rect*>(r); }

// A null page view is accepted and leads to the page's first child, so callers must still test p
// themselves before using it.
OBJ_Object* carrier(PageView* p, OBJ_Object* page) {
    if (p && p->activeRaster) return p->activeRaster;
    if (p && p->activeEdit) return p->activeEdit;
    return firstChild(page);
}

// The record is laid over the layer's indexRecord words, not copied, so writes through the pointer
// change the layer directly. The cast depends on the size assertion above.
DOC_DetailLevel* recordOf(OBJ_Object* layer) {
    LayerRecord* l = layerRec(layer);
    return l ? reinterpret_cast<DOC_DetailLevel*>(l->indexRecord) : nullptr;
}

PageView* viewOf(OBJ_Object* view, OBJ_Object* page) { return pageView(exactDescriptor(view, page)); }

} // namespace

namespace vx::doc {

// baseLevel and currentLevel are left as they are: clearing forgets the region but not the level
// the raster is at.
void clearDetailRecord(DOC_DetailLevel& r) {
    r.active = 0;
    r.x = r.y = r.width = r.height = -1;
    r.savedX = r.savedY = r.savedWidth = r.savedHeight = -1;
    r.savedBase = -1;
    r.regionLevel = -1;
}

// One of the two loops runs, or neither when the levels are equal. With base 0 and current 2, x
// 100 becomes 400; with base 2 and current 0, it becomes 25.
void scaleDetailRegion(DOC_DetailLevel& r) {
    for (int32_t l = r.baseLevel; l < r.currentLevel; l++) {
        r.x *= 2, r.y *= 2, r.width *= 2, r.height *= 2;
    }
    for (int32_t l = r.currentLevel; l < r.baseLevel; l++) {
        r.x /= 2, r.y /= 2;
        // The test stops a size of 1 from becoming 0: going down two levels, a width of 5 becomes
        // 2 and then 1.
        if (r.width > 1) r.width /= 2;
        if (r.height > 1) r.height /= 2;
    }
}

int32_t usesDetailLevels(OBJ_Object* view, OBJ_Object* page) {
    PageView* p = viewOf(view, page);
    if (!p || p->dsp.scale == 0.0) return 0;
    int32_t m = p->dsp.scaleMode;
    // Modes 2 and 3 and those outside 0 to 6 use detail levels whatever the record says. For 0, 1,
    // 4, 5 and 6 the record's active flag decides.
    if (m < 0 || m == 2 || m == 3 || m > 6) return 1;
    DOC_DetailLevel* r = recordOf(carrier(p, page));
    return r && r->active == 1 ? 1 : 0;
}

VXLPARAM applyDetailLevel(OBJ_Object* page, OBJ_Object* view) { return DOC_ApplyDetailLevel(view, page); }
VXLPARAM updateDetailRegion(OBJ_Object* page, OBJ_Object* view) { return DOC_UpdateDetailRegion(view, page); }

} // namespace vx::doc

VXSTATUS DOC_UpdateDetailRegion(OBJ_Object* view, OBJ_Object* page) {
    PageView* p = viewOf(view, page);
    OBJ_Object* layer = carrier(p, page);
    DOC_DetailLevel* stored = recordOf(layer);
    if (!p || !stored) return 0;
    // The work is done on a copy, and the layer sees the result through the ISL_SetProperty call.
    DOC_DetailLevel r = *stored;
    MPL_Map* map = layerMap(view, layer);
    const MPL_Rect& work = rectOf(p->dsp.workRect);
    const MPL_Rect& pr = rectOf(p->dsp.pageRect);
    // A zero component or work extent has no pixel scale: the record stays cleared.
    if (!usesDetailLevels(view, page) || !map || map->compWidth == 0 || map->compHeight == 0 || work.x2 == 0 ||
        work.y2 == 0) {
        clearDetailRecord(r);
        ISL_SetProperty(layer, DOC_PROP_DETAIL_REGION, VXLPARAM(&r));
        return 0;
    }
    // Page units per component pixel: a work x2 of 4000 over a component width of 1000 gives 4, so
    // a visible span of 2000 units is 500 pixels wide.
    double fx = double(work.x2) / map->compWidth, fy = double(work.y2) / map->compHeight;
    int32_t x1 = std::max(work.x1, pr.x1), x2 = std::min(work.x2, pr.x2);
    int32_t y1 = std::max(work.y1, pr.y1), y2 = std::min(work.y2, pr.y2);
    int32_t w = toInt((double(x2) - x1) / fx), h = toInt((double(y2) - y1) / fy);
    // A match in either size counts as the same region. The unscaled saved copy is taken back
    // together with its level, because r.x was already scaled by an earlier call and would
    // otherwise be offset and scaled again.
    if (r.regionLevel != -1 && (r.width == w || r.height == h)) {
        r.x = r.savedX, r.y = r.savedY, r.width = r.savedWidth, r.height = r.savedHeight;
        r.currentLevel = r.regionLevel;
    } else {
        // The offset inside the view is added to the origin of the region stored so far, where -1
        // for no region counts as 0. With fx 4, x1 400 and a stored x of 50 the result is 150.
        int32_t x = toInt(x1 / fx + std::max(r.x, 0)), y = toInt(y1 / fy + std::max(r.y, 0));
        r.x = std::max(x, 0), r.y = std::max(y, 0);
        r.width = std::max(w, 1), r.height = std::max(h, 1);
        // Must come before active and regionLevel are set below, since it recognises the first
        // region by their old values. Later regions keep the first savedBase.
        if (r.active != 1 && r.regionLevel == -1) r.savedBase = r.currentLevel;
        r.active = 1;
        r.regionLevel = r.currentLevel;
        // Saved before scaleDetailRegion runs, so the copy stays in the units of regionLevel.
        r.savedX = r.x, r.savedY = r.y, r.savedWidth = r.width, r.savedHeight = r.height;
    }
    scaleDetailRegion(r);
    ISL_SetProperty(layer, DOC_PROP_DETAIL_REGION, VXLPARAM(&r));
    return 0;
}

VXSTATUS DOC_ApplyDetailLevel(OBJ_Object* view, OBJ_Object* page) {
    PageView* p = viewOf(view, page);
    OBJ_Object* layer = carrier(p, page);
    DOC_DetailLevel* r = recordOf(layer);
    MPL_Map* map = layerMap(view, layer);
    MPL_Map* def = layerMap(nullptr, layer);
    if (!p || !r || !map) return 0;
    // The view's map takes its component geometry from the default map; without a default map it
    // keeps its own.
    if (def) {
        map->compRect = def->compRect;
        map->compWidth = def->compWidth;
        map->compHeight = def->compHeight;
    }
    LayerRecord* l = layerRec(layer);
    // If the elements give no extent, it is taken from the map, which by now holds the geometry
    // copied above.
    if (vx::later::Get().elements.elementMer(exactDescriptor(view, layer), l->extent) != 0)
        MPL_GetMER(reinterpret_cast<MPL_Rect*>(l->extent), map);
    memcpy(p->dsp.workRect, l->extent, sizeof p->dsp.workRect);
    if (usesDetailLevels(view, page)) {
        memcpy(p->dsp.pageRect, p->dsp.workRect, sizeof p->dsp.pageRect);
        MPL_CalcScale(&rectOf(p->dsp.workRect), &rectOf(p->dsp.displayRect), p->dsp.rotation, p->dsp.aspect,
                      &p->dsp.scale);
    } else if (p->dsp.scaleMode == 0) {
        // Each level up doubles the page rectangle and halves the scale, so the same part stays in
        // the window: 0 to 1000 at 0.5 becomes 0 to 2000 at 0.25.
        for (int32_t k = r->baseLevel; k < r->currentLevel; k++) {
            // Doubling goes through double and toInt, so a large coordinate stops at the int32
            // limit instead of overflowing.
            for (int32_t& v : p->dsp.pageRect) v = toInt(v * 2.0);
            p->dsp.scale /= 2;
        }
        for (int32_t k = r->currentLevel; k < r->baseLevel; k++) {
            for (int32_t& v : p->dsp.pageRect) v /= 2;
            p->dsp.scale *= 2;
        }
    } else {
        memcpy(p->dsp.pageRect, p->dsp.workRect, sizeof p->dsp.pageRect);
    }
    // The centre point and the transform's offset derive from the page rectangle, so they are
    // recomputed after it has changed.
    VDS_Func(view, VDS_CENTRE, page, 0);
    return 0;
}

// Acts only on an active record, and only in modes 0, 1, 4, 5 and 6; in other modes the record
// stays active.
VXSTATUS DOC_ResetDetailLevel(OBJ_Object* view, OBJ_Object* page) {
    PageView* p = viewOf(view, page);
    DOC_DetailLevel* r = recordOf(carrier(p, page));
    if (!p || !r || !FMT_IsDetalFormat(view) || r->active != 1) return 0;
    int32_t mode = p->dsp.scaleMode;
    if (mode == 0) {
        r->active = 0;
        // Mode 0 is replaced by mode 1 just for the duration of the call and then put back.
        p->dsp.scaleMode = 1;
        vx::later::Get().views.changeDetailLevel(view, page, 5);
        p->dsp.scaleMode = 0;
    } else if (mode == 1 || mode == 4 || mode == 5 || mode == 6) {
        r->active = 0;
        vx::later::Get().views.changeDetailLevel(view, page, 5);
    }
    return 0;
}

VXSTATUS DOC_ChangeDetailLevel(OBJ_Object* page) {
    if (!isPage(page) || DOC_Validate(page, 5, 1, 0) != 1) return -1;
    for (OBJ_Object* c = firstChild(page); c; c = nextSibling(c)) DOC_UnloadObject(c);
    ISL_SetProperty(page, DOC_PROP_FIRST_DISPLAY, 0);
    int32_t size = 0;
    if (auto* name = static_cast<const char*>(ISL_GetUserAttribute(page, kTemporaryFile, &size)); name && size > 0) {
        // strnlen bounds the read by the attribute's size, so a name stored without a terminator
        // is still read within its buffer.
        std::string path(name, strnlen(name, size_t(size)));
        if (!path.empty()) std::remove(path.c_str());
    }
    return 0;
}

namespace vx::doc {

VXLPARAM reloadRasterMSB(OBJ_Object* layer) {
    LayerRecord* l = layerRec(layer);
    auto* raster = l ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA)) : nullptr;
    Header* h = l ? HEL_Data(l->header) : nullptr;
    if (!raster || !h) return -1;
    int32_t other;
    // The mapping runs one way: format 3 becomes 4, but a raster already in format 4 is refused
    // with -1.
    switch (h->format) {
    case 3: other = 4; break;
    case 23: other = 24; break;
    case 21: other = 22; break;
    case 37: other = 36; break;
    default: return -1; // nothing touched
    }
    // The follower is unlinked before its release, so the raster does not point at a released
    // store. The first store itself stays, and the new data are hung behind it.
    while (OBJ_Object* next = RSL_GetNext(raster)) {
        RSL_SetNext(raster, nullptr);
        release(next);
    }
    HEL_SetPreviewType(h, 0);
    // Set before the load, because PIL_RasterLoad is handed this same header.
    h->format = other;
    char full[FLR_NAME_SIZE + FLR_FOLDER_SIZE + 2] = "";
    char folder[FLR_FOLDER_SIZE] = "", base[FLR_NAME_SIZE] = "";
    if (l->source && FLR_GetFullFilename(l->source, full)) FLR_SplitPath(full, folder, base);
    MSG_LogMsg_Named(-1, 33987, VXLPARAM(base), 0, VX_HERE);
    OBJ_Object* handle = nullptr;
    if (!l->source || FLR_Open(l->source, FLR_READ | FLR_RANDOM, &handle) != 0) {
        MSG_DispError_Named(-1, 0, 1284, VXLPARAM(base), 0, VX_HERE);
        MSG_ChangeMode(MSG_GetCurMode() & ~0x02);
        return -1;
    }
    if (int32_t offset = FLR_GetOffset(l->source); offset > 0) {
        int32_t high = 0;
        if (FLR_Seek(handle, offset, &high, 0) != offset) {
            FLR_Close(handle);
            return -1;
        }
    }
    int16_t code = 0;
    OBJ_Object* loaded = PIL_RasterLoad(handle, l->header, nullptr, &code);
    // Closed before the result is tested, so both outcomes release the handle.
    FLR_Close(handle);
    if (!loaded) {
        MSG_LogMsg_Named(-1, 33988, 0, 0, VX_HERE);
        return -1;
    }
    RSL_SetNext(raster, loaded);
    if (Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(loaded, VX_HERE))) RSL_SetNegative(r, h->negative);
    return 0;
}

} // namespace vx::doc
