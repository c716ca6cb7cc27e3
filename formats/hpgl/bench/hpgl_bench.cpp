// A plot of 200,000 vectors, two rows, each side a whole process pinned to the same cores,
// the two taking turns; each prints ours / hp2xx and the peak memory. Not a test.
// - The scan pass (operation 2 of the page resource over the file: pages, format flags, no
//   elements) beside hp2xx's parse and plain re-emit of the same file.
// - The whole load: the resource, operation 2 over the file, operation 3, the layer drawn by
//   the element library into a 1-bit context at 150 dpi and written as a PBM, beside
//   hp2xx writing the PBM at 150 dpi.
// - The raster row: an A4 page at 600 dpi as printer raster (PackBits and delta rows) loaded
//   into a paste, beside pbmtolj writing that raster from the page.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../../../engine/core/testsupport/child_run.h"
#include "../tests/hpgl_memory.h"
#include "os/folders.h"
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

// The process of the raster row: the raster block loaded; its pastes counted.
int LoadRaster(const std::string& path) {
    os::folders::SetEngine(VX_ENGINE_DIR);
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HpglParsed p(data);
    int pastes = 0;
    for (EEL_OBJECT* e : p.Elements()) pastes += EGF_GetObjectClass(e) == EEL_CLASS_PASTE && e->u.paste.raster;
    return pastes == 1 ? 0 : 1;
}

// The raster row for one pbmtolj option.
std::string RasterRow(const std::string& self, const char* cores, const std::string& dir, const std::string& option) {
    const std::string page = dir + "/a4.pbm", rtl = dir + "/a4" + option + ".rtl";
    if (std::system(("{ printf 'IN;\\033%%1A'; pbmtolj " + option + " -resolution 600 " + page + "; printf '\\033%%0B'; } > " + rtl).c_str()) != 0)
        return "pbmtolj failed";
    vxtest::PairedRuns runs;
    for (int i = 0; i < 5 && runs.ok; ++i) {
        const vxtest::ChildRun a = vxtest::RunChild(vxtest::Pinned(cores, {self, "--raster", rtl}));
        const vxtest::ChildRun b = vxtest::RunChild(
            vxtest::Pinned(cores, {"/bin/sh", "-c", "pbmtolj " + option + " -resolution 600 " + page + " > " + dir + "/peer.rtl"}));
        runs.Take(a, b);
    }
    return runs.Line("pbmtolj");
}

// The fill row's plot: filled polygons, wedges and rectangles under hatch and shading fills,
// and labels, made of those instructions here. The rectangles are given as RA: hp2xx's time on
// RR grows faster than the square of their count (400 take it about a minute, the same 400 as
// RA a fifth of a second), which left the row unmeasurable.
void MakeFillPlot(const std::string& fills, int count) {
    std::ofstream f(fills);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> at(0, 10000), size(50, 400);
    f << "IN;SP1;";
    const char* types[] = {"FT3,40,45;", "FT4,60,30;", "FT10,30;", "FT1;"};
    for (int i = 0; i < count; i++) {
        const int x = at(rng), y = at(rng), d = size(rng);
        f << types[i % 4] << "SP" << 1 + i % 6 << ";PU" << x << ',' << y << ';';
        switch (i % 3) {
        case 0: f << "PM0;PD" << x + d << ',' << y << ',' << x + d / 2 << ',' << y + d << ";PM2;FP;"; break;
        case 1: f << "WG" << d << ',' << (i * 7) % 360 << ",120;"; break;
        default: f << "RA" << x + d << ',' << y + d << ';'; break;
        }
        if (i % 5 < 2) f << "PU" << x << ',' << y << ";LBlabel " << i << "\003";
    }
    f << "PG;";
}

