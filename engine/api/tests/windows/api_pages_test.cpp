// Pages and layers added through the API to documents opened from real TIFF files; page
// counts checked against tiffinfo's count of the files' directories.
#include <fstream>
#include <string>

#include "viw_fixture.h"
#include "vx/api.h"
#include "vx/impl.h"

namespace {

using viwtest::ViewWindowTest;

// SetUp joins three one-image files into abc.tif, the document most tests open and also import
// from. The helpers go from a window id to the shown page and on to its root, so the counts follow
// the window if its document changes. tiffinfo's count of the file is the yardstick.
class ApiPages : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!viwtest::HaveConvert() || !rastertest::Have("/usr/bin/tiffcp") || !rastertest::Have("/usr/bin/tiffinfo"))
            GTEST_SKIP() << "ImageMagick or libtiff-tools missing";
        std::filesystem::create_directories(dir_);
        for (const char* n : {"a", "b", "c"}) viwtest::FaxPage(dir_, n);
        abc_ = dir_ + "/abc.tif";
        ASSERT_EQ(rastertest::Run({"tiffcp", dir_ + "/a.tif", dir_ + "/b.tif", dir_ + "/c.tif", abc_}), 0);
    }
    // tiffinfo's count of a file's images.
    int Directories(const std::string& tif) {
        const std::string out = dir_ + "/tiffinfo.txt";
        rastertest::Run({"tiffinfo", tif}, out);
        std::ifstream in(out);
        int n = 0;
        // Only a line that starts with the words counts: rfind with position 0 looks at the start
        // of the line alone.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("TIFF Directory", 0) == 0) n++;
        return n;
    }
    uint32_t Open(const std::string& tif) {
        int16_t count = 0;
        uint32_t id = 0;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
        // functions. If the open fails, the test fails but runs on with whatever id came back.
        EXPECT_EQ(IMPL_OpenDocumentWindow(0, tif.c_str(), 1, &count, &id), 0);
        return id;
    }
    static OBJ_Object* Docwin(uint32_t id) { return OBJ_GetObjectFromIDTrace(id, VX_HERE); }
    // The root is found again on each call. When a page added to a lone page puts a new document
    // above it, the count is that of the new document.
    static int32_t Pages(uint32_t docwin) {
        return int32_t(DOC_Get(OBJ_GetRootTrace(PageOf(Docwin(docwin)), VX_HERE), DOC_GET_PAGE_COUNT, 0, 0));
    }
    // Pages are numbered from 1 in document order.
    static OBJ_Object* PageNumber(uint32_t docwin, int32_t n) {
        return reinterpret_cast<OBJ_Object*>(
            DOC_Get(OBJ_GetRootTrace(PageOf(Docwin(docwin)), VX_HERE), DOC_GET_TREE_PAGE_AT, n, 0));
    }
    std::string abc_;
};

