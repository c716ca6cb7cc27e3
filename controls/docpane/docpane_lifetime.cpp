// The document's lifetime: open, new, adopt, load from memory and close, the owner property
// and the sweep of the workspace that the last control makes.
#include <cstring>
#include <vector>

#include "docpane_control.h"
#include "docpane_engine.h"
#include "os/activex.h"
#include "os/window.h"
#include "vx/csl_handlers.h"
#include "vx/csu_save.h"
#include "vx/viw.h"
#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"

namespace docpane {

namespace {

constexpr int32_t kOwnerProperty = 148, kWindowHandle = 109, kSearchProperty = 110;
constexpr int32_t kAlreadyOpen = -350;
// The PDF reader's refusals of a protected file: the wrong password, a handler it cannot open.
constexpr int32_t kMsgWrongPassword = 3642, kMsgUnsupportedSecurity = 2929;

void DestroyList(OBJ_Object* list) {
    if (list) OBJ_DestroyListAndObjectsTrace(list, __FILE__, __LINE__);
}

// A view control that owns a document window: repainted, its scroll ranges emptied. The
// owner property holds the view's token, not an object of ours to call: the view draws the
// window into its own, which the document window names as its window.
void ResetOwningView(OBJ_Object* window) {
    if (!ISL_GetProperty(window, kOwnerProperty)) return;
    auto w = os::window::HWND(ISL_GetProperty(window, kWindowHandle));
    if (!w || !os::window::IsWindow(w)) return;
    os::window::InvalidateRect(w, nullptr, true);
    os::window::SetScrollRange(w, os::window::SB_HORZ, 0, 0, true);
    os::window::SetScrollRange(w, os::window::SB_VERT, 0, 0, true);
}

bool Is3DKept(OBJ_Object* page) {
    auto format = uint32_t(ISL_GetProperty(page, DOC_PROP_FORMAT));
    if ((format & 0x4800000u) != 0x4800000u) return false;
    auto* s = static_cast<CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0));
    return !(s && s->nativeAcisRender);
}

// A document another live document control holds: the sweep leaves it to that control,
// which would otherwise close a document already released.
bool HeldByLiveControl(OBJ_Object* entry) {
    OBJ_Object* root = OBJ_GetRootTrace(entry, __FILE__, __LINE__);
    const auto token = uintptr_t(ISL_GetProperty(root ? root : entry, kOwnerProperty));
    return token != 0 && CDocpane::FromToken(token) != nullptr;
}

} // namespace

void CDocpane::SetOwner() {
    if (state_.document) ISL_SetProperty(state_.document, kOwnerProperty, VXLPARAM(state_.token));
}

void CDocpane::Reroot() {
    if (state_.document) state_.document = OBJ_GetRootTrace(state_.document, __FILE__, __LINE__);
}

void CDocpane::Alias(void* interfacePointer) { viewlist::Alias(this, interfacePointer); }
void CDocpane::RefreshViews() { viewlist::Refresh(this); }

int32_t CDocpane::FirstPageID() {
    if (!state_.document) return 0;
    return int32_t(IdOf(reinterpret_cast<OBJ_Object*>(DOC_Get(state_.document, DOC_GET_FIRST_PAGE, 0, 0))));
}

HRESULT CDocpane::OpenFile(BSTR filename) try {
    if (!state_.active) return S_FALSE;
    if (state_.document) return kAlreadyOpen;
    Alias(Contents());
    std::string name = ToNarrowFileName(filename);
    // The engine makes a page of any name, read on first use: a file that is not there is
    // no document.
    if (API_CheckExistingFileName(name.c_str()) != 0) return -1;
    const char* names[2] = {name.c_str(), nullptr};
    OBJ_Object* list = FLR_FnameListToStorageList(names);
    OBJ_Object* storage = list ? OBJ_ListGetObjectTrace(list, 0, __FILE__, __LINE__) : nullptr;
    MSG_SetLastError(0);
    OBJ_Object* root = storage ? DOC_CreateDocumentObj(nullptr, nullptr, storage, 1) : nullptr;
    if (!root) {
        DestroyList(list);
        // A protected PDF file the reader refused: its reason is the open's error.
        const int32_t last = MSG_GetLastError(0, nullptr);
        if (last == kMsgWrongPassword || last == kMsgUnsupportedSecurity) vx::ctl::SetLastEngineErrorInfo();
        return -1;
    }
    state_.document = root;
    if (!ISL_GetProperty(root, DOC_PROP_DYNA_RESOURCE) && !ObjectOf(uint32_t(FirstPageID()))) {
        DestroyList(list);
        CloseDocument(false);
        return -111;
    }
    CFG_AddToWorkspace(root);
    SetOwner();
    DestroyList(list);
    RefreshViews();
    return S_OK;
} catch (...) {
    // Nothing the framework throws reaches the host: the open just did not happen.
    return S_FALSE;
}

HRESULT CDocpane::NewDocument() {
    if (!state_.active) return S_FALSE;
    if (state_.document) return kAlreadyOpen;
    OBJ_Object* page = DOC_CreateNewPage();
    if (!page) return S_FALSE;
    state_.document = page;
    SetOwner();
    if (!OBJ_GetFirstChildTrace(page, __FILE__, __LINE__)) CSL_NewLayer(nullptr, page, 0);
    if (OBJ_Object* child = OBJ_GetFirstChildTrace(page, __FILE__, __LINE__))
        ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, ISL_GetProperty(child, DOC_PROP_SAVE_FORMAT));
    return S_OK;
}

