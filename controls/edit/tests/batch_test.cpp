// The raster batch members: the layer lookup and its refusals, the rotation ChangeRaster
// passes, CropToSize's units, the despeckle of isolated specks, and the rasterize members'
// merge types and pages.
#include <fstream>

#include "edit_fixture.h"

namespace edittest {

namespace {

// What the watched entries were given.
struct Seen {
    int calls = 0;
    int32_t rect[4] = {};
    // Starts outside the expected values, so a passed rotation of 0 can be told from an entry that
    // was not called.
    int16_t rotation = -1;
    int32_t mergeType = 0;
    uint32_t pageID = 0;
    OBJ_Object* current = nullptr;
};
// The engine entries are plain function pointers, so the lambdas put there cannot capture
// anything; what they see has to go through a global.
Seen g_seen;

} // namespace

class BatchTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        // The record outlives a single test, so values from the one before must be wiped.
        g_seen = Seen{};
    }
    int32_t FirstLayerId() { return Id(FirstLayer(Object(FirstPage(doc_)))); }
};

TEST_F(BatchTest, LayerMembersRefuseLayerZeroAndLayersOfNoBoundDocument) {
    Show(Tiff("one", 1));
    auto batch = Batch();
    // Clears the thread's error object, so the text checked below can come just from the refused
    // call.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(batch->Deskew(0, 1.0), -45) << "even with one page of one layer";
    EXPECT_FALSE(ErrorText().empty());
    double limit = 0;
    EXPECT_EQ(batch->get_DeskewLimits(0, &limit), -45);
    // a layer of another document is none of the bound one's
    auto other = Document(Tiff("other", 1));
    // A real raster layer, so the refusal below comes from its document and not from a bad id.
    const int32_t foreign = Id(FirstLayer(Object(FirstPage(other))));
    EXPECT_EQ(batch->Despeckle(foreign, 20, 10, 20, 10, 2), -45);
    // unbound, nothing is found
    ASSERT_EQ(batch->BindToDocumentControl(nullptr), S_OK);
    // The id is still valid because it is looked up through the document itself; the missing
    // binding alone causes the refusal.
    EXPECT_EQ(batch->Resize(FirstLayerId(), 2.0, 1.0), -45);
    // None of the refused calls announced a new revision.
    EXPECT_TRUE(events_.empty());
    // bound again, the limit of a real layer is read through its window
    ASSERT_EQ(batch->BindToDocumentControl(Dispatch(doc_)), S_OK);
    EXPECT_EQ(batch->get_DeskewLimits(FirstLayerId(), &limit), S_OK);
    EXPECT_GT(limit, 0.0);
}

TEST_F(BatchTest, ChangeRasterRefusesAVectorLayerAndPassesQuarterTurns) {
    Show(Tiff("wide", 1)); // 200 by 150: shown as landscape
    auto contents = As<quoreldoc::IDocContents>(doc_);
    ASSERT_EQ(contents->NewLayer(FirstPage(doc_), quoreldoc::VN_LAYER_EDIT), S_OK);
    int32_t vector = 0;
    // The layer just added is the newest object, which gives its id without a search.
    doc_->get_NewestObjectID(&vector);
    ASSERT_NE(vector, 0);
    auto batch = Batch();
    SetErrorInfo(0, nullptr);
    // A layer that exists but is of the wrong kind answers -1; the layer that cannot be found, two
    // lines on, answers -45.
    EXPECT_EQ(batch->ChangeRaster(vector, 200, 200, 0, VARIANT_FALSE, VARIANT_FALSE), -1);
    EXPECT_FALSE(ErrorText().empty());
    EXPECT_EQ(batch->ChangeRaster(0, 200, 200, 0, VARIANT_FALSE, VARIANT_FALSE), -45);
    EXPECT_TRUE(events_.empty());

    Engine().changeRaster = [](uint32_t, uint32_t, int16_t, int16_t, int16_t rotation, int16_t, int16_t,
                               OBJ_Object** out) -> int32_t {
        // Keeps the rotation and makes no object, so the same layer can be used for every row.
        g_seen.rotation = rotation;
        *out = nullptr;
        return 0;
    };
    const struct {
        int32_t asked;
        // The passed number counts quarter turns counter-clockwise: 90_CW is 3 and 90_CCW is 1.
        // The page is already landscape, so asking for landscape passes 0, while portrait needs a
        // turn and passes 3.
        int16_t passed;
    } rows[] = {{VN_ROTATION_PORTRAIT, 3}, {VN_ROTATION_LANDSCAPE, 0}, {VN_ROTATION_90_CW, 3},
                {VN_ROTATION_90_CCW, 1},   {VN_ROTATION_180_REL, 2},   {VN_ROTATION_180, 2}};
    for (const auto& row : rows) {
        EXPECT_EQ(batch->ChangeRaster(FirstLayerId(), 200, 200, row.asked, VARIANT_FALSE, VARIANT_FALSE), S_OK);
        EXPECT_EQ(g_seen.rotation, row.passed) << row.asked;
    }
}

