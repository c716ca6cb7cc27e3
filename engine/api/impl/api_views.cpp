// How a document window shows its page: the view's rotation, its scroll bars, the detail
// level of formats that have levels, and second views of the same page.
#include <cstdint>
#include <utility>

#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/fmt.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

#include "impl/api_frame.h"

namespace {

// Checks the ids and ranges a client gives, then changes how a window shows its page through the
// core's view calls. The call frame collects failures: lookups and checks run first, and Failed is
// tested before anything is changed. Two functions do more than pass a request on. NewExternalView
// also moves document references between windows, and RotateLayer turns vector layers by their
// elements but raster layers by their map and page rectangle.
constexpr int32_t kCurrentPage = 107;

OBJ_Object* CurrentPage(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage)) : nullptr;
}
unsigned long Id(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, VX_HERE) : 0; }

using Rotation = int32_t (*)(OBJ_Object*, OBJ_Object*);
// Indexed directly by the client's rotate value: 0 to 3 are absolute quarter turns, 4 to 6 are
// relative to the present view. The order and the range test in IMPL_SetViewRotate must change
// together.
const Rotation kRotations[] = {CSU_ViewRotate0Abs,   CSU_ViewRotate90Abs, CSU_ViewRotate180Abs, CSU_ViewRotate270Abs,
                               CSU_ViewRotateCW,     CSU_ViewRotateCCW,   CSU_ViewRotate180};

} // namespace

