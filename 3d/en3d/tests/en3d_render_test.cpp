// Frames drawn headless on os/gl: each renderer kind against the same geometry drawn by a
// small raw OpenGL program in the same context and state, the frame set-up read back from
// the live context, and the clipping planes' records and their cut through a cube.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <tuple>
#include <algorithm>

#include "e3dmem.h"
#include "e3dobj.h"
#include "egfgl.h"
#include "medium.h"
#include "os/bitmap.h"
#include "os/gl.h"
#include "render.h"
#include "scene_build.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "temp_dir.h"

// Mesa keeps state of its own until the process ends; the leak checker leaves it alone.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\nleak:libgallium\n"; }

namespace {

// The frames map -1 to 1 onto these 96 pixels, so one model unit is 48 pixels, x = 0 falls at the
// left edge of column 48, and the pixel tolerances below are given as multiples of this size.
constexpr int32_t kSize = 96;
// Bounds go in pairs, low and high for x, then y, then z. The box is centred on the origin, so the
// model transform adds no shift, and the raw program can mirror it with a translation by zero.
const double kBox[6] = {-1, 1, -1, 1, -1, 1};
const double kOrtho[6] = {-1, 1, -1, 1, -6, 6};
// Eye point, point looked at and up direction, in the order gluLookAt takes them; RawState repeats
// the same nine numbers.
const double kEye[9] = {0, 0, 3, 0, 0, 0, 0, 1, 0};
const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A memory context holding a 32-bit DIB section of size x size with a context of Mesa's
// bitmap format, made current.
bool MakeTarget(int32_t size, os::gl::HDC& dc, os::bitmap::HBITMAP& dib, os::Handle& old, os::gl::HGLRC& context) {
    // The order matters: the bitmap is selected before a pixel format is set on the memory
    // context, and the rendering context is created from that format. The handles are written to
    // the caller's variables as they are made, so that after a false return the fixture's TearDown
    // can still release what exists.
    dc = os::bitmap::CreateCompatibleDC(0);
    os::bitmap::BitmapInfoHeader h;
    h.width = size, h.height = size, h.bitCount = 32;
    void* bits = nullptr;
    dib = os::bitmap::CreateDIBSection(dc, &h, nullptr, 0, &bits);
    old = os::bitmap::SelectObject(dc, dib);
    os::gl::PixelFormatDescriptor request{};
    request.size = sizeof request, request.version = 1;
    request.flags = os::gl::PFD_DRAW_TO_BITMAP | os::gl::PFD_SUPPORT_OPENGL;
    request.colorBits = 32, request.depthBits = 32;
    if (!os::gl::SetPixelFormat(dc, os::gl::ChoosePixelFormat(dc, &request), &request)) return false;
    context = os::gl::CreateContext(dc);
    return context != os::gl::HGLRC{} && egfvport_MakeCurrent(dc, context) == 1;
}

// A memory context holding a 32-bit DIB section with a context of Mesa's bitmap format.
class Render : public ::testing::Test {
protected:
    void SetUp() override {
        // On a machine without the library the test is skipped here, before anything is created;
        // TearDown still runs and finds null handles, which its conditions pass over.
        if (!os::gl::OffscreenRenderingAvailable()) GTEST_SKIP() << "Mesa's off-screen library is not installed";
        os::gl::SetOfferedFormatsForTests(nullptr, 0);
        ASSERT_TRUE(os::gl::UseOffscreenRendering(true));
        ASSERT_TRUE(MakeTarget(kSize, dc, dib, old, context));
        gl = egfgl_Table();
        ASSERT_NE(gl, nullptr);

        // The builder needs a real document around the scene: a page, a layer inserted in it and
        // an edit descriptor on that layer. Each step uses the result of the one before, and edit
        // is looked up again through the layer's property.
        page = DOC_CreatePage("model", nullptr, DOC_LOADED, 0);
        layer = DOC_CreateLayer("m", nullptr, DOC_LOADED, 0, 8, 0);
        ASSERT_EQ(OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__), 0);
        ASSERT_NE(EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__), nullptr);
        edit = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    }
    void TearDown() override {
        // The scene goes first, while the context is still current, because its display lists are
        // deleted with it and can be deleted only in a context that has them. root3D is then
        // cleared so that the descriptor holds no pointer to the destroyed scene when the page is
        // destroyed.
        if (scene) e3d::Destroy(scene);
        if (edit) edit->root3D = nullptr;
        if (page) OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
        if (context) {
            // The context is released before it is deleted.
            os::gl::MakeCurrent(dc, 0);
            os::gl::DeleteContext(context);
        }
        if (dc) {
            // The original bitmap is selected back first, since a bitmap cannot be deleted while a
            // device context has it selected.
            os::bitmap::SelectObject(dc, old);
            os::bitmap::DeleteObject(dib);
            os::bitmap::DeleteDC(dc);
        }
        os::gl::SetOfferedFormatsForTests(nullptr, 0);
    }
    // A fresh scene built through the medium interface.
    E3D_Object* Build(const std::function<int32_t(E3D_Medium*)>& add) { return BuildLayerScene(layer, edit, scene, add); }
    // The frame's state as the library sets it, or as the raw program does.
    void LibraryState(int32_t mode = 0) {
        // The first four numbers are the window's pixel range in x and y, and the fifth is 0 for a
        // parallel view; the perspective test passes 1. Two drawing modes follow, of which the
        // second decides, as the read-back test shows, so both get the same value here.
        E3D_RenderParams p{0, kSize, 0, kSize, 0, mode, mode, 1};
        egfvport_Clear(0.1f, 0.2f, 0.3f);
        // These calls are in the order a frame needs: the projection, then the eye on a fresh
        // model-view, then the model transform on top of it. With no light table the last call
        // installs the default lights, which RawState spells out by hand.
        egfvport_SetDrawingState(&p);
        egfvport_SetProjection(&viewport, &p, kSize, kSize, kOrtho);
        egfvport_SetEye(kEye);
        egfvport_SetViewport(kSize, kSize);
        egfvport_SetModelTransform(kIdentity, kBox, 0, nullptr);
    }
    void RawState() {
        // Everything the library sets for a frame is repeated here with plain OpenGL calls. The
        // pixel-for-pixel tests compare under this state, so a change to the library's clear
        // colour, lights, shading or view needs the same change here, or every such comparison
        // shifts.
        gl->ClearColor(0.1f, 0.2f, 0.3f, 0.0f);
        gl->ClearDepth(1.0);
        gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl->Enable(GL_DEPTH_TEST);
        gl->Enable(GL_LIGHTING);
        gl->Enable(GL_NORMALIZE);
        gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        gl->PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        gl->ShadeModel(GL_SMOOTH);
        gl->MatrixMode(GL_PROJECTION);
        gl->LoadIdentity();
        gl->Ortho(-1, 1, -1, 1, -6, 6);
        gl->MatrixMode(GL_MODELVIEW);
        gl->LoadIdentity();
        gl->glu.LookAt(0, 0, 3, 0, 0, 0, 0, 1, 0);
        gl->Viewport(0, 0, kSize, kSize);
        gl->LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
        // OpenGL transforms a light's position by the model-view matrix current when it is given.
        // Loading the identity inside this push keeps the direction fixed to the viewer, and the
        // pop brings the eye's matrix back for the geometry.
        gl->PushMatrix();
        gl->LoadIdentity();
        const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1}, grey[4] = {0.2f, 0.2f, 0.2f, 1}, dir[4] = {-0.3f, 0.25f, 0.6f, 0};
        gl->Lightfv(GL_LIGHT0, GL_AMBIENT, black);
        gl->Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
        gl->Lightfv(GL_LIGHT0, GL_SPECULAR, white);
        gl->Lightfv(GL_LIGHT0, GL_POSITION, dir);
        gl->Enable(GL_LIGHT0);
        gl->LightModelfv(GL_LIGHT_MODEL_AMBIENT, grey);
        // State lasts as long as the context, so a second light left on by an earlier set-up would
        // otherwise take part in this frame.
        gl->Disable(GL_LIGHT1);
        gl->PopMatrix();
        // Stands for the library's shift of the box centre to the origin, which is zero for kBox.
        gl->Translated(0, 0, 0);
    }
    std::vector<uint8_t> Pixels() {
        // Finish makes sure that queued drawing has reached the buffer before it is read. The
        // result has four bytes a pixel, blue first, with the bottom row first as OpenGL returns
        // it.
        gl->Finish();
        std::vector<uint8_t> p(size_t(kSize) * kSize * 4);
        gl->ReadPixels(0, 0, kSize, kSize, GL_BGRA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    static size_t Differ(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t n = 0;
        // Compares the three colour bytes and leaves out the fourth, alpha. Both frames must have
        // the same size; the loop runs over the first.
        for (size_t i = 0; i < a.size(); i += 4) n += std::memcmp(&a[i], &b[i], 3) != 0;
        return n;
    }
    size_t Lit(const std::vector<uint8_t>& a) {   // pixels not of the background
        // Background draws a new, empty frame, so a call to Lit wipes the target and resets the
        // state. Read the pixels first, as all callers do by passing a copy, and set the state
        // again before drawing on.
        const std::vector<uint8_t> bg = Background();
        size_t n = 0;
        for (size_t i = 0; i < a.size(); i += 4) n += std::memcmp(&a[i], &bg[0], 3) != 0;
        return n;
    }
    std::vector<uint8_t> Background() {
        // Three bytes of one pixel are enough, as a cleared frame has one colour. Taking them from
        // a real clear avoids working out how 0.1, 0.2 and 0.3 round to bytes.
        RawState();
        std::vector<uint8_t> p = Pixels();
        return {p[0], p[1], p[2]};
    }

    os::gl::HDC dc = 0;
    os::bitmap::HBITMAP dib = 0;
    os::Handle old = 0;
    os::gl::HGLRC context = 0;
    EgfGl* gl = nullptr;
    E3D_Viewport viewport{};
    OBJ_Object* page = nullptr;
    OBJ_Object* layer = nullptr;
    EEL_EDTDESC* edit = nullptr;
    // TearDown destroys this when it is not null. A test that destroys the scene itself has to
    // clear this pointer and edit->root3D, as the display list test does.
    E3D_Object* scene = nullptr;
};

using P = std::vector<double>;

// Normal i before point i (a normal list shorter than the points: its last for the rest),
// one normal first (face), or none.
void Raw(EgfGl* gl, GLenum kind, const P& points, const P& normals, bool face) {
    gl->Begin(kind);
    // With face set, normals must hold at least one triple. With no normals at all nothing is
    // sent, and the points take whatever normal is current, which is why the comparisons set (0,
    // 0, 1) on both sides before drawing.
    if (face) gl->Normal3d(normals[0], normals[1], normals[2]);
    const size_t n = points.size() / 3, nn = normals.size() / 3;
    for (size_t i = 0; i < n; ++i) {
        if (!face && nn) {
            // With four normals for six points, points 0 to 3 take their own and points 4 and 5
            // take normal 3.
            const size_t j = i < nn ? i : nn - 1;
            gl->Normal3d(normals[3 * j], normals[3 * j + 1], normals[3 * j + 2]);
        }
        gl->Vertex3d(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
    }
    gl->End();
}

TEST_F(Render, EveryKindEqualsTheRawProgramPixelForPixel) {
    const P tri = {-0.7, -0.6, 0, 0.8, -0.5, 0.2, 0.1, 0.7, -0.3};
    const P triN = {0.2, 0.1, 1, -0.3, 0.2, 0.9, 0.1, -0.4, 0.8};
    const P strip = {-0.8, -0.5, 0, -0.7, 0.4, 0.1, -0.2, -0.6, 0.2, 0.1, 0.5, -0.1, 0.5, -0.4, 0.3, 0.8, 0.6, 0};
    const P stripN = {0, 0.3, 1, 0.2, 0, 1, -0.3, 0.2, 1, 0.4, 0.4, 1, 0, -0.5, 1, 0.1, 0.1, 1};
    const P fan = {0, 0, 0.2, 0.8, 0, 0, 0.6, 0.6, 0, 0, 0.8, 0.1, -0.6, 0.5, 0, -0.8, -0.1, -0.1};
    const P quad = {-0.6, -0.6, 0, 0.7, -0.5, 0, 0.6, 0.7, 0, -0.5, 0.6, 0};
    const P quadN = {0, 0, 1, 0.3, 0, 1, 0, 0.3, 1, -0.2, -0.2, 1};
    const P qstrip = {-0.8, -0.5, 0, -0.8, 0.5, 0, -0.2, -0.6, 0.1, -0.2, 0.6, 0.1, 0.4, -0.5, 0, 0.4, 0.5, 0,
                      0.8, -0.4, -0.2, 0.8, 0.4, -0.2};
    const P qstripN = {0, 0, 1, 0.1, 0, 1, 0, 0.2, 1, -0.2, 0, 1, 0.3, 0.3, 1, 0, -0.1, 1, 0.2, 0.2, 1, 0, 0, 1};
    const P faceN = {0, 0, 1, 0.25, 0, 1, 0, 0.25, 1};
    const P square = {-0.5, -0.5, 0, 0.5, -0.5, 0, 0.5, 0.5, 0, -0.5, 0.5, 0};
    const P up = {0, 0, 1};
    // Each row gives the primitive kind the builder must store, the call that builds it and the
    // OpenGL calls that must give the same picture. Strips and fans without normals are expected
    // to use their points as normals, so their reference passes the points twice and turns
    // normalising on.
    struct Case {
        const char* name;
        int32_t kind;
        std::function<int32_t(E3D_Medium*)> add;
        std::function<void(EgfGl*)> raw;
    } cases[] = {
        {"point", 0, [&](E3D_Medium* t) { const double p[3] = {0.1, 0.2, 0}; return t->point(t, p, 5.0); },
         [&](EgfGl* g) { g->PointSize(5.0f); Raw(g, GL_POINTS, {0.1, 0.2, 0}, {}, false); }},
        {"line", 1, [&](E3D_Medium* t) { return t->line(t, &tri[0], &tri[3], 3.0); },
         [&](EgfGl* g) { g->LineWidth(3.0f); Raw(g, GL_LINES, P(tri.begin(), tri.begin() + 6), {}, false); }},
        {"open polyline", 2, [&](E3D_Medium* t) { return t->polyline(t, strip.data(), 6, 0); },
         [&](EgfGl* g) { Raw(g, GL_LINE_STRIP, strip, {}, false); }},
        {"closed polyline", 2, [&](E3D_Medium* t) { return t->polyline(t, strip.data(), 6, 1); },
         [&](EgfGl* g) { Raw(g, GL_LINE_LOOP, strip, {}, false); }},
        {"polypolyline", 36, [&](E3D_Medium* t) {
             // The point arrays are the memory manager's: the primitive takes them over.
             E3D_PolylineBlock open{3, nullptr, 0}, closed{4, nullptr, 1};
             // Each array is a separate block from the memory manager, since the primitive keeps
             // the pointers after this lambda has returned; vectors or stack arrays would be gone
             // by the time it is drawn.
             open.points = static_cast<E3D_Point*>(RMM_CallocName(3, sizeof(E3D_Point), __FILE__, __LINE__));
             closed.points = static_cast<E3D_Point*>(RMM_CallocName(4, sizeof(E3D_Point), __FILE__, __LINE__));
             std::memcpy(open.points, tri.data(), 3 * sizeof(E3D_Point));
             std::memcpy(closed.points, quad.data(), 4 * sizeof(E3D_Point));
             E3D_PolylineBlock* lines[2] = {&open, &closed};
             const int32_t r = t->polyPolyline(t, 2, lines);
             // On success the arrays belong to the primitive. On failure nobody took them, so they
             // are freed here.
             if (r != 0) RMM_Free(open.points), RMM_Free(closed.points);
             return r;
         },
         [&](EgfGl* g) { Raw(g, GL_LINE_STRIP, tri, {}, false); Raw(g, GL_LINE_LOOP, quad, {}, false); }},
        {"polypolygon", 39, [&](E3D_Medium* t) {
             // A triangle and a quad, each its own face, positions only.
             E3D_PolygonBlock a{}, b{};
             // The coordinates are plain doubles read as points, which holds as long as E3D_Point
             // is three consecutive doubles. The block's pointers are not const, hence the
             // const_cast; the data itself is the test's and is only lent for the call.
             a.count = 3, a.points = reinterpret_cast<E3D_Point*>(const_cast<double*>(tri.data()));
             b.count = 4, b.points = reinterpret_cast<E3D_Point*>(const_cast<double*>(square.data()));
             const E3D_PolygonBlock* items[2] = {&a, &b};
             return t->polyPolygon(t, 2, items);
         },
         [&](EgfGl* g) { Raw(g, GL_TRIANGLES, tri, {}, false); Raw(g, GL_POLYGON, square, {}, false); }},
        {"convex polygon", 3, [&](E3D_Medium* t) { return t->polygon(t, square.data(), nullptr, 4, up.data(), 0); },
         [&](EgfGl* g) { Raw(g, GL_POLYGON, square, up, true); }},
        {"polygon with vertex normals", 3, [&](E3D_Medium* t) { return t->polygon(t, quad.data(), quadN.data(), 4, up.data(), 0); },
         [&](EgfGl* g) { Raw(g, GL_POLYGON, quad, quadN, false); }},
        {"triangle", 4, [&](E3D_Medium* t) { return t->triangle(t, tri.data(), nullptr); },
         [&](EgfGl* g) { Raw(g, GL_TRIANGLES, tri, {}, false); }},
        {"triangle with face normal", 5, [&](E3D_Medium* t) { return t->triangleFN(t, tri.data(), up.data()); },
         [&](EgfGl* g) { Raw(g, GL_TRIANGLES, tri, up, true); }},
        {"triangle with vertex normals", 6, [&](E3D_Medium* t) { return t->triangle(t, tri.data(), triN.data()); },
         [&](EgfGl* g) { Raw(g, GL_TRIANGLES, tri, triN, false); }},
        {"strip", 7, [&](E3D_Medium* t) { return t->stripFN(t, strip.data(), 6, nullptr); },
         [&](EgfGl* g) { g->Enable(GL_NORMALIZE); Raw(g, GL_TRIANGLE_STRIP, strip, strip, false); g->Disable(GL_NORMALIZE); }},
        {"fan", 8, [&](E3D_Medium* t) { return t->fanFN(t, fan.data(), 6, nullptr); },
         [&](EgfGl* g) { g->Enable(GL_NORMALIZE); Raw(g, GL_TRIANGLE_FAN, fan, fan, false); g->Disable(GL_NORMALIZE); }},
        {"strip with face normals", 9, [&](E3D_Medium* t) { return t->stripFN(t, strip.data(), 6, stripN.data()); },
         [&](EgfGl* g) { Raw(g, GL_TRIANGLE_STRIP, strip, P(stripN.begin(), stripN.begin() + 12), false); }},
        {"fan with face normals", 10, [&](E3D_Medium* t) { return t->fanFN(t, fan.data(), 6, stripN.data()); },
         [&](EgfGl* g) { Raw(g, GL_TRIANGLE_FAN, fan, P(stripN.begin(), stripN.begin() + 15), false); }},
        {"strip with vertex normals", 11, [&](E3D_Medium* t) { return t->stripVN(t, strip.data(), 6, stripN.data()); },
         [&](EgfGl* g) { Raw(g, GL_TRIANGLE_STRIP, strip, stripN, false); }},
        {"fan with vertex normals", 12, [&](E3D_Medium* t) { return t->fanVN(t, fan.data(), 6, stripN.data()); },
         [&](EgfGl* g) { Raw(g, GL_TRIANGLE_FAN, fan, stripN, false); }},
        {"quad", 22, [&](E3D_Medium* t) { return t->quadVN(t, quad.data(), nullptr, 0); },
         [&](EgfGl* g) { Raw(g, GL_QUADS, quad, {}, false); }},
        {"quad with face normal", 23, [&](E3D_Medium* t) { return t->quadFN(t, quad.data(), up.data(), 0); },
         [&](EgfGl* g) { Raw(g, GL_QUADS, quad, up, true); }},
        {"quad with vertex normals", 24, [&](E3D_Medium* t) { return t->quadVN(t, quad.data(), quadN.data(), 0); },
         [&](EgfGl* g) { Raw(g, GL_QUADS, quad, quadN, false); }},
        {"quad strip", 25, [&](E3D_Medium* t) { return t->quadStripVN(t, qstrip.data(), 8, nullptr); },
         [&](EgfGl* g) { Raw(g, GL_QUAD_STRIP, qstrip, {}, false); }},
        {"quad strip with face normals", 26, [&](E3D_Medium* t) { return t->quadStripFN(t, qstrip.data(), 8, faceN.data()); },
         [&](EgfGl* g) {
             // Points 0 and 1 the first normal, 6 and 7 the last, the pairs between the mean of
             // the faces they join; flat shaded.
             const double r = std::sqrt(0.0625 + 0.0625 + 4);
             // The two inner pairs point along (0.25, 0, 2) and (0.25, 0.25, 2), the sums of
             // neighbouring face normals. Normalising is on, so their length does not matter. In
             // flat shading the last point of each quad gives its colour; PushAttrib keeps that
             // shading from reaching the second half of the comparison.
             g->PushAttrib(GL_LIGHTING_BIT);
             g->ShadeModel(GL_FLAT);
             Raw(g, GL_QUAD_STRIP, qstrip, {0, 0, 1, 0, 0, 1, 0.25 / r, 0, 2 / r, 0.25 / r, 0, 2 / r, 0.25 / r, 0.25 / r, 2 / r,
                                            0.25 / r, 0.25 / r, 2 / r, 0, 0.25, 1, 0, 0.25, 1}, false);
             g->PopAttrib();
         }},
        {"quad strip with vertex normals", 27, [&](E3D_Medium* t) { return t->quadStripVN(t, qstrip.data(), 8, qstripN.data()); },
         [&](EgfGl* g) { Raw(g, GL_QUAD_STRIP, qstrip, qstripN, false); }},
        {"stripped faces", 14, [&](E3D_Medium* t) {
             E3D_Strip one{6, nullptr, nullptr};
             std::vector<E3D_Point> pts(6), nms(6);
             for (int i = 0; i < 6; ++i) {
                 // x and y are halved so that two copies fit into the frame side by side; z stays
                 // as it is, and the reference below scales the same way.
                 pts[i] = {strip[3 * i] * 0.5, strip[3 * i + 1] * 0.5, strip[3 * i + 2]};
                 nms[i] = {stripN[3 * i], stripN[3 * i + 1], stripN[3 * i + 2]};
             }
             one.points = pts.data(), one.normals = nms.data();
             E3D_MaterialD m{{0.1, 0.2, 0.1}, {0.2, 0.7, 0.3}, {0.4, 0.4, 0.4}, 30, 1, {0.05, 0, 0}};
             E3D_StripGroup g{1, &one, &m};
             // The shift sits in elements 12 to 14, as OpenGL stores matrices. The two copies are
             // moved to (-0.4, 0.3) and (0.4, -0.3), which the reference reproduces with its two
             // translations.
             double m0[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.4, 0.3, 0, 1};
             double m1[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.4, -0.3, 0, 1};
             const double* mats[2] = {m0, m1};
             return t->strippedFaces(t, &g, 1, mats, 2, "part");
         },
         [&](EgfGl* g) {
             const float a[4] = {0.1f, 0.2f, 0.1f, 1}, d[4] = {0.2f, 0.7f, 0.3f, 1}, sp[4] = {0.4f, 0.4f, 0.4f, 1}, e[4] = {0.05f, 0, 0, 1};
             P half;
             // Every third number is a z and stays unscaled, matching the points handed to the
             // library.
             for (size_t i = 0; i < strip.size(); ++i) half.push_back(i % 3 == 2 ? strip[i] : strip[i] * 0.5);
             for (double dx : {-0.4, 0.4}) {
                 g->PushMatrix();
                 g->Translated(dx, dx < 0 ? 0.3 : -0.3, 0);
                 g->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, a);
                 g->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
                 g->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, sp);
                 g->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, e);
                 g->Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 30);
                 Raw(g, GL_TRIANGLE_STRIP, half, stripN, false);
                 g->PopMatrix();
             }
         }},
        {"body", 43, [&](E3D_Medium* t) {
             // A body triangle carries its three points and three normals in one record. The group
             // and its material live on the stack, so the call has to take what it needs before
             // the lambda returns.
             E3D_BodyTriangle b{};
             for (int i = 0; i < 3; ++i) {
                 b.p[i] = {tri[3 * i], tri[3 * i + 1], tri[3 * i + 2]};
                 b.n[i] = {triN[3 * i], triN[3 * i + 1], triN[3 * i + 2]};
             }
             E3D_FaceGroup g{};
             g.triangleCount = 1;
             g.triangles = &b;
             g.material = {{0.2f, 0.1f, 0.1f}, {0.8f, 0.3f, 0.2f}, {0.5f, 0.5f, 0.5f}, 20, 1, {0, 0, 0.1f}};
             E3D_BodyRecord rec{1, &g};
             return t->body(t, &rec);
         },
         [&](EgfGl* g) {
             const float a[4] = {0.2f, 0.1f, 0.1f, 1}, d[4] = {0.8f, 0.3f, 0.2f, 1}, sp[4] = {0.5f, 0.5f, 0.5f, 1}, e[4] = {0, 0, 0.1f, 1};
             g->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, a);
             g->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
             g->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, sp);
             g->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, e);
             g->Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 20);
             Raw(g, GL_TRIANGLES, tri, triN, false);
         }},
    };
    // Each case is drawn four ways: at once, by the raw program, walked into a display list of the
    // test's own, and through the scene's lists, first compiled and then replayed. The direct
    // drawing is held to the raw program, and both list frames are held to the walked one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        E3D_Object* s = Build(c.add);
        ASSERT_NE(s, nullptr);
        // The builder wraps a lone primitive: the scene holds an object and the object holds the
        // primitive.
        E3D_Object* object = s->u.scene.children.first;
        ASSERT_NE(object, nullptr);
        E3D_Object* prim = object->u.object.children.first;
        ASSERT_NE(prim, nullptr);
        EXPECT_EQ(prim->u.prim.kind, c.kind);
        LibraryState();
        // Points, lines and faces without normals are lit with the current normal, which an
        // earlier case may have left at any value. It is therefore set to the same vector before
        // each of the drawings compared.
        gl->Normal3d(0, 0, 1);
        eel3ddrw_DrawObject(nullptr, s, nullptr, nullptr);
        const std::vector<uint8_t> ours = Pixels();
        RawState();
        gl->Normal3d(0, 0, 1);
        c.raw(gl);
        const std::vector<uint8_t> theirs = Pixels();
        EXPECT_GT(Lit(theirs), 0u) << "the reference draws something";
        EXPECT_EQ(Differ(ours, theirs), 0u);
        // Compiled into lists and replayed, it draws as walked over the same attributes into
        // one list of the test's, replayed (Mesa lights a quad of vertex normals from a list
        // otherwise than at once).
        LibraryState();
        gl->Normal3d(0, 0, 1);
        // The second member says whether lists are called: 0 walks the objects, 1 calls their
        // lists, as the instance test below uses it. The stack is filled with the default
        // attributes because the compiled frame starts from them too.
        E3D_DrawContext walk{nullptr, 0, 0x721C};
        ASSERT_EQ(EGF3D_CreateAttrStack(&walk.stack), 0);
        EGF3D_SetDefaultAttrs(walk.stack);
        const GLuint list = gl->GenLists(1);
        gl->NewList(list, GL_COMPILE);
        eel3ddrw_DrawObject(nullptr, s, &walk, nullptr);
        gl->EndList();
        // The list was only recorded, so this call is what draws it. The attribute stack can go
        // afterwards, because the material values were stored in the list when it was recorded.
        gl->CallList(list);
        gl->DeleteLists(list, 1);
        EGF3D_DestroyAttrStack(walk.stack);
        const std::vector<uint8_t> walked = Pixels();
        LibraryState();
        gl->Normal3d(0, 0, 1);
        ASSERT_EQ(egf3dclp_DrawScene(s), 0);
        EXPECT_EQ(Differ(Pixels(), walked), 0u) << "compiled";
        LibraryState();
        gl->Normal3d(0, 0, 1);
        // The second call runs with the same state but finds the lists already made, so a
        // difference here and not above would point at the replay.
        ASSERT_EQ(egf3dclp_DrawScene(s), 0);
        EXPECT_EQ(Differ(Pixels(), walked), 0u) << "replayed";
    }
}

