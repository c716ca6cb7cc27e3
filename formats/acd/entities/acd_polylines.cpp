// Polylines: the POLYLINE, VERTEX, SEQEND and LWPOLYLINE converters over one pending state,
// polygon and polyface meshes, bulge expansion and the wide-polyline outline.
#include "acd_bodies.h"
#include "acd_polylines.h"
#include "acd_simple.h"
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"

#include <math.h>
#include <string.h>

namespace {

// A vertex width equal to this value counts as not given, and acd_AddPolylineVertex then puts the
// polyline's own default width in its place.
const float kNoWidth = 3.4028235e38f;
enum { kMaxContexts = 64, kKeptVertices = ACD_POLYLINE_CAPACITY - 1 };

AcdPolylineState& P() { return acd::State().polyline; }

bool sameXY(const AcdPolylineVertex& a, const AcdPolylineVertex& b) { return a.x == b.x && a.y == b.y; }

// Equal within a relative 1e-10 in each coordinate.
bool close(double a, double b) {
    // Dividing by the sum makes the test relative: 100 and 100.00000001 give 5e-11 and count as
    // equal. With a sum of zero the plain difference is used, so two zeros are equal. Zero against
    // any other value gives a ratio of 1 in size and so differs.
    const double sum = a + b;
    const double d = sum != 0 ? (a - b) / sum : a - b;
    return fabs(d) < 1e-10;
}
// The z coordinate is not compared, so two points straight above each other count as one.
bool samePoint(const double* a, const double* b) { return close(a[0], b[0]) && close(a[1], b[1]); }

void setPoint(double* out, double x, double y, double z) { out[0] = x, out[1] = y, out[2] = z; }

// Orders a pair so that the first point lies on the right of the direction (dx, dy) from o.
void orderRightLeft(double* first, double* second, const double* o, double dx, double dy) {
    // The cross product is positive when the first point lies to the left. For direction (1, 0)
    // from the origin, a first point at (0, 1) gives 1 and the pair is swapped.
    const double side = dx * (first[1] - o[1]) - dy * (first[0] - o[0]);
    if (side > 0) {
        double t[3];
        memcpy(t, first, sizeof t);
        memcpy(first, second, sizeof t);
        memcpy(second, t, sizeof t);
    }
}

// A zero-length direction gives (0, 0) rather than a division by zero. The caps built from it then
// collapse onto the vertex itself.
void unit(double dx, double dy, double* u) {
    const double len = sqrt(dx * dx + dy * dy);
    u[0] = len != 0 ? dx / len : 0;
    u[1] = len != 0 ? dy / len : 0;
}

// Lowers M while the mesh needs more vertices than it holds, then places its segments.
void drawMesh(AcdEntityHeader* h, int32_t* pair, int32_t space, const AcdLayerSlot* layer, uint32_t m, uint32_t n) {
    // Vertices are stored row after row, so row r and column c sit at r * n + c; with n = 4, row 1
    // and column 3 is vertex 7. The product is taken in 64 bits because two large 32-bit counts
    // could wrap round and pass the test against the stored count.
    AcdPolylineState& p = P();
    AcdDriverState& s = acd::State();
    while (m > 0 && uint64_t(m) * n > p.count) --m;
    if (m == 0) return;
    AcdElementSet* set = acd_BeginElementSet(&s);
    if (!set) return;
    // The extended data is taken off the header while the segments are placed and handed to the
    // finished set instead, so it is not passed along with each segment. The early returns above
    // come before this step and leave the header as it was.
    EedList* eed = h->eedList;
    h->eedList = nullptr;
    auto at = [&](uint32_t i, double* out) {
        const AcdPolylineVertex& v = p.vertices[i];
        setPoint(out, v.x, v.y, v.z);
    };
    double a[3], b[3];
    for (uint32_t r = 0; r < m; ++r)
        for (uint32_t c = 0; c < n; ++c) {
            at(r * n + c, a);
            // Each vertex draws at most two segments, to the next column and to the next row. Flag
            // 32 joins the last column back to the first and flag 1 the last row to the first. An
            // open mesh of 3 by 4 gives 9 segments along the rows and 8 across them.
            if (c + 1 < n || (p.flags & 32)) {
                at(c + 1 < n ? r * n + c + 1 : r * n, b);
                acd_PlaceSegment(a, b, 2, h, pair, space, layer, s.currentInsert);
            }
            if (r + 1 < m || (p.flags & 1)) {
                at(r + 1 < m ? (r + 1) * n + c : c, b);
                acd_PlaceSegment(a, b, 2, h, pair, space, layer, s.currentInsert);
            }
        }
    h->eedList = eed;
    acd_EndElementSet(set, eed, &s);
    acd_FreeRecordBuffer(set);
}

// The vertex pointer is dropped without being freed, because it refers to the work buffer or to
// the array of a light-weight polyline's body. The extended data is a copy owned by this state, so
// it is freed; clearing it lets the next polyline take its own.
void endPending(AcdPolylineState& p) {
    p.pending = 0;
    p.vertices = nullptr;
    p.count = 0;
    acd_FreeEed(p.eed);
    p.eed = nullptr;
}

// Appends what a join gave: nothing, one pair or two.
void appendJoin(AcdOutlineStrips* o, int32_t got, double (*q)[3], int32_t capacity, int32_t limit) {
    if (got >= 1) acd_AppendOutlinePair(o, q[0], q[1], capacity, limit);
    if (got >= 2) acd_AppendOutlinePair(o, q[2], q[3], capacity, limit);
}

} // namespace

