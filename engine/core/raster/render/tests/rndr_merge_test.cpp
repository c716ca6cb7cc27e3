// The merge stage against the document window's render of the same view: the same pixels
// for every tile width and band height, one layer and two; grey merges against
// ImageMagick's Rec601 luma; palette and colour merges keep the layer's colours; strips across wide pages; oversized pages asked about and
// cut; empty pages merge white.
#include "render_fixture.h"
#include "raster/tests/stage_testutil.h"

#include "os/dialog.h"
#include "os/sysinfo.h"
#include "os/folders.h"
#include "platform/imh_internal.h"
#include "vx/stubs.h"

#include <algorithm>
#include <filesystem>
#include <cstring>

namespace {

using namespace rendertest;

constexpr int kW = 240, kH = 160;

struct TileWidth {
    int32_t kept;
    explicit TileWidth(int32_t w) {
        auto* s = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        kept = s->mergeTileWidth;
        s->mergeTileWidth = w;
    }
    ~TileWidth() { static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0))->mergeTileWidth = kept; }
};

// The merge's lines (packed, 1 black) through run tables and back.
std::vector<std::string> MergeLines(Page& page, int32_t depth, int32_t* width = nullptr, int32_t* form = nullptr) {
    PipeLine* p = ICL_OpenPipeLine();
    int32_t lines = 0, w = 0, f = -1;
    SEL_CLOR* colours = nullptr;
    int32_t r = TRL_OpenMerge(page.docwin, p, page.page, &lines, &w, &f, depth, &colours, reinterpret_cast<void*>(1));
    if (r == 0 && depth == 0) r = TRL_OpenTBLtoMSB(p, w);
    Collected c;
    if (r == 0) r = ICL_AddTransToPipe(p, CollectEachProc, &c, 0, ICL_KIND_SINK, TRL_MSB);
    EXPECT_EQ(r, 0);
    if (r == 0) EXPECT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    if (colours) SEL_CLOR_Free(colours);
    EXPECT_EQ(int32_t(c.messages.size()), lines);
    if (width) *width = w;
    if (form) *form = f;
    return c.messages;
}

// The document window's render as packed lines, 1 black.
std::vector<std::string> ScreenLines(const Page& page) {
    std::vector<std::string> out;
    const int bytes = (page.screen->w + 7) / 8;
    for (int y = 0; y < page.screen->h; ++y) {
        std::string row(size_t(bytes), '\0');
        for (int x = 0; x < page.screen->w; ++x)
            if (page.screen->At(x, y) == 0) row[size_t(x / 8)] = char(uint8_t(row[size_t(x / 8)]) | (0x80 >> (x % 8)));
        out.push_back(row);
    }
    return out;
}

// Also for files in strips of four rows, which load as run tables with a start every few
// lines: the merge's tiles right of the first showed the page's left part.
TEST(Merge, BilevelMergeEqualsTheWindowForEveryTileWidthAndBandHeight) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    const std::string a = ToTiff(Blobs("merge_a", kW, kH, 11), "merge_a");
    const std::string b = ToTiff(Blobs("merge_b", kW, kH, 12), "merge_b");
    const std::string a4 = Path("merge_a4.tif"), b4 = Path("merge_b4.tif");
    ASSERT_EQ(rastertest::Run({"tiffcp", "-c", "g4", "-r", "4", a, a4}), 0);
    ASSERT_EQ(rastertest::Run({"tiffcp", "-c", "g4", "-r", "4", b, b4}), 0);
    for (int layers = 1; layers <= 4; ++layers) {
        const bool strips = layers > 2;
        Page page(kW, kH);
        ASSERT_NE(page.Add(strips ? a4 : a), nullptr);
        if (layers % 2 == 0) ASSERT_NE(page.Add(strips ? b4 : b), nullptr);
        ASSERT_EQ(page.Render(), 0);
        const std::vector<std::string> want = ScreenLines(page);
        for (int32_t tile : {64, 1024, 8192})
            for (int32_t band : {10, 64, 1000}) {
                SCOPED_TRACE(testing::Message() << (layers % 2 ? 1 : 2) << " layers" << (strips ? " in strips" : "") << ", tile "
                                                << tile << ", band " << band);
                TileWidth t(tile);
                vx::render::SetMergeBandLinesForTest(band);
                int32_t w = 0;
                std::vector<std::string> got = MergeLines(page, 0, &w);
                vx::render::SetMergeBandLinesForTest(0);
                EXPECT_EQ(w, kW);
                EXPECT_TRUE(got == want);
            }
    }
}