TEST_F(BatchTest, CropToSizeTurnsUnitsIntoPageCoordinates) {
    Show(Tiff("page", 1));
    Engine().crop = [](OBJ_Object*, OBJ_Object*, const int32_t* rect, OBJ_Object** out) -> int32_t {
        ++g_seen.calls;
        // Copied during the call, because the caller's array need not exist any more when the test
        // looks at it.
        std::copy(rect, rect + 4, g_seen.rect);
        *out = nullptr;
        return 0;
    };
    auto batch = Batch();
    // One inch is 1200 page units, and the rectangle holds both horizontal values before the
    // vertical ones. So 1.5 becomes 1800 in second place, 0.25 becomes 300 in third and 0.5
    // becomes 600 in fourth.
    ASSERT_EQ(batch->CropToSize(FirstLayerId(), 0, 0.25, 1.5, 0.5, vx::edit::VN_UNITS_INCH), S_OK);
    EXPECT_EQ(std::vector<int32_t>(g_seen.rect, g_seen.rect + 4), (std::vector<int32_t>{0, 1800, 300, 600}));
    ASSERT_EQ(batch->CropToSize(FirstLayerId(), 0, 0, 2.54, 1.27, vx::edit::VN_UNITS_CM), S_OK);
    // 2.54 cm is one inch, hence 1200; one unit of tolerance allows for rounding in the
    // conversion.
    EXPECT_NEAR(g_seen.rect[1], 1200, 1);
    EXPECT_NEAR(g_seen.rect[3], 600, 1);
    // Restarts the count, so the zero below speaks for the call with degrees alone.
    g_seen.calls = 0;
    // Degrees measure no length, so the member gives up before it reaches the engine.
    EXPECT_EQ(batch->CropToSize(FirstLayerId(), 0, 0, 1, 1, vx::edit::VN_UNITS_DEG), S_FALSE);
    EXPECT_EQ(g_seen.calls, 0);
    EXPECT_EQ(batch->CropToSize(0, 0, 0, 1, 1, vx::edit::VN_UNITS_INCH), -45);
}

TEST_F(BatchTest, AProportionalCropOfTheLeftHalfEqualsPamcuts) {
    const std::string file = Tiff("page", 1);
    Show(file);
    // the visible extent is the page
    IMPL_SetViewWindow(uint32_t(Id(Docwin())), 0, 0, 0, 0, 100000, 100000);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(IMPL_GetVisibleObjectMER(&x1, &y1, &x2, &y2, uint32_t(Id(Docwin())), 0, 1), 0);
    // The proportional sizes below are fractions of this extent, so a view showing less than the
    // page would make the comparison meaningless.
    ASSERT_NEAR(x2 - x1, 1.0, 0.01) << "200 pixels at 200 dpi";
    // 100000 is the full extent, so 50000 is half the width: 100 of the 200 pixels, the same as
    // the width given to pamcut.
    ASSERT_EQ(Batch()->CropToSize(FirstLayerId(), 0, 0, 50000, 100000, vx::edit::VN_UNITS_PROPORTIONAL), S_OK);
    ASSERT_EQ(events_.size(), 1u);
    const Bits ours = Read(Save(events_[0], "half.tif"));
    const std::string pbm = Path("page.pbm"), half = Path("half-peer.pbm");
    ASSERT_EQ(dptest::RunProgram({"convert", file, pbm}), 0);
    ASSERT_EQ(dptest::RunProgram({"pamcut", "-left", "0", "-top", "0", "-width", "100", pbm}, half), 0);
    const Bits theirs = Read(half);
    // Compares the whole bitmaps, so a shift by a single column would show as well as a wrong
    // size.
    EXPECT_TRUE(ours == theirs) << ours.width << "x" << ours.height << " against " << theirs.width << "x"
                                << theirs.height;
}

