// Object header layout and the helpers the object modules share.
#pragma once

#include "vx/obj.h"

#include <cstddef>

namespace vx::obj {

// The word, the count and the id share the first 8 bytes of every header; the short
// kinds leave the fields they lack unused. Private data keeps the 8-byte alignment that
// the memory manager gives its blocks.
struct Head {
    uint16_t word;
    uint16_t refs;
    uint32_t id;
};

struct Linked {
    Head head;
    OBJ_Object* parent;
    OBJ_Object* first;
    OBJ_Object* prev;
    OBJ_Object* next;
};

constexpr size_t kAlign = 8;
constexpr size_t roundUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
constexpr size_t kShortBytes = roundUp(sizeof(Head));
constexpr size_t kLinkedBytes = roundUp(sizeof(Linked));

constexpr uint16_t kTypeMask = 0x03FF;
constexpr int kKindShift = 10;
constexpr uint16_t kPinned = 0xFFFF; // a count that reached its limit is never lowered again

inline Head* head(OBJ_Object* o) { return reinterpret_cast<Head*>(o); }
inline int kindOf(const OBJ_Object* o) {
    int k = reinterpret_cast<const Head*>(o)->word >> kKindShift;
    return (k == OBJ_HEADER_PLAIN || k == OBJ_HEADER_COUNTED || k == OBJ_HEADER_ID ||
            k == OBJ_HEADER_LINKED)
               ? k
               : 0;
}
inline size_t headerBytes(int kind) { return kind == OBJ_HEADER_LINKED ? kLinkedBytes : kShortBytes; }
inline int typeOf(const OBJ_Object* o) { return reinterpret_cast<const Head*>(o)->word & kTypeMask; }
inline int classOfType(int type) { return (type >> 6) & 15; }
inline bool counted(const OBJ_Object* o) { return o && kindOf(o) >= OBJ_HEADER_COUNTED; }
inline bool hasId(const OBJ_Object* o) { return o && kindOf(o) >= OBJ_HEADER_ID; }
inline bool linked(const OBJ_Object* o) { return o && kindOf(o) == OBJ_HEADER_LINKED; }
inline Linked* links(OBJ_Object* o) { return reinterpret_cast<Linked*>(o); }
inline bool isList(const OBJ_Object* o) {
    return o && kindOf(o) != 0 && typeOf(o) == OBJ_TYPE_OBJLIST;
}
inline bool isDocType(int type) { return type >= OBJ_TYPE_UNKNOWN && type <= OBJ_TYPE_PAGE; }

// Registry (registry.cpp).
uint32_t takeId(OBJ_Object* object, int type);
void returnId(uint32_t id, OBJ_Object* object);

// Object lists (objlist.cpp): the private record of type 453.
struct ListData {
    void* items; // counted array of object pointers, NULL while empty
};
void emptyList(OBJ_Object* list);

// Document model services, defaults filled in (islobjs.cpp).
const OBJ_DocumentHooks& docHooks();

// Unlinks an object from its parent and siblings, fixing the parent's first child.
void unlinkFromSiblings(OBJ_Object* object);

// Lets go of the workspace's list without closing what it names, for a process that starts
// its objects over (obj_workspace.cpp).
void ForgetWorkspace();

} // namespace vx::obj