int32_t IMPL_SetViewRotate(uint32_t docwinID, uint32_t pageID, int32_t rotate) {
    VN_IMPL_FRAME("SetViewRotate", "docwinID=%ld, pageID=%ld, rotate=%d", long(docwinID), long(pageID), int(rotate));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* page = nullptr;
    // Page id 0 stands for the page the window shows now; the lookup waits until the window is
    // known to be good.
    if (!call.Failed())
        page = call.Need(pageID == 0 ? CurrentPage(docwin) : API_DocumentFromID(pageID), VN_ERR_INVALID_PAGE);
    call.Check(rotate >= 0 && rotate <= 6, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    kRotations[rotate](docwin, page);
    return call.Finish(0);
}

int32_t IMPL_SetDocumentScrollBars(uint32_t docwinID, int32_t barFlags) {
    VN_IMPL_FRAME("SetDocumentScrollBars", "docwinID=%ld, barFlags=%d", long(docwinID), int(barFlags));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    // The unsigned cast tests both ends at once: -1 becomes 4294967295 and is refused, leaving 0
    // to 3.
    call.Check(uint32_t(barFlags) <= 3, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    return call.Finish(CSU_SetDocumentScrollBars(docwin, barFlags) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_SetPageScrollBars(uint32_t docwinID, uint32_t pageID, int32_t barFlags) {
    VN_IMPL_FRAME("SetPageScrollBars", "docwinID=%ld, pageID=%ld, barFlags=%d", long(docwinID), long(pageID),
                  int(barFlags));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* page = nullptr;
    // The page is looked up by both ids, so unlike in SetViewRotate a page id of 0 gets no special
    // handling here.
    if (!call.Failed()) page = call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE);
    call.Check(uint32_t(barFlags) <= 3, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    return call.Finish(CSU_SetPageScrollBars(docwin, page, barFlags) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_ChangeDetailLevel(uint32_t objectID, int32_t detaillevel) {
    VN_IMPL_FRAME("ChangeDetailLevel", "objectID=%ld, detaillevel=%d", long(objectID), int(detaillevel));
    // The level is tested before the window is looked up, so a bad level is reported even when the
    // id is bad too.
    if (call.Check(detaillevel >= 1 && detaillevel <= 5, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    call.Info("objectID=%ld, detaillevel=%d", long(objectID), int(detaillevel));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(objectID), VN_ERR_INVALID_DOCWIN);
    // Only formats with detail levels qualify, and the question needs a valid window.
    if (!call.Failed()) call.Check(FMT_IsDetalFormat(docwin) != 0, VN_ERR_INVALID_FORMAT);
    if (call.Failed()) return call.Result();
    CSU_ChangeDetailLevel(docwin, CurrentPage(docwin), detaillevel);
    API_TraceReturnValues(call.Label(), VX_HERE, "objectID=%ld, detaillevel=%d", long(objectID), int(detaillevel));
    return call.Finish(0);
}

int32_t IMPL_NewView(uint32_t docwinID, int16_t viewType, uint32_t* pNewDocwinID) {
    VN_IMPL_FRAME("NewView", "docwinID=%ld, viewType=%d, pNewDocwinID=%#lX", long(docwinID), int(viewType),
                  long(uintptr_t(pNewDocwinID)));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    // Safe to ask after a failed window lookup, since CurrentPage gives null for a null window.
    OBJ_Object* page = call.Need(CurrentPage(docwin), VN_ERR_INVALID_OBJECT);
    call.Check(viewType == 0 || viewType == 1, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    OBJ_Object* made = viewType == 0 ? CSL_WindowDuplicateDefault(docwin, page) : CSL_WindowDuplicateCopyView(docwin, page);
    // Id gives 0 when no window was made, so that is what the caller then receives.
    call.Out(pNewDocwinID, Id(made), "*pNewDocwinID=%ld");
    return call.Finish(0);
}

int32_t IMPL_NewExternalView(uint32_t docwinID, int16_t viewType, uint32_t newDocwinID, int32_t flags) {
    VN_IMPL_FRAME("NewExternalView", "docwinID=%ld, viewType=%d, newDocwinID=%ld, flags=%d", long(docwinID),
                  int(viewType), long(newDocwinID), int(flags));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* root = nullptr;
    if (!call.Failed()) {
        OBJ_Object* page = CurrentPage(docwin);
        // The root above the page is the document, the object whose references are counted below.
        root = call.Need(page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr, VN_ERR_INVALID_OBJECT);
    }
    call.Check(viewType == 0 || viewType == 1, VN_ERR_INVALID_PARAMETERS);
    // The second window must be another one: a window showing itself is refused.
    OBJ_Object* other = newDocwinID ? API_DocwinFromID(newDocwinID) : nullptr;
    call.Check(other && other != docwin, VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    // Only the two low flag bits are passed on: flags of 7 go as 3.
    if (int32_t(COM_NewExternalView(int32_t(Id(docwin)), int32_t(Id(other)), flags & 3)) < 0)
        return call.Finish(VN_ERR_FAILURE);
    if (viewType == 1) {
        // A window holds a reference on the document it shows: the second window takes one on
        // the first window's document and lets go of its own, else closing the first leaves it
        // on a freed page.
        OBJ_Object* before = CurrentPage(other);
        // Taken before the views are copied, since afterwards the second window no longer leads to
        // its former document.
        OBJ_Object* old = before ? OBJ_GetRootTrace(before, VX_HERE) : nullptr;
        DOC_CopyViews(root, docwin, other);
        OBJ_Object* after = CurrentPage(other);
        // References move only if the second window really ended up on another document. If both
        // windows already showed the same one, the counts must stay as they are.
        if (after != before && after && OBJ_GetRootTrace(after, VX_HERE) != old) {
            OBJ_AddReferenceTrace(root, VX_HERE);
            if (old) {
                // A count of 1 means the reference dropped next is the last, so the document
                // leaves the workspace while it still exists.
                if (OBJ_GetReferenceTrace(old, VX_HERE) <= 1) CFG_RemoveDocumentFromWorkspace(old, 0);
                OBJ_DestroyObjectTrace(old, VX_HERE);
            }
        }
    }
    return call.Finish(0);
}

namespace {

constexpr int32_t kViewMap = 24;
constexpr int32_t kLayerRect = 125;
constexpr int32_t kLayerKind = 106;

void Ordered(int32_t* a, int32_t* b) {
    if (*a > *b) std::swap(*a, *b);
}

} // namespace

int32_t IMPL_RotateLayer(uint32_t docwinID, uint32_t layerID, int32_t rotate) {
    VN_IMPL_FRAME("RotateLayer", "docwinID=%ld, layerID=%ld, rotate=%d", long(docwinID), long(layerID), int(rotate));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object* page = CurrentPage(docwin);
    // The window's own page is searched first, then the layer is looked up by id alone.
    OBJ_Object* layer = API_LayerOfPage(page, layerID);
    if (!layer) layer = API_LayerFromID(layerID);
    if (!layer) {
        // No layer to turn: nothing is touched.
        return call.Finish(rotate == 0 ? 0 : VN_ERR_INVALID_LAYER);
    }
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, layer, kViewMap));
    if (ISL_GetProperty(layer, kLayerKind) != DOC_LAYER_RASTER) {
        // The remainder keeps its sign: 5 gives 1 and -5 gives -1, a quarter turn back. Full turns
        // give 0 and change nothing.
        const int32_t r = rotate % 4;
        if (r == 0 || !map) return call.Finish(0);
        MPL_Rect mer{}, xwork{};
        MPL_GetMER(&mer, map);
        MPL_PAGEtoWORKtoXWORK(&mer, map, &xwork);
        // The layer turns about the middle of its map's rectangle, taken in extended work units.
        const MPL_Point centre{(xwork.x1 + xwork.x2) / 2, (xwork.y1 + xwork.y2) / 2};
        // The angle is in tenths of a degree, 900 to a quarter turn.
        CSL_LayerRotation(layer, &centre, r * 900);
        VIW_UpdateWindow(docwin, 1035);
        return call.Finish(0);
    }
    if (rotate == 0) return call.Finish(0);
    auto* rect = reinterpret_cast<MPL_Rect*>(ISL_GetProperty(layer, kLayerRect));
    if (!map || !rect) return call.Finish(VN_ERR_INVALID_LAYER);
    // A reference into the map, so the changes below take effect in place without a property call.
    MPL_Rect& comp = map->compRect;
    // Both shifts are worked out before comp moves, as each uses all four edges. For x 0 to 100
    // and y 0 to 60, dx is 20 and dy is -20.
    int32_t dx = (comp.x2 - comp.x1 - comp.y1 - comp.y2) / 2;
    int32_t dy = (comp.y2 - comp.x1 - comp.y1 - comp.x2) / 2;
    const bool odd = (rotate & 1) != 0;
    // The layer's own turn is its component rotation: the window's maps are made again from the
    // view's rotation at every update and leave that one alone, and the painter adds the two.
    int32_t& code = map->compRotation;
    if ((code & 1) && odd) dx = dx / -2, dy = dy / -2;
    if (odd) {
        comp.x1 += dx, comp.x2 += dx, comp.y1 += dy, comp.y2 += dy;
        // The map's origin moves by the same amounts as its rectangle, so the two keep their
        // relation.
        map->compX += dx, map->compY += dy;
    }
    // Adding 4 keeps the sum positive for turns backwards: code 1 with rotate -2 gives (1 - 2 + 4)
    // % 4 = 3. The mirror bit is carried over apart from the turn.
    code = ((code & 3) + rotate % 4 + 4) % 4 | (code & MPL_ROT_MIRROR);
    // Half turns keep width and height, so only odd quarter turns need a new page rectangle.
    if (odd) {
        const int32_t cx = (rect->x1 + rect->x2) / 2, cy = (rect->y1 + rect->y2) / 2;
        const int32_t hw = (rect->x2 - rect->x1) / 2, hh = (rect->y2 - rect->y1) / 2;
        // Half width and half height change places about a fixed centre: x 0 to 100 and y 0 to 60
        // become x 20 to 80 and y -20 to 80.
        MPL_Rect turned{cx - hh, cx + hh, cy - hw, cy + hw};
        // A rectangle whose y1 is above its y2 gives a negative half height, which would reverse
        // the new edges; they are put back in order before being stored.
        Ordered(&turned.x1, &turned.x2);
        Ordered(&turned.y1, &turned.y2);
        ISL_SetProperty(layer, kLayerRect, VXLPARAM(&turned));
        VDS_Func(docwin, VDS_WORK_RECT, page, 0);
    }
    DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
    VIW_UpdateWindow(docwin, 1035);
    return call.Finish(0);
}
