// Table rows (kind 46) and cells (kind 47): a row closes a table row with its cell
// definitions; a cell closes a cell's content.
//
// Ownership: a row owns its cell definitions and holds its paragraph; a cell holds its
// paragraph.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include <cstdint>

namespace etx {

inline constexpr int32_t kMaxCellSpan = 256;

struct EtxRow {
    uint32_t flags;  // bit 0 deleted row
    int32_t cellCount;
    EtxCellDef* cells;
    int32_t gap, left, height;
    EtxObject* paragraph;
};
inline EtxRow* RowOf(EtxObject* o) { return o && o->kind == kTableRow ? static_cast<EtxRow*>(Body(o)) : nullptr; }

struct EtxCell {
    int32_t span;  // 1 to 256
    EtxObject* paragraph;
};
inline EtxCell* CellOf(EtxObject* o) { return o && o->kind == kTableCell ? static_cast<EtxCell*>(Body(o)) : nullptr; }

void FillRowRoutines(KindRoutines* table);
EtxObject* EtxRowCreate(EtxReaderState* state);
EtxObject* etxocell_Create(EtxReaderState* state);
inline EtxObject* EtxCellCreate(EtxReaderState* state) { return etxocell_Create(state); }

}  // namespace etx
