// The banner and watermark records: their layout, their defaults, the WATERMARK settings
// both ways as configparser reads the file, and the banner store that writes only changes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "dlg_supp.h"
#include "prefs_fixture.h"
#include "stamp_text.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"

namespace {

// Pins the banner and watermark records from several sides: byte offsets, the conversion between
// grey and intensity, the way through the settings file, and the joining of a face with its script
// suffix. The tests on the StampSettings fixture store a record through the library and then read
// the keys with Python's parser, so that a key is judged by what stands in the file and not by
// what the library remembers. Records that are to be filled are first set to 0x55, which makes an
// unwritten field show.
TEST(StampRecords, OffsetsAreTheBindingLayout) {
    // Eight watermark texts of 2,048 bytes from 116 end at 16,500, while the record is 16,504
    // long. It ends with four more bytes, so that row gives the total as a plain number.
    struct Row {
        const char* field;
        size_t offset, expected;
    } rows[] = {
        {"banner result", offsetof(BannerInfo, result), 0},         {"banner font", offsetof(BannerInfo, font), 4},
        {"banner size unit", offsetof(BannerInfo, units), 88},      {"banner size value", offsetof(BannerInfo, size), 96},
        {"banner top left", offsetof(BannerInfo, texts), 104},      {"banner bottom right", offsetof(BannerInfo, texts[5]), 104 + 5 * 2048},
        {"banner size", sizeof(BannerInfo), 104 + 6 * 2048},
        {"watermark result", offsetof(WatermarkInfo, result), 0},   {"watermark kind", offsetof(WatermarkInfo, style), 4},
        {"watermark font", offsetof(WatermarkInfo, font), 8},       {"watermark size unit", offsetof(WatermarkInfo, units), 96},
        {"watermark size value", offsetof(WatermarkInfo, size), 104}, {"watermark colour", offsetof(WatermarkInfo, colour), 112},
        {"watermark top left", offsetof(WatermarkInfo, texts), 116},
        {"watermark bottom to top", offsetof(WatermarkInfo, texts[7]), 116 + 7 * 2048},
        {"watermark size", sizeof(WatermarkInfo), 16504},
    };
    for (const Row& r : rows) EXPECT_EQ(r.offset, r.expected) << r.field;
}

TEST(StampRecords, IntensityAndColour) {
    using namespace vx::dlg::stamp;
    EXPECT_EQ(IntensityOf(0x000000), 100);
    EXPECT_EQ(IntensityOf(0xFFFFFF), 0);   // the slide bar's range then holds it at 5
    // The grey 0x80 is 128, which leaves 127 of 255, or 49.8 percent; the result is the whole
    // part. A colour made from 50 therefore reads back as 49.
    EXPECT_EQ(IntensityOf(0x808080), 49);  // not the inverse of ColourOf(50)
    EXPECT_EQ(ColourOf(100), 0x000000u);
    EXPECT_EQ(ColourOf(50), 0x808080u);
    // 5 percent of 255 is 12.75; 255 less the whole part 12 is 243, or 0xF3. In the same way 50
    // gives 255 - 127 = 128.
    EXPECT_EQ(ColourOf(5), 0xF3F3F3u);
}

class StampSettings : public dlgtest::Preferences {
protected:
    // One key of the WATERMARK section as configparser reads the file; "<none>" when absent.
    std::string Value(const std::string& key) const {
        // Interpolation is off so that a percent sign stays text, and optionxform keeps the case
        // of the keys. The path and the key stand in single quotes for the shell, so neither may
        // contain one.
        const std::string cmd = "/usr/bin/python3 -c \"import configparser,sys\n"
                                "c=configparser.ConfigParser(interpolation=None,strict=False); c.optionxform=str\n"
                                "c.read(sys.argv[1])\n"
                                "sys.stdout.write(c.get('WATERMARK',sys.argv[2],fallback='<none>'))\n"
                                "\" '" + ini_ + "' '" + key + "'";
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[4096];
        size_t n;
        while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (p) pclose(p);
        return out;
    }
    // Closing the library first makes the next read start from the file. The assertion returns
    // from Reload only, not from the test that called it.
    static void Reload() {
        CFG_CloseLib();
        ASSERT_NE(CFG_GetDefaults(CFG_WATERMARK, 1), nullptr);
    }
};

TEST_F(StampSettings, DefaultsAndNullRecords) {
    BannerInfo b;
    std::memset(&b, 0x55, sizeof b);
    ASSERT_EQ(iDLG_InitBannerInfo(&b), 0);
    EXPECT_EQ(b.result, 2);
    EXPECT_STREQ(b.font, "Times New Roman");
    EXPECT_EQ(b.units, 6);
    EXPECT_EQ(b.size, 10.0);
    // Only the first byte is looked at: an empty text is promised, not a cleared field.
    for (auto& t : b.texts) EXPECT_EQ(t[0], 0);
    WatermarkInfo w;
    std::memset(&w, 0x55, sizeof w);
    ASSERT_EQ(iDLG_InitWatermarkInfo(&w), 0);
    EXPECT_EQ(w.result, 2);
    EXPECT_EQ(w.style, 1);
    EXPECT_EQ(w.colour, 0x008080);
    EXPECT_STREQ(w.font, "Times New Roman");
    for (auto& t : w.texts) EXPECT_EQ(t[0], 0);

    // A null record gives -1 from each entry called here, and the banner dialog also refuses a
    // null GUI beside a good record.
    EXPECT_EQ(iDLG_InitBannerInfo(nullptr), -1);
    EXPECT_EQ(iDLG_PrintToBanner(nullptr), -1);   // refused, as its siblings refuse
    EXPECT_EQ(iDLG_BannerToPrint(nullptr), -1);
    EXPECT_EQ(iDLG_BannerInfo(&gui_, nullptr), -1);
    EXPECT_EQ(iDLG_BannerInfo(nullptr, &b), -1);
    EXPECT_EQ(iDLG_InitWatermarkInfo(nullptr), -1);
    EXPECT_EQ(iDLG_CfgToWatermark(nullptr), -1);
    EXPECT_EQ(iDLG_WatermarkToCfg(nullptr), -1);
    EXPECT_EQ(iDLG_WatermarkDialog(&gui_, nullptr), -1);
}

TEST_F(StampSettings, WatermarkRoundTripsThroughTheFile) {
    WatermarkInfo w;
    ASSERT_EQ(iDLG_InitWatermarkInfo(&w), 0);
    std::snprintf(w.font, sizeof w.font, "%s", "Arial");
    w.units = 6;
    w.size = 24.0;
    w.colour = 0x123456;
    // The line break is CR LF in the record, a backslash and an "n" in the file, and CR LF again
    // after reading.
    std::snprintf(w.texts[0], 2048, "%s", "first\r\nsecond");
    std::snprintf(w.texts[4], 2048, "%s", "&[Page] of &[Pages]");
    std::snprintf(w.texts[6], 2048, "%s", "DRAFT");
    // The seventh and eighth texts are both set on purpose, to see which one survives the reading.
    std::snprintf(w.texts[7], 2048, "%s", "COPY");
    ASSERT_EQ(iDLG_WatermarkToCfg(&w), 0);
    EXPECT_EQ(static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0))->hasMessages, 1);
    const std::string before = Bytes();
    // In memory only until the store writes its categories.
    EXPECT_EQ(Value("Watermark message 1"), "<none>");
    // The last argument 1 makes the store write the category; the checks below find the keys in
    // the file right after it. Keys count from 1, so texts[4] is message 5.
    ASSERT_EQ(CFG_SetDefaults(CFG_WATERMARK, CFG_GetDefaults(CFG_WATERMARK, 0), 1), 0);
    EXPECT_EQ(Value("Watermark message 1"), "first\\nsecond");
    EXPECT_EQ(Value("Watermark message 5"), "&[Page] of &[Pages]");
    EXPECT_EQ(Value("Watermark message 7"), "DRAFT");
    EXPECT_EQ(Value("Font"), "Arial");
    const std::set<std::string> changed = Changed(before, Bytes());
    EXPECT_EQ(changed.count("Elsewhere/Unknown Key"), 0u);
    // A comment in the file has to outlive the rewriting of the section around it.
    EXPECT_NE(Bytes().find("; kept by every writer"), std::string::npos);

    Reload();
    WatermarkInfo back;
    std::memset(&back, 0x55, sizeof back);
    CFG_UIsetConfigure(1053, 1);
    ASSERT_EQ(iDLG_CfgToWatermark(&back), 0);
    // Reading the settings sets the result to 0, where the defaults and the banner's reading give
    // 2.
    EXPECT_EQ(back.result, 0);
    EXPECT_STREQ(back.font, "Arial");
    EXPECT_EQ(back.units, 6);
    EXPECT_EQ(back.size, 24.0);
    EXPECT_EQ(uint32_t(back.colour), 0x123456u);
    EXPECT_STREQ(back.texts[0], "first\r\nsecond");
    EXPECT_STREQ(back.texts[4], "&[Page] of &[Pages]");
    EXPECT_STREQ(back.texts[6], "DRAFT");
    EXPECT_STREQ(back.texts[7], "");   // a set seventh text drops the eighth
    EXPECT_EQ(back.texts[1][0], 0);
}

