// Rendering a raster layer into engine bitmaps against ImageMagick: a one-bit reduction is
// the OR of each block, scale to grey lands within a step of ImageMagick's box average, the
// turns and the mirror equal -rotate and -flop. Store choice at the ratio edges, previews
// (built on demand and during a load, a damaged one retired), capture of a 32-bit context.
#include "raster/codecs/fax_decoder.h"
#include "raster/render/tests/render_testutil.h"
#include "vx/pil_load.h"

namespace {

using namespace rastertest;
using namespace rendertest;

TEST(PilRender, OneBitQuarterIsTheOrOfEachBlockInEveryOrientation) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    if (!Have("/usr/bin/convert") && !Have("/usr/local/bin/convert")) GTEST_SKIP() << "convert missing";
    CodedPage page = MakePage("orient");
    ASSERT_NE(page.store, nullptr);
    Layer layer(page.store, page.w, page.h);
    Pnm reduced = OrReduce(page.pnm, 4);
    const std::string reducedPath = Path("reduced.pbm");
    WritePbm(reducedPath, reduced);
    struct Case {
        int32_t code;
        std::vector<std::string> args;
    } cases[] = {{0, {}}, {1, {"-rotate", "270"}}, {2, {"-rotate", "180"}}, {3, {"-rotate", "90"}},
                 {4, {"-flop"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        View v(page.w, page.h, 0.25, c.code);
        SEL_BMAP* b = Mono(v.bw, v.bh);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(PIL_RenderRaster(nullptr, b, layer.layer, v.map, &v.d, &v.d, nullptr), 0);
        std::string want = Path("turned.pbm");
        std::vector<std::string> argv = {"convert", reducedPath};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(want);
        ASSERT_EQ(rastertest::Run(argv), 0);
        Pnm expect = ReadPnm(want);
        ASSERT_EQ(expect.width, b->width);
        ASSERT_EQ(expect.height, b->height);
        EXPECT_TRUE(Packed(b) == expect.raster);
        if (getenv("PIL_DUMP")) {
            Pnm ours = expect;
            ours.raster = Packed(b);
            WritePbm("/tmp/pil_ours_" + std::to_string(c.code) + ".pbm", ours);
            WritePbm("/tmp/pil_want_" + std::to_string(c.code) + ".pbm", expect);
        }
        SEL_BMAP_Free(b);
    }
}

TEST(PilRender, ScaleToGreyIsWithinAStepOfImageMagick) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    if (!Have("/usr/bin/convert") && !Have("/usr/local/bin/convert")) GTEST_SKIP() << "convert missing";
    CodedPage page = MakePage("grey");
    ASSERT_NE(page.store, nullptr);
    Layer layer(page.store, page.w, page.h);
    View v(page.w, page.h, 0.25, 0);
    v.d.scaleToGrey = 1;
    SEL_BMAP* b = SEL_BMAP_Alloc(v.bw, v.bh, 32, 0, 0, 256);
    ASSERT_NE(b, nullptr);
    b->colours->coloursUsed = 16; // a 16-level ramp, 0 white
    ASSERT_EQ(PIL_RenderRaster(nullptr, b, layer.layer, v.map, &v.d, &v.d, nullptr), 0);
    std::string want = Path("grey.pgm");
    ASSERT_EQ(rastertest::Run({"convert", page.pbm, "-scale", "25%", "-depth", "8", want}), 0);
    Pnm g = ReadPnm(want);
    ASSERT_EQ(g.width, b->width);
    ASSERT_EQ(g.height, b->height);
    int worst = 0, grey = 0;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const int level = b->pixels[size_t(y) * b->rowBytes + x];
            const int theirs = int(std::lround((255 - uint8_t(g.raster[size_t(y) * g.width + x])) * 15 / 255.0));
            worst = std::max(worst, std::abs(level - theirs));
            grey += level > 0 && level < 15;
        }
    EXPECT_LE(worst, 1);
    EXPECT_GT(grey, 0); // real grey levels, not a threshold
    SEL_BMAP_Free(b);
}

