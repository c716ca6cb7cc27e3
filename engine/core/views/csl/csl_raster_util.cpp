// The raster utility workers: a page utility record filled for the operation, the page
// operation run, and the result shown in the old window or made the next revision, with the
// view kept on the same spot of the raster.
#include "views/csl/csl_raster_util.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "document/isl/isl_pageutil.h"
#include "os/resource.h"
#include "vx/alloc_guard.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

namespace vx::views {

// Runs the raster operations of a page: deskew, despeckle, turn and recolour, resize and crop.
// Each CSL_ worker checks its command and arguments, fills a Work record and hands it to Finish
// with the ISL_ function to run. Finish runs it and, by a setting, either shows the result in the
// old window or makes it the next revision and hands that page out. FollowRect works out where the
// visible rectangle goes, so that the same spot stays in view. BusyCursor, Work and SketchDC undo
// in their destructors what they set up.
BusyCursor::BusyCursor(bool configured) {
    VXHANDLE c = configured ? RES_LoadCursor(kBusyCursorSlot)
                            : VXHANDLE(os::resource::LoadSystemCursor(os::resource::IDC_WAIT));
    previous_ = VXHANDLE(os::resource::GetCursor());
    if (c) os::resource::SetCursor(c);
}
BusyCursor::~BusyCursor() { os::resource::SetCursor(previous_); }

// Sets up outlines that a second drawing takes away again: under R2_NOTXORPEN the same line drawn
// twice restores the pixels, and the null brush leaves shapes unfilled. Without a window or a DC
// it stops early and the destructor does nothing.
SketchDC::SketchDC(VXHANDLE hwnd) : hwnd_(hwnd) {
    if (!hwnd_) return;
    dc_ = os::bitmap::GetDC(hwnd_);
    if (!dc_) return;
    COM_GUI g{};
    g.dc = dc_;
    g.hwnd = hwnd_;
    pen_ = os::gdi::CreatePen(0, 1, COM_GetSketchColour(&g));
    oldPen_ = os::gdi::SelectObject(dc_, pen_);
    oldBrush_ = os::gdi::SelectObject(dc_, os::gdi::GetStockObject(os::gdi::NULL_BRUSH));
    rop_ = os::gdi::SetROP2(dc_, os::gdi::R2_NOTXORPEN);
}

SketchDC::~SketchDC() {
    if (!dc_) return;
    os::gdi::SetROP2(dc_, rop_);
    // GDI cannot delete a pen that is still selected, so the old one goes back before
    // DeleteObject, and the DC is released last.
    os::gdi::SelectObject(dc_, oldPen_);
    os::gdi::SelectObject(dc_, oldBrush_);
    os::gdi::DeleteObject(pen_);
    os::bitmap::ReleaseDC(hwnd_, dc_);
}

OBJ_Object* RasterLayerOf(OBJ_Object* window, OBJ_Object* page) {
    return reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_RASTER_LAYER));
}

MPL_Map* LayerMap(OBJ_Object* window, OBJ_Object* layer) { return vx::pageutil::MapIn(window, layer); }

// Any bit set in the answer refuses the operation, not just chosen ones.
bool WorkerGate(int32_t id, OBJ_Object* window, OBJ_Object* page) {
    return OBJ_CheckViewPageCommand(id, window, page) == 0;
}

namespace {

constexpr MSGID kMsgNoSkew = 2806;
constexpr int32_t kRepaint = 1034;

enum Op { kRaster = 2, kDeskew = 3, kDespeckle = 4, kCrop = 5 };
// How the visible rectangle follows the operation.
enum Follow { kShift, kTurn, kScale, kNone };

// Turned inside out, lowest above highest, so an extent that DOC_Get does not fill reads as empty
// and not as a point at zero.
MPL_Rect Empty() { return MPL_Rect{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}; }
MPL_Rect ExtentOf(OBJ_Object* o) {
    MPL_Rect r = Empty();
    DOC_Get(o, DOC_GET_EXTENT, 0, VXLPARAM(&r));
    return r;
}
MPL_Rect Visible(OBJ_Object* view, OBJ_Object* page) {
    MPL_Rect r{};
    if (const auto* v = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(view, page, DOC_VIEW_PAGE_RECT))) r = *v;
    return r;
}
// The sum is made in 64 bits, as two int32 coordinates can overflow. The division cuts toward
// zero: Half(-3, 0) is -1.
int32_t Half(int64_t a, int64_t b) { return int32_t((a + b) / 2); }
int32_t Clamp(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

// The record of one operation, released on every way out.
struct Work {
    // Must stay declared before u, since members are initialised in that order and u is looked up
    // from o.
    OBJ_Object* o = ISL_UtilInfoAlloc();
    ISL_UtilInfo* u = vx::pageutil::InfoOf(o);
    ~Work() {
        if (o) ISL_UtilInfoFree(o);
    }
};

} // namespace

