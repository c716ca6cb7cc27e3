// Whether a name is valid, a file exists or can be written, a path is a folder.
#include "flr_internal.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/alloc_guard.h"

namespace {

// Answers questions about a file before it is opened. The validity calls lead into one another,
// from storage to spec to full name, and end in Check, which scans the text and returns 0 or a
// code that also selects the message to show. The existence and writability calls turn the spec
// into a system name, ask the memory folders first, and go to the disk only when the name is not
// in one.
constexpr size_t kPartMax = 256;

int32_t Check(const char* full, int32_t checkFolder) {
    if (!full || !full[0]) return FLR_NONAMEGIVEN;
    size_t n = strlen(full);
    size_t nameStart = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = full[i];
        // A trail byte can have the value of a backslash or a bar, so it is passed over together
        // with its lead byte.
        if (vx::flr::IsLeadByte(uint8_t(c)) && i + 1 < n) {
            ++i;
            continue;
        }
        switch (c) {
        case '"':
        case '<':
        case '>':
        case '|':
            return FLR_BADNAME;
        case '*':
        case '?':
            return FLR_WILDCARDS;
        case ':':
            // A colon is accepted only as the second character, as in C:\data.
            if (i != 1) return FLR_BADNAME;
            break;
        default:
            break;
        }
        if (vx::flr::IsSeparator(c)) {
            // A text that ends in a separator has a folder but no file name.
            if (i + 1 == n) return FLR_BADNAME;
            // Two separators only open a network name.
            if (vx::flr::IsSeparator(full[i + 1]) && i != 0) return FLR_BADNAME;
            if (!vx::flr::IsSeparator(full[i + 1])) nameStart = i + 1;
        }
    }
    // For /tmp/a.txt nameStart is 5, giving a folder of 4 and a name of 5 characters. For /a it is
    // 1, so the folder length is 0 and the root itself is checked below.
    size_t folderLength = nameStart ? nameStart - 1 : 0;
    if (folderLength > kPartMax || n - nameStart > kPartMax) return FLR_BADNAME;
    if (checkFolder && nameStart) {
        std::string folder(full, folderLength ? folderLength : 1);
        if (!FLR_IsDir(folder.c_str())) return FLR_NOFOLDER;
    }
    return 0;
}

} // namespace

using namespace vx::flr;

int32_t FLR_CheckValidFilename(const char* fullName, int32_t checkFolder, int32_t show) {
    int32_t code = Check(fullName, checkFolder);
    if (code == 0) return 1;
    if (show) MSG_DispInfo(MSGID(code), 17, VXLPARAM(fullName ? fullName : ""), 0);
    return 0;
}

int32_t FLR_CheckValidFileInfo(const FLR_FileSpec* spec, int32_t checkFolder, int32_t show) {
    if (!spec) return -1;
    char full[FLR_NAME_SIZE + FLR_FOLDER_SIZE + 2];
    full[0] = 0;
    // An empty name is kept from the join, which would log it, and reaches Check as an empty text.
    if (spec->name[0]) FLR_FullFileName(full, spec->folder, spec->name);
    return FLR_CheckValidFilename(full, checkFolder, show);
}

int32_t FLR_CheckValidStorage(OBJ_Object* object, int32_t checkFolder, int32_t show) {
    Storage* s = FileStorageOf(object);
    if (!s) return -1;
    return FLR_CheckValidFileInfo(&s->spec, checkFolder, show);
}

int32_t FLR_FileExists(const FLR_FileSpec* spec) try {
    if (!spec || !spec->name[0]) return 0;
    std::string name = SystemName(spec);
    if (MemoryLookup m = FindMemoryFile(name, nullptr); m != MemoryLookup::NotMemory) return m == MemoryLookup::Found ? 1 : 0;
    struct stat st;
    if (::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    // A file that cannot be opened for reading counts as absent.
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ::close(fd);
    return 1;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

// Asks without creating anything: an existing file must open for writing, a missing one
// needs a folder that takes new files.
int32_t FLR_FileWriteAble(const FLR_FileSpec* spec) try {
    if (!spec || !spec->name[0]) return 0;
    std::string name = SystemName(spec);
    // A memory folder's files are read-only, and it takes no new ones.
    if (FindMemoryFile(name, nullptr) != MemoryLookup::NotMemory) return 0;
    struct stat st;
    if (::stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return 0;
        // Opened without O_CREAT or O_TRUNC, so asking leaves the contents alone.
        int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return 0;
        bool denied = DeniesWriters(fd);
        ::close(fd);
        return denied ? 0 : 1;
    }
    size_t k = name.find_last_of('/');
    // a.txt gives the current folder, /a.txt the root, and /tmp/a.txt gives /tmp.
    std::string dir = k == std::string::npos ? "." : k == 0 ? "/" : name.substr(0, k);
    // Adding an entry to a folder takes both write and search permission on it.
    return ::access(dir.c_str(), W_OK | X_OK) == 0 ? 1 : 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
