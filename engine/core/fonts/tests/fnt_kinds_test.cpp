// Names of font kinds, scripts, and the character set a font name suggests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/fnt_internal.h"

using namespace vx::fnt;

namespace {

// Names are matched without regard to case, as "cadra" shows. An unknown name answers 1, the same
// as "System", so a caller cannot tell the two apart from the result.
TEST(Kinds, NamesBothWays) {
    EXPECT_STREQ(FNT_InfoQueryFontTypeName(1), "System");
    EXPECT_STREQ(FNT_InfoQueryFontTypeName(6), "AutoCAD");
    EXPECT_EQ(FNT_InfoQueryFontTypeFromName("System"), 1);
    EXPECT_EQ(FNT_InfoQueryFontTypeFromName("TrueType"), 11);
    EXPECT_EQ(FNT_InfoQueryFontTypeFromName("cadra"), 7);
    EXPECT_EQ(FNT_InfoQueryFontTypeFromName("unknown"), 1);
    std::vector<std::pair<std::string, int32_t>> seen;
    // The callback has no captures and reaches the vector through the context pointer. Its 0 lets
    // the listing go on; the size is asserted before the entries are indexed.
    FNT_InfoEnumFontTypes(
        [](const char* name, int32_t kind, void* c) {
            static_cast<std::vector<std::pair<std::string, int32_t>>*>(c)->push_back({name, kind});
            return 0;
        },
        &seen);
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0], (std::pair<std::string, int32_t>{"System", 1}));
    EXPECT_EQ(seen[6], (std::pair<std::string, int32_t>{"Cadra", 7}));
}

// Script names belong to a kind: charset 161 is "Greek" for kind 1 but has no name for kind 6. A
// charset outside the table gives null, not a default name.
TEST(Scripts, TableBothWays) {
    EXPECT_STREQ(FNT_FontQueryScriptName(1, 161), "Greek");
    EXPECT_STREQ(FNT_FontQueryScriptName(1, 0), "Western");
    EXPECT_EQ(FNT_FontQueryScriptName(1, 77), nullptr);
    EXPECT_EQ(FNT_FontQueryScriptName(6, 161), nullptr);
    uint8_t cs = 9;
    // The result says whether a script was found, and the set itself comes back through cs. With a
    // last argument of 1 the case of the name is ignored; with 0 the lower-case "cyrillic" is not
    // found.
    EXPECT_EQ(FNT_FontGetCharsetFromFontName(1, &cs, "Arial <cyrillic>", 1), 1);
    EXPECT_EQ(cs, 204);
    EXPECT_EQ(FNT_FontGetCharsetFromFontName(1, &cs, "Arial <cyrillic>", 0), 0);
    // "Hangul(Johab)" is met before "Hangul".
    EXPECT_EQ(FNT_FontGetCharsetFromFontName(1, &cs, "Gulim <Hangul(Johab)>", 0), 1);
    EXPECT_EQ(cs, 130);
    EXPECT_EQ(FNT_FontGetCharsetFromFontName(4, &cs, "Arial <Greek>", 1), 0);
}

TEST(Scripts, GuessesFromTheName) {
    // The last number is the charset expected, where 1 means that no rule matched. The kind counts
    // as much as the name: "bigfont.shx" gives 37 for kind 6 but 1 for kind 4. An ending can also
    // switch a rule off: "some gothic face" gives 128, "Gothic.pfb" gives 1.
    struct Case {
        const char* name;
        int32_t kind, charset;
    } cases[] = {
        {"Arial <Greek>", 0, 161},
        {"bigfont.shx", 6, 37},
        {"bigfont.shx", 4, 1},
        {"chineset.shx", 6, 31},
        {"gbcbig.shx", 0, 134},
        {"whgtxt.shx", 6, 129},
        {"txt.shx", 6, 1},
        {"MS Gothic", 0, 128},
        {"some gothic face", 0, 128},
        {"arial.ttf", 0, 1},
        {"MingLiU", 0, 136},
        {"DGN Font 172", 0, 136},
        {"SimSun", 0, 134},
        {"Batang", 6, 129},
        {"H2GTRE", 0, 129},
        {"Gothic.pfb", 0, 1},
        {"\x82\x6C\x82\x72 \x96\xBE\x92\xA9", 0, 128},
        {"\x82\x6C\x82\x72 \x96\xBE\x92\xA9", 4, 1},
        {"\xB7\x73\xB2\xD3\xC5\xE9", 0, 136},
        {"\xCB\xCE\xCC\xE5", 0, 134},
        {"\xB9\xD9\xC5\xC1", 6, 129},
        {"\xB9\xD9\xC5\xC1.TTF", 0, 129},
        {"\xB9\xD9\xC5\xC1.ttf", 0, 1},
    };
    // Some names appear twice with different kinds, so a failure prints both.
    for (const Case& c : cases)
        EXPECT_EQ(FNT_FontDetermineCharsetByFontName(c.name, c.kind), c.charset) << c.name << " / " << c.kind;
    EXPECT_EQ(FNT_FontDetermineCharsetByFontName(nullptr, 0), 1);
    // A literal is read, never written: upper-casing works on a copy.
    const char* literal = "mincho.ttf";
    EXPECT_EQ(FNT_FontDetermineCharsetByFontName(literal, 0), 128);
    EXPECT_STREQ(literal, "mincho.ttf");
}

} // namespace

