// Interim memory manager over the process heap; replaced by the boundary-tag manager.
#include "vx/rmm.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {
// Sits directly in front of each block the caller sees. The 16-byte alignment also rounds the size
// of the struct to a multiple of 16, so the pointer just past it is as well aligned as the one
// malloc returned.
struct alignas(16) Head {
    size_t size;
    size_t marker;
};
} // namespace

void* RMM_AllocName(size_t count, size_t size, const char*, int) {
    size_t n = count * size;
    Head* h = static_cast<Head*>(malloc(sizeof(Head) + n));
    if (!h) return nullptr;
    h->size = n;
    h->marker = ~size_t(0);
    return h + 1;
}
void* RMM_CallocName(size_t count, size_t size, const char* f, int l) {
    void* p = RMM_AllocName(count, size, f, l);
    if (p) memset(p, 0, count * size);
    return p;
}
// Takes a new block, copies the smaller of the old and new sizes, then frees the old one. When the
// allocation fails the old block is untouched and still belongs to the caller.
void* RMM_ReAllocName(void* block, size_t count, size_t size, const char* f, int l) {
    void* p = RMM_AllocName(count, size, f, l);
    if (p && block) {
        size_t old = RMM_Size(block);
        memcpy(p, block, old < count * size ? old : count * size);
        RMM_Free(block);
    }
    return p;
}
int32_t RMM_Free(void* block) {
    // Steps back over the header to the address malloc gave out, so the pointer must come from the
    // allocators above.
    if (block) free(static_cast<Head*>(block) - 1);
    return 0;
}
int32_t RMM_ShareFree(void* block) { return RMM_Free(block); }
void* RMM_ShareAlloc(size_t count, size_t size) { return RMM_AllocName(count, size, __FILE__, __LINE__); }
void* RMM_ShareCalloc(size_t count, size_t size) { return RMM_CallocName(count, size, __FILE__, __LINE__); }
void* RMM_ChownName(void* block, const char*, int) { return block; }
size_t RMM_Size(const void* block) { return block ? (static_cast<const Head*>(block) - 1)->size : 0; }
int32_t RMM_IsPtrValid(const void*) { return 0; }
void RMM_SetAllocLimit(int32_t, int32_t) {}
int32_t RMM_IsAllocLimit(void) { return 0; }
int32_t RMM_AvailVirtual(void) { return 0x7fffffff; }
int32_t RMM_AvailRAM(void) { return 0x7fffffff; }
void RMM_GetRMMStatistics(int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t* e) {
    for (int32_t* p : {a, b, c, d, e})
        if (p) *p = 0;
}
int32_t RMM_HeapWalk(void) { return 0; }
int32_t RMM_HeapTest(void) { return 0; }
