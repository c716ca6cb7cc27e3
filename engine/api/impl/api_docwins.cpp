// The frame's document windows as clients see them: which exist, which show changed
// documents, which is active, handles and ids both ways; and opening, creating, moving,
// showing and closing them. Windows are the frame's MDI children of the engine's view class.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/resource.h"
#include "os/window.h"

#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/viw_floating.h"
#include "vx/api.h"
#include "vx/api_notify.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"

using vx::api::CreatingMark;

using vx::api::QuietMessages;

namespace {

namespace win = os::window;

// Finds the frame's document windows, turns ids and window handles into engine objects, and opens,
// replaces, shows and closes documents through them. A request usually goes from an id to its
// docwin, then to the docwin's GUI record for the handle or to its current page and that page's
// root for the document. Opening builds document objects from file storages, adds them to the
// workspace and then creates windows inside a CreatingMark. Lists, storages and the reference from
// creation have to be released by the function that obtained them, on failure paths too.
constexpr int32_t kGuiRecord = 102;
constexpr int32_t kCurrentPage = 107;
constexpr int32_t kStorage = 135;
constexpr int32_t kName = 100;
// The class comparison looks at no more than this many characters of a window's class name.
constexpr size_t kClassChars = 128;

// A count and not a flag, so that marks may nest: the state ends when the last one is destroyed.
int g_creatingDocwins = 0;


// Shows the wait cursor for as long as the object lives and puts back the previous one in the
// destructor, so an early return cannot leave the wait cursor behind.
class Hourglass {
public:
    Hourglass() : old_(os::resource::SetCursor(os::resource::LoadCursor(0, os::resource::IDC_WAIT))) {}
    ~Hourglass() { os::resource::SetCursor(old_); }

private:
    os::Handle old_;
};

// These helpers accept null and answer with a plain value, which lets callers chain lookups and
// check the outcome once.
unsigned long Id(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, VX_HERE) : 0; }
int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }
long Handle(VXHANDLE h) { return long(uintptr_t(h)); }

// The frame's client area for document windows: its child of that class, which need not be
// its first (a program's frame holds its bars and views too).
VXHANDLE MdiClient() {
    VXHANDLE frame = COM_GetFrameWnd();
    // Walks the frame's direct children. Without a frame the walk does not start and the result is
    // 0.
    for (win::HWND c = frame ? win::GetFirstChild(frame) : 0; c; c = win::GetNextSibling(c))
        if (win::GetClassName(c) == "MDICLIENT") return c;
    return 0;
}
// Reports a disabled frame, which the closing calls take as busy. Both the style bit and the
// window system's answer are asked, and a missing frame counts as not disabled.
bool FrameDisabled() {
    VXHANDLE frame = COM_GetFrameWnd();
    return frame && ((win::GetWindowLong(frame, win::GWL_STYLE) & win::WS_DISABLED) != 0 || !win::IsWindowEnabled(frame));
}

OBJ_Object* DocwinOfHandle(VXHANDLE window) {
    if (!window) return nullptr;
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = window;
    OBJ_Object* docwin = COM_GetDocWinObject(&gui);
    // The lookup may answer with an object of another kind; the type test keeps such an object
    // from being treated as a docwin.
    return TypeOf(docwin) == OBJ_TYPE_DOCWIN ? docwin : nullptr;
}
COM_GUI* GuiOf(OBJ_Object* window) {
    // The property value is a pointer to the window's record, not a copy, so it must not be used
    // after the window object has gone.
    return window ? reinterpret_cast<COM_GUI*>(ISL_GetProperty(window, kGuiRecord)) : nullptr;
}
OBJ_Object* CurrentPage(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage)) : nullptr;
}
OBJ_Object* RootOf(OBJ_Object* o) { return o ? OBJ_GetRootTrace(o, VX_HERE) : nullptr; }

// Carries the filter and the result through the enumeration's single integer parameter. It lives
// on the caller's stack, which is enough because the enumeration ends before the caller goes on.
struct Enumeration {
    bool changedOnly = false;
    std::vector<uint32_t> ids;
};

// One nonzero answer from the three validations makes a document count as changed. A missing root
// counts as unchanged.
bool Changed(OBJ_Object* root) {
    return root && (DOC_Validate(root, 7, 1, 0) != 0 || DOC_Validate(root, 6, 1, 0) != 0 ||
                    DOC_Validate(root, 8, 0, 0) != 0);
}

// Returns true also for windows it skips, because false would end the enumeration and lose the
// windows after them.
bool CollectDocwin(win::HWND window, intptr_t param) {
    auto* e = reinterpret_cast<Enumeration*>(param);
    if (win::GetClassName(window).substr(0, kClassChars) != VIW_VIEW_CLASS) return true;
    OBJ_Object* docwin = DocwinOfHandle(window);
    if (!docwin) return true;
    // The test is made on the root of the current page, so a change anywhere the validation covers
    // in the document counts, not just one on the page shown.
    if (e->changedOnly && !Changed(RootOf(CurrentPage(docwin)))) return true;
    e->ids.push_back(OBJ_GetObjectIDTrace(docwin, VX_HERE));
    return true;
}

std::vector<uint32_t> DocumentWindows(bool changedOnly) {
    Enumeration e;
    e.changedOnly = changedOnly;
    // Without a client area there is nothing to enumerate and the list stays empty.
    if (VXHANDLE client = MdiClient()) win::EnumChildWindows(client, CollectDocwin, reinterpret_cast<intptr_t>(&e));
    return e.ids;
}

