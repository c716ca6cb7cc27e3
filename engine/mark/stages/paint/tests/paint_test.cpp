// The colour painters and the turned painters against ImageMagick's rotations, flips and
// distortions.
#include <cmath>

#include "colour_testutil.h"
#include "vx/mpl.h"

using namespace colourtest;
using namespace marktest;

namespace {

// A colour image of distinct pixels.
Image Pattern(int32_t w, int32_t h) {
    // The byte casts wrap modulo 256, so x = 9 stores red 270 as 14. Multiples of 30 repeat after
    // 128 columns and multiples of 40 after 32 rows, so at the sizes used here red alone tells the
    // columns apart and green the rows.
    Image im{w, h, 3, {}};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) im.px.insert(im.px.end(), {uint8_t(x * 30), uint8_t(y * 40), uint8_t(x * 7 + y * 11)});
    return im;
}

// The 24-bit bitmap as an RGB image.
Image FromBitmap(const SEL_BMAP* b) {
    Image im{b->width, b->height, 3, {}};
    for (int32_t y = 0; y < b->height; ++y)
        for (int32_t x = 0; x < b->width; ++x) {
            // Pixels lie in memory as blue, green, red, hence the reversed indices below. Rows are
            // stepped by rowBytes rather than 3 * width because a row may carry padding, and they
            // are taken in memory order, row 0 first.
            const uint8_t* p = b->pixels + size_t(y) * b->rowBytes + 3 * size_t(x);
            im.px.insert(im.px.end(), {p[2], p[1], p[0]});
        }
    return im;
}

TEST(ColourPaint, Paint24CodesEqualConvert) {
    if (!Have("convert")) GTEST_SKIP() << "ImageMagick missing";
    const std::string d = TempDir("paint24");
    // Lines shorter than a step of sixteen pixels, and lines of whole steps and a remainder.
    for (const auto& [w, h] : {std::pair{7, 5}, std::pair{37, 3}}) {
        const Image src = Pattern(w, h);
        WritePnm(d + "/src.ppm", src);
        // Indexed by the painter's code. The odd codes swap the sides, so the 7 x 5 source becomes
        // 5 x 7; bitmap and rectangle are therefore sized from the peer image, not from the
        // source.
        const char* ops[8] = {"", "-rotate 270", "-rotate 180", "-rotate 90", "-flop", "-transpose", "-flip", "-transverse"};
        for (int code = 0; code < 8; ++code) {
            Shell(std::string("convert ") + d + "/src.ppm " + ops[code] + " " + d + "/peer.ppm");
            Image peer = ReadPnm(d + "/peer.ppm");
            ASSERT_GT(peer.width, 0);
            SEL_BMAP* b = SEL_BMAP_Alloc(peer.width, peer.height, 32, 0, 0, 16777216);
            // The rectangle is given as x1, x2, y1, y2 with inclusive edges: a peer 7 pixels wide
            // spans 0 to 6.
            const MPL_Rect r{0, peer.width - 1, 0, peer.height - 1};
            ASSERT_EQ(RunInto(Lines(src), TRL_PLANES, [&](PipeLine* p) { return iTRL_OpenPaint24Bit(p, &r, code, b); }), 0);
            EXPECT_EQ(FromBitmap(b).px, peer.px) << w << " x " << h << ", code " << code;
            SEL_BMAP_Free(b);
        }
    }
}

