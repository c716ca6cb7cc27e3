// The active layer dialog "CHANGEACTIVELAYER" (which vector layer takes edits, which raster
// layer is current) and the consolidation dialog over "SELECTLAYERS".
#include <cstdio>
#include <vector>

#include "objects/ui/uicfg_internal.h"
#include "os/dialog.h"
#include "os/window.h"
#include "views/viw/viw_internal.h"
#include "views/viw/viw_layer_dialogs.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/isl_layer_tools.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace win = os::window;

namespace vx::views {
namespace {

// Runs two modal dialogs over the layers of a page and offers the same work as exported calls.
// Each dialog gets a run structure from its caller's stack, keeps the pointer as a window property
// and fills a list box in step with the run's rows, so that a line index leads back to a layer.
// Confirming the first makes the chosen layer current in the window's view; confirming the second
// merges the chosen layers into the first of them. LayerDialog maps command numbers to these and
// two related dialogs and reduces their results to success or not.
constexpr int32_t kActiveList = 650, kClear = 651, kRasterMode = 652, kVectorMode = 653, kHelp = 9;
constexpr int32_t kSelectList = 1022, kSelectAll = 1021;
constexpr MSGID kMsgDialogFailed = 1245, kMsgLoadFailed = 1217, kMsgConsolidate = 2634, kMsgRasterLayer = 2549;
constexpr int32_t kPermActivate = 0x10, kPermConsolidate = 0x20;
constexpr int32_t kAnswerStop = 4;

struct Text {
    int32_t control;
    MSGID message;
};
// Pairs of a control and its message number, which the dialog's start walks through to label the
// controls.
constexpr Text kActiveTexts[] = {{1, 377}, {2, 151}, {9, 314}, {651, 156}, {652, 157}, {653, 159}};
constexpr Text kSelectTexts[] = {{1, 377}, {2, 151}, {9, 314}, {1021, 539}, {1025, 323}};

// DOC_Validate answers 0 for a good object, so the test turns that into true.
bool Valid(OBJ_Object* o) { return DOC_Validate(o, 8, 0, 0) == 0; }
int32_t KindOf(OBJ_Object* o) { return int32_t(ISL_GetProperty(o, DOC_PROP_LAYER_KIND)); }
bool Permitted(OBJ_Object* o, int32_t bit) { return (ISL_GetProperty(o, DOC_PROP_PERMISSIONS) & bit) != 0; }

// Kinds left out, such as 5 or 9, never become lines in vector mode, whatever their permissions.
bool ListedVector(int32_t kind) {
    switch (kind) {
    case 2: case 3: case 4: case 6: case 7: case 8: case 11: return true;
    default: return false;
    }
}

// Whether a child is a line of the active layer dialog in a mode (0 raster, 1 vector).
bool ActiveLine(OBJ_Object* c, int32_t mode) {
    // Checked first for both modes, so a layer without the activate permission never appears in
    // the list.
    if (!Valid(c) || !Permitted(c, kPermActivate)) return false;
    return mode == 0 ? KindOf(c) == DOC_LAYER_RASTER : ListedVector(KindOf(c));
}

void SetText(VXHANDLE window, MSGID message) {
    char text[256] = {};
    MSG_LoadStringEx(0, message, text, sizeof text);
    DLG_SetWindowTextUI(window, text);
}

// No help file is installed with the engine: the help button stays hidden.
void HideHelp(VXHANDLE dialog) {
    win::ShowWindow(win::GetDlgItem(dialog, kHelp), win::SW_HIDE);
    // Disabled as well as hidden, because a hidden button can still answer its keyboard shortcut.
    win::EnableWindow(win::GetDlgItem(dialog, kHelp), false);
}

// ---- active layer ----------------------------------------------------------------------

struct ActiveRun {
    OBJ_Object* docwin;
    OBJ_Object* page;
    int32_t mode = 1;
    // Each line's layer: the list answers with line indices, the map names the layer, so
    // layers the dialog does not list never shift the choice.
    std::vector<OBJ_Object*> rows;
    // The line that was current when the list was filled, or -1 when none was; ApplyActive
    // compares with it to see whether anything changed.
    int32_t startLine = -1;
};

int32_t CurrentProperty(int32_t mode) { return mode == 0 ? 19 : 18; }

VXLPARAM ActiveItem(VXHANDLE dialog, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    return DLG_SendDlgItemMessageUI(dialog, kActiveList, message, wp, lp);
}

void FillActive(VXHANDLE dialog, ActiveRun& run) {
    ActiveItem(dialog, win::LB_RESETCONTENT, 0, 0);
    run.rows.clear();
    run.startLine = -1;
    const VXLPARAM current = ISL_GetViewProperty(run.docwin, run.page, CurrentProperty(run.mode));
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(run.page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
        if (!ActiveLine(c, run.mode)) continue;
        char line[512];
        LayerLine(c, line, sizeof line);
        // A line the list box refuses gets no row either; otherwise all later lines would point to
        // the wrong layer.
        if (ActiveItem(dialog, win::LB_ADDSTRING, 0, VXLPARAM(line)) < 0) continue;
        // Read before the layer is added, when the size of rows is still the index of the line
        // just made.
        if (current == VXLPARAM(c)) run.startLine = int32_t(run.rows.size());
        run.rows.push_back(c);
    }
    // With startLine at -1 this leaves no line selected.
    ActiveItem(dialog, win::LB_SETCURSEL, VXWPARAM(run.startLine), 0);
}

// Makes the chosen line's layer current: false when its data could not be loaded.
bool ApplyActive(VXHANDLE dialog, ActiveRun& run) {
    DOC_Set(run.page, DOC_SET_MAPS, VXLPARAM(run.docwin), 0);
    const VXLPARAM line = ActiveItem(dialog, win::LB_GETCURSEL, 0, 0);
    const int32_t property = CurrentProperty(run.mode);
    // The list box answers a negative value when no line is selected, as after the clear button.
    // Confirming then sets the property to 0, so the view has no current layer of this mode, and
    // that counts as success.
    if (line < 0 || size_t(line) >= run.rows.size()) {
        ISL_SetViewProperty(run.docwin, run.page, property, 0);
        return true;
    }
    // The same line as at the start needs no work: visibility, data and tool stay as they are.
    if (line == run.startLine) return true;
    OBJ_Object* layer = run.rows[size_t(line)];
    ISL_SetViewProperty(run.docwin, layer, DOC_VIEW_VISIBLE, 1);
    // Data are loaded only when a layer is chosen. The load must both report 0 and leave the data
    // present, or the user gets the message and the function returns before the property changes,
    // so the former layer stays current. The chosen one has been made visible by then.
    if (!ISL_GetProperty(layer, DOC_PROP_DATA_PRESENT)) {
        // The layer stays in the page whatever its data do: its file may be back later.
        if (DOC_LoadLayerData(layer) != 0 || !ISL_GetProperty(layer, DOC_PROP_DATA_PRESENT)) {
            MSG_DispError(-1, kMsgLoadFailed, kMsgLoadFailed, ISL_GetProperty(layer, DOC_PROP_NAME), 0);
            return false;
        }
        // Repeated after a load, since the first call ran while this layer had no data.
        DOC_Set(run.page, DOC_SET_MAPS, VXLPARAM(run.docwin), 0);
    }
    ISL_SetViewProperty(run.docwin, run.page, property, VXLPARAM(layer));
    // Only a vector layer takes edits, so only then is the current tool selected again, now for
    // the new layer. It also needs a window and a build area.
    if (run.mode == 1) {
        DocwinRecord* d = Docwin(run.docwin);
        if (d && d->gui.hwnd && d->buildArea) EDT_SelectTool(&d->gui, layer, VIW_GetCurrentTool(run.docwin));
    }
    return true;
}

VXLPARAM ActiveProc(VXHANDLE dialog, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    auto* run = reinterpret_cast<ActiveRun*>(win::GetProp(dialog, "VxActive"));
    switch (message) {
    case 0x0110 /* WM_INITDIALOG */: {
        run = reinterpret_cast<ActiveRun*>(lp);
        // Later messages find the run through this property. The pointer stays good because
        // RunActiveLayer, which owns the structure, waits until the dialog has ended.
        win::SetProp(dialog, "VxActive", intptr_t(run));
        SetText(dialog, 158);
        for (const Text& t : kActiveTexts) SetText(win::GetDlgItem(dialog, t.control), t.message);
        HideHelp(dialog);
        bool vector = false, raster = false;
        for (OBJ_Object* c = OBJ_GetFirstChildTrace(run->page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
            vector = vector || ActiveLine(c, 1);
            raster = raster || ActiveLine(c, 0);
        }
        // Vector mode wins when the page has both sorts. With neither, raster mode is taken and
        // the list is empty.
        run->mode = vector ? 1 : 0;
        // The choice of mode is shown only when both sorts have at least one line; with one sort
        // there is nothing to switch to.
        for (int32_t radio : {kRasterMode, kVectorMode})
            win::ShowWindow(win::GetDlgItem(dialog, radio), vector && raster ? win::SW_SHOW : win::SW_HIDE);
        os::dialog::CheckRadioButton(dialog, kRasterMode, kVectorMode, run->mode == 1 ? kVectorMode : kRasterMode);
        FillActive(dialog, *run);
        return 1;
    }
    case win::WM_COMMAND:
        switch (wp & 0xFFFF) {
        case kActiveList:
            // Only a double click on a line goes on to the confirm case below; other notices of
            // the list, such as a changed selection, are left alone.
            if (((wp >> 16) & 0xFFFF) != win::LBN_DBLCLK) return 0;
            [[fallthrough]];
        case 1:
            // When the layer's data can't be loaded the dialog stays open, so the user can choose
            // another line or cancel.
            if (ApplyActive(dialog, *run)) {
                VIW_UpdateWindow(run->docwin, 0);
                os::dialog::EndDialog(dialog, 1);
            }
            return 1;
        case 2: os::dialog::EndDialog(dialog, 0); return 1;
        case kHelp: win::PostMessage(COM_GetFrameWnd(), VIW_PRIVATE_MESSAGE, 60, 0); return 1;
        // Only takes the selection away; the view changes when the dialog is confirmed, so cancel
        // still undoes it.
        case kClear: ActiveItem(dialog, win::LB_SETCURSEL, VXWPARAM(-1), 0); return 1;
        case kRasterMode:
        case kVectorMode: {
            const int32_t mode = (wp & 0xFFFF) == kVectorMode ? 1 : 0;
            // Choosing the mode already shown must not refill the list, as that would throw away
            // the user's selection.
            if (mode != run->mode) {
                run->mode = mode;
                FillActive(dialog, *run);
            }
            return 1;
        }
        default: return 0;
        }
    case win::WM_DESTROY: win::RemoveProp(dialog, "VxActive"); return 0;
    default: return 0;
    }
}

// ---- consolidation ---------------------------------------------------------------------

struct ConsolidateRun {
    OBJ_Object* page;
    std::vector<OBJ_Object*> rows;
};

VXLPARAM SelectItem(VXHANDLE dialog, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    return DLG_SendDlgItemMessageUI(dialog, kSelectList, message, wp, lp);
}

int32_t SubLayerCount(OBJ_Object* layer) {
    auto* list = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_LAYER_LIST));
    // A layer without a list has no sublayers and counts as 0.
    return list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0;
}

void MarkChanged(OBJ_Object* layer) {
    if (auto* edit = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)))
        DOC_Set(edit, DOC_SET_MODIFIED, 0, 0);
    DOC_Set(layer, DOC_SET_MODIFIED, 0, 0);
}

