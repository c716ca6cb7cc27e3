// Layers of a page at the level of engine objects: a new empty layer mapped like its page in
// the window, a file imported as one or more layers (a multi-page file spread over the pages
// of a document), a layer placed in a page rectangle, and a vector layer turned.
#include "vx/csl_handlers.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "vx/alloc_guard.h"
#include "vx/later.h"
#include "views/csl/csl_internal.h"
#include "views/csl/csl_raster_util.h"
#include "vx/viw.h"
#include "views/viw/viw_internal.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/els.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace vx::views {
namespace {

// Creates, imports, places and turns layers directly on engine objects. An import first builds an
// ImportPlan from the storage; MakeLayers then creates the planned layers one after another,
// inserts each into the page and, given a rectangle, places it. A multi-page file repeats this for
// the document's pages through CSL_PageLayerImport. Until InsertLayer succeeds, a new layer
// belongs to the code that created it; afterwards the page holds it. Raster layers are placed by
// changing their maps, their own and one per view, vector layers by moving and scaling their
// elements.
constexpr int32_t kLayerMove = 1221;
constexpr int32_t kMsgNoInsert = 2490, kMsgMemoryStop = 1271, kMsgMemoryWarn = 1262;
constexpr int32_t kErrUnknownFormat = 1320, kErrPageLoad = -4514, kMsgPageLoad = 3393;
constexpr int32_t kLocalFiles = 2;
constexpr int32_t kLetterBuffer = 512;
// A multi-page file cannot make more layers than the letter answer has room for.
constexpr int32_t kMostLayers = kLetterBuffer;

bool IsLayer(OBJ_Object* o) { return o && OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_LAYER; }
bool IsRaster(OBJ_Object* layer) { return ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER; }
// A null view asks for the layer's own map, apart from any window. The pointer leads to the
// engine's data: CSL_NewLayer writes through it to change the layer.
MPL_Map* MapOf(OBJ_Object* view, OBJ_Object* object) {
    return reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(view, object, DOC_VIEW_MAP));
}
// True only if the page has a descriptor for this window, which means a view of the page exists
// there. Null arguments give false.
bool HasView(OBJ_Object* window, OBJ_Object* page) {
    return window && page && DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(window), 0) != 0;
}

// The reverse of the choice in csu_NewLayer, so that the gate can be asked about a bare kind.
// Kinds 2 and 3 share 1207, and a kind not listed counts as 1208.
int32_t NewLayerCommand(int32_t kind) {
    switch (kind) {
    case 7: return 1206;
    case 2:
    case 3: return 1207;
    case 4: return 1209;
    case 6: return 1210;
    default: return 1208;
    }
}

// The condition covers both tests: 3 if either feature is configured, 1 if neither is. New layers
// ask for 103, imports for 1040.
int32_t Permission(int32_t otherFeature) { return CFG_UIconfigured(99) || CFG_UIconfigured(otherFeature) ? 3 : 1; }

// After the page's last undeleted layer; false when the page refused it.
bool InsertLayer(OBJ_Object* page, OBJ_Object* layer) {
    auto* after = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_BEFORE_DELETED, 0, 0));
    // The page is marked as modified only once the layer is really in it.
    if (OBJ_InsertObjectTrace(page, after, layer, VX_HERE) != 0) return false;
    DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
    return true;
}

int32_t Width(const MPL_Rect& r) { return r.x2 - r.x1; }
int32_t Height(const MPL_Rect& r) { return r.y2 - r.y1; }
// Rotations count 900 to a quarter turn. 900 and 2700 are odd, so width and height change places;
// 0 and 1800 are even.
bool OddQuarter(int32_t rotation) { return ((rotation / 900) & 1) != 0; }

// With a view the placement goes through that view; without one the layer's map is changed
// directly.
void SetPlace(MPL_Map* map, OBJ_Object* view, OBJ_Object* layer, MPL_Rect* rect) {
    if (view) VDS_Func(view, VDS_PLACE_LAYER, layer, VXLPARAM(rect));
    else MPL_SetCOMPlocPAGE(rect, map);
}

