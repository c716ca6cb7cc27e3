/*
 * Checks bitmaps, palettes and packed bitmap data through handles and plain byte buffers, mostly
 * by writing marked bytes and looking for them at computed offsets. Rows are the common thread:
 * device-independent ones are padded to four bytes, device ones to two, and the sign of the height
 * decides which row comes first. Objects are shared by handle, so a bitmap must be deselected
 * before it can be deleted. The screen's format is shared too, and the test that changes it sets
 * it back to 32 bits.
 */
#include <gtest/gtest.h>

#include "os/bitmap.h"

#include <cstring>
#include <vector>

using namespace os::bitmap;

TEST(Bitmap, RowsArePaddedToFourBytes) {
    // The bits of a row are rounded up to whole groups of 32. For 37 pixels at 24 bits that is 888
    // bits, or 111 bytes, padded to 112.
    struct Case {
        int32_t width;
        uint32_t bits;
        uint32_t want;
    } cases[] = {{1, 1, 4}, {32, 1, 4}, {33, 1, 8}, {37, 1, 8}, {37, 4, 20}, {37, 8, 40},
                 {37, 24, 112}, {1, 24, 4}, {3, 16, 8}, {37, 32, 148}, {0, 8, 0}};
    for (const Case& c : cases) EXPECT_EQ(DibRowBytes(c.width, c.bits), c.want) << c.width << "x" << c.bits;
    EXPECT_EQ(DibRowBytes(-1, 8), 0u);
    // About 8 GB a row does not fit the 32-bit result, so 0 is returned instead of a wrapped size.
    EXPECT_EQ(DibRowBytes(0x7FFFFFFF, 32), 0u);
}

TEST(Bitmap, DeviceIndependentRowsInEitherOrder) {
    // Three rows of 5 pixels at 8 bits, stored top-down: each row starts with its number.
    const int w = 5, h = 3;
    // Five pixels take 8 bytes a row. The filler 0xEE makes the padding recognisable when it is
    // read back.
    std::vector<uint8_t> topDown(DibRowBytes(w, 8) * h, 0xEE);
    for (int y = 0; y < h; ++y) topDown[y * 8] = static_cast<uint8_t>(y);
    std::vector<RGBQuad> colours(256);
    colours[1] = RGBQuad{10, 20, 30, 0};
    BitmapInfoHeader hdr;
    hdr.width = w;
    // A negative height means that the first row in memory is the top one.
    hdr.height = -h;
    hdr.bitCount = 8;
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bm = CreateDIBitmap(dc, &hdr, CBM_INIT, topDown.data(), colours.data(), DIB_RGB_COLORS);
    ASSERT_NE(bm, 0u);

    BitmapInfoHeader q;
    std::vector<RGBQuad> got(256);
    // Without a buffer the call fills in the header and colours. The height comes back positive
    // although the bitmap was made top-down, and the image size is 3 rows of 8 bytes.
    EXPECT_EQ(GetDIBits(dc, bm, 0, 0, nullptr, &q, got.data(), DIB_RGB_COLORS), h);
    EXPECT_EQ(q.height, h);
    EXPECT_EQ(q.sizeImage, 24u);
    EXPECT_EQ(got[1].green, 20);
    // Read back bottom-up (positive height): the last row comes first.
    std::vector<uint8_t> rows(24);
    q.height = h;
    EXPECT_EQ(GetDIBits(dc, bm, 0, h, rows.data(), &q, nullptr, DIB_RGB_COLORS), h);
    EXPECT_EQ(rows[0], 2);
    EXPECT_EQ(rows[16], 0);
    q.height = -h;
    EXPECT_EQ(GetDIBits(dc, bm, 0, h, rows.data(), &q, nullptr, DIB_RGB_COLORS), h);
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[16], 2);
    EXPECT_EQ(rows[4], 0xEE) << "padding bytes come along";
    q.bitCount = 24;
    // Rows come back in the bitmap's own depth; asking for 24 bits from an 8-bit bitmap copies no
    // rows.
    EXPECT_EQ(GetDIBits(dc, bm, 0, h, rows.data(), &q, nullptr, DIB_RGB_COLORS), 0);

    // A device bitmap selected into a memory context; the context's own comes back.
    uint8_t mono[2 * 2] = {0x80, 0, 0x40, 0};
    // Device rows are padded to two bytes, so 16 pixels at 1 bit fill a row exactly. Read back
    // below they take four, which puts the second row at offset 4.
    HBITMAP dev = CreateBitmap(16, 2, 1, 1, mono);
    BitmapObject bo;
    ASSERT_TRUE(GetObject(dev, &bo));
    EXPECT_EQ(bo.widthBytes, 2);
    // The context's original bitmap is kept because it has to be selected again before dev can be
    // deleted.
    HBITMAP first = SelectObject(dc, dev);
    EXPECT_NE(first, 0u);
    EXPECT_FALSE(DeleteObject(dev)) << "selected bitmaps stay";
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);
    BitmapInfoHeader mq;
    std::vector<RGBQuad> mc(2);
    GetDIBits(dc, dev, 0, 0, nullptr, &mq, mc.data(), DIB_RGB_COLORS);
    EXPECT_EQ(mc[0].red, 0);
    EXPECT_EQ(mc[1].red, 255);
    std::vector<uint8_t> mrows(8);
    mq.height = -2;
    EXPECT_EQ(GetDIBits(dc, dev, 0, 2, mrows.data(), &mq, nullptr, DIB_RGB_COLORS), 2);
    EXPECT_EQ(mrows[0], 0x80);
    EXPECT_EQ(mrows[4], 0x40);
    EXPECT_EQ(SelectObject(dc, first), dev);
    EXPECT_TRUE(DeleteObject(dev));
    EXPECT_TRUE(DeleteObject(bm));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteObject(bm));
}

