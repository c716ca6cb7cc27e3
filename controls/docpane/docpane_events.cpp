// IDocEvents: fired by the control's own members and by the exports the core calls when a
// page, layer or hotspot of a document that a document control owns comes or goes.
#include "docpane_control.h"
#include "docpane_exports.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/mpl.h"

namespace docpane {

// Turns the core's notices about pages, layers and hotspots into events on the control that owns
// the document. Each C entry casts its pointer-sized arguments to objects, looks up the control
// through the owner property on the object's root, and calls the matching Fire member, which packs
// the values into variants for Events(). When no control is found nothing is fired, and the entry
// still returns 0, so the core cannot tell the two cases apart.
void CDocpane::FireDeletePage(int32_t pageId, int16_t pageNumber) {
    Events().Fire(IDocEvents_Id::DeletePage, {Variant::I4(pageId), Variant::I2(pageNumber)});
}

void CDocpane::FireDeleteLayer(int32_t pageId, int32_t layerId, int16_t pageNumber, int16_t layerNumber) {
    Events().Fire(IDocEvents_Id::DeleteLayer,
                  {Variant::I4(pageId), Variant::I4(layerId), Variant::I2(pageNumber), Variant::I2(layerNumber)});
}

void CDocpane::FireNewLayer(int32_t pageId, int32_t layerId) {
    Events().Fire(IDocEvents_Id::NewLayer, {Variant::I4(pageId), Variant::I4(layerId)});
}

void CDocpane::FireNewPage(int32_t pageId, int16_t pageNumber) {
    Events().Fire(IDocEvents_Id::NewPage, {Variant::I4(pageId), Variant::I2(pageNumber)});
}

// The dispatch id picks the event, so placed and deleted hotspots share this path. A null id or
// data text travels as a null BSTR, which automation reads as an empty string.
void CDocpane::FireHotspot(DISPID dispid, int32_t layerId, double x, double y, const char* id, const char* data) {
    Events().Fire(dispid, {Variant::I4(layerId), Variant::R8(x), Variant::R8(y),
                           Variant::OwnBstr(id ? NewBstr(id) : nullptr),
                           Variant::OwnBstr(data ? NewBstr(data) : nullptr)});
}

namespace {

// The live control that owns the object's document, or null.
CDocpane* OwnerOf(OBJ_Object* object) {
    if (!object) return nullptr;
    // The owner is set on the document's root, so a page or layer is traced up to it first. The
    // property holds a token, not a pointer, and FromToken looks it up; callers must test the
    // result for null.
    OBJ_Object* root = OBJ_GetRootTrace(object, __FILE__, __LINE__);
    return root ? CDocpane::FromToken(uintptr_t(ISL_GetProperty(root, DOC_PROP_OWNER))) : nullptr;
}

// Cut to 16 bits, the width the events carry; a null page counts as number 0.
int16_t PageNumber(OBJ_Object* page) { return page ? int16_t(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0)) : 0; }

// Shared body of the two hotspot entries. The point is converted before anything is fired, so a
// null point, a layer without an owning control or a failed conversion ends quietly with no event.
void Hotspot(DISPID dispid, VXLPARAM docwin, VXLPARAM layer, VXLPARAM point, VXLPARAM id, VXLPARAM data) {
    auto* l = reinterpret_cast<OBJ_Object*>(layer);
    auto* p = reinterpret_cast<const MPL_Point*>(point);
    CDocpane* c = OwnerOf(l);
    if (!c || !p) return;
    double x = 0, y = 0;
    if (IUTL_CalculateHotspotEventPoint(&x, &y, reinterpret_cast<OBJ_Object*>(docwin), l, p->x, p->y, 1) != 0) return;
    DOCPANE_FRAME;
    c->FireHotspot(dispid, int32_t(IdOf(l)), x, y, reinterpret_cast<const char*>(id),
                   reinterpret_cast<const char*>(data));
}

} // namespace

} // namespace docpane

using namespace docpane;

extern "C" {

int32_t iDOCPANE_FireDeleteLayer(VXLPARAM page, VXLPARAM layer) {
    auto* p = reinterpret_cast<OBJ_Object*>(page);
    auto* l = reinterpret_cast<OBJ_Object*>(layer);
    // The page leads to the owner when there is one; the layer stands in for it when the page is
    // null, and the page number sent is then 0.
    if (CDocpane* c = OwnerOf(p ? p : l)) {
        DOCPANE_FRAME;
        c->FireDeleteLayer(int32_t(IdOf(p)), int32_t(IdOf(l)), PageNumber(p),
                           int16_t(l ? OBJ_GetChildNumTrace(l, __FILE__, __LINE__) : 0));
    }
    return 0;
}

int32_t iDOCPANE_FireDeletePage(VXLPARAM page) {
    auto* p = reinterpret_cast<OBJ_Object*>(page);
    if (CDocpane* c = OwnerOf(p)) {
        DOCPANE_FRAME;
        c->FireDeletePage(int32_t(IdOf(p)), PageNumber(p));
    }
    return 0;
}

int32_t iDOCPANE_FireNewLayer(VXLPARAM page, VXLPARAM layer) {
    auto* p = reinterpret_cast<OBJ_Object*>(page);
    // Either object can lead to the control, so a layer reported without its page still raises the
    // event.
    if (CDocpane* c = OwnerOf(p ? p : reinterpret_cast<OBJ_Object*>(layer))) {
        DOCPANE_FRAME;
        c->FireNewLayer(int32_t(IdOf(p)), int32_t(IdOf(reinterpret_cast<OBJ_Object*>(layer))));
    }
    return 0;
}

int32_t iDOCPANE_FireNewPage(VXLPARAM page) {
    auto* p = reinterpret_cast<OBJ_Object*>(page);
    if (CDocpane* c = OwnerOf(p)) {
        DOCPANE_FRAME;
        c->FireNewPage(int32_t(IdOf(p)), PageNumber(p));
    }
    return 0;
}

int32_t iDOCPANE_FireHotspotPlaced(VXLPARAM docwin, VXLPARAM layer,
                                                                         VXLPARAM point, VXLPARAM id, VXLPARAM data) {
    Hotspot(IDocEvents_Id::HotspotPlaced, docwin, layer, point, id, data);
    return 0;
}

int32_t iDOCPANE_FireHotspotDeleted(VXLPARAM docwin, VXLPARAM layer,
                                                                          VXLPARAM point, VXLPARAM id, VXLPARAM data) {
    Hotspot(IDocEvents_Id::HotspotDeleted, docwin, layer, point, id, data);
    return 0;
}

} // extern "C"
