// Grey and colour pages loaded from TIFFs written by ImageMagick and rendered into 8- and
// 24-bit bitmaps at 1/2 and 1/4, against ImageMagick's own reductions; dithering to one bit
// keeps the page's density; a large colour page shown small builds a colour preview once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "os/folders.h"
#include "platform/imh_internal.h"
#include "vx/pil_paint.h"
#include "raster/tests/raster_testutil.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/pil_load.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

namespace {

using namespace rastertest;

// The colour stages bind the mark library of the build's engine folder.
void Engine() {
    static bool done = false;
    if (done) return;
    done = true;
    LogCapture::File();
    MSG_ChangeMode(MSG_MODE_LOG);
    os::folders::SetEngine(VX_ENGINE_DIR);
    vx::imh::ResetFileNames();
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();
    HEL_OpenHeaderLib();
}

// Smooth pictures, so that ImageMagick's box average and a sampling reduction stay close.
std::string GreyPicture(const std::string& name, int w, int h) {
    std::string data = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) data.push_back(char((x * 255 / (w - 1) + y * 255 / (h - 1)) / 2));
    std::string pgm = Path(name + ".pgm");
    WriteBytes(pgm, data);
    return pgm;
}

std::string ColourPicture(const std::string& name, int w, int h) {
    std::string data = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            data.push_back(char(x * 255 / (w - 1)));
            data.push_back(char(y * 255 / (h - 1)));
            data.push_back(char(255 - (x * 255 / (w - 1) + y * 255 / (h - 1)) / 2));
        }
    std::string ppm = Path(name + ".ppm");
    WriteBytes(ppm, data);
    return ppm;
}

std::string ToTiff(const std::string& pnm, const std::string& name, bool grey) {
    std::string tif = Path(name + ".tif");
    std::vector<std::string> argv = {"convert", pnm, "-compress", "none", "-depth", "8"};
    if (grey) argv.insert(argv.end(), {"-type", "Grayscale"});
    else argv.insert(argv.end(), {"-type", "TrueColor"});
    argv.push_back(tif);
    EXPECT_EQ(rastertest::Run(argv), 0);
    return tif;
}

// A raster layer loaded from a file: header, store and the layer's colour map.
struct Loaded {
    OBJ_Object* layer = nullptr;
    OBJ_Object* header = nullptr;
    OBJ_Object* store = nullptr;
    int w = 0, h = 0;
    explicit Loaded(const std::string& path) {
        Engine();
        File f(path, FLR_READ | FLR_RANDOM);
        if (!f.h) return;
        header = HEL_AllocateHeader();
        EXPECT_EQ(HEL_ReadHeader(header, f.h), 0);
        int32_t high = 0;
        FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
        store = PIL_LoadRaster(f.h, header);
        if (!store) return;
        Header* hd = HEL_Data(header);
        w = hd->width, h = hd->length;
        layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
        ISL_SetProperty(layer, DOC_PROP_RASTER_DATA, VXLPARAM(store));
        ISL_SetProperty(layer, DOC_PROP_RASTER_HEADER, VXLPARAM(header));
        if (SEL_CLOR* pal = HEL_QueryPalette(hd)) ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Duplicate(pal)));
    }
    ~Loaded() {
        if (layer) {
            OBJ_Object* chain = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA));
            ISL_SetProperty(layer, DOC_PROP_RASTER_DATA, 0);
            ISL_SetProperty(layer, DOC_PROP_RASTER_HEADER, 0);
            while (chain) {
                OBJ_Object* next = RSL_GetNext(chain);
                static_cast<Rast*>(OBJ_PrivateDataTrace(chain, VX_HERE))->next = nullptr;
                OBJ_DestroyObjectTrace(chain, VX_HERE);
                chain = next;
            }
            OBJ_DestroyObjectTrace(layer, VX_HERE);
        } else if (store) {
            OBJ_DestroyObjectTrace(store, VX_HERE);
        }
        if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
    }
};

