// The object registry of an R13 to R2000 read: every object of the map by handle, with the
// index its kind's counter gave it, its kind and how often the handle was met in a pass.
#pragma once

#include "driver/acd_reader.h"

typedef struct DwgRegistryRecord {
    Handle handle;
    int32_t index;
    int32_t kind;
    int32_t occurrences;
} DwgRegistryRecord;

// The current object's handle and kind, the counter's value as index: -1 for a new handle (the
// counter grows), 0 for one met before (counted, the counter left), -6403 when the record
// cannot be made.
int32_t dwg13_RegisterObject(uint32_t* counter);
int32_t dwg15_RegisterObject(uint32_t* counter);
// Index and kind of a registered handle; handle 0 or absent: -1 and kind 0.
int32_t dwg13_LookupObject(Handle handle, int32_t* kind);
int32_t dwg15_LookupObject(Handle handle, int32_t* kind);
int32_t dwg13_LookupObjectIndex(Handle handle);
int32_t dwg15_LookupObjectIndex(Handle handle);
// Of the objects sharing the current handle only the last read in a pass is taken: 1 and its
// index on the handle's last meeting, else 0 and -1 (one meeting fewer left).
int32_t dwg13_TakeObjectOnce(int32_t* index);
int32_t dwg15_TakeObjectOnce(int32_t* index);
void dwg13_FreeRegistry(void);
void dwg15_FreeRegistry(void);