TEST(ColourPaint, Paint24EdgesAndMissingLines) {
    SEL_BMAP* b = SEL_BMAP_Alloc(2, 2, 32, 0, 0, 16777216);
    const MPL_Rect r{0, 1, 0, 1};
    // One line of two pixels, given as red, green and blue planes, is turned by 180 degrees. Its
    // first pixel (1, 3, 5) must land in the last column of the last row, which is rowBytes + 3
    // bytes into the 2 x 2 bitmap.
    ASSERT_EQ(RunInto({{B({1, 2}), B({3, 4}), B({5, 6})}}, TRL_PLANES, [&](PipeLine* p) { return iTRL_OpenPaint24Bit(p, &r, 2, b); }), 0);
    const uint8_t* last = b->pixels + b->rowBytes + 3;
    EXPECT_EQ(last[0], 5); // blue, green, red
    EXPECT_EQ(last[1], 3);
    EXPECT_EQ(last[2], 1);
    SEL_BMAP_Free(b);
    // Ten of twenty lines painted: the other ten are cleared to black.
    SEL_BMAP* t = SEL_BMAP_Alloc(4, 20, 32, 0, 0, 16777216);
    // A filler that is neither black nor a painted value, so rows the painter failed to clear
    // would show up as 0x77.
    memset(t->pixels, 0x77, size_t(t->rowBytes) * 20);
    const MPL_Rect tall{0, 3, 0, 19};
    std::vector<Group> ten(10, {Bytes(4, char(200)), Bytes(4, char(201)), Bytes(4, char(202))});
    ASSERT_EQ(RunInto(ten, TRL_PLANES, [&](PipeLine* p) { return iTRL_OpenPaint24Bit(p, &tall, 0, t); }), 0);
    // Row 9 takes the last line that arrived; its first byte is blue, the third plane, hence 202.
    EXPECT_EQ(t->pixels[9 * t->rowBytes], 202);
    // Twelve bytes are the four pixels of a row; padding after them is not compared.
    for (int y = 10; y < 20; ++y) EXPECT_EQ(Bytes(reinterpret_cast<char*>(t->pixels) + y * t->rowBytes, 12), Bytes(12, '\0')) << y;
    // Refusals: not planes, a rectangle wider than the bitmap, fewer than 8 bits.
    SEL_BMAP* one = SEL_BMAP_Alloc(4, 20, 32, 0, 0, 2);
    {
        Head h(TRL_8BIT);
        EXPECT_EQ(iTRL_OpenPaint24Bit(h.p, &tall, 0, t), -1);
    }
    {
        Head h(TRL_PLANES);
        // Columns 0 to 4 are five, one more than the bitmap's four, while the height still fits.
        const MPL_Rect wide{0, 4, 0, 19};
        EXPECT_EQ(iTRL_OpenPaint24Bit(h.p, &wide, 0, t), -1);
        // The rectangle fits this bitmap and the pipe carries planes, so the two-colour format is
        // what gets refused.
        EXPECT_EQ(iTRL_OpenPaint24Bit(h.p, &tall, 0, one), -1);
    }
    SEL_BMAP_Free(t);
    SEL_BMAP_Free(one);
}

TEST(ColourPaint, RightAnglePainterEqualsConvert) {
    if (!Have("convert")) GTEST_SKIP() << "ImageMagick missing";
    const std::string d = TempDir("rot24");
    const Image src = Pattern(6, 4);
    WritePnm(d + "/src.ppm", src);
    // Angle 0 fills rows from the bottom: the vertical flip of the image; 90 and 270 turn it.
    const std::pair<double, const char*> cases[] = {{0, "-flip"}, {180, "-flip"}, {90, "-transpose"}, {270, "-transverse -flip"}};
    // For the 6 x 4 source, 90 degrees puts pixel (x, y) at column y, row x, and 270 degrees at
    // column 3 - y, row x. Pixel (5, 0) thus ends in row 5 both times, in column 0 and in column
    // 3.
    for (auto [angle, op] : cases) {
        Shell(std::string("convert ") + d + "/src.ppm " + op + " " + d + "/peer.ppm");
        Image peer = ReadPnm(d + "/peer.ppm");
        SEL_BMAP* b = SEL_BMAP_Alloc(peer.width, peer.height, 32, 0, 0, 16777216);
        MPL_Xform* x = MPL_Srv_AllocXform();
        MPL_Set_Rotation(angle * M_PI / 180.0, 0, x);
        ASSERT_EQ(RunInto(Lines(src), TRL_PLANES, [&](PipeLine* p) { return iTRL_Open24BP_To_RotBMP(p, b, x); }), 0);
        EXPECT_EQ(FromBitmap(b).px, peer.px) << angle;
        // The transform is reused at 45 degrees: this painter takes right angles and must refuse
        // others when it is opened.
        MPL_Set_Rotation(M_PI / 4, 0, x);
        Head h(TRL_PLANES);
        EXPECT_EQ(iTRL_Open24BP_To_RotBMP(h.p, b, x), -1);
        MPL_Srv_FreeXform(x);
        SEL_BMAP_Free(b);
    }
}

