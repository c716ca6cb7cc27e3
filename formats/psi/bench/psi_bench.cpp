// PostScript documents opened and loaded page by page beside Ghostscript on the same files, in
// one run: our elements against gs -sDEVICE=bbox, our elements drawn by psi-render at 100 dpi
// (one process for all pages, as gs) against gs -sDEVICE=pgmraw -r100. The files: the tiger drawing (Inkscape's example through
// pdftops), a long man page through groff and pstoedit's eschertr.ps, made in a temporary
// folder. Prints each time, ours / peer and the peak resident memory.
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../engine/core/testsupport/temp_dir.h"
#include "psidyna.h"

namespace fs = std::filesystem;

namespace {
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

int sh(const std::string& cmd) { return std::system(cmd.c_str()); }

// Our open and the load of every page; the page count.
int32_t loadAll(const std::string& path) {
    const size_t slash = path.rfind('/');
    FLR_FileSpec spec{};
    std::snprintf(spec.folder, sizeof spec.folder, "%s", path.substr(0, slash).c_str());
    std::snprintf(spec.name, sizeof spec.name, "%s", path.substr(slash + 1).c_str());
    PsiDocument* d = psi_CreateDocument(&spec, 1200);
    if (!d) return 0;
    const int32_t n = d->pageCount;
    for (int32_t p = 0; p < n; ++p) {
        PsiPageRequest r{p, nullptr, nullptr};
        psi_PageCallback(3, d, reinterpret_cast<intptr_t>(&r));
    }
    psi_PageCallback(1, d, 0);
    return n;
}

long childPeakKb() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_maxrss;
}
long selfPeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
}  // namespace

int main() {
    const std::string dir = vxtest::MakeTempDir("psi_bench_");
    if (dir.empty()) return 1;
    std::vector<std::string> files;
    const std::string tiger = dir + "/tiger.ps";
    if (sh("inkscape --export-type=pdf --export-filename=" + dir + "/tiger.pdf /usr/share/inkscape/examples/tiger.svgz >/dev/null 2>&1") == 0 &&
        sh("pdftops " + dir + "/tiger.pdf " + tiger + " >/dev/null 2>&1") == 0)
        files.push_back(tiger);
    const std::string man = dir + "/bash.ps";
    if (sh("zcat /usr/share/man/man1/bash.1.gz 2>/dev/null | groff -Tps -man > " + man + " 2>/dev/null") == 0 && fs::file_size(man) > 0)
        files.push_back(man);
    if (fs::exists("/usr/share/doc/pstoedit/examples/eschertr.ps")) files.push_back("/usr/share/doc/pstoedit/examples/eschertr.ps");
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    std::printf("%-12s %6s %10s %10s %7s %12s %12s %7s\n", "file", "pages", "ours s", "bbox s", "ratio", "ours+draw s",
                "pgmraw s", "ratio");
    for (const std::string& f : files) {
        const std::string name = fs::path(f).filename().string();
        double t = now();
        const int32_t pages = loadAll(f);
        const double ours = now() - t;
        t = now();
        sh("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=bbox '" + f + "' >/dev/null 2>&1");
        const double bbox = now() - t;
        t = now();
        sh(render + " '" + f + "' 0 -r 100 " + dir + "/page%d.pgm >/dev/null 2>&1");
        const double drawn = now() - t;
        t = now();
        sh("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pgmraw -r100 -sOutputFile=" + dir + "/gs%03d.pgm '" + f + "' >/dev/null 2>&1");
        const double raster = now() - t;
        std::printf("%-12s %6d %10.3f %10.3f %7.2f %12.3f %12.3f %7.2f\n", name.c_str(), pages, ours, bbox, ours / bbox,
                    drawn, raster, drawn / raster);
    }
    std::printf("peak resident memory: ours %ld KB, peers and psi-render %ld KB\n", selfPeakKb(), childPeakKb());
    fs::remove_all(dir);
    return 0;
}
