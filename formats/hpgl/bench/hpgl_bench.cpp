// A plot of 200,000 vectors, two rows, each side a whole process pinned to the same cores,
// the two taking turns; each prints ours / hp2xx and the peak memory. Not a test.
// - The scan pass (operation 2 of the page resource over the file: pages, format flags, no
//   elements) beside hp2xx's parse and plain re-emit of the same file.
// - The whole load: the resource, operation 2 over the file, operation 3, the layer drawn by
//   the element library into a 1-bit context at 150 dpi and written as a PBM, beside
//   hp2xx writing the PBM at 150 dpi.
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
#include "hpgl_draw.h"
#include "hpgl_dyna.h"
#include "vx/doc.h"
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
    OBJ_Object* storage = nullptr;
    void* context = HpglOpenPlot(path, &storage);
    if (!context) return 1;
    int pages = 0;
    for (int16_t index = -1; HpglDynaCallback(2, context, intptr_t(&index)) == 0;) pages++;
    HpglDynaCallback(1, context, 0);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    std::printf("%d page(s)\n", pages);
    return pages > 0 ? 0 : 1;
}

// The process of the whole load: the first page drawn at 150 dpi into dir/ours.pbm.
int DrawFile(const std::string& path, const std::string& dir) {
    SEL_SetINIFilename((dir + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    DOC_InstallObjectHooks();
    HpglUseHp2xxPlotArea();  // like output: the same plot area, so the same picture size
    return HpglDrawFirstPage(path, dir + "/ours.pbm", 150);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--scan") return ScanFile(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--draw") return DrawFile(argv[2], argv[3]);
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
    vxtest::PairedRuns whole;
    for (int i = 0; i < 7 && whole.ok; ++i) {
        const vxtest::ChildRun a = vxtest::RunChild(vxtest::Pinned(cores, {self, "--draw", plot, dir}));
        const vxtest::ChildRun b = vxtest::RunChild(vxtest::Pinned(
            cores, {"/usr/bin/hp2xx", "-q", "-m", "pbm", "-d", "150", "-f", dir + "/a.pbm", plot}));
        whole.Take(a, b);
    }
    // The fill row: filled polygons, wedges and rectangles under hatch and shading fills, and
    // labels, made of those instructions here.
    const std::string fills = dir + "/fills.hpgl";
    {
        std::ofstream f(fills);
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> at(0, 10000), size(50, 400);
        f << "IN;SP1;";
        const char* types[] = {"FT3,40,45;", "FT4,60,30;", "FT10,30;", "FT1;"};
        for (int i = 0; i < 50000; i++) {
            const int x = at(rng), y = at(rng), d = size(rng);
            f << types[i % 4] << "SP" << 1 + i % 6 << ";PU" << x << ',' << y << ';';
            switch (i % 3) {
            case 0: f << "PM0;PD" << x + d << ',' << y << ',' << x + d / 2 << ',' << y + d << ";PM2;FP;"; break;
            case 1: f << "WG" << d << ',' << (i * 7) % 360 << ",120;"; break;
            default: f << (i % 2 ? "RA" : "RR") << (i % 2 ? x + d : d) << ',' << (i % 2 ? y + d : d) << ';'; break;
            }
            if (i % 5 < 2) f << "PU" << x << ',' << y << ";LBlabel " << i << "\003";
        }
        f << "PG;";
    }
    vxtest::PairedRuns fillRuns;
    for (int i = 0; i < 3 && fillRuns.ok; ++i) {  // each side takes a minute or more
        const vxtest::ChildRun a = vxtest::RunChild(vxtest::Pinned(cores, {self, "--draw", fills, dir}));
        const vxtest::ChildRun b = vxtest::RunChild(vxtest::Pinned(
            cores, {"/usr/bin/hp2xx", "-q", "-m", "pbm", "-d", "150", "-f", dir + "/b.pbm", fills}));
        fillRuns.Take(a, b);
    }
    fs::remove_all(dir);
    std::printf("plot: %lld bytes\nscan pass vs hp2xx -m hpgl: %s (target 0.5)\n", (long long)st.st_size,
                runs.Line("hp2xx").c_str());
    std::printf("whole load at 150 dpi vs hp2xx -m pbm -d 150: %s (target 1.0)\n", whole.Line("hp2xx").c_str());
    std::printf("fills and labels at 150 dpi vs hp2xx -m pbm -d 150: %s (target 1.0)\n", fillRuns.Line("hp2xx").c_str());
    return runs.ok && whole.ok && fillRuns.ok ? 0 : 1;
}
