// Geometry through the medium 3D interface: each slot deep-copies the caller's data into a
// block its new primitive owns. Counts are checked against their minimums before anything is
// read, so no renderer reads past a block later.
#include <cmath>
#include <cstring>

#include "e3dmem.h"
#include "medium.h"

namespace e3d {

namespace {

constexpr const char* kGeom = "l3dgeom";
// This bound is 16,777,216. At three doubles a point, the largest point array takes 402,653,184
// bytes.
constexpr int32_t kMaxCount = 1 << 24;   // points of one call

// The context when the slot may run in this state (refused: bit 1 << state).
MediumContext* Usable(E3D_Medium* t, int refused) {
    // The gate in front of the slots: it needs a context, a current group that can hold children,
    // and a state not named in the mask. In state 2 the bit is 1 << 2 = 4, which kNot2 refuses and
    // kNot1 lets through.
    MediumContext* c = Ctx(t);
    if (!c || !c->group || !Children(c->group) || (refused & (1 << c->state))) return nullptr;
    return c;
}
// Masks for states 1 and 2. Both together refuse the two states; a mask of 0, as the NURBS slots
// use, refuses none.
constexpr int kNot1 = 2, kNot2 = 4;

// Memory comes back zeroed, and the code below relies on it: a half-filled block has null in the
// pointers not yet set, so FreeGeometry can be called on it at that stage.
template <class T>
T* New(size_t n = 1) {
    return static_cast<T*>(Calloc(n, sizeof(T), kGeom, __LINE__));
}

// A primitive of the kind over the block, with the chosen attribute copies, appended to the
// group; the block is freed when it cannot be.
E3D_Object* Prim(MediumContext* c, int32_t kind, void* block, bool drawing = false, bool append = true) {
    // Takes over the block whether it succeeds or not, so callers must not free it afterwards. A
    // null block is accepted and simply fails, which lets callers pass on the result of New after
    // filling it only if it is there.
    E3D_Object* p = block ? Create(E3D_PRIMITIVE) : nullptr;
    if (!p || !CopyCurrent(c, &p->u.prim.attrs, !drawing, drawing)) {
        // The block is not yet attached to the primitive here, so each is released separately and
        // the block is not freed twice. Keep kind and data set only after this test.
        FreeGeometry(kind, block);
        Destroy(p);
        return nullptr;
    }
    p->u.prim.kind = kind;
    p->u.prim.data = block;
    EmptyBox(&p->box);
    // With append false the primitive is in no group yet, and the caller must either append it or
    // destroy it.
    if (append) Append(c->group, p);
    return p;
}
int32_t Emit(MediumContext* c, int32_t kind, void* block, bool drawing = false) {
    return Prim(c, kind, block, drawing) ? 0 : -1;
}

// Null stands for missing input, an empty run and failed memory alike, so callers check pointer
// and count first and can then take null as a memory failure.
E3D_Point* CopyPoints(const double* p, size_t n) {
    if (!p || !n) return nullptr;
    auto* a = New<E3D_Point>(n);
    if (a) std::memcpy(a, p, n * sizeof(E3D_Point));
    return a;
}

// The limit is absolute and applies to each component, not to the length. Two perpendicular edges
// of 1e-5 have a cross product of 1e-10 and count as having no normal.
bool NearZero(const E3D_Point& n) { return std::fabs(n.x) <= 1e-9 && std::fabs(n.y) <= 1e-9 && std::fabs(n.z) <= 1e-9; }
E3D_Point Sub(const E3D_Point& a, const E3D_Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
E3D_Point Cross(const E3D_Point& a, const E3D_Point& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const E3D_Point& a, const E3D_Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
E3D_Point Unit(E3D_Point n) {
    const double l = std::sqrt(Dot(n, n));
    // A zero vector comes back unchanged instead of being divided by zero, so the result is not
    // guaranteed to have length 1.
    if (l > 0) n.x /= l, n.y /= l, n.z /= l;
    return n;
}
// i counts points, not doubles: the input is packed x, y, z.
const E3D_Point& At(const double* p, size_t i) { return reinterpret_cast<const E3D_Point*>(p)[i]; }

// The face normal of a run of points, unit length; false when there is none.
bool FaceNormal(const double* p, size_t n, E3D_Point* out) {
    // Finds the first point that differs from point 0, then the first later point that is not in
    // line with those two. For (0,0,0), (1,0,0), (1,1,0) the cross product is (0,1,0) x (-1,0,0) =
    // (0,0,1), so anticlockwise points seen from +z give a normal towards +z. Later points do not
    // affect the result.
    if (n < 2) return false;
    const E3D_Point& p0 = At(p, 0);
    size_t k = 1;
    while (k < n && At(p, k).x == p0.x && At(p, k).y == p0.y && At(p, k).z == p0.z) ++k;
    if (k >= n) return false;
    const E3D_Point a = Sub(p0, At(p, k));
    for (size_t j = k + 1; j < n; ++j) {
        const E3D_Point cand = Cross(Sub(At(p, j), At(p, k)), a);
        if (!NearZero(cand)) {
            *out = Unit(cand);
            return true;
        }
    }
    return false;
}

int32_t Point(E3D_Medium* t, const double* p, double size) {
    MediumContext* c = Usable(t, kNot1 | kNot2);
    if (!c || !p) return -1;
    auto* b = New<E3D_PointBlock>();
    // A failed allocation skips the filling and goes on to Emit as null, which turns it into -1.
    // Several slots below do the same.
    if (b) std::memcpy(&b->p, p, sizeof b->p), b->size = float(size);
    return Emit(c, 0, b);
}

// A kind-5 triangle, not yet appended.
E3D_Object* TriangleFN(MediumContext* c, const double* p, const E3D_Point& n) {
    // Left out of the group on purpose, so that QuadFN can make two triangles and add both or
    // neither.
    auto* b = New<E3D_TriangleFNBlock>();
    if (b) std::memcpy(b->p, p, sizeof b->p), b->normal = n;
    return Prim(c, 5, b, false, false);
}

int32_t SlotTriangleFN(E3D_Medium* t, const double* p, const double* normal) {
    MediumContext* c = Usable(t, kNot2);
    if (!c || !p) return -1;
    E3D_Point n;
    // A given normal is scaled to unit length; without one it comes from the corners, and a
    // triangle with no area is refused.
    if (normal) n = Unit(At(normal, 0));
    else if (!FaceNormal(p, 3, &n)) return -1;
    // In state 1 the triangle goes to the open mesh and no primitive is made, so the mesh's own
    // result is returned.
    if (c->state == 1) {
        const double nn[3] = {n.x, n.y, n.z};
        return MESH_SubmitTriangleFaceNorm(c->mesh, p, nn);
    }
    E3D_Object* o = TriangleFN(c, p, n);
    if (!o) return -1;
    Append(c->group, o);
    return 0;
}

int32_t Line(E3D_Medium* t, const double* a, const double* b, double width) {
    MediumContext* c = Usable(t, kNot1 | kNot2);
    if (!c || !a || !b) return -1;
    auto* k = New<E3D_LineBlock>();
    if (k) std::memcpy(&k->a, a, sizeof k->a), std::memcpy(&k->b, b, sizeof k->b), k->width = float(width);
    return Emit(c, 1, k);
}

int32_t Polyline(E3D_Medium* t, const double* p, int32_t count, int32_t closed) {
    MediumContext* c = Usable(t, kNot1 | kNot2);
    if (!c || !p || count < 1 || count > kMaxCount) return -1;
    auto* b = New<E3D_PolylineBlock>();
    if (!b) return -1;
    if (!(b->points = CopyPoints(p, size_t(count)))) return Free(b), -1;
    b->count = uint32_t(count);
    b->closed = closed;
    return Emit(c, 2, b);
}

// The normal is settled before anything is allocated, from the face argument if given and
// otherwise from the caller's full run of points. Repeated points are then removed while copying,
// and fewer than three left means the polygon is refused.
int32_t Polygon(E3D_Medium* t, const double* p, const double* normals, int32_t count, const double* face, int32_t word) {
    MediumContext* c = Usable(t, kNot1 | kNot2);
    if (!c || !p || count < 3 || count > kMaxCount) return -1;
    E3D_Point n;
    if (face) n = Unit(At(face, 0));
    else if (!FaceNormal(p, size_t(count), &n)) return -1;
    auto* b = New<E3D_PolygonBlock>();
    if (!b) return -1;
    b->points = New<E3D_Point>(size_t(count));
    b->normals = normals ? New<E3D_Point>(size_t(count)) : nullptr;
    if (!b->points || (normals && !b->normals)) return FreeGeometry(3, b), -1;
    // Runs of equal points kept once, and the closing repeats of the first point dropped.
    uint32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const E3D_Point& q = At(p, size_t(i));
        // Compares with the last point kept, not the previous input, and a skipped point's normal
        // is skipped too, so points and normals stay paired. A A B C A is kept as A B C A here,
        // and the loop below drops the closing A, leaving three.
        if (kept && q.x == b->points[kept - 1].x && q.y == b->points[kept - 1].y && q.z == b->points[kept - 1].z) continue;
        b->points[kept] = q;
        if (normals) b->normals[kept] = At(normals, size_t(i));
        ++kept;
    }
    while (kept > 1 && b->points[kept - 1].x == b->points[0].x && b->points[kept - 1].y == b->points[0].y &&
           b->points[kept - 1].z == b->points[0].z)
        --kept;
    if (kept < 3) return FreeGeometry(3, b), -1;
    // The count is that of the kept points; the arrays may be longer.
    b->count = kept;
    EmptyBox(&b->box);
    b->faceNormal = n;
    b->word = word;
    return Emit(c, 3, b);
}

// Unlike the other slots, this one does not copy the points: on success the caller's point arrays
// belong to the new primitive and the caller must not free them. On failure they are still the
// caller's, and only the records made here are released.
int32_t PolyPolyline(E3D_Medium* t, int32_t count, E3D_PolylineBlock* const* lines) {
    MediumContext* c = Usable(t, kNot1 | kNot2);
    if (!c || !lines || count < 1 || count > kMaxCount) return -1;
    for (int32_t i = 0; i < count; ++i)
        if (!lines[i] || (lines[i]->count && !lines[i]->points)) return -1;
    auto* b = New<E3D_PolyPolylineBlock>();
    auto** recs = b ? New<E3D_PolylineBlock*>(size_t(count)) : nullptr;
    bool ok = recs != nullptr;
    for (int32_t i = 0; ok && i < count; ++i)
        if ((ok = (recs[i] = New<E3D_PolylineBlock>()) != nullptr)) *recs[i] = *lines[i];
    if (!ok) {
        // Not taken over: the caller's point arrays stay the caller's.
        if (recs)
            for (int32_t i = 0; i < count; ++i) Free(recs[i]);
        Free(recs), Free(b);
        return -1;
    }
    b->count = uint32_t(count);
    b->lines = recs;
    // The primitive first: once the block is in it the caller's point arrays are its own.
    E3D_Object* p = Create(E3D_PRIMITIVE);
    // Prim is not used because its failure path frees the whole geometry, which would include the
    // caller's point arrays.
    if (!p || !CopyCurrent(c, &p->u.prim.attrs, true, false)) {
        Destroy(p);
        for (int32_t i = 0; i < count; ++i) Free(recs[i]);
        Free(recs), Free(b);
        return -1;
    }
    p->u.prim.kind = 36;
    p->u.prim.data = b;
    EmptyBox(&p->box);
    Append(c->group, p);
    return 0;
}

// A full copy of points and normals for each polygon; the caller keeps its own. Unlike Polygon, it
// keeps repeated points and accepts polygons of one or two points.
int32_t PolyPolygon(E3D_Medium* t, int32_t count, const E3D_PolygonBlock* const* items) {
    MediumContext* c = Usable(t, kNot1 | kNot2);
    if (!c || !items || count < 1 || count > kMaxCount) return -1;
    for (int32_t i = 0; i < count; ++i)
        if (!items[i] || items[i]->count < 1 || items[i]->count > uint32_t(kMaxCount) || !items[i]->points) return -1;
    auto* b = New<E3D_PolyPolygonBlock>();
    if (!b) return -1;
    b->items = New<E3D_PolygonBlock*>(size_t(count));
    if (!b->items) return Free(b), -1;
    b->count = uint32_t(count);
    for (int32_t i = 0; i < count; ++i) {
        auto* it = New<E3D_PolygonBlock>();
        // Stored before it is tested or filled, so that FreeGeometry finds each item made so far.
        b->items[i] = it;
        if (!it) return FreeGeometry(39, b), -1;
        *it = *items[i];
        // The structure copy above brought in the caller's pointers. Both are replaced, by a copy
        // or by null, before the next test can fail, so cleanup does not free the caller's arrays.
        it->points = CopyPoints(&items[i]->points->x, it->count);
        it->normals = items[i]->normals ? CopyPoints(&items[i]->normals->x, it->count) : nullptr;
        if (!it->points || (items[i]->normals && !it->normals)) return FreeGeometry(39, b), -1;
        EmptyBox(&it->box);
    }
    return Emit(c, 39, b);
}

int32_t Triangle(E3D_Medium* t, const double* p, const double* normals) {
    MediumContext* c = Usable(t, kNot2);
    if (!c || !p) return -1;
    if (normals) {
        auto* b = New<E3D_TriangleVNBlock>();
        if (b) std::memcpy(b->p, p, sizeof b->p), std::memcpy(b->n, normals, sizeof b->n);
        return Emit(c, 6, b);
    }
    auto* b = New<E3D_TriangleBlock>();
    if (b) std::memcpy(b->p, p, sizeof b->p);
    return Emit(c, 4, b);
}

int32_t TriMesh(E3D_Medium* t, int32_t vc, const double* v, int32_t nc, const double* n, int32_t tc,
                const uint32_t* const* vt, const uint32_t* const* nt) {
    MediumContext* c = Usable(t, kNot2);
    if (!c || !v || !n || !vt || !nt || tc < 1 || tc > kMaxCount || vc < 1 || nc < 1) return -1;
    // Every index checked against its array before one is read.
    for (int32_t i = 0; i < tc; ++i) {
        // The counts were found positive above, so the casts to unsigned are exact. With three
        // vertices the indexes 0 to 2 pass and 3 refuses the whole mesh before any block is made.
        if (!vt[i] || !nt[i]) return -1;
        for (int k = 0; k < 3; ++k)
            if (vt[i][k] >= uint32_t(vc) || nt[i][k] >= uint32_t(nc)) return -1;
    }
    auto* b = New<E3D_TriMeshBlock>();
    if (!b) return -1;
    if (!(b->items = New<E3D_MeshItem>(size_t(tc)))) return Free(b), -1;
    b->count = uint32_t(tc);
    for (int32_t i = 0; i < tc; ++i) {
        b->items[i].subKind = 2;
        // The indexes are resolved here and not kept. A vertex shared by triangles is copied into
        // each: four triangles over four vertices store twelve points.
        for (int k = 0; k < 3; ++k) b->items[i].p[k] = At(v, vt[i][k]), b->items[i].n[k] = At(n, nt[i][k]);
    }
    return Emit(c, 13, b);
}

// Strips and fans: the point array and the normals a kind holds.
int32_t Strip(MediumContext* c, int32_t kind, const double* p, int32_t count, const double* normals, int32_t nn) {
    // Callers pass the result of Usable straight in, so a null context is refused here. nn is how
    // many normals are read from the caller's array; at 0 or less none are copied and the block
    // keeps the kind it was given.
    if (!c || !p || count < 1 || count > kMaxCount) return -1;
    auto* b = New<E3D_StripBlock>();
    if (!b) return -1;
    b->points = CopyPoints(p, size_t(count));
    if (!b->points) return Free(b), -1;
    b->count = uint32_t(count);
    if (normals && nn > 0) {
        if (!(b->normals = CopyPoints(normals, size_t(nn)))) return FreeGeometry(kind, b), -1;
        b->normalCount = uint32_t(nn);
    }
    return Emit(c, kind, b);
}
// One normal for each triangle of the strip: 6 points take 4 normals. The kind is 9 with normals
// and 7 without.
int32_t S57(E3D_Medium* t, const double* p, int32_t n, const double* nm) {
    return Strip(Usable(t, kNot2), nm ? 9 : 7, p, n, nm, n - 2);
}
// Reads n - 1 normals, so the caller's array must hold 5 for a fan of 6 points.
int32_t S58(E3D_Medium* t, const double* p, int32_t n, const double* nm) {
    return Strip(Usable(t, kNot2), nm ? 10 : 8, p, n, nm, n - 1);
}
// One normal for each point. Without normals it makes the same kind 7 as S57; S60 shares kind 8
// with S58 in the same way.
int32_t S59(E3D_Medium* t, const double* p, int32_t n, const double* nm) {
    return Strip(Usable(t, kNot2), nm ? 11 : 7, p, n, nm, n);
}
int32_t S60(E3D_Medium* t, const double* p, int32_t n, const double* nm) {
    return Strip(Usable(t, kNot2), nm ? 12 : 8, p, n, nm, n);
}

// Without a given normal, each corner gets one from its two edges. The four then decide whether
// the quad is stored whole, split into two triangles, or refused because no corner yields a
// normal.
int32_t QuadFN(E3D_Medium* t, const double* q, const double* normal, int32_t word) {
    MediumContext* c = Usable(t, kNot1);
    if (!c || !q) return -1;
    E3D_Point n;
    if (normal) {
        n = Unit(At(normal, 0));
    } else {
        E3D_Point N[4];
        for (int i = 0; i < 4; ++i)
            N[i] = Cross(Sub(At(q, (i + 1) % 4), At(q, i)), Sub(At(q, (i + 3) % 4), At(q, i)));
        // For a flat unit square all four vectors are (0,0,1) and both products are 1, so it stays
        // whole. The split needs both pairs of opposite corners to disagree or vanish.
        if (Dot(N[0], N[2]) < 1e-6 && Dot(N[1], N[3]) < 1e-6) {
            // Folded: two triangles, both made before either is added.
            const double first[9] = {q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8]};
            const double second[9] = {q[6], q[7], q[8], q[9], q[10], q[11], q[0], q[1], q[2]};
            // The split runs along the diagonal from corner 0 to corner 2. Corner 1 lies only in
            // the first triangle and corner 3 only in the second, so their vectors are exactly the
            // two triangles' normals.
            E3D_Object* a = TriangleFN(c, first, Unit(N[1]));
            E3D_Object* b = a ? TriangleFN(c, second, Unit(N[3])) : nullptr;
            // If the second triangle fails, the first is destroyed unlinked, so the group does not
            // end up with half a quad.
            if (!b) return Destroy(a), -1;
            Append(c->group, a), Append(c->group, b);
            return 0;
        }
        int i = 0;
        while (i < 4 && NearZero(N[i])) ++i;
        if (i == 4) return -1;
        // Takes the first corner with a usable normal, so a quad with two coinciding corners is
        // still accepted.
        n = Unit(N[i]);
    }
    auto* b = New<E3D_QuadBlock>();
    // Only the first of the block's normals is set; the others stay zero, and kind 23 marks the
    // single normal.
    if (b) std::memcpy(b->p, q, sizeof b->p), b->n[0] = n, b->word = word;
    return Emit(c, 23, b);
}

// Kind 24 carries a normal for each corner and kind 22 has none. Missing normals are not computed,
// unlike in QuadFN.
int32_t QuadVN(E3D_Medium* t, const double* q, const double* normals, int32_t word) {
    MediumContext* c = Usable(t, kNot1);
    if (!c || !q) return -1;
    auto* b = New<E3D_QuadBlock>();
    if (b) {
        std::memcpy(b->p, q, sizeof b->p), b->word = word;
        if (normals) std::memcpy(b->n, normals, sizeof b->n);
    }
    return Emit(c, normals ? 24 : 22, b);
}

int32_t QuadStripFN(E3D_Medium* t, const double* p, int32_t count, const double* normals) {
    MediumContext* c = Usable(t, kNot1);
    if (!c || !p || count < 1 || count > kMaxCount) return -1;
    // Each further pair of points adds a quad: 8 points make 3, and fewer than 4 make none. A
    // caller's normals array must hold this many.
    const int32_t quads = count / 2 - 1 > 0 ? count / 2 - 1 : 0;
    if (normals) return Strip(c, 26, p, count, normals, quads);
    auto* b = New<E3D_StripBlock>();
    if (!b) return -1;
    b->points = CopyPoints(p, size_t(count));
    b->normals = New<E3D_Point>(size_t(quads));
    if (!b->points || !b->normals) return FreeGeometry(26, b), -1;
    b->count = uint32_t(count);
    bool all = true;
    for (int32_t i = 0; i < quads && all; ++i) {
        double corners[12];
        // Quad i begins at point 2i, which is double 6i, and its four points are twelve doubles.
        // The bound on quads keeps the last of them within count.
        std::memcpy(corners, p + 6 * size_t(i), sizeof corners);
        all = FaceNormal(corners, 4, &b->normals[i]);
        if (all && i > 0) {
            auto Mid = [&](size_t a, size_t z) {
                return E3D_Point{(At(p, a).x + At(p, z).x) / 2, (At(p, a).y + At(p, z).y) / 2, (At(p, a).z + At(p, z).z) / 2};
            };
            const size_t k = 2 * size_t(i);
            const E3D_Point m1 = Mid(k - 2, k - 1), m2 = Mid(k, k + 1), m3 = Mid(k + 1, k + 2);
            const E3D_Point c1 = Cross(Sub(m1, m2), b->normals[i - 1]), c2 = Cross(Sub(m3, m2), b->normals[i]);
            if (Dot(c1, c2) < 1e-6) b->normals[i] = {-b->normals[i].x, -b->normals[i].y, -b->normals[i].z};
        }
    }
    if (!all) {
        // One quad without a normal gives up all of them. The pointer is cleared after the free
        // because the block lives on as kind 25, without normals.
        Free(b->normals), b->normals = nullptr;
        return Emit(c, 25, b);
    }
    b->normalCount = uint32_t(quads);
    return Emit(c, 26, b);
}

int32_t QuadStripVN(E3D_Medium* t, const double* p, int32_t count, const double* normals) {
    return Strip(Usable(t, kNot1), normals ? 27 : 25, p, count, normals, count);
}

bool Frame(const double* f, E3D_Frame* out) {
    if (!f) return false;
    std::memcpy(out, f, sizeof *out);
    return true;
}

// The shared path of the placed shapes: B must have a frame member f, and fill sets the remaining
// fields only when the block was allocated. Sizes and angles are stored as given, with no range
// test here, so drawing and bounding code has to expect negative, infinite or NaN values.
template <class B, class Fill>
int32_t Placed(E3D_Medium* t, int32_t kind, const double* frame, Fill fill) {
    MediumContext* c = Usable(t, kNot1 | kNot2);
    if (!c || !frame) return -1;
    auto* b = New<B>();
    if (b) Frame(frame, &b->f), fill(*b);
    return Emit(c, kind, b);
}

int32_t Sphere(E3D_Medium* t, double r, const double* f) {
    return Placed<E3D_SphereBlock>(t, 29, f, [&](E3D_SphereBlock& b) { b.radius = r; });
}
int32_t Cone(E3D_Medium* t, double r, double a, int32_t parts, const double* f) {
    return Placed<E3D_ConeBlock>(t, 30, f, [&](E3D_ConeBlock& b) { b.baseRadius = r, b.baseAngle = a, b.parts = parts; });
}
int32_t Cylinder(E3D_Medium* t, double top, double base, double h, int32_t parts, const double* f) {
    return Placed<E3D_CylinderBlock>(t, 31, f,
                                     [&](E3D_CylinderBlock& b) { b.top = top, b.base = base, b.height = h, b.parts = parts; });
}
int32_t Torus(E3D_Medium* t, double outer, double inner, const double* f) {
    return Placed<E3D_TorusBlock>(t, 35, f, [&](E3D_TorusBlock& b) { b.outer = outer, b.inner = inner; });
}
int32_t Circle(E3D_Medium* t, double r, double a0, double a1, const double* f) {
    // The radius stays a double, but the angles are narrowed to float, as they are for ellipses.
    return Placed<E3D_CircleBlock>(t, 37, f, [&](E3D_CircleBlock& b) { b.radius = r, b.start = float(a0), b.end = float(a1); });
}
int32_t Ellipse(E3D_Medium* t, double rx, double ry, double a0, double a1, const double* f) {
    return Placed<E3D_EllipseBlock>(t, 38, f, [&](E3D_EllipseBlock& b) {
        b.rx = rx, b.ry = ry, b.start = float(a0), b.end = float(a1);
    });
}
int32_t Box(E3D_Medium* t, double sx, double sy, double sz, int32_t faces, const double* f) {
    return Placed<E3D_BoxBlock>(t, 32, f, [&](E3D_BoxBlock& b) { b.sx = sx, b.sy = sy, b.sz = sz, b.faces = faces; });
}

// Keeps its own copy of the string. The integer argument is ignored. Passing true to Emit makes
// the primitive take the other set of current attributes from the one ordinary geometry copies.
int32_t Text(E3D_Medium* t, const char* s, int32_t, const double* f) {
    MediumContext* c = Usable(t, kNot1 | kNot2);
    if (!c || !s || !f) return -1;
    auto* b = New<E3D_TextBlock>();
    if (!b) return -1;
    if (!(b->text = CopyString(s, kGeom, __LINE__))) return Free(b), -1;
    Frame(f, &b->f);
    return Emit(c, 33, b, true);
}

// Knots non-decreasing and finite; control points finite with weights above 0.
bool KnotsOk(const double* k, int32_t n) {
    // Equal neighbours are allowed, since repeated knots are normal in NURBS: 0 0 0 1 1 1 passes,
    // 0 1 0.5 does not.
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(k[i]) || (i && k[i] < k[i - 1])) return false;
    return true;
}
bool ControlOk(const double* c, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(c[4 * i + j])) return false;
        // The fourth number is the weight. Points are divided by weighted sums later in any NURBS
        // evaluation, so zero and negative weights are refused.
        if (!(c[4 * i + 3] > 0)) return false;
    }
    return true;
}
double* CopyDoubles(const double* d, size_t n) {
    auto* a = New<double>(n);
    if (a) std::memcpy(a, d, n * sizeof(double));
    return a;
}

