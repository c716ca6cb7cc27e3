// Proxy entity graphics: the records of a proxy entity's stream become circles, arcs and
// ellipses (through the arc converters), lines and texts, in one group per view.
#include "acd_annotations.h"
#include "acd_simple.h"
#include "acd_text.h"
#include "driver/acd_fonts.h"

#include <math.h>
#include <string.h>

namespace {

// Walks a linked list of records and rebuilds each shape from plain drawing calls.
// acd_ConvertProxy gives every record a fresh Target and switches on its type; meshes, shells and
// polylines go edge by edge to placeLine, while circles and arcs are reduced to two projected
// radii and an angle range for placeArc. That function chooses a line, circle, arc or ellipse and
// hands the curves to the regular converters under a made-up header. Colour travels in slot[0], so
// it must be set before anything is placed. Output is placed between acd_BeginElementSet and
// acd_EndElementSet.
const double kTwoPi = 6.2831853068;

struct Target {
    AcdEntityHeader* h;
    // Points at shared storage: copying a Target does not isolate the colour, and a write to
    // slot[0] affects whatever is placed next.
    int32_t* slot;
    int32_t space;
    int16_t layerIndex;
    int32_t linetype;
};

// Returns a pointer into the driver's own table, or null when the table is absent or the index is
// out of range.
AcdLayerSlot* layerAt(int32_t i) {
    AcdDriverState& s = acd::State();
    return s.layerSlots && i >= 0 && i < s.layerSlotCount ? &s.layerSlots[i] : nullptr;
}

// The caller owns the returned object and must destroy it. Colour and pen are read from the target
// at this moment, so later changes to slot[0] do not reach an existing template.
EEL_OBJECT* lineTemplate(const Target& t) {
    AcdDriverState& s = acd::State();
    EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_LINE);
    if (!e) return nullptr;
    const AcdLayerSlot* layer = layerAt(t.layerIndex);
    e->u.line.line.width.unit = 0;
    e->u.line.line.width.value = 0;
    e->u.line.line.colour = acd_ResolveColour(t.slot[0], layer, s.currentInsert, s.blockColour, s.targetLayer);
    // Replaces the low 11 flag bits with 8 and keeps the higher bits that the allocator set.
    e->u.line.line.lineFlags = (e->u.line.line.lineFlags & ~0x7FFu) | 8u;
    e->u.line.penNumber = uint16_t(acd_ResolveColourNumber(t.slot[0], layer, s.blockColour) & 0xFF);
    e->u.line.dashScale = 1.0;
    return e;
}

// Builds and destroys a template for every line, which lets edgeStyle change colour, layer and
// linetype between two edges. Without memory for the template, the line is left out.
void placeLine(const Target& t, const double* a, const double* b) {
    EEL_OBJECT* templ = lineTemplate(t);
    if (!templ) return;
    acd_PlaceLine(templ, uint16_t(t.linetype), a, b, t.space, layerAt(t.layerIndex), acd::State().currentInsert,
                  nullptr);
    EEL_DestroyObject(templ);
}

// Copies the entity header so that the converters see a complete one, then clears what belongs to
// the entity and not to the curve. The centre and angles are already worked out for a view along
// z, so elevation, thickness and a tilted extrusion must not act on them again.
AcdEntityHeader curveHeader(const Target& t, uint16_t kind) {
    AcdEntityHeader ph = *t.h;
    ph.kind = kind;
    ph.elevation = ph.thickness = 0;
    ph.extrusion[0] = ph.extrusion[1] = 0, ph.extrusion[2] = 1;
    ph.colour = t.slot[0];
    ph.linetypeIndex = uint16_t(t.linetype);
    ph.linetypeScale = 1.0;
    ph.layerIndex = t.layerIndex;
    ph.eedList = nullptr;
    return ph;
}

// Brings an angle into 0 to one full turn by whole turns: -1 becomes about 5.283 and 7 about
// 0.717. Exactly one turn stays as it is, because the second test is strict; placeArc relies on
// that to recognise a full circle from 0 to kTwoPi. The guard bounds the number of steps.
double wrap(double v) {
    int guard = 0;
    while (v < 0 && guard++ < 64) v += kTwoPi;
    while (v > kTwoPi && guard++ < 128) v -= kTwoPi;
    return v;
}

