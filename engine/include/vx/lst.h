// Counted arrays: a memory-manager block of fixed-size items with a 16-bit capacity and a
// 16-bit count in the 4 bytes before the first item. The owner keeps a pointer to the
// first item; NULL is empty. Every call passes the item size.
//
// Ownership: the array is a memory-manager block owned by whoever keeps the pointer;
// LST_Copy returns a new array the caller frees with LST_DeleteItems.
#pragma once

#include "vx/types.h"

VX_BEGIN_DECLS

VX_EXPORT int32_t LST_InsertItems(void** array, int32_t itemSize, int32_t index, int32_t count);
VX_EXPORT int32_t LST_DeleteItems(void** array, int32_t itemSize, int32_t index, int32_t count);
VX_EXPORT void* LST_Copy(const void* array, int32_t itemSize);
VX_END_DECLS

// Items held and room for them; 0 for NULL.
static inline int32_t LST_Count(const void* array) {
    return array ? ((const uint16_t*)array)[-1] : 0;
}
static inline int32_t LST_Capacity(const void* array) {
    return array ? ((const uint16_t*)array)[-2] : 0;
}
