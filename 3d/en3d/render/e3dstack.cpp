// The attribute stack and the material and colour steps that give its current values to
// OpenGL. Entries are found by id, and for id 59 by id and name bytes, throughout.
#include <cstring>

#include "e3dmem.h"
#include "egfgl.h"
#include "render.h"
#include "vx/msg.h"

namespace {

constexpr const char* kModule = "e3dstack";
constexpr int32_t kShortOfMemory = 34604;
constexpr int32_t kNamed = 59;

// One layer of an attribute's values. A layer that is not owned points at the caller's value,
// which must stay alive until the frame that pushed it is popped.
struct Node {
    Node* below;
    E3D_AttrValue* value;
    bool owned;   // a copy the stack made (value and name freed with the node)
};

// One attribute with its own stack of values, the current one at the top. Frames and replacements
// work on the same nodes, so a frame's pop must find as many nodes on the entry as its push left
// there.
struct Entry {
    Entry* next;
    int32_t id;
    char* name;   // the entry's own copy (id 59)
    Node* top;
    // 1 once the frame being pushed has given this entry a value; cleared for all entries when the
    // next frame starts.
    int32_t pushed;
};

struct Frame {
    Frame* below;
    // Entries really filled in; it may be smaller than the set's count, since null, repeated and
    // locked values are skipped.
    uint32_t count;
    Entry** entries;   // the entries this frame gave a value
};

void Short(int line) { MSG_LogMsg_Named(-1, kShortOfMemory, 0, 0, kModule, line); }

// Two missing names are the same name; a missing one never equals a present one.
bool SameName(const char* a, const char* b) {
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

} // namespace

// The applied values by id: 12, 13, 14, 15, 16, 17, 11.
struct E3D_AttrStack {
    Entry* entries;
    int32_t word;   // 60
    int32_t reserved[3];
    Frame* frames;
    // Compared by address only and never read through, to save sending OpenGL a value it already
    // has.
    const E3D_AttrValue* applied[7];
};

namespace {

// Ids 12 to 17 take slots 0 to 5 and id 11 takes slot 6, so 13 gives 1. Other ids have no slot and
// must not be passed.
int Slot(int32_t id) { return id == 11 ? 6 : id - 12; }

Entry* Find(E3D_AttrStack* s, int32_t id, const char* name) {
    for (Entry* e = s->entries; e; e = e->next)
        if (e->id == id && (id != kNamed || SameName(e->name, name))) return e;
    return nullptr;
}

// A new entry starts without a value, so callers must be ready for a null top. It is linked only
// once its name is copied, so a failure leaves the list as it was.
Entry* FindOrMake(E3D_AttrStack* s, const E3D_AttrValue* v) {
    if (Entry* e = Find(s, v->id, v->name)) return e;
    auto* e = static_cast<Entry*>(E3D_CALLOC(1, sizeof(Entry), kModule));
    if (!e) return Short(__LINE__), nullptr;
    e->id = v->id;
    if (v->id == kNamed && v->name && !(e->name = e3d::CopyString(v->name, kModule, __LINE__))) {
        e3d::Free(e);
        return Short(__LINE__), nullptr;
    }
    e->next = s->entries;
    s->entries = e;
    return e;
}

// A current value whose inUse is 16 can be neither replaced nor covered by a frame. The lock ends
// when its node is popped.
bool Locked(const Entry* e) { return e->top && e->top->value && e->top->value->inUse == 16; }

void FreeValue(E3D_AttrValue* v) {
    if (!v) return;
    if (v->kind == E3D_AV_STRING) e3d::Free(v->value.string);
    e3d::Free(v->name);
    e3d::Free(v);
}

// The applied slots are cleared before the value is freed: a later value could be allocated at the
// same address and would then be taken for one already sent.
void PopNode(E3D_AttrStack* s, Entry* e) {
    Node* n = e->top;
    if (!n) return;
    e->top = n->below;
    // A value no longer current is no longer the one applied.
    for (const E3D_AttrValue*& a : s->applied)
        if (a == n->value) a = nullptr;
    // A borrowed value is left to the caller; only the node goes.
    if (n->owned) FreeValue(n->value);
    e3d::Free(n);
}

bool PushNode(Entry* e, E3D_AttrValue* v, bool owned) {
    auto* n = static_cast<Node*>(E3D_CALLOC(1, sizeof(Node), kModule));
    if (!n) return Short(__LINE__), false;
    n->below = e->top, n->value = v, n->owned = owned;
    e->top = n;
    return true;
}

// A copy the stack owns, its string and name copied too.
E3D_AttrValue* Copy(const E3D_AttrValue* v) {
    auto* c = static_cast<E3D_AttrValue*>(E3D_CALLOC(1, sizeof(E3D_AttrValue), kModule));
    if (!c) return nullptr;
    *c = *v;
    // After the plain copy both pointers still belong to the source. They are cleared first, so
    // that FreeValue on the failure path cannot free the caller's strings.
    c->name = nullptr;
    if (v->kind == E3D_AV_STRING) c->value.string = nullptr;
    if ((v->name && !(c->name = e3d::CopyString(v->name, kModule, __LINE__))) ||
        (v->kind == E3D_AV_STRING && v->value.string &&
         !(c->value.string = e3d::CopyString(v->value.string, kModule, __LINE__)))) {
        FreeValue(c);
        return nullptr;
    }
    return c;
}

// Walks the links rather than the entries, so the head of the list needs no case of its own.
void Unlink(E3D_AttrStack* s, Entry* gone) {
    for (Entry** p = &s->entries; *p; p = &(*p)->next)
        if (*p == gone) {
            *p = gone->next;
            e3d::Free(gone->name);
            e3d::Free(gone);
            return;
        }
}

// One value of the stack's own, locked or not, replacing the top of its attribute.
E3D_AttrValue Colour(int32_t id, float r, float g, float b, int32_t inUse) {
    E3D_AttrValue v{};
    v.kind = E3D_AV_RGB, v.id = id, v.inUse = inUse;
    v.value.rgba[0] = r, v.value.rgba[1] = g, v.value.rgba[2] = b, v.value.rgba[3] = 1.0f;
    return v;
}

} // namespace

// The zeroed block is already a valid empty stack: no entries, no frames, nothing applied.
int32_t EGF3D_CreateAttrStack(E3D_AttrStack** out) {
    if (!out) return -1;
    *out = static_cast<E3D_AttrStack*>(E3D_CALLOC(1, sizeof(E3D_AttrStack), kModule));
    if (!*out) return Short(__LINE__), -1;
    (*out)->word = 60;
    return 0;
}

void EGF3D_DestroyAttrStack(E3D_AttrStack* s) {
    if (!s) return;
    // Nodes go before their entry, and the stack's own copies go with them. The frames' entry
    // pointers dangle afterwards, but the loop below frees only the arrays and never follows them.
    while (Entry* e = s->entries) {
        while (e->top) PopNode(s, e);
        s->entries = e->next;
        e3d::Free(e->name);
        e3d::Free(e);
    }
    while (Frame* f = s->frames) {
        s->frames = f->below;
        e3d::Free(f->entries);
        e3d::Free(f);
    }
    e3d::Free(s);
}

// Changes the current value of each attribute in place, at the same depth, so frames pushed
// earlier still pop correctly. The set is copied and may be a temporary. Values handled before a
// lock or a failure keep their new setting.
int32_t EGF3D_ReplaceAttrValues(E3D_AttrStack* s, const E3D_ValueSet* set) {
    if (!s || !set) return -1;
    for (uint32_t i = 0; set->values && i < set->count; ++i) {
        const E3D_AttrValue* v = set->values[i];
        if (!v) continue;
        Entry* e = FindOrMake(s, v);
        if (!e) return -1;
        if (Locked(e)) return 0;   // a locked value ends the replacement
        E3D_AttrValue* c = Copy(v);
        if (!c) return Short(__LINE__), -1;
        if (!PushNode(e, c, true)) return FreeValue(c), -1;
        // The copy is pushed first: a refused node leaves the old value standing.
        Node* top = e->top;
        // The new node is lifted off, the old one under it popped, and the new one put back. With
        // new, old, base from the top, this leaves new, base; with no old value PopNode has
        // nothing to do.
        e->top = top->below;
        PopNode(s, e);
        top->below = e->top;
        e->top = top;
        e->pushed = 0;
    }
    return 0;
}

// Lays the set's values over the current ones until the matching pop. The values are borrowed, not
// copied. An empty set still makes a frame, so that push and pop stay paired.
int32_t EGF3D_PushAttrFrame(E3D_AttrStack* s, const E3D_ValueSet* set) {
    if (!s || !set) return -1;
    // Marks left by an outer frame would otherwise stop this one from covering the same
    // attributes.
    for (Entry* e = s->entries; e; e = e->next) e->pushed = 0;
    auto* f = static_cast<Frame*>(E3D_CALLOC(1, sizeof(Frame), kModule));
    if (!f) return Short(__LINE__), -1;
    // The set's count is the upper bound, as each value adds one entry at most.
    if (set->count && !(f->entries = static_cast<Entry**>(E3D_CALLOC(set->count, sizeof(Entry*), kModule)))) {
        e3d::Free(f);
        return Short(__LINE__), -1;
    }
    // Pushed before any value, so that a value pushed is always popped again with its frame.
    f->below = s->frames;
    s->frames = f;
    for (uint32_t i = 0; set->values && i < set->count; ++i) {
        E3D_AttrValue* v = set->values[i];
        if (!v) continue;
        Entry* e = FindOrMake(s, v);
        // The frame is already linked here, so popping it takes back the values pushed before the
        // failure.
        if (!e) return -1;
        // A locked value, such as the override colour, stays visible through every frame pushed
        // over it.
        if (e->pushed || Locked(e)) continue;   // the first value of an id only
        if (!PushNode(e, v, false)) return -1;
        e->pushed = 1;
        f->entries[f->count++] = e;
    }
    return 0;
}

// Undoes the latest frame: each entry it recorded loses one node and shows the value below again.
// Without a frame it does nothing.
int32_t EGF3D_PopAttrFrame(E3D_AttrStack* s) {
    if (!s || !s->frames) return 0;
    Frame* f = s->frames;
    s->frames = f->below;
    for (uint32_t i = 0; i < f->count; ++i) {
        Entry* e = f->entries[i];
        PopNode(s, e);
        // Only an entry without any value is removed. An outer frame that recorded the entry still
        // has a node on it, so its pointer cannot be left dangling.
        if (!e->top) Unlink(s, e);
    }
    e3d::Free(f->entries);
    e3d::Free(f);
    return 0;
}

// The result belongs to the stack or to the caller of the push, and holds only until that value is
// popped or replaced. The name counts for id 59 alone.
E3D_AttrValue* EGF3D_GetCurrentAttrValue(E3D_AttrStack* s, int32_t id, const char* name) {
    if (!s) return nullptr;
    Entry* e = Find(s, id, name);
    return e && e->top ? e->top->value : nullptr;
}

int32_t EGF3D_ApplyMaterials(E3D_AttrStack* s) {
    EgfGl* gl = egfgl_Table();
    if (!s || !gl) return -1;
    if (gl->IsEnabled(GL_BLEND)) gl->Disable(GL_BLEND);
    bool blending = false;
    static const struct {
        int32_t id;
        GLenum parameter;
    } order[] = {{13, GL_AMBIENT}, {14, GL_DIFFUSE}, {12, GL_AMBIENT_AND_DIFFUSE}, {15, GL_SPECULAR}, {16, GL_EMISSION}};
    // Id 12 comes after 13 and 14 and sets both of their parameters, so when all three are new, 12
    // decides the ambient and diffuse colour.
    for (const auto& o : order) {
        E3D_AttrValue* v = EGF3D_GetCurrentAttrValue(s, o.id, nullptr);
        // The test is by address: a value edited in place after it was sent is not sent again.
        if (!v || v == s->applied[Slot(o.id)]) continue;
        if (v->kind == E3D_AV_RGB) {
            // Materialfv reads four floats for a colour, so an RGB value needs its alpha filled
            // in. This writes into the value itself, borrowed ones included.
            v->value.rgba[3] = 1.0f;
        } else if (v->kind == E3D_AV_RGBA) {
            if (v->value.rgba[3] < 1.0f && !blending) {
                gl->Enable(GL_BLEND);
                gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                gl->Hint(GL_PERSPECTIVE_CORRECTION_HINT, o.id == 13 ? GL_NICEST : 0x1101);
                blending = true;
            }
        } else {
            // A value of another kind is neither sent nor marked as applied.
            continue;
        }
        gl->Materialfv(GL_FRONT_AND_BACK, o.parameter, v->value.rgba);
        s->applied[Slot(o.id)] = v;
    }
    E3D_AttrValue* shine = EGF3D_GetCurrentAttrValue(s, 17, nullptr);
    if (shine && shine != s->applied[Slot(17)] && shine->kind == E3D_AV_FLOAT) {
        gl->Materialfv(GL_FRONT_AND_BACK, GL_SHININESS, &shine->value.real);
        s->applied[Slot(17)] = shine;
    }
    return 0;
}

// Id 11 sets the whole look of the surface: specular and emission go black, then ambient and
// diffuse take the colour. Callers run it after ApplyMaterials, so a new value of 11 has the last
// word.
int32_t EGF3D_ApplyColour(E3D_AttrStack* s) {
    EgfGl* gl = egfgl_Table();
    if (!s || !gl) return -1;
    E3D_AttrValue* v = EGF3D_GetCurrentAttrValue(s, 11, nullptr);
    if (!v || v == s->applied[Slot(11)] || v->kind != E3D_AV_RGB) return 0;
    const float black[4] = {0, 0, 0, 1};
    gl->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    v->value.rgba[3] = 1.0f;
    gl->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, v->value.rgba);
    s->applied[Slot(11)] = v;
    return 0;
}

