// The engine's tagged files, pen masks, viewpack pages and 3D markup; COLD indexes and
// AQuA keyword lines.
#include "family.h"
#include "vx/tfl.h"

using namespace recogtest;

namespace {

class OwnTest : public FamilyTest {};

const std::string kMark = "|>$$'";

TEST_F(OwnTest, TaggedFilesAndTheirEngineIds) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        uint32_t expected;
    } cases[] = {
        {"markup", kMark + "A saved markup\r\n", "x.edt", 820},
        {"markup by data", kMark + "A saved markup\r\n", "x.bin", 820},
        {"language", kMark + "Q language\r\n", "x.lng", 813},
        {"configuration", kMark + "C settings\r\n", "x.cfg", 812},
        {"page after three bytes", "abc" + kMark + "D page\r\n", "x.bin", 802},
        {"ASCII85", kMark + "85 data\r\n", "x.bin", 840},
        {"raster S", kMark + "S\x3F\r\n\x3F more", "x.s6", 832},
        {"raster S with a blank", kMark + "S\x3F\r\n \x3F more", "x.s6", 832},
        {"pen mask", std::string("|$$'J\x0C\0 more", 12), "x.bin", 817},
        {"viewpack", "-2 1 2 3 4 1 0 9\n", "x.bin", 803},
        {"3D markup", "header\nQUOREL Vexilor (C) S3D with ACIS solids\nmore text\n", "x.s3d", 834},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number(c.bytes, c.name), c.expected) << c.what;
        Prefixes(c.bytes);
    }
    EXPECT_EQ(EngineId(820), 0x8050000u);
    // Not tagged files: these fall to the text test or nothing.
    struct Miss {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } misses[] = {
        {"mark at offset 8", "abcdefgh" + kMark + "D page\r\n", 318},
        {"8 then 4", kMark + "84 data\r\n", 318},
        {"S without its bytes", kMark + "S plain\r\n", 318},
        {"first seven numbers", "-2 1 2 3 4 1 0\n", 318},
        {"tag after a zero byte", std::string("ab\0", 3) + kMark + "D page", 0},
    };
    for (const Miss& m : misses) EXPECT_EQ(Number(m.bytes, "x.bin"), m.expected) << m.what;
    // Counts that would overflow saturate and so never come back to zero.
    EXPECT_NE(Number("-2 1 2 3 4 99999999999999999999 99999999999999999999 1\n", "x.bin"), 803u);
    // Sub-test A reads the whole 512 bytes with a terminator behind them.
    std::string full = kMark + "D" + std::string(506, 'a');
    EXPECT_EQ(Number(full, "x.bin"), 802u);
}

// Headers from the engine's own tagged-file writer, each followed by a text tag.
TEST_F(OwnTest, HeadersOfTheTaggedFileWriter) {
    struct Case {
        int32_t type;
        const char* name;
        uint32_t expected;
    } cases[] = {{20, "x.edt", 820}, {1, "x.ls", 800},  {7, "x.das", 801}, {11, "x.clf", 802}, {25, "x.cfg", 812},
                 {33, "x.fnt", 814}, {35, "x.ds2", 821}, {36, "x.smf", 805}, {24, "x.bin", 806}, {6, "x.smf", 807},
                 {14, "x.edt", 820}, {12, "x.edt", 820}};
    for (const Case& c : cases) {
        uint8_t header[TFL_HEADER_SIZE];
        ASSERT_EQ(TFL_BuildFileId(header, c.type, 3), 0) << c.type;
        std::string bytes(reinterpret_cast<const char*>(header), TFL_HEADER_SIZE);
        bytes += std::string("\x01\x00\x05\xF7\xFFsaved text", 15);
        EXPECT_EQ(Number(bytes, c.name), c.expected) << c.type;
        WriteFile(Path(c.name), bytes);
        EXPECT_EQ(Number(Path(c.name)), c.expected) << c.type;
    }
    WriteFile(Path("m.edt"), std::string("|>$$'A\x03", 7) + "markup");
    auto& p = ThePlugin();
    ASSERT_TRUE(p.Ok());
    p.create();
    EXPECT_EQ(uint32_t(p.File(Path("m.edt")).id), 0x8050000u);
    p.destroy();
}

TEST_F(OwnTest, ColdIndexes) {
    auto cold = [](std::initializer_list<int32_t> entries, int32_t length) {
        std::string b = "COM1.0";
        int32_t x = 64;
        for (int i = 0; i < 4; ++i) b += char((x >> (8 * i)) & 0xFF);
        b.resize(size_t(x), '\x01');
        for (int32_t e : entries)
            for (int i = 0; i < 4; ++i) b += char((uint32_t(e) >> (8 * i)) & 0xFF);
        if (int32_t(b.size()) < length) b = b + std::string(size_t(length) - b.size(), '\0');
        return b;
    };
    std::string file = Path("r.930");
    WriteFile(file, cold({100, 0, 200}, 300));
    EXPECT_EQ(Number(file), 247u);
    EXPECT_EQ(Number(cold({100, 0, 200, 150}, 300), "x.930"), 0u);
    EXPECT_EQ(Number(cold({100, 0, 200}, 300), "x.930"), 247u);
    // An entry past the end, and one with the top bit set.
    EXPECT_EQ(Number(cold({100, 5000}, 300), "x.930"), 0u);
    EXPECT_EQ(Number(cold({100, -1}, 300), "x.930"), 0u);
    // A long index read in blocks, with a part entry at its end.
    std::vector<int32_t> many;
    std::string big = cold({}, 0);
    for (int32_t i = 1; i <= 5000; ++i)
        for (int k = 0; k < 4; ++k) big += char((uint32_t(i) >> (8 * k)) & 0xFF);
    big += "\xFF\xFF";
    WriteFile(file, big);
    EXPECT_EQ(Number(file), 247u);
    std::string teamworks = "COLD File!" + std::string(60, '\x01');
    EXPECT_EQ(Number(teamworks, "x.bin"), 246u);
    Prefixes(cold({100, 0, 200}, 300));
}

TEST_F(OwnTest, AquaKeywordLines) {
    auto aqua = [](int keywords, const std::string& after, int comments) {
        std::string t;
        for (int i = 0; i < keywords; ++i) {
            t += (i % 2 ? "  draw 10 20\n" : "MOVE 1 2\n");
            for (int c = 0; c < comments; ++c) t += "; note\n";
        }
        t += after;
        while (t.size() < 2100) t += "; padding comment line\n";
        return t;
    };
    EXPECT_EQ(Number(aqua(20, "", 0), "x.aqu"), 248u);
    EXPECT_EQ(Number(aqua(20, "", 3), "x.aqu"), 248u);
    EXPECT_NE(Number(aqua(19, "BOGUS 1\n", 0), "x.aqu"), 248u);
    EXPECT_NE(Number(aqua(20, "", 0).substr(0, 2047), "x.aqu"), 248u);
    std::string file = Path("p.aqu");
    WriteFile(file, aqua(20, "", 1));
    EXPECT_EQ(Number(file), 248u);
}

} // namespace
