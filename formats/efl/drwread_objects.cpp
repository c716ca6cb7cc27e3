// The drawing reader's object and point records: lines and arrows, rectangles, ellipses,
// arcs, chords and pies, polygons and polylines, Bezier and B-spline curves, three-point
// curves, texts, groups and compound paths, each handed to the placement with its header.
#include "drwread.h"
#include "efl_internal.h"

#include "vx/eel.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace drwread;

namespace {

// Turns decoded object and point records into edit elements and hands each, with its header, to
// drwread_PlaceElement. Lines, arcs, ellipses, rectangles and three-point curves are complete in
// one record, so drwread_ReadObject builds and places them at once. Polygons, polylines and curves
// take two: the object record fills a PendingShape, and the next drwread_ReadPoints call consumes
// it. Texts are likewise only prepared here, in PendingText or Paragraph. Most point lists are
// built in the one shared buffer of S(), so an element over it must be placed and released before
// the next shape is started.
constexpr int32_t kUnit = 4096;
constexpr MSGID kMsgNoBlock = 1273;

// Record numbers are little-endian and unaligned, so they are put together byte by byte; the bytes
// FE FF give -2.
int16_t I16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Sums of two 16-bit values can leave the 16-bit range; they stop at its ends instead of wrapping
// round, so 32780 becomes 32767.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// Adds the object's origin to a record coordinate, then scales to element units. With both 16-bit
// the sum stays within 65536 either way, and times 4096 that is at most 268,435,456, well inside
// int32_t.
EEL_POINT Ext(int32_t x, int32_t y, int32_t ox, int32_t oy) { return EEL_POINT{(x + ox) * kUnit, (y + oy) * kUnit}; }

// Only the low four bits of the style byte choose the line style. Values above 5 leave *style as
// the caller had it, so it must hold something usable beforehand: an allocated element's own
// value, or a 0 set by the caller.
void LineAttrs(const Object& o, EEL_MEAS* width, uint32_t* colour, uint32_t* style) {
    *colour = drwread_Colour(o.lineColour);
    width->unit = 0;
    width->value = double(o.lineWidth);
    switch (o.style & 0xF) {
    case 0: *style = 0; break;
    case 1: case 4: *style = 1; break;
    case 2: case 3: *style = 2; break;
    // Colour 0 is also what Rectangle tests for when it lets a filled shape's outline take the
    // fill colour.
    case 5: *colour = 0; break;
    default: break;
    }
}

// Bit 0x40 of the fill byte means filled: the low four area flags become 1 and the others stay.
// With colourAlways the colour is stored for an unfilled shape too, while its flags remain
// untouched.
void Fill(EEL_AreaParms& a, uint8_t fill, const uint8_t* colour, bool colourAlways) {
    if (colourAlways || (fill & 0x40)) a.fillColour = drwread_Colour(colour);
    if (fill & 0x40) a.areaFlags = (a.areaFlags & ~0xFu) | 1u;
}

// The buffer has room for kBufferPoints points and belongs to the state, never to an element that
// points into it.
EEL_POINT* Buffer() { return reinterpret_cast<EEL_POINT*>(S().buffer); }

// The points are borrowed (the shared buffer or another element's): given back before the free.
int32_t PlaceBorrowed(int32_t code, EEL_OBJECT* e, const Header& h) {
    const int32_t r = drwread_PlaceElement(code, e, S().root, &h, nullptr, 0, 0, S().view);
    // Must come before EEL_FreeObject: with the pointer and the count cleared, the element no
    // longer refers to points it does not own.
    if (EGF_GetObjectClass(e) == EEL_CLASS_POLYGON) e->u.polygon.points = nullptr, e->u.polygon.pointCount = 0;
    else if (EGF_GetObjectClass(e) == EEL_CLASS_POLYLINE) e->u.polyline.points = nullptr, e->u.polyline.pointCount = 0;
    EEL_FreeObject(e);
    return r;
}

// A shape that could not be made still arrives as a member of its group or compound.
int32_t PlaceNothing(const Header& h) { return drwread_PlaceElement(30, nullptr, S().root, &h, nullptr, 0, 0, S().view); }

// For elements that own their points: they are destroyed with the element whatever the placement
// returns, so the placement must not keep a pointer into them. A null element, such as a failed
// conversion, still counts as a member through PlaceNothing.
int32_t PlaceOwned(int32_t code, EEL_OBJECT* e, const Header& h) {
    if (!e) return PlaceNothing(h);
    const int32_t r = drwread_PlaceElement(code, e, S().root, &h, nullptr, 0, 0, S().view);
    EEL_DestroyObject(e);
    return r;
}

// A polygon over `n` points of the shared buffer; a last point equal to the first dropped.
EEL_OBJECT* PolygonOver(int32_t n) {
    // The result borrows the shared buffer, so it has to go through PlaceBorrowed, never
    // PlaceOwned.
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return nullptr;
    EEL_POINT* p = Buffer();
    // A polygon closes by itself, so the points (0,0) (10,0) (10,10) (0,0) become three. The test
    // on n keeps a single point from being compared with itself and dropped.
    if (n > 1 && p[n - 1].x == p[0].x && p[n - 1].y == p[0].y) --n;
    e->u.polygon.points = p;
    e->u.polygon.pointCount = uint32_t(n);
    return e;
}

// A polygon taking a polyline's line attributes and join bits.
void FromPolyline(EEL_AreaParms& a, const EEL_POLYLINE& pl) {
    a.width = pl.line.width;
    a.lineStyle = pl.line.lineStyle;
    a.lineColour = pl.line.colour;
    // Bits 11 to 18 of the line flags move to bits 4 to 11 of the area flags, the others being
    // kept: line flags 0x1800 give 0x30. drwread_ReadPoints makes the opposite move.
    a.areaFlags = (a.areaFlags & ~0xFF0u) | (((pl.line.lineFlags >> 11) & 0xFFu) << 4);
}

// False means only that the list is full. A point that is skipped still returns true, so the
// sampling loops carry on with the next one.
bool AddPoint(EEL_POINT* out, int32_t* count, int32_t capacity, EEL_POINT p) {
    if (*count >= capacity) return false;
    if (*count > 0 && (out[*count - 1].x == p.x || out[*count - 1].y == p.y)) return true;
    out[(*count)++] = p;
    return true;
}

int32_t Arc(const Object& o) {
    const uint8_t* r = o.raw;
    const int32_t ox = o.header.ox, oy = o.header.oy;
    const int32_t l = I16(r + 47), t = I16(r + 49), rt = I16(r + 51), b = I16(r + 53);
    EEL_OBJECT* arc = EEL_AllocObject(EEL_TYPE_ARC);
    if (!arc) return PlaceNothing(o.header);
    EEL_ARC& a = arc->u.arc;
    // Centre and radius use the same integer half, taken before scaling, so they agree: a box from
    // 0 to 5 gives centre 2 and radius 2, that is 8192 in element units.
    a.centre = Ext(l + (rt - l) / 2, t + (b - t) / 2, ox, oy);
    a.radius = EEL_POINT{(rt - l) / 2 * kUnit, (b - t) / 2 * kUnit};
    LineAttrs(o, &a.line.width, &a.line.colour, &a.line.lineStyle);
    const EEL_POINT from = Ext(I16(r + 39), I16(r + 41), ox, oy), to = Ext(I16(r + 43), I16(r + 45), ox, oy);
    // Only the bearing of each end from the centre counts, so the record's end points need not lie
    // on the ellipse itself.
    int32_t start = EEL_GetAngleFromPoints(&a.centre, &from) * -100000;
    int32_t end = EEL_GetAngleFromPoints(&a.centre, &to) * -100000;
    // Kind 14 takes the arc between the same two ends the other way round. Reversing the converted
    // points further down makes up for this exchange in their order.
    if (o.kind == 14) std::swap(start, end);
    a.startAngle = start, a.endAngle = end;
    // Copied because `a` refers into the arc, which is destroyed before the pie needs its centre.
    const EEL_POINT centre = a.centre;
    EEL_OBJECT* pl = EEL_XlatArcToPolyline(arc);
    EEL_DestroyObject(arc);
    if (!pl || !pl->u.polyline.points) {
        if (pl) EEL_DestroyObject(pl);
        return PlaceNothing(o.header);
    }
    EEL_POLYLINE& line = pl->u.polyline;
    if (o.kind == 14) std::reverse(line.points, line.points + line.pointCount);
    // The open curves keep the converted polyline with its own points; the remaining kinds are
    // closed and go on as polygons over the shared buffer.
    if (o.kind == 0 || o.kind == 14) return PlaceOwned(o.kind, pl, o.header);
    const uint8_t fill = r[34];
    // One place is left free, since a pie adds the centre after the arc's points.
    int32_t n = int32_t(std::min<uint32_t>(line.pointCount, kBufferPoints - 1));
    memcpy(Buffer(), line.points, size_t(n) * sizeof(EEL_POINT));
    EEL_OBJECT* pg = nullptr;
    // Kind 13 closes straight from the arc's last point to its first, and stores its fill colour
    // even when unfilled. The other closed kind runs through the centre instead.
    if (o.kind == 13) {
        pg = PolygonOver(n);
        if (pg) {
            LineAttrs(o, &pg->u.polygon.area.width, &pg->u.polygon.area.lineColour, &pg->u.polygon.area.lineStyle);
            Fill(pg->u.polygon.area, fill, r + 35, true);
        }
    } else {
        Buffer()[n++] = centre;
        pg = EEL_AllocObject(EEL_TYPE_POLYGON);
        if (pg) {
            pg->u.polygon.points = Buffer();
            pg->u.polygon.pointCount = uint32_t(n);
            FromPolyline(pg->u.polygon.area, line);
            Fill(pg->u.polygon.area, fill, r + 35, false);
        }
    }
    // Not earlier: `line` refers into this polyline, and the pie reads its attributes from there.
    EEL_DestroyObject(pl);
    if (!pg) return PlaceNothing(o.header);
    return PlaceBorrowed(o.kind, pg, o.header);
}

int32_t LineOrArrow(const Object& o) {
    const uint8_t* r = o.raw;
    const int32_t ox = o.header.ox, oy = o.header.oy;
    const EEL_POINT a{I16(r + 34), I16(r + 36)}, b{I16(r + 38), I16(r + 40)};
    const uint8_t sub = o.subKind;
    if (sub == 0x10 || sub == 0x20 || sub == 2) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ARROW);
        if (!e) return PlaceNothing(o.header);
        EEL_ARROW& w = e->u.arrow;
        // Subkind 2 points at the record's first point, the other two at its second.
        const EEL_POINT from = sub == 2 ? b : a, to = sub == 2 ? a : b;
        w.tail = Ext(from.x, from.y, ox, oy);
        w.tip = Ext(to.x, to.y, ox, oy);
        EEL_POINT corners[2];
        const double head = 2.0 * o.arrowSize;
        // Works on record coordinates with the origin passed separately, because drwread_ArrowHead
        // adds and scales by itself; w.tail and w.tip are already scaled.
        drwread_ArrowHead(from, to, head, head, ox, oy, corners);
        for (int i = 0; i < 2; ++i) {
            w.tipWings[i] = corners[i];
            // The tail wings are the tip wings mirrored through the middle of the shaft: with tail
            // 0, tip 100 and a corner at 90, the wing lies at 10.
            w.tailWings[i] = EEL_POINT{w.tail.x + w.tip.x - corners[i].x, w.tail.y + w.tip.y - corners[i].y};
        }
        LineAttrs(o, &w.width, &w.colour, &w.lineStyle);
        // Of bits 13 and 14, subkind 0x20 sets the first alone and 0x10 clears both; subkind 2
        // leaves them as allocated.
        if (sub == 0x20) w.arrowFlags = (w.arrowFlags | (1u << 13)) & ~(1u << 14);
        else if (sub == 0x10) w.arrowFlags &= ~((1u << 13) | (1u << 14));
        return PlaceOwned(kArrow, e, o.header);
    }
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    if (!e) return PlaceNothing(o.header);
    // A plain line runs from the record's second point to its first.
    e->u.line.start = Ext(b.x, b.y, ox, oy);
    e->u.line.end = Ext(a.x, a.y, ox, oy);
    LineAttrs(o, &e->u.line.line.width, &e->u.line.line.colour, &e->u.line.line.lineStyle);
    return PlaceOwned(6, e, o.header);
}

