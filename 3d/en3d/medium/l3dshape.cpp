// The scene-graph shapes through the medium 3D interface: indexed meshes, line and point sets,
// elevation grids and extrusions. Each record is deep-copied, every index checked against the
// array it indexes first, so the renderers never read past a block.
#include <cstring>

#include "e3dmem.h"
#include "medium.h"

namespace e3d {

namespace {

constexpr const char* kShape = "l3dgeom";
// Upper limit for each count, 16,777,216. It keeps the 32-bit byte sizes below in range: that many
// 4-byte indexes take 67,108,864 bytes.
constexpr uint32_t kMaxRecords = 1u << 24;

// The context for adding a shape: there must be a current group that keeps a child list, and no
// quad mesh may be open (state 2). Unlike Idle in the group slots, an open triangle mesh (state 1)
// does not stop a shape.
MediumContext* Shapes(E3D_Medium* t) {
    MediumContext* c = Ctx(t);
    if (!c || !c->group || !Children(c->group) || c->state == 2) return nullptr;
    return c;
}

// A caller's array of count pointers to records: present when counted, and every record there.
template <class T>
bool Present(uint32_t count, T* const* a) {
    if (count > kMaxRecords || (count && !a)) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!a[i]) return false;
    return true;
}

// True for an index below count; with none set, E3D_NO_INDEX also passes, for optional references.
// With 8 vertices, 7 passes and 8 does not.
bool Index(uint32_t i, uint32_t count, bool none) { return i < count || (none && i == E3D_NO_INDEX); }

// Copies of count records behind pointers; false (nothing left behind) when memory is short.
template <class T>
bool CopyRecords(uint32_t count, T* const* from, T*** to) {
    *to = nullptr;
    // An empty array is a success with a null pointer, so callers must tell failure by the result
    // and not by *to.
    if (!count) return true;
    auto** a = static_cast<T**>(Calloc(count, sizeof(T*), kShape, __LINE__));
    if (!a) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!(a[i] = static_cast<T*>(Calloc(1, sizeof(T), kShape, __LINE__)))) {
            // Undoes the records made so far; record i itself was never allocated.
            for (uint32_t k = 0; k < i; ++k) Free(a[k]);
            Free(a);
            return false;
        }
        // The copy is shallow: a pointer inside a record still leads to the caller's memory.
        // FaceSet and LineSet replace such pointers right after this.
        std::memcpy(a[i], from[i], sizeof(T));
    }
    *to = a;
    return true;
}

// Takes the records and then the array that lists them; memory hanging from inside a record must
// be freed before this call.
template <class T>
void FreeRecords(uint32_t count, T** a) {
    if (!a) return;
    for (uint32_t i = 0; i < count; ++i) Free(a[i]);
    Free(a);
}

// Wraps a block in a detached primitive with an empty box. It does not take the current
// attributes. If Create fails, the block still belongs to the caller.
E3D_Object* Primitive(int32_t kind, void* block) {
    E3D_Object* p = Create(E3D_PRIMITIVE);
    if (!p) return nullptr;
    p->u.prim.kind = kind;
    p->u.prim.data = block;
    EmptyBox(&p->box);
    return p;
}

// The common end of the simple shapes. The block is handed over in either case: it hangs from a
// primitive in the current group, or it goes to FreeGeometry when a copy or the primitive failed.
int32_t Done(MediumContext* c, int32_t kind, void* block, bool ok) {
    E3D_Object* p = ok ? Primitive(kind, block) : nullptr;
    if (!p) {
        FreeGeometry(kind, block);
        return -1;
    }
    Append(c->group, p);
    return 0;
}

