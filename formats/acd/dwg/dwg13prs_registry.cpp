// The object registry: an array sorted by handle shared by the R13/R14 and R2000 readers, each over
// its own state block.
#include "dwg13prs_registry.h"
#include "dwg13prs_state.h"

#include <string.h>

namespace {

// Keeps one record per object handle in a growable array, ordered by handle so that lookups can
// use binary search. Registration inserts a record or counts a repeated handle; lookups then read
// its index and kind, and the take step uses up the repeat counts, so it has to follow the
// registrations. The exported pairs run the same helpers on separate reader states, so neither
// reader sees the other's records.
constexpr int32_t kNoMemory = -6403;   // the driver's out-of-memory result

// The high half goes on top, so comparing keys compares whole handles: high 1, low 0 sorts after
// high 0, low 0xFFFFFFFF.
uint64_t keyOf(Handle h) { return uint64_t(h.high) << 32 | h.low; }

// The first record whose handle is not below the given one. The map lists objects in handle
// order, so a new handle is nearly always past the last record and is placed without a search.
uint32_t lowerBound(const DwgParseContext& c, uint64_t key) {
    uint32_t lo = 0, hi = c.registryCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (keyOf(c.registry[mid].handle) < key) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// The pointer is good only until the next registration, which may move or reallocate the records.
DwgRegistryRecord* find(const Dwg13State& s, Handle handle) {
    const DwgParseContext& c = s.context;
    if (c.registryCount == 0) return nullptr;
    const uint64_t key = keyOf(handle);
    DwgRegistryRecord* last = &c.registry[c.registryCount - 1];
    if (keyOf(last->handle) == key) return last;
    // A key past the last record ends here, so the search below cannot return registryCount and
    // the read at its result stays in bounds.
    if (keyOf(last->handle) < key) return nullptr;
    const uint32_t at = lowerBound(c, key);
    return keyOf(c.registry[at].handle) == key ? &c.registry[at] : nullptr;
}

int32_t registerObject(Dwg13State& s, uint32_t* counter) {
    DwgParseContext& c = s.context;
    const uint64_t key = keyOf(c.objectHandle);
    uint32_t at = c.registryCount;
    if (at > 0 && keyOf(c.registry[at - 1].handle) >= key) {
        at = lowerBound(c, key);
        if (keyOf(c.registry[at].handle) == key) {
            // The record keeps the index and kind of the first meeting.
            ++c.registry[at].occurrences;
            return 0;
        }
    }
    if (c.registryCount == c.registryCapacity) {
        const uint32_t grown = c.registryCapacity ? c.registryCapacity * 2 : 1024;
        // Doubling 0x80000000 wraps to 0, which this test turns into the memory error.
        if (grown <= c.registryCapacity) return kNoMemory;
        auto* records = static_cast<DwgRegistryRecord*>(acd_ReAlloc(c.registry, grown, sizeof(DwgRegistryRecord)));
        if (!records) return kNoMemory;
        c.registry = records;
        c.registryCapacity = grown;
    }
    // With handles 10, 20, 30 and a new 15, at is 1 and two records move up.
    if (at < c.registryCount)
        memmove(&c.registry[at + 1], &c.registry[at], (c.registryCount - at) * sizeof(DwgRegistryRecord));
    DwgRegistryRecord& r = c.registry[at];
    r.handle = c.objectHandle;
    // Without a counter the index is 0, still distinct from the -1 of a failed lookup.
    r.index = counter ? int32_t(*counter) : 0;
    r.kind = s.entity.kind;
    r.occurrences = 1;
    ++c.registryCount;
    if (counter) ++*counter;
    return -1;
}

int32_t lookupObject(const Dwg13State& s, Handle handle, int32_t* kind) {
    const DwgRegistryRecord* r = handle.high || handle.low ? find(s, handle) : nullptr;
    if (kind) *kind = r ? r->kind : 0;
    return r ? r->index : -1;
}

int32_t takeObjectOnce(Dwg13State& s, int32_t* index) {
    DwgRegistryRecord* r = find(s, s.context.objectHandle);
    int32_t taken = -1, result = 0;
    // A handle registered three times gives 0, 0, then 1 with its index; the count stays at 1 from
    // there.
    if (r && r->occurrences <= 1) taken = r->index, result = 1;
    else if (r) --r->occurrences;
    if (index) *index = taken;
    return result;
}

void freeRegistry(Dwg13State& s) {
    acd_Free(s.context.registry);
    s.context.registry = nullptr;
    // Count and capacity must drop with the pointer, so that the next registration allocates
    // afresh.
    s.context.registryCount = s.context.registryCapacity = 0;
}

} // namespace

int32_t dwg13_RegisterObject(uint32_t* counter) { return registerObject(Dwg13(), counter); }
int32_t dwg15_RegisterObject(uint32_t* counter) { return registerObject(Dwg15(), counter); }
int32_t dwg13_LookupObject(Handle handle, int32_t* kind) { return lookupObject(Dwg13(), handle, kind); }
int32_t dwg15_LookupObject(Handle handle, int32_t* kind) { return lookupObject(Dwg15(), handle, kind); }
int32_t dwg13_LookupObjectIndex(Handle handle) { return lookupObject(Dwg13(), handle, nullptr); }
int32_t dwg15_LookupObjectIndex(Handle handle) { return lookupObject(Dwg15(), handle, nullptr); }
int32_t dwg13_TakeObjectOnce(int32_t* index) { return takeObjectOnce(Dwg13(), index); }
int32_t dwg15_TakeObjectOnce(int32_t* index) { return takeObjectOnce(Dwg15(), index); }
void dwg13_FreeRegistry(void) { freeRegistry(Dwg13()); }
void dwg15_FreeRegistry(void) { freeRegistry(Dwg15()); }
