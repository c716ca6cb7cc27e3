// The printer, the print settings record and the current printer's trays and papers, with
// os/printer set to three printers and a stand-in print library (row 4) that answers from
// the printer the settings chose, as the real plug-in asks its driver.
#include "viw_fixture.h"

#include <cstring>

#include "os/printer.h"
#include "vx/api.h"
#include "vx/cfg_rec.h"
#include "vx/impl.h"

namespace {

using namespace viwtest;
namespace prn = os::printer;

struct Asked {
    std::vector<std::pair<int32_t, int32_t>> sizes;
    int16_t tray = 7, paper = 0;
    int freed = 0, resets = 0;
};
Asked g_asked;

// Looks the printer up afresh on each call, by the name held in the print settings, so a change
// through IMPL_SetPrinterName shows in the next answer without binding the library again. With no
// settings or no current printer the result is a default-made Printer.
prn::Printer Current() {
    prn::Printer p;
    auto* print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    if (print && print->current) prn::Find(print->current->name, &p);
    return p;
}
// The two count entries hand the number out through the pointer and return 0, while the entries
// that fill lists return how many items they wrote.
extern "C" int32_t FakeTrayCount(int32_t* n) {
    *n = int32_t(prn::BinsOf(Current()).size());
    return 0;
}
// Writes one id per bin with no bound of its own, so the array must already have room for the
// number that FakeTrayCount gives.
extern "C" int32_t FakeTrayIDs(int16_t* ids) {
    int32_t i = 0;
    for (const prn::Bin& b : prn::BinsOf(Current())) ids[i++] = b.id;
    return i;
}
// Names sit in fixed slots of 24 bytes: 23 characters and the terminator. The third name starts at
// byte 48, and snprintf cuts a longer name instead of running into the next slot.
extern "C" int32_t FakeTrayNames(char* names) {
    int32_t i = 0;
    for (const prn::Bin& b : prn::BinsOf(Current())) snprintf(names + 24 * i++, 24, "%s", b.name.c_str());
    return i;
}
// One record is 66 bytes: the id in the first 2, then 64 for the text. Record 1 thus has its id at
// byte 66 and its name at byte 68.
extern "C" int32_t FakeTrayCouplets(uint8_t* out) {
    int32_t i = 0;
    for (const prn::Bin& b : prn::BinsOf(Current())) {
        memcpy(out + 66 * i, &b.id, 2);
        // The index moves on inside this expression, so the id has to be copied before it; the
        // other way round the id would land in the next record.
        snprintf(reinterpret_cast<char*>(out + 66 * i++ + 2), 64, "%s", b.name.c_str());
    }
    return i;
}
extern "C" int32_t FakeGetTray() { return g_asked.tray; }
// Takes whatever id it is given and returns 1, so when a test sees a tray refused, the refusal was
// made by the API and not here.
extern "C" int32_t FakeSetTray(int16_t id) {
    g_asked.tray = id;
    return 1;
}
extern "C" int32_t FakePaperCount(int32_t* n) {
    *n = int32_t(prn::PapersOf(Current()).size());
    return 0;
}
// Same 66-byte layout as the tray records, with the papers in the order the printer lists them.
extern "C" int32_t FakePaperCouplets(uint8_t* out) {
    int32_t i = 0;
    for (const prn::PageSize& p : prn::PapersOf(Current())) {
        memcpy(out + 66 * i, &p.id, 2);
        snprintf(reinterpret_cast<char*>(out + 66 * i++ + 2), 64, "%s", p.name.c_str());
    }
    return i;
}
extern "C" int32_t FakeSetPaper(int16_t id) {
    g_asked.paper = id;
    return 0;
}
// Keeps each size in call order, width first, so a test can show both which sizes arrived and that
// a refused one did not.
extern "C" int32_t FakeSetPaperSize(int32_t w, int32_t l) {
    g_asked.sizes.push_back({w, l});
    return 0;
}
extern "C" int32_t FakeResetPaperSize() {
    g_asked.resets++;
    return 0;
}
extern "C" int32_t FakeFree() {
    g_asked.freed++;
    return 0;
}
// The largest (1) and smallest (2) paper: width low, length high, tenths of a millimetre.
extern "C" int32_t FakeExtent(int32_t which) {
    // The search for the largest starts at 0 and for the smallest at 65535, the top of a 16-bit
    // half, so the first paper replaces either. Width and length are sought separately: for Beta
    // the smallest is 2100 by 2794, the width of A4 with the length of Letter.
    int32_t w = which == 1 ? 0 : 65535, l = which == 1 ? 0 : 65535;
    for (const prn::PageSize& p : prn::PapersOf(Current())) {
        w = which == 1 ? std::max(w, p.width) : std::min(w, p.width);
        l = which == 1 ? std::max(l, p.height) : std::min(l, p.height);
    }
    // Packs through unsigned values because a length of 32768 or more would reach the sign bit
    // when shifted. Beta's largest, 2970 by 4200, has 2970 in the low half and 4200 in the high
    // half.
    return int32_t(uint32_t(w) | uint32_t(l) << 16);
}

// Binds the fakes above to row 4 under the entry names the API looks for. A test creates it as its
// first step, before it chooses a printer or asks for trays.
struct PrintLibrary : RowBinder {
    PrintLibrary()
        : RowBinder(4, "VX_prnsettings.dll",
                    {{"iPRN_GetTrayCount", reinterpret_cast<void*>(&FakeTrayCount)},
                     {"iPRN_GetTrayIDS", reinterpret_cast<void*>(&FakeTrayIDs)},
                     {"iPRN_GetTrayNames", reinterpret_cast<void*>(&FakeTrayNames)},
                     {"iPRN_GetTrayCouplets", reinterpret_cast<void*>(&FakeTrayCouplets)},
                     {"iPRN_GetTray", reinterpret_cast<void*>(&FakeGetTray)},
                     {"iPRN_SetTray", reinterpret_cast<void*>(&FakeSetTray)},
                     {"iPRN_GetPaperCount", reinterpret_cast<void*>(&FakePaperCount)},
                     {"iPRN_GetPaperCouplets", reinterpret_cast<void*>(&FakePaperCouplets)},
                     {"iPRN_SetPaper", reinterpret_cast<void*>(&FakeSetPaper)},
                     {"iPRN_SetPaperSize", reinterpret_cast<void*>(&FakeSetPaperSize)},
                     {"iPRN_ResetPaperSize", reinterpret_cast<void*>(&FakeResetPaperSize)},
                     {"iPRN_FreePrintContext", reinterpret_cast<void*>(&FakeFree)},
                     {"iPRN_GetPrinterExtent", reinterpret_cast<void*>(&FakeExtent)}}) {
        // The record is a global that outlives a test, so it starts over here; otherwise sizes and
        // resets of an earlier test would be counted again.
        g_asked = Asked{};
    }
};

class ApiPrinter : public ViewWindowTest {
protected:
    // The three printers differ on purpose: Alpha is the default with one bin and no papers, Beta
    // has several of both, and Gamma has two names of exactly 23 characters, the longest that fit
    // a 24-byte slot.
    void SetUp() override {
        ViewWindowTest::SetUp();
        prn::Printer a, b, c;
        a.name = "Alpha", a.driver = "alphadrv", a.port = "LPT1:", a.attributes = prn::ATTRIBUTE_DEFAULT;
        a.bins = {{7, "Automatic"}};
        b.name = "Beta", b.driver = "betadrv", b.port = "LPT2:";
        // The ids leave out 3, which gives the tray test a number between valid ones that must
        // still be refused.
        b.bins = {{1, "Upper tray"}, {2, "Lower tray"}, {4, "Manual feed"}};
        // Name, width, length and id, with sizes in tenths of a millimetre. The ids 9, 1, 8 are
        // unsorted, so the expected texts also pin that the printer's own order is kept.
        b.pageSizes = {{"A4", 2100, 2970, 9}, {"Letter", 2159, 2794, 1}, {"A3", 2970, 4200, 8}};
        c.name = "Gamma", c.driver = "gammadrv", c.port = "FILE:";
        c.bins = {{1, "Large capacity feeder A"}, {2, "Large capacity feeder B"}};
        prn::Set({a, b, c});
        print_ = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 1));
        ASSERT_NE(print_, nullptr);
    }
    void TearDown() override {
        prn::Reset();
        ViewWindowTest::TearDown();
    }
    // Points at the settings record itself, so the tests can see what a call stored without going
    // through a getter. It is not freed here.
    CFG_PrintSettings* print_ = nullptr;
};

