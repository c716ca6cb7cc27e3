// The ENTITIES section of a DXF export and the dispatch that turns one edit element into
// R12 entities (and ELLIPSE in an AC1012 file).
#include "dxf_writer.h"

#include "driver/acd_fonts.h"
#include "driver/acd_import_map.h"
#include "vx/doc.h"
#include "vx/egf_shapes.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

using namespace acd::importmap;

namespace {

// Element angles come in two units, tenths of a degree for text and millionths for arcs and
// ellipses, so each use scales to degrees before kRad applies.
constexpr double kRad = 0.01745329251888889, kDeg = 57.29577951654374, kTwoPi = 6.2831853068;
constexpr uint32_t kSolidFill = 1;

// The name goes into the log message, and it also decides what dispatch does with a class it has
// no writer for: a named one gives a warning, an unnamed one (null) is passed over with 0 and no
// message.
const char* className(int32_t c) {
    switch (c) {
    case EEL_CLASS_NONE: return "NO OBJECT";
    case EEL_CLASS_GROUP: return "GROUP";
    case EEL_CLASS_ARC: return "ARC";
    case EEL_CLASS_LINE: return "LINE";
    case EEL_CLASS_ELLIPSE: return "ELLIPSE";
    case EEL_CLASS_ARROW: return "ARROW";
    case EEL_CLASS_POLYLINE: return "POLYLINE";
    case EEL_CLASS_POLYGON: return "POLYGON";
    case EEL_CLASS_TEXT: return "TEXT";
    case EEL_CLASS_ANNOTATION: return "ANNOTATION";
    case EEL_CLASS_PASTE: return "PASTE";
    case EEL_CLASS_ICON: return "ICON";
    case 40: return "SELECT TOOL";
    case EEL_CLASS_HOTSPOT: return "HOTSPOT";
    default: return nullptr;
    }
}

// The entity head: 0 name, 8 layer, 6 linetype, 62 colour, 67 space.
int32_t head(const char* name, const EEL_OBJECT* e, uint32_t style, uint32_t colour, DxfWriter* w) {
    return dxfw_All({dxfw_PutString(0, name, w), dxfw_PutLayer(e->attribute, w), dxfw_PutLinetype(style, w),
                     dxfw_PutColour(colour, w), dxfw_PutSpace(w)});
}

int32_t point(int16_t code, const EEL_POINT& p, DxfWriter* w) {
    double x, y;
    dxfw_ToDrawing(w->toDrawing, p.x, p.y, &x, &y);
    return dxfw_PutPoint3(code, x, y, 0, w);
}

// Group 66 announces vertices, so each caller has to follow this with VERTEX records and a SEQEND.
// A negative flag leaves group 70 out; 0 writes it as open and 1 as closed.
int32_t polylineHead(const EEL_OBJECT* e, uint32_t style, uint32_t colour, const EEL_MEAS* width, int32_t flag,
                     DxfWriter* w) {
    int32_t r =
        dxfw_All({head("POLYLINE", e, style, colour, w), dxfw_PutInt(66, 1, w), dxfw_PutPoint3(10, 0, 0, 0, w)});
    if (flag >= 0) r |= dxfw_PutInt(70, flag, w);
    return r | dxfw_PutWidths(width, w);
}

// Takes drawing coordinates as they are, for points worked out in drawing space such as arc ends;
// vertex() below converts from element units first.
int32_t vertexAt(const EEL_OBJECT* e, uint32_t style, double x, double y, DxfWriter* w) {
    return dxfw_All({dxfw_PutString(0, "VERTEX", w), dxfw_PutLayer(e->attribute, w), dxfw_PutLinetype(style, w),
                     dxfw_PutSpace(w), dxfw_PutPoint3(10, x, y, 0, w)});
}

int32_t vertex(const EEL_OBJECT* e, uint32_t style, const EEL_POINT& p, DxfWriter* w) {
    double x, y;
    dxfw_ToDrawing(w->toDrawing, p.x, p.y, &x, &y);
    return vertexAt(e, style, x, y, w);
}

int32_t seqend(const EEL_OBJECT* e, uint32_t style, DxfWriter* w) {
    return dxfw_All(
        {dxfw_PutString(0, "SEQEND", w), dxfw_PutLayer(e->attribute, w), dxfw_PutLinetype(style, w), dxfw_PutSpace(w)});
}

// The points come as pointers so that a caller can name the same point several times and draw a
// branching figure in one stroke, as writeArrow does.
int32_t polylineOf(const EEL_OBJECT* e, uint32_t style, uint32_t colour, const EEL_MEAS* width, int32_t flag,
                   const EEL_POINT* const* points, int32_t n, DxfWriter* w) {
    int32_t r = polylineHead(e, style, colour, width, flag, w);
    for (int32_t i = 0; i < n; ++i) r |= vertex(e, style, *points[i], w);
    return r | seqend(e, style, w);
}

// SOLID takes its corners in zigzag order, not around the edge: a quadrilateral's last two corners
// are passed swapped, and a triangle repeats its third.
int32_t solid(const EEL_OBJECT* e, uint32_t style, uint32_t colour, const EEL_POINT& a, const EEL_POINT& b,
              const EEL_POINT& c, const EEL_POINT& d, DxfWriter* w) {
    return dxfw_All(
        {head("SOLID", e, style, colour, w), point(10, a, w), point(11, b, w), point(12, c, w), point(13, d, w)});
}

double widthOf(const EEL_MEAS& m, DxfWriter* w) { return dxfw_MeasureToWork(&m, w); }

// A LINE entity has no width of its own, so anything wider than one work unit goes out as a
// two-vertex POLYLINE that carries the width.
int32_t writeLine(EEL_OBJECT* e, DxfWriter* w) {
    const EEL_LINE& l = e->u.line;
    if (widthOf(l.line.width, w) <= 1.0)
        return dxfw_All(
            {head("LINE", e, l.line.lineStyle, l.line.colour, w), point(10, l.start, w), point(11, l.end, w)});
    const EEL_POINT* pts[2] = {&l.start, &l.end};
    return polylineOf(e, l.line.lineStyle, l.line.colour, &l.line.width, 0, pts, 2, w);
}

int32_t writeArc(EEL_OBJECT* e, DxfWriter* w) {
    const EEL_ARC& a = e->u.arc;
    double cx, cy, rX, rY;
    dxfw_ToDrawing(w->toDrawing, a.centre.x, a.centre.y, &cx, &cy);
    dxfw_RadiiToDrawing(w->toWork, a.radius.x, a.radius.y, &rX, &rY);
    const uint32_t style = a.line.lineStyle;
    if (widthOf(a.line.width, w) <= 1.0)
        return dxfw_All({head("ARC", e, style, a.line.colour, w), dxfw_PutPoint3(10, cx, cy, 0, w),
                         dxfw_PutReal(40, rX, w),
                         dxfw_PutReal(50, dxfw_MicroAngleToDrawing(a.startAngle, w->toDrawing), w),
                         dxfw_PutReal(51, dxfw_MicroAngleToDrawing(a.endAngle, w->toDrawing), w)});
    // The sum is taken in 64 bits because two large 32-bit angles could overflow. The midpoint
    // tells later which way round the arc runs.
    const int32_t middle = int32_t((int64_t(a.startAngle) + int64_t(a.endAngle)) / 2);
    const double mid = dxfw_MicroAngleToDrawing(middle, w->toDrawing) * kRad;
    double a1 = dxfw_MicroAngleToDrawing(a.startAngle, w->toDrawing) * kRad;
    double a2 = dxfw_MicroAngleToDrawing(a.endAngle, w->toDrawing) * kRad;
    double shear = 0, sx = 1, sy = 1, rot = 0;
    acd_DecomposeTransform(w->toDrawing, &shear, &sx, &sy, &rot);
    if (shear * sx < 0) {
        const double t = a1;
        a1 = a2, a2 = t;
    }
    // The converted angles come back from atan2 between -180 and 180 degrees, so the ends are
    // moved by whole turns until a1 <= mid <= a2. From 90 to 270 degrees with no rotation, mid is
    // 180 and a2 arrives as -90; one turn makes it 270 and the sweep 180. The limit of 64 ends the
    // loops whatever the values.
    for (int i = 0; a1 > mid && i < 64; ++i) a1 -= kTwoPi;
    for (int i = 0; a2 < mid && i < 64; ++i) a2 += kTwoPi;
    int32_t r = polylineHead(e, style, a.line.colour, &a.line.width, -1, w);
    // Group 42 is the bulge, the tangent of a quarter of the sweep, and belongs to the vertex the
    // arc starts from. A half circle gives tan(45 degrees) = 1.
    r |= dxfw_All(
        {vertexAt(e, style, cx + cos(a1) * rX, cy + sin(a1) * rY, w), dxfw_PutReal(42, tan((a2 - a1) * 0.25), w)});
    r |= vertexAt(e, style, cx + cos(a2) * rX, cy + sin(a2) * rY, w);
    return r | seqend(e, style, w);
}

int32_t writePolygon(EEL_OBJECT* e, DxfWriter* w);

// Picks one of three forms: a true ELLIPSE for version 5, a CIRCLE where the shape stays round and
// needs no solid fill, and otherwise a polygon handed to writePolygon. The radii are the distances
// from the centre to the corner.
int32_t writeEllipse(EEL_OBJECT* e, DxfWriter* w) {
    const EEL_ELLIPSE& el = e->u.ellipse;
    const double dx = double(el.corner.x) - el.centre.x, dy = double(el.corner.y) - el.centre.y;
    double rX, rY;
    dxfw_RadiiToDrawing(w->toWork, dx, dy, &rX, &rY);
    const uint32_t fill = el.area.areaFlags & 0xF, style = el.area.lineStyle;
    // The subclass markers stand around the head.
    const auto subHead = [&](const char* sub) {
        return dxfw_All({dxfw_PutString(100, "AcDbEntity", w), dxfw_PutLayer(e->attribute, w),
                         dxfw_PutLinetype(style, w), dxfw_PutColour(el.area.lineColour, w), dxfw_PutSpace(w),
                         dxfw_PutString(100, sub, w)});
    };
    if (w->version == 5) {
        char handle[9];
        // The seed is raised before use, so each ELLIPSE gets a handle one above the last value
        // taken from it.
        dxfw_HexHandle(++w->handleSeed, handle);
        // Group 11 is the axis end relative to the centre, not a position, so it does not go
        // through point(). Groups 41 and 42 run from 0 to a full turn for a complete ellipse, and
        // a zero rX writes the ratio 1 instead of dividing by zero.
        const double a = el.rotation * 1e-6 * kRad;
        return dxfw_All({dxfw_PutString(0, "ELLIPSE", w), dxfw_PutString(5, handle, w), subHead("AcDbEllipse"),
                         point(10, el.centre, w), dxfw_PutPoint3(11, rX * cos(a), rX * sin(a), 0, w),
                         dxfw_PutReal(40, rX != 0 ? rY / rX : 1.0, w), dxfw_PutReal(41, 0, w),
                         dxfw_PutReal(42, kTwoPi, w)});
    }
    const double(*M)[4] = w->toWork->m;
    // The matrix test lets through an even scale but not a turn: a 30 degree rotation has 0.5 and
    // -0.5 off the diagonal and goes to the polygon instead. Solid fill is kept out because a
    // CIRCLE is only an outline; any other fill is lost here and reported as a warning.
    if (fill != kSolidFill && dx == dy && fabs(M[0][1] - M[1][0]) < 1e-6 && fabs(M[0][0] - M[1][1]) < 1e-6) {
        int32_t r = dxfw_All(
            {dxfw_PutString(0, "CIRCLE", w), subHead("AcDbCircle"), point(10, el.centre, w), dxfw_PutReal(40, rX, w)});
        return fill != 0 ? r | DXF_WARNING : r;
    }
    // The polygon belongs to this function until EEL_DestroyObject. It takes over the ellipse's
    // attribute, since the layer of every record is written from that, and is thinned before
    // writing to keep the vertex count down.
    EEL_OBJECT* polygon = EEL_XlatEllipseToPolygon(e);
    if (!polygon) return EFL_WRITE_NO_BUFFER;
    RMM_ChownName(polygon, __FILE__, __LINE__);
    polygon->attribute = e->attribute;
    dxfw_ThinPolygon(polygon);
    const int32_t r = writePolygon(polygon, w);
    EEL_DestroyObject(polygon);
    return r;
}

int32_t writeArrow(EEL_OBJECT* e, DxfWriter* w) {
    const EEL_ARROW& a = e->u.arrow;
    const EEL_POINT* P[6] = {&a.tail, &a.tip, &a.tipWings[0], &a.tipWings[1], &a.tailWings[0], &a.tailWings[1]};
    const uint32_t s = a.arrowFlags, style = a.lineStyle, colour = a.colour;
    const bool two = (s & 0x18000) != 0, filled = (s & 0x6000) != 0;
    if (!two && !filled) {
        // One stroke draws the open head and the shaft: wing, tip, other wing, back to the tip,
        // then the tail. The two-headed form below passes through the tail twice in the same way.
        const EEL_POINT* v[5] = {P[3], P[1], P[2], P[1], P[0]};
        return polylineOf(e, style, colour, &a.width, 0, v, 5, w);
    }
    if (two && !filled) {
        const EEL_POINT* v[8] = {P[5], P[0], P[4], P[0], P[1], P[3], P[1], P[2]};
        return polylineOf(e, style, colour, &a.width, 0, v, 8, w);
    }
    // A filled head is a triangle, so its last corner is given twice. The shaft follows as a
    // separate two-point polyline.
    int32_t r = solid(e, style, colour, *P[1], *P[2], *P[3], *P[3], w);
    if (two) r |= solid(e, style, colour, *P[0], *P[4], *P[5], *P[5], w);
    const EEL_POINT* v[2] = {P[0], P[1]};
    return r | polylineOf(e, style, colour, &a.width, 0, v, 2, w);
}

int32_t writePolyline(EEL_OBJECT* e, DxfWriter* w) {
    const EEL_POLYLINE& p = e->u.polyline;
    if (p.pointCount == 0 || !p.points) return 0;
    const uint32_t style = p.line.lineStyle;
    int32_t r = polylineHead(e, style, p.line.colour, &p.line.width, 0, w);
    for (uint32_t i = 0; i < p.pointCount; ++i) r |= vertex(e, style, p.points[i], w);
    // A lone point is written twice, so that the polyline has a segment of zero length rather than
    // a single vertex.
    if (p.pointCount == 1) r |= vertex(e, style, p.points[0], w);
    return r | seqend(e, style, w);
}

int32_t writePolygon(EEL_OBJECT* e, DxfWriter* w) {
    EEL_POLYGON& g = e->u.polygon;
    if (EEL_FLAG_MSK(e->flags) == 1) return 0;
    const uint32_t n = g.points ? g.pointCount : 0;
    const uint32_t fill = g.area.areaFlags & 0xF, style = g.area.lineStyle;
    const bool closed = (g.curveFlags & 3) != 0, curved = (g.curveFlags & 0xC) != 0;
    // With a solid fill and either line style 253 or zero width, the outline takes the fill's
    // colour, so it does not stand out against the filled area.
    const uint32_t outline =
        fill == kSolidFill && (style == 253 || g.area.width.value == 0.0) ? g.area.fillColour : g.area.lineColour;
    const EEL_POINT* P = g.points;
    int32_t r = 0;
    // Filled shapes become SOLIDs only when closed and straight-edged: up to four points with any
    // fill, more only with solid fill and when dxfw_IsConvex does not answer 0. Its -1 for points
    // without a clear shape passes too. Everything else falls through to plain outlines below.
    if (n >= 3 && fill != 0 && closed && !curved && (n <= 4 || (fill == kSolidFill && dxfw_IsConvex(P, n) != 0))) {
        const uint32_t fc = g.area.fillColour;
        if (n <= 4) {
            r |= solid(e, style, fc, P[0], P[1], n == 3 ? P[2] : P[3], P[2], w);
        } else {
            // Cuts the convex shape into n - 2 triangles by working inwards from both ends of the
            // point list in turn. Six points give 0-1-5, 5-4-1, 1-2-4 and 4-3-2, which cover the
            // hexagon without overlap.
            for (uint32_t t = 0; t + 2 < n; ++t) {
                if (t % 2 == 0) {
                    const uint32_t a = t / 2;
                    r |= solid(e, style, fc, P[a], P[a + 1], P[n - a - 1], P[n - a - 1], w);
                } else {
                    const uint32_t c = (t + 1) / 2;
                    r |= solid(e, style, fc, P[n - c], P[n - c - 1], P[c], P[c], w);
                }
            }
        }
        r |= polylineHead(e, style, outline, &g.area.width, 1, w);
        for (uint32_t i = 0; i < n; ++i) r |= vertex(e, style, P[i], w);
        return r | seqend(e, style, w);
    }
    if (fill == 0 && g.area.lineColour == 0 && g.area.fillColour == 0 && n == 4 && style == 253) return 0;
    EEL_POINT* straight = nullptr;
    uint32_t count = n;
    if (curved && n > 0) {
        int32_t made = 0;
        // The low two bits of curveFlags are read as a signed number: 0 and 1 stay, 2 becomes -2
        // and 3 becomes -1. The new point array is freed at the end of the function, after the
        // loop that reads it through P.
        const int32_t bits = int32_t(g.curveFlags & 3);
        straight =
            EEL_DiscretizeCurve(P, int32_t(n), int32_t((g.curveFlags >> 2) & 3), bits >= 2 ? bits - 4 : bits, &made);
        if (!straight) return EFL_WRITE_NO_BUFFER;
        P = straight;
        count = uint32_t(made > 0 ? made : 0);
    }
    const uint16_t whole = uint16_t(count > 0xFFFF ? 0xFFFF : count);
    // Part sizes count the original points, so they mean nothing once a curve has been turned into
    // a new list; that list is written as a single part. The size is 16 bits wide, hence the limit
    // on whole.
    const uint16_t* sizes = g.partSizes && !curved ? g.partSizes : &whole;
    const uint32_t parts = g.partSizes && !curved ? g.partCount : 1;
    uint32_t at = 0;
    for (uint32_t k = 0; k < parts && at < count; ++k) {
        uint32_t m = sizes[k];
        // A part never reaches past the points there are. With 10 points and sizes 6 and 8, the
        // second part is cut to 4.
        if (m > count - at) m = count - at;
        if (m == 0) continue;
        r |= polylineHead(e, style, outline, &g.area.width, closed ? 1 : -1, w);
        for (uint32_t i = 0; i < m; ++i) r |= vertex(e, style, P[at + i], w);
        if (m == 1) r |= vertex(e, style, P[at], w);
        r |= seqend(e, style, w);
        // Only the outline has gone out, so a filled polygon reports that its fill was left
        // behind.
        if (fill != 0) r |= DXF_WARNING;
        at += m;
    }
    if (straight) RMM_Free(straight);
    return r;
}

// Finds two points for line k, counted from 1: the alignment point in line and the start of the
// baseline in q. The text must already hold just that line, since its width is measured here.
// Measuring changes the element's mer, which writeText puts back.
int32_t dxfwTextLinePoints(EEL_OBJECT* e, int32_t k, int32_t pitch, EEL_POINT* q, const MPL_Map* map, EEL_POINT* line) {
    EEL_TextParms& p = e->u.text.parms;
    const int32_t rotation = p.angle, direction = p.charAngle;
    // The angles are zeroed so that the box is measured level and its width is the line's length;
    // both points are turned about the anchor afterwards, and the angles restored.
    p.angle = 0, p.charAngle = 0;
    const uint32_t h = p.textFlags & 7, v = (p.textFlags >> 3) & 3;
    // Only a centred or right-aligned line needs its width.
    int32_t W = 0;
    if (h == 1 || h == 2) {
        EGF_CalcTextMer(e, map);
        W = e->u.text.mer.x2 - e->u.text.mer.x1;
    }
    const int32_t dx = h == 1 ? W / 2 : h == 2 ? W : 0;
    // The drop from the alignment point to the baseline, with y growing downwards. For a pitch of
    // 400 it is 300 for top, 100 for middle, -100 for bottom and 0 for baseline text.
    const int32_t dy = v == 0 ? 3 * pitch / 4 : v == 2 ? pitch / 4 : v == 1 ? pitch / -4 : 0;
    EEL_POINT L{e->u.text.anchor.x, int32_t(int64_t(e->u.text.anchor.y) + int64_t(k - 1) * pitch)};
    EEL_POINT Q{L.x - dx, L.y + dy};
    const EEL_POINT anchor = e->u.text.anchor;
    EEL_RotatePointByAngle(rotation, &anchor, &L);
    EEL_RotatePointByAngle(rotation, &anchor, &Q);
    p.angle = rotation, p.charAngle = direction;
    *q = Q;
    *line = L;
    return 0;
}

// Writes one TEXT entity for each non-empty line. The element is borrowed for the work: its text
// pointer is aimed at each line of a private copy in turn, so nothing may return from the loop
// before the pointer and mer are restored.
int32_t writeText(EEL_OBJECT* e, DxfWriter* w) {
    EEL_TEXT& t = e->u.text;
    if (!t.text) return 0;
    const size_t len = strlen(t.text);
    char* copy = static_cast<char*>(acd_Alloc(len + 1, 1));
    if (!copy) return EFL_WRITE_NO_BUFFER;
    memcpy(copy, t.text, len + 1);
    char* const keptText = t.text;
    const EEL_MER keptMer = t.mer;
    EEL_TextParms& p = t.parms;
    const bool vertical = p.charAngle == 900;
    double hw = dxfw_MeasureToWork(&p.height, w), width = dxfw_MeasureToWork(&p.width, w);
    double spacing = dxfw_MeasureToWork(&p.extra1, w), height = hw;
    const double angle = dxfw_AngleToDrawing(p.angle, w->toDrawing);
    dxfw_ScaleTextSize(&width, &height, angle, w->toWork);
    // The size ratio depends only on font name and charset, so it is kept in the writer and looked
    // up again only when either changes.
    if (!w->ratioSet || w->ratioCharset != p.charset || strcmp(w->ratioFont, p.fontName) != 0) {
        w->ratio = 1.0;
        acd_AdjustFontSize(p.fontName, &w->ratio, nullptr, nullptr, 1, p.charset);
        snprintf(w->ratioFont, sizeof w->ratioFont, "%s", p.fontName);
        w->ratioCharset = p.charset;
        w->ratioSet = 1;
    }
    height /= w->ratio, width /= w->ratio, spacing /= w->ratio;
    // Lines are spaced in element units, 4096 to a work unit, from the height before scaling and
    // ratio: a height of 2 gives a pitch of 8192.
    const int32_t pitch = int32_t(hw * 4096.0);
    char key[84], style[32];
    dxfw_StyleKey(key, sizeof key, p.fontName);
    dxfw_StyleName(style, key, vertical ? 1 : 0);
    const uint32_t h = p.textFlags & 7, v = (p.textFlags >> 3) & 3;
    // Left-aligned baseline text is what a reader assumes, so it needs only group 10. Codes 3 and
    // 5 would mean text fitted between two points in group 72, and there is only one anchor, so
    // they are written as plain text too.
    const bool aligned = (h != 0 || v != 3) && h != 3 && h != 5;
    double factor = 0;
    bool writeFactor = false;
    // A width of zero asks for the font's own proportions, so no width factor is worked out or
    // written.
    if (width != 0.0) {
        EEL_TextParms natural = p;
        natural.width.value = 0;
        // The same block measures the same.
        if (!w->naturalSet || memcmp(&w->naturalKey, &natural, sizeof natural) != 0) {
            w->natural = 0;
            acd_NaturalFontWidth(&natural, &w->natural);
            w->naturalKey = natural;
            w->naturalSet = 1;
        }
        const double nw = w->natural;
        // The natural width was measured at the element's own height and is scaled to the height
        // written. If 50 was measured at height 100 and 2 is written, the natural width is 1, and
        // a wanted width of 1.2 gives the factor 1.2. A factor within 0.01 of 1 is left out.
        const double naturalWidth = p.height.value != 0 ? nw * height / p.height.value : 0;
        factor = naturalWidth != 0 ? width / naturalWidth : 0;
        writeFactor = naturalWidth != 0 && fabs(factor - 1) > 0.01;
    }
    int32_t r = 0;
    int32_t k = 0;
    // A run of line breaks counts as one, and k rises only for lines with text. In "a", two
    // breaks, "b", the second line therefore sits one pitch below the first, with no gap for the
    // blank one.
    for (char* s = copy; *s;) {
        char* end = s;
        while (*end && *end != '\r' && *end != '\n') ++end;
        char* next = end;
        while (*next == '\r' || *next == '\n') ++next;
        *end = 0;
        if (end > s) {
            ++k;
            t.text = s;
            EEL_POINT q{}, l{};
            dxfwTextLinePoints(e, k, pitch, &q, w->map, &l);
            r |= dxfw_All({dxfw_PutString(0, "TEXT", w), dxfw_PutLayer(e->attribute, w), dxfw_PutColour(p.colour, w),
                           dxfw_PutSpace(w)});
            if (aligned) {
                // Group 11 holds the point the text is aligned to and group 10 the start of its
                // baseline. Vertical text uses the alignment point for both.
                r |= dxfw_All({point(10, vertical ? l : q, w), dxfw_PutInt(72, dxfw_HJust(p.textFlags), w),
                               dxfw_PutInt(73, dxfw_VJust(p.textFlags), w), point(11, l, w)});
            } else {
                r |= point(10, l, w);
            }
            r |= dxfw_All({dxfw_PutReal(40, height, w), dxfw_PutString(1, s, w)});
            // Taking off 270 degrees is the same as adding 90 once atan2 has wrapped the result,
            // so vertical text stored at 2700 is written at 0.
            r |= dxfw_PutReal(50, dxfw_AngleToDrawing(vertical ? p.angle - 2700 : p.angle, w->toDrawing), w);
            if (writeFactor) r |= dxfw_PutReal(41, factor, w);
            if (p.faceFlags & 0x80) r |= dxfw_PutReal(51, 15.0, w);
            r |= dxfw_PutString(7, style, w);
            const int32_t gen = dxfw_TextGenFlags((p.textFlags >> 7) & 7);
            if (gen) r |= dxfw_PutInt(71, gen, w);
        }
        s = next;
    }
    t.text = keptText;
    t.mer = keptMer;
    acd_Free(copy);
    return r;
}

// The block is named by the group's place in w->groups, so the name changes if that list is
// reordered. The insertion is at the origin with no scale or rotation.
int32_t writeInsert(EEL_OBJECT* e, DxfWriter* w) {
    char name[32];
    dxfw_BlockName(name, dxfw_GroupIndex(e, w->groups));
    return dxfw_All({dxfw_PutString(0, "INSERT", w), dxfw_PutLayer(e->attribute, w), dxfw_PutColour(0xFFFFFF, w),
                     dxfw_PutSpace(w), dxfw_PutString(2, name, w), dxfw_PutPoint3(10, 0, 0, 0, w)});
}

int32_t dispatch(EEL_OBJECT* e, DxfWriter* w) {
    const int32_t c = EGF_GetObjectClass(e);
    int32_t r = 0;
    switch (c) {
    case EEL_CLASS_GROUP: r = writeInsert(e, w); break;
    case EEL_CLASS_ARC: r = writeArc(e, w); break;
    case EEL_CLASS_LINE: r = writeLine(e, w); break;
    case EEL_CLASS_ELLIPSE: r = writeEllipse(e, w); break;
    case EEL_CLASS_ARROW: r = writeArrow(e, w); break;
    case EEL_CLASS_POLYLINE: r = writePolyline(e, w); break;
    case EEL_CLASS_POLYGON: r = writePolygon(e, w); break;
    case EEL_CLASS_TEXT: r = writeText(e, w); break;
    case EEL_CLASS_FTEXT: {
        auto* standard = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(e->u.ftext.textObject, 1, nullptr));
        if (!standard) return 0;
        auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(w->layer, DOC_GET_DESCRIPTOR, 0, 0));
        const EEL_POINT at = e->u.ftext.position;
        // The standard object is moved into place, written and put back. The undoing runs in
        // reverse, turning before moving, because the rotation centre is the position the object
        // was moved to. Messages and flags are dealt with by the inner dispatch, hence the direct
        // return.
        EEL_MoveObject(view, standard, at.x, at.y);
        EEL_RotateObject(view, standard, &at, e->u.ftext.angle, 0);
        r = dispatch(standard, w);
        EEL_RotateObject(view, standard, &at, -e->u.ftext.angle, 0);
        EEL_MoveObject(view, standard, -at.x, -at.y);
        return r;
    }
    default: r = className(c) ? DXF_WARNING : 0; break;
    }
    if (r != 0 && className(c)) MSG_LogMsg_Named(-1, DXF_MSG_ENTITY, VXLPARAM(className(c)), 0, __FILE__, __LINE__);
    // A warning still clears these two flag bits; only a real write failure leaves them set.
    if ((r & EFL_WRITE_FAILURE_MASK) == 0) e->flags &= ~(3u << 10);
    return r;
}

} // namespace

