// Arrowheads at the ends of lines, arcs, polylines and sampled curves: the end segments that
// aim them, the end marks of lines, and the shapes by arrow style.
#include "cdr.h"

#include "vx/rmm.h"

#include <cmath>
#include <cstring>

namespace cdrarrow_ {}
namespace cdrarrow_ {

// LineArrows, ArcArrows, PolylineArrows and cdr_DrawPointArrows reduce a curve to a tip T and a
// second point R for either end and pass them to Ends, which skips style 0 and otherwise leads to
// cdr_DrawArrowhead. That function picks the style through p->endMarker, so the marker has to be
// set before the call. The shapes take a direction from R, not a length, and stay in doubles until
// Work scales and saturates their points. An element that cannot be allocated is dropped without
// an error.
EEL_POINT Work(const CdrReader* r, double x, double y) { return EEL_POINT{cdr_Work(r, x), cdr_Work(r, y)}; }

// Each shape is an element of its own, put and freed at once: the scratch element may be
// collecting an island's boundaries.
void PutOwn(CdrReader* r, EEL_OBJECT* e) {
    EEL_SetObjectFlags(e, EEL_SETF_VIS);
    cdr_PutElement(r, e, 1);
    EEL_DestroyObject(e);
}

// A negative style keeps the element's default line style and width, as the extensions and slashes
// do; 0 or more sets both, with the reader's default width because no primitive is passed.
void Line(CdrReader* r, EEL_POINT a, EEL_POINT b, int32_t style) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    if (!e) return;
    e->u.line.start = a;
    e->u.line.end = b;
    e->u.line.line.colour = cdr_CurrentColour(r);
    if (style >= 0) {
        e->u.line.line.lineStyle = uint32_t(style);
        cdr_WidthRecord(r, nullptr, &e->u.line.line.width, nullptr);
    }
    PutOwn(r, e);
}

// The fill of the closed shapes by the entity's flags B0 to B2.
void Fill(CdrReader* r, uint32_t* fillWord, uint32_t* fillColour, uint32_t* outline, bool arrowhead) {
    // F is 0 to 7: 0 and 1 leave the fill bits clear, 2 fills with colour 0, and 3 to 7 fill with
    // the current colour. Only an arrowhead with F = 0 gets outline bits 0; the other combinations
    // get 1.
    const int32_t F = r->s.entity.flagsB & 7;
    *fillWord &= ~0xFu;
    *fillColour = 0;
    if (outline) *outline = (*outline & ~3u) | (arrowhead && F == 0 ? 0u : 1u);
    if (F >= 2) *fillWord |= 1u;
    if (F >= 3) *fillColour = cdr_CurrentColour(r);
}

void Polygon(CdrReader* r, const EEL_POINT* v, uint32_t n, bool arrowhead) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return;
    auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(n, sizeof(EEL_POINT), "cdrarrow", __LINE__));
    if (!pts) {
        EEL_FreeObject(e);
        return;
    }
    memcpy(pts, v, n * sizeof(EEL_POINT));
    EEL_POLYGON& g = e->u.polygon;
    g.points = static_cast<EEL_POINT*>(RMM_ChownName(pts, "cdrarrow", __LINE__));
    g.pointCount = n;
    g.area.lineColour = cdr_CurrentColour(r);
    Fill(r, &g.area.areaFlags, &g.area.fillColour, &g.curveFlags, arrowhead);
    PutOwn(r, e);
}

void Arrowhead(CdrReader* r, const double T[2], const double R[2], double halfDegrees, int32_t kind) {
    // L is the length of the two sides, not the depth along the line: T (0,0), R (5,0), L = 1 and
    // 11.25 degrees give corners (0.981, -0.195) and (0.981, 0.195).
    const double L = cdr_AnnotationSize(r, kind), th = halfDegrees * 0.01745329251888889;
    const double phi = std::atan2(R[1] - T[1], R[0] - T[0]);
    const EEL_POINT v[3] = {Work(r, T[0] + L * std::cos(phi - th), T[1] + L * std::sin(phi - th)), Work(r, T[0], T[1]),
                            Work(r, T[0] + L * std::cos(phi + th), T[1] + L * std::sin(phi + th))};
    Polygon(r, v, 3, true);
}