extern "C" {

// The offsets from the centre are computed before either result is written and the inputs come by
// value, so rx and ry may point at the caller's own x and y. A quarter turn of (1, 0) about the
// origin gives (0, 1).
void acd_RotatePoint(double* rx, double* ry, double cx, double cy, double x, double y, double angle) {
    const double c = cos(angle), s = sin(angle);
    const double dx = x - cx, dy = y - cy;
    *rx = cx + dx * c - dy * s;
    *ry = cy + dx * s + dy * c;
}

// Nothing is drawn here. The call records what the following vertices and acd_FinishPolyline need.
// The colour goes into the caller's pair or, without one, into the driver's colourPair, which
// acd_FinishPolyline also falls back to.
int32_t acd_BeginPolyline(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    (void)space;
    const auto* b = static_cast<const AcdPolylineBody*>(body);
    AcdPolylineState& p = P();
    AcdDriverState& s = acd::State();
    if (!b) return 0;
    if (pair) pair[0] = h->colour;
    else s.colourPair[0] = h->colour;
    p.pending = 1;
    // acd_AddPolylineVertex compares against this same address to tell whether it may write, so
    // the two must stay in step.
    p.vertices = reinterpret_cast<AcdPolylineVertex*>(s.workBuffer);
    p.count = 0;
    p.flags = b->flags;
    p.startWidth = b->startWidth < 0 ? 0 : b->startWidth;
    p.endWidth = b->endWidth < 0 ? 0 : b->endWidth;
    // This is a provisional value: acd_DetectVaryingWidth works it out again from the vertices
    // before anything is drawn.
    p.widthsVary = p.startWidth != p.endWidth;
    p.hasBulges = 0;
    p.linetypeIndex = h->linetypeIndex;
    p.layerIndex = h->layerIndex;
    // Flags 8, 16 and 64 mark 3D polylines, polygon meshes and polyface meshes. Their vertices are
    // not in a tilted plane of their own, so the extrusion is the plain Z axis.
    if (b->flags & (8 | 16 | 64)) setPoint(p.extrusion, 0, 0, 1);
    else memcpy(p.extrusion, h->extrusion, sizeof p.extrusion);
    p.elevation = b->elevation;
    p.surfaceType = b->surfaceType;
    p.mDensity = b->mDensity, p.nDensity = b->nDensity;
    p.mCount = b->mCount, p.nCount = b->nCount;
    // Minus one means that no face record has arrived; zero would be a valid vertex index.
    p.firstFace = -1;
    if (!p.eed && h->eedList) p.eed = acd_CopyEed(h->eedList);
    return 0;
}

int32_t acd_AddPolylineVertex(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    (void)pair;
    (void)space;
    const auto* v = static_cast<const AcdPolylineVertex*>(body);
    AcdPolylineState& p = P();
    // A VERTEX record belongs to a POLYLINE, whose vertices fill the work buffer; a
    // light-weight polyline's own vertices are never written to.
    if (!p.vertices || !p.pending || !v || p.vertices != reinterpret_cast<AcdPolylineVertex*>(acd::State().workBuffer))
        return 0;
    // The first record of the run that carries extended data supplies it: the POLYLINE if it has
    // some, otherwise the earliest such VERTEX. This comes before the flag test below, so a vertex
    // that is not stored can still supply it.
    if (!p.eed && h->eedList) p.eed = acd_CopyEed(h->eedList);
    // Flag 16 marks a control point of a spline frame, which is not part of the drawn path.
    if (v->flags & 16) return 0;
    // Once the buffer holds this many vertices, further ones are logged and dropped, and the
    // polyline is later drawn from those already kept.
    if (p.count >= uint32_t(kKeptVertices)) {
        EFL_LogError(ACD_MSG_VECTOR, nullptr);
        return 0;
    }
    AcdPolylineVertex& d = p.vertices[p.count];
    // Flag 128 without 64 marks a face record of a polyface mesh. The index of the first one
    // divides the array: entries before it are corner positions, and entries from it on are read
    // as faces by acd_DrawPolyfaceFaces.
    if ((v->flags & 128) && !(v->flags & 64) && p.firstFace < 0) p.firstFace = int32_t(p.count);
    d = *v;
    // With z cleared, the height of such a vertex comes from the elevation that is added when the
    // points are transformed.
    if (h->kind == 10) d.z = 0;
    // With a polyline default start width of 2, a stored width of -1 becomes 0, a missing one
    // becomes 2 and any other is kept.
    if (d.startWidth < 0) d.startWidth = 0;
    else if (d.startWidth == kNoWidth) d.startWidth = float(p.startWidth);
    if (d.endWidth < 0) d.endWidth = 0;
    else if (d.endWidth == kNoWidth) d.endWidth = float(p.endWidth);
    if (d.bulge != 0) p.hasBulges = 1;
    // Start and end widths are compared with those of the first stored vertex as a pair, so 2 and
    // 2 followed by 2 and 3 sets the flag.
    if (!p.widthsVary) {
        if (p.count == 0) p.firstStartWidth = d.startWidth, p.firstEndWidth = d.endWidth;
        else if (d.startWidth != p.firstStartWidth || d.endWidth != p.firstEndWidth) p.widthsVary = 1;
    }
    ++p.count;
    return 0;
}

// This converter only fills the pending state; the drawing happens when acd_FinishPolyline is
// called.
int32_t acd_ConvertLwPolyline(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    (void)space;
    const auto* b = static_cast<const AcdLwPolylineBody*>(body);
    AcdPolylineState& p = P();
    if (!b || !b->vertices || b->count < 0) return 0;
    if (pair) pair[0] = h->colour;
    p.pending = 1;
    // The body's array is borrowed, not copied, so it must stay alive and in place until
    // acd_FinishPolyline has run.
    p.vertices = b->vertices;
    p.count = uint32_t(b->count);
    p.flags = uint16_t(b->flags);
    p.hasBulges = b->hasBulges;
    p.widthsVary = b->widthsVary;
    p.linetypeIndex = h->linetypeIndex;
    p.layerIndex = h->layerIndex;
    // Negative widths are cleared in the body's own array, since the state points straight at it.
    for (int32_t i = 0; i < b->count; ++i) {
        if (b->vertices[i].startWidth < 0) b->vertices[i].startWidth = 0;
        if (b->vertices[i].endWidth < 0) b->vertices[i].endWidth = 0;
    }
    if (b->count > 0 && b->vertices[0].startWidth == b->vertices[0].endWidth) p.widthsVary = 0;
    // These become the single line width that acd_FinishPolyline passes on when the polyline has
    // neither bulges nor varying widths.
    if (!p.widthsVary && b->count > 0) p.startWidth = b->vertices[0].startWidth, p.endWidth = b->vertices[0].endWidth;
    else p.startWidth = p.endWidth = 0;
    memcpy(p.extrusion, h->extrusion, sizeof p.extrusion);
    // The elevation comes from the entity header here, whereas acd_BeginPolyline reads it from the
    // body.
    p.elevation = h->elevation;
    p.firstFace = -1;
    // The state is shared with the POLYLINE converter, so the sizes of an earlier mesh are
    // cleared. Zero counts also keep acd_FinishPolyline out of its polygon mesh branch.
    p.mCount = p.nCount = 0;
    p.mDensity = p.nDensity = 0;
    p.surfaceType = 0;
    return 0;
}

void acd_PreparePolylineVertices(AcdPolylineState* p, int32_t capacity) {
    // Repeating the first vertex turns the closing side into an ordinary segment: a closed
    // triangle has four vertices afterwards. acd_BuildWideOutline relies on this copy when it is
    // told that the path is closed.
    if ((p->flags & 1) && p->count > 0 && p->count < uint32_t(capacity - 1)) {
        p->vertices[p->count] = p->vertices[0];
        ++p->count;
    }
    for (uint32_t i = 0; i + 1 < p->count; ++i) {
        AcdPolylineVertex& v = p->vertices[i];
        if (v.bulge == 0) continue;
        const AcdPolylineVertex& w = p->vertices[i + 1];
        const double chord = hypot(w.x - v.x, w.y - v.y);
        // A bulge is the tangent of a quarter of the arc's angle, so twice its arctangent is half
        // that angle, and chord over sine gives the diameter. A half circle (bulge 1) on a chord
        // of 10 has diameter 10. A wider line would have its inner edge pass the arc's centre, so
        // the widths are cut to this value.
        const double diameter = chord / sin(2 * atan(fabs(double(v.bulge))));
        // A bulge that is not a number, or a quotient that overflows, leaves the widths alone. Two
        // coincident points are finite, though: they give a diameter of 0 and so widths of 0.
        if (!isfinite(diameter)) continue;
        if (v.startWidth != kNoWidth && v.startWidth > diameter) v.startWidth = float(diameter);
        if (v.endWidth != kNoWidth && v.endWidth > diameter) v.endWidth = float(diameter);
    }
}

// Call this after acd_PreparePolylineVertices, which may cut widths and add the closing vertex.
// The last vertex is left out because no segment starts there, so without the closing copy the
// widths of the closing side would go unchecked.
void acd_DetectVaryingWidth(void) {
    AcdPolylineState& p = P();
    p.widthsVary = 0;
    if (p.count == 0) return;
    const double first = p.vertices[0].startWidth;
    for (uint32_t i = 0; i + 1 < p.count; ++i) {
        const AcdPolylineVertex& v = p.vertices[i];
        // Bulged segments are passed over; acd_FinishPolyline tests hasBulges separately and
        // builds an outline for them anyway.
        if (v.bulge != 0) continue;
        if (fabs(v.startWidth - first) > 1e-6 || fabs(v.endWidth - first) > 1e-6) {
            p.widthsVary = 1;
            return;
        }
    }
}

// One object is made for each view context in which the layer is not hidden. A failure skips that
// context alone and the others are still drawn, so the return value of 0 does not tell whether
// anything was placed.
int32_t acd_EmitPolyline(const AcdPolylineVertex* v, int32_t count, double width, AcdEntityHeader* h, int32_t* pair,
                         int32_t space, const AcdLayerSlot* layer) {
    if (!v || count <= 0) return 0;
    AcdViewContext* contexts[kMaxContexts];
    const int32_t n = acd_EntityContexts(space, contexts, kMaxContexts);
    // Two identical points make a dot, which is given width 0 below.
    const bool dot = count == 2 && v[0].x == v[1].x && v[0].y == v[1].y && v[0].z == v[1].z;
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        if (acd::HiddenIn(c, layer)) continue;
        EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_POLYLINE);
        if (!e) continue;
        auto* pts = static_cast<EEL_POINT*>(RMM_Alloc(size_t(count) * sizeof(EEL_POINT), 1));
        if (!pts) {
            EEL_DestroyObject(e);
            continue;
        }
        EEL_POLYLINE& l = e->u.polyline;
        // From here on the object holds the point array, and the failure path further down
        // destroys the object without a separate release of the points.
        l.points = pts;
        l.pointCount = uint32_t(count);
        l.line.lineFlags = (l.line.lineFlags & ~0x7FFu) | 8u;
        l.line.colour = acd::ColourOf(pair, h, layer);
        l.penNumber = acd::ColourNumberOf(h, layer);
        l.dashScale = h->linetypeScale;
        AcdTransform scratch;
        // The extrusion changes the context's own transform in place. It has to be restored before
        // the result is examined, as both the failing and the successful path go on using the
        // shared context. The width is scaled while the extrusion is in force.
        acd_ApplyExtrusion(&c->transform, &scratch, h->extrusion);
        l.line.width.unit = 0;
        l.line.width.value = dot ? 0 : fabs(acd_ScaleLength(c, width));
        bool ok = true;
        // The first point that cannot be converted stops the loop, and the whole polyline is
        // dropped for this context rather than drawn in part.
        for (int32_t k = 0; k < count && ok; ++k)
            ok = acd_PointToWorkChecked(c, v[k].x, v[k].y, v[k].z + h->elevation, &pts[k]) != 0;
        acd_RestoreTransform(&c->transform, &scratch, h->extrusion);
        if (!ok) {
            EEL_DestroyObject(e);
            continue;
        }
        l.line.lineStyle = acd::StyleFor(h->linetypeIndex, layer, c);
        EGF_CalcPolylineMer(e, acd::TargetMap());
        acd::FinishPlacement(c, e, layer, h->eedList);
    }
    return 0;
}

