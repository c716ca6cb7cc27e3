// The subtree walker.
#include "objects/tree/obj_internal.h"

using namespace vx::obj;

// Calls the callback on an object before its children, so a parent is seen first, and a nonzero
// result ends the whole walk and is returned. Lists are entered whatever the stop type.
int32_t OBJ_ForEvery(OBJ_Object* o, int32_t stopType, OBJ_ForEveryProc callback,
                     VXLPARAM argument) {
    if (!o || !callback) return 0;
    if (int32_t r = callback(o, argument)) return r;
    if (isList(o)) {
        int32_t n = OBJ_ListGetCountTrace(o, VX_HERE);
        for (int32_t i = 0; i < n; i++) {
            OBJ_Object* e = OBJ_ListGetObjectTrace(o, i, VX_HERE);
            // A list that holds itself would be walked for ever.
            if (e == o) continue;
            if (int32_t r = OBJ_ForEvery(e, stopType, callback, argument)) return r;
        }
        return 0;
    }
    if (!linked(o) || (stopType != 0 && uint16_t(typeOf(o)) == uint16_t(stopType))) return 0;
    // The next sibling is read from c after its visit, so a callback must not free c.
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        if (int32_t r = OBJ_ForEvery(c, stopType, callback, argument)) return r;
    return 0;
}
