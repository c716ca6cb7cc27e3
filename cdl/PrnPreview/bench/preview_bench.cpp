// Print preview speed beside MuPDF (not a test): a 36 x 48 in G4 drawing at 400 dpi on a
// page-file PDF printer of that paper. Ours: one preview page turn, the sheet drawn by the
// print routine into its metafile and the metafile played into a 1,600 x 1,200 preview.
// Theirs: `mutool draw -w 1600 -h 1200` of the same page printed to PDF by the PDF printer.
// Each side runs several times (the count is the first argument, 5 unless given); prints the
// medians and ours ÷ theirs.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>

#include "os/dialog.h"
#include "os/gdi.h"
#include "os/window.h"
#include "prn_fixture.h"
#include "vx/com.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace ow = os::window;

constexpr int kW = 36 * 400, kH = 48 * 400;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The picture window's pixels as a PPM, to hold one build's preview against another's.
void Shot(os::window::HWND picture, const char* file) {
    os::gdi::SurfaceView v;
    if (!os::gdi::GetWindowSurface(picture, &v) || v.bits != 32) return;
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << v.width << " " << v.height << "\n255\n";
    for (int32_t y = 0; y < v.height; ++y)
        for (int32_t x = 0; x < v.width; ++x) {
            const uint8_t* p = v.pixels + size_t(y) * v.rowBytes + size_t(x) * 4;
            out.put(char(p[2])).put(char(p[1])).put(char(p[0]));
        }
}

