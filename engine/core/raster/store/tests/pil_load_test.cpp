// The raster layer load against files made by libtiff's tools, read back and compared with
// ImageMagick's and netpbm's decoding; demand loading, repair, cancel and memory.
#include <gtest/gtest.h>

#include <fstream>

#include "../../tests/raster_testutil.h"
#include "store_testutil.h"
#include "../../tests/stage_testutil.h"
#include "../../tests/fax_testutil.h"
#include "os/dialog.h"
#include "os/journal.h"
#include "os/folders.h"
#include "platform/imh_internal.h"
#include "platform/sel_progress.h"
#include "raster/store/pil_load_internal.h"
#include "raster/store/pil_load_shared.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/hel.h"
#include "vx/pil_load.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

using namespace rastertest;
using namespace storetest;

namespace {

// A bilevel page with diagonal strokes and blocks, as a PBM.
std::string Page(const std::string& name, int w, int h) {
    std::string pbm = Path(name + ".pbm");
    std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    int rb = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < rb; ++x) {
            uint8_t b = 0;
            for (int k = 0; k < 8; ++k) {
                int px = x * 8 + k;
                bool black = px < w && (((px + y) % 37 < 3) || ((px / 20 + y / 15) % 5 == 0) || (px * y) % 101 == 7);
                if (black) b |= uint8_t(0x80 >> k);
            }
            data.push_back(char(b));
        }
    WriteBytes(pbm, data);
    return pbm;
}

std::string Grey(const std::string& name, int w, int h) {
    std::string pgm = Path(name + ".pgm");
    std::string data = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) data.push_back(char((x * 3 + y * 7) & 0xFF));
    WriteBytes(pgm, data);
    return pgm;
}

// A TIFF of the picture written by ppm2tiff, then tiffcp with the options.
std::string Tiff(const std::string& pnm, const std::string& name, std::vector<std::string> options) {
    std::string base = Path(name + ".base.tif");
    std::string out = Path(name + ".tif");
    EXPECT_EQ(rastertest::Run({"ppm2tiff", "-c", "none", pnm, base}), 0);
    std::vector<std::string> argv = {"tiffcp"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(base);
    argv.push_back(out);
    EXPECT_EQ(rastertest::Run(argv), 0) << name;
    return out;
}

// ImageMagick's reading of a file as packed PBM rows (pad bits cleared) or PGM bytes.
Pnm Reference(const std::string& tif, bool grey) {
    std::string out = Path(grey ? "ref.pgm" : "ref.pbm");
    EXPECT_EQ(rastertest::Run({"convert", tif, std::string(grey ? "pgm:" : "pbm:") + out}), 0);
    return ReadPnm(out);
}

// What a tool prints.
std::string Output(const std::vector<std::string>& argv) {
    const std::string out = Path("tool.out");
    rastertest::Run(argv, out);
    return ReadBytes(out);
}

std::string CleanRows(const std::string& rows, int w) {
    int rb = (w + 7) / 8;
    std::string r = rows;
    if (w % 8)
        for (size_t i = size_t(rb - 1); i < r.size(); i += size_t(rb)) r[i] = char(uint8_t(r[i]) & uint8_t(0xFF << (8 - w % 8)));
    return r;
}

struct Header_ {
    OBJ_Object* obj = nullptr;
    ~Header_() { if (obj) OBJ_DestroyObjectTrace(obj, VX_HERE); }
    Header* h() const { return HEL_Data(obj); }
};

// The store's lines: packed 1-bit rows for bilevel stores, bytes for 8-bit ones.
std::string ReadAll(OBJ_Object* store, int32_t width, int32_t length, int32_t* form = nullptr,
                    RSL_Rect rect = {0, -1, 0, -1}, RSL_Rect* delivered = nullptr) {
    if (rect.lastPixel < 0) rect = {0, width - 1, 0, length - 1};
    int32_t f = 0, lines = 0, pixels = 0;
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenRSLRead(p, &f, &rect, &lines, &pixels, 0, store, nullptr);
    if (r == 0 && f == TRL_TBL) r = TRL_OpenTBLtoMSB(p, width);
    if (r == 0 && AddCollect(p, &out) == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    if (form) *form = f;
    if (delivered) *delivered = rect;
    std::string all;
    for (auto& m : out.messages) all += m;
    return all;
}

// Opens, reads the header and loads: the store (or NULL) and the header kept.
struct Loaded {
    Header_ header;
    OBJ_Object* store = nullptr;
    int32_t readResult = -1;
    ~Loaded() { if (store) OBJ_DestroyObjectTrace(store, VX_HERE); }
    Rast* r() const { return static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE)); }
};

void Load(Loaded& l, const std::string& path) {
    Engine();
    File f(path, FLR_READ | FLR_RANDOM);
    ASSERT_NE(f.h, nullptr);
    l.header.obj = HEL_AllocateHeader();
    l.readResult = HEL_ReadHeader(l.header.obj, f.h);
    ASSERT_EQ(l.readResult, 0) << path;
    int32_t high = 0;
    FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
    l.store = PIL_LoadRaster(f.h, l.header.obj);
}

#define REQUIRE_TOOLS()           \
    REQUIRE_PEER("/usr/bin/tiffcp");  \
    REQUIRE_PEER("/usr/bin/ppm2tiff"); \
    REQUIRE_PEER("/usr/bin/convert")