TEST_F(BatchTest, DespeckleRemovesIsolatedSpecksAndKeepsTheText) {
    // Text strokes six pixels wide with 200 specks of 2 by 2 in the white band below them.
    const std::string lines = Path("text.txt"), text = Path("text.pbm"), big = Path("big.pbm");
    std::ofstream(lines) << "Speckled page\nof plain text\n";
    ASSERT_EQ(RunWithInput({"pbmtext"}, lines, text), 0);
    ASSERT_EQ(dptest::RunProgram({"convert", text, "-scale", "600%", "-gravity", "north", "-background", "white",
                                  "-extent", "800x600", "-compress", "none", "pbm:" + big}),
              0);
    Bits page = ParsePbm(dptest::ReadFile(big));
    ASSERT_EQ(page.width, 800);
    // Ends as the last row with a black pixel, since the rows are visited from top to bottom.
    int lowest = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.at(x, y)) lowest = y;
    // Room for ten rows of specks, eight pixels apart, starting eight below the text. Without it
    // the pixel writes below would run past the bitmap.
    ASSERT_LT(lowest + 8 + 10 * 8, page.height);
    std::vector<std::pair<int, int>> specks;
    // Twenty columns from x = 20 to 704 and ten rows. The steps of 36 and 8 leave at least six
    // white pixels between specks, so each one stays isolated.
    for (int i = 0; i < 200; ++i) specks.push_back({20 + (i % 20) * 36, lowest + 8 + (i / 20) * 8});
    for (auto [x, y] : specks)
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) page.px[size_t(y + dy) * 800 + size_t(x + dx)] = 1;
    // The specks lie on white and do not overlap, so they add exactly 200 * 4 = 800 black pixels
    // to those of the text.
    const long textPixels = page.black() - 200 * 4;
    std::string p4 = "P4\n800 " + std::to_string(page.height) + "\n";
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < 800; x += 8) {
            uint8_t byte = 0;
            // Binary PBM packs eight pixels into a byte with the leftmost in the highest bit. The
            // width of 800 fills 100 bytes, so no row needs padding.
            for (int b = 0; b < 8; ++b) byte = uint8_t(byte | (page.at(x + b, y) << (7 - b)));
            p4.push_back(char(byte));
        }
    const std::string speckled = Path("speckled.pbm"), tif = Path("speckled.tif");
    std::ofstream(speckled, std::ios::binary) << p4;
    ASSERT_EQ(dptest::RunProgram({"convert", speckled, "-units", "PixelsPerInch", "-density", "200", "-compress",
                                  "Group4", tif}),
              0);
    Show(tif);
    ASSERT_EQ(Batch()->Despeckle(FirstLayerId(), 20, 10, 20, 10, VN_DESP_BLACKWHITE), S_OK);
    ASSERT_EQ(events_.size(), 1u);
    const Bits clean = Read(Save(events_[0], "clean.tif"));
    // The size is checked before the speck positions are used as coordinates in the result.
    ASSERT_EQ(clean.width, 800);
    ASSERT_EQ(clean.height, page.height);
    long left = 0;
    for (auto [x, y] : specks) left += clean.at(x, y) + clean.at(x + 1, y) + clean.at(x, y + 1) + clean.at(x + 1, y + 1);
    EXPECT_EQ(left, 0) << "speck pixels left";
    // The exact count guards against a filter that also nibbles at the edges of the letters.
    EXPECT_EQ(clean.black(), textPixels) << "the text's pixels";
}

