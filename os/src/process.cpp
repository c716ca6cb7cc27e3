#include "os/process.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "os/journal.h"
#include "os/never_destroyed.h"
#include "os/path.h"

extern char** environ;

namespace os::process {
namespace {

struct Child {
    Handle id = 0;
    pid_t pid = 0;
    int pidfd = -1;       // readable once the program ended; -1 where the kernel has none
    bool ended = false;
    int exitCode = -1;
    bool group = false;   // leads a process group of its own
};

struct ProcessState {
    Handle nextId = 1;
    std::vector<Child> children;
    std::vector<pid_t> closed;   // released while running: reaped when they end
};
constinit os::NeverDestroyed<ProcessState> g_procStore{};
constinit ProcessState& g_proc = g_procStore.value;

// One journal line: names and arguments quoted where needed, control characters escaped.
std::string Quote(const std::string& s) {
    bool plain = !s.empty();
    for (unsigned char c : s)
        if (c <= ' ' || c == '"' || c == '\\' || c == 0x7F) plain = false;
    if (plain) return s;
    return journal::Quote(s);
}

Child* Find(Handle h) {
    if (h == 0) return nullptr;
    for (auto& c : g_proc.children)
        if (c.id == h) return &c;
    return nullptr;
}

void ReapClosed() {
    for (size_t i = 0; i < g_proc.closed.size();) {
        pid_t r = waitpid(g_proc.closed[i], nullptr, WNOHANG);
        if (r == 0) {
            ++i;
        } else {
            g_proc.closed.erase(g_proc.closed.begin() + static_cast<long>(i));
        }
    }
}

void Ended(Child& c, int status, bool known) {
    c.ended = true;
    if (!known)
        c.exitCode = -1;
    else if (WIFEXITED(status))
        c.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        c.exitCode = 128 + WTERMSIG(status);
    if (c.pidfd >= 0) {
        ::close(c.pidfd);
        c.pidfd = -1;
    }
}

// Reap without blocking; true when the program has ended.
bool Poll(Child& c) {
    if (c.ended) return true;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(c.pid, &status, WNOHANG);
        if (r == c.pid) {
            Ended(c, status, true);
            return true;
        }
        if (r == 0) return false;
        if (errno == EINTR) continue;
        Ended(c, 0, false);   // reaped elsewhere: ended, code unknown
        return true;
    }
}

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = syscall(SYS_pidfd_open, pid, 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)pid;
    return -1;
#endif
}

std::string Absolute(const std::string& p) {
    if (p.empty() || p[0] == '/' || p.find('/') == std::string::npos) return p;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return p;
    return path::Join(buf, p);
}

} // namespace

Handle Start(const StartInfo& info) {
    ReapClosed();
    std::string line = Quote(info.program);
    for (const auto& a : info.args) line += " " + Quote(a);
    journal::Record("spawn", line);

    if (info.program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // A relative program with a folder means the caller's folder, not the working folder.
    std::string program = Absolute(info.program);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : info.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
    if (!info.workingDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, info.workingDir.c_str());
    if (!info.stdoutFile.empty())
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, info.stdoutFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The program starts with default signal handling and nothing blocked, whatever the host set.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (info.ownGroup) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    // The caller's environment, each given name replaced by its given value.
    std::vector<char*> env;
    for (const auto& e : info.environment) env.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        const size_t n = eq ? size_t(eq - *e) + 1 : std::strlen(*e);
        bool given = false;
        for (const auto& g : info.environment) given = given || (g.size() >= n && g.compare(0, n, *e, n) == 0);
        if (!given) env.push_back(*e);
    }
    env.push_back(nullptr);
    char** envp = info.environment.empty() ? environ : env.data();
    pid_t pid = 0;
    bool search = program.find('/') == std::string::npos;
    int err = search ? posix_spawnp(&pid, program.c_str(), &fa, &attr, argv.data(), envp)
                     : posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        SetLastError(err == ENOENT ? ERROR_FILE_NOT_FOUND
                     : err == EACCES ? ERROR_ACCESS_DENIED
                     : err == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY
                                     : ERROR_INVALID_PARAMETER);
        return 0;
    }
    Child c;
    c.id = g_proc.nextId++;
    if (g_proc.nextId == 0) g_proc.nextId = 1;
    c.pid = pid;
    c.pidfd = OpenPidfd(pid);
    c.group = info.ownGroup;
    g_proc.children.push_back(c);
    return c.id;
}