TEST(Merge, GreyMergeOfAPaletteLayerIsItsLuma) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    std::string ppm = Path("colours.ppm");
    std::string data = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int k = (x / 30 + y / 20 * 8) % 24;
            data += char(k * 37 % 256), data += char(k * 91 % 256), data += char(k * 53 % 256);
        }
    WriteBytes(ppm, data);
    Page page(kW, kH);
    ASSERT_NE(page.Add(ToTiff(ppm, "palette", true)), nullptr);
    int32_t form = -1;
    std::vector<std::string> got = MergeLines(page, 1, nullptr, &form);
    EXPECT_EQ(form, TRL_8BIT);
    std::string pgm = Path("luma.pgm");
    ASSERT_EQ(rastertest::Run({"convert", ppm, "-grayscale", "Rec601Luma", "-depth", "8", pgm}), 0);
    Pnm g = ReadPnm(pgm);
    ASSERT_EQ(int(got.size()), kH);
    int worst = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            worst = std::max(worst, std::abs(int(uint8_t(got[size_t(y)][size_t(x)])) - int(uint8_t(g.raster[size_t(y) * kW + x]))));
    EXPECT_LE(worst, 1);
}

// Blocks of 24 colours, a PPM.
std::string ColourBlocks(const std::string& name) {
    std::string ppm = Path(name + ".ppm");
    std::string data = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int k = (x / 30 + y / 20 * 8) % 24;
            data += char(k * 37 % 256), data += char(k * 91 % 256), data += char(k * 53 % 256);
        }
    WriteBytes(ppm, data);
    return ppm;
}

// The merge's pixels as red, green and blue: palette indices through the table it gives
// back, or the three planes of each line.
struct ColourMerge {
    std::string rgb;
    int32_t form = -1, colours = 0;
};
ColourMerge MergeColours(Page& page, int32_t depth) {
    ColourMerge out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t lines = 0, w = 0;
    SEL_CLOR* table = nullptr;
    int32_t r = TRL_OpenMerge(page.docwin, p, page.page, &lines, &w, &out.form, depth, &table, reinterpret_cast<void*>(1));
    Collected c;
    if (r == 0) r = ICL_AddTransToPipe(p, CollectEachProc, &c, 0, ICL_KIND_SINK, TRL_MSB);
    EXPECT_EQ(r, 0);
    if (r == 0) EXPECT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    const size_t per = depth == 3 ? 3 : 1;
    EXPECT_EQ(c.messages.size(), size_t(lines) * per);
    EXPECT_EQ(w, kW);
    if (table) out.colours = table->coloursUsed;
    for (size_t y = 0; y + per <= c.messages.size() && w == kW; y += per)
        for (int x = 0; x < kW; ++x) {
            if (depth == 3) {
                for (size_t k = 0; k < 3; ++k) out.rgb += c.messages[y + k].at(size_t(x));
                continue;
            }
            const int i = uint8_t(c.messages[y].at(size_t(x)));
            EXPECT_TRUE(table && i < table->coloursUsed);
            if (!table || i >= table->coloursUsed) return out;
            const SEL_CLOR_Entry e = table->entries[i];
            out.rgb += char(e.red), out.rgb += char(e.green), out.rgb += char(e.blue);
        }
    if (table) SEL_CLOR_Free(table);
    return out;
}

