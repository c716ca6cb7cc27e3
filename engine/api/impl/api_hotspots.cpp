// Hotspots for clients: groups of an edit layer found by their id, changed, activated,
// moved through a byte buffer in the engine's own vector file, and drawn anew from the tool
// defaults at proportional coordinates of a window's page.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vx/api.h"
#include "vx/api_notify.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/els.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/isl_hotspot.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"
#include "impl/api_units.h"
#include "impl/api_vector_util.h"

using vx::api::PtrArg;

namespace {

constexpr int32_t kMaxBlob = 65535;
constexpr uint32_t kHotspotMarker = 96;

bool Named(const char* s) { return s && *s; }

EEL_MEAS Meas(const CFG_Measure& m) { return EEL_MEAS{uint32_t(m.unit), 0, m.value}; }

const CFG_ToolSettings* Tools() { return static_cast<const CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0)); }

void LineFrom(EEL_LineParms& l, const CFG_ToolStroke& s) {
    l.width = Meas(s.thickness);
    l.colour = s.colour;
    l.lineStyle = uint32_t(s.lineStyle);
    l.lineFlags = s.style;
}

void AreaFrom(EEL_AreaParms& a, const CFG_ToolShape& s) {
    a.width = Meas(s.thickness);
    a.lineColour = s.lineColour;
    a.fillColour = s.fillColour;
    a.lineStyle = uint32_t(s.lineStyle);
    a.areaFlags = s.fill;
}

// The common checks of the id-based calls.
OBJ_Object* HotspotLayer(vx::api::Call& call, uint32_t layerID, const char* id) {
    call.Check(Named(id), VN_ERR_INVALID_PARAMETERS);
    return call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_OBJECT);
}

} // namespace

