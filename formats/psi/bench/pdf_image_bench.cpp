// Image pages drawn at 100 dpi beside mutool draw and pdftoppm in one run: 100 Group 4 pages
// of a letter-size bilevel line drawing at 200 dpi made by tiff2pdf, and 20 JPEG pages of a 2000
// by 1500 photograph made by img2pdf. Every side is a whole process drawing every page
// into PGM files: ours psi-render, theirs mutool draw and pdftoppm; fastest of three, peak
// memory of each. Prints the times, ours / mutool, ours / pdftoppm and the peak memories.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../engine/core/testsupport/child_run.h"

namespace {
using Best = vxtest::BestRun;
void take(Best& b, const vxtest::ChildRun& r) { b.Take(r); }
int run(const std::string& command) { return std::system(command.c_str()); }
}  // namespace

int main() {
    for (const char* tool : {"/usr/bin/mutool", "/usr/bin/pdftoppm", "/usr/bin/tiff2pdf", "/usr/bin/tiffcp",
                             "/usr/bin/img2pdf", "/usr/bin/gm"})
        if (::access(tool, X_OK) != 0) {
            std::printf("needs mutool, pdftoppm, tiff2pdf, tiffcp, img2pdf and gm\n");
            return 0;
        }
    char dir[] = "/tmp/pdfimgbenchXXXXXX";
    if (!::mkdtemp(dir)) return 1;
    const std::string d = dir;
    // A drawing of lines on a 1700 by 2200 page, as Group 4; a photograph.
    const std::string make =
        "cd " + d +
        " && gm convert -size 1700x2200 xc:white -stroke black -strokewidth 3 -fill none"
        " -draw 'rectangle 50,50 1650,2150' -draw 'circle 850,1100 850,400' -draw 'line 50,50 1650,2150'"
        " -draw 'line 1650,50 50,2150' -draw 'rectangle 400,600 1300,1600' -type bilevel -density 200 page.tif"
        " && tiffcp -c g4 page.tif g4.tif && tiffcp $(for i in $(seq 100); do echo g4.tif; done) many.tif"
        " && tiff2pdf -o g4.pdf many.tif"
        " && gm convert -size 2000x1500 plasma:fractal -quality 85 photo.jpg"
        " && img2pdf -o jpeg.pdf $(for i in $(seq 20); do echo photo.jpg; done)";
    if (run(make + " >/dev/null 2>&1") != 0) {
        std::printf("could not make the pages\n");
        run("rm -rf '" + d + "'");
        return 1;
    }
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    const std::string out = d + "/out";
    const struct {
        const char* name;
        double target;  // ours / mutool
    } files[] = {{"g4.pdf", 1.0}, {"jpeg.pdf", 1.5}};
    for (const auto& file : files) {
        const std::string f = d + "/" + file.name;
        Best ours, mutool, poppler;
        for (int i = 0; i < 3; ++i) {
            run("rm -rf " + out + " && mkdir " + out);
            take(ours, vxtest::RunChild({render, f, "0", "-r", "100", out + "/o%d.pgm"}));
            run("rm -rf " + out + " && mkdir " + out);
            take(mutool, vxtest::RunChild({"/usr/bin/mutool", "draw", "-q", "-r", "100", "-c", "gray", "-o", out + "/m%d.pgm", f}));
            run("rm -rf " + out + " && mkdir " + out);
            take(poppler, vxtest::RunChild({"/usr/bin/pdftoppm", "-r", "100", "-gray", f, out + "/p"}));
        }
        if (!ours.ok || !mutool.ok || !poppler.ok) {
            std::printf("%s: a side failed (ours %d, mutool %d, pdftoppm %d)\n", file.name, ours.ok, mutool.ok, poppler.ok);
            continue;
        }
        std::printf("%s: ours %.3f s (%ld KB), mutool %.3f s (%ld KB), pdftoppm %.3f s (%ld KB); ours / mutool %.2f "
                    "(target %.1f), ours / pdftoppm %.2f; peak memory ours / mutool %.2f\n",
                    file.name, ours.seconds, ours.kb, mutool.seconds, mutool.kb, poppler.seconds, poppler.kb,
                    ours.seconds / mutool.seconds, file.target, ours.seconds / poppler.seconds,
                    double(ours.kb) / double(mutool.kb));
    }
    run("rm -rf '" + d + "'");
    return 0;
}