// Palette and colour merges against the layer's file as ImageMagick reads it back: a
// palette layer keeps its colours exactly; a grey layer's palette is its grey ramp, within
// one 8-level cell of the reduction; a layer of 24 bits takes a palette of its most used
// colours; the planes of a colour merge are the colours themselves.
TEST(Merge, PaletteAndColourMergesKeepTheLayersColours) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    const std::string blocks = ColourBlocks("merge_colours");
    const std::string palette = ToTiff(blocks, "merge_palette", true);
    const std::string grey = ToTiff(GreyPicture("merge_grey", kW, kH), "merge_grey");
    const std::string rgb = Path("merge_rgb.tif");
    ASSERT_EQ(rastertest::Run({"convert", blocks, "-compress", "none", "-type", "TrueColor", "-depth", "8", rgb}), 0);
    struct Case {
        const std::string* file;
        int32_t depth, form, tolerance, minColours, maxColours;
    } cases[] = {{&palette, 2, TRL_8BIT, 0, 16, 256}, {&palette, 3, TRL_PLANES, 0, 0, 0},
                 {&grey, 2, TRL_8BIT, 7, 256, 256},   {&rgb, 2, TRL_8BIT, 24, 16, 256},
                 {&rgb, 3, TRL_PLANES, 0, 0, 0}, {&grey, 3, TRL_PLANES, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << *c.file << " at depth " << c.depth);
        Page page(kW, kH);
        ASSERT_NE(page.Add(*c.file), nullptr);
        const std::string back = Path("merge_back.ppm");
        ASSERT_EQ(rastertest::Run({"convert", *c.file, "-depth", "8", "-type", "TrueColor", "ppm:" + back}), 0);
        Pnm want = ReadPnm(back);
        ASSERT_EQ(want.raster.size(), size_t(kW) * kH * 3);
        ColourMerge got = MergeColours(page, c.depth);
        EXPECT_EQ(got.form, c.form);
        EXPECT_GE(got.colours, c.minColours);
        EXPECT_LE(got.colours, c.maxColours);
        ASSERT_EQ(got.rgb.size(), want.raster.size());
        int worst = 0;
        for (size_t i = 0; i < got.rgb.size(); ++i)
            worst = std::max(worst, std::abs(int(uint8_t(got.rgb[i])) - int(uint8_t(want.raster[i]))));
        EXPECT_LE(worst, c.tolerance);
    }
}

// On screens of 8 bits or less a palette merge draws through the page's palette (the 16
// standard colours and the layers' own), as does a colour merge on an 8-bit screen: a
// palette layer keeps its colours exactly; an empty page shows white.
TEST(Merge, ShallowScreensMergeThroughThePagesPalette) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    struct Screen {
        explicit Screen(uint32_t bits) { os::bitmap::SetScreenFormat(bits, nullptr, 0); }
        ~Screen() { os::bitmap::SetScreenFormat(32, nullptr, 0); }
    };
    const std::string blocks = ColourBlocks("shallow_colours");
    const std::string palette = ToTiff(blocks, "shallow_palette", true);
    const std::string back = Path("shallow_back.ppm");
    ASSERT_EQ(rastertest::Run({"convert", palette, "-depth", "8", "-type", "TrueColor", "ppm:" + back}), 0);
    const Pnm want = ReadPnm(back);
    ASSERT_EQ(want.raster.size(), size_t(kW) * kH * 3);
    struct Case {
        uint32_t screen;
        int32_t depth, form;
    } cases[] = {{8, 2, TRL_8BIT}, {4, 2, TRL_8BIT}, {8, 3, TRL_PLANES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " on a " << c.screen << "-bit screen");
        Screen screen(c.screen);
        Page page(kW, kH);
        ASSERT_NE(page.Add(palette), nullptr);
        const ColourMerge got = MergeColours(page, c.depth);
        EXPECT_EQ(got.form, c.form);
        if (c.depth == 2) {
            EXPECT_GE(got.colours, 16);
            EXPECT_LE(got.colours, 256);
        }
        EXPECT_EQ(got.rgb, want.raster);
        Page empty(kW, kH);
        OBJ_Object* hidden = empty.Add(palette);
        ASSERT_NE(hidden, nullptr);
        ISL_SetViewProperty(empty.docwin, hidden, DOC_VIEW_VISIBLE, 0);
        const ColourMerge white = MergeColours(empty, c.depth);
        EXPECT_EQ(white.rgb.size(), size_t(kW) * kH * 3);
        EXPECT_EQ(white.rgb.find_first_not_of('\xFF'), std::string::npos);
    }
}

