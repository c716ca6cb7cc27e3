// A program run as a whole process for a benchmark, its output thrown away: its wall time and
// its own peak resident memory (from wait4, so neither the bench's nor another child's).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace vxtest {

struct ChildRun {
    double seconds = -1;  // -1: it could not run or did not exit 0
    long peakKb = 0;
};

inline ChildRun RunChild(const std::vector<std::string>& argv) {
    ChildRun r;
    if (argv.empty()) return r;
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
        std::vector<char*> a;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        execvp(a[0], a.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return r;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.peakKb = ru.ru_maxrss;
    }
    return r;
}

// The fastest of several runs of one side and the largest peak among them; not ok when one
// run failed.
struct BestRun {
    double seconds = 1e9;
    long kb = 0;
    bool ok = true;
    void Take(const ChildRun& r) {
        if (r.seconds < 0) ok = false;
        if (r.seconds < seconds) seconds = r.seconds;
        if (r.peakKb > kb) kb = r.peakKb;
    }
};

}  // namespace vxtest
