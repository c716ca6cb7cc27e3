// A page of text, 2,000 glyphs of NimbusSans-Regular and NimbusRoman-Regular at 50 px,
// rendered by our Type 1 engine (hinted, uncached: charstring, hints, scan conversion)
// beside FreeType loading and rendering the same glyphs mono from the same files. Prints
// our time over FreeType's as "ratio" (below 1: faster).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/type1/fnt_type1_glyphs.h"

using namespace vx::fnt;

namespace {

const char* const kFiles[] = {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
                              "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1"};
// At 80 glyphs to a line, the 2,000 glyphs make 25 lines, and the font changes with each line.
constexpr int kGlyphs = 2000, kPixels = 50;

// Memory for one benchmark run. Allocate and Free go to the heap, while Scratch cuts pieces from a
// fixed 1 MiB area that are not freed singly: Ours takes them all back by setting fill to 0 before
// each glyph.
struct Arena {
    std::vector<uint8_t> area = std::vector<uint8_t>(1 << 20);
    size_t fill = 0;
    static void* Allocate(void*, size_t n) { return malloc(n ? n : 1); }
    static void Free(void*, void* p) { free(p); }
    static void* Scratch(void* u, size_t n) {
        auto* a = static_cast<Arena*>(u);
        // Sizes are rounded up to a multiple of 8, so 13 becomes 16 and the next piece starts at
        // an offset that is again a multiple of 8.
        n = (n + 7) & ~size_t(7);
        // A request that does not fit returns null and leaves fill alone, so a smaller one may
        // still succeed.
        if (a->fill + n > a->area.size()) return nullptr;
        void* p = a->area.data() + a->fill;
        a->fill += n;
        return p;
    }
};

struct Page {
    std::vector<std::vector<uint8_t>> programs;
    std::vector<std::string> text;   // glyph names, in page order, cycling the two fonts per line
    bool ok = false;
    // Reads both programs, then builds the page. If either file is missing or empty it returns
    // early with ok still false, and both benchmarks then skip with an error instead of measuring
    // half a page.
    Page() {
        for (const char* f : kFiles) {
            std::ifstream in(f, std::ios::binary);
            programs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (programs.back().empty()) return;
        }
        const std::string sample = "The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS 0123456789";
        for (int i = 0; i < kGlyphs; ++i) {
            const char c = sample[size_t(i) % sample.size()];
            static const char* const digits[] = {"zero", "one", "two", "three", "four",
                                                 "five", "six", "seven", "eight", "nine"};
            // Glyphs are asked for by name. A letter's name is the letter itself, but '7' has to
            // become "seven". Besides letters the sample holds only spaces, a semicolon and
            // digits; any other character added to it would need its own case here.
            text.push_back(c == ' '               ? std::string("space")
                           : c == ';'             ? std::string("semicolon")
                           : c >= '0' && c <= '9' ? std::string(digits[c - '0'])
                                                  : std::string(1, c));
        }
        ok = true;
    }
};

// The page is built on the first call and shared by both benchmarks, so they draw the same text
// from the same bytes. They call this before their timed loops.
Page& ThePage() {
    static Page p;
    return p;
}

// Filled in by Ratio::ReportRuns. Zero means that no time was reported for that side, for instance
// when a filter left it out, and main then prints no ratio.
double g_ours = 0, g_theirs = 0;

// Times our engine. Faces are opened before the state loop and closed after it, so one iteration
// is the 2,000 glyph renders and the release of their bitmaps.
void Ours(benchmark::State& state) {
    Page& page = ThePage();
    if (!page.ok) {
        state.SkipWithError("fonts-urw-base35 is not installed");
        return;
    }
    Arena arena;
    EngineMemoryOps ops{&arena, Arena::Allocate, Arena::Free, Arena::Scratch, nullptr};
    std::vector<FontProgram*> faces;
    for (auto& p : page.programs) {
        FontProgram* f = nullptr;
        int32_t mm = 0;
        OpenFontProgram(p.data(), p.size(), &ops, &f, &mm, 0);
        faces.push_back(f);
    }
    int64_t ink = 0;
    for (auto _ : state) {
        for (int i = 0; i < kGlyphs; ++i) {
            // Integer division picks the font: glyphs 0 to 79 use the first face, 80 to 159 the
            // second, and 160 returns to the first. Theirs uses the same rule, so both sides draw
            // the same page.
            GlyphRequest r{faces[size_t(i / 80) % 2], kPixels, 0, 0, -kPixels, 1, page.text[size_t(i)].c_str(), 0, 0};
            // Takes back the scratch memory of the glyph before. Without this the area would fill
            // up over the page and Scratch would start returning null.
            arena.fill = 0;
            GlyphBitmap b{};
            RenderGlyphBitmap(&r, &ops, &b);
            // A render can leave no image, so the pointer is tested. The sum of widths only gives
            // the renders a result that is used.
            if (b.image) ink += b.image->width;
            FreeGlyphBitmap(b.image, &ops);
        }
    }
    benchmark::DoNotOptimize(ink);
    for (FontProgram*& f : faces) CloseFontProgram(&f, &ops);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

// Times FreeType over the same page: load with mono hinting, then render to a one-bit bitmap. No
// release is needed per glyph, because the face's glyph slot is reused by the next load.
void Theirs(benchmark::State& state) {
    Page& page = ThePage();
    if (!page.ok) {
        state.SkipWithError("fonts-urw-base35 is not installed");
        return;
    }
    FT_Library lib;
    FT_Init_FreeType(&lib);
    std::vector<FT_Face> faces;
    for (auto& p : page.programs) {
        FT_Face f = nullptr;
        FT_New_Memory_Face(lib, p.data(), FT_Long(p.size()), 0, &f);
        // A width of 0 means the same as the height, so the glyphs are scaled to 50 pixels both
        // ways.
        FT_Set_Pixel_Sizes(f, 0, kPixels);
        faces.push_back(f);
    }
    // Names are turned into glyph indices before the timed loop, one list per face, because the
    // same name can have a different index in each font.
    std::vector<FT_UInt> index[2];
    for (int k = 0; k < 2; ++k)
        for (const std::string& n : page.text) index[k].push_back(FT_Get_Name_Index(faces[size_t(k)], const_cast<char*>(n.c_str())));
    int64_t ink = 0;
    for (auto _ : state) {
        for (int i = 0; i < kGlyphs; ++i) {
            const int k = (i / 80) % 2;
            // The mono target selects hinting meant for one-bit output, to match the render mode
            // on the next line. Loading does not render by itself with these flags.
            FT_Load_Glyph(faces[size_t(k)], index[k][size_t(i)], FT_LOAD_TARGET_MONO);
            FT_Render_Glyph(faces[size_t(k)]->glyph, FT_RENDER_MODE_MONO);
            ink += faces[size_t(k)]->glyph->bitmap.width;
        }
    }
    benchmark::DoNotOptimize(ink);
    // Faces belong to the library, so they are released before it.
    for (FT_Face f : faces) FT_Done_Face(f);
    FT_Done_FreeType(lib);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

// A console reporter that also remembers the two times, so that main can print their ratio after
// the usual table.
class Ratio : public benchmark::ConsoleReporter {
public:
    // The base class runs first and prints the normal rows. After that a later run with a matching
    // name replaces the time of an earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const double t = r.GetAdjustedRealTime();
            // The match is on the names given at registration and respects case, so renaming a
            // benchmark there without changing this text would lose the ratio.
            if (r.benchmark_name().find("Ours") != std::string::npos) g_ours = t;
            if (r.benchmark_name().find("Theirs") != std::string::npos) g_theirs = t;
        }
    }
};

} // namespace

// Both registrations use milliseconds. The reported times are in the benchmark's unit, so the
// ratio holds only while the units agree.
BENCHMARK(Ours)->Name("PageOf2000Glyphs/Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Theirs)->Name("PageOf2000Glyphs/Theirs")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Ratio reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_ours > 0 && g_theirs > 0) printf("ratio (ours / FreeType time): %.2f\n", g_ours / g_theirs);
    benchmark::Shutdown();
    return 0;
}
