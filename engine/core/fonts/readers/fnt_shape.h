// Shape fonts: the files (compiled, big, unicode and source), their code index and program
// bytes, and the interpreter that runs a shape's program into strokes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vx/flr.h"

namespace vx::fnt {

enum ShapeFileKind : uint8_t {
    kShapeSource = 0, kShapeSourceBig = 1, kShapeSourceUnicode = 2,
    kShapeCompiled = 3, kShapeCompiledBig = 4, kShapeCompiledUnicode = 5, kShapeNone = 10,
};

constexpr int32_t kShapeProgramMax = 2024;
constexpr size_t kShapeSniffBytes = 130, kShapeNameMax = 65535;

struct ShapePage {
    int32_t offsets[256];    // -1: no shape
    uint16_t lengths[256];   // 0: source text starting at the offset
    uint16_t names[256];     // into the name buffer
    uint16_t base;
};

struct ShapeFile {
    int32_t refs = 1;
    uint8_t kind = kShapeNone;
    std::string path;                 // empty for a file held in memory
    std::string fileName;             // the name without its folder
    std::vector<uint8_t> memory;
    int32_t zeroCount = -1;           // -1 until shape 0 has been read
    uint8_t zero[kShapeProgramMax] = {};
    std::vector<char> names = std::vector<char>(1, '\0');
    bool indexed = false, namesRead = false;
    std::map<uint16_t, std::unique_ptr<ShapePage>> pages;   // by base code
};

// The kind of the first bytes of a file; text lines are read from the file when the head
// starts with blank or comment lines.
uint8_t ShapeFileSniff(const uint8_t* head, size_t length, const uint8_t* whole, size_t wholeLength);
// A shape file from disk or from bytes; none when it is no shape font.
ShapeFile* ShapeFileOpen(const FLR_FileSpec* spec);
ShapeFile* ShapeFileFromBytes(const uint8_t* bytes, size_t length, const char* fileName);
ShapeFile* ShapeFileRetain(ShapeFile* f);
void ShapeFileRelease(ShapeFile* f);
// Builds the index on first need; false when the file cannot be read.
bool ShapeFileIndex(ShapeFile* f);
// The entry of a code, or false.
bool ShapeFileEntry(ShapeFile* f, uint32_t code, int32_t* offset, uint16_t* length);
void ShapeFileReadNames(ShapeFile* f);
int32_t ShapeFileFindName(ShapeFile* f, const char* name);   // code or -1

struct ShapeProgram {
    uint8_t bytes[kShapeProgramMax];
    int32_t length;
    bool fromBig;
};
// The program of a code, with the fallbacks of missing special signs; -1 when none.
int32_t ShapeReadProgram(ShapeFile* main, ShapeFile* big, uint32_t code, ShapeProgram* out);
// Shape 0's bytes (read once): their count, 0 when the file has none.
int32_t ShapeZero(ShapeFile* f, const uint8_t** bytes);

struct ShapeFontInfo {
    int32_t above, below, width;
};
ShapeFontInfo ShapeFileInfo(ShapeFile* f);
uint8_t ShapeFileCharset(ShapeFile* f);

// ---- the interpreter ----------------------------------------------------------------------

struct ShapeRunEntry {
    double x, y, scaleX, scaleY;
};

struct ShapeRunState {
    int32_t depth = 0;
    ShapeRunEntry stack[15] = {{0, 0, 1.0, 1.0}};
    double scaleX = 1.0, scaleY = 1.0;
    bool pen = true;
    int32_t nesting = 0;    // subshapes running inside each other
    int32_t subshapes = 0;  // subshapes run for this glyph
};

// x and y in shape units, y pointing down; bulge 0 for straight moves.
using ShapeSink = void (*)(void* context, bool pen, double x, double y, double bulge);

// A shape that refers to itself, or to others many times over, is cut at these.
enum { kShapeNestingMax = 16, kShapeSubshapesMax = 256 };

int32_t ShapeRun(ShapeFile* main, ShapeFile* big, double factor, uint32_t code, ShapeRunState* state,
                 ShapeSink sink, void* context);
// Bytes of the open-stroke outline written into out (at most capacity), 0 when nothing drew.
int32_t ShapeOutline(ShapeFile* main, ShapeFile* big, double factor, uint32_t code, uint8_t charset, uint8_t* out,
                     int32_t capacity);
int32_t ShapeAdvance(ShapeFile* main, ShapeFile* big, double factor, uint32_t code, int32_t* advance);

// The built-in degree, plus-minus and diameter programs for a font of that above value.
int32_t ShapeBuiltInProgram(uint32_t code, int32_t above, uint8_t* out, int32_t capacity);

// Runs a program's bytes directly (tests and the fuzz target).
int32_t ShapeRunBytes(ShapeFile* main, ShapeFile* big, double factor, const uint8_t* bytes, int32_t length,
                      bool fromBig, ShapeRunState* state, ShapeSink sink, void* context);

} // namespace vx::fnt
