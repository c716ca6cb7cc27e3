// The three-operand raster operations against their truth tables, on packed bits and
// 32-bit pixels, and the monochrome and colour conversions of blits.
#include "gdi_support.h"

#include <map>

using namespace gditest;

namespace {

// The result bit of code `rop` for pattern, source and destination bits.
uint32_t Model(uint8_t rop, uint32_t p, uint32_t s, uint32_t d, int bits) {
    uint32_t out = 0;
    for (int b = 0; b < bits; ++b) {
        // The three operand bits form an index from 0 to 7, pattern highest and destination
        // lowest, and the code holds the answer in the bit of that index. For 0xCC, binary
        // 11001100, bits 2, 3, 6 and 7 are set, just those whose source bit is 1, so the result is
        // the source.
        int idx = (((p >> b) & 1) << 2) | (((s >> b) & 1) << 1) | ((d >> b) & 1);
        out |= ((rop >> idx) & 1u) << b;
    }
    return out;
}

// Named operations carry more than the code in their value, so these codes are passed as the
// constants a caller would use. The test shifts a code missing here into bits 16 to 23 and leaves
// the low word zero.
const std::map<int, uint32_t> kNamed = {
    {0xCC, SRCCOPY},    {0xEE, SRCPAINT},  {0x88, SRCAND},    {0x66, SRCINVERT}, {0x44, SRCERASE},
    {0x33, NOTSRCCOPY}, {0x11, NOTSRCERASE}, {0xC0, MERGECOPY}, {0xBB, MERGEPAINT}, {0xF0, PATCOPY},
    {0xFB, PATPAINT},   {0x5A, PATINVERT}, {0x55, DSTINVERT}, {0x00, BLACKNESS}, {0xFF, WHITENESS},
};

// The parameter is the bit depth. The base class adds the object count check to each depth's run.
class Rop3 : public GdiTest, public ::testing::WithParamInterface<int> {};

} // namespace

TEST_P(Rop3, EveryCodeMatchesItsTruthTable) {
    const int bits = GetParam();
    // At one bit the source starts at bit 1 of its second byte and the destination at bit 3 of its
    // first, so the bits must be shifted as well as combined. Columns 3 to 52 are written; those
    // on either side show whether the edges are masked properly.
    const int W = 70, H = 5, dx = 3, sx = 9, w = 50;   // unaligned on purpose at one bit
    std::mt19937 rng(bits);
    Canvas pat(W, H, bits), src(W, H, bits), dst(W, H, bits);
    pat.Fill(rng);
    src.Fill(rng);
    // The pattern is as large as the destination, so it doesn't repeat within it and a pattern
    // pixel can be looked up at the destination's own coordinates.
    HBRUSH brush = CreatePatternBrush(pat.bm);
    ASSERT_NE(brush, 0u);
    std::vector<uint8_t> P = pat.Bits(), S = src.Bits();
    HBRUSH was = SelectObject(dst.dc, brush);
    for (int code = 0; code < 256; ++code) {
        // Fresh noise for each code. Without it, code 0 would leave the written columns all zero
        // and the next codes would meet only one destination value there.
        dst.Fill(rng);
        std::vector<uint8_t> D = dst.Bits();
        auto named = kNamed.find(code);
        uint32_t rop = named != kNamed.end() ? named->second : static_cast<uint32_t>(code) << 16;
        ASSERT_TRUE(BitBlt(dst.dc, dx, 0, w, H, src.dc, sx, 0, rop));
        std::vector<uint8_t> R = dst.Bits();
        int bad = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint32_t d = dst.Px(D, x, y);
                // Source column x + 6 lands on destination column x, because the blit goes from 9
                // to 3. The pattern counts with a zero top byte at 32 bits, while source and
                // destination take part with all their bits.
                uint32_t want = x >= dx && x < dx + w
                                    ? Model(static_cast<uint8_t>(code), pat.Px(P, x, y) & 0xFFFFFF,
                                            src.Px(S, x - dx + sx, y), d, bits)
                                    : d;
                // The counter moves only on a mismatch, so at most three pixels are printed before
                // the assertion after the loops ends the test at this code.
                if (dst.Px(R, x, y) != want && bad++ < 3)
                    ADD_FAILURE() << "code " << std::hex << code << " at " << std::dec << x << "," << y;
            }
        ASSERT_EQ(bad, 0);
    }
    // The brush has to leave the context before it is deleted, and Canvas puts back only its
    // bitmap.
    SelectObject(dst.dc, was);
    DeleteObject(brush);
}

INSTANTIATE_TEST_SUITE_P(Depths, Rop3, ::testing::Values(1, 32));