// All checks come before the first allocation, so a bad record costs nothing to refuse. Vertices
// are required wherever they are named, while normals, materials and styles may be E3D_NO_INDEX.
int32_t IndexedMesh(E3D_Medium* t, const E3D_IndexedMeshBlock* r) {
    MediumContext* c = Shapes(t);
    if (!c || !r || !Present(r->triangleCount, r->triangles) || !Present(r->lineCount, r->lines) ||
        !Present(r->pointCount, r->points) || !Present(r->vertexCount, r->vertices) || !Present(r->normalCount, r->normals) ||
        !Present(r->materialCount, r->materials) || !Present(r->lineStyleCount, r->lineStyles) ||
        !Present(r->pointStyleCount, r->pointStyles))
        return -1;
    const uint32_t vc = r->vertexCount, nc = r->normalCount, mc = r->materialCount;
    for (uint32_t i = 0; i < r->triangleCount; ++i) {
        const E3D_IdxTriangle& x = *r->triangles[i];
        if (!Index(x.v0, vc, false) || !Index(x.v1, vc, false) || !Index(x.v2, vc, false) || !Index(x.n0, nc, true) ||
            !Index(x.n1, nc, true) || !Index(x.n2, nc, true) || !Index(x.material, mc, true))
            return -1;
    }
    for (uint32_t i = 0; i < r->lineCount; ++i) {
        const E3D_IdxLine& x = *r->lines[i];
        // Line styles are checked against their own array, and point styles below against theirs;
        // the two counts are independent.
        if (!Index(x.v0, vc, false) || !Index(x.v1, vc, false) || !Index(x.n0, nc, true) || !Index(x.n1, nc, true) ||
            !Index(x.material, mc, true) || !Index(x.style, r->lineStyleCount, true))
            return -1;
    }
    for (uint32_t i = 0; i < r->pointCount; ++i) {
        const E3D_IdxPoint& x = *r->points[i];
        if (!Index(x.v, vc, false) || !Index(x.n, nc, true) || !Index(x.material, mc, true) ||
            !Index(x.style, r->pointStyleCount, true))
            return -1;
    }
    // The block comes zeroed, which lets a failed copy be freed from any stage: arrays not reached
    // yet are null with a count of 0.
    auto* b = static_cast<E3D_IndexedMeshBlock*>(Calloc(1, sizeof(E3D_IndexedMeshBlock), kShape, __LINE__));
    if (!b) return -1;
    b->reserved = r->reserved;
    // Each count is set with its array, so that a failure frees exactly what was copied.
    bool ok = (CopyRecords(r->triangleCount, r->triangles, &b->triangles) && ((b->triangleCount = r->triangleCount), true)) &&
              (CopyRecords(r->lineCount, r->lines, &b->lines) && ((b->lineCount = r->lineCount), true)) &&
              (CopyRecords(r->pointCount, r->points, &b->points) && ((b->pointCount = r->pointCount), true)) &&
              (CopyRecords(vc, r->vertices, &b->vertices) && ((b->vertexCount = vc), true)) &&
              (CopyRecords(nc, r->normals, &b->normals) && ((b->normalCount = nc), true)) &&
              (CopyRecords(mc, r->materials, &b->materials) && ((b->materialCount = mc), true)) &&
              (CopyRecords(r->lineStyleCount, r->lineStyles, &b->lineStyles) && ((b->lineStyleCount = r->lineStyleCount), true)) &&
              (CopyRecords(r->pointStyleCount, r->pointStyles, &b->pointStyles) && ((b->pointStyleCount = r->pointStyleCount), true));
    // Done must see the same kind that FreeShape uses for this block type; the number alone says
    // how data is laid out.
    return Done(c, 16, b, ok);
}

// Also takes a half-built block. The point and normal arrays are freed without regard to the
// strip's count, because StrippedFaces sets that count only when both exist.
void FreeStripped(E3D_StrippedBlock* b) {
    if (!b) return;
    if (b->groups)
        for (uint32_t g = 0; g < b->count; ++g) {
            E3D_StripGroup& x = b->groups[g];
            if (x.strips)
                for (uint32_t k = 0; k < x.stripCount; ++k) Free(x.strips[k].points), Free(x.strips[k].normals);
            Free(x.strips);
            Free(x.material);
        }
    Free(b->groups);
    Free(b);
}