int32_t Ellipse(const Object& o) {
    const uint8_t* r = o.raw;
    const int32_t l = I16(r + 39), t = I16(r + 41), rt = I16(r + 43), b = I16(r + 45);
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    if (!e) return PlaceNothing(o.header);
    EEL_ELLIPSE& el = e->u.ellipse;
    el.centre = Ext(l + (rt - l) / 2, t + (b - t) / 2, o.header.ox, o.header.oy);
    el.corner = Ext(rt, b, o.header.ox, o.header.oy);
    el.rotation = 0;
    LineAttrs(o, &el.area.width, &el.area.lineColour, &el.area.lineStyle);
    Fill(el.area, r[34], r + 35, true);
    // The converted polygon owns its points. If the conversion gives null, PlaceOwned still
    // reports a member.
    EEL_OBJECT* pg = EEL_XlatEllipseToPolygon(e);
    EEL_DestroyObject(e);
    return PlaceOwned(3, pg, o.header);
}

int32_t Rectangle(const Object& o) {
    const uint8_t* r = o.raw;
    const int32_t ox = o.header.ox, oy = o.header.oy;
    const int32_t l = I16(r + 39), t = I16(r + 41), rt = I16(r + 43), b = I16(r + 45);
    EEL_POINT* p = Buffer();
    p[0] = Ext(l, t, ox, oy), p[1] = Ext(rt, t, ox, oy), p[2] = Ext(rt, b, ox, oy), p[3] = Ext(l, b, ox, oy);
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return PlaceNothing(o.header);
    e->u.polygon.points = p;
    e->u.polygon.pointCount = 4;
    EEL_AreaParms& a = e->u.polygon.area;
    LineAttrs(o, &a.width, &a.lineColour, &a.lineStyle);
    Fill(a, r[34], r + 35, false);
    // A filled rectangle whose outline colour came out as 0, from line style 5 or from white in
    // the record, gets an outline in its fill colour.
    if ((r[34] & 0x40) && a.lineColour == 0) a.lineColour = a.fillColour;
    return PlaceBorrowed(o.kind, e, o.header);
}

