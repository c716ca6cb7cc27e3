// An ordered set of fixed-size records in a red-black tree: equal insertions only count,
// each distinct record gets an instance number in order of first insertion, and the set
// collapses into an array indexed by instance.
#include "vx/rbtree.h"
#include "eelint.h"

#include "vx/rmm.h"

#include <cstring>

// Records are copied byte for byte into blocks of their own and hung on nodes that the caller's
// compare function orders. Insertion, search and plucking share one walk, Find, and the two that
// change the shape then repair the colours by rotations that work through the parent links. A node
// owns its record block until the tree is collapsed, which hands the blocks to an array, or
// destroyed, which frees them. Both of those calls consume the tree, so its pointer must not be
// used afterwards.
struct RBNode {
    RBNode* left;
    RBNode* right;
    RBNode* parent;
    int32_t instance;
    int32_t references;
    uint8_t colour;   // 0 red, 1 black
    void* record;
};

// count follows the distinct records held, while nextInstance does not go back. After inserting A
// and B and plucking A, count is 1 and nextInstance is 2, so the next new record gets instance 2.
struct RBTree {
    RBNode* root;
    uint32_t elementSize;
    int32_t nextInstance;
    int32_t count;
    RBTreeCompare compare;
    RBTreeRelease release;
};

namespace {

enum : uint8_t { kRed = 0, kBlack = 1 };

inline bool IsBlack(const RBNode* n) { return !n || n->colour == kBlack; }

// The stored record is the first argument of compare, so a positive answer sends the walk left. On
// a miss *parent is the node the key would hang under, null for an empty tree; on a hit it is the
// found node itself.
RBNode* Find(const RBTree* t, const void* key, RBNode** parent) {
    RBNode* n = t->root;
    RBNode* last = nullptr;
    while (n) {
        int c = t->compare(n->record, key);
        last = n;
        if (c > 0) n = n->left;
        else if (c < 0) n = n->right;
        else break;
    }
    if (parent) *parent = last;
    return n;
}

// x must have a right child, which takes x's place; y's old left subtree lies between the two and
// moves under x.
void RotateLeft(RBTree* t, RBNode* x) {
    RBNode* y = x->right;
    x->right = y->left;
    if (y->left) y->left->parent = x;
    y->parent = x->parent;
    if (!x->parent) t->root = y;
    else if (x == x->parent->left) x->parent->left = y;
    else x->parent->right = y;
    y->left = x;
    x->parent = y;
}

void RotateRight(RBTree* t, RBNode* x) {
    RBNode* y = x->left;
    x->left = y->right;
    if (y->right) y->right->parent = x;
    y->parent = x->parent;
    if (!x->parent) t->root = y;
    else if (x == x->parent->right) x->parent->right = y;
    else x->parent->left = y;
    y->right = x;
    x->parent = y;
}

// Repairs a red node under a red parent. Inserting 1, 2, 3 puts red 3 under red 2 under black 1:
// the uncle is missing and counts as black, so 2 turns black, 1 red, and a left rotation makes 2
// the root.
void InsertFixup(RBTree* t, RBNode* z) {
    while (z->parent && z->parent->colour == kRed) {
        RBNode* p = z->parent;
        // g exists, because a red parent cannot be the root, which is kept black.
        RBNode* g = p->parent;
        if (p == g->left) {
            RBNode* u = g->right;
            // With a red uncle recolouring is enough here, but g is now red and may clash with its
            // own parent, so the loop goes on from g.
            if (!IsBlack(u)) {
                p->colour = u->colour = kBlack;
                g->colour = kRed;
                z = g;
                continue;
            }
            // An inner grandchild is first rotated to the outside; p must be read again since the
            // old z is now the parent.
            if (z == p->right) {
                z = p;
                RotateLeft(t, z);
                p = z->parent;
            }
            p->colour = kBlack;
            g->colour = kRed;
            RotateRight(t, g);
        } else {
            RBNode* u = g->left;
            if (!IsBlack(u)) {
                p->colour = u->colour = kBlack;
                g->colour = kRed;
                z = g;
                continue;
            }
            if (z == p->left) {
                z = p;
                RotateRight(t, z);
                p = z->parent;
            }
            p->colour = kBlack;
            g->colour = kRed;
            RotateLeft(t, g);
        }
    }
    t->root->colour = kBlack;
}

// The classic deletion fix-up from x, whose parent is given since x may be missing.
void DeleteFixup(RBTree* t, RBNode* x, RBNode* parent) {
    // Paths through x are one black node short. The sibling w therefore exists, as its side holds
    // at least one more black node.
    while (x != t->root && IsBlack(x)) {
        if (x == parent->left) {
            RBNode* w = parent->right;
            // A red sibling has black children, so this rotation gives x a black sibling and the
            // cases below apply.
            if (!IsBlack(w)) {
                w->colour = kBlack;
                parent->colour = kRed;
                RotateLeft(t, parent);
                w = parent->right;
            }
            // Reddening w makes both sides equally short, which moves the shortage up to the
            // parent.
            if (IsBlack(w->left) && IsBlack(w->right)) {
                w->colour = kRed;
                x = parent;
                parent = x->parent;
            } else {
                // The red child is on the near side; this turns it to the far side, where the
                // final rotation needs it.
                if (IsBlack(w->right)) {
                    w->left->colour = kBlack;
                    w->colour = kRed;
                    RotateRight(t, w);
                    w = parent->right;
                }
                w->colour = parent->colour;
                parent->colour = kBlack;
                if (w->right) w->right->colour = kBlack;
                RotateLeft(t, parent);
                x = t->root;
                break;
            }
        } else {
            RBNode* w = parent->left;
            if (!IsBlack(w)) {
                w->colour = kBlack;
                parent->colour = kRed;
                RotateRight(t, parent);
                w = parent->left;
            }
            if (IsBlack(w->left) && IsBlack(w->right)) {
                w->colour = kRed;
                x = parent;
                parent = x->parent;
            } else {
                if (IsBlack(w->left)) {
                    w->right->colour = kBlack;
                    w->colour = kRed;
                    RotateLeft(t, w);
                    w = parent->left;
                }
                w->colour = parent->colour;
                parent->colour = kBlack;
                if (w->left) w->left->colour = kBlack;
                RotateRight(t, parent);
                x = t->root;
                break;
            }
        }
    }
    // A red x makes up for the missing black node simply by turning black.
    if (x) x->colour = kBlack;
}

// Takes z's record out and frees one node. That node is z itself when it has at most one child,
// otherwise its successor.
void Unlink(RBTree* t, RBNode* z) {
    RBNode* y = z;
    if (z->left && z->right) {
        // The successor's record, count and instance move into z; the successor goes.
        y = z->right;
        while (y->left) y = y->left;
        // The blocks are swapped, not copied, so y ends up holding the record to be freed. z keeps
        // its own links and colour.
        void* rec = z->record;
        z->record = y->record;
        y->record = rec;
        z->references = y->references;
        z->instance = y->instance;
    }
    RBNode* x = y->left ? y->left : y->right;
    RBNode* parent = y->parent;
    if (x) x->parent = parent;
    if (!parent) t->root = x;
    else if (y == parent->left) parent->left = x;
    else parent->right = x;
    // Losing a red node leaves the black heights alone, and an emptied tree has nothing to repair.
    if (y->colour == kBlack && t->root) DeleteFixup(t, x, parent);
    RMM_Free(y->record);
    RMM_Free(y);
}

// Post-order without recursion depth beyond the tree's height.
template <class F> void PostOrder(RBNode* n, F&& visit) {
    if (!n) return;
    PostOrder(n->left, visit);
    PostOrder(n->right, visit);
    // The node comes after both its subtrees, so a visitor may free it.
    visit(n);
}

} // namespace

