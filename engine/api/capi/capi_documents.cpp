// Handlers for documents, document windows, external windows, loading, saving and pages.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "os/ipc.h"
#include "os/window.h"

#include "vx/viw.h"
#include "vx/api.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include "capi/capi_block.h"

namespace vx::capi {

namespace {

constexpr int32_t kCurrentPage = 107;

// An id list from `at` with its count at `countAt`, cut to the client's largest count.
// `whole`: the count field holds the engine's whole count (a client asking with no room
// learns how many there are); the ids stay within the room either way.
template <class F> int32_t IdList(Block& b, uint32_t countAt, uint32_t at, uint16_t asked, F call, bool whole = false) {
    // A block of 80 bytes with ids from 64 has room for (80 - 64) / 4 = 4 ids, so a client asking
    // for 10 gets at most 4.
    const uint16_t most = ListRoom(b, at, asked);
    // The extra element keeps data() a valid pointer when there is room for none.
    std::vector<uint32_t> ids(size_t(most) + 1, 0);
    int16_t count = 0;
    const int32_t r = call(int32_t(most), &count, ids.data());
    // A failed call leaves the block as the client sent it, count field included.
    if (r != 0) return r;
    // With room for 4 and an engine count of 9, n is 4: the count field gets 9 when `whole` is set
    // and 4 otherwise, and four ids follow. A negative count becomes 0.
    const uint16_t n = uint16_t(count < 0 ? 0 : count > most ? most : count);
    b.Put16(countAt, whole && count > 0 ? uint16_t(count) : n);
    for (uint16_t i = 0; i < n; ++i) b.Put32(at + 4u * i, ids[i]);
    return r;
}

// The window a row names: its handle when the word at 8 is 1, else found by the class name
// and title at `texts`.
int32_t WindowOf(const Block& b, uint32_t handleAt, uint32_t texts, VXHANDLE* window) {
    // The handle is taken as given and the result of a search isn't checked either, so 0 here
    // doesn't mean that the window exists; callers must test it or leave that to the engine.
    if (b.handleFlag() == 1) {
        *window = b.U32(handleAt);
        return 0;
    }
    // The title starts right after the class name's terminator: with the texts at 68 and a class
    // name of three characters, it is at 72. NextText passes a NULL on, so a missing class name
    // also fails the test below.
    const char* cls = b.Text(texts);
    const char* title = b.NextText(cls);
    if (!cls || !title) return VN_ERR_INVALID_PARAMETERS;
    *window = os::window::FindWindow(cls, title);
    return 0;
}

// A memory storage's size, for a two-step transfer.
int32_t SizeOf(OBJ_Object* memory, uint32_t* size) {
    OBJ_Object* handle = nullptr;
    FLR_StatusRecord status{};
    if (FLR_Open(memory, FLR_READ, &handle) != 0 || !handle) return VN_ERR_FAILURE;
    // The size must fit the 32 bits of the result, and kMaxBlock keeps it at 16 MiB or less. The
    // verdict is kept in a variable so that the storage is closed on both outcomes.
    const bool ok = FLR_Stat(handle, &status) == 0 && status.size <= kMaxBlock;
    FLR_Close(handle);
    if (!ok) return VN_ERR_FAILURE;
    *size = uint32_t(status.size);
    return 0;
}

// Engine bytes held for GetDocObjectData in a memory storage of their own.
int32_t IssueBytes(Block& b, uint32_t sizeAt, uint32_t handleAt, const void* data, int32_t count) {
    // A count of 0 is accepted: it skips the write below and issues an empty storage.
    if (count < 0 || uint32_t(count) > kMaxBlock) return VN_ERR_FAILURE;
    OBJ_Object* memory = FLR_CreateMemoryStorage();
    if (!memory) return VN_ERR_MEMORY;
    OBJ_Object* handle = nullptr;
    int32_t r = 0;
    if (FLR_Open(memory, FLR_WRITE, &handle) != 0 || !handle) r = VN_ERR_FAILURE;
    else {
        if (count && FLR_HugeWrite(handle, data, count) != count) r = VN_ERR_FAILURE;
        FLR_Close(handle);
    }
    // Once issued, the storage belongs to the transfer table and must not be destroyed here. A
    // handle of 0 means that it was not taken, so it is still ours to destroy; an earlier error
    // keeps its own code, and a refused transfer answers VN_ERR_MEMORY.
    const uint32_t issued = r == 0 ? IssueTransfer(memory, uint32_t(count)) : 0;
    if (!issued) {
        OBJ_DestroyObjectTrace(memory, VX_HERE);
        return r != 0 ? r : VN_ERR_MEMORY;
    }
    b.Put32(sizeAt, uint32_t(count));
    b.Put32(handleAt, issued);
    return 0;
}

} // namespace

// ---- document windows -------------------------------------------------------------------------

int32_t CAPI_CreateDocumentWindow(Block& b) {
    const char* title = b.Text(60);
    if (!title) return VN_ERR_INVALID_PARAMETERS;
    const std::string t = title;
    uint32_t id = 0;
    const int32_t r = IMPL_CreateDocumentWindow(t.c_str(), &id);
    // The id overwrites the first four bytes of the title, which also starts at 60.
    if (r == 0) b.Put32(60, id);
    return r;
}

int32_t CAPI_ReplaceDocument(Block& b) {
    const char* name = b.Text(68);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    const std::string file = name;
    uint32_t id = 0;
    const int32_t r = IMPL_ReplaceDocument(b.U32(60), b.S16(64), b.S16(66), file.c_str(), &id);
    if (r == 0) b.Put32(60, id);
    return r;
}

int32_t CAPI_MoveDocumentWindow(Block& b) {
    return IMPL_MoveDocumentWindow(b.U32(60), b.S16(66), b.S16(68), b.S16(70), b.S16(72));
}

int32_t CAPI_ShowDocumentWindow(Block& b) { return IMPL_ShowDocumentWindow(b.U32(60), b.S16(64)); }

int32_t CAPI_DocumentDebugInfo(Block& b) {
    const char* name = b.Text(68);
    return name ? IMPL_DocumentDebugInfo(b.U32(60), name, b.S32(64)) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_OpenODMADocument(Block& b) {
    const char* id = b.Text(60);
    if (!id) return VN_ERR_INVALID_PARAMETERS;
    uint32_t docwin = 0;
    return IMPL_OpenODMADocument(id, &docwin);
}

int32_t CAPI_UpdateThumbnailWin(Block& b) { return IMPL_UpdateThumbnailWin(b.U32(60)); }

int32_t CAPI_GetDocumentWindows(Block& b) {
    // The client's largest count is read from 64 before the call, since the first id is written
    // over it. A client that sends 0 there gets no ids but still learns the number of windows from
    // the word at 60.
    return IdList(
        b, 60, 64, b.U16(64), [](int32_t most, int16_t* count, uint32_t* ids) { return IMPL_GetDocumentWindows(most, count, ids); },
        true);
}

int32_t CAPI_GetDirtyDocumentWindows(Block& b) {
    return IdList(b, 60, 64, b.U16(64), [](int32_t most, int16_t* count, uint32_t* ids) {
        return IMPL_GetDirtyDocumentWindows(most, count, ids);
    });
}

int32_t CAPI_GetDocumentViewDocwins(Block& b) {
    // Read before the list is made: the count goes to 62, inside the four bytes of this id.
    const uint32_t docwin = b.U32(60);
    return IdList(b, 62, 64, b.U16(64), [&](int32_t most, int16_t* count, uint32_t* ids) {
        return IMPL_GetDocumentViewDocwins(docwin, most, count, ids);
    });
}

int32_t CAPI_SetActiveDocumentWindow(Block& b) {
    uint32_t id = 0;
    return IMPL_SetActiveDocumentWindow(b.U32(60), 0, &id);
}

int32_t CAPI_GetDocwinIDFromHWnd(Block& b) {
    VXHANDLE window = 0;
    // The handle is expected at 64 and the texts at 68; the answer goes to 60, clear of both.
    int32_t r = WindowOf(b, 64, 68, &window);
    if (r != 0) return r;
    uint32_t id = 0;
    r = IMPL_GetDocwinIDFromHWnd(window, &id);
    if (r == 0) b.Put32(60, id);
    return r;
}

int32_t CAPI_GetHWndFromDocwinID(Block& b) {
    VXHANDLE window = 0;
    const int32_t r = IMPL_GetHWndFromDocwinID(b.U32(60), &window);
    if (r == 0) b.Put32(64, window);
    return r;
}

int32_t CAPI_GetDocumentID(Block& b) {
    uint32_t id = 0;
    const int32_t r = IMPL_GetDocumentID(b.U32(60), &id);
    if (r == 0) b.Put32(60, id);
    return r;
}

int32_t CAPI_FlushWorklist(Block& b) { return IMPL_FlushWorklist(b.S16(60)); }

// ---- external windows -------------------------------------------------------------------------

int32_t CAPI_OpenExternalDocumentWindow(Block& b) {
    const char* name = b.Text(68);
    const char* title = b.NextText(name);
    if (!name || !title) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_OpenExternalDocumentWindow(b.U32(60), b.S16(64), name, title, b.U16(66));
}

namespace {

constexpr const char* kStandInClass = "Vexilor:ClientWindow";

// Stand-ins of client windows by the external window ids they were registered under.
struct StandIn {
    // `local` is the engine's own window, `shared` the id of the client's window that shows its
    // picture.
    VXHANDLE local = 0;
    uint32_t shared = 0;
};
std::map<uint32_t, StandIn> g_standIns;

// The client's procedure cannot hand the engine its window's messages from another process:
// the stand-in's own procedure routes them as the engine's external windows do.
intptr_t StandInProc(os::window::HWND w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // These messages come while CreateWindow is still running, before the window has been
    // registered with the engine, so they take the default route.
    if (message == os::window::WM_CREATE || message == os::window::WM_NCCREATE)
        return os::window::DefWindowProc(w, message, wParam, lParam);
    return intptr_t(API_ExternalWindowProc(w, message, wParam, lParam));
}

// A client's own window lives in the client's process, where the engine cannot draw: the
// engine draws into a window of its own of the same client size, whose picture the os layer
// shows in the client's window. Only a live window of the calling client itself; 0 otherwise.
VXHANDLE StandInFor(uint32_t shared) {
    const uint32_t client = os::ipc::SenderProcess();
    if (shared < os::ipc::kFirstShared || !client || !os::ipc::IsWindow(shared) || !os::ipc::OwnedBy(shared, client))
        return 0;
    int32_t width = 0, height = 0;
    if (!os::ipc::RemoteClientSize(shared, &width, &height)) return 0;
    os::window::WndClass known;
    if (!os::window::GetClassInfo(kStandInClass, &known) && !os::window::RegisterClass(kStandInClass, StandInProc)) return 0;
    const VXHANDLE local = os::window::CreateWindow(kStandInClass, os::ipc::GetWindowText(shared), 0, 0,
                                                    os::window::Rect{0, 0, width, height}, false);
    // Without the mirror the client would never see the drawing, so the window is destroyed again
    // and the caller gets 0, as for every other failure.
    if (local && !os::ipc::Mirror(local, shared)) {
        os::window::DestroyWindow(local);
        return 0;
    }
    return local;
}

void DropStandIn(VXHANDLE local) {
    // The link is undone while the window it refers to still exists.
    os::ipc::Unmirror(local);
    os::window::DestroyWindow(local);
}

// The registrations of client windows that went with their process end at the next one.
void DropGoneStandIns() {
    // The iterator advances by itself only past entries that stay; erase supplies the next one for
    // those that go. The engine lets go of the window before it is destroyed, and the entry is
    // removed whatever the engine answers, as the client's window is gone.
    for (auto it = g_standIns.begin(); it != g_standIns.end();) {
        if (os::ipc::IsWindow(it->second.shared)) {
            ++it;
            continue;
        }
        IMPL_UnregisterExternalWindow(it->first);
        DropStandIn(it->second.local);
        it = g_standIns.erase(it);
    }
}

} // namespace

int32_t CAPI_RegisterExternalWindow(Block& b) {
    VXHANDLE window = 0;
    int32_t r = WindowOf(b, 68, 74, &window);
    if (r != 0) return r;
    VXHANDLE standIn = 0;
    DropGoneStandIns();
    if (!os::window::IsWindow(window)) window = standIn = StandInFor(b.U32(68));
    uint32_t id = 0;
    r = IMPL_RegisterExternalWindow(window, b.S16(72), &id);
    if (r == 0) b.Put32(60, id);
    if (standIn && r == 0) g_standIns[id] = StandIn{standIn, b.U32(68)};
    else if (standIn) DropStandIn(standIn);
    return r;
}

int32_t CAPI_UnregisterExternalWindow(Block& b) {
    const uint32_t id = b.U32(60);
    const int32_t r = IMPL_UnregisterExternalWindow(id);
    const auto it = g_standIns.find(id);
    if (r == 0 && it != g_standIns.end()) {
        DropStandIn(it->second.local);
        g_standIns.erase(it);
    }
    return r;
}
int32_t CAPI_LinkToDocumentWindow(Block& b) { return IMPL_LinkToDocumentWindow(b.U32(60), b.U32(64)); }
int32_t CAPI_SetExtDocumentWindowMode(Block& b) { return IMPL_SetExtDocumentWindowMode(b.U32(60), b.U16(64)); }

int32_t CAPI_GetExtDocumentWindowMode(Block& b) {
    int32_t mode = 0;
    const int32_t r = IMPL_GetExtDocumentWindowMode(b.U32(60), &mode);
    if (r == 0) b.Put16(60, uint32_t(mode));
    return r;
}

int32_t CAPI_HandleExternalWindow(Block& b) { return IMPL_HandleExternalWindow(b.U32(60), b.U16(64)); }
int32_t CAPI_ResetExternalWindowSize(Block& b) { return IMPL_ResetExternalWindowSize(b.U32(60)); }

// ---- loading and saving -----------------------------------------------------------------------

int32_t CAPI_LoadMemoryDocument(Block& b) {
    const uint32_t count = b.U32(68);
    // The first test keeps the subtraction from wrapping below zero. The document's bytes start at
    // 72, so in a block of 100 bytes a count of 28 passes and 29 fails.
    if (count > b.size || b.size - count < 72) return VN_ERR_INVALID_PARAMETERS;
    uint32_t id = 0;
    const int32_t r = IMPL_LoadMemoryDocument(b.p + 72, int32_t(count), &id);
    if (r == 0) b.Put32(60, id);
    return r;
}

int32_t CAPI_LoadDocObjectIntoMemory(Block& b) { return IMPL_LoadDocObjectIntoMemory(b.U32(64)); }

int32_t CAPI_Load3DDocument(Block& b) {
    const char* name = b.Text(62);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    const std::string file = name;
    uint32_t id = 0;
    void* data = nullptr;
    int32_t count = 0;
    int32_t r = IMPL_Load3DDocument(b.S16(60), file.c_str(), &id, &data, &count);
    if (r == 0) {
        // IssueBytes copies the data into its storage, so the engine's buffer is freed below on
        // every path. The size and handle go to 64 and 68, and the id is written only once the
        // transfer exists.
        r = IssueBytes(b, 64, 68, data, count);
        if (r == 0) b.Put32(60, id);
    }
    if (data) RMM_Free(data);
    return r;
}

int32_t CAPI_GetDocument3DData(Block& b) {
    void* data = nullptr;
    int32_t count = 0;
    int32_t r = IMPL_GetDocument3DData(b.U32(60), &data, &count);
    // The size replaces the id at 60 and the handle goes to 64, where the client reads it for
    // GetDocObjectData.
    if (r == 0) r = IssueBytes(b, 60, 64, data, count);
    if (data) RMM_Free(data);
    return r;
}

int32_t CAPI_OpenPages(Block& b) {
    const char* name = b.Text(68);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    const std::string file = name;
    const int16_t location = b.S16(60), first = b.S16(64), last = b.S16(66);
    // The ids go from 64 while the name sits at 68: the name is copied out first.
    return IdList(b, 60, 64, b.U16(62), [&](int32_t most, int16_t* count, uint32_t* ids) {
        return IMPL_OpenPages(location, file.c_str(), first, last, int16_t(most), count, ids);
    });
}

int32_t CAPI_RasterizeFileToMemory(Block& b) {
    const char* text = b.Text(140);
    const char* font = b.Text(272);
    // Each text has a field of 128 bytes with its terminator: 140 + 128 = 268, where the next
    // value starts, and 272 + 128 = 400, where another does. A longer text would run into those
    // values.
    if (!text || !font || strlen(text) > 127 || strlen(font) > 127) return VN_ERR_INVALID_PARAMETERS;
    OBJ_Object* memory = FLR_CreateMemoryStorage();
    if (!memory) return VN_ERR_MEMORY;
    const std::string t = text, f = font;
    int32_t r = IMPL_RasterizeFileToMemory(
        b.U32(60), b.S32(64), b.S32(68), b.S16(72), b.S32(76), b.S32(80), b.S16(84), b.S16(88), b.S16(92), b.S16(96),
        b.S16(100), b.S16(104), b.S16(108), b.S16(112), b.S16(116), b.S16(120), b.S16(124), b.S16(128), b.S16(132),
        b.U32(136), t.c_str(), f.c_str(), b.S16(268), b.U32(400), b.S16(408), b.S16(404), b.S32(412), b.S32(416),
        memory, b.S32(420), b.S32(424), b.S32(428), b.S32(432));
    uint32_t size = 0;
    // The storage is measured only after a successful run; the engine wrote into it, so its size
    // isn't known beforehand.
    if (r == 0) r = SizeOf(memory, &size);
    // The same ownership rule as in IssueBytes: a storage that was issued is left alone, any other
    // is destroyed here.
    const uint32_t issued = r == 0 ? IssueTransfer(memory, size) : 0;
    if (!issued) {
        OBJ_DestroyObjectTrace(memory, VX_HERE);
        return r != 0 ? r : VN_ERR_MEMORY;
    }
    b.Put32(60, size);
    b.Put32(64, issued);
    return 0;
}

int32_t CAPI_SaveObject(Block& b) {
    const char* title = b.Text(72);
    const char* name = b.Text(156);
    if (!title || !name) return VN_ERR_INVALID_PARAMETERS;
    // The block holds the title first, at 72, and the name at 156, but the engine takes the name
    // before the title.
    return IMPL_SaveObject(b.U32(60), b.U32(64), b.U16(68), b.S16(70), name, title);
}

int32_t CAPI_GetASCII85TagBlob(Block& b) {
    const uint32_t docwin = b.U32(60);
    // The text is written from 60, over the id and the capacity, after the engine has answered. A
    // capacity of 0 gives -4 without calling it, and a text that doesn't fit is cut, terminated
    // and answered with 2.
    return TextResult(b, 60, b.U16(64), 0,
                      [&](int32_t size, char* out) { return IMPL_GetASCII85TagBlob(out, size, docwin); });
}

int32_t CAPI_CopyPageToClipboard(Block& b) { return IMPL_CopyPageToClipboard(b.U32(60), b.U32(64)); }

// ---- pages ------------------------------------------------------------------------------------

int32_t CAPI_NewPage(Block& b) {
    // A document window (0 the active one), or a document's first window among its views;
    // the page goes next to that window's current page.
    const uint32_t given = b.U32(60);
    OBJ_Object* docwin = API_DocwinFromID(given);
    if (!docwin) {
        OBJ_Object* document = API_DocumentFromID(given);
        OBJ_Object* views = document ? reinterpret_cast<OBJ_Object*>(DOC_Get(document, DOC_GET_VIEW_LIST, 0, 0)) : nullptr;
        // The views can be of other types too, so the loop goes on until the first document
        // window. An id that is neither a window nor a document leaves `views` null and the count
        // 0, and ends in VN_ERR_INVALID_OBJECT.
        for (int32_t i = 0, n = views ? OBJ_ListGetCountTrace(views, VX_HERE) : 0; i < n && !docwin; ++i) {
            OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, VX_HERE);
            if (OBJ_GetTypeTrace(v, VX_HERE) == OBJ_TYPE_DOCWIN) docwin = v;
        }
        // The list was made for this query and is released here; the window found in it is used
        // further down.
        if (views) OBJ_DestroyObjectTrace(views, VX_HERE);
    }
    if (!docwin) return VN_ERR_INVALID_OBJECT;
    auto* current = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, kCurrentPage));
    uint32_t id = 0;
    // A window without a current page passes 0 as the page id. The new page's id is then written
    // to 64, over an argument this call has already read.
    const int32_t r = IMPL_NewPage(current ? OBJ_GetObjectIDTrace(current, VX_HERE) : 0, b.S16(68), b.S16(70),
                                   b.U32(64), b.S16(74), nullptr, &id);
    if (r == 0) b.Put32(64, id);
    return r;
}

