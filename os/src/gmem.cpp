/*
 * Keeps memory blocks in one map, from handle to bytes, size, flags and lock count. Allocating,
 * resizing and freeing change that map; the other calls find their block in it, mostly through
 * Get. The map owns the bytes, so a pointer from GlobalLock or Read holds only until the block is
 * resized or freed or ResetAll runs. A lock does not keep GlobalFree from dropping a block.
 */
#include "os/gmem.h"

#include "os/never_destroyed.h"
#include <cstring>
#include <map>
#include <memory>

namespace os::gmem {
namespace {

// A block larger than this is refused as the platform refuses what it cannot commit.
constexpr size_t kMaxBlock = size_t(1) << 30;

struct Block {
    // Null exactly when size is 0: GlobalLock then returns null and GlobalFlags reports
    // GMEM_DISCARDED.
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    uint32_t flags = 0;
    uint32_t locks = 0;
};

struct GmemState {
    std::map<HGLOBAL, Block> blocks;
    // Far from the other tables' ids so that a handle never names two things.
    HGLOBAL next = 0x47000000u;
};
os::BuiltAtLoad<GmemState> g_gmemStore{};
GmemState& g_gmem = g_gmemStore.value();

Block* Get(HGLOBAL h) {
    auto it = g_gmem.blocks.find(h);
    return it == g_gmem.blocks.end() ? nullptr : &it->second;
}

} // namespace

HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes) {
    if (bytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    Block b;
    b.size = bytes;
    b.flags = flags & (GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT);
    if (bytes) {
        // Always zeroed: a reader that trusts a header past what was written sees zeros, not heap.
        b.bytes.reset(new (std::nothrow) uint8_t[bytes]());
        if (!b.bytes) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
    }
    HGLOBAL h = g_gmem.next++;
    if (g_gmem.next == 0) g_gmem.next = 0x47000000u;
    g_gmem.blocks[h] = std::move(b);
    return h;
}

void* GlobalLock(HGLOBAL block) {
    Block* b = Get(block);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!b->bytes) return nullptr;
    // The count stops at GMEM_LOCKCOUNT, so GlobalFlags can OR it into its result without touching
    // the flag bits.
    if (b->locks < GMEM_LOCKCOUNT) ++b->locks;
    return b->bytes.get();
}

bool GlobalUnlock(HGLOBAL block) {
    Block* b = Get(block);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (b->locks) --b->locks;
    // True while locks remain: after two locks, the first unlock gives true and the second false.
    return b->locks != 0;
}

size_t GlobalSize(HGLOBAL block) {
    const Block* b = Get(block);
    return b ? b->size : 0;
}

uint32_t GlobalFlags(HGLOBAL block) {
    const Block* b = Get(block);
    if (!b) return GMEM_INVALID_HANDLE;
    return (b->flags & (GMEM_MOVEABLE | GMEM_DDESHARE)) | (b->bytes ? 0u : uint32_t(GMEM_DISCARDED)) | b->locks;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, uint32_t flags) {
    Block* b = Get(block);
    if (!b || bytes > kMaxBlock) return 0;
    // Only the moveable flag changes here; the bytes and their size stay.
    if (flags & GMEM_MODIFY) {
        b->flags = (b->flags & ~GMEM_MOVEABLE) | (flags & GMEM_MOVEABLE);
        return block;
    }
    if (!(b->flags & GMEM_MOVEABLE) && b->locks && bytes > b->size) return 0;
    std::unique_ptr<uint8_t[]> nb;
    if (bytes) {
        nb.reset(new (std::nothrow) uint8_t[bytes]());
        if (!nb) return 0;
        // Growing 4 bytes to 10 copies 4 and leaves 6 zeros; shrinking 10 to 4 copies the first 4.
        // A new size of 0 drops the bytes but keeps the handle.
        if (b->bytes) std::memcpy(nb.get(), b->bytes.get(), std::min(bytes, b->size));
    }
    b->bytes = std::move(nb);
    b->size = bytes;
    return block;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    if (!g_gmem.blocks.erase(block)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return block;
    }
    return 0;
}

HGLOBAL GlobalHandle(const void* memory) {
    if (!memory) return 0;
    // Only a block's start address matches, not a pointer inside it.
    for (const auto& kv : g_gmem.blocks)
        if (kv.second.bytes.get() == memory) return kv.first;
    return 0;
}

bool Read(HGLOBAL block, const uint8_t** data, size_t* size) {
    const Block* b = Get(block);
    if (!b) return false;
    if (data) *data = b->bytes.get();
    if (size) *size = b->size;
    return true;
}

HGLOBAL FromBytes(uint32_t flags, const void* data, size_t size) {
    HGLOBAL h = GlobalAlloc(flags, size);
    if (h && size) std::memcpy(Get(h)->bytes.get(), data, size);
    return h;
}

size_t BlockCount() { return g_gmem.blocks.size(); }
void ResetAll() { g_gmem.blocks.clear(); }

} // namespace os::gmem