void Consolidate(VXHANDLE dialog, ConsolidateRun& run) {
    std::vector<OBJ_Object*> chosen;
    int32_t count = 0;
    for (size_t i = 0; i < run.rows.size(); i++) {
        // The answer is positive for a selected line, 0 for one not selected and negative on
        // error, so both of the latter are skipped.
        if (SelectItem(dialog, win::LB_GETSEL, VXWPARAM(i), 0) <= 0) continue;
        OBJ_Object* layer = run.rows[i];
        chosen.push_back(layer);
        const int32_t subs = SubLayerCount(layer);
        // Each chosen layer counts once plus its sublayers. One plain layer gives 1 and is turned
        // away below; one layer with a single sublayer gives 2 and goes on, and then only the
        // simplification has work to do.
        count += 1 + subs;
        if (subs) MarkChanged(layer);
    }
    if (count < 2 || chosen.empty()) return;
    if (MSG_DispInfo(kMsgConsolidate, MSG_BOX_QUESTION | MSG_BOX_YESNOCANCEL, 0, 0) == kAnswerStop) return;
    // The topmost chosen line receives the others, since chosen keeps the order of the rows.
    OBJ_Object* target = chosen[0];
    for (size_t i = 1; i < chosen.size(); i++) {
        ISL_LayerConsolidate(target, chosen[i]);
        MarkChanged(target);
    }
    // Run once, when all the layers have been merged.
    ISL_LayerSimplify(target);
}