MPL_Rect FollowRect(int32_t follow, const MPL_Rect& v, const MPL_Rect& a, const MPL_Rect& b, int32_t rotation,
                    int32_t mirror) {
    switch (follow) {
    case kShift:
        return MPL_Rect{Clamp(int64_t(v.x1) - a.x1), Clamp(int64_t(v.x2) - a.x1), Clamp(int64_t(v.y1) - a.y1),
                        Clamp(int64_t(v.y2) - a.y1)};
    // The offset of the view's centre from the page's centre is turned and laid from the new
    // centre; the view's size stays, unswapped. Page 0 to 1000 by 0 to 2000, view 600 to 800 by
    // 1000 to 1200: the offset is 200, 100, and rotation 1 makes it 100, -200. On a new page 2000
    // by 1000 the centre is 1100, 300, so the view is 1000 to 1200 by 200 to 400.
    case kTurn: {
        const int32_t hw = Half(int64_t(v.x2) - v.x1, 0), hh = Half(int64_t(v.y2) - v.y1, 0);
        int64_t dx = int64_t(Half(v.x1, v.x2)) - Half(a.x1, a.x2), dy = int64_t(Half(v.y1, v.y2)) - Half(a.y1, a.y2);
        const int64_t ox = dx, oy = dy;
        switch (rotation & 3) {
        case 1: dx = oy, dy = -ox; break;
        case 2: dx = -ox, dy = -oy; break;
        case 3: dx = -oy, dy = ox; break;
        default: break;
        }
        // Mirroring comes after the turn and flips x once, even when both the mirror and the 4 in
        // the rotation ask for it. Rotation 5 is thus a turn of 1 and a flip.
        if (mirror == 4 || (rotation & 4)) dx = -dx;
        const int64_t cx = Half(b.x1, b.x2) + dx, cy = Half(b.y1, b.y2) + dy;
        return MPL_Rect{Clamp(cx - hw), Clamp(cx + hw), Clamp(cy - hh), Clamp(cy + hh)};
    }
    case kScale: {
        const int32_t hw = Half(int64_t(v.x2) - v.x1, 0), hh = Half(int64_t(v.y2) - v.y1, 0);
        const double aw = double(a.x2) - a.x1, ah = double(a.y2) - a.y1;
        const double bw = double(b.x2) - b.x1, bh = double(b.y2) - b.y1;
        const double vx = double(Half(v.x1, v.x2)) - a.x1, vy = double(Half(v.y1, v.y2)) - a.y1;
        // The offset scales with the page while the view keeps its size. With both pages starting
        // at 0 and the width going from 1000 to 500, a view from 300 to 500 has its centre moved
        // from 400 to 200 and becomes 100 to 300. A zero old width cannot be divided by, so the
        // offset is then kept.
        const int64_t cx = int64_t(b.x1) + vx::pageutil::ToInt(aw != 0 ? vx * bw / aw : vx);
        const int64_t cy = int64_t(b.y1) + vx::pageutil::ToInt(ah != 0 ? vy * bh / ah : vy);
        return MPL_Rect{Clamp(cx - hw), Clamp(cx + hw), Clamp(cy - hh), Clamp(cy + hh)};
    }
    default: return v;
    }
}