void acd_BulgeMidpoint(AcdPolylineVertex* out, const AcdPolylineVertex* a, const AcdPolylineVertex* b, double k) {
    const double mx = (a->x + b->x) / 2, my = (a->y + b->y) / 2;
    *out = *a;
    // The arc's middle lies k half-chords from the chord's middle, to the right of the direction
    // of travel when k is positive. From (0, 0) to (10, 0) with k = 1 it is (5, -5). Everything
    // but x, y and the bulge is copied from the first point.
    out->x = mx + (b->y - my) * k;
    out->y = my - (b->x - mx) * k;
    out->bulge = 0;
}

int32_t acd_SubdivideBulge(AcdPolylineVertex* start, const AcdPolylineVertex* end, int32_t current, int32_t capacity) {
    const double bulge = isfinite(start->bulge) ? start->bulge : 0;
    // The aim is one chord for every ten degrees of arc, with at least 8. A bulge of 0.5 spans
    // about 106 degrees and gives 10.
    int32_t n = int32_t(fabs(atan(bulge) * 4 * ACD_DEG)) / 10;
    if (n < 8) n = 8;
    int32_t p = 1;
    while (p < n) p *= 2;
    // Repeated halving needs a power of two, so the nearer one is taken and a tie goes up: 10
    // becomes 8, while 12 and 13 become 16.
    if (n - p / 2 < p - n) p /= 2;
    if (p < 2) p = 2;
    // When the buffer is nearly full the arc falls back to two chords, and if even those do not
    // fit, 0 is returned with nothing written. With capacity 100 and 95 points used, 8 chords
    // become 2; with 97 used, the result is 0.
    if (current + p + 1 >= capacity) {
        EFL_LogError(ACD_MSG_VECTOR, "BULGED POLYLINE SEGMENT");
        if (current + 3 >= capacity) return 0;
        p = 2;
    }
    const double w0 = start->startWidth;
    const double d = (start->endWidth - w0) / p;
    // The end point must be in place before the loop, which reads it for the first midpoint. It
    // keeps its own widths and bulge, because it also starts the next segment.
    start[p] = *end;
    double b = bulge;
    for (int32_t step = p; step >= 2; step /= 2) {
        for (int32_t j = 0; j < p; j += step) acd_BulgeMidpoint(&start[j + step / 2], &start[j], &start[j + step], b);
        // This is the half-angle formula for the tangent: each half of an arc has half the angle.
        // A bulge of 1 becomes about 0.4142 for the next, finer pass.
        b = b / (sqrt(b * b + 1) + 1);
    }
    for (int32_t i = 0; i < p; ++i) {
        // Widths run evenly along the chords: from 0 to 8 over 8 chords, the fourth goes from 3 to
        // 4.
        start[i].startWidth = float(w0 + i * d);
        start[i].endWidth = float(w0 + (i + 1) * d);
        start[i].bulge = 0;
    }
    return p;
}