VXLPARAM ConsolidateProc(VXHANDLE dialog, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    auto* run = reinterpret_cast<ConsolidateRun*>(win::GetProp(dialog, "VxConsolidate"));
    switch (message) {
    case 0x0110 /* WM_INITDIALOG */: {
        run = reinterpret_cast<ConsolidateRun*>(lp);
        win::SetProp(dialog, "VxConsolidate", intptr_t(run));
        SetText(dialog, 2703);
        for (const Text& t : kSelectTexts) SetText(win::GetDlgItem(dialog, t.control), t.message);
        for (int32_t hidden : {1023, 1024}) win::ShowWindow(win::GetDlgItem(dialog, hidden), win::SW_HIDE);
        HideHelp(dialog);
        for (OBJ_Object* c = OBJ_GetFirstChildTrace(run->page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
            // A layer needs edit data to be offered, besides being valid and having the
            // consolidate permission.
            if (!Valid(c) || !Permitted(c, kPermConsolidate) || !ISL_GetProperty(c, DOC_PROP_EDIT_DATA)) continue;
            char line[512];
            LayerLine(c, line, sizeof line);
            if (SelectItem(dialog, win::LB_ADDSTRING, 0, VXLPARAM(line)) < 0) continue;
            run->rows.push_back(c);
        }
        // The index -1 addresses all lines at once, so the dialog opens with everything selected.
        SelectItem(dialog, win::LB_SETSEL, 1, -1);
        return 1;
    }
    case win::WM_COMMAND:
        switch (wp & 0xFFFF) {
        case 1:
            Consolidate(dialog, *run);
            os::dialog::EndDialog(dialog, 1);
            return 1;
        case 2: os::dialog::EndDialog(dialog, 0); return 1;
        case kHelp: win::PostMessage(COM_GetFrameWnd(), VIW_PRIVATE_MESSAGE, 60, 0); return 1;
        // The value 0 takes the selection away from all lines, the reverse of the state in which
        // the dialog opens.
        case kSelectAll: SelectItem(dialog, win::LB_SETSEL, 0, -1); return 1;
        default: return 0;
        }
    case win::WM_DESTROY: win::RemoveProp(dialog, "VxConsolidate"); return 0;
    default: return 0;
    }
}

int32_t Failed(const char* name) {
    MSG_DispError(-1, kMsgDialogFailed, kMsgDialogFailed, VXLPARAM(name), 0);
    // The message number is not 0, so LayerDialog turns it into -1.
    return kMsgDialogFailed;
}

} // namespace