namespace {

// The common tail: the operation run on the filled record, then the result shown in place
// or made the next revision.
int32_t Finish(Work& w, OBJ_Object* page, OBJ_Object* window, int32_t (*op)(OBJ_Object*), int32_t follow,
               OBJ_Object** out) {
    ISL_UtilInfo* u = w.u;
    // Both are copied before the operation, so they describe the page as it was even if the
    // operation changes it.
    const MPL_Rect a = ExtentOf(page), v = Visible(window, page);
    if (const int32_t r = op(w.o); r != 0) return r;
    const MPL_Rect b = u->resultLayer ? ExtentOf(u->resultLayer) : a;
    const MPL_Rect moved = FollowRect(follow, v, a, b, u->rotation, u->mirror);
    if (CFG_UIconfigured(26)) {
        const int32_t r = ISL_DisplayNewRasterInOldWindow(w.o);
        // A shifted or cropped view is left as the display call set it; a turned or scaled one
        // gets the rectangle worked out above.
        if (r != 0 || (follow != kTurn && follow != kScale)) return r;
        auto* shown = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, ISL_WINPROP_PAGE));
        if (!shown) return r;
        ISL_SetViewProperty(window, shown, DOC_VIEW_PAGE_RECT, VXLPARAM(&moved));
        VDS_Func(window, VDS_CENTRE, shown, 0);
        VIW_UpdateWindow(window, kRepaint);
        return r;
    }
    if (ISL_DocCreateNextRev(u) != 0 || !u->resultPage) return -1;
    OBJ_Object* next = u->resultPage;
    if (u->operation == kCrop) {
        // A crop follows no rectangle, so it gets a fixed scale mode and no visible rectangle from
        // the old page.
        ISL_SetViewProperty(nullptr, next, DOC_VIEW_SCALE_MODE, 1);
    } else {
        ISL_SetViewProperty(nullptr, next, DOC_VIEW_SCALE_MODE, ISL_GetViewProperty(window, page, DOC_VIEW_SCALE_MODE));
        ISL_SetViewProperty(nullptr, next, DOC_VIEW_PAGE_RECT, VXLPARAM(&moved));
    }
    if (CFG_AddToWorkspace(next) != 0) return -1;
    // The record's release takes the page down once with its layer: the caller's reference
    // is one more.
    OBJ_AddReferenceTrace(next, VX_HERE);
    u->resultPage = nullptr;
    if (out) *out = next;
    return 0;
}

// The record's common fields.
bool Fill(Work& w, OBJ_Object* page, OBJ_Object* window, int32_t operation) {
    ISL_UtilInfo* u = w.u;
    // The one test for a failed allocation. The workers write to w.u right after, so they must
    // stop when this gives false.
    if (!u) return false;
    u->window = window;
    u->page = page;
    u->pageView = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(window), 0));
    u->operation = operation;
    return true;
}
void FullGui(ISL_UtilInfo* u, OBJ_Object* window) {
    if (const auto* g = reinterpret_cast<const COM_GUI*>(VIW_GetProperty(window, 102))) u->gui = *g;
}
void HandleOnlyGui(ISL_UtilInfo* u, OBJ_Object* window) {
    COM_InitGUI(&u->gui);
    u->gui.dc = 0;
    if (const auto* g = reinterpret_cast<const COM_GUI*>(VIW_GetProperty(window, 102))) u->gui.hwnd = g->hwnd;
}
int32_t ColoursOf(OBJ_Object* layer) {
    const Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)));
    const int32_t bits = h && h->colours ? SEL_CLOR_GetNumBits(h->colours) : 0;
    // One bit gives 2 colours, 8 give 256 and 24 give 16777216. Anything else, a missing header or
    // palette included, gives 0, and the range keeps the shift within int32.
    return bits >= 1 && bits <= 24 ? int32_t(1) << bits : 0;
}

} // namespace

int32_t ShowNoSkew() {
    MSG_DispInfo(kMsgNoSkew, 0x14, 0, 0);
    return 0;
}

} // namespace vx::views

using namespace vx::views;

