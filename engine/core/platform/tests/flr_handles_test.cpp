// Storages and open handles: access modes, positions, the read buffer, line reads, copies,
// whole-file reads and writes, sharing with another writer, object lifetimes.
#include "flr_testutil.h"

#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/clock.h"
#include "os/journal.h"
#include "vx/msg.h"

using namespace flrtest;

namespace {

// Opens a memory storage on a string that may hold zero bytes, since the length is passed along.
// The caller closes the handle.
OBJ_Object* OpenMem(const std::string& bytes, int32_t mode = FLR_READ) {
    OBJ_Object* h = nullptr;
    EXPECT_EQ(FLR_OpenMemory(bytes.data(), mode, int32_t(bytes.size()), &h), 0);
    return h;
}

// Does not record a failed open as a test failure, so it also serves the cases where a refusal is
// expected: the handle is then null and rc, when given, holds the result.
OBJ_Object* OpenPath(const std::string& name, int32_t mode, int32_t* rc = nullptr) {
    FLR_FileSpec s = Spec(name);
    OBJ_Object* h = nullptr;
    int32_t r = FLR_OpenFile(&s, mode, &h);
    if (rc) *rc = r;
    return h;
}

uint64_t StatSize(OBJ_Object* h) {
    FLR_StatusRecord st;
    EXPECT_EQ(FLR_Stat(h, &st), 0);
    return st.size;
}

// Collects lines until the reader returns null; the buffer must then hold an empty string. The
// size includes the closing zero, so a size of 4 gives pieces of at most 3 characters.
std::vector<std::string> Lines(OBJ_Object* h, int32_t size) {
    std::vector<std::string> out;
    std::vector<char> buf(static_cast<size_t>(size));
    while (FLR_GetLine(buf.data(), size, h)) out.emplace_back(buf.data());
    EXPECT_EQ(buf[0], 0);
    return out;
}

} // namespace

TEST(FlrHandles, MemoryStorage) {
    std::string hundred(100, 'x');
    OBJ_Object* h = OpenMem(hundred);
    EXPECT_EQ(FLR_GetStorageType(h), FLR_KIND_MEMORY);
    EXPECT_EQ(FLR_Seek(h, 0, nullptr, FLR_SEEK_CUR), 0);
    EXPECT_EQ(StatSize(h), 100u);
    // A handle opened for reading stands past the end without growing the data.
    EXPECT_EQ(FLR_Seek(h, 1 << 30, nullptr, FLR_SEEK_SET), 1 << 30);
    EXPECT_EQ(FLR_IsEof(h), 1);
    char c;
    EXPECT_EQ(FLR_Read(h, &c, 1), 0);
    EXPECT_EQ(StatSize(h), 100u);
    EXPECT_EQ(FLR_Seek(h, -5, nullptr, FLR_SEEK_SET), 0); // before 0 becomes 0
    FLR_Close(h);

    // Writes across chunk boundaries, and a seek past the end that grows with zeros.
    OBJ_Object* w = nullptr;
    ASSERT_EQ(FLR_OpenMemory(nullptr, FLR_READWRITE, 0, &w), 0);
    std::mt19937 rnd(5);
    std::string data;
    for (int i = 0; i < 70000; ++i) data += char(rnd());
    // The last piece is shorter: 70000 is 9 * 7001 + 6991.
    for (size_t off = 0; off < data.size(); off += 7001)
        ASSERT_EQ(FLR_Write(w, data.data() + off, int32_t(std::min<size_t>(7001, data.size() - off))),
                  int32_t(std::min<size_t>(7001, data.size() - off)));
    EXPECT_EQ(FLR_Seek(w, 31990, nullptr, FLR_SEEK_SET), 31990);
    // Overwrites bytes 31990 to 32009 in the middle of the data, which must leave the size alone.
    ASSERT_EQ(FLR_Write(w, "OVERWRITE!!!!!!!!!!!", 20), 20);
    data.replace(31990, 20, "OVERWRITE!!!!!!!!!!!");
    // This handle may write, so the byte put at 70100 fills the gap with zeros and makes the size
    // 70101.
    EXPECT_EQ(FLR_Seek(w, 100, nullptr, FLR_SEEK_END), 70100);
    ASSERT_EQ(FLR_Write(w, "E", 1), 1);
    data += std::string(100, '\0') + "E";
    EXPECT_EQ(StatSize(w), data.size());
    FLR_Seek(w, 0, nullptr, FLR_SEEK_SET);
    EXPECT_EQ(Drain(w), data);
    EXPECT_EQ(FLR_IsEof(w), 1);
    FLR_Close(w);

    // Without copy: the block becomes the storage's and is freed with it.
    void* block = RMM_AllocName(10, 1, VX_HERE);
    memcpy(block, "0123456789", 10);
    OBJ_Object* n = nullptr;
    ASSERT_EQ(FLR_OpenMemoryWithoutCopy(block, FLR_READWRITE, 10, &n), 0);
    // Writing at the end has to enlarge the adopted block from 10 to 12 bytes; the bytes at 8 and
    // 9 then join the new ones as "89AB". The test does not free the block, as closing the handle
    // does.
    FLR_Seek(n, 0, nullptr, FLR_SEEK_END);
    FLR_Write(n, "AB", 2);
    FLR_Seek(n, 8, nullptr, FLR_SEEK_SET);
    EXPECT_EQ(Drain(n), "89AB");
    FLR_Close(n);
    // A refused open leaves the block with its owner.
    void* kept = RMM_AllocName(4, 1, VX_HERE);
    EXPECT_EQ(FLR_OpenMemoryWithoutCopy(kept, 7, 4, &n), -1);
    RMM_Free(kept);
}

