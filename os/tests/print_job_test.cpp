/*
 * Prints real jobs to PDF and TIFF files and checks them with outside programs against the same
 * drawing made in a memory context. A job runs from StartDocA through StartPage and EndPage pairs
 * to EndDoc or AbortDoc, and ResetDCA changes the mode between pages. Each finished or aborted job
 * also leaves a journal line, which the tests compare with the file. The fixture supplies a colour
 * PDF printer and a monochrome TIFF printer and points the spool folder into a temporary one. The
 * last test covers calls out of order, the ways a job can be aborted, and orientation.
 */
#include "print_support.h"

#include <filesystem>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace pr = os::print;
namespace g = os::gdi;
using printtest::Device;
using os::bitmap::HDC;

namespace {

// The temporary folder is a member, so it is removed only after TearDown has pointed the spool
// folder elsewhere.
struct PrintJobs : ::testing::Test {
    vxtest::TempDir tmp;
    void SetUp() override {
        os::printer::Set({Device("Page PDF", true, os::printer::Output::Pdf),
                          Device("Page TIFF", false, os::printer::Output::Tiff)});
        pr::SetSpoolFolder(tmp / "spool");
        os::journal::Clear();
    }
    void TearDown() override {
        pr::SetSpoolFolder("");
        os::printer::Reset();
    }
};

// The count starts at 0 and only rises, so the initial -1 means that no call answers 0.
int g_abortCalls = 0, g_abortAnswerAt = -1;
// Answers 0, which stops the job, at the chosen call and 1 at the others. The count goes up before
// the comparison, so an answer-at of 2 means the second call.
int CountingAbort(HDC, int) { return ++g_abortCalls == g_abortAnswerAt ? 0 : 1; }

// Names only the paper size in the mode, so the context's other settings, such as its copies, stay
// as they are.
std::vector<uint8_t> Letter(HDC dc) {
    return printtest::ModeWith(dc, pr::DM_PAPERSIZE, [](pr::DevMode& d) { d.paperSize = pr::DMPAPER_LETTER; });
}

// Prints the two-page job; the second page on Letter. Gives the page sizes in pixels.
std::vector<std::pair<int, int>> TwoPages(HDC dc, const std::string& file) {
    std::vector<std::pair<int, int>> sizes;
    pr::DocInfo di;
    di.docName = "Two pages";
    di.output = file;
    EXPECT_GT(pr::StartDocA(dc, di), 0);
    for (int page = 1; page <= 2; ++page) {
        // The paper has to change before StartPage, because a reset inside an open page is
        // refused.
        if (page == 2) {
            std::vector<uint8_t> letter = Letter(dc);
            EXPECT_EQ(pr::ResetDCA(dc, letter.data(), letter.size()), dc);
        }
        EXPECT_GT(pr::StartPage(dc), 0);
        printtest::Draw(dc, page);
        // The size is read after the reset, so each entry is that of the page just drawn.
        sizes.push_back({g::GetDeviceCaps(dc, g::HORZRES), g::GetDeviceCaps(dc, g::VERTRES)});
        EXPECT_GT(pr::EndPage(dc), 0);
    }
    EXPECT_GT(pr::EndDoc(dc), 0);
    return sizes;
}

} // namespace

