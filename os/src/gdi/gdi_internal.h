// What the bitmap table and the drawing code share inside the library: pens, brushes and
// regions live in the bitmap module's one object table as extensions, and contexts carry
// their drawing state as an extension too.
#pragma once

#include "os/bitmap.h"
#include "../pixel_store.h"

#include <memory>
#include <vector>

namespace os::bitmap::detail {

struct Ext {
    virtual ~Ext() = default;
};

// The pixels of a bitmap, rows top-down.
struct SurfaceRef {
    int32_t width = 0, height = 0;
    uint32_t bits = 0, rowBytes = 0;
    uint8_t* pixels = nullptr;
    const RGBQuad* colours = nullptr;
    uint32_t colourCount = 0;
    bool device = false;   // a device bitmap (a one-bit one is "monochrome")
    bool bottomUp = false; // rows kept last first (a DIB section over the caller's memory)
    uint8_t* marks = nullptr;  // a bitmap's rows as stored: set for each a drawing call may write
    size_t Stored(int64_t y) const { return static_cast<size_t>(bottomUp ? height - 1 - y : y); }
    // A row to write: marked as drawn. Rows read only go through a const surface.
    uint8_t* Row(int64_t y) {
        if (marks) marks[Stored(y)] = 1;
        return pixels + Stored(y) * rowBytes;
    }
    const uint8_t* Row(int64_t y) const { return pixels + Stored(y) * rowBytes; }
    // Row 0's address, not marked: writers stepping rows from it mark the rows with Mark.
    uint8_t* Top() const { return pixels + Stored(0) * rowBytes; }
    void Mark(int64_t y0, int64_t y1) const {   // rows y0 up to y1, cut to the surface
        if (!marks) return;
        y0 = y0 < 0 ? 0 : y0, y1 = y1 > height ? height : y1;
        for (int64_t y = y0; y < y1; ++y) marks[Stored(y)] = 1;
    }
};

struct DcRef {
    bool screen = false;   // the screen's or a window's context
    Handle window = 0;
    HBITMAP selected = 0;  // memory contexts
};

// ---- served by the bitmap module ----
bool BitmapSurface(HBITMAP bitmap, SurfaceRef* out);
bool DcInfo(HDC dc, DcRef* out);
Ext* DcExt(HDC dc);
void SetDcExt(HDC dc, std::unique_ptr<Ext> ext);
Handle AddExt(std::unique_ptr<Ext> ext);
Ext* FindExt(Handle h);
void EraseExt(Handle h);
bool IsBitmap(Handle h);
bool IsPalette(Handle h);

// Contexts another module owns (printers) answer their own capabilities and hear of their
// deletion; the hook answers false for a context that is not its own.
using CapsHook = bool (*)(HDC dc, int index, int* out);
using GoneHook = void (*)(HDC dc);
void SetForeignDcHooks(CapsHook caps, GoneHook gone);

// ---- served by the drawing module ----
Handle SelectExt(HDC dc, Handle object);     // pens, brushes, regions, stock objects
bool DeleteExt(Handle object);               // a selected one lives until deselected
void ReleaseDc(HDC dc);                      // before a context leaves the table
uint64_t Drawings();                         // changes whenever a window's surface is drawn on
// Before a bitmap leaves the table: a window showing it keeps what it showed, taking the
// bitmap's own rows (left empty then) where their layout is the window's.
void BitmapGone(HBITMAP bitmap, PixelBytes* pixels);
bool IsStockObject(Handle h);
int DeviceCaps(HDC dc, int index, int fallback);
enum Failure { kFailContext = 1, kFailBitmap = 2, kFailObject = 4 };
bool InjectedFailure(int what);              // true: this creation fails

} // namespace os::bitmap::detail
