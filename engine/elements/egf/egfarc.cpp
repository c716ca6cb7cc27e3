// Arcs: as point lists through the styled stroke (same styles, caps and dash phase as any
// line), or with the device's own Arc and Ellipse when a solid arc is wholly in view.
#include "eelint.h"

#include "os/gdi.h"
#include "vx/egf_draw.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"

#include <algorithm>
#include <cmath>

namespace gdi = os::gdi;

namespace {

// Angles are held in millionths of a degree: 45,000,000 becomes about 0.785 radians.
constexpr double kMicroDegToRad = 0.000001 * 0.01745329251888889;
constexpr double kHalfDegree = 0.008726646259444444;

// Tells whether a colour override is in force, from the display's switch or from the CAD layer's
// colour. 0x8000000 means no colour in both places. The result is the lowest bit of the options
// passed on to the drawing calls.
inline uint32_t Overridden(const EEL_CADLAYER* cad, const SEL_DSP* d) {
    if (d && d->overrideSwitch && d->overrideColour != 0x8000000) return 1;
    return cad && cad->colour != 0x8000000 ? 1 : 0;
}

// Raster operation 0 gives style 2 for colour 0 and style 1 for other colours; operation 2 gives 5
// and the rest give 3. The colour is only read, though it is taken by reference.
inline uint32_t FillStyle(uint32_t rop, uint32_t& colour) {
    if (rop == 0) {
        if (colour == 0) return 2;
        return 1;
    }
    return rop == 2 ? 5 : 3;
}

// A two-pixel mark for an arc flat in one direction.
void Mark(gdi::HDC dc, const MPL_Point& c, int32_t a) {
    // LineTo leaves out its end pixel, so the second call is what makes the second pixel appear
    // with a one-pixel pen.
    gdi::MoveToEx(dc, c.x, c.y, nullptr);
    if (a == 0) {
        gdi::LineTo(dc, c.x + 1, c.y);
        gdi::LineTo(dc, c.x + 1, c.y + 1);
    } else {
        gdi::LineTo(dc, c.x, c.y + 1);
        gdi::LineTo(dc, c.x, c.y + 2);
    }
}

void GdiArc(gdi::HDC dc, const MPL_Point& c, int32_t a, int32_t b, int32_t start, int32_t end, double radial,
            bool hollowFull) {
    int32_t l = eel::Sat(int64_t(c.x) - a), t = eel::Sat(int64_t(c.y) - b);
    // GDI leaves out the right and bottom edges of the box, hence the added 1: centre 100 with
    // radius 10 gives 90 to 111 and covers pixels 90 to 110. The sums are made in 64 bits and then
    // saturated.
    int32_t r = eel::Sat(int64_t(c.x) + a + 1), bo = eel::Sat(int64_t(c.y) + b + 1);
    // A sweep of 359.9 degrees or more is drawn as a closed ellipse, since its two end points
    // could round to the same pixel.
    if (std::llabs(int64_t(end) - start) >= 359900000) {
        gdi::HGDIOBJ old = 0;
        // Ellipse also fills its inside with the current brush, so a hollow one is selected for
        // the call and the former brush put back.
        if (hollowFull) old = gdi::SelectObject(dc, gdi::GetStockObject(gdi::HOLLOW_BRUSH));
        gdi::Ellipse(dc, l, t, r, bo);
        if (old) gdi::SelectObject(dc, old);
        return;
    }
    double s = start * kMicroDegToRad, e = end * kMicroDegToRad;
    // Arc only uses the directions from the centre through these points, so they need not lie on
    // the curve. The sine is subtracted because display y grows downwards.
    int32_t x1 = eel::Trunc(c.x + radial * std::cos(s)), y1 = eel::Trunc(c.y - radial * std::sin(s));
    int32_t x2 = eel::Trunc(c.x + radial * std::cos(e)), y2 = eel::Trunc(c.y - radial * std::sin(e));
    // Given equal end points, GDI's Arc would draw the whole ellipse, so a sweep too small to
    // separate them draws nothing.
    if (x1 == x2 && y1 == y2) return;
    gdi::Arc(dc, l, t, r, bo, x1, y1, x2, y2);
}

} // namespace

