// A frame of a scene of a million triangles and more (not a test): the STL OpenCASCADE's
// occt-draw writes of Motor-c, built through the medium 3D interface as one Body, drawn at
// 1024 x 1024 into a DIB section with an os/gl context: the first frame compiles the display
// lists and draws, 49 more replay them. In the same run a floor program draws the same
// triangles from one raw display list, under the same lights, material and projection, in
// an identical context. Prints ours / floor for the first frame and for the replayed ones.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_target.h"
#include "e3dobj.h"
#include "egfgl.h"
#include "medium.h"
#include "motor_stl.h"
#include "os/bitmap.h"
#include "os/gl.h"
#include "render.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace {

constexpr int32_t kSize = 1024;
constexpr int kFrames = 50;

} // namespace

int main() {
    const std::vector<char> bytes = MotorStl("en3d_frame_bench");
    if (bytes.empty()) return 1;
    double lo[3], hi[3];
    std::vector<E3D_BodyTriangle> tris = BenchStlTriangles(bytes, lo, hi);
    const uint32_t n = uint32_t(tris.size());

    if (!os::gl::UseOffscreenRendering(true)) {
        std::printf("Mesa's off-screen library is not installed\n");
        return 1;
    }
    BenchScene b = BenchOpenScene();
    E3D_Medium* t = b.medium;
    E3D_Object* scene = b.scene;
    E3D_FaceGroup group{};
    if (!BenchCloseWithBody(t, tris, &group)) {
        std::printf("the Body was refused\n");
        return 1;
    }

    // The projection box about the model's centre, the box's largest extent across.
    double r = 0;
    for (int a = 0; a < 3; ++a) r = std::fmax(r, hi[a] - lo[a]);
    const double box[6] = {lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]};
    const double ortho[6] = {-r * 0.6, r * 0.6, -r * 0.6, r * 0.6, -r * 3, r * 3};
    const double eye[9] = {0, 0, r * 1.35, 0, 0, 0, 0, 1, 0};

    BenchTarget ours, floor;
    if (!ours.Make(kSize) || !floor.Make(kSize)) {
        std::printf("no context\n");
        return 1;
    }
    auto setUp = [&]() { BenchSetUp(kSize, ortho, eye, box); };
    double oursFirst = 0, oursReplay = 0, floorFirst = 0, floorReplay = 0;
    BenchOurFrames(ours, scene, kFrames, kSize, ortho, eye, box, &oursFirst, &oursReplay);
    // The floor: the same state, material and triangles in one raw list.
    os::gl::MakeCurrent(floor.dc, floor.context);
    EgfGl* gl = egfgl_Table();
    GLuint list = 0;
    for (int f = 0; f < kFrames; ++f) {
        const auto start = std::chrono::steady_clock::now();
        setUp();
        if (!f) {
            list = gl->GenLists(1);
            gl->NewList(list, GL_COMPILE_AND_EXECUTE);
            egf3dpgn_SetMaterial(&group.material);
            gl->Begin(GL_TRIANGLES);
            for (const E3D_BodyTriangle& x : tris)
                for (int j = 0; j < 3; ++j) {
                    gl->Normal3d(x.n[j].x, x.n[j].y, x.n[j].z);
                    gl->Vertex3d(x.p[j].x, x.p[j].y, x.p[j].z);
                }
            gl->End();
            gl->EndList();
        } else {
            gl->CallList(list);
        }
        gl->Finish();
        (f ? floorReplay : floorFirst) += BenchSeconds(start);
    }
    std::printf("triangles %u at %d x %d, %d frames\n", n, kSize, kSize, kFrames);
    std::printf("first frame (compile + draw): ours %.3f s, floor %.3f s, ratio %.3f\n", oursFirst, floorFirst,
                oursFirst / floorFirst);
    std::printf("replayed frames: ours %.4f s, floor %.4f s a frame, ratio %.3f\n", oursReplay / (kFrames - 1),
                floorReplay / (kFrames - 1), oursReplay / floorReplay);
    os::gl::MakeCurrent(0, 0);
    os::gl::MakeCurrent(ours.dc, ours.context);
    e3d::Destroy(scene);
    b.edit->root3D = nullptr;
    os::gl::MakeCurrent(0, 0);
    OBJ_DestroyObjectTrace(b.page, __FILE__, __LINE__);
    return 0;
}
