// DIB sections: the caller's rows and the drawing calls share one memory, in the header's
// row order.
#include "gdi_support.h"

using namespace gditest;

namespace {

TEST_F(GdiTest, DibSectionRowsAreTheBitmapsInTheHeadersOrder) {
    for (int32_t height : {4, -4}) {   // bottom-up, then top-down
        BitmapInfoHeader h;
        h.width = 8;
        h.height = height;
        h.bitCount = 24;
        void* mem = nullptr;
        HBITMAP b = CreateDIBSection(0, &h, nullptr, DIB_RGB_COLORS, &mem);
        ASSERT_NE(b, 0u);
        ASSERT_NE(mem, nullptr);
        uint8_t* bits = static_cast<uint8_t*>(mem);
        const uint32_t rb = os::bitmap::DibRowBytes(8, 24);
        bits[0] = 0x11, bits[1] = 0x22, bits[2] = 0x33;   // the first row in memory, first pixel
        HDC dc = CreateCompatibleDC(0);
        HBITMAP old = SelectObject(dc, b);
        int firstRowY = height > 0 ? 3 : 0;
        EXPECT_EQ(GetPixel(dc, 0, firstRowY), RGB(0x33, 0x22, 0x11)) << height;
        // Drawing lands in the caller's memory at once.
        PatBlt(dc, 0, 0, 8, 1, WHITENESS);   // the top row
        const uint8_t* top = bits + (height > 0 ? 3 * rb : 0);
        for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(top[i], 0xFF) << height;
        EXPECT_EQ(bits[(height > 0 ? 0 : rb) + 3], 0) << "other rows untouched";
        // And reads back through GetDIBits as any bitmap.
        BitmapInfoHeader q;
        q.width = 8;
        q.height = -4;
        q.bitCount = 24;
        std::vector<uint8_t> rows(rb * 4);
        ASSERT_EQ(GetDIBits(dc, b, 0, 4, rows.data(), &q, nullptr, DIB_RGB_COLORS), 4);
        EXPECT_EQ(rows[0], 0xFF);
        EXPECT_EQ(rows[firstRowY * rb], height > 0 ? 0x11 : 0xFF);   // the top-down copy
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(b);
    }
}

TEST_F(GdiTest, DibSectionWithColoursBlitsLikeAnyBitmap) {
    BitmapInfoHeader h;
    h.width = 4;
    h.height = 2;
    h.bitCount = 8;
    h.clrUsed = 2;
    RGBQuad table[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};   // red, blue
    void* mem = nullptr;
    HBITMAP b = CreateDIBSection(0, &h, table, DIB_RGB_COLORS, &mem);
    ASSERT_NE(b, 0u);
    static_cast<uint8_t*>(mem)[1] = 1;   // bottom row, second pixel: blue
    HDC src = CreateCompatibleDC(0);
    HBITMAP old = SelectObject(src, b);
    Canvas c(4, 2, 32);
    ASSERT_TRUE(BitBlt(c.dc, 0, 0, 4, 2, src, 0, 0, SRCCOPY));
    std::vector<uint8_t> px = c.Bits();
    EXPECT_EQ(c.Px(px, 1, 1) & 0xFFFFFF, 0x0000FFu);   // blue as 0x00RRGGBB rows
    EXPECT_EQ(c.Px(px, 0, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(c.Px(px, 1, 0) & 0xFFFFFF, 0xFF0000u);
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(b);
    EXPECT_EQ(CreateDIBSection(0, nullptr, nullptr, DIB_RGB_COLORS, &mem), 0u);
    EXPECT_EQ(mem, nullptr);
}

} // namespace
