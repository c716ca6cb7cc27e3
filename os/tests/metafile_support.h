// Shared pieces of the metafile tests: the drawing every format must carry, a frame of a
// given pixel size, and a walk over the records of EMF and WMF bits.
#pragma once

#include "gdi_support.h"
#include "os/metafile.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace mftest {

using namespace os::gdi;
using namespace os::metafile;
using gditest::Canvas;

// The GDI fixture that also finds no metafile left behind by a test.
class MetafileTest : public gditest::GdiTest {
protected:
    void SetUp() override {
        GdiTest::SetUp();
        metafiles_ = MetaFileCount();
    }
    void TearDown() override {
        EXPECT_EQ(MetaFileCount(), metafiles_) << "metafiles leaked";
        GdiTest::TearDown();
    }
    size_t metafiles_ = 0;
};

// The canvas painted white.
inline void White(Canvas& c) {
    Rect all{0, 0, c.w, c.h};
    FillRect(c.dc, &all, GetStockObject(WHITE_BRUSH));
}

// The pixels in which two canvases of one size differ, colour aside from the top byte.
inline int Differ(Canvas& a, Canvas& b) {
    std::vector<uint8_t> x = a.Bits(), y = b.Bits();
    int n = 0;
    for (int j = 0; j < a.h; ++j)
        for (int i = 0; i < a.w; ++i) n += (a.Px(x, i, j) & 0xFFFFFF) != (b.Px(y, i, j) & 0xFFFFFF);
    return n;
}

// The frame, in 0.01 mm of the screen, of a picture w x h pixels.
inline Rect PixelFrame(int w, int h) {
    HDC s = GetDC(0);
    double kx = GetDeviceCaps(s, HORZSIZE) * 100.0 / GetDeviceCaps(s, HORZRES);
    double ky = GetDeviceCaps(s, VERTSIZE) * 100.0 / GetDeviceCaps(s, VERTRES);
    ReleaseDC(0, s);
    return Rect{0, 0, static_cast<int32_t>(std::lround(w * kx)), static_cast<int32_t>(std::lround(h * ky))};
}

// A packed DIB of w x h at 1 or 24 bits, in a fixed pattern: header with colours, then rows.
struct TestDib {
    std::vector<uint8_t> info, bits;
    TestDib(int w, int h, int depth) {
        BitmapInfoHeader hdr;
        hdr.width = w;
        hdr.height = h;
        hdr.bitCount = static_cast<uint16_t>(depth);
        info.assign(40, 0);
        os::bitmap::WriteInfoHeader(hdr, info.data());
        if (depth == 1) info.insert(info.end(), {0, 0, 200, 0, 0, 220, 255, 0});   // dark red, yellow
        uint32_t rb = os::bitmap::DibRowBytes(w, depth);
        bits.assign(static_cast<size_t>(rb) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* row = bits.data() + static_cast<size_t>(y) * rb;
                if (depth == 1) {
                    if ((x / 3 + y / 2) % 2) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                } else {
                    row[3 * x] = static_cast<uint8_t>(x * 20);
                    row[3 * x + 1] = static_cast<uint8_t>(y * 30);
                    row[3 * x + 2] = static_cast<uint8_t>(255 - x * 10);
                }
            }
    }
};

// Lines, dashed and geometric pens, hatched and pattern fills, both fill rules, an ellipse,
// a clip region, a path and two DIB blits. Objects are made and deleted here.
inline void DrawScene(HDC dc, bool withPath) {
    HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 255));
    LogBrush lb{BS_SOLID, RGB(0, 128, 0), 0};
    HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE | PS_JOIN_MITER, 5, &lb, 0, nullptr);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(255, 0, 0));
    const uint8_t patternRows[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xF0, 0, 0x0F, 0, 0xF0, 0, 0x0F, 0};
    HBITMAP pb = os::bitmap::CreateBitmap(8, 8, 1, 1, patternRows);
    HBRUSH pattern = CreatePatternBrush(pb);

    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, dash);
    MoveToEx(dc, 3, 4, nullptr);
    LineTo(dc, 90, 20);
    LineTo(dc, 10, 70);
    SelectObject(dc, wide);
    const Point zig[] = {{100, 10}, {130, 40}, {150, 12}, {180, 45}};
    Polyline(dc, zig, 4);
    HGDIOBJ oldBrush = SelectObject(dc, hatch);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    const Point star[] = {{40, 80}, {55, 130}, {15, 100}, {65, 100}, {25, 130}};
    SetPolyFillMode(dc, ALTERNATE);
    Polygon(dc, star, 5);
    SelectObject(dc, pattern);
    const Point star2[] = {{110, 80}, {125, 130}, {85, 100}, {135, 100}, {95, 130}};
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star2, 5);
    Ellipse(dc, 140, 60, 195, 110);
    // A clip region: only its inside of the next drawing shows.
    HRGN clip = CreateEllipticRgn(60, 20, 160, 75);
    SelectClipRgn(dc, clip);
    SelectObject(dc, hatch);
    Rectangle(dc, 50, 15, 170, 80);
    SelectClipRgn(dc, 0);
    DeleteObject(clip);
    if (withPath) {
        SelectObject(dc, wide);
        BeginPath(dc);
        MoveToEx(dc, 150, 120, nullptr);
        LineTo(dc, 190, 130);
        LineTo(dc, 170, 145);
        CloseFigure(dc);
        EndPath(dc);
        StrokeAndFillPath(dc);
        SelectObject(dc, GetStockObject(BLACK_PEN));
    }
    TestDib mono(20, 12, 1), colour(16, 10, 24);
    StretchDIBits(dc, 5, 135, 40, 24, 0, 0, 20, 12, mono.bits.data(), mono.bits.size(), mono.info.data(), mono.info.size(),
                  DIB_RGB_COLORS, SRCCOPY);
    StretchDIBits(dc, 60, 138, 32, 20, 0, 0, 16, 10, colour.bits.data(), colour.bits.size(), colour.info.data(),
                  colour.info.size(), DIB_RGB_COLORS, SRCCOPY);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(dash);
    DeleteObject(wide);
    DeleteObject(hatch);
    DeleteObject(pattern);
    DeleteObject(pb);
}

struct RecordView {
    uint32_t type;   // EMF record type, or WMF function number
    size_t at, size;
};
inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
inline std::vector<RecordView> EmfRecords(const std::vector<uint8_t>& b) {
    std::vector<RecordView> out;
    for (size_t at = 0; at + 8 <= b.size();) {
        uint32_t n = Le32(b, at);
        n = Le32(b, at + 4);
        out.push_back({Le32(b, at), at, n});
        if (n < 8) break;
        at += n;
    }
    return out;
}
inline std::vector<RecordView> WmfRecords(const std::vector<uint8_t>& b) {
    std::vector<RecordView> out;
    for (size_t at = 18; at + 6 <= b.size();) {
        size_t n = static_cast<size_t>(Le32(b, at)) * 2;
        out.push_back({Le16(b, at + 4), at, n});
        if (n < 6) break;
        at += n;
    }
    return out;
}
inline std::vector<uint8_t> EmfBytes(HENHMETAFILE mf) {
    std::vector<uint8_t> b(GetEnhMetaFileBits(mf, 0, nullptr));
    GetEnhMetaFileBits(mf, static_cast<uint32_t>(b.size()), b.data());
    return b;
}
inline std::vector<uint8_t> WmfBytes(HMETAFILE mf) {
    std::vector<uint8_t> b(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<uint32_t>(b.size()), b.data());
    return b;
}

} // namespace mftest
