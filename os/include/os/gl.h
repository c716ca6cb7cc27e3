// Pixel formats and rendering contexts of device contexts. A format is one of those the
// system offers (numbered from 1): Mesa's off-screen formats once switched on, and formats
// tests offer. Without them no context can be made and callers draw without them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/bitmap.h"
#include "os/export.h"
#include "os/os.h"

OS_API_BEGIN
namespace os::gl {

using HDC = Handle;
using HGLRC = Handle;

enum : uint32_t {
    PFD_DOUBLEBUFFER = 0x1,
    PFD_DRAW_TO_WINDOW = 0x4,
    PFD_DRAW_TO_BITMAP = 0x8,
    PFD_SUPPORT_GDI = 0x10,
    PFD_SUPPORT_OPENGL = 0x20,
    PFD_GENERIC_FORMAT = 0x40,
    PFD_NEED_PALETTE = 0x80,
};
enum : uint8_t { PFD_TYPE_RGBA = 0, PFD_MAIN_PLANE = 0 };

// The 40-byte request and description of a pixel format.
struct PixelFormatDescriptor {
    uint16_t size, version;
    uint32_t flags;
    uint8_t pixelType, colorBits;
    uint8_t redBits, redShift, greenBits, greenShift, blueBits, blueShift, alphaBits, alphaShift;
    uint8_t accumBits, accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
    uint8_t depthBits, stencilBits, auxBuffers, layerType, reserved;
    uint32_t layerMask, visibleMask, damageMask;
};
static_assert(sizeof(PixelFormatDescriptor) == 40);

// The offered format closest to the request (the first with its window, bitmap and OpenGL
// flags, its pixel type and at least its colour and depth bits, else the first with those
// flags): its number, 0 for none.
int ChoosePixelFormat(HDC dc, const PixelFormatDescriptor* request);
// Writes at most `bytes` of format `format`'s description; the count of formats, 0 when the
// format is not offered.
int DescribePixelFormat(HDC dc, int format, uint32_t bytes, PixelFormatDescriptor* out);
// A device context takes one format for good (a window's contexts share the window's): a
// second, different one is refused, and so is one of Mesa's formats on a memory context
// whose selected bitmap has other colour bits.
bool SetPixelFormat(HDC dc, int format, const PixelFormatDescriptor* request);
int GetPixelFormat(HDC dc);  // 0 when none was set
// Contexts of a device context that has a format; 0 without one.
HGLRC CreateContext(HDC dc);
// Context 0 makes none current.
bool MakeCurrent(HDC dc, HGLRC context);
HGLRC CurrentContext();
HDC CurrentDC();   // the device context the current context draws into; 0 without one
bool DeleteContext(HGLRC context);
// Contexts alive, for leak checks.
size_t ContextCount();

// Drawing made visible: a double-buffered context's back buffer copied into the device
// context's pixels; a single-buffered one finished (its pixels are the device's already, or
// copied now). False when the device context's pixels have no current context.
bool SwapBuffers(HDC dc);

// Mesa's off-screen renderer, where its library is installed: once switched on (a host
// switches it on at start), device contexts are offered Mesa's formats after any tests
// offered, in this order (kMesaFormats numbers them from the first):
//   0  window, 32-bit BGRA, 16-bit depth, single-buffered
//   1  window, 32-bit BGRA, 16-bit depth, double-buffered
//   2  window and bitmap, generic, GDI, 24-bit BGR, 32-bit depth
//   3  window and bitmap, generic, GDI, 32-bit BGRA, 32-bit depth
//   4  bitmap, generic, GDI, 8-bit 3-3-2 palette (red at bit 0, green 3, blue 6), 32-bit
//      depth: it needs a palette (FormatPalette), given to the bitmap with SetDIBColorTable
//   5  window, generic, 32-bit BGRA, 32-bit depth, double-buffered
// Their contexts render into the device context's own pixels (a window's surface, a
// selected 24- or 32-bit bitmap or DIB section, either row order), bound again at every
// MakeCurrent: straight into them where Mesa's layout is theirs (32-bit), else into a buffer of
// the context's copied over at glFlush, glFinish and SwapBuffers. Mesa renders on the
// calling thread: no thread is started. False when the library is absent; switched off,
// the formats stay numbered (device contexts keep them) and are no longer offered.
enum { kMesaFormats = 6 };
bool UseOffscreenRendering(bool on);
bool OffscreenRenderingAvailable();
// UseOffscreenRendering(true) taken at the first choice, description or setting of a pixel
// format instead of now: a program that may never draw in 3D loads no GL library (Mesa and
// its compiler are some 45 MB resident and a start of their own).
void UseOffscreenRenderingWhenAsked();
// An entry of the current context's GL library by name (glClear, ...) or of GLU (glu...,
// bound to the same library); null without a current context. glFlush and glFinish also
// make the pixels visible as SwapBuffers does for a single-buffered context.
void* GetProcAddress(const char* name);

// The 0..255 level of index i's colour component of `bits` bits at `shift`.
uint8_t PaletteComponent(uint32_t i, uint32_t bits, uint32_t shift);
// The palette a format asks for (PFD_NEED_PALETTE, at most 8 colour bits): 2^bits entries of
// its component ramps, the 3-3-2 format's twelve fixed system colours among them; the count
// written to out (room for 256), 0 for a format without one.
uint32_t FormatPalette(const PixelFormatDescriptor& format, os::bitmap::PaletteEntry* out);

// Tests: the formats the system offers (none by default), and the tables forgotten.
void SetOfferedFormatsForTests(const PixelFormatDescriptor* formats, uint32_t count);

} // namespace os::gl
OS_API_END