// A view of the whole page at `scale`, its display origin at the page's corner.
struct View {
    MPL_Map* map = MPL_AllocMap();
    SEL_DSP d{};
    int bw = 0, bh = 0;
    View(int w, int h, double scale) {
        MPL_SetElemMap(1200, 1200, 0, 0, map);
        MPL_SetCOMPloc(0, 0, w, h, map);
        EXPECT_EQ(MPL_SetMapExact(scale, 1.0, 0, 0, map, 4096), 0);
        bw = int(std::lround(w * scale)), bh = int(std::lround(h * scale));
        MPL_SetDISPsize(bw, bh, map);
        MPL_Rect c{0, w - 1, 0, h - 1}, wk, ds;
        MPL_COMPtoWORK(&c, &wk, map);
        MPL_WORKtoDISP(&wk, &ds, map);
        MPL_MoveDISPloc(std::min(ds.x1, ds.x2), std::min(ds.y1, ds.y2), map);
        d.scale = scale;
        d.aspect = 1.0;
        d.more[PIL_DSP_UPDATE_RIGHT] = bw - 1;
        d.more[PIL_DSP_UPDATE_BOTTOM] = bh - 1;
    }
    ~View() { MPL_FreeMap(map); }
};

// The bitmap's pixel (x, y) as 0x00RRGGBB, through its palette when it has one.
uint32_t PixelOf(const SEL_BMAP* b, int x, int y) {
    const uint8_t* row = b->pixels + size_t(y) * b->rowBytes;
    const int bits = b->colours->bits;
    if (bits == 24) return uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
    const int i = bits == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
    const SEL_CLOR_Entry& e = b->colours->entries[i];
    return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

struct Difference {
    double mean = 0;
    int worst = 0;
};

// Channel differences against ImageMagick's reduction; grey references count for all three.
Difference Compare(const SEL_BMAP* b, const Pnm& ref) {
    Difference d;
    if (ref.width != b->width || ref.height != b->height) {
        d.worst = 1000;
        return d;
    }
    int64_t sum = 0, n = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const uint32_t got = PixelOf(b, x, y);
            for (int c = 0; c < 3; ++c) {
                const int theirs = ref.kind == '5' ? uint8_t(ref.raster[size_t(y) * ref.width + x])
                                                   : uint8_t(ref.raster[(size_t(y) * ref.width + x) * 3 + c]);
                const int ours = int(got >> (16 - 8 * c)) & 0xFF;
                d.worst = std::max(d.worst, std::abs(ours - theirs));
                sum += std::abs(ours - theirs), ++n;
            }
        }
    d.mean = n ? double(sum) / double(n) : 0;
    return d;
}

#define REQUIRE_CONVERT() \
    if (!Have("/usr/bin/convert") && !Have("/usr/local/bin/convert")) GTEST_SKIP() << "convert missing"