// An 8-bit page of dark blocks and a disc on white.
Image Blocks(int32_t w, int32_t h, int32_t k = 1) {
    // k scales all the shapes. With k = 6 the disc has its centre at (540, 360) and a radius of
    // 120, because 400 * 36 = 14400, and everything fits the 720 x 540 page.
    Image im{w, h, 1, std::vector<uint8_t>(size_t(w) * h, 255)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((x > 10 * k && x < 60 * k && y > 8 * k && y < 40 * k) ||
                ((x - 90 * k) * (x - 90 * k) + (y - 60 * k) * (y - 60 * k) < 400 * k * k) ||
                (x > 20 * k && x < 110 * k && y > 70 * k && y < 82 * k))
                im.px[size_t(y) * w + x] = 0;
    return im;
}

TEST(ColourPaint, AnyAngleBesideDistort) {
    if (!Have("convert")) GTEST_SKIP() << "ImageMagick missing";
    const std::string d = TempDir("rot8");
    const int32_t w = 720, h = 540;
    const Image src = Blocks(w, h, 6);
    WritePnm(d + "/src.pgm", src);
    for (double angle : {3.0, 17.0, 45.0, 120.0}) {
        // Point sampling adds no grey edge pixels, and the white background keeps the uncovered
        // corners out of the dark counts.
        Shell("convert " + d + "/src.pgm -background white -virtual-pixel background -filter point -distort SRT " +
              std::to_string(angle) + " " + d + "/peer.pgm");
        Image peer = ReadPnm(d + "/peer.pgm");
        ASSERT_EQ(peer.width, w);
        SEL_BMAP* b = SEL_BMAP_Alloc(w, h, 32, 0, 0, 256);
        b->colours->coloursUsed = 256;
        b->colours->greyKind = 1;
        SEL_CLOR_SetDefault(b->colours, SEL_CLOR_DEFAULT_GREY);
        // The source holds just 0 and 255, so a 77 found afterwards marks a pixel that was not
        // written.
        memset(b->pixels, 77, size_t(b->rowBytes) * h); // sentinel
        MPL_Xform* x = MPL_Srv_AllocXform();
        // The pivot is the page centre (360, 270), which is also where SRT turns an image when no
        // centre is given.
        MPL_Set_Xform(-w / 2.0, -h / 2.0, 1.0, 1.0, angle * M_PI / 180.0, 0, w / 2.0, h / 2.0, x);
        ASSERT_EQ(RunInto(Lines(src), TRL_8BIT, [&](PipeLine* p) { return iTRL_Open8BitToRotBMP(p, b, x, w, h, 1); }), 0);
        int64_t both = 0, either = 0, untouched = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t xx = 0; xx < w; ++xx) {
                const uint8_t v = b->pixels[size_t(y) * b->rowBytes + xx];
                // Inside the turned image's hull, one pixel in from its edges.
                MPL_FPoint dst{xx + 0.5, y + 0.5}, s;
                // The centre of the bitmap pixel is mapped back into the source; if it falls more
                // than a pixel inside, the painter had to cover it.
                MPL_CvtInv_fPt(&dst, &s, x);
                if (s.x > 1 && s.y > 1 && s.x < w - 1 && s.y < h - 1 && v == 77) ++untouched;
                // A leftover 77 counts as dark too, so unpainted corners outside the hull would
                // lower the overlap ratio.
                const bool ours = v < 128, theirs = peer.px[size_t(y) * w + xx] < 128;
                both += ours && theirs;
                either += ours || theirs;
            }
        {
            // Sums of the dark pixels' coordinates and their number, ours and the peer's; dividing
            // them gives the centres of gravity, which reveal a shift, while the counts reveal a
            // change of area.
            double ox = 0, oy = 0, on = 0, px = 0, py = 0, pn = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t xx = 0; xx < w; ++xx) {
                    if (b->pixels[size_t(y) * b->rowBytes + xx] < 128) ox += xx, oy += y, ++on;
                    if (peer.px[size_t(y) * w + xx] < 128) px += xx, py += y, ++pn;
                }
            // The row direction and the line count are whole pixels, so the turned image
            // lies within a pixel and a half of the peer's (which samples pixel centres).
            EXPECT_NEAR(ox / on, px / pn, 1.5) << angle;
            EXPECT_NEAR(oy / on, py / pn, 1.5) << angle;
            EXPECT_NEAR(on, pn, 0.05 * pn) << angle;
        }
        // Shared dark pixels over those dark in either image. With 1000 dark pixels on both sides,
        // 990 shared give 990 / 1010 = 0.9802 and pass; 989 give 0.978 and fail.
        EXPECT_GE(double(both) / double(either), 0.98) << angle;
        EXPECT_EQ(untouched, 0) << angle;
        MPL_Srv_FreeXform(x);
        SEL_BMAP_Free(b);
    }
}

