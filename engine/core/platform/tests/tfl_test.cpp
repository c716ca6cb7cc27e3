// Tagged files: headers and type characters, every tag type written by us and read by an
// independent reader in python3 and the reverse, damaged streams, the memory forms.
#include "flr_testutil.h"

#include <cstring>

#include "vx/tfl.h"

using namespace flrtest;

namespace {

// Checks tagged streams in both directions: what is written here is decoded by the python3 peer,
// and what the peer encodes is read here; the last test covers the same tags in memory. A stream
// is a 7-byte header followed by tags, each with an id, a type, a length and data. Tags follow
// each other without padding, so a call that moves the position wrongly spoils every later check.
// Files are closed before the peer decodes them, and the peer's files are made before they are
// opened.
OBJ_Object* Open(const std::string& name, int32_t mode) {
    FLR_FileSpec s = Spec(name);
    OBJ_Object* h = nullptr;
    EXPECT_EQ(FLR_OpenFile(&s, mode, &h), 0) << name;
    return h;
}

std::string Hex(const void* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = static_cast<const uint8_t*>(p)[i];
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

} // namespace

TEST(Tfl, HeadersAndTypeCharacters) {
    uint8_t h[7];
    // Five fixed bytes, then the type's character, then the version: type 14 gives 0x45, which is
    // E, and version 3 gives 03.
    ASSERT_EQ(TFL_BuildFileId(h, 14, 3), 0);
    EXPECT_EQ(Hex(h, 7), "7c3e2424274503");
    EXPECT_EQ(TFL_BuildFileId(h, 34, 1), TFL_ERR_FILETYPE); // read only
    EXPECT_EQ(TFL_BuildFileId(h, 2, 1), TFL_ERR_FILETYPE);

    const int32_t types[] = {1, 6, 7, 11, 12, 14, 16, 17, 18, 20, 21, 22, 23, 24, 25, 33, 35};
    for (int32_t t : types) {
        ASSERT_EQ(TFL_BuildFileId(h, t, 5), 0);
        int32_t back = 0;
        EXPECT_EQ(TFL_CheckFileId(h, &back), 5);
        EXPECT_EQ(back, t);
    }
    // 36 is not in the list above because it does not come back as itself: its character X is read
    // as type 6.
    ASSERT_EQ(TFL_BuildFileId(h, 36, 0x90), 0);
    EXPECT_EQ(h[5], 'X');
    int32_t t = 0;
    EXPECT_EQ(TFL_CheckFileId(h, &t), -112); // the version byte sign-extended
    EXPECT_EQ(t, 6);

    // Several characters may stand for one type: L and d both read as 1, and F reads as 14 just as
    // E does. There are two kinds of refusal: H, | and 8 count as not tagged at all, as does S
    // with ? for a version, while Z and 0 are tagged but of no known type.
    struct {
        char c;
        uint8_t version;
        int32_t result, type;
    } reads[] = {{'L', 1, 1, 1}, {'d', 1, 1, 1}, {'B', 1, 1, 7}, {'F', 1, 1, 14}, {'Q', 2, 2, 34},
                 {'S', 1, 1, 21}, {'S', '?', TFL_ERR_NOTTAGGED, 0}, {'H', 1, TFL_ERR_NOTTAGGED, 0},
                 {'|', 1, TFL_ERR_NOTTAGGED, 0}, {'8', 1, TFL_ERR_NOTTAGGED, 0},
                 {'Z', 1, TFL_ERR_FILETYPE, 0}, {0, 1, TFL_ERR_FILETYPE, 0}};
    for (auto& r : reads) {
        uint8_t hd[7] = {0x7c, 0x3e, 0x24, 0x24, 0x27, uint8_t(r.c), r.version};
        int32_t type = 0;
        EXPECT_EQ(TFL_CheckFileId(hd, &type), r.result) << r.c;
        if (r.result >= 0) {
            EXPECT_EQ(type, r.type) << r.c;
        }
    }
    // Only the fifth byte differs from a good header, so all five must be compared.
    uint8_t wrong[7] = {0x7c, 0x3e, 0x24, 0x24, 0x28, 'E', 1};
    EXPECT_EQ(TFL_CheckFileId(wrong, &t), TFL_ERR_NOTTAGGED);
    // Type 34 can be read but has no character to be written with, which is why building its
    // header fails above.
    EXPECT_EQ(TFL_GetFileId(34), 0);
    EXPECT_EQ(TFL_GetFileId(36), 'X');
}

// Our writer's stream, every tag type and a 70 KB block whose length is patched in
// afterwards, parsed by the reference reader.
TEST(Tfl, OurStreamReadByReference) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    OBJ_Object* h = Open("ours.tfl", FLR_CREATE);
    ASSERT_EQ(TFL_WriteFileType(h, 14, 3), 0);
    uint8_t b = 0xAB;
    int16_t s = -2;
    int32_t l = -70000;
    uint32_t u = 0xDEADBEEF;
    int16_t shorts[3] = {1, -1, 300};
    int32_t longs[2] = {5, -5};
    std::string bytes(200, 0);
    for (int i = 0; i < 200; ++i) bytes[size_t(i)] = char(i);
    EXPECT_EQ(TFL_WriteTag(h, 1, 0, 0, nullptr), 0);
    EXPECT_EQ(TFL_WriteTag(h, 2, 1, 1, &b), 0);
    EXPECT_EQ(TFL_WriteTag(h, 3, 2, 2, &s), 0);
    EXPECT_EQ(TFL_WriteTag(h, 4, 3, 4, &l), 0);
    EXPECT_EQ(TFL_WriteTag(h, 5, 4, 4, &u), 0);
    EXPECT_EQ(TFL_WriteTag(h, 6, 5, 11, "hello text!"), 0);
    EXPECT_EQ(TFL_WriteTag(h, 7, 6, 200, bytes.data()), 0);
    // Lengths are in bytes, not elements: three shorts are 6, two longs are 8.
    EXPECT_EQ(TFL_WriteTag(h, 8, 7, 6, shorts), 0);
    EXPECT_EQ(TFL_WriteTag(h, 9, 8, 8, longs), 0);
    // The id is stored in one byte and read as signed, so 200 comes back as 200 - 256 = -56.
    EXPECT_EQ(TFL_WriteTag(h, 200, 9, 0, nullptr), 0);
    // The long block: head first, data in pieces, then the real count.
    int32_t head = FLR_Seek(h, 0, nullptr, FLR_SEEK_CUR);
    // The head goes out with length 0, because the real count is known only after the data. The
    // last argument picks the long form, which the peer reports as type 9; with 0 it reports type
    // 6.
    EXPECT_EQ(TFL_WriteDataTagType(h, 10, 0, 1), 0);
    uint32_t sum = 0;
    for (int piece = 0; piece < 70; ++piece) {
        std::string p(1000, char(piece));
        // Each piece is 1000 bytes of one value, so the byte sum is 1000 * (0 + ... + 69) =
        // 2415000.
        sum += uint32_t(piece) * 1000;
        ASSERT_EQ(FLR_Write(h, p.data(), 1000), 1000);
    }
    EXPECT_EQ(TFL_UpdateDataTagLength(h, head, 70000, 1), 0);
    // The long head is 6 bytes: id, type and a 4-byte count. Patching has to return to the end, or
    // the next tag would overwrite data.
    EXPECT_EQ(FLR_Seek(h, 0, nullptr, FLR_SEEK_CUR), head + 6 + 70000); // back where it was
    int32_t shortHead = FLR_Seek(h, 0, nullptr, FLR_SEEK_CUR);
    EXPECT_EQ(TFL_WriteDataTagType(h, 11, 0, 0), 0);
    FLR_Write(h, "xyz", 3);
    EXPECT_EQ(TFL_UpdateDataTagLength(h, shortHead, 3, 0), 0);
    // Position 0 holds the file's header, not the head of a tag, and must stay as it was written.
    EXPECT_EQ(TFL_UpdateDataTagLength(h, 0, 3, 0), TFL_ERR_WRITE);
    EXPECT_EQ(TFL_UpdateDataTagLength(nullptr, shortHead, 3, 0), TFL_ERR_WRITE);
    // Refused: a type above 9, a packed array beyond its buffer, a text beyond 128.
    std::string big(1022, 'x');
    // A refused tag must leave no bytes behind: the decoded text below ends with tag 11.
    EXPECT_EQ(TFL_WriteTag(h, 12, 10, 0, nullptr), TFL_ERR_DATATYPE);
    EXPECT_EQ(TFL_WriteTag(h, 12, 7, 1022, big.data()), TFL_ERR_BUFFER);
    EXPECT_EQ(TFL_WriteTag(h, 12, 8, 1024, big.data()), TFL_ERR_BUFFER);
    EXPECT_EQ(TFL_WriteTag(h, 12, 5, 129, big.data()), TFL_ERR_BUFFER);
    FLR_Close(h);

