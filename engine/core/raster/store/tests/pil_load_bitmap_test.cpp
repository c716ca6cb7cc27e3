// Bitmap and wireless bitmap files of ImageMagick and netpbm loaded through the header
// library and the raster load, read back against the peers' own decoding.
#include <gtest/gtest.h>

#include <algorithm>

#include "../../tests/raster_testutil.h"
#include "store_testutil.h"
#include "../../tests/stage_testutil.h"
#include "os/folders.h"
#include "platform/imh_internal.h"
#include "vx/hel.h"
#include "vx/pil_load.h"

using namespace rastertest;
using namespace storetest;

namespace {

// Makes small bilevel, grey and colour pictures, turns them into BMP, WBMP and PCX files with peer
// tools or by hand, loads them and compares the pixels with a reference picture. Load reads the
// header, rewinds the file and gives both to PIL_LoadRaster; ReadAll or Messages then pulls the
// stored lines through a pipeline into a collector. Stored lines keep the file's row order, so
// bottom-up pictures are flipped before they are compared, and palette indices are looked up in
// the loaded header's colour table.
std::string Page(int w, int h) {
    std::string pbm = Path("bm" + std::to_string(w) + "x" + std::to_string(h) + ".pbm");
    std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    int rb = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < rb; ++x) {
            uint8_t b = 0;
            for (int k = 0; k < 8; ++k) {
                int px = x * 8 + k;
                // Diagonal stripes that move two pixels a row are laid over blocks of 9 by 4, so a
                // shifted or reversed row changes the bits. The test px < w keeps the padding bits
                // zero, and 0x80 >> k puts the leftmost pixel in the high bit, as P4 needs.
                if (px < w && (((px + 2 * y) % 11 < 3) || (px / 9 + y / 4) % 3 == 0)) b |= uint8_t(0x80 >> k);
            }
            data.push_back(char(b));
        }
    WriteBytes(pbm, data);
    return pbm;
}

// The values wrap at 256: at 37 x 19 the last pixel is 36 * 5 + 18 * 11 = 378, stored as 122.
std::string Grey(int w, int h) {
    std::string pgm = Path("bg" + std::to_string(w) + "x" + std::to_string(h) + ".pgm");
    std::string data = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) data.push_back(char((x * 5 + y * 11) & 0xFF));
    WriteBytes(pgm, data);
    return pgm;
}

// Clears the unused low bits in the last byte of each row, so that a comparison doesn't depend on
// how a writer fills them. For w = 45 a row has 6 bytes and 5 pixels in the last, so bytes 5, 11,
// 17 and so on are masked with 0xF8.
std::string CleanRows(const std::string& rows, int w) {
    int rb = (w + 7) / 8;
    std::string r = rows;
    if (w % 8)
        for (size_t i = size_t(rb - 1); i < r.size(); i += size_t(rb)) r[i] = char(uint8_t(r[i]) & uint8_t(0xFF << (8 - w % 8)));
    return r;
}

// Reverses the order of whole rows and leaves the bytes inside a row alone. The division drops an
// incomplete last row, and empty input gives an empty string.
std::string Flip(const std::string& rows, size_t rowBytes) {
    std::string out;
    for (size_t y = rows.size() / rowBytes; y-- > 0;) out += rows.substr(y * rowBytes, rowBytes);
    return out;
}

