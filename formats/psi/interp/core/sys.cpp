// The raw layer: every interpreter block comes from the core's allocator, tagged "sys".
#include "ps.h"

#include <cstring>

#include "vx/rmm.h"

void (*PS_AllocObserver)(size_t count, size_t size) = nullptr;

namespace {
// The core counts elements in 16 bits: from 65,535 bytes up the request is split into
// k-byte elements so that the count stays below 65,535.
void split(size_t n, size_t* count, size_t* size) {
    const size_t total = n + 1;
    if (total - 1 < 65535) {
        *count = total;
        *size = 1;
        return;
    }
    const size_t k = total / 65535 + 1;
    *count = total / k + k;
    *size = k;
}
}  // namespace

void* PS_Malloc(size_t n) {
    if (n > (size_t(1) << 40)) return nullptr;
    size_t count, size;
    split(n, &count, &size);
    if (PS_AllocObserver) PS_AllocObserver(count, size);
    return RMM_AllocName(count, size, "sys", __LINE__);
}

void* PS_MallocOwned(size_t n) {
    void* p = PS_Malloc(n);
    if (p) RMM_ChownName(p, "sys", __LINE__);
    return p;
}

void* PS_Calloc(size_t n) {
    void* p = PS_MallocOwned(n);
    if (p) std::memset(p, 0, n);
    return p;
}

void* PS_Realloc(void* block, size_t n) {
    if (!block) return PS_Malloc(n);
    if (n > (size_t(1) << 40)) return nullptr;
    size_t count, size;
    split(n, &count, &size);
    if (PS_AllocObserver) PS_AllocObserver(count, size);
    return RMM_ReAllocName(block, count, size, "sys", __LINE__);
}

void* PS_ReallocBlock(void* block, size_t n) { return PS_Realloc(block, n); }

void PS_Free(void* block) {
    if (block) RMM_Free(block);
}