// Three stores of ratios 1.0001 and 1.0002 against a full one: the edges of "fine enough".
TEST(PilRender, StoreChoiceAtTheToleranceEdges) {
    auto make = [](double scale, int32_t klass) {
        OBJ_Object* s = RSL_AllocRast(16, 16, 16, 1);
        R(s)->scale = scale;
        R(s)->rastClass = klass;
        return s;
    };
    OBJ_Object* full = make(1, RSL_CLASS_BASE);
    OBJ_Object* fine = make(4.0004, RSL_CLASS_PREVIEW);   // B = 1.0001 at 0.25
    OBJ_Object* coarse = make(4.0008, RSL_CLASS_PREVIEW); // B = 1.0002
    Link(full, coarse);
    Link(coarse, fine);
    SEL_DSP d{};
    EXPECT_EQ(pil_ChooseRast(full, 0.25, &d), fine);
    // Without the finer store the full one still serves before a coarse one.
    Link(coarse, nullptr);
    EXPECT_EQ(pil_ChooseRast(full, 0.25, &d), full);
    // When every store is coarser, the least coarse is taken.
    EXPECT_EQ(pil_ChooseRast(coarse, 0.25, &d), coarse);
    // Unusable, other-negative and grey-scaled views skip previews.
    Link(full, fine);
    d.negative = 1;
    EXPECT_EQ(pil_ChooseRast(full, 0.25, &d), full);
    d.negative = 0;
    d.scaleToGrey = 1;
    EXPECT_EQ(pil_ChooseRast(full, 0.25, &d), full);
    d.scaleToGrey = 0;
    R(fine)->rastClass = RSL_CLASS_UNUSABLE;
    EXPECT_EQ(pil_ChooseRast(full, 0.25, &d), full);
    Link(full, nullptr);
    for (OBJ_Object* o : {full, fine, coarse}) OBJ_DestroyObjectTrace(o, VX_HERE);
}

