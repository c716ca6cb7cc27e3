// The converters of the simple entities (LINE, POINT, CIRCLE, ARC, ELLIPSE, TRACE, SOLID,
// 3DFACE) and the placement routines other converters share.
#include "acd_bodies.h"
#include "acd_polylines.h"
#include "acd_simple.h"
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"

#include <math.h>
#include <string.h>

namespace {

// Indexed by the entity's lineweight byte, so the order is the mapping: index 7 gives 0.25.
// acd_LineweightWidth tests against the literal 24, which has to change together with the length
// of this table.
const double kLineweights[24] = {0,   0.05, 0.09, 0.13, 0.15, 0.18, 0.2, 0.25, 0.3, 0.35, 0.4,  0.5,
                                 0.53, 0.6, 0.7,  0.8,  0.9,  1.0,  1.06, 1.2, 1.4, 1.58, 2.0, 2.11};

// Size of the context arrays that the placement loops keep on the stack, and the limit they hand
// to acd_EntityContexts.
enum { kMaxContexts = 64 };

// Yields null when there is no layer table or the entity's index lies outside it. Callers hand
// that null on to hidden and to the colour and style resolvers without a check of their own.
AcdLayerSlot* layerOf(const AcdEntityHeader* h) {
    AcdDriverState& s = acd::State();
    if (!s.layerSlots || h->layerIndex < 0 || h->layerIndex >= s.layerSlotCount) return nullptr;
    return &s.layerSlots[h->layerIndex];
}

// A layer hidden in the model context is hidden in every view; otherwise the view's own setting
// decides. The current insert goes into both questions, so the answer can differ between
// placements of one block.
bool hidden(const AcdViewContext* c, const AcdLayerSlot* layer) {
    AcdDriverState& s = acd::State();
    return acd_IsLayerHidden(s.modelContext, layer, s.currentInsert) || acd_IsLayerHidden(c, layer, s.currentInsert);
}

// Exact comparison without tolerance. For this normal the arbitrary axis matrix is the identity,
// so callers skip building and applying it.
bool plainZ(const double* n) { return n[0] == 0.0 && n[1] == 0.0 && n[2] == 1.0; }

// The colour in pair[0] wins over the header's. The converters store h->colour there first, so the
// shared placement routines draw with whatever their caller last left in the pair.
uint32_t colourOf(const int32_t* pair, const AcdEntityHeader* h, const AcdLayerSlot* layer) {
    AcdDriverState& s = acd::State();
    return acd_ResolveColour(pair ? pair[0] : h->colour, layer, s.currentInsert, s.blockColour, s.targetLayer);
}

// Reads the header's colour and not the pair, so a caller that changes pair[0] changes the drawn
// colour but leaves the pen number as it was.
uint16_t colourNumberOf(const AcdEntityHeader* h, const AcdLayerSlot* layer) {
    return uint16_t(acd_ResolveColourNumber(h->colour, layer, acd::State().blockColour));
}

uint32_t styleFor(uint16_t linetype, const AcdLayerSlot* layer, const AcdViewContext* c) {
    AcdDriverState& s = acd::State();
    return acd_ResolveLineStyle(linetype, layer, s.currentInsert, c, s.blockLinetype, s.nested, s.linetypeBase);
}

// Clip, EED wrapper, append: the common tail of every placement.
void finish(AcdViewContext* c, EEL_OBJECT* e, const AcdLayerSlot* layer, EedList* eed, bool clip) {
    AcdDriverState& s = acd::State();
    // Attribute and clip go onto the bare element, because the wrapper made below takes its place
    // in the append.
    acd_SetElementAttribute(e, layer, s.currentInsert);
    if (clip && c->clipRect) EEL_ClipMer(e, VXLPARAM(c->clipRect));
    if (eed) {
        EEL_OBJECT* wrapped = acd_AttachEed(e, eed);
        if (!wrapped) return;
        e = wrapped;
    }
    // A successful append hands the element to the target list, so callers must not touch e after
    // finish. On failure it still belongs to this function and is destroyed here.
    if (acd_AppendElement(c->targetList, e, acd::TargetMap()) != 0) EEL_DestroyObject(e);
}

// Makes an unplaced line of zero width that the caller owns. End points and line style are left to
// the caller, which either fills them in and passes the element to finish, or uses it as the
// template acd_PlaceLine copies.
EEL_OBJECT* lineTemplate(const AcdEntityHeader* h, const int32_t* pair, const AcdLayerSlot* layer) {
    EEL_OBJECT* t = EEL_AllocObject(EEL_CLASS_LINE);
    if (!t) return nullptr;
    t->u.line.line.width.unit = 0;
    t->u.line.line.width.value = 0;
    t->u.line.line.colour = colourOf(pair, h, layer);
    // Replaces the low eleven flag bits as a group and keeps the higher ones as the allocation set
    // them.
    t->u.line.line.lineFlags = (t->u.line.line.lineFlags & ~0x7FFu) | 8u;
    // Lines keep just the low byte of the number, so 256 becomes 0; the ellipse, arc and polygon
    // elements store all 16 bits.
    t->u.line.penNumber = uint16_t(colourNumberOf(h, layer) & 0xFF);
    t->u.line.dashScale = h->linetypeScale;
    return t;
}

// Counterpart of lineTemplate for circles, ellipses and arcs that look elliptical in a view.
// Centre, corner, rotation, angles and line style are still to be set by the caller.
EEL_OBJECT* ellipseElement(const AcdEntityHeader* h, const int32_t* pair, const AcdLayerSlot* layer) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_ELLIPSE);
    if (!e) return nullptr;
    e->u.ellipse.area.width.unit = 0;
    e->u.ellipse.area.width.value = 0;
    // Clears the four bits in which acd_PlacePolygon stores its fill value, so the shape is an
    // outline.
    e->u.ellipse.area.areaFlags &= ~0xFu;
    const uint32_t colour = colourOf(pair, h, layer);
    e->u.ellipse.area.lineColour = e->u.ellipse.area.fillColour = colour;
    e->u.ellipse.penNumber = colourNumberOf(h, layer);
    e->u.ellipse.dashScale = h->linetypeScale;
    return e;
}