// Draws a one-pixel solid arc with the device, c and the radii being in display pixels. Two zero
// radii give a single pixel and one zero radius gives a short mark; neither case goes through
// EGF_SetDrawMode, so the mark sets up and restores its own pen and raster operation.
void EGF_DrawThinArc(COM_GUI* gui, const MPL_Point* c, int32_t a, int32_t b, int32_t start, int32_t end,
                     uint32_t colour, uint32_t rop, const SEL_DSP* d, const MPL_Map* map, int32_t pen,
                     uint32_t options) {
    if (!gui || !c) return;
    gdi::HDC dc = gdi::HDC(gui->dc);
    uint32_t g = SEL_CLOR_XlatCOLOURtoGUI(colour, d);
    if (a == 0 && b == 0) {
        gdi::SetPixel(dc, c->x, c->y, g);
        return;
    }
    if (a == 0 || b == 0) {
        gdi::HPEN p = gdi::CreatePen(gdi::PS_SOLID, 1, g);
        gdi::HGDIOBJ old = p ? gdi::SelectObject(dc, p) : 0;
        int prev = gdi::SetROP2(dc, EGF_XlatROPtoGUI(gdi::GetBkColor(dc), rop));
        Mark(dc, *c, a);
        // The pen has to be deselected before it is deleted.
        if (old) gdi::SelectObject(dc, old);
        if (p) gdi::DeleteObject(p);
        if (prev) gdi::SetROP2(dc, prev);
        return;
    }
    uint32_t fs = FillStyle(rop, colour);
    uint32_t cc = fs == 2 ? 0 : colour;
    EGF_MODE* m = EGF_SetDrawMode(gui, 1, cc, cc, 0, fs, 0, 1, d, map, pen, options);
    if (!m) return;
    // Small radii get direction points a hundred times further out, because whole pixels near the
    // centre resolve angles poorly. At radius 5, one degree moves the end by 0.09 pixel; at 500 it
    // moves by almost 9.
    GdiArc(dc, *c, a, b, start, end, a < 100 && b < 100 ? 100.0 * a : double(a), true);
    EGF_ResetMode(gui, m);
}

void EGF_DrawThickArc(COM_GUI* gui, int32_t width, const MPL_Point* c, int32_t a, int32_t b, int32_t start,
                      int32_t end, uint32_t colour, uint32_t rop, const SEL_DSP* d, const MPL_Map* map, int32_t pen,
                      uint32_t options) {
    if (!gui || !c) return;
    uint32_t fs = FillStyle(rop, colour);
    uint32_t cc = fs == 2 ? 0 : colour;
    // A real wide pen: keep its width whatever the masks say.
    EGF_MODE* m = EGF_SetDrawMode(gui, width, cc, cc, 0, fs, 0, 1, d, map, pen, options | 2);
    if (!m) return;
    gdi::HDC dc = gdi::HDC(gui->dc);
    // The mark is made after the mode is set, so it is drawn with the wide pen. The mode is reset
    // on both branches.
    if (a == 0 || b == 0) Mark(dc, *c, a);
    else GdiArc(dc, *c, a, b, start, end, double(a), true);
    EGF_ResetMode(gui, m);
}

