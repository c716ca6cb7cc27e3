// The interpreter's own temporary files, and the only deletions and renames it makes: a
// document's program names files, so deletefile and renamefile reach no file but these.
#include <cstring>

#include "ps.h"
#include "vx/flr.h"

namespace {
// Keeps a per-interpreter list of the full names of temporary files, and lets a program delete or
// rename a file only if its name is on it. PS_MakeTempFile adds a name, PS_DeleteFile removes one,
// PS_RenameFile overwrites one in place, and PS_DeleteTempFiles deletes what remains and frees the
// list. The first count names are the live ones, with no gaps.
struct PsTempFiles {
    int32_t count;
    char names[PS_TEMP_FILES][FLR_FULLNAME_SIZE];
};

// Null without an interpreter, or when nothing is allocated yet and make is false, so lookups
// never create the table.
PsTempFiles* table(bool make) {
    if (!g_ps) return nullptr;
    if (!g_ps->tempFiles && make) g_ps->tempFiles = PS_Calloc(sizeof(PsTempFiles));
    return static_cast<PsTempFiles*>(g_ps->tempFiles);
}

// Matches the exact text, so another spelling of the same path gives -1.
int32_t find(const char* name) {
    PsTempFiles* t = table(false);
    if (!t || !name) return -1;
    for (int32_t i = 0; i < t->count; ++i)
        if (std::strcmp(t->names[i], name) == 0) return i;
    return -1;
}

void forget(int32_t i) {
    PsTempFiles* t = table(false);
    // Closes the gap, and the ranges overlap: with count 5 and i 1, three names move from slots
    // 2-4 to 1-3. i must come from find.
    std::memmove(t->names[i], t->names[i + 1], size_t(t->count - 1 - i) * FLR_FULLNAME_SIZE);
    --t->count;
}

bool specOf(const char* name, FLR_FileSpec* spec) {
    std::memset(spec, 0, sizeof *spec);
    return std::strlen(name) < FLR_FULLNAME_SIZE && FLR_SplitPath(name, spec->folder, spec->name) == 0 &&
           spec->name[0] != 0;
}
}  // namespace

int PS_MakeTempFile(const char* extension, char* out) {
    out[0] = 0;
    PsTempFiles* t = table(true);
    // Checked before a file is requested, since one that can't be listed could not be deleted
    // later.
    if (!t || t->count >= PS_TEMP_FILES) return 1;
    FLR_FileSpec spec;
    std::memset(&spec, 0, sizeof spec);
    const char* folder = FLR_GetTempPath();
    if (!folder || std::strlen(folder) >= sizeof spec.folder) return 1;
    std::strcpy(spec.folder, folder);
    if (FLR_GetUniqueFname(&spec, extension) != 0) return 1;
    char full[FLR_FULLNAME_SIZE];
    if (FLR_FullFileName(full, spec.folder, spec.name) != 0) {
        FLR_DeleteFile(&spec);
        return 1;
    }
    std::strcpy(t->names[t->count++], full);
    // out needs room for FLR_FULLNAME_SIZE characters; it stays empty on failure.
    std::strcpy(out, full);
    return 0;
}

int PS_IsTempFile(const char* name) { return find(name) >= 0 ? 1 : 0; }

int PS_DeleteFile(const char* name) {
    const int32_t i = find(name);
    if (i < 0) {
        PS_SetError(PSE_INVALIDFILEACCESS);
        return 1;
    }
    FLR_FileSpec spec;
    const int r = specOf(name, &spec) ? FLR_DeleteFile(&spec) : -1;
    // The entry stays listed on failure, so PS_DeleteTempFiles tries again.
    if (r != 0) {
        PS_SetError(PSE_UNDEFINEDFILENAME);
        return r ? r : 1;
    }
    forget(i);
    return 0;
}

int PS_RenameFile(const char* from, const char* to) {
    const int32_t i = find(from);
    FLR_FileSpec a, b;
    // Only one of ours, and only to a new plain name beside it: nothing outside the temporary
    // folder is reached or replaced.
    if (i < 0 || !specOf(from, &a) || std::strchr(to, '/') || std::strchr(to, '\\') || std::strcmp(to, ".") == 0 ||
        std::strcmp(to, "..") == 0 || !to[0] || std::strlen(to) >= sizeof b.name) {
        PS_SetError(PSE_INVALIDFILEACCESS);
        return 1;
    }
    b = a;
    std::strcpy(b.name, to);
    char full[FLR_FULLNAME_SIZE];
    // Built before the rename, so a failure here leaves both disk and list unchanged.
    if (FLR_FullFileName(full, b.folder, b.name) != 0) {
        PS_SetError(PSE_INVALIDFILEACCESS);
        return 1;
    }
    const int r = FLR_Rename(&a, &b);
    if (r != 0) {
        PS_SetError(PSE_UNDEFINEDFILENAME);
        return r;
    }
    // Later calls must use the new name; the old one is no longer found.
    std::strcpy(table(false)->names[i], full);
    return 0;
}

void PS_DeleteTempFiles() {
    PsTempFiles* t = table(false);
    if (!t) return;
    for (int32_t i = 0; i < t->count; ++i) {
        FLR_FileSpec spec;
        if (specOf(t->names[i], &spec)) FLR_DeleteFile(&spec);
    }
    PS_Free(t);
    g_ps->tempFiles = nullptr;
}
