// The draw-order table the DWG readers fill from SORTENTSTABLE objects: pairs of a sort handle
// and the entity handle it stands for, sorted by one column and searched by halving.
#include "acd_driver.h"

#include <string.h>

namespace {

const Handle& keyOf(const DrawOrderEntry& e, int32_t column) { return column == 1 ? e.sortHandle : e.entityHandle; }

// Both columns must be filled to the same length before the table is usable. With 3 sort handles
// and 2 entity handles the result is 0, so counting, fetching, sorting and finding all see an
// empty table.
uint32_t complete(const DrawOrderTable* t) {
    return t && t->sortFilled == t->entityFilled ? t->sortFilled : 0;
}

} // namespace

extern "C" {

DrawOrderTable* sortents_New(uint32_t n) {
    auto* t = static_cast<DrawOrderTable*>(acd_Calloc(1, sizeof(DrawOrderTable)));
    if (!t) return nullptr;
    // For n = 0 one entry is still allocated, but capacity stays 0 and additions are refused.
    t->entries = static_cast<DrawOrderEntry*>(acd_Calloc(n ? n : 1, sizeof(DrawOrderEntry)));
    if (!t->entries) {
        acd_Free(t);
        return nullptr;
    }
    t->capacity = n;
    return t;
}

// Takes over the table it is given: on failure it is freed, so the caller must go on with the
// returned pointer only.
DrawOrderTable* sortents_Grow(DrawOrderTable* t, uint32_t n) {
    if (!t) return sortents_New(n);
    if (n == 0) return t;
    const uint64_t want = uint64_t(t->capacity) + n;
    if (want > 0xFFFFFFFFu / sizeof(DrawOrderEntry)) {
        sortents_Free(t);
        return nullptr;
    }
    auto* grown = static_cast<DrawOrderEntry*>(acd_ReAlloc(t->entries, size_t(want), sizeof(DrawOrderEntry)));
    if (!grown) {
        sortents_Free(t);
        return nullptr;
    }
    memset(grown + t->capacity, 0, size_t(n) * sizeof(DrawOrderEntry));
    t->entries = grown;
    t->capacity = uint32_t(want);
    return t;
}

int32_t sortents_Free(DrawOrderTable* t) {
    if (t) {
        acd_Free(t->entries);
        acd_Free(t);
    }
    return 0;
}

// Each column has its own fill count, so the nth sort handle pairs with the nth entity handle in
// whatever order the calls alternate. Other column numbers store nothing and return 0.
int32_t sortents_Add(DrawOrderTable* t, Handle handle, int32_t column) {
    if (!t) return -1;
    // A handle past the capacity has no entry to go in: it is not taken.
    if (column == 1) {
        if (t->sortFilled >= t->capacity) return -1;
        t->entries[t->sortFilled++].sortHandle = handle;
    } else if (column == 2) {
        if (t->entityFilled >= t->capacity) return -1;
        t->entries[t->entityFilled++].entityHandle = handle;
    }
    return 0;
}

uint32_t sortents_Count(const DrawOrderTable* t) { return complete(t); }

DrawOrderEntry* sortents_GetEntry(DrawOrderTable* t, uint32_t index) {
    return index < complete(t) ? &t->entries[index] : nullptr;
}

int32_t sortents_Sort(DrawOrderTable* t, int32_t column) {
    const uint32_t n = complete(t);
    if (n < 2 || (column != 1 && column != 2)) return 0;
    // Shell sort with gaps 1, 4, 13 and so on. For n = 10, h climbs to 13 and the passes run with
    // gaps 4 and 1. Entries with equal handles may change their order.
    uint32_t h = 1;
    while (h <= n) h = 3 * h + 1;
    DrawOrderEntry* e = t->entries;
    do {
        h /= 3;
        for (uint32_t i = h; i < n; ++i) {
            const DrawOrderEntry v = e[i];
            uint32_t j = i;
            while (j >= h && acd_CompareHandles(keyOf(e[j - h], column), keyOf(v, column)) > 0) {
                e[j] = e[j - h];
                j -= h;
            }
            e[j] = v;
        }
    } while (h > 1);
    return 0;
}

// The table must already be sorted by this same column, or the halving can miss a handle that is
// present. Among equal handles the index of whichever is hit first comes back.
int32_t sortents_Find(const DrawOrderTable* t, Handle handle, int32_t column) {
    const uint32_t n = complete(t);
    if (n == 0 || (column != 1 && column != 2)) return -1;
    int64_t lo = 0, hi = int64_t(n) - 1;
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        const int32_t c = acd_CompareHandles(handle, keyOf(t->entries[mid], column));
        if (c == 0) return int32_t(mid);
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return -1;
}

} // extern "C"
