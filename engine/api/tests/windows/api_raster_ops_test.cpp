// Raster operations through the API on scans made by ImageMagick at test time: the measured
// skew, the content crop, turns, mirror and negative against ImageMagick's own, the new
// windows they open, and the refused arguments.
#include "viw_fixture.h"
#include "viw_raster_testutil.h"

#include <cmath>

#include "vx/api.h"
#include "vx/impl.h"

namespace {

using namespace viwtest;

// Operations here return a new page and do not show it. A test opens a generated scan with Open,
// runs one operation, hands the page to ShownLayer and then reads the raster from the new window.
class ApiRasterOps : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        sw_.Set(1036, 0), sw_.Set(1037, 0), sw_.Set(1038, 0), sw_.Set(1039, 0), sw_.Set(79, 0), sw_.Set(31, 0);
        // With switch 26 on, IMPL_CreateNewDocwinForNewDocument returns the id it was given, so
        // tests that expect a separate window need it off.
        sw_.Set(26, 0);
    }
    // The output path must be the last argument, because that is what is returned. The check is an
    // EXPECT since ASSERT cannot be used in a function that returns a value.
    std::string Make(const std::vector<std::string>& args) {
        std::vector<std::string> a = {"convert"};
        a.insert(a.end(), args.begin(), args.end());
        EXPECT_EQ(rastertest::Run(a), 0);
        return a.back();
    }
    // Text-like lines as a P1 file.
    std::string Lines(int w, int h) {
        std::string pbm = "P1\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
        // Bars 4 rows high repeat every 30 rows, broken into runs of 160 inked and 40 blank
        // columns, with margins of 40 rows and 60 columns. At 900 by 700 the first bar covers rows
        // 60 to 63 and the last 630 to 633.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                pbm += ((y % 30) < 4 && y > 40 && y < h - 40 && x > 60 && x < w - 60 && (x / 40) % 5 != 4) ? "1 " : "0 ";
            pbm += "\n";
        }
        rastertest::WriteBytes(dir_ + "/lines.pbm", pbm);
        return dir_ + "/lines.pbm";
    }
    // Returns 0 when the document, its page or the page's data cannot be had, so callers check a
    // single value.
    uint32_t Open(const std::string& tif) {
        int16_t count = 0;
        uint32_t id = 0;
        if (IMPL_OpenDocumentWindow(0, tif.c_str(), 1, &count, &id) != 0) return 0;
        OBJ_Object* page = PageOf(Docwin(id));
        if (!page || DOC_LoadAllData(page) != 0) return 0;
        // The window gets a fixed client size and its pending messages are handled before a test
        // uses it.
        ClientSize(WindowOf(Docwin(id)), 500, 400);
        win::PumpMessages();
        return id;
    }
    static OBJ_Object* Docwin(uint32_t id) { return OBJ_GetObjectFromIDTrace(id, VX_HERE); }
    // The new page shown in a window of its own; the window's page's first raster layer.
    OBJ_Object* ShownLayer(uint32_t docwinID, OBJ_Object* newPage, uint32_t* newID) {
        *newID = IMPL_CreateNewDocwinForNewDocument(docwinID, newPage);
        // The id is stored before this point, so the caller can read it even when null is
        // returned; 0 means no window was made.
        OBJ_Object* w = *newID ? Docwin(*newID) : nullptr;
        return w ? FirstRaster(PageOf(w)) : nullptr;
    }
    Switches sw_;
};

TEST_F(ApiRasterOps, GuessedSkewOfATurnedScanAndDeskew) {
    // Rotation leaves grey edge pixels and a canvas offset. The threshold brings the image back to
    // two levels and +repage drops the offset.
    const std::string skew = Make({Lines(900, 700), "-background", "white", "-rotate", "2", "+repage", "-threshold",
                                   "50%", "-monochrome", "-density", "200", "-compress", "Group4", dir_ + "/skew.tif"});
    const uint32_t id = Open(skew);
    ASSERT_NE(id, 0u);
    double angle = 0, largest = 0;
    ASSERT_EQ(IMPL_GuessDeskewAngle(id, &angle), 0);
    // ImageMagick turns clockwise for a positive angle and the guess has the opposite sign, so a
    // page turned by 2 measures about -2.
    EXPECT_NEAR(angle, -2.0, 0.3);
    ASSERT_EQ(IMPL_GetDeskewLimits(id, &largest), 0);
    EXPECT_GT(largest, 2.0);
    // The page itself finds its window too.
    double byPage = 0;
    ASSERT_EQ(IMPL_GuessDeskewAngle(OBJ_GetObjectIDTrace(PageOf(Docwin(id)), VX_HERE), &byPage), 0);
    EXPECT_DOUBLE_EQ(byPage, angle);

    OBJ_Object* page = nullptr;
    // The angle 0.0 makes the call measure the skew itself: no angle is passed, yet the resulting
    // page must come out straight.
    ASSERT_EQ(IMPL_Deskew(id, 0.0, &page), 0);
    ASSERT_NE(page, nullptr);
    uint32_t shown = 0;
    OBJ_Object* straight = ShownLayer(id, page, &shown);
    ASSERT_NE(straight, nullptr);
    EXPECT_NE(shown, id);
    // The starting value lies far outside the tolerance, so an angle that was never written fails
    // the check.
    double after = 9;
    ASSERT_EQ(IMPL_GuessDeskewAngle(shown, &after), 0);
    EXPECT_NEAR(after, 0.0, 0.3);
}

