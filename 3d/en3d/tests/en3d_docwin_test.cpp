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
#include "scene_build.h"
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
    // The document made in memory: a page and its 3D layer.
    OBJ_Object* page = DOC_CreatePage("model", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("model", nullptr, DOC_LOADED, 0, 8, 0);
    ASSERT_EQ(OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__), 0);
    ASSERT_NE(EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__), nullptr);
    EEL_EDTDESC* edit = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    ASSERT_NE(edit, nullptr);
    // A box, a sphere and a NURBS patch through the medium interface.
    E3D_Object* scene = nullptr;
    const double boxAt[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0}, sphereAt[9] = {3, 0, 0, 0, 0, 1, 1, 0, 0};
    const double knots[4] = {0, 0, 1, 1};
    const double ctrl[16] = {-4, -1, 0, 1, -2, -1, 0, 1, -4, 1, 2, 1, -2, 1, 1, 1};
    BuildLayerScene(layer, edit, scene, [&](E3D_Medium* t) {
        int32_t r = t->box(t, 2, 1.5, 1, 0x08 | 0x100, boxAt);
        if (r == 0) r = t->sphere(t, 1, sphereAt);
        if (r == 0) r = t->nurbsSurface(t, 4, 4, knots, knots, ctrl, 4, 8, 2, 2, 1);
        return r;
    });
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(e3d::GetViewEntry(layer, 4, 0, 0), 0);
    // The layer's extent, as a reader gives a drawing's: the window fits it.
    MPL_Rect extent{};
    ASSERT_EQ(EEL_GetElementMer(reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0)), &extent), 0);
    ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&extent));
    // The page shown as its sheet of viewports, as a reader leaves a layer with 2D elements.
    ISL_SetViewProperty(nullptr, page, DOC_VIEW_3D_MODE, 0);
    std::string error;
    const os::Handle h = vxhost::ShowDocumentTree(0, page, "model", kW, kH, &error);
    ASSERT_NE(h, 0u) << error;
    COM_GUI probe;
    COM_InitGUI(&probe);
    probe.hwnd = h;
    OBJ_Object* docwin = COM_GetDocWinObject(&probe);
    ASSERT_NE(docwin, nullptr);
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
    for (EEL_OBJECT* m = edit->root->u.group.first; m; m = m->next) {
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
    e3d::Destroy(scene);
    edit->root3D = nullptr;
    os::window::DestroyWindow(h);
    os::window::PumpMessages();
    eel3ddrw_ResetForTests();
}

}  // namespace