// A read-only handle on one block gives the block and its own position: moves either way are
// seen by the other; a handle that may write gives none.
TEST(FlrHandles, MemoryReadViewSharesTheHandlesPosition) {
    void* block = RMM_AllocName(10, 1, VX_HERE);
    memcpy(block, "0123456789", 10);
    OBJ_Object* r = nullptr;
    ASSERT_EQ(FLR_OpenMemoryWithoutCopy(block, FLR_READ, 10, &r), 0);
    uint32_t size = 0;
    uint32_t* at = nullptr;
    // Returns the start of the data and fills in its size and the address of the handle's
    // position. That address belongs to the handle, so it must not be used after the close.
    const uint8_t* bytes = FLR_MemoryReadView(r, &size, &at);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "0123456789");
    EXPECT_EQ(*at, 0u);
    FLR_Seek(r, 6, nullptr, FLR_SEEK_SET);
    EXPECT_EQ(*at, 6u);
    *at = 3;
    char two[2];
    // The position was moved to 3 through the pointer, so the read gives "34" and the handle then
    // stands at 5.
    ASSERT_EQ(FLR_Read(r, two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "34");
    EXPECT_EQ(FLR_Seek(r, 0, nullptr, FLR_SEEK_CUR), 5);
    // The size is required: without a place for it no view is given.
    EXPECT_EQ(FLR_MemoryReadView(r, nullptr, &at), nullptr);
    FLR_Close(r);

    OBJ_Object* copied = nullptr;
    ASSERT_EQ(FLR_OpenMemory("abc", FLR_READ, 3, &copied), 0);
    EXPECT_NE(FLR_MemoryReadView(copied, &size, &at), nullptr);
    EXPECT_EQ(size, 3u);
    FLR_Close(copied);
    OBJ_Object* w = nullptr;
    ASSERT_EQ(FLR_OpenMemory("abc", FLR_READWRITE, 3, &w), 0);
    EXPECT_EQ(FLR_MemoryReadView(w, &size, &at), nullptr);
    FLR_Close(w);
    EXPECT_EQ(FLR_MemoryReadView(nullptr, &size, &at), nullptr);
}

// Each row opens a file in one mode, compares the result and the starting position, then writes
// "new" and compares the file. Rows without expected contents are refused opens or read-only
// handles.
TEST(FlrHandles, AccessModes) {
    WriteBytes(Path("modes.txt"), "old contents");
    struct {
        int32_t mode;
        const char* name;
        int32_t rc;
        const char* after; // file contents after writing "new", NULL: not checked
        int64_t start;
    } cases[] = {
        {FLR_READ, "modes.txt", 0, nullptr, 0},
        {FLR_READ, "missing1.txt", -1, nullptr, 0},
        {FLR_WRITE, "modes.txt", 0, "new", 0},
        {FLR_READWRITE, "modes.txt", 0, "new contents", 0},
        {FLR_READWRITE, "made3.txt", 0, "new", 0},
        {FLR_APPEND, "modes.txt", 0, "old contentsnew", 12},
        {FLR_APPEND, "missing4.txt", -1, nullptr, 0},
        {FLR_READAPPEND, "modes.txt", 0, "old contentsnew", 12},
        {FLR_OPENREADWRITE, "made8.txt", 0, "new", 0},
        {FLR_DELETE, "modes.txt", -1, nullptr, 0},
        {FLR_CREATE, "modes.txt", 0, "new", 0},
        {FLR_TEST, "modes.txt", -1, nullptr, 0},
        {7, "modes.txt", -1, nullptr, 0},
        {0, "modes.txt", -1, nullptr, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.name);
        // Written anew for each row, because an earlier row may have emptied or extended the file.
        WriteBytes(Path("modes.txt"), "old contents");
        int32_t rc;
        OBJ_Object* h = OpenPath(c.name, c.mode, &rc);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(h != nullptr, c.rc == 0);
        if (!h) continue;
        // The appending modes start at 12, the length of "old contents"; the others start at 0,
        // which is why FLR_READWRITE turns the text into "new contents".
        EXPECT_EQ(FLR_Seek(h, 0, nullptr, FLR_SEEK_CUR), c.start);
        if (c.after) {
            EXPECT_EQ(FLR_Write(h, "new", 3), 3);
            // The close has to come before the file is read back, since written bytes need not be
            // on disk until then.
            FLR_Close(h);
            EXPECT_EQ(ReadBytes(Path(c.name)), c.after);
        } else {
            EXPECT_EQ(FLR_Write(h, "new", 3), -1); // read-only
            FLR_Close(h);
        }
    }
    // The same table for a memory storage, and mode 7 everywhere.
    OBJ_Object* stg = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    EXPECT_EQ(FLR_Open(stg, 7, &h), -1);
    // The test mode answers 1 for a memory storage and leaves the handle null, so there is nothing
    // to close.
    EXPECT_EQ(FLR_Open(stg, FLR_TEST, &h), 1);
    EXPECT_EQ(h, nullptr);
    ASSERT_EQ(FLR_Open(stg, FLR_WRITE, &h), 0);
    FLR_Write(h, "abc", 3);
    FLR_Close(h);
    ASSERT_EQ(FLR_Open(stg, FLR_APPEND, &h), 0);
    EXPECT_EQ(FLR_Seek(h, 0, nullptr, FLR_SEEK_CUR), 3);
    FLR_Close(h);
    ASSERT_EQ(FLR_Open(stg, FLR_CREATE, &h), 0);
    EXPECT_EQ(StatSize(h), 0u);
    FLR_Close(h);
    FLR_Close(stg);
    EXPECT_EQ(FLR_Open(nullptr, FLR_READ, &h), -1);
}

