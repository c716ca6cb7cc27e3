// The format list's settings: default save formats repaired at start-up and the output
// extensions written across their four keys at shut-down, read back by python3's
// configparser.
#include "fmttest.h"

#include "vx/isl.h"
#include "vx/lst.h"

using fmttest::FmtTest;

namespace {

// Prints "key=value" lines of the File section.
const char kPeer[] = R"(
import configparser, sys
p = configparser.ConfigParser(interpolation=None, strict=False)
p.optionxform = str
p.read(sys.argv[1], encoding="latin-1")
for k, v in p.items("File"):
    print(k + "=" + v)
)";

std::map<std::string, std::string> FileSection(const std::string& ini) {
    std::map<std::string, std::string> out;
    std::stringstream in(fmttest::Python(kPeer, {ini}));
    for (std::string l; std::getline(in, l);) {
        size_t eq = l.find('=');
        if (eq != std::string::npos) out[l.substr(0, eq)] = l.substr(eq + 1);
    }
    return out;
}

std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> t;
    std::stringstream in(text);
    for (std::string w; in >> w;) t.push_back(w);
    return t;
}

} // namespace

class FmtSettingsTest : public FmtTest {
protected:
    std::string ini() const { return engine_ + "/image.ini"; }
};

TEST_F(FmtSettingsTest, ADocumentFormatAsRasterDefaultIsRepairedAndWritten) {
    // Format numbers in the file are API ids; without the API library they are the ids.
    fmttest::WriteText(ini(), "[File]\r\nOutput Raster Format=" + std::to_string(0x01060000) +
                                  "\r\nOutput Vector Format=" + std::to_string(0x08050000) + "\r\n");
    ASSERT_EQ(ISL_InitializeSystem(3), 0);
    FMT_FormatEntry* bilevel = FMT_GetPossibleFormats(0x100001);
    ASSERT_NE(bilevel, nullptr);
    uint32_t first = bilevel[0].id;
    LST_DeleteItems(reinterpret_cast<void**>(&bilevel), sizeof(FMT_FormatEntry), 0, LST_Count(bilevel));
    EXPECT_EQ(FMT_IsRasterFormat(first) != 0 && (FMT_GetFormatProperties(first) & 1), true);

    auto file = FileSection(ini());
    EXPECT_EQ(file["Output Raster Format"], std::to_string(first));
    EXPECT_EQ(file["Output Vector Format"], std::to_string(0x08050000));
    EXPECT_EQ(file["Output Document Format"], std::to_string(0x01060000));
    EXPECT_EQ(file["Output Color Raster Format"], std::to_string(0x2109));
    EXPECT_EQ(file["OCR Region Raster Format"], std::to_string(0x0304));
    auto* rec = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    EXPECT_EQ(uint32_t(rec->outputRasterFormat), first);
    ISL_ShutdownSystem();

    // Settings that pass are left as they are and the file is not rewritten for them.
    fmttest::WriteText(ini(), "[File]\r\nOutput Raster Format=" + std::to_string(0x1404) + "\r\n");
    ASSERT_EQ(ISL_InitializeSystem(3), 0);
    EXPECT_EQ(fmttest::ReadText(ini()), "[File]\r\nOutput Raster Format=" + std::to_string(0x1404) + "\r\n");
    ISL_ShutdownSystem();
    EXPECT_EQ(FileSection(ini())["Output Raster Format"], std::to_string(0x1404));
}

TEST_F(FmtSettingsTest, ExtensionsRoundTripAcrossTheirFourKeys) {
    fmttest::WriteText(ini(), "[File]\r\n");
    ASSERT_EQ(ISL_InitializeSystem(3), 0);
    FMT_EditMasterListFormat(0x0304, nullptr, "g4t", 0);
    FMT_EditMasterListFormat(0x2109, nullptr, "dib", 0);
    FMT_EditMasterListFormat(0x01050000, nullptr, "dsx", 0);
    std::vector<FMT_FormatEntry> before(vx::fmt::MasterList(), vx::fmt::MasterList() + LST_Count(vx::fmt::MasterList()));
    ISL_ShutdownSystem();

    auto file = FileSection(ini());
    const char* keys[] = {"Output Raster Extensions", "Output Raster Extensions1", "Output Raster Extensions2",
                          "Output Raster Extensions3"};
    std::vector<std::string> all;
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(file.count(keys[k]), 1u) << keys[k];
        const std::string& text = file[keys[k]];
        std::vector<std::string> t = Tokens(text);
        all.insert(all.end(), t.begin(), t.end());
        if (k == 3 || t.empty()) continue;
        // A key is left once its text has passed 175 characters with the token just added.
        EXPECT_GT(text.size() + 1, 175u) << keys[k];
        EXPECT_LE(text.size() + 1 - (t.back().size() + 1), 175u) << keys[k];
    }
    // One token per listed format, in list order.
    ASSERT_EQ(all.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(all[i], std::to_string(before[i].id) + ":" + std::string(before[i].extension, 0, 3));

    ASSERT_EQ(ISL_InitializeSystem(3), 0);
    EXPECT_STREQ(FMT_GetFormatExtension(0x0304), "g4t");
    EXPECT_STREQ(FMT_GetFormatExtension(0x2109), "dib");
    EXPECT_STREQ(FMT_GetFormatExtension(0x01050000), "dsx");
    EXPECT_STREQ(FMT_GetFormatExtension(0x1404), "tif");
    ISL_ShutdownSystem();
}
