// CMaps: parsing, mapping and decoding, as a table of small CMap programs.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "temp_dir.h"

#include "pdfcmap.h"
#include "psi_fixture.h"
#include "psi_peer_util.h"

namespace {
const char* const kHead = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n";
std::string cmap(const std::string& space, const std::string& body) {
    return std::string(kHead) + space + body + "endcmap CMapName currentdict /CMap defineresource pop end end\n";
}
const std::string kOneByte = "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
const std::string kTwoByte = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
}  // namespace

namespace {
using psi_peer::shell;
// The bytes of a PDF literal string's body (escapes and octal codes undone).
std::string literal(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c >= '0' && c <= '7') {
            int v = 0, k = 0;
            for (; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k, ++i) v = v * 8 + (s[i] - '0');
            --i;
            out += char(v);
        } else {
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
    }
    return out;
}
}  // namespace

class PsiCMapTest : public PsiTest {};

TEST_F(PsiCMapTest, CairoToUnicodeDecodesAsPdftotextReads) {
    const std::string dir = vxtest::MakeTempDir("psi_cmap_");
    ASSERT_FALSE(dir.empty());
    struct Remove {
        std::string d;
        ~Remove() {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    } remove{dir};
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    std::ofstream(dir + "/page.txt") << "%%MediaBox 0 0 400 100\n%%Font F1 " << font
                                     << "\nBT /F1 12 Tf 10 50 Td (Hello world, Tovane 2026: a-z & \\(parens\\)!) Tj ET\n";
    const std::string q = "'" + dir + "/";
    shell("mutool create -o " + q + "in.pdf' " + q + "page.txt' && pdftocairo -pdf " + q + "in.pdf' " + q + "out.pdf'");
    const std::string objects = shell("mutool show " + q + "out.pdf' grep 2>/dev/null");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(objects, m, std::regex("/ToUnicode (\\d+) 0 R"))) << "mutool or pdftocairo did not answer";
    const std::string cmapText = shell("mutool show -b " + q + "out.pdf' " + m[1].str());
    std::smatch c;
    ASSERT_TRUE(std::regex_search(objects, c, std::regex("/Contents (\\d+) 0 R")));
    const std::string content = shell("mutool show -b " + q + "out.pdf' " + c[1].str());
    std::string expected = shell("pdftotext " + q + "out.pdf' -");
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\f')) expected.pop_back();
    PsCMap* cm = PS_ParseCMap(cmapText.c_str(), 1, 1252, nullptr);
    ASSERT_NE(cm, nullptr) << cmapText;
    std::string ours;
    // Every literal string of the page is shown text (Tj and the pieces of TJ arrays).
    const std::regex shown("\\(((?:[^\\\\)]|\\\\.)*)\\)");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), shown); it != std::sregex_iterator(); ++it) {
        const std::string bytes = literal((*it)[1].str());
        uint8_t out[512];
        uint32_t cp = 0;
        const int32_t n = PS_CMapDecode(cm, reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), out,
                                        sizeof out, &cp, nullptr);
        ours.append(reinterpret_cast<char*>(out), size_t(n));
    }
    EXPECT_EQ(ours, expected);
    PS_FreeCMap(cm);
}

TEST_F(PsiCMapTest, ParsesMapsAndDecodes) {
    struct Case {
        std::string text;
        bool parses;
        std::string input, output;
        int privateUse;
        int32_t flags;
    } cases[] = {
        // One bfchar 0x41 -> U+0042: "B" in 1252, anything else "?".
        {cmap(kOneByte, "1 beginbfchar\n<41> <0042>\nendbfchar\n"), true, "AZ", "B?", 0, 0x12},
        // Ranges, a ligature keeping its first unit, an array destination mapping to itself.
        {cmap(kOneByte, "2 beginbfrange\n<20> <22> <0061>\n<30> <31> [<0078> <0079>]\nendbfrange\n"
                        "1 beginbfchar\n<40> <00660069>\nendbfchar\n"),
         true, "\x20\x22\x30\x40", "ac0f", 0, 0x12},
        // A range into the private-use area: codes pass through, the flag is reported.
        {cmap(kOneByte, "1 beginbfrange\n<20> <7E> <F020>\nendbfrange\n"), true, "Ab", "Ab", 1, 0x1010},
        // Two-byte codes, big-endian.
        {cmap(kTwoByte, "1 beginbfchar\n<0102> <0043>\nendbfchar\n1 begincidrange\n<0200> <0201> 5\nendcidrange\n"),
         true, std::string("\x01\x02", 2), "C", 0, 0x46},
        // Mixed: one-byte 00-7F, two-byte 8140-FEFE.
        {cmap("2 begincodespacerange\n<00> <7F>\n<8140> <FEFE>\nendcodespacerange\n",
              "2 beginbfchar\n<41> <0061>\n<8140> <0062>\nendbfchar\n"),
         true, "A\x81\x40", "ab", 0, 0x10a},
        // Every char into U+FFFD: useless. No section, no code space: nothing.
        {cmap(kOneByte, "2 beginbfchar\n<41> <FFFD>\n<42> <FFFD>\nendbfchar\n"), false, "", "", 0, 0},
        {cmap(kOneByte, ""), false, "", "", 0, 0},
        {std::string(kHead) + "1 beginbfchar\n<41> <0042>\nendbfchar\n", false, "", "", 0, 0},
        // A count far past the entries: the section ends at its end keyword.
        {cmap(kOneByte, "99999999 beginbfchar\n<41> <0044>\nendbfchar\n"), true, "A", "D", 0, 0x12},
        // Truncated in a section: what was read stays.
        {cmap(kOneByte, "3 beginbfchar\n<41> <0045>\n<42> <00"), true, "AB", "E?", 0, 0x12},
    };
    for (const Case& c : cases) {
        int privateUse = -1;
        PsCMap* m = PS_ParseCMap(c.text.c_str(), 1, 1252, &privateUse);
        ASSERT_EQ(m != nullptr, c.parses) << c.text;
        if (!m) continue;
        EXPECT_EQ(m->flags, c.flags) << c.text;
        EXPECT_EQ(privateUse, c.privateUse) << c.text;
        uint8_t out[64];
        uint32_t cp = 0;
        const int32_t n = PS_CMapDecode(m, reinterpret_cast<const uint8_t*>(c.input.data()), int32_t(c.input.size()), out,
                                        sizeof out, &cp, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), c.output) << c.text;
        PS_FreeCMap(m);
    }
    // Output stops when full; long input goes through the scratch buffer in one piece.
    PsCMap* m = PS_ParseCMap(cmap(kOneByte, "1 beginbfrange\n<00> <FF> <0000>\nendbfrange\n").c_str(), 1, 1252, nullptr);
    ASSERT_NE(m, nullptr);
    std::string many(5000, 'x');
    uint8_t out[3000];
    EXPECT_EQ(PS_CMapDecode(m, reinterpret_cast<const uint8_t*>(many.data()), int32_t(many.size()), out, 10, nullptr, nullptr), 10);
    EXPECT_EQ(PS_CMapDecode(m, reinterpret_cast<const uint8_t*>(many.data()), int32_t(many.size()), out, sizeof out, nullptr,
                            nullptr),
              int32_t(PS_CMAP_SCRATCH));
    PS_FreeCMap(m);
    EXPECT_EQ(PS_ParseHex("1aF!"), 0x1afu);
}

