// The view selectors of EEL3D_GetView and the frame render of EEL3D_Draw, headless on os/gl:
// the selectors' table with and without a scene, window contexts made and freed, document
// window frames and their projection, print frames stretched from 1,024 pixels (against
// ImageMagick), page utility bitmaps of one bit, the OpenGL report and the axis triad.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e3dinfo.h"
#include "e3dmem.h"
#include "e3dpick.h"
#include "e3dobj.h"
#include "e3dview.h"
#include "eel3ddrw.h"
#include "egfgl.h"
#include "medium.h"
#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/gl.h"
#include "os/window.h"
#include "render.h"
#include "scene_build.h"
#include "testsupport/temp_folders.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/egf_draw.h"
#include "vx/isl.h"
#include "viw_fixture.h"
#include "vx/viw.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/pil_paint.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"

// These tests build a small scene on a page's layer and drive the view selectors and the drawing
// code over it, checking return codes, matrices and the pixels left in memory bitmaps. The base
// fixture owns the page, layer, edit data and scene, and the derived fixtures add a bitmap target,
// a log file or a live window. A frame runs in a fixed order: build the scene, make a target, fill
// a GUI record and display parameters, draw, then read the pixels back. Handles, test switches and
// window globals outlive a single call, so the fixtures reset them in TearDown.
extern "C" void EEL_FailAllocationsAfterForTests(int32_t n);

namespace {

// Holds raw handles with no destructor, so whoever calls Make must call Free. Make overwrites the
// fields without releasing them, which is why tests that draw at several sizes call Free between
// rounds.
struct FrameTarget {
    os::gl::HDC dc = 0;
    os::bitmap::HBITMAP dib = 0;
    os::Handle old = 0;
    os::gl::HGLRC context = 0;
    void* bits = nullptr;
    int32_t width = 0, height = 0, bitCount = 32;
    // A memory context holding a DIB section; with `gl`, a context of Mesa's bitmap format.
    bool Make(int32_t w, int32_t h, int32_t bpp, bool gl) {
        // The height is passed as a positive number, so the DIB is stored bottom-up and Rgb has to
        // flip the row. One-bit bitmaps get a two-entry palette, black for 0 and white for 1;
        // deeper ones take none.
        width = w, height = h, bitCount = bpp;
        dc = os::bitmap::CreateCompatibleDC(0);
        os::bitmap::BitmapInfoHeader bh;
        bh.width = w, bh.height = h, bh.bitCount = uint16_t(bpp);
        os::bitmap::RGBQuad mono[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        dib = os::bitmap::CreateDIBSection(dc, &bh, bpp == 1 ? mono : nullptr, 0, &bits);
        // The bitmap that was selected before is kept because GDI does not delete a bitmap while a
        // device context holds it. Free selects this one back first.
        old = os::bitmap::SelectObject(dc, dib);
        if (!gl) return dib != 0;
        os::gl::PixelFormatDescriptor f{};
        f.size = sizeof f, f.version = 1;
        f.flags = os::gl::PFD_DRAW_TO_BITMAP | os::gl::PFD_SUPPORT_OPENGL, f.colorBits = uint8_t(bpp), f.depthBits = 32;
        // The order is fixed by the platform: a device context needs its pixel format before a GL
        // context can be created on it. The context is assigned inside the condition, so a zero
        // handle makes the whole call return false.
        return os::gl::SetPixelFormat(dc, os::gl::ChoosePixelFormat(dc, &f), &f) && (context = os::gl::CreateContext(dc));
    }
    void Free() {
        // The context is released before it is deleted, and both happen while the device context
        // still exists. Zero handles are skipped, so Free also works on a target that was never
        // made and on a second call.
        if (context) os::gl::MakeCurrent(dc, 0), os::gl::DeleteContext(context);
        if (dc) os::bitmap::SelectObject(dc, old), os::bitmap::DeleteObject(dib), os::bitmap::DeleteDC(dc);
        *this = FrameTarget{};
    }
    // Pixel (x, y) from the top-left as r, g, b (24 or 32 bits, bottom-up rows).
    void Rgb(int32_t x, int32_t y, uint8_t out[3]) const {
        // Rows are padded to a multiple of four bytes. At 24 bits a width of 50 gives 150 bytes,
        // rounded up to 152; at 32 bits no padding arises. One-bit targets cannot be read here,
        // since bitCount / 8 is 0.
        const int32_t bpp = bitCount / 8, stride = (width * bpp + 3) & ~3;
        const auto* p = static_cast<const uint8_t*>(bits) + size_t(height - 1 - y) * stride + size_t(x) * bpp;
        // DIB pixels are stored blue, green, red, so the bytes are swapped to give r, g, b.
        out[0] = p[2], out[1] = p[1], out[2] = p[0];
    }
};

// Base fixture: a loaded page with one layer and its edit descriptor, but no scene until a test
// builds one. GoogleTest runs TearDown even when SetUp skipped or failed, so every pointer starts
// null and is tested before it is released.
class View : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from this SetUp only. A derived SetUp goes on running after it, so each
        // one asks IsSkipped() before it touches the layer.
        if (!os::gl::OffscreenRenderingAvailable()) GTEST_SKIP() << "Mesa's off-screen library is not installed";
        os::gl::SetOfferedFormatsForTests(nullptr, 0);
        ASSERT_TRUE(os::gl::UseOffscreenRendering(true));
        page = DOC_CreatePage("model", nullptr, DOC_LOADED, 0);
        layer = DOC_CreateLayer("m", nullptr, DOC_LOADED, 0, 8, 0);
        ASSERT_EQ(OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__), 0);
        ASSERT_NE(EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__), nullptr);
        // The descriptor is read back through the layer's property, the same object the drawing
        // code reaches. Tests use it to walk the layer's elements and to detach the scene through
        // root3D.
        edit = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        eel3ddrw_ResetForTests();
    }
    void TearDown() override {
        // Windows made by Window() go first, then the scene, then the page with its layer. After
        // the scene is destroyed edit->root3D would still point at it, so it is nulled before the
        // page is taken down.
        for (OBJ_Object* w : windows) OBJ_DestroyObjectTrace(w, __FILE__, __LINE__);
        if (scene) e3d::Destroy(scene);
        if (edit) edit->root3D = nullptr;
        if (page) OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
        eel3ddrw_ResetForTests();
    }
    E3D_Object* Build(const std::function<int32_t(E3D_Medium*)>& add) { return BuildLayerScene(layer, edit, scene, add); }
    // A closed polyline through two opposite corners of a box of dx x dy x dz.
    E3D_Object* BoxOutline(double dx, double dy, double dz) {
        return Build([&](E3D_Medium* t) {
            // Three points are enough to span the box: the origin, the far corner of the bottom
            // face and the top corner above it. The resulting box runs from 0 to dx, dy and dz,
            // not around the origin.
            const double p[9] = {0, 0, 0, dx, dy, 0, dx, dy, dz};
            return t->polyline(t, p, 3, 1);
        });
    }
    // A square facing the viewer, side 2 about the origin, in a box 2 deep.
    E3D_Object* Square() {
        return Build([&](E3D_Medium* t) {
            const double q[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
            const double n[3] = {0, 0, 1};
            // The square alone is flat at z = 0. This line from z = -1 to z = 1 gives the scene
            // box its depth, so the box is 2 long on each axis and its diagonal is the square root
            // of 12.
            const double depth[6] = {0, 0, -1, 0, 0, 1};
            int32_t r = t->quadFN(t, q, n, 0);
            // The medium's calls return 0 on success. The line is added only if the square was
            // accepted, so the first error is the one handed back to Build.
            if (r == 0) r = t->line(t, &depth[0], &depth[3], 1.0);
            return r;
        });
    }
    OBJ_Object* Window(int32_t type) {
        void* priv = nullptr;
        // A bare counted object of the wanted type with 16 bytes of private data, enough for code
        // that looks at the window's type. It is pushed onto `windows`, so TearDown destroys it
        // and tests must not.
        OBJ_Object* w = OBJ_CreateObjectTrace(type, OBJ_CREATE_COUNTED, 16, &priv, __FILE__, __LINE__);
        if (w) windows.push_back(w);
        return w;
    }
    // The display parameters of a frame of w x h.
    SEL_DSP Params(int32_t w, int32_t h, int32_t left = 0, int32_t top = 0) {
        SEL_DSP d{};
        SEL_InitDSP(&d);
        d.displayWidth = w, d.displayHeight = h;
        // The rectangle is ordered left, right, top, bottom, not as two corner points. A frame of
        // 256 x 128 at the origin gives 0, 256, 0, 128.
        d.displayRect[0] = left, d.displayRect[1] = left + w, d.displayRect[2] = top, d.displayRect[3] = top + h;
        // An unusual colour with the switch off. Drawing may change the override while it works,
        // so tests compare both fields afterwards to see that they were put back.
        d.overrideColour = 0x123456, d.overrideSwitch = 0;
        return d;
    }
    int32_t Draw(OBJ_Object* window, COM_GUI* gui, SEL_DSP* d) {
        // Draws the whole layer in mode 0, with no element. Viewport elements go through mode 2
        // instead, where the request pointer carries an EEL_DrwContext.
        E3D_DrawRequest rq{};
        rq.target = gui, rq.params = d, rq.layer = layer, rq.window = window;
        return eel3ddrw_Draw(nullptr, 0, &rq, 0);
    }
    OBJ_Object* page = nullptr;
    OBJ_Object* layer = nullptr;
    EEL_EDTDESC* edit = nullptr;
    E3D_Object* scene = nullptr;
    std::vector<OBJ_Object*> windows;
};

intptr_t PlainWindow(os::window::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) { return os::window::DefWindowProc(w, m, wp, lp); }