TEST_F(PrintJobs, PdfPagesMatchTheMemoryContextAndThePaper) {
    HDC dc = pr::CreateDCA("vxpage", "Page PDF", "FILE:", nullptr, 0);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(g::GetDeviceCaps(dc, g::TECHNOLOGY), pr::DT_RASPRINTER);
    EXPECT_EQ(g::GetDeviceCaps(dc, g::LOGPIXELSX), 300);
    // A4 is 2100 by 2970 tenths of a millimetre; at 300 dpi that is 2480.3 by 3507.9, rounded to
    // the nearest pixel.
    EXPECT_EQ(g::GetDeviceCaps(dc, g::HORZRES), 2480);
    EXPECT_EQ(g::GetDeviceCaps(dc, g::VERTRES), 3508);
    EXPECT_EQ(g::GetDeviceCaps(dc, g::BITSPIXEL), 32);
    EXPECT_TRUE(g::GetDeviceCaps(dc, g::RASTERCAPS) & g::RC_STRETCHDIB);
    std::string file = tmp / "job.pdf";
    auto sizes = TwoPages(dc, file);
    ASSERT_EQ(sizes.size(), 2u);
    // Letter is 8.5 by 11 inches, so 300 dpi give exactly 2550 by 3300.
    EXPECT_EQ(sizes[1], std::make_pair(2550, 3300));
    EXPECT_TRUE(g::DeleteDC(dc));

    std::string info = fonttest::RunProgram("pdfinfo", {"-f", "1", "-l", "2", file});
    int pages = 0;
    size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    sscanf(info.c_str() + at, "Pages: %d", &pages);
    EXPECT_EQ(pages, 2);
    // The page size follows the paper, not the pixels: 210 mm are 595.276 points, whereas 2480
    // pixels at 300 dpi would be 595.2.
    EXPECT_NE(info.find("Page    1 size:  595.276 x 841.89 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  612 x 792 pts"), std::string::npos) << info;
    // Rendered by Ghostscript at the device resolution (poppler smooths images drawn at
    // less than four times their size), each page's top left equal to the memory context.
    for (int page = 1; page <= 2; ++page) {
        int w = sizes[page - 1].first, h = sizes[page - 1].second;
        std::string out = tmp / "page.ppm";
        // One alpha bit turns smoothing off, so the pixels can be compared directly with the
        // drawing.
        fonttest::RunProgram("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-r300",
                                    "-dFirstPage=" + std::to_string(page), "-dLastPage=" + std::to_string(page),
                                    "-dGraphicsAlphaBits=1", "-dTextAlphaBits=1", "-sOutputFile=" + out, file});
        int pw = 0, ph = 0;
        std::vector<uint8_t> big = printtest::ReadPpm(out, &pw, &ph);
        // The renderer may round the page up to more pixels than the context has, but never to
        // fewer.
        ASSERT_GE(pw, w);
        ASSERT_GE(ph, h);
        // Keeps the first w pixels of each row. The rows are pw pixels long in the rendered page,
        // so the source steps by pw while the copy stays w wide.
        std::vector<uint8_t> got;
        for (int y = 0; y < h; ++y)
            got.insert(got.end(), big.begin() + static_cast<size_t>(y) * pw * 3,
                       big.begin() + (static_cast<size_t>(y) * pw + w) * 3);
        EXPECT_LE(printtest::Differing(got, printtest::Reference(w, h, 32, page)), 4u) << "page " << page;
    }
    std::string line = printtest::LastJob();
    EXPECT_NE(line.find("printer=\"Page PDF\" doc=\"Two pages\""), std::string::npos) << line;
    // The journal must agree with the file about page count, sizes and path.
    EXPECT_NE(line.find("pages=2 sizes=2480x3508,2550x3300 file=\"" + file + "\" aborted=0"), std::string::npos)
        << line;
}

// Copies in the device mode (what the print library leaves to a driver when the pages
// are not collated) are made by the device: each page repeated, in the file too.
TEST_F(PrintJobs, PageFilesHoldTheCopiesTheirModeAsksFor) {
    HDC dc = pr::CreateDCA("vxpage", "Page PDF", "FILE:", nullptr, 0);
    ASSERT_NE(dc, 0u);
    const std::vector<uint8_t> b = printtest::ModeWith(dc, pr::DM_COPIES, [](pr::DevMode& d) { d.copies = 2; });
    // Set before the document starts, so both pages are covered. The later change to Letter does
    // not name the copies and so keeps them at 2.
    ASSERT_EQ(pr::ResetDCA(dc, b.data(), b.size()), dc);
    const std::string file = tmp / "copies.pdf";
    TwoPages(dc, file);
    EXPECT_TRUE(g::DeleteDC(dc));
    const std::string info = fonttest::RunProgram("pdfinfo", {"-f", "1", "-l", "4", file});
    EXPECT_NE(info.find("Pages:           4"), std::string::npos) << info;
    // Page by page: the A4 page twice, then the Letter one twice.
    for (const char* size : {"Page    2 size:  595.276 x 841.89 pts", "Page    3 size:  612 x 792 pts"})
        EXPECT_NE(info.find(size), std::string::npos) << info;
    // The journal counts the repeated sheets as well: two pages drawn, four pages made.
    EXPECT_NE(printtest::LastJob().find("pages=4 sizes=2480x3508,2480x3508,2550x3300,2550x3300"), std::string::npos)
        << printtest::LastJob();
}