// Facets that fail the convexity and quad tests go through the tessellator: their pixels
// differ from the reference's triangles only along the inner edges.
TEST_F(Render, ConcaveFacetsAreTessellatedWithinTheirEdgePixels) {
    // An L-shaped hexagon and a bow-tie quad.
    const P ell = {-0.6, -0.6, 0, 0.6, -0.6, 0, 0.6, -0.1, 0, -0.1, -0.1, 0, -0.1, 0.6, 0, -0.6, 0.6, 0};
    const P up = {0, 0, 1};
    E3D_Object* s = Build([&](E3D_Medium* t) { return t->polygon(t, ell.data(), nullptr, 6, up.data(), 0); });
    ASSERT_NE(s, nullptr);
    uint32_t tess = 0, polygons = 0;
    // A call with null pointers only resets the counters, and a reading call resets them too. That
    // is why the dart further down again expects 1 and not 2.
    egf3dpgn_Counts(nullptr, nullptr);
    LibraryState();
    eel3ddrw_DrawObject(nullptr, s, nullptr, nullptr);
    const std::vector<uint8_t> ours = Pixels();
    egf3dpgn_Counts(&tess, &polygons);
    EXPECT_EQ(tess, 1u);
    EXPECT_EQ(polygons, 0u);
    RawState();
    // The L as two rectangles of triangles.
    Raw(gl, GL_TRIANGLES, {-0.6, -0.6, 0, 0.6, -0.6, 0, 0.6, -0.1, 0, -0.6, -0.6, 0, 0.6, -0.1, 0, -0.6, -0.1, 0,
                           -0.6, -0.1, 0, -0.1, -0.1, 0, -0.1, 0.6, 0, -0.6, -0.1, 0, -0.1, 0.6, 0, -0.6, 0.6, 0},
        up, true);
    const std::vector<uint8_t> theirs = Pixels();
    const size_t lit = Lit(theirs), differ = Differ(ours, theirs);
    EXPECT_GT(lit, 1000u);
    // The triangles' shared edges cross the L in at most a few diagonals of kSize pixels.
    EXPECT_LE(differ, size_t(3 * kSize)) << "of " << lit << " lit";

    // A dart: its reflex corner fails the quad test.
    const P dart = {-0.6, 0.6, 0, 0, -0.6, 0, 0.6, 0.6, 0, 0, 0.1, 0};
    s = Build([&](E3D_Medium* t) { return t->quadVN(t, dart.data(), nullptr, 0); });
    ASSERT_NE(s, nullptr);
    // The corner at (0, 0.1) lies inside the triangle of the other three, so the stored points
    // must fail the quad test before the drawing is looked at.
    const auto* q = static_cast<const E3D_QuadBlock*>(s->u.scene.children.first->u.object.children.first->u.prim.data);
    EXPECT_EQ(egf3dpgn_QuadPasses(q->p), 0);
    LibraryState();
    gl->Normal3d(0, 0, 1);
    eel3ddrw_DrawObject(nullptr, s, nullptr, nullptr);
    const std::vector<uint8_t> dartOurs = Pixels();
    egf3dpgn_Counts(&tess, &polygons);
    EXPECT_EQ(tess, 1u);
    RawState();
    gl->Normal3d(0, 0, 1);
    // Two triangles that share the line from the reflex corner (0, 0.1) to the tip (0, -0.6). With
    // one inner edge, the difference allowed below is one frame width.
    Raw(gl, GL_TRIANGLES, {-0.6, 0.6, 0, 0, -0.6, 0, 0, 0.1, 0, 0, 0.1, 0, 0, -0.6, 0, 0.6, 0.6, 0}, {}, false);
    const std::vector<uint8_t> dartTheirs = Pixels();
    EXPECT_GT(Lit(dartTheirs), 300u);
    EXPECT_LE(Differ(dartOurs, dartTheirs), size_t(kSize));
}

// A strip with face normals carries count - 2 of them: its last points take the last one,
// never reading past the block (ASan), as a fan with count - 1 does.
TEST_F(Render, StripsWithFaceNormalsTakeTheirLastNormalAtTheEnd) {
    // Five points make three faces, so three normals are given, in an array that ends right after
    // them. Points 0, 1 and 2 take normals 0, 1 and 2, and points 3 and 4 take normal 2 again, as
    // the reference below writes out.
    const P strip = {-0.8, -0.5, 0, -0.7, 0.4, 0, -0.2, -0.6, 0, 0.1, 0.5, 0, 0.5, -0.4, 0};
    const P normals = {0, 0, 1, 0.5, 0, 1, 0, 0.5, 1};
    E3D_Object* s = Build([&](E3D_Medium* t) { return t->stripFN(t, strip.data(), 5, normals.data()); });
    ASSERT_NE(s, nullptr);
    const auto* b = static_cast<const E3D_StripBlock*>(s->u.scene.children.first->u.object.children.first->u.prim.data);
    EXPECT_EQ(b->normalCount, 3u);
    LibraryState();
    eel3ddrw_DrawObject(nullptr, s, nullptr, nullptr);
    const std::vector<uint8_t> ours = Pixels();
    RawState();
    Raw(gl, GL_TRIANGLE_STRIP, strip, {0, 0, 1, 0.5, 0, 1, 0, 0.5, 1, 0, 0.5, 1, 0, 0.5, 1}, false);
    EXPECT_EQ(Differ(ours, Pixels()), 0u);
}

// The frame set-up read back from the live context.
TEST_F(Render, ViewportProjectionAndLightsReadBackFromTheContext) {
    E3D_RenderParams p{0, 200, 0, 100, 0, 0, 0, 1};
    ASSERT_EQ(egfvport_SetProjection(&viewport, &p, 200, 100, kOrtho), 0);
    // 200 pixels over the 2 units of width give 100 pixels a unit, and 0.01 is its inverse.
    EXPECT_DOUBLE_EQ(viewport.pixelScale, 100.0);
    EXPECT_DOUBLE_EQ(viewport.modelScale, 0.01);
    double m[16];
    gl->GetDoublev(GL_PROJECTION_MATRIX, m);
    // OpenGL keeps its matrices in floats.
    EXPECT_NEAR(m[0], 1.0, 1e-7);
    // A parallel projection has -2 / (far - near) here, and with -6 and 6 that is -2 / 12.
    EXPECT_NEAR(m[10], -1.0 / 6, 1e-7);
    EXPECT_DOUBLE_EQ(viewport.projection[10], m[10]);
    // OpenGL returns the matrix column by column and the viewport keeps it row by row, so element
    // 3 of one is element 12 of the other.
    EXPECT_DOUBLE_EQ(viewport.projection[3], m[12]) << "stored row by row";
    EXPECT_DOUBLE_EQ(viewport.corner[0], -1.0);
    EXPECT_DOUBLE_EQ(viewport.corner[3], -1.0);

    // The pixel range runs from 50 to 50, so the width is zero. Both scales must come out as 0
    // instead of a division by zero, and the call still succeeds.
    E3D_RenderParams zero{50, 50, 0, 100, 0, 0, 0, 1};
    ASSERT_EQ(egfvport_SetProjection(&viewport, &zero, 200, 100, kOrtho), 0);
    EXPECT_EQ(viewport.pixelScale, 0.0);
    EXPECT_EQ(viewport.modelScale, 0.0);

    // w = 2, h = 1, near -6, far 6: dist 2, 2 atan(0.5) = 53.13 degrees, planes 0.125 and 8.
    E3D_RenderParams persp{0, 200, 0, 100, 1, 0, 0, 1};
    const double box[6] = {-1, 1, -0.5, 0.5, -6, 6};
    ASSERT_EQ(egfvport_SetProjection(&viewport, &persp, 200, 100, box), 0);
    gl->GetDoublev(GL_PROJECTION_MATRIX, m);
    // The half angle's tangent is 0.5, so f is 2, and with an aspect of 2 the first element is 1
    // and the sixth 2. The planes at 0.125 and 8 give 8.125 / -7.875, about -1.032, and 2 /
    // -7.875, about -0.254.
    const double f = 1 / std::tan(std::atan(0.5)), n = 0.125, fa = 8;
    EXPECT_NEAR(m[0], f / 2.0, 1e-6);
    EXPECT_NEAR(m[5], f, 1e-6);
    EXPECT_NEAR(m[10], (fa + n) / (n - fa), 1e-6);
    EXPECT_NEAR(m[14], 2 * fa * n / (n - fa), 1e-6);

    using GetLight = void (*)(GLenum, GLenum, GLfloat*);
    // The light is read back through a function fetched by name from the OpenGL library, so the
    // check does not rest on the code under test.
    auto getLight = reinterpret_cast<GetLight>(os::gl::GetProcAddress("glGetLightfv"));
    ASSERT_NE(getLight, nullptr);
    // An eye at the origin looking down -z leaves the model-view at the identity, so the light and
    // the translation read back below are the plain numbers, with no view mixed in.
    const double eye[9] = {0, 0, 0, 0, 0, -1, 0, 1, 0};
    egfvport_SetEye(eye);
    E3D_Light lights[2]{};
    // An entry of kind 1 supplies ambient light: it goes into the light model and switches no
    // light on. Entries keep their place in the table, so the second one drives GL_LIGHT1 although
    // GL_LIGHT0 stays off.
    lights[0].kind = 1;
    lights[0].ambient[0] = lights[0].ambient[1] = lights[0].ambient[2] = 0.3f, lights[0].ambient[3] = 1;
    lights[1].kind = 0;
    lights[1].diffuse[0] = 1, lights[1].position[0] = 0, lights[1].position[1] = 0, lights[1].position[2] = 1,
    lights[1].position[3] = 1;
    // The centre of this box is (5, 10, 15), and the model-view must carry the opposite shift.
    const double model[6] = {0, 10, 0, 20, 0, 30};
    ASSERT_EQ(egfvport_SetModelTransform(kIdentity, model, 2, lights), 0);
    float v[4];
    gl->GetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[0], 0.3f);
    EXPECT_FALSE(gl->IsEnabled(GL_LIGHT0)) << "the ambient entry's light stays off";
    EXPECT_TRUE(gl->IsEnabled(GL_LIGHT1));
    getLight(GL_LIGHT1, GL_POSITION, v);
    EXPECT_FLOAT_EQ(v[0], -0.3f);
    EXPECT_FLOAT_EQ(v[1], 0.25f);
    EXPECT_FLOAT_EQ(v[2], 0.6f);
    EXPECT_FLOAT_EQ(v[3], 0.0f) << "(0, 0, 1, 1) is the default direction too";
    gl->GetDoublev(GL_MODELVIEW_MATRIX, m);
    EXPECT_DOUBLE_EQ(m[12], -5.0);
    EXPECT_DOUBLE_EQ(m[13], -10.0);
    EXPECT_DOUBLE_EQ(m[14], -15.0);

    // The default lights without a table.
    ASSERT_EQ(egfvport_SetModelTransform(kIdentity, kBox, 0, nullptr), 0);
    EXPECT_TRUE(gl->IsEnabled(GL_LIGHT0));
    // The table used before left this light on, so the default set has to switch it off.
    EXPECT_FALSE(gl->IsEnabled(GL_LIGHT1));
    gl->GetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[0], 0.2f);

    struct Mode {
        int32_t mode;
        GLint shade, polygon;
    } modes[] = {{1, GL_FLAT, GL_FILL}, {0, GL_SMOOTH, GL_FILL}, {2, GL_SMOOTH, GL_POINT}, {3, GL_SMOOTH, GL_LINE}};
    for (const Mode& k : modes) {
        // 99 stands in the first mode to show that it has no say. Mode 1 changes the shading to
        // flat, while 2 and 3 keep smooth shading and change how polygons are filled.
        E3D_RenderParams r{0, 10, 0, 10, 0, 99, k.mode, 0};   // the second mode is the one
        ASSERT_EQ(egfvport_SetDrawingState(&r), 0);
        GLint shade = 0, polygon[2] = {};
        gl->GetIntegerv(GL_SHADE_MODEL, &shade);
        gl->GetIntegerv(GL_POLYGON_MODE, polygon);
        EXPECT_EQ(shade, k.shade) << k.mode;
        EXPECT_EQ(polygon[0], k.polygon) << k.mode;
        EXPECT_TRUE(gl->IsEnabled(GL_DEPTH_TEST) && gl->IsEnabled(GL_LIGHTING) && gl->IsEnabled(GL_NORMALIZE));
    }
}

