// Form fields (kind 15): the visible part of a check box or drop-down list of a document form,
// drawn as a small group of elements: a square with a cross when checked, or a box with the
// selected entry's text.
//
// Ownership: a form field owns its elements and its text copy and holds one reference of its
// font.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include "vx/eel.h"

#include <cstdint>

struct MPL_Map;

namespace etx {

struct EtxLayoutState;

enum : int32_t { kFormCheckBox = 1, kFormDropDown = 2 };

struct EtxFormField {
    uint32_t flags;  // bit 0 checked
    int32_t type;    // kFormCheckBox, kFormDropDown
    EtxBox extent;
    EEL_OBJECT* elements;  // made on first draw
    char* text;
    EtxObject* font;
    int32_t shading;  // always 0
};
inline EtxFormField* FormFieldOf(EtxObject* o) {
    return o && o->kind == kFormField ? static_cast<EtxFormField*>(Body(o)) : nullptr;
}

void FillFormFieldRoutines(KindRoutines* table);

// NULL unless \fftype is 1 or 2, or when memory fails.
EtxObject* EtxFormFieldCreate(EtxReaderState* state);
// The elements, once: 0, or -1 when they cannot be made (the next draw tries again). A check
// box is drawn in its font's colour as the colour table gave it (0xFFFFFF without a font).
int32_t EtxFormFieldBuild(EtxObject* field, const EtxLayoutState* state, const MPL_Map* map);

}  // namespace etx
