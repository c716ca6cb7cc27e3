// Real glyphs: outlines taken from FreeType, written as outline records, transformed,
// flattened and filled into a 1-bit context, against FreeType's own mono rendering.
#ifdef VX_HAVE_FREETYPE
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "fnt_freetype_raster_testutil.h"
#include "fnt_outline_testutil.h"
#include "fonts/type1/fnt_glyph_outline.h"

using namespace vx::fnt;

namespace {

// Checks our outline filling against FreeType on two fonts and four characters. FreeType loads a
// glyph unhinted, Decomposer turns its outline into contour records, and both sides render those
// shapes on the same 80 by 80 grid. Pixels may disagree only along edges, and only up to a tenth
// of the ink. A font file that cannot be read is passed over, and the test is skipped when no
// glyph was compared.
constexpr int kSize = 48;
using rastertest::kH;
using rastertest::kW;
using rastertest::Edge;
using rastertest::Theirs;

// FreeType's 26.6 y-up outline as records in 16.16, y down.
struct Decomposer {
    outlinetest::Writer w;
    // One pixel is 64 in 26.6 and 65536 in 16.16, hence the factor 1024: 1.5 pixels is 96 and
    // becomes 98304.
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
    // The two zeros are FreeType's shift and delta, so the callbacks get the coordinates
    // unchanged.
    FT_Outline_Funcs f{Decomposer::Move, Decomposer::Line, Decomposer::Conic, Decomposer::Cubic, 0, 0};
    Decomposer d;
    FT_Outline_Decompose(outline, &f, &d);
    return d.w.Done();
}

std::vector<uint8_t> Ours(std::vector<uint8_t> records) {
    GlyphMatrix m;
    MatrixIdentity(&m, 65536);
    return rastertest::Ours(std::move(records), m);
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
            // Records must be taken before Theirs runs, because Theirs translates this same
            // outline in place to put it on the grid.
            std::vector<uint8_t> ours = Ours(Records(&face->glyph->outline));
            std::vector<uint8_t> theirs = Theirs(lib, &face->glyph->outline);
            int ink = 0, differ = 0, inside = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    size_t i = size_t(y * kW + x);
                    ink += theirs[i];
                    if (ours[i] == theirs[i]) continue;
                    ++differ;
                    // A differing pixel counts as inside when neither image has an edge there, so
                    // a one-pixel shift passes but a hole or a blob does not.
                    if (!Edge(theirs, x, y) && !Edge(ours, x, y)) ++inside;
                }
            // Two blank images would agree perfectly; this makes sure there was something to
            // compare.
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