// Slot 61: the groups, their strips and materials copied; the occurrence matrices and the name
// go onto the primitive.
int32_t StrippedFaces(E3D_Medium* t, const E3D_StripGroup* groups, int32_t count, const double* const* matrices,
                      int32_t matrixCount, const char* name) {
    MediumContext* c = Shapes(t);
    // The signed counts are tested for negative values before the casts; at least one group is
    // needed, but matrices are optional.
    if (!c || !groups || count < 1 || uint32_t(count) > kMaxRecords || matrixCount < 0 ||
        uint32_t(matrixCount) > kMaxRecords || (matrixCount && !matrices))
        return -1;
    for (int32_t m = 0; m < matrixCount; ++m)
        if (!matrices[m]) return -1;
    // Each nested count and pointer is checked here, so the copying below can fail only for lack
    // of memory.
    for (int32_t g = 0; g < count; ++g) {
        if (groups[g].stripCount > kMaxRecords || (groups[g].stripCount && !groups[g].strips)) return -1;
        for (uint32_t k = 0; k < groups[g].stripCount; ++k) {
            const E3D_Strip& x = groups[g].strips[k];
            if (x.count > kMaxRecords || (x.count && (!x.points || !x.normals))) return -1;
        }
    }
    auto* b = static_cast<E3D_StrippedBlock*>(Calloc(1, sizeof(E3D_StrippedBlock), kShape, __LINE__));
    if (!b || !(b->groups = static_cast<E3D_StripGroup*>(Calloc(size_t(count), sizeof(E3D_StripGroup), kShape, __LINE__)))) {
        Free(b);
        return -1;
    }
    // The full count is set before any group is filled. The groups come zeroed, so FreeStripped
    // can walk all of them after a failure and finds nothing in the untouched ones.
    b->count = uint32_t(count);
    bool ok = true;
    for (int32_t g = 0; ok && g < count; ++g) {
        const E3D_StripGroup& from = groups[g];
        E3D_StripGroup& to = b->groups[g];
        if (from.material) {
            if (!(to.material = static_cast<E3D_MaterialD*>(Calloc(1, sizeof(E3D_MaterialD), kShape, __LINE__)))) ok = false;
            else *to.material = *from.material;
        }
        // A failed material must not be followed by more allocations, hence the test of ok;
        // stripCount is set only once the strips exist.
        if (ok && from.stripCount) {
            if (!(to.strips = static_cast<E3D_Strip*>(Calloc(from.stripCount, sizeof(E3D_Strip), kShape, __LINE__)))) ok = false;
            else to.stripCount = from.stripCount;
        }
        for (uint32_t k = 0; ok && k < to.stripCount; ++k) {
            const E3D_Strip& x = from.strips[k];
            E3D_Strip& y = to.strips[k];
            // An empty strip keeps null arrays and a count of 0.
            if (!x.count) continue;
            y.points = static_cast<E3D_Point*>(Calloc(x.count, sizeof(E3D_Point), kShape, __LINE__));
            y.normals = static_cast<E3D_Point*>(Calloc(x.count, sizeof(E3D_Point), kShape, __LINE__));
            // One of the two may exist here; it stays in the strip, and FreeStripped finds it.
            if (!y.points || !y.normals) {
                ok = false;
                break;
            }
            y.count = x.count;
            std::memcpy(y.points, x.points, x.count * sizeof(E3D_Point));
            std::memcpy(y.normals, x.normals, x.count * sizeof(E3D_Point));
        }
    }
    E3D_Object* p = ok ? Create(E3D_PRIMITIVE) : nullptr;
    // The matrices arrive as separate pointers and are stored as one run of 16 doubles each, so
    // matrix 2 takes elements 32 to 47.
    double* occ = p && matrixCount ? static_cast<double*>(Calloc(size_t(matrixCount) * 16, sizeof(double), kShape, __LINE__))
                                   : nullptr;
    char* copy = p && name ? CopyString(name, kShape, __LINE__) : nullptr;
    // A missing matrix list or name is no failure, only one that was given and could not be
    // copied. The primitive holds none of these pieces yet, so each is freed on its own next to
    // Destroy.
    if (!p || (matrixCount && !occ) || (name && !copy) || !CopyCurrent(c, &p->u.prim.attrs, true, false)) {
        Free(occ), Free(copy);
        Destroy(p);
        FreeStripped(b);
        return -1;
    }
    for (int32_t m = 0; m < matrixCount; ++m) std::memcpy(occ + 16 * size_t(m), matrices[m], 16 * sizeof(double));
    // Nothing can fail from here on, so the primitive takes over the block, the matrices and the
    // name together.
    p->u.prim.kind = 14;
    p->u.prim.data = b;
    p->u.prim.occurrences = occ;
    p->u.prim.occurrenceCount = uint32_t(matrixCount);
    p->u.prim.name = copy;
    EmptyBox(&p->box);
    Append(c->group, p);
    return 0;
}