int32_t ThreePoint(const Object& o) {
    const uint8_t* r = o.raw;
    const int32_t ox = o.header.ox, oy = o.header.oy;
    // The origin is added here because drwread_ParabolaThrough3 takes none and only scales its
    // results.
    const EEL_POINT p1{I16(r + 39) + ox, I16(r + 41) + oy}, p2{I16(r + 43) + ox, I16(r + 45) + oy},
        p3{I16(r + 47) + ox, I16(r + 49) + oy};
    const int32_t n = drwread_ParabolaThrough3(p1, p2, p3, Buffer(), kBufferPoints);
    EEL_OBJECT* pl = EEL_AllocObject(EEL_TYPE_POLYLINE);
    if (!pl) return PlaceNothing(o.header);
    LineAttrs(o, &pl->u.polyline.line.width, &pl->u.polyline.line.colour, &pl->u.polyline.line.lineStyle);
    if (o.kind == 18) {
        pl->u.polyline.points = Buffer();
        pl->u.polyline.pointCount = uint32_t(n);
        return PlaceBorrowed(18, pl, o.header);
    }
    // Kind 15 is the closed form of the curve. The polyline then serves only to carry the line
    // attributes over, and its own points are never set.
    EEL_OBJECT* pg = PolygonOver(n);
    if (pg) {
        FromPolyline(pg->u.polygon.area, pl->u.polyline);
        Fill(pg->u.polygon.area, r[34], r + 35, true);
    }
    EEL_FreeObject(pl);
    if (!pg) return PlaceNothing(o.header);
    return PlaceBorrowed(15, pg, o.header);
}

