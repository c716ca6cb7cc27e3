// The tool parameter dialog's three entries, its host procedure and the host's buttons.
#include <cstddef>
#include <cstring>
#include <string>

#include "dlg_supp.h"
#include "os/dialog.h"
#include "os/resource.h"
#include "os/window.h"
#include "parmsdlg.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;

// Runs the parameter dialog for a selection, a layer or the global defaults. Each entry fills a
// ToolParmsRequest, builds its page list, runs the dialog modally, frees the list and reads the
// outcome from q.flags. dlg_ToolParmsHostProc shares the messages between the page host and
// dlg_ToolPageMessage, which offers them to the page families in kFamilies. Pages edit q->defaults
// directly, so g_parms keeps a copy of the block from the start of the run for Cancel to put back.
constexpr int32_t kSaveFeature = 49, kWriteFileFeature = 1013;
constexpr int32_t kTitleObject = 616, kTitleLayer = 617, kTitleGlobal = 618;
constexpr uint32_t kHelpRequest = 2224;
constexpr int32_t kHelpRequestDialog = 60;

// One run at a time.
struct ParmsState {
    // Points at a request on the entry's stack. It is set at WM_INITDIALOG and cleared when the
    // dialog returns, so it is null between runs.
    ToolParmsRequest* request = nullptr;
    // The block as it stood at WM_INITDIALOG. Its two table pointers can go stale during the run,
    // because Reset destroys the tables.
    DLG_ToolDefaults saved{};
} g_parms;

bool Global(const ToolParmsRequest* q) { return q && q->mode == kModeGlobal; }

// "Text Width" and its twins become half their height, in the height's units.
void HalveTextWidths(CFG_ToolSettings& t) {
    for (auto* pair : {&t.text, &t.annotation}) {
        // The whole measure is copied first so that the units come along, then the number alone is
        // halved: a height of 10 gives a width of 5 in the same units.
        pair->width = pair->height;
        pair->width.value = pair->height.value / 2;
    }
    t.dimTextWidth = t.dimTextHeight;
    t.dimTextWidth.value = t.dimTextHeight.value / 2;
}

void SaveWithWaitCursor(const DLG_ToolDefaults* block, uint32_t write) {
    os::Handle old = os::resource::SetCursor(os::resource::LoadSystemCursor(os::resource::IDC_WAIT));
    EEL_SaveDefaults(&block->tool, write);
    os::resource::SetCursor(old);
}

