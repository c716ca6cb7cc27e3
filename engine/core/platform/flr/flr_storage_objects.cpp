// Storage objects and open handles: creation, opening, closing and destruction.
#include "flr_internal.h"
#include "flr_ole_operations.h"

#include <cstring>
#include <new>

#include "vx/msg.h"
#include "vx/rmm.h"

namespace {

// Creates storages, which say where data lives, and handles, which are open views of them, and
// takes both apart again. Objects are made through NewObject, which installs FLR_DestroyObject as
// their destructor. FLR_Open picks the opener by the storage's kind. A handle holds a reference to
// its storage, and an OLE storage or stream one to its parent handle, so dropping the last
// reference can unwind a whole chain. A file's close error met on the way is left in g_stgopen for
// FLR_Close to return.
struct StgOpenState {
    int32_t closeResult; // a failed close of a system handle, seen by FLR_Close
} g_stgopen;

// Set with every new object: whatever reset the tree's hooks meanwhile, no storage or
// handle is ever freed without its destructor.
void EnsureHooks() {
    OBJ_SetDestroyHook(OBJ_TYPE_STORAGE, FLR_DestroyObject);
    OBJ_SetDestroyHook(OBJ_TYPE_HANDLE, FLR_DestroyObject);
}

// Tests the low byte of a mode; 6 and 7 are refused.
bool ModeKnown(int32_t m) { return (m >= 1 && m <= 5) || (m >= 8 && m <= 11); }

} // namespace

namespace vx::flr {

// The type is checked before the cast, so null or an object of another type gives null. Callers
// use this to tell handles from storages.
Storage* AsStorage(OBJ_Object* o) {
    if (!o || OBJ_GetTypeTrace(o, VX_HERE) != OBJ_TYPE_STORAGE) return nullptr;
    return static_cast<Storage*>(OBJ_PrivateDataTrace(o, VX_HERE));
}

// Marks file storages only and returns its argument in every case, so it can be wrapped around a
// call that creates one. FLR_SetFlags keeps the mark and FLR_GetFlags hides it.
OBJ_Object* OwnName(OBJ_Object* storage) {
    if (Storage* s = AsStorage(storage); s && s->kind == FLR_KIND_FILE) s->flags |= kFlagOwnName;
    return storage;
}

Handle* AsHandle(OBJ_Object* o) {
    if (!o || OBJ_GetTypeTrace(o, VX_HERE) != OBJ_TYPE_HANDLE) return nullptr;
    return static_cast<Handle*>(OBJ_PrivateDataTrace(o, VX_HERE));
}

OBJ_Object* NewObject(int32_t type, int32_t size, void** data) {
    EnsureHooks();
    return OBJ_CreateObjectTrace(type, OBJ_CREATE_COUNTED, size, data, VX_HERE);
}

void Release(OBJ_Object* o) {
    if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
}

void AddRef(OBJ_Object* o) {
    if (o) OBJ_AddReferenceTrace(o, VX_HERE);
}

// Follows handle to storage, and an ASCII85 storage on to the handle it reads from, until a file
// storage turns up. An ASCII85 handle over a file takes four steps: handle, storage, file handle,
// file storage. The limit of eight ends the walk if the links form a loop.
Storage* FileStorageOf(OBJ_Object* o, bool throughAscii85) {
    for (int depth = 0; o && depth < 8; ++depth) {
        if (Handle* h = AsHandle(o)) {
            o = h->storage;
            continue;
        }
        Storage* s = AsStorage(o);
        if (!s) return nullptr;
        if (s->kind == FLR_KIND_FILE) return s;
        if (s->kind == FLR_KIND_ASCII85 && throughAscii85) {
            o = s->a85.handle;
            continue;
        }
        return nullptr;
    }
    return nullptr;
}

} // namespace vx::flr

using namespace vx::flr;

// Only the kind and decodedLine are set here. FLR_DestroyObject reads name, parent and flags even
// where no creator set them, so the object's data must start out zeroed.
static OBJ_Object* NewStorage(uint16_t kind, Storage** out) {
    void* data = nullptr;
    OBJ_Object* o = NewObject(OBJ_TYPE_STORAGE, sizeof(Storage), &data);
    if (!o) return nullptr;
    Storage* s = static_cast<Storage*>(data);
    s->kind = kind;
    s->a85.decodedLine = -1;
    *out = s;
    return o;
}

