// Device-independent bitmaps written by ImageMagick drawn back exactly, stretch modes,
// and map modes with world transforms.
#include "gdi_support.h"
#include "test_support.h"

#include <cmath>
#include <cstdio>

using namespace gditest;

namespace {

// Reads four bytes at `at`, lowest first. Each goes through uint8_t so that a char above 0x7F
// isn't sign-extended over its neighbours, and the top byte is widened to unsigned before the
// shift by 24. Nothing checks the length, so the caller must know that at + 3 is inside the
// string.
uint32_t Le32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// Writes a canvas of 32 bits as a binary PPM.
void WritePpm(const Canvas& c, const std::string& file) {
    std::vector<uint8_t> b = c.Bits();
    std::string out = "P6\n" + std::to_string(c.w) + " " + std::to_string(c.h) + "\n255\n";
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // Px gives the pixel as 0x00RRGGBB, so shifts of 16, 8 and 0 put out red, green, blue,
            // the order P6 wants. The casts keep the low byte alone, which drops the top byte of
            // the pixel.
            uint32_t v = c.Px(b, x, y);
            out += static_cast<char>(v >> 16);
            out += static_cast<char>(v >> 8);
            out += static_cast<char>(v);
        }
    vxtest::WriteAll(file, out);
}

} // namespace

// Each picture goes from convert to a BMP, through StretchDIBits at its own size onto a canvas,
// out as a PPM and into compare against the BMP. It therefore needs ImageMagick's two programs in
// /usr/bin. The three pictures cover one-bit, palette and true-colour rows.
TEST_F(GdiTest, DibsFromImageMagickDrawBackExactly) {
    vxtest::TempDir tmp;
    struct Case {
        const char* name;
        const char* make;
    } cases[] = {
        {"b1.bmp", "-size 37x23 pattern:checkerboard -draw 'line 0,0 36,22' -monochrome -type Bilevel"},
        {"b8.bmp", "-size 41x19 gradient:red-blue -draw 'fill green circle 20,9 25,9' -colors 60 -type Palette"},
        {"b24.bmp", "-size 33x21 gradient:yellow-navy -draw 'fill white rectangle 3,3 9,17' -type TrueColor"},
    };
    for (const Case& k : cases) {
        std::string file = tmp / k.name;
        std::string made = vxtest::Shell(std::string("/usr/bin/convert ") + k.make + " -compress None bmp3:" + file);
        std::string bmp = vxtest::ReadAll(file);
        // 54 is the 14-byte file header plus the 40-byte info header. The check must come before
        // the Le32 calls below, which read up to byte 25, and it shows convert's own output when
        // no picture was made.
        ASSERT_GT(bmp.size(), 54u) << made;
        // In a BMP file the offset of the pixels is at byte 10, the width at 18 and the height at
        // 22.
        uint32_t offset = Le32(bmp, 10);
        int32_t w = static_cast<int32_t>(Le32(bmp, 18)), h = static_cast<int32_t>(Le32(bmp, 22));
        ASSERT_GT(h, 0) << "ImageMagick writes bottom-up rows";
        // What lies between the file header and the pixels is the info header with its colour
        // table, just the block StretchDIBits takes. With pixels at 54 there is no table and info
        // is 40 bytes.
        std::string info = bmp.substr(14, offset - 14), bits = bmp.substr(offset);
        for (bool topDown : {false, true}) {
            std::string rows = bits, hdr = info;
            if (topDown) {   // the same picture with its rows the other way and a negative height
                // Byte 14 of the info header is the low byte of the bit count, enough for these
                // depths. Rows are moved with their padding, so the full row size is needed and
                // not just the pixel bytes.
                size_t rb = os::bitmap::DibRowBytes(w, static_cast<uint32_t>(static_cast<uint8_t>(info[14])));
                // Rows are read from bits and written to rows, so no row is overwritten before it
                // has been copied.
                for (int y = 0; y < h; ++y) rows.replace(y * rb, rb, bits.substr((h - 1 - y) * rb, rb));
                uint32_t neg = static_cast<uint32_t>(-h);
                // The height sits at byte 8 of the info header, lowest byte first: 23 becomes -23,
                // stored as E9 FF FF FF.
                for (int i = 0; i < 4; ++i) hdr[8 + i] = static_cast<char>(neg >> (8 * i));
            }
            Canvas c(w, h, 32);
            // The result is the number of scan lines taken from the source, so a full draw gives h
            // and a refused one 0.
            ASSERT_EQ(StretchDIBits(c.dc, 0, 0, w, h, 0, 0, w, h, rows.data(), rows.size(), hdr.data(), hdr.size(),
                                    DIB_RGB_COLORS, SRCCOPY),
                      h)
                << k.name;
            std::string out = tmp / "out.ppm";
            WritePpm(c, out);
            std::string ae = vxtest::Shell("/usr/bin/compare -metric AE " + file + " " + out + " null:");
            // The AE metric counts the pixels that differ, so "0" means an exact match with no
            // tolerance for colour rounding.
            EXPECT_EQ(ae, "0") << k.name << (topDown ? " top-down" : " bottom-up");
            // Short bits or a short colour table draw nothing.
            EXPECT_EQ(StretchDIBits(c.dc, 0, 0, w, h, 0, 0, w, h, rows.data(), rows.size() - 1, hdr.data(),
                                    hdr.size(), DIB_RGB_COLORS, SRCCOPY),
                      0);
            // A length of 41 leaves the header whole but only one byte of colour table. A source
            // whose block is the bare 40 bytes has no table to cut short, so it is passed over.
            if (hdr.size() > 40)
                EXPECT_EQ(StretchDIBits(c.dc, 0, 0, w, h, 0, 0, w, h, rows.data(), rows.size(), hdr.data(), 41,
                                        DIB_RGB_COLORS, SRCCOPY),
                          0);
        }
    }
}