TEST_F(View, TheSelectorTableWithAndWithoutASceneAndConvertedData) {
    double box[6];
    // No scene: the default box from the copy, the default camera over it.
    EXPECT_EQ(e3d::GetViewEntry(layer, 0, 0, VXLPARAM(box)), -1);
    // The return code tells whether the box was computed in this call: 0 when it was, -1 when it
    // came from the default or from storage. The output is filled in both cases.
    EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>{-0.5, 0.5, -0.5, 0.5, -0.5, 0.5}));
    EXPECT_EQ(e3d::GetViewEntry(layer, 0, 0, 0), -1) << "no output";
    double eye[9];
    EXPECT_EQ(e3d::GetViewEntry(layer, 1, 0, VXLPARAM(eye)), 0);
    // The camera stands 1.35 times the longest side away. The default box has sides of 1, giving
    // 1.35; the 10 x 20 x 5 scene below gives 1.35 x 20 = 27.
    EXPECT_DOUBLE_EQ(eye[2], 1.35);
    EXPECT_EQ(e3d::GetViewEntry(layer, 9, 0, 0), 0);
    EXPECT_EQ(e3d::GetViewEntry(layer, 10, 0, 0), 0);
    EXPECT_EQ(e3d::GetViewEntry(layer, 11, 0, 0), 0);
    // The value 7 is a marker. Selector 3 must overwrite it with 0, and selector 12 must leave it
    // standing although it also returns 0.
    int32_t word = 7;
    EXPECT_EQ(e3d::GetViewEntry(layer, 3, 0, VXLPARAM(&word)), 0);
    EXPECT_EQ(word, 0);
    word = 7;
    EXPECT_EQ(e3d::GetViewEntry(layer, 12, 0, VXLPARAM(&word)), 0);
    EXPECT_EQ(word, 7) << "above 11 nothing is done";

    // A scene of 10 x 20 x 5: computed once, then given from the stored box.
    BoxOutline(10, 20, 5);
    EXPECT_EQ(e3d::GetViewEntry(layer, 0, 0, VXLPARAM(box)), 0);
    EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>{0, 10, 0, 20, 0, 5}));
    // The second request finds the box stored with the scene and says so with -1, and the numbers
    // stay the same.
    EXPECT_EQ(e3d::GetViewEntry(layer, 0, 0, VXLPARAM(box)), -1);
    EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>{0, 10, 0, 20, 0, 5}));
    EXPECT_EQ(e3d::GetViewEntry(layer, 1, 0, VXLPARAM(eye)), 0);
    // Nine doubles: the eye at (0, 0, 27), the point looked at and the up vector (0, 1, 0). The
    // target is the origin although the centre of this box is (5, 10, 2.5).
    EXPECT_EQ(std::vector<double>(eye, eye + 9), (std::vector<double>{0, 0, 27, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(e3d::GetViewEntry(layer, 10, 0, 0), 1);
    EXPECT_GT(e3d::GetViewEntry(layer, 9, 0, 0), 0);
    // Marked undefined again, the box is computed again.
    scene->box.xmin = E3D_BOX_EMPTY;
    EXPECT_EQ(e3d::GetViewEntry(layer, 0, 0, VXLPARAM(box)), 0);
    EXPECT_EQ(box[0], 0);

    // A page holding converted 3D data: nothing done, 0 with or without output.
    ISL_SetProperty(page, DOC_PROP_3D_DATA, 1);
    // The box is marked undefined and the output filled with 42, so either a fresh computation or
    // a copied default would show. The call must return 0 and leave 42 in place.
    scene->box.xmin = E3D_BOX_EMPTY;
    for (double& b : box) b = 42;
    EXPECT_EQ(e3d::GetViewEntry(layer, 0, 0, VXLPARAM(box)), 0);
    EXPECT_EQ(box[0], 42);
    EXPECT_EQ(e3d::GetViewEntry(layer, 0, 0, 0), 0);
    ISL_SetProperty(page, DOC_PROP_3D_DATA, 0);
}

EEL_OBJECT* FirstViewport(EEL_EDTDESC* edit) {
    // Looks only at the direct members of the layer's root group; a viewport inside a nested group
    // would not be found. The element still belongs to the layer, so callers must not destroy it.
    for (EEL_OBJECT* m = edit->root->u.group.first; m; m = m->next)
        if (EGF_GetObjectClass(m) == EEL_CLASS_VIEWPORT) return m;
    return nullptr;
}

int32_t CountMembers(EEL_EDTDESC* edit, int32_t cls) {
    int32_t n = 0;
    // The comparison adds 1 for a member of the wanted class and 0 otherwise. As in FirstViewport,
    // nested groups are not entered.
    for (EEL_OBJECT* m = edit->root->u.group.first; m; m = m->next) n += EGF_GetObjectClass(m) == cls;
    return n;
}

TEST_F(View, ANewThreeDLayerGetsFourStandardViewportsAndItsFrameOnce) {
    BoxOutline(10, 20, 5);
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    // The expected extents are cut to whole numbers once, and the boxes below use integer halves
    // of them. Neighbours therefore share an edge at W / 2 or H / 2, and an odd extent gives its
    // extra unit to the second half.
    const int32_t W = int32_t(11.0 * 16384 * MPL_GetXres(map)), H = int32_t(8.5 * 16384 * MPL_GetYres(map));
    ASSERT_GT(W, 0);
    // A refused element leaves the layer as it was.
    EEL_FailAllocationsAfterForTests(2);
    // The selector returns 0 even though an allocation was refused, so the return value cannot
    // show the failure. The element counts and the page's flag have to be checked instead.
    EXPECT_EQ(e3d::GetViewEntry(layer, 4, 0, 0), 0);
    // A negative count lifts the limit. Without this the successful layout further down would run
    // under the same refusal.
    EEL_FailAllocationsAfterForTests(-1);
    EXPECT_EQ(CountMembers(edit, EEL_CLASS_VIEWPORT) + CountMembers(edit, EEL_CLASS_POLYGON), 0);
    // The flag must stay clear after the failure: the next call is expected to lay the viewports
    // out in full, and only that call sets it.
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_FOUR_UP), 0);

    EXPECT_EQ(e3d::GetViewEntry(layer, 4, 0, 0), 0);
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_FOUR_UP), 1);
    EXPECT_EQ(CountMembers(edit, EEL_CLASS_VIEWPORT), 4);
    EXPECT_EQ(CountMembers(edit, EEL_CLASS_POLYGON), 1);
    // Listed in the order the elements must have in the group, because the loop pairs the n-th
    // viewport with the n-th entry. Each entry is two opposite corners followed by the number of
    // its standard view.
    struct Want { int32_t x0, y0, x1, y1, view; } want[4] = {
        {0, 0, W / 2, H / 2, 5}, {0, H / 2, W / 2, H, 1}, {W / 2, 0, W, H / 2, 0}, {W / 2, H / 2, W, H, 4}};
    int i = 0;
    double eye[9];
    e3d::GetViewEntry(layer, 1, 0, VXLPARAM(eye));
    for (EEL_OBJECT* m = edit->root->u.group.first; m; m = m->next) {
        if (EGF_GetObjectClass(m) != EEL_CLASS_VIEWPORT) continue;
        ASSERT_LT(i, 4);
        const Want& w = want[i++];
        const EEL_POINT* c = m->u.viewport.corners;
        // Corners 0 and 2 are opposite each other, so these four numbers fix the box. The index
        // was already advanced, so a failure message counts viewports from 1.
        EXPECT_TRUE(c[0].x == w.x0 && c[0].y == w.y0 && c[2].x == w.x1 && c[2].y == w.y1) << i;
        E3D_ViewportBody body;
        // The element keeps its view data as plain bytes, so they are copied into a typed body
        // rather than read through a cast pointer.
        std::memcpy(&body, m->u.viewport.opaque, sizeof body);
        MPL_Matrix3D r;
        e3d::GetViewEntry(layer, 2, w.view, VXLPARAM(&r));
        // The element stores 16 floats, while selector 2 gives doubles in rows. Index k maps to
        // row k / 4 and column k % 4, so k = 6 is row 1, column 2, and the double is narrowed
        // before comparing.
        for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(body.view[k], float(r.m[k / 4][k % 4])) << i;
        EXPECT_FLOAT_EQ(body.camera[2], float(eye[2]));
    }
    // Laid out once: the layer has elements now.
    EXPECT_EQ(e3d::GetViewEntry(layer, 4, 0, 0), 0);
    EXPECT_EQ(CountMembers(edit, EEL_CLASS_VIEWPORT), 4);
}

TEST_F(View, StandardViewsByFormatAndTheViewSevenRefusal) {
    MPL_Matrix3D m, want;
    // A stray value is planted in the matrix so that the identity found after the refused view 7
    // must have been written by the call.
    m.m[0][1] = 5;
    EXPECT_EQ(e3d::GetViewEntry(layer, 2, 7, VXLPARAM(&m)), -1);
    MPL_MTX3D_Init(&want);
    // A bytewise comparison, stricter than comparing values: even a negative zero would fail. The
    // rotated views below use EXPECT_DOUBLE_EQ, which tolerates the last digits of the
    // trigonometry.
    EXPECT_EQ(std::memcmp(&m, &want, sizeof m), 0) << "view 7 leaves the identity";
    EXPECT_EQ(e3d::GetViewEntry(layer, 2, 1, VXLPARAM(&m)), 0);
    EXPECT_EQ(std::memcmp(&m, &want, sizeof m), 0) << "view 1 of other formats is the identity";
    struct Case { uint32_t format; int32_t view; double x, y, z; } cases[] = {
        {0, 0, 25, -45, 0}, {0, 5, 90, 0, 0}, {0x24140000, 0, -60, 0, -135}, {0x24140000, 6, 0, 180, 90}};
    for (const Case& c : cases) {
        // The same view number stands for different angles depending on the layer's format. View 0
        // is 25 and -45 degrees about x and y at format 0, but -60 and -135 about x and z at
        // 0x24140000.
        ISL_SetProperty(layer, DOC_PROP_FORMAT, c.format);
        ASSERT_EQ(e3d::GetViewEntry(layer, 2, c.view, VXLPARAM(&m)), 0);
        MPL_MTX3D_Init(&want);
        MPL_MTX3D_SetRotate(&want, c.x, c.y, c.z);
        for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(m.m[i / 4][i % 4], want.m[i / 4][i % 4]) << c.format << " view " << c.view;
    }
}

TEST_F(View, WindowContextsAreMadeOnTheGenericDoubleBufferedFormatAndFreed) {
    ASSERT_TRUE(os::window::RegisterClass("en3d-view-test", &PlainWindow));
    const os::window::HWND w = os::window::CreateWindow("en3d-view-test", "", 0, 0, os::window::Rect{0, 0, 64, 64});
    ASSERT_NE(w, 0u);
    // Counts are compared with this starting value, so contexts that exist already for other
    // reasons do not disturb the test.
    const size_t baseline = os::gl::ContextCount();
    // Selector 5 takes the window handle in its third argument and returns the new context as a
    // number. It needs no layer, so null is passed.
    const int32_t context = e3d::GetViewEntry(nullptr, 5, VXLPARAM(w), 0);
    ASSERT_NE(context, 0);
    EXPECT_EQ(os::gl::ContextCount(), baseline + 1);
    const os::gl::HDC dc = os::gdi::GetDC(w);
    os::gl::PixelFormatDescriptor f{};
    ASSERT_GT(os::gl::DescribePixelFormat(dc, os::gl::GetPixelFormat(dc), sizeof f, &f), 0);
    os::gdi::ReleaseDC(w, dc);
    const uint32_t want = os::gl::PFD_DRAW_TO_WINDOW | os::gl::PFD_SUPPORT_OPENGL | os::gl::PFD_DOUBLEBUFFER |
                          os::gl::PFD_GENERIC_FORMAT;
    // The mask requires the four flags but lets the format carry others as well.
    EXPECT_EQ(f.flags & want, want);
    EXPECT_EQ(f.pixelType, os::gl::PFD_TYPE_RGBA);

    // Released by its handle, as the document windows hand it over: not current, deleted.
    const os::gl::HDC wdc = os::gdi::GetDC(w);
    // The context is made current on purpose, so that the check after selector 6 proves it was
    // released from the thread and not merely deleted.
    ASSERT_TRUE(os::gl::MakeCurrent(wdc, uint32_t(context)));
    EXPECT_EQ(e3d::GetViewEntry(nullptr, 6, VXLPARAM(uint32_t(context)), 0), 0);
    os::gdi::ReleaseDC(w, wdc);
    EXPECT_EQ(os::gl::CurrentContext(), 0u);
    EXPECT_EQ(os::gl::ContextCount(), baseline);
    EXPECT_EQ(e3d::GetViewEntry(nullptr, 6, 0, 0), 0) << "no context, nothing to do";

    // The ACIS formats take the fixed template through ChoosePixelFormat.
    const os::window::HWND w2 = os::window::CreateWindow("en3d-view-test", "", 0, 0, os::window::Rect{0, 0, 64, 64});
    const int32_t second = e3d::GetViewEntry(nullptr, 5, VXLPARAM(w2), VXLPARAM(0x4800000));
    EXPECT_NE(second, 0);
    os::gl::DeleteContext(uint32_t(second));
    EXPECT_EQ(os::gl::ContextCount(), baseline);
    EXPECT_EQ(e3d::GetViewEntry(nullptr, 5, 0, 0), 0) << "no window, no context";
    // Both windows are destroyed before their class is unregistered, since Win32 refuses to
    // unregister a class that still has windows.
    os::window::DestroyWindow(w2);
    os::window::DestroyWindow(w);
    os::window::UnregisterClass("en3d-view-test");
}

