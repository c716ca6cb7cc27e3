// What the frame benchmarks share: a memory context holding a 32-bit DIB section with a
// context of Mesa's bitmap format, made current, and a stopwatch.
#pragma once

#include <chrono>

#include "egfgl.h"
#include "os/bitmap.h"
#include "os/gl.h"
#include "render.h"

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
