// Rasterizing what a window over a real G4 page shows: the options record that setup makes
// from the page, output sizes and turns, the rasterized raster against ImageMagick's
// reading of the page, a document of several pages rasterized into one new document, the
// progress box's cancel, and the watermark settings after the commands that merge.
#include "viw_fixture.h"
#include "viw_raster_testutil.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/sel_progress.h"
#include "os/module.h"
#include "vx/isl_edit_data.h"
#include "views/csl/csl_merge_commands.h"
#include "vx/stubs.h"
#include "vx/csl_rasterize.h"
#include "vx/doc.h"
#include "vx/fmt.h"
#include "vx/icl.h"
#include "vx/prn_state.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/trl.h"
#include "raster/tests/stage_testutil.h"

namespace viwtest {
namespace {

// The WATERMARK record's words and texts, to compare before and after.
struct WatermarkCopy {
    int32_t words[4] = {};
    std::string font, messages[8], banner[6];
    bool operator==(const WatermarkCopy& o) const {
        for (int i = 0; i < 8; i++)
            if (messages[i] != o.messages[i]) return false;
        for (int i = 0; i < 6; i++)
            if (banner[i] != o.banner[i]) return false;
        return memcmp(words, o.words, sizeof words) == 0 && font == o.font;
    }
};
WatermarkCopy ReadWatermark() {
    WatermarkCopy c;
    const auto* w = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    if (!w) return c;
    c.words[0] = w->hasMessages, c.words[1] = w->view, c.words[2] = w->print, c.words[3] = w->merge;
    c.font = w->font;
    for (int i = 0; i < 8; i++) c.messages[i] = w->messages[i] ? w->messages[i] : "";
    for (int i = 0; i < 6; i++) c.banner[i] = w->banner[i] ? w->banner[i] : "";
    return c;
}

class RasterizeTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        sw_.Set(1036, 0), sw_.Set(1037, 0), sw_.Set(1038, 0), sw_.Set(1039, 0), sw_.Set(79, 0), sw_.Set(31, 0);
        vx::views::SetPageMergeServices({});
    }
    void TearDown() override {
        vx::views::SetPageMergeServices({});
        for (OBJ_Object* p : made_) OBJ_DestroyObjectTrace(p, VX_HERE);
        ViewWindowTest::TearDown();
    }
    std::string Make(const std::vector<std::string>& args) {
        std::vector<std::string> a = {"convert"};
        a.insert(a.end(), args.begin(), args.end());
        EXPECT_EQ(rastertest::Run(a), 0);
        return a.back();
    }
    OBJ_Object* Keep(OBJ_Object* p) {
        if (p) made_.push_back(p);
        return p;
    }
    // Setup's record of a window's page; the test frees it.
    CSL_RasterizeRecord* Setup(OBJ_Object* docwin) {
        CSL_RasterizeRecord* r = nullptr;
        EXPECT_EQ(CSL_RasterizeSetup(docwin, PageOf(docwin), &r, 0), 0);
        return r;
    }

    Switches sw_;
    std::vector<OBJ_Object*> made_;
};

TEST_F(RasterizeTest, SetupTakesColourModeAndResolutionFromTheRasterLayers) {
    struct Case {
        const char* name;
        std::vector<std::string> kind;
        const char* density;
        int32_t mode;
    } cases[] = {
        {"bilevel", {"-monochrome", "-compress", "Group4"}, "300", 1},
        {"colour", {"-type", "TrueColor", "-depth", "8", "-compress", "none"}, "150", 5},
        {"grey", {"-type", "Grayscale", "-depth", "8", "-compress", "none"}, "100", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-size", "600x400", "xc:white", "-fill", "rgb(200,40,40)", "-draw",
                                         "rectangle 50,50 300,200"};
        args.insert(args.end(), c.kind.begin(), c.kind.end());
        args.insert(args.end(), {"-density", c.density, "-units", "PixelsPerInch", dir_ + "/" + c.name + ".tif"});
        OBJ_Object* docwin = Show(Make(args));
        ASSERT_NE(docwin, nullptr);
        CSL_RasterizeRecord* r = Setup(docwin);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->colourMode, c.mode);
        EXPECT_DOUBLE_EQ(r->foundXres, std::atof(c.density));
        EXPECT_DOUBLE_EQ(r->foundYres, std::atof(c.density));
        EXPECT_EQ(r->noRaster, 0);
        EXPECT_EQ(r->resolutionSource, 1);
        EXPECT_EQ(r->scope, 1);
        EXPECT_EQ(r->content, 32);
        EXPECT_EQ(r->sizeMode, 255);
        EXPECT_EQ(r->storeAsDefaults, 1);
        EXPECT_NEAR(r->pageWidth, 600.0 / std::atof(c.density), 1e-9);
        RMM_Free(r);
    }
}

TEST_F(RasterizeTest, SetupRefusesAnythingButADocumentWindow) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "fax"));
    ASSERT_NE(docwin, nullptr);
    CSL_RasterizeRecord* r = nullptr;
    EXPECT_EQ(CSL_RasterizeSetup(nullptr, PageOf(docwin), &r, 0), -1);
    EXPECT_EQ(CSL_RasterizeSetup(PageOf(docwin), PageOf(docwin), &r, 0), -1);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(CSL_RasterizeSetup(docwin, PageOf(docwin), &r, 7), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->options, 7);
    RMM_Free(r);
}

