// Fonts of drawing text against peers: the code pages against Python's codecs, text styles
// resolved with shape fonts made from LibreCAD's stroke fonts and the Liberation faces, and
// the size ratio of a shape font's size record.
#include "acd_test_env.h"
#include "driver/acd_driver.h"
#include "driver/acd_fonts.h"
#include "fonts/readers/tests/fnt_shape_fixtures.h"
#include "os/font.h"
#include "temp_dir.h"
#include "vx/cfg.h"
#include "vx/egf_shapes.h"
#include "vx/fnt.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace acdtest;

// Compares the font side of drawing text with outside sources: Python's codecs for code pages and
// escapes, and the font and element libraries for names, sizes and widths. Fonts lends the driver
// a header record, whose code page number steers the byte mappings. StyleFonts builds shape fonts
// in a temporary folder and points the font library there, so style lookups find known fonts. The
// driver state, the system settings and the open font library are shared, so each TearDown undoes
// what its SetUp changed.
std::string Hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) snprintf(b, sizeof b, "%02X", c), out += b;
    return out;
}

class Fonts : public Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        memset(&header_, 0, sizeof header_);
        acd::State().headerVars = &header_;
    }
    // The driver still points at header_ and perhaps at a test's own style table, which are about
    // to go or already gone, so the pointers are cleared. The font report is freed and zeroed
    // because names are added to it, and the next test must start with an empty list.
    void TearDown() override {
        AcdDriverState& s = acd::State();
        s.headerVars = nullptr;
        s.textStyles = nullptr;
        s.textStyleCount = 0;
        acd_Free(s.reports[ACD_REPORT_FONTS].text);
        s.reports[ACD_REPORT_FONTS] = AcdReport{};
        Engine::TearDown();
    }
    AcdHeaderVars header_;
};

TEST_F(Fonts, Cp850BecomesCp1252AsPythonMapsIt) {
    if (!HavePython("codecs")) GTEST_SKIP();
    // Prints one hex pair for each byte from 128 to 255. A character that cp1252 lacks keeps its
    // cp850 byte, which is the rule the mapping has to follow too.
    const std::string want = Shell(
        "/usr/bin/python3 -c \"\nout = ''\nfor b in range(128, 256):\n    c = bytes([b]).decode('cp850')\n"
        "    try:\n        out += '%02X' % c.encode('cp1252')[0]\n    except UnicodeEncodeError:\n"
        "        out += '%02X' % b\nprint(out)\"");
    std::string text;
    for (int b = 128; b < 256; ++b) text += char(b);
    // 12 is the number that switches the cp850 mapping on; with 3, below, the same byte 0x9F stays
    // as it is.
    header_.codePage = 12;
    acd_MapCodePage(text.data());
    EXPECT_EQ(Hex(text) + "\n", want);
    // 0x9F is a character that both pages have, at different places. 0xB0 is a box-drawing
    // character unknown to cp1252, so it stays.
    EXPECT_EQ(uint8_t(text[0x9F - 128]), 0x83);
    EXPECT_EQ(uint8_t(text[0xB0 - 128]), 0xB0);
    // Any other code page leaves the text.
    header_.codePage = 3;
    std::string kept = "\x9F";
    acd_MapCodePage(kept.data());
    EXPECT_EQ(kept, "\x9F");
}

