// Vector objects of an edit layer as clients see them: the walk by id, the count, the size of
// an object's description, and single style values in the API's and the engine's numbering.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vx/viw.h"
#include "vx/api.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/els.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/isl_hotspot.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/stubs.h"

#include "impl/api_attributes.h"
#include "impl/api_frame.h"
#include "impl/api_vector_util.h"

namespace {

constexpr int32_t kApiErrorMessage = 32892;
constexpr int32_t kMaxDescSize = 65535;

unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

int32_t ToAPI(int32_t attribute, int16_t engine, int16_t* api) {
    int32_t out = engine;
    API_AttributeValueToAPI(attribute, engine, &out);
    if (api) *api = int16_t(out);
    return 0;
}

int32_t ToEngine(int32_t attribute, int16_t api, int16_t* engine) {
    int32_t out = 0;
    const int32_t rc = API_ConvertAttributeValue(5, 1, attribute, api, &out);
    if (rc == 0 && engine) *engine = int16_t(out);
    return rc;
}

// The element's id, given a new one when it has none (0 when that fails).
int32_t IdOf(OBJ_Object* layer, EEL_OBJECT* e) {
    auto id = int32_t(ELS_Func(layer, ELS_GET_ID, 0, VXLPARAM(e)));
    if (id == 0) id = int32_t(ELS_Func(layer, ELS_SET_ID, 0, VXLPARAM(e)));
    return id;
}

EEL_OBJECT* ElementOf(OBJ_Object* layer, uint32_t id) {
    return reinterpret_cast<EEL_OBJECT*>(ELS_Func(layer, ELS_FIND_ID, VXLPARAM(id), 0));
}

size_t TextLength(const char* s) { return s ? strlen(s) : 0; }

} // namespace

#define VX_STYLE_PAIR(name, attribute)                                                                      \
    int32_t IMPL_##name##ToAPI(int16_t engineValue, int16_t* pApiValue) {                                   \
        return ToAPI(attribute, engineValue, pApiValue);                                                    \
    }                                                                                                       \
    int32_t IMPL_##name##ToEGF(int16_t apiValue, int16_t* pEngineValue) {                                   \
        return ToEngine(attribute, apiValue, pEngineValue);                                                 \
    }
VX_STYLE_PAIR(LineStyle, 2)
VX_STYLE_PAIR(RasterOp, 4)
VX_STYLE_PAIR(CapStyle, 7)
VX_STYLE_PAIR(DimensionStyle, 24)
VX_STYLE_PAIR(FillStyle, 3)
VX_STYLE_PAIR(JoinStyle, 8)
VX_STYLE_PAIR(Typeface, 16)
VX_STYLE_PAIR(Justification, 15)
VX_STYLE_PAIR(IconSize, 22)
#undef VX_STYLE_PAIR

int32_t API_VectorObjectType(int32_t elementType) {
    switch (elementType) {
    case 1: return 1;
    case 4: return 2;
    case 5: return 3;
    case 8: return 4;
    case 9: return 5;
    case 10: return 6;
    case 6: return 7;
    case 14: return 8;
    case 3: return 9;
    case 81: return 10;
    case 11: return 11;
    case 17: return 12;
    case 18: return 13;
    case 19: return 14;
    default: return 0;
    }
}

// The description's size; 0 for a type without one, and -1 when it would not fit the record's
// 16-bit size field.
int32_t API_VectorObjectDescSize(const EEL_OBJECT* e) {
    int64_t size = 0;
    switch (API_VectorObjectType(int32_t(e->type))) {
    case 1: size = 20 + int64_t(TextLength(e->u.group.name)); break;
    case 2: size = 96; break;
    case 3: size = 80; break;
    case 4:
    case 12:
    case 13:
    case 14: size = 56 + 16 * int64_t(e->u.polyline.pointCount); if (size < 72) size = 72; break;
    case 5:
    case 9:
    case 10: size = 64 + 16 * int64_t(e->u.polygon.pointCount); if (size < 80) size = 80; break;
    case 7:
    case 8: size = 88; break;
    case 6: size = 192 + int64_t(TextLength(e->u.text.text)); break;
    case 11: size = 200 + int64_t(TextLength(e->u.annotation.text)); break;
    default: return 0;
    }
    return size > kMaxDescSize ? -1 : int32_t(size);
}

