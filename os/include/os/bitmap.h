// Bitmaps, palettes and memory device contexts of the platform, in memory.
// Device-independent bitmaps keep the platform's row layout: rows padded to 4 bytes,
// bottom-up for a positive height and top-down for a negative one. Monochrome device
// bitmaps pad their rows to 2 bytes, with bit 0 black and bit 1 white.
#pragma once

#include "os/os.h"

#include <cstddef>
#include <cstdint>
#include <vector>
#include "os/export.h"

OS_API_BEGIN
namespace os::bitmap {

using HBITMAP = Handle;
using HPALETTE = Handle;
using HDC = Handle;

// A colour as the platform passes it: 0x00BBGGRR.
using COLORREF = uint32_t;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr uint32_t CLR_INVALID = 0xFFFFFFFFu;

struct PaletteEntry {   // logical palette entry: red, green, blue, flags
    uint8_t red = 0, green = 0, blue = 0, flags = 0;
};
struct RGBQuad {        // colour table entry of a device-independent bitmap
    uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

enum : uint32_t { BI_RGB = 0, DIB_RGB_COLORS = 0, CBM_INIT = 4 };
enum : int { BITSPIXEL = 12, PLANES = 14, RASTERCAPS = 38, SIZEPALETTE = 104, RC_PALETTE = 0x100 };

// The 40-byte header of a device-independent bitmap.
struct BitmapInfoHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0;     // > 0 bottom-up, < 0 top-down
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = BI_RGB;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};
constexpr size_t kInfoHeaderSize = 40;

// Bytes of one row of a device-independent bitmap; 0 for sizes out of range.
uint32_t DibRowBytes(int32_t width, uint32_t bitCount);
// Little-endian form of the header.
void WriteInfoHeader(const BitmapInfoHeader& h, uint8_t out[kInfoHeaderSize]);
// Reads and checks a header: size 40 or more, uncompressed, 1, 4, 8, 16, 24 or 32 bits,
// sizes whose image fits in 2 GiB. False for anything else.
bool ReadInfoHeader(const uint8_t* data, size_t size, BitmapInfoHeader* out);

// A packed device-independent bitmap (header, colour table, rows) read from outside bytes.
struct Dib {
    BitmapInfoHeader header;
    std::vector<RGBQuad> colours;
    std::vector<uint8_t> bits;
};
// bitsOffset: where the rows start, counted from data (0: right after the colour table).
bool ParsePackedDib(const uint8_t* data, size_t size, Dib* out, size_t bitsOffset = 0);

// ---- palettes ---------------------------------------------------------------------------
// version must be 0x300; 1 to 256 entries.
HPALETTE CreatePalette(uint16_t version, const PaletteEntry* entries, uint32_t count);
// The index of the nearest entry (smallest squared distance, first on a tie), or CLR_INVALID.
uint32_t GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);
// Copies entries; with out NULL, the number of entries.
uint32_t GetPaletteEntries(HPALETTE palette, uint32_t start, uint32_t count, PaletteEntry* out);
// The stock default palette: the platform's 20 static colours.
HPALETTE GetStockPalette();

// ---- bitmaps ----------------------------------------------------------------------------
// A device bitmap of rows padded to 2 bytes; bits may be NULL (zero-filled).
HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel, const void* bits);
// A bitmap in the format of the header: with CBM_INIT the rows and colour table are copied
// from bits and colours (the colours header->clrUsed, or 2^bitCount, entries long).
// A device bitmap described as the platform's BITMAP record: type 0, rows of widthBytes
// bytes each at bits (NULL: zero-filled), top row first.
struct BitmapDescription {
    int32_t type = 0, width = 0, height = 0, widthBytes = 0;
    uint16_t planes = 1, bitsPixel = 0;
    const void* bits = nullptr;
};
HBITMAP CreateBitmapIndirect(const BitmapDescription* description);
HBITMAP CreateDIBitmap(HDC dc, const BitmapInfoHeader* header, uint32_t init, const void* bits,
                       const RGBQuad* colours, uint32_t usage);
HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height);
// A DIB section: a bitmap in the format of the header (colours: its colour table, which may
// be NULL) whose rows the caller reads and writes at *bits, in the header's layout
// (bottom-up for a positive height), zero-filled. It selects into memory contexts like
// any bitmap; the memory lives as long as the bitmap.
HBITMAP CreateDIBSection(HDC dc, const BitmapInfoHeader* header, const RGBQuad* colours, uint32_t usage, void** bits);
// The same with every byte `fill` instead of zero: a page made white is written once.
HBITMAP CreateFilledDIBSection(HDC dc, const BitmapInfoHeader* header, const RGBQuad* colours, uint32_t usage,
                               void** bits, uint8_t fill);

// Entries start to start + count - 1 of the colour table of the DIB section of up to 8 bits
// selected into a memory context: the count set, 0 without one.
uint32_t SetDIBColorTable(HDC dc, uint32_t start, uint32_t count, const RGBQuad* colours);

struct BitmapObject {   // as GetObject describes a bitmap
    int32_t width = 0, height = 0, widthBytes = 0;
    uint16_t planes = 1, bitsPixel = 0;
};
bool GetObject(HBITMAP bitmap, BitmapObject* out);

// With bits NULL: fills header (format, positive height, sizeImage) and, for up to 8 bits,
// colours; gives the height. Otherwise copies scanLines rows from startScan (counted from
// the bottom) into bits in the layout of header (its bitCount must be the bitmap's, its
// height's sign gives the order); gives the rows copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, uint32_t startScan, uint32_t scanLines, void* bits,
              BitmapInfoHeader* header, RGBQuad* colours, uint32_t usage);

// ---- device contexts --------------------------------------------------------------------
// The screen's context for window 0; no other windows exist yet.
HDC GetDC(Handle window);
int ReleaseDC(Handle window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
bool DeleteDC(HDC dc);
// Selects a bitmap into a memory context: gives the one it held (first a 1 x 1 monochrome
// bitmap), 0 on failure.
Handle SelectObject(HDC dc, Handle object);
int GetDeviceCaps(HDC dc, int index);
uint32_t GetSystemPaletteEntries(HDC dc, uint32_t start, uint32_t count, PaletteEntry* out);
// Tests and hosts: the screen's depth, and a palette of 1 to 256 entries (0: none).
void SetScreenFormat(uint32_t bitsPixel, const PaletteEntry* palette, uint32_t count);

bool DeleteObject(Handle object);
// Objects alive in the table (palettes, bitmaps, contexts), for leak checks.
size_t ObjectCount();

// A bitmap's rows that drawing calls may have written since the caller last cleared them: one
// byte a row in the order the rows lie in memory (a DIB section's: the header's), set to 1 for
// every row a drawing call writes (and some it only might); *rows gets the count. The caller
// reads and clears them (a row left unmarked was not drawn on since). Writes made through a
// DIB section's own pointer are not seen. NULL for no bitmap.
uint8_t* DrawnRows(HBITMAP bitmap, int32_t* rows);

} // namespace os::bitmap
OS_API_END
