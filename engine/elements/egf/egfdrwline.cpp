// Drawers of the straight-line classes: line, crossout and polyline with its heads. Thin,
// solid and wholly visible elements take one GDI call; the rest go through the dash engine
// and the styled stroke.
#include "eelint.h"

#include "os/gdi.h"
#include "vx/egf_draw.h"
#include "vx/egf_gui.h"
#include "vx/egf_shapes.h"
#include "vx/doc.h"
#include "vx/rmm.h"
#include "vx/style.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "vx/alloc_guard.h"

namespace gdi = os::gdi;

namespace {

constexpr uint32_t kUnitPixels = 14;

// One line width in two scales: xwork for strokes in map coordinates, disp for those in display
// pixels. Both start at 1, which stands when there is neither a pixel unit nor a map.
struct Widths {
    int32_t xwork = 1, disp = 1;
};

Widths LineWidths(const EEL_MEAS& w, const MPL_Map* map, const SEL_DSP* d) {
    Widths r;
    if (w.unit == kUnitPixels) {
        r.disp = eel::Trunc(std::ceil(w.value));
        r.xwork = eel::Trunc(std::ceil(w.value * 4096.0));
    } else if (map) {
        r.xwork = EGF_GetPixelMeas(&w, map);
        r.disp = MPL_SC_XWORKtoDISP(r.xwork, map);
    }
    // Order matters: first anything under a pixel, or the thin-pen switch, brings both widths to
    // 1, then the minimum raises them again if it is larger.
    if (r.disp < 1 || EGF_DspWord(d, EGF_DSP_THIN_PEN)) r.xwork = r.disp = 1;
    int32_t minimum = EGF_DspWord(d, EGF_DSP_MIN_LINE_WIDTH);
    if (minimum > 0 && map) {
        int32_t work = MPL_ORD_PAGEtoWORK(minimum, map);
        r.xwork = std::max(r.xwork, MPL_ORD_WORKtoXWORK(work));
        r.disp = std::max(r.disp, MPL_SC_WORKtoDISP(work, map));
    }
    return r;
}

// The result is bit 0 of the drawing options. The display's override needs its switch on and a
// colour other than 0x8000000; a layer colour other than that value, or the colour lock, is enough
// by itself.
uint32_t Overridden(const EEL_CADLAYER* cad, const SEL_DSP* d) {
    if (d && d->overrideSwitch && d->overrideColour != 0x8000000) return 1;
    if (cad && cad->colour != 0x8000000) return 1;
    return EGF_DspWord(d, EGF_DSP_COLOUR_LOCK) ? 1 : 0;
}

// Three fields are packed in the line flags: bits 0 to 2, 3 to 10 and 11 to 18. Flags of 0x812
// give Rop 2, Cap 2 and Join 1.
inline uint32_t Rop(uint32_t flags) { return flags & 7; }
inline uint32_t Cap(uint32_t flags) { return (flags >> 3) & 0xFF; }
inline uint32_t Join(uint32_t flags) { return (flags >> 11) & 0xFF; }
inline int32_t Pen(uint16_t p) { return p == 0xFFFF ? -1 : int32_t(p); }

// Either source of the pixel unit moves the whole stroke to display coordinates. Only the record
// that table points at is asked, not its successors.
inline bool PixelUnits(const CFG_DashRecord* table, const EEL_MEAS& w) {
    return (table && table->unit == kUnitPixels) || w.unit == kUnitPixels;
}

MPL_Point ToDisp(const EEL_POINT& p, const MPL_Map* map) {
    MPL_Point in{p.x, p.y}, out = in;
    if (map) MPL_PT_XWORKtoDISP(&in, &out, map);
    return out;
}

// Every segment is truncated before it is added, so (0,0), (2,3), (4,6) measure 3 + 3 = 6 and not
// 7. Fewer than two points give 0; writing i + 1 < n keeps an n of 0 from wrapping.
int32_t Length(const MPL_Point* p, uint32_t n) {
    double len = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) len += std::trunc(std::hypot(double(p[i + 1].x) - p[i].x, double(p[i + 1].y) - p[i].y));
    return eel::Trunc(len);
}