// Joins the collected messages into one string. If a stage can't be opened the copy is not run and
// the result is empty, which the callers' size or content checks then report; the pipeline is
// closed either way.
std::string ReadAll(OBJ_Object* store, int32_t width, int32_t length) {
    // The rectangle's right and bottom edges are inclusive, hence the - 1.
    RSL_Rect rect = {0, width - 1, 0, length - 1};
    int32_t f = 0, lines = 0, pixels = 0;
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenRSLRead(p, &f, &rect, &lines, &pixels, 0, store, nullptr);
    // This stage has to be added before the collector, so that the collector receives the
    // converted lines.
    if (r == 0 && f == TRL_TBL) r = TRL_OpenTBLtoMSB(p, width);
    if (r == 0 && AddCollect(p, &out) == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    std::string all;
    for (auto& m : out.messages) all += m;
    return all;
}

// Owns both objects and destroys the store before the header. Pass it by reference, since a copy
// would destroy the same objects again. The pointer from h() is for use only while this object
// lives.
struct Loaded {
    OBJ_Object* header = nullptr;
    OBJ_Object* store = nullptr;
    int32_t readResult = -1;
    ~Loaded() {
        if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
        if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
    }
    Header* h() const { return HEL_Data(header); }
};

// A failed ASSERT leaves only this helper, not the calling test. The store then stays null, which
// is why callers assert l.store before they touch anything else.
void Load(Loaded& l, const std::string& path) {
    Engine();
    File f(path, FLR_READ | FLR_RANDOM);
    ASSERT_NE(f.h, nullptr);
    l.header = HEL_AllocateHeader();
    l.readResult = HEL_ReadHeader(l.header, f.h);
    ASSERT_EQ(l.readResult, 0) << path;
    int32_t high = 0;
    // The header read used the same handle, so the file is put back to its start before the raster
    // load takes over.
    FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
    l.store = PIL_LoadRaster(f.h, l.header);
}

// A top-down copy of a bottom-up uncompressed bitmap: negative height, rows reversed.
std::string TopDown(const std::string& bmp, size_t rowBytes) {
    std::string s = bmp;
    // BMP header fields are little-endian: the start of the pixel data is at byte 10 and the
    // height at byte 22.
    uint32_t off = 0, hgt = 0;
    for (int i = 0; i < 4; ++i) {
        off |= uint32_t(uint8_t(s[10 + i])) << (8 * i);
        hgt |= uint32_t(uint8_t(s[22 + i])) << (8 * i);
    }
    // A height of 23 becomes 0xFFFFFFE9, written below as E9 FF FF FF. The old positive value in
    // hgt is still needed to size the rows.
    uint32_t neg = uint32_t(-int32_t(hgt));
    for (int i = 0; i < 4; ++i) s[22 + i] = char(neg >> (8 * i));
    // The row size must be the padded one; at 8 bytes and 23 rows this cuts out 184 bytes.
    std::string rows = s.substr(off, rowBytes * hgt);
    s.replace(off, rows.size(), Flip(rows, rowBytes));
    return s;
}

} // namespace

TEST(PilLoadBitmap, BilevelFilesLoadAsConvertReadsThem) {
    REQUIRE_PEER("/usr/bin/ppmtobmp");
    REQUIRE_PEER("/usr/bin/pbmtowbmp");
    const int w = 45, h = 23;
    std::string pbm = Page(w, h);
    // BMP rows are padded to 4 bytes and PBM rows to 1, so 45 pixels take 8 bytes in the one and 6
    // in the other.
    const size_t rb = size_t((w + 7) / 8), bmpRow = size_t((w + 31) / 32 * 4);
    std::string im = Path("l_im.bmp"), pnm = Path("l_pnm.bmp"), top = Path("l_top.bmp");
    std::string wbmp = Path("l.wbmp");
    ASSERT_EQ(rastertest::Run({"convert", pbm, "-type", "bilevel", "bmp3:" + im}), 0);
    ASSERT_EQ(rastertest::Run({"ppmtobmp", "-windows", pbm}, pnm), 0);
    // Built from the bytes of the ImageMagick file, so that file has to be written first.
    WriteBytes(top, TopDown(ReadBytes(im), bmpRow));
    ASSERT_EQ(rastertest::Run({"pbmtowbmp", pbm}, wbmp), 0);
    struct Case {
        std::string file;
        bool bottomUp;
    } cases[] = {{im, true}, {pnm, true}, {top, false}, {wbmp, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string ref = Path("l_ref.pbm");
        // The reference is decoded from the very file under test, not taken from the source page.
        ASSERT_EQ(rastertest::Run({"convert", c.file, "pbm:" + ref}), 0);
        Pnm want = ReadPnm(ref);
        ASSERT_EQ(want.width, w);
        Loaded l;
        Load(l, c.file);
        ASSERT_NE(l.store, nullptr);
        EXPECT_EQ(l.h()->rotation, c.bottomUp ? 180 : 0);
        std::string got = ReadAll(l.store, w, h);
        // The store keeps the file's row order; the header's turn shows it upright.
        if (c.bottomUp) got = Flip(got, rb);
        // Both sides are masked, because the three padding bits of a 45-pixel row carry no
        // picture.
        EXPECT_TRUE(CleanRows(got, w) == CleanRows(want.raster, w)) << got.size() << " vs " << want.raster.size();
    }
}

TEST(PilLoadBitmap, GreyBitmapsLoadToTheirPaletteGreys) {
    REQUIRE_PEER("/usr/bin/ppmtobmp");
    const int w = 37, h = 19;
    std::string pgm = Grey(w, h);
    std::string im = Path("g_im.bmp"), pnm = Path("g_pnm.bmp");
    // Compression is turned off here; the run-length test covers compressed files.
    ASSERT_EQ(rastertest::Run({"convert", pgm, "-type", "palette", "-compress", "none", "bmp3:" + im}), 0);
    ASSERT_EQ(rastertest::Run({"ppmtobmp", "-windows", "-bpp=8", pgm}, pnm), 0);
    for (const std::string& file : {im, pnm}) {
        SCOPED_TRACE(file);
        std::string ref = Path("g_ref.pgm");
        ASSERT_EQ(rastertest::Run({"convert", file, "-colorspace", "gray", "pgm:" + ref}), 0);
        Pnm want = ReadPnm(ref);
        Loaded l;
        Load(l, file);
        ASSERT_NE(l.store, nullptr);
        std::string got = ReadAll(l.store, w, h);
        // Guards the indexing below, which would run past the end of a short read.
        ASSERT_GE(got.size(), size_t(w) * h);
        std::string greys;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The store holds palette indices. Without the unsigned cast an index of 128 or
                // more could turn negative where char is signed.
                uint8_t i = uint8_t(got[size_t(y) * w + x]);
                // One channel is enough, since a grey entry has equal red, green and blue.
                greys.push_back(char(l.h()->colours->entries[i].green));
            }
        EXPECT_TRUE(Flip(greys, size_t(w)) == want.raster);
    }
}

