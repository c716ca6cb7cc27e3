// The raster clipboard's blocks: the packed bitmap written for an area and read on paste,
// and the "QUOREL Raster" block (area shape, its points, a TIFF of the merged area).
// Every block may come from any process, so the readers check each size, count and
// offset against the bytes the block has and refuse the rest with kBadBlock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/clipboard.h"
#include "vx/eel.h"

namespace vx::edt::clip {

// The message id shown for unusable clipboard data.
constexpr int32_t kBadBlock = 817;
// The message logged when nothing usable is on the clipboard.
constexpr int32_t kNoData = 816;
// The name the raster block is registered under.
constexpr const char* kRasterFormatName = "QUOREL Raster";
// The fixed size of the shape record at the start of the raster block.
constexpr size_t kShapeSize = 488;
// What layer property 132 records for a read, by the data found.
constexpr int32_t kReadRaster = 772;
constexpr int32_t kReadBitmap = 8457;

// ---- packed bitmaps ----

constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

// Bytes of one row of `width` pixels at `bits` per pixel, padded to 4; 0 on overflow.
uint64_t DibRowBytes(uint64_t width, uint32_t bits);
// Pels per metre for a resolution in dots per inch (dpi x 39.37, rounded).
int32_t PelsPerMetre(int32_t dpi);
// Dots per inch for pels per metre, 200 when below 1.
int32_t DpiFromPels(int32_t pels);

// A 24-bit packed bitmap of `width` x `height` pixels from top-down rows of B, G, R
// bytes (`stride` bytes apart), rows written bottom-up as the format wants.
std::vector<uint8_t> MakeDib24(int32_t width, int32_t height, const uint8_t* bgrTopDown, size_t stride,
                               int32_t dpiX, int32_t dpiY);

// A packed bitmap read into 1, 8 or 24 bits per pixel, bottom-up rows padded to 4 bytes.
struct DibImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;                  // 1, 8 or 24
    int32_t dpiX = 200, dpiY = 200;
    std::vector<uint32_t> palette;     // B, G, R, 0 bytes as little-endian words; 2 or 256 entries
    std::vector<uint8_t> pixels;       // bottom-up rows of RowBytes()
    uint64_t RowBytes() const { return DibRowBytes(uint64_t(width), uint32_t(bits)); }
};
// 0, or kBadBlock for a block that is short, inconsistent or of a kind not read
// (compressed rows, depths other than 1, 4, 8, 16, 24 and 32). 4-bit pixels come out as
// 8-bit with the palette filled to 256 white entries; 16 and 32 bits come out as 24.
int32_t ReadDib(const uint8_t* data, size_t size, DibImage* out);

// ---- the raster block ----

// Element kinds whose shape carries a point list, and those read as ellipses.
bool IsPolygonKind(uint32_t kind);
bool IsEllipseKind(uint32_t kind);

// The area shape as the block holds it: the element's kind, flags and attribute, and
// either a polygon (its extent, attribute words and points) or an ellipse (centre,
// corner, angles and attribute words); words the reader does not use travel as zero.
struct Shape {
    uint32_t kind = 0;
    uint32_t flags = 0;
    uint16_t attribute = 0xFFFF;
    int32_t mer[4] = {0, 0, 0, 0};          // polygon: left, top, right, bottom
    int32_t centre[2] = {0, 0}, corner[2] = {0, 0};
    int32_t startAngle = 0, sweep = 0;
    uint8_t attrs[72] = {};                 // bytes 48 to 119 of the record
    std::vector<int32_t> points;            // polygon: x, y pairs
};
// The shape of an area element (a polygon or an ellipse kind); false for other kinds.
bool ShapeFromElement(const EEL_OBJECT* element, Shape* out);
// Fills an element's polygon or ellipse fields from a shape; the polygon's points go to
// `points`, which the element then points at. False for other kinds.
bool ShapeToElement(const Shape& shape, EEL_OBJECT* element, std::vector<EEL_POINT>* points);

// Brings the shape to the raster's frame for a view rotated r quarter turns: points
// shifted to start at 0, exchanged for odd r and negated (writing: 1 y, 2 both, 3 x;
// reading: 1 x, 2 both, 3 y) then moved back by the largest value so all stay >= 0.
void Normalise(Shape* shape, int32_t rotation, int32_t reading);

// The whole block: the 488-byte record, 8 bytes a point for polygon kinds, the TIFF.
std::vector<uint8_t> WriteRasterBlock(const Shape& shape, const uint8_t* tiff, size_t tiffSize);
// The shape and where the TIFF lies in the block; 0 or kBadBlock.
struct RasterBlock {
    Shape shape;
    size_t tiffOffset = 0;
    size_t tiffSize = 0;
};
int32_t ReadRasterBlock(const uint8_t* data, size_t size, RasterBlock* out);

// The TIFF orientation for a view's rotation (quarter turns) and mirror.
uint16_t TiffOrientation(int32_t rotation, bool mirrored);
// Sets tag 274 of the first image directory of a TIFF held in memory (either byte order)
// to `value`; the directory and its entries must lie inside the file. 0 when set or when
// the directory has no such tag, kBadBlock for a file that is not sound.
int32_t PatchTiffOrientation(uint8_t* tiff, size_t size, uint16_t value);

// ---- the clipboard ----

// One block to put on the clipboard; data 0 means the format was not made.
struct Put {
    uint32_t format;
    os::gmem::HGLOBAL data;
};
// Empties the clipboard for `frame` and sets the blocks in the order given, all in one
// opening. A block that was not handed over is freed. On a failure to open, empty or close
// the matching message (34049, 34045, 34042) is logged and -1 returned; else 0.
int32_t PutOnClipboard(os::window::HWND frame, const Put* blocks, size_t count);

// The registered number of the raster block's format.
uint32_t RasterFormat();

// Copies the best block on the clipboard (the private element format when given, then the
// raster block, then a packed bitmap) within its own size, in one opening by `frame`.
// Answers what was read (privateFormat, kReadRaster or kReadBitmap), 0 for nothing.
int32_t TakeClipboard(os::window::HWND frame, uint32_t privateFormat, std::vector<uint8_t>* bytes);

} // namespace vx::edt::clip