    std::string out;
    ASSERT_EQ(Peer({"tfl-decode", Path("ours.tfl")}, &out), 0);
    // H gives the header's character and version; each T line gives id, type, length and the data
    // in hex, low byte first, so -70000 reads 90eefeff. Large data is shown as its length and byte
    // sum: 0 to 199 add up to 19900, and 2415000 modulo 65521 is 56244.
    std::string want = "H E 3\n"
                       "T 1 0 0 \n"
                       "T 2 1 1 ab\n"
                       "T 3 2 2 feff\n"
                       "T 4 3 4 90eefeff\n"
                       "T 5 4 4 efbeadde\n"
                       "T 6 5 11 " + Hex("hello text!", 11) + "\n"
                       "T 7 6 200 len200:" + std::to_string(199 * 200 / 2) + "\n"
                       "T 8 7 6 0100ffff2c01\n"
                       "T 9 8 8 05000000fbffffff\n"
                       "T -56 9 0 \n"
                       "T 10 9 70000 len70000:" + std::to_string(sum % 65521) + "\n"
                       "T 11 6 3 78797a\n";
    EXPECT_EQ(out, want);
}

// Streams made by the reference writer, read by ours.
TEST(Tfl, ReferenceStreamsReadByUs) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    ASSERT_EQ(Peer({"tfl-encode", Path("good.tfl"), "good"}), 0);
    OBJ_Object* h = Open("good.tfl", FLR_READ | FLR_BUFFERED);
    int32_t type = 0;
    EXPECT_EQ(TFL_ReadFileType(h, &type), 3);
    EXPECT_EQ(type, 14);
    struct {
        int32_t tag, type, length;
        std::string hex;
    } want[] = {{1, 0, 0, ""},
                {2, 1, 1, "7f"},
                {3, 2, 2, "feff"},
                {4, 3, 4, "90eefeff"},
                {5, 4, 4, "efbeadde"},
                {6, 5, 10, Hex("hello text", 11)}, // with its NUL
                {7, 6, 200, ""},
                {8, 7, 6, "0100ffff2c01"},
                {9, 8, 8, "05000000fbffffff"},
                {-56, 9, 0, ""},
                {10, 9, 2560, ""}};
    std::vector<uint8_t> buf(4096);
    for (auto& w : want) {
        int32_t tag = 0, t = 0, n = 0;
        ASSERT_EQ(TFL_ReadTag(h, &tag, &t, &n, buf.data(), int32_t(buf.size())), 0) << w.tag;
        EXPECT_EQ(tag, w.tag);
        EXPECT_EQ(t, w.type);
        EXPECT_EQ(n, w.length);
        // An empty hex means no data, or data too long to spell out, which the fill pattern below
        // checks instead.
        if (!w.hex.empty()) {
            EXPECT_EQ(Hex(buf.data(), w.hex.size() / 2), w.hex);
        }
        if (t == 6 || t == 9) {
            // The peer fills long data with bytes counting up from 0 and starting over after 255,
            // so the 2560-byte block goes round ten times.
            for (int32_t i = 0; i < n; ++i) ASSERT_EQ(buf[size_t(i)], uint8_t(i % 256));
        }
    }
    int32_t tag, t, n;
    EXPECT_EQ(TFL_ReadTag(h, &tag, &t, &n, buf.data(), 4096), TFL_ERR_EOF);
    FLR_Close(h);

    // Head and data read apart.
    h = Open("good.tfl", FLR_READ);
    TFL_ReadFileType(h, &type);
    // Passes over the first five tags, so that the text is next.
    for (int i = 0; i < 5; ++i) TFL_ReadTag(h, &tag, &t, &n, buf.data(), 4096);
    ASSERT_EQ(TFL_ReadTagType(h, &tag, &t, &n), 0);
    EXPECT_EQ(n, 10);
    // The refusal must not consume anything: the next call reads the same ten characters, now with
    // an eleventh byte for the NUL.
    EXPECT_EQ(TFL_ReadInfo(h, buf.data(), 10, n, 1), TFL_ERR_BUFFER); // no room for the NUL
    EXPECT_EQ(TFL_ReadInfo(h, buf.data(), 11, n, 1), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(buf.data()), "hello text");
    ASSERT_EQ(TFL_ReadTagType(h, &tag, &t, &n), 0);
    EXPECT_EQ(n, 200);
    // Asks for more than the tag's 200 bytes. Fewer than 3000 bytes are left in the file, so 4000
    // cannot be had.
    EXPECT_EQ(TFL_ReadInfo(h, buf.data(), 4096, 4000, 0), TFL_ERR_EOF);
    FLR_Close(h);

    // A column counts only if the step before it succeeded: first is compared after a good header,
    // second after a good first tag. The zeros elsewhere are not expectations.
    struct {
        const char* name;
        int32_t header; // TFL_ReadFileType
        int32_t first;  // the first TFL_ReadTag
        int32_t second;
    } damaged[] = {
        {"badtype", 3, 0, TFL_ERR_DATATYPE}, {"plain5", 3, TFL_ERR_DATATYPE, 0},
        {"short", TFL_ERR_EOF, 0, 0},        {"magic", TFL_ERR_NOTTAGGED, 0, 0},
        {"retired", TFL_ERR_NOTTAGGED, 0, 0}, {"truncated", 3, TFL_ERR_EOF, 0},
    };
    for (auto& d : damaged) {
        SCOPED_TRACE(d.name);
        std::string file = std::string(d.name) + ".tfl";
        ASSERT_EQ(Peer({"tfl-encode", Path(file), d.name}), 0);
        OBJ_Object* f = Open(file, FLR_READ);
        EXPECT_EQ(TFL_ReadFileType(f, &type), d.header);
        if (d.header >= 0) {
            EXPECT_EQ(TFL_ReadTag(f, &tag, &t, &n, buf.data(), 4096), d.first);
            if (d.first == 0) {
                EXPECT_EQ(TFL_ReadTag(f, &tag, &t, &n, buf.data(), 4096), d.second);
            }
        }
        FLR_Close(f);
        FLR_FileSpec s = Spec(file);
        // Starts at a value no row expects, so a result that was never written would show.
        int32_t result = 99;
        EXPECT_EQ(TFL_DetermineFileType(&s, &type, &result), d.header);
        EXPECT_EQ(result, d.header);
    }
    FLR_FileSpec none = Spec("none.tfl");
    int32_t result = 0;
    // For a file that does not exist both the return value and result are -1, unlike the codes for
    // damaged contents.
    EXPECT_EQ(TFL_DetermineFileType(&none, &type, &result), -1);
    EXPECT_EQ(result, -1);

    // A buffer too small: what fits is read, the rest skipped, and the next tag is intact.
    ASSERT_EQ(Peer({"tfl-encode", Path("small.tfl"), "smallbuf"}), 0);
    OBJ_Object* f = Open("small.tfl", FLR_READ);
    TFL_ReadFileType(f, &type);
    char small[8];
    // Text keeps a place for its NUL, so 8 bytes hold seven characters, while plain data below
    // fills all 8 and gets no NUL. Both times the length reported is the tag's own, 11 and 40,
    // which tells the caller how much room it needs.
    EXPECT_EQ(TFL_ReadTag(f, &tag, &t, &n, small, 8), TFL_ERR_BUFFER);
    EXPECT_EQ(n, 11);
    EXPECT_STREQ(small, "0123456");
    EXPECT_EQ(TFL_ReadTag(f, &tag, &t, &n, small, 8), TFL_ERR_BUFFER);
    EXPECT_EQ(n, 40);
    EXPECT_EQ(std::string(small, 8), "AAAAAAAA");
    EXPECT_EQ(TFL_ReadTag(f, &tag, &t, &n, small, 8), 0);
    EXPECT_EQ(tag, 3);
    EXPECT_EQ(small[0], 9);
    FLR_Close(f);
}

