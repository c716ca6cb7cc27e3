// Light objects: snapshots of the properties a save changes (names, storages, formats, save
// attributes, state), taken of a whole tree before a save and written back when the save
// fails or was only a copy.
#include "doc_internal.h"

#include "vx/isl.h"
#include "vx/rmm.h"

#include <cstring>
#include <initializer_list>

namespace vx::doc {
namespace {

struct LightRecord {
    int32_t kind;             // 106
    uint16_t state;           // 159
    char name[82];            // 100
    char* saveName;           // 134
    OBJ_Object* source;       // 135
    OBJ_Object* target;       // 136
    int32_t format;           // 132
    int32_t saveFormat;       // 133
    int32_t attributes[2];    // 138, 139
    char* attributeText[2];   // 140, 141
};

LightRecord* light(OBJ_Object* o) {
    return typeOf(o) == OBJ_TYPE_LIGHT ? static_cast<LightRecord*>(OBJ_PrivateDataTrace(o, VX_HERE)) : nullptr;
}

VXSTATUS destroyLight(OBJ_Object* o) {
    LightRecord* r = light(o);
    if (!r) return -1;
    release(r->source);
    release(r->target);
    r->source = r->target = nullptr;
    for (char** t : {&r->saveName, &r->attributeText[0], &r->attributeText[1]}) {
        if (*t) RMM_Free(*t);
        *t = nullptr;
    }
    return 0;
}

OBJ_Object* makeLight() {
    // Set each time: a reset of the object registry may have cleared it.
    OBJ_SetDestroyHook(OBJ_TYPE_LIGHT, destroyLight);
    void* priv = nullptr;
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_LIGHT, OBJ_CREATE_COUNTED | OBJ_CREATE_LINKED,
                                          int32_t(sizeof(LightRecord)), &priv, VX_HERE);
    if (o && priv) memset(priv, 0, sizeof(LightRecord));
    return o;
}

void storeText(char*& field, VXLPARAM value) {
    if (field) RMM_Free(field);
    field = copyText(reinterpret_cast<const char*>(value));
}

VXSTATUS setLight(OBJ_Object* o, int32_t id, VXLPARAM v) {
    LightRecord* r = light(o);
    if (!r) return -1;
    switch (id) {
    case 100: {
        memset(r->name, 0, sizeof r->name);
        if (const char* s = reinterpret_cast<const char*>(v)) memcpy(r->name, s, strnlen(s, kNameMax));
        return 0;
    }
    case 106: r->kind = int32_t(v); return 0;
    case 132: r->format = int32_t(v); return 0;
    case 133: r->saveFormat = int32_t(v); return 0;
    case 138: r->attributes[0] = int32_t(v); return 0;
    case 139: r->attributes[1] = int32_t(v); return 0;
    case 159: r->state = uint16_t(v); return 0;
    case 134: storeText(r->saveName, v); return 0;
    case 140: storeText(r->attributeText[0], v); return 0;
    case 141: storeText(r->attributeText[1], v); return 0;
    case 135:
        release(r->source);
        r->source = reinterpret_cast<OBJ_Object*>(v);
        return 0;
    case 136:
        release(r->target);
        r->target = reinterpret_cast<OBJ_Object*>(v);
        return 0;
    default: return -1;
    }
}

VXLPARAM getLight(OBJ_Object* o, int32_t id) {
    LightRecord* r = light(o);
    if (!r) return 0;
    switch (id) {
    case 100: return VXLPARAM(r->name);
    case 106: return r->kind;
    case 132: return r->format;
    case 133: return r->saveFormat;
    case 138: return r->attributes[0];
    case 139: return r->attributes[1];
    case 159: return r->state;
    case 134: return VXLPARAM(r->saveName);
    case 140: return VXLPARAM(r->attributeText[0]);
    case 141: return VXLPARAM(r->attributeText[1]);
    case 135: return VXLPARAM(r->source);
    case 136: return VXLPARAM(r->target);
    default: return 0;
    }
}

// The same order both ways; each storage gains a reference for its new holder.
void copyProperties(OBJ_Object* from, OBJ_Object* to) {
    ISL_SetProperty(to, DOC_PROP_LAYER_KIND, ISL_GetProperty(from, DOC_PROP_LAYER_KIND));
    ISL_SetProperty(to, DOC_PROP_STATE, ISL_GetProperty(from, DOC_PROP_STATE) & 0xFFFF);
    for (int32_t id : {135, 136}) {
        auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(from, id));
        if (s) OBJ_AddReferenceTrace(s, VX_HERE);
        ISL_SetProperty(to, id, VXLPARAM(s));
    }
    for (int32_t id : {132, 133, 100, 134, 138, 139, 140, 141}) ISL_SetProperty(to, id, ISL_GetProperty(from, id));
}

VXSTATUS snapshot(OBJ_Object* o, bool tree, OBJ_Object** out) {
    *out = nullptr;
    if (classOf(o) != OBJ_CLASS_DOCUMENT) return -1;
    OBJ_Object* l = makeLight();
    if (!l) return -1;
    *out = l;
    copyProperties(o, l);
    if (!tree || isLayer(o)) return 0;
    OBJ_Object* previous = l;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
        OBJ_Object* child = nullptr;
        if (snapshot(c, true, &child) != 0) {
            release(child);
            return -1;
        }
        if (OBJ_InsertObjectTrace(l, previous, child, VX_HERE) != 0) {
            release(child);
            return -1;
        }
        previous = child;
    }
    return 0;
}

VXSTATUS restore(OBJ_Object* l, bool tree, OBJ_Object* o) {
    if (classOf(o) != OBJ_CLASS_DOCUMENT || !light(l)) return -1;
    copyProperties(l, o);
    if (!tree || isLayer(o)) return 0;
    OBJ_Object* lc = OBJ_GetFirstChildTrace(l, VX_HERE);
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
        if (restore(lc, true, c) != 0) return -1;
        lc = OBJ_GetNextSiblingTrace(lc, VX_HERE);
    }
    return 0;
}

} // namespace
} // namespace vx::doc

using namespace vx::doc;

VXLPARAM DOCLT_Func(OBJ_Object* o, int32_t selector, VXLPARAM value, VXLPARAM other) {
    switch (selector) {
    case 0: return VXLPARAM(makeLight());
    case 1: return destroyLight(o);
    case 2: return snapshot(o, value != 0, reinterpret_cast<OBJ_Object**>(other));
    case 3: return restore(o, value != 0, reinterpret_cast<OBJ_Object*>(other));
    case 4: return setLight(o, int32_t(value), other);
    case 5: return getLight(o, int32_t(value));
    default: return -1;
    }
}