// One-pixel black lines on a white page are shrunk four to one in each direction, and the three
// modes are told apart by how many lines are left.
TEST_F(GdiTest, BlackOnWhiteKeepsThinLinesWhenShrinking) {
    const int W = 160, H = 96;
    Canvas page(W, H, 1), small(W / 4, H / 4, 1);
    PatBlt(page.dc, 0, 0, W, H, WHITENESS);
    // Columns 5, 21, up to 149 make 10 lines, or W / 16; rows 7, 19, up to 91 make 8, or H / 12.
    // The gaps of 16 and 12 are wider than the four pixels merged into one, so no two lines can
    // fall together.
    for (int x = 5; x < W; x += 16) PatBlt(page.dc, x, 0, 1, H, BLACKNESS);
    for (int y = 7; y < H; y += 12) PatBlt(page.dc, 0, y, W, 1, BLACKNESS);
    // Counts the lines crossing the small picture's first row and first column. Those two must
    // hold no line of their own: the first lines, at 5 and 7, both land at index 1 after division
    // by 4. A change of the starting points has to keep this true.
    auto lines = [&]() {
        int cols = 0, rows = 0;
        for (int x = 0; x < W / 4; ++x) cols += GetPixel(small.dc, x, 0) == 0;
        for (int y = 0; y < H / 4; ++y) rows += GetPixel(small.dc, 0, y) == 0;
        return std::make_pair(cols, rows);
    };
    // The call returns the mode it replaces, so this also checks that a new canvas starts in
    // BLACKONWHITE.
    EXPECT_EQ(SetStretchBltMode(small.dc, BLACKONWHITE), BLACKONWHITE);
    ASSERT_TRUE(StretchBlt(small.dc, 0, 0, W / 4, H / 4, page.dc, 0, 0, W, H, SRCCOPY));
    EXPECT_EQ(lines(), std::make_pair(W / 16, H / 12)) << "every line survives";
    // Each group of four columns now gives one sampled column instead of a merged one. The lines
    // all sit at the same place in their group (5, 21 and 37 all leave 1 when divided by 4), so a
    // fixed sampling place misses them together.
    SetStretchBltMode(small.dc, COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(small.dc, 0, 0, W / 4, H / 4, page.dc, 0, 0, W, H, SRCCOPY));
    EXPECT_LT(lines().first, W / 16) << "sampling drops lines";
    // Merging with OR turns a pixel white if one of its sources is white. A line one pixel wide
    // leaves three white columns in its group of four, so it vanishes.
    SetStretchBltMode(small.dc, WHITEONBLACK);
    ASSERT_TRUE(StretchBlt(small.dc, 0, 0, W / 4, H / 4, page.dc, 0, 0, W, H, SRCCOPY));
    EXPECT_EQ(lines(), std::make_pair(0, 0)) << "white wins";
    // Negative extents mirror, counting from the pixel at the given corner.
    Canvas a(8, 1, 32), b(8, 1, 32);
    for (int x = 0; x < 8; ++x) SetPixel(a.dc, x, 0, RGB(x * 30, 0, 0));
    // Starting at 7 with a width of -8 covers pixels 7 down to 0, so source pixel 0 lands at 7 and
    // source pixel 7, red 210, at 0.
    ASSERT_TRUE(StretchBlt(b.dc, 7, 0, -8, 1, a.dc, 0, 0, 8, 1, SRCCOPY));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(GetPixel(b.dc, x, 0), RGB((7 - x) * 30, 0, 0));
}

