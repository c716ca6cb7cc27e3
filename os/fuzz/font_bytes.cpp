// Font bytes from memory or as font files (by name or through a resource file): added, asked
// for metrics and outlines, and drawn on one-bit and 32-bit surfaces, plain, turned and
// smoothed; then removed.
#include "os/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "temp_dir.h"

namespace {

void Exercise(const std::string& family, int32_t height, int32_t escapement, uint8_t quality, int bits) {
    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
    os::gdi::HBITMAP bm;
    if (bits == 1) {
        bm = os::bitmap::CreateBitmap(64, 48, 1, 1, nullptr);
    } else {
        os::bitmap::BitmapInfoHeader h;
        h.width = 64;
        h.height = -48;
        h.bitCount = 32;
        bm = os::bitmap::CreateDIBitmap(0, &h, 0, nullptr, nullptr, 0);
    }
    os::gdi::HGDIOBJ oldBm = os::gdi::SelectObject(dc, bm);
    os::font::HFONT f = os::font::CreateFontA(height, 0, escapement, 0, 400, 0, 1, 1, 0, 0, 0, quality, 0, family.c_str());
    os::gdi::HGDIOBJ oldFont = os::gdi::SelectObject(dc, f);
    os::font::TextMetricA tm;
    os::font::GetTextMetricsA(dc, &tm);
    uint32_t need = os::font::GetOutlineTextMetricsA(dc, 0, nullptr);
    if (need && need < (1u << 20)) {
        std::vector<uint64_t> buf(need / 8 + 1);
        os::font::GetOutlineTextMetricsA(dc, need, reinterpret_cast<os::font::OutlineTextMetricA*>(buf.data()));
    }
    os::font::Mat2 m;
    os::font::GlyphMetrics gm;
    for (uint32_t ch : {0x41u, 0x67u, 0x40u, 0x20u, 0x00u, 0x81u})
        for (uint32_t format : {uint32_t{os::font::GGO_NATIVE}, uint32_t{os::font::GGO_BITMAP},
                                 uint32_t{os::font::GGO_NATIVE | os::font::GGO_UNHINTED}}) {
            uint32_t n = os::font::GetGlyphOutlineA(dc, ch, format, &gm, 0, nullptr, &m);
            if (n == os::font::GDI_ERROR || n > (1u << 22)) continue;
            std::vector<uint8_t> buf(n + 1);
            if (n) os::font::GetGlyphOutlineA(dc, ch, format, &gm, n - 1, buf.data(), &m);
            os::font::GetGlyphOutlineA(dc, ch, format, &gm, n, buf.data(), &m);
        }
    os::gdi::SetBkMode(dc, os::gdi::OPAQUE);
    os::font::TextOutA(dc, 4, 30, "Hag@Ok", 6);
    os::font::SetTextAlign(dc, os::font::TA_BASELINE | os::font::TA_RIGHT);
    int32_t dx[4] = {7, -3, 100000, 5};
    os::gdi::Rect r{2, 2, 40, 40};
    os::font::ExtTextOutA(dc, 60, 40, os::font::ETO_OPAQUE | os::font::ETO_CLIPPED, &r, "W\xe9y!", 4, dx);
    os::gdi::Rect dr{0, 0, 64, 48};
    os::font::DrawTextA(dc, "two &words\nand\tmore", -1, &dr, os::font::DT_WORDBREAK | os::font::DT_EXPANDTABS);
    os::gdi::SelectObject(dc, oldFont);
    os::gdi::DeleteObject(f);
    os::gdi::SelectObject(dc, oldBm);
    os::gdi::DeleteObject(bm);
    os::gdi::DeleteDC(dc);
}

// The bytes as a font file: added by name, through a resource file that names it (written
// with a folder and a relative name), added twice and removed as often.
void FontFiles(const uint8_t* data, size_t size, uint8_t knobs, const std::string& family) {
    static const std::string folder = [] {
        return vxtest::MakeProcessTempDir("fuzzfontfile");
    }();
    const std::string font = folder + "/face.ttf", resource = folder + "/face.fot";
    FILE* f = fopen(font.c_str(), "wb");
    if (!f) return;
    fwrite(data, 1, size, f);
    fclose(f);
    unlink(resource.c_str());
    const bool byResource = (knobs & 64) && os::font::CreateScalableFontResourceA(0, resource.c_str(), "face.ttf",
                                                                                   folder.c_str());
    // A resource file made from outside bytes: its first line is a font file's name.
    if ((knobs & 128) && !byResource) {
        if (FILE* r = fopen(resource.c_str(), "wb")) {
            fputs("VXFONTRES 1\n", r);
            fwrite(data, 1, size < 300 ? size : 300, r);
            fclose(r);
        }
    }
    const std::string name = (knobs & 192) ? resource : font;
    const int faces = os::font::AddFontResourceA(name.c_str());
    if (faces > 0) {
        os::font::AddFontResourceA(name.c_str());
        Exercise(family, -12, 0, 0, 1);
        os::font::RemoveFontResourceA(name.c_str());
        os::font::RemoveFontResourceA(name.c_str());
    }
    os::font::RemoveFontResourceA(name.c_str());
    os::font::CreateScalableFontResourceA(0, resource.c_str(), font.c_str(), nullptr);   // exists: refused
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        os::font::SetFontFolders({});   // only the bytes under test
        return true;
    }();
    (void)once;
    if (size < 2) return 0;
    uint8_t knobs = data[0];
    // The family as FreeType names it, so that the font matches the bytes.
    std::string family = "x";
    FT_Library lib;
    if (!FT_Init_FreeType(&lib)) {
        FT_Face face;
        if (!FT_New_Memory_Face(lib, data + 1, static_cast<FT_Long>(size - 1), 0, &face)) {
            if (face->family_name) family = face->family_name;
            FT_Done_Face(face);
        }
        FT_Done_FreeType(lib);
    }
    if (knobs & 32) {
        FontFiles(data + 1, size - 1, knobs, family);
        return 0;
    }
    uint32_t count = 0;
    os::Handle h = os::font::AddFontMemResourceEx(data + 1, static_cast<uint32_t>(size - 1), nullptr, &count);
    if (!h) return 0;
    int32_t heights[] = {-12, 30, -1, 0};
    Exercise(family, heights[knobs & 3], (knobs & 4) ? 900 : 0, (knobs & 8) ? os::font::ANTIALIASED_QUALITY : 0,
             (knobs & 16) ? 32 : 1);
    os::font::RemoveFontMemResourceEx(h);
    return 0;
}
