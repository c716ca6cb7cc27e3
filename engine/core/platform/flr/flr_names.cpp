// File names: joining and splitting, folder comparison, unique names, folder, mask and
// file lists, and enumeration of the files that match masks.
//
// The engine's paths are POSIX, but names met inside files and settings come in the
// Windows form; both separators are understood, and a name joined to a folder in the
// Windows form gets a backslash.
#include "platform/bounded_copy.h"
#include "flr_internal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "os/folders.h"
#include "os/module.h"
#include "os/text.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/alloc_guard.h"

namespace {

// Works on names as text and meets the file system only to make unique names, test folders and
// list files. LastSeparator underlies splitting and joining, and FLR_FullFileName is where a
// folder and a name are put together. The list builders cut their inputs with Split, pair folders
// with masks and hand the result to ToBlock; its double-NUL form is what FLR_EnumFileList walks,
// calling back for matching files. g_flrutil keeps the temporary folder and the running counter of
// unique names between calls.
constexpr int kUniqueTries = 100000;

// Both parts are filled on first use; the flags start out false because the object is static.
struct FlrUtilState {
    bool tempKnown;
    char temp[513];
    bool counterSet;
    uint32_t counter;
} g_flrutil;

// Position of the last separator, -1 for none; trail bytes are never separators.
ptrdiff_t LastSeparator(const char* s) {
    ptrdiff_t last = -1;
    for (ptrdiff_t i = 0; s[i]; ++i) {
        // A lead byte right before the terminator is not skipped as a pair, or the scan would run
        // past the end of the text.
        if (vx::flr::IsLeadByte(uint8_t(s[i])) && s[i + 1]) {
            ++i;
            continue;
        }
        if (vx::flr::IsSeparator(s[i])) last = i;
    }
    return last;
}

// Looking at the last byte alone would mistake a trail byte for a separator.
bool EndsWithSeparator(const char* s) {
    ptrdiff_t n = ptrdiff_t(strlen(s));
    return n > 0 && LastSeparator(s) == n - 1;
}

// C:\data gives a backslash, while C:\data/x and a plain data give a slash.
char SeparatorFor(const char* folder) {
    return strchr(folder, '\\') && !strchr(folder, '/') ? '\\' : '/';
}

// A join that does not fit comes back as an empty string.
std::string Join(const char* folder, const char* name) {
    char buf[FLR_FULLNAME_SIZE];
    FLR_FullFileName(buf, folder, name);
    return buf;
}

// Joins the items in one block that the caller must release. The items *.a and *.b get 10 bytes:
// as a double-NUL list each brings its own NUL and two more close the block, while the other form
// puts one separator between them and uses 9.
char* ToBlock(const std::vector<std::string>& items, char separator, bool doubleNul) {
    size_t n = 1;
    for (const auto& s : items) n += s.size() + 1;
    char* block = static_cast<char*>(RMM_AllocName(n + 1, 1, VX_HERE));
    if (!block) return nullptr;
    char* p = block;
    for (size_t i = 0; i < items.size(); ++i) {
        memcpy(p, items[i].data(), items[i].size());
        p += items[i].size();
        if (doubleNul) *p++ = 0;
        else if (i + 1 < items.size()) *p++ = separator;
    }
    *p++ = 0;
    *p = 0;
    return block;
}

// Runs of separators count as one and no item is empty: a;;b; cut at semicolons gives a and b. A
// null text gives an empty list.
std::vector<std::string> Split(const char* text, const char* separators) {
    std::vector<std::string> out;
    if (!text) return out;
    const char* p = text;
    while (*p) {
        while (*p && strchr(separators, *p)) ++p;
        const char* q = p;
        while (*q && !strchr(separators, *q)) ++q;
        if (q > p) out.emplace_back(p, size_t(q - p));
        p = q;
    }
    return out;
}

} // namespace

namespace vx::flr {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Bytes below 0x80 are answered without asking for the code page, whose current value decides the
// rest.
bool IsLeadByte(uint8_t c) { return c >= 0x80 && os::text::IsDBCSLeadByteEx(os::text::GetACP(), c); }

// A null source is copied as an empty name.
void CopyName(char* destination, size_t size, const char* source) {
    vx::CopyBounded(destination, size, source ? source : "");
}

} // namespace vx::flr