TEST_F(ApiRasterOps, DeskewOfAStraightPageMeasuresNothing) {
    const std::string flat =
        Make({Lines(600, 400), "-monochrome", "-density", "200", "-compress", "Group4", dir_ + "/flat.tif"});
    const uint32_t id = Open(flat);
    ASSERT_NE(id, 0u);
    const Raster before = RasterOf(FirstRaster(PageOf(Docwin(id))));
    OBJ_Object* page = nullptr;
    // When no skew is found the call fails and hands back no page, not even an unchanged copy, and
    // the source raster stays as it was.
    EXPECT_EQ(IMPL_Deskew(id, 0.0, &page), VN_ERR_FAILURE);
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(RasterOf(FirstRaster(PageOf(Docwin(id)))), before);
}

TEST_F(ApiRasterOps, ContentCropMatchesTrim) {
    const std::string tif = Make({"-size", "640x420", "xc:white", "-fill", "black", "-draw", "rectangle 70,50 400,90",
                                  "-draw", "circle 300,260 300,330", "-monochrome", "-density", "200", "-compress",
                                  "Group4", dir_ + "/shapes.tif"});
    const uint32_t id = Open(tif);
    ASSERT_NE(id, 0u);
    rastertest::Run({"convert", tif, "-trim", "-format", "%w %h", "info:"}, dir_ + "/trim.txt");
    int tw = 0, th = 0;
    // Both numbers must be read, otherwise the crop would be compared with zeros.
    ASSERT_EQ(sscanf(rastertest::ReadBytes(dir_ + "/trim.txt").c_str(), "%d %d", &tw, &th), 2);
    OBJ_Object* page = nullptr;
    // The 1 asks for a crop to the content, and the rectangle is left at zero. The ink spans x 70
    // to 400 and y 50 to 330, so about 331 by 281 pixels are expected.
    ASSERT_EQ(IMPL_CropLayer(id, 0, 0, 1, 0, 0, 0, 0, &page), 0);
    uint32_t shown = 0;
    const Raster cropped = RasterOf(ShownLayer(id, page, &shown));
    EXPECT_NE(shown, id);
    EXPECT_NEAR(cropped.w, tw, 1);
    EXPECT_NEAR(cropped.h, th, 1);

    // A rectangle in the raster's pixels.
    page = nullptr;
    // The last four numbers are left, top, right and bottom: 300-100 and 240-40 both give 200.
    // Taken as width and height they would give 300 by 240.
    ASSERT_EQ(IMPL_CropLayer(id, 0, 0, 0, 100, 40, 300, 240, &page), 0);
    const Raster part = RasterOf(ShownLayer(id, page, &shown));
    EXPECT_NEAR(part.w, 200, 1);
    EXPECT_NEAR(part.h, 200, 1);
}

