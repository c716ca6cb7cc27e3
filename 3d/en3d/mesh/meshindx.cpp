// The weld index: a red-black tree keyed on a position's squared distance from the origin,
// each node holding the vertices first found under its key.
#include <cstddef>
#include <cstring>

#include "e3dmem.h"
#include "mesh_internal.h"

namespace mesh {

namespace {
// Records per block: few enough that a small mesh stays small, many enough that a large one
// takes a few thousand blocks.
constexpr uint32_t kPerBlock = 4096;
}  // namespace

// A new block at the head. Not cleared: every record taken is written whole by its taker.
bool Pool::Grow(const char* module) {
    const size_t bytes = offsetof(Block, bytes) + size_t(size) * kPerBlock;
    auto* b = static_cast<Block*>(e3d::Alloc(1, bytes, module, __LINE__));
    if (!b) return false;
    b->used = 0;
    b->capacity = kPerBlock;
    b->next = head;
    head = b;
    return true;
}

void* Pool::Take(const char* module) {
    if ((!head || head->used == head->capacity) && !Grow(module)) return nullptr;
    return head->bytes + size_t(size) * head->used++;
}

bool Pool::Reserve(uint32_t n, const char* module) {
    return (head && head->capacity - head->used >= n) || Grow(module);
}

void Pool::Release() {
    while (head) {
        Block* next = head->next;
        e3d::Free(head);
        head = next;
    }
}

}  // namespace mesh

namespace {

constexpr const char* kMeshIndx = "meshindx";

void RotateLeft(WeldIndex* ix, WeldNode* x) {
    WeldNode* y = x->right;
    x->right = y->left;
    if (y->left) y->left->parent = x;
    y->parent = x->parent;
    if (!x->parent) ix->root = y;
    else if (x == x->parent->left) x->parent->left = y;
    else x->parent->right = y;
    y->left = x;
    x->parent = y;
}

void RotateRight(WeldIndex* ix, WeldNode* x) {
    WeldNode* y = x->left;
    x->left = y->right;
    if (y->right) y->right->parent = x;
    y->parent = x->parent;
    if (!x->parent) ix->root = y;
    else if (x == x->parent->right) x->parent->right = y;
    else x->parent->left = y;
    y->right = x;
    x->parent = y;
}

bool Red(const WeldNode* n) { return n && n->colour == 0; }

void Rebalance(WeldIndex* ix, WeldNode* z) {
    while (Red(z->parent)) {
        WeldNode* p = z->parent;
        WeldNode* g = p->parent;
        if (p == g->left) {
            WeldNode* u = g->right;
            if (Red(u)) {
                p->colour = u->colour = 1, g->colour = 0, z = g;
                continue;
            }
            if (z == p->right) z = p, RotateLeft(ix, z), p = z->parent;
            p->colour = 1, g->colour = 0;
            RotateRight(ix, g);
        } else {
            WeldNode* u = g->left;
            if (Red(u)) {
                p->colour = u->colour = 1, g->colour = 0, z = g;
                continue;
            }
            if (z == p->left) z = p, RotateRight(ix, z), p = z->parent;
            p->colour = 1, g->colour = 0;
            RotateLeft(ix, g);
        }
    }
    ix->root->colour = 1;
}

WeldVertex* NewVertex(WeldIndex* ix, const double* p) {
    auto* v = static_cast<WeldVertex*>(ix->vertices.Take(kMeshIndx));
    if (!v) return nullptr;
    v->x = p[0], v->y = p[1], v->z = p[2];
    v->number = ix->next;
    v->next = nullptr;
    return v;
}

}  // namespace

WeldIndex* meshindx_Create(MeshState* owner) {
    auto* ix = static_cast<WeldIndex*>(e3d::Calloc(1, sizeof(WeldIndex), kMeshIndx, __LINE__));
    if (!ix) return nullptr;
    ix->owner = owner;
    ix->nodes.size = sizeof(WeldNode);
    ix->vertices.size = sizeof(WeldVertex);
    return ix;
}

void meshindx_Destroy(WeldIndex* ix) {
    if (!ix) return;
    ix->nodes.Release();
    ix->vertices.Release();
    e3d::Free(ix);
}

// A vertex of a node other than the first equal one that the position welds to. Keys within
// the tolerance of one another can sit in several nodes, and an exact duplicate filed under
// a neighbour's key would otherwise become a vertex of its own and open a seam in a closed
// mesh; the walk visits only the keys within the tolerance of k.
static const WeldVertex* NeighbourMatch(const WeldNode* n, const WeldNode* skip, const double* p, double k, double tol2) {
    while (n) {
        const double d = k - n->key;
        if (d < -tol2) {
            n = n->left;
            continue;
        }
        if (d > tol2) {
            n = n->right;
            continue;
        }
        if (n != skip)
            for (const WeldVertex* v = n->first; v; v = v->next) {
                const double dx = v->x - p[0], dy = v->y - p[1], dz = v->z - p[2];
                if (dx * dx + dy * dy + dz * dz <= tol2) return v;
            }
        if (const WeldVertex* v = NeighbourMatch(n->left, skip, p, k, tol2)) return v;
        n = n->right;
    }
    return nullptr;
}

int64_t meshindx_AddVertex(WeldIndex* ix, const double* p) {
    const bool weld = ix->owner->welding != 0;
    const double tol2 = ix->owner->tolerance * ix->owner->tolerance;
    const double k = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    WeldNode* at = nullptr;
    WeldNode* n = ix->root;
    while (n) {
        const double d = k - n->key;
        const bool equal = weld ? (d <= tol2 && -d <= tol2) : d == 0;
        if (equal) {
            for (WeldVertex* v = n->first; v; v = v->next) {
                if (v->x == p[0] && v->y == p[1] && v->z == p[2]) return v->number;
                if (weld) {
                    const double dx = v->x - p[0], dy = v->y - p[1], dz = v->z - p[2];
                    if (dx * dx + dy * dy + dz * dz <= tol2) return v->number;
                }
            }
            if (weld)
                if (const WeldVertex* w = NeighbourMatch(ix->root, n, p, k, tol2)) return w->number;
            if (ix->next == UINT32_MAX) return -1;
            WeldVertex* v = NewVertex(ix, p);
            if (!v) return -1;
            n->last->next = v;
            n->last = v;
            return ix->next++;
        }
        at = n;
        n = k < n->key ? n->left : n->right;
    }
    if (ix->next == UINT32_MAX) return -1;
    auto* node = static_cast<WeldNode*>(ix->nodes.Take(kMeshIndx));
    if (!node) return -1;
    WeldVertex* v = NewVertex(ix, p);
    if (!v) return -1;   // the node stays in its pool, unlinked
    std::memset(node, 0, sizeof *node);
    node->key = k;
    node->first = node->last = v;
    node->parent = at;
    node->colour = 0;
    if (!at) ix->root = node;
    else if (k >= at->key) at->right = node;
    else at->left = node;
    Rebalance(ix, node);
    return ix->next++;
}

void meshindx_Positions(const WeldIndex* ix, double* xyz) {
    for (const mesh::Pool::Block* b = ix->vertices.head; b; b = b->next) {
        const auto* v = reinterpret_cast<const WeldVertex*>(b->bytes);
        for (uint32_t i = 0; i < b->used; ++i) {
            double* out = xyz + size_t(v[i].number) * 3;
            out[0] = v[i].x, out[1] = v[i].y, out[2] = v[i].z;
        }
    }
}
