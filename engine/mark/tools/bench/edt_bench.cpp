// The grid over a 1920 x 1080 document window at a 4-pixel spacing beside a loop writing
// the same dots straight into the window's surface, and the point hit test over a layer of
// 100,000 elements (time per element). Prints both ratios.
#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstring>
#include <vector>

#include "edt_tools.h"
#include "os/folders.h"
#include "os/gdi.h"
#include "os/window.h"
#include "vx/later.h"
#include "temp_folders.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"

namespace win = os::window;
namespace gdi = os::gdi;

namespace {

// Times f with a monotonic clock, rounds times over, and returns the shortest run in seconds,
// since other load on the machine can only lengthen a run. With rounds at 0 the start value 1e30
// comes back.
double Seconds(const std::function<void()>& f, int rounds) {
    double best = 1e30;
    for (int r = 0; r < rounds; r++) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main() {
    vxtest::TempFolders folders;
    if (!folders.Make("edtbench-")) return 1;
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
    OBJ_Object* edit = DOC_CreateNewLayer(3, 0);
    OBJ_InsertObjectTrace(page, page, edit, VX_HERE);
    // The layer may already have its edit data from the hook set above, so it is made here only
    // when missing.
    if (!vx::edt::EditData(edit)) EEL_CreateEdtDesc(edit, 0, VX_HERE);
    win::RegisterClass("VxBenchPlain", nullptr);
    const VXHANDLE window = win::CreateWindow("VxBenchPlain", "", 0, 0, win::Rect{0, 0, 1920, 1080});
    OBJ_Object* docwin = nullptr;
    if (VIW_CreateDocwin(window, &docwin) != 0) return 1;
    OBJ_AddReferenceTrace(OBJ_GetRootTrace(page, VX_HERE), VX_HERE);
    VIW_BindDocToDocwin(docwin, page);
    VIW_DisplayComponent(docwin);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(edit));
    // A copy of the window's record, so clearing dc below leaves the record held by the docwin as
    // it was.
    COM_GUI gui = *reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin, 102));
    gui.dc = 0;
    const MPL_Map* map = vx::edt::LayerMap(docwin, edit);
    auto* view = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS));
    const int32_t* r = reinterpret_cast<const int32_t*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_RECT));
    if (!map || !view || !r) return 1;
    // The rectangle is stored as x1, x2, y1, y2 with both ends included, hence the + 1: 0 to 1919
    // gives a width of 1920.
    const int32_t w = r[1] - r[0] + 1, h = r[3] - r[2] + 1;
    // The grid takes its spacing in work units, so the 4 pixels of the direct loop are converted
    // through the layer's map to give both sides the same spacing.
    const int32_t step = MPL_SC_DISPtoWORK(4, map);
    vx::edt::SetGridWords(view, double(step), 0, 0, 0, 1, 0x0000FF);
    const double grid = Seconds([&] { iEDT_DisplayGrid(&gui, edit, view); }, 7);
    // The same dots written straight into the surface.
    gdi::SurfaceView sv{};
    gdi::GetWindowSurface(window, &sv);
    // The window position of the work origin fixes the phase of the direct loop's dots and the row
    // and column it leaves out.
    const MPL_Point o = vx::edt::ToWindow(map, {0, 0});
    const uint32_t px = 0xFF0000;
    const double direct = Seconds([&] {
        // Fetched again inside the timed function, so the direct figure includes the cost of
        // getting at the surface.
        gdi::SurfaceView s{};
        gdi::GetWindowSurface(window, &s);
        // The first row is the origin's remainder modulo 4, made non-negative because % keeps the
        // sign in C++: an origin at -3 starts at row 1, one at 10 starts at row 2. Columns work
        // the same way.
        for (int32_t y = ((o.y % 4) + 4) % 4; y < h; y += 4)
            for (int32_t x = ((o.x % 4) + 4) % 4; x < w; x += 4)
                if (x != o.x && y != o.y) memcpy(s.pixels + size_t(y) * s.rowBytes + size_t(x) * 4, &px, 4);
    }, 7);
    std::printf("grid 1920x1080 at 4 px: %.3f ms, direct writes %.3f ms, ratio %.2f (target <= 2)\n", grid * 1e3,
                direct * 1e3, grid / direct);

    // The point hit test over 100,000 elements.
    EEL_EDTDESC* d = vx::edt::EditData(edit);
    constexpr int kElements = 100000;
    for (int i = 0; i < kElements; i++) {
        EEL_OBJECT* el = EEL_AllocObject(6);
        el->attribute = 0xFFFF;
        // Small ellipses in 300 columns 6 pixels apart and 300 rows 3 pixels apart. Element 301 is
        // column 1, row 1: centre (26, 23), corner (29, 25). The row number wraps after 90,000
        // elements, so the last 10,000 lie exactly over the first 10,000.
        el->u.ellipse.centre = vx::edt::ToXwork(map, 20 + (i % 300) * 6, 20 + (i / 300) % 300 * 3);
        el->u.ellipse.corner = vx::edt::ToXwork(map, 23 + (i % 300) * 6, 22 + (i / 300) % 300 * 3);
        EEL_PutObject(d->root, el, map);
        EEL_DestroyObject(el);
    }
    vx::edt::Ctx c;
    vx::edt::ResolveDocwin(docwin, &c);
    EEL_OBJECT* hit = nullptr;
    // The tested point lies among the elements, not beside them: column 80 is centred on x = 500
    // (20 + 80 x 6) and row 93 on y = 299.
    const double hits = Seconds([&] { vx::edt::HitUnselected(c, edit, {500, 300}, &hit); }, 5);
    // Beside it, the same smallest-frame rule over the frames worked out beforehand in a flat
    // array: what the walk and the rule cost without any geometry.
    std::vector<std::pair<MPL_Rect, EEL_OBJECT*>> frames;
    frames.reserve(kElements);
    // Frames are kept in list order, which the backward walk below relies on. An element whose
    // frame can't be found is left out.
    for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) {
        MPL_Rect r{};
        if (EEL_GetObjectMerInDSP(e, &r, map) == 0) frames.push_back({r, e});
    }
    EEL_OBJECT* flatHit = nullptr;
    const double flat = Seconds([&] {
        const MPL_Point p{500, 300};
        double best = 0;
        flatHit = nullptr;
        // Walked from the last element to the first. With the strict comparison below, the later
        // element in the list wins when two frames have the same area.
        for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
            const MPL_Rect& r = it->first;
            // The right and bottom edges are outside the frame, so neighbours sharing an edge
            // don't both take the point and a frame of no width takes none.
            if (!(r.x1 <= p.x && p.x < r.x2 && r.y1 <= p.y && p.y < r.y2)) continue;
            // Worked out in double, as the product of two 32-bit sides may not fit in 32 bits.
            const double area = (double(r.y2) - r.y1) * (double(r.x2) - r.x1);
            if (!flatHit || area < best) flatHit = it->second, best = area;
        }
    }, 5);
    // Seconds for a whole run become nanoseconds per element: 5 ms over 100,000 elements is 50 ns.
    // The last argument reports when the engine and the flat loop chose different elements.
    std::printf("point hit test over %d elements: %.1f ns per element (target <= 50), precomputed frames %.1f ns, "
                "ratio %.1f%s\n",
                kElements, hits / kElements * 1e9, flat / kElements * 1e9, hits / flat, hit == flatHit ? "" : " (answers differ)");
    return 0;
}
