// ASCII85 blocks served as read-only storages, checked against blocks that python3's
// base64.a85encode made; the S6 text encoding.
#include "flr_testutil.h"

#include <cstring>
#include <random>

using namespace flrtest;

namespace {

// The same size and seed give the same bytes in each run. The zeroed span starts at 40, a multiple
// of four, so it covers two whole groups.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rnd(seed);
    std::string s(n, 0);
    for (auto& c : s) c = char(rnd());
    // Some zero groups, which the block writes as "!!!!!".
    if (n > 64) memset(&s[40], 0, 8);
    return s;
}

// Splits the path because the open call takes folder and name apart. Returns null after recording
// a failure; otherwise the caller closes the handle.
OBJ_Object* OpenBlock(const std::string& path) {
    FLR_FileSpec s{};
    FLR_SplitPath(path.c_str(), s.folder, s.name);
    OBJ_Object* h = nullptr;
    EXPECT_EQ(FLR_OpenFile(&s, FLR_READ, &h), 0);
    return h;
}

// Builds the marker line and the line giving the number of data bytes per line. That number counts
// decoded bytes: with 8, a full line is two groups of five characters.
std::string Head(int perLine, const char* eol) {
    return std::string("|>$$'85 hand made") + eol + "xFileData=" + std::to_string(perLine) + eol;
}

} // namespace

TEST(FlrAscii85, BlocksMadeByPython) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    struct {
        size_t size;
        int perLine;
        const char* eol;
    } cases[] = {{10007, 60, "\\r\\n"}, {6000, 60, "\\n"}, {3, 8, "\\r\\n"}, {0, 60, "\\r\\n"},
                 {100000, 64, "\\r\\n"}};
    // The tag text holds a line that starts with 'v', which must not pass for the trailer.
    const std::string tag = "tag=1\r\nv!!\r\nmore tag text";
    // The sizes cover a last group of three bytes (10007 = 4 * 2501 + 3), a block that is nothing
    // but such a group, and an empty one. The line ends reach the peer as backslash text, not as
    // control characters.
    for (auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string payload = RandomBytes(c.size, unsigned(c.size));
        WriteBytes(Path("payload.bin"), payload);
        ASSERT_EQ(Peer({"a85block", Path("payload.bin"), Path("block.txt"),
                        std::to_string(c.perLine), c.eol, tag}),
                  0);
        OBJ_Object* h = OpenBlock(Path("block.txt"));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(FLR_GetStorageType(h), FLR_KIND_ASCII85);
        FLR_StatusRecord st;
        ASSERT_EQ(FLR_Stat(h, &st), 0);
        EXPECT_EQ(st.size, c.size);
        EXPECT_STREQ(FLR_ASCII85_GetTagData(h), tag.c_str());
        EXPECT_EQ(Drain(h), payload);
        EXPECT_EQ(FLR_IsEof(h), 1);

        std::mt19937 rnd(3);
        // The size in the condition keeps the empty block out of the loop, where the modulo would
        // divide by zero.
        for (int i = 0; i < 300 && c.size; ++i) {
            uint32_t off = rnd() % uint32_t(c.size), n = 1 + rnd() % 300;
            ASSERT_EQ(FLR_Seek(h, int32_t(off), nullptr, FLR_SEEK_SET), int32_t(off));
            char buf[300];
            // A read near the end gives what is left: from offset 10000 of 10007 bytes a request
            // for 300 returns 7.
            int32_t want = int32_t(std::min<size_t>(n, c.size - off));
            ASSERT_EQ(FLR_Read(h, buf, int32_t(n)), want);
            ASSERT_EQ(memcmp(buf, payload.data() + off, size_t(want)), 0) << off << "+" << n;
        }
        // Positions are held within the data, so a seek too far answers the size itself; a memory
        // handle opened for reading would stand past the end instead.
        EXPECT_EQ(FLR_Seek(h, 1000000, nullptr, FLR_SEEK_SET), int32_t(c.size));
        EXPECT_EQ(FLR_Seek(h, -5, nullptr, FLR_SEEK_SET), 0);
        EXPECT_EQ(FLR_Write(h, "x", 1), -1);
        char name[600];
        EXPECT_STREQ(FLR_GetFullFilename(h, name), Path("block.txt").c_str());
        FLR_Close(h);
    }
}

