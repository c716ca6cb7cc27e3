// Engine objects: packed headers, types and ids, the object tree, object lists.
//
// Every engine object is one memory-manager block that starts with a packed 16-bit
// header word (type in bits 0-9, class in bits 6-9, header kind in bits 10-15) and
// continues with the object's private data. The header kind tells the services:
//   2  the word alone
//   4  plus a 16-bit reference count
//   8  plus a 32-bit object id
//   24 plus the four tree links (parent, first child, previous and next sibling)
// The kind is the contract; the bytes a header takes in memory are larger on 64-bit
// builds so that private data stays aligned: always ask OBJ_PrivateDataTrace for it.
//
// Ownership: OBJ_CreateObject gives the caller the only reference; OBJ_AddReference adds
// one and OBJ_DestroyObject gives one back (the object goes at the last). Tree walks
// (parent, root, children, siblings) and OBJ_GetObjectFromID return borrowed objects.
// A list holds the objects added to it without a reference of its own;
// OBJ_DestroyListAndObjects destroys both. OBJ_RemoveObject hands the removed subtree to
// the caller. OBJ_PrivateData points into the object.
#pragma once

#include "vx/types.h"

typedef struct OBJ_Object OBJ_Object;

// Header kinds as they stand in bits 10-15 of the header word.
enum {
    OBJ_HEADER_PLAIN = 2,
    OBJ_HEADER_COUNTED = 4,
    OBJ_HEADER_ID = 8,
    OBJ_HEADER_LINKED = 24,
};

// Creation flags, tested as: LINKED (with ID also an id), else ID, else COUNTED, else plain.
enum {
    OBJ_CREATE_ID = 0x1,
    OBJ_CREATE_COUNTED = 0x2,
    OBJ_CREATE_LINKED = 0x4,
    OBJ_CREATE_DOCUMENT = 0x7,
};

// Object types.
enum {
    OBJ_TYPE_CADLAYER = 1,
    OBJ_TYPE_UNKNOWN = 65,
    OBJ_TYPE_PAGESET = 66,
    OBJ_TYPE_DOCUMENT = 67,
    OBJ_TYPE_PAGE = 68,
    OBJ_TYPE_LAYER = 69,
    OBJ_TYPE_DYNARESOURCE = 129,
    OBJ_TYPE_DYNALINK = 130,
    OBJ_TYPE_MENUDEF = 193,
    OBJ_TYPE_MENU = 194,
    OBJ_TYPE_MENUITEM = 195,
    OBJ_TYPE_BUTTONBOX = 196,
    OBJ_TYPE_BUTTON = 197,
    OBJ_TYPE_VIEWDESC_WINDOW = 257,
    OBJ_TYPE_VIEWDESC_DEFAULT = 258,
    OBJ_TYPE_VIEWDESC_LAYER = 259,
    OBJ_TYPE_DOCWIN = 384,
    OBJ_TYPE_REFWIN = 385,
    OBJ_TYPE_PRINTSTATE = 386,
    OBJ_TYPE_UTILINFO = 388,
    OBJ_TYPE_DETAILWIN = 390,
    OBJ_TYPE_THUMBWIN = 391,
    OBJ_TYPE_STORAGE = 449,
    OBJ_TYPE_LISTENTRY = 450,
    OBJ_TYPE_USERATTRS = 452,
    OBJ_TYPE_OBJLIST = 453,
    OBJ_TYPE_TEXTSEARCH = 455,
    OBJ_TYPE_HANDLE = 458,
    OBJ_TYPE_VECTDATA = 460,
    OBJ_TYPE_RASTHEADER = 461,
    OBJ_TYPE_RASTSTORE = 462,
    OBJ_TYPE_MASKTABLE = 464,
    OBJ_TYPE_PENMAP = 465,
    OBJ_TYPE_EDITDATA = 466,
    OBJ_TYPE_LIGHT = 513,
};

// Object classes: (type >> 6) & 15.
enum {
    OBJ_CLASS_CADLAYER = 0,
    OBJ_CLASS_DOCUMENT = 1,
    OBJ_CLASS_DYNARESOURCE = 2,
    OBJ_CLASS_SETTINGS = 3,
    OBJ_CLASS_VIEWDESC = 4,
    OBJ_CLASS_WINDOW = 6,
    OBJ_CLASS_PRIVATE = 7,
    OBJ_CLASS_LIGHT = 8,
};

// Destroy hook of a type or class. Only the hooks of document objects (class 1), document,
// reference and detail windows (384, 385, 390) and light objects (513) can refuse a
// destruction (non-zero result); the results of all others are ignored.
typedef VXSTATUS (*OBJ_DestroyHook)(OBJ_Object* object);

// What the tree asks of the document model. A NULL member keeps the built-in default
// given after it.
typedef struct OBJ_DocumentHooks {
    // Before a document object (65-68) is linked, and after a layer (69) was: non-zero
    // refuses. Default 0.
    VXSTATUS (*link)(OBJ_Object* parent, OBJ_Object* position, OBJ_Object* object);
    // Before a document object (class 1) is removed: the object, or NULL to refuse.
    // Default: the object.
    OBJ_Object* (*unlink)(OBJ_Object* object);
    // Brings a document object's own data into memory: 0, or a negative error.
    // Default 0.
    VXSTATUS (*loadObject)(OBJ_Object* object);
    // Builds the first children of a loaded object that has none. Default: nothing.
    VXSTATUS (*buildChildrenFromFile)(OBJ_Object* object);
    // Builds the next sibling of an object whose next sibling is not in memory: 0 when
    // one was made, non-zero when there is none. Default -1.
    VXSTATUS (*loadNextSibling)(OBJ_Object* object);
    // Non-zero when the object holds a dynamic load resource. Default 0.
    int32_t (*hasDynaResource)(OBJ_Object* object);
    // Number of pages of a page's document up to and including those that follow it
    // (loading them). Default 0 (not known).
    int32_t (*pageCount)(OBJ_Object* page);
    // Copies of a layer and of a user attribute list, outside any tree. Default NULL.
    OBJ_Object* (*copyLayer)(OBJ_Object* layer);
    OBJ_Object* (*copyUserAttributeList)(OBJ_Object* list);
} OBJ_DocumentHooks;