TEST(PilLoad, TiffcpFilesReadBackAsImageMagickReadsThem) {
    REQUIRE_TOOLS();
    std::string bw = Page("page", 301, 203);
    std::string grey = Grey("grey", 157, 90);
    struct Case {
        const char* name;
        bool grey;
        std::vector<std::string> options;
        int32_t dataType; // what the store keeps, -1 not checked
    } cases[] = {
        {"g4_one", false, {"-c", "g4", "-s", "-r", "100000"}, TRL_G4},
        {"g4_r64", false, {"-c", "g4", "-r", "64"}, TRL_G4STRIP},
        {"g4_r150", false, {"-c", "g4", "-r", "150"}, TRL_G4STRIP}, // read in pieces of 64 lines
        {"g4_r8", false, {"-c", "g4", "-r", "8"}, TRL_NTBL},
        {"g4_tiled", false, {"-c", "g4", "-t", "-w", "128", "-l", "128"}, TRL_G4STRIP},
        {"g4_lsb", false, {"-c", "g4", "-s", "-r", "100000", "-f", "lsb2msb"}, TRL_G4},
        {"g3_1d", false, {"-c", "g3", "-s", "-r", "100000"}, TRL_G3},
        {"g3_2d", false, {"-c", "g3:2d", "-s", "-r", "100000"}, TRL_G32D},
        {"raw1", false, {"-c", "none", "-s", "-r", "100000"}, TRL_NTBL},
        {"raw1_strips", false, {"-c", "none", "-r", "16"}, TRL_NTBL},
        {"raw8", true, {"-c", "none", "-s", "-r", "100000"}, TRL_CC1},
        {"packbits", false, {"-c", "packbits", "-s", "-r", "100000"}, TRL_NTBL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tif = Tiff(c.grey ? grey : bw, c.name, c.options);
        Pnm ref = Reference(tif, c.grey);
        Loaded l;
        Load(l, tif);
        ASSERT_NE(l.store, nullptr);
        if (c.dataType >= 0) EXPECT_EQ(l.r()->dataType, c.dataType);
        EXPECT_EQ(l.r()->kind, RSL_KIND_MEMORY);
        std::string got = ReadAll(l.store, ref.width, ref.height);
        if (c.grey) {
            EXPECT_TRUE(got == ref.raster) << got.size() << " vs " << ref.raster.size();
        } else {
            EXPECT_TRUE(CleanRows(got, ref.width) == CleanRows(ref.raster, ref.width)) << got.size() << " vs " << ref.raster.size();
        }
    }
}

std::string Colour(const std::string& name, int w, int h) {
    std::string ppm = Path(name + ".ppm");
    std::string data = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            data.push_back(char((x * 5 + y) & 0xFF));
            data.push_back(char((y * 3) & 0xFF));
            data.push_back(char(((x ^ y) * 7) & 0xFF));
        }
    WriteBytes(ppm, data);
    return ppm;
}