void Dot(CdrReader* r, const double T[2], const double R[2], bool extension) {
    const double D = cdr_AnnotationSize(r, 2);
    // The extension runs from the centre to 3D beyond T, away from R; as the dot has radius D, two
    // radii of it show outside.
    if (extension) {
        const double a = std::atan2(T[1] - R[1], T[0] - R[0]);
        Line(r, Work(r, T[0], T[1]), Work(r, T[0] + 3 * D * std::cos(a), T[1] + 3 * D * std::sin(a)), -1);
    }
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    if (!e) return;
    EEL_ELLIPSE& g = e->u.ellipse;
    g.centre = Work(r, T[0], T[1]);
    g.corner = Work(r, T[0] + D, T[1] + D);
    g.startAngle = 0;
    g.endAngle = 360000000;
    g.area.lineColour = cdr_CurrentColour(r);
    Fill(r, &g.area.areaFlags, &g.area.fillColour, nullptr, false);
    PutOwn(r, e);
}

void ReversedTriangle(CdrReader* r, const double T[2], const double R[2]) {
    const double A = cdr_AnnotationSize(r, 7), phi = std::atan2(R[1] - T[1], R[0] - T[0]);
    // Base across the line at T, apex A sin 60 towards R: the triangle pointing along -x,
    // turned by phi - pi.
    const double t = phi - 3.1415926534, c = std::cos(t), s = std::sin(t), h = A * std::sin(1.0471975511333333);
    // For R to the right of T, phi is 0 and the turn is -pi, so the apex (-h, 0) lands at T + (h,
    // 0), with h about 0.866 A.
    const double v[3][2] = {{0, A / 2}, {0, -A / 2}, {-h, 0}};
    EEL_POINT w[3];
    for (int i = 0; i < 3; ++i) w[i] = Work(r, T[0] + v[i][0] * c - v[i][1] * s, T[1] + v[i][0] * s + v[i][1] * c);
    Polygon(r, w, 3, false);
}

void Box(CdrReader* r, const double T[2]) {
    const double H = cdr_AnnotationSize(r, 13);
    const EEL_POINT v[4] = {Work(r, T[0] + H, T[1] + H), Work(r, T[0] + H, T[1] - H), Work(r, T[0] - H, T[1] - H),
                            Work(r, T[0] - H, T[1] + H)};
    Polygon(r, v, 4, false);
}

void Slash(CdrReader* r, const double T[2], const double R[2], bool extension) {
    const double H = cdr_AnnotationSize(r, 14);
    const double a = std::atan2(T[1] - R[1], T[0] - R[0]);
    const EEL_POINT t = Work(r, T[0], T[1]);
    if (extension) Line(r, t, Work(r, T[0] + H * std::cos(a), T[1] + H * std::sin(a)), -1);
    // One stroke of length 2H through T, at 45 degrees to the line.
    const double b = a + 0.78539816335;
    Line(r, t, Work(r, T[0] + H * std::cos(b), T[1] + H * std::sin(b)), -1);
    Line(r, t, Work(r, T[0] - H * std::cos(b), T[1] - H * std::sin(b)), -1);
}

void EndMark(CdrReader* r, CdrPrimitive* p, const double T[2], const double R[2]) {
    const double d = r->s.hdr.endMarkSize * r->s.hdr.unitFactor;
    // Adding pi aims away from R: T (10,0), R (0,0) and d = 2 give far (12,0). Since far then
    // serves as R for the head, the head opens outside the line.
    const double a = std::atan2(R[1] - T[1], R[0] - T[0]) + 3.1415926534;
    const double far[2] = {T[0] + d * std::cos(a), T[1] + d * std::sin(a)};
    Line(r, Work(r, T[0], T[1]), Work(r, far[0], far[1]), cdr_LineStyle(r, p->h.attr[0]));
    cdr_DrawArrowhead(r, p, T, far);
}

void Ends(CdrReader* r, CdrPrimitive* p, const double s0[2], const double s1[2], const double e0[2], const double e1[2],
          bool line) {
    for (int end = 1; end <= 2; ++end) {
        const int32_t style = end == 1 ? p->h.attr[2] : p->h.attr[3];
        if (style == 0) continue;
        p->endMarker = uint8_t(end);
        const double* T = end == 1 ? s0 : e0;
        const double* R = end == 1 ? s1 : e1;
        // Styles 3, 9, 10 and 12 move outside only on lines; on arcs, polylines and curves they
        // draw the same heads as 1, 4, 5 and 11.
        if (line && (style == 3 || style == 9 || style == 10 || style == 12)) EndMark(r, p, T, R);
        else cdr_DrawArrowhead(r, p, T, R);
    }
}

int32_t LineArrows(CdrReader* r, CdrPrimitive* p) {
    const double a[2] = {cdr_X(p, 0), cdr_Y(p, 0)}, b[2] = {cdr_X(p, 1), cdr_Y(p, 1)};
    Ends(r, p, a, b, b, a, true);
    return 0;
}

