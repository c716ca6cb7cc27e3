// The staged elements of the scene walk: stripped faces, poly-polygons, face, line and point
// sets, elevation grids, extrusions, bodies and named solids. Each opens its writer object,
// hands over one item at a time and closes it. Their records come from readers: every index,
// dimension and count is checked against the array it reaches into before it is used.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "cvt.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

// Named, so that a unity build keeps these helpers apart from the walk's.
namespace c3dsets {
namespace {

constexpr const char* kSets = "c3dsets";
constexpr MSGID kMsgText = 34051;   // "%s"
// No reader's element comes near this many vertices or triangles; past it a count is hostile.
constexpr uint64_t kMaxItems = 1ull << 27;

// Owns one RMM array and frees it when the scope ends, so early returns in the converters need no
// cleanup. Pass it by reference: a copy would hold the same p and free it a second time.
template <class T>
struct Buf {
    T* p = nullptr;
    bool Make(size_t n) {
        RMM_Free(p);
        p = n ? static_cast<T*>(RMM_CallocName(n, sizeof(T), kSets, __LINE__)) : nullptr;
        // A request for zero elements succeeds with p left null. Code that indexes the buffer must
        // therefore run under a loop bounded by the same count.
        return !n || p;
    }
    ~Buf() { RMM_Free(p); }
    T& operator[](size_t i) { return p[i]; }
};

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Cross(const double* a, const double* b, double* out) {
    // The result is built in r first, so out may be the same array as a or b.
    const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, sizeof r);
}
void Sub(const double* a, const double* b, double* out) {
    for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}
bool Normalize(double* v) {
    const double l = std::sqrt(Dot(v, v));
    // The negated test also catches a length that is not a number. On false the vector is left as
    // it was, and callers use that to fall back to another normal.
    if (!(l > 0)) return false;
    v[0] /= l, v[1] /= l, v[2] /= l;
    return true;
}

// Gives a copy of the top of the matrix stack, or the identity when the stack has none, so a
// converter can work with one fixed matrix for the whole element.
MPL_Matrix3D Current(Medium3DScene* s) {
    MPL_Matrix3D m;
    if (MPL_Matrix3D* top = c3d_MatrixStackTop(&s->matrices)) m = *top;
    else c3d_SetIdentity(&m);
    return m;
}

void Translation(Medium3DScene* s, const MPL_Matrix3D& m) {
    // The translation sits in column 3 of the matrix. It goes to the scene's position, apart from
    // the vertices, which Linear passes through c3d_TransformVector; converters that use Linear
    // therefore call this before each item.
    for (int i = 0; i < 3; ++i) s->position[i] = m.m[i][3];
}

void Linear(const MPL_Matrix3D& m, const E3D_Point& p, double* out) {
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
    c3d_TransformVector(&m, out, out + 1, out + 2);
}

// The vertex, normal, triangle and per-triangle material arrays of one item, in the layout
// the writer reads; the triangles point into one index block.
struct Mesh {
    // These are the counts the writer is told, not the sizes of the arrays. Make reserves room for
    // an upper bound, and the caller sets the counts afterwards to what it really filled; FaceSet
    // can end up with fewer than it reserved.
    uint32_t vertexCount = 0, triangleCount = 0;
    Buf<double> vertices, normals, materials;
    Buf<uint32_t> indexes;
    Buf<uint32_t*> triangles;
    Buf<int32_t> materialIds;
    bool Make(uint64_t vc, uint64_t tc, bool withNormals, bool withMaterials) {
        // Both counts arrive as 64-bit values so that sums over many faces or strips reach this
        // test unwrapped. Below the cap, three indexes a triangle still fit 32 bits: 3 × 2^27 is
        // 402,653,184.
        if (vc > kMaxItems || tc > kMaxItems) return false;
        if (!vertices.Make(size_t(vc) * 3) || (withNormals && !normals.Make(size_t(vc) * 3)) ||
            !indexes.Make(size_t(tc) * 3) || !triangles.Make(size_t(tc)))
            return false;
        if (withMaterials && (!materials.Make(size_t(tc) * 14) || !materialIds.Make(size_t(tc)))) return false;
        // Each triangle pointer addresses its three entries in the shared index block: triangle 2
        // starts at entry 6. Set writes through these pointers, so they must be in place before it
        // is called.
        for (uint64_t i = 0; i < tc; ++i) triangles[i] = indexes.p + 3 * i;
        return true;
    }
    void Set(uint32_t i, uint32_t a, uint32_t b, uint32_t c) {
        uint32_t* t = triangles[i];
        t[0] = a, t[1] = b, t[2] = c;
    }
    double* V(uint32_t i) { return vertices.p + 3 * size_t(i); }
    double* N(uint32_t i) { return normals.p + 3 * size_t(i); }
    // Handed to the scene for one writer call, taken back after it.
    void Lend(Medium3DScene* s) {
        // The scene borrows the pointers and the Mesh keeps ownership. Arrays that Make was not
        // asked for are passed as null.
        s->vertexCount = vertexCount, s->triangleCount = triangleCount;
        s->vertices = vertices.p, s->vertexNormals = normals.p, s->triangles = triangles.p;
        s->triangleMaterials = materials.p, s->triangleMaterialIds = materialIds.p;
    }
    static void Return(Medium3DScene* s) {
        // Clears the borrowed pointers while the Mesh is still alive; otherwise the scene would
        // keep addresses of arrays that the Mesh destructor frees.
        s->vertexCount = s->triangleCount = 0;
        s->vertices = s->vertexNormals = s->triangleMaterials = nullptr;
        s->triangles = nullptr;
        s->triangleMaterialIds = nullptr;
    }
};

// One staged element: its writer kind, stage word and name.
struct Stages {
    // Drives one writer object through its stages: Put(0) opens it, Put(1) hands over an item,
    // Put(2) closes it. The item's data must already be in the scene when Put(1) runs. The name is
    // held as a plain pointer, so its text must outlive this object.
    E3D_Medium* t;
    Medium3DScene* s;
    int32_t kind;
    const char* name;
    int32_t Put(int32_t stage) {
        s->writerKind = kind;
        // Writer kinds are even numbers from 2 and each has its own stage word: kind 2 uses word
        // 0, kind 4 word 1, kind 16 word 7.
        s->stage[kind / 2 - 1] = stage;
        return xgl_WriteMesh(t, name);
    }
    int32_t Item(Mesh& m) {
        m.Lend(s);
        const int32_t r = Put(1);
        // The arrays are taken back before the result is looked at, so a failed write leaves no
        // borrowed pointers behind either.
        Mesh::Return(s);
        return r;
    }
};

// Scene material values: ambient, diffuse, specular, emissive, shininess, alpha.
void FromRecord(double* out, const E3D_Material& m) {
    // The 14 values have fixed places: ambient at 0, diffuse at 3, specular at 6, emissive at 9,
    // shininess at 12 and alpha at 13. Coloured, Bound and LineMaterial index the same layout
    // directly.
    for (int i = 0; i < 3; ++i)
        out[i] = m.ambient[i], out[3 + i] = m.diffuse[i], out[6 + i] = m.specular[i], out[9 + i] = m.emitted[i];
    out[12] = m.shininess, out[13] = m.alpha;
}
void Bound(double* m) {
    // Written as negated ranges so that a value that is not a number gets the default too.
    // Shininess 128 is kept while 200 becomes 25; an alpha of 0 becomes 1, fully opaque.
    if (!(m[12] >= 1e-8 && m[12] <= 128)) m[12] = 25.0;
    if (!(m[13] >= 1e-8 && m[13] <= 1)) m[13] = 1.0;
}
// A colour with its factor: the diffuse colour, the ambient from the emissive and specular.
void Coloured(double* m, const E3D_Point& c, double factor) {
    const double rgb[3] = {c.x, c.y, c.z};
    // The ambient is the mean of emissive, specular and the colour, times the factor: 0.1, 0.2 and
    // 0.6 with factor 1 give 0.3. The diffuse takes the colour unscaled. Emissive and specular are
    // read from m, so the material record has to be loaded before this call.
    for (int i = 0; i < 3; ++i) m[3 + i] = rgb[i], m[i] = (m[9 + i] + m[6 + i] + rgb[i]) * factor / 3;
}

// Table lookup for indexes that come from a file. A null table, an index at or past the count and
// a null entry all give null, so callers need one test.
template <class T>
const T* At(T* const* table, uint32_t count, uint32_t index) {
    return table && index < count ? table[index] : nullptr;
}

void LogDropped(uint32_t dropped, const char* what) {
    // The element is still written without the dropped items; one message with the total stands
    // for them, and a total of zero logs nothing.
    if (!dropped) return;
    char text[128];
    std::snprintf(text, sizeof text, "%u %s left out: their indexes lie outside their tables", dropped, what);
    MSG_LogMsgLine(kMsgText, VXLPARAM(text), 0);
}

// Ear clipping is the polygon's of the walk, on a vertex list laid out as its points.
static_assert(sizeof(std::array<double, 3>) == 3 * sizeof(double), "vertex lists are consecutive triples");
uint32_t EarClip(const std::vector<std::array<double, 3>>& p, const double* normal, std::vector<uint32_t>& out) {
    // An empty list has no first point to take the address of. Otherwise the return value is the
    // number of triangles, and out receives three offsets into p for each.
    return p.empty() ? 0 : c3d_EarClip(p[0].data(), uint32_t(p.size()), normal, &out);
}

// The face normal of a vertex list, as for a triangle: from the first vertex that differs
// from the first one and the next vertex that makes a turn with them.
bool FaceNormal(const std::vector<std::array<double, 3>>& p, double* n) {
    size_t i = 1;
    while (i < p.size() && p[i] == p[0]) ++i;
    for (size_t j = i + 1; j < p.size(); ++j) {
        double u[3], w[3];
        Sub(p[j].data(), p[i].data(), u), Sub(p[0].data(), p[i].data(), w);
        // The two edges leave p[i] towards p[j] and towards the first vertex. For (0,0,0),
        // (1,0,0), (1,1,0) they are (0,1,0) and (-1,0,0), whose product is (0,0,1): a
        // counterclockwise face looks along +z.
        Cross(u, w, n);
        // The limit is absolute and applies to the product before scaling. Vertices in a straight
        // line stay under it, and so do very small turns: edges of 0.00001 at a right angle give
        // 1e-10 and the search moves on.
        if (std::fabs(n[0]) > 1e-9 || std::fabs(n[1]) > 1e-9 || std::fabs(n[2]) > 1e-9) return Normalize(n);
    }
    return false;
}

// Whether the corners of a polygon of more than three vertices turn different ways.
bool NeedsClipping(const std::vector<std::array<double, 3>>& p) {
    const size_t n = p.size();
    // Three vertices or fewer cannot turn two ways.
    if (n <= 3) return false;
    std::vector<std::array<double, 3>> corner(n);
    for (size_t i = 0; i < n; ++i) {
        double a[3], b[3];
        Sub(p[(i + n - 1) % n].data(), p[i].data(), a), Sub(p[(i + 1) % n].data(), p[i].data(), b);
        // With the edges at unit length, the corner products can be compared by direction whatever
        // the edge lengths. Normalize leaves a zero edge at zero, so a repeated vertex yields a
        // zero corner instead of a division by zero.
        Normalize(a), Normalize(b);
        Cross(a, b, corner[i].data());
        Normalize(corner[i].data());
    }
    // When the list closes by repeating its first vertex, corner 0 has an edge of length zero and
    // no direction, so corner 1 serves as the reference.
    const auto& ref = p[0] == p[n - 1] ? corner[1] : corner[0];
    for (size_t i = 1; i + 1 < n; ++i)
        for (int k = 0; k < 3; ++k)
            if (std::fabs(corner[i][k] - ref[k]) >= 1e-9) return true;
    return false;
}

// ---- the kinds ----
int32_t Stripped(E3D_Medium* t, E3D_Object* o) {
    Medium3DScene* s = c3d_Scene(t);
    const auto* b = static_cast<const E3D_StrippedBlock*>(o->u.prim.data);
    const uint32_t parts = o->u.prim.occurrenceCount;
    s->writerKind = 2;
    // An element without parts, or with groups counted but no group table, is treated as done:
    // nothing is opened and the walk gets success.
    if (!parts || !o->u.prim.occurrences || (b->count && !b->groups)) return 0;
    // The name holds one segment a part, separated by '@'; each is cut to what follows its last
    // '/' and precedes its last '-'. With "a/Bolt-1@b/Nut-2", part 0 is named "Bolt" and part 1
    // "Nut".
    const char* all = o->u.prim.name ? o->u.prim.name : "";
    // Holds up at 0, forward at 3 and position at 6 while the parts overwrite the scene's own
    // values.
    double keep[9];
    std::memcpy(keep, s->up, 3 * sizeof(double)), std::memcpy(keep + 3, s->forward, 3 * sizeof(double));
    std::memcpy(keep + 6, s->position, 3 * sizeof(double));
    int32_t r = 0;
    for (uint32_t part = 0; part < parts && r == 0; ++part) {
        // The part's segment of the name: a name with fewer segments gives an empty one.
        const char* seg = all;
        // The search steps past one '@' for each part before this one. When they run out, seg
        // becomes null, which ends the loop and leaves the name empty.
        for (uint32_t k = 0; k < part && seg; ++k)
            if ((seg = std::strchr(seg, '@'))) ++seg;
        std::string name;
        if (seg) {
            const char* end = std::strchr(seg, '@');
            name.assign(seg, end ? size_t(end - seg) : std::strlen(seg));
            const size_t slash = name.rfind('/');
            if (slash != std::string::npos) name.erase(0, slash + 1);
            const size_t dash = name.rfind('-');
            if (dash != std::string::npos) name.erase(dash);
        }
        Stages st{t, s, 2, name.c_str()};
        const double* m = o->u.prim.occurrences + 16 * size_t(part);
        // Each part has 16 doubles in the occurrence table. Up is read from element 4, forward
        // from 8 and position from 12; the first four elements are not used here.
        std::memcpy(s->up, m + 4, 3 * sizeof(double)), std::memcpy(s->forward, m + 8, 3 * sizeof(double));
        std::memcpy(s->position, m + 12, 3 * sizeof(double));
        // Every part is a writer object of its own, opened and closed inside this loop, so it
        // needs its own mesh id.
        ++s->meshIdCounter;
        if ((r = st.Put(0)) != 0) break;
        for (uint32_t g = 0; g < b->count && r == 0; ++g) {
            const E3D_StripGroup& group = b->groups[g];
            if (group.stripCount && !group.strips) continue;
            for (uint32_t k = 0; k < group.stripCount && r == 0; ++k) {
                const E3D_Strip& strip = group.strips[k];
                // A strip below three points has no triangle, and count - 2 on the unsigned count
                // would wrap to a huge number.
                if (strip.count < 3 || !strip.points || !strip.normals) continue;
                Mesh mesh;
                if (!mesh.Make(strip.count, strip.count - 2, true, false)) return -1;
                mesh.vertexCount = strip.count, mesh.triangleCount = strip.count - 2;
                for (uint32_t v = 0; v < strip.count; ++v) {
                    // Copies x, y and z in one go, which relies on the three being consecutive
                    // doubles in the point record. The same holds wherever the address of x is
                    // taken as an array.
                    std::memcpy(mesh.V(v), &strip.points[v].x, 3 * sizeof(double));
                    std::memcpy(mesh.N(v), &strip.normals[v].x, 3 * sizeof(double));
                }
                // Neighbouring triangles of a strip run in opposite directions, so the odd ones
                // swap their first two corners to keep one winding. Four points give (0,1,2) and
                // (2,1,3).
                for (uint32_t j = 0; j + 2 < strip.count; ++j)
                    j % 2 == 0 ? mesh.Set(j, j, j + 1, j + 2) : mesh.Set(j, j + 1, j, j + 2);
                // The material has to be set before the item is written. A group without one calls
                // nothing here, so the scene's material stays as it was.
                if (const E3D_MaterialD* md = group.material) {
                    double rec[14];
                    for (int i = 0; i < 3; ++i)
                        rec[i] = md->ambient[i], rec[3 + i] = md->diffuse[i], rec[6 + i] = md->specular[i],
                        rec[9 + i] = md->emitted[i];
                    rec[12] = md->shininess, rec[13] = md->alpha;
                    c3d_MaterialFromRecord(t, rec);
                }
                r = st.Item(mesh);
            }
        }
        // Closing is left out after a failed item; the error in r goes back to the caller instead.
        if (r == 0) r = st.Put(2);
    }
    // The part matrices turn their own parts only, not the elements after them.
    std::memcpy(s->up, keep, 3 * sizeof(double)), std::memcpy(s->forward, keep + 3, 3 * sizeof(double));
    std::memcpy(s->position, keep + 6, 3 * sizeof(double));
    return r;
}

int32_t PolyPolygon(E3D_Medium* t, E3D_Object* o) {
    Medium3DScene* s = c3d_Scene(t);
    const auto* b = static_cast<const E3D_PolyPolygonBlock*>(o->u.prim.data);
    if (b->count && !b->items) return -1;
    const MPL_Matrix3D cm = Current(s);
    ++s->meshIdCounter;
    // This kind sets its stage word by hand, with the same 0, 1, 2 sequence as Stages, because its
    // items go to xgl_WritePolygonMesh.
    s->stage[C3D_STAGE_2] = 0;
    if (xgl_WritePolygonMesh(t, o->u.prim.name) != 0) return -1;
    for (uint32_t i = 0; i < b->count; ++i) {
        const E3D_PolygonBlock* g = b->items[i];
        if (!g || g->count < 3 || !g->points || g->count > kMaxItems) continue;
        std::vector<std::array<double, 3>> p(g->count);
        for (uint32_t k = 0; k < g->count; ++k) p[k] = {g->points[k].x, g->points[k].y, g->points[k].z};
        // The clipping normal is looked for in three places: the sum of the vertex normals, the
        // polygon's stored face normal, then one computed from its vertices. Normals that cancel
        // out, such as (0,0,1) and (0,0,-1), fail Normalize and lead to the next source. A polygon
        // with none of them is skipped.
        double n[3] = {0, 0, 0};
        if (g->normals)
            for (uint32_t k = 0; k < g->count; ++k) n[0] += g->normals[k].x, n[1] += g->normals[k].y, n[2] += g->normals[k].z;
        if (!Normalize(n)) {
            n[0] = g->faceNormal.x, n[1] = g->faceNormal.y, n[2] = g->faceNormal.z;
            if (!Normalize(n) && !FaceNormal(p, n)) continue;
        }
        std::vector<uint32_t> tri;
        // Clipping works on the vertices as read, with a normal in the same space. The triangles
        // are offsets into the list, so they stay valid for the transformed vertices stored below.
        const uint32_t found = EarClip(p, n, tri);
        if (!found) continue;
        Mesh mesh;
        if (!mesh.Make(g->count, found, false, false)) return -1;
        mesh.vertexCount = g->count, mesh.triangleCount = found;
        for (uint32_t k = 0; k < g->count; ++k) Linear(cm, g->points[k], mesh.V(k));
        for (uint32_t k = 0; k < found; ++k) mesh.Set(k, tri[3 * k], tri[3 * k + 1], tri[3 * k + 2]);
        Translation(s, cm);
        // The material functions start a mesh of their own; this one goes on, and its object
        // must name the mesh it opened.
        const int32_t id = s->meshIdCounter, reference = s->meshReference;
        if (s->sourceFormat == kFormatIges) c3d_MaterialFromColour(t, &o->u.prim.attrs);
        else c3d_MaterialFromAttributes(t, &o->u.prim.attrs);
        s->meshIdCounter = id, s->meshReference = reference;
        mesh.Lend(s);
        s->stage[C3D_STAGE_2] = 1;
        const int32_t r = xgl_WritePolygonMesh(t, o->u.prim.name);
        Mesh::Return(s);
        if (r != 0) return -1;
    }
    s->stage[C3D_STAGE_2] = 2;
    return xgl_WritePolygonMesh(t, o->u.prim.name);
}

// The vertices and normals a face block reads: its own, or those of the last block before it
// in the chain that has them.
struct FaceTables {
    uint32_t vertexCount = 0, normalCount = 0;
    E3D_Point** vertices = nullptr;
    E3D_Point** normals = nullptr;
    void Take(const E3D_FaceBlock* b) {
        // Vertices and normals are replaced independently. If a block brings 8 vertices and 6
        // normals and the next brings 4 vertices and no normals, faces of the second index its own
        // 4 vertices and the earlier 6 normals.
        if (b->vertexCount) vertexCount = b->vertexCount, vertices = b->vertices;
        if (b->normalCount) normalCount = b->normalCount, normals = b->normals;
    }
};

// Goes over the block chain twice: first to size one mesh, then to fill it. The type gives both
// shape and normals: 0 to 2 are triangles, 3 to 5 quads, 6 to 8 polygons, and the remainder by 3
// tells how normals are bound. A face skipped while counting must also be skipped while filling,
// or the arrays would be overrun.
int32_t FaceSet(E3D_Medium* t, E3D_Object* o) {
    Medium3DScene* s = c3d_Scene(t);
    const MPL_Matrix3D cm = Current(s);
    // Counting: the totals the arrays are made for.
    uint64_t vc = 0, tc = 0;
    for (const auto* b = static_cast<const E3D_FaceBlock*>(o->u.prim.data); b; b = b->next)
        for (uint32_t i = 0; i < b->faceCount && b->faces; ++i) {
            const E3D_Face* f = b->faces[i];
            if (!f || f->type < 0 || f->type > 8) continue;
            const uint32_t n = f->type < 3 ? 3 : f->type < 6 ? 4 : f->vertexIndexCount;
            if (n < 3 || f->vertexIndexCount < n) continue;
            // Counts an upper bound, in 64 bits so that long chains cannot wrap it. A quad and a
            // polygon of five indexes add 9 vertices and 2 + 3 = 5 triangles.
            vc += n, tc += f->type < 3 ? 1 : f->type < 6 ? 2 : n - 2;
        }
    Mesh mesh;
    if (!mesh.Make(vc, tc, true, true)) return -1;
    Stages st{t, s, 4, o->u.prim.name};
    ++s->meshIdCounter;
    if (st.Put(0) != 0) return -1;
    uint32_t v = 0, k = 0, dropped = 0;
    FaceTables tables;
    std::vector<std::array<double, 3>> local;
    std::vector<uint32_t> clip;
    for (const auto* b = static_cast<const E3D_FaceBlock*>(o->u.prim.data); b; b = b->next) {
        // Must run for each block, even one without faces, since later blocks may use the tables
        // it brings.
        tables.Take(b);
        for (uint32_t i = 0; i < b->faceCount && b->faces; ++i) {
            const E3D_Face* f = b->faces[i];
            if (!f || f->type < 0 || f->type > 8) continue;
            uint32_t n = f->type < 3 ? 3 : f->type < 6 ? 4 : f->vertexIndexCount;
            if (n < 3 || f->vertexIndexCount < n || !f->vertexIndexes) continue;
            const int kind = f->type % 3;   // 0 face normal, 1 one normal, 2 a normal a vertex
            // A polygon may repeat its first index to close itself. The repeat is dropped: 1, 2,
            // 3, 4, 1 becomes four corners. Otherwise the last edge would have no length.
            if (f->type >= 6 && f->vertexIndexes[n - 1] == f->vertexIndexes[0]) --n;
            if (n < 3) continue;
            bool ok = true;
            local.assign(n, {});
            for (uint32_t j = 0; j < n && ok; ++j) {
                const E3D_Point* p = At(tables.vertices, tables.vertexCount, f->vertexIndexes[j]);
                if ((ok = p != nullptr)) local[j] = {p->x, p->y, p->z};
            }
            // One normal index is needed for a face with a single normal and n for one normal a
            // vertex. Checking them here lets the code below use the tables directly.
            const uint32_t needNormals = kind == 0 ? 0 : kind == 1 ? 1 : n;
            if (ok && needNormals && (!f->normalIndexes || f->normalIndexCount < needNormals)) ok = false;
            for (uint32_t j = 0; ok && j < needNormals; ++j)
                ok = At(tables.normals, tables.normalCount, f->normalIndexes[j]) != nullptr;
            if (!ok) {
                // Counted for the log only when an index or an index table fails. No output has
                // been stored for the face yet, so v and k need no rollback.
                ++dropped;
                continue;
            }
            // The face's material, or the one before it.
            if (const E3D_Material* m = At(b->materials, b->materialCount, f->material)) {
                FromRecord(s->material, *m);
                // A colour is applied only on top of a material that was just loaded for this
                // face. When the material index finds nothing, the colour index is not looked at
                // and the previous values stay whole.
                if (const E3D_Point* c = b->colourCount ? At(b->colours, b->colourCount, f->colour) : nullptr)
                    Coloured(s->material, *c, f->colourFactor);
                Bound(s->material);
            }
            double fn[3];
            const bool formed = FaceNormal(local, fn);
            if (kind == 0 && !formed) continue;   // no normal: the face is dropped
            // Triangles of the face, as offsets from its first vertex.
            clip.clear();
            if (f->type < 3) {
                clip = {0, 1, 2};
            } else if (f->type < 6) {
                // Quads are split along the diagonal from corner 0 to corner 2.
                clip = {0, 1, 2, 0, 2, 3};
            } else if (!b->convex && NeedsClipping(local)) {
                // The clipping direction follows the face's own normals where it has them: its
                // single normal, or the sum of its vertex normals. If that sum cancels out, the
                // computed face normal takes over.
                double ref[3];
                if (!formed) continue;
                if (kind == 0) std::memcpy(ref, fn, sizeof ref);
                else if (kind == 1) std::memcpy(ref, &tables.normals[f->normalIndexes[0]]->x, sizeof ref);
                else {
                    ref[0] = ref[1] = ref[2] = 0;
                    for (uint32_t j = 0; j < n; ++j) {
                        const E3D_Point* q = tables.normals[f->normalIndexes[j]];
                        ref[0] += q->x, ref[1] += q->y, ref[2] += q->z;
                    }
                    if (!Normalize(ref)) std::memcpy(ref, fn, sizeof ref);
                }
                // A polygon that cannot be clipped is left out whole. Its vertices have not been
                // stored yet, so the next face takes their place.
                if (EarClip(local, ref, clip) == 0) continue;
            } else {
                // A fan from the first corner, enough for a convex polygon: five corners give
                // (0,1,2), (0,2,3) and (0,3,4).
                for (uint32_t j = 0; j + 2 < n; ++j) clip.insert(clip.end(), {0u, j + 1, j + 2});
            }
            double placed[3];
            if (kind == 0) {
                std::memcpy(placed, fn, sizeof placed);
                // The computed normal belongs to the untransformed face, so it goes through the
                // matrix as the vertices do, and is brought back to unit length because a scale
                // would change it.
                c3d_TransformVector(&cm, placed, placed + 1, placed + 2);
                Normalize(placed);
            }
            for (uint32_t j = 0; j < n; ++j) {
                const E3D_Point* p = tables.vertices[f->vertexIndexes[j]];
                // Vertices are not shared between faces: each face stores its own copies, so two
                // faces meeting at a point can carry different normals there.
                Linear(cm, *p, mesh.V(v + j));
                double* nn = mesh.N(v + j);
                if (kind == 0) std::memcpy(nn, placed, sizeof placed);
                else std::memcpy(nn, &tables.normals[f->normalIndexes[kind == 1 ? 0 : j]]->x, 3 * sizeof(double));
            }
            for (size_t j = 0; j + 2 < clip.size(); j += 3) {
                mesh.Set(k, v + clip[j], v + clip[j + 1], v + clip[j + 2]);
                // Each triangle gets its own material entry, numbered like the triangle. The
                // values are copied because s->material is overwritten by the faces that follow.
                mesh.materialIds[k] = int32_t(k);
                std::memcpy(mesh.materials.p + 14 * size_t(k), s->material, 14 * sizeof(double));
                ++k;
            }
            // Advanced after the triangles are set, since their offsets count from the face's
            // first vertex. If 7 vertices are stored, a quad gives (7,8,9) and (7,9,10).
            v += n;
        }
    }
    LogDropped(dropped, "faces of a face set");
    mesh.vertexCount = v, mesh.triangleCount = k;
    Translation(s, cm);
    if (st.Item(mesh) != 0) return -1;
    return st.Put(2);
}

// The line material: one colour, shininess 40.
void LineMaterial(double* m, const double* diffuse, double alpha) {
    // Ambient, specular and emissive become zero, so nothing of an earlier surface material shows
    // through.
    std::memset(m, 0, 14 * sizeof(double));
    std::memcpy(m + 3, diffuse, 3 * sizeof(double));
    m[12] = 40.0, m[13] = alpha;
}
void LineMaterialOf(double* m, const E3D_Material* mat, const E3D_Point* colour) {
    // Without a material the previous values stay, and a given colour is not used either.
    if (!mat) return;
    double d[3];
    if (colour) {
        d[0] = colour->x, d[1] = colour->y, d[2] = colour->z;
    } else if (mat->diffuse[0] > 0.99f && mat->diffuse[1] > 0.99f && mat->diffuse[2] > 0.99f) {
        d[0] = d[1] = d[2] = 0.9f;   // white lines would vanish on the white background
    } else {
        d[0] = mat->diffuse[0], d[1] = mat->diffuse[1], d[2] = mat->diffuse[2];
    }
    LineMaterial(m, d, mat->alpha);
}

int32_t LineSet(E3D_Medium* t, E3D_Object* o) {
    Medium3DScene* s = c3d_Scene(t);
    const auto* b = static_cast<const E3D_LineSetBlock*>(o->u.prim.data);
    const MPL_Matrix3D cm = Current(s);
    Stages st{t, s, 6, o->u.prim.name};
    ++s->meshIdCounter;
    if (st.Put(0) != 0) return -1;
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < b->lineCount && b->lines; ++i) {
        const E3D_LineRec* l = b->lines[i];
        if (!l || l->count < 2 || !l->indexes || l->count > kMaxItems) continue;
        bool ok = true;
        // The whole polyline is checked before its material or vertices are touched, so one bad
        // index drops the line and leaves the scene unchanged.
        for (uint32_t j = 0; j < l->count && ok; ++j) ok = At(b->vertices, b->vertexCount, l->indexes[j]) != nullptr;
        if (!ok) {
            ++dropped;
            continue;
        }
        const E3D_Material* mat = At(b->materials, b->materialCount, l->material);
        LineMaterialOf(s->material, mat, b->colourCount ? At(b->colours, b->colourCount, l->colour) : nullptr);
        Mesh mesh;
        if (!mesh.Make(l->count, l->count - 1, false, false)) return -1;
        for (uint32_t j = 0; j < l->count; ++j) Linear(cm, *b->vertices[l->indexes[j]], mesh.V(j));
        // Segments use the triangle layout with the third index unused and set to 0. Four vertices
        // give the pairs (0,1), (1,2) and (2,3).
        for (uint32_t j = 0; j + 1 < l->count; ++j) mesh.Set(j, j, j + 1, 0);
        Translation(s, cm);
        // Lines reach the writer through fields of their own, so Lend is not used. They are
        // cleared right after the call, before the mesh that owns the arrays is freed at the end
        // of the pass.
        s->lineVertexCount = l->count, s->lineVertices = mesh.vertices.p;
        s->segmentCount = l->count - 1, s->segments = mesh.triangles.p;
        const int32_t r = st.Put(1);
        s->lineVertexCount = s->segmentCount = 0, s->lineVertices = nullptr, s->segments = nullptr;
        if (r != 0) return -1;
    }
    LogDropped(dropped, "polylines of a line set");
    return st.Put(2);
}

