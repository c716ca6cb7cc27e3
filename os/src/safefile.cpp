/*
 * Replaces files whole: the bytes gather in a temporary in the target's folder, and a final rename
 * or link puts them under the target's name. Begin resolves the links and fills a Pending, the
 * caller writes to its descriptor, and Commit or Abandon ends it; WriteWhole and CopyWhole run
 * that sequence themselves, and MoveWhole falls back on it between file systems. Pipes and devices
 * are written in place instead. Named temporaries carry their saver's pid, by which later calls
 * sweep those whose process is gone.
 */
#include "os/safefile.h"

#include <cctype>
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

#include <vector>

namespace os::safefile {
namespace {

// "name" gives ".", "/name" gives "/" and "a/b/" gives "a/b", so repeated calls end at "." or "/",
// where Walk stops.
std::string FolderOf(const std::string& file) {
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

// A path ending in a slash has an empty base, which Walk takes as the folder itself.
std::string BaseOf(const std::string& file) {
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Temporaries are named ".<target>.~<pid>.<8 hex><suffix>".
std::string TempPrefix(const std::string& target) { return "." + BaseOf(target) + ".~"; }

std::string TempName(const std::string& target, const std::string& suffix = "") {
    static std::mt19937_64 rng{std::random_device{}()};
    char tail[48];
    // The mask keeps the random part at exactly eight digits, as PidOfTail demands. Process 812
    // saving "/d/a.txt" gets a name like "/d/.a.txt.~812.0f3a9c21".
    snprintf(tail, sizeof tail, "%ld.%08llx", static_cast<long>(getpid()),
             static_cast<unsigned long long>(rng() & 0xFFFFFFFFull));
    return FolderOf(target) + "/" + TempPrefix(target) + tail + suffix;
}

// The saver's pid when `tail` is "<pid>.<8 hex>" and then nothing or a short suffix
// (".TMP"); else 0.
long PidOfTail(const char* tail) {
    // strtol would also take leading blanks or a sign, which no temporary has.
    if (!isdigit(static_cast<unsigned char>(*tail))) return 0;
    char* end = nullptr;
    long pid = strtol(tail, &end, 10);
    // Above the kernel's largest pid it names no process.
    if (pid <= 0 || pid > (1L << 22) || !end || *end != '.') return 0;
    const char* p = end + 1;
    for (int i = 0; i < 8; ++i, ++p)
        if (!isxdigit(static_cast<unsigned char>(*p))) return 0;
    if (!*p) return pid;
    if (*p++ != '.') return 0;
    int n = 0;
    for (; *p && n <= 8; ++p, ++n)
        if (!isalnum(static_cast<unsigned char>(*p))) return 0;
    // "812.0f3a9c21.TMP" counts n to 3 and gives 812. A bare final dot leaves n at 0 and a ninth
    // character takes it to 9, and both give 0.
    return n >= 1 && n <= 8 ? pid : 0;
}

// The pid of a temporary's saver, 0 when the name is not a temporary's (of `prefix`, when
// one is given: ".<target>.~").
long SaverOf(const char* name, const std::string& prefix) {
    if (!prefix.empty()) return strncmp(name, prefix.c_str(), prefix.size()) == 0 ? PidOfTail(name + prefix.size()) : 0;
    if (name[0] != '.') return 0;
    // The last ".~": a temporary of a temporary is its own saver's.
    for (const char* at = strstr(name + 1, ".~"); at; at = strstr(at + 1, ".~")) {
        const char* next = strstr(at + 1, ".~");
        if (next) continue;
        // Something must stand between the first dot and ".~". In ".a.~5.00000001.~7.00000002" the
        // last mark counts, so the saver is 7.
        return at > name + 1 ? PidOfTail(at + 2) : 0;
    }
    return 0;
}

void Sweep(const std::string& folder, const std::string& prefix) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    const uid_t self = ::geteuid();
    while (struct dirent* e = ::readdir(d)) {
        long pid = SaverOf(e->d_name, prefix);
        if (pid <= 0) continue;
        // Only this user's own files, and only when their saver is gone.
        struct stat st;
        // The entry itself is examined, not what a link points to, so a link fails the
        // regular-file test below and stays.
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != self) continue;
        // Signal 0 only asks whether the process exists. Just ESRCH proves it gone: EPERM means it
        // lives under another user. Temporaries of this process may belong to a save still under
        // way.
        if (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

std::string ReadLink(const std::string& link, size_t hint) {
    std::string text(hint + 1 < 256 ? 256 : hint + 1, '\0');
    for (;;) {
        ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
        if (n < 0) return {};
        // readlink cuts a long text without saying so, so a completely filled buffer is doubled
        // and read again.
        if (size_t(n) < text.size()) {
            text.resize(size_t(n));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// kDangling is a link whose destination is missing, with the link's own path as the result;
// kMissing is an absent last name in a folder that exists. Resolve accepts both, since a save may
// create the file.
enum Walked { kError = -1, kFound = 0, kDangling = 1, kMissing = 2 };

// Resolves `path` one component at a time from its end: the folder first, then the last
// name, following a link there only when the rule allows.
Walked Walk(const std::string& path, int& budget, std::string& out) {
    if (path.empty()) {
        errno = ENOENT;
        return kError;
    }
    if (path == "/") {
        out = "/";
        return kFound;
    }
    if (path == ".") {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd) return kError;
        out = cwd;
        free(cwd);
        return kFound;
    }
    std::string base = BaseOf(path);
    std::string real;
    std::string folder = FolderOf(path);
    Walked f = Walk(folder, budget, real);
    if (f == kError) return kError;
    // Only the last name may be absent; a missing folder on the way is an error.
    if (f != kFound) {
        errno = ENOENT;
        return kError;
    }
    if (base.empty() || base == ".") {
        out = real;
        return kFound;
    }
    if (base == "..") {
        // The parent is taken after links are resolved: if "/a/l" points to "/x/y", then "/a/l/.."
        // is "/x".
        out = FolderOf(real);
        return kFound;
    }
    std::string next = Join(real, base);
    struct stat ls;
    if (::lstat(next.c_str(), &ls) != 0) {
        if (errno != ENOENT) return kError;
        out = next;
        return kMissing;
    }
    if (!S_ISLNK(ls.st_mode)) {
        out = next;
        return kFound;
    }
    struct stat fs;
    // MayFollow judges the link by the folder that holds it, so that folder's mode and owner are
    // needed.
    if (::stat(real.c_str(), &fs) != 0) return kError;
    if (!MayFollow(fs, ls, ::geteuid())) {
        errno = ELOOP;
        return kError;
    }
    // The budget is shared by the whole recursion, which makes a ring of links end in ELOOP.
    if (--budget < 0) {
        errno = ELOOP;
        return kError;
    }
    std::string text = ReadLink(next, size_t(ls.st_size));
    if (text.empty()) return kError;
    // A relative link text counts from the folder that holds the link, not from the working
    // folder.
    Walked r = Walk(text[0] == '/' ? text : Join(real, text), budget, out);
    if (r == kFound) return kFound;
    if (r == kError && errno != ENOENT) return kError;
    // Pointing nowhere, the link is the file.
    out = next;
    return kDangling;
}

} // namespace

// In a sticky folder that group or others can write to, such as one with mode 1777, a link is
// followed only when it belongs to this user or to the folder's owner. In a folder with mode 0755
// every link is followed.
bool MayFollow(const struct stat& folder, const struct stat& link, uid_t self) {
    if (!S_ISLNK(link.st_mode)) return true;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWGRP | S_IWOTH));
    if (!shared) return true;
    return link.st_uid == self || link.st_uid == folder.st_uid;
}

bool Resolve(const std::string& target, std::string& out) {
    // Forty links may be followed in one resolution; the next one takes the budget to -1.
    int budget = 40;
    std::string found;
    if (Walk(target, budget, found) == kError) return false;
    out = found;
    return true;
}

int MakeTemp(const std::string& target, const std::string& suffix, std::string& name) {
    // What a killed save of the same target left goes with the next one.
    SweepStale(target);
    for (int tries = 0; tries < 100; ++tries) {
        std::string n = TempName(target, suffix);
        // O_EXCL refuses a name that exists, even as a link, so the descriptor is always for a new
        // file. Mode 0600 keeps it private until Commit sets the final mode.
        int fd = ::open(n.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            name = n;
            return fd;
        }
        // Only a taken name is worth another random try; a full disk or a missing folder would
        // fail again.
        if (errno != EEXIST) break;
    }
    name.clear();
    return -1;
}

bool OwnTemporary(const std::string& file) {
    return SaverOf(BaseOf(file).c_str(), "") == static_cast<long>(::getpid());
}

void SweepStale(const std::string& target) { Sweep(FolderOf(target), TempPrefix(target)); }

void SweepFolder(const std::string& folder) { Sweep(folder.empty() ? "." : folder, ""); }

namespace {

void SyncFolder(const std::string& target) {
    // A rename is durable only once its folder is synced. The file is already in place here, so a
    // failure is not reported.
    int d = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    (void)::fsync(d);
    ::close(d);
}

mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    // A mask of 022 gives new files mode 0644.
    return 0666 & ~mask;
}

} // namespace

bool Begin(const std::string& target, Pending& out, unsigned flags) {
    out = Pending{};
    std::string file;
    // When the target is itself a temporary of this process, a link under that name is replaced
    // and not followed.
    if (OwnTemporary(target)) flags |= kLinkIsTheFile;
    if (flags & kLinkIsTheFile) {
        // Only the folder's links are followed; the name itself is the file.
        std::string folder;
        if (!Resolve(FolderOf(target), folder)) return false;
        file = Join(folder, BaseOf(target));
    } else if (!Resolve(target, file)) {
        // A linked file is replaced where the link points, unless planted.
        return false;
    }
    out.target = file;
    out.flags = flags;
    struct stat st;
    const int there = (flags & kLinkIsTheFile) ? ::lstat(file.c_str(), &st) : ::stat(file.c_str(), &st);
    if (there == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISBLK(st.st_mode))) {
        // Renamed over, the pipe's reader or the device would never see the bytes.
        if (flags & kKeepExisting) {
            out = Pending{};
            errno = EEXIST;
            return false;
        }
        out.fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | ((flags & kLinkIsTheFile) ? O_NOFOLLOW : 0));
        if (out.fd < 0) {
            const int e = errno;
            out = Pending{};
            errno = e;
            return false;
        }
        out.direct = true;
        return true;
    }
    // The unnamed route below does not pass through MakeTemp, so old leftovers are swept here.
    SweepStale(file);
    // An unnamed file first: a crash before the commit leaves nothing behind.
    out.fd = ::open(FolderOf(file).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (out.fd >= 0) return true;
    std::string name;
    // Where the file system has no unnamed files, a named temporary serves; Commit and Abandon
    // then have a name to remove.
    out.fd = MakeTemp(file, "", name);
    if (out.fd >= 0) {
        out.named = name;
        return true;
    }
    int e = errno;
    out = Pending{};
    errno = e;
    return false;
}

// The order matters: mode and data are settled and synced first, then the file gets its name, and
// the folder is synced last. The Pending is empty afterwards, whether this succeeds or fails.
bool Commit(Pending& p) {
    if (p.fd < 0) return false;
    if (p.direct) {
        const bool ok = ::close(p.fd) == 0;
        p = Pending{};
        return ok;
    }
    struct stat st;
    const int known = (p.flags & kLinkIsTheFile) ? ::lstat(p.target.c_str(), &st) : ::stat(p.target.c_str(), &st);
    // A replaced regular file hands its permission bits on to the new one.
    mode_t mode = known == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : NewFileMode();
    bool ok = ::fchmod(p.fd, mode) == 0;
    // Synced before the rename, or a crash could leave the target's name on data that never
    // reached the disk.
    ok = ::fsync(p.fd) == 0 && ok;
    std::string named = p.named;
    if (ok && named.empty()) {
        // Give the unnamed file a name beside the target, then move it over the target.
        char self[64];
        snprintf(self, sizeof self, "/proc/self/fd/%d", p.fd);
        ok = false;
        for (int tries = 0; tries < 100; ++tries) {
            std::string name = TempName(p.target);
            // The /proc entry leads to the open unnamed file when followed. linkat cannot replace
            // an existing name, hence the detour through a temporary one.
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
    if (ok && (p.flags & kKeepExisting)) {
        // A second name fails where the target exists (and never follows a link there).
        ok = ::link(named.c_str(), p.target.c_str()) == 0;
    } else if (ok && ::rename(named.c_str(), p.target.c_str()) == 0) {
        // The rename used up the temporary name, so the unlink below must not run; after link() or
        // a failure it must.
        named.clear();
    } else {
        ok = false;
    }
    if (!named.empty()) ::unlink(named.c_str());
    if (ok) SyncFolder(p.target);
    p = Pending{};
    return ok;
}

// An unnamed temporary disappears with its last descriptor; a named one has to be unlinked as
// well.
void Abandon(Pending& p) {
    if (p.fd >= 0) ::close(p.fd);
    if (!p.named.empty()) ::unlink(p.named.c_str());
    p = Pending{};
}

bool WriteWhole(const std::string& target, const std::string& bytes, unsigned flags) {
    Pending p;
    if (!Begin(target, p, flags)) return false;
    // A write may take only part of the bytes, so the rest is offered again. With no bytes the
    // loop is skipped and an empty file is committed.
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

bool CopyWhole(const std::string& from, const std::string& target, unsigned flags) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    Pending p;
    const bool regular = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    // The source is checked before Begin, so a folder or pipe as source fails with EINVAL and no
    // temporary is made.
    if (!regular || !Begin(target, p, flags)) {
        const int e = regular ? errno : EINVAL;
        ::close(in);
        errno = e;
        return false;
    }
    std::vector<char> block(size_t(1) << 16);
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t n = ::write(p.fd, block.data() + done, size_t(got - done));
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += n;
        }
        if (!ok) break;
    }
    // Closing and abandoning may change errno, so the cause of the failure is kept for the caller.
    const int e = errno;
    ::close(in);
    if (!ok) {
        Abandon(p);
        errno = e;
        return false;
    }
    return Commit(p);
}

bool MoveWhole(const std::string& from, const std::string& target, unsigned flags) {
    const int moved = (flags & kKeepExisting)
                          ? ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE)
                          : ::rename(from.c_str(), target.c_str());
    if (moved == 0) return true;
    // Only a move between file systems falls back on copying; other errors are the answer.
    if (errno != EXDEV || !CopyWhole(from, target, flags)) return false;
    // The copy is whole in its place: losing the source now leaves it twice, never nowhere.
    ::unlink(from.c_str());
    return true;
}

} // namespace os::safefile
