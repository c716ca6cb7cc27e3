// Whether a process of the user still runs, for the runtime folder's entries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace os::detail {

// A process that has ended but not been reaped still answers kill(): its state says so.
inline bool ProcessAlive(uint32_t pid) {
    if (!pid || pid > 0x7FFFFFFFu || kill(pid_t(pid), 0) != 0) return false;
    char path[32], stat[128] = {};
    snprintf(path, sizeof path, "/proc/%u/stat", unsigned(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    const ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    const char* end = n > 0 ? strrchr(stat, ')') : nullptr;
    return !(end && end[1] == ' ' && (end[2] == 'Z' || end[2] == 'X'));
}

} // namespace os::detail
