// Real glyphs: outlines taken from FreeType, written as outline records, transformed,
// flattened and filled into a 1-bit context, against FreeType's own mono rendering.
#ifdef VX_HAVE_FREETYPE
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <unistd.h>

#include <string>
#include <vector>

#include "fnt_outline_testutil.h"
#include "fonts/type1/fnt_glyph_outline.h"

using namespace vx::fnt;
namespace gdi = os::gdi;

namespace {

constexpr int kSize = 48, kW = 80, kH = 80, kBase = 60, kLeft = 10;

// FreeType's 26.6 y-up outline as records in 16.16, y down.
struct Decomposer {
    outlinetest::Writer w;
    static int32_t X(const FT_Vector* v) { return int32_t(v->x * 1024); }
    static int32_t Y(const FT_Vector* v) { return int32_t(-v->y * 1024); }
    static int Move(const FT_Vector* to, void* u) {
        auto* d = static_cast<Decomposer*>(u);
        d->w.Begin(kContourClosed, X(to), Y(to));
        return 0;
    }
    static int Line(const FT_Vector* to, void* u) {
        static_cast<Decomposer*>(u)->w.Curve(kCurveLine, {X(to), Y(to)});
        return 0;
    }
    static int Conic(const FT_Vector* c, const FT_Vector* to, void* u) {
        static_cast<Decomposer*>(u)->w.Curve(kCurveQuadratic, {X(c), Y(c), X(to), Y(to)});
        return 0;
    }
    static int Cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
        static_cast<Decomposer*>(u)->w.Curve(kCurveCubic, {X(c1), Y(c1), X(c2), Y(c2), X(to), Y(to)});
        return 0;
    }
};

std::vector<uint8_t> Records(FT_Outline* outline) {
    FT_Outline_Funcs f{Decomposer::Move, Decomposer::Line, Decomposer::Conic, Decomposer::Cubic, 0, 0};
    Decomposer d;
    FT_Outline_Decompose(outline, &f, &d);
    return d.w.Done();
}

// Ours: 1 for ink.
std::vector<uint8_t> Ours(std::vector<uint8_t> records) {
    GlyphMatrix m;
    MatrixIdentity(&m, 65536);
    TransformOutline(records.data(), uint32_t(records.size()), &m, kLeft << 16, kBase << 16);
    std::vector<gdi::Point> points(kPointCapacity);
    std::vector<int32_t> counts(kCountCapacity);
    int32_t n = FlattenOutline(records.data(), uint32_t(records.size()), points.data(), kPointCapacity,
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

std::vector<uint8_t> Theirs(FT_Library lib, FT_Outline* outline) {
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

bool Edge(const std::vector<uint8_t>& img, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int u = x + dx, v = y + dy;
            if (u < 0 || v < 0 || u >= kW || v >= kH) continue;
            if (img[size_t(v * kW + u)] != img[size_t(y * kW + x)]) return true;
        }
    return false;
}

TEST(GlyphOutlineAgainstFreeType, FilledGlyphsDifferOnlyOnEdges) {
    const char* fonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"};
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    int tested = 0;
    for (const char* file : fonts) {
        if (access(file, R_OK) != 0) continue;
        FT_Face face;
        ASSERT_EQ(FT_New_Face(lib, file, 0, &face), 0);
        FT_Set_Pixel_Sizes(face, 0, kSize);
        for (char c : std::string("Og@S")) {
            ASSERT_EQ(FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
            std::vector<uint8_t> ours = Ours(Records(&face->glyph->outline));
            std::vector<uint8_t> theirs = Theirs(lib, &face->glyph->outline);
            int ink = 0, differ = 0, inside = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    size_t i = size_t(y * kW + x);
                    ink += theirs[i];
                    if (ours[i] == theirs[i]) continue;
                    ++differ;
                    if (!Edge(theirs, x, y) && !Edge(ours, x, y)) ++inside;
                }
            EXPECT_GT(ink, 200) << file << " " << c;
            EXPECT_EQ(inside, 0) << file << " " << c;
            // Whole-pixel vertices move slanted and curved edges by up to half a pixel.
            EXPECT_LE(differ * 100, ink * 10) << file << " " << c << ": " << differ << " of " << ink;
            ++tested;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    if (!tested) GTEST_SKIP() << "no DejaVu or Liberation fonts";
}

} // namespace
#endif
