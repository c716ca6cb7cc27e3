// The attribute callbacks, the copies of the current attributes that elements carry, the
// scene's material functions and the key texts that find materials and transforms already
// written.
#include <charconv>
#include <cstring>

#include "cvt.h"
#include "vx/rmm.h"

namespace {

// The record is linked at the head of the context's list at once, so callers must have everything
// that can fail ready beforehand. Null when there is no context, its state is not 0 (an open quad
// mesh sets 2), or memory runs out.
E3D_AttrValue* NewRecord(E3D_Medium* t, int32_t kind, int32_t id) {
    Medium3DContext* c = c3d_Context(t);
    if (!c || c->state != 0) return nullptr;
    auto* r = static_cast<E3D_MediumValue*>(RMM_CallocName(1, sizeof(E3D_MediumValue), "c3dattr", __LINE__));
    if (!r) return nullptr;
    r->v.kind = kind;
    r->v.id = id;
    r->v.inUse = 1;
    r->link = c->attributes;
    c->attributes = r;
    return &r->v;
}

// 0xAARRGGBB: alpha 0xFF gives RGB, any other alpha RGBA.
E3D_AttrValue* Colour(E3D_Medium* t, int32_t id, uint32_t word, bool alwaysRgb) {
    const uint32_t a = word >> 24;
    // 0x80FF0000 becomes RGBA 1, 0, 0, 0.502, while 0xFFFF0000 becomes RGB 1, 0, 0. With alwaysRgb
    // the alpha byte is dropped whatever it holds.
    const bool rgb = alwaysRgb || a == 0xFF;
    E3D_AttrValue* v = NewRecord(t, rgb ? E3D_AV_RGB : E3D_AV_RGBA, id);
    if (!v) return nullptr;
    v->value.rgba[0] = float((word >> 16) & 0xFF) / 255.0f;
    v->value.rgba[1] = float((word >> 8) & 0xFF) / 255.0f;
    v->value.rgba[2] = float(word & 0xFF) / 255.0f;
    if (!rgb) v->value.rgba[3] = float(a) / 255.0f;
    return v;
}

E3D_AttrValue* Integer(E3D_Medium* t, int32_t id, int32_t n) {
    E3D_AttrValue* v = NewRecord(t, E3D_AV_INT16, id);
    if (v) v->value.word = uint32_t(n);
    return v;
}

E3D_AttrValue* Packed(E3D_Medium* t, int32_t id, int32_t high, int32_t low) {
    E3D_AttrValue* v = NewRecord(t, E3D_AV_PAIR16, id);
    // The casts to 16 bits keep a negative low half from spreading its sign over the high one:
    // high 1 and low -1 give 0x0001FFFF.
    if (v) v->value.word = (uint32_t(uint16_t(high)) << 16) | uint16_t(low);
    return v;
}

// A double arrives as its two 32-bit halves in memory order.
E3D_AttrValue* Double(E3D_Medium* t, int32_t id, int32_t low, int32_t high) {
    E3D_AttrValue* v = NewRecord(t, E3D_AV_WORDS, id);
    if (v) v->value.words[0] = uint32_t(low), v->value.words[1] = uint32_t(high);
    return v;
}

E3D_AttrValue* S11(E3D_Medium* t, int32_t w) { return Colour(t, 12, uint32_t(w), false); }
// The text is copied before the record is made, because NewRecord links its record immediately;
// the other order could leave a string record without its string in the list.
E3D_AttrValue* S12(E3D_Medium* t, const char* text) {
    Medium3DContext* c = c3d_Context(t);
    if (!c || c->state != 0 || !text) return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(RMM_AllocName(1, n, "c3dattr", __LINE__));
    if (!copy) return nullptr;
    std::memcpy(copy, text, n);
    E3D_AttrValue* v = NewRecord(t, E3D_AV_STRING, 0);
    if (!v) {
        RMM_Free(copy);
        return nullptr;
    }
    v->value.string = copy;
    return v;
}
E3D_AttrValue* S13(E3D_Medium* t, int32_t a, int32_t b) { return Packed(t, 1, a, b); }
E3D_AttrValue* S14(E3D_Medium* t, int32_t n) { return Integer(t, 2, n); }
E3D_AttrValue* S15(E3D_Medium* t, int32_t a, int32_t b, int32_t c) {
    E3D_AttrValue* v = NewRecord(t, E3D_AV_TRIPLE, 3);
    if (v) {
        const int32_t w[3] = {a, b, c};
        std::memcpy(v->value.raw, w, sizeof w);
    }
    return v;
}
E3D_AttrValue* S16(E3D_Medium* t, int32_t a, int32_t b) { return Double(t, 4, a, b); }
E3D_AttrValue* S17(E3D_Medium* t, int32_t a, int32_t b) { return Double(t, 5, a, b); }
E3D_AttrValue* S18(E3D_Medium* t, int32_t a, int32_t b) { return Double(t, 6, a, b); }
E3D_AttrValue* S19(E3D_Medium* t, int32_t a, int32_t b) { return Double(t, 7, a, b); }
// The arguments swap places here: the second goes to the high half, where S13 puts its first.
E3D_AttrValue* S20(E3D_Medium* t, int32_t a, int32_t b) { return Packed(t, 8, b, a); }
E3D_AttrValue* S21(E3D_Medium* t, int32_t n) { return Integer(t, 9, n); }
E3D_AttrValue* S22(E3D_Medium* t, int32_t w) { return Colour(t, 11, uint32_t(w), true); }
E3D_AttrValue* S23(E3D_Medium* t, int32_t a, int32_t b) { return Double(t, 10, a, b); }
E3D_AttrValue* S25(E3D_Medium* t, int32_t w) { return Colour(t, 14, uint32_t(w), false); }
E3D_AttrValue* S26(E3D_Medium* t, int32_t w) { return Colour(t, 16, uint32_t(w), false); }
E3D_AttrValue* S27(E3D_Medium* t, int32_t w) { return Colour(t, 13, uint32_t(w), false); }
E3D_AttrValue* S28(E3D_Medium* t, int32_t w) { return Colour(t, 15, uint32_t(w), false); }
E3D_AttrValue* S31(E3D_Medium* t, int32_t a, int32_t b) { return Double(t, 17, a, b); }
E3D_AttrValue* S34(E3D_Medium* t, int32_t n) { return Integer(t, 21, n); }

// Reads back what Double stored; memcpy avoids reading the words through a pointer of another
// type. The kind is not checked, so the caller picks the value by its id.
double DoubleOf(const E3D_AttrValue* v) {
    double d;
    std::memcpy(&d, v->value.raw, sizeof d);
    return d;
}

void SetTriple(double* to, const E3D_AttrValue* v) {
    for (int i = 0; i < 3; ++i) to[i] = v->value.rgba[i];
}

bool IsColour(const E3D_AttrValue* v) { return v && (v->kind == E3D_AV_RGB || v->kind == E3D_AV_RGBA); }

// Values out of range are replaced, not moved to the nearest bound: a shininess of 200 becomes 25,
// and an alpha of 0 becomes 1, fully opaque.
void Clamp(double* m) {
    if (m[12] < 1e-8 || m[12] > 128) m[12] = 25.0;
    if (m[13] < 1e-8 || m[13] > 1) m[13] = 1.0;
}

// The layout used for every material here: three doubles each for ambient, diffuse, specular and
// emissive, then shininess at 12 and alpha at 13.
void EmptyListDefaults(double* m) {
    const double d[14] = {0.6, 0.6, 0.6, 1.0, 1.0, 1.0, 0.6, 0.6, 0.6, 0, 0, 0, 64.0, 1.0};
    std::memcpy(m, d, sizeof d);
}

// Steps 2 and 3 of the material from a list; false for an empty list (defaults set).
bool FromList(double* m, const E3D_AttrArray* list) {
    if (!list || list->count == 0) {
        EmptyListDefaults(m);
        return false;
    }
    std::memset(m, 0, 14 * sizeof(double));
    // These two stay when the list has no id 17 and no RGBA colour; colours the list does not name
    // stay black from the memset.
    m[12] = 16.0, m[13] = 1.0;
    for (uint32_t i = 0; i < list->count; ++i) {
        const E3D_AttrValue* v = list->values[i];
        if (!v) continue;
        if (v->id >= 13 && v->id <= 16 && IsColour(v)) {
            // ids 13 to 16: ambient, diffuse, specular, emissive
            const int k = 3 * (v->id - 13);
            // Id 14 gives k = 3, so diffuse lands in m[3] to m[5]. When an id is repeated, the
            // later value wins.
            SetTriple(m + k, v);
            // One alpha serves the whole material: the last RGBA colour in the list sets it, and
            // RGB colours leave it alone.
            if (v->kind == E3D_AV_RGBA) m[13] = v->value.rgba[3];
        } else if (v->id == 17) {
            m[12] = DoubleOf(v);
        }
    }
    return true;
}

void Advance(Medium3DScene* s) {
    ++s->meshIdCounter;
    s->meshReference = s->meshIdCounter;
}

// Keys: "%.4f" per number, in the C locale.
struct Key {
    char text[C3D_KEY];
    // Points into this object's own text, so a copied Key would carry a pointer into the old one.
    // Add numbers only in the function that builds the key; afterwards read only text.
    char* p = text;
    void Add(double v) {
        // The last byte is held back for the terminator. A number that does not fit is left out
        // whole, since p moves only on success. Differences beyond the fourth decimal vanish:
        // 0.50001 and 0.5 both give 0.5000.
        auto r = std::to_chars(p, text + C3D_KEY - 1, v, std::chars_format::fixed, 4);
        if (r.ec == std::errc()) p = r.ptr;
        *p = '\0';
    }
    void Add(const double* v, int n) {
        for (int i = 0; i < n; ++i) Add(v[i]);
    }
    // Only the first byte is set, so the bytes after the terminator are undefined; keys must be
    // compared with strcmp, never with memcmp.
    Key() { text[0] = '\0'; }
};

// The short key covers ambient and diffuse only; the full one adds specular, emissive, shininess
// and alpha, 6 + 8 = 14 numbers.
Key MaterialKey(const double* m, bool full) {
    Key k;
    k.Add(m, 6);
    if (full) k.Add(m + 6, 8);
    return k;
}

struct ListEntry {
    int32_t id;
    char key[C3D_KEY];
};

}  // namespace