// A colour store's lines as interleaved RGB bytes.
std::string ReadRgb(OBJ_Object* store, int32_t width, int32_t length) {
    RSL_Rect rect{0, width - 1, 0, length - 1};
    int32_t f = 0, lines = 0, pixels = 0;
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenRSLRead(p, &f, &rect, &lines, &pixels, 0, store, nullptr);
    if (r == 0) r = f == TRL_PLANES ? TRL_OpenBitPlanestoRGB(p, pixels, 1) : -1; // red first
    if (r == 0 && AddCollect(p, &out) == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    std::string all;
    for (auto& m : out.messages) all += m;
    return all;
}

// LZW data (one strip, strips, the horizontal predictor) decodes as ImageMagick
// decodes it, bilevel, grey and colour.
TEST(PilLoad, LzwTiffsReadBackAsImageMagickReadsThem) {
    REQUIRE_TOOLS();
    std::string bw = Page("zpage", 301, 203);
    std::string grey = Grey("zgrey", 157, 90);
    std::string colour = Colour("zcolour", 123, 77);
    enum { Bits, Grey8, Rgb };
    struct Case {
        const char* name;
        int kind;
        std::vector<std::string> options;
    } cases[] = {
        {"lzw1", Bits, {"-c", "lzw", "-s", "-r", "100000"}},
        {"lzw1_strips", Bits, {"-c", "lzw", "-r", "16"}},
        {"lzw8", Grey8, {"-c", "lzw", "-s", "-r", "100000"}},
        {"lzw8_pred", Grey8, {"-c", "lzw:2", "-r", "10"}},
        {"lzw24", Rgb, {"-c", "lzw", "-s", "-r", "100000"}},
        {"lzw24_pred", Rgb, {"-c", "lzw:2", "-s", "-r", "100000"}},
        {"lzw24_strips7", Rgb, {"-c", "lzw", "-r", "7"}},
        {"lzw8_strips8", Grey8, {"-c", "lzw", "-r", "8"}},
        {"lzw24_strips8", Rgb, {"-c", "lzw", "-r", "8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tif = Tiff(c.kind == Bits ? bw : c.kind == Grey8 ? grey : colour, c.name, c.options);
        std::string out = Path(std::string("zref.") + (c.kind == Bits ? "pbm" : c.kind == Grey8 ? "pgm" : "ppm"));
        ASSERT_EQ(rastertest::Run({"convert", tif, std::string(c.kind == Bits ? "pbm:" : c.kind == Grey8 ? "pgm:" : "ppm:") + out}), 0);
        Pnm ref = ReadPnm(out);
        Loaded l;
        Load(l, tif);
        EXPECT_NE(l.store, nullptr);
        if (!l.store) continue;
        if (c.kind == Rgb) {
            std::string got = ReadRgb(l.store, ref.width, ref.height);
            EXPECT_TRUE(got == ref.raster) << got.size() << " vs " << ref.raster.size();
        } else if (c.kind == Grey8) {
            std::string got = ReadAll(l.store, ref.width, ref.height);
            EXPECT_TRUE(got == ref.raster) << got.size() << " vs " << ref.raster.size();
        } else {
            std::string got = ReadAll(l.store, ref.width, ref.height);
            EXPECT_TRUE(CleanRows(got, ref.width) == CleanRows(ref.raster, ref.width)) << got.size() << " vs " << ref.raster.size();
        }
    }
    // TIFF deflate is not among the TIFF compressions this engine reads: the header refuses it.
    std::string zip = Tiff(grey, "zip8", {"-c", "zip", "-s", "-r", "100000"});
    File f(zip, FLR_READ | FLR_RANDOM);
    Header_ h;
    h.obj = HEL_AllocateHeader();
    EXPECT_EQ(HEL_ReadHeader(h.obj, f.h), -2404);
}

// ImageMagick's 8-bit RGB TIFFs with an alpha sample load as their red, green and blue (the
// extra sample skipped, which an opaque one leaves as ImageMagick shows it); samples the load
// cannot read (16 bits, grey with alpha, alpha in codings that keep no pixel stride) are
// refused by the header, never loaded as noise.
TEST(PilLoad, TiffsWithAnExtraSampleLoadAsTheirColours) {
    REQUIRE_TOOLS();
    const std::string colour = Colour("xs_colour", 61, 19), grey = Grey("xs_grey", 61, 19);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool opaque;   // else the reference is the colour samples alone
    } cases[] = {
        {"none", {"-compress", "none"}, true},
        {"none_assoc", {"-compress", "none", "-define", "tiff:alpha=associated"}, true},
        {"lzw", {"-compress", "lzw"}, true},
        {"lzw_pred", {"-compress", "lzw", "-define", "tiff:predictor=2"}, true},
        {"none_half", {"-channel", "A", "-evaluate", "set", "50%", "+channel", "-compress", "none"}, false},
        {"lzw_strips", {"-compress", "lzw", "-define", "tiff:rows-per-strip=4"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tif = Path(std::string("xs_") + c.name + ".tif"), out = Path("xs_ref.ppm");
        std::vector<std::string> argv = {"convert", colour, "-alpha", "set"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {"-depth", "8", tif});
        ASSERT_EQ(rastertest::Run(argv), 0);
        ASSERT_NE(Output({"tiffinfo", tif}).find("Samples/Pixel: 4"), std::string::npos);
        if (c.opaque)
            ASSERT_EQ(rastertest::Run({"convert", tif, "ppm:" + out}), 0);
        else
            ASSERT_EQ(rastertest::Run({"convert", tif, "-alpha", "off", "ppm:" + out}), 0);
        const Pnm ref = ReadPnm(out);
        Loaded l;
        Load(l, tif);
        ASSERT_NE(l.store, nullptr);
        EXPECT_TRUE(ReadRgb(l.store, ref.width, ref.height) == ref.raster);
        // Left in the file, read on demand: the same colours.
        SystemScope scope;
        System()->demandLoadingFileSize = 0;
        Loaded demand;
        Load(demand, tif);
        ASSERT_NE(demand.store, nullptr);
        EXPECT_EQ(demand.r()->kind, RSL_KIND_FILE);
        EXPECT_TRUE(ReadRgb(demand.store, ref.width, ref.height) == ref.raster);
    }
    struct Refused {
        const char* name;
        std::string source;
        std::vector<std::string> options;
    } refused[] = {
        {"rgb16", colour, {"-depth", "16", "-compress", "none"}},
        {"grey16", grey, {"-depth", "16", "-compress", "none"}},
        {"rgba16", colour, {"-alpha", "set", "-depth", "16", "-compress", "none"}},
        {"grey_alpha", grey, {"-alpha", "set", "-depth", "8", "-compress", "none"}},
        {"rgba_packbits", colour, {"-alpha", "set", "-depth", "8", "-compress", "RLE"}},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const std::string tif = Path(std::string("xs_") + r.name + ".tif");
        std::vector<std::string> argv = {"convert", r.source};
        argv.insert(argv.end(), r.options.begin(), r.options.end());
        argv.push_back(tif);
        ASSERT_EQ(rastertest::Run(argv), 0);
        Engine();
        File f(tif, FLR_READ | FLR_RANDOM);
        Header_ h;
        h.obj = HEL_AllocateHeader();
        EXPECT_EQ(HEL_ReadHeader(h.obj, f.h), -2404) << Output({"tiffinfo", tif});
    }
    // ImageMagick's file of a PNG with alpha set (its coding is the PNG's if TIFF has it): the
    // colours, or the refusal of a coding the engine does not read.
    const std::string png = Path("xs.png"), tif = Path("xs_png.tif"), out = Path("xs_png.ppm");
    ASSERT_EQ(rastertest::Run({"convert", colour, png}), 0);
    ASSERT_EQ(rastertest::Run({"convert", png, "-alpha", "set", "-depth", "8", tif}), 0);
    ASSERT_EQ(rastertest::Run({"convert", tif, "ppm:" + out}), 0);
    const Pnm ref = ReadPnm(out);
    Engine();
    File f(tif, FLR_READ | FLR_RANDOM);
    Header_ h;
    h.obj = HEL_AllocateHeader();
    const int32_t read = HEL_ReadHeader(h.obj, f.h);
    if (read == 0) {
        Loaded l;
        Load(l, tif);
        ASSERT_NE(l.store, nullptr);
        EXPECT_TRUE(ReadRgb(l.store, ref.width, ref.height) == ref.raster);
    } else {
        EXPECT_EQ(read, -2404);
        EXPECT_EQ(Output({"tiffinfo", tif}).find("Compression Scheme: None"), std::string::npos);
    }
}

// ImageMagick's separated (CMYK) TIFFs, raw and LZW, in one strip and several: each pixel is
// the inks ImageMagick reads from the file, turned to red, green and blue by subtracting ink
// and black from white; inks the load cannot read are refused by the header.
TEST(PilLoad, CmykTiffsShowTheirInks) {
    REQUIRE_TOOLS();
    const std::string colour = Colour("cmyk_colour", 61, 19);
    struct Case {
        const char* name;
        std::vector<std::string> options;
    } cases[] = {
        {"none", {"-compress", "none"}},
        {"none_strips", {"-compress", "none", "-define", "tiff:rows-per-strip=4"}},
        {"lzw", {"-compress", "lzw"}},
        {"lzw_pred", {"-compress", "lzw", "-define", "tiff:predictor=2"}},
        {"lzw_strips", {"-compress", "lzw", "-define", "tiff:rows-per-strip=4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tif = Path(std::string("cmyk_") + c.name + ".tif"), inks = Path("cmyk_inks.raw");
        std::vector<std::string> argv = {"convert", colour, "-colorspace", "CMYK"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {"-depth", "8", tif});
        ASSERT_EQ(rastertest::Run(argv), 0);
        ASSERT_NE(Output({"tiffinfo", tif}).find("separated"), std::string::npos);
        ASSERT_EQ(rastertest::Run({"convert", tif, "-depth", "8", "cmyk:" + inks}), 0);
        std::ifstream in(inks, std::ios::binary);
        const std::string k((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(k.size(), size_t(61 * 19 * 4));
        std::string want;
        for (size_t i = 0; i < k.size(); i += 4)
            for (int ch = 0; ch < 3; ++ch)
                want.push_back(char(255 - std::min(255, uint8_t(k[i + ch]) + uint8_t(k[i + 3]))));
        Loaded l;
        Load(l, tif);
        ASSERT_NE(l.store, nullptr);
        EXPECT_TRUE(ReadRgb(l.store, 61, 19) == want);
        SystemScope scope;
        System()->demandLoadingFileSize = 0;
        Loaded demand;
        Load(demand, tif);
        ASSERT_NE(demand.store, nullptr);
        EXPECT_TRUE(ReadRgb(demand.store, 61, 19) == want);
    }
    const char* refused[][3] = {{"cmyk16", "-depth", "16"}, {"cmyk_packbits", "-compress", "RLE"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r[0]);
        const std::string tif = Path(std::string(r[0]) + ".tif");
        ASSERT_EQ(rastertest::Run({"convert", colour, "-colorspace", "CMYK", r[1], r[2], tif}), 0);
        Engine();
        File f(tif, FLR_READ | FLR_RANDOM);
        Header_ h;
        h.obj = HEL_AllocateHeader();
        EXPECT_EQ(HEL_ReadHeader(h.obj, f.h), -2404) << Output({"tiffinfo", tif});
    }
}

// Palettes of few colours, which ImageMagick writes with 4 bits a pixel, uncompressed,
// PackBits and LZW, on an odd width: every pixel's palette colour is ImageMagick's.
TEST(PilLoad, FourBitPaletteTiffsShowTheirColours) {
    REQUIRE_TOOLS();
    const int w = 61, h = 23;
    std::string ppm = Path("pal4.ppm");
    std::string data = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int k = (x / 5 + y / 4 * 3) % 7;
            data += char(k * 37), data += char(250 - k * 30), data += char(k * 11 + 5);
        }
    WriteBytes(ppm, data);
    for (const char* compress : {"none", "RLE", "LZW"}) {
        SCOPED_TRACE(compress);
        std::string tif = Path(std::string("pal4_") + compress + ".tif");
        ASSERT_EQ(rastertest::Run({"convert", ppm, "-compress", compress, "-type", "Palette", "-depth", "8", tif}), 0);
        std::string out = Path("pal4_ref.ppm");
        ASSERT_EQ(rastertest::Run({"convert", tif, "-depth", "8", "ppm:" + out}), 0);
        Pnm ref = ReadPnm(out);
        ASSERT_EQ(ref.raster.size(), size_t(w) * h * 3);
        Loaded l;
        Load(l, tif);
        ASSERT_NE(l.store, nullptr);
        int32_t form = 0;
        std::string indices = ReadAll(l.store, w, h, &form);
        EXPECT_EQ(form, TRL_8BIT);
        ASSERT_EQ(indices.size(), size_t(w) * h);
        const SEL_CLOR* c = l.header.h()->colours;
        ASSERT_NE(c, nullptr);
        int64_t wrong = 0;
        for (size_t i = 0; i < indices.size(); ++i) {
            const SEL_CLOR_Entry& e = c->entries[uint8_t(indices[i])];
            wrong += e.red != uint8_t(ref.raster[3 * i]) || e.green != uint8_t(ref.raster[3 * i + 1]) ||
                     e.blue != uint8_t(ref.raster[3 * i + 2]);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PilLoad, BuilderKeepsOneStripG4CodedAndDecodesOnAsk) {
    REQUIRE_TOOLS();
    std::string tif = Tiff(Page("page", 301, 203), "g4_builder", {"-c", "g4", "-s", "-r", "100000"});
    Engine();
    for (int32_t flags : {0, int32_t(PIL_BUILD_DECODE_TOO)}) {
        File f(tif, FLR_READ | FLR_RANDOM);
        Header_ h;
        h.obj = HEL_AllocateHeader();
        ASSERT_EQ(HEL_ReadHeader(h.obj, f.h), 0);
        int32_t high = 0;
        FLR_Seek(f.h, int32_t(h.h()->stripOffsets[0]), &high, FLR_SEEK_SET);
        PipeLine* p = ICL_OpenPipeLine();
        int32_t length = h.h()->length, width = h.h()->width;
        RSL_Rect rect{0, width - 1, 0, length - 1};
        OBJ_Object* store = nullptr;
        int32_t cancel = 0;
        int32_t form = pil_BuildLoadPipeline(f.h, h.obj, p, &rect, &length, &width, flags, &store, &cancel);
        EXPECT_EQ(form, flags ? TRL_TBL : 0);
        EXPECT_EQ(TRL_OpenDeadEnd(p), 0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE))->dataType, TRL_G4);
        OBJ_DestroyObjectTrace(store, VX_HERE);
    }
}

TEST(PilLoad, NegativeG4IsDecodedAndNegated) {
    REQUIRE_TOOLS();
    REQUIRE_PEER("/usr/bin/tiffset");
    std::string tif = Tiff(Page("page", 301, 203), "g4_negative", {"-c", "g4", "-s", "-r", "100000"});
    ASSERT_EQ(rastertest::Run({"tiffset", "-s", "262", "1", tif}), 0);
    Pnm ref = Reference(tif, false);
    Loaded l;
    Load(l, tif);
    ASSERT_NE(l.store, nullptr);
    EXPECT_EQ(l.r()->dataType, TRL_NTBL);
    EXPECT_TRUE(CleanRows(ReadAll(l.store, ref.width, ref.height), ref.width) == CleanRows(ref.raster, ref.width));
    // The lines are stored positive, and the header says so.
    EXPECT_EQ(l.header.h()->negative, 0);
    // Left in the file (one strip and several), the lines read on demand are negated too.
    std::string strips = Tiff(Page("page", 301, 203), "g4_negative_strips", {"-c", "g4", "-r", "16"});
    ASSERT_EQ(rastertest::Run({"tiffset", "-s", "262", "1", strips}), 0);
    for (const std::string& file : {tif, strips}) {
        SCOPED_TRACE(file);
        SystemScope scope;
        System()->optMode |= 0x2;
        System()->demandLoadingFileSize = 0;
        Loaded demand;
        Load(demand, file);
        ASSERT_NE(demand.store, nullptr);
        EXPECT_EQ(demand.r()->kind, RSL_KIND_FILE);
        EXPECT_TRUE(CleanRows(ReadAll(demand.store, ref.width, ref.height), ref.width) ==
                    CleanRows(ref.raster, ref.width));
    }
}

TEST(PilLoad, UnsupportedCompressionGivesTheUnsupportedCode) {
    Engine();
    std::string tif = Tiff(Page("page", 301, 203), "g4_unsupported", {"-c", "g4", "-s", "-r", "100000"});
    File f(tif, FLR_READ | FLR_RANDOM);
    Header_ h;
    h.obj = HEL_AllocateHeader();
    ASSERT_EQ(HEL_ReadHeader(h.obj, f.h), 0);
    h.h()->format = (h.h()->format & 0xFF00) | 26;
    int32_t high = 0;
    FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
    int16_t code = 0;
    EXPECT_EQ(PIL_RasterLoad(f.h, h.obj, nullptr, &code), nullptr);
    EXPECT_EQ(code, PIL_LOAD_UNSUPPORTED);
}

TEST(PilLoad, DemandLoadLeavesG4InTheFileAndReadsItOnDemand) {
    REQUIRE_TOOLS();
    SystemScope scope;
    // Noise codes large: well above the 1,000,000 bytes of the optimised mode's rule.
    std::string pbm = Path("noise.pbm");
    {
        int w = 2400, hgt = 2400;
        std::string data = "P4\n2400 2400\n";
        uint32_t seed = 12345;
        for (int i = 0; i < w / 8 * hgt; ++i) {
            seed = seed * 1103515245u + 12345u;
            data.push_back(char(seed >> 24));
        }
        WriteBytes(pbm, data);
    }
    std::string tif = Tiff(pbm, "g4_big", {"-c", "g4", "-s", "-r", "100000"});
    ASSERT_GT(ReadBytes(tif).size(), 1000000u);
    System()->optMode |= 0x2;
    System()->demandLoadingFileSize = 100;
    Loaded l;
    Load(l, tif);
    ASSERT_NE(l.store, nullptr);
    EXPECT_EQ(l.r()->kind, RSL_KIND_FILE);
    EXPECT_EQ(l.r()->dataType, TRL_G4);
    EXPECT_EQ(l.r()->slots[0].first, nullptr); // nothing of the image was read into it
    // The file renamed away and replaced: the store still reads what it was loaded from.
    std::string moved = Path("g4_big_moved.tif");
    ASSERT_EQ(rename(tif.c_str(), moved.c_str()), 0);
    WriteBytes(tif, "not an image");
    Pnm ref = Reference(moved, false);
    EXPECT_TRUE(CleanRows(ReadAll(l.store, ref.width, ref.height), ref.width) == CleanRows(ref.raster, ref.width));
    // Without the optimised mode and below the size setting it loads into memory.
    System()->optMode &= ~0x2;
    Loaded m;
    Load(m, moved);
    ASSERT_NE(m.store, nullptr);
    EXPECT_EQ(m.r()->kind, RSL_KIND_MEMORY);
}

TEST(PilLoad, UncompressedAboveTheSizeSettingShowsRegionsLikePamcut) {
    REQUIRE_TOOLS();
    REQUIRE_PEER("/usr/bin/pamcut");
    SystemScope scope;
    std::string grey = Grey("grey_big", 640, 480);
    std::string tif = Tiff(grey, "raw8_demand", {"-c", "none", "-s", "-r", "100000"});
    System()->demandLoadingFileSize = 0;
    Loaded l;
    Load(l, tif);
    ASSERT_NE(l.store, nullptr);
    EXPECT_EQ(l.r()->kind, RSL_KIND_FILE);
    EXPECT_EQ(l.r()->dataType, TRL_FILERAW);
    struct Region { int x, y, w, h; } regions[] = {{0, 0, 640, 480}, {100, 50, 200, 120}, {600, 400, 40, 80}};
    for (const Region& g : regions) {
        SCOPED_TRACE(g.x);
        // The reader may start above the asked line (it says where): compare from there.
        RSL_Rect from{};
        std::string got = ReadAll(l.store, 640, 480, nullptr, {g.x, g.x + g.w - 1, g.y, g.y + g.h - 1}, &from);
        ASSERT_LE(from.firstLine, g.y);
        int lines = int(got.size()) / g.w;
        ASSERT_GE(from.firstLine + lines, g.y + g.h);
        std::string cut = Path("cut.pgm");
        ASSERT_EQ(rastertest::Run({"pamcut", "-left", std::to_string(g.x), "-top", std::to_string(from.firstLine),
                                   "-width", std::to_string(g.w), "-height", std::to_string(lines), grey}, cut), 0);
        Pnm ref = ReadPnm(cut);
        EXPECT_TRUE(got == ref.raster) << got.size() << " vs " << ref.raster.size();
    }
}

TEST(PilLoad, FourBitRawIsRefusedByTheFileStoreAndLoadsInFull) {
    REQUIRE_TOOLS();
    SystemScope scope;
    std::string tif = Path("raw4.tif");
    ASSERT_EQ(rastertest::Run({"convert", Grey("grey4", 120, 60), "-depth", "4", "-compress", "none", tif}), 0);
    System()->demandLoadingFileSize = 0;
    Loaded l;
    Load(l, tif);
    ASSERT_NE(l.store, nullptr);
    EXPECT_EQ(l.r()->kind, RSL_KIND_MEMORY);
    EXPECT_EQ(int32_t(ReadAll(l.store, 120, 60).size()), 120 * 60);
}

// The strips of a TIFF rewritten behind a directory at the front, so a cut file keeps its
// header: little-endian, 1 bit, the given compression and rows per strip.
std::string FrontDirectory(const std::string& tif, const std::string& out) {
    Engine();
    Header_ h;
    File f(tif, FLR_READ | FLR_RANDOM);
    h.obj = HEL_AllocateHeader();
    EXPECT_EQ(HEL_ReadHeader(h.obj, f.h), 0);
    std::string bytes = ReadBytes(tif);
    const Header* x = h.h();
    const uint32_t n = x->stripCount;
    auto u16 = [](std::string& s, uint32_t v) { s.push_back(char(v)); s.push_back(char(v >> 8)); };
    auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF); u16(s, v >> 16); };
    const int entries = 9;
    const uint32_t dirAt = 8, tablesAt = dirAt + 2 + entries * 12 + 4, dataAt = tablesAt + (n > 1 ? 8 * n : 0);
    std::string o = "II*";
    o.push_back(0);
    u32(o, dirAt);
    u16(o, entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(o, tag); u16(o, type); u32(o, count);
        if (type == 3 && count == 1) { u16(o, value); u16(o, 0); } else u32(o, value);
    };
    entry(256, 4, 1, uint32_t(x->imageWidth));
    entry(257, 4, 1, uint32_t(x->imageLength));
    entry(258, 3, 1, 1);
    entry(259, 3, 1, 4);
    entry(262, 3, 1, 0);
    entry(273, 4, n, n == 1 ? dataAt : tablesAt);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, x->tileLength);
    entry(279, 4, n, n == 1 ? x->stripByteCounts[0] : tablesAt + 4 * n);
    u32(o, 0);
    std::string data;
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < n; ++i) {
        offsets.push_back(dataAt + uint32_t(data.size()));
        data += bytes.substr(x->stripOffsets[i], x->stripByteCounts[i]);
    }
    if (n > 1) {
        for (uint32_t v : offsets) u32(o, v);
        for (uint32_t i = 0; i < n; ++i) u32(o, x->stripByteCounts[i]);
    }
    o += data;
    WriteBytes(out, o);
    return out;
}

// Repair: a cut one-strip G4 asks; a declined question gives NULL, consent keeps the rows
// that decode. A cut striped G4 is reloaded with its strips decoded, unasked.
TEST(PilLoad, CutFilesAskAndKeepTheRowsThatDecode) {
    REQUIRE_TOOLS();
    REQUIRE_PEER("/usr/bin/truncate");
    std::string pbm = Page("page_tall", 301, 400);
    Pnm full = ReadPnm(pbm);
    const std::string ref = CleanRows(full.raster, full.width);
    const size_t rb = size_t(full.width + 7) / 8;
    // To 60% of its size (GNU truncate reads a trailing % as rounding, so the size is given).
    auto cut = [](const std::string& file) {
        return rastertest::Run({"truncate", "-s", std::to_string(ReadBytes(file).size() * 6 / 10), file});
    };
    auto goodRows = [&](const std::string& got) {
        size_t good = 0;
        while ((good + 1) * rb <= got.size() && got.compare(good * rb, rb, ref, good * rb, rb) == 0) ++good;
        return good;
    };
    std::string one = FrontDirectory(Tiff(pbm, "g4_cut_src", {"-c", "g4", "-s", "-r", "100000"}), Path("g4_cut.tif"));
    ASSERT_EQ(cut(one), 0);
    MSG_ChangeMode(MSG_MODE_LOG | MSG_MODE_SHOW);
    os::dialog::ClearAnswers();
    os::dialog::QueueAnswer(os::dialog::IDNO);
    {
        Loaded l;
        Load(l, one);
        EXPECT_EQ(l.store, nullptr);
    }
    MSG_ChangeMode(MSG_MODE_LOG | MSG_MODE_SHOW);
    os::dialog::QueueAnswer(os::dialog::IDYES);
    {
        Loaded l;
        Load(l, one);
        ASSERT_NE(l.store, nullptr);
        size_t good = goodRows(CleanRows(ReadAll(l.store, full.width, full.height), full.width));
        EXPECT_GT(good, size_t(full.height) * 4 / 10);
        EXPECT_LT(good, size_t(full.height));
    }
    // No question for the striped file: a queued No stays unread.
    std::string striped = FrontDirectory(Tiff(pbm, "g4_cut_strips_src", {"-c", "g4", "-r", "64"}), Path("g4_cut_strips.tif"));
    ASSERT_EQ(cut(striped), 0);
    MSG_ChangeMode(MSG_MODE_LOG | MSG_MODE_SHOW);
    os::dialog::ClearAnswers();
    os::dialog::QueueAnswer(os::dialog::IDNO);
    {
        Loaded l;
        Load(l, striped);
        ASSERT_NE(l.store, nullptr);
        EXPECT_EQ(l.r()->dataType, TRL_NTBL);
        size_t good = goodRows(CleanRows(ReadAll(l.store, full.width, full.height), full.width));
        EXPECT_GE(good, size_t(128));
    }
    // The same strips marked min-is-black: the retry negates them as the first try did.
    {
        const std::string negative =
            FrontDirectory(Tiff(pbm, "g4_cut_negative_src", {"-c", "g4", "-r", "64"}), Path("g4_cut_negative.tif"));
        // Photometric, the fifth entry of the front directory: 1.
        std::string bytes = ReadBytes(negative);
        ASSERT_EQ(uint8_t(bytes[8 + 2 + 4 * 12]), 262 & 0xFF);
        bytes[8 + 2 + 4 * 12 + 8] = 1;
        WriteBytes(negative, bytes);
        ASSERT_EQ(cut(negative), 0);
        std::string inverted = full.raster;
        for (char& c : inverted) c = char(~uint8_t(c));
        inverted = CleanRows(inverted, full.width);
        Loaded l;
        Load(l, negative);
        ASSERT_NE(l.store, nullptr);
        const std::string got = CleanRows(ReadAll(l.store, full.width, full.height), full.width);
        size_t good = 0;
        while ((good + 1) * rb <= got.size() && got.compare(good * rb, rb, inverted, good * rb, rb) == 0) ++good;
        EXPECT_GE(good, size_t(128));
        EXPECT_EQ(l.header.h()->negative, 0);
    }
    MSG_ChangeMode(MSG_MODE_LOG);
    os::dialog::ClearAnswers();
}

// Damage inside a one-strip G4 that the load keeps coded is met by the page's one decoding,
// its first read: the load asks nothing (a queued No stays unread) and the read keeps the
// rows that decode, as the tolerant reload would.
TEST(PilLoad, DamageInsideACodedStripIsMetByTheFirstRead) {
    REQUIRE_TOOLS();
    std::string pbm = Page("page_damaged", 301, 400);
    Pnm full = ReadPnm(pbm);
    const std::string ref = CleanRows(full.raster, full.width);
    const size_t rb = size_t(full.width + 7) / 8;
    std::string tif = Tiff(pbm, "g4_damaged_src", {"-c", "g4", "-s", "-r", "100000"});
    Engine();
    uint32_t at = 0, count = 0;
    {
        Header_ probe;
        File f(tif, FLR_READ | FLR_RANDOM);
        probe.obj = HEL_AllocateHeader();
        ASSERT_EQ(HEL_ReadHeader(probe.obj, f.h), 0);
        at = probe.h()->stripOffsets[0];
        count = probe.h()->stripByteCounts[0];
    }
    // The strip's last 40% become zeros, which no T.6 decoder takes for lines.
    std::string bytes = ReadBytes(tif);
    for (uint32_t i = at + count * 6 / 10; i < at + count; ++i) bytes[i] = char(0x00);
    const std::string damaged = Path("g4_damaged.tif");
    WriteBytes(damaged, bytes);
    MSG_ChangeMode(MSG_MODE_LOG | MSG_MODE_SHOW);
    os::dialog::ClearAnswers();
    os::dialog::QueueAnswer(os::dialog::IDNO);
    {
        Loaded l;
        Load(l, damaged);
        ASSERT_NE(l.store, nullptr);
        EXPECT_EQ(l.r()->dataType, TRL_G4);
        const std::string got = CleanRows(ReadAll(l.store, full.width, full.height), full.width);
        size_t good = 0;
        while ((good + 1) * rb <= got.size() && got.compare(good * rb, rb, ref, good * rb, rb) == 0) ++good;
        EXPECT_GT(good, size_t(full.height) * 4 / 10);
        EXPECT_LT(good, size_t(full.height));
    }
    MSG_ChangeMode(MSG_MODE_LOG);
    os::dialog::ClearAnswers();
}

TEST(PilLoad, ACancelGivesNoStore) {
    REQUIRE_TOOLS();
    std::string tif = Tiff(Page("page", 301, 203), "raw1_cancel", {"-c", "none", "-r", "16"});
    Engine();
    SEL_UPDATE_Box* box = SEL_UPDATE_Start(301, "outer", 1, 0, 0);
    ASSERT_NE(box, nullptr);
    vx::update::PressCancel();
    Loaded l;
    Load(l, tif);
    EXPECT_EQ(l.store, nullptr);
    SEL_UPDATE_End(box);
}

// A few coded bytes under a header claiming hundreds of millions of lines: the load sees
// that the bytes cannot hold the lines (a fax line takes at least a bit) without decoding
// white lines to the claimed length. A claim some thousands of times what the bytes could
// code is no cut file: declined or consented, no repair is asked for, allocated or filled,
// and the load's failure is shown.
TEST(PilLoad, HugeClaimedLengthOverFewG4BytesFailsAtTheData) {
    Engine();
    const int32_t claimed = 200000000;
    // Two white T.6 lines, then zeros where the rest should be.
    const std::string tif = Path("g4_claims_long.tif");
    WriteBytes(tif, MinimalTiff(8, claimed, 4, 1, claimed, {std::string("\xC0\x00\x00\x00", 4)}));
    vx::pil::SetMemAvailable(int64_t(1) << 30);
    for (const int answer : {os::dialog::IDNO, os::dialog::IDYES}) {
        SCOPED_TRACE(answer == os::dialog::IDNO ? "declined" : "consented");
        MSG_ChangeMode(MSG_MODE_LOG | MSG_MODE_SHOW);
        os::dialog::ClearAnswers();
        os::dialog::QueueAnswer(answer);
        os::journal::Clear();
        {
            Loaded l;
            Load(l, tif);
            EXPECT_EQ(l.store, nullptr);
        }
        const auto boxes = os::journal::Of("messagebox");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("Failed trying to load the image."), std::string::npos) << boxes[0].text;
    }
    MSG_ChangeMode(MSG_MODE_LOG);
    os::dialog::ClearAnswers();
    vx::pil::SetMemAvailable(-1);
}

// A cut file left in its file to be read on demand is checked as the whole load checks it:
// one strip asks, and a declined question gives no store; strips are decoded unasked, as
// far as they go, into memory. Whole, both stay in their files.
TEST(PilLoad, CutFilesReadOnDemandAreCheckedWhenTheyLoad) {
    REQUIRE_TOOLS();
    REQUIRE_PEER("/usr/bin/truncate");
    std::string pbm = Page("page_demand_cut", 301, 400);
    SystemScope scope;
    System()->demandLoadingFileSize = 0;
    for (const bool striped : {false, true}) {
        SCOPED_TRACE(striped ? "strips" : "one strip");
        const std::string name = striped ? "g4_demand_strips" : "g4_demand";
        const std::vector<std::string> options =
            striped ? std::vector<std::string>{"-c", "g4", "-r", "64"} : std::vector<std::string>{"-c", "g4", "-s", "-r", "100000"};
        const std::string tif = FrontDirectory(Tiff(pbm, name + "_src", options), Path(name + ".tif"));
        {
            Loaded whole;
            Load(whole, tif);
            ASSERT_NE(whole.store, nullptr);
            EXPECT_EQ(whole.r()->kind, RSL_KIND_FILE);
        }
        ASSERT_EQ(rastertest::Run({"truncate", "-s", std::to_string(ReadBytes(tif).size() * 6 / 10), tif}), 0);
        MSG_ChangeMode(MSG_MODE_LOG | MSG_MODE_SHOW);
        os::dialog::ClearAnswers();
        os::dialog::QueueAnswer(os::dialog::IDNO);
        os::journal::Clear();
        {
            Loaded l;
            Load(l, tif);
            if (striped) {
                ASSERT_NE(l.store, nullptr);
                EXPECT_NE(l.r()->kind, RSL_KIND_FILE);
            } else {
                EXPECT_EQ(l.store, nullptr);
            }
        }
        EXPECT_EQ(os::journal::Of("messagebox").empty(), striped);
        MSG_ChangeMode(MSG_MODE_LOG);
        os::dialog::ClearAnswers();
    }
}

// The repair loads fill every line the header claims, so the memory rule holds for them
// as for the first load: a cut file too large for the memory there gives nothing, asked or not.
TEST(PilLoad, RepairLoadsKeepTheMemoryRule) {
    REQUIRE_TOOLS();
    REQUIRE_PEER("/usr/bin/truncate");
    std::string pbm = Page("page_repair_memory", 301, 400);
    std::string striped =
        FrontDirectory(Tiff(pbm, "g4_cut_memory_src", {"-c", "g4", "-r", "64"}), Path("g4_cut_memory.tif"));
    ASSERT_EQ(rastertest::Run({"truncate", "-s", std::to_string(ReadBytes(striped).size() * 6 / 10), striped}), 0);
    MSG_ChangeMode(MSG_MODE_LOG | MSG_MODE_SHOW);
    for (const bool enough : {false, true}) {
        SCOPED_TRACE(enough ? "memory enough" : "memory short");
        os::dialog::ClearAnswers();
        os::dialog::QueueAnswer(os::dialog::IDYES);
        vx::pil::SetMemAvailable(enough ? -1 : 301 * 400 / 8 - 1);
        Loaded l;
        Load(l, striped);
        EXPECT_EQ(l.store != nullptr, enough);
    }
    vx::pil::SetMemAvailable(-1);
    MSG_ChangeMode(MSG_MODE_LOG);
    os::dialog::ClearAnswers();
}

// The check a direct call makes: a header longer than the memory there is loads nothing.
TEST(PilLoad, RasterLoadRefusesWhatMemoryCannotHold) {
    REQUIRE_TOOLS();
    std::string tif = Tiff(Page("page", 301, 203), "raw1_memory", {"-c", "none", "-s", "-r", "100000"});
    Engine();
    File f(tif, FLR_READ | FLR_RANDOM);
    Header_ h;
    h.obj = HEL_AllocateHeader();
    ASSERT_EQ(HEL_ReadHeader(h.obj, f.h), 0);
    vx::pil::SetMemAvailable(301 * 203 / 8 - 1);
    int32_t high = 0;
    FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
    EXPECT_EQ(PIL_RasterLoad(f.h, h.obj, nullptr, nullptr), nullptr);
    vx::pil::SetMemAvailable(-1);
    FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
    OBJ_Object* s = PIL_RasterLoad(f.h, h.obj, nullptr, nullptr);
    EXPECT_NE(s, nullptr);
    if (s) OBJ_DestroyObjectTrace(s, VX_HERE);
}

} // namespace

namespace {

// The golang x/image TIFFs (Debian's golang-golang-x-image-dev) against ImageMagick.
TEST(PilLoad, GolangImageTiffsReadBackAsImageMagickReadsThem) {
    const std::string dir = "/usr/share/gocode/src/golang.org/x/image/testdata/";
    if (access((dir + "bw-gopher_ccittGroup4.tiff").c_str(), R_OK) != 0) GTEST_SKIP() << "golang x/image data missing";
    REQUIRE_PEER("/usr/bin/convert");
    for (const char* name : {"bw-gopher_ccittGroup3.tiff", "bw-gopher_ccittGroup4.tiff", "bw-packbits.tiff",
                             "bw-uncompressed.tiff"}) {
        SCOPED_TRACE(name);
        Pnm ref = Reference(dir + name, false);
        Loaded l;
        Load(l, dir + name);
        ASSERT_NE(l.store, nullptr);
        EXPECT_TRUE(CleanRows(ReadAll(l.store, ref.width, ref.height), ref.width) == CleanRows(ref.raster, ref.width));
    }
}

} // namespace

namespace {

// The save check knows the file by device and inode: the same file under its name answers
// -1, another file renamed over that name answers 0.
TEST(PilLoad, SaveCheckComparesFileIdentity) {
    REQUIRE_TOOLS();
    SystemScope scope;
    std::string tif = Tiff(Grey("grey_check", 64, 40), "raw8_check", {"-c", "none", "-s", "-r", "100000"});
    System()->demandLoadingFileSize = 0;
    Loaded l;
    Load(l, tif);
    ASSERT_NE(l.store, nullptr);
    ASSERT_EQ(l.r()->kind, RSL_KIND_FILE);
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_ON_FILE, 0, DOC_LAYER_RASTER, 0);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(ISL_SetProperty(layer, DOC_PROP_RASTER_DATA, VXLPARAM(l.store)), 0);
    l.store = nullptr; // the layer holds it now
    {
        File same(tif, FLR_READ);
        EXPECT_EQ(PIL_DemandLoadSaveCheck(layer, same.h), -1);
    }
    std::string other = Path("other_check.tif");
    WriteBytes(other, ReadBytes(tif));
    {
        File f(other, FLR_READ);
        EXPECT_EQ(PIL_DemandLoadSaveCheck(layer, f.h), 0);
    }
    ASSERT_EQ(rename(other.c_str(), tif.c_str()), 0);
    {
        File replaced(tif, FLR_READ);
        EXPECT_EQ(PIL_DemandLoadSaveCheck(layer, replaced.h), 0);
    }
    OBJ_DestroyObjectTrace(layer, VX_HERE);
}

} // namespace

namespace {

// The File setting decides a TIFF's negative flag: 3 inverts it, so the page loads negated.
TEST(PilLoad, PhotometricSettingInvertsATiff) {
    REQUIRE_TOOLS();
    auto* fs = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    ASSERT_NE(fs, nullptr);
    const int32_t saved = fs->tiffPhotometricInterpretation;
    std::string tif = Tiff(Page("page", 301, 203), "g4_photometric", {"-c", "g4", "-s", "-r", "100000"});
    Pnm ref = Reference(tif, false);
    std::string inverted = ref.raster;
    for (char& c : inverted) c = char(~uint8_t(c));
    fs->tiffPhotometricInterpretation = 3;
    Loaded l;
    Load(l, tif);
    fs->tiffPhotometricInterpretation = saved;
    ASSERT_NE(l.store, nullptr);
    EXPECT_EQ(l.r()->dataType, TRL_NTBL);
    EXPECT_TRUE(CleanRows(ReadAll(l.store, ref.width, ref.height), ref.width) == CleanRows(inverted, ref.width));
}

} // namespace