// The result is the number of points written, which stops growing at capacity. If segmentCounts is
// given it needs count - 1 entries and receives the number of points inserted between each pair of
// input vertices: 0 for a straight segment, 7 for an arc of 8 chords.
int32_t acd_ExpandBulges(const AcdPolylineVertex* v, int32_t count, AcdPolylineVertex* out, int32_t capacity,
                         int32_t* segmentCounts) {
    if (count <= 0 || capacity <= 0) return 0;
    out[0] = v[0];
    int32_t m = 1;
    for (int32_t i = 1; i < count && m < capacity; ++i) {
        // A bulge that is not a number draws the segment straight.
        if (v[i - 1].bulge == 0 || !isfinite(v[i - 1].bulge) || sameXY(v[i - 1], v[i])) {
            out[m++] = v[i];
            if (segmentCounts) segmentCounts[i - 1] = 0;
            continue;
        }
        out[m - 1].bulge = v[i - 1].bulge;   // the start of the segment carries its bulge
        // The segment's start is already in the output as its last point, so the subdivision
        // begins one place before m and adds only what follows it.
        const int32_t added = acd_SubdivideBulge(&out[m - 1], &v[i], m, capacity);
        if (segmentCounts) segmentCounts[i - 1] = added > 0 ? added - 1 : 0;
        m += added;
    }
    return m;
}

void acd_SegmentStartCap(const AcdPolylineVertex* s, const AcdPolylineVertex* e, double (*out)[3]) {
    double dx = e->x - s->x, dy = e->y - s->y;
    if (s->bulge != 0) {
        // The tangent at the start of an arc is the chord turned back by half the arc's angle. For
        // bulge 1 from (0, 0) to (10, 0) the chord turns by -90 degrees and the path sets off
        // along (0, -1).
        const double a = -2 * atan(double(s->bulge));
        const double c = cos(a), sn = sin(a);
        const double rx = dx * c - dy * sn, ry = dx * sn + dy * c;
        dx = rx, dy = ry;
    }
    double u[2];
    unit(dx, dy, u);
    const double h = s->startWidth / 2.0;
    // The first point is to the right of the direction of travel and the second to the left. The
    // outline strips depend on this order to keep their two sides apart.
    setPoint(out[0], s->x + h * u[1], s->y - h * u[0], s->z);
    setPoint(out[1], s->x - h * u[1], s->y + h * u[0], e->z);
}

