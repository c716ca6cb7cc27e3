// A case run in a child process, for what would end or grow the test program: the child's
// answer comes back through a pipe.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace psi_child {

// Runs f in a child and puts what it returns in *out; false when the child ended otherwise
// (a signal, an alarm, a failed write) or wrote no whole answer.
template <class T, class F>
bool run(F f, T* out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        const T o = f();
        _exit(::write(fds[1], &o, sizeof o) == ssize_t(sizeof o) ? 0 : 1);
    }
    close(fds[1]);
    const ssize_t got = ::read(fds[0], out, sizeof *out);
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == ssize_t(sizeof *out);
}

}  // namespace psi_child
