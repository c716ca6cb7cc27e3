// The facts of the engine's own vector file that its writer and reader share: the tagged
// header and file types, the file header, both record headers, the standard colours, the
// measure coding and the colour byte orders. Fields are put and taken byte by byte in
// little-endian order, never by casting records; takes go through vx/efl_read.h.
#pragma once

#include "vx/efl_read.h"

#include <cstddef>
#include <cstdint>
#include "vx/fmt.h"

namespace vxformat {

constexpr uint8_t kMagic[5] = {0x7C, 0x3E, 0x24, 0x24, 0x27};
constexpr size_t kTaggedHeaderSize = 7;
constexpr size_t kFileHeaderSize = 87;
constexpr size_t kNameSize = 81;
constexpr uint8_t kVersionMain = 0x3C;          // '<'
constexpr uint8_t kVersionStyles = 0x65;        // 'e': the style-referencing dialect
constexpr uint8_t kLastShortHeaderVersion = 0x2C;
constexpr int32_t kFormatId = FMT_EDT;

// Record codes of the file level.
enum : uint16_t {
    kRecFontPosition = 310,
    kRecFont = 311,
    kRecEndMembers = 401,
    kRecEndPath = 603,
    kRecTablesPosition = 604,
    kRecFirstTable = 605,
    kRecLastTable = 612,
    kRecLayer = 1000,
    kRecHotspotSerial = 1001,
    kRecLineStyle = 1002,
    kRecLevel = 1003,
    kRecHatchHead = 1004,
    kRecHatchLine = 1005,
    kRecSubVersion = 1006,
    kRecEnd = 32767
};

// The file-type character and the layer kinds: the tagged type, the kind a reader sets.
struct FileType {
    char type;
    int32_t taggedType;
    int32_t layerKind;
};
constexpr FileType kFileTypes[] = {{'e', 12, 3}, {'E', 14, 8}, {'R', 16, 7}, {'Y', 17, 8}, {'h', 18, 6}, {'A', 20, 4}};
constexpr char kSymbolType = 'Y';

// The layer kind a file of this type fills ('F' reads as 'E'); -1: not a vector file.
int32_t LayerKindOfType(char type);
// The tagged file type of a type character; -1 when none.
int32_t TaggedTypeOf(char type);
// The type character a layer of this kind is written as; 0 for the kinds never written.
char TypeOfLayerKind(int32_t kind);

// The 16 standard colours, in the element colour form (red in bits 16 to 23).
extern const uint32_t kStandardColours[16];

struct VxFileHeader {
    char name[kNameSize];       // NUL-terminated
    int32_t resolution;         // dots per inch as read (stored value / 1000, 200 meaning 200 dpi)
};
// Writes the 87 bytes: the name (cut to 80 and zero-padded), 1, dpi × 1000, 1.
void PutFileHeader(uint8_t* out, const char* name, uint32_t dpiTimes1000);
bool TakeFileHeader(efl_read::Body& in, VxFileHeader* out);

// The tagged header: the magic, the type character, the version byte.
void PutTaggedHeader(uint8_t* out, char type, uint8_t version);
bool TakeTaggedHeader(efl_read::Body& in, char* type, uint8_t* version);

struct VxRecordHeader {
    uint16_t code;
    uint16_t attribute;
    uint32_t length;
};
// 8 bytes after version 0x2C and always for the parameter tables and font records; 7 up to it.
inline size_t RecordHeaderSize(uint8_t version, uint16_t code) {
    if (version > kLastShortHeaderVersion) return 8;   // the code is looked at in older files only
    return (code >= kRecFirstTable && code <= kRecLastTable) || code == kRecFont ? 8 : 7;
}
size_t PutRecordHeader(uint8_t* out, uint8_t version, const VxRecordHeader& h);
// The 7-byte form's attribute byte is sign-extended (0xFF gives 0xFFFF).
bool TakeRecordHeader(efl_read::Body& in, uint8_t version, VxRecordHeader* h);

// Measures: a unit byte and a fixed-point i32 (× 4096 for units 0 and 14, × 4,096,000 for
// 1 and 2). Other units are never written; a reader keeps its default for them.
constexpr size_t kMeasureSize = 5;
bool MeasureUnitKnown(uint8_t unit);
int32_t MeasureToFixed(uint8_t unit, double value);  // truncated toward zero, clamped
void PutMeasure(uint8_t* out, uint8_t unit, double value);
// False when the bytes are not there; *known false (value untouched) for other units.
bool TakeMeasure(efl_read::Body& in, uint8_t* unit, double* value, bool* known);

// A measure of any unit in the file's form: user units 8 to 10 as the locale settings
// define them, millimetres and metres as centimetres, feet, points and twips as inches; any
// unit still outside 0, 1, 2 and 14 is written as unit 0 with the value 0.
void ConvertMeasure(int32_t unit, double value, uint8_t* outUnit, int32_t* outValue);

// Colours: an RGB triple (bits 16-23, 8-15, 0-7) and a quad (the triple, then bits 24-31).
void PutColour3(uint8_t* out, uint32_t colour);
void PutColour4(uint8_t* out, uint32_t colour);
uint32_t Colour3(const uint8_t* in);
uint32_t Colour4(const uint8_t* in);
// A colour index byte: 0 to 15 the standard colours, 255 the triple given; false otherwise.
bool IndexedColour(uint8_t index, const uint8_t* triple, uint32_t* colour);

// Little-endian stores.
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutF32(uint8_t* p, float v);
void PutF64(uint8_t* p, double v);

} // namespace vxformat