int32_t PointSet(E3D_Medium* t, E3D_Object* o) {
    Medium3DScene* s = c3d_Scene(t);
    const auto* b = static_cast<const E3D_PointSetBlock*>(o->u.prim.data);
    const MPL_Matrix3D cm = Current(s);
    if (b->pointCount > kMaxItems || (b->pointCount && !b->points)) return -1;
    Buf<double> all;
    if (!all.Make(size_t(b->pointCount) * 3)) return -1;
    // A null entry keeps its slot instead of being squeezed out, so that point i and colour i
    // still belong together.
    for (uint32_t i = 0; i < b->pointCount; ++i)
        if (b->points[i]) Linear(cm, *b->points[i], all.p + 3 * size_t(i));
    Stages st{t, s, 8, o->u.prim.name};
    ++s->meshIdCounter;
    if (st.Put(0) != 0) return -1;
    // The first material serves the whole set; the points differ by their colours alone.
    const E3D_Material* first = At(b->materials, b->materialCount, 0);
    for (uint32_t i = 0; i < b->pointCount; ++i) {
        LineMaterialOf(s->material, first, b->colourCount ? At(b->colours, b->colourCount, i) : nullptr);
        Translation(s, cm);
        // For points this field carries the index of the point, not a number of vertices. The
        // pointer addresses that point's own three coordinates: point 5 starts at element 15.
        s->lineVertexCount = i, s->points = all.p + 3 * size_t(i);
        const int32_t r = st.Put(1);
        s->lineVertexCount = 0, s->points = nullptr;
        if (r != 0) return -1;
    }
    return st.Put(2);
}

