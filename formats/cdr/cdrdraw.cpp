// The entity draw slots: every primitive in turn, the line-width pairs, offset curves, the
// markers, the figure placeholder; the symbol instance; and what all draw handlers share: the
// scratch element, the conversions into work units, placements, annotation sizes, boxes and
// the offset of a curve's control polygon.
#include "cdr.h"

#include "vx/rmm.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

// ---- conventions ----

namespace cdrdraw_ {}
namespace cdrdraw_ {

// cdr_FillDrawSlots installs the handlers, which walk the reader's primitive list, convert
// coordinates of either precision into saturated 32-bit work units and hand elements to
// cdr_PutElement. An element is either allocated for one put, passed with 1 and destroyed, or it
// is the reader's single scratch element, passed as null with 0 and recycled by the next
// cdr_Scratch. Some handlers clear the list or reset reader fields afterwards, so their order
// against the drawing matters. A symbol instance saves the reader state, swaps in an empty list,
// reads the symbol's view and puts both back.
int32_t Saturate(double v) {
    // NaN is the one value unequal to itself and becomes 0. This test and the two bounds must come
    // before the cast, because converting NaN or an out-of-range double to int32_t is undefined.
    // The cast truncates towards zero: 2.9 gives 2 and -2.9 gives -2.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return int32_t(-2147483647 - 1);
    return int32_t(v);
}

size_t BodyBytes(uint32_t type) {
    // The size covers the common head plus one union member, so cdr_Scratch copies no more of a
    // prototype than its kind has. A kind missing from the switch gives 0, which cdr_Scratch
    // treats as failure; a new scratch kind needs a case here and, if it owns blocks, in
    // ReleaseOwned.
    const size_t head = offsetof(EEL_OBJECT, u);
    switch (type) {
    case EEL_TYPE_GROUP: return head + sizeof(EEL_GROUP);
    case EEL_TYPE_ARC: return head + sizeof(EEL_ARC);
    case EEL_TYPE_LINE: return head + sizeof(EEL_LINE);
    case EEL_TYPE_ELLIPSE: return head + sizeof(EEL_ELLIPSE);
    case EEL_TYPE_POLYLINE: return head + sizeof(EEL_POLYLINE);
    case EEL_TYPE_POLYGON: return head + sizeof(EEL_POLYGON);
    case EEL_TYPE_TEXT: return head + sizeof(EEL_TEXT);
    case EEL_TYPE_PASTE: return head + sizeof(EEL_PASTE);
    default: return 0;
    }
}

// The blocks the scratch element owns, by its kind.
void ReleaseOwned(EEL_OBJECT* e) {
    // The type decides which union member is read, so this has to run before the element is zeroed
    // or given another type.
    switch (e->type) {
    case EEL_TYPE_POLYLINE: cdr_Free(e->u.polyline.points); break;
    case EEL_TYPE_POLYGON:
        cdr_Free(e->u.polygon.points);
        cdr_Free(e->u.polygon.partSizes);
        break;
    case EEL_TYPE_TEXT: cdr_Free(e->u.text.text); break;
    default: break;
    }
}

}  // namespace

int32_t cdr_Saturate(double v) { return cdrdraw_::Saturate(v); }
// With a scale of 1000, 1.2345 becomes 1234: the fraction of a work unit is cut off, not rounded.
int32_t cdr_Work(const CdrReader* r, double v) { return cdrdraw_::Saturate(double(r->s.scale) * v); }
// A quarter turn gives 90000000. Angles are not reduced to one turn, so beyond about 2147 degrees
// the result sticks at the integer limit.
int32_t cdr_MicroDegrees(double radians) { return cdrdraw_::Saturate(radians * 57.29577951654374 * 1000000.0); }
// The precision flag tells which of the two arrays holds the values. Reading through these three
// functions spares callers the choice; a direct read of rd or rf must test the flag first.
double cdr_Real(const CdrPrimitive* p, int k) { return p->h.precision ? p->rd[k] : double(p->rf[k]); }
double cdr_X(const CdrPrimitive* p, int i) { return p->h.precision ? p->pd[i][0] : double(p->pf[i][0]); }
double cdr_Y(const CdrPrimitive* p, int i) { return p->h.precision ? p->pd[i][1] : double(p->pf[i][1]); }
double cdr_ViewRotation(const CdrReader* r) {
    using namespace cdrdraw_;
    return r->s.view.isDouble ? r->s.view.rotationA : double(r->s.view.rotAf);
}

EEL_OBJECT* cdr_Scratch(CdrReader* r, uint32_t type) {
    using namespace cdrdraw_;
    // A reference to the reader's field, so the block allocated below is stored there and reused
    // by later calls.
    EEL_OBJECT*& e = r->scratchBlock;
    if (!e) {
        e = static_cast<EEL_OBJECT*>(cdr_Alloc(1, sizeof(EEL_OBJECT), "cdrdraw", __LINE__));
        if (!e) return nullptr;
    } else {
        // Points or text left from the previous use are freed here, so a pointer into the scratch
        // element is dead after the next call.
        ReleaseOwned(e);
    }
    r->s.scratch = e;
    memset(static_cast<void*>(e), 0, sizeof(EEL_OBJECT));
    // The kind's default attributes, as the edit element library gives a new element.
    EEL_OBJECT* proto = EEL_AllocObject(type);
    const size_t n = BodyBytes(type);
    // On failure the block stays allocated with type 0, so a later ReleaseOwned finds nothing to
    // free. Callers get null and must skip the shape.
    if (!proto || n == 0) {
        if (proto) EEL_FreeObject(proto);
        e->type = 0;
        return nullptr;
    }
    memcpy(static_cast<void*>(e), proto, n);
    EEL_FreeObject(proto);
    // The bytes came from the prototype, which is already freed; the copy must not carry links
    // into any chain or group.
    e->prev = e->next = e->parent = nullptr;
    return e;
}

