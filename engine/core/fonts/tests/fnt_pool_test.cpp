// The pool's two files: the description file exported and imported, and the database
// saved and read back lazily.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "fnt_pool_testutil.h"
#include "testsupport/temp_folders.h"
#include "vx/tfl.h"

using namespace fnttest;

namespace {

// Tests a font pool against its two files, the description text and the tagged database. Every
// pool opens the same database path, so a pool made after a save reads what the earlier one wrote,
// and comparing two dumps proves a round trip. The pools stay alive together until TearDown
// destroys them, while the temporary folder still exists. Several tests read or patch the file's
// bytes themselves instead of trusting the library's own reader.
class Pool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folders_.Make("fntpool"));
        dir_ = folders_.dir() + "/docs";
        db_ = Spec(dir_ + "/fonts.fdb");
    }
    // The fixture keeps ownership; a test must not destroy the pool itself.
    FontPool* Make() {
        FontPool* p = FNT_PoolCreate(&db_);
        pools_.push_back(p);
        return p;
    }
    void TearDown() override {
        for (FontPool* p : pools_) FNT_PoolDestroy(p);
    }
    // The fonts land in rows 0 and 1, and the tests use those numbers directly.
    FontPool* TwoFonts() {
        FontPool* p = Make();
        EXPECT_EQ(AddFont(p, "Test Sans (BOLD)", SansStream()), 0);
        EXPECT_EQ(AddFont(p, "Mono Fixed", MonoStream()), 1);
        return p;
    }
    // Writes over the same file each time, so an import sees just the text passed to it.
    int32_t Import(FontPool* p, const std::string& text) {
        std::string file = dir_ + "/in.fdi";
        WriteAll(file, text);
        FLR_FileSpec s = Spec(file);
        return FNT_PoolImportFont(p, &s);
    }
    vxtest::TempFolders folders_;
    std::string dir_;
    FLR_FileSpec db_;
    std::vector<FontPool*> pools_;
};

TEST_F(Pool, DescriptionFileMatchesTheGoldenTextAndReadsBackToTheSameRows) {
    FontPool* p = TwoFonts();
    std::string out = dir_ + "/out.fdi";
    FLR_FileSpec s = Spec(out);
    // Row -1 exports all rows; a number exports that row alone, and one past the end fails.
    ASSERT_EQ(FNT_PoolExportFont(p, -1, &s), 0);
    std::string golden = ReadAll(std::string(VX_TEST_SOURCE_DIR) + "/data/two_fonts.fdi");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ReadAll(out), golden);

    FontPool* q = Make();
    ASSERT_EQ(FNT_PoolImportFont(q, &s), 0);
    // The dump covers names, styles, sizes and widths, so equal text means the description file
    // lost none of them.
    EXPECT_EQ(Dump(q), Dump(p));
    // One row alone.
    ASSERT_EQ(FNT_PoolExportFont(p, 1, &s), 0);
    std::string one = ReadAll(out);
    EXPECT_NE(one.find("  FONT NAME: Mono Fixed\r\n"), std::string::npos);
    EXPECT_EQ(one.find("Test Sans"), std::string::npos);
    EXPECT_EQ(FNT_PoolExportFont(p, 7, &s), -1);
}