// Each page's image at the depth its pixels need (black and white, grey, colour; a
// monochrome printer's surface as it is), shown exactly as drawn.
TEST_F(PrintJobs, PdfPageImagesTakeTheDepthTheirPixelsNeed) {
    // Replaces the fixture's printers, since this test needs a monochrome printer that writes PDF.
    os::printer::Set({Device("Page PDF", true, os::printer::Output::Pdf),
                      Device("Mono PDF", false, os::printer::Output::Pdf)});
    // Expected depths follow from the fill on white paper: black needs one bit, mid grey eight
    // bits in one component, and a colour eight bits in each of three.
    struct Case {
        const char* printer;
        g::COLORREF fill;
        const char* listed;   // pdfimages -list: colour, components, bits
    } cases[] = {
        {"Page PDF", g::RGB(0, 0, 0), "gray 1 1"},
        {"Page PDF", g::RGB(128, 128, 128), "gray 1 8"},
        {"Page PDF", g::RGB(200, 30, 60), "rgb 3 8"},
        {"Mono PDF", g::RGB(0, 0, 0), "gray 1 1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(n));
        HDC dc = pr::CreateDCA("vxpage", c.printer, "FILE:", nullptr, 0);
        ASSERT_NE(dc, 0u);
        int w = g::GetDeviceCaps(dc, g::HORZRES), h = g::GetDeviceCaps(dc, g::VERTRES);
        // The counter gives every case its own file, so a job that wrote nothing cannot pass on
        // the file of the case before.
        std::string file = tmp / ("depth" + std::to_string(n++) + ".pdf");
        pr::DocInfo di;
        di.docName = "Depth";
        di.output = file;
        ASSERT_GT(pr::StartDocA(dc, di), 0);
        ASSERT_GT(pr::StartPage(dc), 0);
        // A block of 1000 by 500 pixels away from the edges, leaving white paper around it.
        g::Rect r{300, 400, 1300, 900};
        g::HBRUSH brush = g::CreateSolidBrush(c.fill);
        g::FillRect(dc, &r, brush);
        g::DeleteObject(brush);
        ASSERT_GT(pr::EndPage(dc), 0);
        ASSERT_GT(pr::EndDoc(dc), 0);
        EXPECT_TRUE(g::DeleteDC(dc));

        EXPECT_NE(fonttest::RunProgram("qpdf", {"--check", file}), "");
        std::string list = fonttest::RunProgram("pdfimages", {"-list", file});
        std::string words;
        std::istringstream lines(list);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream f(line);
            std::vector<std::string> col{std::istream_iterator<std::string>(f), {}};
            // Rows for page 1 start with "1", which skips the heading and the ruled line. Columns
            // 5, 6 and 7 hold the colour, the components and the bits.
            if (col.size() > 7 && col[0] == "1") words = col[5] + " " + col[6] + " " + col[7];
        }
        EXPECT_EQ(words, c.listed) << list;

        std::string out = tmp / "depth.ppm";
        fonttest::RunProgram("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-r300",
                                    "-dGraphicsAlphaBits=1", "-sOutputFile=" + out, file});
        int pw = 0, ph = 0;
        std::vector<uint8_t> page = printtest::ReadPpm(out, &pw, &ph);
        ASSERT_GE(pw, w);
        ASSERT_GE(ph, h);
        // Wrong pixels are counted and checked once, because a check for each of about 8.7 million
        // A4 pixels would be slow and could flood the output.
        size_t off = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The right and bottom edges are outside the rectangle, as FillRect draws it.
                bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                uint32_t want = inside ? c.fill : g::RGB(255, 255, 255);
                const uint8_t* p = &page[(static_cast<size_t>(y) * pw + x) * 3];
                if (g::RGB(p[0], p[1], p[2]) != want) ++off;
            }
        EXPECT_EQ(off, 0u);
    }
}