// One styled run of points through the current element's dash pattern.
void Styled(COM_GUI* gui, std::vector<MPL_Point>& pts, bool pixels, const Widths& w, uint32_t style,
            CFG_DashRecord* table, const MPL_Map* map, const SEL_DSP* d, double dashScale, uint32_t colour,
            uint32_t flags, uint32_t join, int32_t pen, uint32_t options) {
    // Overwrites the caller's points, so they can't be used as map coordinates afterwards.
    if (pixels)
        for (MPL_Point& p : pts) p = ToDisp(EEL_POINT{p.x, p.y}, map);
    // The length is measured after the conversion, in the same scale as the width handed to the
    // stroke.
    DashState* saved = EGF_PushDashPattern(style, Length(pts.data(), uint32_t(pts.size())), table, map, d,
                                           pixels ? 2 : 3, dashScale);
    EGF_DrawStyledPolyline(gui, pts.data(), uint32_t(pts.size()), pixels ? w.disp : w.xwork, colour, Rop(flags),
                           Cap(flags), join, map, d, pen, options);
    EGF_PopDashPattern(saved);
}

// A filled head's device points.
void FilledHead(COM_GUI* gui, int style, const EEL_POINT& t, const EEL_POINT& w1, const EEL_POINT& w2,
                const Widths& w, uint32_t colour, uint32_t rop, const MPL_Map* map, const SEL_DSP* d, int32_t pen,
                uint32_t options) {
    // Exclusive-or fills too, so that drawing an element twice takes it away again.
    uint32_t fs = rop == 0 ? 1 : rop == 2 ? 255 : 3;
    EGF_MODE* m = EGF_SetDrawMode(gui, w.disp, colour, colour, 0, fs, 0, 1, d, map, pen, options);
    if (!m) return;
    gdi::HDC dc = gdi::HDC(gui->dc);
    // The corner opposite the tip, completing a parallelogram with the wings: tip (0,0) and wings
    // (10,4) and (10,-4) give (20,0). Summed in 64 bits so large coordinates don't wrap.
    EEL_POINT bw{eel::Sat(int64_t(w1.x) + w2.x - t.x), eel::Sat(int64_t(w1.y) + w2.y - t.y)};
    MPL_Point T = ToDisp(t, map), W1 = ToDisp(w1, map), W2 = ToDisp(w2, map), B = ToDisp(bw, map);
    auto gp = [](const MPL_Point& p) { return gdi::Point{p.x, p.y}; };
    if (style == 2) {
        gdi::Point tri[3] = {gp(T), gp(W1), gp(W2)};
        gdi::Polygon(dc, tri, 3);
    } else if (style == 3) {
        // A circle about the tip itself, with a quarter of the distance from the tip to the far
        // corner as radius: 20 pixels give 5.
        int32_t r = eel::Trunc(std::hypot(double(B.x) - T.x, double(B.y) - T.y)) / 4;
        auto cut = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -32768, 32767)); };
        gdi::Ellipse(dc, cut(int64_t(T.x) - r), cut(int64_t(T.y) - r), cut(int64_t(T.x) + r), cut(int64_t(T.y) + r));
    } else if (style == 4) {
        // Corners in order around the outline; listing the two wings next to each other would make
        // the shape cross itself.
        gdi::Point q[4] = {gp(T), gp(W2), gp(B), gp(W1)};
        gdi::Polygon(dc, q, 4);
    }
    EGF_ResetMode(gui, m);
}

// The line drawing shared by lines and infinite lines: the thin shortcut or the dashed stroke.
int32_t StraightLine(COM_GUI* gui, const MPL_Point& a, const MPL_Point& b, const EEL_LineParms& line, uint16_t penNumber,
                     double dashScale, CFG_DashRecord* table, const EEL_CADLAYER* cad, const MPL_Map* map,
                     const SEL_DSP* d, int32_t position) {
    uint32_t colour = EGF_ResolveColour(line.colour, cad), options = Overridden(cad, d);
    Widths w = LineWidths(line.width, map, d);
    // The direct route needs everything plain: position 2, a width of one pixel, line style 0 and
    // no pen map. Otherwise the stroke goes through Styled, which sets up a dash pattern.
    if (position == 2 && w.disp <= 1 && line.lineStyle == 0 && !EGF_DspWord(d, EGF_DSP_PENMAP_SWITCH))
        return EGF_DrawThinLine(gui, &a, &b, colour, Rop(line.lineFlags), d, map, Pen(penNumber), options);
    std::vector<MPL_Point> pts{a, b};
    Styled(gui, pts, PixelUnits(table, line.width), w, line.lineStyle, table, map, d, dashScale, colour,
           line.lineFlags, 0, Pen(penNumber), options);
    return 0;
}