// A grid of a × b vertices, row by row: both at least 2 and the table exactly that size.
bool GridFits(uint32_t a, uint32_t b, uint32_t count, E3D_Point* const* v) {
    // The product is taken in 64 bits: 65,536 × 65,536 would wrap to 0 in 32 bits and match an
    // empty table. With a and b at least 2, the later a - 1 and b - 2 cannot go below zero.
    if (a < 2 || b < 2 || uint64_t(a) * b != count || uint64_t(count) > kMaxItems || !v) return false;
    // The grid code dereferences its entries without further tests, so a single null vertex
    // rejects the whole grid.
    for (uint32_t i = 0; i < count; ++i)
        if (!v[i]) return false;
    return true;
}

// One normal a cell, from its first triangle (v, v + a, v + a + 1).
bool CellNormals(E3D_Point* const* p, uint32_t a, uint32_t b, Buf<double>& cells) {
    if (!cells.Make(size_t(a - 1) * (b - 1) * 3)) return false;
    for (uint32_t r = 0; r + 1 < b; ++r)
        for (uint32_t c = 0; c + 1 < a; ++c) {
            // Vertices are numbered a to a row and cells a - 1 to a row. With a = 4, row 1 and
            // column 2 give vertex 6 but cell 5.
            const uint32_t v = r * a + c;
            double u[3], w[3];
            Sub(&p[v + a]->x, &p[v]->x, u), Sub(&p[v + a + 1]->x, &p[v]->x, w);
            double* n = cells.p + 3 * (size_t(r) * (a - 1) + c);
            Cross(u, w, n);
            if (!Normalize(n)) {   // a folded first triangle: the cell's other one
                // The second triangle is v, v + a + 1, v + 1. Taking w before u keeps the winding
                // of the first, so both point to the same side. If this one is folded too, the
                // normal stays without a length.
                Sub(&p[v + 1]->x, &p[v]->x, u);
                Cross(w, u, n);
                Normalize(n);
            }
        }
    return true;
}