// Frames of the square scene into a target of its own.
class Frame : public View {
protected:
    void SetUp() override {
        View::SetUp();
        // Without this check a skipped test would go on to build the square on a layer that was
        // never created.
        if (IsSkipped()) return;
        Square();
    }
    void TearDown() override {
        target.Free();
        // Turns off the switch that keeps the last off-screen picture, so that a picture asked for
        // by one test does not carry over into the next.
        eel3ddrw_KeepOffscreenForTests(0);
        View::TearDown();
    }
    FrameTarget target;
};

uint32_t Background(const SEL_DSP& d) { return SEL_CLOR_XlatCOLOURtoGUI(0, &d); }

bool IsBackground(const uint8_t p[3], uint32_t gui) {
    // GUI colours hold red in the lowest byte, then green, then blue, so 0x0000FF is pure red. The
    // pixel p is already in r, g, b order from FrameTarget::Rgb.
    return p[0] == (gui & 0xFF) && p[1] == ((gui >> 8) & 0xFF) && p[2] == ((gui >> 16) & 0xFF);
}

TEST_F(Frame, ADocumentWindowFrameProjectsTheBoxAtItsAspectAndRestoresTheOverride) {
    struct Case { int32_t w, h; } cases[] = {{256, 128}, {128, 128}, {96, 192}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ASSERT_TRUE(target.Make(c.w, c.h, 32, true));
        OBJ_Object* window = Window(OBJ_TYPE_DOCWIN);
        COM_GUI gui{};
        gui.dc = target.dc;
        // The GL context travels inside the GUI record's view bytes at a fixed offset, so it is
        // copied in as bytes. This is how a document window frame gets the context it draws with.
        std::memcpy(gui.views + E3D_GUI_GL_FIELD, &target.context, sizeof target.context);
        SEL_DSP d = Params(c.w, c.h);
        EXPECT_EQ(Draw(window, &gui, &d), 0);
        EXPECT_EQ(d.overrideColour, 0x123456u);
        EXPECT_EQ(d.overrideSwitch, 0);
        EXPECT_EQ(os::gl::CurrentContext(), 0u) << "the frame releases its context";

        // The box of the square and its depth line: -1 to 1 on each axis.
        const E3D_Viewport* v = eel3ddrw_Viewport(window, layer);
        const double r = 0.6 * std::sqrt(12.0), aspect = double(c.w) / c.h;
        // The shorter side of the frame spans 2r and the longer one is widened by the aspect. With
        // r = 0.6 x sqrt(12), about 2.078, a 256 x 128 frame has half sizes 4.157 and 2.078, and a
        // 96 x 192 frame has them the other way round.
        const double halfW = c.w > c.h ? r * aspect : r, halfH = c.w > c.h ? r : r / aspect;
        EXPECT_NEAR(v->projection[0], 1 / halfW, 1e-6);
        EXPECT_NEAR(v->projection[5], 1 / halfH, 1e-6);
        // An orthographic projection holds -2 / (far - near) in this place, so the expected depth
        // range is 12r, six times r on either side of the centre.
        EXPECT_NEAR(v->projection[10], -2 / (12 * r), 1e-6);
        EXPECT_EQ(v->glViewport[2], c.w);
        EXPECT_EQ(v->glViewport[3], c.h);

        // The square covers its projected area (the triad's corner left out).
        const double ppu = c.h / (2 * halfH);
        // The square is 2 units wide. At 256 x 128 there are 128 / 4.157, about 30.8, pixels per
        // unit, so its side covers about 61.6 pixels.
        const double side = 2 * ppu;
        const uint32_t bg = Background(d);
        int32_t lit = 0;
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                // Skips the 70 x 70 pixels at the bottom left where the axis triad is drawn. Here
                // y counts down from the top, so the bottom rows are those from h - 70 on.
                if (x < 70 && y >= c.h - 70) continue;
                uint8_t p[3];
                target.Rgb(x, y, p);
                if (!IsBackground(p, bg)) ++lit;
            }
        const double x0 = c.w / 2.0 - side / 2, x1 = x0 + side, y0 = c.h / 2.0 - side / 2, y1 = y0 + side;
        // The part of the square that falls in the skipped corner, as overlap in x times overlap
        // in y, neither below zero. At 128 x 128 the square runs from 33.2 to 94.8, so 36.8 x
        // 36.8, about 1,354 pixels, is taken off; at 256 x 128 it starts at 97.2 and nothing is.
        const double corner = std::max(0.0, std::min(70.0, x1) - x0) * std::max(0.0, y1 - std::max(double(c.h - 70), y0));
        // The tolerance is one pixel along the square's outline of 4 x side, plus one for each
        // corner, to allow for how edges are rasterised.
        EXPECT_NEAR(lit, side * side - corner, 4 * side + 4) << "lit pixels against the square's area";
        uint8_t centre[3];
        target.Rgb(c.w / 2, c.h / 2, centre);
        EXPECT_FALSE(IsBackground(centre, bg));
        target.Free();
    }
}

TEST_F(Frame, NothingIsDrawnWithoutEditDataATargetOrAKnownTargetType) {
    ASSERT_TRUE(target.Make(64, 64, 32, true));
    COM_GUI gui{};
    gui.dc = target.dc;
    std::memcpy(gui.views + E3D_GUI_GL_FIELD, &target.context, sizeof target.context);
    SEL_DSP d = Params(64, 64);
    // The target is filled with a known byte so that a single changed pixel shows up in the
    // comparison after the refused draws.
    std::memset(target.bits, 0x5A, 64 * 64 * 4);
    void* priv = nullptr;
    OBJ_Object* other = OBJ_CreateObjectTrace(OBJ_TYPE_DOCWIN + 1, OBJ_CREATE_COUNTED, 16, &priv, __FILE__, __LINE__);
    // Handed to the fixture's list so that TearDown destroys it with the other windows.
    windows.push_back(other);
    EXPECT_EQ(Draw(other, &gui, &d), 0);
    EXPECT_EQ(Draw(nullptr, &gui, &d), 0);
    E3D_DrawRequest rq{};
    rq.target = &gui, rq.params = &d, rq.layer = layer, rq.window = Window(OBJ_TYPE_DOCWIN);
    EXPECT_EQ(eel3ddrw_Draw(nullptr, 3, &rq, 0), 0) << "mode 3";
    const auto* b = static_cast<const uint8_t*>(target.bits);
    EXPECT_TRUE(std::all_of(b, b + 64 * 64 * 4, [](uint8_t v) { return v == 0x5A; }));
    // A zero-width print rectangle makes no bitmap.
    SEL_DSP empty = Params(0, 50);
    empty.displayWidth = 0;
    eel3ddrw_KeepOffscreenForTests(1);
    EXPECT_EQ(Draw(Window(OBJ_TYPE_PRINTSTATE), &gui, &empty), 0);
    // With keeping switched on, a null answer means that no off-screen picture was made at all,
    // not just that it was dropped.
    EXPECT_EQ(eel3ddrw_KeptOffscreen(nullptr, nullptr), nullptr);
    EXPECT_EQ(gui.dc, target.dc);
}

bool WritePpm(const std::string& path, const uint8_t* rows, int32_t w, int32_t h, int32_t bpp) {
    // Turns a bottom-up, blue-first DIB into the top-down, red-first order of a binary PPM. Here
    // bpp is bytes per pixel, unlike FrameTarget's bit count, and must be at least 3.
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << w << " " << h << "\n255\n";
    const size_t stride = (size_t(w) * bpp + 3) & ~size_t(3);
    for (int32_t y = h - 1; y >= 0; --y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = rows + size_t(y) * stride + size_t(x) * bpp;
            const char rgb[3] = {char(p[2]), char(p[1]), char(p[0])};
            f.write(rgb, 3);
        }
    // The stream keeps its error state, so one test at the end also reports a file that could not
    // be opened.
    return bool(f);
}

std::string RunCommand(const std::string& command) {
    std::string out;
    // The exit status is dropped and a command that cannot be started gives an empty string.
    // Output longer than the buffer is joined from several reads.
    if (FILE* p = popen(command.c_str(), "r")) {
        char b[256];
        while (fgets(b, sizeof b, p)) out += b;
        pclose(p);
    }
    return out;
}

