// Pixel formats and rendering contexts of device contexts. A format is one of those the
// system offers (numbered from 1); headless there are none, so no context can be made and
// callers draw without them. Tests offer formats of their own.
#pragma once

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
    PFD_SUPPORT_OPENGL = 0x20,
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

// The offered format closest to the request (the first with its flags and pixel type and
// at least its colour and depth bits, else the first with its flags): its number, 0 for none.
int ChoosePixelFormat(HDC dc, const PixelFormatDescriptor* request);
// Writes at most `bytes` of format `format`'s description; the count of formats, 0 when the
// format is not offered.
int DescribePixelFormat(HDC dc, int format, uint32_t bytes, PixelFormatDescriptor* out);
// A device context takes one format for good (a window's contexts share the window's): a
// second, different one is refused.
bool SetPixelFormat(HDC dc, int format, const PixelFormatDescriptor* request);
int GetPixelFormat(HDC dc);  // 0 when none was set
// Contexts of a device context that has a format; 0 without one.
HGLRC CreateContext(HDC dc);
// Context 0 makes none current.
bool MakeCurrent(HDC dc, HGLRC context);
HGLRC CurrentContext();
bool DeleteContext(HGLRC context);

// Mesa's off-screen renderer, where its library is installed: once switched on (a host that
// shows the windows does), device contexts are offered one more format, 32-bit BGRA with a
// 16-bit depth buffer, whose contexts render into the context's own pixels (a window's
// surface or a selected 32-bit bitmap), bound again at every MakeCurrent. False when the
// library is absent; headless it stays off, so the offered formats stay as they were.
bool UseOffscreenRendering(bool on);
bool OffscreenRenderingAvailable();
// An entry of the current context's GL library by name (glClear, ...); null without one.
void* GetProcAddress(const char* name);

// Tests: the formats the system offers (none by default), and the tables forgotten.
void SetOfferedFormatsForTests(const PixelFormatDescriptor* formats, uint32_t count);

} // namespace os::gl
OS_API_END
