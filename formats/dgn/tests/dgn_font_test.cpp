// The DGN font library: fonts found across directory blocks, the fall-back rule and the
// stroking of texts, on libraries fontlibmake.py writes from the stored records.
#include "dgnfont.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DgnFonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* tmp = getenv("VX_TEST_TMP");
        folder_ = fs::path(tmp ? tmp : "/tmp") / ("dgn_fonts_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        const std::string cmd = "/usr/bin/python3 " VX_TEST_SOURCE_DIR "/fontlibmake.py " + folder_.string();
        made_ = system(cmd.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    void SetUp() override {
        if (!made_) GTEST_SKIP() << "fontlibmake.py did not run";
        dgn_FreeFonts();
        dgn_SetFontLibrary((folder_ / "FONTLIB").string());
    }
    void TearDown() override {
        dgn_FreeFonts();
        dgn_SetFontLibrary("");
    }
    static fs::path folder_;
    static bool made_;
};
fs::path DgnFonts::folder_;
bool DgnFonts::made_ = false;

using Runs = std::vector<std::vector<DgnPoint>>;

int32_t keepRun(const DgnPoint* p, int32_t n, void* argument) {
    static_cast<Runs*>(argument)->emplace_back(p, p + n);
    return 0;
}

Runs stroke(const char* text, double size) {
    Runs runs;
    dgn_StrokeText(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(strlen(text)), size, size,
                   dgn_IdentityTransform(false), keepRun, &runs);
    return runs;
}

TEST_F(DgnFonts, FontsAreFoundAcrossDirectoryBlocks) {
    EXPECT_EQ(dgn_LoadFont(0), 0);
    EXPECT_EQ(dgn_LoadFont(3), 0);
    EXPECT_EQ(dgn_LoadFont(23), 0);  // in the second block
    ASSERT_NE(dgn_CurrentFont(), nullptr);
    EXPECT_EQ(dgn_CurrentFont()->number, 23);
    EXPECT_EQ(dgn_CurrentFont()->name, "twentythree");
    EXPECT_EQ(dgn_LoadFont(5), 0x8000);   // absent from its block
    EXPECT_EQ(dgn_LoadFont(15), 0x8000);  // in no block
    // Fall-back: a missing number marked serves from font 0; an unknown one does not.
    EXPECT_EQ(dgn_IsFontAvailable(3), 1);
    EXPECT_EQ(dgn_CurrentFont()->number, 3);
    EXPECT_EQ(dgn_IsFontAvailable(5), 0);
    EXPECT_EQ(dgn_CurrentFont(), nullptr);
    EXPECT_EQ(dgn_IsFontAvailable(0), 0);  // none is current after a failed search
    EXPECT_EQ(dgn_SelectFont(3), 0);
    EXPECT_EQ(dgn_MarkFontMissing(5), 0);
    EXPECT_EQ(dgn_MarkFontMissing(128), 0x8000);
    EXPECT_EQ(dgn_IsFontAvailable(5), 1);
    EXPECT_EQ(dgn_CurrentFont()->number, 0);
    EXPECT_EQ(dgn_SelectFont(77), 0);
    EXPECT_EQ(dgn_CurrentFont()->number, 0);
    dgn_FreeFonts();
    EXPECT_EQ(dgn_SelectFont(0), 0x8000);
    // The drawing's rule: a font the library lacks draws in font 0 and is marked missing.
    EXPECT_EQ(dgn_MakeFontCurrent(9), 0);
    EXPECT_EQ(dgn_CurrentFont()->number, 0);
    EXPECT_EQ(dgn_IsFontAvailable(9), 1);
    // Another font the library lacks, after a failed search, takes the loaded font 0.
    EXPECT_EQ(dgn_IsFontAvailable(8), 0);
    EXPECT_EQ(dgn_MakeFontCurrent(8), 0);
    EXPECT_EQ(dgn_CurrentFont()->number, 0);
    EXPECT_EQ(dgn_SelectFont(0), 0);
    // Without a library nothing is loaded.
    dgn_FreeFonts();
    dgn_SetFontLibrary((folder_ / "none").string());
    EXPECT_EQ(dgn_LoadFont(0), 0x8000);
}

TEST_F(DgnFonts, GlyphsBecomeRunsOfAtMost256Points) {
    ASSERT_EQ(dgn_LoadFont(0), 0);
    // 'A' at the pen, 'B' has no glyph and advances by the units (100), 'A' again after it.
    Runs runs = stroke("ABA", 100);
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[0].size(), 3u);
    EXPECT_EQ(runs[0][1].x, 50);
    EXPECT_EQ(runs[0][1].y, 100);
    EXPECT_EQ(runs[1][0].x, 120 + 100);
    // A size of twice the units doubles the strokes.
    runs = stroke("A", 200);
    EXPECT_EQ(runs[0][2].x, 200);
    // 300 points: 256, then 45 from the point the first ended on.
    runs = stroke("C", 100);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].size(), 256u);
    EXPECT_EQ(runs[1].size(), 45u);
    EXPECT_EQ(runs[1][0].x, runs[0].back().x);
    // Points parted by pen-up markers make no run of one point.
    EXPECT_TRUE(stroke("D", 100).empty());
    // Bytes from 128 on match no segment and advance.
    runs = stroke("\xC1" "A", 100);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0][0].x, 100);
    // Byte coordinates with doubled widths.
    ASSERT_EQ(dgn_LoadFont(3), 0);
    runs = stroke("AA", 10);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0][1].y, 10);
    EXPECT_EQ(runs[1][0].x, 24);
}

TEST_F(DgnFonts, HostileLibrariesEndBounded) {
    dgn_SetFontLibrary((folder_ / "hostile.lib").string());
    EXPECT_EQ(dgn_LoadFont(1), 0x8000);   // its record lies past the end
    EXPECT_EQ(dgn_LoadFont(40), 0x8000);  // the chain loops back: bounded
    ASSERT_EQ(dgn_LoadFont(0), 0);
    EXPECT_TRUE(stroke("A", 100).empty());  // a stroke claiming more points than the font holds
}

}  // namespace
