/*
 * Keeps records of one size in a singly linked list sorted by 16-bit key, each record stored
 * inside its node. Setting a key walks to its place and replaces or inserts there, while appending
 * goes to the end and takes the next key, so a lookup by key can stop at the first larger one.
 * Lookups and insertions return pointers into the nodes, which are freed when the last reference
 * is released.
 */
#include "etxarray.h"

#include "vx/rmm.h"

#include <cstddef>
#include <cstring>

namespace etx {

struct EtxKeyedNode {
    EtxKeyedNode* next;
    int16_t key;
    alignas(8) unsigned char record[1];
};

namespace {

EtxKeyedNode* NewNode(const EtxKeyedList* l, int16_t key, const void* record) {
    // The allocation is zeroed, so a null record gives an all-zero one and the rounding bytes are
    // zero too. Only givenSize bytes are copied, because the caller's record may end there.
    auto* n = static_cast<EtxKeyedNode*>(
        RMM_CallocName(1, offsetof(EtxKeyedNode, record) + size_t(l->recordSize), "etxarray.c", __LINE__));
    if (!n) return nullptr;
    n->key = key;
    if (record) std::memcpy(n->record, record, size_t(l->givenSize));
    return n;
}

}  // namespace

EtxKeyedList* etxlist_Create(int32_t recordSize, KeyedDestructor destructor) {
    if (recordSize < 0 || recordSize > 0x7FFFFFF0) return nullptr;
    auto* l = static_cast<EtxKeyedList*>(RMM_CallocName(1, sizeof(EtxKeyedList), "etxarray.c", __LINE__));
    if (!l) return nullptr;
    l->refCount = 1;
    l->destructor = destructor;
    // A size of 10 becomes 13 / 4 * 4 = 12; the upper limit above keeps the + 3 from overflowing.
    l->recordSize = (recordSize + 3) / 4 * 4;
    l->givenSize = recordSize;
    return l;
}

void etxlist_Release(EtxKeyedList* l) {
    if (!l) return;
    if (--l->refCount > 0) return;
    for (EtxKeyedNode* n = l->first; n;) {
        EtxKeyedNode* next = n->next;
        if (l->destructor) l->destructor(n->record, 0);
        RMM_Free(n);
        n = next;
    }
    RMM_Free(l);
}

int32_t etxlist_ForEach(EtxKeyedList* l, int32_t (*routine)(void*, void*), void* arg) {
    if (!l || !routine) return -1;
    for (EtxKeyedNode* n = l->first; n; n = n->next) routine(n->record, arg);
    return 0;
}

void* etxlist_Append(EtxKeyedList* l, int16_t* key, const void* record) {
    if (!l) return nullptr;
    EtxKeyedNode** at = &l->first;
    // An empty list starts at key 1; after a last key of 7 comes 8.
    int16_t last = 0;
    while (*at) {
        last = (*at)->key;
        at = &(*at)->next;
    }
    const int16_t k = int16_t(last + 1);
    EtxKeyedNode* n = NewNode(l, k, record);
    if (!n) return nullptr;
    *at = n;
    if (key) *key = k;
    return n->record;
}

void* etxlist_Set(EtxKeyedList* l, int16_t key, const void* record) {
    if (!l) return nullptr;
    EtxKeyedNode** at = &l->first;
    while (*at && (*at)->key < key) at = &(*at)->next;
    if (*at && (*at)->key == key) {
        // The node stays in place, so pointers already handed out for this key still point at its
        // record.
        if (l->destructor) l->destructor((*at)->record, 0);
        if (record) std::memcpy((*at)->record, record, size_t(l->givenSize));
        return (*at)->record;
    }
    EtxKeyedNode* n = NewNode(l, key, record);
    if (!n) return nullptr;
    n->next = *at;
    *at = n;
    return n->record;
}

void* etxlist_Get(EtxKeyedList* l, int16_t key) {
    if (!l) return nullptr;
    for (EtxKeyedNode* n = l->first; n && n->key <= key; n = n->next)
        if (n->key == key) return n->record;
    return nullptr;
}

void* etxlist_Find(EtxKeyedList* l, int32_t key, int32_t (*predicate)(const void*, int32_t)) {
    if (!l || !predicate) return nullptr;
    // Zero from the predicate means a match, and the lowest matching key wins.
    for (EtxKeyedNode* n = l->first; n; n = n->next)
        if (predicate(n->record, key) == 0) return n->record;
    return nullptr;
}

}  // namespace etx