int32_t OpenCompound(const Object& o) {
    const uint8_t* r = o.raw;
    drwread::Compound c{};
    c.fill = r[34];
    memcpy(c.fillColour, r + 35, 3);
    // The number of members that follow and are to be joined into the path.
    c.awaited = U16(r + 43);
    c.header = o.header;
    c.kind = o.kind, c.subKind = o.subKind, c.arrowSize = o.arrowSize;
    // Allocated only to get a polyline's initial attributes. The point pointers are cleared in the
    // copy, so it refers to nothing of the freed element.
    EEL_OBJECT* pl = EEL_AllocObject(EEL_TYPE_POLYLINE);
    if (!pl) return -1;
    c.attributes = pl->u.polyline;
    EEL_FreeObject(pl);
    c.attributes.points = nullptr, c.attributes.pointCount = 0;
    c.attributes.extraPoints = nullptr, c.attributes.extraPointCount = 0;
    LineAttrs(o, &c.attributes.line.width, &c.attributes.line.colour, &c.attributes.line.lineStyle);
    // `c` lives on this stack frame, so the placement has to copy what it keeps of it.
    return drwread_PlaceElement(kOpenCompound, nullptr, S().root, &o.header, &c, 0, 0, S().view);
}

} // namespace

// White and black change places, FFFFFF becoming 0 and 0 becoming FFFFFF; other colours stay red,
// green, blue from the high byte down.
uint32_t drwread_Colour(const uint8_t* b) {
    const uint32_t c = uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
    return c == 0xFFFFFFu ? 0u : c == 0 ? 0xFFFFFFu : c;
}

