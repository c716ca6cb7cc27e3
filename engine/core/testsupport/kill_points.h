// Kills a piece of work at chosen points: the work runs in a traced child, which is killed
// (SIGKILL) just before its n-th call that changes a file (opening to write or create,
// writing, syncing, truncating, giving permissions, linking, renaming, removing, making a
// folder). The same work run to the end first tells how many such calls it makes, so the
// points can be spread over all of it, and over every call that names a file in particular.
// (The call numbers and registers are the x86-64 ones.)
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace vxtest {

struct FileCall {
    long number;   // the system call
    bool naming;   // it links, renames or removes a name
};

inline bool ChangesFiles(const user_regs_struct& r, bool* naming) {
    const unsigned long long writeFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_TMPFILE;
    *naming = false;
    switch (r.orig_rax) {
    case SYS_open:
        return (r.rsi & writeFlags) != 0;
    case SYS_openat:
        return (r.rdx & writeFlags) != 0;
    case SYS_link:
    case SYS_linkat:
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_unlink:
    case SYS_unlinkat:
        *naming = true;
        return true;
    case SYS_creat:
    case SYS_copy_file_range:
    case SYS_sendfile:
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_ftruncate:
    case SYS_fchmod:
    case SYS_mkdir:
    case SYS_mkdirat:
        return true;
    default:
        return false;
    }
}

// Runs `work` in a traced child. With `killAt` > 0 the child is killed just before its
// killAt-th file-changing call; true when that happened. With 0 it runs to its end and
// `calls` gets every file-changing call it made. False when the child could not be traced.
inline bool RunTraced(const std::function<void()>& work, size_t killAt, std::vector<FileCall>* calls = nullptr,
                      bool* killed = nullptr) {
    if (killed) *killed = false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(120);
        raise(SIGSTOP);
        work();
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
    size_t seen = 0;
    for (;;) {
        if (waitpid(pid, &status, 0) != pid) return false;
        if (WIFEXITED(status)) return WEXITSTATUS(status) != 120;
        if (WIFSIGNALED(status)) return true;
        int deliver = 0;
        if (WIFSTOPPED(status) && WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                user_regs_struct regs{};
                ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
                bool naming = false;
                if (ChangesFiles(regs, &naming)) {
                    ++seen;
                    if (calls) calls->push_back({long(regs.orig_rax), naming});
                    if (killAt && seen == killAt) {
                        kill(pid, SIGKILL);
                        waitpid(pid, &status, 0);
                        if (killed) *killed = true;
                        return true;
                    }
                }
            }
        } else if (WIFSTOPPED(status)) {
            deliver = WSTOPSIG(status);
        }
        ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
}

// Eight points (1-based call numbers) over the calls: half of them just before calls that
// name files (where a kill leaves a named temporary behind), the rest spread evenly.
inline std::vector<size_t> EightPoints(const std::vector<FileCall>& calls) {
    std::set<size_t> points;
    std::vector<size_t> naming;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].naming) naming.push_back(i + 1);
    for (size_t k = 0; k < 4 && !naming.empty(); ++k) points.insert(naming[k * (naming.size() - 1) / 3]);
    for (size_t k = 0; points.size() < 8 && k < 8 && !calls.empty(); ++k)
        points.insert(1 + k * (calls.size() - 1) / 7);
    for (size_t k = 1; points.size() < 8 && k <= calls.size(); ++k) points.insert(k);
    return {points.begin(), points.end()};
}

} // namespace vxtest