void acd_SegmentEndCap(const AcdPolylineVertex* s, const AcdPolylineVertex* e, double (*out)[3]) {
    double dx = e->x - s->x, dy = e->y - s->y;
    if (s->bulge != 0) {
        // At the end of an arc the chord turns the other way, so the half circle of bulge 1 from
        // (0, 0) to (10, 0) arrives heading along (0, 1).
        const double a = 2 * atan(double(s->bulge));
        const double c = cos(a), sn = sin(a);
        const double rx = dx * c - dy * sn, ry = dx * sn + dy * c;
        dx = rx, dy = ry;
    }
    double u[2];
    unit(dx, dy, u);
    const double h = s->endWidth / 2.0;
    setPoint(out[0], e->x + h * u[1], e->y - h * u[0], e->z);
    setPoint(out[1], e->x - h * u[1], e->y + h * u[0], e->z);
}

// Computes the outline points where the path P, vertex, N turns, for width w. The result is the
// number of right and left pairs written: none if both neighbours coincide with the vertex, two
// for a sharp corner or a reversal, otherwise one. The out array must have room for four points.
int32_t acd_JoinSegments(const double* P, const double* N, const AcdPolylineVertex* vertex, double w, double (*out)[3]) {
    const double V[3] = {vertex->x, vertex->y, vertex->z};
    const bool pv = samePoint(P, V), nv = samePoint(N, V);
    AcdPolylineVertex a = *vertex, b = *vertex;
    a.bulge = b.bulge = 0;
    a.startWidth = a.endWidth = b.startWidth = b.endWidth = float(w);
    if (pv && nv) return 0;
    // With no usable segment before the vertex, the corner becomes a plain square cap on the
    // segment after it; the next case is the mirror image.
    if (pv) {
        b.x = N[0], b.y = N[1], b.z = N[2];
        acd_SegmentStartCap(&a, &b, out);
        return 1;
    }
    if (nv) {
        a.x = P[0], a.y = P[1], a.z = P[2];
        acd_SegmentEndCap(&a, &b, out);
        return 1;
    }
    double ua[2], ub[2];
    unit(P[0] - V[0], P[1] - V[1], ua);
    unit(N[0] - V[0], N[1] - V[1], ub);
    // Both unit vectors point away from the vertex, so a straight run gives -1 and a path that
    // doubles back gives 1. The limits below keep a rounding excess such as 1.0000000000000002
    // from turning acos into a value that is not a number.
    double c = ua[0] * ub[0] + ua[1] * ub[1];
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    const double s = sin(acos(c));
    const double dx = N[0] - V[0], dy = N[1] - V[1];
    if (s >= 0.1) {
        // The two mitre points lie on the line that halves the corner. For a right angle with ua =
        // (-1, 0), ub = (0, 1) and w = 2, k is 1 and the points are (-1, 1) and (1, -1) from the
        // vertex, each one unit from both centre lines.
        const double k = w / (2 * s);
        double m1[3] = {V[0] + (ua[0] + ub[0]) * k, V[1] + (ua[1] + ub[1]) * k, V[2]};
        double m2[3] = {V[0] - (ua[0] + ub[0]) * k, V[1] - (ua[1] + ub[1]) * k, V[2]};
        if (c <= 0 || s >= 0.5) {
            memcpy(out[0], m1, sizeof m1);
            memcpy(out[1], m2, sizeof m2);
            orderRightLeft(out[0], out[1], V, dx, dy);
            return 1;
        }
        // A corner sharper than 30 degrees: the outer side is bevelled.
        const double h = w / 2;
        double A[3], B[3];
        // The sign of the cross product tells on which side the corner opens. A is set off square
        // from the incoming segment and B from the outgoing one, both on the outer side, and both
        // pairs share the inner mitre point m1. This avoids the long spike that a full mitre would
        // make.
        if (ua[0] * ub[1] - ua[1] * ub[0] <= 0) {
            setPoint(A, V[0] - h * ua[1], V[1] + h * ua[0], V[2]);
            setPoint(B, V[0] + h * ub[1], V[1] - h * ub[0], V[2]);
        } else {
            setPoint(A, V[0] + h * ua[1], V[1] - h * ua[0], V[2]);
            setPoint(B, V[0] - h * ub[1], V[1] + h * ub[0], V[2]);
        }
        memcpy(out[0], A, sizeof A);
        memcpy(out[1], m1, sizeof m1);
        orderRightLeft(out[0], out[1], V, dx, dy);
        memcpy(out[2], B, sizeof B);
        memcpy(out[3], m1, sizeof m1);
        orderRightLeft(out[2], out[3], V, dx, dy);
        return 2;
    }
    // The path is within about six degrees of straight. The mitre would divide two values that
    // both approach zero, so the offset is taken square to the incoming segment instead.
    if (c < 0) {
        setPoint(out[0], V[0] - ua[1] * w / 2, V[1] + ua[0] * w / 2, V[2]);
        setPoint(out[1], V[0] + ua[1] * w / 2, V[1] - ua[0] * w / 2, V[2]);
        orderRightLeft(out[0], out[1], V, dx, dy);
        return 1;
    }
    // The path turns back on itself.
    setPoint(out[0], V[0] - ub[1] * w / 2, V[1] + ub[0] * w / 2, V[2]);
    // The same two points are given twice with their sides exchanged, because right and left
    // change places when the direction reverses.
    setPoint(out[1], V[0] + ub[1] * w / 2, V[1] - ub[0] * w / 2, V[2]);
    memcpy(out[2], out[1], sizeof out[1]);
    memcpy(out[3], out[0], sizeof out[0]);
    return 2;
}

