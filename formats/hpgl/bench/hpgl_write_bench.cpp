// The plot writer beside hp2xx, not a test: the 200,000-vector page of hpgl_bench (a random
// walk drawn by plotutils' graph), each side a whole process pinned to the same cores, the two
// taking turns. Ours opens the plot, loads its page through the page resource and writes it
// with the core's HPGL_WriteFile to a file; hp2xx reads the same plot and writes HP-GL
// (hp2xx -q -m hpgl). Prints ours / hp2xx, the peak memory and both output sizes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../../engine/core/testsupport/child_run.h"
#include "hpgl_draw.h"
#include "os/folders.h"
#include "vx/msg.h"
#include "vx/sel.h"
#include "vx/stubs.h"

namespace {

int WriteFile(const std::string& plot, const std::string& out, const std::string& dir) {
    os::folders::SetEngine(VX_ENGINE_DIR);
    SEL_SetINIFilename((dir + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    DOC_InstallObjectHooks();
    // The core's stub, as the write hub calls it.
    const int32_t r = HpglWriteFirstPage(plot, out, [](OBJ_Object* layer, OBJ_Object* file) { return HPGL_WriteFile(layer, file); });
    return r == 0 || r == 0x8000 ? 0 : 1;
}

long long Size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--write") return WriteFile(argv[2], argv[3], argv[4]);
    char tmpl[] = "/tmp/hpgl-write-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    const std::string plot = dir + "/plot.hpgl";
    if (!HpglMakeWalkPlot(dir, plot)) {
        std::fprintf(stderr, "graph (plotutils) is needed\n");
        return 1;
    }
    // Its own path: under taskset, /proc/self/exe would name taskset.
    char exe[4096];
    const ssize_t got = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (got <= 0) return 1;
    const std::string self(exe, size_t(got));
    const char* cores = vxtest::BenchCores("13,14");
    vxtest::PairedRuns runs;
    for (int i = 0; i < 7 && runs.ok; ++i) {
        const vxtest::ChildRun a = vxtest::RunChild(vxtest::Pinned(cores, {self, "--write", plot, dir + "/ours.hpgl", dir}));
        const vxtest::ChildRun b = vxtest::RunChild(
            vxtest::Pinned(cores, {"/usr/bin/hp2xx", "-q", "-m", "hpgl", "-f", dir + "/out.hpgl", plot}));
        runs.Take(a, b);
    }
    std::printf("plot: %lld bytes; written by us: %lld bytes, by hp2xx: %lld bytes\n", Size(plot), Size(dir + "/ours.hpgl"),
                Size(dir + "/out.hpgl"));
    std::printf("load and HPGL_WriteFile vs hp2xx -m hpgl: %s (target 1.0)\n", runs.Line("hp2xx").c_str());
    std::filesystem::remove_all(dir);
    return runs.ok ? 0 : 1;
}
