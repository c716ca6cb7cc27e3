// Opening documents for the API without a window, from a file, a resolver location or a
// memory block, and releasing them. A loaded document holds one reference, the caller's,
// which IMPL_UnloadDocument gives back.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <algorithm>

#include "os/resource.h"
#include "os/window.h"
#include "vx/viw.h"

#include "vx/api.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/impl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"

using vx::api::CreatingMark;

namespace {

// IMPL_UnloadPage takes smaller numbers for something other than an object id and does not look
// them up.
constexpr uint32_t kFirstObjectId = 1024;
// The bit of the message mode that LoadFrame takes out for the time of a load.
constexpr int32_t kShowBit = 0x02;

// Keeps the low 32 bits of a pointer; used for the trace text only, never to get back to the
// object.
unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
OBJ_Object* ObjectOf(uint32_t id) { return id ? OBJ_GetObjectFromIDTrace(id, VX_HERE) : nullptr; }
// Null gives -1, which lets the type checks below refuse a failed lookup without a separate test.
int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }

// While a load runs, errors are logged rather than shown and the wait cursor is up.
class LoadFrame {
public:
    // The mode is saved before it is changed. SetCursor returns the cursor it replaces, which is
    // kept for the destructor.
    LoadFrame() : mode_(MSG_GetCurMode()) {
        MSG_ChangeMode(mode_ & ~kShowBit);
        cursor_ = os::resource::SetCursor(os::resource::LoadSystemCursor(os::resource::IDC_WAIT));
    }
    // Runs on every way out of the calling function, so the early returns there need no clean-up
    // of mode or cursor.
    ~LoadFrame() {
        os::resource::SetCursor(cursor_);
        MSG_ChangeMode(mode_);
    }
    // A copy would restore the mode and the cursor a second time, possibly in the middle of a
    // later load.
    LoadFrame(const LoadFrame&) = delete;
    LoadFrame& operator=(const LoadFrame&) = delete;

private:
    int32_t mode_;
    os::Handle cursor_ = 0;
};

// The location and file name checks every loading call makes before anything changes.
int32_t CheckSource(int16_t location, const char* name) {
    // Only a result of exactly 1 accepts the location. The name is checked after it, because how
    // it is checked depends on whether the location is 0, a plain file.
    if (API_CheckLocation(location) != 1) return VN_ERR_INVALID_LOCATION;
    return API_CheckFileName(name, location == 0 ? 1 : 0);
}

// The object a load starts from: the first tree of the file, or a placeholder for a
// location's file. *list receives the creation's object list when it gave one.
int32_t OpenSource(int16_t location, const char* name, OBJ_Object** object, OBJ_Object** list) {
    *object = *list = nullptr;
    // Location 0 reads the file now and may give several trees. Any other location gives just a
    // placeholder, which the caller must resolve before loading.
    if (location == 0) {
        // The list of names ends with a null pointer, so a single name needs two entries.
        const char* names[] = {name, nullptr};
        OBJ_Object* storages = FLR_FnameListToStorageList(names);
        OBJ_Object* made = storages ? DOC_CreateDocumentObj(nullptr, nullptr, storages, 1) : nullptr;
        if (storages) OBJ_DestroyListAndObjectsTrace(storages, VX_HERE);   // the trees hold their own
        if (!made) return VN_ERR_INVALID_FORMAT;
        // A result that is not a list is the only tree itself, and *list stays null.
        if (TypeOf(made) != OBJ_TYPE_OBJLIST) {
            *object = made;
            return 0;
        }
        *list = made;
        *object = OBJ_ListGetCountTrace(made, VX_HERE) > 0 ? OBJ_ListGetObjectTrace(made, 0, VX_HERE) : nullptr;
        // An empty list is still handed back in *list along with the error, so callers must
        // destroy the list on failure too.
        return *object ? 0 : VN_ERR_NO_DOCUMENTS_FOUND;
    }
    FLR_FileSpec spec{};
    snprintf(spec.name, sizeof spec.name, "%s", name);
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    *object = storage ? DOC_CreateUnknown(nullptr, storage, location) : nullptr;
    // The storage is released whether or not the placeholder was made; after this only *object is
    // handed on.
    if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
    return *object ? 0 : VN_ERR_MEMORY;
}

} // namespace

