// EEL3D_Draw's frame render into a document window (not a test): the Body of Motor-c that
// occt-draw writes as STL, drawn by mode 0 into a 1920 x 1080 window 50 times (the first frame
// compiles the scene's lists). In the same run a floor program draws the same triangles from
// one raw display list into a window of the same format, under the same projection, eye,
// lighting model (both sides lit, as ours are), lights and material, and copies its pixels
// onto the window's surface the same way. Prints ours / floor a frame. Each side's first
// frame is also timed in a process of its own, the two sides in turns, so that neither finds
// what the other's first frame loaded and set up.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../../engine/core/testsupport/child_run.h"
#include "bench_target.h"
#include "e3dobj.h"
#include "e3dview.h"
#include "eel3ddrw.h"
#include "egfgl.h"
#include "medium.h"
#include "motor_stl.h"
#include "os/gdi.h"
#include "os/gl.h"
#include "os/window.h"
#include "render.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/mpl.h"
#include "vx/sel_os.h"

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr int kFrames = 50;
constexpr int kFirstFramePairs = 9;

os::window::HWND MakeWindow() {
    return os::window::CreateWindow("en3d-draw-bench", "", 0, 0, os::window::Rect{0, 0, kWidth, kHeight});
}

// The scene made from the triangles through the medium interface, and a document window of
// the bench's size whose context selector 5 made, with the draw request of mode 0.
struct OurWindow {
    BenchScene b;
    E3D_FaceGroup group{};
    os::window::HWND w = 0;
    OBJ_Object* docwin = nullptr;
    uint32_t context = 0;
    COM_GUI gui{};
    SEL_DSP dsp{};
    E3D_DrawRequest rq{};
    const char* Make(std::vector<E3D_BodyTriangle>& tris) {
        if (!os::gl::UseOffscreenRendering(true) || !os::window::RegisterClass("en3d-draw-bench", nullptr))
            return "Mesa's off-screen library is not installed";
        b = BenchOpenScene();
        if (!BenchCloseWithBody(b.medium, tris, &group)) return "the Body was refused";
        ISL_SetViewProperty(nullptr, b.layer, DOC_VIEW_COLOUR, 0x8000000);
        w = MakeWindow();
        void* priv = nullptr;
        docwin = OBJ_CreateObjectTrace(OBJ_TYPE_DOCWIN, OBJ_CREATE_COUNTED, 16, &priv, __FILE__, __LINE__);
        context = w ? e3dview_CreateWindowContext(w, 0) : 0;
        if (!docwin || !context) return "no window context";
        gui.dc = os::gdi::GetDC(w);
        gui.hwnd = w;
        std::memcpy(gui.views + E3D_GUI_GL_FIELD, &context, sizeof context);
        SEL_InitDSP(&dsp);
        dsp.displayWidth = kWidth, dsp.displayHeight = kHeight;
        dsp.displayRect[1] = kWidth, dsp.displayRect[3] = kHeight;
        rq.target = &gui, rq.params = &dsp, rq.layer = b.layer, rq.window = docwin;
        return nullptr;
    }
};

// The floor's frame in its own window: the frame's projection of the viewport's box at the
// window's aspect, its eye, lighting model, light and material, then the triangles from one
// raw list (compiled and executed in the first frame, replayed after), the back buffer
// swapped onto the window's surface.
struct FloorWindow {
    os::window::HWND w = 0;
    os::gl::HDC dc = 0;
    uint32_t context = 0;
    GLuint list = 0;
    bool Make() {
        w = MakeWindow();
        context = w ? e3dview_CreateWindowContext(w, 0) : 0;
        dc = w ? os::gdi::GetDC(w) : 0;
        return context != 0;
    }
    void Frame(const E3D_Viewport& v, const std::vector<E3D_BodyTriangle>& tris, const E3D_FaceGroup& group) {
        os::gl::MakeCurrent(dc, context);
        EgfGl* gl = egfgl_Table();
        gl->ClearColor(1, 1, 1, 0);
        gl->ClearDepth(1.0);
        gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl->Enable(GL_DEPTH_TEST), gl->Enable(GL_LIGHTING), gl->Enable(GL_NORMALIZE);
        gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        gl->MatrixMode(GL_PROJECTION);
        gl->LoadIdentity();
        const double ex = v.box[1] - v.box[0], ey = v.box[3] - v.box[2], ez = v.box[5] - v.box[4];
        const double r = 0.6 * std::sqrt(ex * ex + ey * ey + ez * ez), aspect = double(kWidth) / kHeight;
        gl->Ortho(-r * aspect, r * aspect, -r, r, -6 * r, 6 * r);
        gl->MatrixMode(GL_MODELVIEW);
        gl->LoadIdentity();
        gl->glu.LookAt(v.eye[0], v.eye[1], v.eye[2], v.eye[3], v.eye[4], v.eye[5], v.eye[6], v.eye[7], v.eye[8]);
        const float dir[4] = {-0.3f, 0.25f, 0.6f, 0}, full[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1},
                    ambient[4] = {0.2f, 0.2f, 0.2f, 1};
        gl->LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
        gl->Lightfv(GL_LIGHT0, GL_AMBIENT, none);
        gl->Lightfv(GL_LIGHT0, GL_DIFFUSE, full);
        gl->Lightfv(GL_LIGHT0, GL_SPECULAR, full);
        gl->Lightfv(GL_LIGHT0, GL_POSITION, dir);
        gl->Enable(GL_LIGHT0);
        gl->LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        gl->Viewport(0, 0, kWidth, kHeight);
        gl->Translated(-(v.box[0] + v.box[1]) / 2, -(v.box[2] + v.box[3]) / 2, -(v.box[4] + v.box[5]) / 2);
        if (!list) {
            list = gl->GenLists(1);
            gl->NewList(list, GL_COMPILE_AND_EXECUTE);
            egf3dpgn_SetMaterial(&group.material);
            gl->Begin(GL_TRIANGLES);
            for (const E3D_BodyTriangle& x : tris)
                for (int j = 0; j < 3; ++j) gl->Normal3d(x.n[j].x, x.n[j].y, x.n[j].z), gl->Vertex3d(x.p[j].x, x.p[j].y, x.p[j].z);
            gl->End();
            gl->EndList();
        } else {
            gl->CallList(list);
        }
        gl->Flush();
        os::gl::SwapBuffers(dc);
        os::gl::MakeCurrent(dc, 0);
    }
};