// Mode 1 only moves, mode 2 scales each axis to fill the rectangle, mode 3 scales both alike to
// fit inside it. The rectangle comes by value, so the caller's copy survives the changes below.
int32_t PlaceMapped(MPL_Map* map, OBJ_Object* view, OBJ_Object* layer, MPL_Rect rect, int32_t mode) {
    if (!map) return -1;
    MPL_Rect extent{};
    if (MPL_GetMER(&extent, map) != 0) return -1;
    // Any other mode changes nothing and counts as success, whereas PlaceVector answers -1 for it.
    if (mode < 1 || mode > 3) return 0;
    if (mode > 1) {
        const int32_t rw = Width(rect), rh = Height(rect);
        // Both sides are divisors below.
        if (rw == 0 || rh == 0) return -1;
        // The factors are the extent over the rectangle, so a larger one means a smaller picture.
        // For an extent of 400 by 200 in a rectangle of 200 by 200 they are 2 and 1. Mode 3 takes
        // the larger, 2, and the result of 200 by 100 fits.
        double fx = std::fabs(double(Width(extent)) / rw), fy = std::fabs(double(Height(extent)) / rh);
        // The extent is measured on the page, the scale is set along the element axes. After an
        // odd quarter turn these are crossed.
        if (OddQuarter(MPL_GetCOMPRotation(map))) std::swap(fx, fy);
        if (mode == 3) fx = fy = std::max(fx, fy);
        const int32_t pageRes = MPL_GetPAGEres(map);
        // Converts from page units to element units: a factor of 2 at 300 on a page resolution of
        // 100 becomes 6. A page resolution of zero or less leaves the factors as they are.
        if (pageRes > 0) fx *= double(MPL_GetXres(map)) / pageRes, fy *= double(MPL_GetYres(map)) / pageRes;
        MPL_SetElemScale(fx, fy, MPL_GetRotation(map) / 900, MPL_GetMirror(map), map);
        // The scale has changed the extent, and the rectangle below needs the new size.
        if (MPL_GetMER(&extent, map) != 0) return -1;
    }
    // Only the rectangle's first corner counts from here on. The far corner follows from the
    // layer's size, so mode 1 cannot stretch a layer.
    rect.x2 = rect.x1 + Width(extent);
    rect.y2 = rect.y1 + Height(extent);
    SetPlace(map, view, layer, &rect);
    // After a change of scale the page's maps for this view are computed again; a pure move does
    // not need it.
    if (view && mode > 1) DOC_Set(OBJ_GetParentTrace(layer, VX_HERE), DOC_SET_MAPS, VXLPARAM(view), 0);
    return 0;
}

int32_t PlaceVector(OBJ_Object* layer, const MPL_Rect& rect, int32_t mode) {
    MPL_Map* map = MapOf(nullptr, layer);
    if (!map || mode < 1 || mode > 3) return -1;
    MPL_Rect extent{}, work{}, from{}, to{};
    if (MPL_GetMER(&extent, map) != 0) return -1;
    // The layer's extent and the target take the same path from page to XWORK coordinates, in
    // which the elements are then moved and scaled.
    if (MPL_PAGEtoWORK(&extent, &work, map) != 0 || MPL_WORKtoXWORK(&work, &from) != 0) return -1;
    if (MPL_PAGEtoWORK(&rect, &work, map) != 0 || MPL_WORKtoXWORK(&work, &to) != 0) return -1;
    const auto& elements = vx::later::Get().elements;
    // The move comes first and brings the corner to its target. The scaling below is given that
    // corner as its point.
    elements.moveElements(layer, to.x1 - from.x1, to.y1 - from.y1);
    if (mode == 1) return 0;
    const int32_t ow = Width(from), oh = Height(from);
    // These factors are the target over the present size, the inverse of those in PlaceMapped, so
    // mode 3 takes the smaller one. From 400 by 200 to 200 by 200 they are 0.5 and 1, and 0.5
    // serves both axes. A side without length gives 0 in place of a division by zero.
    double fx = ow ? std::fabs(double(Width(to)) / ow) : 0, fy = oh ? std::fabs(double(Height(to)) / oh) : 0;
    if (OddQuarter(MPL_GetCOMPRotation(map))) std::swap(fx, fy);
    if (mode == 3) fx = fy = std::min(fx, fy);
    if (fx != 0 || fy != 0) elements.scaleElements(layer, to.x1, to.y1, fx, fy);
    return 0;
}

} // namespace