// Opens the source, resolves and loads its first tree, and returns the id of that tree's root.
// Further trees are discarded, and after a failure nothing stays loaded.
int32_t IMPL_LoadDocument(int16_t location, const char* pFilename, uint32_t* pDocumentID) {
    VN_IMPL_FRAME("LoadDocument", "location=%d, pFilename=%s, pDocumentID=%#lX", int(location),
                  pFilename ? pFilename : "", Ptr(pDocumentID));
    call.Check(pDocumentID != nullptr, VN_ERR_INVALID_PARAMETERS);
    // Finish records the code and returns it, so the checks end here before the cursor or the
    // message mode is touched.
    if (call.Failed() || call.Finish(CheckSource(location, pFilename)) != 0) return call.Result();
    LoadFrame frame;
    OBJ_Object *object = nullptr, *list = nullptr;
    int32_t r = OpenSource(location, pFilename, &object, &list);
    OBJ_Object* root = nullptr;
    if (r == 0) {
        OBJ_Object* page = nullptr;
        // Resolving comes first, as a placeholder has no data of its own to load.
        if (DOC_ResolveUnknown(object, &page) != 0 || DOC_LoadAllData(object) != 0) r = VN_ERR_NO_DOCUMENTS_FOUND;
        // Fetched on failure as well, since the whole tree, not just the object, has to be
        // destroyed then.
        root = OBJ_GetRootTrace(object, VX_HERE);
        if (r != 0 && root) OBJ_DestroyObjectTrace(root, VX_HERE);
    }
    // A list holds no references: the trees after the first would be left without an owner.
    for (int32_t i = 1, n = list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0; i < n; ++i)
        OBJ_DestroyObjectTrace(OBJ_ListGetObjectTrace(list, i, VX_HERE), VX_HERE);
    // Destroyed only after the loop has taken the remaining trees from it.
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    // The error is returned only now, after the clean-up of the list that success and failure
    // share.
    if (call.Finish(r) != 0) return call.Result();
    call.Out(pDocumentID, long(OBJ_GetObjectIDTrace(root, VX_HERE)), "*pDocumentID=%ld");
    return 0;
}

