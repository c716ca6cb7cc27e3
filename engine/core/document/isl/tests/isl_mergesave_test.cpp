// Merged saves of a page shown in a document window, checked with libtiff's tools: a plain
// raster page is copied without rendering and keeps its layer, a page with markup renders
// into a merged layer, and a save killed while it writes leaves the old file as it was.
// Bookmarks found across pages and thumbnails of loaded and unloaded pages.
#include "raster/render/tests/render_fixture.h"
#include "doc_open_fixture.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "document/isl/isl_pageutil.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/rmm.h"
#include "vx/sel_bmap.h"

namespace {

namespace rt = rendertest;

// A G4 TIFF at 200 dpi made by ImageMagick.
std::string Tiff200(const std::string& name, int w, int h, unsigned seed) {
    const std::string out = rastertest::Path(name + ".tif");
    EXPECT_EQ(rastertest::Run({"convert", rt::Blobs(name, w, h, seed), "-units", "PixelsPerInch", "-density", "200",
                               "-compress", "Group4", out}),
              0);
    return out;
}

OBJ_Object* Storage(const std::string& path) {
    FLR_FileSpec spec{};
    FLR_SplitPath(path.c_str(), spec.folder, spec.name);
    return FLR_CreateFileStorage(&spec, 0, -1);
}

// The page's raster layer seen at its own resolution in the window, the page's target a file.
OBJ_Object* Prepare(rt::Page& p, const std::string& source, const std::string& target) {
    OBJ_Object* raster = p.Add(source);
    if (!raster) return nullptr;
    MPL_Map* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(p.docwin, raster, DOC_VIEW_MAP));
    MPL_SetElemMap(200, 200, 0, 0, map);
    MPL_SetCOMPloc(0, 0, p.w, p.h, map);
    ISL_SetViewProperty(p.docwin, p.page, DOC_VIEW_ACTIVE_RASTER_LAYER, VXLPARAM(raster));
    ISL_SetViewProperty(p.docwin, raster, DOC_VIEW_VISIBLE, 1);
    ISL_SetProperty(raster, DOC_PROP_FORMAT, 0x304);
    ISL_SetProperty(p.page, DOC_PROP_TARGET, VXLPARAM(Storage(target)));
    ISL_SetProperty(p.page, DOC_PROP_SAVE_FORMAT, 0x304);
    return raster;
}

std::string Shell(const std::string& cmd, int* status) {
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    *status = pclose(f);
    return out;
}

bool PixelsEqual(const std::string& a, const std::string& b) {
    const std::string ca = a + ".one.tif", cb = b + ".one.tif";
    rastertest::Run({"tiffcp", "-c", "g4", "-r", "99999", a, ca});
    rastertest::Run({"tiffcp", "-c", "g4", "-r", "99999", b, cb});
    int status = -1;
    Shell("tiffcmp -t " + ca + " " + cb + " 2>&1", &status);
    return status == 0;
}

OBJ_Object* g_markupLayer = nullptr;
int32_t MarkupPresent(OBJ_Object* layer) { return layer == g_markupLayer ? 1 : 0; }

class MergeSave : public ::testing::Test {
protected:
    void SetUp() override {
        rt::Engine();
        HEL_OpenHeaderLib();
        if (!rt::HaveConvert() || !rastertest::Have("/usr/bin/tiffcmp") || !rastertest::Have("/usr/bin/tiffcp"))
            GTEST_SKIP() << "ImageMagick or libtiff tools missing";
    }
    void TearDown() override { HEL_CloseHeaderLib(); }
};

