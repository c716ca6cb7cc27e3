// Saving documents, pages and layers to files and memory for the API, facts about the file
// behind a document, the mail document format and the clipboard copy of a page. The core does
// the saving; a file is always written whole beside its target and renamed over it.
#include <cstdint>
#include <cstring>

#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/sdf.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"

namespace {

constexpr int32_t kDataLoaded = 114;
constexpr int32_t kTargetFormat = 133;
constexpr int32_t kTitle = 134;
// Source and target are separate properties: the file facts further down (size, tag) read the
// source storage, while saving reads and replaces the target storage.
constexpr int32_t kSourceStorage = 135;
constexpr int32_t kTargetStorage = 136;
constexpr int32_t kCurrentPage = 107;
constexpr int32_t kWindowHandle = 109;
constexpr uint32_t kFormatBelow = FMT_DOCUMENT_PACKAGE;

// Used for trace lines only. The cast keeps the low 32 bits, so a 64-bit pointer such as
// 0x00007FF612345678 is logged as 0x12345678 and must not be turned back into a pointer.
unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
OBJ_Object* ObjectOf(uint32_t id) { return id ? OBJ_GetObjectFromIDTrace(id, VX_HERE) : nullptr; }
int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }
OBJ_Object* CurrentPage(OBJ_Object* docwin) {
    // A null docwin gives a null page instead of a property read, so callers need just one check
    // on the result.
    return docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage)) : nullptr;
}
OBJ_Object* FirstChild(OBJ_Object* o) { return OBJ_GetFirstChildTrace(o, VX_HERE); }

// Loads an object whose data is not all in memory; false when that fails.
bool EnsureLoaded(OBJ_Object* o) { return DOC_Validate(o, 10, 0, 0) != 0 || DOC_LoadAllData(o) == 0; }

// Whether the walk goes on below an object: placeholder formats, and pages or documents in a
// raster or vector format keep their data in the objects below.
bool WalkOn(OBJ_Object* o) {
    // SaveWalk stores the new format before asking, so for an object whose format was just changed
    // the answer follows the new one.
    const uint32_t target = uint32_t(ISL_GetProperty(o, kTargetFormat));
    if (target == kFormatBelow) return true;
    const int32_t t = TypeOf(o);
    if (t != OBJ_TYPE_PAGE && t != OBJ_TYPE_DOCUMENT) return false;
    return FMT_IsRasterFormat(target) != FMT_NOT_RASTER || (target & 0x8000000u) || (target & 0x2000000u);
}

// A file storage of the name, taking the folder of the object's target storage when the name
// carries none; NULL when it cannot be made.
OBJ_Object* TargetStorage(OBJ_Object* o, const char* filename) {
    FLR_FileSpec spec{};
    char folder[FLR_FOLDER_SIZE] = {};
    if (FLR_SplitPath(filename, folder, spec.name) != 0) return nullptr;
    auto* current = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, kTargetStorage));
    if (folder[0]) {
        // The whole fixed-size field is copied, not just the string, so the local buffer must stay
        // at least as large as spec.folder.
        memcpy(spec.folder, folder, sizeof spec.folder);
    } else if (current) {
        FLR_GetPath(current, spec.folder);
        // The volume reference goes with the borrowed folder. A name that brings its own folder
        // leaves it at 0 from the initialisation, as does an object with no target storage, whose
        // folder then stays empty as well.
        spec.vRefNum = int16_t(FLR_GetVRefNum(current));
    }
    return FLR_CreateFileStorage(&spec, 0, 0);
}