// The title's format takes the page's name (and the layer's): each "%s" in turn, "%%" as
// "%", nothing else of the language's text read as a conversion.
std::string Format(const char* format, const char* first, const char* second) {
    std::string out;
    const char* args[2] = {first, second};
    int used = 0;
    for (const char* p = format; *p; ++p) {
        // "%s: %s 100%%" with "Line" and "Base" gives "Line: Base 100%". A lone "%" at the end is
        // copied as it is, since p[1] is then the terminator.
        if (p[0] == '%' && p[1] == 's') {
            // A third "%s" and a null argument add nothing, but the two characters are still
            // consumed.
            if (used < 2 && args[used]) out += args[used];
            ++used;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

void ShowControl(VXHANDLE dialog, int32_t id, bool show) {
    ow::ShowWindow(ow::GetDlgItem(dialog, id), show ? ow::SW_SHOW : ow::SW_HIDE);
}

// The layer's defaults are used in place: the block is the edit data from its Tool record on.
static_assert(offsetof(EEL_EDTDESC, dashTable) - offsetof(EEL_EDTDESC, defaults) == offsetof(DLG_ToolDefaults, dashTable));
// The two asserts tie dashTable and carriedLast to their places in EEL_EDTDESC. The layer entry
// casts into that record, and Cancel copies a whole block over it, so a shift in either layout has
// to stop the build.
static_assert(offsetof(EEL_EDTDESC, brushCache) - offsetof(EEL_EDTDESC, defaults) ==
              offsetof(DLG_ToolDefaults, carriedLast));

} // namespace

void dlg_SetToolParmsTitle(VXHANDLE dialog, const ToolParmsRequest* q) {
    if (!q) return;
    char format[40] = {}, name[80] = {};
    // A mode other than object or layer gets the global title.
    const int32_t id = q->mode == kModeObject ? kTitleObject : q->mode == kModeLayer ? kTitleLayer : kTitleGlobal;
    MSG_LoadStringEx(0, MSGID(id), format, sizeof format);
    // Closes the buffer at its last byte, whatever the load left there; the name below is treated
    // the same way.
    format[sizeof format - 1] = 0;
    const ToolPageEntry* page = q->pages && q->current >= 0 ? &q->pages[q->current] : nullptr;
    if (page && page->templateName) MSG_LoadStringEx(0, MSGID(page->title), name, sizeof name);
    name[sizeof name - 1] = 0;
    const char* layerName = nullptr;
    // The layer's name is looked up in layer runs only; otherwise the second "%s" becomes empty
    // text.
    if (q->mode == kModeLayer && q->layer) layerName = reinterpret_cast<const char*>(ISL_GetProperty(q->layer, DOC_PROP_NAME));
    std::string title = Format(format, name, layerName ? layerName : "");
    // A longer title is cut to its first 119 bytes.
    if (title.size() > 119) title.resize(119);
    dlg_SetWindowTextUI(dialog, title.c_str());
}

// Null when no dialog is running.
ToolParmsRequest* dlg_CurrentToolParms() { return g_parms.request; }

namespace {
int32_t CurrentKind(const ToolParmsRequest* q) { return dlg_CurrentPageKind(q); }

// The page families; each routine answers whether the page shown is one of its family.
struct PageFamily {
    // A null routine means the family has no part in that step, so the loops test the pointer
    // before calling. For the routines that return bool, true ends the search.
    bool (*labels)(VXHANDLE, ToolParmsRequest*);
    bool (*load)(VXHANDLE, ToolParmsRequest*);
    bool (*command)(VXHANDLE, ToolParmsRequest*, int32_t, int32_t);
    bool (*spin)(VXHANDLE, ToolParmsRequest*, int32_t, int32_t);
    // Returns nothing, so no family can end the paint loop.
    void (*paint)(VXHANDLE, ToolParmsRequest*);
};
// The first family to claim a message wins, so order matters if two could answer. The Global page
// has only its spin here, because labels, load, command and paint branch to it before their loops.
const PageFamily kFamilies[] = {
    {dlg_SymbolPageLabels, dlg_SymbolPageLoad, dlg_SymbolPageCommand, nullptr, nullptr},
    {dlg_HotspotPageLabels, dlg_HotspotPageLoad, dlg_HotspotPageCommand, dlg_IconSpin, nullptr},
    {dlg_RasterPageLabels, dlg_RasterPageLoad, dlg_RasterPageCommand, dlg_RasterPageSpin, dlg_RasterPagePaint},
    {dlg_TextPageLabels, dlg_TextPageLoad, dlg_TextPageCommand, dlg_TextPageSpin, dlg_TextPagePaint},
    {dlg_ShapePageLabels, dlg_ShapePageLoad, dlg_ShapePageCommand, dlg_ShapePageSpin, dlg_ShapePagePaint},
    {dlg_ArrowPageLabels, dlg_ArrowPageLoad, dlg_ArrowPageCommand, dlg_ArrowPageSpin, dlg_ArrowPagePaint},
    {dlg_StrokePageLabels, dlg_StrokePageLoad, dlg_StrokePageCommand, dlg_StrokePageSpin, dlg_StrokePagePaint},
    {nullptr, nullptr, nullptr, dlg_GlobalPageSpin, nullptr},
};

void StepSpin(VXHANDLE dialog, VXHANDLE bar, int32_t code) {
    // A scroll message without a control handle comes from a window's own scroll bar, not from a
    // spin control.
    if (!bar) return;
    const int32_t id = ow::GetDlgCtrlID(bar);
    for (const PageFamily& f : kFamilies)
        if (f.spin && f.spin(dialog, g_parms.request, id, code)) return;
}
} // namespace

void dlg_ToolPageVScroll(VXHANDLE dialog, VXHANDLE bar, int32_t code) { StepSpin(dialog, bar, code); }
void dlg_ToolPageHScroll(VXHANDLE dialog, VXHANDLE bar, int32_t code) { StepSpin(dialog, bar, code); }

// Apart from the Global page, each painter in the table is called whichever page is up, so a
// painter has to check for itself that its page is shown.
void dlg_PaintToolPageSamples(VXHANDLE dialog, ToolParmsRequest* q) {
    if (CurrentKind(q) == kKindGlobal) return dlg_PaintGlobalSample(dialog, q);
    for (const PageFamily& f : kFamilies)
        if (f.paint) f.paint(dialog, q);
}

void dlg_SetToolPageLabels(VXHANDLE dialog, ToolParmsRequest* q) {
    static const int32_t labels[][2] = {{kListLabel, 647}, {vx::dlg::kIdOk, vx::dlg::kMsgOk},
                                        {vx::dlg::kIdCancel, vx::dlg::kMsgCancel},
                                        {vx::dlg::kIdHelp, vx::dlg::kMsgHelp}, {kSave, 516}, {kReset, 490}};
    for (const auto& l : labels) dlg_SetControlTextId(dialog, l[0], l[1]);
    // Global(q) tests the kind of run, not the page. A Line page in a global run can show Save and
    // Reset, while the Global page of a selection or layer run hides them.
    const bool buttons = Global(q) && CFG_UIconfigured(kSaveFeature) != 0;
    ShowControl(dialog, kSave, buttons);
    ShowControl(dialog, kReset, buttons);
    if (CurrentKind(q) == kKindGlobal) {
        dlg_SetGlobalPageLabels(dialog, q);
        return;
    }
    for (const PageFamily& f : kFamilies)
        if (f.labels && f.labels(dialog, q)) break;
}

// Does nothing without a current page or a matching table row. Reset calls it again to refresh the
// controls after the block has been reloaded.
void dlg_LoadToolPage(VXHANDLE dialog, ToolParmsRequest* q) {
    if (!q || !q->pages || q->current < 0) return;
    const ToolPageRow* row = dlg_ToolPageRow(&q->pages[q->current]);
    if (!row) return;
    COM_SetDialogId(row->helpId);
    if (!COM_HelpIDExists(row->helpId)) {
        ShowControl(dialog, vx::dlg::kIdHelp, false);
        // Hiding a control does not disable it, so both are done when the page has no help topic.
        ow::EnableWindow(ow::GetDlgItem(dialog, vx::dlg::kIdHelp), false);
    }
    if (row->kind == kKindGlobal) {
        dlg_LoadGlobalPage(dialog, q);
        return;
    }
    for (const PageFamily& f : kFamilies)
        if (f.load && f.load(dialog, q)) break;
}

void dlg_ToolPageCommand(VXHANDLE dialog, int32_t control, VXHANDLE, int32_t code) {
    ToolParmsRequest* q = g_parms.request;
    if (!q || !q->defaults) return;
    // The page gets the command first; the host's own buttons are reached only if no page claims
    // the control.
    if (CurrentKind(q) == kKindGlobal && dlg_GlobalPageCommand(dialog, q, control, code)) return;
    for (const PageFamily& f : kFamilies)
        if (f.command && f.command(dialog, q, control, code)) return;
    if (code != 0) return;   // the host's buttons act on a click
    DLG_ToolDefaults* block = q->defaults;
    switch (control) {
    case vx::dlg::kIdOk:
        // The widths are derived here, before any save, so they follow the heights as last edited.
        HalveTextWidths(block->tool);
        if (Global(q)) {
            // With the feature on, OK saves with 1 whether or not anything changed. With it off,
            // it saves with 0, and only if changes are still marked; Save clears that mark.
            if (CFG_UIconfigured(kWriteFileFeature))
                SaveWithWaitCursor(block, 1);
            else if (q->flags & kFlagChanged)
                EEL_SaveDefaults(&block->tool, 0);
        }
        od::EndDialog(dialog, 0);
        break;
    case vx::dlg::kIdCancel:
        // Every field as it came, but the tables the block holds now stay its own.
        g_parms.saved.dashTable = block->dashTable;
        // Reset may have destroyed the tables that the saved copy points to. Restoring those
        // pointers would leave the block with freed memory, which the global entry would then
        // destroy a second time.
        g_parms.saved.hatchTable = block->hatchTable;
        std::memcpy(block, &g_parms.saved, sizeof *block);
        // With no flags left, the entries return 0 and the layer entry does not restart a tool.
        q->flags = 0;
        od::EndDialog(dialog, 0);
        break;
    case vx::dlg::kIdHelp:
        // Posted rather than sent, so this handler returns before the frame deals with the
        // request.
        ow::PostMessage(COM_GetFrameWnd(), kHelpRequest, kHelpRequestDialog, 0);
        break;
    case kSave:
        HalveTextWidths(block->tool);
        if (Global(q)) {
            SaveWithWaitCursor(block, 1);
            q->flags = (q->flags & ~kFlagChanged) | kFlagSaved;
        }
        break;
    case kReset:
        // Reset works in global runs only; a selection's or layer's block is left alone.
        if (!Global(q)) break;
        EGF_DestroyDashTable(static_cast<CFG_DashRecord*>(block->dashTable));
        EGF_DestroyHatchTable(static_cast<HatchPattern*>(block->hatchTable));
        // Cleared between the destroy and the load, so the block does not hold pointers to freed
        // tables while it is being refilled.
        block->dashTable = block->hatchTable = nullptr;
        EEL_LoadDefaults(q->layer, &block->tool, 1);
        dlg_LoadToolPage(dialog, q);
        // Cleared after the page is reloaded, so that marks set by refreshing the controls go as
        // well.
        q->flags = 0;
        break;
    default:
        break;
    }
}

int32_t dlg_ToolPageMessage(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam) {
    switch (message) {
    case od::WM_INITDIALOG: {
        auto* q = reinterpret_cast<ToolParmsRequest*>(lParam);
        g_parms.request = q;
        // Has to happen before a page can edit the block, or Cancel would restore edited values.
        if (q && q->defaults) std::memcpy(&g_parms.saved, q->defaults, sizeof g_parms.saved);
        if (q) q->flags = 0;
        return 1;
    }
    case ow::WM_COMMAND:
        // The low word is the control and the high word the notification: 0x000109B9 gives control
        // 2489, code 1.
        dlg_ToolPageCommand(dialog, int32_t(wParam & 0xFFFF), VXHANDLE(lParam), int32_t((wParam >> 16) & 0xFFFF));
        return 1;
    case ow::WM_VSCROLL:
    case ow::WM_HSCROLL:
        if (message == ow::WM_VSCROLL) dlg_ToolPageVScroll(dialog, VXHANDLE(lParam), int32_t(wParam & 0xFFFF));
        else dlg_ToolPageHScroll(dialog, VXHANDLE(lParam), int32_t(wParam & 0xFFFF));
        return 1;
    case ow::WM_PAINT:
        dlg_PaintToolPageSamples(dialog, g_parms.request);
        return 1;
    // The labels step fills the lists and the load step selects in them. In the other order the
    // refill would wipe out the selection.
    case kPageShown:
        dlg_SetToolPageLabels(dialog, g_parms.request);
        dlg_LoadToolPage(dialog, g_parms.request);
        dlg_SetToolParmsTitle(dialog, g_parms.request);
        return 1;
    default:
        return 0;
    }
}

VXLPARAM dlg_ToolParmsHostProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam) {
    // g_parms.request is not set until WM_INITDIALOG is handled, so that message takes the request
    // from lParam. Messages that arrive earlier see a null request and no pages.
    ToolParmsRequest* q = message == od::WM_INITDIALOG ? reinterpret_cast<ToolParmsRequest*>(lParam)
                                                       : g_parms.request;
    ToolPageEntry* pages = q ? q->pages : nullptr;
    // A pointer into the request, so a page change made by the page host is seen by the code that
    // reads q->current.
    int32_t* current = q ? &q->current : nullptr;
    switch (message) {
    case od::WM_INITDIALOG:
        dlg_InitDialogFont(dialog, 0);
        // Stores the request before the page host starts, so a kPageShown that arrives during its
        // set-up finds it.
        dlg_ToolPageMessage(dialog, message, wParam, lParam);
        dlg_PageHostMessage(dialog, message, wParam, lParam, pages, current);
        COM_CenterWindow(dialog);
        // When cut/copy is the first page, the list and the Save and Reset buttons are hidden.
        // This follows the page host's set-up because dlg_SetToolPageLabels also sets the
        // visibility of those buttons.
        if (pages && pages[0].templateName && !std::strcmp(pages[0].templateName, "DLG_CUTCOPYPARMS_DLG"))
            for (int32_t id : {int32_t(kPageList), int32_t(kListLabel), int32_t(kReset), int32_t(kSave)}) ShowControl(dialog, id, false);
        return 1;
    case ow::WM_COMMAND:
    case ow::WM_HSCROLL:
    case ow::WM_VSCROLL:
        dlg_ToolPageMessage(dialog, message, wParam, lParam);
        // pages and current both point into data of the request, so the page host is called only
        // while a request is still set.
        if (g_parms.request) dlg_PageHostMessage(dialog, message, wParam, lParam, pages, current);
        return 0;
    case ow::WM_PAINT:
        // The page host paints first, so that the samples end up on top.
        dlg_PageHostMessage(dialog, message, wParam, lParam, pages, current);
        dlg_ToolPageMessage(dialog, message, wParam, lParam);
        return 0;
    case kPageShown:
        dlg_ToolPageMessage(dialog, message, wParam, lParam);
        return 1;
    case ow::WM_DESTROY: {
        const VXLPARAM r = dlg_PageHostMessage(dialog, message, wParam, lParam, pages, current);
        return r;
    }
    default:
        return dlg_PageHostMessage(dialog, message, wParam, lParam, pages, current);
    }
}

void dlg_RunToolParms(VXHANDLE owner, ToolParmsRequest* q) {
    static const char kName[] = "DLG_TOOLPARMS_DLG";
    const VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), kName, owner, dlg_ToolParmsHostProc, VXLPARAM(q));
    // The request lives on the caller's stack and must not be reachable once the run is over.
    g_parms.request = nullptr;
    // A result of -1 means that the dialog could not be created.
    if (r == -1) MSG_DispError_Named(-1, 1245, MSGID(1245), VXLPARAM(kName), 0, "parmsdlg", __LINE__);
}

