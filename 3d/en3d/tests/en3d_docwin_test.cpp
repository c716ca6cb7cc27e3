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
    OBJ_Object* docwin = doc.docwin;
    OBJ_Object* layer = doc.layer;
    OBJ_Object* page = doc.page;
    // Painted as the host paints before it writes its PNG.
    os::window::UpdateWindow(h);
    os::window::PumpMessages();
    os::gdi::SurfaceView surface;
    ASSERT_TRUE(os::gdi::GetWindowSurface(h, &surface));

    auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP));
    auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS));
    ASSERT_NE(map, nullptr);
    ASSERT_NE(dsp, nullptr);
    std::vector<std::vector<uint8_t>> pictures;
    int32_t viewports = 0;
    for (EEL_OBJECT* m = doc.edit->root->u.group.first; m; m = m->next) {
        if (EGF_GetObjectClass(m) != EEL_CLASS_VIEWPORT) continue;
        SCOPED_TRACE("viewport " + std::to_string(viewports));
        ++viewports;
        E3D_ElementGeometry g{};
        ASSERT_EQ(egfvport_ViewGeometry(layer, m, map, dsp, &g), 0);
        ASSERT_GT(g.width, 200);
        ASSERT_GT(g.height, 150);
        E3D_OffscreenFrame off{};
        eel3ddrw_KeepOffscreenForTests(1);
        ASSERT_NE(egf3dvp_RenderOffscreen(docwin, layer, m, 0, dsp, g.box, g.width, g.height, &off), nullptr);
        eel3dutl_FreeOffscreen(&off);
        int32_t fw = 0, fh = 0;
        const uint8_t* frame = eel3ddrw_KeptOffscreen(&fw, &fh);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(fw, g.width);
        ASSERT_EQ(fh, g.height);
        const size_t stride = (size_t(fw) * 3 + 3) & ~size_t(3);
        const int32_t x0 = std::min(g.visible[0], g.visible[1]), y0 = std::min(g.visible[2], g.visible[3]);
        // The element's outline may be drawn over its edge: the inside is compared.
        int32_t differ = 0, lit = 0;
        for (int32_t y = 2; y < fh - 2; ++y)
            for (int32_t x = 2; x < fw - 2; ++x) {
                uint8_t p[3];
                vxhost::SurfaceRgb(surface, x0 + x, y0 + y, p);
                const uint8_t* q = frame + size_t(fh - 1 - y) * stride + size_t(x) * 3;
                differ += !(p[0] == q[2] && p[1] == q[1] && p[2] == q[0]);
                lit += !(q[0] == 255 && q[1] == 255 && q[2] == 255);
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(lit, 5000) << "the shaded solids show";
        pictures.emplace_back(frame, frame + stride * size_t(fh));
        if (pictures.size() > 1) EXPECT_NE(pictures.back(), pictures.front()) << "another standard view";
    }
    EXPECT_EQ(viewports, 4);
    eel3ddrw_KeepOffscreenForTests(0);
    doc.Close();
    eel3ddrw_ResetForTests();
}

}  // namespace