TEST_F(StampSettings, BannerStoresOnlyWhatChanged) {
    BannerInfo b;
    ASSERT_EQ(iDLG_InitBannerInfo(&b), 0);
    std::snprintf(b.font, sizeof b.font, "%s", "Arial");
    std::snprintf(b.texts[0], 2048, "%s", "&[Date]\r\n&[Time]");
    std::snprintf(b.texts[5], 2048, "%s", "right");
    ASSERT_EQ(iDLG_BannerToPrint(&b), 0);   // written at once
    EXPECT_EQ(Value("Banner font"), "Arial");
    EXPECT_EQ(Value("Banner Info 1"), "&[Date]\\n&[Time]");

    BannerInfo read;
    std::memset(&read, 0x55, sizeof read);
    ASSERT_EQ(iDLG_PrintToBanner(&read), 0);
    EXPECT_EQ(read.result, 2);
    EXPECT_STREQ(read.font, "Arial");
    EXPECT_STREQ(read.texts[0], "&[Date]\r\n&[Time]");
    EXPECT_STREQ(read.texts[5], "right");
    EXPECT_EQ(read.texts[2][0], 0);
    EXPECT_EQ(read.size, 10.0);

    // Every text pointer is set now, so an unchanged record writes nothing.
    ASSERT_EQ(iDLG_BannerToPrint(&read), 0);
    // The snapshot follows one store of the record just read, because that store may still write.
    // Only the next one has to leave the file byte for byte the same.
    const std::string stored = Bytes();
    ASSERT_EQ(iDLG_BannerToPrint(&read), 0);
    EXPECT_EQ(Bytes(), stored);

    std::snprintf(read.font, sizeof read.font, "%s", "Arian");   // same length, other face
    ASSERT_EQ(iDLG_BannerToPrint(&read), 0);
    EXPECT_EQ(Value("Banner font"), "Arian");
    // The whole set is compared, so a store that also touched a text or the size would fail here.
    EXPECT_EQ(Changed(stored, Bytes()), std::set<std::string>{"WATERMARK/Banner font"});
}

