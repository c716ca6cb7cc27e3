// Job ticket operation texts run on a window over a real G4 page: the pipe's result against
// ImageMagick doing the same steps, how often the raster is written, the text's syntax and
// step numbers, revision and in-place results, the thumbnail document, and the WATERMARK
// settings and the settings file as they were after every run.
#include "viw_fixture.h"
#include "viw_raster_testutil.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "views/btch/btch_internal.h"
#include "vx/rmm.h"
#include "vx/csl.h"
#include "vx/csl_rasterize.h"
#include "vx/icl.h"
#include "vx/rsl.h"
#include "vx/trl.h"
#include "raster/tests/stage_testutil.h"

namespace viwtest {
namespace {

// The WATERMARK record, texts included.
std::string WatermarkImage() {
    // A missing record gives "none" instead of a crash, so the comparison after a run reports a
    // lost record as a difference.
    const auto* w = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    if (!w) return "none";
    std::ostringstream s;
    s << w->hasMessages << ' ' << w->view << ' ' << w->print << ' ' << w->merge << ' ' << w->font << ' ' << w->colour
      << ' ' << w->fontSize.unit << ' ' << w->fontSize.value;
    // Each text gets its own '|', and a null pointer is written as "(null)". A text that was freed
    // and nulled therefore compares differently from one that is merely empty.
    for (const char* m : w->messages) s << '|' << (m ? m : "(null)");
    for (const char* m : w->banner) s << '|' << (m ? m : "(null)");
    return s.str();
}

// Counts the calls of the hook that SetUp installs, one for each time a raster is written. It sits
// at namespace scope, so the hook needs no capture. A test that runs several texts has to zero it
// between them.
int g_commits = 0;

// Fixture for runs of operation texts. SetUp puts known texts in the WATERMARK record and then
// takes two baselines, the record as a string and the private folder's files. Run compares both
// after each text, so a test that goes through Run also proves that the settings survived.
class BatchTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        // GTEST_SKIP leaves SetUp here and the test body does not run, but TearDown still does.
        // TearDown must therefore not rely on anything set below this line.
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        // Switch 26 is not in this list because the tests choose it: 1 where the result goes into
        // the page itself, 0 where it becomes a revision.
        sw_.Set(1036, 0), sw_.Set(1037, 0), sw_.Set(1038, 0), sw_.Set(1039, 0), sw_.Set(79, 0), sw_.Set(31, 0);
        g_commits = 0;
        vx::views::SetBatchServices({[] { g_commits++; }});
        // Texts in the settings, so that a run that loses them shows.
        auto* w = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
        ASSERT_NE(w, nullptr);
        for (int i = 0; i < 8; i++) SetText(w->messages[i], "message " + std::to_string(i));
        SetText(w->banner[2], "banner");
        w->merge = 1;
        // The baselines come last in SetUp, after the record has been filled. Taken earlier, they
        // would differ from the record at the first Run of every test.
        watermark_ = WatermarkImage();
        files_ = Files();
    }
    void TearDown() override {
        // Empty services replace the counting hook, so it does not stay installed beyond this
        // test.
        vx::views::SetBatchServices({});
        ViewWindowTest::TearDown();
    }
    // Takes the pointer by reference because the record's own field has to change. The old text is
    // released first, and a null field has nothing to release.
    static void SetText(char*& t, const std::string& v) {
        if (t) RMM_Free(t);
        // The record's texts belong to RMM, so the new one must come from RMM_Alloc to match
        // RMM_Free. The extra byte holds the terminating zero, which the copy below includes.
        t = static_cast<char*>(RMM_Alloc(v.size() + 1, 1));
        memcpy(t, v.c_str(), v.size() + 1);
    }
    // Every file of the private folder but the documents, with its bytes.
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> m;
        for (auto& e : std::filesystem::recursive_directory_iterator(folders_.dir())) {
            const std::string p = e.path().string();
            // rfind with position 0 can match only at the start, so this is a "begins with" test.
            // The documents under dir_ have to stay out, since the tests keep writing pages and
            // PBM files there.
            if (e.is_regular_file() && p.rfind(dir_, 0) != 0) m[p] = rastertest::ReadBytes(p);
        }
        return m;
    }
    // The output path must be the last argument, because that is what is returned. A failed
    // convert is recorded but does not stop the test, as ASSERT cannot be used in a function that
    // returns a value.
    std::string Make(const std::vector<std::string>& args) {
        std::vector<std::string> a = {"convert"};
        a.insert(a.end(), args.begin(), args.end());
        EXPECT_EQ(rastertest::Run(a), 0);
        return a.back();
    }
    // A drawing-like page at 100 dpi, taller than wide.
    std::string Page(const std::string& name, const char* size = "1000x1300") {
        // The shapes are placed unevenly, so a mirrored or turned page cannot pass for the
        // original. The circle has radius 200 around 500,700. On a 1300x1000 page the tall bar,
        // which runs to 1100, is cut off at the lower edge.
        return Make({"-size", size, "xc:white", "-fill", "black", "-draw", "rectangle 40,60 700,90", "-draw",
                     "circle 500,700 500,900", "-draw", "rectangle 80,200 120,1100", "-monochrome", "-density", "100",
                     "-units", "PixelsPerInch", "-compress", "Group4", dir_ + "/" + name + ".tif"});
    }
    static OBJ_Object* Displayed(OBJ_Object* docwin) {
        // The property is held per window and page and comes back as an integer, hence the cast.
        // Fetch it again after a run, since the layer on view may have been replaced.
        return reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_ACTIVE_RASTER_LAYER));
    }
    // A run whose settings come back as they were.
    int32_t Run(OBJ_Object* docwin, const std::string& text, int16_t* step, OBJ_Object** result = nullptr,
                OBJ_Object** thumb = nullptr) {
        // Local result pointers let a caller leave out the ones it does not need. The settings are
        // checked for failing texts as well as for successful ones.
        OBJ_Object* rw = nullptr;
        OBJ_Object* tw = nullptr;
        const int32_t r = BTCH_ProcessOperations(docwin, PageOf(docwin), text.c_str(), &rw, &tw, step);
        EXPECT_EQ(WatermarkImage(), watermark_) << text;
        // EXPECT_TRUE on the comparison keeps the bytes of whole files out of the failure message,
        // where EXPECT_EQ would print them.
        EXPECT_TRUE(Files() == files_) << text;
        if (result) *result = rw;
        if (thumb) *thumb = tw;
        return r;
    }

    Switches sw_;
    std::string watermark_;
    std::map<std::string, std::string> files_;
};

