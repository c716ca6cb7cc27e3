// Creation, header services, reference counts, release with the destroy hooks, copying.
#include "objects/tree/obj_internal.h"

#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/alloc_guard.h"

using namespace vx::obj;

namespace {

constexpr MSGID kMsgOutOfMemory = 1273;
constexpr MSGID kMsgObjectError = 34141;
constexpr int kTypes = 1024;
constexpr int kClasses = 16;

struct ObjCreatState {
    OBJ_DestroyHook typeHooks[kTypes];
    OBJ_DestroyHook classHooks[kClasses];
};
ObjCreatState g_objcreat;

// Hooks whose refusal keeps the object: documents, windows that may still be shown, light
// objects.
bool mayRefuse(int type) {
    return classOfType(type) == OBJ_CLASS_DOCUMENT || type == OBJ_TYPE_DOCWIN ||
           type == OBJ_TYPE_REFWIN || type == OBJ_TYPE_DETAILWIN || type == OBJ_TYPE_LIGHT;
}

VXSTATUS runHook(OBJ_Object* o, int type) {
    if (type == OBJ_TYPE_OBJLIST) {
        emptyList(o);
        return 0;
    }
    OBJ_DestroyHook hook = g_objcreat.typeHooks[type];
    if (!hook) hook = g_objcreat.classHooks[classOfType(type)];
    return hook ? hook(o) : 0;
}

enum class Fate { Kept, Freed, Refused };

// The plain header has no count; its unused count field marks a destruction under way so
// that a hook releasing the object again does nothing.
constexpr uint16_t kDying = 1;

Fate release(OBJ_Object* o) {
    int kind = kindOf(o);
    if (!kind) return Fate::Kept;
    Head* h = head(o);
    if (kind >= OBJ_HEADER_COUNTED) {
        // 0: its destruction is under way (a hook released it again).
        if (h->refs == 0 || h->refs == kPinned) return Fate::Kept;
        if (--h->refs > 0) return Fate::Kept;
    } else {
        if (h->refs == kDying) return Fate::Kept;
        h->refs = kDying;
    }
    int type = typeOf(o);
    VXSTATUS r = runHook(o, type);
    if (r != 0 && mayRefuse(type)) {
        // The object lives on, so it keeps its id and the reference the caller holds.
        h->refs = kind >= OBJ_HEADER_COUNTED ? 1 : 0;
        return Fate::Refused;
    }
    if (kind >= OBJ_HEADER_ID) returnId(h->id, o);
    if (kind == OBJ_HEADER_LINKED) {
        Linked* l = links(o);
        while (OBJ_Object* child = l->first) {
            if (release(child) == Fate::Freed) continue;
            // Held elsewhere too, or refused: it survives, outside the tree.
            if (l->first == child) {
                Linked* c = links(child);
                l->first = c->next;
                if (c->next) links(c->next)->prev = nullptr;
                c->parent = c->prev = c->next = nullptr;
            }
        }
        unlinkFromSiblings(o);
    }
    RMM_Free(o);
    return Fate::Freed;
}

} // namespace

namespace vx::obj {

void unlinkFromSiblings(OBJ_Object* o) {
    Linked* l = links(o);
    if (l->prev) links(l->prev)->next = l->next;
    else if (l->parent && links(l->parent)->first == o) links(l->parent)->first = l->next;
    if (l->next) links(l->next)->prev = l->prev;
    l->parent = l->prev = l->next = nullptr;
}

} // namespace vx::obj

