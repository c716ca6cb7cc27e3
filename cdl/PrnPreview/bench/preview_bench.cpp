// Print preview speed beside MuPDF (not a test): a 36 x 48 in G4 drawing at 400 dpi on a
// page-file PDF printer of that paper. Ours: one preview page turn, the sheet drawn by the
// print routine into its metafile and the metafile played into a 1,600 x 1,200 preview.
// Theirs: `mutool draw -w 1600 -h 1200` of the same page printed to PDF by the PDF printer.
// Prints both times and ours ÷ theirs.
#include <chrono>
#include <cstdio>
#include <fstream>

#include "os/dialog.h"
#include "os/window.h"
#include "prn_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace ow = os::window;

constexpr int kW = 36 * 400, kH = 48 * 400;

class Bench : public prntest::PrintTest {
public:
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
        Clock::time_point t0 = Clock::now(), t1{}, drawn{};
        bool painted = false;
        os::dialog::SetDialogPresenter([&](ow::HWND d) {
            if (!painted) {
                drawn = Clock::now();
                ow::HWND picture = ow::GetDlgItem(d, 59648);
                ow::Rect c{}, p{};
                ow::GetClientRect(d, &c);
                ow::GetClientRect(picture, &p);
                ow::Rect outer{};
                ow::GetWindowRect(d, &outer);
                ow::MoveWindow(d, outer.left, outer.top, (outer.right - outer.left) + 1600 - p.right,
                               (outer.bottom - outer.top) + 1200 - p.bottom, false);
                ow::InvalidateRect(picture, nullptr, false);
                ow::PumpMessages();
                t1 = Clock::now();
                painted = true;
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
        // theirs: the PDF printer's page, drawn by MuPDF at the same size
        print_->printToFile = 1;
        if (PRN_APIPrint(docwin, 0, 3, 0, 0, 1, 0, 0, -1, -1, 0) != 0 || Pages() != 1) {
            fprintf(stderr, "preview_bench: the PDF print failed\n");
            return 1;
        }
        const auto t2 = Clock::now();
        const int m = rastertest::Run({"mutool", "draw", "-q", "-w", "1600", "-h", "1200", "-o", Dir() + "/mu.png", out_});
        const auto t3 = Clock::now();
        if (m != 0) {
            fprintf(stderr, "preview_bench: mutool failed\n");
            return 1;
        }
        const double ours = std::chrono::duration<double>(t1 - t0).count();
        const double theirs = std::chrono::duration<double>(t3 - t2).count();
        printf("preview_bench: ours %.3f s a page turn (%.3f s drawing the sheet, %.3f s playing it), mutool %.3f s, "
               "ratio %.2f\n",
               ours, std::chrono::duration<double>(drawn - t0).count(), std::chrono::duration<double>(t1 - drawn).count(),
               theirs, ours / theirs);
        return 0;
    }
};

} // namespace

int main() {
    Bench b;
    b.Start();
    if (::testing::Test::HasFailure()) {
        fprintf(stderr, "preview_bench: the engine did not start\n");
        return 1;
    }
    const int r = b.Run();
    b.Stop();
    return r;
}
