// Stands in for the OLE plug-in's structured storage (library id 19) where the file layer's
// OLE kinds are tested: storages and streams read through the os layer's compound-file
// reader. Reading only: a write, a create or a delete is refused as a sharing violation
// would be, with -1.
#include "os/cfb.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

// C linkage keeps the names unmangled, and default visibility keeps them findable by name even in
// a build that hides symbols.
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct File {
    os::cfb::Storage storage;
};

// The shared pointer keeps the compound file open until the last handle on it is closed, so a
// parent storage may be closed before its children.
struct StorageHandle {
    std::shared_ptr<File> file;
    int32_t entry = 0;   // 0: the root
};

// The stream is opened on the storage inside `file`. Members are destroyed in reverse order, so
// the stream goes before the file it reads from.
struct StreamHandle {
    std::shared_ptr<File> file;
    os::cfb::Stream stream;
};

// An exact comparison: a mode that combines reading with anything else is refused too.
bool Reading(int32_t mode) { return mode == FLR_READ; }

} // namespace

PROBE_EXPORT int32_t iOLE_IsStorageFile(const char* name) {
    if (!name) return 0;
    os::cfb::Storage s;
    return s.OpenFile(name) == os::cfb::kOk ? 1 : 0;
}

// Without a parent, `name` is a file on disk and the handle stands for its root. With one, `name`
// is looked up below the parent's entry and the file is shared, not opened again. On failure *out
// is left untouched.
PROBE_EXPORT int32_t iOLE_OpenStorageFile(VXLPARAM parent, const char* name, int32_t mode, VXLPARAM* out) {
    if (!name || !out || !Reading(mode)) return -1;
    auto* h = new StorageHandle;
    if (!parent) {
        h->file = std::make_shared<File>();
        if (h->file->storage.OpenFile(name) != os::cfb::kOk) {
            delete h;
            return -1;
        }
    } else {
        auto* p = reinterpret_cast<StorageHandle*>(parent);
        h->file = p->file;
        h->entry = p->file->storage.Find(name, p->entry);
        const os::cfb::Entry* e = h->entry < 0 ? nullptr : p->file->storage.At(h->entry);
        // A name that exists but belongs to a stream is refused like a missing one.
        if (!e || e->type != os::cfb::kStorage) {
            delete h;
            return -1;
        }
    }
    *out = reinterpret_cast<VXLPARAM>(h);
    return 0;
}

PROBE_EXPORT int32_t iOLE_OpenStreamInStorage(VXLPARAM storage, const char* name, int32_t mode, VXLPARAM* out) {
    auto* p = reinterpret_cast<StorageHandle*>(storage);
    if (!p || !name || !out || !Reading(mode)) return -1;
    const int32_t entry = p->file->storage.Find(name, p->entry);
    const os::cfb::Entry* e = entry < 0 ? nullptr : p->file->storage.At(entry);
    if (!e || e->type != os::cfb::kStream) return -1;
    auto* h = new StreamHandle;
    h->file = p->file;
    if (h->stream.Open(h->file->storage, entry) != os::cfb::kOk) {
        delete h;
        return -1;
    }
    *out = reinterpret_cast<VXLPARAM>(h);
    return 0;
}

// Frees just this handle. Closing 0 is harmless, as deleting a null pointer does nothing.
PROBE_EXPORT int32_t iOLE_CloseStorage(VXLPARAM storage) {
    delete reinterpret_cast<StorageHandle*>(storage);
    return 0;
}

PROBE_EXPORT int32_t iOLE_CloseStream(VXLPARAM stream) {
    delete reinterpret_cast<StreamHandle*>(stream);
    return 0;
}

// The names of a storage's children: a list of `count` texts, each and the list given back
// with RMM_Free.
PROBE_EXPORT int32_t iOLE_StorageContents(VXLPARAM storage, int32_t* count, char*** list) {
    auto* p = reinterpret_cast<StorageHandle*>(storage);
    if (!p || !count || !list) return -1;
    const auto children = p->file->storage.Children(p->entry);
    *count = 0;
    *list = static_cast<char**>(RMM_AllocName(children.size() + 1, sizeof(char*), "oleprobe", __LINE__));
    if (!*list) return -1;
    for (int32_t c : children) {
        const os::cfb::Entry* e = p->file->storage.At(c);
        // An entry that can't be read is skipped, and *count rises only once a name is stored, so
        // the list has no gaps.
        if (!e) continue;
        char* name = static_cast<char*>(RMM_AllocName(e->name.size() + 1, 1, "oleprobe", __LINE__));
        if (!name) break;
        // The extra byte copies the terminator.
        memcpy(name, e->name.c_str(), e->name.size() + 1);
        (*list)[(*count)++] = name;
    }
    return 0;
}

PROBE_EXPORT int32_t iOLE_StreamHugeRead(VXLPARAM stream, void* buffer, int32_t count) {
    auto* h = reinterpret_cast<StreamHandle*>(stream);
    // A negative count must stop here, since the cast to size_t would turn it into a huge length.
    if (!h || !buffer || count < 0) return -1;
    return int32_t(h->stream.Read(buffer, size_t(count)));
}

PROBE_EXPORT int32_t iOLE_StreamHugeWrite(VXLPARAM, const void*, int32_t) { return -1; }

PROBE_EXPORT int32_t iOLE_StreamSeek(VXLPARAM stream, int32_t offset, int32_t origin) {
    auto* h = reinterpret_cast<StreamHandle*>(stream);
    if (!h || origin < 1 || origin > 3) return -1;
    // Callers number the origins 1 to 3 and the reader 0 to 2, so 3 is passed on as 2.
    const int64_t at = h->stream.Seek(offset, origin - 1);
    return at < 0 || at > INT32_MAX ? -1 : int32_t(at);
}

PROBE_EXPORT int32_t iOLE_StreamStat(VXLPARAM stream, FLR_StatusRecord* status) {
    auto* h = reinterpret_cast<StreamHandle*>(stream);
    if (!h || !status) return -1;
    *status = FLR_StatusRecord{};
    // Size is the only field filled in; the others keep the values of a fresh record.
    status->size = h->stream.Size();
    return 0;
}