TEST_F(BatchTest, PipeStagesGiveWhatImageMagickGivesStepByStep) {
    sw_.Set(26, 1);
    const std::string tif = Page("page");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    // Starting at -1, which no expected step equals, shows whether the run wrote the step at all.
    int16_t step = -1;
    ASSERT_EQ(Run(docwin, "Mirror() Rotate(90) Crop(SizeA4,0)", &step), 0);
    EXPECT_EQ(step, 3);
    // Mirror and the turn go in one commit each side of the turn's merge.
    EXPECT_EQ(g_commits, 2);
    const Raster got = RasterOf(Displayed(docwin));
    ASSERT_GT(got.w, 0);
    WritePbm(got, dir_ + "/got.pbm");
    // A4 at 100 dpi centred on the turned raster, white outside it. The merge that turns
    // the page renders its whole extents: the turned raster is 1300 x 1000.
    const int32_t tw = 1300, tl = 1000;
    // The casts cut off the fraction: 826.77 becomes 826 and 1169.29 becomes 1169. Rounding
    // instead would make both sizes differ from the pipe's whenever the fraction is a half or
    // more.
    const int32_t pw = int32_t(100 * 8.26771653543307), pl = int32_t(100 * 11.69291338582677);
    // x is (1300 - 826) / 2 = 237. y is (1000 - 1169) / 2, and integer division takes -84.5
    // towards zero to -84. The paper is taller than the raster, so 84 white rows lie above it and
    // 85 below.
    const int32_t x = (tw - pw) / 2, y = (tl - pl) / 2;
    char extent[64], turned[64];
    // %+d always writes the sign, as an ImageMagick offset needs it: here "826x1169+237-84".
    snprintf(extent, sizeof extent, "%dx%d%+d%+d", pw, pl, x, y);
    snprintf(turned, sizeof turned, "%dx%d+0+0", tw, tl);
    // The text's Rotate(90) turns counter-clockwise, which is -90 for ImageMagick. The +repage
    // drops the canvas offset left by the turn and crop, so that -extent counts from the raster's
    // own corner.
    Make({tif, "-flop", "-rotate", "-90", "-crop", turned, "+repage", "-background", "white", "-extent", extent,
          "-monochrome", dir_ + "/want.pbm"});
    EXPECT_EQ(got.w, pw);
    EXPECT_EQ(got.h, pl);
    EXPECT_EQ(Differing(dir_ + "/got.pbm", dir_ + "/want.pbm", dir_ + "/ae.txt"), 0);
}

