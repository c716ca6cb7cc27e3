// Index files list the page files of a document in fixed-width columns: entries become
// pages on file, found in their own folder or beside the index; an empty index shows
// error 99 once and gives the show bit back; header lines that cannot be taken apart are
// refused.
#include "doc_open_fixture.h"
#include "document/doc/doc_open_internal.h"
#include "os/dialog.h"
#include "vx/fmt.h"

namespace {

using namespace docopen;

// The scratch folder lives as long as the process: a second run of a test finds its copies.
constexpr auto kReplace = std::filesystem::copy_options::overwrite_existing;

class DocIndexTest : public DocOpenTest {
protected:
    void SetUp() override {
        DocOpenTest::SetUp();
        mode_ = MSG_GetCurMode();
        MSG_ChangeMode(mode_ | MSG_MODE_SHOW);
        os::dialog::SetPresenter([this](const os::dialog::Box& b) {
            boxes_.push_back(b.text);
            return os::dialog::IDOK;
        });
    }
    void TearDown() override {
        os::dialog::SetPresenter({});
        MSG_ChangeMode(mode_);
        DocOpenTest::TearDown();
    }
    // A document whose source is the index file; the result of reading it.
    int32_t Load(const std::string& dir, const std::string& file, const std::string& text, OBJ_Object** out) {
        WriteBytes(dir + "/" + file, text);
        OBJ_Object* doc = DOC_CreateNewDocument("Index");
        held_.push_back(doc);
        ISL_SetProperty(doc, DOC_PROP_SOURCE, VXLPARAM(fileStorage(dir, file)));
        OBJ_Object* handle = nullptr;
        EXPECT_EQ(FLR_Open(getp<OBJ_Object>(doc, 135), FLR_READ, &handle), 0);
        int32_t r = DOC_LoadIndexFile(doc, handle);
        FLR_Close(handle);
        *out = doc;
        return r;
    }
    std::vector<std::string> boxes_;
    int32_t mode_ = 0;
};

// Three entries (name column 2 of widths 8 and 200) after one line to skip.
const char kHeader[] = "7 7 7 3 1 2 1 2 8 200\n";

TEST_F(DocIndexTest, EntriesBecomePagesOnTheirFiles) {
    std::string dir = Path("idx");
    std::filesystem::create_directories(dir + "/Scans");
    std::string one = MultiPageTiff("idx/p1");
    std::filesystem::copy_file(one, dir + "/Scans/page2.tif", kReplace);
    std::filesystem::copy_file(one, dir + "/p3.tif", kReplace);
    std::string text = std::string(kHeader) + "column titles\n" + "FIRST    p1.tif\n" +
                       "SECOND   " + dir + "/SCANS\\PAGE2.TIF   \n" + "THIRD    nowhere\\p3.tif\n";
    for (const char* file : {"list.idx", "list.sel"}) {
        SCOPED_TRACE(file);
        OBJ_Object* doc = nullptr;
        ASSERT_EQ(Load(dir, file, text, &doc), 0);
        EXPECT_EQ(get(doc, 144), DOC_LOADED);
        std::vector<OBJ_Object*> pages = inMemory(doc);
        ASSERT_EQ(pages.size(), 3u);
        const char* names[] = {"p1.tif", "PAGE2.TIF", "p3.tif"};
        const std::string where[] = {dir + "/p1.tif", dir + "/Scans/page2.tif", dir + "/p3.tif"};
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(std::string(getp<char>(pages[i], 100)), names[i]);
            EXPECT_EQ(get(pages[i], 144), DOC_ON_FILE);
            char full[FLR_FOLDER_SIZE + FLR_NAME_SIZE] = {};
            FLR_GetFullFilename(getp<OBJ_Object>(pages[i], 135), full);
            EXPECT_EQ(std::string(full), where[i]);
            FLR_FileSpec spec{};
            FLR_GetPath(getp<OBJ_Object>(pages[i], 135), spec.folder);
            FLR_GetBaseFilename(getp<OBJ_Object>(pages[i], 135), spec.name);
            EXPECT_EQ(get(pages[i], 132), int32_t(FMT_DetermineFormat(&spec, 3)));
        }
        bool selection = std::string(file) == "list.sel";
        EXPECT_EQ(vx::doc::typeOf(pages[2]), selection ? OBJ_TYPE_PAGESET : OBJ_TYPE_PAGE);
        EXPECT_EQ(vx::doc::typeOf(pages[1]), OBJ_TYPE_PAGE);
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(DocIndexTest, EmptyIndexShowsItsErrorOnceAndTheNextLoadShowsAgain) {
    std::string dir = Path("empty");
    std::filesystem::create_directories(dir);
    for (int round = 1; round <= 2; round++) {
        OBJ_Object* doc = nullptr;
        EXPECT_EQ(Load(dir, "e.idx", "1 2 3 0 0 1 1 1 12\n", &doc), -1);
        EXPECT_TRUE(inMemory(doc).empty());
        EXPECT_EQ(boxes_.size(), size_t(round));
        EXPECT_TRUE(MSG_GetCurMode() & MSG_MODE_SHOW);
    }
}

TEST_F(DocIndexTest, HeaderLinesThatCannotBeTakenApartAreRefused) {
    std::string dir = Path("bad");
    std::filesystem::create_directories(dir);
    std::string widths21 = "0 0 0 1 0 21 1 1";
    for (int i = 0; i < 21; i++) widths21 += " 4";
    std::string values21 = "0 0 0 1 0 1 21 1";
    for (int i = 0; i < 20; i++) values21 += " 9";
    values21 += " 4";
    for (const std::string& header : {widths21, values21, std::string("0 0 0 1 0 2 1 0 8 8"),
                                      std::string("0 0 0 1 0 2 1 3 8 8"), std::string("0 0 0 1 0 0 1 1"),
                                      std::string("0 0 0 1 0 1 1 1 999")}) {
        SCOPED_TRACE(header);
        OBJ_Object* doc = nullptr;
        EXPECT_EQ(Load(dir, "b.idx", header + "\nAAAA\n", &doc), -1);
        EXPECT_TRUE(inMemory(doc).empty());
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST(IndexEntry, NameColumnSplitsAtTheLastBackslash) {
    vx::doc::IndexHeader h{};
    ASSERT_TRUE(vx::doc::parseIndexHeader("9 9 9 1 0 3 1 3 4 5 30", h));
    EXPECT_EQ(h.nameStart, 11);
    EXPECT_EQ(h.nameWidth, 30);
    ASSERT_TRUE(vx::doc::parseIndexHeader("1 2 3 4-x 0 1 1 1 26", h));
    EXPECT_EQ(h.entries, -4) << "a '-' anywhere makes the number negative";
    EXPECT_EQ(h.nameStart, 0);
    struct Case {
        const char* line;
        bool found;
        const char* folder;
        const char* name;
    } cases[] = {
        {"C:\\DOCS\\ABCDEFGHIJKLMNOPQR", true, "C:\\DOCS", "ABCDEFGHIJKL"},
        {"  plain.tif  \r\n", true, "", "plain.tif"},
        {"folder\\", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string folder, name;
        EXPECT_EQ(vx::doc::indexEntry(c.line, h, folder, name), c.found);
        if (!c.found) continue;
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(name, c.name);
    }
}

} // namespace
