// Counted arrays.
#include "vx/lst.h"

#include <cstring>

#include "vx/rmm.h"

namespace {

constexpr int32_t kStep = 16;
constexpr int32_t kMaxItems = 65535;
// The block starts with 4 spare bytes so that the items, behind the two 16-bit words,
// keep the block's 8-byte alignment.
constexpr size_t kFront = 8;

char* BlockOf(void* array) { return static_cast<char*>(array) - kFront; }
uint16_t& CapacityOf(void* array) { return static_cast<uint16_t*>(array)[-2]; }
uint16_t& CountOf(void* array) { return static_cast<uint16_t*>(array)[-1]; }

// A zero-filled array with room for `capacity` items and `count` of them in use.
void* NewArray(int32_t itemSize, int32_t capacity, int32_t count) {
    char* block = static_cast<char*>(RMM_Calloc(kFront + (size_t)capacity * (size_t)itemSize, 1));
    if (!block) return nullptr;
    void* array = block + kFront;
    CapacityOf(array) = (uint16_t)capacity;
    CountOf(array) = (uint16_t)count;
    return array;
}

} // namespace

int32_t LST_InsertItems(void** array, int32_t itemSize, int32_t index, int32_t count) {
    if (!array || count == 0) return 0;
    if (count < 0 || index < 0 || itemSize <= 0) return -1;
    if (!*array) {
        if (count > kMaxItems) return -1;
        void* fresh = NewArray(itemSize, count > kMaxItems - kStep ? kMaxItems : count + kStep, count);
        if (!fresh) return -1;
        *array = fresh;
        return 0;
    }
    void* a = *array;
    int64_t have = CountOf(a);
    int64_t n = count;
    if (index > have) {
        n += index - have;
        index = (int32_t)have;
    }
    if (have + n > kMaxItems) return -1;
    size_t size = (size_t)itemSize;
    char* items = static_cast<char*>(a);
    if (have + n <= CapacityOf(a)) {
        memmove(items + (index + n) * size, items + index * size, (size_t)(have - index) * size);
        CountOf(a) = (uint16_t)(have + n);
        return 0;
    }
    int64_t capacity = have + n + kStep;
    if (capacity > kMaxItems) capacity = kMaxItems;
    void* fresh = NewArray(itemSize, (int32_t)capacity, (int32_t)(have + n));
    if (!fresh) return -1;
    char* to = static_cast<char*>(fresh);
    memcpy(to, items, (size_t)index * size);
    memcpy(to + (index + n) * size, items + index * size, (size_t)(have - index) * size);
    RMM_Free(BlockOf(a));
    *array = fresh;
    return 0;
}

int32_t LST_DeleteItems(void** array, int32_t itemSize, int32_t index, int32_t count) {
    if (!array || !*array || count <= 0 || index < 0 || itemSize <= 0) return 0;
    void* a = *array;
    int32_t have = CountOf(a);
    if (index >= have) return 0;
    if (count > have - index) count = have - index;
    int32_t left = have - count;
    if (left == 0) {
        RMM_Free(BlockOf(a));
        *array = nullptr;
        return 0;
    }
    size_t size = (size_t)itemSize;
    char* items = static_cast<char*>(a);
    memmove(items + index * size, items + (index + count) * size, (size_t)(have - index - count) * size);
    CountOf(a) = (uint16_t)left;
    if (CapacityOf(a) > left + 2 * kStep) {
        // A failed shrink keeps the larger block: the items are deleted all the same.
        if (void* fresh = NewArray(itemSize, left + kStep, left)) {
            memcpy(fresh, items, (size_t)left * size);
            RMM_Free(BlockOf(a));
            *array = fresh;
        }
    }
    return 0;
}

void* LST_Copy(const void* array, int32_t itemSize) {
    if (!array || itemSize <= 0) return nullptr;
    void* a = const_cast<void*>(array);
    void* fresh = NewArray(itemSize, CapacityOf(a), CountOf(a));
    if (fresh) memcpy(fresh, array, (size_t)CountOf(a) * (size_t)itemSize);
    return fresh;
}
