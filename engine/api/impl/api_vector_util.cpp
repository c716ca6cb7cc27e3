// Element lookups and the page basis shared by the vector object, hotspot and text functions.
#include "impl/api_vector_util.h"

#include "os/window.h"
#include "vx/doc.h"
#include "vx/els.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <cstring>

namespace vx::api {

namespace {
// Small steps from a layer, window or id to the elements, root group, page and maps behind them,
// with a few helpers that make elements, points and texts. Property values arrive as integers and
// are cast to pointers here. Most lookups give null when a link of the chain is absent, so they
// can be nested and tested once at the end. The extent helpers go between extended work, work and
// page coordinates through the layer's map.
constexpr int32_t kCurrentPage = 107;
constexpr int32_t kWindowHandle = 109;
constexpr int32_t kLayerKind = 106;
constexpr int32_t kEditData = 115;
constexpr int32_t kLayerExtent = 125;
constexpr int32_t kViewEditLayer = 18;
constexpr int32_t kViewDisplayRect = 20;
constexpr int32_t kViewMap = 24;
constexpr int32_t kViewRecord = 35;
} // namespace

EEL_OBJECT* ElementOfID(OBJ_Object* layer, uint32_t id) {
    // Id 0 means no id, so it is never searched for.
    if (!layer || id == 0) return nullptr;
    return reinterpret_cast<EEL_OBJECT*>(ELS_Func(layer, ELS_FIND_ID, VXLPARAM(id), 0));
}

int32_t IdOfElement(OBJ_Object* layer, EEL_OBJECT* e) {
    auto id = int32_t(ELS_Func(layer, ELS_GET_ID, 0, VXLPARAM(e)));
    // Asked only when the element has no id yet, so an existing id is never replaced.
    if (id == 0) id = int32_t(ELS_Func(layer, ELS_SET_ID, 0, VXLPARAM(e)));
    return id;
}

EEL_EDTDESC* EditDataOf(OBJ_Object* layer) {
    // The property holds an object, and the descriptor is reached through it; either may be
    // absent.
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, kEditData)) : nullptr;
    return data ? EEL_GetEdtDesc(data) : nullptr;
}

EEL_OBJECT* RootGroupOf(OBJ_Object* layer) {
    EEL_EDTDESC* d = EditDataOf(layer);
    return d ? d->root : nullptr;
}

OBJ_Object* EditLayerFromID(uint32_t id) {
    OBJ_Object* layer = API_LayerFromID(id);
    return layer && ISL_GetProperty(layer, kLayerKind) != DOC_LAYER_RASTER ? layer : nullptr;
}

OBJ_Object* CurrentPageOf(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage)) : nullptr;
}

uint32_t ObjectID(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, VX_HERE) : 0; }

int32_t ShownEditLayer(OBJ_Object* docwin, OBJ_Object** page, OBJ_Object** layer) {
    *page = CurrentPageOf(docwin);
    *layer = nullptr;
    // *page is already set when this fails, so callers must go by the return code and not by the
    // pointer.
    if (!*page || !DOC_Get(*page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) return VN_ERR_INVALID_DOCWIN;
    *layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, *page, kViewEditLayer));
    return *layer ? 0 : VN_ERR_NO_ACTIVE_EDIT;
}

void RefreshDisplayRect(OBJ_Object* docwin) {
    OBJ_Object* page = CurrentPageOf(docwin);
    auto window = VXHANDLE(ISL_GetProperty(docwin, kWindowHandle));
    os::window::Rect r;
    if (!page || !window || !os::window::GetClientRect(window, &r)) return;
    MPL_WinRect w{r.left, r.top, r.right, r.bottom};
    MPL_Rect disp{};
    MPL_WINtoDISP(&w, &disp);
    // Stored before the maps are set, so that step finds the new rectangle in place.
    ISL_SetViewProperty(docwin, page, kViewDisplayRect, VXLPARAM(&disp));
    DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
}

bool PageBasis(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer, MPL_Rect* basis) {
    const auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin, page, kViewRecord));
    if (!dsp) return false;
    // Refreshed before the map is fetched, because the refresh sets the page's maps.
    RefreshDisplayRect(docwin);
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, layer, kViewMap));
    // With no map for this window, the layer's map without a window is used.
    if (!map) map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, kViewMap));
    if (!map) return false;
    const MPL_Rect extent{dsp->workRect[0], dsp->workRect[1], dsp->workRect[2], dsp->workRect[3]};
    MPL_Rect work{};
    if (MPL_PAGEtoWORK(&extent, &work, map) != 0) return false;
    return MPL_WORKtoXWORK(&work, basis) == 0;
}

EEL_OBJECT* NewToolElement(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer, int32_t tool, uint32_t type) {
    // Permission comes first, so a refusal allocates nothing. The new element is not linked
    // anywhere and belongs to the caller.
    if (!EDT_CheckPermsByTool(docwin, page, layer, tool, 1)) return nullptr;
    return EEL_AllocObject(type);
}

bool SetBoxPoints(EEL_OBJECT* e, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The new array is made before the old one is freed, so running out of memory leaves the
    // element as it was.
    auto* p = static_cast<EEL_POINT*>(RMM_Alloc(4, sizeof(EEL_POINT)));
    if (!p) return false;
    // The corners run round the edge: a box from (0,0) to (4,2) gives (0,0), (0,2), (4,2), (4,0).
    // Swapping two of them would make the outline cross itself.
    p[0] = {x1, y1};
    p[1] = {x1, y2};
    p[2] = {x2, y2};
    p[3] = {x2, y1};
    if (e->u.polygon.points) RMM_Free(e->u.polygon.points);
    e->u.polygon.points = p;
    e->u.polygon.pointCount = 4;
    return true;
}

char* CopyText(const char* text) {
    // NULL and an empty text both give a one-byte empty string, so a null result means only that
    // memory ran out. The caller owns the copy.
    const size_t n = text ? strlen(text) : 0;
    auto* copy = static_cast<char*>(RMM_Alloc(n + 1, 1));
    if (!copy) return nullptr;
    if (n) memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

void StoreLayerExtent(OBJ_Object* layer) {
    EEL_OBJECT* root = RootGroupOf(layer);
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, kViewMap));
    // An empty root rectangle holds a marker, not coordinates, so converting it would store a
    // meaningless extent; the old one is kept.
    if (!root || !map || root->u.group.mer.x1 == EEL_MER_EMPTY) return;
    MPL_Rect work{}, page{};
    MPL_XWORKtoWORK(&root->u.group.mer, &work);
    MPL_WORKtoPAGE(&work, &page, map);
    // The property takes both x values first, then both y values.
    int32_t extent[4] = {page.x1, page.x2, page.y1, page.y2};
    ISL_SetProperty(layer, kLayerExtent, VXLPARAM(extent));
}

} // namespace vx::api
