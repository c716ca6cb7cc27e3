// Keyed lists: records of one size in nodes of ascending 16-bit keys, reference-counted.
#pragma once

#include <cstdint>

namespace etx {

using KeyedDestructor = void (*)(void* record, int32_t flag);

struct EtxKeyedNode;
struct EtxKeyedList {
    int16_t refCount;
    KeyedDestructor destructor;
    EtxKeyedNode* first;
    int32_t recordSize;  // rounded up to a multiple of 4
    int32_t givenSize;   // what a caller's record holds: only that much is copied from it
};

EtxKeyedList* etxlist_Create(int32_t recordSize, KeyedDestructor destructor);
void etxlist_Release(EtxKeyedList* list);
int32_t etxlist_ForEach(EtxKeyedList* list, int32_t (*routine)(void* record, void* arg), void* arg);
void* etxlist_Append(EtxKeyedList* list, int16_t* key, const void* record);
void* etxlist_Set(EtxKeyedList* list, int16_t key, const void* record);
void* etxlist_Get(EtxKeyedList* list, int16_t key);
void* etxlist_Find(EtxKeyedList* list, int32_t key, int32_t (*predicate)(const void* record, int32_t key));

}  // namespace etx
