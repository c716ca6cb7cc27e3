// Text: iconv's UTF-16 with a byte-order mark, Debian's copyright files, HTML, XML, markup
// session files and job tickets.
#include "family.h"

using namespace recogtest;

namespace {

class TextTest : public FamilyTest {};

TEST_F(TextTest, Utf16AndEightBit) {
    ASSERT_TRUE(HaveTool("iconv"));
    WriteFile(Path("t.txt"), "Plain words, line one.\nLine two.\n");
    Make("( printf '\\377\\376'; iconv -f UTF-8 -t UTF-16LE %D/t.txt ) > %D/le.txt");
    Make("( printf '\\376\\377'; iconv -f UTF-8 -t UTF-16BE %D/t.txt ) > %D/be.txt");
    EXPECT_EQ(Number(Path("le.txt")), 381u);
    EXPECT_EQ(Number(Path("be.txt")), 382u);
    // iconv writes no mark for an explicit byte order.
    Make("iconv -f UTF-8 -t UTF-16LE %D/t.txt > %D/le-bare.txt");
    Make("iconv -f UTF-8 -t UTF-16BE %D/t.txt > %D/be-bare.txt");
    EXPECT_EQ(Number(Path("le-bare.txt")), 381u);
    EXPECT_EQ(Number(Path("be-bare.txt")), 382u);
    EXPECT_NE(Number(std::string("a\0b\0\0c", 6), "x.bin"), 381u) << "zero bytes on both sides";
    EXPECT_EQ(Number(Path("t.txt")), 318u);
    EXPECT_EQ(Number("\xFF\xFE", "x.bin"), 381u);
    EXPECT_EQ(Number("\xFE\xFF", "x.bin"), 382u);
    EXPECT_NE(Number(std::string("\xFF\xFE\x85\x00", 4), "x.bin"), 381u);
    EXPECT_EQ(Number("caf\xE9 \x1A", "x.bin"), 318u);
    EXPECT_NE(Number(std::string("abc\0", 4), "x.bin"), 318u);
    // Letters that pair into no plotter command ("aa..." reads as a run of HP-GL AA commands).
    EXPECT_EQ(Number(std::string(2048, 'x') + std::string(1, '\0'), "x.bin"), 318u);
    EXPECT_EQ(Number(std::string(2048, 'a') + std::string(1, '\0'), "x.bin"), 243u);
    int seen = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/share/doc", ec)) {
        std::string f = e.path().string() + "/copyright";
        if (!std::filesystem::is_regular_file(f) || seen >= 40) continue;
        std::string bytes = ReadFile(f);
        if (bytes.find('\0') != std::string::npos || Magic(f).find("text") == std::string::npos) continue;
        EXPECT_EQ(Number(f), 318u) << f;
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

TEST_F(TextTest, Markup) {
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"doctype", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n", 313},
        {"html", "\n  \t<HTML>\n<body>x</body>\n", 313},
        {"html with attributes", "<html lang=\"en\">\n", 313},
        {"html attributes without an end", "<html lang=\"en\"\n>\n", 318},
        {"xmlns", "<html xmlns=\"http://www.w3.org/1999/xhtml\"\n", 313},
        {"text before the tag", "x <html>\n", 318},
        {"xml", "<?xml version=\"1.0\"?>\n<doc/>\n", 264},
        {"xml without its end", "<?xml version=\"1.0\"\n?>\n<doc/>\n", 318},
        {"markup session",
         "<?xml version=\"1.0\"?>\n<?XMS version=\"1.0\"?>\n<MarkupDataFile>\n<MarkupSession id=\"1\">\n</MarkupSession>\n"
         "</MarkupDataFile>\n",
         249},
        {"short session", "<?xml version=\"1.0\"?>\n<?XMS version=\"1\"?>\n<MarkupDataFile>\n<MarkupSession>\n", 264},
    };
    for (const Case& c : cases) EXPECT_EQ(Number(c.bytes, "x.bin"), c.expected) << c.what;
    std::string late;
    for (int i = 0; i < 50; ++i) late += "words\n";
    EXPECT_EQ(Number(late + "<html>\n", "x.bin"), 318u);
    if (HaveTool("soffice")) {
        WriteFile(Path("d.txt"), "A document.\n");
        Make("cd %D && soffice --headless --convert-to html d.txt >/dev/null");
        EXPECT_EQ(Number(Path("d.html")), 313u);
    }
}

TEST_F(TextTest, JobTickets) {
    std::string body = "*ZelJobBegin\n*Copies 1\n*Paper A4\n*Duplex no\n*Staple none\n*Comment printed by the engine\n";
    EXPECT_EQ(Number(body + "*ZelJobEnd", "x.hp2"), 318u);
    EXPECT_EQ(Number(body + "*ZelJobEnd\n", "x.hp2"), 269u);
    EXPECT_EQ(Number(body + "*ZelJobEnd\n", "x.bin"), 269u);
    Prefixes(body + "*ZelJobEnd\n");
}

} // namespace
