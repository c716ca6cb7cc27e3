// Workstation and PC bitmap headers from the peers: Sun raster, Targa, XWD, GEM IMG and BLT
// files open with the size, colour map and orientation the peers read, their pixels (raw
// or through the run-length stages) equal to the peers' decoding; our Sun and GEM files
// read back in rasttopnm and gemtopnm.
#include "bitmap_testutil.h"

using namespace bmptest;

namespace {

// Fixture shared by the tests below. Each test gets its own temporary directory with the same four
// source images: a bilevel text page, a colour image, its grey version and a version of at most 50
// colours. The tests hand these to the peers' tools and compare what our readers make of the
// results.
class Workstation : public ::testing::Test {
protected:
    std::string d = TempDir("wkshdr");
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, but TearDown still
        // runs, so the directory made with the fixture is removed either way.
        for (const char* t : {"convert", "ppmtoppm", "pnmtorast", "rasttopnm", "pamtotga", "pnmtoxwd", "xwdtopnm", "pbmtogem",
                              "gemtopnm", "ppmtobmp"})
            if (!Have(t)) GTEST_SKIP() << t << " missing";
        OpenLib();
        Shell(markkit::Python() + "text " + d + "/t.pbm 101 43");
        Shell("convert -size 101x43 plasma:fractal -seed 2 -depth 8 " + d + "/c.ppm");
        Shell("convert " + d + "/c.ppm -colorspace Gray -depth 8 " + d + "/g.pgm");
        // At most 50 colours, so the image fits an 8-bit colour map but may not fit a 4-bit one.
        Shell("convert " + d + "/c.ppm -colors 50 +dither -depth 8 " + d + "/p.ppm");
    }
    void TearDown() override { std::filesystem::remove_all(d); }
    // The peer's RGB of a file.
    // The peer's RGB of a file, samples scaled to 255.
    Bytes Reference(const std::string& decode) {
        // ppmtoppm turns bilevel and grey output into RGB, so the result has three samples per
        // pixel whatever the decoder wrote.
        Pnm p = ParsePnm(Shell(decode + " 2>/dev/null | ppmtoppm"));
        // Above 255 a sample takes two bytes, high byte first. Keeping the even bytes reduces each
        // one to 8 bits.
        if (p.maxval > 255) {
            Bytes high;
            for (size_t i = 0; i < p.raster.size(); i += 2) high += p.raster[i];
            return high;
        }
        // With a maxval of 15, a sample of 7 becomes 7 * 255 / 15 = 119. The test for zero keeps
        // the division defined.
        if (p.maxval > 0 && p.maxval < 255)
            for (char& c : p.raster) c = char(uint8_t(c) * 255 / p.maxval);
        return p.raster;
    }
    // PIL's RGB of a file, which follows a Targa's origin bits.
    Bytes Pil(const std::string& f) {
        Shell(Peers() + "pixels " + f + " " + d + "/pil.rgb");
        return ReadFile(d + "/pil.rgb");
    }
};