// The same steps through the raster utility workers, one after the other, on a second copy
// of the page: mirror, the quarter turn of rotation code 1, and the A4 crop centred as the
// text's crop centres it.
TEST_F(BatchTest, PipeStagesGiveWhatTheRasterUtilityWorkersGiveOneByOne) {
    sw_.Set(26, 1);
    // Wider than tall, so that A4 lies inside the turned raster.
    const std::string tif = Page("wide", "1300x1000");
    OBJ_Object* batch = Show(tif);
    ASSERT_NE(batch, nullptr);
    int16_t step = -1;
    ASSERT_EQ(Run(batch, "Mirror() Rotate(90) Crop(SizeA4,0)", &step), 0);
    EXPECT_EQ(step, 3);
    const Raster got = RasterOf(Displayed(batch));
    ASSERT_GT(got.w, 0);
    WritePbm(got, dir_ + "/batch.pbm");

    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    // The second Show must give a page of its own. On a shared page the workers would start from
    // the raster that the batch run had already changed.
    ASSERT_NE(PageOf(docwin), PageOf(batch));
    OBJ_Object* out = nullptr;
    // The mirror has to come before the turn, as in the text. After a quarter turn the same mirror
    // would flip the drawing along its other axis.
    ASSERT_EQ(CSL_RasterUtil(1366, PageOf(docwin), docwin, 100, 100, 0, 4, 0, &out), 0);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(CSL_RasterUtil(1369, PageOf(docwin), docwin, 100, 100, 1, 0, 0, &out), 0);
    EXPECT_EQ(out, nullptr);
    OBJ_Object* layer = Displayed(docwin);
    const Header* h = HeaderOf(layer);
    ASSERT_NE(h, nullptr);
    // The turn swaps the 1300 x 1000 page to 1000 x 1300. The crop below is computed from these
    // sizes, so a wrong turn must stop the test here.
    ASSERT_EQ(h->width, 1000);
    ASSERT_EQ(h->length, 1300);
    const int32_t pw = int32_t(100 * 8.26771653543307), pl = int32_t(100 * 11.69291338582677);
    const int32_t x = (h->width - pw) / 2, y = (h->length - pl) / 2;
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    // The edges are inclusive, hence the -1. With x = 87 and y = 65 the crop covers columns 87 to
    // 912 and rows 65 to 1233, which is 826 by 1169.
    MPL_Rect comp{x, x + pw - 1, y, y + pl - 1}, work{}, at{};
    // The rectangle is in raster pixels while CSL_UtilCrop is given page coordinates, so it goes
    // through the layer's map in two steps, by way of work coordinates.
    MPL_COMPtoWORK(&comp, &work, map);
    MPL_WORKtoPAGE(&work, &at, map);
    const int32_t rect[4] = {at.x1, at.x2, at.y1, at.y2};
    ASSERT_EQ(CSL_UtilCrop(PageOf(docwin), docwin, rect, &out), 0);
    EXPECT_EQ(out, nullptr);
    const Raster want = RasterOf(Displayed(docwin));
    WritePbm(want, dir_ + "/workers.pbm");
    EXPECT_EQ(want.w, pw);
    EXPECT_EQ(want.h, pl);
    EXPECT_EQ(Differing(dir_ + "/batch.pbm", dir_ + "/workers.pbm", dir_ + "/ae.txt"), 0);
}

