/*
 * Checks printer device modes and capability queries against a made-up PDF printer, and a printer
 * definition read from an ini file. A device mode travels as a byte block: a test fetches one,
 * decodes it with ReadDevMode, changes some fields, encodes it with WriteDevMode and passes it
 * back to be merged with the printer's own values. Results are then read from the returned block
 * or from a context created with it. The printer list, the journal and the queued dialog answers
 * are shared state, so the fixture prepares the printer and journal before a test and resets the
 * printers and answers after it.
 */
#include "print_support.h"

#include "os/dialog.h"
#include "os/folders.h"
#include "os/profile.h"

namespace pr = os::print;
using os::bitmap::HDC;

namespace {

// The long names are there to overrun the fixed slots, which hold 24 characters for a bin and 64
// for a paper. The paper added here becomes the third after A4 and Letter, and bin 7 stands first
// in its list.
struct DevModes : ::testing::Test {
    void SetUp() override {
        os::printer::Printer p = printtest::Device("Office", true, os::printer::Output::Pdf);
        p.bins = {{7, "Automatically Select"}, {1, "A bin whose name is longer than twenty-four"}, {4, "Manual"}};
        p.pageSizes.push_back({std::string(70, 'N'), 1000, 1500, 11});
        os::printer::Set({p});
        os::journal::Clear();
    }
    void TearDown() override {
        os::printer::Reset();
        os::dialog::ClearAnswers();
    }
};

} // namespace

TEST_F(DevModes, DocumentPropertiesRoundTripsTheFields) {
    // With no output buffer and a mode of 0 the call only answers how many bytes a block needs; an
    // unknown printer gives -1 instead.
    EXPECT_EQ(pr::DocumentPropertiesA(0, 0, "Office", nullptr, 0, nullptr, 0, 0), (int32_t)pr::kDevModeSize);
    EXPECT_EQ(pr::DocumentPropertiesA(0, 0, "Nobody", nullptr, 0, nullptr, 0, 0), -1);
    EXPECT_EQ(os::GetLastError(), (uint32_t)pr::ERROR_INVALID_PRINTER_NAME);

    pr::HPRINTER h = 0;
    ASSERT_TRUE(pr::OpenPrinterA("Office", &h));
    std::vector<uint8_t> block(pr::kDevModeSize + 4096);
    ASSERT_EQ(pr::DocumentPropertiesA(0, h, "", block.data(), block.size(), nullptr, 0, pr::DM_OUT_BUFFER), 1);
    pr::DevMode d;
    ASSERT_TRUE(pr::ReadDevMode(block.data(), block.size(), &d));
    EXPECT_EQ(d.deviceName, "Office");
    EXPECT_EQ(d.paperSize, pr::DMPAPER_A4);
    EXPECT_EQ(d.defaultSource, 7);

    // 514: paper size and source.
    d.fields = pr::DM_PAPERSIZE | pr::DM_DEFAULTSOURCE;
    d.paperSize = pr::DMPAPER_LETTER;
    d.defaultSource = 4;
    d.copies = 9;   // not named in the fields: the printer's value stays
    // The field mask is 2 for the paper size plus 512 for the source. Only members whose bit is
    // set may override the printer's values.
    ASSERT_EQ(d.fields, 514u);
    pr::WriteDevMode(d, block.data(), block.size());
    std::vector<uint8_t> out(pr::kDevModeSize);
    ASSERT_EQ(pr::DocumentPropertiesA(0, h, "", out.data(), out.size(), block.data(), block.size(),
                                      pr::DM_IN_BUFFER | pr::DM_OUT_BUFFER), 1);
    pr::DevMode r;
    ASSERT_TRUE(pr::ReadDevMode(out.data(), out.size(), &r));
    EXPECT_EQ(r.paperSize, pr::DMPAPER_LETTER);
    EXPECT_EQ(r.defaultSource, 4);
    EXPECT_EQ(r.copies, 1);
    // Naming Letter has to bring its width along: 8.5 inches of 254 tenths of a millimetre are
    // 2159, although the width was not among the fields.
    EXPECT_EQ(r.paperWidth, 2159);

    // 268: a custom size and copies.
    r.fields = pr::DM_PAPERLENGTH | pr::DM_PAPERWIDTH | pr::DM_COPIES;
    // Length is 4, width 8 and copies 256. The paper size bit is left out, so the two measurements
    // decide the paper and the size comes back as DMPAPER_USER.
    ASSERT_EQ(r.fields, 268u);
    r.paperWidth = 1480;
    r.paperLength = 2100;
    r.copies = 3;
    pr::WriteDevMode(r, block.data(), block.size());
    // The mode 10 is DM_IN_BUFFER (8) plus DM_OUT_BUFFER (2), the same pair as spelled out above.
    ASSERT_EQ(pr::DocumentPropertiesA(0, h, "", out.data(), out.size(), block.data(), block.size(), 10), 1);
    ASSERT_TRUE(pr::ReadDevMode(out.data(), out.size(), &r));
    EXPECT_EQ(r.paperSize, pr::DMPAPER_USER);
    EXPECT_EQ(r.paperWidth, 1480);
    EXPECT_EQ(r.paperLength, 2100);
    EXPECT_EQ(r.copies, 3);
    // The custom size reaches a context made with it: A5 at 300 dpi.
    HDC dc = pr::CreateDCA("", "Office", "", out.data(), out.size());
    ASSERT_NE(dc, 0u);
    // 1480 tenths of a millimetre at 300 dpi are 1480 * 300 / 254 = 1748 pixels, and 2100 give
    // 2480.
    EXPECT_EQ(os::gdi::GetDeviceCaps(dc, os::gdi::HORZRES), 1748);
    EXPECT_EQ(os::gdi::GetDeviceCaps(dc, os::gdi::VERTRES), 2480);
    os::gdi::DeleteDC(dc);

    // Short and foreign blocks are refused; a small output buffer is not written past.
    EXPECT_EQ(pr::DocumentPropertiesA(0, h, "", out.data(), out.size(), block.data(), pr::kDevModeSize - 1, 10), -1);
    // This block is long enough, so it has to be refused for its contents and not for its length.
    std::vector<uint8_t> junk(pr::kDevModeSize, 0xAB);
    EXPECT_EQ(pr::DocumentPropertiesA(0, h, "", out.data(), out.size(), junk.data(), junk.size(), 10), -1);
    EXPECT_EQ(pr::DocumentPropertiesA(0, h, "", out.data(), out.size() - 1, nullptr, 0, pr::DM_OUT_BUFFER), -1);
    EXPECT_EQ(os::GetLastError(), (uint32_t)os::ERROR_INSUFFICIENT_BUFFER);

    // Prompting goes through the dialog service; Cancel leaves the output alone.
    std::vector<uint8_t> before = out;
    // The answer must be queued before the call, because the prompt takes it while the call runs.
    os::dialog::QueueAnswer(os::dialog::IDCANCEL);
    EXPECT_EQ(pr::DocumentPropertiesA(0, h, "", out.data(), out.size(), nullptr, 0,
                                      pr::DM_IN_PROMPT | pr::DM_OUT_BUFFER), os::dialog::IDCANCEL);
    EXPECT_EQ(out, before);
    // SetUp cleared the journal, so this one entry can only come from the prompt above.
    EXPECT_EQ(os::journal::Of("messagebox").size(), 1u);

    EXPECT_TRUE(pr::ClosePrinter(h));
    EXPECT_FALSE(pr::ClosePrinter(h));
    // A closed handle fails even for the plain size query that needs no buffer.
    EXPECT_EQ(pr::DocumentPropertiesA(0, h, "", nullptr, 0, nullptr, 0, 0), -1);
    EXPECT_EQ(os::GetLastError(), (uint32_t)os::ERROR_INVALID_HANDLE);
}