// The same job for a patch block: the arrays inside the sub-meshes and patches go before the lists
// that hold them. It can run on a partly copied block only because PatchSurface first clears the
// pointers taken over from the caller.
void FreePatch(E3D_PatchBlock* b) {
    if (!b) return;
    if (b->subMeshes)
        for (uint32_t i = 0; i < b->subMeshCount; ++i) {
            E3D_SubMesh& m = b->subMeshes[i];
            if (m.strips)
                for (uint32_t k = 0; k < m.stripCount; ++k) Free(m.strips[k].points), Free(m.strips[k].normals);
            Free(m.strips);
        }
    if (b->patches)
        for (uint32_t i = 0; i < b->patchCount; ++i) Free(b->patches[i].knots), Free(b->patches[i].control);
    Free(b->subMeshes);
    Free(b->patches);
    Free(b);
}

// Copies n elements in one flat block, or gives nullptr without memory. As with CopyRecords,
// pointers inside the elements still belong to the source.
template <class T>
T* CopyArray(const T* from, size_t n) {
    auto* a = static_cast<T*>(Calloc(n, sizeof(T), kShape, __LINE__));
    if (a && n) std::memcpy(a, from, n * sizeof(T));
    return a;
}

// Slot 69: the header and transform, the sub-meshes (mode 1) or patches (odd modes) copied.
int32_t PatchSurface(E3D_Medium* t, const E3D_PatchBlock* r) {
    MediumContext* c = Shapes(t);
    if (!c || !r) return -1;
    // The two overlap: mode 1 takes both sub-meshes and patches, mode 3 only patches, mode 2
    // neither. Lists that the mode leaves out are neither checked nor copied.
    const bool meshes = r->mode == 1, patches = (r->mode & 1) != 0;
    if ((meshes && (r->subMeshCount > kMaxRecords || (r->subMeshCount && !r->subMeshes))) ||
        (patches && (r->patchCount > kMaxRecords || (r->patchCount && !r->patches))))
        return -1;
    for (uint32_t i = 0; meshes && i < r->subMeshCount; ++i) {
        const E3D_SubMesh& m = r->subMeshes[i];
        if (m.stripCount > kMaxRecords || (m.stripCount && !m.strips)) return -1;
        for (uint32_t k = 0; k < m.stripCount; ++k)
            if (m.strips[k].count > kMaxRecords || (m.strips[k].count && (!m.strips[k].points || !m.strips[k].normals)))
                return -1;
    }
    for (uint32_t i = 0; patches && i < r->patchCount; ++i) {
        const E3D_Patch& p = r->patches[i];
        if (p.knotCount > kMaxRecords || p.controlCount > kMaxRecords || (p.knotCount && !p.knots) ||
            (p.controlCount && !p.control))
            return -1;
    }
    auto* b = static_cast<E3D_PatchBlock*>(Calloc(1, sizeof(E3D_PatchBlock), kShape, __LINE__));
    if (!b) return -1;
    *b = *r;
    // The whole record was taken over as it stood, so the name may fill its array without an end
    // mark; CopyString below needs one.
    b->name[E3D_PATCH_NAME - 1] = 0;
    // The layer is the context's own, whatever the caller's record held.
    b->layer = c->layer;
    b->subMeshes = nullptr, b->patches = nullptr;
    // The counts are set before the arrays exist, which works because FreePatch tests the array
    // pointers first.
    b->subMeshCount = meshes ? r->subMeshCount : 0;
    b->patchCount = patches ? r->patchCount : 0;
    bool ok = true;
    // The copies first lose the caller's pointers, so that a failure frees only what is ours.
    if (b->subMeshCount) {
        if (!(b->subMeshes = CopyArray(r->subMeshes, b->subMeshCount))) ok = false;
        // This pass runs to its end before any strips are allocated. With three sub-meshes and a
        // failure in the second, the third would otherwise still hold the caller's strips when
        // FreePatch walks all three.
        for (uint32_t i = 0; ok && i < b->subMeshCount; ++i) b->subMeshes[i].strips = nullptr, b->subMeshes[i].stripCount = 0;
        for (uint32_t i = 0; ok && i < b->subMeshCount; ++i) {
            const E3D_SubMesh& from = r->subMeshes[i];
            E3D_SubMesh& m = b->subMeshes[i];
            if (!from.stripCount) continue;
            if (!(m.strips = static_cast<E3D_Strip*>(Calloc(from.stripCount, sizeof(E3D_Strip), kShape, __LINE__)))) {
                ok = false;
                break;
            }
            m.stripCount = from.stripCount;
            for (uint32_t k = 0; ok && k < m.stripCount; ++k) {
                const E3D_Strip& x = from.strips[k];
                if (!x.count) continue;
                m.strips[k].points = CopyArray(x.points, x.count);
                m.strips[k].normals = CopyArray(x.normals, x.count);
                m.strips[k].count = x.count;
                // Ends both loops when either array is missing; the one that was made is already
                // in the block and goes with it.
                ok = m.strips[k].points && m.strips[k].normals;
            }
        }
    }
    if (ok && b->patchCount) {
        if (!(b->patches = CopyArray(r->patches, b->patchCount))) ok = false;
        // Knots and control values are cleared for all patches first, for the same reason as the
        // strips above.
        for (uint32_t i = 0; ok && i < b->patchCount; ++i) b->patches[i].knots = b->patches[i].control = nullptr;
        for (uint32_t i = 0; ok && i < b->patchCount; ++i) {
            const E3D_Patch& from = r->patches[i];
            E3D_Patch& q = b->patches[i];
            if (from.knotCount && !(q.knots = CopyArray(from.knots, from.knotCount))) ok = false;
            // Each control point is four values, so 10 points copy 40; the cast makes the product
            // in size_t.
            if (ok && from.controlCount && !(q.control = CopyArray(from.control, size_t(from.controlCount) * 4))) ok = false;
        }
    }
    E3D_Object* p = ok ? Create(E3D_PRIMITIVE) : nullptr;
    // The primitive gets its own copy of the name next to the one inside the block.
    char* name = p ? CopyString(b->name, kShape, __LINE__) : nullptr;
    if (!p || !name) {
        Free(name);
        Destroy(p);
        FreePatch(b);
        return -1;
    }
    p->u.prim.kind = 42;
    p->u.prim.data = b;
    p->u.prim.name = name;
    EmptyBox(&p->box);
    Append(c->group, p);
    return 0;
}