TEST_F(BatchTest, RasterizeBatchMergesAllPagesAndRestoresTheCurrentPage) {
    Show(Tiff("three", 3));
    OBJ_Object* window = Of(edit_)->DocumentWindow();
    ASSERT_NE(window, nullptr);
    int32_t second = 0;
    doc_->get_pageID(2, &second);
    // Puts the window on a page that is neither the first nor the last, so a wrongly restored page
    // would be noticed.
    ISL_SetProperty(window, ISL_WINPROP_PAGE, VXLPARAM(Object(second)));
    Engine().merge = [](uint32_t docwin, int32_t mergeType, int32_t, int32_t, int32_t, int32_t, int32_t,
                        OBJ_Object** out) -> int32_t {
        g_seen.mergeType = mergeType;
        // The current page has to be read during the merge, because the member puts the old one
        // back before it returns.
        g_seen.current = reinterpret_cast<OBJ_Object*>(
            ISL_GetProperty(OBJ_GetObjectFromIDTrace(docwin, __FILE__, __LINE__), ISL_WINPROP_PAGE));
        *out = nullptr;
        return 0;
    };
    auto batch = Batch();
    ASSERT_EQ(batch->RasterizeBatch(0, VARIANT_TRUE, 200, 200, VARIANT_FALSE, VARIANT_FALSE, 0), S_OK);
    EXPECT_EQ(g_seen.mergeType, 8);
    EXPECT_EQ(ISL_GetProperty(window, ISL_WINPROP_PAGE), VXLPARAM(Object(second)));
    // one page: made current for the merge, the remembered one back after
    ASSERT_EQ(batch->RasterizeBatch(FirstPage(doc_), VARIANT_FALSE, 200, 200, VARIANT_FALSE, VARIANT_FALSE, 0), S_OK);
    // A single page asks for merge type 1 where all pages asked for 8.
    EXPECT_EQ(g_seen.mergeType, 1);
    EXPECT_EQ(g_seen.current, Object(FirstPage(doc_)));
    EXPECT_EQ(ISL_GetProperty(window, ISL_WINPROP_PAGE), VXLPARAM(Object(second)));
    SetErrorInfo(0, nullptr);
    // With neither a page nor the all-pages flag there is nothing to merge, and the error
    // information is set as well.
    EXPECT_EQ(batch->RasterizeBatch(0, VARIANT_FALSE, 200, 200, VARIANT_FALSE, VARIANT_FALSE, 0), -44);
    EXPECT_FALSE(ErrorText().empty());
}

TEST_F(BatchTest, RasterizeBatchExOfADocumentRasterizesItsFirstPageAsMultiPage) {
    Show(Tiff("three", 3));
    Engine().rasterize = [](uint32_t, uint32_t pageID, int32_t mergeType, int32_t, int32_t, int32_t, int32_t,
                            int32_t, int32_t, double, double, int32_t, OBJ_Object** out, int32_t) -> int32_t {
        g_seen.pageID = pageID;
        g_seen.mergeType = mergeType;
        *out = nullptr;
        return 0;
    };
    int32_t root = 0;
    doc_->get_RootID(&root);
    // Makes sure the id really is a document; with a page id the checks below would prove nothing
    // about the substitution.
    ASSERT_EQ(OBJ_GetTypeTrace(Object(root), __FILE__, __LINE__), OBJ_TYPE_DOCUMENT);
    EXPECT_EQ(Batch()->RasterizeBatchEx(root, 200, 200, VN_COLORTYPE_BILEVEL, 0, 128, 0, 0, 0, vx::edit::VN_UNITS_INCH), S_OK);
    EXPECT_EQ(g_seen.mergeType, 8);
    // The engine receives the first page's id in place of the document's.
    EXPECT_EQ(g_seen.pageID, uint32_t(FirstPage(doc_)));
    EXPECT_EQ(Batch()->RasterizeBatchEx(0x7FFFFFF0, 200, 200, 1, 0, 128, 0, 0, 0, 1), S_FALSE) << "no such object";
}

TEST_F(BatchTest, ActiveLayerNamesTheViewPagesActiveRasterLayer) {
    Show(Tiff("page", 1));
    auto batch = Batch();
    const int32_t raster = Id(FirstLayer(Shown()));
    ASSERT_EQ(batch->put_ActiveLayer(raster), S_OK);
    // Starts at a value no getter should leave behind, so a missing write would show.
    int32_t id = -1;
    ASSERT_EQ(batch->get_ActiveLayer(&id), S_OK);
    EXPECT_EQ(id, raster);
    // Zero clears the active layer and is not treated as an unknown id.
    ASSERT_EQ(batch->put_ActiveLayer(0), S_OK);
    ASSERT_EQ(batch->get_ActiveLayer(&id), S_OK);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(batch->put_ActiveLayer(FirstPage(doc_)), -1) << "a page is no raster layer";
    ASSERT_EQ(edit_->BindToViewControl(nullptr), S_OK);
    EXPECT_EQ(batch->get_ActiveLayer(&id), -1);
    EXPECT_EQ(id, 0);
}

} // namespace edittest
