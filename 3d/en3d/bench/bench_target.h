// What the frame benchmarks share: a memory context holding a 32-bit DIB section with a
// context of Mesa's bitmap format, made current, and a stopwatch.
#pragma once

#include <chrono>

#include "os/bitmap.h"
#include "os/gl.h"

struct BenchTarget {
    os::gl::HDC dc = 0;
    os::bitmap::HBITMAP dib = 0;
    os::gl::HGLRC context = 0;
    bool Make(int32_t size) {
        dc = os::bitmap::CreateCompatibleDC(0);
        os::bitmap::BitmapInfoHeader h;
        h.width = size, h.height = size, h.bitCount = 32;
        void* bits = nullptr;
        dib = os::bitmap::CreateDIBSection(dc, &h, nullptr, 0, &bits);
        os::bitmap::SelectObject(dc, dib);
        os::gl::PixelFormatDescriptor f{};
        f.size = sizeof f, f.version = 1;
        f.flags = os::gl::PFD_DRAW_TO_BITMAP | os::gl::PFD_SUPPORT_OPENGL, f.colorBits = 32, f.depthBits = 32;
        return os::gl::SetPixelFormat(dc, os::gl::ChoosePixelFormat(dc, &f), &f) && (context = os::gl::CreateContext(dc)) &&
               os::gl::MakeCurrent(dc, context);
    }
};

inline double BenchSeconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