// Reads kObjectSize bytes unchecked, so the record must be padded to that size first, as
// drwread_ReadObject does.
void drwread_UnpackObject(const uint8_t* r, Object* o) {
    memcpy(o->raw, r, kObjectSize);
    o->kind = r[0];
    o->style = r[1];
    Header& h = o->header;
    h.style = r[1];
    h.ox = I16(r + 2), h.oy = I16(r + 4);
    // The four values from offset 73 on are insets that shrink the box: a left edge of 100 with an
    // inset of 5 gives 105, and a right edge of 200 gives 195.
    h.left = Clamp16(I16(r + 6) + I16(r + 73));
    h.top = Clamp16(I16(r + 8) + I16(r + 75));
    h.right = Clamp16(I16(r + 10) - I16(r + 77));
    h.bottom = Clamp16(I16(r + 12) - I16(r + 79));
    h.rotation = I16(r + 14), h.hShrink = I16(r + 16), h.vShrink = I16(r + 18);
    h.cx = I16(r + 64), h.cy = I16(r + 66);
    memcpy(o->lineColour, r + 20, 3);
    o->lineWidth = I16(r + 60);
    o->subKind = r[62];
    o->arrowSize = r[63];
}

void drwread_ArrowHead(EEL_POINT tail, EEL_POINT tip, double length, double width, int32_t ox, int32_t oy,
                       EEL_POINT corners[2]) {
    // When tail and tip coincide, atan2(0, 0) gives 0, so the head points along the positive x
    // axis.
    const double angle = std::atan2(double(tip.y) - tail.y, double(tip.x) - tail.x);
    const double bx = tip.x - length * std::cos(angle), by = tip.y - length * std::sin(angle);
    const double hx = width / 2 * -std::sin(angle), hy = width / 2 * std::cos(angle);
    // Truncated to whole record units before scaling. Tail (0,0), tip (100,0), length and width 10
    // and no origin give (90,5) and (90,-5), each times 4096.
    corners[0] = EEL_POINT{int32_t(std::trunc(bx + hx + ox)) * kUnit, int32_t(std::trunc(by + hy + oy)) * kUnit};
    corners[1] = EEL_POINT{int32_t(std::trunc(bx - hx + ox)) * kUnit, int32_t(std::trunc(by - hy + oy)) * kUnit};
}

double drwread_BernsteinWeight(int32_t n, int32_t k, double t) {
    double binomial = 1;
    // Each step leaves a whole binomial, so no factorials are needed: for n 3 and k 2 it goes 1,
    // 2, 3. As pow(0, 0) is 1, only the first weight is left at t = 0 and only the last at t = 1.
    for (int32_t i = 1; i <= k; ++i) binomial = binomial * (n - k + i) / i;
    return binomial * std::pow(t, k) * std::pow(1 - t, n - k);
}

// Appends to the `count` points already in `out` and returns the new total, so successive segments
// build one list. The degree follows from the number of control points: four give a cubic, three a
// quadratic, one just itself.
int32_t drwread_BezierSegment(const EEL_POINT* c, int32_t n, int32_t ox, int32_t oy, EEL_POINT* out, int32_t count,
                              int32_t capacity) {
    if (n <= 0) return count;
    if (n < 2) {
        AddPoint(out, &count, capacity, Ext(c[0].x, c[0].y, ox, oy));
        return count;
    }
    for (int32_t j = 0; j <= 20; ++j) {
        const double t = j / 20.0;
        double x = 0, y = 0;
        for (int32_t k = 0; k < n; ++k) {
            const double w = drwread_BernsteinWeight(n - 1, k, t);
            x += w * c[k].x, y += w * c[k].y;
        }
        if (!AddPoint(out, &count, capacity, Ext(int32_t(std::trunc(x)), int32_t(std::trunc(y)), ox, oy))) break;
    }
    return count;
}