TEST_F(Frame, APrintFrameRendersAt1024AndIsStretchedAsImageMagickScalesIt) {
    if (std::system("command -v convert >/dev/null && command -v compare >/dev/null") != 0) GTEST_SKIP() << "ImageMagick missing";
    vxtest::TempFolders folders;
    ASSERT_TRUE(folders.Make("en3d-print"));
    constexpr int32_t kW = 3000, kH = 1500;
    // A plain 24-bit memory context without GL, as a printer would offer. The frame has to be
    // rendered on a context of its own and then copied over.
    ASSERT_TRUE(target.Make(kW, kH, 24, false));
    std::memset(target.bits, 0x11, ((kW * 3 + 3) & ~3) * size_t(kH));
    COM_GUI gui{};
    gui.dc = target.dc;
    SEL_DSP d = Params(kW, kH);
    eel3ddrw_KeepOffscreenForTests(1);
    const size_t contexts = os::gl::ContextCount();
    EXPECT_EQ(Draw(Window(OBJ_TYPE_PRINTSTATE), &gui, &d), 0);
    EXPECT_EQ(gui.dc, target.dc) << "the caller's device context is put back";
    EXPECT_EQ(os::gl::ContextCount(), contexts) << "the off-screen context is deleted";
    EXPECT_EQ(d.overrideColour, 0x123456u);
    int32_t fw = 0, fh = 0;
    const uint8_t* frame = eel3ddrw_KeptOffscreen(&fw, &fh);
    ASSERT_NE(frame, nullptr);
    // The longer side is brought to 1,024 and the other follows in proportion: 1500 x 1024 / 3000
    // = 512.
    EXPECT_EQ(fw, 1024);
    EXPECT_EQ(fh, 512);
    const std::string small = folders.dir() + "/frame.ppm", big = folders.dir() + "/big.ppm",
                      device = folders.dir() + "/device.ppm";
    ASSERT_TRUE(WritePpm(small, frame, fw, fh, 3));
    ASSERT_TRUE(WritePpm(device, static_cast<const uint8_t*>(target.bits), kW, kH, 3));
    // The point filter repeats source pixels without blending, and the exclamation mark forces the
    // exact size. That makes the result comparable pixel by pixel with the stretched device
    // bitmap.
    ASSERT_EQ(std::system(("convert " + small + " -filter point -resize 3000x1500! " + big).c_str()), 0);
    // The compare tool prints its count of differing pixels on the error stream, hence the
    // redirection. Its exit status also signals a mere difference, so only the printed number is
    // used.
    const std::string ae = RunCommand("compare -metric AE " + big + " " + device + " null: 2>&1");
    // The seams: device columns and rows whose source differs between sampling at the pixel's
    // centre and at its edge.
    int64_t seamColumns = 0, seamRows = 0;
    // A column counts when the two sampling rules choose different source columns. For x = 23, 23
    // x 1024 / 3000 = 7.85 gives column 7, while 23.5 x 1024 / 3000 = 8.02 gives column 8.
    for (int32_t x = 0; x < kW; ++x) seamColumns += int64_t((x + 0.5) * fw / kW) != int64_t(double(x) * fw / kW);
    for (int32_t y = 0; y < kH; ++y) seamRows += int64_t((y + 0.5) * fh / kH) != int64_t(double(y) * fh / kH);
    // An upper bound for the pixels that may differ. A pixel on both a seam column and a seam row
    // is counted twice, which only makes the limit looser.
    const int64_t seams = seamColumns * kH + seamRows * kW;
    EXPECT_LE(std::atoll(ae.c_str()), seams) << "AE " << ae;
    // The frame shows the square at its centre and the background at its edge.
    uint8_t centre[3], corner[3];
    target.Rgb(kW / 2, kH / 2, centre);
    // This point lies near the top right, away from both the centred square and the triad at the
    // bottom left.
    target.Rgb(kW - 2, 2, corner);
    EXPECT_FALSE(IsBackground(centre, Background(d)));
    EXPECT_TRUE(IsBackground(corner, Background(d)));
}