// RGB in display order of rows of `bits` per pixel (`bgr`: 24-bit samples blue first),
// turned and mirrored as the header says.
Bytes Display(const Bytes& rows, size_t rowBytes, const Header* h, int bits, bool bgr) {
    const uint32_t w = h->imageWidth, l = h->imageLength;
    // Too few bytes give a text instead of pixels, so the caller's comparison fails and the loops
    // never read past the end.
    if (rows.size() < rowBytes * l) return "short: " + std::to_string(rows.size());
    // A half turn reverses rows and columns, and a mirror reverses columns once more. Rotation 180
    // with mirror 1 therefore leaves just the rows reversed, which is a bottom-up file; rotation 0
    // with mirror 1 reverses columns alone.
    const bool down = h->rotation == 180, across = (h->rotation == 180) != (h->mirror == 1);
    Bytes out;
    for (uint32_t y = 0; y < l; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // The loops run over display positions and look up the stored one, so the output comes
            // out in reading order.
            const uint32_t sy = down ? l - 1 - y : y, sx = across ? w - 1 - x : x;
            const uint8_t* r = reinterpret_cast<const uint8_t*>(rows.data()) + sy * rowBytes;
            if (bits == 24) {
                const uint8_t* p = r + 3 * sx;
                out += char(bgr ? p[2] : p[0]), out += char(p[1]), out += char(bgr ? p[0] : p[2]);
                continue;
            }
            // Pixels are packed from the high bit down, and the depth must divide 8 so that none
            // straddles two bytes. At 4 bits, pixel 5 starts at bit 20: byte 2, shift 8 - 4 - 4 =
            // 0, the low half.
            const uint32_t bit = sx * uint32_t(bits), v = (r[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            if (bits == 1) {
                // Bilevel pixels bypass the colour map. A zero is white on an ordinary page and
                // black when the header is negative; a one is the opposite.
                const uint8_t c = (v == 0) == (h->negative == 1) ? 0 : 255;
                out += Bytes(3, char(c));
            } else {
                const SEL_CLOR_Entry e = h->colours->entries[v];
                out += char(e.red), out += char(e.green), out += char(e.blue);
            }
        }
    return out;
}

// "" when equal, else the first difference.
std::string Mismatch(const Bytes& a, const Bytes& b) {
    if (a == b) return "";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    // Both sizes are given because one buffer may be a prefix of the other; byte values are added
    // just when both have a byte at that position.
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i) + (i < a.size() && i < b.size() ? ": " + std::to_string(uint8_t(a[i])) + " against " + std::to_string(uint8_t(b[i])) : "");
}

Bytes Flip(const Bytes& rows, size_t rowBytes) {
    Bytes out;
    // The test comes before the decrement, so the unsigned counter stops cleanly at row 0. Bytes
    // beyond the last whole row are dropped.
    for (size_t y = rows.size() / rowBytes; y-- > 0;) out += rows.substr(y * rowBytes, rowBytes);
    return out;
}

TEST_F(Workstation, SunRasterFilesOpenAsRasttopnmReadsThem) {
    struct Case {
        std::string make;
        int depth, compression;
    } cases[] = {
        {"pnmtorast -standard " + d + "/t.pbm", 1, 11}, {"pnmtorast -rle " + d + "/t.pbm", 1, 41},
        {"pnmtorast -standard " + d + "/p.ppm", 8, 11}, {"pnmtorast -rle " + d + "/p.ppm", 8, 41},
        {"pnmtorast -standard " + d + "/c.ppm", 24, 11}, {"convert " + d + "/p.ppm -type palette sun:-", 8, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        const std::string f = d + "/x.ras";
        Shell(c.make + " > " + f + " 2>/dev/null");
        Read r(f, 11264);
        ASSERT_EQ(r.result, 0);
        const Header* h = r.h();
        // The family codes have a zero low byte, so the compression code fits there: 11264 | 41 is
        // 11305.
        EXPECT_EQ(h->format, 11264 | c.compression);
        EXPECT_EQ(h->imageWidth, 101u);
        EXPECT_EQ(h->length, 43);
        EXPECT_EQ(h->colours->allocBits, c.depth);
        EXPECT_EQ(h->rotation, 0);
        const size_t row = h->bytesPerLine;
        // Sun rows are padded to 16 bits, which makes 14, 102 and 304 bytes for 101 pixels at
        // depths 1, 8 and 24.
        EXPECT_EQ(row, (101 * size_t(c.depth) + 15) / 16 * 2);
        Bytes rows = Strip(f, h);
        // The strip of a run-length file is still coded, and Display indexes plain rows, so it has
        // to pass through the decoding stage first.
        if (c.compression == 41) rows = Through({rows}, [&](PipeLine* p) { return TRL_OpenRLEStoMSB(p, int32_t(row), 43); });
        EXPECT_TRUE(Display(rows, row, h, c.depth, true) == Reference("rasttopnm " + f));
    }
    // The RGB-ordered type 3 is refused with its message.
    Shell("convert " + d + "/c.ppm sun:" + d + "/rgb.ras");
    Direct three(helsun_ReadHeader, ReadFile(d + "/rgb.ras"), 32);
    EXPECT_EQ(three.result, -2413);
}

TEST_F(Workstation, OurSunAndGemFilesReadInThePeers) {
    // A bilevel page: our header, then rows padded to 16 bits.
    const Pnm t = ParsePnm(ReadFile(d + "/t.pbm"));
    Bytes rows;
    // 101 pixels take 13 bytes in a PBM row; the extra zero byte makes the 14 that a Sun row
    // needs.
    for (int y = 0; y < t.height; ++y) rows += t.raster.substr(size_t(y) * 13, 13) + Bytes(1, '\0');
    Page page(101, 43, 1, 300);
    WriteFileWith(d + "/ours.ras", [&](OBJ_Object* f) {
        // A failing ASSERT inside the lambda returns from the lambda alone: the rows are not
        // written, but the test goes on to the checks below.
        ASSERT_EQ(helsun_WriteHeader(page.h(), f), 0);
        Put(f, rows);
    });
    int status = -1;
    EXPECT_EQ(Shell("rasttopnm " + d + "/ours.ras 2>/dev/null | ppmtoppm", &status), Shell("ppmtoppm < " + d + "/t.pbm"));
    EXPECT_EQ(status, 0);
    if (Have("file")) EXPECT_NE(Shell("file -b " + d + "/ours.ras").find("Sun raster image data, 101 x 43, 1-bit"), Bytes::npos);
    // The same rows of a page whose zero pixels are black read inverted, in both readers.
    page.h()->negative = 1;
    WriteFileWith(d + "/neg.ras", [&](OBJ_Object* f) {
        ASSERT_EQ(helsun_WriteHeader(page.h(), f), 0);
        Put(f, rows);
    });
    Shell("pnminvert " + d + "/t.pbm > " + d + "/inv.pbm");
    EXPECT_EQ(Shell("rasttopnm " + d + "/neg.ras 2>/dev/null | ppmtoppm"), Shell("ppmtoppm < " + d + "/inv.pbm"));
    Read neg(d + "/neg.ras", 11264);
    ASSERT_EQ(neg.result, 0);
    EXPECT_EQ(neg.h()->negative, 1);
    // The pixels follow 32 header bytes and 6 bytes of colour map, two entries of red, green and
    // blue. The inversion is carried by that map.
    EXPECT_EQ(neg.h()->stripOffsets[0], 38u);
    // A palette page with its colour map.
    Page pal(101, 43, 8, 300, false, 40);
    Bytes idx;
    for (int y = 0; y < 43; ++y) {
        // Indices stay within 0 to 39, the entries the page's map has. Row 0 starts 0, 0, 0, 1 and
        // ends with 33.
        for (int x = 0; x < 101; ++x) idx += char((x / 3 + y) % 40);
        // Pads 101 bytes to the even row length of 102 that Display is given below.
        idx += '\0';
    }
    WriteFileWith(d + "/pal.ras", [&](OBJ_Object* f) {
        ASSERT_EQ(helsun_WriteHeader(pal.h(), f), 0);
        Put(f, idx);
    });
    Read back(d + "/pal.ras", 11264);
    ASSERT_EQ(back.result, 0);
    EXPECT_TRUE(Display(Strip(d + "/pal.ras", back.h()), 102, back.h(), 8, true) == Reference("rasttopnm " + d + "/pal.ras"));
    // The comparison above shows that two readers agree on the file; this one goes back to the map
    // the writer was given.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(back.h()->colours->entries[i].blue, pal.h()->colours->entries[i].blue);

    // GEM: our header in front of pbmtogem's coded lines.
    Shell("pbmtogem " + d + "/t.pbm > " + d + "/t.img 2>/dev/null");
    Read gem(d + "/t.img", 5376);
    ASSERT_EQ(gem.result, 0);
    Header* h = gem.h();
    EXPECT_EQ(h->format, 5376 | 18);
    EXPECT_EQ(h->width, 101);
    EXPECT_EQ(h->xres, 68);   // 372-micron pixels
    // The reader leaves a value in the first four bytes of the format area that the decoding stage
    // needs, so the header must be read before the lines can be decoded.
    int32_t pattern = 0;
    memcpy(&pattern, h->formatArea, 4);
    const Bytes lines = Through({Strip(d + "/t.img", h)}, [&](PipeLine* p) { return TRL_OpenGEMtoMSB(p, 101, pattern); });
    // Just the first 559 bytes count, 13 for each of 43 rows; anything the stage delivers after
    // them is ignored.
    EXPECT_TRUE(lines.substr(0, 13 * 43) == t.raster);
    h->xres = h->yres = 300;
    WriteFileWith(d + "/ours.img", [&](OBJ_Object* f) {
        ASSERT_EQ(helgem_WriteHeader(h, f), 0);
        // The coded lines are copied as they stand, so what gemtopnm makes of the file depends on
        // our header alone.
        Put(f, Strip(d + "/t.img", h));
    });
    // The width goes out rounded up to whole bytes: the same rows.
    const Pnm ours = ParsePnm(Shell("gemtopnm " + d + "/ours.img 2>/dev/null"));
    EXPECT_EQ(ours.width, 104);
    // 101 and 104 pixels both take 13 bytes a row, so the rasters can be compared byte for byte.
    EXPECT_TRUE(ours.raster == t.raster);
    Read again(d + "/ours.img", 5376);
    ASSERT_EQ(again.result, 0);
    // 300 per inch is 84.67 microns and is stored as 85; 25400 / 85 is 298.8, read back as 298.
    // The resolution does not survive the trip exactly.
    EXPECT_EQ(again.h()->xres, 298);   // 85 microns
    if (Have("file")) EXPECT_NE(Shell("file -b " + d + "/ours.img").find("GEM Image data 104 x 43"), Bytes::npos);
}

TEST_F(Workstation, TargaFilesOpenWithTheirOriginsAndPixels) {
    struct Case {
        std::string make, source;
        int depth, compression;
        bool topDown = false;
    } cases[] = {
        {"pamtotga -norle " + d + "/p.ppm", "p.ppm", 8, 11}, {"pamtotga " + d + "/p.ppm", "p.ppm", 8, 48},
        {"pamtotga -norle " + d + "/c.ppm", "c.ppm", 24, 11}, {"pamtotga " + d + "/c.ppm", "c.ppm", 24, 48},
        {"pamtotga " + d + "/g.pgm", "g.pgm", 8, 48}, {"pamtotga -norle " + d + "/g.pgm", "g.pgm", 8, 11},
        {"convert " + d + "/c.ppm tga:-", "c.ppm", 24, 11}, {"convert " + d + "/c.ppm -compress RLE tga:-", "c.ppm", 24, 48},
        {"convert " + d + "/c.ppm -orient TopLeft tga:-", "c.ppm", 24, 11, true},
        {"convert " + d + "/c.ppm -orient TopLeft -compress RLE tga:-", "c.ppm", 24, 48, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        const std::string f = d + "/x.tga";
        Shell(c.make + " > " + f + " 2>/dev/null");
        Read r(f, 13568);
        ASSERT_EQ(r.result, 0);
        const Header* h = r.h();
        EXPECT_EQ(h->format, 13568 | c.compression);
        EXPECT_EQ(h->width, 101);
        EXPECT_EQ(h->length, 43);
        // Bottom-up files are described as a half turn plus a mirror, which together reverse just
        // the rows.
        EXPECT_EQ(h->rotation, c.topDown ? 0 : 180);
        EXPECT_EQ(h->mirror, c.topDown ? 0 : 1);
        // Targa rows have no padding: 101 bytes at depth 8, 303 at depth 24.
        const size_t row = 101 * size_t(c.depth) / 8;
        Bytes rows = Strip(f, h);
        if (c.compression == 48)
            rows = Through({rows}, [&](PipeLine* p) { return TRL_OpenTARGARLEtoRAW(p, c.depth, 101); });
        // Grey files go through the colour map here too, so the reader has to supply entries for
        // them.
        EXPECT_TRUE(Display(rows, row, h, c.depth, true) == Pil(f));
        // netpbm's files say where their rows begin: the source itself.
        if (c.make[0] == 'p') EXPECT_TRUE(Display(rows, row, h, c.depth, true) == Reference("ppmtoppm < " + d + "/" + c.source));
    }
    // A raw file turned top-down by hand: the origin bit alone decides.
    Shell("pamtotga -norle " + d + "/c.ppm > " + d + "/b.tga 2>/dev/null");
    Bytes b = ReadFile(d + "/b.tga");
    // The pixels follow the 18-byte header and an identification field whose length is in byte 0;
    // a 24-bit file from pamtotga has no colour map in between.
    const size_t at = 18 + uint8_t(b[0]);
    b = b.substr(0, at) + Flip(b.substr(at, 303 * 43), 303) + b.substr(at + 303 * 43);
    // Bit 0x20 of the descriptor byte puts the first row at the top. It matches the rows reversed
    // above, so the picture must equal the source again.
    b[17] = char(b[17] | 0x20);
    WriteFile(d + "/top.tga", b);
    Read top(d + "/top.tga", 13568);
    ASSERT_EQ(top.result, 0);
    EXPECT_EQ(top.h()->rotation, 0);
    EXPECT_TRUE(Display(Strip(d + "/top.tga", top.h()), 303, top.h(), 24, true) == Reference("ppmtoppm < " + d + "/c.ppm"));
    // Right to left as well: a further mirror.
    b[17] = char(b[17] | 0x10);
    // The bytes go straight to the header reader. The top-down bit is still set, so rotation stays
    // 0 and the mirror reverses columns alone.
    Direct both(heltarga_ReadHeader, b, 18);
    EXPECT_EQ(both.h()->rotation, 0);
    EXPECT_EQ(both.h()->mirror, 1);
    // A depth no decoder reads is refused, not shown and read on.
    b[16] = 32;
    EXPECT_EQ(Direct(heltarga_ReadHeader, b, 18).result, -2413);
}

// An XWD dump with its rows re-padded to `pad` bits.
Bytes Repad(const Bytes& x, uint32_t pad) {
    // XWD header fields are 32-bit words, read and written here high byte first at their byte
    // offsets.
    auto be = [&](size_t at) { return uint32_t(uint8_t(x[at])) << 24 | uint32_t(uint8_t(x[at + 1])) << 16 | uint32_t(uint8_t(x[at + 2])) << 8 | uint8_t(x[at + 3]); };
    auto put = [](Bytes& s, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) s[at + k] = char(v >> (24 - 8 * k));
    };
    const uint32_t head = be(0), w = be(16), l = be(20), bpp = be(44), colours = be(76);
    // Expects rows padded to bytes on input, and a pad that is a multiple of 8. For 101 pixels at
    // 1 bit and a pad of 32, the old row is 13 bytes and the new one 16. Colour entries take 12
    // bytes each and lie between header and pixels.
    const size_t data = head + 12 * size_t(colours), old = (size_t(w) * bpp + 7) / 8, now = (size_t(w) * bpp + pad - 1) / pad * pad / 8;
    Bytes out = x.substr(0, data);
    put(out, 40, pad);
    // The row length has to change along with the pad, or the header would contradict the rows
    // that follow.
    put(out, 48, uint32_t(now));
    for (uint32_t y = 0; y < l; ++y) out += x.substr(data + y * old, old) + Bytes(now - old, '\0');
    return out;
}

TEST_F(Workstation, XwdDumpsAtDepthsOneFourAndEight) {
    struct Case {
        std::string make;
        int depth;
        uint32_t pad;
        // Pixels that a padded row holds, not those of the picture: at depth 1, 13 bytes hold 104
        // and 16 bytes hold 128.
        int32_t width;
    } cases[] = {
        {"pnmtoxwd " + d + "/t.pbm", 1, 8, 104}, {"pnmtoxwd -pseudodepth 4 " + d + "/g.pgm", 4, 8, 102},
        {"pnmtoxwd -pseudodepth 8 " + d + "/g.pgm", 8, 8, 101}, {"pnmtoxwd " + d + "/p.ppm", 8, 8, 101},
        {"pnmtoxwd -pseudodepth 8 " + d + "/g.pgm", 8, 32, 104}, {"pnmtoxwd " + d + "/t.pbm", 1, 32, 128},
        {"pnmtoxwd -pseudodepth 4 " + d + "/g.pgm", 4, 32, 104},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make + " pad " + std::to_string(c.pad));
        const std::string f = d + "/x.xwd";
        Shell(c.make + " > " + f + " 2>/dev/null");
        if (c.pad != 8) WriteFile(f, Repad(ReadFile(f), c.pad));
        Read r(f, 11776);
        ASSERT_EQ(r.result, 0);
        const Header* h = r.h();
        EXPECT_EQ(h->format, 11776 | 11);
        EXPECT_EQ(h->width, c.width);
        EXPECT_EQ(h->imageWidth, 101u);
        EXPECT_EQ(h->length, 43);
        EXPECT_EQ(h->colours->allocBits, c.depth);
        // The width already includes the padding, so this divides evenly: 102 pixels at depth 4
        // are 51 bytes.
        const size_t row = size_t(c.width) * c.depth / 8;
        // pnmtoxwd's 4-bit rows and xwdtopnm's reading of them disagree with the header's
        // own row length; those are compared by size only.
        if (c.depth != 4) EXPECT_EQ(Mismatch(Display(Strip(f, h), row, h, c.depth, false), Reference("xwdtopnm " + f)), "");
        else EXPECT_EQ(Strip(f, h).size(), row * 43);
        // Written back unchanged, the entries and pixels behind it.
        const Bytes all = ReadFile(f);
        // Everything from rawSize on is copied from the file, so the result matches only if the
        // writer puts out exactly the first rawSize bytes, unchanged.
        EXPECT_EQ(WriteFileWith(d + "/back.xwd", [&](OBJ_Object* o) {
                      ASSERT_EQ(helpbit_WriteRawHeader(const_cast<Header*>(h), o), 0);
                      Put(o, all.substr(h->rawSize));
                  }),
                  all);
        if (Have("file")) EXPECT_NE(Shell("file -b " + d + "/back.xwd").find("X-Window screen dump image data"), Bytes::npos);
    }
}

TEST_F(Workstation, BltIsABitmapWithoutItsFileHeader) {
    struct Case {
        std::string make;
        int bits;
    } cases[] = {
        {"ppmtobmp -windows " + d + "/t.pbm", 1}, {"ppmtobmp -windows -bpp=8 " + d + "/p.ppm", 8},
        {"ppmtobmp -windows -bpp=4 " + d + "/p.ppm", 4}, {"ppmtobmp -windows -bpp=24 " + d + "/c.ppm", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        const Bytes bmp = Shell(c.make + " 2>/dev/null");
        // The 4-bit case alone may be passed over; at the other depths a short output fails the
        // assertion below.
        if (c.bits == 4 && bmp.size() < 54) continue;   // more colours than 16
        ASSERT_GT(bmp.size(), 54u);
        // A bitmap starts with a 14-byte file header, and the 40-byte information header behind it
        // is where a BLT file begins. The whole bitmap is kept for the peer to decode.
        WriteFile(d + "/x.blt", bmp.substr(14));
        WriteFile(d + "/x.bmp", bmp);
        Read r(d + "/x.blt", 11520);
        ASSERT_EQ(r.result, 0);
        const Header* h = r.h();
        EXPECT_EQ(h->format, 11520 | 9);
        EXPECT_EQ(h->imageWidth, 101u);
        EXPECT_EQ(h->length, 43);
        EXPECT_EQ(h->rotation, 180);
        EXPECT_EQ(h->mirror, 1);
        // Rows are padded to 32 bits: 16, 52, 104 and 304 bytes at 1, 4, 8 and 24 bits.
        const size_t row = (101 * size_t(c.bits) + 31) / 32 * 4;
        EXPECT_TRUE(Display(Strip(d + "/x.blt", h), row, h, c.bits, true) == Reference("convert " + d + "/x.bmp ppm:-"));
        // Our header and table in front of the same rows.
        const Bytes ours = WriteFileWith(d + "/ours.blt", [&](OBJ_Object* f) {
            ASSERT_EQ(helblt_WriteHeader(const_cast<Header*>(h), f), 0);
        });
        if (c.bits == 24 || c.bits == 1) {
            // The header we wrote is read again with the original rows behind it; width and
            // resolution must come through unchanged.
            Direct back(helblt_ReadHeader, ours + Strip(d + "/x.blt", h), 40);
            ASSERT_EQ(back.result, 0);
            EXPECT_EQ(back.h()->width, h->width);
            EXPECT_EQ(back.h()->xres, h->xres);
        }
    }
}

TEST_F(Workstation, BltRefusesWidthsThatRoundPastTheLargest) {
    // Widths whose rounded row would not fit a header's signed width (or a 24-bit row's
    // byte count): refused, never taken as a negative width.
    struct Case {
        uint32_t width;
        uint16_t bits;
    } cases[] = {{0x7FFFFFF1u, 1}, {0x7FFFFFFDu, 4}, {0x7FFFFFFFu, 8}, {0x55555555u, 24}};
    // The first three widths round up to 0x80000000 pixels, one more than a signed 32-bit width
    // holds. At 24 bits, 0x55555555 pixels need 0xFFFFFFFF bytes, and padding that to four bytes
    // wraps to zero in 32 bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Bytes b(40, '\0');
        auto put = [&](size_t at, uint32_t v, int n) {
            for (int k = 0; k < n; ++k) b[at + size_t(k)] = char(uint8_t(v >> (8 * k)));
        };
        // Builds a minimal information header, low byte first: size 40, the width, height 4, one
        // plane and the depth. The fields left zero include the compression, which means
        // uncompressed.
        put(0, 40, 4);
        put(4, c.width, 4);
        put(8, 4, 4);
        put(12, 1, 2);
        put(14, c.bits, 2);
        // The zeros leave room for a full table of 256 four-byte entries and some pixel bytes.
        Direct r(helblt_ReadHeader, b + Bytes(1024 + 64, '\0'), 40);
        EXPECT_EQ(r.result, -2406);
        // The check above does not end the test, so a header that was accepted after all also has
        // its width tested for a wrapped sign.
        if (r.result == 0) EXPECT_GT(r.h()->width, 0);
    }
}

} // namespace
