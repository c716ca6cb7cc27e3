// The plain text reader: the text test, the hex dump beside od, both 16-bit byte orders made
// by iconv, line ends, tabs and form feeds, and runs of at most 100 bytes.
#include "txt_test_util.h"

namespace {

using txttest::Token;

class AscFiles : public txttest::Folder {
protected:
    // Opens the file by its spec, with no handle given. A failed open marks the test as failed but
    // returns an empty list, so a caller that indexes tokens has to check the size first.
    std::vector<Token> Read(const std::string& name, uint32_t format) {
        FLR_FileSpec spec = txttest::Spec(dir_, name);
        txt::AscReader* a = txt::AscSrc_Open(nullptr, format, &spec, nullptr);
        EXPECT_TRUE(a) << name;
        if (!a) return {};
        return txttest::Drain(a, txt::AscSrc_NextBatch);
    }
};

// The text of the runs: 8-bit runs as they are, 16-bit runs as UTF-8 of their units (the
// test's texts are below U+0800).
std::string Text(const std::vector<Token>& t) {
    std::string s;
    for (const Token& k : t) {
        if (k.id == ETX_TOKEN_TEXT) s += k.text;
        if (k.id == ETX_TOKEN_PAR) s += '\n';
        if (k.id == ETX_TOKEN_TAB) s += '\t';
        if (k.id == 453) s += '\f';
        if (k.id == ETX_TOKEN_UNICODE)
            for (size_t i = 0; i + 1 < k.text.size(); i += 2) {
                // Units lie low byte first in the token, whichever order the file had. U+00FC
                // becomes two bytes: 0xC0 | 3 is C3, and 0x80 | 0x3C is BC.
                const unsigned u = uint8_t(k.text[i]) | uint8_t(k.text[i + 1]) << 8;
                if (u < 0x80) s += char(u);
                else s += char(0xC0 | u >> 6), s += char(0x80 | (u & 0x3F));
            }
    }
    return s;
}

TEST_F(AscFiles, LinesTabsAndFormFeedsBecomeTheirWords) {
    Write("a.txt", "one\ttwo\r\nthree\fpage two\n");
    std::vector<Token> t = Read("a.txt", txt::kFormatAscii);
    EXPECT_EQ(Text(t), "one\ttwo\nthree\fpage two\n");
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0].id, 814);
    EXPECT_EQ(t[1].id, 594);
    EXPECT_EQ(t.back().id, 815);
    // Every step, carriage return among them, starts with quorelascii.
    int steps = 0;
    // The two opening tokens and the closing one are left out. The nine steps are one, tab, two,
    // carriage return, line feed, three, form feed, page two and the last line feed. The carriage
    // return leaves a 657 with nothing behind it, so two in a row are allowed.
    for (size_t i = 2; i + 1 < t.size(); ++i) {
        if (t[i].id == 657) {
            ++steps;
            continue;
        }
        EXPECT_EQ(t[i - 1].id, 657) << i;
    }
    EXPECT_EQ(steps, 9);
    // A long line goes as runs of at most 100 bytes.
    Write("long.txt", std::string(250, 'x'));
    // 250 characters need at least three runs; the joined text shows that no cut loses or doubles
    // a byte.
    t = Read("long.txt", txt::kFormatAscii);
    EXPECT_EQ(Text(t), std::string(250, 'x'));
    for (const Token& k : t)
        if (k.id == ETX_TOKEN_TEXT) EXPECT_LE(k.length, 100);
}

