// The tests' 3D document: a page whose 3D layer holds a box, a sphere and a NURBS patch built
// through the medium interface, laid out by selector 4 as the four standard viewports and
// shown in a stand-alone document window of the host.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e3dview.h"
#include "eel3ddrw.h"
#include "host.h"
#include "medium.h"
#include "scene_build.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/egf_draw.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

struct TestDocument {
    OBJ_Object* page = nullptr;
    OBJ_Object* layer = nullptr;
    EEL_EDTDESC* edit = nullptr;
    E3D_Object* scene = nullptr;
    os::Handle window = 0;
    OBJ_Object* docwin = nullptr;

    // Made and shown in a window of width x height titled `title`; false (with a failure
    // recorded) when any step fails.
    bool Show(const char* title, int32_t width, int32_t height) {
        page = DOC_CreatePage("model", nullptr, DOC_LOADED, 0);
        layer = DOC_CreateLayer("model", nullptr, DOC_LOADED, 0, 8, 0);
        EXPECT_EQ(OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__), 0);
        EXPECT_NE(EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__), nullptr);
        edit = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        if (!edit) return false;
        const double boxAt[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0}, sphereAt[9] = {3, 0, 0, 0, 0, 1, 1, 0, 0};
        const double knots[4] = {0, 0, 1, 1};
        const double ctrl[16] = {-4, -1, 0, 1, -2, -1, 0, 1, -4, 1, 2, 1, -2, 1, 1, 1};
        BuildLayerScene(layer, edit, scene, [&](E3D_Medium* t) {
            int32_t r = t->box(t, 2, 1.5, 1, 0x08 | 0x100, boxAt);
            if (r == 0) r = t->sphere(t, 1, sphereAt);
            if (r == 0) r = t->nurbsSurface(t, 4, 4, knots, knots, ctrl, 4, 8, 2, 2, 1);
            return r;
        });
        if (!scene) return false;
        EXPECT_EQ(e3d::GetViewEntry(layer, 4, 0, 0), 0);
        // The layer's extent, as a reader gives a drawing's: the window fits it.
        MPL_Rect extent{};
        EXPECT_EQ(EEL_GetElementMer(reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0)), &extent), 0);
        ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&extent));
        // The page shown as its sheet of viewports, as a reader leaves a layer with 2D elements.
        ISL_SetViewProperty(nullptr, page, DOC_VIEW_3D_MODE, 0);
        std::string error;
        window = vxhost::ShowDocumentTree(0, page, title, width, height, &error);
        EXPECT_NE(window, 0u) << error;
        if (!window) return false;
        COM_GUI probe;
        COM_InitGUI(&probe);
        probe.hwnd = window;
        docwin = COM_GetDocWinObject(&probe);
        EXPECT_NE(docwin, nullptr);
        return docwin != nullptr;
    }
    // The layer's viewport elements in their order.
    std::vector<EEL_OBJECT*> Viewports() const {
        std::vector<EEL_OBJECT*> out;
        for (EEL_OBJECT* m = edit ? edit->root->u.group.first : nullptr; m; m = m->next)
            if (EGF_GetObjectClass(m) == EEL_CLASS_VIEWPORT) out.push_back(m);
        return out;
    }
    // Viewport element m's place on the window and the image path's off-screen picture of it
    // at that size (24-bit rows, bottom-up, as the frame keeps them); false with a failure
    // recorded when either is missing.
    bool ViewportPicture(EEL_OBJECT* m, E3D_ElementGeometry* g, std::vector<uint8_t>* frame) {
        auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP));
        auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS));
        EXPECT_NE(map, nullptr);
        EXPECT_NE(dsp, nullptr);
        if (!map || !dsp) return false;
        *g = E3D_ElementGeometry{};
        EXPECT_EQ(egfvport_ViewGeometry(layer, m, map, dsp, g), 0);
        E3D_OffscreenFrame off{};
        eel3ddrw_KeepOffscreenForTests(1);
        const bool drawn = egf3dvp_RenderOffscreen(docwin, layer, m, 0, dsp, g->box, g->width, g->height, &off) != nullptr;
        eel3dutl_FreeOffscreen(&off);
        int32_t fw = 0, fh = 0;
        const uint8_t* kept = eel3ddrw_KeptOffscreen(&fw, &fh);
        EXPECT_TRUE(drawn && kept);
        EXPECT_EQ(fw, g->width);
        EXPECT_EQ(fh, g->height);
        if (kept) frame->assign(kept, kept + ((size_t(fw) * 3 + 3) & ~size_t(3)) * size_t(fh));
        eel3ddrw_KeepOffscreenForTests(0);
        return drawn && kept && fw == g->width && fh == g->height;
    }
    // Pixels inside viewport g (the element's outline may be drawn over its edge) where the
    // window's picture, rgb(x, y, out) giving red, green and blue, differs from the frame;
    // *lit counts the frame's pixels that are not white.
    template <class Rgb>
    static int32_t InsideDiffers(const E3D_ElementGeometry& g, const std::vector<uint8_t>& frame, Rgb rgb, int32_t* lit) {
        const size_t stride = (size_t(g.width) * 3 + 3) & ~size_t(3);
        const int32_t x0 = std::min(g.visible[0], g.visible[1]), y0 = std::min(g.visible[2], g.visible[3]);
        int32_t differ = 0;
        *lit = 0;
        for (int32_t y = 2; y < g.height - 2; ++y)
            for (int32_t x = 2; x < g.width - 2; ++x) {
                uint8_t p[3];
                rgb(x0 + x, y0 + y, p);
                const uint8_t* q = frame.data() + size_t(g.height - 1 - y) * stride + size_t(x) * 3;
                differ += !(p[0] == q[2] && p[1] == q[1] && p[2] == q[0]);
                *lit += !(q[0] == 255 && q[1] == 255 && q[2] == 255);
            }
        return differ;
    }
    // The scene freed and the window (which holds the page) closed.
    void Close() {
        if (scene) e3d::Destroy(scene), scene = nullptr;
        if (edit) edit->root3D = nullptr;
        if (window) os::window::DestroyWindow(window), os::window::PumpMessages();
        window = 0;
    }
};