// release may be null; it is called for records still in the tree at RBTreeDestroy.
RBTree* RBTreeInit(RBTreeCompare compare, uint32_t elementSize, RBTreeRelease release) {
    if (!compare || elementSize == 0) return nullptr;
    auto* t = static_cast<RBTree*>(RMM_CallocName(1, sizeof(RBTree), VX_HERE));
    if (!t) return nullptr;
    t->elementSize = elementSize;
    t->compare = compare;
    t->release = release;
    return t;
}

// Returns the instance, old or new, or -1. *out is the address of the node's record field, not the
// record, and plucking can free that node or put another record into it.
int32_t RBTreeInsertUnsecure(RBTree* t, const void* record, void*** out) {
    if (!t || !record) return -1;
    RBNode* parent = nullptr;
    if (RBNode* n = Find(t, record, &parent)) {
        n->references++;
        if (out) *out = &n->record;
        return n->instance;
    }
    auto* n = static_cast<RBNode*>(RMM_CallocName(1, sizeof(RBNode), VX_HERE));
    void* copy = n ? RMM_AllocName(1, t->elementSize, VX_HERE) : nullptr;
    if (!copy) {
        if (n) RMM_Free(n);
        return -1;
    }
    memcpy(copy, record, t->elementSize);
    n->record = copy;
    n->references = 1;
    n->colour = kRed;
    // The number is taken after both allocations succeeded, so a failed insertion leaves no gap.
    n->instance = t->nextInstance++;
    n->parent = parent;
    if (!parent) t->root = n;
    else if (t->compare(parent->record, record) > 0) parent->left = n;
    else parent->right = n;
    t->count++;
    InsertFixup(t, n);
    if (out) *out = &n->record;
    return n->instance;
}

