// The print and fax hand-off of a page shown in a window: G4 TIFF against libtiff's tiffinfo
// and tiffcmp, PCX against netpbm's pcxtoppm, CCRF read back, an unknown coding refused,
// FileNet sizes, and fax pages cut to one fax width (g3topbm, fax2tiff and the Brooktrout
// reader on the result).
#include "raster/render/tests/render_fixture.h"

#include <random>

#include "bandstages.h"
#include "os/module.h"
#include "pageops_testutil.h"
#include "vx/pil.h"
#include "vx/stubs.h"

namespace {

namespace rt = rendertest;

// The target header of one hand-off together with what the call reports. The header belongs to
// this object, h points at its data and is good only as long as it lives, and a copy would destroy
// the header twice, so it is passed by reference.
struct Printed {
    // Must stay declared before h, since members are initialised in order of declaration and h is
    // taken from it.
    OBJ_Object* header = HEL_AllocateHeader();
    Header* h = HEL_Data(header);
    // Start values that the tests do not expect from a call: a cancel still at -1 or a result
    // still at -99 means the entry point did not set it.
    int32_t cancel = -1, result = -99;
    std::string path;
    // Only format and resolution are filled in; the sizes are set by the hand-off, which is why
    // the tests can check width and length afterwards.
    explicit Printed(int32_t format, double yres = 200) {
        h->format = format;
        h->xres = 200, h->yres = yres;
    }
    ~Printed() { OBJ_DestroyObjectTrace(header, VX_HERE); }
};

using Entry = int32_t (*)(...);

// Runs one hand-off into a new file: which 0 is the plain print, 1 the FileNet print, 2 the fax.
// The assertion leaves this function only, but the result then stays at -99 and fails the caller's
// own check. The file object ends with the function, before the caller opens out.path.
void Print(rt::Page& page, OBJ_Object* target, Printed& out, const std::string& name, int which = 0) {
    out.path = rt::Path(name);
    rt::File f(out.path, FLR_CREATE);
    ASSERT_NE(f.h, nullptr);
    if (which == 0) out.result = PIL_QuorelPrint(page.docwin, f.h, out.header, target, &out.cancel, nullptr);
    if (which == 1) out.result = PIL_FileNetPrint(page.docwin, f.h, out.header, target, &out.cancel, nullptr);
    if (which == 2) out.result = PIL_QuorelFax(page.docwin, f.h, out.header, target, &out.cancel, nullptr);
}

// A P6 or P4 file from a command as a page (black where red is 0 for P6).
markkit::Page PnmPage(const std::string& cmd) {
    // One fixed name, overwritten by every call; the picture is held in memory once the function
    // returns.
    const std::string out = rt::Path("print_peer.pnm");
    int status = -1;
    marktest::Shell(cmd + " > " + out, &status);
    EXPECT_EQ(status, 0) << cmd;
    const marktest::Bytes b = marktest::ReadFile(out);
    // The second byte of the magic tells the kinds apart: P4 is already bilevel and goes to the
    // PBM reader, anything else is read below as three bytes a pixel.
    if (b.size() > 2 && b[1] == '4') return markkit::ReadPbm(out);
    markkit::Page p;
    std::istringstream in(b);
    std::string magic;
    int maxv = 0;
    in >> magic >> p.width >> p.lines >> maxv;
    // Takes exactly the one white-space byte that ends the header. Skipping more could swallow
    // raster bytes that happen to look like blanks.
    in.get();
    // Sized only now, because the stride follows from the width just read.
    p.bits.assign(p.Stride() * size_t(p.lines), 0);
    std::string px(size_t(p.width) * p.lines * 3, '\0');
    in.read(px.data(), std::streamsize(px.size()));
    for (int32_t y = 0; y < p.lines; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            if (px[(size_t(y) * p.width + x) * 3] == 0) pagetest::Set(p, x, y);
    return p;
}

// Reads a big-endian number. The bytes are plain char, so each goes through uint8_t first;
// otherwise one of 0x80 or more would extend its sign over the higher bytes. There is no bounds
// check here, so at + 4 must not pass the end of b.
uint32_t Be32(const marktest::Bytes& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
}

// A FileNet image file read back: the header through the format's own reader, then the
// tile directory and every tile's bands, G4 ones through the engine's fax decoder.
struct FileNetImage {
    markkit::Page page;
    // Counts the bands met by type number: 1 holds raw lines and 6 holds G4 code, the two types
    // the reader accepts.
    int32_t bands[8] = {};
    uint32_t tileWidth = 0, tileLength = 0;
};

// Fills out instead of returning it, since fatal assertions need a void function. They end only
// this function, so a caller must ask HasFatalFailure before it uses the page.
void ReadFileNet(const std::string& path, FileNetImage& out) {
    const marktest::Bytes all = marktest::ReadFile(path);
    ASSERT_GE(all.size(), 20u);
    // The length 4 is given because the text holds zero bytes, at the first of which a plain
    // literal would end.
    EXPECT_EQ(all.substr(0, 4), std::string("\x03\0\0\0", 4));
    // One record follows, of three numbers: its type at 8, its start at 12 and its size at 16.
    // That makes the 20 bytes asked for above.
    EXPECT_EQ(Be32(all, 4), 1u);
    // The first record names the image: its start and its size up to the end of the file.
    EXPECT_EQ(Be32(all, 8), 1u);
    const uint32_t imageStart = Be32(all, 12);
    EXPECT_EQ(size_t(imageStart) + Be32(all, 16), all.size());
    rt::File f(path, FLR_READ | FLR_RANDOM);
    OBJ_Object* header = HEL_AllocateHeader();
    ASSERT_EQ(HEL_ReadHeader(header, f.h), 0);
    const Header* h = HEL_Data(header);
    const int32_t W = h->width, L = h->length;
    out.tileWidth = h->tileWidth, out.tileLength = h->tileLength;
    // Copied out, like the sizes, before the header is destroyed. A header without strip offsets
    // gives 0, which the check below then refuses.
    const size_t directory = h->stripOffsets ? h->stripOffsets[0] : 0;
    OBJ_DestroyObjectTrace(header, VX_HERE);
    ASSERT_EQ(directory, size_t(imageStart) + 40);
    // The loops below use 1024 as a literal, so any other tile size has to stop the reading here.
    ASSERT_EQ(out.tileWidth, 1024u);
    ASSERT_EQ(out.tileLength, 1024u);
    out.page = pagetest::Blank(W, L);
    // Rounds up to whole tiles: a page of 2560 by 3300 has 3 across and 4 down.
    const int32_t across = (W + 1023) / 1024, down = (L + 1023) / 1024;
    for (int32_t row = 0; row < down; ++row)
        for (int32_t col = 0; col < across; ++col) {
            // The directory has eight bytes a tile, row by row: the tile's start, counted from the
            // start of the image and not of the file, and then its size.
            const size_t entry = directory + 8 * size_t(row * across + col);
            ASSERT_LE(entry + 8, all.size());
            const size_t tile = imageStart + Be32(all, entry), size = Be32(all, entry + 4);
            ASSERT_LE(tile + size, all.size());
            ASSERT_EQ(Be32(all, tile), 0x33323349u);
            const uint32_t count = Be32(all, tile + 4);
            // A tile is its mark, the number of bands, a four-byte record for each band and then
            // the data of the bands one after another, so the data begins behind the last record.
            size_t data = tile + 8 + 4 * size_t(count);
            // The last column keeps only what is left of the width: for W = 2560 column 2 has 512
            // pixels and a stride of 64 bytes.
            const int32_t colWidth = std::min(1024, W - 1024 * col), stride = (colWidth + 7) / 8;
            int32_t y = row * 1024;
            for (uint32_t b = 0; b < count; ++b) {
                const size_t rec = tile + 8 + 4 * b;
                // A record is one byte of type, one byte of line count and two bytes of size, high
                // byte first, so a band holds at most 255 lines.
                const int type = uint8_t(all[rec]), lines = uint8_t(all[rec + 1]);
                const size_t bytes = size_t(uint8_t(all[rec + 2])) << 8 | uint8_t(all[rec + 3]);
                // Checked before either branch touches the data, so a wrong size cannot lead the
                // copy or the decoder past the tile.
                ASSERT_LE(data + bytes, tile + size);
                ASSERT_TRUE(type == 1 || type == 6) << type;
                ++out.bands[type];
                std::vector<uint8_t> block(size_t(stride) * size_t(lines));
                if (type == 1) {
                    // Raw lines must fill the block exactly, which also keeps the copy within it.
                    ASSERT_EQ(bytes, block.size());
                    memcpy(block.data(), all.data() + data, bytes);
                } else {
                    // Each band gets a pipeline of its own, so it has to decode without the lines
                    // of the band before. The stages are opened in the order the data takes: code
                    // bytes, run tables, pixels with the high bit first, and then the lines of
                    // block. Their results are collected in r, so one comparison with 0 covers all
                    // four.
                    PipeLine* p = ICL_OpenPipeLine();
                    int32_t r = vx::mark::data2pl_OpenSource(p, reinterpret_cast<const uint8_t*>(all.data() + data),
                                                             int32_t(bytes));
                    r |= TRL_OpenG4G3toTBL(p, colWidth, lines, 0, 0, TRL_G4, nullptr);
                    r |= TRL_OpenTBLtoMSB(p, colWidth);
                    r |= vx::mark::band_OpenLines(p, block.data(), lines, stride);
                    EXPECT_EQ(r, 0);
                    EXPECT_EQ(ICL_PoolCopy(p), 0);
                    ICL_ClosePipeLine(p);
                }
                // Pixels are copied to the column's place in the page, and lines beyond its length
                // are left out. The high bit comes first: x = 10 is byte 1 shifted right by 5.
                for (int32_t yy = 0; yy < lines && y + yy < L; ++yy)
                    for (int32_t x = 0; x < colWidth; ++x)
                        if (block[size_t(yy) * size_t(stride) + size_t(x) / 8] >> (7 - x % 8) & 1)
                            pagetest::Set(out.page, 1024 * col + x, y + yy);
                y += lines;
                data += bytes;
            }
            // The bands of every tile must add up to the tile's last line; for 3300 lines the rows
            // end at 1024, 2048, 3072 and 3300.
            EXPECT_EQ(y, std::min(L, (row + 1) * 1024)) << row << " " << col;
        }
}

class PrintHandOff : public ::testing::Test {
protected:
    marktest::EngineWithMark engine;
    // Tells TearDown whether the header library was opened, also when SetUp ends in a skip.
    bool opened = false;
    void TearDown() override {
        if (opened) HEL_CloseHeaderLib();
    }
    void SetUp() override {
        rt::Engine();
        HEL_OpenHeaderLib();
        opened = true;
        if (!rt::HaveConvert() || !marktest::Have("tiffcmp") || !marktest::Have("pcxtoppm") || !marktest::Have("g3topbm"))
            GTEST_SKIP() << "ImageMagick, libtiff tools or netpbm missing";
    }
};

TEST_F(PrintHandOff, FormatsOfThePrintReadBackAsThePage) {
    // 333 is no multiple of 8, so each line ends in three spare bits of its 42nd byte, and the
    // formats must not let them show up as pixels.
    constexpr int W = 333, H = 150;
    const std::string pbm = rt::Blobs("print_page", W, H, 21);
    const std::string tif = rt::ToTiff(pbm, "print_page");
    rt::Page page(W, H);
    ASSERT_NE(page.Add(tif), nullptr);
    const markkit::Page want = markkit::ReadPbm(pbm);
    {
        Printed g4(0x0304);
        Print(page, page.page, g4, "print_g4.tif");
        ASSERT_EQ(g4.result, 0);
        // The call must have written 0 over the start value of -1.
        EXPECT_EQ(g4.cancel, 0);
        EXPECT_EQ(g4.h->width, W);
        EXPECT_EQ(g4.h->length, H);
        int status = -1;
        const std::string info = marktest::Shell("tiffinfo -D " + g4.path + " 2>&1", &status);
        EXPECT_EQ(status, 0) << info;
        // The first letter is left out so that both "Error" and "error" are found, since tiffinfo
        // may complain and still end with status 0.
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        // Both files are unpacked first so that tiffcmp compares plain pixels. The unpacked source
        // is used again by the G3 block below, which therefore has to come after this one.
        rastertest::Run({"tiffcp", "-c", "none", tif, rt::Path("print_src_plain.tif")});
        rastertest::Run({"tiffcp", "-c", "none", g4.path, rt::Path("print_g4_plain.tif")});
        // With -t tiffcmp ignores differences in the tags, so the two files need to agree in their
        // pixels only.
        const std::string cmp = marktest::Shell("tiffcmp -t " + rt::Path("print_src_plain.tif") + " " +
                                                    rt::Path("print_g4_plain.tif") + " 2>&1", &status);
        EXPECT_EQ(status, 0) << cmp;
    }
    {
        // G3 one-dimensional in a TIFF: libtiff decodes it to the page.
        Printed g3(0x030F);
        Print(page, page.page, g3, "print_g3.tif");
        ASSERT_EQ(g3.result, 0);
        int status = -1;
        rastertest::Run({"tiffcp", "-c", "none", g3.path, rt::Path("print_g3_plain.tif")});
        const std::string cmp = marktest::Shell("tiffcmp -t " + rt::Path("print_src_plain.tif") + " " +
                                                    rt::Path("print_g3_plain.tif") + " 2>&1", &status);
        EXPECT_EQ(status, 0) << cmp;
    }
    {
        Printed pcx(0x0C08);
        Print(page, page.page, pcx, "print.pcx");
        ASSERT_EQ(pcx.result, 0);
        const markkit::Page got = PnmPage("pcxtoppm " + pcx.path);
        EXPECT_TRUE(pagetest::Same(got, want));
    }
    {
        Printed ccrf(0x1B19);
        Print(page, page.page, ccrf, "print.crf");
        ASSERT_EQ(ccrf.result, 0);
        rt::File f(ccrf.path, FLR_READ | FLR_RANDOM);
        OBJ_Object* header = HEL_AllocateHeader();
        ASSERT_EQ(HEL_ReadHeader(header, f.h), 0);
        int32_t high = 0;
        // Reading the header has moved the file position, so it goes back to the start before the
        // raster is loaded.
        FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
        OBJ_Object* store = PIL_LoadRaster(f.h, header);
        ASSERT_NE(store, nullptr);
        Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
        // The loaded raster may be wider than the page but must have exactly its lines.
        EXPECT_GE(r->width, W);
        EXPECT_EQ(r->length, H);
        // Byte for byte the raster save's file of the layer's raster.
        const std::string saved = rt::Path("print_saved.crf");
        rt::File o(saved, FLR_CREATE);
        OBJ_Object* hh = HEL_AllocateHeader();
        Header* hd = HEL_Data(hh);
        // Filled with the size and the 200 dpi that the print's header has, because the two files
        // are compared byte for byte.
        hd->length = hd->imageLength = H;
        hd->width = hd->imageWidth = W;
        hd->xres = hd->yres = 200;
        // The raster still belongs to the layer, so it is used here but not destroyed with the
        // objects at the end of the block.
        auto* src = reinterpret_cast<OBJ_Object*>(
            ISL_GetProperty(OBJ_GetFirstChildTrace(page.page, VX_HERE), DOC_PROP_RASTER_DATA));
        EXPECT_EQ(PIL_SaveRast(src, o.h, hh, nullptr, 0x1B19, 0, nullptr, nullptr, nullptr, -1, nullptr), 0);
        // Closed before the comparison reads the file back by name.
        o.Close();
        EXPECT_EQ(marktest::ReadFile(saved), marktest::ReadFile(ccrf.path));
        OBJ_DestroyObjectTrace(hh, VX_HERE);
        pagetest::Destroy(store);
        OBJ_DestroyObjectTrace(header, VX_HERE);
    }
    // This format must be refused with -1, which differs from the start value -99 and so shows
    // that the call answered.
    Printed lsb(0x0303);
    Print(page, page.page, lsb, "print_lsb.tif");
    EXPECT_EQ(lsb.result, -1);
}

// A tiled or stripped bilevel TIFF as a page, through libtiff's tiffcp and the PBM reader.
markkit::Page TiffPage(const std::string& tif) {
    // A fixed name that each call overwrites; the caller gets the page in memory, so earlier
    // results stay good.
    const std::string pbm = rt::Path("print_back.pbm");
    EXPECT_EQ(rastertest::Run({"convert", tif, pbm}), 0);
    return markkit::ReadPbm(pbm);
}

// A page shown whole as stored prints straight from its layer; a second scale is folded
// out of the view and scaled back after the page is built, so the page comes out as the
// view shows it: across stretched by the second scale.
TEST_F(PrintHandOff, TheLayerPrintsDirectlyAndASecondScaleStretchesThePage) {
    constexpr int W = 240, H = 90;
    const std::string pbm = rt::Blobs("print_fold", W, H, 5);
    const markkit::Page src = markkit::ReadPbm(pbm);
    {
        rt::Page page(W, H);
        OBJ_Object* layer = page.Add(rt::ToTiff(pbm, "print_fold"));
        ASSERT_NE(layer, nullptr);
        MPL_Rect mer{};
        MPL_GetMER(&mer, reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(page.docwin, layer, DOC_VIEW_MAP)));
        // Makes the page's rectangle the one the layer's own map gives, which is the case of a
        // layer shown whole. The size copied is that of pageRect, so MPL_Rect must not be smaller.
        memcpy(page.display.pageRect, &mer, sizeof page.display.pageRect);
        Printed g4(0x0304);
        Print(page, page.page, g4, "print_direct.tif");
        ASSERT_EQ(g4.result, 0);
        EXPECT_EQ(g4.h->width, W);
        EXPECT_EQ(g4.h->length, H);
        EXPECT_TRUE(pagetest::Same(TiffPage(g4.path), src));
    }
    for (double a : {2.0, 0.5}) {
        // A new page for each scale, because the print changes the display it is given, as the
        // check on aspect below shows.
        rt::Page page(W, H);
        ASSERT_NE(page.Add(rt::ToTiff(pbm, "print_fold")), nullptr);
        page.display.aspect = a;
        Printed g4(0x0304);
        Print(page, page.page, g4, "print_fold.tif");
        ASSERT_EQ(g4.result, 0) << a;
        // The fold leaves the view without a second scale.
        EXPECT_EQ(page.display.aspect, 1.0);
        // Only the width follows the scale: 240 becomes 480 or 120, while the 90 lines stay.
        const int32_t w = int32_t(W * a), l = H;
        EXPECT_EQ(g4.h->width, w) << a;
        EXPECT_EQ(g4.h->length, l) << a;
        EXPECT_EQ(int32_t(g4.h->imageWidth), w) << a;
        EXPECT_EQ(int32_t(g4.h->imageLength), l) << a;
        const markkit::Page got = TiffPage(g4.path);
        ASSERT_EQ(got.width, w);
        ASSERT_EQ(got.lines, l);
        // Doubled columns repeat the page's exactly; halved ones take one of each pair.
        int64_t differ = 0;
        // For 2.0, columns 6 and 7 must both equal source column 3. For 0.5, column 5 counts as
        // wrong only if it matches neither source column 10 nor 11, so either one of the pair may
        // be taken.
        for (int32_t y = 0; y < l; ++y)
            for (int32_t x = 0; x < w; ++x)
                differ += a > 1 ? got.Black(x, y) != src.Black(x / 2, y)
                                : got.Black(x, y) != src.Black(2 * x, y) && got.Black(x, y) != src.Black(2 * x + 1, y);
        EXPECT_EQ(differ, 0) << a;
    }
}

// FileNet prints read back through the format's reader as the page, padded white to whole
// 16-pixel words and cut to an even length; noise whose code outgrows its pixels is kept
// as raw lines.
TEST_F(PrintHandOff, FileNetPrintsReadBackAsThePage) {
    struct Case {
        int w, h, ww, wh;
        bool noise;
    };
    // 2549 pads to 2560 and 3301 lines drop to 3300. 2561 is one pixel over a multiple of 16 and
    // goes up to 2576, and 40 lines make a single row of tiles. 1100 pads to 1104 and spreads over
    // two tile columns, the second only 80 pixels wide.
    for (const Case c : {Case{2549, 3301, 2560, 3300, false}, Case{2561, 40, 2576, 40, false},
                         Case{1100, 131, 1104, 130, true}}) {
        std::string pbm = rt::Blobs("print_fn", c.w, c.h, 4);
        if (c.noise) {
            markkit::Page noisy = markkit::ReadPbm(pbm);
            // A fixed seed gives the same noise on every run. It covers the first 64 lines and the
            // columns right of 1024, while the lower left keeps its blobs, so that one file holds
            // both raw and G4 bands.
            std::mt19937 rng(7);
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x)
                    if ((y < 64 || x > 1024) && (rng() & 1)) pagetest::Set(noisy, x, y);
            pbm = rt::Path("print_fn_noise.pbm");
            markkit::WritePbm(pbm, noisy);
        }
        rt::Page page(c.w, c.h);
        ASSERT_NE(page.Add(rt::ToTiff(pbm, "print_fn")), nullptr);
        Printed fn(0x0907);
        Print(page, page.page, fn, "print.fnt", 1);
        ASSERT_EQ(fn.result, 0);
        EXPECT_EQ(fn.cancel, 0);
        EXPECT_EQ(fn.h->width, c.ww);
        EXPECT_EQ(fn.h->length, c.wh);
        FileNetImage back;
        ReadFileNet(fn.path, back);
        // An assertion that failed inside ReadFileNet has only ended that function; without this
        // return the test would go on with a page half read.
        if (HasFatalFailure()) return;
        // The expected page starts white and takes the source only where both sizes overlap, which
        // gives the white padding on the right and drops the odd last line.
        markkit::Page src = markkit::ReadPbm(pbm), want = pagetest::Blank(c.ww, c.wh);
        for (int32_t y = 0; y < std::min(c.h, c.wh); ++y)
            for (int32_t x = 0; x < std::min(c.w, c.ww); ++x)
                if (src.Black(x, y)) pagetest::Set(want, x, y);
        EXPECT_TRUE(pagetest::Same(back.page, want)) << c.w;
        EXPECT_GT(back.bands[6], 0);
        if (c.noise) EXPECT_GT(back.bands[1], 0);
    }
}