// A one-bit source shrinks, AND or OR, mirrored or not, to what the same picture in eight
// bits gives: the two depths take different roads through the stretch.
TEST_F(GdiTest, OneBitSourcesShrinkAsTheirEightBitTwins) {
    const int W = 203, H = 77;
    // A width of 203 fills neither whole bytes nor whole 32-bit units, so both depths have padded
    // rows: 28 bytes for one bit and 204 for eight.
    std::vector<uint8_t> one(os::bitmap::DibRowBytes(W, 1) * size_t(H), 0), eight(os::bitmap::DibRowBytes(W, 8) * size_t(H), 0);
    uint32_t seed = 12345;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The arithmetic is unsigned and wraps, so the fixed seed yields the same picture on
            // each run.
            seed = seed * 1103515245u + 12345u;
            // Mostly white with specks and thin black columns, and one wide black band.
            const bool set = ((seed >> 16) % 397) != 0 && x % 29 != 3 && (x < 100 || x >= 140);
            // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1. The
            // eight-bit twin stores the same index as a whole byte, which lets both share one
            // colour table.
            if (set) one[size_t(y) * os::bitmap::DibRowBytes(W, 1) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            eight[size_t(y) * os::bitmap::DibRowBytes(W, 8) + size_t(x)] = set ? 1 : 0;
        }
    auto header = [&](uint16_t bits) {
        BitmapInfoHeader h;
        h.width = W;
        // A negative height declares the rows top-down, matching the way the loop above filled
        // them from y = 0.
        h.height = -H;
        h.bitCount = bits;
        // Without this count an eight-bit header would call for 256 table entries, and info has
        // room for two.
        h.clrUsed = 2;
        std::vector<uint8_t> info(40 + 8, 0);
        os::bitmap::WriteInfoHeader(h, info.data());
        info[40 + 4] = info[40 + 5] = info[40 + 6] = 0xFF;   // index 1 white, 0 black
        return info;
    };
    const std::vector<uint8_t> h1 = header(1), h8 = header(8);
    struct Case {
        int mode, x, w;
    } cases[] = {{BLACKONWHITE, 0, 31}, {WHITEONBLACK, 0, 31}, {BLACKONWHITE, 30, -31}, {WHITEONBLACK, 30, -31}};
    for (const Case& c : cases) {
        Canvas a(31, 13, 32), b(31, 13, 32);
        SetStretchBltMode(a.dc, c.mode);
        SetStretchBltMode(b.dc, c.mode);
        // The source rectangle is 200 by 72 and starts at x = 1, so it begins inside a byte, and
        // 200 / 31 is no whole ratio, so merged groups differ in size. The expected result is H,
        // the rows the header declares, not the 72 rows asked for. In the mirrored cases x = 30
        // with width -31 still covers the whole canvas.
        ASSERT_EQ(StretchDIBits(a.dc, c.x, 0, c.w, 13, 1, 2, W - 3, H - 5, one.data(), one.size(), h1.data(), h1.size(),
                                DIB_RGB_COLORS, SRCCOPY),
                  H);
        ASSERT_EQ(StretchDIBits(b.dc, c.x, 0, c.w, 13, 1, 2, W - 3, H - 5, eight.data(), eight.size(), h8.data(), h8.size(),
                                DIB_RGB_COLORS, SRCCOPY),
                  H);
        const std::vector<uint8_t> pa = a.Bits(), pb = b.Bits();
        int differ = 0, black = 0;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 31; ++x) differ += a.Px(pa, x, y) != b.Px(pb, x, y), black += (a.Px(pa, x, y) & 0xFFFFFF) == 0;
        EXPECT_EQ(differ, 0) << "mode " << c.mode << " width " << c.w;
        // Two blank canvases would agree as well, so the picture must hold some black and some
        // pixels that aren't.
        EXPECT_GT(black, 0) << "mode " << c.mode;
        EXPECT_LT(black, 31 * 13) << "mode " << c.mode;
    }
}