// Heads are drawn in display coordinates too when the line is (its width in display pixels).
void Head(COM_GUI* gui, int style, const EEL_POINT& t, const EEL_POINT& w1, const EEL_POINT& w2, const Widths& w,
          uint32_t colour, uint32_t flags, const MPL_Map* map, const SEL_DSP* d, int32_t pen, uint32_t options,
          bool pixels) {
    // Style 1 is an open head, stroked from wing to tip to wing. Styles 2 to 4 are filled, and any
    // other number, 0 included, draws nothing.
    if (style == 1) {
        MPL_Point pts[3] = {{w1.x, w1.y}, {t.x, t.y}, {w2.x, w2.y}};
        if (!pixels) {
            // Runs under the pattern the caller has pushed, so callers push line style 0 first to
            // keep a dashed line's pattern off its heads.
            EGF_DrawStyledPolyline(gui, pts, 3, w.xwork, colour, Rop(flags), Cap(flags), 0, map, d, pen, options);
            return;
        }
        for (MPL_Point& p : pts) p = ToDisp(EEL_POINT{p.x, p.y}, map);
        // Points already in pixels need a pattern of mode 2; the callers' is mode 3, so a second
        // one is nested around this stroke and popped at once.
        DashState* saved = EGF_PushDashPattern(0, 0, nullptr, map, d, 2, 0);
        EGF_DrawStyledPolyline(gui, pts, 3, w.disp, colour, Rop(flags), Cap(flags), 0, map, d, pen, options);
        EGF_PopDashPattern(saved);
    } else if (style >= 2 && style <= 4) {
        FilledHead(gui, style, t, w1, w2, w, colour, Rop(flags), map, d, pen, options);
    }
}

} // namespace

int32_t EGF_DrawThinLine(COM_GUI* gui, const MPL_Point* a, const MPL_Point* b, uint32_t colour, uint32_t rop,
                         const SEL_DSP* d, const MPL_Map* map, int32_t pen, uint32_t options) {
    if (!gui || !a || !b) return 0;
    MPL_Point da = *a, db = *b;
    if (map) {
        MPL_PT_XWORKtoDISP(a, &da, map);
        MPL_PT_XWORKtoDISP(b, &db, map);
    }
    uint32_t fs = rop == 0 ? (colour == 0 ? 2 : 1) : rop == 2 ? 5 : 3;
    uint32_t c = fs == 2 ? 0 : colour;
    EGF_MODE* m = EGF_SetDrawMode(gui, 1, c, c, 0, fs, 0, 1, d, map, pen, options);
    if (!m) return 0;
    gdi::HDC dc = gdi::HDC(gui->dc);
    gdi::MoveToEx(dc, da.x, da.y, nullptr);
    // If both ends share a pixel this call paints nothing, and the step after it leaves the single
    // dot.
    gdi::LineTo(dc, db.x, db.y);
    gdi::LineTo(dc, db.x, db.y + 1);   // the last pixel too
    EGF_ResetMode(gui, m);
    return 0;
}

