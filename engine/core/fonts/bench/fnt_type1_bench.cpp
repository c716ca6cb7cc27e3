// Type 1 programs parsed from memory: the 35 URW base fonts (clear text with a binary
// encrypted part) opened into faces and closed, beside FreeType opening and closing the
// same bytes as memory faces. Prints both times (fastest of five rounds) and our time over
// FreeType's (below 1: faster).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/type1/fnt_type1_engine.h"

using namespace vx::fnt;

namespace {

// With 35 programs a round opens and closes 140 faces on each side.
constexpr int kRounds = 5, kPasses = 4;

// malloc(0) may return null, so a request for nothing asks for one byte and null keeps meaning
// that memory ran out.
void* Allocate(void*, size_t n) { return malloc(n ? n : 1); }
void Free(void*, void* p) { free(p); }

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/usr/share/fonts/type1/urw-base35";
    std::vector<std::vector<uint8_t>> fonts;
    std::error_code ec;
    // With the error code overload a missing folder gives an empty iteration instead of an
    // exception, and the empty list is reported below.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (e.path().extension() != ".t1") continue;
        std::ifstream in(e.path(), std::ios::binary);
        // Whole programs are held in memory before any timing starts, so neither side's time
        // includes reading files.
        fonts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (fonts.empty()) {
        fprintf(stderr, "no .t1 programs in %s\n", folder.c_str());
        return 1;
    }
    // Allocate fills two of the slots. The leading null is the context handed to the functions as
    // their first argument, which both ignore.
    EngineMemoryOps ops{nullptr, Allocate, Free, Allocate, nullptr};
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) return 1;
    double ours = 1e9, theirs = 1e9;
    long glyphs = 0, ftGlyphs = 0;
    for (int r = 0; r < kRounds; ++r) {
        auto t = std::chrono::steady_clock::now();
        // The count starts again each round, so the printed total belongs to one round of four
        // passes rather than to all five.
        glyphs = 0;
        for (int p = 0; p < kPasses; ++p)
            for (const auto& f : fonts) {
                FontProgram* face = nullptr;
                int32_t mm = 0;
                // A failed open ends the run at once, since a skipped program would make the times
                // incomparable. Exit code 2 means our engine refused a program, 3 that FreeType
                // did.
                if (OpenFontProgram(f.data(), f.size(), &ops, &face, &mm, 0) != kT1Ok) return 2;
                glyphs += face->charStringCount;
                // Closing sits inside the timed span, as FT_Done_Face does below, so both times
                // cover the full life of a face.
                CloseFontProgram(&face, &ops);
            }
        ours = std::min(ours, Seconds(t));
        t = std::chrono::steady_clock::now();
        ftGlyphs = 0;
        for (int p = 0; p < kPasses; ++p)
            for (const auto& f : fonts) {
                FT_Face face;
                if (FT_New_Memory_Face(lib, f.data(), FT_Long(f.size()), 0, &face) != 0) return 3;
                ftGlyphs += face->num_glyphs;
                FT_Done_Face(face);
            }
        // The minimum is taken over whole rounds, so one program's cost is never compared alone.
        theirs = std::min(theirs, Seconds(t));
    }
    // The library goes last; the faces made from it were already released inside the loop.
    FT_Done_FreeType(lib);
    printf("type1 parse: %zu programs x %d, %ld glyphs (FreeType %ld)\n", fonts.size(), kPasses, glyphs, ftGlyphs);
    printf("ours %.4f s, FreeType %.4f s, ratio (ours / FreeType) %.2f\n", ours, theirs, ours / theirs);
    return 0;
}
