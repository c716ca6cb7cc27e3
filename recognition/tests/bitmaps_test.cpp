// Unix bitmaps and Photoshop files from ImageMagick and netpbm; eFAX, pasted bitmaps and
// Photo CD headers placed by hand.
#include "family.h"

using namespace recogtest;

namespace {

// Checks the format numbers given to bitmap files, first for files made by installed tools and
// then for headers built byte by byte. Both tests walk a table of cases, compare the number with
// the expected one and hand the bytes to Prefixes. ToolOutputs needs convert and pbmtoxbm and
// fails at once without them.
class BitmapsTest : public FamilyTest {};

TEST_F(BitmapsTest, ToolOutputs) {
    ASSERT_TRUE(HaveTool("convert") && HaveTool("pbmtoxbm"));
    WritePage(Path("page.pbm"), 64, 40);
    struct Case {
        const char* cmd;
        const char* file;
        uint32_t number;
    } cases[] = {
        {"convert %D/page.pbm -compress none %D/a.pbm", "a.pbm", 146},
        {"convert %D/page.pbm %D/b.pgm", "b.pgm", 147},
        {"convert %D/page.pbm %D/c.ppm", "c.ppm", 148},
        {"pbmtoxbm %D/page.pbm > %D/d.xbm", "d.xbm", 149},
        {"convert %D/page.pbm %D/e.xbm", "e.xbm", 149},
        {"convert %D/page.pbm %D/f.xpm", "f.xpm", 150},
        {"convert %D/page.pbm -type truecolor %D/g.psd", "g.psd", 145},
    };
    for (const Case& c : cases) {
        Make(c.cmd);
        EXPECT_EQ(Number(Path(c.file)), c.number) << c.file;
        // However large the output, only its first 3,000 bytes go to Prefixes.
        Prefixes(ReadFile(Path(c.file)).substr(0, 3000));
    }
}

TEST_F(BitmapsTest, Headers) {
    // The explicit lengths keep the zero bytes, at which a plain literal would end. The 22 bytes
    // are then padded to 32, and a 33rd must spoil the match.
    std::string efax = std::string("\xDC\xFE\x20\0\0\0", 6) + std::string("\0\0\xFF\xFF\xCC\0\0\0\xFF\xFF\xFF\xFF\0\0\x16\x01", 16);
    efax.resize(32, '\0');
    std::string dib = Place(40, {{0, "\x28"}, {12, "\x01"}, {14, "\x10"}});
    std::string dibFields = Place(40, {{0, "\x28"}, {12, "\x01"}, {14, "\x10"}, {16, "\x03"}});
    std::string emf = Place(40, {{0, "\x4C"}, {4, "\x64"}});
    // The marker ends at byte 2,055, so the case cut to 2,054 lacks just its last letter.
    std::string pcd = std::string(2048, '\0') + "PCD_IPI";
    std::string psd = Place(26, {{0, std::string("8BPS\0\x01", 6)}, {13, "\x03"}, {17, "\x10"}, {21, "\x10"}, {23, "\x08"}, {25, "\x03"}});
    std::string psd25 = psd;
    psd25[13] = 25;
    struct Case {
        const char* what;
        std::string bytes;
        // A nonzero expected number must match exactly. With 0, only the number in never is ruled
        // out, and the sample may still be taken for another format.
        uint32_t expected, never;
    } cases[] = {
        {"eFAX", efax, 2, 0},
        {"eFAX with a byte more", efax + "x", 0, 2},
        {"bitmap header", dib, 154, 0},
        {"bitmap header with bit fields", dibFields, 0, 154},
        {"transfer record", emf, 155, 0},
        {"short transfer record", emf.substr(0, 12), 155, 0},
        {"short bitmap header", dib.substr(0, 20), 0, 154},
        {"P7", "P7\n1 1\n", 0, 148},
        {"XPM at the end of 256", std::string(247, ' ') + "/* XPM */", 0, 150},
        {"Photoshop", psd, 145, 0},
        {"Photoshop 25 channels", psd25, 0, 145},
        {"Photo CD", pcd, 144, 0},
        {"short Photo CD", pcd.substr(0, 2054), 0, 144},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, "x.bin");
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_NE(n, c.never) << c.what;
        Prefixes(c.bytes);
    }
}

} // namespace
