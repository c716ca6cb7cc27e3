// Rubber-band outlines of the element under construction and the sketch cursor, drawn with
// the inverting raster operation so that drawing a figure twice gives the screen back.
#include <cmath>
#include <cstdlib>

#include <algorithm>
#include <initializer_list>

#include "edt_entries.h"
#include "edt_tools.h"
#include "os/gdi.h"
#include "vx/egf_draw.h"
#include "vx/isl.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

namespace gdi = os::gdi;

namespace vx::edt {
namespace {

// Only DrawThickLine uses this, to turn a line's angle into the direction at right angles to it.
constexpr double kHalfPi = 1.5707963267;
// A layer whose colour property has this value leaves the override switch off in SketchElement.
constexpr uint32_t kNoColour = 0x8000000;

// The drawing frame of one outline: a pen, the null brush and the inverting operation,
// all given back at the end.
class XorFrame {
public:
    // A null dc makes the whole frame inert, constructor and destructor alike. The default colour
    // 0 is black, and a black pen under R2_NOTXORPEN inverts each pixel it touches: white turns
    // black, and the same stroke again turns it white. If no pen can be created, the stock black
    // one serves and pen_ stays 0.
    XorFrame(VXHANDLE dc, uint32_t penStyle, uint32_t colour = 0) : dc_(dc) {
        if (!dc_) return;
        pen_ = gdi::CreatePen(penStyle, 1, colour);
        oldPen_ = gdi::SelectObject(dc_, pen_ ? pen_ : gdi::GetStockObject(gdi::BLACK_PEN));
        oldBrush_ = gdi::SelectObject(dc_, gdi::GetStockObject(gdi::NULL_BRUSH));
        oldRop_ = gdi::SetROP2(dc_, gdi::R2_NOTXORPEN);
    }
    // The old pen goes back before pen_ is deleted, because GDI does not delete an object that is
    // still selected. SetROP2 reports failure as 0, which is no valid mode, so R2_COPYPEN is set
    // in that case.
    ~XorFrame() {
        if (!dc_) return;
        gdi::SetROP2(dc_, oldRop_ ? oldRop_ : gdi::R2_COPYPEN);
        gdi::SelectObject(dc_, oldBrush_);
        gdi::SelectObject(dc_, oldPen_);
        if (pen_) gdi::DeleteObject(pen_);
    }
    // A copy would restore the DC and delete the same pen a second time.
    XorFrame(const XorFrame&) = delete;
    XorFrame& operator=(const XorFrame&) = delete;

private:
    VXHANDLE dc_;
    VXHANDLE pen_ = 0, oldPen_ = 0, oldBrush_ = 0;
    int oldRop_ = 0;
};

// Without a document window or a page the answer is false, and outlines are drawn at their real
// width.
bool Hairline(const SEL_DSP* view, OBJ_Object* docwin, OBJ_Object* page) {
    (void)view;
    return docwin && page && ISL_GetViewProperty(docwin, page, DOC_VIEW_HAIRLINES) != 0;
}

// LineTo leaves out its end pixel. In a chain of segments each shared corner is therefore inverted
// by the following segment alone; inverted twice, it would vanish.
void Segment(VXHANDLE dc, const MPL_Map* map, const MPL_Point& a, const MPL_Point& b) {
    MPL_Point wa = ToWindow(map, a), wb = ToWindow(map, b);
    gdi::MoveToEx(dc, wa.x, wa.y, nullptr);
    gdi::LineTo(dc, wb.x, wb.y);
}

// Only the GUI styles 0 to 4 pass. A negative result or a larger one, such as 5, becomes a solid
// pen, so the outline stays visible.
uint32_t PenStyle(uint32_t lineStyle) {
    const int32_t s = EGF_XlatLSTYLEtoGUI(lineStyle);
    return s >= 0 && s <= 4 ? uint32_t(s) : gdi::PS_SOLID;
}

// The four sides end at the starting corner, so the first diagonal goes on from there without a
// move; only the second one needs its own MoveToEx.
void DrawRectAndDiagonals(VXHANDLE dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    gdi::MoveToEx(dc, x1, y1, nullptr);
    gdi::LineTo(dc, x2, y1);
    gdi::LineTo(dc, x2, y2);
    gdi::LineTo(dc, x1, y2);
    gdi::LineTo(dc, x1, y1);
    gdi::LineTo(dc, x2, y2);
    gdi::MoveToEx(dc, x2, y1, nullptr);
    gdi::LineTo(dc, x1, y2);
}

// Three rings: the figure and its two pen edges (one when hairline or thin).
void Rings(VXHANDLE dc, int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t q) {
    // Ellipse excludes the right and bottom edges of its box, hence the + 1: centre 100 and radius
    // 10 give the box 90 to 111, which covers 90 to 110 evenly about the centre.
    gdi::Ellipse(dc, cx - rx, cy - ry, cx + rx + 1, cy + ry + 1);
    // With q at 0 this ring and the next fall on the first one. Three inversions of the same
    // pixels leave one visible ring, whereas an even number would leave none.
    gdi::Ellipse(dc, cx - q - rx, cy - q - ry, cx + q + rx + 1, cy + q + ry + 1);
    gdi::Ellipse(dc, cx + q - rx, cy + q - ry, cx - q + rx + 1, cy - q + ry + 1);
}

} // namespace

// Converts to unit 0 and drops the fraction, so 2.9 gives 2. NaN, infinity and magnitudes above a
// million give 0, which keeps the cast to int32_t in range; DrawThickLine then draws a single
// line.
int32_t WidthInWork(const EEL_MEAS& width, const MPL_Map* map) {
    MPL_Meas in{int32_t(width.unit), width.value}, out{0, 0.0};
    MPL_XlatMEAStoMEAS(&in, &out, map);
    if (!std::isfinite(out.value) || std::fabs(out.value) > 1e6) return 0;
    return int32_t(out.value);
}

// The angle is in radians, and coincident points give 0. Subtracting in double avoids integer
// overflow between far-apart points, and the common divisor 4096 does not change the angle.
double LineAngle(const MPL_Point& p0, const MPL_Point& p1) {
    if (p0.x == p1.x && p0.y == p1.y) return 0.0;
    return std::atan2((double(p1.y) - p0.y) / 4096.0, (double(p1.x) - p0.x) / 4096.0);
}

// Draws the centre line, then for widths above 1 the two long edges of the stroke. It sets no pen
// or raster operation, so the caller must have an XorFrame open on the same DC.
void DrawThickLine(COM_GUI*, VXHANDLE dc, MPL_Point p0, MPL_Point p1, int32_t width, const MPL_Map* map,
                   const SEL_DSP*) {
    Segment(dc, map, p0, p1);
    if (width <= 1) return;
    const double theta = LineAngle(p0, p1);
    // Half the width in whole work units: 5 gives 2. A width of 2 gives 0, so both edges take the
    // same points and cancel each other under inversion, leaving just the centre line.
    const int32_t h = (width - 1) / 2;
    // The cosine of a right angle minus theta is the sine of theta, so (-dx, dy) is perpendicular
    // to the line. A horizontal line of width 5 has dx 0 and dy 8192, that is 2 work units of 4096
    // each.
    const int64_t dx = int64_t(std::cos(kHalfPi - theta) * h * 4096.0);
    const int64_t dy = int64_t(std::sin(kHalfPi - theta) * h * 4096.0);
    // The offsets are added in 64 bits and limited here, so points near the ends of the int32_t
    // range cannot wrap to the opposite side.
    auto at = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    Segment(dc, map, {at(int64_t(p0.x) - 4096 - dx), at(int64_t(p0.y) - 4096 + dy)},
            {at(int64_t(p1.x) - 4096 - dx), at(int64_t(p1.y) - 4096 + dy)});
    Segment(dc, map, {at(int64_t(p0.x) - 4096 + dx), at(int64_t(p0.y) - 4096 - dy)},
            {at(int64_t(p1.x) - 4096 + dx), at(int64_t(p1.y) - 4096 - dy)});
}

namespace {
// The segment from point i to point j of a point list, inverting, as a thick line in the style.
[[gnu::used]] void edt_DrawSegmentXor(COM_GUI* gui, VXHANDLE dc, const EEL_POINT* p, uint32_t i, uint32_t j,
                                      int32_t width, uint32_t style, const MPL_Map* map, const SEL_DSP* view) {
    XorFrame f(dc, PenStyle(style));
    DrawThickLine(gui, dc, p[i], p[j], width, map, view);
}
} // namespace

// Draws the outline once. To erase it, call again with the same element, points, map and view
// state, since any difference leaves stray pixels. A null view is accepted, but a null element or
// map draws nothing.
void SketchElement(COM_GUI* gui, OBJ_Object* layer, EEL_OBJECT* e, SEL_DSP* view, const MPL_Map* map) {
    Ctx c;
    if (!e || !map || !Resolve(gui, &c)) return;
    // Declared ahead of every XorFrame, so it is destroyed after them and they can still restore
    // their objects into the DC.
    WindowDc hold(gui);
    VXHANDLE dc = hold.dc();
    if (!dc) return;
    // The layer's colour overrides the element's while it is sketched.
    uint32_t savedColour = view ? view->overrideColour : 0;
    int32_t savedSwitch = view ? view->overrideSwitch : 0;
    if (layer && view) {
        const uint32_t colour = uint32_t(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_COLOUR));
        view->overrideColour = colour;
        // The override takes effect through view, which is passed on to EGF_ArcPrimitive and
        // SEL_CLOR_XlatCOLOURtoGUI.
        view->overrideSwitch = colour != kNoColour;
    }
    const bool hair = Hairline(view, c.docwin, c.page);
    // Hairline view reduces every width to 0, which makes DrawThickLine stop after the centre
    // line.
    auto width = [&](const EEL_MEAS& w) { return hair ? 0 : WidthInWork(w, map); };
    auto thick = [&](const MPL_Point& a, const MPL_Point& b, int32_t w, uint32_t style) {
        XorFrame f(dc, PenStyle(style));
        DrawThickLine(gui, dc, a, b, w, map, view);
    };
    const int32_t tool = CurrentTool(c);
    const uint32_t kind = e->type;
    // Each case has to leave by break. A return would skip the restoring of the view's override
    // colour and switch after the switch statement.
    switch (kind) {
    case 5: thick(e->u.line.start, e->u.line.end, width(e->u.line.line.width), e->u.line.line.lineStyle); break;
    case 7: thick(e->u.arrow.tail, e->u.arrow.tip, width(e->u.arrow.width), e->u.arrow.lineStyle); break;
    case 4: {
        // The arc tool keeps its three points in the point buffer.
        const EEL_POINT* p = reinterpret_cast<const EEL_POINT*>(c.area ? c.area->points : nullptr);
        if (!p) break;
        const int32_t w = width(e->u.arc.line.width);
        bool drawn = false;
        // While the second and third points coincide there is no arc to compute, and the straight
        // line from the first point to the second is drawn instead. A failed allocation or
        // EGF_CalcArc ends the same way.
        if (p[1].x != p[2].x || p[1].y != p[2].y) {
            // The arc is computed in a temporary object, so the element under construction keeps
            // its own geometry. It is destroyed whether or not the calculation succeeds.
            if (EEL_OBJECT* arc = EEL_AllocObject(4)) {
                if (EGF_CalcArc(arc, &p[0], &p[1], &p[2]) == 0) {
                    arc->u.arc.line = e->u.arc.line;
                    arc->u.arc.penNumber = e->u.arc.penNumber;
                    arc->u.arc.dashScale = e->u.arc.dashScale;
                    arc->u.arc.arcFlags = e->u.arc.arcFlags;
                    // Replaces the low three bits with 2 and keeps the rest: 0x1D becomes 0x1A.
                    arc->u.arc.line.lineFlags = (arc->u.arc.line.lineFlags & ~7u) | 2u;
                    XorFrame f(dc, PenStyle(e->u.arc.line.lineStyle));
                    // EGF_ArcPrimitive gets a copy of the GUI record carrying this DC, so it draws
                    // under the inverting frame while the caller's record stays unchanged.
                    COM_GUI g = *gui;
                    g.dc = dc;
                    EGF_ArcPrimitive(&g, arc, w, nullptr, nullptr, map, view);
                    drawn = true;
                }
                EEL_DestroyObject(arc);
            }
        }
        if (!drawn) thick(p[0], p[1], w, e->u.arc.line.lineStyle);
        break;
    }
    case 3: case 65: case 73: case 81: case 97: case 128: {
        // The element's own points come first and the tool's point buffer second. Either must hold
        // two opposite corners.
        const EEL_POINT* p = e->u.polygon.points ? e->u.polygon.points
                                                 : reinterpret_cast<const EEL_POINT*>(c.area ? c.area->points : nullptr);
        if (!p) break;
        const int32_t w = width(e->u.polygon.area.width);
        const uint32_t s = e->u.polygon.area.lineStyle;
        const int32_t x1 = p[0].x, y1 = p[0].y, x2 = p[1].x, y2 = p[1].y;
        // Each side starts where the previous one ended, so that every corner of the centre line
        // is inverted once.
        thick({x1, y1}, {x1, y2}, w, s);
        thick({x1, y2}, {x2, y2}, w, s);
        thick({x2, y2}, {x2, y1}, w, s);
        thick({x2, y1}, {x1, y1}, w, s);
        break;
    }
    case 6: case 67: case 75: case 83: case 99:
    case 14: case 66: case 74: case 82: case 98: {
        const MPL_Point a = ToWindow(map, e->u.ellipse.centre), b = ToWindow(map, e->u.ellipse.corner);
        int32_t rx = std::abs(b.x - a.x), ry = std::abs(b.y - a.y);
        const bool circle = kind == 14 || kind == 66 || kind == 74 || kind == 82 || kind == 98;
        // A circle takes the larger of the two distances: 30 across and 18 down give a radius of
        // 30.
        if (circle) rx = ry = std::max(rx, ry);
        const int32_t p = hair ? 0 : MPL_SC_WORKtoDISP(WidthInWork(e->u.ellipse.area.width, map), map);
        XorFrame f(dc, PenStyle(e->u.ellipse.area.lineStyle));
        Rings(dc, a.x, a.y, rx, ry, p / 2);
        break;
    }
    case 9: case 68: case 76: case 84: case 100:
    case 8: case 17: {
        const bool polygon = kind != 8 && kind != 17;
        const EEL_POINT* p = polygon ? e->u.polygon.points : e->u.polyline.points;
        const uint32_t n = polygon ? e->u.polygon.pointCount : e->u.polyline.pointCount;
        // The point at index n is read below for the moving segment, so n must stay under the
        // buffer size.
        if (!p || n == 0 || n >= EDT_POINT_BUFFER_POINTS) break;
        const int32_t w = polygon ? width(e->u.polygon.area.width) : width(e->u.polyline.line.width);
        const uint32_t s = polygon ? e->u.polygon.area.lineStyle : e->u.polyline.line.lineStyle;
        const uint32_t last = kind == 17 ? n : n - 1;
        // Joins the fixed points: three of them give the segments 0-1 and 1-2. Kind 17 ends there
        // and has no moving segment.
        for (uint32_t i = 1; i <= last && i < n; i++) edt_DrawSegmentXor(gui, dc, p, i - 1, i, w, s, map, view);
        if (kind == 17) break;
        // The moving segment to the point beyond the count, and the closing one.
        if (n < EDT_POINT_BUFFER_POINTS) edt_DrawSegmentXor(gui, dc, p, n - 1, n, w, s, map, view);
        // With a single fixed point the closing segment would be 0-1, the same as the moving one,
        // and the two would cancel. Hence at least two are needed.
        if (polygon && n >= 2) edt_DrawSegmentXor(gui, dc, p, 0, n, w, s, map, view);
        (void)tool;
        break;
    }
    case 11: {
        const MPL_Point a = ToWindow(map, e->u.annotation.anchor);
        XorFrame f(dc, gdi::PS_SOLID);
        // The box reaches 7 pixels from the anchor on every side, whatever the scale of the map.
        DrawRectAndDiagonals(dc, a.x - 7, a.y - 7, a.x + 7, a.y + 7);
        break;
    }
    case 12: case 2: case 101: {
        const EEL_POINT* p = kind == 12 ? reinterpret_cast<const EEL_POINT*>(c.area ? c.area->points : nullptr)
                                        : e->u.polygon.points;
        if (!p) break;
        const MPL_Point a = ToWindow(map, p[0]), b = ToWindow(map, p[1]), d = ToWindow(map, p[2]);
        XorFrame f(dc, gdi::PS_SOLID, SEL_CLOR_XlatCOLOURtoGUI(0xFF0000, view));
        // Point 0 places the box, while points 1 and 2 give only its size. In window pixels,
        // points (10,10), (100,50) and (160,20) give a box from (10,10) to (70,40).
        DrawRectAndDiagonals(dc, a.x, a.y, a.x + std::abs(d.x - b.x), a.y + std::abs(d.y - b.y));
        break;
    }
    case 13: {
        const EEL_POINT* p = reinterpret_cast<const EEL_POINT*>(c.area ? c.area->points : nullptr);
        if (!p) break;
        const int32_t type = c.area->toolScratch[0];
        XorFrame f(dc, gdi::PS_SOLID);
        if (type == 1 || type == 2) {
            Segment(dc, map, p[0], p[1]);
            break;
        }
        EGF_DIMREC r{p[0], p[1], p[2], 0};
        EGF_CalcDimOrient(&r);
        const int32_t ten = 10 * 4096;
        if (r.orientation == 1) {
            const int32_t yd = r.placement.y;
            // Moves the extension lines ten work units away from the measured points, towards the
            // dimension line. With both points at 0 and the line at 100 they run from 10 to 110,
            // leaving a gap at the object and an overshoot past the line.
            const int32_t shift = yd <= std::max(r.first.y, r.second.y) ? -ten : ten;
            Segment(dc, map, {r.first.x, r.first.y + shift}, {r.first.x, yd + shift});
            Segment(dc, map, {r.second.x, r.second.y + shift}, {r.second.x, yd + shift});
            Segment(dc, map, {r.first.x, yd}, {r.second.x, yd});
        } else if (r.orientation == 2) {
            const int32_t xd = r.placement.x;
            const int32_t shift = xd <= std::max(r.first.x, r.second.x) ? -ten : ten;
            Segment(dc, map, {r.first.x + shift, r.first.y}, {xd + shift, r.first.y});
            Segment(dc, map, {r.second.x + shift, r.second.y}, {xd + shift, r.second.y});
            Segment(dc, map, {xd, r.first.y}, {xd, r.second.y});
        }
        break;
    }
    case 69: {
        const MPL_Point a = ToWindow(map, e->u.line.start), b = ToWindow(map, e->u.line.end);
        XorFrame f(dc, gdi::PS_SOLID);
        // The corners are sorted because the pointer may have been dragged in any direction.
        gdi::Rectangle(dc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
        break;
    }
    default: break;
    }
    if (view) {
        view->overrideColour = savedColour;
        view->overrideSwitch = savedSwitch;
    }
}

void DrawSketchCursor(VXHANDLE dc, int32_t x, int32_t y, int32_t s, int32_t shape) {
    if (!dc) return;
    XorFrame f(dc, gdi::PS_SOLID);
    if (shape == 2) {
        // Too small for a beam with bars, so a two-pixel tick stands in for it.
        if (s < 2) {
            gdi::MoveToEx(dc, x, y, nullptr);
            gdi::LineTo(dc, x, y - 2);
            return;
        }
        // The bars reach a sixth of the size to each side: size 24 puts them at x-4 to x+4, on
        // rows y+1 and y+25, with the stem between them.
        gdi::MoveToEx(dc, x - s / 6, y + 1, nullptr);
        gdi::LineTo(dc, x + s / 6 + 1, y + 1);
        gdi::MoveToEx(dc, x - s / 6, y + s + 1, nullptr);
        gdi::LineTo(dc, x + s / 6 + 1, y + s + 1);
        gdi::MoveToEx(dc, x + 1, y + 1, nullptr);
        gdi::LineTo(dc, x + 1, y + s + 1);
        return;
    }
    if (s > 10) {
        // Rounding one half up and the other down keeps the box exactly s wide: 21 gives 11 to the
        // left and 10 to the right.
        gdi::Ellipse(dc, x - (s + 1) / 2, y - (s + 1) / 2, x + s / 2, y + s / 2);
    } else {
        gdi::MoveToEx(dc, x, y, nullptr);
        // As the end pixel is left out, this marks the single pixel at x, y.
        gdi::LineTo(dc, x + 1, y + 1);
    }
}

namespace {
// There is one cursor, kept in the tool area, and it belongs to the edit layer. Calls for another
// layer do nothing.
bool ForEditLayer(Ctx& c, OBJ_Object* layer) { return c.area && layer && layer == c.edit; }
// Serves both to show and to erase. Position, size and shape must not change while
// sketchCursorShown is set, or the old cursor could no longer be removed.
void Draw(Ctx& c) {
    WindowDc hold(c.gui);
    DrawSketchCursor(hold.dc(), c.area->sketchCursorPosition[0], c.area->sketchCursorPosition[1],
                     c.area->sketchCursorSize, c.area->sketchCursorShape);
}
} // namespace

void HideSketchCursor(Ctx& c, OBJ_Object* layer) {
    if (!ForEditLayer(c, layer) || !c.area->sketchCursorShown) return;
    Draw(c);
    c.area->sketchCursorShown = 0;
}

void ShowSketchCursor(Ctx& c, OBJ_Object* layer) {
    if (!ForEditLayer(c, layer) || c.area->sketchCursorShown) return;
    Draw(c);
    c.area->sketchCursorShown = 1;
}

// The old cursor is erased while its stored position still holds, and only then is the new
// position written. A hidden cursor becomes visible through this call.
void MoveSketchCursor(Ctx& c, OBJ_Object* layer, int32_t x, int32_t y) {
    if (!ForEditLayer(c, layer)) return;
    HideSketchCursor(c, layer);
    c.area->sketchCursorPosition[0] = x;
    c.area->sketchCursorPosition[1] = y;
    ShowSketchCursor(c, layer);
}

double edt_LineAngle(const MPL_Point& p0, const MPL_Point& p1) { return LineAngle(p0, p1); }
void edt_DrawThickLine(COM_GUI* gui, VXHANDLE dc, MPL_Point p0, MPL_Point p1, int32_t width, const MPL_Map* map,
                       const SEL_DSP* view) {
    DrawThickLine(gui, dc, p0, p1, width, map, view);
}
void edt_SketchElement(COM_GUI* gui, OBJ_Object* layer, EEL_OBJECT* element, SEL_DSP* view, const MPL_Map* map) {
    SketchElement(gui, layer, element, view, map);
}
void edt_DrawSketchCursor(VXHANDLE dc, int32_t x, int32_t y, int32_t size, int32_t shape) {
    DrawSketchCursor(dc, x, y, size, shape);
}
void edt_MoveSketchCursor(Ctx& c, OBJ_Object* layer, int32_t x, int32_t y) { MoveSketchCursor(c, layer, x, y); }
void edt_HideSketchCursor(Ctx& c, OBJ_Object* layer) { HideSketchCursor(c, layer); }
void edt_ShowSketchCursor(Ctx& c, OBJ_Object* layer) { ShowSketchCursor(c, layer); }
int32_t edt_WidthInWork(const EEL_MEAS& width, const MPL_Map* map) { return WidthInWork(width, map); }

} // namespace vx::edt

