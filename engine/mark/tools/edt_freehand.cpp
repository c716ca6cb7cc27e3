// The freehand tools (sketch, rubout, highlight): press, drag and release, one vertex a
// pointer move. A rubout stroke is cut to the page, every piece stored on its own.
#include <algorithm>
#include <cmath>
#include <vector>

#include "edt_draw.h"
#include "edt_entries.h"
#include "edt_poly.h"
#include "edt_tools.h"

#include "os/window.h"
#include "vx/cfg.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace vx::edt {

namespace {

namespace win = os::window;

// Collects a stroke in the vertex buffer of c.area, with c.area->element holding its type,
// attributes and vertex count. A press writes the first vertex, a move to a new place appends one
// and inverts the new segment, and release or a full buffer ends in Finish, while Escape drops the
// stroke. Finish stores through poly_StoreStroke; a rubout first goes through ClipStroke unless
// edits outside the page are allowed. Buffered vertices are in work units, but clipping is done in
// display pixels.
constexpr uint32_t kRubout = 18;
// Strokes are cut to the page grown by this many display pixels each side.
constexpr int32_t kStrokeMargin = 2;

EEL_POINT* Buffer(Ctx& c) { return reinterpret_cast<EEL_POINT*>(c.area->points); }

// True when the stroke marks out a region for measuring, erasing, cutting or copying. Finish then
// takes the outline off and stores no element.
bool RegionMode(Ctx& c) {
    const int32_t t = CurrentTool(c);
    return c.area->measurementMode || t == EDT_TOOL_ERASEAREA || t == EDT_EDIT_CUT || t == EDT_EDIT_COPY;
}

bool OutsideAllowed() {
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return sys && sys->allowEditsOutsideImage == 1;
}

MPL_Point Current(Ctx& c, OBJ_Object* layer) {
    MPL_Point p{c.area->currentPoint[0], c.area->currentPoint[1]};
    SnapToGrid(&p, LayerMap(c.docwin, layer), c.view);
    return p;
}

void Invalidate(Ctx& c, const MPL_Map* map, const EEL_OBJECT& e) {
    MPL_Rect r{};
    if (!c.gui || !c.gui->hwnd || !map || e.u.polyline.pointCount == 0) return;
    if (EEL_GetObjectMerInDSP(const_cast<EEL_OBJECT*>(&e), &r, map) == -1) return;
    // One pixel of margin each side; the right and bottom of a window rectangle are exclusive,
    // hence the 2. An extent of 10 to 20 becomes 9 to 22, which repaints pixels 9 to 21.
    win::Rect wr{r.x1 - 1, r.y1 - 1, r.x2 + 2, r.y2 + 2};
    win::InvalidateRect(c.gui->hwnd, &wr, false);
}

// Adds a stroke with its bounding rectangle as a new element, with one undo item: with
// `ownMer` its own extent, else that extent cut to the page.
[[gnu::used]] EEL_OBJECT* poly_StoreStroke(Ctx& c, OBJ_Object* layer, EEL_OBJECT* e, const MPL_Map* map, bool ownMer) {
    EEL_EDTDESC* d = EditData(layer);
    if (!d || !d->root || !map) return nullptr;
    EGF_CalcPolylineMer(e, map);
    EEL_MER mer = e->u.polyline.mer;
    MPL_Rect page{};
    if (!ownMer) {
        MPL_Rect disp{};
        if (PageInDisplay(c, map, &page) && EEL_GetObjectMerInDSP(e, &disp, map) != -1) {
            const MPL_Point a{std::max(disp.x1, page.x1), std::max(disp.y1, page.y1)};
            const MPL_Point b{std::min(disp.x2, page.x2), std::min(disp.y2, page.y2)};
            MPL_Point xa{}, xb{};
            // The corners go back to work units one by one, and the map may turn or flip the axes,
            // so min and max put them in order again.
            MPL_PT_DISPtoXWORK(&a, &xa, map);
            MPL_PT_DISPtoXWORK(&b, &xb, map);
            mer = EEL_MER{std::min(xa.x, xb.x), std::max(xa.x, xb.x), std::min(xa.y, xb.y), std::max(xa.y, xb.y)};
        } else {
            mer = EEL_MER{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
        }
    }
    EEL_OBJECT* put = EEL_PutRuboutObject(d->root, e, &mer, map);
    if (!put) return nullptr;
    put->flags = (put->flags & ~(3u << 10)) | EEL_FLAGS_STA;  // new
    d->open1 = 1;
    EEL_AddUndoItem(LayerView(c.docwin, layer), EEL_UNDO_ADD, put, nullptr);
    Invalidate(c, map, *put);
    API_NotifyVectorObjectPlaced(c.docwin, layer, put);
    return put;
}

// The stroke so far, each segment drawn by inverting: drawn once as the pointer moves and
// once more to take it off, so the page's own pixels are never touched.
void StrokeRubber(Ctx& c, OBJ_Object* layer, uint32_t from, uint32_t count) {
    if (count < 2) return;
    // A copy, so that points and count can be narrowed to one stretch without touching the stroke
    // being collected.
    EEL_OBJECT part = c.area->element;
    part.u.polyline.points = Buffer(c) + from;
    part.u.polyline.pointCount = count;
    SketchElement(c.gui, layer, &part, c.view, LayerMap(c.docwin, layer));
}

// The tool's attributes as the tool settings give them.
void ApplyStrokeDefaults(EEL_OBJECT* e, OBJ_Object* layer) {
    const CFG_ToolSettings* t = ToolDefaults(layer);
    if (!t) return;
    const CFG_ToolStroke& s = e->type == kRubout ? t->rubout : e->type == 19 ? t->highlighter : t->sketch;
    EEL_LineParms& l = e->u.polyline.line;
    l.width = EEL_MEAS{uint32_t(s.thickness.unit), 0, s.thickness.value};
    l.colour = s.colour;
    l.lineStyle = uint32_t(s.lineStyle);
    l.lineFlags = s.style;
}

void EndStroke(Ctx& c) {
    c.area->element.u.polyline.pointCount = 0;
    c.area->gesture = 0;
    win::ReleaseCapture();
    COM_UI_Refresh(c.docwin);
    COM_EnableRefWnd(c.gui, 1);
}

// Ends the gesture from a release or from a full buffer. The order matters: the outline is
// inverted off while buffer and count are still those it was drawn with, and EndStroke comes last
// because it zeroes the count that Invalidate needs.
void Finish(Ctx& c, OBJ_Object* layer) {
    EEL_OBJECT& e = c.area->element;
    const MPL_Map* map = LayerMap(c.docwin, layer);
    ReleaseMouse(c);
    const uint32_t n = e.u.polyline.pointCount;
    StrokeRubber(c, layer, 0, n);
    // A press without movement leaves one vertex, too few for a stroke, so nothing is stored.
    if (!RegionMode(c) && map && n >= 2) {
        e.u.polyline.points = Buffer(c);
        EGF_CalcPolylineMer(&e, map);
        MPL_Rect page{};
        if (e.type == kRubout && !OutsideAllowed()) {
            if (PageInDisplay(c, map, &page)) {
                const MPL_Rect grown{page.x1 - kStrokeMargin, page.x2 + kStrokeMargin, page.y1 - kStrokeMargin,
                                     page.y2 + kStrokeMargin};
                std::vector<MPL_Point> disp(n);
                for (uint32_t i = 0; i < n; ++i) MPL_PT_XWORKtoDISP(&e.u.polyline.points[i], &disp[i], map);
                for (const std::vector<MPL_Point>& piece : rast_ClipStrokesToPage(disp, grown)) {
                    std::vector<EEL_POINT> xwork(piece.size());
                    for (size_t i = 0; i < piece.size(); ++i) MPL_PT_DISPtoXWORK(&piece[i], &xwork[i], map);
                    EEL_OBJECT part = e;
                    // xwork lives for this pass of the loop, so the pointer is on loan to
                    // poly_StoreStroke and is dead afterwards.
                    part.u.polyline.points = xwork.data();
                    part.u.polyline.pointCount = uint32_t(xwork.size());
                    poly_StoreStroke(c, layer, &part, map, true);
                }
            }
        } else {
            poly_StoreStroke(c, layer, &e, map, false);
        }
    }
    Invalidate(c, map, e);
    EndStroke(c);
}

[[gnu::used]] void poly_FreehandPress(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || !c.area || !c.area->points || c.area->gesture) return;
    EEL_OBJECT& e = c.area->element;
    EEL_POINT* pts = Buffer(c);
    const MPL_Point p = Current(c, layer);
    e.u.polyline.points = pts;
    pts[0] = pts[1] = p;
    e.u.polyline.pointCount = 1;
    if (e.type == 17) ApplyStrokeDefaults(&e, layer);
    StartGesture(c);
}

[[gnu::used]] void poly_FreehandMove(Ctx& c, OBJ_Object* layer, int32_t) {
    if (!c.area || !c.area->gesture || !c.area->points) return;
    EEL_OBJECT& e = c.area->element;
    uint32_t& n = e.u.polyline.pointCount;
    if (n == 0) return;
    // Checked before pts[n] is written, so that n stays an index below kMaxFigurePoints. The
    // stroke so far ends as if the button had been released, and further moves find no gesture.
    if (n >= kMaxFigurePoints) {
        MSG_LogMsg(-1, 33943, 0, 0);
        MSG_LogMsg(-1, 819, 0, 0);
        MSG_DispWarning(-1, -1, 820, 0, 0);
        Finish(c, layer);
        return;
    }
    EEL_POINT* pts = Buffer(c);
    MPL_Point p = Current(c, layer);
    // Ortho works from the last vertex, and the repeat test comes after both snaps, since these
    // can bring different pointer positions to the same point.
    OrthoSnap(&p, pts[n - 1], c.view);
    if (p.x == pts[n - 1].x && p.y == pts[n - 1].y) return;
    pts[n] = p;
    ++n;
    StrokeRubber(c, layer, n - 2, 2);
}

[[gnu::used]] void poly_FreehandRelease(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || !c.area || !c.area->gesture) return;
    Finish(c, layer);
}