void cdr_FreeScratch(CdrReader* r) {
    using namespace cdrdraw_;
    // Both pointers to the block are cleared, so a second call finds scratchBlock null and
    // returns. The owned blocks go first, while the type is still readable.
    r->s.scratch = nullptr;
    if (!r->scratchBlock) return;
    ReleaseOwned(r->scratchBlock);
    cdr_Free(r->scratchBlock);
    r->scratchBlock = nullptr;
}

void cdr_FillByCode(CdrReader* r, uint32_t* fillWord, uint32_t* hatch, int32_t code) {
    *fillWord &= ~0xFu;
    // Code 1 sets bit 0; any code other than 1 to 3 leaves the low four bits clear.
    if (code == 1) *fillWord |= 1u;
    else if (code == 2 || code == 3) {
        // Hatched: the pattern of variant 0 for code 2, 1 for code 3.
        *fillWord |= 4u;
        const int32_t h = cdr_HatchPattern(r, code == 3 ? 1 : 0);
        // A negative pattern leaves the caller's hatch value as it was, although the fill word
        // already says hatched.
        if (h >= 0) *hatch = uint32_t(h);
    }
}

void cdr_WidthRecord(CdrReader* r, const CdrPrimitive* p, EEL_MEAS* width, uint32_t* flags) {
    using namespace cdrdraw_;
    int32_t rec[4];
    cdr_DefaultWidth(r, rec);
    width->unit = uint32_t(rec[0]);
    // The record keeps the unit in rec[0] and a double spread over rec[2] and rec[3]; copying the
    // bytes avoids reading an int32_t array through a double pointer.
    memcpy(&width->value, &rec[2], sizeof(double));
    // Bits 3 to 10 are cleared even when the default width stays. A given width then writes its
    // unit there: widthUnit 2 adds 16.
    if (flags) *flags &= ~(0xFFu << 3);
    if (p && p->widthGiven) {
        width->unit = uint32_t(r->s.hdr.unitCode);
        width->value = p->width;
        if (flags) *flags |= uint32_t(p->widthUnit) << 3;
    }
}

// ---- placements, sizes, boxes ----

int32_t cdr_PrimitivePlacement(CdrReader* r, const CdrPrimitive* p, int32_t point[2], int32_t* angle, double* scale) {
    using namespace cdrdraw_;
    // The outputs get neutral values first, so a null primitive still leaves them defined along
    // with the -1. Only type 9 brings an angle and scale; others, such as type 10, keep 0 and 1.
    point[0] = point[1] = 0;
    *angle = 0;
    *scale = 1.0;
    if (!p) return -1;
    point[0] = cdr_Work(r, cdr_X(p, 0));
    point[1] = cdr_Work(r, cdr_Y(p, 0));
    if (p->h.type == 9) {
        *angle = cdr_MicroDegrees(cdr_Real(p, 0));
        *scale = cdr_Real(p, 1);
    }
    return 0;
}

double cdr_AnnotationSize(CdrReader* r, int32_t kind) {
    using namespace cdrdraw_;
    const CdrFileHeader& h = r->s.hdr;
    // Version 8 files keep these sizes in penSizes and annotation, other versions in v10Sizes.
    // Kind 7, for instance, is annotation[3] or v10Sizes[5].
    const bool v8 = h.version == 8;
    double v = 0.156;
    switch (kind) {
    case 1: case 4: case 5: case 11: v = v8 ? h.penSizes[0] : h.v10Sizes[0]; break;
    case 2: case 6: v = v8 ? h.annotation[0] : h.v10Sizes[2]; break;
    case 7: v = v8 ? h.annotation[3] : h.v10Sizes[5]; break;
    case 8: case 14: v = v8 ? h.annotation[2] : h.v10Sizes[4]; break;
    case 13: v = v8 ? h.annotation[1] : h.v10Sizes[3]; break;
    case 15: v = v8 ? h.penSizes[1] : h.v10Sizes[1]; break;
    default: break;
    }
    // The fallback 0.156 is multiplied too. The result is not yet in work units, so callers still
    // apply the scale.
    return v * h.unitFactor;
}

int32_t cdr_ExpandRectangle(CdrReader* r, int32_t rect[4], double r1, double r2, double r3, double r4) {
    using namespace cdrdraw_;
    // The rectangle is ordered x1, x2, y1, y2, and the last two amounts are crosswise: r4 lowers
    // y1 and r3 raises y2. With scale 100, {0, 10, 0, 10} and amounts 1, 2, 3, 4 become {-100,
    // 210, -400, 310}.
    rect[0] = Saturate(rect[0] - double(r->s.scale) * r1);
    rect[1] = Saturate(rect[1] + double(r->s.scale) * r2);
    rect[2] = Saturate(rect[2] - double(r->s.scale) * r4);
    rect[3] = Saturate(rect[3] + double(r->s.scale) * r3);
    return 0;
}