// The deskew operation turns as the skew is measured, counter-clockwise positive: a flat page
// turned by "Deskew(1.3)" measures as ImageMagick's -rotate -1.3 does, and "Deskew(Auto)"
// straightens that page.
TEST_F(BatchTest, DeskewAnglesTurnAsTheSkewIsMeasured) {
    sw_.Set(26, 1);
    std::vector<std::string> args = {"-size", "900x700", "xc:white", "-fill", "black"};
    // Draws twenty rows of four thin bars, like lines of text, to give the skew measurement long
    // horizontal edges.
    for (int y = 60; y < 640; y += 30)
        for (int x = 60; x < 840; x += 200) args.insert(args.end(), {"-draw", "rectangle " + std::to_string(x) + "," +
                                                                              std::to_string(y) + " " + std::to_string(x + 160) + "," +
                                                                              std::to_string(y + 3)});
    const std::vector<std::string> g4 = {"-monochrome", "-density", "100", "-units", "PixelsPerInch", "-compress", "Group4"};
    auto page = [&](const std::string& name, const std::vector<std::string>& turn) {
        // Works on a copy of the drawing, so both pages start from the same bars. The turn goes
        // before the G4 options because it must happen before the reduction to black and white,
        // and the file name goes last for Make.
        std::vector<std::string> a = args;
        a.insert(a.end(), turn.begin(), turn.end());
        a.insert(a.end(), g4.begin(), g4.end());
        a.push_back(dir_ + "/" + name + ".tif");
        return Make(a);
    };
    auto measured = [&](OBJ_Object* docwin) {
        // 99 lies outside every tolerance used below, so a measurement that writes nothing cannot
        // pass.
        double a = 99;
        EXPECT_EQ(ISL_PageDeskewGuess(&a, 10.0, Displayed(docwin), 1.0), 0);
        return a;
    };
    int16_t step = 0;
    OBJ_Object* flat = Show(page("flat", {}));
    ASSERT_NE(flat, nullptr);
    EXPECT_LT(std::fabs(measured(flat)), 0.1);
    ASSERT_EQ(Run(flat, "Deskew(1.3)", &step), 0);
    EXPECT_NEAR(measured(flat), 1.3, 0.1);
    // ImageMagick counts clockwise as positive, so -1.3 is a counter-clockwise turn and measures
    // as +1.3. The white background fills the corners that the turn opens.
    OBJ_Object* tilted = Show(page("tilted", {"-background", "white", "-rotate", "-1.3", "+repage"}));
    ASSERT_NE(tilted, nullptr);
    EXPECT_NEAR(measured(tilted), 1.3, 0.1);
    ASSERT_EQ(Run(tilted, "Deskew(Auto)", &step), 0);
    EXPECT_LT(std::fabs(measured(tilted)), 0.1);
}

TEST_F(BatchTest, ATextOfPipeStagesWritesTheRasterOnce) {
    sw_.Set(26, 1);
    OBJ_Object* docwin = Show(Page("page"));
    ASSERT_NE(docwin, nullptr);
    int16_t step = -1;
    EXPECT_EQ(Run(docwin, "Mirror() Despeckle(4,2) Deskew(1.5)", &step), 0);
    EXPECT_EQ(step, 3);
    // None of the three operations forces a write in between, so they share one commit at the end.
    // A quarter turn would add another, as the text with Rotate(90) shows.
    EXPECT_EQ(g_commits, 1);
}

