// Handles and the containers the readers keep them in: lists that double, maps of chunks
// whose entries never move, and arrays grown one entry at a time.
#include "acd_driver.h"

#include <string.h>

namespace {

// Treats a handle's two 32-bit words as one unsigned 64-bit number and keeps handles in three
// containers. The list doubles its capacity, the map chains chunks, and the array is reallocated
// on each addition. Searches are linear and compare both words. Growth can fail, and the adding
// calls then return 0 with the earlier entries still in place.
uint64_t value(Handle h) { return (uint64_t(h.high) << 32) | h.low; }
Handle make(uint64_t v) { return Handle{uint32_t(v >> 32), uint32_t(v)}; }

// The entries are a block apart from the chunk's header, so acd_HandleMapTrim can shrink them
// without moving the header that the chain links to. Zeroed memory makes the chunk empty and the
// last in its chain.
HandleMapChunk* newChunk(uint32_t capacity) {
    auto* c = static_cast<HandleMapChunk*>(acd_Calloc(1, sizeof(HandleMapChunk)));
    if (!c) return nullptr;
    c->entries = static_cast<HandleMapEntry*>(acd_Calloc(capacity, sizeof(HandleMapEntry)));
    if (!c->entries) {
        acd_Free(c);
        return nullptr;
    }
    c->capacity = capacity;
    return c;
}

} // namespace