TEST(PilRender, PreviewsServeLowZoomAndADamagedOneIsRetired) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    if (!Have("/usr/bin/convert") && !Have("/usr/local/bin/convert")) GTEST_SKIP() << "convert missing";
    CodedPage page = MakePage("preview");
    ASSERT_NE(page.store, nullptr);
    Layer layer(page.store, page.w, page.h);
    auto* system = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(system, nullptr);
    const CFG_SystemSettings saved = *system;
    system->previewImageSizeFactor = 1; // a screen's size: smaller than this page
    const int32_t built = PIL_BuildPrevRast(page.store, 0, 0, 1);
    *system = saved;
    ASSERT_EQ(built, 0);
    OBJ_Object* preview = RSL_GetNext(page.store);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(RSL_GetClass(R(preview)), RSL_CLASS_PREVIEW);
    EXPECT_GT(RSL_GetScale(R(preview)), 1.0);
    EXPECT_EQ(PIL_BuildPrevRast(page.store, 0, 0, 1), 0); // one is enough
    EXPECT_LE(std::max(RSL_GetLength(R(preview)), RSL_GetWidth(R(preview))), SEL_SCRN_GetMaxDimen() + 1);
    EXPECT_EQ(RSL_GetNext(preview), nullptr);

    // At 0.05 the preview is read, not the full store.
    View low(page.w, page.h, 0.05, 0);
    OBJ_Object* chosen = nullptr;
    PipeLine* p = pil_Resize(nullptr, layer.layer, low.map, &low.d, &chosen, 1, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(chosen, preview);
    ICL_ClosePipeLine(p);
    // At full size the full store is read.
    View high(page.w, page.h, 1.0, 0);
    p = pil_Resize(nullptr, layer.layer, high.map, &high.d, &chosen, 1, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(chosen, page.store);
    ICL_ClosePipeLine(p);

    // The full store's own paint at 0.05 is the reference for the repaint below.
    SEL_BMAP* ref = Mono(low.bw, low.bh);
    Link(page.store, nullptr);
    ASSERT_EQ(PIL_RenderRaster(nullptr, ref, layer.layer, low.map, &low.d, &low.d, nullptr), 0);
    // A preview whose coded data is damaged: the read meets bad data, the preview is given
    // class 2 and the page is painted again from the full store.
    OBJ_Object* broken = nullptr;
    {
        static const std::string junk(4000, '\0');
        PipeLine* q = ICL_OpenPipeLine();
        ASSERT_EQ(TRL_OpenReadBuff(q, int32_t(junk.size()), junk.data()), 0);
        ICL_GetCurTrans(q)->outputForm = TRL_G4;
        const int pw = (page.w + 7) / 8, pl = (page.h + 7) / 8;
        ASSERT_EQ(TRL_OpenRSLWrite(q, pl, pw, pl, pw, &broken), 0);
        ASSERT_EQ(ICL_PoolCopy(q), 0);
        ICL_ClosePipeLine(q);
        R(broken)->rastClass = RSL_CLASS_PREVIEW;
        R(broken)->scale = 8.0;
    }
    Link(page.store, broken);
    Link(broken, preview);
    R(preview)->rastClass = RSL_CLASS_UNUSABLE;
    SEL_BMAP* b = Mono(low.bw, low.bh);
    ASSERT_EQ(PIL_RenderRaster(nullptr, b, layer.layer, low.map, &low.d, &low.d, nullptr), 0);
    EXPECT_EQ(RSL_GetClass(R(broken)), RSL_CLASS_UNUSABLE);
    EXPECT_TRUE(Packed(b) == Packed(ref));
    SEL_BMAP_Free(b);
    SEL_BMAP_Free(ref);
}

// The load's stages for a test: coded G4 bytes stored as they are and decoded on.
std::string g_coded;
int32_t G4LoadStages(OBJ_Object*, OBJ_Object* header, PipeLine* p, OBJ_Object** full) {
    Header* h = static_cast<Header*>(OBJ_PrivateDataTrace(header, VX_HERE));
    int32_t r = TRL_OpenReadBuff(p, int32_t(g_coded.size()), g_coded.data());
    ICL_GetCurTrans(p)->outputForm = TRL_G4;
    Trans* at = ICL_GetCurTrans(p);
    r |= TRL_OpenRSLWrite(p, h->length, h->width, h->length, h->width, full);
    ICL_SetCurTrans(p, at);
    r |= TRL_OpenG4G3toTBL(p, h->width, h->length, 0, 0, TRL_G4, nullptr);
    return r == 0 ? TRL_TBL : -1;
}

TEST(PilRender, LoadWithPreviewChainsAPreviewOfTheSetSize) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    if (!Have("/usr/bin/convert") && !Have("/usr/local/bin/convert")) GTEST_SKIP() << "convert missing";
    const int W = 10000, H = 14000;
    std::string pbm = Path("big.pbm"), plain = Path("big.tif"), g4 = Path("big_g4.tif");
    {
        // A drawing: a band, a frame, a diagonal and a grid of thin lines.
        std::string page = "P4\n" + std::to_string(W) + " " + std::to_string(H) + "\n";
        const size_t bpl = (W + 7) / 8, at = page.size();
        page.resize(at + bpl * H, '\0');
        auto set = [&](int x, int y) { page[at + size_t(y) * bpl + size_t(x / 8)] |= char(0x80 >> (x % 8)); };
        for (int y = 0; y < H; ++y) {
            for (int x = y * W / H; x < std::min(W, y * W / H + 4); ++x) set(x, y);
            for (int x = 0; x < W; x += 500) set(x, y);
            if (y % 700 == 0 || (y >= 100 && y < 300) || y < 3 || y >= H - 3)
                for (int x = (y >= 100 && y < 300) ? 100 : 0; x < ((y >= 100 && y < 300) ? 9000 : W); ++x) set(x, y);
        }
        WriteBytes(pbm, page);
    }
    ASSERT_EQ(rastertest::Run({"pnmtotiff", "-none", "-miniswhite", pbm}, plain), 0);
    ASSERT_EQ(rastertest::Run({"tiffcp", "-c", "g4", "-r", "1000000", plain, g4}), 0);
    TiffStrips t = ReadTiffFile(g4);
    ASSERT_EQ(t.strips.size(), 1u);
    g_coded = t.strips[0];
    auto* system = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(system, nullptr);
    const CFG_SystemSettings saved = *system;
    system->optMode |= 0x10;
    system->previewImageSize = 1024;
    OBJ_Object* header = HEL_AllocateHeader();
    Header* h = static_cast<Header*>(OBJ_PrivateDataTrace(header, VX_HERE));
    h->width = W, h->length = H;
    OBJ_Object* full = pil_LoadWithPreviewBy(nullptr, header, G4LoadStages);
    *system = saved;
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(RSL_GetDataType(R(full)), TRL_G4); // the page stays coded
    OBJ_Object* preview = RSL_GetNext(full);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(RSL_GetClass(R(preview)), RSL_CLASS_PREVIEW);
    EXPECT_NEAR(std::max(RSL_GetLength(R(preview)), RSL_GetWidth(R(preview))), 1024, 2);
    EXPECT_NEAR(RSL_GetScale(R(preview)), 14000.0 / 1024, 0.01);
    // A display at 0.05 reads the preview only.
    Layer layer(full, W, H);
    View low(W, H, 0.05, 0);
    OBJ_Object* chosen = nullptr;
    PipeLine* p = pil_Resize(nullptr, layer.layer, low.map, &low.d, &chosen, 1, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(chosen, preview);
    ICL_ClosePipeLine(p);
    OBJ_DestroyObjectTrace(header, VX_HERE);
    g_coded.clear();
}

// A colour page read from its file, first shown small with "Opt Mode" 0x10: the display
// writes a colour preview beside itself that joins the chain, and the next paint at that
// zoom reads the preview and shows what the file showed.
TEST(PilRender, FirstSmallPaintOfAFileColourPageLeavesAColourPreview) {
    REQUIRE_PEER("/usr/bin/ppm2tiff");
    const int W = 1000, H = 800;
    std::string ppm = Path("colour_page.ppm"), tif = Path("colour_page.tif");
    {
        std::string px = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                px.push_back(char(x * 255 / W));
                px.push_back(char(y * 255 / H));
                px.push_back(char(((x / 100 + y / 100) & 1) ? 200 : 40));
            }
        WriteBytes(ppm, px);
    }
    ASSERT_EQ(rastertest::Run({"ppm2tiff", "-c", "none", "-r", "1000000", ppm, tif}), 0);
    auto* system = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(system, nullptr);
    const CFG_SystemSettings saved = *system;
    system->demandLoadingFileSize = 0;   // the page stays in its file
    os::folders::SetEngine(VX_ENGINE_DIR);
    vx::imh::ResetFileNames();
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();
    HEL_OpenHeaderLib();
    File f(tif, FLR_READ | FLR_RANDOM);
    ASSERT_NE(f.h, nullptr);
    OBJ_Object* header = HEL_AllocateHeader();
    ASSERT_EQ(HEL_ReadHeader(header, f.h), 0);
    int32_t high = 0;
    FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
    OBJ_Object* store = PIL_LoadRaster(f.h, header);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(R(store)->fileBacked, 1);
    OBJ_DestroyObjectTrace(header, VX_HERE);
    system->optMode |= 0x10;
    system->maximumPreviewImageSize = 1;   // MB: a preview well below the page
    {
        Layer layer(store, W, H);
        View v(W, H, 0.1, 0);
        SEL_BMAP* first = SEL_BMAP_Alloc(v.bw, v.bh, 32, 0, 0, 1 << 24);
        SEL_BMAP* second = SEL_BMAP_Alloc(v.bw, v.bh, 32, 0, 0, 1 << 24);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(PIL_RenderRaster(nullptr, first, layer.layer, v.map, &v.d, &v.d, nullptr), 0);
        OBJ_Object* preview = RSL_GetNext(store);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(RSL_GetClass(R(preview)), RSL_CLASS_PREVIEW);
        EXPECT_GT(RSL_GetWidth(R(preview)), v.bw);
        EXPECT_LT(RSL_GetWidth(R(preview)), W);
        EXPECT_LE(int64_t(RSL_GetWidth(R(preview))) * RSL_GetLength(R(preview)) * 3 / 1024, 1024);
        EXPECT_NEAR(RSL_GetScale(R(preview)), double(W) / RSL_GetWidth(R(preview)), 0.05);
        OBJ_Object* chosen = nullptr;
        PipeLine* p = pil_Resize(nullptr, layer.layer, v.map, &v.d, &chosen, 24, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(chosen, preview);
        ICL_ClosePipeLine(p);
        ASSERT_EQ(PIL_RenderRaster(nullptr, second, layer.layer, v.map, &v.d, &v.d, nullptr), 0);
        EXPECT_EQ(RSL_GetNext(preview), nullptr);   // no second preview
        ASSERT_EQ(first->rowBytes, second->rowBytes);
        int64_t diff = 0, lit = 0;
        for (int y = 0; y < v.bh; ++y)
            for (int x = 0; x < v.bw * 3; ++x) {
                const int a = first->pixels[size_t(y) * first->rowBytes + x], b = second->pixels[size_t(y) * second->rowBytes + x];
                diff += std::abs(a - b);
                lit += a > 0;
            }
        EXPECT_GT(lit, int64_t(v.bw) * v.bh);          // the first paint drew the page
        EXPECT_LT(diff, int64_t(v.bw) * v.bh * 3 * 6);   // within a few levels on average
        SEL_BMAP_Free(first);
        SEL_BMAP_Free(second);
        // A preview built for the device at an eighth: the read comes at half size, and the
        // preview still holds the whole page to its far corner.
        R(preview)->rastClass = RSL_CLASS_UNUSABLE;   // a chain with a preview gets none
        ASSERT_EQ(PIL_BuildPrevRast(store, 0, 1, 24), 0);
        View eighth(W, H, 0.125, 0);
        OBJ_Object* built = RSL_GetNext(store);   // chained right behind the page
        ASSERT_NE(built, preview);
        EXPECT_NEAR(RSL_GetScale(R(built)), 8.0, 0.01);
        ASSERT_EQ(pil_ChooseRast(store, 0.125, &eighth.d), built);
        SEL_BMAP* small = SEL_BMAP_Alloc(eighth.bw, eighth.bh, 32, 0, 0, 1 << 24);
        ASSERT_EQ(PIL_RenderRaster(nullptr, small, layer.layer, eighth.map, &eighth.d, &eighth.d, nullptr), 0);
        for (auto [x, y] : {std::pair{2, 2}, {eighth.bw / 2, eighth.bh / 2}, {eighth.bw - 3, eighth.bh - 3}}) {
            const uint8_t* px = small->pixels + size_t(y) * small->rowBytes + size_t(x) * 3;   // blue, green, red
            EXPECT_NEAR(px[2], x * 8 * 255 / W, 12) << x << "," << y;
            EXPECT_NEAR(px[1], y * 8 * 255 / H, 12) << x << "," << y;
        }
        SEL_BMAP_Free(small);
    }
    *system = saved;
}

TEST(PilCapture, BitmapsToStoresAndDevices) {
    // A one-bit bitmap becomes a bilevel store of its size.
    SEL_BMAP* b = Mono(40, 3);
    b->pixels[0] = 0xF0;
    OBJ_Object* store = nullptr;
    ASSERT_EQ(PIL_BMAPToRSL(b, &store), 0);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(RSL_GetWidth(R(store)), 40);
    EXPECT_EQ(RSL_GetLength(R(store)), 3);
    OBJ_DestroyObjectTrace(store, VX_HERE);
    EXPECT_EQ(PIL_BMAPToRSL(nullptr, &store), -1);
    // An 8-bit bitmap is not drawn on a device, and that is no failure.
    SEL_BMAP* grey = SEL_BMAP_Alloc(8, 2, 32, 0, 0, 256);
    COM_GUI gui{};
    gui.dc = os::bitmap::CreateCompatibleDC(0);
    EXPECT_EQ(PIL_BMAPToDC(&gui, grey, 0, 0, 8, 0), 0);
    os::bitmap::DeleteDC(gui.dc);
    SEL_BMAP_Free(grey);
    SEL_BMAP_Free(b);
}

TEST(PilCapture, ThirtyTwoBitContextGivesTwentyFourBitPixels) {
    os::folders::SetEngine(VX_ENGINE_DIR);
    vx::imh::ResetFileNames();
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();
    const size_t objects = os::bitmap::ObjectCount();
    os::bitmap::HDC dc = os::bitmap::CreateCompatibleDC(0);
    os::bitmap::BitmapInfoHeader info{};
    info.width = 5, info.height = -3, info.bitCount = 32;
    void* bits = nullptr;
    os::bitmap::HBITMAP dib = os::bitmap::CreateDIBSection(dc, &info, nullptr, 0, &bits);
    ASSERT_NE(dib, 0u);
    auto* px = static_cast<uint8_t*>(bits);
    for (int i = 0; i < 15; ++i) { // blue, green, red, unused
        px[i * 4] = uint8_t(i * 10), px[i * 4 + 1] = uint8_t(100 + i), px[i * 4 + 2] = uint8_t(200 + i);
        px[i * 4 + 3] = 0xEE;
    }
    os::bitmap::HBITMAP old = os::bitmap::SelectObject(dc, dib);
    SEL_CLOR* colours = nullptr;
    int32_t want = 32, width = 0, lines = 0;
    OBJ_Object* store = PIL_GetRastFromDC(dc, &colours, &want, &width, &lines);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(want, 24);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(R(store)->planes, 3);
    // Read back: a line of three planes, red, green, blue.
    RSL_Rect whole{0, 4, 0, 2};
    int32_t form = 0, n = 0, w = 0;
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(TRL_OpenRSLRead(p, &form, &whole, &n, &w, 0, store, nullptr) | AddCollect(p, &out), 0);
    ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(form, TRL_PLANES);
    ASSERT_EQ(out.messages.size(), 3u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const int i = y * 5 + x;
            const std::string& line = out.messages[size_t(y)];
            ASSERT_EQ(line.size(), 15u);
            EXPECT_EQ(uint8_t(line[size_t(x)]), 200 + i);
            EXPECT_EQ(uint8_t(line[size_t(5 + x)]), 100 + i);
            EXPECT_EQ(uint8_t(line[size_t(10 + x)]), i * 10);
        }
    // The context holds its own bitmap again.
    EXPECT_EQ(os::bitmap::SelectObject(dc, old), dib);
    OBJ_DestroyObjectTrace(store, VX_HERE);
    os::bitmap::DeleteObject(dib);
    os::bitmap::DeleteDC(dc);
    EXPECT_EQ(os::bitmap::ObjectCount(), objects);
}

TEST(PilView, ScaleModes) {
    MPL_Map* m = MPL_AllocMap();
    MPL_SetElemMap(1200, 1200, 0, 0, m);
    MPL_SetCOMPloc(0, 0, 1000, 2000, m);
    SEL_DSP d{};
    d.aspect = 1.0;
    d.scale = 0.5;
    d.more[PIL_DSP_UPDATE_RIGHT] = 204;
    d.more[PIL_DSP_UPDATE_BOTTOM] = 404;
    MPL_Rect page{0, 999, 0, 1999}, none{};
    d.scaleMode = 1; // fit: 400 / 2000 wins over 200 / 1000 with the 5-pixel margin
    ASSERT_EQ(PIL_CalcScale(&d, m, &page, &none), 0);
    EXPECT_NEAR(d.scale, 0.199, 1e-9);
    d.scaleMode = 5; // width only
    ASSERT_EQ(PIL_CalcScale(&d, m, &page, &none), 0);
    EXPECT_NEAR(d.scale, 0.199, 1e-9);
    d.scaleMode = 3; // kept
    d.scale = 0.7;
    ASSERT_EQ(PIL_CalcScale(&d, m, &page, &none), 0);
    EXPECT_NEAR(d.scale, 0.7, 1e-12);
    d.scaleMode = 8;
    ASSERT_EQ(PIL_CalcScale(&d, m, &page, &none), 0);
    EXPECT_EQ(d.scaleMode, 2);
    MPL_FreeMap(m);
}

} // namespace