// Builds a document from a block of memory and returns the id of its root, to be released with
// IMPL_UnloadDocument like one from a file.
int32_t IMPL_LoadMemoryDocument(const void* pData, int32_t byteCount, uint32_t* pDocumentID) {
    VN_IMPL_FRAME("LoadMemoryDocument", "pData=%#lX, byteCount=%d, pDocumentID=%#lX", Ptr(pData), int(byteCount),
                  Ptr(pDocumentID));
    call.Check(pData != nullptr && pDocumentID != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    LoadFrame frame;
    OBJ_Object* o = DOC_LoadDocumentObjFromMemory(pData, byteCount);
    if (!o) return call.Finish(VN_ERR_NO_DOCUMENTS_FOUND);
    // An object whose type sorts before OBJ_TYPE_PAGE stands above the pages, so its first page is
    // fetched and loaded; a page is left as the loader made it.
    if (TypeOf(o) < OBJ_TYPE_PAGE)
        if (auto* first = reinterpret_cast<OBJ_Object*>(DOC_Get(o, DOC_GET_FIRST_PAGE, 0, 0))) DOC_LoadAllData(first);
    call.Out(pDocumentID, long(OBJ_GetObjectIDTrace(OBJ_GetRootTrace(o, VX_HERE), VX_HERE)), "*pDocumentID=%ld");
    return 0;
}

// The id need not be the root's: any object of the document class will do, and the root above it
// is destroyed, which takes the caller's reference away.
int32_t IMPL_UnloadDocument(uint32_t documentID) {
    VN_IMPL_FRAME("UnloadDocument", "documentID=%ld", long(documentID));
    OBJ_Object* o = ObjectOf(documentID);
    call.Check(o && OBJ_GetClassTrace(o, VX_HERE) == OBJ_CLASS_DOCUMENT, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    OBJ_DestroyObjectTrace(OBJ_GetRootTrace(o, VX_HERE), VX_HERE);
    return 0;
}

// Brings an object already known by id fully into memory: a placeholder is resolved first, then
// its data is loaded. No new reference is handed to the client.
int32_t IMPL_LoadDocObjectIntoMemory(uint32_t objectID) {
    VN_IMPL_FRAME("LoadDocObjectIntoMemory", "objectID=%ld", long(objectID));
    OBJ_Object* o = ObjectOf(objectID);
    const int32_t t = TypeOf(o);
    call.Check(t == OBJ_TYPE_UNKNOWN || t == OBJ_TYPE_DOCUMENT || t == OBJ_TYPE_PAGE, VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    OBJ_Object* page = nullptr;
    if (DOC_ResolveUnknown(o, &page) != 0 || DOC_LoadAllData(o) != 0) return call.Finish(VN_ERR_FAILURE);
    return 0;
}

int32_t IMPL_UnloadPage(uint32_t pageID) {
    VN_IMPL_FRAME("UnloadPage", "pageID=%ld", long(pageID));
    // Small numbers become null here and fail the type check as VN_ERR_INVALID_PAGE.
    OBJ_Object* page = pageID >= kFirstObjectId ? ObjectOf(pageID) : nullptr;
    const int32_t t = TypeOf(page);
    call.Check(t == OBJ_TYPE_PAGE || t == OBJ_TYPE_UNKNOWN, VN_ERR_INVALID_PAGE);
    if (call.Failed()) return call.Result();
    // Only -1 counts as a failure; other results of the unload are reported as 0.
    return call.Finish(DOC_UnloadObject(page) == -1 ? VN_ERR_FAILURE : 0);
}

// ---- Pages of a file opened straight into a document window -------------------------------

namespace {

// The pages first..last of the file, stopping at its last page: the first page alone, or a
// document built above them. NULL when none could be made.
OBJ_Object* MakePages(const char* name, int16_t first, int16_t last, int32_t* code) {
    const char* names[] = {name, nullptr};
    OBJ_Object* storages = FLR_FnameListToStorageList(names);
    // The storage is taken from the list without a reference of its own, so the list must live
    // until the pages have been made.
    OBJ_Object* storage = storages && OBJ_ListGetCountTrace(storages, VX_HERE) > 0
                              ? OBJ_ListGetObjectTrace(storages, 0, VX_HERE)
                              : nullptr;
    FLR_FileSpec spec{};
    if (storage) {
        FLR_GetBaseFilename(storage, spec.name);
        FLR_GetPath(storage, spec.folder);
        spec.vRefNum = int16_t(FLR_GetVRefNum(storage));
    }
    // With no storage the format stays at FMT_NOT_EXAMINED, which the test before the loop refuses
    // like an unknown format.
    const uint32_t format = storage ? FMT_DetermineFormat(&spec, 3) : FMT_NOT_EXAMINED;
    int32_t pages = 1;
    OBJ_Object* handle = nullptr;
    // The file is opened only to count its pages and closed again at once. If it cannot be opened,
    // or the count is below 1, one page is assumed.
    if (storage && FLR_OpenFile(&spec, FLR_READ, &handle) == 0 && handle) {
        pages = std::max<int32_t>(1, HEL_QueryPages(handle, int32_t(format)));
        FLR_Close(handle);
    }
    *code = VN_ERR_INVALID_FORMAT;
    OBJ_Object *firstPage = nullptr, *parent = nullptr;
    if (storage && format != 0xFFFFFFFFu && format != FMT_NOT_EXAMINED && format != FMT_UNKNOWN) {
        // Page numbers start at 1 and indexes at 0. A request for 2 to 5 of a file with 3 pages
        // makes the indexes 1 and 2 and then stops.
        for (int32_t n = first; n <= last && n <= pages; ++n) {
            OBJ_Object* page = DOC_CreatePage(nullptr, storage, DOC_ON_FILE, int16_t(n - 1));
            // Pages made so far are kept, so a failure after the first one shortens the document
            // but does not fail the call.
            if (!page) break;
            ISL_SetProperty(page, DOC_PROP_FORMAT, VXLPARAM(format));
            ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, VXLPARAM(format));
            // A single page needs no document above it, so the first one is just remembered until
            // a second turns up.
            if (!firstPage) {
                firstPage = page;
                continue;
            }
            // The parent is made once, with the second page. If that fails, the new page belongs
            // to nobody and is destroyed, and the first page is returned alone.
            if (!parent && !(parent = DOC_CreateParent(firstPage))) {
                OBJ_DestroyObjectTrace(page, VX_HERE);
                break;
            }
            OBJ_Object* container = OBJ_GetParentTrace(firstPage, VX_HERE);
            // Inserting after the container's last child keeps the pages in file order.
            OBJ_InsertObjectTrace(container, OBJ_GetLastChildTrace(container, VX_HERE), page, VX_HERE);
        }
    }
    if (storages) OBJ_DestroyListAndObjectsTrace(storages, VX_HERE);
    // The code is still VN_ERR_INVALID_FORMAT here, which also covers a range that starts after
    // the file's last page.
    if (!firstPage) return nullptr;
    *code = 0;
    return firstPage;
}

} // namespace

// Makes the requested pages, opens a document window on them and then drops its own reference, so
// that the window alone owns the document. It returns the id of one window at most.
int32_t IMPL_OpenPages(int16_t location, const char* pFilename, int16_t firstPage, int16_t lastPage,
                       int16_t maxWindows, int16_t* pCount, uint32_t* pDocwinIDs) {
    VN_IMPL_FRAME("OpenPages",
                  "location=%d, pFilename=%s, firstPage=%d, lastPage=%d, maxWindows=%d, pCount=%#lX, pDocwinIDs=%#lX",
                  int(location), pFilename ? pFilename : "", int(firstPage), int(lastPage), int(maxWindows),
                  Ptr(pCount), Ptr(pDocwinIDs));
    // Set before the checks, so that every failure leaves a count of 0.
    if (pCount) *pCount = 0;
    // A range that names no page is refused before anything is made.
    call.Check(pCount != nullptr && (maxWindows <= 0 || pDocwinIDs != nullptr), VN_ERR_INVALID_PARAMETERS);
    if (call.Failed() || call.Finish(CheckSource(location, pFilename)) != 0) return call.Result();
    // The range matters for location 0 only; a placeholder from another location is opened as a
    // whole.
    if (location == 0 && (firstPage < 1 || firstPage > lastPage)) return call.Finish(VN_ERR_INVALID_PARAMETERS);
    LoadFrame frame;
    int32_t r = 0;
    OBJ_Object* made = nullptr;
    if (location == 0) {
        made = MakePages(pFilename, firstPage, lastPage, &r);
    } else {
        OBJ_Object* list = nullptr;
        // For these locations OpenSource never fills the list, so there is none to release.
        r = OpenSource(location, pFilename, &made, &list);
    }
    if (r != 0) return call.Finish(r);
    // Kept now because it is needed after the windows are made, on the failure path and on the
    // normal one.
    OBJ_Object* root = OBJ_GetRootTrace(made, VX_HERE);
    OBJ_Object* windows = nullptr;
    {
        // The block limits the mark to the creation of the windows; it is gone before anything
        // else is done with them.
        CreatingMark mark;
        windows = VIW_NewDocumentWindows(made, 1);
    }
    // Without a window nothing would own the document, so it is destroyed here together with the
    // empty list.
    if (!windows || OBJ_ListGetCountTrace(windows, VX_HERE) < 1) {
        if (windows) OBJ_DestroyObjectTrace(windows, VX_HERE);
        OBJ_DestroyObjectTrace(root, VX_HERE);
        return call.Finish(VN_ERR_CANT_CREATE_WINDOW);
    }
    // A limit of -1 or 0 gives 0, and 1 or 5 gives 1, as a single window is reported.
    const int16_t count = maxWindows <= 1 ? (maxWindows < 0 ? 0 : maxWindows) : 1;
    OBJ_Object* docwin = OBJ_ListGetObjectTrace(windows, 0, VX_HERE);
    OBJ_DestroyObjectTrace(root, VX_HERE);   // the window keeps the document alive
    // With a count of 0 the window stays open but its id is not returned. This also keeps a null
    // pDocwinIDs, allowed for that case, from being written.
    if (docwin && count > 0) {
        if (auto hwnd = os::window::HWND(VIW_GetProperty(docwin, 109))) {   // paints at once
            os::window::InvalidateRect(hwnd, nullptr, true);
            os::window::UpdateWindow(hwnd);
        }
        pDocwinIDs[0] = OBJ_GetObjectIDTrace(docwin, VX_HERE);
    }
    // The window was read from the list above; destroying the list leaves the window open.
    OBJ_DestroyObjectTrace(windows, VX_HERE);
    if (!docwin) return call.Finish(VN_ERR_CANT_CREATE_WINDOW);
    *pCount = count;
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "*pCount=%d", int(count));
    return 0;
}

// Unloads the data of the whole document behind a window, starting at the root of the page it
// shows. The window itself is not closed.
int32_t IMPL_UnloadPages(uint32_t docwinID) {
    VN_IMPL_FRAME("UnloadPages", "docwinID=%ld", long(docwinID));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE));
    if (!page) return call.Finish(VN_ERR_INVALID_OBJECT);
    return call.Finish(DOC_UnloadObject(OBJ_GetRootTrace(page, VX_HERE)) == -1 ? VN_ERR_FAILURE : 0);
}


