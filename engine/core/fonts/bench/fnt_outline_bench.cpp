// Glyph outlines of DejaVu Sans at 12 to 48 px, transformed, flattened and filled into a
// 1-bit context, beside FreeType's mono rendering of the same outlines. Prints both times
// and our time over FreeType's (lower is better).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fonts/type1/fnt_glyph_outline.h"

using namespace vx::fnt;
namespace gdi = os::gdi;

namespace {

// Times two ways of turning the same glyph outlines into 1-bit pixels. Each glyph is loaded once
// before timing and kept twice: as a byte record built by the decompose callbacks, and as a copied
// FT_Outline. The timed rounds work from these stored forms, so loading the font isn't measured.
// One side copies a record, transforms it, flattens it to points and fills them in a device
// context; the other has FreeType render its copy into a bitmap of the same size. Contour totals
// of both sides are compared at the end.
constexpr int kGlyphs = 10000, kBox = 64;

// Collects one glyph as a run of contours, with numbers written low byte first. The field contour
// holds the offset of the open contour plus one, so that 0 can mean none is open even though the
// first contour starts at offset 0.
struct Rec {
    std::vector<uint8_t> bytes;
    size_t contour = 0;
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void U16(uint16_t v) { bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8)); }
    // Writes the contour's length, header included, over the zero that Move left there. A contour
    // with one line has 16 + 12 = 28 bytes. A second call does nothing.
    void End() {
        if (!contour) return;
        uint32_t n = uint32_t(bytes.size() - (contour - 1));
        memcpy(&bytes[contour - 1], &n, 4);
        contour = 0;
    }
};

// FreeType gives 1/64 pixels and the records take 1/65536, hence the factor 1024: one pixel is 64
// * 1024 = 65536. Y also changes sign, because FreeType's y grows upwards.
int32_t X(const FT_Vector* v) { return int32_t(v->x * 1024); }
int32_t Y(const FT_Vector* v) { return int32_t(-v->y * 1024); }
// A new contour closes the one before it, as FreeType reports no end of a contour.
int Move(const FT_Vector* to, void* u) {
    auto* r = static_cast<Rec*>(u);
    r->End();
    r->contour = r->bytes.size() + 1;
    r->U32(0), r->U32(kContourClosed), r->U32(uint32_t(X(to))), r->U32(uint32_t(Y(to)));
    return 0;
}
int Line(const FT_Vector* to, void* u) {
    auto* r = static_cast<Rec*>(u);
    r->U16(kCurveLine), r->U16(1), r->U32(uint32_t(X(to))), r->U32(uint32_t(Y(to)));
    return 0;
}
// The control point comes before the end point; the start is the point where the previous curve
// ended.
int Conic(const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* r = static_cast<Rec*>(u);
    r->U16(kCurveQuadratic), r->U16(2);
    r->U32(uint32_t(X(c))), r->U32(uint32_t(Y(c))), r->U32(uint32_t(X(to))), r->U32(uint32_t(Y(to)));
    return 0;
}
// Keeps just the end point, as a straight line. TrueType outlines consist of lines and quadratic
// curves, so the default font doesn't get here.
int Cubic(const FT_Vector*, const FT_Vector*, const FT_Vector* to, void* u) { return Line(to, u); }

} // namespace

