// Mesa's off-screen contexts: none offered until switched on, then a format whose contexts
// draw into a window's own surface (GL's origin at its bottom-left corner) and are bound
// again after a resize.
#include <gtest/gtest.h>

#include <stdlib.h>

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
constexpr uint32_t kColourBuffer = 0x4000, kScissorTest = 0x0C11;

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
        return clearColor && clear && scissor && enable && disable && finish;
    }
    // The whole buffer red, then its first 16 x 8 pixels (GL's origin) green.
    void Draw() {
        disable(kScissorTest);
        clearColor(1, 0, 0, 1);
        clear(kColourBuffer);
        enable(kScissorTest);
        scissor(0, 0, 16, 8);
        clearColor(0, 1, 0, 1);
        clear(kColourBuffer);
        disable(kScissorTest);
        finish();
    }
};

// Blue, green, red of a 32-bit surface pixel.
std::vector<uint8_t> Pixel(const std::vector<uint8_t>& s, int32_t width, int32_t x, int32_t y) {
    const uint8_t* p = &s[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
}

TEST(GlOffscreen, ContextsDrawIntoTheWindowsSurfaceFromItsBottomLeftCorner) {
    if (!gl::OffscreenRenderingAvailable()) GTEST_SKIP() << "Mesa's off-screen library is not installed";
    // One thread of Mesa's rasteriser: nothing runs beside the test.
    setenv("LP_NUM_THREADS", "0", 1);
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
    EXPECT_EQ(Pixel(s, width, 0, 47), (std::vector<uint8_t>{0, 255, 0})) << "GL's origin is the bottom-left corner";
    EXPECT_EQ(Pixel(s, width, 15, 40), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(Pixel(s, width, 16, 47), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(Pixel(s, width, 0, 39), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(Pixel(s, width, 0, 0), (std::vector<uint8_t>{0, 0, 255}));
    os::gdi::ReleaseDC(w, dc);

    // A bigger window has new pixels: the next MakeCurrent binds them.
    win::SetWindowPos(w, 0, 0, 0, 100, 80, win::SWP_NOZORDER | win::SWP_NOMOVE);
    dc = os::gdi::GetDC(w);
    ASSERT_TRUE(gl::MakeCurrent(dc, context));
    calls.Draw();
    ASSERT_TRUE(os::gdi::GetSurfaceBits(dc, &s, &width, &height, &bits));
    ASSERT_EQ(width, 100);
    EXPECT_EQ(Pixel(s, width, 99, 0), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(Pixel(s, width, 0, 79), (std::vector<uint8_t>{0, 255, 0})) << "the new surface's bottom-left";

    EXPECT_TRUE(gl::MakeCurrent(dc, 0));
    EXPECT_TRUE(gl::DeleteContext(context));
    EXPECT_EQ(gl::GetProcAddress("glClear"), nullptr) << "no current context";
    os::gdi::ReleaseDC(w, dc);
    win::DestroyWindow(w);
    gl::SetOfferedFormatsForTests(nullptr, 0);
}

} // namespace