namespace {

using namespace rastertest;

int64_t PeakKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}

// Opening a 36 x 48 in drawing at 400 dpi (one-strip G4) and fitting it into 1920 x 1080
// raises the peak resident memory by less than one uncompressed page (34.6 MB): the page
// stays coded and is decoded line by line.
TEST(PilMemory, FirstPaintOfALargeG4PageStaysBelowOnePage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's quarantine and shadow memory are resident too";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's quarantine and shadow memory are resident too";
#endif
#endif
    REQUIRE_PEER("/usr/bin/tiffcp");
    REQUIRE_PEER("/usr/bin/pnmtotiff");
    const int W = 14400, H = 19200;
    const std::string pbm = Path("drawing.pbm"), plain = Path("drawing.tif"), g4 = Path("drawing_g4.tif");
    {
        // Written row by row, so the test itself never holds the page.
        FILE* f = fopen(pbm.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fprintf(f, "P4\n%d %d\n", W, H);
        std::vector<uint8_t> row(size_t((W + 7) / 8));
        for (int y = 0; y < H; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < W; ++x)
                if (y % 1200 < 4 || x % 1200 < 3 || (y > 18000 && (x + y) % 16 < 2) || x == int64_t(y) * W / H)
                    row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            fwrite(row.data(), 1, row.size(), f);
        }
        fclose(f);
    }
    ASSERT_EQ(rastertest::Run({"pnmtotiff", "-none", "-miniswhite", pbm}, plain), 0);
    ASSERT_EQ(rastertest::Run({"tiffcp", "-c", "g4", "-r", "100000", plain, g4}), 0);
    unlink(pbm.c_str());
    unlink(plain.c_str());
    // The peak from here on.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const int64_t before = PeakKb();
    ASSERT_GT(before, 0);
    HEL_OpenHeaderLib();
    OBJ_Object* header = HEL_AllocateHeader();
    Header* h = static_cast<Header*>(OBJ_PrivateDataTrace(header, VX_HERE));
    OBJ_Object* store = nullptr;
    {
        File file(g4, FLR_READ);
        ASSERT_EQ(HEL_ReadHeader(header, file.h), 0);
        ASSERT_EQ(h->stripCount, 1u);
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_GE(FLR_Seek(file.h, int32_t(h->stripOffsets[0]), nullptr, FLR_SEEK_SET), 0);
        int32_t r = TRL_OpenReadDisk(p, file.h, int32_t(h->stripByteCounts[0]));
        ICL_GetCurTrans(p)->outputForm = TRL_G4; // kept coded, as the load keeps CCITT data
        r |= TRL_OpenRSLWrite(p, h->length, h->width, h->length, h->width, &store);
        ASSERT_EQ(r, 0);
        ASSERT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);
    }
    Layer layer(store, W, H);
    OBJ_DestroyObjectTrace(layer.header, VX_HERE);
    layer.header = header; // the file's header, destroyed with the layer
    ISL_SetProperty(layer.layer, DOC_PROP_RASTER_HEADER, VXLPARAM(header));
    MPL_Map* m = MPL_AllocMap();
    MPL_SetElemMap(1200, 1200, 0, 0, m);
    MPL_SetCOMPloc(0, 0, W, H, m);
    SEL_DSP d{};
    d.aspect = 1.0;
    d.scale = 1.0;
    d.scaleMode = 1;
    d.more[PIL_DSP_UPDATE_RIGHT] = 1919;
    d.more[PIL_DSP_UPDATE_BOTTOM] = 1079;
    MPL_Rect comp{0, W - 1, 0, H - 1}, page{}, none{};
    MPL_COMPtoPAGE(&comp, &page, m);
    ASSERT_EQ(PIL_CalcScale(&d, m, &page, &none), 0);
    SEL_BMAP* b = Mono(1920, 1080);
    ASSERT_EQ(PIL_RenderRaster(nullptr, b, layer.layer, m, &d, &d, nullptr), 0);
    const int64_t rise = PeakKb() - before;
    EXPECT_LT(rise * 1024, int64_t(W) * H / 8) << rise << " KB";
    // Something was painted: the grid and the diagonal.
    int64_t ink = 0;
    for (size_t i = 0; i < size_t(b->rowBytes) * 1080; ++i) ink += b->pixels[i] != 0;
    EXPECT_GT(ink, 1000);
    SEL_BMAP_Free(b);
    MPL_FreeMap(m);
}

