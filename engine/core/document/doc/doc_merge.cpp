// Moving the children of one document object to another.
#include "doc_internal.h"

using namespace vx::doc;

VXSTATUS DOC_MergeChildren(OBJ_Object* target, OBJ_Object* source) {
    if (!target || !source || target == source) return -1;
    if (OBJ_IsDescendantTrace(source, target, VX_HERE)) return -1;
    // Removing the source may empty and release its container; the target must outlive
    // that even when it is the container.
    OBJ_AddReferenceTrace(target, VX_HERE);
    VXSTATUS r = 0;
    // A source that is already a root has nothing to leave.
    if (parentOf(source) && OBJ_RemoveObjectTrace(source, VX_HERE) != source) r = -1;
    while (r == 0)
        if (OBJ_Object* child = OBJ_GetFirstChildTrace(source, VX_HERE))
            r = OBJ_MoveObjectTrace(target, target, child, VX_HERE);
        else
            break;
    if (r == 0) DOC_Set(target, DOC_SET_MODIFIED, 0, 0);
    OBJ_DestroyObjectTrace(target, VX_HERE);
    return r == 0 ? 0 : -1;
}
