// The standard font tables: widths against the fonts-urw-base35 metrics, the glyph-name
// tables' order and size, encodings turned into codes, the family rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ops.h"
#include "stdfonts.h"

namespace {
// Widths are keyed by glyph name, and a missing file gives an empty map. With byCode the encoded
// glyphs are also filed by code; those with a negative code go only into the name map.
std::map<std::string, int> afmWidths(const std::string& face, std::map<int, int>* byCode = nullptr) {
    std::map<std::string, int> out;
    std::ifstream in("/usr/share/fonts/type1/urw-base35/" + face + ".afm");
    std::string line;
    while (std::getline(in, line)) {
        int code, wx;
        char name[64];
        // "C 32 ; WX 250 ; N space ;" yields 32, 250 and "space". A line counts only if all three
        // fields are read, which passes over the headers, and 63 characters leave room for the
        // terminator.
        if (std::sscanf(line.c_str(), "C %d ; WX %d ; N %63s", &code, &wx, name) == 3) {
            out[name] = wx;
            if (byCode && code >= 0) (*byCode)[code] = wx;
        }
    }
    return out;
}

TEST(PsiStdFonts, WidthsAreThoseOfTheMetrics) {
    if (!std::ifstream("/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.afm")) GTEST_SKIP() << "no metrics";
    // The order must follow the first rows of g_psStdWidths, because f indexes both. Italic comes
    // before bold for the Roman faces but after it for the Sans ones.
    const char* const faces[] = {"NimbusRoman-Regular", "NimbusRoman-Italic", "NimbusRoman-Bold",
                                 "NimbusRoman-BoldItalic", "NimbusSans-Regular", "NimbusSans-Bold",
                                 "NimbusSans-Italic", "NimbusSans-BoldItalic"};
    // Extended Windows ANSI: the code page's glyphs through the Windows table.
    std::map<int, std::string> names;
    // Where several rows share a code, the last in the table stays; the three settings below then
    // fix the glyph whose width is wanted.
    for (int32_t i = 0; i < g_psWindowsGlyphRows; ++i) names[g_psWindowsGlyphs[i].code] = g_psWindowsGlyphs[i].name;
    names[45] = "hyphen";
    names[47] = "slash";
    names[146] = "quoteright";
    const std::map<int, std::string> extra = {{3, "caron"},  {4, "dotaccent"}, {5, "dotlessi"}, {6, "fraction"},
                                              {7, "hungarumlaut"}, {8, "lslash"}, {9, "ogonek"}, {11, "breve"},
                                              {12, "minus"}, {14, "Lslash"}};
    for (int f = 0; f < 8; ++f) {
        const auto afm = afmWidths(faces[f]);
        for (int c = 0; c < 256; ++c) {
            int want = afm.at("space");
            // 350 also serves as a mark: the names lookup below is skipped for these codes, so a
            // table row cannot replace it.
            for (int empty : {127, 128, 129, 141, 142, 143, 144, 157})
                if (c == empty) want = 350;
            if (extra.count(c)) want = afm.at(extra.at(c));
            else if (names.count(c) && want != 350) want = afm.at(names.at(c));
            if (c == 158) want = afm.at("zcaron");
            if (c == 160) want = afm.at("space");
            if (c == 173) want = afm.at("hyphen");
            EXPECT_EQ(g_psStdWidths[f][c], want) << faces[f] << " " << c;
        }
    }
    for (int c = 0; c < 256; ++c) EXPECT_EQ(g_psStdWidths[PS_STD_COURIER][c], 600);
    std::map<int, int> symbol, dingbats;
    afmWidths("StandardSymbolsPS", &symbol);
    afmWidths("D050000L", &dingbats);
    for (const auto& [code, wx] : symbol) EXPECT_EQ(g_psStdWidths[PS_STD_SYMBOL][code], wx) << code;
    for (const auto& [code, wx] : dingbats) EXPECT_EQ(g_psStdWidths[PS_STD_ZAPF_DINGBATS][code], wx) << code;
    // The telling rows.
    EXPECT_EQ(g_psStdWidths[PS_STD_TIMES_ROMAN][32], 250);
    // Code 39 is the straight quote, 12 the minus from the extra list, and 140 the OE ligature of
    // the Windows code page.
    EXPECT_EQ(g_psStdWidths[PS_STD_TIMES_ROMAN][39], 180);
    EXPECT_EQ(g_psStdWidths[PS_STD_TIMES_ROMAN][12], 564);
    EXPECT_EQ(g_psStdWidths[PS_STD_TIMES_ROMAN][140], 889);
    EXPECT_EQ(g_psStdWidths[PS_STD_HELVETICA][39], 191);
    EXPECT_EQ(g_psStdWidths[PS_STD_HELVETICA][140], 1000);
}

TEST(PsiStdFonts, GlyphTablesAreSortedInByteOrder) {
    const struct {
        const PsGlyphRow* rows;
        int32_t count, want;
    } tables[] = {{g_psWindowsGlyphs, g_psWindowsGlyphRows, 218},
                  {g_psSymbolGlyphs, g_psSymbolGlyphRows, 188},
                  {g_psDingbatsGlyphs, g_psDingbatsGlyphRows, 202}};
    for (const auto& t : tables) {
        EXPECT_EQ(t.count, t.want);
        // strcmp order puts capitals before small letters. Equal neighbours are allowed because a
        // name may stand twice, as quoteright does below.
        for (int32_t i = 1; i < t.count; ++i) EXPECT_LE(std::strcmp(t.rows[i - 1].name, t.rows[i].name), 0) << i;
    }
    int quoteright = 0;
    for (int32_t i = 0; i < g_psWindowsGlyphRows; ++i)
        if (!std::strcmp(g_psWindowsGlyphs[i].name, "quoteright")) {
            // Both rows have to give 146, so whichever of the two a search meets, the code is the
            // same.
            ++quoteright;
            EXPECT_EQ(g_psWindowsGlyphs[i].code, 146);
        }
    EXPECT_EQ(quoteright, 2);
}

TEST(PsiStdFonts, EncodingsBecomeCodes) {
    std::vector<const char*> names(256, ".notdef");
    names[65] = "A";
    names[66] = "Euro";
    names[67] = "fi";
    names[68] = "minus";
    int32_t codes[256];
    std::fill(codes, codes + 256, -1);
    // The result counts the misses. Euro is the one here: it gets the space, 32. The .notdef
    // entries get 32 as well but are not counted, and fi has a code of its own, 1.
    EXPECT_EQ(PS_EncodingToWinAnsi(names.data(), codes, 10), 1);
    EXPECT_EQ(codes[0], 32);
    EXPECT_EQ(codes[65], 65);
    EXPECT_EQ(codes[66], 32);
    EXPECT_EQ(codes[67], 1);
    EXPECT_EQ(codes[68], 45);
    // The glyphs kept on control codes are no misses.
    const std::vector<std::pair<const char*, int32_t>> extended = {{"caron", 3},  {"dotaccent", 4}, {"dotlessi", 5},
                                                                   {"hungarumlaut", 7}, {"lslash", 8}, {"ogonek", 9},
                                                                   {"breve", 11}, {"Lslash", 14}};
    {
        std::vector<const char*> more(256, ".notdef");
        for (size_t i = 0; i < extended.size(); ++i) more[100 + i] = extended[i].first;
        int32_t got[256];
        // With a limit of 0 a single miss would end the run, so this result shows that the names
        // from 100 to 107 were all found.
        EXPECT_EQ(PS_EncodingToWinAnsi(more.data(), got, 0), 0);
        for (size_t i = 0; i < extended.size(); ++i) EXPECT_EQ(got[100 + i], extended[i].second) << extended[i].first;
        EXPECT_EQ(PS_ExtendedWindowsCode("hungarumlaut"), 7);
        EXPECT_EQ(PS_ExtendedWindowsCode("Odieresis"), 214);
        EXPECT_EQ(PS_ExtendedWindowsCode("Ohungarumlaut"), -1);
    }
    // Past the miss limit the rest stay as they were.
    names[70] = "nonesuch";
    // The -1 marks entries the next call does not write. Euro at 66 is the first miss and goes
    // past the limit of 0: it still gets 32, then the call stops, so 67 keeps -1 and nonesuch at
    // 70 is not counted.
    std::fill(codes, codes + 256, -1);
    EXPECT_EQ(PS_EncodingToWinAnsi(names.data(), codes, 0), 1);
    EXPECT_EQ(codes[66], 32);
    EXPECT_EQ(codes[67], -1);
    names.assign(256, ".notdef");
    names[97] = "alpha";
    names[98] = "a1";
    EXPECT_EQ(PS_EncodingToSymbol(names.data(), codes, 10), 1);
    EXPECT_EQ(codes[97], 97);
    EXPECT_EQ(PS_EncodingToDingbats(names.data(), codes, 10), 1);
    EXPECT_EQ(codes[98], 33);
    int32_t table[256];
    // Bit 8 is set in each entry to show that only the low byte is stored: entry 1 is 0x1FE and
    // turns byte 1 into 254. The bytes are changed in place.
    for (int i = 0; i < 256; ++i) table[i] = 0x100 | (255 - i);
    uint8_t bytes[3] = {0, 1, 255};
    PS_RemapBytes(table, bytes, 3);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 254);
    EXPECT_EQ(bytes[2], 0);
}

