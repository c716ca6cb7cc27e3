// Attribute values through the medium 3D interface: made, listed, not made current.
#include "e3dmem.h"
#include "medium.h"

namespace e3d {

namespace {

// Makes a zeroed value and puts it at the head of the context's list. The caller gets a pointer
// into the listed record, not a block of its own. Returns null without a context, in a state other
// than 0, or when memory runs out, so the makers below test the result before writing to it.
E3D_AttrValue* NewValue(E3D_Medium* t, int32_t kind, int32_t id) {
    MediumContext* c = Ctx(t);
    if (!c || c->state != 0) return nullptr;
    auto* v = static_cast<E3D_MediumValue*>(Calloc(1, sizeof(E3D_MediumValue), "l3dattr", __LINE__));
    if (!v) return nullptr;
    v->v.kind = kind;
    v->v.id = id;
    v->v.inUse = 1;
    v->link = c->values;
    c->values = v;
    return &v->v;
}

// 0xAARRGGBB: alpha 255 a colour (kind 11), any other alpha a colour with alpha (kind 12).
E3D_AttrValue* Colour(E3D_Medium* t, int32_t id, uint32_t packed, bool alpha) {
    const uint32_t a = packed >> 24;
    // Without the alpha flag the top byte is ignored. With it, 0x80FF0000 has alpha 128 and
    // becomes an RGBA value with red 1.0 and alpha about 0.502, while 0xFFFF0000 becomes plain
    // RGB.
    const bool opaque = !alpha || a == 255;
    E3D_AttrValue* v = NewValue(t, opaque ? E3D_AV_RGB : E3D_AV_RGBA, id);
    if (!v) return nullptr;
    // This is 1 / 255, so byte 255 maps to 1.0.
    const float k = float(0.00392156862745098);
    v->value.rgba[0] = float((packed >> 16) & 0xFF) * k;
    v->value.rgba[1] = float((packed >> 8) & 0xFF) * k;
    v->value.rgba[2] = float(packed & 0xFF) * k;
    // An RGB value leaves its fourth component at zero, so readers must look at the kind before
    // using it, as S33 does.
    if (!opaque) v->value.rgba[3] = float(a) * k;
    return v;
}

E3D_AttrValue* Words(E3D_Medium* t, int32_t id, int32_t a, int32_t b) {
    E3D_AttrValue* v = NewValue(t, E3D_AV_WORDS, id);
    if (v) v->value.words[0] = uint32_t(a), v->value.words[1] = uint32_t(b);
    return v;
}

// Only the low 16 bits are kept: 65537 is stored as 1 and -1 as 65535.
E3D_AttrValue* Half(E3D_Medium* t, int32_t id, int32_t n) {
    E3D_AttrValue* v = NewValue(t, E3D_AV_INT16, id);
    if (v) v->value.half = uint16_t(n);
    return v;
}

E3D_AttrValue* Pair(E3D_Medium* t, int32_t id, int32_t high, int32_t low) {
    E3D_AttrValue* v = NewValue(t, E3D_AV_PAIR16, id);
    // Both halves are cut to 16 bits first, so a negative low half cannot spread into the high
    // one: high 1 and low -1 give 0x0001FFFF.
    if (v) v->value.word = (uint32_t(uint16_t(high)) << 16) | uint16_t(low);
    return v;
}

E3D_AttrValue* S11(E3D_Medium* t, int32_t c) { return Colour(t, 12, uint32_t(c), true); }
// The string is copied before the value is made, so no listed value is ever left with a null
// string. State and argument are tested first to avoid a pointless copy; if NewValue then fails,
// the copy is still private and is freed here.
E3D_AttrValue* S12(E3D_Medium* t, const char* s) {
    MediumContext* c = Ctx(t);
    if (!c || c->state != 0 || !s) return nullptr;
    char* copy = CopyString(s, "l3dattr", __LINE__);
    if (!copy) return nullptr;
    E3D_AttrValue* v = NewValue(t, E3D_AV_STRING, 0);
    if (!v) {
        Free(copy);
        return nullptr;
    }
    v->value.string = copy;
    return v;
}
E3D_AttrValue* S13(E3D_Medium* t, int32_t a, int32_t b) { return Pair(t, 1, a, b); }
E3D_AttrValue* S14(E3D_Medium* t, int32_t n) { return Half(t, 2, n); }
E3D_AttrValue* S15(E3D_Medium* t, int32_t a, int32_t b, int32_t c) {
    E3D_AttrValue* v = NewValue(t, E3D_AV_TRIPLE, 3);
    // The first two numbers keep 32 bits, the third only its low 16.
    if (v) v->value.triple.a = uint32_t(a), v->value.triple.b = uint32_t(b), v->value.triple.c = uint16_t(c);
    return v;
}
E3D_AttrValue* S16(E3D_Medium* t, int32_t a, int32_t b) { return Words(t, 4, a, b); }
E3D_AttrValue* S17(E3D_Medium* t, int32_t a, int32_t b) { return Words(t, 5, a, b); }
E3D_AttrValue* S18(E3D_Medium* t, int32_t a, int32_t b) { return Words(t, 6, a, b); }
E3D_AttrValue* S19(E3D_Medium* t, int32_t a, int32_t b) { return Words(t, 7, a, b); }
// The arguments are swapped on the way: a goes to the low half and b to the high one, so a = 1, b
// = 2 is stored as 0x00020001. S13 keeps its order.
E3D_AttrValue* S20(E3D_Medium* t, int32_t a, int32_t b) { return Pair(t, 8, b, a); }
E3D_AttrValue* S21(E3D_Medium* t, int32_t n) { return Half(t, 9, n); }
E3D_AttrValue* S22(E3D_Medium* t, int32_t c) { return Colour(t, 11, uint32_t(c), false); }
E3D_AttrValue* S23(E3D_Medium* t, int32_t a, int32_t b) { return Words(t, 10, a, b); }
E3D_AttrValue* S25(E3D_Medium* t, int32_t c) { return Colour(t, 14, uint32_t(c), true); }
E3D_AttrValue* S26(E3D_Medium* t, int32_t c) { return Colour(t, 16, uint32_t(c), true); }
E3D_AttrValue* S27(E3D_Medium* t, int32_t c) { return Colour(t, 13, uint32_t(c), true); }
E3D_AttrValue* S28(E3D_Medium* t, int32_t c) { return Colour(t, 15, uint32_t(c), true); }
E3D_AttrValue* S31(E3D_Medium* t, int32_t a, int32_t b) { return Words(t, 17, a, b); }
E3D_AttrValue* S34(E3D_Medium* t, int32_t n) { return Half(t, 21, n); }

// Reads entry 12 of the current values, the id that S11 gives its colours. It makes nothing and
// does not test the state. Null means there is no such value or it is not a colour, and out is
// then left untouched.
E3D_AttrValue* S33(E3D_Medium* t, double* out) {
    MediumContext* c = Ctx(t);
    E3D_AttrValue* v = c ? c->current[12] : nullptr;
    if (!v || (v->kind != E3D_AV_RGB && v->kind != E3D_AV_RGBA)) return nullptr;
    if (out) {
        for (int i = 0; i < 3; ++i) out[i] = v->value.rgba[i];
        // A plain RGB value is reported as fully opaque.
        out[3] = v->kind == E3D_AV_RGB ? 1.0 : v->value.rgba[3];
    }
    return v;
}

}  // namespace

// S33 is local to this source, so this gives the C entry a name it can link to.
E3D_AttrValue* CurrentColourSlot(E3D_Medium* t, double* out) { return S33(t, out); }

// Two slots, colour and ambientDiffuse, share S11, so both make values with id 12.
void FillAttrSlots(E3D_Medium* t) {
    t->colour = &S11, t->fontFace = &S12, t->fontStyle = &S13, t->fontFlags = &S14, t->textHeight = &S15;
    t->words4 = &S16, t->words5 = &S17, t->words6 = &S18, t->words7 = &S19, t->alignment = &S20, t->mirror = &S21;
    t->objectColour = &S22, t->rotation = &S23, t->ambientDiffuse = &S11, t->diffuse = &S25, t->emitted = &S26;
    t->ambient = &S27, t->specular = &S28, t->shininess = &S31, t->currentColour = &S33, t->carried = &S34;
}

}  // namespace e3d

// Slot 33 as a C entry, for the 3D conversion library's table.
extern "C" VX_EXPORT E3D_AttrValue* L3D_GetCurrentColour(E3D_Medium* t, double* out) {
    return e3d::CurrentColourSlot(t, out);
}
