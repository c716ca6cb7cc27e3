// The directory cache over a made directory: blocks, field layout and the fetch rules.
#include <gtest/gtest.h>

#include "getlib.h"
#include "utillib.h"
#include "vx/flr.h"

#include <cstdio>
#include <string>

namespace {

// Pads or cuts the text to 72 columns, then adds the section letter and a seven-digit sequence, so
// a record is 80 columns and a newline.
std::string DirRec(std::string text, char letter, int seq) {
    text.resize(72, ' ');
    char tail[16];
    std::snprintf(tail, sizeof tail, "%c%7d", letter, seq);
    return text + tail + "\n";
}

// Entries of type 116 numbered by their level; the first has a status of 00010001 and a
// blank colour, every other a colour of 3.
std::string Directory(int entries) {
    std::string s = DirRec("directory", 'S', 1) + DirRec("1H,,1H;,,,,,,,,,,,1.0,2,2HMM;", 'G', 1);
    char b[96];
    for (int i = 0; i < entries; i++) {
        // Nine fields of eight columns fill the 72. Entry i owns sequences 2i+1 and 2i+2, so level
        // 2000 sits at 4001.
        std::snprintf(b, sizeof b, "%8d%8d%8d%8d%8d%8d%8d%8d%s", 116, 1, 0, 1, i, 0, 0, 0,
                      i == 0 ? "00010001" : "01000200");
        s += DirRec(b, 'D', 2 * i + 1);
        // The blank colour keeps its eight columns, or the fields after it would shift left.
        if (i == 0) std::snprintf(b, sizeof b, "%8d%8d%8s%8d%8d", 116, 2, "", 1, 0);
        else std::snprintf(b, sizeof b, "%8d%8d%8d%8d%8d%24s%8d", 116, 2, 3, 1, 4, "", 7);
        s += DirRec(b, 'D', 2 * i + 2);
    }
    s += DirRec("116,1.,2.,3.,0;", 'P', 1);
    // The closing record counts the lines of each section; an entry takes two D lines.
    std::snprintf(b, sizeof b, "S%7dG%7dD%7dP%7d", 1, 1, 2 * entries, 1);
    return s + DirRec(b, 'T', 1);
}

// Reads the sections only; each test builds the directory itself. bytes outlives the handle opened
// on it, since members are destroyed after the destructor body.
struct DirectoryRead {
    OBJ_Object* h = nullptr;
    int32_t last = 0;
    std::string bytes;
    explicit DirectoryRead(int entries) : bytes(Directory(entries)) {
        FLR_OpenMemory(bytes.data(), FLR_READ | FLR_RANDOM, int32_t(bytes.size()), &h);
        last = utl_ReadSections(h);
    }
    ~DirectoryRead() {
        gtl_FreeDirectory(last);
        utl_EndRead();
        FLR_Close(h);
    }
};

TEST(IgesDirectory, BlocksFieldsAndFetches) {
    DirectoryRead r(2001);
    ASSERT_EQ(r.last, 4001);
    ASSERT_EQ(gtl_BuildDirectory(r.last), 0);
    int blocks = 0;
    for (const IgesDirBlock* b = gtl_Head(); b; b = b->Next, blocks++) EXPECT_EQ(b->Number, blocks);
    EXPECT_EQ(blocks, 3);
    // 2001 entries at 1000 a block leave one in the third, with a null slot after it.
    const IgesDirBlock* third = gtl_Head()->Next->Next;
    ASSERT_NE(third->Entries[0], nullptr);
    EXPECT_EQ(third->Entries[0]->Sequence, 4001);
    EXPECT_EQ(third->Entries[1], nullptr);

    IgesEntity e{};
    gtl_FetchEntry(1, &e);
    EXPECT_EQ(e.Type, 116);
    // The status splits into digit pairs: 00 01 00 01 gives 0, 1, 0, 1 in the order checked here.
    EXPECT_EQ(e.BlankStatus, 0);
    EXPECT_EQ(e.Subordinate, 1);
    EXPECT_EQ(e.UseFlag, 0);
    EXPECT_EQ(e.Hierarchy, 1);
    EXPECT_EQ(e.Color, 0);
    EXPECT_EQ(e.ParamLineCount, 1);

    gtl_FetchEntry(4002, &e);  // even: the entry of 4001
    EXPECT_EQ(e.Sequence, 4001);
    EXPECT_EQ(e.Level, 2000);
    EXPECT_EQ(e.Color, 3);
    EXPECT_EQ(e.Form, 4);
    EXPECT_EQ(e.Subscript, 7);
    EXPECT_EQ(e.BlankStatus, 1);
    EXPECT_EQ(e.Subordinate, 0);
    EXPECT_EQ(e.UseFlag, 2);

    // Sequence 0 clears the type left by the fetch before, while one out of range leaves the
    // record untouched.
    gtl_FetchEntry(0, &e);
    EXPECT_EQ(e.Type, 0);
    for (int32_t beyond : {4003, 999999, -5}) {
        e.Type = 77;
        gtl_FetchEntry(beyond, &e);
        EXPECT_EQ(e.Type, 77) << beyond;
    }

    // The mark changes the cached entry: its use flag goes from 2 to 1 and stays so after the mark
    // is cleared. Entry 5, first fetched without it, keeps structure 0.
    gtl_SetAnnotationMark(1);
    gtl_FetchEntry(3, &e);
    gtl_SetAnnotationMark(0);
    gtl_FetchEntry(3, &e);
    EXPECT_EQ(e.UseFlag, 1);
    EXPECT_EQ(e.Structure, 999);
    gtl_FetchEntry(5, &e);
    EXPECT_EQ(e.Structure, 0);
}

TEST(IgesDirectory, EmptyDirectoryFetchesNothing) {
    DirectoryRead r(1);
    ASSERT_EQ(r.last, 1);
    // Built with 0 although the file holds one entry, so there is no block to fetch from.
    ASSERT_EQ(gtl_BuildDirectory(0), 0);
    EXPECT_EQ(gtl_Head(), nullptr);
    IgesEntity e{};
    e.Type = 5;
    gtl_FetchEntry(1, &e);
    EXPECT_EQ(e.Type, 5);
}

}  // namespace