// An arc of radii r1 (along the rotation) and r2 from s to e, as the view sees it.
void placeArc(const Target& t, const double* c, double r1, double r2, double s, double e, double a) {
    // The finite tests are needed beside the magnitude tests, since a NaN compares false with any
    // limit.
    if (fabs(s) > 1000000 || fabs(e) > 1000000 || !isfinite(s) || !isfinite(e) || !isfinite(a)) return;
    a = wrap(a), s = wrap(s), e = wrap(e);
    const bool full = fabs((e - s) - kTwoPi) < 1e-9 || (s == 0 && fabs(e - kTwoPi) < 1e-9);
    // The curve is seen edge-on and collapses to a line along the r2 axis. A point at angle v lies
    // r2 * sin(v) from the centre, so only the largest and smallest sine in the range matter. With
    // r2 = 5 and a range from 0 to half a turn, the line runs from 5 to about 0.
    if (r1 < 1e-9) {
        if (e <= s) e += kTwoPi;
        // After the added turn e can exceed kTwoPi, so each peak is tested at its own angle and
        // one turn later. A range from 5 to 1 becomes 5 to 7.283 and holds no peak, so its end
        // points decide both limits.
        auto passes = [&](double angle) { return s <= angle && angle <= e; };
        const double top = passes(1.5707963267) || passes(7.8539816335) ? r2 : fmax(r2 * sin(s), r2 * sin(e));
        const double bottom = passes(4.7123889801) || passes(10.9955742869) ? -r2 : fmin(r2 * sin(s), r2 * sin(e));
        const double p[3] = {c[0] - sin(a) * top, c[1] + cos(a) * top, c[2]};
        const double q[3] = {c[0] - sin(a) * bottom, c[1] + cos(a) * bottom, c[2]};
        placeLine(t, p, q);
        return;
    }
    AcdDriverState& st = acd::State();
    // The version code selects the kind number for circles and arcs: 18 and 17 from code 5 on, 3
    // and 8 below it.
    const bool r13 = st.fileInfo && st.fileInfo->versionCode >= 5;
    // Equal radii mean that the curve faces the view. The tolerance grows with r2 once r2 exceeds
    // 1.
    if (fabs(r1 - r2) < 1e-12 * fmax(1.0, r2)) {
        if (full) {
            AcdEntityHeader ph = curveHeader(t, r13 ? 18 : 3);
            AcdCircleBody b{{c[0], c[1], c[2]}, r2};
            acd_ConvertCircle(&ph, &b, t.slot, t.space);
        } else {
            AcdEntityHeader ph = curveHeader(t, r13 ? 17 : 8);
            // The range so far is measured from the rotation axis; adding a turns it into angles
            // from the x axis. With a = 6, a start of 1 becomes 7 and wraps to about 0.717.
            AcdArcBody b{{c[0], c[1], c[2]}, r2, wrap(s + a), wrap(e + a)};
            acd_ConvertArc(&ph, &b, t.slot, t.space);
        }
        return;
    }
    // Major axis r2 across the rotation; a parameter is the angle from the r1 axis less a quarter turn.
    AcdEntityHeader ph = curveHeader(t, 35);
    AcdEllipseBody b{};
    b.centre[0] = c[0], b.centre[1] = c[1], b.centre[2] = c[2];
    b.majorAxis[0] = -sin(a) * r2, b.majorAxis[1] = cos(a) * r2;
    b.ratio = r1 / r2;
    // Both parameters lose the same quarter turn, and the end is first lifted past the start. For
    // s = 6 and e = 1 they are about 4.429 and 5.712.
    b.startParam = full ? 0 : s - 1.5707963267948966;
    b.endParam = full ? 6.283185307179586 : (e > s ? e : e + kTwoPi) - 1.5707963267948966;
    acd_ConvertEllipse(&ph, &b, t.slot, t.space);
}

// Tilting a circle shortens it along the direction in which its normal leans, by the z part of the
// unit normal. A normal of (0, 3, 4) and a radius of 10 give radii 8 and 10 with a at a quarter
// turn. The normal is normalised in place, so callers pass a copy they can spare.
void circle(const Target& t, const double* centre, double r, double* n) {
    const double a = atan2(n[1], n[0]);
    acd_NormalizeVector(n);
    placeArc(t, centre, fabs(n[2]) * r, r, 0, kTwoPi, a);
}