TEST_F(ApiRasterOps, TurnMirrorAndNegativeMatchImageMagick) {
    // The small block at the right makes the drawing lopsided, so a turn or mirror in the wrong
    // direction cannot give the same picture.
    const std::string tif = Make({"-size", "640x420", "xc:white", "-fill", "black", "-draw", "rectangle 70,50 400,90",
                                  "-draw", "circle 300,260 300,330", "-draw", "rectangle 500,300 520,380", "-monochrome",
                                  "-density", "200", "-compress", "Group4", dir_ + "/shapes.tif"});
    const uint32_t id = Open(tif);
    ASSERT_NE(id, 0u);
    // Rotation 1 is a quarter turn counterclockwise, which ImageMagick's clockwise angle expresses
    // as 270. Mirror swaps left and right, like -flop.
    const struct {
        int16_t rotation, mirror, negative;
        std::vector<std::string> op;
    } kCases[] = {{1, 0, 0, {"-rotate", "270"}}, {0, 1, 0, {"-flop"}}, {0, 0, 1, {"-negate"}}};
    // The set starts with the source window, so an insert fails if an operation reuses that window
    // or an earlier result's.
    std::set<uint32_t> windows = {id};
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(n);
        OBJ_Object* page = nullptr;
        // Both resolutions equal the density the file was made with, so the result can be compared
        // pixel for pixel without scaling.
        ASSERT_EQ(IMPL_ChangeRaster(id, 0, 200, 200, c.rotation, c.mirror, c.negative, &page), 0);
        ASSERT_NE(page, nullptr);
        uint32_t shown = 0;
        const Raster got = RasterOf(ShownLayer(id, page, &shown));
        EXPECT_TRUE(windows.insert(shown).second) << "a new window each time";
        const std::string ours = dir_ + "/ours" + std::to_string(n) + ".pbm";
        const std::string theirs = dir_ + "/theirs" + std::to_string(n) + ".pbm";
        WritePbm(got, ours);
        std::vector<std::string> a = {"convert", tif};
        a.insert(a.end(), c.op.begin(), c.op.end());
        a.push_back(theirs);
        ASSERT_EQ(rastertest::Run(a), 0);
        EXPECT_EQ(Differing(ours, theirs, dir_ + "/ae.txt"), 0);
        n++;
    }
}

TEST_F(ApiRasterOps, DespeckleRemovesSpecksOnly) {
    std::vector<std::string> a = {"-size", "400x300", "xc:white", "-fill", "black", "-draw", "rectangle 50,50 350,80"};
    for (int i = 0; i < 20; i++) {
        // The steps spread the points over x 40 to 359 and y 120 to 279, clear of the bar that
        // ends at row 80. For i = 10 the point is 90,170. No two share a column or sit in
        // neighbouring ones, so each stays a single speck.
        const int x = 40 + (i * 37) % 320, y = 120 + (i * 53) % 160;
        a.push_back("-draw");
        a.push_back("point " + std::to_string(x) + "," + std::to_string(y));
    }
    for (const char* s : {"-monochrome", "-density", "200", "-compress", "Group4"}) a.push_back(s);
    a.push_back(dir_ + "/specks.tif");
    const uint32_t id = Open(Make(a));
    ASSERT_NE(id, 0u);
    OBJ_Object* page = nullptr;
    ASSERT_EQ(IMPL_DespeckleEx(id, 2, 2, 0, 0, 0, &page), 0);
    uint32_t shown = 0;
    const Raster clean = RasterOf(ShownLayer(id, page, &shown));
    int64_t black = 0;
    // Rows are packed with one bit per pixel, black being 1. A width of 400 fills exactly 50
    // bytes, so no padding bits can enter the count.
    for (unsigned char c : clean.rows) black += __builtin_popcount(c);
    // ImageMagick includes both corners of a rectangle: 350-50+1 = 301 columns by 80-50+1 = 31
    // rows.
    EXPECT_EQ(black, 301 * 31) << "the bar stays, the points go";
}