TEST_F(PrintJobs, TiffPagesAreG4AtTheDeviceResolution) {
    HDC dc = pr::CreateDCA("", "Page TIFF", "", nullptr, 0);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(g::GetDeviceCaps(dc, g::BITSPIXEL), 1);
    EXPECT_EQ(g::GetDeviceCaps(dc, g::NUMCOLORS), 2);
    pr::DocInfo di;
    di.docName = "Mono";
    ASSERT_GT(pr::StartDocA(dc, di), 0);   // into the spool folder
    ASSERT_GT(pr::StartPage(dc), 0);
    printtest::Draw(dc, 1);
    ASSERT_GT(pr::EndPage(dc), 0);
    ASSERT_GT(pr::EndDoc(dc), 0);
    g::DeleteDC(dc);

    struct stat st;
    ASSERT_EQ(stat((tmp / "spool").c_str(), &st), 0);
    // Spooled pages are private to the user, so the folder must give group and others no access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::string file = tmp / "spool/job" ;
    // The spooler picks the file name itself, so the test takes it from the folder, which holds
    // this one job.
    for (auto& e : std::filesystem::directory_iterator(tmp / "spool")) file = e.path();
    EXPECT_NE(printtest::LastJob().find("file=" + os::journal::Quote(file)), std::string::npos);
    std::string info = fonttest::RunProgram("tiffinfo", {file});
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("Image Width: 2480 Image Length: 3508"), std::string::npos) << info;

    // The memory context's pixels, written by us as the same kind of TIFF, for tiffcmp.
    std::vector<uint8_t> raw;
    // The extra argument collects the raw bitmap rows, which are written to the reference file
    // below.
    printtest::Reference(2480, 3508, 1, 1, &raw);
    std::string ref = tmp / "ref.tif";
    TIFF* t = TIFFOpen(ref.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2480);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 3508);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    // A 0 bit is black and a 1 bit white, which has to match the bitmap's bits or the reference
    // would be inverted.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Bitmap rows are padded to 4 bytes: 2480 pixels take 310 bytes but the next row starts after
    // 312. Stepping by 310 would slant the picture.
    uint32_t rb = os::bitmap::DibRowBytes(2480, 1);
    for (uint32_t y = 0; y < 3508; ++y) TIFFWriteScanline(t, raw.data() + y * rb, y, 0);
    // The file is complete only once it is closed, so this has to precede the comparison.
    TIFFClose(t);
    os::process::StartInfo si;
    si.program = "tiffcmp";
    si.args = {file, ref};
    si.stdoutFile = tmp / "cmp.txt";
    // An exit code of 0 means no difference, even though one file is compressed and the other is
    // not. The program's output is shown if they differ.
    EXPECT_EQ(os::process::Run(si, 60000), 0) << vxtest::ReadAll(tmp / "cmp.txt");
}

