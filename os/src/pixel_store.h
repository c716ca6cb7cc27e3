#pragma once
// Pixel buffers of page size and up live on whole 2 MB pages: a fresh page bitmap then costs
// its first write two faults instead of a thousand, which was most of the time whitening it.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace os::bitmap::detail {

constexpr size_t kLargePage = size_t(2) << 20;

// A buffer's mapping: its size rounded up to whole large pages (0 when too large to round).
inline size_t LargeMapping(size_t bytes) {
    return bytes > SIZE_MAX - 2 * kLargePage ? 0 : (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

template <class T>
struct PageAllocator {
    using value_type = T;
    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        const size_t bytes = n * sizeof(T);
        if (bytes < kLargePage) return std::allocator<T>().allocate(n);
        const size_t length = LargeMapping(bytes);
        if (!length) throw std::bad_alloc();
        // Mapped a large page longer than needed, then cut to a large page's boundary: the
        // kernel places a large page only on one.
        void* raw = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const uintptr_t from = uintptr_t(raw), at = (from + kLargePage - 1) & ~(kLargePage - 1);
        const uintptr_t end = from + length + kLargePage;
        if (at > from) munmap(raw, at - from);
        if (end > at + length) munmap(reinterpret_cast<void*>(at + length), end - (at + length));
        // Only advice: without large pages the buffer is ordinary pages, as before.
        madvise(reinterpret_cast<void*>(at), length, MADV_HUGEPAGE);
        return reinterpret_cast<T*>(at);
    }
    // An element made without a value (resize) keeps what the memory holds: see
    // AssignZeros. Every other way of making one (assign, insert, a value given) sets it.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    void deallocate(T* p, size_t n) noexcept {
        const size_t bytes = n * sizeof(T);
        if (bytes < kLargePage) std::allocator<T>().deallocate(p, n);
        else munmap(p, LargeMapping(bytes));
    }
    template <class U>
    bool operator==(const PageAllocator<U>&) const noexcept { return true; }
};

using PixelBytes = std::vector<uint8_t, PageAllocator<uint8_t>>;

// n bytes each `value`, or copied from `from`. The vector's own assign builds a buffer it must
// grow through this allocator's construct, a byte at a time: whitening a page bitmap of 3.7 MB
// took a millisecond, most of an empty page. Made without a value, then set in one pass.
inline void AssignFilled(PixelBytes& v, size_t n, uint8_t value) {
    v.clear();
    v.resize(n);
    if (n) std::memset(v.data(), value, n);
}
inline void AssignCopied(PixelBytes& v, const uint8_t* from, size_t n) {
    v.clear();
    v.resize(n);
    if (n) std::memcpy(v.data(), from, n);
}

// n zero bytes. A buffer holding nothing yet that takes a large page and up is a fresh
// mapping, zero already: left unwritten, its pages come when drawing first writes them
// (a window's surface was written twice, zeros then its background).
inline void AssignZeros(PixelBytes& v, size_t n) {
    if (v.capacity() == 0 && n >= kLargePage) v.resize(n);
    else AssignFilled(v, n, 0);
}

} // namespace os::bitmap::detail
