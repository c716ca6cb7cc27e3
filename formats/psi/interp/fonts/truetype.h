// TrueType fonts of PDF files (FontFile2), repaired for installation: the table directory,
// the Windows cmap encoding, the name table carrying the document's font name, OS/2 and
// every checksum.
#pragma once
#include <cstdint>

enum { PS_TT_FONT_NAME_MAX = 64 };

// *buffer is a malloc'd block of *size bytes, replaced by a larger one when the name table
// grows; fontName has room for PS_TT_FONT_NAME_MAX + 1 bytes. 0 repaired, -1 not usable.
int PS_LoadTrueTypeFont(uint8_t** buffer, int32_t* size, char* fontName, int32_t* symbol);

uint32_t PS_TTGetU32(const uint8_t* p);
uint16_t PS_TTGetU16(const uint8_t* p);
void PS_TTPutU32(uint8_t* p, uint32_t v);
void PS_TTPutU16(uint8_t* p, uint16_t v);
// The sum of the big-endian words over length (a last partial word padded with zeros); the
// head table's third word left out.
uint32_t PS_TTTableChecksum(const uint8_t* data, uint32_t length, int head);
// A format-4 subtable's first and last codes and the range flag; -1 when it is not one.
int PS_TTCmapCharRange(const uint8_t* table, uint32_t tableLength, uint32_t subtable, uint32_t* first,
                       uint32_t* last, int* rangeFlag);
// Family (nameID 1) and full name (4) of the Windows US-English records; -1 when either is
// missing or a record lies outside the table.
int PS_TTReadNames(const uint8_t* table, uint32_t length, char* family, char* full, int32_t room);
// New name tables (malloc'd, padded to 4 bytes): the old one with the family and full names
// pointed at `name`, or one of three records.
int PS_TTRenameNameTable(const uint8_t* table, uint32_t length, const char* name, uint8_t** out, uint32_t* outLength);
int PS_TTBuildNameTable(int32_t encoding, const char* name, uint8_t** out, uint32_t* outLength);
// Appends the table to the font (padded to 4 bytes) and points the name record at it.
int PS_TTReplaceNameTable(uint8_t** buffer, int32_t* size, uint32_t record, const uint8_t* table, uint32_t length);

// ---- glyph outlines of an embedded program (PDF text drawn as outlines) ----
#include <vector>
struct PsTTOutlineFont {
    const uint8_t* data;
    uint32_t size;
    uint32_t glyf, glyfLength, loca, locaLength, hmtx;
    int32_t locFormat, numGlyphs, unitsPerEm, numHMetrics;
    uint32_t cmap30, cmap31, cmap10;  // subtable offsets, 0 absent
};
// Reads the table directory of data (kept by the caller); false when it has no outlines.
bool PS_TTOpenOutlines(const uint8_t* data, uint32_t size, PsTTOutlineFont* out);
// The glyph of a code in the (3,0) (which 0), (3,1) (1) or (1,0) (2) subtable; 0 none.
int32_t PS_TTGlyphIndex(const PsTTOutlineFont* f, uint32_t code, int which);
// The glyph's contours in font units: kinds 0 move, 1 line, 2 cubic control and end points.
bool PS_TTGlyphOutline(const PsTTOutlineFont* f, int32_t gid, std::vector<float>& xy, std::vector<uint8_t>& kinds);
// The advance width in font units, -1 without metrics.
int32_t PS_TTAdvance(const PsTTOutlineFont* f, int32_t gid);
