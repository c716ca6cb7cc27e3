// The program's start to its first painted window beside mutool drawing the same page, both
// whole processes writing a PNG of the same size, in one run:
//   small_tiff: a 640 x 480 RGB TIFF; mutool draws its tiff2pdf wrapping fitted into
//     1280 x 1024 and our window (`RasterTovane --png --size`) is made the size of its picture.
//   fax_page: a 1728 x 2200 G4 page at 200 dpi, the same way.
//   small_tiff_mem, fax_page_mem: the same with both pictures written into /dev/shm, where
//     our save's syncs (the file, then its folder after the rename) cost nothing.
// Each figure is the median and range of the ratios of pairs of runs taking turns (ours ÷
// mutool; below 1 is faster), each side's median time and peak resident memory (wait4). Our
// side gets its own settings folders, made and started once before the timing so that the
// runs measured are the ordinary start of a user who has settings already.
//   build/engine/start_bench [pairs [program]]   (15 pairs by default, the program built
//   beside it; pin it: taskset -c 1 ...)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../engine/core/testsupport/child_run.h"

namespace {

using Child = vxtest::ChildRun;
using vxtest::RunChild;

int Sh(const std::string& c) {
    const int r = system(c.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// "WxH" of a PNG from its header; empty when it is not one.
std::string PngSize(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {};
    auto be = [&](int at) { return (unsigned(h[at]) << 24) | (unsigned(h[at + 1]) << 16) | (unsigned(h[at + 2]) << 8) | h[at + 3]; };
    return std::to_string(be(16)) + "x" + std::to_string(be(20));
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? -1 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Pairs(const char* figure, int rounds, const std::function<Child()>& ours, const std::function<Child()>& peer) {
    std::vector<double> ratios, a, b;
    long peakA = 0, peakB = 0;
    for (int i = 0; i < rounds; ++i) {
        // Who goes first changes each round: neither side always finds the caches warm.
        Child x, y;
        if (i % 2) y = peer(), x = ours();
        else x = ours(), y = peer();
        if (x.seconds < 0 || y.seconds < 0) {
            printf("%-15s failed (%s)\n", figure, x.seconds < 0 ? "ours" : "mutool draw");
            return;
        }
        ratios.push_back(x.seconds / y.seconds);
        a.push_back(x.seconds), b.push_back(y.seconds);
        peakA = std::max(peakA, x.peakKb), peakB = std::max(peakB, y.peakKb);
    }
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    printf("%-15s ratio %.2f (%.2f-%.2f, %d pairs)  ours %.3f s, peak %.1f MiB; mutool draw %.3f s, peak %.1f MiB\n",
           figure, Median(ratios), *lo, *hi, rounds, Median(a), peakA / 1024.0, Median(b), peakB / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const std::string program = argc > 2 ? argv[2] : std::string(std::filesystem::path(VX_ENGINE_DIR) / "RasterTovane");
    char tmpl[] = "/tmp/start-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string d = tmpl;
    // Both sides headless; ours keeps its settings in the bench's folder (mutool reads none).
    setenv("XDG_CONFIG_HOME", (d + "/config").c_str(), 1);
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) setenv(v, "", 1);
    std::filesystem::create_directories(d + "/config");
    const bool made =
        Sh("convert -size 640x480 gradient:white-navy -fill black -draw 'rectangle 50,50 300,200' -alpha off "
           "-type TrueColor -depth 8 -compress none '" + d + "/small.tif' 2>/dev/null") == 0 &&
        Sh("convert -size 1728x2200 -density 200 xc:white -fill black -draw 'rectangle 150,200 1500,230 "
           "rectangle 150,300 1300,330 rectangle 150,400 1550,430 circle 860,1500 860,1900' -monochrome -depth 1 "
           "-compress none '" + d + "/fax0.tif' 2>/dev/null && tiffcp -c g4 '" + d + "/fax0.tif' '" + d +
           "/fax.tif'") == 0;
    if (!made) {
        printf("could not make the pages (ImageMagick, libtiff-tools)\n");
        std::filesystem::remove_all(d);
        return 1;
    }
    char shm[] = "/dev/shm/start-bench-XXXXXX";
    const std::string memory = mkdtemp(shm) ? shm : "";
    printf("ratios are ours / mutool draw (below 1 is faster); %ld cores online\n", sysconf(_SC_NPROCESSORS_ONLN));
    for (const char* name : {"small", "fax"}) {
        const std::string tif = d + "/" + name + ".tif", pdf = d + "/" + name + ".pdf";
        const char* figure = std::string(name) == "small" ? "small_tiff" : "fax_page";
        if (RunChild({"tiff2pdf", "-o", pdf, tif}).seconds < 0) {
            printf("%-12s tiff2pdf failed\n", figure);
            continue;
        }
        const std::vector<std::string> mutool = {"mutool", "draw", "-q", "-w", "1280", "-h", "1024", "-F", "png",
                                                 "-o", d + "/mutool.png", pdf};
        std::string size;
        if (RunChild(mutool).seconds >= 0) size = PngSize(d + "/mutool.png");
        if (size.empty()) {
            printf("%-12s mutool draw failed\n", figure);
            continue;
        }
        const std::vector<std::string> ours = {program, "--png", d + "/ours.png", "--size", size, "--", tif};
        RunChild(ours);   // the first start makes the user's settings
        Pairs(figure, rounds, [&] { return RunChild(ours); }, [&] { return RunChild(mutool); });
        printf("%-15s both %s PNG (ours %s)\n", "", size.c_str(), PngSize(d + "/ours.png").c_str());
        // The same with both pictures written into memory (tmpfs): what our save's syncs of
        // the file and its folder cost, which mutool does not do.
        if (!memory.empty()) {
            std::vector<std::string> o = ours, m = mutool;
            o[2] = memory + "/ours.png", m[m.size() - 2] = memory + "/mutool.png";
            Pairs((std::string(figure) + "_mem").c_str(), rounds, [&] { return RunChild(o); },
                  [&] { return RunChild(m); });
        }
    }
    std::filesystem::remove_all(d);
    if (!memory.empty()) std::filesystem::remove_all(memory);
    return 0;
}