// The fill row alone, for a plot of count shapes: each run's seconds are printed as they come,
// since hp2xx's side may take many minutes.
std::string FillRow(const std::string& self, const char* cores, const std::string& dir, int count, int turns, bool* ok) {
    const std::string fills = dir + "/fills.hpgl";
    MakeFillPlot(fills, count);
    vxtest::PairedRuns fillRuns;
    for (int i = 0; i < turns && fillRuns.ok; ++i) {
        const vxtest::ChildRun a = vxtest::RunChild(vxtest::Pinned(cores, {self, "--draw", fills, dir}));
        const vxtest::ChildRun b = vxtest::RunChild(vxtest::Pinned(
            cores, {"/usr/bin/hp2xx", "-q", "-m", "pbm", "-d", "150", "-f", dir + "/b.pbm", fills}));
        fillRuns.Take(a, b);
        std::printf("  %d shapes, turn %d: ours %.3f s, hp2xx %.3f s\n", count, i + 1, a.seconds, b.seconds);
        std::fflush(stdout);
    }
    *ok = fillRuns.ok;
    return fillRuns.Line("hp2xx");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--raster") return LoadRaster(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "--scan") return ScanFile(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--draw") return DrawFile(argv[2], argv[3]);
    char tmpl[] = "/tmp/hpgl-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    char exe0[4096];
    const ssize_t got0 = ::readlink("/proc/self/exe", exe0, sizeof exe0 - 1);
    if (got0 <= 0) return 1;
    {
        std::ofstream ps(dir + "/a4.ps");
        ps << "%!PS\n/Times-Roman findfont 11 scalefont setfont\n"
              "0 1 60 { /i exch def 60 780 i 12 mul sub moveto (Raster rows of a printed page, line by line, to be read back.) show } for\n"
              "4 setlinewidth 60 60 moveto 540 780 lineto stroke 300 400 150 0 360 arc stroke showpage\n";
    }
    // "--fills-only [turns [count...]]": the fill row alone, 3 turns by default, for each count
    // of shapes (50,000 by default).
    if (argc >= 2 && std::string(argv[1]) == "--fills-only") {
        const std::string self0(exe0, size_t(got0));
        const char* cores0 = vxtest::BenchCores("13,14");
        std::vector<int> counts;
        const int turns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
        for (int k = 3; k < argc; ++k) counts.push_back(std::atoi(argv[k]));
        if (counts.empty()) counts.push_back(50000);
        bool ok = true;
        for (const int count : counts) {
            if (count <= 0) continue;
            bool rowOk = false;
            const std::string line = FillRow(self0, cores0, dir, count, turns, &rowOk);
            std::printf("fills and labels (%d shapes) at 150 dpi vs hp2xx -m pbm -d 150: %s (target 1.0)\n", count, line.c_str());
            ok = ok && rowOk;
        }
        fs::remove_all(dir);
        return ok ? 0 : 1;
    }
    const bool rasterOnly = argc == 2 && std::string(argv[1]) == "--raster-only";
    std::string packbits = "gs failed", delta = "gs failed";
    if (std::system(("gs -q -dBATCH -dNOPAUSE -sDEVICE=pbmraw -sPAPERSIZE=a4 -r600 -sOutputFile=" + dir + "/a4.pbm " + dir + "/a4.ps").c_str()) == 0) {
        const std::string self0(exe0, size_t(got0));
        const char* cores0 = vxtest::BenchCores("13,14");
        packbits = RasterRow(self0, cores0, dir, "-packbits");
        delta = RasterRow(self0, cores0, dir, "-delta");
    }
    std::printf("raster A4 600 dpi, pbmtolj -packbits: %s (target 1.0)\n", packbits.c_str());
    std::printf("raster A4 600 dpi, pbmtolj -delta: %s (target 1.0)\n", delta.c_str());
    if (rasterOnly) {
        fs::remove_all(dir);
        return 0;
    }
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
    bool fillsOk = false;
    const std::string fillLine = FillRow(self, cores, dir, 50000, 3, &fillsOk);  // each side takes a minute or more
    fs::remove_all(dir);
    std::printf("plot: %lld bytes\nscan pass vs hp2xx -m hpgl: %s (target 0.5)\n", (long long)st.st_size,
                runs.Line("hp2xx").c_str());
    std::printf("whole load at 150 dpi vs hp2xx -m pbm -d 150: %s (target 1.0)\n", whole.Line("hp2xx").c_str());
    std::printf("fills and labels at 150 dpi vs hp2xx -m pbm -d 150: %s (target 1.0)\n", fillLine.c_str());
    return runs.ok && whole.ok && fillsOk ? 0 : 1;
}