TEST_F(Pool, ImportIgnoresRepeatsAndBoundsSizes) {
    FontPool* p = Make();
    std::string block =
        "  FONT NAME: Gamma\r\n> NUMBER OF SIZES: 1\r\n>      HEIGHT: 10\r\n> FONT TYPE: Dgn\r\n"
        "> START PANOSE INFO:\r\n>      CHARACTER SET: OEM_CHARSET\r\n>      LETTER ROUNDING: 263\r\n"
        "  END OF FONT\r\n";
    // The same name again in the same file. If this block counted, the height would be 99 and the
    // kind would change.
    std::string again = "  FONT NAME: Gamma\n> FONT TYPE: Hershey\n>      HEIGHT: 99\n  END OF FONT\n";
    ASSERT_EQ(Import(p, block + again), 0);
    int32_t row = FindName(PoolNames(p), "Gamma");
    ASSERT_GE(row, 0);
    // The reference is held across the second import, which adds no row because Gamma exists. The
    // import of Delta, which adds one and might move the rows, comes after its last use.
    const FontInfoRow& r = PoolInfo(p)->rows[row];
    EXPECT_EQ(r.data.kind, 5);
    EXPECT_EQ(r.data.charset, 255);
    EXPECT_EQ(r.sizes[0].height, 10);
    // Nine match bytes; the letter rounding is the one at index 7. 263 is 256 + 7, so 7 remains.
    uint8_t m[9];
    ASSERT_EQ(MatchTblQueryInfo(PoolMatch(p), row, m), 0);
    EXPECT_EQ(m[7], 7);  // the low byte

    // A second file may change the row; sizes grow to the size number, at most fifteen.
    ASSERT_EQ(Import(p, "FONT NAME: Gamma\r\n> SIZE NO: 3\r\n>      ASCENT: 5\r\n> SIZE NO: 16\r\n"
                        ">      ASCENT: 77\r\n> FONT TYPE: nothing\r\nEND OF FONT\r\n"),
              0);
    // Size 3 stretches the list from one to three, and size 16 is dropped along with its ascent.
    // The first size keeps its height of 10 and the skipped second one is all zeros.
    EXPECT_EQ(r.data.sizeCount, 3);
    EXPECT_EQ(r.sizes[0].height, 10);
    EXPECT_EQ(r.sizes[1].height, 0);
    EXPECT_EQ(r.sizes[2].ascent, 5);
    // An unknown type name overwrites the earlier kind with 255 instead of leaving it alone.
    EXPECT_EQ(r.data.kind, 255);
    ASSERT_EQ(Import(p, "  FONT NAME: Delta\n> NUMBER OF SIZES: 40\n> SIZE NO: 15\n>      HEIGHT: 3\n"
                        "  END OF FONT\n"),
              0);
    const FontInfoRow& d = PoolInfo(p)->rows[FindName(PoolNames(p), "Delta")];
    // The 40 asked for is cut to 15, and size number 15 is the last entry, index 14.
    EXPECT_EQ(d.data.sizeCount, 15);
    EXPECT_EQ(d.sizes[14].height, 3);
    // A block that names no character set gets 1.
    EXPECT_EQ(d.data.charset, 1);
}

TEST_F(Pool, ImportedGroupsSplitAndTrim) {
    // A later group wins over an earlier one. Fixed 11..11 splits 10..12 into 10..10 and 12..12; a
    // group from 18 on trims 10..20 to 10..17; 5..30 swallows 10..12 whole. Within a group the
    // first width for a character stays, so 12 keeps 3 and not 9, and characters with no width
    // read 0. Narrower limits inside an open group leave it 10..14 and keep width 4 at 13. Limits
    // in the wrong order give no group.
    struct Case {
        const char* groups;  // the lines after a size
        const char* dump;    // the groups as Dump writes them
    } cases[] = {
        {"> PROPORTIONAL WIDTH GROUP:\n> FIRST CHARACTER: 10\n> LAST CHARACTER: 12\n"
         "> WIDTH: 10 1\n> WIDTH: 11 2\n> WIDTH: 12 3\n> WIDTH: 12 9\n"
         "> FIXED WIDTH GROUP:\n> FIRST CHARACTER: 11\n> LAST CHARACTER: 11\n> WIDTH: 7\n",
         "   prop 10..10: 1\n   fixed 11..11: 7\n   prop 12..12: 3\n"},
        {"> FIXED WIDTH GROUP:\n> FIRST CHARACTER: 10\n> LAST CHARACTER: 20\n> WIDTH: 5\n"
         "> PROPORTIONAL WIDTH GROUP:\n> FIRST CHARACTER: 18\n> LAST CHARACTER: 25\n> WIDTH: 25 8\n",
         "   fixed 10..17: 5 5 5 5 5 5 5 5\n   prop 18..25: 0 0 0 0 0 0 0 8\n"},
        {"> FIXED WIDTH GROUP:\n> FIRST CHARACTER: 10\n> LAST CHARACTER: 12\n> WIDTH: 5\n"
         "> FIXED WIDTH GROUP:\n> FIRST CHARACTER: 5\n> LAST CHARACTER: 30\n> WIDTH: 6\n",
         "   fixed 5..30: 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6\n"},
        {"> PROPORTIONAL WIDTH GROUP:\n> FIRST CHARACTER: 10\n> LAST CHARACTER: 14\n> WIDTH: 13 4\n"
         "> FIRST CHARACTER: 12\n> LAST CHARACTER: 13\n> WIDTH: 12 2\n",
         "   prop 10..14: 0 0 2 4 0\n"},
        {"> PROPORTIONAL WIDTH GROUP:\n> FIRST CHARACTER: 20\n> LAST CHARACTER: 10\n> WIDTH: 15 4\n", ""},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string name = "G" + std::to_string(i++);
        FontPool* p = Make();
        ASSERT_EQ(Import(p, "FONT NAME: " + name + "\n> NUMBER OF SIZES: 1\n" + c.groups + "END OF FONT\n"), 0);
        std::string d = Dump(p);
        size_t at = d.find("  size ");
        ASSERT_NE(at, std::string::npos) << d;
        // Skips the rest of the size line, so that just the group lines are compared.
        at = d.find('\n', at) + 1;
        EXPECT_EQ(d.substr(at), c.groups ? c.dump : "") << name;
    }
}