int32_t IMPL_GetFirstVectorObjectID(uint32_t layerID, uint32_t* pVectorID) {
    VN_IMPL_FRAME("GetFirstVectorObjectID", "layerID=%lu, pVectorID=%#lX", (unsigned long)layerID, Ptr(pVectorID));
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    call.Check(pVectorID != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    EEL_OBJECT* e = nullptr;
    if (ISL_GetFirstVectorObject(layer, &e) != 0) return call.Finish(VN_ERR_INVALID_LAYER);
    if (!e) return call.Finish(VN_ERR_NO_MORE_OBJECTS);
    const int32_t id = IdOf(layer, e);
    if (id == 0) return call.Finish(VN_ERR_MEMORY);
    call.Out(pVectorID, uint32_t(id), "*pVectorID=%lu");
    return 0;
}

int32_t IMPL_GetNextVectorObjectID(uint32_t layerID, uint32_t vectorID, uint32_t* pNextVectorID) {
    VN_IMPL_FRAME("GetNextVectorObjectID", "layerID=%lu, vectorID=%lu, pNextVectorID=%#lX", (unsigned long)layerID,
                  (unsigned long)vectorID, Ptr(pNextVectorID));
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    EEL_OBJECT* current = layer ? call.Need(ElementOf(layer, vectorID), VN_ERR_INVALID_LAYER) : nullptr;
    call.Check(pNextVectorID != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    EEL_OBJECT* e = nullptr;
    if (ISL_GetNextVectorObject(layer, current, &e) != 0) return call.Finish(VN_ERR_INVALID_LAYER);
    if (!e) return call.Finish(VN_ERR_NO_MORE_OBJECTS);
    const int32_t id = IdOf(layer, e);
    if (id == 0) return call.Finish(VN_ERR_MEMORY);
    call.Out(pNextVectorID, uint32_t(id), "*pNextVectorID=%lu");
    return 0;
}

int32_t IMPL_GetVectorObjectCount(uint32_t layerID, int32_t* pCount) {
    VN_IMPL_FRAME("GetVectorObjectCount", "layerID=%lu, pCount=%#lX", (unsigned long)layerID, Ptr(pCount));
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    call.Check(pCount != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    int32_t count = 0;
    if (ISL_GetVectorObjectCount(layer, &count) != 0) return call.Finish(VN_ERR_INVALID_LAYER);
    call.Out(pCount, count, "*pCount=%ld");
    return 0;
}

int32_t IMPL_GetVectorObjectDescSize(uint32_t layerID, uint32_t vectorID, uint16_t* pDescSize) {
    VN_IMPL_FRAME("GetVectorObjectDescSize", "layerID=%lu, vectorID=%lu, pDescSize=%#lX", (unsigned long)layerID,
                  (unsigned long)vectorID, Ptr(pDescSize));
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    EEL_OBJECT* e = layer ? call.Need(ElementOf(layer, vectorID), VN_ERR_INVALID_OBJECT) : nullptr;
    call.Check(pDescSize != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    const int32_t size = API_VectorObjectDescSize(e);
    if (size == 0)
        MSG_LogMsg(0, kApiErrorMessage, "Unknown object type in _GetVectorObjectDescSize", int32_t(e->type));
    // A size beyond the 16-bit field is refused rather than wrapped.
    if (size <= 0) return call.Finish(VN_ERR_FAILURE);
    call.Out(pDescSize, uint16_t(size), "*pDescSize=%u");
    return 0;
}

namespace {

// One item of a group's member list as clients read it.
struct ListItem {
    uint32_t id;
    char name[40];
    uint32_t isGroup;
};
static_assert(sizeof(ListItem) == 48);

EEL_OBJECT* RootGroup(OBJ_Object* layer) {
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    return d ? d->root : nullptr;
}

} // namespace

int32_t IMPL_ListVectorObjects(uint32_t layerID, uint32_t vectorObjectID, void** ppList) {
    VN_IMPL_FRAME("ListVectorObjects", "layerID=%lu, vectorObjectID=%lu, ppList=%#lX", (unsigned long)layerID,
                  (unsigned long)vectorObjectID, Ptr(ppList));
    if (ppList) *ppList = nullptr;
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    call.Check(ppList != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    EEL_OBJECT* group = nullptr;
    if (vectorObjectID != 0) {
        group = ElementOf(layer, vectorObjectID);
        if (!group || group->type != EEL_TYPE_GROUP) return call.Finish(VN_ERR_INVALID_OBJECT);
    } else {
        group = RootGroup(layer);
        if (!group) return call.Finish(VN_ERR_INVALID_LAYER);
    }
    void* list = nullptr;
    for (EEL_OBJECT* m = group->u.group.first; m; m = m->next) {
        if (EEL_FLAG_DEL(m->flags)) continue;   // live members only
        ListItem item{};
        item.id = uint32_t(IdOf(layer, m));
        item.isGroup = m->type == EEL_TYPE_GROUP ? 1 : 0;
        if (item.isGroup) {
            if (m->u.group.name) snprintf(item.name, sizeof item.name, "%s", m->u.group.name);
        } else {
            snprintf(item.name, sizeof item.name, "%u", unsigned(m->type));
        }
        const int32_t at = LST_Count(list);
        if (LST_InsertItems(&list, int32_t(sizeof item), at, 1) != 0) {
            if (list) LST_DeleteItems(&list, int32_t(sizeof item), 0, LST_Count(list));
            return call.Finish(VN_ERR_MEMORY);
        }
        memcpy(static_cast<ListItem*>(list) + at, &item, sizeof item);
    }
    *ppList = list;
    return 0;
}

int32_t IMPL_DeleteVectorObject(uint32_t layerID, uint32_t vectorID) {
    VN_IMPL_FRAME("DeleteVectorObject", "layerID=%lu, vectorID=%lu", (unsigned long)layerID, (unsigned long)vectorID);
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    EEL_OBJECT* e = layer ? call.Need(ElementOf(layer, vectorID), VN_ERR_INVALID_OBJECT) : nullptr;
    if (call.Failed()) return call.Result();
    return call.Finish(ISL_RemoveVectorObject(layer, e) == 1 ? 0 : VN_ERR_FAILURE);
}

namespace {

constexpr int32_t kViewEditLayer = 18;
constexpr int32_t kViewRasterLayer = 19;

int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }

// A layer about to go is no window's active layer any more, so no window keeps it.
void ForgetActiveLayer(OBJ_Object* page, OBJ_Object* layer) {
    auto* list = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_VIEW_LIST, 0, 0));
    if (!list) return;
    for (int32_t i = 0, n = OBJ_ListGetCountTrace(list, VX_HERE); i < n; ++i) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(list, i, VX_HERE);
        for (int32_t slot : {kViewEditLayer, kViewRasterLayer})
            if (reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(v, page, slot)) == layer)
                ISL_SetViewProperty(v, page, slot, 0);
    }
    OBJ_DestroyObjectTrace(list, VX_HERE);
}

} // namespace

