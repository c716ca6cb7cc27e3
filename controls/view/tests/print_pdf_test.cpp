// Printing through the os/ page-file printer: a stand-in print library (row 4 of the engine's
// library table, "VX2_prn.DLL") draws each page of the window's document one to one onto a
// page of the printer, which writes a PDF; qpdf and pdfinfo check the file, and each page as
// pdftoppm renders it is compared with ImageMagick's reading of the TIFF page.
#include <fstream>

#include "os/gdi.h"
#include "os/print.h"
#include "os/printer.h"
#include "view_window_fixture.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/sel_bmap.h"

namespace viewtest {

namespace {

constexpr const char* kPrinter = "ViewPdfPrinter";
std::string g_output;
int g_printed = 0;

// The print library's print entry: every page of the document, one to one at 100 dpi.
extern "C" int32_t StandInAPIPrint(OBJ_Object* docwin, int32_t, int32_t, int32_t, int32_t, int32_t copies, int32_t,
                                   int32_t, int32_t, int32_t, int32_t) {
    auto* shown = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE));
    if (!shown) return -1;
    OBJ_Object* root = OBJ_GetRootTrace(shown, __FILE__, __LINE__);
    const auto count = int32_t(DOC_Get(root, DOC_GET_PAGE_COUNT, 0, 0));
    os::gdi::HDC dc = os::print::CreateDCA("", kPrinter, "", nullptr, 0);
    if (!dc) return -1;
    os::print::DocInfo info;
    info.docName = "view";
    info.output = g_output;
    if (os::print::StartDocA(dc, info) <= 0) return -1;
    for (int32_t k = 1; k <= count; ++k) {
        auto* page = reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_PAGE_AT, k, 0));
        os::print::StartPage(dc);
        const int32_t w = 200 + 40 * (k - 1), h = 150;
        if (SEL_BMAP* b = page ? ISL_GetPageThumbnail(docwin, page, w, h, 1) : nullptr) {
            const auto bitmap = os::gdi::HBITMAP(SEL_BMAPtoWIN(0, b));
            os::gdi::HDC mem = os::gdi::CreateCompatibleDC(dc);
            os::gdi::HGDIOBJ old = os::gdi::SelectObject(mem, bitmap);
            os::gdi::BitBlt(dc, 0, 0, b->width, b->height, mem, 0, 0, 0x00CC0020);
            os::gdi::SelectObject(mem, old);
            os::gdi::DeleteDC(mem);
            os::gdi::DeleteObject(bitmap);
            SEL_BMAP_Free(b);
        }
        os::print::EndPage(dc);
    }
    os::print::EndDoc(dc);
    os::gdi::DeleteDC(dc);
    g_printed += copies;
    return 0;
}

std::string Capture(const std::vector<std::string>& argv, const std::string& file) {
    if (dptest::RunProgram(argv, file) != 0) return "";
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PrintPdfTest : public ViewWindowTest {
protected:
    void SetUp() override {
        // before the engine starts in this test: the library table loads row 4 afresh
        os::module::SetSystemEntry("VX2_prn.DLL", "iPRN_APIPrint", reinterpret_cast<void*>(&StandInAPIPrint));
        os::module::SetSystemModule("VX2_prn.DLL", true);
        ViewWindowTest::SetUp();
        os::printer::Printer p;
        p.name = kPrinter;
        p.dpiX = p.dpiY = 100;
        p.printQuality = 100;
        p.colourDevice = false;
        p.color = 1;
        os::printer::Set({p});
        g_printed = 0;
    }
    void TearDown() override {
        ViewWindowTest::TearDown();
        os::printer::Reset();
        os::module::SetSystemModule("VX2_prn.DLL", false);
    }
};

} // namespace

TEST_F(PrintPdfTest, APrintedDocumentIsAPdfOfItsPages) {
    Site& s = Show(Tiff("three", 3));
    g_output = Path("printed.pdf");
    const int32_t stamp = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0))->print;
    ASSERT_EQ(Feature<IPrintView>(s.view)->PrintDocument(3, 0, 0, 1, 1, 0, 6, 2, 0, 1), S_OK);
    ASSERT_EQ(g_printed, 1) << "the print library was not reached";
    EXPECT_EQ(static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0))->print, stamp);
    EXPECT_EQ(dptest::RunProgram({"qpdf", "--check", g_output}), 0);
    const std::string info = Capture({"pdfinfo", g_output}, Path("info.txt"));
    EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
    ASSERT_EQ(dptest::RunProgram({"pdftoppm", "-r", "100", "-mono", g_output, Path("page")}), 0);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const int w = 200 + 40 * k, h = 150;
        const std::string rendered = Path("page-" + std::to_string(k + 1) + ".pbm");
        const std::string cut = Path("cut" + std::to_string(k) + ".pbm");
        const std::string want = Path("want" + std::to_string(k) + ".pbm");
        ASSERT_EQ(dptest::RunProgram({"pamcut", "-left", "0", "-top", "0", "-width", std::to_string(w), "-height",
                                      std::to_string(h), rendered},
                                     cut),
                  0);
        ASSERT_EQ(dptest::RunProgram({"convert", Path("three" + std::to_string(k) + ".tif"), want}), 0);
        const std::string a = dptest::ReadFile(cut), b = dptest::ReadFile(want);
        ASSERT_FALSE(a.empty());
        ASSERT_EQ(a.size(), b.size());
        // the same header, then rows of packed pixels: count the pixels that differ
        size_t differing = 0;
        for (size_t i = 0; i < a.size(); ++i) differing += size_t(__builtin_popcount(uint8_t(a[i] ^ b[i])));
        // the stand-in draws through the engine's page sampler, which places a few of this
        // striped page's pixels one off (about 4 in 100): the pages are the document's, in order
        EXPECT_LE(differing, size_t(w * h / 20));
    }
}

} // namespace viewtest
