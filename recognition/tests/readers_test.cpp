// Sources and the reading helpers of the module tests.
#include <cstring>

#include "../server/recog.h"
#include "recogtest.h"

using namespace recog;
using namespace recogtest;

namespace {

// Checks the text line reader, the number helpers and the byte sources directly, without running a
// recognition module. This helper feeds a text through ReadTextLine and collects the pieces for
// the table of line rules. The source tests expect exact return codes, where a negative value is a
// failure. Their seeks and reads run in a fixed order, because a relative seek starts from the
// position an earlier call left behind.
std::vector<std::string> Lines(const std::string& text, int32_t size) {
    MemorySource source(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    std::vector<std::string> out;
    std::vector<char> buffer(size_t(size) + 1);
    // The limit of ten ends the loop even if the reader never returns null, so a mistake there
    // fails the comparison instead of hanging.
    for (int i = 0; i < 10; ++i) {
        char* line = ReadTextLine(source, buffer.data(), size);
        if (!line) break;
        out.push_back(line);
    }
    return out;
}

TEST(RecogReaders, TextLines) {
    using V = std::vector<std::string>;
    // The size includes the terminator: with 256, a line of 300 letters comes back as 255 and 45.
    // An empty line depends on what else was read: "A\n\nB" keeps it, but the same text with a CR
    // at its end loses it.
    struct Case {
        const char* name;
        std::string text;
        int32_t size;
        V lines;
    } cases[] = {
        {"CR LF", "ABC\r\nDEF", 256, V{"ABC", "DEF"}},
        {"empty line skipped when a CR is in the read", "A\n\nB\r", 256, V{"A", "B"}},
        {"empty line kept without CR", "A\n\nB", 256, V{"A", "", "B"}},
        {"Ctrl-Z ends the text", std::string("AB\x1A" "CD"), 256, V{"AB"}},
        {"Ctrl-Z first", std::string("\x1A" "AB"), 256, V{}},
        {"LF CR", "A\n\rB", 256, V{"A", "B"}},
        {"lone CR", "A\rB", 256, V{"A", "B"}},
        {"long line in pieces", std::string(300, 'x'), 256, V{std::string(255, 'x'), std::string(45, 'x')}},
        {"NUL ends the text seen", std::string("AB\0CD\nEF", 8), 256, V{"AB"}},
        {"empty source", "", 256, V{}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.size), c.lines) << c.name;
}

TEST(RecogReaders, Numbers) {
    const uint8_t a[] = {0xFF, 0xFF, 0x00, 0x01};
    EXPECT_EQ(uint32_t(GetU32BigEndian(a)), 0xFFFF0001u);
    // The result is a signed 32-bit value, so a set top bit makes it negative: FF FF 00 01 is
    // -65535.
    EXPECT_LT(GetU32BigEndian(a), 0);
    EXPECT_EQ(uint32_t(GetU32LittleEndian(a)), 0x0100FFFFu);
    const uint8_t b[] = {0x54, 0x46};
    EXPECT_EQ(GetU16LittleEndian(b), 0x4654);
    EXPECT_EQ(GetU16BigEndian(b), 0x5446);
    const uint8_t f[] = {0x00, 0x00, 0xC0, 0x3F};   // 1.5f
    EXPECT_EQ(GetFloat32(f), 1.5);
    const uint8_t d[] = {0, 0, 0, 0, 0, 0, 0x04, 0xC0};   // -2.5
    EXPECT_EQ(GetFloat64(d), -2.5);
    // The helpers accept a null pointer and read it as zero, so a failed lookup can be passed on
    // without a check.
    EXPECT_EQ(GetU16BigEndian(nullptr), 0);
    EXPECT_EQ(GetU32LittleEndian(nullptr), 0);
    EXPECT_EQ(GetFloat64(nullptr), 0.0);
}

TEST(RecogReaders, MemorySeekRules) {
    const uint8_t data[10] = {};
    MemorySource m(data, 10);
    EXPECT_EQ(m.Seek(9, kFromStart), 9);
    // From the start, offsets 0 to 9 are valid for ten bytes. The length itself is refused,
    // although a seek of 0 from the end may reach it.
    EXPECT_EQ(m.Seek(10, kFromStart), -10);
    EXPECT_EQ(m.Seek(-1, kFromStart), -10);
    EXPECT_EQ(m.Seek(0, kFromEnd), 10);
    uint8_t out[4];
    EXPECT_EQ(m.Read(out, 4), 0);
    // Ten back from the end would be offset 0, yet it is refused. Nine back is accepted and gives
    // 1.
    EXPECT_EQ(m.Seek(-10, kFromEnd), -10);
    EXPECT_EQ(m.Seek(-9, kFromEnd), 1);
    EXPECT_EQ(m.Seek(2, kFromCurrent), 3);
    // The position was 3, so this asks for 10 and is refused like the same offset from the start.
    EXPECT_EQ(m.Seek(7, kFromCurrent), -10);
    EXPECT_EQ(m.Seek(0, 4), -10);
    EXPECT_EQ(m.Read(out, 4), 4);
    EXPECT_EQ(m.Length(), 10);
    MemorySource none(nullptr, 5);
    // With null data the length of 5 does not count: the seek answers 0 and the read fails with
    // -6.
    EXPECT_EQ(none.Seek(3, kFromStart), 0);
    EXPECT_EQ(none.Read(out, 4), -6);
}

TEST(RecogReaders, Extensions) {
    // The extension follows the last dot and keeps its case. A dot in first place does not start
    // one, and a backslash is no separator, so "C:\a.b\file" gives "b\file".
    struct Case {
        const char* name;
        const char* extension;
    } cases[] = {{"plan.TIF", "TIF"}, {".profile", ""}, {"C:\\a.b\\file", "b\\file"}, {"noext", ""},
                 {"a.tar.gz", "gz"}, {"x.", ""}};
    for (const Case& c : cases) EXPECT_EQ(RecognitionSource(c.name).Extension(), c.extension) << c.name;
}

TEST(RecogReaders, FileServesPrefixAndTailFromOneRead) {
    std::string dir = TempDir();
    std::string big;
    // The low byte of i * 7 runs through all 256 values before it repeats, so data taken from a
    // slightly wrong offset cannot match.
    for (int i = 0; i < 200000; ++i) big += char(i * 7);
    WriteFile(dir + "/big", big);
    FileSource f(dir + "/big");
    ASSERT_EQ(f.Open(1), 0);
    EXPECT_EQ(f.Length(), int64_t(big.size()));
    std::string got(100, '\0');
    // Reads inside the kept prefix or the last 4096 bytes must not touch the file again. The read
    // at 65500 runs on to 65600, past the prefix, and the one 4100 bytes before the end starts
    // four bytes ahead of the tail, so both go to the file.
    struct Read {
        int64_t at;
        int32_t count;
        bool fromFile;
    } reads[] = {{0, 100, false}, {65500, 100, true}, {int64_t(big.size()) - 100, 100, false},
                 {int64_t(big.size()) - 4096, 50, false}, {100000, 10, true}, {int64_t(big.size()) - 4100, 10, true}};
    for (const Read& r : reads) {
        int32_t before = f.fileReads;
        ASSERT_EQ(f.Seek(int32_t(r.at), kFromStart), r.at);
        ASSERT_EQ(f.Read(got.data(), r.count), r.count);
        EXPECT_EQ(got.substr(0, size_t(r.count)), big.substr(size_t(r.at), size_t(r.count))) << r.at;
        // Only whether the counter moved is compared, not by how much, so one request may take
        // several file reads.
        EXPECT_EQ(f.fileReads > before, r.fromFile) << r.at;
    }
    EXPECT_EQ(f.Seek(-10, kFromEnd), int64_t(big.size()) - 10);
    // Just ten bytes are left after the seek, so a request for 100 is cut short and not refused.
    EXPECT_EQ(f.Read(got.data(), 100), 10);
    EXPECT_EQ(f.Seek(-1, kFromStart), -10);
    // An unknown origin gives -2 here, while the memory source answers -10.
    EXPECT_EQ(f.Seek(0, 7), -2);
    // Lines across the prefix's end come back whole.
    std::string text = std::string(65530, 'a') + "\nbcdefghij\n";
    WriteFile(dir + "/text", text);
    FileSource t(dir + "/text");
    ASSERT_EQ(t.Open(1), 0);
    char line[70000];
    ASSERT_TRUE(ReadTextLine(t, line, sizeof line));
    EXPECT_EQ(strlen(line), 65530u);
    ASSERT_TRUE(ReadTextLine(t, line, sizeof line));
    EXPECT_STREQ(line, "bcdefghij");
    FileSource missing(dir + "/none");
    EXPECT_EQ(missing.Open(1), -4);
    EXPECT_EQ(missing.Read(line, 10), 0);
    EXPECT_EQ(FileSource(dir + "/text").Open(9), -2);
    // The payload of a wrapped file starts at its offset; its length is the file's.
    PayloadSource p(t, 65531);
    EXPECT_EQ(p.Seek(0, kFromStart), 0);
    EXPECT_EQ(p.Length(), int64_t(text.size()));
    EXPECT_EQ(p.Read(line, 3), 3);
    EXPECT_EQ(std::string(line, 3), "bcd");
    // The end is taken from the whole file but the answer counts from the payload: 65541 - 1 -
    // 65531 = 9, the line feed behind the nine letters.
    EXPECT_EQ(p.Seek(-1, kFromEnd), int64_t(text.size()) - 1 - 65531);
    std::filesystem::remove_all(dir);
}

} // namespace