int32_t cdr_PutOutlineBox(CdrReader* r, const int32_t rect[4]) {
    using namespace cdrdraw_;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
    if (!e) return -1;
    auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(5, sizeof(EEL_POINT), "cdrdraw", __LINE__));
    if (!pts) {
        EEL_FreeObject(e);
        return -1;
    }
    const int32_t x1 = rect[0], x2 = rect[1], y1 = rect[2], y2 = rect[3];
    // The first corner is repeated as the fifth point, because a polyline does not close itself.
    const EEL_POINT v[5] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    memcpy(pts, v, sizeof v);
    e->u.polyline.points = static_cast<EEL_POINT*>(RMM_ChownName(pts, "cdrdraw", __LINE__));
    e->u.polyline.pointCount = 5;
    e->u.polyline.line.colour = cdr_CurrentColour(r);
    EEL_SetObjectFlags(e, EEL_SETF_VIS);
    cdr_PutElement(r, e, 1);
    EEL_DestroyObject(e);
    return 0;
}

int32_t cdr_OffsetPolyline(CdrPrimitive* p) {
    using namespace cdrdraw_;
    // Fewer than two points have no direction to offset from; this counts as nothing to do, not as
    // a failure.
    if (!p || !p->block || p->count < 2) return 0;
    const uint32_t n = p->count;
    const bool dbl = p->h.precision != 0;
    auto get = [&](uint32_t i, double* x, double* y) {
        if (dbl) *x = static_cast<double*>(p->block)[2 * i], *y = static_cast<double*>(p->block)[2 * i + 1];
        else *x = static_cast<float*>(p->block)[2 * i], *y = static_cast<float*>(p->block)[2 * i + 1];
    };
    // Directions from the polygon as it was, so each point moves by its own neighbours.
    double* moved = static_cast<double*>(cdr_Alloc(size_t(n) * 2, sizeof(double), "cdrdraw", __LINE__));
    if (!moved) return -1;
    for (uint32_t i = 0; i < n; ++i) {
        double ax, ay, bx, by;
        // Knots look forward (the last one back); handles look along their knot's side.
        const uint32_t place = i % 3;
        uint32_t a = i, b = i + 1;
        // The last point has no successor and takes the direction of the segment that ends in it.
        if (i + 1 >= n) a = i - 1, b = i;
        else if (place == 2) a = i, b = i + 1;
        get(a, &ax, &ay);
        get(b, &bx, &by);
        // At place 2 the half turn added below and the opposite quarter turn sum to the same left
        // quarter turn as elsewhere. Points (0,0), (1,0), (2,0), (3,0) with offset 0.5 therefore
        // all move to y = 0.5; a negative offset moves them to the right of the direction of
        // travel.
        const double turn = place == 2 ? -1.5707963267 : 1.5707963267;
        double t = std::atan2(by - ay, bx - ax);
        if (place == 2) t += 3.14159265358979;
        double x, y;
        get(i, &x, &y);
        moved[2 * i] = x + p->offset * std::cos(t + turn);
        moved[2 * i + 1] = y + p->offset * std::sin(t + turn);
    }
    // The result overwrites the primitive's own block, so a second call would offset the curve
    // again. The offset itself stays in p->offset.
    for (uint32_t i = 0; i < n; ++i) {
        if (dbl) static_cast<double*>(p->block)[2 * i] = moved[2 * i], static_cast<double*>(p->block)[2 * i + 1] = moved[2 * i + 1];
        else static_cast<float*>(p->block)[2 * i] = float(moved[2 * i]), static_cast<float*>(p->block)[2 * i + 1] = float(moved[2 * i + 1]);
    }
    cdr_Free(moved);
    return 0;
}

// ---- entity handlers ----

