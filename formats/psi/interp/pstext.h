// Text showing through the current font's glyph outlines.
#pragma once
#include "gfx.h"
#include "ops.h"
#include "pstype1.h"

// One glyph built: character-space points, their device-space offsets from the glyph origin
// (matrix without translation), and the advance through the matrix.
struct PsGlyphBuild {
    PsMatrix matrix;
    int32_t widthOnly;
    int32_t count;
    int32_t points[PS_GLYPH_POINTS][2];
    uint8_t kinds[PS_GLYPH_POINTS];
    float device[PS_GLYPH_POINTS][2];
    float advance[2];
};

void PS_TextMatrix(PsMatrix* out);
int PS_BuildGlyph(const char* name, int32_t code, PsGlyphBuild* b);
int PS_FillGlyphPath(PsPath* path);
int PS_StringWidth(const char* glyphName, const uint8_t* bytes, int32_t length, float* wx, float* wy);
int PS_ShowString(int spacing, int32_t spacingCode, float ax, float ay, float cx, float cy, const uint8_t* bytes,
                  int32_t length);
int PS_ShowGlyphs(int spacing, int32_t spacingCode, float ax, float ay, float cx, float cy, const uint8_t* bytes,
                  int32_t length, const char* glyphName);
int PS_GlyphShow(const char* glyphName);
int PS_ShowPositioned(const float* xs, const float* ys, const uint8_t* bytes, int32_t length);
int PS_CharPathText(const uint8_t* bytes, int32_t length);
// Fills the path family's charpath hook.
void PS_InstallTextEngine();
// The show family's handlers.
int PS_OpShow(int resumed);
int PS_OpAShow(int resumed);
int PS_OpWidthShow(int resumed);
int PS_OpAWidthShow(int resumed);
int PS_OpStringWidth(int resumed);
int PS_OpGlyphShow(int resumed);
int PS_OpXShow(int resumed);
int PS_OpYShow(int resumed);
int PS_OpXYShow(int resumed);