// Edits the caller's block in place and returns 1 if a change was kept. The layer may be null; the
// run then has no map.
DLG_ENTRY int32_t iDLG_ObjectToolparmsDialogBox(const COM_GUI* gui, OBJ_Object* layer, DLG_ToolDefaults* block,
                                                const uint64_t* kindMask, void* display) {
    if (!gui || !block || !kindMask) return 0;
    ToolParmsRequest q{};
    q.mode = kModeObject;
    q.defaults = block;
    OBJ_Object* docwin = COM_GetDocWinObject(gui);
    q.map = docwin && layer ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP)) : nullptr;
    q.display = display;
    q.layer = layer;
    const uint32_t mask = dlg_KindMaskToPageMask(uint32_t(*kindMask), nullptr);
    if (dlg_BuildToolPageList(&q, mask) == 0) dlg_RunToolParms(gui->hwnd, &q);
    // Needed even if the build failed, because a list with no pages in it is still allocated.
    dlg_FreeToolPageList(&q);
    if (!(q.flags & kFlagChanged)) return 0;
    ow::InvalidateRect(gui->hwnd, nullptr, false);
    return 1;
}

DLG_ENTRY int32_t iDLG_LayerToolparmsDialogBox(const COM_GUI* gui, OBJ_Object* layer, int32_t command, void* display) {
    if (!gui || !layer) return 0;
    OBJ_Object* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* desc = data ? EEL_GetEdtDesc(data) : nullptr;
    if (!desc) return 0;
    OBJ_Object* docwin = COM_GetDocWinObject(gui);
    auto* area = docwin ? reinterpret_cast<EDT_BuildArea*>(ISL_GetProperty(docwin, ISL_WINPROP_BUILD_AREA)) : nullptr;
    // Has to come before the sketch tool is taken down, as do the other early returns: from there
    // on the function must reach EDT_InitSketchTool.
    if (area && area->gesture == 1) return 0;
    EDT_KillSketchTool(gui, layer);
    ToolParmsRequest q{};
    q.mode = kModeLayer;
    // No copy is made: the pages write straight into the layer's edit data.
    q.defaults = reinterpret_cast<DLG_ToolDefaults*>(&desc->defaults);
    q.map = docwin ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP)) : nullptr;
    q.display = display;
    q.layer = layer;
    // Lets dlg_BuildToolPageList open the dialog at the page of the tool in use.
    q.toolCode = area ? int32_t(area->element.type) : 0;
    const uint32_t mask = dlg_LayerPageMask(command, int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND)));
    if (dlg_BuildToolPageList(&q, mask) == 0) dlg_RunToolParms(gui->hwnd, &q);
    dlg_FreeToolPageList(&q);
    const int32_t tool = docwin ? VIW_GetCurrentTool(docwin) : 0;
    // A new shape matters at once only if its own tool is the current one; otherwise nothing is
    // restarted.
    if (((q.flags & kFlagEraseShape) && tool == kToolEraseArea) || ((q.flags & kFlagHotspotShape) && tool == kToolHotspot) ||
        ((q.flags & kFlagHighlightShape) && tool == kToolHighlightArea)) {
        // The window's command handling takes the tool down and sets it up with the new shape.
        dlg_SendMessageUI(gui->hwnd, ow::WM_COMMAND, VXWPARAM(tool), 0);
        // Sent rather than posted, so both commands are finished before EDT_InitSketchTool runs
        // below.
        dlg_SendMessageUI(gui->hwnd, ow::WM_COMMAND, VXWPARAM(tool), 0);
    } else if ((q.flags & kFlagCutShape) && (tool == kEditCut || tool == kEditCopy)) {
        EDT_SelectTool(gui, layer, tool);
    }
    EDT_InitSketchTool(gui, layer);
    return int32_t(q.flags & kFlagChanged);
}