// Vertex normals: the cells around each vertex whose normals lie within `crease` of the
// first of them, averaged (every cell when crease is not above 0).
void VertexNormals(const Buf<double>& cells, uint32_t a, uint32_t b, double crease, double* out) {
    // The dot product of two unit normals is the cosine of the angle between them and cannot fall
    // below -1, so a limit of -2 lets every cell in. A crease of 0.5 gives about 0.878, and cells
    // at a right angle, with 0, are kept apart.
    const double limit = crease > 0 ? std::cos(crease) : -2;
    for (uint32_t r = 0; r < b; ++r)
        for (uint32_t c = 0; c < a; ++c) {
            double* n = out + 3 * (size_t(r) * a + c);
            n[0] = n[1] = n[2] = 0;
            const double* ref = nullptr;
            for (int dr = -1; dr <= 0; ++dr)
                for (int dc = -1; dc <= 0; ++dc) {
                    const int64_t cr = int64_t(r) + dr, cc = int64_t(c) + dc;
                    // Cells beyond the border do not exist, so a vertex inside the grid has four
                    // cells, one on an edge two and one in a corner one.
                    if (cr < 0 || cc < 0 || cr >= int64_t(b) - 1 || cc >= int64_t(a) - 1) continue;
                    const double* q = cells.p + 3 * (size_t(cr) * (a - 1) + size_t(cc));
                    // The reference is the first existing cell in loop order, starting with the
                    // one at the lower row and column. Near a sharp edge this order decides which
                    // side the vertex follows.
                    if (!ref) ref = q;
                    if (Dot(ref, q) < limit) continue;
                    n[0] += q[0], n[1] += q[1], n[2] += q[2];
                }
            Normalize(n);
        }
}

