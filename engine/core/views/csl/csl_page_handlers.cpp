// The page commands: new pages at a position, import, replace, scan and scan-and-replace,
// the moves to the first, previous, next, last and a chosen page, the page list, reorder,
// remove, attributes and the font remap, each with its notice to the engine API.
#include "vx/csl_handlers.h"

#include <cstring>
#include <string>

#include "vx/alloc_guard.h"
#include "vx/later.h"
#include "views/csl/csl_internal.h"
#include "views/csl/csl_raster_util.h"
#include "vx/viw.h"
#include "views/viw/viw_internal.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/dlg.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::views {
namespace {

constexpr int32_t kImportTitle = 2252, kImportDialog = 1193, kReplaceTitle = 2253, kReplaceDialog = 1169;
// Differs from the codes -1 to -4 that CSL_PageGoto takes for first, previous, next and last, so
// CSU_PageGoto can tell a cancelled dialog from a number to go to.
constexpr int32_t kGotoCancelled = -100;

const auto& Api() { return vx::later::Get().api; }

// A null object gives null, so the result of one lookup can be fed to the next without a test in
// between.
OBJ_Object* Get(OBJ_Object* o, int32_t selector) {
    return o ? reinterpret_cast<OBJ_Object*>(DOC_Get(o, selector, 0, 0)) : nullptr;
}
OBJ_Object* CurrentPage(OBJ_Object* window) {
    return window ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, 107)) : nullptr;
}
// A null page counts as number 0.
int32_t NumberOf(OBJ_Object* page) { return page ? int32_t(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0)) : 0; }
// The first page of what an import made (a page, or a document of pages).
OBJ_Object* FirstPageOf(OBJ_Object* o) {
    // Goes down one level only: anything that is not a page is taken as a container, and its first
    // object below is the answer. Null stays null.
    if (!o) return nullptr;
    return OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_PAGE ? o : Get(o, DOC_GET_FIRST_BELOW);
}
void InvalidateThumbnails(OBJ_Object* window) { Services().refresh(REFRESH_THUMBNAIL, window); }

// The object after which a page goes for a position code, relative to the current page.
OBJ_Object* InsertPosition(OBJ_Object* page, int32_t code) {
    // The answer is the page to insert after, so null means the very front; code 1 (start) gets
    // there through the default. With page 3 current, code 2 gives page 2 and the new page becomes
    // page 3, while code 3 gives page 3 and the new page becomes page 4.
    switch (code) {
    case 2: return Get(page, DOC_GET_PREV_PAGE);
    case 3: return page;
    case 4: return Get(page, DOC_GET_LAST_PAGE);
    default: return nullptr;
    }
}

// Turns gate flags into a handler's answer. Interception is tested first and answers 0, because
// the command was dealt with elsewhere; a flag in the caller's failing mask answers -1. The answer
// is written only when the result is false, and the handler must then return it at once.
bool Passed(uint16_t flags, uint16_t failing, int32_t* answer) {
    if (flags & GATE_INTERCEPTED) return *answer = 0, false;
    if (flags & failing) return *answer = -1, false;
    return true;
}

// The gate of the handlers that name their object themselves: the object given, or the
// active window's current page (its root for a document command).
bool ExplicitGate(int32_t id, OBJ_Object* interceptWindow, OBJ_Object* enableWindow, OBJ_Object** object,
                  bool root, int32_t* answer) {
    // Only a missing object is looked up, and only then does root lift it to its document; an
    // object the caller gives is used as it is.
    if (!*object) {
        *object = CurrentPage(OBJ_GetActiveView(nullptr));
        if (root && *object) *object = OBJ_GetRootTrace(*object, VX_HERE);
    }
    // Tested before the interceptor is asked, so a command without a usable object answers -1 and
    // nobody hears of it.
    if (!*object || OBJ_GetClassTrace(*object, VX_HERE) != 1) return *answer = -1, false;
    if (CSU_CheckMenuIntercept(id, interceptWindow) == CSU_INTERCEPTED) return *answer = 0, false;
    // Only the lowest bit of the enabling answer decides; the other bits are ignored.
    if (!(CSL_CheckCommandEnabling(enableWindow, *object, id, 0x33) & 1)) return *answer = -1, false;
    return true;
}

