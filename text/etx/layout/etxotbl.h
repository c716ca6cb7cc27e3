// Tables: the walker that lays a table's rows out one after another, numbers them, and puts
// the table's header rows in front of the row that starts a column, continuing a header row
// that was cut at the end of the previous one.
//
// Ownership: a walker holds its current row and its cut header row (one reference each); a
// saved state holds one reference of its row and owns its save record.
#pragma once

#include "etxlayp.h"
#include "etxorow.h"

#include "vx/eel.h"

#include <cstdint>

namespace etx {

struct EtxTableWalker {
    uint32_t flags;  // bit 0 laying out has started, 1 header rows not repeated (taller than a column, or
                     // leaving a continuing row no room)
    uint32_t refCount;
    EtxObject* first;
    EtxObject* end;  // the end object of the current row
    EtxLayoutContext* context;
    int16_t headerRows;
    int16_t rowNumber;  // the first row after the header rows is 1
    EtxRowLayout* current;  // kNoRowLayout when the table has no more rows
    uint32_t forceCut;
    EtxRowLayout* cutHeader;
    EtxObject* lastRow;  // the row object that ends the table
    EtxMergeList* merges;
};

struct EtxTableState {
    uint32_t started;
    int16_t rowNumber;
    EtxRowLayout* current;
    EtxRowSave* save;
    EtxRowLayout* cutHeader;
    EtxMergeList* merges;
};

// The row object that ends the table starting at `first`, or nullptr when no row ends there.
EtxObject* EtxTableLastRow(EtxObject* first);
EtxTableWalker* EtxTableCreate(EtxObject* first, EtxLayoutContext* context);
EtxTableWalker* EtxTableAddRef(EtxTableWalker* walker);
void EtxTableRelease(EtxTableWalker* walker);
EtxTableState* EtxTableSave(const EtxTableWalker* walker);
void EtxTableRestore(EtxTableWalker* walker, const EtxTableState* state);
void EtxTableFreeState(EtxTableState* state);
int32_t EtxTableAdvance(EtxTableWalker* walker);
int32_t EtxTableExhausted(const EtxTableWalker* walker);
EtxRowLayout* EtxTableNextRow(EtxRowLayout* row, EtxLayoutContext* context);
// The current row's result (0 done, 1 more on the next page, -1 it did not start), with the
// header rows in front when the row starts a column.
int32_t EtxTableLayout(EtxTableWalker* walker, int32_t width, int32_t height, EtxBox* extent, EtxLayoutState* state,
                       EEL_OBJECT** group);

}  // namespace etx