int32_t ElevGrid(E3D_Medium* t, E3D_Object* o) {
    Medium3DScene* s = c3d_Scene(t);
    const auto* g = static_cast<const E3D_ElevGridBlock*>(o->u.prim.data);
    const uint32_t a = g->columns, b = g->rows;
    if (!GridFits(a, b, g->vertexCount, g->vertices)) return -1;
    const uint32_t cells = (a - 1) * (b - 1);
    Buf<double> cellNormals;
    Mesh mesh;
    // The number of colours tells what they belong to. A 3 × 3 grid takes 9 as one a vertex and 4
    // as one a cell; with another count the colours are not used and the grid has a single
    // material.
    const bool perVertex = g->colourCount == g->vertexCount, perCell = !perVertex && g->colourCount == cells;
    const bool table = (perVertex || perCell) && g->colours;
    if (!CellNormals(g->vertices, a, b, cellNormals)) return 0;   // no normals: nothing is written
    if (!mesh.Make(g->vertexCount, uint64_t(cells) * 2, true, table)) return -1;
    VertexNormals(cellNormals, a, b, 0, mesh.normals.p);
    const E3D_Material* first = At(g->materials, g->materialCount, 0);
    if (!table && first) FromRecord(s->material, *first);
    double base[14];
    // The start for the coloured triangles is the first material, or the scene's current one when
    // the grid has none. Each triangle copies it before its colour is applied.
    std::memcpy(base, s->material, sizeof base);
    if (first) FromRecord(base, *first);
    const MPL_Matrix3D cm = Current(s);
    Stages st{t, s, 10, o->u.prim.name};
    ++s->meshIdCounter;
    if (st.Put(0) != 0) return -1;
    for (uint32_t i = 0; i < g->vertexCount; ++i) {
        std::memcpy(mesh.V(i), &g->vertices[i]->x, 3 * sizeof(double));
    }
    uint32_t k = 0;
    for (uint32_t r = 0; r + 1 < b; ++r)
        for (uint32_t c = 0; c + 1 < a; ++c) {
            const uint32_t v = r * a + c;
            // Both triangles share the diagonal from v to v + a + 1. In a grid three columns wide,
            // the first cell gives (0,3,4) and (0,4,1).
            mesh.Set(k, v, v + a, v + a + 1), mesh.Set(k + 1, v, v + a + 1, v + 1);
            if (table) {
                const uint32_t cell = r * (a - 1) + c;
                // Materials belong to triangles, so with vertex colours each triangle takes the
                // colour of one corner: v for the first, v + a + 1 for the second. With cell
                // colours both take the cell's.
                const uint32_t from[2] = {perVertex ? v : cell, perVertex ? v + a + 1 : cell};
                for (int j = 0; j < 2; ++j) {
                    double* m = mesh.materials.p + 14 * size_t(k + j);
                    std::memcpy(m, base, sizeof base);
                    if (const E3D_Point* col = At(g->colours, g->colourCount, from[j])) Coloured(m, *col, 1.0);
                    Bound(m);
                    mesh.materialIds[k + j] = int32_t(k + j);
                }
            }
            k += 2;
        }
    mesh.vertexCount = g->vertexCount, mesh.triangleCount = k;
    Translation(s, cm);
    if (st.Item(mesh) != 0) return -1;
    return st.Put(2);
}

