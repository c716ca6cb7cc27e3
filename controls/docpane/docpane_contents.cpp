// IDocContents: the structure of the open document (pages, layers, sections), deleting and
// unloading objects, the engine dialogs with their availabilities and layer consolidation.
#include "docpane_control.h"
#include "docpane_engine.h"
#include "vx/csl_handlers.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/isl_layer_tools.h"

namespace docpane {

namespace {

constexpr int32_t kNoObject = -352;

int16_t PageNumber(OBJ_Object* page) { return page ? int16_t(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0)) : 0; }

// The root when it is a page.
OBJ_Object* RootPage(OBJ_Object* root) { return TypeOf(root) == OBJ_TYPE_PAGE ? root : nullptr; }

HRESULT Dialog(int32_t (*command)(COM_GUI*, OBJ_Object*), OBJ_Object* object) {
    COM_GUI gui;
    DialogGui(&gui);
    return MapCommandResult(command(&gui, object));
}

// An edit layer that consolidation may take: it has edit data, is not deleted and may be
// deleted.
bool Mergeable(OBJ_Object* layer) {
    if (!ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) return false;
    if (DOC_Validate(layer, 8, 0, 0)) return false;
    return (ISL_GetProperty(layer, DOC_PROP_PERMISSIONS) & DOC_PERM_DELETE) != 0;
}

// A layer with CAD sub-layers counts as changed and is marked modified.
bool MarkSublayers(OBJ_Object* layer) {
    auto* list = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_LAYER_LIST));
    if (!list) return false;
    OBJ_DestroyObjectTrace(list, __FILE__, __LINE__);
    DOC_Set(layer, DOC_SET_MODIFIED, 0, 0);
    return true;
}

} // namespace

#define DOC (owner_->State().document)
#define ACTIVE_OR_FALSE                                                                                                \
    DOCPANE_FRAME;                                                                                                     \
    if (!owner_->Active()) return S_FALSE

HRESULT ContentsPart::CloseDocument(VARIANT_BOOL save) {
    DOCPANE_FRAME;
    return owner_->CloseDocument(save != 0);
}

HRESULT ContentsPart::ConsolidateLayersDialog(int32_t pageID) {
    ACTIVE_OR_FALSE;
    OBJ_Object* page = ObjectOf(uint32_t(pageID));
    if (!pageID) {
        page = RootPage(DOC);
        if (!IdOf(page)) return -44;
    }
    return Dialog(CSU_LayerConsolidate, page);
}

HRESULT ContentsPart::DeleteObject(int32_t docObjectID) {
    ACTIVE_OR_FALSE;
    OBJ_Object* object = docObjectID ? ObjectOf(uint32_t(docObjectID)) : SingleChildObject(DOC);
    uint32_t id = docObjectID ? uint32_t(docObjectID) : IdOf(object);
    if (!id) return kNoObject;
    // The host hears of the object while it still exists.
    if (TypeOf(object) == OBJ_TYPE_PAGE) {
        owner_->FireDeletePage(int32_t(id), PageNumber(object));
    } else if (TypeOf(object) == OBJ_TYPE_LAYER) {
        OBJ_Object* page = OBJ_GetParentTrace(object, __FILE__, __LINE__);
        owner_->FireDeleteLayer(int32_t(IdOf(page)), int32_t(id), PageNumber(page),
                                int16_t(OBJ_GetChildNumTrace(object, __FILE__, __LINE__) + 1));
    }
    return MapEngineResult(Engine().DeleteObject(id));
}

HRESULT ContentsPart::get_FirstPageID(int32_t* r) { return owner_->Default()->get_FirstPageID(r); }

HRESULT ContentsPart::FlushDownloadDirectory() {
    ACTIVE_OR_FALSE;
    return MapEngineResult(Engine().FlushDownloadDirectory());
}

HRESULT ContentsPart::ImportLayer(int32_t docObjectID, int16_t location, BSTR filename) {
    ACTIVE_OR_FALSE;
    uint32_t id = docObjectID ? uint32_t(docObjectID) : IdOf(DefaultObject(DOC));
    uint32_t layer = 0;
    int32_t r = Engine().ImportLayer(id, location, ToNarrowFileName(filename).c_str(), &layer);
    if (r == 0) {
        owner_->FireNewLayer(int32_t(id), int32_t(layer));
        owner_->State().newestObjectId = layer;
    }
    owner_->SetOwner();
    return MapEngineResult(r);
}

HRESULT ContentsPart::ImportLayerDialog(int32_t pageID) {
    ACTIVE_OR_FALSE;
    OBJ_Object* page = pageID ? ObjectOf(uint32_t(pageID)) : DefaultObject(DOC);
    COM_GUI gui;
    DialogGui(&gui);
    int32_t r = CSU_LayerImport(&gui, page);
    if (r == 0) owner_->SetOwner();
    return MapCommandResult(r);
}