// ---- The 3D data of a document, converted into a memory block -----------------------------

namespace {

constexpr int32_t kData3D = 158;    // the storage that receives the converted 3D data
constexpr int32_t kLayerList = 101;   // a new list of the page's layers
constexpr int32_t kSource = 135;
// Extra bytes at the end of each block handed out; they are not part of the reported byte count.
constexpr size_t kSlack = 10;

// The storage's whole content in a new block of the memory manager; nothing is written to
// the out arguments on a failure.
int32_t TakeData(OBJ_Object* storage, void** ppBuffer, int32_t* pByteCount) {
    OBJ_Object* handle = nullptr;
    FLR_StatusRecord status{};
    // The tests run in this order because each needs the one before it. The size limit leaves room
    // for the slack, so the size fits the 32-bit byte count.
    if (FLR_Open(storage, 1, &handle) != 0 || !handle || FLR_Stat(handle, &status) != 0 ||
        status.size > uint64_t(INT32_MAX) - kSlack) {
        if (handle) FLR_Close(handle);
        return VN_ERR_FAILURE;
    }
    const int32_t size = int32_t(status.size);
    API_TraceReturnValues("SaveXGLToMemory", __FILE__, __LINE__, "byteCount=%d", int(size));
    // On success the block passes to the caller. Thanks to the slack an empty storage still gives
    // a real block, with a byte count of 0.
    void* block = RMM_AllocName(size_t(size) + kSlack, 1, __FILE__, __LINE__);
    int32_t r = block ? 0 : VN_ERR_MEMORY;
    // A short read is an error, since the caller could not tell which part of the block was
    // filled.
    if (block && size > 0 && FLR_Read(handle, block, size) != size) r = VN_ERR_FAILURE;
    FLR_Close(handle);
    if (r != 0) {
        if (block) RMM_Free(block);
        return r;
    }
    *ppBuffer = block;
    *pByteCount = size;
    return 0;
}

// A format not listed gives 0, which makes the caller look whether the file is an IGES model.
int32_t ApiFormatFlags(int32_t format) {
    switch (format) {
    case 538: case 557: return 16;
    case 531: case 534: return 32;
    case 569: return 64;
    default: return 0;
    }
}

// An IGES model is no kind of the 3D converter, which reads DWG files' bodies: it reaches the
// conversion library's writer through the 3D interface its reader draws into, as a 3D load
// does. The page is read again from its file, outside the document, with the storage hung on
// that copy: the writer finds it up the layer's parents, and the caller's page and layers
// stay as they were.
int32_t ReadModel(OBJ_Object* page, OBJ_Object* source, OBJ_Object* storage) {
    // Only the low 16 bits of the property are the page index used to read the same page again.
    const auto index = int16_t(ISL_GetProperty(page, DOC_PROP_PAGE_INDEX) & 0xFFFF);
    OBJ_Object* copy = DOC_CreatePage(nullptr, source, DOC_ON_FILE, index);
    if (!copy) return VN_ERR_MEMORY;
    ISL_SetProperty(copy, DOC_PROP_FORMAT, VXLPARAM(FMT_IGS));
    ISL_SetProperty(copy, DOC_PROP_SAVE_FORMAT, VXLPARAM(FMT_IGS));
    ISL_SetProperty(copy, kData3D, VXLPARAM(storage));
    // This load does the conversion: as the copy is read, the 3D data is written to the storage
    // hung on it.
    const int32_t r = DOC_LoadAllData(copy) == 0 ? 0 : VN_ERR_FAILURE;
    // Taken off before the copy is destroyed, because the storage stays with the caller, who still
    // reads it.
    ISL_SetProperty(copy, kData3D, 0);
    OBJ_DestroyObjectTrace(copy, VX_HERE);
    return r;
}

} // namespace