TEST_F(GdiTest, TwoOperandCodesOnEveryDepth) {
    // R2 codes through a rectangle fill: the pen colour against the destination.
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        std::mt19937 rng(bits);
        Canvas c(21, 3, bits);
        HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
        HBRUSH was = SelectObject(c.dc, brush);
        // With no outline drawn, only the brush reaches the surface, and it alone plays the pen
        // operand.
        HPEN oldPen = SelectObject(c.dc, GetStockObject(NULL_PEN));
        SetROP2(c.dc, R2_COPYPEN);
        Rectangle(c.dc, 0, 0, 1, 1);
        // The 4 and 8 bit colour tables contain no white, so the stored value depends on the
        // colour match. Reading back a pixel painted with R2_COPYPEN gives the operand without
        // repeating that match here.
        const uint32_t pen = c.Px(c.Bits(), 0, 0);   // the brush as this surface holds it
        for (int r2 = R2_BLACK; r2 <= R2_WHITE; ++r2) {
            c.Fill(rng);
            std::vector<uint8_t> D = c.Bits();
            SetROP2(c.dc, r2);
            ASSERT_TRUE(Rectangle(c.dc, 1, 0, 20, 3));
            std::vector<uint8_t> R = c.Bits();
            // Shifting a 32-bit value by 32 is undefined, so the full mask is written out.
            uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
            // R2 code n is the truth table n-1 over (pen, destination).
            for (int x = 0; x < 21; ++x) {
                // Columns 0 and 20 lie outside the rectangle and must keep their old value.
                uint32_t d = c.Px(D, x, 1), got = c.Px(R, x, 1), want = d;
                if (x >= 1 && x < 20) {
                    want = 0;
                    for (int b = 0; b < bits; ++b) {
                        // R2_COPYPEN is 13, so its table is 12, binary 1100: set at indices 2 and
                        // 3, where the pen bit is 1, whatever the destination holds.
                        int idx = (((pen >> b) & 1) << 1) | ((d >> b) & 1);
                        want |= (((r2 - 1) >> idx) & 1u) << b;
                    }
                    want &= mask;
                }
                ASSERT_EQ(got, want) << "bits " << bits << " r2 " << r2 << " x " << x;
            }
        }
        SelectObject(c.dc, oldPen);
        SelectObject(c.dc, was);
        DeleteObject(brush);
    }
}