// Adds one right and left pair to the current strip, allocating its two arrays at first use. A
// pair is dropped without notice when memory runs out or when all strips up to limit are full.
void acd_AppendOutlinePair(AcdOutlineStrips* o, const double* a, const double* b, int32_t capacity, int32_t limit) {
    AcdOutlineStrip* strip = &o->strips[o->current];
    if (!strip->first) {
        strip->first = static_cast<double(*)[3]>(acd_Alloc(size_t(capacity), sizeof(double[3])));
        strip->second = static_cast<double(*)[3]>(acd_Alloc(size_t(capacity), sizeof(double[3])));
        if (!strip->first || !strip->second) {
            acd_Free(strip->first);
            acd_Free(strip->second);
            // Clearing both pointers lets a later call try the allocation again and keeps the
            // final clean-up from freeing them twice.
            strip->first = strip->second = nullptr;
            return;
        }
        strip->pairs = 0;
    }
    if (strip->pairs >= capacity - 1) {
        if (o->current + 1 >= limit) return;
        AcdOutlineStrip* next = &o->strips[o->current + 1];
        next->first = static_cast<double(*)[3]>(acd_Alloc(size_t(capacity), sizeof(double[3])));
        next->second = static_cast<double(*)[3]>(acd_Alloc(size_t(capacity), sizeof(double[3])));
        if (!next->first || !next->second) {
            acd_Free(next->first);
            acd_Free(next->second);
            next->first = next->second = nullptr;
            return;
        }
        // A new strip begins with the last pair of the full one, so the two polygons share an edge
        // and leave no gap. With capacity 100, a strip closes at 99 pairs and the hundredth
        // becomes the second pair of the next.
        memcpy(next->first[0], strip->first[strip->pairs - 1], sizeof(double[3]));
        memcpy(next->second[0], strip->second[strip->pairs - 1], sizeof(double[3]));
        next->pairs = 1;
        // The move to the next strip is made only once both of its arrays exist, so a failed
        // allocation leaves the full strip as the current one.
        ++o->current;
        strip = next;
    }
    memcpy(strip->first[strip->pairs], a, sizeof(double[3]));
    memcpy(strip->second[strip->pairs], b, sizeof(double[3]));
    ++strip->pairs;
}

// The strips must start out zeroed, and the caller keeps ownership of them. For a closed path the
// last vertex must repeat the first. Arcs are first expanded into chords, then each inner point
// adds its joins in path order.
int32_t acd_BuildWideOutline(const AcdPolylineVertex* v, int32_t n, AcdOutlineStrips* o, int32_t closed,
                             int32_t capacity, int32_t limit) {
    if (n < 2) return 0;
    auto* E = static_cast<AcdPolylineVertex*>(acd_Alloc(size_t(capacity) + 1, sizeof(AcdPolylineVertex)));
    auto* counts = static_cast<int32_t*>(acd_Calloc(size_t(n), sizeof(int32_t)));
    if (!E || !counts) {
        acd_Free(E);
        acd_Free(counts);
        return ACD_ERR_NO_MEMORY;
    }
    const int32_t m = acd_ExpandBulges(v, n, E, capacity, counts);
    double q[4][3];
    if (!closed) {
        // The cap is built from the input vertices, not the expanded ones, because they still
        // carry the bulge and so give the arc's true tangent rather than the direction of its
        // first chord.
        acd_SegmentStartCap(&v[0], &v[1], q);
        appendJoin(o, 1, q, capacity, limit);
    }
    auto pt = [&](int32_t i, double* out) { setPoint(out, E[i].x, E[i].y, E[i].z); };
    double remembered[2][3] = {};
    bool haveRemembered = false;
    int32_t segment = 0, inSegment = 0;   // input segment of E[i] and E[i]'s place in it
    for (int32_t i = 1; i + 1 < m; ++i) {
        // E[i] is an input vertex when it ends the current segment's inserted points.
        ++inSegment;
        bool isVertex = false;
        // With 7 points inserted in the first segment, E[1] to E[7] are inside the arc and E[8],
        // the eighth step, is the input vertex that ends it. A straight segment has none inserted,
        // so its first step already is a vertex.
        if (segment < n - 1 && inSegment > counts[segment]) {
            isVertex = true;
            ++segment;
            inSegment = 0;
        }
        double prev[3], next[3];
        pt(i - 1, prev);
        pt(i + 1, next);
        int32_t got;
        // Where the width jumps, the corner is first laid down at the old width and then again at
        // the new one, which gives a clean step. If the new width is 0, a square end cap closes
        // the old width instead.
        if (E[i - 1].endWidth != E[i].startWidth) {
            if (E[i].startWidth == 0) {
                // The segment number has already moved on, so the segment that just ended is the
                // one before it. Its input vertices supply the arc's true end direction; inside an
                // arc the chord is used.
                if (isVertex && segment >= 1) acd_SegmentEndCap(&v[segment - 1], &v[segment], q);
                else acd_SegmentEndCap(&E[i - 1], &E[i], q);
                appendJoin(o, 1, q, capacity, limit);
            } else {
                got = acd_JoinSegments(prev, next, &E[i], E[i - 1].endWidth, q);
                appendJoin(o, got, q, capacity, limit);
            }
        }
        got = acd_JoinSegments(prev, next, &E[i], E[i].startWidth, q);
        appendJoin(o, got, q, capacity, limit);
        // A closed outline begins at E[1], not at the first vertex. That opening pair is kept and
        // added once more at the very end to close the ring. If the join gives two pairs the
        // second is kept, and if it gives none a start cap takes its place.
        if (closed && i == 1) {
            if (got == 0) {
                acd_SegmentStartCap(&E[1], &E[2], q);
                appendJoin(o, 1, q, capacity, limit);
                got = 1;
            }
            const int32_t last = got == 2 ? 2 : 0;
            memcpy(remembered[0], q[last], sizeof q[0]);
            memcpy(remembered[1], q[last + 1], sizeof q[0]);
            haveRemembered = true;
        }
    }
    if (closed && m >= 3) {
        double prev[3], next[3];
        // The last point repeats E[0], so the neighbours of the closing corner are the point
        // before that copy and E[1].
        pt(m - 2, prev);
        pt(1, next);
        int32_t got;
        if (E[m - 2].endWidth != E[0].startWidth) {
            got = acd_JoinSegments(prev, next, &E[0], E[m - 2].endWidth, q);
            appendJoin(o, got, q, capacity, limit);
        }
        got = acd_JoinSegments(prev, next, &E[0], E[0].startWidth, q);
        appendJoin(o, got, q, capacity, limit);
        if (haveRemembered) acd_AppendOutlinePair(o, remembered[0], remembered[1], capacity, limit);
    } else if (!closed) {
        acd_SegmentEndCap(&v[n - 2], &v[n - 1], q);
        appendJoin(o, 1, q, capacity, limit);
    }
    acd_Free(E);
    acd_Free(counts);
    return 0;
}

