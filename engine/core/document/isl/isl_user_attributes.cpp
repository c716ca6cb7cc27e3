// User attribute lists: named byte values hung on document objects, on list objects and
// on the engine-wide list of the System settings.
#include "doc_internal.h"
#include "isl_user_attributes.h"

#include "vx/cfg.h"
#include "vx/isl.h"
#include "vx/rmm.h"

#include <cstring>
#include <strings.h>

using namespace vx::doc;

using vx::doc::UserAttribute;
using vx::doc::UserAttributeList;

namespace {

// Keeps named byte values in singly linked lists and finds the right list for whatever object the
// caller names. The exported calls go through ownerList or listOf, so a document, a layer, a list
// object and the null owner, which stands for the system settings, are all handled alike. Names
// are matched without regard to case, and since setting looks for an existing entry first, a name
// occurs once per list. The list owns copies of both name and value.
constexpr const char* kReservedName = "UserID";

// Gives the record only when the type matches and the memory block is large enough to hold it. The
// size is measured from the object's start: with private data 32 bytes in and an 8-byte record,
// the block must have at least 40.
UserAttributeList* listOf(OBJ_Object* list) {
    if (typeOf(list) != OBJ_TYPE_USERATTRS) return nullptr;
    void* p = OBJ_PrivateDataTrace(list, VX_HERE);
    if (!p) return nullptr;
    size_t offset = size_t(static_cast<char*>(p) - reinterpret_cast<char*>(list));
    return RMM_Size(list) >= offset + sizeof(UserAttributeList) ? static_cast<UserAttributeList*>(p) : nullptr;
}

// The list an owner's attributes live in, or NULL when it has none.
UserAttributeList* ownerList(OBJ_Object* owner) {
    if (!owner) {
        auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        if (!sys) return nullptr;
        // A settings file that named no attributes leaves no list: the first one makes it.
        if (!sys->userAttributes) sys->userAttributes = ISL_CreateUserAttributeList();
        return listOf(sys->userAttributes);
    }
    if (typeOf(owner) == OBJ_TYPE_USERATTRS) return listOf(owner);
    if (DocRecord* d = docRec(owner)) return listOf(d->userAttributes);
    if (LayerRecord* l = layerRec(owner)) return listOf(l->userAttributes);
    return nullptr;
}

UserAttribute* find(UserAttributeList* list, const char* name) {
    for (UserAttribute* e = list->head; e; e = e->next)
        if (strcasecmp(e->name, name) == 0) return e;
    return nullptr;
}

// The name needs no free of its own, as its characters lie in the entry's block; the value is a
// separate block.
void freeUserAttribute(UserAttribute* e) {
    if (e->value) RMM_Free(e->value);
    RMM_Free(e);
}

} // namespace

OBJ_Object* ISL_CreateUserAttributeList(void) {
    ensureHooks();
    return OBJ_CreateObjectTrace(OBJ_TYPE_USERATTRS, OBJ_CREATE_COUNTED, sizeof(UserAttributeList),
                                 nullptr, VX_HERE);
}

// Empties the list and leaves the list object itself in place, ready for new entries. Moving head
// on before each free keeps it from pointing at released memory.
VXSTATUS ISL_DestroyUserAttributeList(OBJ_Object* list) {
    UserAttributeList* r = listOf(list);
    if (!r) return -1;
    while (UserAttribute* e = r->head) {
        r->head = e->next;
        freeUserAttribute(e);
    }
    return 0;
}

// Entries without a value are skipped. Since each new entry goes to the front, the copy holds the
// entries in reverse order.
OBJ_Object* ISL_CopyUserAttributeList(OBJ_Object* list) {
    UserAttributeList* r = listOf(list);
    if (!r) return nullptr;
    OBJ_Object* copy = ISL_CreateUserAttributeList();
    if (!copy) return nullptr;
    for (UserAttribute* e = r->head; e; e = e->next)
        if (e->value) ISL_SetUserAttribute(copy, e->name, e->size, e->value);
    return copy;
}

VXSTATUS ISL_SetUserAttribute(OBJ_Object* owner, const char* name, int32_t size,
                              const void* value) {
    if (!name || size < 0) return -1;
    // An empty value is never stored: size 0 or a null pointer removes the entry instead.
    if (size == 0 || !value) return ISL_DeleteUserAttribute(owner, name);
    // Compared case for case: callers rely on the exact spelling being the reserved one.
    if (owner && strcmp(name, kReservedName) == 0) return -1;
    UserAttributeList* list = ownerList(owner);
    if (!list) return -1;
    UserAttribute* e = find(list, name);
    if (e) {
        // An existing entry keeps its place and the spelling it was first given: setting "COLOUR"
        // over "Colour" changes the value only. Value and size are cleared together, so a failed
        // allocation below leaves an entry that reads as absent.
        if (e->value) RMM_Free(e->value);
        e->value = nullptr;
        e->size = 0;
    } else {
        size_t n = strlen(name);
        // One block holds the entry and its name. For "Zoom", five bytes follow the fixed part,
        // the terminator included.
        e = static_cast<UserAttribute*>(RMM_CallocName(1, offsetof(UserAttribute, text) + n + 1, VX_HERE));
        if (!e) return -1;
        memcpy(e->text, name, n + 1);
        e->name = e->text;
        e->next = list->head;
        list->head = e;
    }
    e->value = RMM_AllocName(size_t(size), 1, VX_HERE);
    if (!e->value) return -1;
    memcpy(e->value, value, size_t(size));
    e->size = size;
    return 0;
}

// Returns the list's own storage, not a copy, so the pointer holds only until that attribute is
// set again or deleted. The size is zeroed first and thus is 0 whenever null is returned.
void* ISL_GetUserAttribute(OBJ_Object* owner, const char* name, int32_t* size) {
    if (size) *size = 0;
    UserAttributeList* list = name ? ownerList(owner) : nullptr;
    UserAttribute* e = list ? find(list, name) : nullptr;
    if (!e || !e->value) return nullptr;
    if (size) *size = e->size;
    return e->value;
}

int32_t ISL_GetUserAttributeSize(OBJ_Object* owner, const char* name) {
    int32_t size = 0;
    ISL_GetUserAttribute(owner, name, &size);
    return size;
}

// A name that is not in the list still counts as success; only an owner without a list gives -1.
VXSTATUS ISL_DeleteUserAttribute(OBJ_Object* owner, const char* name) {
    UserAttributeList* list = ownerList(owner);
    if (!list) return -1;
    if (!name) return 0;
    // Walks the links rather than the entries, so removing the first one updates head with no
    // special case. It can stop at the first match because names are unique.
    for (UserAttribute** p = &list->head; *p; p = &(*p)->next)
        if (strcasecmp((*p)->name, name) == 0) {
            UserAttribute* e = *p;
            *p = e->next;
            freeUserAttribute(e);
            break;
        }
    return 0;
}
