// Command handlers for documents, document windows, outside windows and the engine window.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "os/window.h"
#include "capi/capi_block.h"
#include "vx/viw.h"
#include "vx/api.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "dde/dde_frame.h"
#include "dde/dde_internal.h"

using namespace vx::api::dde;

namespace {

namespace win = os::window;

// Implements the commands that open, save, close, arrange, title and query documents and their
// windows. A handler reads its text arguments, finds the window, page, layer or document they
// name, calls the engine function for it and returns that status or an error for a target it could
// not find. PageOf, RootOf and IdOf lead from a window to its current page, the page's root object
// and an object id, and pass null along so that callers can test once at the end. Lists of windows
// go out as a count followed by the ids. DocumentHandlers gives out the table that ties command
// names to these functions.
constexpr int32_t kCurrentPage = 107, kTitleProperty = 0x111006;
constexpr int32_t kSourceStorage = 135, kSourceStorageRef = 136, kFileFormat = 132;
constexpr int16_t kTextRoom = INT16_MAX;
constexpr int kMostWindows = 100;
// The open operation's answer when the file is already open: the reply names that window.
constexpr int32_t kAlreadyOpen = -112;

// Splits at the last slash: "/tmp/a.tif" gives folder "/tmp" and name "a.tif", and a bare "a.tif"
// gives an empty folder. A path that ends in a slash, or a part that does not fit its field with
// the NUL, gives false before the spec is written.
bool SpecOf(const char* path, FLR_FileSpec* spec) {
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const size_t folder = slash ? size_t(slash - path) : 0;
    if (!*name || strlen(name) >= sizeof spec->name || folder >= sizeof spec->folder) return false;
    memcpy(spec->folder, path, folder);
    spec->folder[folder] = 0;
    snprintf(spec->name, sizeof spec->name, "%s", name);
    return true;
}

OBJ_Object* PageOf(OBJ_Object* docwin) {
    // The property value carries the page's pointer. The result is null when there is no window or
    // the window has no current page.
    return docwin ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, kCurrentPage)) : nullptr;
}
OBJ_Object* RootOf(OBJ_Object* docwin) {
    OBJ_Object* page = PageOf(docwin);
    return page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
}
// Null gives id 0, so a missing object reaches the engine calls as id 0 instead of being
// dereferenced here.
uint32_t IdOf(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, VX_HERE) : 0; }

// "%u" (or the given format) with the count, then ",%lu" per id.
int32_t IdsReply(char* reply, const char* countFormat, int32_t count, const uint32_t* ids) {
    int32_t r = Put(reply, countFormat, count);
    // Stops at the first part that cannot be added and returns that status. With "%u" and the ids
    // 7 and 9 the reply is 2,7,9.
    for (int32_t i = 0; i < count && r == 0; ++i) r = Add(reply, ",%lu", (unsigned long)ids[i]);
    return r;
}

int32_t TitleReply(OBJ_Object* object, char* reply) {
    // Without a reply buffer there is nothing to fill, and the request still succeeds.
    if (!reply) return 0;
    return IMPL_GetPropertyString(IdOf(object), kTitleProperty, 0, kTextRoom, reply);
}

// A non-empty title names the document of the first window opened.
void RetitleFirst(const char* title, uint32_t docwinID) {
    if (!title || !*title) return;
    OBJ_Object* docwin = API_DocwinFromID(docwinID);
    OBJ_Object* root = RootOf(docwin);
    if (!root) return;
    // The status is not passed on: the windows are open by now, and a title that could not be set
    // does not turn the open into a failure.
    IMPL_SetPropertyString(IdOf(root), kTitleProperty, 0, title);
    VIW_UpdateWindow(docwin, 0);
}