int32_t ArcArrows(CdrReader* r, CdrPrimitive* p) {
    const double cx = cdr_X(p, 0), cy = cdr_Y(p, 0), rad = cdr_Real(p, 0), a1 = cdr_Real(p, 1), a2 = cdr_Real(p, 2);
    auto at = [&](double a, double out[2]) { out[0] = cx + rad * std::cos(a), out[1] = cy + rad * std::sin(a); };
    double s0[2], s1[2], e0[2], e1[2];
    at(a1, s0);
    // The second points lie on the arc, 10 degrees past the start and 5 before the end, so a head
    // follows the chord there. A shorter arc still yields a direction, which is all that is taken
    // from them.
    at(a1 + 0.17453292518888888, s1);
    at(a2, e0);
    at(a2 - 0.08726646259444444, e1);
    Ends(r, p, s0, s1, e0, e1, false);
    return 0;
}

int32_t PolylineArrows(CdrReader* r, CdrPrimitive* p) {
    const uint32_t n = p->count;
    if (!p->block || n < 2) return 0;
    double v[4][2];
    const uint32_t idx[4] = {0, 1, n - 1, n - 2};
    for (int k = 0; k < 4; ++k) {
        if (p->h.precision) v[k][0] = static_cast<double*>(p->block)[2 * idx[k]], v[k][1] = static_cast<double*>(p->block)[2 * idx[k] + 1];
        else v[k][0] = static_cast<float*>(p->block)[2 * idx[k]], v[k][1] = static_cast<float*>(p->block)[2 * idx[k] + 1];
    }
    Ends(r, p, v[0], v[1], v[2], v[3], false);
    return 0;
}

}  // namespace

void cdr_DrawArrowhead(CdrReader* r, CdrPrimitive* p, const double T[2], const double R[2]) {
    using namespace cdrarrow_;
    const int32_t style = p->endMarker == 1 ? p->h.attr[2] : p->h.attr[3];
    switch (style) {
    case 2: Dot(r, T, R, false); break;
    case 6: Dot(r, T, R, true); break;
    case 4: case 9: Arrowhead(r, T, R, 45.0, 1); break;
    case 5: case 10: Arrowhead(r, T, R, 60.0, 1); break;
    case 7: ReversedTriangle(r, T, R); break;
    case 8: Slash(r, T, R, true); break;
    case 11: case 12: Arrowhead(r, T, R, 7.5, 1); break;
    case 13: Box(r, T); break;
    case 14: Slash(r, T, R, false); break;
    case 15: Arrowhead(r, T, R, 11.25, 15); break;
    // Styles 1 and 3 end here, as does any number without a case, even 0; Ends filters out 0
    // before calling.
    default: Arrowhead(r, T, R, 11.25, 1); break;
    }
}

void cdr_DrawPrimitiveArrows(CdrReader* r, CdrPrimitive* p) {
    using namespace cdrarrow_;
    // Types 64 apart share a handler. The call goes through the table, so an empty slot draws
    // nothing, and the numbers must match those in cdr_FillArrowSlots.
    int slot = -1;
    switch (p->h.type) {
    case 2: case 66: slot = 238; break;
    case 4: case 68: slot = 240; break;
    case 8: case 72: slot = 241; break;
    default: return;
    }
    if (CdrPrimFn f = r->table->slot[slot].prim) f(r, p);
}

void cdr_DrawPointArrows(CdrReader* r, CdrPrimitive* p, const double* q, int32_t i, int32_t j) {
    using namespace cdrarrow_;
    // Both ends need two samples on their side of the curve.
    if (j - i < 3) return;
    // j is exclusive. With i = 0 and j = 5 the start is sample 0 aimed by sample 2 and the end is
    // sample 4 aimed by sample 3.
    const double s0[2] = {q[2 * i], q[2 * i + 1]}, s1[2] = {q[2 * (i + 2)], q[2 * (i + 2) + 1]};
    const double e0[2] = {q[2 * (j - 1)], q[2 * (j - 1) + 1]}, e1[2] = {q[2 * (j - 2)], q[2 * (j - 2) + 1]};
    Ends(r, p, s0, s1, e0, e1, false);
}

void cdr_FillArrowSlots(CdrHandlerTable* t) {
    using namespace cdrarrow_;
    t->slot[238].prim = LineArrows;
    t->slot[240].prim = ArcArrows;
    t->slot[241].prim = PolylineArrows;
}