TEST_F(RasterizeTest, OutputSizeFollowsTheTargetAndTheOrientation) {
    sw_.Set(26, 0);
    const std::string portrait = FaxPage(dir_, "portrait");
    const std::string landscape = Make({"-size", "2200x1700", "xc:white", "-fill", "black", "-draw", "rectangle 100,100 900,140",
                                        "-monochrome", "-density", "200", "-compress", "Group4", dir_ + "/landscape.tif"});
    struct Case {
        const char* name;
        std::string file;
        int32_t sizeMode, orientation;
        int32_t w, h;
        bool turned;
    } cases[] = {
        {"letter at 200 dpi", portrait, 0, 0, 1700, 2200, false},
        {"own size", portrait, 255, 0, 1728, 2200, false},
        {"wide page turned", landscape, 255, 5, 1700, 2200, true},
        {"tall page kept", portrait, 255, 5, 1728, 2200, false},
        {"tall page turned by 6", portrait, 255, 6, 2200, 1728, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ_Object* docwin = Show(c.file);
        ASSERT_NE(docwin, nullptr);
        CSL_RasterizeRecord* r = Setup(docwin);
        ASSERT_NE(r, nullptr);
        r->sizeMode = c.sizeMode;
        r->target.unit = 1, r->target.width = 8.5, r->target.height = 11;
        r->explicitResolution = 1, r->xres = r->yres = 200;
        r->orientation = c.orientation;
        OBJ_Object* out = nullptr;
        EXPECT_EQ(CSL_Rasterize(docwin, PageOf(docwin), r, &out), 0);
        Keep(out);
        const Header* h = HeaderOf(FirstRaster(out));
        ASSERT_NE(h, nullptr);
        // A turned page goes through the band merge, whose turned page geometry may lose the
        // last pixel; the orientation and size are what matter here.
        const int32_t slack = c.turned ? 1 : 0;
        EXPECT_NEAR(h->width, c.w, slack);
        EXPECT_NEAR(h->length, c.h, slack);
        RMM_Free(r);
    }
}

TEST_F(RasterizeTest, RasterizedPageEqualsThePageAsImageMagickReadsIt) {
    const std::string tif = FaxPage(dir_, "fax");
    const Raster expected = RasterOfFile(tif, dir_ + "/fax.pbm");
    ASSERT_GT(expected.w, 0);
    for (int32_t inPlace : {0, 1}) {
        SCOPED_TRACE(inPlace);
        Switches s;
        s.Set(26, inPlace);
        OBJ_Object* docwin = Show(tif);
        ASSERT_NE(docwin, nullptr);
        OBJ_Object* page = PageOf(docwin);
        const WatermarkCopy before = ReadWatermark();
        CSL_RasterizeRecord* r = Setup(docwin);
        ASSERT_NE(r, nullptr);
        OBJ_Object* out = nullptr;
        EXPECT_EQ(CSL_Rasterize(docwin, page, r, &out), 0);
        EXPECT_TRUE(ReadWatermark() == before);
        RMM_Free(r);
        if (inPlace) {
            EXPECT_EQ(out, nullptr);
            OBJ_Object* layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_ACTIVE_RASTER_LAYER));
            EXPECT_TRUE(RasterOf(layer) == expected);
            // The window shows the new raster as the renderer draws it.
            win::InvalidateRect(WindowOf(docwin), nullptr, false);
            win::PumpMessages();
            win::Rect c{};
            win::GetClientRect(WindowOf(docwin), &c);
            EXPECT_TRUE(WindowPixels(WindowOf(docwin)) == Rendered(docwin, c.right, c.bottom));
        } else {
            ASSERT_NE(Keep(out), nullptr);
            EXPECT_TRUE(RasterOf(FirstRaster(out)) == expected);
        }
    }
}

TEST_F(RasterizeTest, EveryPageOfTheRangeGoesIntoOneNewDocumentInOrder) {
    sw_.Set(26, 0);
    const std::string tif = ThreePages(dir_, "three");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    CSL_RasterizeRecord* r = Setup(docwin);
    ASSERT_NE(r, nullptr);
    r->scope = 2;
    OBJ_Object* out = nullptr;
    ASSERT_EQ(CSL_Rasterize(docwin, PageOf(docwin), r, &out), 0);
    ASSERT_NE(Keep(out), nullptr);
    RMM_Free(r);
    int i = 0;
    for (OBJ_Object* p = OBJ_GetFirstChildTrace(out, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE), i++) {
        SCOPED_TRACE(i);
        const Raster expected = RasterOfFile(tif + "[" + std::to_string(i) + "]", dir_ + "/p.pbm");
        EXPECT_TRUE(RasterOf(FirstRaster(p)) == expected);
    }
    EXPECT_EQ(i, 3);
}

TEST_F(RasterizeTest, CancelInTheProgressBoxGivesMinusTwo) {
    sw_.Set(26, 0);
    OBJ_Object* docwin = Show(ThreePages(dir_, "three"));
    ASSERT_NE(docwin, nullptr);
    CSL_RasterizeRecord* r = Setup(docwin);
    ASSERT_NE(r, nullptr);
    r->scope = 2;
    static int pages = 0;
    pages = 0;
    vx::views::SetPageMergeServices({[](int32_t) {
        pages++;
        vx::update::PressCancel();
    }});
    OBJ_Object* out = nullptr;
    EXPECT_EQ(CSL_Rasterize(docwin, PageOf(docwin), r, &out), -2);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(pages, 1);
    RMM_Free(r);
}