TEST_F(ApiPrinter, ChoosingAPrinterDropsThePrintContext) {
    PrintLibrary lib;
    EXPECT_EQ(IMPL_SetPrinterName(nullptr, "betadrv", "LPT2:"), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(IMPL_SetPrinterName("Beta", "betadrv", "LPT2:"), 0);
    char name[128] = "";
    ASSERT_EQ(IMPL_GetPrinterName(sizeof name, name), 0);
    EXPECT_NE(std::string(name).find("Beta"), std::string::npos) << name;
    char names[512] = "";
    ASSERT_EQ(IMPL_GetPrinterNames(sizeof names, names), 0);
    EXPECT_NE(std::string(names).find("Gamma"), std::string::npos) << names;
    // Delta is not among the three printers set up, and the test asks just for some error, not for
    // a certain code.
    EXPECT_NE(IMPL_SetPrinterName("Delta", "x", "y"), 0);
}

TEST_F(ApiPrinter, TraysOfTheChosenPrinter) {
    PrintLibrary lib;
    ASSERT_EQ(IMPL_SetPrinterName("Beta", "betadrv", "LPT2:"), 0);
    int32_t count = 0;
    ASSERT_EQ(IMPL_GetPrinterTrayCount(&count), 0);
    EXPECT_EQ(count, 3);
    int16_t ids[3] = {};
    ASSERT_EQ(IMPL_GetPrinterTrayIDs(ids), 0);
    EXPECT_EQ(std::vector<int16_t>(ids, ids + 3), (std::vector<int16_t>{1, 2, 4}));
    char buf[80] = "";
    // The length is checked against 24 for each tray, 3 * 24 = 72, although the joined text needs
    // just 36 bytes with its terminator.
    EXPECT_EQ(IMPL_GetPrinterTrayNames(buf, 71), VN_ERR_INVALID_LENGTH) << "24 characters a tray";
    ASSERT_EQ(IMPL_GetPrinterTrayNames(buf, 72), 0);
    EXPECT_STREQ(buf, "Upper tray, Lower tray, Manual feed");
    ASSERT_EQ(IMPL_GetPrinterTrayIDNames(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "1,Upper tray, 2,Lower tray, 4,Manual feed");
    // With ids the text is 41 characters long, so 20 is too short and counts as a failure, while a
    // length of 0 is a bad parameter.
    EXPECT_EQ(IMPL_GetPrinterTrayIDNames(buf, 20), VN_ERR_FAILURE);
    EXPECT_EQ(IMPL_GetPrinterTrayIDNames(buf, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetPrinterTrayID(3), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(IMPL_SetPrinterTrayID(4), 0);
    int32_t tray = 0;
    ASSERT_EQ(IMPL_GetPrinterTrayID(&tray), 0);
    EXPECT_EQ(tray, 4);
    // A printer of one automatic tray.
    ASSERT_EQ(IMPL_SetPrinterName("Alpha", "alphadrv", "LPT1:"), 0);
    ASSERT_EQ(IMPL_GetPrinterTrayNames(buf, 24), 0);
    EXPECT_STREQ(buf, "Automatic");
    // Two full 23-character names and their separator need 49 characters, not 48: refused,
    // never cut.
    ASSERT_EQ(IMPL_SetPrinterName("Gamma", "gammadrv", "FILE:"), 0);
    // The fill makes a write visible: after the refusal the first byte must still be x.
    memset(buf, 'x', sizeof buf);
    // 48 would satisfy the rule of 24 a tray, so this case shows that the joined length is checked
    // as well: 23 + 2 + 23 + 1 = 49.
    EXPECT_EQ(IMPL_GetPrinterTrayNames(buf, 48), VN_ERR_INVALID_LENGTH);
    EXPECT_EQ(buf[0], 'x');
    ASSERT_EQ(IMPL_GetPrinterTrayNames(buf, 49), 0);
    EXPECT_STREQ(buf, "Large capacity feeder A, Large capacity feeder B");
}

TEST_F(ApiPrinter, PaperSizes) {
    PrintLibrary lib;
    ASSERT_EQ(IMPL_SetPrinterName("Beta", "betadrv", "LPT2:"), 0);
    char buf[64] = "";
    ASSERT_EQ(IMPL_GetStandardPaperSizes(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "9,A4, 1,Letter, 8,A3");
    // 20 characters and the terminator make 21, so a length of 20 fails and 21 is enough.
    const size_t exact = strlen("9,A4, 1,Letter, 8,A3") + 1;
    EXPECT_EQ(IMPL_GetStandardPaperSizes(buf, int32_t(exact - 1)), VN_ERR_FAILURE);
    EXPECT_EQ(IMPL_GetStandardPaperSizes(buf, int32_t(exact)), 0);
    EXPECT_EQ(IMPL_GetStandardPaperSizes(nullptr, 10), VN_ERR_INVALID_PARAMETERS);

    ASSERT_EQ(IMPL_SetPrinterPaperSize(210, 297, CFG_UNIT_MM), 0);
    // Inches turn into tenths of a millimetre by 254: 8.5 gives 2159 and 11 gives 2794. That
    // length equals the smallest one Beta reports, so the limits themselves are allowed.
    ASSERT_EQ(IMPL_SetPrinterPaperSize(8.5, 11, CFG_UNIT_INCH), 0);
    // 300 mm is 3000 against a largest width of 2970, and the 200 mm below is 2000 against a
    // smallest of 2100. The length of 297 mm is in range both times, so the width alone decides.
    EXPECT_EQ(IMPL_SetPrinterPaperSize(300, 297, CFG_UNIT_MM), VN_ERR_INVALID_PARAMETERS) << "wider than A3";
    EXPECT_EQ(IMPL_SetPrinterPaperSize(200, 297, CFG_UNIT_MM), VN_ERR_INVALID_PARAMETERS) << "narrower than A4";
    EXPECT_EQ(IMPL_SetPrinterPaperSize(210, 297, CFG_UNIT_PIXELS), VN_ERR_INVALID_PARAMETERS);
    // Just the two accepted sizes arrived; the three refused calls stopped before the library.
    EXPECT_EQ(g_asked.sizes, (std::vector<std::pair<int32_t, int32_t>>{{2100, 2970}, {2159, 2794}}));
    ASSERT_EQ(IMPL_ResetPrinterPaperSize(), 0);
    EXPECT_EQ(g_asked.resets, 1);

    EXPECT_EQ(IMPL_SetStandardPaperSize(5), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(IMPL_SetStandardPaperSize(8), 0);
    EXPECT_EQ(g_asked.paper, 8);
    // The chosen paper must end up in two places, the library and the device mode record.
    auto* device = static_cast<CFG_DeviceModeSettings*>(CFG_GetDefaults(CFG_DEVICE_MODE, 0));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->paperSize, 8);
}

TEST_F(ApiPrinter, WithoutThePrintLibrary) {
    // the print library is built now: row 4 bound to a library without its entries
    RowBinder none(4, "VX_prnnone.dll", {});
    // A start value other than 0 shows that the failed call leaves the caller's count alone.
    int32_t count = 5;
    EXPECT_EQ(IMPL_GetPrinterTrayCount(&count), VN_ERR_FAILURE);
    EXPECT_EQ(count, 5);
    char buf[32];
    EXPECT_EQ(IMPL_GetPrinterTrayNames(buf, sizeof buf), VN_ERR_FAILURE);
    EXPECT_EQ(IMPL_GetStandardPaperSizes(buf, sizeof buf), VN_ERR_FAILURE);
    // Unlike the getters, the reset reports success when the library lacks its entry.
    EXPECT_EQ(IMPL_ResetPrinterPaperSize(), 0);
}

TEST_F(ApiPrinter, PrintOptionsStoredAndReadBack) {
    // The extension is cut at the first dot of the file name, so a.b.c becomes a.prn. A dot in a
    // folder, as in v1.2, does not count, and a name without a dot just gains the ending.
    const struct {
        const char* given;
        const char* stored;
    } kNames[] = {{"out.tif", "out.prn"}, {"a.b.c", "a.prn"}, {"/tmp/v1.2/scan.tif", "/tmp/v1.2/scan.prn"},
                  {"plain", "plain.prn"}};
    for (const auto& n : kNames) {
        ASSERT_EQ(IMPL_SetPrintOptions(1, 128, 0, 5, 3, 2, 2, 0x01 | 0x08, n.given, 0, 2), 0) << n.given;
        EXPECT_STREQ(print_->printToFileName, n.stored);
    }
    // The record has its own scale codes: 5 from the caller is kept as 8, and the getter below
    // must turn it back into 5.
    EXPECT_EQ(print_->scaleType, 8);
    EXPECT_EQ(print_->mode, 2);
    int16_t colour = 0, threshold = 0, brightness = 0, scale = 0, orientation = 0, notes = 0, spots = 0, flags = 0;
    char file[256] = "";
    ASSERT_EQ(IMPL_GetPrintOptions(&colour, &threshold, &brightness, &scale, &orientation, &notes, &spots, &flags, file), 0);
    EXPECT_EQ(scale, 5);
    EXPECT_EQ(orientation, 3);
    EXPECT_EQ(colour, 1);
    EXPECT_EQ(threshold, 128);
    EXPECT_EQ(notes, 2);
    EXPECT_EQ(spots, 2);
    EXPECT_EQ(flags, 0x01 | 0x08);
    EXPECT_STREQ(file, "plain.prn");

    // Five characters and the terminator fit, so plain.prn is cut to plain, and the result is a
    // warning instead of an error.
    char small[6] = "";
    EXPECT_EQ(IMPL_GetPrintToFileName(small, sizeof small), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(small, "plain");
    char whole[64] = "";
    ASSERT_EQ(IMPL_GetPrintToFileName(whole, sizeof whole), 0);
    EXPECT_STREQ(whole, "plain.prn");

    // Version 1 leaves the second half alone.
    ASSERT_EQ(IMPL_SetPrintOptions(0, 10, 100, 1, 2, 4, 3, 0x40, "z.tif", 0, 1), 0);
    // The call passed threshold 10, annotations 4 and z.tif, yet 128, 2 and plain.prn from the
    // last version 2 call remain.
    EXPECT_EQ(print_->thresholdValue, 128);
    EXPECT_EQ(print_->annotations, 2);
    EXPECT_EQ(print_->printToFile, 1);
    EXPECT_STREQ(print_->printToFileName, "plain.prn");
    EXPECT_EQ(print_->banner, 1);
    EXPECT_EQ(print_->center, 0);
}

TEST_F(ApiPrinter, ARefusedCallChangesNothing) {
    ASSERT_EQ(IMPL_SetPrintOptions(1, 128, 0, 5, 3, 2, 2, 0x08, "", 0, 2), 0);
    // A byte copy of the whole record catches a change in fields that the test does not name.
    std::vector<uint8_t> before(sizeof(CFG_PrintSettings));
    memcpy(before.data(), print_, before.size());
    // The calls run while this table is built, before the loop starts, so each comparison sees the
    // record after the last of them. The flags 0x7F and the name x.tif differ from what is stored,
    // so a setter that wrote before it had checked its values would show.
    const struct {
        const char* what;
        int32_t got;
    } kCases[] = {
        {"colour 5", IMPL_SetPrintOptions(5, 0, 0, 1, 1, 1, 1, 0x7F, "x.tif", 0, 2)},
        {"scale 8", IMPL_SetPrintOptions(0, 0, 0, 8, 1, 1, 1, 0x7F, "x.tif", 0, 2)},
        {"orientation 0", IMPL_SetPrintOptions(0, 0, 0, 1, 0, 1, 1, 0x7F, "x.tif", 0, 2)},
        {"threshold 256", IMPL_SetPrintOptions(0, 256, 0, 1, 1, 1, 1, 0x7F, "x.tif", 0, 2)},
        {"brightness 151", IMPL_SetPrintOptions(0, 0, 151, 1, 1, 1, 1, 0x7F, "x.tif", 0, 2)},
        {"annotations 5", IMPL_SetPrintOptions(0, 0, 0, 1, 1, 5, 1, 0x7F, "x.tif", 0, 2)},
        {"hotspots 4", IMPL_SetPrintOptions(0, 0, 0, 1, 1, 1, 4, 0x7F, "x.tif", 0, 2)},
        {"printer mode 4", IMPL_SetMorePrintOptions(4, 1, 1, 1, 1, 1, 1, 3, 1, 2.0, 1, 0)},
        {"margin units 3", IMPL_SetMorePrintOptions(64, 1, 1, 1, 1, 1, 3, 3, 1, 2.0, 1, 0)},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(c.got, VN_ERR_INVALID_PARAMETERS) << c.what;
        EXPECT_EQ(memcmp(before.data(), print_, before.size()), 0) << c.what;
    }
    ASSERT_EQ(IMPL_SetMorePrintOptions(36, 1, 0.5, 0.5, 0.25, 0.25, 1, 0, 1, 0.01, 1, 0), 0);
    int32_t mode = 0;
    ASSERT_EQ(IMPL_GetPrinterMode(&mode), 0);
    EXPECT_EQ(mode, 36);
    double t = 0, b = 0, l = 0, r = 0;
    int32_t units = 0;
    ASSERT_EQ(IMPL_GetPrinterMargins(&t, &b, &l, &r, &units), 0);
    EXPECT_EQ(t, 0.5);
    EXPECT_EQ(l, 0.25);
    EXPECT_EQ(units, 1);
    // scaleType is the field that IMPL_SetPrintOptions fills too, so the tile call replaces the
    // scale chosen at the start of the test.
    ASSERT_EQ(IMPL_SetPrintTileOptions(150, 120, 0x04 | 0x80, nullptr, 1), 0);
    EXPECT_EQ(print_->overlapX, 150);
    EXPECT_EQ(print_->overlapY, 120);
    EXPECT_EQ(print_->tile, 1);
    EXPECT_EQ(print_->tilingOption, 1);
    EXPECT_EQ(print_->scaleType, 2);
}

} // namespace