// The expected step is the operation at which the run ended, and the commits show what was written
// by then. Mirror takes no argument, so in "Mirror(1) Rotate(90)" the 1 is read as the name of
// operation 2. That fails before the pending mirror is written: step 2, no commit.
TEST_F(BatchTest, SyntaxStepNumbersAndResults) {
    sw_.Set(26, 1);
    const std::string tif = Page("page");
    const std::string wide = Page("wide", "1300x1000");
    struct Case {
        const char* name;
        std::string file, text;
        int32_t result;
        int16_t step;
        int commits;
    } cases[] = {
        {"separators only", tif, " ,;\n\r() ", 0, 0, 0},
        {"argument read as the next name", tif, "Mirror(1) Rotate(90)", -1, 2, 0},
        {"unknown name", tif, "Mirror() Rotate(90) Xyz()", -1, 3, 1},
        {"unknown fourth character", tif, "Dexx(1)", -1, 1, 0},
        {"rotate value out of range", tif, "Rotate(45)", -1, 1, 0},
        {"landscape already", wide, "Rotate(L)", 0, 1, 1},
        {"long token", tif, "Mirror() Rotate(" + std::string(600, '9') + ")", -1, 2, 0},
        {"long name", tif, "Mirror() " + std::string(600, 'M') + "()", -1, 2, 0},
        {"long font name", tif,
         "Stamp(\"" + std::string(100, 'F') + "\",12,1,0,0,0,\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\")", -1, 1, 0},
        {"resize of no resolution unit", tif, "Resize(1,1,1,0,0,100,100,7)", -1, 1, 0},
        {"thumbnail of no size", tif, "Thumbnail(0,0,1,100,1,1,0)", -1, 1, 0},
        {"name without parenthesis ends the text", tif, "Mirror() Negate", 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp zeroes the counter only once per test, while each case expects its own number.
        g_commits = 0;
        OBJ_Object* docwin = Show(c.file);
        ASSERT_NE(docwin, nullptr);
        int16_t step = -1;
        EXPECT_EQ(Run(docwin, c.text, &step), c.result);
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(g_commits, c.commits);
    }
}

TEST_F(BatchTest, AFailureKeepsWhatEarlierOperationsCommitted) {
    sw_.Set(26, 1);
    const std::string tif = Page("page");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    int16_t step = 0;
    EXPECT_EQ(Run(docwin, "Mirror() Rotate(90) Xyz()", &step), -1);
    EXPECT_EQ(step, 3);
    const Raster got = RasterOf(Displayed(docwin));
    WritePbm(got, dir_ + "/got.pbm");
    // Only the mirror is expected. Rotate(90) had the mirror committed before its merge, but the
    // turn itself was still pending when Xyz failed, so the page keeps its 1000 x 1300 size.
    Make({tif, "-flop", "-monochrome", dir_ + "/want.pbm"});
    EXPECT_EQ(got.w, 1000);
    EXPECT_EQ(got.h, 1300);
    EXPECT_EQ(Differing(dir_ + "/got.pbm", dir_ + "/want.pbm", dir_ + "/ae.txt"), 0);
}

TEST_F(BatchTest, CropWordsChooseTheirPaper) {
    sw_.Set(26, 1);
    struct Case {
        const char* word;
        // Sizes are the paper at 100 dpi with the fraction cut off: 8.5 x 11 inches gives 850 x
        // 1100, and A3's 16.535 inches gives 1653. Most are larger than the 1000 x 1300 page, so a
        // crop can also enlarge the raster.
        int32_t w, h;
    } cases[] = {{"SizeCE", 1700, 2200}, {"SizeDE", 1700, 2200}, {"XNxxxC", 1700, 2200}, {"SizeLA", 850, 1100},
                 {"SizeA3", 1169, 1653}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        OBJ_Object* docwin = Show(Page(std::string("p") + c.word));
        ASSERT_NE(docwin, nullptr);
        int16_t step = 0;
        ASSERT_EQ(Run(docwin, std::string("Crop(") + c.word + ",0)", &step), 0);
        const Header* h = HeaderOf(Displayed(docwin));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->width, c.w);
        EXPECT_EQ(h->length, c.h);
    }
    OBJ_Object* docwin = Show(Page("bad"));
    int16_t step = 0;
    EXPECT_EQ(Run(docwin, "Crop(SizeQ,0)", &step), -1);
    EXPECT_EQ(step, 1);
}

