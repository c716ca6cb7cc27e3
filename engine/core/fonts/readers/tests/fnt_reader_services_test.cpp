// Reader services: the name hash, special characters, capitals, the bit set, and the match
// table with its section of the font database and its report.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/fnt_internal.h"
#include "testsupport/temp_folders.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/tfl.h"

using namespace vx::fnt;

namespace {

// Calls the shared services directly and compares exact results, so a changed hash, mapping or
// saved tag order shows up here. The table tests fill a match table by row number, then either
// save it to a memory file and read it back, or mark rows as used and read the report from a log.
// Order matters in both: rows are defined before they are saved or reported, the memory file is
// rewound before each reading, and the log is closed before it is opened as a file.
TEST(FontNameHash, FoldsOnlyAsciiLettersAndMixesTheTopByteBack) {
    // Four bytes fill the hash; the fifth shifts the first out and mixes it into the low byte.
    EXPECT_EQ(FontNameHash("ab"), 0x6162u);
    // With abcd taken in, the hash is 0x61626364. Shifting in e (0x65) pushes out 0x61, and 0x65
    // xor 0x61 leaves 0x04 as the low byte.
    EXPECT_EQ(FontNameHash("abcde"), 0x62636404u);
    EXPECT_EQ(FontNameHash("ABCDE"), FontNameHash("abcde"));
    EXPECT_NE(FontNameHash("\xC4rial"), FontNameHash("\xE4rial"));  // no locale folding
    EXPECT_EQ(FontNameHash(""), 0u);
}

TEST(SpecialChars, MapByEncodingKind) {
    struct Case {
        uint8_t kind;
        uint16_t in, out;
        // A result of 0 does not mean that the code changed: 65 under kind 31 comes back as 65
        // with 0, while 200 under the same kind stays 200 with -1.
        int32_t rc;
    } cases[] = {
        {31, 258, 248, 0}, {31, 256, 176, 0}, {37, 257, 177, 0}, {31, 200, 200, -1}, {31, 65, 65, 0},
        {30, 225, 228, 0}, {36, 8709, 216, 0}, {36, 300, 300, 0},  {128, 128, 128, -1},
        {33, 26, 136, 0},  {33, 158, 122, 0}, {33, 156, 156, 0},  {0, 258, 258, 0},
    };
    for (const Case& c : cases) {
        uint16_t code = c.in;
        // Starting from a non-null pointer proves that the call itself clears alt when it has no
        // replacement string to give.
        const uint8_t* alt = reinterpret_cast<const uint8_t*>("x");
        EXPECT_EQ(FNT_MapSpecialChar(&code, c.kind, &alt), c.rc) << int(c.kind) << "/" << c.in;
        EXPECT_EQ(code, c.out) << int(c.kind) << "/" << c.in;
        EXPECT_EQ(alt, nullptr);
    }
    // Both sequences have eleven bytes and differ only in the tenth, so sizeof fi serves for
    // either one and the closing 0 is compared too.
    const uint8_t fi[] = {0x21, 0x09, 0x20, 0x66, 0x21, 0x09, 0x23, 0x05, 0x20, 0x69, 0};
    const uint8_t fl[] = {0x21, 0x09, 0x20, 0x66, 0x21, 0x09, 0x23, 0x05, 0x20, 0x6C, 0};
    for (uint16_t ligature : {147, 148}) {
        uint16_t code = ligature;
        const uint8_t* alt = nullptr;
        EXPECT_EQ(FNT_MapSpecialChar(&code, 33, &alt), 0);
        EXPECT_EQ(code, ligature);
        ASSERT_NE(alt, nullptr);
        EXPECT_EQ(memcmp(alt, ligature == 147 ? fi : fl, sizeof fi), 0);
    }
}

// Subtracting 32 is not enough for charset 0: 224 becomes 192, but 255 becomes 159, 156 becomes
// 140, and 247 stays as it is. Under 186 the ASCII letters change while 224 does not, and under
// 204 even 'a' is left alone.
TEST(SpecialChars, CapitalsFollowTheCharacterSet) {
    struct Case {
        uint8_t charset;
        uint16_t in, out;
    } cases[] = {
        {0, 'a', 'A'}, {0, 255, 159}, {0, 247, 247}, {0, 224, 192}, {0, 254, 222}, {0, 156, 140},
        {0, 300, 300}, {36, 'z', 'Z'}, {186, 224, 224}, {186, 'q', 'Q'}, {204, 'a', 'a'},
    };
    for (const Case& c : cases) {
        FontSpec spec{};
        spec.charset = c.charset;
        EXPECT_EQ(FoldToCapitals(c.in, &spec), c.out) << int(c.charset) << "/" << c.in;
    }
}

TEST(FontBitSet, GrowsWhenASetBitPassesTheEnd) {
    FontBitSet* s = FontBitSetCreate(8);
    ASSERT_NE(s, nullptr);
    // Reading never grows the set: bit 7 is the last of the 8 and reads as clear, while bit 8
    // gives -1 just as a negative index does.
    EXPECT_EQ(FontBitSetTest(s, 7), 0);
    EXPECT_EQ(FontBitSetTest(s, 8), -1);
    EXPECT_EQ(FontBitSetTest(s, -1), -1);
    EXPECT_EQ(FontBitSetSet(s, -1), -1);
    EXPECT_EQ(FontBitSetSet(s, 3), 0);
    // Bits count from the low end of each byte, so bit 3 makes the first byte 1 << 3 = 8.
    EXPECT_EQ(s->bytes[0], 8);
    EXPECT_EQ(FontBitSetSet(s, 8), 0);
    EXPECT_EQ(s->size, 80);
    EXPECT_EQ(FontBitSetTest(s, 8), 1);
    // Growing has to carry the old bits over and clear the new ones, hence the checks of bit 3 and
    // of bit 79, the last of the new size.
    EXPECT_EQ(FontBitSetTest(s, 3), 1);
    EXPECT_EQ(FontBitSetTest(s, 79), 0);
    EXPECT_EQ(FontBitSetSet(s, 1000), 0);
    EXPECT_EQ(FontBitSetTest(s, 1000), 1);
    EXPECT_EQ(FontBitSetTest(s, 8), 1);
    FontBitSetFree(s);
}

// The match section in a memory file, and the tags it holds in order.
std::vector<int32_t> Tags(OBJ_Object* h) {
    // The walk starts from the beginning of the file and stops at the end tag 15 or at a failed
    // read. It leaves the position after the section, so the caller must seek back before loading
    // from the same object.
    std::vector<int32_t> tags;
    int32_t high = 0;
    FLR_Seek(h, 0, &high, FLR_SEEK_SET);
    uint8_t buf[256];
    for (;;) {
        int32_t tag, type, length;
        if (TFL_ReadTag(h, &tag, &type, &length, buf, sizeof buf) != 0) break;
        tags.push_back(tag);
        if (tag == 15) break;
    }
    return tags;
}

TEST(MatchTable, SectionWritesEqualInformationOnceAndReadsBack) {
    FontMatchTable* t = MatchTblCreate(nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // Rows 0 and 2 share one block while row 40 has another, which lets the saved tags show
    // whether equal blocks are merged.
    const uint8_t a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, b[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(MatchTblDefine(t, 0, a), 0);
    ASSERT_EQ(MatchTblDefine(t, 2, a), 0);
    ASSERT_EQ(MatchTblDefine(t, 40, b), 0);   // grows past the first 32
    // The count is the highest defined row plus one, not the number of defined rows, so the gaps
    // are rows too.
    EXPECT_EQ(t->count, 41);
    EXPECT_EQ(MatchTblQueryInfo(t, 41, nullptr), -1);
    EXPECT_EQ(MatchTblQueryInfo(t, -1, nullptr), -1);
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_OpenMemory(nullptr, FLR_READWRITE, 0, &h), 0);
    ASSERT_EQ(MatchTblSave(t, h), 0);
    // Two 52 tags stand for the two different blocks and three 51 tags for the three defined rows:
    // one block with rows 0 and 2, one block with row 40, then the end.
    EXPECT_EQ(Tags(h), (std::vector<int32_t>{52, 51, 51, 52, 51, 15}));
    int32_t high = 0;
    FLR_Seek(h, 0, &high, FLR_SEEK_SET);
    FontMatchTable* back = MatchTblCreate(h, 0, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 41);
    uint8_t info[9];
    ASSERT_EQ(MatchTblQueryInfo(back, 2, info), 0);
    EXPECT_EQ(memcmp(info, a, 9), 0);
    ASSERT_EQ(MatchTblQueryInfo(back, 40, info), 0);
    EXPECT_EQ(memcmp(info, b, 9), 0);
    // Row 1 lies inside the count but was never defined, and loading must keep that difference.
    EXPECT_FALSE(back->entries[1].flags & kMatchDefined);
    EXPECT_TRUE(back->entries[40].flags & kMatchDefined);
    // Nothing can serve a row until font resources come.
    EXPECT_EQ(MatchTblResolve(back, nullptr, "Arial", 0, 2, nullptr), nullptr);
    EXPECT_EQ(MatchTblResolve(back, nullptr, "Arial", 0, 41, nullptr), nullptr);
    FLR_Close(h);
    MatchTblDestroy(back);
    MatchTblDestroy(t);
}

TEST(MatchTable, ReportListsUsedFontsReadBackFromTheLog) {
    vxtest::TempFolders folders;
    ASSERT_TRUE(folders.Make("fntreport"));
    std::string log = folders.dir() + "/image.log";
    ASSERT_EQ(MSG_Login(log.c_str(), 0x04), 0);
    // This differs from the login value, so the check after the report shows that the report
    // leaves the mode as it found it.
    MSG_ChangeMode(0x02);
    FontNameTable* names = NameTblCreate(nullptr, 0, nullptr);
    // The pool's remap table lists the sources no row names, except embedded fonts.
    FontPool pool{};
    RemapTbl* usage = RemapTblMake(nullptr);
    pool.usageRemap = usage;
    FontMatchTable* t = MatchTblCreate(nullptr, 0, &pool);
    ASSERT_TRUE(names && t && usage);
    const char* const kRemaps[][2] = {
        {"Arial", "Liberation Sans"}, {"Helv", "Arial"}, {"Doc Font", "EmbeddedFont"}, {"Tms Rmn", "Times"}};
    for (const auto& m : kRemaps) {
        RemapRecord r{};
        strcpy(r.source, m[0]);
        strcpy(r.target, m[1]);
        ASSERT_EQ(FNT_RemapTblDefineRemap(usage, &r), 0);
    }
    for (const char* n : {"Arial", "Times-Roman - PS2", "Courier (BOLD)"}) {
        // The new name table hands out rows 0, 1 and 2 in this order, and the code below relies on
        // those numbers.
        int32_t row = -1;
        ASSERT_EQ(AddName(names, n, &row), 0);
        MatchTblDefine(t, row, nullptr);
    }
    MatchTblDefine(t, 3, nullptr);  // a row without a name
    MatchTblDefine(t, 4, nullptr);  // used but never served
    int served = 1;
    for (int32_t r = 0; r < 5; ++r) {
        // A non-null record marks a row as served, so the address of a local is enough. Row 4
        // keeps its null record and must be missing from the report.
        if (r != 4) t->entries[r].record = &served;
        MatchTblMarkUsed(t, r);
    }
    // A filled remap moves row 2 to the remapped list, under the name from the name table and not
    // under the remap's source.
    strcpy(t->entries[2].remap.source, "Courier");
    strcpy(t->entries[2].remap.target, "Courier New");
    MatchTblReport(t, names);
    EXPECT_EQ(MSG_GetCurMode(), 0x02);
    MSG_Logout();
    std::ifstream in(log, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    const std::string expected =
        "\n\nThe fonts that have been used are as following:\n  Unremapped fonts:\n    Arial\n"
        "    Unknown font\n  Remapped fonts:\n    Courier (BOLD)\n    Helv\n    Tms Rmn\n";
    // Earlier text may precede the report, so only the tail is compared. The size check comes
    // first because the unsigned subtraction would wrap on a shorter log.
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected) << text;
    MatchTblDestroy(t);
    NameTblDestroy(names);
    FNT_RemapTblDestroy(usage);
}

} // namespace
