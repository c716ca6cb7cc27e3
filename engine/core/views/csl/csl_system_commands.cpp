// The remaining command handlers: the diagnostic and command reports, help, the preference
// dialogs, closing every document window, the symbol files, a window's tool, the UI
// configuration switch, the window cursor and the scroll-bar switches.
#include "vx/csl_handlers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/help.h"
#include "os/safefile.h"
#include "os/window.h"
#include "vx/alloc_guard.h"
#include "platform/diag_internal.h"
#include "vx/later.h"
#include "views/csl/csl_internal.h"
#include "vx/viw.h"
#include "views/viw/viw_internal.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/irpt.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace win = os::window;

namespace vx::views {
namespace {

// Passed as the last argument to CSL_CheckCommandEnabling when a handler asks about a command. The
// answer is a set of bits: callers test bit 1 for enabled, and the command report also reads bit 2
// as checked.
constexpr int32_t kHelpQuery = 51;
constexpr uint32_t kHelpFinder = 0x000B, kHelpPartialKey = 0x0105;
constexpr int32_t kMsgReportFailed = 33905, kMsgReportWriteFailed = 33906, kMsgReportSaved = 33907;
constexpr int32_t kMsgUnsavedQuery = 2217, kMsgUnsavedQueryPlain = 2192, kMsgConfigWarning = 2969;
// Sent by CSL_CloseAllWindows to one document window at a time when the user chose to save; an
// answer of 0 leaves that window open.
constexpr uint32_t kQueryEndSession = 0x0011;
constexpr int32_t kVkF10 = win::VK_F1 + 9;
constexpr int32_t kAnswerCancel = 4, kAnswerSave = 7, kAnswerDiscard = 8;

// Shared entry check of the help commands and the command report. False means the caller must
// return *answer at once: 0 when the menu intercept took the command, -1 when it is disabled or a
// needed gui is null. On true, *answer is left untouched, so callers must not read it then.
bool HelpGate(int32_t id, COM_GUI* gui, bool needsGui, int32_t* answer) {
    OBJ_Object* active = OBJ_GetActiveView(nullptr);
    if (CSU_CheckMenuIntercept(id, active) == CSU_INTERCEPTED) return *answer = 0, false;
    // The intercept is asked before the enabling, so an intercepted command answers 0 even when it
    // is disabled.
    if (!(CSL_CheckCommandEnabling(active, nullptr, id, kHelpQuery) & 1) || (needsGui && !gui))
        return *answer = -1, false;
    return true;
}

// Runs one report from gate to clean-up: it checks the command, creates a storage, lets the writer
// chosen by id fill it, then post-processes and destroys it. The result is the writer's own, or -1
// when no writer was reached.
int32_t RunReport(int32_t id, OBJ_Object* document) {
    OBJ_Object* window = nullptr;
    const uint16_t flags = OBJ_PrepareViewCommand(id, &window, nullptr);
    // The intercept bit is tested first and wins over the not-enabled bit. Other gate bits do not
    // stop a report, since most of these reports need neither a window nor a page.
    if (flags & GATE_INTERCEPTED) return 0;
    if (flags & GATE_NOT_ENABLED) return -1;
    // Only the document report needs a document. A null one is replaced by the root of the page
    // shown in the window the gate found, and a root that is not of class 1 is refused before any
    // storage is created.
    if (id == 1643) {
        if (!document) {
            OBJ_Object* page = window ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, 107)) : nullptr;
            document = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
        }
        if (!document || OBJ_GetClassTrace(document, VX_HERE) != 1) return -1;
    }
    // The storage belongs to this function. Each path after this check must reach
    // IRPT_DestroyStorage below, so a new case should set r and break rather than return.
    OBJ_Object* storage = IRPT_CreateStorage(nullptr, id);
    if (!storage) return -1;
    int32_t r = -1;
    switch (id) {
    case 1640: r = CSL_CommandList(storage); break;
    case 1643: r = CSL_DocReport(document, storage, 1); break;
    case 1644: r = CSL_CFGReport(storage, 1); break;
    case 1645: r = CSL_FormatReport(storage, 1); break;
    // The engine API's tables are its own: it writes these reports.
    case 1641: r = vx::later::Get().api.writeDDECommandReport(storage, 1); break;
    case 1642: r = vx::later::Get().api.checkDDETableIntegrity(storage, 1); break;
    case 1646: r = CSL_WriteApiErrorMessagesReport(storage, 1); break;
    case 1647: r = vx::later::Get().api.writeCAPIFunctionReport(storage, 1); break;
    default: break;
    }
    // Runs after failed writers too, with r telling it the outcome, and must come before the
    // storage is destroyed.
    IRPT_PostProcess(storage, r);
    IRPT_DestroyStorage(storage);
    return r;
}