// Walker callback: non-zero ends the walk with that result.
typedef int32_t (*OBJ_ForEveryProc)(OBJ_Object* object, VXLPARAM argument);

VX_BEGIN_DECLS

// Headers, types and ids.
VX_EXPORT OBJ_Object* OBJ_CreateObjectTrace(int32_t type, uint32_t flags, int32_t privateSize,
                                            void** privateData, const char* file, int line);
VX_EXPORT uint32_t OBJ_GetObjectIDTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_GetObjectFromIDTrace(uint32_t id, const char* file, int line);
VX_EXPORT int32_t OBJ_GetTypeTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT int32_t OBJ_GetClassTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT int32_t OBJ_GetClassFromTypeTrace(int32_t type, const char* file, int line);
VX_EXPORT uint16_t OBJ_ChangeObjectTypeTrace(OBJ_Object* object, int32_t type, const char* file,
                                             int line);
VX_EXPORT void* OBJ_PrivateDataTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT int32_t OBJ_AddReferenceTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT int32_t OBJ_GetReferenceTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT void OBJ_StatisticsTrace(const char* file, int line);
VX_EXPORT int32_t OBJ_ResetRegistry(void);
VX_EXPORT int32_t OBJ_FreeRegistry(void);

// The tree. Getters give NULL or 0 and operations -1 for NULL and for objects without
// tree links.
VX_EXPORT VXSTATUS OBJ_InsertObjectTrace(OBJ_Object* parent, OBJ_Object* position,
                                         OBJ_Object* object, const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_RemoveObjectTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT VXSTATUS OBJ_MoveObjectTrace(OBJ_Object* parent, OBJ_Object* position,
                                       OBJ_Object* object, const char* file, int line);
VX_EXPORT VXSTATUS OBJ_DestroyObjectTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_CopyObjectTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_GetParentTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_GetRootTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT int32_t OBJ_IsDescendantTrace(OBJ_Object* ancestor, OBJ_Object* object,
                                        const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_GetFirstChildTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_GetLastChildTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_GetNthChildTrace(OBJ_Object* object, int32_t n, const char* file,
                                           int line);
VX_EXPORT OBJ_Object* OBJ_GetNextSiblingTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_GetPrevSiblingTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_GetFirstSiblingTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_GetLastSiblingTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_GetNthSiblingTrace(OBJ_Object* object, int32_t n, const char* file,
                                             int line);
VX_EXPORT int32_t OBJ_IsFirstChildLoadedTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT int32_t OBJ_IsNthChildLoadedTrace(OBJ_Object* object, int32_t n, const char* file,
                                            int line);
VX_EXPORT int32_t OBJ_IsPrevSiblingLoadedTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT int32_t OBJ_IsNextSiblingLoadedTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT int32_t OBJ_IsNthSiblingLoadedTrace(OBJ_Object* object, int32_t n, const char* file,
                                              int line);
VX_EXPORT int32_t OBJ_CountChildrenTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT int32_t OBJ_CountLoadedChildrenTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT int32_t OBJ_GetChildNumTrace(OBJ_Object* object, const char* file, int line);
VX_EXPORT int32_t OBJ_ForEvery(OBJ_Object* object, int32_t stopType, OBJ_ForEveryProc callback,
                               VXLPARAM argument);

// Object lists (type 453): ordered object pointers, no references held.
VX_EXPORT OBJ_Object* OBJ_CreateObjectListTrace(const char* file, int line);
VX_EXPORT int32_t OBJ_ListGetCountTrace(OBJ_Object* list, const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_ListGetObjectTrace(OBJ_Object* list, int32_t index, const char* file,
                                             int line);
VX_EXPORT VXSTATUS OBJ_ListInsertObjectTrace(OBJ_Object* list, int32_t index, OBJ_Object* object,
                                             const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_ListRemoveObjectTrace(OBJ_Object* list, int32_t index,
                                                const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_ListGetTailTrace(OBJ_Object* list, const char* file, int line);
VX_EXPORT OBJ_Object* OBJ_ListRemoveTailTrace(OBJ_Object* list, const char* file, int line);
VX_EXPORT VXSTATUS OBJ_DestroyListAndObjectsTrace(OBJ_Object* list, const char* file, int line);

// Registration of the services later subsystems give the tree. Each returns what was
// registered before, so a caller can put it back; NULL restores the default.
VX_EXPORT OBJ_DestroyHook OBJ_SetDestroyHook(int32_t type, OBJ_DestroyHook hook);
// The hook of every type of a class that has no hook of its own.
VX_EXPORT OBJ_DestroyHook OBJ_SetClassDestroyHook(int32_t objectClass, OBJ_DestroyHook hook);
// Copies the table; NULL members keep the defaults. The old table goes to *previous.
VX_EXPORT void OBJ_SetDocumentHooks(const OBJ_DocumentHooks* hooks, OBJ_DocumentHooks* previous);

VX_END_DECLS
