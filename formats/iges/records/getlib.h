// The directory cache: every directory entry parsed once, at the start of a read, into
// blocks of 1,000 entries; converters receive copies fetched by directory pointer.
#pragma once

#include "iges_entity.h"

#include <cstdint>

constexpr int32_t GTL_BLOCK_ENTRIES = 1000;

struct IgesDirBlock {
    int32_t Number;
    IgesEntity* Entries[GTL_BLOCK_ENTRIES];
    IgesDirBlock* Next;
};

// Builds the cache for the (last + 1) / 2 entries; 0, or -6403 when memory runs out (the
// cache is then empty).
int32_t gtl_BuildDirectory(int32_t last);
void gtl_FreeDirectory(int32_t last);
void gtl_ParseEntry(int32_t sequence, IgesEntity* entry);
void gtl_FetchEntry(int32_t sequence, IgesEntity* record);
// While on, every fetch marks the cached entry as annotation (use flag 1, structure 999).
void gtl_SetAnnotationMark(int32_t on);
const IgesDirBlock* gtl_Head();

// Entry n's parameter record read with the reader of its type, then its trailing pointer
// groups (associativities and texts, then properties and attributes). A type without a
// reader, or an entity its reader skipped, keeps Params NULL and reads no groups.
void gtl_ReadEntity(int32_t n, IgesEntity* record);
// Frees what gtl_ReadEntity hung on the record; the record itself is the caller's.
void gtl_ReleaseEntity(IgesEntity* record);
