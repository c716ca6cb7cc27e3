// Fields, form fields and footnotes as the readers make them.
#include "etxofld.h"
#include "etxostr.h"
#include "rtfctlwd.h"

#include "vx/rmm.h"

#include <cstring>

namespace etx {

namespace {

// Builds field, form-field and footnote objects from the reader state's properties and slots, and
// supplies the routines by which the object tree releases, copies and extends them.
// FillFieldRoutines enters those routines in a table indexed by kind. Instructions, stored
// results, fonts and note lists are shared by reference, while a field's visible result is its own
// copy, because it is linked to exactly one parent. Property ids are looked up by name once and
// kept in function statics.
int32_t Prop(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->propertyId; }
// Two different values mean that a property is absent, so both are ruled out before it is read as
// a number.
bool Given(uint16_t v) { return v != kPropUnset && v != kPropNotGiven; }

// The result hangs below the field alone: its links all lead back to the field.
void Attach(EtxObject* field, EtxObject* result) {
    if (!result) return;
    result->parent = result->next = result->prev = field;
}
void Detach(EtxObject* result) {
    if (result) result->parent = result->next = result->prev = nullptr;
}

int32_t FieldRelease(EtxObject* o) {
    EtxField* f = FieldOf(o);
    etxobj_Release(f->instruction);
    etxobj_Release(f->storedResult);
    // The links are cut first, so that releasing the result cannot lead back into the field that
    // is being released.
    Detach(f->result);
    etxobj_Release(f->result);
    f->instruction = f->storedResult = f->result = nullptr;
    return 0;
}

EtxObject* FieldCopy(const EtxObject* o) {
    const auto* from = static_cast<const EtxField*>(Body(o));
    EtxObject* c = etxobj_Create(kField, int32_t(sizeof(EtxField)));
    if (!c) return nullptr;
    EtxField* f = FieldOf(c);
    *f = *from;
    // The structure assignment copied bare pointers, so one more reference is taken for each
    // shared list; without it both fields would release the same one.
    etxobj_Clone(f->instruction);
    etxobj_Clone(f->storedResult);
    // The result cannot be shared, since Attach writes this field into its parent and sibling
    // links.
    f->result = from->result ? etxobj_Copy(from->result) : nullptr;
    Attach(c, f->result);
    return c;
}

EtxObject* FieldFirst(EtxObject* o) { return FieldOf(o)->result; }

int32_t FieldAppend(EtxObject* o, EtxObject* child) {
    EtxField* f = FieldOf(o);
    // Children go into the result group rather than the field itself. A private field has no
    // result and answers -1.
    return f->result ? etxobj_AppendChild(f->result, child) : -1;
}
int32_t FieldPrepend(EtxObject* o, EtxObject* child) {
    EtxField* f = FieldOf(o);
    return f->result ? etxobj_PrependChild(f->result, child) : -1;
}
void FieldReset(EtxObject* o) {
    if (EtxObject* r = FieldOf(o)->result) etxobj_ResetLayout(r);
}

int32_t FormRelease(EtxObject* o) {
    EtxFormField* f = FormFieldOf(o);
    RMM_Free(f->text);
    etxobj_Release(f->font);
    f->text = nullptr;
    f->font = nullptr;
    return 0;
}

EtxObject* FormCopy(const EtxObject* o) {
    const auto* from = static_cast<const EtxFormField*>(Body(o));
    EtxObject* c = etxobj_Create(kFormField, int32_t(sizeof(EtxFormField)));
    if (!c) return nullptr;
    EtxFormField* f = FormFieldOf(c);
    *f = *from;
    f->elements = nullptr;
    // The assignment brought over the source's text pointer. It is cleared before allocating, so a
    // failed copy cannot free text that still belongs to the source.
    f->text = nullptr;
    if (from->text) {
        const size_t n = std::strlen(from->text);
        f->text = static_cast<char*>(RMM_AllocName(n + 1, 1, "etxofld.c", __LINE__));
        if (!f->text) {
            // No reference has been taken for the font yet. Left in place, it would make the
            // release below drop the one held by the source.
            f->font = nullptr;
            etxobj_Release(c);
            return nullptr;
        }
        std::memcpy(f->text, from->text, n + 1);
    }
    etxobj_Clone(f->font);
    return c;
}

int32_t NoteRelease(EtxObject* o) {
    EtxFootnote* n = FootnoteOf(o);
    // The loop runs over the addresses of the members, so each pointer can be cleared as soon as
    // its reference is gone.
    for (EtxObject** p : {&n->text, &n->document, &n->markFont, &n->mark}) {
        etxobj_Release(*p);
        *p = nullptr;
    }
    return 0;
}

EtxObject* NoteCopy(const EtxObject* o) {
    EtxObject* c = etxobj_Create(kFootnote, int32_t(sizeof(EtxFootnote)));
    if (!c) return nullptr;
    EtxFootnote* n = FootnoteOf(c);
    *n = *static_cast<const EtxFootnote*>(Body(o));
    for (EtxObject* p : {n->text, n->document, n->markFont, n->mark}) etxobj_Clone(p);
    return c;
}

}  // namespace

void FillFieldRoutines(KindRoutines* t) {
    t[kField].release = FieldRelease;
    t[kField].copy = FieldCopy;
    t[kField].firstChild = FieldFirst;
    // A field has the result as its sole child, so first and last child share one routine.
    t[kField].lastChild = FieldFirst;
    t[kField].appendChild = FieldAppend;
    t[kField].prependChild = FieldPrepend;
    t[kField].resetLayout = FieldReset;
    t[kFormField].release = FormRelease;
    t[kFormField].copy = FormCopy;
    t[kFootnote].release = NoteRelease;
    t[kFootnote].copy = NoteCopy;
}

EtxObject* EtxFieldCreate(EtxObject* instruction, EtxObject* storedResult, EtxReaderState* st) {
    EtxObject* o = etxobj_Create(kField, int32_t(sizeof(EtxField)));
    if (!o) return nullptr;
    EtxField* f = FieldOf(o);
    // The order of the words sets the flag bits: index 0 gives bit 0, index 3 gives bit 3.
    // Reordering them would change the meaning of flags.
    static const int32_t words[4] = {Prop("fldpriv"), Prop("flddirty"), Prop("fldlock"), Prop("fldedit")};
    for (int i = 0; i < 4; ++i)
        if (st && Given(EtxGetProperty(st, words[i]))) f->flags |= 1u << i;
    f->instruction = etxobj_Clone(instruction);
    f->storedResult = etxobj_Clone(storedResult);
    // Until instructions are evaluated every field shows what the file stored; a private
    // field shows nothing.
    f->code = 0;
    if (!(f->flags & 1u)) {
        // The stored result is copied because attaching it rewrites its links. When there is none,
        // an empty group takes its place, so later appends have somewhere to go.
        f->result = storedResult ? etxobj_Copy(storedResult) : etxgroup_Create();
        if (!f->result) {
            // Releasing the object goes through FieldRelease, which also gives back the two
            // references taken above.
            etxobj_Release(o);
            return nullptr;
        }
        Attach(o, f->result);
    }
    return o;
}

EtxObject* EtxFormFieldCreate(EtxReaderState* st) {
    EtxObject* o = etxobj_Create(kFormField, int32_t(sizeof(EtxFormField)));
    if (!o) return nullptr;
    EtxFormField* f = FormFieldOf(o);
    static const int32_t type = Prop("fftype"), res = Prop("ffres"), defres = Prop("ffdefres");
    const uint16_t t = EtxGetProperty(st, type);
    f->type = Given(t) ? int16_t(t) : 0;
    uint16_t v = EtxGetProperty(st, res);
    // A value of 25 hands the choice to the default. For type 1, ffres 25 with ffdefres 1 sets the
    // checked bit, while ffres 0 leaves it clear whatever the default says.
    if (v == 25) v = EtxGetProperty(st, defres);
    if (f->type == 1 && Given(v) && v == 1) f->flags |= 1u;
    const char* text = EtxStringText(EtxGetSlot(st, 39));
    const size_t n = text ? std::strlen(text) : 0;
    // Empty text is treated like missing text and gets no allocation. Other text is copied, so the
    // object does not depend on the state's string.
    if (n > 0) {
        f->text = static_cast<char*>(RMM_AllocName(n + 1, 1, "etxofld.c", __LINE__));
        if (!f->text) {
            etxobj_Release(o);
            return nullptr;
        }
        std::memcpy(f->text, text, n);
        f->text[n] = 0;
    }
    f->font = etxobj_Clone(EtxGetSlot(st, 6));
    return o;
}

EtxObject* EtxFootnoteCreate(EtxReaderState* st, EtxObject* text) {
    EtxObject* o = etxobj_Create(kFootnote, int32_t(sizeof(EtxFootnote)));
    if (!o) return nullptr;
    EtxFootnote* n = FootnoteOf(o);
    // A note made without text gets an empty group, so a footnote returned from here has a text
    // object.
    n->text = text ? etxobj_Clone(text) : etxgroup_Create();
    if (!n->text) {
        etxobj_Release(o);
        return nullptr;
    }
    static const int32_t chftn = Prop("chftn");
    // The automatic-number bit and the mark's font are set together, and a null state sets
    // neither.
    if (st && Given(EtxGetProperty(st, chftn))) {
        n->flags |= 2u;
        n->markFont = etxobj_Clone(EtxGetSlot(st, 6));
    }
    return o;
}

}  // namespace etx