// A 24-bit source draws on a 32-bit surface as its 32-bit twin, unscaled, enlarged, shrunk by
// sampling or by merging, mirrored and clipped: the two depths take different roads.
TEST_F(GdiTest, TwentyFourBitSourcesDrawAsTheirThirtyTwoBitTwins) {
    const int W = 45, H = 29;
    // The 24-bit row has 135 bytes of pixels padded to 136, while the 32-bit row is 180 with no
    // padding, so each buffer is stepped by its own row size.
    const size_t r24 = os::bitmap::DibRowBytes(W, 24), r32 = os::bitmap::DibRowBytes(W, 32);
    std::vector<uint8_t> b24(r24 * H, 0), b32(r32 * H, 0);
    uint32_t seed = 777;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            seed = seed * 1103515245u + 12345u;
            for (int i = 0; i < 3; ++i) {
                // Each channel takes different bits of the seed and its own slope in y, so a
                // mix-up of channels or rows shows as a difference.
                const uint8_t v = uint8_t((seed >> (8 + 5 * i)) ^ (x * 7 + y * 3 * i));
                b24[size_t(y) * r24 + 3 * size_t(x) + size_t(i)] = v;
                // The fourth byte of the 32-bit pixel stays 0. The comparison below takes whole Px
                // values, so the top byte on the canvas has to agree between the two depths too.
                b32[size_t(y) * r32 + 4 * size_t(x) + size_t(i)] = v;
            }
        }
    auto header = [&](uint16_t bits) {
        BitmapInfoHeader h;
        h.width = W;
        h.height = -H;
        h.bitCount = bits;
        std::vector<uint8_t> info(40, 0);
        os::bitmap::WriteInfoHeader(h, info.data());
        return info;
    };
    const std::vector<uint8_t> h24 = header(24), h32 = header(32);
    // Holds the stretch mode, the target rectangle, the source rectangle and whether to clip.
    // Negative target sizes mirror: 70, 50 with -71 by -51 covers columns 70 to 0 and rows 50 to
    // 0.
    struct Case {
        int mode, x, y, w, h, sx, sy, sw, sh;
        bool clip;
    } cases[] = {
        {COLORONCOLOR, 2, 3, W, H, 0, 0, W, H, false},        {COLORONCOLOR, 0, 0, 90, 61, 0, 0, W, H, false},
        {COLORONCOLOR, 1, 1, 20, 13, 3, 2, W - 5, H - 4, false}, {HALFTONE, 1, 1, 20, 13, 3, 2, W - 5, H - 4, false},
        {BLACKONWHITE, 0, 0, 33, 17, 0, 0, W, H, false},       {COLORONCOLOR, 70, 50, -71, -51, 0, 0, W, H, false},
        {BLACKONWHITE, 5, 4, 60, 40, 2, 1, 30, 20, true},
        // Unscaled rows cut at the surface's left and right edges and at the clip.
        {COLORONCOLOR, -3, 5, W, H, 0, 0, W, H, false},        {COLORONCOLOR, 41, 0, W, H, 0, 0, W, H, false},
        {COLORONCOLOR, 3, 2, W - 4, H - 2, 4, 1, W - 4, H - 2, true},
    };
    for (const Case& c : cases) {
        Canvas a(80, 64, 32), b(80, 64, 32);
        for (Canvas* k : {&a, &b}) {
            PatBlt(k->dc, 0, 0, 80, 64, WHITENESS);
            SetStretchBltMode(k->dc, c.mode);
            if (c.clip) {
                HRGN r = CreateRectRgn(7, 6, 41, 30);
                SelectClipRgn(k->dc, r);
                // The region is deleted while its clip is still in force, which relies on
                // SelectClipRgn giving the device context a copy of its own.
                DeleteObject(r);
            }
        }
        ASSERT_EQ(StretchDIBits(a.dc, c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh, b24.data(), b24.size(), h24.data(),
                                h24.size(), DIB_RGB_COLORS, SRCCOPY),
                  H);
        ASSERT_EQ(StretchDIBits(b.dc, c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh, b32.data(), b32.size(), h32.data(),
                                h32.size(), DIB_RGB_COLORS, SRCCOPY),
                  H);
        const std::vector<uint8_t> pa = a.Bits(), pb = b.Bits();
        int differ = 0, drawn = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 80; ++x) differ += a.Px(pa, x, y) != b.Px(pb, x, y), drawn += (a.Px(pa, x, y) & 0xFFFFFF) != 0xFFFFFF;
        EXPECT_EQ(differ, 0) << "mode " << c.mode << " " << c.w << "x" << c.h;
        // The canvas starts white, so pixels that are not white were drawn. This keeps a case that
        // draws nothing on either canvas from passing.
        EXPECT_GT(drawn, 100) << "mode " << c.mode << " " << c.w << "x" << c.h;
    }
}