// Random seeks and reads through a buffered and an unbuffered handle give what python3's
// own reads give, including reads across cell ends and past the end of the file.
TEST(FlrHandles, RandomReadsMatchPython) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    // The peer writes a file of 3145728 bytes, a list of reads with offset, length asked and
    // length obtained, and the obtained bytes one after another.
    ASSERT_EQ(Peer({"randfile", Path("rand.bin"), "3145728", "10000", "11", Path("spans.txt"),
                    Path("spans.bin")}),
              0);
    std::string expected = ReadBytes(Path("spans.bin"));
    for (int32_t mode : {int32_t(FLR_READ | FLR_BUFFERED | FLR_RANDOM), int32_t(FLR_READ), int32_t(FLR_READWRITE)}) {
        SCOPED_TRACE(mode);
        OBJ_Object* h = OpenPath("rand.bin", mode);
        ASSERT_NE(h, nullptr);
        std::ifstream spans(Path("spans.txt"));
        int64_t off, n, got;
        size_t at = 0;
        // Must be as long as the longest read in the list, since that length is passed straight to
        // FLR_Read.
        std::vector<char> buf(70000);
        int mismatches = 0;
        while (spans >> off >> n >> got) {
            ASSERT_EQ(FLR_Seek(h, int32_t(off), nullptr, FLR_SEEK_SET), off);
            int32_t r = FLR_Read(h, buf.data(), int32_t(n));
            // Counts differences instead of failing at each one, which keeps a broken reader from
            // flooding the output.
            if (r != got || memcmp(buf.data(), expected.data() + at, size_t(got)) != 0) ++mismatches;
            // The position moves by the bytes obtained, not by those asked for, which matters for
            // reads that cross the end.
            EXPECT_EQ(FLR_Seek(h, 0, nullptr, FLR_SEEK_CUR), off + got);
            at += size_t(got);
        }
        EXPECT_EQ(mismatches, 0);
        // Shows that the list was used to its end; a list cut short would otherwise pass without
        // notice.
        EXPECT_EQ(at, expected.size());
        EXPECT_EQ(FLR_Seek(h, 0, nullptr, FLR_SEEK_END), 3145728);
        EXPECT_EQ(FLR_IsEof(h), 1);
        FLR_Close(h);
    }
}