// Shared by the four new-page commands, which differ only in the position code. The reference page
// serves twice: it is the model for the new page and the point the code is counted from.
int32_t NewPage(OBJ_Object* window, OBJ_Object* page, int32_t code) {
    OBJ_Object* reference = page ? page : CurrentPage(window);
    OBJ_Object* made = CSL_PageNew(reference, nullptr, InsertPosition(reference, code));
    if (!made) return -1;
    // The new page opens at the scale mode the reference page has in this window. Without a window
    // or a reference there is nothing to copy, and the page keeps its own.
    if (window && reference) ISL_SetViewProperty(nullptr, made, DOC_VIEW_SCALE_MODE, ISL_GetViewProperty(window, reference, DOC_VIEW_SCALE_MODE));
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // The prompt comes before the notice, so clients hear of the page after the user has had a
    // chance to edit it. Its result is not looked at: leaving the prompt does not take the page
    // back.
    if (sys && sys->attributePromptOnCreate) CSU_PageEditAttributes(OBJ_GetViewGui(nullptr, window), made);
    Api().notifyNewPage(window, made);
    // The number is read only now, after the insertion, because the page's place in the document
    // decides it.
    return CSL_PageGoto(window, NumberOf(made)) ? 0 : -1;
}

// Goes to the first page an import made and tells the clients.
int32_t ShowImported(OBJ_Object* window, OBJ_Object* first) {
    // However many pages an import made, only the first is announced and shown.
    OBJ_Object* page = FirstPageOf(first);
    if (!page || !window) return -1;
    Api().notifyNewPage(window, page);
    return CSL_PageGoto(window, NumberOf(page)) ? 0 : -1;
}

// Owns a null-terminated array of names and each name in it, and frees both on every way out of
// the function that holds it. Keep it a local that is never copied: two owners would free the same
// memory.
struct NameList {
    char** list = nullptr;
    ~NameList() {
        if (!list) return;
        for (char** n = list; *n; ++n) RMM_Free(*n);
        RMM_Free(list);
    }
};

int32_t ImportPages(COM_GUI* gui, OBJ_Object* page, int32_t code) {
    NameList names;
    int32_t multi = 0;
    if (ChooseFilesForImport(gui, kImportTitle, 1, kImportDialog, &names.list, &multi) != 0) return -1;
    // The chooser can report success and still leave no names, so an empty list is refused here as
    // well.
    if (!names.list || !names.list[0]) return -1;
    OBJ_Object* first = nullptr;
    {
        // The block limits the busy cursor to the import itself; it is gone before the page is
        // shown.
        BusyCursor busy(true);
        if (CSL_PageImport(page, nullptr, InsertPosition(page, code), names.list, multi, &first) != 0) return -1;
    }
    // A gui without a document window falls back to the active one, so the imported pages still
    // have somewhere to be shown.
    OBJ_Object* window = COM_GetDocWinObject(gui);
    if (!window) window = OBJ_GetActiveView(nullptr);
    return ShowImported(window, first);
}

// The storages a page and its layers read from: a scanned file's data lives only there,
// so the file goes when the last of them does.
void KeepFileWhileNamed(OBJ_Object* page) {
    auto mark = [](OBJ_Object* o) {
        if (auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_SOURCE))) FLR_SetFlags(s, FLR_FLAG_TEMPORARY);
    };
    // Covers the page and its direct children; objects deeper down are not visited. An object
    // without a source storage is skipped.
    mark(page);
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) mark(l);
}

struct ScanRequest {
    char file[FLR_FULLNAME_SIZE];
    int32_t spare[16];
};

// Scans to a file and imports that file at the position code, then shows the page. Nonzero scanner
// results come back unchanged and the other failures as -1, so callers should test for 0 only.
int32_t ScanOnePage(OBJ_Object* window, int32_t code, OBJ_Object** made) {
    if (made) *made = nullptr;
    ScanRequest request{};
    if (const int32_t r = ISI_ScanOnePage(&request); r != 0) return r;
    // A name that fills the whole buffer would have no end; the forced zero makes it a proper
    // string before it is read.
    request.file[sizeof request.file - 1] = 0;
    if (!request.file[0]) return -1;
    // The import takes a null-terminated list, here of one name. It lives on the stack and borrows
    // the request's buffer, so it must not go into a NameList.
    const char* names[] = {request.file, nullptr};
    OBJ_Object* current = CurrentPage(window);
    OBJ_Object* first = nullptr;
    if (CSL_PageImport(current, nullptr, InsertPosition(current, code), names, 0, &first) != 0 || !first) return -1;
    OBJ_Object* page = FirstPageOf(first);
    if (!page) return -1;
    Api().notifyNewPage(window, page);
    DOC_LoadAllData(page);
    // The scanned file stays while the page names it: unloading reads it back.
    KeepFileWhileNamed(page);
    // Set before the move, so the caller can receive a page even when the answer is -1 because the
    // window could not go to it.
    if (made) *made = page;
    if (!CSL_PageGoto(window, NumberOf(page))) return -1;
    Api().notifyChangePage(window);
    return 0;
}