// Centre of the circle through three points: the rows n, q - p, w - p.
bool centreOf(const double* p, const double* q, const double* w, double* n, double* c) {
    double u[3], v[3];
    acd_SubtractVector(q, p, u);
    acd_SubtractVector(w, p, v);
    acd_CrossProduct(u, v, n);
    const double m[3][3] = {{n[0], n[1], n[2]}, {u[0], u[1], u[2]}, {v[0], v[1], v[2]}};
    double inv[3][3];
    if (acd_Invert3x3(m, inv) != 0) return false;
    const double rhs[3] = {acd_DotProduct(n, p), (acd_DotProduct(q, q) - acd_DotProduct(p, p)) / 2,
                           (acd_DotProduct(w, w) - acd_DotProduct(p, p)) / 2};
    for (int i = 0; i < 3; ++i) c[i] = inv[i][0] * rhs[0] + inv[i][1] * rhs[1] + inv[i][2] * rhs[2];
    return isfinite(c[0]) && isfinite(c[1]) && isfinite(c[2]);
}

// Finds the start angle of the arc within its own circle from the start direction, then adds the
// sweep. The angles handed on are relative to a, the direction in which the normal leans.
void arc(const Target& t, const AcdProxyRecord& r) {
    double n[3] = {r.u.arc.normal[0], r.u.arc.normal[1], r.u.arc.normal[2]};
    double v[3] = {r.u.arc.start[0], r.u.arc.start[1], r.u.arc.start[2]};
    double a = atan2(n[1], n[0]);
    if (a < 0) a += kTwoPi;
    // A normal along z leans nowhere, so a fixed axis is chosen: half a turn when it points up, 0
    // when it points down. The start direction is measured from the same axis, so the choice
    // cancels out for the placed arc.
    if (n[0] == 0 && n[1] == 0) a = n[2] > 0 ? 3.1415926534 : 0;
    acd_NormalizeVector(n);
    acd_NormalizeVector(v);
    // Turns the start direction by -a, so that x lies along the shortened axis and y across it.
    const double x = cos(-a) * v[0] - sin(-a) * v[1];
    double y = sin(-a) * v[0] + cos(-a) * v[1];
    // Rounding can lift a unit component just above 1, where asin below would return NaN.
    if (y > 1.0) y = 1.0;
    double b;
    // Undoes the shortening: a point at angle v has x = |n[2]| * cos(v) and y = sin(v). For |n[2]|
    // = 0.8 and 45 degrees, both arguments are about 0.566, which gives 45 degrees back.
    if (fabs(x) >= 1e-9) b = atan2(fabs(n[2]) * y, x);
    else if (fabs(y) >= 1e-9) {
        // With x near zero only the sine is left, and it fits two angles, b and half a turn minus
        // b. The sign of the start direction's z part picks one.
        b = asin(y);
        if (v[2] > 0) b = 3.1415926534 - b;
    } else {
        b = v[2] > 0 ? 3.1415926534 : 0;
    }
    double s = a + b;
    if (s < 0) s += kTwoPi;
    const double e = s + r.u.arc.sweep;
    placeArc(t, r.u.arc.centre, fabs(n[2]) * r.u.arc.radius, r.u.arc.radius, s - a, e - a, a);
}

// Takes an arc through three points, whichever way round they run. The first centreOf call stops
// on points that have no circle; n and c are then computed again with the normal reversed, and
// those values are used.
void arc3(const Target& t, const AcdProxyRecord& r) {
    const double* p1 = r.u.arc3.points[0];
    const double* p2 = r.u.arc3.points[1];
    const double* p3 = r.u.arc3.points[2];
    double n[3], c[3];
    if (!centreOf(p2, p3, p1, n, c)) return;
    // The rows n, p3 - p2, p1 - p2 with n = (p1 - p2) x (p3 - p2).
    double u[3], w[3];
    acd_SubtractVector(p1, p2, u);
    acd_SubtractVector(p3, p2, w);
    acd_CrossProduct(u, w, n);
    const double m[3][3] = {{n[0], n[1], n[2]}, {w[0], w[1], w[2]}, {u[0], u[1], u[2]}};
    double inv[3][3];
    if (acd_Invert3x3(m, inv) != 0) return;
    const double rhs[3] = {acd_DotProduct(n, p1), (acd_DotProduct(p3, p3) - acd_DotProduct(p2, p2)) / 2,
                           (acd_DotProduct(p1, p1) - acd_DotProduct(p2, p2)) / 2};
    for (int i = 0; i < 3; ++i) c[i] = inv[i][0] * rhs[0] + inv[i][1] * rhs[1] + inv[i][2] * rhs[2];
    double d[3];
    acd_SubtractVector(p1, c, d);
    // Measured in space, not in the view; the shortening is applied once, in the placeArc call.
    const double radius = sqrt(acd_DotProduct(d, d));
    double a = atan2(n[1], n[0]);
    if (a < 0) a += kTwoPi;
    double alpha = atan2(p1[1] - c[1], p1[0] - c[0]);
    if (alpha < 0) alpha += kTwoPi;
    // Angles of the second and third points in the xy plane, counted from the first point and
    // brought to at least 0 by the loops below.
    double r2 = atan2(p2[1] - c[1], p2[0] - c[0]) - alpha, r3 = atan2(p3[1] - c[1], p3[0] - c[0]) - alpha;
    while (r2 < 0) r2 += kTwoPi;
    while (r3 < 0) r3 += kTwoPi;
    double from = alpha, to = alpha + r3;
    // If the second point does not come before the third counterclockwise, the arc runs the other
    // way and its ends are swapped. With points at 0, 90 and 180 degrees it goes from 0 to 180;
    // with the second at 270 it goes from 180 to 0.
    if (!(r2 < r3)) from = alpha + r3, to = alpha;
    acd_NormalizeVector(n);
    placeArc(t, c, fabs(n[2]) * radius, radius, from - a, to - a, a);
}

