#include "os/shm.h"
#include "process_alive.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os::shm {
namespace {

// The process never changes its user; every delivery asks.
uid_t Euid() {
    static const uid_t euid = geteuid();
    return euid;
}

bool OwnPrivateFolder(const std::string& dir) {
    struct stat st{};
    if (lstat(dir.c_str(), &st) != 0) {
        // Another process may make it between the two calls: theirs serves as well.
        if (errno != ENOENT || (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)) return false;
        if (lstat(dir.c_str(), &st) != 0) return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == Euid() && (st.st_mode & 077) == 0;
}

// A name becomes one file name: no separators, nothing hidden.
std::string FileOf(const std::string& name) {
    if (name.empty() || name.size() > 200) return {};
    const std::string dir = RuntimeFolder();
    if (dir.empty()) return {};
    std::string file = name;
    for (char& c : file)
        if (c == '/' || c == '\0') c = '_';
    if (file[0] == '.') file[0] = '_';
    return dir + "/" + file;
}

bool Map(int fd, size_t size, Section* out) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return false;
    out->fd = fd, out->data = p, out->size = size;
    return true;
}

} // namespace

namespace {
// The process a left entry names: in its name ("ipc-<pid>", "dde-<pid>", "dde-<pid>.new",
// a held section "held-<pid>-...")
// or on the first line of a window's or a running object's record ("win-", "rot-"); 0
// for anything else, which is left alone.
unsigned long HolderOf(const std::string& dir, const char* name) {
    char* end = nullptr;
    if (!strncmp(name, "ipc-", 4) || !strncmp(name, "dde-", 4)) {
        const unsigned long pid = strtoul(name + 4, &end, 10);
        return end != name + 4 && (!*end || !strcmp(end, ".new")) ? pid : 0;
    }
    if (!strncmp(name, "held-", 5)) {
        const unsigned long pid = strtoul(name + 5, &end, 10);
        return end != name + 5 && *end == '-' ? pid : 0;
    }
    if (strncmp(name, "win-", 4) != 0 && strncmp(name, "rot-", 4) != 0) return 0;
    const int fd = open((dir + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st{};
    char text[24] = {};
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == Euid() &&
                    read(fd, text, sizeof text - 1) > 0;
    close(fd);
    if (!ok) return 0;
    const unsigned long pid = strtoul(text, &end, 10);
    return end != text && *end == '\n' ? pid : 0;
}

// What runs that ended without their clean-up (a kill, a crash) left: their sockets,
// service lists and window and object records, which would otherwise be taken for those
// of a process that gets the same id later. Once per folder and process.
void ClearDeadRuns(const std::string& dir) {
    static std::set<std::string> cleared;
    if (!cleared.insert(dir).second) return;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> dead;
    while (dirent* e = readdir(d)) {
        const unsigned long pid = HolderOf(dir, e->d_name);
        if (pid && pid <= 0x7FFFFFFFul && pid != static_cast<unsigned long>(getpid()) &&
            !os::detail::ProcessAlive(uint32_t(pid)))
            dead.push_back(dir + "/" + e->d_name);
    }
    closedir(d);
    for (const std::string& f : dead) unlink(f.c_str());
}

std::string Find() {
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg == '/') {
        const std::string dir = std::string(xdg) + "/rastertovane";
        if (OwnPrivateFolder(dir)) {
            ClearDeadRuns(dir);
            return dir;
        }
    }
    const char* tmp = getenv("TMPDIR");
    std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
    const std::string dir = base + "/rastertovane-" + std::to_string(geteuid());
    if (!OwnPrivateFolder(dir)) return std::string();
    ClearDeadRuns(dir);
    return dir;
}
} // namespace

std::string RuntimeFolder() {
    // Checked once per setting of the variables: every delivery opens a section.
    static std::string lastKey, lastDir;
    const char* x = getenv("XDG_RUNTIME_DIR");
    const char* t = getenv("TMPDIR");
    const std::string key = std::string(x ? x : "") + '\n' + (t ? t : "");
    if (!lastDir.empty() && key == lastKey) {
        struct stat st{};
        if (lstat(lastDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == Euid() && (st.st_mode & 077) == 0)
            return lastDir;
    }
    lastKey = key;
    lastDir = Find();
    return lastDir;
}


bool Create(const std::string& name, size_t size, Section* out) {
    if (!out || size == 0) return false;
    const std::string file = FileOf(name);
    if (file.empty()) return false;
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, off_t(size)) != 0 || !Map(fd, size, out)) {
        close(fd);
        unlink(file.c_str());
        return false;
    }
    return true;
}

namespace {
bool OpenChecked(const std::string& name, bool map, Section* out) {
    if (!out) return false;
    const std::string file = FileOf(name);
    if (file.empty()) return false;
    const int fd = open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != Euid() || (st.st_mode & 077) != 0 ||
        st.st_size <= 0 || (map && !Map(fd, size_t(st.st_size), out))) {
        close(fd);
        return false;
    }
    if (!map) out->fd = fd, out->data = nullptr, out->size = size_t(st.st_size);
    return true;
}
} // namespace

bool Open(const std::string& name, Section* out) { return OpenChecked(name, true, out); }
bool OpenUnmapped(const std::string& name, Section* out) { return OpenChecked(name, false, out); }

bool Write(const Section& s, size_t offset, const void* data, size_t size) {
    if (offset > s.size || size > s.size - offset || (!data && size)) return false;
    if (s.data) return memcpy(static_cast<char*>(s.data) + offset, data, size), true;
    return s.fd >= 0 && pwrite(s.fd, data, size, off_t(offset)) == ssize_t(size);
}

void Close(Section* section) {
    if (!section) return;
    if (section->data) munmap(section->data, section->size);
    if (section->fd >= 0) close(section->fd);
    *section = Section{};
}

bool Remove(const std::string& name) {
    const std::string file = FileOf(name);
    return !file.empty() && unlink(file.c_str()) == 0;
}

bool Rename(const std::string& from, const std::string& to) {
    const std::string a = FileOf(from), b = FileOf(to);
    return !a.empty() && !b.empty() && rename(a.c_str(), b.c_str()) == 0;
}

} // namespace os::shm
