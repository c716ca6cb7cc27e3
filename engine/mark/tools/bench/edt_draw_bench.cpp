// The measurement readout of a polygon of 20,000 points beside a plain shoelace loop over
// the same points, and the snap marker's tracking per pointer move over 50 layers of 20,000
// elements each. Prints the ratio and the time per move.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "edt_draw.h"
#include "os/folders.h"
#include "os/window.h"
#include "vx/later.h"
#include "temp_folders.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"

namespace win = os::window;

namespace {

// Returns the shortest of the timed runs in seconds. Callers that repeat the work inside f divide
// the result by their own repeat count.
double Seconds(const std::function<void()>& f, int rounds) {
    double best = 1e30;
    for (int r = 0; r < rounds; r++) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Takes the shoelace result. A volatile write must be carried out, so the compiler can't drop the
// loop as having no effect.
volatile double g_sink;

} // namespace

int main(int argc, char** argv) {
    vxtest::TempFolders folders;
    if (!folders.Make("edtdrawbench-")) return 1;
    os::folders::SetEngine(VX_ENGINE_DIR);
    MSG_Login(nullptr, MSG_MODE_QUIET);
    DOC_InstallObjectHooks();
    CSL_CreateCommandList();
    vx::later::Elements e{};
    e.createEditData = [](OBJ_Object* layer) { return EEL_CreateEdtDesc(layer, 0, VX_HERE); };
    vx::later::Set(e);
    win::SetScreenRect(win::Rect{0, 0, 2400, 1400});
    OBJ_Object* doc = DOC_CreateNewDocument("Bench");
    OBJ_Object* page = DOC_CreateNewPage();
    OBJ_InsertObjectTrace(doc, doc, page, VX_HERE);
    // The layer count can be given as the first argument. At least one layer is needed, because
    // layers[0] becomes the active edit layer.
    const int kLayers = argc > 1 ? atoi(argv[1]) : 50, kElements = 20000;
    std::vector<OBJ_Object*> layers;
    for (int i = 0; i < kLayers; i++) {
        OBJ_Object* l = DOC_CreateNewLayer(3, 0);
        OBJ_InsertObjectTrace(page, page, l, VX_HERE);
        if (!vx::edt::EditData(l)) EEL_CreateEdtDesc(l, 0, VX_HERE);
        layers.push_back(l);
    }
    win::RegisterClass("VxBenchPlain", nullptr);
    const VXHANDLE window = win::CreateWindow("VxBenchPlain", "", 0, 0, win::Rect{0, 0, 1920, 1080});
    OBJ_Object* docwin = nullptr;
    if (VIW_CreateDocwin(window, &docwin) != 0) return 1;
    OBJ_AddReferenceTrace(OBJ_GetRootTrace(page, VX_HERE), VX_HERE);
    VIW_BindDocToDocwin(docwin, page);
    VIW_DisplayComponent(docwin);
    OBJ_Object* edit = layers[0];
    ISL_SetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(edit));
    win::RegisterClass("VxBenchMeasure", nullptr);
    COM_SetMeasurementWnd(win::CreateWindow("VxBenchMeasure", "", 0, 0, win::Rect{0, 0, 10, 10}));
    vx::edt::InstallDrawingTools();
    auto* gui = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin, 102));
    auto* area = reinterpret_cast<EDT_BuildArea*>(VIW_GetProperty(docwin, 116));
    auto* view = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS));
    const MPL_Map* map = vx::edt::LayerMap(docwin, edit);
    if (!gui || !area || !view || !map) return 1;

    // The readout of a polygon under construction: 19,999 fixed points and the moving one.
    iEDT_SelectTool(gui, edit, 1242);
    // The points go straight into the build area's own buffer, which has to have room for all
    // kPoints of them.
    auto* q = reinterpret_cast<EEL_POINT*>(area->points);
    constexpr uint32_t kPoints = 20000;
    for (uint32_t i = 0; i < kPoints; i++) {
        const double t = 6.283185307179586 * i / kPoints;
        // One full turn of a closed curve that crosses itself, in units of 1/4096. Point 0 is
        // (9000, 5000), stored as 36,864,000 and 20,480,000; point 5000, a quarter turn on, is
        // (5000, 2000). The largest value stays far below the 32-bit limit.
        q[i] = {int32_t(4096 * (5000 + 4000 * std::cos(t))), int32_t(4096 * (5000 + 3000 * std::sin(3 * t)))};
    }
    area->element.type = 9;
    area->element.u.polygon.points = q;
    // One less than the buffer holds: the last point is the moving one and reaches the readout
    // through currentPoint instead.
    area->element.u.polygon.pointCount = kPoints - 1;
    area->gesture = 1;
    int flip = 0;
    const double readout = Seconds([&] {
        // Twenty updates per timed run make the time long enough to measure; the result is divided
        // by 20 afterwards.
        for (int k = 0; k < 20; k++) {
            // A pointer that moves, so the rows are written every time.
            area->currentPoint[0] = q[kPoints - 1].x + (flip ^= 1), area->currentPoint[1] = q[kPoints - 1].y;
            meas_UpdateReadout(docwin, view, map);
        }
    }, 15) / 20;
    const double shoelace = Seconds([&] {
        for (int k = 0; k < 20; k++) {
            double s = 0;
            for (uint32_t i = 0; i < kPoints; i++) {
                const EEL_POINT& a = q[i];
                // The remainder closes the figure: after point 19,999 comes point 0.
                const EEL_POINT& b = q[(i + 1) % kPoints];
                // Products of two coordinates reach about 10 to the 15th, too large for 32 bits
                // but still exact in a double.
                s += double(a.x) * b.y - double(b.x) * a.y;
            }
            // Half the sum is the area; dividing by 4096 twice takes it from the fine units
            // squared to work units squared.
            g_sink = std::fabs(s) / 2 / (4096.0 * 4096.0);
        }
    }, 15) / 20;
    printf("readout of a %u-point polygon: %.1f us; plain shoelace loop: %.1f us; ratio %.2f (target <= 1.5)\n",
           kPoints, readout * 1e6, shoelace * 1e6, readout / shoelace);
    // Undoes the polygon set up by hand, so the next tool is selected with no gesture running and
    // no element pointing into the buffer.
    area->element.u.polygon.points = nullptr;
    area->element.u.polygon.pointCount = 0;
    area->gesture = 0;

    // The marker over 50 layers of lines scattered over the page.
    iEDT_SelectTool(gui, edit, 1235);
    // A fixed seed, so the lines are placed alike from run to run and the timings can be compared.
    uint32_t seed = 12345;
    // A linear congruential generator that relies on unsigned 32-bit wrap-around. From the seed
    // 12345 its first value is 87,628,868.
    auto rnd = [&] { return seed = seed * 1664525u + 1013904223u; };
    MPL_Point lo = vx::edt::ToXwork(map, 0, 0), hi = vx::edt::ToXwork(map, 1920, 1080);
    // The map may reverse an axis, so the corners are put in order first. The 64-bit type keeps x1
    // - x0 from overflowing.
    const int64_t x0 = std::min(lo.x, hi.x), x1 = std::max(lo.x, hi.x), y0 = std::min(lo.y, hi.y), y1 = std::max(lo.y, hi.y);
    EEL_OBJECT* line = EEL_AllocObject(5);
    for (OBJ_Object* l : layers) {
        EEL_EDTDESC* d = vx::edt::EditData(l);
        // Each layer's lines are stored with that layer's own map, not the edit layer's.
        const MPL_Map* lm = vx::edt::LayerMap(docwin, l);
        if (!d || !lm) return 1;
        for (int i = 0; i < kElements; i++) {
            // The start falls in x0 up to but not including x1. The range must not be empty, as it
            // is the divisor of the remainder.
            const int32_t x = int32_t(x0 + int64_t(rnd() % uint32_t(x1 - x0)));
            const int32_t y = int32_t(y0 + int64_t(rnd() % uint32_t(y1 - y0)));
            line->u.line.start = {x, y};
            // The end lies at most 39,999 units right of and below the start, just under ten work
            // units, so the lines are short and scattered.
            line->u.line.end = {x + int32_t(rnd() % 40000), y + int32_t(rnd() % 40000)};
            EEL_PutLine(d->root, line, lm);
        }
    }
    EEL_DestroyObject(line);
    area->sketchCursorShown = 0;
    constexpr int kMoves = 200;
    // The first move has the rectangles of the layers to find, which falls in the first round. The
    // shortest of three rounds therefore shows the cost once they are known.
    const double track = Seconds([&] {
        for (int k = 0; k < kMoves; k++) {
            const MPL_Point p = vx::edt::ToXwork(map, int32_t(rnd() % 1920), int32_t(rnd() % 1080));
            area->currentPoint[0] = p.x, area->currentPoint[1] = p.y;
            snap_TrackMarker(gui, edit, view, 0);
        }
    }, 3) / kMoves;
    printf("marker tracking over %d layers of %d elements: %.3f ms per move (target <= 2 ms)\n", kLayers, kElements,
           track * 1e3);
    // The first move after an edit of one layer finds that layer's rectangles anew.
    EEL_OBJECT* added = EEL_AllocObject(5);
    const double rebuild = Seconds([&] {
        EEL_MoveObject(edit, added, 0, 0);
        EEL_EDTDESC* d = vx::edt::EditData(edit);
        // The last element is taken out and appended again. That changes the layer, yet leaves the
        // same elements in the same order, so the next round starts from the same state.
        EEL_AppendObject(d->root, EEL_RemoveObject(d->root, d->root->u.group.last));
        const MPL_Point p = vx::edt::ToXwork(map, int32_t(rnd() % 1920), int32_t(rnd() % 1080));
        area->currentPoint[0] = p.x, area->currentPoint[1] = p.y;
        snap_TrackMarker(gui, edit, view, 0);
    }, 5);
    EEL_DestroyObject(added);
    printf("first move after an edit of one layer: %.3f ms\n", rebuild * 1e3);
    return 0;
}