int32_t EGF_DrwLine(COM_GUI* gui, EEL_OBJECT* e, CFG_DashRecord* table, const EEL_CADLAYER* cad, const MPL_Map* map,
                    const SEL_DSP* d, int32_t position) try {
    if (!gui || !e) return 0;
    const EEL_LINE& l = e->u.line;
    return StraightLine(gui, MPL_Point{l.start.x, l.start.y}, MPL_Point{l.end.x, l.end.y}, l.line, l.penNumber,
                        l.dashScale, table, cad, map, d, position);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t EGF_DrwInfiniteLine(COM_GUI* gui, EEL_OBJECT* e, CFG_DashRecord* table, const EEL_CADLAYER* cad,
                            const MPL_Map* map, const SEL_DSP* d, int32_t position, void* styles) try {
    if (!gui || !e || EGF_GetObjectClass(e) != EEL_CLASS_INFINITE) return -1;
    EEL_INFINITE& l = e->u.infinite;
    auto* set = static_cast<DOC_StyleRecord*>(styles);
    STYLE_List* list = set ? set->lists[eel::kComplexLineList] : nullptr;
    int32_t length = 0;
    void* data = nullptr;
    // The style number must be positive and its record must hold at least a whole EGF_LINESTYLE,
    // otherwise the copy below would read past its end. On failure nothing is drawn and -1 is
    // returned.
    if (int32_t(l.styleNumber) <= 0 || !list || STYLE_QueryData(list, int32_t(l.styleNumber), &length, &data) != 0 ||
        !data || length < int32_t(sizeof(EGF_LINESTYLE)))
        return -1;
    EGF_LINESTYLE style;
    memcpy(&style, data, sizeof style);
    // Clipped to the update rectangle and a margin of the line's width, so that its ends
    // and caps stay out of sight.
    Widths w = LineWidths(style.line.width, map, d);
    // The width is capped at 1048576 before adding 2, so an extreme width can't grow the rectangle
    // without limit. A 5-pixel line gets a margin of 7.
    int32_t margin = std::min(w.disp, 1 << 20) + 2;
    EEL_VIEWREC view{};
    view.dispRect = MPL_Rect{eel::Sat(int64_t(EGF_DspWord(d, EGF_DSP_UPDATE_LEFT)) - margin),
                             eel::Sat(int64_t(EGF_DspWord(d, EGF_DSP_UPDATE_RIGHT)) + margin),
                             eel::Sat(int64_t(EGF_DspWord(d, EGF_DSP_UPDATE_TOP)) - margin),
                             eel::Sat(int64_t(EGF_DspWord(d, EGF_DSP_UPDATE_BOTTOM)) + margin)};
    // Has to come before the draw: pointA and pointB are read from the element after this call,
    // which is given the rectangle above.
    if (EEL_CalcInfiniteMer(nullptr, e, map, &view, list) != 0) return -1;
    StraightLine(gui, MPL_Point{l.pointA.x, l.pointA.y}, MPL_Point{l.pointB.x, l.pointB.y}, style.line,
                 style.penNumber, style.dashScale, table, cad, map, d, position);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t EGF_DrwCrossout(COM_GUI* gui, EEL_OBJECT* e, CFG_DashRecord* table, const EEL_CADLAYER* cad,
                        const MPL_Map* map, const SEL_DSP* d, int32_t position) {
    if (!gui || !e) return 0;
    const EEL_CROSSOUT& x = e->u.crossout;
    uint32_t colour = EGF_ResolveColour(x.line.colour, cad), options = Overridden(cad, d);
    Widths w = LineWidths(x.line.width, map, d);
    MPL_Point s1[2] = {{x.stroke1[0].x, x.stroke1[0].y}, {x.stroke1[1].x, x.stroke1[1].y}};
    MPL_Point s2[2] = {{x.stroke2[0].x, x.stroke2[0].y}, {x.stroke2[1].x, x.stroke2[1].y}};
    uint32_t rop = Rop(x.line.lineFlags);
    if (position == 2 && w.disp <= 1 && x.line.lineStyle == 0 && !EGF_DspWord(d, EGF_DSP_PENMAP_SWITCH)) {
        EGF_DrawThinLine(gui, &s1[0], &s1[1], colour, rop, d, map, Pen(x.penNumber), options);
        EGF_DrawThinLine(gui, &s2[0], &s2[1], colour, rop, d, map, Pen(x.penNumber), options);
        return 0;
    }
    bool pixels = PixelUnits(table, x.line.width);
    // Only the local copies change; the element keeps its map coordinates.
    if (pixels)
        for (MPL_Point* p : {&s1[0], &s1[1], &s2[0], &s2[1]}) *p = ToDisp(EEL_POINT{p->x, p->y}, map);
    // One pattern for both diagonals: the phase carries from the first into the second.
    DashState* saved = EGF_PushDashPattern(x.line.lineStyle, Length(s1, 2), table, map, d, pixels ? 2 : 3, x.dashScale);
    int32_t width = pixels ? w.disp : w.xwork;
    EGF_DrawStyledPolyline(gui, s1, 2, width, colour, rop, Cap(x.line.lineFlags), 0, map, d, Pen(x.penNumber), options);
    EGF_DrawStyledPolyline(gui, s2, 2, width, colour, rop, Cap(x.line.lineFlags), 0, map, d, Pen(x.penNumber), options);
    EGF_PopDashPattern(saved);
    return 0;
}

int32_t EGF_DrwPolyline(COM_GUI* gui, EEL_OBJECT* e, CFG_DashRecord* table, const EEL_CADLAYER* cad,
                        const MPL_Map* map, const SEL_DSP* d, int32_t position) try {
    if (!gui || !e) return 0;
    const EEL_POLYLINE& p = e->u.polyline;
    if (!p.points || p.pointCount == 0) return 0;
    uint32_t colour = EGF_ResolveColour(p.line.colour, cad), options = Overridden(cad, d);
    // Either of the two bits just above the join field sets option 8, beside the override bit.
    if (p.line.lineFlags & 0x180000) options |= 8;
    Widths w = LineWidths(p.line.width, map, d);
    uint32_t n = p.pointCount;
    // The end head's style sits in bits 9 to 11, the start head's in bits 6 to 8, and the latter
    // counts only with a bit of 0x30 set. Flags of 0x450 mean end style 2 and start style 1.
    const int endStyle = int((p.polylineFlags >> 9) & 7), startStyle = int((p.polylineFlags >> 6) & 7);
    const bool heads = (endStyle >= 1 && endStyle <= 4) || ((p.polylineFlags & 0x30) && startStyle >= 1 && startStyle <= 4);
    // A plain one-pixel line may take over what the element before it left selected, and leave
    // its own mode for the next; anything else draws on the context as it was.
    const bool thin = position == 2 && w.disp <= 1 && p.line.lineStyle == 0 && !EGF_DspWord(d, EGF_DSP_PENMAP_SWITCH);
    if (!thin || (n >= 2 && heads)) eel::PutBackLeftModes();
    if (n >= 2 && heads) {   // heads need a direction
        DashState* saved = EGF_PushDashPattern(0, 0, table, map, d, 3, p.dashScale);
        // Only the width's unit decides here, while the line below also follows the table's unit.
        bool pixels = p.line.width.unit == kUnitPixels;
        Head(gui, endStyle, p.points[n - 1], p.endWings[0], p.endWings[1], w, colour, p.line.lineFlags, map, d,
             Pen(p.penNumber), options, pixels);
        if (p.polylineFlags & 0x30)
            Head(gui, startStyle, p.points[0], p.startWings[0], p.startWings[1], w, colour, p.line.lineFlags, map, d,
                 Pen(p.penNumber), options, pixels);
        EGF_PopDashPattern(saved);
    }
    if (thin) {
        // A glyph's outline comes for every glyph: its points are copied into room kept here
        // while short.
        MPL_Point room[64];
        std::vector<MPL_Point> longer;
        MPL_Point* q = n <= 64 ? room : (longer.resize(n), longer.data());
        for (uint32_t i = 0; i < n; ++i) q[i] = MPL_Point{p.points[i].x, p.points[i].y};
        // Both objects need names: an unnamed one would be destroyed at the end of its own
        // statement, before the polyline is drawn.
        eel::DashModeOnly solid(3);
        eel::LeavingModes leaving;
        EGF_DrawThinPolyline(gui, q, n, colour, Rop(p.line.lineFlags), map, d, Pen(p.penNumber), options);
        return 0;
    }
    std::vector<MPL_Point> pts(n);
    for (uint32_t i = 0; i < n; ++i) pts[i] = MPL_Point{p.points[i].x, p.points[i].y};
    bool pixels = PixelUnits(table, p.line.width);
    if (pixels && w.disp <= 1 && map) {
        // The result may have a different number of points, so n is read again before length and
        // stroke use it.
        pts = eel::ThinLinePixels(pts.data(), n, map);
        n = uint32_t(pts.size());
    } else if (pixels)
        for (MPL_Point& q : pts) q = ToDisp(EEL_POINT{q.x, q.y}, map);
    DashState* saved = EGF_PushDashPattern(p.line.lineStyle, Length(pts.data(), n), table, map, d, pixels ? 2 : 3,
                                           p.dashScale);
    // Asked after the push, so it describes the pattern just set. The state handed out is released
    // here, hence active is read before; a null state counts as not solid and takes the styled
    // stroke.
    DashState* now = EGF_GetDashState();
    bool solid = now && !now->active;
    if (now) RMM_Free(now);
    int32_t width = pixels ? w.disp : w.xwork;
    // The wide pen serves solid lines only, and none of the mask, pen map or outline switches may
    // be on.
    if (SEL_OS_GetPlatform() >= 4 && solid && !EGF_DspWord(d, EGF_DSP_MASK_SWITCH) &&
        !EGF_DspWord(d, EGF_DSP_PENMAP_SWITCH) && !EGF_DspWord(d, EGF_DSP_OUTLINE_ONLY))
        EGF_DrawWidePenPolyline(gui, pts.data(), n, width, colour, Rop(p.line.lineFlags), Cap(p.line.lineFlags),
                                Join(p.line.lineFlags), map, d, Pen(p.penNumber), options);
    else
        EGF_DrawStyledPolyline(gui, pts.data(), n, width, colour, Rop(p.line.lineFlags), Cap(p.line.lineFlags),
                               Join(p.line.lineFlags), map, d, Pen(p.penNumber), options);
    EGF_PopDashPattern(saved);
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t EGF_DrwArrow(COM_GUI* gui, EEL_OBJECT* e, CFG_DashRecord* table, const EEL_CADLAYER* cad, const MPL_Map* map,
                     const SEL_DSP* d, int32_t) try {
    if (!gui || !e) return 0;
    EEL_ARROW& a = e->u.arrow;
    uint32_t colour = EGF_ResolveColour(a.colour, cad), options = Overridden(cad, d);
    // A width in display pixels keeps its pixels at every zoom, as a line's does.
    Widths w = LineWidths(a.width, map, d);
    bool pixels = a.width.unit == kUnitPixels;
    int32_t pen = Pen(a.penNumber);
    std::vector<MPL_Point> shaft{{a.tail.x, a.tail.y}, {a.tip.x, a.tip.y}};
    Styled(gui, shaft, pixels, w, a.lineStyle, table, map, d, a.dashScale, colour, a.arrowFlags, 0, pen, options);
    DashState* saved = EGF_PushDashPattern(0, 0, table, map, d, 3, a.dashScale);
    if ((a.headStyles & 0x3F) == 0) {   // stored before head styles: derived from the flags
        uint32_t tip = (a.arrowFlags & 0x6000) ? 2 : 1;
        uint32_t tail = (a.arrowFlags & 0x18000) ? tip : 0;
        // Stored in the element, so later draws skip this. The tail takes the low three bits and
        // the tip the next three: flags of 0xA000 give 2 and 2, so 2 | 16 = 18, while no flag at
        // all gives 0 and 1, so 8.
        a.headStyles = (a.headStyles & ~0x3Fu) | tail | (tip << 3);
    }
    Head(gui, int((a.headStyles >> 3) & 7), a.tip, a.tipWings[0], a.tipWings[1], w, colour, a.arrowFlags, map, d,
         pen, options, pixels);
    // The tip's head is requested on every draw, the tail's only with one of these flag bits, even
    // if a tail style is stored.
    if (a.arrowFlags & 0x18000)
        Head(gui, int(a.headStyles & 7), a.tail, a.tailWings[0], a.tailWings[1], w, colour, a.arrowFlags, map, d,
             pen, options, pixels);
    EGF_PopDashPattern(saved);
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

void EGF_BoundFourPoints(const MPL_Point p[4], MPL_Point* lo, MPL_Point* hi) {
    if (!p) return;
    // Both corners start from the first point, so negative coordinates need no special start
    // value. Points (3,9), (7,2), (1,5) and (4,4) give (1,2) and (7,9); either output may be null.
    MPL_Point a = p[0], b = p[0];
    for (int i = 1; i < 4; ++i) {
        a.x = std::min(a.x, p[i].x);
        a.y = std::min(a.y, p[i].y);
        b.x = std::max(b.x, p[i].x);
        b.y = std::max(b.y, p[i].y);
    }
    if (lo) *lo = a;
    if (hi) *hi = b;
}