// Either mouse gesture counts. A window without a record or a build area has none under way.
bool InGesture(OBJ_Object* window) {
    const DocwinRecord* d = Docwin(window);
    return d && d->buildArea && (d->buildArea->gesture || d->buildArea->rightGesture);
}

// Takes the negative codes of CSL_PageGoto. A gesture in progress refuses the command before
// anything moves, since the page must not change under it. A move that finds no page answers -1
// with no notice sent.
int32_t GotoAndResetTool(OBJ_Object* window, int32_t code) {
    if (InGesture(window)) return -1;
    OBJ_Object* page = CSL_PageGoto(window, code);
    if (!page) return -1;
    Api().notifyChangePage(window);
    const DocwinRecord* d = Docwin(window);
    const bool linked = d && d->buildArea && d->buildArea->measurementMode;
    // Tool 0 is set only when measurement mode is off, the new page has no active edit layer in
    // this window and its 3D mode is not 1. Otherwise the current tool is set again, which carries
    // it over to the new page. For example, a page with an active edit layer keeps the tool in
    // use.
    if (!linked && !ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER) && ISL_GetViewProperty(window, page, DOC_VIEW_3D_MODE) != 1)
        CSL_SetDocwinTool(window, page, 0);
    else
        CSL_SetDocwinTool(window, page, VIW_GetCurrentTool(window));
    return 0;
}

// For commands that need a window but no particular page: the page found is dropped, and its
// absence is not a failure. The window is passed by address because the preparation may fill it in
// for the handler.
int32_t WindowGated(int32_t id, OBJ_Object** window, int32_t* answer) {
    OBJ_Object* page = nullptr;
    return Passed(OBJ_PrepareViewCommand(id, window, &page), GATE_NOT_ENABLED | GATE_NO_WINDOW, answer);
}

// A source and target file storage named like another, for the page and its first layer.
void NameLike(OBJ_Object* object, const FLR_FileSpec& spec, VXLPARAM format, const char* name) {
    // Source and target each get a storage of their own made from the same spec. If one cannot be
    // made, that property keeps its old value and the rest is still set.
    for (int32_t id : {DOC_PROP_SOURCE, DOC_PROP_TARGET})
        if (OBJ_Object* s = FLR_CreateFileStorage(&spec, 0, 0)) ISL_SetProperty(object, id, VXLPARAM(s));
    ISL_SetProperty(object, DOC_PROP_FORMAT, format);
    ISL_SetProperty(object, DOC_PROP_SAVE_FORMAT, format);
    ISL_SetProperty(object, DOC_PROP_NAME, VXLPARAM(name));
    ISL_SetProperty(object, DOC_PROP_SAVE_NAME, VXLPARAM(name));
}
bool SpecOf(OBJ_Object* storage, FLR_FileSpec* spec) {
    *spec = FLR_FileSpec{};
    char folder[FLR_FULLNAME_SIZE] = {}, name[FLR_FULLNAME_SIZE] = {};
    if (!storage || !FLR_GetPath(storage, folder) || !FLR_GetBaseFilename(storage, name)) return false;
    // A text as long as its field is refused too, because one byte must remain for the ending
    // zero. The copies below bring no terminator and rely on the spec having been cleared first.
    if (strlen(folder) >= sizeof spec->folder || strlen(name) >= sizeof spec->name) return false;
    memcpy(spec->folder, folder, strlen(folder));
    memcpy(spec->name, name, strlen(name));
    return true;
}

// Removes a page from its document and destroys it.
void DropPage(OBJ_Object* page) {
    // View descriptors go while the page is still in its document. Only what the removal hands
    // back is destroyed, so a page that could not be taken out is not deleted while still linked.
    // After a successful drop the caller's pointer is dead.
    DOC_DestroyViewDescriptors(page, 0);
    if (OBJ_Object* removed = OBJ_RemoveObjectTrace(page, VX_HERE)) OBJ_DestroyObjectTrace(removed, VX_HERE);
}

} // namespace
} // namespace vx::views

