// OLE storages and streams, through the structured-storage operations of the OLE plug-in.
#include "flr_internal.h"
#include "flr_ole_operations.h"

#include <cstring>

namespace vx::flr {

// Opens OLE storages and streams and carries reads, writes, seeks and status requests on open
// handles to the plug-in. The public open calls create a storage object, pass it to FLR_Open and
// release it. OleOpen obtains the plug-in's handle and keeps it in h->ole, which the other
// operations use until OleClose. A nested element has an open storage handle as its parent, not a
// storage object, so the parent must be open before anything inside it.
static int32_t OleCode(int32_t rc) {
    if (rc == ole::kSharingViolation) return FLR_ERR_SHARING;
    return rc == 0 ? 0 : -1;
}

// The OLE storage handle of a parent open handle, 0 for none.
static VXLPARAM ParentStorage(Storage* s) {
    Handle* p = AsHandle(s->parent);
    return p && p->kind == FLR_KIND_OLESTORAGE ? p->ole : 0;
}

// Returns 0 on success, except for FLR_TEST, which answers 1 or 0. h->ole is set only when the
// open succeeds, and a sharing violation keeps its own code while other failures become -1.
int32_t OleOpen(Storage* s, Handle* h, int32_t m) {
    bool stream = s->kind == FLR_KIND_OLESTREAM;
    switch (m) {
    case FLR_READ:
    case FLR_WRITE:
    case FLR_READWRITE:
    case FLR_CREATE:
        break;
    case FLR_DELETE:
        // Only a whole file can be deleted; streams and nested storages are refused.
        if (stream || s->parent) return -1;
        return DeleteByName(s->name);
    case FLR_TEST:
        if (stream) return -1;
        return ole::IsStorageFile(SystemName(s->name).c_str()) ? 1 : 0;
    default:
        return -1;
    }
    VXLPARAM out = 0;
    int32_t rc;
    if (stream) {
        VXLPARAM parent = ParentStorage(s);
        // A stream cannot stand alone: without an open parent storage there is nothing to look in.
        if (!parent) return -1;
        rc = ole::OpenStreamInStorage(parent, s->name, m, &out);
    } else {
        VXLPARAM parent = ParentStorage(s);
        // A nested name is an element inside the parent and goes as it is; only a top-level name
        // is a path to convert.
        std::string name = parent ? std::string(s->name) : SystemName(s->name);
        rc = ole::OpenStorageFile(parent, name.c_str(), m, &out);
    }
    if (rc != 0) return OleCode(rc);
    h->ole = out;
    return 0;
}

int32_t OleClose(Handle* h) {
    if (!h->ole) return 0;
    VXLPARAM o = h->ole;
    // Cleared before the close, so that a second call returns 0 without closing again.
    h->ole = 0;
    return h->kind == FLR_KIND_OLESTREAM ? ole::CloseStream(o) : ole::CloseStorage(o);
}

int64_t OleRead(Handle* h, void* buffer, int64_t count) {
    // The plug-in takes 32-bit counts; a larger one is refused, not cut.
    if (h->kind != FLR_KIND_OLESTREAM || count > 0x7FFFFFFF) return -1;
    return ole::StreamRead(h->ole, buffer, int32_t(count));
}

int64_t OleWrite(Handle* h, const void* data, int64_t count) {
    if (h->kind != FLR_KIND_OLESTREAM || count > 0x7FFFFFFF) return -1;
    return ole::StreamWrite(h->ole, data, int32_t(count));
}

int64_t OleSeek(Handle* h, int64_t offset, int32_t origin) {
    if (h->kind != FLR_KIND_OLESTREAM) return -1;
    int32_t r = ole::StreamSeek(h->ole, int32_t(uint32_t(offset)), origin);
    return r < 0 ? -1 : r;
}

int32_t OleStat(Handle* h, FLR_StatusRecord* status) {
    if (h->kind != FLR_KIND_OLESTREAM) return -1;
    return ole::StreamStat(h->ole, status) == 0 ? 0 : -1;
}

} // namespace vx::flr

using namespace vx::flr;

// Uses up the caller's reference to storage, whether the open succeeds or not. A null storage,
// left by a failed creation, gives -1.
static VXSTATUS OpenOle(OBJ_Object* storage, int32_t mode, OBJ_Object** handle) {
    if (!storage) return -1;
    int32_t rc = FLR_Open(storage, mode, handle);
    Release(storage);
    return rc;
}

VXSTATUS FLR_OpenOleStorageFile(const char* fullName, int32_t mode, OBJ_Object** handle) {
    // Cleared before the arguments are judged, so the caller finds null there even after a
    // refusal.
    if (handle) *handle = nullptr;
    if (!fullName || !handle) return -1;
    // Failures come out as a plain -1 here, while the two nested opens return the code of
    // FLR_Open.
    return OpenOle(FLR_CreateOleStgStorage(nullptr, fullName), mode, handle) == 0 ? 0 : -1;
}

// A stream handle stands for the storage it lives in.
static OBJ_Object* OleParent(OBJ_Object* h) {
    Handle* hd = AsHandle(h);
    if (!hd) return nullptr;
    if (hd->kind == FLR_KIND_OLESTORAGE) return h;
    if (hd->kind == FLR_KIND_OLESTREAM) {
        Storage* s = AsStorage(hd->storage);
        // The parent of a stream's storage is the storage handle it was opened from, so its
        // siblings can be opened through the stream handle.
        return s ? s->parent : nullptr;
    }
    return nullptr;
}

VXSTATUS FLR_OpenOleStorageInStorageFile(OBJ_Object* parent, const char* name, int32_t mode,
                                         OBJ_Object** handle) {
    if (handle) *handle = nullptr;
    OBJ_Object* p = OleParent(parent);
    if (!p || !name || !handle) return -1;
    return OpenOle(FLR_CreateOleStgStorage(p, name), mode, handle);
}

VXSTATUS FLR_OpenOleStreamInStorage(OBJ_Object* parent, const char* name, int32_t mode,
                                    OBJ_Object** handle) {
    if (handle) *handle = nullptr;
    OBJ_Object* p = OleParent(parent);
    if (!p || !name || !handle) return -1;
    return OpenOle(FLR_CreateOleStrmStorage(p, name), mode, handle);
}

int32_t FLR_IsOleStorageFile(const FLR_FileSpec* spec) {
    if (!spec || !spec->name[0]) return 0;
    return ole::IsStorageFile(SystemName(spec).c_str()) ? 1 : 0;
}

VXSTATUS FLR_OleStorageContents(OBJ_Object* handle, int32_t* count, char*** list) {
    Handle* h = AsHandle(handle);
    // Unlike the nested opens, this takes no stream handle in place of its storage.
    if (!h || h->kind != FLR_KIND_OLESTORAGE) return -1;
    return ole::StorageContents(h->ole, count, list) == 0 ? 0 : -1;
}
