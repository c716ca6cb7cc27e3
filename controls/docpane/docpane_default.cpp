// IQuorelDoc: the members of the default interface that are its own; the others forward to
// the feature interfaces (generated forwarders).
#include "docpane_control.h"
#include "docpane_engine.h"
#include "vx/com.h"
#include "vx/doc.h"

namespace docpane {

#define DOC (owner_->State().document)

HRESULT DefaultPart::get_FirstPageID(int32_t* r) {
    DOCPANE_FRAME;
    if (!owner_->Active()) return S_FALSE;
    if (!r) return E_POINTER;
    *r = owner_->FirstPageID();
    return S_OK;
}

HRESULT DefaultPart::put_FirstPageID(int32_t) { return owner_->Active() ? S_OK : S_FALSE; }

HRESULT DefaultPart::get_RootID(int32_t* r) {
    DOCPANE_FRAME;
    if (!r) return E_POINTER;
    *r = int32_t(IdOf(DOC));
    return S_OK;
}

HRESULT DefaultPart::get_NewestObjectID(int32_t* r) {
    DOCPANE_FRAME;
    if (!owner_->Active()) return S_FALSE;
    if (!r) return E_POINTER;
    *r = int32_t(owner_->State().newestObjectId);
    return S_OK;
}

HRESULT DefaultPart::put_NewestObjectID(int32_t) { return owner_->Active() ? S_OK : S_FALSE; }

HRESULT DefaultPart::CloseDocument(VARIANT_BOOL save) {
    DOCPANE_FRAME;
    owner_->Alias(static_cast<IQuorelDoc*>(this));
    HRESULT hr = owner_->Contents()->CloseDocument(save);
    // A close that stopped early still lets go of the attribute document, unloaded, not lost.
    DocpaneState& s = owner_->State();
    if (s.attributeDocumentId) Engine().UnloadDocument(s.attributeDocumentId);
    s.attributeDocumentId = 0;
    s.attributeFileName.clear();
    return hr;
}

HRESULT DefaultPart::get_ErrorMessage(int16_t errorID, BSTR* r) {
    DOCPANE_FRAME;
    EngineErrorText(errorID, r);
    return S_OK;
}

namespace {
enum Extent { X1, Y1, X2, Y2 };
}

#define EXTENT(member, which)                                                                                          \
    HRESULT DefaultPart::member(int32_t id, int32_t units, double* r) {                                               \
        double v[4] = {};                                                                                              \
        HRESULT hr = owner_->Properties()->GetObjectExtents(id, units, &v[X1], &v[Y1], &v[X2], &v[Y2]);                \
        if (r) *r = v[which];                                                                                          \
        return hr;                                                                                                     \
    }
EXTENT(get_ObjectExtentX1, X1)
EXTENT(get_ObjectExtentX2, X2)
EXTENT(get_ObjectExtentY1, Y1)
EXTENT(get_ObjectExtentY2, Y2)

HRESULT DefaultPart::OpenFile(BSTR filename) {
    DOCPANE_FRAME;
    owner_->Alias(static_cast<IQuorelDoc*>(this));
    return owner_->Contents()->OpenFile(filename);
}

HRESULT DefaultPart::get_PageCalibrationScaleFactor(int32_t pageID, double* r) {
    double scale = 0;
    int32_t units = 0;
    VARIANT_BOOL set = 0;
    HRESULT hr = owner_->Properties()->GetPageCalibration(pageID, &scale, &units, &set);
    if (r) *r = scale;
    return hr;
}

HRESULT DefaultPart::get_PageCalibrationSet(int32_t pageID, VARIANT_BOOL* r) {
    double scale = 0;
    int32_t units = 0;
    VARIANT_BOOL set = 0;
    HRESULT hr = owner_->Properties()->GetPageCalibration(pageID, &scale, &units, &set);
    if (r) *r = set;
    return hr;
}

HRESULT DefaultPart::get_PageCalibrationUnits(int32_t pageID, int32_t* r) {
    double scale = 0;
    int32_t units = 0;
    VARIANT_BOOL set = 0;
    HRESULT hr = owner_->Properties()->GetPageCalibration(pageID, &scale, &units, &set);
    if (r) *r = units;
    return hr;
}

HRESULT DefaultPart::get_pageID(int16_t pageNumber, int32_t* r) {
    DOCPANE_FRAME;
    if (!owner_->Active()) return S_FALSE;
    if (!r) return E_POINTER;
    *r = 0;
    if (DOC && pageNumber > 0)
        *r = int32_t(IdOf(reinterpret_cast<OBJ_Object*>(DOC_Get(DOC, DOC_GET_PAGE_AT, pageNumber, 0))));
    return S_OK;
}

HRESULT DefaultPart::ControlInfo(Variant* info) {
    DOCPANE_FRAME;
    return vx::ctl::ControlInfo(info);
}

HRESULT DefaultPart::LoadMemoryDocument(Variant* data, int32_t* documentID) {
    DOCPANE_FRAME;
    return owner_->LoadMemoryDocument(data, documentID);
}

HRESULT DefaultPart::AboutBox() {
    DOCPANE_FRAME;
    if (owner_->Active()) vx::ctl::AboutBox();
    return S_OK;
}

IDocContents* DefaultPart::Serving_IDocContents() { return owner_->Contents(); }
IDocProperties* DefaultPart::Serving_IDocProperties() { return owner_->Properties(); }
IDocSave* DefaultPart::Serving_IDocSave() { return owner_->Save(); }
IFileProperties* DefaultPart::Serving_IFileProperties() { return owner_->FileProperties(); }
IPenMapping* DefaultPart::Serving_IPenMapping() { return owner_->PenMapping(); }

} // namespace docpane
