// Image pages drawn at 100 dpi beside mutool draw and pdftoppm in one run: 100 Group 4 pages
// of a letter-size bilevel line drawing at 200 dpi made by tiff2pdf, 20 JPEG pages of a 2000
// by 1500 photograph made by img2pdf, and one A4 page holding a 3120 by 4208 photograph (a
// camera's picture, drawn at about a quarter of its size). Every side is a whole process
// drawing every page into PGM files: ours psi-render, theirs mutool draw and pdftoppm, all
// pinned to the same two cores (VX_BENCH_CORES), taking turns, five rounds (VX_BENCH_ROUNDS).
// Prints each side's median and peak memory, and the median and range of the paired ratios
// ours / peer. Usage: pdf_image_bench [g4.pdf] [jpeg.pdf] [camera.pdf] (those alone).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../engine/core/testsupport/child_run.h"

namespace {
int run(const std::string& command) { return std::system(command.c_str()); }
}  // namespace

int main(int argc, char** argv) {
    for (const char* tool : {"/usr/bin/mutool", "/usr/bin/pdftoppm", "/usr/bin/tiff2pdf", "/usr/bin/tiffcp",
                             "/usr/bin/img2pdf", "/usr/bin/gm"})
        if (::access(tool, X_OK) != 0) {
            std::printf("needs mutool, pdftoppm, tiff2pdf, tiffcp, img2pdf and gm\n");
            return 0;
        }
    const std::string d = vxtest::BenchFolder("pdfimgbench");
    if (d.empty()) return 1;
    // A drawing of lines on a 1700 by 2200 page, as Group 4; a photograph.
    const std::string make =
        "cd " + d +
        " && gm convert -size 1700x2200 xc:white -stroke black -strokewidth 3 -fill none"
        " -draw 'rectangle 50,50 1650,2150' -draw 'circle 850,1100 850,400' -draw 'line 50,50 1650,2150'"
        " -draw 'line 1650,50 50,2150' -draw 'rectangle 400,600 1300,1600' -type bilevel -density 200 page.tif"
        " && tiffcp -c g4 page.tif g4.tif && tiffcp $(for i in $(seq 100); do echo g4.tif; done) many.tif"
        " && tiff2pdf -o g4.pdf many.tif"
        " && gm convert -size 2000x1500 plasma:fractal -quality 85 photo.jpg"
        " && img2pdf -o jpeg.pdf $(for i in $(seq 20); do echo photo.jpg; done)"
        " && gm convert -size 3120x4208 plasma:fractal -quality 90 camera.jpg"
        " && img2pdf --pagesize A4 -o camera.pdf camera.jpg";
    if (run(make + " >/dev/null 2>&1") != 0) {
        std::printf("could not make the pages\n");
        run("rm -rf '" + d + "'");
        return 1;
    }
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    const char* r = std::getenv("VX_BENCH_ROUNDS");
    const int rounds = r && std::atoi(r) > 0 ? std::atoi(r) : 5;
    const std::string out = d + "/out";
    const struct {
        const char* name;
        double target;  // ours / mutool
    } files[] = {{"g4.pdf", 1.0}, {"jpeg.pdf", 1.5}, {"camera.pdf", 1.0}};
    for (const auto& file : files) {
        // Named files alone, when any are named.
        bool named = argc < 2;
        for (int i = 1; i < argc; ++i) named = named || std::string(argv[i]) == file.name;
        if (!named) continue;
        const std::string f = d + "/" + file.name;
        vxtest::PairedRuns mutool, poppler;
        for (int i = 0; i < rounds && mutool.ok && poppler.ok; ++i) {
            run("rm -rf " + out + " && mkdir " + out);
            const vxtest::ChildRun a = vxtest::RunChild(vxtest::Pinned(vxtest::BenchCores("13,14"), {render, f, "0", "-r", "100", out + "/o%d.pgm"}));
            run("rm -rf " + out + " && mkdir " + out);
            const vxtest::ChildRun b = vxtest::RunChild(vxtest::Pinned(
                vxtest::BenchCores("13,14"), {"/usr/bin/mutool", "draw", "-q", "-r", "100", "-c", "gray", "-o", out + "/m%d.pgm", f}));
            run("rm -rf " + out + " && mkdir " + out);
            const vxtest::ChildRun c =
                vxtest::RunChild(vxtest::Pinned(vxtest::BenchCores("13,14"), {"/usr/bin/pdftoppm", "-r", "100", "-gray", f, out + "/p"}));
            mutool.Take(a, b);
            poppler.Take(a, c);
        }
        std::printf("%s: %s (target %.1f)\n  beside pdftoppm: %s\n", file.name, mutool.Line("mutool").c_str(),
                    file.target, poppler.Line("pdftoppm").c_str());
    }
    run("rm -rf '" + d + "'");
    return 0;
}