int32_t CSL_UtilDeskew(OBJ_Object* page, OBJ_Object* window, double angle, OBJ_Object** out) try {
    if (out) *out = nullptr;
    if (!WorkerGate(1361, window, page) || !RasterLayerOf(window, page) || !std::isfinite(angle)) return -1;
    // A zero angle counts as success with a message: 0 is returned and out stays null. The test is
    // exact, so a very small angle still runs the operation.
    if (angle == 0.0) return ShowNoSkew();
    BusyCursor busy(true);
    // Declared after the cursor, so the record is freed before the old cursor returns. Both are
    // destroyed before the handler of the function try block runs.
    Work w;
    if (!Fill(w, page, window, kDeskew)) return -1;
    w.u->angle = float(angle);
    FullGui(w.u, window);
    return Finish(w, page, window, ISL_PageDeskew, kShift, out);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_UtilDespeckle(OBJ_Object* page, OBJ_Object* window, int32_t black, int32_t white, int32_t blackBox,
                          int32_t whiteBox, int32_t mode, OBJ_Object** out) try {
    if (out) *out = nullptr;
    if (!WorkerGate(1326, window, page)) return -1;
    BusyCursor busy(false);
    Work w;
    if (!Fill(w, page, window, kDespeckle)) return -1;
    HandleOnlyGui(w.u, window);
    w.u->blkSpeckleSize = black;
    w.u->whtSpeckleSize = white;
    w.u->blkBoundBox = blackBox;
    w.u->whtBoundBox = whiteBox;
    w.u->despeckleMode = mode;
    return Finish(w, page, window, ISL_PageDespeckle, kShift, out);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_RasterUtil(int32_t id, OBJ_Object* page, OBJ_Object* window, int32_t xres, int32_t yres, int32_t rotation,
                       int32_t mirror, int32_t negate, OBJ_Object** out) try {
    if (out) *out = nullptr;
    if (!WorkerGate(id, window, page)) return -1;
    // FollowRect reads the rotation as a turn of 0 to 3 plus 4 for a flip, hence 0 to 7; the
    // mirror is 0 or that same 4.
    if (rotation < 0 || rotation > 7 || (mirror != 0 && mirror != 4)) return -1;
    BusyCursor busy(false);
    Work w;
    if (!Fill(w, page, window, kRaster)) return -1;
    HandleOnlyGui(w.u, window);
    w.u->negative = negate ? 1 : 0;
    w.u->rotation = rotation;
    w.u->mirror = mirror;
    w.u->xres = xres;
    w.u->yres = yres;
    if (OBJ_Object* layer = RasterLayerOf(window, page)) w.u->colours = ColoursOf(layer);
    // The display state of the window is not the raster's: only the asked negation goes in.
    w.u->invert = 0;
    return Finish(w, page, window, ISL_PageRaster, kTurn, out);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_UtilResize(OBJ_Object* page, OBJ_Object* window, int32_t xres, int32_t yres, double scale, double aspect,
                       const MPL_Meas2* target, OBJ_Object** out) try {
    if (out) *out = nullptr;
    if (!WorkerGate(1333, window, page)) return -1;
    OBJ_Object* layer = RasterLayerOf(window, page);
    const Header* h =
        layer ? HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER))) : nullptr;
    if (!h || !std::isfinite(scale) || !std::isfinite(aspect)) return -1;
    // Zero, negative and tiny factors mean no change: a scale of 0 becomes 1.0.
    if (scale < 0.00001) scale = 1.0;
    if (aspect < 0.00001) aspect = 1.0;
    BusyCursor busy(true);
    Work w;
    if (!Fill(w, page, window, kRaster)) return -1;
    FullGui(w.u, window);
    w.u->xres = xres;
    w.u->yres = yres;
    w.u->colours = ColoursOf(layer);
    double width = 0, height = 0;
    if (target) {
        // The target size times the resolution gives pixels: 8.5 at 300 is 2550. Scale and aspect
        // have no say in it.
        width = double(xres) * target->x;
        height = double(yres) * target->y;
    } else {
        // At 90 or 270 the header's width and length change places. A raster then 1000 wide and
        // 2000 high, at scale 0.5 and aspect 1.2, comes out 600 by 1000.
        const bool turned = h->rotation == 90 || h->rotation == 270;
        const double ppl = turned ? h->length : h->width, lines = turned ? h->width : h->length;
        width = ppl * scale * aspect;
        height = lines * scale;
    }
    w.u->outWidth = vx::pageutil::ToInt(width);
    w.u->outHeight = vx::pageutil::ToInt(height);
    if (w.u->outWidth < 1 || w.u->outHeight < 1) return -1;
    // The record's factors: the size, and the width's extra factor as their ratio.
    w.u->xscale = scale;
    w.u->yscale = scale / aspect;
    return Finish(w, page, window, ISL_PageRaster, kScale, out);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_UtilCrop(OBJ_Object* page, OBJ_Object* window, const int32_t* rect, OBJ_Object** out) try {
    if (out) *out = nullptr;
    if (!rect || !WorkerGate(1329, window, page)) return -1;
    BusyCursor busy(false);
    Work w;
    if (!Fill(w, page, window, kCrop)) return -1;
    // Copies as many integers as the record's crop field holds, so rect must point to at least
    // that many.
    memcpy(w.u->crop, rect, sizeof w.u->crop);
    w.u->colours = 0;
    if (DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(window), 0))
        if (OBJ_Object* layer = RasterLayerOf(window, page)) {
            const auto* pal = reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(window, layer, DOC_VIEW_PALETTE));
            // Only a one-bit palette of a layer viewed in this window sets 2; otherwise colours
            // stays 0.
            if (pal && SEL_CLOR_GetNumBits(pal) == 1) w.u->colours = 2;
        }
    return Finish(w, page, window, ISL_PageCrop, kNone, out);
} VX_ON_ALLOC_FAILURE(-1)
