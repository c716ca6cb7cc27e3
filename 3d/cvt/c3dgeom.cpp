// The geometry callbacks of triangles, strips, fans, quads, quad strips and the quad mesh: each
// checks its arguments and state, copies the caller's arrays into a block its new primitive
// owns, and appends it to the current parent with copies of the current material.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "cvt.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace {

constexpr const char* kGeom = "c3dgeom";
constexpr int32_t kMaxCount = 1 << 24;   // points of one call: bounds every allocation size

// The context when the state is one of `allowed` (bit 1 << state) and a parent is current.
Medium3DContext* Usable(E3D_Medium* t, int allowed) {
    Medium3DContext* c = c3d_Context(t);
    return c && c3d_KeepsChildren(c->parent) && (allowed & (1 << c->state)) ? c : nullptr;
}
constexpr int k0 = 1, k1 = 2, k2 = 4;

template <class T>
T* New(size_t n = 1) {
    return static_cast<T*>(RMM_CallocName(n, sizeof(T), kGeom, __LINE__));
}

E3D_Point P(const double* p, size_t i) { return {p[3 * i], p[3 * i + 1], p[3 * i + 2]}; }
E3D_Point Sub(const E3D_Point& a, const E3D_Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
E3D_Point Cross(const E3D_Point& a, const E3D_Point& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const E3D_Point& a, const E3D_Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
E3D_Point Unit(E3D_Point n) {
    const double l = std::sqrt(Dot(n, n));
    if (l > 0) n.x /= l, n.y /= l, n.z /= l;
    return n;
}
bool Zero(const E3D_Point& n) { return std::fabs(n.x) < 1e-9 && std::fabs(n.y) < 1e-9 && std::fabs(n.z) < 1e-9; }

// The unit face normal of a run of points: from the first point that differs from the first
// one and any later point that leaves a non-zero cross product; false when there is none.
bool FaceNormal(const double* p, size_t n, E3D_Point* out) {
    const E3D_Point p0 = P(p, 0);
    size_t k = 1;
    while (k < n && P(p, k).x == p0.x && P(p, k).y == p0.y && P(p, k).z == p0.z) ++k;
    if (k >= n) return false;
    for (size_t j = k + 1; j < n; ++j) {
        const E3D_Point c = Cross(Sub(P(p, j), P(p, k)), Sub(p0, P(p, k)));
        if (!Zero(c)) {
            *out = Unit(c);
            return true;
        }
    }
    return false;
}

template <class T>
T* Copy(const T* p, size_t n) {
    auto* a = n ? New<T>(n) : nullptr;
    if (a) std::memcpy(a, p, n * sizeof(T));
    return a;
}
E3D_Point* CopyPoints(const double* p, size_t n) { return Copy(reinterpret_cast<const E3D_Point*>(p), n); }

char* CopyName(const char* name) {
    const size_t n = std::strlen(name) + 1;
    auto* s = static_cast<char*>(RMM_AllocName(1, n, kGeom, __LINE__));
    if (s) std::memcpy(s, name, n);
    return s;
}

// A block no element took over, with its arrays.
void FreeBlock(int32_t kind, void* block) {
    if (kind == 2) RMM_Free(static_cast<E3D_PolylineBlock*>(block)->points);
    if (kind == 3) {
        auto* b = static_cast<E3D_PolygonBlock*>(block);
        RMM_Free(b->points), RMM_Free(b->normals);
    }
    if ((kind >= 7 && kind <= 12) || (kind >= 25 && kind <= 27)) {
        auto* b = static_cast<E3D_StripBlock*>(block);
        RMM_Free(b->points), RMM_Free(b->normals);
    }
    if (kind == 33) RMM_Free(static_cast<E3D_TextBlock*>(block)->text);
    if (kind == 36) {
        auto* b = static_cast<E3D_PolyPolylineBlock*>(block);
        for (uint32_t i = 0; b->lines && i < b->count; ++i)
            if (b->lines[i]) RMM_Free(b->lines[i]->points), RMM_Free(b->lines[i]);
        RMM_Free(b->lines);
    }
    if (kind == 39) {
        auto* b = static_cast<E3D_PolyPolygonBlock*>(block);
        for (uint32_t i = 0; b->items && i < b->count; ++i)
            if (b->items[i]) RMM_Free(b->items[i]->points), RMM_Free(b->items[i]->normals), RMM_Free(b->items[i]);
        RMM_Free(b->items);
    }
    if (kind == 40) {
        auto* b = static_cast<E3D_NurbsCurveBlock*>(block);
        RMM_Free(b->knots), RMM_Free(b->control);
    }
    if (kind == 41) {
        auto* b = static_cast<E3D_NurbsSurfaceBlock*>(block);
        RMM_Free(b->uKnots), RMM_Free(b->vKnots), RMM_Free(b->control);
    }
    RMM_Free(block);
}

// A primitive of the kind over the block (taken over: freed with the element on failure),
// with its name and the material attributes; appended when `append`.
E3D_Object* Prim(E3D_Medium* t, int32_t kind, void* block, const char* name, bool append = true) {
    Medium3DContext* c = c3d_Context(t);
    if (!block) return nullptr;
    E3D_Object* o = c3d_NewElement(E3D_PRIMITIVE);
    if (!o) {
        FreeBlock(kind, block);
        return nullptr;
    }
    o->u.prim.kind = kind;
    o->u.prim.data = block;
    if (c3d_ApplyAttributes(t, &o->u.prim.attrs, 1) != 0 || (name && !(o->u.prim.name = CopyName(name)))) {
        c3d_DestroyElement(o);
        return nullptr;
    }
    EEL3D_CreateObject(o, 2, reinterpret_cast<VXLPARAM>(&o->box), 0);
    return !append || c3d_AppendElement(c->parent, o) == 0 ? o : nullptr;
}

int32_t Emit(E3D_Medium* t, int32_t kind, void* block, const char* name) {
    return Prim(t, kind, block, name) ? 0 : -1;
}

int32_t S47(E3D_Medium* t, const double* p, double size) {
    if (!Usable(t, k0) || !p) return -1;
    auto* b = New<E3D_PointBlock>();
    if (b) std::memcpy(&b->p, p, sizeof b->p), b->size = float(size);
    return Emit(t, 0, b, "Point");
}

int32_t S49(E3D_Medium* t, const double* a, const double* e, double width) {
    if (!Usable(t, k0) || !a || !e) return -1;
    auto* b = New<E3D_LineBlock>();
    if (b) std::memcpy(&b->a, a, sizeof b->a), std::memcpy(&b->b, e, sizeof b->b), b->width = float(width);
    return Emit(t, 1, b, "Line");
}

int32_t S50(E3D_Medium* t, const double* p, int32_t count, int32_t closed) {
    if (!Usable(t, k0) || !p || count < 1 || count > kMaxCount) return -1;
    auto* b = New<E3D_PolylineBlock>();
    if (!b) return -1;
    if (!(b->points = CopyPoints(p, size_t(count)))) return RMM_Free(b), -1;
    b->count = uint32_t(count);
    b->closed = closed;
    return Emit(t, 2, b, "Polyline");
}

// Slot 51: the face normal is the given one or the points' own; repeated points are dropped
// (with their normals), then trailing points that close the outline on the first.
int32_t S51(E3D_Medium* t, const double* p, const double* normals, int32_t count, const double* face, int32_t word) {
    if (!Usable(t, k0) || !p || count < 3 || count > kMaxCount) return -1;
    E3D_Point n;
    if (face) n = Unit(P(face, 0));
    else if (!FaceNormal(p, size_t(count), &n)) return -1;
    auto same = [](const E3D_Point& a, const E3D_Point& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    auto* b = New<E3D_PolygonBlock>();
    if (!b) return -1;
    b->points = New<E3D_Point>(size_t(count));
    b->normals = normals ? New<E3D_Point>(size_t(count)) : nullptr;
    if (!b->points || (normals && !b->normals)) return FreeBlock(3, b), -1;
    uint32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const E3D_Point q = P(p, size_t(i));
        if (kept && same(q, b->points[kept - 1])) continue;
        if (normals) b->normals[kept] = P(normals, size_t(i));
        b->points[kept++] = q;
    }
    while (kept > 1 && same(b->points[kept - 1], b->points[0])) --kept;
    if (kept < 3) return FreeBlock(3, b), -1;
    b->count = kept;
    b->faceNormal = n;
    b->word = word;
    return Emit(t, 3, b, "Polygon");
}

// Slot 52: every polyline descriptor copied with its points.
int32_t S52(E3D_Medium* t, int32_t count, E3D_PolylineBlock* const* lines) {
    if (!Usable(t, k0) || !lines || count < 1 || count > kMaxCount) return -1;
    for (int32_t i = 0; i < count; ++i)
        if (!lines[i] || (lines[i]->count && !lines[i]->points) || lines[i]->count > uint32_t(kMaxCount)) return -1;
    auto* b = New<E3D_PolyPolylineBlock>();
    if (!b || !(b->lines = New<E3D_PolylineBlock*>(size_t(count)))) return RMM_Free(b), -1;
    b->count = uint32_t(count);
    for (int32_t i = 0; i < count; ++i) {
        auto* l = b->lines[i] = New<E3D_PolylineBlock>();
        if (!l || (lines[i]->count && !(l->points = CopyPoints(&lines[i]->points[0].x, lines[i]->count)))) return FreeBlock(36, b), -1;
        l->count = lines[i]->count;
        l->closed = lines[i]->closed;
    }
    return Emit(t, 36, b, "PolyPolyline");
}

// Slot 53: every polygon descriptor's first 48 bytes as they are, then its points and normals.
int32_t S53(E3D_Medium* t, int32_t count, const E3D_PolygonBlock* const* items) {
    if (!Usable(t, k0) || !items || count < 1 || count > kMaxCount) return -1;
    for (int32_t i = 0; i < count; ++i)
        if (!items[i] || items[i]->count > uint32_t(kMaxCount)) return -1;
    auto* b = New<E3D_PolyPolygonBlock>();
    if (!b || !(b->items = New<E3D_PolygonBlock*>(size_t(count)))) return RMM_Free(b), -1;
    b->count = uint32_t(count);
    static_assert(sizeof(E3D_Box) == 48, "a descriptor's head");
    for (int32_t i = 0; i < count; ++i) {
        const E3D_PolygonBlock& from = *items[i];
        auto* g = b->items[i] = New<E3D_PolygonBlock>();
        if (!g) return FreeBlock(39, b), -1;
        std::memcpy(&g->box, &from.box, sizeof g->box);
        g->count = from.count;
        if ((from.points && from.count && !(g->points = CopyPoints(&from.points[0].x, from.count))) ||
            (from.normals && from.count && !(g->normals = CopyPoints(&from.normals[0].x, from.count))))
            return FreeBlock(39, b), -1;
    }
    return Emit(t, 39, b, "PolyPolygon");
}

// Slot 77: a text with its placement; the element takes the text attributes.
int32_t S77(E3D_Medium* t, const char* text, int32_t, const double* placement) {
    if (!Usable(t, k0) || !text || !placement) return -1;
    auto* b = New<E3D_TextBlock>();
    if (!b) return -1;
    if (!(b->text = CopyName(text))) return RMM_Free(b), -1;
    std::memcpy(&b->f, placement, sizeof b->f);
    E3D_Object* o = c3d_NewElement(E3D_PRIMITIVE);
    if (!o) return FreeBlock(33, b), -1;
    o->u.prim.kind = 33;
    o->u.prim.data = b;
    if (c3d_ApplyAttributes(t, &o->u.prim.attrs, 2) != 0 || !(o->u.prim.name = CopyName("Text"))) {
        c3d_DestroyElement(o);
        return -1;
    }
    EEL3D_CreateObject(o, 2, reinterpret_cast<VXLPARAM>(&o->box), 0);
    return c3d_AppendElement(c3d_Context(t)->parent, o);
}

// Slot 55: a triangle mesh written straight into the document in the current base colour, as
// "Triangle Mesh"; no element is made. Indices beyond the vertices are refused.
int32_t S55(E3D_Medium* t, int32_t vertexCount, const double* vertices, int32_t triangleCount,
            const uint32_t* const* triangles, int32_t) {
    Medium3DScene* s = c3d_Scene(t);
    if (!s || !vertices || !triangles || vertexCount < 1 || triangleCount < 1 || vertexCount > kMaxCount ||
        triangleCount > kMaxCount)
        return -1;
    for (int32_t i = 0; i < triangleCount; ++i)
        if (!triangles[i] || triangles[i][0] >= uint32_t(vertexCount) || triangles[i][1] >= uint32_t(vertexCount) ||
            triangles[i][2] >= uint32_t(vertexCount))
            return -1;
    s->vertexCount = uint32_t(vertexCount), s->vertices = const_cast<double*>(vertices);
    s->triangleCount = uint32_t(triangleCount), s->triangles = const_cast<uint32_t**>(triangles);
    s->vertexNormals = nullptr;
    c3d_MaterialFromColour(t, nullptr);
    s->writerKind = 1;
    const int32_t r = xgl_WriteMesh(t, "Triangle Mesh");
    s->vertexCount = s->triangleCount = 0;
    s->vertices = nullptr, s->triangles = nullptr;
    return r;
}

// Slots 74, 75, 76, 80 and 83: a solid over its placement; its sizes are checked when converted.
template <class B>
int32_t Solid(E3D_Medium* t, int32_t kind, const double* placement, const char* name, B fill) {
    if (!Usable(t, k0) || !placement) return -1;
    using Block = std::remove_pointer_t<decltype(fill(nullptr))>;
    auto* b = New<Block>();
    if (!b) return -1;
    std::memcpy(&b->f, placement, sizeof b->f);
    fill(b);
    return Emit(t, kind, b, name);
}
int32_t S74(E3D_Medium* t, double r, const double* f) {
    return Solid(t, 29, f, "Sphere", [&](E3D_SphereBlock* b) { return b ? (b->radius = r, b) : b; });
}
int32_t S75(E3D_Medium* t, double r, double angle, int32_t parts, const double* f) {
    return Solid(t, 30, f, "Cone", [&](E3D_ConeBlock* b) { return b ? (b->baseRadius = r, b->baseAngle = angle, b->parts = parts, b) : b; });
}
int32_t S76(E3D_Medium* t, double top, double base, double h, int32_t parts, const double* f) {
    return Solid(t, 31, f, "Cylinder",
                 [&](E3D_CylinderBlock* b) { return b ? (b->top = top, b->base = base, b->height = h, b->parts = parts, b) : b; });
}
int32_t S80(E3D_Medium* t, double outer, double inner, const double* f) {
    return Solid(t, 35, f, "Torus", [&](E3D_TorusBlock* b) { return b ? (b->outer = outer, b->inner = inner, b) : b; });
}
int32_t S83(E3D_Medium* t, double x, double y, double z, int32_t faces, const double* f) {
    return Solid(t, 32, f, "Box", [&](E3D_BoxBlock* b) { return b ? (b->sx = x, b->sy = y, b->sz = z, b->faces = faces, b) : b; });
}

int32_t S81(E3D_Medium* t, double r, double start, double end, const double* f) {
    return Solid(t, 37, f, "Circle",
                 [&](E3D_CircleBlock* b) { return b ? (b->radius = r, b->start = float(start), b->end = float(end), b) : b; });
}
int32_t S82(E3D_Medium* t, double a, double b2, double start, double end, const double* f) {
    return Solid(t, 38, f, "Ellipse", [&](E3D_EllipseBlock* b) {
        return b ? (b->rx = a, b->ry = b2, b->start = float(start), b->end = float(end), b) : b;
    });
}

// Slot 48: a session triangle in state 1, else a kind 5 element.
int32_t S48(E3D_Medium* t, const double* corners, const double* normal) {
    Medium3DContext* c = Usable(t, k0 | k1);
    if (!c || !corners) return -1;
    E3D_Point n;
    if (normal) n = Unit(P(normal, 0));
    else if (!FaceNormal(corners, 3, &n)) return -1;
    if (c->state == 1) {
        const double nn[3] = {n.x, n.y, n.z};
        return MESH_SubmitTriangleFaceNorm(c->mesh, corners, nn) == 0 ? 0 : -1;
    }
    auto* b = New<E3D_TriangleFNBlock>();
    if (b) std::memcpy(b->p, corners, sizeof b->p), b->normal = n;
    return Emit(t, 5, b, "Triangle");
}

// Slot 54: with vertex normals kind 6, else kind 4.
int32_t S54(E3D_Medium* t, const double* corners, const double* normals) {
    if (!Usable(t, k0 | k1) || !corners) return -1;
    if (normals) {
        auto* b = New<E3D_TriangleVNBlock>();
        if (b) std::memcpy(b->p, corners, sizeof b->p), std::memcpy(b->n, normals, sizeof b->n);
        return Emit(t, 6, b, "Triangle");
    }
    auto* b = New<E3D_TriangleBlock>();
    if (b) std::memcpy(b->p, corners, sizeof b->p);
    return Emit(t, 4, b, "Triangle");
}

// A strip-shaped block: the points and, when given, `normalCount` normals.
int32_t Strip(E3D_Medium* t, int allowed, const double* p, int32_t count, const double* normals, int64_t normalCount,
              int32_t withKind, int32_t withoutKind, const char* withName, const char* withoutName) {
    if (!Usable(t, allowed) || !p || count < 1 || count > kMaxCount) return -1;
    if (normals && normalCount < 1) normals = nullptr;   // a shape too short for one face has no normal
    auto* b = New<E3D_StripBlock>();
    if (!b) return -1;
    b->count = uint32_t(count);
    b->points = CopyPoints(p, size_t(count));
    if (normals) {
        b->normals = CopyPoints(normals, size_t(normalCount));
        b->normalCount = uint32_t(normalCount);
    }
    if (!b->points || (normals && !b->normals)) {
        RMM_Free(b->points), RMM_Free(b->normals), RMM_Free(b);
        return -1;
    }
    return Emit(t, normals ? withKind : withoutKind, b, normals ? withName : withoutName);
}

int32_t S57(E3D_Medium* t, const double* p, int32_t n, const double* normals) {
    return Strip(t, k0 | k1, p, n, normals, int64_t(n) - 2, 9, 7, "Triangle Strip", "Triangle Strip");
}
int32_t S58(E3D_Medium* t, const double* p, int32_t n, const double* normals) {
    return Strip(t, k0 | k1, p, n, normals, int64_t(n) - 1, 10, 8, "Triangle Fan", "Triangle Fan");
}
int32_t S59(E3D_Medium* t, const double* p, int32_t n, const double* normals) {
    return Strip(t, k0 | k1, p, n, normals, n, 11, 7, "Triangle St", "Triangle Strip");
}
int32_t S60(E3D_Medium* t, const double* p, int32_t n, const double* normals) {
    return Strip(t, k0 | k1, p, n, normals, n, 12, 8, "Triangle Fan", "Triangle Fan");
}

// Slot 70: a quad with its face normal; a quad whose opposite corner normals disagree (folded or
// on a line) goes to slot 48 as two triangles.
int32_t S70(E3D_Medium* t, const double* p, const double* normal, int32_t word) {
    if (!Usable(t, k0 | k2) || !p) return -1;
    E3D_Point n;
    if (normal) {
        n = Unit(P(normal, 0));
    } else {
        E3D_Point corner[4];
        for (size_t i = 0; i < 4; ++i)
            corner[i] = Cross(Sub(P(p, (i + 1) % 4), P(p, i)), Sub(P(p, (i + 3) % 4), P(p, i)));
        if (Dot(corner[0], corner[2]) < 1e-6 && Dot(corner[1], corner[3]) < 1e-6) {
            const double first[9] = {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]};
            const double second[9] = {p[6], p[7], p[8], p[9], p[10], p[11], p[0], p[1], p[2]};
            const double n1[3] = {corner[1].x, corner[1].y, corner[1].z};
            const double n3[3] = {corner[3].x, corner[3].y, corner[3].z};
            const int32_t a = S48(t, first, n1), b = S48(t, second, n3);
            return a == 0 && b == 0 ? 0 : -1;
        }
        int i = 0;
        while (i < 4 && Zero(corner[i])) ++i;
        if (i == 4) return -1;
        n = Unit(corner[i]);
    }
    auto* b = New<E3D_QuadBlock>();
    if (b) std::memcpy(b->p, p, sizeof b->p), b->n[0] = n, b->word = word;
    return Emit(t, 23, b, "Quad");
}

// Slot 71: with vertex normals kind 24, else the nameless kind 22.
int32_t S71(E3D_Medium* t, const double* p, const double* normals, int32_t word) {
    if (!Usable(t, k0 | k2) || !p) return -1;
    auto* b = New<E3D_QuadBlock>();
    if (!b) return -1;
    std::memcpy(b->p, p, sizeof b->p);
    b->word = word;
    if (normals) std::memcpy(b->n, normals, sizeof b->n);
    return Emit(t, normals ? 24 : 22, b, normals ? "Quad" : nullptr);
}

// Slot 72: one normal per quad; without them each quad's own, turned to agree with the last.
int32_t S72(E3D_Medium* t, const double* p, int32_t count, const double* normals) {
    if (!Usable(t, k0 | k2) || !p || count < 1 || count > kMaxCount) return -1;
    const int32_t quads = count / 2 - 1;
    if (normals || quads < 1)
        return Strip(t, k0 | k2, p, count, normals, quads, 26, 25, "Quad Strip", "Quad Strip");
    auto* own = New<E3D_Point>(size_t(quads));
    if (!own) return -1;
    auto mid = [&](int a, int b) {
        const E3D_Point x = P(p, size_t(a)), y = P(p, size_t(b));
        return E3D_Point{(x.x + y.x) / 2, (x.y + y.y) / 2, (x.z + y.z) / 2};
    };
    bool all = true;
    for (int32_t k = 0; k < quads && all; ++k) {
        all = FaceNormal(p + 6 * size_t(k), 4, &own[k]);
        if (all && k > 0) {
            const E3D_Point d1 = Sub(mid(2 * k - 2, 2 * k - 1), mid(2 * k, 2 * k + 1));
            const E3D_Point d2 = Sub(mid(2 * k + 1, 2 * k + 2), mid(2 * k, 2 * k + 1));
            if (Dot(Cross(d1, own[k - 1]), Cross(d2, own[k])) > 1e-6) own[k] = {-own[k].x, -own[k].y, -own[k].z};
        }
    }
    const int32_t r = Strip(t, k0 | k2, p, count, all ? &own[0].x : nullptr, quads, 26, 25, "Quad Strip", "Quad Strip");
    RMM_Free(own);
    return r;
}

int32_t S73(E3D_Medium* t, const double* p, int32_t n, const double* normals) {
    return Strip(t, k0 | k2, p, n, normals, n, 27, 25, "Quad Strip", "Quad Strip");
}

// One direction of a B-spline its evaluation can read: an order of 1 to 64 (the basis costs the
// square of the order at each sample), more knots than the order and finite knots that never
// decrease.
constexpr int32_t kMaxOrder = 64;
bool SplineUsable(const double* knots, int32_t count, int32_t order) {
    if (!knots || order < 1 || order > kMaxOrder || count <= order || count > kMaxCount) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1])) return false;
    return true;
}