TEST_F(MergeSave, PlainRasterIsCopiedAndMarkupIsRendered) {
    const std::string src = Tiff200("ms_plain", 400, 300, 11);
    {
        const std::string out = rastertest::Path("ms_plain_out.tif");
        rt::Page p(400, 300);
        OBJ_Object* raster = Prepare(p, src, out);
        ASSERT_NE(raster, nullptr);
        ISL_SaveInfo* s = ISL_SaveInfoAlloc();
        s->page = p.page;
        ASSERT_EQ(ISL_PageMergeSave(s), 0);
        EXPECT_EQ(s->mergedLayer, nullptr) << "nothing rendered";
        EXPECT_EQ(s->xres, 200);
        EXPECT_EQ(OBJ_GetFirstChildTrace(p.page, VX_HERE), raster) << "the layer stays";
        EXPECT_TRUE(PixelsEqual(src, out));
        ISL_SaveInfoFree(s);
    }
    {
        const std::string out = rastertest::Path("ms_markup_out.tif");
        rt::Page p(400, 300);
        OBJ_Object* raster = Prepare(p, src, out);
        ASSERT_NE(raster, nullptr);
        OBJ_Object* notes = DOC_CreateLayer("notes", nullptr, DOC_LOADED, 0, 2, 0);
        // Markup lies on the page.
        auto* ext = reinterpret_cast<int32_t*>(ISL_GetProperty(raster, DOC_PROP_EXTENT));
        ASSERT_NE(ext, nullptr);
        ISL_SetProperty(notes, DOC_PROP_EXTENT, VXLPARAM(ext));
        ASSERT_EQ(OBJ_InsertObjectTrace(p.page, p.page, notes, VX_HERE), 0);
        g_markupLayer = notes;
        vx::later::Elements e{};
        e.objectsPresent = MarkupPresent;
        vx::later::Set(e);
        ISL_SaveInfo* s = ISL_SaveInfoAlloc();
        s->page = p.page;
        ASSERT_EQ(ISL_PageMergeSave(s), 0);
        ASSERT_NE(s->mergedLayer, nullptr) << "markup makes a merged layer";
        EXPECT_NE(ISL_GetProperty(s->mergedLayer, DOC_PROP_RASTER_DATA), 0);
        // The merged layer covers the page as the loaded one does: page units, not work units
        // (a sixth of the size). Its last pixel is the one the page's far edge reaches into,
        // six page units wide at 200 dots per inch.
        auto* merged = reinterpret_cast<const int32_t*>(ISL_GetProperty(s->mergedLayer, DOC_PROP_EXTENT));
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(merged[0], ext[0]);
        EXPECT_EQ(merged[2], ext[2]);
        for (int i : {1, 3}) {
            EXPECT_GE(merged[i], ext[i]) << "extent word " << i;
            EXPECT_LT(merged[i], ext[i] + 6) << "extent word " << i;
        }
        std::string info;
        int status = 0;
        info = Shell("tiffinfo " + out + " 2>&1", &status);
        EXPECT_NE(info.find("Resolution: 200, 200"), std::string::npos) << info;
        EXPECT_EQ(ISL_PageSaveOverwrite(s), 0);
        EXPECT_EQ(s->mergedLayer, nullptr);
        EXPECT_EQ(reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(p.docwin, p.page, DOC_VIEW_ACTIVE_RASTER_LAYER)),
                  OBJ_GetFirstChildTrace(p.page, VX_HERE));
        p.layers.clear();  // the old raster went with the overwrite
        ISL_SaveInfoFree(s);
        g_markupLayer = nullptr;
    }
}

TEST_F(MergeSave, AKilledSaveLeavesTheOldFileAsItWas) {
    const std::string dir = rastertest::Path("ms_kill");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string src = Tiff200("ms_kill_src", 6000, 6000, 12);
    const std::string target = dir + "/page.tif";
    std::filesystem::copy_file(Tiff200("ms_kill_old", 300, 200, 13), target);
    const std::string before = rastertest::ReadBytes(target);
    rt::Page p(6000, 6000);
    ASSERT_NE(Prepare(p, src, target), nullptr);
    // Inverted display forces a render. The child may grow a file to 256 bytes only, so the save
    // is cut off in the middle of its temporary however fast it runs.
    ISL_SetViewProperty(p.docwin, p.page, DOC_VIEW_INVERT, 1);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit{256, 256};
        setrlimit(RLIMIT_FSIZE, &limit);
        ISL_SaveInfo* s = ISL_SaveInfoAlloc();
        s->page = p.page;
        ISL_PageMergeSave(s);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    bool seen = false;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.size() > 4 && n.substr(n.size() - 4) == ".TMP") seen = true;
    }
    // Killed at a write, its temporary stays; stopped by a short write, the save failed and
    // took its temporary away. Either way the old file is whole.
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        EXPECT_TRUE(seen) << "the save never began its temporary";
    } else {
        EXPECT_FALSE(seen) << "a failed save leaves its temporary";
    }
    EXPECT_EQ(rastertest::ReadBytes(target), before) << "the target is never written in place";
}

