// The mesh builder: the state and session, triangle records, edge pairing, vertex normals and
// the output arrays.
#include <cmath>
#include <cstring>

#include "e3dmem.h"
#include "mesh_internal.h"
#include "vx/rmm.h"

namespace {

constexpr const char* kMeshUtil = "meshutil";

MeshSessionFull* Full(MeshSession* s) { return reinterpret_cast<MeshSessionFull*>(s); }

bool Finite(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A block grown to hold `want` records of `size` bytes, the old ones copied; false when short.
bool Grow(void** block, size_t have, size_t want, size_t size) {
    // Not cleared: each record past `have` is written whole before it is read, and a session
    // starts with a block of 25,000 triangles (some 2.4 MB) however few the face has.
    void* b = e3d::Alloc(want, size, kMeshUtil, __LINE__);
    if (!b) return false;
    if (*block && have) std::memcpy(b, *block, have * size);
    e3d::Free(*block);
    *block = b;
    return true;
}

}  // namespace

MeshState* MESH_InitMeshState(void) {
    auto* s = static_cast<MeshState*>(e3d::Calloc(1, sizeof(MeshState), kMeshUtil, __LINE__));
    if (!s) return nullptr;
    s->tolerance = 0.001;
    s->angle = 45.0;
    return s;
}

int32_t MESH_DestroyMeshState(MeshState* state) {
    if (!state) return -1;
    const int32_t r = MESH_EndSession(state);
    e3d::Free(state);
    return r;
}

int32_t MESH_BeginSession(MeshState* state) {
    if (!state || state->session) return -1;
    auto* full = static_cast<MeshSessionFull*>(e3d::Calloc(1, sizeof(MeshSessionFull), kMeshUtil, __LINE__));
    if (!full) return -1;
    full->edges.size = sizeof(MeshEdge);
    full->listNodes.size = sizeof(MeshEdgeNode);
    state->session = &full->pub;
    // Without its weld index the session stays attached for MESH_EndSession.
    state->index = meshindx_Create(state);
    return state->index ? 0 : -1;
}

int32_t MESH_SetVertexNormalCalc(MeshState* state, int32_t on) {
    if (!state) return -1;
    state->vertexNormals = on;
    return 0;
}

int32_t MESH_SetWeldingCalc(MeshState* state, int32_t on) {
    if (!state) return -1;
    state->welding = on;
    return 0;
}

int32_t meshutil_AddEdge(MeshState* state, MeshTriangle* t, int32_t k) {
    MeshSessionFull* full = Full(state->session);
    auto* e = static_cast<MeshEdge*>(full->edges.Take(kMeshUtil));
    if (!e) return -1;
    const uint32_t a = t->vertex[(k + 1) % 3], b = t->vertex[(k + 2) % 3];
    e->lower = a < b ? a : b;
    e->higher = a < b ? b : a;
    e->neighbour = int32_t(t->number);
    t->edges[k] = e;
    MeshEdgeNode** at = &state->edges[e->lower % MESH_EDGE_BUCKETS];
    for (MeshEdgeNode** p = at; *p; p = &(*p)->next) {
        MeshEdge* w = (*p)->edge;
        if (w->lower != e->lower || w->higher != e->higher) continue;
        MeshTriangle* other = full->pub.triangles + (*p)->owner;
        e->neighbour = int32_t((*p)->owner);
        w->neighbour = int32_t(t->number);
        ++t->sharedEdges;
        ++other->sharedEdges;
        // A paired edge leaves its bucket at once; its node is taken again.
        MeshEdgeNode* gone = *p;
        *p = gone->next;
        gone->next = full->spareNodes;
        full->spareNodes = gone;
        return 0;
    }
    MeshEdgeNode* node = full->spareNodes;
    if (node) full->spareNodes = node->next;
    else if (!(node = static_cast<MeshEdgeNode*>(full->listNodes.Take(kMeshUtil)))) return -1;
    node->edge = e;
    node->owner = t->number;
    node->next = *at;
    *at = node;
    return 0;
}

int32_t MESH_SubmitTriangleFaceNorm(MeshState* state, const double* corners, const double* normal) {
    if (!state || !corners || !normal || !state->session || !state->index) return -1;
    // Readers' geometry reaches here: a corner or normal that is not finite could neither be
    // keyed nor drawn.
    if (!Finite(corners, 9) || !Finite(normal, 3)) return -1;
    MeshSession* s = state->session;
    MeshSessionFull* full = Full(s);
    if (s->triangleCount >= uint32_t(INT32_MAX) - MESH_TRIANGLE_GROWTH) return -1;
    if (s->triangleCount == full->triangleCapacity) {
        // Whole blocks of 25,000 records, a quarter more of them each time, so that a large
        // mesh is not copied once per block.
        const size_t blocks = 1 + s->triangleCount / (4 * size_t(MESH_TRIANGLE_GROWTH));
        const size_t want = s->triangleCount + blocks * MESH_TRIANGLE_GROWTH;
        void* b = s->triangles;
        if (want > INT32_MAX || !Grow(&b, s->triangleCount, want, sizeof(MeshTriangle))) return -1;
        s->triangles = static_cast<MeshTriangle*>(b);
        full->triangleCapacity = uint32_t(want);
    }
    MeshTriangle* t = s->triangles + s->triangleCount;
    std::memset(t, 0, sizeof *t);
    t->number = s->triangleCount;
    for (int c = 0; c < 3; ++c) {
        const int64_t v = meshindx_AddVertex(state->index, corners + 3 * c);
        if (v < 0) return -1;
        t->vertex[c] = uint32_t(v);
        t->normal[c] = -1;
        t->reserved[c] = -1;
    }
    std::memcpy(t->faceNormal, normal, sizeof t->faceNormal);
    // Pairing changes waiting edges of other triangles: it starts only when its three edges
    // and their list nodes are sure to fit, so a failure leaves no edge paired with this one.
    if (!full->edges.Reserve(3, kMeshUtil) || !full->listNodes.Reserve(3, kMeshUtil)) return -1;
    for (int k = 0; k < 3; ++k)
        if (meshutil_AddEdge(state, t, k) != 0) return -1;
    ++s->triangleCount;
    return 0;
}

namespace {

struct Normals {
    MeshSession* s;
    double cosine;
};

// The fan around vertex v from triangle u, one direction, without recursion: a vertex that a
// million triangles share walks as far as a short fan does.
void meshutil_WalkFan(MeshSession* s, double cosine, MeshTriangle* u, uint32_t v, int32_t n, bool backwards,
                      double* sum) {
    for (;;) {
        int j = 0;
        while (j < 3 && u->vertex[j] != v) ++j;
        if (j == 3 || u->normal[j] != -1) return;
        u->normal[j] = n;
        sum[0] += u->faceNormal[0], sum[1] += u->faceNormal[1], sum[2] += u->faceNormal[2];
        MeshEdge* e = u->edges[backwards ? (j + 1) % 3 : (j + 2) % 3];
        MeshTriangle* w = e->neighbour >= 0 ? s->triangles + e->neighbour : nullptr;
        if (!w || !(Dot(w->faceNormal, u->faceNormal) > cosine)) {
            e->neighbour = -1;
            return;
        }
        u = w;
    }
}

}  // namespace

int32_t meshutil_CalcVertexNormals(MeshState* state) {
    MeshSession* s = state->session;
    const double c = std::cos(state->angle * 0.01745329251888889);
    const double t = state->welding ? state->tolerance : 0.0;
    const uint32_t step = s->vertexCount ? 2 * s->vertexCount : 2;
    for (uint32_t i = 0; i < s->triangleCount; ++i) {
        MeshTriangle* tri = s->triangles + i;
        for (int k = 0; k < 3; ++k) {
            if (tri->normal[k] != -1) continue;
            const uint32_t n = s->normalCount;
            if (n % step == 0 && n == s->normalCapacity) {
                void* b = s->normals;
                if (!Grow(&b, size_t(n) * 3, (size_t(n) + step) * 3, sizeof(double))) return -1;
                s->normals = static_cast<double*>(b);
                s->normalCapacity = n + step;
            }
            tri->normal[k] = int32_t(n);
            double sum[3] = {tri->faceNormal[0], tri->faceNormal[1], tri->faceNormal[2]};
            const uint32_t v = tri->vertex[k];
            for (int side = 0; side < 2; ++side) {
                const bool backwards = side == 0;
                MeshEdge* e = tri->edges[backwards ? (k + 1) % 3 : (k + 2) % 3];
                MeshTriangle* nb = e->neighbour >= 0 ? s->triangles + e->neighbour : nullptr;
                if (nb && Dot(nb->faceNormal, tri->faceNormal) > c)
                    meshutil_WalkFan(s, c, nb, v, int32_t(n), backwards, sum);
                else
                    e->neighbour = -1;
            }
            const double len = std::sqrt(Dot(sum, sum));
            double* out = s->normals + size_t(n) * 3;
            if (len > t) out[0] = sum[0] / len, out[1] = sum[1] / len, out[2] = sum[2] / len;
            else out[0] = out[1] = out[2] = 0;
            s->normalCount = n + 1;
        }
    }
    return 0;
}

namespace {

// One block: the count pointers, then the count × 3 numbers they point to.
uint32_t** TriangleArray(uint32_t count) {
    const size_t head = size_t(count) * sizeof(uint32_t*);
    auto* b = static_cast<unsigned char*>(e3d::Calloc(1, head + size_t(count) * 3 * sizeof(uint32_t), kMeshUtil, __LINE__));
    if (!b) return nullptr;
    auto** array = reinterpret_cast<uint32_t**>(b);
    auto* numbers = reinterpret_cast<uint32_t*>(b + head);
    for (uint32_t i = 0; i < count; ++i) array[i] = numbers + size_t(i) * 3;
    return array;
}

}  // namespace

int32_t MESH_RelateData(MeshState* state, uint32_t* vertexCount, double** vertices, uint32_t* normalCount,
                        double** normals, uint32_t* triangleCount, uint32_t*** vertexTriangles,
                        uint32_t*** normalTriangles) {
    if (!state || !state->session || !state->index) return -1;
    MeshSession* s = state->session;
    if (s->vertices) return -1;
    for (MeshEdgeNode* head : state->edges)
        for (MeshEdgeNode* n = head; n; n = n->next) n->edge->neighbour = -1;
    const uint32_t vc = state->index->next;
    auto* xyz = static_cast<double*>(e3d::Calloc(size_t(vc) * 3, sizeof(double), kMeshUtil, __LINE__));
    if (!xyz) return -1;
    meshindx_Positions(state->index, xyz);
    s->vertices = xyz;
    s->vertexCount = vc;
    if (state->vertexNormals) {
        const int32_t r = meshutil_CalcVertexNormals(state);
        if (r != 0) return r;
    }
    if (!vertexCount || !vertices || !normalCount || !normals || !triangleCount || !vertexTriangles ||
        !normalTriangles)
        return 0;
    const uint32_t tc = s->triangleCount;
    const uint32_t nc = state->vertexNormals ? s->normalCount : tc;
    auto* v = static_cast<double*>(e3d::Calloc(size_t(vc) * 3, sizeof(double), kMeshUtil, __LINE__));
    auto* n = static_cast<double*>(e3d::Calloc(size_t(nc) * 3, sizeof(double), kMeshUtil, __LINE__));
    uint32_t** vt = v && n ? TriangleArray(tc) : nullptr;
    uint32_t** nt = vt ? TriangleArray(tc) : nullptr;
    if (!nt) {
        e3d::Free(v), e3d::Free(n);
        if (vt) MESH_FreeTrisArr(vt, tc);
        return -1;
    }
    std::memcpy(v, xyz, size_t(vc) * 3 * sizeof(double));
    for (uint32_t i = 0; i < tc; ++i) {
        const MeshTriangle& t = s->triangles[i];
        for (int c = 0; c < 3; ++c) {
            vt[i][c] = t.vertex[c];
            nt[i][c] = state->vertexNormals ? uint32_t(t.normal[c]) : t.number;
        }
        if (!state->vertexNormals) std::memcpy(n + size_t(i) * 3, t.faceNormal, sizeof t.faceNormal);
    }
    if (state->vertexNormals && nc) std::memcpy(n, s->normals, size_t(nc) * 3 * sizeof(double));
    *vertexCount = vc, *vertices = v;
    *normalCount = nc, *normals = n;
    *triangleCount = tc, *vertexTriangles = vt, *normalTriangles = nt;
    return 0;
}

int32_t MESH_EndSession(MeshState* state) {
    if (!state) return -1;
    MeshSession* s = state->session;
    if (s) {
        MeshSessionFull* full = Full(s);
        e3d::Free(s->vertices);
        e3d::Free(s->normals);
        e3d::Free(s->triangles);
        full->edges.Release();
        full->listNodes.Release();
        e3d::Free(full);
        state->session = nullptr;
    }
    meshindx_Destroy(state->index);
    state->index = nullptr;
    std::memset(state->edges, 0, sizeof state->edges);
    return 0;
}

int32_t MESH_FreeTrisArr(uint32_t** array, uint32_t count) {
    if (!array) return -1;
    // The blocks of the builder's arrays lie inside the array's own block; others go one by one.
    const auto* inside = reinterpret_cast<const unsigned char*>(array + count);
    const auto* end = inside + size_t(count) * 3 * sizeof(uint32_t);
    for (uint32_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(array[i]);
        if (p && (p < inside || p >= end)) e3d::Free(array[i]);
    }
    return RMM_Free(array);
}