// A 4-bit RLE4 bitmap of 8 x 3 pixels over a grey table (ImageMagick writes none).
std::string Rle4File() {
    // Writes the low n bytes of v, lowest first: le(40, 4) gives 28 00 00 00.
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s.push_back(char(v >> (8 * i)));
        return s;
    };
    // The length is passed explicitly because the literal contains zero bytes, and the constructor
    // would otherwise stop at the first one.
    const std::string data("\x05\x12\x03\x34\x00\x00\x00\x04\x56\x78\x04\x9A\x00\x00\x08\xF0\x00\x01", 18);
    std::string table;
    // Sixteen entries of four bytes, with greys from 0 to 15 * 17 = 255 and a zero fourth byte.
    for (int k = 0; k < 16; ++k) table += std::string(3, char(k * 17)) + std::string(1, '\0');
    // The 14-byte file header and the 40-byte information header make 54; with the 64-byte table
    // the data starts at 118, and the whole file has 136 bytes.
    const uint32_t off = 54 + uint32_t(table.size());
    return "BM" + le(off + uint32_t(data.size()), 4) + le(0, 4) + le(off, 4) + le(40, 4) + le(8, 4) + le(3, 4) +
           le(1, 2) + le(4, 2) + le(2, 4) + le(uint32_t(data.size()), 4) + le(2835, 4) + le(2835, 4) + le(16, 4) +
           le(0, 4) + table + data;
}

// Run-length bitmaps decode through the mark library's stages: an RLE8 file of ImageMagick
// and an RLE4 file load to the greys that ImageMagick and PIL read from them.
TEST(PilLoadBitmap, RunLengthBitmapsLoadAsThePeersReadThem) {
    const int w8 = 37, h8 = 19;
    std::string pgm = Grey(w8, h8);
    std::string rle8 = Path("r8_im.bmp"), rle4 = Path("r4.bmp"), ref8 = Path("r8_ref.pgm"), ref4 = Path("r4_ref.pgm");
    ASSERT_EQ(rastertest::Run({"convert", pgm, "-type", "palette", "-compress", "RLE", "bmp3:" + rle8}), 0);
    ASSERT_EQ(rastertest::Run({"convert", rle8, "-colorspace", "gray", "pgm:" + ref8}), 0);
    WriteBytes(rle4, Rle4File());
    ASSERT_EQ(rastertest::Run({"/usr/bin/python3", "-c",
                               "import sys;from PIL import Image;Image.open(sys.argv[1]).convert('L').save(sys.argv[2])",
                               rle4, ref4}),
              0);
    struct Case {
        std::string file, ref;
        int w, h, compression;
    } cases[] = {{rle8, ref8, w8, h8, 1}, {rle4, ref4, 8, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = ReadBytes(c.file);
        ASSERT_GE(bytes.size(), 54u);
        // Byte 30 is the low byte of the compression field, 1 for RLE8 and 2 for RLE4. Checking it
        // proves that the file is run-length coded; an uncompressed one could pass the pixel
        // comparison without running the decoder.
        ASSERT_EQ(int(uint8_t(bytes[30])), c.compression);
        Pnm want = ReadPnm(c.ref);
        Loaded l;
        Load(l, c.file);
        ASSERT_NE(l.store, nullptr);
        std::string got = ReadAll(l.store, c.w, c.h);
        ASSERT_GE(got.size(), size_t(c.w) * c.h);
        std::string greys;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint8_t i = uint8_t(got[size_t(y) * c.w + x]);
                greys.push_back(char(l.h()->colours->entries[i].green));
            }
        // The flip is unconditional because both files store their bottom row first.
        EXPECT_TRUE(Flip(greys, size_t(c.w)) == want.raster);
    }
}

