/*
 * Sends each allocation of the module through one routine that checks the size, counts the request
 * and, once a test has set a limit, refuses it before the core's memory manager is asked.
 */
#include "e3dmem.h"

#include <cstring>

#include "vx/rmm.h"

namespace e3d {
namespace {
int64_t g_failFrom = 0;
int64_t g_made = 0;
}  // namespace

namespace {

void* Block(size_t count, size_t size, bool zeroed, const char* module, int line) {
    // An empty request gets one byte, so nullptr means failure and never an empty array.
    if (count == 0 || size == 0) count = 1, size = 1;
    // Dividing first keeps the product from wrapping; exactly 2 GiB still passes.
    if (count > SIZE_MAX / size || count * size > (size_t(1) << 31)) return nullptr;
    ++g_made;
    if (g_failFrom > 0 && g_made >= g_failFrom) return nullptr;
    return zeroed ? RMM_CallocName(count, size, module, line) : RMM_AllocName(count, size, module, line);
}

}  // namespace

void* Calloc(size_t count, size_t size, const char* module, int line) { return Block(count, size, true, module, line); }

void* Alloc(size_t count, size_t size, const char* module, int line) { return Block(count, size, false, module, line); }

void Free(void* block) {
    if (block) RMM_Free(block);
}

char* CopyString(const char* text, const char* module, int line) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    auto* c = static_cast<char*>(Calloc(n + 1, 1, module, line));
    if (c) std::memcpy(c, text, n);
    return c;
}

void FailAllocationsFrom(int64_t n) {
    g_failFrom = n;
    g_made = 0;
}

int64_t AllocationsMade() { return g_made; }

}  // namespace e3d