TEST_F(BatchTest, RevisionModeMakesOneRevisionAndItsWindowTakesLaterCommits) {
    sw_.Set(26, 0);
    const std::string tif = Page("page");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    // Kept as a raster rather than a layer pointer, so it still holds the old pixels after the
    // run.
    const Raster before = RasterOf(Displayed(docwin));
    int16_t step = 0;
    OBJ_Object* result = nullptr;
    ASSERT_EQ(Run(docwin, "Mirror() Rotate(90)", &step, &result), 0);
    EXPECT_EQ(g_commits, 2);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result, docwin);
    // The old page is as it was; the revision holds mirror and turn.
    EXPECT_TRUE(RasterOf(Displayed(docwin)) == before);
    // The turn was the second commit. Finding it here as well as the mirror shows that both went
    // into the one revision.
    const Raster got = RasterOf(Displayed(result));
    WritePbm(got, dir_ + "/got.pbm");
    Make({tif, "-flop", "-rotate", "-90", "-monochrome", dir_ + "/want.pbm"});
    EXPECT_EQ(Differing(dir_ + "/got.pbm", dir_ + "/want.pbm", dir_ + "/ae.txt"), 0);
}

TEST_F(BatchTest, ThumbnailIsADocumentInItsOwnWindow) {
    sw_.Set(26, 1);
    OBJ_Object* docwin = Show(Page("page"));
    ASSERT_NE(docwin, nullptr);
    const Raster before = RasterOf(Displayed(docwin));
    int16_t step = 0;
    OBJ_Object* result = nullptr;
    OBJ_Object* thumb = nullptr;
    ASSERT_EQ(Run(docwin, "Thumbnail(2,2,1,100,1,1,0)", &step, &result, &thumb), 0);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(result, docwin);
    ASSERT_NE(thumb, nullptr);
    EXPECT_NE(thumb, docwin);
    // In place, a text that is only a thumbnail leaves the page alone.
    EXPECT_TRUE(RasterOf(Displayed(docwin)) == before);
    const Header* h = HeaderOf(Displayed(thumb));
    ASSERT_NE(h, nullptr);
    // 2 by 2 at 100 gives 200 x 200, although the page itself is not square.
    EXPECT_EQ(h->width, 200);
    EXPECT_EQ(h->length, 200);
}

TEST_F(BatchTest, APageOfNoExtentFails) {
    OBJ_Object* docwin = Show(Page("page"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* empty = DOC_CreateNewPage();
    ASSERT_NE(empty, nullptr);
    int16_t step = 5;
    OBJ_Object* rw = nullptr;
    OBJ_Object* tw = nullptr;
    // Called directly because Run takes the page from the window, and this page is not the
    // window's. The step starts at 5 to show that it is set to 0: the run fails before its first
    // operation. Both result windows are still filled with docwin.
    EXPECT_EQ(BTCH_ProcessOperations(docwin, empty, "Mirror()", &rw, &tw, &step), -1);
    EXPECT_EQ(step, 0);
    EXPECT_EQ(rw, docwin);
    EXPECT_EQ(tw, docwin);
    EXPECT_EQ(WatermarkImage(), watermark_);
    OBJ_DestroyObjectTrace(empty, VX_HERE);
}

} // namespace
} // namespace viwtest