// A G4 page, one strip or 512-row strips, is loaded coded (not a line decoded) and its first
// paint fitted into a window decodes every line once.
TEST(PilMemory, OpenAndFirstPaintDecodeAG4PageOnce) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    REQUIRE_PEER("/usr/bin/pnmtotiff");
    const int W = 2400, H = 3000;
    const std::string pbm = Path("once.pbm"), plain = Path("once.tif");
    {
        std::string data = "P4\n" + std::to_string(W) + " " + std::to_string(H) + "\n";
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W / 8; ++x)
                data.push_back(char((y % 300 < 3 || (x * 8 + y) % 97 < 4) ? 0xF0 : 0x00));
        WriteBytes(pbm, data);
    }
    ASSERT_EQ(rastertest::Run({"pnmtotiff", "-none", "-miniswhite", pbm}, plain), 0);
    HEL_OpenHeaderLib();
    struct Case {
        const char* rows;
        int32_t dataType;
    } cases[] = {{"100000", TRL_G4}, {"512", TRL_G4STRIP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        const std::string g4 = Path(std::string("once_") + c.rows + ".tif");
        ASSERT_EQ(rastertest::Run({"tiffcp", "-c", "g4", "-r", c.rows, plain, g4}), 0);
        OBJ_Object* header = HEL_AllocateHeader();
        const int64_t before = vx::fax::DecodedLines();
        OBJ_Object* store = nullptr;
        {
            File file(g4, FLR_READ | FLR_RANDOM);
            ASSERT_EQ(HEL_ReadHeader(header, file.h), 0);
            int32_t high = 0;
            FLR_Seek(file.h, 0, &high, FLR_SEEK_SET);
            store = PIL_LoadRaster(file.h, header);
        }
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE))->dataType, c.dataType);
        EXPECT_EQ(vx::fax::DecodedLines() - before, 0);
        Layer layer(store, W, H);
        OBJ_DestroyObjectTrace(layer.header, VX_HERE);
        layer.header = header;
        ISL_SetProperty(layer.layer, DOC_PROP_RASTER_HEADER, VXLPARAM(header));
        MPL_Map* m = MPL_AllocMap();
        MPL_SetElemMap(300, 300, 0, 0, m);
        MPL_SetCOMPloc(0, 0, W, H, m);
        SEL_DSP d{};
        d.aspect = 1.0;
        d.scale = 1.0;
        d.scaleMode = 1;
        d.more[PIL_DSP_UPDATE_RIGHT] = 799;
        d.more[PIL_DSP_UPDATE_BOTTOM] = 599;
        MPL_Rect comp{0, W - 1, 0, H - 1}, page{}, none{};
        MPL_COMPtoPAGE(&comp, &page, m);
        ASSERT_EQ(PIL_CalcScale(&d, m, &page, &none), 0);
        SEL_BMAP* b = Mono(800, 600);
        ASSERT_EQ(PIL_RenderRaster(nullptr, b, layer.layer, m, &d, &d, nullptr), 0);
        const int64_t first = vx::fax::DecodedLines() - before;
        EXPECT_EQ(first, H);
        int64_t ink = 0;
        for (size_t i = 0; i < size_t(b->rowBytes) * 600; ++i) ink += b->pixels[i] != 0;
        EXPECT_GT(ink, 1000);
        SEL_BMAP_Free(b);
        MPL_FreeMap(m);
    }
}

} // namespace