// Overwrites the target for this edge. A null colour or layer array leaves the record's value in
// place, and the linetype falls back to the record's own. Arrays that are given must reach index
// e.
void edgeStyle(Target& t, const int32_t* colours, const int32_t* layers, const int32_t* linetypes, int32_t e,
               int32_t recordLinetype) {
    if (colours) t.slot[0] = colours[e];
    if (layers) t.layerIndex = int16_t(layers[e]);
    t.linetype = linetypes ? linetypes[e] : recordLinetype;
}

void text(Target& t, const AcdProxyRecord& r, int32_t* failed) {
    AcdDriverState& s = acd::State();
    const bool styled = r.type == 11;
    const char* value = styled ? r.u.styled.text : r.u.text.text;
    if (!value || !value[0]) return;
    const double* pos = styled ? r.u.styled.position : r.u.text.position;
    const double* dir = styled ? r.u.styled.direction : r.u.text.direction;
    const double height = styled ? r.u.styled.height : r.u.text.height;
    const double widthFactor = styled ? r.u.styled.widthFactor : r.u.text.widthFactor;
    const double oblique = styled ? r.u.styled.oblique : r.u.text.oblique;
    EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_TEXT);
    if (!e) return;
    // Must outlive block, which may point into it.
    EEL_TextParms resolved;
    const EEL_TextParms* block = acd_ResolveStyleFont(0, &resolved);
    // Saved first because the structure copy below overwrites the flags. The low ten bits are then
    // set anew, and the rest keep the values of the allocated object.
    const uint32_t flags = e->u.text.parms.textFlags;
    e->u.text.parms = *block;
    EEL_TextParms& q = e->u.text.parms;
    q.textFlags = (flags & ~0x3FFu) | (styled ? 8u : 24u);
    if (styled && r.u.styled.fontName && r.u.styled.fontName[0])
        snprintf(q.fontName, sizeof q.fontName, "%s", r.u.styled.fontName);
    const AcdLayerSlot* layer = layerAt(t.layerIndex);
    q.colour = acd_ResolveColour(t.slot[0], layer, s.currentInsert, s.blockColour, s.targetLayer);
    q.penNumber = uint16_t(acd_ResolveColourNumber(t.slot[0], layer, s.blockColour) & 0xFF);
    q.dashScale = 1.0;
    // The length is capped, so the value need not be terminated within ACD_PROXY_TEXT bytes; the
    // copy gets its own terminator.
    const size_t n = strnlen(value, ACD_PROXY_TEXT);
    e->u.text.text = static_cast<char*>(RMM_Alloc(n + 1, 1));
    if (!e->u.text.text) {
        EEL_DestroyObject(e);
        return;
    }
    memcpy(e->u.text.text, value, n);
    e->u.text.text[n] = 0;
    const double rotation = atan2(dir[1], dir[0]);
    // Stands in for a zero height, by which the width formula would otherwise divide.
    const double blockHeight = block->height.value != 0 ? block->height.value : 20.0;
    double natural = block->width.value;
    // Measures through q, so the font name has to be in place by now.
    acd_NaturalFontWidth(&q, &natural);
    // Scales the natural width to the wanted height: height 10, block height 20, natural width 8
    // and factor 1.5 give 6.
    const double width = height / blockHeight * natural * widthFactor;
    double normal[3] = {0, 0, 1};
    // Unstyled text and styled text with raw equal to 0 go out as one plain text. Other styled
    // text goes through acd_EmitMText in a set of its own, nested in the one acd_ConvertProxy
    // opened.
    if (!styled || r.u.styled.raw == 0) {
        acd_EmitText(e, normal, pos[0], pos[1], pos[2], width, height, rotation, oblique, 0, t.space, layer,
                     s.currentInsert, nullptr, nullptr);
    } else {
        AcdElementSet* set = acd_BeginElementSet(&s);
        if (!set) {
            *failed = 1;
        } else {
            // acd_EmitMText is not passed the oblique angle as acd_EmitText is, so it has to
            // travel in the text parameters.
            q.slant = -int32_t(acd_RadiansToTenths(oblique));
            acd_EmitMText(&q, acd::TargetMap(), 1.7976931348623157e308, q.charset, e->u.text.text, int32_t(n), pos[0],
                          pos[1], width, height, rotation, 0, 1.0, 1.0, 1.0, t.space, layer, s.currentInsert);
            acd_EndElementSet(set, nullptr, &s);
            acd_FreeRecordBuffer(set);
        }
    }
    EEL_DestroyObject(e);
}

} // namespace