TEST_F(ApiPages, ImportsWriteNoMoreIdsThanTheArrayAndSaySo) {
    const uint32_t docwin = Open(abc_);
    ASSERT_EQ(Pages(docwin), Directories(abc_));
    ASSERT_EQ(Directories(abc_), 3);
    // The calls are told the array holds two ids. The third slot keeps 77 as a marker, and a write
    // past the stated size would change it.
    uint32_t ids[3] = {0, 0, 77};
    int32_t n = -1;
    // The whole file.
    ASSERT_EQ(IMPL_ImportPages(docwin, 1, 1, 0, 0, abc_.c_str(), -1, -1, 2, ids, &n), VN_WARN_BUFFER_TOO_SMALL);
    // The count gives the ids written, not the pages added: three pages came in, and two ids were
    // returned.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ids[2], 77u);
    for (int i = 0; i < 2; i++) EXPECT_NE(API_PageFromID(ids[i]), nullptr) << i;
    // The warning does not undo the import: 3 pages of the document and 3 of the file make 6.
    EXPECT_EQ(Pages(docwin), 2 * Directories(abc_));
    // A range of three into an array of two: two ids, and the count says two.
    n = -1;
    ASSERT_EQ(IMPL_ImportPages(docwin, 0, 3, 0, 0, abc_.c_str(), 1, 3, 2, ids, &n), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ids[2], 77u);
    for (int i = 0; i < 2; i++) EXPECT_NE(API_PageFromID(ids[i]), nullptr) << i;
    EXPECT_EQ(Pages(docwin), 3 * Directories(abc_));
    // Room for all: 0.
    uint32_t all[3] = {};
    // Pages 2 to 3 are two pages for an array of three, so there is no warning, and the document
    // grows from 9 to 11.
    ASSERT_EQ(IMPL_ImportPages(docwin, 0, 3, 0, 0, abc_.c_str(), 2, 3, 3, all, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Pages(docwin), 3 * Directories(abc_) + 2);

    EXPECT_EQ(IMPL_ImportPages(docwin, 0, 4, 0, 0, abc_.c_str(), -1, -1, 2, ids, &n), VN_ERR_INVALID_PARAMETERS);
    // The range runs backwards, from 3 to 2. The file and the position are as valid as in the
    // calls that succeeded.
    EXPECT_EQ(IMPL_ImportPages(docwin, 0, 3, 0, 0, abc_.c_str(), 3, 2, 2, ids, &n), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_ImportPages(docwin, 0, 3, 0, 5, abc_.c_str(), 1, 2, 2, ids, &n), VN_ERR_INVALID_LOCATION);
    // The page import looks for the file itself and says that it does not exist, unlike the layer
    // import further down, which reports a general failure.
    EXPECT_EQ(IMPL_ImportPages(docwin, 0, 3, 0, 0, (dir_ + "/none.tif").c_str(), 1, 2, 2, ids, &n),
              VN_ERR_FILE_NO_EXIST);
    EXPECT_EQ(IMPL_ImportPages(999999, 0, 3, 0, 0, abc_.c_str(), 1, 2, 2, ids, &n), VN_ERR_INVALID_OBJECT);
}

TEST_F(ApiPages, PageNumberZeroInsertsAfterTheFirstPage) {
    const uint32_t docwin = Open(abc_);
    OBJ_Object* first = PageNumber(docwin, 1);
    ASSERT_NE(first, nullptr);
    uint32_t page = 0;
    // The call takes a page id, not a window id; the document is the one this page belongs to.
    ASSERT_EQ(IMPL_NewPage(OBJ_GetObjectIDTrace(first, VX_HERE), 0, 0, 0, 0, "Inserted", &page), 0);
    EXPECT_EQ(Pages(docwin), Directories(abc_) + 1);
    // Compares object pointers, so it is the same page object that is still first, not one that
    // looks like it.
    EXPECT_EQ(PageNumber(docwin, 1), first) << "not before page 1";
    EXPECT_EQ(OBJ_GetObjectIDTrace(PageNumber(docwin, 2), VX_HERE), page);
    EXPECT_STREQ(reinterpret_cast<const char*>(ISL_GetProperty(API_PageFromID(page), DOC_PROP_NAME)), "Inserted");
    const uint32_t firstID = OBJ_GetObjectIDTrace(first, VX_HERE);
    // The document has four pages by now, so page number 9 is out of range.
    EXPECT_EQ(IMPL_NewPage(firstID, 9, 1, 0, 0, nullptr, &page), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_NewPage(firstID, 1, 4, 0, 0, nullptr, &page), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_NewPage(firstID, 1, 1, 0, 2, nullptr, &page), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_NewPage(docwin, 1, 1, 0, 0, nullptr, &page), VN_ERR_INVALID_PARAMETERS) << "a window is no page";
    // With flag 3 the page number plays no part: 0 put the page second with flag 0, and here the
    // new page is last.
    ASSERT_EQ(IMPL_NewPage(firstID, 0, 3, 0, 0, nullptr, &page), 0);
    EXPECT_EQ(OBJ_GetObjectIDTrace(PageNumber(docwin, Pages(docwin)), VX_HERE), page) << "flag 3 appends";
}

TEST_F(ApiPages, ALonePageIsReplacedInItsWindows) {
    const std::string one = dir_ + "/a.tif";
    ASSERT_EQ(Directories(one), 1);
    const uint32_t docwin = Open(one);
    OBJ_Object* lone = PageOf(Docwin(docwin));
    ASSERT_NE(lone, nullptr);
    const uint32_t loneID = OBJ_GetObjectIDTrace(lone, VX_HERE);
    ASSERT_EQ(OBJ_GetParentTrace(lone, VX_HERE), nullptr) << "a one-image file opens as a page alone";
    uint32_t page = 0;
    // A lone page has no document above it to take a second page. The call makes one, puts both
    // pages under it and turns the window to the new page.
    ASSERT_EQ(IMPL_NewPage(loneID, 1, 1, 0, 0, nullptr, &page), 0);
    // Read again after the call, since lone is no longer the page on show.
    OBJ_Object* shown = PageOf(Docwin(docwin));
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, lone);
    EXPECT_EQ(OBJ_GetObjectIDTrace(shown, VX_HERE), page);
    // The page keeps its place as the first page of the document now made above it.
    OBJ_Object* root = OBJ_GetRootTrace(shown, VX_HERE);
    EXPECT_NE(root, shown);
    EXPECT_EQ(OBJ_GetRootTrace(lone, VX_HERE), root);
    EXPECT_EQ(Pages(docwin), 2);
    // The old page object lives on as page 1, so ids and pointers taken before the call still name
    // it.
    EXPECT_EQ(PageNumber(docwin, 1), lone);
    uint32_t doc = 0;
    ASSERT_EQ(IMPL_GetDocumentID(docwin, &doc), 0);
    EXPECT_EQ(doc, OBJ_GetObjectIDTrace(root, VX_HERE)) << "the window shows the new document";
}