TEST(FlrAscii85, GroupsAndDamage) {
    const char* E = "\r\n";
    // "!!!!!" is four zero bytes, "s8W-!" four 0xFF.
    std::string good = Head(8, E) + "!!!!!s8W-!" + E + "s8W-!" + E + "v!%" + "tail";
    WriteBytes(Path("g.txt"), good);
    OBJ_Object* h = OpenBlock(Path("g.txt"));
    ASSERT_EQ(FLR_GetStorageType(h), FLR_KIND_ASCII85);
    EXPECT_EQ(Drain(h), std::string("\0\0\0\0\xff\xff\xff\xff\xff\xff\xff\xff", 12));
    EXPECT_STREQ(FLR_ASCII85_GetTagData(h), "tail");
    FLR_Close(h);

    // Blocks whose layout is wrong open as ordinary files.
    const std::string ordinary[] = {
        Head(0, E) + "v!!",
        Head(6, E) + "!!!!!" + E + "v!'",
        "|>$$'85" + std::string(E) + "xFileData=99999999999999" + E + "!!!!!" + E + "v!%",
        "|>$$'85" + std::string(E) + "xFileData=" + E + "v!!",
        "|>$$'85" + std::string(E) + "xFileData=8x" + E + "v!!",
        Head(8, E) + "!!!!!!!!!!" + E, // no trailer
        Head(8, E) + "!!!!!" + E + "vuu", // the trailer counts more than a line holds
        Head(8, "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n") + "v!!",
        "|>$$'85",
        "|>$$'8",
    };
    // A wrong header or trailer must not lose the file: it opens as a plain file and its bytes
    // come back unchanged. In the "vuu" case 'u' is 84, so the trailer claims 84 * 85 + 84 = 7224
    // bytes for a line of 8.
    for (const auto& text : ordinary) {
        WriteBytes(Path("bad.txt"), text);
        OBJ_Object* b = OpenBlock(Path("bad.txt"));
        ASSERT_NE(b, nullptr) << text;
        EXPECT_EQ(FLR_GetStorageType(b), FLR_KIND_FILE) << text;
        EXPECT_EQ(Drain(b), text); // served as the file it is
        FLR_Close(b);
    }

    // A group above 2^32 - 1 or a stray character ends the data there.
    const std::string damaged[] = {Head(8, E) + "!!!!!uuuuu" + E + "!!!!!!!!!!" + E + "v!)",
                                   Head(8, E) + "!!!!!!!~!!" + E + "!!!!!!!!!!" + E + "v!)"};
    // "uuuuu" stands for 85^5 - 1 = 4437053124, above 4294967295, and '~' lies past the last digit
    // 'u'. Either way the first four bytes are served and the read stops there.
    for (const auto& text : damaged) {
        WriteBytes(Path("dmg.txt"), text);
        OBJ_Object* d = OpenBlock(Path("dmg.txt"));
        ASSERT_EQ(FLR_GetStorageType(d), FLR_KIND_ASCII85);
        char buf[16];
        EXPECT_EQ(FLR_Read(d, buf, 16), 4);
        // Offset 8 is the start of the second line. Lines have a fixed width, so it can be reached
        // without decoding the damaged one, and its 8 bytes arrive whole.
        FLR_Seek(d, 8, nullptr, FLR_SEEK_SET);
        EXPECT_EQ(FLR_Read(d, buf, 16), 8);
        FLR_Close(d);
    }
}

