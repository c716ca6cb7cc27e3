// Style lists.
#include "vx/style.h"

#include <cstring>

#include "vx/lst.h"
#include "vx/rmm.h"

namespace {

// Element size given to both LST_InsertItems and LST_DeleteItems, which must agree on it.
constexpr int32_t kItem = (int32_t)sizeof(STYLE_Item);

// XOR of the data read as little-endian 32-bit words; a tail of one to three bytes fills the low
// end of a last word. Bytes 01 02 03 04 05 give 0x04030201 ^ 0x05 = 0x04030204. Both build paths
// must give the same sum.
uint32_t Checksum(int32_t length, const void* data) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t sum = 0;
    int32_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Little-endian words taken whole, four lanes at a time: every style lookup sums its record.
    uint32_t lanes[4] = {};
    for (; i + 16 <= length; i += 16)
        for (int k = 0; k < 4; ++k) {
            // memcpy because the record may start at an unaligned address.
            uint32_t w;
            memcpy(&w, p + i + 4 * k, 4);
            lanes[k] ^= w;
        }
    // XOR does not depend on order, so folding the lanes equals summing word by word.
    sum = lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3];
#endif
    for (; i + 4 <= length; i += 4)
        sum ^= (uint32_t)p[i] | (uint32_t)p[i + 1] << 8 | (uint32_t)p[i + 2] << 16 | (uint32_t)p[i + 3] << 24;
    for (int shift = 0; i < length; ++i, shift += 8) sum ^= (uint32_t)p[i] << shift;
    return sum;
}

// Style numbers start at 1. The pointer leads into the item array, so don't keep it across an
// insertion, which may move the array.
STYLE_Item* ItemOf(STYLE_List* list, int32_t number) {
    if (!list || number < 1 || number > LST_Count(list->items)) return nullptr;
    return &list->items[number - 1];
}

// Length and checksum reject cheaply; memcmp decides, since swapping two words leaves the XOR
// unchanged.
bool Equal(const STYLE_Item& item, int32_t length, uint32_t sum, const void* data) {
    return item.length == (uint32_t)length && item.checksum == sum && memcmp(item.data, data, (size_t)length) == 0;
}

} // namespace

STYLE_List* STYLE_Create(void) {
    return static_cast<STYLE_List*>(RMM_Calloc(1, sizeof(STYLE_List)));
}

void STYLE_Destroy(STYLE_List* list) {
    if (!list) return;
    // The data blocks go first, while the array that holds their pointers still exists.
    for (int32_t i = 0, n = LST_Count(list->items); i < n; ++i) RMM_Free(list->items[i].data);
    void* items = list->items;
    LST_DeleteItems(&items, kItem, 0, LST_Count(items));
    RMM_Free(list);
}

// Doesn't look for an equal style. Returns the new number, or 0 on failure; the list owns a
// private copy with a reference count of 1.
int32_t STYLE_Append(STYLE_List* list, int32_t length, const void* data) {
    if (!list || !data || length <= 0) return 0;
    void* copy = RMM_Alloc((size_t)length, 1);
    if (!copy) return 0;
    memcpy(copy, data, (size_t)length);
    void* items = list->items;
    int32_t index = LST_Count(items);
    if (LST_InsertItems(&items, kItem, index, 1) != 0) {
        RMM_Free(copy);
        return 0;
    }
    // The insertion may have moved the array, so the pointer is stored before it is indexed.
    list->items = static_cast<STYLE_Item*>(items);
    list->items[index] = STYLE_Item{Checksum(length, data), (uint32_t)length, copy, 1};
    list->lastHit = index;
    return index + 1;
}

int32_t STYLE_QueryStyleNo(STYLE_List* list, int32_t length, const void* data) {
    if (!list || !data || length <= 0) return 0;
    int32_t n = LST_Count(list->items);
    if (n == 0) return 0;
    uint32_t sum = Checksum(length, data);
    // Equal styles made by STYLE_Append answer with the lowest number.
    for (int32_t i = 0; i < n; ++i)
        if (Equal(list->items[i], length, sum, data)) {
            list->lastHit = i;
            return i + 1;
        }
    return 0;
}