// The label of a command as the menus show it, without the mnemonic marks.
std::string Label(const CommandData& c) {
    // Zero-filled, so a command with no label id, or a string that could not be loaded into it,
    // gives an empty label. With a label such as "Save &As" the loop below returns "Save As".
    char text[256] = {};
    if (c.label > 0) MSG_LoadStringEx(0, c.label, text, sizeof text);
    std::string out;
    for (const char* p = text; *p; ++p)
        if (*p != '&') out += *p;
    return out;
}

// Whether some open document has changes a close would lose.
bool UnsavedChanges(const std::vector<OBJ_Object*>& windows) {
    // The answer comes from the documents, not the windows: each window's shown page leads to its
    // root. A window without a page is skipped, and the first document with a change ends the
    // search.
    for (OBJ_Object* w : windows) {
        OBJ_Object* page = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(w, 107));
        OBJ_Object* doc = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
        if (!doc) continue;
        // A root with children is asked as a document. A root that is itself a page is covered by
        // the next test, so a lone page without children is still checked.
        if (OBJ_GetFirstChildTrace(doc, VX_HERE) && VIW_DetermineChange(doc)) return true;
        if (OBJ_GetTypeTrace(doc, VX_HERE) == OBJ_TYPE_PAGE && VIW_DetermineChange(doc)) return true;
        // This further check counts only where command 1041 is part of the UI configuration; any
        // non-zero validation result is then treated as an unsaved change.
        if (CFG_UIconfigured(1041) && DOC_Validate(page, 12, 0, 0) != 0) return true;
    }
    return false;
}

// The engine's document windows among the frame's MDI children.
std::vector<OBJ_Object*> DocumentWindows() {
    // The list is a snapshot taken before anything is closed. CSL_CloseAllWindows destroys windows
    // while it goes through the result, which would break a walk along live siblings.
    std::vector<OBJ_Object*> out;
    VXHANDLE client = MdiClient();
    // With no client window the walk does not start and the list is empty. The class name is
    // compared only when the host supplies windowClassIs; without it, having a document window
    // record is the sole test.
    for (VXHANDLE w = client ? VXHANDLE(win::GetFirstChild(win::HWND(client))) : 0; w;
         w = VXHANDLE(win::GetNextSibling(win::HWND(w))))
        if (!Nb().windowClassIs || Nb().windowClassIs(w, "Vexilor:ViewChild"))
            if (OBJ_Object* d = DocwinOfWindow(w)) out.push_back(d);
    return out;
}

// Maps a tool command to the cursor id kept in the window record, for example 1562 to 129. Zero
// means the tool has no cursor of its own, which CSL_SetDocwinTool takes as the sign to end the 3D
// measurement tool instead.
int32_t CurrentToolCursor(int32_t tool) {
    switch (tool) {
    case 1561: return 130;
    case 1562: return 129;
    case 1563: return 127;
    case 1566: return 133;
    case 1569:
    case 1584:
    case 1596:
    case 1597: return 195;
    default: return 0;
    }
}

