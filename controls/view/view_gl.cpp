// Pixel format, palette and rendering context of the view window for three-dimensional pages.
#include "view_gl.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "view_control.h"

namespace vx::view {

namespace {

// Asks for a double-buffered RGBA format with 24 colour bits and a 16-bit depth buffer.
constexpr os::gl::PixelFormatDescriptor kRequest = {
    40, 1, os::gl::PFD_DRAW_TO_WINDOW | os::gl::PFD_SUPPORT_OPENGL | os::gl::PFD_DOUBLEBUFFER,
    os::gl::PFD_TYPE_RGBA, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, os::gl::PFD_MAIN_PLANE, 0, 0, 0, 0};

// One request for every view of the process.
os::gl::PixelFormatDescriptor g_request = kRequest;

} // namespace

int32_t ChooseViewPixelFormat(os::gl::HDC dc) {
    const int format = os::gl::ChoosePixelFormat(dc, &g_request);
    if (!format) return 0;
    // Overwrites the shared request with the format just found, so later views ask for the same
    // one. When no format is found the request stays as it was.
    os::gl::DescribePixelFormat(dc, format, sizeof g_request, &g_request);
    return os::gl::SetPixelFormat(dc, format, &g_request) ? 1 : 0;
}

const os::gl::PixelFormatDescriptor& RequestedViewPixelFormat() { return g_request; }
void ResetViewPixelFormatForTests() { g_request = kRequest; }

// Does its work once per control, and only for a format that needs a palette. A failure at any
// step leaves the handle null, so a later call can try again.
void ViewControl::BuildViewPalette(os::gdi::HDC dc) {
    if (glPaletteHandle_) return;
    os::gl::PixelFormatDescriptor f{};
    const int format = os::gl::GetPixelFormat(dc);
    if (!format || !os::gl::DescribePixelFormat(dc, format, sizeof f, &f)) return;
    if (!(f.flags & os::gl::PFD_NEED_PALETTE)) return;
    os::bitmap::PaletteEntry entries[256];
    const uint32_t n = os::gl::FormatPalette(f, entries);
    if (!n) return;
    glPaletteHandle_ = os::bitmap::CreatePalette(0x300, entries, n);
    if (!glPaletteHandle_) return;
    os::gdi::SelectPalette(dc, glPaletteHandle_, false);
    os::gdi::RealizePalette(dc);
}

// The pixel format is set on every call, but the context is created only once. The format has to
// come first, since a context takes its format from the device context.
void ViewControl::PrepareViewGLContext(os::gdi::HDC dc) {
    if (!ChooseViewPixelFormat(dc) || glContext_) return;
    glContext_ = os::gl::CreateContext(dc);
    BuildViewPalette(dc);
    os::gl::MakeCurrent(dc, glContext_);
}

} // namespace vx::view
