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
// The same for texts in `set` only: the font-pair test of the CAD set is made only for it.
int32_t PrepareWidthsFor(FontObject* font, WidthContext* c, uint32_t set);
// 0 with the width (twips), -1 when no group holds the code.
int32_t GlyphWidth(const WidthContext& c, uint16_t code, const FontSpec* spec, double* width);
// One float per byte; the width of a character stands at its first byte.
int32_t StringWidths(const WidthContext& c, const uint8_t* text, int32_t length, uint32_t charset, float* widths);
double StringWidth(const WidthContext& c, const uint8_t* text, int32_t length, uint32_t charset);
uint32_t EffectiveCharset(const FontObject* font, uint32_t charset);
// The face without a " <script>" suffix is one whose italic cyrillic 242 runs wide.
bool WideItalicFace(const char* face);
// Each byte of a text in `set` is a code of its own (no escapes, no two-byte codes).
bool PlainBytes(const WidthContext& c, uint32_t set);

// The widths StringWidths gives single bytes of the first width group, kept between calls:
// an entry is taken again only while the group's width it came from and every other input
// (scales, spacings, the set's clamp, the resolution of an advance) are the same, so a font
// changed in place is measured afresh. Bytes outside the group are measured each time.
struct ByteWidths {
    struct Entry {
        uint64_t stamp = 0;      // epoch << 32 | advance epoch when it was made
        int32_t source = 0;      // the group's width the entry came from
        float width = 0;
        double advance = 0;      // Truncate(r x width x 4096/1440) at the resolution r
    };
    const WidthContext* c = nullptr;
    double u = 0, em = 0;
    float charSpacing = 0, wordSpacing = 0;
    bool twoByte = false, wide242 = false;
    // The group's width of byte b is sources[(b - first) * step]: its own widths, or its one
    // width (step 0).
    const int16_t* sources = nullptr;
    uint32_t step = 0;
    int16_t one = 0;
    uint16_t first = 0, span = 0;   // the group holds first..first + span
    uint32_t epoch = 0, advanceEpoch = 0;
    double r = 0;
    // Counts the set-ups: a caller that keeps the table set up for its font between calls
    // sees by it whether another call set it up for another since.
    uint64_t setups = 0;
    Entry e[256];

    [[gnu::always_inline]] inline bool InGroup(uint8_t b) const { return uint32_t(b - first) <= span; }
    [[gnu::always_inline]] inline int32_t Source(uint8_t b) const { return sources[(b - first) * step]; }
    [[gnu::always_inline]] inline float Width(uint8_t b) {
        if (b == 0) return 0.0f;
        if (!InGroup(b)) return Outside(b);
        Entry& x = e[b];
        const int32_t src = Source(b);
        if ((x.stamp >> 32) != epoch || x.source != src) Fill(b, src);
        return x.width;
    }
    // Truncate(r x width x 4096/1440) for the resolution of the last SetResolution.
    [[gnu::always_inline]] inline double Advance(uint8_t b) {
        if (b != 0 && InGroup(b)) {
            const Entry& x = e[b];
            if (x.stamp == Stamp() && x.source == Source(b)) return x.advance;
            return Refresh(b);
        }
        return Truncate(r * double(Width(b)) * 2.8444444444);
    }
    // What an entry whose width and advance are current carries.
    uint64_t Stamp() const { return uint64_t(epoch) << 32 | advanceEpoch; }
    void SetResolution(double resolution);
    float Outside(uint8_t b) const;
    void Fill(uint8_t b, int32_t src);
    double Refresh(uint8_t b);
};
// The table for single-byte texts in `set`, or NULL when the set or the font asks for more
// than a byte's own width (two-byte codes, escapes, capitals, the display's bold widths).
ByteWidths* PlainByteWidths(const WidthContext& c, uint32_t set);

} // namespace vx::fnt