int32_t PlaceLayer(OBJ_Object* layer, MPL_Rect* rect, int32_t mode) {
    if (!layer || !rect) return -1;
    // A vector layer is finished after this call, because its elements are shared by all views.
    // Everything else carries a map for itself and one for each view.
    if (IsLayer(layer) && !IsRaster(layer)) return PlaceVector(layer, *rect, mode);
    if (PlaceMapped(MapOf(nullptr, layer), nullptr, layer, *rect, mode) != 0) return -1;
    auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_VIEW_LIST, 0, 0));
    if (!views) return -1;
    int32_t r = 0;
    // The first view that fails ends the loop, and its answer is returned once the list is
    // destroyed.
    for (int32_t i = 0, n = OBJ_ListGetCountTrace(views, VX_HERE); i < n && r == 0; i++) {
        OBJ_Object* view = OBJ_ListGetObjectTrace(views, i, VX_HERE);
        r = PlaceMapped(MapOf(view, layer), view, layer, *rect, mode);
    }
    OBJ_DestroyObjectTrace(views, VX_HERE);
    return r;
}

namespace {

// The file of a storage as a file specification.
bool SpecOf(OBJ_Object* storage, FLR_FileSpec* spec) {
    *spec = FLR_FileSpec{};
    char folder[FLR_FULLNAME_SIZE] = {}, name[FLR_FULLNAME_SIZE] = {};
    if (!FLR_GetPath(storage, folder) || !FLR_GetBaseFilename(storage, name)) return false;
    // Names that do not fit with their terminator are refused, not cut, since a cut name could
    // mean another file. An empty name is refused too.
    if (strlen(folder) >= sizeof spec->folder || strlen(name) >= sizeof spec->name || !name[0]) return false;
    // The terminators are not copied: the cleared specification already supplies them.
    memcpy(spec->folder, folder, strlen(folder));
    memcpy(spec->name, name, strlen(name));
    return true;
}

// The layer kind a file's format stands for; -1 for a format that is neither.
int32_t KindOfFormat(FMT_FormatId format) {
    if (format == FMT_NOT_EXAMINED || format == FMT_UNKNOWN) return -1;
    // The order of the tests decides. With this bit set the answer is 3 even for a format whose
    // other bits would match a later test: 0x2000003 gives 3, while plain 3 can reach the test for
    // 8.
    if (format & 0x2000000u) return 3;
    if (FMT_IsRasterFormat(format)) return 1;
    if (format == 3) return 8;
    if (format & 0x8000000u) return 3;
    if (format & 0x4000000u) return 11;
    return -1;
}

// What the file says of its layers: their number and letters. Only the letters the
// answer holds count: the buffer is read up to its terminator and no further.
struct LayerLetters {
    char letters[kLetterBuffer] = {};
    int32_t count = 0, given = 0;
    // The count may be larger than the number of letters given. A layer without a letter reads as
    // 0, which KindOf turns into kind 0.
    char At(int32_t i) const { return i < given ? letters[i] : 0; }
};
bool QueryLayers(OBJ_Object* storage, LayerLetters* out) {
    OBJ_Object* handle = nullptr;
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &handle) != 0 || !handle) return false;
    // The size passed is one short of the buffer, which keeps the last place for the terminator
    // set below.
    const VXLPARAM n = ELS_Func(handle, ELS_QUERY_LAYERS, kLetterBuffer - 1, VXLPARAM(out->letters));
    FLR_Close(handle);
    out->letters[kLetterBuffer - 1] = 0;
    out->given = int32_t(strnlen(out->letters, kLetterBuffer - 1));
    // Held between 1 and 512, so a file that reports 0 layers still gives one, and one that
    // reports 600 gives 512.
    out->count = n < 1 ? 1 : n > kMostLayers ? kMostLayers : int32_t(n);
    return true;
}

bool IsMultiPageFile(OBJ_Object* storage) {
    OBJ_Object* handle = nullptr;
    // A file that cannot be opened counts as not multi-page; the import then goes on along its
    // single-page path.
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &handle) != 0 || !handle) return false;
    const bool multi = XMS_isXMSFile(handle) != 0;
    FLR_Close(handle);
    return multi;
}