TEST_F(Frame, APageUtilityBitmapOfOneBitDrawsEveryObjectWhiteAndKeepsTheCallersOverride) {
    Build([&](E3D_Medium* t) {
        // A colour with unequal channels. If the centre pixel then comes out grey, the object's
        // own colour must have been replaced while drawing.
        t->setCurrent(t, t->colour(t, int32_t(0xFFFF0000u)));
        const double q[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
        const double n[3] = {0, 0, 1};
        return t->quadFN(t, q, n, 0);
    });
    eel3ddrw_KeepOffscreenForTests(1);
    // The depth of the target decides: on one bit the objects are drawn white, on 24 bits they
    // keep their colour. The kept off-screen picture has three bytes per pixel in both cases, so
    // the same stride serves.
    struct Case { int32_t bits; bool grey; } cases[] = {{1, true}, {24, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        ASSERT_TRUE(target.Make(200, 100, c.bits, false));
        COM_GUI gui{};
        gui.dc = target.dc;
        SEL_DSP d = Params(200, 100);
        d.overrideSwitch = 0, d.overrideColour = 0x00FF00;
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_COLOUR, 0x8000000);
        EXPECT_EQ(Draw(Window(OBJ_TYPE_UTILINFO), &gui, &d), 0);
        EXPECT_EQ(d.overrideColour, 0x00FF00u);
        EXPECT_EQ(d.overrideSwitch, 0);
        int32_t fw = 0, fh = 0;
        const uint8_t* f = eel3ddrw_KeptOffscreen(&fw, &fh);
        ASSERT_NE(f, nullptr);
        const size_t stride = (size_t(fw) * 3 + 3) & ~size_t(3);
        const uint8_t* mid = f + size_t(fh / 2) * stride + size_t(fw / 2) * 3;
        // The three channels must be equal exactly when white is expected, so the same check also
        // fails if the 24-bit case loses its colour.
        EXPECT_EQ(mid[0] == mid[1] && mid[1] == mid[2], c.grey) << int(mid[2]) << " " << int(mid[1]) << " " << int(mid[0]);
        // Lighting may dim the white, so the test asks for a bright grey rather than for 255.
        if (c.grey) EXPECT_GT(mid[0], 128) << "lit white";
        target.Free();
    }
}

// The report's lines, logged through message 34051 into a log of the test's own.
class Report : public View {
protected:
    void SetUp() override {
        View::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(folders.Make("en3d-report"));
        log = folders.dir() + "/report.log";
        ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
        // The settings record is shared by the process and the tests change its log level in
        // place. The old level is saved here and restored in TearDown.
        system = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(system, nullptr);
        kept = system->logErrors;
        ASSERT_TRUE(target.Make(32, 32, 32, true));
        // The context is made current here because the tests call the report and the triad
        // directly, without a frame that would do it for them.
        ASSERT_TRUE(os::gl::MakeCurrent(target.dc, target.context));
    }
    void TearDown() override {
        // The pointer is null when SetUp was skipped or stopped early, and then there is no level
        // to restore.
        if (system) system->logErrors = kept;
        MSG_Logout();
        target.Free();
        View::TearDown();
    }
    std::string Log() const {
        // The file is opened anew on each call, so lines written since the last look are included.
        std::ifstream f(log, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        // The search moves on by one character after a match, so overlapping occurrences would be
        // counted too.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    vxtest::TempFolders folders;
    std::string log;
    CFG_SystemSettings* system = nullptr;
    int32_t kept = 0;
    FrameTarget target;
};

TEST_F(Report, WrittenOnceAtLogLevelTwoWithABlockPerPixelFormat) {
    // Level 1: nothing written, and the report is not tried again.
    system->logErrors = 1;
    // The first attempt uses up the single chance even though the level keeps it from writing.
    // Raising the level afterwards therefore changes nothing until e3dinfo_ResetForTests is
    // called.
    e3dinfo_Report(nullptr, 0);
    system->logErrors = 2;
    e3dinfo_Report(nullptr, 0);
    EXPECT_EQ(Count(Log(), "OpenGL Information"), 0u);

    e3dinfo_ResetForTests();
    e3dinfo_Report(nullptr, 0);
    e3dinfo_Report(nullptr, 0);
    const std::string text = Log();
    EXPECT_EQ(Count(text, "*** START: Vexilor OpenGL Information ***"), 1u) << text.substr(0, 400);
    EXPECT_EQ(Count(text, "*** END: Vexilor OpenGL Information ***"), 1u);
    os::gl::PixelFormatDescriptor f{};
    const os::gl::HDC screen = os::gdi::GetDC(0);
    // DescribePixelFormat returns the highest format index of the device, which is also the number
    // of formats because they are numbered from 1. The last block in the log must carry that
    // number.
    const int formats = os::gl::DescribePixelFormat(screen, 1, sizeof f, &f);
    os::gdi::ReleaseDC(0, screen);
    ASSERT_GT(formats, 0);
    EXPECT_EQ(Count(text, "--- Start Pixel Format "), size_t(formats));
    EXPECT_EQ(Count(text, "--- End Pixel Format "), size_t(formats));
    EXPECT_NE(text.find("--- Start Pixel Format " + std::to_string(formats) + " ---"), std::string::npos);
    EXPECT_EQ(Count(text, "Generic Software Driver Pixel Mode"), 4u) << "formats 3 to 6 are generic";
    EXPECT_NE(text.find("Maximum Number of Lights: 8"), std::string::npos);
    EXPECT_NE(text.find("RGBA Mode: TRUE"), std::string::npos);
}

TEST_F(Report, TheAxisTriadOfAViewTurnedAboutZShowsXPointingUp) {
    constexpr int32_t kSize = 96;
    // SetUp already made a 32 x 32 target with its context current. It is freed first, because
    // Make would otherwise overwrite its handles.
    target.Free();
    ASSERT_TRUE(target.Make(kSize, kSize, 32, true));
    ASSERT_TRUE(os::gl::MakeCurrent(target.dc, target.context));
    EgfGl* gl = egfgl_Table();
    ASSERT_NE(gl, nullptr);
    // Cleared to black, so that a pixel drawn in one pure colour stands out in the channel test
    // below.
    gl->ClearColor(0, 0, 0, 0);
    gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // 90 degrees about z, rows: x goes to y, y to -x.
    const double turn[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(e3dinfo_DrawAxisTriad(turn), 0);
    // GL may still hold queued commands. Finish waits until they are carried out, so the bitmap's
    // memory can be read directly.
    gl->Finish();
    // Takes y counted from the bottom, as GL does, and converts it to the top-down rows of Rgb. A
    // pixel matches when the asked channel is above 200 and the other two are below 60, so white
    // or mixed colours do not count.
    auto colourAt = [&](int32_t x, int32_t glY, int channel) {
        uint8_t p[3];
        target.Rgb(x, kSize - 1 - glY, p);
        const bool only = p[channel] > 200 && p[(channel + 1) % 3] < 60 && p[(channel + 2) % 3] < 60;
        return only;
    };
    // The X letter's bitmap above the centre (35, 35) at the tip (0, 1) of the turned x axis,
    // its columns right of the arrow's line; Y's letter left of the centre.
    static const uint8_t kX[13] = {0x00, 0x00, 0xC3, 0x66, 0x66, 0x3C, 0x3C, 0x18, 0x3C, 0x3C, 0x66, 0x66, 0xC3};
    bool found = false;
    // The letter's origin can shift by a pixel or so through rounding, so several rows are tried.
    // One row where the whole pattern fits is enough.
    for (int32_t oy = 54; oy <= 58 && !found; ++oy) {
        bool all = true;
        // Bitmap rows run upwards and the highest bit is the leftmost column. A set bit demands a
        // red pixel and a clear bit demands one that is not red; the lowest rows and the first
        // column are left out.
        for (int32_t r = 3; r < 13 && all; ++r)
            for (int32_t b = 1; b < 8 && all; ++b)
                all = colourAt(35 + b, oy + r, 0) == bool(kX[r] & (0x80 >> b));
        found = all;
    }
    EXPECT_TRUE(found) << "the X letter stands at the top of the triad";
    int32_t redAbove = 0, redRight = 0, greenLeft = 0;
    for (int32_t y = 0; y < 70; ++y)
        for (int32_t x = 0; x < 70; ++x) {
            // The triad is centred at (35, 35). Red is counted in a narrow band above the centre,
            // where the turned x axis must run, and in a band to the right, where it would lie
            // without the turn and where none may appear.
            if (colourAt(x, y, 0) && y > 40 && std::abs(x - 35) < 10) ++redAbove;
            if (colourAt(x, y, 0) && x > 45 && std::abs(y - 35) < 6) ++redRight;
            if (colourAt(x, y, 1) && x < 30 && std::abs(y - 35) < 12) ++greenLeft;
        }
    EXPECT_GT(redAbove, 20);
    EXPECT_EQ(redRight, 0);
    EXPECT_GT(greenLeft, 10) << "y points left";
}

// The box -1 to 1 every way, as two lines along its left and right edges.
int32_t BoxEdges(E3D_Medium* t) {
    // Each line runs from a low back corner to a high front one, at x = -1 and at x = 1. Together
    // they fix the scene box to -1 to 1 on each axis, which the click positions worked out by
    // Pick::At rely on.
    const double corners[12] = {-1, -1, -1, -1, 1, 1, 1, -1, -1, 1, 1, 1};
    const int32_t r = t->line(t, &corners[0], &corners[3], 1.0);
    return r == 0 ? t->line(t, &corners[6], &corners[9], 1.0) : r;
}

// The document window, subclassed: a press picks there, as a caller of the 3D view does (a
// second press soon after at the same point comes as a double click).
OBJ_Object* g_pickView = nullptr;
// The window procedure that was in place before the subclassing. Messages the test does not handle
// are passed on to it.
os::window::WndProc g_viewProc = nullptr;
// The value -99 means that no press reached the window, which tells a lost click from an answer of
// the pick itself.
int32_t g_pickResult = -99;
intptr_t PickingWindow(os::window::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if ((m == os::window::WM_LBUTTONDOWN || m == os::window::WM_LBUTTONDBLCLK) && g_pickView) {
        // The click position is packed as two 16-bit halves in lp. The cast to int16_t keeps the
        // sign, so a point left of or above the window stays negative.
        g_pickResult = e3dpick_PickObject(g_pickView, int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF));
        return 0;
    }
    return os::window::CallWindowProc(g_viewProc, w, m, wp, lp);
}
intptr_t PlainFrame(os::window::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) { return os::window::DefWindowProc(w, m, wp, lp); }

// Picks by clicks on a 128 x 128 document window over the frame drawn for it: its lists
// compiled there, its model-view and projection left by the frame.
class Pick : public View {
protected:
    void SetUp() override {
        View::SetUp();
        if (IsSkipped()) return;
        e3dpick_ResetForTests();
        ASSERT_TRUE(target.Make(kSide, kSide, 32, true));
        namespace w = os::window;
        ASSERT_TRUE(w::RegisterClass("en3d-pick-frame", &PlainFrame));
        frame = w::CreateWindow("en3d-pick-frame", "frame", 0, 0, w::Rect{0, 0, 800, 600}, true);
        w::ClientCreateStruct ccs;
        // Document windows are children of an MDI client, so a frame and its client are built
        // first. The frame is then made known through COM_SetFrameWnd before the document windows
        // are asked for.
        const w::HWND client = w::CreateWindowEx(0, "MDICLIENT", "", w::WS_CHILD | w::WS_VISIBLE, 0, 0, 800, 600, frame, 1, 0, &ccs);
        ASSERT_NE(client, 0u);
        COM_SetFrameWnd(VXHANDLE(frame));
        OBJ_Object* list = VIW_NewDocumentWindows(page, 0);
        ASSERT_NE(list, nullptr);
        // Exactly one window is expected for the page; any other count leaves null and stops the
        // setup. The list is destroyed straight after, while the window goes on being used.
        window = OBJ_ListGetCountTrace(list, __FILE__, __LINE__) == 1 ? OBJ_ListGetObjectTrace(list, 0, __FILE__, __LINE__) : nullptr;
        OBJ_DestroyObjectTrace(list, __FILE__, __LINE__);
        ASSERT_NE(window, nullptr);
        hwnd = w::HWND(VIW_GetProperty(window, 109));
        ASSERT_NE(hwnd, 0u);
        // The frames are drawn off-screen: the window's GUI record holds that target.
        gui = reinterpret_cast<COM_GUI*>(ISL_GetProperty(window, ISL_WINPROP_GUI));
        ASSERT_NE(gui, nullptr);
        // The window's own device context is put aside while its record points at the bitmap
        // target. TearDown must put it back before the window is destroyed.
        ownDc = gui->dc, gui->dc = target.dc;
        std::memcpy(gui->views + E3D_GUI_GL_FIELD, &target.context, sizeof target.context);
        // Replaces the window's procedure and receives the old one in return, so that clicks reach
        // PickingWindow first.
        g_viewProc = w::WndProc(w::SetWindowLongPtr(hwnd, w::GWLP_WNDPROC, intptr_t(&PickingWindow)));
        g_pickView = window;
    }
    void TearDown() override {
        // Cleared first, so that a press still in the queue goes to the old procedure instead of
        // starting a pick during teardown.
        g_pickView = nullptr;
        // The window gets its own device context back and loses the borrowed GL context before it
        // is destroyed, so its cleanup does not work on handles owned by the target.
        if (gui) std::memset(gui->views + E3D_GUI_GL_FIELD, 0, sizeof target.context), gui->dc = ownDc;
        if (frame) os::window::DestroyWindow(frame), os::window::PumpMessages();
        COM_SetFrameWnd(0);
        // GL display lists can only be deleted while their context is current, so the scene goes
        // before the target is freed. The pointer is nulled because the base TearDown would
        // otherwise destroy the scene a second time.
        if (scene && target.context && os::gl::MakeCurrent(target.dc, target.context)) e3d::Destroy(scene), scene = nullptr;
        e3dpick_ResetForTests();
        target.Free();
        View::TearDown();
    }
    // Squares of half-side h centred at (x, y) at depth z, in a box -1 to 1 every way.
    struct Square { double x, y, z, h; };
    void Scene(const std::vector<Square>& squares) {
        Build([&](E3D_Medium* t) {
            int32_t r = 0;
            const double n[3] = {0, 0, 1};
            for (const Square& q : squares) {
                const double p[12] = {q.x - q.h, q.y - q.h, q.z, q.x + q.h, q.y - q.h, q.z,
                                      q.x + q.h, q.y + q.h, q.z, q.x - q.h, q.y + q.h, q.z};
                // After the first refused square the rest are skipped and the error is returned.
                if (r == 0) r = t->quadFN(t, p, n, 0);
            }
            return r == 0 ? BoxEdges(t) : r;
        });
        SEL_DSP d = Params(kSide, kSide);
        // The frame has to be drawn before a click can be answered. It releases its context at the
        // end, so the context is made current again for the picks.
        Draw(window, gui, &d);
        ASSERT_TRUE(os::gl::MakeCurrent(target.dc, target.context));
    }
    // The window point of model point (x, y): the frame's box is 0.6 x sqrt(12) each way.
    static int32_t At(double v, bool flip) {
        const double r = 0.6 * std::sqrt(12.0);
        // Maps a model coordinate to a pixel of the 128-pixel frame. For 0.3 it is (0.3 / 2.078 +
        // 1) / 2 x 128 = 73.2, so 73; for y the value is flipped to 54.8, so 55, because window
        // rows grow downwards.
        const double p = (v / r + 1) / 2 * kSide;
        return int32_t(std::lround(flip ? kSide - p : p));
    }
    // A click injected at model point (x, y), Ctrl held for `ctrl`; the pick's answer.
    int32_t PickAt(double x, double y, int32_t ctrl = 0) {
        namespace w = os::window;
        w::Point p{At(x, false), At(y, true)};
        // The value -98 marks a failed conversion to screen coordinates, apart from the -99 of a
        // click that never arrived.
        if (!w::ClientToScreen(hwnd, &p)) return -98;
        if (ctrl) w::input::Key(w::VK_CONTROL, true);
        g_pickResult = -99;
        w::input::Click(p.x, p.y);
        // The injected click is only queued. Pumping dispatches it to PickingWindow, which sets
        // the result returned below.
        w::PumpMessages();
        // The key release is pumped through as well, so Ctrl is not still down for the next pick.
        if (ctrl) w::input::Key(w::VK_CONTROL, false), w::PumpMessages();
        return g_pickResult;
    }
    std::vector<uint32_t> Selected() {
        std::vector<uint32_t> out;
        // The cache is null until it has been built, and the loop then yields an empty list. The
        // indices follow the order in which the scene was built, so the first square is 0.
        const auto* r = static_cast<const E3D_PickRecord*>(scene->u.scene.caches.pickCache);
        for (uint32_t i = 0; r && i < scene->u.scene.caches.pickCount; ++i)
            if (r[i].selected) out.push_back(i);
        return out;
    }
    static constexpr int32_t kSide = 128;
    FrameTarget target;
    OBJ_Object* window = nullptr;
    COM_GUI* gui = nullptr;
    decltype(COM_GUI::dc) ownDc{};
    os::window::HWND frame = 0, hwnd = 0;
};

TEST_F(Pick, TheNearerOfTwoTogglesCtrlKeepsGroupsAndEmptySpaceClears) {
    // The first square in front of the second, both under the point; two more apart.
    Scene({{0, 0, 0.5, 0.2}, {0, 0, -0.5, 0.4}, {-0.6, 0.6, 0, 0.1}, {0.6, -0.6, 0, 0.1}});
    ASSERT_EQ(PickAt(0, 0), 0);
    EXPECT_EQ(scene->u.scene.caches.pickCount, 6u) << "four squares and the box's two lines";
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(e3dpick_GroupCount(), 1u);
    ASSERT_EQ(PickAt(0, 0), 0);
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{})) << "a second click deselects";
    EXPECT_EQ(e3dpick_GroupCount(), 0u);
    // Under the larger square only, then the two apart with Ctrl held.
    ASSERT_EQ(PickAt(0.3, 0.3, 1), 0);
    ASSERT_EQ(PickAt(-0.6, 0.6, 1), 0);
    ASSERT_EQ(PickAt(0.6, -0.6, 1), 0);
    // The point (0.3, 0.3) lies outside the first square, which reaches 0.2, but inside the
    // second, which reaches 0.4. That gives index 1, and Ctrl lets the later picks add to it.
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(e3dpick_GroupCount(), 3u);
    // Without Ctrl a pick clears the others.
    ASSERT_EQ(PickAt(0, 0), 0);
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(e3dpick_GroupCount(), 1u);
    // Empty space clears everything.
    ASSERT_EQ(PickAt(0.9, 0.9), 0);
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{}));
    EXPECT_EQ(e3dpick_GroupCount(), 0u);
}

