// Flat print settings: banner slots and bounds, kept values, and printer texts measured
// against hostile buffers.
#include "docfixture.h"
#include "vx/cfg_rec.h"
#include "vx/isl_print.h"

#include <string>

namespace {

class PrintOptionsTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        print_ = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
        ASSERT_NE(print_, nullptr);
        wm_ = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
        ASSERT_NE(wm_, nullptr);
        savedList_ = print_->printers;
        savedCurrent_ = print_->current;
    }
    void TearDown() override {
        // The test's printers are its own; the store gets its list back before it closes.
        if (swapped_) {
            print_->printers = savedList_;
            print_->current = savedCurrent_;
        }
        DocTest::TearDown();
    }
    // Printers named by the test, linked in order; the first is current.
    void UsePrinters(std::initializer_list<const char*> names) {
        entries_.assign(names.size(), CFG_PrinterEntry{});
        size_t i = 0;
        for (const char* n : names) {
            CFG_PrinterEntry& e = entries_[i];
            snprintf(e.name, sizeof e.name, "%s", n);
            snprintf(e.driver, sizeof e.driver, "drv%zu", i);
            snprintf(e.port, sizeof e.port, "LPT%zu", i + 1);
            e.next = i + 1 < names.size() ? &entries_[i + 1] : nullptr;
            ++i;
        }
        print_->printers = entries_.empty() ? nullptr : &entries_[0];
        print_->current = print_->printers;
        swapped_ = true;
    }
    CFG_PrintSettings* print_ = nullptr;
    CFG_WatermarkSettings* wm_ = nullptr;
    CFG_PrinterEntry* savedList_ = nullptr;
    CFG_PrinterEntry* savedCurrent_ = nullptr;
    std::vector<CFG_PrinterEntry> entries_;
    bool swapped_ = false;
};

TEST_F(PrintOptionsTest, BannerSlotsAndRefusals) {
    struct Case {
        int32_t position, unit, result, slot;
    } cases[] = {{0, 1, 0, 0}, {5, 1, 0, 5}, {20, 1, 0, 3}, {3, 10, 0, 3},
                 {6, 1, -7003, -1}, {-1, 1, -7003, -1}, {19, 1, -7003, -1}, {2, 11, -7003, -1}};
    for (const Case& c : cases) {
        std::string text = "slot text " + std::to_string(c.position);
        EXPECT_EQ(ISL_SetBannerPrintOptions(c.position, 12.0, c.unit, "Courier", text.c_str(), 0), c.result)
            << c.position;
        if (c.slot >= 0) {
            ASSERT_NE(wm_->banner[c.slot], nullptr);
            EXPECT_STREQ(wm_->banner[c.slot], text.c_str());
        }
    }
    EXPECT_STREQ(wm_->bannerFont, "Courier");
}

TEST_F(PrintOptionsTest, BannerBoundsAndCuts) {
    std::string longText(300, 'x'), longFont(200, 'F');
    for (int32_t unit : {1, 2, 5}) {
        ASSERT_EQ(ISL_SetBannerPrintOptions(1, 5000.0, unit, longFont.c_str(), longText.c_str(), 0), 0);
        EXPECT_EQ(wm_->bannerFontHeight.unit, unit);
        EXPECT_DOUBLE_EQ(wm_->bannerFontHeight.value, 4096.0);
    }
    EXPECT_EQ(std::string(wm_->banner[1]), longText.substr(0, 255));
    EXPECT_EQ(std::string(wm_->bannerFont), longFont.substr(0, sizeof wm_->bannerFont - 1));
    ASSERT_EQ(ISL_SetBannerPrintOptions(1, -3.0, 1, nullptr, nullptr, 0), 0);
    EXPECT_DOUBLE_EQ(wm_->bannerFontHeight.value, 0.0);
    EXPECT_STREQ(wm_->banner[1], "");
    ASSERT_EQ(ISL_SetBannerPrintOptions(1, 10.123456, 1, "A", "b", 0), 0);
    EXPECT_DOUBLE_EQ(wm_->bannerFontHeight.value, 10.1235);
}