int32_t drwread_BSpline(const EEL_POINT* c, int32_t n, int32_t ox, int32_t oy, EEL_POINT* out, int32_t capacity) {
    int32_t count = 0;
    // Needed because the first control point is stored without a capacity check.
    if (n <= 0 || capacity <= 0) return 0;
    out[count++] = Ext(c[0].x, c[0].y, ox, oy);
    auto q = [&](int32_t i) {
        // The control list: the first point twice, the rest, the last twice more.
        const int32_t at = std::clamp(i - 1, 0, n - 1);
        return c[at];
    };
    // One span for each pair of neighbouring control points, six samples each: four points give
    // three spans and at most 19 points with the first. A single point gives no span and is
    // returned alone.
    for (int32_t w = 0; w + 1 < n; ++w) {
        const EEL_POINT q0 = q(w), q1 = q(w + 1), q2 = q(w + 2), q3 = q(w + 3);
        for (int32_t k = 0; k <= 5; ++k) {
            const double t = k / 5.0, u = 1 - t;
            // The four uniform cubic weights add up to 1 for every t; at t = 0 they are 1/6, 2/3,
            // 1/6 and 0.
            const double b0 = u * u * u / 6, b1 = t * t * t / 2 - t * t + 2.0 / 3;
            const double b2 = (-t * t * t + t * t + t) / 2 + 1.0 / 6, b3 = t * t * t / 6;
            const double x = q0.x * b0 + q1.x * b1 + q2.x * b2 + q3.x * b3;
            const double y = q0.y * b0 + q1.y * b1 + q2.y * b2 + q3.y * b3;
            if (!AddPoint(out, &count, capacity, Ext(int32_t(std::trunc(x)), int32_t(std::trunc(y)), ox, oy)))
                return count;
        }
    }
    return count;
}

int32_t drwread_ParabolaThrough3(EEL_POINT p1, EEL_POINT p2, EEL_POINT p3, EEL_POINT* out, int32_t capacity) {
    if (capacity < 3) return 0;
    const EEL_POINT m{(p1.x + p3.x) / 2, (p1.y + p3.y) / 2};
    // Turning about the middle of p1 and p3 by an angle taken from p2's bearing brings each curve
    // into one standard position, where it can be solved as y = v0*x*x + v1*x + v2.
    const int32_t angle = -900 - EEL_GetAngleFromPoints(&m, &p2);
    EEL_POINT r[3] = {p1, p2, p3};
    for (EEL_POINT& p : r) EEL_RotatePointByAngle(angle, &m, &p);
    double a[3][4];
    for (int i = 0; i < 3; ++i) a[i][0] = double(r[i].x) * r[i].x, a[i][1] = r[i].x, a[i][2] = 1, a[i][3] = r[i].y;
    bool flat = false;
    // Runs through the last column as well, though no row lies below it, so that all three pivots
    // are tested before the back substitution divides by them.
    for (int col = 0; col < 3 && !flat; ++col) {
        const double pivot = a[col][col];
        if (pivot > -1e-7 && pivot < 1e-7) {
            flat = true;
            break;
        }
        for (int row = col + 1; row < 3; ++row) {
            const double f = a[row][col] / pivot;
            for (int k = col; k < 4; ++k) a[row][k] -= f * a[col][k];
        }
    }
    auto ext = [](EEL_POINT p) { return EEL_POINT{p.x * kUnit, p.y * kUnit}; };
    // No usable parabola, as when the turned ends share an x: the three given points are returned
    // as they are.
    if (flat) {
        out[0] = ext(p1), out[1] = ext(p2), out[2] = ext(p3);
        return 3;
    }
    double v[3];
    for (int i = 2; i >= 0; --i) {
        double sum = a[i][3];
        for (int k = i + 1; k < 3; ++k) sum -= a[i][k] * v[k];
        v[i] = sum / a[i][i];
    }
    int32_t count = 0;
    out[count++] = ext(p1);
    const EEL_POINT centre = ext(m);
    const int32_t step = r[2].x > r[0].x ? 1 : -1;
    // One point for each whole x between the ends, in either direction, with one place kept for
    // p3. Equal end x values would never stop properly, but they make the system singular and have
    // returned above.
    for (int32_t x = r[0].x + step; x != r[2].x && count < capacity - 1; x += step) {
        const double y = (v[0] * x * double(x) + v[1] * x + v[2]) * kUnit;
        // A nearly singular system can give any value: kept inside the coordinate range.
        const double yy = std::isfinite(y) ? std::clamp(std::trunc(y), -2147483647.0, 2147483647.0) : 0.0;
        EEL_POINT p{x * kUnit, int32_t(yy)};
        // Undoes the turn in element units, hence about the scaled centre. p1 and p3 are stored as
        // given and so carry no rounding from the two turns.
        EEL_RotatePointByAngle(-angle, &centre, &p);
        out[count++] = p;
    }
    out[count++] = ext(p3);
    return count;
}