// The angle of the context's view of the entity plane (third row of its transform).
double viewAngle(const AcdViewContext* c) {
    // Works on a copy, so normalising leaves the context's transform alone. Circles and arcs call
    // this after acd_ApplyExtrusion, since the angle must belong to the entity's plane. A row of
    // (0, 0, 1) gives atan2(0, 0), which is 0.
    double row[3] = {c->transform.m[2][0], c->transform.m[2][1], c->transform.m[2][2]};
    acd_NormalizeVector(row);
    return atan2(row[1], row[0]);
}

// Truncates towards zero and clamps to the 32-bit range, because converting an out-of-range double
// to an integer is undefined. 2.9 gives 2, -2.9 gives -2, 3e9 gives 2147483647; NaN and both
// infinities give 0.
int32_t whole(double v) {
    if (!isfinite(v)) return 0;
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return -2147483647 - 1;
    return int32_t(v);
}

// The sides of a thick circle or arc: its top edge, a bulged segment expanded into chords,
// extruded down by the thickness.
int32_t thickSides(AcdEntityHeader* h, int32_t* pair, int32_t space, const AcdPolylineVertex* in, int32_t count) {
    auto* out = static_cast<AcdPolylineVertex*>(acd_Alloc(ACD_POLYLINE_CAPACITY, sizeof(AcdPolylineVertex)));
    if (!out) return ACD_ERR_NO_MEMORY;
    const int32_t m = acd_ExpandBulges(in, count, out, ACD_POLYLINE_CAPACITY, nullptr);
    int32_t result = 0;
    // Fewer than two vertices make no edge; the result is then 0 and nothing is placed.
    if (m >= 2) {
        auto* top = static_cast<double(*)[3]>(acd_Alloc(size_t(m), sizeof(double[3])));
        if (top) {
            for (int32_t i = 0; i < m; ++i) top[i][0] = out[i].x, top[i][1] = out[i].y, top[i][2] = out[i].z;
            // Passed as open: a circle's ring already ends on its starting point, and an arc must
            // not get a chord between its ends.
            result = acd_ExtrudeOutline(top, m, h, pair, space, 0);
            acd_Free(top);
        } else {
            result = ACD_ERR_NO_MEMORY;
        }
    }
    acd_Free(out);
    return result;
}

// Angles are in millionths of a degree. The end is brought into 0 to 360000000 and the start is
// then lowered by whole turns until it is not above the end, so it may go negative: start
// 350000000 and end 10000000 become -10000000 and 10000000, a sweep of 20 degrees.
void normaliseMillionths(double* start, double* end) {
    while (*end < 0) *end += 360000000.0;
    while (*end > 360000000.0) *end -= 360000000.0;
    while (*start < 0) *start += 360000000.0;
    // Limits the lowering of the start to eight turns.
    int guard = 0;
    while (*start > *end && guard++ < 8) *start -= 360000000.0;
}

} // namespace

