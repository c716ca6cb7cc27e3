// Field access common to the 3D object types, and the routines of the object model that the
// other modules of the library share.
#pragma once

#include <cstdint>

#include "vx/en3d.h"

// A primitive's edge and vertex part records (36 and 56 bytes): the list block's first five
// words, then the edge's points (owned by the record) or the corner point.
#pragma pack(push, 4)
typedef struct E3D_EdgePart {
    uint32_t first;
    uint16_t flags;
    uint32_t owner, count, kind;
    uint32_t pointCount;
    E3D_Point* points;
    int32_t closed;   // 1: a closed loop
} E3D_EdgePart;
#pragma pack(pop)
typedef struct E3D_VertexPart {
    uint32_t first;
    uint16_t flags;
    uint32_t owner, count, kind, word;
    E3D_Point p;
    int32_t selected;
} E3D_VertexPart;
static_assert(sizeof(E3D_EdgePart) == 36 && sizeof(E3D_VertexPart) == 56, "part records");

namespace e3d {

inline bool IsType(uint32_t t) { return t >= E3D_PRIMITIVE && t <= E3D_GROUP50; }
// Containers for the walk (a reference list is a leaf).
inline bool IsContainer(uint32_t t) { return t >= E3D_SCENE && t <= E3D_GROUP50 && t != E3D_REFLIST; }

E3D_ChildList* Children(E3D_Object* o);     // the child list, or nullptr for a type without one
E3D_AttrArray* Attrs(E3D_Object* o);        // nullptr outside 42 to 50
MPL_Matrix3D* Transform(E3D_Object* o);     // nullptr for a primitive
uint32_t* ContainerFlags(E3D_Object* o);    // the flag word after the transform; nullptr for a primitive

// EEL3D_CreateObject's selectors.
void* CreateObjectEntry(void* object, int32_t selector, VXLPARAM value, int32_t flags);
// EEL3D_GetView's selectors (those of the medium interface, the others' missing results).
int32_t GetViewEntry(void* object, int32_t selector, VXLPARAM argument, VXLPARAM output);

// Selector 0: a new object of a type 42 to 50 (message 33948 when memory is short).
E3D_Object* Create(int32_t type);
// Selector 1: the object and everything it owns; nullptr does nothing.
void Destroy(E3D_Object* o);
// Selector 4: appends the child to the container's child list (refused by a type without one,
// whose child's links are cleared).
void Append(E3D_Object* container, E3D_Object* child);
// Selector 3.
void SetFlags(E3D_Object* o, int32_t flags);
// -1 when the flags have 0x20 and the object's skip bit is set, else 0.
int32_t TestSkip(E3D_Object* o, int32_t flags);
void EmptyBox(E3D_Box* b);
// The three part arrays with the edges' point lists; counts left as they are.
void FreePartLists(E3D_PrimitiveBody* p);

// A value's copy and its release (a string value owns its string, a named one its name).
E3D_AttrValue* CopyValue(const E3D_AttrValue* v, const char* module, int line);
void FreeValue(E3D_AttrValue* v);
void FreeAttrs(E3D_AttrArray* a);
// The geometry data block of a kind with everything it owns.
void FreeGeometry(int32_t kind, void* data);
// The scene-graph shapes' blocks (kinds 16, 18 to 21: their arrays; 14, 17 and 42: the whole block).
void FreeShape(int32_t kind, void* data);

}  // namespace e3d