namespace {

// A monochrome context (1 bits white) captured as a bilevel store: black stays black.
TEST(PilCapture, MonochromeContextKeepsBlackAsBlack) {
    os::bitmap::HDC dc = os::bitmap::CreateCompatibleDC(0);
    const uint8_t rows[2 * 2] = {0x0F, 0xFF, 0xFF, 0xFF}; // 16 x 2, rows of 2 bytes: 4 black pixels on top
    os::bitmap::HBITMAP bm = os::bitmap::CreateBitmap(16, 2, 1, 1, rows);
    ASSERT_NE(bm, 0u);
    os::bitmap::HBITMAP old = os::bitmap::SelectObject(dc, bm);
    SEL_CLOR* colours = nullptr;
    int32_t bits = 1, width = 0, lines = 0;
    OBJ_Object* store = PIL_GetRastFromDC(dc, &colours, &bits, &width, &lines);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(bits, 1);
    RSL_Rect whole{0, 15, 0, 1};
    int32_t form = 0, n = 0, w = 0;
    rastertest::Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(TRL_OpenRSLRead(p, &form, &whole, &n, &w, 0, store, nullptr) | TRL_OpenTBLtoMSB(p, 16) |
                  rastertest::AddCollect(p, &out),
              0);
    ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    ASSERT_EQ(out.messages.size(), 2u);
    EXPECT_EQ(uint8_t(out.messages[0][0]), 0xF0);
    EXPECT_EQ(uint8_t(out.messages[1][0]), 0x00);
    os::bitmap::SelectObject(dc, old);
    OBJ_DestroyObjectTrace(store, VX_HERE);
    os::bitmap::DeleteObject(bm);
    os::bitmap::DeleteDC(dc);
}

} // namespace