namespace cdrdraw_ {

int32_t cdr_DrawEntityPrimitives(CdrReader* r) {
    // The list is left in place, and next is read after the draw, so a draw handler must not free
    // the primitive it is given.
    for (CdrPrimitive* p = r->list.head; p; p = p->next) cdr_DrawPrimitive(r, p);
    return 0;
}

// The list outlives a type-1 entity; cleared here so the next entity does not draw its
// primitives a second time.
int32_t PointEntity(CdrReader* r) {
    cdr_DrawEntityPrimitives(r);
    cdr_ClearPrimitives(r);
    return 0;
}

int32_t cdr_DrawTextEntity(CdrReader* r) {
    cdr_DrawEntityPrimitives(r);
    // These are reset after the drawing, so this entity's primitives still see them while those of
    // the next entity do not.
    for (int k = 0; k < 5; ++k) r->s.overrideFlag[k] = 0;
    r->s.kind24 = 0;
    r->s.spacingSet = 0;
    return 0;
}

int32_t cdr_DrawEntityUpToProperty(CdrReader* r) {
    for (CdrPrimitive* p = r->list.head; p; p = p->next) {
        cdr_DrawPrimitive(r, p);
        // The first primitive of type 103 is itself drawn; whatever follows it in the list is not.
        if (p->h.type == 103) break;
    }
    return 0;
}

int32_t cdr_DrawEntityWithLineWidth(CdrReader* r, const uint16_t* geometry, const uint16_t* widths) {
    CdrPrimitive* g = cdr_FindPrimitive(r->list.head, geometry);
    CdrPrimitive* w = cdr_FindPrimitive(r->list.head, widths);
    // Without both a geometry and a width primitive nothing is drawn, and this is not reported as
    // an error.
    if (!g || !w) return 0;
    CdrPrimitive* clone = cdr_ClonePrimitive(g);
    if (!clone) return -1;
    // The flag bit and the width are changed on a copy, so the primitive in the list keeps its own
    // for any later draw.
    clone->h.flags &= uint16_t(~1u);
    clone->widthGiven = 1;
    clone->width = cdr_Real(w, 0);
    // Bits 13 and 14 hold the unit: 0x4000 gives 2. The mask keeps it within 0 to 3, the two
    // lowest bits cdr_WidthRecord writes.
    clone->widthUnit = uint8_t((w->u[0] >> 13) & 3);
    cdr_DrawPrimitive(r, clone);
    cdr_Free(clone);  // its blocks are the original's
    return 0;
}

// Each list ends with 0, which the search needs as its stop.
constexpr uint16_t kLine[] = {2, 13, 66, 77, 0}, kLineW[] = {50, 0};
constexpr uint16_t kCircle[] = {3, 4, 0}, kCircleW[] = {51, 52, 0};
constexpr uint16_t kCurve[] = {7, 0}, kCurveW[] = {60, 0};
constexpr uint16_t kPoly[] = {8, 0}, kPolyW[] = {56, 0};
constexpr uint16_t kEllipse[] = {11, 0}, kEllipseW[] = {59, 0};
int32_t Width2(CdrReader* r) { return cdr_DrawEntityWithLineWidth(r, kLine, kLineW); }
int32_t Width3(CdrReader* r) { return cdr_DrawEntityWithLineWidth(r, kCircle, kCircleW); }
int32_t Width7(CdrReader* r) { return cdr_DrawEntityWithLineWidth(r, kCurve, kCurveW); }
int32_t Width8(CdrReader* r) { return cdr_DrawEntityWithLineWidth(r, kPoly, kPolyW); }
int32_t Width11(CdrReader* r) { return cdr_DrawEntityWithLineWidth(r, kEllipse, kEllipseW); }

// Entity types 2, 3, 7, 8, 11 draw all primitives unless the line-width slot takes them.
int32_t Width50(CdrReader* r) { return cdr_DrawEntityWithLineWidth(r, kLine, kLineW); }

void CopyOffset(CdrReader* r, const CdrPrimitive* off, CdrPrimitive* curve, bool scaled) {
    // Entries 2 and 3 are the arrow styles of the two ends, so the curve takes its arrowheads from
    // the offset primitive.
    curve->h.attr[0] = off->h.attr[0];
    curve->h.attr[2] = off->h.attr[2];
    curve->h.attr[3] = off->h.attr[3];
    const bool v8 = r->s.hdr.version == 8;
    const uint32_t first = v8 ? off->bytes[0] : off->u[0], last = v8 ? off->bytes[1] : off->u[1];
    if (v8) curve->bytes[0] = uint8_t(first), curve->bytes[1] = uint8_t(last);
    else curve->u[0] = first, curve->u[1] = last;
    double d = cdr_Real(off, 0);
    // The distance is multiplied by the view's scale only if the caller asks for it; the two
    // offset entities differ in this.
    if (scaled) d *= r->s.view.isDouble ? r->s.view.scaled : double(r->s.view.scalef);
    curve->offset = d;
    // Reals 1 and 2 of the offset become reals 0 and 1 of the curve. They are written in the
    // curve's precision, which can differ from that of the offset.
    const double a = cdr_Real(off, 1), b = cdr_Real(off, 2);
    if (curve->h.precision) curve->rd[0] = a, curve->rd[1] = b;
    else curve->rf[0] = float(a), curve->rf[1] = float(b);
}

int32_t cdr_DrawOffsetCurveEntity(CdrReader* r) {
    const uint16_t offs[] = {12, 76, 0}, curves[] = {7, 71, 0};
    CdrPrimitive* off = cdr_FindPrimitive(r->list.head, offs);
    CdrPrimitive* curve = cdr_FindPrimitive(r->list.head, curves);
    if (!off || !curve) return -1;
    // Scaling applies only when both primitives are double precision and the nesting flag is 1.
    CopyOffset(r, off, curve, off->h.precision && curve->h.precision && r->s.nestingFlag == 1);
    // The points are moved in place, so the loop below draws the shifted curve from the list.
    cdr_OffsetPolyline(curve);
    for (CdrPrimitive* p = r->list.head; p; p = p->next)
        if (p->h.type == 7 || p->h.type == 71) cdr_DrawPrimitive(r, p);
    return 0;
}

int32_t cdr_DrawOffsetCurvesEntity(CdrReader* r) {
    for (CdrPrimitive* p = r->list.head; p; p = p->next) {
        if (p->h.type == 12 || p->h.type == 76) {
            // The curve belonging to an offset is expected two places after it, not directly next.
            // If the list ends earlier or another type stands there, the offset is not applied.
            CdrPrimitive* curve = p->next ? p->next->next : nullptr;
            if (curve && (curve->h.type == 7 || curve->h.type == 71)) {
                CopyOffset(r, p, curve, false);
                cdr_OffsetPolyline(curve);
                cdr_DrawPrimitive(r, curve);
            }
        }
        if (p->h.type != 7) cdr_DrawPrimitive(r, p);
    }
    return 0;
}

EEL_POINT* NewPoints(uint32_t n) {
    auto* p = static_cast<EEL_POINT*>(RMM_CallocName(n, sizeof(EEL_POINT), "cdrdraw", __LINE__));
    // The caller attaches the block to an element, which then carries it; null means no memory.
    return p ? static_cast<EEL_POINT*>(RMM_ChownName(p, "cdrdraw", __LINE__)) : nullptr;
}

void Turn(EEL_POINT* pts, int n, int32_t angle, const EEL_POINT& c) {
    if (angle == 0) return;
    // c must not refer to one of pts: the points change during the loop, and later ones would turn
    // about a moved centre.
    for (int i = 0; i < n; ++i) EEL_RotatePointByXAngle(angle, &c, &pts[i]);
}

EEL_OBJECT* NewLine(CdrReader* r, EEL_POINT a, EEL_POINT b) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    if (!e) return nullptr;
    e->u.line.start = a;
    e->u.line.end = b;
    e->u.line.line.colour = cdr_CurrentColour(r);
    // The layer is copied now, so a caller that wants another one sets currentLayer before
    // calling.
    e->attribute = r->s.currentLayer;
    EEL_SetObjectFlags(e, EEL_SETF_VIS);
    return e;
}

