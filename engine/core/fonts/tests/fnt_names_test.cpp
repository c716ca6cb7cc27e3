// Font names: styled names, the two passes of the search, aliases.
#include <gtest/gtest.h>

#include <string>

#include "fonts/fnt_internal.h"

using namespace vx::fnt;

namespace {

// Checks how font names are read, written and looked up. The styled-name tests turn text such as
// "Arial (BOLD)" into name, weight and italic and back; the table tests add rows and aliases to a
// fresh table and search it; the last test covers the words for font kinds and character sets. The
// table remembers its last hit, so the order of the searches is part of what is tested.
TEST(StyledNames, ParseAsTheWeightTableSays) {
    // A name without a style weighs 400, as does one that says italic alone, but an unknown word
    // such as FAT gives -1. The closing bracket may be missing, and blanks before the opening one
    // are dropped, so "  (BOLD)" leaves an empty name.
    struct Case {
        const char* text;
        const char* name;
        int32_t weight, italic;
    } cases[] = {
        {"Arial (bold italic)", "Arial", 700, 1},
        {"Arial (Italic)", "Arial", 400, 1},
        {"Arial (ITALIC BLACK)", "Arial", 900, 1},
        {"Arial (ITALIC)", "Arial", 400, 1},
        {"Arial (SEMIBOLD Italic)", "Arial", 600, 1},
        {"Arial (  demibold)", "Arial", 600, 0},
        {"Arial (FAT)", "Arial", -1, 0},
        {"Arial   (HEAVY", "Arial", 900, 0},
        {"Arial", "Arial", 400, 0},
        {"  (BOLD)", "", 700, 0},
        {"Times New Roman (REGULAR)", "Times New Roman", 400, 0},
    };
    for (const Case& c : cases) {
        char name[FNT_NAME_SIZE];
        int32_t weight, italic;
        ParseStyledName(c.text, name, &weight, &italic);
        EXPECT_STREQ(name, c.name) << c.text;
        EXPECT_EQ(weight, c.weight) << c.text;
        EXPECT_EQ(italic, c.italic) << c.text;
    }
}

// Weights 0 and 400 write the bare name when upright. A weight with no word, such as 450, still
// opens the brackets: "Arial ()" upright and "Arial ( Italic)" slanted, where the blank stands
// after the missing word.
TEST(StyledNames, WriteTheFirstWordOfAWeight) {
    struct Case {
        int32_t weight, italic;
        const char* out;
    } cases[] = {
        {400, 0, "Arial"},          {0, 0, "Arial"},          {700, 0, "Arial (BOLD)"},
        {400, 1, "Arial (Italic)"}, {700, 1, "Arial (BOLD Italic)"}, {450, 1, "Arial ( Italic)"},
        {600, 1, "Arial (SEMIBOLD Italic)"}, {200, 0, "Arial (EXTRALIGHT)"}, {450, 0, "Arial ()"},
    };
    for (const Case& c : cases) {
        char out[100];
        WriteStyledName("Arial", c.weight, c.italic, out);
        EXPECT_STREQ(out, c.out) << c.weight << "/" << c.italic;
    }
}

class NameTable : public ::testing::Test {
protected:
    void SetUp() override { t_ = NameTblCreate(nullptr, 0, nullptr); }
    void TearDown() override { NameTblDestroy(t_); }
    // Gives the new row's number, or -1 when the name was refused and the row never set.
    int32_t Add(const char* name) {
        int32_t row = -1;
        EXPECT_EQ(AddName(t_, name, &row), 0);
        return row;
    }
    FontNameTable* t_ = nullptr;
};

// Case does not matter, and txt.shx finds the row added as TXT.SHP. The suffixes <Western> and
// <OEM> fall back to the plain face, while <Cyrillic> finds nothing. The text written by NameOfRow
// is searched too, so a row can be found again by its own name.
TEST_F(NameTable, FindsRowsAsTheSearchRulesSay) {
    int32_t regular = Add("Arial");
    int32_t bold = Add("Arial (BOLD)");
    int32_t semi = Add("Gill (SEMIBOLD Italic)");
    int32_t shp = Add("TXT.SHP");
    int32_t helv = Add("Helvetica");
    ASSERT_EQ(AddAlias(t_, helv, "Swiss"), 0);
    char written[100];
    ASSERT_EQ(NameOfRow(t_, semi, written), 0);
    EXPECT_STREQ(written, "Gill (SEMIBOLD Italic)");
    struct Case {
        std::string name;
        int32_t row;
    } cases[] = {
        {"Arial", regular},
        {"Arial (BOLD)", bold},
        {"arial (bold)", bold},
        {written, semi},
        {"txt.shx", shp},
        {"TXT.SHP", shp},
        {"Arial <Western>", regular},
        {"Arial <OEM>", regular},
        {"Arial <Cyrillic>", -1},
        {"swiss", helv},
        {"Unknown", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FindName(t_, c.name.c_str()), c.row) << c.name;
}

TEST_F(NameTable, TheNamePassStartsAtTheLastHit) {
    int32_t regular = Add("Arial");
    int32_t bold = Add("Arial (BOLD)");
    EXPECT_EQ(FindName(t_, "Arial (BOLD)"), bold);
    // No row weighs 300: the name pass takes the first Arial from the last hit on.
    EXPECT_EQ(FindName(t_, "Arial (LIGHT)"), bold);
    // This exact hit moves the start back to the first row, so the same search for LIGHT now gives
    // the regular face.
    EXPECT_EQ(FindName(t_, "Arial"), regular);
    EXPECT_EQ(FindName(t_, "Arial (LIGHT)"), regular);
}

TEST_F(NameTable, AnAliasThatExtendsAnotherIsNotAdded) {
    int32_t row = Add("Helvetica Base");
    ASSERT_EQ(AddAlias(t_, row, "Helvetica"), 0);
    // Answers 0 although nothing is added: the new alias begins with "Helvetica", which the row
    // already has. The return value therefore doesn't tell whether an alias was stored.
    ASSERT_EQ(AddAlias(t_, row, "Helvetica Narrow"), 0);
    ASSERT_EQ(AddAlias(t_, row, "Arial (BOLD)"), 0);
    ASSERT_EQ(AddAlias(t_, row, " (Italic)"), 0);  // nameless: nothing added
    int n = 0;
    for (const FontNameEntry* a = t_->entries[row].aliases; a; a = a->aliases) ++n;
    EXPECT_EQ(n, 2);
    // The newest alias stands at the head of the list, with its style parsed into weight 700.
    EXPECT_STREQ(t_->entries[row].aliases->name, "Arial");
    EXPECT_EQ(t_->entries[row].aliases->weight, 700);
    // The table holds one row, so row 5 is out of range for both calls.
    EXPECT_EQ(AddAlias(t_, 5, "x"), -1);
    EXPECT_EQ(NameOfRow(t_, 5, nullptr), -1);
}

} // namespace

namespace {

// TrueType is 11 to the API but 1 in a description file. The API ignores case and answers 1, the
// number of System, for an unknown name; the description file's lookup needs the exact case and
// answers 255.
TEST(KindNames, TheApiAndTheDescriptionFileNameKindsApart) {
    EXPECT_STREQ(FNT_InfoQueryFontTypeName(1), "System");
    EXPECT_STREQ(FNT_InfoQueryFontTypeName(6), "AutoCAD");
    EXPECT_EQ(FNT_InfoQueryFontTypeName(12), nullptr);
    EXPECT_EQ(FNT_InfoQueryFontTypeFromName("TrueType"), 11);
    EXPECT_EQ(FNT_InfoQueryFontTypeFromName("System"), 1);
    EXPECT_EQ(FNT_InfoQueryFontTypeFromName("cadra"), 7);
    EXPECT_EQ(FNT_InfoQueryFontTypeFromName("Nothing"), 1);
    EXPECT_EQ(KindFromDescriptionName("TrueType"), 1);
    EXPECT_EQ(KindFromDescriptionName("truetype"), 255);
    EXPECT_STREQ(CharsetName(204), "RUSSIAN_CHARSET");
    EXPECT_EQ(CharsetName(40), nullptr);
    EXPECT_EQ(CharsetFromPrefix("MAC_CHARSET and more"), 77);
    EXPECT_EQ(CharsetFromPrefix("ANSI"), -1);
    // 348 and 474 come out 220 lower, while 500 comes out 256 lower, which is its low byte.
    EXPECT_EQ(MapStoredCharset(348), 128);
    EXPECT_EQ(MapStoredCharset(500), 244);
    EXPECT_EQ(MapStoredCharset(474), 254);
}

} // namespace