TEST_F(PsiCMapTest, BuiltinTables) {
    uint8_t out[4096];
    // Shift-JIS 0x8140 stays itself through the 90pv CMap, and ASCII beside it.
    const uint8_t sjis[] = {0x81, 0x40, 'A', 0xb1, 0x88, 0x9f};
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(PS_CMapLookup(31, sjis, sizeof sjis, out, sizeof out))),
              std::string(reinterpret_cast<const char*>(sjis), sizeof sjis));
    // JIS X 0208 0x2121 is Shift-JIS 0x8140.
    const uint8_t jis[] = {0x21, 0x21};
    ASSERT_EQ(PS_CMapLookup(38, jis, 2, out, sizeof out), 2);
    EXPECT_EQ(out[0], 0x81);
    EXPECT_EQ(out[1], 0x40);
    // CIDs 1 to 95 of the four collections are ASCII 32 to 126.
    for (int32_t number : {12, 25, 44, 55}) {
        std::string cids, want;
        for (int cid = 1; cid <= 95; ++cid) cids += char(cid >> 8), cids += char(cid & 0xff), want += char(cid + 31);
        const int32_t n = PS_CMapLookup(number, reinterpret_cast<const uint8_t*>(cids.data()), int32_t(cids.size()), out,
                                        sizeof out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), want) << number;
    }
    // The 15 numbers, and a miss.
    for (int32_t number : {2, 4, 7, 12, 21, 25, 26, 31, 32, 34, 36, 38, 44, 52, 55}) {
        PsCMap* m = PS_FindBuiltinCMap(number);
        ASSERT_NE(m, nullptr) << number;
        EXPECT_EQ(m->number, number);
        PS_FreeCMap(m);  // built-ins stay
    }
    EXPECT_EQ(PS_FindBuiltinCMap(3), nullptr);
    EXPECT_EQ(PS_CMapLookup(3, jis, 2, out, sizeof out), 0);
    // The Big Five CMap carries its lead table; its codes stay themselves in code page 950.
    PsCMap* big5 = PS_FindBuiltinCMap(21);
    ASSERT_NE(big5, nullptr);
    EXPECT_EQ(big5->flags & PS_CMAP_LEAD, PS_CMAP_LEAD);
    ASSERT_NE(big5->leadTable, nullptr);
    EXPECT_EQ(big5->leadTable->defaultSelector, 0);
    const uint8_t b5[] = {'A', 0xa4, 0x40, 0xa1, 0x40};
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(PS_CMapLookup(21, b5, sizeof b5, out, sizeof out))),
              std::string(reinterpret_cast<const char*>(b5), sizeof b5));
}

// A lead code selects the table of the one two-byte code after it and gives nothing itself.
TEST_F(PsiCMapTest, LeadCodesSelectTheNextCodesTable) {
    uint16_t first[] = {0x8140, 'A'}, second[] = {0x8140, 'B'};
    PsCMapTable t0{1, 1, first}, t1{1, 1, second};
    const uint16_t pairs[][2] = {{0xfffe, 1}};
    const PsCMapLeadTable lead{1, 0, pairs};
    PsCMapCodeSpace space{};
    space.oneByteCount = 1;
    space.oneByte[0][0] = 0x00, space.oneByte[0][1] = 0x80;
    PsCMap m{};
    m.flags = PS_CMAP_NATIVE | PS_CMAP_LEAD | PS_CMAP_MIXED;
    m.codePage = 932;
    m.codeSpace = &space;
    m.leadTable = &lead;
    m.tables[0] = &t0;
    m.tables[1] = &t1;
    const uint8_t in[] = {0x81, 0x40, 0xff, 0xfe, 0x81, 0x40, 0x81, 0x40, 'x'};
    uint8_t out[16];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(PS_CMapDecode(&m, in, sizeof in, out, sizeof out, nullptr, nullptr))),
              "ABA?");
}
