// The remove-layers dialog "REMOVELAYERS": the page's removable layers; OK removes the
// selected ones in order, asking to save a layer with unsaved changes first.
#include <cstdio>
#include <vector>

#include "objects/ui/uicfg_internal.h"
#include "os/dialog.h"
#include "os/window.h"
#include "platform/imh_internal.h"
#include "vx/later.h"
#include "views/csl/csl_raster_util.h"
#include "views/viw/viw_internal.h"
#include "views/viw/viw_layer_dialogs.h"
#include "vx/csl.h"
#include "vx/csu_save.h"
#include "vx/viw_floating.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace win = os::window;

namespace vx::views {
namespace {

// Lists the layers of a page that pass Valid and carry the kPermRemove bit, and takes the chosen
// ones out one at a time. RunRemoveLayers keeps a RemoveRun on its stack and lends it to the modal
// dialog, whose procedure stores the pointer as a window property and fills the rows. On OK or a
// double click RemoveSelected asks MayRemove about a layer, then has RemoveOne detach it from the
// windows, announce it and destroy it before the next one is looked at. After OK, the document
// window's palette and picture are brought up to date.
constexpr int32_t kList = 160, kHelp = 9, kFileSave = 1028;
constexpr MSGID kMsgDialogFailed = 1245, kMsgSaveLayer = 2585;
constexpr int32_t kAnswerSave = 7, kAnswerStop = 4;
constexpr int32_t kPermRemove = 0x20;

struct Text {
    int32_t control;
    MSGID message;
};
constexpr Text kTexts[] = {{1, 377}, {2, 151}, {161, 323}, {9, 314}};

// Lives on the stack of RunRemoveLayers, so the pointer the dialog holds is good only while the
// modal call runs. Element i of rows must stay the layer shown on line i of the list box.
struct RemoveRun {
    COM_GUI* gui;
    OBJ_Object* docwin;
    OBJ_Object* page;
    std::vector<OBJ_Object*> rows;  // the layer of each line
};

bool Valid(OBJ_Object* o) { return DOC_Validate(o, 8, 0, 0) == 0; }
int32_t KindOf(OBJ_Object* o) { return int32_t(ISL_GetProperty(o, DOC_PROP_LAYER_KIND)); }

// The document windows showing the page.
std::vector<OBJ_Object*> PageWindows(OBJ_Object* page) {
    std::vector<OBJ_Object*> out;
    if (auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_VIEW_LIST, 0, 0))) {
        for (int32_t i = 0, n = OBJ_ListGetCountTrace(views, VX_HERE); i < n; i++) {
            OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, VX_HERE);
            if (Docwin(v)) out.push_back(v);
        }
        OBJ_DestroyObjectTrace(views, VX_HERE);
    }
    return out;
}

bool HasDynamicLayer(OBJ_Object* page) {
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        if (Valid(c) && KindOf(c) == DOC_LAYER_DYNAMIC) return true;
    return false;
}

bool Among(const std::vector<OBJ_Object*>& list, OBJ_Object* o) {
    for (OBJ_Object* x : list)
        if (x == o) return true;
    return false;
}

// Whether the layer may go: false when the user stops or a save he asked for failed.
bool MayRemove(RemoveRun& run, OBJ_Object* layer) {
    const bool saveOffered = (CSL_CheckCommandEnabling(run.docwin, run.page, kFileSave, 51) & 1) != 0;
    // Check 6 counts only while the save command is enabled for this window and page; check 7
    // leads to the question either way.
    const bool unsaved = (saveOffered && DOC_Validate(layer, 6, 0, 0)) || DOC_Validate(layer, 7, 0, 0);
    if (!unsaved) return true;
    const int32_t answer = MSG_DispInfo(kMsgSaveLayer, MSG_BOX_QUESTION | MSG_BOX_YESNOCANCEL,
                                        ISL_GetProperty(layer, DOC_PROP_NAME), 0);
    if (answer == kAnswerStop) return false;
    // A failed save keeps the layer: its changes would be lost with it.
    if (answer == kAnswerSave)
        return CSU_FileSave(run.gui, run.docwin, OBJ_GetRootTrace(run.page, VX_HERE)) == 0;
    // An answer that is neither stop nor save lets the layer go with its changes unsaved.
    return true;
}