// The number of control points follows from the other counts: 8 knots of order 4 mean 4 points,
// read as 16 packed doubles. The stride is stored but not used for reading here, so the caller's
// control array must be packed.
int32_t NurbsCurve(E3D_Medium* t, int32_t knots, const double* k, const double* ctrl, int32_t stride, int32_t order,
                   int32_t word) {
    MediumContext* c = Usable(t, 0);
    // The order has to fit the 16-bit field it is stored in, and knots must exceed it so that at
    // least one control point remains.
    if (!c || !k || !ctrl || order < 2 || order > 0xFFFF || knots <= order || knots > kMaxCount) return -1;
    const size_t points = size_t(knots - order);
    if (!KnotsOk(k, knots) || !ControlOk(ctrl, points)) return -1;
    auto* b = New<E3D_NurbsCurveBlock>();
    if (!b) return -1;
    b->knots = CopyDoubles(k, size_t(knots));
    b->control = CopyDoubles(ctrl, points * 4);
    if (!b->knots || !b->control) return FreeGeometry(40, b), -1;
    b->knotCount = uint32_t(knots), b->stride = stride, b->order = uint16_t(order), b->word = word;
    return Emit(c, 40, b);
}

int32_t NurbsSurface(E3D_Medium* t, int32_t uk, int32_t vk, const double* uKnots, const double* vKnots, const double* ctrl,
                     int32_t us, int32_t vs, int32_t uo, int32_t vo, int32_t word) {
    MediumContext* c = Usable(t, 0);
    if (!c || !uKnots || !vKnots || !ctrl || uo < 2 || vo < 2 || uo > 0xFFFF || vo > 0xFFFF || uk <= uo || vk <= vo ||
        uk > kMaxCount || vk > kMaxCount)
        return -1;
    const size_t points = size_t(uk - uo) * size_t(vk - vo);
    // The size test comes first: two directions that each pass alone can multiply to far more than
    // the limit, and ControlOk would read that many points. With 8 and 7 knots of orders 4 and 3
    // there are 4 * 4 = 16 points.
    if (points > size_t(kMaxCount) || !KnotsOk(uKnots, uk) || !KnotsOk(vKnots, vk) || !ControlOk(ctrl, points)) return -1;
    auto* b = New<E3D_NurbsSurfaceBlock>();
    if (!b) return -1;
    b->uKnots = CopyDoubles(uKnots, size_t(uk));
    b->vKnots = CopyDoubles(vKnots, size_t(vk));
    b->control = CopyDoubles(ctrl, points * 4);
    if (!b->uKnots || !b->vKnots || !b->control) return FreeGeometry(41, b), -1;
    b->uKnotCount = uint32_t(uk), b->vKnotCount = uint32_t(vk), b->uStride = us, b->vStride = vs;
    b->uOrder = uint16_t(uo), b->vOrder = uint16_t(vo), b->word = word;
    return Emit(c, 41, b);
}