// A print for one tile of the whole page names its image by an entry of type 0 beside an
// empty one; the file opens through the format's reader and loads to the printed page.
TEST_F(PrintHandOff, SingleTileFileNetPrintsLoadAsThePage) {
    // 40 lines fit in one 1024-line tile, 1500 would need two, and both must come out as a single
    // image entry.
    for (const int32_t h : {40, 1500}) {
        const std::string pbm = rt::Blobs("print_fn1", 2100, h, 4);
        rt::Page page(2100, h);
        ASSERT_NE(page.Add(rt::ToTiff(pbm, "print_fn1")), nullptr);
        Printed fn(0x0907);
        // Set before the print, since the hand-off gets this choice only through the header.
        HEL_SetPreviewType(fn.h, 1);
        Print(page, page.page, fn, "print1.fnt", 1);
        ASSERT_EQ(fn.result, 0);
        ASSERT_EQ(fn.h->width, 2112);
        const marktest::Bytes all = marktest::ReadFile(fn.path);
        ASSERT_GE(all.size(), 40u);
        // Two records of three numbers each: the first, at 8, 12 and 16, is all zero; the second
        // has type 0 at 20, its start at 24 and its size at 28. The start and size together must
        // reach the end of the file.
        EXPECT_EQ(Be32(all, 4), 2u);
        EXPECT_EQ(Be32(all, 8) | Be32(all, 12) | Be32(all, 16) | Be32(all, 20), 0u);
        EXPECT_EQ(size_t(Be32(all, 24)) + Be32(all, 28), all.size());

        rt::File f(fn.path, FLR_READ | FLR_RANDOM);
        OBJ_Object* header = HEL_AllocateHeader();
        ASSERT_EQ(HEL_ReadHeader(header, f.h), 0);
        Header* got = HEL_Data(header);
        EXPECT_EQ(got->format, 0x0907);
        EXPECT_EQ(got->width, 2112);
        EXPECT_EQ(got->length, h);
        int32_t high = 0;
        FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
        int16_t code = 0;
        OBJ_Object* store = PIL_RasterLoad(f.h, header, nullptr, &code);
        ASSERT_NE(store, nullptr) << code;
        Rast* rast = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
        marktest::Sink sink;
        PipeLine* p = ICL_OpenPipeLine();
        // The bounds are inclusive and go left, right, top, bottom, hence the minus one for the
        // last column and line.
        RSL_Rect whole{0, rast->width - 1, 0, rast->length - 1};
        int32_t form = -1, n = 0, w = 0;
        // The read reports in form how the raster is stored. Run tables go straight to the sink;
        // any other form needs decoding to tables first, since the sink accepts only TRL_TBL.
        int32_t r = TRL_OpenRSLRead(p, &form, &whole, &n, &w, 0, store, nullptr);
        if (r == 0 && form != TRL_TBL)
            r = TRL_OpenG4G3toTBL(p, rast->width, rast->length, 1024, 64, form, nullptr) | TRL_OpenG4G3Combine(p);
        r |= ICL_AddTransToPipe(p, marktest::SinkProc, &sink, 0, ICL_KIND_SINK, TRL_TBL);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);
        // Built before the store is destroyed, because the width still comes from its raster.
        const markkit::Page back = markkit::FromTables(marktest::Flat(sink), rast->width);
        OBJ_DestroyObjectTrace(store, VX_HERE);
        OBJ_DestroyObjectTrace(header, VX_HERE);

        const markkit::Page src = markkit::ReadPbm(pbm);
        // The source ends at column 2100, so columns 2100 to 2111 must read back as white padding.
        markkit::Page want = pagetest::Blank(2112, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < 2100; ++x)
                if (src.Black(x, y)) pagetest::Set(want, x, y);
        EXPECT_EQ(back.lines, h);
        EXPECT_TRUE(pagetest::Same(back, want)) << h;
    }
}