// Checks a list of indexes that must all be real: E3D_NO_INDEX is refused here. An empty list
// passes even if count is 0.
bool IndexesIn(uint32_t n, const uint32_t* a, uint32_t count) {
    if (n > kMaxRecords || (n && !a)) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (!Index(a[i], count, false)) return false;
    return true;
}

void FreeFaceBlock(E3D_FaceBlock* b) {
    if (!b) return;
    // The index arrays hang from the face records, so they go before FreeRecords takes the
    // records. The next block of the chain is not touched; FreeShape walks the chain.
    if (b->faces)
        for (uint32_t i = 0; i < b->faceCount; ++i)
            if (b->faces[i]) Free(b->faces[i]->vertexIndexes), Free(b->faces[i]->normalIndexes);
    FreeRecords(b->faceCount, b->faces), FreeRecords(b->vertexCount, b->vertices);
    FreeRecords(b->normalCount, b->normals), FreeRecords(b->materialCount, b->materials);
    FreeRecords(b->colourCount, b->colours);
    Free(b);
}

// Slot 63: a face block copied, as a new Face Set primitive or chained to the previous one.
E3D_Object* FaceSet(E3D_Medium* t, const E3D_FaceBlock* r, E3D_Object* previous) {
    MediumContext* c = Shapes(t);
    // A block can only be chained to a face-set primitive (kind 17) that already has one.
    if (!c || !r || (previous && (previous->type != E3D_PRIMITIVE || previous->u.prim.kind != 17 || !previous->u.prim.data)))
        return nullptr;
    if (!Present(r->faceCount, r->faces) || !Present(r->vertexCount, r->vertices) || !Present(r->normalCount, r->normals) ||
        !Present(r->materialCount, r->materials) || !Present(r->colourCount, r->colours))
        return nullptr;
    // A block without vertices or normals indexes those of the last block of the chain that has them.
    uint32_t vc = r->vertexCount, nc = r->normalCount;
    E3D_FaceBlock* last = previous ? static_cast<E3D_FaceBlock*>(previous->u.prim.data) : nullptr;
    uint32_t chainVertices = 0, chainNormals = 0;
    // Walks to the end of the chain: last stops at the final block, and each count keeps its
    // latest value that is not 0. For blocks with 100, 0 and 40 vertices, a new block without
    // vertices is checked against 40.
    for (E3D_FaceBlock* b = last; b; last = b, b = b->next) {
        if (b->vertexCount) chainVertices = b->vertexCount;
        if (b->normalCount) chainNormals = b->normalCount;
    }
    // The block's own vertices and normals come first; the two are settled separately, so a block
    // may bring normals and still use earlier vertices.
    if (!vc) vc = chainVertices;
    if (!nc) nc = chainNormals;
    for (uint32_t i = 0; i < r->faceCount; ++i) {
        const E3D_Face& f = *r->faces[i];
        if (f.type < 0 || f.type > 8 || !IndexesIn(f.vertexIndexCount, f.vertexIndexes, vc) ||
            !IndexesIn(f.normalIndexCount, f.normalIndexes, nc) || !Index(f.material, r->materialCount, true) ||
            !Index(f.colour, r->colourCount, true))
            return nullptr;
    }
    auto* b = static_cast<E3D_FaceBlock*>(Calloc(1, sizeof(E3D_FaceBlock), kShape, __LINE__));
    if (!b) return nullptr;
    b->convex = r->convex;
    bool ok = CopyRecords(r->faceCount, r->faces, &b->faces);
    if (ok) {
        b->faceCount = r->faceCount;
        // The loop runs over all faces even after a failure. Each copied face starts with the
        // caller's index pointers, and they must be cleared before FreeFaceBlock frees what it
        // finds.
        for (uint32_t i = 0; i < b->faceCount; ++i) {
            E3D_Face& f = *b->faces[i];
            const uint32_t *vi = f.vertexIndexes, *ni = f.normalIndexes;
            f.vertexIndexes = f.normalIndexes = nullptr;
            // Once ok is false nothing more is allocated, and the remaining faces are only
            // cleared.
            if (ok && f.vertexIndexCount &&
                (ok = (f.vertexIndexes = static_cast<uint32_t*>(Calloc(f.vertexIndexCount, 4, kShape, __LINE__))) != nullptr))
                std::memcpy(f.vertexIndexes, vi, f.vertexIndexCount * 4u);
            if (ok && f.normalIndexCount &&
                (ok = (f.normalIndexes = static_cast<uint32_t*>(Calloc(f.normalIndexCount, 4, kShape, __LINE__))) != nullptr))
                std::memcpy(f.normalIndexes, ni, f.normalIndexCount * 4u);
        }
    }
    ok = ok && (CopyRecords(r->vertexCount, r->vertices, &b->vertices) && ((b->vertexCount = r->vertexCount), true)) &&
         (CopyRecords(r->normalCount, r->normals, &b->normals) && ((b->normalCount = r->normalCount), true)) &&
         (CopyRecords(r->materialCount, r->materials, &b->materials) && ((b->materialCount = r->materialCount), true)) &&
         (CopyRecords(r->colourCount, r->colours, &b->colours) && ((b->colourCount = r->colourCount), true));
    if (!ok) {
        FreeFaceBlock(b);
        return nullptr;
    }
    if (previous) {
        // Linked in only when the copy is complete. The primitive is already in the tree, so it is
        // returned and not appended a second time.
        last->next = b;
        return previous;
    }
    // Primitive leaves the block with us when it fails, so it is freed here.
    E3D_Object* p = Primitive(17, b);
    if (!p) {
        FreeFaceBlock(b);
        return nullptr;
    }
    Append(c->group, p);
    return p;
}

