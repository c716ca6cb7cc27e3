// Embedded objects (text object kind 24): the displayed form of another program's object, an
// object list with the pictures of its result, sized and scaled by the object's words. The
// embedded object is a container with that list as its only child; layout and drawing go
// through to the list.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include <cstdint>

namespace etx {

struct EtxEmbed {
    int32_t width, height;   // \objw, \objh; 1 when not given
    float scaleX, scaleY;    // \objscalex / 100, \objscaley / 100
    EtxObject* content;      // the object list; one reference
};

inline EtxEmbed* EmbedOf(EtxObject* o) { return o && o->kind == kLine ? static_cast<EtxEmbed*>(Body(o)) : nullptr; }

void FillEmbedRoutines(KindRoutines* table);

// Classes written into the pictures of an embedded object.
enum : int32_t { kEmbedLinked = 0, kEmbedExcel = 1, kEmbedEquation = 2, kEmbedOther = 3 };

// The class of an \objclass name under the object-kind property in force: for an embedded
// object (or none given) "Equation…" 2, "Excel…" 1, anything else 3; linked and the other
// kinds 0.
int32_t EtxEmbedClassOf(const char* name, int32_t length, EtxReaderState* state);

// An embedded object over `content` (one more reference; NULL: an empty list) whose
// pictures get `objectClass`. NULL when memory fails; the caller keeps its reference then.
EtxObject* EtxEmbedCreate(EtxObject* content, EtxReaderState* state, int32_t objectClass);

}  // namespace etx