TEST(Bitmap, PalettesAndTheScreen) {
    PaletteEntry e[3] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {200, 0, 0, 0}};
    HPALETTE p = CreatePalette(0x300, e, 3);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(GetNearestPaletteIndex(p, RGB(250, 10, 10)), 2u);
    // Black and (200, 0, 0) both differ by 100 in each channel; on such a tie the lower index
    // wins.
    EXPECT_EQ(GetNearestPaletteIndex(p, RGB(100, 100, 100)), 0u);
    EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 3u);
    EXPECT_EQ(CreatePalette(0x200, e, 3), 0u);
    EXPECT_EQ(CreatePalette(0x300, e, 0), 0u);
    EXPECT_TRUE(DeleteObject(p));
    EXPECT_EQ(GetNearestPaletteIndex(p, 0), CLR_INVALID);
    EXPECT_EQ(GetPaletteEntries(GetStockPalette(), 0, 0, nullptr), 20u);

    HDC screen = GetDC(0);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 0);
    // The context obtained earlier reports the new format at once, so its capabilities are not
    // fixed when it is handed out.
    SetScreenFormat(8, e, 3);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 3);
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, RC_PALETTE);
    PaletteEntry sys[3];
    EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 3, sys), 3u);
    EXPECT_EQ(sys[2].red, 200);
    SetScreenFormat(32, nullptr, 0);
    EXPECT_EQ(ReleaseDC(0, screen), 1);
    EXPECT_EQ(GetDC(77), 0u);
}

