// The scene walk at close: every geometry element under the page's scene root is converted, under
// the product of the matrices above it, into the arrays the XGL writer reads, and written.
#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <vector>

#include "cvt.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace {

constexpr const char* kHigh = "c3dhigh";
constexpr MSGID kMsgText = 34051;   // "%s"

double Length(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
// A zero vector is left as it is instead of being divided by zero, so callers may get a zero
// normal or axis back.
void Normalize(double* v) {
    const double l = Length(v);
    if (l != 0) v[0] /= l, v[1] /= l, v[2] /= l;
}

// The arrays of one conversion: allocated here, handed to the writer, freed after its call.
struct Arrays {
    uint32_t vertexCount = 0, triangleCount = 0;
    double* vertices = nullptr;
    double* normals = nullptr;   // given along untransformed, or NULL
    uint32_t** triangles = nullptr;
    // The counts are stored before anything is allocated, so after a failure part way the
    // destructor still goes over every row; rows not reached hold NULL from the zeroed allocation.
    // Every row has three cells even where a segment fills two of them or a point one, and the
    // cells nobody sets stay 0.
    bool Make(uint32_t vc, uint32_t tc) {
        vertexCount = vc, triangleCount = tc;
        vertices = static_cast<double*>(RMM_CallocName(size_t(vc) * 3, sizeof(double), kHigh, __LINE__));
        triangles = tc ? static_cast<uint32_t**>(RMM_CallocName(tc, sizeof(uint32_t*), kHigh, __LINE__)) : nullptr;
        if (!vertices || (tc && !triangles)) return false;
        for (uint32_t i = 0; i < tc; ++i)
            if (!(triangles[i] = static_cast<uint32_t*>(RMM_CallocName(3, sizeof(uint32_t), kHigh, __LINE__)))) return false;
        return true;
    }
    // Vertices through M's linear part.
    void Place(const MPL_Matrix3D& m, const E3D_Point* src) {
        // The translation is left out here: the line writer sends it separately as the scene's
        // position. Adding it here too would move the vertices twice.
        for (uint32_t i = 0; i < vertexCount; ++i) {
            double* v = vertices + 3 * size_t(i);
            v[0] = src[i].x, v[1] = src[i].y, v[2] = src[i].z;
            c3d_TransformVector(&m, v, v + 1, v + 2);
        }
    }
    void Set(uint32_t i, uint32_t a, uint32_t b, uint32_t c) {
        triangles[i][0] = a, triangles[i][1] = b, triangles[i][2] = c;
    }
    // Rows go before the table that holds their addresses. The normals are not freed, because they
    // point into the element's own data block.
    ~Arrays() {
        if (triangles) {
            for (uint32_t i = 0; i < triangleCount; ++i) RMM_Free(triangles[i]);
            RMM_Free(triangles);
        }
        RMM_Free(vertices);
    }
};

// Gives a copy, so a conversion can combine it with a placement without changing the stack. With
// nothing on the stack the identity stands in.
MPL_Matrix3D Current(Medium3DScene* s) {
    MPL_Matrix3D* top = c3d_MatrixStackTop(&s->matrices);
    MPL_Matrix3D m;
    if (top) m = *top;
    else c3d_SetIdentity(&m);
    return m;
}

// Elements from an IGES source get their material from colour; every other source format uses the
// full attributes.
void PutMaterial(E3D_Medium* t, E3D_Object* o) {
    Medium3DScene* s = c3d_Scene(t);
    if (s->sourceFormat == kFormatIges) c3d_MaterialFromColour(t, &o->u.prim.attrs);
    else c3d_MaterialFromAttributes(t, &o->u.prim.attrs);
}

// The frame: vertices through the linear part of M, its translation as the position, then
// the material and one writer call.
int32_t Write(E3D_Medium* t, E3D_Object* o, Arrays& a, const MPL_Matrix3D& m, const double* src) {
    Medium3DScene* s = c3d_Scene(t);
    for (uint32_t i = 0; i < a.vertexCount; ++i) {
        double* v = a.vertices + 3 * size_t(i);
        std::memcpy(v, src + 3 * size_t(i), 3 * sizeof(double));
        c3d_TransformVector(&m, v, v + 1, v + 2);
    }
    // Column 3 of the matrix is the translation. The vertices above got the linear part alone, so
    // a matrix that moves by (10, 0, 0) leaves them as they were and puts 10 into position[0].
    for (int i = 0; i < 3; ++i) s->position[i] = m.m[i][3];
    s->vertexCount = a.vertexCount, s->triangleCount = a.triangleCount;
    s->vertices = a.vertices, s->triangles = a.triangles;
    s->vertexNormals = a.normals;
    // The writer kind has to agree with the arrays: 9 goes with vertex normals, 1 without.
    s->writerKind = a.normals ? 9 : 1;
    PutMaterial(t, o);
    const int32_t r = xgl_WriteMesh(t, o->u.prim.name);
    // The arrays belong to the caller's Arrays and are freed when it returns, so the scene must
    // let go of them here or it would keep dangling pointers.
    s->vertexCount = s->triangleCount = 0;
    s->vertices = nullptr, s->triangles = nullptr, s->vertexNormals = nullptr;
    return r;
}

// Kinds 4, 5, 6: refused without a parent or inside a quad mesh; a session takes them.
int32_t Triangle(E3D_Medium* t, E3D_Object* o, const MPL_Matrix3D& m) {
    Medium3DContext* c = c3d_Context(t);
    // State 2 is the quad mesh, state 1 the triangle session that takes the triangle further down.
    if (!c->parent || c->state == 2) return -1;
    const int32_t kind = o->u.prim.kind;
    const auto* p = static_cast<const E3D_TriangleBlock*>(o->u.prim.data);
    const double* q = &p->p[0].x;
    double n[3];
    // Kind 6 brings its own vertex normals, and the first one serves as the face normal. The other
    // kinds compute it from the points, which also weeds out degenerate triangles.
    if (kind == 6) {
        std::memcpy(n, &static_cast<const E3D_TriangleVNBlock*>(o->u.prim.data)->n[0], sizeof n);
    } else {
        // Looks for the first vertex that differs from vertex 0. For points A, A, B it stops at i
        // = 2, where no further vertex is left to span a plane, and the triangle is refused.
        int i = 1;
        while (i < 3 && q[3 * i] == q[0] && q[3 * i + 1] == q[1] && q[3 * i + 2] == q[2]) ++i;
        if (i >= 2) return -1;   // no vertex after the first differing one
        const double* a = q + 3 * i;
        const double* b = q + 3 * (i + 1);
        // With i = 1 this is (P2 - P1) x (P0 - P1), the right-handed normal of the vertex order.
        // For (0,0,0), (1,0,0), (0,1,0): u = (-1,1,0), w = (-1,0,0), n = (0,0,1).
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {q[0] - a[0], q[1] - a[1], q[2] - a[2]};
        n[0] = u[1] * w[2] - u[2] * w[1], n[1] = u[2] * w[0] - u[0] * w[2], n[2] = u[0] * w[1] - u[1] * w[0];
        // The cross product is not normalised yet, so its size is twice the triangle's area and
        // the limit depends on the model's units: legs of 1e-5 at a right angle give 1e-10 and are
        // refused.
        if (std::fabs(n[0]) <= 1e-9 && std::fabs(n[1]) <= 1e-9 && std::fabs(n[2]) <= 1e-9) return -1;
    }
    Normalize(n);
    // Inside a session the points go to the mesh as given, with the unit face normal, and nothing
    // is written now: c3d_EndMeshSession writes the mesh as a whole.
    if (c->state == 1) return MESH_SubmitTriangleFaceNorm(c->mesh, q, n) == 0 ? 0 : -1;
    Arrays a;
    if (!a.Make(3, 1)) return -1;
    a.Set(0, 0, 1, 2);
    // The pointer covers the three vertex normals in a row, so the points must lie in memory as
    // plain runs of three doubles; the coordinates are passed on the same assumption.
    if (kind == 6) a.normals = &static_cast<E3D_TriangleVNBlock*>(o->u.prim.data)->n[0].x;
    return Write(t, o, a, m, q);
}

// Kinds 7, 8, 11, 12 and 25 to 27: strips, fans and quad strips by their index orders.
int32_t Strip(E3D_Medium* t, E3D_Object* o, const MPL_Matrix3D& m) {
    const int32_t kind = o->u.prim.kind;
    const auto* b = static_cast<const E3D_StripBlock*>(o->u.prim.data);
    if (!b->points || b->count < 3) return -1;
    const uint32_t n = b->count;
    const bool quads = kind >= 25;
    // A quad strip gains a quad with each further pair of points, and an odd last point joins no
    // triangle: n = 7 gives 2 * (5 / 2) = 4 triangles, while a plain strip or fan of 7 gives 5.
    const uint32_t tris = quads ? 2 * ((n - 2) / 2) : n - 2;
    Arrays a;
    if (!a.Make(n, tris)) return -1;
    uint32_t k = 0;
    if (quads) {
        // Each step takes the pair (v - 1, v) with the pair before it. For n = 6 the triangles are
        // (0,1,3), (0,3,2), (2,3,5), (2,5,4), which is just the number allocated above.
        for (uint32_t v = 3; v <= n - 1; v += 2) a.Set(k++, v - 3, v - 2, v), a.Set(k++, v - 3, v, v - 1);
    } else {
        const bool fan = kind == 8 || kind == 12;
        for (uint32_t j = 0; j < tris; ++j) {
            // In a strip every second triangle swaps its first two indices, so that all face the
            // same way: (0,1,2), then (2,1,3), then (2,3,4). A fan shares point 0 and needs no
            // swap.
            if (fan) a.Set(j, 0, j + 1, j + 2);
            else if (j % 2 == 0) a.Set(j, j, j + 1, j + 2);
            else a.Set(j, j + 1, j, j + 2);
        }
    }
    // Normals are handed over as a bare pointer with no count of their own, so a list shorter than
    // the points is dropped and the strip is written without normals.
    const bool along = (kind == 11 || kind == 12 || kind == 27) && b->normals && b->normalCount >= n;
    if (along) a.normals = &b->normals[0].x;
    return Write(t, o, a, m, &b->points[0].x);
}

// Kinds 22 to 24: two triangles (0, 1, 2) and (0, 2, 3).
int32_t Quad(E3D_Medium* t, E3D_Object* o, const MPL_Matrix3D& m) {
    auto* b = static_cast<E3D_QuadBlock*>(o->u.prim.data);
    Arrays a;
    if (!a.Make(4, 2)) return -1;
    a.Set(0, 0, 1, 2), a.Set(1, 0, 2, 3);
    // Only kind 24 passes its normals; kinds 22 and 23 leave them NULL and are written as plain
    // triangles.
    if (o->u.prim.kind == 24) a.normals = &b->n[0].x;
    return Write(t, o, a, m, &b->p[0].x);
}

// Kind 3: ears clipped about the polygon's reference normal, on its untransformed vertices.
int32_t Polygon(E3D_Medium* t, E3D_Object* o, const MPL_Matrix3D& m) {
    const auto* b = static_cast<const E3D_PolygonBlock*>(o->u.prim.data);
    if (!b->points || b->count < 3) return -1;
    const uint32_t n = b->count;
    const E3D_Point* v = b->points;
    double normal[3] = {b->faceNormal.x, b->faceNormal.y, b->faceNormal.z};
    // Vertex normals take the place of the face normal: their sum points in their average
    // direction. If they cancel out, the reference normal is zero, no corner counts as an ear, and
    // a single triangle comes back.
    if (b->normals) {
        normal[0] = normal[1] = normal[2] = 0;
        for (uint32_t i = 0; i < n; ++i) normal[0] += b->normals[i].x, normal[1] += b->normals[i].y, normal[2] += b->normals[i].z;
    }
    Normalize(normal);
    std::vector<uint32_t> tri;
    c3d_EarClip(&v[0].x, n, normal, &tri);
    Arrays a;
    // The full set of points is kept, including collinear ones that clipping dropped, because the
    // triangle indices refer to the original numbering.
    if (!a.Make(n, uint32_t(tri.size() / 3))) return -1;
    for (uint32_t i = 0; i < a.triangleCount; ++i) a.Set(i, tri[3 * i], tri[3 * i + 1], tri[3 * i + 2]);
    return Write(t, o, a, m, &v[0].x);
}

// A size or width outside [0, 100] (or not a number) becomes 1, in the record too.
double Clamped(float& v) {
    // The test is written as a negation because a NaN fails both comparisons and so ends up as 1
    // as well.
    if (!(v >= 0 && v <= 100)) v = 1.0f;
    return v;
}

// Line and point sets take the same arrays: their segments or point references are the
// triples.
using Lines = Arrays;

int32_t LineWrite(E3D_Medium* t, E3D_Object* o, Lines& l, const MPL_Matrix3D& m, bool points) {
    Medium3DScene* s = c3d_Scene(t);
    for (int i = 0; i < 3; ++i) s->position[i] = m.m[i][3];
    s->lineVertexCount = l.vertexCount;
    // Both forms share lineVertexCount, set above, but use their own pointers and writer kind: 5
    // for points, 3 for segments.
    if (points) s->points = l.vertices, s->pointCount = l.triangleCount, s->pointReferences = l.triangles, s->writerKind = 5;
    else s->lineVertices = l.vertices, s->segmentCount = l.triangleCount, s->segments = l.triangles, s->writerKind = 3;
    // The blended material depends on the element's own kind. A polyline written as part of a kind
    // 36 set therefore takes the last branch, although it comes through the same routine as kind
    // 2.
    if (s->sourceFormat == kFormatIges) c3d_MaterialFromColour(t, &o->u.prim.attrs);
    else if (o->u.prim.kind == 2) c3d_MaterialFromAttributesBlended(t, &o->u.prim.attrs, 0);
    else c3d_MaterialFromAttributes(t, &o->u.prim.attrs);
    const int32_t r = xgl_WriteMesh(t, o->u.prim.name);
    // Cleared before the caller's arrays are freed, for the same reason as in Write.
    s->lineVertexCount = s->pointCount = s->segmentCount = 0;
    s->points = s->lineVertices = nullptr;
    s->pointReferences = s->segments = nullptr;
    return r;
}

// Segments (i, i + 1), and (n - 1, 0) when closed.
int32_t PolylineWrite(E3D_Medium* t, E3D_Object* o, const E3D_PolylineBlock* b, const MPL_Matrix3D& m) {
    if (!b->points || b->count < 1) return -1;
    const uint32_t n = b->count;
    // Four points give 3 segments when open and 4 when closed. The closing segment is row n - 1,
    // which exists only because of the extra one counted here.
    const uint32_t segments = n - 1 + (b->closed ? 1 : 0);
    Lines l;
    if (!l.Make(n, segments)) return -1;
    l.Place(m, b->points);
    for (uint32_t i = 0; i + 1 < n; ++i) l.triangles[i][0] = i, l.triangles[i][1] = i + 1;
    if (b->closed) l.triangles[n - 1][0] = n - 1, l.triangles[n - 1][1] = 0;
    return LineWrite(t, o, l, m, false);
}

int32_t PointOrLine(E3D_Medium* t, E3D_Object* o, const MPL_Matrix3D& m) {
    Medium3DScene* s = c3d_Scene(t);
    Lines l;
    switch (o->u.prim.kind) {
    case 0: {
        auto* b = static_cast<E3D_PointBlock*>(o->u.prim.data);
        // The single reference is already right after the zeroed allocation: row 0 holds 0, the
        // index of the one vertex.
        if (!l.Make(1, 1)) return -1;
        s->pointSize = Clamped(b->size);
        l.Place(m, &b->p);
        return LineWrite(t, o, l, m, true);
    }
    case 1: {
        auto* b = static_cast<E3D_LineBlock*>(o->u.prim.data);
        if (!l.Make(2, 1)) return -1;
        s->lineWidth = Clamped(b->width);
        // Place reads its points from one array, so the two ends are copied side by side first.
        const E3D_Point ends[2] = {b->a, b->b};
        l.Place(m, ends);
        // Only the second index has to be set; the first is 0 from the allocation.
        l.triangles[0][1] = 1;
        return LineWrite(t, o, l, m, false);
    }
    default: return PolylineWrite(t, o, static_cast<const E3D_PolylineBlock*>(o->u.prim.data), m);
    }
}

// Kind 36: each polyline of the set as one of kind 2; a polyline of one point is skipped.
int32_t PolyPolyline(E3D_Medium* t, E3D_Object* o, const MPL_Matrix3D& m) {
    const auto* b = static_cast<const E3D_PolyPolylineBlock*>(o->u.prim.data);
    if (!b->lines) return -1;
    int32_t r = 0;
    // A polyline that fails does not stop the ones after it; what was written stays, and the
    // result is -1 if at least one failed. Skipped ones do not count as failures.
    for (uint32_t i = 0; i < b->count; ++i)
        if (b->lines[i] && b->lines[i]->count > 1 && PolylineWrite(t, o, b->lines[i], m) != 0) r = -1;
    return r;
}

// The angular steps, as given rather than recomputed from pi.
constexpr double kQuarter = 1.5707963267, kStep15 = 0.26179938778333334, kStep10 = 0.17453292518888888;
constexpr double kDegree = 0.01745329251888889, kSmallest = 1e-10;

bool Big(double v) { return v >= kSmallest; }   // false for a NaN too

// A solid's vertices and triangles, under C × its placement.
int32_t Solid(E3D_Medium* t, E3D_Object* o, const MPL_Matrix3D& c) {
    // The solid's block is read as a frame from its first byte, so each solid block must begin
    // with its placement; the cases below read the same address again as their own type.
    const auto* f = static_cast<const E3D_Frame*>(o->u.prim.data);
    MPL_Matrix3D m;
    c3d_PlacementMatrix(&f->origin.x, &m);
    // The solid's points are built around its own origin. This order applies its placement first
    // and the matrices above it second; the other way round, the placement would be taken in the
    // wrong axes.
    c3d_PreMultiply(&c, &m);
    std::vector<double> v;
    auto put = [&](double x, double y, double z) { v.push_back(x), v.push_back(y), v.push_back(z); };
    std::vector<std::array<uint32_t, 3>> tri;
    auto tr = [&](uint32_t a, uint32_t b, uint32_t d) { tri.push_back({a, b, d}); };
    switch (o->u.prim.kind) {
    case 32: {
        const auto* b = static_cast<const E3D_BoxBlock*>(o->u.prim.data);
        if (!Big(b->sx) || !Big(b->sy) || !Big(b->sz)) return -1;
        const double x = b->sx / 2, y = b->sy / 2, z = b->sz / 2;
        // The box is centred on the placement's origin. Corners 0 to 3 lie on the -x side, and 4
        // to 7 are the same corners on the +x side.
        const double corners[8][3] = {{-x, -y, z}, {-x, -y, -z}, {-x, y, -z}, {-x, y, z},
                                      {x, -y, z},  {x, -y, -z},  {x, y, -z},  {x, y, z}};
        for (const auto& p : corners) put(p[0], p[1], p[2]);
        // Six triangles start from corner 3 and six from corner 5, which are diagonally opposite,
        // so each of the six faces touches one of them. The index order makes every triangle face
        // outwards.
        static const uint32_t order[12][3] = {{3, 1, 0}, {3, 7, 6}, {3, 0, 4}, {5, 0, 1}, {5, 6, 7}, {5, 1, 2},
                                              {3, 2, 1}, {3, 6, 2}, {3, 4, 7}, {5, 4, 0}, {5, 7, 4}, {5, 2, 6}};
        for (const auto& k : order) tr(k[0], k[1], k[2]);
        break;
    }
    case 30: {
        const auto* b = static_cast<const E3D_ConeBlock*>(o->u.prim.data);
        const bool mantle = b->parts & 1, disk = b->parts & 2;
        // Neither part selected: there is nothing to write.
        if (!Big(b->baseRadius) || (!mantle && !disk)) return -1;
        // The base angle is in degrees, between the base and the slope: radius 2 at 45 degrees
        // gives a height of about 2.
        const double r = b->baseRadius, h = r * std::tan(b->baseAngle * kDegree);
        // The rim is needed by both parts and takes vertices 0 to 23, so the apex, if there is
        // one, is vertex 24. The base disk is a fan of 22 triangles from vertex 0, wound the other
        // way round so that it faces down.
        for (int j = 0; j < 24; ++j) put(r * std::cos(j * kStep15), r * std::sin(j * kStep15), 0);
        if (mantle) put(0, 0, h);
        if (disk)
            for (uint32_t k = 1; k <= 22; ++k) tr(0, k + 1, k);
        if (mantle)
            for (uint32_t k = 0; k < 24; ++k) tr(24, k, (k + 1) % 24);
        break;
    }
    case 31: {
        const auto* b = static_cast<const E3D_CylinderBlock*>(o->u.prim.data);
        // Both radii must pass even when just one end disk is selected, so a cylinder that tapers
        // to a point is refused here.
        if (!Big(b->top) || !Big(b->base)) return -1;
        const bool mantle = b->parts & 1, bottom = b->parts & 2, top = b->parts & 4;
        const double rt = b->top, rb = b->base, h = b->height;
        // With the mantle the two rings are interleaved, base points at even indices and top
        // points at odd ones, and the end disks reuse them. That is why their loops go in steps of
        // 2.
        if (mantle) {
            for (int j = 0; j < 24; ++j) {
                put(rb * std::cos(j * kStep15), rb * std::sin(j * kStep15), 0);
                put(rt * std::cos(j * kStep15), rt * std::sin(j * kStep15), h);
            }
            for (uint32_t k = 1; k <= 24; ++k) {
                // The remainder closes the ring: k = 24 gives p = 46 and q = 0, hence the
                // triangles (46,0,1) and (46,1,47).
                const uint32_t p = 2 * (k - 1), q = 2 * (k % 24);
                tr(p, q, q + 1), tr(p, q + 1, p + 1);
            }
            if (bottom)
                for (uint32_t j = 2; j <= 44; j += 2) tr(0, j + 2, j);
            if (top)
                for (uint32_t j = 5; j <= 47; j += 2) tr(1, j - 2, j);
        } else {
            if (bottom)
                for (int j = 0; j < 24; ++j) put(rb * std::cos(j * kStep15), rb * std::sin(j * kStep15), 0);
            // Without the mantle only the selected rings are made, so the top ring starts at 24
            // after a bottom ring and at 0 without one.
            const uint32_t t0 = bottom ? 24 : 0;
            if (top)
                for (int j = 0; j < 24; ++j) put(rt * std::cos(j * kStep15), rt * std::sin(j * kStep15), h);
            if (bottom)
                for (uint32_t j = 1; j <= 22; ++j) tr(0, j + 1, j);
            if (top)
                for (uint32_t j = t0 + 2; j <= t0 + 23; ++j) tr(t0, j - 1, j);
        }
        // Reached with nothing in the list when none of the three part bits is set.
        if (tri.empty()) return -1;
        break;
    }
    case 29: {
        const double r = static_cast<const E3D_SphereBlock*>(o->u.prim.data)->radius;
        if (!Big(r)) return -1;
        // Eleven rings of 24 points run from 75 degrees down to -75 degrees in steps of 15,
        // vertices 0 to 263. The poles follow as 264 and 265; the triangles refer to them by these
        // numbers, so the order of the put calls matters.
        for (int k = 1; k <= 11; ++k) {
            const double p = kQuarter - k * kStep15;
            for (int j = 0; j < 24; ++j)
                put(r * std::cos(p) * std::cos(j * kStep15), r * std::cos(p) * std::sin(j * kStep15), r * std::sin(p));
        }
        put(0, 0, r), put(0, 0, -r);
        for (uint32_t j = 0; j < 24; ++j) tr(264, j, (j + 1) % 24);
        // u is the first vertex of the upper ring, so the ten bands start at 0, 24, up to 216.
        // Each band's last cell is done apart because it wraps: for u = 0 it is (23,47,24) and
        // (23,24,0).
        for (uint32_t u = 0; u < 240; u += 24) {
            for (uint32_t j = 0; j <= 22; ++j) tr(u + j, u + 24 + j, u + 25 + j), tr(u + j, u + 25 + j, u + j + 1);
            tr(u + 23, u + 47, u + 24), tr(u + 23, u + 24, u);
        }
        for (uint32_t j = 0; j < 24; ++j) tr(265, 240 + (j + 1) % 24, 240 + j);
        break;
    }
    default: {   // 35
        const auto* b = static_cast<const E3D_TorusBlock*>(o->u.prim.data);
        // c2 is the tube's radius and d the distance from the axis to the tube's centre: inner 2
        // and outer 6 give c2 = 2 and d = 4. An outer radius not above the inner one is refused.
        const double c2 = (b->outer - b->inner) / 2, d = b->inner + c2;
        if (!Big(c2) || !Big(d)) return -1;
        for (int i = 0; i < 36; ++i)
            for (int k = 0; k < 36; ++k) {
                const double u = i * kStep10, w = k * kStep10;
                put((c2 * std::cos(w) + d) * std::cos(u), (c2 * std::cos(w) + d) * std::sin(u), c2 * std::sin(w));
            }
        for (uint32_t i = 0; i < 36; ++i) {
            // Vertex 36 * i + k is step k round the tube at step i round the axis. Both directions
            // wrap by remainder: after i = 35 comes ring 0, and l = 36 joins step 35 to step 0.
            const uint32_t n = 36 * ((i + 1) % 36);
            for (uint32_t l = 1; l <= 36; ++l) {
                const uint32_t l2 = l % 36;
                tr(n + l - 1, 36 * i + l2, 36 * i + l - 1), tr(n + l2, 36 * i + l2, n + l - 1);
            }
        }
    }
    }
    Arrays a;
    if (!a.Make(uint32_t(v.size() / 3), uint32_t(tri.size()))) return -1;
    for (uint32_t i = 0; i < a.triangleCount; ++i) a.Set(i, tri[i][0], tri[i][1], tri[i][2]);
    return Write(t, o, a, m, v.data());
}

// Kinds 37 and 38: points every 5 degrees from the start, the last one at the end angle.
int32_t Arc(E3D_Medium* t, E3D_Object* o, const MPL_Matrix3D& c) {
    constexpr double kTurn = 6.2831853068, kArcStep = 0.08726646259444444;
    const auto* f = static_cast<const E3D_Frame*>(o->u.prim.data);
    double a, b;
    float fs, fe;
    if (o->u.prim.kind == 37) {
        const auto* k = static_cast<const E3D_CircleBlock*>(o->u.prim.data);
        // A circle is treated as an ellipse with equal radii, so the rest of the routine has one
        // case.
        a = b = k->radius, fs = k->start, fe = k->end;
    } else {
        const auto* k = static_cast<const E3D_EllipseBlock*>(o->u.prim.data);
        a = k->rx, b = k->ry, fs = k->start, fe = k->end;
    }
    // Angles that are not numbers would make a count without bound.
    if (!(a >= 1e-8) || !(b >= 1e-8) || !std::isfinite(fs) || !std::isfinite(fe)) return -1;
    const double s = fs;
    double e = fe;
    // Equal angles mean the full curve. This has to come before the check for a tiny span, which
    // would refuse it.
    if (e == s) e = s + kTurn;
    if (std::fabs(e - s) < 0.00001) return -1;
    // An end below the start is taken to lie in the next turn: from 5 to 1 becomes from 5 to about
    // 7.28.
    if (s > e) e += kTurn;
    // Hostile angles can span many turns either way (an end far below the start stays below it
    // after one turn is added): one turn draws the same curve.
    if (std::fabs(e - s) > kTurn) e = s + kTurn;
    // A span of 1 radian is 11.46 steps and gives 12 points: eleven at 0 to 10 steps and the last
    // at the end angle itself. The last segment is thus longer than one step but at most two.
    // Spans of one step or less still get 2 points.
    uint32_t count = uint32_t(std::ceil(std::fabs(e - s) / kArcStep));
    if (count <= 1) count = 2;
    MPL_Matrix3D m;
    c3d_PlacementMatrix(&f->origin.x, &m);
    c3d_PreMultiply(&c, &m);
    std::vector<E3D_Point> p(count);
    for (uint32_t j = 0; j < count; ++j) {
        const double w = j + 1 < count ? s + j * kArcStep : e;
        p[j] = {a * std::cos(w), b * std::sin(w), 0};
    }
    Lines l;
    if (!l.Make(count, count - 1)) return -1;
    l.Place(m, p.data());
    for (uint32_t j = 0; j + 1 < count; ++j) l.triangles[j][0] = j, l.triangles[j][1] = j + 1;
    return LineWrite(t, o, l, m, false);
}

// Kind 40: the curve's samples as one polyline of segments.
int32_t NurbsCurve(E3D_Medium* t, E3D_Object* o, const MPL_Matrix3D& m) {
    const auto* c = static_cast<const E3D_NurbsCurveBlock*>(o->u.prim.data);
    std::vector<double> u;
    if (c3d_NurbsCurveSamples(c, &u) != 0 || u.size() < 2) return -1;
    std::vector<E3D_Point> p(u.size());
    // The evaluator writes three doubles from the address of x, so the point's coordinates must
    // follow one another without gaps.
    for (size_t i = 0; i < u.size(); ++i) nurbs_CurvePoint(c, u[i], &p[i].x);
    Lines l;
    if (!l.Make(uint32_t(p.size()), uint32_t(p.size() - 1))) return -1;
    l.Place(m, p.data());
    for (uint32_t j = 0; j + 1 < l.vertexCount; ++j) l.triangles[j][0] = j, l.triangles[j][1] = j + 1;
    return LineWrite(t, o, l, m, false);
}

// Kind 41: the grid of the surface's samples, two triangles a cell.
int32_t NurbsSurface(E3D_Medium* t, E3D_Object* o, const MPL_Matrix3D& m) {
    const auto* s = static_cast<const E3D_NurbsSurfaceBlock*>(o->u.prim.data);
    std::vector<double> us, vs;
    if (c3d_NurbsSurfaceSamples(s, &us, &vs) != 0 || us.size() < 2 || vs.size() < 2) return -1;
    const uint32_t nu = uint32_t(us.size()), nv = uint32_t(vs.size());
    std::vector<E3D_Point> p(size_t(nu) * nv);
    for (uint32_t i = 0; i < nu; ++i)
        for (uint32_t j = 0; j < nv; ++j) nurbs_SurfacePoint(s, us[i], vs[j], &p[size_t(i) * nv + j].x);
    Arrays a;
    // A grid of 3 by 4 samples has 2 * 3 cells and therefore 12 triangles.
    if (!a.Make(nu * nv, 2 * (nu - 1) * (nv - 1))) return -1;
    uint32_t k = 0;
    for (uint32_t i = 0; i + 1 < nu; ++i)
        for (uint32_t j = 0; j + 1 < nv; ++j) {
            // Samples are stored row by row, nv to a row. With nv = 4 the first cell gives (0,4,5)
            // and (0,5,1), both sharing the diagonal from 0 to 5.
            const uint32_t c = i * nv + j, below = (i + 1) * nv + j;
            a.Set(k++, c, below, below + 1);
            a.Set(k++, c, below + 1, c + 1);
        }
    return Write(t, o, a, m, &p[0].x);
}

bool IsStructural(uint32_t type) {
    return type == E3D_OBJECT3D || type == E3D_PART || type == E3D_GROUP || type == E3D_BILLBOARD || type == E3D_GROUP50;
}

// What one walk carries from element to element: the definitions being walked through
// instances (a definition met again inside itself is a cycle, left out), how many elements
// instances may still bring (an instance multiplies its definition: nested ones could make a
// small file's walk endless), and which refusals were logged.
constexpr size_t kInstancedElements = size_t(1) << 20;
struct WalkState {
    std::vector<E3D_Object*> definitions;
    size_t budget = kInstancedElements;
    bool deepLogged = false, cycleLogged = false, budgetLogged = false;
    // Each flag belongs to one text, so a walk reports each kind of refusal once however often it
    // happens.
    void Log(bool& logged, const char* text) {
        if (!logged) MSG_LogMsgLine(kMsgText, VXLPARAM(text), 0);
        logged = true;
    }
};

void Walk(E3D_Medium* t, E3D_Object* o, WalkState& w);

void Visit(E3D_Medium* t, E3D_Object* child, WalkState& w) {
    if (child->type == E3D_PRIMITIVE) {
        // Geometry is charged to the budget only while a definition is being walked; elements that
        // stand directly in the model are converted even after it has run out.
        if (!w.definitions.empty()) {
            if (w.budget == 0) return w.Log(w.budgetLogged, "3D instances bringing more than 1,048,576 elements are cut");
            --w.budget;
        }
        // The result is not looked at: an element that cannot be converted does not keep the
        // others from being written.
        c3d_ConvertGeometry(t, child);
    } else if (child->type == E3D_INSTANCE) {
        E3D_Object* d = child->u.instance.referenced;
        if (!d || d->type != E3D_PART) return;
        // The list holds the definitions open on the current path, since each is popped after its
        // walk. The same definition may thus be used many times side by side; only one met again
        // within its own content is left out.
        if (std::find(w.definitions.begin(), w.definitions.end(), d) != w.definitions.end())
            return w.Log(w.cycleLogged, "a 3D definition instanced inside itself is left out there");
        w.definitions.push_back(d);
        Walk(t, d, w);
        w.definitions.pop_back();
    } else if (IsStructural(child->type) && child->type != E3D_OBJECT3D) {
        Walk(t, child, w);
    }
}

// Gives NULL for types whose children the walk does not know, and Walk then passes over them.
// Groups, billboards and the 50 type share one body.
E3D_ChildList* Children(E3D_Object* o) {
    switch (o->type) {
    case E3D_SCENE: return &o->u.scene.children;
    case E3D_OBJECT3D: return &o->u.object.children;
    case E3D_PART: return &o->u.part.children;
    case E3D_GROUP:
    case E3D_BILLBOARD:
    case E3D_GROUP50: return &o->u.group.children;
    default: return nullptr;
    }
}

// A structural element under its matrix. One whose matrix no longer fits the stack is left
// out with everything below it: converted under a wrong matrix it would be drawn misplaced.
void Walk(E3D_Medium* t, E3D_Object* o, WalkState& w) {
    Medium3DScene* s = c3d_Scene(t);
    MPL_Matrix3D* m = c3d_ElementMatrix(o);
    // An identity is not pushed, because it changes nothing and would use up one of the stack's
    // limited places.
    const bool push = m && !c3d_IsIdentity(m);
    if (push && c3d_MatrixStackPush(&s->matrices, *m) != 0) {
        return w.Log(w.deepLogged, "3D elements nested beyond 31 matrices are left out");
    }
    if (E3D_ChildList* l = Children(o))
        for (E3D_Object* c = l->first; c; c = c->next) Visit(t, c, w);
    // Popped only if pushed above, so the stack has the same depth after an element as before it
    // and its siblings see their parent's matrix.
    if (push) {
        MPL_Matrix3D out;
        c3d_MatrixStackPop(&s->matrices, &out);
    }
}

}  // namespace

