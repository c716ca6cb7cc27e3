// Files whose pages come from a count of their own, with none of their plug-ins present:
// a design file opens as its eight views and a drawing as its two spaces when the File
// settings ask for it; the other counts fall back to one page.
#include "doc_open_fixture.h"
#include "document/doc/doc_open_internal.h"

namespace {

using namespace docopen;

class DocFormatPagesTest : public DocOpenTest {
protected:
    OBJ_Object* Pages(int32_t format, bool* single, const std::string& bytes = "drawing bytes") {
        WriteBytes(dir_ + "/plan.bin", bytes);
        OBJ_Object* s = fileStorage(dir_, "plan.bin");
        OBJ_Object* doc = vx::doc::formatPages(nullptr, "Plan", "plan.bin", s, format, single);
        destroy(s);
        if (doc) held_.push_back(doc);
        return doc;
    }
    static std::vector<std::string> Names(OBJ_Object* doc) {
        std::vector<std::string> v;
        for (OBJ_Object* p : inMemory(doc)) v.push_back(getp<char>(p, 100));
        return v;
    }
};

TEST_F(DocFormatPagesTest, ViewsAndSpacesWhenAskedForAndOnePageOtherwise) {
    file_->dgnMultipage = 0;
    file_->dwgMultipage = 0;
    EXPECT_FALSE(vx::doc::hasFormatPages(0x281B0000));
    EXPECT_FALSE(vx::doc::hasFormatPages(0x28250000));
    file_->dgnMultipage = 1;
    file_->dwgMultipage = 1;
    ASSERT_TRUE(vx::doc::hasFormatPages(0x281B0000));

    bool single = true;
    OBJ_Object* dgn = Pages(0x281B0000, &single);
    ASSERT_NE(dgn, nullptr);
    EXPECT_FALSE(single);
    EXPECT_EQ(get(dgn, 132), 0x281B0000);
    std::vector<OBJ_Object*> views = inMemory(dgn);
    ASSERT_EQ(views.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Names(dgn)[size_t(i)], "Plan" + Suffix(i + 1, 1098));
        EXPECT_EQ(get(views[size_t(i)], 146), i);
        EXPECT_EQ(get(views[size_t(i)], 144), DOC_ON_FILE);
        // Each view builds its layer from the design's format, not from a component list.
        EXPECT_EQ(get(views[size_t(i)], 132), 0x281B0000);
        EXPECT_EQ(get(views[size_t(i)], 133), 0x281B0000);
    }

    // The drawing library absent: tile mode 0, paper space first.
    OBJ_Object* dwg = Pages(0x28250000, &single);
    ASSERT_NE(dwg, nullptr);
    EXPECT_EQ(Names(dwg), (std::vector<std::string>{"Plan - Paperspace ", "Plan - Modelspace "}));
    EXPECT_EQ(get(inMemory(dwg)[0], 146), 1);
    EXPECT_EQ(get(inMemory(dwg)[1], 132), 0x28250000);

    for (int32_t format : {0x24080000, 0x28240000, 0x281D0000}) {
        SCOPED_TRACE(format);
        single = false;
        EXPECT_EQ(Pages(format, &single, "(DWF V06.00)and more"), nullptr);
        EXPECT_TRUE(single) << "no plug-in to count the pages";
    }
    // The drawing library is there but names no layout of this file: nothing opens, and the
    // file is not taken for a one-page drawing either.
    single = true;
    EXPECT_EQ(Pages(0x28260000, &single, "(DWF V06.00)and more"), nullptr);
    EXPECT_FALSE(single);
}

TEST_F(DocFormatPagesTest, FilesOpenedThroughAnotherNeedTheirPlugIns) {
    WriteBytes(dir_ + "/plan.bin", "bytes of the file");
    OBJ_Object* s = fileStorage(dir_, "plan.bin");
    // The hub's conversions and the ticket's segments answer that nothing was made.
    for (int32_t format : {0x32060000, 0x321C0000, 0x28290000}) {
        SCOPED_TRACE(format);
        EXPECT_TRUE(vx::doc::opensThroughAnother(format));
        EXPECT_EQ(vx::doc::openThroughAnother(nullptr, nullptr, "plan.bin", s, format, 0), nullptr);
    }
    // A file the hub's DS2 reader finds no DS2 document in opens nothing.
    EXPECT_EQ(vx::doc::openThroughAnother(nullptr, nullptr, "plan.bin", s, 0x8060000, 0), nullptr);
    destroy(s);
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(dir_)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"appdata", "docs", "engine", "plan.bin", "windows"}));
}

} // namespace
