// A bilevel page loaded from a TIFF and saved through the raster save as GIF and PNG: our
// header with the encoders' data reads in giftopnm and pngtopnm as the page. GIFs of every
// root code size load through the raster load as giftopnm reads them (two colours as a
// bilevel page, which saves again as the picture). Grey, palette and RGB
// pages save as PNG files that pngcheck passes and the peers read as the source.
#include "bitmap_testutil.h"

#include "vx/pil.h"
#include "vx/pil_load.h"

using namespace bmptest;

namespace {

TEST(PaletteSave, BilevelPageSavesAsGif) {
    for (const char* t : {"convert", "giftopnm", "ppmtoppm"})
        if (!Have(t)) GTEST_SKIP() << t << " missing";
    OpenLib();
    const std::string d = TempDir("palsave");
    Shell(markkit::Python() + "text " + d + "/t.pbm 203 61");
    Shell("convert " + d + "/t.pbm -compress Group4 " + d + "/t.tif");
    FLR_FileSpec s = markkit::SpecOf(d + "/t.tif");
    OBJ_Object* in = nullptr;
    ASSERT_EQ(FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &in), 0);
    OBJ_Object* header = HEL_AllocateHeader();
    ASSERT_EQ(HEL_ReadHeader(header, in), 0);
    int32_t high = 0;
    FLR_Seek(in, 0, &high, FLR_SEEK_SET);
    OBJ_Object* store = PIL_LoadRaster(in, header);
    ASSERT_NE(store, nullptr);
    const Bytes want = Shell("ppmtoppm < " + d + "/t.pbm");
    struct Case {
        const char* name;
        int32_t format;
        std::string decode;
    } cases[] = {{"t.gif", 15360 | 33, "giftopnm"}, {"t.png", 13312 | 46, "pngtopnm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = d + "/" + c.name;
        FLR_FileSpec o = markkit::SpecOf(path);
        OBJ_Object* out = nullptr;
        ASSERT_EQ(FLR_OpenFile(&o, FLR_CREATE, &out), 0);
        EXPECT_EQ(PIL_SaveRast(store, out, header, nullptr, c.format, 0, nullptr, nullptr, nullptr, -1, nullptr), 0);
        FLR_Close(out);
        int status = -1;
        const Bytes got = Shell(c.decode + " " + path + " 2>/dev/null | ppmtoppm", &status);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        EXPECT_EQ(status, 0);
        if (c.format == (13312 | 46) && Have("pngcheck")) {
            const Bytes check = Shell("pngcheck -v " + path + " 2>&1", &status);
            EXPECT_EQ(status, 0) << check;
        }
    }
    OBJ_DestroyObjectTrace(store, VX_HERE);
    OBJ_DestroyObjectTrace(header, VX_HERE);
    FLR_Close(in);
    std::filesystem::remove_all(d);
}

// A file loaded through the header library and the raster load, saved through the raster
// save into `path`; the save's result.
int32_t LoadAndSave(const std::string& from, const std::string& path, int32_t format) {
    FLR_FileSpec s = markkit::SpecOf(from);
    OBJ_Object* in = nullptr;
    if (FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &in) != 0) return -100;
    OBJ_Object* header = HEL_AllocateHeader();
    int32_t r = HEL_ReadHeader(header, in);
    int32_t high = 0;
    FLR_Seek(in, 0, &high, FLR_SEEK_SET);
    OBJ_Object* store = r == 0 ? PIL_LoadRaster(in, header) : nullptr;
    if (r == 0 && !store) r = -101;
    if (store) {
        FLR_FileSpec o = markkit::SpecOf(path);
        OBJ_Object* out = nullptr;
        r = FLR_OpenFile(&o, FLR_CREATE, &out);
        if (r == 0) r = PIL_SaveRast(store, out, header, nullptr, format, 0, nullptr, nullptr, nullptr, -1, nullptr);
        if (out) FLR_Close(out);
        OBJ_DestroyObjectTrace(store, VX_HERE);
    }
    OBJ_DestroyObjectTrace(header, VX_HERE);
    FLR_Close(in);
    return r;
}