int32_t drwread_ReadObject(OBJ_Object* h, int32_t length, PendingShape* shape, PendingText* simple,
                           Paragraph* paragraph, OBJ_Object*) {
    uint8_t* data = drwread_DecodeRecord(h, length);
    if (!data) {
        MSG_DispError(1, kMsgNoBlock, kMsgNoBlock, 0, 0);
        return -1;
    }
    // A short record reads as padded with zeros.
    uint8_t rec[kObjectSize] = {};
    memcpy(rec, data, size_t(std::min(length, kObjectSize)));
    // Everything needed is in `rec` by now, so the returns below have no block to release.
    RMM_Free(data);
    Object o;
    drwread_UnpackObject(rec, &o);
    const uint8_t* r = o.raw;
    const int32_t ox = o.header.ox, oy = o.header.oy;
    switch (o.kind) {
    case 0: case 9: case 13: case 14: return Arc(o);
    case 1: case 8: case 16: case 19: case 23: case 24: {
        // Nothing is placed yet: the kind, fill, announced point count and header wait for the
        // points record.
        PendingShape& p = *shape;
        p.pending = true;
        p.kind = o.kind;
        p.fill = r[34];
        memcpy(p.fillColour, r + 35, 3);
        p.count = U16(r + 41);
        if (EEL_OBJECT* t = EEL_AllocObject(EEL_TYPE_POLYGON)) {
            p.area = t->u.polygon.area;
            EEL_FreeObject(t);
        }
        LineAttrs(o, &p.area.width, &p.area.lineColour, &p.area.lineStyle);
        p.header = o.header;
        return 0;
    }
    // The member count goes along, so the placement can tell how many of the following objects
    // belong to the group.
    case 2: return drwread_PlaceElement(kOpenGroup, nullptr, S().root, &o.header, nullptr, 0, U16(r + 38), S().view);
    case 3: return Ellipse(o);
    // These kinds end in -1 after the error is logged, unlike the pictures below, whose result is
    // that of the placement.
    case 4: case 7: case 12: case 21: {
        char text[16];
        snprintf(text, sizeof text, "%ld", long(o.kind));
        iEFL_LogError(kErrKind, text);
        return -1;
    }
    case 5: {
        PendingText& t = *simple;
        t.pending = true;
        t.count = U16(r + 37), t.height = U16(r + 39), t.width = U16(r + 41);
        t.x = I16(r + 45) + ox, t.y = I16(r + 47) + oy;
        // The width and style are thrown away; only the colour matters for a text.
        EEL_MEAS w;
        uint32_t style = 0;
        LineAttrs(o, &w, &t.colour, &style);
        t.header = o.header;
        return 0;
    }
    case 6: return LineOrArrow(o);
    case 10: case 11: return Rectangle(o);
    case 15: case 18: return ThreePoint(o);
    case 17: case 20: case 27: case 28: return OpenCompound(o);
    case 22: case 26: case 30: {
        // Pictures are not made, but an empty member is placed so that the count of an open group
        // or path still comes out right.
        const int32_t placed = drwread_PlaceElement(o.kind, nullptr, S().root, &o.header, nullptr, 0, 0, S().view);
        iEFL_LogError(kErrObject, o.kind == 22 ? "S_BITMAP" : o.kind == 26 ? "S_VBM" : "S_METAFILE");
        return placed;
    }
    case 25: case 29: {
        Paragraph& p = *paragraph;
        // A paragraph still held from an earlier record is destroyed here, or its element would
        // leak. If the new one cannot be allocated, pending stays false.
        if (p.text) EEL_DestroyObject(p.text);
        p.text = EEL_AllocObject(EEL_TYPE_TEXT);
        p.pending = p.text != nullptr;
        p.chars.clear();
        p.x = I16(r + 38) + ox, p.y = I16(r + 40) + oy;
        EEL_MEAS w;
        uint32_t style = 0;
        LineAttrs(o, &w, &p.colour, &style);
        p.style = o.style;
        p.header = o.header;
        return 0;
    }
    // Other kinds are passed over without reaching the placement, so they count as no member.
    default: return 0;
    }
}