// Loads a document like IMPL_LoadDocument, but with a memory storage attached, so that the 3D data
// is collected during the load. On success the client owns both the document and the block.
int32_t IMPL_Load3DDocument(int16_t location, const char* pFilename, uint32_t* pDocumentID, void** ppBuffer,
                            int32_t* pByteCount) {
    VN_IMPL_FRAME("Load3DDocument", "location=%d, pFilename=%s, pDocumentID=%#lX, ppBuffer=%#lX, pByteCount=%#lX",
                  int(location), pFilename ? pFilename : "", Ptr(pDocumentID), Ptr(ppBuffer), Ptr(pByteCount));
    call.Check(pDocumentID && ppBuffer && pByteCount, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed() || call.Finish(CheckSource(location, pFilename)) != 0) return call.Result();
    LoadFrame frame;
    OBJ_Object *object = nullptr, *list = nullptr, *storage = nullptr;
    int32_t r = OpenSource(location, pFilename, &object, &list);
    void* block = nullptr;
    int32_t size = 0;
    if (r == 0) {
        // Resolving may put another object in place of the placeholder; the steps below must then
        // work on the new one.
        OBJ_Object* resolved = nullptr;
        if (DOC_ResolveUnknown(object, &resolved) != 0) r = VN_ERR_NO_DOCUMENTS_FOUND;
        else if (resolved) object = resolved;
    }
    if (r == 0 && !(storage = FLR_CreateMemoryStorage())) r = VN_ERR_MEMORY;
    if (r == 0) {
        // Must be set before the load, which is when the data is written.
        ISL_SetProperty(object, kData3D, VXLPARAM(storage));
        if (DOC_LoadAllData(object) != 0) r = VN_ERR_NO_DOCUMENTS_FOUND;
        // Removed after a failed load as well, because the storage is destroyed below and the
        // document must not go on pointing to it.
        ISL_SetProperty(object, kData3D, 0);
    }
    if (r == 0) r = TakeData(storage, &block, &size);
    // When the data could not be taken, the loaded tree goes too, so a failure leaves the client
    // nothing to release.
    if (r != 0 && object) OBJ_DestroyObjectTrace(OBJ_GetRootTrace(object, VX_HERE), VX_HERE);
    if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
    // The same duty as in IMPL_LoadDocument: trees after the first have no other owner.
    for (int32_t i = 1, n = list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0; i < n; ++i)
        OBJ_DestroyObjectTrace(OBJ_ListGetObjectTrace(list, i, VX_HERE), VX_HERE);
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    if (call.Finish(r) != 0) return call.Result();
    *ppBuffer = block;
    *pByteCount = size;
    // The id is that of the object that was loaded, not of its root as in IMPL_LoadDocument.
    call.Out(pDocumentID, long(OBJ_GetObjectIDTrace(object, VX_HERE)), "*pDocumentID=%ld");
    return 0;
}