void LayerLine(OBJ_Object* layer, char* line, size_t size) {
    char kind[128] = {};
    if (MSGID k = LayerKindText(KindOf(layer))) MSG_LoadStringEx(0, k, kind, sizeof kind);
    const char* name = reinterpret_cast<const char*>(ISL_GetProperty(layer, DOC_PROP_NAME));
    // A missing name or kind becomes empty text, and a long line is cut to fit the buffer. Kind
    // "Raster" and name "plan" give " Raster  plan".
    snprintf(line, size, " %s  %s", kind, name ? name : "");
}

int32_t RunActiveLayer(OBJ_Object* docwin, OBJ_Object* page, int32_t* ended) {
    if (ended) *ended = 0;
    DocwinRecord* d = Docwin(docwin);
    if (!d || !page) return -1;
    ActiveRun run{docwin, page};
    const VXLPARAM r = DLG_DialogBoxParamUI(vx::ui::CoreModule(), "CHANGEACTIVELAYER", d->gui.hwnd, ActiveProc,
                                            VXLPARAM(&run));
    if (r == -1) return Failed("CHANGEACTIVELAYER");
    // The return value is 0 for confirm and cancel alike; only ended tells them apart, with 1 for
    // confirm.
    if (ended) *ended = int32_t(r);
    if (r == 1) {
        VIW_UpdateWindow(docwin, 0);
        // The linked reference and detail windows are refreshed too, when the window has them.
        if (d->reference) VIW_UpdateWindow(d->reference, 0);
        if (d->detail) VIW_UpdateWindow(d->detail, 0);
    }
    return 0;
}