extern "C" {

int32_t dxfw_WriteElement(EEL_OBJECT* e, DxfWriter* w) { return e ? dispatch(e, w) : 0; }

int32_t dxfw_WritePaperViewport(DxfWriter* w) {
    const EflImportInfo& m = *w->importMap;
    // The viewport covers the whole extent: x from 2 to 12 gives a width of 10 and a centre at 7.
    const double wd = m.xMax - m.xMin, ht = m.yMax - m.yMin, cx = m.xMin + wd * 0.5, cy = m.yMin + ht * 0.5;
    int32_t r = dxfw_All({dxfw_PutString(0, "VIEWPORT", w), dxfw_PutLayer(-1, w), dxfw_PutSpace(w),
                          dxfw_PutPoint3(10, cx, cy, 0, w), dxfw_PutReal(40, wd, w), dxfw_PutReal(41, ht, w),
                          dxfw_PutInt(68, 1, w), dxfw_PutInt(69, 1, w)});
    // The view of the MVIEW data, then the rest of the view as the drawing's "*ACTIVE"
    // viewport holds it, so that the list has every item a reader looks for.
    EflImportInfo& v = *w->importMap;
    // These items have no names, so a reader goes by their order. dxf_ViewportGroup skips the
    // first three after "ACAD", then takes ten reals: target, direction, twist, view height and
    // the two of the view centre. The view height equals the viewport's height, so the scale is
    // one to one.
    r |= dxfw_All({dxfw_PutString(1001, "ACAD", w), dxfw_PutString(1000, "MVIEW", w), dxfw_PutString(1002, "{", w),
                   dxfw_PutInt(1070, 16, w), dxfw_PutPoint3(1010, 0, 0, 0, w), dxfw_PutPoint3(1010, 0, 0, 1, w),
                   dxfw_PutReal(1040, 0, w), dxfw_PutReal(1040, ht, w), dxfw_PutReal(1040, cx, w),
                   dxfw_PutReal(1040, cy, w), dxfw_PutReal(1040, Viewport(v, kVpLens), w),
                   dxfw_PutReal(1040, Viewport(v, kVpFrontClip), w), dxfw_PutReal(1040, Viewport(v, kVpBackClip), w)});
    // View mode, circle zoom, fast zoom, UCS icon, snap, grid, snap style, snap isopair.
    for (int i = 0; i < 8; ++i) r |= dxfw_PutInt(1070, ViewportMode(v, i), w);
    // The inner pair of braces is the list of frozen layers, left empty; the last brace closes the
    // one opened after "MVIEW".
    r |= dxfw_All({dxfw_PutReal(1040, Viewport(v, kVpSnapRotation), w),
                   dxfw_PutReal(1040, Viewport(v, kVpSnapBase), w), dxfw_PutReal(1040, Viewport(v, kVpSnapBase + 1), w),
                   dxfw_PutReal(1040, Viewport(v, kVpSnapSpacing), w),
                   dxfw_PutReal(1040, Viewport(v, kVpSnapSpacing + 1), w),
                   dxfw_PutReal(1040, Viewport(v, kVpGridSpacing), w),
                   dxfw_PutReal(1040, Viewport(v, kVpGridSpacing + 1), w), dxfw_PutInt(1070, 0, w),
                   dxfw_PutString(1002, "{", w), dxfw_PutString(1002, "}", w), dxfw_PutString(1002, "}", w)});
    return r;
}

// Warnings gather in r and the walk goes on; a failure bit ends it at once, without the ENDSEC.
// The paper viewport comes ahead of the elements and only when TileMode is 0.
int32_t dxfw_WriteEntities(DxfWriter* w) {
    int32_t r = dxfw_PutString(0, "SECTION", w);
    if (r) return r;
    r |= dxfw_PutString(2, "ENTITIES", w);
    if (TileMode(*w->importMap) == 0) r |= dxfw_WritePaperViewport(w);
    if (w->edit && w->edit->root) {
        EEL_OBJECT* cursor = nullptr;
        while (EEL_GetNextObject(w->edit->root, &cursor, EEL_FILTER_OWN_LIVE) && cursor) {
            r |= dxfw_WriteElement(cursor, w);
            dxfw_ProgressTo(w);
            if (r & EFL_WRITE_FAILURE_MASK) return r;
        }
    }
    return r | dxfw_PutString(0, "ENDSEC", w);
}

// The buffer must hold 9 bytes, eight digits and the terminator; 255 becomes "000000ff".
void dxfw_HexHandle(uint32_t value, char* out) { snprintf(out, 9, "%08x", value); }

// Keeps every s-th point, packing them in place, which works because k never passes i. Up to 199
// points stay as they are. With 400, s is 4, so 100 points are kept and the last one is added to
// hold the end of the outline: 101.
void dxfw_ThinPolygon(EEL_OBJECT* e) {
    EEL_POLYGON& g = e->u.polygon;
    const uint32_t n = g.pointCount;
    if (n <= 100 || !g.points) return;
    const uint32_t s = n / 100;
    if (s == 1) return;
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; i += s) g.points[k++] = g.points[i];
    g.points[k++] = g.points[n - 1];
    g.pointCount = k;
}