OBJ_Object* FLR_CreateFileStorage(const FLR_FileSpec* spec, int32_t start, int32_t length) {
    if (!spec) return nullptr;
    Storage* s;
    OBJ_Object* o = NewStorage(FLR_KIND_FILE, &s);
    if (!o) return nullptr;
    s->spec = *spec;
    // The caller's arrays may be full with no terminator. Ending the copies here keeps later
    // string calls inside them.
    s->spec.name[FLR_NAME_SIZE - 1] = 0;
    s->spec.folder[FLR_FOLDER_SIZE - 1] = 0;
    s->start = start;
    s->length = length;
    return o;
}

OBJ_Object* FLR_CreateMemoryStorage(void) {
    Storage* s;
    return NewStorage(FLR_KIND_MEMORY, &s);
}

// Null text gives an empty string, so a null result means only that memory ran out.
static char* CopyString(const char* text) {
    size_t n = text ? strlen(text) : 0;
    char* p = static_cast<char*>(RMM_AllocName(n + 1, 1, VX_HERE));
    if (!p) return nullptr;
    if (n) memcpy(p, text, n);
    p[n] = 0;
    return p;
}

static bool IsOleStorageHandle(OBJ_Object* h) {
    Handle* hd = AsHandle(h);
    return hd && hd->kind == FLR_KIND_OLESTORAGE;
}

// A storage or stream under parent, holding its own copy of the name and a reference to
// the parent.
static OBJ_Object* NewNamedStorage(uint16_t kind, OBJ_Object* parent, const char* name) {
    Storage* s;
    OBJ_Object* o = NewStorage(kind, &s);
    if (!o) return nullptr;
    s->name = CopyString(name);
    // The parent is not linked yet, so destroying the half-built object does not drop a reference
    // that was never taken.
    if (!s->name) {
        Release(o);
        return nullptr;
    }
    s->parent = parent;
    AddRef(parent);
    return o;
}

// A null parent is accepted here, unlike for a stream, but any other parent must be an open OLE
// storage handle.
OBJ_Object* FLR_CreateOleStgStorage(OBJ_Object* parent, const char* name) {
    if (parent && !IsOleStorageHandle(parent)) return nullptr;
    return NewNamedStorage(FLR_KIND_OLESTORAGE, parent, name);
}

OBJ_Object* FLR_CreateOleStrmStorage(OBJ_Object* parent, const char* name) {
    if (!IsOleStorageHandle(parent)) return nullptr;
    return NewNamedStorage(FLR_KIND_OLESTREAM, parent, name);
}

// Returns 0 with a handle, or a nonzero code with *handle null. The new handle takes its own
// reference, so the caller may release the storage straight after.
VXSTATUS FLR_Open(OBJ_Object* storage, int32_t mode, OBJ_Object** handle) {
    if (handle) *handle = nullptr;
    Storage* s = AsStorage(storage);
    // The low byte selects the mode. File handles keep the whole value, other kinds only this
    // byte.
    int32_t m = mode & 0xFF;
    if (!s || !handle || !ModeKnown(m)) return -1;

    void* data = nullptr;
    OBJ_Object* o = NewObject(OBJ_TYPE_HANDLE, sizeof(Handle), &data);
    if (!o) return FLR_ERR_NOMEM;
    Handle* h = static_cast<Handle*>(data);
    h->kind = s->kind;
    // Set before any opener runs: 0 is a valid descriptor, so a handle without a file must not
    // hold it.
    h->fd = -1;
    h->mode = s->kind == FLR_KIND_FILE ? mode : m;
    h->storage = storage;
    h->stg = s;
    // Taken before the open is tried, because a failed open releases the handle and its destructor
    // gives this reference back.
    AddRef(storage);

    int32_t rc = -1;
    switch (s->kind) {
    case FLR_KIND_FILE:
        rc = FileOpen(s, h, mode);
        break;
    case FLR_KIND_MEMORY:
        rc = MemOpen(s, h, m);
        break;
    case FLR_KIND_OLESTORAGE:
    case FLR_KIND_OLESTREAM:
        rc = OleOpen(s, h, m);
        break;
    case FLR_KIND_ASCII85:
        // Test mode ends with 1, so the handle is destroyed below and the caller gets 1 without a
        // handle.
        rc = m == FLR_TEST ? 1 : 0;
        break;
    }
    if (rc != 0) {
        Release(o);
        return rc;
    }

    if (s->kind == FLR_KIND_FILE) {
        if (OBJ_Object* a85 = Ascii85Probe(o)) {
            // The block's storage now owns the file handle.
            int32_t r = FLR_Open(a85, mode, handle);
            // A successful open left its own reference in the new handle. After a failed one this
            // is the last, and the storage goes.
            Release(a85);
            return r;
        }
        if (mode & FLR_BUFFERED) BufferAttach(h);
    }
    *handle = o;
    return 0;
}