E3D_AttrValue* c3d_Current(Medium3DContext* c, int id) {
    return c && id >= 0 && id < C3D_ATTR_IDS ? c->current[c3d_CurrentIndex(id)] : nullptr;
}

void c3d_FillAttributeSlots(E3D_Medium* t) {
    t->colour = &S11, t->fontFace = &S12, t->fontStyle = &S13, t->fontFlags = &S14, t->textHeight = &S15;
    t->words4 = &S16, t->words5 = &S17, t->words6 = &S18, t->words7 = &S19, t->alignment = &S20, t->mirror = &S21;
    t->objectColour = &S22, t->rotation = &S23, t->ambientDiffuse = &S11, t->diffuse = &S25, t->emitted = &S26;
    t->ambient = &S27, t->specular = &S28, t->shininess = &S31, t->carried = &S34;
    t->currentColour = &L3D_GetCurrentColour;
}

// Fills the list with copies the caller then owns. Bit 1 selects the material ids, bit 2 the
// others; primitives pass 1 and texts 2. Old contents are overwritten without being freed, so pass
// an empty list. Having nothing to copy is success with a count of 0.
int32_t c3d_ApplyAttributes(E3D_Medium* t, E3D_AttrArray* list, int32_t selection) {
    Medium3DContext* c = c3d_Context(t);
    if (!c || !list) return -1;
    static const int kMaterial[] = {12, 13, 14, 15, 16, 17};
    static const int kOther[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10};
    // Cannot overflow: the ids in the two tables are all different, and c3d_Current returns null
    // for an id of C3D_ATTR_IDS or more.
    const E3D_AttrValue* chosen[C3D_ATTR_IDS];
    uint32_t n = 0;
    if (selection & 1)
        for (int id : kMaterial)
            if (c3d_Current(c, id)) chosen[n++] = c3d_Current(c, id);
    if (selection & 2)
        for (int id : kOther)
            if (c3d_Current(c, id)) chosen[n++] = c3d_Current(c, id);
    // Cleared before anything can fail, so that after an error the caller holds an empty list and
    // not one half filled.
    list->count = 0;
    list->values = nullptr;
    if (!n) return 0;
    auto** values = static_cast<E3D_AttrValue**>(RMM_CallocName(n, sizeof(E3D_AttrValue*), "c3dattr", __LINE__));
    if (!values) return -1;
    for (uint32_t i = 0; i < n; ++i)
        if (!(values[i] = c3d_CopyAttribute(chosen[i]))) {
            // Copy i failed, so exactly the i copies before it are undone.
            for (uint32_t j = 0; j < i; ++j) c3d_FreeAttributeCopy(values[j]);
            RMM_Free(values);
            return -1;
        }
    list->count = n;
    list->values = values;
    return 0;
}