int32_t Extrusion(E3D_Medium* t, E3D_Object* o) {
    Medium3DScene* s = c3d_Scene(t);
    const auto* e = static_cast<const E3D_ExtrusionBlock*>(o->u.prim.data);
    const uint32_t a = e->columns, b = e->rows;
    if (!GridFits(a, b, e->vertexCount, e->vertices)) return -1;
    Buf<double> cellNormals;
    Mesh mesh;
    if (!CellNormals(e->vertices, a, b, cellNormals)) return 0;   // no normals: nothing is written
    if (!mesh.Make(e->vertexCount, uint64_t(a - 1) * (b - 1) * 2, true, false)) return -1;
    if (e->crease > 0) {
        VertexNormals(cellNormals, a, b, e->crease, mesh.normals.p);
    } else {
        // Without a crease angle nothing is averaged: each vertex takes the normal of a single
        // cell.
        for (uint32_t r = 0; r < b; ++r)
            for (uint32_t c = 0; c < a; ++c) {
                // The cell is the one in the vertex's row and the column before it, held inside
                // the grid at the last row and first column. With 4 columns and 3 rows, the vertex
                // at row 2, column 3 uses cell row 1, column 2, which is entry 5.
                const uint32_t cr = r < b - 2 ? r : b - 2, cc = c > 0 ? c - 1 : 0;
                std::memcpy(mesh.N(r * a + c), cellNormals.p + 3 * (size_t(cr) * (a - 1) + cc), 3 * sizeof(double));
            }
    }
    if (const E3D_Material* first = At(e->materials, e->materialCount, 0)) FromRecord(s->material, *first);
    const MPL_Matrix3D cm = Current(s);
    Stages st{t, s, 12, o->u.prim.name};
    ++s->meshIdCounter;
    if (st.Put(0) != 0) return -1;
    for (uint32_t i = 0; i < e->vertexCount; ++i) std::memcpy(mesh.V(i), &e->vertices[i]->x, 3 * sizeof(double));
    uint32_t k = 0;
    for (uint32_t j = 0; j + 1 < b; ++j)
        for (uint32_t c = 0; c + 1 < a; ++c) {
            const uint32_t l = c + a * j, m = c + a * (j + 1);
            mesh.Set(k++, l, m, m + 1), mesh.Set(k++, l, m + 1, l + 1);
        }
    mesh.vertexCount = e->vertexCount, mesh.triangleCount = k;
    Translation(s, cm);
    if (st.Item(mesh) != 0) return -1;
    return st.Put(2);
}

