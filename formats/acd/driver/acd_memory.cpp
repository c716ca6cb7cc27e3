// Every block of the driver goes through here, so that a test can make any one of them fail.
#include "acd_driver.h"
#include "vx/rmm.h"

namespace {

struct MemoryState {
    int32_t failAt;   // allocations left before the failing one; 0 none
    int32_t made;
};
MemoryState g_memory;

bool refuse() {
    ++g_memory.made;
    if (g_memory.failAt > 0 && --g_memory.failAt == 0) return true;
    return false;
}

} // namespace

extern "C" {

void* acd_Alloc(size_t count, size_t size) {
    if (refuse()) return nullptr;
    return RMM_AllocName(count, size, __FILE__, __LINE__);
}

void* acd_Calloc(size_t count, size_t size) {
    if (refuse()) return nullptr;
    return RMM_CallocName(count, size, __FILE__, __LINE__);
}

void* acd_ReAlloc(void* block, size_t count, size_t size) {
    if (refuse()) return nullptr;
    return RMM_ReAllocName(block, count, size, __FILE__, __LINE__);
}

void acd_Free(void* block) {
    if (block) RMM_Free(block);
}

void acd_FailAllocationForTests(int32_t n) {
    g_memory.failAt = n < 0 ? 0 : n;
    g_memory.made = 0;
}

int32_t acd_AllocationsForTests(void) { return g_memory.made; }

} // extern "C"