int32_t RunConsolidate(COM_GUI* gui, OBJ_Object* page, int32_t* ended) {
    if (ended) *ended = 0;
    // No page is not an error here: the result is 0 with ended at 0, which LayerDialog still
    // reports as -1.
    if (!page) return 0;
    ConsolidateRun run{page, {}};
    // The main frame owns the dialog when the caller has no window of its own.
    const VXHANDLE owner = gui && gui->hwnd ? gui->hwnd : COM_GetFrameWnd();
    const VXLPARAM r = DLG_DialogBoxParamUI(vx::ui::CoreModule(), "SELECTLAYERS", owner, ConsolidateProc,
                                            VXLPARAM(&run));
    if (r == -1) return Failed("SELECTLAYERS");
    if (ended) *ended = int32_t(r);
    return 0;
}

int32_t LayerDialog(int32_t command, COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page) {
    int32_t ended = 0, r = -1;
    switch (command) {
    case 1213: r = RunActiveLayer(docwin, page, &ended); break;
    case 1217: r = RunRemoveLayers(gui, docwin, page, &ended); break;
    case 1215: r = RunLayerColour(docwin, &ended); break;
    case 1230: r = RunConsolidate(gui, page, &ended); break;
    default: return -1;
    }
    // Success requires both that the dialog ran and that it was confirmed. A cancelled one gives r
    // = 0 and ended = 0, so the answer is -1.
    return r == 0 && ended == 1 ? 0 : -1;
}

} // namespace vx::views

using namespace vx::views;

extern "C" {

VX_EXPORT int32_t VIW_LayerActive(OBJ_Object* docwin, OBJ_Object* page) { return RunActiveLayer(docwin, page, nullptr); }

VX_EXPORT int32_t VIW_LayerCons(COM_GUI* gui, OBJ_Object* page) { return RunConsolidate(gui, page, nullptr); }

// Takes the page before the window, the reverse of VIW_LayerActive. The index counts all children
// of the page from 0, not the lines of the dialog, and no layer data are loaded here.
VX_EXPORT int32_t VIW_SetActiveLayer(OBJ_Object* page, OBJ_Object* docwin, int32_t index, int32_t report) {
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    for (int32_t i = 0; layer && i < index; i++) layer = OBJ_GetNextSiblingTrace(layer, VX_HERE);
    // A negative index never enters the loop and would otherwise pick the first child. It returns
    // 0 without a change, as does an index past the last child.
    if (!layer || index < 0) return 0;
    if (!Valid(layer) || OBJ_GetTypeTrace(layer, VX_HERE) != OBJ_TYPE_LAYER || !Permitted(layer, kPermActivate))
        return -1;
    if (KindOf(layer) == DOC_LAYER_RASTER) {
        // The caller decides through report whether the user sees a message; the result is -4501
        // either way.
        if (report) MSG_DispError(-4501, kMsgRasterLayer, kMsgRasterLayer, ISL_GetProperty(layer, DOC_PROP_NAME), 0);
        return -4501;
    }
    ISL_SetViewProperty(docwin, layer, DOC_VIEW_VISIBLE, 1);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(layer));
    return 0;
}

} // extern "C"
