// Glyph outlines: the one byte form in which every font reader hands over a glyph, the
// matrix that transforms it, its flattening into points and its drawing.
//
// Layout, little-endian: contours one after another, each a 16-byte header {u32 record
// length (header and curves), u32 kind (24 closed, 25 open), i32 start x, i32 start y} and
// curve records {u16 kind (1 line, 2 quadratic spline, 3 cubic Bezier), u16 point count,
// count x (i32 x, i32 y)}; coordinates are 16.16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/gdi.h"
#include "vx/fnt.h"

namespace vx::fnt {

enum : uint32_t { kContourClosed = 24, kContourOpen = 25 };
enum : uint16_t { kCurveLine = 1, kCurveQuadratic = 2, kCurveCubic = 3 };
enum { kContourHeader = 16, kMissingGlyphBytes = 52 };

// The library's shared buffers hold this much; flattening past them fails the glyph.
enum { kOutlineBytes = 65536, kPointCapacity = 16384, kCountCapacity = 2000 };

// A reader's work buffer of N zeroed bytes, made when first asked for: a pool makes every
// reader, and most of them never build a glyph.
template <size_t N>
class LazyBytes {
public:
    uint8_t* data() {
        if (bytes_.empty()) bytes_.resize(N);
        return bytes_.data();
    }

private:
    std::vector<uint8_t> bytes_;
};

void MatrixIdentity(GlyphMatrix* m, int32_t value);
void MatrixScale(int32_t factor, GlyphMatrix* m);
void MatrixRotate(int32_t angle, GlyphMatrix* m);             // 16.16 degrees
void MatrixShear(int32_t angleX, int32_t angleY, GlyphMatrix* m);
void MatrixFromFontSpec(const FontSpec* spec, GlyphMatrix* m);

// Round(a * b / 65536) with a 64-bit product, halves away from zero.
int32_t MulDiv16(int32_t a, int32_t b);

void TransformOutline(uint8_t* outline, uint32_t length, const GlyphMatrix* m, int32_t dx, int32_t dy);

// Number of contours, or -1 when the points would not fit in maxPoints.
int32_t FlattenOutline(const uint8_t* outline, uint32_t length, os::gdi::Point* points,
                       int32_t maxPoints, int32_t* counts, int32_t maxContours);
int32_t FlattenOutlineFine(const uint8_t* outline, uint32_t length, os::gdi::Point* points,
                           int32_t maxPoints, int32_t* counts, int32_t maxContours);

// Copies source behind destinationLength bytes of destination; the new length, or -1 when
// it would pass capacity.
int32_t AppendOutline(uint8_t* destination, int32_t destinationLength, int32_t capacity,
                      const uint8_t* source, int32_t sourceLength);
int32_t MissingGlyphOutline(const SizeRecord* size, uint8_t* outline);

void DrawGlyphPolylines(os::gdi::HDC dc, os::gdi::Point* points, const int32_t* counts, int32_t contours);
void FillGlyphPolygons(os::gdi::HDC dc, const os::gdi::Point* points, const int32_t* counts, int32_t contours);

} // namespace vx::fnt
