// The document control: one control object with its default interface, five feature
// interfaces nested in it, safety options and error information support, owning at most one
// engine document. Process-wide: the count of live controls, the registry of live controls
// whose tokens the engine holds as owner property 148, and the view list.
#pragma once

#include <cstdint>
#include <string>

#include "ctl_support.h"
#include "docpane.h"
#include "os/activex.h"
#include "vx/com.h"
#include "vx/obj.h"

namespace docpane {

using namespace os::com;
using namespace quoreldoc;

// The controls' shared routines the document control calls.
using vx::ctl::CommandAvailability;
using vx::ctl::ControlInfo;
using vx::ctl::DefaultObject;
using vx::ctl::EngineErrorText;
using vx::ctl::IdOf;
using vx::ctl::MapCommandResult;
using vx::ctl::MapEngineResult;
using vx::ctl::NewBstr;
using vx::ctl::NewBstrFileNameOrNull;
using vx::ctl::NewBstrOrNull;
using vx::ctl::ObjectOf;
using vx::ctl::SetEngineErrorInfo;
using vx::ctl::SingleChildObject;
using vx::ctl::ToNarrow;
using vx::ctl::ToNarrowFileName;
using vx::ctl::TypeOf;

class CDocpane;
// The control's own unknown, to which its nested interfaces hand their IUnknown members.
IUnknown* ControllingOf(CDocpane* control);

// A feature interface of the control: its IUnknown members are the control's.
template <class Base>
using PartOf = os::com::DelegatingUnknown<Base, CDocpane, &ControllingOf>;

// The IDispatch half of IDocProperties and IDocSave answers S_FALSE while the control is
// inactive; the others do not check.
template <class I>
class CheckedDispatch : public LibDispatch<I> {
protected:
    virtual bool Active() const = 0;

public:
    HRESULT GetTypeInfoCount(uint32_t* n) override { return Active() ? LibDispatch<I>::GetTypeInfoCount(n) : S_FALSE; }
    HRESULT GetTypeInfo(uint32_t i, LCID l, ITypeInfo** out) override {
        return Active() ? LibDispatch<I>::GetTypeInfo(i, l, out) : S_FALSE;
    }
    HRESULT GetIDsOfNames(const IID& r, const OLECHAR* const* n, uint32_t c, LCID l, DISPID* ids) override {
        return Active() ? LibDispatch<I>::GetIDsOfNames(r, n, c, l, ids) : S_FALSE;
    }
    HRESULT Invoke(DISPID id, const IID& r, LCID l, uint16_t f, DispParams* p, Variant* res, ExcepInfo* e,
                   uint32_t* a) override {
        return Active() ? LibDispatch<I>::Invoke(id, r, l, f, p, res, e, a) : S_FALSE;
    }
};

class ContentsPart final : public PartOf<LibDispatch<IDocContents>> {
public:
    explicit ContentsPart(CDocpane* owner) : DelegatingUnknown(owner) {}
    HRESULT CloseDocument(VARIANT_BOOL save) override;
    HRESULT ConsolidateLayersDialog(int32_t pageID) override;
    HRESULT DeleteObject(int32_t docObjectID) override;
    HRESULT get_FirstPageID(int32_t* r) override;
    HRESULT FlushDownloadDirectory() override;
    HRESULT ImportLayer(int32_t docObjectID, int16_t location, BSTR filename) override;
    HRESULT ImportLayerDialog(int32_t pageID) override;
    HRESULT ImportPage(int32_t parentID, int32_t pageID, int32_t relFlag, BSTR pageTitle, BSTR filename) override;
    HRESULT ImportPageDialog(int32_t pageID, int32_t relFlag) override;
    HRESULT get_ImportPageDialogAvailability(int32_t* r) override;
    HRESULT InternetFileDownload(BSTR server, BSTR user, BSTR password, int16_t port, BSTR remote) override;
    HRESULT InternetFileUpload(BSTR server, BSTR user, BSTR password, int16_t port, BSTR local, BSTR remote) override;
    HRESULT get_layerID(int32_t pageID, int16_t layerNumber, int32_t* r) override;
    HRESULT NewDocument() override;
    HRESULT get_NewestObjectID(int32_t* r) override;
    HRESULT NewLayer(int32_t pageID, int32_t layerType) override;
    HRESULT NewPage(int32_t parentID, int32_t relPageID, int32_t relFlag, BSTR pageTitle) override;
    HRESULT NewSection(int32_t parentID, int32_t relPageID, int32_t relFlag, BSTR pageTitle) override;
    HRESULT get_NumberOfLayers(int32_t pageID, int16_t* r) override;
    HRESULT get_NumberOfPages(int16_t* r) override;
    HRESULT OpenFile(BSTR filename) override;
    HRESULT get_pageID(int16_t pageNumber, int32_t* r) override;
    HRESULT get_parentID(int32_t childID, int32_t* r) override;
    HRESULT RemoveLayerDialog(int32_t pageID) override;
    HRESULT RemovePageDialog() override;
    HRESULT ReorderLayers(int32_t layerID, int16_t layerPosition) override;
    HRESULT ReorderLayersDialog(int32_t pageID) override;
    HRESULT ReorderPages(int32_t pageToMoveID, int32_t pageBesideID, int32_t relFlag) override;
    HRESULT ReorderPagesDialog() override;
    HRESULT ReplacePageDialog(int32_t pageID) override;
    HRESULT get_RootID(int32_t* r) override;
    HRESULT Unload(int32_t objID) override;
    HRESULT get_ConsolidateLayersDlgAvailability(int32_t pageID, int32_t* r) override;
    HRESULT InsertDocument(int32_t newPageID) override;
    HRESULT get_ImportLayerDialogAvailability(int32_t pageID, int32_t* r) override;
    HRESULT get_RemoveLayerDialogAvailability(int32_t pageID, int32_t* r) override;
    HRESULT get_RemovePageDialogAvailability(int32_t* r) override;
    HRESULT get_ReorderLayersDialogAvailability(int32_t pageID, int32_t* r) override;
    HRESULT get_ReorderPagesDialogAvailability(int32_t* r) override;
    HRESULT get_ReplacePageDialogAvailability(int32_t pageID, int32_t* r) override;
    HRESULT ImportLayerToRegion(int32_t pageID, BSTR filename, BSTR label, int16_t location, double x1, double y1,
                                double x2, double y2, int32_t units, int32_t regionMode) override;
    HRESULT get_InternetLocalFilename(BSTR* r) override;
    HRESULT get_GetPageNumber(int32_t pageID, int16_t* r) override;
    HRESULT FileDownload(int32_t protocol, BSTR server, BSTR user, BSTR password, int16_t port, BSTR remote) override;
    HRESULT FileUpload(int32_t protocol, BSTR server, BSTR user, BSTR password, int16_t port, BSTR local,
                       BSTR remote) override;
    HRESULT LayerConsolidate(SafeArray* layerIDs) override;

private:
    HRESULT AddPage(int32_t parentID, int32_t relPageID, int32_t relFlag, BSTR pageTitle, int16_t pageType);
    HRESULT Availability(OBJ_Object* object, int32_t command, int32_t* r);
    HRESULT Download(int32_t protocol, BSTR server, BSTR user, BSTR password, int16_t port, BSTR remote);
};

class PropertiesPart final : public PartOf<CheckedDispatch<IDocProperties>> {
public:
    explicit PropertiesPart(CDocpane* owner) : DelegatingUnknown(owner) {}
    HRESULT DeleteUserAttribute(int32_t docObjectID, BSTR attrID) override;
    HRESULT DocumentPropertiesDialog() override;
    HRESULT get_DocumentPropertiesDialogAvailability(int32_t* r) override;
    HRESULT get_filename(int32_t docObjectID, BSTR* r) override;
    HRESULT get_format(int32_t docObjectID, int32_t* r) override;
    HRESULT GetObjectExtents(int32_t docObjectID, int32_t units, double* x1, double* y1, double* x2,
                             double* y2) override;
    HRESULT GetPageCalibration(int32_t pageID, double* scale, int32_t* units, VARIANT_BOOL* set) override;
    HRESULT get_HeaderRotation(int32_t layerID, int32_t* r) override;
    HRESULT put_HeaderRotation(int32_t layerID, int32_t value) override;
    HRESULT get_label(int32_t docObjectID, BSTR* r) override;
    HRESULT put_label(int32_t docObjectID, BSTR value) override;
    HRESULT get_LayerType(int32_t layerID, int32_t* r) override;
    HRESULT get_PERMISSIONS(int32_t docObjectID, int32_t* r) override;
    HRESULT put_PERMISSIONS(int32_t docObjectID, int32_t value) override;
    HRESULT get_RasterInfoString(int32_t layerID, BSTR* r) override;
    HRESULT put_RasterInfoString(int32_t layerID, BSTR value) override;
    HRESULT get_ReadOnlyModsFlag(VARIANT_BOOL* r) override;
    HRESULT put_ReadOnlyModsFlag(VARIANT_BOOL value) override;
    HRESULT SetPageCalibration(int32_t pageID, double scale, int32_t units) override;
    HRESULT get_UserAttribute(int32_t docObjectID, BSTR attrID, BSTR* r) override;
    HRESULT put_UserAttribute(int32_t docObjectID, BSTR attrID, BSTR value) override;
    HRESULT get_GetResolutionX(int32_t layerID, int32_t* r) override;
    HRESULT get_GetResolutionY(int32_t layerID, int32_t* r) override;
    HRESULT GetLayerInfo(int32_t layerID, Variant* info) override;

protected:
    bool Active() const override;

private:
    uint32_t AttributeTarget(uint32_t id);
};

class SavePart final : public PartOf<CheckedDispatch<IDocSave>> {
public:
    explicit SavePart(CDocpane* owner) : DelegatingUnknown(owner) {}
    HRESULT CreateThumbnailFile(int32_t pageID, int16_t x, int16_t y, VARIANT_BOOL color, int32_t formatID,
                                BSTR filename) override;
    HRESULT get_DocumentDirtyStatus(int32_t* r) override;
    HRESULT Export(int32_t docObjectID, VARIANT_BOOL checkExistence, int32_t formatID, BSTR filename,
                   BSTR title) override;
    HRESULT ExportLayerDialog(int32_t pageID) override;
    HRESULT ExportPageDialog(int32_t pageID) override;
    HRESULT get_filename(int32_t docObjectID, BSTR* r) override;
    HRESULT put_filename(int32_t docObjectID, BSTR value) override;
    HRESULT get_format(int32_t docObjectID, int32_t* r) override;
    HRESULT put_format(int32_t docObjectID, int32_t value) override;
    HRESULT get_label(int32_t docObjectID, BSTR* r) override;
    HRESULT put_label(int32_t docObjectID, BSTR value) override;
    HRESULT LayerAttributesDialog(int32_t pageID) override;
    HRESULT get_ObjectDirtyStatus(int32_t docObjectID, int32_t* r) override;
    HRESULT put_ObjectDirtyStatus(int32_t docObjectID, int32_t value) override;
    HRESULT PageAttributesDialog(int32_t pageID) override;
    HRESULT get_RasterInfoString(int32_t layerID, BSTR* r) override;
    HRESULT put_RasterInfoString(int32_t layerID, BSTR value) override;
    HRESULT save(int32_t docObjectID, VARIANT_BOOL checkExistence, int32_t formatID, BSTR filename,
                 BSTR label) override;
    HRESULT SaveAsDialog(VARIANT_BOOL trySave) override;
    HRESULT get_ExportLayerDialogAvailability(int32_t pageID, int32_t* r) override;
    HRESULT get_ExportPageDialogAvailability(int32_t pageID, int32_t* r) override;
    HRESULT get_LayerAttribDialogAvailability(int32_t pageID, int32_t* r) override;
    HRESULT get_PageAttribDialogAvailability(int32_t pageID, int32_t* r) override;
    HRESULT get_HeaderRotation(int32_t layerID, int32_t* r) override;
    HRESULT put_HeaderRotation(int32_t layerID, int32_t value) override;

protected:
    bool Active() const override;

private:
    HRESULT Availability(int32_t pageID, int32_t command, int32_t* r);
    HRESULT Write(uint32_t docwin, int32_t id, uint32_t flags, int32_t format, BSTR filename, BSTR text, size_t limit);
};

class FilePropertiesPart final : public PartOf<LibDispatch<IFileProperties>> {
public:
    explicit FilePropertiesPart(CDocpane* owner) : DelegatingUnknown(owner) {}
    HRESULT get_FileType(BSTR filename, int32_t* r) override;
    HRESULT get_FileTypeName(int32_t format, BSTR* r) override;
    HRESULT get_FormatExtension(int32_t format, BSTR* r) override;
};

class PenMappingPart final : public PartOf<LibDispatch<IPenMapping>> {
public:
    explicit PenMappingPart(CDocpane* owner) : DelegatingUnknown(owner) {}
    HRESULT get_LoadPenMappingFile(BSTR filename, int32_t* table) override;
    HRESULT UnloadPenMappingTable(int32_t tableID, VARIANT_BOOL removeLinks) override;
    HRESULT AttachPenMappingTable(int32_t docID, int32_t tableID) override;
    HRESULT get_EnumerateDocumentPens(int32_t docID, BSTR* pens) override;
};

class DefaultPart final : public PartOf<IQuorelDoc_Forwarders<InfoDispatch<IQuorelDoc>>> {
public:
    explicit DefaultPart(CDocpane* owner) : DelegatingUnknown(owner) {}
    HRESULT put_DocumentDirtyStatus(int32_t) override { return S_OK; }
    HRESULT put_DocumentPropDialogAvailability(int32_t) override { return S_OK; }
    HRESULT get_FirstPageID(int32_t* r) override;
    HRESULT put_FirstPageID(int32_t) override;
    HRESULT put_ImportPageDialogAvailability(int32_t) override { return S_FALSE; }
    HRESULT put_InternetLocalFilename(BSTR) override { return S_OK; }
    HRESULT put_NumberOfPages(int16_t) override { return S_OK; }
    HRESULT put_RemovePageDialogAvailability(int32_t) override { return S_OK; }
    HRESULT put_ReorderPagesDialogAvailability(int32_t) override { return S_OK; }
    HRESULT get_RootID(int32_t* r) override;
    HRESULT put_RootID(int32_t) override { return S_OK; }
    HRESULT get_NewestObjectID(int32_t* r) override;
    HRESULT put_NewestObjectID(int32_t) override;
    HRESULT get__RootID(int32_t* r) override { return get_RootID(r); }
    HRESULT put__RootID(int32_t) override { return S_OK; }
    HRESULT CloseDocument(VARIANT_BOOL save) override;
    HRESULT get_ErrorMessage(int16_t errorID, BSTR* r) override;
    HRESULT get_ObjectExtentX1(int32_t id, int32_t units, double* r) override;
    HRESULT get_ObjectExtentX2(int32_t id, int32_t units, double* r) override;
    HRESULT get_ObjectExtentY1(int32_t id, int32_t units, double* r) override;
    HRESULT get_ObjectExtentY2(int32_t id, int32_t units, double* r) override;
    HRESULT OpenFile(BSTR filename) override;
    HRESULT get_PageCalibrationScaleFactor(int32_t pageID, double* r) override;
    HRESULT get_PageCalibrationSet(int32_t pageID, VARIANT_BOOL* r) override;
    HRESULT get_PageCalibrationUnits(int32_t pageID, int32_t* r) override;
    HRESULT get_pageID(int16_t pageNumber, int32_t* r) override;
    HRESULT ControlInfo(Variant* info) override;
    HRESULT put_Reserved(BSTR) override { return S_OK; }
    HRESULT get_Reserved(BSTR* r) override {
        if (r) *r = nullptr;
        return S_OK;
    }
    HRESULT LoadMemoryDocument(Variant* data, int32_t* documentID) override;
    HRESULT AboutBox() override;

protected:
    IDocContents* Serving_IDocContents() override;
    IDocProperties* Serving_IDocProperties() override;
    IDocSave* Serving_IDocSave() override;
    IFileProperties* Serving_IFileProperties() override;
    IPenMapping* Serving_IPenMapping() override;
};

// The control's state: one set per control, empty after construction.
struct DocpaneState {
    bool active = false;
    OBJ_Object* document = nullptr;
    uint32_t newestObjectId = 0;
    Bstr localFileName;
    uint32_t attributeDocumentId = 0;
    std::string attributeFileName;
    uintptr_t token = 0; // owner property 148 of the document root
    vx::ctl::EngineStart engine; // this control's start of the engine
};

class CDocpane final : public os::activex::Control, public ISupportErrorInfo {
public:
    explicit CDocpane(IUnknown* outer);
    OS_COM_FORWARD_UNKNOWN
    HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