extern "C" {

// Width stays zero without file info, for version codes other than 7 and 8, and for an index past
// the table. With version 8, index 7 gives value 0.25 in unit 3.
void acd_LineweightWidth(uint8_t index, EEL_MEAS* width) {
    const AcdDriverState& s = acd::State();
    const uint16_t version = s.fileInfo ? s.fileInfo->versionCode : 0;
    width->unit = 0;
    width->value = 0;
    if ((version == 7 || version == 8) && index < 24) {
        width->unit = 3;
        width->value = kLineweights[index];
    }
}

// Places one copy of the template in each view that shows the layer; the template stays the
// caller's. The points are used as given, with neither extrusion nor elevation applied, so callers
// must have done both. A view that fails is skipped and the result is still 0.
int32_t acd_PlaceLine(EEL_OBJECT* templ, uint16_t linetype, const double* a, const double* b, int32_t space,
                      const AcdLayerSlot* layer, const AcdLayerSlot* insert, EedList* eed) {
    (void)insert;
    AcdViewContext* contexts[kMaxContexts];
    const int32_t n = acd_EntityContexts(space, contexts, kMaxContexts);
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        if (hidden(c, layer)) continue;
        EEL_OBJECT* e = EEL_CopyObject(templ);
        if (!e) continue;
        MPL_Point p, q;
        // Both ends must convert before either is stored; otherwise the copy is dropped for this
        // view and the other views go on.
        if (!acd_PointToWorkChecked(c, a[0], a[1], a[2], &p) || !acd_PointToWorkChecked(c, b[0], b[1], b[2], &q)) {
            EEL_DestroyObject(e);
            continue;
        }
        e->u.line.start = p;
        e->u.line.end = q;
        // A line with no length in x and y gets style 0 instead of its linetype. Z is not
        // compared, so (1, 2, 0) to (1, 2, 5) counts as such a line in every view.
        e->u.line.line.lineStyle = a[0] == b[0] && a[1] == b[1] ? 0 : styleFor(linetype, layer, c);
        finish(c, e, layer, eed, false);
    }
    return 0;
}

// Builds a fresh line from the header for each view, instead of copying a template as
// acd_PlaceLine does, and adds the elevation itself. It serves as the edge routine for extruded
// sides and for faces with hidden edges.
int32_t acd_PlaceSegment(const double* a, const double* b, int32_t count, AcdEntityHeader* h, int32_t* pair,
                         int32_t space, const AcdLayerSlot* layer, const AcdLayerSlot* insert) {
    (void)count;
    (void)insert;
    AcdDriverState& s = acd::State();
    AcdViewContext* contexts[kMaxContexts];
    const int32_t n = acd_EntityContexts(space, contexts, kMaxContexts);
    // For this kind the points are taken through the entity's extrusion; for others they go
    // through the context's transform as it stands.
    const bool ecs = h->kind == 17;
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        if (hidden(c, layer)) continue;
        EEL_OBJECT* e = lineTemplate(h, pair, layer);
        if (!e) continue;
        // The style is resolved against the model context, so the segment gets the same one in
        // every view.
        e->u.line.line.lineStyle = styleFor(h->linetypeIndex, layer, s.modelContext);
        AcdTransform scratch;
        if (ecs) acd_ApplyExtrusion(&c->transform, &scratch, h->extrusion);
        MPL_Point p, q;
        const bool ok = acd_PointToWorkChecked(c, a[0], a[1], a[2] + h->elevation, &p) &&
                        acd_PointToWorkChecked(c, b[0], b[1], b[2] + h->elevation, &q);
        // The context is shared with whatever is placed next, so its transform is put back before
        // the failure test can leave this pass of the loop.
        if (ecs) acd_RestoreTransform(&c->transform, &scratch, h->extrusion);
        if (!ok) {
            EEL_DestroyObject(e);
            continue;
        }
        e->u.line.start = p;
        e->u.line.end = q;
        finish(c, e, layer, h->eedList, true);
    }
    return 0;
}

// Places one closed area per visible view. Elevation is added here but extrusion is not, so
// callers rotate the points first. A count of zero or less places nothing, and a point that does
// not convert drops the polygon from that view alone.
int32_t acd_PlacePolygon(const double (*points)[3], int32_t count, AcdEntityHeader* h, int32_t* pair,
                         int32_t colourNumber, int32_t fill, int32_t second, int32_t space,
                         const AcdLayerSlot* layer, const AcdLayerSlot* insert) {
    (void)second;
    (void)insert;
    (void)pair;   // the caller passes the colour number to use
    AcdDriverState& s = acd::State();
    if (count <= 0) return 0;
    AcdViewContext* contexts[kMaxContexts];
    const int32_t n = acd_EntityContexts(space, contexts, kMaxContexts);
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        if (hidden(c, layer)) continue;
        EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_POLYGON);
        if (!e) continue;
        auto* pts = static_cast<EEL_POINT*>(RMM_Alloc(size_t(count) * sizeof(EEL_POINT), 1));
        if (!pts) {
            EEL_DestroyObject(e);
            continue;
        }
        bool ok = true;
        for (int32_t k = 0; k < count && ok; ++k)
            ok = acd_PointToWorkChecked(c, points[k][0], points[k][1], points[k][2] + h->elevation, &pts[k]) != 0;
        // Attached before the test of ok: from here the array belongs to the element, and the
        // failure path has just the element to destroy.
        e->u.polygon.points = pts;
        e->u.polygon.pointCount = uint32_t(count);
        if (!ok) {
            EEL_DestroyObject(e);
            continue;
        }
        EEL_POLYGON& g = e->u.polygon;
        g.area.width.unit = 0;
        g.area.width.value = 0;
        g.area.lineStyle = styleFor(h->linetypeIndex, layer, c);
        const uint32_t colour = acd_ResolveColour(colourNumber, layer, s.currentInsert, s.blockColour, s.targetLayer);
        g.area.lineColour = g.area.fillColour = colour;
        // Twelve bits are cleared but just the low four are refilled, so a fill value must lie
        // within 0 to 15.
        g.area.areaFlags = (g.area.areaFlags & ~0xFFFu) | (uint32_t(fill) & 0xFu);
        g.fillRule &= ~1u;   // the alternate-fill bit
        g.curveFlags = (g.curveFlags & ~0xEu) | 1u;
        g.penNumber = colourNumberOf(h, layer);
        g.dashScale = h->linetypeScale;
        // The bounding rectangle comes from the converted points and has to be computed before
        // finish narrows it to the clip rectangle.
        EGF_CalcPolygonMer(e, acd::TargetMap());
        finish(c, e, layer, h->eedList, true);
    }
    return 0;
}