// Control points are homogeneous quadruples packed one after the other, as the record holds
// them: a curve's stride is 4, a surface's strides those of a packed net in either order. Any
// other stride names a layout the copy and the evaluation do not agree on, so it is refused.
constexpr int32_t kPoint = 4;
bool PackedNet(size_t nu, size_t nv, int32_t uStride, int32_t vStride) {
    return (size_t(uStride) == kPoint * nv && vStride == kPoint) || (uStride == kPoint && size_t(vStride) == kPoint * nu);
}

// Slot 84: the knots and the knot count - order control points the evaluation reads.
int32_t S84(E3D_Medium* t, int32_t knotCount, const double* knots, const double* control, int32_t stride, int32_t order,
            int32_t word) {
    if (!Usable(t, k0 | k1 | k2) || !control || !SplineUsable(knots, knotCount, order) || stride != kPoint) return -1;
    const size_t n = size_t(knotCount - order);
    auto* b = New<E3D_NurbsCurveBlock>();
    if (!b) return -1;
    b->knots = Copy(knots, size_t(knotCount));
    b->control = Copy(control, kPoint * n);
    if (!b->knots || !b->control) return FreeBlock(40, b), -1;
    b->knotCount = uint32_t(knotCount);
    b->stride = kPoint;
    b->order = uint16_t(order);
    b->word = word;
    return Emit(t, 40, b, "NURBS Curve");
}

