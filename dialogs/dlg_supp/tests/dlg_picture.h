// Headless pictures of dialogs: a 24-bit bitmap selected into a memory device context, and
// its pixels written as a PPM for ImageMagick to compare.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "os/bitmap.h"
#include "os/dialog.h"
#include "os/gdi.h"
#include "os/window.h"

namespace dlgtest {

struct Canvas {
    os::gdi::HDC screen = os::gdi::GetDC(0), dc = os::gdi::CreateCompatibleDC(screen);
    os::gdi::HBITMAP bitmap = 0;
    os::gdi::HGDIOBJ old = 0;
    Canvas(int w, int h) {
        os::gdi::BitmapInfoHeader hdr;
        hdr.width = w;
        hdr.height = -h;
        hdr.bitCount = 24;
        bitmap = os::bitmap::CreateDIBitmap(screen, &hdr, 0, nullptr, nullptr, 0);
        old = os::gdi::SelectObject(dc, bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() {
        os::gdi::SelectObject(dc, old);
        os::gdi::DeleteObject(bitmap);
        os::gdi::DeleteDC(dc);
        os::gdi::ReleaseDC(0, screen);
    }
};

// The top left w x h pixels of a device context as a binary PPM.
inline bool WritePpm(os::gdi::HDC dc, int32_t w, int32_t h, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << ' ' << h << "\n255\n";
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const os::gdi::COLORREF p = os::gdi::GetPixel(dc, x, y);
            const char rgb[3] = {char(p & 0xFF), char((p >> 8) & 0xFF), char((p >> 16) & 0xFF)};
            out.write(rgb, 3);
        }
    return out.good();
}

// A dialog's client area and its children painted headless, written as a PPM.
inline bool WriteHeadless(os::window::HWND d, const std::string& path, int32_t* w, int32_t* h) {
    os::window::Rect r{};
    os::window::GetClientRect(d, &r);
    *w = r.right, *h = r.bottom;
    Canvas k(r.right, r.bottom);
    const bool drawn = os::dialog::PrintDialog(d, k.dc);
    return WritePpm(k.dc, r.right, r.bottom, path) && drawn;
}

}  // namespace dlgtest
