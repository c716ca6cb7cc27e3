// Page removal: the document's pages in a multiple-selection list; the chosen ones are
// deleted from the last up, each announced to the engine API's clients, or only handed to
// a client that intercepts page deletion.
#include <cstring>
#include <string>

#include "dlg_api.h"
#include "dlg_supp.h"
#include "opendlg.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"

// Runs a modal list of a document's pages and removes the selected ones. The dialog procedure has
// no other way to the document than g_remove, which iDLG_PageRemove sets for the length of the
// run. Fill writes one line per page in document order, and dlg_RemoveSelectedPages depends on
// that order to turn selected lines back into pages. DeletePage then takes the windows off each
// page before destroying it. The outcome of the removal goes no further than EndDialog:
// iDLG_PageRemove returns 0 after either button and -1 when the dialog could not be run.
int32_t dlg_RemoveSelectedPages(VXHANDLE dialog, OBJ_Object* object);

namespace {

namespace ow = os::window;
namespace od = os::dialog;

enum : int32_t {
    kList = 7000, kHelpId = 1144, kTitle = 394, kMsgPage = 2552, kMsgAllPages = 2255, kMsgFailed = 2256,
    kDocwinType = 384, kSearchProperty = 110, kPageDeletion = 1,
};

struct PageRemoveState {
    OBJ_Object* object = nullptr;
} g_remove;

OBJ_Object* PageAt(OBJ_Object* root, int32_t index) {
    return reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_PAGE_AT, index + 1, 0));
}

void Fill(VXHANDLE d) {
    OBJ_Object* root = OBJ_GetRootTrace(g_remove.object, __FILE__, __LINE__);
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    const bool numbered = s && s->pageNumberingInDialogs;
    const std::string word = numbered ? dlg_MessageText(kMsgPage, 80) : std::string();
    for (auto* p = reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_FIRST_PAGE, 0, 0)); p;
         p = reinterpret_cast<OBJ_Object*>(DOC_Get(p, DOC_GET_NEXT_PAGE, 0, 0))) {
        const auto* n = reinterpret_cast<const char*>(ISL_GetProperty(p, DOC_PROP_NAME));
        // A page without a name still gets a line, since leaving it out would shift each later
        // line onto the wrong page. Names are cut at 1024 bytes.
        std::string text = n ? std::string(n, strnlen(n, 1024)) : std::string();
        if (numbered) text += ", " + word + " " + std::to_string(OBJ_GetChildNumTrace(p, __FILE__, __LINE__) + 1);
        // Index -1 appends and, unlike LB_ADDSTRING, does not sort, which keeps line i on page i +
        // 1.
        dlg_SendDlgItemMessageUI(d, kList, ow::LB_INSERTSTRING, VXWPARAM(-1), VXLPARAM(text.c_str()));
    }
}

// A text search of a window of the document may hold matches on a page about to go: it is
// released first, so that the next find never reads a destroyed page.
void ReleaseSearches(OBJ_Object* root) {
    auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_VIEW_LIST, 0, 0));
    if (!views) return;
    for (int32_t i = 0, n = OBJ_ListGetCountTrace(views, __FILE__, __LINE__); i < n; ++i) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, __FILE__, __LINE__);
        if (!v || OBJ_GetTypeTrace(v, __FILE__, __LINE__) != kDocwinType) continue;
        if (auto* search = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(v, kSearchProperty))) {
            // The property is cleared before the object is destroyed, so the window does not hold
            // a pointer to a dead search.
            ISL_SetProperty(v, kSearchProperty, 0);
            OBJ_DestroyObjectTrace(search, __FILE__, __LINE__);
        }
    }
    // The view list obtained above is released here; the windows in it are not destroyed by this
    // function.
    OBJ_DestroyObjectTrace(views, __FILE__, __LINE__);
}

// Returns false when there is no page at the index or its destruction reports an error; the caller
// stops at the first false.
bool DeletePage(OBJ_Object* root, int32_t index) {
    OBJ_Object* page = PageAt(root, index);
    if (!page) return false;
    auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_VIEW_LIST, 0, 0));
    const int32_t n = views ? OBJ_ListGetCountTrace(views, __FILE__, __LINE__) : 0;
    for (int32_t i = 0; i < n; ++i) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, __FILE__, __LINE__);
        if (!v || OBJ_GetTypeTrace(v, __FILE__, __LINE__) != kDocwinType) continue;
        vx::dlg::api::NotifyDeletePage(v, page);
        // A listed window that is on another page is switched to this one, so the second loop
        // moves it to the neighbour together with the windows already here.
        if (reinterpret_cast<OBJ_Object*>(ISL_GetProperty(v, ISL_WINPROP_PAGE)) != page) {
            ISL_SetProperty(v, ISL_WINPROP_PAGE, VXLPARAM(page));
            VIW_DisplayComponent(v);
        }
    }
    // With no window to name, the page is still announced once, with a null window.
    if (n <= 0) vx::dlg::api::NotifyDeletePage(nullptr, page);
    // A window must not keep showing a page that is gone: it moves to a neighbour first.
    auto* other = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_NEXT_PAGE, 0, 0));
    // The next page is preferred and the previous one serves for the last page. Both are looked up
    // while the page is still linked to its siblings, so this has to stay ahead of the removal
    // below. When pages 2 and 4 of five go, page 4 sends its windows to page 5, then page 2 sends
    // its own to page 3.
    if (!other) other = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_PREV_PAGE, 0, 0));
    for (int32_t i = 0; i < n && other; ++i) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, __FILE__, __LINE__);
        if (!v || OBJ_GetTypeTrace(v, __FILE__, __LINE__) != kDocwinType) continue;
        if (reinterpret_cast<OBJ_Object*>(ISL_GetProperty(v, ISL_WINPROP_PAGE)) != page) continue;
        ISL_SetProperty(v, ISL_WINPROP_PAGE, VXLPARAM(other));
        VIW_DisplayComponent(v);
    }
    if (views) OBJ_DestroyObjectTrace(views, __FILE__, __LINE__);
    ReleaseSearches(root);
    OBJ_RemoveObjectTrace(page, __FILE__, __LINE__);
    return OBJ_DestroyObjectTrace(page, __FILE__, __LINE__) == 0;
}

} // namespace

