// The DGN font library (a V7 "FONTLIB" file): fonts loaded on demand by number, kept for the
// read, and the stroking of texts into polylines from their glyphs.
#pragma once

#include "dgngeom.h"

#include <stdint.h>

#include <string>
#include <vector>

constexpr int32_t kDgnFontHeaderBytes = 206;
constexpr int32_t kDgnFontDirectoryBytes = 1032;
constexpr int32_t kDgnFontMissingMark = 170;
constexpr int32_t kDgnFontStrokePoints = 256;

struct DgnFont {
    int32_t number = 0;
    std::string name;
    int16_t widthFlag96 = 0;
    int16_t coordinateSize = 2;
    int32_t penX = 0, penY = 0;
    int32_t units = 0;
    int32_t glyphDirectory = 0, widthTable = 0;  // from the header's start
    uint16_t widthFlags = 0;
    uint32_t flags = 0;
    int32_t totalSize = 0;
    std::vector<uint8_t> data;  // the bytes after the header
};

// The library file: the DGN Fonts settings' name in the engine's "fonts" folder, else
// "FONTLIB" there. A path set here (tests, tools) is tried first; "" restores the search.
void dgn_SetFontLibrary(const std::string& path);
std::vector<std::string> dgn_FontLibraryCandidates();

// 0, 0x8000 when the library cannot be opened or does not hold the font, -1 for a short font.
int32_t dgn_LoadFont(int32_t number);
// 0, or 0x8000 when no font is loaded; a number not loaded makes font 0, else the newest, current.
int32_t dgn_SelectFont(int32_t number);
int32_t dgn_MarkFontMissing(int32_t number);
// 1 when that font (or, for a number marked missing, font 0) is loaded and now current.
int32_t dgn_IsFontAvailable(int32_t number);
void dgn_FreeFonts();
const DgnFont* dgn_CurrentFont();

// Strokes `count` characters at the size (x, y) through `text` (glyph grid units to work
// units are scaled here); runs of at most 256 points share their ends. The current font, or
// none.
const DgnFont* dgn_StrokeText(const uint8_t* chars, int32_t count, double sizeX, double sizeY, const DgnTransform& text,
                              DgnPointSink sink, void* argument);

// Makes a font of the library current for drawing `font`, by the fall-back rule: 0 when one is.
int32_t dgn_MakeFontCurrent(int32_t font);
