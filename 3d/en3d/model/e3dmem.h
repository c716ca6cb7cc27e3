// The 3D library's blocks: every one comes from the core's memory manager, zero-filled unless
// asked otherwise, with the count and size checked for overflow first. Tests fail the n-th allocation to walk every
// failure path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace e3d {

// A zeroed block of count × size bytes, or nullptr (overflow, memory short or a failure set
// by the tests). The module names the block in the memory manager's records.
void* Calloc(size_t count, size_t size, const char* module, int line);
// The same, left as the memory manager gives it: for arrays whose records are each written
// before they are read, where clearing a large block would cost more than filling it.
void* Alloc(size_t count, size_t size, const char* module, int line);
void Free(void* block);
// A zero-terminated copy, or nullptr.
char* CopyString(const char* text, const char* module, int line);

// Tests only: the n-th allocation from now on (1 the next) and every later one fail; 0 none.
void FailAllocationsFrom(int64_t n);
// Tests only: allocations made since the last FailAllocationsFrom.
int64_t AllocationsMade();

}  // namespace e3d

#define E3D_CALLOC(count, size, module) e3d::Calloc((count), (size), (module), __LINE__)
