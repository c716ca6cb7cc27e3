// Watermarks: tokens, escaping, the cell layout read back by a formatted-text reader, the
// user's date picture, and the banner layer of a page shown in a window.
#include "displayfixture.h"

#include "../doc_watermark_text.h"
#include "platform/imh_internal.h"

#include "os/profile.h"
#include "vx/cfg_rec.h"

#include <cstdio>
#include <fstream>

namespace vx::doc {
// Repeated here to reach the function directly; namespace and parameters must match its
// definition, or the test won't link.
std::string watermarkText(OBJ_Object* page, int32_t pageNumber, int32_t width, int32_t height);
}

namespace {

using displaytest::DisplayTest;

// Tests write their texts into the live watermark settings and build the formatted text straight
// away, without saving anything. Of the eight cells, 0 is aligned left, 1 is centred, and 6 and 7
// are the two diagonals.
class WatermarkTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        wm_ = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
        ASSERT_NE(wm_, nullptr);
    }
    void TearDown() override {
        SEL_IMH_Free();
        // A plug-in copied into this test's folder must not stay in the library table, so the
        // table and the file names are dropped before the base class removes the folder.
        vx::imh::ClearTable();
        vx::imh::ResetFileNames();
        DisplayTest::TearDown();
    }
    void message(int cell, const char* text) {
        // The settings own their texts as RMM blocks: the old one is freed before its pointer is
        // overwritten, and the new one needs a byte more for the terminator.
        if (wm_->messages[cell]) RMM_Free(wm_->messages[cell]);
        wm_->messages[cell] = nullptr;
        if (text) {
            wm_->messages[cell] = static_cast<char*>(RMM_Alloc(strlen(text) + 1, 1));
            strcpy(wm_->messages[cell], text);
        }
        // Recomputed over the whole table, so clearing one cell leaves the flag set as long as
        // another still has text.
        wm_->hasMessages = 0;
        for (char* m : wm_->messages)
            if (m) wm_->hasMessages = 1;
    }
    // A document of n pages; its pages in order.
    std::vector<OBJ_Object*> document(int n) {
        OBJ_Object* doc = own(DOC_CreateNewDocument("report"));
        std::vector<OBJ_Object*> pages;
        for (int i = 0; i < n; i++) {
            OBJ_Object* p = DOC_CreateNewPage();
            // The first page is put in with the document as its position and each later one after
            // the page before it, which keeps tree order equal to vector order.
            EXPECT_EQ(insert(doc, pages.empty() ? doc : pages.back(), p), 0);
            pages.push_back(p);
        }
        return pages;
    }
    // The date plug-in of the tests writes the picture it is given.
    void addDatePlugin() {
        // A library that was looked for and not found is remembered too, so names and table are
        // cleared before the copy to make the next lookup see it.
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        std::filesystem::copy_file(std::string(VX_FMT_PLUGIN_DIR) + "/VX_gzx.so", dir_ + "/engine/VX2_etx.so",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    CFG_WatermarkSettings* wm_ = nullptr;
};

TEST_F(WatermarkTest, TokensOfPageAndDocument) {
    std::vector<OBJ_Object*> pages = document(5);
    message(0, "Page &[Page] of &[Pages]");
    message(1, "&[Document Name]|&[TileRow]&[TileCol]|&[nobody]");
    std::string rtf = vx::doc::watermarkText(pages[1], 2, 12000, 24000);
    EXPECT_NE(rtf.find(" \\ql Page 2 of 5\\cell"), std::string::npos) << rtf;
    // The tile tokens expand to nothing here, which leaves the two bars side by side, while an
    // unknown token stays in the text as written.
    EXPECT_NE(rtf.find(" \\qc report||&[nobody]\\cell"), std::string::npos) << rtf;

    // Without messages nothing is built.
    for (int i = 0; i < 8; i++) message(i, nullptr);
    EXPECT_EQ(vx::doc::watermarkText(pages[1], 2, 12000, 24000), "");
}

TEST_F(WatermarkTest, DiagonalsFollowThePageShape) {
    // Angles are in tenths of a degree. For 1000 by 2000 the arc tangent of 2 is 63.4 degrees, so
    // cell 7 gets 634 and cell 6 the mirrored 3600 - 634 = 2966. Square and wide pages get 450,
    // and so does a height of 0.
    struct Case {
        double w, h;
        int32_t cell7, cell6;
    } const cases[] = {{1000, 2000, 634, 2966}, {6000, 1000, 450, 3150}, {1000, 1000, 450, 3150}, {1000, 0, 450, 3150}};
    for (const Case& c : cases) {
        EXPECT_EQ(vx::doc::watermarkDiagonal(c.w, c.h), c.cell7) << c.w << "x" << c.h;
        EXPECT_EQ(3600 - vx::doc::watermarkDiagonal(c.w, c.h), c.cell6);
    }
    std::vector<OBJ_Object*> pages = document(1);
    message(6, "up");
    message(7, "down");
    // 12000 by 24000 has the same proportions as the first case, so the same 634 and 2966 must
    // turn up in the text.
    std::string rtf = vx::doc::watermarkText(pages[0], 1, 12000, 24000);
    EXPECT_NE(rtf.find("\\quoreltextrot2966\\quoreltextfillcolor0\\quoreltextfillstyle1 up"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\quoreltextrot634\\quoreltextfillcolor0\\quoreltextfillstyle1 down"), std::string::npos);
}

TEST_F(WatermarkTest, InsertedTextsAreEscaped) {
    std::vector<OBJ_Object*> pages = document(1);
    const char value[] = "a{b}\\c";
    // The size includes the terminating null, since value is an array.
    ASSERT_EQ(ISL_SetUserAttribute(pages[0], "who", sizeof value, value), 0);
    snprintf(wm_->font, sizeof wm_->font, "%s", "Odd}Font{");
    message(0, "&[who]");
    // A message may hold control words of its own, so \chdate passes through, a tab becomes \tab
    // and the CR LF pair a single \par. Values put in by tokens, and the font name, are escaped
    // instead.
    message(3, "tab\there\r\nnext \\chdate");
    std::string rtf = vx::doc::watermarkText(pages[0], 1, 12000, 12000);
    EXPECT_NE(rtf.find(" \\ql a\\{b\\}\\\\c\\cell"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\f1 Odd\\}Font\\{;}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("tab\\tab here\\par next \\chdate\\cell"), std::string::npos) << rtf;
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); i++) {
        // A backslash and the character after it are skipped together, so \{ and \} don't count
        // and depth follows the real groups. Below zero, a group was closed too early; above zero
        // at the end, one was left open.
        if (rtf[i] == '\\') {
            i++;
            continue;
        }
        depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
        ASSERT_GE(depth, 0) << i;
    }
    EXPECT_EQ(depth, 0);
}

TEST_F(WatermarkTest, LongTextsAreCutAtWholeEscapes) {
    std::string backslashes(10000, '\\');
    std::string out = vx::doc::escapeWatermarkText(backslashes);
    EXPECT_LT(out.size(), vx::doc::kWatermarkCellSize);
    // Each backslash becomes two, so an odd length would mean that the cut had split a pair and
    // left a lone backslash to escape whatever follows.
    EXPECT_EQ(out.size() % 2, 0u);
    std::string tokens;
    for (int i = 0; i < 2000; i++) tokens += "&[Pages]";
    vx::doc::WatermarkContext c;
    c.pages = 123456;
    // 2000 tokens of six digits would need 12000 characters. The result is cut to fill the cell
    // exactly, with one place kept for the terminator.
    EXPECT_EQ(vx::doc::expandWatermarkTokens(tokens.c_str(), c).size(), vx::doc::kWatermarkCellSize - 1);
    char small[300];
    vx::doc::WatermarkLayout layout;
    layout.cells[0] = "x";
    size_t n = vx::doc::buildWatermarkText(layout, c, 1000, 1000, small, sizeof small);
    // The returned length doesn't count the terminator and describes what was written, so it stays
    // below the buffer size even when the text is cut.
    EXPECT_LT(n, sizeof small);
    EXPECT_EQ(strlen(small), n);
}

// The reader shows the document's body (the diagonals) and keeps the header and footer
// groups to themselves: the escaped texts must not break the groups open.
TEST_F(WatermarkTest, AFormattedTextReaderReadsTheDocument) {
    if (system("command -v unrtf >/dev/null 2>&1") != 0) GTEST_SKIP() << "unrtf is not installed";
    std::vector<OBJ_Object*> pages = document(3);
    const char value[] = "a{b}\\c";
    ASSERT_EQ(ISL_SetUserAttribute(pages[2], "who", sizeof value, value), 0);
    message(0, "Left head");
    // This message and the one for the footer each hold one unpaired brace; unescaped, it would
    // shift where the group ends and let header or footer text into the body.
    message(2, "Right {head");
    message(4, "Foot } &[Page]");
    message(6, "&[who] up");
    message(7, "Sheet &[Page]");
    std::string rtf = vx::doc::watermarkText(pages[2], 3, 12000, 15000);
    std::string file = dir_ + "/w.rtf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // unrtf opens it.
    std::ofstream(file) << rtf;
    std::string text;
    if (FILE* p = popen(("unrtf --text '" + file + "' 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        pclose(p);
    }
    EXPECT_NE(text.find("a{b}\\c up"), std::string::npos) << text;
    EXPECT_NE(text.find("Sheet 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("head"), std::string::npos) << text;
    EXPECT_EQ(text.find("Foot"), std::string::npos) << text;
}

TEST_F(WatermarkTest, DatesTakeTheUsersShortDatePicture) {
    // The test plug-in returns the picture instead of a formatted date, so the results don't
    // depend on the day the test runs.
    addDatePlugin();
    std::vector<OBJ_Object*> pages = document(1);
    message(0, "&[Date]");
    EXPECT_NE(vx::doc::watermarkText(pages[0], 1, 1000, 1000).find(" \\ql M/d/yy\\cell"), std::string::npos);
    ASSERT_TRUE(os::profile::SetShortDateFormat("d.M.yyyy"));
    EXPECT_EQ(os::profile::GetShortDateFormat(), "d.M.yyyy");
    EXPECT_NE(vx::doc::watermarkText(pages[0], 1, 1000, 1000).find(" \\ql d.M.yyyy\\cell"), std::string::npos);
    // iTime 1 selects the 24-hour clock, iTLZero 1 the leading zero and sTime the separator, which
    // together give HH.mm.ss.
    os::profile::WriteSystemString("intl", "iTime", "1");
    os::profile::WriteSystemString("intl", "iTLZero", "1");
    os::profile::WriteSystemString("intl", "sTime", ".");
    message(0, "&[Time]");
    EXPECT_NE(vx::doc::watermarkText(pages[0], 1, 1000, 1000).find(" \\ql HH.mm.ss\\cell"), std::string::npos);
}

TEST_F(WatermarkTest, BannerLayerOfAPageInAWindow) {
    std::vector<OBJ_Object*> pages = document(2);
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    ASSERT_EQ(insert(pages[0], pages[0], layer), 0);
    int32_t e[4] = {0, 9999, 0, 19999};
    set(layer, DOC_PROP_EXTENT, VXLPARAM(e));
    OBJ_Object* win = window();
    // The page is given a view in the window before the banner is made, and the banner must then
    // have its layer map in that same window.
    ASSERT_NE(DOC_NewView(win, pages[0]), nullptr);
    message(1, "DRAFT");
    // Without the formatted-text plug-in the banner is made and stays empty.
    EXPECT_EQ(DOC_CreateWatermarks(pages[0]), 0);
    auto* banner = reinterpret_cast<OBJ_Object*>(get(pages[0], DOC_PROP_WATERMARK));
    ASSERT_NE(banner, nullptr);
    EXPECT_STREQ(getp<char>(banner, DOC_PROP_NAME), "Banner");
    EXPECT_EQ(get(banner, DOC_PROP_LAYER_KIND), 8);
    EXPECT_NE(vx::doc::layerMap(win, banner), nullptr);
    // Without messages a rebuild removes it.
    message(1, nullptr);
    // Removing the banner is also a success and returns 0. The banner pointer from above must not
    // be used after this call.
    EXPECT_EQ(DOC_CreateWatermarks(pages[0]), 0);
    EXPECT_EQ(get(pages[0], DOC_PROP_WATERMARK), 0);
}

} // namespace