TEST(Bitmap, PackedDibsFromOutsideAreChecked) {
    // A 2 x 2, 1-bit packed bitmap: header, 2 colours, 2 rows of 4 bytes.
    BitmapInfoHeader h;
    h.width = 2;
    h.height = 2;
    h.bitCount = 1;
    // Header 40 bytes, colours 2 x 4, rows 2 x 4: 56 in all, with the second colour at 44 and the
    // first row at 48.
    std::vector<uint8_t> data(40 + 8 + 8, 0);
    WriteInfoHeader(h, data.data());
    data[40 + 4] = 0xFF;
    data[48] = 0x80;
    Dib dib;
    ASSERT_TRUE(ParsePackedDib(data.data(), data.size(), &dib));
    EXPECT_EQ(dib.colours.size(), 2u);
    EXPECT_EQ(dib.colours[1].blue, 0xFF);
    EXPECT_EQ(dib.bits[0], 0x80);
    EXPECT_FALSE(ParsePackedDib(data.data(), data.size() - 1, &dib)) << "rows cut short";
    EXPECT_FALSE(ParsePackedDib(data.data(), 39, &dib));
    // Gives true when the altered header is refused. The data keeps its size, so each edit
    // contradicts the same 56 bytes.
    auto bad = [&](auto edit) {
        BitmapInfoHeader b = h;
        edit(b);
        std::vector<uint8_t> d = data;
        WriteInfoHeader(b, d.data());
        return !ParsePackedDib(d.data(), d.size(), &dib);
    };
    EXPECT_TRUE(bad([](BitmapInfoHeader& b) { b.bitCount = 3; }));
    EXPECT_TRUE(bad([](BitmapInfoHeader& b) { b.compression = 1; }));
    EXPECT_TRUE(bad([](BitmapInfoHeader& b) { b.width = -2; }));
    // The smallest 32-bit integer has no positive counterpart, so a row count cannot be had by
    // negating it.
    EXPECT_TRUE(bad([](BitmapInfoHeader& b) { b.height = INT32_MIN; }));
    // The product of the sides is 2 to the 60th, which would wrap to 0 in 32 bits and look small
    // enough.
    EXPECT_TRUE(bad([](BitmapInfoHeader& b) { b.width = 0x40000000; b.height = 0x40000000; }));
    // One bit a pixel can name two colours, so a table of three is refused.
    EXPECT_TRUE(bad([](BitmapInfoHeader& b) { b.clrUsed = 3; }));
    EXPECT_TRUE(bad([](BitmapInfoHeader& b) { b.size = 0x7FFFFFFF; }));
}

TEST(Bitmap, ADescribedDeviceBitmapTakesRowsOfTheCallersStride) {
    // Three 16-bit pixels a row in rows of 8 bytes; the device pads its own rows to 2.
    const uint8_t rows[16] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    BitmapDescription d;
    d.width = 3;
    d.height = 2;
    d.widthBytes = 8;
    d.bitsPixel = 16;
    d.bits = rows;
    HBITMAP b = CreateBitmapIndirect(&d);
    ASSERT_NE(b, 0u);
    BitmapInfoHeader h;
    h.width = 3;
    h.height = -2;
    h.bitCount = 16;
    std::vector<uint8_t> got(16, 0);
    HDC dc = CreateCompatibleDC(0);
    ASSERT_EQ(GetDIBits(dc, b, 0, 2, got.data(), &h, nullptr, DIB_RGB_COLORS), 2);
    // Six of each eight bytes are pixels; the rest is padding, which the device bitmap does not
    // keep, so it is not compared.
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(got[i], rows[i]) << i;
        EXPECT_EQ(got[8 + i], rows[8 + i]) << i;
    }
    DeleteDC(dc);
    DeleteObject(b);
    // Rows too short for their pixels, other types and depths are refused.
    BitmapDescription bad = d;
    // Three 16-bit pixels need 6 bytes. Each case below starts again from the valid description,
    // so it has one reason to be refused.
    bad.widthBytes = 5;
    EXPECT_EQ(CreateBitmapIndirect(&bad), 0u);
    bad = d;
    bad.type = 1;
    EXPECT_EQ(CreateBitmapIndirect(&bad), 0u);
    bad = d;
    bad.bitsPixel = 12;
    EXPECT_EQ(CreateBitmapIndirect(&bad), 0u);
    EXPECT_EQ(CreateBitmapIndirect(nullptr), 0u);
}
