// CUPS printers against a real IPP printer (ipp_printer.h), reached by its URI or through a
// private scheduler's queue.
#include "print_support.h"

#include "ipp_printer.h"
#include "os/folders.h"

namespace pr = os::print;
namespace g = os::gdi;
namespace fs = std::filesystem;
using os::bitmap::HDC;
using ipptest::FilesUnder;
using ipptest::FreePort;
using ipptest::WaitFor;

namespace {

// Puts one CUPS printer, "Office", in the list with a running IPP printer as its destination. Its
// own page sizes and bins are emptied, so the papers and bins a test sees must have come from the
// destination.
struct IppPrinter : ::testing::Test {
    vxtest::TempDir tmp;
    // Built from the temporary folder's path, so it must stay declared after `tmp`: members are
    // constructed in order of declaration and destroyed in reverse, which keeps the folder there
    // for the harness's whole life.
    ipptest::Harness ipp{tmp.path()};
    std::string uri, ippSpool;

    void SetUp() override {
        // A skip ends SetUp here and the test body does not run, but TearDown still does, so it
        // has to cope with a harness that was never started.
        if (const std::string why = ipptest::Harness::Missing(); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(ipp.Start()) << ipp.error();
        uri = ipp.uri, ippSpool = ipp.spool;
        os::printer::Printer p = printtest::Device("Office", false, os::printer::Output::Cups);
        p.pageSizes.clear();
        p.bins.clear();
        p.destination = uri;
        os::printer::Set({p});
        pr::SetSpoolFolder(tmp / "spool");
        // Tests search the journal for their print job's line, so lines of earlier jobs must go.
        os::journal::Clear();
    }
    void TearDown() override {
        pr::SetSpoolFolder("");
        os::printer::Reset();
        ipp.Stop();
    }

    std::vector<fs::path> Kept() { return ipp.Kept(); }
};

// Splits a buffer of `n` fixed-width records into strings; record i starts at i * width. strnlen
// stops at the width because a name that fills its field has no terminator.
std::vector<std::string> Names(const uint8_t* at, int32_t n, size_t width) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) {
        const char* c = reinterpret_cast<const char*>(at + i * width);
        out.emplace_back(c, strnlen(c, width));
    }
    return out;
}

} // namespace

TEST_F(IppPrinter, PapersBinsResolutionAndColourComeFromTheDestination) {
    // A null buffer asks for the count alone; the buffers below are sized from it before the same
    // query fills them.
    const int32_t papers = pr::DeviceCapabilitiesA("Office", "", pr::DC_PAPERS, nullptr, 0, nullptr, 0);
    ASSERT_EQ(papers, 5);   // letter, legal, A4, #10 and DL envelopes
    // An id takes 2 bytes, a name a fixed field, and a size 8 bytes: two 32-bit numbers, width
    // then height.
    std::vector<uint8_t> ids(size_t(papers) * 2), names(size_t(papers) * pr::kPaperNameChars), sizes(size_t(papers) * 8);
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_PAPERS, ids.data(), ids.size(), nullptr, 0), papers);
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_PAPERNAMES, names.data(), names.size(), nullptr, 0), papers);
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_PAPERSIZE, sizes.data(), sizes.size(), nullptr, 0), papers);
    const auto paperNames = Names(names.data(), papers, pr::kPaperNameChars);
    int a4 = -1;
    for (int i = 0; i < papers; ++i)
        if (ids[size_t(i) * 2] == pr::DMPAPER_A4) a4 = i;
    ASSERT_GE(a4, 0);
    EXPECT_EQ(paperNames[size_t(a4)], "A4");
    // Sizes are in tenths of a millimetre, low byte first: A4's 210 mm is 2100, stored as 0x34
    // 0x08, and 52 + 8 * 256 gives it back.
    EXPECT_EQ(sizes[size_t(a4) * 8] | sizes[size_t(a4) * 8 + 1] << 8, 2100);
    EXPECT_EQ(ids[0] | ids[1] << 8, pr::DMPAPER_LETTER);
    EXPECT_EQ(paperNames[0], "Letter");

    const int32_t bins = pr::DeviceCapabilitiesA("Office", "", pr::DC_BINS, nullptr, 0, nullptr, 0);
    ASSERT_EQ(bins, 4);   // auto, main, manual, by-pass-tray
    std::vector<uint8_t> binNames(size_t(bins) * pr::kBinNameChars);
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_BINNAMES, binNames.data(), binNames.size(), nullptr, 0), bins);
    EXPECT_EQ(Names(binNames.data(), bins, pr::kBinNameChars)[3], "by-pass-tray");

    // One resolution is a pair, x then y, so the returned count of 1 fills both elements.
    int32_t res[2] = {};
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_ENUMRESOLUTIONS, res, sizeof res, nullptr, 0), 1);
    EXPECT_EQ(res[0], 600);
    EXPECT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_COLORDEVICE, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_COPIES, nullptr, 0, nullptr, 0), 999);
}

