// The heap counter: the sanitizer build through its allocator's hooks, the normal build by
// standing in front of the C library's allocator. Blocks made while counting are remembered
// in a fixed table, so a free of an older block changes nothing.
#include "heap_peak.h"
#include "platform/rmm_internal.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_PEAK_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HEAP_PEAK_SANITIZER 1
#endif

#ifdef HEAP_PEAK_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace {

constexpr size_t kSlots = size_t(1) << 20;
struct Slot {
    uintptr_t block;
    size_t size;
};
Slot g_table[kSlots];
std::atomic_flag g_lock = ATOMIC_FLAG_INIT;
std::atomic<bool> g_on{false};
int64_t g_held = 0, g_peak = 0;
bool g_full = false;
// The memory manager hands small blocks out of arenas it keeps: while counting, each comes
// from the process heap instead, so that arenas filled before do not hide them.
bool g_arenas = false;

size_t Home(uintptr_t p) { return size_t((p >> 4) * 0x9E3779B97F4A7C15ull >> 44) & (kSlots - 1); }

struct Guard {
    Guard() {
        while (g_lock.test_and_set(std::memory_order_acquire)) {}
    }
    ~Guard() { g_lock.clear(std::memory_order_release); }
};

void Made(const void* p, size_t size) {
    if (!p || !g_on.load(std::memory_order_relaxed)) return;
    Guard g;
    size_t i = Home(uintptr_t(p));
    for (size_t n = 0; n < kSlots; ++n, i = (i + 1) & (kSlots - 1)) {
        if (g_table[i].block == 0 || g_table[i].block == 1) {
            g_table[i] = Slot{uintptr_t(p), size};
            g_held += int64_t(size);
            if (g_held > g_peak) g_peak = g_held;
            return;
        }
    }
    g_full = true;
}

void Freed(const void* p) {
    if (!p || !g_on.load(std::memory_order_relaxed)) return;
    Guard g;
    size_t i = Home(uintptr_t(p));
    for (size_t n = 0; n < kSlots && g_table[i].block != 0; ++n, i = (i + 1) & (kSlots - 1)) {
        if (g_table[i].block == uintptr_t(p)) {
            g_held -= int64_t(g_table[i].size);
            g_table[i].block = 1;   // a tombstone keeps the probe chains whole
            return;
        }
    }
}

} // namespace

#ifdef HEAP_PEAK_SANITIZER

extern "C" {
void __sanitizer_malloc_hook(const volatile void* p, size_t size) { Made(const_cast<const void*>(p), size); }
void __sanitizer_free_hook(const volatile void* p) { Freed(const_cast<const void*>(p)); }
}

#else

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    Made(p, p ? malloc_usable_size(p) : 0);
    return p;
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    Made(p, p ? malloc_usable_size(p) : 0);
    return p;
}
void* realloc(void* old, size_t n) {
    Freed(old);
    void* p = __libc_realloc(old, n);
    if (!p && old && n) {
        Made(old, malloc_usable_size(old));   // the old block stays
        return p;
    }
    Made(p, p ? malloc_usable_size(p) : 0);
    return p;
}
void free(void* p) {
    Freed(p);
    __libc_free(p);
}
}

#endif

namespace heaptest {

void Start() {
    g_arenas = vx::rmm::UseArenas(false);
    Guard g;
    for (Slot& s : g_table) s = Slot{0, 0};
    g_held = g_peak = 0;
    g_full = false;
    g_on.store(true);
}

int64_t Stop() {
    g_on.store(false);
    vx::rmm::UseArenas(g_arenas);
    Guard g;
    return g_full ? -1 : g_peak;
}

} // namespace heaptest
