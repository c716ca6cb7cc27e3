// A glyph outline filled into a 1-bit context by us and rendered mono by FreeType, on
// the same small grid, for the tests that compare the two.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fonts/type1/fnt_glyph_outline.h"
#include "os/bitmap.h"
#include "os/gdi.h"

namespace rastertest {

constexpr int kW = 80, kH = 80, kBase = 60, kLeft = 10;

// The records through m, put on the baseline, flattened and filled; 1 for ink.
inline std::vector<uint8_t> Ours(std::vector<uint8_t> records, const GlyphMatrix& m) {
    namespace gdi = os::gdi;
    using namespace vx::fnt;
    TransformOutline(records.data(), uint32_t(records.size()), &m, kLeft << 16, kBase << 16);
    std::vector<gdi::Point> points(kPointCapacity);
    std::vector<int32_t> counts(kCountCapacity);
    const int32_t n = FlattenOutline(records.data(), uint32_t(records.size()), points.data(), kPointCapacity,
                                     counts.data(), kCountCapacity);
    EXPECT_GT(n, 0);
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bm = os::bitmap::CreateBitmap(kW, kH, 1, 1, nullptr);
    auto old = gdi::SelectObject(dc, bm);
    gdi::Rect all{0, 0, kW, kH};
    gdi::FillRect(dc, &all, gdi::HBRUSH(gdi::GetStockObject(gdi::WHITE_BRUSH)));
    gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_PEN));
    gdi::SelectObject(dc, gdi::GetStockObject(gdi::BLACK_BRUSH));
    gdi::SetPolyFillMode(dc, gdi::WINDING);
    FillGlyphPolygons(dc, points.data(), counts.data(), n);
    std::vector<uint8_t> ink(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ink[size_t(y * kW + x)] = gdi::GetPixel(dc, x, y) == 0;
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    return ink;
}

// FreeType's mono rendering of its outline on the same grid; 1 for ink.
inline std::vector<uint8_t> Theirs(FT_Library lib, FT_Outline* outline) {
    std::vector<uint8_t> bits(size_t(kH * ((kW + 7) / 8)));
    FT_Bitmap b{};
    b.rows = kH;
    b.width = kW;
    b.pitch = (kW + 7) / 8;
    b.buffer = bits.data();
    b.num_grays = 2;
    b.pixel_mode = FT_PIXEL_MODE_MONO;
    FT_Outline_Translate(outline, kLeft * 64, (kH - kBase) * 64);
    FT_Outline_Get_Bitmap(lib, outline, &b);
    std::vector<uint8_t> ink(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ink[size_t(y * kW + x)] = (bits[size_t(y * b.pitch + x / 8)] >> (7 - x % 8)) & 1;
    return ink;
}

// Whether a neighbour of (x, y) differs from it: where rounding may fairly disagree.
inline bool Edge(const std::vector<uint8_t>& img, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int u = x + dx, v = y + dy;
            if (u < 0 || v < 0 || u >= kW || v >= kH) continue;
            if (img[size_t(v * kW + u)] != img[size_t(y * kW + x)]) return true;
        }
    return false;
}

} // namespace rastertest
