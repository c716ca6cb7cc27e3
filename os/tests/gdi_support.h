// Surfaces for the drawing tests: a memory context over a bitmap of a given depth, its
// pixels read back top-down, and the object-count leak check.
#pragma once

#include <gtest/gtest.h>

#include "os/gdi.h"

#include <cstring>
#include <random>
#include <vector>

namespace gditest {

using namespace os::gdi;

// 1: a monochrome device bitmap; 4 and 8: a DIB with a grey ramp; 16, 24, 32: a DIB.
inline HBITMAP MakeBitmap(int w, int h, int bits) {
    // No initial bits are given, so a test should paint or fill the surface before it relies on
    // its pixels.
    if (bits == 1) return os::bitmap::CreateBitmap(w, h, 1, 1, nullptr);
    BitmapInfoHeader hdr;
    hdr.width = w;
    // A negative height declares the rows top-down.
    hdr.height = -h;
    hdr.bitCount = static_cast<uint16_t>(bits);
    std::vector<RGBQuad> colours;
    if (bits <= 8) {
        int n = 1 << bits;
        for (int i = 0; i < n; ++i) {
            // Green runs against blue and red, which keeps all entries distinct. At 4 bits the
            // step is 17, so index 5 is blue 85, green 170, red 85.
            uint8_t v = static_cast<uint8_t>(i * 255 / (n - 1));
            colours.push_back(RGBQuad{v, static_cast<uint8_t>(255 - v), v, 0});
        }
    }
    // Zeroed rows start each pixel at index 0, or at black from 16 bits up, where the colour table
    // stays empty.
    std::vector<uint8_t> rows(os::bitmap::DibRowBytes(w, bits) * static_cast<size_t>(h), 0);
    return os::bitmap::CreateDIBitmap(0, &hdr, os::bitmap::CBM_INIT, rows.data(), colours.data(),
                                      os::bitmap::DIB_RGB_COLORS);
}

// A DIB section of 16 bits or more over rows kept last first in memory.
inline HBITMAP MakeBottomUpBitmap(int w, int h, int bits) {
    BitmapInfoHeader hdr;
    hdr.width = w;
    // A positive height declares the rows bottom-up.
    hdr.height = h;
    hdr.bitCount = static_cast<uint16_t>(bits);
    void* mem = nullptr;
    return os::bitmap::CreateDIBSection(0, &hdr, nullptr, os::bitmap::DIB_RGB_COLORS, &mem);
}

// Owns its context and bitmap, so hand it on by reference: a copy would release the same handles
// again. Pens, brushes and clips that a test selects are the test's own to undo.
struct Canvas {
    HDC dc = 0;
    HBITMAP bm = 0, old = 0;
    int w = 0, h = 0, bits = 0;
    Canvas(int width, int height, int depth, bool bottomUp = false) : w(width), h(height), bits(depth) {
        dc = CreateCompatibleDC(0);
        bm = bottomUp ? MakeBottomUpBitmap(w, h, bits) : MakeBitmap(w, h, bits);
        old = SelectObject(dc, bm);
    }
    ~Canvas() {
        // The bitmap must be out of the context before it can be deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
    uint32_t RowBytes() const { return os::bitmap::DibRowBytes(w, bits); }
    // Rows top-down, in the DIB layout.
    std::vector<uint8_t> Bits() const {
        BitmapInfoHeader hdr;
        hdr.width = w;
        // Asking for top-down rows makes a bottom-up canvas read back in the same order as any
        // other, so tests can compare the two directly.
        hdr.height = -h;
        hdr.bitCount = static_cast<uint16_t>(bits);
        std::vector<uint8_t> out(RowBytes() * static_cast<size_t>(h));
        std::vector<RGBQuad> colours(256);
        os::bitmap::GetDIBits(dc, bm, 0, static_cast<uint32_t>(h), out.data(), &hdr, colours.data(),
                              os::bitmap::DIB_RGB_COLORS);
        return out;
    }
    // Gives the stored value, not a colour: an index up to 8 bits, and at 32 bits all four bytes,
    // so callers that compare colours mask off the top one.
    uint32_t Px(const std::vector<uint8_t>& b, int x, int y) const {
        const uint8_t* row = b.data() + static_cast<size_t>(y) * RowBytes();
        switch (bits) {
        // The leftmost pixel is the highest bit: x = 9 is in byte 1, shifted down by 6.
        case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
        case 8: return row[x];
        case 16: return static_cast<uint32_t>(row[2 * x] | row[2 * x + 1] << 8);
        // Blue comes first in memory, so the value reads 0xRRGGBB.
        case 24: return static_cast<uint32_t>(row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16);
        default: {
            uint32_t v;
            memcpy(&v, row + 4 * x, 4);
            return v;
        }
        }
    }
    // Random rows, put back through the DIB interface of the bitmap.
    void Fill(std::mt19937& rng) {
        // Takes one number from the generator per byte, row padding included, so size and depth
        // decide where the generator stands for the next caller.
        std::vector<uint8_t> b(RowBytes() * static_cast<size_t>(h));
        for (auto& v : b) v = static_cast<uint8_t>(rng());
        Put(b);
    }
    // Expects RowBytes() times h bytes, top row first. The pixels are drawn through the context,
    // so a clip region selected there limits what arrives.
    void Put(const std::vector<uint8_t>& b) {
        BitmapInfoHeader hdr;
        hdr.width = w;
        hdr.height = -h;
        hdr.bitCount = static_cast<uint16_t>(bits);
        // A 40-byte header, then four bytes per colour: 64 more at 4 bits, 1024 at 8 bits, none
        // above.
        std::vector<uint8_t> info(40 + (bits <= 8 ? 4u << bits : 0), 0);
        os::bitmap::WriteInfoHeader(hdr, info.data());
        if (bits <= 8) {   // the bitmap's own table, so indices pass unchanged
            std::vector<RGBQuad> colours(256);
            BitmapInfoHeader q;
            // Zero rows and no buffer, because only the colour table is wanted.
            os::bitmap::GetDIBits(dc, bm, 0, 0, nullptr, &q, colours.data(), os::bitmap::DIB_RGB_COLORS);
            for (int i = 0; i < (1 << bits); ++i) {
                info[40 + 4 * i] = colours[i].blue;
                info[41 + 4 * i] = colours[i].green;
                info[42 + 4 * i] = colours[i].red;
            }
        }
        int rop2 = GetROP2(dc);
        (void)rop2;
        if (bits == 1) {   // a device bitmap: straight into its rows
            os::bitmap::BitmapObject o;
            os::bitmap::GetObject(bm, &o);
            std::vector<uint8_t> dev(static_cast<size_t>(o.widthBytes) * h);
            // Device rows are padded to 16 bits and DIB rows to 32, so 70 pixels take 10 bytes
            // here and 12 in the input. Each row is therefore copied on its own, at the shorter
            // length.
            for (int y = 0; y < h; ++y) memcpy(&dev[static_cast<size_t>(y) * o.widthBytes], &b[y * RowBytes()], o.widthBytes);
            HBITMAP fresh = os::bitmap::CreateBitmap(w, h, 1, 1, dev.data());
            HDC tmp = CreateCompatibleDC(0);
            HBITMAP was = SelectObject(tmp, fresh);
            BitBlt(dc, 0, 0, w, h, tmp, 0, 0, SRCCOPY);
            // All three temporary objects must go, or the test's object count would be off.
            SelectObject(tmp, was);
            DeleteDC(tmp);
            DeleteObject(fresh);
            return;
        }
        SetDIBitsToDevice(dc, 0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0, 0, 0,
                          static_cast<uint32_t>(h), b.data(), b.size(), info.data(), info.size(), DIB_RGB_COLORS);
    }
};

// Every test leaves the object table as it found it.
class GdiTest : public ::testing::Test {
protected:
    // Counted before the test body runs, and compared after its local canvases are destroyed. A
    // failed ASSERT leaves the body early and skips its DeleteObject calls, so a leak reported
    // beside another failure may only follow from it.
    void SetUp() override { baseline_ = ObjectCount(); }
    void TearDown() override { EXPECT_EQ(ObjectCount(), baseline_) << "objects leaked"; }

private:
    size_t baseline_ = 0;
};

} // namespace gditest