TEST_F(GdiTest, AnisotropicMappingWithARotatedWorld) {
    Canvas c(400, 300, 32);
    ASSERT_EQ(SetMapMode(c.dc, MM_ANISOTROPIC), MM_TEXT);
    // The map mode has to be set first, because MM_TEXT has fixed extents and ignores the calls
    // that set them.
    SetWindowOrgEx(c.dc, 10, 20, nullptr);
    SetWindowExtEx(c.dc, 1000, 1000, nullptr);
    SetViewportOrgEx(c.dc, 50, 250, nullptr);
    SetViewportExtEx(c.dc, 300, -200, nullptr);
    XForm xf;
    EXPECT_FALSE(SetWorldTransform(c.dc, &xf)) << "compatible mode has no world transform";
    ASSERT_EQ(SetGraphicsMode(c.dc, GM_ADVANCED), GM_COMPATIBLE);
    const double a = 30 * 3.14159265358979 / 180;
    xf = XForm{float(std::cos(a)), float(std::sin(a)), float(-std::sin(a)), float(std::cos(a)), 100, -40};
    ASSERT_TRUE(SetWorldTransform(c.dc, &xf));
    const Point in[] = {{0, 0}, {500, 0}, {0, 500}, {333, 777}, {-200, 100}};
    for (Point p : in) {
        // The expected device point is worked out by hand in two steps: the world transform first,
        // then window to viewport. For 0,0 the world step gives 100,-40, and the second gives (100
        // - 10) * 0.3 + 50 = 77 and (-40 - 20) * -0.2 + 250 = 262.
        double wx = p.x * xf.eM11 + p.y * xf.eM21 + xf.eDx, wy = p.x * xf.eM12 + p.y * xf.eM22 + xf.eDy;
        double dx = (wx - 10) * 300 / 1000 + 50, dy = (wy - 20) * -200 / 1000 + 250;
        Point q = p;
        ASSERT_TRUE(LPtoDP(c.dc, &q, 1));
        EXPECT_EQ(q.x, std::lround(dx)) << p.x << "," << p.y;
        EXPECT_EQ(q.y, std::lround(dy)) << p.x << "," << p.y;
        ASSERT_TRUE(DPtoLP(c.dc, &q, 1));
        // The way back starts from whole pixels, and one pixel spans 3.3 logical units across and
        // 5 down. Half a pixel of rounding in each, turned by 30 degrees, comes to about 3 units,
        // hence the tolerance of 4.
        EXPECT_NEAR(q.x, p.x, 4);
        EXPECT_NEAR(q.y, p.y, 4);
        SetPixel(c.dc, p.x, p.y, RGB(255, 0, 0));
        // SetPixel and GetPixel take logical points, but only those that map inside the 400 by 300
        // canvas can be read back.
        if (dx >= 0 && dx < 400 && dy >= 0 && dy < 300) {
            SelectClipRgn(c.dc, 0);
            EXPECT_EQ(GetPixel(c.dc, p.x, p.y), RGB(255, 0, 0));
        }
    }
    XForm got;
    ASSERT_TRUE(GetWorldTransform(c.dc, &got));
    EXPECT_FLOAT_EQ(got.eM12, xf.eM12);
    // The transform must be the identity again before the next call, since GDI refuses to leave
    // advanced mode while another one is set.
    ASSERT_TRUE(ModifyWorldTransform(c.dc, nullptr, MWT_IDENTITY));
    EXPECT_EQ(SetGraphicsMode(c.dc, GM_COMPATIBLE), GM_ADVANCED);
    // The metric modes: 0.1 mm per unit, y up.
    SetMapMode(c.dc, MM_LOMETRIC);
    SetWindowOrgEx(c.dc, 0, 0, nullptr);
    SetViewportOrgEx(c.dc, 0, 0, nullptr);
    // 254 units of 0.1 mm are 25.4 mm, one inch. With y pointing up, -254 lies below the origin
    // and so comes out as a positive device row.
    Point p{254, -254};
    LPtoDP(c.dc, &p, 1);
    EXPECT_EQ(p.x, 96) << "one inch at 96 dots per inch";
    EXPECT_EQ(p.y, 96);
}

