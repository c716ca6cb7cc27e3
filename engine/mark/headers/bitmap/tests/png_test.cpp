// PNG headers against the peers: sizes, colour types, palettes, interlace and resolution as
// identify reports them, pixels through the chunk, inflate and filter stages as pngtopnm
// gives them; our header before IDAT chunks checked by pngcheck, zlib and the readers.
#include "bitmap_testutil.h"

using namespace bmptest;

namespace {

// Three kinds of check share one fixture and its temporary directory. Files made by outside tools
// are read by the header reader, then unpacked by the codec stages and compared with what the
// peers decode. Small PNGs built byte by byte drive the reader into its error codes and fallbacks.
// Headers written by the library are joined to image data packed by a helper, then read by the
// peers and by the library's own reader. The constant has a zero low byte, so a format is made by
// OR: 13312 | 46 for a plain file, 13312 | 47 for an interlaced one.
constexpr int32_t kPng = 13312;

class PngHeaders : public ::testing::Test {
protected:
    // The directory is made before SetUp runs, and TearDown also runs after a skip, so a missing
    // tool leaves nothing behind.
    std::string d = TempDir("pnghdr");
    void SetUp() override {
        for (const char* t : {"convert", "identify", "pngtopnm", "ppmtoppm"})
            if (!Have(t)) GTEST_SKIP() << t << " missing";
        OpenLib();
        Shell("convert -size 53x29 plasma:fractal -seed 5 " + d + "/src.ppm");
    }
    void TearDown() override { std::filesystem::remove_all(d); }
};

// The samples of every row as the file holds them, through the codecs.
Bytes Samples(const std::string& path, const Header* h, int32_t* result) {
    // allocBits counts a whole pixel as the file stores it, not one sample: 24 for 8-bit RGB, 64
    // for 16-bit RGBA. The filter stage is given the same value as the inflate stage, so both
    // agree on the row length.
    const int32_t w = int32_t(h->imageWidth), l = int32_t(h->imageLength), bits = h->colours->allocBits;
    return Through({Rest(path, h)}, [&](PipeLine* p) {
        return TRL_OpenChunktoLZ77(p) | TRL_OpenLZ77toRAW(p, w, bits, nullptr) | TRL_OpenFilterLine(p, l, w, bits, 0, 0);
    }, result);
}

TEST_F(PngHeaders, PeerFilesGiveSizeColoursResolutionAndPixels) {
    struct Case {
        std::string name, options;
    } cases[] = {
        {"grey8", "-colorspace Gray -depth 8 PNG8:"}, {"rgb", "-depth 8 PNG24:"}, {"rgba", "-alpha on -depth 8 PNG32:"},
        {"palette", "-colors 40 PNG8:"}, {"grey16", "-colorspace Gray -depth 16 PNG48:"}, {"bilevel", "-monochrome "},
        {"dpi300", "-units PixelsPerInch -density 300 PNG24:"}, {"dpcm", "-units PixelsPerCentimeter -density 40 PNG24:"},
        {"interlaced", "-interlace PNG PNG24:"},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        const std::string f = d + "/" + c.name + ".png";
        // The last word is an output prefix such as PNG24: and must be glued to the file name,
        // while the words before it stay separate arguments. The bilevel options end in a space,
        // so their last word is empty and the plain name is used.
        const size_t colon = c.options.rfind(' ');
        Shell("convert " + d + "/src.ppm " + c.options.substr(0, colon) + " " + c.options.substr(colon + 1) + f);
        files.push_back(f);
    }
    // Files installed on the machine only widen the set; the generated ones are there regardless.
    for (const char* f : {"/usr/libexec/installed-tests/SDL2_image/sample.png", "/usr/libexec/installed-tests/gdk-pixbuf/dpi.png"})
        if (std::filesystem::exists(f)) files.push_back(f);
    // PngSuite, where it is installed.
    for (const char* dir : {"/usr/share/doc/libsixel-examples/images", "/usr/share/libsixel/images"})
        if (std::filesystem::exists(dir))
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
                if (e.path().extension() == ".png") files.push_back(e.path().string());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        Read r(f, kPng);
        // An ASSERT inside this loop ends the whole test, so the files after a failing one are not
        // looked at.
        ASSERT_EQ(r.result, 0);
        const Header* h = r.h();
        std::istringstream id(Shell("identify -units PixelsPerInch -format '%w %h %[interlace] %x %y %[type]' '" + f + "' 2>/dev/null"));
        uint32_t w = 0, l = 0;
        std::string interlace, type;
        double x = 0, y = 0;
        id >> w >> l >> interlace >> x >> y >> type;
        EXPECT_EQ(h->imageWidth, w);
        EXPECT_EQ(h->imageLength, l);
        EXPECT_EQ(h->format, kPng | (interlace == "None" ? 46 : 47)) << interlace;
        const Bytes all = ReadFile(f);
        // The unit byte follows the 4-byte chunk name and two 4-byte densities, hence 12. Only
        // unit 1, the metre, gives a real resolution; otherwise 200 is expected. The 0.51 leaves
        // room for one side rounding to a whole number per inch.
        if (all.find("pHYs") != Bytes::npos && uint8_t(all[all.find("pHYs") + 12]) == 1) {
            EXPECT_NEAR(h->xres, x, 0.51);
            EXPECT_NEAR(h->yres, y, 0.51);
        } else {
            EXPECT_EQ(h->xres, 200);
        }
        // The signature takes 8 bytes, the IHDR's length and name 8 more, and width and height
        // another 8, so the depth is at 24 and the colour type at 25.
        const uint8_t depth = uint8_t(all[24]), kind = uint8_t(all[25]);
        const int samples = kind == 2 ? 3 : kind == 6 ? 4 : kind == 4 ? 2 : 1;
        EXPECT_EQ(h->colours->allocBits, depth * samples);
        // Unlike allocBits, this is 8 or 24 whatever the file's depth: a 1-bit file still has 8
        // here, and 16-bit RGB has 24.
        EXPECT_EQ(h->colours->bits, kind == 2 || kind == 6 ? 24 : 8);
        EXPECT_EQ(h->colours->greyKind != 0, kind == 0 || kind == 4);
        // The kept header stops before IDAT and the strip starts at its chunk.
        EXPECT_EQ(all.compare(h->stripOffsets[0] + 4, 4, "IDAT"), 0);
        // Samples runs the filter stage once over rows of full width. Interlaced data is seven
        // passes with row widths of their own, so those files are checked by header only.
        if ((h->format & 0xFF) == 47) continue;
        int32_t result = -1;
        const Bytes s = Samples(f, h, &result);
        EXPECT_EQ(result, 0);
        int status = -1;
        const Pnm want = ParsePnm(Shell("pngtopnm " + f + " 2>/dev/null | ppmtoppm", &status));
        ASSERT_EQ(status, 0);
        // Rows are padded to a whole byte: 53 pixels of 1 bit take (53 + 7) / 8 = 7 bytes. The
        // size is asserted because the loops below index the samples without a bounds check of
        // their own.
        const size_t row = (size_t(w) * depth * samples + 7) / 8;
        ASSERT_EQ(s.size(), row * l);
        // Both as RGB samples: pngtopnm's output through ppmtoppm.
        Bytes got;
        for (uint32_t yy = 0; yy < l; ++yy)
            for (uint32_t xx = 0; xx < w; ++xx) {
                if (depth < 8) {
                    // Pixels are packed from the high bit down. At depth 2, pixel 5 starts at bit
                    // 10, which is byte 1, and is shifted down by 8 - 2 - 2 = 4 before the mask of
                    // 3.
                    const uint32_t bit = xx * depth, v = (uint8_t(s[yy * row + bit / 8]) >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
                    if (kind == 3) {
                        const SEL_CLOR_Entry e = h->colours->entries[v];
                        got += char(e.red), got += char(e.green), got += char(e.blue);
                    } else {
                        // The largest value at depths 1, 2 and 4 is 1, 3 or 15, which all divide
                        // 255, so the scaling is exact: 5 at depth 4 becomes 85.
                        got += Bytes(3, char(v * 255 / ((1u << depth) - 1)));
                    }
                } else if (kind == 3) {
                    const SEL_CLOR_Entry e = h->colours->entries[uint8_t(s[yy * row + xx])];
                    got += char(e.red), got += char(e.green), got += char(e.blue);
                } else {
                    // 16-bit samples are copied as byte pairs; PNG and PNM both put the high byte
                    // first, so no swap is needed.
                    const size_t bytes = depth / 8, at = yy * row + xx * bytes * samples;
                    // Grey goes to all three; alpha is dropped.
                    if (kind == 0 || kind == 4)
                        for (int k = 0; k < 3; ++k) got += s.substr(at, bytes);
                    else
                        got += s.substr(at, bytes * 3);
                }
            }
        EXPECT_TRUE(got == want.raster) << got.size() << " against " << want.raster.size();
    }
}

// The signature and an IHDR, then chunks, then an IDAT.
Bytes Png(uint8_t depth, uint8_t kind, uint8_t interlace, const Bytes& between, uint8_t filter = 0) {
    auto be = [](uint32_t v) { return B({int(v >> 24), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)}); };
    auto chunk = [&](const char* t, const Bytes& data) {
        // The IHDR's CRC is checked: it is the real one.
        uint32_t crc = 0xFFFFFFFFu;
        // The CRC covers the chunk's name and data but not its length. It starts from all ones and
        // is inverted at the end.
        for (const char ch : std::string(t) + data) crc = vx::mark::hdr::PngCrcTable()[(crc ^ uint8_t(ch)) & 0xFF] ^ (crc >> 8);
        return be(uint32_t(data.size())) + t + data + be(std::string(t) == "IHDR" ? ~crc : 0);
    };
    return B({0x89, 'P', 'N', 'G', 13, 10, 26, 10}) + chunk("IHDR", be(5) + be(3) + B({depth, kind, 0, filter, interlace})) +
           between + chunk("IDAT", "xx") + chunk("IEND", "");
}

