// Styles (kind 34) and the style sheet (kind 35): the definitions of the RTF style sheet by
// type and number, each with the reader's saved properties.
//
// Ownership: a style owns its formatting object and its snapshot; a sheet holds one
// reference of each style. The add and set routines take the caller's reference, also
// when they refuse the object.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include <cstdint>

namespace etx {

inline constexpr int32_t kStyleNameBytes = 32;
// A style based on this number is based on nothing.
inline constexpr uint16_t kNoBaseStyle = 222;
// Based-on chains deeper than this are cut: a chain that loops would never end.
inline constexpr int32_t kMaxBasedOnDepth = 32;

// The reader writes the numbers of \s, \cs and \ds here (their words carry no property).
inline constexpr int32_t kPropParagraphStyle = 659, kPropCharacterStyle = 179, kPropSectionStyle = 577;

enum StyleType : uint32_t { kCharacterStyle = 0, kParagraphStyle = 1, kSectionStyle = 2 };

struct EtxStyleIdentity {
    uint16_t number, spare;
    uint32_t type;
    uint32_t flags;  // bit 0 additive
    uint16_t basedOn, next;
};

struct EtxStyle {
    EtxObject* formatting;  // kind 25, owned
    EtxStyleIdentity id;
    char name[kStyleNameBytes];  // not terminated when it fills all 32
    EtxPropertySet* properties;  // owned snapshot
};

struct EtxStyleNode {
    EtxObject* style;
    EtxStyleNode* next;
};

struct EtxStyleSheet {
    EtxStyleNode* first;
};

void FillStyleRoutines(KindRoutines* table);

inline EtxStyle* StyleOf(EtxObject* o) { return o && o->kind == kStringModuleA ? static_cast<EtxStyle*>(Body(o)) : nullptr; }
inline EtxStyleSheet* SheetOf(EtxObject* o) {
    return o && o->kind == kStringModuleB ? static_cast<EtxStyleSheet*>(Body(o)) : nullptr;
}

EtxObject* etxostyl_Create(EtxReaderState* state, const char* name, int32_t length);
int32_t etxostyl_SetFormatting(EtxObject* style, EtxObject* formatting);
const EtxStyleIdentity* etxostyl_Identity(EtxObject* style);
EtxObject* etxostyl_CreateSheet();
int32_t etxostyl_Add(EtxObject* sheet, EtxObject* style);
EtxObject* etxostyl_Find(EtxObject* sheet, uint32_t type, uint16_t number);

// Applies style `number` of `type` from the state's style sheet (slot 2): its based-on style
// first, with the classes the style gives skipped, then its own snapshot. -1 when there is
// no such style.
int32_t EtxApplyStyle(EtxReaderState* state, uint32_t type, uint16_t number, int32_t propagate, uint32_t skipClasses);

}  // namespace etx