// Indexed sources drawn into 32 bits take a shortcut; the same pictures held as 24-bit
// sources take the general path, and both must land alike, clipped, mirrored and scaled.
TEST_F(GdiTest, IndexedSourcesLandAsTheirTrueColourTwins) {
    struct Op {
        int dx, dy, dw, dh, sx, sy, sw, sh;
        uint32_t rop;
        bool clip;
    };
    const Op ops[] = {
        {5, 2, 37, 9, 3, 1, 37, 9, SRCCOPY, false},     // bits of source and target not aligned
        {5, 2, 37, 9, 3, 1, 37, 9, SRCCOPY, true},
        {0, 0, 48, 14, 0, 0, 48, 14, SRCAND, true},
        {44, 1, -40, 10, 2, 0, 40, 10, SRCCOPY, true},  // mirrored
        {1, 1, 80, 20, 4, 2, 40, 10, SRCCOPY, true},    // enlarged
        {1, 1, 13, 4, 0, 0, 48, 14, SRCINVERT, false},  // shrunk, colour on colour
    };
    const int W = 48, H = 14;
    for (int bits : {1, 4, 8}) {
        // Seeding with the depth gives each depth its own picture, the same one on each run.
        std::mt19937 rng(static_cast<unsigned>(bits));
        Canvas src(W, H, bits), twin(W, H, 24);
        std::vector<uint8_t> rows(src.RowBytes() * size_t{H}, 0), rows24(twin.RowBytes() * size_t{H}, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t v = rng() % (1u << bits);
                uint8_t* r = rows.data() + size_t(y) * src.RowBytes();
                // Pixels are packed from the high end of the byte: at one bit x = 3 is shifted by
                // 4, and at four bits an even x takes the upper half.
                if (bits == 1) r[x / 8] |= uint8_t(v << (7 - x % 8));
                else if (bits == 4) r[x / 2] |= uint8_t(v << (x % 2 ? 0 : 4));
                else r[x] = uint8_t(v);
                // A monochrome source's 0 takes the target's text colour (black), 1 its
                // background (white); the others their grey-ramp table entry.
                const uint8_t g = bits == 1 ? uint8_t(v ? 255 : 0) : uint8_t(v * 255 / ((1u << bits) - 1));
                uint8_t* t = rows24.data() + size_t(y) * twin.RowBytes() + 3 * size_t(x);
                // Bytes go in as blue, green, red. Above one bit the green is the complement of
                // the ramp, so the four-bit value 5 becomes 85, 170, 85.
                t[0] = g, t[1] = bits == 1 ? g : uint8_t(255 - g), t[2] = g;
            }
        src.Put(rows);
        twin.Put(rows24);
        for (const Op& op : ops) {
            Canvas a(90, 24, 32), b(90, 24, 32);
            std::mt19937 fill(7);
            a.Fill(fill);
            // Both canvases start from the same random pixels, because SRCAND and SRCINVERT mix
            // the source with what is already there, and clipped pixels must keep it.
            b.Put(a.Bits());
            for (Canvas* c : {&a, &b}) {
                SetStretchBltMode(c->dc, COLORONCOLOR);
                if (op.clip) {
                    HRGN r = CreateRectRgn(3, 0, 30, 24), s = CreateRectRgn(33, 4, 70, 20);
                    // The joined region isn't a rectangle: columns 3 to 29 at full height and
                    // columns 33 to 69 in rows 4 to 19. A row can thus be cut into two spans with
                    // a gap at 30 to 32.
                    CombineRgn(r, r, s, RGN_OR);
                    SelectClipRgn(c->dc, r);
                    DeleteObject(r);
                    DeleteObject(s);
                }
            }
            ASSERT_TRUE(StretchBlt(a.dc, op.dx, op.dy, op.dw, op.dh, src.dc, op.sx, op.sy, op.sw, op.sh, op.rop));
            ASSERT_TRUE(StretchBlt(b.dc, op.dx, op.dy, op.dw, op.dh, twin.dc, op.sx, op.sy, op.sw, op.sh, op.rop));
            EXPECT_EQ(a.Bits(), b.Bits()) << "bits " << bits << " at " << op.dx << "," << op.dy << " " << op.dw << "x"
                                          << op.dh;
            for (Canvas* c : {&a, &b}) SelectClipRgn(c->dc, 0);
        }
    }
}