[[gnu::used]] int32_t poly_FreehandKey(Ctx& c, OBJ_Object* layer, int32_t ch, int32_t) {
    if (ch != 27 || !c.area || !c.area->gesture) return 1;
    ReleaseMouse(c);
    StrokeRubber(c, layer, 0, c.area->element.u.polyline.pointCount);
    Invalidate(c, LayerMap(c.docwin, layer), c.area->element);
    EndStroke(c);
    return 0;
}

[[maybe_unused]] const bool kInstalled = (InstallFreehandTool(), true);

} // namespace

// Cuts a polyline to a rectangle whose edges count as inside and returns the pieces in stroke
// order. A lone point inside gives a one-point piece; pieces cut from segments have at least two
// points.
std::vector<std::vector<MPL_Point>> ClipStroke(const std::vector<MPL_Point>& s, const MPL_Rect& r) {
    std::vector<std::vector<MPL_Point>> pieces;
    auto inside = [&](const MPL_Point& p) { return p.x >= r.x1 && p.x <= r.x2 && p.y >= r.y1 && p.y <= r.y2; };
    if (s.size() == 1 && inside(s[0])) pieces.push_back(s);
    // True while the last piece ends exactly at s[i - 1], so that the next segment may go on with
    // it.
    bool open = false;
    for (size_t i = 1; i < s.size(); ++i) {
        // The part of the segment inside the rectangle (Liang-Barsky).
        const double x0 = s[i - 1].x, y0 = s[i - 1].y, dx = double(s[i].x) - x0, dy = double(s[i].y) - y0;
        double t0 = 0, t1 = 1;
        bool visible = true;
        auto edge = [&](double p, double q) {
            if (p == 0) {
                if (q < 0) visible = false;
                return;
            }
            const double t = q / p;
            if (p < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
        };
        // For a rectangle of 0 to 10 and a segment from (-5, 5) to (5, 5), the left edge gives t =
        // -5 / -10 = 0.5 as the entry; the right edge gives 15 / 10 = 1.5, which leaves t1 at 1.
        // The piece runs from (0, 5) to (5, 5).
        edge(-dx, x0 - r.x1);
        edge(dx, r.x2 - x0);
        edge(-dy, y0 - r.y1);
        edge(dy, r.y2 - y0);
        if (!visible || t0 > t1) {
            open = false;
            continue;
        }
        auto at = [&](double t) {
            // The ends return the input vertices unchanged, so rounding cannot shift a vertex that
            // needed no cutting.
            if (t <= 0) return s[i - 1];
            if (t >= 1) return s[i];
            return MPL_Point{int32_t(std::lround(x0 + t * dx)), int32_t(std::lround(y0 + t * dy))};
        };
        if (!open || t0 > 0) {
            pieces.push_back({at(t0)});
            open = true;
        }
        const MPL_Point end = at(t1);
        // Repeated points are skipped, except as the second point of a piece: a segment that just
        // touches the rectangle still gives two equal points.
        if (pieces.back().back().x != end.x || pieces.back().back().y != end.y || pieces.back().size() == 1)
            pieces.back().push_back(end);
        if (t1 < 1) open = false;
    }
    return pieces;
}

void InstallFreehandTool() {
    ToolSteps& s = State().steps[TOOL_SKETCH];
    s.down = poly_FreehandPress;
    s.up = poly_FreehandRelease;
    s.move = poly_FreehandMove;
    s.key = poly_FreehandKey;
}

std::vector<std::vector<MPL_Point>> rast_ClipStrokesToPage(const std::vector<MPL_Point>& stroke, const MPL_Rect& r) {
    return ClipStroke(stroke, r);
}

} // namespace vx::edt