TEST_F(MergeSave, ThumbnailsAndBookmarks) {
    rt::Page p(320, 240);
    OBJ_Object* raster = p.Add(rt::ToTiff(rt::Blobs("ms_thumb", 320, 240, 14), "ms_thumb"));
    ASSERT_NE(raster, nullptr);
    ISL_SetViewProperty(p.docwin, raster, DOC_VIEW_VISIBLE, 1);
    DOC_Set(p.page, DOC_SET_CLEAR_MODIFIED, 0, 0);
    SEL_BMAP* a = ISL_GetPageThumbnail(p.docwin, p.page, 64, 48, 0);
    // Rendered again, the hidden layer would leave the picture white.
    ISL_SetViewProperty(p.docwin, raster, DOC_VIEW_VISIBLE, 0);
    SEL_BMAP* b = ISL_GetPageThumbnail(p.docwin, p.page, 64, 48, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->pixels, b->pixels);
    ASSERT_EQ(a->rowBytes, b->rowBytes);
    EXPECT_EQ(memcmp(a->pixels, b->pixels, size_t(a->rowBytes) * size_t(a->height)), 0);
    ASSERT_NE(a->colours, nullptr);
    EXPECT_EQ(a->colours->bits, 8) << "only 1-bit layers give the 256-colour kind, not 1-bit grey";
    EXPECT_GE(a->colours->capacity, 256);
    SEL_BMAP_Free(a);
    SEL_BMAP_Free(b);
    EXPECT_EQ(ISL_GetPageThumbnail(nullptr, p.page, 64, 48, 0), nullptr);
    EXPECT_EQ(ISL_GetPageThumbnail(p.docwin, p.page, 0, 48, 0), nullptr);
}

