// The File and Edit menus' handlers beside saving, and those of a document window's context
// menu: new document, open, close, document information, printing and fax, the context
// region's cut, copy, select and zoom, find, the copy to an OLE object and the edit
// preferences.
#include <cstring>

#include "os/window.h"
#include "vx/alloc_guard.h"
#include "platform/imh_internal.h"
#include "vx/later.h"
#include "views/csl/csl_raster_util.h"
#include "vx/viw.h"
#include "views/viw/viw_internal.h"
#include "vx/csl_handlers.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/dlg.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::views {
namespace {

// The query passed to CSL_CheckCommandEnabling by these handlers. Only the lowest bit of the
// answer is tested, and a set bit means enabled.
constexpr int32_t kEnablingQuery = 51;
constexpr int32_t kOpenTitle = 2212, kOpenDialog = 1101;
// CSU_LayerEditPreferences opens the first page when it finds a layer and the second when it does
// not, both in the same group.
constexpr int32_t kLayerEditPage = 40, kSystemEditPage = 69, kEditGroup = 16;

// Intercept, then the command's enabling: false with the answer.
bool Gate(int32_t id, OBJ_Object* window, OBJ_Object* object, int32_t* answer) {
    // The client is asked before the enabling test, so it can take a command that is disabled at
    // the moment. That counts as done and answers 0, while a disabled command answers -1.
    if (CSU_CheckMenuIntercept(id, window) == CSU_INTERCEPTED) return *answer = 0, false;
    if (!(CSL_CheckCommandEnabling(window, object, id, kEnablingQuery) & 1)) return *answer = -1, false;
    return true;
}
// The gate for handlers that need a window showing a page. Unlike Gate it replaces the caller's
// window and page with the resolved ones, and a missing one stops the command. Page may be NULL
// when the handler does not want it back; the page is still required.
bool Aware(int32_t id, OBJ_Object** window, OBJ_Object** page, int32_t* answer) {
    const uint16_t flags = OBJ_PrepareViewCommand(id, window, page);
    // The intercept outweighs the other flags: GATE_INTERCEPTED together with GATE_NO_PAGE answers
    // 0, while GATE_NO_PAGE alone answers -1.
    if (flags == 0) return true;
    *answer = (flags & GATE_INTERCEPTED) ? 0 : -1;
    return false;
}

OBJ_Object* PageShown(OBJ_Object* window) {
    return window ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, ISL_WINPROP_PAGE)) : nullptr;
}

// The names the open dialog chose, freed on every way out.
struct ChosenNames {
    // An array of strings ended by a NULL entry. The strings and the array are separate RMM
    // blocks, so the strings go first, while the array can still be read.
    char** names = nullptr;
    ~ChosenNames() {
        if (!names) return;
        for (char** n = names; *n; ++n) RMM_Free(*n);
        RMM_Free(names);
    }
};

// UI refreshes held for the life of the holder, switched on again on every way out.
struct HeldRefresh {
    HeldRefresh() { COM_UI_RefreshEnable(0); }
    ~HeldRefresh() { COM_UI_RefreshEnable(1); }
};

// The region the last context drag left: the drag rectangle in window pixels.
bool DragRect(OBJ_Object* window, MPL_WinRect* r) {
    // Fails when the window has no document window record. A click without a drag can leave an
    // empty rectangle, which is still copied and reported as found; CSU_ViewZoomContext handles
    // that case itself.
    const DocwinRecord* d = Docwin(window);
    if (!d) return false;
    *r = MPL_WinRect{d->rightDrag[0], d->rightDrag[1], d->rightDrag[2], d->rightDrag[3]};
    return true;
}

// The documents of a list of storages: one object for one file, else a list of those
// that opened; NULL when none did.
OBJ_Object* OpenEach(OBJ_Object* storages) {
    // The result belongs to the caller, who must release it with OBJ_DestroyObjectTrace whether it
    // is a document or a list. The storages stay the caller's as well.
    OBJ_Object* list = OBJ_CreateObjectListTrace(VX_HERE);
    if (!list) return nullptr;
    const int32_t n = OBJ_ListGetCountTrace(storages, VX_HERE);
    for (int32_t i = 0; i < n; ++i) {
        // A file that does not open is passed over and the rest go on, so the result can hold
        // fewer documents than there were files.
        OBJ_Object* doc = DOC_CreateDocumentObj(nullptr, nullptr, OBJ_ListGetObjectTrace(storages, i, VX_HERE), 0);
        // Inserting at the current count appends, which keeps the order of the chosen files. A
        // document the list did not take has no other holder and is destroyed at once.
        if (doc && OBJ_ListInsertObjectTrace(list, OBJ_ListGetCountTrace(list, VX_HERE), doc, VX_HERE) != 0)
            OBJ_DestroyObjectTrace(doc, VX_HERE);
    }
    const int32_t opened = OBJ_ListGetCountTrace(list, VX_HERE);
    // The count is of documents opened, not files chosen: three files of which one opens give that
    // document itself, not a list. The extra reference is taken before the list goes, so that the
    // document outlives it.
    if (opened == 1) {
        OBJ_Object* one = OBJ_ListGetObjectTrace(list, 0, VX_HERE);
        OBJ_AddReferenceTrace(one, VX_HERE);
        OBJ_DestroyObjectTrace(list, VX_HERE);
        return one;
    }
    if (opened == 0) {
        OBJ_DestroyObjectTrace(list, VX_HERE);
        return nullptr;
    }
    return list;
}