TEST(Tfl, MemoryForms) {
    uint8_t mem[64];
    TFL_MemCursor c{mem};
    int32_t left = sizeof mem;
    int32_t v = 0x01020304;
    EXPECT_EQ(TFL_WriteMemTag(&c, &left, 1, 3, 4, &v), 0);
    EXPECT_EQ(TFL_WriteMemTag(&c, &left, 2, 5, 3, "abc"), 0);
    EXPECT_EQ(TFL_WriteMemTag(&c, &left, 3, 6, 5, "12345"), 0);
    EXPECT_EQ(TFL_WriteMemTag(&c, &left, 4, 9, 2, "zz"), 0);
    EXPECT_EQ(TFL_WriteMemTag(&c, &left, 5, 0, 0, nullptr), 0);
    // Type 7 goes into files but not into the memory form. The cursor sum below counts only the
    // five accepted tags, so a refused one must not move it.
    EXPECT_EQ(TFL_WriteMemTag(&c, &left, 6, 7, 2, "zz"), TFL_ERR_DATATYPE);
    EXPECT_EQ(TFL_WriteMemTag(&c, &left, 6, 11, 2, "zz"), TFL_ERR_DATATYPE);
    // Id and type take 2 bytes. The long adds 4; the text adds just its 3 characters; type 6 adds
    // a 2-byte count and 5 bytes; type 9 adds a 4-byte count and 2 bytes; type 0 adds nothing.
    EXPECT_EQ(c.next - mem, 6 + 5 + 9 + 8 + 2);
    EXPECT_EQ(left, 64 - 30);
    // Needs 6 + 40 bytes with 34 left, so it is refused before anything is written or counted.
    EXPECT_EQ(TFL_WriteMemTag(&c, &left, 7, 9, 40, mem), TFL_ERR_BUFFER);
    EXPECT_EQ(left, 64 - 30);
    // A text has no separate count: its type byte holds the negated length, and fd is -3.
    EXPECT_EQ(Hex(mem, 11), "010304030201" "02fd616263");

    TFL_MemCursor r{mem};
    int32_t have = 30;
    char buf[16];
    int32_t tag, type;
    struct {
        int32_t tag, type;
        std::string hex;
    } want[] = {{1, 3, "04030201"}, {2, 5, "61626300"}, {3, 6, Hex("12345", 5)}, {4, 9, "7a7a"}, {5, 0, ""}};
    // The text comes back with a NUL that was not stored, hence the 00 after its three characters.
    for (auto& w : want) {
        ASSERT_EQ(TFL_ReadMemTag(&r, &have, &tag, &type, buf, sizeof buf), 0);
        EXPECT_EQ(tag, w.tag);
        EXPECT_EQ(type, w.type);
        EXPECT_EQ(Hex(buf, w.hex.size() / 2), w.hex);
    }
    EXPECT_EQ(have, 0);
    // The end of memory is reported as a buffer error, not as the end of file that the stream form
    // gives.
    EXPECT_EQ(TFL_ReadMemTag(&r, &have, &tag, &type, buf, sizeof buf), TFL_ERR_BUFFER);

    // Counts that claim more than the buffer or the caller's room holds.
    uint8_t lying[] = {1, 6, 0xff, 0x00, 'a'};
    TFL_MemCursor l{lying};
    have = sizeof lying;
    EXPECT_EQ(TFL_ReadMemTag(&l, &have, &tag, &type, buf, sizeof buf), TFL_ERR_BUFFER);
    EXPECT_EQ(l.next, lying);
    uint8_t text[] = {1, uint8_t(-4), 'a', 'b', 'c', 'd'};
    TFL_MemCursor tc{text};
    have = sizeof text;
    // Four characters need five bytes. The refusal leaves cursor and count alone, so the next call
    // succeeds on the same tag.
    EXPECT_EQ(TFL_ReadMemTag(&tc, &have, &tag, &type, buf, 4), TFL_ERR_BUFFER); // no room for NUL
    EXPECT_EQ(TFL_ReadMemTag(&tc, &have, &tag, &type, buf, 5), 0);
    EXPECT_STREQ(buf, "abcd");
    // Since texts are marked by a negative type byte, a plain 5 is no valid type, just as in the
    // plain5 file above.
    uint8_t plain5[] = {1, 5, 0};
    TFL_MemCursor pc{plain5};
    have = 3;
    EXPECT_EQ(TFL_ReadMemTag(&pc, &have, &tag, &type, buf, 16), TFL_ERR_DATATYPE);
    // Id, type 8, a 2-byte count of 4 and four bytes of data: 8 bytes, exactly what is there.
    uint8_t packed[] = {1, 8, 4, 0, 1, 2, 3, 4};
    TFL_MemCursor kc{packed};
    have = sizeof packed;
    EXPECT_EQ(TFL_ReadMemTag(&kc, &have, &tag, &type, buf, 16), 0);
    EXPECT_EQ(type, 8);
}