TEST_F(DevModes, CapabilitiesListBinsAndPapersWithCutNames) {
    // A null buffer asks for the count alone, which the caller uses to size the buffer for the
    // second call.
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_BINS, nullptr, 0, nullptr, 0), 3);
    uint8_t ids[6];
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_BINS, ids, sizeof ids, nullptr, 0), 3);
    // Bin numbers are packed as 16-bit values, low byte first, so three of them fill the six
    // bytes.
    EXPECT_EQ(ids[0] | ids[1] << 8, 7);
    EXPECT_EQ(ids[2] | ids[3] << 8, 1);
    std::vector<char> names(3 * pr::kBinNameChars);
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_BINNAMES, names.data(), names.size(), nullptr, 0), 3);
    EXPECT_STREQ(names.data(), "Automatically Select");
    // A name that fills its slot has no terminating zero, so it is compared by length; reading it
    // as a C string would run on into the next slot. Shorter names, as in the slots before and
    // after, do end in a zero.
    EXPECT_EQ(std::string(names.data() + 24, 24), "A bin whose name is long");
    EXPECT_STREQ(names.data() + 48, "Manual");
    // Too small a buffer is refused rather than overrun.
    EXPECT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_BINNAMES, names.data(), names.size() - 1, nullptr, 0), -1);

    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_PAPERS, nullptr, 0, nullptr, 0), 3);
    std::vector<char> papers(3 * pr::kPaperNameChars);
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_PAPERNAMES, papers.data(), papers.size(), nullptr, 0), 3);
    EXPECT_STREQ(papers.data(), "A4");
    EXPECT_STREQ(papers.data() + 64, "Letter");
    // The name of 70 letters is cut to the 64 of its slot, again without a terminator.
    EXPECT_EQ(std::string(papers.data() + 128, 64), std::string(64, 'N'));
    int32_t sizes[6];
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_PAPERSIZE, sizes, sizeof sizes, nullptr, 0), 3);
    // Sizes come as width and length pairs in the order of the papers, so entries 2 and 3 belong
    // to Letter.
    EXPECT_EQ(sizes[2], 2159);
    EXPECT_EQ(sizes[3], 2794);
    int32_t maxExtent = pr::DeviceCapabilitiesA("Office", "", pr::DC_MAXEXTENT, nullptr, 0, nullptr, 0);
    // The low half holds the greatest width and the high half the greatest length, each taken over
    // the papers on its own: the width is Letter's 2159 and the length A4's 2970, so no single
    // sheet has both.
    EXPECT_EQ(maxExtent & 0xFFFF, 2159);
    EXPECT_EQ(maxExtent >> 16, 2970);
    EXPECT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_COLORDEVICE, nullptr, 0, nullptr, 0), 1);
    EXPECT_EQ(pr::DeviceCapabilitiesA("Office", "", 999, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(pr::DeviceCapabilitiesA("Nobody", "", pr::DC_BINS, nullptr, 0, nullptr, 0), -1);
    uint8_t shortMode[20] = {};
    // Counting bins needs nothing from the mode, yet a mode block that is too short still fails
    // the query.
    EXPECT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_BINS, nullptr, 0, shortMode, sizeof shortMode), -1);
}

