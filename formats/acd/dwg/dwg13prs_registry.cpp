// The object registry: a tree of handles shared by the R13/R14 and R2000 readers, each over
// its own state block.
#include "dwg13prs_registry.h"
#include "dwg13prs_state.h"
#include "vx/rbtree.h"

namespace {

constexpr int32_t kNoMemory = -6403;   // the driver's out-of-memory result

int compareRecords(const void* stored, const void* key) {
    return acd_CompareHandles(static_cast<const DwgRegistryRecord*>(stored)->handle,
                              static_cast<const DwgRegistryRecord*>(key)->handle);
}

DwgRegistryRecord* find(const Dwg13State& s, Handle handle) {
    if (!s.context.registry) return nullptr;
    DwgRegistryRecord key{};
    key.handle = handle;
    void* found = nullptr;
    RBTreeSearchUnsecure(s.context.registry, &key, &found);
    return static_cast<DwgRegistryRecord*>(found);
}

int32_t registerObject(Dwg13State& s, uint32_t* counter) {
    DwgParseContext& c = s.context;
    if (DwgRegistryRecord* known = find(s, c.objectHandle)) {
        ++known->occurrences;
        return 0;
    }
    if (!c.registry) c.registry = RBTreeInit(compareRecords, sizeof(DwgRegistryRecord), nullptr);
    if (!c.registry) return kNoMemory;
    DwgRegistryRecord r{};
    r.handle = c.objectHandle;
    r.index = counter ? int32_t(*counter) : 0;
    r.kind = s.entity.kind;
    r.occurrences = 1;
    if (RBTreeInsert(c.registry, &r) < 0) return kNoMemory;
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
    if (r && r->occurrences <= 1) taken = r->index, result = 1;
    else if (r) --r->occurrences;
    if (index) *index = taken;
    return result;
}

void freeRegistry(Dwg13State& s) {
    RBTreeDestroy(s.context.registry);
    s.context.registry = nullptr;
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
