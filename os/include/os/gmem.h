// Global memory blocks: the moveable, shareable blocks that travel between windows, the
// clipboard and drag-and-drop. A block is a 32-bit handle into a table; its bytes stay at
// one place while it lives, but callers may only touch them between Lock and Unlock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/export.h"
#include "os/os.h"

OS_API_BEGIN

namespace os::gmem {

using HGLOBAL = Handle;

// Allocation flags carry the platform's values.
enum : uint32_t {
    GMEM_FIXED = 0x0000,
    GMEM_MOVEABLE = 0x0002,
    GMEM_ZEROINIT = 0x0040,
    GMEM_MODIFY = 0x0080,
    GMEM_DDESHARE = 0x2000,
    GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,
    GMEM_DISCARDED = 0x4000,   // GlobalFlags: the block has no bytes
    GMEM_LOCKCOUNT = 0x00FF,   // GlobalFlags: the lock count
    GMEM_INVALID_HANDLE = 0x8000,
};

// A block of `bytes` (0 allowed: a block with no bytes), zero-filled with GMEM_ZEROINIT;
// 0 when the size is larger than the layer allows (ERROR_NOT_ENOUGH_MEMORY).
HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes);
// Its bytes, and one more lock; nullptr for an unknown handle or a block with no bytes.
void* GlobalLock(HGLOBAL block);
// One lock less; true while the block stays locked (the platform's answer).
bool GlobalUnlock(HGLOBAL block);
// The size asked for; 0 for an unknown handle.
size_t GlobalSize(HGLOBAL block);
// The allocation flags kept (GMEM_MOVEABLE, GMEM_DDESHARE) with the lock count in the low
// byte; GMEM_INVALID_HANDLE for an unknown handle.
uint32_t GlobalFlags(HGLOBAL block);
// A new size keeps the leading bytes (the new tail zeroed with GMEM_ZEROINIT); a locked
// fixed block cannot move. The handle stays the same; 0 on failure.
HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, uint32_t flags);
// 0 on success, the handle itself on failure (an unknown handle).
HGLOBAL GlobalFree(HGLOBAL block);
// The handle of the block whose bytes start at `memory`; 0 when none does.
HGLOBAL GlobalHandle(const void* memory);

// Copies of a block's bytes without locking it, for readers that must stay within
// GlobalSize: the whole block, or false for an unknown handle.
bool Read(HGLOBAL block, const uint8_t** data, size_t* size);
// A new block holding `size` bytes copied from data (flags as GlobalAlloc).
HGLOBAL FromBytes(uint32_t flags, const void* data, size_t size);

// Blocks alive, for leak checks; tests forget them all.
size_t BlockCount();
void ResetAll();

} // namespace os::gmem
OS_API_END
