// Text decoding, line splitting, word pieces and widths of a font object's strings: what
// measuring, layout and drawing share.
#pragma once

#include <cstdint>

#include "fnt_internal.h"

namespace vx::fnt {

// Codes the decoder gives besides the character sets' own.
enum : uint16_t { kDegree = 256, kPlusMinus = 257, kDiameter = 258, kUnderlineToggle = 259, kOverlineToggle = 260 };

// What decoding asks of a font; all NULL/false without one.
struct DecodeFont {
    const FontInfoRow* row = nullptr;
    const WidthGroup* groups = nullptr;   // of the size the font's height takes
    bool pair = false;                    // the row's face names a font pair (";")
};

bool TwoByteSet(uint32_t charset);
// Bytes of the first character (0 for an empty text) and its code.
int32_t DecodeChar(const DecodeFont* font, const uint8_t* text, int32_t length, uint32_t charset, uint16_t* code);
int32_t DecodeEscape(const uint8_t* text, int32_t length, uint16_t* code);

struct LineSplit {
    int32_t next;     // where the next line starts
    int32_t length;   // of the line without its break (characters for the Shift-JIS sets)
    int32_t kind;     // 0 no break, 1 one byte, 2 a CR LF or LF CR pair
};
LineSplit SplitLine(const uint8_t* text, int32_t length, uint32_t charset);
int32_t WordLength(const uint8_t* text, int32_t length, uint32_t charset);
int32_t BreakRunLength(const uint8_t* text, int32_t length, uint32_t charset);
double MiddleOffset(const uint8_t* text, int32_t length, double ascent, double descent, uint32_t charset);

// A font's size and scales for one measurement.
struct WidthContext {
    FontObject* font = nullptr;
    FontInfoTable* info = nullptr;
    const FontInfoRow* row = nullptr;
    const SizeRecord* size = nullptr;
    double u = 0, em = 0;
    DecodeFont decode;
};
// -1 when the row cannot be loaded or has no size.
int32_t PrepareWidths(FontObject* font, WidthContext* c);
// 0 with the width (twips), -1 when no group holds the code.
int32_t GlyphWidth(const WidthContext& c, uint16_t code, const FontSpec* spec, double* width);
// One float per byte; the width of a character stands at its first byte.
int32_t StringWidths(const WidthContext& c, const uint8_t* text, int32_t length, uint32_t charset, float* widths);
double StringWidth(const WidthContext& c, const uint8_t* text, int32_t length, uint32_t charset);
uint32_t EffectiveCharset(const FontObject* font, uint32_t charset);
// Each byte of a text in `set` is a code of its own (no escapes, no two-byte codes).
bool PlainBytes(const WidthContext& c, uint32_t set);

} // namespace vx::fnt