OBJ_Object* OBJ_CreateObjectTrace(int32_t type, uint32_t flags, int32_t privateSize,
                                  void** privateData, const char* file, int line) {
    if (privateSize < 0 || type < 0 || type >= kTypes) return nullptr;
    if (privateData) *privateData = nullptr;
    int kind = (flags & OBJ_CREATE_LINKED)    ? OBJ_HEADER_LINKED
               : (flags & OBJ_CREATE_ID)      ? OBJ_HEADER_ID
               : (flags & OBJ_CREATE_COUNTED) ? OBJ_HEADER_COUNTED
                                              : OBJ_HEADER_PLAIN;
    size_t bytes = headerBytes(kind) + size_t(privateSize);
    // An object list's private record is read by the list operations whatever size the
    // creator asked for.
    if (type == OBJ_TYPE_OBJLIST && bytes < headerBytes(kind) + sizeof(ListData))
        bytes = headerBytes(kind) + sizeof(ListData);
    auto* o = static_cast<OBJ_Object*>(RMM_CallocName(1, bytes, file, line));
    if (!o) {
        MSG_LogMsg_Named(-1, kMsgOutOfMemory, 0, 0, __FILE__, __LINE__);
        return nullptr;
    }
    RMM_ChownName(o, file, line);
    Head* h = head(o);
    h->word = uint16_t(type | (kind << kKindShift));
    if (kind >= OBJ_HEADER_COUNTED) h->refs = 1;
    if (kind == OBJ_HEADER_ID || (kind == OBJ_HEADER_LINKED && (flags & OBJ_CREATE_ID)))
        h->id = takeId(o, type);
    if (privateData) *privateData = reinterpret_cast<char*>(o) + headerBytes(kind);
    return o;
}

uint32_t OBJ_GetObjectIDTrace(OBJ_Object* o, const char*, int) { return hasId(o) ? head(o)->id : 0; }

int32_t OBJ_GetTypeTrace(OBJ_Object* o, const char*, int) { return o ? typeOf(o) : 0; }

int32_t OBJ_GetClassTrace(OBJ_Object* o, const char*, int) {
    return o ? classOfType(typeOf(o)) : 0;
}

int32_t OBJ_GetClassFromTypeTrace(int32_t type, const char*, int) { return classOfType(type); }

uint16_t OBJ_ChangeObjectTypeTrace(OBJ_Object* o, int32_t type, const char*, int) {
    if (!o) return 0;
    Head* h = head(o);
    h->word = uint16_t((h->word & ~kTypeMask) | (uint32_t(type) & kTypeMask));
    return h->word;
}

void* OBJ_PrivateDataTrace(OBJ_Object* o, const char*, int) {
    int kind = o ? kindOf(o) : 0;
    return kind ? reinterpret_cast<char*>(o) + headerBytes(kind) : nullptr;
}

int32_t OBJ_AddReferenceTrace(OBJ_Object* o, const char* file, int line) try {
    if (!counted(o)) return 0;
    Head* h = head(o);
    if (h->refs == 0) return 0; // being destroyed: no new holder can keep it
    if (h->refs == kPinned) return kPinned;
    if (++h->refs == kPinned)
        // The count cannot go higher, nor may it fall back: the object stays for good
        // rather than being freed under a holder.
        MSG_LogMsg_Named(-1, kMsgObjectError, VXLPARAM("reference count at its limit, object kept"),
                         VXLPARAM(file ? file : ""), file, line);
    return h->refs;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t OBJ_GetReferenceTrace(OBJ_Object* o, const char*, int) {
    return counted(o) ? head(o)->refs : 0;
}

VXSTATUS OBJ_DestroyObjectTrace(OBJ_Object* o, const char*, int) {
    if (!o) return -1;
    return release(o) == Fate::Refused ? -1 : 0;
}

OBJ_Object* OBJ_CopyObjectTrace(OBJ_Object* o, const char* file, int line) {
    if (!o || !kindOf(o)) return nullptr;
    OBJ_Object* copy = nullptr;
    switch (typeOf(o)) {
    case OBJ_TYPE_LAYER: copy = docHooks().copyLayer(o); break;
    case OBJ_TYPE_USERATTRS: copy = docHooks().copyUserAttributeList(o); break;
    default: return nullptr;
    }
    if (copy) RMM_ChownName(copy, file, line);
    return copy;
}

OBJ_DestroyHook OBJ_SetDestroyHook(int32_t type, OBJ_DestroyHook hook) {
    if (type < 0 || type >= kTypes) return nullptr;
    OBJ_DestroyHook old = g_objcreat.typeHooks[type];
    g_objcreat.typeHooks[type] = hook;
    return old;
}

OBJ_DestroyHook OBJ_SetClassDestroyHook(int32_t objectClass, OBJ_DestroyHook hook) {
    if (objectClass < 0 || objectClass >= kClasses) return nullptr;
    OBJ_DestroyHook old = g_objcreat.classHooks[objectClass];
    g_objcreat.classHooks[objectClass] = hook;
    return old;
}