TEST(PsiStdFonts, FamiliesAndFileNames) {
    // A style is recognised only in certain spellings: Arial-Italic gives the oblique face, yet
    // Helvetica-Italic the plain one. Symbol,Bold falls back to Times Roman just as the unknown
    // Garamond does, and Courier-Bold shares the one Courier row.
    const struct {
        const char* name;
        PsStdFace face;
    } cases[] = {{"Arial,BoldItalic", PS_STD_HELVETICA_BOLD_OBLIQUE}, {"Helvetica-Italic", PS_STD_HELVETICA},
                 {"Symbol,Bold", PS_STD_TIMES_ROMAN},          {"Courier-Bold", PS_STD_COURIER},
                 {"Arial", PS_STD_HELVETICA},                 {"Arial-Italic", PS_STD_HELVETICA_OBLIQUE},
                 {"Helvetica-BoldOblique", PS_STD_HELVETICA_BOLD_OBLIQUE}, {"Times-BoldItalic", PS_STD_TIMES_BOLD_ITALIC},
                 {"Times-Italic", PS_STD_TIMES_ITALIC},       {"ZapfDingbats", PS_STD_ZAPF_DINGBATS},
                 {"Symbol", PS_STD_SYMBOL},                   {"Garamond", PS_STD_TIMES_ROMAN}};
    for (const auto& c : cases) EXPECT_EQ(PS_StdFontFamily(c.name), g_psStdWidths[c.face]) << c.name;
    char file[64];
    // A name is written either way; the result tells the cases apart, 1 for Arial and 0 for
    // Courier-Bold.
    EXPECT_EQ(PS_MapFontName("Arial", file, sizeof file), 1);
    EXPECT_STREQ(file, "Font_Arial");
    EXPECT_EQ(PS_MapFontName("Courier-Bold", file, sizeof file), 0);
    EXPECT_STREQ(file, "courb.t1");
}
}  // namespace
