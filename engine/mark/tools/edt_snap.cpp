// The drawing grid: its words in the view descriptor, snapping to it and to orthogonal
// directions, the dots and axes over the window, and the snap-to markers.
#include <cmath>
#include <cstring>
#include <vector>

#include <algorithm>
#include <initializer_list>

#include "edt_entries.h"
#include "edt_tools.h"
#include "os/gdi.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"

namespace gdi = os::gdi;

namespace vx::edt {

// The double lies across the descriptor's integer words, and memcpy reads it without alignment or
// aliasing trouble. NaN and infinity count as 0, which Spacing treats as no grid. The view must
// not be null.
double GridSize(const SEL_DSP* v) {
    double d = 0;
    memcpy(&d, &v->more[EDT_DSP_GRID_SIZE], sizeof d);
    return std::isfinite(d) ? d : 0.0;
}

// Stores the values unchecked, since GridSize and Spacing reject unusable sizes when they read
// them. The grid origin is not touched here; iEDT_SetGridOrigin writes it.
void SetGridWords(SEL_DSP* v, double size, int32_t unit, int32_t snap, int32_t ortho, int32_t display,
                  uint32_t colour) {
    memcpy(&v->more[EDT_DSP_GRID_SIZE], &size, sizeof size);
    v->more[EDT_DSP_GRID_UNIT] = unit;
    v->more[EDT_DSP_SNAP_GRID] = snap;
    v->more[EDT_DSP_SNAP_ORTHO] = ortho;
    v->more[EDT_DSP_GRID_DISPLAY] = display;
    v->more[EDT_DSP_GRID_COLOUR] = int32_t(colour);
}

namespace {

// The grid spacing in extended work units; 0 when there is none to snap to.
double Spacing(const MPL_Map* map, const SEL_DSP* v) {
    MPL_Meas in{v->more[EDT_DSP_GRID_UNIT], GridSize(v)}, out{0, 0.0};
    MPL_XlatMEAStoMEAS(&in, &out, map);
    const double g = out.value * 4096.0;
    // A spacing under one extended unit cannot separate integer points, so it counts as no grid:
    // 0.5 work units give 2048, but 0.0001 gives about 0.4 and hence 0.
    return std::isfinite(g) && g >= 1.0 ? g : 0.0;
}

// The origin is stored in page coordinates and converted on each use, so it follows the map that
// is passed in.
MPL_Point OriginXwork(const MPL_Map* map, const SEL_DSP* v) {
    MPL_Point page{v->more[EDT_DSP_GRID_ORIGIN_X], v->more[EDT_DSP_GRID_ORIGIN_Y]}, work{}, xw{};
    MPL_PT_PAGEtoWORK(&page, &work, map);
    MPL_PT_WORKtoXWORK(&work, &xw);
    return xw;
}

// Finds the nearest grid line, with halfway cases going up. For origin 10 and spacing 50, 130 goes
// to 110 and 135 to 160. The outer floor rounds the result when the spacing is fractional, and the
// clamp keeps the cast in range.
int32_t SnapOrd(int32_t p, double o, double g) {
    const double r = std::floor(std::floor((double(p) - o) / g + 0.5) * g + o + 0.5);
    return int32_t(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

// Changes the point in place, and leaves it alone when snapping is off or an argument is null.
void SnapToGrid(MPL_Point* p, const MPL_Map* map, const SEL_DSP* v) {
    if (!p || !map || !v || !v->more[EDT_DSP_SNAP_GRID]) return;
    const double g = Spacing(map, v);
    // SnapOrd divides by the spacing, so 0 must stop here.
    if (g <= 0) return;
    const MPL_Point o = OriginXwork(map, v);
    p->x = SnapOrd(p->x, o.x, g);
    p->y = SnapOrd(p->y, o.y, g);
}

// Keeps the larger of the two distances from the anchor and drops the other: from (0,0), the point
// (10,7) becomes (10,0). A tie gives a horizontal direction. The 64-bit differences cannot
// overflow.
void OrthoSnap(MPL_Point* p, const MPL_Point& a, const SEL_DSP* v) {
    if (!p || !v || !v->more[EDT_DSP_SNAP_ORTHO]) return;
    if (std::llabs(int64_t(p->x) - a.x) >= std::llabs(int64_t(p->y) - a.y)) p->y = a.y;
    else p->x = a.x;
}

// Draws by inversion, so an identical second call removes the marker. The point cx, cy matters
// only for kind 64, the dashed line from the marked point.
void DrawMarker(VXHANDLE dc, int32_t x, int32_t y, int32_t kind, int32_t s, uint32_t colour, int32_t cx, int32_t cy) {
    int width = 1;
    uint32_t style = gdi::PS_SOLID;
    switch (kind) {
    case 1: case 2: case 16: width = 3; break;
    case 32: case 128: width = 2; break;
    // The width stays 1 because CreatePen draws dashes only for pens one pixel wide.
    case 64: style = gdi::PS_DASH; break;
    default: break;
    }
    VXHANDLE pen = gdi::CreatePen(style, width, colour);
    VXHANDLE op = gdi::SelectObject(dc, pen ? pen : gdi::GetStockObject(gdi::BLACK_PEN));
    // Keeps the closed figures hollow; otherwise the DC's current brush would invert their
    // interior too.
    VXHANDLE ob = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_BRUSH));
    const int rop = gdi::SetROP2(dc, gdi::R2_NOTXORPEN);
    switch (kind) {
    case 1: gdi::Rectangle(dc, x - s, y - s, x + s, y + s); break;
    case 2: {
        const gdi::Point t[] = {{x - s, y + s}, {x + s, y + s}, {x, y - s}};
        gdi::Polygon(dc, t, 3);
        break;
    }
    case 4: gdi::Ellipse(dc, x - s - 1, y - s - 1, x + s + 1, y + s + 1); break;
    case 8:
        gdi::Ellipse(dc, x - s, y - s, x + s, y + s);
        gdi::MoveToEx(dc, x - s, y - s, nullptr);
        gdi::LineTo(dc, x + s, y + s);
        gdi::MoveToEx(dc, x + s, y - s, nullptr);
        gdi::LineTo(dc, x - s, y + s);
        break;
    case 16: {
        const gdi::Point d[] = {{x - s, y}, {x, y - s}, {x + s, y}, {x, y + s}};
        gdi::Polygon(dc, d, 4);
        break;
    }
    case 32:
        gdi::MoveToEx(dc, x - s, y - s, nullptr);
        gdi::LineTo(dc, x + s, y + s);
        gdi::MoveToEx(dc, x + s, y - s, nullptr);
        gdi::LineTo(dc, x - s, y + s);
        break;
    case 64:
        gdi::MoveToEx(dc, x, y, nullptr);
        gdi::LineTo(dc, cx, cy);
        break;
    case 128: {
        // The path passes through the centre twice, forming two squares that touch there, one up
        // and to the left, the other down and to the right.
        const gdi::Point q[] = {{x - s, y - s}, {x - s, y}, {x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}, {x, y - s}};
        gdi::Polygon(dc, q, 8);
        break;
    }
    default: break;
    }
    gdi::SetROP2(dc, rop ? rop : gdi::R2_COPYPEN);
    // Both old objects return to the DC before the pen is deleted, as a selected pen cannot be
    // deleted.
    gdi::SelectObject(dc, ob);
    gdi::SelectObject(dc, op);
    if (pen) gdi::DeleteObject(pen);
}

namespace {

// The ordinate k grid spacings from the origin, in one step so that no error accumulates.
[[gnu::used]] int32_t edt_GridOffset(double origin, int64_t k, double spacing) {
    // For origin 10 and spacing 33.3, k = 3 gives 109.9 and so 110. Far-off lines stop at the ends
    // of the int32_t range.
    return int32_t(std::clamp(std::floor(origin + double(k) * spacing + 0.5), double(INT32_MIN), double(INT32_MAX)));
}

// A rectangle of work coordinates against another given as (x1, x2, y1, y2): 2 inside it, 1
// overlapping it, 0 apart.
[[gnu::used]] int32_t edt_RectOverlap(const MPL_Rect& a, const int32_t* r) {
    // The comparisons are strict, so rectangles that merely share an edge count as overlapping:
    // one ending at x 10 and one starting at x 10 give 1.
    if (a.x2 < r[0] || a.x1 > r[1] || a.y2 < r[2] || a.y1 > r[3]) return 0;
    return a.x1 >= r[0] && a.x2 <= r[1] && a.y1 >= r[2] && a.y2 <= r[3] ? 2 : 1;
}

// The dots of the grid: row k and column m at the origin plus k and m spacings (each
// converted once, without accumulated error), those on the axes left to the dashed lines.
// A window without a cached context gets its dots written straight into its surface.
void DrawDots(COM_GUI* gui, VXHANDLE dc, const MPL_Map* map, const MPL_Point& o, double g, double xmin, double xmax,
              double ymin, double ymax, int32_t w, int32_t h, uint32_t colour) {
    // The index range reaches one spacing beyond the extent on both sides. With origin 100,
    // spacing 200 and an extent of 0 to 1000, m runs from -2 to 6; dots outside the window are
    // dropped later.
    const int64_t mLo = int64_t(std::floor((xmin - o.x) / g)) - 1, mHi = int64_t(std::ceil((xmax - o.x) / g)) + 1;
    const int64_t kLo = int64_t(std::floor((ymin - o.y) / g)) - 1, kHi = int64_t(std::ceil((ymax - o.y) / g)) + 1;
    // Bounds the two vectors and the work: a window 100 pixels wide allows an index range of at
    // most 408.
    if (mHi - mLo > 4 * int64_t(w) + 8 || kHi - kLo > 4 * int64_t(h) + 8) return;
    // The map is affine: a dot is its column's point plus its row's, less the origin's.
    const MPL_Point ow = ToWindow(map, o);
    std::vector<MPL_Point> cols, rows;
    cols.reserve(size_t(mHi - mLo + 1));
    rows.reserve(size_t(kHi - kLo + 1));
    // Index 0 is the axis itself and gets INT32_MIN as a mark to skip it. Converting columns and
    // rows separately costs one conversion for each line instead of one for each dot.
    for (int64_t m = mLo; m <= mHi; m++) cols.push_back(m ? ToWindow(map, {edt_GridOffset(o.x, m, g), o.y}) : MPL_Point{INT32_MIN, 0});
    for (int64_t k = kLo; k <= kHi; k++) rows.push_back(k ? ToWindow(map, {o.x, edt_GridOffset(o.y, k, g)}) : MPL_Point{INT32_MIN, 0});
    gdi::SurfaceView sv{};
    // Direct writing needs a real window without a cached DC and a surface of 32 bits per pixel,
    // because the code below stores four bytes for each dot.
    const bool direct = gui && !gui->dc && gui->hwnd && gdi::GetWindowSurface(gui->hwnd, &sv) && sv.bits == 32 && sv.pixels;
    // The surface may be smaller than the display rectangle, and writes past its edges would hit
    // foreign memory.
    if (direct) w = std::min(w, sv.width), h = std::min(h, sv.height);
    // Swaps red and blue, since a GDI colour has red in its low byte and the surface has blue
    // there: 0x0000FF becomes 0xFF0000.
    const uint32_t pixel = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    // Unturned (or only mirrored) views keep a column's x and a row's y: the dots of a row
    // are one surface row written at the columns inside the window.
    const bool upright = std::all_of(cols.begin(), cols.end(), [&](const MPL_Point& c) { return c.x == INT32_MIN || c.y == ow.y; }) &&
                         std::all_of(rows.begin(), rows.end(), [&](const MPL_Point& r) { return r.x == INT32_MIN || r.x == ow.x; });
    if (direct && upright) {
        std::vector<int32_t> xs;
        xs.reserve(cols.size());
        // The visible columns are picked out once, so the row loop needs no horizontal test.
        for (const MPL_Point& c : cols)
            if (c.x != INT32_MIN && c.x >= 0 && c.x < w) xs.push_back(c.x);
        for (const MPL_Point& r : rows) {
            if (r.x == INT32_MIN || r.y < 0 || r.y >= h) continue;
            auto* line = reinterpret_cast<uint32_t*>(sv.pixels + size_t(r.y) * sv.rowBytes);
            for (int32_t x : xs) memcpy(line + x, &pixel, 4);
        }
        return;
    }
    for (const MPL_Point& r : rows) {
        if (r.x == INT32_MIN) continue;
        for (const MPL_Point& c : cols) {
            if (c.x == INT32_MIN) continue;
            // Adds the column's and the row's offsets from the origin. In a view turned by a
            // quarter with the origin at (50,50), column point (50,80) and row point (20,50) give
            // the dot (20,80).
            const int32_t x = c.x + r.x - ow.x, y = c.y + r.y - ow.y;
            if (x < 0 || x >= w || y < 0 || y >= h) continue;
            if (direct) memcpy(sv.pixels + size_t(y) * sv.rowBytes + size_t(x) * 4, &pixel, 4);
            else gdi::SetPixel(dc, x, y, colour);
        }
    }
}

} // namespace

void edt_SnapToGrid(MPL_Point* point, const MPL_Map* map, const SEL_DSP* view) { SnapToGrid(point, map, view); }
void edt_OrthoSnap(MPL_Point* point, const MPL_Point& anchor, const SEL_DSP* view) { OrthoSnap(point, anchor, view); }

} // namespace vx::edt

using namespace vx::edt;

// Takes page coordinates, as OriginXwork expects. The same pointer comes back, null included.
VX_EXPORT SEL_DSP* iEDT_SetGridOrigin(SEL_DSP* v, int32_t x, int32_t y) {
    if (v) v->more[EDT_DSP_GRID_ORIGIN_X] = x, v->more[EDT_DSP_GRID_ORIGIN_Y] = y;
    return v;
}

// Returns the stored page coordinates unconverted, or -1 with the output untouched when a pointer
// is null.
VX_EXPORT int32_t iEDT_GetGridOrigin(const SEL_DSP* v, MPL_Point* out) {
    if (!v || !out) return -1;
    *out = {v->more[EDT_DSP_GRID_ORIGIN_X], v->more[EDT_DSP_GRID_ORIGIN_Y]};
    return 0;
}

// Draws axes and arrowheads first, then the dots if the spacing allows them. It returns 0 whether
// or not anything was drawn.
VX_EXPORT int32_t iEDT_DisplayGrid(COM_GUI* gui, OBJ_Object* layer, SEL_DSP* v) {
    Ctx c;
    if (!Resolve(gui, &c) || !v) return 0;
    if (!layer) layer = FirstLayer(c.page);
    const MPL_Map* map = LayerMap(c.docwin, layer);
    const int32_t* r = reinterpret_cast<const int32_t*>(ISL_GetViewProperty(c.docwin, c.page, DOC_VIEW_DISPLAY_RECT));
    if (!map || !r || !v->more[EDT_DSP_GRID_DISPLAY]) return 0;
    // The display rectangle holds its right and bottom pixels.
    const int32_t w = int32_t(std::clamp(int64_t(r[1]) - r[0] + 1, int64_t(0), int64_t(1) << 20));
    // The rectangle is ordered left, right, top, bottom, so 0 to 599 gives 600 rows. The 64-bit
    // difference cannot overflow, and the cap of 2^20 bounds the later loops.
    const int32_t h = int32_t(std::clamp(int64_t(r[3]) - r[2] + 1, int64_t(0), int64_t(1) << 20));
    if (w <= 0 || h <= 0) return 0;
    // A spacing of 0 suppresses only the dots; the axes are still drawn.
    const double g = Spacing(map, v);
    WindowDc hold(gui);
    VXHANDLE dc = hold.dc();
    if (!dc) return 0;
    const uint32_t colour = SEL_CLOR_XlatCOLOURtoGUI(uint32_t(v->more[EDT_DSP_GRID_COLOUR]), v);
    const MPL_Point o = OriginXwork(map, v);
    const MPL_Point ow = ToWindow(map, o);
    // The grid is painted, not inverted, so drawing it again leaves it in place instead of erasing
    // it.
    const int rop = gdi::SetROP2(dc, gdi::R2_COPYPEN);
    // The axes, dashed, and the arrowheads of +x and +y.
    VXHANDLE dash = gdi::CreatePen(gdi::PS_DASH, 1, colour);
    VXHANDLE old = gdi::SelectObject(dc, dash ? dash : gdi::GetStockObject(gdi::BLACK_PEN));
    gdi::MoveToEx(dc, 0, ow.y, nullptr);
    gdi::LineTo(dc, w, ow.y);
    gdi::MoveToEx(dc, ow.x, 0, nullptr);
    gdi::LineTo(dc, ow.x, h);
    VXHANDLE solid = gdi::CreatePen(gdi::PS_SOLID, 1, colour);
    // Selecting the second pen frees the dashed one for deletion. Its return value is ignored
    // because old already holds the DC's original pen.
    gdi::SelectObject(dc, solid ? solid : gdi::GetStockObject(gdi::BLACK_PEN));
    // The arrowheads begin about 17 pixels before the far edges: a width of 800 gives 782.
    const int32_t bw = int32_t(w - 17.2), bh = int32_t(h - 17.2);
    auto arrow = [&](int edge) {
        switch (edge) {
        case 0:  // right
            gdi::MoveToEx(dc, bw, ow.y - 10, nullptr), gdi::LineTo(dc, w, ow.y), gdi::LineTo(dc, bw, ow.y + 10);
            break;
        case 1:  // top
            gdi::MoveToEx(dc, ow.x - 10, 17, nullptr), gdi::LineTo(dc, ow.x, 0), gdi::LineTo(dc, ow.x + 10, 17);
            break;
        case 2:  // left
            gdi::MoveToEx(dc, 17, ow.y - 10, nullptr), gdi::LineTo(dc, 0, ow.y), gdi::LineTo(dc, 17, ow.y + 10);
            break;
        default:  // bottom
            gdi::MoveToEx(dc, ow.x - 10, bh, nullptr), gdi::LineTo(dc, ow.x, h), gdi::LineTo(dc, ow.x + 10, bh);
            break;
        }
    };
    // The first arrow marks +x and the second +y. Each step of the rotation value moves both on by
    // one edge, counterclockwise: at 0 they are right and top, at 1 top and left.
    switch (ISL_GetViewProperty(c.docwin, c.page, DOC_VIEW_ROTATION)) {
    case 0: arrow(0), arrow(1); break;
    case 1: arrow(1), arrow(2); break;
    case 2: arrow(2), arrow(3); break;
    case 3: arrow(3), arrow(0); break;
    default: arrow(0); break;
    }
    gdi::SelectObject(dc, old);
    if (dash) gdi::DeleteObject(dash);
    if (solid) gdi::DeleteObject(solid);
    if (g > 0) {
        // The window's corners snapped to the grid give the extent of the dots.
        SEL_DSP forced = *v;
        // SnapToGrid does nothing while the user's snapping is off, so it is switched on in a copy
        // and the caller's view keeps its setting.
        forced.more[EDT_DSP_SNAP_GRID] = 1;
        MPL_Point a = ToXwork(map, 0, 0), b = ToXwork(map, w, h);
        SnapToGrid(&a, map, &forced);
        SnapToGrid(&b, map, &forced);
        // In a turned or mirrored view the window's first corner need not have the smaller
        // coordinates.
        const double xmin = std::min(a.x, b.x), xmax = std::max(a.x, b.x);
        const double ymin = std::min(a.y, b.y), ymax = std::max(a.y, b.y);
        const double rows = (ymax - ymin) / g, cols = (xmax - xmin) / g;
        // At one line per pixel or denser the dots would merge into a solid area, so none are
        // drawn: 600 rows in a window 600 high is already too many.
        if (rows < h && cols < w) DrawDots(gui, dc, map, o, g, xmin, xmax, ymin, ymax, w, h, colour);
    }
    gdi::SetROP2(dc, rop ? rop : gdi::R2_COPYPEN);
    return 0;
}

// Returns 1 when a marker was drawn and 0 otherwise. The marker is inverted, so the caller erases
// it by repeating the call with everything unchanged, including the cursor position held in the
// tool area.
VX_EXPORT int32_t iEDT_DrawSnapToMarker(COM_GUI* gui, OBJ_Object* layer, int32_t x, int32_t y, int32_t kind,
                                        SEL_DSP* view) {
    static constexpr int32_t kKinds[] = {1, 2, 4, 8, 16, 32, 64, 128};
    bool known = false;
    // The kind must be exactly one of the listed bits; a combination such as 3 is refused.
    for (int32_t k : kKinds) known = known || k == kind;
    Ctx c;
    if (!known || !Resolve(gui, &c)) return 0;
    if (!layer) layer = FirstLayer(c.page);
    const MPL_Map* map = LayerMap(c.docwin, layer);
    if (!map) return 0;
    const auto* m = static_cast<const CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
    // Without settings the marker has size 4 and colour 0. A configured size is held between 0 and
    // 1000.
    const int32_t size = m ? std::clamp(m->markerSize, 0, 1000) : 4;
    const uint32_t colour = SEL_CLOR_XlatCOLOURtoGUI(m ? m->markerColor : 0, view);
    const MPL_Point p = ToWindow(map, {x, y});
    MPL_Point cursor{};
    if (c.area) {
        const int32_t* s = c.area->snapMarker;
        // A set first word means that the next two already hold window coordinates. Otherwise the
        // tool's current point is converted.
        cursor = s[0] ? MPL_Point{s[1], s[2]} : ToWindow(map, {c.area->currentPoint[0], c.area->currentPoint[1]});
    }
    WindowDc hold(gui);
    if (!hold.dc()) return 0;
    DrawMarker(hold.dc(), p.x, p.y, kind, size, colour, cursor.x, cursor.y);
    return 1;
}

// Searches the page's layers for the closest snap point and returns its kind, or 0 with the output
// untouched. The two tolerances only choose candidate elements; the configured spacings decide
// whether a snap point is near enough.
VX_EXPORT int32_t iEDT_FindSnapToPoint(OBJ_Object* docwin, const MPL_Point* point, MPL_Point* out, int32_t kinds,
                                       int32_t xTolerance, int32_t yTolerance) {
    Ctx c;
    if (!point || !out || !ResolveDocwin(docwin, &c) || !c.page) return 0;
    const MPL_Map* map = LayerMap(docwin, FirstLayer(c.page));
    if (!map) return 0;
    const auto* m = static_cast<const CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
    EEL_MEAS xs{m ? uint32_t(m->xSpacing.unit) : 0, 0, m ? m->xSpacing.value : 0};
    EEL_MEAS ys{m ? uint32_t(m->ySpacing.unit) : 0, 0, m ? m->ySpacing.value : 0};
    const double ax = EGF_GetPixelMeas(&xs, map) / 4096.0, ay = EGF_GetPixelMeas(&ys, map) / 4096.0;
    MPL_Point cursor{};
    MPL_PT_XWORKtoDISP(point, &cursor, map);
    const int32_t tx = std::clamp(xTolerance, 0, 1 << 20), ty = std::clamp(yTolerance, 0, 1 << 20);
    // The search box in display pixels: a cursor x of 200 with tolerance 5 gives 195 and 205. The
    // list is passed without a length, so the zero entry has to stay last.
    const EEL_CRITERION box[] = {{11, 0, {cursor.x - tx}, 0}, {12, 0, {cursor.x + tx}, 0}, {13, 0, {cursor.y - ty}, 0},
                                 {14, 0, {cursor.y + ty}, 0}, {0, 0, {0}, 0}};
    const int32_t* r = reinterpret_cast<const int32_t*>(ISL_GetViewProperty(docwin, c.page, DOC_VIEW_WORK_RECT));
    int32_t found = 0;
    double best = INFINITY;
    int32_t n = 0;
    // At most 50 layers are visited, and layers that are skipped count towards that limit.
    for (OBJ_Object* layer = OBJ_GetFirstChildTrace(c.page, VX_HERE); layer && n < 50;
         layer = OBJ_GetNextSiblingTrace(layer, VX_HERE), n++) {
        OBJ_Object* view = LayerView(docwin, layer);
        const MPL_Map* lmap = LayerMap(docwin, layer);
        if (!view || !lmap || !EditData(layer)) continue;
        EEL_OBJECT** list = EEL_FindObjectByCriteria(view, box, nullptr, EEL_FILTER_LIVE);
        if (!list) continue;
        for (EEL_OBJECT** e = list; *e; ++e) {
            if ((*e)->type == 1 || !State().elementSnap) continue;
            EEL_MER mer{};
            // Elements wholly outside the visible work rectangle are passed over. If no rectangle
            // or extent is available, the element is still tried.
            if (r && EEL_GetObjectMer(*e, &mer, lmap) == 0) {
                MPL_Rect work{};
                MPL_XWORKtoWORK(&mer, &work);
                if (edt_RectOverlap(work, r) == 0) continue;
            }
            MPL_Point p{};
            double d = INFINITY;
            const int32_t kind = State().elementSnap(*e, lmap, *point, kinds, &p, &d);
            // Written as a negation so that a NaN distance is refused as well. At equal distance
            // the element found first stays.
            if (!kind || !(d < best)) continue;
            MPL_Point pd{};
            MPL_PT_XWORKtoDISP(&p, &pd, lmap);
            // The distance is checked before best is updated, so a point that is out of reach
            // cannot displace a usable one.
            if (std::fabs(double(pd.x) - cursor.x) > ax || std::fabs(double(pd.y) - cursor.y) > ay) continue;
            best = d, *out = p, found = kind;
        }
        // Frees the result list alone, not the elements it points to.
        RMM_Free(list);
    }
    return found;
}