// The CRC is left as zeros; the cases that expect a result of 0 show that the header read accepts
// this for tEXt and pHYs.
Bytes Chunk(const char* t, const Bytes& data) {
    const uint32_t n = uint32_t(data.size());
    return B({int(n >> 24), int(n >> 16 & 255), int(n >> 8 & 255), int(n & 255)}) + t + data + Bytes(4, '\0');
}

TEST_F(PngHeaders, DamagedAndHostileHeaders) {
    struct Case {
        const char* what;
        Bytes file;
        int32_t result;
    } cases[] = {
        {"interlace method 2", Png(8, 2, 2, ""), -2413},
        {"filter method 1", Png(8, 2, 0, "", 1), -2413},
        {"colour type 5", Png(8, 5, 0, ""), -2413},
        {"PLTE of 257 entries", Png(8, 3, 0, Chunk("PLTE", Bytes(771, 'a'))), -2406},
        {"PLTE past the depth", Png(2, 3, 0, Chunk("PLTE", Bytes(15, 'a'))), -2406},
        {"no IDAT", Png(8, 2, 0, "").substr(0, 33), -2413},
        {"chunk past the end", Png(8, 2, 0, Chunk("tEXt", "abc")).substr(0, 40), -2413},
        // Chunks not kept may pass the buffer and the 16-bit kept length.
        {"70,000 bytes of text before IDAT", Png(8, 2, 0, Chunk("tEXt", Bytes(70000, 't')) + Chunk("pHYs", B({0, 0, 46, 35, 0, 0, 46, 35, 1}))), 0},
        {"pHYs unit 0 with x 0", Png(8, 0, 0, Chunk("pHYs", B({0, 0, 0, 0, 0, 0, 0, 9, 0}))), 0},
        {"pHYs unit 0, twice as tall", Png(8, 0, 0, Chunk("pHYs", B({0, 0, 0, 1, 0, 0, 0, 2, 0}))), 0},
    };
    for (const Case& c : cases) {
        Direct r(helpng_ReadHeader, c.file, 32000);
        EXPECT_EQ(r.result, c.result) << c.what;
        if (r.result != 0) continue;
        // What is kept is at most the 33 bytes up to the IHDR's end plus one pHYs chunk of 12 + 9
        // = 21, so the 70,000 bytes of text must have been dropped.
        EXPECT_LE(r.size, 33 + 21) << c.what;
        EXPECT_EQ(c.file.compare(r.h()->stripOffsets[0] + 4, 4, "IDAT"), 0) << c.what;
    }
    // These checks pick cases by position, so a new case belongs at the end of the table. Here 46
    // * 256 + 35 = 11811 a metre is 299.9994 an inch, and exactly 300 is expected.
    Direct big(helpng_ReadHeader, cases[7].file, 32000);
    EXPECT_EQ(big.h()->xres, 300);
    // With no unit only the ratio of the two densities counts, and an x of 0 gives none, so both
    // directions stay at 200.
    Direct zero(helpng_ReadHeader, cases[8].file, 32000);
    EXPECT_EQ(zero.h()->xres, 200);
    EXPECT_EQ(zero.h()->yres, 200);
    // The ratio 1 to 2 is applied to the default: x stands for 200, so y becomes 400.
    Direct tall(helpng_ReadHeader, cases[9].file, 32000);
    EXPECT_EQ(tall.h()->yres, 400);
    // A refused interlace method leaves the format with its low byte zero, neither 46 nor 47.
    EXPECT_EQ(Direct(helpng_ReadHeader, Png(8, 2, 2, ""), 32000).h()->format, kPng);
}

