// Which page the view shows: the current page, moving between pages, the page dialogs,
// repainting, the window's refresh switch and the text search.
#include <string>

#include "os/window.h"
#include "view_control.h"
#include "vx/csl_handlers.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"

namespace vx::view {

using namespace os::com;

namespace {

// Forwards page moves, page dialogs, repainting and text search to the engine for the owner's
// document window. Apart from the window handle, the active page id and binding, the methods
// answer S_FALSE while the engine is not ready and otherwise turn its result into an HRESULT: CSU_
// commands through MapCommandResult, IMPL_ functions through MapEngineResult. No page state is
// kept here; the current page is read from the owner each time. GotoPage first resolves a page
// number to an object id, because the engine function it calls works on ids.
constexpr const char* kSource = "ACTIVPAG";
constexpr int32_t kNotBound = -351;

// A value that names a page object is its id; any other from 1 up is a page number in the
// document of the current page, resolved to that page's id, so every page of a long
// document can be reached by number.
uint32_t ResolvePage(ViewControl* v, int32_t value) {
    // Zero and negative values can be neither number nor id here; they go on unchanged and the
    // engine call answers them.
    if (value <= 0) return uint32_t(value);
    OBJ_Object* named = ViewControl::ObjectOf(value, kSource);
    // Up to 1023 a value is read as a page number even if some object has that id, so 3 means page
    // 3. Above that it is an id only if the object is a page; 1050 naming nothing, or another kind
    // of object, is looked up as page 1050.
    if (value > 1023 && named && OBJ_GetTypeTrace(named, kSource, __LINE__) == OBJ_TYPE_PAGE) return uint32_t(value);
    // Without a current page there is no document to count pages in.
    OBJ_Object* current = v->CurrentPage();
    if (!current) return uint32_t(value);
    OBJ_Object* root = OBJ_GetRootTrace(current, kSource, __LINE__);
    auto* page = reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_PAGE_AT, VXLPARAM(value), 0));
    // A number past the last page stays as given: the engine answers it.
    return page ? ViewControl::IdOf(page, kSource) : uint32_t(value);
}

} // namespace

HRESULT ActivePagePart::get_hWnd(int32_t* r) {
    if (!r) return E_POINTER;
    *r = int32_t(owner_->ControlWindow());
    return S_OK;
}

HRESULT ActivePagePart::get_ActivePageID(int32_t* objID) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!objID) return E_POINTER;
        if (owner_->EngineReady()) *objID = int32_t(ViewControl::IdOf(owner_->CurrentPage(), kSource));
        // IdOf gives 0 for a null page, so a ready view without a current page hands back 0 and
        // answers kNotBound.
        return *objID == 0 ? kNotBound : S_OK;
    });
}

HRESULT ActivePagePart::BindToDocumentControl(IDispatch* docDispatch) { return owner_->Bind(docDispatch); }

// The return leaves the lambda passed to MemberFrame, so use this only inside one. S_FALSE passes
// SUCCEEDED; a caller has to compare with S_OK to notice that nothing was done.
#define VIEW_ENGINE_TEST                                                                          \
    if (!owner_->EngineReady()) return S_FALSE

HRESULT ActivePagePart::GotoFirstPage() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapCommandResult(CSU_PageGotoFirst(owner_->Docwin()));
    });
}

HRESULT ActivePagePart::GotoLastPage() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapCommandResult(CSU_PageGotoLast(owner_->Docwin()));
    });
}

// Takes a page id or a page number from 1. In a three-page document 4 finds no page, goes on as 4
// and comes back as an engine error.
HRESULT ActivePagePart::GotoPage(int32_t pageID) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapEngineResult(IMPL_GotoPageID(owner_->DocwinId(), ResolvePage(owner_, pageID)));
    });
}

HRESULT ActivePagePart::GotoPageRelative(int16_t offset) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapEngineResult(IMPL_GotoPageRelative(owner_->DocwinId(), offset));
    });
}

HRESULT ActivePagePart::PageContentsDialog() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapCommandResult(CSU_PageContents(owner_->Docwin()));
    });
}

HRESULT ActivePagePart::PageGotoDialog() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapCommandResult(CSU_PageGoto(owner_->Docwin()));
    });
}

HRESULT ActivePagePart::Refresh() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // The result is held until the window has been painted, so the paint happens even when the
        // command fails.
        const int32_t r = CSU_ViewRefresh(owner_->Docwin(), owner_->CurrentPage());
        // SendMessage returns only after the message is handled, unlike an invalidation that waits
        // for the queue.
        if (os::window::HWND w = owner_->ControlWindow()) os::window::SendMessage(w, os::window::WM_PAINT, 0, 0);
        return ctl::MapCommandResult(r);
    });
}

HRESULT ActivePagePart::put_RefreshMode(VARIANT_BOOL state) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // The engine's flag means "ignore refresh", hence the inversion: 0 stores 1, and any
        // nonzero state, -1 included, stores 0.
        return ctl::MapEngineResult(IMPL_SetDocumentWindowRefresh(owner_->DocwinId(), int16_t(state ? 0 : 1)));
    });
}

HRESULT ActivePagePart::get_RefreshMode(VARIANT_BOOL* state) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!state) return E_POINTER;
        // Starting at 0 makes a call that writes nothing read as refresh on; its error is still
        // returned.
        int16_t ignore = 0;
        const int32_t r = IMPL_GetDocumentWindowRefresh(owner_->DocwinId(), &ignore);
        *state = ignore == 0 ? VARIANT_BOOL(1) : VARIANT_BOOL(0);
        return ctl::MapEngineResult(r);
    });
}

HRESULT ActivePagePart::ShowTextMatch(VARIANT_BOOL state) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapEngineResult(IMPL_ShowTextMatch(owner_->DocwinId(), int16_t(state)));
    });
}

HRESULT ActivePagePart::FindTextMatch(BSTR text, int32_t flags, int32_t direction) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // Kept in a local because the engine gets a pointer into this string for the length of the
        // call.
        const std::string narrow = ctl::ToNarrow(text);
        return ctl::MapEngineResult(IMPL_FindTextMatch(owner_->DocwinId(), narrow.c_str(), flags, direction));
    });
}

HRESULT ActivePagePart::get_PageContentsDialogAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        // The three availability getters differ only in the command number; a null r is caught
        // inside Availability, after the engine test.
        return owner_->Availability(1186, r);
    });
}

HRESULT ActivePagePart::get_PageGotoDialogAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        return owner_->Availability(1187, r);
    });
}

HRESULT ActivePagePart::get_RefreshAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        return owner_->Availability(1130, r);
    });
}

} // namespace vx::view