// A found style gains a reference instead of a second entry. Bad arguments give 0 from the lookup
// and again from the append.
int32_t STYLE_AppendUnique(STYLE_List* list, int32_t length, const void* data) {
    if (int32_t number = STYLE_QueryStyleNo(list, length, data)) {
        ++list->items[number - 1].refCount;
        return number;
    }
    return STYLE_Append(list, length, data);
}

int32_t STYLE_QueryData(STYLE_List* list, int32_t number, int32_t* length, void** data) {
    // Number 0 clears the outputs although it answers -1; other bad numbers leave them untouched.
    if (number == 0) {
        if (length) *length = 0;
        if (data) *data = nullptr;
        return -1;
    }
    STYLE_Item* item = ItemOf(list, number);
    if (!item) return -1;
    if (length) *length = (int32_t)item->length;
    // Hands out the list's own block, not a copy.
    if (data) *data = item->data;
    list->lastHit = number - 1;
    return 0;
}

// Keeps the number and the reference count. Success answers number - 1, so replacing style 1 gives
// 0.
int32_t STYLE_Replace(STYLE_List* list, int32_t length, const void* data, int32_t number) {
    STYLE_Item* item = ItemOf(list, number);
    if (!item || !data || length <= 0) return -1;
    void* bytes = item->data;
    if ((uint32_t)length != item->length) {
        // The new block is obtained before the old one is freed, so a failed allocation leaves the
        // style whole.
        bytes = RMM_Alloc((size_t)length, 1);
        if (!bytes) return -1;
        RMM_Free(item->data);
    }
    memmove(bytes, data, (size_t)length);
    item->data = bytes;
    item->length = (uint32_t)length;
    item->checksum = Checksum(length, bytes);
    return number - 1;
}

int32_t STYLE_IncrementRefCount(STYLE_List* list, int32_t number) {
    STYLE_Item* item = ItemOf(list, number);
    if (!item) return -1;
    ++item->refCount;
    return 0;
}

// A count that reaches 0 leaves the style in place, so later numbers don't shift; a further
// decrement gives -1.
int32_t STYLE_DecrementRefCount(STYLE_List* list, int32_t number) {
    STYLE_Item* item = ItemOf(list, number);
    if (!item || item->refCount <= 0) return -1;
    --item->refCount;
    return 0;
}

int32_t STYLE_GetRefCount(STYLE_List* list, int32_t number) {
    STYLE_Item* item = ItemOf(list, number);
    return item ? item->refCount : -1;
}

int32_t STYLE_QueryTotalStyleCount(const STYLE_List* list) { return list ? LST_Count(list->items) : 0; }

int32_t STYLE_Enumerate(STYLE_List* list, const STYLE_Filter* filter, STYLE_EnumProc proc, VXLPARAM user) {
    if (!list || !proc || LST_Count(list->items) == 0) return -1;
    // The count is read again on each round, so styles appended by proc are visited too.
    for (int32_t i = 0; i < LST_Count(list->items); ++i) {
        const STYLE_Item& item = list->items[i];
        if (filter && (filter->flags & 1) && item.length != (uint32_t)filter->length) continue;
        proc((int32_t)item.length, item.data, user);
    }
    return 0;
}

// Appends without merging duplicates, and counts start again at 1. A failure midway keeps the
// styles already copied.
int32_t STYLE_Copy(STYLE_List* destination, STYLE_List* source) {
    if (!destination || !source) return -1;
    for (int32_t i = 0, n = LST_Count(source->items); i < n; ++i) {
        const STYLE_Item& item = source->items[i];
        if (STYLE_Append(destination, (int32_t)item.length, item.data) == 0) return -1;
    }
    return 0;
}