// Corners within 0.0001 in position and normal are one vertex: a grid of that cell size
// finds the candidates among the neighbouring cells.
struct Welder {
    // Maps a hashed cell to the vertices kept in it. Two distant cells may share a key; that costs
    // extra comparisons but no wrong match, as Near checks the real values.
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
    // Coordinates past 2^62 cells (or not numbers) share the outermost cells, so that neither
    // the conversion nor a neighbour's step overflows; Near still decides.
    static int64_t Cell(double v) {
        constexpr int64_t kFar = int64_t(1) << 62;
        // One cell is 0.0001 wide: 0.00025 falls into cell 2. Rounding down keeps cells the same
        // width on both sides of zero.
        const double q = std::floor(v / 1e-4);
        if (q != q) return 0;
        if (!(q > -double(kFar))) return -kFar;
        if (!(q < double(kFar))) return kFar;
        return int64_t(q);
    }
    static uint64_t Key(int64_t x, int64_t y, int64_t z) {
        // The products are unsigned, so they wrap in a defined way for large or negative cells.
        return (uint64_t(x) * 73856093u) ^ (uint64_t(y) * 19349663u) ^ (uint64_t(z) * 83492791u);
    }
    static bool Near(const double* a, const double* b) {
        // Compares position and normal value by value. Corners at one point with different normals
        // stay separate, which keeps hard edges, and a value that is not a number never matches.
        for (int i = 0; i < 6; ++i)
            if (!(std::fabs(a[i] - b[i]) <= 1e-4)) return false;
        return true;
    }
    // The index of the first earlier corner like c, or -1 after keeping c as `index`.
    int64_t Find(const double* c, const std::vector<double>& kept, uint32_t index) {
        // Cells are made from the position alone. Two corners within the tolerance can fall either
        // side of a cell border, hence the search through the 27 cells around.
        const int64_t x = Cell(c[0]), y = Cell(c[1]), z = Cell(c[2]);
        int64_t best = -1;
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = cells.find(Key(x + dx, y + dy, z + dz));
                    if (it == cells.end()) continue;
                    // The smallest matching index wins, so the result does not depend on the order
                    // in which cells are visited. Seeing one list twice because of a shared key
                    // changes nothing.
                    for (uint32_t q : it->second)
                        if ((best < 0 || q < best) && Near(c, kept.data() + 6 * size_t(q))) best = q;
                }
        // Registers the index before its values exist. The caller must append the corner to kept
        // at that position before the next Find, which reads kept through it.
        if (best < 0) cells[Key(x, y, z)].push_back(index);
        return best;
    }
};

int32_t Body(E3D_Medium* t, E3D_Object* o) {
    Medium3DScene* s = c3d_Scene(t);
    const auto* b = static_cast<const E3D_BodyBlock*>(o->u.prim.data);
    if (b->count && !b->groups) return -1;
    Stages st{t, s, 14, o->u.prim.name};
    // A mesh id of its own: the previous element's would name two meshes alike.
    ++s->meshIdCounter;
    if (st.Put(0) != 0) return -1;
    for (uint32_t gi = 0; gi < b->count; ++gi) {
        const E3D_FaceGroup& g = b->groups[gi];
        // A third of the cap keeps 3 × triangleCount within 32 bits and within what Mesh::Make
        // accepts for vertices.
        if (!g.triangleCount || !g.triangles || g.triangleCount > kMaxItems / 3) continue;
        std::vector<double> kept;   // position and normal of each distinct corner
        std::vector<uint32_t> index(size_t(g.triangleCount) * 3);
        // Starts empty for each group, as does kept, so vertices are never shared between groups
        // with different materials.
        Welder w;
        for (uint32_t c = 0; c < 3 * g.triangleCount; ++c) {
            // Corners are counted through the whole group: c = 7 is corner 1 of triangle 2.
            const E3D_BodyTriangle& tr = g.triangles[c / 3];
            const double corner[6] = {tr.p[c % 3].x, tr.p[c % 3].y, tr.p[c % 3].z, tr.n[c % 3].x, tr.n[c % 3].y, tr.n[c % 3].z};
            const uint32_t next = uint32_t(kept.size() / 6);
            const int64_t found = w.Find(corner, kept, next);
            // The three corners of the first triangle are always kept as separate vertices, even
            // when two are alike; welding begins with the second triangle.
            if (c >= 3 && found >= 0) {
                index[c] = uint32_t(found);
            } else {
                // Find registers a corner only when it found no match, so one kept in spite of a
                // match is entered here. Later searches still prefer the earlier vertex, which has
                // the smaller index.
                if (found >= 0) w.cells[Welder::Key(Welder::Cell(corner[0]), Welder::Cell(corner[1]), Welder::Cell(corner[2]))].push_back(next);
                kept.insert(kept.end(), corner, corner + 6);
                index[c] = next;
            }
        }
        Mesh mesh;
        const uint32_t vc = uint32_t(kept.size() / 6);
        if (!mesh.Make(vc, g.triangleCount, true, false)) return -1;
        for (uint32_t i = 0; i < vc; ++i)
            std::memcpy(mesh.V(i), &kept[6 * size_t(i)], 3 * sizeof(double)), std::memcpy(mesh.N(i), &kept[6 * size_t(i) + 3], 3 * sizeof(double));
        for (uint32_t i = 0; i < g.triangleCount; ++i) mesh.Set(i, index[3 * i], index[3 * i + 1], index[3 * i + 2]);
        mesh.vertexCount = vc, mesh.triangleCount = g.triangleCount;
        FromRecord(s->material, g.material);
        // The id is the group's place in the table, so skipped groups leave gaps instead of
        // shifting the ids of those after them.
        s->solidMaterialId = int32_t(gi);
        // The vertices are stored as read, without the matrix stack, so a position left by an
        // earlier element must not move them.
        std::memset(s->position, 0, sizeof s->position);
        if (st.Item(mesh) != 0) return -1;
    }
    return st.Put(2);
}

// The solid an instance record (mode 3) stands for: the first element under the scene's
// first element whose record carries the other identifier.
E3D_Object* Referenced(E3D_Medium* t, int32_t id) {
    Medium3DContext* c = c3d_Context(t);
    E3D_Object* root = c3d_SceneRoot(c);
    if (!root || root->type != E3D_SCENE || !root->u.scene.children.first) return nullptr;
    E3D_Object* top = root->u.scene.children.first;
    // The search looks at one level, the direct children of the scene's first element. It can
    // return the very instance that asked, which NamedSolid refuses.
    if (top->type != E3D_OBJECT3D) return nullptr;
    for (E3D_Object* o = top->u.object.children.first; o; o = o->next)
        if (o->type == E3D_PRIMITIVE && o->u.prim.kind == 42 && o->u.prim.data &&
            static_cast<const E3D_PatchBlock*>(o->u.prim.data)->tableIndex == id)
            return o;
    return nullptr;
}