void c3d_MaterialFromAttributes(E3D_Medium* t, const E3D_AttrArray* list) {
    Medium3DScene* s = c3d_Scene(t);
    if (!s) return;
    s->scale = 1.0;
    FromList(s->material, list);
    Clamp(s->material);
    Advance(s);
}

// Works like c3d_MaterialFromAttributes, but raises a weak ambient towards the other colours and
// can free the list's contents once they have been read.
void c3d_MaterialFromAttributesBlended(E3D_Medium* t, E3D_AttrArray* list, int32_t release) {
    Medium3DScene* s = c3d_Scene(t);
    if (!s) return;
    s->scale = 1.0;
    double* m = s->material;
    if (FromList(m, list)) {
        for (int ch = 0; ch < 3; ++ch) {
            const double d = m[3 + ch], sp = m[6 + ch], e = m[9 + ch];
            // The sum test prevents a division by zero, and ambient changes only where diffuse
            // exceeds it.
            if (d + sp + e > 1e-8 && d > m[ch]) {
                // A mean of the three colours, each weighted by itself: diffuse 0.8, specular 0.2
                // and emissive 0 give (0.64 + 0.04) / 1.0 = 0.68. Diffuse 1 alone gives exactly 1,
                // which becomes 0.95.
                m[ch] = (d * d + sp * sp + e * e) / (d + sp + e);
                if (m[ch] == 1.0) m[ch] = 0.95;
            }
        }
        Clamp(m);
    }
    // Frees the values and their array but not the list structure, which belongs to the caller.
    // Zeroing it keeps a later reader from touching freed values.
    if (release && list) {
        for (uint32_t i = 0; i < list->count; ++i) c3d_FreeAttributeCopy(list->values[i]);
        RMM_Free(list->values);
        list->values = nullptr;
        list->count = 0;
    }
    Advance(s);
}