int32_t CAPI_ImportPage(Block& b) {
    const char* name = b.Text(82);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    uint32_t id = 0;
    const int32_t r = IMPL_ImportPage(b.U32(60), b.S16(68), b.S16(70), b.U32(64), b.S16(72), name, nullptr, &id);
    if (r == 0) b.Put32(64, id);
    return r;
}

int32_t CAPI_ImportPages(Block& b) {
    const char* name = b.Text(82);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    // The ids written from 68 reach the count at 80 with the fourth id and the name at 82 with the
    // fourth and fifth, so both inputs are taken out of the block first.
    const std::string file = name;
    const uint16_t most = ListRoom(b, 68, b.U16(80));
    std::vector<uint32_t> ids(size_t(most) + 1, 0);
    int32_t count = 0;
    const int32_t r = IMPL_ImportPages(b.U32(60), b.S16(68), b.S16(70), b.U32(64), b.S16(72), file.c_str(),
                                       b.S16(76), b.S16(78), most, ids.data(), &count);
    // A buffer that is too small is not a failure here: the count and the ids that fit are still
    // written, and the warning is returned with them.
    if (r != 0 && r != VN_WARN_BUFFER_TOO_SMALL) return r;
    // This is the engine's count, not the number of ids written: with room for 4 and 6 pages, the
    // client reads 6 here and finds four ids.
    b.Put16(60, uint32_t(count));
    const int32_t n = count < 0 ? 0 : count > most ? most : count;
    for (int32_t i = 0; i < n; ++i) b.Put32(68 + 4u * uint32_t(i), ids[size_t(i)]);
    return r;
}