// Tags of a database file in file order: number, type and where the data start.
struct Tag {
    int32_t tag, type, at, length;
};

std::vector<Tag> Walk(const std::string& bytes) {
    std::vector<Tag> tags;
    size_t p = TFL_HEADER_SIZE;
    while (p + 2 <= bytes.size()) {
        // Both bytes are read as signed, because a negative type is a text whose length is the
        // type negated: 0xF8 is -8, the eight characters of "TS Heavy".
        int32_t tag = int8_t(bytes[p]), type = int8_t(bytes[p + 1]);
        size_t at = p + 2, n = 0;
        if (type < 0) n = size_t(-type), type = TFL_TEXT;
        else if (type == 1) n = 1;
        else if (type == 2) n = 2;
        else if (type == 3 || type == 4) n = 4;
        else if (type >= 6 && type <= 8) n = uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8, at += 2;
        tags.push_back({tag, type, int32_t(at), int32_t(n)});
        // Types with no data leave n at 0, and the walk still moves on by the two bytes of the
        // tag.
        p = at + n;
    }
    return tags;
}

TEST_F(Pool, DatabaseSavedAndReadBackLazily) {
    FontPool* p = TwoFonts();
    // One width of 300 makes the whole group 16-bit; the second size's group stays bytes.
    ASSERT_EQ(FNT_PoolSave(p), 0);
    std::string bytes = ReadAll(dir_ + "/fonts.fdb");
    ASSERT_GT(bytes.size(), 7u);
    EXPECT_EQ(bytes.substr(0, 7), std::string("|>$$'!\x01", 7));
    std::vector<int32_t> widthTags;
    // Tag and type are packed into one number: tag 80 with type 7 becomes 807.
    for (const Tag& t : Walk(bytes))
        if (t.tag == 80 || t.tag == 82) widthTags.push_back(t.tag * 10 + t.type);
    // Sans: 16-bit widths, fixed width, byte widths; Mono: fixed width.
    EXPECT_EQ(widthTags, (std::vector<int32_t>{807, 802, 826, 802}));

    FontPool* q = Make();
    int32_t row = FindName(PoolNames(q), "Mono Fixed");
    ASSERT_EQ(row, 1);
    // Has to be checked before the dump, which loads each row it prints. The name search above
    // doesn't need the row's data.
    EXPECT_FALSE(PoolInfo(q)->rows[1].flags & kRowLoaded);  // rows wait until used
    EXPECT_EQ(Dump(q), Dump(p));
    EXPECT_TRUE(PoolInfo(q)->rows[1].flags & kRowLoaded);

    // A second save appends the changed row only and replaces index and sections.
    ASSERT_EQ(AddFont(q, "Third", MonoStream()), 2);
    ASSERT_EQ(FNT_PoolSave(q), 0);
    FontPool* r = Make();
    // r reads rows written by two different saves, so the replaced index must still point to the
    // old ones.
    EXPECT_EQ(Dump(r), Dump(q));
    EXPECT_EQ(FNT_PoolSave(Make()), 0);  // a pool never loaded writes nothing
}