using namespace vx::flr;

int32_t FLR_FullFileName(char* destination, const char* folder, const char* name) try {
    if (!destination) return -1;
    if (!name || !name[0]) {
        destination[0] = 0;
        MSG_LogMsg(-1, 33997, 0, 0);
        return FLR_ERR_NONAME;
    }
    // Copies first: the destination may be the folder or the name.
    std::string f = folder ? folder : "", n = name;
    // An empty folder adds no separator, or a relative name would turn into one at the root.
    size_t sep = f.empty() || EndsWithSeparator(f.c_str()) ? 0 : 1;
    // A cut name would name another file: one that does not fit is no name at all.
    if (f.size() + sep + n.size() >= FLR_FULLNAME_SIZE) {
        destination[0] = 0;
        return -1;
    }
    // Up to FLR_FULLNAME_SIZE bytes are written, terminator included, so the destination must hold
    // that many.
    char* p = destination;
    memcpy(p, f.data(), f.size());
    p += f.size();
    if (sep) *p++ = SeparatorFor(f.c_str());
    memcpy(p, n.c_str(), n.size() + 1);
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t FLR_SplitPath(const char* fullName, char* folder, char* name) try {
    if (!fullName) return -1;
    // /tmp/a.txt splits into /tmp and a.txt, and /a into / and a. Without a separator the folder
    // comes out empty.
    ptrdiff_t k = LastSeparator(fullName);
    std::string f, n;
    if (k < 0) {
        n = fullName;
    } else {
        // The root keeps its separator so that joining gives the name back.
        f.assign(fullName, size_t(k == 0 ? 1 : k));
        n = fullName + k + 1;
    }
    // Both parts are copies by now, so an output may be the buffer of fullName itself. Either
    // output may be null.
    if (folder) CopyName(folder, FLR_FOLDER_SIZE, f.c_str());
    if (name) CopyName(name, FLR_NAME_SIZE, n.c_str());
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t FLR_IsDir(const char* path) {
    if (!path || !path[0]) return 0;
    const std::string name = SystemName(path);
    if (IsMemoryFolder(name)) return 1;
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

// Compares n bytes, which both strings must have, and takes either separator as equal to the
// other. The casts matter because tolower is undefined for negative values other than EOF.
static bool SameIgnoringCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (IsSeparator(x) && IsSeparator(y)) continue;
        if (tolower(uint8_t(x)) != tolower(uint8_t(y))) return false;
    }
    return true;
}

// Answers 1 for the same folder and 0 otherwise, null included, so it gives no order as strcmp
// does. The last two parameters are ignored. The names are compared as text, without asking the
// disk.
int32_t FLR_PathCmp(const char* a, const char* b, int32_t, int32_t) {
    if (!a || !b) return 0;
    size_t la = strlen(a), lb = strlen(b);
    if (la == lb && SameIgnoringCase(a, b, la)) return 1;
    bool ea = EndsWithSeparator(a), eb = EndsWithSeparator(b);
    if (ea != eb) {
        if (ea) --la;
        else --lb;
        // The root is not the empty folder.
        if (la > 0 && la == lb && SameIgnoringCase(a, b, la)) return 1;
    }
    return 0;
}

// The folder is looked up once and the pointer stays valid for the life of the process, so a later
// change of the system's temporary folder is not seen.
const char* FLR_GetTempPath(void) {
    if (!g_flrutil.tempKnown) {
        CopyName(g_flrutil.temp, sizeof g_flrutil.temp, os::folders::Temp().c_str());
        g_flrutil.tempKnown = true;
    }
    return g_flrutil.temp;
}

// Each try reserves the name by creating the file exclusively (mode 0600), so no other
// process can take the same name between the test and the use.
int32_t FLR_GetUniqueFname(FLR_FileSpec* spec, const char* extension) {
    if (!spec) return -1;
    // The counter starts from an instance number mixed with rand bits above it and is not reset
    // afterwards, so a later call goes on after the last number tried.
    if (!g_flrutil.counterSet) {
        uint32_t instance = os::module::GetModuleHandle("VX2_CORE.so");
        if (!instance) instance = uint32_t(getpid());
        srand(instance);
        g_flrutil.counter = (uint32_t(rand()) << 16) + instance;
        g_flrutil.counterSet = true;
    }
    for (int i = 0; i < kUniqueTries; ++i) {
        char name[64];
        uint32_t c = g_flrutil.counter++;
        // Counter 0x1a2b gives 00001a2b. Extension tmp makes it 00001a2b.tmp, and so does .tmp,
        // since an extension that contains a dot is added as it stands. With 8 digits, a dot and
        // at most 40 characters the name fits the buffer.
        if (!extension || !extension[0]) snprintf(name, sizeof name, "%08lx", (unsigned long)c);
        else if (strchr(extension, '.'))
            snprintf(name, sizeof name, "%08lx%.40s", (unsigned long)c, extension);
        else snprintf(name, sizeof name, "%08lx.%.40s", (unsigned long)c, extension);
        CopyName(spec->name, sizeof spec->name, name);
        int fd = ::open(SystemName(spec).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            // The empty file stays on disk, and spec->name tells the caller which one it is.
            return 0;
        }
        // Only a name already taken is worth another number; an error such as a missing folder
        // would come back on the next try.
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Makes a new file in the folder of a file storage; other kinds give null. The name is already
// reserved on disk when the storage object is created.
OBJ_Object* FLR_GetUniqueStorage(OBJ_Object* storage, const char* extension) {
    Storage* s = AsStorage(storage);
    if (!s || s->kind != FLR_KIND_FILE) return nullptr;
    FLR_FileSpec spec;
    memset(&spec, 0, sizeof spec);
    memcpy(spec.folder, s->spec.folder, sizeof spec.folder);
    spec.vRefNum = s->spec.vRefNum;
    if (FLR_GetUniqueFname(&spec, extension) != 0) return nullptr;
    return FLR_CreateFileStorage(&spec, 0, 0);
}

// The engine's file systems have no short names: every component keeps its name.
int32_t FLR_GetAlternatePath(char* path) { return path ? 0 : -1; }

// Copies the text up to the first semicolon, so /a;/b gives /a. The destination needs
// FLR_FOLDER_SIZE bytes, and a longer folder is cut to fit.
char* FLR_GetFirstPath(char* destination, const char* folderList) {
    if (!destination) return nullptr;
    destination[0] = 0;
    if (!folderList) return destination;
    const char* end = strchr(folderList, ';');
    size_t n = end ? size_t(end - folderList) : strlen(folderList);
    if (n >= FLR_FOLDER_SIZE) n = FLR_FOLDER_SIZE - 1;
    memcpy(destination, folderList, n);
    destination[n] = 0;
    return destination;
}

char* FLR_CombinePathsAndExts(const char* folderList, const char* extensionList) try {
    std::vector<std::string> exts = Split(extensionList, " ");
    if (exts.empty()) return nullptr;
    std::vector<std::string> folders = Split(folderList, ";");
    std::vector<std::string> out;
    if (folders.empty())
        for (const auto& e : exts) out.push_back("*." + e);
    for (const auto& f : folders)
        for (const auto& e : exts) out.push_back(Join(f.c_str(), ("*." + e).c_str()));
    return ToBlock(out, 0, true);
} VX_ON_ALLOC_FAILURE(nullptr)

char* FLR_CombinePathsAndMasks(const char* folderList, const char* maskList) try {
    std::vector<std::string> masks = Split(maskList, " ");
    if (masks.empty()) return nullptr;
    std::vector<std::string> folders = Split(folderList, ";");
    std::vector<std::string> out;
    if (folders.empty()) out = masks;
    for (const auto& f : folders)
        for (const auto& m : masks) out.push_back(Join(f.c_str(), m.c_str()));
    // This is one text with spaces between the masks, which FLR_EnumFileList would read as a
    // single mask.
    return ToBlock(out, ' ', false);
} VX_ON_ALLOC_FAILURE(nullptr)

char* FLR_ParseFileList(const char* fileList) try {
    std::vector<std::string> names;
    const char* p = fileList;
    while (p && *p) {
        while (*p == ';' || *p == ' ') ++p;
        if (!*p) break;
        // Quotes keep spaces and semicolons inside a name. Without a closing quote the name runs
        // to the end of the text, and an empty pair gives no name.
        if (*p == '"') {
            const char* q = strchr(p + 1, '"');
            size_t n = q ? size_t(q - p - 1) : strlen(p + 1);
            if (n) names.emplace_back(p + 1, n);
            p = q ? q + 1 : p + 1 + n;
            continue;
        }
        const char* q = p;
        while (*q && *q != ';' && *q != ' ') ++q;
        names.emplace_back(p, size_t(q - p));
        p = q;
    }
    if (names.empty()) return nullptr;
    return ToBlock(names, 0, true);
} VX_ON_ALLOC_FAILURE(nullptr)

int32_t FLR_EnumFileList(const char* maskList, FLR_EnumProc callback, int32_t, VXLPARAM user) try {
    if (!maskList || !callback) return 0;
    // The empty string after the last mask ends the list.
    for (const char* mask = maskList; *mask; mask += strlen(mask) + 1) {
        char folder[FLR_FOLDER_SIZE], pattern[FLR_NAME_SIZE];
        FLR_SplitPath(mask, folder, pattern);
        // Masks match as the platform's do: ignoring case, "*.*" matching every name.
        std::string pat = strcmp(pattern, "*.*") == 0 ? "*" : pattern;
        std::string dir = folder[0] ? SystemName(folder) : ".";
        std::vector<std::string> found;
        // A memory folder lists its own files, read-only, in place of the disk's.
        std::vector<std::pair<std::string, uint64_t>> held;
        const bool memory = ListMemoryFolder(dir, &held);
        if (memory) {
            for (const auto& f : held)
                if (fnmatch(pat.c_str(), f.first.c_str(), FNM_CASEFOLD) == 0) found.push_back(f.first);
        } else {
            DIR* d = opendir(dir.c_str());
            // A folder that cannot be opened has no matches, and the masks after it still get
            // their turn.
            if (!d) continue;
            while (dirent* e = readdir(d)) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
                if (fnmatch(pat.c_str(), e->d_name, FNM_CASEFOLD) == 0) found.emplace_back(e->d_name);
            }
            closedir(d);
        }
        // Sorting gives a stable order, which readdir does not promise. The names are also
        // complete before the first callback, so creating or deleting files there does not disturb
        // the scan.
        std::sort(found.begin(), found.end());
        for (const auto& name : found) {
            // A name too long for the spec is passed over, since a cut one would lead the callback
            // to a different file.
            if (name.size() >= FLR_NAME_SIZE) continue;
            FLR_FileSpec spec;
            memset(&spec, 0, sizeof spec);
            CopyName(spec.name, sizeof spec.name, name.c_str());
            CopyName(spec.folder, sizeof spec.folder, folder);
            FLR_StatusRecord find;
            memset(&find, 0, sizeof find);
            struct stat st;
            if (memory) {
                // The binary search needs held sorted by name. The entry is there, because the
                // names in found were taken from held.
                const auto f = std::lower_bound(held.begin(), held.end(), name, [](const auto& a, const std::string& b) { return a.first < b; });
                find.size = f->second;
                find.attributes = 0x01;
            } else if (::stat((dir + "/" + name).c_str(), &st) == 0) {
                find.size = uint64_t(st.st_size);
                find.dosDateTime = DosDateTime(st.st_mtim.tv_sec);
                // Folders get 0x10, files their owner may write 0x20, and the others 0x01, the
                // value that memory files get above.
                find.attributes = S_ISDIR(st.st_mode) ? 0x10 : (st.st_mode & S_IWUSR) ? 0x20 : 0x01;
            }
            // When stat failed the callback still runs, with a record of zeros. A nonzero answer
            // ends the whole enumeration, later masks included, and becomes the result.
            int32_t r = callback(&spec, &find, user);
            if (r != 0) return r;
        }
    }
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
