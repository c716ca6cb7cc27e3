// AQuA page descriptions written here from the keyword table: the resource's page walk,
// scanning against loading, and the elements of FONT, VERSION, DRAW, SYMBOL, TEXT and
// IMAGE lines, comment pages and lines after PAGE.
#include "aqua.h"

#include "vx/doc.h"
#include "vx/doc_dyna.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/stubs.h"
#include "efl_test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes small page descriptions to a folder of its own for each case, reads them through the
// resource callback or aqua::ReadPage, and compares the elements and page entries with values
// worked out by hand. Open makes a record and remembers its path, Layer builds a layer on that
// path, and Next and Load wrap the parameter blocks for walking and loading pages. Open must
// therefore come before Layer, unless a test sets path_ itself. Records and objects are collected
// in lists as they are made, and TearDown destroys them from there.
class Aqua : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(efltest::OpenEngineLog(log_, logStart_));
        // The raster header formats, for the images the mark plug-in reads.
        efltest::OpenHeaderFormatsOnce();
        dir_ = efltest::CaseDir("aqua");
        ASSERT_FALSE(dir_.empty());
    }
    // Records were made from the storage objects in owned_, so they are destroyed first. The
    // error_code form of remove_all keeps a failed clean-up from throwing.
    void TearDown() override {
        for (aqua::Resource* r : records_) aqua::Destroy(r);
        for (OBJ_Object* o : owned_) OBJ_DestroyObjectTrace(o, VX_HERE);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Write(const std::string& name, const std::string& bytes) { return efltest::WriteFile(dir_ + "/" + name, bytes); }
    OBJ_Object* Storage(const std::string& path) {
        OBJ_Object* s = efltest::FileStorage(path);
        if (s) owned_.push_back(s);
        return s;
    }
    aqua::Resource* Open(const std::string& path) {
        path_ = path;
        aqua::Resource* r = aqua::MakeRecord(Storage(path), 1200);
        if (r) records_.push_back(r);
        return r;
    }
    // Opens a second storage object on the last path given to Open; the record keeps the one it
    // was made with.
    OBJ_Object* Layer() {
        OBJ_Object* layer = DOC_CreateLayer("aqua", Storage(path_), DOC_LOADED, 0, 8, 0);
        if (layer) owned_.push_back(layer);
        return layer;
    }
    int32_t Next(aqua::Resource* r, intptr_t* index) {
        intptr_t block[1] = {-1};
        const int32_t a = aqua::ResourceCallback(DOC_DYNA_NEXT_PAGE, r, reinterpret_cast<intptr_t>(block));
        *index = block[0];
        return a;
    }
    // The block carries the page index and the layer in and the page data out. The last slot
    // starts at 0, so a load that writes nothing reads as null. The data is not put in owned_,
    // because a second load hands back the same object.
    OBJ_Object* Load(aqua::Resource* r, intptr_t i, OBJ_Object* layer, int32_t* answer = nullptr) {
        intptr_t block[3] = {i, reinterpret_cast<intptr_t>(layer), 0};
        const int32_t a = aqua::ResourceCallback(DOC_DYNA_CONTENT, r, reinterpret_cast<intptr_t>(block));
        if (answer) *answer = a;
        return reinterpret_cast<OBJ_Object*>(block[2]);
    }
    // Lists only the direct children of the root group and does not open nested groups. Null data
    // gives an empty list, so tests check the size before they index.
    static std::vector<EEL_OBJECT*> Elements(OBJ_Object* data) {
        std::vector<EEL_OBJECT*> out;
        EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
        if (d && d->root)
            for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) out.push_back(e);
        return out;
    }
    std::string log_, dir_, path_;
    size_t logStart_ = 0;
    std::vector<OBJ_Object*> owned_;
    std::vector<aqua::Resource*> records_;
};

// The grid of a 7-point font at 1,200 dots per inch, version 2.
const double kLH = 7 * 4096.0 * 1200 / 72, kCW = kLH * 25 / 41;

