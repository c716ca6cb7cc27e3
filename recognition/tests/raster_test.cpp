// Common rasters written by ImageMagick and netpbm, the sample images of other Debian
// packages, and hand-built JPEG segment walks: the module's number, the engine id and
// libmagic's family agree.
#include "family.h"

using namespace recogtest;

namespace {

// A module number's family and the words libmagic starts that family's answer with.
struct Family {
    // The list only refers to its numbers. They last because the table is initialised at namespace
    // scope; a Family kept from a temporary list would point at dead storage.
    std::initializer_list<uint32_t> numbers;
    // Compared from the first character of libmagic's answer, so it has to be the beginning of
    // that text and not just a part of it.
    const char* magic;
};
// Variants of one family share an entry, such as 55 and 158 for JPEG. Both lookups return pointers
// into this table, so two answers agree when the addresses are equal. FamilyOfMagic takes the
// first entry that fits, so a text that begins another one would have to stand after it.
const Family kFamilies[] = {
    {{55, 158}, "JPEG image data"}, {{1}, "JPEG 2000 Part 1"}, {{161}, "JPEG 2000 codestream"},
    {{26, 143}, "PNG image data"},  {{29, 30, 151, 152, 159}, "PC bitmap"}, {{22, 23, 24, 25}, "Sun raster"},
    {{21}, "X-Window screen dump"}, {{3}, "GIF image data"}, {{12}, "PCX"}, {{503}, "DCX"}, {{10}, "Targa"},
};

// Gives null for a number outside the table, 0 included.
const Family* FamilyOfNumber(uint32_t n) {
    for (const Family& f : kFamilies)
        for (uint32_t x : f.numbers)
            if (x == n) return &f;
    return nullptr;
}
// rfind with position 0 can match only at the start, which makes it a plain prefix test.
const Family* FamilyOfMagic(const std::string& magic) {
    for (const Family& f : kFamilies)
        if (magic.rfind(f.magic, 0) == 0) return &f;
    return nullptr;
}

class RasterTest : public FamilyTest {
protected:
    // Our family and libmagic's agree: a number of a family only where libmagic names it,
    // and a file libmagic names is taken by no other family.
    void Agrees(const std::string& path) {
        uint32_t n = Number(path);
        std::string magic = Magic(path);
        const Family* ours = FamilyOfNumber(n);
        const Family* theirs = FamilyOfMagic(magic);
        // Where we name a family, libmagic names the same one; where we name none, that is
        // a format our modules do not carry, never another family's.
        if (ours) {
            // Comparing addresses also covers a null on libmagic's side. With number 26, "PNG
            // image data, 300 x 200" gives the same entry and passes, while "GIF image data" gives
            // another entry and "data" gives null, and both fail.
            EXPECT_EQ(ours, theirs) << path << ": " << n << " / " << magic;
        }
    }
};

TEST_F(RasterTest, ToolOutputsGetTheirNumbersAndEngineIds) {
    // A missing tool fails this test instead of skipping it, unlike the sample image tests below.
    ASSERT_TRUE(HaveTool("convert") && HaveTool("pnmtorast") && HaveTool("ppmtopcx") && HaveTool("file"));
    WritePage(Path("page.pbm"), 300, 200);
    struct Case {
        const char* cmd;
        const char* file;
        uint32_t number;
    } cases[] = {
        {"convert %D/page.pbm %D/a.jpg", "a.jpg", 55},
        {"convert %D/page.pbm -interlace Plane %D/b.jpg", "b.jpg", 158},
        {"convert %D/page.pbm %D/a.png", "a.png", 26},
        {"convert %D/page.pbm -interlace PNG %D/b.png", "b.png", 143},
        {"convert %D/page.pbm bmp3:%D/a.bmp", "a.bmp", 29},
        {"convert %D/page.pbm -type palette -compress RLE bmp3:%D/b.bmp", "b.bmp", 152},
        {"pnmtorast -standard %D/page.pbm > %D/a.ras", "a.ras", 23},
        {"pnmtorast -rle %D/page.pbm > %D/b.ras", "b.ras", 24},
        {"convert %D/page.pbm sun:%D/c.ras", "c.ras", 25},
        {"convert %D/page.pbm %D/a.xwd", "a.xwd", 21},
        {"convert %D/page.pbm gif87:%D/a.gif", "a.gif", 3},
        {"convert %D/page.pbm gif:%D/b.gif", "b.gif", 3},
        {"convert %D/page.pbm %D/a.tga", "a.tga", 10},
        {"convert %D/page.pbm %D/a.jp2", "a.jp2", 1},
        {"convert %D/page.pbm %D/a.j2k", "a.j2k", 161},
        {"ppmtopcx %D/page.pbm > %D/a.pcx", "a.pcx", 12},
        {"convert %D/page.pbm %D/page.pbm dcx:%D/m.dcx", "m.dcx", 503},
    };
    auto& p = ThePlugin();
    // Must come before create: without the library the entry pointers are null, and calling one
    // would crash the whole test program.
    ASSERT_TRUE(p.Ok());
    p.create();
    for (const Case& c : cases) {
        Make(c.cmd);
        std::string path = Path(c.file);
        // Under a neutral name too, so the data pass alone decides.
        std::string plain = path + ".bin";
        // Throws when the command left no output file, so a failed conversion shows up here and
        // not as a wrong number.
        std::filesystem::copy_file(path, plain);
        EXPECT_EQ(Number(path), c.number) << c.file;
        EXPECT_EQ(Number(plain), c.number) << c.file;
        // The plug-in hands out a signed id, hence the cast before it is compared with the
        // unsigned engine id.
        EXPECT_EQ(uint32_t(p.File(path).id), EngineId(c.number)) << c.file;
        Agrees(path);
        // Only the first 6000 bytes are used, which bounds the work for the larger outputs.
        Prefixes(ReadFile(path).substr(0, 6000));
    }
    p.destroy();
    // The loop compares the plug-in only with what EngineId returns, so one literal value is
    // checked here as well.
    EXPECT_EQ(EngineId(503), 0x1090000u);
}

TEST_F(RasterTest, SampleImagesOfOtherPackagesAgreeWithLibmagic) {
    std::vector<std::string> files;
    for (const char* dir : {"/usr/libexec/installed-tests/SDL2_image", "/usr/libexec/installed-tests/gdk-pixbuf/test-images/gif-test-suite"}) {
        // With an error code a missing folder gives an empty iteration instead of an exception, so
        // either package may be absent.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            if (e.is_regular_file()) files.push_back(e.path().string());
    }
    if (files.empty()) GTEST_SKIP() << "libsdl2-image-tests, gdk-pixbuf-tests";
    for (const std::string& f : files) Agrees(f);
}

// The returned numbers are dropped on purpose. The images are damaged, so the test asks only that
// reading them, by path and by prefixes of their first 3000 bytes, comes back.
TEST_F(RasterTest, BrokenImagesAnswerWithoutAFault) {
    std::error_code ec;
    int seen = 0;
    for (const auto& e : std::filesystem::directory_iterator("/usr/libexec/installed-tests/gdk-pixbuf/test-images/fail", ec)) {
        std::string bytes = ReadFile(e.path().string());
        Number(e.path().string());
        Prefixes(bytes.substr(0, 3000));
        ++seen;
    }
    // Nothing seen means that the folder is missing or empty, and the test then counts as skipped,
    // not passed.
    if (!seen) GTEST_SKIP() << "gdk-pixbuf-tests";
}

TEST_F(RasterTest, JpegSegmentWalks) {
    const std::string soi = "\xFF\xD8";
    // The two length bytes count themselves but not the marker, high byte first: the 14 bytes of
    // app0 give 16, written as 00 10.
    auto seg = [](uint8_t m, const std::string& body) {
        size_t n = body.size() + 2;
        return std::string{'\xFF', char(m), char(n >> 8), char(n & 0xFF)} + body;
    };
    // The explicit 14 is needed because the text holds zero bytes, and a plain C string would end
    // after JFIF.
    std::string app0 = seg(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    std::string dqt8 = seg(0xDB, std::string(1, '\0') + std::string(64, '\1'));
    // The high half of the first byte selects 16-bit entries, so 64 entries take 128 bytes where
    // dqt8 needs 64.
    std::string dqt16 = seg(0xDB, std::string(1, '\x10') + std::string(128, '\1'));
    // One byte for class and id, sixteen counts of which only the last is not zero, and the two
    // symbols that this count of 2 promises: 19 bytes.
    std::string dht = seg(0xC4, std::string(1, '\0') + std::string(15, '\0') + "\2" + "ab");
    // The bodies are equal and only the marker differs, so C0 against C2 alone separates 55 from
    // 158.
    std::string sof0 = seg(0xC0, std::string(9, '\1')), sof2 = seg(0xC2, std::string(9, '\1'));
    std::string sos = seg(0xDA, std::string(10, '\0'));
    // The broken rows still carry sof2 behind the bad segment. Expecting 55 there shows that the
    // walk gave up before reaching it, since a walk that went on would answer 158. Lengths 0 and 1
    // are too small because the field itself takes two bytes. In the oversized table row, length 3
    // leaves one byte of body while 65 follow.
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"progressive", soi + app0 + dqt8 + dht + sof2 + sos, 158},
        {"baseline", soi + app0 + dqt8 + dht + sof0 + sos, 55},
        {"16-bit table goes on", soi + dqt16 + sof2 + sos, 158},
        {"length 0", soi + std::string("\xFF\xE1\0\0", 4) + sof2 + sos, 55},
        {"length 1", soi + std::string("\xFF\xE1\0\1", 4) + sof2 + sos, 55},
        {"table larger than its segment", soi + std::string("\xFF\xDB\0\3", 4) + std::string(1, '\0') + std::string(64, '\1') + sof2 + sos, 55},
        {"Huffman table past its count", soi + std::string("\xFF\xC4\0\x10", 4) + std::string(1, '\0') + std::string(15, '\0') + "\2ab" + sof2 + sos, 55},
        {"eleven bytes", std::string("\xFF\xD8\xFF", 3) + std::string(8, '\0'), 55},
        {"ten bytes", std::string("\xFF\xD8\xFF", 3) + std::string(7, '\0'), 0},
        {"code stream without its end", std::string("\xFF\x4F\xFF\x51", 4) + std::string(20, '\0'), 0},
        {"code stream", std::string("\xFF\x4F\xFF\x51", 4) + std::string(20, '\0') + "\xFF\xD9", 161},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, "x.jpg");
        // A rejected row must avoid the JPEG numbers and both JPEG 2000 numbers, not just the one
        // nearest to it.
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_TRUE(n != 55 && n != 158 && n != 1 && n != 161) << c.what << " " << n;
        Prefixes(c.bytes);
    }
}