// Offsets from the placement point, multiplied by the reader's scale when used. The first and last
// pairs are equal, which closes the polyline.
constexpr double kOutline[26][2] = {
    {0.0, -0.181807475},         {0.025016214, -0.179427796}, {0.064945941, -0.162770043}, {0.084189183, -0.14611229},
    {0.098621615, -0.127074858}, {0.110648641, -0.10803743},  {0.137108099, -0.055684488}, {0.165972962, 0.013326202},
    {0.182810799, 0.063299461},  {0.182810799, 0.077577535},  {0.177999988, 0.08947593},   {0.168378367, 0.099946518},
    {0.153945936, 0.103754004},  {-0.153945936, 0.103754004}, {-0.168378367, 0.099946518}, {-0.177999988, 0.08947593},
    {-0.182810799, 0.077577535}, {-0.182810799, 0.063299461}, {-0.165972962, 0.013326202}, {-0.137108099, -0.055684488},
    {-0.110648641, -0.10803743}, {-0.098621615, -0.127074858}, {-0.084189183, -0.14611229}, {-0.064945941, -0.162770043},
    {-0.025016214, -0.179427796}, {0.0, -0.181807475},
};

int32_t SymbolOutline(CdrReader* r, CdrPrimitive* p) {
    int32_t P[2], angle;
    double scale;
    cdr_PrimitivePlacement(r, p, P, &angle, &scale);
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
    EEL_POINT* pts = e ? NewPoints(26) : nullptr;
    if (!pts) {
        if (e) EEL_FreeObject(e);
        return -1;
    }
    for (int i = 0; i < 26; ++i) pts[i] = {Saturate(r->s.scale * kOutline[i][0] + P[0]), Saturate(r->s.scale * kOutline[i][1] + P[1])};
    // Turning follows scaling and shifting, so the centre is the placement point in work units.
    Turn(pts, 26, angle, EEL_POINT{P[0], P[1]});
    e->u.polyline.points = pts;
    e->u.polyline.pointCount = 26;
    e->u.polyline.line.colour = cdr_CurrentColour(r);
    EEL_SetObjectFlags(e, EEL_SETF_VIS);
    r->s.currentLayer = 0;
    cdr_PutElement(r, e, 1);
    EEL_DestroyObject(e);
    return 0;
}

int32_t PutGroup(CdrReader* r, EEL_OBJECT* const* members, int n) {
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!g) {
        // The function takes over the members on every path: if the group cannot be made they are
        // destroyed here, otherwise they go with the group.
        for (int i = 0; i < n; ++i)
            if (members[i]) EEL_DestroyObject(members[i]);
        return -1;
    }
    EEL_SetGroupFlags(g, 0x0F);
    int32_t rc = 0;
    for (int i = 0; i < n; ++i) {
        // A missing member does not stop the loop: the remaining ones are still appended, so
        // destroying the group disposes of them, but the incomplete group is not put.
        if (members[i]) EEL_AppendObject(g, members[i]);
        else rc = -1;
    }
    EEL_SetObjectFlags(g, EEL_SETF_VIS);
    if (rc == 0) cdr_PutElement(r, g, 1);
    EEL_DestroyObject(g);
    return rc;
}

int32_t CrossMarker(CdrReader* r, CdrPrimitive* p) {
    int32_t P[2], angle;
    double scale;
    cdr_PrimitivePlacement(r, p, P, &angle, &scale);
    const int32_t d = Saturate(0.2 * r->s.scale);
    // The sum is formed in double and then saturated, so a placement near the integer limits
    // cannot overflow. With scale 1000, d is 200 and each stroke is 400 long.
    auto at = [](int32_t a, double b) { return Saturate(double(a) + b); };
    EEL_POINT v[4] = {{at(P[0], d), P[1]}, {at(P[0], -d), P[1]}, {P[0], at(P[1], d)}, {P[0], at(P[1], -d)}};
    Turn(v, 4, angle, EEL_POINT{P[0], P[1]});
    EEL_OBJECT* m[2] = {NewLine(r, v[0], v[1]), NewLine(r, v[2], v[3])};
    return PutGroup(r, m, 2);
}

int32_t ArrowMarker(CdrReader* r, CdrPrimitive* p) {
    int32_t P[2], angle;
    double scale;
    cdr_PrimitivePlacement(r, p, P, &angle, &scale);
    const double U = r->s.hdr.unitFactor, S = r->s.scale;
    const double L = 0.35 * U * S;
    const EEL_POINT E{P[0], Saturate(P[1] - double(Saturate(0.7 * U * S)))};
    const double a = 0.20943951022666668;
    // The head is first laid out along +x from its tip E, with sides L at 12 degrees to the axis.
    EEL_POINT tri[3] = {{Saturate(E.x + L * std::cos(a)), Saturate(E.y + L * std::sin(a))},
                        E,
                        {Saturate(E.x + L * std::cos(a)), Saturate(E.y - L * std::sin(a))}};
    // Turning about E leaves the tip where the stem ends. The stem and head then turn together
    // about the placement point, so they stay joined.
    Turn(tri, 3, -90000000, E);
    EEL_POINT stem[2] = {{P[0], P[1]}, E};
    const EEL_POINT c{P[0], P[1]};
    // The subtraction is done in double, because an angle near the lower integer limit would
    // overflow.
    const int32_t turn = Saturate(double(angle) - 90000000.0);
    Turn(stem, 2, turn, c);
    Turn(tri, 3, turn, c);
    // NewLine copies currentLayer, so it has to be 0 before the stem is made.
    r->s.currentLayer = 0;
    EEL_OBJECT* line = NewLine(r, stem[0], stem[1]);
    EEL_OBJECT* poly = EEL_AllocObject(EEL_TYPE_POLYGON);
    EEL_POINT* pts = poly ? NewPoints(3) : nullptr;
    // Without points the polygon is dropped and set to null, which makes PutGroup discard the stem
    // and return -1.
    if (poly && !pts) EEL_FreeObject(poly), poly = nullptr;
    if (poly) {
        memcpy(pts, tri, sizeof tri);
        poly->u.polygon.points = pts;
        poly->u.polygon.pointCount = 3;
        poly->u.polygon.area.lineColour = poly->u.polygon.area.fillColour = cdr_CurrentColour(r);
        poly->u.polygon.area.areaFlags = (poly->u.polygon.area.areaFlags & ~0xFu) | 1u;
        poly->attribute = r->s.currentLayer;
        EEL_SetObjectFlags(poly, EEL_SETF_VIS);
    }
    EEL_OBJECT* m[2] = {line, poly};
    return PutGroup(r, m, 2);
}