// Answers 1 for convex, 0 for not, and -1 when there are too few distinct points or all lie on one
// line. Repeated points are skipped, since they would give a line without direction.
int32_t dxfw_IsConvex(const EEL_POINT* P, uint32_t n) {
    if (n <= 2) return -1;
    uint32_t i = 1;
    while (i < n && P[i].x == P[0].x && P[i].y == P[0].y) ++i;
    if (i >= n) return -1;
    auto side = [](const EEL_POINT& a, const EEL_POINT& b, const EEL_POINT& q) {
        const double nx = -(double(b.y) - a.y), ny = double(b.x) - a.x;
        return (double(q.x) * nx + double(q.y) * ny) - (double(b.x) * nx + double(b.y) * ny);
    };
    uint32_t j = i + 1;
    while (j < n && fabs(side(P[0], P[i], P[j])) < 1e-6) ++j;
    if (j >= n) return -1;
    const double s = side(P[0], P[i], P[j]) >= 0 ? 1 : -1;
    // Every later point must lie on the same side of the first edge as the first point found off
    // it; points on the line itself are allowed.
    for (uint32_t k = j + 1; k < n; ++k) {
        const double d = side(P[0], P[i], P[k]);
        if (fabs(d) >= 1e-6 && d * s <= 0) return 0;
    }
    EEL_POINT a = P[0], b = P[i], c = P[j];
    for (uint32_t at = j + 1;;) {
        while (at < n && P[at].x == c.x && P[at].y == c.y) ++at;
        if (at >= n) return 1;
        const EEL_POINT e = P[at];
        // The line through b and c, its normal from c towards b.
        const double nx = -(double(b.y) - c.y), ny = double(b.x) - c.x;
        // The next point and the one before the edge b-c must lie on the same side of it. After
        // (0,0), (4,0), (4,4), the point (0,4) gives -16 and -16 and passes; (8,4) gives 16
        // against -16, and the shape is not convex.
        const double de = double(e.x) * nx + double(e.y) * ny - (double(c.x) * nx + double(c.y) * ny);
        const double da = double(a.x) * nx + double(a.y) * ny - (double(c.x) * nx + double(c.y) * ny);
        if (de * da < -1e-9) return 0;
        a = b, b = c, c = e;
    }
}

