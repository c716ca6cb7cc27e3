// PostScript documents opened and loaded page by page beside Ghostscript on the same files, in
// one run, every side a whole process: our elements (this program again with --load) against
// gs -sDEVICE=bbox, our elements drawn by psi-render at 100 dpi (one process for all pages, as
// gs) against gs -sDEVICE=pgmraw -r100. The files: the tiger drawing (Inkscape's example
// through pdftops), a long man page through groff and pstoedit's eschertr.ps, made in a
// temporary folder. Prints each time, ours / peer and each side's peak resident memory.
// Then a 28-page document set by plain TeX and dvips (its Computer Modern Type 1 fonts in the
// file) drawn at 100 dpi into PPM files, psi-render against gs -sDEVICE=ppmraw -r100, both
// pinned to the same cores (VX_BENCH_CORES) and taking turns, five pairs (VX_BENCH_ROUNDS):
// the median and range of the paired ratios and each side's peak. Usage: psi_bench [--dvips]
// (that document alone).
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

// 28 pages of running text in three faces and a formula, through tex and dvips.
bool makeDvipsDocument(const std::string& dir) {
    std::FILE* f = std::fopen((dir + "/doc.tex").c_str(), "w");
    if (!f) return false;
    std::fputs("\\parindent=1em\n"
               "\\def\\para{The glyphs of a document set by \\TeX\\ are drawn from the Type 1 programs that "
               "dvips puts into the file, {\\it each program run for every glyph shown} unless the built glyphs "
               "are kept, {\\bf once for each size and matrix}. Numbers 0123456789, signs (like these), "
               "``quotes'' --- and dashes; $x^2+y^2=z^2$. }\n"
               "\\count255=0 \\loop\\ifnum\\count255<245 \\advance\\count255 by 1 \\para\\para\\endgraf\\repeat\n"
               "\\bye\n",
               f);
    std::fclose(f);
    return sh("cd '" + dir + "' && tex -interaction=batchmode doc.tex >/dev/null 2>&1 && dvips -q -o doc.ps doc.dvi >/dev/null 2>&1") == 0;
}

void dvipsDocument(const std::string& dir, const std::string& render) {
    if (!makeDvipsDocument(dir)) {
        std::printf("tex or dvips is missing or failed: no dvips document\n");
        return;
    }
    const char* r = std::getenv("VX_BENCH_ROUNDS");
    const int rounds = r && std::atoi(r) > 0 ? std::atoi(r) : 5;
    const char* cores = vxtest::BenchCores("13,14");
    const std::string f = dir + "/doc.ps", out = dir + "/dvips";
    vxtest::PairedRuns gs;
    for (int i = 0; i < rounds && gs.ok; ++i) {
        sh("rm -rf '" + out + "' && mkdir '" + out + "'");
        const vxtest::ChildRun a = vxtest::RunChild(vxtest::Pinned(cores, {render, f, "0", "-r", "100", "-c", out + "/o%d.ppm"}));
        sh("rm -rf '" + out + "' && mkdir '" + out + "'");
        const vxtest::ChildRun b = vxtest::RunChild(vxtest::Pinned(
            cores, {"/usr/bin/gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r100",
                    "-sOutputFile=" + out + "/g%03d.ppm", f}));
        gs.Take(a, b);
    }
    std::printf("doc.ps (dvips, 28 pages): %s (target 1.0)\n", gs.Line("gs").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--load") return loadAll(argv[2]) > 0 ? 0 : 1;
    const std::string dir = vxtest::BenchFolder("psi_bench_");
    if (dir.empty()) return 1;
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    if (argc == 2 && std::string(argv[1]) == "--dvips") {
        dvipsDocument(dir, render);
        fs::remove_all(dir);
        return 0;
    }
    std::vector<std::string> files;
    const std::string tiger = dir + "/tiger.ps";
    if (sh("inkscape --export-type=pdf --export-filename=" + dir + "/tiger.pdf /usr/share/inkscape/examples/tiger.svgz >/dev/null 2>&1") == 0 &&
        sh("pdftops " + dir + "/tiger.pdf " + tiger + " >/dev/null 2>&1") == 0)
        files.push_back(tiger);
    const std::string man = dir + "/bash.ps";
    if (sh("zcat /usr/share/man/man1/bash.1.gz 2>/dev/null | groff -Tps -man > " + man + " 2>/dev/null") == 0 && fs::file_size(man) > 0)
        files.push_back(man);
    if (fs::exists("/usr/share/doc/pstoedit/examples/eschertr.ps")) files.push_back("/usr/share/doc/pstoedit/examples/eschertr.ps");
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
    dvipsDocument(dir, render);
    fs::remove_all(dir);
    return 0;
}