class Bench : public prntest::PrintTest {
public:
    explicit Bench(int runs) : runs_(runs) {}
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }

    // A bilevel drawing: a border, a grid of lines every inch and a few long diagonals.
    bool Drawing(const std::string& tif) {
        const std::string pbm = Dir() + "/drawing.pbm";
        const int stride = (kW + 7) / 8;
        std::vector<uint8_t> rows(size_t(stride) * kH, 0);
        auto set = [&](int x, int y) {
            if (x >= 0 && y >= 0 && x < kW && y < kH) rows[size_t(y) * stride + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        };
        for (int y = 0; y < kH; ++y)
            for (int t = 0; t < 4; ++t) set(t, y), set(kW - 1 - t, y), set(y * kW / kH + t, y), set(kW - 1 - y * kW / kH - t, y);
        for (int x = 0; x < kW; ++x)
            for (int t = 0; t < 4; ++t) set(x, t), set(x, kH - 1 - t);
        for (int g = 400; g < kW; g += 400)
            for (int y = 0; y < kH; ++y) set(g, y);
        for (int g = 400; g < kH; g += 400)
            for (int x = 0; x < kW; ++x) set(x, g);
        std::ofstream out(pbm, std::ios::binary);
        out << "P4\n" << kW << " " << kH << "\n";
        out.write(reinterpret_cast<const char*>(rows.data()), std::streamsize(rows.size()));
        out.close();
        return rastertest::Run({"ppm2tiff", "-c", "g4", "-R", "400", pbm, tif}) == 0;
    }

    int Run() {
        const std::string tif = Dir() + "/drawing.tif";
        if (!Drawing(tif)) {
            fprintf(stderr, "preview_bench: ppm2tiff failed\n");
            return 1;
        }
        os::printer::Printer e = printers_[0];
        e.name = "E PDF";
        e.pageSizes = {{"ARCH E", 9144, 12192, 256}};
        e.paperSize = 256;
        e.dpiX = e.dpiY = e.printQuality = 400;
        printers_.push_back(e);
        os::printer::Set(printers_);
        CFG_GetDefaults(CFG_PRINT, 1);
        if (ISL_SetPrinterName("E PDF", "pdfdrv", "FILE:") != 0) {
            fprintf(stderr, "preview_bench: no E printer\n");
            return 1;
        }
        print_->printMode = 1;
        print_->pageRange = 0;
        print_->autoPaperSelection = 0;
        OBJ_Object* docwin = Show(tif);
        if (!docwin) {
            fprintf(stderr, "preview_bench: %s does not open\n", tif.c_str());
            return 1;
        }
        // ours: from the command to the first sheet painted at 1,600 x 1,200
        // The preview takes the engine window's place: a first run, not timed, finds the
        // engine window's size that gives a 1,600 x 1,200 picture, so the timed runs paint once.
        std::vector<double> ours, theirs;
        double first = 0;
        const ow::HWND frame = ow::HWND(COM_GetFrameWnd());
        for (int run = -1; run < runs_; ++run) {
            Clock::time_point t0 = Clock::now(), t1{};
            bool painted = false;
            ow::Rect wanted{};
            os::dialog::SetDialogPresenter([&](ow::HWND d) {
                if (!painted) {
                    ow::HWND picture = ow::GetDlgItem(d, 59648);
                    ow::Rect p{}, outer{};
                    ow::GetClientRect(picture, &p);
                    ow::GetWindowRect(d, &outer);
                    if (p.right != 1600 || p.bottom != 1200) {
                        wanted = ow::Rect{outer.left, outer.top, outer.right + 1600 - p.right, outer.bottom + 1200 - p.bottom};
                        ow::MoveWindow(d, wanted.left, wanted.top, wanted.right - wanted.left, wanted.bottom - wanted.top,
                                       false);
                        ow::InvalidateRect(picture, nullptr, false);
                        ow::PumpMessages();
                    }
                    t1 = Clock::now();
                    painted = true;
                    if (const char* shot = getenv("PREVIEW_BENCH_SHOT"); shot && run == runs_ - 1) Shot(picture, shot);
                }
                ow::SendMessage(d, ow::WM_COMMAND, 58112, 0);
                return true;
            });
            const int32_t r = PRN_Print(docwin, 2);
            os::dialog::SetDialogPresenter({});
            if (r != 0 || !painted) {
                fprintf(stderr, "preview_bench: the preview failed (%d)\n", r);
                return 1;
            }
            if (wanted.right > wanted.left && frame)
                ow::MoveWindow(frame, wanted.left, wanted.top, wanted.right - wanted.left, wanted.bottom - wanted.top, false);
            if (run < 0) {
                first = std::chrono::duration<double>(t1 - t0).count();
                continue;
            }
            ours.push_back(std::chrono::duration<double>(t1 - t0).count());
        }
        if (getenv("PREVIEW_BENCH_OURS_ONLY")) {
            printf("preview_bench: ours %.3f s a page turn (median of %d)\n", Median(ours), runs_);
            return 0;
        }
        // theirs: the PDF printer's page, drawn by MuPDF at the same size
        print_->printToFile = 1;
        if (PRN_APIPrint(docwin, 0, 3, 0, 0, 1, 0, 0, -1, -1, 0) != 0 || Pages() != 1) {
            fprintf(stderr, "preview_bench: the PDF print failed\n");
            return 1;
        }
        for (int run = 0; run < runs_; ++run) {
            const auto t2 = Clock::now();
            const int m = rastertest::Run({"mutool", "draw", "-q", "-w", "1600", "-h", "1200", "-o", Dir() + "/mu.png", out_});
            const auto t3 = Clock::now();
            if (m != 0) {
                fprintf(stderr, "preview_bench: mutool failed\n");
                return 1;
            }
            theirs.push_back(std::chrono::duration<double>(t3 - t2).count());
        }
        printf("preview_bench: ours %.3f s a page turn (the first, cold and painted twice, %.3f s), mutool %.3f s, "
               "ratio %.2f (medians of %d)\n",
               Median(ours), first, Median(theirs),
               Median(ours) / Median(theirs), runs_);
        return 0;
    }

private:
    int runs_;
};

} // namespace

int main(int argc, char** argv) {
    Bench b(argc > 1 ? std::max(1, atoi(argv[1])) : 5);
    b.Start();
    if (::testing::Test::HasFailure()) {
        fprintf(stderr, "preview_bench: the engine did not start\n");
        return 1;
    }
    const int r = b.Run();
    b.Stop();
    return r;
}
