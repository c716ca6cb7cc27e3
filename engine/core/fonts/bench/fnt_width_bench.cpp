// String widths and enclosing rectangles of 100,000 strings of 20 characters in Liberation
// Sans, beside FreeType summing the same strings' advances from one loaded face. Prints the
// times and our time over FreeType's (below 1: faster; fastest of five rounds each). FreeType reads the unscaled
// advances, its fast path from the metrics table, as ours come from the font information table.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "fonts/fnt_internal.h"
#include "os/font.h"
#include "testsupport/temp_folders.h"
#include "vx/cfg.h"

namespace {

// One round measures 2,000,000 characters.
constexpr int kStrings = 100000, kLength = 20, kRounds = 5;
const char* kFace = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Runs the whole workload kRounds times and returns the shortest time in seconds. Setup has to be
// done before the call, since everything inside run is timed.
template <class F> double Fastest(F run) {
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main() {
    // A machine without the font counts as a skip: the program says so and exits with 0 rather
    // than failing.
    if (access(kFace, R_OK) != 0) {
        printf("fnt_width_bench: %s missing\n", kFace);
        return 0;
    }
    vxtest::TempFolders folders;
    if (!folders.Make("fntbench")) return 1;
    const std::string faces = folders.dir() + "/faces";
    std::filesystem::create_directories(faces);
    // The folder holds a link to this one file, so the lookup of "Liberation Sans" has no other
    // face to choose from.
    symlink(kFace, (faces + "/LiberationSans-Regular.ttf").c_str());
    os::font::SetFontFolders({faces});
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!sys) return 1;
    // The database path is pointed into the temporary folder before the first font is created,
    // which keeps the run away from the machine's own font database.
    snprintf(sys->fontDatabase, sizeof sys->fontDatabase, "%s/docs/fonts.fdb", folders.dir().c_str());
    sys->fontDatabaseImport[0] = 0;

    // The fixed seed gives the same strings in every run, so times from different runs can be
    // compared.
    std::mt19937 rng(77);
    // Both ends are included, so the codes are 32 to 126, the same range the FreeType glyph table
    // is filled for below.
    std::uniform_int_distribution<int> ch(32, 126);
    std::vector<std::string> texts(kStrings);
    for (std::string& t : texts) {
        t.resize(kLength);
        for (char& c : t) c = char(ch(rng));
    }
    FontSpec spec{};
    snprintf(spec.faceName, sizeof spec.faceName, "Liberation Sans");
    spec.height = 240.0f;
    spec.widthFactor = 1.0f;
    spec.weight = 400;
    FontObject* font = FNT_FontCreate(&spec);
    if (!font) return 1;

    // The results of all three loops flow into this sum, and the printout depends on it, so the
    // compiler cannot drop the work.
    double sink = 0;
    const double widths = Fastest([&] {
        for (const std::string& t : texts) {
            float w = 0;
            FNT_FontGetStringWidth(font, t.data(), kLength, 1, &w);
            sink += w;
        }
    });
    const double mers = Fastest([&] {
        const MPL_Point at{0, 0};
        for (const std::string& t : texts) {
            MPL_Rect m{};
            // The rectangle starts from the same point for each string; only its right edge is
            // added to the sum.
            FNT_FontCalcStringMer(font, 300, &at, t.data(), kLength, 1, &m);
            sink += m.x2;
        }
    });

    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kFace, 0, &face)) return 1;
    // 12 points, given in 64ths, matches the 240 twips of our font. The advances below are read
    // unscaled, so this size does not change them.
    FT_Set_Char_Size(face, 0, 12 * 64, 96, 96);
    // Indexed by character code. The character map lookup is done once here, so the timed loop
    // measures advances only; slots outside 32 to 126 stay 0 and the strings do not use them.
    std::vector<FT_UInt> glyphs(128);
    for (int c = 32; c < 127; ++c) glyphs[size_t(c)] = FT_Get_Char_Index(face, FT_ULong(c));
    const double freetype = Fastest([&] {
        for (const std::string& t : texts) {
            FT_Fixed sum = 0;
            for (char c : t) {
                FT_Fixed a = 0;
                // One advance per call, in font units, which is why the sum is used only as a
                // number and not compared with our widths.
                FT_Get_Advances(face, glyphs[uint8_t(c)], 1, FT_LOAD_NO_SCALE, &a);
                sum += a;
            }
            sink += double(sum);
        }
    });
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    // The font is destroyed before the library that it came from is closed.
    FNT_FontDestroy(font);
    FNT_CloseLib();
    printf("%d strings of %d characters (%g)\n", kStrings, kLength, sink > 0 ? 1.0 : 0.0);
    printf("FNT_FontGetStringWidth  %8.2f ms\n", widths * 1e3);
    printf("FNT_FontCalcStringMer   %8.2f ms\n", mers * 1e3);
    printf("FreeType FT_Get_Advances %7.2f ms\n", freetype * 1e3);
    printf("widths: ours / FreeType = %.2f\n", widths / freetype);
    printf("MERs:   ours / FreeType = %.2f\n", mers / freetype);
    return 0;
}
