// The DSI layout shared by the reader and the writer: the 164-byte header of a full file,
// the 64-byte record with its cells, IEEE and MBF reals, colour and line style codes, and
// the mapping between file units and engine coordinates.
#pragma once

#include "vx/efl.h"
#include "vx/obj.h"

#include <cstdint>

constexpr int32_t kDsiRecordBytes = 64;
constexpr int32_t kDsiHeaderBytes = 164;
constexpr uint32_t kDsiFileFormat = 0x28190000;
constexpr uint32_t kDsiDwgFormat = 0x080A0000;
// The page size in work units a mapping without factors falls back to.
constexpr double kDsiDefaultWidth = 40800, kDsiDefaultHeight = 52800;

enum DsiCode : int16_t { kDsiArc = 3, kDsiFill = 15, kDsiSegment = 16, kDsiArrow = 20, kDsiText = 21, kDsiSymbol = 26 };

struct DsiHeader {
    float left, right, top, bottom;
    uint16_t resolution;
    int32_t blocks[3];
    int32_t records;
    int16_t kind;
    int32_t width, height;
    int64_t vectorsAt;  // 164 + the three block sizes
};

// One record: the raw bytes, and the sixteen cells as reals (cells 5 and 14, 15 unused).
struct DsiRecord {
    uint8_t bytes[kDsiRecordBytes];
    float cell[16];
    int16_t code() const;
    int16_t colourCode() const;
    int16_t styleWord() const;
    int16_t sequence() const;
    int16_t outlineMark() const;
};

// A 32-bit Microsoft Binary Format real as a float (0 for exponent 0).
float dsi_RealFromMbf(const uint8_t* p);
// The 164-byte header; false when the bytes are not a DSI header ("DI", and the fields the
// signature tests).
bool dsi_ReadHeader(const uint8_t* p, int64_t size, DsiHeader* out);
// The record's cells from its bytes in the stream's real form.
void dsi_ReadRecord(const uint8_t* p, bool mbf, DsiRecord* out);
// The same for the cells of `cells` (bit i for cell i); the others read as 0.
void dsi_ReadCells(const uint8_t* p, bool mbf, uint32_t cells, DsiRecord* out);
// Whether a stream's reals are MBF: its first record's first i32 is negative.
bool dsi_StreamIsMbf(const uint8_t* first);

uint32_t dsi_Colour(int32_t code);
int32_t dsi_EngineStyle(int32_t styleDigit);

// File points and lengths into extended work coordinates through the import mapping.
struct DsiMapping {
    double fx, fy, ox, oy;
};
// Inline: a read maps every point of every record.
inline int32_t dsi_Saturate(double v) {
    if (!(v == v)) return 0;
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return int32_t(-2147483647 - 1);
    return int32_t(v);
}
// Rounded half up, towards zero below it: the saturating conversion truncates, and every
// value truncated first saturates alike.
inline int32_t dsi_WorkX(const DsiMapping& m, double x) { return dsi_Saturate((x * m.fx + m.ox - 1) * 4096.0 + 0.5); }
inline int32_t dsi_WorkY(const DsiMapping& m, double y) { return dsi_Saturate((m.oy - y * m.fy - 1) * 4096.0 + 0.5); }
inline double dsi_LengthX(const DsiMapping& m, double l) { return l * m.fx * 4096.0; }
inline double dsi_LengthY(const DsiMapping& m, double l) { return l * m.fy * 4096.0; }
int32_t dsi_Millionths(double degrees);
// Factors of 0 defaulted: the extents over the default page, or the page itself at 1.0.
void dsi_DefaultFactors(EflImportInfo* m);
int32_t dsi_Tenths(double degrees);
