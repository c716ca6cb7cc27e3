// The print library's tests: the views' headless frame and documents, an A4 page-file
// printer at 300 dpi as the configured printer, and the printed PDF read by poppler.
#pragma once

#include <fstream>
#include <sstream>

#include "os/dialog.h"
#include "os/journal.h"
#include "prn_module.h"
#include "os/print.h"
#include "os/printer.h"
#include "viw_fixture.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl_print.h"
#include "vx/stubs.h"

namespace prntest {

using namespace viwtest;

inline std::string Capture(const std::vector<std::string>& argv, const std::string& file) {
    if (rastertest::Run(argv, file) != 0) return "";
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Ink's bounding box of a PBM page rendered by pdftoppm: left, right, top, bottom; -1 none.
struct Box {
    int x1 = -1, x2 = -1, y1 = -1, y2 = -1, w = 0, h = 0;
};
inline Box InkBox(const std::string& pbm) {
    std::ifstream in(pbm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0;
    in >> magic >> w >> h;
    in.get();
    Box b;
    b.w = w, b.h = h;
    const int bytes = (w + 7) / 8;
    std::vector<uint8_t> row(static_cast<size_t>(bytes));
    for (int y = 0; y < h; ++y) {
        in.read(reinterpret_cast<char*>(row.data()), bytes);
        for (int x = 0; x < w; ++x)
            if ((row[size_t(x / 8)] >> (7 - x % 8)) & 1) {
                if (b.x1 < 0 || x < b.x1) b.x1 = x;
                if (x > b.x2) b.x2 = x;
                if (b.y1 < 0) b.y1 = y;
                b.y2 = y;
            }
    }
    return b;
}

// A fax page's data after its header decoded by g3topbm into base + ".pbm"; "" when the
// file holds no fax page.
inline std::string DecodeFax(const std::string& path, const std::string& base) {
    namespace fs = std::filesystem;
    OBJ_Object* file = nullptr;
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", fs::path(path).parent_path().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", fs::path(path).filename().c_str());
    if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) != 0) return "";
    OBJ_Object* header = HEL_AllocateHeader();
    uint32_t start = 0;
    if (HEL_ReadHeader(header, file) == 0 && HEL_Data(header)->stripOffsets) start = HEL_Data(header)->stripOffsets[0];
    OBJ_DestroyObjectTrace(header, VX_HERE);
    FLR_Close(file);
    const std::string bytes = rastertest::ReadBytes(path);
    if (start == 0 || bytes.size() <= start) return "";
    rastertest::WriteBytes(base + ".g3", bytes.substr(start));
    return rastertest::Run({"g3topbm", base + ".g3"}, base + ".pbm") == 0 ? base + ".pbm" : "";
}

class PrintTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        os::printer::Printer a;
        a.name = "A4 PDF", a.driver = "pdfdrv", a.port = "FILE:";
        a.attributes = os::printer::ATTRIBUTE_DEFAULT;
        a.colourDevice = false, a.color = 1;
        a.bins = {{1, "Upper tray"}, {2, "A lower tray with a very long name indeed"}, {4, "Manual feed"}};
        a.pageSizes = {{"A4", 2100, 2970, 9},
                       {"Letter", 2159, 2794, 1},
                       {std::string(70, 'P'), 2970, 4200, 8}};
        os::printer::Printer b = a;
        b.name = "Other", b.bins = {{7, "Automatic"}}, b.pageSizes = {};
        printers_ = {a, b};
        os::printer::Set(printers_);
        print_ = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 1));
        ASSERT_NE(print_, nullptr);
        ASSERT_EQ(ISL_SetPrinterName("A4 PDF", "pdfdrv", "FILE:"), 0);
        ASSERT_NE(print_->current, nullptr);
        FreeKeptMode();
        // the run record outlives runs: each test starts from none
        if (auto* run = static_cast<PRN_RunRecord*>(PRN_GetMiscGlobalVars())) *run = PRN_RunRecord{};
        print_->scaleType = 1;
        print_->mode = 16;
        print_->center = 1;
        print_->banner = 0;
        print_->tile = 0;
        print_->merge = 0;
        print_->bilevel = 0;
        print_->printMode = 1;
        print_->copies[0] = 1, print_->copies[1] = 0;
        print_->margins = CFG_Margins{0, 0, 0, 0, 1};
        print_->useSmallBuffer = 0;
        print_->printToFile = 1;
        print_->scaleCorrection = print_->aspectCorrection = 1.0;
        Output("printed.pdf");
        os::dialog::ClearFileAnswers();
        os::journal::Clear();
    }
    void TearDown() override {
        os::dialog::ClearFileAnswers();
        os::dialog::SetFilePresenter(nullptr);
        FreeKeptMode();
        os::printer::Reset();
        ViewWindowTest::TearDown();
    }
    std::string Dir() const { return dir_; }
    // The library's kept device mode freed. The free alone does not bind the library, so after
    // a test's row binder has cleared the stub table it would reach nothing and leave the mode
    // of an earlier test kept: asking for the mode binds the library first.
    static void FreeKeptMode() {
        PRN_GetPrintContext();
        PRN_FreePrintContext();
    }
    // The configured printer at a draft resolution, for tests that count pages and sheets.
    void Draft() {
        for (auto& p : printers_) p.dpiX = p.dpiY = p.printQuality = 75;
        os::printer::Set(printers_);
        FreeKeptMode();
    }
    std::string Output(const std::string& name) {
        std::filesystem::create_directories(dir_);
        out_ = dir_ + "/" + name;
        snprintf(print_->printToFileName, sizeof print_->printToFileName, "%s", out_.c_str());
        return out_;
    }
    // The save dialog an interactive print to file asks: answered with the test's output.
    void AnswerPrintFile() {
        os::dialog::FileAnswer a;
        a.folder = dir_;
        a.names = {out_};
        os::dialog::QueueFileAnswer(a);
    }
    std::string PdfInfo() { return Capture({"pdfinfo", out_}, dir_ + "/info.txt"); }
    int Pages() {
        const std::string info = PdfInfo();
        const size_t at = info.find("Pages:");
        return at == std::string::npos ? -1 : atoi(info.c_str() + at + 6);
    }
    // Page n of the output at 300 dpi, one bit.
    Box Rendered(int n) {
        const std::string base = dir_ + "/r" + std::to_string(n);
        if (rastertest::Run({"pdftoppm", "-r", "300", "-mono", "-f", std::to_string(n), "-l", std::to_string(n),
                             "-singlefile", out_, base}) != 0)
            return {};
        return InkBox(base + ".pbm");
    }
    std::vector<os::journal::Entry> Jobs() {
        std::vector<os::journal::Entry> jobs;
        for (auto& e : os::journal::Of("print"))
            if (e.text.rfind("job=", 0) == 0) jobs.push_back(e);
        return jobs;
    }
    CFG_PrintSettings* print_ = nullptr;
    std::string out_;
    std::vector<os::printer::Printer> printers_;
};

} // namespace prntest
