// Header and footer objects (kind 43): one header or footer of a section, its content held
// in a block that the page layout lays out as wide as the page's text and draws at the header
// or footer distance.
//
// Ownership: the object owns its block, the block its content and its laid-out elements.
#pragma once

#include "etxobj.h"

#include "vx/eel.h"

#include <cstdint>

namespace etx {

// Type codes: bits 0-1 which pages (0 all, 1 first, 2 left, 3 right), bit 2 a footer, bit 3
// the second set (\quorelalt).
struct EtxHdrFtr {
    uint32_t magic;
    int32_t type;
    EtxObject* block;   // kind 41
    int32_t document;   // 1 when the content is one document object alone (an empty header)
    int32_t width;      // of the last layout
};
EtxHdrFtr* EtxHdrFtrOf(EtxObject* object);

void FillHeaderRoutines(KindRoutines* table);
// Takes the caller's reference of `content`; 0 when memory fails (the content is released).
EtxObject* EtxHdrFtrCreate(EtxObject* content, int32_t type);
int32_t EtxHdrFtrIsDocument(EtxObject* object);
int32_t EtxHdrFtrType(EtxObject* object);
EtxObject* EtxHdrFtrContent(EtxObject* object);
// Lays the content out `width` twips wide (again, so page numbers in it are those of the page
// being laid out); 0, or -1 when there is nothing to lay out.
int32_t EtxHdrFtrLayout(EtxObject* object, int32_t width, int16_t resolution, int32_t output);
// The height of the content laid out `width` twips wide, laid out only when it is not yet.
int32_t EtxHdrFtrHeight(EtxObject* object, int32_t width);
// The elements of the last layout with output, handed to the caller.
EEL_OBJECT* EtxHdrFtrTakeElements(EtxObject* object);

}  // namespace etx