// Draws every filled strip as one polygon per visible view context, then releases the strip's
// arrays. The strips are used up by this call and cannot be drawn a second time.
int32_t acd_EmitWideOutline(AcdOutlineStrips* o, AcdEntityHeader* h, int32_t* pair, int32_t space,
                            const AcdLayerSlot* layer) {
    AcdDriverState& s = acd::State();
    for (int32_t k = 0; k <= o->current && k < ACD_OUTLINE_STRIPS; ++k) {
        AcdOutlineStrip& st = o->strips[k];
        if (st.first && st.pairs > 0) {
            const int32_t count = 2 * st.pairs;
            AcdViewContext* contexts[kMaxContexts];
            const int32_t n = acd_EntityContexts(space, contexts, kMaxContexts);
            for (int32_t i = 0; i < n; ++i) {
                AcdViewContext* c = contexts[i];
                if (acd::HiddenIn(c, layer)) continue;
                EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_POLYGON);
                if (!e) continue;
                auto* pts = static_cast<EEL_POINT*>(RMM_Alloc(size_t(count) * sizeof(EEL_POINT), 1));
                if (!pts) {
                    EEL_DestroyObject(e);
                    continue;
                }
                e->u.polygon.points = pts;
                e->u.polygon.pointCount = uint32_t(count);
                AcdTransform scratch;
                acd_ApplyExtrusion(&c->transform, &scratch, h->extrusion);
                bool ok = true;
                // The first side runs forwards and the second is filled in from the end, so the
                // points go once round the outline. With 3 pairs there are 6 points, and the
                // second side's pairs 0, 1 and 2 land at 5, 4 and 3.
                for (int32_t j = 0; j < st.pairs && ok; ++j)
                    ok = acd_PointToWorkChecked(c, st.first[j][0], st.first[j][1], st.first[j][2] + h->elevation,
                                                &pts[j]) &&
                         acd_PointToWorkChecked(c, st.second[j][0], st.second[j][1],
                                                st.second[j][2] + h->elevation, &pts[count - 1 - j]);
                // As in acd_EmitPolyline, the shared transform is put back before a failed
                // conversion can leave this pass.
                acd_RestoreTransform(&c->transform, &scratch, h->extrusion);
                if (!ok) {
                    EEL_DestroyObject(e);
                    continue;
                }
                EEL_POLYGON& g = e->u.polygon;
                g.area.width.unit = 0;
                g.area.width.value = 0;
                const uint32_t colour = acd_ResolveColour(pair ? pair[0] : h->colour, layer, s.currentInsert,
                                                          s.blockColour, s.targetLayer);
                g.area.lineColour = g.area.fillColour = colour;
                g.area.areaFlags = (g.area.areaFlags & ~0xFFFu) | 1u;
                g.fillRule &= ~1u;
                g.curveFlags = (g.curveFlags & ~0xEu) | 1u;
                g.penNumber = acd::ColourNumberOf(h, layer);
                g.dashScale = h->linetypeScale;
                g.area.lineStyle = acd::StyleFor(h->linetypeIndex, layer, c);
                EGF_CalcPolygonMer(e, acd::TargetMap());
                acd::FinishPlacement(c, e, layer, h->eedList);
            }
        }
        acd_Free(st.first);
        acd_Free(st.second);
        // acd_FinishPolyline goes over all strips again to free those not reached here, so the
        // freed pointers must not be left behind.
        st.first = st.second = nullptr;
        st.pairs = 0;
    }
    return 0;
}

int32_t acd_DrawPolyfaceFaces(AcdEntityHeader* h, int32_t* pair, int32_t space) {
    AcdPolylineState& p = P();
    AcdDriverState& s = acd::State();
    if (p.firstFace < 0 || !p.vertices) return 0;
    // This changes the header that was passed in; acd_FinishPolyline hands over its own copy of
    // the record.
    setPoint(h->extrusion, 0, 0, 1);
    EedList* eed = h->eedList;
    h->eedList = nullptr;
    AcdElementSet* set = acd_BeginElementSet(&s);
    if (!set) {
        h->eedList = eed;
        return ACD_ERR_NO_MEMORY;
    }
    const AcdLayerSlot* layer = acd::LayerOf(h);
    // The index of the first face record is also the number of corner positions stored before it.
    const uint32_t vertices = uint32_t(p.firstFace);
    // A face has at most four corners, and five points are enough to go round all of them and back
    // to the first.
    AcdPolylineVertex run[5];
    for (uint32_t f = vertices; f < p.count; ++f) {
        const AcdPolylineVertex& face = p.vertices[f];
        const int32_t n = face.faceCount > 4 ? 4 : face.faceCount;
        if (n <= 0) continue;
        // A face index names one of the mesh's vertices; any other is left out.
        auto vertexOf = [&](int32_t index, AcdPolylineVertex* out) {
            // Indices count from 1, and a negative one still names a corner but marks the edge
            // that starts there as invisible.
            const int32_t a = index < 0 ? -index : index;
            if (a < 1 || uint32_t(a) > vertices) return false;
            *out = p.vertices[a - 1];
            return true;
        };
        int32_t k = 0;
        // Each pass gathers one unbroken run of visible edges. For indices 1, 2, -3, 4 the first
        // run is 1, 2, 3 and stops because the edge from 3 is hidden; the second is 4, 1, wrapping
        // round to the first corner.
        while (k < n) {
            if (face.faces[k] <= 0) {
                ++k;
                continue;
            }
            int32_t len = 0;
            if (vertexOf(face.faces[k], &run[len])) ++len;
            do {
                if (vertexOf(face.faces[(k + 1) % n], &run[len])) ++len;
                ++k;
            } while (k < n && face.faces[k] > 0 && len < 5);
            // This steps past the hidden edge that ended the run.
            ++k;
            if (len >= 1) acd_EmitPolyline(run, len, p.startWidth, h, pair, space, layer);
        }
    }
    acd_EndElementSet(set, eed, &s);
    acd_FreeRecordBuffer(set);
    h->eedList = eed;
    return 0;
}

