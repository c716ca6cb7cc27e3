// The objects the field, form-field and footnote readers make: a field (kind 14) shows its
// result as its only child; a form field (kind 15) keeps its type, state and text; a
// footnote (kind 19) keeps its note text out of the body for the page layout's note area.
// The evaluation of field instructions and the drawing of form fields and note areas are
// not built yet: every field shows the result the file stored.
//
// Ownership: each object owns its lists and holds one reference of its font.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include <cstdint>

namespace etx {

struct EtxField {
    uint32_t flags;  // bit 0 \fldpriv, 1 \flddirty, 2 \fldlock, 3 \fldedit
    EtxObject* instruction;
    EtxObject* storedResult;
    uint32_t code;
    EtxBox extent;
    EtxObject* result;  // linked below the field: its parent, next and previous are the field
};
inline EtxField* FieldOf(EtxObject* o) { return o && o->kind == kField ? static_cast<EtxField*>(Body(o)) : nullptr; }

struct EtxFormField {
    uint32_t flags;  // bit 0 checked
    int32_t type;    // 1 check box, 2 drop-down list
    EtxBox extent;
    void* elements;
    char* text;
    EtxObject* font;
    int32_t shading;
};
inline EtxFormField* FormFieldOf(EtxObject* o) {
    return o && o->kind == kFormField ? static_cast<EtxFormField*>(Body(o)) : nullptr;
}

struct EtxFootnote {
    uint32_t unused[6];
    EtxObject* text;
    uint32_t flags;  // bit 0 queued on the current page, 1 automatic number, 2 number made
    EtxObject* document;
    EtxObject* markFont;
    EtxObject* mark;
};
inline EtxFootnote* FootnoteOf(EtxObject* o) {
    return o && o->kind == kFootnote ? static_cast<EtxFootnote*>(Body(o)) : nullptr;
}

void FillFieldRoutines(KindRoutines* table);

// Each takes one more reference of the lists it is given; NULL when memory fails.
EtxObject* EtxFieldCreate(EtxObject* instruction, EtxObject* storedResult, EtxReaderState* state);
EtxObject* EtxFormFieldCreate(EtxReaderState* state);
EtxObject* EtxFootnoteCreate(EtxReaderState* state, EtxObject* text);

}  // namespace etx
