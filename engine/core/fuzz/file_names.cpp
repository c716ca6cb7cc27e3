// Names of any content through the file-name utilities: joins and splits stay inside their
// callers' buffers, checks and lists never read past a name's end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vx/flr.h"
#include "vx/rmm.h"

namespace {

// The input's parts, separated by NUL bytes.
std::vector<std::string> Parts(const uint8_t* data, size_t size) {
    // Starting with one empty part keeps back() valid for the first byte. The bytes a, 0, b give
    // "a", "b" and two empty parts, and parts after the fourth are ignored.
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) out.emplace_back();
        else out.back() += char(data[i]);
    }
    while (out.size() < 4) out.emplace_back();
    return out;
}

void Guarded(char* block, size_t size) { memset(block, 0x5A, size); }
// Checks that the bytes from the stated capacity to the block's end still hold the fill value, so
// a write past the capacity traps even though it stays inside the array.
void CheckGuard(const char* block, size_t from, size_t size) {
    for (size_t i = from; i < size; ++i)
        if (block[i] != 0x5A) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> p = Parts(data, size);
    const std::string &folder = p[0], &name = p[1], &list = p[2], &exts = p[3];

    char full[FLR_FULLNAME_SIZE + 64];
    Guarded(full, sizeof full);
    // A terminator is demanded only when the join reports success, but the guard bytes must
    // survive a failure too.
    if (FLR_FullFileName(full, folder.c_str(), name.c_str()) == 0 && !memchr(full, 0, FLR_FULLNAME_SIZE))
        __builtin_trap();
    CheckGuard(full, FLR_FULLNAME_SIZE, sizeof full);

    char f[FLR_FOLDER_SIZE + 64], n[FLR_NAME_SIZE + 64];
    Guarded(f, sizeof f);
    Guarded(n, sizeof n);
    FLR_SplitPath(folder.c_str(), f, n);
    CheckGuard(f, FLR_FOLDER_SIZE, sizeof f);
    CheckGuard(n, FLR_NAME_SIZE, sizeof n);

    FLR_CheckValidFilename(folder.c_str(), 0, 0);
    FLR_CheckValidFilename(name.c_str(), 1, 0);
    FLR_PathCmp(folder.c_str(), name.c_str(), 0, 0);
    // The limits keep the combined lists, and so the time of one run, small. A returned list
    // belongs to the caller and is released with RMM_Free, while null means there is nothing to
    // free.
    if (list.size() < 4096 && exts.size() < 256) {
        if (char* c = FLR_CombinePathsAndExts(list.c_str(), exts.c_str())) RMM_Free(c);
        if (char* c = FLR_CombinePathsAndMasks(list.c_str(), exts.c_str())) RMM_Free(c);
        if (char* c = FLR_ParseFileList(list.c_str())) RMM_Free(c);
    }
    return 0;
}