// The cursor ids that belong to edit tools. The bounds matter: 195, the cursor of tools 1569,
// 1584, 1596 and 1597, lies just below the 196 to 199 range and is not an edit cursor.
bool IsEditCursorMode(int32_t mode) {
    return mode == 103 || mode == 105 || mode == 110 || mode == 111 || (mode >= 120 && mode <= 123) ||
           (mode >= 196 && mode <= 199);
}

// Serves both switches: 1629 stores the choice for one page, 1628 for each page of the document.
// The bars themselves are then shown or hidden once, on the window. Unlike the reports, any gate
// bit other than the intercept is a failure here.
int32_t ScrollBars(int32_t id, OBJ_Object* window, OBJ_Object* page, int32_t on) {
    const uint16_t flags = OBJ_PrepareViewCommand(id, &window, &page);
    if (flags & GATE_INTERCEPTED) return 0;
    if (flags) return -1;
    const DocwinRecord* d = Docwin(window);
    if (!d || !d->gui.hwnd) return -1;
    // The page's view keeps the choice: the next repaint sets the bars' ranges from it.
    auto store = [&](OBJ_Object* p) {
        ISL_SetViewProperty(window, p, DOC_VIEW_HORZ_BAR, on ? 1 : 0);
        ISL_SetViewProperty(window, p, DOC_VIEW_VERT_BAR, on ? 1 : 0);
    };
    // A null page falls back to the one the window shows; with neither, nothing is stored and the
    // bars stay as they are.
    if (OBJ_Object* shown = page ? page : reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, 107)); !shown) {
        return -1;
    } else if (id == 1629) {
        store(shown);
    } else {
        // The root is reached from the shown page, so the document need not be passed in. Pages
        // are numbered from 1, hence the loop from 1 to n inclusive; when the root reports no
        // pages, the shown object alone keeps the choice.
        OBJ_Object* root = OBJ_GetRootTrace(shown, VX_HERE);
        const int32_t n = int32_t(DOC_Get(root, DOC_GET_PAGE_COUNT, 0, 0));
        for (int32_t k = 1; k <= n; k++)
            if (auto* p = reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_PAGE_AT, k, 0))) store(p);
        if (n <= 0) store(shown);
    }
    // Done after the views are updated, so that a repaint caused by the change already finds the
    // new values.
    win::ShowScrollBar(win::HWND(d->gui.hwnd), win::SB_BOTH, on != 0);
    return 0;
}

} // namespace
} // namespace vx::views

using namespace vx::views;