TEST_F(IppPrinter, TwoPagesArriveAsOneLandscapeA4JobAndAnAbortSendsNothing) {
    HDC dc = pr::CreateDCA("", "Office", "", nullptr, 0);
    ASSERT_NE(dc, 0u);
    // Starts from the device's mode and changes three fields, naming them in the flags. ResetDCA
    // then applies the mode to the existing DC and returns that same handle, so the jobs below
    // print with these settings.
    std::vector<uint8_t> mode =
        printtest::ModeWith(dc, pr::DM_PAPERSIZE | pr::DM_ORIENTATION | pr::DM_COPIES, [](pr::DevMode& d) {
            d.paperSize = pr::DMPAPER_A4;
            d.orientation = pr::DMORIENT_LANDSCAPE;
            d.copies = 2;
        });
    ASSERT_EQ(pr::ResetDCA(dc, mode.data(), mode.size()), dc);
    // The DC takes its resolution from the destination, the same 600 that DC_ENUMRESOLUTIONS
    // reports.
    EXPECT_EQ(g::GetDeviceCaps(dc, g::LOGPIXELSX), 600);

    // aborted after its first page: nothing reaches the printer, no spool file stays
    pr::DocInfo di;
    di.docName = "Aborted";
    ASSERT_GT(pr::StartDocA(dc, di), 0);
    ASSERT_GT(pr::StartPage(dc), 0);
    printtest::Draw(dc, 1);
    // The page is finished before the abort, so there is output to throw away; had pages been sent
    // as they ended, the checks below would find a file.
    ASSERT_GT(pr::EndPage(dc), 0);
    EXPECT_GT(pr::AbortDoc(dc), 0);
    EXPECT_TRUE(FilesUnder(ippSpool).empty());
    EXPECT_TRUE(FilesUnder(tmp / "spool").empty());

    // The same DC takes a new job after the abort, without being created or reset again.
    di.docName = "Two pages";
    ASSERT_GT(pr::StartDocA(dc, di), 0);
    for (int page = 1; page <= 2; ++page) {
        ASSERT_GT(pr::StartPage(dc), 0);
        printtest::Draw(dc, page);
        ASSERT_GT(pr::EndPage(dc), 0);
    }
    ASSERT_GT(pr::EndDoc(dc), 0);
    EXPECT_TRUE(g::DeleteDC(dc));
    EXPECT_TRUE(FilesUnder(tmp / "spool").empty());
    // The printer stores the job in its own time, so the test polls. Exactly one file also shows
    // that the aborted job never arrived late.
    ASSERT_TRUE(WaitFor([&] { return Kept().size() == 1; })) << vxtest::ReadAll(tmp / "ipp.log");
    const std::string info = fonttest::RunProgram("/usr/bin/pdfinfo", {Kept()[0].string()});
    // Two pages although two copies were asked for: the copies travel as a job attribute and are
    // not repeated in the document.
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    // A4 on its side in points: 297 mm / 25.4 * 72 = 841.89 and 210 mm gives 595.28. The text
    // stops at 595.2 so that the last digits do not matter.
    EXPECT_NE(info.find("841.89 x 595.2"), std::string::npos) << info;

    const auto cups = os::journal::Of("print");
    // Ends up as the last journal entry that starts with "cups ", which belongs to the second job
    // if the aborted one left such a line too.
    std::string sent;
    for (const auto& e : cups)
        if (e.text.rfind("cups ", 0) == 0) sent = e.text;
    EXPECT_NE(sent.find(" sent"), std::string::npos) << sent;
    // Cuts out the text between " id=" and the next space. In "cups x id=12 sent" the mark is at
    // 6, so the id starts at 10; the next space is at 12, and 12 - 6 - 4 = 2 characters give "12".
    // With no space after the id, the rest of the line is taken.
    const std::string id = sent.substr(sent.find(" id=") + 4, sent.find(' ', sent.find(" id=") + 1) - sent.find(" id=") - 4);
    // the job's own attributes as the printer keeps them
    vxtest::WriteAll(tmp / "job.test", "{\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
                                       " ATTR charset attributes-charset utf-8\n"
                                       " ATTR naturalLanguage attributes-natural-language en\n"
                                       " ATTR uri printer-uri $uri\n ATTR integer job-id " + id + "\n"
                                       " ATTR keyword requested-attributes all\n STATUS successful-ok\n}\n");
    // ipptool puts the URI given here in place of $uri in the script; -v makes it print the
    // attributes that the checks below search for.
    const std::string job = fonttest::RunProgram("/usr/bin/ipptool", {"-tv", uri, tmp / "job.test"});
    EXPECT_NE(job.find("media (keyword) = iso_a4_210x297mm"), std::string::npos) << job;
    EXPECT_NE(job.find("orientation-requested (enum) = landscape"), std::string::npos) << job;
    EXPECT_NE(job.find("copies (integer) = 2"), std::string::npos) << job;
    EXPECT_NE(job.find("print-color-mode (keyword) = monochrome"), std::string::npos) << job;
}