using namespace vx::views;

// The window is settled first because ExplicitGate only looks for the object. As in the other
// handlers, the function try block covers the whole body, and locals are destroyed before the
// failure answer of -1 is given.
int32_t CSU_PageNewStart(OBJ_Object* window, OBJ_Object* page) try {
    window = OBJ_GetActiveView(window);
    int32_t answer = 0;
    if (!ExplicitGate(1175, window, window, &page, false, &answer)) return answer;
    return NewPage(window, page, 1);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageNewEnd(OBJ_Object* window, OBJ_Object* page) try {
    window = OBJ_GetActiveView(window);
    int32_t answer = 0;
    if (!ExplicitGate(1178, window, window, &page, false, &answer)) return answer;
    return NewPage(window, page, 4);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageNewBefore(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    // A missing window is not in the failing mask, so the page alone is enough to pass; a missing
    // page or a disabled command answers -1.
    if (!Passed(OBJ_PrepareViewCommand(1176, &window, &page), GATE_NOT_ENABLED | GATE_NO_PAGE, &answer)) return answer;
    return NewPage(window, page, 2);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageNewAfter(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    if (!Passed(OBJ_PrepareViewCommand(1177, &window, &page), GATE_NOT_ENABLED | GATE_NO_PAGE, &answer)) return answer;
    return NewPage(window, page, 3);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageImportStart(COM_GUI* gui, OBJ_Object* page) try {
    gui = OBJ_GetViewGui(gui, nullptr);
    int32_t answer = 0;
    // The interceptor is told the gui's document window, while the enabling check gets no window
    // and judges by the page.
    if (!ExplicitGate(1179, COM_GetDocWinObject(gui), nullptr, &page, false, &answer)) return answer;
    return ImportPages(gui, page, 1);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageImportEnd(COM_GUI* gui, OBJ_Object* page) try {
    gui = OBJ_GetViewGui(gui, nullptr);
    int32_t answer = 0;
    if (!ExplicitGate(1182, COM_GetDocWinObject(gui), nullptr, &page, false, &answer)) return answer;
    return ImportPages(gui, page, 4);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageImportBefore(COM_GUI* gui, OBJ_Object* page) try {
    gui = OBJ_GetViewGui(gui, nullptr);
    OBJ_Object* window = COM_GetDocWinObject(gui);
    int32_t answer = 0;
    if (!Passed(OBJ_PrepareViewCommand(1180, &window, &page), GATE_NOT_ENABLED | GATE_NO_PAGE, &answer)) return answer;
    return ImportPages(gui, page, 2);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageImportAfter(COM_GUI* gui, OBJ_Object* page) try {
    gui = OBJ_GetViewGui(gui, nullptr);
    OBJ_Object* window = COM_GetDocWinObject(gui);
    int32_t answer = 0;
    if (!Passed(OBJ_PrepareViewCommand(1181, &window, &page), GATE_NOT_ENABLED | GATE_NO_PAGE, &answer)) return answer;
    return ImportPages(gui, page, 3);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ReorderPages(COM_GUI* gui, OBJ_Object* document) try {
    int32_t answer = 0;
    // With no document given, the root of the active window's current page is reordered.
    if (!ExplicitGate(1183, nullptr, nullptr, &document, true, &answer)) return answer;
    gui = OBJ_GetViewGui(gui, nullptr);
    const int32_t r = DLG_ObjectReorder(gui, document, OBJ_TYPE_PAGE);
    // The dialog's result goes back unchanged, and the thumbnails are redrawn only when it is 0.
    if (r == 0) InvalidateThumbnails(COM_GetDocWinObject(gui));
    return r;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageRemove(COM_GUI* gui, OBJ_Object* document) try {
    gui = OBJ_GetViewGui(gui, nullptr);
    int32_t answer = 0;
    // Unlike reorder, the object found by default is the current page itself, not its root.
    if (!ExplicitGate(1184, COM_GetDocWinObject(gui), nullptr, &document, false, &answer)) return answer;
    if (DLG_PageRemove(gui, document) != 0) return -1;
    // Fetched after the dialog, so the title and the thumbnails are those of the window the gui
    // has once the removal is done.
    OBJ_Object* window = COM_GetDocWinObject(gui);
    if (window) VIW_SetWindowText(window);
    CDL_MTK_ResetCurrent3DMeasurementTool();
    InvalidateThumbnails(window);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageContents(OBJ_Object* window) try {
    int32_t answer = 0;
    if (!WindowGated(1186, &window, &answer)) return answer;
    return DLG_PageContents(window) != 0 ? -1 : 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageGoto(OBJ_Object* window) try {
    int32_t answer = 0;
    if (!WindowGated(1187, &window, &answer)) return answer;
    const int32_t number = DLG_PageGoto(window);
    // Cancelling and choosing the page already shown both succeed without a move or a notice: on
    // page 5, entering 5 returns 0 and clients hear nothing.
    if (number == kGotoCancelled || number == NumberOf(CurrentPage(window))) return 0;
    if (!CSL_PageGoto(window, number)) return -1;
    Api().notifyChangePage(window);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageGotoFirst(OBJ_Object* window) try {
    int32_t answer = 0;
    if (!WindowGated(1188, &window, &answer)) return answer;
    // This -1 is the code for the first page, not a failure; the next three handlers pass -2, -3
    // and -4 in the same way.
    return GotoAndResetTool(window, -1);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageGotoPrevious(OBJ_Object* window) try {
    int32_t answer = 0;
    if (!WindowGated(1189, &window, &answer)) return answer;
    return GotoAndResetTool(window, -2);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageGotoNext(OBJ_Object* window) try {
    int32_t answer = 0;
    if (!WindowGated(1190, &window, &answer)) return answer;
    return GotoAndResetTool(window, -3);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageGotoLast(OBJ_Object* window) try {
    int32_t answer = 0;
    if (!WindowGated(1191, &window, &answer)) return answer;
    return GotoAndResetTool(window, -4);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageReplace(COM_GUI* gui, OBJ_Object* page) try {
    gui = OBJ_GetViewGui(gui, nullptr);
    OBJ_Object* window = COM_GetDocWinObject(gui);
    int32_t answer = 0;
    if (!Passed(OBJ_PrepareViewCommand(1193, &window, &page), GATE_NOT_ENABLED | GATE_NO_PAGE, &answer)) return answer;
    NameList names;
    int32_t multi = 0;
    if (ChooseFilesForImport(gui, kReplaceTitle, 1, kReplaceDialog, &names.list, &multi) != 0) return -1;
    if (!names.list || !names.list[0]) return -1;
    OBJ_Object* first = nullptr;
    {
        BusyCursor busy(true);
        // The new page goes in before the old one, which stays until its successor is on screen; a
        // failed import or move therefore never costs the user the old page. Replacing page 3
        // inserts after page 2: the new page is 3, the old one becomes 4 and is then dropped.
        if (CSL_PageImport(page, nullptr, InsertPosition(page, 2), names.list, multi, &first) != 0 || !first) return -1;
    }
    if (!window) return -1;
    OBJ_Object* shown = FirstPageOf(first);
    if (!shown || !CSL_PageGoto(window, NumberOf(shown))) return -1;
    DropPage(page);
    VIW_SetWindowText(window);
    InvalidateThumbnails(window);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageEditAttributes(COM_GUI* gui, OBJ_Object* page) try {
    OBJ_Object* window = nullptr;
    int32_t answer = 0;
    const uint16_t flags = OBJ_PrepareViewCommand(1194, &window, &page);
    if (!Passed(flags & ~GATE_NO_WINDOW, GATE_NOT_ENABLED | GATE_NO_PAGE, &answer)) return answer;
    gui = OBJ_GetViewGui(gui, nullptr);
    DOC_Validate(page, 0, 1, 0);
    DOC_Validate(page, 4, 0, 0);
    // The object may also be something other than a page, and the dialog gets different numbers
    // for the two cases.
    const bool isPage = OBJ_GetTypeTrace(page, VX_HERE) == OBJ_TYPE_PAGE;
    DLG_EntityInfoRequest request{page, isPage ? 134 : 127, 377, 6, nullptr, isPage ? 1183 : 0};
    // Only an answer of 1 marks the object modified; any other leaves it untouched, and the
    // command still returns 0.
    if (DLG_EditEntityInfo(gui, &request) == 1) DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageFontRemap(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    // With every bit in the mask, any flag at all refuses the command, though interception still
    // comes first and answers 0.
    if (!Passed(OBJ_PrepareViewCommand(1195, &window, &page), 0xFFFF, &answer)) return answer;
    if (CDL_Options(nullptr, OBJ_GetViewGui(nullptr, window), 2, 10) == 1) {
        const DocwinRecord* d = Docwin(window);
        if (d) {
            // The rectangle is moved to the origin and its ends are inclusive, horizontal pair
            // first. A display rectangle of 10, 20, 810, 620 gives 0, 799, 0, 599.
            MPL_Rect view{0, d->displayRect[2] - d->displayRect[0] - 1, 0, d->displayRect[3] - d->displayRect[1] - 1};
            ISL_SetViewProperty(window, page, DOC_VIEW_DISPLAY_RECT, VXLPARAM(&view));
        }
        ISL_SetViewProperty(window, page, DOC_VIEW_SCALE_MODE, 9);
        // The maps are set after the rectangle and the scale mode, and the redraw is asked for
        // last, so it finds all of them in place.
        DOC_Set(page, DOC_SET_MAPS, VXLPARAM(window), 0);
        VIW_SetProperty(window, 108, 1);
        OBJ_InvalidateObjectInView(window, page);
        InvalidateThumbnails(window);
    }
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_PageScanReplace(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    if (!Passed(OBJ_PrepareViewCommand(1199, &window, &page), 0xFFFF, &answer)) return answer;
    const auto* scan = static_cast<const CFG_ScanSettings*>(CFG_GetDefaults(CFG_SCAN, 1));
    // Without scan settings the scanned page keeps the names it got from its own file.
    const bool keep = scan && scan->keepFileName;
    OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
    FLR_FileSpec rootSpec{}, pageSpec{};
    VXLPARAM rootFormat = 0, pageFormat = 0;
    std::string rootName, pageName;
    if (keep) {
        // Everything to be carried over is read before the scan. A root without a usable source
        // storage ends the command here, with nothing scanned and the document unchanged.
        if (!SpecOf(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(root, DOC_PROP_SOURCE)), &rootSpec)) return -1;
        SpecOf(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_SOURCE)), &pageSpec);
        rootFormat = ISL_GetProperty(root, DOC_PROP_FORMAT);
        pageFormat = ISL_GetProperty(page, DOC_PROP_FORMAT);
        // Copied into strings, so the text does not depend on the objects' own storage while the
        // scan runs and the names are set again.
        if (const auto* n = reinterpret_cast<const char*>(ISL_GetProperty(root, DOC_PROP_NAME))) rootName = n;
        if (const auto* n = reinterpret_cast<const char*>(ISL_GetProperty(page, DOC_PROP_NAME))) pageName = n;
    }
    OBJ_Object* made = nullptr;
    // The scan goes in after the old page, which remains if the scan fails. For page 3 the scanned
    // page arrives as 4 and becomes 3 once the old one is dropped.
    if (ScanOnePage(window, 3, &made) != 0 || !made) return -1;
    if (keep) {
        NameLike(made, pageSpec, pageFormat, pageName.c_str());
        if (OBJ_Object* layer = OBJ_GetFirstChildTrace(made, VX_HERE))
            NameLike(layer, pageSpec, pageFormat, pageName.c_str());
        // When the page is its own root there is no document to rename, and the page itself is
        // about to be dropped.
        if (root != page) NameLike(root, rootSpec, rootFormat, rootName.c_str());
    }
    // Must stay behind the renaming, which still compares the page with its root.
    DropPage(page);
    VIW_SetWindowText(window);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

namespace {
// The gate's answer passes through, but every scan failure becomes -1, so the scanner's own codes
// do not reach the caller.
int32_t ScanAt(int32_t id, OBJ_Object* window, int32_t code) {
    int32_t answer = 0;
    if (!WindowGated(id, &window, &answer)) return answer;
    return ScanOnePage(window, code, nullptr) == 0 ? 0 : -1;
}
} // namespace

// The ids do not run in the order of the position codes: 1200 to 1203 stand for 2, 3, 4 and 1, so
// the code cannot be worked out from the id.
int32_t CSU_PageScanBefore(OBJ_Object* window) try { return ScanAt(1200, window, 2); } VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_PageScanAfter(OBJ_Object* window) try { return ScanAt(1201, window, 3); } VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_PageScanEnd(OBJ_Object* window) try { return ScanAt(1202, window, 4); } VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_PageScanStart(OBJ_Object* window) try { return ScanAt(1203, window, 1); } VX_ON_ALLOC_FAILURE(-1)