// A document, or each of a list, out of the workspace.
void Forget(OBJ_Object* o) {
    // Tells apart the two shapes OpenEach can return, a single object or a list of them.
    if (OBJ_GetTypeTrace(o, VX_HERE) != OBJ_TYPE_OBJLIST) {
        CFG_RemoveDocumentFromWorkspace(o, 0);
        return;
    }
    for (int32_t i = 0, n = OBJ_ListGetCountTrace(o, VX_HERE); i < n; ++i)
        CFG_RemoveDocumentFromWorkspace(OBJ_ListGetObjectTrace(o, i, VX_HERE), 0);
}

// Shared by the four context region commands, which differ only in the id. The id picks both the
// gate's test and the edit, with 1304 as the default case. Any gate flag, the client's intercept
// included, gives -1 here.
int32_t RegionCommand(int32_t id, OBJ_Object* window, OBJ_Object* page) {
    if (OBJ_PrepareViewCommand(id, &window, &page) != 0) return -1;
    MPL_WinRect r{};
    if (!DragRect(window, &r)) return -1;
    switch (id) {
    case 1084: return EDT_CutRegion(window, page, &r);
    case 1085: return EDT_CopyRegion(window, page, &r);
    case 1303: return EDT_SelectObjectsInRegion(window, page, &r);
    default: return EDT_DeselectObjectsInRegion(window, page, &r);
    }
}

} // namespace
} // namespace vx::views

using namespace vx::views;