#ifdef VX_TEST_PLUGIN_DIR
// A formatted-text layer shown in the window adds its header and footer (120 and 60 units
// from the test library: 100 and 50 lines) before and after the page, each drawn by the
// layer alone into a cleared band.
TEST(Merge, HeaderAndFooterLinesAreDrawnByTheFormattedText) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    namespace fs = std::filesystem;
    Engine();   // set up first: it points the engine folder at the real one
    // An engine folder of the real libraries with the test library as the formatted text's.
    const fs::path folder = Path("merge_text_engine");
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& e : fs::directory_iterator(VX_ENGINE_DIR))
        if (e.path().extension() == ".so" && e.path().filename() != "VX2_etx.so")
            fs::create_symlink(e.path(), folder / e.path().filename());
    fs::copy_file(fs::path(VX_TEST_PLUGIN_DIR) / "VX_gzx.so", folder / "VX2_etx.so");
    struct Folder {
        explicit Folder(const fs::path& f) { Use(f.string()); }
        ~Folder() { Use(VX_ENGINE_DIR); }
        static void Use(const std::string& f) {
            // Unloading outside the engine's shut-down: stop first what format determination
            // started in the recognition plug-in, as that shut-down does.
            RECOG_DestroyResource();
            SEL_IMH_Free();
            os::folders::SetEngine(f);
            vx::imh::ResetFileNames();
            vx::imh::ClearTable();
            vx::imh::ResetStubModules();
        }
    } use(folder);
    const std::string a = ToTiff(Blobs("merge_text", kW, kH, 31), "merge_text");
    Page page(kW, kH);
    ASSERT_NE(page.Add(a), nullptr);
    const std::vector<std::string> plain = MergeLines(page, 0);
    static int calls = 0;
    calls = 0;
    static OBJ_Object* drawn = nullptr;
    // Hooked after the plain merge has loaded the plug-ins: the element library fills the
    // record when it loads.
    vx::later::Elements elements = vx::later::Get().elements;
    // Ink on every other call: the bands between must come out white, so each is cleared.
    // A one-bit merge takes light ink on black, as the elements draw it on its page's bands.
    elements.drawLayer = [](COM_GUI* gui, OBJ_Object*, OBJ_Object* layer, SEL_DSP*) {
        drawn = layer;
        if (calls++ % 2 == 0) os::gdi::PatBlt(gui->dc, 0, 0, 100000, 100000, os::gdi::WHITENESS);
    };
    vx::later::Set(elements);
    static OBJ_Object* text = nullptr;
    text = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
    ASSERT_NE(text, nullptr);
    // The window's formatted-text layer (its property 30), shown.
    vx::later::Views views = vx::later::Get().views;
    views.windowGet = [](OBJ_Object*, int32_t id) -> VXLPARAM { return id == 30 ? VXLPARAM(text) : 0; };
    vx::later::Set(views);
    ISL_SetViewProperty(page.docwin, text, DOC_VIEW_VISIBLE, 1);
    vx::render::SetMergeBandLinesForTest(64);
    const std::vector<std::string> got = MergeLines(page, 0);
    vx::render::SetMergeBandLinesForTest(0);
    OBJ_DestroyObjectTrace(text, VX_HERE);
    ASSERT_EQ(got.size(), size_t(100 + kH + 50));
    EXPECT_EQ(drawn, text);
    EXPECT_EQ(calls, 3);   // header bands of 64 and 36 lines, one footer band
    const std::string black((kW + 7) / 8, '\xFF'), white((kW + 7) / 8, '\0');
    for (size_t y = 0; y < got.size(); ++y) {
        const std::string& want = y < 64 ? black : y < 100 ? white : y < size_t(100 + kH) ? plain[y - 100] : black;
        ASSERT_EQ(got[y], want) << "line " << y;
    }
}
#endif

TEST(Merge, EmptyPageMergesWhite) {
    Page page(kW, kH);
    // A layer with nothing to draw: not visible.
    std::string blank = Path("empty.pbm");
    WriteBytes(blank, "P4\n240 160\n" + std::string(30 * 160, '\0'));
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    OBJ_Object* l = page.Add(ToTiff(blank, "empty"));
    ASSERT_NE(l, nullptr);
    ISL_SetViewProperty(page.docwin, l, DOC_VIEW_VISIBLE, 0);
    for (int32_t depth : {0, 1}) {
        SCOPED_TRACE(depth);
        std::vector<std::string> got = MergeLines(page, depth);
        ASSERT_EQ(int(got.size()), kH);
        for (const std::string& line : got)
            EXPECT_EQ(line.find_first_not_of(depth == 0 ? '\0' : '\xFF'), std::string::npos);
    }
    // Palette indices and planes: white through the table given back.
    for (int32_t depth : {2, 3}) {
        SCOPED_TRACE(depth);
        const ColourMerge got = MergeColours(page, depth);
        EXPECT_EQ(got.rgb.size(), size_t(kW) * kH * 3);
        EXPECT_EQ(got.rgb.find_first_not_of('\xFF'), std::string::npos);
    }
}

