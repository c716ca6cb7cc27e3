// The pixel format request, palette-based formats and the rendering context of the window.
#include <stdlib.h>

#include "os/activex.h"
#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/window.h"
#include "os/gl.h"
#include "view_fixture.h"
#include "view_gl.h"

// Mesa keeps state of its own until the process ends; the leak checker leaves it alone.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\nleak:libgallium\n"; }

namespace viewtest {

namespace {

// Describes a double-buffered window format for the tests to offer in place of real ones. Callers
// vary only the colour depth, the extra flags and the depth buffer.
os::gl::PixelFormatDescriptor Format(uint8_t colourBits, uint32_t extraFlags, uint8_t depth = 16) {
    os::gl::PixelFormatDescriptor f{};
    f.size = 40;
    f.version = 1;
    f.flags = os::gl::PFD_DRAW_TO_WINDOW | os::gl::PFD_SUPPORT_OPENGL | os::gl::PFD_DOUBLEBUFFER | extraFlags;
    f.colorBits = colourBits;
    f.depthBits = depth;
    // Eight bits are split 3-3-2 with red lowest: bits 0 to 2 are red, 3 to 5 green, 6 and 7 blue.
    // Every other depth is given 8-8-8 with blue lowest.
    if (colourBits == 8) f.redBits = 3, f.redShift = 0, f.greenBits = 3, f.greenShift = 3, f.blueBits = 2, f.blueShift = 6;
    else f.redBits = f.greenBits = f.blueBits = 8, f.redShift = 16, f.greenShift = 8, f.blueShift = 0;
    return f;
}

// The requested pixel format outlives a single view, so it is reset before and after each test;
// otherwise a format obtained in one test would change what the next one asks for. The offered
// formats are withdrawn for the same reason.
class GlTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ResetViewPixelFormatForTests();
        dc_ = os::bitmap::CreateCompatibleDC(0);
    }
    void TearDown() override {
        os::bitmap::DeleteDC(dc_);
        os::gl::SetOfferedFormatsForTests(nullptr, 0);
        ResetViewPixelFormatForTests();
        ViewTest::TearDown();
    }
    os::gl::HDC dc_ = 0;
};

} // namespace

// A component is cut from the index by shift and width, then scaled to 0..255: 2 of at most 3
// gives 170, and 5 of at most 7 gives 182 after rounding down. A width of four bits is not
// supported and yields 0.
TEST_F(GlTest, RampsOfOneTwoAndThreeBits) {
    EXPECT_EQ(PaletteComponent(1, 1, 0), 255);
    EXPECT_EQ(PaletteComponent(2, 2, 0), 170);
    EXPECT_EQ(PaletteComponent(5 << 3, 3, 3), 182);
    EXPECT_EQ(PaletteComponent(0xFF, 4, 0), 0);
}

TEST_F(GlTest, HeadlessThereIsNoFormatAndNoContext) {
    // Told that the off-screen library is missing, os/gl offers nothing: the no-GL branch.
    os::gl::UseOffscreenRendering(true);
    os::gl::UseOffscreenRendering(false);
    os::gl::SetOfferedFormatsForTests(nullptr, 0);
    auto view = MakeView();
    // Preparing a context without any format must return quietly and leave the context handle at
    // 0.
    Control(view)->PrepareViewGLContext(dc_);
    EXPECT_EQ(Control(view)->GlContext(), 0u);
    EXPECT_EQ(ChooseViewPixelFormat(dc_), 0);
}

TEST_F(GlTest, AWideScreenFormatBuildsNoPalette) {
    const auto f = Format(32, 0);
    os::gl::SetOfferedFormatsForTests(&f, 1);
    auto view = MakeView();
    Control(view)->PrepareViewGLContext(dc_);
    EXPECT_NE(Control(view)->GlContext(), 0u);
    // Preparation also leaves the new context current, so drawing can follow without another
    // MakeCurrent.
    EXPECT_EQ(os::gl::CurrentContext(), Control(view)->GlContext());
    EXPECT_EQ(Control(view)->GlPaletteHandle(), 0u);
}

TEST_F(GlTest, AnEightBitFormatGetsTheFixedColours) {
    const auto f = Format(8, os::gl::PFD_NEED_PALETTE);
    os::gl::SetOfferedFormatsForTests(&f, 1);
    auto view = MakeView();
    Control(view)->PrepareViewGLContext(dc_);
    const uint32_t palette = Control(view)->GlPaletteHandle();
    ASSERT_NE(palette, 0u);
    // With a count of 0 and no buffer the call copies nothing and returns the palette's size.
    ASSERT_EQ(os::bitmap::GetPaletteEntries(palette, 0, 0, nullptr), 256u);
    // Index 173 is 10101101 in binary, so the 3-3-2 ramp alone would give 182, 182, 170; the
    // expected 192, 192, 192 shows that a fixed colour replaced it. Index 1 has only the lowest
    // red bit set and keeps its ramp value, 255 / 7 = 36.
    struct Case {
        uint32_t index;
        uint8_t r, g, b;
    };
    // two of the fixed colours, and ramp entries beside them
    for (const Case& c : {Case{173, 192, 192, 192}, Case{236, 166, 202, 240}, Case{255, 255, 255, 255}, Case{1, 36, 0, 0}}) {
        SCOPED_TRACE(c.index);
        os::bitmap::PaletteEntry e;
        ASSERT_EQ(os::bitmap::GetPaletteEntries(palette, c.index, 1, &e), 1u);
        EXPECT_EQ(e.red, c.r);
        EXPECT_EQ(e.green, c.g);
        EXPECT_EQ(e.blue, c.b);
    }
}