TEST_F(GdiTest, MonochromeAndColourMeetByTextAndBackground) {
    Canvas mono(16, 1, 1), colour(16, 1, 32);
    std::vector<uint8_t> b(mono.RowBytes(), 0);
    // The highest bit is the leftmost pixel, so pixels 0 to 3 are 1 and the rest 0.
    b[0] = 0xF0;   // first four white
    mono.Put(b);
    SetTextColor(colour.dc, RGB(200, 0, 0));
    SetBkColor(colour.dc, RGB(0, 0, 90));
    ASSERT_TRUE(BitBlt(colour.dc, 0, 0, 16, 1, mono.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(colour.dc, 0, 0), RGB(0, 0, 90)) << "1 bits take the background colour";
    EXPECT_EQ(GetPixel(colour.dc, 5, 0), RGB(200, 0, 0)) << "0 bits take the text colour";

    // Colour to monochrome: the source context's background colour becomes white.
    SetPixel(colour.dc, 7, 0, RGB(1, 2, 3));
    SetBkColor(colour.dc, RGB(1, 2, 3));
    // Pixel 7 alone equals the background colour and turns white. Pixel 0 still holds the blue
    // from the first blit, which doesn't match, and turns black.
    ASSERT_TRUE(BitBlt(mono.dc, 0, 0, 16, 1, colour.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(mono.dc, 7, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mono.dc, 0, 0), RGB(0, 0, 0));

    // A monochrome pattern brush on colour: 0 text colour, 1 background colour.
    std::vector<uint8_t> rows(16, 0);
    // Rows of a device bitmap are padded to 16 bits, hence two bytes for eight pixels. In each row
    // columns 0 to 3 are 0 and columns 4 to 7 are 1.
    for (int y = 0; y < 8; ++y) rows[2 * y] = 0x0F;
    HBITMAP patBits = os::bitmap::CreateBitmap(8, 8, 1, 1, rows.data());
    HBRUSH brush = CreatePatternBrush(patBits);
    DeleteObject(patBits);   // the brush keeps its own copy
    SetTextColor(colour.dc, RGB(10, 20, 30));
    SetBkColor(colour.dc, RGB(40, 50, 60));
    HBRUSH was = SelectObject(colour.dc, brush);
    ASSERT_TRUE(PatBlt(colour.dc, 0, 0, 16, 1, PATCOPY));
    EXPECT_EQ(GetPixel(colour.dc, 1, 0), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(colour.dc, 6, 0), RGB(40, 50, 60));
    EXPECT_EQ(GetPixel(colour.dc, 9, 0), RGB(10, 20, 30)) << "the pattern repeats every 8 pixels";
    // The brush origin moves the pattern.
    SetBrushOrgEx(colour.dc, 4, 0, nullptr);
    // With the origin at 4, column 1 shows pattern column (1 - 4) mod 8 = 5, a 1 bit, where it
    // showed a 0 bit before.
    ASSERT_TRUE(PatBlt(colour.dc, 0, 0, 16, 1, PATCOPY));
    EXPECT_EQ(GetPixel(colour.dc, 1, 0), RGB(40, 50, 60));
    EXPECT_FALSE(PatBlt(colour.dc, 0, 0, 16, 1, SRCCOPY)) << "a pattern blit has no source";
    SelectObject(colour.dc, was);
    DeleteObject(brush);
}

TEST_F(GdiTest, BlitWithinOneSurfaceReadsBeforeWriting) {
    // Overlapping moves every way, on packed bits and whole-byte pixels, plain and with a
    // raster operation that reads the destination too.
    struct Move { int dx, dy; };
    // The directions differ because each needs another copying order. Moving right by 1 from left
    // to right would read pixels already overwritten and smear column 0 along the row.
    const Move moves[] = {{3, 2}, {-3, -2}, {0, 5}, {0, -5}, {7, 0}, {-7, 0}, {1, 0}, {-13, 4}};
    for (int bits : {1, 8, 32})
        for (uint32_t rop : {SRCCOPY, SRCINVERT})
            for (const Move& m : moves) {
                Canvas c(40, 40, bits);
                // The seed depends on depth and move but not on the operation, so both operations
                // start from the same pixels and a failure can be repeated. A negative sum wraps
                // to a valid seed.
                std::mt19937 rng(uint32_t(bits * 100 + m.dx * 10 + m.dy));
                c.Fill(rng);
                std::vector<uint8_t> before = c.Bits();
                // Both rectangles are cut to stay on the surface. The move -13,4 gives source
                // 13,0, destination 0,4 and size 27 by 36, and both end at 40 or before.
                const int sx = std::max(-m.dx, 0), sy = std::max(-m.dy, 0), x0 = std::max(m.dx, 0), y0 = std::max(m.dy, 0);
                const int w = 40 - std::abs(m.dx), h = 40 - std::abs(m.dy);
                ASSERT_TRUE(BitBlt(c.dc, x0, y0, w, h, c.dc, sx, sy, rop));
                std::vector<uint8_t> after = c.Bits();
                for (int y = 0; y < 40; ++y)
                    for (int x = 0; x < 40; ++x) {
                        // Expected values come from the copy taken before the blit, so a pixel
                        // read after it was overwritten shows up as a mismatch.
                        const bool moved = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
                        const uint32_t was = c.Px(before, x, y);
                        const uint32_t want = !moved ? was
                                              : rop == SRCCOPY ? c.Px(before, x - m.dx, y - m.dy)
                                                               : was ^ c.Px(before, x - m.dx, y - m.dy);
                        ASSERT_EQ(c.Px(after, x, y), want)
                            << bits << " bits, move " << m.dx << "," << m.dy << " rop " << std::hex << rop << std::dec
                            << " at " << x << "," << y;
                    }
            }
    Canvas c(40, 40, 8);
    std::mt19937 rng(5);
    c.Fill(rng);
    // These are the pixels before the scroll, against which the moved rows are compared.
    std::vector<uint8_t> after = c.Bits();
    Rect scroll{0, 0, 40, 40};
    // ScrollDC fills in a region that the caller supplies and still owns, so an empty one is made
    // first and deleted at the end.
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    Rect box;
    ASSERT_TRUE(ScrollDC(c.dc, 0, -5, &scroll, &scroll, update, &box));
    std::vector<uint8_t> scrolled = c.Bits();
    // Moving up by 5 puts old row y + 5 at row y for rows 0 to 34. Rows 35 to 39 have nothing to
    // take, so they make up the update region and its box.
    for (int y = 0; y < 35; ++y) ASSERT_EQ(c.Px(scrolled, 7, y), c.Px(after, 7, y + 5));
    EXPECT_EQ(box.top, 35);
    EXPECT_EQ(box.bottom, 40);
    EXPECT_TRUE(PtInRegion(update, 0, 37));
    EXPECT_FALSE(PtInRegion(update, 0, 10));
    DeleteObject(update);
}