// Checks all groups before allocating, then copies each group's record and triangles. A group
// without triangles is accepted and keeps a null pointer.
int32_t Body(E3D_Medium* t, const E3D_BodyRecord* r) {
    MediumContext* c = Usable(t, kNot2);
    if (!c || !r || !r->groups || r->count < 1 || r->count > uint32_t(kMaxCount)) return -1;
    for (uint32_t i = 0; i < r->count; ++i)
        if ((r->groups[i].triangleCount && !r->groups[i].triangles) || r->groups[i].triangleCount > uint32_t(kMaxCount))
            return -1;
    auto* b = New<E3D_BodyBlock>();
    if (!b) return -1;
    if (!(b->groups = New<E3D_FaceGroup>(r->count))) return Free(b), -1;
    b->count = r->count;
    for (uint32_t i = 0; i < r->count; ++i) {
        b->groups[i] = r->groups[i];
        // Clears the caller's pointer brought in by the structure copy, so that a failure at this
        // group does not free the caller's triangles.
        b->groups[i].triangles = nullptr;
        const uint32_t n = r->groups[i].triangleCount;
        if (n && !(b->groups[i].triangles = New<E3D_BodyTriangle>(n))) return FreeGeometry(43, b), -1;
        if (n) std::memcpy(b->groups[i].triangles, r->groups[i].triangles, n * sizeof(E3D_BodyTriangle));
    }
    // Made without appending because the name can still fail. By then the primitive holds the
    // block, so on that path only Destroy is called and not FreeGeometry.
    E3D_Object* p = Prim(c, 43, b, false, false);
    if (!p) return -1;
    if (!(p->u.prim.name = CopyString("Body", kGeom, __LINE__))) return Destroy(p), -1;
    Append(c->group, p);
    return 0;
}


}  // namespace

// Puts the functions above into the medium's table, through which callers such as t->sphere reach
// them. The two fan and two strip slots differ in whether normals go by face or by point.
void FillGeomSlots(E3D_Medium* t) {
    t->point = &Point;
    t->triangleFN = &SlotTriangleFN;
    t->line = &Line;
    t->polyline = &Polyline;
    t->polygon = &Polygon;
    t->polyPolyline = &PolyPolyline;
    t->polyPolygon = &PolyPolygon;
    t->triangle = &Triangle;
    t->triangleMesh = &TriMesh;
    t->stripFN = &S57, t->fanFN = &S58, t->stripVN = &S59, t->fanVN = &S60;
    t->body = &Body;
    t->quadFN = &QuadFN;
    t->quadVN = &QuadVN;
    t->quadStripFN = &QuadStripFN;
    t->quadStripVN = &QuadStripVN;
    t->sphere = &Sphere, t->cone = &Cone, t->cylinder = &Cylinder, t->text = &Text, t->torus = &Torus;
    t->circle = &Circle, t->ellipse = &Ellipse, t->box = &Box;
    t->nurbsCurve = &NurbsCurve;
    t->nurbsSurface = &NurbsSurface;
}

}  // namespace e3d