using namespace vx::edt;

// Fits the cursor to the current tool and returns 0 in every case. A change of size or shape
// leaves the cursor hidden until it is next shown or moved.
VX_EXPORT int32_t iEDT_InitSketchTool(COM_GUI* gui, OBJ_Object* layer) {
    Ctx c;
    if (!Resolve(gui, &c) || !c.area || !layer || layer != c.edit) return 0;
    const int32_t kind = int32_t(c.area->element.type);
    const EEL_MEAS* w = ToolLineWidth(layer, kind);
    const MPL_Map* map = LayerMap(c.docwin, layer);
    if (!w || !map) return 0;
    const int32_t size = MPL_SC_WORKtoDISP(WidthInWork(*w, map), map);
    const int32_t shape = EGF_GetObjectClass(&c.area->element) == 10 ? 2 : 1;
    if (size != c.area->sketchCursorSize || shape != c.area->sketchCursorShape) {
        // Has to come before the two assignments, since erasing needs the size and shape the
        // cursor was drawn with.
        HideSketchCursor(c, layer);
        c.area->sketchCursorSize = size;
        c.area->sketchCursorShape = shape;
    }
    return 0;
}

// Must run while the layer is still the edit layer, otherwise the cursor stays on screen. Repeated
// calls do nothing more, because the shown flag is already clear.
VX_EXPORT int32_t iEDT_KillSketchTool(COM_GUI* gui, OBJ_Object* layer) {
    Ctx c;
    if (Resolve(gui, &c)) HideSketchCursor(c, layer);
    return 0;
}