TEST(PaletteSave, PagesSaveAsPngThatThePeersReadAsTheSource) {
    for (const char* t : {"convert", "pngcheck", "pngtopnm", "tifftopnm", "ppmtoppm", "pamdepth", "identify"})
        if (!Have(t)) GTEST_SKIP() << t << " missing";
    OpenLib();
    const std::string d = TempDir("pngsave");
    Shell("convert -size 83x37 plasma:fractal -seed 6 -depth 8 " + d + "/c.ppm");
    struct Case {
        const char* name;
        std::string options;
        bool palette;   // a PLTE chunk is written
    } cases[] = {
        // Bilevel pages keep their look whichever value is black in the source; a 1-bit grey
        // PNG loads as grey and saves so.
        {"bilevel.png", "-monochrome PNG:", false},
        {"black-zero.tif", "-monochrome -depth 1 -define tiff:photometric=min-is-black -compress none TIFF:", true},
        {"white-zero.tif", "-monochrome -define tiff:photometric=min-is-white -compress Group4 TIFF:", true},
        {"grey.png", "-colorspace Gray -depth 8 -define png:color-type=0 PNG:", false},
        {"palette.png", "+dither -colors 40 PNG8:", true},
        {"palette16.png", "+dither -colors 12 -define png:bit-depth=4 PNG8:", true},
        {"grey16.png", "-colorspace Gray -depth 4 -define png:color-type=0 -define png:bit-depth=4 PNG:", false},
        {"palette4.png", "+dither -colors 4 -define png:bit-depth=2 PNG8:", true},
        {"rgb.png", "-depth 8 PNG24:", false},
        {"grey.tif", "-colorspace Gray -depth 8 -compress none TIFF:", false},
        {"grey-white-zero.tif", "-colorspace Gray -depth 8 -define tiff:photometric=min-is-white -compress none TIFF:", false},
        {"palette.tif", "+dither -colors 30 -type Palette -compress lzw TIFF:", true},
        {"rgb.tif", "-depth 8 -compress none TIFF:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = d + "/" + c.name, ours = src + ".out.png";
        const size_t colon = c.options.rfind(' ');
        Shell("convert " + d + "/c.ppm " + c.options.substr(0, colon) + " " + c.options.substr(colon + 1) + src);
        ASSERT_EQ(LoadAndSave(src, ours, 13312 | 46), 0);
        int status = -1;
        const Bytes check = Shell("pngcheck -v " + ours + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        EXPECT_EQ(check.find("PLTE") != Bytes::npos, c.palette) << check;
        const std::string decode = std::string(c.name).ends_with(".png") ? "pngtopnm " : "tifftopnm ";
        // Samples of fewer bits widen as the load widens them.
        const Pnm want = ParsePnm(Shell(decode + src + " 2>/dev/null | pamdepth 255 2>/dev/null | ppmtoppm"));
        const Pnm got = ParsePnm(Shell("pngtopnm " + ours + " 2>/dev/null | ppmtoppm", &status));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(got.width, 83);
        EXPECT_EQ(got.height, 37);
        EXPECT_TRUE(got.raster == want.raster) << got.raster.size() << " and " << want.raster.size();
        EXPECT_EQ(Shell("identify -format '%w %h' " + ours + " 2>/dev/null"), "83 37");
    }
    std::filesystem::remove_all(d);
}

// The store's lines as the raster reads them out: palette indices.
Bytes Lines(OBJ_Object* store, int32_t width, int32_t length, int32_t* form) {
    RSL_Rect rect = {0, width - 1, 0, length - 1};
    int32_t lines = 0, pixels = 0;
    marktest::Sink sink;
    sink.per = 1;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenRSLRead(p, form, &rect, &lines, &pixels, 0, store, nullptr);
    if (r == 0 && *form == TRL_TBL) r = TRL_OpenTBLtoMSB(p, width);
    if (r == 0) r = ICL_AddTransToPipe(p, marktest::SinkProc, &sink, 0, ICL_KIND_SINK, TRL_MSB);
    if (r == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    Bytes all;
    for (const Bytes& b : marktest::Flat(sink)) all += b;
    return all;
}

TEST(PaletteSave, GifsOfEveryCodeSizeLoad) {
    for (const char* t : {"convert", "giftopnm", "ppmtoppm"})
        if (!Have(t)) GTEST_SKIP() << t << " missing";
    OpenLib();
    const std::string d = TempDir("palload");
    Shell("convert -size 45x21 plasma:fractal -seed 4 -depth 8 " + d + "/c.ppm");
    for (int colours : {2, 4, 16, 100, 256}) {
        SCOPED_TRACE(colours);
        const std::string f = d + "/c.gif";
        Shell("convert " + d + "/c.ppm " + (colours == 2 ? std::string("-monochrome") : "+dither -colors " + std::to_string(colours)) + " " + f);
        Read r(f, 15360);
        ASSERT_EQ(r.result, 0);
        FLR_FileSpec s = markkit::SpecOf(f);
        OBJ_Object* in = nullptr;
        ASSERT_EQ(FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &in), 0);
        OBJ_Object* store = PIL_LoadRaster(in, r.obj);
        FLR_Close(in);
        ASSERT_NE(store, nullptr);
        int32_t form = 0;
        const Bytes idx = Lines(store, 45, 21, &form);
        OBJ_DestroyObjectTrace(store, VX_HERE);
        const Pnm want = ParsePnm(Shell("giftopnm " + f + " 2>/dev/null | ppmtoppm"));
        if (colours == 2) {
            // Two colours load as a bilevel page: a set bit where the peer has black.
            EXPECT_EQ(form, TRL_TBL);
            ASSERT_GE(idx.size(), size_t(6) * 21);
            for (int y = 0; y < 21; ++y)
                for (int x = 0; x < 45; ++x)
                    ASSERT_EQ((uint8_t(idx[size_t(y) * 6 + x / 8]) >> (7 - x % 8) & 1) != 0, want.raster[3 * (size_t(y) * 45 + x)] == 0)
                        << x << "," << y;
            // The page is described as the bilevel lines it holds: read by the file's 8-bit
            // table, it showed and saved as paper.
            EXPECT_EQ(r.h()->colours->bits, 1);
            ASSERT_EQ(LoadAndSave(f, d + "/c2.png", 13312 | 46), 0);
            EXPECT_TRUE(ParsePnm(Shell("pngtopnm " + d + "/c2.png 2>/dev/null | ppmtoppm")).raster == want.raster)
                << "saved again as PNG";
            continue;
        }
        EXPECT_EQ(form, TRL_8BIT);
        const Header* h = r.h();
        Bytes rgb;
        for (unsigned char i : idx) {
            const SEL_CLOR_Entry e = h->colours->entries[i];
            rgb += char(e.red), rgb += char(e.green), rgb += char(e.blue);
        }
        EXPECT_TRUE(rgb == want.raster) << idx.size();
    }
    std::filesystem::remove_all(d);
}

// The same deflate writer behind the PDF page writer: qpdf finds the streams sound and the
// image poppler extracts is the source.
TEST(PaletteSave, PagesSaveAsFlatePdfImages) {
    for (const char* t : {"convert", "qpdf", "pdfimages", "pngtopnm", "tifftopnm", "ppmtoppm"})
        if (!Have(t)) GTEST_SKIP() << t << " missing";
    OpenLib();
    const std::string d = TempDir("pdfsave");
    Shell("convert -size 83x37 plasma:fractal -seed 7 -depth 8 " + d + "/c.ppm");
    for (const char* kind : {"grey", "rgb"}) {
        SCOPED_TRACE(kind);
        const std::string src = d + "/" + kind + ".tif", ours = src + ".pdf";
        Shell("convert " + d + "/c.ppm " + (kind[0] == 'g' ? "-colorspace Gray " : "") + "-depth 8 -compress none " + src);
        ASSERT_EQ(LoadAndSave(src, ours, 32768 | 46), 0);
        int status = -1;
        const Bytes check = Shell("qpdf --check " + ours + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        Shell("pdfimages -png " + ours + " " + d + "/img", &status);
        EXPECT_EQ(status, 0);
        const Pnm want = ParsePnm(Shell("tifftopnm " + src + " 2>/dev/null | ppmtoppm"));
        const Pnm got = ParsePnm(Shell("pngtopnm " + d + "/img-000.png 2>/dev/null | ppmtoppm"));
        EXPECT_EQ(got.width, 83);
        EXPECT_TRUE(got.raster == want.raster) << got.raster.size() << " and " << want.raster.size();
    }
    std::filesystem::remove_all(d);
}

} // namespace
