// Memory manager: every engine block comes from here.
//
// Ownership: every block belongs to the caller until RMM_Free; RMM_ReAlloc may move it.
// Shared blocks (RMM_ShareAlloc) are freed the same way.
#pragma once

#include "vx/types.h"

VX_BEGIN_DECLS

VX_EXPORT void* RMM_AllocName(size_t count, size_t size, const char* file, int line);
VX_EXPORT void* RMM_CallocName(size_t count, size_t size, const char* file, int line);
VX_EXPORT void* RMM_ReAllocName(void* block, size_t count, size_t size, const char* file, int line);
VX_EXPORT int32_t RMM_Free(void* block);
VX_EXPORT int32_t RMM_ShareFree(void* block);
VX_EXPORT void* RMM_ShareAlloc(size_t count, size_t size);
VX_EXPORT void* RMM_ShareCalloc(size_t count, size_t size);
VX_EXPORT void* RMM_ChownName(void* block, const char* file, int line);
VX_EXPORT size_t RMM_Size(const void* block);
VX_EXPORT int32_t RMM_IsPtrValid(const void* block);
VX_EXPORT void RMM_SetAllocLimit(int32_t megabytes, int32_t percentage);
VX_EXPORT int32_t RMM_IsAllocLimit(void);
VX_EXPORT int32_t RMM_AvailVirtual(void);
VX_EXPORT int32_t RMM_AvailRAM(void);
VX_EXPORT void RMM_GetRMMStatistics(int32_t* inUse, int32_t* allocations, int32_t* peak,
                                    int32_t* reserved1, int32_t* reserved2);
VX_EXPORT int32_t RMM_HeapWalk(void);
VX_EXPORT int32_t RMM_HeapTest(void);
// Requests refused since the start (a shortage or the test hook below): a reader compares it
// around a read to learn that an allocation beneath it failed.
VX_EXPORT uint32_t RMM_GetFailureCount(void);
// Test hook: the n-th allocation or growth from now (1 = the next) answers NULL, as a shortage
// would; 0 disarms. Answers how many were asked for since the last call.
VX_EXPORT int32_t RMM_FailAllocation(int32_t n);

VX_END_DECLS

#define RMM_Alloc(count, size) RMM_AllocName((count), (size), __FILE__, __LINE__)
#define RMM_Calloc(count, size) RMM_CallocName((count), (size), __FILE__, __LINE__)
#define RMM_ReAlloc(block, count, size) RMM_ReAllocName((block), (count), (size), __FILE__, __LINE__)
#define RMM_Chown(block) RMM_ChownName((block), __FILE__, __LINE__)