TEST_F(ApiRasterOps, PreviewAndRegionFiles) {
    if (!rastertest::Have("/usr/bin/identify")) GTEST_SKIP() << "identify missing";
    const uint32_t id = Open(FaxPage(dir_, "fax"));
    ASSERT_NE(id, 0u);
    const std::string preview = dir_ + "/preview.tif";
    ASSERT_EQ(IMPL_CreatePreviewFile(id, 160, 120, 0, 0, 3, preview.c_str()), 0);
    rastertest::Run({"identify", "-format", "%w %h", preview}, dir_ + "/id.txt");
    // The preview has exactly the requested size, although the page of 1728 by 2200 has other
    // proportions.
    EXPECT_EQ(rastertest::ReadBytes(dir_ + "/id.txt"), "160 120");
    // All zero: the whole page.
    const std::string region = dir_ + "/region.tif";
    ASSERT_EQ(IMPL_OCRRegion(id, region.c_str(), 3, 0, 0, 0, 0, 0), 0);
    rastertest::Run({"identify", "-format", "%w %h", region}, dir_ + "/id.txt");
    EXPECT_EQ(rastertest::ReadBytes(dir_ + "/id.txt"), "1728 2200");
    // The far corner is given in hundred-thousandths of the page, so 50000 is half: 1728 becomes
    // 864 and 2200 becomes 1100.
    ASSERT_EQ(IMPL_OCRRegion(id, region.c_str(), 3, 0, 0, 0, 50000, 50000), 0);
    rastertest::Run({"identify", "-format", "%w %h", region}, dir_ + "/id.txt");
    EXPECT_EQ(rastertest::ReadBytes(dir_ + "/id.txt"), "864 1100");
    // A page whose only layer is deleted has nothing to preview.
    DOC_Set(FirstRaster(PageOf(Docwin(id))), DOC_SET_DELETED, 0, 0);
    const std::string none = dir_ + "/none.tif";
    EXPECT_EQ(IMPL_CreatePreviewFile(id, 160, 120, 0, 0, 3, none.c_str()), VN_ERR_INVALID_PAGE);
    // The refusal must leave no empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST_F(ApiRasterOps, RefusedArguments) {
    const uint32_t id = Open(FaxPage(dir_, "fax"));
    ASSERT_NE(id, 0u);
    OBJ_Object* page = nullptr;
    const std::string out = dir_ + "/p.tif";
    // The calls run while this array is being initialized, in row order and before the loop below
    // compares anything.
    const struct {
        const char* what;
        int32_t got, want;
    } kCases[] = {
        {"resolution 9", IMPL_ChangeRaster(id, 0, 9, 200, 0, 0, 0, &page), VN_ERR_INVALID_PARAMETERS},
        {"resolution 4001", IMPL_ChangeRaster(id, 0, 200, 4001, 0, 0, 0, &page), VN_ERR_INVALID_PARAMETERS},
        {"rotation 4", IMPL_ChangeRaster(id, 0, 200, 200, 4, 0, 0, &page), VN_ERR_INVALID_PARAMETERS},
        {"no window", IMPL_ChangeRaster(999999, 0, 200, 200, 0, 0, 0, &page), VN_ERR_INVALID_DOCWIN},
        {"preview 321", IMPL_CreatePreviewFile(id, 321, 100, 0, 0, 3, out.c_str()), VN_ERR_INVALID_PARAMETERS},
        {"preview 0", IMPL_CreatePreviewFile(id, 100, 0, 0, 0, 3, out.c_str()), VN_ERR_INVALID_PARAMETERS},
        {"colour in G4", IMPL_CreatePreviewFile(id, 100, 100, 1, 0, 75, out.c_str()), VN_ERR_INVALID_FORMAT},
        {"no file name", IMPL_CreatePreviewFile(id, 100, 100, 0, 0, 3, ""), VN_ERR_INVALID_FILENAME},
        {"crop size 3", IMPL_CropLayer(id, 0, 0, 3, 0, 0, 0, 0, &page), VN_ERR_FAILURE},
        {"despeckle mode 4", IMPL_DespeckleEx(id, 2, 0, 2, 0, 4, &page), VN_ERR_INVALID_PARAMETERS},
        {"despeckle no window", IMPL_DespeckleEx(999999, 2, 0, 2, 0, 0, &page), VN_ERR_INVALID_OBJECT},
        {"deskew no window", IMPL_Deskew(999999, 1.0, &page), VN_ERR_INVALID_OBJECT},
        {"region no name", IMPL_OCRRegion(id, "", 3, 0, 0, 0, 0, 0), VN_ERR_INVALID_FILENAME},
        {"region inches", IMPL_OCRRegion(id, out.c_str(), 3, 1, 1, 1, 2, 2), VN_ERR_INVALID_PARAMETERS},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.got, c.want) << c.what;
    // The rows share one page pointer and one output path, so these two checks cover all of them:
    // no refused call returned a page or created the file.
    EXPECT_EQ(page, nullptr);
    EXPECT_FALSE(std::filesystem::exists(out));
    // Feature 26 keeps the result in the window it came from.
    sw_.Set(26, 1);
    // The same id comes back even though no page is passed.
    EXPECT_EQ(IMPL_CreateNewDocwinForNewDocument(id, nullptr), id);
}

TEST_F(ApiRasterOps, DeskewQuestionsWithoutAWindow) {
    double angle = 0;
    // Window id 0 is reported as an invalid window, while IMPL_Deskew above answers an unknown id
    // with the invalid object error.
    EXPECT_EQ(IMPL_GuessDeskewAngle(0, &angle), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_GetDeskewLimits(0, &angle), VN_ERR_INVALID_DOCWIN);
}

} // namespace