int32_t RBTreeInsert(RBTree* t, const void* record) { return RBTreeInsertUnsecure(t, record, nullptr); }

// key is read for the comparison and then overwritten, so it must have room for elementSize bytes.
int32_t RBTreeSearch(RBTree* t, void* key) {
    if (!t || !key) return -1;
    RBNode* n = Find(t, key, nullptr);
    if (!n) return -1;
    memcpy(key, n->record, t->elementSize);
    return n->instance;
}

int32_t RBTreeSearchUnsecure(RBTree* t, const void* key, void** out) {
    RBNode* n = t && key ? Find(t, key, nullptr) : nullptr;
    if (out) *out = n ? n->record : nullptr;
    return n ? n->instance : -1;
}

int32_t RBTreeSize(const RBTree* t) { return t ? t->count : 0; }

// Undoes one insertion: a record inserted three times answers 2, then 1, then 0 when it goes. The
// key receives the stored bytes first, as the block may be freed.
int32_t RBTreePluckInstance(RBTree* t, void* key) {
    if (!t || !key) return -1;
    RBNode* n = Find(t, key, nullptr);
    if (!n) return -1;
    memcpy(key, n->record, t->elementSize);
    if (--n->references > 0) return n->references;
    Unlink(t, n);
    t->count--;
    return 0;
}

int32_t RBTreeCollapse(RBTree* t, void*** array, int32_t* count) {
    if (array) *array = nullptr;
    if (count) *count = t ? t->count : 0;
    if (!t) return -1;
    if (t->count == 0) {
        RMM_Free(t);
        return 0;
    }
    // Sized by the next instance: after plucks the slots of plucked records stay NULL.
    size_t slots = size_t(t->nextInstance);
    auto* out = static_cast<void**>(RMM_CallocName(slots, sizeof(void*), VX_HERE));
    if (!out) {
        RBTreeDestroy(t);
        return -1;
    }
    // The record blocks change owner here; just the nodes are freed.
    PostOrder(t->root, [&](RBNode* n) {
        out[n->instance] = n->record;
        RMM_Free(n);
    });
    if (count) *count = t->count;
    RMM_Free(t);
    if (array) *array = out;
    else RMM_Free(out);
    return 0;
}

void RBTreeDestroy(RBTree* t) {
    if (!t) return;
    PostOrder(t->root, [&](RBNode* n) {
        if (t->release) t->release(n->record);
        RMM_Free(n->record);
        RMM_Free(n);
    });
    RMM_Free(t);
}

namespace rbtree_check {

// Tests: the red-black invariants; the black height, or -1 when broken.
static int32_t BlackHeight(const RBNode* n, const RBTreeCompare cmp) {
    if (!n) return 1;
    if (n->colour == kRed && (!IsBlack(n->left) || !IsBlack(n->right))) return -1;
    // Equal neighbours pass; a child on the wrong side of its parent or with a wrong parent link
    // fails.
    if (n->left && (n->left->parent != n || cmp(n->record, n->left->record) < 0)) return -1;
    if (n->right && (n->right->parent != n || cmp(n->record, n->right->record) > 0)) return -1;
    int32_t l = BlackHeight(n->left, cmp), r = BlackHeight(n->right, cmp);
    if (l < 0 || r < 0 || l != r) return -1;
    return l + (n->colour == kBlack ? 1 : 0);
}

} // namespace rbtree_check

namespace eel {

// An empty tree passes, since a missing node counts as black height 1.
int32_t RBTreeCheck(const RBTree* t) {
    if (!t) return -1;
    if (t->root && (t->root->colour != kBlack || t->root->parent)) return -1;
    return rbtree_check::BlackHeight(t->root, t->compare) < 0 ? -1 : 0;
}

int32_t RBTreeReferences(RBTree* t, const void* key) {
    RBNode* n = t && key ? Find(t, key, nullptr) : nullptr;
    return n ? n->references : 0;
}

} // namespace eel