int32_t NamedSolid(E3D_Medium* t, E3D_Object* o) {
    Medium3DScene* s = c3d_Scene(t);
    const auto* rec = static_cast<const E3D_PatchBlock*>(o->u.prim.data);
    // The mesh id comes from the record's table index instead of counting on, and elements after
    // this one continue from it.
    s->meshIdCounter = rec->tableIndex + 1;
    const E3D_PatchBlock* r = rec;
    if (rec->mode == 3) {
        E3D_Object* other = Referenced(t, rec->linkId);
        if (!other || other == o) return -1;
        auto* target = static_cast<E3D_PatchBlock*>(other->u.prim.data);
        // This changes the referenced record itself: it holds the instance's matrix from here on,
        // for whoever reads it next.
        std::memcpy(target->transform, rec->transform, sizeof target->transform);   // the record hands its matrix over
        r = target;
    }
    if (r->subMeshCount && !r->subMeshes) return -1;
    // Column by column: element (row i, column j) at j × 4 + i; the translation in column 3.
    const double* m = r->transform;
    Stages st{t, s, 16, o->u.prim.name};
    if (st.Put(0) != 0) return -1;
    for (uint32_t gi = 0; gi < r->subMeshCount; ++gi) {
        const E3D_SubMesh& g = r->subMeshes[gi];
        if (g.stripCount && !g.strips) continue;
        uint64_t vc = 0, tc = 0;
        for (uint32_t k = 0; k < g.stripCount; ++k) {
            if (!g.strips[k].points) continue;
            vc += g.strips[k].count;
            // Strips of one or two points add vertices but no triangles; without the test, count -
            // 2 would wrap.
            if (g.strips[k].count >= 3) tc += g.strips[k].count - 2;
        }
        Mesh mesh;
        if (!mesh.Make(vc, tc, false, false)) return -1;
        uint32_t v = 0, k3 = 0;
        for (uint32_t k = 0; k < g.stripCount; ++k) {
            const E3D_Strip& strip = g.strips[k];
            if (!strip.points) continue;
            const uint32_t start = v;
            for (uint32_t j = 0; j < strip.count; ++j, ++v) {
                const E3D_Point& p = strip.points[j];
                double* out = mesh.V(v);
                // The full transform, translation included, is applied here, so the scene position
                // is zeroed below. The point (1,0,0) lands at m[0..2] + m[12..14].
                for (int i = 0; i < 3; ++i) out[i] = m[i] * p.x + m[4 + i] * p.y + m[8 + i] * p.z + m[12 + i];
            }
            // The even triangles go first, then the odd ones with their last two corners swapped
            // to keep the winding. Five points give (0,1,2), (2,3,4), then (1,3,2).
            for (uint32_t j = 0; j + 2 < strip.count; j += 2) mesh.Set(k3++, start + j, start + j + 1, start + j + 2);
            for (uint32_t j = 1; j + 2 < strip.count; j += 2) mesh.Set(k3++, start + j, start + j + 2, start + j + 1);
        }
        mesh.vertexCount = v, mesh.triangleCount = k3;
        FromRecord(s->material, g.material);
        // Ids count from 1 here, whereas Body counts its groups from 0.
        s->solidMaterialId = int32_t(gi) + 1;
        std::memset(s->position, 0, sizeof s->position);
        if (st.Item(mesh) != 0) return -1;
    }
    return st.Put(2);
}

}  // namespace
}  // namespace c3dsets

// These entry points go straight to the converters, which use the scene and the element's data
// without testing them. A caller that does not come through c3d_ConvertStaged has to make sure of
// both itself.
int32_t c3d_ConvertStrippedFaces(E3D_Medium* t, E3D_Object* o) { return c3dsets::Stripped(t, o); }
int32_t c3d_ConvertPolyPolygon(E3D_Medium* t, E3D_Object* o) { return c3dsets::PolyPolygon(t, o); }
int32_t c3d_ConvertFaceSet(E3D_Medium* t, E3D_Object* o) { return c3dsets::FaceSet(t, o); }
int32_t c3d_ConvertLineSet(E3D_Medium* t, E3D_Object* o) { return c3dsets::LineSet(t, o); }
int32_t c3d_ConvertPointSet(E3D_Medium* t, E3D_Object* o) { return c3dsets::PointSet(t, o); }
int32_t c3d_ConvertElevGrid(E3D_Medium* t, E3D_Object* o) { return c3dsets::ElevGrid(t, o); }
int32_t c3d_ConvertExtrusion(E3D_Medium* t, E3D_Object* o) { return c3dsets::Extrusion(t, o); }
int32_t c3d_ConvertBody(E3D_Medium* t, E3D_Object* o) { return c3dsets::Body(t, o); }
int32_t c3d_ConvertNamedSolid(E3D_Medium* t, E3D_Object* o) { return c3dsets::NamedSolid(t, o); }

int32_t c3d_ConvertStaged(E3D_Medium* t, E3D_Object* o) {
    if (!c3d_Scene(t) || !o || o->type != E3D_PRIMITIVE || !o->u.prim.data) return -1;
    // These are the element's own kind numbers, unrelated to the writer kinds given to Stages: a
    // face set is 17 here and 4 there. A kind not listed is an error.
    switch (o->u.prim.kind) {
    case 14: return c3d_ConvertStrippedFaces(t, o);
    case 39: return c3d_ConvertPolyPolygon(t, o);
    case 17: return c3d_ConvertFaceSet(t, o);
    case 18: return c3d_ConvertLineSet(t, o);
    case 19: return c3d_ConvertPointSet(t, o);
    case 20: return c3d_ConvertElevGrid(t, o);
    case 21: return c3d_ConvertExtrusion(t, o);
    case 43: return c3d_ConvertBody(t, o);
    case 42: return c3d_ConvertNamedSolid(t, o);
    default: return -1;
    }
}

namespace {
// The 3D library's slot 68, the same for every table it fills.
E3D_SlotBody gLibraryBody = nullptr;

// A body switches single line sets off for the rest of the document: they are written at
// close, so none of this document's are.
int32_t BodySlot(E3D_Medium* t, const E3D_BodyRecord* r) {
    const int32_t result = gLibraryBody ? gLibraryBody(t, r) : -1;
    // The switch is made only after the library has accepted the body, so a failed one leaves line
    // output as it was.
    if (result == 0)
        if (Medium3DScene* s = c3d_Scene(t)) s->lineOutput = 0;
    return result;
}
}  // namespace

void c3d_FillSetSlots(E3D_Medium* t) {
    L3D_ShapeSlots(t);
    // The library must fill the table first, so that its own function is there to be saved before
    // BodySlot replaces it. Saving after the replacement would make BodySlot call itself without
    // end.
    gLibraryBody = t->body;
    t->body = &BodySlot;
}