// Each line is a list of vertex indexes. They must all be real, while its material and colour may
// be E3D_NO_INDEX.
int32_t LineSet(E3D_Medium* t, const E3D_LineSetBlock* r) {
    MediumContext* c = Shapes(t);
    if (!c || !r || !Present(r->lineCount, r->lines) || !Present(r->vertexCount, r->vertices) ||
        !Present(r->materialCount, r->materials) || !Present(r->colourCount, r->colours))
        return -1;
    for (uint32_t i = 0; i < r->lineCount; ++i) {
        const E3D_LineRec& x = *r->lines[i];
        if (x.count > kMaxRecords || (x.count && !x.indexes) || !Index(x.material, r->materialCount, true) ||
            !Index(x.colour, r->colourCount, true))
            return -1;
        for (uint32_t k = 0; k < x.count; ++k)
            if (!Index(x.indexes[k], r->vertexCount, false)) return -1;
    }
    auto* b = static_cast<E3D_LineSetBlock*>(Calloc(1, sizeof(E3D_LineSetBlock), kShape, __LINE__));
    if (!b) return -1;
    bool ok = CopyRecords(r->lineCount, r->lines, &b->lines);
    if (ok) {
        b->lineCount = r->lineCount;
        for (uint32_t i = 0; i < b->lineCount; ++i) {
            E3D_LineRec& x = *b->lines[i];
            const uint32_t* from = x.indexes;
            // The caller's pointer is dropped before the allocation, so a failed line holds null.
            x.indexes = nullptr;
            if (x.count && !(x.indexes = static_cast<uint32_t*>(Calloc(x.count, sizeof(uint32_t), kShape, __LINE__)))) {
                ok = false;
                // Goes on instead of stopping, so the lines that follow also lose the caller's
                // pointers before Done frees the block.
                continue;
            }
            if (x.count) std::memcpy(x.indexes, from, x.count * sizeof(uint32_t));
        }
    }
    ok = ok && (CopyRecords(r->vertexCount, r->vertices, &b->vertices) && ((b->vertexCount = r->vertexCount), true)) &&
         (CopyRecords(r->materialCount, r->materials, &b->materials) && ((b->materialCount = r->materialCount), true)) &&
         (CopyRecords(r->colourCount, r->colours, &b->colours) && ((b->colourCount = r->colourCount), true));
    return Done(c, 18, b, ok);
}