// What a thumbnail shows: two pages of different blobs give different pictures (a 1-bit page
// takes the 256-colour kind).
TEST_F(MergeSave, ThumbnailsShowTheirPage) {
    rt::Page p(320, 240);
    OBJ_Object* raster = p.Add(rt::ToTiff(rt::Blobs("ms_thumb", 320, 240, 14), "ms_thumb"));
    ASSERT_NE(raster, nullptr);
    ISL_SetViewProperty(p.docwin, raster, DOC_VIEW_VISIBLE, 1);
    SEL_BMAP* a = ISL_GetPageThumbnail(p.docwin, p.page, 64, 48, 0);
    ASSERT_NE(a, nullptr);
    // A page of other blobs gives another picture.
    rt::Page q(320, 240);
    OBJ_Object* other = q.Add(rt::ToTiff(rt::Blobs("ms_thumb2", 320, 240, 99), "ms_thumb2"));
    ASSERT_NE(other, nullptr);
    ISL_SetViewProperty(q.docwin, other, DOC_VIEW_VISIBLE, 1);
    SEL_BMAP* c = ISL_GetPageThumbnail(q.docwin, q.page, 64, 48, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(memcmp(a->pixels, c->pixels, size_t(a->rowBytes) * size_t(a->height)), 0) << "the thumbnail shows the page";
    // Dark blobs on a light page, through the thumbnail's own colours.
    ASSERT_NE(a->colours, nullptr);
    int dark = 0, light = 0;
    for (int32_t y = 0; y < a->height; ++y)
        for (int32_t x = 0; x < a->width; ++x) {
            const SEL_CLOR_Entry& e = a->colours->entries[a->pixels[size_t(y) * size_t(a->rowBytes) + size_t(x)]];
            (e.red + e.green + e.blue < 3 * 128 ? dark : light)++;
        }
    EXPECT_GT(dark, 0);
    EXPECT_GT(light, dark);
    SEL_BMAP_Free(c);
    SEL_BMAP_Free(a);
}

// The black and white pixels of a raster layer, against the bits of the file it came from.
TEST_F(MergeSave, RasterPixelCountOfALayer) {
    const int w = 203, h = 77;
    const std::string pbm = rt::Blobs("ms_count", w, h, 5);
    rt::Page p(w, h);
    OBJ_Object* raster = p.Add(rt::ToTiff(pbm, "ms_count"));
    ASSERT_NE(raster, nullptr);
    const std::string data = rastertest::ReadBytes(pbm);
    const size_t stride = size_t(w + 7) / 8, at = data.size() - stride * size_t(h);
    int32_t ink = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ink += uint8_t(data[at + size_t(y) * stride + size_t(x) / 8]) >> (7 - x % 8) & 1;
    ASSERT_GT(ink, 0);
    int32_t black = -1, white = -1;
    ASSERT_EQ(ISL_GetRasterPixelCount(raster, &black, &white), 0);
    EXPECT_EQ(black, ink);
    EXPECT_EQ(white, w * h - ink);
}

// Pages of a ten-page file: thumbnails of unloaded pages, the surplus unloaded, and the page
// that holds a bookmark.
class PageFiles : public docopen::DocOpenTest {
protected:
    // Earlier suites of the binary leave the plug-in table and the format list of their own.
    void SetUp() override {
        DocOpenTest::SetUp();
        os::folders::SetEngine(VX_ENGINE_DIR);
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        vx::imh::ResetStubModules();
        HEL_OpenHeaderLib();
        FMT_BuildFormatList();
    }
    void TearDown() override {
        DocOpenTest::TearDown();
        FMT_DestroyFormatList();
        HEL_CloseHeaderLib();
    }
};

OBJ_Object* g_bookmarked = nullptr;
int32_t Bookmarked(OBJ_Object* layer, VXLPARAM) { return layer && OBJ_GetParentTrace(layer, VX_HERE) == g_bookmarked; }

TEST_F(PageFiles, LoadModesUnloadMaxAndBookmarks) {
    if (!rt::HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
    std::vector<std::string> argv = {"convert"};
    for (int i = 0; i < 10; ++i) argv.push_back(docopen::Pbm("pf_p" + std::to_string(i), 120, 90));
    const std::string tif = rastertest::Path("pf_ten.tif");
    for (const char* a : {"-compress", "Group4"}) argv.push_back(a);
    argv.push_back(tif);
    ASSERT_EQ(rastertest::Run(argv), 0);
    OBJ_Object* doc = Open(tif, "Ten");
    ASSERT_NE(doc, nullptr);
    std::vector<OBJ_Object*> pages;
    for (auto* pg = reinterpret_cast<OBJ_Object*>(DOC_Get(doc, DOC_GET_FIRST_PAGE, 0, 0)); pg;
         pg = reinterpret_cast<OBJ_Object*>(DOC_Get(pg, DOC_GET_NEXT_PAGE, 0, 0)))
        pages.push_back(pg);
    ASSERT_EQ(pages.size(), 10u);
    auto loaded = [](OBJ_Object* pg) { return DOC_Validate(pg, 11, 1, 0) != 0; };
    for (int i = 0; i < 9; ++i) ASSERT_EQ(DOC_LoadAllData(pages[size_t(i)]), 0);
    ASSERT_FALSE(loaded(pages[9]));
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    const int32_t max = sys->unloadMax;
    sys->unloadMax = 9;
    OBJ_Object* view = OBJ_CreateObjectTrace(OBJ_TYPE_DOCWIN, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    DOC_NewView(view, pages[9]);
    EXPECT_EQ(ISL_GetPageThumbnail(view, pages[9], 32, 24, 2), nullptr);
    EXPECT_FALSE(loaded(pages[9])) << "load mode 2 leaves the page on file";
    EXPECT_TRUE(loaded(pages[0]));
    SEL_BMAP* b = ISL_GetPageThumbnail(view, pages[9], 32, 24, 0);
    if (b) SEL_BMAP_Free(b);
    EXPECT_TRUE(loaded(pages[9]));
    EXPECT_FALSE(loaded(pages[0])) << "the tenth loaded page unloads the first other one";
    EXPECT_TRUE(loaded(pages[1]));
    sys->unloadMax = max;
    DOC_DestroyViewDescriptors(view, 0);
    OBJ_DestroyObjectTrace(view, VX_HERE);

    // Pages 1 and 2 are loaded on the way to the bookmark on page 3.
    for (OBJ_Object* pg : pages) DOC_UnloadObject(pg);
    g_bookmarked = pages[2];
    vx::later::Elements e{};
    e.hasBookmark = Bookmarked;
    vx::later::Set(e);
    OBJ_Object* found = nullptr;
    EXPECT_EQ(ISL_PageBookmarkSearch(doc, 77, &found), 0);
    EXPECT_EQ(found, pages[2]);
    EXPECT_TRUE(loaded(pages[0]));
    EXPECT_TRUE(loaded(pages[1]));
    g_bookmarked = nullptr;
    EXPECT_EQ(ISL_PageBookmarkSearch(doc, 77, &found), -1);
    EXPECT_EQ(found, nullptr);
}

} // namespace