TEST(FlrHandles, HandlesSeeTheirOwnWrites) {
  for (int32_t mode : {int32_t(FLR_READWRITE | FLR_BUFFERED), int32_t(FLR_READWRITE)}) {
    SCOPED_TRACE(mode);
    WriteBytes(Path("rw.bin"), std::string(40000, 'a'));
    OBJ_Object* h = OpenPath("rw.bin", mode);
    char buf[8];
    FLR_Seek(h, 20000, nullptr, FLR_SEEK_SET);
    // This first read may leave the old bytes in the handle's buffer, so the read after the write
    // shows whether the write reached them as well.
    ASSERT_EQ(FLR_Read(h, buf, 4), 4);
    FLR_Seek(h, 20000, nullptr, FLR_SEEK_SET);
    ASSERT_EQ(FLR_Write(h, "WXYZ", 4), 4);
    FLR_Seek(h, 20000, nullptr, FLR_SEEK_SET);
    ASSERT_EQ(FLR_Read(h, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "WXYZ");
    FLR_Seek(h, 0, nullptr, FLR_SEEK_END);
    FLR_Write(h, "tail", 4);
    EXPECT_EQ(StatSize(h), 40004u); // small writes gathered are on file when asked for
    char viaFd[4] = {};
    // Reads through the descriptor, past the handle's own buffer, so the bytes must really be in
    // the file and not only visible to this handle.
    EXPECT_EQ(pread(FLR_GetFileHandle(h), viaFd, 4, 20000), 4);
    EXPECT_EQ(std::string(viaFd, 4), "WXYZ");
    EXPECT_EQ(FLR_IsEof(h), 1);
    FLR_Seek(h, -4, nullptr, FLR_SEEK_END);
    // Asks for 8 bytes with 4 left: a short read is a success that returns the smaller count.
    ASSERT_EQ(FLR_Read(h, buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "tail");
    FLR_Close(h);
  }
}

TEST(FlrHandles, BytesCharactersAndPositions) {
    OBJ_Object* h = OpenMem("ab");
    EXPECT_EQ(FLR_GetByte(h), 'a');
    // Steps back one byte, so the next read gives the same 'a' again.
    EXPECT_EQ(FLR_UngetByte(h), 0);
    EXPECT_EQ(FLR_GetByte(h), 'a');
    FLR_CharRecord c{};
    EXPECT_EQ(FLR_GetChar(h, &c), 0);
    EXPECT_EQ(c.length, 1);
    EXPECT_EQ(c.bytes[0], 'b');
    // The end is told by a 16-bit value, compared after masking so that the sign of the result
    // plays no part.
    EXPECT_EQ(FLR_GetByte(h) & 0xFFFF, FLR_EOF_BYTE);
    EXPECT_EQ(FLR_GetChar(h, &c), FLR_ERR_CHAREOF);
    EXPECT_EQ(FLR_IsEof(h), 1);
    EXPECT_EQ(FLR_Seek(h, 0, nullptr, 4), -1); // bad origin
    FLR_Close(h);

    OBJ_Object* w = OpenPath("bytes.bin", FLR_WRITE);
    // Only the low byte is written and returned: 0x1FF becomes 0xFF.
    EXPECT_EQ(FLR_PutByte(w, 0x1FF), 0xFF);
    FLR_CharRecord two{2, {'x', 'y'}};
    EXPECT_EQ(FLR_PutChar(w, &two), 0);
    // The line writer adds CR LF itself, as the file contents below show.
    EXPECT_EQ(FLR_PutLine("line", w), 0);
    // Positions beyond 4 GB travel in the high half.
    int32_t high = 1;
    // The high half is read on the way in and written on the way out, so the position is 1 * 2^32
    // + 16. Nothing is written there, so the file does not grow and holds just the earlier bytes.
    EXPECT_EQ(FLR_Seek(w, 16, &high, FLR_SEEK_SET), 16);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(Seek64(w, 0, FLR_SEEK_CUR), (int64_t(1) << 32) + 16);
    FLR_Close(w);
    EXPECT_EQ(ReadBytes(Path("bytes.bin")), "\xffxyline\r\n");

    // A failed line write says so.
    OBJ_Object* r = OpenPath("bytes.bin", FLR_READ);
    EXPECT_EQ(FLR_PutLine("x", r), -1);
    EXPECT_EQ(FLR_PutByte(r, 1), -1);
    EXPECT_EQ(FLR_PutChar(r, &two), FLR_ERR_CHARWRITE);
    FLR_Close(r);
}

// The line ends CR LF, LF CR, CR and LF count as one end each, while two equal characters in a row
// make an empty line. An end at the close of the text does not add a further empty line, and an
// empty text has none.
TEST(FlrHandles, LineReads) {
    struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\n\nb", {"a", "", "b"}},
        {"a\r\rb\n", {"a", "", "b"}},
        {"a\n\rb\r\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"\r\n", {""}},
        {"", {}},
        {"no end", {"no end"}},
    };
    for (auto& c : cases) {
        WriteBytes(Path("lines.txt"), c.text);
        // The texts run through an unbuffered file, a buffered file and a memory handle, which
        // must agree.
        for (int32_t mode : {int32_t(FLR_READ), int32_t(FLR_READ | FLR_BUFFERED)}) {
            SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(mode));
            OBJ_Object* h = OpenPath("lines.txt", mode);
            EXPECT_EQ(Lines(h, 64), c.lines);
            FLR_Close(h);
        }
        OBJ_Object* m = OpenMem(c.text);
        EXPECT_EQ(Lines(m, 64), c.lines);
        FLR_Close(m);
    }

    // A long line through a short buffer loses nothing.
    OBJ_Object* h = OpenMem("0123456789\nxy");
    // Three characters fit beside the closing zero, so the ten digits arrive as 3 + 3 + 3 + 1. A
    // caller cannot tell from such a piece that its line goes on.
    EXPECT_EQ(Lines(h, 4), (std::vector<std::string>{"012", "345", "678", "9", "xy"}));
    FLR_Close(h);

    // Ctrl-Z ends the text of unbuffered handles only.
    WriteBytes(Path("ctrlz.txt"), "one\ntwo\x1a" "three\n");
    OBJ_Object* u = OpenPath("ctrlz.txt", FLR_READ);
    EXPECT_EQ(Lines(u, 64), (std::vector<std::string>{"one", "two"}));
    FLR_Close(u);
    OBJ_Object* b = OpenPath("ctrlz.txt", FLR_READ | FLR_BUFFERED);
    EXPECT_EQ(Lines(b, 64), (std::vector<std::string>{"one", "two\x1a" "three"}));
    FLR_Close(b);

    // Lines longer than a read piece and across the buffer's cells.
    std::string big, longLine(5000, 'L');
    std::vector<std::string> want;
    for (int i = 0; i < 40; ++i) {
        // The lengths grow by 97 a line up to 39 * 97 = 3783 plus the number, so line ends fall at
        // changing offsets and no line fills the 8192-byte buffer. The number in front gives away
        // a lost or repeated line.
        std::string l = std::to_string(i) + longLine.substr(0, size_t(i * 97 % 5000));
        want.push_back(l);
        big += l + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\n\r");
    }
    WriteBytes(Path("long.txt"), big);
    for (int32_t mode : {int32_t(FLR_READ), int32_t(FLR_READ | FLR_BUFFERED)}) {
        OBJ_Object* l = OpenPath("long.txt", mode);
        EXPECT_EQ(Lines(l, 8192), want) << mode;
        FLR_Close(l);
    }
}

TEST(FlrHandles, CopiesAndWholeFiles) {
    std::string data(16384, 'q');
    OBJ_Object* src = OpenMem(data);
    OBJ_Object* dst = nullptr;
    ASSERT_EQ(FLR_OpenMemory(nullptr, FLR_WRITE, 0, &dst), 0);
    // A length of -1 copies up to the end of the source; a given length has to be met in full, or
    // the copy answers -1.
    EXPECT_EQ(FLR_FileCopy(dst, src, -1), 0);
    EXPECT_EQ(StatSize(dst), 16384u);
    FLR_Seek(src, 0, nullptr, FLR_SEEK_SET);
    // Takes 10000 of the 16384 bytes, so the same request cannot be met a second time.
    EXPECT_EQ(FLR_FileCopy(dst, src, 10000), 0);
    EXPECT_EQ(FLR_FileCopy(dst, src, 10000), -1); // only 6384 left
    FLR_Close(src);
    FLR_Close(dst);

    FLR_FileSpec s = Spec("whole.bin");
    ASSERT_EQ(FLR_WriteFile(&s, "hello", 5), 0);
    void* block = nullptr;
    int32_t n = 0;
    // The block is allocated for the caller, who frees it. The count does not include the spare
    // zero bytes that let the text be used as a string.
    ASSERT_EQ(FLR_ReadFile(&s, &block, &n), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::string(static_cast<char*>(block)), "hello"); // the spare bytes are zero
    RMM_Free(block);
    FLR_FileSpec empty = Spec("empty.bin");
    ASSERT_EQ(FLR_WriteFile(&empty, nullptr, 0), 0);
    // An empty file is reported as a failure, and the block pointer is set to null rather than
    // left at the block freed above.
    EXPECT_EQ(FLR_ReadFile(&empty, &block, &n), -1);
    EXPECT_EQ(block, nullptr);
    FLR_FileSpec none = Spec("none.bin");
    EXPECT_EQ(FLR_ReadFile(&none, &block, &n), -1);
}

TEST(FlrHandles, LifetimesAndTemporaryFiles) {
    FLR_FileSpec s = Spec("temp.bin");
    // Describes a part of a file, starting at 10 and 20 long. Creating the storage does not open
    // the file; FLR_Open does that below.
    OBJ_Object* stg = FLR_CreateFileStorage(&s, 10, 20);
    FLR_SetFlags(stg, FLR_FLAG_TEMPORARY);
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_Open(stg, FLR_WRITE, &h), 0);
    // One reference belongs to the creator and one to the open handle.
    EXPECT_EQ(OBJ_GetReferenceTrace(stg, VX_HERE), 2);
    FLR_Close(stg); // the creator lets go; the handle keeps it
    EXPECT_EQ(FLR_GetOffset(h), 10);
    EXPECT_EQ(FLR_GetLength(h), 20);
    // The temporary flag sits on the storage, so the handle's own flags read 0.
    EXPECT_EQ(FLR_GetFlags(h), 0);
    FLR_Write(h, "x", 1);
    EXPECT_TRUE(access(Path("temp.bin").c_str(), F_OK) == 0);
    char name[600];
    EXPECT_STREQ(FLR_GetFullFilename(h, name), Path("temp.bin").c_str());
    // Closing the handle drops the last reference to the storage, and with it the temporary file
    // goes. While the handle was open the file had to stay.
    FLR_Close(h);
    EXPECT_FALSE(access(Path("temp.bin").c_str(), F_OK) == 0);
}