TEST_F(Pick, MoreHitsThanTheSelectionBufferHoldsPickTheNearest) {
    std::vector<Square> squares;
    // Since 7919 and 2000 share no factor, the remainders take each value from 0 to 1999 once, so
    // no two squares have the same depth. The nearest, with remainder 1999 and z = 0.8991, is
    // square 321, neither first nor last in the list.
    for (int i = 0; i < 2000; ++i) squares.push_back({0, 0, -0.9 + 1.8 * ((i * 7919) % 2000) / 2000.0, 0.05});
    Scene(squares);
    int nearest = 0;
    for (int i = 0; i < 2000; ++i)
        if (squares[size_t(i)].z > squares[size_t(nearest)].z) nearest = i;
    ASSERT_EQ(PickAt(0, 0), 0);
    uint32_t first = 0, second = 0;
    e3dpick_LastBuffers(&first, &second);
    EXPECT_EQ(first, uint32_t(E3D_PICK_BUFFER));
    // A GL hit record takes at least four words: the name count, two depths and one name. So 2,000
    // hits need no less than 8,000 words, more than the first buffer could hold.
    EXPECT_GT(second, 2000u * 4) << "the pick was repeated with room for every hit";
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{uint32_t(nearest)}));
}

TEST_F(Pick, APrimitiveOfThreeHundredFacesKeepsThemAllHighlighted) {
    // The blocks only point at these coordinates. Both vectors have their full size from the
    // start, so the addresses stay valid until the scene has been built.
    std::vector<std::vector<double>> points(300);
    std::vector<E3D_PolygonBlock> items(300);
    std::vector<const E3D_PolygonBlock*> list;
    for (int i = 0; i < 300; ++i) {
        // Thin strips side by side across the middle.
        const double x0 = -0.75 + 1.5 * i / 300.0, x1 = -0.75 + 1.5 * (i + 1) / 300.0;
        // A strip is 1.5 / 300 = 0.005 units wide, while a pixel covers about 4.157 / 128 = 0.032.
        // One click therefore meets several faces of the same primitive, which must still count as
        // a single selection.
        points[size_t(i)] = {x0, -0.5, 0, x1, -0.5, 0, x1, 0.5, 0, x0, 0.5, 0};
        items[size_t(i)].count = 4;
        items[size_t(i)].points = reinterpret_cast<E3D_Point*>(points[size_t(i)].data());
        items[size_t(i)].faceNormal = {0, 0, 1};
        list.push_back(&items[size_t(i)]);
    }
    Build([&](E3D_Medium* t) {
        const int32_t r = t->polyPolygon(t, 300, list.data());
        return r == 0 ? BoxEdges(t) : r;
    });
    SEL_DSP d = Params(kSide, kSide);
    Draw(window, gui, &d);
    ASSERT_TRUE(os::gl::MakeCurrent(target.dc, target.context));
    ASSERT_EQ(PickAt(0, 0), 0);
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{0}));
    ASSERT_EQ(e3dpick_GroupCount(), 1u);
    EXPECT_EQ(e3dpick_GroupSize(0), 300u) << "every face of the primitive in its group";
    ASSERT_EQ(PickAt(0, 0), 0);
    EXPECT_EQ(e3dpick_GroupCount(), 0u);
}

// With only the edge switch on, a click on a box's front edge picks that edge through the
// edge marker list and a second click lets it go; with only the vertex switch on, a click on
// a front corner selects that corner alone.
TEST_F(Pick, EdgesAndVerticesArePickedThroughTheirMarkerLists) {
    const double at[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    Build([&](E3D_Medium* t) {
        const int32_t r = t->box(t, 1.2, 0.8, 0.6, 0x08 | 0x100, at);
        return r == 0 ? BoxEdges(t) : r;
    });
    SEL_DSP d = Params(kSide, kSide);
    Draw(window, gui, &d);
    ASSERT_TRUE(os::gl::MakeCurrent(target.dc, target.context));
    // The cache is built by hand before the first click, because the test needs the box's edge and
    // vertex lists to work out where to click.
    ASSERT_GT(e3dpick_BuildCache(scene), 0u);
    const auto* r = static_cast<const E3D_PickRecord*>(scene->u.scene.caches.pickCache);
    const E3D_PickRecord* box = nullptr;
    for (uint32_t i = 0; i < scene->u.scene.caches.pickCount && !box; ++i)
        if (r[i].primitive->u.prim.kind == 32) box = &r[i];
    ASSERT_NE(box, nullptr);
    const E3D_PrimitiveBody& p = box->primitive->u.prim;
    ASSERT_EQ(p.partCounts[1], 12u);
    ASSERT_EQ(p.partCounts[2], 8u);
    // List 1 holds the edges and list 2 the vertices, with their lengths in partCounts at the same
    // index: 12 and 8 for a box.
    auto* edges = static_cast<const E3D_EdgePart*>(p.partLists[1]);
    auto* vertices = static_cast<E3D_VertexPart*>(p.partLists[2]);
    // A part point where the occurrence places it.
    auto place = [&](const E3D_Point& q) {
        const double* m = p.occurrences;
        // Without an occurrence matrix the part's own coordinates are already the scene's.
        // Otherwise the matrix is stored by columns, with the translation in elements 12 to 14.
        if (!m) return q;
        return E3D_Point{m[0] * q.x + m[4] * q.y + m[8] * q.z + m[12], m[1] * q.x + m[5] * q.y + m[9] * q.z + m[13],
                         m[2] * q.x + m[6] * q.y + m[10] * q.z + m[14]};
    };
    // The front edge across x nearest the viewer, and its middle.
    uint32_t edge = 0;
    double best = -1e9;
    E3D_Point middle{};
    for (uint32_t j = 0; j < 12; ++j) {
        ASSERT_EQ(edges[j].pointCount, 2u);
        const E3D_Point a = place(edges[j].points[0]), b = place(edges[j].points[1]);
        // Keeps only edges whose ends agree in y and z, so those along x, and of these the one
        // with the largest z. The front face has two such edges at equal depth; the <= lets the
        // first one found stay.
        if (std::fabs(a.y - b.y) > 1e-9 || std::fabs(a.z - b.z) > 1e-9 || a.z + b.z <= best) continue;
        best = a.z + b.z, edge = j, middle = {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
    }
    ASSERT_GT(best, -1e9);
    // Switch 0 turns off picking whole objects and switch 2 turns on edges. With the object switch
    // left on, the click could select the box itself.
    scene->u.scene.caches.pickSwitches[0] = 0, scene->u.scene.caches.pickSwitches[2] = 1;
    ASSERT_EQ(PickAt(middle.x, middle.y), 0);
    for (uint32_t j = 0; j < 12; ++j) EXPECT_EQ(e3dpick_EdgeSelected(edges[j].first), j == edge ? 1 : 0) << "edge " << j;
    EXPECT_TRUE(Selected().empty()) << "no occurrence is picked without the object switch";
    ASSERT_EQ(PickAt(middle.x, middle.y), 0);
    EXPECT_EQ(e3dpick_EdgeSelected(edges[edge].first), 0) << "a second click lets it go";
    // The front corner at the largest x and y.
    uint32_t corner = 0;
    best = -1e9;
    for (uint32_t j = 0; j < 8; ++j) {
        const E3D_Point q = place(vertices[j].p);
        // Ranks corners by x + y and adds a hundredth of z, so that of the two corners at the same
        // x and y the front one wins.
        if (q.x + q.y + 0.01 * q.z > best) best = q.x + q.y + 0.01 * q.z, corner = j;
    }
    const E3D_Point c = place(vertices[corner].p);
    scene->u.scene.caches.pickSwitches[2] = 0, scene->u.scene.caches.pickSwitches[3] = 1;
    ASSERT_EQ(PickAt(c.x, c.y), 0);
    // Vertices keep their selection in the part itself, so the test reads it there; edges are
    // asked for through e3dpick_EdgeSelected.
    for (uint32_t j = 0; j < 8; ++j) EXPECT_EQ(vertices[j].selected, j == corner ? 1 : 0) << "vertex " << j;
}

TEST_F(Frame, AViewportElementDrawsItsOffscreenPictureInTheBoxOfItsCorners) {
    BoxOutline(10, 20, 5);
    ASSERT_EQ(e3d::GetViewEntry(layer, 4, 0, 0), 0);
    EEL_OBJECT* element = FirstViewport(edit);
    ASSERT_NE(element, nullptr);
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    // The element placed over display pixels 20 to 140 across and 10 to 90 down.
    const MPL_Rect display{20, 140, 10, 90};
    MPL_Rect work{};
    ASSERT_EQ(MPL_DISPtoXWORK(&display, &work, map), 0);
    EEL_POINT* c = element->u.viewport.corners;
    // The corners go round the box from the one at (x1, y1). This order matters, because the
    // drawing code reads the element's turn and mirroring from it.
    c[0] = {work.x1, work.y1}, c[1] = {work.x2, work.y1}, c[2] = {work.x2, work.y2}, c[3] = {work.x1, work.y2};
    MPL_Point d0{}, d2{};
    // Converting to work units and back may round by a pixel, so the expected box is taken from
    // the round trip and not from the numbers 20, 140, 10 and 90.
    MPL_PT_XWORKtoDISP(&c[0], &d0, map), MPL_PT_XWORKtoDISP(&c[2], &d2, map);
    const int32_t x0 = std::min(d0.x, d2.x), x1 = std::max(d0.x, d2.x), y0 = std::min(d0.y, d2.y), y1 = std::max(d0.y, d2.y);
    ASSERT_GT(x1 - x0, 50);
    ASSERT_GT(y1 - y0, 30);

    ASSERT_TRUE(target.Make(160, 100, 32, false));
    std::memset(target.bits, 0x5A, size_t(160) * 100 * 4);
    COM_GUI gui{};
    gui.dc = target.dc;
    SEL_DSP d = Params(160, 100);
    EEL_DrwContext draw{&gui, &d, 1, 0, 0, 0, 0, nullptr, map, layer, edit, Window(OBJ_TYPE_DOCWIN)};
    eel3ddrw_KeepOffscreenForTests(1);
    // In mode 2 the third argument is really an EEL_DrwContext, cast to the request type that the
    // signature names. The mode tells the callee how to read it.
    EXPECT_EQ(eel3ddrw_Draw(element, 2, reinterpret_cast<E3D_DrawRequest*>(&draw), 0), 0);
    int32_t fw = 0, fh = 0;
    const uint8_t* frame = eel3ddrw_KeptOffscreen(&fw, &fh);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(fw, x1 - x0);
    EXPECT_EQ(fh, y1 - y0);
    // Inside, the device's pixels are the off-screen picture's; outside, untouched.
    const size_t stride = (size_t(fw) * 3 + 3) & ~size_t(3);
    int32_t differ = 0, outside = 0, lit = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 160; ++x) {
            uint8_t p[3];
            target.Rgb(x, y, p);
            const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
            if (!in) {
                outside += !(p[0] == 0x5A && p[1] == 0x5A && p[2] == 0x5A);
                continue;
            }
            // The kept picture is bottom-up while y runs down the screen, so the row is counted
            // back from fh - 1 after the box's offset is removed.
            const uint8_t* q = frame + size_t(fh - 1 - (y - y0)) * stride + size_t(x - x0) * 3;
            differ += !(p[0] == q[2] && p[1] == q[1] && p[2] == q[0]);
            lit += !(q[0] == q[1] && q[1] == q[2] && q[0] == 255);
        }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(lit, 20) << "the scene and the triad show";
    // No width: nothing made, nothing drawn.
    c[1] = c[0], c[2] = c[0], c[3] = c[0];
    // Keeping is switched on again before the call, so the null picture checked afterwards belongs
    // to this empty box.
    eel3ddrw_KeepOffscreenForTests(1);
    EXPECT_EQ(egf3dvp_CopyToDevice(element, &draw), -1);
    EXPECT_EQ(eel3ddrw_KeptOffscreen(nullptr, nullptr), nullptr);
}

TEST_F(Frame, TheImagePathMakesAPasteAtTheElementsSizeOrAt256OnItsLongerSide) {
    BoxOutline(10, 20, 5);
    ASSERT_EQ(e3d::GetViewEntry(layer, 4, 0, 0), 0);
    EEL_OBJECT* element = FirstViewport(edit);
    ASSERT_NE(element, nullptr);
    OBJ_Object* window = Window(OBJ_TYPE_DOCWIN);
    auto* viewMap = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(window, layer, DOC_VIEW_MAP));
    ASSERT_NE(viewMap, nullptr);
    // Works on a copy of the view's map and passes that one along, so the conversions and the
    // drawing use the same unchanged map.
    MPL_Map own = *viewMap;
    const MPL_Map* map = &own;
    SEL_DSP d = Params(1200, 800);
    // A picture whose longer side exceeds 256 is reduced in proportion: 1000 x 500 becomes 256 x
    // 128, and 300 x 600 becomes 128 x 256. The 100 x 50 element keeps its size.
    struct Case { int32_t w, h, wantW, wantH; } cases[] = {{100, 50, 100, 50}, {1000, 500, 256, 128}, {300, 600, 128, 256}};
    eel3ddrw_KeepOffscreenForTests(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const MPL_Rect display{10, 10 + c.w, 20, 20 + c.h};
        MPL_Rect work{};
        ASSERT_EQ(MPL_DISPtoXWORK(&display, &work, map), 0);
        EEL_POINT* k = element->u.viewport.corners;
        k[0] = {work.x1, work.y1}, k[1] = {work.x2, work.y1}, k[2] = {work.x2, work.y2}, k[3] = {work.x1, work.y2};
        EEL_OBJECT* paste = egfvport_DrawImage(window, layer, element, map, &d, 0, 0, 24);
        ASSERT_NE(paste, nullptr);
        int32_t fw = 0, fh = 0;
        ASSERT_NE(eel3ddrw_KeptOffscreen(&fw, &fh), nullptr);
        // One pixel either way is allowed because the corners were rounded on their way through
        // work units.
        EXPECT_NEAR(fw, c.wantW, 1);
        EXPECT_NEAR(fh, c.wantH, 1);
        EXPECT_EQ(paste->u.paste.rect.x1, k[0].x);
        EXPECT_EQ(paste->u.paste.rect.x2, k[2].x);
        // The paste belongs to the caller and is destroyed in each round.
        EEL_DestroyObject(paste);
    }
}

