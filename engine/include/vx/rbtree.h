// An ordered set of fixed-size records with counted duplicates and instance numbers in order
// of first insertion; it collapses into an array indexed by instance.
#pragma once

#include "vx/types.h"

typedef struct RBTree RBTree;
// compare(stored, key): positive when the key sorts before the stored record, negative
// after it, 0 equal.
typedef int (*RBTreeCompare)(const void* stored, const void* key);
typedef void (*RBTreeRelease)(void* record);

VX_BEGIN_DECLS

VX_EXPORT RBTree* RBTreeInit(RBTreeCompare compare, uint32_t elementSize, RBTreeRelease release);
VX_EXPORT int32_t RBTreeInsert(RBTree* tree, const void* record);
VX_EXPORT int32_t RBTreeInsertUnsecure(RBTree* tree, const void* record, void*** out);
VX_EXPORT int32_t RBTreeSearch(RBTree* tree, void* key);
VX_EXPORT int32_t RBTreeSearchUnsecure(RBTree* tree, const void* key, void** out);
VX_EXPORT int32_t RBTreeSize(const RBTree* tree);
VX_EXPORT int32_t RBTreePluckInstance(RBTree* tree, void* key);
// The array has one slot per instance given (plucked instances stay NULL); the records
// and the array (RMM_Free) belong to the caller.
VX_EXPORT int32_t RBTreeCollapse(RBTree* tree, void*** array, int32_t* count);
VX_EXPORT void RBTreeDestroy(RBTree* tree);

VX_END_DECLS