// The records of the clipping planes.
TEST(Clipping, PlanesRangesAndSections) {
    // Define is one entry with an operation number, like the object model's. In this test 6 sets a
    // record up from a viewport, 5 takes a plane, 8 flips it, 9 sets the hide flag, 10 takes a
    // position in percent through a pointer to float, and 4 resets.
    E3D_Viewport vp{};
    const double box[6] = {0, 10, 0, 10, 0, 10};
    std::memcpy(vp.box, box, sizeof box);
    for (int i = 0; i < 16; ++i) vp.model[i] = kIdentity[i];
    E3D_ClippingPlane r{};
    r.callerWord = 77;
    ASSERT_EQ(egf3dclp_Define(&r, 6, VXLPARAM(&vp), 0), 0);
    EXPECT_DOUBLE_EQ(r.plane[2], -1.0);
    // The range reaches a little past the box on both sides, from -0.01 to 10.01001 for a box from
    // 0 to 10. The plane starts halfway: (-0.01 + 10.01001) / 2 is 5.000005.
    EXPECT_NEAR(r.low, -0.01, 1e-12);
    EXPECT_NEAR(r.high, 10.01001, 1e-12);
    EXPECT_NEAR(r.plane[3], 5.000005, 1e-9);
    EXPECT_EQ(r.enabled, 1);
    ASSERT_EQ(r.sectionCount, 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.section[i][2], 5.000005, 1e-9);
    // Wound counter-clockwise about the normal (0, 0, -1): clockwise seen from +z.
    double area = 0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        // The shoelace sum gives twice the signed area seen from +z; a negative value means
        // clockwise.
        area += r.section[i][0] * r.section[j][1] - r.section[j][0] * r.section[i][1];
    }
    EXPECT_LT(area, 0);

    struct At {
        float percent;
        int count;
        double d;
    } at[] = {{0, 0, -0.01}, {100, 0, 10.01001}, {-20, 0, -0.01}, {130, 0, 10.01001}, {25, 4, 2.5 - 0.01 * 0.75 + 0.01001 * 0.25}};
    // The ends of the range lie outside the box, so 0 and 100 percent cut nothing and have no
    // section. -20 and 130 place the plane at the same ends, though the position is kept as given.
    // The row for 25 percent checks the four section corners and the stored position; its distance
    // is not compared.
    for (const At& a : at) {
        float p = a.percent;
        ASSERT_EQ(egf3dclp_Define(&r, 10, 0, VXLPARAM(&p)), 0);
        EXPECT_EQ(r.position, a.percent) << "stored unclamped";
        EXPECT_EQ(r.sectionCount, a.count) << a.percent;
        if (a.percent <= 0 || a.percent >= 100) EXPECT_NEAR(r.plane[3], a.d, 1e-9) << a.percent;
    }
    float half = 30;
    egf3dclp_Define(&r, 10, 0, VXLPARAM(&half));
    const E3D_ClippingPlane before = r;
    // Flipping turns the normal round and mirrors the position, 30 percent becoming 70, so the
    // plane stays where it was. A second flip has to give back the first record.
    egf3dclp_Define(&r, 8, 0, 0);
    EXPECT_DOUBLE_EQ(r.plane[2], 1.0);
    EXPECT_FLOAT_EQ(r.position, 70.0f);
    egf3dclp_Define(&r, 8, 0, 0);
    EXPECT_DOUBLE_EQ(r.plane[2], before.plane[2]);
    EXPECT_NEAR(r.plane[3], before.plane[3], 1e-9);
    EXPECT_FLOAT_EQ(r.position, 30.0f);

    egf3dclp_Define(&r, 9, 0, 0);
    EXPECT_TRUE(r.flags & E3D_CLIP_HIDE_SECTION);
    EXPECT_EQ(r.enabled, 1) << "still clipping";
    // The reset switches the plane off and drops its section, but callerWord, which belongs to the
    // caller, survives both this and the set-up above.
    egf3dclp_Define(&r, 4, 0, 0);
    EXPECT_EQ(r.callerWord, 77);
    EXPECT_EQ(r.enabled, 0);
    EXPECT_EQ(r.sectionCount, 0);
    EXPECT_EQ(egf3dclp_Define(nullptr, 1, 0, 0), -1);
    EXPECT_EQ(egf3dclp_Define(&r, 6, 0, 0), -1);

    // A corner cut, a hexagon and a plane through a face, on a box set by hand.
    struct Cut {
        double plane[4];
        float percent;
        int count;
    } cuts[] = {{{1, 1, 1, 0}, 5, 3}, {{1, 1, 1, 0}, 50, 6}, {{0, 0, 1, 0}, 0, 0}};
    // The percentage runs along the diagonal of the cube: at 5 percent the plane cuts one corner
    // into a triangle, and at 50 it passes the middle and crosses six edges. The third row is at
    // the end of its range, outside the box, and has no section.
    for (const Cut& c : cuts) {
        E3D_ClippingPlane k{};
        std::memcpy(k.box, box, sizeof box);
        egf3dclp_Define(&k, 5, 0, VXLPARAM(c.plane));
        // The two flips cancel each other for the normal and leave the range that the first one
        // worked out from the box; operation 10 needs that range to turn a percentage into a
        // distance.
        egf3dclp_Define(&k, 8, 0, 0);   // sets the range from the box
        egf3dclp_Define(&k, 8, 0, 0);
        float p = c.percent;
        egf3dclp_Define(&k, 10, 0, VXLPARAM(&p));
        EXPECT_EQ(k.sectionCount, c.count) << c.percent;
    }
    // The plane z = 10 through the top face: its four corners, never more than six stored.
    E3D_ClippingPlane face{};
    std::memcpy(face.box, box, sizeof box);
    // With a range of -100 to 100, 55 percent is -100 + 0.55 * 200 = 10, exactly the top face.
    // Each corner then lies on several cut edges at once, so a count of 4 shows that repeated
    // points are merged.
    face.plane[2] = -1, face.plane[3] = 10, face.low = -100, face.high = 100;
    float p = 55;
    egf3dclp_Define(&face, 10, 0, VXLPARAM(&p));
    EXPECT_NEAR(face.plane[3], 10.0, 1e-9);
    EXPECT_EQ(face.sectionCount, 4);

    E3D_ClippingPlane six[E3D_CLIP_PLANES]{};
    EXPECT_EQ(egf3dclp_AnyOn(six), 0);
    six[3].enabled = 1;
    EXPECT_EQ(egf3dclp_AnyOn(six), 1);
    EXPECT_EQ(egf3dclp_DisableAll(six), 0);
    EXPECT_EQ(egf3dclp_AnyOn(six), 0);
    // Components outside 0 to 1 are clamped: -1 is stored as 0 and 2 as 1.
    EXPECT_EQ(egf3dclp_SetColour(&six[0], -1, 0.5f, 2, 0.4f), 0);
    EXPECT_EQ(six[0].colour[0], 0.0f);
    EXPECT_EQ(six[0].colour[2], 1.0f);
}

// A cube cut at half its depth: nothing lit beyond the plane's image, and the section drawn
// translucent over the cut.
TEST_F(Render, ACubeCutAtHalfShowsNothingBeyondThePlaneAndItsSection) {
    // Six quads of a cube from -0.6 to 0.6, seen from the side (+x) after a turn.
    const double a = 0.6;
    // Corners 0 to 3 lie at x = -0.6 and 4 to 7 at x = 0.6. Each row of faces lists four corner
    // numbers of one side.
    const double c[8][3] = {{-a, -a, a}, {-a, -a, -a}, {-a, a, -a}, {-a, a, a}, {a, -a, a}, {a, -a, -a}, {a, a, -a}, {a, a, a}};
    const int faces[6][4] = {{4, 5, 6, 7}, {3, 2, 1, 0}, {7, 6, 2, 3}, {0, 1, 5, 4}, {1, 2, 6, 5}, {3, 0, 4, 7}};
    E3D_Object* s = Build([&](E3D_Medium* t) {
        for (const auto& f : faces) {
            double q[12];
            for (int i = 0; i < 4; ++i) std::memcpy(q + 3 * i, c[f[i]], sizeof c[0]);
            // A non-zero result stops the build at the first quad that could not be added, and the
            // scene is then expected to be null.
            if (t->quadVN(t, q, nullptr, 0)) return -1;
        }
        return 0;
    });
    ASSERT_NE(s, nullptr);
    // Looking down -z; the plane keeps x <= 0 at 50 % (plane (-1, 0, 0, d)).
    std::memcpy(viewport.box, kBox, sizeof kBox);
    // A reference into the viewport, not a copy, so the settings made below are what
    // egfvport_ApplyClipPlanes finds.
    E3D_ClippingPlane& clip = viewport.clip[0];
    const double plane[4] = {-1, 0, 0, 0};
    std::memcpy(clip.box, kBox, sizeof kBox);
    egf3dclp_Define(&clip, 5, 0, VXLPARAM(plane));
    egf3dclp_Define(&clip, 8, 0, 0);   // the range from the box, twice flipped back
    egf3dclp_Define(&clip, 8, 0, 0);
    float half = 50;
    egf3dclp_Define(&clip, 10, 0, VXLPARAM(&half));
    egf3dclp_Define(&clip, 7, 0, 1);
    egf3dclp_SetColour(&clip, 1, 0, 0, 0.5f);
    ASSERT_EQ(clip.sectionCount, 4);
    ASSERT_NEAR(clip.plane[3], 0.0, 1e-5);
    LibraryState();
    // Applied after the frame is set up, because OpenGL converts a clip plane with the model-view
    // matrix current at that moment. The planes are switched off again before the section is
    // drawn, since the section lies in the cutting plane itself.
    egfvport_ApplyClipPlanes(&viewport);
    eel3ddrw_DrawObject(nullptr, s, nullptr, nullptr);
    egf3dclp_GlOff();
    const std::vector<uint8_t> cut = Pixels();
    egf3dclp_DrawSection(&clip);
    // Read from the same frame as cut, with the section added on top, so the two differ by the
    // section alone. The background is taken last because it clears the target.
    const std::vector<uint8_t> section = Pixels();
    const std::vector<uint8_t> bg = Background();
    // x = 0 is the middle column: every lit pixel lies left of it.
    size_t beyond = 0, lit = 0, reddened = 0;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            const uint8_t* px = &cut[(size_t(y) * kSize + size_t(x)) * 4];
            const bool on = std::memcmp(px, &bg[0], 3) != 0;
            lit += on;
            // Column 48 starts at x = 0 and is let through, so rounding at the cut itself does not
            // count; anything from column 49 on is geometry that should have been cut away.
            if (on && x > kSize / 2) ++beyond;
            const uint8_t* sx = &section[(size_t(y) * kSize + size_t(x)) * 4];
            // The bytes are blue, green, red. A pixel counts when red rises by more than 40 while
            // blue does not rise, which is what a half-transparent red over the cut gives.
            reddened += sx[2] > px[2] + 40 && sx[0] < px[0] + 1;
        }
    EXPECT_GT(lit, 500u);
    EXPECT_EQ(beyond, 0u);
    EXPECT_GT(reddened, 0u) << "the translucent section";
}

// Without a current context the drawing takes its no-GL branch.
TEST(RenderNoGl, WithoutOffscreenRenderingNothingIsDrawnAndNothingCrashes) {
    // Runs without the fixture, as it needs the state the fixture avoids: no off-screen library in
    // use, so no pixel format, no context and no function table. The calls then have to report it
    // by return value, -1 for clearing and clipping and 0 for drawing an empty scene.
    os::gl::UseOffscreenRendering(false);
    os::gl::SetOfferedFormatsForTests(nullptr, 0);
    const os::gl::HDC dc = os::bitmap::CreateCompatibleDC(0);
    os::gl::PixelFormatDescriptor request{};
    request.size = sizeof request, request.version = 1;
    request.flags = os::gl::PFD_DRAW_TO_BITMAP | os::gl::PFD_SUPPORT_OPENGL;
    EXPECT_EQ(os::gl::ChoosePixelFormat(dc, &request), 0);
    EXPECT_EQ(os::gl::CreateContext(dc), os::gl::HGLRC{});
    EXPECT_EQ(egfgl_Table(), nullptr);
    EXPECT_EQ(egfvport_Clear(0, 0, 0), -1);
    E3D_Object* scene = e3d::Create(E3D_SCENE);
    EXPECT_EQ(eel3ddrw_DrawObject(nullptr, scene, nullptr, nullptr), 0);
    E3D_ClippingPlane six[E3D_CLIP_PLANES]{};
    EXPECT_EQ(egf3dclp_Apply(six), -1);
    e3d::Destroy(scene);
    os::bitmap::DeleteDC(dc);
}

// ---- display lists ----

// Calls through the library's table, logged, and glGenLists refused on request.
struct Log {
    // The record is global because OpenGL functions carry no user pointer. table is a copy of the
    // real one with some entries replaced, and the library fetches its functions through it while
    // a Logging object lives.
    EgfGl table{};
    std::vector<GLuint> calls;
    uint32_t generated = 0, materials = 0;
    bool refuse = false;
} g_log;

void GLAPIENTRY LoggedCall(GLuint list) {
    g_log.calls.push_back(list);
    // The real table is put back for the length of the call. Otherwise egfgl_Table would return
    // the logging table, and this function would call itself without end.
    egfgl_SetTableForTests(nullptr);
    egfgl_Table()->CallList(list);
    egfgl_SetTableForTests(&g_log.table);
}
GLuint GLAPIENTRY LoggedGen(GLsizei n) {
    ++g_log.generated;
    // glGenLists reports failure by returning 0, so that is what the refusal imitates. The call
    // has been counted by then, refused or not.
    if (g_log.refuse) return 0;
    egfgl_SetTableForTests(nullptr);
    const GLuint first = egfgl_Table()->GenLists(n);
    egfgl_SetTableForTests(&g_log.table);
    return first;
}
void GLAPIENTRY LoggedMaterial(GLenum face, GLenum name, const GLfloat* v) {
    ++g_log.materials;
    egfgl_SetTableForTests(nullptr);
    egfgl_Table()->Materialfv(face, name, v);
    egfgl_SetTableForTests(&g_log.table);
}

// The table of the current context with its calls logged, until the object goes.
struct Logging {
    explicit Logging(EgfGl* gl) {
        // The record is cleared first, so every scope counts from zero and refuse is off until the
        // test sets it. gl must be the context's own table; the fixture's pointer stays on it, so
        // calls the test makes through gl are not logged.
        g_log = Log{};
        g_log.table = *gl;
        g_log.table.CallList = &LoggedCall;
        g_log.table.GenLists = &LoggedGen;
        g_log.table.Materialfv = &LoggedMaterial;
        egfgl_SetTableForTests(&g_log.table);
    }
    // Removing the table in the destructor covers an early return from a failed ASSERT as well, so
    // a later test does not run on the logging functions.
    ~Logging() { egfgl_SetTableForTests(nullptr); }
};

class Lists : public Render {
protected:
    // A part holding one triangle, reached through three instances side by side.
    E3D_Object* Instanced() {
        return Build([](E3D_Medium* t) {
            E3D_Object* o = t->makeObject(t, nullptr);
            // setGroup chooses where the following primitives and instances go: first into the
            // part for the triangle, then back into the object for the three instances.
            t->setGroup(t, o);
            E3D_Object* part = t->makePart(t, nullptr);
            if (!part) return -1;
            t->setGroup(t, part);
            const double tri[9] = {-0.2, -0.2, 0, 0.2, -0.2, 0, 0, 0.25, 0};
            if (t->triangle(t, tri, nullptr)) return -1;
            t->setGroup(t, o);
            for (int i = 0; i < 3; ++i) {
                // The matrix is given as four rows with the shift in the last column, which puts
                // the copies at x = -0.6, 0 and 0.6.
                const double r0[4] = {1, 0, 0, -0.6 + 0.6 * i}, r1[4] = {0, 1, 0, 0}, r2[4] = {0, 0, 1, 0}, r3[4] = {0, 0, 0, 1};
                const double* rows[4] = {r0, r1, r2, r3};
                if (t->instance(t, part, 0, rows)) return -1;
            }
            return 0;
        });
    }
    // The first primitive, looked for through children, parts and instances.
    static E3D_Object* Triangle(E3D_Object* o) {
        if (!o) return nullptr;
        if (o->type == E3D_PRIMITIVE) return o;
        // An instance leads to the object it refers to, and parts are looked at before children,
        // since they are not in the child list. There is no guard against cycles, so the tree must
        // not contain one.
        if (o->type == E3D_INSTANCE) return Triangle(o->u.instance.referenced);
        if (o->type == E3D_OBJECT3D)
            for (uint32_t i = 0; i < o->u.object.partCount; ++i)
                if (E3D_Object* p = Triangle(o->u.object.parts[i])) return p;
        if (E3D_ChildList* l = e3d::Children(o))
            for (E3D_Object* c = l->first; c; c = c->next)
                if (E3D_Object* p = Triangle(c)) return p;
        return nullptr;
    }
};

TEST_F(Lists, AnInstancedPrimitiveReplaysItsInstanceListsInWalkOrder) {
    E3D_Object* s = Instanced();
    ASSERT_NE(s, nullptr);
    E3D_Object* tri = Triangle(s);
    ASSERT_NE(tri, nullptr);
    // The frame walked without lists, over the default attributes, is the reference.
    LibraryState();
    E3D_DrawContext walk{nullptr, 0, 0x721C};
    ASSERT_EQ(EGF3D_CreateAttrStack(&walk.stack), 0);
    EGF3D_SetDefaultAttrs(walk.stack);
    eel3ddrw_DrawObject(nullptr, s, &walk, nullptr);
    EGF3D_DestroyAttrStack(walk.stack);
    const std::vector<uint8_t> walked = Pixels();
    EXPECT_GT(Lit(walked), 100u);

    LibraryState();
    ASSERT_EQ(egf3dclp_DrawScene(s), 0);   // compiles and draws
    EXPECT_EQ(Differ(Pixels(), walked), 0u);
    // Drawing the scene numbers how often each primitive is reached. One triangle under three
    // instances counts three, and its block reserves six lists for each, 18 in all. The lists of
    // instance k start at L + 6k, which is the order of calls checked next.
    EXPECT_EQ(tri->u.prim.occurrenceCount, 3u);
    const auto* b = static_cast<const E3D_ListBlock*>(tri->u.prim.listBlock);
    ASSERT_NE(b, nullptr);
    const GLuint L = b->first;
    EXPECT_EQ(b->count, 18u);
    EXPECT_EQ(s->u.scene.caches.compileState, 1);
    {
        Logging log(gl);
        E3D_DrawContext dc{nullptr, 1, 0x721C};
        eel3ddrw_DrawObject(nullptr, s, &dc, nullptr);
        EXPECT_EQ(g_log.calls, (std::vector<GLuint>{L, L + 6, L + 12}));
    }
    LibraryState();
    {
        Logging log(gl);
        ASSERT_EQ(egf3dclp_DrawScene(s), 0);
        EXPECT_EQ(g_log.generated, 0u) << "replayed";
        // A replay is one call, to the scene's first list. The lists nested in it are run by
        // OpenGL itself and do not pass through the table, so they are not in the log.
        EXPECT_EQ(g_log.calls, (std::vector<GLuint>{s->u.scene.caches.lists[0]}));
    }
    EXPECT_EQ(Differ(Pixels(), walked), 0u);

    // Marked out of date: the next frame deletes and makes every list again, once.
    ASSERT_EQ(egf3dclp_InvalidateScene(s), 0);
    LibraryState();
    {
        Logging log(gl);
        ASSERT_EQ(egf3dclp_DrawScene(s), 0);
        // The count is of glGenLists calls, not of lists: one call can reserve a whole block, as
        // the primitive's 18 do.
        EXPECT_EQ(g_log.generated, 4u + 1u + 1u) << "the scene's four, the primitive's block and its face's";
    }
    EXPECT_EQ(Differ(Pixels(), walked), 0u);
    EXPECT_EQ(s->u.scene.caches.compileState, -1);
    EXPECT_EQ(tri->u.prim.occurrenceCount, 3u) << "counted anew, not added to";

    // The lists go with the scene.
    const GLuint first = static_cast<const E3D_ListBlock*>(tri->u.prim.listBlock)->first;
    // The names are collected before the scene is destroyed, because the blocks that hold them go
    // with it: 18 of the primitive, four of the scene and six of the face.
    std::vector<GLuint> named;
    for (GLuint i = 0; i < 18; ++i) named.push_back(first + i);
    for (GLuint l : s->u.scene.caches.lists) named.push_back(l);
    const auto* face = static_cast<const E3D_ListBlock*>(tri->u.prim.partLists[0]);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->count, 6u) << "two per instance";
    for (GLuint i = 0; i < face->count; ++i) named.push_back(face->first + i);
    size_t lists = 0;
    for (GLuint l : named) lists += gl->IsList(l);
    // 4 + 9 + 1 + 6 makes 20 of the 28 names that must be real lists now. Without this, the check
    // after the destruction could pass on names that had never been lists.
    EXPECT_GE(lists, 4u + 3 * 3 + 1 + 6);
    e3d::Destroy(s);
    // The fixture would otherwise destroy the scene a second time in TearDown.
    scene = nullptr;
    edit->root3D = nullptr;
    for (GLuint l : named) EXPECT_FALSE(gl->IsList(l)) << l;
}

TEST_F(Lists, AnotherContextWalksTheSceneAndARefusedListDrawsNothing) {
    E3D_Object* s = Instanced();
    ASSERT_NE(s, nullptr);
    LibraryState();
    ASSERT_EQ(egf3dclp_DrawScene(s), 0);
    const std::vector<uint8_t> first = Pixels();

    // A second window's context: the same frame, walked, nothing compiled.
    const os::gl::HDC dc2 = os::bitmap::CreateCompatibleDC(0);
    // The second context gets a bitmap of the same size, so its frame can be compared byte by byte
    // with the first.
    os::bitmap::BitmapInfoHeader h;
    h.width = kSize, h.height = kSize, h.bitCount = 32;
    void* bits = nullptr;
    const os::bitmap::HBITMAP dib2 = os::bitmap::CreateDIBSection(dc2, &h, nullptr, 0, &bits);
    const os::Handle old2 = os::bitmap::SelectObject(dc2, dib2);
    os::gl::PixelFormatDescriptor f{};
    f.flags = os::gl::PFD_DRAW_TO_BITMAP | os::gl::PFD_SUPPORT_OPENGL, f.colorBits = 32;
    ASSERT_TRUE(os::gl::SetPixelFormat(dc2, os::gl::ChoosePixelFormat(dc2, &f), &f));
    const os::gl::HGLRC second = os::gl::CreateContext(dc2);
    ASSERT_EQ(egfvport_MakeCurrent(dc2, second), 1);
    LibraryState();
    {
        Logging log(gl);
        ASSERT_EQ(egf3dclp_DrawScene(s), 0);
        // Display lists belong to the context that compiled them. In another one the scene must
        // fall back to walking the objects, without calling the old names and without compiling
        // anew.
        EXPECT_EQ(g_log.generated, 0u);
        EXPECT_TRUE(g_log.calls.empty()) << "walked, no list called";
    }
    EXPECT_EQ(Differ(Pixels(), first), 0u);
    os::gl::MakeCurrent(dc2, 0);
    os::gl::DeleteContext(second);
    os::bitmap::SelectObject(dc2, old2);
    os::bitmap::DeleteObject(dib2);
    os::bitmap::DeleteDC(dc2);
    // The first context is made current again, because the scene's lists live there and the rest
    // of the test and TearDown use it.
    ASSERT_EQ(egfvport_MakeCurrent(dc, context), 1);

    // glGenLists refused: -1, nothing drawn.
    E3D_Object* fresh = Instanced();
    LibraryState();
    const std::vector<uint8_t> background = Pixels();
    {
        Logging log(gl);
        // Set after the Logging object is made, since its constructor resets the record.
        g_log.refuse = true;
        EXPECT_EQ(egf3dclp_CompileScene(fresh), -1);
    }
    EXPECT_EQ(Differ(Pixels(), background), 0u);
}

// ---- the attribute stack ----

