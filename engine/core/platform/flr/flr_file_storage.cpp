// File storages: opening with the sharing rules, positioned reads and writes, the wait for
// a file another program is still writing.
//
// Sharing is emulated with open-file-description locks on two bytes far beyond any data:
// every handle with write access holds a shared lock on kWriterByte, every handle that
// does not share writes holds one on kDenyWriteByte. A new handle that wants to deny
// writes meets a sharing violation when someone else holds kWriterByte; one with write
// access meets it when someone else holds kDenyWriteByte. The locks are advisory: they
// order the engine's own processes and programs that use the same bytes, and nobody else.
#include "flr_internal.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/clock.h"
#include "os/never_destroyed.h"
#include "os/path.h"
#include "os/safefile.h"
#include "vx/msg.h"
#include "vx/rmm.h"

namespace {

constexpr off_t kWriterByte = 0x7FFFFFFFFFFF0000ll;
constexpr off_t kDenyWriteByte = kWriterByte + 1;

// The wait for another writer: one try a second, 32 quiet tries in a row end it, and
// whatever happens it ends two minutes after it began.
constexpr uint64_t kWaitStepMs = 1000;
constexpr int kQuietTries = 32;
constexpr uint64_t kWaitDeadlineMs = 120000;

// A one-byte lock record at the given offset.
struct flock ByteLock(short type, off_t at) {
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    return fl;
}

bool OthersHold(int fd, off_t at) {
    struct flock fl = ByteLock(F_WRLCK, at);
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

void Hold(int fd, off_t at) {
    struct flock fl = ByteLock(F_RDLCK, at);
    (void)fcntl(fd, F_OFD_SETLK, &fl);
}

// This process's own handles that hold a lock byte, by file (the descriptor holding it). A
// read that waits for another program still writing its file need not wait for one of these.
struct OwnHolder {
    dev_t dev;
    ino_t ino;
    int fd;
    const vx::flr::Handle* handle;
};
std::mutex g_ownLock;
constinit os::NeverDestroyed<std::vector<OwnHolder>> g_ownStore{};
constinit std::vector<OwnHolder>& g_own = g_ownStore.value;

void AddOwnHolder(const vx::flr::Handle* h, int fd, dev_t dev, ino_t ino) {
    std::lock_guard<std::mutex> lock(g_ownLock);
    g_own.push_back({dev, ino, fd, h});
}

void DropOwnHolder(const vx::flr::Handle* h) {
    std::lock_guard<std::mutex> lock(g_ownLock);
    for (size_t i = 0; i < g_own.size(); ++i)
        if (g_own[i].handle == h) {
            g_own[i] = g_own.back();
            g_own.pop_back();
            return;
        }
}

bool WindowsForm(const std::string& name) {
    return name.find('\\') != std::string::npos ||
           (name.size() >= 2 && name[1] == ':' &&
            ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')));
}

void ReportSharing(const FLR_FileSpec* spec) {
    // This one is shown even when the process only logs, unless it is quiet.
    int32_t mode = MSG_GetCurMode();
    if (!(mode & MSG_MODE_QUIET)) MSG_ChangeMode(mode | MSG_MODE_SHOW);
    MSG_DispError(-1, -1, 1126, spec->name, 0);
    MSG_ChangeMode(mode);
}

} // namespace

namespace vx::flr {

std::string SystemName(const char* full) {
    std::string name = full ? full : "";
    if (!WindowsForm(name)) return name;
    // Such names were written where case did not matter; a file about to be made still
    // goes into the folder that exists under another case.
    std::string p = os::path::FromWindows(name);
    if (os::path::Exists(p)) return p;
    std::string r = os::path::ResolveCase(p);
    if (os::path::Exists(r)) return r;
    return os::path::Join(os::path::ResolveCase(os::path::Dirname(p)), os::path::Basename(p));
}

std::string SystemName(const FLR_FileSpec* spec) {
    char full[FLR_NAME_SIZE + FLR_FOLDER_SIZE + 2];
    full[0] = 0;
    if (spec->name[0]) FLR_FullFileName(full, spec->folder, spec->name);
    return SystemName(full);
}

int32_t FileOpen(Storage* s, Handle* h, int32_t mode) {
    h->lockFd = -1;
    h->replacing = nullptr;
    h->writeback = nullptr;
    int32_t m = mode & 0xFF;
    if (m == FLR_DELETE || m == FLR_TEST) {
        MSG_DispError(-1, FLR_ERR_BADMODE, 1215, m, 0);
        return -1;
    }
    s->spec.shareWrite = 0;
    if (!s->spec.name[0]) return -1;
    std::string name = SystemName(&s->spec);

    bool write = m != FLR_READ;
    // A whole new content is written beside the file and takes its name on close, so that a
    // crash or a failed write never leaves the old file cut short.
    // Scratch files are exempt: nothing is lost when they die, and they exist while open.
    bool replace = (m == FLR_WRITE || m == FLR_CREATE) && !(s->flags & FLR_FLAG_TEMPORARY);
    int flags = O_CLOEXEC;
    switch (m) {
    case FLR_READ:
        flags |= O_RDONLY;
        break;
    case FLR_APPEND:
    case FLR_READAPPEND:
        flags |= O_RDWR;
        break;
    default:
        flags |= replace ? O_RDWR : O_RDWR | O_CREAT;
        break;
    }
    bool truncate = (m == FLR_WRITE || m == FLR_CREATE) && !replace;
    const bool own = (s->flags & kFlagOwnName) || os::safefile::OwnTemporary(name);
    if (own) flags |= O_NOFOLLOW;
    int fd = ::open(name.c_str(), flags, 0666);
    if (fd < 0 && write && errno == EACCES) fd = ::open(name.c_str(), (flags & ~O_RDWR) | O_WRONLY, 0666);
    // A link planted at an own name counts as no file: a whole new content replaces it.
    bool absent = fd < 0 && (errno == ENOENT || (own && errno == ELOOP));
    if (fd < 0 && !(replace && absent)) return -1;
    bool holds = false;
    struct stat st {};
    if (fd >= 0) {
        if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(fd);
            return -1;
        }
        bool shared = false;
        if ((write && OthersHold(fd, kDenyWriteByte)) || OthersHold(fd, kWriterByte)) {
            // Try again sharing writes with the other writer.
            if (write && OthersHold(fd, kDenyWriteByte)) {
                ::close(fd);
                ReportSharing(&s->spec);
                return -1;
            }
            shared = true;
            s->spec.shareWrite = 1;
        }
        if (write) Hold(fd, kWriterByte);
        if (!shared) Hold(fd, kDenyWriteByte);
        holds = write || !shared;
    }
    // Only now that nobody objects may the old contents go.
    if (truncate && ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    if (replace) {
        auto* pending = new (std::nothrow) os::safefile::Pending;
        if (pending && os::safefile::Begin(name, *pending, own ? unsigned(os::safefile::kLinkIsTheFile) : 0u)) {
            h->lockFd = fd;
            h->replacing = pending;
            fd = pending->fd;
        } else if (own || errno == ELOOP) {
            // Never in place through a link that may not be followed.
            delete pending;
            if (fd >= 0) ::close(fd);
            return -1;
        } else {
            // A folder that takes no new file: writing in place would leave the file cut
            // short by a failed write or a crash, so it is refused and the file kept.
            const int e = errno;
            delete pending;
            if (fd >= 0) ::close(fd);
            errno = e;
            return -1;
        }
    }
    if (m == FLR_READ)
        (void)posix_fadvise(fd, 0, 0,
                            (mode & FLR_RANDOM) ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);

    if (holds) AddOwnHolder(h, h->lockFd >= 0 ? h->lockFd : fd, st.st_dev, st.st_ino);
    h->fd = fd;
    h->pos = 0;
    if (m == FLR_APPEND || m == FLR_READAPPEND) {
        off_t end = lseek(fd, 0, SEEK_END);
        h->pos = end < 0 ? 0 : end;
    }
    return 0;
}

int64_t FileRead(Handle* h, int64_t at, void* buffer, int64_t count) {
    if (h->behind && h->behind->count > 0) FlushWrites(h);
    uint8_t* p = static_cast<uint8_t*>(buffer);
    int64_t got = 0;
    while (got < count) {
        ssize_t n = ::pread(h->fd, p + got, size_t(count - got), at + got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return got > 0 ? got : -1;
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

bool DeniesWriters(int fd) { return OthersHold(fd, kDenyWriteByte); }

bool FileWriterPresent(Handle* h) {
    // Whether an open for writing that does not share writes would meet a violation.
    return OthersHold(h->fd, kWriterByte) || OthersHold(h->fd, kDenyWriteByte);
}

static bool OtherProgramWriterPresent(Handle* h) {
    if (!FileWriterPresent(h)) return false;
    struct stat st;
    if (fstat(h->fd, &st) != 0) return true;
    std::lock_guard<std::mutex> lock(g_ownLock);
    int own = -1, count = 0;
    for (const OwnHolder& o : g_own)
        if (o.dev == st.st_dev && o.ino == st.st_ino && o.handle != h) own = o.fd, ++count;
    // Seen from this process's one holder, a lock is anyone's but that holder's: none means the
    // lock seen was its own. With several of them they cannot be told apart: some other.
    if (count != 1) return true;
    return OthersHold(own, kWriterByte) || OthersHold(own, kDenyWriteByte);
}

static int64_t WriteAt(int fd, const uint8_t* p, int64_t count, int64_t at) {
    int64_t put = 0;
    while (put < count) {
        ssize_t n = ::pwrite(fd, p + put, size_t(count - put), at + put);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        put += n;
    }
    return put;
}

// A file that replaces another is synced when it is closed: its disk writes are started
// while it grows, so that the sync waits for the last few only, not for the whole file.
// They are started by a thread of the file's own: starting them waits whenever the disk's
// queue is full, which the writer would otherwise do in the middle of its work. A second
// thread syncs what has been started, one sync after the other, the first as soon as
// anything is started and then kSyncStep more at least: a disk with a write cache (a
// virtual machine's above all) would otherwise hold the whole file there until the
// closing sync, which then waits for all of it.
constexpr int64_t kWritebackStep = int64_t(1) << 20;
constexpr int64_t kSyncStep = int64_t(4) << 20;

struct Writeback {
    std::mutex m;
    std::condition_variable cv;      // more to start, or the end
    std::condition_variable startCv; // more started, or the end
    int fd = -1;
    int64_t asked = 0;   // the bytes before this are to be started
    int64_t started = 0; // the bytes before this have been started
    bool done = false;   // the file is closing: the threads end once all asked is started
    bool failed = false; // a sync failed: the closing one may not hear of it again
    pid_t owner = 0;     // the process whose threads they are (a forked child has none)
    std::thread worker, syncer;

    void Run() {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [&] { return asked > started || done; });
            if (asked <= started) return;
            const int64_t from = started, to = asked;
            lock.unlock();
            (void)::sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE);
            lock.lock();
            started = to;
            startCv.notify_one();
        }
    }

    // The closing sync follows the last one, so the end stops it.
    void Sync() {
        int64_t synced = 0;
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            startCv.wait(lock, [&] { return started - synced >= (synced ? kSyncStep : 1) || done; });
            if (done) return;
            const int64_t to = started;
            lock.unlock();
            const bool ok = ::fdatasync(fd) == 0;
            lock.lock();
            synced = to;
            if (!ok) failed = true;
        }
    }
};

static void StartWriteback(Handle* h, int64_t end) {
    if (!h->replacing || end - h->writtenBack < kWritebackStep) return;
    // A forked child's copy of the record is left alone: its lock may be held for good.
    if (h->writeback && h->writeback->owner != ::getpid()) h->writeback = nullptr;
    if (!h->writeback) {
        auto* w = new (std::nothrow) Writeback;
        if (w) {
            w->fd = h->fd;
            w->owner = ::getpid();
            try {
                w->worker = std::thread([w] { w->Run(); });
                h->writeback = w;
                // Without the second thread the closing sync does all of it, as before.
                w->syncer = std::thread([w] { w->Sync(); });
            } catch (...) {
                if (!h->writeback) delete w;
            }
        }
    }
    if (Writeback* w = h->writeback) {
        {
            std::lock_guard<std::mutex> lock(w->m);
            w->asked = end;
        }
        w->cv.notify_one();
    } else {
        (void)::sync_file_range(h->fd, h->writtenBack, end - h->writtenBack, SYNC_FILE_RANGE_WRITE);
    }
    h->writtenBack = end;
}

// Waits until every disk write asked for has been started, and ends the threads; before
// the file is synced or closed. A forked child has a copy of the record but not the threads.
// False when a sync failed: the system reports a lost write to one sync of the file only.
static bool EndWriteback(Handle* h) {
    Writeback* w = h->writeback;
    if (!w) return true;
    h->writeback = nullptr;
    if (w->owner != ::getpid()) return true;
    {
        std::lock_guard<std::mutex> lock(w->m);
        w->done = true;
    }
    w->cv.notify_one();
    w->startCv.notify_one();
    w->worker.join();
    if (w->syncer.joinable()) w->syncer.join();
    const bool ok = !w->failed;
    delete w;
    return ok;
}

int32_t FlushWrites(Handle* h) {
    WriteBehind* w = h->behind;
    if (!w || w->count == 0) return h->writeFailed ? -1 : 0;
    int32_t n = w->count;
    w->count = 0;
    if (WriteAt(h->fd, w->bytes, n, w->start) != n) h->writeFailed = true;
    else StartWriteback(h, w->start + n);
    return h->writeFailed ? -1 : 0;
}

int64_t FileWrite(Handle* h, const void* data, int64_t count) {
    if ((h->mode & 0xFF) == FLR_READ) return -1;
    if (h->ahead) h->ahead->count = 0;
    if (h->buffer) BufferDiscard(h);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    WriteBehind* w = h->behind;
    if (w && w->count > 0 && (h->pos != w->start + w->count || w->count + count > kBehindSize) &&
        FlushWrites(h) != 0)
        return -1;
    if (h->writeFailed) return -1;
    if (count < kBehindSize) {
        if (!w) {
            w = h->behind = static_cast<WriteBehind*>(RMM_AllocName(1, sizeof(WriteBehind), VX_HERE));
            if (w) w->count = 0;
        }
        if (w) {
            if (w->count == 0) w->start = h->pos;
            memcpy(w->bytes + w->count, p, size_t(count));
            w->count += int32_t(count);
            h->pos += count;
            return count;
        }
    }
    int64_t put = WriteAt(h->fd, p, count, h->pos);
    h->pos += put;
    StartWriteback(h, h->pos);
    return put == 0 && count > 0 ? -1 : put;
}

int64_t FileSize(Handle* h) {
    if (h->behind && h->behind->count > 0) FlushWrites(h);
    struct stat st;
    if (fstat(h->fd, &st) == 0) return st.st_size;
    off_t end = lseek(h->fd, 0, SEEK_END);
    return end < 0 ? 0 : end;
}

int32_t FileClose(Handle* h) {
    DropAhead(h);
    if (h->fd < 0) return 0;
    DropOwnHolder(h);
    int32_t flushed = FlushWrites(h);
    RMM_Free(h->behind);
    h->behind = nullptr;
    const bool synced = EndWriteback(h);
    int rc = synced ? 0 : -1;
    if (os::safefile::Pending* p = h->replacing) {
        // The new content replaces the file only when all of it got there.
        h->replacing = nullptr;
        if (flushed == 0 && !h->writeFailed && synced) {
            if (!os::safefile::Commit(*p)) rc = -1;
        } else {
            os::safefile::Abandon(*p);
        }
        delete p;
    } else {
        rc = ::close(h->fd);
    }
    if (h->lockFd >= 0) ::close(h->lockFd);
    h->lockFd = -1;
    h->fd = -1;
    if (rc != 0 || flushed != 0) {
        MSG_DispError(-1, -1, 1216, 0, 0);
        return -1;
    }
    return 0;
}

void DropAhead(Handle* h) {
    RMM_Free(h->ahead);
    h->ahead = nullptr;
}

void SyncDescriptor(Handle* h) {
    FlushWrites(h);
    (void)lseek(h->fd, h->pos, SEEK_SET);
}

int64_t FileReadWaiting(Handle* h, int64_t at, void* buffer, int64_t count) {
    int64_t got = FileRead(h, at, buffer, count);
    if (got < 0 || got >= count) return got;
    Storage* s = h->stg;
    if (!s || !s->spec.shareWrite) return got;

    uint8_t* p = static_cast<uint8_t*>(buffer);
    uint64_t deadline = os::clock::GetTickCount64() + kWaitDeadlineMs;
    int quiet = 0;
    while (got < count) {
        if (!OtherProgramWriterPresent(h)) {
            // The writer is done, or is one of this process's own (the wait is for another
            // program's): take what is there.
            int64_t n = FileRead(h, at + got, p + got, count - got);
            if (n > 0) got += n;
            break;
        }
        os::clock::Advance(kWaitStepMs);
        int64_t n = FileRead(h, at + got, p + got, count - got);
        if (n < 0) break;
        if (n == 0) {
            if (++quiet >= kQuietTries) break;
        } else {
            quiet = 0;
            got += n;
        }
        if (os::clock::GetTickCount64() >= deadline) break;
    }
    return got;
}

} // namespace vx::flr