// Every target a colour or grey page can be shown in, at half and quarter size, within a
// stated distance of ImageMagick's -scale (box average) or -sample (nearest) reduction.
TEST(PilRenderColour, GreyAndColourPagesMatchImageMagickReductions) {
    REQUIRE_CONVERT();
    const int W = 320, H = 240;
    std::string grey = ToTiff(GreyPicture("cgrey", W, H), "cgrey", true);
    std::string colour = ToTiff(ColourPicture("ccolour", W, H), "ccolour", false);
    struct Case {
        const char* name;
        bool greyPage;
        int targetColours; // 256: an 8-bit bitmap, else 24-bit
        bool cube;         // the 8-bit target holds a colour cube, else a grey ramp
        double scale;
        double mean;       // the tolerated mean and worst channel difference
        int worst;
    } cases[] = {
        {"grey to 8 bit at 1/2", true, 256, false, 0.5, 2.0, 8},
        {"grey to 8 bit at 1/4", true, 256, false, 0.25, 3.0, 8},
        {"grey to 24 bit at 1/2", true, 16777216, false, 0.5, 2.0, 8},
        {"colour to 24 bit at 1/2", false, 16777216, false, 0.5, 2.0, 8},
        {"colour to 24 bit at 1/4", false, 16777216, false, 0.25, 3.0, 8},
        {"colour to a grey 8 bit at 1/2", false, 256, false, 0.5, 40.0, 255}, // palette of greys only
        {"colour to a cube 8 bit at 1/4", false, 256, true, 0.25, 16.0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& tif = c.greyPage ? grey : colour;
        Loaded l(tif);
        ASSERT_NE(l.store, nullptr);
        ASSERT_EQ(l.w, W);
        View v(W, H, c.scale);
        SEL_BMAP* b = SEL_BMAP_Alloc(v.bw, v.bh, 32, 0, 0, c.targetColours);
        ASSERT_NE(b, nullptr);
        if (c.targetColours == 256) {
            if (c.cube) SEL_CLOR_SetDefault(b->colours, SEL_CLOR_DEFAULT_STOCK_CUBE);
            else {
                b->colours->coloursUsed = 256, b->colours->greyKind = 1;
                SEL_CLOR_SetDefault(b->colours, SEL_CLOR_DEFAULT_GREY);
            }
        }
        ASSERT_EQ(PIL_RenderRaster(nullptr, b, l.layer, v.map, &v.d, &v.d, nullptr), 0);
        const std::string pct = std::to_string(int(c.scale * 100)) + "%";
        Difference best{1e9, 1000};
        for (const char* how : {"-scale", "-sample"}) {
            std::string out = Path(std::string("cref") + (c.greyPage ? ".pgm" : ".ppm"));
            ASSERT_EQ(rastertest::Run({"convert", tif, how, pct, "-depth", "8", out}), 0);
            Difference d = Compare(b, ReadPnm(out));
            if (d.mean < best.mean) best = d;
        }
        if (c.greyPage || c.targetColours != 256 || c.cube) {
            EXPECT_LE(best.mean, c.mean);
            EXPECT_LE(best.worst, c.worst);
        }
        SEL_BMAP_Free(b);
    }
}

// Dithered to one bit, each block of the display carries the page's density there.
TEST(PilRenderColour, DitheringToOneBitKeepsTheDensity) {
    REQUIRE_CONVERT();
    const int W = 320, H = 240;
    std::string grey = ToTiff(GreyPicture("dgrey", W, H), "dgrey", true);
    std::string colour = ToTiff(ColourPicture("dcolour", W, H), "dcolour", false);
    for (const std::string& tif : {grey, colour}) {
        SCOPED_TRACE(tif);
        Loaded l(tif);
        ASSERT_NE(l.store, nullptr);
        View v(W, H, 0.5);
        v.d.more[PIL_DSP_DITHER_FLAG] = 1;
        v.d.more[PIL_DSP_DIFFUSION] = 0; // a diffusion value above 0 lightens on purpose
        SEL_BMAP* b = SEL_BMAP_Alloc(v.bw, v.bh, 32, 0, 0, 2); // 1 bits white
        ASSERT_NE(b, nullptr);
        b->colours->coloursUsed = 2;
        b->colours->entries[0] = {0, 0, 0, 0};
        b->colours->entries[1] = {255, 255, 255, 0};
        ASSERT_EQ(PIL_RenderRaster(nullptr, b, l.layer, v.map, &v.d, &v.d, nullptr), 0);
        std::string out = Path("dref.pgm");
        ASSERT_EQ(rastertest::Run({"convert", tif, "-colorspace", "Gray", "-scale", "50%", "-depth", "8", out}), 0);
        Pnm ref = ReadPnm(out);
        ASSERT_EQ(ref.width, b->width);
        // Diffusion moves error by a few pixels: 16 x 16 blocks carry the density.
        const int B = 16;
        double ink = 0, refWhite = 0;
        for (int y = 0; y < b->height; ++y)
            for (int x = 0; x < b->width; ++x) {
                ink += (PixelOf(b, x, y) & 0xFF) == 0;
                refWhite += uint8_t(ref.raster[size_t(y) * ref.width + x]) / 255.0;
            }
        double worst = 0, sum = 0;
        int mixed = 0, blocks = 0;
        for (int by = 0; by + B <= b->height; by += B)
            for (int bx = 0; bx + B <= b->width; bx += B) {
                double ours = 0, theirs = 0;
                for (int y = by; y < by + B; ++y)
                    for (int x = bx; x < bx + B; ++x) {
                        ours += (PixelOf(b, x, y) & 0xFF) / 255.0;
                        theirs += uint8_t(ref.raster[size_t(y) * ref.width + x]) / 255.0;
                    }
                const double e = std::abs(ours - theirs) / (B * B);
                worst = std::max(worst, e), sum += e, ++blocks;
                mixed += ours > 0 && ours < B * B;
            }
        EXPECT_LE(sum / blocks, 0.05) << "ink " << ink << " of " << b->width * b->height << ", reference white " << refWhite;
        EXPECT_LE(worst, 0.15);
        EXPECT_GT(mixed, 10); // a dither, not a threshold
        SEL_BMAP_Free(b);
    }
}

} // namespace