// Returns 1 when the pages were deleted or handed to an intercepting client, and 0 when nothing
// was selected, the request was refused or a step failed.
int32_t dlg_RemoveSelectedPages(VXHANDLE dialog, OBJ_Object* object) {
    OBJ_Object* root = OBJ_GetRootTrace(object, __FILE__, __LINE__);
    if (!root) return 0;
    const int32_t pages = int32_t(DOC_Get(root, DOC_GET_PAGE_COUNT, 0, 0));
    const int32_t lines = int32_t(dlg_SendDlgItemMessageUI(dialog, kList, ow::LB_GETCOUNT, 0, 0));
    const int32_t n = int32_t(dlg_SendDlgItemMessageUI(dialog, kList, ow::LB_GETSELCOUNT, 0, 0));
    if (n <= 0) return 0;
    // A document must keep at least one page, so a full selection is refused before anything is
    // touched.
    if (n == pages) {
        MSG_DispError_Named(0, 0, kMsgAllPages, 0, 0, __FILE__, __LINE__);
        return 0;
    }
    // The extra slot holds the -1 written after the last index: two selected lines fill at[0] and
    // at[1], and at[2] ends them.
    auto* at = static_cast<int32_t*>(RMM_AllocName(size_t(n) + 1, sizeof(int32_t), __FILE__, __LINE__));
    if (!at) return 0;
    // The list says how many it wrote, never more than the room given.
    int32_t got = int32_t(dlg_SendDlgItemMessageUI(dialog, kList, ow::LB_GETSELITEMS, VXWPARAM(n), VXLPARAM(at)));
    // A negative reply is an error and counts as no lines, which also keeps at[got] inside the
    // array.
    if (got < 0) got = 0;
    if (got > n) got = n;
    at[got] = -1;
    int32_t kept = 0;
    // Indices outside the list or the document are dropped in place. With five pages, {1, 3, 9}
    // becomes {1, 3}; kept never passes i, so no unread entry is overwritten.
    for (int32_t i = 0; i < got; ++i)
        if (at[i] >= 0 && at[i] < lines && at[i] < pages) at[kept++] = at[i];
    // The client takes over the deletion, so the pages stay and their indices do not shift;
    // ascending order is therefore fine here.
    if (vx::dlg::api::OperationInterceptNotifyRequired(kPageDeletion)) {
        for (int32_t i = 0; i < kept; ++i)
            if (OBJ_Object* page = PageAt(root, at[i])) vx::dlg::api::NotifyPageDeleteIntercept(nullptr, page);
        RMM_Free(at);
        return 1;
    }
    bool failed = false;
    for (int32_t i = kept - 1; i >= 0 && !failed; --i) failed = !DeletePage(root, at[i]);
    RMM_Free(at);
    if (failed) {
        MSG_DispError_Named(0, 0, kMsgFailed, 0, 0, __FILE__, __LINE__);
        return 0;
    }
    return 1;
}

VXLPARAM dlg_PageRemoveDialogProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG: {
        DLG_DialogStart start{kHelpId, kTitle, nullptr, nullptr, nullptr, nullptr};
        dlg_StartDialog(d, start);
        Fill(d);
        return 1;
    }
    case ow::WM_COMMAND:
        switch (int32_t(wp & 0xFFFF)) {
        // The removal runs before EndDialog, while the list can still be read. The dialog closes
        // whatever the result, also after a refusal.
        case vx::dlg::kIdOk: od::EndDialog(ow::HWND(d), dlg_RemoveSelectedPages(d, g_remove.object)); return 1;
        case vx::dlg::kIdCancel: od::EndDialog(ow::HWND(d), 0); return 1;
        default: return 0;
        }
    default: return 0;
    }
}

int32_t iDLG_PageRemove(const COM_GUI* gui, OBJ_Object* object) {
    if (!object) return 0;
    g_remove.object = object;
    const VXHANDLE owner = gui ? gui->hwnd : 0;
    const VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), "PageRemove", owner, dlg_PageRemoveDialogProc, 0);
    // The pointer is dropped as soon as the run ends, since the document may not outlive it.
    g_remove.object = nullptr;
    if (r == -1) {
        MSG_DispError_Named(0, 0, vx::dlg::kMsgTemplateFailed, VXLPARAM("Remove Pages"), 0, __FILE__, __LINE__);
        return -1;
    }
    return 0;
}