int32_t ListWindows(vx::api::Call& call, bool changedOnly, int32_t maxDocwins, int16_t* pDocwinCount,
                    uint32_t* pDocwinIDs) {
    if (pDocwinCount) *pDocwinCount = 0;
    const std::vector<uint32_t> ids = DocumentWindows(changedOnly);
    // A zero or negative maximum copies nothing. This also keeps a negative value from turning
    // into a huge size_t.
    const size_t copied = maxDocwins > 0 ? std::min(ids.size(), size_t(maxDocwins)) : 0;
    // The id array may be null; the count is still reported.
    for (size_t i = 0; i < copied && pDocwinIDs; ++i) {
        pDocwinIDs[i] = ids[i];
        call.Info("pDocwinIDs[%d]=%ld", int(i), long(ids[i]));
    }
    // The full list is reported, the changed list only as far as it was copied.
    const int32_t count = int32_t(changedOnly ? copied : ids.size());
    // With five windows and a maximum of 3, the full list writes three ids and reports 5, so a
    // caller can learn the size it needs. The changed list would report 3.
    call.Out(pDocwinCount, int16_t(count), "*pDocwinCount=%d");
    return call.Finish(0);
}

// The window ids of a document's views, in list order.
std::vector<OBJ_Object*> DocwinsShowing(OBJ_Object* document) {
    std::vector<OBJ_Object*> out;
    auto* list = document ? reinterpret_cast<OBJ_Object*>(DOC_Get(document, DOC_GET_VIEW_LIST, 0, 0)) : nullptr;
    if (!list) return out;
    for (int32_t i = 0, n = OBJ_ListGetCountTrace(list, VX_HERE); i < n; ++i) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(list, i, VX_HERE);
        // The view list can hold views other than docwins, and those are left out.
        if (TypeOf(v) == OBJ_TYPE_DOCWIN) out.push_back(v);
    }
    // Releases the list that the query handed out; the views in it are not destroyed and stay
    // usable for the caller.
    OBJ_DestroyObjectTrace(list, VX_HERE);
    return out;
}

// Splits the path into folder and name and makes a storage from them. The caller has to destroy
// the storage; null means that the path could not be split or no storage was made.
OBJ_Object* StorageOf(const char* name) {
    FLR_FileSpec spec{};
    if (FLR_SplitPath(name, spec.folder, spec.name) != 0) return nullptr;
    return FLR_CreateFileStorage(&spec, 0, 0);
}

// Building documents yields either a single object or a list of them. A single object counts as 1,
// and null as 0.
int32_t DocumentCount(OBJ_Object* built) {
    if (!built) return 0;
    return TypeOf(built) == OBJ_TYPE_OBJLIST ? OBJ_ListGetCountTrace(built, VX_HERE) : 1;
}

} // namespace

int32_t API_CreatingDocwins(void) { return g_creatingDocwins > 0 ? 1 : 0; }

// The constructor and destructor keep the count balanced on each way out of a block, so a mark
// belongs in a scope just around the window creation.
vx::api::CreatingMark::CreatingMark() { ++g_creatingDocwins; }
vx::api::CreatingMark::~CreatingMark() { --g_creatingDocwins; }

// Checks that a window shows the given object by looking for the docwin in the object's view list.
int32_t API_CheckDocwinShows(uint32_t docwinID, OBJ_Object* object) {
    // The id with all bits set means that no window was named, so there is nothing to check.
    if (docwinID == uint32_t(-1)) return 0;
    OBJ_Object* docwin = API_DocwinFromID(docwinID);
    if (!docwin || !object) return VN_ERR_INVALID_DOCWIN;
    auto* list = reinterpret_cast<OBJ_Object*>(DOC_Get(object, DOC_GET_VIEW_LIST, 0, 0));
    if (!list) return VN_ERR_INVALID_DOCWIN;
    bool found = false;
    // Stops at the first match but falls through to the release below, so the list is freed
    // whether or not the docwin is found.
    for (int32_t i = 0, n = OBJ_ListGetCountTrace(list, VX_HERE); i < n && !found; ++i)
        found = OBJ_ListGetObjectTrace(list, i, VX_HERE) == docwin;
    OBJ_DestroyObjectTrace(list, VX_HERE);
    return found ? 0 : VN_ERR_INVALID_DOCWIN;
}

// Resolves an id to something a call can work on: a docwin stands for its current page, and other
// objects must be of one of the three accepted types. On refusal the output is null.
int32_t API_CheckTargetObject(uint32_t objectID, OBJ_Object** object) {
    if (object) *object = nullptr;
    OBJ_Object* o = objectID == 0 ? API_DocwinFromID(0) : OBJ_GetObjectFromIDTrace(objectID, VX_HERE);
    if (!o) return VN_ERR_INVALID_OBJECT;
    // A docwin without a page gives null here, which TypeOf reports as -1 in the check that
    // follows.
    if (TypeOf(o) == OBJ_TYPE_DOCWIN) o = CurrentPage(o);
    const int32_t t = TypeOf(o);
    if (t != OBJ_TYPE_UNKNOWN && t != OBJ_TYPE_DOCUMENT && t != OBJ_TYPE_PAGE) return VN_ERR_INVALID_OBJECT;
    if (object) *object = o;
    return 0;
}