// The points are complete records with no index checks made here, so presence is all that is
// tested. Materials and colours may be empty.
int32_t PointSet(E3D_Medium* t, const E3D_PointSetBlock* r) {
    MediumContext* c = Shapes(t);
    if (!c || !r || !Present(r->pointCount, r->points) || !Present(r->materialCount, r->materials) ||
        !Present(r->colourCount, r->colours))
        return -1;
    auto* b = static_cast<E3D_PointSetBlock*>(Calloc(1, sizeof(E3D_PointSetBlock), kShape, __LINE__));
    if (!b) return -1;
    const bool ok = (CopyRecords(r->pointCount, r->points, &b->points) && ((b->pointCount = r->pointCount), true)) &&
                    (CopyRecords(r->materialCount, r->materials, &b->materials) && ((b->materialCount = r->materialCount), true)) &&
                    (CopyRecords(r->colourCount, r->colours, &b->colours) && ((b->colourCount = r->colourCount), true));
    return Done(c, 19, b, ok);
}

// A grid of columns × rows vertices must be there in full.
bool Grid(uint32_t vertices, uint32_t columns, uint32_t rows) {
    // The product is made in 64 bits: 65536 × 65536 would wrap to 0 in 32 bits and pass with no
    // vertices at all. More vertices than the grid needs are accepted.
    return uint64_t(columns) * rows <= vertices && vertices <= kMaxRecords;
}

// Columns and rows are stored as given, next to the full vertex array, so spare vertices are
// copied as well.
int32_t ElevGrid(E3D_Medium* t, const E3D_ElevGridBlock* r) {
    MediumContext* c = Shapes(t);
    if (!c || !r || !Grid(r->vertexCount, r->columns, r->rows) || !Present(r->vertexCount, r->vertices) ||
        !Present(r->materialCount, r->materials) || !Present(r->colourCount, r->colours))
        return -1;
    auto* b = static_cast<E3D_ElevGridBlock*>(Calloc(1, sizeof(E3D_ElevGridBlock), kShape, __LINE__));
    if (!b) return -1;
    b->columns = r->columns, b->rows = r->rows, b->words[0] = r->words[0], b->words[1] = r->words[1];
    const bool ok = (CopyRecords(r->vertexCount, r->vertices, &b->vertices) && ((b->vertexCount = r->vertexCount), true)) &&
                    (CopyRecords(r->materialCount, r->materials, &b->materials) && ((b->materialCount = r->materialCount), true)) &&
                    (CopyRecords(r->colourCount, r->colours, &b->colours) && ((b->colourCount = r->colourCount), true));
    return Done(c, 20, b, ok);
}

// Works like ElevGrid, with the same grid rule, but without a colour array.
int32_t Extrusion(E3D_Medium* t, const E3D_ExtrusionBlock* r) {
    MediumContext* c = Shapes(t);
    if (!c || !r || !Grid(r->vertexCount, r->columns, r->rows) || !Present(r->vertexCount, r->vertices) ||
        !Present(r->materialCount, r->materials))
        return -1;
    auto* b = static_cast<E3D_ExtrusionBlock*>(Calloc(1, sizeof(E3D_ExtrusionBlock), kShape, __LINE__));
    if (!b) return -1;
    b->columns = r->columns, b->rows = r->rows, b->crease = r->crease, b->word = r->word;
    const bool ok = (CopyRecords(r->vertexCount, r->vertices, &b->vertices) && ((b->vertexCount = r->vertexCount), true)) &&
                    (CopyRecords(r->materialCount, r->materials, &b->materials) && ((b->materialCount = r->materialCount), true));
    return Done(c, 21, b, ok);
}

}  // namespace

