// Memory folders: files held in memory under a folder name. Opens for reading, existence and
// folder tests and listings find them before the disk, so a reader that looks for companion
// files by name (a drawing's figure folder) can be served without writing them anywhere.
// Their files are read-only; a folder name that is also on disk hides the disk folder.
#include "flr_internal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "vx/alloc_guard.h"

namespace {

using Bytes = std::shared_ptr<const std::string>;

struct Folders {
    std::mutex lock;
    // Folder key, then file name (exact, as on the disk), then the bytes.
    std::map<std::string, std::map<std::string, Bytes>> folders;
};

Folders& TheFolders() {
    static Folders* f = new Folders;  // lives to the end: opens may come from exit handlers
    return *f;
}

// Opens and tests of every file pass here: while no memory folder exists they cost one load.
std::atomic<int32_t> g_count{0};

// The folder as compared: the system's spelling without trailing separators.
std::string Key(const char* folder) {
    std::string k = vx::flr::SystemName(folder);
    while (!k.empty() && vx::flr::IsSeparator(k.back())) k.pop_back();
    return k;
}

bool PlainName(const char* name) {
    if (!name || !name[0] || !strcmp(name, ".") || !strcmp(name, "..")) return false;
    for (const char* p = name; *p; ++p)
        if (vx::flr::IsSeparator(*p)) return false;
    return true;
}

// The folder and name of a full system name.
void Split(const std::string& full, std::string* folder, std::string* name) {
    size_t k = full.size();
    while (k > 0 && !vx::flr::IsSeparator(full[k - 1])) --k;
    *name = full.substr(k);
    size_t end = k;
    while (end > 0 && vx::flr::IsSeparator(full[end - 1])) --end;
    *folder = full.substr(0, end);
}

} // namespace

namespace vx::flr {

bool AnyMemoryFolder() { return g_count.load(std::memory_order_relaxed) > 0; }

bool IsMemoryFolder(const std::string& systemName) {
    if (!AnyMemoryFolder()) return false;
    std::string k = systemName;
    while (!k.empty() && IsSeparator(k.back())) k.pop_back();
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> guard(f.lock);
    return f.folders.count(k) != 0;
}

MemoryLookup FindMemoryFile(const std::string& systemName, std::shared_ptr<const std::string>* bytes) {
    if (!AnyMemoryFolder()) return MemoryLookup::NotMemory;
    std::string folder, name;
    Split(systemName, &folder, &name);
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> guard(f.lock);
    auto d = f.folders.find(folder);
    if (d == f.folders.end()) return MemoryLookup::NotMemory;
    auto e = d->second.find(name);
    if (e == d->second.end()) return MemoryLookup::Missing;
    if (bytes) *bytes = e->second;
    return MemoryLookup::Found;
}

bool ListMemoryFolder(const std::string& systemName, std::vector<std::pair<std::string, uint64_t>>* files) {
    if (!AnyMemoryFolder()) return false;
    std::string k = systemName;
    while (!k.empty() && IsSeparator(k.back())) k.pop_back();
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> guard(f.lock);
    auto d = f.folders.find(k);
    if (d == f.folders.end()) return false;
    for (const auto& [name, bytes] : d->second) files->emplace_back(name, bytes->size());
    return true;
}

} // namespace vx::flr

using namespace vx::flr;

int32_t FLR_AddMemoryFile(const char* folder, const char* name, const void* data, int32_t count) try {
    if (!folder || !PlainName(name) || count < 0 || (count > 0 && !data)) return -1;
    const std::string k = Key(folder);
    if (k.empty()) return -1;
    auto bytes = std::make_shared<const std::string>(static_cast<const char*>(data), size_t(count));
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> guard(f.lock);
    auto [at, made] = f.folders.try_emplace(k);
    at->second[name] = std::move(bytes);
    if (made) g_count.fetch_add(1, std::memory_order_relaxed);
    return 0;
} VX_ON_ALLOC_FAILURE(FLR_ERR_NOMEM)

int32_t FLR_RemoveMemoryFolder(const char* folder) try {
    if (!folder) return -1;
    const std::string k = Key(folder);
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> guard(f.lock);
    if (f.folders.erase(k) == 0) return -1;
    g_count.fetch_sub(1, std::memory_order_relaxed);
    return 0;
} VX_ON_ALLOC_FAILURE(FLR_ERR_NOMEM)
