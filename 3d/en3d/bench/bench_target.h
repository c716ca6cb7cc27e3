// What the frame benchmarks share: a memory context holding a 32-bit DIB section with a
// context of Mesa's bitmap format, made current, and a stopwatch.
#pragma once

#include <chrono>
#include <cmath>

#include <cstring>
#include <vector>

#include "e3dobj.h"
#include "egfgl.h"
#include "medium.h"
#include "os/bitmap.h"
#include "os/gl.h"
#include "render.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/obj.h"

struct BenchTarget {
    os::gl::HDC dc = 0;
    os::bitmap::HBITMAP dib = 0;
    os::gl::HGLRC context = 0;
    bool Make(int32_t size) {
        dc = os::bitmap::CreateCompatibleDC(0);
        os::bitmap::BitmapInfoHeader h;
        h.width = size, h.height = size, h.bitCount = 32;
        void* bits = nullptr;
        dib = os::bitmap::CreateDIBSection(dc, &h, nullptr, 0, &bits);
        os::bitmap::SelectObject(dc, dib);
        os::gl::PixelFormatDescriptor f{};
        f.size = sizeof f, f.version = 1;
        f.flags = os::gl::PFD_DRAW_TO_BITMAP | os::gl::PFD_SUPPORT_OPENGL, f.colorBits = 32, f.depthBits = 32;
        return os::gl::SetPixelFormat(dc, os::gl::ChoosePixelFormat(dc, &f), &f) && (context = os::gl::CreateContext(dc)) &&
               os::gl::MakeCurrent(dc, context);
    }
};

inline double BenchSeconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The frame's set-up of both programs: clear, drawing state, projection, eye, viewport and an
// identity model transform over the box.
inline void BenchSetUp(int32_t size, const double ortho[6], const double eye[9], const double box[6]) {
    static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    E3D_RenderParams params{};
    params.right = size, params.bottom = size, params.mode1 = params.mode2 = 0, params.useMode1 = 1;
    E3D_Viewport viewport{};
    egfvport_Clear(0.1f, 0.1f, 0.1f);
    egfvport_SetDrawingState(&params);
    egfvport_SetProjection(&viewport, &params, size, size, ortho);
    egfvport_SetEye(eye);
    egfvport_SetViewport(size, size);
    egfvport_SetModelTransform(identity, box, 0, nullptr);
}

// Our frames in the target: the first compiles the scene's lists, the others replay them.
inline void BenchOurFrames(BenchTarget& target, E3D_Object* scene, int frames, int32_t size, const double ortho[6],
                           const double eye[9], const double box[6], double* first, double* replay) {
    os::gl::MakeCurrent(target.dc, target.context);
    EgfGl* gl = egfgl_Table();
    for (int f = 0; f < frames; ++f) {
        const auto start = std::chrono::steady_clock::now();
        BenchSetUp(size, ortho, eye, box);
        egf3dclp_DrawScene(scene);
        gl->Finish();
        *(f ? replay : first) += BenchSeconds(start);
    }
}

// A page with a layer whose scene the medium 3D interface fills: the interface is open with a
// 3D object as its group.
struct BenchScene {
    OBJ_Object* page = nullptr;
    OBJ_Object* layer = nullptr;
    EEL_EDTDESC* edit = nullptr;
    E3D_Object* scene = nullptr;
    E3D_Medium* medium = nullptr;
};
inline BenchScene BenchOpenScene() {
    BenchScene b;
    b.page = DOC_CreatePage("model", nullptr, DOC_LOADED, 0);
    b.layer = DOC_CreateLayer("m", nullptr, DOC_LOADED, 0, 8, 0);
    OBJ_InsertObjectTrace(b.page, nullptr, b.layer, __FILE__, __LINE__);
    EEL_CreateEdtDesc(b.layer, 0, __FILE__, __LINE__);
    b.edit = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(b.layer, DOC_PROP_EDIT_DATA)));
    b.scene = e3d::Create(E3D_SCENE);
    b.edit->root3D = b.scene;
    e3d::OpenMedium(b.layer, &b.medium, nullptr);
    b.medium->setGroup(b.medium, b.medium->makeObject(b.medium, nullptr));
    return b;
}

// The triangles of a binary STL with their facet normals, and their box.
inline std::vector<E3D_BodyTriangle> BenchStlTriangles(const std::vector<char>& bytes, double lo[3], double hi[3]) {
    uint32_t n = 0;
    std::memcpy(&n, bytes.data() + 80, 4);
    std::vector<E3D_BodyTriangle> tris(n);
    for (int a = 0; a < 3; ++a) lo[a] = 1e300, hi[a] = -1e300;
    for (uint32_t i = 0; i < n; ++i) {
        float f[12];
        std::memcpy(f, bytes.data() + 84 + size_t(i) * 50, sizeof f);
        for (int j = 0; j < 3; ++j) {
            tris[i].n[j] = {f[0], f[1], f[2]};
            tris[i].p[j] = {f[3 + 3 * j], f[4 + 3 * j], f[5 + 3 * j]};
            const double p[3] = {tris[i].p[j].x, tris[i].p[j].y, tris[i].p[j].z};
            for (int a = 0; a < 3; ++a) lo[a] = std::fmin(lo[a], p[a]), hi[a] = std::fmax(hi[a], p[a]);
        }
    }
    return tris;
}

// The triangles as one Body of the motor's material through the open interface, which is then
// closed: the group the Body was made from, or false when it was refused.
inline bool BenchCloseWithBody(E3D_Medium* t, std::vector<E3D_BodyTriangle>& tris, E3D_FaceGroup* group) {
    *group = E3D_FaceGroup{};
    group->triangleCount = uint32_t(tris.size());
    group->triangles = tris.data();
    group->material = {{0.2f, 0.2f, 0.25f}, {0.6f, 0.6f, 0.7f}, {0.3f, 0.3f, 0.3f}, 40, 1, {0, 0, 0}};
    const E3D_BodyRecord record{1, group};
    const bool made = t->body(t, &record) == 0;
    e3d::CloseMedium(t);
    return made;
}