// Applies the format, title and target name down the chain of first children, then has the core
// save from the top object. The walk touches at most one object per level and goes deeper only
// when a filename is given and WalkOn agrees. Mode is 1 without a filename, 2 with one, and 3 when
// the caller holds a snapshot to put back.
int32_t SaveWalk(OBJ_Object* object, OBJ_Object* docwin, const char* filename, const char* title, uint32_t flags,
                 int16_t apiFormatID, int32_t mode) {
    for (OBJ_Object* c = FirstChild(object); c; c = FirstChild(c)) ISL_SetProperty(c, kDataLoaded, 1);
    int32_t engine = 0;
    // API format 0 means no change: engine stays 0, the possibility check is skipped and each
    // object keeps the target format it has.
    if (apiFormatID != 0) {
        engine = API_FFConvertFromAPI(apiFormatID);
        if (engine == -1 || FMT_IsFormatPossible(FMT_GetDocumentProperties(object), FMT_FormatId(engine)) != 1)
            return VN_ERR_INVALID_FORMAT;
    }
    for (OBJ_Object* o = object; o;) {
        if (engine) ISL_SetProperty(o, kTargetFormat, VXLPARAM(uint32_t(engine)));
        if (title && *title) {
            ISL_SetProperty(o, kTitle, VXLPARAM(title));
            // A new title marks documents and pages as modified, but not a layer.
            if (TypeOf(o) != OBJ_TYPE_LAYER) DOC_Set(o, DOC_SET_MODIFIED, 0, 0);
        }
        // Without a filename the format and title reach just the top object, and the save uses the
        // target storage already set there.
        if (!filename || !*filename) break;
        // Each object gets a storage of its own because the property below takes over the
        // reference; sharing one would need an extra reference per object. It must also be made
        // before that property is set, since a name without a folder borrows the folder of the old
        // storage.
        OBJ_Object* storage = TargetStorage(o, filename);
        if (!storage) return VN_ERR_INVALID_FILENAME;
        DOC_Set(o, DOC_SET_MODIFIED, 0, 0);
        ISL_SetProperty(o, kTargetStorage, VXLPARAM(storage));   // the object takes the storage's reference
        if (!WalkOn(o)) break;
        OBJ_Object* child = FirstChild(o);
        if (child) DOC_LoadAllData(child);
        o = child;
    }
    // Only bit 0 of the flags goes on to the core; bit 1 has already been used by IMPL_SaveObject
    // to choose the snapshot.
    return IMPL_ConvertResultToAPI(CSL_SaveDocument(docwin, object, mode, int32_t(flags & 1)));
}

} // namespace

