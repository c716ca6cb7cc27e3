// The test document in a stand-alone document window of the host, painted at 1280 x 1024 as
// vxhost --png paints it (headless, off-screen rendering on): the four standard viewports of
// a new 3D layer, each the image path's off-screen picture of its element at its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "e3dobj.h"
#include "e3dview.h"
#include "eel3ddrw.h"
#include "host.h"
#include "medium.h"
#include "os/gdi.h"
#include "os/gl.h"
#include "os/window.h"
#include "test_document.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/egf_draw.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/viw.h"

namespace {

TEST(HostWindow, TheTestDocumentsFourViewportsAreTheirImagePathPictures) {
    if (!os::gl::OffscreenRenderingAvailable()) GTEST_SKIP() << "Mesa's off-screen library is not installed";
    ASSERT_TRUE(os::gl::UseOffscreenRendering(true));
    eel3ddrw_ResetForTests();
    // The client area the host gives a window of --size 1280x1024.
    constexpr int32_t kW = 1280, kH = 1024;
    TestDocument doc;
    ASSERT_TRUE(doc.Show("model", kW, kH));
    const os::Handle h = doc.window;
    // Painted as the host paints before it writes its PNG.
    os::window::UpdateWindow(h);
    os::window::PumpMessages();
    os::gdi::SurfaceView surface;
    ASSERT_TRUE(os::gdi::GetWindowSurface(h, &surface));

    std::vector<std::vector<uint8_t>> pictures;
    const std::vector<EEL_OBJECT*> viewports = doc.Viewports();
    EXPECT_EQ(viewports.size(), 4u);
    for (size_t i = 0; i < viewports.size(); ++i) {
        SCOPED_TRACE("viewport " + std::to_string(i));
        E3D_ElementGeometry g{};
        std::vector<uint8_t> picture;
        ASSERT_TRUE(doc.ViewportPicture(viewports[i], &g, &picture));
        ASSERT_GT(g.width, 200);
        ASSERT_GT(g.height, 150);
        int32_t lit = 0;
        const int32_t differ = TestDocument::InsideDiffers(g, picture, [&](int32_t x, int32_t y, uint8_t* p) {
            os::gdi::SurfaceRgb(surface, x, y, p);
        }, &lit);
        EXPECT_EQ(differ, 0);
        EXPECT_GT(lit, 5000) << "the shaded solids show";
        // The axis triad's unlit red, green and blue are the layer's frames', not an element's.
        int32_t triad = 0;
        for (size_t k = 0; k + 2 < picture.size(); k += 3) {
            const uint8_t b = picture[k], gr = picture[k + 1], rd = picture[k + 2];
            triad += (rd == 255 && gr == 0 && b == 0) || (rd == 0 && gr == 255 && b == 0) || (rd == 0 && gr == 0 && b == 255);
        }
        EXPECT_EQ(triad, 0);
        pictures.push_back(std::move(picture));
        if (pictures.size() > 1) EXPECT_NE(pictures.back(), pictures.front()) << "another standard view";
    }
    doc.Close();
    eel3ddrw_ResetForTests();
}

}  // namespace