// The layer name: the id stored in a native file, else one made from the file name.
void LayerName(FLR_FileSpec* spec, char* name) {
    name[0] = 0;
    if (COM_GetID(spec, name, 80) != 0 || !name[0]) COM_MakeID(spec->name, name);
}

void MakeCurrent(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer) {
    // The property belongs to the page's view, so without such a view there is nothing to set.
    if (!window || !HasView(window, page)) return;
    ISL_SetViewProperty(window, page, IsRaster(layer) ? 19 : 18, VXLPARAM(layer));
}

// The import's shared walk: kinds come from the format (or the letters, per page).
struct ImportPlan {
    char name[FLR_FULLNAME_SIZE] = {};
    int32_t formatKind = 0;
    LayerLetters letters;
    bool perPage = false;
};
bool Plan(OBJ_Object* storage, int32_t location, bool perPage, ImportPlan* plan) {
    plan->perPage = perPage;
    // Storages at other locations are not opened or examined here: they give one layer of kind 0.
    // A missing file specification is no failure for them.
    if (location != kLocalFiles) {
        plan->formatKind = 0;
        plan->letters.count = 1;
        COM_MakeID("", plan->name);
        FLR_FileSpec spec{};
        if (SpecOf(storage, &spec)) LayerName(&spec, plan->name);
        return true;
    }
    FLR_FileSpec spec{};
    if (!SpecOf(storage, &spec)) return false;
    plan->formatKind = KindOfFormat(FMT_DetermineFormat(&spec, 3));
    if (plan->formatKind < 0) {
        MSG_DispError(-1, kErrUnknownFormat, 0, spec.name, 0);
        return false;
    }
    LayerName(&spec, plan->name);
    // The count of layers is needed in every local import, the letters only when perPage is set.
    return QueryLayers(storage, &plan->letters);
}
int32_t KindOf(const ImportPlan& plan, int32_t i, int32_t location) {
    // Outside a per-page import, all layers of a plan share the one kind taken from the format.
    if (!plan.perPage || location != kLocalFiles) return plan.formatKind;
    switch (plan.letters.At(i)) {
    // For the letters RE with a count of 2 the kinds are 1 and 8. A single E on its own takes the
    // kind of the format.
    case 'E': return plan.letters.count > 1 ? 8 : plan.formatKind;
    case 'R': return 1;
    default: return 0;
    }
}

// Makes the plan's layers on the page: the last one, or NULL after a refusal.
OBJ_Object* MakeLayers(OBJ_Object* window, OBJ_Object* page, OBJ_Object* storage, int32_t location, MPL_Rect* rect,
                       int32_t mode, const ImportPlan& plan, int32_t index, bool load) {
    // The last layer is the answer. After a refusal the layers already inserted stay on the page,
    // although null is returned.
    OBJ_Object* last = nullptr;
    const int32_t permission = Permission(1040);
    for (int32_t i = 0; i < plan.letters.count; i++) {
        OBJ_Object* layer = DOC_CreateLayer(plan.name, storage, location, int16_t(index),
                                            KindOf(plan, i, location), permission);
        if (!layer) return nullptr;
        // The insertion loads the layer, and a layer that cannot be read leaves the page
        // again and is released there: only one still known by its id is ours to release.
        const uint32_t id = OBJ_GetObjectIDTrace(layer, VX_HERE);
        if (!InsertLayer(page, layer)) {
            if (OBJ_GetObjectFromIDTrace(id, VX_HERE) == layer) OBJ_DestroyObjectTrace(layer, VX_HERE);
            return nullptr;
        }
        if (window) {
            // Loading is done here only if a window is given and the insertion has not already
            // brought the data in. The raster layers are placed afterwards. CSL_PageLayerImport
            // passes false and skips this.
            if (load && !ISL_GetProperty(layer, DOC_PROP_DATA_PRESENT)) {
                DOC_LoadLayerData(layer);
                PlaceRasterLayers(page);
            }
            // Called for each layer in turn, so the last raster layer and the last other layer
            // remain the current ones.
            MakeCurrent(window, page, layer);
        }
        // All layers of the plan go into the same rectangle. One that cannot be placed still stays
        // on the page.
        if (rect) PlaceLayer(layer, rect, mode);
        last = layer;
    }
    return last;
}

