// The test document's window on a display (Xvfb) through the presenter: the screenshot of the
// window is its painted surface pixel for pixel, and each of the four standard viewports shows
// its solids, the ones GLU draws (the sphere, the NURBS patch) among them, though the
// presenter's toolkit holds the system's dispatching GL library.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display_script.h"
#include "e3dview.h"
#include "eel3ddrw.h"
#include "host.h"
#include "os/gdi.h"
#include "os/gl.h"
#include "os/present.h"
#include "os/window.h"
#include "test_document.h"
#include "vx/egf_draw.h"
#include "vx/isl.h"
#include "xvfb.h"

// Mesa keeps state of its own until the process ends; the leak checker leaves it alone.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\nleak:libgallium\n"; }

namespace {

namespace win = os::window;

constexpr int32_t kW = 1280, kH = 1024;

bool Dark(const uint8_t* rgb) { return rgb[0] < 128 && rgb[1] < 128 && rgb[2] < 128; }

struct Shown {
    std::string display, shot, id;
    win::HWND window = 0;
    int shotW = 0, shotH = 0;
    std::vector<uint8_t> shotRgb, surfaceRgb;
    int32_t surfaceW = 0, surfaceH = 0;
    int differ = -1;
    int looks = 0;
};

// The window's surface as rows of red, green and blue.
void ReadSurface(Shown& r) {
    os::gdi::SurfaceView s;
    if (!os::gdi::GetWindowSurface(r.window, &s)) return;
    r.surfaceW = s.width, r.surfaceH = s.height;
    r.surfaceRgb.assign(size_t(s.width) * size_t(s.height) * 3, 0);
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) os::gdi::SurfaceRgb(s, x, y, &r.surfaceRgb[(size_t(y) * size_t(s.width) + size_t(x)) * 3]);
}

// Pixels of the shot that differ from the surface; -1 when their sizes differ.
int Differ(const Shown& r) {
    if (r.shotW != r.surfaceW || r.shotH != r.surfaceH || r.shotRgb.size() != r.surfaceRgb.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < r.shotRgb.size(); i += 3)
        n += r.shotRgb[i] != r.surfaceRgb[i] || r.shotRgb[i + 1] != r.surfaceRgb[i + 1] || r.shotRgb[i + 2] != r.surfaceRgb[i + 2];
    return n;
}

TEST(En3dDisplay, TheTestDocumentsWindowShowsItsFourViewportsAsPainted) {
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import"})
        if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
    if (!os::gl::OffscreenRenderingAvailable()) GTEST_SKIP() << "Mesa's off-screen library is not installed";
    xvfb::Server x;
    if (!x.Start(1600, 1200)) GTEST_SKIP() << "no X server could be started";
    // A plain folder of its own for the shots: the engine keeps its own folders as they are.
    const std::string runtime = xvfb::UseDisplay(x, "vxen3d");
    ASSERT_TRUE(os::present::DisplayAvailable());
    ASSERT_TRUE(os::gl::UseOffscreenRendering(true));
    eel3ddrw_ResetForTests();
    TestDocument doc;
    ASSERT_TRUE(doc.Show("en3d display", kW, kH));
    Shown r;
    r.display = x.Display();
    r.shot = runtime + "/shot.ppm";
    r.window = doc.window;

    xvfb::Script s;
    s.pause = 20000;
    s.steps.push_back({[] {}, [&] {
                           r.id = xvfb::FindWindow(r.display, "en3d display", 100);
                           return !r.id.empty() || ++r.looks > 100;
                       }});
    // A shot taken before the display caught up with the window is taken again.
    s.steps.push_back({[&] { r.looks = 0; }, [&] {
                           if (r.id.empty()) return true;
                           if (xvfb::Exec(r.display, {"import", "-window", r.id, "-depth", "8", r.shot}) == 0 &&
                               xvfb::ReadPpm(r.shot, &r.shotW, &r.shotH, &r.shotRgb)) {
                               ReadSurface(r);
                               r.differ = Differ(r);
                           }
                           return r.differ == 0 || ++r.looks > 20;
                       }});
    s.steps.push_back({[&] { s.frame = r.window; }, [] { return true; }});
    ASSERT_EQ(os::present::Run([](intptr_t p) { return reinterpret_cast<xvfb::Script*>(p)->Turn(); }, intptr_t(&s)), 0);

    ASSERT_FALSE(r.id.empty()) << "the window never showed";
    EXPECT_EQ(r.shotW, kW);
    EXPECT_EQ(r.shotH, kH);
    EXPECT_EQ(r.differ, 0) << "pixels of the window's shot that differ from its surface";

    // Each viewport's inside on the shot is the image path's picture of its element, and
    // shows the shading of its solids. Without GLU's calls reaching Mesa only the box's faces
    // that our own calls draw show (6,284 dark pixels in one view, none in the others; about
    // 41,000 in all with the sphere and the patch).
    ASSERT_EQ(r.shotRgb.size(), size_t(kW) * kH * 3);
    const std::vector<EEL_OBJECT*> viewports = doc.Viewports();
    EXPECT_EQ(viewports.size(), 4u);
    int total = 0;
    for (EEL_OBJECT* m : viewports) {
        E3D_ElementGeometry g{};
        std::vector<uint8_t> picture;
        ASSERT_TRUE(doc.ViewportPicture(m, &g, &picture));
        int32_t lit = 0, dark = 0;
        auto shot = [&](int32_t x, int32_t y, uint8_t* p) {
            std::memcpy(p, &r.shotRgb[(size_t(y) * size_t(kW) + size_t(x)) * 3], 3);
            dark += Dark(p);
        };
        SCOPED_TRACE("the viewport at " + std::to_string(g.visible[0]) + ", " + std::to_string(g.visible[2]));
        EXPECT_EQ(TestDocument::InsideDiffers(g, picture, shot, &lit), 0);
        EXPECT_GT(dark, 5000);
        total += dark;
    }
    EXPECT_GT(total, 35000) << "the sphere and the NURBS patch show in every view";
    doc.Close();
    eel3ddrw_ResetForTests();
    std::filesystem::remove_all(runtime);
}

} // namespace