TEST_F(ApiPages, LayersNewImportedAndIntoARegion) {
    const uint32_t docwin = Open(abc_);
    uint32_t layer = 0;
    // The kind is checked on a valid window, and an unknown one gives a parameter error; a bad
    // window id gives an object error instead.
    EXPECT_EQ(IMPL_NewLayer(docwin, 6, &layer), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_NewLayer(999999, 2, &layer), VN_ERR_INVALID_OBJECT);
    int16_t before = 0, after = 0;
    ASSERT_EQ(IMPL_GetNumberLayers(docwin, 0, &before), 0);
    ASSERT_EQ(IMPL_NewLayer(docwin, 2, &layer), 0);
    EXPECT_NE(API_LayerFromID(layer), nullptr);
    ASSERT_EQ(IMPL_GetNumberLayers(docwin, 0, &after), 0);
    EXPECT_EQ(after, before + 1);
    // The import service, not the API, finds the file missing.
    EXPECT_EQ(IMPL_ImportLayer(docwin, 0, (dir_ + "/none.tif").c_str(), &layer), VN_ERR_FAILURE);
    // An empty name is caught as a bad file name and gets its own code, unlike a name that leads
    // to no file.
    EXPECT_EQ(IMPL_ImportLayer(docwin, 0, "", &layer), VN_ERR_INVALID_FILENAME);
    ASSERT_EQ(IMPL_ImportLayer(docwin, 0, (dir_ + "/b.tif").c_str(), &layer), 0);
    EXPECT_NE(API_LayerFromID(layer), nullptr);

    // A page of a range import is not read until it is shown.
    uint32_t ids[1] = {};
    int32_t n = 0;
    ASSERT_EQ(IMPL_ImportPages(docwin, 0, 3, 0, 0, abc_.c_str(), 2, 2, 1, ids, &n), 0);
    OBJ_Object* unread = API_PageFromID(ids[0]);
    ASSERT_NE(unread, nullptr);
    // Zero here means the page has not been read. It has to hold before the call below, or the
    // warning would have another cause.
    ASSERT_EQ(DOC_Validate(unread, 10, 0, 0), VXLPARAM(0));
    const std::string b = dir_ + "/b.tif";
    EXPECT_EQ(IMPL_ImportLayerToRegion(&layer, docwin, ids[0], b.c_str(), "x", 0, 0, 0, 1, 1, VN_UNITS_INCH, 2),
              VN_WARN_NOT_LOADED);
    // The refused call did not read the page as a side effect either, so a caller must have it
    // loaded first and then try again.
    EXPECT_EQ(DOC_Validate(unread, 10, 0, 0), VXLPARAM(0)) << "nothing was imported";
    // Page id 0 takes the page shown in the window, which is loaded, so the checks of the region
    // itself are reached. 1000 inches lies far off a fax page of 1728 x 2200 pixels at 200 dpi,
    // which is 8.64 by 11 inches.
    EXPECT_EQ(IMPL_ImportLayerToRegion(&layer, docwin, 0, b.c_str(), "x", 0, 0, 0, 1000, 1, VN_UNITS_INCH, 2),
              VN_ERR_INVALID_COORDINATE);
    EXPECT_EQ(IMPL_ImportLayerToRegion(&layer, docwin, 0, b.c_str(), "x", 0, 0, 0, 1, 1, 99, 2), VN_ERR_INVALID_UNITS);
    EXPECT_EQ(IMPL_ImportLayerToRegion(&layer, docwin, 0, b.c_str(), "x", 0, 0, 0, 1, 1, VN_UNITS_INCH, 4),
              VN_ERR_INVALID_PARAMETERS);
    // The same call with a region that fits the page and a last argument of 2, where 4 was
    // refused. The text given becomes the name of the new layer.
    ASSERT_EQ(IMPL_ImportLayerToRegion(&layer, docwin, 0, b.c_str(), "Placed", 0, 1, 2, 3, 1, VN_UNITS_INCH, 2), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(ISL_GetProperty(API_LayerFromID(layer), DOC_PROP_NAME)), "Placed");
}

} // namespace