// Slot 85: likewise in both directions; the (u knot count - u order) x (v knot count - v order)
// points are kept packed, v running fastest.
int32_t S85(E3D_Medium* t, int32_t uCount, int32_t vCount, const double* uKnots, const double* vKnots, const double* control,
            int32_t uStride, int32_t vStride, int32_t uOrder, int32_t vOrder, int32_t word) {
    if (!Usable(t, k0 | k1 | k2) || !control || !SplineUsable(uKnots, uCount, uOrder) ||
        !SplineUsable(vKnots, vCount, vOrder))
        return -1;
    const size_t nu = size_t(uCount - uOrder), nv = size_t(vCount - vOrder);
    if (nu * nv > size_t(kMaxCount) || !PackedNet(nu, nv, uStride, vStride)) return -1;
    auto* b = New<E3D_NurbsSurfaceBlock>();
    if (!b) return -1;
    b->uKnots = Copy(uKnots, size_t(uCount));
    b->vKnots = Copy(vKnots, size_t(vCount));
    b->control = New<double>(kPoint * nu * nv);
    if (!b->uKnots || !b->vKnots || !b->control) return FreeBlock(41, b), -1;
    for (size_t i = 0; i < nu; ++i)
        for (size_t j = 0; j < nv; ++j)
            std::memcpy(b->control + kPoint * (i * nv + j), control + i * size_t(uStride) + j * size_t(vStride),
                        kPoint * sizeof(double));
    b->uKnotCount = uint32_t(uCount), b->vKnotCount = uint32_t(vCount);
    b->uStride = int32_t(kPoint * nv), b->vStride = kPoint;
    b->uOrder = uint16_t(uOrder), b->vOrder = uint16_t(vOrder);
    b->word = word;
    return Emit(t, 41, b, "NURBS Surface");
}