HRESULT ContentsPart::ImportPage(int32_t parentID, int32_t pageID, int32_t relFlag, BSTR pageTitle, BSTR filename) {
    ACTIVE_OR_FALSE;
    if (!DOC) return owner_->Default()->OpenFile(filename);
    int16_t number = PageNumber(ObjectOf(uint32_t(pageID)));
    uint32_t page = 0;
    int32_t r = Engine().ImportPage(uint32_t(owner_->FirstPageID()), number, int16_t(relFlag), uint32_t(parentID), 0,
                                    ToNarrowFileName(filename).c_str(), ToNarrow(pageTitle).c_str(), &page);
    owner_->Reroot();
    owner_->SetOwner();
    owner_->State().newestObjectId = page;
    if (r == 0) owner_->FireNewPage(int32_t(page), PageNumber(ObjectOf(page)));
    return MapEngineResult(r);
}

HRESULT ContentsPart::ImportPageDialog(int32_t pageID, int32_t relFlag) {
    ACTIVE_OR_FALSE;
    COM_GUI gui;
    DialogGui(&gui);
    int32_t r;
    OBJ_Object* first = reinterpret_cast<OBJ_Object*>(DOC ? DOC_Get(DOC, DOC_GET_FIRST_PAGE, 0, 0) : 0);
    OBJ_Object* page = ObjectOf(uint32_t(pageID));
    if (!page) page = DefaultObject(DOC);
    switch (relFlag) {
    case VN_NEWPAGE_BEGIN: r = CSU_PageImportStart(&gui, first); break;
    case VN_NEWPAGE_END: r = CSU_PageImportEnd(&gui, first); break;
    case VN_NEWPAGE_BEFORE: r = CSU_PageImportBefore(&gui, page); break;
    case VN_NEWPAGE_AFTER: r = CSU_PageImportAfter(&gui, page); break;
    default: return S_FALSE;
    }
    owner_->Reroot();
    owner_->SetOwner();
    return MapCommandResult(r);
}

HRESULT ContentsPart::Availability(OBJ_Object* object, int32_t command, int32_t* r) {
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    *r = CommandAvailability(uint32_t(CSL_CheckCommandEnabling(nullptr, object, command, 51)));
    return S_OK;
}

HRESULT ContentsPart::get_ImportPageDialogAvailability(int32_t* r) {
    if (owner_->Active() && !DOC && r) {
        *r = quoreldoc::VN_UI_GREYED;
        return S_OK;
    }
    return Availability(DOC, 1197, r);
}

HRESULT ContentsPart::get_layerID(int32_t pageID, int16_t layerNumber, int32_t* r) {
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    *r = 0;
    OBJ_Object* object = pageID ? ObjectOf(uint32_t(pageID)) : DefaultObject(DOC);
    int32_t type = TypeOf(object);
    if (type != OBJ_TYPE_PAGE && type != OBJ_TYPE_LAYER) return -8;
    if (layerNumber <= 0) return -45;
    auto* list = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(object, DOC_PROP_LAYER_LIST));
    if (!list) return -8;
    HRESULT hr = -45;
    if (layerNumber <= OBJ_ListGetCountTrace(list, __FILE__, __LINE__)) {
        *r = int32_t(IdOf(OBJ_ListGetObjectTrace(list, layerNumber - 1, __FILE__, __LINE__)));
        hr = *r ? S_OK : S_FALSE;
    }
    OBJ_DestroyObjectTrace(list, __FILE__, __LINE__);
    return hr;
}

HRESULT ContentsPart::NewDocument() {
    DOCPANE_FRAME;
    return owner_->NewDocument();
}

HRESULT ContentsPart::get_NewestObjectID(int32_t* r) { return owner_->Default()->get_NewestObjectID(r); }

HRESULT ContentsPart::NewLayer(int32_t pageID, int32_t layerType) {
    ACTIVE_OR_FALSE;
    uint32_t id = pageID ? uint32_t(pageID) : IdOf(DefaultObject(DOC));
    uint32_t layer = 0;
    int32_t r = Engine().NewLayer(id, int16_t(layerType), &layer);
    if (r == 40) return S_FALSE;
    owner_->State().newestObjectId = layer;
    if (r == 0) owner_->FireNewLayer(int32_t(id), int32_t(layer));
    return MapEngineResult(r);
}