int32_t CSU_NewFile(void) try {
    OBJ_Object* active = OBJ_GetActiveView(nullptr);
    int32_t answer = 0;
    // The active window may be NULL, since a new file needs no open document. Only the intercept
    // and the enabling test decide.
    if (!Gate(1025, active, nullptr, &answer)) return answer;
    OBJ_Object* page = DOC_CreateNewPage();
    if (!page) return -1;
    // No window shows the page yet, so a failure here only has to release the page.
    if (CFG_AddToWorkspace(page) != 0) {
        OBJ_DestroyObjectTrace(page, VX_HERE);
        return -1;
    }
    // The list must be released below. The window taken from it is borrowed, and after the list is
    // gone the pointer is only tested for NULL, as the sign that a window was made.
    OBJ_Object* windows = VIW_NewDocumentWindows(page, 1);
    OBJ_Object* window = windows && OBJ_ListGetCountTrace(windows, VX_HERE) > 0
                             ? OBJ_ListGetObjectTrace(windows, 0, VX_HERE)
                             : nullptr;
    // A page that came without a layer gets one through the new layer command. The child is then
    // looked up again instead of trusting that call's answer, and the page takes its format from
    // that first layer.
    if (!OBJ_GetFirstChildTrace(page, VX_HERE)) CSU_NewLayer(window, page, 1205);
    if (OBJ_Object* first = OBJ_GetFirstChildTrace(page, VX_HERE))
        ISL_SetProperty(page, DOC_PROP_FORMAT, ISL_GetProperty(first, DOC_PROP_FORMAT));
    if (windows) OBJ_DestroyObjectTrace(windows, VX_HERE);
    // The windows hold the page; without one the workspace must not name it once it goes.
    if (!window) CFG_RemoveDocumentFromWorkspace(page, 0);
    OBJ_DestroyObjectTrace(page, VX_HERE);
    return window ? 0 : -1;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_OpenFile(void) try {
    OBJ_Object* active = OBJ_GetActiveView(nullptr);
    int32_t answer = 0;
    if (!Gate(1026, active, nullptr, &answer)) return answer;
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // With the ODMA setting on, the document system's own open comes first. If it answers 0, the
    // ordinary dialog follows.
    if (sys && sys->useOdma && ODMA_FileOpen()) return 0;
    DLG_OpenRequest request{};
    // The record is copied into the request. OBJ_GetViewGui falls back to a shared record when
    // there is no window, so there is something to copy even with nothing open.
    request.gui = *OBJ_GetViewGui(nullptr, active);
    request.one = 1;
    request.title = kOpenTitle;
    request.offerMultipage = 1;
    request.help = 1;
    request.multiple = 1;
    request.dialogId = kOpenDialog;
    ChosenNames chosen;
    // A failed dialog, no array and an empty array all end the command. The holder is declared
    // before the call, so names already handed out are freed on this return too.
    if (DLG_OpenDialog(&chosen.names, &request) != 0 || !chosen.names || !chosen.names[0]) return -1;
    // Both holders start after the dialog, so the busy cursor and the stopped refresh cover only
    // the opening of files. They end in reverse order on every return below.
    BusyCursor busy(true);
    HeldRefresh held;
    OBJ_Object* storages = FLR_FnameListToStorageList(chosen.names);
    if (!storages) return -1;
    OBJ_Object* opened = OpenEach(storages);
    OBJ_DestroyListAndObjectsTrace(storages, VX_HERE);
    if (!opened) return -1;
    // Several files asked to be one document: one new parent holds them.
    // The new parent joins the workspace as it is made.
    bool added = false;
    // The dialog writes its multipage choice back into the request. A single document needs no
    // parent, so only a real list is joined.
    if (request.asMultipage && OBJ_GetTypeTrace(opened, VX_HERE) == OBJ_TYPE_OBJLIST &&
        OBJ_ListGetCountTrace(opened, VX_HERE) > 1) {
        // If no parent can be made, the list stays as it is and its documents open separately.
        // Otherwise the parent gets a reference of its own before the list is released, and the
        // release at the end pairs with it.
        if (OBJ_Object* parent = DOC_CreateParent(opened)) {
            OBJ_AddReferenceTrace(parent, VX_HERE);
            OBJ_DestroyObjectTrace(opened, VX_HERE);
            opened = parent;
            added = true;
        }
    }
    // A parent has joined the workspace already, and the short circuit keeps it from being added a
    // second time.
    int32_t r = added || CFG_AddToWorkspace(opened) == 0 ? 0 : -1;
    if (r == 0) {
        OBJ_Object* windows = VIW_NewDocumentWindows(opened, 1);
        if (windows) OBJ_DestroyObjectTrace(windows, VX_HERE);
        else r = -1;
    }
    // The windows hold the documents; without them the workspace must not name them once
    // they go.
    if (r != 0) Forget(opened);
    OBJ_DestroyObjectTrace(opened, VX_HERE);
    return r;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_CloseDocument(OBJ_Object* window) try {
    OBJ_Object* page = nullptr;
    int32_t answer = 0;
    if (!Aware(1047, &window, &page, &answer)) return answer;
    // Closes from the root, so a page inside a multipage document closes the whole document and
    // not just the page shown.
    return ISL_FileClose(OBJ_GetRootTrace(page, VX_HERE));
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_CloseAllWindows(int32_t ask, int32_t flag) try {
    OBJ_Object* active = OBJ_GetActiveView(nullptr);
    if (CSU_CheckMenuIntercept(1048, active) == CSU_INTERCEPTED) return 0;
    // A disabled command answers 0 here, not -1 as it would through Gate.
    if (!(CSL_CheckCommandEnabling(active, nullptr, 1048, kEnablingQuery) & 1)) return 0;
    const int32_t r = CSL_CloseAllWindows(ask, flag, 1);
    // Listeners hear of it only when everything was closed with answer 0.
    if (r == 0) vx::later::Get().api.notifyCloseAll();
    return r;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_DocumentInfo(OBJ_Object* page, COM_GUI* gui) try {
    OBJ_Object* active = OBJ_GetActiveView(nullptr);
    // A page from the caller wins; otherwise the active window's page is described.
    if (!page) page = PageShown(active);
    if (!page) return -1;
    int32_t answer = 0;
    if (!Gate(1043, active, page, &answer)) return answer;
    OBJ_Object* object = page;
    // With this interface option on, the dialog describes the page's first layer. A page without
    // layers is described itself.
    if (CFG_UIconfigured(10))
        if (OBJ_Object* first = OBJ_GetFirstChildTrace(page, VX_HERE)) object = first;
    return DLG_DocumentInfo(object, OBJ_GetViewGui(gui, active));
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PrintSetup(COM_GUI* gui) try {
    int32_t answer = 0;
    if (!Gate(1033, OBJ_GetActiveView(nullptr), nullptr, &answer)) return answer;
    // Checked after the gate, so a client that intercepts the command still gets 0 without a GUI
    // record.
    if (!gui) return -1;
    return DLG_PrinterSetupDialog(gui);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PrintDocument(OBJ_Object* window) try {
    int32_t answer = 0;
    if (!Aware(1032, &window, nullptr, &answer)) return answer;
    return PRN_Print(window, 0);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PrintPreview(OBJ_Object* window) try {
    int32_t answer = 0;
    if (!Aware(1073, &window, nullptr, &answer)) return answer;
    // Preview goes through the same call as printing, with mode 2 in place of 0.
    return PRN_Print(window, 2);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_BatchPrint(void) try {
    int32_t answer = 0;
    if (!Gate(1072, OBJ_GetActiveView(nullptr), nullptr, &answer)) return answer;
    return CDL_BatchPrint();
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_FaxDocument(OBJ_Object* window) try {
    int32_t answer = 0;
    if (!Aware(1031, &window, nullptr, &answer)) return answer;
    if (!window) return -1;
    return PRN_Fax(OBJ_GetViewGui(nullptr, window), window);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_CutRegionContext(OBJ_Object* window, OBJ_Object* page) try {
    return RegionCommand(1084, window, page);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_CopyRegionContext(OBJ_Object* window, OBJ_Object* page) try {
    return RegionCommand(1085, window, page);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_SelectRegionContext(OBJ_Object* window, OBJ_Object* page) try {
    return RegionCommand(1303, window, page);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_DeselectRegionContext(OBJ_Object* window, OBJ_Object* page) try {
    return RegionCommand(1304, window, page);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ViewZoomContext(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    if (!Aware(1099, &window, &page, &answer)) return answer;
    DocwinRecord* d = Docwin(window);
    if (!d) return -1;
    // Works on a copy, so the drag kept in the window's record is not changed by the widening
    // below.
    int32_t band[4] = {d->rightDrag[0], d->rightDrag[1], d->rightDrag[2], d->rightDrag[3]};
    // After a click: the region around the point that half the window covers.
    if (band[2] <= band[0] || band[3] <= band[1]) {
        // A quarter of the display size on each side makes half in total. For a display of 800 by
        // 600 and a click at 400, 300, hw is 200 and hh is 150, so the band runs from 200, 150 to
        // 600, 450. Near an edge the band may reach past the display; it is not clipped here.
        const int32_t hw = (d->displayRect[2] - d->displayRect[0]) / 4, hh = (d->displayRect[3] - d->displayRect[1]) / 4;
        band[0] = d->rightDrag[4] - hw, band[2] = d->rightDrag[4] + hw;
        band[1] = d->rightDrag[5] - hh, band[3] = d->rightDrag[5] + hh;
    }
    if (ZoomToBand(window, band) != 0) return -1;
    vx::later::Get().api.notifyZoom(window);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_LayerEditPreferences(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer) try {
    int32_t answer = 0;
    if (!Aware(1080, &window, &page, &answer)) return answer;
    // Without a usable layer, given or active, the system-wide edit page opens instead, with a
    // fresh GUI record.
    if (OBJ_Object* l = OBJ_GetViewLayer(window, page, layer))
        return CDL_Options(l, OBJ_GetViewGui(nullptr, window), kEditGroup, kLayerEditPage);
    COM_GUI fresh;
    COM_InitGUI(&fresh);
    return CDL_Options(nullptr, &fresh, kEditGroup, kSystemEditPage);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_EditFindText(OBJ_Object* window, COM_GUI* gui) try {
    if (!window) window = OBJ_GetActiveView(nullptr);
    // This handler does not ask the client's intercept, and a disabled command answers 0.
    if (!(CSL_CheckCommandEnabling(window, PageShown(window), 1083, kEnablingQuery) & 1)) return 0;
    return DLG_FindText(window, OBJ_GetViewGui(gui, window));
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_CopyToOleObject(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    if (!Aware(1082, &window, &page, &answer)) return answer;
    const bool model = ISL_Is3D(page) != 0;
    // Read before the switch to 1082, because it is what the window returns to afterwards. For a
    // model page the tool is 1082 only while the copy is made; it is put back whatever the copy
    // answered, and before the refresh.
    const int32_t tool = vx::later::Get().views.currentTool(window);
    if (model) vx::later::Get().views.setDocwinTool(window, 1082);
    const auto hwnd = VXHANDLE(VIW_GetProperty(window, 109));
    const int32_t r = OLE_DocumentToClipboard(hwnd, 0);
    if (model) vx::later::Get().views.setDocwinTool(window, tool);
    COM_UI_Refresh(window);
    return r;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_EnumerateActiveEdit(OBJ_Object* window) try {
    OBJ_Object* page = nullptr;
    int32_t answer = 0;
    if (!Aware(1626, &window, &page, &answer)) return answer;
    auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER));
    // No layer in active edit is not an error: there is nothing to list, and the answer is 0.
    return layer ? CSL_LayerEnumerateObjects(window, layer) : 0;
} VX_ON_ALLOC_FAILURE(-1)

void CSU_RasterizeSavetoMem(void) {}