int32_t TriangleMarker(CdrReader* r, CdrPrimitive* p) {
    int32_t P[2], angle;
    double scale;
    cdr_PrimitivePlacement(r, p, P, &angle, &scale);
    const double D = scale * r->s.scale, a = -1.0471975511333333;
    // The triangle is equilateral with one corner at the placement point: P (0,0) and D = 100 give
    // (0,0), (50,-86) and (100,0) before turning.
    EEL_POINT v[3] = {{P[0], P[1]}, {Saturate(P[0] + D * std::cos(a)), Saturate(P[1] + D * std::sin(a))}, {Saturate(P[0] + D), P[1]}};
    Turn(v, 3, angle, EEL_POINT{P[0], P[1]});
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    EEL_POINT* pts = e ? NewPoints(3) : nullptr;
    if (!pts) {
        if (e) EEL_FreeObject(e);
        return -1;
    }
    memcpy(pts, v, sizeof v);
    EEL_POLYGON& g = e->u.polygon;
    g.points = pts;
    g.pointCount = 3;
    g.area.lineColour = g.area.fillColour = cdr_CurrentColour(r);
    g.curveFlags = (g.curveFlags & ~3u) | 1u;
    // The low two bits choose the interior: 0 none, 1 filled, 2 and 3 hatched. The outline bits
    // set above do not depend on them.
    cdr_FillByCode(r, &g.area.areaFlags, &g.hatchStyle, r->s.entity.attr[0] & 3);
    EEL_SetObjectFlags(e, EEL_SETF_VIS);
    r->s.currentLayer = 0;
    cdr_PutElement(r, e, 1);
    EEL_DestroyObject(e);
    return 0;
}

int32_t Markers(CdrReader* r, int32_t (*marker)(CdrReader*, CdrPrimitive*)) {
    int32_t rc = 0;
    for (CdrPrimitive* p = r->list.head; p; p = p->next) {
        if (p->h.type == 9 || p->h.type == 10) {
            // A marker that fails does not end the walk; the rest is still drawn and the -1 is
            // returned at the end.
            if (marker(r, p) != 0) rc = -1;
        } else {
            cdr_DrawPrimitive(r, p);
        }
    }
    return rc;
}
int32_t cdr_DrawSymbolEntity(CdrReader* r) { return Markers(r, SymbolOutline); }
int32_t cdr_DrawCrossMarkerEntity(CdrReader* r) { return Markers(r, CrossMarker); }
int32_t cdr_DrawArrowMarkerEntity(CdrReader* r) { return Markers(r, ArrowMarker); }
int32_t cdr_DrawTriangleMarkerEntity(CdrReader* r) { return Markers(r, TriangleMarker); }

