// The bitmap headers against ImageMagick's identify and netpbm over files they made,
// crafted chains and hostile headers, and the writer read back by identify.
#include "hel_testutil.h"

#include <cmath>
#include <cstring>

#include "vx/flr.h"

using namespace heltest;

namespace {

// Tests the bitmap reader, page counter and writer from two sides: against what outside tools say
// about a file, and against exact values for bitmaps assembled in memory. Picture feeds the
// outside converters, whose output goes through Read and is compared with the answer from
// Identify, which is empty if the tool fails. Bitmap makes a small valid file that tests patch at
// fixed offsets with Put32 and hand to the reader through Direct. The writer test runs the other
// way and has both identify and the library read its file.
std::string Identify(const std::string& file, const std::string& format) {
    std::string out = Path("identify.txt");
    if (heltest::Run({"identify", "-format", format, file}, out) != 0) return "";
    return rastertest::ReadBytes(out);
}

// A picture with colour and grey steps, as a PPM.
std::string Picture(int w, int h) {
    std::string ppm = Path("pic" + std::to_string(w) + "x" + std::to_string(h) + ".ppm");
    std::string data = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Red repeats only after 32 columns and green after 64 rows, so the 37 by 21 picture
            // has more than 256 colours and the 16-colour case really has to reduce it.
            data.push_back(char((x * 40) & 0xFF));
            data.push_back(char((y * 60) & 0xFF));
            data.push_back(char(((x + y) % 3) * 100));
        }
    rastertest::WriteBytes(ppm, data);
    return ppm;
}

// Stores the low byte first, as bitmap files do. The string must already reach past at + 3, since
// nothing is appended.
void Put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}
uint32_t Get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    // The cast to uint8_t comes before the widening: where char is signed, a byte such as 0xF0
    // would otherwise fill the upper bits with ones.
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
    return v;
}

// A Windows bitmap built by hand: 1 bit, the given palette and pixels per metre.
std::string Bitmap(int w, int h, uint32_t perMetre, bool whiteFirst, int32_t height = 0) {
    // Rows are padded to 32 bits: 33 pixels of 1 bit take 8 bytes.
    int rb = ((w + 31) / 32) * 4;
    // The 62 bytes before the pixels are the file header of 14, the info header of 40 and two
    // palette entries of 4.
    std::string s(62 + size_t(rb) * size_t(h), '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 2, uint32_t(s.size()));
    Put32(s, 10, 62);
    Put32(s, 14, 40);
    Put32(s, 18, uint32_t(w));
    // A nonzero height replaces only the stored field; the pixel data is still sized by h. So h =
    // 7 with height = -7 is a complete top-down bitmap.
    Put32(s, 22, uint32_t(height ? height : h));
    s[26] = 1;
    s[28] = 1;
    Put32(s, 38, perMetre);
    Put32(s, 42, perMetre);
    uint8_t a = whiteFirst ? 255 : 0;
    // Blue, green and red get the same value, so the entries are pure black and white. The fourth
    // byte stays 0.
    for (int i = 0; i < 3; ++i) {
        s[54 + i] = char(a);
        s[58 + i] = char(255 - a);
    }
    return s;
}


} // namespace

