// Bounding boxes: one walk over the scene keeps the accumulated transforms, records every
// primitive's instance transform in walk order (the ones its display lists multiply), bounds
// each primitive in its own coordinates and makes the scene's box the union of its instances.
#include <cmath>
#include <cstring>
#include <vector>

#include "e3dmem.h"
#include "e3dobj.h"
#include "render.h"
#include "vx/mpl.h"

namespace e3dbbox {

// Visit skips a non-primitive, with everything below it, once more than this many matrices are
// stacked. Only transforms that are set and not the identity add to the stack.
constexpr int kDepth = 1000;

// Three fields stand for the whole box, compared exactly. MergePoint writes all six fields when it
// takes a first point, so a box holding finite points does not read as empty.
bool Empty(const E3D_Box& b) { return b.xmin == E3D_BOX_EMPTY && b.xmax == E3D_BOX_EMPTY && b.ymin == E3D_BOX_EMPTY; }

// One bad coordinate drops the whole point. Without this an infinity would stay in the box for
// good, and a NaN in the first point would be copied in as a bound.
void Add(E3D_Box* b, double x, double y, double z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    e3dbbox_MergePoint(b, E3D_Point{x, y, z});
}
void Add(E3D_Box* b, const E3D_Point* p) {
    if (p) Add(b, p->x, p->y, p->z);
}
// A null array adds nothing, whatever its count says; the test sits in the loop condition.
void AddAll(E3D_Box* b, const E3D_Point* p, uint32_t n) {
    for (uint32_t i = 0; p && i < n; ++i) Add(b, &p[i]);
}
void AddPointers(E3D_Box* b, E3D_Point* const* p, uint32_t n) {
    for (uint32_t i = 0; p && i < n; ++i) Add(b, p[i]);
}
// An index past the end gives null, which Add ignores, so a bad index in a mesh costs that one
// corner and not the whole box.
const E3D_Point* At(E3D_Point* const* p, uint32_t n, uint32_t i) { return p && i < n ? p[i] : nullptr; }

// One B-spline point by de Boor over homogeneous coordinates (dimension d).
void DeBoor(const double* knots, const double* c, size_t stride, uint32_t order, uint32_t span, double t, int d, double* out) {
    // Room for an order of up to 24 and up to four coordinates. Neither is checked here, so the
    // caller must keep within them, with order at least 1.
    double w[24][4];
    const uint32_t k = order - 1;
    // Only the `order` control points that act on this span are loaded: with order 4 and span 5,
    // points 2 to 5.
    for (uint32_t j = 0; j <= k; ++j)
        for (int q = 0; q < d; ++q) w[j][q] = c[(span - k + j) * stride + q];
    // Each round blends neighbours and leaves one point fewer. j runs downwards because w[j - 1]
    // must still hold the previous round's value when w[j] is overwritten.
    for (uint32_t r = 1; r <= k; ++r)
        for (uint32_t j = k; j >= r; --j) {
            const double lo = knots[span - k + j], hi = knots[span + 1 + j - r];
            // Repeated knots can make the interval empty; a = 0 then keeps w[j - 1] and avoids a
            // division by zero.
            const double a = hi > lo ? (t - lo) / (hi - lo) : 0;
            for (int q = 0; q < d; ++q) w[j][q] = (1 - a) * w[j - 1][q] + a * w[j][q];
        }
    // The result is still homogeneous: the caller divides by the weight.
    for (int q = 0; q < d; ++q) out[q] = w[k][q];
}

// Parameters sampled densely over every non-empty span of the drawn range.
template <class Fn>
void Sample(const double* knots, uint32_t count, uint32_t order, int perSpan, Fn fn) {
    // The number of control points, which also ends the drawn range: 8 knots of order 4 give n =
    // 4, so span 3 is the only one visited. The count must not be below the order, or the unsigned
    // subtraction wraps.
    const uint32_t n = count - order;
    for (uint32_t s = order - 1; s < n; ++s) {
        if (!(knots[s + 1] > knots[s])) continue;
        // Both ends are included, so a span gives perSpan + 1 samples and the last one reaches the
        // end of the curve. A knot between two spans is sampled twice, which does not change a
        // box.
        for (int i = 0; i <= perSpan; ++i) fn(s, knots[s] + (knots[s + 1] - knots[s]) * i / perSpan);
    }
}

// A sampled box widened by a thousandth of its extent, so that the curve between samples
// stays inside.
void Pad(E3D_Box* b) {
    if (Empty(*b)) return;
    // The extent is the box's diagonal, and the same margin goes on every axis. A flat 3 by 4 box
    // has diagonal 5, so each side moves out by 0.005 and z gains a thickness of 0.01.
    const double d = 0.001 * std::sqrt((b->xmax - b->xmin) * (b->xmax - b->xmin) + (b->ymax - b->ymin) * (b->ymax - b->ymin) +
                                       (b->zmax - b->zmin) * (b->zmax - b->zmin));
    b->xmin -= d, b->xmax += d, b->ymin -= d, b->ymax += d, b->zmin -= d, b->zmax += d;
}

// An invalid curve adds nothing, and PrimitiveBox still reports 0 with the box left empty. A
// sample whose weight comes out as zero divides to a non-finite point, which Add drops.
void Curve(E3D_Box* b, const E3D_NurbsCurveBlock* c) {
    if (!egf3dnrb_CurveValid(c)) return;
    Sample(c->knots, c->knotCount, c->order, 64, [&](uint32_t s, double t) {
        double h[4];
        DeBoor(c->knots, c->control, 4, c->order, s, t, 4, h);
        Add(b, h[0] / h[3], h[1] / h[3], h[2] / h[3]);
    });
    Pad(b);
}

// Works in two stages: for each v sample the control net is reduced to one row of nu points, and
// that row is then sampled as a curve in u. The row stays homogeneous, because dividing by the
// weights before the second stage would give a different surface.
void Surface(E3D_Box* b, const E3D_NurbsSurfaceBlock* s) {
    if (!egf3dnrb_SurfaceValid(s)) return;
    const uint32_t nu = s->uKnotCount - s->uOrder, nv = s->vKnotCount - s->vOrder;
    std::vector<double> row;
    try {
        // Sized once and overwritten for each v sample. If the allocation fails, the box stays
        // empty and no error reaches the caller.
        row.resize(size_t(nu) * 4);
    } catch (...) {
        return;
    }
    Sample(s->vKnots, s->vKnotCount, s->vOrder, 16, [&](uint32_t sv, double v) {
        // The strides count doubles, not points: uStride leads from one row's start to the next,
        // vStride along a row.
        for (uint32_t i = 0; i < nu; ++i) DeBoor(s->vKnots, s->control + size_t(i) * s->uStride, size_t(s->vStride), s->vOrder, sv, v, 4, &row[4 * i]);
        (void)nv;
        Sample(s->uKnots, s->uKnotCount, s->uOrder, 16, [&](uint32_t su, double u) {
            double h[4];
            DeBoor(s->uKnots, row.data(), 4, s->uOrder, su, u, 4, h);
            Add(b, h[0] / h[3], h[1] / h[3], h[2] / h[3]);
        });
    });
    Pad(b);
}

// An arc's box from its angles in degrees: its ends and the axis extremes it passes.
void Arc(E3D_Box* b, double rx, double ry, float start, float end) {
    // The angles arrive in radians and are handled in degrees from here on. The sweep d serves
    // only to recognise a full turn; a partial arc is worked out from its two ends.
    double d = (double(end) - double(start)) * 57.29577951654374;
    if (!std::isfinite(d)) return;
    // A sweep of 1000 becomes 360 + 280 = 640 here, and the loop below takes it to 280. Whole
    // turns such as 1080 come out as 360, not 0, so they still count as full.
    if (d > 720.0) d = 360.0 + std::fmod(d - 360.0, 360.0);   // a long sweep in one step
    while (d > 360.0 && std::fabs(d - 360.0) >= 0.0001) d -= 360.0;
    if (std::fabs(d - 360.0) < 0.0001) {
        Add(b, -rx, -ry, 0), Add(b, rx, ry, 0);
        return;
    }
    // fmod keeps the sign of its argument, so -90 stays -90 and needs the added turn to become
    // 270.
    auto bring = [](double a) {
        a = std::fmod(a, 360.0);
        if (a < 0) a += 360.0;
        return a;
    };
    const double s = bring(double(start) * 57.29577951654374), e = bring(double(end) * 57.29577951654374);
    Add(b, rx * std::cos(s / 57.29577951654374), ry * std::sin(s / 57.29577951654374), 0);
    Add(b, rx * std::cos(e / 57.29577951654374), ry * std::sin(e / 57.29577951654374), 0);
    static const double axes[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    // When s is greater than e the arc crosses 0 and the two tests join with "or": from 300 to 60,
    // 0 passes and 90 does not. The tolerance keeps an extreme that an end only just reaches.
    auto passes = [&](double a) {   // counter-clockwise from s to e
        if (s <= e) return a >= s - 0.0001 && a <= e + 0.0001;
        return a >= s - 0.0001 || a <= e + 0.0001;
    };
    for (int k = 0; k < 4; ++k) {
        const double a = 90.0 * k;
        // Angle 0 is also tried as 360: an arc from 270 to 359.99995 fails the test at 0 but
        // passes at 360 within the tolerance.
        if (passes(a) || (k == 0 && passes(360.0))) Add(b, rx * axes[k][0], ry * axes[k][1], 0);
    }
}

} // namespace e3dbbox

using namespace e3dbbox;

// An empty source changes nothing, and an empty destination is replaced outright, since its marker
// values would otherwise be merged as if they were coordinates.
void e3dbbox_MergeBox(E3D_Box* d, const E3D_Box* s) {
    if (!d || !s || Empty(*s)) return;
    if (Empty(*d)) {
        *d = *s;
        return;
    }
    d->xmin = std::fmin(d->xmin, s->xmin), d->xmax = std::fmax(d->xmax, s->xmax);
    d->ymin = std::fmin(d->ymin, s->ymin), d->ymax = std::fmax(d->ymax, s->ymax);
    d->zmin = std::fmin(d->zmin, s->zmin), d->zmax = std::fmax(d->zmax, s->zmax);
}

// The first point makes a box of zero size at that point; later ones can only widen it.
void e3dbbox_MergePoint(E3D_Box* b, const E3D_Point& p) {
    if (!b) return;
    if (Empty(*b)) {
        *b = {p.x, p.x, p.y, p.y, p.z, p.z};
        return;
    }
    b->xmin = std::fmin(b->xmin, p.x), b->xmax = std::fmax(b->xmax, p.x);
    b->ymin = std::fmin(b->ymin, p.y), b->ymax = std::fmax(b->ymax, p.y);
    b->zmin = std::fmin(b->zmin, p.z), b->zmax = std::fmax(b->zmax, p.z);
}

// Returns 0 when the kind was handled, even if no point was usable and the box is still empty; -1
// for a wrong type, missing data or an unknown kind; 1 for a NURBS block whose word is not 1. The
// box is reset first, so an early failure does not leave old bounds in it. A placed primitive's
// frame is not applied here: Visit does that.
int32_t e3dbbox_PrimitiveBox(const E3D_Object* o, E3D_Box* b) {
    e3d::EmptyBox(b);
    if (!o || o->type != E3D_PRIMITIVE || !o->u.prim.data) return -1;
    const void* d = o->u.prim.data;
    // The kind alone decides which block type the untyped data is read as, so a new kind must be
    // matched with its exact layout.
    switch (o->u.prim.kind) {
    case 0: Add(b, &static_cast<const E3D_PointBlock*>(d)->p); return 0;
    case 1: Add(b, &static_cast<const E3D_LineBlock*>(d)->a), Add(b, &static_cast<const E3D_LineBlock*>(d)->b); return 0;
    case 2: AddAll(b, static_cast<const E3D_PolylineBlock*>(d)->points, static_cast<const E3D_PolylineBlock*>(d)->count); return 0;
    case 3: AddAll(b, static_cast<const E3D_PolygonBlock*>(d)->points, static_cast<const E3D_PolygonBlock*>(d)->count); return 0;
    case 4:
    case 5:
    case 6: AddAll(b, static_cast<const E3D_TriangleBlock*>(d)->p, 3); return 0;
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 25:
    case 26:
    case 27: AddAll(b, static_cast<const E3D_StripBlock*>(d)->points, static_cast<const E3D_StripBlock*>(d)->count); return 0;
    case 22:
    case 23:
    case 24: AddAll(b, static_cast<const E3D_QuadBlock*>(d)->p, 4); return 0;
    case 36: {
        const auto* pp = static_cast<const E3D_PolyPolylineBlock*>(d);
        for (uint32_t i = 0; pp->lines && i < pp->count; ++i)
            if (pp->lines[i]) AddAll(b, pp->lines[i]->points, pp->lines[i]->count);
        return 0;
    }
    case 39: {
        const auto* pp = static_cast<const E3D_PolyPolygonBlock*>(d);
        for (uint32_t i = 0; pp->items && i < pp->count; ++i)
            if (pp->items[i]) AddAll(b, pp->items[i]->points, pp->items[i]->count);
        return 0;
    }
    case 15: AddPointers(b, static_cast<const E3D_StlMeshBlock*>(d)->vertices, static_cast<const E3D_StlMeshBlock*>(d)->vertexCount); return 0;
    case 16: {
        const auto* m = static_cast<const E3D_IndexedMeshBlock*>(d);
        // The mesh is bounded through its index records, so a vertex that no triangle, line or
        // point uses does not widen the box.
        for (uint32_t i = 0; m->triangles && i < m->triangleCount; ++i)
            if (const E3D_IdxTriangle* t = m->triangles[i])
                for (uint32_t v : {t->v0, t->v1, t->v2}) Add(b, At(m->vertices, m->vertexCount, v));
        for (uint32_t i = 0; m->lines && i < m->lineCount; ++i)
            if (const E3D_IdxLine* l = m->lines[i])
                for (uint32_t v : {l->v0, l->v1}) Add(b, At(m->vertices, m->vertexCount, v));
        for (uint32_t i = 0; m->points && i < m->pointCount; ++i)
            if (const E3D_IdxPoint* p = m->points[i]) Add(b, At(m->vertices, m->vertexCount, p->v));
        return 0;
    }
    case 17: {
        const auto* first = static_cast<const E3D_FaceBlock*>(d);
        for (const E3D_FaceBlock* fb = first; fb; fb = fb->next) {
            // A block in the chain without vertices of its own indexes into the first block's.
            // Count and array are switched on the same test so that they stay a pair.
            const uint32_t vc = fb->vertexCount ? fb->vertexCount : first->vertexCount;
            E3D_Point* const* vs = fb->vertexCount ? fb->vertices : first->vertices;
            for (uint32_t i = 0; fb->faces && i < fb->faceCount; ++i)
                if (const E3D_Face* f = fb->faces[i])
                    for (uint32_t k = 0; f->vertexIndexes && k < f->vertexIndexCount; ++k) Add(b, At(vs, vc, f->vertexIndexes[k]));
        }
        return 0;
    }
    case 18: {
        const auto* s = static_cast<const E3D_LineSetBlock*>(d);
        for (uint32_t i = 0; s->lines && i < s->lineCount; ++i)
            if (const E3D_LineRec* l = s->lines[i])
                for (uint32_t k = 0; l->indexes && k < l->count; ++k) Add(b, At(s->vertices, s->vertexCount, l->indexes[k]));
        return 0;
    }
    case 19: AddPointers(b, static_cast<const E3D_PointSetBlock*>(d)->points, static_cast<const E3D_PointSetBlock*>(d)->pointCount); return 0;
    case 20: AddPointers(b, static_cast<const E3D_ElevGridBlock*>(d)->vertices, static_cast<const E3D_ElevGridBlock*>(d)->vertexCount); return 0;
    case 21: AddPointers(b, static_cast<const E3D_ExtrusionBlock*>(d)->vertices, static_cast<const E3D_ExtrusionBlock*>(d)->vertexCount); return 0;
    case 13: {
        const auto* m = static_cast<const E3D_TriMeshBlock*>(d);
        for (uint32_t i = 0; m->items && i < m->count; ++i) {
            const E3D_MeshItem& it = m->items[i];
            if (it.subKind >= 0 && it.subKind <= 2) AddAll(b, it.p, 3);
            else if (it.subKind >= 3 && it.subKind <= 8) {
                // For subkinds 3 to 8 the item's storage from p onwards is read as a strip record
                // instead of three corner points.
                const auto* s = reinterpret_cast<const E3D_StripBlock*>(&it.p);
                AddAll(b, s->points, s->count);
            }
        }
        return 0;
    }
    case 28: {
        const auto* m = static_cast<const E3D_QuadMeshBlock*>(d);
        for (uint32_t i = 0; m->items && i < m->count; ++i) {
            const auto* item = static_cast<const int32_t*>(m->items[i]);
            if (!item) continue;
            // An item is an int32_t subkind with its data 8 bytes from the start. The cast to
            // bytes matters: adding 8 to the int32_t pointer would move 32 bytes.
            const void* data = reinterpret_cast<const uint8_t*>(item) + 8;
            if (item[0] >= 0 && item[0] <= 2) AddAll(b, static_cast<const E3D_QuadBlock*>(data)->p, 4);
            else if (item[0] >= 3 && item[0] <= 5)
                AddAll(b, static_cast<const E3D_StripBlock*>(data)->points, static_cast<const E3D_StripBlock*>(data)->count);
        }
        return 0;
    }
    case 14: {
        // Visit turns back kind 14 before it asks for a box, so the scene walk does not reach this
        // case.
        const auto* s = static_cast<const E3D_StrippedBlock*>(d);
        for (uint32_t g = 0; s->groups && g < s->count; ++g)
            for (uint32_t k = 0; s->groups[g].strips && k < s->groups[g].stripCount; ++k)
                AddAll(b, s->groups[g].strips[k].points, s->groups[g].strips[k].count);
        return 0;
    }
    case 43: {
        const auto* body = static_cast<const E3D_BodyBlock*>(d);
        for (uint32_t g = 0; body->groups && g < body->count; ++g)
            for (uint32_t k = 0; body->groups[g].triangles && k < body->groups[g].triangleCount; ++k)
                AddAll(b, body->groups[g].triangles[k].p, 3);
        return 0;
    }
    case 29: {
        const double r = static_cast<const E3D_SphereBlock*>(d)->radius;
        // Two opposite corners are enough to span a box, here and for the solids below.
        Add(b, -r, -r, -r), Add(b, r, r, r);
        return 0;
    }
    case 30: {
        const auto* c = static_cast<const E3D_ConeBlock*>(d);
        // The height follows from the slope at the base, in degrees: radius 2 at 45 degrees gives
        // a height of 2. The base lies on z = 0.
        const double r = c->baseRadius, h = std::tan(c->baseAngle * 0.01745329251888889) * r;
        Add(b, -r, -r, 0), Add(b, r, r, h);
        return 0;
    }
    case 31: {
        const auto* c = static_cast<const E3D_CylinderBlock*>(d);
        // The wider end bounds both. A negative height also works, as merging the corners sorts
        // the z bounds.
        const double r = std::fmax(c->top, c->base);
        Add(b, -r, -r, 0), Add(b, r, r, c->height);
        return 0;
    }
    case 32: {
        const auto* x = static_cast<const E3D_BoxBlock*>(d);
        Add(b, -x->sx / 2, -x->sy / 2, -x->sz / 2), Add(b, x->sx / 2, x->sy / 2, x->sz / 2);
        return 0;
    }
    case 35: {
        const auto* t = static_cast<const E3D_TorusBlock*>(d);
        // The tube's radius, from the torus's outer and inner radii: 5 and 3 give 1, so z runs
        // from -1 to 1.
        const double tube = (t->outer - t->inner) / 2;
        Add(b, -t->outer, -t->outer, -tube), Add(b, t->outer, t->outer, tube);
        return 0;
    }
    case 37: {
        const auto* c = static_cast<const E3D_CircleBlock*>(d);
        Arc(b, c->radius, c->radius, c->start, c->end);
        return 0;
    }
    case 38: {
        const auto* e = static_cast<const E3D_EllipseBlock*>(d);
        Arc(b, e->rx, e->ry, e->start, e->end);
        return 0;
    }
    case 33: return egf3dtxt_Box(o, b);
    case 40:
        // The box is still empty at this return, and the non-zero result makes Visit keep the box
        // the object already has.
        if (static_cast<const E3D_NurbsCurveBlock*>(d)->word != 1) return 1;
        Curve(b, static_cast<const E3D_NurbsCurveBlock*>(d));
        return 0;
    case 41:
        if (static_cast<const E3D_NurbsSurfaceBlock*>(d)->word != 1) return 1;
        Surface(b, static_cast<const E3D_NurbsSurfaceBlock*>(d));
        return 0;
    default: return -1;
    }
}

namespace e3dbbox {

// Element (row, c) sits at c * 4 + row. The product transforms by b first and then by a, so the
// outer transform goes on the left. It is built in r, so out may be the same array as a or b.
void Multiply(const double* a, const double* b, double* out) {   // column order: a × b
    double r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double v = 0;
            for (int k = 0; k < 4; ++k) v += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = v;
        }
    std::memcpy(out, r, sizeof r);
}

// An all-zero matrix counts as no transform; multiplied in, it would collapse everything below
// onto one point.
bool Unset(const MPL_Matrix3D* m) {
    for (int i = 0; i < 16; ++i)
        if (m->m[i / 4][i % 4] != 0) return false;
    return true;
}

// The last stack entry is the product of all transforms from the root down to the current object.
// Visit reads it without a check, so the stack must hold at least one matrix before the walk
// begins.
struct Walk {
    std::vector<std::vector<double>> stack;   // column order
    E3D_Box scene;
};

void Visit(E3D_Object* o, Walk& w) {
    if (!o) return;
    // Not to be used after the push below, which can reallocate the stack.
    const double* top = w.stack.back().data();
    if (o->type == E3D_PRIMITIVE) {
        E3D_PrimitiveBody& p = o->u.prim;
        if (p.kind == 14) return;   // its transforms are its own
        double placed[16];
        std::memcpy(placed, top, sizeof placed);
        // The primitive's own frame acts before the accumulated transform. Text keeps its frame in
        // a member, while the other placed kinds are read as starting with it.
        if (egf3dsol_IsPlaced(p.kind) && p.data) {
            double frame[16];
            egf3dsol_FrameMatrix(p.kind == 33 ? &static_cast<const E3D_TextBlock*>(p.data)->f : static_cast<const E3D_Frame*>(p.data),
                                 frame);
            Multiply(top, frame, placed);
        }
        // Recorded in the engine's row order: RecordMatrix transposes into OpenGL's.
        double rows[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) rows[r * 4 + c] = placed[c * 4 + r];
        // Recorded before any test of the box, so a primitive without usable bounds still takes
        // its place in the order. An object reached through several instances is recorded once per
        // visit.
        egfvport_RecordMatrix(o, rows);
        // A defined box met under the identity is kept as it is.
        const E3D_Box& own = o->box;
        // Truncation makes 2147483647.5 count as undefined too, and one such field is enough to
        // have the box computed again.
        const bool defined = std::trunc(own.xmin) != 2147483647.0 && std::trunc(own.xmax) != 2147483647.0 &&
                             std::trunc(own.ymin) != 2147483647.0 && std::trunc(own.ymax) != 2147483647.0 &&
                             std::trunc(own.zmin) != 2147483647.0 && std::trunc(own.zmax) != 2147483647.0;
        static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        E3D_Box local;
        // The test looks at the accumulated transform, not at the primitive's own frame. The new
        // box goes through `local` so that a failed computation leaves the object's box as it was.
        if (!(defined && std::memcmp(top, identity, sizeof identity) == 0) && e3dbbox_PrimitiveBox(o, &local) == 0) o->box = local;
        const E3D_Box& bx = o->box;
        if (Empty(bx) || std::trunc(bx.xmin) == 2147483647.0) return;
        // The bits of k pick the corner: k = 5 takes xmax, ymin and zmax. All eight are needed
        // because a rotation can make any of them the extreme one; the result encloses the turned
        // box and may be looser than the shape itself.
        for (int k = 0; k < 8; ++k) {
            const double x = k & 1 ? bx.xmax : bx.xmin, y = k & 2 ? bx.ymax : bx.ymin, z = k & 4 ? bx.zmax : bx.zmin;
            Add(&w.scene, placed[0] * x + placed[4] * y + placed[8] * z + placed[12], placed[1] * x + placed[5] * y + placed[9] * z + placed[13],
                placed[2] * x + placed[6] * y + placed[10] * z + placed[14]);
        }
        return;
    }
    if (w.stack.size() > size_t(kDepth)) return;
    const MPL_Matrix3D* t = e3d::Transform(o);
    // The flag is kept because the pop at the end must match this decision exactly; an unmatched
    // push would leave this transform on later siblings.
    const bool push = t && !Unset(t) && !MPL_MTX3D_IsIdentityMatrix(t);
    if (push) {
        double flat[16];
        MPL_MTX3D_TransposeAndFlatten(t, flat);
        std::vector<double> m(16);
        Multiply(top, flat, m.data());
        w.stack.push_back(std::move(m));
    }
    // A reference list's objects are not numbered for the lists, so they record nothing.
    if (o->type == E3D_INSTANCE) {
        // The shared object is walked under this instance's transform, while its box stays in its
        // own coordinates.
        Visit(o->u.instance.referenced, w);
    } else if (e3d::IsContainer(o->type)) {
        if (E3D_ChildList* l = e3d::Children(o))
            for (E3D_Object* c = l->first; c; c = c->next) Visit(c, w);
    }
    if (push) w.stack.pop_back();
}

} // namespace e3dbbox

// Besides the scene's box this updates the primitives' boxes and records their matrices, so it has
// effects even when the root is not a scene.
int32_t e3dbbox_Walk(E3D_Object* scene) {
    if (!scene) return -1;
    Walk w;
    try {
        // The identity at the bottom gives Visit its first matrix and is never popped.
        w.stack.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    } catch (...) {
        return -1;
    }
    e3d::EmptyBox(&w.scene);
    try {
        Visit(scene, w);
    } catch (...) {
        return -1;   // the stack could not grow: the boxes stay as far as they came
    }
    // Only a root of scene type receives the union, and only after a complete walk.
    if (scene->type == E3D_SCENE) scene->box = w.scene;
    return 0;
}