extern "C" {

void acd_SubtractVector(const double* a, const double* b, double* out) {
    for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

// The result is built in a local array first, so out may be the same array as a or b.
void acd_CrossProduct(const double* a, const double* b, double* out) {
    const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    memcpy(out, r, sizeof r);
}

double acd_DotProduct(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The four elements outside the given row and column are collected in row order, so v holds a 2x2
// matrix.
double acd_Minor3x3(const double m[3][3], int32_t row, int32_t column) {
    double v[4];
    int k = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != row && j != column) v[k++] = m[i][j];
    return v[0] * v[3] - v[1] * v[2];
}

double acd_Determinant3x3(const double m[3][3]) {
    return m[0][0] * acd_Minor3x3(m, 0, 0) - m[0][1] * acd_Minor3x3(m, 0, 1) + m[0][2] * acd_Minor3x3(m, 0, 2);
}

// Divides the signed minors by the determinant. A determinant of exactly 0 returns -1 and leaves
// out untouched; there is no tolerance, which is why centreOf also checks that its result is
// finite. The local array lets out and m be the same matrix.
int32_t acd_Invert3x3(const double m[3][3], double out[3][3]) {
    const double d = acd_Determinant3x3(m);
    if (d == 0.0) return -1;
    double r[3][3];
    // The minor is taken at (j, i), not (i, j), which supplies the transpose that the inverse
    // needs.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = ((i + j) % 2 ? -1 : 1) * acd_Minor3x3(m, j, i) / d;
    memcpy(out, r, sizeof r);
    return 0;
}

// The body is the head of a record list. A missing header or body counts as nothing to do and
// returns 0. A slot passed by the caller is overwritten for each record and keeps the last colour
// on return.
int32_t acd_ConvertProxy(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourSlot, int32_t space) {
    if (!h || !body) return 0;
    AcdDriverState& s = acd::State();
    AcdElementSet* set = acd_BeginElementSet(&s);
    if (!set) return ACD_ERR_NO_MEMORY;
    int32_t scratch[2] = {h->colour, 256};
    int32_t* slot = colourSlot ? colourSlot : scratch;
    int32_t failed = 0;
    // A failure in text ends the walk, but the set is still closed and freed below.
    for (const AcdProxyRecord* r = static_cast<const AcdProxyRecord*>(body); r && !failed; r = r->next) {
        // A new target for each record keeps the layer and linetype of one record's edges from
        // leaking into the next.
        Target t{h, slot, space, 0, r->linetype};
        // A layer of -1 means the entity's layer, and a negative entity layer falls back to 0.
        t.layerIndex = int16_t(r->layer != -1 ? r->layer : (h->layerIndex >= 0 ? h->layerIndex : 0));
        // A colour of -1 takes the entity's. Entity values above 255, other than 256 and 257, are
        // shifted down by 8 bits, so 1792 becomes 7.
        if (r->colour != -1) slot[0] = r->colour;
        else slot[0] = h->colour > 255 && h->colour != 256 && h->colour != 257 ? (h->colour >> 8) : h->colour;
        switch (r->type) {
        case 2: {
            // A copy, because circle normalises the normal in place and the record is const.
            double n[3] = {r->u.circle.normal[0], r->u.circle.normal[1], r->u.circle.normal[2]};
            circle(t, r->u.circle.centre, r->u.circle.radius, n);
            break;
        }
        case 3: {
            double n[3], c[3];
            const double(*p)[3] = r->u.circle3.points;
            if (!centreOf(p[0], p[1], p[2], n, c)) break;
            double d[3];
            acd_SubtractVector(p[0], c, d);
            circle(t, c, sqrt(acd_DotProduct(d, d)), n);
            break;
        }
        case 4: arc(t, *r); break;
        case 5: arc3(t, *r); break;
        case 6: case 7: {
            const int32_t n = r->u.polyline.count;
            if (!r->u.polyline.points || n < 2) break;
            for (int32_t i = 0; i + 1 < n; ++i) placeLine(t, r->u.polyline.points[i], r->u.polyline.points[i + 1]);
            // Type 7 differs from type 6 only by this closing line from the last point to the
            // first.
            if (r->type == 7) placeLine(t, r->u.polyline.points[n - 1], r->u.polyline.points[0]);
            break;
        }
        case 8: {
            const auto& m = r->u.mesh;
            if (!m.points || m.rows <= 0 || m.columns <= 0) break;
            auto P = [&](int32_t i, int32_t j) { return m.points[size_t(i) * size_t(m.columns) + size_t(j)]; };
            // One edge number runs through both loops, first along the rows and then down the
            // columns. A mesh of 3 rows and 4 columns has row edges 0 to 8 and column edges 9 to
            // 16. Hidden edges still advance e, or the later styles would go to the wrong edges.
            int32_t e = 0;
            for (int32_t i = 0; i < m.rows; ++i)
                for (int32_t j = 0; j + 1 < m.columns; ++j, ++e) {
                    if (m.edgeVisibility && !m.edgeVisibility[e]) continue;
                    edgeStyle(t, m.edgeColours, m.edgeLayers, m.edgeLinetypes, e, r->linetype);
                    placeLine(t, P(i, j), P(i, j + 1));
                }
            for (int32_t i = 0; i + 1 < m.rows; ++i)
                for (int32_t j = 0; j < m.columns; ++j, ++e) {
                    if (m.edgeVisibility && !m.edgeVisibility[e]) continue;
                    edgeStyle(t, m.edgeColours, m.edgeLayers, m.edgeLinetypes, e, r->linetype);
                    placeLine(t, P(i, j), P(i + 1, j));
                }
            break;
        }
        case 9: {
            const auto& sh = r->u.shell;
            if (!sh.vertices || !sh.indices || !sh.faceCounts) break;
            // Numbers the edges and also walks the index list, since each index starts one edge.
            // Face counts 3 and 4 use edges 0 to 2 and 3 to 6.
            int32_t e = 0;
            // Returns null for an index outside the vertex array, and the edge is then skipped.
            auto vertex = [&](int32_t k) -> const double* {
                const int32_t i = sh.indices[k];
                return i >= 0 && i < sh.vertexCount ? sh.vertices[i] : nullptr;
            };
            for (int32_t f = 0; f < sh.faceCount; ++f) {
                const int32_t k = sh.faceCounts[f];
                const int32_t first = e;
                for (int32_t i = 0; i < k && e < sh.indexCount; ++i, ++e) {
                    // The last edge of a face returns to the face's first index: in a second face
                    // on edges 3 to 6, edge 6 joins index 6 to index 3.
                    const int32_t to = i + 1 < k ? e + 1 : first;
                    if (to >= sh.indexCount) continue;
                    if (sh.edgeVisibility && !sh.edgeVisibility[e]) continue;
                    const double* a = vertex(e);
                    const double* b = vertex(to);
                    if (!a || !b) continue;
                    edgeStyle(t, sh.edgeColours, sh.edgeLayers, sh.edgeLinetypes, e, r->linetype);
                    placeLine(t, a, b);
                }
            }
            break;
        }
        case 10: case 11: text(t, *r, &failed); break;
        default: break;
        }
    }
    acd_EndElementSet(set, nullptr, &s);
    acd_FreeRecordBuffer(set);
    return failed ? ACD_ERR_NO_MEMORY : 0;
}

} // extern "C"