TEST(BmpHeader, FilesOfThePeersReadAsIdentifySeesThem) {
    REQUIRE_PEER("/usr/bin/identify");
    REQUIRE_PEER("/usr/bin/ppmtobmp");
    std::string ppm = Picture(37, 21);
    std::string pbm = Path("pic.pbm"), pgm = Path("pic.pgm");
    ASSERT_EQ(heltest::Run({"convert", ppm, "-threshold", "50%", pbm}), 0);
    ASSERT_EQ(heltest::Run({"convert", ppm, "-colorspace", "gray", pgm}), 0);
    // ppl is the expected line width in pixels after padding to four bytes: 37 pixels become 64 at
    // 1 bit and 40 at 4 or 8 bits. At 24 bits it stays 37, and the padding shows in bytesPerLine,
    // 112 instead of 111.
    struct Case {
        const char* name;
        std::vector<std::string> argv;   // makes the file named last
        int bpp, sub, colours;
        uint32_t ppl;
    } cases[] = {
        {"im1", {"convert", pbm, "-type", "bilevel", "-density", "300", "-units", "PixelsPerInch", "bmp3:" + Path("im1.bmp")}, 1, 9, 2, 64},
        {"im4", {"convert", ppm, "-colors", "16", "-type", "palette", "bmp3:" + Path("im4.bmp")}, 4, 9, 16, 40},
        {"im8", {"convert", pgm, "-type", "palette", "-compress", "none", "bmp3:" + Path("im8.bmp")}, 8, 9, 256, 40},
        {"im24", {"convert", ppm, "-type", "truecolor", "bmp3:" + Path("im24.bmp")}, 24, 9, 1 << 24, 37},
        {"rle8", {"convert", pgm, "-type", "palette", "-compress", "RLE", "bmp3:" + Path("rle8.bmp")}, 8, 42, 256, 40},
        {"pnm24", {"ppmtobmp", "-windows", ppm}, 24, 9, 1 << 24, 37},
        {"pnm8", {"ppmtobmp", "-windows", "-bpp=8", pgm}, 8, 9, 256, 40},
        {"pnm1", {"ppmtobmp", "-windows", pbm}, 1, 9, 2, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = Path(std::string(c.name) + ".bmp");
        std::vector<std::string> argv = c.argv;
        // ppmtobmp writes to standard output, which Run stores in the file; convert names its own
        // output as its last argument.
        if (argv[0] == "ppmtobmp") ASSERT_EQ(heltest::Run(argv, file), 0);
        else ASSERT_EQ(heltest::Run(argv), 0);
        std::string id = Identify(file, "%w %h %x %y %[bmp:number-colors]");
        int iw = 0, ih = 0;
        double ix = 0, iy = 0;
        // Only the two sizes must parse; the resolution is worked out from the file's own bytes
        // below.
        ASSERT_GE(sscanf(id.c_str(), "%d %d %lf %lf", &iw, &ih, &ix, &iy), 2) << id;
        Read r(file);
        ASSERT_EQ(r.result, 0);
        Header* h = r.h();
        std::string bytes = rastertest::ReadBytes(file);
        // Uncompressed data of four-byte lines, or run-length data.
        EXPECT_EQ(h->format, 8448 | c.sub);
        EXPECT_EQ(h->imageWidth, uint32_t(iw));
        EXPECT_EQ(h->imageLength, uint32_t(ih));
        EXPECT_EQ(h->length, ih);
        EXPECT_EQ(uint32_t(h->width), c.ppl);
        EXPECT_EQ(h->colours->allocBits, c.bpp);
        EXPECT_EQ(h->stripOffsets[0], Get32(bytes, 10));
        // Rotation 180 with mirror 1 is how rows stored bottom-up are described; top-down files
        // give 0 and 0.
        EXPECT_EQ(h->rotation, 180);
        EXPECT_EQ(h->mirror, 1);
        uint32_t pm = Get32(bytes, 38);
        // The expected rule: outside 10 to 1200 dots per inch the value is replaced by 200.
        // Otherwise 0.49 is added and the fraction cut: 11811 per metre is 299.9994, which gives
        // 300.
        double dpi = pm * 0.0254 < 10 || pm * 0.0254 > 1200 ? 200 : std::trunc(pm * 0.0254 + 0.49);
        EXPECT_EQ(h->xres, dpi);
        if (c.colours <= 256) {
            // A colour count of 0 means the full palette for the depth.
            uint32_t used = Get32(bytes, 46);
            EXPECT_EQ(h->colours->coloursUsed, used && used < uint32_t(c.colours) ? int(used) : c.colours);
        }
        if (c.bpp == 24) EXPECT_EQ(h->bytesPerLine, uint32_t((3 * iw + 3) & ~3));
        if (std::string(c.name) == "im1") EXPECT_EQ(h->xres, 300);
    }
}

TEST(BmpHeader, ResolutionPaletteAndTopDown) {
    struct Case {
        uint32_t perMetre;
        bool whiteFirst;
        int32_t height;
        double dpi;
        int negative, rotation, mirror;
    } cases[] = {
        {11811, false, 0, 300, 1, 180, 1},
        {5, false, 0, 200, 1, 180, 1},
        {11811, true, 0, 300, 0, 180, 1},
        {3780, false, -7, 96, 1, 0, 0},   // top-down rows
    };
    for (const Case& c : cases) {
        // 5 per metre is about 0.13 dots per inch and falls back to 200, while 3780 gives 96.012
        // and so 96.
        Direct d(bmp_ReadHeader, Bitmap(33, 7, c.perMetre, c.whiteFirst, c.height));
        ASSERT_EQ(d.result, 0);
        // The reported size is the two headers, 14 + 40, without the palette.
        EXPECT_EQ(d.size, 54);
        EXPECT_EQ(d.h()->xres, c.dpi);
        EXPECT_EQ(d.h()->yres, c.dpi);
        EXPECT_EQ(d.h()->negative, c.negative);
        EXPECT_EQ(d.h()->rotation, c.rotation);
        EXPECT_EQ(d.h()->mirror, c.mirror);
        EXPECT_EQ(d.h()->length, 7);
        EXPECT_EQ(d.h()->width, 64);   // 33 pixels pad to 64
    }
}

TEST(BmpHeader, ChainOfBitmapsIsAPageChainAndCounts) {
    // The first bitmap is 102 bytes long, 62 plus five rows of 8. The second page must therefore
    // have its pixels at 102 + 62 = 164, counted from the start of the whole file.
    std::string one = Bitmap(40, 5, 3780, false), two = Bitmap(16, 3, 7874, false);
    std::string both = one + two;
    Direct d(bmp_ReadHeader, both);
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(d.pages(), 2);
    Header* p = HEL_Data(d.h()->next);
    EXPECT_EQ(p->imageWidth, 16u);
    EXPECT_EQ(p->xres, 200);   // 7874 per metre is exactly 200
    EXPECT_EQ(p->stripOffsets[0], one.size() + 62);
    Raw r(both);
    // Index -1 asks for the number of pages; index 0 asks about the first one and also fills in
    // its kind.
    EXPECT_EQ(bmp_CountPages(r.handle, nullptr, -1), 2);
    int32_t kind = 0;
    EXPECT_EQ(bmp_CountPages(r.handle, &kind, 0), 1);
    EXPECT_EQ(kind, 82);
    // A file size that does not advance, or leads out of the file, ends the walk.
    for (uint32_t size : {0u, 13u, 54u * 0 + 1u, 0xFFFFFFF0u}) {
        std::string b = one;
        Put32(b, 2, size);
        b += one;
        Direct x(bmp_ReadHeader, b);
        EXPECT_EQ(x.result, 0);
        EXPECT_EQ(x.pages(), 1) << size;
        Raw rr(b);
        // The reader must give exactly one page, while the counter is only held to no more than
        // one.
        EXPECT_LE(bmp_CountPages(rr.handle, nullptr, -1), 1) << size;
    }
}

TEST(BmpHeader, HostileHeadersGiveTheFormatCode) {
    std::string good = Bitmap(8, 2, 3780, false);
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        int width;   // 4 or 2 bytes
    } cases[] = {
        {"info size", 14, 64, 4}, {"compression", 30, 4, 4}, {"planes", 26, 2, 2},
        {"depth", 28, 7, 2},      {"width 0", 18, 0, 4},     {"height 0", 22, 0, 4},
        {"negative width", 18, 0x80000000u, 4}, {"data beyond the file", 10, 100000, 4},
        {"rle8 at 1 bit", 30, 1, 4}, {"width rounding past the signed range", 18, 0x7fffffffu, 4},
    };
    for (const Case& c : cases) {
        // Each case patches a fresh copy, so exactly one field differs from a bitmap that is
        // otherwise valid.
        std::string b = good;
        if (c.width == 4) Put32(b, c.at, c.value);
        else { b[c.at] = char(c.value); b[c.at + 1] = char(c.value >> 8); }
        Direct d(bmp_ReadHeader, b);
        EXPECT_EQ(d.result, -2413) << c.name;
    }
    // One byte short of the 54 that the two headers need.
    Direct shortRead(bmp_ReadHeader, good.substr(0, 53));
    EXPECT_EQ(shortRead.result, -2413);
    // A palette that the file cuts short is read as far as it goes.
    std::string cut = good;
    // The data offset moves to 54 because the usual 62 would lie outside the 56 bytes left, and
    // data beyond the file is refused above. Two bytes of the palette remain.
    Put32(cut, 10, 54);
    cut.resize(56);
    Direct partial(bmp_ReadHeader, cut);
    EXPECT_EQ(partial.result, 0);
}

