// The scan pass (operation 2 of the page resource over the file: pages, format flags, no
// elements) of a plot of 200,000 vectors beside hp2xx's parse and plain re-emit of the same
// file; both whole processes, pinned to the same cores and taking turns; prints ours / hp2xx.
// Not a test.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "../../../engine/core/testsupport/child_run.h"
#include "hpgl_dyna.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"

namespace fs = std::filesystem;

namespace {

// The process our side runs: the file's pages found as the core finds them.
int ScanFile(const std::string& path, const std::string& dir) {
    SEL_SetINIFilename((dir + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    FLR_FileSpec spec{};
    std::snprintf(spec.name, sizeof spec.name, "%s", fs::path(path).filename().c_str());
    std::snprintf(spec.folder, sizeof spec.folder, "%s", fs::path(path).parent_path().c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    void* context = storage ? HpglNewDynaContext(storage) : nullptr;
    if (!context) return 1;
    int pages = 0;
    for (int16_t index = -1; HpglDynaCallback(2, context, intptr_t(&index)) == 0;) pages++;
    HpglDynaCallback(1, context, 0);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    std::printf("%d page(s)\n", pages);
    return pages > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--scan") return ScanFile(argv[2], argv[3]);
    char tmpl[] = "/tmp/hpgl-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    {
        std::ofstream walk(dir + "/walk.txt");
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> step(-1.0, 1.0);
        double x = 0, y = 0;
        for (int i = 0; i <= 200000; i++) {
            walk << x << ' ' << y << '\n';
            x += step(rng);
            y += step(rng);
        }
    }
    const std::string plot = dir + "/plot.hpgl";
    if (std::system(("graph -T hpgl " + dir + "/walk.txt > " + plot).c_str()) != 0) {
        std::fprintf(stderr, "graph (plotutils) is needed\n");
        return 1;
    }
    // Its own path: under taskset, /proc/self/exe would name taskset.
    char exe[4096];
    const ssize_t got = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (got <= 0) return 1;
    const std::string self(exe, size_t(got));
    struct stat st {};
    ::stat(plot.c_str(), &st);
    vxtest::PairedRuns runs;
    const char* cores = vxtest::BenchCores("13,14");
    for (int i = 0; i < 7 && runs.ok; ++i) {
        const vxtest::ChildRun a = vxtest::RunChild(vxtest::Pinned(cores, {self, "--scan", plot, dir}));
        const vxtest::ChildRun b = vxtest::RunChild(
            vxtest::Pinned(cores, {"/usr/bin/hp2xx", "-q", "-m", "hpgl", "-f", dir + "/out.hpgl", plot}));
        runs.Take(a, b);
    }
    fs::remove_all(dir);
    std::printf("plot: %lld bytes\nscan pass vs hp2xx -m hpgl: %s (target 0.5)\n", (long long)st.st_size,
                runs.Line("hp2xx").c_str());
    return runs.ok ? 0 : 1;
}
