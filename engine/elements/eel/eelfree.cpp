// Destruction of elements with their members and owned blocks.
#include "eelint.h"

#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

namespace {

inline void Free(void* p) {
    if (p) RMM_Free(p);
}

// Keep spares only a group's members. DestroyNoDup spares a paste element's raster and colour
// transform and reaches down through nested groups.
enum class Members { Destroy, DestroyNoDup, Keep };

int32_t Release(EEL_OBJECT* e, Members members);

void FreeList(EEL_OBJECT* first, Members how = Members::Destroy) {
    // Iterative along the list; nesting recurses once per level.
    while (first) {
        // Read before the release, which frees the element holding the link.
        EEL_OBJECT* next = first->next;
        Release(first, how);
        first = next;
    }
}

// Frees the element's owned blocks by class and then the element. It does not repair the links of
// neighbours or parent, so an element that leaves a living list must be unlinked by the caller.
int32_t Release(EEL_OBJECT* e, Members members) {
    if (!e) return -1;
    // A 3D object's body is the 3D library's: it goes there with everything it owns.
    if (e->type >= 42 && e->type <= 50 && members != Members::Keep) {
        // The element is gone after this call, so the function returns without reaching the
        // RMM_Free below.
        EEL3D_CreateObject(e, 1, 0, 0);
        return 0;
    }
    auto& u = e->u;
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_GROUP:
        if (members != Members::Keep) {
            FreeList(u.group.first, members);
        } else {
            // Kept members stand alone from here: none may lead back to the freed group.
            for (EEL_OBJECT* m = u.group.first; m; m = m->next)
                if (m->parent == e) m->parent = nullptr;
        }
        Free(u.group.name);
        break;
    case EEL_CLASS_ARC: Free(u.arc.extraPoints); break;
    case EEL_CLASS_LINE: Free(u.line.extraPoints); break;
    case EEL_CLASS_ELLIPSE: Free(u.ellipse.extraPoints); break;
    case EEL_CLASS_POLYLINE:
        Free(u.polyline.points);
        Free(u.polyline.extraPoints);
        break;
    case EEL_CLASS_POLYGON:
        Free(u.polygon.points);
        Free(u.polygon.partSizes);
        Free(u.polygon.partMers);
        Free(u.polygon.extraPoints);
        break;
    case EEL_CLASS_TEXT: Free(u.text.text); break;
    case EEL_CLASS_ANNOTATION: Free(u.annotation.text); break;
    case EEL_CLASS_PASTE:
        // Only the colour table is freed in this mode; the raster and the transform stay alive.
        if (members == Members::DestroyNoDup) {
            if (u.paste.colourTable) SEL_CLOR_Free(static_cast<SEL_CLOR*>(u.paste.colourTable));
            break;
        }
        // The answer from ReleaseTransform decides whether the transform itself is destroyed.
        if (u.paste.colourTransform && eel::ReleaseTransform(u.paste.colourTransform))
            PIL_DestroyColorTransform(u.paste.colourTransform);
        if (u.paste.raster) OBJ_DestroyObjectTrace(u.paste.raster, VX_HERE);
        if (u.paste.colourTable) SEL_CLOR_Free(static_cast<SEL_CLOR*>(u.paste.colourTable));
        break;
    case EEL_CLASS_FTEXT:
        if (u.ftext.textObject) ETX_ObjDestroy(u.ftext.textObject);
        break;
    case EEL_CLASS_CLOUD: Free(u.cloud.outline); break;
    case EEL_CLASS_EXTENDED:
        Free(u.extended.string1);
        Free(u.extended.string2);
        break;
    case EEL_CLASS_DIAMOND: Free(u.diamond.corners); break;
    case EEL_CLASS_HIGHLIGHT: Free(u.highlight.text); break;
    case EEL_CLASS_METAFILE: Free(u.metafile.bits); break;
    case EEL_CLASS_PATH:
        FreeList(u.path.first);
        Free(u.path.points);
        break;
    case EEL_CLASS_COMPLEX:
        FreeList(u.complex.first);
        Free(u.complex.points);
        Free(u.complex.memberOrdinals);
        break;
    case EEL_CLASS_REGION:
        Free(u.region.points);
        Free(u.region.partSizes);
        break;
    case EEL_CLASS_INFINITE: Free(u.infinite.extraPoints); break;
    case EEL_CLASS_HOTSPOT: Free(u.hotspot.data); break;
    default: break;
    }
    // Last, because the union with the owned pointers lies inside the element.
    RMM_Free(e);
    return 0;
}

} // namespace

namespace {

// A tree's root that goes takes its rectangle index along; a member marks its tree.
void Going(const EEL_OBJECT* e) {
    if (!e) return;
    if (!e->prev && !e->parent) eel::ForgetIndex(e);
    else eel::Touch(e);
}

} // namespace

// The comma operator runs Going first and returns the result of Release, which is -1 for null.
// Members released along the way do not pass through Going; the one call for the top element
// covers them.
int32_t EEL_DestroyObject(EEL_OBJECT* e) { return Going(e), Release(e, Members::Destroy); }
// After this the caller must still hold a pointer to a group's first member, or the members can no
// longer be reached.
int32_t EEL_FreeObject(EEL_OBJECT* e) { return Going(e), Release(e, Members::Keep); }
int32_t EEL_DestroyObjectNoDup(EEL_OBJECT* e) { return Going(e), Release(e, Members::DestroyNoDup); }