// The first valid raster layer of the page that is not being removed.
OBJ_Object* RasterStandIn(OBJ_Object* page, const std::vector<OBJ_Object*>& removing) {
    // Skipping the layers in removing matters because the later ones are still children of the
    // page: with rasters A, B and C and A and B chosen, the removal of A yields C, not B.
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        if (Valid(c) && KindOf(c) == DOC_LAYER_RASTER && !Among(removing, c)) return c;
    return nullptr;
}

// Works from the outside in: the windows let go of the layer, the listeners hear of it, and only
// then is it unlinked and destroyed, so the calls before that still get a live child of the page.
void RemoveOne(RemoveRun& run, OBJ_Object* layer, const std::vector<OBJ_Object*>& removing) {
    const std::vector<OBJ_Object*> windows = PageWindows(run.page);
    for (OBJ_Object* w : windows) {
        if (ISL_GetViewProperty(w, run.page, DOC_VIEW_ACTIVE_EDIT_LAYER) == VXLPARAM(layer)) {
            EDT_DeselectTool(OBJ_GetViewGui(nullptr, w), layer);
            ISL_SetViewProperty(w, run.page, DOC_VIEW_ACTIVE_EDIT_LAYER, 0);
        }
        if (ISL_GetViewProperty(w, run.page, DOC_VIEW_ACTIVE_RASTER_LAYER) == VXLPARAM(layer))
            ISL_SetViewProperty(w, run.page, DOC_VIEW_ACTIVE_RASTER_LAYER, VXLPARAM(RasterStandIn(run.page, removing)));
    }
    const auto& api = vx::later::Get().api;
    if (windows.empty()) api.notifyDeleteLayer(nullptr, run.page, layer);
    for (OBJ_Object* w : windows) api.notifyDeleteLayer(w, run.page, layer);
    const int32_t kind = KindOf(layer);
    // Kinds 2, 3, 4, 6, 7 and 8 qualify. The layer is still a child here, so HasDynamicLayer sees
    // it as well.
    if (kind >= 2 && kind <= 8 && kind != 5 && HasDynamicLayer(run.page)) PdfExH_RemoveLayer(run.page, layer);
    // Destroyed only when the unlink hands back this very layer; otherwise it stays alive.
    if (OBJ_RemoveObjectTrace(layer, VX_HERE) == layer) OBJ_DestroyObjectTrace(layer, VX_HERE);
}

void RemoveSelected(VXHANDLE dialog, RemoveRun& run) {
    std::vector<OBJ_Object*> chosen;
    for (size_t i = 0; i < run.rows.size(); i++)
        if (DLG_SendDlgItemMessageUI(dialog, kList, win::LB_GETSEL, VXWPARAM(i), 0) > 0) chosen.push_back(run.rows[i]);
    BusyCursor busy(true);
    for (size_t i = 0; i < chosen.size(); i++) {
        if (!MayRemove(run, chosen[i])) break;  // this and the later layers stay
        // The list runs from the current layer on: with three chosen, the second call gets the
        // second and third. Layers already handled are left out, so no dead pointer is compared.
        RemoveOne(run, chosen[i], std::vector<OBJ_Object*>(chosen.begin() + i, chosen.end()));
    }
}

void SetText(VXHANDLE window, MSGID message) {
    char text[256] = {};
    MSG_LoadStringEx(0, message, text, sizeof text);
    DLG_SetWindowTextUI(window, text);
}

