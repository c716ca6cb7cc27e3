// Printing speed beside ImageMagick (not a test): a 20-page letter G4 scan at 300 dpi printed
// fitted onto the A4 300-dpi page-file printer through the API print, and the same file
// turned into G4 pages of A4 size by `convert`. Prints pages per second of both and ours ÷
// theirs.
#include <chrono>
#include <cstdio>

#include "prn_fixture.h"

namespace {

constexpr int kPages = 20;

class Bench : public prntest::PrintTest {
public:
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }

    int Run() {
        const std::string raw = Dir() + "/scan_raw.tif", tif = Dir() + "/scan.tif";
        // one scanned page, made once, then the same page twenty times in one G4 file
        if (rastertest::Run({"convert", "-size", "2550x3300", "xc:white", "-fill", "black", "-draw",
                             "rectangle 150,200 2400,240", "-draw", "circle 1275,1650 1275,2600", "-draw",
                             "rectangle 300,2900 2200,3000", "-monochrome", "-type", "bilevel", "-depth", "1",
                             "-density", "300", "-compress", "None", raw}) != 0) {
            fprintf(stderr, "print_bench: ImageMagick missing\n");
            return 1;
        }
        std::vector<std::string> argv = {"tiffcp", "-c", "g4"};
        for (int k = 0; k < kPages; ++k) argv.push_back(raw);
        argv.push_back(tif);
        if (rastertest::Run(argv) != 0) {
            fprintf(stderr, "print_bench: tiffcp missing\n");
            return 1;
        }
        OBJ_Object* docwin = Show(tif);
        if (!docwin) {
            fprintf(stderr, "print_bench: %s does not open\n", tif.c_str());
            return 1;
        }
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        const int32_t r = PRN_APIPrint(docwin, 0, 3, 0, 0, 1, 0, 0, 1, -1, 0);
        const auto t1 = Clock::now();
        const int printed = Pages();
        if (r != 0 || printed != kPages) {
            fprintf(stderr, "print_bench: the print failed (%d, %d pages)\n", r, printed);
            return 1;
        }
        const auto t2 = Clock::now();
        // Debian's ImageMagick policy forbids writing PDF, and twenty pages in one process
        // spill its pixel cache to disk: each page on its own, into a G4 TIFF (the same
        // resize, threshold and G4 coding; only the container differs), on one thread as ours
        int m = 0;
        for (int k = 0; k < kPages && m == 0; ++k)
            m |= rastertest::Run({"convert", "-limit", "thread", "1", tif + "[" + std::to_string(k) + "]", "-resize",
                                  "2480x3508", "-monochrome", "-compress", "Group4",
                                  Dir() + "/magick" + std::to_string(k) + ".tif"});
        const auto t3 = Clock::now();
        if (m != 0) {
            fprintf(stderr, "print_bench: convert failed\n");
            return 1;
        }
        const double ours = kPages / std::chrono::duration<double>(t1 - t0).count();
        const double theirs = kPages / std::chrono::duration<double>(t3 - t2).count();
        printf("print_bench: ours %.2f pages/s, ImageMagick %.2f pages/s, ratio %.2f\n", ours, theirs, ours / theirs);
        return 0;
    }
};

} // namespace

int main() {
    Bench b;
    b.Start();
    if (::testing::Test::HasFailure()) {
        fprintf(stderr, "print_bench: the engine did not start\n");
        return 1;
    }
    const int r = b.Run();
    b.Stop();
    return r;
}