int32_t IMPL_SaveObject(uint32_t docwinID, uint32_t objectID, uint32_t flags, int16_t apiFormatID,
                        const char* filename, const char* title) {
    VN_IMPL_FRAME("SaveObject", "docwinID=%ld, objectID=%ld, flags=%lu, apiFormatID=%d, filename=%s, title=%s",
                  long(docwinID), long(objectID), (unsigned long)flags, int(apiFormatID), filename ? filename : "",
                  title ? title : "");
    OBJ_Object* docwin = API_DocwinFromID(docwinID);
    // A docwin ID of 0 is allowed and saves without a window; a nonzero ID that finds no window is
    // an error.
    call.Check(docwinID == 0 || docwin, VN_ERR_INVALID_DOCWIN);
    // Only bits 0 and 1 may be set in the low 16 bits, and the high half is ignored: 0x00010002
    // passes, 0x00000004 is refused.
    call.Check((flags & 0xFFFFu & ~3u) == 0, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    OBJ_Object* object = nullptr;
    if (objectID == 0) {
        // Object ID 0 stands for the whole document behind the window's current page, so it needs
        // a window: with both IDs 0 the call ends in VN_ERR_INVALID_DOCWIN.
        OBJ_Object* page = CurrentPage(docwin);
        object = call.Need(page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr, VN_ERR_INVALID_DOCWIN);
    } else {
        object = call.Need(ObjectOf(objectID), VN_ERR_INVALID_OBJECT);
    }
    if (call.Failed()) return call.Result();
    if (!EnsureLoaded(object)) return call.Finish(VN_ERR_FAILURE);
    int32_t mode = 1;
    OBJ_Object* snapshot = nullptr;
    if (filename && *filename) {
        call.Info("filename=%s", filename);
        mode = 2;
        // Bit 1 has an effect only together with a filename, because a save in place has no other
        // name to keep apart.
        if (flags & 2) {
            // The copy leaves the open document with its own name, format and title.
            if (DOCLT_Func(object, 2, 1, VXLPARAM(&snapshot)) != 0) {
                if (snapshot) OBJ_DestroyObjectTrace(snapshot, VX_HERE);  // the light tree goes with its root
                return call.Finish(VN_ERR_FAILURE);
            }
            mode = 3;
        }
    }
    // The result is held, not returned at once, so that the snapshot is put back and freed after a
    // failed save too.
    int32_t r = SaveWalk(object, docwin, filename, title, flags, apiFormatID, mode);
    if (snapshot) {
        // A failed restore overrides even a successful save, since the open document may then not
        // have its own settings back.
        if (DOCLT_Func(snapshot, 3, 1, VXLPARAM(object)) != 0) r = VN_ERR_FAILURE;
        OBJ_DestroyObjectTrace(snapshot, VX_HERE);
    }
    return call.Finish(r);
}

int32_t IMPL_SaveDocObjectToMemory(uint32_t documentID, int32_t formatID, OBJ_Object* memStorage) {
    VN_IMPL_FRAME("SaveDocObjectToMemory", "documentID=%ld, formatID=%d, memStorage=%#lX", long(documentID),
                  int(formatID), Ptr(memStorage));
    OBJ_Object* o = call.Need(ObjectOf(documentID), VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    if (!EnsureLoaded(o)) return call.Finish(VN_ERR_FAILURE);
    // Format 0 has no special meaning here, unlike in SaveWalk: it is converted and checked like
    // any other number.
    const int32_t engine = API_FFConvertFromAPI(formatID);
    if (engine == -1 || FMT_IsFormatPossible(FMT_GetDocumentProperties(o), FMT_FormatId(engine)) != 1)
        return call.Finish(VN_ERR_INVALID_FORMAT);
    // The property takes over the reference given to it and releases the one it held: the
    // kept storage gets one more for its return, the caller's storage gives up the one its
    // caller added for the save.
    auto* kept = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, kTargetStorage));
    if (kept) OBJ_AddReferenceTrace(kept, VX_HERE);
    ISL_SetProperty(o, kTargetStorage, VXLPARAM(memStorage));
    ISL_SetProperty(o, kTargetFormat, VXLPARAM(uint32_t(engine)));
    const int32_t r = IMPL_ConvertResultToAPI(DOC_SaveObjectToMemory(o));
    // Runs whatever the save returned, so the object does not stay tied to the caller's storage.
    // With no storage before, this sets the property back to null.
    ISL_SetProperty(o, kTargetStorage, VXLPARAM(kept));
    return call.Finish(r);
}

int32_t IMPL_GetObjectFileSize(int32_t* pFileSize, uint32_t docObjectID) {
    VN_IMPL_FRAME("GetObjectFileSize", "pFileSize=%#lX, docObjectID=%ld", Ptr(pFileSize), long(docObjectID));
    OBJ_Object* o = call.Need(ObjectOf(docObjectID), VN_ERR_INVALID_PARAMETERS);
    call.Check(pFileSize != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // A window ID is accepted as well and stands for the document of its current page.
    if (TypeOf(o) == OBJ_TYPE_DOCWIN) {
        OBJ_Object* page = CurrentPage(o);
        o = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    }
    const int32_t t = TypeOf(o);
    // The range test relies on the numeric order of the type constants; a type added between the
    // two would be let through.
    if (t < OBJ_TYPE_UNKNOWN || t > OBJ_TYPE_LAYER) return call.Finish(VN_ERR_INVALID_OBJECT);
    if (DOC_Validate(o, 6, 0, 0) != 0) return call.Finish(VN_ERR_FILE_NO_EXIST);
    // The size comes from the file on disk behind the source storage, so changes not yet saved do
    // not count.
    auto* storage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, kSourceStorage));
    FLR_FileSpec spec{};
    if (storage) {
        FLR_GetBaseFilename(storage, spec.name);
        FLR_GetPath(storage, spec.folder);
        spec.vRefNum = int16_t(FLR_GetVRefNum(storage));
    }
    OBJ_Object* handle = nullptr;
    if (!storage || FLR_OpenFile(&spec, FLR_READ, &handle) != 0 || !handle) return call.Finish(VN_ERR_FILE_NO_EXIST);
    FLR_StatusRecord status{};
    const int32_t s = FLR_Stat(handle, &status);
    // Closed before the status is tested, so the handle is released on both paths.
    FLR_Close(handle);
    if (s != 0) return call.Finish(VN_ERR_FILE_NO_EXIST);
    call.Out(pFileSize, long(status.size), "*pFileSize=%ld");
    return 0;
}