// Turns the arc into points in extended work units and strokes them with its dash pattern. width
// is in extended work units too. EGF_DrwArc comes here whenever the device's own arc does not
// qualify.
void EGF_ArcPrimitive(COM_GUI* gui, EEL_OBJECT* e, int32_t width, CFG_DashRecord* table, const EEL_CADLAYER* cad,
                      const MPL_Map* map, const SEL_DSP* d) {
    if (!gui || !e || !map) return;
    const EEL_ARC& arc = e->u.arc;
    int32_t minimum = EGF_DspWord(d, EGF_DSP_MIN_LINE_WIDTH);
    // The configured minimum is in page units and is converted twice to match width. It can only
    // widen the line.
    if (minimum > 0) width = std::max(width, MPL_ORD_WORKtoXWORK(MPL_ORD_PAGEtoWORK(minimum, map)));
    uint32_t options = Overridden(cad, d);
    MPL_Point c{arc.centre.x, arc.centre.y}, corner{eel::Sat(int64_t(c.x) + arc.radius.x),
                                                   eel::Sat(int64_t(c.y) + arc.radius.y)};
    MPL_Point dc{}, dk{};
    MPL_PT_XWORKtoDISP(&c, &dc, map);
    MPL_PT_XWORKtoDISP(&corner, &dk, map);
    // The display radii are the distances between the converted centre and corner. They decide
    // only how finely the arc is divided; the points themselves use the radii in extended work
    // units.
    int64_t ra = std::llabs(int64_t(dk.x) - dc.x), rb = std::llabs(int64_t(dk.y) - dc.y);
    MPL_Point* pts = nullptr;
    uint32_t n = 0;
    int32_t length = 0;
    if (ra == 0 || rb == 0) {
        pts = static_cast<MPL_Point*>(RMM_AllocName(2, sizeof(MPL_Point), "egfarc.c", __LINE__));
        if (!pts) return;
        MPL_Point at = c;
        // When just one radius vanishes, the point is taken back from the display centre and so
        // sits on the pixel grid. Both points are equal and the length stays 0.
        if (ra != 0 || rb != 0) MPL_PT_DISPtoXWORK(&dc, &at, map);
        pts[0] = pts[1] = at;
        n = 2;
    } else {
        double s = arc.startAngle * kMicroDegToRad, en = arc.endAngle * kMicroDegToRad;
        // An arc through zero gets its end raised by a turn: 350 to 10 degrees becomes 350 to 370.
        if (en < s) en += 6.2831853068;
        // Angles more than a turn apart: the end is brought within the turn after the start.
        if (en < s) en = s + std::fmod(std::fmod(en - s, 6.2831853068) + 6.2831853068, 6.2831853068);
        // The step covers about half a pixel of the curve but is never below half a degree.
        // Display radii of 10 give about 2.6 degrees, some 138 steps a turn; radii of 100 would
        // give 0.28 and are held at 0.5, which is 720 steps.
        double step = std::max(360.0 / ((double(ra) + double(rb) + 2) * 3.1415926534) * kHalfDegree, kHalfDegree);
        double count = std::trunc((en - s) / step) + 3;
        // Written as a negated range so that a NaN count is refused too, before it is converted to
        // a size.
        if (!(count >= 3 && count < 1e6)) return;
        pts = static_cast<MPL_Point*>(RMM_AllocName(size_t(count), sizeof(MPL_Point), "egfarc.c", __LINE__));
        if (!pts) return;
        double rx = arc.radius.x, ry = arc.radius.y;
        // Uses the polar form of the ellipse, so t is the true angle seen from the centre. With
        // radii 200 and 100, 45 degrees gives r of about 126.5 and the point 89, 89; the
        // parametric form would give 141, 71.
        auto on = [&](double t) {
            double ct = std::cos(t), st = std::sin(t);
            double den = std::sqrt(ry * ry * ct * ct + rx * rx * st * st);
            double r = den > 0 ? rx * ry / den : 0;
            return MPL_Point{eel::Sat(int64_t(c.x) + eel::Trunc64(r * ct)), eel::Sat(int64_t(c.y) - eel::Trunc64(r * st))};
        };
        double t = s;
        // One place is always kept for the exact end point added after the loop, even if rounding
        // in the repeated addition allows one step more than expected.
        while (t < en && n + 1 < uint32_t(count)) {
            pts[n++] = on(t);
            t += step;
        }
        pts[n++] = on(en);
        double total = 0;
        // The length is summed over the chords actually stroked, each truncated to whole extended
        // work units, and is handed to the dash set-up.
        for (uint32_t i = 0; i + 1 < n; ++i)
            total += std::trunc(std::hypot(double(pts[i + 1].x) - pts[i].x, double(pts[i + 1].y) - pts[i].y));
        length = eel::Trunc(total);
    }
    uint32_t colour = EGF_ResolveColour(arc.line.colour, cad);
    DashState* saved = EGF_PushDashPattern(arc.line.lineStyle, length, table, map, d, 3, arc.dashScale);
    int32_t pen = arc.penNumber == 0xFFFF ? -1 : int32_t(arc.penNumber);
    // The low three bits of lineFlags are the raster operation and the next eight are passed on
    // separately: flags of 16 give 0 and 2.
    EGF_DrawStyledPolyline(gui, pts, n, width, colour, arc.line.lineFlags & 7, (arc.line.lineFlags >> 3) & 0xFF, 0,
                           map, d, pen, options);
    // The pattern has to stay pushed until the stroke is done. The points are freed only after
    // that.
    EGF_PopDashPattern(saved);
    RMM_Free(pts);
}