TEST_F(AscFiles, BothByteOrdersReadAsTheirText) {
    const std::string text = "Grüße, ñandú\tline\nsecond line " + std::string(120, 'z') + "\n";
    Write("u8.txt", text);
    // With the name UTF-16 iconv writes a byte-order mark itself. The LE and BE names write none,
    // so be.txt gets FE FF from printf first and le0.txt stays without one.
    etxtest::Output("cd " + dir_ + " && iconv -f UTF-8 -t UTF-16 u8.txt > le.txt && iconv -f UTF-8 -t UTF-16LE u8.txt > "
                    "le0.txt && printf '\\376\\377' > be.txt && iconv -f UTF-8 -t UTF-16BE u8.txt >> be.txt");
    const std::vector<Token> le = Read("le.txt", txt::kFormatUnicodeLE);
    const std::vector<Token> be = Read("be.txt", txt::kFormatUnicodeBE);
    EXPECT_EQ(Text(le), text);
    EXPECT_EQ(Text(be), text);
    // The length of a 16-bit token counts units, so 50 is the same limit of 100 bytes.
    for (const Token& k : le)
        if (k.id == ETX_TOKEN_UNICODE) EXPECT_LE(k.length, 50);
    // Only a byte-order mark is skipped: a file without one keeps its first character.
    EXPECT_EQ(Text(Read("le0.txt", txt::kFormatUnicodeLE)), text);
}

TEST_F(AscFiles, AFileThatIsNotTextIsAHexDumpLikeOds) {
    std::string bytes;
    // The values start 5, 42, 79 and do not reach 0 within 77 steps, so this file is dumped
    // without holding a zero byte.
    for (int i = 0; i < 77; ++i) bytes += char(i * 37 + 5);
    struct Case {
        const char* name;
        std::string bytes;
        bool hex;
    };
    // The explicit lengths keep the bytes behind the zero. The last two cases differ only in the
    // 0x1A before the zero, and with it the file still counts as text.
    const std::vector<Case> cases = {
        {"binary.bin", bytes, true},
        {"empty.txt", "", true},
        {"nul.txt", std::string("ab\0cd", 5), true},
        {"ctrlz.txt", std::string("ab\x1A\0cd", 6), false},
    };
    for (const Case& c : cases) {
        Write(c.name, c.bytes);
        const std::vector<Token> t = Read(c.name, txt::kFormatAscii);
        ASSERT_GE(t.size(), 3u) << c.name;
        const bool hex = t.size() > 8 && t[7].id == ETX_TOKEN_TEXT && t[7].text == "Courier New;";
        EXPECT_EQ(hex, c.hex) << c.name;
        if (!hex) continue;
        EXPECT_EQ(t[9].id, 319);
        EXPECT_EQ(t[9].number, 18);
        std::string lines, dumped;
        int line = 0;
        for (const Token& k : t) {
            // Dump lines are known by their length of 75. Pair i stands at column 10 + 3 * i, so
            // the last of a full line is at 55.
            if (k.id != ETX_TOKEN_TEXT || k.length != 75) continue;
            char offset[16];
            snprintf(offset, sizeof offset, "%8.8X:", unsigned(line++ * 16));
            EXPECT_EQ(k.text.substr(0, 9), offset) << c.name;
            for (int i = 0; i < 16; ++i) {
                const std::string hexPair = k.text.substr(size_t(10 + 3 * i), 2);
                // A short last line is padded with blanks: 77 bytes leave 13 pairs on the fifth
                // line.
                if (hexPair == "  ") break;
                dumped += " " + hexPair;
            }
        }
        // The -v keeps od from folding equal lines. It prints each byte as a blank and two digits,
        // the form built in dumped, but in lower case.
        std::string od = etxtest::Output("od -An -tx1 -v " + dir_ + "/" + c.name + " | tr -d '\\n'");
        for (char& ch : od) ch = char(toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(dumped, od) << c.name;
        EXPECT_EQ(t.back().id, 815) << c.name;
    }
}

TEST_F(AscFiles, NothingOpensWithoutAFile) {
    FLR_FileSpec spec = txttest::Spec(dir_, "missing.txt");
    EXPECT_EQ(txt::AscSrc_Open(nullptr, txt::kFormatAscii, &spec, nullptr), nullptr);
    EXPECT_EQ(iTXT_AscSrcRead(nullptr, &spec, nullptr), -1);
}

}  // namespace
