// The save discipline every writer shares, and small helpers of the save modules.
#include "doc_internal.h"
#include "sdf_internal.h"
#include "vx/alloc_guard.h"
#include "platform/flr/flr_internal.h"
#include "platform/imh_internal.h"

#include "os/safefile.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/rmm.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::doc {

namespace {

// "/a/b" gives "/a" and "b", "/b" gives "/" and "b", and a bare "b" gives "." and "b". Parts too
// long for the spec are cut, which begin checks for afterwards.
void splitInto(const std::string& full, FLR_FileSpec& spec) {
    size_t slash = full.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : full.substr(0, slash);
    std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
}

} // namespace

// Any return before a commit ends here, so a failed save leaves no temporary behind.
SaveTarget::~SaveTarget() { abandon(); }

int32_t SaveTarget::begin(OBJ_Object* storage) {
    FLR_FileSpec spec{};
    if (!storage || FLR_GetStorageType(storage) != FLR_KIND_FILE) return -1;
    FLR_GetBaseFilename(storage, spec.name);
    FLR_GetPath(storage, spec.folder);
    return begin(spec);
}

int32_t SaveTarget::begin(const FLR_FileSpec& target) try {
    // An object may be used again: the temporary of an earlier begin is deleted before the new
    // target replaces it.
    abandon();
    target_ = target;
    if (!target_.name[0]) return -1;
    std::string name = vx::flr::SystemName(&target_);
    // A linked target is replaced where the link points (the temporary goes beside that),
    // unless the link may have been planted by someone else.
    realTarget_ = name;
    if (!os::safefile::Resolve(name, realTarget_)) {
        // ELOOP is the one failure that refuses the save; after others the name is used as given.
        if (errno == ELOOP) return DOC_SAVE_NOT_WRITABLE;
        realTarget_ = name;
    }
    struct stat st;
    existed_ = ::stat(realTarget_.c_str(), &st) == 0;
    if (existed_ && (S_ISDIR(st.st_mode) || !FLR_FileWriteAble(&target_))) return DOC_SAVE_NOT_WRITABLE;
    memset(&temp_, 0, sizeof temp_);
    FLR_FileSpec real{};
    splitInto(realTarget_, real);
    // The temporary goes into the real target's folder because a rename cannot cross file systems.
    memcpy(temp_.folder, real.folder, sizeof temp_.folder);
    temp_.vRefNum = target_.vRefNum;
    // Creating and renaming a file changes the folder, so the folder needs write and search
    // permission, whatever the file allows.
    if (::access(temp_.folder, W_OK | X_OK) != 0) return DOC_SAVE_NOT_WRITABLE;
    // What killed saves of this user left in the folder goes first; the temporary's name
    // tells its process, so another process's save is never disturbed.
    os::safefile::SweepFolder(temp_.folder);
    std::string temp;
    // MakeTemp creates the file, which reserves the name. The descriptor is closed at once because
    // the writers open the file by name.
    int fd = os::safefile::MakeTemp(realTarget_, ".TMP", temp);
    if (fd < 0) return -1;
    ::close(fd);
    FLR_FileSpec made{};
    splitInto(temp, made);
    // A name that fills the field may have been cut and would then point to a different file. The
    // file is therefore removed by its full path, and the save fails.
    if (strlen(made.name) >= sizeof temp_.name - 1) {
        ::unlink(temp.c_str());
        return -1;
    }
    memcpy(temp_.name, made.name, sizeof temp_.name);
    // Set last, so that abandon does nothing when begin fails earlier.
    pending_ = true;
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

OBJ_Object* SaveTarget::storage() const {
    return pending_ ? vx::flr::OwnName(FLR_CreateFileStorage(&temp_, 0, 0)) : nullptr;
}

OBJ_Object* SaveTarget::open() const {
    OBJ_Object* s = storage();
    if (!s) return nullptr;
    OBJ_Object* h = nullptr;
    if (FLR_Open(s, FLR_WRITE | FLR_RANDOM, &h) != 0) h = nullptr;
    // The local reference is dropped whether or not the open succeeded; the caller receives just
    // the handle, or null.
    release(s);
    return h;
}

// Works once per begin: a second call finds nothing pending and fails. Handles to the temporary
// should be closed first, as SDF_WriteSmurf does, so that all the bytes are in the file.
int32_t SaveTarget::commit() try {
    if (!pending_) return -1;
    std::string temp = vx::flr::SystemName(&temp_);
    os::safefile::Pending p;
    // O_NOFOLLOW makes the open fail if a symbolic link now stands in the temporary's place.
    p.fd = ::open(temp.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (p.fd < 0) {
        abandon();
        return -1;
    }
    p.target = realTarget_;
    p.named = temp;
    // The helper syncs the bytes, gives them the target's permissions and renames; on
    // failure it deletes the temporary.
    pending_ = false;
    return os::safefile::Commit(p) ? 0 : -1;
} VX_ON_ALLOC_FAILURE(-1)

void SaveTarget::abandon() {
    if (!pending_) return;
    pending_ = false;
    FLR_DeleteFile(&temp_);
}

// True only for a file storage with a non-empty name; otherwise spec is zeroed or holds just a
// folder.
bool targetSpec(OBJ_Object* object, FLR_FileSpec& spec) {
    memset(&spec, 0, sizeof spec);
    auto* storage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(object, DOC_PROP_TARGET));
    if (!storage || FLR_GetStorageType(storage) != FLR_KIND_FILE) return false;
    FLR_GetBaseFilename(storage, spec.name);
    FLR_GetPath(storage, spec.folder);
    return spec.name[0] != 0;
}

// Gives an empty string when there is no storage or it is not a file.
std::string storageFolder(OBJ_Object* storage) {
    char folder[FLR_FOLDER_SIZE] = {};
    if (storage && FLR_GetStorageType(storage) == FLR_KIND_FILE) FLR_GetPath(storage, folder);
    return folder;
}

std::string storageName(OBJ_Object* storage) {
    char name[FLR_NAME_SIZE] = {};
    if (storage && FLR_GetStorageType(storage) == FLR_KIND_FILE) FLR_GetBaseFilename(storage, name);
    return name;
}

namespace {
struct FlagBit {
    // Pairs one bit of the file's 16-bit field with one flag in memory. Both conversions below
    // read this table, so a new pair works in both directions.
    uint16_t file;
    uint32_t flag;
};
constexpr FlagBit kFlagBits[] = {{0x1, 0x1}, {0x2, 0x10}, {0x4, 0x40}, {0x8, 0x20},
                                 {0x10, 0x2}, {0x20, 0x8}, {0x100, 0x100}, {0x200, 0x200}};
} // namespace

// Flags 0x50 are 0x10 and 0x40, which become 0x2 and 0x4, so the result is 0x6. Flags missing from
// the table are dropped, and without wide so are the file bits from 0x100 up.
uint16_t flagsToFile(uint32_t flags, bool wide) {
    uint16_t out = 0;
    for (const FlagBit& b : kFlagBits)
        if ((wide || b.file < 0x100) && (flags & b.flag)) out |= b.file;
    return out;
}

// The reverse mapping: 0x6 gives 0x50 again. Bits without an entry are ignored.
uint32_t flagsFromFile(uint16_t bits, bool wide) {
    uint32_t out = 0;
    for (const FlagBit& b : kFlagBits)
        if ((wide || b.file < 0x100) && (bits & b.file)) out |= b.flag;
    return out;
}

bool entryBound(int32_t library, const char* entry) {
    // A stub answers its default, never the plug-in, when its module did not bind or
    // initialise: that counts as missing.
    int calls = vx::imh::StubCalls(entry);
    // A negative count means the entry is not a stub, and the library itself is then asked for it.
    if (calls >= 0) return calls == 1;
    VXHANDLE module = SEL_IMH_GetLibraryInstance(library, nullptr);
    return module && vx::imh::OwnEntry(module, entry) != nullptr;
}

void setHeaderText(Header* h, const char* text) {
    if (!h) return;
    // Besides saving an allocation, this return covers a text that is the header's own pointer,
    // which would otherwise be freed before being copied.
    if (h->text && text && strcmp(h->text, text) == 0) return;
    RMM_Free(h->text);
    h->text = nullptr;
    // Empty text is stored as null, and a failed allocation also leaves null, so the pointer never
    // refers to freed memory.
    if (text && text[0]) {
        size_t n = strlen(text) + 1;
        if (auto* copy = static_cast<char*>(RMM_AllocName(1, n, VX_HERE))) {
            memcpy(copy, text, n);
            h->text = copy;
        }
    }
}

// One state for the whole program, created on first use. SDF_ExportSmurf sets its exporting flag
// here, and the writer reads it to decide whether to touch the document.
NativeState& native() {
    static NativeState g_native{{0, 0, 0, 0}, false, 0, 0, false, true};
    return g_native;
}

} // namespace vx::doc