int32_t IMPL_GetASCII85TagBlob(char* pBuffer, int32_t bufSize, uint32_t docwinID) {
    VN_IMPL_FRAME("GetASCII85TagBlob", "pBuffer=%#lX, bufSize=%d, docwinID=%ld", Ptr(pBuffer), int(bufSize),
                  long(docwinID));
    // A buffer without room for the terminator takes nothing.
    call.Check(pBuffer != nullptr && bufSize > 0, VN_ERR_INVALID_PARAMETERS);
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object* page = CurrentPage(docwin);
    OBJ_Object* root = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    auto* storage = root ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(root, kSourceStorage)) : nullptr;
    OBJ_Object* handle = nullptr;
    if (!storage || FLR_Open(storage, FLR_READ, &handle) != 0 || !handle) return call.Finish(VN_ERR_FILE_NO_EXIST);
    const char* tag = FLR_ASCII85_GetTagData(handle);
    // This answer stands when the file opens but carries no tag, which keeps that case apart from
    // a file that cannot be opened.
    int32_t r = VN_ERR_INVALID_FORMAT;
    if (tag) {
        // The tag is copied while the file is still open, so nothing depends on the tag data
        // outliving the handle.
        r = API_CopyText(pBuffer, bufSize, tag);
        API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "pBuffer=%s", pBuffer);
    }
    FLR_Close(handle);
    return call.Finish(r);
}

int32_t IMPL_GetMailDocumentFormat(int32_t* pDocFormat) {
    VN_IMPL_FRAME("GetMailDocumentFormat", "pDocFormat=%#lX", Ptr(pDocFormat));
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    call.Check(pDocFormat != nullptr, VN_ERR_INVALID_PARAMETERS).Check(file != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    // The settings hold the engine's format number, so it is converted here, the reverse of what
    // the setter does.
    call.Out(pDocFormat, API_FFConvertToAPI(file->mailDocumentFormat), "*pDocFormat=%d");
    return 0;
}

int32_t IMPL_SetMailDocumentFormat(int32_t docFormat) {
    VN_IMPL_FRAME("SetMailDocumentFormat", "docFormat=%d", int(docFormat));
    auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    const bool allowed = docFormat == 601 || docFormat == 603 || docFormat == 614;
    // A format outside the three allowed becomes -1, the same value as a failed conversion, so the
    // one check below refuses both and does not look up properties for -1.
    const int32_t engine = allowed ? API_FFConvertFromAPI(docFormat) : -1;
    call.Check(engine != -1 && FMT_GetFormatProperties(FMT_FormatId(engine)) != 0, VN_ERR_INVALID_FORMAT);
    call.Check(file != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    // Reached only after both checks, so a refused format leaves the earlier setting in place.
    file->mailDocumentFormat = engine;
    return 0;
}

int32_t IMPL_CopyPageToClipboard(uint32_t docwinID, uint32_t pageID) {
    VN_IMPL_FRAME("CopyPageToClipboard", "docwinID=%ld, pageID=%ld", long(docwinID), long(pageID));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    // The page ID only has to name a valid page; the copy itself is driven by the window handle of
    // the docwin.
    call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE);
    if (call.Failed()) return call.Result();
    OLE_VADDocumentToClipboard(VXHANDLE(ISL_GetProperty(docwin, kWindowHandle)), 0);
    return 0;
}