// A system handle that fails to close (a late write error) makes the close fail too.
VXSTATUS FLR_Close(OBJ_Object* object) {
    if (!AsHandle(object) && !AsStorage(object)) return -1;
    // Saved and restored so that a close running inside another neither clears nor replaces the
    // outer one's result.
    int32_t outer = g_stgopen.closeResult;
    g_stgopen.closeResult = 0;
    int32_t rc = OBJ_DestroyObjectTrace(object, VX_HERE);
    // An error from the destroy itself takes precedence over one recorded on the way.
    if (rc == 0) rc = g_stgopen.closeResult;
    g_stgopen.closeResult = outer;
    return rc;
}

VXSTATUS FLR_DestroyObject(OBJ_Object* object) {
    if (Handle* h = AsHandle(object)) {
        int32_t rc = 0;
        // The buffer goes first, while the file is still open.
        BufferFree(h);
        switch (h->kind) {
        case FLR_KIND_FILE:
            rc = FileClose(h);
            // Release ignores return values, so a file handle destroyed as part of another object
            // can report its error only this way.
            if (rc != 0) g_stgopen.closeResult = rc;
            break;
        case FLR_KIND_OLESTORAGE:
        case FLR_KIND_OLESTREAM:
            OleClose(h);
            break;
        default:
            break;
        }
        OBJ_Object* s = h->storage;
        // Both pointers are cleared before the release, which may destroy the storage they point
        // to.
        h->storage = nullptr;
        h->stg = nullptr;
        Release(s);
        return rc;
    }
    Storage* s = AsStorage(object);
    if (!s) return -1;
    switch (s->kind) {
    case FLR_KIND_FILE:
        // An open handle holds a reference to its storage, so the file is deleted only after the
        // handles on it have been closed.
        if (s->flags & FLR_FLAG_TEMPORARY) FLR_DeleteFile(&s->spec);
        break;
    case FLR_KIND_MEMORY:
        MemFree(s);
        break;
    case FLR_KIND_OLESTORAGE:
    case FLR_KIND_OLESTREAM: {
        // Unlinked first, then released. If this was the last reference, the parent handle closes
        // in turn, and so on up the chain.
        OBJ_Object* p = s->parent;
        s->parent = nullptr;
        Release(p);
        break;
    }
    case FLR_KIND_ASCII85:
        Ascii85Free(s);
        break;
    }
    RMM_Free(s->name);
    s->name = nullptr;
    return 0;
}

// A name in a memory folder is that folder's: its file opens for reading only, and a name it
// does not hold opens nothing. False when the name lies in no memory folder.
static bool OpenInMemoryFolder(FLR_FileSpec* spec, int32_t mode, OBJ_Object** handle, int32_t* rc) try {
    // This share of the bytes ends with the function, so the file is opened through FLR_OpenMemory
    // rather than the variant that adopts the caller's block.
    std::shared_ptr<const std::string> bytes;
    const MemoryLookup found = FindMemoryFile(SystemName(spec), &bytes);
    if (found == MemoryLookup::NotMemory) return false;
    spec->shareWrite = 0;
    *rc = found == MemoryLookup::Found && (mode & 0xFF) == FLR_READ
              ? FLR_OpenMemory(bytes->data(), FLR_READ, int32_t(bytes->size()), handle)
              : -1;
    return true;
} catch (const std::bad_alloc&) {
    *rc = FLR_ERR_NOMEM;
    // True here makes FLR_OpenFile return the memory error instead of going on to look on disk.
    return true;
}

VXSTATUS FLR_OpenFile(FLR_FileSpec* spec, int32_t mode, OBJ_Object** handle) {
    if (handle) *handle = nullptr;
    if (!spec || !handle) return -1;
    if (int32_t rc = 0; spec->name[0] && AnyMemoryFolder() && OpenInMemoryFolder(spec, mode, handle, &rc)) return rc;
    OBJ_Object* stg = FLR_CreateFileStorage(spec, 0, 0);
    if (!stg) return FLR_ERR_NOMEM;
    int32_t rc = FLR_Open(stg, mode, handle);
    // The storage works on its own copy of the spec, so the share flag must be copied back. This
    // has to come before the release, which frees the storage if the open failed.
    spec->shareWrite = AsStorage(stg)->spec.shareWrite;
    Release(stg);
    return rc;
}

// A handle on a new memory storage, which lives as long as the handle holds it.
static VXSTATUS OpenNewMemory(int32_t mode, OBJ_Object** h, Storage** s) {
    OBJ_Object* stg = FLR_CreateMemoryStorage();
    if (!stg) return FLR_ERR_NOMEM;
    *h = nullptr;
    int32_t rc = FLR_Open(stg, mode, h);
    *s = AsStorage(stg);
    // After a failed open this frees the storage, so callers must check the result before using
    // *s.
    Release(stg);
    return rc;
}

