// PDF pages loaded and drawn at 100 dpi beside mutool draw and pdftoppm on the same pages, in
// one run: Inkscape's tiger, the libtasn1 manual and GS9_Color_Management.pdf (the two
// manuals fetched with apt-get download). Every side is a whole process: ours psi-render (all
// pages into PGM files) and this program again with --elements (the pages' elements only),
// theirs mutool draw and pdftoppm into PGM files; fastest of three, peak memory of each.
// Prints the times, ours / mutool and ours / pdftoppm. First, a page of text set by pdfTeX
// (Computer Modern Type 1 fonts embedded, made here) drawn the same way by psi-render and
// mutool, both pinned to the same cores (VX_BENCH_CORES) and taking turns, eleven pairs
// (VX_BENCH_ROUNDS): the median and range of the paired ratios and each side's peak; then the
// same page empty, in the same rounds, and what the text alone costs each side (the
// difference of the two pages' medians).
// Usage: pdf_bench [--text] (the text page alone).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../../engine/core/testsupport/child_run.h"
#include "os/folders.h"
#include "pdfdyna.h"
#include "vx/doc.h"

namespace {
int elementsOnly(const char* path) {
    FLR_FileSpec spec{};
    const std::string p = path;
    const size_t slash = p.rfind('/');
    std::snprintf(spec.folder, sizeof spec.folder, "%s", slash == std::string::npos ? "." : p.substr(0, slash).c_str());
    std::snprintf(spec.name, sizeof spec.name, "%s", slash == std::string::npos ? path : p.substr(slash + 1).c_str());
    DOC_InstallObjectHooks();
    PdfDocument* d = pdf_CreateDocument(&spec, 100);
    if (!d) return 1;
    int32_t loaded = 0;
    for (int32_t n = 0; n < d->pageCount; ++n) {
        PsiPageRequest r{n, nullptr, nullptr};
        if (pdf_PageCallback(3, d, reinterpret_cast<intptr_t>(&r)) == 0) ++loaded;
        pdf_PageCallback(4, d, n);
    }
    pdf_PageCallback(1, d, 0);
    std::printf("Pages: %d\n", loaded);
    return loaded > 0 ? 0 : 1;
}

using Best = vxtest::BestRun;
void take(Best& b, const vxtest::ChildRun& r) { b.Take(r); }

// A page of running text in two sizes and three faces, as a paper's page is set, and an empty page.
bool makeTextPage(const std::string& d) {
    std::FILE* f = std::fopen((d + "/text.tex").c_str(), "w");
    if (!f) return false;
    std::fputs("\\hsize=6.5in \\vsize=9in \\parindent=1em\n"
               "\\def\\para{The page tree of a long document is walked as far as the page asked for, and the "
               "glyphs of its fonts are drawn from {\\it programs embedded in the file}, each {\\bf once for "
               "every size} it is shown at. Numbers 0123456789 and signs (like these), ``quotes'' --- and dashes. }\n"
               "\\centerline{\\bf A Page of Text}\\bigskip\n"
               "\\count255=0 \\loop\\ifnum\\count255<9 \\advance\\count255 by 1 \\para\\para\\endgraf\\repeat\n"
               "{\\sevenrm \\para\\para}\\par\\bye\n",
               f);
    std::fclose(f);
    if (std::system(("cd '" + d + "' && pdftex -interaction=batchmode text.tex >/dev/null 2>&1").c_str()) != 0) return false;
    // The same page with nothing on it, from the same program: what any page costs each side.
    f = std::fopen((d + "/empty.tex").c_str(), "w");
    if (!f) return false;
    std::fputs("\\shipout\\hbox{}\\end\n", f);
    std::fclose(f);
    return std::system(("cd '" + d + "' && pdftex -interaction=batchmode empty.tex >/dev/null 2>&1").c_str()) == 0;
}

void textPage(const std::string& d, const std::string& render) {
    if (::access("/usr/bin/pdftex", X_OK) != 0 || !makeTextPage(d)) {
        std::printf("pdftex is missing or failed: no text page\n");
        return;
    }
    const char* r = std::getenv("VX_BENCH_ROUNDS");
    const int rounds = r && std::atoi(r) > 0 ? std::atoi(r) : 11;
    const std::string out = d + "/text";
    const char* cores = vxtest::BenchCores("13,14");
    // Each round draws the text page then the empty one, each side in turn.
    vxtest::PairedRuns mutool, empty;
    auto pair = [&](const std::string& f, vxtest::PairedRuns& runs) {
        std::system(("rm -rf " + out + " && mkdir " + out).c_str());
        const vxtest::ChildRun a = vxtest::RunChild(vxtest::Pinned(cores, {render, f, "0", "-r", "100", out + "/o%d.pgm"}));
        std::system(("rm -rf " + out + " && mkdir " + out).c_str());
        const vxtest::ChildRun b = vxtest::RunChild(
            vxtest::Pinned(cores, {"/usr/bin/mutool", "draw", "-q", "-r", "100", "-c", "gray", "-o", out + "/m%d.pgm", f}));
        runs.Take(a, b);
    };
    for (int i = 0; i < rounds && mutool.ok && empty.ok; ++i) {
        pair(d + "/text.pdf", mutool);
        pair(d + "/empty.pdf", empty);
    }
    std::printf("text.pdf (pdfTeX, one page): %s (target 1.0)\n", mutool.Line("mutool").c_str());
    std::printf("empty.pdf (pdfTeX, the same page empty): %s\n", empty.Line("mutool").c_str());
    if (!mutool.ok || !empty.ok) return;
    // What the text itself costs each side: the medians' differences.
    using P = vxtest::PairedRuns;
    const double ours = P::Median(mutool.ours) - P::Median(empty.ours), theirs = P::Median(mutool.peer) - P::Median(empty.peer);
    std::printf("the text alone (text page less empty page): ours %.4f s, mutool %.4f s, ours / mutool %.2f\n", ours, theirs,
                theirs > 0 ? ours / theirs : 0.0);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--elements") == 0) {
        os::folders::SetEngine(VX_ENGINE_DIR);
        return elementsOnly(argv[2]);
    }
    for (const char* tool : {"/usr/bin/mutool", "/usr/bin/pdftoppm", "/usr/bin/inkscape"})
        if (::access(tool, X_OK) != 0) {
            std::printf("needs mutool, pdftoppm and inkscape\n");
            return 0;
        }
    const std::string d = vxtest::BenchFolder("pdfbench");
    if (d.empty()) return 1;
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    textPage(d, render);
    if (argc == 2 && std::strcmp(argv[1], "--text") == 0) {
        std::system(("rm -rf '" + d + "'").c_str());
        return 0;
    }
    const std::string fetch = "cd " + d +
                              " && apt-get download libtasn1-doc ghostscript-doc >/dev/null 2>&1 && for f in *.deb; do dpkg -x "
                              "\"$f\" x; done && inkscape /usr/share/inkscape/examples/tiger.svgz --export-type=pdf "
                              "--export-filename=tiger.pdf >/dev/null 2>&1";
    if (std::system(fetch.c_str()) != 0) {
        std::printf("could not fetch the manuals or draw the tiger\n");
        return 1;
    }
    const std::vector<std::string> files = {d + "/tiger.pdf", d + "/x/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                                            d + "/x/usr/share/doc/ghostscript/GS9_Color_Management.pdf"};
    const std::string out = d + "/out";
    for (const std::string& f : files) {
        Best ours, elements, mutool, poppler;
        for (int i = 0; i < 3; ++i) {
            std::system(("rm -rf " + out + " && mkdir " + out).c_str());
            take(ours, vxtest::RunChild({render, f, "0", "-r", "100", out + "/o%d.pgm"}));
            take(elements, vxtest::RunChild({"/proc/self/exe", "--elements", f}));
            take(mutool, vxtest::RunChild({"/usr/bin/mutool", "draw", "-q", "-r", "100", "-c", "gray", "-o", out + "/m%d.pgm", f}));
            take(poppler, vxtest::RunChild({"/usr/bin/pdftoppm", "-r", "100", "-gray", f, out + "/p"}));
        }
        const std::string name = f.substr(f.rfind('/') + 1);
        if (!ours.ok || !mutool.ok || !poppler.ok || !elements.ok) {
            std::printf("%s: a side failed (ours %d, elements %d, mutool %d, pdftoppm %d)\n", name.c_str(), ours.ok,
                        elements.ok, mutool.ok, poppler.ok);
            continue;
        }
        std::printf("%s: ours %.3f s (%ld KB), elements only %.3f s (%ld KB), mutool %.3f s (%ld KB), pdftoppm %.3f s "
                    "(%ld KB); ours / mutool %.2f, ours / pdftoppm %.2f\n",
                    name.c_str(), ours.seconds, ours.kb, elements.seconds, elements.kb, mutool.seconds, mutool.kb,
                    poppler.seconds, poppler.kb, ours.seconds / mutool.seconds, ours.seconds / poppler.seconds);
    }
    std::system(("rm -rf '" + d + "'").c_str());
    return 0;
}