// The page taking the source of its only layers.
void AdoptSource(OBJ_Object* page, OBJ_Object* layer) {
    // Takes back the mark that InsertLayer has just set: the page's whole content comes from the
    // file it now names as its source.
    DOC_Set(page, DOC_SET_CLEAR_MODIFIED, 0, 0);
    auto* source = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_SOURCE));
    if (!source) return;
    // The page and its parent each hold the source for themselves, so one reference is added
    // before each property is set.
    OBJ_AddReferenceTrace(source, VX_HERE);
    ISL_SetProperty(page, DOC_PROP_SOURCE, VXLPARAM(source));
    OBJ_Object* parent = OBJ_GetParentTrace(page, VX_HERE);
    // The parent takes the source too, but only if it is not itself a page and this page is its
    // one undeleted child.
    if (parent && OBJ_GetTypeTrace(parent, VX_HERE) != OBJ_TYPE_PAGE && DOC_CountUndeletedChildren(parent) == 1) {
        DOC_Set(parent, DOC_SET_MODIFIED, 0, 0);
        OBJ_AddReferenceTrace(source, VX_HERE);
        ISL_SetProperty(parent, DOC_PROP_SOURCE, VXLPARAM(source));
    }
}

OBJ_Object* WindowPage(OBJ_Object* window) { return reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, 107)); }

// The next page of a multi-page import shown (without repainting) and made ready.
void ShowNextImportPage(OBJ_Object* window, int32_t* counter, int32_t lastNumber) {
    if (!Docwin(window)) return;
    // With a last number of 3 and a counter starting at 2, the first two calls show pages 2 and 3.
    // Later calls stay on the page and only prepare it again.
    if (*counter <= lastNumber) {
        CSL_PageGotoNoRefresh(window, *counter);
        ++*counter;
    }
    OBJ_Object* page = WindowPage(window);
    if (!page) return;
    // A failed load is reported, but the import goes on.
    if (DOC_LoadAllData(page) != 0) MSG_DispError(-1, kErrPageLoad, kMsgPageLoad, 0, 0);
    if (!HasView(window, page)) return;
    // In scale mode 2 the scale depends on the window's size, so it is worked out again for each
    // page from the work rectangle and the display area.
    if (ISL_GetViewProperty(window, page, DOC_VIEW_SCALE_MODE) == 2) {
        const auto* rect = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(window, page, DOC_VIEW_WORK_RECT));
        const DocwinRecord* d = Docwin(window);
        // The far edges are reduced by one, from just past the area to its last pixel: 0, 0, 800,
        // 600 gives 0, 799, 0, 599.
        const MPL_Rect shown{d->displayRect[0], d->displayRect[2] - 1, d->displayRect[1], d->displayRect[3] - 1};
        const auto* factor = reinterpret_cast<const double*>(ISL_GetViewProperty(window, page, DOC_VIEW_SCREEN_ASPECT));
        double scale = 0;
        if (rect && MPL_CalcScale(rect, &shown, int32_t(ISL_GetViewProperty(window, page, DOC_VIEW_ROTATION)), factor ? *factor : 1.0,
                                  &scale) == 0)
            ISL_SetViewProperty(window, page, DOC_VIEW_SCALE, VXLPARAM(&scale));
    }
    // Comes after the scale has been set, because the maps are computed from it.
    DOC_Set(page, DOC_SET_MAPS, VXLPARAM(window), 0);
}

// Without a page the number is 0, which the multi-page import takes as no page to return to.
int32_t PageNumber(OBJ_Object* page) { return page ? int32_t(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0)) : 0; }

} // namespace
} // namespace vx::views

using namespace vx::views;