TEST_F(PrintOptionsTest, KeepWordLeavesDitherAndThreshold) {
    ASSERT_EQ(ISL_SetPrintOptions(1, 40, 1, 0, 1, 128, 2, 3, 0), 0);
    EXPECT_EQ(print_->ditherValue, 40);
    EXPECT_EQ(print_->thresholdValue, 128);
    ASSERT_EQ(ISL_SetPrintOptions(0x10000, 0x7FFF, 0, 1, 0, 0x7FFF, 0x10005, 1, 0), 0);
    EXPECT_EQ(print_->ditherValue, 40);
    EXPECT_EQ(print_->thresholdValue, 128);
    EXPECT_EQ(print_->center, 0);  // the low 16 bits only
    EXPECT_EQ(print_->scaleType, 5);
    EXPECT_EQ(print_->merge, 1);
    ASSERT_EQ(ISL_SetPrintOptions(0, 0xFFFF, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(print_->ditherValue, -1);  // a signed 16-bit number
    EXPECT_EQ(print_->thresholdValue, 0);
}

TEST_F(PrintOptionsTest, PrinterNameNeedsItsLengthsPlusNine) {
    UsePrinters({"Office", "Lab"});
    const std::string want = "\"Office\",\"drv0\",\"LPT1\"";
    const int32_t exact = int32_t(strlen("Office") + strlen("drv0") + strlen("LPT1") + 9);
    ASSERT_EQ(size_t(exact), want.size() + 1);
    std::vector<char> buf(exact + 8, '#');
    EXPECT_EQ(ISL_GetPrinterName(exact - 1, buf.data()), -7002);
    EXPECT_EQ(buf[0], '#');
    ASSERT_EQ(ISL_GetPrinterName(exact, buf.data()), 0);
    EXPECT_EQ(std::string(buf.data()), want);
    EXPECT_EQ(buf[exact], '#');
    EXPECT_EQ(ISL_GetPrinterName(exact, nullptr), -7003);
    print_->current = nullptr;
    EXPECT_EQ(ISL_GetPrinterName(exact, buf.data()), -1);
}

TEST_F(PrintOptionsTest, PrinterListFitsTheBuffer) {
    UsePrinters({"Office", "Lab", "Hall"});
    ASSERT_EQ(ISL_SetPrinterName("LAB", "DRV1", "lpt2"), 0);
    EXPECT_EQ(print_->current, &entries_[1]);
    EXPECT_EQ(ISL_SetPrinterName("Lab", "drv1", "LPT9"), -7003);
    EXPECT_EQ(ISL_SetPrinterName("Lab", nullptr, "LPT2"), -7003);
    char big[256];
    ASSERT_EQ(ISL_GetPrinterNames(sizeof big, big), 0);
    EXPECT_STREQ(big, "3,1,\"Office\",\"drv0\",\"LPT1\",\"Lab\",\"drv1\",\"LPT2\",\"Hall\",\"drv2\",\"LPT3\"");
    // Room for the count line and the first entry only.
    const std::string first = "3,1,\"Office\",\"drv0\",\"LPT1\"";
    std::vector<char> mid(first.size() + 2 + 16, '#');
    ASSERT_EQ(ISL_GetPrinterNames(int32_t(first.size() + 2), mid.data()), 0);
    EXPECT_EQ(std::string(mid.data()), first);
    // The count line alone fits, no entry does.
    char small[8];
    EXPECT_EQ(ISL_GetPrinterNames(sizeof small, small), -1);
    EXPECT_STREQ(small, "3,1");
}

TEST_F(PrintOptionsTest, TinyBufferGetsNoWrite) {
    std::string names[] = {std::string(255, 'n'), "b"};
    UsePrinters({names[0].c_str(), names[1].c_str()});
    for (int32_t size : {0, 1, 3, -5}) {
        std::vector<char> buf(size > 0 ? size_t(size) : 1, '#');
        EXPECT_EQ(ISL_GetPrinterNames(size, buf.data()), -7002) << size;
        for (char c : buf) EXPECT_EQ(c, '#');
    }
    // Exactly the count line: written, no entry.
    std::vector<char> four(4, '#');
    EXPECT_EQ(ISL_GetPrinterNames(4, four.data()), -1);
    EXPECT_STREQ(four.data(), "2,0");
    EXPECT_EQ(ISL_GetPrinterNames(16, nullptr), -7003);
    // Strings that fill their whole field without a terminator are read to the field's end.
    memset(entries_[0].name, 'z', sizeof entries_[0].name);
    std::vector<char> buf(1024);
    ASSERT_EQ(ISL_GetPrinterName(int32_t(buf.size()), buf.data()), 0);
    EXPECT_EQ(strlen(buf.data()), 256u + 4 + 4 + 8);
}

TEST_F(PrintOptionsTest, NoPrintersGivesCountZero) {
    UsePrinters({});
    char buf[16];
    EXPECT_EQ(ISL_GetPrinterNames(sizeof buf, buf), -1);
    EXPECT_STREQ(buf, "0,0");
}

TEST_F(PrintOptionsTest, RefreshKeepsTheStoreWhole) {
    ASSERT_EQ(ISL_SetPrintOptions(1, 33, 0, 0, 0, 77, 0, 0, 0), 0);
    EXPECT_EQ(ISL_RefreshPrintOptions(), 0);
    EXPECT_NE(CFG_GetDefaults(CFG_PRINT, 0), nullptr);
    EXPECT_NE(CFG_GetDefaults(CFG_FAX, 0), nullptr);
}

} // namespace