E3D_AttrValue Value(int32_t kind, int32_t id, float r, float g = 0, float b = 0, float a = 1) {
    // The default arguments let a test name just the components it cares about; alpha is 1 unless
    // given. The float value in the allocation test below is passed through r too.
    E3D_AttrValue v{};
    v.kind = kind, v.id = id, v.inUse = 1;
    v.value.rgba[0] = r, v.value.rgba[1] = g, v.value.rgba[2] = b, v.value.rgba[3] = a;
    return v;
}

TEST_F(Render, TheAttributeStackLocksPushesFirstOfIdAndAppliesOnlyWhatChanged) {
    E3D_AttrStack* st = nullptr;
    ASSERT_EQ(EGF3D_CreateAttrStack(&st), 0);
    E3D_RenderParams p{};
    // Read as red 255, green 128 and blue 0, which gives the 1.0 and 128 / 255 expected below.
    p.overrideColour = 0xFF8000;
    // The override has to be set before the defaults: it locks id 12, and filling in the defaults
    // then stops there. So id 11 has its default while 17 has none.
    ASSERT_EQ(EGF3D_SetOverrideColour(&p, st), 0);
    ASSERT_EQ(EGF3D_SetDefaultAttrs(st), 0);
    E3D_AttrValue* c12 = EGF3D_GetCurrentAttrValue(st, 12, nullptr);
    ASSERT_NE(c12, nullptr);
    EXPECT_FLOAT_EQ(c12->value.rgba[0], 1.0f);
    EXPECT_NEAR(c12->value.rgba[1], 128 / 255.0, 1e-6);
    EXPECT_EQ(EGF3D_GetCurrentAttrValue(st, 17, nullptr), nullptr) << "the defaults stop at the locked id 12";
    EXPECT_FLOAT_EQ(EGF3D_GetCurrentAttrValue(st, 11, nullptr)->value.rgba[0], 1.0f);
    // A frame cannot push over a locked value either.
    E3D_AttrValue green = Value(E3D_AV_RGB, 12, 0, 1, 0);
    E3D_AttrValue* one[1] = {&green};
    const E3D_ValueSet set1{1, one};
    EGF3D_PushAttrFrame(st, &set1);
    EXPECT_FLOAT_EQ(EGF3D_GetCurrentAttrValue(st, 12, nullptr)->value.rgba[0], 1.0f);
    EGF3D_PopAttrFrame(st);
    EGF3D_DestroyAttrStack(st);

    ASSERT_EQ(EGF3D_CreateAttrStack(&st), 0);
    ASSERT_EQ(EGF3D_SetDefaultAttrs(st), 0);
    E3D_AttrValue* grey = EGF3D_GetCurrentAttrValue(st, 14, nullptr);
    EXPECT_EQ(grey, nullptr);
    // a and b share an id in one set, and the first must win. The two named values also share an
    // id; their names are separate arrays with equal bytes, so a comparison of pointers instead of
    // text would take them for different attributes.
    E3D_AttrValue a = Value(E3D_AV_RGB, 14, 0.9f), b = Value(E3D_AV_RGB, 14, 0.1f), named1 = Value(E3D_AV_RGB, 59, 0.3f),
                  named2 = Value(E3D_AV_RGB, 59, 0.6f);
    char n1[] = "finish", n2[] = "finish";
    named1.name = n1, named2.name = n2;
    E3D_AttrValue* two[3] = {&a, &b, &named1};
    const E3D_ValueSet set2{3, two};
    {
        Logging log(gl);
        EGF3D_PushAttrFrame(st, &set2);
        // The address returned is that of the test's own value: a frame refers to the caller's
        // values and does not copy them, so they must outlive the frame.
        EXPECT_EQ(EGF3D_GetCurrentAttrValue(st, 14, nullptr), &a) << "the first value of an id only";
        EGF3D_ApplyMaterials(st);
        EXPECT_EQ(g_log.materials, 1u) << "only the diffuse colour changed";
        // Applying twice without a change in between sends nothing the second time, so the count
        // stays at 1.
        EGF3D_ApplyMaterials(st);
        EXPECT_EQ(g_log.materials, 1u) << "nothing changed, nothing given to OpenGL";
        // A named attribute of the same name bytes is the same attribute.
        E3D_AttrValue* three[1] = {&named2};
        const E3D_ValueSet set3{1, three};
        EGF3D_PushAttrFrame(st, &set3);
        EXPECT_EQ(EGF3D_GetCurrentAttrValue(st, 59, "finish"), &named2);
        // Popping brings back the value of the frame below, here named1, and the second pop leaves
        // just the defaults.
        EGF3D_PopAttrFrame(st);
        EXPECT_EQ(EGF3D_GetCurrentAttrValue(st, 59, "finish"), &named1);
        EGF3D_PopAttrFrame(st);
        EXPECT_EQ(EGF3D_GetCurrentAttrValue(st, 14, nullptr), nullptr) << "the frame's attribute went with it";
        EXPECT_EQ(EGF3D_GetCurrentAttrValue(st, 59, "finish"), nullptr);
        EXPECT_FLOAT_EQ(EGF3D_GetCurrentAttrValue(st, 12, nullptr)->value.rgba[0], 0.5f);
    }
    // A translucent diffuse colour: blending on with the hint 0x1101; the next step turns it
    // off first.
    E3D_AttrValue glass = Value(E3D_AV_RGBA, 14, 0.2f, 0.4f, 0.6f, 0.5f);
    E3D_AttrValue* g1[1] = {&glass};
    const E3D_ValueSet gs{1, g1};
    EGF3D_PushAttrFrame(st, &gs);
    EGF3D_ApplyMaterials(st);
    EXPECT_TRUE(gl->IsEnabled(GL_BLEND));
    GLint hint = 0;
    gl->GetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &hint);
    EXPECT_EQ(hint, 0x1101);
    EGF3D_PopAttrFrame(st);
    // Popping the frame changes the stack but not OpenGL. Blending goes off when the materials are
    // next applied, which is why this call comes before the check.
    EGF3D_ApplyMaterials(st);
    EXPECT_FALSE(gl->IsEnabled(GL_BLEND));
    EGF3D_DestroyAttrStack(st);
}

int32_t StackInUse() {
    int32_t inUse = 0, a = 0, b = 0, c = 0, d = 0;
    RMM_GetRMMStatistics(&inUse, &a, &b, &c, &d);
    return inUse;
}

// Every allocation of the stack refused in turn: the stack stays usable, nothing is left.
TEST_F(Render, ARefusedAllocationAtEachStepLeavesAUsableStack) {
    E3D_AttrValue a = Value(E3D_AV_RGB, 13, 0.9f), b = Value(E3D_AV_FLOAT, 17, 20.0f);
    E3D_AttrValue* values[2] = {&a, &b};
    const E3D_ValueSet set{2, values};
    const int32_t before = StackInUse();
    // Each round refuses allocations from the nth on, so the failure moves one step further
    // through the calls below. Afterwards the block count must be back at its first value,
    // whichever step was hit.
    for (int64_t n = 1; n < 40; ++n) {
        SCOPED_TRACE(n);
        e3d::FailAllocationsFrom(n);
        E3D_AttrStack* st = nullptr;
        const int32_t made = EGF3D_CreateAttrStack(&st);
        // If the stack could not be made, st is null and these calls still receive it, so they
        // have to accept null.
        EGF3D_SetDefaultAttrs(st);
        EGF3D_ReplaceAttrValues(st, &set);
        EGF3D_PushAttrFrame(st, &set);
        // Memory is allowed again before the check, so the check tests the state the failure left
        // behind and not a further refusal.
        e3d::FailAllocationsFrom(0);
        if (made == 0) {
            ASSERT_NE(st, nullptr);
            // Usable: a frame pushed and popped, the materials applied.
            E3D_AttrValue c = Value(E3D_AV_RGB, 16, 0.3f);
            E3D_AttrValue* one[1] = {&c};
            const E3D_ValueSet s1{1, one};
            EXPECT_EQ(EGF3D_PushAttrFrame(st, &s1), 0);
            EXPECT_EQ(EGF3D_GetCurrentAttrValue(st, 16, nullptr), &c);
            EXPECT_EQ(EGF3D_ApplyMaterials(st), 0);
            EGF3D_PopAttrFrame(st);
            // The first pop removes the frame of s1. The second is for the frame pushed during the
            // refusals and runs even if that push did not take effect, so it has to cope with a
            // frame that is not there.
            EGF3D_PopAttrFrame(st);
            EXPECT_EQ(EGF3D_GetCurrentAttrValue(st, 16, nullptr), nullptr);
        } else {
            EXPECT_EQ(st, nullptr);
        }
        EGF3D_DestroyAttrStack(st);
        EXPECT_EQ(StackInUse(), before);
    }
}

// A rendered frame made a paste element: the DIB section's raster in it.
TEST_F(Render, ARenderedFrameBecomesAPasteElement) {
    LibraryState();
    // The bitmap is about to be read through its device context instead of OpenGL, so drawing has
    // to be complete first.
    gl->Finish();
    // The order is x1, x2, y1, y2, as the checks of x2 = 2000 and y2 = 3000 below confirm.
    const int32_t mer[4] = {10, 2000, 20, 3000};
    EEL_OBJECT* e = EGF3D_CreatePasteFromDC(VXHANDLE(dc), 0, kSize, kSize, mer);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, 12u);
    EXPECT_EQ(e->u.paste.rect.x2, 2000);
    EXPECT_EQ(e->u.paste.rect.y2, 3000);
    EXPECT_EQ(e->u.paste.colour, 0xFFFFFFu);
    EXPECT_EQ(e->u.paste.rop, 0u);
    EXPECT_EQ(e->u.paste.colour2, 0xFFFFFFu);
    EXPECT_NE(e->u.paste.raster, nullptr);
    EXPECT_EQ(e->u.paste.open3, 200u);
    EXPECT_EQ(e->u.paste.open4, 200u);
    EEL_DestroyObject(e);
}

// A patch surface follows its entry in the scene's patch table: hidden draws nothing, the
// highlight switch draws it light green, else its own material; the list word takes L.
TEST_F(Render, PatchSurfacesFollowTheirPatchTableEntry) {
    const P strip = {-0.6, -0.5, 0, -0.6, 0.5, 0, 0, -0.5, 0.1, 0, 0.5, 0.1, 0.6, -0.5, 0, 0.6, 0.5, 0};
    const P normals = {0, 0, 1, 0, 0, 1, 0.1, 0, 1, 0.1, 0, 1, 0, 0, 1, 0, 0, 1};
    std::vector<E3D_Point> pts(6), nms(6);
    // The plain numbers are copied into points, since the strip record takes typed arrays. pts and
    // nms have to stay alive while the scene is built.
    for (int i = 0; i < 6; ++i) pts[i] = {strip[3 * i], strip[3 * i + 1], strip[3 * i + 2]}, nms[i] = {normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]};
    E3D_Strip one{6, pts.data(), nms.data()};
    E3D_SubMesh mesh{};
    mesh.stripCount = 1, mesh.strips = &one;
    mesh.material = {{0.3f, 0.1f, 0.1f}, {0.9f, 0.2f, 0.2f}, {0, 0, 0}, 10, 1, {0, 0, 0}};
    E3D_PatchBlock block{};
    // tableIndex 1 picks the second entry of the table made below.
    block.tableIndex = 1, block.mode = 1, block.subMeshCount = 1, block.subMeshes = &mesh;
    block.transform[0] = -999999.0;
    E3D_Object* s = Build([&](E3D_Medium* t) { return t->patchSurface(t, &block); });
    ASSERT_NE(s, nullptr);
    // Two entries of 72 words, allocated with the library's own allocator and handed to the scene,
    // so the test does not free them.
    auto* table = static_cast<uint32_t*>(E3D_CALLOC(2 * 72, sizeof(uint32_t), "test"));
    table[3] = 2;
    s->u.scene.caches.patchStates = table;
    // The words used below are 4, which hides the patch, 5, which highlights it, and 7, where the
    // drawing code stores the first list of the patch.
    uint32_t* entry = table + 72;

    auto raw = [&](const float* ambient, const float* diffuse, bool highlight) {
        RawState();
        gl->Normal3d(0, 0, 1);
        const float none[4] = {0, 0, 0, 1};
        gl->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
        gl->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        // Highlighted, the patch sets ambient, diffuse and emission but neither specular nor
        // shininess, so both keep the values of the drawing before. Material state outlives
        // RawState, and the reference relies on that just as the library's frame does.
        if (!highlight) {
            gl->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
            gl->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
            gl->Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 10);
        } else {
            gl->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        }
        Raw(gl, GL_TRIANGLE_STRIP, strip, normals, false);
        return Pixels();
    };
    LibraryState();
    gl->Normal3d(0, 0, 1);
    eel3ddrw_DrawObject(nullptr, s, nullptr, nullptr);
    const std::vector<uint8_t> own = Pixels();
    const float a[4] = {0.3f, 0.1f, 0.1f, 1}, d[4] = {0.9f, 0.2f, 0.2f, 1}, green[4] = {0.45f, 0.9f, 0.45f, 1};
    // The raw program draws over the frame, so own has to be a copy taken before.
    EXPECT_EQ(Differ(own, raw(a, d, false)), 0u);
    EXPECT_GT(Lit(own), 1000u);
    EXPECT_EQ(entry[7], 0u) << "drawn at once: no list";

    entry[5] = 1;
    LibraryState();
    gl->Normal3d(0, 0, 1);
    eel3ddrw_DrawObject(nullptr, s, nullptr, nullptr);
    const std::vector<uint8_t> lit = Pixels();
    EXPECT_EQ(Differ(lit, raw(green, green, true)), 0u);

    // The highlight switch is still on here, which shows that hiding takes precedence over it.
    entry[4] = 1;
    LibraryState();
    eel3ddrw_DrawObject(nullptr, s, nullptr, nullptr);
    EXPECT_EQ(Lit(Pixels()), 0u) << "hidden";

    entry[4] = entry[5] = 0;
    LibraryState();
    // Drawn through the scene's lists this time, so the list word that stayed 0 after the direct
    // drawing must now name the patch's first list.
    ASSERT_EQ(egf3dclp_DrawScene(s), 0);
    E3D_Object* patch = s->u.scene.children.first->u.object.children.first;
    EXPECT_EQ(entry[7], static_cast<const E3D_ListBlock*>(patch->u.prim.listBlock)->first) << "the list word";
    EXPECT_GT(Lit(Pixels()), 1000u);
}

// Triangle Mesh and Quad Mesh items draw as the shapes of their sub-kinds.
TEST_F(Render, MeshItemsDrawAsTheirShapes) {
    E3D_MeshItem item{};
    item.subKind = 2;
    const double tri[9] = {-0.7, -0.6, 0, 0.8, -0.5, 0.2, 0.1, 0.7, -0.3}, n[9] = {0, 0, 1, 0.2, 0, 1, 0, 0.2, 1};
    for (int i = 0; i < 3; ++i) item.p[i] = {tri[3 * i], tri[3 * i + 1], tri[3 * i + 2]}, item.n[i] = {n[3 * i], n[3 * i + 1], n[3 * i + 2]};
    LibraryState();
    // The data pointer starts at the item's points, past its leading sub-kind, which travels as a
    // separate argument. Sub-kind 2 has a normal for each point.
    ASSERT_EQ(egf3dpgn_DrawElement(E3D_MESH_TRIANGLES, 2, &item.p), 0);
    const std::vector<uint8_t> ours = Pixels();
    RawState();
    Raw(gl, GL_TRIANGLES, P(tri, tri + 9), P(n, n + 9), false);
    EXPECT_EQ(Differ(ours, Pixels()), 0u);
    LibraryState();
    // An unknown sub-kind is not an error: the call returns 0 and the frame stays empty.
    EXPECT_EQ(egf3dpgn_DrawElement(E3D_MESH_TRIANGLES, 9, &item.p), 0);
    EXPECT_EQ(Lit(Pixels()), 0u) << "a sub-kind above 8 is passed over";
    // A quad item with a face normal.
    E3D_QuadBlock q{};
    const double c[12] = {-0.5, -0.5, 0, 0.5, -0.5, 0, 0.5, 0.5, 0, -0.5, 0.5, 0};
    for (int i = 0; i < 4; ++i) q.p[i] = {c[3 * i], c[3 * i + 1], c[3 * i + 2]};
    // Sub-kind 1 has one normal for the whole face, so the first of the block's normals is enough.
    q.n[0] = {0, 0, 1};
    LibraryState();
    ASSERT_EQ(egf3dpgn_DrawElement(E3D_MESH_QUADS, 1, &q), 0);
    const std::vector<uint8_t> quad = Pixels();
    RawState();
    Raw(gl, GL_QUADS, P(c, c + 12), {0, 0, 1}, true);
    EXPECT_EQ(Differ(quad, Pixels()), 0u);
}

// Containers: skip bits put back, an identity transform pushes nothing, a billboard faces
// the viewer about y, a reference list draws each reference with its transform.
TEST_F(Render, ContainersRestoreSkipBitsAndBillboardsFaceTheViewer) {
    const double tri[9] = {-0.3, -0.3, 0, 0.3, -0.3, 0, 0, 0.3, 0};
    E3D_Object* s = Build([&](E3D_Medium* t) { return t->triangle(t, tri, nullptr); });
    ASSERT_NE(s, nullptr);
    E3D_Object* object = s->u.scene.children.first;
    // One container starts with its skip bit set and the scene with it clear. Drawing must leave
    // both as they were, so that a draw which sets the bit for its own use and simply clears it
    // afterwards would be caught.
    object->u.object.flags |= E3D_CF_SKIP;
    const uint32_t sceneFlags = s->u.scene.flags;
    LibraryState();
    eel3ddrw_DrawObject(nullptr, s, nullptr, nullptr);
    const std::vector<uint8_t> plain = Pixels();
    EXPECT_TRUE(object->u.object.flags & E3D_CF_SKIP) << "set before, set after";
    EXPECT_EQ(s->u.scene.flags, sceneFlags) << "clear before, clear after";

    // Under a model-view turned by 50 degrees about y, a billboard draws its child unturned.
    E3D_Object* board = e3d::Create(E3D_BILLBOARD);
    board->u.group.billboard = 1;
    // The transform is given an identity diagonal so that the billboard adds no placing of its
    // own.
    for (int i = 0; i < 4; ++i) board->u.group.transform.m[i][i] = 1;
    E3D_Object* prim = object->u.object.children.first;
    // The primitive is moved by hand: the old list is emptied and the primitive's links are
    // cleared before it is appended elsewhere. Leaving either in place would make it reachable
    // from two parents, and both would destroy it.
    object->u.object.children.first = object->u.object.children.last = nullptr;
    prim->prev = prim->next = prim->parent = nullptr;
    e3d::Append(board, prim);
    e3d::Append(object, board);
    LibraryState();
    const double c = std::cos(50 * M_PI / 180), sn = std::sin(50 * M_PI / 180);
    // A turn about y, stored column by column: the first column (cos, 0, -sin) is where x goes.
    const double turn[16] = {c, 0, -sn, 0, 0, 1, 0, 0, sn, 0, c, 0, 0, 0, 0, 1};
    gl->MultMatrixd(turn);
    eel3ddrw_DrawObject(nullptr, s, nullptr, nullptr);
    const std::vector<uint8_t> boarded = Pixels();
    EXPECT_LE(Differ(boarded, plain), size_t(kSize)) << "the turn undone, within rounding at the edges";
    LibraryState();
    // The control: the same turn without a billboard narrows the triangle to cos 50, about 0.64 of
    // its width. It shows that the turn really reaches the frame, so the match above is not due to
    // a turn without effect.
    gl->MultMatrixd(turn);
    gl->Normal3d(0, 0, 1);
    Raw(gl, GL_TRIANGLES, P(tri, tri + 9), {}, false);
    EXPECT_GT(Differ(Pixels(), plain), size_t(kSize)) << "turned, the triangle is narrower";
}


// ---- kinds placed by a frame ----

constexpr double kDeg = 0.01745329251888889;

TEST(Solids, CircleAndEllipseStripsWalkTheTenDegreeGrid) {
    struct Case {
        const char* name;
        double start, end;   // degrees
        int32_t ellipse;
        std::vector<double> degrees;   // the strip's angles
        int32_t loop;
    } cases[] = {
        {"full circle", 0, 360, 0, {}, 0},
        {"0 to 85", 0, 85, 0, {0, 10, 20, 30, 40, 50, 60, 70, 80, 85}, 0},
        {"5 to 95", 5, 95, 0, {5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 95}, 0},
        {"350 to 10 wraps", 350, 10, 0, {350, 360, 370}, 0},
        {"equal ellipse angles close a loop", 45, 45, 1, {}, 1},
        {"angles past a turn are taken modulo one", 360 + 355, 720 + 5, 0, {355, 360, 365}, 0},
        {"negative angles too", -10, 10, 1, {350, 360, 370}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double a[80];
        int32_t loop = -1;
        // The angles go in as floats and come out as doubles, hence the tolerance of 1e-4 degrees.
        // The strip is the start, each multiple of ten in between and the end: 5 to 95 gives 5,
        // 10, 20 up to 90, and 95. An end below its start gets a full turn, so 350 to 10 gives
        // 350, 360, 370.
        const uint32_t n = egf3dsol_ArcAngles(float(c.start * kDeg), float(c.end * kDeg), c.ellipse, a, &loop);
        EXPECT_EQ(loop, c.loop);
        std::vector<double> want = c.degrees;
        // An empty list stands for the whole grid. The circle is a strip and repeats its first
        // point at 360 degrees, 37 points; the ellipse is a loop that OpenGL closes, so 36 do.
        if (want.empty())
            for (int k = 0; k < (c.ellipse ? 36 : 37); ++k) want.push_back(10.0 * k);
        ASSERT_EQ(n, want.size());
        for (uint32_t k = 0; k < n; ++k) EXPECT_NEAR(a[k] / kDeg, want[k], 1e-4) << k;
    }
    double a[80];
    int32_t loop = 0;
    // The array has room for 80 angles. Huge, infinite or undefined input must stay within it, so
    // the number of steps has to be bounded whatever the angles are.
    EXPECT_LE(egf3dsol_ArcAngles(1e30f, -3e29f, 0, a, &loop), 74u) << "an unbounded angle walks one turn at most";
    EXPECT_LE(egf3dsol_ArcAngles(NAN, INFINITY, 1, a, &loop), 74u);
}

TEST(Solids, TheFrameTransformPlacesLocalAxes) {
    // Axis along y with reference x: local x stays x, local y becomes -z.
    const E3D_Frame f{{1, 2, 3}, {0, 5, 0}, {2, 0.5, 0}};
    double m[16];
    egf3dsol_FrameMatrix(&f, m);
    // The axis (0, 5, 0) is not of unit length and the reference (2, 0.5, 0) is not at right
    // angles to it. Scaled, z is (0, 1, 0); without its part along z the reference becomes x = (1,
    // 0, 0); y is z cross x = (0, 0, -1). These are the columns, followed by the origin.
    const double want[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], want[i], 1e-12) << i;
    // A reference along the axis and a zero axis still give an orthonormal frame.
    for (const E3D_Frame& g : {E3D_Frame{{0, 0, 0}, {0, 0, 2}, {0, 0, 1}}, E3D_Frame{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}) {
        // Neither input fixes a direction for x, and the second has no axis either. The three
        // columns must still have length 1, which a division by a zero length would not give.
        egf3dsol_FrameMatrix(&g, m);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] + m[4 * c + 2] * m[4 * c + 2], 1.0, 1e-12);
    }
}

