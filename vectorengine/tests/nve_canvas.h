// The renderer's test canvas: a 32-bit bitmap in a memory context with a one-to-one map, and
// librsvg's rendering of the same drawing as SVG to compare it with.
#pragma once

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/com.h"

#include <cairo.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nvetest {

namespace gdi = os::gdi;

constexpr int kW = 200, kH = 120;

// Owns the context, the bitmap and the map. The member initialisers create them before the
// constructor body selects the bitmap, clears it and sets the map. The address of gui serves as
// the holder that the renderer reads its context from.
struct Canvas {
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bm = os::bitmap::CreateBitmap(kW, kH, 1, 32, nullptr);
    VXHANDLE old = 0;
    COM_GUI gui{};
    MPL_Map* map = MPL_AllocMap();
    SEL_DSP dsp{};
    explicit Canvas(int32_t rotation = 0, int32_t mirror = 0) {
        old = VXHANDLE(gdi::SelectObject(dc, bm));
        Clear();
        gui.dc = VXHANDLE(dc);
        MPL_SetMap(1.0, 1.0, rotation, mirror, map);
        dsp.renderWord1 = dsp.renderWord2 = 1;
        // The update rectangle is inclusive, so its last column is 199 and its last row 119.
        dsp.more[EGF_DSP_UPDATE_RIGHT] = kW - 1;
        dsp.more[EGF_DSP_UPDATE_BOTTOM] = kH - 1;
        dsp.more[EGF_DSP_SMOOTHING] = 1;
    }
    ~Canvas() {
        MPL_FreeMap(map);
        // The original bitmap goes back first, because GDI does not delete a bitmap that is still
        // selected into a context.
        gdi::SelectObject(dc, gdi::HGDIOBJ(old));
        gdi::DeleteObject(bm);
        gdi::DeleteDC(dc);
    }
    void Clear() { gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS); }
    // Pixels as 0xRRGGBB, top-down.
    std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint32_t c = gdi::GetPixel(dc, x, y);
                // GetPixel returns red in the low byte, so red and blue change places. Pixel x, y
                // ends up at index y * kW + x.
                out.push_back((c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF));
            }
        return out;
    }
};

// A pixel counts as covered when its channels average below 128. Grey 0x7F7F7F sums to 381 and
// counts, 0x808080 sums to 384 and does not; pure red counts, yellow does not.
inline std::vector<bool> Covered(const std::vector<uint32_t>& px) {
    std::vector<bool> m;
    for (uint32_t p : px) m.push_back(int((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) < 3 * 128);
    return m;
}
inline int Count(const std::vector<bool>& m) {
    int n = 0;
    for (bool b : m) n += b;
    return n;
}
// Shared pixels over pixels set in either mask: two masks of 100 pixels sharing 90 give 90 / 110,
// about 0.82. Two empty masks give 1.0, so a test must also check that something was drawn.
inline double Overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
    size_t both = 0, either = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either ? double(both) / double(either) : 1.0;
}

inline std::string TempDir() {
    const char* t = std::getenv("VX_TEST_TMP");
    // One folder per process: ctest runs the cases side by side.
    std::string dir = std::string(t ? t : "/tmp") + "/nve_svg_" + std::to_string(getpid());
    std::string cmd = "mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return dir;
}

// librsvg's rendering of an SVG body on white; pixel centres lie half a unit in.
inline std::vector<uint32_t> RenderSvg(const std::string& body) {
    std::string dir = TempDir();
    std::ostringstream svg;
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << kW << "' height='" << kH << "'>"
        << "<rect width='100%' height='100%' fill='white'/>" << body << "</svg>";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // rsvg-convert reads it.
    std::ofstream(dir + "/a.svg") << svg.str();
    std::string cmd = "rsvg-convert -o '" + dir + "/a.png' '" + dir + "/a.svg' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::vector<uint32_t> px;
    cairo_surface_t* s = cairo_image_surface_create_from_png((dir + "/a.png").c_str());
    // Cairo reports a failed load through the status of the surface and not through a null
    // pointer. The empty result would overlap perfectly with anything, so it is the failure
    // recorded here that fails the test.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        ADD_FAILURE() << "no PNG from rsvg-convert";
        cairo_surface_destroy(s);
        return px;
    }
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint32_t v;
            std::memcpy(&v, data + y * stride + 4 * x, 4);
            px.push_back(v & 0xFFFFFFu);
        }
    cairo_surface_destroy(s);
    // Removes the whole folder of the process, so a test must not keep files of its own in TempDir
    // across a call to RenderSvg.
    std::string clean = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(clean.c_str()), 0);
    return px;
}

// Goes through the map of the canvas, so the coordinates mean display pixels in a turned view too.
// Fractions are cut off.
inline EEL_POINT Work(const Canvas& c, double x, double y) {
    MPL_Point d{int32_t(x), int32_t(y)}, w{};
    MPL_PT_DISPtoXWORK(&d, &w, c.map);
    return w;
}

} // namespace nvetest