VXSTATUS FLR_OpenMemory(const void* data, int32_t mode, int32_t count, OBJ_Object** handle) {
    if (handle) *handle = nullptr;
    if (!handle || count < 0 || (count > 0 && !data)) return -1;
    OBJ_Object* h;
    Storage* s;
    if (int32_t rc = OpenNewMemory(mode, &h, &s); rc != 0) return rc;
    if (count > 0) {
        Handle* hd = AsHandle(h);
        hd->mpos = 0;
        // Written straight to the storage, so a handle opened for reading can be filled too.
        if (MemWrite(s, hd, data, count) != count) {
            Release(h);
            return FLR_ERR_NOMEM;
        }
    }
    // Rewound so that the first read starts at the beginning of the data.
    AsHandle(h)->mpos = 0;
    *handle = h;
    return 0;
}

// On success with a count above 0 the storage takes over the block. With a count of 0 the call
// succeeds without taking it, and the block stays the caller's.
VXSTATUS FLR_OpenMemoryWithoutCopy(void* block, int32_t mode, int32_t count, OBJ_Object** handle) {
    if (handle) *handle = nullptr;
    if (!handle || count < 0 || (count > 0 && !block)) return -1;
    OBJ_Object* h;
    Storage* s;
    // On failure the block stays the caller's.
    if (int32_t rc = OpenNewMemory(mode, &h, &s); rc != 0) return rc;
    // Taken only once nothing can fail any more.
    if (count > 0 && !MemAdoptBlock(s, block, uint32_t(count))) {
        Release(h);
        return FLR_ERR_NOMEM;
    }
    AsHandle(h)->mpos = 0;
    *handle = h;
    return 0;
}

// A handle that is not a file or already has a buffer gives 0, with nothing done.
int32_t FLR_Buffer(OBJ_Object* handle) {
    Handle* h = AsHandle(handle);
    if (!h || h->kind != FLR_KIND_FILE || h->buffer) return 0;
    return BufferAttach(h);
}

int32_t FLR_CloseBuffer(OBJ_Object* handle) {
    if (Handle* h = AsHandle(handle)) BufferFree(h);
    return 0;
}

// Gives direct access to the bytes and to the handle's live position: a caller that moves
// *position moves the handle. Both pointers last only as long as the handle. Data spread over
// several chunks gives null, so callers need ordinary reads as a fallback.
const uint8_t* FLR_MemoryReadView(OBJ_Object* handle, uint32_t* size, uint32_t** position) {
    Handle* h = AsHandle(handle);
    if (!h || !size || !position || h->kind != FLR_KIND_MEMORY || (h->mode & 0xFF) != FLR_READ) return nullptr;
    const Storage* s = h->stg;
    // Reading only, nothing adds to its one block: its reads are copies from it.
    if (!s || s->chunkCount != 1 || s->chunks[0].start != 0 || s->chunks[0].used != s->total) return nullptr;
    *size = s->total;
    *position = &h->mpos;
    return s->chunks[0].bytes;
}

// Failure is 0, not -1. The descriptor still belongs to the handle, which closes it when
// destroyed, so the caller must not close it.
int32_t FLR_GetFileHandle(OBJ_Object* handle) {
    Handle* h = AsHandle(handle);
    if (!h || h->kind != FLR_KIND_FILE || h->fd < 0) return 0;
    // Reads and writes are positioned; give the caller a descriptor that stands where the
    // handle does.
    SyncDescriptor(h);
    return h->fd;
}

int32_t FLR_GetStorageType(OBJ_Object* object) {
    if (Handle* h = AsHandle(object)) return h->kind;
    if (Storage* s = AsStorage(object)) return s->kind;
    return -1;
}

// Replaces the flags instead of adding to them. Handle and storage flags are separate:
// FLR_FLAG_TEMPORARY deletes the file only when set on the storage.
int32_t FLR_SetFlags(OBJ_Object* object, uint16_t flags) {
    if (Handle* h = AsHandle(object)) {
        h->flags = flags;
        return 0;
    }
    if (Storage* s = AsStorage(object)) {
        // An own name stays one whatever the caller sets.
        s->flags = uint16_t(flags | (s->flags & kFlagOwnName));
        return 0;
    }
    return -1;
}

int32_t FLR_GetFlags(OBJ_Object* object) {
    if (Handle* h = AsHandle(object)) return h->flags;
    if (Storage* s = AsStorage(object)) return s->flags & ~kFlagOwnName;
    return 0;
}