int32_t IMPL_GetDocumentWindows(int32_t maxDocwins, int16_t* pDocwinCount, uint32_t* pDocwinIDs) {
    VN_IMPL_FRAME("GetDocumentWindows", "maxDocwins=%d, pDocwinCount=%#lX, pDocwinIDs=%#lX", int(maxDocwins),
                  long(uintptr_t(pDocwinCount)), long(uintptr_t(pDocwinIDs)));
    return ListWindows(call, false, maxDocwins, pDocwinCount, pDocwinIDs);
}

int32_t IMPL_GetDirtyDocumentWindows(int32_t maxDocwins, int16_t* pDocwinCount, uint32_t* pDocwinIDs) {
    VN_IMPL_FRAME("GetDirtyDocumentWindows", "maxDocwins=%d, pDocwinCount=%#lX, pDocwinIDs=%#lX", int(maxDocwins),
                  long(uintptr_t(pDocwinCount)), long(uintptr_t(pDocwinIDs)));
    return ListWindows(call, true, maxDocwins, pDocwinCount, pDocwinIDs);
}

int32_t IMPL_GetDocumentViewDocwins(uint32_t docwinID, int32_t maxDocwins, int16_t* pViewCount,
                                    uint32_t* pDocwinIDs) {
    VN_IMPL_FRAME("GetDocumentViewDocwins", "docwinID=%ld, maxDocwins=%d, pViewCount=%#lX, pDocwinIDs=%#lX",
                  long(docwinID), int(maxDocwins), long(uintptr_t(pViewCount)), long(uintptr_t(pDocwinIDs)));
    if (pViewCount) *pViewCount = 0;
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    // The steps may run on a null docwin because the helpers pass null through, so both checks can
    // be recorded before the one test of the result.
    OBJ_Object* root = call.Need(RootOf(CurrentPage(docwin)), VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    // The count comes from the root's references, while the ids below come from its view list.
    // With a maximum of zero or less the count is the whole answer.
    call.Out(pViewCount, int16_t(OBJ_GetReferenceTrace(root, VX_HERE)), "*pViewCount=%d");
    if (maxDocwins <= 0) return call.Finish(0);
    const std::vector<OBJ_Object*> views = DocwinsShowing(root);
    for (size_t i = 0; i < views.size() && i < size_t(maxDocwins) && pDocwinIDs; ++i) {
        pDocwinIDs[i] = Id(views[i]);
        call.Info("pDocwinIDs[%d]=%ld", int(i), long(pDocwinIDs[i]));
    }
    return call.Finish(0);
}

int32_t IMPL_GetActiveDocumentWindow(uint32_t* pDocwin) {
    VN_IMPL_FRAME("GetActiveDocumentWindow", "pDocwin=%#lX", long(uintptr_t(pDocwin)));
    // An active id of 0 means that no document window is active.
    const uint32_t id = call.Check(API_ActiveDocwinID() != 0, VN_ERR_INVALID_OBJECT).Failed() ? 0 : API_ActiveDocwinID();
    call.Out(pDocwin, id, "*pDocwin=%ld");
    return call.Finish(0);
}

int32_t IMPL_SetActiveDocumentWindow(uint32_t docwinID, int32_t action, uint32_t* pDocwinID) {
    VN_IMPL_FRAME("SetActiveDocumentWindow", "docwinID=%ld, action=%d, pDocwinID=%#lX", long(docwinID), int(action),
                  long(uintptr_t(pDocwinID)));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    COM_GUI* gui = GuiOf(docwin);
    call.Check(gui && win::IsWindow(gui->hwnd), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    VXHANDLE client = MdiClient();
    // Sent, so the window has been activated by the time the call returns and the id read below
    // reflects it.
    win::SendMessage(client, win::WM_MDIACTIVATE, gui->hwnd, 0);
    // Action 3, in the low 16 bits, also moves on to the next window. That message is posted, so
    // it is handled later and the id reported below is read without waiting for it.
    if ((action & 0xFFFF) == 3)
        win::PostMessage(client, win::WM_MDINEXT, 0, 0);
    else
        call.Check(action == 0, VN_ERR_INVALID_DOCWIN);
    // The answer is the window active now, also after a refused action.
    const uint32_t active = API_ActiveDocwinID();
    // Written directly and not through the call object, so the id is stored whatever result the
    // call has by now.
    if (pDocwinID) {
        *pDocwinID = active;
        API_TraceReturnValues(call.Label(), VX_HERE, "*pDocwinID=%ld", long(active));
    }
    return call.Finish(0);
}

int32_t IMPL_GetDocwinIDFromHWnd(VXHANDLE hWnd, uint32_t* pDocwinID) {
    VN_IMPL_FRAME("GetDocwinIDFromHWnd", "hWnd=%ld, pDocwinID=%#lX", Handle(hWnd), long(uintptr_t(pDocwinID)));
    OBJ_Object* docwin = call.Need(DocwinOfHandle(hWnd), VN_ERR_INVALID_DOCWIN);
    call.Out(pDocwinID, Id(docwin), "*pDocwinID=%ld");
    return call.Finish(0);
}

int32_t IMPL_GetFrameHWnd(VXHANDLE* pHWnd) {
    VN_IMPL_FRAME("GetFrameHWnd", "pHWnd=%#lX", long(uintptr_t(pHWnd)));
    call.Out(pHWnd, COM_GetFrameWnd(), "*pHWnd=%ld");
    return call.Finish(0);
}

int32_t IMPL_GetHWndFromDocwinID(uint32_t docwinID, VXHANDLE* pHWnd) {
    VN_IMPL_FRAME("GetHWndFromDocwinID", "docwinID=%ld, pHWnd=%#lX", long(docwinID), long(uintptr_t(pHWnd)));
    COM_GUI* gui = call.Need(GuiOf(call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN)), VN_ERR_INVALID_DOCWIN);
    // The record can be null at this point, because the failed lookups above do not return early.
    call.Out(pHWnd, gui ? gui->hwnd : VXHANDLE(0), "*pHWnd=%ld");
    return call.Finish(0);
}

int32_t IMPL_GetDocumentID(uint32_t objectID, uint32_t* documentID) {
    VN_IMPL_FRAME("GetDocumentID", "objectID=%ld, documentID=%#lX", long(objectID), long(uintptr_t(documentID)));
    call.Check(documentID != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // Id 0 takes the docwin route, as in API_CheckTargetObject; other ids may name any kind of
    // object and are sorted out by type below.
    OBJ_Object* o = call.Need(objectID == 0 ? API_DocwinFromID(0) : OBJ_GetObjectFromIDTrace(objectID, VX_HERE),
                              VN_ERR_INVALID_OBJECT);
    // From a docwin the way leads through its page, since the document is found as the root of a
    // page.
    if (TypeOf(o) == OBJ_TYPE_DOCWIN) o = call.Need(CurrentPage(o), VN_ERR_INVALID_OBJECT);
    const int32_t t = TypeOf(o);
    // Accepts the whole range of types up to layers, which is wider than the three types
    // API_CheckTargetObject lets through.
    call.Check(t >= OBJ_TYPE_UNKNOWN && t <= OBJ_TYPE_LAYER, VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    call.Out(documentID, Id(RootOf(o)), "*documentID=%ld");
    return call.Finish(0);
}

int32_t IMPL_FlushWorklist(int32_t queryUser) {
    VN_IMPL_FRAME("FlushWorklist", "queryUser=%d", int(queryUser));
    if (call.Check(!FrameDisabled(), VN_ERR_FAILURE).Failed()) return call.Result();
    const int32_t closed = CSL_CloseAllWindows(0, queryUser, 0);
    // -2 means that the user called the closing off, which gets its own error; other nonzero
    // results are plain failures.
    call.Check(closed != -2, VN_ERR_USER_ABORT).Check(closed == 0, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    // Reached just when the windows were closed. The notification and the deletion of the
    // workspace must not happen after a refusal, when documents may still be open.
    API_NotifyCloseAll();
    CFG_WorkspaceDelete();
    return call.Finish(0);
}

int32_t IMPL_CloseAllDocumentWindows(int32_t promptForSave) {
    VN_IMPL_FRAME("CloseAllDocumentWindows", "promptForSave=%d", int(promptForSave));
    call.Check(promptForSave == 0 || promptForSave == 1 || promptForSave == -1, VN_ERR_INVALID_PARAMETER_1)
        .Check(!FrameDisabled(), VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    // The outcome of the closing is not read, unlike in FlushWorklist, so 0 tells that closing was
    // requested and not that no window is left.
    CSL_CloseAllWindows(0, promptForSave, 0);
    return call.Finish(0);
}

int32_t IMPL_DocumentDebugInfo(uint32_t docwinID, const char* szFilename, int32_t flags) {
    VN_IMPL_FRAME("DocumentDebugInfo", "docwinID=%ld, szFilename=%#lX, flags=%d", long(docwinID),
                  long(uintptr_t(szFilename)), int(flags));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* document = RootOf(CurrentPage(docwin));
    call.Check(szFilename && *szFilename, VN_ERR_INVALID_FILENAME);
    if (call.Failed()) return call.Result();
    call.Info("szFilename=%s", szFilename);
    // Created after the other checks, so that the early returns above have no storage to release.
    OBJ_Object* storage = call.Need(StorageOf(szFilename), VN_ERR_INVALID_FILENAME);
    if (call.Failed()) return call.Result();
    // Flag 0x8000 turns the last argument from 1 into 0; the other flag bits are ignored.
    CSL_DocReport(document, storage, (flags & 0x8000) ? 0 : 1);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    return call.Finish(0);
}

int32_t IMPL_CreateDocumentWindow(const char* title, uint32_t* pDocwinID) {
    VN_IMPL_FRAME("CreateDocumentWindow", "title=%#lX, pDocwinID=%#lX", long(uintptr_t(title)), long(uintptr_t(pDocwinID)));
    OBJ_Object* page = call.Need(DOC_CreateNewPage(), VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    if (title) {
        call.Info("title=%s", title);
        // Set before the window exists, so that the page already has its name when the window is
        // created for it.
        ISL_SetProperty(page, kName, VXLPARAM(title));
    }
    // Fetched now because the release at the end goes through the root and not through the page.
    OBJ_Object* root = RootOf(page);
    OBJ_Object* list = nullptr;
    // The workspace has to take the page before windows are made for it; if it refuses, no window
    // is tried and the cleanup below runs.
    if (CFG_AddToWorkspace(page) == 0) {
        CreatingMark mark;
        list = VIW_NewDocumentWindows(page, 1);
    }
    // The docwin is read out of the list, so its id must be taken before the list is destroyed.
    OBJ_Object* docwin = list && OBJ_ListGetCountTrace(list, VX_HERE) > 0 ? OBJ_ListGetObjectTrace(list, 0, VX_HERE)
                                                                          : nullptr;
    call.Check(docwin != nullptr, VN_ERR_FAILURE);
    call.Out(pDocwinID, Id(docwin), "*pDocwinID=%ld");
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    // Without a window the page goes with its root: the workspace must not keep it.
    if (!docwin) CFG_RemoveDocumentFromWorkspace(page, 0);
    // Gives up the reference from creation on both ways. After a success the window and the
    // workspace keep the document alive.
    OBJ_DestroyObjectTrace(root, VX_HERE);
    return call.Finish(0);
}

int32_t IMPL_OpenDocumentWindow(int16_t location, const char* filename, int16_t maxDocwins, int16_t* pDocwinCount,
                                uint32_t* pDocwinIDs) {
    VN_IMPL_FRAME("OpenDocumentWindow", "location=%d, filename=%#lX, maxDocwins=%d, pDocwinCount=%#lX, pDocwinIDs=%#lX",
                  int(location), long(uintptr_t(filename)), int(maxDocwins), long(uintptr_t(pDocwinCount)),
                  long(uintptr_t(pDocwinIDs)));
    // Clears an error left by an earlier call, so that a failure read further down belongs to this
    // one.
    MSG_SetLastError(0);
    int16_t count = 0;
    // Location 0 is an ordinary file path; others have to be at least 10 and known to the location
    // check.
    call.Check(location == 0 || (location >= 10 && API_CheckLocation(location) == 1), VN_ERR_INVALID_LOCATION);
    // Finish records the outcome of the name check in the call object, so the Failed test below
    // covers both checks.
    if (!call.Failed()) call.Check(true, 0).Finish(API_CheckFileName(filename, location == 0));
    if (call.Failed()) {
        if (pDocwinCount) *pDocwinCount = 0;
        return call.Result();
    }
    call.Info("filename=%s", filename);
    Hourglass hourglass;
    OBJ_Object* built = nullptr;
    int32_t result = 0;
    if (location != 0) {
        // For a location other than 0 the whole name goes into the name field and is not split
        // into folder and file.
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "%s", filename);
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        OBJ_Object* placeholder = storage ? DOC_CreateUnknown(nullptr, storage, location) : nullptr;
        if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
        if (!placeholder) {
            result = VN_ERR_MEMORY;
        } else {
            // The core resolves the placeholder of its location: the object is its first argument.
            const int32_t resolved = int32_t(ACL_Func(VXLPARAM(placeholder), 5, 0, 0));
            // A nonzero answer is passed on as a docwin id and no document is built. The id lands
            // in the first array element although the count is 0, and the result -112 tells the
            // caller to look there.
            if (resolved != 0) {
                OBJ_DestroyObjectTrace(placeholder, VX_HERE);
                if (pDocwinIDs) pDocwinIDs[0] = uint32_t(resolved);
                result = -112;
            } else {
                built = DOC_CreateDocumentObj(placeholder, nullptr,
                                              reinterpret_cast<OBJ_Object*>(ISL_GetProperty(placeholder, kStorage)), 0);
                // The placeholder is released here just when building failed; after a success it
                // is left to the document built from it.
                if (!built) OBJ_DestroyObjectTrace(placeholder, VX_HERE);
            }
        }
    } else {
        // The list of names ends with a null pointer.
        const char* names[] = {filename, nullptr};
        OBJ_Object* storages = FLR_FnameListToStorageList(names);
        built = storages ? DOC_CreateDocumentObj(nullptr, nullptr, storages, 1) : nullptr;
        if (storages) OBJ_DestroyListAndObjectsTrace(storages, VX_HERE);  // the trees hold their own
        if (!built) {
            // Opening once more lets the core record why the file cannot be read.
            if (OBJ_Object* probe = StorageOf(filename)) {
                // The probe is opened for its side effect on the last error; a handle it yields is
                // closed at once.
                OBJ_Object* handle = nullptr;
                if (FLR_Open(probe, 0, &handle) == 0 && handle) FLR_Close(handle);
                OBJ_DestroyObjectTrace(probe, VX_HERE);
            }
            result = IMPL_GetLastError(0, nullptr);
        } else if (DocumentCount(built) == 0) {
            // A list can be built and still be empty, which is a failure of its own kind.
            result = VN_ERR_NO_DOCUMENTS_FOUND;
        }
    }
    OBJ_Object* windows = nullptr;
    const int32_t opened = DocumentCount(built);  // before the windows drop the failed ones
    if (result == 0 && built) {
        // Nothing is shown for documents the workspace did not take, because the windows are
        // created in the other branch.
        if (CFG_AddToWorkspace(built) != 0) {
            result = VN_ERR_MEMORY;
        } else {
            CreatingMark mark;
            windows = VIW_NewDocumentWindows(built, 1);
        }
        const int32_t shown = windows ? OBJ_ListGetCountTrace(windows, VX_HERE) : 0;
        // No window made is a failure even when nothing recorded why (no MDI client, say).
        if (result == 0 && shown == 0 && opened > 0) {
            // A recorded error explains the failure better than the general one, which is used
            // when none was recorded.
            result = IMPL_GetLastError(0, nullptr);
            if (result == 0) result = VN_ERR_CANT_CREATE_WINDOW;
            // A single document is taken back out of the workspace before its reference is given
            // up. A list is left for the release at the end.
            if (TypeOf(built) != OBJ_TYPE_OBJLIST) {
                CFG_RemoveDocumentFromWorkspace(built, 0);
                OBJ_DestroyObjectTrace(built, VX_HERE);
                // Cleared so that the type test near the end does not touch a destroyed object.
                built = nullptr;
            }
        }
        if (result == 0) {
            const int32_t documents = DocumentCount(built);
            // With three documents and a maximum of 2 the count is 2; a negative maximum counts as
            // 0. Documents beyond the maximum are open all the same.
            count = int16_t(std::min<int32_t>(documents, std::max<int32_t>(maxDocwins, 0)));
            for (int32_t i = 0; i < count; ++i) {
                // Each document up to the count must have a window at the same index. One missing
                // window makes the whole call fail with a count of 0.
                OBJ_Object* w = i < shown ? OBJ_ListGetObjectTrace(windows, i, VX_HERE) : nullptr;
                if (!w) {
                    result = IMPL_GetLastError(0, nullptr);
                    if (result == 0) result = VN_ERR_CANT_CREATE_WINDOW;
                    count = 0;
                    break;
                }
                if (pDocwinIDs) pDocwinIDs[i] = Id(w);
                call.Info("pDocwinIDs[%d]=%ld", int(i), Id(w));
            }
            // Creation's reference on each document: the windows and the workspace hold theirs.
            if (result == 0) {
                // The loop covers the full number of documents, not just those whose ids were
                // reported, since each carries its own reference.
                if (TypeOf(built) == OBJ_TYPE_OBJLIST) {
                    for (int32_t i = 0; i < documents; ++i)
                        OBJ_DestroyObjectTrace(OBJ_ListGetObjectTrace(built, i, VX_HERE), VX_HERE);
                } else {
                    OBJ_DestroyObjectTrace(built, VX_HERE);
                }
            }
        }
    }
    // Keeps the reported count in step with the result: an error comes with 0.
    if (result != 0) count = 0;
    if (pDocwinCount) {
        *pDocwinCount = count;
        API_TraceReturnValues(call.Label(), VX_HERE, "*pDocwinCount=%d", int(count));
    }
    // Destroys the list object and not the documents in it, whose references were dealt with
    // above.
    if (built && TypeOf(built) == OBJ_TYPE_OBJLIST) OBJ_DestroyObjectTrace(built, VX_HERE);
    if (windows) OBJ_DestroyObjectTrace(windows, VX_HERE);
    return call.Finish(result);
}

// Opens a file into an existing docwin: builds the new document, detaches the old one, binds the
// new one and sorts out the references. The docwin and its window survive, so the id reported is
// that of the same docwin.
int32_t IMPL_ReplaceDocument(uint32_t docwinID, int16_t savePrompt, int16_t location, const char* fileName,
                             uint32_t* newDocwinID) {
    VN_IMPL_FRAME("ReplaceDocument", "docwinID=%ld, savePrompt=%d, location=%d, fileName=%#lX, newDocwinID=%#lX",
                  long(docwinID), int(savePrompt), int(location), long(uintptr_t(fileName)),
                  long(uintptr_t(newDocwinID)));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    COM_GUI* gui = call.Need(GuiOf(docwin), VN_ERR_INVALID_DOCWIN);
    call.Check(location == 0, VN_ERR_INVALID_PARAMETERS);
    if (!call.Failed()) call.Finish(API_CheckFileName(fileName, 1));
    if (call.Failed()) return call.Result();
    // A copy of the record, so that the window handle used below does not depend on the docwin's
    // own record while its document is exchanged.
    const COM_GUI copy = *gui;
    QuietMessages quiet;
    const char* names[] = {fileName, nullptr};
    OBJ_Object* storages = FLR_FnameListToStorageList(names);
    OBJ_Object* built = storages ? DOC_CreateDocumentObj(nullptr, nullptr, storages, 1) : nullptr;
    if (storages) OBJ_DestroyListAndObjectsTrace(storages, VX_HERE);  // the trees hold their own
    // When a list was built, its first document is the one shown.
    OBJ_Object* fresh = TypeOf(built) == OBJ_TYPE_OBJLIST
                            ? (OBJ_ListGetCountTrace(built, VX_HERE) > 0 ? OBJ_ListGetObjectTrace(built, 0, VX_HERE) : nullptr)
                            : built;
    int32_t result = VN_ERR_FAILURE;
    if (fresh && CFG_AddToWorkspace(fresh) == 0) {
        // Must be read before the exchange, as the current page belongs to the new document
        // afterwards.
        OBJ_Object* old = RootOf(CurrentPage(docwin));
        // File dropping is off while the old document is detached, so that no drop arrives
        // half-way. Both branches below turn it on again.
        win::DragAcceptFiles(copy.hwnd, false);
        // With savePrompt 0 the unbinding is skipped. Otherwise -1 from it leaves the window with
        // its document, and the call fails.
        const bool unbound = savePrompt == 0 || VIW_UnbindDocFromDocwin(docwin) != -1;
        if (unbound) {
            // Clients hear that the old document closes before the new one is bound to the same
            // docwin.
            API_NotifyCloseDocwin(docwin);
            win::DragAcceptFiles(copy.hwnd, true);
            if (VIW_BindDocToDocwin(docwin, fresh) == 0) {
                // This reference is for the docwin. The one from creation is given up at the end
                // of the function, and without the extra one the window could lose its document.
                OBJ_AddReferenceTrace(RootOf(fresh), VX_HERE);
                VIW_LinkRefToDocwin(docwin);
                VIW_LinkDetailToDocwin(docwin);
                VIW_LinkThumbnailToDocwin(docwin);
                VIW_SetWindowText(docwin);
                win::Rect r{};
                win::GetClientRect(copy.hwnd, &r);
                // The window keeps its size, so its current client size is applied again for the
                // document that has just been bound.
                VIW_ChangeDocwinSize(docwin, r.right - r.left, r.bottom - r.top);
                // When both share one root, the old document is the one now shown and must stay in
                // the workspace.
                if (old && old != RootOf(fresh)) {
                    CFG_RemoveDocumentFromWorkspace(old, 1);
                    // No unbinding took place in this case, so the reference to the old document
                    // is given up here.
                    if (savePrompt == 0) OBJ_DestroyObjectTrace(old, VX_HERE);
                }
                result = 0;
            } else {
                MSG_DispError_Named(0, 0, 34223, 0, 0, VX_HERE);
            }
        } else {
            win::DragAcceptFiles(copy.hwnd, true);
        }
    }
    if (TypeOf(built) == OBJ_TYPE_OBJLIST) OBJ_DestroyObjectTrace(built, VX_HERE);
    // Releases the reference from creation on success and on failure alike. The list above goes
    // first, but the pointer to its first document was taken beforehand.
    if (fresh) OBJ_DestroyObjectTrace(fresh, VX_HERE);
    if (result == 0) call.Out(newDocwinID, Id(docwin), "*newDocwinID=%ld");
    return call.Finish(result);
}

int32_t IMPL_MoveDocumentWindow(uint32_t docwinID, int16_t x1, int16_t y1, int16_t dx, int16_t dy) {
    VN_IMPL_FRAME("MoveDocumentWindow", "docwinID=%ld, x1=%d, y1=%d, dx=%d, dy=%d", long(docwinID), int(x1), int(y1),
                  int(dx), int(dy));
    COM_GUI* gui = GuiOf(call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN));
    // Width and height must both be at least 100; 100 by 99 is refused. The position is not
    // limited.
    call.Check(gui && gui->hwnd, VN_ERR_INVALID_DOCWIN).Check(dx >= 100 && dy >= 100, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    const VXHANDLE w = gui->hwnd;
    if (call.Check(win::IsWindow(w), VN_ERR_FAILURE).Failed()) return call.Result();
    // A maximized or minimized window is restored first, so that the new rectangle applies to its
    // normal state.
    if (win::IsZoomed(w) || win::IsIconic(w)) win::ShowWindow(w, win::SW_RESTORE);
    return call.Finish(win::MoveWindow(w, x1, y1, dx, dy, true) ? 0 : VN_ERR_FAILURE);
}

int32_t IMPL_ShowDocumentWindow(uint32_t docwinID, int16_t mode) {
    VN_IMPL_FRAME("ShowDocumentWindow", "docwinID=%ld, mode=%d", long(docwinID), int(mode));
    COM_GUI* gui = call.Need(GuiOf(call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN)), VN_ERR_INVALID_DOCWIN);
    const VXHANDLE client = MdiClient();
    call.Check(win::IsWindow(client), VN_ERR_FAILURE);
    call.Check(gui && win::IsWindow(gui->hwnd), VN_ERR_INVALID_DOCWIN);
    // The cast turns a negative mode into a large number, so one comparison covers both ends: -1
    // becomes 65535 and is refused.
    call.Check(uint16_t(mode) <= 10, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    const VXHANDLE w = gui->hwnd;
    switch (mode) {
    case 0: win::ShowWindow(w, win::SW_HIDE); break;
    case 1: win::ShowWindow(w, win::SW_SHOWNORMAL); break;
    case 2: win::ShowWindow(w, win::SW_SHOWMINIMIZED); break;
    case 6: win::ShowWindow(w, win::SW_MINIMIZE); break;
    // Maximizing and restoring go through the MDI client, which manages the state of its children.
    // The messages are posted, so the call can return before the window has changed.
    case 3: win::PostMessage(client, win::WM_MDIMAXIMIZE, w, 0); break;
    case 4: win::ShowWindow(w, win::SW_SHOWNOACTIVATE); break;
    case 5: win::ShowWindow(w, win::SW_SHOW); break;
    case 7: win::ShowWindow(w, win::SW_SHOWMINNOACTIVE); break;
    case 8: win::ShowWindow(w, win::SW_SHOWNA); break;
    case 9: win::PostMessage(client, win::WM_MDIRESTORE, w, 0); break;
    case 10:
        // Mode 10 brings back a minimized window and leaves a maximized or normal one as it is.
        if (win::IsIconic(w)) win::PostMessage(client, win::WM_MDIRESTORE, w, 0);
        break;
    }
    return call.Finish(0);
}

int32_t IMPL_CloseDocumentWindow(uint32_t docwinID, int32_t saveCheck) {
    VN_IMPL_FRAME("CloseDocumentWindow", "docwinID=%ld, saveCheck=%d", long(docwinID), int(saveCheck));
    // A modal box owns the frame: nothing closes under it, whatever window is named.
    if (call.Check(!FrameDisabled(), VN_ERR_SYSTEM_BUSY).Failed()) return call.Result();
    COM_GUI* gui = call.Need(GuiOf(call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN)), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    // WM_CLOSE lets the window handle its own closing, including a refusal, while WM_MDIDESTROY
    // has the client destroy it without that step. The reply to either is not read, so 0 does not
    // prove that the window has gone.
    if (saveCheck)
        win::SendMessage(gui->hwnd, win::WM_CLOSE, 0, 0);
    else
        win::SendMessage(MdiClient(), win::WM_MDIDESTROY, gui->hwnd, 0);
    return call.Finish(0);
}

int32_t IMPL_OpenODMADocument(const char* szODMADocumentID, uint32_t* pDocwinID) {
    VN_IMPL_FRAME("OpenODMADocument", "szODMADocumentID=%#lX, pDocwinID=%#lX", long(uintptr_t(szODMADocumentID)),
                  long(uintptr_t(pDocwinID)));
    // The document-management system is a plug-in: without it nothing opens.
    if (call.Check(ODMA_Present() != 0, VN_ERR_CANT_CONNECT).Failed()) return call.Result();
    if (call.Check(szODMADocumentID && *szODMADocumentID, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    call.Info("szODMADocumentID=%s", szODMADocumentID);
    if (call.Check(ODMA_OpenDoc(szODMADocumentID) != 0, VN_ERR_NO_DOCUMENTS_FOUND).Failed()) return call.Result();
    // Opening reports just success or failure, so the new window is taken to be the one active
    // afterwards.
    OBJ_Object* docwin = call.Need(COM_GetActiveDocwin(), VN_ERR_NO_DOCUMENTS_FOUND);
    call.Out(pDocwinID, Id(docwin), "*pDocwinID=%ld");
    return call.Finish(0);
}

int32_t IMPL_OpenMultiPageDocument(uint32_t* pNewDocwinID, const char* pFileBuf) {
    VN_IMPL_FRAME("OpenMultiPageDocument", "pNewDocwinID=%#lX, pFileBuf=%#lX", long(uintptr_t(pNewDocwinID)),
                  long(uintptr_t(pFileBuf)));
    if (call.Check(pFileBuf && *pFileBuf, VN_ERR_INVALID_FILENAME).Failed()) return call.Result();
    std::vector<const char*> names;
    names.reserve(200);
    // The buffer holds names one after another, each with its own terminator, and an empty name
    // ends it. Two names followed by an extra zero byte give two entries. The vector takes up to
    // 199 names, which leaves the last of the 200 reserved places for the null pointer.
    for (const char* s = pFileBuf; *s && names.size() < 199; s += strlen(s) + 1) {
        names.push_back(s);
        call.Info("filename[%d]=%s", int(names.size() - 1), s);
    }
    names.push_back(nullptr);
    OBJ_Object* storages = FLR_FnameListToStorageList(names.data());
    OBJ_Object* opened = storages ? DOC_CreateDocumentObj(nullptr, nullptr, storages, 1) : nullptr;
    if (storages) OBJ_DestroyListAndObjectsTrace(storages, VX_HERE);  // the trees hold their own
    // Gathers the opened documents under one new parent, which is the document this call works
    // with from here on.
    OBJ_Object* document = opened ? DOC_CreateParent(opened) : nullptr;
    if (opened) OBJ_DestroyObjectTrace(opened, VX_HERE);
    if (call.Check(document != nullptr, VN_ERR_FAILURE).Failed()) return call.Result();
    // The document's own storage: the first file's folder, no name.
    OBJ_Object* first = OBJ_GetFirstChildTrace(document, VX_HERE);
    auto* firstStorage = first ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(first, kStorage)) : nullptr;
    FLR_FileSpec spec{};
    // Reads the folder alone. If the first child has no storage, the record stays zeroed and the
    // folder is empty.
    if (firstStorage) FLR_GetPath(firstStorage, spec.folder);
    // The property takes over the storage's one reference.
    if (OBJ_Object* own = FLR_CreateFileStorage(&spec, 0, 0))
        if (ISL_SetProperty(document, kStorage, VXLPARAM(own)) != 0) OBJ_DestroyObjectTrace(own, VX_HERE);
    DOC_Set(document, DOC_SET_NEW, 0, 0);
    OBJ_Object* windows = nullptr;
    if (CFG_AddToWorkspace(document) == 0) {
        CreatingMark mark;
        // Stays null when the workspace refused the document; the code below treats that like a
        // window that could not be made.
        windows = VIW_NewDocumentWindows(document, 1);
    }
    OBJ_Object* docwin = windows && OBJ_ListGetCountTrace(windows, VX_HERE) > 0
                             ? OBJ_ListGetObjectTrace(windows, 0, VX_HERE)
                             : nullptr;
    call.Check(docwin != nullptr, VN_ERR_CANT_CREATE_WINDOW);
    // The id has to be read before the window list is released on the next line.
    call.Out(pNewDocwinID, Id(docwin), "*pNewDocwinID=%ld");
    if (windows) OBJ_DestroyObjectTrace(windows, VX_HERE);
    // Without a window the workspace must not keep the document this call made.
    if (!docwin) CFG_RemoveDocumentFromWorkspace(document, 0);
    OBJ_DestroyObjectTrace(document, VX_HERE);
    return call.Finish(0);
}

int32_t IMPL_UpdateThumbnailWin(uint32_t objectID) {
    VN_IMPL_FRAME("UpdateThumbnailWin", "objectID=%ld", long(objectID));
    uint32_t documentID = 0;
    // Resolves any accepted object id to its document. Finish carries an error from the lookup
    // into this call's own result.
    if (call.Check(true, 0).Finish(IMPL_GetDocumentID(objectID, &documentID)) != 0) return call.Result();
    // Marks the document's thumbnails as out of date first; the update that follows then has
    // something to redraw.
    VIW_InvalidateThumbnailWin(OBJ_GetObjectFromIDTrace(documentID, VX_HERE), 0);
    VIW_UpdateThumbnailWin(nullptr);
    return call.Finish(0);
}