TEST_F(Aqua, ThreePagesTheLastWithoutPageLine) {
    aqua::Resource* r = Open(Write("three.aq", "TEXT one\r\nPAGE\r\nTEXT two\r\nPAGE\r\nTEXT three\r\n"));
    ASSERT_NE(r, nullptr);
    intptr_t index = -1;
    // The walk finds one page per call. The third page has no PAGE line after it and must still be
    // found before the walk ends with -1.
    for (intptr_t want = 0; want < 3; ++want) {
        EXPECT_EQ(Next(r, &index), 0);
        EXPECT_EQ(index, want);
    }
    EXPECT_EQ(Next(r, &index), -1);
    EXPECT_EQ(Next(r, &index), -1) << "the failed page stays unscanned and answers at once";
    EXPECT_EQ(aqua::ResourceCallback(DOC_DYNA_NAME_PAGE, r, 0), 0) << "the second page is known";
    OBJ_Object* layer = Layer();
    OBJ_Object* first = Load(r, 1, layer);
    ASSERT_NE(first, nullptr);
    // Comparing pointers shows that the page was kept; equal contents would not prove that.
    EXPECT_EQ(Load(r, 1, layer), first) << "the same edit data, not read again";
    EXPECT_EQ(uint32_t(ISL_GetProperty(layer, DOC_PROP_FORMAT)), aqua::kFormat);
    EXPECT_EQ(uint32_t(ISL_GetProperty(layer, DOC_PROP_SAVE_FORMAT)), 0x08050000u);
    const std::vector<EEL_OBJECT*> e = Elements(first);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_STREQ(e[0]->u.text.text, "two");
    EXPECT_EQ(aqua::ResourceCallback(DOC_DYNA_UNLOAD_PAGE, r, 1), 0);
    EXPECT_EQ(aqua::ResourceCallback(DOC_DYNA_UNLOAD_PAGE, r, 1), -1) << "not loaded";
    // Page 0 was walked over but never loaded, so there is nothing to unload.
    EXPECT_EQ(aqua::ResourceCallback(DOC_DYNA_UNLOAD_PAGE, r, 0), -1);
    EXPECT_EQ(aqua::ResourceCallback(42, r, 0), -1);
}

TEST_F(Aqua, ScannedPagesStartWithTheEmptyFontUntilTheEarlierOnesAreLoaded) {
    aqua::Resource* r = Open(Write("fonts.aq", "FONT Courier New,12 B\r\nTEXT bold\r\nPAGE\r\nTEXT after\r\nPAGE\r\n"));
    intptr_t index = -1;
    ASSERT_EQ(Next(r, &index), 0);
    ASSERT_EQ(Next(r, &index), 0);
    // The walk does not carry fonts: page 0 ends in Courier New 12, yet page 1 still has the
    // starting values. This must be checked before page 0 is loaded, since that load records the
    // font page 1 will take over.
    EXPECT_STREQ(r->pages[1].fontIn, "");
    EXPECT_EQ(r->pages[1].sizeIn, 7);
    OBJ_Object* layer = Layer();
    OBJ_Object* page0 = Load(r, 0, layer);
    ASSERT_NE(page0, nullptr);
    EXPECT_STREQ(r->pages[0].fontOut, "Courier New");
    EXPECT_EQ(r->pages[0].sizeOut, 12);
    const std::vector<EEL_OBJECT*> e = Elements(page0);
    ASSERT_EQ(e.size(), 1u);
    // The B after the size becomes face flag 0x01, and neither it nor the size stays in the font
    // name.
    EXPECT_EQ(e[0]->u.text.parms.faceFlags, 0x01u);
    EXPECT_STREQ(e[0]->u.text.parms.fontName, "Courier New");
    EXPECT_DOUBLE_EQ(e[0]->u.text.parms.height.value, 12.0);
    ASSERT_NE(Load(r, 1, Layer()), nullptr);
    EXPECT_STREQ(r->pages[1].fontIn, "Courier New") << "once page 0 was loaded";
    EXPECT_EQ(r->pages[1].sizeIn, 12);
}