TEST_F(RasterTest, HeaderFields) {
    // Each pair in Place is an offset and the bytes put there. The BMP rows set the header size at
    // 14, and for a size of 40 the bit count at 28 and the compression at 30. The OS/2 row has
    // size 12 with 16-bit width and height, so its bit count sits at 24. RLE8 means compression 1
    // and needs 8 bits, which is why the row with 16 bits is refused.
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"PNG interlace 2", Place(40, {{0, "\x89PNG\r\n\x1A\n"}, {11, "\x0DIHDR"}, {28, "\x02"}}), 0},
        {"BMP RLE8 at 16 bits", Place(60, {{0, "BM"}, {14, "\x28"}, {18, "\x01"}, {22, "\x01"}, {26, "\x01"}, {28, "\x10"}, {30, "\x01"}}), 0},
        {"BMP OS/2", Place(60, {{0, "BM"}, {14, "\x0C"}, {18, "\x01"}, {20, "\x01"}, {22, "\x01"}, {24, "\x08"}}), 30},
        {"BMP bitfields", Place(60, {{0, "BM"}, {14, "\x28"}, {18, "\x01"}, {22, "\x01"}, {26, "\x01"}, {28, "\x20"}, {30, "\x03"}}), 159},
        {"BMP RLE4", Place(60, {{0, "BM"}, {14, "\x28"}, {18, "\x01"}, {22, "\x01"}, {26, "\x01"}, {28, "\x04"}, {30, "\x02"}}), 151},
        {"Sun type 0", Place(40, {{0, "\x59\xA6\x6A\x95"}, {7, "\x01"}, {11, "\x01"}, {15, "\x01"}}), 0},
        {"MrSID in capitals", Place(20, {{0, "MSID"}}), 7},
        {"NIFF late", Place(1500, {{1431, "IIN1"}}), 28},
        {"MARS", Place(64, {{2, "PBIT"}}), 27},
        {"Magic", Place(20, {{0, std::string("WTI\0-\0", 6)}}), 38},
        {"Photo Paint 9", Place(20, {{0, "CPT9FILE"}}), 232},
        {"Photo Paint 8", Place(20, {{0, "CPT8FILE"}}), 0},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, "x.bin");
        // For a zero row the number only has to lie outside kFamilies; it need not be 0 itself.
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_FALSE(FamilyOfNumber(n)) << c.what << " " << n;
    }
}

} // namespace
