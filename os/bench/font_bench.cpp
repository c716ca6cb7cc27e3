// Text drawing beside FreeType: 10,000 glyphs of 12-pixel text drawn with TextOutA on a
// one-bit surface, and FreeType's own load-and-render loop over the same glyphs of the same
// face and size. Prints both times and the ratio (our time over FreeType's: below 1 is
// faster than FreeType).
#include "os/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstdio>
#include <string>

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

int main() {
    os::font::SetFontFolders({"/usr/share/fonts/truetype"});
    const std::string line = "The quick brown fox jumps over the lazy dog, 0123456789! ";
    constexpr int kGlyphs = 10000;
    constexpr int kRounds = 5;

    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
    os::gdi::HBITMAP bm = os::bitmap::CreateBitmap(800, 600, 1, 1, nullptr);
    os::gdi::HBITMAP old = os::gdi::SelectObject(dc, bm);
    os::gdi::PatBlt(dc, 0, 0, 800, 600, os::gdi::WHITENESS);
    // A negative height asks for a 12-pixel em rather than a cell height, which matches
    // FT_Set_Pixel_Sizes below.
    os::font::HFONT font = os::font::CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    os::gdi::HGDIOBJ oldFont = os::gdi::SelectObject(dc, font);
    os::gdi::SetBkMode(dc, os::gdi::TRANSPARENT);
    std::string path;
    // The path of the face actually chosen, so FreeType opens the same file.
    if (!os::font::GetFontFile(font, &path, nullptr, nullptr)) {
        fprintf(stderr, "no face for Arial\n");
        return 1;
    }

    // One pass draws exactly kGlyphs characters. The line has 57, so 175 full calls make 9,975 and
    // a last one draws 25. Baselines run from 12 to 586 in steps of 14 and then start again,
    // staying within the 600 rows.
    auto ours = [&] {
        int drawn = 0, y = 12;
        while (drawn < kGlyphs) {
            int n = std::min<int>(static_cast<int>(line.size()), kGlyphs - drawn);
            os::font::TextOutA(dc, 2, y, line.data(), n);
            drawn += n;
            y = y >= 580 ? 12 : y + 14;
        }
    };
    ours();   // the glyph cache fills once, as it does for any redraw
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) ours();
    auto t1 = std::chrono::steady_clock::now();

    FT_Library lib;
    FT_Face face;
    // Both calls return nonzero on error, and the face is opened only if the library started.
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, path.c_str(), 0, &face)) {
        fprintf(stderr, "FreeType cannot open %s\n", path.c_str());
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, 12);
    // Sums bitmap rows and is printed at the end, so the rendering has a visible result.
    unsigned long sink = 0;
    auto theirs = [&] {
        for (int i = 0; i < kGlyphs; ++i) {
            // The cast keeps a character code from being sign-extended. The index lookup is part
            // of the timed work.
            FT_UInt g = FT_Get_Char_Index(face, static_cast<unsigned char>(line[static_cast<size_t>(i) % line.size()]));
            // Monochrome hinting and rendering, to match the one-bit surface.
            if (!FT_Load_Glyph(face, g, FT_LOAD_TARGET_MONO) && !FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO))
                sink += face->glyph->bitmap.rows;
        }
    };
    auto t2 = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) theirs();
    auto t3 = std::chrono::steady_clock::now();
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    // The old objects go back first, since a GDI object should not be deleted while selected into
    // a device context.
    os::gdi::SelectObject(dc, oldFont);
    os::gdi::DeleteObject(font);
    os::gdi::SelectObject(dc, old);
    os::gdi::DeleteObject(bm);
    os::gdi::DeleteDC(dc);

    // Mean seconds per pass of kGlyphs, not the best round.
    double a = Seconds(t0, t1) / kRounds, b = Seconds(t2, t3) / kRounds;
    printf("text, %d glyphs of 12-pixel %s on 1 bit: ours %.3f ms, FreeType load+render %.3f ms, ratio %.2f (%lu)\n",
           kGlyphs, path.c_str(), a * 1e3, b * 1e3, a / b, sink % 10);
    return 0;
}