    DocpaneState& State() { return state_; }
    bool Active() const { return state_.active; }
    // Lifetime of the document (docpane_lifetime.cpp).
    HRESULT OpenFile(BSTR filename);
    HRESULT NewDocument();
    HRESULT InsertDocument(int32_t newPageID);
    HRESULT LoadMemoryDocument(Variant* data, int32_t* documentID);
    HRESULT CloseDocument(bool save);
    int32_t FirstPageID();
    // Sets owner property 148 of the document root to this control's token.
    void SetOwner();
    void Reroot();
    // The control's identities in the view list, aliased with an interface pointer.
    void Alias(void* interfacePointer);
    void RefreshViews();
    // Events fired from the control's own members.
    void FireDeletePage(int32_t pageId, int16_t pageNumber);
    void FireDeleteLayer(int32_t pageId, int32_t layerId, int16_t pageNumber, int16_t layerNumber);
    void FireNewLayer(int32_t pageId, int32_t layerId);
    void FireNewPage(int32_t pageId, int16_t pageNumber);
    void FireHotspot(DISPID dispid, int32_t layerId, double x, double y, const char* id, const char* data);

    IDocContents* Contents() { return &contents_; }
    IDocProperties* Properties() { return &properties_; }
    IDocSave* Save() { return &save_; }
    IFileProperties* FileProperties() { return &fileProperties_; }
    IPenMapping* PenMapping() { return &penMapping_; }
    IQuorelDoc* Default() { return &default_; }

    // The live control a token names, or null.
    static CDocpane* FromToken(uintptr_t token);
    static int LiveCount();

protected:
    ~CDocpane() override;
    void* LookupOwn(const IID& iid) override;

private:
    DocpaneState state_;
    DefaultPart default_{this};
    ContentsPart contents_{this};
    PropertiesPart properties_{this};
    SavePart save_{this};
    FilePropertiesPart fileProperties_{this};
    PenMappingPart penMapping_{this};
};

// The member frame: this control file's module state current for the member.
#define DOCPANE_FRAME os::activex::ModuleGuard docpaneFrame_(os::activex::ThisModule())

// The GUI record of the engine dialogs: only the window handle, the engine's frame window.
void DialogGui(COM_GUI* gui);

// The user's own download folder (0700), empty when it cannot be had.
std::string DownloadFolder();

// The view list (docpane_view_list.cpp).
namespace viewlist {
void* Update(void* key, void* view, int32_t add);
void Alias(CDocpane* control, void* interfacePointer);
void Refresh(CDocpane* control);
bool Empty();
} // namespace viewlist

} // namespace docpane