// A null list means the current colour, an empty one the defaults; otherwise only the first value
// counts.
void c3d_MaterialFromColour(E3D_Medium* t, const E3D_AttrArray* list) {
    Medium3DScene* s = c3d_Scene(t);
    if (!s) return;
    Medium3DContext* c = c3d_Context(t);
    double* m = s->material;
    s->scale = 1.0;
    double rgba[4] = {0, 0, 0, 0};
    if (list && list->count == 0) {
        EmptyListDefaults(m);
    } else {
        const E3D_AttrValue* v = list ? list->values[0] : c3d_Current(c, 12);
        if (IsColour(v)) {
            for (int i = 0; i < 3; ++i) rgba[i] = v->value.rgba[i];
            rgba[3] = v->kind == E3D_AV_RGBA ? v->value.rgba[3] : 1.0;
        } else if (list) {
            // A first value that is no colour gives opaque black. Without a current colour alpha
            // stays 0 here, and Clamp then makes it 1.
            rgba[3] = 1.0;
        }
        // Shininess comes from the context even when the colour came from a list. If none is set,
        // the 0 stored below becomes 25 in Clamp.
        const E3D_AttrValue* shine = c3d_Current(c, 17);
        for (int i = 0; i < 3; ++i) m[i] = m[3 + i] = rgba[i], m[6 + i] = m[9 + i] = 0;
        m[12] = shine ? DoubleOf(shine) : 0;
        m[13] = rgba[3];
        if (m[0] < 1e-8 && m[1] < 1e-8 && m[2] < 1e-8)
            for (int i = 0; i < 9; ++i) m[i] = 0;
    }
    Clamp(m);
    Advance(s);
}

void c3d_MaterialFromCurrentColour(E3D_Medium* t) { c3d_MaterialFromColour(t, nullptr); }

void c3d_MaterialMeshDefault(E3D_Medium* t) {
    Medium3DScene* s = c3d_Scene(t);
    if (!s) return;
    const double d[14] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0, 0, 0, 0, 0, 0, 25.0, 1.0};
    std::memcpy(s->material, d, sizeof d);
    s->scale = 1.0;
    Advance(s);
}

// Takes the record as it is: no clamping, no reset of the scale and no new mesh id, unlike the
// other material setters. The record must hold as many doubles as the scene's material.
void c3d_MaterialFromRecord(E3D_Medium* t, const double* record) {
    Medium3DScene* s = c3d_Scene(t);
    if (s && record) std::memcpy(s->material, record, sizeof s->material);
}

namespace {

Key TransformKey(const double* position, const double* forward, const double* up, double scale) {
    Key k;
    k.Add(position, 3);
    k.Add(forward, 3);
    k.Add(up, 3);
    k.Add(scale < 0 ? 1.0 : scale);
    return k;
}

}  // namespace

