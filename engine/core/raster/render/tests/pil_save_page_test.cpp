// Saving pages and layers against libtiff's and ImageMagick's tools: a page of one or two
// bilevel layers merged and saved as G4 reads back as the layers multiplied together, a grey
// page as its picture; a layer saved alone is its source, two layers chain into one file.
#include "render_fixture.h"

#include "os/window.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/pil.h"

namespace {

using namespace rendertest;

constexpr int kW = 240, kH = 160;

#define REQUIRE_TOOLS()                  \
    REQUIRE_PEER("/usr/bin/tiffinfo");   \
    REQUIRE_PEER("/usr/bin/compare");    \
    if (!HaveConvert()) GTEST_SKIP() << "convert missing"

// The pixels differing between two images in ImageMagick, "0" when none.
std::string Differing(const std::string& a, const std::string& b, const std::string& fuzz = "0") {
    const std::string out = Path("page_compare.out");
    rastertest::Run({"sh", "-c", "compare -fuzz " + fuzz + " -metric AE '" + a + "' '" + b + "' null: 2>&1"}, out);
    return ReadBytes(out);
}

std::string Info(const std::string& path) {
    const std::string out = Path("page_tiffinfo.out");
    rastertest::Run({"tiffinfo", path}, out);
    return ReadBytes(out);
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

using PageSave = int32_t (*)(OBJ_Object*, OBJ_Object*, OBJ_Object*, OBJ_Object*, void*, int32_t, int32_t, void*,
                             OBJ_Object**, OBJ_Object**, int32_t, int32_t*);

int32_t SavePage(PageSave save, Page& page, OBJ_Object* header, const std::string& path, int32_t format) {
    File f(path, FLR_CREATE);
    if (!f.h) return -99;
    return save(page.docwin, page.page, f.h, header, nullptr, format, 0, nullptr, nullptr, nullptr, -1, nullptr);
}

TEST(PilSavePage, MergedPageIsTheLayersMultiplied) {
    REQUIRE_TOOLS();
    const std::string a = Blobs("save_merge_a", kW, kH, 41), b = Blobs("save_merge_b", kW, kH, 42);
    const std::string ta = ToTiff(a, "save_merge_a"), tb = ToTiff(b, "save_merge_b");
    const std::string both = Path("save_merge_ab.pbm");
    ASSERT_EQ(rastertest::Run({"convert", a, b, "-compose", "Multiply", "-composite", both}), 0);
    // The second layer's ink shows in the composite.
    ASSERT_NE(Differing(a, both), "0");
    struct Entry {
        PageSave save;
        const char* name;
    } entries[] = {{PIL_MergeAndSave, "merge"}, {PIL_SaveRastAsViewed, "viewed"}};
    for (int layers = 1; layers <= 2; ++layers) {
        Page page(kW, kH);
        ASSERT_NE(page.Add(ta), nullptr);
        if (layers == 2) ASSERT_NE(page.Add(tb), nullptr);
        const std::string want = layers == 2 ? both : a;
        for (const Entry& e : entries)
            for (int32_t format : {5120 | 4, 768 | 3}) {
                SCOPED_TRACE(testing::Message() << layers << " layers, " << e.name << ", format " << format);
                const std::string out = Path("save_merge_" + std::to_string(layers) + e.name +
                                             std::to_string(format) + ".tif");
                ASSERT_EQ(SavePage(e.save, page, page.layers[0].header, out, format), 0);
                EXPECT_EQ(rastertest::Run({"tiffinfo", "-D", out}, Path("page_quiet.out")), 0);
                const std::string info = Info(out);
                EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
                EXPECT_NE(info.find("Image Width: 240 Image Length: 160"), std::string::npos) << info;
                EXPECT_EQ(Differing(out, want), "0");
            }
    }
}

TEST(PilSavePage, GreyPageSavesItsPicture) {
    REQUIRE_TOOLS();
    const std::string pgm = GreyPicture("save_grey", kW, kH);
    Page page(kW, kH);
    ASSERT_NE(page.Add(ToTiff(pgm, "save_grey")), nullptr);
    const std::string out = Path("save_grey_out.tif");
    ASSERT_EQ(SavePage(PIL_MergeAndSave, page, page.layers[0].header, out, 5120 | 11), 0);
    EXPECT_EQ(rastertest::Run({"tiffinfo", "-D", out}, Path("page_quiet.out")), 0);
    EXPECT_NE(Info(out).find("Bits/Sample: 8"), std::string::npos) << Info(out);
    // The render's luma may truncate a level below the grey it was given.
    EXPECT_EQ(Differing(out, pgm, "0.5%"), "0");
}

TEST(PilSavePage, LayersSavedAloneAreTheirSourcesAndChain) {
    REQUIRE_TOOLS();
    const std::string a = Blobs("save_layer_a", kW, kH, 51), b = Blobs("save_layer_b", kW, kH, 52);
    Page page(kW, kH);
    OBJ_Object* la = page.Add(ToTiff(a, "save_layer_a"));
    OBJ_Object* lb = page.Add(ToTiff(b, "save_layer_b"));
    ASSERT_TRUE(la && lb);
    for (int32_t format : {5120 | 4, 768 | 3, 5120 | 22}) {
        SCOPED_TRACE(format);
        const std::string out = Path("save_layer_" + std::to_string(format) + ".tif");
        {
            File f(out, FLR_CREATE);
            ASSERT_NE(f.h, nullptr);
            int32_t chain = 0;
            ASSERT_EQ(PIL_SaveRastLayer(la, f.h, page.layers[0].header, nullptr, format, 0, nullptr, nullptr, nullptr,
                                        0, &chain),
                      0);
            int32_t high = 0;
            FLR_Seek(f.h, 0, &high, FLR_SEEK_END);
            ASSERT_EQ(PIL_SaveRastLayer(lb, f.h, page.layers[1].header, nullptr, format, 0, nullptr, nullptr, nullptr,
                                        1, &chain),
                      0);
        }
        EXPECT_EQ(rastertest::Run({"tiffinfo", "-D", out}, Path("page_quiet.out")), 0);
        EXPECT_EQ(Count(Info(out), "TIFF Directory"), 2);
        EXPECT_EQ(Differing(out + "[0]", a), "0");
        EXPECT_EQ(Differing(out + "[1]", b), "0");
        EXPECT_NE(Differing(out + "[1]", a), "0");
    }
}

TEST(PilSavePage, WhatCannotBeSavedGivesFailure) {
    REQUIRE_TOOLS();
    Page page(kW, kH);
    OBJ_Object* layer = page.Add(ToTiff(Blobs("save_refuse", kW, kH, 61), "save_refuse"));
    ASSERT_NE(layer, nullptr);
    OBJ_Object* header = page.layers[0].header;
    const std::string out = Path("save_refuse.out");
    File f(out, FLR_CREATE);
    ASSERT_NE(f.h, nullptr);
    auto layerSave = [&](OBJ_Object* l) {
        return PIL_SaveRastLayer(l, f.h, header, nullptr, 5120 | 4, 0, nullptr, nullptr, nullptr, -1, nullptr);
    };
    EXPECT_EQ(layerSave(nullptr), -1);
    EXPECT_EQ(layerSave(page.page), -1);
    // A layer without a store is rendered through the active document window; there is none.
    const VXLPARAM store = ISL_GetProperty(layer, DOC_PROP_RASTER_DATA);
    ISL_SetProperty(layer, DOC_PROP_RASTER_DATA, 0);
    EXPECT_EQ(layerSave(layer), -1);
    ISL_SetProperty(layer, DOC_PROP_RASTER_DATA, store);
    EXPECT_EQ(PIL_MergeAndSave(nullptr, page.page, f.h, header, nullptr, 5120 | 4, 0, nullptr, nullptr, nullptr, -1,
                               nullptr),
              -1);
    EXPECT_EQ(PIL_MergeAndSave(page.docwin, nullptr, f.h, header, nullptr, 5120 | 4, 0, nullptr, nullptr, nullptr, -1,
                               nullptr),
              -1);
}

// A rendered page saved as BMP, bilevel and grey: ImageMagick reads the page's pixels.
TEST(PilSavePage, RenderedPageSavesAsBmp) {
    REQUIRE_TOOLS();
    const std::string pbm = Blobs("save_bmp", kW + 3, kH, 71), pgm = GreyPicture("save_bmp_grey", kW + 1, kH);
    for (const std::string& source : {pbm, pgm}) {
        SCOPED_TRACE(source);
        const bool grey = source == pgm;
        Page page(grey ? kW + 1 : kW + 3, kH);
        ASSERT_NE(page.Add(ToTiff(source, grey ? "save_bmp_grey" : "save_bmp")), nullptr);
        const std::string out = Path(grey ? "save_bmp_grey_out.bmp" : "save_bmp_out.bmp");
        ASSERT_EQ(SavePage(PIL_MergeAndSave, page, page.layers[0].header, out, 8448 | 9), 0);
        // BMP rows are padded to 32 pixels (bilevel) or 4 (grey) inside the file; the picture is
        // the page's own width.
        const std::string id = Path("save_bmp_identify.out");
        const std::string w = std::to_string(grey ? kW + 1 : kW + 3), h = std::to_string(kH);
        rastertest::Run({"identify", "-format", "%w %h", out}, id);
        EXPECT_EQ(ReadBytes(id), w + " " + h);
        const std::string shown = Path("save_bmp_page.png");
        ASSERT_EQ(rastertest::Run({"convert", out, shown}), 0);
        EXPECT_EQ(Differing(shown, source, grey ? "0.5%" : "0"), "0");
    }
}

} // namespace

namespace {

std::string PaletteBlocks(const std::string& name, int w, int h) {
    std::string data = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int k = (x / 30 + y / 20 * 8) % 24;
            data += char(k * 37 % 256), data += char(k * 91 % 256), data += char(k * 53 % 256);
        }
    const std::string ppm = Path(name + ".ppm");
    WriteBytes(ppm, data);
    return ppm;
}

// A page of a palette layer rendered and saved in 8 bits keeps its colours exactly, as a
// TIFF, a BMP and a PCX that ImageMagick reads.
TEST(PilSavePage, PalettePageSavesInEightBits) {
    REQUIRE_TOOLS();
    const std::string ppm = PaletteBlocks("save_palette", kW + 2, kH);
    Page page(kW + 2, kH);
    ASSERT_NE(page.Add(ToTiff(ppm, "save_palette", true)), nullptr);
    const struct {
        int32_t format;
        const char* ext;
        const char* depth;
    } cases[] = {{5120 | 11, "tif", "8"}, {8448 | 9, "bmp", "8"}, {3072 | 8, "pcx", "8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string out = Path(std::string("save_palette_out.") + c.ext);
        for (PageSave save : {PIL_MergeAndSave, PIL_SaveRastAsViewed}) {
            ASSERT_EQ(SavePage(save, page, page.layers[0].header, out, c.format), 0);
            const std::string id = Path("save_palette_identify.out");
            rastertest::Run({"identify", "-format", "%w %h %z %r", out}, id);
            const std::string said = ReadBytes(id);
            EXPECT_EQ(said.substr(0, said.find(' ', said.find(' ') + 1)), std::to_string(kW + 2) + " " + std::to_string(kH));
            EXPECT_NE(said.find("PseudoClass"), std::string::npos) << said;
            const std::string shown = Path("save_palette_shown.ppm");
            ASSERT_EQ(rastertest::Run({"convert", out, "-crop", std::to_string(kW + 2) + "x" + std::to_string(kH) + "+0+0",
                                       "+repage", shown}),
                      0);
            EXPECT_EQ(Differing(shown, ppm), "0");
        }
    }
}

} // namespace

namespace {

// The page's document window made the active one for a layer save: a frame window of its
// own, registered for it, until the scope ends.
class ActiveWindow {
public:
    explicit ActiveWindow(OBJ_Object* docwin) {
        os::window::RegisterClass("SaveFrame", nullptr);
        frame_ = os::window::CreateWindow("SaveFrame", "frame", 0, 0, {0, 0, 400, 300}, true);
        COM_SetFrameWnd(frame_);
        COM_RegisterHWnd(frame_, docwin);
    }
    ~ActiveWindow() {
        COM_UnregisterHWnd(frame_);
        COM_SetFrameWnd(0);
        os::window::DestroyWindow(frame_);
    }

private:
    os::window::HWND frame_ = 0;
};

// The caller's view description turns and scales what the page saves as, the window keeping
// its own view; a layer saved through a turning description into a format that cannot keep
// the turn is rendered so.
TEST(PilSavePage, ViewDescriptionTurnsAndScalesTheSavedPage) {
    REQUIRE_TOOLS();
    const std::string pbm = Blobs("save_view", kW, kH, 81);
    Page page(kW, kH);
    ASSERT_NE(page.Add(ToTiff(pbm, "save_view")), nullptr);
    MPL_Map* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(page.docwin, page.layers[0].layer, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    const MPL_Map keptMap = *map;
    const SEL_DSP keptDisplay = page.display;
    SEL_DSP view = page.display;
    view.rotation = 1;
    const std::string out = Path("save_view_out.tif");
    auto saved = [&](PageSave save, const SEL_DSP* description) {
        File f(out, FLR_CREATE);
        EXPECT_NE(f.h, nullptr);
        return save(page.docwin, page.page, f.h, page.layers[0].header, nullptr, 5120 | 4, 0,
                    const_cast<SEL_DSP*>(description), nullptr, nullptr, -1, nullptr);
    };
    for (PageSave save : {PIL_MergeAndSave, PIL_SaveRastAsViewed}) {
        ASSERT_EQ(saved(save, &view), 0);
        EXPECT_NE(Info(out).find("Image Width: 160 Image Length: 240"), std::string::npos) << Info(out);
        EXPECT_EQ(memcmp(map, &keptMap, sizeof keptMap), 0);
        EXPECT_EQ(page.display.rotation, keptDisplay.rotation);
        EXPECT_EQ(page.display.scale, keptDisplay.scale);
        // Without one the page saves as the window shows it.
        ASSERT_EQ(saved(save, nullptr), 0);
        EXPECT_EQ(Differing(out, pbm), "0");
    }
    // Half the scale: half the size each way.
    view.rotation = 0;
    view.scale = page.display.scale / 2;
    ASSERT_EQ(saved(PIL_MergeAndSave, &view), 0);
    EXPECT_NE(Info(out).find("Image Width: 120 Image Length: 80"), std::string::npos) << Info(out);
    view.scale = page.display.scale;
    view.rotation = 1;
    ActiveWindow active(page.docwin);
    ASSERT_EQ(COM_GetActiveDocwin(), page.docwin);
    const std::string bmp = Path("save_view_layer.bmp");
    for (int32_t format : {8448 | 9, 5120 | 4}) {
        SCOPED_TRACE(format);
        File f(format == (8448 | 9) ? bmp : out, FLR_CREATE);
        ASSERT_NE(f.h, nullptr);
        ASSERT_EQ(PIL_SaveRastLayer(page.layers[0].layer, f.h, page.layers[0].header, nullptr, format, 0, &view,
                                    nullptr, nullptr, -1, nullptr),
                  0);
    }
    const std::string size = Path("save_view_layer.out");
    rastertest::Run({"identify", "-format", "%w %h", bmp}, size);
    EXPECT_EQ(ReadBytes(size), "160 240");
    // TIFF keeps a turn in its header: the layer is copied as its store holds it.
    EXPECT_EQ(Differing(out, pbm), "0");
    EXPECT_EQ(memcmp(map, &keptMap, sizeof keptMap), 0);
}

// A layer rendered for its save is drawn alone: the layers after it stay out of the file and
// visible in the window.
TEST(PilSavePage, RenderedLayerSaveHidesTheOtherLayers) {
    REQUIRE_TOOLS();
    const std::string a = Blobs("save_alone_a", kW, kH, 91), b = Blobs("save_alone_b", kW, kH, 92);
    Page page(kW, kH);
    OBJ_Object* la = page.Add(ToTiff(a, "save_alone_a"));
    OBJ_Object* lb = page.Add(ToTiff(b, "save_alone_b"));
    ASSERT_TRUE(la && lb);
    ActiveWindow active(page.docwin);
    ASSERT_EQ(COM_GetActiveDocwin(), page.docwin);
    // A mirror flag that BMP cannot keep makes the layer save render its page.
    Header* h = HEL_Data(page.layers[0].header);
    ASSERT_NE(h, nullptr);
    const int32_t mirror = h->mirror;
    h->mirror = 1;
    ASSERT_EQ(HEL_TestAttrib(8448 | 9, 2), 0);
    const std::string out = Path("save_alone.bmp");
    {
        File f(out, FLR_CREATE);
        ASSERT_NE(f.h, nullptr);
        EXPECT_EQ(PIL_SaveRastLayer(la, f.h, page.layers[0].header, nullptr, 8448 | 9, 0, nullptr, nullptr, nullptr,
                                    -1, nullptr),
                  0);
        f.Close();
    }
    h->mirror = mirror;
    const std::string shown = Path("save_alone_shown.pbm");
    ASSERT_EQ(rastertest::Run({"convert", out, "-crop", std::to_string(kW) + "x" + std::to_string(kH) + "+0+0",
                               "+repage", shown}),
              0);
    EXPECT_EQ(Differing(shown, a), "0");
    EXPECT_EQ(ISL_GetViewProperty(page.docwin, lb, DOC_VIEW_VISIBLE), 1);
    EXPECT_EQ(ISL_GetViewProperty(page.docwin, la, DOC_VIEW_VISIBLE), 1);
}

} // namespace