// Converts the 3D data of page 1 of a document that is already loaded. The page's source file is
// examined to choose the way: an IGES file is read again through ReadModel, anything else goes to
// EFL_Get3Ddata with the page's first layer.
int32_t IMPl_GetDocument3DData(uint32_t documentID, void** ppBuffer, int32_t* pByteCount) {
    VN_IMPL_FRAME("GetDocument3DData", "documentID=%ld, ppBuffer=%#lX, pByteCount=%#lX", long(documentID),
                  Ptr(ppBuffer), Ptr(pByteCount));
    call.Check(ppBuffer && pByteCount, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    uint32_t pageID = 0;
    // A failed page lookup becomes null and runs through the next steps to the one error return
    // for a missing layer.
    OBJ_Object* page = IMPL_GetPageID(documentID, 1, &pageID) == 0 ? ObjectOf(pageID) : nullptr;
    auto* layers = page ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, kLayerList)) : nullptr;
    OBJ_Object* layer = layers && OBJ_ListGetCountTrace(layers, VX_HERE) > 0 ? OBJ_ListGetObjectTrace(layers, 0, VX_HERE)
                                                                             : nullptr;
    if (layers) OBJ_DestroyObjectTrace(layers, VX_HERE);   // a new list; the page keeps its layers
    if (!layer) return call.Finish(VN_ERR_INVALID_OBJECT);
    auto* source = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, kSource));
    char name[1040] = {};
    FLR_FileSpec spec{};
    // Without a source storage the name stays empty, the flags stay 0 and the IGES test is passed
    // over.
    if (source) {
        FLR_GetFullFilename(source, name);
        FLR_GetPath(source, spec.folder);
        FLR_GetBaseFilename(source, spec.name);
        spec.vRefNum = int16_t(FLR_GetVRefNum(source));
    }
    int32_t format = 0;
    const int32_t flags = name[0] && IMPL_GetFileType(name, &format) == 0 ? ApiFormatFlags(format) : 0;
    if (flags == 0 && source) {
        // Lasts to the end of this block, so the cursor and the message mode are changed only for
        // the format test and the IGES read.
        LoadFrame frame;
        if (FMT_DetermineFormat(&spec, 3) == FMT_IGS) {
            OBJ_Object* storage = FLR_CreateMemoryStorage();
            if (!storage) return call.Finish(VN_ERR_MEMORY);
            int32_t r = ReadModel(page, source, storage);
            if (r == 0) r = TakeData(storage, ppBuffer, pByteCount);
            // TakeData made its own copy, so the storage can go whether or not that worked.
            OBJ_DestroyObjectTrace(storage, VX_HERE);
            return call.Finish(r);
        }
    }
    OBJ_Object* file = nullptr;
    // A file that cannot be opened is not an error here; the converter is called with null in its
    // place.
    if (FLR_OpenFile(&spec, 3, &file) != 0) file = nullptr;
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    if (!storage) {
        if (file) FLR_Close(file);
        return call.Finish(VN_ERR_MEMORY);
    }
    // The converter's output storage hangs on the page only during the call and is taken off
    // before it is destroyed.
    ISL_SetProperty(page, kData3D, VXLPARAM(storage));
    const int32_t result = EFL_Get3Ddata(layer, spec, file, flags);
    ISL_SetProperty(page, kData3D, 0);
    if (file) FLR_Close(file);
    // The data is taken whatever the converter returned. If that works, the converter's own result
    // is returned, so the client can own a block even when the result is not 0.
    const int32_t r = TakeData(storage, ppBuffer, pByteCount);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    if (r != 0) return call.Finish(r);
    return call.Finish(result);
}

// The same call under its correctly cased name.
int32_t IMPL_GetDocument3DData(uint32_t documentID, void** ppBuffer, int32_t* pByteCount) {
    return IMPl_GetDocument3DData(documentID, ppBuffer, pByteCount);
}