// A figure the index does not hold: its name in "Cadra Font <n>" and a crossed square.
int32_t cdr_DrawFigureEntity(CdrReader* r) {
    const uint16_t names[] = {6, 0}, places[] = {9, 0};
    CdrPrimitive* name = cdr_FindPrimitive(r->list.head, names);
    CdrPrimitive* place = cdr_FindPrimitive(r->list.head, places);
    CdrPrimitive* clone = place ? cdr_ClonePrimitive(place) : nullptr;
    // This entity clears the primitive list on every exit, also when the name or the placement is
    // missing.
    if (!name || !clone) {
        cdr_Free(clone);
        cdr_ClearPrimitives(r);
        return -1;
    }
    // A figure the index holds is read in; one it lacks, or whose file cannot be read, gets
    // the placeholder.
    if (cdr_DrawFigure(r, name, clone) == 1) {
        cdr_ClearPrimitives(r);
        cdr_Free(clone);
        return 0;
    }
    const int32_t P[2] = {cdr_Work(r, cdr_X(clone, 0)), cdr_Work(r, cdr_Y(clone, 0))};
    const double S = r->s.scale, size13 = cdr_AnnotationSize(r, 13);
    if (EEL_OBJECT* e = cdr_Scratch(r, EEL_TYPE_TEXT)) {
        EEL_TEXT& t = e->u.text;
        const char* s = name->block ? static_cast<const char*>(name->block) : "";
        // The length is bounded by the stored count, so a name without a terminating zero is not
        // read past it.
        const size_t n = strnlen(s, name->count);
        t.text = static_cast<char*>(cdr_Alloc(n + 1, 1, "cdrdraw", __LINE__));
        if (t.text) memcpy(t.text, s, n);
        t.parms.colour = cdr_CurrentColour(r);
        // Font numbers above 19 fall back to 0; the change is written into the primitive.
        if (name->bytes[0] > 19) name->bytes[0] = 0;
        snprintf(t.parms.fontName, sizeof t.parms.fontName, "Cadra Font %d", int(name->bytes[0]));
        t.parms.textFlags = (t.parms.textFlags & ~0x77u) | 8u;
        t.parms.height.unit = uint32_t(r->s.hdr.unitCode);
        t.parms.height.value = name->h.precision ? name->td[3] * name->td[1] : double(name->tf[3]) * double(name->tf[1]);
        // The view's rotation is added unless the entity carries kFlagA4.
        double rot = cdr_Real(clone, 0);
        if (!(r->s.entity.flagsA & kFlagA4)) rot += cdr_ViewRotation(r);
        // Text angles are in tenths of a degree, unlike the millionths used for markers: a quarter
        // turn is 900.
        t.parms.angle = Saturate(rot * 57.29577951654374 * 10.0);
        if (name->h.precision) {
            // In double precision the text starts to the right of and below the placement by 0.825
            // of the size: size 1 and scale 1000 give 825. Single precision uses the name's own
            // position.
            const int32_t T = Saturate(size13 * 0.75 * 1.1 * S);
            t.anchor = {Saturate(double(P[0]) + T), Saturate(double(P[1]) - T)};
        } else {
            t.anchor = {cdr_Work(r, cdr_X(name, 0)), cdr_Work(r, cdr_Y(name, 0))};
        }
        if (t.text) {
            EEL_SetObjectFlags(e, EEL_SETF_VIS);
            cdr_PutElement(r, nullptr, 0);
        }
    }
    // H is half the side of the square; a size of zero falls back to the header's first settings
    // size.
    double h = size13 * 0.75;
    if (h == 0) h = 0.4 * r->s.hdr.settingsSize[0];
    const int32_t H = Saturate(S * h);
    // Taking the scratch element again frees the text, so the text had to be put before this.
    if (EEL_OBJECT* e = cdr_Scratch(r, EEL_TYPE_POLYLINE)) {
        // These points come from cdr_Alloc because ReleaseOwned frees them with cdr_Free; elements
        // passed to EEL_DestroyObject carry RMM blocks instead.
        auto* pts = static_cast<EEL_POINT*>(cdr_Alloc(8, sizeof(EEL_POINT), "cdrdraw", __LINE__));
        if (pts) {
            const int32_t xa = Saturate(double(P[0]) + H), xb = Saturate(double(P[0]) - H);
            const int32_t ya = Saturate(double(P[1]) + H), yb = Saturate(double(P[1]) - H);
            // One polyline makes the whole figure: five points close the square, the sixth draws a
            // diagonal, the seventh runs back along a side and the eighth draws the other
            // diagonal.
            const EEL_POINT v[8] = {{xa, yb}, {xb, yb}, {xb, ya}, {xa, ya}, {xa, yb}, {xb, ya}, {xb, yb}, {xa, ya}};
            memcpy(pts, v, sizeof v);
            e->u.polyline.points = pts;
            e->u.polyline.pointCount = 8;
            e->u.polyline.line.colour = cdr_CurrentColour(r);
            EEL_SetObjectFlags(e, EEL_SETF_VIS);
            cdr_PutElement(r, nullptr, 0);
        }
    }
    cdr_ClearPrimitives(r);
    cdr_Free(clone);
    return 0;
}

}  // namespace

// ---- symbol instances ----

namespace cdrdraw_ {

int32_t SymbolView(int32_t version, int32_t kind, int32_t b) {
    const bool v8 = version == 8;
    switch (kind) {
    // For b = 5, kind 0 gives 69 in version 8 and 205 otherwise, kind 1 gives 5, and kind 2 gives
    // 205 or 1205. An unknown kind gives 0, which the caller takes as no view.
    case 0: return b + (v8 ? 64 : 200);
    case 1: return b;
    case 2: return b + (v8 ? 200 : 1200);
    default: return 0;
    }
}

}  // namespace cdrdraw_

void cdr_SetPlacementTransform(CdrReader* r, const CdrState& saved, const CdrPrimitive* p) {
    // The base is the saved view, since the reader's own may have changed once the symbol's view
    // was located.
    cdr_SetFigureTransform(r, saved.view, p, 1.0);
}

// A reference's transform is made in one form; the view readers of either precision take it.
void cdr_SetReferenceTransform(CdrReader* r) {
    CdrViewTransform& v = r->s.view;
    // isDouble names the form that is valid; the other is overwritten from it.
    if (v.isDouble) {
        for (int k = 0; k < 6; ++k) v.mf[k] = float(v.md[k]);
        v.rotAf = float(v.rotationA), v.rotBf = float(v.rotationB), v.scalef = float(v.scaled), v.placeScalef = float(v.placeScale);
    } else {
        for (int k = 0; k < 6; ++k) v.md[k] = double(v.mf[k]);
        v.rotationA = v.rotAf, v.rotationB = v.rotBf, v.scaled = v.scalef, v.placeScale = v.placeScalef;
    }
}