// Bilevel PCX files load as their palettes say: netpbm's (black first, 1 for white) and one
// with white first (1 for black, which ImageMagick also reads that way) give the page's pixels.
TEST(PilLoadBitmap, BilevelPcxFollowsItsPalette) {
    REQUIRE_PEER("/usr/bin/ppmtopcx");
    REQUIRE_PEER("/usr/bin/pcxtoppm");
    const int w = 45, h = 23;
    const std::string pbm = Page(w, h), theirs = Path("p_netpbm.pcx"), white = Path("p_white.pcx");
    ASSERT_EQ(rastertest::Run({"ppmtopcx", "-packed", pbm}, theirs), 0);
    // The same picture with the palette's two entries swapped and every data bit inverted.
    std::string s = ReadBytes(theirs);
    // A PCX header takes 128 bytes, so anything longer has picture data after it.
    ASSERT_GT(s.size(), 128u);
    ASSERT_EQ(uint8_t(s[3]), 1);
    // The first palette entry is at bytes 16 to 18 and the second at 19 to 21.
    for (int i = 0; i < 3; ++i) std::swap(s[16 + i], s[19 + i]);
    std::string data;
    for (size_t i = 128; i < s.size(); ++i) {
        const uint8_t b = uint8_t(s[i]);
        // A byte with its top two bits set is a run count and the next byte is its value. Only the
        // value may be inverted: C5 0F becomes C5 F0, still five bytes long.
        if ((b & 0xC0) == 0xC0 && i + 1 < s.size()) {
            data.push_back(char(b));
            data.push_back(char(~uint8_t(s[++i])));
        } else {
            // A literal is rewritten as a run of one. Inverted alone, 0F would become F0 and be
            // read as a count; C1 F0 keeps it a value.
            data.push_back(char(0xC1));
            data.push_back(char(~b));
        }
    }
    WriteBytes(white, s.substr(0, 128) + data);
    const Pnm want = ReadPnm(pbm);
    for (const std::string& file : {theirs, white}) {
        SCOPED_TRACE(file);
        const std::string ref = Path("p_ref.ppm");
        // This run only shows that the peer accepts the file; its output is not compared, as the
        // expected pixels come from the source page.
        ASSERT_EQ(rastertest::Run({"pcxtoppm", file}, ref), 0);
        Loaded l;
        Load(l, file);
        ASSERT_NE(l.store, nullptr);
        // No flip is needed, because PCX stores its rows from the top down.
        EXPECT_TRUE(CleanRows(ReadAll(l.store, w, h), w) == CleanRows(want.raster, w));
    }
}