HRESULT ContentsPart::AddPage(int32_t parentID, int32_t relPageID, int32_t relFlag, BSTR pageTitle, int16_t pageType) {
    ACTIVE_OR_FALSE;
    if (!DOC) {
        OBJ_Object* page = DOC_CreateNewPage();
        if (!page) return S_FALSE;
        owner_->State().document = page;
        owner_->SetOwner();
        return S_OK;
    }
    int16_t number = PageNumber(ObjectOf(uint32_t(relPageID)));
    uint32_t page = 0;
    int32_t r = Engine().NewPage(uint32_t(owner_->FirstPageID()), number, int16_t(relFlag), uint32_t(parentID),
                                 pageType, ToNarrow(pageTitle).c_str(), &page);
    owner_->Reroot();
    // A page added to a stand-alone page makes a new root: it names its owner too, so the
    // engine's events for the document still find the control.
    owner_->SetOwner();
    owner_->State().newestObjectId = page;
    if (r == 0 && pageType == 0) owner_->FireNewPage(int32_t(page), PageNumber(ObjectOf(page)));
    return MapEngineResult(r);
}

HRESULT ContentsPart::NewPage(int32_t parentID, int32_t relPageID, int32_t relFlag, BSTR pageTitle) {
    return AddPage(parentID, relPageID, relFlag, pageTitle, 0);
}

HRESULT ContentsPart::NewSection(int32_t parentID, int32_t relPageID, int32_t relFlag, BSTR pageTitle) {
    return AddPage(parentID, relPageID, relFlag, pageTitle, 1);
}

HRESULT ContentsPart::get_NumberOfLayers(int32_t pageID, int16_t* r) {
    ACTIVE_OR_FALSE;
    uint32_t id = pageID ? uint32_t(pageID) : IdOf(DefaultObject(DOC));
    return MapEngineResult(Engine().GetNumberLayers(uint32_t(-1), id, r));
}

HRESULT ContentsPart::get_NumberOfPages(int16_t* r) {
    ACTIVE_OR_FALSE;
    return MapEngineResult(Engine().GetNumberPages(IdOf(DOC), r));
}

HRESULT ContentsPart::OpenFile(BSTR filename) {
    DOCPANE_FRAME;
    return owner_->OpenFile(filename);
}

HRESULT ContentsPart::get_pageID(int16_t pageNumber, int32_t* r) { return owner_->Default()->get_pageID(pageNumber, r); }

HRESULT ContentsPart::get_parentID(int32_t childID, int32_t* r) {
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    OBJ_Object* child = ObjectOf(uint32_t(childID));
    *r = int32_t(IdOf(child ? OBJ_GetParentTrace(child, __FILE__, __LINE__) : nullptr));
    return S_OK;
}

HRESULT ContentsPart::RemoveLayerDialog(int32_t pageID) {
    ACTIVE_OR_FALSE;
    return Dialog(CSU_LayerRemove, pageID ? ObjectOf(uint32_t(pageID)) : DefaultObject(DOC));
}

HRESULT ContentsPart::RemovePageDialog() {
    ACTIVE_OR_FALSE;
    return Dialog(CSU_PageRemove, DOC);
}

HRESULT ContentsPart::ReorderLayers(int32_t layerID, int16_t layerPosition) {
    ACTIVE_OR_FALSE;
    if (!layerID) return kNoObject;
    return MapEngineResult(Engine().ReorderLayers(uint32_t(layerID), layerPosition));
}

HRESULT ContentsPart::ReorderLayersDialog(int32_t pageID) {
    ACTIVE_OR_FALSE;
    return Dialog(CSU_LayerReorder, pageID ? ObjectOf(uint32_t(pageID)) : DefaultObject(DOC));
}

HRESULT ContentsPart::ReorderPages(int32_t pageToMoveID, int32_t pageBesideID, int32_t relFlag) {
    ACTIVE_OR_FALSE;
    uint32_t id = pageToMoveID ? uint32_t(pageToMoveID) : IdOf(DefaultObject(DOC));
    return MapEngineResult(
        Engine().ReorderPage(id, PageNumber(ObjectOf(uint32_t(pageBesideID))), int16_t(relFlag), 0));
}

HRESULT ContentsPart::ReorderPagesDialog() {
    ACTIVE_OR_FALSE;
    return Dialog(CSU_ReorderPages, DOC);
}

HRESULT ContentsPart::ReplacePageDialog(int32_t pageID) {
    ACTIVE_OR_FALSE;
    COM_GUI gui;
    DialogGui(&gui);
    int32_t r = CSU_PageReplace(&gui, pageID ? ObjectOf(uint32_t(pageID)) : DefaultObject(DOC));
    if (r == 0) {
        owner_->Reroot();
        owner_->SetOwner();
    }
    return MapCommandResult(r);
}

HRESULT ContentsPart::get_RootID(int32_t* r) { return owner_->Default()->get_RootID(r); }

HRESULT ContentsPart::Unload(int32_t objID) {
    ACTIVE_OR_FALSE;
    return MapEngineResult(DOC_UnloadObject(ObjectOf(uint32_t(objID))));
}

