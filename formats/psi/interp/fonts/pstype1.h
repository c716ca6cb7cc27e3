// Type 1 and Type 2 charstrings turned into integer outline points in character space.
#pragma once
#include <cstdint>

#include "ps.h"

enum {
    PS_GLYPH_POINTS = 1300,     // a glyph's outline, subroutines included
    PS_SUBR_NESTING = 10,       // the formats' subroutine depth
    PS_T1_STACK = 24,
    PS_T2_STACK = 256,
    PS_FLEX_POINTS = 7
};
// Point kinds of an outline.
enum : uint8_t { PS_PT_MOVE = 0, PS_PT_LINE = 1, PS_PT_CURVE = 2 };

// A Type 2 subroutine table as the CFF reader finds it: entry i runs from data + offsets[i]
// to data + offsets[i + 1] (count + 1 offsets, rising, the last at most the data's length).
struct PsSubrIndex {
    const uint8_t* data;
    const uint32_t* offsets;
    int32_t count;
    uint32_t length;
};

// The font state the interpreters read: filled from the current font by font selection and
// by the embedded-font readers before a glyph runs.
struct PsCharFont {
    PsObject subrs;        // Type 1 Private Subrs (array of strings), null when none
    PsObject otherSubrs;   // Type 1 Private OtherSubrs (array of procedures), null when none
    PsObject fontDict;     // the font dictionary an OtherSubrs procedure runs with
    int32_t lenIV;         // negative: charstrings are not encrypted
    int32_t composite[5];  // seac / endchar: marker, achar, bchar, adx, ady
    PsSubrIndex localSubrs, globalSubrs;  // Type 2
};

// The interpreters' module state: the font they read, the flex buffer, the nesting of the
// charstring running now.
struct PsCharStringState {
    PsCharFont font;
    int32_t flexCount;
    int32_t flex[PS_FLEX_POINTS][2];
    int32_t depth;
    int32_t entryPoints;   // the glyph's first point: a limit broken drops what follows it
    int32_t t2Stems;
    int32_t t2WidthDecided;
    // What a Type 1 run did beyond its outline: numbers it pushed on the interpreter's operand
    // stack and not yet popped, and the rest (the seac text, an OtherSubrs procedure, a pop of
    // a number it had not pushed). A glyph with neither may be built again from its outline.
    int32_t pushedPending;
    int32_t sideEffects;
};
extern PsCharStringState g_psCharStr;
// Resets the font state to "no subroutines, lenIV 4", composite slots cleared.
void PS_ResetCharFont();

int PS_DecryptCharString(const uint8_t* src, uint8_t* dst, int32_t length, int32_t lenIV);
int PS_RunType1CharString(const uint8_t* data, int32_t length, int32_t* pointCount, int32_t (*points)[2],
                          uint8_t* kinds, int32_t* operandCount, int32_t* stack, int32_t current[2],
                          int32_t width[2], int32_t widthOnly);
int PS_RunType2CharString(const uint8_t* data, int32_t length, int32_t* pointCount, int32_t (*points)[2],
                          uint8_t* kinds, int32_t* operandCount, int32_t* stack, int32_t current[2],
                          int32_t width[2], int32_t widthOnly);

// ---- embedded font programs and the font record ----
struct PsFontInfo {
    char keyName[128];      // resource or registration name (PDF: F1 ...)
    char fontName[160];     // FontName or the PDF BaseFont
    int16_t italicAngle;
    int16_t fontBBox[4];
    float fontMatrix[6];
    int32_t charstringType;  // 1 Type 1, 2 Type 2 (CFF), 3 PDF Type 3
};
// The subroutines of a CFF font's record, packed as the Type 2 interpreter reads them; each
// index's offsets and bytes live in its one block.
struct PsType2Program {
    PsSubrIndex localSubrs, globalSubrs;
    // The Private DICT's widths: a charstring's width operand is relative to nominalWidthX,
    // and a charstring without one is defaultWidthX wide.
    int32_t nominalWidth, defaultWidth;
    void* localBlock;
    void* globalBlock;
};
struct PsFontRecord {
    PsFontInfo* info;
    PsObject* glyphDict;     // copy of the CharStrings (or CharProcs) dictionary cell; NULL none
    int32_t encodingCount;
    PsObject* encoding;      // encodingCount name cells
    int32_t widths[256];
    void* glyphCache;
    const char* encodingNames[256][2];
    int32_t type1Program;
    PsType2Program* type2;   // CFF fonts: their subroutines; NULL otherwise
};
// A glyph outline request: the caller's buffers and limit; pointCount in/out.
struct PsOutlineRequest {
    int32_t maxPoints;
    uint8_t* kinds;
    int32_t (*points)[2];
    int32_t wantPath;   // flatten the curves into lines
    int32_t nested;     // a composite's part
    int32_t pointCount;
};

PsFontRecord* PS_LoadType1Font(const char* source, const char* folder, const char* keyName, const char* fontName);
void PS_FreeFontRecord(PsFontRecord* r);
int PS_GlyphNameOf(const PsFontRecord* r, int32_t code, char* buffer, int32_t size);
int32_t PS_RunCharString(PsFontRecord* r, const char* glyphName);
int32_t PS_GlyphOutline(PsFontRecord* r, const char* glyphName, PsOutlineRequest* request);
int PS_Type3GlyphProc(PsFontRecord* r, const char* glyphName);
void PS_RealToIntegerCell(PsObject* cell);
// The glyph names of StandardEncoding, for composite glyphs (NULL for .notdef codes).
const char* PS_StandardGlyphName(int32_t code);