OBJ_Object* CSL_NewLayer(OBJ_Object* window, OBJ_Object* page, int32_t kind) try {
    if (OBJ_CheckViewPageCommand(NewLayerCommand(kind), window, page) & 0x06) return nullptr;
    const bool viewed = OBJ_CheckView(window) == 0 && HasView(window, page);
    OBJ_Object* reference = nullptr;
    if (viewed) {
        // The active raster layer is preferred, then the active edit layer, then the page's first
        // child. All are looked up before the insertion, so the new layer cannot become its own
        // reference.
        reference = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_RASTER_LAYER));
        if (!reference) reference = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER));
    }
    // Checked before anything is created, so a refusal leaves nothing to release.
    if (COM_MemoryCheckKB(kMsgMemoryStop, kMsgMemoryWarn, 0) == -1) return nullptr;
    OBJ_Object* layer = DOC_CreateNewLayer(kind, Permission(103));
    if (!layer) return nullptr;
    DOC_Set(layer, DOC_SET_NEW, 0, 0);
    if (viewed) {
        if (!reference) reference = OBJ_GetFirstChildTrace(page, VX_HERE);
        MPL_Map* map = MapOf(nullptr, layer);
        const MPL_Map* from = reference ? MapOf(nullptr, reference) : nullptr;
        // The new layer lies over the reference layer: same resolution and placement.
        if (map && from) {
            *map = *from;
            MPL_SetResolution(MPL_GetXres(from), MPL_GetXres(from), from->resUnits, from->compRotation, map);
        }
    }
    // A refused layer still belongs to this function and is destroyed after the message.
    if (!InsertLayer(page, layer)) {
        MSG_DispError(-1, kMsgNoInsert, 0, 0, 0);
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        return nullptr;
    }
    if (auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_VIEW_LIST, 0, 0))) {
        for (int32_t i = 0, n = OBJ_ListGetCountTrace(views, VX_HERE); i < n; i++) {
            OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, VX_HERE);
            if (!HasView(v, page)) continue;
            // The layer gets its own map in each view that shows the page, computed as the
            // view shows it: the tools convert the first click on it through that map.
            if (DOC_NewView(v, layer)) DOC_Set(page, DOC_SET_MAPS, VXLPARAM(v), 0);
            if (Docwin(v)) ISL_SetViewProperty(v, page, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(layer));
        }
        OBJ_DestroyObjectTrace(views, VX_HERE);
    }
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // Must follow the insertion: the page is passed as null, and the attributes command finds it
    // as the layer's parent.
    if (sys && sys->attributePromptOnCreate) CSU_LayerAttributes(OBJ_GetViewGui(nullptr, window), nullptr, layer);
    // In measurement mode the first measuring tool is selected again, now for the new layer.
    if (const DocwinRecord* d = Docwin(window))
        if (d->buildArea && d->buildArea->measurementMode)
            EDT_SelectTool(OBJ_GetViewGui(nullptr, window), layer, d->buildArea->measureTool[0]);
    return layer;
} VX_ON_ALLOC_FAILURE(nullptr)