// Vertices and begun primitives through the table, logged.
struct VertexLog {
    EgfGl table{};
    std::vector<E3D_Point> vertices;
    std::vector<GLenum> begun;
} g_vlog;
void GLAPIENTRY LoggedBegin(GLenum kind) {
    g_vlog.begun.push_back(kind);
    // Switches to the real table for the forwarded call, as the list log above does, since calling
    // through the logging one would come straight back here.
    egfgl_SetTableForTests(nullptr);
    egfgl_Table()->Begin(kind);
    egfgl_SetTableForTests(&g_vlog.table);
}
void GLAPIENTRY LoggedVertex(GLdouble x, GLdouble y, GLdouble z) {
    // These are the numbers given to OpenGL, before any matrix, so with the plain frame below they
    // are the solid's own coordinates.
    g_vlog.vertices.push_back({x, y, z});
    egfgl_SetTableForTests(nullptr);
    egfgl_Table()->Vertex3d(x, y, z);
    egfgl_SetTableForTests(&g_vlog.table);
}
struct Vertices {
    explicit Vertices(EgfGl* gl) {
        g_vlog = VertexLog{};
        g_vlog.table = *gl;
        g_vlog.table.Begin = &LoggedBegin;
        g_vlog.table.Vertex3d = &LoggedVertex;
        egfgl_SetTableForTests(&g_vlog.table);
    }
    ~Vertices() { egfgl_SetTableForTests(nullptr); }
};

// Origin, axis and reference direction of a frame that changes nothing: z is the axis and x the
// reference.
const double kFrameZ[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};

E3D_Object* FirstPrimitive(E3D_Object* o) {
    if (!o) return nullptr;
    if (o->type == E3D_PRIMITIVE) return o;
    // Follows children alone, which is enough for scenes of one primitive; unlike Triangle it does
    // not enter parts or instances.
    if (E3D_ChildList* l = e3d::Children(o))
        for (E3D_Object* c = l->first; c; c = c->next)
            if (E3D_Object* p = FirstPrimitive(c)) return p;
    return nullptr;
}