// Draws the top outline and one vertical per vertex, down by the thickness; the bottom outline is
// not drawn here. Four closed vertices give four top edges and four verticals, three open ones
// give two and three. The caller passes points already raised, so subtracting the thickness
// returns to the base, for a negative thickness too.
int32_t acd_ExtrudeOutline(const double (*top)[3], int32_t count, AcdEntityHeader* h, int32_t* pair, int32_t space,
                           int32_t closed) {
    AcdDriverState& s = acd::State();
    const AcdLayerSlot* layer = layerOf(h);
    // The segments placed between the begin and end calls are gathered into this set. The early
    // return below comes before the header is changed, so there is nothing to put back.
    AcdElementSet* set = acd_BeginElementSet(&s);
    if (!set) return ACD_ERR_NO_MEMORY;
    auto lowered = [&](int32_t i, double* out) {
        out[0] = top[i][0], out[1] = top[i][1], out[2] = top[i][2] - h->thickness;
    };
    EedList* eed = h->eedList;
    h->eedList = nullptr;   // the sides carry the entity's data once, on their group
    double low[3];
    for (int32_t i = 0; i + 1 < count; ++i) {
        acd_PlaceSegment(top[i], top[i + 1], 2, h, pair, space, layer, s.currentInsert);
        lowered(i, low);
        acd_PlaceSegment(low, top[i], 2, h, pair, space, layer, s.currentInsert);
    }
    if (count > 0) {
        if (closed) acd_PlaceSegment(top[0], top[count - 1], 2, h, pair, space, layer, s.currentInsert);
        // The loop draws a vertical at the start of each edge, which leaves the last vertex for
        // this step. A single vertex gets its vertical here as well.
        lowered(count - 1, low);
        acd_PlaceSegment(low, top[count - 1], 2, h, pair, space, layer, s.currentInsert);
    }
    // The header is the caller's and must leave with its data list attached again.
    h->eedList = eed;
    const int32_t result = acd_EndElementSet(set, nullptr, &s);
    acd_FreeRecordBuffer(set);
    return result;
}

// Places the line itself first and then, for a thick line, its sides as a group. A missing body or
// a failed template gives 0, as if there were nothing to draw.
int32_t acd_ConvertLine(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    const auto* b = static_cast<const AcdLineBody*>(body);
    if (!b) return 0;
    // Primes the pair, since colourOf reads it before the header; the other converters here do the
    // same.
    if (pair) pair[0] = h->colour;
    const AcdLayerSlot* layer = layerOf(h);
    EEL_OBJECT* t = lineTemplate(h, pair, layer);
    if (!t) return 0;
    // Replaces the template's zero width. Among the converters in this group, LINE is the one that
    // uses the entity's lineweight.
    acd_LineweightWidth(h->lineweight, &t->u.line.line.width);
    acd_PlaceLine(t, h->linetypeIndex, b->start, b->end, space, layer, acd::State().currentInsert, h->eedList);
    int32_t result = 0;
    if (h->thickness != 0) {
        const double top[2][3] = {{b->start[0], b->start[1], b->start[2] + h->thickness},
                                  {b->end[0], b->end[1], b->end[2] + h->thickness}};
        result = acd_ExtrudeOutline(top, 2, h, pair, space, 1);
    }
    // The views received copies, so the template is still owned here.
    EEL_DestroyObject(t);
    return result;
}