TEST(ColourPaint, AngleZeroCopiesAndDegenerateTransforms) {
    const int32_t w = 31, h = 17;
    Image src = Blocks(w, h);
    // Replaces the blocks with values that differ between neighbours: a column apart by 13, a row
    // apart by 31 * 13 = 403, which is 147 modulo 256. A copy shifted by one pixel or one line
    // would not match.
    for (size_t i = 0; i < src.px.size(); ++i) src.px[i] = uint8_t(i * 13);
    SEL_BMAP* b = SEL_BMAP_Alloc(w, h, 32, 0, 0, 256);
    MPL_Xform* x = MPL_Srv_AllocXform();
    MPL_Set_Xform(0, 0, 1.0, 1.0, 0, 0, 0, 0, x);
    ASSERT_EQ(RunInto(Lines(src), TRL_8BIT, [&](PipeLine* p) { return iTRL_Open8BitToRotBMP(p, b, x, w, h, 1); }), 0);
    for (int32_t y = 0; y < h; ++y)
        EXPECT_EQ(Bytes(reinterpret_cast<char*>(b->pixels) + size_t(y) * b->rowBytes, size_t(w)),
                  Bytes(reinterpret_cast<char*>(src.px.data()) + size_t(y) * w, size_t(w)))
            << y;
    // A transform that folds everything onto a point adds nothing; a bitmap of width 0 too.
    MPL_Set_Xform(0, 0, 1e-12, 1.0, 0, 0, 0, 0, x);
    {
        Head hd(TRL_8BIT);
        Trans* before = ICL_GetCurTrans(hd.p);
        const int32_t r = iTRL_Open8BitToRotBMP(hd.p, b, x, w, h, 1);
        // Either answer is accepted, but success must leave the pipe's current stage as it was.
        EXPECT_TRUE(r == 0 || r == -1);
        if (r == 0) {
            EXPECT_EQ(ICL_GetCurTrans(hd.p), before);
        }
    }
    SEL_BMAP* empty = SEL_BMAP_Alloc(0, 5, 32, 0, 0, 256);
    {
        Head hd(TRL_8BIT);
        Trans* before = ICL_GetCurTrans(hd.p);
        // Here 0 is the one accepted answer, although x still holds the collapsed transform from
        // above.
        EXPECT_EQ(iTRL_Open8BitToRotBMP(hd.p, empty, x, w, h, 1), 0);
        EXPECT_EQ(ICL_GetCurTrans(hd.p), before);
    }
    MPL_Srv_FreeXform(x);
    SEL_BMAP_Free(b);
    SEL_BMAP_Free(empty);
}

} // namespace
