// Document information (kind 22): the items of \info and the numbers, with the page count
// that layout raises.
//
// Ownership: one reference per item.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include <cstdint>

namespace etx {

struct EtxDocInfo {
    EtxObject* items[11];
    uint16_t version, internalVersion, editMinutes, pageCount, wordCount, identifier;
    uint32_t flags;  // bit 0 the page count is final, bit 1 page-number or page-count fields exist
};
inline EtxDocInfo* DocInfoOf(EtxObject* o) {
    return o && o->kind == kReaderStateRecord ? static_cast<EtxDocInfo*>(Body(o)) : nullptr;
}

void FillDocInfoRoutines(KindRoutines* table);
EtxObject* EtxDocInfoCreate(EtxReaderState* state);
void EtxDocInfoReread(EtxObject* info, EtxReaderState* state);
// -1 (and the object released) for a kind without a slot.
int32_t EtxDocInfoSetItem(EtxObject* info, EtxObject* item);
EtxObject* EtxDocInfoGetItem(EtxObject* info, int32_t kind);
void EtxDocInfoRaisePageCount(EtxObject* info, int32_t pages);
void EtxDocInfoMarkComplete(EtxObject* info);
// Slot 38 of the state, made on first use.
EtxObject* EtxStateDocInfo(EtxReaderState* state);

}  // namespace etx
