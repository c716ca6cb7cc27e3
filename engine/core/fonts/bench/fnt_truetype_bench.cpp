// TrueType glyph outlines read from memory: DejaVu Sans's printable ASCII and Latin-1
// glyphs as outline records, beside FreeType's unscaled load and decomposition of the same
// glyphs. Prints both times (fastest of five rounds) and our time over FreeType's (below 1:
// faster).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "fonts/readers/fnt_truetype.h"
#include "fonts/type1/fnt_glyph_outline.h"

using namespace vx::fnt;

namespace {

// With the 189 codes main gathers, 200 passes make 37,800 glyphs in a round, enough for the clock
// to measure; the minimum over the rounds drops those slowed by other work.
constexpr int kRounds = 5, kPasses = 200;

// The callbacks add one per outline segment to the counter behind the user pointer. The comma
// expression then yields 0, because FT_Outline_Decompose stops at a nonzero result.
int Count(const FT_Vector*, void* u) { return ++*static_cast<long*>(u), 0; }
int Count2(const FT_Vector*, const FT_Vector*, void* u) { return ++*static_cast<long*>(u), 0; }
int Count3(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* u) { return ++*static_cast<long*>(u), 0; }

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

} // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    // An unopened file leaves the stream iterators with nothing to read, so this one test covers
    // both a missing and an empty file.
    if (data.empty()) {
        fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    TrueTypeTables t;
    if (TrueTypeBuild(data.data(), uint32_t(data.size()), 0, 750, -250, &t) != 0) return 1;
    FT_Library lib;
    FT_Face face;
    // FreeType reads a memory face from the caller's buffer without copying it, so data has to
    // stay unchanged until FT_Done_Face.
    if (FT_Init_FreeType(&lib) || FT_New_Memory_Face(lib, data.data(), FT_Long(data.size()), 0, &face)) return 1;
    std::vector<uint16_t> codes;
    // Codes 127 to 160 (delete, the C1 controls and the no-break space) are left out, which gives
    // 94 + 95 = 189 codes.
    for (uint16_t c = 33; c < 256; ++c)
        if (c < 127 || c > 160) codes.push_back(c);
    std::vector<uint8_t> out(kOutlineBytes);
    double ours = 1e9, theirs = 1e9;
    // Both totals run on through all five rounds, and they are printed so that the measured work
    // has a visible result.
    long bytes = 0, segments = 0;
    for (int r = 0; r < kRounds; ++r) {
        auto a = std::chrono::steady_clock::now();
        for (int p = 0; p < kPasses; ++p)
            for (uint16_t c : codes) {
                bool mapped;
                // Each glyph overwrites the same output record; only the returned number is kept.
                bytes += TrueTypeOutline(t, c, out.data(), kOutlineBytes, &mapped);
            }
        ours = std::min(ours, Seconds(a));
        // The final zeros are the shift and delta, so coordinates reach the callbacks unchanged.
        // The structure takes the move, line, conic and cubic callbacks in that order.
        FT_Outline_Funcs f{Count, Count, Count2, Count3, 0, 0};
        a = std::chrono::steady_clock::now();
        // FT_LOAD_NO_SCALE leaves outlines in font units, which is why no pixel size is set on the
        // face. A glyph that fails to load adds no segments.
        for (int p = 0; p < kPasses; ++p)
            for (uint16_t c : codes)
                if (FT_Load_Char(face, c, FT_LOAD_NO_SCALE) == 0) FT_Outline_Decompose(&face->glyph->outline, &f, &segments);
        theirs = std::min(theirs, Seconds(a));
    }
    // The per-glyph figures divide the fastest round by one round's glyphs: 0.0378 s over 37,800
    // glyphs prints as 1.00 us.
    const double n = double(kPasses) * double(codes.size());
    printf("truetype outlines: %zu glyphs x %d passes (%ld bytes, %ld segments)\n", codes.size(), kPasses, bytes,
           segments);
    printf("  ours %.3f s (%.2f us/glyph), FreeType %.3f s (%.2f us/glyph), ours/FreeType %.2f\n", ours,
           ours / n * 1e6, theirs, theirs / n * 1e6, ours / theirs);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return 0;
}