TEST_F(Render, SolidsHaveTheirPartsSizesAndFaceSwitches) {
    struct Case {
        const char* name;
        std::function<int32_t(E3D_Medium*)> add;
        uint32_t faces, edges, vertices;
        std::vector<E3D_Point> corners;
    } cases[] = {
        {"sphere", [](E3D_Medium* t) { return t->sphere(t, 0.5, kFrameZ); }, 1, 0, 2, {{0, 0, 0.5}, {0, 0, -0.5}}},
        {"cone of 45 degrees is as high as its radius", [](E3D_Medium* t) { return t->cone(t, 2, 45, 3, kFrameZ); }, 2, 1, 2,
         {{2, 0, 0}, {0, 0, 2}}},
        {"cylinder", [](E3D_Medium* t) { return t->cylinder(t, 0.3, 0.6, 1.5, 7, kFrameZ); }, 3, 2, 2, {{0.6, 0, 0}, {0.3, 0, 1.5}}},
        {"box", [](E3D_Medium* t) { return t->box(t, 1, 0.8, 0.6, 0x08 | 0x100, kFrameZ); }, 6, 12, 8,
         {{-0.5, -0.4, 0.3}, {-0.5, -0.4, -0.3}, {-0.5, 0.4, -0.3}, {-0.5, 0.4, 0.3},
          {0.5, -0.4, 0.3}, {0.5, -0.4, -0.3}, {0.5, 0.4, -0.3}, {0.5, 0.4, 0.3}}},
        {"torus", [](E3D_Medium* t) { return t->torus(t, 0.9, 0.3, kFrameZ); }, 1, 0, 0, {}},
        {"box without faces", [](E3D_Medium* t) { return t->box(t, 1, 1, 1, 0x7, kFrameZ); }, 0, 0, 0, {}},
        {"torus whose tube passes its centre", [](E3D_Medium* t) { return t->torus(t, 0.5, 0.5, kFrameZ); }, 0, 0, 0, {}},
        {"cone of 90 degrees", [](E3D_Medium* t) { return t->cone(t, 0.5, 90, 3, kFrameZ); }, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        E3D_Object* s = Build(c.add);
        ASSERT_NE(s, nullptr);
        E3D_Object* prim = FirstPrimitive(s);
        ASSERT_NE(prim, nullptr);
        LibraryState();
        // Compiling the scene is what fills in the parts examined below: faces with their lists,
        // edges with their points, and vertices.
        ASSERT_EQ(egf3dclp_DrawScene(s), 0);
        const E3D_PrimitiveBody& p = prim->u.prim;
        // The parts describe the whole solid and do not follow the face switches one by one: the
        // box with two faces switched on still has 6 faces, 12 edges and 8 vertices. A solid with
        // no face on, or one that cannot be formed, has no parts at all.
        EXPECT_EQ(p.partCounts[0], c.faces);
        EXPECT_EQ(p.partCounts[1], c.edges);
        EXPECT_EQ(p.partCounts[2], c.vertices);
        const auto* face = static_cast<const E3D_ListBlock*>(p.partLists[0]);
        for (uint32_t k = 0; face && k < c.faces; ++k) EXPECT_TRUE(gl->IsList(face[k].first)) << "face list " << k << " exists";
        const auto* v = static_cast<const E3D_VertexPart*>(p.partLists[2]);
        for (uint32_t k = 0; v && k < c.corners.size(); ++k) {
            EXPECT_NEAR(v[k].p.x, c.corners[k].x, 1e-9) << k;
            EXPECT_NEAR(v[k].p.y, c.corners[k].y, 1e-9) << k;
            EXPECT_NEAR(v[k].p.z, c.corners[k].z, 1e-9) << k;
            EXPECT_EQ(v[k].kind, 23u);
        }
        const auto* e = static_cast<const E3D_EdgePart*>(p.partLists[1]);
        for (uint32_t k = 0; e && k < c.edges; ++k) {
            // Copied out: the record is packed, its fields not all aligned.
            const E3D_Point* points = e[k].points;
            const uint32_t count = e[k].pointCount;
            const int32_t closed = e[k].closed;
            const uint32_t kind = e[k].kind;
            EXPECT_EQ(kind, 22u);
            ASSERT_NE(points, nullptr);
            // A box edge is an open line of two points. The rim of the cone has 12 points and
            // those of the cylinder 24, the same as their slices, and they are closed.
            EXPECT_EQ(count, p.kind == 32 ? 2u : p.kind == 30 ? 12u : 24u);
            EXPECT_EQ(closed, p.kind == 32 ? 0 : 1);
        }
        {
            Vertices log(gl);
            // Drawn directly, not from a list, because a replayed list would not pass its vertices
            // through the logging table.
            egf3dpgn_Draw(prim);
        }
        if (!c.faces) EXPECT_TRUE(g_vlog.begun.empty()) << "draws nothing";
        if (p.kind == 32 && c.faces) {
            // Only +x and +z: eight corners at x = +0.5 or z = +0.3.
            EXPECT_EQ(g_vlog.begun, (std::vector<GLenum>{GL_QUADS, GL_QUADS}));
            ASSERT_EQ(g_vlog.vertices.size(), 8u);
            // The x face comes first, then the z face, four corners each, at half of the sizes 1
            // and 0.6.
            for (int k = 0; k < 4; ++k) EXPECT_EQ(g_vlog.vertices[k].x, 0.5);
            for (int k = 4; k < 8; ++k) EXPECT_EQ(g_vlog.vertices[k].z, 0.3);
        }
        if (p.kind == 35 && c.faces) {
            // Tube radius (R1 - R2) / 2 about a ring of R2 + that.
            EXPECT_EQ(g_vlog.begun.size(), 36u);
            // 36 strips, each with 37 pairs of points, as the last pair repeats the first to close
            // the ring.
            ASSERT_EQ(g_vlog.vertices.size(), 36u * 37 * 2);
            for (const E3D_Point& q : g_vlog.vertices) {
                // For radii 0.9 and 0.3 the tube is (0.9 - 0.3) / 2 = 0.3 and its ring 0.3 + 0.3 =
                // 0.6. ring is the signed distance from that circle in the plane, so together with
                // z it must give the tube's radius.
                const double ring = std::hypot(q.x, q.y) - 0.6;
                EXPECT_NEAR(std::hypot(ring, q.z), 0.3, 1e-9);
            }
        }
    }
}

// The solids and circles drawn at once and from their lists, against GLU and GL calls of a
// small raw program with the frame multiplied in by hand.
TEST_F(Render, SolidsAndCirclesEqualTheRawProgram) {
    // Origin (0.1, -0.1, 0), axis y, reference x: local y is world -z.
    const double frame[9] = {0.1, -0.1, 0, 0, 1, 0, 1, 0, 0};
    // The frame above written as a matrix by columns: x stays, y goes to -z, z goes to y, and the
    // origin comes last.
    const double placed[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0.1, -0.1, 0, 1};
    auto quadric = [](EgfGl* g, GLenum orientation, const std::function<void(GLUquadric*)>& draw) {
        // A quadric is made and deleted for each drawing. Fill style, smooth normals and
        // orientation decide which way the surface is lit, so they are set explicitly for the
        // reference.
        GLUquadric* q = g->glu.NewQuadric();
        g->glu.QuadricDrawStyle(q, GLU_FILL);
        g->glu.QuadricNormals(q, GLU_SMOOTH);
        g->glu.QuadricOrientation(q, orientation);
        draw(q);
        g->glu.DeleteQuadric(q);
    };
    struct Case {
        const char* name;
        std::function<int32_t(E3D_Medium*)> add;
        std::function<void(EgfGl*)> raw;
    } cases[] = {
        {"sphere", [&](E3D_Medium* t) { return t->sphere(t, 0.6, frame); },
         [&](EgfGl* g) { quadric(g, GLU_OUTSIDE, [&](GLUquadric* q) { g->glu.Sphere(q, 0.6, 12, 12); }); }},
        {"cone", [&](E3D_Medium* t) { return t->cone(t, 0.5, 50, 3, frame); },
         [&](EgfGl* g) {
             // The cone's height is tan(50°) * 0.5, about 0.596. GLU has no cone, so it is a
             // cylinder with a top radius of 0, closed by a disc at its base.
             const double h = std::tan(50 * kDeg) * 0.5;
             quadric(g, GLU_OUTSIDE, [&](GLUquadric* q) { g->glu.Cylinder(q, 0.5, 0, h, 12, 12); g->glu.Disk(q, 0, 0.5, 12, 1); });
         }},
        {"cylinder without its bottom", [&](E3D_Medium* t) { return t->cylinder(t, 0.3, 0.5, 0.7, 5, frame); },
         [&](EgfGl* g) {
             quadric(g, GLU_OUTSIDE, [&](GLUquadric* q) {
                 g->glu.Cylinder(q, 0.5, 0.3, 0.7, 24, 24);
                 // Moves up to the top for the closing disc. It is not undone here; the caller's
                 // PopMatrix takes care of it.
                 g->Translated(0, 0, 0.7);
                 g->glu.Disk(q, 0, 0.3, 24, 1);
             });
         }},
        {"box", [&](E3D_Medium* t) { return t->box(t, 0.8, 0.6, 0.4, 0x1F8, frame); },
         [&](EgfGl* g) {
             const double x = 0.4, y = 0.3, z = 0.2;
             const double c[8][3] = {{-x, -y, z}, {-x, -y, -z}, {-x, y, -z}, {-x, y, z}, {x, -y, z}, {x, -y, -z}, {x, y, -z}, {x, y, z}};
             const int f[6][4] = {{4, 5, 6, 7}, {3, 2, 1, 0}, {7, 6, 2, 3}, {0, 1, 5, 4}, {1, 2, 6, 5}, {3, 0, 4, 7}};
             const double n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}};
             for (int k = 0; k < 6; ++k) {
                 g->Begin(GL_QUADS);
                 g->Normal3f(float(n[k][0]), float(n[k][1]), float(n[k][2]));
                 // Four corners in the order of the row, under one normal for the side.
                 for (int j : f[k]) g->Vertex3d(c[j][0], c[j][1], c[j][2]);
                 g->End();
             }
         }},
        {"circle arc", [&](E3D_Medium* t) { return t->circle(t, 0.7, 300 * kDeg, 100 * kDeg, frame); },
         [&](EgfGl* g) {
             g->Begin(GL_LINE_STRIP);
             std::vector<double> deg = {300, 310, 320, 330, 340, 350, 360, 370, 380, 390, 400, 410, 420, 430, 440, 450, 460};
             // The arc runs from 300 up through 360 to 460, as 100 lies below the start. Its two
             // ends are stored as floats, so the reference rounds them the same way; otherwise the
             // end points could land on other pixels.
             deg.front() = double(float(300 * kDeg)) / kDeg, deg.back() = double(float(100 * kDeg)) / kDeg + 360;
             for (double d : deg) g->Vertex3d(0.7 * std::cos(d * kDeg), 0.7 * std::sin(d * kDeg), 0);
             g->End();
         }},
        {"ellipse", [&](E3D_Medium* t) { return t->ellipse(t, 0.8, 0.4, 1, 1, frame); },
         [&](EgfGl* g) {
             g->Begin(GL_LINE_LOOP);
             // Equal start and end angles mean the whole ellipse, drawn as a loop of 36 points
             // without a repeated last one.
             for (int k = 0; k < 36; ++k) g->Vertex3d(0.8 * std::cos(k * 6.2831853068 / 36), 0.4 * std::sin(k * 6.2831853068 / 36), 0);
             g->End();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        E3D_Object* s = Build(c.add);
        ASSERT_NE(s, nullptr);
        LibraryState();
        gl->Normal3d(0, 0, 1);
        eel3ddrw_DrawObject(nullptr, s, nullptr, nullptr);
        const std::vector<uint8_t> ours = Pixels();
        RawState();
        gl->Normal3d(0, 0, 1);
        gl->PushMatrix();
        gl->MultMatrixd(placed);
        c.raw(gl);
        gl->PopMatrix();
        const std::vector<uint8_t> theirs = Pixels();
        EXPECT_GT(Lit(theirs), 20u) << "the reference draws something";
        // Two pixels are allowed where the kinds without a frame allow none, since here the
        // library and the reference reach the placed points by separate arithmetic.
        EXPECT_LE(Differ(ours, theirs), 2u);
        // From the lists (the instance matrix carries the frame) as walked over the default
        // attributes.
        LibraryState();
        E3D_DrawContext walk{nullptr, 0, 0x721C};
        ASSERT_EQ(EGF3D_CreateAttrStack(&walk.stack), 0);
        EGF3D_SetDefaultAttrs(walk.stack);
        eel3ddrw_DrawObject(nullptr, s, &walk, nullptr);
        EGF3D_DestroyAttrStack(walk.stack);
        const std::vector<uint8_t> walked = Pixels();
        LibraryState();
        ASSERT_EQ(egf3dclp_DrawScene(s), 0);
        EXPECT_LE(Differ(Pixels(), walked), 2u) << "compiled";
    }
}

TEST_F(Render, AUnitSphereFillsTheDiscOfItsPolygon) {
    // Radius 1 at 24 pixels a unit. Along its axis the silhouette is the equator's polygon of
    // the twelve slices, 6 sin 30 r^2 = 3 r^2; across it, the 24-gon of two meridians of the
    // twelve stacks, 12 sin 15 r^2, the widest any view of this sphere gets (pi r^2 less 1.1 %).
    E3D_Object* s = Build([](E3D_Medium* t) { return t->sphere(t, 1, kFrameZ); });
    ASSERT_NE(s, nullptr);
    // The second view turns the sphere's axis from z to -y, so it is seen from the side.
    const GLdouble along[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, across[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    const struct {
        const char* name;
        const GLdouble* view;
        double area;
    } views[] = {{"along the axis", along, 3.0}, {"across the axis", across, 12 * std::sin(M_PI / 12)}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        RawState();
        gl->MatrixMode(GL_PROJECTION);
        gl->LoadIdentity();
        // Set after RawState, since it replaces the projection made there: 4 units over 96 pixels
        // is 24 pixels a unit.
        gl->Ortho(-2, 2, -2, 2, -6, 6);
        gl->MatrixMode(GL_MODELVIEW);
        gl->MultMatrixd(v.view);
        eel3ddrw_DrawObject(nullptr, s, nullptr, nullptr);
        const double scale = kSize / 4.0, lit = double(Lit(Pixels()));
        // Seen along the axis the area is 3 * 576 = 1728 pixels, and from the side 12 sin 15° *
        // 576, about 1789. The two differ by more than the 1 percent allowed, so a sphere with its
        // axis the wrong way would fail.
        EXPECT_NEAR(lit / (v.area * scale * scale), 1.0, 0.01) << lit;
    }
}


// ---- materials and shaded meshes ----

TEST(Materials, PlainAndItemColours) {
    const E3D_Material lit{{0.2f, 0.2f, 0.2f}, {0.5f, 0.4f, 0.3f}, {1, 1, 1}, 0, 1, {0, 0, 0}};
    float c[4];
    eel3dutl_PlainColour(&lit, c);
    // The members are ambient, diffuse, specular, shininess, alpha and emission. A sixteenth of
    // the specular colour is added to the diffuse one: 0.5 + 0.0625 = 0.5625. From 0.9375 up the
    // sum would reach 1 or more, and the diffuse value is left alone.
    EXPECT_FLOAT_EQ(c[0], 0.5625f);
    EXPECT_FLOAT_EQ(c[1], 0.4625f);
    EXPECT_FLOAT_EQ(c[2], 0.3625f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    const E3D_Material bright{{0, 0, 0}, {0.95f, 0.2f, 0.2f}, {1, 1, 1}, 0, 0.5f, {0, 0, 0}};
    eel3dutl_PlainColour(&bright, c);
    EXPECT_FLOAT_EQ(c[0], 0.95f) << "no specular added from 0.9375 up";
    const E3D_Material white{{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 0, 0.7f, {0, 0, 0}};
    // White is drawn as 0.9 grey and keeps its alpha, while other colours pass unchanged.
    egf3dmsh_ItemColour(&white, c);
    EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{0.9f, 0.9f, 0.9f, 0.7f}));
    egf3dmsh_ItemColour(&lit, c);
    EXPECT_EQ(std::vector<float>(c, c + 3), (std::vector<float>{0.5f, 0.4f, 0.3f}));

    const E3D_Point same[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, line[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const E3D_Point tri[4] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    E3D_Point n{};
    // A face without area has no normal: three equal points or three points on one line give -1,
    // and the caller must not use n then.
    EXPECT_EQ(egf3dmsh_FaceNormal(same, 3, &n), -1);
    EXPECT_EQ(egf3dmsh_FaceNormal(line, 3, &n), -1);
    ASSERT_EQ(egf3dmsh_FaceNormal(tri, 4, &n), 0) << "a repeated first point is passed over";
    // The sign is left open, so the test does not fix which way the normal points.
    EXPECT_DOUBLE_EQ(std::fabs(n.z), 1.0);
}

// Emission-only materials light to their emission exactly, so a blend can be predicted.
E3D_Material Emitting(float r, float g, float b, float alpha) { return {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, alpha, {r, g, b}}; }

struct MeshFixture {
    // The values sit in v, t, l and m, and the matching lists of pointers, which the block wants,
    // in vp, tp, lp and mp. The pointers go into the vectors, so a later push_back or a copy of
    // the fixture would leave them pointing at moved storage.
    std::vector<E3D_Point> v;
    std::vector<E3D_Point*> vp;
    std::vector<E3D_IdxTriangle> t;
    std::vector<E3D_IdxTriangle*> tp;
    std::vector<E3D_IdxLine> l;
    std::vector<E3D_IdxLine*> lp;
    std::vector<E3D_Material> m;
    std::vector<E3D_Material*> mp;
    E3D_IndexedMeshBlock b{};
    // A square at depth z of material k as two triangles.
    void Square(double x0, double y0, double size, double z, uint32_t k) {
        // Indices count from the vertices already present, so several squares can share one mesh.
        // Both triangles start at the first corner: 0, 1, 2 and 0, 2, 3. Each vertex index is
        // followed by a normal index, here none.
        const uint32_t f = uint32_t(v.size());
        for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) v.push_back({x0 + dx * size, y0 + dy * size, z});
        t.push_back({f, E3D_NO_INDEX, f + 1, E3D_NO_INDEX, f + 2, E3D_NO_INDEX, k});
        t.push_back({f, E3D_NO_INDEX, f + 2, E3D_NO_INDEX, f + 3, E3D_NO_INDEX, k});
    }
    E3D_IndexedMeshBlock* Block() {
        // To be called after the last value is added. It builds the block from nothing each time,
        // so fields set on b by hand, such as normals, have to be set after this call.
        vp.clear(), tp.clear(), lp.clear(), mp.clear();
        for (auto& x : v) vp.push_back(&x);
        for (auto& x : t) tp.push_back(&x);
        for (auto& x : l) lp.push_back(&x);
        for (auto& x : m) mp.push_back(&x);
        b = {};
        b.vertexCount = uint32_t(v.size()), b.vertices = vp.data();
        b.triangleCount = uint32_t(t.size()), b.triangles = tp.data();
        b.lineCount = uint32_t(l.size()), b.lines = lp.data();
        b.materialCount = uint32_t(m.size()), b.materials = mp.data();
        return &b;
    }
};

TEST_F(Render, TranslucentTrianglesBlendOverOpaqueOnesInTheSecondPass) {
    // Opaque red behind, half-transparent blue in front (drawn first in the mesh), over white.
    MeshFixture f;
    // The translucent material is listed and drawn first and lies nearer. Drawn in mesh order with
    // depth writes, it would hide the red square behind it, so a right overlap shows that opaque
    // triangles go first.
    f.m = {Emitting(0, 0, 1, 0.5f), Emitting(1, 0, 0, 1)};
    f.Square(-0.5, -0.5, 0.8, 0.5, 0);    // the translucent one, nearer
    f.Square(-0.2, -0.2, 0.8, -0.5, 1);   // the opaque one
    E3D_Object prim{};
    prim.type = E3D_PRIMITIVE, prim.u.prim.kind = 16, prim.u.prim.data = f.Block();
    uint32_t opaque = 0, translucent = 0;
    eel3dutl_CountOpacity(&f.b, &opaque, &translucent);
    EXPECT_EQ(opaque, 2u);
    EXPECT_EQ(translucent, 2u);
    RawState();
    // White replaces the background set by RawState, so the frame is cleared a second time, depth
    // included.
    gl->ClearColor(1, 1, 1, 1);
    gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_EQ(egf3dpgn_Draw(&prim), 0);
    const std::vector<uint8_t> px = Pixels();
    auto at = [&](double x, double y) {   // BGRA at model point (x, y)
        // Point (0.1, 0.1) is at (0.1 + 1) / 2 * 96 = 52.8, so column and row 52. The stored bytes
        // are blue, green, red and are returned turned round.
        const int col = int((x + 1) / 2 * kSize), row = int((y + 1) / 2 * kSize);
        const uint8_t* q = &px[(size_t(row) * kSize + col) * 4];
        return std::vector<int>{q[2], q[1], q[0]};
    };
    // Predicted from the two materials: alpha × blue + (1 − alpha) × what lies beneath.
    auto blend = [](double a, std::vector<double> top, std::vector<double> under) {
        std::vector<int> r;
        // Half of blue over red is (0.5, 0, 0.5), and 127.5 rounds to 128; near allows two steps
        // for the rounding in OpenGL.
        for (int i = 0; i < 3; ++i) r.push_back(int(std::lround((a * top[i] + (1 - a) * under[i]) * 255)));
        return r;
    };
    auto near = [](std::vector<int> a, std::vector<int> b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 2) return false;
        return true;
    };
    // The near square covers -0.5 to 0.3 and the far one -0.2 to 0.6 in both directions. So 0.1
    // lies in both, -0.4 in the near one alone and 0.5 in the far one alone.
    EXPECT_TRUE(near(at(0.1, 0.1), blend(0.5, {0, 0, 1}, {1, 0, 0}))) << "overlap";
    EXPECT_TRUE(near(at(-0.4, -0.4), blend(0.5, {0, 0, 1}, {1, 1, 1}))) << "over the background";
    EXPECT_TRUE(near(at(0.5, 0.5), {255, 0, 0})) << "opaque alone";
    GLboolean depthWrites = GL_FALSE;
    gl->GetIntegerv(GL_DEPTH_WRITEMASK, reinterpret_cast<GLint*>(&depthWrites));
    EXPECT_FALSE(gl->IsEnabled(GL_BLEND)) << "blending off after the passes";
}

// Calls logged for the pass checks.
struct PassLog {
    EgfGl table{};
    std::vector<std::string> calls;
} g_plog;
void GLAPIENTRY PassEnable(GLenum c) {
    if (c == GL_BLEND) g_plog.calls.push_back("blend on");
    // Only the switches the pass test compares are written down; all others are just passed on.
    if (c == GL_LIGHTING) g_plog.calls.push_back("lit");
    egfgl_SetTableForTests(nullptr), egfgl_Table()->Enable(c), egfgl_SetTableForTests(&g_plog.table);
}
void GLAPIENTRY PassDisable(GLenum c) {
    // Switching blending off is passed on but not logged, so the expected sequence shows no entry
    // for it.
    if (c == GL_LIGHTING) g_plog.calls.push_back("unlit");
    egfgl_SetTableForTests(nullptr), egfgl_Table()->Disable(c), egfgl_SetTableForTests(&g_plog.table);
}
void GLAPIENTRY PassDepth(GLboolean on) {
    g_plog.calls.push_back(on ? "depth on" : "depth off");
    egfgl_SetTableForTests(nullptr), egfgl_Table()->DepthMask(on), egfgl_SetTableForTests(&g_plog.table);
}
void GLAPIENTRY PassBegin(GLenum k) {
    g_plog.calls.push_back(k == GL_LINES ? "line" : k == GL_TRIANGLES ? "triangle" : k == GL_POLYGON ? "polygon" : "other");
    egfgl_SetTableForTests(nullptr), egfgl_Table()->Begin(k), egfgl_SetTableForTests(&g_plog.table);
}
void GLAPIENTRY PassColour(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    // Written in ten-thousandths as whole numbers, so 0.5625 becomes 5625 and the comparison does
    // not depend on how a float is printed.
    g_plog.calls.push_back("colour " + std::to_string(int(std::lround(r * 10000))) + " " + std::to_string(int(std::lround(g * 10000))) +
                           " " + std::to_string(int(std::lround(b * 10000))));
    egfgl_SetTableForTests(nullptr), egfgl_Table()->Color4f(r, g, b, a), egfgl_SetTableForTests(&g_plog.table);
}
struct Passes {
    explicit Passes(EgfGl* gl) {
        g_plog = PassLog{};
        g_plog.table = *gl;
        g_plog.table.Enable = &PassEnable, g_plog.table.Disable = &PassDisable, g_plog.table.DepthMask = &PassDepth;
        g_plog.table.Begin = &PassBegin, g_plog.table.Color4f = &PassColour;
        egfgl_SetTableForTests(&g_plog.table);
    }
    ~Passes() { egfgl_SetTableForTests(nullptr); }
};

TEST_F(Render, AnIndexedMeshOfLinesRunsBothPassesAndUnlitLinesTakeThePlainColour) {
    MeshFixture f;
    f.m = {{{0.2f, 0.2f, 0.2f}, {0.5f, 0.4f, 0.3f}, {1, 1, 1}, 0, 1, {0, 0, 0}}, Emitting(0, 1, 0, 0.5f)};
    f.v = {{-0.5, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}};
    // Each line is a vertex and a normal index for both ends, then the material. The first line
    // has no normals and must be drawn unlit in the plain colour of its material; the second has
    // normals and a material of alpha 0.5, so it waits for the second pass.
    f.l = {{0, E3D_NO_INDEX, 1, E3D_NO_INDEX, 0, E3D_NO_INDEX}, {1, 0, 2, 0, 1, E3D_NO_INDEX}};
    f.Block();
    // Set after Block, which empties these fields. The vertex pointers double as normals, since
    // the test looks at the calls and not at the shading.
    f.b.normalCount = 3, f.b.normals = f.vp.data();
    uint32_t passes[2];
    LibraryState();
    {
        Passes log(gl);
        ASSERT_EQ(eel3dutl_IndexedMesh(&f.b, 0, passes), 0);
    }
    EXPECT_EQ(passes[0], 1u);
    EXPECT_EQ(passes[1], 1u);
    // The unlit line has to switch lighting back on before the next one. Depth writes go off for
    // the translucent pass and on again at its end; left off, they would stop later drawing, and
    // even the clearing of the depth buffer.
    const std::vector<std::string> want = {
        "depth on", "unlit", "colour 5625 4625 3625", "line", "lit", "depth on",            // pass 1: the opaque line
        "depth on", "blend on", "depth off", "line", "depth on"};                          // pass 2: the translucent one
    EXPECT_EQ(g_plog.calls, want);
    E3D_IndexedMeshBlock empty{};
    EXPECT_EQ(eel3dutl_IndexedMesh(&empty, 0, passes), -2);
}

TEST_F(Render, FaceSetsTessellateConcaveFacesUnlessMarkedConvexAndLeaveOutDegenerateOnes) {
    // A concave five-point face (an arrow head) and a type-0 triangle of one point.
    std::vector<E3D_Point> v = {{-0.6, -0.6, 0}, {0.6, -0.6, 0}, {0.6, 0.6, 0}, {0, 0, 0}, {-0.6, 0.6, 0}, {0.2, 0.2, 0}};
    std::vector<E3D_Point*> vp;
    for (auto& x : v) vp.push_back(&x);
    // The first list goes round the arrow head, the second repeats one corner three times and so
    // has no area, and the third names vertex 99 of six.
    uint32_t five[5] = {0, 1, 2, 3, 4}, one[3] = {5, 5, 5}, bad[3] = {0, 1, 99};
    E3D_Face concave{6, 5, five, 0, nullptr, 0, E3D_NO_INDEX, 0, 1}, point{0, 3, one, 0, nullptr, 0, E3D_NO_INDEX, 0, 1};
    E3D_Face outside{0, 3, bad, 0, nullptr, 0, E3D_NO_INDEX, 0, 1};
    E3D_Face* faces[3] = {&concave, &point, &outside};
    E3D_Material m{{0.2f, 0.2f, 0.2f}, {0.6f, 0.5f, 0.4f}, {0, 0, 0}, 0, 1, {0, 0, 0}};
    E3D_Material* mp = &m;
    E3D_FaceBlock b{};
    b.faceCount = 3, b.faces = faces, b.vertexCount = uint32_t(v.size()), b.vertices = vp.data();
    b.materialCount = 1, b.materials = &mp;
    E3D_Object prim{};
    prim.type = E3D_PRIMITIVE, prim.u.prim.kind = 17, prim.u.prim.data = &b;
    // The same face is drawn as one polygon once it is marked as convex, though it is not: the
    // mark is taken at its word and no test is made.
    for (int convex : {0, 1}) {
        SCOPED_TRACE(convex);
        b.convex = convex;
        uint32_t tess = 0, polys = 0;
        // Read once to reset the counters, so the reading after the drawing covers this round
        // alone.
        egf3dpgn_Counts(&tess, &polys);
        LibraryState();
        {
            Passes log(gl);
            ASSERT_EQ(egf3dpgn_Draw(&prim), 0);
        }
        egf3dpgn_Counts(&tess, &polys);
        EXPECT_EQ(tess, convex ? 0u : 1u);
        // Tessellated, or one polygon; the faces of one point or past the vertices left out.
        EXPECT_EQ(std::count(g_plog.calls.begin(), g_plog.calls.end(), "polygon"), convex ? 1 : 0);
        EXPECT_EQ(std::count(g_plog.calls.begin(), g_plog.calls.end(), "triangle"), 0);
    }
}


// ---- NURBS against an independent evaluation ----

// An off-screen frame of 1024 x 1024, lighting off, white on black, orthographic over
// [-1, 1] in x and y.
class Nurbs : public ::testing::Test {
protected:
    static constexpr int32_t kBig = 1024;
    void SetUp() override {
        if (!os::gl::OffscreenRenderingAvailable()) GTEST_SKIP() << "Mesa's off-screen library is not installed";
        os::gl::SetOfferedFormatsForTests(nullptr, 0);
        ASSERT_TRUE(os::gl::UseOffscreenRendering(true));
        ASSERT_TRUE(MakeTarget(kBig, dc, dib, old, context));
        gl = egfgl_Table();
        ASSERT_NE(gl, nullptr);
        // A directory of its own for the files exchanged with the Python script; TearDown removes
        // it with everything in it.
        std::string tmpl = vxtest::MakeTempDir("en3d-nurbs-");
        ASSERT_FALSE(tmpl.empty());
        dir = tmpl;
    }
    void TearDown() override {
        if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
        if (context) os::gl::MakeCurrent(dc, 0), os::gl::DeleteContext(context);
        if (dc) os::bitmap::SelectObject(dc, old), os::bitmap::DeleteObject(dib), os::bitmap::DeleteDC(dc);
    }
    void Frame() {
        // The frame is set with plain OpenGL and no library call. With lighting off and white on
        // black, any coverage shows up as a non-zero byte, and the pixel positions follow from the
        // projection alone.
        gl->ClearColor(0, 0, 0, 0);
        gl->ClearDepth(1.0);
        gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl->Disable(GL_LIGHTING);
        gl->Disable(GL_DEPTH_TEST);
        gl->Color4f(1, 1, 1, 1);
        gl->MatrixMode(GL_PROJECTION);
        gl->LoadIdentity();
        gl->Ortho(-1, 1, -1, 1, -6, 6);
        gl->MatrixMode(GL_MODELVIEW);
        gl->LoadIdentity();
        gl->Viewport(0, 0, kBig, kBig);
    }
    // Lit pixels' centres in model coordinates.
    std::vector<std::pair<double, double>> Lit(std::vector<uint8_t>* mask = nullptr) {
        gl->Finish();
        std::vector<uint8_t> p(size_t(kBig) * kBig * 4);
        gl->ReadPixels(0, 0, kBig, kBig, GL_BGRA, GL_UNSIGNED_BYTE, p.data());
        std::vector<std::pair<double, double>> lit;
        if (mask) mask->assign(size_t(kBig) * kBig, 0);
        for (int r = 0; r < kBig; ++r)
            for (int c = 0; c < kBig; ++c)
                if (p[(size_t(r) * kBig + c) * 4 + 1] > 0) {
                    // A column becomes the model x of its centre: column 0 is 0.5 / 512 - 1 and
                    // column 512 is just right of 0. The test above looks at the green byte, which
                    // is enough for white.
                    lit.push_back({(c + 0.5) / (kBig / 2.0) - 1, (r + 0.5) / (kBig / 2.0) - 1});
                    if (mask) (*mask)[size_t(r) * kBig + c] = 1;
                }
        return lit;
    }
    // The points the check script evaluates for a curve (u only) or a surface.
    std::vector<E3D_Point> Evaluate(const std::string& json) {
        const std::string in = dir + "/in.json", out = dir + "/out.txt", script = dir + "/check.py";
        FILE* f = std::fopen(in.c_str(), "w");
        std::fputs(json.c_str(), f);
        std::fclose(f);
        f = std::fopen(script.c_str(), "w");
        std::fputs(kScript, f);
        std::fclose(f);
        // The control points and knots go out as a file, and the points come back as text, three
        // numbers a line. If the run fails, the list is short or empty, so callers check its size
        // before they compare.
        EXPECT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + in + "' '" + out + "'").c_str()), 0);
        std::vector<E3D_Point> pts;
        f = std::fopen(out.c_str(), "r");
        if (!f) return pts;
        E3D_Point q;
        while (std::fscanf(f, "%lf %lf %lf", &q.x, &q.y, &q.z) == 3) pts.push_back(q);
        std::fclose(f);
        return pts;
    }
    // Needs numpy and scipy. Curves with all weights 1 go through scipy's spline; the others and
    // surfaces go through de Boor's algorithm on four-part points, divided by w at the end.
    // Parameters run from knot order - 1 to knot n, where the basis is complete. For 4000 samples
    // the edges give 4 * 1000 points and the inside 63 * 63 = 3969.
    static constexpr const char* kScript = R"PY(
import json, sys
import numpy as np
from scipy.interpolate import BSpline

def deboor(t, c, k, x):
    # c: control points (n, d), degree k; x within [t[k], t[n]]
    n = len(c)
    i = int(np.searchsorted(t, x, side='right') - 1)
    i = min(max(i, k), n - 1)
    d = [c[j + i - k].astype(float).copy() for j in range(k + 1)]
    for r in range(1, k + 1):
        for j in range(k, r - 1, -1):
            a = (x - t[j + i - k]) / (t[j + 1 + i - r] - t[j + i - k])
            d[j] = (1 - a) * d[j - 1] + a * d[j]
    return d[k]

def curve(t, h, order, x):
    k = order - 1
    if np.allclose(h[:, 3], 1.0):
        return BSpline(t, h[:, :3], k)(x)
    p = deboor(t, h, k, x)
    return p[:3] / p[3]

spec = json.load(open(sys.argv[1]))
out = []
if spec['kind'] == 'curve':
    t = np.array(spec['knots'], float); h = np.array(spec['control'], float).reshape(-1, 4); o = spec['order']
    n = len(h)
    for x in np.linspace(t[o - 1], t[n], spec['samples']):
        out.append(curve(t, h, o, x))
else:
    tu = np.array(spec['u'], float); tv = np.array(spec['v'], float)
    ou, ov = spec['uorder'], spec['vorder']
    nu, nv = len(tu) - ou, len(tv) - ov
    h = np.array(spec['control'], float).reshape(nu, nv, 4)
    def point(x, y):
        rows = np.array([deboor(tv, h[i], ov - 1, y) for i in range(nu)])
        p = deboor(tu, rows, ou - 1, x)
        return p[:3] / p[3]
    us = (tu[ou - 1], tu[nu]); vs = (tv[ov - 1], tv[nv])
    if spec['edges']:
        m = spec['samples'] // 4
        for x in np.linspace(*us, m):
            out.append(point(x, vs[0])); out.append(point(x, vs[1]))
        for y in np.linspace(*vs, m):
            out.append(point(us[0], y)); out.append(point(us[1], y))
    else:
        m = int(round(spec['samples'] ** 0.5))
        for x in np.linspace(*us, m):
            for y in np.linspace(*vs, m):
                out.append(point(x, y))
with open(sys.argv[2], 'w') as f:
    for p in out:
        f.write('%.12g %.12g %.12g\n' % tuple(p))
)PY";
    static std::string List(const std::vector<double>& v) {
        std::string s = "[";
        char b[64];
        // 17 digits carry a double through text without loss, so both sides evaluate the same
        // numbers.
        for (size_t i = 0; i < v.size(); ++i) std::snprintf(b, sizeof b, "%s%.17g", i ? "," : "", v[i]), s += b;
        return s + "]";
    }
    // The farthest distance, in pixels, from any of `from` to its nearest of `to`.
    static double Farthest(const std::vector<std::pair<double, double>>& from, const std::vector<E3D_Point>& to) {
        // Measured one way, from each drawn pixel to the curve. An empty from gives 0 and would
        // pass any limit, so the callers also require a minimum of lit pixels. Model distances
        // times 512 are pixels.
        double worst = 0;
        for (const auto& [x, y] : from) {
            double best = 1e300;
            for (const E3D_Point& q : to) best = std::min(best, (q.x - x) * (q.x - x) + (q.y - y) * (q.y - y));
            worst = std::max(worst, std::sqrt(best) * kBig / 2);
        }
        return worst;
    }
    // The farthest distance, in pixels, from any of `from` to the nearest of `lines`.
    static double FarthestFromLines(const std::vector<std::pair<double, double>>& from, const std::vector<std::vector<E3D_Point>>& lines) {
        double worst = 0;
        for (const auto& [x, y] : from) {
            double best = 1e300;
            for (const auto& line : lines)
                for (size_t i = 0; i + 1 < line.size(); ++i) {
                    const E3D_Point &a = line[i], &b = line[i + 1];
                    const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
                    // The foot of the perpendicular is held to the segment's ends. Two equal
                    // points have no direction, so t is 0 there instead of a division by zero.
                    const double t = len > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len, 0.0, 1.0) : 0;
                    const double ex = a.x + t * dx - x, ey = a.y + t * dy - y;
                    best = std::min(best, ex * ex + ey * ey);
                }
            worst = std::max(worst, std::sqrt(best) * kBig / 2);
        }
        return worst;
    }
    os::gl::HDC dc = 0;
    os::bitmap::HBITMAP dib = 0;
    os::Handle old = 0;
    os::gl::HGLRC context = 0;
    EgfGl* gl = nullptr;
    std::string dir;
};

struct CurveCase {
    // The order is the degree plus one, and there are as many knots as points plus the order: the
    // clamped cubic has 6 points, order 4 and 10 knots.
    const char* name;
    std::vector<double> knots;
    std::vector<double> points;   // x, y, z, w (not yet multiplied by w)
    uint16_t order;
};

std::vector<double> Homogeneous(const std::vector<double>& p) {
    // The evaluators want x, y and z already multiplied by w. The middle point of the arc, (0.8,
    // 0.8) with weight 0.7071, becomes (0.5657, 0.5657, 0, 0.7071). Points of weight 1 are
    // unchanged.
    std::vector<double> h(p);
    for (size_t i = 0; i + 3 < h.size(); i += 4)
        for (int k = 0; k < 3; ++k) h[i + k] *= h[i + 3];
    return h;
}