TEST(BmpHeader, Os2BitmapsAndTheirDepths) {
    // The old info header has 12 bytes and 16-bit sizes. A width of 13 stays 13 at 1 bit and
    // becomes 16 at the other accepted depths; 16 bits per pixel is refused.
    for (auto [bpp, ok, ppl] : std::vector<std::tuple<int, bool, int>>{{1, true, 13}, {4, true, 16}, {8, true, 16}, {24, true, 16}, {16, false, 0}}) {
        // Room for the largest case: 26 header bytes, 256 palette entries of 3 bytes and four
        // 8-bit rows of 16.
        std::string s(26 + 3 * 256 + 64, '\0');
        s[0] = 'B';
        s[1] = 'M';
        Put32(s, 10, 26 + 3 * (bpp <= 8 ? (1 << bpp) : 0));
        Put32(s, 14, 12);
        s[18] = 13;
        s[20] = 4;
        s[22] = 1;
        s[24] = char(bpp);
        s[26] = char(200);   // first palette entry: blue
        Direct d(bmp_ReadHeader, s);
        if (!ok) {
            EXPECT_EQ(d.result, -2413);
            continue;
        }
        ASSERT_EQ(d.result, 0) << bpp;
        EXPECT_EQ(d.h()->format, 14592 | 11);
        EXPECT_EQ(d.h()->width, ppl) << bpp;
        EXPECT_EQ(d.h()->xres, 200);
        if (bpp <= 8) EXPECT_EQ(d.h()->colours->entries[0].blue, 200);
    }
}

