// Object lists: an ordered array of object pointers that holds no references.
#include "objects/tree/obj_internal.h"

#include "vx/lst.h"

using namespace vx::obj;

namespace {

// Keeps an ordered array of object pointers in the private data of a list object. The entry points
// that take a list reach it through dataOf, which gives null for anything that is not a list, and
// check positions against the current count. Removing an entry only hands back its pointer;
// OBJ_DestroyListAndObjectsTrace is the one call here that also releases the entries.
constexpr int32_t kItem = sizeof(OBJ_Object*);

ListData* dataOf(OBJ_Object* list) {
    return isList(list) ? static_cast<ListData*>(OBJ_PrivateDataTrace(list, VX_HERE)) : nullptr;
}

OBJ_Object** items(ListData* d) { return static_cast<OBJ_Object**>(d->items); }
int32_t countOf(ListData* d) { return LST_Count(d->items); }

OBJ_Object* removeAt(ListData* d, int32_t index) {
    // Read the pointer first, since the deletion closes the gap over it.
    OBJ_Object* o = items(d)[index];
    LST_DeleteItems(&d->items, kItem, index, 1);
    return o;
}

} // namespace

namespace vx::obj {

// Runs when a list is released, before its block is freed; the named objects are left alone.
void emptyList(OBJ_Object* list) {
    if (ListData* d = dataOf(list)) LST_DeleteItems(&d->items, kItem, 0, countOf(d));
}

} // namespace vx::obj

OBJ_Object* OBJ_CreateObjectListTrace(const char* file, int line) {
    return OBJ_CreateObjectTrace(OBJ_TYPE_OBJLIST, 0, sizeof(ListData), nullptr, file, line);
}

int32_t OBJ_ListGetCountTrace(OBJ_Object* list, const char*, int) {
    ListData* d = dataOf(list);
    return d ? countOf(d) : 0;
}

OBJ_Object* OBJ_ListGetObjectTrace(OBJ_Object* list, int32_t index, const char*, int) {
    ListData* d = dataOf(list);
    return d && index >= 0 && index < countOf(d) ? items(d)[index] : nullptr;
}

VXSTATUS OBJ_ListInsertObjectTrace(OBJ_Object* list, int32_t index, OBJ_Object* object,
                                   const char*, int) {
    ListData* d = dataOf(list);
    // An index past the end would leave empty entries in between.
    if (!d || index < 0 || index > countOf(d)) return -1;
    if (LST_InsertItems(&d->items, kItem, index, 1) != 0) return -1;
    // The array is fetched again because the insertion may have replaced it.
    items(d)[index] = object;
    return 0;
}

OBJ_Object* OBJ_ListRemoveObjectTrace(OBJ_Object* list, int32_t index, const char*, int) {
    ListData* d = dataOf(list);
    if (!d || index < 0 || index >= countOf(d)) return nullptr;
    return removeAt(d, index);
}

OBJ_Object* OBJ_ListGetTailTrace(OBJ_Object* list, const char*, int) {
    ListData* d = dataOf(list);
    return d && countOf(d) ? items(d)[countOf(d) - 1] : nullptr;
}

OBJ_Object* OBJ_ListRemoveTailTrace(OBJ_Object* list, const char*, int) {
    ListData* d = dataOf(list);
    return d && countOf(d) ? removeAt(d, countOf(d) - 1) : nullptr;
}

VXSTATUS OBJ_DestroyListAndObjectsTrace(OBJ_Object* list, const char* file, int line) {
    ListData* d = dataOf(list);
    if (!d) return -1;
    // Each entry leaves the list before its release, so a destroy hook no longer finds it there.
    // Hooks may also change the list: the starting count bounds the rounds, and the fresh count
    // stops the loop if entries have gone.
    for (int32_t n = countOf(d); n > 0 && countOf(d) > 0; n--)
        OBJ_DestroyObjectTrace(removeAt(d, 0), file, line);
    return OBJ_DestroyObjectTrace(list, file, line);
}
