// Styles and the style sheet, and the application of a style to the reader state.
#include "etxostyl.h"

#include "rtfctlwd.h"

#include "vx/rmm.h"

#include <cstring>

namespace etx {

namespace {

// Builds styles from the reader state, keeps them in a sheet by type and number, and writes a
// style's saved properties back into a state. Creation takes a snapshot of the state, and
// etxostyl_Add hands the style to a sheet. EtxApplyStyle later finds it in the sheet of slot 2 and
// applies its based-on chain before its own snapshot. The release and copy routines reach the
// object system through the kind table.
int32_t Prop(const char* word) {
    return rtfparse_TokenLookupInfoByName(word, int32_t(std::strlen(word)))->propertyId;
}

bool Set(uint16_t v) { return v != kPropUnset; }

int32_t ReleaseStyle(EtxObject* o) {
    EtxStyle* s = StyleOf(o);
    if (s->formatting) etxobj_Release(s->formatting);
    EtxSnapshotRelease(s->properties);
    s->formatting = nullptr;
    s->properties = nullptr;
    return 0;
}

EtxPropertySet* CopySnapshot(const EtxPropertySet* p) {
    if (!p) return nullptr;
    auto* c = static_cast<EtxPropertySet*>(RMM_AllocName(1, sizeof(EtxPropertySet), "etxostyl.c", __LINE__));
    if (!c) return nullptr;
    std::memcpy(c, p, sizeof *c);
    // The memcpy also brought the original's cell array and lower level. The copy drops both,
    // since they stay with the original; the slots are kept, each with a reference of its own.
    c->cells = nullptr;
    c->cellCount = c->cellCapacity = 0;
    c->below = nullptr;
    for (EtxObject*& slot : c->slots)
        if (slot) etxobj_Clone(slot);
    return c;
}

EtxObject* CopyStyle(const EtxObject* o) {
    const auto* s = static_cast<const EtxStyle*>(Body(o));
    EtxObject* c = etxobj_Create(kStringModuleA, int32_t(sizeof(EtxStyle)));
    if (!c) return nullptr;
    EtxStyle* d = StyleOf(c);
    *d = *s;
    // Must come before any release of the copy: until both pointers are replaced, it holds the
    // original's formatting and snapshot without a reference.
    d->formatting = s->formatting ? etxobj_Clone(s->formatting) : nullptr;
    d->properties = CopySnapshot(s->properties);
    if (s->properties && !d->properties) {
        etxobj_Release(c);
        return nullptr;
    }
    return c;
}

int32_t ReleaseSheet(EtxObject* o) {
    for (EtxStyleNode* n = SheetOf(o)->first; n;) {
        // Read before the node is freed.
        EtxStyleNode* next = n->next;
        etxobj_Release(n->style);
        RMM_Free(n);
        n = next;
    }
    SheetOf(o)->first = nullptr;
    return 0;
}

EtxObject* CopySheet(const EtxObject* o) {
    EtxObject* c = etxostyl_CreateSheet();
    if (!c) return nullptr;
    // Points at the link to fill next, so the copy keeps the order of the original. The styles
    // themselves are shared, not duplicated.
    EtxStyleNode** at = &SheetOf(c)->first;
    for (const EtxStyleNode* n = static_cast<const EtxStyleSheet*>(Body(o))->first; n; n = n->next) {
        auto* node = static_cast<EtxStyleNode*>(RMM_AllocName(1, sizeof(EtxStyleNode), "etxostyl.c", __LINE__));
        if (!node) break;  // the copy ends early
        node->style = etxobj_Clone(n->style);
        node->next = nullptr;
        *at = node;
        at = &node->next;
    }
    return c;
}

// The classes of every property a snapshot was given.
uint32_t GivenClasses(const EtxPropertySet* p) {
    uint32_t classes = 0;
    if (!p) return 0;
    for (int32_t i = 0; i < kPropertyCount; ++i)
        if (p->values[i] != kPropNotGiven) classes |= EtxPropertyClass(i);
    return classes;
}

// Works from the farthest base up to the style itself, so nearer styles are written last. Each
// level adds its own classes to those its bases must skip: if a style gives class 1 and its base
// classes 1 and 2, the base writes only class 2 and its own base gets neither. A missing base does
// not fail the style.
int32_t Apply(EtxReaderState* state, EtxObject* sheet, uint32_t type, uint16_t number, uint32_t skip, int32_t depth) {
    EtxStyle* s = StyleOf(etxostyl_Find(sheet, type, number));
    if (!s) return -1;
    const uint32_t own = GivenClasses(s->properties);
    // A style based on itself counts as having no base; a longer loop, such as 1 on 2 on 1, ends
    // at the depth limit.
    if (depth < kMaxBasedOnDepth && Set(s->id.basedOn) && s->id.basedOn != kNoBaseStyle && s->id.basedOn != number)
        Apply(state, sheet, type, s->id.basedOn, skip | own, depth + 1);
    return s->properties ? EtxApplySnapshot(state, s->properties, skip) : 0;
}

}  // namespace

void FillStyleRoutines(KindRoutines* table) {
    table[kStringModuleA].release = ReleaseStyle;
    table[kStringModuleA].copy = CopyStyle;
    table[kStringModuleB].release = ReleaseSheet;
    table[kStringModuleB].copy = CopySheet;
}

EtxObject* etxostyl_Create(EtxReaderState* state, const char* name, int32_t length) {
    if (!state) return nullptr;
    EtxObject* o = etxobj_Create(kStringModuleA, int32_t(sizeof(EtxStyle)));
    if (!o) return nullptr;
    EtxStyle* s = StyleOf(o);
    const uint16_t para = EtxGetProperty(state, kPropParagraphStyle), chr = EtxGetProperty(state, kPropCharacterStyle),
                   sect = EtxGetProperty(state, kPropSectionStyle);
    // The paragraph number wins over the character number, and that over the section number. With
    // none set, the style is paragraph style 0.
    if (Set(para)) s->id = {para, 0, kParagraphStyle, 0, 0, 0};
    else if (Set(chr)) s->id = {chr, 0, kCharacterStyle, 0, 0, 0};
    else if (Set(sect)) s->id = {sect, 0, kSectionStyle, 0, 0, 0};
    else s->id = {0, 0, kParagraphStyle, 0, 0, 0};
    const uint16_t additive = EtxGetProperty(state, Prop("additive"));
    if (Set(additive) && additive != 0) s->id.flags |= 1;
    s->id.basedOn = EtxGetProperty(state, Prop("sbasedon"));
    s->id.next = EtxGetProperty(state, Prop("snext"));
    if (name && length > 0) std::memcpy(s->name, name, size_t(length < kStyleNameBytes ? length : kStyleNameBytes));
    s->properties = EtxSnapshot(state);
    if (!s->properties) {
        etxobj_Release(o);
        return nullptr;
    }
    // A style never keeps a sheet or a style: the sheet holds its styles, and the circle
    // would keep both alive.
    for (EtxObject*& slot : s->properties->slots)
        if (slot && (slot->kind == kStringModuleA || slot->kind == kStringModuleB)) {
            etxobj_Release(slot);
            slot = nullptr;
        }
    return o;
}

int32_t etxostyl_SetFormatting(EtxObject* style, EtxObject* formatting) {
    EtxStyle* s = StyleOf(style);
    if (!s || !formatting || formatting->kind != kLineModuleRecord) {
        etxobj_Release(formatting);
        return -1;
    }
    if (s->formatting) etxobj_Release(s->formatting);
    s->formatting = formatting;
    return 0;
}

// Points into the style, so it lasts only as long as the style does.
const EtxStyleIdentity* etxostyl_Identity(EtxObject* style) {
    EtxStyle* s = StyleOf(style);
    return s ? &s->id : nullptr;
}

EtxObject* etxostyl_CreateSheet() { return etxobj_Create(kStringModuleB, int32_t(sizeof(EtxStyleSheet))); }

int32_t etxostyl_Add(EtxObject* sheet, EtxObject* style) {
    EtxStyleSheet* sh = SheetOf(sheet);
    EtxStyle* s = StyleOf(style);
    if (!sh || !s) {
        etxobj_Release(style);
        return -1;
    }
    for (EtxStyleNode* n = sh->first; n; n = n->next) {
        const EtxStyleIdentity& id = StyleOf(n->style)->id;
        // Numbers are separate for each type: character style 3 and paragraph style 3 stand side
        // by side. A second definition of the same pair takes over the node, and the old style
        // loses the sheet's reference.
        if (id.type == s->id.type && id.number == s->id.number) {
            etxobj_Release(n->style);
            n->style = style;
            return 0;
        }
    }
    auto* node = static_cast<EtxStyleNode*>(RMM_AllocName(1, sizeof(EtxStyleNode), "etxostyl.c", __LINE__));
    if (!node) {
        etxobj_Release(style);
        return -1;
    }
    node->style = style;
    // New styles go to the front. The order does not matter to etxostyl_Find, as a type and number
    // pair occurs once.
    node->next = sh->first;
    sh->first = node;
    return 0;
}

// The result is borrowed from the sheet; a caller that keeps it must take its own reference.
EtxObject* etxostyl_Find(EtxObject* sheet, uint32_t type, uint16_t number) {
    EtxStyleSheet* sh = SheetOf(sheet);
    if (!sh) return nullptr;
    for (EtxStyleNode* n = sh->first; n; n = n->next) {
        const EtxStyleIdentity& id = StyleOf(n->style)->id;
        if (id.number == number && id.type == type) return n->style;
    }
    return nullptr;
}

int32_t EtxApplyStyle(EtxReaderState* state, uint32_t type, uint16_t number, int32_t propagate, uint32_t skipClasses) {
    (void)propagate;  // every write already reaches the level in force
    if (!state) return -1;
    // A state without a sheet in slot 2 gives -1, like an unknown number.
    return Apply(state, EtxGetSlot(state, 2), type, number, skipClasses, 0);
}

}  // namespace etx