TEST_F(IppPrinter, AnUnansweredDestinationKeepsTheConfiguredPrinter) {
    // Replaces the fixture's "Office". This printer keeps the page sizes the helper gave it, and
    // its destination is a port picked as free, where no printer is expected to answer.
    os::printer::Printer p = printtest::Device("Gone", false, os::printer::Output::Cups);
    p.destination = "ipp://localhost:" + std::to_string(FreePort()) + "/ipp/print";
    os::printer::Set({p});
    // The two configured page sizes, not the five of the running IPP printer: a query that gets no
    // answer leaves the description as it was.
    EXPECT_EQ(pr::DeviceCapabilitiesA("Gone", "", pr::DC_PAPERS, nullptr, 0, nullptr, 0), 2);
    HDC dc = pr::CreateDCA("", "Gone", "", nullptr, 0);
    ASSERT_NE(dc, 0u);
    pr::DocInfo di;
    di.docName = "Nowhere";
    // Starting the document and ending its page succeed without a reachable printer; the failure
    // comes out at EndDoc, so a caller must check that result to know whether the job went.
    ASSERT_GT(pr::StartDocA(dc, di), 0);
    ASSERT_GT(pr::StartPage(dc), 0);
    ASSERT_GT(pr::EndPage(dc), 0);
    EXPECT_EQ(pr::EndDoc(dc), pr::SP_ERROR);   // not sent is a failure, not a success
    // The spool file is removed after a failed send too, so the job is not kept for another try.
    EXPECT_TRUE(FilesUnder(tmp / "spool").empty());
    EXPECT_NE(printtest::LastJob().find("aborted=1"), std::string::npos);
    g::DeleteDC(dc);
}