extern "C" {

// The high word decides and the low word only breaks a tie, so {1, 0} is greater than {0,
// 0xFFFFFFFF}.
int32_t acd_CompareHandles(Handle a, Handle b) {
    if (a.high != b.high) return a.high > b.high ? 1 : -1;
    if (a.low != b.low) return a.low > b.low ? 1 : -1;
    return 0;
}

// A carry passes into the high word: {0, 0xFFFFFFFF} plus {0, 1} gives {1, 0}. Sums beyond 64 bits
// wrap.
void acd_AddHandles(Handle a, Handle b, Handle* result) {
    if (result) *result = make(value(a) + value(b));
}

// Borrows from the high word: {1, 0} minus {0, 1} gives {0, 0xFFFFFFFF}. A larger b wraps round.
void acd_SubtractHandles(Handle a, Handle b, Handle* result) {
    if (result) *result = make(value(a) - value(b));
}

// Gives 0 for equal and -1 for different, so the result must not be used as a truth value.
int32_t acd_HandlesEqual(Handle a, Handle b) { return a.high == b.high && a.low == b.low ? 0 : -1; }

HandleList* acd_NewHandleList(const Handle* first) {
    auto* l = static_cast<HandleList*>(acd_Calloc(1, sizeof(HandleList)));
    if (!l || !first) return l;
    l->items = static_cast<Handle*>(acd_Alloc(1, sizeof(Handle)));
    if (!l->items) {
        acd_Free(l);
        return nullptr;
    }
    l->items[0] = *first;
    l->count = l->capacity = 1;
    return l;
}

// 1, or 0 when the list could not grow (the list is left as it was).
int32_t acd_AppendHandle(HandleList* list, Handle handle) {
    if (!list) return 0;
    if (list->count >= list->capacity) {
        const uint32_t capacity = list->capacity ? list->capacity * 2 : 1;
        // Doubling 0x80000000 wraps to 0, which this test turns into a refusal.
        if (capacity <= list->capacity) return 0;
        auto* items = static_cast<Handle*>(acd_ReAlloc(list->items, capacity, sizeof(Handle)));
        if (!items) return 0;
        list->items = items;
        list->capacity = capacity;
    }
    list->items[list->count++] = handle;
    return 1;
}

int32_t acd_HandleListContains(const HandleList* list, Handle handle) {
    if (!list) return 0;
    for (uint32_t i = 0; i < list->count; ++i)
        if (list->items[i].high == handle.high && list->items[i].low == handle.low) return 1;
    return 0;
}

void acd_GetHandleAt(const HandleList* list, uint32_t index, Handle* out) {
    if (!out) return;
    if (!list || index >= list->count) {
        out->high = 0;
        return;
    }
    *out = list->items[index];
}

void acd_RemoveHandleAt(HandleList* list, uint32_t index) {
    if (!list || index >= list->count) return;
    // Moving the tail down keeps the order, and later indexes drop by one; for the last entry zero
    // bytes move.
    memmove(list->items + index, list->items + index + 1, (list->count - index - 1) * sizeof(Handle));
    --list->count;
}

void acd_FreeHandleList(HandleList* list) {
    if (!list) return;
    acd_Free(list->items);
    acd_Free(list);
}

HandleMap* acd_NewHandleMap(void) {
    auto* m = static_cast<HandleMap*>(acd_Calloc(1, sizeof(HandleMap)));
    if (!m) return nullptr;
    m->first = newChunk(ACD_HANDLE_CHUNK);
    if (!m->first) {
        acd_Free(m);
        return nullptr;
    }
    return m;
}

// 1, or 0 without a map or when no chunk could be added.
int32_t acd_HandleMapAdd(HandleMap* map, Handle handle, uint32_t value) {
    if (!map || !map->first) return 0;
    HandleMapChunk* last = map->first;
    while (last->next) last = last->next;
    // A full chunk gets a successor instead of growing, so pointers from acd_HandleMapAt survive
    // an addition.
    if (last->used >= last->capacity) {
        HandleMapChunk* c = newChunk(ACD_HANDLE_CHUNK);
        if (!c) return 0;
        last->next = c;
        last = c;
    }
    last->entries[last->used].handle = handle;
    last->entries[last->used].value = value;
    ++last->used;
    ++map->count;
    return 1;
}

uint32_t acd_HandleMapCount(const HandleMap* map) { return map ? map->count : 0; }

HandleMapEntry* acd_HandleMapAt(HandleMap* map, uint32_t index) {
    if (!map || index >= map->count) return nullptr;
    for (HandleMapChunk* c = map->first; c; c = c->next) {
        if (index < c->used) return &c->entries[index];
        // Subtracts the used count because a trimmed chunk can be short. With a full first chunk
        // of 5333, index 6000 is entry 667 of the second.
        index -= c->used;
    }
    return nullptr;
}

// The first match wins, as adding does not look for duplicates. A result of 0 means either a
// missing handle or a stored 0.
uint32_t acd_HandleMapLookup(const HandleMap* map, Handle handle) {
    if (!map) return 0;
    for (const HandleMapChunk* c = map->first; c; c = c->next)
        for (uint32_t i = 0; i < c->used; ++i)
            if (c->entries[i].handle.high == handle.high && c->entries[i].handle.low == handle.low)
                return c->entries[i].value;
    return 0;
}

int32_t acd_HandleMapTrim(HandleMap* map) {
    if (!map || !map->first) return 0;
    HandleMapChunk* last = map->first;
    while (last->next) last = last->next;
    if (last->used == last->capacity || last->used == 0) return 0;
    // A failed shrink keeps the larger block, which holds the same entries.
    if (auto* e = static_cast<HandleMapEntry*>(acd_ReAlloc(last->entries, last->used, sizeof(HandleMapEntry)))) {
        // The shrunk block may lie elsewhere, so pointers into this chunk must be fetched again.
        // Capacity follows used, which sends the next addition to a new chunk.
        last->entries = e;
        last->capacity = last->used;
    }
    return 0;
}

int32_t acd_FreeHandleMap(HandleMap* map) {
    if (!map) return 1;
    for (HandleMapChunk* c = map->first; c;) {
        HandleMapChunk* next = c->next;
        acd_Free(c->entries);
        acd_Free(c);
        c = next;
    }
    acd_Free(map);
    return 1;
}

HandleArray* acd_NewHandleArray(void) { return static_cast<HandleArray*>(acd_Calloc(1, sizeof(HandleArray))); }

// 1, or 0 when the array could not grow.
int32_t acd_AddToHandleArray(HandleArray* array, Handle handle) {
    if (!array) return 0;
    auto* items = static_cast<Handle*>(acd_ReAlloc(array->items, size_t(array->count) + 1, sizeof(Handle)));
    if (!items) return 0;
    array->items = items;
    array->items[array->count++] = handle;
    return 1;
}

// Gives 1 when the handle is absent, and also without an array.
int32_t acd_HandleNotInArray(const HandleArray* array, Handle handle) {
    if (!array) return 1;
    for (uint32_t i = 0; i < array->count; ++i)
        if (acd_CompareHandles(array->items[i], handle) == 0) return 0;
    return 1;
}

void acd_FreeHandleArray(HandleArray** array) {
    if (!array || !*array) return;
    acd_Free((*array)->items);
    acd_Free(*array);
    *array = nullptr;
}

} // extern "C"
