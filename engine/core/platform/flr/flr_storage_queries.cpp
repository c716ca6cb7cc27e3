// What callers ask of a storage or handle: its file's names, volume number, share-write
// flag, offset and length, whether two name the same file, storages from a name list.
#include "flr_internal.h"

#include <cstring>

using namespace vx::flr;

// Answers questions about the file behind a storage or handle, which FileStorageOf finds first.
// Without such a file the results are an empty string, null, 0 or -1. Offset, length and
// comparison pass false and so stop at an ASCII85 storage instead of reaching the file under it.
// The string functions clear the destination before the lookup.
char* FLR_GetFullFilename(OBJ_Object* object, char* destination) {
    if (!destination) return nullptr;
    destination[0] = 0;
    Storage* s = FileStorageOf(object);
    if (!s || !s->spec.name[0]) return nullptr;
    FLR_FullFileName(destination, s->spec.folder, s->spec.name);
    return destination;
}

char* FLR_GetBaseFilename(OBJ_Object* object, char* destination) {
    if (!destination) return nullptr;
    destination[0] = 0;
    if (Storage* s = FileStorageOf(object)) CopyName(destination, FLR_NAME_SIZE, s->spec.name);
    return destination;
}

char* FLR_GetPath(OBJ_Object* object, char* destination) {
    if (!destination) return nullptr;
    destination[0] = 0;
    if (Storage* s = FileStorageOf(object)) CopyName(destination, FLR_FOLDER_SIZE, s->spec.folder);
    return destination;
}

// Changes the stored folder only and moves nothing on disk. Every handle on the same storage sees
// the new folder.
int32_t FLR_SetPath(OBJ_Object* object, const char* folder) {
    Storage* s = FileStorageOf(object);
    if (!s || !folder) return -1;
    CopyName(s->spec.folder, sizeof s->spec.folder, folder);
    return 0;
}

int32_t FLR_GetVRefNum(OBJ_Object* object) {
    Storage* s = FileStorageOf(object);
    return s ? s->spec.vRefNum : 0;
}

int32_t FLR_GetShareWriteFlag(OBJ_Object* object) {
    Storage* s = FileStorageOf(object);
    return s ? s->spec.shareWrite : 0;
}

int32_t FLR_GetOffset(OBJ_Object* object) {
    Storage* s = FileStorageOf(object, false);
    return s ? s->start : 0;
}

int32_t FLR_GetLength(OBJ_Object* object) {
    Storage* s = FileStorageOf(object, false);
    return s ? s->length : 0;
}

int32_t FLR_CompareStorage(OBJ_Object* a, OBJ_Object* b) {
    if (a && a == b) return 1;
    Storage* x = FileStorageOf(a, false);
    Storage* y = FileStorageOf(b, false);
    if (!x || !y) return 0;
    // Two handles on one storage meet here. Objects with no file storage match only when they are
    // the same object.
    if (x == y) return 1;
    return strcmp(x->spec.name, y->spec.name) == 0 && FLR_PathCmp(x->spec.folder, y->spec.folder, 0, 0)
               ? 1
               : 0;
}

OBJ_Object* FLR_FnameListToStorageList(const char* const* names) {
    OBJ_Object* list = OBJ_CreateObjectListTrace(VX_HERE);
    if (!list || !names) return list;
    for (int32_t i = 0; names[i]; ++i) {
        FLR_FileSpec spec;
        memset(&spec, 0, sizeof spec);
        FLR_SplitPath(names[i], spec.folder, spec.name);
        OBJ_Object* s = FLR_CreateFileStorage(&spec, 0, 0);
        if (!s) continue;
        // Inserting at the current count appends, so the names keep their order. A name whose
        // storage fails is left out, and the list comes back shorter.
        if (OBJ_ListInsertObjectTrace(list, OBJ_ListGetCountTrace(list, VX_HERE), s, VX_HERE) != 0)
            Release(s);
    }
    return list;
}