TEST_F(GlTest, ASecondViewAsksForTheFormatTheFirstObtained) {
    const os::gl::PixelFormatDescriptor offered[2] = {Format(16, 0), Format(32, 0, 24)};
    os::gl::SetOfferedFormatsForTests(offered, 2);
    // Before any format is obtained the request asks for 24 colour bits.
    EXPECT_EQ(RequestedViewPixelFormat().colorBits, 24);
    ASSERT_EQ(ChooseViewPixelFormat(dc_), 1);
    // Format numbers start at 1, so 2 is the second entry offered, the 32-bit one. The 1 returned
    // above is the success result, not the format number.
    EXPECT_EQ(os::gl::GetPixelFormat(dc_), 2);
    // The request now holds what was obtained, 32 colour bits and 24 depth bits, and the second
    // device context below is led to the same format.
    EXPECT_EQ(RequestedViewPixelFormat().colorBits, 32);
    EXPECT_EQ(RequestedViewPixelFormat().depthBits, 24);
    const os::gl::HDC other = os::bitmap::CreateCompatibleDC(0);
    ASSERT_EQ(ChooseViewPixelFormat(other), 1);
    EXPECT_EQ(os::gl::GetPixelFormat(other), 2);
    os::bitmap::DeleteDC(other);
}

} // namespace viewtest

namespace viewtest {
namespace {

using GlClearColor = void (*)(float, float, float, float);
using GlClear = void (*)(uint32_t);
using GlFinish = void (*)();

TEST_F(GlTest, WithMesasOffscreenRendererTheContextDrawsIntoTheViewWindow) {
    if (!os::gl::OffscreenRenderingAvailable()) GTEST_SKIP() << "Mesa's off-screen library is not installed";
    // Tells Mesa's llvmpipe to rasterise without worker threads; it is set before off-screen
    // rendering is switched on.
    setenv("LP_NUM_THREADS", "0", 1);
    ASSERT_TRUE(os::gl::UseOffscreenRendering(true));
    os::window::RegisterClass("ViewGlFrame", nullptr);
    os::window::HWND frame = os::window::CreateWindow("ViewGlFrame", "frame", 0, 0, os::window::Rect{0, 0, 200, 100}, true);
    {
        // The inner scope makes the container and then the view go away before their parent frame
        // is destroyed.
        auto view = MakeView();
        os::activex::Container box(frame);
        ASSERT_EQ(box.Add(view.get(), os::window::Rect{0, 0, 120, 80}), 0);
        os::window::HWND w = Control(view)->ControlWindow();
        os::gdi::HDC dc = os::gdi::GetDC(w);
        Control(view)->PrepareViewGLContext(dc);
        const uint32_t context = Control(view)->GlContext();
        ASSERT_NE(context, 0u);
        EXPECT_EQ(Control(view)->GlPaletteHandle(), 0u) << "a 32-bit format needs no palette";
        EXPECT_EQ(RequestedViewPixelFormat().colorBits, 32) << "the next view asks for the format obtained";
        EXPECT_EQ(os::gl::CurrentContext(), context);
        auto clearColor = reinterpret_cast<GlClearColor>(os::gl::GetProcAddress("glClearColor"));
        auto clear = reinterpret_cast<GlClear>(os::gl::GetProcAddress("glClear"));
        auto finish = reinterpret_cast<GlFinish>(os::gl::GetProcAddress("glFinish"));
        ASSERT_TRUE(clearColor && clear && finish);
        clearColor(0, 0, 1, 1);
        // 0x4000 is GL_COLOR_BUFFER_BIT.
        clear(0x4000);
        // glFinish returns only when the clear is complete, so the pixels read next are final.
        finish();
        // A GDI colour holds blue in its high byte, 0x00BBGGRR, so pure blue reads as 0xFF0000;
        // the mask drops the unused top byte.
        EXPECT_EQ(os::gdi::GetPixel(dc, 5, 5) & 0xFFFFFF, 0xFF0000u) << "blue on the view's own surface";
        // The control is 120 by 80, which makes this its last pixel: the clear covered the whole
        // area.
        EXPECT_EQ(os::gdi::GetPixel(dc, 119, 79) & 0xFFFFFF, 0xFF0000u);
        // The context is detached from the device context before that is released.
        os::gl::MakeCurrent(0, 0);
        os::gdi::ReleaseDC(w, dc);
    }
    os::window::DestroyWindow(frame);
    os::window::PumpMessages();
}

} // namespace
} // namespace viewtest