int32_t IMPL_DeleteObject(uint32_t objectID) {
    VN_IMPL_FRAME("DeleteObject", "objectID=%ld", long(objectID));
    OBJ_Object* o = call.Need(objectID ? OBJ_GetObjectFromIDTrace(objectID, VX_HERE) : nullptr, VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    const int32_t type = TypeOf(o);
    OBJ_Object* parentPage = nullptr;
    OBJ_Object* docwin = nullptr;
    if (type == OBJ_TYPE_PAGE || type == OBJ_TYPE_UNKNOWN) {
        if (!API_PageFromID(objectID)) return call.Finish(VN_ERR_INVALID_OBJECT);
        int16_t pages = 0;
        if (API_FirstDocwinOfDocument(&docwin, OBJ_GetRootTrace(o, VX_HERE)) != 0 ||
            IMPL_GetNumberPages(vx::api::ObjectID(docwin), &pages) != 0 || pages <= 1)
            return call.Finish(VN_ERR_INVALID_PAGE);
        // The window must not keep showing a page that is gone: it moves to a neighbour first.
        if (vx::api::CurrentPageOf(docwin) == o) {
            auto* other = reinterpret_cast<OBJ_Object*>(DOC_Get(o, DOC_GET_NEXT_PAGE, 0, 0));
            if (!other) other = reinterpret_cast<OBJ_Object*>(DOC_Get(o, DOC_GET_PREV_PAGE, 0, 0));
            if (!other || IMPL_GotoPageID(vx::api::ObjectID(docwin), vx::api::ObjectID(other)) != 0 ||
                vx::api::CurrentPageOf(docwin) == o)
                return call.Finish(VN_ERR_FAILURE);
        }
    } else if (type == OBJ_TYPE_LAYER) {
        parentPage = OBJ_GetParentTrace(o, VX_HERE);
        if (parentPage) ForgetActiveLayer(parentPage, o);
    } else {
        return call.Finish(VN_ERR_INVALID_OBJECT);
    }
    if (!OBJ_RemoveObjectTrace(o, VX_HERE)) {
        call.Info("Failed removing object: %#lX", (unsigned long)objectID);
        return call.Finish(VN_ERR_FAILURE);
    }
    if (OBJ_DestroyObjectTrace(o, VX_HERE) != 0) return call.Finish(VN_ERR_FAILURE);
    if (OBJ_Object* active = API_DocwinFromID(0)) {
        VIW_UpdateWindow(active, 0);   // the caption follows the page count
        if (parentPage) CSL_ViewRefresh(active, parentPage, 1);
    }
    return 0;
}

namespace {
constexpr int32_t kWindowHandle = 109;
constexpr int32_t kSelectTool = 19;
} // namespace

int32_t IMPL_SelectVectorObject(uint32_t LayerID, uint32_t VectorObjectID, int32_t ToSelect) {
    VN_IMPL_FRAME("SelectVectorObject", "LayerID=%lu, VectorObjectID=%lu, ToSelect=%d", (unsigned long)LayerID,
                  (unsigned long)VectorObjectID, int(ToSelect));
    OBJ_Object* layer = call.Need(API_LayerFromID(LayerID), VN_ERR_INVALID_LAYER);
    EEL_OBJECT* e = layer ? call.Need(ElementOf(layer, VectorObjectID), VN_ERR_INVALID_OBJECT) : nullptr;
    if (call.Failed()) return call.Result();
    OBJ_Object* page = OBJ_GetParentTrace(layer, VX_HERE);
    OBJ_Object* docwin = nullptr;
    if (!page || API_FirstDocwinOfDocument(&docwin, OBJ_GetRootTrace(page, VX_HERE)) != 0)
        return call.Finish(VN_ERR_INVALID_OBJECT);
    if (vx::api::CurrentPageOf(docwin) != page) return call.Finish(VN_ERR_INVALID_LAYER);
    const uint32_t docwinID = vx::api::ObjectID(docwin);
    int32_t tool = 0;
    if (IMPL_GetActiveTool(&tool, docwinID, 0) != 0 || tool != kSelectTool) IMPL_SetActiveTool(docwinID, 0, kSelectTool);
    const bool selected = EEL_FLAG_SEL(e->flags) != 0;
    if ((ToSelect != 0) == selected) return 0;
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = VXHANDLE(ISL_GetProperty(docwin, kWindowHandle));
    EDT_highlightSelectedObjectsFrame(&gui, layer);
    if (ToSelect) {
        EEL_SelectObject(layer, e);
        API_NotifySelectObject(docwin, layer, e);
    } else {
        EEL_DeselectObject(layer, e);
    }
    EDT_highlightObject(&gui, layer, e);
    EDT_highlightSelectedObjectsFrame(&gui, layer);
    COM_UI_Refresh(docwin);
    return 0;
}