// Slots 45 and 46: the quad mesh is kept open while its quads are made; one that received
// nothing is destroyed at its end.
int32_t S45(E3D_Medium* t) {
    Medium3DContext* c = Usable(t, k0);
    if (!c) return -1;
    auto* b = New<E3D_QuadMeshBlock>();
    E3D_Object* o = Prim(t, 28, b, "Quad Mesh", false);
    if (!o) return -1;
    c->quadMesh = o;
    c->state = 2;
    return 0;
}

int32_t S46(E3D_Medium* t) {
    Medium3DContext* c = c3d_Context(t);
    if (!c || c->state != 2 || !c->quadMesh) return -1;
    E3D_Object* o = c->quadMesh;
    c->quadMesh = nullptr;
    c->state = 0;
    const auto* b = static_cast<const E3D_QuadMeshBlock*>(o->u.prim.data);
    if (!b || b->count == 0 || !c->parent) c3d_DestroyElement(o);
    else c3d_AppendElement(c->parent, o);
    return 0;
}

}  // namespace

void c3d_FillGeometrySlots(E3D_Medium* t) {
    t->beginQuadMesh = &S45;
    t->endQuadMesh = &S46;
    t->point = &S47;
    t->line = &S49;
    t->polyline = &S50;
    t->polygon = &S51;
    t->polyPolyline = &S52, t->polyPolygon = &S53;
    const C3D_SlotTriangleMesh triangleMesh = &S55;
    t->slot55 = reinterpret_cast<void*>(triangleMesh);
    t->text = &S77;
    t->triangleFN = &S48;
    t->triangle = &S54;
    t->stripFN = &S57, t->fanFN = &S58, t->stripVN = &S59, t->fanVN = &S60;
    t->quadFN = &S70;
    t->quadVN = &S71;
    t->quadStripFN = &S72;
    t->quadStripVN = &S73;
    t->sphere = &S74, t->cone = &S75, t->cylinder = &S76, t->torus = &S80, t->box = &S83;
    t->circle = &S81, t->ellipse = &S82;
    t->nurbsCurve = &S84, t->nurbsSurface = &S85;
}