TEST(FlrHandles, SharingWithAnotherWriter) {
    WriteBytes(Path("shared.bin"), "0123456789");
    OBJ_Object* writer = OpenPath("shared.bin", FLR_READWRITE);
    ASSERT_NE(writer, nullptr);
    FLR_FileSpec s = Spec("shared.bin");
    OBJ_Object* reader = nullptr;
    ASSERT_EQ(FLR_OpenFile(&s, FLR_READ, &reader), 0);
    // The open succeeds beside the writer by sharing, and it says so in the caller's file spec as
    // well as on the handle.
    EXPECT_EQ(s.shareWrite, 1);
    EXPECT_EQ(FLR_GetShareWriteFlag(reader), 1);

    // A read past what is there does not wait for a writer of this process's own.
    os::clock::UseVirtualClock();
    // Taken just before the read: an unchanged count afterwards means the short read of 10 of 20
    // bytes returned without waiting.
    uint64_t before = os::clock::GetTickCount64();
    char buf[20];
    EXPECT_EQ(FLR_Read(reader, buf, 20), 10);
    EXPECT_EQ(os::clock::GetTickCount64(), before);

    // Another program writing the file as well: the read waits for it, but not for ever.
    const std::string ready = Path("writer_ready");
    const pid_t other = PeerStart({"hold-writer", Path("shared.bin"), ready});
    ASSERT_GT(other, 0);
    // Waits in real time, up to 1000 * 10 ms = 10 seconds, until the peer has put down its ready
    // file; before that the peer may not yet have the file open.
    for (int i = 0; i < 1000 && access(ready.c_str(), F_OK) != 0; ++i) usleep(10000);
    ASSERT_EQ(access(ready.c_str(), F_OK), 0);
    FLR_Seek(reader, 0, nullptr, FLR_SEEK_SET);
    before = os::clock::GetTickCount64();
    EXPECT_EQ(FLR_Read(reader, buf, 20), 10);
    uint64_t waited = os::clock::GetTickCount64() - before;
    // The bounds are in milliseconds of the virtual clock: the wait has to last at least 32
    // seconds and end within 120.
    EXPECT_GE(waited, 32000u);
    EXPECT_LE(waited, 120000u);
    // The peer has to be dead and collected before the next part, which counts on no other program
    // having the file open.
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);

    // Once the writer is gone, a short read ends at once with what is there.
    FLR_Seek(writer, 0, nullptr, FLR_SEEK_END);
    FLR_Write(writer, "AB", 2);
    FLR_Close(writer);
    before = os::clock::GetTickCount64();
    FLR_Seek(reader, 8, nullptr, FLR_SEEK_SET);
    // Two bytes from the old contents and the two just added, 8 to 11, are there; with the writers
    // gone the missing 16 are not waited for.
    EXPECT_EQ(FLR_Read(reader, buf, 20), 4);
    EXPECT_EQ(os::clock::GetTickCount64(), before);

    // A reader that does not share writes keeps writers away.
    OBJ_Object* lone = OpenPath("shared.bin", FLR_READ);
    int32_t rc = 0;
    // The violation is shown in a box even to a process that only logs.
    ASSERT_EQ(MSG_Login(nullptr, 0), 0);
    os::journal::Clear();
    EXPECT_EQ(OpenPath("shared.bin", FLR_WRITE, &rc), nullptr);
    EXPECT_EQ(rc, -1);
    // The refused open leaves exactly one message box in the journal, which was cleared just
    // before so that earlier boxes do not count.
    EXPECT_EQ(os::journal::Of("messagebox").size(), 1u);
    EXPECT_EQ(MSG_GetCurMode(), 0);
    // In quiet mode the same refusal gives the same result but no box, so a caller has to go by
    // the return code.
    MSG_ChangeMode(MSG_MODE_QUIET);
    os::journal::Clear();
    EXPECT_EQ(OpenPath("shared.bin", FLR_WRITE, &rc), nullptr);
    EXPECT_EQ(os::journal::Of("messagebox").size(), 0u);
    MSG_Logout();
    FLR_FileSpec held = Spec("shared.bin");
    EXPECT_EQ(FLR_FileWriteAble(&held), 0);
    // Opening for writing replaces the contents, so a refusal has to come before the file is
    // touched. The twelve bytes are still there after two refused opens.
    EXPECT_EQ(ReadBytes(Path("shared.bin")), "0123456789AB"); // not truncated
    FLR_Close(lone);
    FLR_Close(reader);
    // The same spec that was refused becomes writable once both readers are closed.
    EXPECT_EQ(FLR_FileWriteAble(&held), 1);
    OBJ_Object* w = OpenPath("shared.bin", FLR_WRITE);
    EXPECT_NE(w, nullptr);
    FLR_Close(w);
}