// The engine bitmap of an empty page: 0 bytes at one bit, 0xFF deeper.
TEST(Merge, EmptyPageBitmapIsZeroAtOneBitAndFFDeeper) {
    Page page(64, 32);
    OBJ_Object* util = ISL_UtilInfoAlloc();
    ASSERT_NE(util, nullptr);
    auto* info = static_cast<ISL_UtilInfo*>(OBJ_PrivateDataTrace(util, VX_HERE));
    info->display = page.display;
    for (int32_t colours : {2, 1 << 24}) {
        SEL_BMAP* b = SEL_BMAP_Alloc(64, 32, 32, 1, 0, colours);
        ASSERT_NE(b, nullptr);
        memset(b->pixels, 0x55, b->imageBytes);
        COM_GUI g;
        COM_InitGUI(&g);
        g.dc = page.back->dc;
        EXPECT_EQ(RNDR_WinMergeDocwin(&g, util, page.page, b, 0, 0, nullptr), 0);
        const uint8_t want = colours == 2 ? 0 : 0xFF;
        EXPECT_EQ(std::count(b->pixels, b->pixels + b->imageBytes, want), int(b->imageBytes)) << colours;
        SEL_BMAP_Free(b);
    }
    OBJ_DestroyObjectTrace(util, VX_HERE);
}

// A page wider than the stage's limit asks 2466; confirmed, it is cut to the limit, and a
// bilevel page 30,000 wide is drawn in 4 strips of 7,520.
TEST(Merge, WidePagesAskAndAreCutAndGoInStrips) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    const std::string a = ToTiff(Blobs("wide", 300, 8, 21), "wide");
    struct Case {
        double scale;
        int answer;
        int32_t result, width, strips, stripWidth;
    } cases[] = {{100.0, 1, 0, 30000, 4, 7520}, {2000.0, 1, 0, 500000, 62, 8096}, {2000.0, 2, -1, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        Page page(300, 8, c.scale);
        ASSERT_NE(page.Add(a), nullptr);
        os::dialog::ClearAnswers();
        os::dialog::QueueAnswer(c.answer);
        const int32_t mode = MSG_GetCurMode();
        MSG_ChangeMode(mode | MSG_MODE_SHOW);
        TileWidth t(8192);
        PipeLine* p = ICL_OpenPipeLine();
        int32_t lines = 0, w = 0, f = 0;
        // Few lines: the bands stay small.
        EXPECT_EQ(TRL_OpenMerge(page.docwin, p, page.page, &lines, &w, &f, 0, nullptr, nullptr), c.result);
        ICL_ClosePipeLine(p);
        MSG_ChangeMode(mode);
        os::dialog::ClearAnswers();
        if (c.result != 0) continue;
        EXPECT_EQ(w, c.width);
        int32_t strips = 0, stripWidth = 0, band = 0;
        vx::render::LastMergeLayout(&strips, &stripWidth, &band);
        EXPECT_EQ(strips, c.strips);
        EXPECT_EQ(stripWidth, c.stripWidth);
    }
}

// However much memory the machine has, a band bitmap stays within 64 MB.
TEST(Merge, BandsStayWithinTheCapOnALargeMachine) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    os::sysinfo::MemoryStatus big{};
    big.totalPhys = big.availPhys = 64ull << 30;
    os::sysinfo::SetMemoryStatus(&big);
    const std::string a = ToTiff(Blobs("a0", 331, 468, 31), "a0");
    for (int32_t depth : {0, 3}) {
        SCOPED_TRACE(depth);
        // A0 at 100 dpi as seen at 1/1: 331 x 468 scaled by 10 is 3310 x 4680.
        Page page(331, 468, 10.0);
        ASSERT_NE(page.Add(a), nullptr);
        PipeLine* p = ICL_OpenPipeLine();
        int32_t lines = 0, w = 0, f = 0;
        EXPECT_EQ(TRL_OpenMerge(page.docwin, p, page.page, &lines, &w, &f, depth, nullptr, nullptr), 0);
        ICL_ClosePipeLine(p);
        int32_t strips = 0, stripWidth = 0, band = 0;
        vx::render::LastMergeLayout(&strips, &stripWidth, &band);
        const uint64_t row = (uint64_t(stripWidth) * (depth == 0 ? 1 : 24) + 31) / 32 * 4;
        EXPECT_LE(row * uint64_t(band), 64ull << 20);
        EXPECT_GT(band, 10);
    }
    os::sysinfo::SetMemoryStatus(nullptr);
}

} // namespace