int32_t CSL_LayerMove(OBJ_Object* layer, MPL_Rect* rect) try {
    if (!layer || !rect) return -1;
    // The enabling check is repeated at this level, since callers can come here without passing
    // the gate of the layer commands.
    if (!(CSL_CheckCommandEnabling(nullptr, OBJ_GetParentTrace(layer, VX_HERE), kLayerMove, 0x21) & 1)) return -1;
    return PlaceLayer(layer, rect, 1);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_LayerRotation(OBJ_Object* layer, const MPL_Point* centre, int32_t angle) try {
    // Raster layers are refused, because the turn works on a layer's elements.
    if (!IsLayer(layer) || !centre || IsRaster(layer)) return -1;
    vx::later::Get().elements.rotateElements(layer, centre->x, centre->y, angle);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

OBJ_Object* CSL_LayerImport(OBJ_Object* window, OBJ_Object* page, OBJ_Object* storage, int32_t location,
                            MPL_Rect* rect, int32_t mode) try {
    if (!page || !storage) return nullptr;
    BusyCursor busy(true);
    // An unknown page is first replaced by the object it stands for. The work below, down to the
    // adopted source, is done on that object.
    if (OBJ_GetTypeTrace(page, VX_HERE) == OBJ_TYPE_UNKNOWN) {
        OBJ_Object* resolved = nullptr;
        if (DOC_ResolveUnknown(page, &resolved) != 0 || !resolved) return nullptr;
        page = resolved;
    }
    // Must come before the test for emptiness: a page whose layers are not loaded yet could look
    // empty and wrongly take over the file as its source.
    if (DOC_LoadAllData(page) != 0) return nullptr;
    const bool empty = OBJ_GetFirstChildTrace(page, VX_HERE) == nullptr;
    if (IsMultiPageFile(storage)) return CSL_MultiPageLayerImport(window, page, storage, location, rect, mode);
    ImportPlan plan;
    if (!Plan(storage, location, false, &plan)) return nullptr;
    OBJ_Object* last = MakeLayers(window, page, storage, location, rect, mode, plan, 0, true);
    if (!last) return nullptr;
    if (empty) AdoptSource(page, last);
    ISL_SetProperty(last, DOC_PROP_3DMODEL, 0);
    return last;
} VX_ON_ALLOC_FAILURE(nullptr)

OBJ_Object* CSL_PageLayerImport(OBJ_Object* window, OBJ_Object* page, OBJ_Object* storage, int32_t location,
                                MPL_Rect* rect, int32_t mode, int32_t index) try {
    // MakeLayers narrows the index to 16 bits, where 40000 would turn into -25536.
    if (!page || !storage || index < 0 || index > INT16_MAX) return nullptr;
    BusyCursor busy(true);
    if (DOC_LoadAllData(page) != 0) return nullptr;
    // The view has to exist before the layers are made, since MakeCurrent does nothing for a page
    // without one.
    if (window && !DOC_NewView(window, page)) return nullptr;
    // Read before MakeLayers adds anything; afterwards the page would no longer be empty.
    const bool empty = OBJ_GetFirstChildTrace(page, VX_HERE) == nullptr;
    ImportPlan plan;
    if (!Plan(storage, location, true, &plan)) return nullptr;
    OBJ_Object* last = MakeLayers(window, page, storage, location, rect, mode, plan, index, false);
    if (last && empty) AdoptSource(page, last);
    return last;
} VX_ON_ALLOC_FAILURE(nullptr)

OBJ_Object* CSL_MultiPageLayerImport(OBJ_Object* window, OBJ_Object* page, OBJ_Object* storage, int32_t location,
                                     MPL_Rect* rect, int32_t mode) try {
    if (!page || !storage) return nullptr;
    BusyCursor busy(true);
    const bool windowed = Docwin(window) != nullptr;
    // Remembers the page on display, because the import turns the window's pages as it goes.
    const int32_t shown = windowed ? PageNumber(WindowPage(window)) : 0;
    int32_t lastNumber = 0, counter = 2;
    if (windowed) {
        lastNumber = PageNumber(CSL_PageGotoNoRefresh(window, -4));
        ShowNextImportPage(window, &counter, lastNumber);
    }
    auto* first = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_FIRST_PAGE, 0, 0));
    // The rectangle and mode apply to the first page only; the later pages pass none and their
    // layers are not placed.
    OBJ_Object* made = first ? CSL_PageLayerImport(window, first, storage, location, rect, mode, 0) : nullptr;
    if (made) ISL_SetProperty(made, DOC_PROP_PAGE_INDEX, 0);
    int32_t k = 1;
    // Walks the document's existing pages from the first, whichever page was passed in, and adds
    // none. The document's second page reads index 1 of the file, the third index 2. The bound
    // keeps k within the range CSL_PageLayerImport accepts.
    for (OBJ_Object* p = first ? reinterpret_cast<OBJ_Object*>(DOC_Get(first, DOC_GET_NEXT_PAGE, 0, 0)) : nullptr;
         p && k <= INT16_MAX; p = reinterpret_cast<OBJ_Object*>(DOC_Get(p, DOC_GET_NEXT_PAGE, 0, 0)), k++) {
        if (windowed) ShowNextImportPage(window, &counter, lastNumber);
        // The index names the page of the imported file the new layer reads; the page's
        // own index still names its place in its own file.
        if (OBJ_Object* layer = CSL_PageLayerImport(window, p, storage, kLocalFiles, nullptr, 0, k))
            ISL_SetProperty(layer, DOC_PROP_PAGE_INDEX, k);
    }
    if (windowed && shown > 0) CSL_PageGotoNoRefresh(window, shown);
    // The answer is the first page's layer. It is null if that one failed, even when later pages
    // received theirs.
    return made;
} VX_ON_ALLOC_FAILURE(nullptr)