int32_t EGF3D_SetDefaultAttrs(E3D_AttrStack* s) {
    if (!s) return -1;
    // Locals will do here, because the replacement copies them. An inUse of 1 leaves them
    // unlocked, so later sets can replace them.
    E3D_AttrValue colour = Colour(12, 0.5f, 0.5f, 0.5f, 1), object = Colour(11, 0.5f, 0.5f, 0.5f, 1);
    E3D_AttrValue shine{};
    shine.kind = E3D_AV_FLOAT, shine.id = 17, shine.inUse = 1, shine.value.real = 70.0f;
    E3D_AttrValue* values[3] = {&colour, &shine, &object};
    const E3D_ValueSet set{3, values};
    if (EGF3D_ReplaceAttrValues(s, &set)) return -1;
    EGF3D_ApplyMaterials(s);
    EGF3D_ApplyColour(s);
    return 0;
}

// Forces one colour on everything drawn with this stack: ids 11 and 12 are set as locked values,
// which later frames and replacements cannot change.
int32_t EGF3D_SetOverrideColour(const E3D_RenderParams* p, E3D_AttrStack* s) {
    if (!p || !s) return -1;
    const uint32_t c = p->overrideColour;
    // The colour is packed as 0xRRGGBB: 0x336699 gives 51, 102 and 153, which become 0.2, 0.4 and
    // 0.6.
    const float r = float((c >> 16) & 0xFF) / 255.0f, g = float((c >> 8) & 0xFF) / 255.0f, b = float(c & 0xFF) / 255.0f;
    E3D_AttrValue colour = Colour(12, r, g, b, 16), object = Colour(11, r, g, b, 16);
    E3D_AttrValue* values[2] = {&colour, &object};
    const E3D_ValueSet set{2, values};
    if (EGF3D_ReplaceAttrValues(s, &set)) return -1;
    EGF3D_ApplyMaterials(s);
    EGF3D_ApplyColour(s);
    return 0;
}

// All or nothing: the new arrays are collected in made, and the primitive's old ones are freed
// only when every allocation has succeeded. A part count of zero leaves a null array.
int32_t EGF3D_AllocPartLists(E3D_Object* o) {
    if (!o || o->type != E3D_PRIMITIVE) return -1;
    E3D_PrimitiveBody& p = o->u.prim;
    static const size_t sizes[3] = {24, 36, 56};
    void* made[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < 3; ++k) {
        if (!p.partCounts[k]) continue;
        if (!(made[k] = E3D_CALLOC(p.partCounts[k], sizes[k], kModule))) {
            for (void*& m : made) e3d::Free(m), m = nullptr;
            MSG_LogMsg_Named(-1, kShortOfMemory, 0, 0, kModule, __LINE__);
            return -1;
        }
    }
    // Arrays made before (a recompile's) go: their lists were deleted with the old block.
    for (int k = 0; k < 3; ++k) e3d::Free(p.partLists[k]), p.partLists[k] = made[k];
    return 0;
}