// Releases the arrays of the block kinds made in these slots; the kind must match the block,
// because data is cast on it alone. Other kinds are left alone.
void FreeShape(int32_t kind, void* data) {
    switch (kind) {
    case 16: {
        auto* b = static_cast<E3D_IndexedMeshBlock*>(data);
        FreeRecords(b->triangleCount, b->triangles), FreeRecords(b->lineCount, b->lines);
        FreeRecords(b->pointCount, b->points), FreeRecords(b->vertexCount, b->vertices);
        FreeRecords(b->normalCount, b->normals), FreeRecords(b->materialCount, b->materials);
        FreeRecords(b->lineStyleCount, b->lineStyles), FreeRecords(b->pointStyleCount, b->pointStyles);
        // IndexedMesh never sets this array, so blocks built there skip the step.
        if (b->extraCount) Free(b->extra);
        break;
    }
    case 14: FreeStripped(static_cast<E3D_StrippedBlock*>(data)); return;
    case 42: FreePatch(static_cast<E3D_PatchBlock*>(data)); return;
    case 17:
        // Each block's own arrays: the chain shares none of them.
        for (auto* b = static_cast<E3D_FaceBlock*>(data); b;) {
            // Read before the block is freed, since the link lies inside it.
            E3D_FaceBlock* next = b->next;
            FreeFaceBlock(b);
            b = next;
        }
        return;
    case 18: {
        auto* b = static_cast<E3D_LineSetBlock*>(data);
        // The index arrays are reached through the line records, so they must go first.
        if (b->lines)
            for (uint32_t i = 0; i < b->lineCount; ++i) Free(b->lines[i]->indexes);
        FreeRecords(b->lineCount, b->lines), FreeRecords(b->vertexCount, b->vertices);
        FreeRecords(b->materialCount, b->materials), FreeRecords(b->colourCount, b->colours);
        break;
    }
    case 19: {
        auto* b = static_cast<E3D_PointSetBlock*>(data);
        FreeRecords(b->pointCount, b->points), FreeRecords(b->materialCount, b->materials);
        FreeRecords(b->colourCount, b->colours);
        break;
    }
    case 20: {
        auto* b = static_cast<E3D_ElevGridBlock*>(data);
        FreeRecords(b->vertexCount, b->vertices), FreeRecords(b->materialCount, b->materials);
        FreeRecords(b->colourCount, b->colours);
        break;
    }
    case 21: {
        auto* b = static_cast<E3D_ExtrusionBlock*>(data);
        FreeRecords(b->vertexCount, b->vertices), FreeRecords(b->materialCount, b->materials);
        break;
    }
    default: break;
    }
}

// Each slot set here makes a block that FreeShape can take apart; a new kind needs its case there
// as well.
void FillShapeSlots(E3D_Medium* t) {
    t->indexedMesh = &IndexedMesh;
    t->strippedFaces = &StrippedFaces;
    t->patchSurface = &PatchSurface;
    t->faceSet = &FaceSet;
    t->lineSet = &LineSet;
    t->pointSet = &PointSet;
    t->elevGrid = &ElevGrid;
    t->extrusion = &Extrusion;
}

}  // namespace e3d

// The set, grid, extrusion, body and patch slots for another library's table whose context
// starts as this library's: 61 and 63 to 69. Poly-polygons and texts stay the caller's own.
extern "C" VX_EXPORT void L3D_ShapeSlots(E3D_Medium* t) {
    if (!t) return;
    E3D_Medium own{};
    // The body slot comes from this call, as FillShapeSlots does not set it.
    e3d::FillGeomSlots(&own);
    e3d::FillShapeSlots(&own);
    // Only the named slots are copied. The caller's indexedMesh, which FillShapeSlots also sets in
    // the local table, stays as it was.
    t->strippedFaces = own.strippedFaces, t->faceSet = own.faceSet, t->lineSet = own.lineSet;
    t->pointSet = own.pointSet, t->elevGrid = own.elevGrid, t->extrusion = own.extrusion;
    t->body = own.body, t->patchSurface = own.patchSurface;
}