int32_t drwread_ReadPoints(OBJ_Object* h, int32_t length, PendingShape* shape, OBJ_Object*) {
    // Points with no object waiting for them are skipped, not treated as an error.
    if (!shape->pending) return drwread_SkipRecord(h, length, true);
    // Cleared before decoding, so a failure cannot leave the old object to be matched with a later
    // points record.
    shape->pending = false;
    uint8_t* data = drwread_DecodeRecord(h, length);
    if (!data) {
        MSG_DispError(1, kMsgNoBlock, kMsgNoBlock, 0, 0);
        return -1;
    }
    // No more points than the record holds.
    const int32_t n = std::min<int32_t>(shape->count, length / 4);
    std::vector<EEL_POINT> c(size_t(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i) c[size_t(i)] = EEL_POINT{I16(data + 4 * i), I16(data + 4 * i + 2)};
    RMM_Free(data);
    const int32_t ox = shape->header.ox, oy = shape->header.oy;
    const int32_t kind = shape->kind;
    EEL_POINT* out = Buffer();
    int32_t m = 0;
    if (kind == 16 || kind == 19) {
        m = drwread_BSpline(c.data(), n, ox, oy, out, kBufferPoints);
    } else if ((kind == 23 || kind == 24) && n <= kBezierPoints) {
        // Steps by three because neighbouring segments share an end point: seven points give 0 to
        // 3 and 3 to 6, then point 6 alone. Lists longer than kBezierPoints are joined by straight
        // lines instead.
        for (int32_t i = 0; i < n; i += 3)
            m = drwread_BezierSegment(c.data() + i, std::min(n - i, 4), ox, oy, out, m, kBufferPoints);
    } else {
        // The element holds the points copied, never more.
        m = std::min(n, kStraightPoints);
        for (int32_t i = 0; i < m; ++i) out[i] = Ext(c[size_t(i)].x, c[size_t(i)].y, ox, oy);
    }
    if (m <= 0) return PlaceNothing(shape->header);
    if (kind == 8 || kind == 19 || kind == 23) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
        if (!e) return PlaceNothing(shape->header);
        EEL_POLYLINE& pl = e->u.polyline;
        pl.line.width = shape->area.width;
        pl.line.lineStyle = shape->area.lineStyle;
        pl.line.colour = shape->area.lineColour;
        const uint32_t rop = (shape->area.areaFlags & 0xFu) == 3 ? 1u : 0u;
        // Bits 3 to 10 and those from 19 up stay as allocated; bits 0 to 2 take `rop`, and bits 11
        // to 18 take area bits 4 to 11.
        pl.line.lineFlags = (pl.line.lineFlags & ~0x7FFFFu & ~0x7u) | (pl.line.lineFlags & 0x7F8u) | rop |
                            (((shape->area.areaFlags >> 4) & 0xFFu) << 11);
        pl.points = out;
        pl.pointCount = uint32_t(m);
        return PlaceBorrowed(kind, e, shape->header);
    }
    EEL_OBJECT* e = PolygonOver(m);
    if (!e) return PlaceNothing(shape->header);
    // The whole area is copied first, since copying it after Fill would overwrite the fill colour
    // and flags.
    e->u.polygon.area = shape->area;
    Fill(e->u.polygon.area, shape->fill, shape->fillColour, true);
    return PlaceBorrowed(kind, e, shape->header);
}