int32_t IMPL_ActivateAllHotspots(uint32_t docwinID, uint32_t layerID) {
    VN_IMPL_FRAME("ActivateAllHotspots", "docwinID=%ld, layerID=%ld", long(docwinID), long(layerID));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    API_NotifyHotspotActivated(docwin, layer, nullptr, "VXBegin Hotspot List", nullptr);
    const int32_t count = ISL_ActivateAllHotspots(docwin, layer);
    API_NotifyHotspotActivated(docwin, layer, nullptr, "VXEnd Hotspot List", nullptr);
    return call.Finish(count < 1 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_ActivateHotspot(uint32_t docwinID, uint32_t layerID, const char* hotspotID) {
    VN_IMPL_FRAME("ActivateHotspot", "docwinID=%ld, layerID=%ld, hotspotID=%s", long(docwinID), long(layerID),
                  hotspotID ? hotspotID : "");
    call.Check(Named(hotspotID), VN_ERR_INVALID_PARAMETERS);
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_OBJECT);
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    return call.Finish(ISL_ActivateHotspot(docwin, layer, hotspotID) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_DeleteHotspot(uint32_t layerID, const char* hotspotID) {
    VN_IMPL_FRAME("DeleteHotspot", "layerID=%ld, hotspotID=%s", long(layerID), hotspotID ? hotspotID : "");
    OBJ_Object* layer = HotspotLayer(call, layerID, hotspotID);
    if (call.Failed()) return call.Result();
    return call.Finish(ISL_DestroyHotspot(layer, hotspotID) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_SetHotspotData(uint32_t layerID, const char* hotspotID, const char* newData) {
    VN_IMPL_FRAME("SetHotspotData", "layerID=%ld, hotspotID=%s, newData=%s", long(layerID), hotspotID ? hotspotID : "",
                  newData ? newData : "");
    OBJ_Object* layer = HotspotLayer(call, layerID, hotspotID);
    call.Check(Named(newData), VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    return call.Finish(ISL_SetHotspotData(layer, hotspotID, newData) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_GetHotspotData(uint32_t layerID, const char* hotspotID, const char** pData) {
    VN_IMPL_FRAME("GetHotspotData", "layerID=%ld, hotspotID=%s, pData=%#lX", long(layerID), hotspotID ? hotspotID : "",
                  PtrArg(pData));
    if (pData) *pData = nullptr;
    OBJ_Object* layer = HotspotLayer(call, layerID, hotspotID);
    call.Check(pData != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    const char* data = nullptr;
    if (ISL_GetHotspotData(layer, hotspotID, &data) != 0 || !data) return call.Finish(VN_ERR_FAILURE);
    *pData = data;
    return 0;
}

int32_t IMPL_SetHotspotIcon(uint32_t layerID, const char* hotspotID, int16_t iconNumber) {
    VN_IMPL_FRAME("SetHotspotIcon", "layerID=%ld, hotspotID=%s, iconNumber=%d", long(layerID),
                  hotspotID ? hotspotID : "", int(iconNumber));
    OBJ_Object* layer = HotspotLayer(call, layerID, hotspotID);
    call.Check(iconNumber >= 1 && iconNumber <= 130, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    return call.Finish(ISL_SetHotspotIconNumber(layer, hotspotID, iconNumber) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_SetHotspotID(uint32_t layerID, const char* hotspotID, const char* newID) {
    VN_IMPL_FRAME("SetHotspotID", "layerID=%ld, hotspotID=%s, newID=%s", long(layerID), hotspotID ? hotspotID : "",
                  newID ? newID : "");
    OBJ_Object* layer = HotspotLayer(call, layerID, hotspotID);
    call.Check(Named(newID), VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    return call.Finish(ISL_SetHotspotID(layer, hotspotID, newID) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_SetHotspotResourceID(int16_t hotspotNum, int16_t newID) {
    VN_IMPL_FRAME("SetHotspotResourceID", "hotspotNum=%d, newID=%d", int(hotspotNum), int(newID));
    if (call.Check(hotspotNum >= 1 && hotspotNum <= 130, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    CFG_SetHotspotResourceID(hotspotNum, uint32_t(uint16_t(newID)));
    return 0;
}

int32_t IMPL_GetHotspotBLOB(uint32_t layerID, const char* hotspotID, uint16_t dataLen, void* pBLOB,
                            uint16_t* pNumBytes) {
    VN_IMPL_FRAME("GetHotspotBLOB", "layerID=%ld, hotspotID=%s, dataLen=%u, pBLOB=%#lX, pNumBytes=%#lX",
                  long(layerID), hotspotID ? hotspotID : "", unsigned(dataLen), PtrArg(pBLOB), PtrArg(pNumBytes));
    OBJ_Object* layer = call.Need(layerID ? OBJ_GetObjectFromIDTrace(layerID, VX_HERE) : nullptr, VN_ERR_INVALID_LAYER);
    call.Check(Named(hotspotID) && pNumBytes != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    EEL_OBJECT* group = ISL_GetHotspotGroup(layer, hotspotID);
    if (!group) return call.Finish(VN_ERR_INVALID_PARAMETERS);
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* handle = nullptr;
    if (!storage) return call.Finish(VN_ERR_MEMORY);
    if (FLR_Open(storage, FLR_READWRITE | FLR_RANDOM, &handle) != 0 || !handle) {
        FLR_Close(storage);  // a release; the destructor runs at the last one
        return call.Finish(VN_ERR_MEMORY);
    }
    EFL_WriteObject(layer, group, handle, "BLOB", "BLOB");
    int32_t high = 0;
    const int32_t end = FLR_Seek(handle, 0, &high, FLR_SEEK_END);
    int32_t rc = 0;
    // Beyond the 16-bit count: refused with the size asked, never a wrapped count.
    if (end < 0 || high != 0 || end > kMaxBlob) {
        *pNumBytes = uint16_t(kMaxBlob);
        rc = VN_ERR_FAILURE;
    } else {
        *pNumBytes = uint16_t(end);
        if (end > dataLen) {
            rc = VN_ERR_FAILURE;
        } else if (end > 0) {
            high = 0;
            FLR_Seek(handle, 0, &high, FLR_SEEK_SET);
            if (!pBLOB || FLR_Read(handle, pBLOB, end) != end) rc = VN_ERR_FAILURE;
        }
    }
    FLR_Close(handle);
    FLR_Close(storage);  // a release; the destructor runs at the last one
    call.Info("*pNumBytes=%u", unsigned(*pNumBytes));
    return call.Finish(rc);
}

int32_t IMPL_PlaceHotspotBLOB(uint32_t layerID, uint16_t blobLen, const void* pBLOB) {
    VN_IMPL_FRAME("PlaceHotspotBLOB", "layerID=%ld, blobLen=%u, pBLOB=%#lX", long(layerID), unsigned(blobLen),
                  PtrArg(pBLOB));
    OBJ_Object* layer = call.Need(vx::api::EditLayerFromID(layerID), VN_ERR_INVALID_LAYER);
    call.Check(pBLOB != nullptr || blobLen == 0, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* handle = nullptr;
    if (!storage) return call.Finish(VN_ERR_MEMORY);
    if (FLR_Open(storage, FLR_READWRITE | FLR_RANDOM, &handle) != 0 || !handle ||
        (blobLen && FLR_Write(handle, pBLOB, blobLen) != blobLen)) {
        if (handle) FLR_Close(handle);
        FLR_Close(storage);  // a release; the destructor runs at the last one
        return call.Finish(VN_ERR_MEMORY);
    }
    int32_t high = 0;
    FLR_Seek(handle, 0, &high, FLR_SEEK_SET);
    const int32_t rc = EFL_ReadVXFile(layer, handle);
    FLR_Close(handle);
    FLR_Close(storage);  // a release; the destructor runs at the last one
    if (rc < 0) return call.Finish(VN_ERR_FAILURE);
    if (OBJ_Object* page = OBJ_GetParentTrace(layer, VX_HERE)) DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
    return 0;
}

int32_t IMPL_PlaceHotspot(uint32_t docwinID, int16_t objectType, const char* pHotspotID, const char* pData,
                          int16_t unitType, int32_t p1, int32_t p2, int32_t p3, int32_t p4) {
    VN_IMPL_FRAME("PlaceHotspot",
                  "docwinID=%ld, objectType=%d, pHotspotID=%#lX, pData=%#lX, unitType=%d, p1=%ld, p2=%ld, p3=%ld, p4=%ld",
                  long(docwinID), int(objectType), PtrArg(pHotspotID), PtrArg(pData), int(unitType), long(p1),
                  long(p2), long(p3), long(p4));
    const CFG_ToolSettings* tools = Tools();
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object *page = nullptr, *layer = nullptr;
    if (const int32_t rc = vx::api::ShownEditLayer(docwin, &page, &layer)) return call.Finish(rc);
    if (call.Check(pHotspotID != nullptr, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    call.Info("pHotspotID=%s", pHotspotID);
    MPL_Rect basis{};
    if (!tools || !vx::api::PageBasis(docwin, page, layer, &basis)) return call.Finish(VN_ERR_FAILURE);
    int32_t a[2] = {0, 0}, b[2] = {0, 0}, origin[2] = {0, 0};
    if (IUTL_ProportionalToXWork(&basis, unitType, p1, p2, a) != 0 ||
        IUTL_ProportionalToXWork(&basis, unitType, 0, 0, origin) != 0)
        return call.Finish(VN_ERR_FAILURE);
    EEL_OBJECT* e = nullptr;
    switch (objectType) {
    case 4:   // line
    case 5:   // box
        if (IUTL_ProportionalToXWork(&basis, unitType, p3, p4, b) != 0) return call.Finish(VN_ERR_FAILURE);
        if (objectType == 4) {
            e = vx::api::NewToolElement(docwin, page, layer, ISL_TOOL_LINE, EEL_TYPE_LINE);
            if (e) {
                e->u.line.start = {a[0], a[1]};
                e->u.line.end = {b[0], b[1]};
                LineFrom(e->u.line.line, tools->line);
            }
        } else {
            e = vx::api::NewToolElement(docwin, page, layer, ISL_TOOL_BOX, EEL_TYPE_BOX);
            if (e && !vx::api::SetBoxPoints(e, a[0], a[1], b[0], b[1])) EEL_DestroyObject(e), e = nullptr;
            if (e) {
                AreaFrom(e->u.polygon.area, tools->box);
                e->u.polygon.hatchStyle = uint32_t(tools->box.hatchStyle);
            }
        }
        break;
    case 6:   // circle: the radius from the x distance of (p3, p3)
    case 7: { // ellipse
        if (IUTL_ProportionalToXWork(&basis, unitType, p3, objectType == 6 ? p3 : p4, b) != 0)
            return call.Finish(VN_ERR_FAILURE);
        const int32_t rx = std::abs(b[0] - origin[0]);
        const int32_t ry = objectType == 6 ? rx : std::abs(b[1] - origin[1]);
        const CFG_ToolShape& shape = objectType == 6 ? tools->circle : tools->ellipse;
        e = vx::api::NewToolElement(docwin, page, layer, ISL_TOOL_ELLIPSE, objectType == 6 ? EEL_TYPE_CIRCLE
                                                                                         : EEL_TYPE_ELLIPSE);
        if (e) {
            e->u.ellipse.centre = {a[0], a[1]};
            e->u.ellipse.corner = {a[0] + rx, a[1] + ry};
            AreaFrom(e->u.ellipse.area, shape);
            e->u.ellipse.hatchStyle = uint32_t(shape.hatchStyle);
        }
        break;
    }
    case 30: { // icon
        const int32_t icon = p3 & 0xFFFF;
        if (icon < 1 || icon > 100) return call.Finish(VN_ERR_INVALID_PARAMETERS);
        // The icon tool has no permission of its own: the layer must take icons.
        if (EDT_CheckPermsByObject(docwin, page, layer, int32_t(EEL_CLASS_ICON), 1))
            e = EEL_AllocObject(EEL_CLASS_ICON);
        if (e) {
            e->u.icon.anchor = {a[0], a[1]};
            e->u.icon.iconValue = uint16_t(icon);
        }
        break;
    }
    default: return call.Finish(VN_ERR_INVALID_PARAMETERS);
    }
    if (!e) return call.Finish(VN_ERR_FAILURE);
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    EEL_CalcObjectMer(map, e);
    char* id = vx::api::CopyText(pHotspotID);
    if (!id) {
        EEL_DestroyObject(e);
        return call.Finish(VN_ERR_MEMORY);
    }
    EEL_OBJECT* hot = ISL_ConvertObjectToHotspot(e, id, pData);
    RMM_Free(id);
    if (!hot) {
        EEL_DestroyObject(e);
        return call.Finish(VN_ERR_FAILURE);
    }
    if (!ISL_AppendVectorObject(layer, hot)) {
        EEL_DestroyObject(hot);
        return call.Finish(VN_ERR_FAILURE);
    }
    vx::api::RefreshDisplayRect(docwin);
    IMPL_Refresh(docwinID);
    return 0;
}

int32_t IMPL_ConvertHotspotIDToVectorObjectID(uint32_t layerID, const char* hotspotID, int32_t vectorObjectID,
                                              uint32_t* pVectorObjectID) {
    if (pVectorObjectID) *pVectorObjectID = 0;
    OBJ_Object* layer = layerID ? OBJ_GetObjectFromIDTrace(layerID, VX_HERE) : nullptr;
    if (!layer) return VN_ERR_INVALID_LAYER;
    if (!Named(hotspotID) || !pVectorObjectID) return VN_ERR_FAILURE;
    EEL_OBJECT* group = ISL_GetHotspotGroup(layer, hotspotID);
    if (vectorObjectID != -1) {
        EEL_OBJECT* wanted = vx::api::ElementOfID(layer, uint32_t(vectorObjectID));
        if (!wanted || !group) return VN_ERR_FAILURE;
        // The hint picks one of several groups with the id: the walk must reach it.
        EEL_OBJECT* g = group;
        while (g && g != wanted) g = g->next;
        if (!g) return VN_ERR_FAILURE;
        group = g;
    }
    if (!group || group->type != EEL_TYPE_GROUP) return VN_ERR_FAILURE;
    EEL_OBJECT* m = group->u.group.first;
    while (m && EEL_FLAG_DEL(m->flags)) m = m->next;
    if (m && m->type == kHotspotMarker) {
        m = m->next;
        while (m && EEL_FLAG_DEL(m->flags)) m = m->next;
    }
    if (!m) return VN_ERR_FAILURE;
    const int32_t id = vx::api::IdOfElement(layer, m);
    if (id == 0) return VN_ERR_FAILURE;
    *pVectorObjectID = uint32_t(id);
    return 0;
}

int32_t IMPL_ConvertVectorObjectIDToHotspotID(uint32_t layerID, uint32_t vectorObjectID, char* pHotspotID) {
    OBJ_Object* layer = layerID ? OBJ_GetObjectFromIDTrace(layerID, VX_HERE) : nullptr;
    if (!layer) return VN_ERR_INVALID_LAYER;
    EEL_OBJECT* e = vx::api::ElementOfID(layer, vectorObjectID);
    EEL_OBJECT* group = e ? EEL_GetParent(e) : nullptr;
    if (!pHotspotID || !group || group->type != EEL_TYPE_GROUP || !EEL_GROUP_HOT(group->u.group.groupFlags) ||
        !group->u.group.name)
        return VN_ERR_FAILURE;
    // An id is at most 40 characters: no more are copied, whatever the group holds.
    const size_t n = strnlen(group->u.group.name, ISL_HOTSPOT_ID_MAX);
    memcpy(pHotspotID, group->u.group.name, n);
    pHotspotID[n] = 0;
    return 0;
}
