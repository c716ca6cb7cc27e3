// What the document benchmarks share: the engine start-up, a clock, the resident memory, shell commands and
// the multi-page G4 file they run on.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "os/folders.h"
#include "vx/hel.h"
#include "vx/msg.h"

namespace docbench {

inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline long ResidentKB() {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The peak resident size starts again from the present one, so that a peak read after an
// operation is the operation's own (the rise over what was resident before it).
inline void ResetPeak() {
    if (FILE* f = fopen("/proc/self/clear_refs", "w")) {
        fputs("5", f);
        fclose(f);
    }
}

inline long PeakKB() {
    long kb = 0;
    if (FILE* f = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, f))
            if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
        fclose(f);
    }
    return kb;
}

inline int Run(const std::string& cmd) { return system(cmd.c_str()); }

// A program run with these arguments and no shell, its output into `out` when given and its
// errors dropped: its exit status, or -1 when it did not exit.
inline int RunArgs(const std::vector<std::string>& argv, const std::string& out = "") {
    pid_t pid = fork();
    if (pid == 0) {
        if (!out.empty() && !freopen(out.c_str(), "wb", stdout)) _exit(126);
        if (!freopen("/dev/null", "w", stderr)) _exit(126);
        std::vector<char*> a;
        for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        execvp(a[0], a.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The fastest of three runs of the program, in seconds; 0 when a run fails.
inline double BestOfThree(const std::vector<std::string>& argv) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        if (RunArgs(argv) != 0) return 0;
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (t < best) best = t;
    }
    return best;
}

// A bench's work folder, removed with its files on every way out.
struct RemoveAtExit {
    std::string dir;
    explicit RemoveAtExit(std::string d) : dir(std::move(d)) {}
    RemoveAtExit(const RemoveAtExit&) = delete;
    RemoveAtExit& operator=(const RemoveAtExit&) = delete;
    ~RemoveAtExit() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// One page drawn by convert from `page` (its size, background and drawing), made G4 at
// dpi, repeated `copies` times by tiffcp into out.
inline bool RepeatG4Page(const std::string& dir, const std::string& out, const std::string& page, int dpi,
                         int copies) {
    std::string pbm = dir + "/page.pbm", one = dir + "/page.tif";
    if (Run("mkdir -p " + dir) != 0 || Run("convert " + page + " -monochrome " + pbm) != 0 ||
        Run("convert " + pbm + " -units PixelsPerInch -density " + std::to_string(dpi) + " -compress Group4 " + one) !=
            0)
        return false;
    std::string list;
    for (int i = 0; i < copies; i++) list += " " + one;
    return Run("tiffcp" + list + " " + out) == 0;
}

// The engine started quietly with its plug-ins found beside the program, by absolute path.
inline void StartEngine(int argc, char** argv) {
    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string exe = n > 0 ? std::string(self, size_t(n)) : std::string(argc > 0 ? argv[0] : ".");
    os::folders::SetEngine(exe.substr(0, exe.rfind('/')));
    MSG_Login(nullptr, MSG_MODE_QUIET);
    HEL_OpenHeaderLib();
}

} // namespace docbench
