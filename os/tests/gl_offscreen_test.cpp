// Mesa's off-screen contexts: none offered until switched on, then formats whose contexts
// draw into a window's own surface (GL's origin at its bottom-left corner, bound again after
// a resize, a double-buffered one at SwapBuffers), into DIB sections of 24 and 32 bits in
// either row order and into an 8-bit palette bitmap, without starting a thread.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os/gdi.h"
#include "os/gl.h"
#include "os/window.h"

// Mesa keeps state of its own until the process ends; the leak checker leaves it alone.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\nleak:libgallium\n"; }

namespace {

namespace gl = os::gl;
namespace win = os::window;

using ClearColor = void (*)(float, float, float, float);
using Clear = void (*)(uint32_t);
using Scissor = void (*)(int32_t, int32_t, int32_t, int32_t);
using Enable = void (*)(uint32_t);
using Finish = void (*)();
// The values of GL_COLOR_BUFFER_BIT and GL_SCISSOR_TEST, spelled out because no GL header is
// included here.
constexpr uint32_t kColourBuffer = 0x4000, kScissorTest = 0x0C11;

// The entry points are usable only after Load has returned true, and Load needs a current context:
// GetProcAddress answers null without one, as the first test checks. So MakeCurrent comes before
// Load, and Load before Draw.
struct Gl {
    ClearColor clearColor = nullptr;
    Clear clear = nullptr;
    Scissor scissor = nullptr;
    Enable enable = nullptr, disable = nullptr;
    Finish finish = nullptr;
    bool Load() {
        clearColor = reinterpret_cast<ClearColor>(gl::GetProcAddress("glClearColor"));
        clear = reinterpret_cast<Clear>(gl::GetProcAddress("glClear"));
        scissor = reinterpret_cast<Scissor>(gl::GetProcAddress("glScissor"));
        enable = reinterpret_cast<Enable>(gl::GetProcAddress("glEnable"));
        disable = reinterpret_cast<Enable>(gl::GetProcAddress("glDisable"));
        finish = reinterpret_cast<Finish>(gl::GetProcAddress("glFinish"));
        // One missing entry point fails the whole load, so Draw never has to test its pointers.
        return clearColor && clear && scissor && enable && disable && finish;
    }
    // The whole buffer red, then its first 16 x 8 pixels (GL's origin) green.
    void Draw() {
        // glClear obeys the scissor rectangle, so the test goes off first. Otherwise a rectangle
        // left on by a caller would confine the red to part of the buffer.
        disable(kScissorTest);
        clearColor(1, 0, 0, 1);
        clear(kColourBuffer);
        enable(kScissorTest);
        // GL counts rows upwards, so this covers columns 0 to 15 of the lowest eight rows. On a
        // surface 48 rows high whose row 0 is at the top, those are rows 40 to 47.
        scissor(0, 0, 16, 8);
        clearColor(0, 1, 0, 1);
        clear(kColourBuffer);
        disable(kScissorTest);
        // glFinish returns only when the drawing is complete, so callers may look at the pixels
        // straight after Draw.
        finish();
    }
};

// Blue, green, red of a 32-bit surface pixel.
std::vector<uint8_t> Pixel(const std::vector<uint8_t>& s, int32_t width, int32_t x, int32_t y) {
    // Rows are taken to be tightly packed, four bytes a pixel, with row 0 at the top. Pixel (15,
    // 40) of a 64-wide surface starts at byte (40 * 64 + 15) * 4 = 10300. Nothing checks the
    // range, so x and y must lie within the surface.
    const uint8_t* p = &s[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
}

TEST(GlOffscreen, ContextsDrawIntoTheWindowsSurfaceFromItsBottomLeftCorner) {
    if (!gl::OffscreenRenderingAvailable()) GTEST_SKIP() << "Mesa's off-screen library is not installed";
    // Clears what an earlier test may have left offered. The 0 expected from ChoosePixelFormat
    // below depends on it, and the same call at the end keeps this test's formats from the next
    // one.
    gl::SetOfferedFormatsForTests(nullptr, 0);
    win::RegisterClass("GlOffscreenProbe", nullptr);
    win::HWND w = win::CreateWindow("GlOffscreenProbe", "gl", 0, 0, win::Rect{0, 0, 64, 48}, true);
    ASSERT_NE(w, win::HWND{});
    os::gdi::HDC dc = os::gdi::GetDC(w);
    ASSERT_NE(dc, os::gdi::HDC{});
    gl::PixelFormatDescriptor request{};
    request.size = sizeof request, request.version = 1;
    request.flags = gl::PFD_DRAW_TO_WINDOW | gl::PFD_SUPPORT_OPENGL;
    request.colorBits = 24, request.depthBits = 16;
    EXPECT_EQ(gl::ChoosePixelFormat(dc, &request), 0) << "headless, no format until switched on";

    ASSERT_TRUE(gl::UseOffscreenRendering(true));
    const int format = gl::ChoosePixelFormat(dc, &request);
    ASSERT_GT(format, 0);
    gl::PixelFormatDescriptor f{};
    ASSERT_GE(gl::DescribePixelFormat(dc, format, sizeof f, &f), 1);
    // The request asked for 24 colour bits and the match has 32, so a chosen format need not equal
    // the request. SetPixelFormat is given the described format, not the request.
    EXPECT_EQ(f.colorBits, 32);
    EXPECT_EQ(f.depthBits, 16);
    EXPECT_FALSE(f.flags & gl::PFD_NEED_PALETTE);
    ASSERT_TRUE(gl::SetPixelFormat(dc, format, &f));
    const gl::HGLRC context = gl::CreateContext(dc);
    ASSERT_NE(context, gl::HGLRC{});
    ASSERT_TRUE(gl::MakeCurrent(dc, context));
    Gl calls;
    ASSERT_TRUE(calls.Load());
    calls.Draw();
    std::vector<uint8_t> s;
    int32_t width = 0, height = 0;
    uint32_t bits = 0;
    ASSERT_TRUE(os::gdi::GetSurfaceBits(dc, &s, &width, &height, &bits));
    ASSERT_EQ(bits, 32u);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    // Bytes are blue, green, red, so {0, 255, 0} is green and {0, 0, 255} is red. The points sit
    // on both sides of the green block's edges: (15, 40) is its top-right pixel, (16, 47) is one
    // column outside and (0, 39) one row outside. A flipped or shifted picture fails at least one
    // of them.
    EXPECT_EQ(Pixel(s, width, 0, 47), (std::vector<uint8_t>{0, 255, 0})) << "GL's origin is the bottom-left corner";
    EXPECT_EQ(Pixel(s, width, 15, 40), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(Pixel(s, width, 16, 47), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(Pixel(s, width, 0, 39), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(Pixel(s, width, 0, 0), (std::vector<uint8_t>{0, 0, 255}));
    os::gdi::ReleaseDC(w, dc);

    // A bigger window has new pixels: the next MakeCurrent binds them.
    win::SetWindowPos(w, 0, 0, 0, 100, 80, win::SWP_NOZORDER | win::SWP_NOMOVE);
    dc = os::gdi::GetDC(w);
    // The same context and the entry points already loaded are used again; only the surface behind
    // them has changed.
    ASSERT_TRUE(gl::MakeCurrent(dc, context));
    calls.Draw();
    ASSERT_TRUE(os::gdi::GetSurfaceBits(dc, &s, &width, &height, &bits));
    ASSERT_EQ(width, 100);
    // Column 99 does not exist in the old 64-wide surface, so red here shows that GL draws at the
    // new size.
    EXPECT_EQ(Pixel(s, width, 99, 0), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(Pixel(s, width, 0, 79), (std::vector<uint8_t>{0, 255, 0})) << "the new surface's bottom-left";

    // The context is released while its DC is still held, then deleted, and only then do the DC
    // and the window go.
    EXPECT_TRUE(gl::MakeCurrent(dc, 0));
    EXPECT_TRUE(gl::DeleteContext(context));
    EXPECT_EQ(gl::GetProcAddress("glClear"), nullptr) << "no current context";
    os::gdi::ReleaseDC(w, dc);
    win::DestroyWindow(w);
    gl::SetOfferedFormatsForTests(nullptr, 0);
}

// Linux lists one directory per thread of the process under /proc/self/task. Names starting with a
// dot are skipped, which leaves out "." and "..". The calling thread is counted, so 0 means the
// directory could not be opened.
int Threads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

using ReadPixels = void (*)(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*);
using PixelStorei = void (*)(uint32_t, int32_t);
using Begin = void (*)(uint32_t);
using Vertex2f = void (*)(float, float);
using Color3f = void (*)(float, float, float);
// The two BGR read formats give bytes in the order a DIB stores them, so a glReadPixels buffer can
// be compared with GetDIBits output byte for byte.
constexpr uint32_t kBgr = 0x80E0, kBgraRead = 0x80E1, kUnsignedByte = 0x1401, kPackAlignment = 0x0D05, kTriangles = 4;

// A memory context holding a DIB section of each bitmap format and row order: what GL draws
// reads back through GetDIBits as glReadPixels gives it, and Mesa starts no thread.
TEST(GlOffscreen, DibSectionContextsShowWhatGlDrew) {
    if (!gl::OffscreenRenderingAvailable()) GTEST_SKIP() << "Mesa's off-screen library is not installed";
    gl::SetOfferedFormatsForTests(nullptr, 0);
    // The baseline is taken after the availability check, which loads the library, and before a
    // context exists. A thread started by creating contexts or drawing, and still alive after the
    // loop, would raise the later count.
    const int threads = Threads();
    ASSERT_TRUE(gl::UseOffscreenRendering(true));
    struct Case {
        uint16_t bits;
        int32_t width, height;   // a negative height: top-down
    } cases[] = {{24, 61, 37}, {24, 64, -40}, {32, 61, 37}, {32, 50, -33}, {24, 60, 20}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.bits << " bits " << k.width << " x " << k.height);
        const os::gdi::HDC dc = os::bitmap::CreateCompatibleDC(0);
        os::bitmap::BitmapInfoHeader h;
        h.width = k.width, h.height = k.height, h.bitCount = k.bits;
        void* bits = nullptr;
        const os::bitmap::HBITMAP dib = os::bitmap::CreateDIBSection(dc, &h, nullptr, 0, &bits);
        ASSERT_NE(dib, os::bitmap::HBITMAP{});
        // The bitmap has to be in the DC before a format is set, because formats are judged
        // against it: the one for the other depth is refused below. The displaced object is kept
        // so that it can be put back at the end.
        const os::Handle old = os::bitmap::SelectObject(dc, dib);
        gl::PixelFormatDescriptor request{};
        request.size = sizeof request, request.version = 1;
        request.flags = gl::PFD_DRAW_TO_BITMAP | gl::PFD_SUPPORT_GDI | gl::PFD_SUPPORT_OPENGL;
        request.colorBits = uint8_t(k.bits), request.depthBits = 32;
        const int format = gl::ChoosePixelFormat(dc, &request);
        ASSERT_GT(format, 0);
        gl::PixelFormatDescriptor f{};
        gl::DescribePixelFormat(dc, format, sizeof f, &f);
        EXPECT_EQ(f.colorBits, k.bits);
        EXPECT_TRUE(f.flags & gl::PFD_GENERIC_FORMAT);
        // The other depth's format does not fit the bitmap.
        const int other = format == 3 ? 4 : 3;
        // The refused call comes before the accepted one, so the GetPixelFormat check below also
        // shows that the refusal left no format of its own behind.
        EXPECT_FALSE(gl::SetPixelFormat(dc, other, nullptr));
        ASSERT_TRUE(gl::SetPixelFormat(dc, format, &f));
        EXPECT_EQ(gl::GetPixelFormat(dc), format);
        const gl::HGLRC context = gl::CreateContext(dc);
        ASSERT_NE(context, gl::HGLRC{});
        ASSERT_TRUE(gl::MakeCurrent(dc, context));
        Gl calls;
        ASSERT_TRUE(calls.Load());
        auto read = reinterpret_cast<ReadPixels>(gl::GetProcAddress("glReadPixels"));
        auto store = reinterpret_cast<PixelStorei>(gl::GetProcAddress("glPixelStorei"));
        auto begin = reinterpret_cast<Begin>(gl::GetProcAddress("glBegin"));
        auto end = reinterpret_cast<Finish>(gl::GetProcAddress("glEnd"));
        auto vertex = reinterpret_cast<Vertex2f>(gl::GetProcAddress("glVertex2f"));
        auto colour = reinterpret_cast<Color3f>(gl::GetProcAddress("glColor3f"));
        auto flush = reinterpret_cast<Finish>(gl::GetProcAddress("glFlush"));
        ASSERT_TRUE(read && store && begin && end && vertex && colour && flush);
        calls.Draw();
        // As bytes this is red 51, green 102, blue 255, which cannot be mistaken for the pure
        // green counted below.
        colour(0.2f, 0.4f, 1.0f);
        begin(kTriangles);
        // With GL's default matrices, coordinates from -1 to 1 span the viewport. The lowest
        // vertex, y = 0.2, lies at 0.6 of the height, which is 12 rows up even in the 20-row case,
        // and no vertex is left of the middle. The triangle therefore stays clear of the 16 x 8
        // green corner, while its slanted edges reveal shifted rows or columns.
        vertex(0.0f, 0.2f), vertex(0.9f, 0.3f), vertex(0.5f, 0.95f);
        end();
        flush();
        const int32_t height = k.height < 0 ? -k.height : k.height;
        const uint32_t pixel = k.bits / 8;
        // DIB rows are padded to a multiple of four bytes. At 24 bits, 61 pixels take 183 bytes
        // and (183 + 3) / 4 * 4 gives 184; 64 pixels take 192 and need no padding.
        const size_t row = (size_t(k.width) * pixel + 3) / 4 * 4;
        // The vector named gl does not hide the namespace: a name in front of :: is looked up
        // among namespaces and types only, so gl::MakeCurrent below still compiles.
        std::vector<uint8_t> gl(row * size_t(height)), gdi(row * size_t(height));
        // Makes glReadPixels pad its rows to four bytes as well, so that one row length serves
        // both buffers.
        store(kPackAlignment, 4);
        read(0, 0, k.width, height, pixel == 3 ? kBgr : kBgraRead, kUnsignedByte, gl.data());
        os::bitmap::BitmapInfoHeader out;
        // The height is positive even for a top-down section, which asks GetDIBits for the bottom
        // row first. glReadPixels also starts at the bottom, so row y means the same line in both
        // buffers.
        out.width = k.width, out.height = height, out.bitCount = k.bits;
        ASSERT_EQ(os::bitmap::GetDIBits(dc, dib, 0, uint32_t(height), gdi.data(), &out, nullptr, 0), height);
        size_t differ = 0, green = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < k.width; ++x) {
                const uint8_t* a = &gl[size_t(y) * row + size_t(x) * pixel];
                const uint8_t* b = &gdi[size_t(y) * row + size_t(x) * pixel];
                // Three bytes are compared even at 32 bits: the fourth holds no colour and may
                // differ between the two sources.
                differ += std::memcmp(a, b, 3) != 0;
                green += a[0] == 0 && a[1] == 255 && a[2] == 0;
            }
        EXPECT_EQ(differ, 0u);
        // Two blank buffers would also agree with each other, so this count proves that the
        // expected drawing is really there.
        EXPECT_EQ(green, 16u * 8u) << "the scissored corner, GL's bottom-left, not under the triangle";
        EXPECT_TRUE(gl::MakeCurrent(dc, 0));
        EXPECT_TRUE(gl::DeleteContext(context));
        // GDI does not delete a bitmap that is still selected into a DC, so the old object goes
        // back first. By then the context that drew into the bitmap is gone.
        os::bitmap::SelectObject(dc, old);
        os::bitmap::DeleteObject(dib);
        os::bitmap::DeleteDC(dc);
    }
    EXPECT_EQ(Threads(), threads) << "Mesa renders on the calling thread";
    gl::SetOfferedFormatsForTests(nullptr, 0);
}

// The double-buffered window format shows its drawing at SwapBuffers only.
TEST(GlOffscreen, ADoubleBufferedWindowShowsItsDrawingAtSwapBuffers) {
    if (!gl::OffscreenRenderingAvailable()) GTEST_SKIP() << "Mesa's off-screen library is not installed";
    gl::SetOfferedFormatsForTests(nullptr, 0);
    ASSERT_TRUE(gl::UseOffscreenRendering(true));
    win::RegisterClass("GlDoubleProbe", nullptr);
    win::HWND w = win::CreateWindow("GlDoubleProbe", "gl", 0, 0, win::Rect{0, 0, 40, 30}, true);
    os::gdi::HDC dc = os::gdi::GetDC(w);
    // Formats are numbered from 1, which leaves 0 free to mean that none was found.
    int format = 0;
    gl::PixelFormatDescriptor f{};
    for (int i = 1; gl::DescribePixelFormat(dc, i, sizeof f, &f) && !format; ++i)
        if (f.flags & gl::PFD_DOUBLEBUFFER) format = i;
    ASSERT_GT(format, 0);
    ASSERT_TRUE(gl::SetPixelFormat(dc, format, &f));
    const gl::HGLRC context = gl::CreateContext(dc);
    ASSERT_TRUE(gl::MakeCurrent(dc, context));
    Gl calls;
    ASSERT_TRUE(calls.Load());
    std::vector<uint8_t> s;
    int32_t width = 0, height = 0;
    uint32_t bits = 0;
    ASSERT_TRUE(os::gdi::GetSurfaceBits(dc, &s, &width, &height, &bits));
    // The window's content before drawing is recorded rather than assumed. The point is the
    // bottom-left pixel of a 30-row surface, which Draw paints green.
    const std::vector<uint8_t> before = Pixel(s, width, 0, 29);
    calls.Draw();
    ASSERT_TRUE(os::gdi::GetSurfaceBits(dc, &s, &width, &height, &bits));
    // Draw ends with glFinish, so an unchanged pixel cannot be explained by commands still waiting
    // to run.
    EXPECT_EQ(Pixel(s, width, 0, 29), before) << "drawn into the back buffer";
    EXPECT_TRUE(gl::SwapBuffers(dc));
    ASSERT_TRUE(os::gdi::GetSurfaceBits(dc, &s, &width, &height, &bits));
    EXPECT_EQ(Pixel(s, width, 0, 29), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(Pixel(s, width, 39, 0), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_TRUE(gl::MakeCurrent(dc, 0));
    EXPECT_FALSE(gl::SwapBuffers(dc)) << "no current context";
    EXPECT_TRUE(gl::DeleteContext(context));
    os::gdi::ReleaseDC(w, dc);
    win::DestroyWindow(w);
    gl::SetOfferedFormatsForTests(nullptr, 0);
}

// The palette format on an 8-bit DIB section: chosen by trying formats in turn, its 3-3-2
// palette given to the bitmap, the pixels the palette's nearest indexes.
TEST(GlOffscreen, APaletteBitmapTakesThePaletteFormatAndItsIndexes) {
    if (!gl::OffscreenRenderingAvailable()) GTEST_SKIP() << "Mesa's off-screen library is not installed";
    gl::SetOfferedFormatsForTests(nullptr, 0);
    ASSERT_TRUE(gl::UseOffscreenRendering(true));
    const os::gdi::HDC dc = os::bitmap::CreateCompatibleDC(0);
    os::bitmap::BitmapInfoHeader h;
    h.width = 30, h.height = 20, h.bitCount = 8;
    void* bits = nullptr;
    const os::bitmap::HBITMAP dib = os::bitmap::CreateDIBSection(dc, &h, nullptr, 0, &bits);
    const os::Handle old = os::bitmap::SelectObject(dc, dib);
    gl::PixelFormatDescriptor request{};
    request.size = sizeof request, request.version = 1;
    request.flags = gl::PFD_DRAW_TO_BITMAP | gl::PFD_SUPPORT_GDI | gl::PFD_SUPPORT_OPENGL;
    request.colorBits = 8, request.depthBits = 32;
    int format = gl::ChoosePixelFormat(dc, &request);
    // The chosen format is tried first. If it is refused, the numbers from 1 to 99 are tried until
    // one is accepted, with the work done in the loop condition. A result of 100 means that none
    // was, and the assertion below catches it.
    if (!gl::SetPixelFormat(dc, format, &request))
        for (format = 1; format < 100 && !gl::SetPixelFormat(dc, format, &request); ++format) {
        }
    ASSERT_LT(format, 100);
    gl::PixelFormatDescriptor f{};
    ASSERT_GT(gl::DescribePixelFormat(dc, format, sizeof f, &f), 0);
    EXPECT_TRUE(f.flags & gl::PFD_NEED_PALETTE);
    EXPECT_EQ(f.colorBits, 8);
    os::bitmap::PaletteEntry palette[256];
    ASSERT_EQ(gl::FormatPalette(f, palette), 256u);
    // Red sits in bits 0 to 2 of an index, green in bits 3 to 5 and blue in the top two. Index 56
    // is binary 00111000, full green alone, and index 7 is full red. Index 3 would be a red of
    // about 109 by that rule, so 128 shows that a system colour has replaced it.
    EXPECT_EQ(palette[56].green, 255);
    EXPECT_EQ(palette[3].red, 128) << "a fixed system colour";
    os::bitmap::RGBQuad table[256];
    // The members are copied by name because the two types order them differently: RGBQuad starts
    // with blue, PaletteEntry with red.
    for (int i = 0; i < 256; ++i) table[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
    EXPECT_EQ(os::bitmap::SetDIBColorTable(dc, 0, 300, table), 256u) << "cut to the table";
    const gl::HGLRC context = gl::CreateContext(dc);
    ASSERT_TRUE(gl::MakeCurrent(dc, context));
    Gl calls;
    ASSERT_TRUE(calls.Load());
    calls.Draw();
    // A row of 30 one-byte pixels is padded to 32 bytes, so pixel x of row y is at y * 32 + x,
    // with row 0 at the bottom.
    std::vector<uint8_t> index(32 * 20);
    os::bitmap::BitmapInfoHeader out;
    out.width = 30, out.height = 20, out.bitCount = 8;
    os::bitmap::RGBQuad colours[256];
    ASSERT_EQ(os::bitmap::GetDIBits(dc, dib, 0, 20, index.data(), &out, colours, 0), 20);
    EXPECT_EQ(index[0], 56) << "green at GL's origin, the bottom row";
    EXPECT_EQ(index[15], 56);
    EXPECT_EQ(index[16], 7) << "red beside it";
    // The first pixel of the ninth row from the bottom, just above the eight green rows.
    EXPECT_EQ(index[8 * 32], 7);
    // The colours come back from the bitmap's own table, so the indexes are shown to mean green
    // and red there too, not only in the format's palette.
    EXPECT_EQ(colours[56].green, 255);
    EXPECT_EQ(colours[7].red, 255);
    EXPECT_TRUE(gl::MakeCurrent(dc, 0));
    EXPECT_TRUE(gl::DeleteContext(context));
    os::bitmap::SelectObject(dc, old);
    os::bitmap::DeleteObject(dib);
    os::bitmap::DeleteDC(dc);
    gl::SetOfferedFormatsForTests(nullptr, 0);
}

// A sphere of radius 0.6 in GL's default view on a 64 x 64 bitmap, drawn through GLU: 0 when
// it fills its 24-sided silhouette along the axis, 12 sin 15 deg r^2 (1,145 pixels), on white.
int DrawAGluSphere() {
    gl::SetOfferedFormatsForTests(nullptr, 0);
    gl::UseOffscreenRendering(true);
    const os::gdi::HDC dc = os::bitmap::CreateCompatibleDC(0);
    os::bitmap::BitmapInfoHeader h;
    h.width = 64, h.height = 64, h.bitCount = 32;
    void* bits = nullptr;
    const os::bitmap::HBITMAP dib = os::bitmap::CreateDIBSection(dc, &h, nullptr, 0, &bits);
    os::bitmap::SelectObject(dc, dib);
    gl::PixelFormatDescriptor request{};
    request.size = sizeof request, request.version = 1;
    request.flags = gl::PFD_DRAW_TO_BITMAP | gl::PFD_SUPPORT_GDI | gl::PFD_SUPPORT_OPENGL;
    request.colorBits = 32, request.depthBits = 32;
    const int format = gl::ChoosePixelFormat(dc, &request);
    // Each kind of failure has its own result, since a child process reports nothing but its exit
    // code: 2 for the bitmap or format, 3 for the context, 4 for an entry point and 1 for a wrong
    // picture.
    if (!dib || !bits || format <= 0 || !gl::SetPixelFormat(dc, format, nullptr)) return 2;
    const gl::HGLRC context = gl::CreateContext(dc);
    if (!context || !gl::MakeCurrent(dc, context)) return 3;
    Gl calls;
    auto colour = reinterpret_cast<Color3f>(gl::GetProcAddress("glColor3f"));
    auto newQuadric = reinterpret_cast<void* (*)()>(gl::GetProcAddress("gluNewQuadric"));
    auto sphere = reinterpret_cast<void (*)(void*, double, int, int)>(gl::GetProcAddress("gluSphere"));
    auto deleteQuadric = reinterpret_cast<void (*)(void*)>(gl::GetProcAddress("gluDeleteQuadric"));
    if (!calls.Load() || !colour || !newQuadric || !sphere || !deleteQuadric) return 4;
    calls.disable(kScissorTest);
    calls.clearColor(1, 1, 1, 1);
    // Clearing colour is enough: depth testing is off in a new context, so old depth values cannot
    // hide the sphere.
    calls.clear(kColourBuffer);
    colour(0, 0, 0);
    void* quadric = newQuadric();
    sphere(quadric, 0.6, 24, 12);
    deleteQuadric(quadric);
    calls.finish();
    size_t dark = 0, white = 0;
    const auto* p = static_cast<const uint8_t*>(bits);
    // The section's memory is read directly. Rows of 64 four-byte pixels have no padding, so pixel
    // i starts at byte 4 * i, and row order does not matter to a count.
    for (size_t i = 0; i < 64 * 64; ++i) {
        dark += p[4 * i] < 64 && p[4 * i + 1] < 64 && p[4 * i + 2] < 64;
        white += p[4 * i] == 255 && p[4 * i + 1] == 255 && p[4 * i + 2] == 255;
    }
    // A death test captures its child's stderr and shows it on failure, so the counts remain
    // visible there.
    std::fprintf(stderr, "dark %zu white %zu\n", dark, white);
    gl::MakeCurrent(dc, 0);
    gl::DeleteContext(context);
    // The radius is 0.6 * 32 = 19.2 pixels, and 12 * 0.2588 * 19.2 * 19.2 is about 1,145. The
    // limits leave some 35 pixels either way for rounding at the edge. The sum must reach 4,096,
    // so a pixel of any in-between colour fails the picture.
    return dark > 1110 && dark < 1180 && dark + white == 64 * 64 ? 0 : 1;
}

TEST(GlOffscreen, GluDrawsAfterLoadingAlone) {
    if (!gl::OffscreenRenderingAvailable()) GTEST_SKIP() << "Mesa's off-screen library is not installed";
    EXPECT_EQ(DrawAGluSphere(), 0);
    // DrawAGluSphere leaves Mesa's formats switched on, so they are cleared here.
    gl::SetOfferedFormatsForTests(nullptr, 0);
}

// A display toolkit loads the system's dispatching GL library at start, ahead of Mesa: GLU's
// GL calls must still reach the context Mesa made current. The loading order is once a
// process, so the case runs in a fresh one.
TEST(GlOffscreen, GluDrawsIntoMesasContextWhenTheDispatchingLibraryCameFirst) {
    // In this style the child starts the test program afresh and runs this test from its top,
    // instead of continuing a copy of the parent with its libraries already loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This has to come before the availability check, which loads Mesa; swapping the two would
    // lose the order under test. RTLD_GLOBAL offers the library's GL symbols to libraries loaded
    // later, which is how GLU's calls could end up in the wrong place.
    if (!dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_GLOBAL)) GTEST_SKIP() << "no dispatching GL library";
    if (!gl::OffscreenRenderingAvailable()) GTEST_SKIP() << "Mesa's off-screen library is not installed";
    // The function's result becomes the child's exit code, and the empty pattern accepts whatever
    // is written to stderr.
    EXPECT_EXIT(std::exit(DrawAGluSphere()), testing::ExitedWithCode(0), "");
}

// A program that offers Mesa's formats when asked loads no GL library until a format is
// chosen; then Mesa's formats are there. The loading is once a process: a fresh one.
TEST(GlOffscreen, FormatsOfferedWhenAskedLoadTheLibraryAtTheFirstChoice) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The check loads the library, so only the parent makes it.
    if (!testing::internal::InDeathTestChild() && !gl::OffscreenRenderingAvailable())
        GTEST_SKIP() << "Mesa's off-screen library is not installed";
    auto run = [] {
        // RTLD_NOLOAD only asks whether the library is already in the process, so the question
        // does not itself load it.
        auto loaded = [] { return dlopen("libOSMesa.so.8", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
        gl::SetOfferedFormatsForTests(nullptr, 0);
        gl::UseOffscreenRenderingWhenAsked();
        // The library must be absent after the request to offer formats (3) and again after a DC
        // is made (4). Only ChoosePixelFormat may bring it in.
        if (loaded()) return 3;
        os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
        if (!dc || loaded()) return 4;
        gl::PixelFormatDescriptor request{};
        request.size = sizeof request, request.version = 1;
        request.flags = gl::PFD_DRAW_TO_BITMAP | gl::PFD_SUPPORT_OPENGL;
        request.colorBits = 32, request.depthBits = 16;
        const int format = gl::ChoosePixelFormat(dc, &request);
        gl::PixelFormatDescriptor f{};
        // DescribePixelFormat returns the number of formats on success, so equality shows that
        // exactly Mesa's set is offered. Code 6 then means that formats were listed without the
        // library being loaded.
        if (format <= 0 || gl::DescribePixelFormat(dc, format, sizeof f, &f) != gl::kMesaFormats) return 5;
        return loaded() ? 0 : 6;
    };
    EXPECT_EXIT(std::exit(run()), testing::ExitedWithCode(0), "");
}

} // namespace