DLG_ENTRY int32_t iDLG_GlobalToolparmsDialogBox(const COM_GUI* gui, int32_t command) {
    auto* block = static_cast<DLG_ToolDefaults*>(RMM_AllocName(1, sizeof(DLG_ToolDefaults), __FILE__, __LINE__));
    MPL_Map* map = MPL_AllocMap();
    // If only one of the two allocations succeeded, it is released before leaving.
    if (!block || !map) {
        if (block) RMM_Free(block);
        if (map) MPL_FreeMap(map);
        return 0;
    }
    // Gives the table pointers and all other fields a known start, since the clean-up below reads
    // the pointers even if the load fails.
    std::memset(block, 0, sizeof *block);
    ToolParmsRequest q{};
    q.mode = kModeGlobal;
    q.defaults = block;
    q.map = map;
    // The dialog runs only if the defaults load and at least one page is available; the clean-up
    // follows in either case.
    if (EEL_LoadDefaults(nullptr, &block->tool, 0) == 0 && dlg_BuildToolPageList(&q, dlg_GlobalPageMask(command)) == 0)
        dlg_RunToolParms(gui ? gui->hwnd : 0, &q);
    dlg_FreeToolPageList(&q);
    // Destroys the tables the block holds now, which after a Reset are not the ones it started
    // with. They have to go before the block that points to them.
    EGF_DestroyDashTable(static_cast<CFG_DashRecord*>(block->dashTable));
    EGF_DestroyHatchTable(static_cast<HatchPattern*>(block->hatchTable));
    RMM_Free(block);
    MPL_FreeMap(map);
    return int32_t(q.flags & kFlagChanged);
}