// The document matters only for id 1643; the other reports ignore it, which is why the wrappers
// below pass null.
int32_t CSU_ReportCommand(int32_t id, OBJ_Object* document) try { return RunReport(id, document); }
VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_DDECommandReport(void) { return CSU_ReportCommand(1641, nullptr); }
int32_t CSU_CFGReport(void) { return CSU_ReportCommand(1644, nullptr); }
int32_t CSU_WriteApiErrorMessagesReport(void) { return CSU_ReportCommand(1646, nullptr); }
int32_t CSU_CAPIFunctionReport(void) { return CSU_ReportCommand(1647, nullptr); }
// A null document is accepted and stands for the one shown in the window that the gate finds.
int32_t CSU_DocReport(OBJ_Object* document) try { return RunReport(1643, document); }
VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_GenerateCommandReport(const FLR_FileSpec* spec) try {
    if (!(CSL_CheckCommandEnabling(nullptr, nullptr, 1519, 33) & 1)) return 0;
    if (!spec) return -1;
    std::string text = "Command report\n\n";
    // The table is read in place and may be null before the commands are set up; the count is then
    // 0 and the report holds its heading only.
    CommandData* list = State().commands;
    OBJ_Object* active = OBJ_GetActiveView(nullptr);
    for (int32_t i = 0, n = list ? LST_Count(list) : 0; i < n; ++i) {
        const CommandData& c = list[i];
        // Enabling is asked against the active view, so the same command can be listed differently
        // from one run to the next. An answer of exactly 4 leaves the command out; 3 prints
        // "enabled, checked", 1 prints "enabled", and 0 or 2 print "disabled".
        const int32_t enabling = CSL_CheckCommandEnabling(active, nullptr, c.id, kHelpQuery);
        if (enabling == 4) continue;
        // One line per command, with id, name, label and state separated by tabs.
        text += std::to_string(c.id) + "\t" + c.name + "\t" + Label(c) + "\t";
        text += (enabling & 1) ? ((enabling & 2) ? "enabled, checked" : "enabled") : "disabled";
        text += "\n";
    }
    const std::string target = std::string(spec->folder) + "/" + spec->name;
    // A fixed name in a shared folder may have been made a link by someone else.
    if (!os::safefile::WriteWhole(target, text, os::safefile::kLinkIsTheFile)) {
        MSG_DispError(-1, kMsgReportWriteFailed, 0, target.c_str(), 0);
        return -1;
    }
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_GenCmdRpt(void) try {
    int32_t answer = 0;
    if (!HelpGate(1519, nullptr, false, &answer)) return answer;
    FLR_FileSpec spec{};
    const std::string temp = vx::irpt::ReportFolder();
    // The folder must be shorter than its field: spec was zero-filled and only the characters are
    // copied, so the last byte left over is what terminates the string.
    if (temp.empty() || temp.size() >= sizeof spec.folder) return -1;
    memcpy(spec.folder, temp.data(), temp.size());
    memcpy(spec.name, "cmdrpt.txt", sizeof "cmdrpt.txt");
    if (CSL_GenerateCommandReport(&spec) != 0) {
        MSG_DispInfo(kMsgReportFailed, 0, 0, 0);
        return -1;
    }
    std::string full = std::string(spec.folder);
    // The slash is added only when the folder does not end in one, so the path shown to the user
    // has no doubled separator.
    if (!full.empty() && full.back() != '/') full += '/';
    full += spec.name;
    MSG_DispInfo(kMsgReportSaved, 0, VXLPARAM(full.c_str()), 0);
    vx::irpt::ShowReport(full);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_HelpCommand(int32_t id, COM_GUI* gui) try {
    int32_t answer = 0;
    // The contents, about and version commands need a gui and answer -1 without it. The others go
    // on with a window handle of 0.
    const bool needsGui = id == 1514 || id == 1509 || id == 1511;
    if (!HelpGate(id, gui, needsGui, &answer)) return answer;
    const VXHANDLE hwnd = gui ? gui->hwnd : 0;
    switch (id) {
    case 1514: return COM_CallHelp(hwnd, kHelpFinder, 0);
    case 1513: return COM_CallHelp(hwnd, kHelpPartialKey, VXLPARAM(""));
    case 1505: return COM_CallHelp(hwnd, os::help::HELP_INDEX, 0);
    case 1506:
    case 1507:
    // The command id itself is the help context, so each of these three commands opens the topic
    // numbered like it.
    case 1512: return COM_CallHelp(hwnd, os::help::HELP_CONTEXT, id);
    case 1509: return DLG_AboutBox(gui);
    case 1511: return DLG_VersionInfoBox(gui);
    default: return -1;
    }
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_HelpIndex(COM_GUI* gui) { return CSU_HelpCommand(1505, gui); }
int32_t CSU_HelpKeyboard(COM_GUI* gui) { return CSU_HelpCommand(1506, gui); }
int32_t CSU_HelpCommands(COM_GUI* gui) { return CSU_HelpCommand(1507, gui); }
int32_t CSU_HelpAboutDialog(COM_GUI* gui) { return CSU_HelpCommand(1509, gui); }
int32_t CSU_VersionInfo(COM_GUI* gui) { return CSU_HelpCommand(1511, gui); }
int32_t CSU_HelpIndexAPI(COM_GUI* gui) { return CSU_HelpCommand(1512, gui); }
int32_t CSU_HelpSearch(COM_GUI* gui) { return CSU_HelpCommand(1513, gui); }
int32_t CSU_HelpContents(COM_GUI* gui) { return CSU_HelpCommand(1514, gui); }

int32_t CSU_HelpSetCursor(void) try {
    int32_t answer = 0;
    // Uses the gate of the contents command, 1514, but without asking for a gui, as help mode is
    // set for the program and not for one window.
    if (!HelpGate(1514, nullptr, false, &answer)) return answer;
    COM_SetHelpMode(1, 1);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_Preferences(int32_t id, COM_GUI* gui) try {
    if (CSU_CheckMenuIntercept(id, nullptr) == CSU_INTERCEPTED) return 0;
    if (!(CSL_CheckCommandEnabling(nullptr, nullptr, id, kHelpQuery) & 1)) return -1;
    // The gui is looked up only after both checks, so an intercepted or disabled command never
    // depends on a window being there.
    gui = OBJ_GetViewGui(gui, nullptr);
    if (!gui) return -1;
    // Pairs each preference command with its dialog page; 1383, for example, opens page 5. An id
    // missing here passes the checks above and still answers -1, so a new preference command needs
    // a row. 1393 is the one that passes 0xFFFF instead of 1 as the third argument.
    static const struct {
        int32_t id, page;
    } kPages[] = {{1393, 0}, {1379, 1}, {1380, 2}, {1381, 3}, {1382, 4}, {1383, 5},
                  {1385, 6}, {1386, 7}, {1409, 8}, {1442, 9}};
    for (const auto& p : kPages)
        if (p.id == id) return CDL_Options(1, gui, p.id == 1393 ? 0xFFFF : 1, p.page);
    return -1;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_GlobalSystemPrefs(COM_GUI* gui) { return CSU_Preferences(1379, gui); }
int32_t CSU_GlobalFilePrefs(COM_GUI* gui) { return CSU_Preferences(1380, gui); }
int32_t CSU_GlobalViewPrefs(COM_GUI* gui) { return CSU_Preferences(1381, gui); }
int32_t CSU_GlobalToolPrefs(COM_GUI* gui) { return CSU_Preferences(1382, gui); }
int32_t CSU_Global3DPrefs(COM_GUI* gui) { return CSU_Preferences(1383, gui); }
int32_t CSU_GlobalEditPrefs(COM_GUI* gui) { return CSU_Preferences(1385, gui); }
int32_t CSU_GlobalFormatPrefs(COM_GUI* gui) { return CSU_Preferences(1386, gui); }
int32_t CSU_GlobalLocalePrefs(COM_GUI* gui) { return CSU_Preferences(1409, gui); }
int32_t CSU_GlobalWatermarkPrefs(COM_GUI* gui) { return CSU_Preferences(1442, gui); }

// Closes the document windows one by one. It answers 0 when all went well or command 1048 is
// disabled, -2 when the user cancelled, and -1 when the question gave no usable answer or at least
// one window stayed open. A refusal does not stop the loop: the remaining windows are still
// handled.
int32_t CSL_CloseAllWindows(int32_t askBefore, int32_t ask, int32_t queryApi) try {
    if (!(CSL_CheckCommandEnabling(nullptr, nullptr, 1048, 33) & 1)) return 0;
    std::vector<OBJ_Object*> windows = DocumentWindows();
    bool save = false;
    // The question appears only if something is unsaved. With ask 0 nobody is asked, save stays
    // false and changes are given up below. askBefore only selects which of the two messages is
    // shown.
    if (ask && UnsavedChanges(windows)) {
        const int32_t answer = MSG_DispInfo(askBefore ? kMsgUnsavedQuery : kMsgUnsavedQueryPlain, MSG_BOX_QUESTION | MSG_BOX_YESNOCANCEL, 0, 0);
        if (answer == kAnswerCancel) return -2;
        if (answer == kAnswerSave) save = true;
        else if (answer != kAnswerDiscard) return -1;
    }
    // Refreshing is held off while windows disappear, and the earlier state is put back after the
    // loop. The windows that refuse use continue, not return, so that this restore is reached.
    const int32_t refresh = COM_UI_RefreshEnable(0);
    int32_t r = 0;
    const auto& api = vx::later::Get().api;
    for (OBJ_Object* w : windows) {
        // Looked up again for each window, because closing an earlier one or an API callback may
        // have taken this one away since the list was made.
        const DocwinRecord* d = Docwin(w);
        if (!d || !d->gui.hwnd) continue;
        const auto hwnd = win::HWND(d->gui.hwnd);
        if (queryApi) {
            int32_t keep = 1;
            // A window is kept only when the call itself succeeds and writes 0; a failed call
            // counts as no objection.
            if (api.queryCloseDocwin(w, &keep) == 0 && keep == 0) {
                r = -1;
                continue;
            }
            // Set back to 1 so that the second call is judged on its own answer and not on what
            // the first one left.
            keep = 1;
            if (api.notifyCloseDocwinRequest(w, &keep) == 0 && keep == 0) {
                r = -1;
                continue;
            }
        }
        if (save) {
            // The window is restored before it is asked, and it is destroyed only if its answer is
            // not 0.
            win::SendMessage(win::HWND(MdiClient()), win::WM_MDIRESTORE, uintptr_t(hwnd), 0);
            if (win::SendMessage(hwnd, kQueryEndSession, 0, 0) == 0) {
                r = -1;
                continue;
            }
        } else {
            // Closing without saving: the window's changes are given up.
            OBJ_Object* page = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(w, 107));
            if (OBJ_Object* doc = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr)
                DOC_Set(doc, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
        }
        win::SendMessage(win::HWND(MdiClient()), win::WM_MDIDESTROY, uintptr_t(hwnd), 0);
    }
    COM_UI_RefreshEnable(refresh);
    return r;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_EnumSymbolList(CSL_SymbolProc callback, VXLPARAM context) try {
    if (!callback || !context) return -1;
    if (!(CSL_CheckCommandEnabling(nullptr, nullptr, 1401, 33) & 1)) return -1;
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (!file) return -1;
    // The joined directory and extension masks are owned here and released with RMM_Free after the
    // enumeration, whatever it returned.
    char* masks = FLR_CombinePathsAndExts(file->symbolDir, file->symbolExts);
    if (!masks) return -1;
    struct Walk {
        CSL_SymbolProc callback;
        VXLPARAM context;
    } walk{callback, context};
    const int32_t r = FLR_EnumFileList(
        masks,
        [](FLR_FileSpec* spec, FLR_StatusRecord* find, VXLPARAM user) -> int32_t {
            auto* w = reinterpret_cast<Walk*>(user);
            const FMT_FormatId format = FMT_DetermineFormat(spec, 3);
            // Must come before the bit tests: 0xFFFFFFFF has both bits set and would otherwise
            // pass as a symbol format.
            if (format == 0xFFFFFFFFu) return -1;
            // Files with neither format bit are passed over and the enumeration goes on. The
            // callback's second argument is 1 when 0x08000000 is set, even if the other bit is set
            // too, and 0 when only 0x02000000 is.
            if (!(format & 0x08000000u) && !(format & 0x02000000u)) return 0;
            w->callback(format, (format & 0x08000000u) ? 1 : 0, spec->name, VXLPARAM(find), w->context);
            return 0;
        },
        0, VXLPARAM(&walk));
    RMM_Free(masks);
    return r;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_SetDocwinTool(OBJ_Object* window, OBJ_Object* page, int32_t tool) try {
    DocwinRecord* d = Docwin(window);
    if (!d || !page) return 0;
    // Tools 1562 and 1563 take this path even on a page that is not 3D. The answer here is 1, and
    // 0 means there was no window record or page; in the other path the answer is that of
    // EDT_SelectTool.
    if (In3D(window, page) || tool == 1562 || tool == 1563) {
        VIW_SetCurrentTool(window, tool);
        // A tool without a cursor of its own, such as 0, leaves cursorId as it was and ends the
        // measurement tool.
        if (const int32_t cursor = CurrentToolCursor(tool)) d->cursorId = cursor;
        else CDL_MTK_Deactivate3DMeasurementTool(window, page);
        COM_UI_Refresh(window);
        return 1;
    }
    VIW_SetCurrentTool(window, tool);
    return EDT_SelectTool(&d->gui, reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER)), tool);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_RebuildUI(void) try {
    // Menus and the three button bars come first; the selected tool is checked last, since the
    // command it belongs to may no longer be enabled once the UI has changed.
    RES_BuildMenus();
    for (int32_t bar = 1; bar <= 3; bar++) CSU_RebuildButtonBar(bar);
    CSU_CheckSelectedTool();
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

// The active window's edit tool ended when its command is no longer enabled.
void CSU_CheckSelectedTool(void) {
    OBJ_Object* active = OBJ_GetActiveView(nullptr);
    const DocwinRecord* d = Docwin(active);
    if (d) {
        // Tool 0 means none is selected and needs no check. Without an active document window
        // nothing happens at all.
        const int32_t tool = VIW_GetCurrentTool(active);
        if (tool && !(CSL_CheckCommandEnabling(active, d->page, tool, kHelpQuery) & 1))
            EDT_DeselectTool(const_cast<COM_GUI*>(&d->gui),
                             reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(active, d->page, DOC_VIEW_ACTIVE_EDIT_LAYER)));
    }
}

int32_t CSU_SystemSetCFGFilename(const char* fullName) try {
    // Until the new name is accepted nothing else is touched, so on failure the running
    // configuration and menus stay in use.
    const int32_t r = CSL_SystemSetCFGFilename(fullName);
    if (r != 0) return r;
    CSL_RemoveAPIDisabling();
    // The old configuration goes before the new one is read, and the UI is rebuilt after both,
    // also when the read answered 1 and the warning was shown.
    CFG_DestroyUIConfig();
    if (CFG_ReadUIConfig() == 1) MSG_DispWarning(-1, kMsgConfigWarning, 0, fullName, 0);
    CSU_RebuildUI();
    // Ctrl+F10 gives the command report, as the built-in table does at start.
    CSU_SetCommandAccelerator(1519, 1, kVkF10);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_LayerEnumerateObjects(OBJ_Object* window, OBJ_Object* layer) try {
    if (OBJ_CheckView(window) != 0 || !(CSL_CheckCommandEnabling(window, layer, 1626, 0x21) & 1)) return -1;
    if (OBJ_CheckLayer(layer) != 0) return -1;
    const int32_t kind = int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND));
    // Elements are counted only for layer kinds 2 to 4 and 6 to 8. Other kinds, such as 5, still
    // answer 0 but write no log line.
    if ((kind >= 2 && kind <= 4) || (kind >= 6 && kind <= 8)) {
        int32_t count = 0;
        vx::later::Get().elements.enumerateElements(
            layer, [](void*, void* user) { ++*static_cast<int32_t*>(user); }, &count);
        char line[96];
        snprintf(line, sizeof line, "layer kind %d: %d elements", kind, count);
        MSG_LogMsgLine(0, VXLPARAM(line), 0);
    }
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_SetCursor(OBJ_Object* window, OBJ_Object* page) try {
    DocwinRecord* d = Docwin(window);
    if (!d || !page) return -1;
    // The edit-tool modes take the tool's cursor only over an active edit layer.
    const int32_t mode = IsEditCursorMode(d->cursorId) && !ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER) ? 0 : d->cursorId;
    // The record's cursorId is not changed, so the tool's cursor returns by itself once a layer is
    // active. With cursorId 121 and no active edit layer, 0 is sent; 195 is sent as it is in both
    // cases.
    Services().setCursor(window, mode);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_SetDocumentScrollBars(OBJ_Object* window, int32_t on) try {
    return ScrollBars(1628, window, nullptr, on);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_SetPageScrollBars(OBJ_Object* window, OBJ_Object* page, int32_t on) try {
    // A null page is allowed and means the page the window shows.
    return ScrollBars(1629, window, page, on);
} VX_ON_ALLOC_FAILURE(-1)