// Whole-pixel fills of 32 bits go straight into the rows: they still keep to the clip.
TEST_F(GdiTest, ConstantAndSolidFillsKeepToTheClip) {
    for (uint32_t rop : {WHITENESS, BLACKNESS, PATCOPY}) {
        Canvas c(40, 10, 32);
        std::mt19937 rng(3);
        c.Fill(rng);
        const std::vector<uint8_t> before = c.Bits();
        HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
        HBRUSH was = SelectObject(c.dc, brush);
        HRGN r = CreateRectRgn(5, 2, 20, 8);
        SelectClipRgn(c.dc, r);
        // The fill covers columns 2 to 31 and rows 1 to 8, past the clip on all four sides, so
        // each edge of the clip is tested.
        ASSERT_TRUE(PatBlt(c.dc, 2, 1, 30, 8, rop));
        const std::vector<uint8_t> after = c.Bits();
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool in = x >= 5 && x < 20 && y >= 2 && y < 8;
                // Whole 32-bit values are compared. WHITENESS sets the top byte as well, while the
                // brush colour 10, 20, 30 is stored as 0x0A141E with a top byte of 0. Outside the
                // clip the random pixel must be unchanged.
                const uint32_t want = !in ? c.Px(before, x, y)
                                          : rop == WHITENESS ? 0xFFFFFFFFu : rop == BLACKNESS ? 0u : 0x0A141Eu;
                ASSERT_EQ(c.Px(after, x, y), want) << rop << " at " << x << "," << y;
            }
        SelectClipRgn(c.dc, 0);
        DeleteObject(r);
        // The old brush goes back first, as a brush should not be deleted while it is selected.
        SelectObject(c.dc, was);
        DeleteObject(brush);
    }
}