TEST_F(RasterizeTest, MergeCommandsPutTheWatermarkSettingsBack) {
    sw_.Set(26, 0);
    sw_.Set(1044, 0), sw_.Set(1045, 0);
    OBJ_Object* docwin = Show(FaxPage(dir_, "fax"));
    ASSERT_NE(docwin, nullptr);
    auto* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    ASSERT_NE(wm, nullptr);
    const WatermarkCopy off = ReadWatermark();
    // Switched off, the watermark command refuses.
    wm->hasMessages = 0;
    EXPECT_EQ(CSU_UtilWatermark(docwin, PageOf(docwin), 1, COM_GetFrameWnd(), nullptr), -1);
    wm->hasMessages = 1;
    wm->merge = 0;
    const WatermarkCopy before = ReadWatermark();
    const int32_t marks = CFG_UIconfigured(1053);
    OBJ_Object* out = nullptr;
    EXPECT_EQ(CSU_UtilWatermark(docwin, PageOf(docwin), 1, COM_GetFrameWnd(), &out), 0);
    Keep(out);
    EXPECT_NE(out, nullptr);
    EXPECT_TRUE(ReadWatermark() == before);
    EXPECT_EQ(CFG_UIconfigured(1053), marks);
    // The banner command is refused here. A banner merge makes its page once the print
    // library has laid the banner's header and footer out (bound by an earlier case of the
    // program, or not yet); the word is as it was either way.
    wm->merge = 1;
    const WatermarkCopy merging = ReadWatermark();
    EXPECT_EQ(CSU_UtilBanner(docwin, PageOf(docwin), 1, COM_GetFrameWnd(), &out), -1);
    EXPECT_EQ(out, nullptr);
    CSL_RasterizeRecord rec{};
    rec.scope = 1, rec.content = 32, rec.conversionLevel = 128, rec.sizeMode = 255;
    EXPECT_EQ(CSL_Merge(docwin, PageOf(docwin), &rec, &out, 1, 1), 0);
    Keep(out);
    EXPECT_TRUE(ReadWatermark() == merging);
    wm->hasMessages = off.words[0], wm->merge = off.words[3];
}