TEST_F(Nurbs, CurvesLieOnTheirIndependentEvaluation) {
    const CurveCase cases[] = {
        {"clamped cubic", {0, 0, 0, 0, 1, 2, 3, 3, 3, 3},
         {-0.9, -0.5, 0, 1, -0.6, 0.7, 0, 1, -0.2, -0.8, 0, 1, 0.2, 0.8, 0, 1, 0.6, -0.6, 0, 1, 0.9, 0.4, 0, 1}, 4},
        {"unclamped cubic", {0, 1, 2, 3, 4, 5, 6, 7, 8},
         {-0.9, 0, 0, 1, -0.5, 0.9, 0, 1, 0, -0.9, 0, 1, 0.5, 0.9, 0, 1, 0.9, 0, 0, 1}, 4},
        {"repeated interior knots", {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2},
         {-0.9, -0.9, 0, 1, -0.7, 0.5, 0, 1, -0.3, 0.6, 0, 1, 0, 0, 0, 1, 0.3, -0.6, 0, 1, 0.7, -0.5, 0, 1, 0.9, 0.9, 0, 1}, 4},
        {"rational cubic", {0, 0, 0, 0, 0.5, 1, 1, 1, 1},
         {-0.8, -0.8, 0, 1, -0.8, 0.8, 0, 2, 0, 0.2, 0, 0.5, 0.8, 0.8, 0, 1.5, 0.8, -0.8, 0, 1}, 4},
        {"rational quadratic arc", {0, 0, 0, 1, 1, 1}, {0.8, 0, 0, 1, 0.8, 0.8, 0, 0.70710678118654752, 0, 0.8, 0, 1}, 3},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> h = Homogeneous(c.points);
        // The block has no count of control points; it follows from the knots and the order. 4 is
        // the step from one point to the next, in doubles.
        E3D_NurbsCurveBlock b{uint32_t(c.knots.size()), const_cast<double*>(c.knots.data()), h.data(), 4, c.order, 1};
        ASSERT_EQ(egf3dnrb_CurveValid(&b), 1);
        E3D_Object prim{};
        prim.type = E3D_PRIMITIVE, prim.u.prim.kind = 40, prim.u.prim.data = &b;
        Frame();
        ASSERT_EQ(egf3dpgn_Draw(&prim), 0);
        const auto lit = Lit();
        const std::vector<E3D_Point> eval = Evaluate("{\"kind\":\"curve\",\"samples\":4000,\"order\":" + std::to_string(c.order) +
                                                     ",\"knots\":" + List(c.knots) + ",\"control\":" + List(h) + "}");
        ASSERT_EQ(eval.size(), 4000u);
        EXPECT_GT(lit.size(), 300u);
        // The one and a half pixels take in both the width of a drawn line and the flat pieces
        // OpenGL draws the curve with.
        EXPECT_LE(Farthest(lit, eval), 1.5) << "every lit pixel near the evaluated curve";
        // The box holds every evaluated point and exceeds their extent by under 1 %.
        E3D_Box box;
        ASSERT_EQ(e3dbbox_PrimitiveBox(&prim, &box), 0);
        E3D_Box extent;
        e3d::EmptyBox(&extent);
        for (const E3D_Point& q : eval) {
            e3dbbox_MergePoint(&extent, q);
            EXPECT_TRUE(q.x >= box.xmin && q.x <= box.xmax && q.y >= box.ymin && q.y <= box.ymax && q.z >= box.zmin && q.z <= box.zmax);
        }
        // Only x and y are compared, since these curves are flat and a share of a zero depth would
        // allow no padding at all.
        for (auto [lo, hi, elo, ehi] : {std::tuple{box.xmin, box.xmax, extent.xmin, extent.xmax}, {box.ymin, box.ymax, extent.ymin, extent.ymax}})
            EXPECT_LT((hi - lo) - (ehi - elo), 0.01 * (ehi - elo));
        uint32_t refused = 0, errors = 0;
        // Reads and resets the counters, so each curve is checked for itself: it was neither
        // refused nor reported as an error by GLU.
        egf3dnrb_Counts(&refused, &errors);
        EXPECT_EQ(refused + errors, 0u);
    }
}

TEST_F(Nurbs, ASurfaceFillsTheOutlineOfItsIndependentEvaluation) {
    // Cubic in u (clamped), quadratic in v with a repeated interior knot, uneven weights.
    const std::vector<double> u = {0, 0, 0, 0, 1, 1, 1, 1}, v = {0, 0, 0, 1, 1, 2, 2, 2};
    // The point counts follow from the knots: 8 - 4 in u and 8 - 3 in v.
    const int nu = 4, nv = 5;
    std::vector<double> p;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            // The sine and the bulge in the middle rows bend all four edges, and the weights run
            // through 1, 1.5 and 2, so an evaluation that ignored the weights would give another
            // outline.
            const double x = -0.8 + 1.6 * i / (nu - 1) + 0.1 * std::sin(j), y = -0.8 + 1.6 * j / (nv - 1) + 0.15 * (i == 1 || i == 2);
            p.insert(p.end(), {x, y, 0.1 * i, 1.0 + 0.5 * ((i + j) % 3)});
        }
    std::vector<double> h = Homogeneous(p);
    // The points of one u row lie together, so a step in u is 4 * 5 = 20 doubles and a step in v
    // is 4.
    E3D_NurbsSurfaceBlock b{uint32_t(u.size()), const_cast<double*>(u.data()), uint32_t(v.size()), const_cast<double*>(v.data()),
                            h.data(), 4 * nv, 4, 4, 3, 1};
    ASSERT_EQ(egf3dnrb_SurfaceValid(&b), 1);
    E3D_Object prim{};
    prim.type = E3D_PRIMITIVE, prim.u.prim.kind = 41, prim.u.prim.data = &b;
    Frame();
    ASSERT_EQ(egf3dpgn_Draw(&prim), 0);
    EXPECT_FALSE(gl->IsEnabled(GL_AUTO_NORMAL)) << "automatic normals only for its own tessellation";
    std::vector<uint8_t> mask;
    const auto lit = Lit(&mask);
    // The lit region's outline against the evaluated edges; every evaluated point of the
    // inside on a lit pixel. The drawn edge crosses between a lit centre and an unlit
    // neighbour's, so the side they share places it within half a pixel; a lit centre alone
    // would add up to a pixel of the raster's own to what the facets cut.
    std::vector<std::pair<double, double>> outline;
    // The border pixels are left out because each pixel's four neighbours are looked up.
    for (int r = 1; r + 1 < kBig; ++r)
        for (int c = 1; c + 1 < kBig; ++c) {
            if (!mask[size_t(r) * kBig + c]) continue;
            for (auto [dr, dc] : {std::pair{0, -1}, {0, 1}, {-1, 0}, {1, 0}})
                if (!mask[size_t(r + dr) * kBig + c + dc])
                    outline.push_back({(c + 0.5 + 0.5 * dc) / (kBig / 2.0) - 1, (r + 0.5 + 0.5 * dr) / (kBig / 2.0) - 1});
        }
    const std::string common = ",\"u\":" + List(u) + ",\"v\":" + List(v) + ",\"uorder\":4,\"vorder\":3,\"control\":" + List(h) + "}";
    const std::vector<E3D_Point> edges = Evaluate("{\"kind\":\"surface\",\"samples\":4000,\"edges\":true" + common);
    const std::vector<E3D_Point> inside = Evaluate("{\"kind\":\"surface\",\"samples\":4000,\"edges\":false" + common);
    ASSERT_EQ(edges.size(), 4000u);
    ASSERT_GE(inside.size(), 3900u);
    EXPECT_GT(lit.size(), 100000u);
    // The script gives each edge's points in pairs (v low and high, then u low and high); the
    // edges are the polylines through them, not their points, which lie up to a pixel apart.
    std::vector<std::vector<E3D_Point>> lines(4);
    for (size_t i = 0; i < edges.size(); ++i) lines[(i >= edges.size() / 2) * 2 + i % 2].push_back(edges[i]);
    EXPECT_LE(FarthestFromLines(outline, lines), 1.5) << "the outline follows the evaluated edges";
    size_t off = 0;
    for (const E3D_Point& q : inside) {
        const int c = int((q.x + 1) * kBig / 2), r = int((q.y + 1) * kBig / 2);
        bool any = false;
        // Any lit pixel in the 3 by 3 block around the point counts, so points on the very edge
        // are not lost to rounding; a real hole in the surface would still be found.
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc)
                if (r + dr >= 0 && r + dr < kBig && c + dc >= 0 && c + dc < kBig) any = any || mask[size_t(r + dr) * kBig + c + dc];
        off += !any;
    }
    EXPECT_EQ(off, 0u);
    // The box holds every evaluated point and exceeds their extent by under 1 %.
    E3D_Box box, extent;
    ASSERT_EQ(e3dbbox_PrimitiveBox(&prim, &box), 0);
    e3d::EmptyBox(&extent);
    size_t outside = 0;
    for (const auto* set : {&edges, &inside})
        for (const E3D_Point& q : *set) {
            e3dbbox_MergePoint(&extent, q);
            outside += !(q.x >= box.xmin && q.x <= box.xmax && q.y >= box.ymin && q.y <= box.ymax && q.z >= box.zmin && q.z <= box.zmax);
        }
    EXPECT_EQ(outside, 0u);
    for (auto [lo, hi, elo, ehi] : {std::tuple{box.xmin, box.xmax, extent.xmin, extent.xmax}, {box.ymin, box.ymax, extent.ymin, extent.ymax}})
        EXPECT_LT((hi - lo) - (ehi - elo), 0.01 * (ehi - elo));
    // The shallow depth is padded by a share of the whole diagonal, so it is held to that.
    const auto diagonal = [](const E3D_Box& b) { return std::hypot(b.xmax - b.xmin, b.ymax - b.ymin, b.zmax - b.zmin); };
    EXPECT_LT(diagonal(box) - diagonal(extent), 0.01 * diagonal(extent));
    EXPECT_LT((box.zmax - box.zmin) - (extent.zmax - extent.zmin), 0.01 * diagonal(extent));
}

TEST_F(Nurbs, MalformedPrimitivesAreNotHandedToGluAndLeaveTheFrame) {
    const std::vector<double> k = {0, 0, 0, 0, 1, 1, 1, 1}, falling = {0, 0, 0, 0, 1, 0.5, 1, 1};
    std::vector<double> good = Homogeneous({-0.5, 0, 0, 1, -0.2, 0.5, 0, 1, 0.2, -0.5, 0, 1, 0.5, 0, 0, 1});
    auto weights = [&](double w) {
        std::vector<double> c = good;
        // Number 7 is the weight of the second of the four control points; all else stays valid,
        // so a refusal can come from this value alone.
        c[7] = w;
        return c;
    };
    std::vector<double> zero = weights(0), negative = weights(-1), nan = weights(NAN), inf = weights(INFINITY);
    // Order 26 with 52 rising knots leaves 26 control points, and the array holds exactly these.
    // That case is well formed apart from its order.
    std::vector<double> big(26 * 4, 1.0), bigKnots(52);
    for (size_t i = 0; i < bigKnots.size(); ++i) bigKnots[i] = double(i);
    struct Case {
        const char* name;
        E3D_NurbsCurveBlock b;
    } cases[] = {
        {"knots leaving no control point", {4, const_cast<double*>(k.data()), good.data(), 4, 4, 1}},
        {"falling knots", {8, const_cast<double*>(falling.data()), good.data(), 4, 4, 1}},
        {"order 1", {8, const_cast<double*>(k.data()), big.data(), 4, 1, 1}},
        {"order above GLU's", {52, bigKnots.data(), big.data(), 4, 26, 1}},
        {"zero weight", {8, const_cast<double*>(k.data()), zero.data(), 4, 4, 1}},
        {"negative weight", {8, const_cast<double*>(k.data()), negative.data(), 4, 4, 1}},
        {"weight not a number", {8, const_cast<double*>(k.data()), nan.data(), 4, 4, 1}},
        {"infinite weight", {8, const_cast<double*>(k.data()), inf.data(), 4, 4, 1}},
        {"stride past the values", {8, const_cast<double*>(k.data()), good.data(), 8, 4, 1}},
    };
    // The reference: one good curve alone.
    E3D_NurbsCurveBlock ok{8, const_cast<double*>(k.data()), good.data(), 4, 4, 1};
    E3D_Object okPrim{};
    okPrim.type = E3D_PRIMITIVE, okPrim.u.prim.kind = 40, okPrim.u.prim.data = &ok;
    // The valid curve is drawn by itself first. Each round then repeats it and adds the malformed
    // one, so an equal set of lit pixels means the refused curve neither drew anything nor
    // disturbed the state.
    Frame();
    egf3dpgn_Draw(&okPrim);
    const auto reference = Lit();
    ASSERT_GT(reference.size(), 100u);
    egf3dnrb_Counts(nullptr, nullptr);
    egf3dnrb_NewScene();
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(egf3dnrb_CurveValid(&c.b), 0);
        // The malformed curve drawn into the frame of the good one changes nothing.
        E3D_Object prim{};
        prim.type = E3D_PRIMITIVE, prim.u.prim.kind = 40, prim.u.prim.data = &c.b;
        Frame();
        egf3dpgn_Draw(&okPrim);
        // A refused curve is no failure of the drawing: it returns 0 and shows in the refused
        // counter.
        EXPECT_EQ(egf3dpgn_Draw(&prim), 0);
        EXPECT_EQ(Lit(), reference);
        uint32_t refused = 0, errors = 0;
        egf3dnrb_Counts(&refused, &errors);
        EXPECT_EQ(refused, 1u);
        EXPECT_EQ(errors, 0u);
    }
    // No knots at all: skipped, not handed to GLU empty, and not counted as refused.
    E3D_NurbsCurveBlock none{0, nullptr, nullptr, 4, 4, 1};
    E3D_Object prim{};
    prim.type = E3D_PRIMITIVE, prim.u.prim.kind = 40, prim.u.prim.data = &none;
    EXPECT_EQ(egf3dpgn_Draw(&prim), 0);
    // Starting from 9, so that the zeros checked below must have been written by the call.
    uint32_t refused = 9, errors = 9;
    egf3dnrb_Counts(&refused, &errors);
    EXPECT_EQ(refused + errors, 0u);
    // A surface whose v knots fall, and one whose strides run past its values.
    std::vector<double> sc(4 * 4 * 4, 1.0);
    // The first surface has the falling knots in v. The second steps 16 doubles in both
    // directions, so its last point would start at 3 * 16 + 3 * 16 = 96, past the 64 values.
    E3D_NurbsSurfaceBlock s1{8, const_cast<double*>(k.data()), 8, const_cast<double*>(falling.data()), sc.data(), 16, 4, 4, 4, 1};
    E3D_NurbsSurfaceBlock s2{8, const_cast<double*>(k.data()), 8, const_cast<double*>(k.data()), sc.data(), 16, 16, 4, 4, 1};
    EXPECT_EQ(egf3dnrb_SurfaceValid(&s1), 0);
    EXPECT_EQ(egf3dnrb_SurfaceValid(&s2), 0);
}


// ---- bounding boxes ----

TEST(Boxes, ArcsCirclesAndSolidsInLocalCoordinates) {
    auto box = [](int32_t kind, void* data) {
        E3D_Object o{};
        o.type = E3D_PRIMITIVE, o.u.prim.kind = kind, o.u.prim.data = data;
        E3D_Box b;
        EXPECT_EQ(e3dbbox_PrimitiveBox(&o, &b), 0);
        return std::vector<double>{b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax};
    };
    auto near = [](const std::vector<double>& a, const std::vector<double>& b) {
        for (size_t i = 0; i < 6; ++i)
            if (std::fabs(a[i] - b[i]) > 1e-6) return false;
        return true;
    };
    // From 80 to 100 degrees the arc passes its top, so the upper bound is the full radius 2,
    // while both ends lie at 2 sin 80°, about 1.97. A box made from the end points alone would
    // miss it.
    E3D_CircleBlock arc{{}, 2, float(80 * kDeg), float(100 * kDeg)};
    EXPECT_TRUE(near(box(37, &arc), {2 * std::cos(100 * kDeg), 2 * std::cos(80 * kDeg), 2 * std::sin(80 * kDeg), 2, 0, 0}))
        << "passes 90 degrees";
    // For a circle equal angles mean a single point, unlike for an ellipse, where the strip test
    // above expects a closed loop.
    E3D_CircleBlock point{{}, 2, float(45 * kDeg), float(45 * kDeg)};
    const double c45 = 2 * std::cos(double(float(45 * kDeg)));
    EXPECT_TRUE(near(box(37, &point), {c45, c45, c45, c45, 0, 0})) << "its start point";
    E3D_CircleBlock full{{}, 2, 0, float(6.2831853068)};
    EXPECT_TRUE(near(box(37, &full), {-2, 2, -2, 2, 0, 0}));
    // From 300 degrees through 0 to 30: x runs from 1.5 up to the half axis 3, and y from about
    // -0.866 to 0.5.
    E3D_EllipseBlock wrap{{}, 3, 1, float(300 * kDeg), float(30 * kDeg)};
    EXPECT_TRUE(near(box(38, &wrap), {3 * std::cos(300 * kDeg), 3, std::sin(300 * kDeg), std::sin(30 * kDeg), 0, 0})) << "passes 0";
    E3D_ConeBlock cone{{}, 2, 45, 3};
    EXPECT_TRUE(near(box(30, &cone), {-2, 2, -2, 2, 0, 2}));
    // The first radius is the outer one, so the ring has radius 2 and the tube radius 1, which
    // gives the depth from -1 to 1.
    E3D_TorusBlock torus{{}, 3, 1};
    EXPECT_TRUE(near(box(35, &torus), {-3, 3, -3, 3, -1, 1}));
    // The wider of the two end radii, 1.5, sets the width, and the height runs from 0 to 4.
    E3D_CylinderBlock cyl{{}, 0.5, 1.5, 4, 7};
    EXPECT_TRUE(near(box(31, &cyl), {-1.5, 1.5, -1.5, 1.5, 0, 4}));
}

TEST_F(Lists, TwoInstancesWidenTheSceneBoxAsNumpyCarriesTheirCorners) {
    // A box solid placed by a tilted frame in a part reached through two instances.
    const double frame[9] = {0.1, 0.2, 0.3, 0, 1, 1, 1, 0, 0};
    // The first instance just moves the part. The second turns it by 90 degrees about z and moves
    // it, so x and y extents change places and a missing rotation would show.
    const double rows[2][4][4] = {{{1, 0, 0, -0.6}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
                                  {{0, -1, 0, 0.5}, {1, 0, 0, 0.25}, {0, 0, 1, -1}, {0, 0, 0, 1}}};
    E3D_Object* s = Build([&](E3D_Medium* t) {
        E3D_Object* o = t->makeObject(t, nullptr);
        t->setGroup(t, o);
        E3D_Object* part = t->makePart(t, nullptr);
        if (!part) return -1;
        t->setGroup(t, part);
        if (t->box(t, 0.4, 0.2, 0.6, 0x1F8, frame)) return -1;
        t->setGroup(t, o);
        for (const auto& m : rows) {
            const double* r[4] = {m[0], m[1], m[2], m[3]};
            if (t->instance(t, part, 0, r)) return -1;
        }
        return 0;
    });
    ASSERT_NE(s, nullptr);
    E3D_Object* prim = Triangle(s);
    ASSERT_NE(prim, nullptr);
    uint32_t counter = 0;
    // Numbers how often each primitive is reached. It has to come before the box walk, which
    // carries the primitive's box through one transform for each occurrence.
    egfvport_WalkLists(s, nullptr, &counter, EGF_LISTS_NUMBER);
    ASSERT_EQ(prim->u.prim.occurrenceCount, 2u);
    ASSERT_EQ(e3dbbox_Walk(s), 0);
    EXPECT_EQ(prim->u.prim.occurrenceNext, 0u) << "a whole walk leaves the cursor at 0";
    // numpy: the frame's matrix and each instance's, the box's corners carried through both.
    std::string dir = vxtest::MakeTempDir("en3d-box-");
    ASSERT_FALSE(dir.empty());
    const std::string script = dir + "/box.py", out = dir + "/out.txt";
    FILE* f = std::fopen(script.c_str(), "w");
    // The script goes through "%s", so its own percent signs are not taken for format marks. It
    // repeats the frame and both instances in numpy, independent of the library's matrix code.
    std::fprintf(f, "%s", R"PY(
import sys
import numpy as np
o = np.array([0.1, 0.2, 0.3]); n = np.array([0, 1, 1.0]); d = np.array([1, 0, 0.0])
z = n / np.linalg.norm(n); x = d - z * z.dot(d); x /= np.linalg.norm(x); y = np.cross(z, x)
F = np.eye(4); F[:3, 0] = x; F[:3, 1] = y; F[:3, 2] = z; F[:3, 3] = o
I = [np.array([[1, 0, 0, -0.6], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1.0]]),
     np.array([[0, -1, 0, 0.5], [1, 0, 0, 0.25], [0, 0, 1, -1], [0, 0, 0, 1.0]])]
h = np.array([0.2, 0.1, 0.3])
corners = np.array([[sx * h[0], sy * h[1], sz * h[2], 1] for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)]).T
pts = np.hstack([(M @ F @ corners)[:3] for M in I])
with open(sys.argv[1], 'w') as f:
    f.write(' '.join('%.12g' % v for v in (pts[0].min(), pts[0].max(), pts[1].min(), pts[1].max(), pts[2].min(), pts[2].max())))
    f.write('\n' + ' '.join('%.12g' % v for v in (I[1] @ F).T.flatten()))
)PY");
    std::fclose(f);
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + out + "'").c_str()), 0);
    double want[6], second[16];
    f = std::fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // The first line holds the six bounds and the second the second instance's whole transform,
    // written column by column to match the stored one.
    for (double& v : want) ASSERT_EQ(std::fscanf(f, "%lf", &v), 1);
    for (double& v : second) ASSERT_EQ(std::fscanf(f, "%lf", &v), 1);
    std::fclose(f);
    std::system(("rm -rf '" + dir + "'").c_str());
    const E3D_Box& b = s->box;
    const double got[6] = {b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
    // Each occurrence takes 16 numbers, so the second starts at 16.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(prim->u.prim.occurrences[16 + i], second[i], 1e-9) << "the second instance's transform";
    // The primitive's own box is local, and stays so.
    EXPECT_NEAR(prim->box.xmax, 0.2, 1e-12);
    EXPECT_NEAR(prim->box.zmin, -0.3, 1e-12);

    // A box already defined, met under the identity, is kept (and still carried into the
    // scene's box by the instances).
    E3D_Object* lone = Build([&](E3D_Medium* t) { const double p[3] = {0.5, 0.5, 0.5}; return t->point(t, p, 1.0); });
    E3D_Object* point = Triangle(lone);
    ASSERT_NE(point, nullptr);
    // Made wider than the point itself, so it can be told from a computed box, which would be 0.5
    // on all sides.
    point->box = {-1, 1, -2, 2, -3, 3};
    counter = 0;
    egfvport_WalkLists(lone, nullptr, &counter, EGF_LISTS_NUMBER);
    ASSERT_EQ(e3dbbox_Walk(lone), 0);
    EXPECT_EQ(point->box.ymin, -2);
    EXPECT_EQ(lone->box.zmax, 3);
    // One bound at the marker is enough to make the box count as undefined.
    point->box.xmin = E3D_BOX_EMPTY;
    ASSERT_EQ(e3dbbox_Walk(lone), 0);
    EXPECT_EQ(point->box.xmin, 0.5) << "an undefined box is computed";

    // An empty scene ends with the empty box.
    E3D_Object* empty = e3d::Create(E3D_SCENE);
    // A leftover value that the walk has to replace by the marker.
    empty->box.xmin = 1;
    ASSERT_EQ(e3dbbox_Walk(empty), 0);
    for (double v : {empty->box.xmin, empty->box.xmax, empty->box.ymin, empty->box.ymax, empty->box.zmin, empty->box.zmax})
        EXPECT_EQ(v, 2147483647.0);
    e3d::Destroy(empty);
}