TEST(StampFonts, ASuffixThatDoesNotFitIsRefusedWhole) {
    char font[88];
    std::snprintf(font, sizeof font, "%s", "Kept");
    const std::string face(80, 'F');
    // The script name of the set follows the face; a name too long for the field is not cut.
    char out[88];
    // The buffer starts with a known name, so that a refusal can be seen to leave it alone.
    std::memcpy(out, font, sizeof font);
    // An 80-character face leaves three characters for a suffix in 84 bytes, the terminator taking
    // the last. Either outcome passes, provided the name is complete up to its ">" or the buffer
    // is untouched.
    if (vx::dlg::stamp::SuffixedName(face.c_str(), 1, 204, out, 84)) {
        EXPECT_LT(std::strlen(out), 84u);
        EXPECT_EQ(std::string(out).back(), '>');
    } else {
        EXPECT_STREQ(out, "Kept");
    }
    EXPECT_TRUE(vx::dlg::stamp::SuffixedName("Arial", 1, 1, out, 84));
    EXPECT_STREQ(out, "Arial");
    // 84 characters and the terminator need 85 bytes, one more than the room, so the name from the
    // call before stays.
    EXPECT_FALSE(vx::dlg::stamp::SuffixedName(std::string(84, 'x').c_str(), 1, 1, out, 84));
    EXPECT_STREQ(out, "Arial");
}

} // namespace
