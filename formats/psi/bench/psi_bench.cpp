// PostScript documents opened and loaded page by page beside Ghostscript on the same files, in
// one run, every side a whole process: our elements (this program again with --load) against
// gs -sDEVICE=bbox, our elements drawn by psi-render at 100 dpi (one process for all pages, as
// gs) against gs -sDEVICE=pgmraw -r100. The files: the tiger drawing (Inkscape's example
// through pdftops), a long man page through groff and pstoedit's eschertr.ps, made in a
// temporary folder. Prints each time, ours / peer and each side's peak resident memory.
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../engine/core/testsupport/child_run.h"
#include "temp_dir.h"
#include "psidyna.h"

namespace fs = std::filesystem;

namespace {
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--load") return loadAll(argv[2]) > 0 ? 0 : 1;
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
    std::printf("%-12s %10s %10s %7s %12s %12s %7s   peak KB: ours, bbox, ours+draw, pgmraw\n", "file", "ours s",
                "bbox s", "ratio", "ours+draw s", "pgmraw s", "ratio");
    for (const std::string& f : files) {
        const std::string name = fs::path(f).filename().string();
        const vxtest::ChildRun ours = vxtest::RunChild({"/proc/self/exe", "--load", f});
        const vxtest::ChildRun bbox = vxtest::RunChild({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=bbox", f});
        const vxtest::ChildRun drawn = vxtest::RunChild({render, f, "0", "-r", "100", dir + "/page%d.pgm"});
        const vxtest::ChildRun raster = vxtest::RunChild({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pgmraw",
                                                          "-r100", "-sOutputFile=" + dir + "/gs%03d.pgm", f});
        std::printf("%-12s %10.3f %10.3f %7.2f %12.3f %12.3f %7.2f   %ld %ld %ld %ld\n", name.c_str(), ours.seconds,
                    bbox.seconds, ours.seconds / bbox.seconds, drawn.seconds, raster.seconds,
                    drawn.seconds / raster.seconds, ours.peakKb, bbox.peakKb, drawn.peakKb, raster.peakKb);
    }
    fs::remove_all(dir);
    return 0;
}