namespace {

// Every line of a store as its messages come (8-bit: one; planes: red, green, blue).
std::vector<std::string> Messages(OBJ_Object* store, int32_t width, int32_t length, int32_t* form) {
    RSL_Rect rect = {0, width - 1, 0, length - 1};
    int32_t lines = 0, pixels = 0;
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenRSLRead(p, form, &rect, &lines, &pixels, 0, store, nullptr);
    // The collector goes in directly and its messages stay separate, so the caller has to read the
    // form to know how many messages make up a line. A failure to open or to add the stage gives
    // an empty list.
    if (r == 0 && ICL_AddTransToPipe(p, CollectEachProc, &out, 0, ICL_KIND_SINK, TRL_MSB) == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return out.messages;
}

} // namespace

// Colour bitmaps of other programs' test data (SDL2_image's, golang x/image's) load to the
// pixels ImageMagick reads from them: 8-bit palettes, 24 and 32 bits, bottom-up and top-down,
// with the 40-byte information header and the later 124-byte one.
TEST(PilLoadBitmap, SampleBitmapsLoadToThePixelsOfImageMagick) {
    const std::string sdl = "/usr/libexec/installed-tests/SDL2_image/";
    const std::string go = "/usr/share/gocode/src/golang.org/x/image/testdata/";
    const std::vector<std::string> files = {sdl + "sample.bmp", sdl + "palette.bmp", go + "colormap.bmp",
                                            go + "video-001.bmp", go + "yellow_rose-small.bmp",
                                            go + "yellow_rose-small-v5.bmp"};
    int tried = 0;
    for (const std::string& file : files) {
        // A sample that isn't installed is passed over, and the test is skipped only when none was
        // found.
        if (access(file.c_str(), R_OK) != 0) continue;
        ++tried;
        SCOPED_TRACE(file);
        const std::string ref = Path("sample_ref.ppm");
        ASSERT_EQ(rastertest::Run({"convert", file, "-depth", "8", "ppm:" + ref}), 0);
        const Pnm want = ReadPnm(ref);
        Loaded l;
        Load(l, file);
        ASSERT_NE(l.store, nullptr);
        const int w = want.width, h = want.height;
        EXPECT_EQ(int(l.h()->imageWidth), w);
        EXPECT_EQ(int(l.h()->imageLength), h);
        int32_t form = -1;
        const std::vector<std::string> m = Messages(l.store, w, h, &form);
        const bool planes = form == TRL_PLANES;
        ASSERT_TRUE(planes || form == TRL_8BIT) << form;
        // Checked before the loop indexes the messages by row.
        ASSERT_EQ(m.size(), size_t(h) * (planes ? 3 : 1));
        std::string rgb;
        for (int y = 0; y < h; ++y) {
            // The store keeps the file's row order; a bottom-up file's header turns it upright.
            const int row = l.h()->rotation == 180 ? h - 1 - y : y;
            for (int x = 0; x < w; ++x) {
                if (planes) {
                    // Planes come as three messages a row. In a bottom-up picture of 10 rows, y =
                    // 0 reads row 9, that is messages 27, 28 and 29, and takes byte x of each.
                    for (int k = 0; k < 3; ++k) rgb.push_back(m[size_t(row) * 3 + size_t(k)][size_t(x)]);
                } else {
                    const SEL_CLOR_Entry& e = l.h()->colours->entries[uint8_t(m[size_t(row)][size_t(x)])];
                    rgb += {char(e.red), char(e.green), char(e.blue)};
                }
            }
        }
        EXPECT_TRUE(rgb == want.raster);
    }
    if (!tried) GTEST_SKIP() << "no sample bitmaps (libsdl2-image-tests, golang-golang-x-image-dev)";
}

// 24-bit PCX files (three colour planes a line; ImageMagick's and netpbm's, odd and even
// widths) load to the pixels that ImageMagick reads from them.
TEST(PilLoadBitmap, TrueColourPcxLoadsAsImageMagickReadsIt) {
    REQUIRE_PEER("/usr/bin/convert");
    REQUIRE_PEER("/usr/bin/ppmtopcx");
    // PCX lines have an even number of bytes, so width 33 carries a padding byte in each plane,
    // which must not turn up as a pixel, while width 40 needs none.
    for (const int w : {33, 40}) {
        const int h = 13;
        const std::string ppm = Path("pcx24_" + std::to_string(w) + ".ppm");
        std::string data = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        // Each channel follows its own formula, so planes delivered in the wrong order would not
        // match.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) data += {char(x * 7 + y), char(200 - y * 9), char((x ^ y) * 5)};
        WriteBytes(ppm, data);
        const std::string magick = Path("pcx24_magick.pcx"), netpbm = Path("pcx24_netpbm.pcx");
        ASSERT_EQ(rastertest::Run({"convert", ppm, "-type", "TrueColor", magick}), 0);
        ASSERT_EQ(rastertest::Run({"ppmtopcx", "-24bit", ppm}, netpbm), 0);
        for (const std::string& file : {magick, netpbm}) {
            SCOPED_TRACE(file + " " + std::to_string(w));
            // Byte 65 holds the number of planes; 3 confirms that the writer made a true-colour
            // file and not a palette one.
            ASSERT_EQ(uint8_t(ReadBytes(file)[65]), 3);
            const std::string ref = Path("pcx24_ref.ppm");
            ASSERT_EQ(rastertest::Run({"convert", file, "-depth", "8", "ppm:" + ref}), 0);
            const Pnm want = ReadPnm(ref);
            ASSERT_EQ(want.width, w);
            Loaded l;
            Load(l, file);
            ASSERT_NE(l.store, nullptr);
            int32_t form = -1;
            const std::vector<std::string> m = Messages(l.store, w, h, &form);
            ASSERT_EQ(form, TRL_PLANES);
            ASSERT_EQ(m.size(), size_t(h) * 3);
            std::string rgb;
            // Interleaves the planes again: pixel x of row y takes byte x of messages 3y, 3y + 1
            // and 3y + 2. The at() call throws on a message shorter than the width, so a short
            // line fails the test.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int k = 0; k < 3; ++k) rgb.push_back(m[size_t(y) * 3 + size_t(k)].at(size_t(x)));
            EXPECT_TRUE(rgb == want.raster);
        }
    }
}