TEST_F(Pool, NameAndMatchSectionsReadByAnIndependentWalker) {
    // The walker is a separate program, so an error shared by the pool's writer and reader can't
    // hide.
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
    FontPool* p = TwoFonts();
    ASSERT_EQ(AddAlias(PoolNames(p), 1, "Mono (Italic)"), 0);
    ASSERT_EQ(FNT_PoolSave(p), 0);
    std::string script = dir_ + "/walk.py";
    // The script reads the head from byte 7 up to tag 2, takes the offsets stored under tags 1 and
    // 3, and walks the name section up to tag 14 and the match section up to tag 15. A failed
    // assert ends it with a nonzero status.
    WriteAll(script,
             "import struct, sys\n"
             "b = open(sys.argv[1], 'rb').read()\n"
             "assert b[:5] == b'|>$$\\x27'\n"
             "def tags(p, end):\n"
             "    out = []\n"
             "    while True:\n"
             "        tag, typ = struct.unpack_from('<bb', b, p); p += 2\n"
             "        if typ < 0: n = -typ; v = b[p:p+n].decode('latin-1')\n"
             "        elif typ == 0: n = 0; v = ''\n"
             "        elif typ in (1, 2, 3, 4): n = {1: 1, 2: 2, 3: 4, 4: 4}[typ]; v = int.from_bytes(b[p:p+n], 'little', signed=True)\n"
             "        else: n = struct.unpack_from('<H', b, p)[0]; p += 2; v = b[p:p+n].hex()\n"
             "        p += n\n"
             "        out.append('%d=%s' % (tag, v))\n"
             "        if tag == end: return out\n"
             "head = tags(7, 2)\n"
             "off = dict((int(t.split('=')[0]), t.split('=')[1]) for t in head)\n"
             "print(' '.join(head[:1]))\n"
             "print(' '.join(tags(int(off[1]), 14)))\n"
             "print(' '.join(tags(int(off[3]), 15)))\n");
    std::string out = dir_ + "/walk.txt";
    ASSERT_EQ(system(("/usr/bin/python3 " + script + " " + dir_ + "/fonts.fdb > " + out).c_str()), 0);
    // The first line is the head's first tag. In the name section each row's aliases, tag 81,
    // follow its row number. Mono Fixed was given no match bytes and so is stored with nine zeros.
    EXPECT_EQ(ReadAll(out),
              "50=2\n"
              "56=Test Sans 57=700 58=0 51=0 81=TS Heavy 56=Mono Fixed 57=400 51=1 81=Mono (Italic) 14=\n"
              "52=010203040506070809 51=0 52=000000000000000000 51=1 15=\n");
}

TEST_F(Pool, StoredCharsetsPastAByteAreMapped) {
    FontPool* p = TwoFonts();
    ASSERT_EQ(FNT_PoolSave(p), 0);
    std::string bytes = ReadAll(dir_ + "/fonts.fdb");
    std::vector<int32_t> sets;
    for (const Tag& t : Walk(bytes))
        if (t.tag == 53) sets.push_back(t.at);
    ASSERT_EQ(sets.size(), 2u);
    // Patched in place, low byte first: 348 is 0x15C and becomes 5C 01. The length of the file
    // doesn't change, so the stored offsets stay valid.
    bytes[size_t(sets[0])] = char(348 & 0xFF), bytes[size_t(sets[0]) + 1] = char(348 >> 8);
    bytes[size_t(sets[1])] = char(500 & 0xFF), bytes[size_t(sets[1]) + 1] = char(500 >> 8);
    bytes[5] = '0';  // the tagged-file table's character for the type reads as well
    WriteAll(dir_ + "/fonts.fdb", bytes);
    // The pool is made after the file is rewritten, and the rows are loaded by hand because their
    // data waits until used.
    FontPool* q = Make();
    ASSERT_EQ(EnsureRowLoaded(PoolInfo(q), 0), 0);
    ASSERT_EQ(EnsureRowLoaded(PoolInfo(q), 1), 0);
    EXPECT_EQ(PoolInfo(q)->rows[0].data.charset, 128);
    EXPECT_EQ(PoolInfo(q)->rows[1].data.charset, 244);
}

TEST_F(Pool, ASaveCutShortLeavesTheOldFile) {
    FontPool* p = TwoFonts();
    ASSERT_EQ(FNT_PoolSave(p), 0);
    std::string before = dir_ + "/before.fdb";
    WriteAll(before, ReadAll(dir_ + "/fonts.fdb"));
    off_t size = off_t(ReadAll(before).size());
    // The extra rows exist in memory alone at this point. They make the next save need far more
    // than the 64 bytes of room the limit leaves.
    for (int i = 0; i < 40; ++i) AddFont(p, ("Extra " + std::to_string(i)).c_str(), SansStream());
    // The size limit holds for a whole process, so the failing save runs in a child and the test
    // itself can go on writing files.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Past the limit the system sends SIGXFSZ, which would kill the child; ignored, it lets
        // the write return an error for the save to handle.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{rlim_t(size + 64), rlim_t(size + 64)};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Leaves without running destructors or exit handlers, which would act on the folder and
        // test state shared with the parent. Status 0 means the save reported its failure.
        _exit(FNT_PoolSave(p) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Byte for byte the same, so the cut save didn't even append to the old file.
    EXPECT_EQ(system(("cmp -s " + before + " " + dir_ + "/fonts.fdb").c_str()), 0);
    FontPool* q = Make();
    EXPECT_EQ(FindName(PoolNames(q), "Mono Fixed"), 1);
    EXPECT_EQ(FindName(PoolNames(q), "Extra 3"), -1);
    // Loading the row shows that the index still leads to usable data, not just that the name is
    // there.
    EXPECT_EQ(EnsureRowLoaded(PoolInfo(q), 1), 0);
}

} // namespace