TEST(BmpHeader, WriterHeaderReadsInIdentify) {
    REQUIRE_PEER("/usr/bin/identify");
    OpenLib();
    struct Case {
        int bits;
        int32_t width, lines;
    } cases[] = {{1, 33, 10}, {8, 36, 9}, {24, 20, 6}};
    for (const Case& c : cases) {
        OBJ_Object* o = HEL_AllocateHeader();
        Header* h = HEL_Data(o);
        h->format = 8448 | 9;
        h->imageWidth = uint32_t(c.width);
        h->imageLength = uint32_t(c.lines);
        h->xres = h->yres = 300;
        // The 1-bit case keeps the colour table of the new header; the deeper ones free it and put
        // in their own.
        if (c.bits > 1) {
            SEL_CLOR_Free(h->colours);
            h->colours = SEL_CLOR_Alloc(c.bits == 8 ? 256 : 1 << 24);
            if (c.bits == 8) {
                SEL_CLOR_SetDefault(h->colours, SEL_CLOR_DEFAULT_GREY);
                h->colours->coloursUsed = 256;
                h->colours->greyKind = 1;
            }
        }
        // Rows of 8, 36 and 60 bytes for the three cases.
        uint32_t row = uint32_t(((c.width * c.bits + 31) / 32) * 4);
        h->stripByteCounts[0] = row * uint32_t(c.lines);
        std::string file = Path("w" + std::to_string(c.bits) + ".bmp");
        {
            // The inner scope ends the life of the file object before identify opens the same
            // path.
            rastertest::File f(file, FLR_CREATE);
            ASSERT_EQ(bmp_WriteHeader(h, f.h), 0);
            std::string rows(h->stripByteCounts[0], '\0');
            FLR_Write(f.h, rows.data(), int32_t(rows.size()));
        }
        std::string id = Identify(file, "%w %h %z %x");
        int w = 0, l = 0, depth = 0;
        double x = 0;
        ASSERT_EQ(sscanf(id.c_str(), "%d %d %d %lf", &w, &l, &depth, &x), 4) << id;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(l, c.lines);
        // 300 per inch divided by 2.54 is 118.11.
        EXPECT_NEAR(x, c.bits == 1 ? 118.11 : 118.11, 0.01);   // per centimetre
        Read back(file);
        ASSERT_EQ(back.result, 0);
        EXPECT_EQ(back.h()->imageWidth, uint32_t(c.width));
        EXPECT_EQ(back.h()->xres, 300);
        EXPECT_EQ(back.h()->colours->allocBits, c.bits);
        OBJ_DestroyObjectTrace(o, VX_HERE);
    }
}