int32_t SetFocus(int32_t n, char** a, char*) {
    DSVR_ARGS("SetFocus");
    return IMPL_ActivateVexilor();
}
int32_t ArrangeDocwins(int32_t n, char** a, char*) {
    DSVR_ARGS("ArrangeDocwins");
    return IMPL_ArrangeDocumentWindows(int16_t(A.I(0)));
}
int32_t CheckIn(int32_t n, char** a, char*) {
    DSVR_ARGS("CheckIn");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    // The close below comes only after a successful check-in, so a window whose check-in failed
    // stays open.
    if (VIW_CheckIn(docwin, A.I(1)) != 0) return VN_ERR_FAILURE;
    if (A.I(2)) {
        const VXHANDLE w = DSVR_DocwinWindowFromArg(A.T(0));
        // Posted, not sent: the window closes when its message is handled, after this command has
        // gone on to return.
        if (w) win::PostMessage(w, win::WM_CLOSE, 0, 0);
    }
    return 0;
}
int32_t CheckInAll(int32_t n, char** a, char*) {
    DSVR_ARGS("CheckInAll");
    const VXHANDLE frame = COM_GetFrameWnd();
    // The MDI client is taken to be the frame's first child. Without a frame, a client or an
    // active child the loop does not run, and the command still succeeds.
    const win::HWND client = frame ? win::GetFirstChild(frame) : 0;
    const win::HWND first = client ? win::HWND(win::SendMessage(client, win::WM_MDIGETACTIVE, 0, 0)) : 0;
    // The children in their MDI order from the active one, back to it.
    for (win::HWND w = first; w;) {
        uint32_t id = 0;
        // Children that have no document window id are passed over.
        if (IMPL_GetDocwinIDFromHWnd(w, &id) == 0)
            if (OBJ_Object* docwin = API_DocwinFromID(id))
                if (VIW_CheckIn(docwin, A.I(0)) != 0) return VN_ERR_FAILURE;
        w = win::GetNextSibling(w);
        // After the last sibling the walk goes on from the first child. With children A, B and C
        // and B active the order is B, C, A, and the walk ends on meeting B again.
        if (!w) w = win::GetFirstChild(client);
        if (w == first) break;
    }
    // Runs only after all the check-ins have succeeded.
    if (A.I(1) && frame) win::SendMessage(frame, win::WM_COMMAND, 1048, 0);
    return 0;
}
int32_t CloseAllDocwin(int32_t n, char** a, char*) {
    DSVR_ARGS("CloseAllDocwin");
    return IMPL_CloseAllDocumentWindows(A.I(0));
}
int32_t CloseDocwin(int32_t n, char** a, char*) {
    DSVR_ARGS("CloseDocwin");
    return IMPL_CloseDocumentWindow(A.U(0), A.I(1));
}
int32_t CopyPageToClipboard(int32_t n, char** a, char*) {
    DSVR_ARGS("CopyPageToClipboard");
    return IMPL_CopyPageToClipboard(A.U(0), A.U(1));
}
int32_t CreateDocwin(int32_t n, char** a, char* reply) {
    DSVR_ARGS("CreateDocwin");
    uint32_t id = 0;
    const int32_t r = IMPL_CreateDocumentWindow(A.T(0), &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
int32_t DocumentDebugInfo(int32_t n, char** a, char*) {
    DSVR_ARGS("DocumentDebugInfo");
    return IMPL_DocumentDebugInfo(A.U(0), A.T(1), A.I(2));
}
int32_t EnableDocwinSystemCmds(int32_t n, char** a, char*) {
    DSVR_ARGS("EnableDocwinSystemCmds");
    return IMPL_EnableSystemMenuCommands(A.U(0), A.U(1));
}
int32_t EnableDragDrop(int32_t n, char** a, char*) {
    DSVR_ARGS("EnableDragDrop");
    return IMPL_EnableDragDrop(int16_t(A.I(0)), int16_t(A.I(1)));
}
int32_t EnableVXSystemCmds(int32_t n, char** a, char*) {
    DSVR_ARGS("EnableVXSystemCmds");
    // The largest id, 0xFFFFFFFF, stands in the place where EnableDocwinSystemCmds passes a
    // document window's id.
    return IMPL_EnableSystemMenuCommands(uint32_t(-1), A.U(0));
}
int32_t EndVexilor(int32_t n, char** a, char*) {
    DSVR_ARGS("EndVexilor");
    return IMPL_EndVexilor();
}
int32_t FlushWorklist(int32_t n, char** a, char*) {
    DSVR_ARGS("FlushWorklist");
    return IMPL_FlushWorklist(A.I(0));
}
int32_t FreezeUI(int32_t n, char** a, char*) {
    DSVR_ARGS("FreezeUI");
    return IMPL_FreezeUI(int16_t(A.I(0)));
}
int32_t WindowList(char* reply, bool dirty, bool countOnly) {
    // Serves three commands: the dirty windows, all windows, and their number alone. The engine is
    // told the room of 100 entries that the vector has.
    std::vector<uint32_t> ids(kMostWindows, 0);
    int16_t count = 0;
    const int32_t r = dirty ? IMPL_GetDirtyDocumentWindows(kMostWindows, &count, ids.data())
                            : IMPL_GetDocumentWindows(kMostWindows, &count, ids.data());
    if (r != 0) return r;
    // The count is held between 0 and 100, so a negative one becomes an empty list and a larger
    // one cannot read past the ids.
    const int32_t c = count < 0 ? 0 : count > kMostWindows ? kMostWindows : count;
    if (countOnly) return Put(reply, "%d", int(c));
    return IdsReply(reply, "%u", c, ids.data());
}
int32_t GetDirtyDocWins(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDirtyDocWins");
    return WindowList(reply, true, false);
}
int32_t GetDocWins(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDocWins");
    return WindowList(reply, false, false);
}
int32_t GetNumberDocwins(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetNumberDocwins");
    return WindowList(reply, false, true);
}
int32_t GetDocumentDirtyStatus(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDocumentDirtyStatus");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    OBJ_Object* root = RootOf(docwin);
    if (!root) return VN_ERR_INVALID_DOCWIN;
    return Put(reply, "%d", int(DSVR_StateBits(root, 1, 4)));
}
int32_t GetDocumentFilename(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDocumentFilename");
    OBJ_Object* page = PageOf(API_DocwinFromID(A.U(0)));
    // An unknown window and a window without a page give the same answer; a page without a root is
    // told apart below.
    if (!page) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
    if (!root) return VN_ERR_INVALID_OBJECT;
    return reply ? IMPL_GetFilename(root, reply, kReplySize) : 0;
}
int32_t GetDocumentID(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDocumentID");
    uint32_t id = 0;
    const int32_t r = IMPL_GetDocumentID(A.U(0), &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
int32_t GetDocumentPerms(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDocumentPerms");
    if (!RootOf(DSVR_DocwinFromArg(A.T(0)))) return VN_ERR_INVALID_OBJECT;
    return Put(reply, "%d", 10);
}
int32_t GetDocumentState(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDocumentState");
    OBJ_Object* object = nullptr;
    int32_t whole = 1;
    // The number of arguments picks the target: three name a layer, two a page and one the whole
    // document. `whole` stays 1 for a page or a document and is 0 for a layer.
    if (n == 3) {
        object = DSVR_LayerFromArgs(A.T(0), A.T(1), A.T(2));
        whole = 0;
    } else {
        OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
        object = n == 1 ? RootOf(docwin) : DSVR_PageFromArgs(docwin, A.T(1));
    }
    if (!object) return VN_ERR_INVALID_OBJECT;
    return Put(reply, "%d", int(DSVR_StateBits(object, whole, 6)));
}
int32_t GetDocumentTitle(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDocumentTitle");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* root = RootOf(docwin);
    return root ? TitleReply(root, reply) : VN_ERR_INVALID_OBJECT;
}
int32_t GetDocumentViewDocwins(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDocumentViewDocwins");
    std::vector<uint32_t> ids(50, 0);
    int16_t count = 0;
    const int32_t r = IMPL_GetDocumentViewDocwins(A.U(0), 50, &count, ids.data());
    if (r != 0) return r;
    // Held to the 50 entries of this vector, half the room the other window lists use.
    return IdsReply(reply, "%d", count < 0 ? 0 : count > 50 ? 50 : count, ids.data());
}
int32_t GetDocWin(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDocWin");
    uint32_t id = 0;
    const int32_t r = IMPL_GetActiveDocumentWindow(&id);
    // Having no active window is a valid answer here: the reply is 0 and the command succeeds.
    if (r == VN_ERR_INVALID_OBJECT) return Put(reply, "0");
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
int32_t GetDocwinIDFromHWnd(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDocwinIDFromHWnd");
    // A zero handle or a missing reply buffer is refused before the engine is asked.
    if (A.U(0) == 0 || !reply) return VN_ERR_INVALID_PARAMETERS;
    uint32_t id = 0;
    const int32_t r = IMPL_GetDocwinIDFromHWnd(VXHANDLE(A.U(0)), &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
int32_t GetExtDocumentWindowMode(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetExtDocumentWindowMode");
    int32_t mode = 0;
    const int32_t r = IMPL_GetExtDocumentWindowMode(A.U(0), &mode);
    return r == 0 ? Put(reply, "%u", unsigned(mode)) : r;
}
int32_t GetFrameHWnd(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetFrameHWnd");
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    VXHANDLE h = 0;
    const int32_t r = IMPL_GetFrameHWnd(&h);
    return r == 0 ? Put(reply, "%u", unsigned(h)) : r;
}
int32_t GetHWndFromDocwinID(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetHWndFromDocwinID");
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    VXHANDLE h = 0;
    const int32_t r = IMPL_GetHWndFromDocwinID(A.U(0), &h);
    return r == 0 ? Put(reply, "%u", unsigned(h)) : r;
}
// The layer the arguments name, or else an object of class 1 with the layer argument as id.
OBJ_Object* LayerOrClassOne(const Args& A, const char* page) {
    // The layer lookup goes first, so an argument that fits both ways is taken as a layer.
    // Otherwise its number is tried as an object id, and an object of another class gives null.
    if (OBJ_Object* l = DSVR_LayerFromArgs(A.T(0), page, A.T(1))) return l;
    OBJ_Object* o = OBJ_GetObjectFromIDTrace(uint32_t(DSVR_ArgLoose(A.T(1))), VX_HERE);
    return o && OBJ_GetClassTrace(o, VX_HERE) == 1 ? o : nullptr;
}
int32_t GetLayerTitle(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerTitle");
    // The page is optional and comes last; without it the lookup gets a null page.
    OBJ_Object* layer = LayerOrClassOne(A, n == 3 ? A.T(2) : nullptr);
    return layer ? TitleReply(layer, reply) : VN_ERR_INVALID_LAYER;
}
int32_t GetObjectFileSize(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetObjectFileSize");
    int32_t size = 0;
    const int32_t r = IMPL_GetObjectFileSize(&size, A.U(0));
    return r == 0 ? Put(reply, "%ld", long(size)) : r;
}
int32_t GetObjectType(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetObjectType");
    int16_t type = 0;
    const int32_t r = IMPL_GetObjectType(A.U(0), &type);
    // Passing through uint16_t keeps the type in 16 bits: -1 is printed as 65535, not as
    // 4294967295.
    return r == 0 ? Put(reply, "%u", unsigned(uint16_t(type))) : r;
}
int32_t GetPageTitle(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPageTitle");
    // Without a second argument page "0" is used. When the second argument does not name a page of
    // the window, it is tried below as a document id.
    OBJ_Object* page = DSVR_PageFromArgs(DSVR_DocwinFromArg(A.T(0)), n == 2 ? A.T(1) : "0");
    if (!page && n == 2) page = API_DocumentFromID(A.U(1));
    return page ? TitleReply(page, reply) : VN_ERR_INVALID_OBJECT;
}
int32_t GetVXVersion(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetVXVersion");
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    int16_t major = 0, minor = 0, build = 0, system = 0;
    // One byte more than the 200 passed to the engine, and zeroed, so the text ends in a NUL.
    char text[201] = {};
    const int32_t r = IMPL_GetVXVersion(&major, &minor, &build, &system, 200, text);
    // Status 2 still gives a usable answer. Unlike in GetASCII85TagBlob it is not passed on, and
    // the command returns the status of writing the reply.
    if (r != 0 && r != 2) return r;
    // The text stands before the last number, so the order is major, minor, build, text, system.
    return Put(reply, "%u,%u,%u,%s,%u", unsigned(major), unsigned(minor), unsigned(build), text, unsigned(system));
}
int32_t GetWindowTitle(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetWindowTitle");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    return docwin ? TitleReply(docwin, reply) : VN_ERR_INVALID_DOCWIN;
}
int32_t HandleExternalDocumentWindow(int32_t n, char** a, char*) {
    DSVR_ARGS("HandleExternalDocumentWindow");
    return IMPL_HandleExternalWindow(A.U(0), A.I(1));
}
int32_t HandleExternalWindow(int32_t n, char** a, char*) {
    DSVR_ARGS("HandleExternalWindow");
    return IMPL_HandleExternalWindow(A.U(0), A.I(1));
}
int32_t IconizeDocwin(int32_t n, char** a, char*) {
    DSVR_ARGS("IconizeDocwin");
    const int32_t state = A.I(1);
    if (state != 1 && state != 2) return VN_ERR_INVALID_PARAMETERS;
    // State 1 goes on as show mode 6 and state 2 as 9; anything else was refused above.
    return IMPL_ShowDocumentWindow(A.U(0), state == 1 ? 6 : 9);
}
int32_t LinkToDocumentWindow(int32_t n, char** a, char*) {
    DSVR_ARGS("LinkToDocumentWindow");
    return IMPL_LinkToDocumentWindow(A.U(0), A.U(1));
}
// The 3D data go out as a transfer of the client server's table, never as an address.
int32_t Load3DDocument(int32_t n, char** a, char* reply) {
    DSVR_ARGS("Load3DDocument");
    uint32_t id = 0;
    void* data = nullptr;
    int32_t count = 0;
    int32_t r = IMPL_Load3DDocument(int16_t(A.I(0)), A.T(1), &id, &data, &count);
    uint32_t transfer = 0;
    // The data are copied into a memory storage, and the number issued for it takes the pointer's
    // place in the reply. A load without data skips this and answers with transfer 0.
    if (r == 0 && data && count >= 0) {
        if (OBJ_Object* memory = FLR_CreateMemoryStorage()) {
            OBJ_Object* handle = nullptr;
            bool ok = FLR_Open(memory, FLR_WRITE, &handle) == 0 && handle;
            if (ok) {
                // A count of 0 writes nothing but still gets a transfer. A short write counts as a
                // failure.
                ok = count == 0 || FLR_HugeWrite(handle, data, count) == count;
                // The write handle is closed before the storage is given out as a transfer.
                FLR_Close(handle);
            }
            transfer = ok ? vx::capi::IssueTransfer(memory, uint32_t(count)) : 0;
            // Once a transfer is issued the storage is left to it. It is destroyed here only when
            // none was, so that it does not leak.
            if (!transfer) OBJ_DestroyObjectTrace(memory, VX_HERE);
        }
        // Data that could not be turned into a transfer make the whole command fail, even though
        // the document itself was loaded.
        if (!transfer) r = VN_ERR_MEMORY;
    }
    // Freed before the status is looked at, so that the failing paths release the block too.
    if (data) RMM_Free(data);
    if (r != 0) return r;
    return Put(reply, "%ld,%u,%ld", long(id), unsigned(transfer), long(count));
}
int32_t LoadDocObjectIntoMemory(int32_t n, char** a, char*) {
    DSVR_ARGS("LoadDocObjectIntoMemory");
    return IMPL_LoadDocObjectIntoMemory(A.U(0));
}
int32_t LoadDocument(int32_t n, char** a, char* reply) {
    DSVR_ARGS("LoadDocument");
    uint32_t id = 0;
    const int32_t r = IMPL_LoadDocument(int16_t(A.I(0)), A.T(1), &id);
    return r == 0 ? Put(reply, "%ld", long(id)) : r;
}
int32_t LockVexilor(int32_t n, char** a, char*) {
    DSVR_ARGS("LockVexilor");
    OLE_LockVexilor(A.I(0) != 0);
    return 0;
}
int32_t MoveDocwin(int32_t n, char** a, char*) {
    DSVR_ARGS("MoveDocwin");
    return IMPL_MoveDocumentWindow(A.U(0), int16_t(A.I(1)), int16_t(A.I(2)), int16_t(A.I(3)), int16_t(A.I(4)));
}
int32_t MoveVXWindow(int32_t n, char** a, char*) {
    DSVR_ARGS("MoveVXWindow");
    return IMPL_MoveVXWindow(int16_t(A.I(0)), int16_t(A.I(1)), int16_t(A.I(2)), int16_t(A.I(3)));
}
int32_t NewDocument(int32_t n, char** a, char* reply) {
    DSVR_ARGS("NewDocument");
    uint32_t id = 0;
    const int32_t r = IMPL_CreateDocumentWindow(A.T(0), &id);
    if (r != 0) {
        // The failure is told twice, as a 0 in the reply and as the status. A success answers 1
        // and the new window's id.
        Put(reply, "0");
        return r;
    }
    const char* file = A.T(1);
    // A file text of one character counts as none.
    if (strlen(file) > 1) {
        // The page that gets the file is that of the window active after the create call, and it
        // is looked up again here.
        uint32_t active = 0;
        OBJ_Object* docwin = IMPL_GetActiveDocumentWindow(&active) == 0 ? API_DocwinFromID(active) : nullptr;
        OBJ_Object* page = PageOf(docwin);
        FLR_FileSpec spec{};
        // From here to the end a failure is not reported: with a path that cannot be split, or no
        // storage, the window still exists and the reply is the same.
        if (page && SpecOf(file, &spec))
            if (OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0)) {
                ISL_SetProperty(page, kSourceStorage, VXLPARAM(storage));
                // The page holds the storage under two properties. The added reference is for the
                // second and is taken before that property is set.
                OBJ_AddReferenceTrace(storage, VX_HERE);
                ISL_SetProperty(page, kSourceStorageRef, VXLPARAM(storage));
                VIW_UpdateWindow(docwin, 0);
            }
    }
    return Put(reply, "1,%lu", (unsigned long)id);
}
int32_t OpenDocwin(int32_t n, char** a, char* reply) {
    DSVR_ARGS("OpenDocwin");
    if (!*A.T(2)) return VN_ERR_INVALID_FILENAME;
    std::vector<uint32_t> ids(kMostWindows, 0);
    int16_t count = 0;
    const int32_t r = IMPL_OpenDocumentWindow(int16_t(A.I(0)), A.T(2), kMostWindows, &count, ids.data());
    // Still returned as a failure, but with a reply: 0 and the id of the window that has the file.
    // The ids start as zeros, so the reply is 0,0 if the engine named none.
    if (r == kAlreadyOpen) {
        Put(reply, "0,%ld", long(ids[0]));
        return r;
    }
    if (r != 0) return r;
    const int32_t c = count < 0 ? 0 : count > kMostWindows ? kMostWindows : count;
    // The title goes to the first window's document, and only when a window was opened, since
    // ids[0] means nothing otherwise.
    if (c > 0) RetitleFirst(A.T(3), ids[0]);
    return IdsReply(reply, "%u", c, ids.data());
}
int32_t OpenExtDocwin(int32_t n, char** a, char*) {
    DSVR_ARGS("OpenExtDocwin");
    // Only the lowest two bits of the last value are passed on: 6 becomes 2.
    return IMPL_OpenExternalDocumentWindow(A.U(0), int16_t(A.I(1)), A.T(3), A.T(4), A.I(8) & 3);
}
int32_t OpenODMADocument(int32_t n, char** a, char* reply) {
    DSVR_ARGS("OpenODMADocument");
    uint32_t id = 0;
    const int32_t r = IMPL_OpenODMADocument(A.T(0), &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
int32_t OpenPages(int32_t n, char** a, char* reply) {
    DSVR_ARGS("OpenPages");
    if (!*A.T(1)) return VN_ERR_INVALID_FILENAME;
    std::vector<uint32_t> ids(kMostWindows, 0);
    int16_t count = 0;
    const int32_t r = IMPL_OpenPages(int16_t(A.I(0)), A.T(1), int16_t(A.I(2)), int16_t(A.I(3)), kMostWindows, &count,
                                     ids.data());
    // Unlike OpenDocwin, this command has no special answer for a file that is already open; a
    // failure returns without a reply.
    if (r != 0) return r;
    const int32_t c = count < 0 ? 0 : count > kMostWindows ? kMostWindows : count;
    if (c > 0) RetitleFirst(A.T(4), ids[0]);
    return IdsReply(reply, "%u", c, ids.data());
}
int32_t ProcessCmdLine(int32_t n, char** a, char*) {
    DSVR_ARGS("ProcessCmdLine");
    return IMPL_ProcessCmdLine(A.T(0));
}
int32_t RegisterExtDocwin(int32_t n, char** a, char* reply) {
    DSVR_ARGS("RegisterExtDocwin");
    if (A.U(0) == 0) return VN_ERR_INVALID_PARAMETERS;
    uint32_t id = 0;
    // The same call as RegisterExternalWindow makes, with the second value fixed at 0.
    const int32_t r = IMPL_RegisterExternalWindow(VXHANDLE(A.U(0)), 0, &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
int32_t RegisterExternalWindow(int32_t n, char** a, char* reply) {
    DSVR_ARGS("RegisterExternalWindow");
    // The range 0 to 2 is tested before the value is narrowed to 16 bits, so a large number cannot
    // wrap into it.
    if (A.U(0) == 0 || A.I(1) < 0 || A.I(1) > 2) return VN_ERR_INVALID_PARAMETERS;
    uint32_t id = 0;
    const int32_t r = IMPL_RegisterExternalWindow(VXHANDLE(A.U(0)), int16_t(A.I(1)), &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
int32_t ReplaceDocument(int32_t n, char** a, char* reply) {
    DSVR_ARGS("ReplaceDocument");
    uint32_t id = 0;
    const int32_t r = IMPL_ReplaceDocument(A.U(0), int16_t(A.I(1)), int16_t(A.I(2)), A.T(4), &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
int32_t ResetExternalDocumentWindowSize(int32_t n, char** a, char*) {
    DSVR_ARGS("ResetExternalDocumentWindowSize");
    return IMPL_ResetExternalWindowSize(A.U(0));
}
int32_t Save(int32_t n, char** a, char*) {
    DSVR_ARGS("Save");
    OBJ_Object* docwin = API_DocwinFromID(A.U(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    // With a second argument other than 0 both texts after it are required, and the error tells
    // which one is empty. With 0 they may be empty.
    if (A.I(1) != 0) {
        if (!*A.T(2)) return VN_ERR_INVALID_FILENAME;
        if (!*A.T(3)) return VN_ERR_INVALID_PARAMETERS;
    }
    OBJ_Object* root = RootOf(docwin);
    if (!root) return VN_ERR_INVALID_OBJECT;
    // The document keeps its present file format, converted to the number that the API uses.
    const int32_t format = API_FFConvertToAPI(int32_t(ISL_GetProperty(root, kFileFormat)));
    return IMPL_SaveObject(IdOf(docwin), IdOf(root), A.I(4) != 0, int16_t(format), A.TOrNull(2), A.TOrNull(3));
}
int32_t SaveDocument(int32_t n, char** a, char*) {
    DSVR_ARGS("SaveDocument");
    if (A.I(1) == 1 && !*A.T(2)) return VN_ERR_INVALID_PARAMETERS;
    static const int16_t kFew[] = {600, 601, 603, 604, 79, 80, 81, 82, 101, 104};
    const int32_t selector = A.I(4);
    // The selector indexes the table above, so this test keeps it within the ten entries.
    if (selector < 0 || selector > 9) return VN_ERR_INVALID_FORMAT;
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    // The document formats save the whole document: its page alone would lose the other
    // pages or be refused by the multi-page formats.
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* object = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    int16_t format = kFew[selector];
    // Selectors 4 to 9 have a second set of formats for two or more pages: 4 becomes 615 and 9
    // becomes 620. With a single page, or when the pages cannot be counted, the table's entry
    // stays, 79 for selector 4.
    if (selector >= 4) {
        int16_t pages = 0;
        if (IMPL_GetNumberPages(IdOf(docwin), &pages) == 0 && pages >= 2) format = int16_t(615 + selector - 4);
    }
    return IMPL_SaveObject(IdOf(docwin), IdOf(object), A.I(5) != 0, format, A.TOrNull(2), A.TOrNull(3));
}
int32_t SetDocumentDirtyStatus(int32_t n, char** a, char*) {
    DSVR_ARGS("SetDocumentDirtyStatus");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* root = RootOf(docwin);
    if (!root) return VN_ERR_INVALID_OBJECT;
    // Set only when a third argument is given and is exactly 1; other values count as 0.
    const VXLPARAM whole = n == 3 && A.I(2) == 1 ? 1 : 0;
    const int32_t bits = A.I(1);
    DOC_Set(root, DOC_SET_KEEP_ONLY_DELETED, whole, 0);
    DOC_Set(root, DOC_SET_CLEAR_DELETED, 0, 0);
    // The clearing comes before the setting, so an argument of 3 clears the modified state first
    // and then sets it again. In the other order the 3 would end up cleared.
    if (bits & 1) DOC_Set(root, DOC_SET_CLEAR_MODIFIED, whole, 0);
    if (bits & 2) DOC_Set(root, DOC_SET_MODIFIED, 0, 0);
    if (bits & 8) DOC_Set(root, DOC_SET_NEW, 0, 0);
    VIW_UpdateWindow(docwin, 0);
    return 0;
}
int32_t SetDocumentFilename(int32_t n, char** a, char*) {
    DSVR_ARGS("SetDocumentFilename");
    OBJ_Object* root = RootOf(API_DocwinFromID(A.U(0)));
    return root ? IMPL_SetFilename(root, A.T(1)) : VN_ERR_INVALID_OBJECT;
}
int32_t SetDocumentPerms(int32_t n, char** a, char*) {
    DSVR_ARGS("SetDocumentPerms");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* root = RootOf(docwin);
    if (!root) return VN_ERR_INVALID_OBJECT;
    const int32_t flags = A.I(1);
    // The two bits work in opposite senses: bit 2 turns the first permission off, while bit 8
    // turns the second on. So 0 passes true and false, and 10 passes false and true.
    ISL_SetDocumentPerm(root, 1, (flags & 2) == 0);
    ISL_SetDocumentPerm(root, 2, (flags & 8) != 0);
    OBJ_Object* page = PageOf(docwin);
    // When bit 2 is clear, an active edit layer in this window's view is dropped as well. The
    // window is updated only if there was one.
    if (!(flags & 2) && page) {
        OBJ_Object* view = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0));
        if (view && ISL_GetViewProperty(view, page, DOC_VIEW_ACTIVE_EDIT_LAYER)) {
            ISL_SetViewProperty(view, page, DOC_VIEW_ACTIVE_EDIT_LAYER, 0);
            VIW_UpdateWindow(docwin, 1042);
        }
    }
    COM_UI_Refresh(docwin);
    return 0;
}
// The titles of windows, documents, pages and layers are one and the same property on different
// objects. This sets it for them all, as TitleReply reads it.
int32_t SetTitleOf(OBJ_Object* object, const char* title) {
    return IMPL_SetPropertyString(IdOf(object), kTitleProperty, 0, title);
}
int32_t SetDocumentTitle(int32_t n, char** a, char*) {
    DSVR_ARGS("SetDocumentTitle");
    if (!*A.T(1)) return VN_ERR_INVALID_PARAMETERS;
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* root = RootOf(docwin);
    return root ? SetTitleOf(root, A.T(1)) : VN_ERR_INVALID_OBJECT;
}
int32_t SetDocwin(int32_t n, char** a, char* reply) {
    DSVR_ARGS("SetDocwin");
    const int32_t mode = A.I(1);
    if (mode != 0 && mode != 1) return VN_ERR_INVALID_PARAMETERS;
    uint32_t id = 0;
    // Mode 1 is handed on as 3 and mode 0 unchanged. The id in the reply is the one the call gives
    // back, not the argument.
    const int32_t r = IMPL_SetActiveDocumentWindow(A.U(0), mode == 1 ? 3 : 0, &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
int32_t SetExtDocumentWindowMode(int32_t n, char** a, char*) {
    DSVR_ARGS("SetExtDocumentWindowMode");
    return IMPL_SetExtDocumentWindowMode(A.U(0), A.I(1));
}
int32_t SetLayerTitle(int32_t n, char** a, char*) {
    DSVR_ARGS("SetLayerTitle");
    // The title is the last argument. With four arguments the third is the page; with three there
    // is no page, and the third is the title itself.
    OBJ_Object* layer = LayerOrClassOne(A, n == 4 ? A.T(2) : nullptr);
    return layer ? SetTitleOf(layer, A.T(n - 1)) : VN_ERR_INVALID_LAYER;
}
int32_t SetPageTitle(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPageTitle");
    if (!*A.T(1)) return VN_ERR_INVALID_PARAMETERS;
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    // The page comes after the title here, and without it page "0" gets the title.
    OBJ_Object* page = DSVR_PageFromArgs(docwin, n == 3 ? A.T(2) : "0");
    return page ? SetTitleOf(page, A.T(1)) : VN_ERR_INVALID_PAGE;
}
int32_t SetShowStatusDialogs(int32_t n, char** a, char*) {
    DSVR_ARGS("SetShowStatusDialogs");
    COM_SetIconicDialogs(A.I(0));
    return 0;
}
int32_t SetWindowTitle(int32_t n, char** a, char*) {
    DSVR_ARGS("SetWindowTitle");
    if (!*A.T(1)) return VN_ERR_INVALID_PARAMETERS;
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    return docwin ? SetTitleOf(docwin, A.T(1)) : VN_ERR_INVALID_DOCWIN;
}
int32_t ShowDocwin(int32_t n, char** a, char*) {
    DSVR_ARGS("ShowDocwin");
    int16_t mode = 0;
    // The command's numbers differ from the modes IMPL_ShowDocumentWindow takes, so each is
    // translated: 3 goes on as 2, while 11 goes on as 0. The five listed are the accepted ones.
    switch (A.I(1)) {
    case 3: mode = 2; break;
    case 4: mode = 3; break;
    case 9: mode = 9; break;
    case 11: mode = 0; break;
    case 12: mode = 5; break;
    default: return VN_ERR_INVALID_PARAMETERS;
    }
    return IMPL_ShowDocumentWindow(A.U(0), mode);
}
int32_t ShowVexilor(int32_t n, char** a, char*) {
    DSVR_ARGS("ShowVexilor");
    const int32_t mode = A.I(0);
    if (mode < 0 || mode > 12) return VN_ERR_INVALID_PARAMETERS;
    // 6 is handed on as 2 and the other modes from 0 to 12 unchanged. The range was tested before
    // the cast, so no value is cut.
    return IMPL_ShowVexilor(uint16_t(mode == 6 ? 2 : mode));
}
int32_t Terminate(int32_t n, char** a, char*) {
    DSVR_ARGS("Terminate");
    return IMPL_Terminate();
}
int32_t TerminateInstance(int32_t n, char** a, char*) {
    DSVR_ARGS("TerminateInstance");
    return IMPL_TerminateInstance();
}
int32_t UnloadDocument(int32_t n, char** a, char*) {
    DSVR_ARGS("UnloadDocument");
    return IMPL_UnloadDocument(A.U(0));
}
int32_t UnregisterExtDocwin(int32_t n, char** a, char*) {
    DSVR_ARGS("UnregisterExtDocwin");
    return IMPL_UnregisterExternalWindow(A.U(0));
}
int32_t UpdateThumbnailWin(int32_t n, char** a, char*) {
    DSVR_ARGS("UpdateThumbnailWin");
    int32_t id = 0;
    // An argument that does not convert is refused as an invalid object, so it is not taken for id
    // 0.
    if (DSVR_ArgLong(A.T(0), &id) != 0) return VN_ERR_INVALID_OBJECT;
    return IMPL_UpdateThumbnailWin(uint32_t(id));
}
int32_t Xlat(int32_t n, char** a, char*) {
    DSVR_ARGS("Xlat");
    // All three texts are required. The third goes to the translator last, after the four numbers,
    // and any result of the translator other than 0 is answered as a plain failure.
    if (!*A.T(0) || !*A.T(1) || !*A.T(2)) return VN_ERR_INVALID_PARAMETERS;
    return ISL_TranslateDoc(A.T(0), A.T(1), A.I(3), A.I(4), A.I(5), A.I(6), A.T(2)) == 0 ? 0 : VN_ERR_FAILURE;
}

// CloseAllDocwin and CloseAllDocwins lead to one function. A new handler also needs a row in the
// command table with its exact name, because a binding without one is skipped without notice, and
// the null pair has to stay last.
const DSVR_Binding kHandlers[] = {
    {"SetFocus", SetFocus},
    {"ArrangeDocwins", ArrangeDocwins},
    {"CheckIn", CheckIn},
    {"CheckInAll", CheckInAll},
    {"CloseAllDocwin", CloseAllDocwin},
    {"CloseAllDocwins", CloseAllDocwin},
    {"CloseDocwin", CloseDocwin},
    {"CopyPageToClipboard", CopyPageToClipboard},
    {"CreateDocwin", CreateDocwin},
    {"DocumentDebugInfo", DocumentDebugInfo},
    {"EnableDocwinSystemCmds", EnableDocwinSystemCmds},
    {"EnableDragDrop", EnableDragDrop},
    {"EnableVXSystemCmds", EnableVXSystemCmds},
    {"EndVexilor", EndVexilor},
    {"FlushWorklist", FlushWorklist},
    {"FreezeUI", FreezeUI},
    {"GetDirtyDocWins", GetDirtyDocWins},
    {"GetDocumentDirtyStatus", GetDocumentDirtyStatus},
    {"GetDocumentFilename", GetDocumentFilename},
    {"GetDocumentID", GetDocumentID},
    {"GetDocumentPerms", GetDocumentPerms},
    {"GetDocumentState", GetDocumentState},
    {"GetDocumentTitle", GetDocumentTitle},
    {"GetDocumentViewDocwins", GetDocumentViewDocwins},
    {"GetDocWin", GetDocWin},
    {"GetDocwinIDFromHWnd", GetDocwinIDFromHWnd},
    {"GetDocWins", GetDocWins},
    {"GetExtDocumentWindowMode", GetExtDocumentWindowMode},
    {"GetFrameHWnd", GetFrameHWnd},
    {"GetHWndFromDocwinID", GetHWndFromDocwinID},
    {"GetLayerTitle", GetLayerTitle},
    {"GetNumberDocwins", GetNumberDocwins},
    {"GetObjectFileSize", GetObjectFileSize},
    {"GetObjectType", GetObjectType},
    {"GetPageTitle", GetPageTitle},
    {"GetVXVersion", GetVXVersion},
    {"GetWindowTitle", GetWindowTitle},
    {"HandleExternalDocumentWindow", HandleExternalDocumentWindow},
    {"HandleExternalWindow", HandleExternalWindow},
    {"IconizeDocwin", IconizeDocwin},
    {"LinkToDocumentWindow", LinkToDocumentWindow},
    {"Load3DDocument", Load3DDocument},
    {"LoadDocObjectIntoMemory", LoadDocObjectIntoMemory},
    {"LoadDocument", LoadDocument},
    {"LockVexilor", LockVexilor},
    {"MoveDocwin", MoveDocwin},
    {"MoveVXWindow", MoveVXWindow},
    {"NewDocument", NewDocument},
    {"OpenDocwin", OpenDocwin},
    {"OpenExtDocwin", OpenExtDocwin},
    {"OpenODMADocument", OpenODMADocument},
    {"OpenPages", OpenPages},
    {"ProcessCmdLine", ProcessCmdLine},
    {"RegisterExtDocwin", RegisterExtDocwin},
    {"RegisterExternalWindow", RegisterExternalWindow},
    {"ReplaceDocument", ReplaceDocument},
    {"ResetExternalDocumentWindowSize", ResetExternalDocumentWindowSize},
    {"Save", Save},
    {"SaveDocument", SaveDocument},
    {"SetDocumentDirtyStatus", SetDocumentDirtyStatus},
    {"SetDocumentFilename", SetDocumentFilename},
    {"SetDocumentPerms", SetDocumentPerms},
    {"SetDocumentTitle", SetDocumentTitle},
    {"SetDocwin", SetDocwin},
    {"SetExtDocumentWindowMode", SetExtDocumentWindowMode},
    {"SetLayerTitle", SetLayerTitle},
    {"SetPageTitle", SetPageTitle},
    {"SetShowStatusDialogs", SetShowStatusDialogs},
    {"SetWindowTitle", SetWindowTitle},
    {"ShowDocwin", ShowDocwin},
    {"ShowVexilor", ShowVexilor},
    {"Terminate", Terminate},
    {"TerminateInstance", TerminateInstance},
    {"UnloadDocument", UnloadDocument},
    {"UnregisterExtDocwin", UnregisterExtDocwin},
    {"UpdateThumbnailWin", UpdateThumbnailWin},
    {"Xlat", Xlat},
    {nullptr, nullptr},
};

} // namespace

const DSVR_Binding* DocumentHandlers() { return kHandlers; }