// A point becomes a line whose two ends coincide, one per visible view.
int32_t acd_ConvertPoint(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    const auto* b = static_cast<const AcdPointBody*>(body);
    AcdDriverState& s = acd::State();
    if (!b) return 0;
    if (pair) pair[0] = h->colour;
    // Point mode 1 displays nothing. Every other mode gives the same dot, without a special
    // figure.
    if (s.headerVars && s.headerVars->pdMode == 1) return 0;
    const AcdLayerSlot* layer = layerOf(h);
    AcdViewContext* contexts[kMaxContexts];
    const int32_t n = acd_EntityContexts(space, contexts, kMaxContexts);
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        if (hidden(c, layer)) continue;
        EEL_OBJECT* e = lineTemplate(h, pair, layer);
        if (!e) continue;
        MPL_Point p;
        if (!acd_PointToWorkChecked(c, b->location[0], b->location[1], b->location[2] + h->elevation, &p)) {
            EEL_DestroyObject(e);
            continue;
        }
        e->u.line.start = e->u.line.end = p;
        e->u.line.line.lineStyle = 0;
        finish(c, e, layer, h->eedList, true);
    }
    return 0;
}

// A circle is stored as an ellipse element because a tilted view can give it two different radii.
// Sides for a thickness are added once, after the views.
int32_t acd_ConvertCircle(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    const auto* b = static_cast<const AcdCircleBody*>(body);
    if (!b) return 0;
    if (pair) pair[0] = h->colour;
    const AcdLayerSlot* layer = layerOf(h);
    AcdViewContext* contexts[kMaxContexts];
    const int32_t n = acd_EntityContexts(space, contexts, kMaxContexts);
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        EEL_OBJECT* e = ellipseElement(h, pair, layer);
        if (!e) continue;
        if (hidden(c, layer)) {
            EEL_DestroyObject(e);
            continue;
        }
        AcdTransform scratch;
        // Must come before the centre, the view angle and the radii are computed, as all three
        // read the context's transform. Both ways out of the loop body below this point restore
        // it.
        acd_ApplyExtrusion(&c->transform, &scratch, h->extrusion);
        MPL_Point centre;
        const bool ok = acd_PointToWorkChecked(c, b->centre[0], b->centre[1], b->centre[2] + h->elevation, &centre);
        const double theta = viewAngle(c);
        // One full turn, measured from the view angle. Radii and rotation are what is used of the
        // result; the element's angles are set to a fixed full turn below.
        double rx = b->radius, ry = b->radius, rot = theta, start = -theta, end = 6.2831853068 - theta;
        acd_TransformArc(&rx, &ry, &rot, &start, &end, c);
        if (!ok) {
            acd_RestoreTransform(&c->transform, &scratch, h->extrusion);
            EEL_DestroyObject(e);
            continue;
        }
        const int32_t irx = whole(rx), iry = whole(ry);
        e->u.ellipse.centre = centre;
        // The corner is the centre plus the two radii. The sum is made in double so that it clamps
        // instead of overflowing: 2147483000 plus 1000 gives 2147483647.
        e->u.ellipse.corner = MPL_Point{whole(double(centre.x) + irx), whole(double(centre.y) + iry)};
        // With equal radii the rotation has no visible effect, so it is stored as 0.
        e->u.ellipse.rotation = irx == iry ? 0 : whole(rot);
        e->u.ellipse.startAngle = 0;
        e->u.ellipse.endAngle = 360000000;
        e->u.ellipse.area.lineStyle = styleFor(h->linetypeIndex, layer, c);
        finish(c, e, layer, h->eedList, true);
        acd_RestoreTransform(&c->transform, &scratch, h->extrusion);
    }
    if (h->thickness != 0) {
        // Two half turns: one full-circle segment would start and end on the same point.
        AcdPolylineVertex ring[3] = {};
        for (int k = 0; k < 3; ++k) {
            // For centre (0, 0) and radius 5 the ring runs (5, 0), (-5, 0), (5, 0). A bulge is the
            // tangent of a quarter of the included angle, so 1 means a half turn; the last vertex
            // starts no segment and has 0.
            ring[k].x = b->centre[0] + (k == 1 ? -b->radius : b->radius);
            ring[k].y = b->centre[1];
            ring[k].z = b->centre[2] + h->thickness;
            ring[k].bulge = k < 2 ? 1.0f : 0.0f;
        }
        return thickSides(h, pair, space, ring, 3);
    }
    return 0;
}