int32_t CAPI_ReorderPage(Block& b) { return IMPL_ReorderPage(b.U32(84), b.S16(92), b.S16(94), b.U32(88)); }

int32_t CAPI_ResizePage(Block& b) {
    OBJ_Object* page = nullptr;
    // Kept for NewWindowResult, which names this window when the operation made no new page. Its
    // id goes to 64, over the first of the two sizes read for the call.
    const uint32_t docwin = b.U32(80);
    const int32_t r = IMPL_ResizePage(docwin, b.F64(64), b.F64(72), &page);
    return NewWindowResult(b, 64, docwin, r, page);
}

int32_t CAPI_UnloadPage(Block& b) { return IMPL_UnloadPage(b.U32(84)); }
int32_t CAPI_UnloadPages(Block& b) { return IMPL_UnloadPages(b.U32(80)); }

int32_t CAPI_GetPageCalibration(Block& b) {
    double scale = 0;
    int16_t units = 0, set = 0;
    const int32_t r = IMPL_GetPageCalibration(b.U32(72), b.U32(76), &scale, &units, &set);
    if (r != 0) return r;
    // The results cover 64 to 75 and so replace the argument at 72; they are written only after
    // the call has succeeded.
    b.PutF64(64, scale);
    b.Put16(72, uint16_t(units));
    b.Put16(74, uint16_t(set));
    return r;
}

int32_t CAPI_SetPageCalibration(Block& b) {
    // The scale sits at 64 as in CAPI_GetPageCalibration, but the last word is read from 80,
    // because 72 to 79 hold the other arguments.
    return IMPL_SetPageCalibration(b.U32(72), b.U32(76), b.F64(64), b.S16(80));
}

int32_t CAPI_GetObjectMER(Block& b) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // One handler for both rows: the word at 74 asks for the visible form.
    const int32_t r = b.U16(74) ? IMPL_GetVisibleObjectMER(&x1, &y1, &x2, &y2, b.U32(64), b.U32(68), b.S16(72))
                                : IMPL_GetObjectMER(&x1, &y1, &x2, &y2, b.U32(68), b.S16(72));
    if (r != 0) return r;
    // The four doubles fill 64 to 95, over every argument including the word at 74, so they wait
    // for the call to succeed. A client whose block ends at 80 gets only the first two.
    b.PutF64(64, x1);
    b.PutF64(72, y1);
    b.PutF64(80, x2);
    b.PutF64(88, y2);
    return r;
}

} // namespace vx::capi