// Draws and clears the pending polyline. The shape is chosen in a fixed order: polyface mesh,
// polygon mesh, plain polyline of one width, and last the filled outline for bulges or varying
// widths.
int32_t acd_FinishPolyline(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    (void)body;
    AcdPolylineState& p = P();
    AcdDriverState& s = acd::State();
    if (!p.pending && s.insertPending) {
        // A SEQEND without a polyline ends an insert's attribute run.
        s.insertPending = 0;
        if (s.pendingElements) acd_FlushPendingInsert(s.pendingEed);
        acd_FreeEed(s.pendingEed);
        s.pendingEed = nullptr;
        s.pendingElements = 0;
        return 0;
    }
    if (!p.pending) return 0;
    if (!p.vertices || p.count < 2) {
        // Nothing to draw, but the polyline ends: left pending, a light-weight one's vertices
        // would take the VERTEX records that follow, past their end.
        endPending(p);
        return 0;
    }
    AcdEntityHeader record = *h;   // the completing record's elevation and thickness apply
    if (record.layerIndex != p.layerIndex) record.layerIndex = p.layerIndex;
    // Extended data gathered from the POLYLINE or its vertices takes precedence over that of the
    // completing record. Since record is a copy, the caller's header keeps its own list.
    if (p.eed) record.eedList = p.eed;
    record.linetypeIndex = p.linetypeIndex;
    const AcdLayerSlot* layer = acd::LayerOf(&record);
    acd_PreparePolylineVertices(&p, ACD_POLYLINE_CAPACITY);
    acd_DetectVaryingWidth();
    int32_t* colours = pair ? pair : s.colourPair;
    uint32_t m = p.mCount, n = p.nCount;
    // A smoothed surface is stored as a finer grid, and its size is given by the densities instead
    // of the M and N counts.
    if (p.surfaceType != 0) m = p.mDensity, n = p.nDensity;
    if (p.flags & 64) {
        acd_DrawPolyfaceFaces(&record, colours, space);
    } else if ((p.flags & 16) && m != 0 && n != 0) {
        drawMesh(&record, colours, space, layer, m, n);
    } else if (!p.hasBulges && !p.widthsVary) {
        // The elevation and extrusion saved with the polyline replace those of the completing
        // record here, as they do in the outline branch.
        record.elevation = p.elevation;
        memcpy(record.extrusion, p.extrusion, sizeof record.extrusion);
        acd_EmitPolyline(p.vertices, int32_t(p.count), p.startWidth, &record, colours, space, layer);
        if (h->thickness != 0) {
            // The thickness comes from the completing record. The same path is raised by it along
            // z and passed on with the closed flag to make the extruded sides.
            auto* top = static_cast<double(*)[3]>(acd_Alloc(p.count, sizeof(double[3])));
            if (top) {
                for (uint32_t i = 0; i < p.count; ++i)
                    setPoint(top[i], p.vertices[i].x, p.vertices[i].y, p.vertices[i].z + h->thickness);
                acd_ExtrudeOutline(top, int32_t(p.count), &record, colours, space, int32_t(p.flags & 1));
                acd_Free(top);
            }
        }
    } else {
        // The memory has to be zeroed: acd_AppendOutlinePair takes a null first pointer as a strip
        // not yet allocated and starts from strip 0.
        auto* o = static_cast<AcdOutlineStrips*>(acd_Calloc(1, sizeof(AcdOutlineStrips)));
        if (o) {
            acd_BuildWideOutline(p.vertices, int32_t(p.count), o, int32_t(p.flags & 1), ACD_POLYLINE_CAPACITY,
                                 ACD_OUTLINE_STRIPS);
            record.elevation = p.elevation;
            memcpy(record.extrusion, p.extrusion, sizeof record.extrusion);
            acd_EmitWideOutline(o, &record, colours, space, layer);
            for (int32_t k = 0; k < ACD_OUTLINE_STRIPS; ++k) acd_Free(o->strips[k].first), acd_Free(o->strips[k].second);
            acd_Free(o);
        }
    }
    // Whichever branch was taken, the state is cleared, so a later completing record cannot draw
    // the same vertices again.
    endPending(p);
    return 0;
}

} // extern "C"

namespace acd {

// The four converters share one pending state and depend on the order of records: a POLYLINE opens
// it, VERTEX records fill it and SEQEND draws it. An LWPOLYLINE fills it in one step and is drawn
// by the same acd_FinishPolyline.
void InstallPolylineConverters(AcdConverter* table) {
    table[ACD_CV_POLYLINE] = acd_BeginPolyline;
    table[ACD_CV_VERTEX] = acd_AddPolylineVertex;
    table[ACD_CV_SEQEND] = acd_FinishPolyline;
    table[ACD_CV_LWPOLYLINE] = acd_ConvertLwPolyline;
}

} // namespace acd
