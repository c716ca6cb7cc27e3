// Style lists: distinct byte strings kept once each, numbered from 1, with a reference
// count per style and a lookup by checksum.
//
// Ownership: STYLE_Create returns a new list the caller destroys; style bytes are copied
// in and belong to the list.
#pragma once

#include "vx/types.h"

typedef struct STYLE_Item {
    uint32_t checksum;
    uint32_t length;
    void* data;          // a memory-manager block owned by the list
    int32_t refCount;
} STYLE_Item;

typedef struct STYLE_List {
    int32_t lastHit;     // index of the style found or added most recently
    STYLE_Item* items;   // counted array
} STYLE_List;

typedef struct STYLE_Filter {
    uint32_t flags;      // bit 0: only styles of `length` bytes
    int32_t length;
} STYLE_Filter;

typedef void (*STYLE_EnumProc)(int32_t length, const void* data, VXLPARAM user);

VX_BEGIN_DECLS

VX_EXPORT STYLE_List* STYLE_Create(void);
VX_EXPORT void STYLE_Destroy(STYLE_List* list);
VX_EXPORT int32_t STYLE_Append(STYLE_List* list, int32_t length, const void* data);
VX_EXPORT int32_t STYLE_AppendUnique(STYLE_List* list, int32_t length, const void* data);
VX_EXPORT int32_t STYLE_QueryStyleNo(STYLE_List* list, int32_t length, const void* data);
VX_EXPORT int32_t STYLE_QueryData(STYLE_List* list, int32_t number, int32_t* length, void** data);
// Gives number - 1 on success, -1 on failure.
VX_EXPORT int32_t STYLE_Replace(STYLE_List* list, int32_t length, const void* data, int32_t number);
VX_EXPORT int32_t STYLE_IncrementRefCount(STYLE_List* list, int32_t number);
VX_EXPORT int32_t STYLE_DecrementRefCount(STYLE_List* list, int32_t number);
VX_EXPORT int32_t STYLE_GetRefCount(STYLE_List* list, int32_t number);
VX_EXPORT int32_t STYLE_QueryTotalStyleCount(const STYLE_List* list);
VX_EXPORT int32_t STYLE_Enumerate(STYLE_List* list, const STYLE_Filter* filter, STYLE_EnumProc proc,
                                  VXLPARAM user);
VX_EXPORT int32_t STYLE_Copy(STYLE_List* destination, STYLE_List* source);

VX_END_DECLS
