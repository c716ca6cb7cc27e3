// The contract between the font resource set and the font readers: one table of operations
// per font kind. A reader that is not built answers every operation with its default.
#pragma once

#include <cstdint>
#include <cstdio>

#include "fonts/fnt_internal.h"

namespace vx::fnt {

enum FontType : uint8_t {
    kSystem = 1, kHershey = 2, kMe10 = 3, kType1 = 4, kDgn = 5, kAutoCad = 6, kCadra = 7,
    kPsType1 = 8, kPsTType = 9, kT2Embed = 10, kTruetype = 11, kNoKind = 255,
};

using FamilyProc = int32_t (*)(const void* logFont, uint32_t typeBits, void* context);

struct FontReaderOps {
    void* (*create)(FontPool* pool);
    void (*destroy)(void* reader);
    // The file is open and rewound; head holds its first bytes, NUL-terminated.
    int32_t (*sniff)(FILE* file, const char* head, int32_t length);
    void (*addFile)(void* reader, const FLR_FileSpec* file);
    int32_t (*enumFamilies)(void* reader, FamilyProc proc, void* context);
    int32_t (*enumLanguageGroups)(void* reader, ScriptProc proc, void* context);
    int32_t (*isEmpty)(void* reader);
    void* (*findFont)(void* reader, const char* name, uint8_t charset);
    void* (*defaultFont)(void* reader, uint8_t charset);
    const char* (*faceName)(void* reader, void* record);
    int32_t (*queryRow)(void* reader, void* record);
    int32_t (*enumMetrics)(void* reader, void* record, MetricsProc proc, void* context);
    int32_t (*glyphOutline)(void* reader, void* record, const GlyphMatrix* matrix, int32_t dx, int32_t dy,
                            double height, uint16_t code, uint8_t charset, int32_t* points, int32_t* pointCount,
                            int32_t* counts, int32_t* contourCount, int32_t* missing, int32_t row);
    void* (*bindDevice)(void* reader, void* record, const FontSpec* spec, double height, const GlyphMatrix* matrix,
                        void* gui, void* options);
    int32_t (*releaseDevice)(void* reader, void* device, void* gui);
    int32_t (*drawGlyph)(void* reader, void* device, const FontInfoRow* row, void* gui, int32_t x, int32_t y,
                         uint8_t charset, uint16_t code, int32_t fill, void* options);
    int32_t (*drawString)(void* reader, void* device, void* gui, int32_t x, int32_t y, const char* text,
                          int32_t length, uint8_t charset, const int16_t* advances);
    int32_t (*findGlyph)(void* reader, void* record, const uint8_t* bytes, int32_t* glyph);
    int32_t (*enumGlyphs)(const FLR_FileSpec* file, int32_t first, int32_t last, double height,
                          FNT_GlyphProc proc, void* context);
    // The system reader's services to name resolution.
    void* (*findFamilyExact)(void* reader, const char* name);
    void* (*installEmbedded)(void* reader, FontInfoRow* row, const char* name, uint8_t charset);
    // A font the operating system's embedding service loads: 0, or -1.
    int32_t (*defineEmbedded)(void* reader, FontDescription* description);
    // The record's 60-byte logical font: 0, or -1 when it has none fit for measuring.
    int32_t (*logFont)(void* reader, void* record, uint8_t* out);
};

// The readers built into the library.
const FontReaderOps* SystemReaderOps();
const FontReaderOps* ShapeReaderOps();
const FontReaderOps* TrueTypeReaderOps();
const FontReaderOps* DgnReaderOps();
const FontReaderOps* HersheyReaderOps();
const FontReaderOps* Me10ReaderOps();
const FontReaderOps* CadraReaderOps();
const FontReaderOps* Type1ReaderOps();
// 1 when the font data can be drawn by the TrueType reader (format: bits 14 to 17 of the
// definition's flags), else 0.
int32_t TrueTypeCheck(const uint8_t* data, uint32_t length, uint32_t format);
// Whether a system reader's binding fills glyph outlines rather than drawing GDI text.
bool SystemBindingDrawsPolygons(const void* device);
// The GDI font of a system reader's binding.
VXHANDLE SystemBindingFont(const void* device);
// Whether glyphs of a system reader's binding, drawn one by one at their pens on one line,
// can be drawn as one string with those pens' steps and give the same pixels: GDI text, level
// and left-aligned, in a single-byte set, on a context that maps one to one and records
// nothing, with a transparent background.
bool SystemBindingDrawsRuns(const void* device);
// The byte a system binding draws for a code: 1 with the byte, 0 when it draws nothing, -1
// when the code is drawn otherwise (two bytes, a ligature).
int32_t SystemBindingGlyphByte(const void* device, uint8_t charset, uint16_t code, char* byte);
// Whether a system binding draws a control code as a printable character (the glyphs that
// PostScript and PDF text keeps on control codes: fi 1, fl 2, caron 3 ... Lslash 14; a tab,
// though ogonek's code, keeps its box).
bool SystemBindingPrintsControlCode(const void* device, uint8_t charset, uint16_t code);

// The table of a kind (never NULL for 1 to 11); Set gives the one it replaces. Members left
// NULL answer their default.
const FontReaderOps& ReaderOps(int32_t kind);
const FontReaderOps* SetReaderOps(int32_t kind, const FontReaderOps* ops);

inline uint8_t RecordKind(const void* record) { return record ? *static_cast<const uint8_t*>(record) : 0; }

// The set's operations.
int32_t SniffFontFile(const FLR_FileSpec* file);
void ScanFontFolders(FontResourceSet* set);
// The font folders are scanned once, by whatever first needs the file fonts: a lookup, the
// family listing or the question whether a kind has fonts.
void EnsureScanned(FontResourceSet* set);
const char* RecordFaceName(FontResourceSet* set, void* record);
int32_t RecordRow(FontResourceSet* set, void* record);
void* DefaultFontForCharset(FontResourceSet* set, uint8_t charset);
void* SetReader(FontResourceSet* set, int32_t kind);
// The embedded-data steps of FNT_DefineFont: 0 to store the description, else the result.
int32_t DefineEmbedded(FontPool* pool, FontDescription* description);
int32_t ResolveFont(FontPool* pool, RemapTbl* table, char* name, uint8_t charset, int32_t* row,
                    RemapRecord* out);

} // namespace vx::fnt