TEST_F(Aqua, PageLines) {
    struct Case {
        const char* name;
        std::string text;
        int32_t result, lines;
        std::vector<int> classes;   // element classes in order
    };
    // The line count takes in comments, blank lines and the PAGE line itself. In the PAGE row,
    // TEXT a and PAGE make 2, and TEXT b belongs to the next page.
    const Case cases[] = {
        {"size 0 gives 7", "FONT Arial,0\r\nTEXT x\r\n", 0, 2, {EEL_CLASS_TEXT}},
        {"comments only", "; one\r\n! two\r\n;three\r\n", 0, 3, {}},
        {"after PAGE is the next page", "TEXT a\r\nPAGE\r\nTEXT b\r\n", 0, 2, {EEL_CLASS_TEXT}},
        {"symbol 99 draws nothing", "SYMBOL 99 1 1\r\n", 0, 1, {}},
        {"symbol 5 is a circle", "SYMBOL 5 2 2\r\n", 0, 1, {EEL_CLASS_GROUP}},
        {"VERSION and PAPERSIZE are not counted", "VERSION 3\r\nPAPERSIZE A4\r\nTEXT v\r\n", 0, 1, {EEL_CLASS_TEXT}},
        {"no line", "", -1, 0, {}},
        {"blank lines run nothing", "DRAW 10 2 4201\r\n   \r\n\t\r\n", 0, 3, {EEL_CLASS_POLYGON}},
        {"an image that is not there keeps its frame", "IMAGE 4 2 1 missing.bmp\r\n", 0, 1, {EEL_CLASS_POLYLINE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aqua::Resource* r = Open(Write("case.aq", c.text));
        int32_t answer = 0;
        OBJ_Object* data = Load(r, 0, Layer(), &answer);
        EXPECT_EQ(answer, c.result);
        // The count is not tied to a record, so it is read straight after the load it belongs to.
        EXPECT_EQ(aqua::LinesCounted(), c.lines);
        std::vector<int> got;
        for (EEL_OBJECT* e : Elements(data)) got.push_back(EGF_GetObjectClass(e));
        EXPECT_EQ(got, c.classes);
    }
}

TEST_F(Aqua, DrawBarsLinesArrowsAndTheVersionGrid) {
    aqua::Resource* r = Open(Write("draw.aq", "DRAW 10 2 4201\r\nSYMBOL 99 1 1\r\nDRAW 0 0\r\nDRAW 10 2 A501\r\nPAGE\r\n"
                                              "VERSION\r\nMOVE 1 1\r\nDRAW 3 1 7700\r\nPAGE\r\nMOVE 1 1\r\nDRAW 3 1 7700\r\n"));
    OBJ_Object* data = Load(r, 0, Layer());
    const std::vector<EEL_OBJECT*> e = Elements(data);
    // Three DRAW lines give four elements, because the last one makes both a line and its
    // arrowhead. SYMBOL 99 draws nothing but moves the position.
    ASSERT_EQ(e.size(), 4u);
    ASSERT_EQ(EGF_GetObjectClass(e[0]), EEL_CLASS_POLYGON);
    const EEL_POLYGON& bar = e[0]->u.polygon;
    // Half the bar lies on each side of the line, hence 200 rather than 100: 20 / 200 of 477866.67
    // is 47786 after the cast.
    const int32_t h = int32_t(20 / 200.0 * kLH);
    EXPECT_EQ(bar.points[0].x, 0);
    EXPECT_EQ(bar.points[0].y, -h) << "20 per cent of a line, centred";
    EXPECT_EQ(bar.points[1].y, h);
    EXPECT_EQ(bar.points[2].x, int32_t(kCW * 10));
    EXPECT_EQ(bar.hatchStyle, 1u);
    EXPECT_EQ(bar.area.areaFlags & 0xFu, 2u);
    // SYMBOL 99 left the position at (10 cells, 2 lines): the solid bar runs back from there.
    ASSERT_EQ(EGF_GetObjectClass(e[1]), EEL_CLASS_POLYGON);
    EXPECT_EQ(e[1]->u.polygon.points[0].x, int32_t(kCW * 10));
    // The position is cut to a whole number before the half width is taken off, and the result is
    // cut again: 955733 - 23893.33 gives 931839. Cutting only once would give about 931840.
    EXPECT_EQ(e[1]->u.polygon.points[0].y, int32_t(int32_t(2 * kLH) - 10 / 200.0 * kLH));
    EXPECT_EQ(e[1]->u.polygon.area.areaFlags & 0xFu, 1u);
    ASSERT_EQ(EGF_GetObjectClass(e[2]), EEL_CLASS_LINE);
    EXPECT_DOUBLE_EQ(e[2]->u.line.line.width.value, 3.5) << "half the font size";
    // DRAW 0 0 brought the position back to the origin, so the arrow starts there.
    EXPECT_EQ(e[2]->u.line.start.x, 0);
    EXPECT_EQ(e[2]->u.line.end.x, int32_t(kCW * 10));
    EXPECT_EQ(e[2]->u.line.end.y, int32_t(kLH * 2));
    ASSERT_EQ(EGF_GetObjectClass(e[3]), EEL_CLASS_POLYLINE);
    EXPECT_EQ(e[3]->u.polyline.pointCount, 3u);
    EXPECT_EQ(e[3]->u.polyline.points[1].x, int32_t(kCW * 10)) << "the arrowhead's tip";
    EXPECT_EQ(e[3]->u.polyline.points[1].y, int32_t(kLH * 2));
    // The version passes on: page 1 turns to 3.0 on its way, page 2 starts with it.
    const std::vector<EEL_OBJECT*> v1 = Elements(Load(r, 1, Layer()));
    // Page 1 must be loaded first, since page 2 has no VERSION line and takes its version from the
    // end of page 1.
    const std::vector<EEL_OBJECT*> v2 = Elements(Load(r, 2, Layer()));
    ASSERT_EQ(v1.size(), 1u);
    ASSERT_EQ(v2.size(), 1u);
    EXPECT_DOUBLE_EQ(r->pages[2].version, 3.0);
    // The version 3 grid is smaller: a cell is about 188924 wide instead of 291382, and a line
    // about 472310 high instead of 477866.
    const double lh3 = 7 * 4096.0 * 1200 / 72 * 85 / 86, cw3 = 7 * 4096.0 * 1200 / 72 * 17 / 43;
    EXPECT_EQ(v2[0]->u.polygon.points[0].x, int32_t(cw3));
    // DRAW names an end position, not a distance: from cell 1, DRAW 3 1 ends at cell 3, not 4.
    EXPECT_EQ(v2[0]->u.polygon.points[2].x, int32_t(cw3 * 3));
    EXPECT_EQ(v2[0]->u.polygon.points[1].y, int32_t(int32_t(lh3) + 70 / 200.0 * lh3));
}

TEST_F(Aqua, ImagesFromTheFilesFolderWithTheirFrame) {
    if (!fs::exists("/usr/local/bin/convert") && !fs::exists("/usr/bin/convert")) GTEST_SKIP() << "no convert";
    ASSERT_EQ(std::system(("convert -size 40x20 xc:red -type truecolor BMP3:'" + dir_ + "/pic.bmp'").c_str()), 0);
    // The 1 after the size asks for a frame and the 0 does without, so two images give three
    // elements. The folder in the second name does not exist, which forces the search beside the
    // page file.
    aqua::Resource* r = Open(Write("image.aq", "MOVE 2 1\r\nIMAGE 4 2 1 pic.bmp\r\nIMAGE 4 2 0 /nowhere/pic.bmp\r\n"));
    int32_t answer = -1;
    const std::vector<EEL_OBJECT*> e = Elements(Load(r, 0, Layer(), &answer));
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(e.size(), 3u) << "the image, its frame, and the second image found beside the file";
    ASSERT_EQ(EGF_GetObjectClass(e[0]), EEL_CLASS_PASTE);
    EXPECT_EQ(e[0]->u.paste.rect.x1, int32_t(kCW * 2));
    // Left edge and width are cut to whole numbers separately and then added, as the expected
    // value does here.
    EXPECT_EQ(e[0]->u.paste.rect.x2, int32_t(kCW * 2) + int32_t(kCW * 4));
    ASSERT_EQ(EGF_GetObjectClass(e[1]), EEL_CLASS_POLYLINE);
    EXPECT_EQ(e[1]->u.polyline.pointCount, 5u);
    // Two eight-bit fields of the line flags, at bits 3 and 11, are checked apart from the bits
    // around them.
    EXPECT_EQ((e[1]->u.polyline.line.lineFlags >> 3) & 0xFF, 1u);
    EXPECT_EQ((e[1]->u.polyline.line.lineFlags >> 11) & 0xFF, 1u);
    EXPECT_EQ(EGF_GetObjectClass(e[2]), EEL_CLASS_PASTE);
    EXPECT_NE(r->pages[0].colours, nullptr) << "the page's colour map took the image's";
}

// ReadPage loads when it gets both a layer and edit data and scans when it gets neither. Each one
// alone must give -6402.
TEST_F(Aqua, OnlyOneOfLayerAndEditDataIsRefused) {
    const std::string path = Write("one.aq", "TEXT x\r\n");
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_Open(Storage(path), FLR_READ, &h), 0);
    aqua::PageEntry page;
    OBJ_Object* data = EEL_CreateEdtDesc(nullptr, 0, VX_HERE);
    EXPECT_EQ(aqua::ReadPage(nullptr, data, h, 1200, &page), -6402);
    // Open was not called in this test, so the path that Layer needs is set by hand.
    path_ = path;
    EXPECT_EQ(aqua::ReadPage(Layer(), nullptr, h, 1200, &page), -6402);
    EXPECT_EQ(aqua::ReadPage(nullptr, nullptr, h, 1200, &page), 0) << "a scan";
    // The edit data was made here and is not in owned_, so TearDown would not destroy it.
    OBJ_DestroyObjectTrace(data, VX_HERE);
    FLR_Close(h);
    auto* resource = static_cast<OBJ_Object*>(EFL_CreateDynaLoadResource(Storage(path), int32_t(aqua::kFormat), nullptr));
    ASSERT_NE(resource, nullptr) << "the hub makes the resource";
    OBJ_DestroyObjectTrace(resource, VX_HERE);
}

} // namespace
