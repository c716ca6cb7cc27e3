// A frame of 2,000 bicubic NURBS surfaces of 16 x 16 control points (not a test), drawn at
// 1024 x 1024 into a DIB section with an os/gl context: the first frame tessellates them into
// the display lists, the others replay the lists. In the same run a floor program has GLU
// tessellate the same surfaces with the same sampling into one raw display list, captured
// once and replayed, in an identical context. Prints ours / floor for both.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_target.h"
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

namespace {

constexpr int32_t kSize = 1024;
constexpr int kFrames = 10, kColumns = 50, kRows = 40, kPoints = 16, kOrder = 4;

// Surface s: a wavy patch over its grid cell, weights between 1 and 1.5.
std::vector<double> Control(int s) {
    const double x0 = s % kColumns, y0 = s / kColumns;
    std::vector<double> c;
    for (int i = 0; i < kPoints; ++i)
        for (int j = 0; j < kPoints; ++j) {
            const double w = 1.0 + 0.5 * ((i * 7 + j * 3 + s) % 5) / 4.0;
            const double x = x0 + 0.9 * i / (kPoints - 1), y = y0 + 0.9 * j / (kPoints - 1);
            const double z = 0.2 * std::sin(i * 0.7 + s) * std::cos(j * 0.5);
            c.insert(c.end(), {x * w, y * w, z * w, w});
        }
    return c;
}

} // namespace

int main() {
    if (!os::gl::UseOffscreenRendering(true)) {
        std::printf("Mesa's off-screen library is not installed\n");
        return 1;
    }
    std::vector<double> knots;
    for (int i = 0; i < kPoints + kOrder; ++i) knots.push_back(i < kOrder ? 0 : i >= kPoints ? kPoints - kOrder + 1 : i - kOrder + 1);
    std::vector<std::vector<double>> control;
    for (int s = 0; s < kColumns * kRows; ++s) control.push_back(Control(s));

    BenchScene b = BenchOpenScene();
    E3D_Medium* t = b.medium;
    E3D_Object* scene = b.scene;
    const int32_t n = int32_t(knots.size());
    for (const auto& c : control)
        if (t->nurbsSurface(t, n, n, knots.data(), knots.data(), c.data(), 4 * kPoints, 4, kOrder, kOrder, 0)) {
            std::printf("a surface was refused\n");
            return 1;
        }
    e3d::CloseMedium(t);

    const double box[6] = {0, double(kColumns), 0, double(kRows), -1, 1};
    const double ortho[6] = {-26, 26, -26, 26, -50, 50};
    const double eye[9] = {25, 20, 10, 25, 20, 0, 0, 1, 0};
    BenchTarget ours, floor;
    if (!ours.Make(kSize) || !floor.Make(kSize)) {
        std::printf("no context\n");
        return 1;
    }
    auto setUp = [&]() { BenchSetUp(kSize, ortho, eye, box); };
    double oursFirst = 0, oursReplay = 0, floorFirst = 0, floorReplay = 0;
    BenchOurFrames(ours, scene, kFrames, kSize, ortho, eye, box, &oursFirst, &oursReplay);
    // The floor: GLU's own tessellation of the same surfaces, one raw list.
    os::gl::MakeCurrent(floor.dc, floor.context);
    EgfGl* gl = egfgl_Table();
    GLuint list = 0;
    std::vector<float> k(knots.begin(), knots.end());
    for (int f = 0; f < kFrames; ++f) {
        const auto start = std::chrono::steady_clock::now();
        setUp();
        if (!f) {
            list = gl->GenLists(1);
            gl->NewList(list, GL_COMPILE_AND_EXECUTE);
            const E3D_Material m{{0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}, {0, 0, 0}, 0, 1, {0, 0, 0}};
            egf3dpgn_SetMaterial(&m);
            for (const auto& c : control) {
                std::vector<float> v(c.begin(), c.end());
                GLUnurbs* r = gl->glu.NewNurbsRenderer();
                gl->glu.NurbsProperty(r, GLU_CULLING, 1.0f);
                gl->glu.NurbsProperty(r, GLU_SAMPLING_METHOD, GLU_PARAMETRIC_ERROR);
                gl->glu.NurbsProperty(r, GLU_PARAMETRIC_TOLERANCE, 2.0f);
                gl->Enable(GL_AUTO_NORMAL);
                gl->glu.BeginSurface(r);
                gl->glu.NurbsSurface(r, n, k.data(), n, k.data(), 4 * kPoints, 4, v.data(), kOrder, kOrder, GL_MAP2_VERTEX_4);
                gl->glu.EndSurface(r);
                gl->Disable(GL_AUTO_NORMAL);
                gl->glu.DeleteNurbsRenderer(r);
            }
            gl->EndList();
        } else {
            gl->CallList(list);
        }
        gl->Finish();
        (f ? floorReplay : floorFirst) += BenchSeconds(start);
    }
    std::printf("surfaces %d of %d x %d control points at %d x %d, %d frames\n", kColumns * kRows, kPoints, kPoints, kSize, kSize,
                kFrames);
    std::printf("compile (first frame): ours %.3f s, floor %.3f s, ratio %.3f\n", oursFirst, floorFirst, oursFirst / floorFirst);
    std::printf("replay: ours %.4f s, floor %.4f s a frame, ratio %.3f\n", oursReplay / (kFrames - 1), floorReplay / (kFrames - 1),
                oursReplay / floorReplay);
    os::gl::MakeCurrent(ours.dc, ours.context);
    e3d::Destroy(scene);
    b.edit->root3D = nullptr;
    os::gl::MakeCurrent(0, 0);
    OBJ_DestroyObjectTrace(b.page, __FILE__, __LINE__);
    return 0;
}