// ---- sets and grids ----

// Normals and vertices through the table, logged in order.
struct NormalLog {
    EgfGl table{};
    std::vector<E3D_Point> normals, vertices;   // the normal current at each vertex
    E3D_Point current{};
    uint32_t colours = 0, begun = 0;
} g_nlog;
void GLAPIENTRY NLNormal(GLdouble x, GLdouble y, GLdouble z) {
    // The normal is remembered until the next vertex, the way OpenGL itself treats it.
    g_nlog.current = {x, y, z};
    egfgl_SetTableForTests(nullptr), egfgl_Table()->Normal3d(x, y, z), egfgl_SetTableForTests(&g_nlog.table);
}
void GLAPIENTRY NLVertex(GLdouble x, GLdouble y, GLdouble z) {
    // Both lists grow together, so normals[i] is the one that was current for vertices[i].
    g_nlog.vertices.push_back({x, y, z}), g_nlog.normals.push_back(g_nlog.current);
    egfgl_SetTableForTests(nullptr), egfgl_Table()->Vertex3d(x, y, z), egfgl_SetTableForTests(&g_nlog.table);
}
void GLAPIENTRY NLColour(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    ++g_nlog.colours;
    egfgl_SetTableForTests(nullptr), egfgl_Table()->Color4f(r, g, b, a), egfgl_SetTableForTests(&g_nlog.table);
}
void GLAPIENTRY NLBegin(GLenum k) {
    ++g_nlog.begun;
    egfgl_SetTableForTests(nullptr), egfgl_Table()->Begin(k), egfgl_SetTableForTests(&g_nlog.table);
}
struct Normals {
    explicit Normals(EgfGl* gl) {
        g_nlog = NormalLog{};
        g_nlog.table = *gl;
        g_nlog.table.Normal3d = &NLNormal, g_nlog.table.Vertex3d = &NLVertex, g_nlog.table.Color4f = &NLColour, g_nlog.table.Begin = &NLBegin;
        egfgl_SetTableForTests(&g_nlog.table);
    }
    ~Normals() { egfgl_SetTableForTests(nullptr); }
};

TEST_F(Render, ElevGridColourModesFollowTheColourCountAndEqualTheRawProgram) {
    // A flat 3 x 3 grid: every normal is the cell normal (0, 0, -1) the corners' order gives.
    std::vector<E3D_Point> v;
    // Stored row by row, so the point at row r and column c is number 3 * r + c.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) v.push_back({-0.6 + 0.6 * c, -0.6 + 0.6 * r, 0});
    std::vector<E3D_Point*> vp;
    for (auto& x : v) vp.push_back(&x);
    std::vector<E3D_Point> colours;
    for (int k = 0; k < 9; ++k) colours.push_back({0.1 * k, 1 - 0.1 * k, 0.5});
    std::vector<E3D_Point*> cp;
    for (auto& x : colours) cp.push_back(&x);
    E3D_Material m{{0.2f, 0.1f, 0.1f}, {0.7f, 0.3f, 0.2f}, {0.1f, 0.1f, 0.1f}, 0, 1, {0, 0, 0.05f}};
    E3D_Material* mp = &m;
    auto colourMaterial = [&](EgfGl* g, int k) {
        const float c[4] = {float(colours[k].x), float(colours[k].y), float(colours[k].z), 1};
        const float sp[4] = {0.1f, 0.1f, 0.1f, 1}, e[4] = {0, 0, 0.05f, 1};
        // A colour replaces both the ambient and the diffuse part, while specular and emission
        // stay those of the grid's material.
        g->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
        g->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
        g->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, sp);
        g->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, e);
    };
    auto vertex = [&](EgfGl* g, int r, int c) {
        g->Normal3d(0, 0, -1);
        g->Vertex3d(v[3 * r + c].x, v[3 * r + c].y, 0);
    };
    // The number of colours decides the mode: 9 matches the vertices, 4 the cells of a 3 by 3
    // grid, and 5 neither, so the colours are then left aside.
    struct Case {
        const char* name;
        uint32_t colourCount;
        std::function<void(EgfGl*)> raw;
    } cases[] = {
        {"9 colours: per vertex", 9, [&](EgfGl* g) {
             for (int r = 0; r < 2; ++r) {
                 g->Begin(GL_QUAD_STRIP);
                 // The material changes between vertices of one strip, which OpenGL allows inside
                 // Begin and End, and so blends across each cell.
                 for (int c = 0; c < 3; ++c) colourMaterial(g, 3 * r + c), vertex(g, r, c), colourMaterial(g, 3 * r + 3 + c), vertex(g, r + 1, c);
                 g->End();
             }
         }},
        {"4 colours: per cell", 4, [&](EgfGl* g) {
             for (int r = 0; r < 2; ++r)
                 for (int c = 0; c < 2; ++c) {
                     colourMaterial(g, 2 * r + c);
                     g->Begin(GL_QUADS);
                     // The corners go up first and then across, the winding that makes the cell
                     // normal point to -z.
                     vertex(g, r, c), vertex(g, r + 1, c), vertex(g, r + 1, c + 1), vertex(g, r, c + 1);
                     g->End();
                 }
         }},
        {"5 colours: the first material", 5, [&](EgfGl* g) {
             eel3dutl_SetMaterial(&m);
             for (int r = 0; r < 2; ++r) {
                 g->Begin(GL_QUAD_STRIP);
                 for (int c = 0; c < 3; ++c) vertex(g, r, c), vertex(g, r + 1, c);
                 g->End();
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        E3D_ElevGridBlock g{};
        g.vertexCount = 9, g.vertices = vp.data(), g.columns = 3, g.rows = 3, g.materialCount = 1, g.materials = &mp;
        g.colourCount = c.colourCount, g.colours = cp.data();
        E3D_Object prim{};
        prim.type = E3D_PRIMITIVE, prim.u.prim.kind = 20, prim.u.prim.data = &g;
        LibraryState();
        ASSERT_EQ(egf3dpgn_Draw(&prim), 0);
        const std::vector<uint8_t> ours = Pixels();
        RawState();
        // Restores the material after the raw drawing, so one case's colours do not reach the
        // next.
        gl->PushAttrib(GL_LIGHTING_BIT);
        c.raw(gl);
        gl->PopAttrib();
        const std::vector<uint8_t> theirs = Pixels();
        EXPECT_GT(Lit(theirs), 1000u);
        EXPECT_EQ(Differ(ours, theirs), 0u);
    }
    // Two coinciding rows, one cell's two left corners coinciding, counts not matching the
    // arrays: nothing drawn.
    std::vector<E3D_Point> same = v;
    // The second row repeats the first, so the cells between them have no area.
    for (int c = 0; c < 3; ++c) same[3 + c] = same[c];
    std::vector<E3D_Point> corner = v;
    // Point 3 is the start of the second row, so the first cell's two left corners coincide. One
    // such cell is enough for the whole grid to be left out.
    corner[3] = corner[0];
    for (auto [name, points, count, colourCount] :
         {std::tuple{"coinciding rows", &same, 9u, 0u}, {"one cell's corners", &corner, 9u, 0u}, {"8 vertices for 3 x 3", &v, 8u, 0u}}) {
        SCOPED_TRACE(name);
        std::vector<E3D_Point*> pp;
        for (auto& x : *points) pp.push_back(&x);
        E3D_ElevGridBlock g{};
        g.vertexCount = count, g.vertices = pp.data(), g.columns = 3, g.rows = 3, g.materialCount = 1, g.materials = &mp;
        g.colourCount = colourCount;
        E3D_Object prim{};
        prim.type = E3D_PRIMITIVE, prim.u.prim.kind = 20, prim.u.prim.data = &g;
        Normals log(gl);
        egf3dpgn_Draw(&prim);
        EXPECT_EQ(g_nlog.begun, 0u);
    }
}

TEST_F(Render, ExtrusionClosureWordsJoinTheirSeamNormals) {
    // Three rows along z, five columns around a half circle.
    std::vector<E3D_Point> v;
    // The first and last columns lie on opposite sides of the half circle. Their own normals
    // differ, so equal ones can come only from the closure word.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) v.push_back({0.5 * std::cos(M_PI * c / 4), 0.5 * std::sin(M_PI * c / 4), -0.5 + 0.5 * r + 0.05 * c});
    std::vector<E3D_Point*> vp;
    for (auto& x : v) vp.push_back(&x);
    E3D_Material m{{0.2f, 0.2f, 0.2f}, {0.6f, 0.6f, 0.6f}, {0, 0, 0}, 0, 1, {0, 0, 0}};
    E3D_Material* mp = &m;
    auto normalOf = [&](int r, int c) {
        // Finds a grid point by its exact coordinates among the logged vertices, which works
        // because they are passed on unchanged. (9, 9, 9) is no unit vector and marks a point that
        // was not drawn.
        for (size_t i = 0; i < g_nlog.vertices.size(); ++i)
            if (g_nlog.vertices[i].x == v[5 * r + c].x && g_nlog.vertices[i].y == v[5 * r + c].y && g_nlog.vertices[i].z == v[5 * r + c].z)
                return g_nlog.normals[i];
        return E3D_Point{9, 9, 9};
    };
    auto same = [](E3D_Point a, E3D_Point b) { return std::fabs(a.x - b.x) < 1e-12 && std::fabs(a.y - b.y) < 1e-12 && std::fabs(a.z - b.z) < 1e-12; };
    for (int word : {0, 2, 3}) {
        SCOPED_TRACE(word);
        E3D_ExtrusionBlock x{15, vp.data(), 5, 3, 1.2, word, 1, &mp};
        E3D_Object prim{};
        prim.type = E3D_PRIMITIVE, prim.u.prim.kind = 21, prim.u.prim.data = &x;
        LibraryState();
        Normals log(gl);
        ASSERT_EQ(egf3dpgn_Draw(&prim), 0);
        // Three rows make two strips of five pairs, 20 vertices.
        ASSERT_EQ(g_nlog.vertices.size(), 2u * 2 * 5);
        // Words 2 and 3 join the first and last column in every row. 3 joins the first and last
        // row as well, so all four corners share one normal.
        for (int r = 0; r < 3; ++r) EXPECT_EQ(same(normalOf(r, 0), normalOf(r, 4)), word >= 2) << "row " << r;
        if (word == 3)
            for (auto [r, c] : {std::pair{0, 4}, {2, 0}, {2, 4}}) EXPECT_TRUE(same(normalOf(0, 0), normalOf(r, c))) << r << c;
    }
    // Flat: each strip segment by the cell normal to its left, one row draws nothing.
    E3D_ExtrusionBlock flat{15, vp.data(), 5, 3, 0, 0, 1, &mp};
    E3D_Object prim{};
    prim.type = E3D_PRIMITIVE, prim.u.prim.kind = 21, prim.u.prim.data = &flat;
    {
        Normals log(gl);
        egf3dpgn_Draw(&prim);
        // Vertices come in pairs, one pair to a column. Pairs 0 and 1 enclose cell 0 and share its
        // normal; vertex 4 opens the third column, which takes cell 1's.
        EXPECT_TRUE(same(g_nlog.normals[0], g_nlog.normals[2])) << "column 0 takes cell 0's";
        EXPECT_TRUE(same(g_nlog.normals[2], g_nlog.normals[3]));
        EXPECT_FALSE(same(g_nlog.normals[3], g_nlog.normals[4]));
    }
    E3D_ExtrusionBlock one{5, vp.data(), 5, 1, 1.0, 0, 1, &mp};
    prim.u.prim.data = &one;
    Normals log(gl);
    egf3dpgn_Draw(&prim);
    EXPECT_EQ(g_nlog.begun, 0u);
}

TEST_F(Render, LineSetsSetASharedColourOnceAndWhiteIsGrey) {
    std::vector<E3D_Point> v = {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}};
    std::vector<E3D_Point*> vp;
    for (auto& x : v) vp.push_back(&x);
    // The third line names vertex 4, one past the four that exist.
    uint32_t a[2] = {0, 1}, b[3] = {1, 2, 3}, bad[2] = {0, 4};
    E3D_LineRec l0{2, a, 0, E3D_NO_INDEX, {0, 0}}, l1{3, b, 0, E3D_NO_INDEX, {0, 0}}, l2{2, bad, 0, E3D_NO_INDEX, {0, 0}};
    E3D_LineRec* lp[3] = {&l0, &l1, &l2};
    E3D_Material white{{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 0, 1, {0, 0, 0}};
    E3D_Material* mp = &white;
    E3D_LineSetBlock s{3, lp, 4, vp.data(), 1, &mp, 0, nullptr};
    E3D_Object prim{};
    prim.type = E3D_PRIMITIVE, prim.u.prim.kind = 18, prim.u.prim.data = &s;
    RawState();
    gl->ClearColor(0, 0, 0, 1);
    gl->Clear(GL_COLOR_BUFFER_BIT);
    {
        Normals log(gl);
        egf3dpgn_Draw(&prim);
        // Both drawn lines use material 0, so its colour is sent once for the two.
        EXPECT_EQ(g_nlog.colours, 1u);
        EXPECT_EQ(g_nlog.begun, 2u) << "the line past the vertices left out";
    }
    const std::vector<uint8_t> px = Pixels();
    // The lower line lies at y = -0.5, a quarter of the way up, which is row 24. Column 48 is
    // halfway along it.
    const int col = kSize / 2, row = int((-0.5 + 1) / 2 * kSize);
    int green = 0;
    // The line may fall on either side of the row boundary, so the brightest of five rows is
    // taken. White drawn as 0.9 grey gives 229.5.
    for (int r = row - 2; r <= row + 2; ++r) green = std::max(green, int(px[(size_t(r) * kSize + col) * 4 + 1]));
    EXPECT_NEAR(green, 0.9 * 255, 1.5);
}


// ---- 3D text ----

struct OutlineBox {
    egf3dtxt_Scaling s;
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
};
// Called by the font code with all contours of the string in one array of x and y pairs; counts
// gives the number of points in each contour.
int32_t TestOutline(void* context, const int32_t* points, int32_t pointCount, const int32_t* counts, int32_t countCount) {
    auto* b = static_cast<OutlineBox*>(context);
    int32_t at = 0;
    for (int32_t k = 0; k < countCount; ++k) {
        // A contour of one point draws nothing and must not widen the box, but at still moves past
        // it, so the next contour starts in the right place. The test against pointCount keeps a
        // wrong count from reading past the array.
        for (int32_t i = at; counts[k] > 1 && i < at + counts[k] && i < pointCount; ++i) {
            // The scaling as written: x by width / s3 of whole outline units, y by height over
            // s0 + s1 - s2 in vertical mode 1; then y mirrored.
            const double x = b->s.width / b->s.s[3] * double(points[2 * i] / 4096);
            const double y = -(b->s.height * points[2 * i + 1] / 4096 / (double(b->s.s[0]) + b->s.s[1] - b->s.s[2]));
            b->lo[0] = std::min(b->lo[0], x), b->hi[0] = std::max(b->hi[0], x);
            b->lo[1] = std::min(b->lo[1], y), b->hi[1] = std::max(b->hi[1], y);
        }
        at += counts[k];
    }
    return 0;
}

TEST_F(Nurbs, TextCoversTheRectangleOfItsOutlinePoints) {
    E3D_TextBlock block{const_cast<char*>("HELLO"), 0, {{-0.6, -0.1, 0}, {0, 0, 1}, {1, 0, 0}}};
    const double height = 0.5, width = 0.25;
    E3D_AttrValue h{}, w{};
    h.kind = E3D_AV_TRIPLE, h.id = 3, w.kind = E3D_AV_WORDS, w.id = 4;
    // Height and width are doubles, copied as bytes into the value's raw storage. The mode is set
    // after the copy, on the next line, because it shares that storage.
    std::memcpy(h.value.raw, &height, 8), std::memcpy(w.value.raw, &width, 8);
    h.value.triple.c = 1;
    E3D_AttrValue* values[2] = {&h, &w};
    E3D_Object prim{};
    prim.type = E3D_PRIMITIVE, prim.u.prim.kind = 33, prim.u.prim.data = &block;
    prim.u.prim.attrs = {2, values};
    FontSpec spec;
    OutlineBox want;
    egf3dtxt_MakeSpec(&prim, &spec, &want.s);
    EXPECT_STREQ(spec.faceName, "Times New Roman");
    FontObject* font = FNT_FontCreate(&spec);
    ASSERT_NE(font, nullptr);
    FNT_FontSize size{};
    FNT_FontGetFontSize(font, &size);
    // The scaling takes its four divisors from the sizes the created font reports, so they can be
    // filled in only now, before the outline callback uses them.
    want.s.s[0] = size.v[1], want.s.s[1] = size.v[2], want.s.s[2] = size.v[4], want.s.s[3] = size.v[6];
    FNT_GetStringOutline(font, 1440.0, 0, 0, "HELLO", 5, 1, &TestOutline, &want);
    FNT_FontDestroy(font);
    // Without a single outline point the bounds would still be at their starting values, and the
    // comparisons below would mean nothing.
    ASSERT_LT(want.lo[0], want.hi[0]);
    Frame();
    ASSERT_EQ(egf3dpgn_Draw(&prim), 0);
    const auto lit = Lit();
    ASSERT_GT(lit.size(), 200u);
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (auto [x, y] : lit) lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x), lo[1] = std::min(lo[1], y), hi[1] = std::max(hi[1], y);
    const double px = 2.0 / kBig;   // a pixel in model units; the frame moves by its origin
    // The outline is in local coordinates and the frame's origin is at (-0.6, -0.1), so that shift
    // is added before the comparison, to within one pixel.
    EXPECT_NEAR(lo[0], want.lo[0] - 0.6, 1.0 * px);
    EXPECT_NEAR(hi[0], want.hi[0] - 0.6, 1.0 * px);
    EXPECT_NEAR(lo[1], want.lo[1] - 0.1, 1.0 * px);
    EXPECT_NEAR(hi[1], want.hi[1] - 0.1, 1.0 * px);
    // The box routine bounds the same outlines.
    E3D_Box box;
    ASSERT_EQ(e3dbbox_PrimitiveBox(&prim, &box), 0);
    // The box is local as well, so here the outline's bounds are compared without the shift.
    EXPECT_NEAR(box.xmin, want.lo[0], 1e-9);
    EXPECT_NEAR(box.xmax, want.hi[0], 1e-9);
    EXPECT_NEAR(box.ymin, want.lo[1], 1e-9);
    EXPECT_NEAR(box.ymax, want.hi[1], 1e-9);
    // The rotation field: 30 degrees gives -330, none or below 0 leaves it 0.
    for (auto [deg, field] : {std::pair{30.0, -330.0f}, {0.0, 0.0f}, {-10.0, 0.0f}}) {
        // The attribute holds radians. A turn of 30 degrees is stored as 30 - 360 = -330.
        const double rad = deg * kDeg;
        E3D_AttrValue r{};
        r.kind = E3D_AV_WORDS, r.id = 10;
        std::memcpy(r.value.raw, &rad, 8);
        E3D_AttrValue* one[1] = {&r};
        prim.u.prim.attrs = {1, one};
        egf3dtxt_MakeSpec(&prim, &spec, &want.s);
        EXPECT_EQ(spec.escapement, field) << deg;
    }
}

} // namespace
