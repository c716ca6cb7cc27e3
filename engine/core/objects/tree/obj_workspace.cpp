// The workspace: the process's one list of open documents and of remembered files.
#include "objects/tree/obj_internal.h"

#include "vx/cfg.h"

using namespace vx::obj;

namespace {

OBJ_Object* defaultStorage(OBJ_Object*) { return nullptr; }
int32_t defaultHasBaseName(OBJ_Object*) { return 0; }
OBJ_Object* defaultViewList(OBJ_Object*) { return nullptr; }
// Reporting success lets CFG_WorkspaceDelete go on to remove the entry when no close hook is set.
VXSTATUS defaultFileClose(OBJ_Object*) { return 0; }

constexpr CFG_WorkspaceHooks kDefaults = {defaultStorage, defaultHasBaseName, defaultViewList,
                                          defaultFileClose};

// State shared by every function below. A document entry takes no reference, while a storage entry
// put in by CFG_RemoveDocumentFromWorkspace owns one.
struct WkspState {
    OBJ_Object* list; // NULL until the first add, and again once emptied
    CFG_WorkspaceHooks hooks = kDefaults;
};
WkspState g_wksp;

// Also called before the first add, so the callers count on a NULL list giving 0.
int32_t count() { return OBJ_ListGetCountTrace(g_wksp.list, VX_HERE); }
OBJ_Object* entry(int32_t i) { return OBJ_ListGetObjectTrace(g_wksp.list, i, VX_HERE); }

int32_t indexOf(OBJ_Object* o) {
    int32_t n = count();
    for (int32_t i = 0; i < n; i++)
        if (entry(i) == o) return i;
    return -1;
}

// Destroys the list object alone and clears the pointer, so the next add makes a new list.
void dropListIfEmpty() {
    if (g_wksp.list && count() == 0) {
        OBJ_DestroyObjectTrace(g_wksp.list, VX_HERE);
        g_wksp.list = nullptr;
    }
}

} // namespace

// Takes one document or a list of them. A list is not added as a unit: if the second of three
// entries is refused, the first stays in and the third is never tried.
VXSTATUS CFG_AddToWorkspace(OBJ_Object* o) {
    if (!o) return -1;
    int type = OBJ_GetTypeTrace(o, VX_HERE);
    if (type == OBJ_TYPE_OBJLIST) {
        int32_t n = OBJ_ListGetCountTrace(o, VX_HERE);
        if (n == 0) return -1;
        for (int32_t i = 0; i < n; i++) {
            OBJ_Object* e = OBJ_ListGetObjectTrace(o, i, VX_HERE);
            // A list that holds itself would be added for ever.
            if (e == o || CFG_AddToWorkspace(e) != 0) return -1;
        }
        return 0;
    }
    if (!isDocType(type)) return -1;
    // Listed documents may have gained a parent since they were added. Swapping them for their
    // roots first lets the duplicate search compare o with what the entries stand for now.
    CFG_UpdateWorkspace();
    if (indexOf(o) >= 0) return 0;
    // Marks a list made by this call, so that a failed insert leaves no empty list behind.
    bool made = false;
    if (!g_wksp.list) {
        g_wksp.list = OBJ_CreateObjectListTrace(VX_HERE);
        if (!g_wksp.list) return -1;
        made = true;
    }
    if (OBJ_ListInsertObjectTrace(g_wksp.list, count(), o, VX_HERE) != 0) {
        if (made) dropListIfEmpty();
        return -1;
    }
    return 0;
}

// Replaces each entry that has come to lie below another object by its root. Removing and
// inserting at the same index keeps the order, and the count taken before the loop stays right.
VXSTATUS CFG_UpdateWorkspace(void) {
    int32_t n = count();
    for (int32_t i = 0; i < n; i++) {
        OBJ_Object* e = entry(i);
        // Storage descriptors have no tree: they stay as they are.
        OBJ_Object* root = OBJ_GetRootTrace(e, VX_HERE);
        if (!root || root == e) continue;
        OBJ_ListRemoveObjectTrace(g_wksp.list, i, VX_HERE);
        OBJ_ListInsertObjectTrace(g_wksp.list, i, root, VX_HERE);
    }
    return 0;
}

