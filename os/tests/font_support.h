// Helpers of the font tests: the fixed font folders, peer programs, a context with a font
// selected, and FreeType's own rendering to compare with.
#pragma once

#include <gtest/gtest.h>

#include "gdi_support.h"
#include "os/font.h"
#include "os/process.h"
#include "test_support.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

namespace fonttest {

// The folders every font test uses, so that the faces and their metrics are fixed.
inline void FixFolders() {
    static bool done = false;
    if (done) return;
    done = true;
    os::font::SetFontFolders({"/usr/share/fonts/truetype", "/usr/share/fonts/opentype"});
}

// Runs a program without a shell; its standard output, or "" when it failed.
inline std::string RunProgram(const std::string& program, const std::vector<std::string>& args) {
    vxtest::TempDir tmp;
    os::process::StartInfo si;
    si.program = program;
    si.args = args;
    si.stdoutFile = tmp / "out";
    os::Handle p = os::process::Start(si);
    if (!p || !os::process::Wait(p, 60000) || os::process::ExitCode(p) != 0) return "";
    return vxtest::ReadAll(tmp / "out");
}

inline std::string FcMatchFile(const std::string& pattern) {
    return RunProgram("/usr/bin/fc-match", {"-f", "%{file}", pattern});
}

inline os::font::LogFontA Record(const char* face, int32_t height, int32_t weight = 400, bool italic = false,
                                 uint8_t charSet = 0, uint8_t pitchAndFamily = 0) {
    os::font::LogFontA lf;
    lf.height = height;
    lf.weight = weight;
    lf.italic = italic;
    lf.charSet = charSet;
    lf.pitchAndFamily = pitchAndFamily;
    strncpy(lf.faceName, face, sizeof lf.faceName - 1);
    return lf;
}

// A canvas with a font selected, white, black text on a transparent background, the
// reference point on the baseline.
struct TextCanvas : gditest::Canvas {
    os::font::HFONT font = 0;
    os::gdi::HGDIOBJ oldFont = 0;
    TextCanvas(int w, int h, int bits, const os::font::LogFontA& lf) : Canvas(w, h, bits) {
        FixFolders();
        os::gdi::PatBlt(dc, 0, 0, w, h, os::gdi::WHITENESS);
        font = os::font::CreateFontIndirectA(&lf);
        oldFont = os::gdi::SelectObject(dc, font);
        os::gdi::SetBkMode(dc, os::gdi::TRANSPARENT);
        os::gdi::SetTextColor(dc, 0);
        os::font::SetTextAlign(dc, os::font::TA_BASELINE);
    }
    ~TextCanvas() {
        os::gdi::SelectObject(dc, oldFont);
        os::gdi::DeleteObject(font);
    }
    // Whether pixel (x, y) differs from white.
    bool Ink(const std::vector<uint8_t>& rows, int x, int y) const {
        const uint8_t* row = rows.data() + static_cast<size_t>(y) * RowBytes();
        if (bits == 1) return !((row[x >> 3] >> (7 - (x & 7))) & 1);
        return (row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16)) != 0xFFFFFF;
    }
};

// FreeType's own face of a file at a pixel size.
struct FtFace {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FtFace(const std::string& path, int ppem) {
        if (FT_Init_FreeType(&lib)) return;
        if (FT_New_Face(lib, path.c_str(), 0, &face)) face = nullptr;
        else FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
    }
    ~FtFace() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

} // namespace fonttest