int32_t dxfw_HJust(uint32_t word) {
    const uint32_t h = word & 7;
    return h >= 1 && h <= 5 ? int32_t(h) : 0;
}

// The element's order differs from group 73's: 0 is top (3), 1 bottom (1), 2 middle (2), and 3 the
// baseline (0).
int32_t dxfw_VJust(uint32_t word) {
    switch ((word >> 3) & 3) {
    case 0: return 3;
    case 1: return 1;
    case 2: return 2;
    default: return 0;
    }
}

// Bit 0 becomes 2, text drawn backwards, and bit 1 becomes 4, upside down; both together give 6.
// The third bit writeText passes is ignored.
int32_t dxfw_TextGenFlags(uint32_t b) { return ((b & 1) ? 2 : 0) + ((b & 2) ? 4 : 0); }

int32_t dxfw_GroupIndex(const EEL_OBJECT* g, const DxfGroupNode* list) {
    int32_t i = 0;
    for (const DxfGroupNode* n = list; n; n = n->next, ++i)
        if (n->element == g) return i;
    return -1;
}

// Takes the transform from drawing to work and divides by the length of its columns, unlike the
// angle functions, which take toDrawing. With a scale of 2, a radius of 8192 is 2 work units and
// so 1 drawing unit. A zero column gives 0.
void dxfw_RadiiToDrawing(const AcdTransform* t, double rx, double ry, double* rX, double* rY) {
    const double(*M)[4] = t->m;
    const double a = M[1][0] * M[1][0] + M[0][0] * M[0][0], b = M[1][1] * M[1][1] + M[0][1] * M[0][1];
    *rX = a != 0 ? sqrt((rx / 4096) * (rx / 4096) / a) : 0;
    *rY = b != 0 ? sqrt((ry / 4096) * (ry / 4096) / b) : 0;
}