bool Wait(Handle process, uint32_t timeoutMs) {
    Child* c = Find(process);
    if (!c) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (Poll(*c)) return true;
    if (timeoutMs == UINT32_MAX) {
        for (;;) {
            int status = 0;
            pid_t r = waitpid(c->pid, &status, 0);
            if (r == c->pid) {
                Ended(*c, status, true);
                return true;
            }
            if (r < 0 && errno != EINTR) {
                Ended(*c, 0, false);
                return true;
            }
        }
    }
    // A real program runs in real time, so this waits on the wall clock whatever os::clock is.
    using steady = std::chrono::steady_clock;
    const auto deadline = steady::now() + std::chrono::milliseconds(timeoutMs);
    long stepMs = 1;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
        if (left <= 0) break;
        if (c->pidfd >= 0) {
            pollfd p{c->pidfd, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(left > INT_MAX ? INT_MAX : left));
            if (r < 0 && errno != EINTR) {
                ::close(c->pidfd);   // fall back to polling
                c->pidfd = -1;
            }
        } else {
            long ms = stepMs < left ? stepMs : left;
            timespec ts{ms / 1000, (ms % 1000) * 1000000L};
            nanosleep(&ts, nullptr);
            if (stepMs < 16) stepMs *= 2;
        }
        if (Poll(*c)) return true;
    }
    if (Poll(*c)) return true;
    SetLastError(WAIT_TIMEOUT);
    return false;
}

int ExitCode(Handle process) {
    Child* c = Find(process);
    if (!c) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    Poll(*c);
    return c->ended ? c->exitCode : -1;
}

bool Kill(Handle process) {
    Child* c = Find(process);
    if (!c) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // An ended program's pid may already belong to another: never signal it.
    if (Poll(*c)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // The group is still the leader's while it is unreaped, so its id reaches no stranger.
    if (c->group) return ::killpg(c->pid, SIGKILL) == 0;
    return ::kill(c->pid, SIGKILL) == 0;
}

void Close(Handle process) {
    for (size_t i = 0; i < g_proc.children.size(); ++i) {
        Child& c = g_proc.children[i];
        if (c.id != process) continue;
        if (!Poll(c)) g_proc.closed.push_back(c.pid);
        if (c.pidfd >= 0) ::close(c.pidfd);
        g_proc.children.erase(g_proc.children.begin() + static_cast<long>(i));
        break;
    }
    ReapClosed();
}

int Run(const StartInfo& info, uint32_t timeoutMs) {
    Handle h = Start(info);
    if (!h) return -1;
    if (!Wait(h, timeoutMs)) {
        // Nobody could reach it once the handle is gone, so it does not outlive the call.
        Kill(h);
        Wait(h, UINT32_MAX);
        Close(h);
        return -2;
    }
    int code = ExitCode(h);
    Close(h);
    return code;
}

std::string DesktopDocument(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(tolower(static_cast<unsigned char>(c)));
    if (ext != "chm") return path;
    const std::string html = path.substr(0, dot) + ".html";
    return access(html.c_str(), R_OK) == 0 ? html : path;
}

// The block that keeps the heap's small pages unused (ReserveHeap), held for the program's life.
static void* volatile g_heapFiller = nullptr;

void ReserveHeap(size_t room) {
    constexpr size_t kHuge = size_t(2) << 20;
    // mallopt takes an int: at most 1 GB of room.
    const size_t kPad = std::min(room, size_t(1) << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);   // 32 MB: the most allowed
    // Above the room, so that the free below does not give the room straight back.
    mallopt(M_TRIM_THRESHOLD, int(std::max(size_t(256) << 20, kPad + (size_t(64) << 20))));
    mallopt(M_TOP_PAD, int(kPad));
    const uintptr_t from = reinterpret_cast<uintptr_t>(sbrk(0));
    void* volatile grow = malloc(kHuge);   // volatile: the pair is not folded away
    const uintptr_t past = grow ? reinterpret_cast<uintptr_t>(grow) + kHuge : 0;
    free(grow);
    const uintptr_t to = reinterpret_cast<uintptr_t>(sbrk(0));
    mallopt(M_TOP_PAD, 128 << 10);   // later growth as usual
    const uintptr_t a = (from + kHuge - 1) & ~(kHuge - 1), b = to & ~(kHuge - 1);
    if (from != uintptr_t(-1) && to != uintptr_t(-1) && b > a) madvise(reinterpret_cast<void*>(a), b - a, MADV_HUGEPAGE);
    // Taking that block marked the heap's top just past it: that word, free space since the
    // block went back, put a small page into the large page there, so the rest of it would
    // have come a small page at a time (about 500 faults on a short run). Dropped, the large
    // page comes whole on first use, as the others do.
    const uintptr_t marked = past & ~(kHuge - 1);
    if (from != uintptr_t(-1) && to != uintptr_t(-1) && past && marked >= a && marked + kHuge <= b)
        madvise(reinterpret_cast<void*>(marked), kHuge, MADV_DONTNEED);
    // The free top begins where the block was, below the first large page: blocks taken from
    // there would come a small page at a time (up to 512 faults, by where the system put the
    // heap). One block, never written nor freed, takes that stretch, so the next blocks begin
    // on the large page; the stretch costs address room only.
    // The free top ends at the break and is as large as what could be given back.
    const size_t topSize = mallinfo2().keepcost;
    const uintptr_t top = to != uintptr_t(-1) && topSize < to ? to - topSize : 0;
    constexpr size_t kFillerLeast = size_t(64) << 10;
    if (top && b > a && top < a && a - top >= kFillerLeast && a - top < kHuge) g_heapFiller = malloc(a - top - sizeof(size_t));
}

} // namespace os::process
