// EEL3D_Draw's frame render into a document window (not a test): the Body of Motor-c that
// occt-draw writes as STL, drawn by mode 0 into a 1920 x 1080 window 50 times (the first frame
// compiles the scene's lists). In the same run a floor program draws the same triangles from
// one raw display list into a window of the same format, under the same projection, lights
// and material, and copies its pixels onto the window's surface the same way. Prints ours /
// floor a frame.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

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

os::window::HWND MakeWindow() {
    return os::window::CreateWindow("en3d-draw-bench", "", 0, 0, os::window::Rect{0, 0, kWidth, kHeight});
}

} // namespace

int main() {
    const std::vector<char> bytes = MotorStl("en3d_draw_bench");
    if (bytes.empty()) return 1;
    double lo[3], hi[3];
    std::vector<E3D_BodyTriangle> tris = BenchStlTriangles(bytes, lo, hi);
    const uint32_t n = uint32_t(tris.size());
    if (!os::gl::UseOffscreenRendering(true) || !os::window::RegisterClass("en3d-draw-bench", nullptr)) {
        std::printf("Mesa's off-screen library is not installed\n");
        return 1;
    }
    BenchScene b = BenchOpenScene();
    E3D_Medium* t = b.medium;
    E3D_Object* scene = b.scene;
    OBJ_Object* layer = b.layer;
    E3D_FaceGroup group{};
    if (!BenchCloseWithBody(t, tris, &group)) {
        std::printf("the Body was refused\n");
        return 1;
    }
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_COLOUR, 0x8000000);

    // Ours: mode 0 into a document window whose context selector 5 made.
    const os::window::HWND w = MakeWindow(), fw = MakeWindow();
    void* priv = nullptr;
    OBJ_Object* docwin = OBJ_CreateObjectTrace(OBJ_TYPE_DOCWIN, OBJ_CREATE_COUNTED, 16, &priv, __FILE__, __LINE__);
    const uint32_t context = e3dview_CreateWindowContext(w, 0);
    if (!w || !fw || !docwin || !context) {
        std::printf("no window context\n");
        return 1;
    }
    COM_GUI gui{};
    gui.dc = os::gdi::GetDC(w);
    gui.hwnd = w;
    std::memcpy(gui.views + E3D_GUI_GL_FIELD, &context, sizeof context);
    SEL_DSP dsp{};
    SEL_InitDSP(&dsp);
    dsp.displayWidth = kWidth, dsp.displayHeight = kHeight;
    dsp.displayRect[1] = kWidth, dsp.displayRect[3] = kHeight;
    E3D_DrawRequest rq{};
    rq.target = &gui, rq.params = &dsp, rq.layer = layer, rq.window = docwin;
    double oursFirst = 0, oursReplay = 0;
    for (int f = 0; f < kFrames; ++f) {
        const auto start = std::chrono::steady_clock::now();
        eel3ddrw_Draw(nullptr, 0, &rq, 0);
        (f ? oursReplay : oursFirst) += BenchSeconds(start);
    }
    const E3D_Viewport v = *eel3ddrw_Viewport(docwin, layer);

    // The floor: the same projection, eye, lights, material and triangles, one raw list, the
    // back buffer swapped onto the window's surface.
    const uint32_t floorContext = e3dview_CreateWindowContext(fw, 0);
    const os::gl::HDC fdc = os::gdi::GetDC(fw);
    double floorFirst = 0, floorReplay = 0;
    GLuint list = 0;
    for (int f = 0; f < kFrames; ++f) {
        const auto start = std::chrono::steady_clock::now();
        os::gl::MakeCurrent(fdc, floorContext);
        EgfGl* gl = egfgl_Table();
        gl->ClearColor(1, 1, 1, 0);
        gl->ClearDepth(1.0);
        gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl->Enable(GL_DEPTH_TEST), gl->Enable(GL_LIGHTING), gl->Enable(GL_NORMALIZE);
        gl->MatrixMode(GL_PROJECTION);
        gl->LoadIdentity();
        double p[16];
        for (int i = 0; i < 16; ++i) p[i] = v.projection[(i % 4) * 4 + i / 4];
        gl->MultMatrixd(p);
        gl->MatrixMode(GL_MODELVIEW);
        gl->LoadIdentity();
        gl->glu.LookAt(v.eye[0], v.eye[1], v.eye[2], 0, 0, 0, 0, 1, 0);
        const float dir[4] = {-0.3f, 0.25f, 0.6f, 0}, full[4] = {1, 1, 1, 1};
        gl->Lightfv(GL_LIGHT0, GL_DIFFUSE, full);
        gl->Lightfv(GL_LIGHT0, GL_POSITION, dir);
        gl->Enable(GL_LIGHT0);
        gl->Viewport(0, 0, kWidth, kHeight);
        gl->Translated(-(v.box[0] + v.box[1]) / 2, -(v.box[2] + v.box[3]) / 2, -(v.box[4] + v.box[5]) / 2);
        if (!f) {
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
        os::gl::SwapBuffers(fdc);
        os::gl::MakeCurrent(fdc, 0);
        (f ? floorReplay : floorFirst) += BenchSeconds(start);
    }
    std::printf("triangles %u at %d x %d, %d frames\n", n, kWidth, kHeight, kFrames);
    std::printf("mode 0, first frame: ours %.3f s, floor %.3f s, ratio %.3f\n", oursFirst, floorFirst, oursFirst / floorFirst);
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
    os::gl::MakeCurrent(os::gdi::GetDC(w), context);
    e3d::Destroy(scene);
    b.edit->root3D = nullptr;
    os::gl::MakeCurrent(0, 0);
    OBJ_DestroyObjectTrace(docwin, __FILE__, __LINE__);
    OBJ_DestroyObjectTrace(b.page, __FILE__, __LINE__);
    return 0;
}