// Sends the direction itself through the matrix and measures it again, so turns and mirroring are
// both followed. The result lies between -180 and 180 degrees.
double dxfw_AngleToDrawing(int32_t a, const AcdTransform* t) {
    const double(*M)[4] = t->m;
    const double r = a * 0.1 * kRad;
    return atan2(cos(r) * M[1][0] + sin(r) * M[1][1], cos(r) * M[0][0] + sin(r) * M[0][1]) * kDeg;
}

double dxfw_MicroAngleToDrawing(int32_t a, const AcdTransform* t) {
    if (a == 0) return 0;
    const double(*M)[4] = t->m;
    const double r = a * 1e-6 * kRad;
    return atan2(cos(r) * M[1][0] + sin(r) * M[1][1], cos(r) * M[0][0] + sin(r) * M[0][1]) * kDeg;
}

// Width runs along the text and height across it, so at a right angle they swap scales. For a
// width of 10 and scales 2 and 4, the result is 5 at 0 degrees, 2.5 at 90 and about 3.95 at 45.
// The angle is cut to whole degrees for the first two cases, and a zero scale counts as 1.
void dxfw_ScaleTextSize(double* W, double* H, double A, const AcdTransform* t) {
    const double xs = t->sx != 0 ? t->sx : 1, ys = t->sy != 0 ? t->sy : 1;
    const int16_t i = int16_t(A);
    if (i % 180 == 0) {
        *W /= xs, *H /= ys;
    } else if (i % 90 == 0) {
        *W /= ys, *H /= xs;
    } else {
        const double r = A * kRad;
        const double w = sqrt(pow(cos(r) * *W / xs, 2) + pow(sin(r) * *W / ys, 2));
        const double h = sqrt(pow(sin(r) * *H / xs, 2) + pow(cos(r) * *H / ys, 2));
        *W = w, *H = h;
    }
}

} // extern "C"
