// Component list files: a "das" save writes each page's layers, a page list per page and
// the root list, as a python3 reader of the tag encoding sees them; a layer outside the
// list's folder stops the save before anything is written.
#include "save_fixture.h"

namespace {

using namespace savetest;

class ListTest : public SaveTest {
protected:
    // The document saved as component files in the test folder: page lists p<n>.clf, the
    // raster layers as G4 TIFFs, the edit layers through the vector hub.
    OBJ_Object* ListDocument(std::vector<Page>& pages) {
        OBJ_Object* doc = Document(pages);
        if (!doc) return nullptr;
        Target(doc, "book.das", 0x1050000);
        for (size_t i = 0; i < pages.size(); ++i) {
            Target(pages[i].page, "p" + std::to_string(i + 1) + ".clf", 0x10F0000);
            for (size_t k = 0; k < pages[i].layers.size(); ++k) {
                OBJ_Object* l = pages[i].layers[k];
                bool raster = get(l, 106) == DOC_LAYER_RASTER;
                Target(l, "l" + std::to_string(i + 1) + std::to_string(k) + (raster ? ".tif" : ".vx"),
                       raster ? 0x0304 : 0x08050000);
                if (!raster) set(l, 132, 0x08050000);
                DOC_Set(l, DOC_SET_MODIFIED, 0, 0);
            }
        }
        return doc;
    }
    std::vector<std::string> Dump(const std::string& name) {
        int status = -1;
        std::string out = Peer({"/usr/bin/python3", VX_TEST_SOURCE_DIR "/tag_dump.py", Out(name)}, &status);
        EXPECT_EQ(status, 0) << out;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(ListTest, DasSaveWritesRootAndPageListsAsSpecifiedTags) {
    REQUIRE_PEER("/usr/bin/python3");
    std::vector<Page> pages;
    OBJ_Object* doc = ListDocument(pages);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
    EXPECT_TRUE(Temporaries().empty());

    std::vector<std::string> root = Dump("book.das");
    ASSERT_GE(root.size(), 3u);
    EXPECT_EQ(root[0], "header M 1");
    EXPECT_EQ(root[1].substr(0, 7), "1 text ");
    std::vector<std::string> expected = {"3"};
    for (int i = 1; i <= 3; ++i) {
        std::string title = getp<char>(pages[size_t(i - 1)].page, 100);
        expected.push_back("1 text " + std::to_string(title.size()) + " " + title);
        expected.push_back("5 text 6 p" + std::to_string(i) + ".clf");
        expected.push_back("16 " + std::to_string(get(pages[size_t(i - 1)].page, 146)));
        expected.push_back("2 11");
    }
    expected.push_back("4");
    expected.push_back("0");
    EXPECT_EQ(std::vector<std::string>(root.begin() + 2, root.end()), expected);

    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const Page& p = pages[size_t(i - 1)];
        std::vector<std::string> list = Dump("p" + std::to_string(i) + ".clf");
        ASSERT_GT(list.size(), 20u);
        EXPECT_EQ(list[0], "header D 3");
        EXPECT_EQ(list[1].substr(0, 10), "1 text 80 ");
        std::vector<std::string> numbers;
        for (size_t k = 2; k < list.size(); ++k) numbers.push_back(list[k].substr(0, list[k].find(' ')));
        std::vector<std::string> want = {"6", "20", "21", "13", "22", "26", "27", "28", "10", "10", "10", "10",
                                         "15", "3", "16", "77"};
        for (size_t k = 0; k < p.layers.size(); ++k)
            for (const char* t : {"1", "5", "8", "15", "29", "28", "18", "19"}) want.push_back(t);
        want.push_back("4");
        want.push_back("0");
        EXPECT_EQ(numbers, want);
        std::string kinds;
        for (const std::string& line : list)
            if (line.rfind("8 ", 0) == 0) kinds += line.substr(2) + ",";
        EXPECT_EQ(kinds, p.layers.size() == 2 ? "1,2," : "1,");
        EXPECT_NE(std::find(list.begin(), list.end(), "5 text 7 l" + std::to_string(i) + "0.tif"), list.end());
        EXPECT_TRUE(std::filesystem::exists(Out("l" + std::to_string(i) + "0.tif")));
    }

    // The root list opens again as the same tree: three pages with their layers, named as
    // saved, each raster layer holding its page's pixels.
    {
        OBJ_Object* s = Storage("book.das");
        OBJ_Object* again = DOC_CreateDocumentObj(nullptr, nullptr, s, 0);
        destroy(s);
        ASSERT_NE(again, nullptr);
        held_.push_back(again);
        std::vector<OBJ_Object*> read = children(again);
        ASSERT_EQ(read.size(), pages.size());
        for (size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_STREQ(getp<char>(read[i], 100), getp<char>(pages[i].page, 100));
            ASSERT_EQ(DOC_LoadAllData(read[i]), 0);
            EXPECT_EQ(children(read[i]).size(), pages[i].layers.size());
            OBJ_Object* l = OBJ_GetFirstChildTrace(read[i], VX_HERE);
            ASSERT_EQ(get(l, 106), DOC_LAYER_RASTER);
            ASSERT_EQ(ELS_Func(l, ELS_LOAD_FULL_RASTER, 0, 0), 0);
            EXPECT_TRUE(CleanRows(StoreRows(getp<OBJ_Object>(l, 121), pages[i].width, pages[i].length), pages[i].width) ==
                        pages[i].rows);
        }
    }

    // A page list opens as one page named by the id it carries; named like a document
    // list, it is saved as one.
    std::filesystem::copy_file(Out("p1.clf"), Out("p1.das"));
    std::filesystem::copy_file(Out("p1.clf"), Out("p1.v2.das"));
    struct Case {
        const char* file;
        int32_t saveFormat;
    } cases[] = {{"p1.clf", 0x10F0000}, {"p1.das", 0x1050000}, {"p1.v2.das", 0x10F0000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        OBJ_Object* s = Storage(c.file);
        OBJ_Object* opened = DOC_CreateDocumentObj(nullptr, nullptr, s, 0);
        destroy(s);
        ASSERT_NE(opened, nullptr);
        held_.push_back(opened);
        EXPECT_EQ(vx::doc::typeOf(opened), OBJ_TYPE_PAGE);
        EXPECT_EQ(get(opened, 132), 0x10F0000);
        EXPECT_EQ(get(opened, 133), c.saveFormat);
        EXPECT_STREQ(getp<char>(opened, 100), getp<char>(pages[0].page, 100));
    }
}

// A document list without pages, as the engine writes it, opens again as a document
// without pages, named as saved.
TEST_F(ListTest, AnEmptyDocumentListReadsBack) {
    std::vector<Page> pages;
    OBJ_Object* doc = ListDocument(pages);
    ASSERT_NE(doc, nullptr);
    // First a page without layers: its page list reads back as a page without layers.
    for (OBJ_Object* l : children(pages[0].page)) OBJ_DestroyObjectTrace(l, VX_HERE);
    ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
    {
        OBJ_Object* s = Storage("p1.clf");
        OBJ_Object* page = DOC_CreateDocumentObj(nullptr, nullptr, s, 0);
        destroy(s);
        ASSERT_NE(page, nullptr) << "the page list the engine wrote is refused";
        held_.push_back(page);
        EXPECT_EQ(DOC_LoadAllData(page), 0);
        EXPECT_TRUE(children(page).empty());
    }
    for (OBJ_Object* page : children(doc)) OBJ_DestroyObjectTrace(page, VX_HERE);
    ASSERT_TRUE(children(doc).empty());
    DOC_Set(doc, DOC_SET_MODIFIED, 0, 0);
    ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
    ASSERT_TRUE(std::filesystem::exists(Out("book.das")));
    OBJ_Object* s = Storage("book.das");
    OBJ_Object* again = DOC_CreateDocumentObj(nullptr, nullptr, s, 0);
    destroy(s);
    ASSERT_NE(again, nullptr) << "the list the engine wrote is refused";
    held_.push_back(again);
    EXPECT_TRUE(children(again).empty());
    EXPECT_STREQ(getp<char>(again, 100), getp<char>(doc, 100));
}

TEST_F(ListTest, ComponentOutsideTheFolderStopsTheSaveBeforeAnyWrite) {
    std::vector<Page> pages;
    OBJ_Object* doc = ListDocument(pages);
    ASSERT_NE(doc, nullptr);
    std::filesystem::create_directories(dir_ + "/elsewhere");
    set(pages[1].layers[0], 136, VXLPARAM(fileStorage(dir_ + "/elsewhere", "away.tif")));
    EXPECT_EQ(DOC_SaveDocument(doc, 2, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(Out("book.das")));
    for (const char* f : {"p1.clf", "p2.clf", "l10.tif", "l20.tif", "l11.vx"}) EXPECT_FALSE(std::filesystem::exists(Out(f))) << f;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/elsewhere/away.tif"));
}

TEST_F(ListTest, KilledDasSaveLeavesTheOldListAndWritingFailsHalfwayCleanly) {
    std::vector<Page> pages;
    OBJ_Object* doc = ListDocument(pages);
    ASSERT_NE(doc, nullptr);
    const std::string old = "the old list\n";
    WriteBytes(Out("book.das"), old);
    WriteBytes(Out("p2.clf"), old);
    KillAtFileSize([&] { DOC_SaveDocument(doc, 2, 0); }, 64);
    EXPECT_EQ(ReadBytes(Out("book.das")), old);
    EXPECT_EQ(ReadBytes(Out("p2.clf")), old);
    // An edit layer whose writer fails stops the save: the lists stay and no temporary is left.
    for (auto& n : Temporaries()) std::filesystem::remove(Out(n));
    setenv("VX_HUB_FAIL", "1", 1);
    EXPECT_NE(DOC_SaveDocument(doc, 2, 0), 0);
    unsetenv("VX_HUB_FAIL");
    EXPECT_EQ(ReadBytes(Out("book.das")), old);
    EXPECT_EQ(ReadBytes(Out("p2.clf")), old);
    EXPECT_TRUE(Temporaries().empty());
}

} // namespace