// Our header and IDAT chunks of `raw` rows: the file's bytes.
Bytes Written(const std::string& d, const Header* h, const Bytes& raw, int bits) {
    WriteFile(d + "/raw", raw);
    int status = -1;
    Shell(Peers() + "idat " + d + "/idat " + std::to_string(h->width) + " " + std::to_string(h->length) + " " +
              std::to_string(bits) + " " + d + "/raw",
          &status);
    EXPECT_EQ(status, 0);
    // The ASSERT leaves only the lambda: after a failed header write the image data is not added,
    // but the caller still gets the file's bytes.
    return WriteFileWith(d + "/ours.png", [&](OBJ_Object* f) {
        ASSERT_EQ(helpng_WriteHeader(const_cast<Header*>(h), f), 0);
        Put(f, ReadFile(d + "/idat"));
    });
}

TEST_F(PngHeaders, OurFilesReadInThePeers) {
    if (!Have("pngcheck")) GTEST_SKIP() << "pngcheck missing";
    const int w = 37, l = 11;
    struct Case {
        const char* what;
        int bits;
        bool grey;
        double dpi;
        int negative;
    } cases[] = {
        {"1-bit, black-is-zero off, 300 dpi", 1, false, 300, 0}, {"1-bit, black-is-zero on, 0 dpi", 1, false, 0, 1},
        {"grey", 8, true, 150, 0}, {"palette of 40", 8, false, 300, 0}, {"truecolour", 24, false, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page(w, l, c.bits, c.dpi, c.grey, 40);
        page.h()->negative = c.negative;
        // The format word is the caller's: the writer leaves it.
        const int32_t word = 0x5A5A;
        memcpy(page.h()->formatArea, &word, 4);
        const int fileBits = c.bits == 24 ? 24 : c.bits;
        const size_t row = (size_t(w) * fileBits + 7) / 8;
        Bytes raw;
        // Palette samples stay below 40, the number of entries asked of the page. At 1 bit a row
        // of 37 pixels takes 5 bytes, and the 3 spare bits also carry the pattern without being
        // compared.
        for (int y = 0; y < l; ++y)
            for (size_t x = 0; x < row; ++x) raw += char(c.bits == 8 && !c.grey ? (x * 7 + y) % 40 : (x * 37 + y * 11) & 255);
        const Bytes file = Written(d, page.h(), raw, fileBits);
        int32_t after = 0;
        memcpy(&after, page.h()->formatArea, 4);
        EXPECT_EQ(after, word);
        int status = -1;
        const Bytes check = Shell("pngcheck -v " + d + "/ours.png 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        const Bytes crcs = Shell(Peers() + "crcs " + d + "/ours.png");
        EXPECT_EQ(crcs.find("bad"), Bytes::npos) << crcs;
        // The 1-bit files need a PLTE as well: the same raw bits are stored for both settings of
        // negative, so the palette has to say which value is black.
        EXPECT_EQ(crcs.find("PLTE") != Bytes::npos, !c.grey && c.bits != 24) << crcs;
        EXPECT_EQ(crcs.find("pHYs") != Bytes::npos, c.dpi > 0) << crcs;
        if (c.dpi == 300) {
            const size_t at = file.find("pHYs");
            ASSERT_NE(at, Bytes::npos);
            EXPECT_EQ(file.substr(at + 4, 9), B({0, 0, 46, 35, 0, 0, 46, 35, 1}));   // 11811 a metre
        }
        EXPECT_EQ(Shell("identify -format '%w %h' " + d + "/ours.png 2>/dev/null"), "37 11");
        if (Have("file")) EXPECT_NE(Shell("file -b " + d + "/ours.png").find("PNG image data, 37 x 11"), Bytes::npos);
        const Pnm got = ParsePnm(Shell("pngtopnm " + d + "/ours.png 2>/dev/null | ppmtoppm"));
        ASSERT_EQ(got.raster.size(), size_t(w) * l * 3);
        for (int y = 0; y < l; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* px = reinterpret_cast<const uint8_t*>(got.raster.data()) + 3 * (size_t(y) * w + x);
                std::string want;
                if (c.bits == 1) {
                    const bool set = uint8_t(raw[y * row + x / 8]) >> (7 - x % 8) & 1;
                    // A zero pixel is black exactly when black-is-zero is set.
                    const uint8_t v = (!set) == (c.negative == 1) ? 0 : 255;
                    want = Hex(v, v, v);
                } else if (c.grey) {
                    const uint8_t v = uint8_t(raw[y * row + x]);
                    want = Hex(v, v, v);
                } else if (c.bits == 8) {
                    const SEL_CLOR_Entry e = page.h()->colours->entries[uint8_t(raw[y * row + x])];
                    want = Hex(e.red, e.green, e.blue);
                } else {
                    const uint8_t* s = reinterpret_cast<const uint8_t*>(raw.data()) + y * row + 3 * x;
                    want = Hex(s[0], s[1], s[2]);
                }
                ASSERT_EQ(Hex(px[0], px[1], px[2]), want) << x << "," << y;
            }
        Read back(d + "/ours.png", kPng);
        ASSERT_EQ(back.result, 0);
        // A page of 0 dpi is written without pHYs and therefore comes back as the default 200, not
        // as 0.
        EXPECT_EQ(back.h()->xres, c.dpi > 0 ? c.dpi : 200);
    }
}

TEST_F(PngHeaders, ShortWriteIsReported) {
    Page page(8, 8, 8, 300, true);
    const std::string path = d + "/ro.png";
    // The file has to exist before it can be opened for reading only; the writes through that
    // handle then fail, and both writers must report it with the same code.
    WriteFile(path, "");
    FLR_FileSpec s = markkit::SpecOf(path);
    OBJ_Object* f = nullptr;
    ASSERT_EQ(FLR_OpenFile(&s, FLR_READ, &f), 0);
    EXPECT_EQ(helpng_WriteHeader(page.h(), f), -2403);
    EXPECT_EQ(helgif_WriteHeader(page.h(), f), -2403);
    FLR_Close(f);
    // The CRC table is one for every chunk written.
    EXPECT_EQ(vx::mark::hdr::PngCrcTable()[1], 0x77073096u);
}

} // namespace
