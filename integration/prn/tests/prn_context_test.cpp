// Trays, papers, extents and the kept device mode of the configured printer, through the
// core's stubs to the plug-in.
#include <cstring>

#include "prn_fixture.h"

namespace {

using namespace prntest;
namespace pr = os::print;

TEST_F(PrintTest, TraysAndPapersOfTheConfiguredPrinter) {
    int32_t count = 0;
    ASSERT_EQ(PRN_GetTrayCount(&count), 3);
    EXPECT_EQ(count, 3);
    uint16_t ids[3] = {};
    EXPECT_EQ(PRN_GetTrayIDS(ids), 3);
    EXPECT_EQ(ids[1], 2);
    uint8_t couplets[66 * 3] = {};
    ASSERT_EQ(PRN_GetTrayCouplets(couplets), 3);
    uint16_t id = 0;
    memcpy(&id, couplets + 66, 2);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(couplets + 66 + 2)), std::string("A lower tray with a very long name").substr(0, 24))
        << "bin names are cut at 24";
    ASSERT_EQ(PRN_GetPaperCount(&count), 3);
    EXPECT_EQ(count, 3);
    uint8_t papers[66 * 3] = {};
    ASSERT_EQ(PRN_GetPaperCouplets(papers), 3);
    memcpy(&id, papers + 132, 2);
    EXPECT_EQ(id, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(papers + 132 + 2), 64), std::string(64, 'P')) << "paper names at 64";
    struct Case {
        int32_t which;
        bool valid;
    } cases[] = {{1, true}, {2, true}, {3, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        const int32_t packed = PRN_GetPrinterExtent(c.which);
        if (!c.valid) {
            EXPECT_EQ(packed, -1);
            continue;
        }
        int32_t pt[2] = {};
        ASSERT_GT(pr::DeviceCapabilitiesA("A4 PDF", "FILE:", c.which == 1 ? pr::DC_MAXEXTENT : pr::DC_MINEXTENT, pt,
                                          sizeof pt, nullptr, 0),
                  -1);
        EXPECT_EQ(packed & 0xFFFF, pt[0]) << "width in tenths of a millimetre, low word";
        EXPECT_EQ(uint32_t(packed) >> 16, uint32_t(pt[1]));
    }
}

TEST_F(PrintTest, TrayAndPaperChangesGoIntoTheKeptDeviceMode) {
    EXPECT_EQ(PRN_GetPrintContext(), nullptr);
    std::vector<uint8_t> driver(pr::kDevModeSize + 4096);
    ASSERT_GE(pr::DocumentPropertiesA(0, 0, "A4 PDF", driver.data(), driver.size(), nullptr, 0, pr::DM_OUT_BUFFER), 0);
    pr::DevMode dd;
    ASSERT_TRUE(pr::ReadDevMode(driver.data(), driver.size(), &dd));
    EXPECT_EQ(PRN_GetTray(), dd.defaultSource) << "the driver's default source without a kept mode";
    EXPECT_EQ(PRN_GetPaper(), 9);
    ASSERT_EQ(PRN_SetTray(4), 1);
    void* kept = PRN_GetPrintContext();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(PRN_GetTray(), 4);
    ASSERT_EQ(PRN_SetPaper(1), 1);
    EXPECT_EQ(PRN_GetPaper(), 1);
    pr::DevMode dm;
    ASSERT_TRUE(pr::ReadDevMode(static_cast<uint8_t*>(PRN_GetPrintContext()), pr::kDevModeSize, &dm));
    EXPECT_EQ(dm.defaultSource, 4);
    // an unknown configured printer: 0, and the kept mode stays
    snprintf(print_->current->name, sizeof print_->current->name, "%s", "No such printer");
    void* before = PRN_GetPrintContext();
    EXPECT_EQ(PRN_SetTray(1), 0);
    EXPECT_EQ(PRN_GetPrintContext(), before);
    snprintf(print_->current->name, sizeof print_->current->name, "%s", "A4 PDF");
    // the printable width without a context discards the kept mode
    EXPECT_EQ(PRN_GetPrinterWidth(0), 2550) << "Letter at 300 dpi";
    EXPECT_EQ(PRN_GetPrintContext(), nullptr);
    EXPECT_EQ(PRN_GetPrinterLength(0), 3508) << "A4 again from the driver's default";
}

TEST_F(PrintTest, ACustomPaperSizePrintsThatPage) {
    Draft();
    ASSERT_EQ(PRN_SetPaperSize(2100, 2970), 1);
    ASSERT_FALSE(ThreePages(Dir(), "custom").empty());
    OBJ_Object* docwin = Show(Dir() + "/custom.tif");
    ASSERT_NE(docwin, nullptr);
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, -1, -1, 0), 0);
    const std::string info = PdfInfo();
    EXPECT_NE(info.find("595.276 x 841.89"), std::string::npos) << info;
}

TEST_F(PrintTest, AnOutsideDeviceModeIsCheckedBeforeItIsKept) {
    std::vector<uint8_t> bad(pr::kDevModeSize, 0xEE);
    EXPECT_EQ(PRN_SetPrintContext(bad.data()), -1);
    EXPECT_EQ(PRN_GetPrintContext(), nullptr);
    auto* good = static_cast<uint8_t*>(PRN_CreatePrintContext("A4 PDF"));
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(PRN_CreatePrintContext("No such printer"), nullptr);
    EXPECT_EQ(PRN_SetPrintContext(good), 1);
    EXPECT_EQ(PRN_GetPrintContext(), good);
    EXPECT_EQ(PRN_SetPrintContext(good), 0) << "already kept";
}

} // namespace