// A viewport element's corners placed at display points, in order.
void PlaceCorners(EEL_OBJECT* e, const MPL_Map* map, const std::array<MPL_Point, 4>& at) {
    // A failed ASSERT leaves only this helper, not the test that called it, and the remaining
    // corners then keep their old places.
    for (int i = 0; i < 4; ++i) {
        MPL_Point w{};
        ASSERT_EQ(MPL_PT_DISPtoXWORK(&at[i], &w, map), 0);
        e->u.viewport.corners[i] = {w.x, w.y};
    }
}

TEST_F(View, AnElementsCornerOrderGivesItsTurnMirrorUpVectorAndTrimmedBox) {
    BoxOutline(10, 20, 5);
    ASSERT_EQ(e3d::GetViewEntry(layer, 4, 0, 0), 0);
    EEL_OBJECT* e = FirstViewport(edit);
    ASSERT_NE(e, nullptr);
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    SEL_DSP d = Params(400, 300);
    // A box whose extent vector has the given length (r = 0.6 x that).
    auto extent = [&](double length) {
        scene->box = E3D_Box{0, length, 0, 0, 0, 0};
    };
    const MPL_Point tl{100, 50}, tr{300, 50}, br{300, 150}, bl{100, 150};
    // The expected boxes follow from r = 0.6 x length and the frame's aspect: length 1 at 200 x
    // 100 gives half sizes 1.2 and 0.6 and a depth of 6r = 3.6. At length 0.5 that depth would be
    // 1.8, and 2 is expected. A mirrored element has left and right exchanged.
    struct Case {
        const char* name;
        std::array<MPL_Point, 4> corners;
        double length;
        int32_t turn, mirrored;
        float upX, upY;
        double box[6];
        int32_t width, height;
    } cases[] = {
        {"upright", {tl, tr, br, bl}, 1.0, 1, 0, 0, 1, {-1.2, 1.2, -0.6, 0.6, -3.6, 3.6}, 200, 100},
        {"mirrored", {tl, bl, br, tr}, 1.0, 2, 1, -1, 0, {1.2, -1.2, -0.6, 0.6, -3.6, 3.6}, 200, 100},
        {"turned, top left second", {bl, tl, tr, br}, 1.0, 4, 0, 1, 0, {-1.2, 1.2, -0.6, 0.6, -3.6, 3.6}, 200, 100},
        {"turned, top left third", {br, bl, tl, tr}, 0.5, 3, 0, 0, -1, {-0.6, 0.6, -0.3, 0.3, -2, 2}, 200, 100},
        // Off the display's axes: drawn in the box of its corners.
        {"diamond", {{{200, 50}, {300, 100}, {200, 150}, {100, 100}}}, 1.0, 5, 0, 0, 1,
         {-1.2, 1.2, -0.6, 0.6, -3.6, 3.6}, 200, 100},
        // A square whose left half lies left of the device: fL = 0.5 moves left from -1 to 0.
        {"half outside", {{{-50, 100}, {50, 100}, {50, 200}, {-50, 200}}}, 1.0 / 0.6, 1, 0, 0, 1,
         {0, 1, -1, 1, -6, 6}, 50, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        extent(c.length);
        PlaceCorners(e, map, c.corners);
        E3D_ElementGeometry g{};
        ASSERT_EQ(egfvport_ViewGeometry(layer, e, map, &d, &g), 0);
        EXPECT_EQ(g.quarterTurn, c.turn);
        EXPECT_EQ(g.mirrored, c.mirrored);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(g.box[i], c.box[i], 1e-9) << "box " << i;
        E3D_ViewportBody body;
        // The up vector is read from the element after the call, because egfvport_ViewGeometry
        // writes it into the stored camera rather than into its result.
        std::memcpy(&body, e->u.viewport.opaque, sizeof body);
        EXPECT_EQ(body.camera[6], c.upX);
        EXPECT_EQ(body.camera[7], c.upY);
        EXPECT_EQ(body.camera[8], 0.0f);
    }
    // Without a scene on the layer or its page: -1.
    E3D_ElementGeometry g{};
    edit->root3D = nullptr;
    EXPECT_EQ(egfvport_ViewGeometry(layer, e, map, &d, &g), -1);
    // The scene is attached again so that the next refusal can only come from the null map.
    edit->root3D = scene;
    EXPECT_EQ(egfvport_ViewGeometry(layer, e, nullptr, &d, &g), -1);
}

TEST_F(View, TheScenesOwnerIsThePagesFirstLayerWithOne) {
    OBJ_Object* other = DOC_CreateLayer("plain", nullptr, DOC_LOADED, 0, 8, 0);
    ASSERT_EQ(OBJ_InsertObjectTrace(page, nullptr, other, __FILE__, __LINE__), 0);
    // Both layers are on the page but neither holds a scene, so there is no owner to report.
    EXPECT_EQ(eel3dutl_FindScene(page), nullptr) << "no layer holds a scene yet";
    BoxOutline(10, 20, 5);
    EXPECT_EQ(eel3dutl_FindScene(page), layer);
    EXPECT_EQ(eel3dutl_FindScene(nullptr), nullptr);
    EXPECT_EQ(eel3dutl_FindScene(layer), nullptr) << "a layer's children are no layers";
}

}  // namespace

