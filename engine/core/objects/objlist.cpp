// Object lists: an ordered array of object pointers that holds no references.
#include "objint.h"

#include "vx/rmm.h"

#include <cstring>

using namespace vxobj;

namespace {

constexpr uint32_t kStep = 16;
constexpr uint32_t kMaxCount = 0xFFFF;

ListData* dataOf(OBJ_Object* list) {
    return isList(list) ? static_cast<ListData*>(OBJ_PrivateDataTrace(list, VX_HERE)) : nullptr;
}

bool insertAt(ListData* d, uint32_t index, OBJ_Object* object) {
    if (d->count >= kMaxCount) return false;
    if (d->count == d->capacity) {
        uint32_t cap = d->count + 1 + kStep;
        if (cap > kMaxCount) cap = kMaxCount;
        auto* items = static_cast<OBJ_Object**>(RMM_CallocName(cap, sizeof(OBJ_Object*), VX_HERE));
        if (!items) return false;
        if (d->count) memcpy(items, d->items, d->count * sizeof(OBJ_Object*));
        RMM_Free(d->items);
        d->items = items;
        d->capacity = uint16_t(cap);
    }
    memmove(d->items + index + 1, d->items + index, (d->count - index) * sizeof(OBJ_Object*));
    d->items[index] = object;
    d->count++;
    return true;
}

OBJ_Object* removeAt(ListData* d, uint32_t index) {
    OBJ_Object* o = d->items[index];
    memmove(d->items + index, d->items + index + 1, (d->count - index - 1) * sizeof(OBJ_Object*));
    d->count--;
    if (d->count == 0) {
        RMM_Free(d->items);
        d->items = nullptr;
        d->capacity = 0;
    } else if (d->capacity > d->count + 2 * kStep) {
        uint32_t cap = d->count + kStep;
        auto* items = static_cast<OBJ_Object**>(RMM_AllocName(cap, sizeof(OBJ_Object*), VX_HERE));
        // Without memory for the smaller copy the larger block simply stays.
        if (items) {
            memcpy(items, d->items, d->count * sizeof(OBJ_Object*));
            RMM_Free(d->items);
            d->items = items;
            d->capacity = uint16_t(cap);
        }
    }
    return o;
}

} // namespace

namespace vxobj {

void emptyList(OBJ_Object* list) {
    if (ListData* d = dataOf(list)) {
        RMM_Free(d->items);
        *d = ListData{};
    }
}

} // namespace vxobj

OBJ_Object* OBJ_CreateObjectListTrace(const char* file, int line) {
    return OBJ_CreateObjectTrace(OBJ_TYPE_OBJLIST, 0, sizeof(ListData), nullptr, file, line);
}

int32_t OBJ_ListGetCountTrace(OBJ_Object* list, const char*, int) {
    ListData* d = dataOf(list);
    return d ? d->count : 0;
}

OBJ_Object* OBJ_ListGetObjectTrace(OBJ_Object* list, int32_t index, const char*, int) {
    ListData* d = dataOf(list);
    return d && index >= 0 && index < d->count ? d->items[index] : nullptr;
}

VXSTATUS OBJ_ListInsertObjectTrace(OBJ_Object* list, int32_t index, OBJ_Object* object,
                                   const char*, int) {
    ListData* d = dataOf(list);
    // An index past the end would leave empty entries in between.
    if (!d || index < 0 || index > d->count) return -1;
    return insertAt(d, uint32_t(index), object) ? 0 : -1;
}

OBJ_Object* OBJ_ListRemoveObjectTrace(OBJ_Object* list, int32_t index, const char*, int) {
    ListData* d = dataOf(list);
    if (!d || index < 0 || index >= d->count) return nullptr;
    return removeAt(d, uint32_t(index));
}

OBJ_Object* OBJ_ListGetTailTrace(OBJ_Object* list, const char*, int) {
    ListData* d = dataOf(list);
    return d && d->count ? d->items[d->count - 1] : nullptr;
}

OBJ_Object* OBJ_ListRemoveTailTrace(OBJ_Object* list, const char*, int) {
    ListData* d = dataOf(list);
    return d && d->count ? removeAt(d, d->count - 1u) : nullptr;
}

VXSTATUS OBJ_DestroyListAndObjectsTrace(OBJ_Object* list, const char* file, int line) {
    ListData* d = dataOf(list);
    if (!d) return -1;
    for (int32_t n = d->count; n > 0; n--) {
        if (!d->count) break;
        OBJ_DestroyObjectTrace(removeAt(d, 0), file, line);
    }
    return OBJ_DestroyObjectTrace(list, file, line);
}