// The reference is the identity placement: at the origin, forward along z, up along y, scale 1.
void c3d_TransformKeyInit(E3D_Medium* t) {
    Medium3DScene* s = c3d_Scene(t);
    if (!s) return;
    const double p[3] = {0, 0, 0}, f[3] = {0, 0, 1}, u[3] = {0, 1, 0};
    std::memcpy(s->referenceKey, TransformKey(p, f, u, 1.0).text, C3D_KEY);
    s->transformFlag = 1;
}

// Sets the flag to 0 when the placement matches the reference to four decimals. The sign otherwise
// follows text order, not size: "10.0000" sorts before "9.0000". The reference itself is not
// updated.
void c3d_TransformKeyCompare(E3D_Medium* t) {
    Medium3DScene* s = c3d_Scene(t);
    if (!s) return;
    if (s->scale < 0) s->scale = 1.0;
    const int d = std::strcmp(TransformKey(s->position, s->forward, s->up, s->scale).text, s->referenceKey);
    s->transformFlag = d == 0 ? 0 : d < 0 ? -1 : 1;
}

// Returns 1 when the material is new and has to be written, 0 when it is known, with
// materialReference set to the earlier id. Without a scene it also returns 1.
int32_t c3d_MaterialListLookup(E3D_Medium* t) {
    Medium3DScene* s = c3d_Scene(t);
    if (!s) return 1;
    ListEntry e;
    std::memset(&e, 0, sizeof e);
    e.id = s->materialIdCounter;
    // The two VRML formats compare all 14 numbers; for other formats, materials that agree in
    // ambient and diffuse count as the same.
    std::memcpy(e.key, MaterialKey(s->material, s->sourceFormat == kFormatVrml1 || s->sourceFormat == kFormatVrml97).text, C3D_KEY);
    if (!s->materialList) {
        // Without a list every material counts as new: it is written again, never lost.
        s->materialList = c3d_DataListCreate(&e, sizeof e);
        if (s->materialList) s->materialListFlag = 0;
        return 1;
    }
    for (DataList* n = s->materialList->first; n; n = n->next) {
        const auto* have = static_cast<const ListEntry*>(n->data);
        if (std::strcmp(have->key, e.key) == 0) {
            s->materialReference = have->id;
            return 0;
        }
    }
    c3d_DataListAppend(s->materialList, &e, sizeof e);
    return 1;
}

// Clearing the pointer makes the next lookup start a new list, and the flag returns to 1, its
// value while no list exists.
void c3d_MaterialListFree(Medium3DScene* s) {
    if (!s) return;
    c3d_DataListFree(s->materialList);
    s->materialList = nullptr;
    s->materialListFlag = 1;
}

// Compares with the material of the previous call only, so A, B, A reports a change each time. The
// first call always reports one, as there is no earlier key to compare with.
int32_t c3d_MaterialChanged(E3D_Medium* t) {
    Medium3DScene* s = c3d_Scene(t);
    if (!s) return 0;
    Key k = MaterialKey(s->material, true);
    if (s->firstMaterial) {
        s->firstMaterial = 0;
        std::memcpy(s->changedKey, k.text, C3D_KEY);
        return 1;
    }
    if (std::strcmp(k.text, s->changedKey) == 0) return 0;
    std::memcpy(s->changedKey, k.text, C3D_KEY);
    return 1;
}

// Numbers runs of equal materials, not distinct ones: A, A, B, A gives ids 1, 1, 2, 3. Each call
// compares with the one before, so triangles must be passed in ascending order from 0. Returns 1
// where a run starts, and 0 within a run or for unusable input.
int32_t c3d_FaceMaterialIds(E3D_Medium* t, uint32_t index) {
    Medium3DScene* s = c3d_Scene(t);
    if (!s || !s->triangleMaterials || !s->triangleMaterialIds || index >= s->triangleCount) return 0;
    Key k = MaterialKey(s->triangleMaterials + 14 * size_t(index), true);
    int32_t changed = 1;
    // Index 0 restarts the numbering without looking at faceKey, which may still hold the last
    // triangle of an earlier mesh.
    if (index == 0) {
        s->faceId = 1;
    } else if (std::strcmp(k.text, s->faceKey) == 0) {
        changed = 0;
    } else {
        ++s->faceId;
    }
    std::memcpy(s->faceKey, k.text, C3D_KEY);
    s->triangleMaterialIds[index] = s->faceId;
    return changed;
}