// One pass removes one collinear vertex or clips one ear; the first three vertices left are the
// last triangle (what a polygon with no ear has beyond them is lost).
namespace {
int Orientation(const double* a, const double* b, const double* c, const double* n) {
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The sign of (b - a) x (c - a) along n: 1 when a, b, c turn counter-clockwise seen against n,
    // -1 when clockwise, 0 when they are in line or n is zero.
    const double d = (u[1] * w[2] - u[2] * w[1]) * n[0] + (u[2] * w[0] - u[0] * w[2]) * n[1] + (u[0] * w[1] - u[1] * w[0]) * n[2];
    return d > 0 ? 1 : d < 0 ? -1 : 0;
}

// Exact: d1 = r x d2 in every component, r from d2's first component that is not 0.
bool Collinear(const double* prev, const double* cur, const double* next) {
    const double d1[3] = {cur[0] - prev[0], cur[1] - prev[1], cur[2] - prev[2]};
    const double d2[3] = {next[0] - prev[0], next[1] - prev[1], next[2] - prev[2]};
    int c = 0;
    while (c < 3 && d2[c] == 0) ++c;
    // The two neighbours coincide, so the corner is a spike without area and can go. Repeated
    // points are caught by the ratio below: cur equal to prev gives r = 0, cur equal to next gives
    // r = 1.
    if (c == 3) return true;
    const double r = d1[c] / d2[c];
    return d1[0] == r * d2[0] && d1[1] == r * d2[1] && d1[2] == r * d2[2];
}
}  // namespace