TEST_F(PrintJobs, CallOrderAbortAndOrientation) {
    HDC dc = pr::CreateDCA("", "Page PDF", "", nullptr, 0);
    ASSERT_NE(dc, 0u);
    // No document is open yet, so the page calls and EndDoc must all fail.
    EXPECT_EQ(pr::StartPage(dc), pr::SP_ERROR);
    EXPECT_EQ(os::GetLastError(), (uint32_t)os::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(pr::EndPage(dc), pr::SP_ERROR);
    EXPECT_EQ(pr::EndDoc(dc), pr::SP_ERROR);
    EXPECT_EQ(pr::StartDocA(0x7777, {}), pr::SP_ERROR);
    EXPECT_EQ(os::GetLastError(), (uint32_t)os::ERROR_INVALID_HANDLE);

    // AbortDoc: no file, a journal line saying so.
    pr::DocInfo di;
    di.output = tmp / "aborted.pdf";
    ASSERT_GT(pr::StartDocA(dc, di), 0);
    EXPECT_EQ(pr::EndPage(dc), pr::SP_ERROR);   // no page started
    ASSERT_GT(pr::StartPage(dc), 0);
    EXPECT_EQ(pr::StartPage(dc), pr::SP_ERROR);
    // The block is a temporary that lives until the end of the whole expression, so its pointer
    // stays valid during the call.
    EXPECT_EQ(pr::ResetDCA(dc, printtest::Mode(dc).data(), pr::kDevModeSize), 0u);   // inside a page
    ASSERT_GT(pr::EndPage(dc), 0);
    ASSERT_GT(pr::AbortDoc(dc), 0);
    EXPECT_FALSE(std::filesystem::exists(di.output));
    // The finished page is still counted, while the empty file name and the flag show that nothing
    // was kept.
    EXPECT_NE(printtest::LastJob().find("pages=1 sizes=2480x3508 file=\"\" aborted=1"), std::string::npos)
        << printtest::LastJob();

    // The abort procedure runs at every EndPage; a 0 ends the job there.
    g_abortCalls = 0;
    // The first page passes and the second is stopped.
    g_abortAnswerAt = 2;
    ASSERT_GT(pr::SetAbortProc(dc, &CountingAbort), 0);
    ASSERT_GT(pr::StartDocA(dc, di), 0);
    ASSERT_GT(pr::StartPage(dc), 0);
    EXPECT_GT(pr::EndPage(dc), 0);
    ASSERT_GT(pr::StartPage(dc), 0);
    EXPECT_EQ(pr::EndPage(dc), pr::SP_APPABORT);
    EXPECT_EQ(g_abortCalls, 2);
    // After the procedure has stopped the job no further page can start, but AbortDoc is still
    // accepted.
    EXPECT_EQ(pr::StartPage(dc), pr::SP_ERROR);
    EXPECT_GT(pr::AbortDoc(dc), 0);
    EXPECT_FALSE(std::filesystem::exists(di.output));
    EXPECT_NE(printtest::LastJob().find("aborted=1"), std::string::npos);
    // One line for each of the two jobs: the stop by the procedure and the AbortDoc after it must
    // not both write one.
    EXPECT_EQ(os::journal::Of("print").size(), 2u);
    // Removed so that the last job of this test does not call it.
    pr::SetAbortProc(dc, nullptr);

    // Landscape: the same context, the resolutions swapped; the escape answers it.
    EXPECT_EQ(pr::Escape(dc, pr::GETSETPRINTORIENT, 0, nullptr, 0, nullptr), pr::DMORIENT_PORTRAIT);
    // The support query takes the number of another escape as its 4-byte input and answers 1 if
    // that one is known, 0 if not.
    uint32_t q = pr::GETSETPRINTORIENT;
    EXPECT_EQ(pr::Escape(dc, pr::QUERYESCSUPPORT, 4, &q, 0, nullptr), 1);
    q = 9999;
    EXPECT_EQ(pr::Escape(dc, pr::QUERYESCSUPPORT, 4, &q, 0, nullptr), 0);
    std::vector<uint8_t> b = printtest::Mode(dc);
    pr::DevMode d;
    ASSERT_TRUE(pr::ReadDevMode(b.data(), b.size(), &d));
    d.fields = pr::DM_ORIENTATION;
    d.orientation = pr::DMORIENT_LANDSCAPE;
    pr::WriteDevMode(d, b.data(), b.size());
    EXPECT_EQ(pr::ResetDCA(dc, b.data(), b.size()), dc);
    EXPECT_EQ(g::GetDeviceCaps(dc, g::HORZRES), 3508);
    EXPECT_EQ(g::GetDeviceCaps(dc, g::VERTRES), 2480);
    EXPECT_EQ(pr::Escape(dc, pr::GETSETPRINTORIENT, 0, nullptr, 0, nullptr), pr::DMORIENT_LANDSCAPE);
    int32_t phys[2];
    EXPECT_EQ(pr::Escape(dc, pr::GETPHYSPAGESIZE, 0, nullptr, sizeof phys, phys), 1);
    // The physical page is turned as well, so its width is A4's long side.
    EXPECT_EQ(phys[0], 3508);
    // Five 32-bit values, the first being the orientation, 1 for portrait. The escape answers the
    // orientation that held before, so it reports landscape while the context is already back to
    // 2480 pixels across.
    uint32_t portrait[5] = {1, 0, 0, 0, 0};
    EXPECT_EQ(pr::Escape(dc, pr::GETSETPRINTORIENT, sizeof portrait, portrait, 0, nullptr), pr::DMORIENT_LANDSCAPE);
    EXPECT_EQ(g::GetDeviceCaps(dc, g::HORZRES), 2480);

    // A short device mode is refused.
    EXPECT_EQ(pr::ResetDCA(dc, b.data(), pr::kDevModeSize - 1), 0u);
    EXPECT_EQ(pr::CreateDCA("", "Page PDF", "", b.data(), 40), 0u);
    EXPECT_EQ(pr::CreateDCA("", "No such printer", "", nullptr, 0), 0u);

    // Deleting the context in the middle of a job ends it as aborted.
    size_t objects = os::bitmap::ObjectCount();
    ASSERT_GT(pr::StartDocA(dc, di), 0);
    ASSERT_GT(pr::StartPage(dc), 0);
    EXPECT_TRUE(g::DeleteDC(dc));
    EXPECT_FALSE(pr::IsPrinterDC(dc));
    EXPECT_LT(os::bitmap::ObjectCount(), objects);
    EXPECT_FALSE(std::filesystem::exists(di.output));
    EXPECT_NE(printtest::LastJob().find("aborted=1"), std::string::npos);
}