int main(int argc, char** argv) {
    const char* file = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, file, 0, &face)) {
        fprintf(stderr, "cannot open %s\n", file);
        return 1;
    }
    std::vector<std::vector<uint8_t>> records;
    std::vector<FT_Outline> outlines;
    FT_Outline_Funcs funcs{Move, Line, Conic, Cubic, 0, 0};
    for (int i = 0; i < kGlyphs; ++i) {
        // Sizes run from 12 to 48 and characters from 33 to 126. As 37 and 94 have no common
        // factor, a pair repeats only after 3478 glyphs.
        int size = 12 + i % 37;
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
        FT_Load_Char(face, FT_ULong(33 + i % 94), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        Rec r;
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &r);
        // No Move follows the last contour, so it has to be closed here.
        r.End();
        records.push_back(r.bytes);
        FT_Outline copy;
        // The next FT_Load_Char overwrites the glyph slot, so the outline needs its own copy.
        FT_Outline_New(lib, FT_UInt(face->glyph->outline.n_points), face->glyph->outline.n_contours, &copy);
        FT_Outline_Copy(&face->glyph->outline, &copy);
        // Moves the outline 4 pixels right and 12 up, in 1/64 pixels. Our side does the same in
        // its transform.
        FT_Outline_Translate(&copy, 4 * 64, 12 * 64);
        outlines.push_back(copy);
    }
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    auto bm = os::bitmap::CreateBitmap(kBox, kBox, 1, 1, nullptr);
    gdi::SelectObject(dc, bm);
    // Without a pen only the inside is painted, and the winding rule set below matches the nonzero
    // fill of TrueType outlines.
    gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_PEN));
    gdi::SelectObject(dc, gdi::GetStockObject(gdi::BLACK_BRUSH));
    gdi::SetPolyFillMode(dc, gdi::WINDING);
    std::vector<uint8_t> buffer(kOutlineBytes);
    std::vector<gdi::Point> points(kPointCapacity);
    std::vector<int32_t> counts(kCountCapacity);
    GlyphMatrix m;
    // The value 65536 is 1.0 in 16.16, so the glyphs keep their size.
    MatrixIdentity(&m, 65536);
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    auto ours = [&](bool fill) {
        long total = 0;
        for (const auto& r : records) {
            if (r.size() > buffer.size()) continue;
            // The transform works in place, so each round starts from a fresh copy; otherwise the
            // shifts would add up. The copy is part of the measured time.
            memcpy(buffer.data(), r.data(), r.size());
            // The shift is in 16.16 pixels. Y runs downwards here, so a baseline 12 pixels above
            // the bottom of the 64 pixel box is at 52.
            TransformOutline(buffer.data(), uint32_t(r.size()), &m, 4 << 16, 52 << 16);
            int32_t n = FlattenOutline(buffer.data(), uint32_t(r.size()), points.data(), kPointCapacity,
                                       counts.data(), kCountCapacity);
            if (n > 0) total += n;
            if (fill && n > 0) FillGlyphPolygons(dc, points.data(), counts.data(), n);
        }
        return total;
    };
    std::vector<uint8_t> bits(kBox * kBox / 8);
    auto theirs = [&] {
        for (FT_Outline& o : outlines) {
            FT_Bitmap b{};
            // One bit per pixel makes 8 bytes a row, and 64 rows fill the 512 bytes of bits.
            b.rows = kBox, b.width = kBox, b.pitch = kBox / 8, b.buffer = bits.data();
            b.num_grays = 2, b.pixel_mode = FT_PIXEL_MODE_MONO;
            // FreeType draws into the bitmap without clearing it, so it is wiped before each
            // glyph, inside the timed part.
            memset(bits.data(), 0, bits.size());
            FT_Outline_Get_Bitmap(lib, &o, &b);
        }
    };
    // The machine is shared: rounds alternate between the two sides after a warm-up of
    // each, and the fastest round of each side counts.
    // Every round flattens the same contours; the count is the first round's, filled or not.
    long total = ours(true);
    long theirContours = 0;
    for (const FT_Outline& o : outlines) theirContours += o.n_contours;
    theirs();
    // The start values are larger than any real time, so the first round replaces them.
    double best = 1e300, walk = 1e300, theirsBest = 1e300;
    for (int round = 0; round < 5; ++round) {
        auto t0 = Clock::now();
        ours(true);
        auto t1 = Clock::now();
        ours(false);   // without the fill: what the outline records themselves cost
        auto t2 = Clock::now();
        theirs();
        auto t3 = Clock::now();
        best = std::min(best, ms(t0, t1)), walk = std::min(walk, ms(t1, t2)), theirsBest = std::min(theirsBest, ms(t2, t3));
    }
    double oursMs = best, theirsMs = theirsBest;
    printf("outlines: %d glyphs (%ld contours)\n", kGlyphs, total);
    // A difference means that some contours were skipped or failed to flatten, and the two times
    // then cover different work.
    if (total != theirContours) printf("  FreeType's outlines hold %ld contours\n", theirContours);
    printf("ours (transform, flatten, fill 1-bit): %.2f ms\n", oursMs);
    printf("  of which transform and flatten:      %.2f ms\n", walk);
    printf("FreeType FT_Outline_Get_Bitmap mono:   %.2f ms\n", theirsMs);
    printf("ratio (time ours / FreeType, fastest of five rounds): %.2f\n", theirsMs > 0 ? oursMs / theirsMs : 0.0);
    // The outlines were allocated through the library, so they have to go before it does.
    for (FT_Outline& o : outlines) FT_Outline_Done(lib, &o);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return 0;
}
