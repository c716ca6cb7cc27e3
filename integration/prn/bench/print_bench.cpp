// Printing speed beside ImageMagick (not a test): a 20-page letter G4 scan at 300 dpi printed
// fitted onto the A4 300-dpi page-file printer through the API print, and the same file
// turned into a G4 PDF of A4 pages by `convert`. Prints pages per second of both and ours ÷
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
        const std::string raw = Dir() + "/scan_raw.tif", tif = Dir() + "/scan.tif", pdf = Dir() + "/magick.pdf";
        std::vector<std::string> argv = {"convert"};
        for (int k = 0; k < kPages; ++k) {
            const std::string y = std::to_string(200 + 120 * k);
            for (const std::string& a :
                 {std::string("("), std::string("-size"), std::string("2550x3300"), std::string("xc:white"),
                  std::string("-fill"), std::string("black"), std::string("-draw"), "rectangle 150," + y + " 2400," + std::to_string(200 + 120 * k + 40),
                  std::string("-draw"), std::string("circle 1275,1650 1275,2600"), std::string("-draw"),
                  std::string("rectangle 300,2900 2200,3000"), std::string(")")})
                argv.push_back(a);
        }
        for (const char* a : {"-monochrome", "-density", "300", "-compress", "None"}) argv.push_back(a);
        argv.push_back(raw);
        if (rastertest::Run(argv) != 0 || rastertest::Run({"tiffcp", "-c", "g4", raw, tif}) != 0) {
            fprintf(stderr, "print_bench: ImageMagick or tiffcp missing\n");
            return 1;
        }
        OBJ_Object* docwin = Show(tif);
        if (!docwin) return 1;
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
        const int m = rastertest::Run({"convert", tif, "-resize", "2480x3508", "-monochrome", "-compress", "Group4", pdf});
        const auto t3 = Clock::now();
        if (m != 0) return 1;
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
    const int r = b.Run();
    b.Stop();
    return r;
}