TEST(PrinterDevice, ReadFromPrintersIni) {
    vxtest::TempDir tmp;
    os::folders::SetWindows(tmp.path());
    std::string ini = tmp / "printers.ini";
    // The last entry of Papers is malformed on purpose and must be dropped without losing the two
    // before it. PaperSize 5 picks Legal and Orientation 2 turns it.
    struct { const char* key; const char* value; } keys[] = {
        {"Resolution", "200"},       {"Margins", "50,60,50,60"},     {"Color", "0"},
        {"Output", "tiff"},          {"Papers", "9,A4,2100,2970;5,Legal,2159,3556;bad"},
        {"Bins", "1,Upper;2,Lower"}, {"PaperSize", "5"},             {"DefaultSource", "2"},
        {"Orientation", "2"},        {"Profile", "printer.icc"},
    };
    for (auto& k : keys) ASSERT_TRUE(os::profile::WriteString(ini, "Fax", k.key, k.value));
    os::printer::Reset();
    os::printer::Printer p;
    // The section was written as Fax, so the lookup has to ignore case.
    ASSERT_TRUE(os::printer::Find("fax", &p));
    EXPECT_EQ(p.dpiX, 200);
    EXPECT_EQ(p.margins[1], 60);
    EXPECT_FALSE(p.colourDevice);
    EXPECT_EQ(p.output, os::printer::Output::Tiff);
    ASSERT_EQ(p.pageSizes.size(), 2u);
    EXPECT_EQ(p.pageSizes[1].name, "Legal");
    EXPECT_EQ(p.bins.size(), 2u);
    EXPECT_EQ(p.profile, "printer.icc");
    HDC dc = pr::CreateDCA("", "Fax", "", nullptr, 0);
    ASSERT_NE(dc, 0u);
    // Legal turned: 3556 x 2159 tenths at 200 dpi, less the margins.
    EXPECT_EQ(os::gdi::GetDeviceCaps(dc, os::gdi::PHYSICALWIDTH), 2800);
    EXPECT_EQ(os::gdi::GetDeviceCaps(dc, os::gdi::PHYSICALHEIGHT), 1700);
    // The left offset is a margin of 60 tenths, 60 * 200 / 254 = 47 pixels, where one of 50 would
    // give 39. The margins therefore turn with the page.
    EXPECT_EQ(os::gdi::GetDeviceCaps(dc, os::gdi::PHYSICALOFFSETX), 47);
    EXPECT_EQ(os::gdi::GetDeviceCaps(dc, os::gdi::HORZRES), 2800 - 47 - 47);
    EXPECT_EQ(os::gdi::GetDeviceCaps(dc, os::gdi::BITSPIXEL), 1);
    pr::DevMode d;
    ASSERT_TRUE(pr::GetDevMode(dc, &d));
    EXPECT_EQ(d.defaultSource, 2);
    os::gdi::DeleteDC(dc);
    // Both the printer list and the Windows folder outlive this test, so they are put back before
    // the temporary folder goes.
    os::printer::Reset();
    os::folders::SetWindows("");
}