// Appends index triples to out without clearing it and returns how many it added; bad input adds
// none. A convex square 0, 1, 2, 3 gives (3,0,1) first and then the remaining (1,2,3).
uint32_t c3d_EarClip(const double* p, uint32_t n, const double* normal, std::vector<uint32_t>* out) {
    if (!p || n < 3) return 0;
    auto at = [p](uint32_t i) { return p + 3 * size_t(i); };
    std::vector<uint32_t> list(n);
    for (uint32_t i = 0; i < n; ++i) list[i] = i;
    uint32_t found = 0;
    // Since a pass removes at most one vertex, n - 3 passes are enough when each one finds
    // something. A pass that finds nothing leaves the list as it was, and the limit is what ends
    // the loop then.
    for (uint32_t pass = 0; list.size() > 3 && pass < n + 2; ++pass) {
        const size_t count = list.size();
        for (size_t i = 0; i < count; ++i) {
            const uint32_t prev = list[(i + count - 1) % count], cur = list[i], next = list[(i + 1) % count];
            // Tested before the orientation: such a vertex is dropped without a triangle, since an
            // ear there would have no area.
            if (Collinear(at(prev), at(cur), at(next))) {
                list.erase(list.begin() + std::ptrdiff_t(i));
                break;
            }
            // A corner that turns inwards or has no area about the normal is no ear.
            if (Orientation(at(prev), at(cur), at(next), normal) <= 0) continue;
            bool inside = false;
            // Each term gives the side of one edge on which vertex k lies. The sum is 3 inside the
            // triangle, 2 on one of its edges, and at most 1 outside or exactly on a corner, so a
            // point that repeats a corner's position does not block the ear. Clipped vertices are
            // tested too.
            for (uint32_t k = 0; k < n && !inside; ++k)
                inside = k != prev && k != cur && k != next &&
                         Orientation(at(prev), at(cur), at(k), normal) + Orientation(at(next), at(prev), at(k), normal) +
                                 Orientation(at(cur), at(next), at(k), normal) > 1;
            if (inside) continue;
            out->insert(out->end(), {prev, cur, next});
            ++found;
            list.erase(list.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    // The loop does not go below three entries and n is at least 3, so these always exist.
    out->insert(out->end(), {list[0], list[1], list[2]});
    return found + 1;
}

void c3d_SetIdentity(MPL_Matrix3D* m) {
    if (!m) return;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m->m[i][j] = i == j ? 1.0 : 0.0;
}

// The comparison is exact, so a matrix that is off by rounding counts as a real one. NULL counts
// as not the identity.
int32_t c3d_IsIdentity(const MPL_Matrix3D* m) {
    if (!m) return 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m->m[i][j] != (i == j ? 1.0 : 0.0)) return 0;
    return 1;
}

void c3d_PreMultiply(const MPL_Matrix3D* left, MPL_Matrix3D* m) {
    if (!left || !m) return;
    // The product is built apart because m is read until the last cell; writing into it directly
    // would mix new values into later sums.
    MPL_Matrix3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += left->m[i][k] * m->m[k][j];
            r.m[i][j] = sum;
        }
    *m = r;
}

void c3d_TransformVector(const MPL_Matrix3D* m, double* x, double* y, double* z) {
    if (!m || !x || !y || !z) return;
    // The inputs are copied first because the results go back to the same addresses.
    const double v[3] = {*x, *y, *z};
    double* out[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) *out[i] = m->m[i][0] * v[0] + m->m[i][1] * v[1] + m->m[i][2] * v[2];
}

// Reads nine doubles: the origin, the z axis and a reference direction for x. A NULL placement
// gives the identity, and the identity set first also supplies the bottom row, which the loop at
// the end does not touch.
void c3d_PlacementMatrix(const double* placement, MPL_Matrix3D* out) {
    if (!out) return;
    c3d_SetIdentity(out);
    if (!placement) return;
    double z[3], x[3];
    std::memcpy(z, placement + 3, sizeof z);
    std::memcpy(x, placement + 6, sizeof x);
    Normalize(z);
    Normalize(x);
    const double d = z[0] * x[0] + z[1] * x[1] + z[2] * x[2];
    // Takes away the part of x that lies along z, so the reference direction need not be exactly
    // perpendicular. With z = (0,0,1) and x = (1,0,1) the result is x = (1,0,0) and, from z x x, y
    // = (0,1,0). The second Normalize is needed because this step shortens x.
    for (int i = 0; i < 3; ++i) x[i] -= d * z[i];
    Normalize(x);
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    for (int i = 0; i < 3; ++i) {
        out->m[i][0] = x[i], out->m[i][1] = y[i], out->m[i][2] = z[i], out->m[i][3] = placement[i];
    }
}

int32_t c3d_ConvertGeometry(E3D_Medium* t, E3D_Object* o) {
    Medium3DScene* s = c3d_Scene(t);
    // The converters read the data block without testing it for NULL, so it is refused here for
    // all of them.
    if (!s || !o || o->type != E3D_PRIMITIVE || !o->u.prim.data) return -1;
    const MPL_Matrix3D m = Current(s);
    // The kind also decides which block type the chosen routine casts the data to, so a kind sent
    // to the wrong routine would have its memory misread.
    switch (o->u.prim.kind) {
    case 0:
    case 1:
    case 2: return PointOrLine(t, o, m);
    case 3: return Polygon(t, o, m);
    case 4:
    case 5:
    case 6: return Triangle(t, o, m);
    case 7:
    case 8:
    case 11:
    case 12:
    case 25:
    case 26:
    case 27: return Strip(t, o, m);
    case 22:
    case 23:
    case 24: return Quad(t, o, m);
    case 29:
    case 30:
    case 31:
    case 32:
    case 35: return Solid(t, o, m);
    case 37:
    case 38: return Arc(t, o, m);
    case 36: return PolyPolyline(t, o, m);
    case 40: return NurbsCurve(t, o, m);
    case 41: return NurbsSurface(t, o, m);
    case 14:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 39:
    case 42:
    case 43: return c3d_ConvertStaged(t, o);
    case 33: return c3d_ConvertText(t, o);
    default: return -1;   // 9, 10, 28 and the kinds not converted by this table
    }
}

int32_t c3d_WalkScene(E3D_Medium* t) {
    Medium3DContext* c = c3d_Context(t);
    Medium3DScene* s = c3d_Scene(t);
    if (!s) return -1;
    E3D_Object* root = c3d_SceneRoot(c);
    // A context without a scene root has nothing to write, which is not a failure.
    if (!root || root->type != E3D_SCENE) return 0;
    // A negative depth marks a stack not made yet, so an existing one is used again.
    if (s->matrices.depth < 0 && c3d_MatrixStackMake(&s->matrices, 32) != 0) return -1;
    // A root whose matrix was never set holds zeros: pushed, it would fold every vertex onto
    // the origin.
    const MPL_Matrix3D& rm = root->u.scene.transform;
    bool unset = true;
    for (int i = 0; i < 16; ++i) unset = unset && rm.m[i / 4][i % 4] == 0.0;
    if (!unset && !c3d_IsIdentity(&rm)) c3d_MatrixStackPush(&s->matrices, rm);
    // One state serves the whole walk, so all the objects of the scene draw on the same budget for
    // instanced elements.
    WalkState w;
    for (E3D_Object* o = root->u.scene.children.first; o; o = o->next) {
        // Geometry directly under the root is converted without a budget. Of the other types only
        // 3D objects are entered here; a definition is drawn where an instance refers to it.
        if (o->type == E3D_PRIMITIVE) c3d_ConvertGeometry(t, o);
        else if (o->type == E3D_OBJECT3D) Walk(t, o, w);
    }
    return 0;
}