void cdr_SetFigureTransform(CdrReader* r, const CdrViewTransform& base, const CdrPrimitive* p, double figureScale) {
    CdrViewTransform v{};
    // Zeroing alone would give a degenerate transform, so mirrors, placement scale and the matrix
    // diagonal are set to 1. Entries 2 and 5 hold the shift.
    v.mirror[0] = v.mirror[1] = 1.0;
    v.placeScale = 1.0;
    v.placeScalef = 1.0f;
    v.isDouble = p->h.precision ? 1 : 0;
    const double x = cdr_X(p, 0), y = cdr_Y(p, 0);
    const double rot = p->h.type == 9 ? cdr_Real(p, 0) : 0.0, scale = (p->h.type == 9 ? cdr_Real(p, 1) : 1.0) * figureScale;
    if (v.isDouble) {
        v.md[0] = v.md[4] = 1.0;
        v.md[2] = x, v.md[5] = y;
        v.rotationA = v.rotationB = rot;
        v.scaled = scale;
    } else {
        v.mf[0] = v.mf[4] = 1.0f;
        v.mf[2] = float(x), v.mf[5] = float(y);
        v.rotAf = v.rotBf = float(rot);
        v.scalef = float(scale);
    }
    cdr_ComposeNestedTransform(&v, &base);
    // The result is built in a local and stored last, so base may refer to the reader's own view.
    r->s.view = v;
}

int32_t cdr_DrawSymbolInstance(CdrReader* r) {
    using namespace cdrdraw_;
    const uint16_t types[] = {9, 10, 0};
    CdrPrimitive* found = cdr_FindLastOfTypes(r->list.head, types);
    if (!found) return 0;
    // A symbol inside itself, or symbols nested too deep, end with what was drawn.
    if (r->depth >= kCdrMaxDepth) return 0;
    // A copy, so the placement and view number do not depend on the list, which is swapped below.
    const CdrPrimitive p = *found;
    const int32_t b = r->s.hdr.version == 8 ? p.bytes[1] : p.w[0];
    const int32_t index = SymbolView(r->s.hdr.version, p.bytes[0], b);
    if (index == 0) return 0;
    CdrState* saved = static_cast<CdrState*>(cdr_Alloc(1, sizeof(CdrState), "cdrdraw", __LINE__));
    if (!saved) return -1;
    cdr_SaveReaderState(r, saved);
    int32_t rc = cdr_LocateView(r, index);
    if (rc == 0) {
        // The transform is set after the view is located and before its records are read, so they
        // are drawn at the instance's place.
        cdr_SetPlacementTransform(r, *saved, &p);
        rc = cdr_FindLastRecord(r);
    }
    if (rc == 0) {
        // The instance's own primitives stay with it; the symbol's records make their own.
        const CdrPrimitiveList outer = r->list;
        // The symbol starts with an empty list but keeps the entity field; the outer list is put
        // back after the state is restored.
        r->list = CdrPrimitiveList{};
        r->list.entity = outer.entity;
        const int32_t symbolFlag = saved->symbolFlag;
        r->s.symbolFlag = 1;
        ++r->depth;
        cdr_ReadViewRecords(r, 0);
        --r->depth;
        // The construction level reached inside the symbol is meant to outlast the restore, so it
        // is taken out first and written back afterwards.
        const int32_t construction = r->s.constructionLevel;
        cdr_RestoreReaderState(r, saved);
        r->s.constructionLevel = construction;
        r->s.symbolFlag = symbolFlag;
        r->list = outer;
    } else {
        cdr_RestoreReaderState(r, saved);
    }
    cdr_Free(saved);
    // Positive codes from locating the view or its last record count as nothing to draw; only
    // negative ones reach the caller.
    return rc < 0 ? rc : 0;
}

// ---- the slots ----

void cdr_FillDrawSlots(CdrHandlerTable* t, int32_t version) {
    using namespace cdrdraw_;
    auto entity = [&](uint16_t type, CdrReadFn fn) {
        const int32_t i = cdr_EntitySlot(type);
        // Types for which cdr_EntitySlot has no slot are skipped without notice.
        if (i >= 0) t->slot[kSlotEntityDraw + i].read = fn;
    };
    for (uint16_t type : {1, 2, 3, 7, 8, 11, 16, 17, 20, 22, 23, 24, 30, 32, 33, 34, 35, 36, 37, 39, 66, 104})
        entity(type, cdr_DrawEntityPrimitives);
    entity(5, cdr_DrawTextEntity);
    entity(12, cdr_DrawOffsetCurveEntity);
    entity(38, cdr_DrawOffsetCurvesEntity);
    entity(18, cdr_DrawSymbolEntity);
    entity(19, cdr_DrawSymbolInstance);
    entity(26, cdr_DrawCrossMarkerEntity);
    entity(27, cdr_DrawArrowMarkerEntity);
    entity(28, cdr_DrawFigureEntity);
    entity(29, cdr_DrawTriangleMarkerEntity);
    entity(103, cdr_DrawEntityUpToProperty);
    if (version == 8) entity(50, Width50);
    t->slot[kSlotLineWidth].read = Width2;
    t->slot[kSlotLineWidth + 1].read = Width3;
    // The order here is 2, 3, 7, 11, 8: the ellipse comes before the polyline, so the offsets do
    // not follow the type numbers.
    t->slot[kSlotLineWidth + 2].read = Width7;
    t->slot[kSlotLineWidth + 3].read = Width11;
    t->slot[kSlotLineWidth + 4].read = Width8;
    // This replaces the general handler that the loop above gave type 1, so it must stay after
    // that loop.
    entity(1, PointEntity);
    // A declaration inside a function names a member of the enclosing namespace, here the global
    // one, so the three functions must be defined outside cdrdraw_ and cdrarrow_.
    void cdr_FillPrimitiveDrawSlots(CdrHandlerTable * t);
    void cdr_FillArrowSlots(CdrHandlerTable * t);
    void cdr_FillPropertyDrawSlot(CdrHandlerTable * t);
    cdr_FillPropertyDrawSlot(t);
    cdr_FillPrimitiveDrawSlots(t);
    cdr_FillArrowSlots(t);
}