HRESULT ContentsPart::get_ConsolidateLayersDlgAvailability(int32_t pageID, int32_t* r) {
    OBJ_Object* object = pageID ? ObjectOf(uint32_t(pageID)) : RootPage(DOC);
    if (owner_->Active() && !object && r) {
        *r = quoreldoc::VN_UI_GREYED;
        return S_OK;
    }
    return Availability(object, 1230, r);
}

HRESULT ContentsPart::InsertDocument(int32_t newPageID) {
    DOCPANE_FRAME;
    return owner_->InsertDocument(newPageID);
}

HRESULT ContentsPart::get_ImportLayerDialogAvailability(int32_t pageID, int32_t* r) {
    return Availability(ObjectOf(uint32_t(pageID)), 1211, r);
}
HRESULT ContentsPart::get_RemoveLayerDialogAvailability(int32_t pageID, int32_t* r) {
    return Availability(ObjectOf(uint32_t(pageID)), 1217, r);
}
HRESULT ContentsPart::get_RemovePageDialogAvailability(int32_t* r) { return Availability(DOC, 1184, r); }
HRESULT ContentsPart::get_ReorderLayersDialogAvailability(int32_t pageID, int32_t* r) {
    return Availability(ObjectOf(uint32_t(pageID)), 1216, r);
}
HRESULT ContentsPart::get_ReorderPagesDialogAvailability(int32_t* r) { return Availability(DOC, 1183, r); }
HRESULT ContentsPart::get_ReplacePageDialogAvailability(int32_t pageID, int32_t* r) {
    return Availability(ObjectOf(uint32_t(pageID)), 1193, r);
}

HRESULT ContentsPart::ImportLayerToRegion(int32_t pageID, BSTR filename, BSTR label, int16_t location, double x1,
                                          double y1, double x2, double y2, int32_t units, int32_t regionMode) {
    ACTIVE_OR_FALSE;
    OBJ_Object* window = nullptr;
    if (DOC) {
        auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(DOC, DOC_GET_VIEW_LIST, 0, 0));
        int32_t n = views ? OBJ_ListGetCountTrace(views, __FILE__, __LINE__) : 0;
        for (int32_t i = 0; i < n && !window; ++i) {
            OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, __FILE__, __LINE__);
            if (TypeOf(v) == OBJ_TYPE_DOCWIN) window = v;
        }
        if (views) OBJ_DestroyObjectTrace(views, __FILE__, __LINE__);
    }
    uint32_t layer = 0;
    int32_t r = Engine().ImportLayerToRegion(&layer, IdOf(window), uint32_t(pageID),
                                             ToNarrowFileName(filename).c_str(),
                                             ToNarrow(label).c_str(), location, x1, y1, x2, y2, units, regionMode);
    owner_->State().newestObjectId = layer;
    return MapEngineResult(r);
}

HRESULT ContentsPart::get_InternetLocalFilename(BSTR* r) {
    ACTIVE_OR_FALSE;
    if (!r) return E_POINTER;
    *r = Bstr(owner_->State().localFileName).Detach();
    return S_OK;
}

HRESULT ContentsPart::get_GetPageNumber(int32_t pageID, int16_t* r) {
    ACTIVE_OR_FALSE;
    return MapEngineResult(Engine().GetPageNumber(uint32_t(pageID), r));
}

HRESULT ContentsPart::LayerConsolidate(SafeArray* layerIDs) {
    ACTIVE_OR_FALSE;
    // The ids are read as 32-bit integers: an array of any other element type is refused.
    std::span<int32_t> ids;
    if (!layerIDs || !layerIDs->As(&ids)) return S_FALSE;
    SafeArrayLock(layerIDs);
    struct Unlock {
        SafeArray* a;
        ~Unlock() { SafeArrayUnlock(a); }
    } unlock{layerIDs};
    for (int32_t id : ids) {
        OBJ_Object* o = ObjectOf(uint32_t(id));
        if (o && ISL_GetProperty(o, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) return -45;
    }
    OBJ_Object* target = nullptr;
    int changes = 0;
    size_t i = 0;
    for (; i < ids.size() && !target; ++i) {
        OBJ_Object* o = ObjectOf(uint32_t(ids[i]));
        if (!o) return -4;
        if (!Mergeable(o)) continue;
        target = o;
        if (MarkSublayers(o)) ++changes;
    }
    for (; target && i < ids.size(); ++i) {
        OBJ_Object* o = ObjectOf(uint32_t(ids[i]));
        if (!o || o == target || !Mergeable(o)) continue;
        if (MarkSublayers(o)) ++changes;
        ISL_LayerConsolidate(target, o);
        ++changes;
    }
    if (target && changes) ISL_LayerSimplify(target);
    return S_OK;
}

} // namespace docpane