namespace {

// A row in the library's pool comes before the rules on names. The second face also contains
// "Gothic" but has no row, so it still gets 128, which shows that the 204 came from the row.
TEST(Scripts, ANameOfThePoolGivesItsRowsSet) {
    FontDescription d{};
    snprintf(d.faceName, sizeof d.faceName, "Gothic Row Face");
    d.kind = 1;
    d.charset = 204;
    d.height = 1000;
    d.first = 32;
    d.last = 32;
    d.widths[0] = 250;
    ASSERT_EQ(FNT_DefineFont(&d), 0);
    // The name rules would say 128 for "Gothic".
    EXPECT_EQ(FNT_FontDetermineCharsetByFontName("Gothic Row Face", 0), 204);
    EXPECT_EQ(FNT_FontDetermineCharsetByFontName("Gothic Other Face", 0), 128);
    // The face was defined in the library that all tests of the program share; closing it keeps
    // the row from answering lookups in later tests.
    FNT_CloseLib();
}

} // namespace

namespace {

// TrueType data the system does not take become a font of the Truetype reader when that
// reader can draw them: the row is stored with kind 11 and the call answers -1; other data
// are stored as they came.
TEST(EmbeddedData, TrueTypeTheSystemRefusesGoesToTheTruetypeReader) {
    const std::vector<uint8_t> glyfOnly = {0, 1, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0, 'g', 'l', 'y', 'f', 0, 0, 0, 0,
                                           0, 0, 0, 28, 0, 0, 0, 4, 1, 2, 3, 4};
    // The first two cases share the same bytes and differ only in the format, so the format alone
    // decides between kind 11 and kind 9.
    struct Case {
        const char* face;
        std::vector<uint8_t> bytes;
        uint32_t format;   // bits 14 to 17 of the flags
        int32_t result;
        uint8_t kind;
    } const kCases[] = {
        // Without a character map only the identity-mapped formats are drawn.
        {"Vx Refused Sfnt", glyfOnly, 4, -1, 11},
        {"Vx Unmapped Sfnt", glyfOnly, 0, 0, 9},
        {"Vx Plain Garbage", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '!', '!', 0, 0, 0, 0}, 4, 0, 9},
    };
    for (const Case& c : kCases) {
        FontDescription d{};
        snprintf(d.faceName, sizeof d.faceName, "%s", c.face);
        d.kind = 9;
        d.height = 1000;
        d.first = 32, d.last = 32;
        // The format is shifted into its place above the two fixed bits: 4 << 14 is 0x10000,
        // giving flags of 0x10440, while format 0 leaves 0x440.
        d.flags = (1u << 6) | (1u << 10) | (c.format << 14);
        // The description holds only a pointer and a length, so the bytes sit in a local copy that
        // lasts through both calls below.
        std::vector<uint8_t> data = c.bytes;
        d.embedded = data.data();
        d.embeddedLength = uint32_t(data.size());
        // Here -1 does not mean that nothing was stored: the first case answers -1 and its row can
        // still be read back, with kind 11. The result and the kind have to be checked together.
        EXPECT_EQ(FNT_DefineFont(&d), c.result) << c.face;
        FontDescription back{};
        ASSERT_EQ(FNT_GetFontDescription(c.face, &back), 0) << c.face;
        EXPECT_EQ(back.kind, c.kind) << c.face;
    }
    FNT_CloseLib();
}

} // namespace