// With no configured printer of its name, the scheduler's queue is a printer of the list,
// described and printed to through the scheduler (its socket from CUPS_SERVER).
TEST_F(IppPrinter, TheSchedulersQueuesAreListedAndTakeTheJob) {
    // The scheduler has requirements of its own beyond those the fixture has already checked for
    // the IPP printer.
    if (const std::string why = ipptest::Harness::MissingServer(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(ipp.StartServer("OfficeQueue")) << ipp.error();
    fs::create_directories(tmp / "windows");
    // The second section spells the queue's name in lower case on purpose: "officequeue" must
    // match "OfficeQueue" whatever the case, or the list would hold three printers.
    vxtest::WriteAll(tmp / "windows/printers.ini", "[Desk]\nDriver=vxpage\nPort=FILE:\nDefault=1\n"
                                                   "[officequeue]\nDriver=vxpage\nPort=FILE:\n");
    os::folders::SetWindows(tmp / "windows");
    // Drops the list that SetUp installed, so that the next Enumerate builds it from printers.ini
    // and the scheduler. Each later change of the ini file needs the same reset before it shows.
    os::printer::Reset();
    std::vector<os::printer::Printer> all;
    uint32_t n = 0;
    ASSERT_TRUE(os::printer::Enumerate(2, &all, &n));
    // a configured printer of the queue's name wins: the queue is not listed twice
    ASSERT_EQ(n, 2u);
    vxtest::WriteAll(tmp / "windows/printers.ini", "[Desk]\nDriver=vxpage\nPort=FILE:\nDefault=1\n");
    os::printer::Reset();
    ASSERT_TRUE(os::printer::Enumerate(2, &all, &n));
    // Again two, but now Desk from the ini file and the queue from the scheduler.
    ASSERT_EQ(n, 2u);
    // Configured printers come first and queues after them. The reference points into `all`, so it
    // must not be used after the next Enumerate refills that vector.
    const os::printer::Printer& q = all[1];
    EXPECT_EQ(q.name, "OfficeQueue");
    EXPECT_EQ(q.output, os::printer::Output::Cups);
    EXPECT_EQ(q.destination, "OfficeQueue");
    EXPECT_EQ(q.comment, "Queue of the test printer");
    EXPECT_EQ(q.location, "Loopback");
    EXPECT_EQ(q.attributes & os::printer::ATTRIBUTE_DEFAULT, 0u) << "the configured default stays the default";
    EXPECT_NE(all[0].attributes & os::printer::ATTRIBUTE_DEFAULT, 0u);
    // without a configured default the server's default is the default
    std::filesystem::remove(tmp / "windows/printers.ini");
    os::printer::Reset();
    ASSERT_TRUE(os::printer::Enumerate(2, &all, &n));
    // With the ini file gone only the scheduler's queue is left.
    ASSERT_EQ(n, 1u);
    EXPECT_NE(all[0].attributes & os::printer::ATTRIBUTE_DEFAULT, 0u);
    // the queue's papers are the printer's, through the scheduler
    EXPECT_EQ(pr::DeviceCapabilitiesA("OfficeQueue", "", pr::DC_PAPERS, nullptr, 0, nullptr, 0), 5);

    HDC dc = pr::CreateDCA("", "OfficeQueue", "", nullptr, 0);
    ASSERT_NE(dc, 0u);
    pr::DocInfo di;
    di.docName = "Through the queue";
    ASSERT_GT(pr::StartDocA(dc, di), 0);
    ASSERT_GT(pr::StartPage(dc), 0);
    printtest::Draw(dc, 1);
    ASSERT_GT(pr::EndPage(dc), 0);
    ASSERT_GT(pr::EndDoc(dc), 0);
    EXPECT_TRUE(g::DeleteDC(dc));
    // The job goes to the scheduler first, which passes it on to the printer in its own time, so
    // the wait gets an explicit limit; the logs of both show where a lost job stopped.
    ASSERT_TRUE(WaitFor([&] { return Kept().size() == 1; }, 30000))
        << ipp.Log("ipp.log") << ipp.ServerLog();
    const std::string info = fonttest::RunProgram("/usr/bin/pdfinfo", {Kept()[0].string()});
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    // The fixture's TearDown does not restore the windows folder, so it is put back here, before
    // the temporary folder it points to is removed; the reset then drops the list built from it.
    os::folders::SetWindows("");
    os::printer::Reset();
}

// Parses a stored response straight from a file, so it needs neither the fixture nor a running
// printer. The file belongs to the fuzz corpus, and replacing it there changes what this test must
// expect.
TEST(IppAnswer, AGetPrinterAttributesResponseDescribesThePrinter) {
    const std::string bytes = vxtest::ReadAll(std::string(VX_TEST_SOURCE_DIR) + "/../fuzz/corpus/print_ipp_attributes/response");
    ASSERT_FALSE(bytes.empty());
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // Starts with the helper's own values, which the parsed answer must replace.
    os::printer::Printer p = printtest::Device("Answer", false, os::printer::Output::Cups);
    ASSERT_TRUE(pr::DescribePrinterFromIpp(data, bytes.size(), &p));
    ASSERT_EQ(p.pageSizes.size(), 5u);
    // Expected papers in the order of the response, with sizes in tenths of a millimetre: Letter
    // is 8.5 by 11 inches, or 215.9 by 279.4 mm, hence 2159 and 2794.
    const struct {
        const char* name;
        int16_t id;
        int32_t w, h;
    } papers[] = {{"Letter", 1, 2159, 2794}, {"A4", 9, 2100, 2970}, {"A3", 8, 2970, 4200}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p.pageSizes[i].name, papers[i].name);
        EXPECT_EQ(p.pageSizes[i].id, papers[i].id);
        EXPECT_EQ(p.pageSizes[i].width, papers[i].w);
        EXPECT_EQ(p.pageSizes[i].height, papers[i].h);
    }
    EXPECT_EQ(p.pageSizes[3].width, 100) << "a custom size of 10 mm";
    // Sizes without a standard paper number get ids above 256, and each its own, so that a paper
    // chosen by id stays unambiguous.
    EXPECT_GT(p.pageSizes[3].id, 256);
    EXPECT_NE(p.pageSizes[4].id, p.pageSizes[3].id);
    // The default is held as a paper id: 9 is A4, the second entry in the list and not the first.
    EXPECT_EQ(p.paperSize, 9) << "media-default";
    ASSERT_EQ(p.bins.size(), 4u);
    EXPECT_EQ(p.bins[0].id, 7);
    EXPECT_EQ(p.bins[2].id, 4);
    EXPECT_EQ(p.bins[3].name, "tray-7");
    EXPECT_EQ(p.dpiX, 600) << "the default resolution before the supported one";
    EXPECT_TRUE(p.colourDevice);
    EXPECT_EQ(p.maxCopies, 99);
    // a cut message describes nothing
    os::printer::Printer q = printtest::Device("Cut", false, os::printer::Output::Cups);
    // Half the bytes make the parse fail, and the printer keeps what the helper gave it, two page
    // sizes and 999 copies, with nothing taken over from the part that could be read.
    EXPECT_FALSE(pr::DescribePrinterFromIpp(data, bytes.size() / 2, &q));
    EXPECT_EQ(q.pageSizes.size(), 2u);
    EXPECT_EQ(q.maxCopies, 999);
}
