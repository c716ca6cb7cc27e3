// The core's common UI layer.
#pragma once

#include "vx/types.h"

// ---- Memory checks, document ids and display titles ---------------------------------------

struct FLR_FileSpec;

// A record of a chain sorted by COM_LinSort.
typedef struct COM_LinRecord {
    char name[83];
    struct COM_LinRecord* next;
    struct COM_LinRecord* prev;
} COM_LinRecord;

VX_BEGIN_DECLS

VX_EXPORT int32_t COM_MemoryCheckKB(uint16_t errorId, uint16_t warnId, int32_t neededKB);
VX_EXPORT int32_t COM_MemoryCheckBytes(uint16_t errorId, uint16_t warnId, int32_t bytes);
VX_EXPORT int32_t COM_GetPhysicalMemoryKB(void);
VX_EXPORT int32_t COM_GetID(struct FLR_FileSpec* spec, char* buffer, int32_t size);
VX_EXPORT void COM_MakeID(const char* fileName, char* title);
VX_EXPORT void COM_LinSort(COM_LinRecord* records, int32_t count, COM_LinRecord** first);

VX_END_DECLS

// ---- end of the memory checks block --------------------------------------------------------