TEST_F(RasterizeTest, WatermarkAnswersMinusOneWhenItsMergeFails) {
    sw_.Set(26, 0), sw_.Set(1044, 0);
    OBJ_Object* docwin = Show(FaxPage(dir_, "fax"));
    ASSERT_NE(docwin, nullptr);
    auto* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    ASSERT_NE(wm, nullptr);
    wm->hasMessages = 1;
    wm->merge = 0;
    const WatermarkCopy before = ReadWatermark();
    const int32_t marks = CFG_UIconfigured(1053);
    OBJ_Object* page = PageOf(docwin);
    // An empty page: nothing to rasterize is a failed merge for the watermark.
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        DOC_Set(l, DOC_SET_DELETED, 0, 0);
    OBJ_Object* out = nullptr;
    EXPECT_EQ(CSU_UtilWatermark(docwin, page, 1, COM_GetFrameWnd(), &out), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(ReadWatermark() == before);
    EXPECT_EQ(CFG_UIconfigured(1053), marks);
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

TEST_F(RasterizeTest, AMergedSaveGetsTheWholeDocumentMergedAndShown) {
    sw_.Set(26, 0);
    const std::string tif = ThreePages(dir_, "three");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    ASSERT_NE(CSL_PageGoto(docwin, 2), nullptr);
    OBJ_Object* merged = nullptr;
    ASSERT_EQ(vx::views::MergeShownDocument(docwin, docwin, &merged), 0);
    ASSERT_NE(Keep(merged), nullptr);
    EXPECT_EQ(OBJ_GetRootTrace(PageOf(docwin), VX_HERE), merged);
    // The caller's reference and the window's own: the caller letting go leaves the window
    // a live document (it freed it before, and closing the window read the freed page).
    EXPECT_EQ(OBJ_GetReferenceTrace(merged, VX_HERE), 2);
    EXPECT_EQ(DOC_Get(PageOf(docwin), DOC_GET_PAGE_NUMBER, 0, 0), 2);
    int i = 0;
    for (OBJ_Object* p = OBJ_GetFirstChildTrace(merged, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE), i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(RasterOf(FirstRaster(p)) == RasterOfFile(tif + "[" + std::to_string(i) + "]", dir_ + "/p.pbm"));
    }
    EXPECT_EQ(i, 3);
}

// The merged save goes on with the document the window shows merged (in place, the same
// one) and lets go at its end of the reference the merge handed it: the document is held
// as before (it kept one reference more for every save).
TEST_F(RasterizeTest, AMergedSaveLeavesTheDocumentHeldAsBefore) {
    sw_.Set(26, 0);
    const std::string tif = ThreePages(dir_, "three");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* doc = OBJ_GetRootTrace(PageOf(docwin), VX_HERE);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(FMT_GetDocumentProperties(doc) & FMT_PROP_MULTI_PAGE);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", "merged.tif");
    OBJ_Object* target = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(target, nullptr);
    ISL_SetProperty(doc, DOC_PROP_TARGET, VXLPARAM(target));
    ListWritableFormats();
    ISL_SetProperty(doc, DOC_PROP_SAVE_FORMAT, ISL_GetProperty(doc, DOC_PROP_FORMAT));
    const int32_t held = OBJ_GetReferenceTrace(doc, VX_HERE);
    const uint32_t feature = uint32_t(CFG_UIconfigured(10));
    CFG_UIsetConfigure(10, 1);
    const VXSTATUS saved = DOC_SaveDocument(doc, 2, 0);
    CFG_UIsetConfigure(10, feature);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(OBJ_GetRootTrace(PageOf(docwin), VX_HERE), doc);
    EXPECT_EQ(OBJ_GetReferenceTrace(doc, VX_HERE), held);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/merged.tif"));
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

// A layer another library draws: the library stood in for by one that counts its calls
// and draws nothing, so the bilevel result is the page's own raster.
int g_dynamicDraws = 0;
extern "C" int32_t FakePdfInit() { return 0; }
extern "C" void* FakePdfResource(...) { return nullptr; }
extern "C" int32_t FakePdfRender(COM_GUI*, OBJ_Object*, OBJ_Object*, SEL_DSP*) {
    g_dynamicDraws++;
    return 0;
}

TEST_F(RasterizeTest, ABilevelMergeOfAPageWithADynamicLayerGoesThroughAGreyPage) {
    sw_.Set(26, 0);
    const std::string tif = FaxPage(dir_, "fax");
    const Raster expected = RasterOfFile(tif, dir_ + "/fax.pbm");
    ASSERT_GT(expected.w, 0);
    constexpr const char* kName = "VX_pdfex_fake.dll";
    os::module::SetSystemEntry(kName, "iPdfExH_LibInitialize", reinterpret_cast<void*>(&FakePdfInit));
    os::module::SetSystemEntry(kName, "iPdfExH_CreateDynaLoadResource", reinterpret_cast<void*>(&FakePdfResource));
    os::module::SetSystemEntry(kName, "iPdfExH_PageRender", reinterpret_cast<void*>(&FakePdfRender));
    os::module::SetSystemModule(kName, true);
    os::Handle module = os::module::LoadLibrary(kName);
    ASSERT_NE(module, 0u);
    vx::imh::ResetStubModules();
    vx::imh::SetRowModule(vx::imh::kPdfExH, module);
    PdfExH_CreateDynaLoadResource(nullptr, 0);  // binds the library
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* raster = FirstRaster(page);
    OBJ_Object* dynamic = DOC_CreateLayer("dynamic", nullptr, DOC_LOADED, 0, DOC_LAYER_DYNAMIC, 0);
    ISL_SetProperty(dynamic, DOC_PROP_EXTENT, ISL_GetProperty(raster, DOC_PROP_EXTENT));
    ASSERT_EQ(OBJ_InsertObjectTrace(page, raster, dynamic, VX_HERE), 0);
    auto children = [](OBJ_Object* o) {
        int n = 0;
        for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) n++;
        return n;
    };
    OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
    const int pages = children(root), layers = children(page);
    CSL_RasterizeRecord* r = Setup(docwin);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->colourMode, 1);
    g_dynamicDraws = 0;
    OBJ_Object* out = nullptr;
    EXPECT_EQ(CSL_Rasterize(docwin, page, r, &out), 0);
    EXPECT_EQ(r->colourMode, 1) << "the record's kind is put back after the grey pass";
    RMM_Free(r);
    ASSERT_NE(Keep(out), nullptr);
    EXPECT_GE(g_dynamicDraws, 1) << "the dynamic layer is drawn into the grey page";
    const Header* h = HeaderOf(FirstRaster(out));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->colours, nullptr);
    EXPECT_EQ(h->colours->bits, 1);
    // Both band merges render the page's whole extents: the result is the page.
    const Raster got = RasterOf(FirstRaster(out));
    EXPECT_EQ(got.w, expected.w);
    EXPECT_EQ(got.h, expected.h);
    char part[64];
    snprintf(part, sizeof part, "%dx%d+0+0", expected.w, expected.h);
    const std::string cut = Make({tif, "-crop", part, "+repage", "-compress", "Group4", dir_ + "/cut.tif"});
    EXPECT_TRUE(got == RasterOfFile(cut, dir_ + "/cut.pbm"));
    // The intermediate page never joins the document; the window keeps its page.
    EXPECT_EQ(children(root), pages);
    EXPECT_EQ(children(page), layers);
    EXPECT_EQ(PageOf(docwin), page);
    vx::imh::ClearTable();
    os::module::FreeLibrary(module);
    os::module::SetSystemModule(kName, false);
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

// The page's target storage a file of the folder; what was there stays until the export
// has written the whole file.
void TargetFile(OBJ_Object* page, const std::string& path) {
    FLR_FileSpec spec{};
    FLR_SplitPath(path.c_str(), spec.folder, spec.name);
    ISL_SetProperty(page, DOC_PROP_TARGET, VXLPARAM(FLR_CreateFileStorage(&spec, 0, -1)));
}
std::string Identify(const std::string& file) {
    const std::string out = file + ".txt";
    if (rastertest::Run({"identify", "-format", "%m %w %h", file}, out) != 0) return "";
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(RasterizeTest, TheRasterizeAndSaveExportWritesThePageInTheChosenFormat) {
    sw_.Set(26, 0);
    const std::string tif = FaxPage(dir_, "fax");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    const Raster before = RasterOf(FirstRaster(page));
    const std::string png = dir_ + "/export.png";
    {
        std::ofstream old(png, std::ios::binary);
        old << "old bytes";
    }
    TargetFile(page, png);
    EXPECT_EQ(CSU_HalvicSave(docwin, 13358, 1, 0, 0, 0.0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 0);
    // The band merge renders the page's whole extents, as ImageMagick reads both files.
    EXPECT_EQ(Identify(png), "PNG 1728 2200");
    const std::string cut = Make({tif, "-crop", "1728x2200+0+0", "+repage", "-compress", "Group4", dir_ + "/cut.tif"});
    EXPECT_TRUE(RasterOfFile(png, dir_ + "/export.pbm") == RasterOfFile(cut, dir_ + "/cut.pbm"));
    // Twice the resolution, in another format over the same target.
    EXPECT_EQ(CSU_HalvicSave(docwin, 779, 1, 0, 0, 2.0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(Identify(png), "TIFF 3456 4400");
    // The page is as it was: its raster, and no new page in its document.
    EXPECT_TRUE(RasterOf(FirstRaster(page)) == before);
    EXPECT_EQ(PageOf(docwin), page);
}

TEST_F(RasterizeTest, TheRasterizeAndSaveExportRefusesFormatsDepthsAndAWithheldCommand) {
    sw_.Set(26, 0);
    OBJ_Object* docwin = Show(FaxPage(dir_, "fax"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    const std::string out = dir_ + "/refused.out";
    TargetFile(page, out);
    struct Case {
        const char* name;
        int32_t format, bits, flag1, flag2;
    } cases[] = {
        {"GIF at 24 bits", 15393, 24, 0, 0}, {"JPEG at 1 bit", 9251, 1, 0, 0},   {"JPEG with flag 2", 9251, 8, 0, 1},
        {"WBMP at 8 bits", 17419, 8, 0, 0},  {"WBMP with flag 1", 17419, 1, 1, 0}, {"unknown format", 768, 1, 0, 0},
        {"depth of 4", 779, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSU_HalvicSave(docwin, c.format, c.bits, 0, 0, 0.0, 0, c.flag1, c.flag2, 0, 0, 0, 0, 0, nullptr), -1);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    EXPECT_EQ(CSU_HalvicSave(docwin, 13358, 1, 0, 0, std::nan(""), 0, 0, 0, 0, 0, 0, 0, 0, nullptr), -1);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1364, CSL_CMD_DISABLED, 1), 0);
    EXPECT_EQ(CSU_HalvicSave(docwin, 13358, 1, 0, 0, 0.0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), -1);
    CSL_RemoveAPIDisabling();
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(PageOf(docwin), page);
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

TEST_F(RasterizeTest, SetupWithoutOptionsHonoursAClientWithholdingRasterize) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "fax"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    struct Case {
        const char* name;
        int32_t bit, on;
    } cases[] = {{"disabled", CSL_CMD_DISABLED, 1}, {"not enabled", CSL_CMD_ENABLED, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(CSL_APIOverrideCommandEnabling(1364, c.bit, c.on), 0);
        // The reports' query reads feasibility alone; the handlers' sees the client.
        EXPECT_EQ(CSL_CheckCommandEnabling(docwin, page, 1364, 0x21) & 1, 1);
        EXPECT_EQ(CSL_CheckCommandEnabling(docwin, page, 1364, 0x33) & 1, 0);
        CSL_RasterizeRecord* r = nullptr;
        EXPECT_EQ(CSL_RasterizeSetup(docwin, page, &r, 0), -1);
        EXPECT_EQ(r, nullptr);
        // A caller with options has passed its own gate.
        EXPECT_EQ(CSL_RasterizeSetup(docwin, page, &r, 7), 0);
        RMM_Free(r);
        CSL_RemoveAPIDisabling();
        r = nullptr;
        EXPECT_EQ(CSL_RasterizeSetup(docwin, page, &r, 0), 0);
        RMM_Free(r);
    }
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {


// The window's ink against a bilevel raster's bits, pixel by pixel.
size_t InkDiffers(const Pixels& shown, const Raster& r) {
    if (shown.w != r.w || shown.h != r.h) return size_t(-1);
    const int rb = (r.w + 7) / 8;
    size_t n = 0;
    for (int y = 0; y < r.h; y++)
        for (int x = 0; x < r.w; x++) {
            const bool black = uint8_t(r.rows[size_t(y) * rb + x / 8]) & (0x80 >> (x % 8));
            n += (shown.At(x, y) == 0) != black;
        }
    return n;
}
size_t Black(const Pixels& p) { return size_t(std::count(p.ink.begin(), p.ink.end(), uint8_t(0))); }

TEST_F(RasterizeTest, ALineOnTheG4PageRasterizesAsTheWindowRendersItAtTheOutputMap) {
    if (!InstallElements()) GTEST_SKIP() << "element library missing";
    sw_.Set(26, 0);
    constexpr int32_t kW = 480, kH = 360;
    const std::string tif = Make({"-size", "480x360", "xc:white", "-fill", "black", "-draw", "rectangle 40,30 440,50",
                                  "-monochrome", "-density", "200", "-compress", "Group4", dir_ + "/small.tif"});
    OBJ_Object* doc = Open(tif);
    ASSERT_NE(doc, nullptr);
    OBJ_Object* page = OBJ_GetTypeTrace(doc, VX_HERE) == OBJ_TYPE_PAGE ? doc : OBJ_GetFirstChildTrace(doc, VX_HERE);
    OBJ_Object* raster = FirstRaster(page);
    ASSERT_NE(raster, nullptr);
    // A drawing layer over the page's raster, there when the window opens.
    OBJ_Object* vector = DOC_CreateNewLayer(2, 0);
    ASSERT_NE(vector, nullptr);
    ASSERT_EQ(OBJ_InsertObjectTrace(page, raster, vector, VX_HERE), 0);
    ISL_SetProperty(vector, DOC_PROP_PERMISSIONS, 0xFF);
    // The window one to one from the page's corner over the whole page: the map the
    // rasterize renders through at the page's own size and resolution.
    OBJ_Object* docwin = NewWindow(doc);
    ASSERT_NE(docwin, nullptr);
    ASSERT_EQ(PageOf(docwin), page);
    ClientSize(WindowOf(docwin), kW, kH);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE, 0);
    VIW_UpdateWindow(docwin, 0);
    win::PumpMessages();
    const Pixels plain = Rendered(docwin, kW, kH);
    ASSERT_EQ(plain.w, kW);

    // One line across the loaded page: the page's extents are in page units, elements
    // keep extended work units.
    ISL_SetProperty(vector, DOC_PROP_EXTENT, ISL_GetProperty(raster, DOC_PROP_EXTENT));
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, vector, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    MPL_Rect x{};
    DOC_Get(raster, DOC_GET_EXTENT, 0, VXLPARAM(&x));
    ASSERT_GT(x.x2, x.x1);
    const auto at = [&x, map](double fx, double fy) {
        const MPL_Point p{int32_t(x.x1 + (double(x.x2) - x.x1) * fx), int32_t(x.y1 + (double(x.y2) - x.y1) * fy)};
        MPL_Point w{}, xw{};
        MPL_PT_PAGEtoWORK(&p, &w, map);
        MPL_PT_WORKtoXWORK(&w, &xw);
        return EEL_POINT{xw.x, xw.y};
    };
    const auto& e = vx::later::Get().elements;
    EEL_EDTDESC* desc = vx::isl::LayerEditData(vector);
    ASSERT_TRUE(desc && desc->root);
    EEL_OBJECT* line = e.allocObject(EEL_TYPE_LINE);
    ASSERT_NE(line, nullptr);
    line->u.line.start = at(0.1, 0.9);
    line->u.line.end = at(0.85, 0.2);
    line->u.line.line.width = {14, 0, 3};  // pixels
    line->u.line.line.colour = 0xFFFFFF;  // ink: element colour 0 is the background
    line->u.line.penNumber = 0xFFFF;
    e.appendObject(desc->root, line);
    e.calcObjectMer(map, line);
    const Pixels shown = Rendered(docwin, kW, kH);
    ASSERT_GT(Black(shown), Black(plain) + 300) << "the window draws the line";

    CSL_RasterizeRecord* r = Setup(docwin);
    ASSERT_NE(r, nullptr);
    r->sizeMode = 255, r->explicitResolution = 0;
    OBJ_Object* out = nullptr;
    EXPECT_EQ(CSL_Rasterize(docwin, page, r, &out), 0);
    RMM_Free(r);
    ASSERT_NE(Keep(out), nullptr);
    const Raster got = RasterOf(FirstRaster(out));
    ASSERT_EQ(got.w, kW);
    ASSERT_EQ(got.h, kH);
    EXPECT_EQ(InkDiffers(shown, got), 0u);

    // In place, the window's page takes the same raster.
    Switches s;
    s.Set(26, 1);
    r = Setup(docwin);
    ASSERT_NE(r, nullptr);
    r->sizeMode = 255, r->explicitResolution = 0;
    out = nullptr;
    EXPECT_EQ(CSL_Rasterize(docwin, page, r, &out), 0);
    RMM_Free(r);
    EXPECT_EQ(out, nullptr);
    auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_ACTIVE_RASTER_LAYER));
    EXPECT_EQ(InkDiffers(shown, RasterOf(layer)), 0u);
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

// A print library that records the state each banner is asked with, and answers with a
// layer whose edit data starts with formatted text (or with a line, when told so). Its
// state filler clears the banner switch, as Print settings without printed banners would.
struct BannerCall {
    OBJ_Object* window;
    int32_t banner, number, count, width, height;
};
struct PrintRecord {
    int infos = 0, deletes = 0;
    bool formatted = true;
    bool ink = false;  // the banner also holds a line in the header's space and one in the footer's
    std::vector<BannerCall> calls;
};
PrintRecord g_print;
extern "C" int32_t FakeGetPrintInfo(PrintState* s, const void* settings) {
    g_print.infos++;
    if (settings) s->banner = 0;
    return 1;
}
extern "C" void* FakeCreateBannerLayer(ISL_UtilInfo* u, PrintState* s, int32_t number, int32_t count, int32_t, int32_t,
                                       int32_t, int32_t width, int32_t height, double, double) {
    g_print.calls.push_back({s->window, s->banner, number, count, width, height});
    if (!s->banner) return nullptr;
    OBJ_Object* layer = DOC_CreateNewLayer(8, 0);
    EEL_EDTDESC* d = layer ? vx::isl::LayerEditData(layer) : nullptr;
    if (!d || !d->root) return layer;
    const auto& e = vx::later::Get().elements;
    if (EEL_OBJECT* first = e.allocObject(g_print.formatted ? uint32_t(EEL_CLASS_FTEXT) : uint32_t(EEL_TYPE_LINE)))
        e.appendObject(d->root, first);
    // The banner is laid out in the page's frame.
    OBJ_Object* under = u ? OBJ_GetFirstChildTrace(u->page, VX_HERE) : nullptr;
    auto* map = under ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(u->window, under, DOC_VIEW_MAP)) : nullptr;
    MPL_Rect x{};
    if (under) DOC_Get(under, DOC_GET_EXTENT, 0, VXLPARAM(&x));
    if (g_print.ink && map && x.x2 > x.x1) {
        const auto at = [&x, map](double fx, double fy) {
            const MPL_Point p{int32_t(x.x1 + (double(x.x2) - x.x1) * fx), int32_t(x.y1 + (double(x.y2) - x.y1) * fy)};
            MPL_Point w{}, xw{};
            MPL_PT_PAGEtoWORK(&p, &w, map);
            MPL_PT_WORKtoXWORK(&w, &xw);
            return EEL_POINT{xw.x, xw.y};
        };
        for (double fy : {-0.05, 1.05})
            if (EEL_OBJECT* line = e.allocObject(EEL_TYPE_LINE)) {
                line->u.line.start = at(-0.5, fy);
                line->u.line.end = at(1.5, fy);
                line->u.line.line.width = {14, 0, 3};  // pixels
                line->u.line.line.colour = 0xFFFFFF;  // ink
                line->u.line.penNumber = 0xFFFF;
                e.appendObject(d->root, line);
                e.calcObjectMer(map, line);
            }
        ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&x));
    }
    return layer;
}
// The formatted-text library's page measures of the banner text.
extern "C" int32_t FakeHeaderSize(void*) { return 120; }
extern "C" int32_t FakeFooterSize(void*) { return 96; }
extern "C" int32_t FakeDeleteBannerInfo(PrintState*) {
    g_print.deletes++;
    return 1;
}

class BannerTest : public RasterizeTest {
protected:
    void SetUp() override {
        RasterizeTest::SetUp();
        if (IsSkipped()) return;
        if (!InstallElements()) GTEST_SKIP() << "element library missing";
        g_print = PrintRecord{};
        os::module::SetSystemEntry(kName, "iPRN_GetPrintInfo", reinterpret_cast<void*>(&FakeGetPrintInfo));
        os::module::SetSystemEntry(kName, "iPRN_CreateBannerLayer", reinterpret_cast<void*>(&FakeCreateBannerLayer));
        os::module::SetSystemEntry(kName, "iPRN_DeleteBannerInfo", reinterpret_cast<void*>(&FakeDeleteBannerInfo));
        os::module::SetSystemModule(kName, true);
        module_ = os::module::LoadLibrary(kName);
        ASSERT_NE(module_, 0u);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(4, module_);
    }
    void TearDown() override {
        vx::imh::ClearTable();
        if (module_) os::module::FreeLibrary(module_);
        os::module::SetSystemModule(kName, false);
        RasterizeTest::TearDown();
    }
    static constexpr const char* kName = "VX_prn_fake.dll";
    os::Handle module_ = 0;
};

TEST_F(BannerTest, TheMergesBannerIsMadeForTheWindowWithTheSwitchOnAndTheDocumentsPageCount) {
    sw_.Set(26, 0);
    sw_.Set(1044, 0), sw_.Set(1045, 0);
    OBJ_Object* docwin = Show(ThreePages(dir_, "three"));
    ASSERT_NE(docwin, nullptr);
    for (bool formatted : {true, false}) {
        SCOPED_TRACE(formatted);
        g_print = PrintRecord{};
        g_print.formatted = formatted;
        CSL_RasterizeRecord rec{};
        rec.scope = 1, rec.content = 32, rec.conversionLevel = 128, rec.sizeMode = 255;
        OBJ_Object* out = nullptr;
        EXPECT_EQ(CSL_Merge(docwin, PageOf(docwin), &rec, &out, 1, 1), 0);
        Keep(out);
        EXPECT_EQ(g_print.infos, 1);
        EXPECT_EQ(g_print.deletes, 1);
        // The trial for a letter page, then (with a formatted banner) the page's own.
        ASSERT_EQ(g_print.calls.size(), formatted ? 2u : 1u);
        EXPECT_EQ(g_print.calls[0].width, 612);
        EXPECT_EQ(g_print.calls[0].height, 792);
        for (const BannerCall& c : g_print.calls) {
            EXPECT_EQ(c.window, docwin);
            EXPECT_EQ(c.banner, 1);
        }
        if (formatted) {
            EXPECT_EQ(g_print.calls[1].number, 1);
            EXPECT_EQ(g_print.calls[1].count, 3);
            EXPECT_NE(out, nullptr);
        } else {
            EXPECT_EQ(out, nullptr) << "no formatted-text banner ends the merge with nothing made";
        }
    }
}

// The stamp and banner rows of the command door: the current page, or every page of the
// document, each merged into a new document (results not in place).
TEST_F(BannerTest, StampAndBannerRowsMergeTheCurrentPageOrTheWholeDocument) {
    sw_.Set(26, 0);
    sw_.Set(1044, 0), sw_.Set(1045, 0);
    auto* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    ASSERT_NE(wm, nullptr);
    const WatermarkCopy off = ReadWatermark();
    wm->hasMessages = 1;
    // A banner text makes the banner available.
    static char text[] = "banner";
    char* const firstBanner = wm->banner[0];
    wm->banner[0] = text;
    OBJ_Object* docwin = Show(ThreePages(dir_, "three"));
    ASSERT_NE(docwin, nullptr);
    struct Row {
        int32_t id;
        int pages;
        bool banner;
    };
    for (const Row& row : {Row{1344, 1, false}, Row{1345, 3, false}, Row{1346, 1, true}, Row{1347, 3, true}}) {
        SCOPED_TRACE(row.id);
        g_print = PrintRecord{};
        const WatermarkCopy before = ReadWatermark();
        OBJ_Object* out = nullptr;
        ASSERT_EQ(CSU_DoCommand(row.id, 0, docwin, PageOf(docwin), VXLPARAM(&out), 0), 0);
        ASSERT_NE(Keep(out), nullptr);
        int pages = OBJ_GetTypeTrace(out, VX_HERE) == OBJ_TYPE_PAGE ? 1 : 0;
        if (pages == 0)
            for (OBJ_Object* p = OBJ_GetFirstChildTrace(out, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE))
                pages++;
        EXPECT_EQ(pages, row.pages);
        // A banner is asked for each merged page after the letter-page trial; a stamp asks none.
        EXPECT_EQ(g_print.calls.size(), row.banner ? size_t(row.pages + 1) : 0u);
        EXPECT_TRUE(ReadWatermark() == before);
    }
    wm->banner[0] = firstBanner;
    wm->hasMessages = off.words[0], wm->merge = off.words[3];
}

// The work record holds the page's banner for the merge: its header and footer lines come
// before and after the page's lines in the merged raster, which lose the banner's margin.
TEST_F(BannerTest, TheMergedRasterHoldsTheBannersHeaderAndFooterLines) {
    sw_.Set(26, 0);
    sw_.Set(1044, 0), sw_.Set(1045, 0);
    OBJ_Object* docwin = Show(ThreePages(dir_, "three"));
    ASSERT_NE(docwin, nullptr);
    const auto firstInk = [](const Raster& r) {
        const size_t row = size_t((r.w + 7) / 8);
        for (int32_t y = 0; y < r.h; y++)
            for (size_t i = 0; i < row; i++)
                if (r.rows[size_t(y) * row + i]) return y;
        return -1;
    };
    const auto lastInk = [](const Raster& r) {
        const size_t row = size_t((r.w + 7) / 8);
        for (int32_t y = r.h - 1; y >= 0; y--)
            for (size_t i = 0; i < row; i++)
                if (r.rows[size_t(y) * row + i]) return y;
        return -1;
    };
    struct Case {
        bool measured;  // the formatted-text library answers the banner's measures
        int32_t height, header;
        bool ink;
    };
    // 120 and 96 in the text's units are 100 and 80 lines and a margin of 10 points (lines
    // at 200 dpi are taken from the 900 of the page); without the library, none.
    Raster plain;
    for (const Case c : {Case{false, 900, 0, false}, Case{true, 890 + 100 + 80, 100, false},
                         Case{true, 890 + 100 + 80, 100, true}}) {
        SCOPED_TRACE(testing::Message() << c.measured << c.ink);
        std::optional<RowBinder> text;
        if (c.measured)
            text.emplace(11, "VX_etx_fake.dll",
                         std::vector<std::pair<const char*, void*>>{
                             {"iETX_FmtPageQueryHeaderSize", reinterpret_cast<void*>(&FakeHeaderSize)},
                             {"iETX_FmtPageQueryFooterSize", reinterpret_cast<void*>(&FakeFooterSize)}});
        vx::imh::SetRowModule(4, module_);
        g_print = PrintRecord{};
        g_print.ink = c.ink;
        CSL_RasterizeRecord rec{};
        rec.scope = 1, rec.content = 32, rec.conversionLevel = 128, rec.sizeMode = 255, rec.colourMode = 1;
        OBJ_Object* out = nullptr;
        ASSERT_EQ(CSL_Merge(docwin, PageOf(docwin), &rec, &out, 1, 1), 0);
        ASSERT_NE(Keep(out), nullptr);
        const Raster got = RasterOf(FirstRaster(out));
        EXPECT_EQ(got.h, c.height);
        if (!c.ink) {
            // The page's bar (its rows 60 to 90) below the header's lines; the footer's are white.
            EXPECT_NEAR(firstInk(got), c.header + 60, 2);
            EXPECT_NEAR(lastInk(got), c.header + 90, 2);
            plain = got;
            continue;
        }
        // The banner's lines ink whole rows of the header's and the footer's space; the page's
        // lines are as with an empty banner.
        ASSERT_EQ(got.w, plain.w);
        ASSERT_EQ(got.h, plain.h);
        const size_t row = size_t((got.w + 7) / 8);
        const auto whole = [&](int32_t y) {
            for (int32_t x = 0; x < got.w; x++)
                if (!((uint8_t(got.rows[size_t(y) * row + size_t(x / 8)]) >> (7 - x % 8)) & 1)) return false;
            return true;
        };
        int32_t headerRows = 0, footerRows = 0, same = 0;
        for (int32_t y = 0; y < got.h; y++) {
            if (y < c.header) headerRows += whole(y);
            else if (y >= got.h - 80) footerRows += whole(y);
            else same += got.rows.compare(size_t(y) * row, row, plain.rows, size_t(y) * row, row) == 0;
        }
        EXPECT_GE(headerRows, 1);
        EXPECT_GE(footerRows, 1);
        EXPECT_EQ(same, got.h - c.header - 80);
    }
}

TEST_F(BannerTest, TheJobTicketsBannerCountsTheDocumentsPagesAndFailsWithoutFormattedText) {
    sw_.Set(26, 1);
    OBJ_Object* docwin = Show(ThreePages(dir_, "three"));
    ASSERT_NE(docwin, nullptr);
    const std::string text = "Banner(\"Arial\",12,1,\"a\",\"b\",\"c\",\"d\",\"e\",\"f\")";
    for (bool formatted : {true, false}) {
        SCOPED_TRACE(formatted);
        g_print = PrintRecord{};
        g_print.formatted = formatted;
        OBJ_Object* rw = nullptr;
        OBJ_Object* tw = nullptr;
        int16_t step = -1;
        EXPECT_EQ(BTCH_ProcessOperations(docwin, PageOf(docwin), text.c_str(), &rw, &tw, &step), formatted ? 0 : -1);
        EXPECT_EQ(step, 1);
        EXPECT_EQ(g_print.deletes, 1);
        ASSERT_EQ(g_print.calls.size(), formatted ? 2u : 1u);
        for (const BannerCall& c : g_print.calls) {
            EXPECT_EQ(c.window, docwin);
            EXPECT_EQ(c.banner, 1);
        }
        if (formatted) {
            EXPECT_EQ(g_print.calls[1].count, 3);
        }
    }
}

} // namespace
} // namespace viwtest