// A whole new content needs a new file beside the old one. Where the folder takes none, the
// write is refused and the old file stays whole, even when the writer dies before its close.
TEST(FlrHandles, AWholeWriteWhereTheFolderTakesNoNewFileKeepsTheOldFile) {
    const std::string folder = Path("locked"), file = folder + "/doc.txt";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteBytes(file, "old contents");
    // The file itself is writable for everyone and the scratch folder can be passed through, so
    // the read-only folder is the one thing that can stop the write.
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(chmod(ScratchDir().c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    for (int32_t mode : {FLR_WRITE, FLR_CREATE}) {
        SCOPED_TRACE(mode);
        // The write runs in a child process, since giving up root cannot be undone and the writer
        // has to die midway. Exit code 0 means the open was refused, 1 that it was let in, 2 that
        // the conditions could not be set up.
        pid_t pid = fork();
        if (pid == 0) {
            // Root writes any folder: the writer runs as nobody.
            if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
            // Makes sure the user now running may write the file but not the folder; without that
            // the test would prove nothing.
            if (access(file.c_str(), W_OK) != 0 || access(folder.c_str(), W_OK) == 0) _exit(2);
            FLR_FileSpec s = Spec("doc.txt", folder);
            OBJ_Object* h = nullptr;
            if (FLR_OpenFile(&s, mode, &h) != 0) _exit(0);
            FLR_Write(h, "new", 3);
            // Leaves without cleaning up, so buffers are not flushed and the handle is not closed,
            // and the parent's test state, copied by the fork, is not run down a second time.
            _exit(1); // dies before the close
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2) {
            // The permissions go back before the skip leaves the test, or the folder would stay
            // read-only.
            chmod(folder.c_str(), 0755);
            GTEST_SKIP() << "no user for whom the folder is read-only";
        }
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was let in";
        EXPECT_EQ(ReadBytes(file), "old contents");
    }
    chmod(folder.c_str(), 0755);
    chmod(ScratchDir().c_str(), 0700);
}

TEST(FlrHandles, RenameDeleteAndTests) {
    WriteBytes(Path("r1.txt"), "one");
    WriteBytes(Path("r2.txt"), "two");
    FLR_FileSpec a = Spec("r1.txt"), b = Spec("r2.txt"), c = Spec("r3.txt");
    // The target exists, so the rename is refused and both files stay as they were, which lets the
    // next rename use the same source.
    EXPECT_EQ(FLR_Rename(&a, &b), -1); // never replaces
    EXPECT_EQ(ReadBytes(Path("r2.txt")), "two");
    EXPECT_EQ(FLR_Rename(&a, &c), 0);
    EXPECT_EQ(FLR_FileExists(&a), 0);
    EXPECT_EQ(FLR_FileExists(&c), 1);
    // The source is gone after the rename above, so this one fails for want of a file.
    EXPECT_EQ(FLR_Rename(&a, &c), -1);
    EXPECT_EQ(FLR_DeleteFile(&c), 0);
    EXPECT_EQ(FLR_DeleteFile(&c), -1);

    FLR_FileSpec fresh = Spec("not-made.txt");
    EXPECT_EQ(FLR_FileWriteAble(&fresh), 1);
    EXPECT_EQ(FLR_FileExists(&fresh), 0); // asking did not create it
    FLR_FileSpec nowhere = Spec("x.txt", ScratchDir() + "/no/such/folder");
    EXPECT_EQ(FLR_FileWriteAble(&nowhere), 0);
    // An empty name refers to the folder itself, which does not count as a file.
    FLR_FileSpec dir = Spec("", ScratchDir());
    EXPECT_EQ(FLR_FileExists(&dir), 0);
}

// A memory folder: its files open for reading, exist and are listed as a disk folder's would
// be, before the disk (a folder name that is also on disk hides the disk's files); they take no
// writes and no new files; removing the folder gives the disk back.
TEST(FlrHandles, MemoryFoldersComeBeforeTheDisk) {
    const std::string disk = ScratchDir() + "/memdir";
    std::filesystem::create_directories(disk);
    WriteBytes(disk + "/ON_DISK.TXT", "disk");
    // The first folder exists in memory alone; the second is also on disk, where its file must be
    // hidden and come back later.
    for (const std::string& folder : {ScratchDir() + "/memory-only", disk}) {
        SCOPED_TRACE(folder);
        // Opens a name in the current folder and reports the result through rc, so that refused
        // opens can be compared as well.
        auto open = [&](const char* name, int32_t mode, int32_t* rc) {
            FLR_FileSpec spec = Spec(name, folder);
            OBJ_Object* h = nullptr;
            *rc = FLR_OpenFile(&spec, mode, &h);
            return h;
        };
        // A slash at the end of the folder name makes no difference: this file lands in the same
        // folder as the ones added without it.
        ASSERT_EQ(FLR_AddMemoryFile((folder + "/").c_str(), "B.TXT", "bee", 3), 0);
        ASSERT_EQ(FLR_AddMemoryFile(folder.c_str(), "a.txt", "first", 5), 0);
        ASSERT_EQ(FLR_AddMemoryFile(folder.c_str(), "a.txt", "alpha", 5), 0);  // replaces
        ASSERT_EQ(FLR_AddMemoryFile(folder.c_str(), "EMPTY.TXT", nullptr, 0), 0);
        // Names that are empty, stand for a folder or contain a separator of either kind are
        // refused, and so is an empty folder name below.
        for (const char* bad : {"", ".", "..", "x/y", "x\\y"}) EXPECT_EQ(FLR_AddMemoryFile(folder.c_str(), bad, "z", 1), -1) << bad;
        EXPECT_EQ(FLR_AddMemoryFile("", "n.txt", "z", 1), -1);

        int32_t rc = 0;
        OBJ_Object* h = open("a.txt", FLR_READ, &rc);
        ASSERT_EQ(rc, 0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Drain(h), "alpha");
        EXPECT_EQ(FLR_Seek(h, 0, nullptr, FLR_SEEK_END), 5);
        FLR_Close(h);
        // Exact names, as on the disk; no writes, no other files, the disk's hidden.
        for (const char* name : {"A.TXT", "ON_DISK.TXT", "none.txt"}) {
            EXPECT_EQ(open(name, FLR_READ, &rc), nullptr) << name;
            EXPECT_EQ(rc, -1);
        }
        for (int32_t mode : {FLR_WRITE, FLR_READWRITE, FLR_APPEND, FLR_CREATE}) {
            EXPECT_EQ(open("a.txt", mode, &rc), nullptr) << mode;
            EXPECT_EQ(rc, -1);
        }
        FLR_FileSpec a = Spec("a.txt", folder), none = Spec("none.txt", folder), onDisk = Spec("ON_DISK.TXT", folder);
        EXPECT_EQ(FLR_FileExists(&a), 1);
        EXPECT_EQ(FLR_FileExists(&none), 0);
        EXPECT_EQ(FLR_FileExists(&onDisk), 0);
        EXPECT_EQ(FLR_FileWriteAble(&a), 0);
        // No new file can be made in a memory folder, so even a free name is not writable, unlike
        // a free name in a disk folder.
        EXPECT_EQ(FLR_FileWriteAble(&none), 0);
        EXPECT_EQ(FLR_IsDir(folder.c_str()), 1);
        EXPECT_EQ(FLR_IsDir((folder + "/a.txt").c_str()), 0);

        // Listed in name order, masks ignoring case, sizes given, read-only.
        std::string mask = folder + "/*.TXT";
        // Adds a zero byte to the one that c_str supplies, so the mask ends in two zeros and a
        // reader expecting a list of strings finds its end.
        mask.push_back('\0');
        std::vector<std::string> listed;
        FLR_EnumFileList(mask.c_str(), [](FLR_FileSpec* spec, FLR_StatusRecord* find, VXLPARAM user) -> int32_t {
            reinterpret_cast<std::vector<std::string>*>(user)->push_back(std::string(spec->name) + " " + std::to_string(find->size) + " " +
                                                                        std::to_string(find->attributes));
            return 0;
        }, 0, reinterpret_cast<VXLPARAM>(&listed));
        // The order goes by character code, upper case before lower: 'B' is 66, 'E' is 69 and 'a'
        // is 97. The last number is the attribute value, 1 for read-only.
        EXPECT_EQ(listed, (std::vector<std::string>{"B.TXT 3 1", "EMPTY.TXT 0 1", "a.txt 5 1"}));

        // Removal works once; the second call finds no memory folder and answers -1, even where a
        // disk folder of that name exists.
        EXPECT_EQ(FLR_RemoveMemoryFolder(folder.c_str()), 0);
        EXPECT_EQ(FLR_RemoveMemoryFolder(folder.c_str()), -1);
        EXPECT_EQ(FLR_FileExists(&a), 0);
        // The name is a folder afterwards only where the disk has one as well.
        EXPECT_EQ(FLR_IsDir(folder.c_str()), folder == disk ? 1 : 0);
    }
    FLR_FileSpec back = Spec("ON_DISK.TXT", disk);
    EXPECT_EQ(FLR_FileExists(&back), 1);
}

// Without the OLE plug-in the OLE kinds answer the stubs' defaults.
TEST(FlrHandles, OleKindsWithoutThePlugIn) {
    // Stays null through the failed opens, which must not leave something that looks like a
    // handle.
    OBJ_Object* h = nullptr;
    EXPECT_EQ(FLR_OpenOleStorageFile(Path("none.stg").c_str(), FLR_READ, &h), -1);
    EXPECT_EQ(h, nullptr);
    FLR_FileSpec s = Spec("x.stg");
    EXPECT_EQ(FLR_IsOleStorageFile(&s), 0);
    EXPECT_EQ(FLR_CreateOleStrmStorage(nullptr, "stream"), nullptr);
    OBJ_Object* mem = nullptr;
    ASSERT_EQ(FLR_OpenMemory("x", FLR_READ, 1, &mem), 0);
    // The parent here is a plain memory handle, so the storage cannot be created and the stream
    // below cannot be opened.
    EXPECT_EQ(FLR_CreateOleStgStorage(mem, "sub"), nullptr); // the parent must be an OLE storage
    EXPECT_EQ(FLR_OpenOleStreamInStorage(mem, "s", FLR_READ, &h), -1);
    int32_t count = 0;
    char** list = nullptr;
    EXPECT_EQ(FLR_OleStorageContents(mem, &count, &list), -1);
    FLR_Close(mem);

    WriteBytes(Path("doomed.stg"), "x");
    // Creating the storage succeeds without the plug-in, because it only records the kind and the
    // path; opening it for reading is what fails.
    OBJ_Object* stg = FLR_CreateOleStgStorage(nullptr, Path("doomed.stg").c_str());
    ASSERT_NE(stg, nullptr);
    EXPECT_EQ(FLR_GetStorageType(stg), FLR_KIND_OLESTORAGE);
    EXPECT_EQ(FLR_Open(stg, FLR_TEST, &h), 0); // not a storage file
    if (h) FLR_Close(h);
    h = nullptr;
    EXPECT_EQ(FLR_Open(stg, FLR_APPEND, &h), -1);
    EXPECT_EQ(FLR_Open(stg, FLR_READ, &h), -1);
    // Deleting works on the file itself and needs no plug-in. It answers 0 with a handle that
    // still has to be closed, although the file is already gone.
    ASSERT_EQ(FLR_Open(stg, FLR_DELETE, &h), 0);
    EXPECT_NE(access(Path("doomed.stg").c_str(), F_OK), 0);
    FLR_Close(h);
    FLR_Close(stg);
}