// One side's first frame in a fresh process (forked before anything of GL was loaded): the
// same set-up on both sides (Mesa loaded, the scene made, a document window and its context),
// then the frame timed. -1 when the set-up failed.
double FirstFrameAlone(bool ours, std::vector<E3D_BodyTriangle> tris) {
    const vxtest::CountedRun run = vxtest::RunCountedInChild([&](long*) -> double {
        OurWindow o;
        if (o.Make(tris)) return -1;
        FloorWindow f;
        if (!f.Make()) return -1;
        const E3D_Viewport v = *eel3ddrw_Viewport(o.docwin, o.b.layer);
        const auto start = std::chrono::steady_clock::now();
        if (ours) eel3ddrw_Draw(nullptr, 0, &o.rq, 0);
        else f.Frame(v, tris, o.group);
        return BenchSeconds(start);
    });
    return run.seconds;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<char> bytes = MotorStl("en3d_draw_bench");
    if (bytes.empty()) return 1;
    double lo[3], hi[3];
    std::vector<E3D_BodyTriangle> tris = BenchStlTriangles(bytes, lo, hi);
    const uint32_t n = uint32_t(tris.size());
    // "--first ours" or "--first floor": that side's first frame alone (for a profiler).
    if (argc == 3 && std::string(argv[1]) == "--first") {
        const double t = FirstFrameAlone(std::string(argv[2]) == "ours", tris);
        std::printf("%s first frame %.3f s\n", argv[2], t);
        return t < 0;
    }
    // The first frames, each side in processes of its own, each first in every other pair.
    std::vector<double> firstOurs, firstFloor, firstRatio;
    for (int i = 0; i < kFirstFramePairs; ++i) {
        double a, f;
        if (i % 2) f = FirstFrameAlone(false, tris), a = FirstFrameAlone(true, tris);
        else a = FirstFrameAlone(true, tris), f = FirstFrameAlone(false, tris);
        if (a <= 0 || f <= 0) {
            std::printf("a first frame failed\n");
            return 1;
        }
        firstOurs.push_back(a), firstFloor.push_back(f), firstRatio.push_back(a / f);
    }

    OurWindow o;
    if (const char* why = o.Make(tris)) {
        std::printf("%s\n", why);
        return 1;
    }
    BenchScene& b = o.b;
    OBJ_Object* layer = b.layer;
    OBJ_Object* docwin = o.docwin;
    SEL_DSP& dsp = o.dsp;
    const E3D_FaceGroup& group = o.group;
    FloorWindow fw;
    if (!fw.Make()) {
        std::printf("no window context\n");
        return 1;
    }
    // The first frames one after the other, then the replayed frames in turns, each side
    // first in every other round.
    double oursFirst = 0, oursReplay = 0, floorFirst = 0, floorReplay = 0;
    auto start = std::chrono::steady_clock::now();
    eel3ddrw_Draw(nullptr, 0, &o.rq, 0);
    oursFirst = BenchSeconds(start);
    const E3D_Viewport v = *eel3ddrw_Viewport(docwin, layer);
    start = std::chrono::steady_clock::now();
    fw.Frame(v, tris, group);
    floorFirst = BenchSeconds(start);
    for (int f = 1; f < kFrames; ++f)
        for (int side = 0; side < 2; ++side) {
            start = std::chrono::steady_clock::now();
            if ((side + f) % 2) eel3ddrw_Draw(nullptr, 0, &o.rq, 0);
            else fw.Frame(v, tris, group);
            ((side + f) % 2 ? oursReplay : floorReplay) += BenchSeconds(start);
        }
    const auto median = vxtest::PairedRuns::Median;
    std::printf("triangles %u at %d x %d, %d frames\n", n, kWidth, kHeight, kFrames);
    std::printf("mode 0, first frame, each side in its own process, %d pairs: ours %.3f s, floor %.3f s, ratio %.3f (%.3f-%.3f)\n",
                kFirstFramePairs, median(firstOurs), median(firstFloor), median(firstRatio),
                *std::min_element(firstRatio.begin(), firstRatio.end()), *std::max_element(firstRatio.begin(), firstRatio.end()));
    std::printf("mode 0, first frame in this process (ours the process's first GL frame): ours %.3f s, floor %.3f s, ratio %.3f\n",
                oursFirst, floorFirst, oursFirst / floorFirst);
    std::printf("mode 0, replayed frames: ours %.4f s, floor %.4f s a frame, ratio %.3f\n", oursReplay / (kFrames - 1),
                floorReplay / (kFrames - 1), oursReplay / floorReplay);
    // Mode 1: a viewport element of 1,000 x 1,000 display pixels as a paste element (256 x 256,
    // the scene walked in a context of one frame), beside the floor drawing the same triangles
    // into a 256 x 256 context of the same format and making the same paste element.
    e3d::GetViewEntry(layer, 4, 0, 0);
    EEL_OBJECT* element = nullptr;
    for (EEL_OBJECT* m = b.edit->root->u.group.first; m && !element; m = m->next)
        if (EGF_GetObjectClass(m) == EEL_CLASS_VIEWPORT) element = m;
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP));
    const MPL_Rect display{0, 1000, 0, 1000};
    MPL_Rect work{};
    if (!element || !map || MPL_DISPtoXWORK(&display, &work, map) != 0) {
        std::printf("no viewport element\n");
        return 1;
    }
    EEL_POINT* k = element->u.viewport.corners;
    k[0] = {work.x1, work.y1}, k[1] = {work.x2, work.y1}, k[2] = {work.x2, work.y2}, k[3] = {work.x1, work.y2};
    // Ours and the floor take turns, each first in every other round, so that neither has
    // the caches or the allocator's state the other left to itself.
    constexpr int kImages = 10;
    double oursImage = 0, floorImage = 0;
    auto ours = [&] {
        const auto start = std::chrono::steady_clock::now();
        EEL_OBJECT* paste = egfvport_DrawImage(docwin, layer, element, nullptr, &dsp, 0, 0, 24);
        oursImage += BenchSeconds(start);
        if (paste) EEL_DestroyObject(paste);
        return paste != nullptr;
    };
    auto floor = [&] {
        const auto start = std::chrono::steady_clock::now();
        E3D_OffscreenFrame off{};
        if (egf3dvp_CreateFrameContext(0, 256, 256, &off) != 0 || !os::gl::MakeCurrent(off.dc, off.context)) return false;
        // The same set-up as the image's frame: the box's extent, a square frame.
        EgfGl* gl = egfgl_Table();
        const double ex = v.box[1] - v.box[0], ey = v.box[3] - v.box[2], ez = v.box[5] - v.box[4];
        const double r = 0.6 * std::sqrt(ex * ex + ey * ey + ez * ez);
        const double ortho[6] = {-r, r, -r, r, -6 * r, 6 * r};
        BenchSetUp(256, ortho, v.eye, v.box);
        egf3dpgn_SetMaterial(&group.material);
        gl->Begin(GL_TRIANGLES);
        for (const E3D_BodyTriangle& x : tris)
            for (int j = 0; j < 3; ++j) gl->Normal3d(x.n[j].x, x.n[j].y, x.n[j].z), gl->Vertex3d(x.p[j].x, x.p[j].y, x.p[j].z);
        gl->End();
        gl->Flush();
        os::gl::MakeCurrent(off.dc, 0);
        const int32_t mer[4] = {k[0].x, k[2].x, k[0].y, k[2].y};
        EEL_OBJECT* paste = EGF3D_CreatePasteFromDC(off.dc, 24, off.width, off.height, mer);
        eel3dutl_FreeOffscreen(&off);
        floorImage += BenchSeconds(start);
        if (paste) EEL_DestroyObject(paste);
        return true;
    };
    for (int i = 0; i < kImages; ++i) {
        const bool made = i % 2 ? floor() && ours() : ours() && floor();
        if (!made) {
            std::printf("no image\n");
            return 1;
        }
    }
    std::printf("mode 1, a 1,000 x 1,000 viewport's image: ours %.3f s, floor %.3f s an image, ratio %.3f\n",
                oursImage / kImages, floorImage / kImages, oursImage / floorImage);
    os::gl::MakeCurrent(os::gdi::GetDC(o.w), o.context);
    e3d::Destroy(b.scene);
    b.edit->root3D = nullptr;
    os::gl::MakeCurrent(0, 0);
    OBJ_DestroyObjectTrace(docwin, __FILE__, __LINE__);
    OBJ_DestroyObjectTrace(b.page, __FILE__, __LINE__);
    return 0;
}
