// This process's id, asked of the kernel once: getpid is a system call each time, and the
// id changes only in a forked child, which asks again.
#pragma once

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace os::detail {

inline std::atomic<pid_t> g_selfPid{0};

inline void ForgetSelfPid() { g_selfPid.store(0, std::memory_order_relaxed); }

inline pid_t SelfPid() {
    static const bool hooked = pthread_atfork(nullptr, nullptr, ForgetSelfPid) == 0;
    (void)hooked;
    pid_t pid = g_selfPid.load(std::memory_order_relaxed);
    if (!pid) g_selfPid.store(pid = getpid(), std::memory_order_relaxed);
    return pid;
}

} // namespace os::detail