int32_t EGF_DrwArc(COM_GUI* gui, EEL_OBJECT* e, CFG_DashRecord* table, const EEL_CADLAYER* cad, const MPL_Map* map,
                   const SEL_DSP* d, int32_t position) {
    if (!gui || !e || !map) return 0;
    const EEL_ARC& arc = e->u.arc;
    uint32_t colour = EGF_ResolveColour(arc.line.colour, cad);
    // Line style 253 draws nothing at all.
    if (arc.line.lineStyle == 253) return 0;
    uint32_t options = Overridden(cad, d);
    int32_t wx = 1, wd = 1;
    // wd is the width in display pixels for the device calls and wx the width for the point list.
    // A pixel width of 2.3 gives wd 3 and wx 9421.
    if (arc.line.width.unit == 14) {
        wd = eel::Trunc(std::ceil(arc.line.width.value));
        wx = eel::Trunc(std::ceil(arc.line.width.value * 4096.0));
    } else {
        wx = EGF_GetPixelMeas(&arc.line.width, map);
        wd = MPL_SC_XWORKtoDISP(wx, map);
    }
    // A width that comes to less than a pixel is drawn as a hairline, with both values set to 1,
    // before the configured minimum may raise them.
    if (wd < 1) wx = wd = 1;
    int32_t minimum = EGF_DspWord(d, EGF_DSP_MIN_LINE_WIDTH);
    if (minimum > 0) {
        int32_t work = MPL_ORD_PAGEtoWORK(minimum, map);
        wx = std::max(wx, MPL_ORD_WORKtoXWORK(work));
        wd = std::max(wd, MPL_SC_WORKtoDISP(work, map));
    }
    uint32_t rop = arc.line.lineFlags & 7;
    int32_t pen = arc.penNumber == 0xFFFF ? -1 : int32_t(arc.penNumber);
    // The device can take the arc only if position is 2, the line style is solid and the pen map
    // is off; the limits on radius and sweep are tested once display values are known.
    if (position == 2 && arc.line.lineStyle == 0 && !EGF_DspWord(d, EGF_DSP_PENMAP_SWITCH)) {
        MPL_Point c{arc.centre.x, arc.centre.y}, k{eel::Sat(int64_t(c.x) + arc.radius.x), eel::Sat(int64_t(c.y) + arc.radius.y)};
        MPL_Point dc{}, dk{};
        MPL_PT_XWORKtoDISP(&c, &dc, map);
        MPL_PT_XWORKtoDISP(&k, &dk, map);
        int64_t a = std::llabs(int64_t(dk.x) - dc.x), b = std::llabs(int64_t(dk.y) - dc.y);
        int32_t code = map->rotation;
        int32_t s = MPL_XANG_WORKtoDISP(arc.startAngle, &code), en = MPL_XANG_WORKtoDISP(arc.endAngle, &code);
        // A mirrored map reverses the direction of turning, so start and end change places to keep
        // the same part of the ellipse. Normalising follows, as the sweep test needs the final
        // pair.
        if (MPL_GetMirror(map)) std::swap(s, en);
        MPL_NormalizeStartEndXAngles(&s, &en);
        // Radii above 2000 pixels or sweeps under 0.3 degree fall through to the point list.
        if (a <= 2000 && b <= 2000 && int64_t(en) - s >= 300000) {
            if (wd <= 1)
                EGF_DrawThinArc(gui, &dc, int32_t(a), int32_t(b), s, en, colour, rop, d, map, pen, options);
            else
                EGF_DrawThickArc(gui, wd, &dc, int32_t(a), int32_t(b), s, en, colour, rop, d, map, pen, options);
            return 0;
        }
    }
    // Pixel-unit styles are applied by the dash set-up; the points stay in extended work units.
    EGF_ArcPrimitive(gui, e, wx, table, cad, map, d);
    return 0;
}
