// The Type 1 engine: a font program held in memory, parsed into a face, and the glyph
// requests made of it. Every block the engine keeps comes from the caller's memory slots.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::fnt {

// Result codes of every engine operation.
enum : int32_t {
    kT1Ok = 0,
    kT1BadWeights = 2,        // also: the input ended before the encrypted part
    kT1BadTransform = 3,
    kT1NoGlyph = 4,
    kT1NoMemory = 5,          // also: the tokenizer's work area is full
    kT1BadFont = 6,
    kT1EndOfCharStrings = 8,  // internal: parsing is complete
    kT1ShortString = 9,       // internal: a binary string ran past the program's end
};

struct EngineMemoryOps {
    void* user;
    void* (*allocate)(void* user, size_t size);
    void (*free)(void* user, void* block);
    void* (*scratchAllocate)(void* user, size_t size);
    void (*scratchFree)(void* user, void* block);   // may be none: scratch is emptied by the caller
};

// A value of a dictionary key.
enum : uint8_t { kValInteger = 0, kValReal = 1, kValBoolean = 2, kValArray = 3, kValString = 4, kValName = 5,
                 kValEncoding = 7 };
struct ProgramValue {
    uint8_t kind;
    uint16_t length;   // bytes of a string or name, elements of an array, 256 for an encoding
    union {
        int32_t integer;
        float real;
        int32_t boolean;
        ProgramValue* array;
        uint8_t* bytes;   // strings and names, NUL-terminated
        ProgramValue* encoding;
    };
};

struct ProgramKey {
    const char* name;
    ProgramValue value;
};
struct ProgramDict {
    int32_t count;
    ProgramKey* keys;   // follows the record in the same block
};

struct CharStringEntry {
    uint8_t* name;   // NUL-terminated
    uint16_t nameLength;
    uint32_t length;
    uint8_t* bytes;
};
struct SubrEntry {
    uint32_t length;
    uint8_t* bytes;   // none for a number the program did not fill
};

// The Private dictionary condensed for the charstring interpreter and the hints.
struct HintParameters {
    int32_t blueValueCount, blueValues[14];
    int32_t otherBlueCount, otherBlues[10];
    int32_t familyBlueCount, familyBlues[14];
    int32_t familyOtherBlueCount, familyOtherBlues[10];
    double blueScale;
    int32_t blueShift, blueFuzz;
    double stdHW, stdVW;
    int32_t stemSnapHCount;
    double stemSnapH[12];
    int32_t stemSnapVCount;
    double stemSnapV[12];
    int32_t forceBold, languageGroup, rndStemUp, lenIV;
    double expansionFactor;
};

struct DesignVector {
    int32_t count;
    double values[16];
};

struct FontProgram {
    ProgramDict* font;
    ProgramDict* privateDict;
    ProgramDict* blend;
    ProgramDict* blendFontInfo;
    ProgramDict* blendPrivate;
    int32_t charStringCount;
    CharStringEntry* charStrings;   // sorted by name length, then bytes
    int32_t subrCount;
    SubrEntry* subrs;
    HintParameters* hints;
    DesignVector* weights;
    DesignVector* normalDesign;
    DesignVector* userDesign;
    int32_t owner;   // 1: the face owns its dictionaries and tables
    int32_t kind;    // 1: bare CFF program, 0: Type 1
};

struct GlyphRequest {
    FontProgram* face;
    float a, b, c, d;   // device pixels per FontMatrix unit, y growing down
    int32_t hinting;
    const char* glyphName;
    float dx, dy;
};

struct TransformContext {
    double p[2][2];         // FontMatrix times the character transform
    double forward[2][2];   // p x 65536: charstring units to 16.16 device coordinates
    double inverse[2][2];   // p's inverse / 65536
    int32_t orientation;    // 2: x stays x, 0: a quarter turn, 1: anything else
};

struct GlyphImage {
    uint16_t width, height;
    uint8_t rows[1];   // height rows of (width + 7) / 8 bytes, row 0 the smallest y
};
struct GlyphBitmap {
    float advanceX, advanceY;
    float left, bottom;
    GlyphImage* image;
};

struct GlyphPathPoint {
    int32_t hasControls;
    float c1x, c1y, c2x, c2y;
    float x, y;
};
struct GlyphPath {
    float advanceX, advanceY;
    int32_t pointCount;
    GlyphPathPoint* points;
    int32_t* contourEnds;
    int32_t contourCount;
};

struct BlendAxes {
    int32_t count;
    char** names;
    float* ranges;   // two per axis: the first and the last design coordinate
};

// The transform checks and the context of a request's character transform: kT1Ok or kT1BadTransform.
int32_t SetupTransform(const FontProgram* face, float a, float b, float c, float d, TransformContext* out);
// The first steps of every glyph operation: the transform, then the glyph name (kT1NoGlyph
// when empty or absent); the glyph's charstring on success.
int32_t PrepareGlyph(const GlyphRequest* request, TransformContext* context, const CharStringEntry** glyph);
const CharStringEntry* FindCharString(const FontProgram* face, const char* name);

int32_t OpenFontProgram(const uint8_t* program, size_t length, const EngineMemoryOps* memory, FontProgram** face,
                        int32_t* multipleMaster, int32_t kind);
int32_t CloseFontProgram(FontProgram** face, const EngineMemoryOps* memory);
int32_t GetEncodingName(const FontProgram* face, int32_t code, const EngineMemoryOps* memory, char** out);
int32_t GetBlendAxes(const FontProgram* face, const EngineMemoryOps* memory, BlendAxes* out);
void FreeBlendAxes(const EngineMemoryOps* memory, BlendAxes* axes);

// The parser of Type 1 programs (the face's fields filled; freed by CloseFontProgram on failure too).
int32_t ParseType1Program(FontProgram* face, const uint8_t* program, size_t length, const EngineMemoryOps* memory);

// The shared encodings, never freed.
const ProgramValue* StandardEncodingTable();
const ProgramValue* IsoLatin1EncodingTable();
const ProgramValue* CffExpertEncodingTable();
// The CFF standard string of a SID below 391, else none.
const char* CffStandardString(int32_t sid);
const uint8_t* NotdefName();
bool SharedEncoding(const ProgramValue* table);

// Dictionary access by key name; none when the key is not in the dictionary.
const ProgramValue* DictValue(const ProgramDict* dict, const char* key);
void FreeDictionary(const EngineMemoryOps* memory, ProgramDict* dict);
// A font (0) or Private (1) dictionary holding every key at its default.
ProgramDict* NewProgramDictionary(const EngineMemoryOps* memory, int32_t which);
void SortCharStrings(CharStringEntry* table, int32_t count);

} // namespace vx::fnt