TEST(FlrS6, Encoding) {
    // Encodes the data in the given pieces and sends what remains in one last write. The init call
    // must come before the first write, and the S6 close before the text is read back, since it
    // adds the end marker; the handle stays open through it.
    auto encode = [](const std::string& data, std::vector<int> pieces) {
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_OpenMemory(nullptr, FLR_WRITE, 0, &h), 0);
        FLR_InitS6Write();
        size_t at = 0;
        for (int p : pieces) {
            size_t n = std::min(size_t(p), data.size() - at);
            FLR_S6Write(h, data.data() + at, int32_t(n));
            at += n;
        }
        FLR_S6Write(h, data.data() + at, int32_t(data.size() - at));
        FLR_S6Close(h);
        FLR_Seek(h, 0, nullptr, FLR_SEEK_SET);
        std::string text = Drain(h);
        FLR_Close(h);
        return text;
    };
    // Three bytes make four characters of six bits each: value 0 is '@' and value 63 is '/'.
    EXPECT_EQ(encode(std::string(3, '\0'), {}), "@@@@?\r\n?0000000000*");
    EXPECT_EQ(encode("\xff\xff\xff", {}), "////?\r\n?0000000000*");
    // 57 bytes are 19 groups of three, exactly one line of 76 characters. The frame adds 4
    // characters and the end marker 11.
    std::string line57 = encode(std::string(57, 'A'), {});
    ASSERT_EQ(line57.size(), 80u + 11u);
    EXPECT_EQ(line57.substr(76), "?\r\n?0000000000*"); // no empty group, no second frame

    std::string data = RandomBytes(10001, 9);
    // Pieces of 1, 2 and 5 bytes end inside a group of three, so bytes have to be carried from one
    // write to the next.
    std::string text = encode(data, {1, 2, 5, 1000, 3000});
    EXPECT_EQ(text, encode(data, {})); // the pieces do not matter
    // Lines of 76 characters framed by '?'.
    ASSERT_EQ(text.substr(text.size() - 11), "0000000000*");
    std::string body = text.substr(0, text.size() - 11);
    size_t lines = 0;
    for (size_t p = 0; p < body.size(); ++lines) {
        size_t e = body.find("?\r\n?", p);
        ASSERT_NE(e, std::string::npos);
        // Only the last line may be shorter than 76; it is the one whose frame ends the body.
        if (e + 4 < body.size()) {
            EXPECT_EQ(e - p, 76u);
        }
        for (size_t i = p; i < e; ++i) {
            unsigned char c = uint8_t(body[i]);
            // The ranges leave out '?', the digits and '*', so encoded data cannot be taken for a
            // frame or for the end marker.
            EXPECT_TRUE((c >= 0x40 && c <= 0x7A) || (c >= '+' && c <= '/') || (c >= ';' && c <= '>'));
        }
        p = e + 4;
    }
    EXPECT_EQ(lines, (10001 + 56) / 57);

    // Decoding gives the data followed only by the zero padding of the last group.
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_OpenMemory(text.data(), FLR_READ, int32_t(text.size()), &h), 0);
    FLR_InitS6Read();
    std::string back;
    char buf[777];
    int32_t n;
    while ((n = FLR_S6Read(h, buf, sizeof buf)) > 0) back.append(buf, size_t(n));
    FLR_Close(h);
    // 10001 is 3 * 3333 + 2, so the last group is filled up with one zero byte. The encoding does
    // not record the true length.
    ASSERT_EQ(back.size(), 10002u);
    EXPECT_EQ(back.substr(0, 10001), data);
    EXPECT_EQ(back[10001], 0);

    // Text between two '?' is skipped; the end marker ends the data.
    std::string framed = "@@@A?comment ?@@@B?\r\n?0000000000*@@@C";
    ASSERT_EQ(FLR_OpenMemory(framed.data(), FLR_READ, int32_t(framed.size()), &h), 0);
    FLR_InitS6Read();
    n = FLR_S6Read(h, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, size_t(n)), std::string("\0\0\x01\0\0\x02", 6));
    FLR_Close(h);
    FLR_S6CloseRead();
}