namespace {

// The 3D exchange library's calls, as a fake of library 68 records them.
std::vector<std::pair<int32_t, std::array<uint32_t, 2>>> g_exchanged;
extern "C" int32_t RecordExchange(int32_t op, const uint32_t* block) {
    // Only the operation and the first two words of the block are kept, as copies. A null block is
    // recorded as two zeros, so the list needs nothing that the caller may later release.
    g_exchanged.push_back({op, {block ? block[0] : 0u, block ? block[1] : 0u}});
    return 0;
}

TEST_F(Frame, AModelPageTellsTheExchangeLibraryAndAnElementsDrawClearsThePatchStates) {
    viwtest::RowBinder exchange(68, "VX_ex3d_record.dll", {{"EX3D_Process", reinterpret_cast<void*>(&RecordExchange)}});
    g_exchanged.clear();
    ISL_SetProperty(page, DOC_PROP_FORMAT, 0x24140000);
    auto& caches = scene->u.scene.caches;
    // Only the addresses of these two locals are used, as non-null exchange handles. The scene
    // outlives this function, so both entries are set back to null at the end.
    int handles[2];
    caches.exchangeSwitch = 1, caches.exchange[0] = &handles[0], caches.exchange[1] = &handles[1];
    ASSERT_TRUE(target.Make(64, 48, 24, false));
    COM_GUI gui{};
    gui.dc = target.dc;
    SEL_DSP d = Params(64, 48);
    OBJ_Object* print = Window(OBJ_TYPE_PRINTSTATE);
    const uint32_t id = OBJ_GetObjectIDTrace(print, __FILE__, __LINE__);
    EXPECT_EQ(Draw(print, &gui, &d), 0);
    using Call = std::pair<int32_t, std::array<uint32_t, 2>>;
    // The order counts as well as the content: operation 3 comes first with the print object's
    // identifier in its second word, then operations 0 and 1, once each, with the identifier in
    // their first.
    EXPECT_EQ(g_exchanged, (std::vector<Call>{{3, {11, id}}, {0, {id, 6}}, {1, {id, 6}}}));

    // Mode 2: every patch entry shown and not highlighted; the element's frame has no extensions.
    ASSERT_EQ(e3d::GetViewEntry(layer, 4, 0, 0), 0);
    EEL_OBJECT* element = FirstViewport(edit);
    ASSERT_NE(element, nullptr);
    // The table is a flat run of words, 72 for each entry, with the entry count in word 3. Entry i
    // therefore starts at 72 x i, and the test never frees the table after handing it to the
    // scene's caches.
    auto* table = static_cast<uint32_t*>(E3D_CALLOC(3 * 72, sizeof(uint32_t), "test"));
    table[3] = 3;
    for (int i = 0; i < 3; ++i) table[72 * i + 4] = 1, table[72 * i + 5] = 1, table[72 * i + 7] = 40 + i;
    caches.patchStates = table;
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    PlaceCorners(element, map, {MPL_Point{4, 4}, MPL_Point{44, 4}, MPL_Point{44, 34}, MPL_Point{4, 34}});
    EEL_DrwContext draw{&gui, &d, 1, 0, 0, 0, 0, nullptr, map, layer, edit, Window(OBJ_TYPE_DOCWIN)};
    g_exchanged.clear();
    EXPECT_EQ(eel3ddrw_Draw(element, 2, reinterpret_cast<E3D_DrawRequest*>(&draw), 0), 0);
    // Drawing an element makes one call only, operation 3, where the layer's frame above made
    // three.
    ASSERT_EQ(g_exchanged.size(), 1u);
    EXPECT_EQ(g_exchanged[0].first, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table[72 * i + 4], 0u);
        EXPECT_EQ(table[72 * i + 5], 0u);
        EXPECT_EQ(table[72 * i + 7], uint32_t(40 + i)) << "the list word stays";
    }
    EXPECT_EQ(table[3], 3u);
    // Another page's format: no calls and the states kept.
    ISL_SetProperty(page, DOC_PROP_FORMAT, 0);
    // One state is set again so that a second clearing would be noticed. With the page's format
    // back at 0 it must survive the same draw.
    table[4] = 1;
    g_exchanged.clear();
    EXPECT_EQ(eel3ddrw_Draw(element, 2, reinterpret_cast<E3D_DrawRequest*>(&draw), 0), 0);
    EXPECT_TRUE(g_exchanged.empty());
    EXPECT_EQ(table[4], 1u);
    // Removes the pointers to the local array before it goes out of scope, so the teardown of the
    // scene does not find them.
    caches.exchange[0] = caches.exchange[1] = nullptr;
}

}  // namespace

namespace {

// The test document: a box, a sphere and a NURBS patch, laid out by selector 4 as the four
// standard viewports over a 1280 x 1024 frame.
class Document : public View {
protected:
    // Nothing is added in SetUp, so the scene is left to the test. The target and the kept picture
    // are released before the base fixture destroys the scene.
    void TearDown() override {
        target.Free();
        eel3ddrw_KeepOffscreenForTests(0);
        View::TearDown();
    }
    static constexpr int32_t kW = 1280, kH = 1024;
    FrameTarget target;
};

TEST_F(Document, EachOfTheFourViewportsShowsItsOwnOffscreenPictureAndTheImagePathsPaste) {
    const double boxAt[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0}, sphereAt[9] = {3, 0, 0, 0, 0, 1, 1, 0, 0};
    // Order 2 with two control points each way needs 2 + 2 = 4 knots. The control points have four
    // components, so the steps passed below are 4 from point to point and 8 from row to row.
    const double knots[4] = {0, 0, 1, 1};
    const double ctrl[16] = {-4, -1, 0, 1, -2, -1, 0, 1, -4, 1, 2, 1, -2, 1, 1, 1};
    Build([&](E3D_Medium* t) {
        int32_t r = t->box(t, 2, 1.5, 1, 0x08 | 0x100, boxAt);
        if (r == 0) r = t->sphere(t, 1, sphereAt);
        if (r == 0) r = t->nurbsSurface(t, 4, 4, knots, knots, ctrl, 4, 8, 2, 2, 1);
        return r;
    });
    ASSERT_EQ(e3d::GetViewEntry(layer, 4, 0, 0), 0);
    ASSERT_EQ(CountMembers(edit, EEL_CLASS_VIEWPORT), 4);
    auto* layerMap = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    ASSERT_NE(layerMap, nullptr);
    const EEL_POINT* last = nullptr;
    // Stops at the last viewport in the group. Its corner 2 is the far corner of the sheet, and
    // its display position gives the sheet's width for the scale used below.
    for (EEL_OBJECT* m = edit->root->u.group.first; m; m = m->next)
        if (EGF_GetObjectClass(m) == EEL_CLASS_VIEWPORT) last = &m->u.viewport.corners[2];
    ASSERT_NE(last, nullptr);
    MPL_Point far{};
    MPL_PT_XWORKtoDISP(last, &far, layerMap);
    ASSERT_GT(far.x, 0);
    OBJ_Object* window = Window(OBJ_TYPE_DOCWIN);
    struct Shown { int32_t x0, y0, x1, y1, w, h; std::vector<uint8_t> picture; EEL_OBJECT* element; };
    // The sheet fitted across a frame of fw x fh, as a window of that size shows it, each
    // viewport drawn in turn (mode 2).
    MPL_Map map{};
    // The map and these parameters are declared outside the lambda because the image path uses
    // them again after the second drawAll, when they still describe the 500 x 400 frame.
    SEL_DSP d{};
    auto drawAll = [&](int32_t fw, int32_t fh, std::vector<Shown>& shown) {
        // Scales the layer's map so that the sheet is exactly fw pixels wide. The height is left
        // to follow, and the assertions on v.y1 check that it fits the frame.
        ASSERT_EQ(MPL_ConvMap(double(fw) / far.x, layerMap, &map), 0);
        target.Free();
        ASSERT_TRUE(target.Make(fw, fh, 32, false));
        std::memset(target.bits, 0x5A, size_t(fw) * fh * 4);
        COM_GUI gui{};
        gui.dc = target.dc;
        d = Params(fw, fh);
        for (EEL_OBJECT* m = edit->root->u.group.first; m; m = m->next) {
            if (EGF_GetObjectClass(m) != EEL_CLASS_VIEWPORT) continue;
            const EEL_POINT* c = m->u.viewport.corners;
            MPL_Point d0{}, d2{};
            MPL_PT_XWORKtoDISP(&c[0], &d0, &map), MPL_PT_XWORKtoDISP(&c[2], &d2, &map);
            Shown v{std::min(d0.x, d2.x), std::min(d0.y, d2.y), std::max(d0.x, d2.x), std::max(d0.y, d2.y), 0, 0, {}, m};
            ASSERT_GE(v.x0, 0);
            ASSERT_GE(v.y0, 0);
            ASSERT_LE(v.x1, fw);
            ASSERT_LE(v.y1, fh);
            EEL_DrwContext draw{&gui, &d, 1, 0, 0, 0, 0, nullptr, &map, layer, edit, window};
            // Asked for anew before each viewport, so that the picture fetched after the draw
            // belongs to this element.
            eel3ddrw_KeepOffscreenForTests(1);
            ASSERT_EQ(eel3ddrw_Draw(m, 2, reinterpret_cast<E3D_DrawRequest*>(&draw), 0), 0);
            const uint8_t* frame = eel3ddrw_KeptOffscreen(&v.w, &v.h);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(v.w, v.x1 - v.x0);
            EXPECT_EQ(v.h, v.y1 - v.y0);
            // The frame pointer is only borrowed and more viewports are drawn after this one, so
            // the padded rows are copied into the record.
            v.picture.assign(frame, frame + size_t(v.h) * ((size_t(v.w) * 3 + 3) & ~size_t(3)));
            shown.push_back(std::move(v));
        }
        ASSERT_EQ(shown.size(), 4u);
    };
    std::vector<Shown> shown;
    // An ASSERT inside the lambda leaves only the lambda. This wrapper turns such a failure into
    // the end of the test, before the loops index a list that may be too short.
    ASSERT_NO_FATAL_FAILURE(drawAll(kW, kH, shown));
    // With all four drawn, each box holds its own picture and the views differ.
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE("viewport " + std::to_string(i));
        const Shown& v = shown[i];
        const size_t stride = (size_t(v.w) * 3 + 3) & ~size_t(3);
        int32_t differ = 0, lit = 0;
        for (int32_t y = v.y0; y < v.y1; ++y)
            for (int32_t x = v.x0; x < v.x1; ++x) {
                uint8_t p[3];
                target.Rgb(x, y, p);
                const uint8_t* q = v.picture.data() + size_t(v.h - 1 - (y - v.y0)) * stride + size_t(x - v.x0) * 3;
                differ += !(p[0] == q[2] && p[1] == q[1] && p[2] == q[0]);
                lit += !(q[0] == 255 && q[1] == 255 && q[2] == 255);
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(lit, 5000) << "the shaded solids show";
        // The later viewports are compared with the first one only, which is enough to show that
        // they are not four copies of the same view.
        if (i) EXPECT_NE(v.picture, shown[0].picture) << "another standard view";
    }

    // The image path pastes at most 256 pixels on the longer side: at a frame whose viewports
    // fit that, each paste's raster is the viewport's pixels on the window.
    std::vector<Shown> small;
    ASSERT_NO_FATAL_FAILURE(drawAll(500, 400, small));
    for (size_t i = 0; i < small.size(); ++i) {
        SCOPED_TRACE("pasted viewport " + std::to_string(i));
        const Shown& v = small[i];
        // The direct picture and the paste can be compared pixel by pixel only while the element
        // needs no reduction, so a larger one stops the test here.
        ASSERT_LE(std::max(v.w, v.h), 256);
        EEL_OBJECT* paste = egfvport_DrawImage(window, layer, v.element, &map, &d, 0, 0, 24);
        ASSERT_NE(paste, nullptr);
        ASSERT_NE(paste->u.paste.raster, nullptr);
        std::vector<uint8_t> raw(size_t(v.w) * v.h * 3);
        int32_t n = 0;
        ASSERT_EQ(PIL_GetRasterTile(paste->u.paste.raster, 0, 0, v.w, v.h, 0, 1.0, 779, int32_t(raw.size()), raw.data(), &n),
                  0);
        // The byte count must equal w x h x 3, so the tile has no padding at the end of its rows.
        ASSERT_EQ(size_t(n), raw.size());
        int32_t differ = 0, lit = 0;
        for (int32_t y = 0; y < v.h; ++y)
            for (int32_t x = 0; x < v.w; ++x) {
                uint8_t p[3];
                target.Rgb(v.x0 + x, v.y0 + y, p);
                // Unlike the kept pictures, the tile runs from the top row down with red first, so
                // neither the row nor the channels are reversed here.
                const uint8_t* q = raw.data() + (size_t(y) * v.w + x) * 3;
                differ += !(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]);
                lit += !(q[0] == 255 && q[1] == 255 && q[2] == 255);
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(lit, 500);
        EEL_DestroyObject(paste);
    }
}

}  // namespace