// Takes an entry out and, with keepSource, puts its named storage in the same slot, so the file
// stays remembered. An object that is not listed gives -1.
VXSTATUS CFG_RemoveDocumentFromWorkspace(OBJ_Object* o, int32_t keepSource) {
    if (!o) return -1;
    int type = OBJ_GetTypeTrace(o, VX_HERE);
    if (!isDocType(type) && type != OBJ_TYPE_STORAGE) return -1;
    int32_t i = indexOf(o);
    if (i < 0) return -1;
    OBJ_Object* kept = nullptr;
    if (keepSource) {
        OBJ_Object* storage = g_wksp.hooks.sourceStorage(o);
        if (storage && g_wksp.hooks.hasBaseName(storage)) {
            // Taken before the document's entry goes. The reference then belongs to the new entry;
            // it is given back at once if the insert fails, or later when that storage entry is
            // removed.
            OBJ_AddReferenceTrace(storage, VX_HERE);
            kept = storage;
        }
    }
    OBJ_ListRemoveObjectTrace(g_wksp.list, i, VX_HERE);
    if (kept && OBJ_ListInsertObjectTrace(g_wksp.list, i, kept, VX_HERE) != 0)
        OBJ_DestroyObjectTrace(kept, VX_HERE);
    // A remembered file's entry held a reference of its own.
    if (type == OBJ_TYPE_STORAGE) OBJ_DestroyObjectTrace(o, VX_HERE);
    dropListIfEmpty();
    return 0;
}

int32_t CFG_GetNumInWorkspace(void) { return count(); }

// The index counts from 0 and the object comes back without an added reference. On failure *object
// is NULL but *windowCount keeps its old value.
VXSTATUS CFG_GetDocument(uint16_t index, OBJ_Object** object, int32_t* windowCount) {
    if (object) *object = nullptr;
    if (!g_wksp.list || index >= count()) return -1;
    OBJ_Object* e = entry(index);
    if (object) *object = e;
    if (windowCount) {
        *windowCount = 0;
        // A remembered file has no views to ask for, so its count stays 0.
        if (OBJ_GetTypeTrace(e, VX_HERE) != OBJ_TYPE_STORAGE) {
            OBJ_Object* views = g_wksp.hooks.viewList(e);
            int32_t n = OBJ_ListGetCountTrace(views, VX_HERE);
            for (int32_t v = 0; v < n; v++)
                if (OBJ_GetTypeTrace(OBJ_ListGetObjectTrace(views, v, VX_HERE), VX_HERE) ==
                    OBJ_TYPE_DOCWIN)
                    ++*windowCount;
            // The hook hands over a list that the caller must release.
            if (views) OBJ_DestroyObjectTrace(views, VX_HERE);
        }
    }
    return 0;
}

// Empties the workspace from the front. A refused close stops it with -1, and the refused document
// stays listed with those behind it.
VXSTATUS CFG_WorkspaceDelete(void) {
    for (;;) {
        OBJ_Object* e = entry(0);
        if (!e) return 0;
        if (OBJ_GetClassTrace(e, VX_HERE) == OBJ_CLASS_DOCUMENT && g_wksp.hooks.fileClose(e) != 0)
            return -1;
        // The close hook may have changed or emptied the list, so the first entry is read anew.
        e = entry(0);
        if (!e) return 0;
        // An entry the removal refuses must still go, or the loop would never end.
        if (CFG_RemoveDocumentFromWorkspace(e, 0) != 0) {
            OBJ_ListRemoveObjectTrace(g_wksp.list, 0, VX_HERE);
            dropListIfEmpty();
        }
    }
}

// Unlike CFG_WorkspaceDelete, this runs no close hook.
void vx::obj::ForgetWorkspace() {
    while (g_wksp.list && count() > 0) OBJ_ListRemoveObjectTrace(g_wksp.list, 0, VX_HERE);
    dropListIfEmpty();
    g_wksp.list = nullptr;
}

VXSTATUS CFG_SaveWorkspace(VXLPARAM, VXLPARAM) { return -1; }

// A NULL table or a NULL member selects the default, so the hooks can be called without a test.
// The table stored in previous is complete and can be passed back to restore it.
void CFG_SetWorkspaceHooks(const CFG_WorkspaceHooks* hooks, CFG_WorkspaceHooks* previous) {
    if (previous) *previous = g_wksp.hooks;
    CFG_WorkspaceHooks& h = g_wksp.hooks;
#define VX_HOOK(m) h.m = hooks && hooks->m ? hooks->m : kDefaults.m
    VX_HOOK(sourceStorage);
    VX_HOOK(hasBaseName);
    VX_HOOK(viewList);
    VX_HOOK(fileClose);
#undef VX_HOOK
}
