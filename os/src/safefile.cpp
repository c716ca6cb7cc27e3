#include "os/safefile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace os::safefile {
namespace {

std::string FolderOf(const std::string& file) {
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

std::string BaseOf(const std::string& file) {
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Temporaries are named ".<target>.~<pid>.<random>": a saver killed between giving the new
// content its name and the rename leaves one, and the next save of the target removes it.
std::string TempPrefix(const std::string& target) { return "." + BaseOf(target) + ".~"; }

// A name beside the target that nobody can have planted: made with O_EXCL by the caller.
std::string TempName(const std::string& target) {
    static std::mt19937_64 rng{std::random_device{}()};
    char tail[48];
    snprintf(tail, sizeof tail, "%ld.%08llx", static_cast<long>(getpid()),
             static_cast<unsigned long long>(rng() & 0xFFFFFFFFull));
    return FolderOf(target) + "/" + TempPrefix(target) + tail;
}

// Removes the temporaries of this target whose saver is gone.
void SweepStale(const std::string& target) {
    DIR* d = ::opendir(FolderOf(target).c_str());
    if (!d) return;
    std::string prefix = TempPrefix(target);
    while (struct dirent* e = ::readdir(d)) {
        if (strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        char* end = nullptr;
        long pid = strtol(e->d_name + prefix.size(), &end, 10);
        if (pid <= 0 || !end || *end != '.') continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

void SyncFolder(const std::string& target) {
    int d = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    (void)::fsync(d);
    ::close(d);
}

mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool Begin(const std::string& target, Pending& out) {
    out = Pending{};
    std::string file = target;
    if (char* real = realpath(target.c_str(), nullptr)) {
        // A linked file is replaced where the link points.
        file = real;
        free(real);
    }
    out.target = file;
    SweepStale(file);
    // An unnamed file first: a crash before the commit leaves nothing behind.
    out.fd = ::open(FolderOf(file).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (out.fd >= 0) return true;
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = TempName(file);
        out.fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out.fd >= 0) {
            out.named = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    int e = errno;
    out = Pending{};
    errno = e;
    return false;
}

bool Commit(Pending& p) {
    if (p.fd < 0) return false;
    struct stat st;
    mode_t mode = ::stat(p.target.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    bool ok = ::fchmod(p.fd, mode) == 0;
    ok = ::fsync(p.fd) == 0 && ok;
    std::string named = p.named;
    if (ok && named.empty()) {
        // Give the unnamed file a name beside the target, then move it over the target.
        char self[64];
        snprintf(self, sizeof self, "/proc/self/fd/%d", p.fd);
        ok = false;
        for (int tries = 0; tries < 100; ++tries) {
            std::string name = TempName(p.target);
            if (::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                named = name;
                ok = true;
                break;
            }
            if (errno != EEXIST) break;
        }
    }
    ok = ::close(p.fd) == 0 && ok;
    p.fd = -1;
    if (ok && ::rename(named.c_str(), p.target.c_str()) != 0) ok = false;
    if (!ok && !named.empty()) ::unlink(named.c_str());
    if (ok) SyncFolder(p.target);
    p = Pending{};
    return ok;
}

void Abandon(Pending& p) {
    if (p.fd >= 0) ::close(p.fd);
    if (!p.named.empty()) ::unlink(p.named.c_str());
    p = Pending{};
}

bool WriteWhole(const std::string& target, const std::string& bytes) {
    Pending p;
    if (!Begin(target, p)) return false;
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(p.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Abandon(p);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return Commit(p);
}

} // namespace os::safefile