TEST_F(Fonts, UnicodeEscapesEncodeAsPythonDoes) {
    const char* codes[] = {"00B0", "00E9", "3042", "4E2D", "AC00", "20AC", "0041", "2603", "00FC"};
    const struct {
        uint8_t charset;
        const char* codec;
    } pages[] = {{128, "cp932"}, {134, "cp936"}, {129, "cp949"}, {136, "cp950"}, {0, "cp1252"}, {37, "cp932"}, {31, "cp950"}};
    for (const auto& page : pages) {
        std::string script = "/usr/bin/python3 -c \"\nfor c in [";
        for (const char* c : codes) script += std::string("0x") + c + ",";
        // A character the codec cannot encode is expected as 3F, a question mark.
        script += std::string("]:\n    try:\n        print(chr(c).encode('") + page.codec +
                  "').hex().upper())\n    except UnicodeEncodeError:\n        print('3F')\"";
        // Python prints one line per code in the order of codes, so reading one word per pass
        // keeps both sides in step.
        std::istringstream want(Shell(script));
        for (const char* c : codes) {
            std::string text = std::string("\\U+") + c;
            char out[16] = {};
            // The result is the number of bytes written, one or two per character here, and the
            // comparison uses exactly that many.
            const int32_t n = acd_DecodeTextEscapes(text.data(), 0, out, 1, page.charset, nullptr);
            std::string expected;
            want >> expected;
            EXPECT_EQ(Hex(std::string(out, size_t(n))), expected) << c << " in " << page.codec;
        }
    }
}

