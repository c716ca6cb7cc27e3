// Objects by id and the default objects a member takes for an object id of 0.
#include "ctl_support.h"

namespace vx::ctl {
namespace {

constexpr int32_t kPageType = 68;

OBJ_Object* OnlyChild(OBJ_Object* object) {
    OBJ_Object* child = OBJ_GetFirstChildTrace(object, __FILE__, __LINE__);
    if (!child || OBJ_GetNextSiblingTrace(child, __FILE__, __LINE__)) return nullptr;
    return child;
}

} // namespace

OBJ_Object* SingleChildObject(OBJ_Object* object) {
    if (!object) return nullptr;
    while (OBJ_Object* child = OnlyChild(object)) object = child;
    return object;
}

OBJ_Object* DefaultObject(OBJ_Object* object) {
    if (!object) return nullptr;
    while (OBJ_GetTypeTrace(object, __FILE__, __LINE__) != kPageType) {
        OBJ_Object* child = OnlyChild(object);
        if (!child) break;
        object = child;
    }
    return object;
}

uint32_t DefaultObjectId(OBJ_Object* object) {
    OBJ_Object* o = DefaultObject(object);
    return o ? OBJ_GetObjectIDTrace(o, __FILE__, __LINE__) : 0;
}

uint32_t SingleChildObjectId(OBJ_Object* object) {
    OBJ_Object* o = SingleChildObject(object);
    return o ? OBJ_GetObjectIDTrace(o, __FILE__, __LINE__) : 0;
}

uint32_t IdOf(OBJ_Object* object) { return object ? OBJ_GetObjectIDTrace(object, __FILE__, __LINE__) : 0; }

OBJ_Object* ObjectOf(uint32_t id) { return id ? OBJ_GetObjectFromIDTrace(id, __FILE__, __LINE__) : nullptr; }

int32_t TypeOf(OBJ_Object* object) { return object ? OBJ_GetTypeTrace(object, __FILE__, __LINE__) : 0; }

} // namespace vx::ctl
