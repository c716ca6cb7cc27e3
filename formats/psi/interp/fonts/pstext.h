// Text showing through the current font's glyph outlines.
#pragma once
#include "gfx.h"
#include "ops.h"
#include "pstype1.h"

// One glyph built: character-space points, their device-space offsets from the glyph origin
// (matrix without translation), and the advance through the matrix.
struct PsGlyphBuild {
    PsMatrix matrix;
    float origin[2];  // device space: where a Type 3 procedure draws
    int32_t widthOnly;
    int32_t pathMode;  // charpath: a Type 3 procedure's path is collected instead of painted
    int32_t count;
    int32_t points[PS_GLYPH_POINTS][2];
    uint8_t kinds[PS_GLYPH_POINTS];
    float device[PS_GLYPH_POINTS][2];
    float advance[2];
};

// The show-text request of device code 8: a whole string in a device font.
struct PsTextRequest {
    const char* glyphName;
    int32_t length;
    const uint8_t* bytes;
    int16_t color[4];
    int32_t x, y;
    int32_t spacing;
    float ax, ay;
    int32_t spacingCode;
    float cx, cy;
    float advance[2];   // out: device space, (0, 0) when not measured
    int32_t embedded;
    int32_t flags;      // bit 0 (out): the device applied the spacing
};

// The device-glyph request of device code 9, for device fonts (type code 101).
struct PsGlyphRequest {
    const char* glyphName;  // NULL when by code
    int32_t code;
    int32_t outline;        // 1 unless width-only
    float advance[2];       // out, character space
    int32_t count;          // out
    int32_t (*points)[2];
    uint8_t* kinds;
};

void PS_TextMatrix(PsMatrix* out);
int PS_BuildGlyph(const char* name, int32_t code, PsGlyphBuild* b);
int PS_FillGlyphPath(PsPath* path);
// The glyphs' fill alone, as the device draws an embedded font's glyphs: no outline polylines.
int PS_FillGlyphFaces(PsPath* path);
// The same fill of the path PS_PathAppendOutline makes of the glyphs, straight from their
// placed points without the path; -1 when the fill would do more with the points than send
// them (the caller then fills the path).
int PS_FillPlacedGlyphs(const PsPlacedOutline* glyphs, size_t count);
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
// The width the glyph procedure being run gave with setcharwidth (or setcachedevice).
struct PsTextState {
    float charWidth[2];
    int32_t widthSet;
};
extern PsTextState g_psText;
int PS_OpSetCharWidth(int resumed);
// The show family's handlers.
int PS_OpShow(int resumed);
int PS_OpAShow(int resumed);
int PS_OpWidthShow(int resumed);
int PS_OpAWidthShow(int resumed);
int PS_OpStringWidth(int resumed);
int PS_OpGlyphShow(int resumed);
int PS_CShow(const PsObject* proc, const uint8_t* bytes, int32_t length);
int PS_KShow(const PsObject* proc, const uint8_t* bytes, int32_t length);
int PS_OpProcedureShow(int kern);
int PS_OpCShow(int resumed);
int PS_OpKShow(int resumed);
int PS_OpXShow(int resumed);
int PS_OpYShow(int resumed);
int PS_OpXYShow(int resumed);