// Chooses one of three shapes: a straight chord for a very short sweep, an arc element where both
// radii come out equal in the view, and a partial ellipse otherwise. The stored angles are in
// radians; start and end here are degrees and serve just to measure the sweep.
int32_t acd_ConvertArc(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    const auto* b = static_cast<const AcdArcBody*>(body);
    AcdDriverState& s = acd::State();
    if (!b) return 0;
    if (pair) pair[0] = h->colour;
    const AcdLayerSlot* layer = layerOf(h);
    double start = b->startAngle * ACD_DEG, end = b->endAngle * ACD_DEG;
    if (!isfinite(start) || !isfinite(end)) return 0;
    // The remainder keeps the loops below short for huge angles. An arc from 350 to 370 degrees
    // becomes 350 and 10, then -10 and 10, so the sweep is 20.
    start = fmod(start, 360.0), end = fmod(end, 360.0);
    while (start < 0) start += 360;
    while (end < start) start -= 360;
    while (end < 0) end += 360;
    while (end > 360) end -= 360;
    if (end < start) end += 360;
    // Ends that coincide after reduction mean a full turn, as with 0 and 360 degrees. Without this
    // the sweep would be 0 and the circle would shrink to a chord.
    if (fabs(end - start) < 1e-10 && b->startAngle <= b->endAngle) start = 0, end = 360;
    const double sweep = end - start;
    // Below 2.5 degrees the chord stays close to the curve: at radius 100 the gap is at most about
    // 0.024.
    if (sweep < 2.5) {
        double p[3] = {b->radius * cos(b->startAngle) + b->centre[0], b->radius * sin(b->startAngle) + b->centre[1],
                       b->centre[2]};
        double q[3] = {b->radius * cos(b->endAngle) + b->centre[0], b->radius * sin(b->endAngle) + b->centre[1],
                       b->centre[2]};
        // acd_PlaceLine knows nothing of the extrusion, so the chord's ends are rotated out of the
        // entity's plane here.
        if (!plainZ(h->extrusion)) {
            AcdTransform m;
            acd_ArbitraryAxisMatrix(&m, h->extrusion);
            double tp[3], tq[3];
            acd_TransformPoint(tp, &m, p);
            acd_TransformPoint(tq, &m, q);
            memcpy(p, tp, sizeof p);
            memcpy(q, tq, sizeof q);
        }
        p[2] += h->elevation, q[2] += h->elevation;
        EEL_OBJECT* t = lineTemplate(h, pair, layer);
        if (!t) return 0;
        acd_PlaceLine(t, h->linetypeIndex, p, q, space, layer, s.currentInsert, nullptr);
        EEL_DestroyObject(t);
        if (h->thickness != 0) {
            const double top[2][3] = {{p[0], p[1], p[2] + h->thickness}, {q[0], q[1], q[2] + h->thickness}};
            return acd_ExtrudeOutline(top, 2, h, pair, space, 1);
        }
        return 0;
    }
    AcdViewContext* contexts[kMaxContexts];
    const int32_t n = acd_EntityContexts(space, contexts, kMaxContexts);
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        if (hidden(c, layer)) continue;
        AcdTransform scratch;
        acd_ApplyExtrusion(&c->transform, &scratch, h->extrusion);
        const double theta = viewAngle(c);
        // The angles are given relative to the view angle, which goes in as the rotation. They
        // enter in radians and come back in millionths of a degree.
        double rx = b->radius, ry = b->radius, rot = theta, a0 = b->startAngle - theta, a1 = b->endAngle - theta;
        acd_TransformArc(&rx, &ry, &rot, &a0, &a1, c);
        normaliseMillionths(&a0, &a1);
        MPL_Point centre;
        const bool ok = acd_PointToWorkChecked(c, b->centre[0], b->centre[1], b->centre[2] + h->elevation, &centre);
        EEL_OBJECT* e = nullptr;
        // Compared after truncation, so radii of 10.2 and 10.9 still count as a circle and give an
        // arc element.
        if (ok && whole(rx) == whole(ry)) {
            // The arc element gets no rotation of its own, so it is added to both angles, which
            // can take them past a full turn. With rotation 300000000, angles 100000000 and
            // 150000000 become 400000000 and 450000000, then 40000000 and 90000000.
            a0 += rot, a1 += rot;
            normaliseMillionths(&a0, &a1);
            // Normalising can bring both ends of a full turn to one value: 90000000 and 450000000
            // both end as 90000000. Such an arc is written as 0 to 360000000 so that it does not
            // vanish.
            if (whole(a0) == whole(a1) && b->startAngle < b->endAngle) a0 = 0, a1 = 360000000.0;
            e = EEL_AllocObject(EEL_CLASS_ARC);
            if (e) {
                EEL_ARC& a = e->u.arc;
                a.centre = centre;
                a.radius = MPL_Point{whole(rx), whole(ry)};
                a.startAngle = whole(a0), a.endAngle = whole(a1);
                a.line.width.unit = 0;
                a.line.width.value = 0;
                a.line.lineFlags = (a.line.lineFlags & ~0x7FFu) | 8u;
                a.line.colour = colourOf(pair, h, layer);
                a.penNumber = colourNumberOf(h, layer);
                a.dashScale = h->linetypeScale;
                a.line.lineStyle = styleFor(h->linetypeIndex, layer, s.modelContext);
            }
        } else if (ok) {
            e = ellipseElement(h, pair, layer);
            if (e) {
                e->u.ellipse.centre = centre;
                e->u.ellipse.corner = MPL_Point{whole(double(centre.x) + whole(rx)), whole(double(centre.y) + whole(ry))};
                e->u.ellipse.rotation = whole(rot);
                // The ellipse stores its rotation separately, so these angles stay relative to it.
                e->u.ellipse.startAngle = whole(a0), e->u.ellipse.endAngle = whole(a1);
                e->u.ellipse.area.lineStyle = styleFor(h->linetypeIndex, layer, s.modelContext);
            }
        }
        if (e) finish(c, e, layer, h->eedList, true);
        acd_RestoreTransform(&c->transform, &scratch, h->extrusion);
    }
    if (h->thickness != 0) {
        // Taken anew from the stored radians, since the degree values above were shifted. From 350
        // to 10 degrees it is first -340 and then 20 degrees.
        double sweep = b->endAngle - b->startAngle;
        for (int guard = 0; sweep < 0 && guard < 64; ++guard) sweep += 6.2831853068;
        AcdPolylineVertex edge[2] = {};
        edge[0].x = b->radius * cos(b->startAngle) + b->centre[0];
        edge[0].y = b->radius * sin(b->startAngle) + b->centre[1];
        edge[1].x = b->radius * cos(b->endAngle) + b->centre[0];
        edge[1].y = b->radius * sin(b->endAngle) + b->centre[1];
        edge[0].z = edge[1].z = b->centre[2] + h->thickness;
        // A quarter turn gives tan(22.5 degrees), about 0.414. The second vertex keeps bulge 0, as
        // no segment follows it.
        edge[0].bulge = float(tan(sweep / 4));
        return thickSides(h, pair, space, edge, 2);
    }
    return 0;
}

