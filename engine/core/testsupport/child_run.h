// A program run as a whole process for a benchmark, its output thrown away: its wall time, its
// processor time and its own peak resident memory (from wait4, so neither the bench's nor
// another child's).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace vxtest {

struct ChildRun {
    double seconds = -1;  // -1: it could not run or did not exit 0
    long peakKb = 0;
    double cpuSeconds = -1;  // user and system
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
        r.cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
    }
    return r;
}

// The fastest of several runs of one side and the largest peak among them; not ok when one
// run failed.
struct BestRun {
    double seconds = 1e9, cpuSeconds = 1e9;
    long kb = 0;
    bool ok = true;
    void Take(const ChildRun& r) {
        if (r.seconds < 0) ok = false;
        if (r.seconds < seconds) seconds = r.seconds;
        if (r.cpuSeconds >= 0 && r.cpuSeconds < cpuSeconds) cpuSeconds = r.cpuSeconds;
        if (r.peakKb > kb) kb = r.peakKb;
    }
};

}  // namespace vxtest

namespace vxtest {

// Both sides pinned to the same cores (taskset execs the program, so wait4 still sees its own
// peak), run in turns: the medians of each side, the median and range of the paired ratios
// ours / peer, and each side's largest peak.
// The cores the benches pin both sides to: VX_BENCH_CORES when set (a taskset list), so that
// a run can take cores a busy machine leaves free; else the given ones.
inline const char* BenchCores(const char* fallback) {
    const char* e = std::getenv("VX_BENCH_CORES");
    return e && *e ? e : fallback;
}

// A fresh folder for a bench's inputs and outputs, in memory (/dev/shm) when the machine has
// one: our tools sync each page they write and the peers do not, and on a memory file system
// neither side's sync or write-back is timed, so both write alike. Else under /tmp.
inline std::string BenchFolder(const char* prefix) {
    for (const char* base : {"/dev/shm", "/tmp"}) {
        if (::access(base, W_OK | X_OK) != 0) continue;
        std::string t = std::string(base) + "/" + prefix + "XXXXXX";
        if (::mkdtemp(t.data())) return t;
    }
    return std::string();
}

inline std::vector<std::string> Pinned(const char* cores, std::vector<std::string> argv) {
    if (::access("/usr/bin/taskset", X_OK) != 0) return argv;
    argv.insert(argv.begin(), {"/usr/bin/taskset", "-c", cores});
    return argv;
}

struct PairedRuns {
    std::vector<double> ours, peer, ratios;
    // The same in processor time, user and system.
    std::vector<double> oursCpu, peerCpu, cpuRatios;
    long oursKb = 0, peerKb = 0;
    bool ok = true;
    void Take(const ChildRun& a, const ChildRun& b) {
        if (a.seconds < 0 || b.seconds < 0) {
            ok = false;
            return;
        }
        ours.push_back(a.seconds), peer.push_back(b.seconds), ratios.push_back(a.seconds / b.seconds);
        if (a.cpuSeconds > 0 && b.cpuSeconds > 0)
            oursCpu.push_back(a.cpuSeconds), peerCpu.push_back(b.cpuSeconds), cpuRatios.push_back(a.cpuSeconds / b.cpuSeconds);
        if (a.peakKb > oursKb) oursKb = a.peakKb;
        if (b.peakKb > peerKb) peerKb = b.peakKb;
    }
    static double Median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    // "ours 0.0123 s (4567 KB), <peer> 0.0234 s (3456 KB), ours / <peer> 0.53 (0.47-0.61)"
    std::string Line(const char* peerName) const {
        if (!ok || ratios.empty()) return std::string("a side failed");
        char b[256];
        std::snprintf(b, sizeof b, "ours %.4f s (%ld KB), %s %.4f s (%ld KB), ours / %s %.2f (%.2f-%.2f), memory %.2f",
                      Median(ours), oursKb, peerName, Median(peer), peerKb, peerName, Median(ratios),
                      *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                      peerKb ? double(oursKb) / double(peerKb) : 0.0);
        return b;
    }
};

// A timed step run in a forked child of the bench: the time and count it reports through a pipe,
// its peak resident memory from the wait (so one side's memory never counts for the other).
struct CountedRun {
    double seconds = -1;
    double peakMb = 0;
    long count = 0;
};

inline CountedRun RunCountedInChild(const std::function<double(long* count)>& timed) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fd[0]);
        long count = 0;
        const double t = timed(&count);
        const double out[2] = {t, double(count)};
        if (write(fd[1], out, sizeof out) != sizeof out) _exit(1);
        _exit(0);
    }
    close(fd[1]);
    CountedRun run;
    double in[2] = {-1, 0};
    if (read(fd[0], in, sizeof in) == sizeof in) run.seconds = in[0], run.count = long(in[1]);
    close(fd[0]);
    int status = 0;
    struct rusage u {};
    if (child > 0) wait4(child, &status, 0, &u);
    run.peakMb = u.ru_maxrss / 1024.0;
    return run;
}

}  // namespace vxtest