TEST_F(Fonts, EscapesAndControlCodes) {
    struct Case {
        const char* text;
        uint8_t charset;
        const char* font;
        const char* want;
    };
    // With charset 128, %%d and %%p become double-byte characters, %%c stays for later handling
    // and %%% gives one percent sign; a font name with a big font keeps %%d too. An escape cut
    // short is left as text. Digits that are not hex count as 0, so \U+zz41 reads as 0x0041, an A.
    // \M+10041 has a zero high byte, so only the A is written.
    const Case cases[] = {
        {"\\U+00B0", 128, nullptr, "\x81\x8B"},
        {"a\\U+2205b", 0, nullptr, "a%%cb"},
        {"\\M+18140x", 128, nullptr, "\x81\x40x"},
        {"\\M+10041", 128, nullptr, "A"},
        {"%%d%%p%%c%%%", 128, "TXT", "\x81\x8B\x81\x7D%%c%"},
        {"%%d%%c", 129, "TXT", "\xA1\xC6\xA8\xAA"},
        {"%%d", 128, "BIG;TXT", "%%d"},
        {"\\U+00", 128, nullptr, "\\U+00"},
        {"\\U+zz41", 0, nullptr, "A"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // With a null output buffer the decoded text goes back into the input, which this relies
        // on never being longer than the source; the returned length cuts off what remains of the
        // old text.
        const int32_t n = acd_DecodeTextEscapes(text.data(), 0, nullptr, 1, c.charset, c.font);
        EXPECT_EQ(std::string(text.data(), size_t(n)), c.want) << c.text;
    }
    EXPECT_EQ(acd_DecodeTextEscapes(nullptr, 0, nullptr, 1, 0, nullptr), 0);
}

TEST_F(Fonts, CentralEuropeanBytesBecomeEscapes) {
    header_.codePage = 3;
    char* out = acd_EscapeHighChars("a\x8A\x80\xD0\xE8");
    ASSERT_NE(out, nullptr);
    // 0x8A and 0xE8 become the Unicode numbers of their Central European letters, while 0x80 and
    // 0xD0 are written with their own byte value. Plain ASCII passes unchanged.
    EXPECT_STREQ(out, "a\\U+0160\\U+0080\\U+00D0\\U+010D");
    RMM_Free(out);
    // Null means there was nothing to escape, so the caller goes on with its own text and has
    // nothing to free.
    EXPECT_EQ(acd_EscapeHighChars("plain"), nullptr);
    header_.codePage = 12;
    EXPECT_EQ(acd_EscapeHighChars("a\x8A"), nullptr);
}

TEST_F(Fonts, FontDependenciesAreListedOnce) {
    acd_AddFontDependency("TXT.SHX");
    acd_AddFontDependency("BIGFONT.SHX");
    acd_AddFontDependency("TXT.SHX");
    acd_AddFontDependency("TXT");   // a part of a listed name
    acd_AddFontDependency(nullptr);
    const AcdReport& r = acd::State().reports[ACD_REPORT_FONTS];
    ASSERT_NE(r.text, nullptr);
    EXPECT_STREQ(r.text, "\"TXT.SHX\"\"BIGFONT.SHX\"");
    // The length includes the terminator: 9 characters for the quoted TXT.SHX, 13 for the quoted
    // BIGFONT.SHX and 1 more make 23.
    EXPECT_EQ(r.length, int32_t(strlen(r.text) + 1));
    EXPECT_EQ(r.capacity, 24);
}

// Shape fonts made from LibreCAD's stroke fonts, found by the font library in a folder.
class StyleFonts : public Fonts {
protected:
    void SetUp() override {
        Fonts::SetUp();
        const char* lff = "/usr/share/librecad/fonts/standard.lff";
        const char* ttf = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
        // A skip here still runs TearDown, which is why that checks sys_ and dir_ before using
        // them.
        if (access(lff, R_OK) != 0 || access(ttf, R_OK) != 0) GTEST_SKIP() << "no LibreCAD or Liberation fonts";
        dir_ = vxtest::MakeTempDir("acdfonts-");
        ASSERT_FALSE(dir_.empty());
        const std::string cad = dir_ + "/cad", faces = dir_ + "/faces";
        mkdir(cad.c_str(), 0755);
        mkdir(faces.c_str(), 0755);
        // The folder holds this one face, so the lookups do not depend on which other fonts the
        // machine has.
        symlink(ttf, (faces + "/LiberationSans-Regular.ttf").c_str());
        using namespace shapetest;
        // The size record comes first, so the first real character is shapes[1]. Strokes are
        // scaled by 24/9 to fit the height of 24 given here.
        std::vector<Shape> shapes{Zero("txt", 24, 6)};
        for (const auto& [code, lines] : ReadLff(lff, 24.0 / 9.0))
            if (code > 32 && code < 127) shapes.push_back({code, std::string(1, char(code)), Program(lines, 20)});
        std::vector<Shape> big{Zero("big", 40, 10)};
        // The codes 0x8141 to 0x814F all borrow the first character's strokes; only codes and
        // widths matter to the tests, not looks.
        for (uint32_t code = 0x8141; code < 0x8150; ++code) big.push_back({code, "K", shapes[1].program});
        WriteBytes(cad + "/txt.shx", Compiled(shapes, true));
        WriteBytes(cad + "/bigfont.shx", Big(big));
        os::font::SetFontFolders({faces});
        sys_ = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(sys_, nullptr);
        // sys_ points at the live settings, so a full copy is taken before the first change for
        // TearDown to write back.
        saved_ = *sys_;
        snprintf(sys_->fontDatabase, sizeof sys_->fontDatabase, "%s/fonts.fdb", dir_.c_str());
        sys_->fontDatabaseImport[0] = 0;
        snprintf(sys_->fontSearchPath, sizeof sys_->fontSearchPath, "%s", cad.c_str());
        sys_->useWindowsFonts = 1;
        // Closes a library that an earlier test may have left open with the old settings; the next
        // lookup opens it with the new paths.
        FNT_CloseLib();
    }
    void TearDown() override {
        // Closed before the settings go back and the folder is deleted, since the font database
        // lies in that folder.
        FNT_CloseLib();
        if (sys_) *sys_ = saved_;
        os::font::ResetFontFolders();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
        Fonts::TearDown();
    }
    static void WriteBytes(const std::string& path, const shapetest::Bytes& b) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    std::string dir_;
    CFG_SystemSettings* sys_ = nullptr;
    CFG_SystemSettings saved_{};
};

TEST_F(StyleFonts, StylesResolveToTheirFontNames) {
    std::vector<AcdTextStyle> styles(6);
    auto set = [&](int i, const char* primary, const char* big) {
        memset(&styles[size_t(i)], 0, sizeof(AcdTextStyle));
        snprintf(styles[size_t(i)].primaryFont, sizeof styles[0].primaryFont, "%s", primary);
        snprintf(styles[size_t(i)].bigFont, sizeof styles[0].bigFont, "%s", big);
    };
    set(0, "C:\\fonts\\txt.shx", "bigfont.shx");
    set(1, "txt", "");
    set(2, "gdt", "");
    set(3, "LiberationSans-Regular.ttf", "");
    set(4, "", "bigfont.shx");
    set(5, "txt.shx", "");
    AcdDriverState& s = acd::State();
    s.textStyles = styles.data();
    s.textStyleCount = int32_t(styles.size());
    // One block serves all the lookups, so each has to overwrite the name and height left by the
    // one before.
    EEL_TextParms b{};
    const struct {
        int index;
        const char* name;
        int charset;   // -1: not checked
    } cases[] = {
        {0, "BIGFONT.SHX;TXT.SHX", -1}, {1, "TXT", 36}, {2, "GDT.SHP", 36},
        {3, "LIBERATIONSANS-REGULAR", -1}, {4, "Arial", -1}, {5, "TXT.SHX", 36},
    };
    for (const auto& c : cases) {
        const EEL_TextParms* r = acd_ResolveStyleFont(c.index, &b);
        EXPECT_EQ(r, &b);
        EXPECT_STREQ(b.fontName, c.name) << c.index;
        if (c.charset >= 0) EXPECT_EQ(b.charset, c.charset) << c.index;
        EXPECT_DOUBLE_EQ(b.height.value, 20.0);
    }
    // An index outside the table gives the default block, whose character set the last
    // valid lookup made 36.
    const EEL_TextParms* d = acd_ResolveStyleFont(99, &b);
    EXPECT_NE(d, &b);
    EXPECT_STREQ(d->fontName, "Arial");
    EXPECT_EQ(d->charset, 36);
    EXPECT_EQ(d->textFlags, 0x00200000u);
    const AcdReport& r = s.reports[ACD_REPORT_FONTS];
    ASSERT_NE(r.text, nullptr);
    EXPECT_NE(strstr(r.text, "\"bigfont.shx\""), nullptr);
    EXPECT_NE(strstr(r.text, "\"txt.shx\""), nullptr);
}

TEST_F(StyleFonts, ShapeFontSizeFollowsItsSizeRecord) {
    FNT_FontSize v{};
    int32_t substituted = 1;
    char name[FNT_NAME_SIZE] = "txt.shx";
    ASSERT_EQ(FNT_GetFontSize(name, &v, &substituted), 0);
    ASSERT_EQ(substituted, 0);
    // Numbers 0 and 1 of the size record are both taken relative to number 4, and their quotient
    // is the expected factor.
    const double ratio = (double(v.v[0]) - v.v[4]) / (double(v.v[1]) - v.v[4]);
    double h = 10, w = 5, sp = 2;
    acd_AdjustFontSize("txt.shx", &h, &w, &sp, 1, 36);
    EXPECT_DOUBLE_EQ(h, 10 * ratio);
    EXPECT_DOUBLE_EQ(w, 5 * ratio);
    EXPECT_DOUBLE_EQ(sp, 2 * ratio);
    // The flag 0 undoes the adjustment: the height already multiplied by the ratio comes back to
    // 10.
    acd_AdjustFontSize("txt.shx", &h, &w, &sp, 0, 36);
    EXPECT_DOUBLE_EQ(h, 10);
    // A font the library does not know: 4/3, or 1 for a double-byte character set.
    double u = 3, x = 0, y = 0;
    acd_AdjustFontSize("no such font.shx", &u, &x, &y, 1, 0);
    // The 4/3 is expected only when the library really has no such font, that is, when it fails or
    // reports a substitute; 3 * 4/3 = 4.
    if (FNT_GetFontSize(strcpy(name, "no such font.shx"), &v, &substituted) != 0 || substituted != 0)
        EXPECT_DOUBLE_EQ(u, 4.0);
    double k = 3;
    // Width and spacing are optional and may be null.
    acd_AdjustFontSize("no such font.shx", &k, nullptr, nullptr, 1, 128);
    EXPECT_DOUBLE_EQ(k, 3.0);
}

TEST_F(StyleFonts, KeptAnswersEqualTheFontLibrarysOwn) {
    // Asked again (from the kept answers) and after the cache is cleared, sizes and natural
    // widths are those the font library and the element library give directly.
    const char* names[] = {"txt.shx", "Arial", "no such font.shx", "BIGFONT.SHX;TXT.SHX", "simplex.shx"};
    // Round 0 fills the cache, round 1 reads from it, and round 2 starts again after clearing it.
    for (int round = 0; round < 3; ++round) {
        if (round == 2) acd_ClearFontCache();
        for (const char* n : names) {
            SCOPED_TRACE(n);
            char name[FNT_NAME_SIZE] = {};
            snprintf(name, sizeof name, "%s", n);
            // The library is asked for the part before the semicolon, while acd_GetFontSize gets
            // the whole pair and must come to the same answer.
            if (char* semi = strchr(name, ';')) *semi = 0;
            FNT_FontSize want{}, got{};
            // 1 and 7 are different starting values, so a flag that was never written shows up.
            // After a failure the kept answer must report -1.
            int32_t wantSub = 1, gotSub = 7;
            const int32_t r = FNT_GetFontSize(name, &want, &wantSub);
            EXPECT_EQ(acd_GetFontSize(n, &got, &gotSub), r);
            EXPECT_EQ(memcmp(want.v, got.v, sizeof want.v), 0);
            EXPECT_EQ(gotSub, r == 0 ? wantSub : -1);
            for (double height : {0.5, 2.5, 20.0, 1000.0}) {
                EEL_TextParms block{};
                snprintf(block.fontName, sizeof block.fontName, "%s", name);
                block.height.value = height, block.width.value = height / 2;
                block.charset = strstr(n, ".shx") ? 36 : 1;
                // The starting values differ, so two calls that write nothing cannot pass as equal
                // widths.
                double direct = -1, kept = -2;
                const int32_t a = EGF_CalcNaturalFontWidth(&block, &direct);
                EXPECT_EQ(acd_NaturalFontWidth(&block, &kept), a);
                // Compared bit for bit rather than approximately: a kept width has to be the same
                // number, not one worked out again with rounding.
                if (a == 0) EXPECT_EQ(direct, kept) << height;
            }
        }
    }
}

TEST_F(StyleFonts, BigFontTextSplitsIntoRuns) {
    EEL_TextParms block{};
    snprintf(block.fontName, sizeof block.fontName, "%s", "BIGFONT.SHX;TXT.SHX");
    block.height.value = 20, block.width.value = 10;
    block.charset = 128;
    AcdTextFontPair* pair = acd_CreateTextFonts(&block, nullptr);
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(pair->primary, nullptr);
    ASSERT_NE(pair->big, nullptr);
    // The offsets are: AB 0 to 1, the two double-byte characters with a space between them 2 to 6,
    // Z with the first escape and C 7 to 15, and the last escape 16 to 22.
    const char text[] = "AB\x81\x41 \x81\x42Z\\U+2205C\\U+3042";
    AcdFontRuns* runs = acd_SplitFontRuns(text, int32_t(strlen(text)), pair);
    ASSERT_NE(runs, nullptr);
    std::vector<int> ends(runs->ends, runs->ends + runs->count);
    // Big (empty), primary "AB", big "\x81\x41 \x81\x42", primary "Z\U+2205C", big "\U+3042".
    EXPECT_EQ(ends, (std::vector<int>{0, 2, 7, 16, 23}));
    acd_FreeFontRuns(runs);
    // Lengths are in bytes, so the one double-byte character adds 2 to the count, and it must add
    // to the width.
    EXPECT_GT(acd_TextPairWidth("AB\x81\x41", 4, pair, 128, 1.0), acd_TextPairWidth("AB", 2, pair, 128, 1.0));
    acd_FreeTextFonts(pair);
}

} // namespace