// Takes the shape from the major axis vector and the ratio: a length of 10 with ratio 0.5 gives a
// minor radius of 5. The centre and axis are not sent through the extrusion; a normal of exactly
// (0, 0, -1) is handled by mirroring x.
int32_t acd_ConvertEllipse(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    const auto* b = static_cast<const AcdEllipseBody*>(body);
    if (!b) return 0;
    if (pair) pair[0] = h->colour;
    const AcdLayerSlot* layer = layerOf(h);
    const double major = sqrt(b->majorAxis[0] * b->majorAxis[0] + b->majorAxis[1] * b->majorAxis[1] +
                              b->majorAxis[2] * b->majorAxis[2]);
    const double minor = major * b->ratio;
    const bool flipped = h->extrusion[0] == 0.0 && h->extrusion[1] == 0.0 && h->extrusion[2] == -1.0;
    // For an axis of (3, 4) this is about 53.13 degrees, and about 126.87 when flipped.
    const double axis = atan2(b->majorAxis[1], flipped ? -b->majorAxis[0] : b->majorAxis[0]);
    AcdViewContext* contexts[kMaxContexts];
    const int32_t n = acd_EntityContexts(space, contexts, kMaxContexts);
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        if (hidden(c, layer)) continue;
        EEL_OBJECT* e = ellipseElement(h, pair, layer);
        if (!e) continue;
        MPL_Point centre;
        if (!acd_PointToWorkChecked(c, b->centre[0], b->centre[1], b->centre[2] + h->elevation, &centre)) {
            EEL_DestroyObject(e);
            continue;
        }
        const double m00 = c->transform.m[0][0], m10 = c->transform.m[1][0];
        // The matching mirror for the radii and angles: the x column is negated for the
        // acd_TransformArc call alone. The centre is converted before it, and the saved values go
        // back right after, as the context is shared.
        if (flipped) c->transform.m[0][0] = -m00, c->transform.m[1][0] = -m10;
        double rx = major, ry = minor, rot = axis, a0 = b->startParam, a1 = b->endParam;
        acd_TransformArc(&rx, &ry, &rot, &a0, &a1, c);
        if (flipped) c->transform.m[0][0] = m00, c->transform.m[1][0] = m10;
        e->u.ellipse.centre = centre;
        e->u.ellipse.corner = MPL_Point{whole(double(centre.x) + whole(rx)), whole(double(centre.y) + whole(ry))};
        e->u.ellipse.rotation = whole(rot);
        e->u.ellipse.startAngle = whole(a0), e->u.ellipse.endAngle = whole(a1);
        e->u.ellipse.area.lineStyle = styleFor(h->linetypeIndex, layer, c);
        finish(c, e, layer, h->eedList, false);
    }
    return 0;
}

