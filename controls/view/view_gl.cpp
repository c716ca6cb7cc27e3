// Pixel format, palette and rendering context of the view window for three-dimensional pages.
#include "view_gl.h"

#include <vector>

#include "os/bitmap.h"
#include "os/gdi.h"
#include "view_control.h"

namespace vx::view {

namespace {

constexpr os::gl::PixelFormatDescriptor kRequest = {
    40, 1, os::gl::PFD_DRAW_TO_WINDOW | os::gl::PFD_SUPPORT_OPENGL | os::gl::PFD_DOUBLEBUFFER,
    os::gl::PFD_TYPE_RGBA, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, os::gl::PFD_MAIN_PLANE, 0, 0, 0, 0};

// One request for every view of the process.
os::gl::PixelFormatDescriptor g_request = kRequest;

struct Fixed {
    uint8_t index, red, green, blue;
};
constexpr Fixed kFixed[12] = {{3, 128, 0, 0},     {24, 0, 128, 0},     {27, 128, 128, 0},  {64, 0, 0, 128},
                              {67, 128, 0, 128},  {88, 0, 128, 128},   {173, 192, 192, 192}, {181, 192, 220, 192},
                              {236, 166, 202, 240}, {247, 255, 251, 240}, {164, 160, 160, 164}, {91, 128, 128, 128}};

} // namespace

int32_t ChooseViewPixelFormat(os::gl::HDC dc) {
    const int format = os::gl::ChoosePixelFormat(dc, &g_request);
    if (!format) return 0;
    os::gl::DescribePixelFormat(dc, format, sizeof g_request, &g_request);
    return os::gl::SetPixelFormat(dc, format, &g_request) ? 1 : 0;
}

uint8_t PaletteComponent(uint32_t i, uint32_t bits, uint32_t shift) {
    static constexpr uint8_t k1[] = {0, 255};
    static constexpr uint8_t k2[] = {0, 85, 170, 255};
    static constexpr uint8_t k3[] = {0, 36, 73, 109, 146, 182, 219, 255};
    const uint32_t v = shift < 32 ? i >> shift : 0;
    switch (bits) {
    case 1: return k1[v & 1];
    case 2: return k2[v & 3];
    case 3: return k3[v & 7];
    default: return 0;
    }
}

const os::gl::PixelFormatDescriptor& RequestedViewPixelFormat() { return g_request; }
void ResetViewPixelFormatForTests() { g_request = kRequest; }

void ViewControl::BuildViewPalette(os::gdi::HDC dc) {
    if (glPaletteHandle_) return;
    os::gl::PixelFormatDescriptor f{};
    const int format = os::gl::GetPixelFormat(dc);
    if (!format || !os::gl::DescribePixelFormat(dc, format, sizeof f, &f)) return;
    if (!(f.flags & os::gl::PFD_NEED_PALETTE)) return;
    // A palette has at most 256 entries: wider formats would not need one.
    if (f.colorBits == 0 || f.colorBits > 8) return;
    const uint32_t n = 1u << f.colorBits;
    std::vector<os::bitmap::PaletteEntry> entries(n);
    for (uint32_t i = 0; i < n; ++i) {
        entries[i].red = PaletteComponent(i, f.redBits, f.redShift);
        entries[i].green = PaletteComponent(i, f.greenBits, f.greenShift);
        entries[i].blue = PaletteComponent(i, f.blueBits, f.blueShift);
    }
    if (f.colorBits == 8 && f.redBits == 3 && f.redShift == 0 && f.greenBits == 3 && f.greenShift == 3 &&
        f.blueBits == 2 && f.blueShift == 6)
        for (const Fixed& c : kFixed) entries[c.index] = {c.red, c.green, c.blue, 0};
    glPaletteHandle_ = os::bitmap::CreatePalette(0x300, entries.data(), n);
    if (!glPaletteHandle_) return;
    os::gdi::SelectPalette(dc, glPaletteHandle_, false);
    os::gdi::RealizePalette(dc);
}

void ViewControl::PrepareViewGLContext(os::gdi::HDC dc) {
    if (!ChooseViewPixelFormat(dc) || glContext_) return;
    glContext_ = os::gl::CreateContext(dc);
    BuildViewPalette(dc);
    os::gl::MakeCurrent(dc, glContext_);
}

} // namespace vx::view