HRESULT CDocpane::InsertDocument(int32_t newPageID) {
    if (!state_.active) return S_FALSE;
    if (state_.document) return kAlreadyOpen;
    state_.document = ObjectOf(uint32_t(newPageID));
    if (state_.document) {
        SetOwner();
        CFG_AddToWorkspace(state_.document);
    }
    RefreshViews();
    return S_OK;
}

HRESULT CDocpane::LoadMemoryDocument(Variant* data, int32_t* documentID) {
    if (data && data->vt == (VT_BYREF | VT_VARIANT)) data = data->pvarVal;
    if (!data || data->vt != (VT_ARRAY | VT_UI1) || !data->parray) return S_FALSE;
    std::span<uint8_t> bytes;
    if (!data->parray->As(&bytes)) return S_FALSE;
    // Loading over an open document would lose it without closing it.
    if (state_.document) return kAlreadyOpen;
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    uint32_t id = 0;
    int32_t r = Engine().LoadMemoryDocument(copy.data(), int32_t(copy.size()), &id);
    if (documentID) *documentID = int32_t(id);
    if (r != 0) return S_FALSE;
    OBJ_Object* object = ObjectOf(id);
    state_.document = object ? OBJ_GetRootTrace(object, __FILE__, __LINE__) : nullptr;
    if (!state_.document) return S_FALSE;
    CFG_AddToWorkspace(state_.document);
    SetOwner();
    RefreshViews();
    return S_OK;
}

HRESULT CDocpane::CloseDocument(bool save) {
    if (!state_.active) return S_FALSE;
    Alias(Contents());
    OBJ_Object* root = state_.document;
    if (!root && CFG_GetNumInWorkspace() == 0) return S_OK;
    if (save && root && (uint32_t(CSL_CheckCommandEnabling(nullptr, root, 1028, 33)) & 1)) {
        COM_GUI gui{};
        if (CSU_FileSave(&gui, nullptr, root) < 0) return -1;
    }
    if (state_.attributeDocumentId) {
        Engine().UnloadDocument(state_.attributeDocumentId);
        state_.attributeDocumentId = 0;
        state_.attributeFileName.clear();
    }
    if (root && CFG_GetNumInWorkspace() != 0) CFG_RemoveDocumentFromWorkspace(root, 0);
    if (root) {
        auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_VIEW_LIST, 0, 0));
        int32_t n = views ? OBJ_ListGetCountTrace(views, __FILE__, __LINE__) : 0;
        for (int32_t i = 0; i < n; ++i) {
            OBJ_Object* window = OBJ_ListGetObjectTrace(views, i, __FILE__, __LINE__);
            if (!window) continue;
            VIW_UnbindDocFromDocwin(window);
            ISL_SetProperty(window, ISL_WINPROP_PAGE, 0);
            ResetOwningView(window);
            if (TypeOf(window) == OBJ_TYPE_DOCWIN) {
                OBJ_DestroyObjectTrace(root, __FILE__, __LINE__);
                // The window's text search works on this document: it goes with it. (The
                // highlighted hotspot, the window's other hold on the page, the unbind drops.)
                if (auto* search = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(window, kSearchProperty))) {
                    ISL_SetProperty(window, kSearchProperty, 0);
                    OBJ_DestroyObjectTrace(search, __FILE__, __LINE__);
                }
            }
        }
        if (views) OBJ_DestroyObjectTrace(views, __FILE__, __LINE__);
        // The engine must not find this control through a document it no longer holds.
        if (uintptr_t(ISL_GetProperty(root, kOwnerProperty)) == state_.token) ISL_SetProperty(root, kOwnerProperty, 0);
        state_.document = nullptr;
        OBJ_DestroyObjectTrace(root, __FILE__, __LINE__);
        COM_ResetHelp();
        return S_OK;
    }
    // The sweep: every page entry that qualifies goes, page by page. Walked by index, so an
    // entry that does not qualify holds up none after it; bounded by the count at the start.
    int32_t passes = CFG_GetNumInWorkspace();
    uint16_t index = 0;
    for (int32_t pass = 0; pass < passes; ++pass) {
        OBJ_Object* entry = nullptr;
        if (CFG_GetDocument(index, &entry, nullptr) != 0 || !entry) break;
        if (TypeOf(entry) != OBJ_TYPE_PAGE || Is3DKept(entry) || HeldByLiveControl(entry)) {
            ++index;
            continue;
        }
        auto* page = reinterpret_cast<OBJ_Object*>(DOC_Get(entry, DOC_GET_FIRST_PAGE, 0, 0));
        if (!page) {
            ++index;
            continue;
        }
        // Out of the list first: the same index then holds the next entry.
        CFG_RemoveDocumentFromWorkspace(entry, 0);
        while (page) {
            auto* next = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_NEXT_LOADED, 0, 0));
            if (page != entry) CFG_RemoveDocumentFromWorkspace(page, 0);
            OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
            page = next;
        }
    }
    return S_OK;
}

} // namespace docpane