// Draws the four corners as one polygon, filled if the fill mode is on. The corners are rotated to
// the drawing's axes here because acd_PlacePolygon adds just the elevation.
int32_t acd_ConvertTrace(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    const auto* b = static_cast<const AcdTraceBody*>(body);
    AcdDriverState& s = acd::State();
    if (!b) return 0;
    if (pair) pair[0] = h->colour;
    const AcdLayerSlot* layer = layerOf(h);
    int32_t fill = s.fillMode ? 1 : 0;
    AcdViewContext* first[1];
    // The first context decides for all views: if it is not a plan view, the polygon is drawn
    // unfilled everywhere.
    if (acd_EntityContexts(space, first, 1) == 1 && !first[0]->planView) fill = 0;
    // The corners are stored in zigzag order, so the last two are swapped. Stored (0,0), (1,0),
    // (0,1), (1,1) is walked as (0,0), (1,0), (1,1), (0,1); without the swap the outline would
    // cross itself.
    static const int kOrder[4] = {0, 1, 3, 2};
    double pts[4][3];
    AcdTransform m;
    const bool ecs = !plainZ(h->extrusion);
    if (ecs) acd_ArbitraryAxisMatrix(&m, h->extrusion);
    for (int k = 0; k < 4; ++k) {
        const double* p = b->corners[kOrder[k]];
        if (ecs) acd_TransformPoint(pts[k], &m, p);
        else memcpy(pts[k], p, sizeof pts[k]);
    }
    return acd_PlacePolygon(pts, 4, h, pair, pair ? pair[0] : h->colour, fill, 0, space, layer, s.currentInsert);
}

// The body is read through the trace layout, so solid bodies must share it.
int32_t acd_ConvertSolid(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    return acd_ConvertTrace(h, body, pair, space);
}

// With all four edges visible the face is one unfilled polygon. Otherwise each visible edge
// becomes its own segment, and the segments are grouped.
int32_t acd_Convert3DFace(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    const auto* b = static_cast<const AcdFaceBody*>(body);
    AcdDriverState& s = acd::State();
    if (!b) return 0;
    if (pair) pair[0] = h->colour;
    const AcdLayerSlot* layer = layerOf(h);
    if ((b->invisibleEdges & 0xF) == 0)
        return acd_PlacePolygon(b->corners, 4, h, pair, pair ? pair[0] : h->colour, 0, 0, space, layer, s.currentInsert);
    AcdElementSet* set = acd_BeginElementSet(&s);
    if (!set) return ACD_ERR_NO_MEMORY;
    EedList* eed = h->eedList;
    // Detached so that the single edges do not each carry the entity's data; the finished set
    // receives the list instead.
    h->eedList = nullptr;
    // Bit k hides the edge from corner k to the next, and corner 3 leads back to 0. A value of 5
    // hides edges 0-1 and 2-3 and draws 1-2 and 3-0.
    for (int k = 0; k < 4; ++k)
        if (!(b->invisibleEdges & (1u << k)))
            acd_PlaceSegment(b->corners[k], b->corners[(k + 1) % 4], 2, h, pair, space, layer, s.currentInsert);
    h->eedList = eed;
    const int32_t result = acd_EndElementSet(set, eed, &s);
    acd_FreeRecordBuffer(set);
    return result;
}

} // extern "C"

namespace acd {

// This and the functions below open the file-local helpers to the other converters, so that layer,
// colour and style are resolved in one way.
AcdLayerSlot* LayerOf(const AcdEntityHeader* h) { return layerOf(h); }
bool HiddenIn(const AcdViewContext* c, const AcdLayerSlot* layer) { return hidden(c, layer); }
uint32_t ColourOf(const int32_t* pair, const AcdEntityHeader* h, const AcdLayerSlot* layer) {
    return colourOf(pair, h, layer);
}
uint16_t ColourNumberOf(const AcdEntityHeader* h, const AcdLayerSlot* layer) { return colourNumberOf(h, layer); }
uint32_t StyleFor(uint16_t linetype, const AcdLayerSlot* layer, const AcdViewContext* c) {
    return styleFor(linetype, layer, c);
}
// Asks for clipping every time; the element must therefore be complete, with its bounds computed
// where its kind needs that, and it is no longer the caller's afterwards.
void FinishPlacement(AcdViewContext* c, EEL_OBJECT* e, const AcdLayerSlot* layer, EedList* eed) {
    finish(c, e, layer, eed, true);
}

// Fills just these eight slots and leaves the rest of the table to the other install functions.
void InstallSimpleConverters(AcdConverter* table) {
    table[ACD_CV_LINE] = acd_ConvertLine;
    table[ACD_CV_POINT] = acd_ConvertPoint;
    table[ACD_CV_CIRCLE] = acd_ConvertCircle;
    table[ACD_CV_ARC] = acd_ConvertArc;
    table[ACD_CV_ELLIPSE] = acd_ConvertEllipse;
    table[ACD_CV_TRACE] = acd_ConvertTrace;
    table[ACD_CV_SOLID] = acd_ConvertSolid;
    table[ACD_CV_FACE3D] = acd_Convert3DFace;
}

} // namespace acd