TEST_F(PrintHandOff, FaxPagesAreOneFaxLineWide) {
    struct Case {
        int w, h, ww, wh;
    };
    // A width of 2000 is cut to 1728, and 2200 lines of that page to 2156. The second page has
    // 2156 lines already and loses only columns. The third is 1728 wide from the start and keeps
    // all its 2500 lines, so length alone does not lead to a cut.
    for (const Case c : {Case{2000, 2200, 1728, 2156}, Case{2000, 2156, 1728, 2156}, Case{1728, 2500, 1728, 2500}}) {
        const std::string pbm = rt::Blobs("print_fax", c.w, c.h, 9);
        rt::Page page(c.w, c.h);
        ASSERT_NE(page.Add(rt::ToTiff(pbm, "print_fax")), nullptr);
        // Format and resolution of the fax header; 196 lines an inch replaces the default of 200.
        Printed fax(0x120F, 196);
        Print(page, page.page, fax, "print.fax", 2);
        ASSERT_EQ(fax.result, 0);
        EXPECT_EQ(fax.h->width, c.ww);
        EXPECT_EQ(fax.h->length, c.wh);
        // The Brooktrout reader on the header, g3topbm and fax2tiff on the data after it.
        rt::File f(fax.path, FLR_READ | FLR_RANDOM);
        OBJ_Object* header = HEL_AllocateHeader();
        ASSERT_EQ(HEL_ReadHeader(header, f.h), 0);
        Header* back = HEL_Data(header);
        EXPECT_EQ(back->width, c.ww);
        // Copied out before the header is destroyed; the coded data starts at this offset.
        const uint32_t start = back->stripOffsets ? back->stripOffsets[0] : 0;
        OBJ_DestroyObjectTrace(header, VX_HERE);
        const marktest::Bytes all = marktest::ReadFile(fax.path);
        // The data must be more than nothing, and substr below throws if the start lies beyond the
        // end.
        ASSERT_GT(all.size(), start);
        const std::string g3 = rt::Path("print_fax.g3");
        marktest::WriteFile(g3, all.substr(start));
        // g3topbm writes a P4 file, so PnmPage takes its PBM branch. It knows nothing of the
        // header, so the page size has to come from the code itself.
        const markkit::Page got = PnmPage("g3topbm " + g3);
        ASSERT_EQ(got.width, c.ww);
        ASSERT_EQ(got.lines, c.wh);
        markkit::Page src = markkit::ReadPbm(pbm), want = pagetest::Blank(c.ww, c.wh);
        for (int32_t y = 0; y < std::min(c.h, c.wh); ++y)
            for (int32_t x = 0; x < std::min(c.w, c.ww); ++x)
                if (src.Black(x, y)) pagetest::Set(want, x, y);
        EXPECT_TRUE(pagetest::Same(got, want));
        // fax2tiff is not among the tools SetUp asks for, so it only adds a second opinion where
        // it is installed.
        if (marktest::Have("fax2tiff")) {
            int status = -1;
            // With -M it takes the bits of each byte from the high end, the order the fax data is
            // written in.
            marktest::Shell("fax2tiff -M -o " + rt::Path("print_fax2.tif") + " " + g3 + " 2>&1", &status);
            EXPECT_EQ(status, 0);
            const std::string info = marktest::Shell("tiffinfo " + rt::Path("print_fax2.tif") + " 2>&1");
            EXPECT_NE(info.find("Image Width: " + std::to_string(c.ww)), std::string::npos) << info;
        }
    }
}

} // namespace
