// Signature formats and the DDIF tag walk, from headers placed by hand.
#include "family.h"

using namespace recogtest;

namespace {

class GraphicsTest : public FamilyTest {};

std::string Ddif(const std::string& body) {
    std::string b = std::string("\xFF\xFF\x7F\x80", 4) + body;
    b.resize(500, '\0');
    return b;
}

TEST_F(GraphicsTest, Signatures) {
    std::string pcx5 = Place(70, {{0, "\x0A\x05\x01\x08"}, {65, "\x01"}});
    std::string pcx6 = pcx5;
    pcx6[1] = 6;
    std::string pcx48 = Place(70, {{0, "\x0A\x05\x01\x08"}, {65, "\x04"}});
    // A walk to the value tag: A0 tag, zero bytes, a byte, A2 tag, 'q', 30, A0, then 83 with
    // its length and v.
    std::string walk = std::string("\xA0\x80\x00\x00\x00\x55\xA2\x80", 8) + "q" + std::string("\x80\x30\x80\xA0\x80\x83\x01\x00", 8);
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"GEM", Place(18, {{1, "\x01"}, {3, "\x09"}}), 14},
        {"Laser Data", Place(512, {{0, "\xDC\xDC"}, {10, "\x18"}}), 13},
        {"PCX 5, 1 plane of 8 bits", pcx5, 12},
        {"PCX 6", pcx6, 0},
        {"PCX 4 planes of 8 bits", pcx48, 0},
        {"DCX", Place(70, {{0, "\xB1\x68\xDE\x3A"}}), 503},
        {"Targa 640 x 24", Place(18, {{2, "\x02"}, {12, "\x80\x02"}, {16, "\x18"}}), 10},
        {"Targa width 0", Place(18, {{2, "\x02"}, {16, "\x18"}}), 0},
        {"Targa depth 15", Place(18, {{2, "\x02"}, {12, "\x80\x02"}, {16, "\x0F"}}), 0},
        {"Xionics", Place(70, {{2, "Xionics \x46\x1B\x7F"}}), 9},
        {"ZGF", Place(8, {{0, "\xDE\xBC\x9A\x78\x28"}}), 8},
        {"WPG", Place(12, {{0, "\xFFWPC\x10"}, {8, "\x01\x16\x01"}}), 6},
        {"WPG type 17", Place(12, {{0, "\xFFWPC\x10"}, {8, "\x01\x17\x01"}}), 0},
        {"VDS", Place(300, {{0, "\x18\x01"}, {4, "\x18\x02"}}), 5},
        {"IOCA", Place(128, {{10, "\x70"}, {12, "\x91\x01\xFF"}}), 4},
        {"IOCA at 120", Place(128, {{120, "\x70"}, {122, "\x91\x01\xFF"}}), 0},
        {"IOCA in MO:DCA", Place(128, {{2, "\xD3\xA6"}, {10, "\x70"}, {12, "\x91\x01\xFF"}}), 4},
        {"IOCA in other MO:DCA", Place(128, {{2, "\xD3\xA8"}, {10, "\x70"}, {12, "\x91\x01\xFF"}}), 0},
        {"GIF89a", Place(20, {{0, "GIF89a"}}), 3},
        {"GIF89", "GIF89", 0},
        {"DDIF without A0", Ddif("\x31\x05"), 15},
        {"DDIF 499 bytes", Ddif("").substr(0, 499), 0},
        {"DDIF raw", Ddif(walk.substr(0, walk.size() - 1) + "\x02"), 16},
        {"DDIF G4", Ddif(walk.substr(0, walk.size() - 1) + "\x05"), 17},
        // Every scan meets the end of the 500 bytes: the number stays.
        {"DDIF walk to byte 499", Ddif(std::string("\xA0\x80", 2) + std::string(494, '\x41')), 15},
        {"DDIF zeros to the end", Ddif(std::string("\xA0\x80\x00\x00", 4)), 15},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, "x.bin");
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_TRUE(n != 3 && n != 4 && n != 6 && n != 12 && n != 15 && n != 503 && n != 10) << c.what << " " << n;
        Prefixes(c.bytes);
    }
}

} // namespace