VXLPARAM RemoveProc(VXHANDLE dialog, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    auto* run = reinterpret_cast<RemoveRun*>(win::GetProp(dialog, "VxRemove"));
    switch (message) {
    case 0x0110 /* WM_INITDIALOG */: {
        run = reinterpret_cast<RemoveRun*>(lp);
        win::SetProp(dialog, "VxRemove", intptr_t(run));
        SetText(dialog, 483);
        for (const Text& t : kTexts) SetText(win::GetDlgItem(dialog, t.control), t.message);
        win::ShowWindow(win::GetDlgItem(dialog, kHelp), win::SW_HIDE);
        for (OBJ_Object* c = OBJ_GetFirstChildTrace(run->page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
            if (!Valid(c) || !(ISL_GetProperty(c, DOC_PROP_PERMISSIONS) & kPermRemove)) continue;
            char line[512];
            LayerLine(c, line, sizeof line);
            const VXLPARAM at = DLG_SendDlgItemMessageUI(dialog, kList, win::LB_ADDSTRING, 0, VXLPARAM(line));
            // A negative result means no line was added, so no row is stored either and the two
            // indexes stay equal; a sorting list box would break that.
            if (at < 0) continue;
            // Lines keep the page's order: the row index is the line index.
            run->rows.push_back(c);
        }
        return 1;
    }
    case win::WM_COMMAND:
        switch (wp & 0xFFFF) {
        case kList:
            // The high word is the notification code; other list box notifications are ignored,
            // while a double click falls through to OK.
            if (((wp >> 16) & 0xFFFF) != 2 /* LBN_DBLCLK */) return 0;
            [[fallthrough]];
        case 1:
            // Must come before EndDialog, since it queries the list box. The dialog ends with 1
            // even when the user stopped the removals.
            RemoveSelected(dialog, *run);
            os::dialog::EndDialog(dialog, 1);
            return 1;
        case 2: os::dialog::EndDialog(dialog, 0); return 1;
        case kHelp: win::PostMessage(COM_GetFrameWnd(), VIW_PRIVATE_MESSAGE, 60, 0); return 1;
        default: return 0;
        }
    case win::WM_DESTROY: win::RemoveProp(dialog, "VxRemove"); return 0;
    default: return 0;
    }
}

bool AnyUndeleted(OBJ_Object* page) {
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        if (Valid(c)) return true;
    return false;
}

} // namespace

// Returns 0 after OK, after Cancel and for a null page; a dialog that cannot be opened returns
// kMsgDialogFailed. A caller tells OK from Cancel through ended, which gets 1 or 0.
int32_t RunRemoveLayers(COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page, int32_t* ended) {
    if (ended) *ended = 0;
    if (!page) return 0;
    RemoveRun run{gui, docwin, page, {}};
    const VXHANDLE owner = gui && gui->hwnd ? gui->hwnd : COM_GetFrameWnd();
    const VXLPARAM r = DLG_DialogBoxParamUI(vx::ui::CoreModule(), "REMOVELAYERS", owner, RemoveProc, VXLPARAM(&run));
    if (r == -1) {
        MSG_DispError(-1, kMsgDialogFailed, kMsgDialogFailed, VXLPARAM("REMOVELAYERS"), 0);
        return kMsgDialogFailed;
    }
    if (ended) *ended = int32_t(r);
    if (r == 1 && docwin && Docwin(docwin)) {
        DOC_CreatePalette(docwin, page);
        VIW_UpdateDocwinPalette(docwin, page, 1, 1);
        VIW_UpdateWindow(docwin, 0);
        if (DocwinRecord* d = Docwin(docwin); d->reference) VIW_UpdateWindow(d->reference, 0);
        ISL_SetViewProperty(docwin, page, DOC_VIEW_CHANGED, 1);
        if (!AnyUndeleted(page)) DestroyReferenceChild(docwin);
    }
    return 0;
}

} // namespace vx::views

extern "C" VX_EXPORT int32_t VIW_Remove(COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page) {
    return vx::views::RunRemoveLayers(gui, docwin, page, nullptr);
}
