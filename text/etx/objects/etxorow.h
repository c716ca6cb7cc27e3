// Table rows (kind 46) and cells (kind 47): a row closes a table row with its cell
// definitions; a cell closes a cell's content.
//
// Ownership: a row owns its cell definitions and holds its paragraph; a cell holds its
// paragraph.
#pragma once

#include "etxlayp.h"
#include "etxobj.h"
#include "etxocell.h"
#include "etxstate.h"

#include "vx/eel.h"

#include <cstdint>

namespace etx {

inline constexpr int32_t kMaxCellSpan = 256;

// The row's own words, as the reader had them at the row's end.
struct EtxRowDef {
    uint32_t flags;  // bit 0 header row, bit 1 kept on one page, bit 2 right to left, bit 3 deleted
    uint16_t spreadsheet;
    uint16_t alignment;  // token of trqc, trql or trqr
    int32_t maxHeight, minHeight;
    int32_t height;  // as laid out; 0x7FFFFFFF before, or the exact height
    uint16_t cellCount, spare;
    int32_t left;
    uint32_t state;  // bit 0 cut at a page end
    EtxObject* anchoredDrawing;
};
inline constexpr int32_t kRowUnlimited = 0x7FFFFFFF;

struct EtxRow {
    uint32_t flags;  // bit 0 deleted row
    int32_t cellCount;
    EtxCellDef* cells;  // shared with other rows of equal definitions: never written
    int32_t gap, left, height;
    int16_t rowNumber;  // here, in the room before the pointer: a row takes 144 bytes, not 152
    EtxObject* paragraph;
    EtxRowDef def;
    EtxBox extent;      // as laid out, for the row number
};
static_assert(sizeof(EtxRow) == 104);

// The row's definition with its cells, as the layout reads and changes it.
struct EtxRowDefFull {
    EtxRowDef head;
    EtxCellDef cells[kMaxCellDefs];
};

// The height rules of trrh: unset or 0 grows, N > 0 at least N, N < 0 exactly -N.
void EtxRowHeightRule(int32_t trrh, EtxRowDef* def);
inline EtxRow* RowOf(EtxObject* o) { return o && o->kind == kTableRow ? static_cast<EtxRow*>(Body(o)) : nullptr; }

// The span (1 to 256) is kept in the header's small16, so a cell takes 48 bytes, not 56.
struct EtxCell {
    EtxObject* paragraph;
};
inline EtxCell* CellOf(EtxObject* o) { return o && o->kind == kTableCell ? static_cast<EtxCell*>(Body(o)) : nullptr; }
// The cells a cell object spans; 1 for anything but a cell.
inline int32_t EtxCellSpan(const EtxObject* o) { return o && o->kind == kTableCell ? o->small16 : 1; }

void FillRowRoutines(KindRoutines* table);
EtxObject* EtxRowCreate(EtxReaderState* state);
// Drops one holder of a row's cell definitions.
void EtxRowCellsRelease(EtxCellDef* cells);
EtxObject* etxocell_Create(EtxReaderState* state);
inline EtxObject* EtxCellCreate(EtxReaderState* state) { return etxocell_Create(state); }

// The vertical merges open in a table: one per merged column, from the row that opens it to
// the row that ends it.
inline constexpr int32_t kMaxMerges = 256;
struct EtxMergeEntry {
    int32_t right;      // the merged column's right edge
    int32_t collected;  // height of the rows merged so far on this page
    int32_t start;      // the height the merged content needs
    int32_t finished;
    EtxCellRecord* cell;  // the merge start's cell, not yet laid out (one reference)
};
struct EtxMergeList {
    int32_t count;
    EtxMergeEntry entries[kMaxMerges];
};
void EtxMergeListClear(EtxMergeList* list);
// A copy that holds its own references.
void EtxMergeListCopy(const EtxMergeList* from, EtxMergeList* to);

// A row being laid out, from its first object to its row object.
struct EtxRowLayout {
    uint32_t flags;  // bit 0 last row of its table, bit 1 no cells, bit 2 being laid out, bit 3 deleted and done,
                     // bit 4 the last run was cut before any of its content
    uint32_t refCount;
    EtxObject* first;
    EtxObject* end;
    EtxObject* row;  // one reference
    int32_t cellCount;  // after spans
    EtxCellRecord* cells[kMaxCellDefs];
    EtxObject* prevRow;
    EtxObject* nextRow;
    EtxLayoutContext* context;
    int32_t hasPrev;
    EtxRowDefFull def;
    EtxRowDefFull prevDef;
    int32_t codes[kMaxCellDefs];  // the per-cell merge codes of the last pass (10 to 16, else 0)
    EtxMergeList* merges;  // the table's, or nullptr
};
inline EtxRowLayout* const kNoRowLayout = reinterpret_cast<EtxRowLayout*>(~uintptr_t(0));

struct EtxRowSave {
    uint32_t flags;
    int32_t count;
    EtxCellRecord* cells[kMaxCellDefs];
    EtxParaRange* positions[kMaxCellDefs];
};

// Rebuilt from the row object: nullptr for anything but a row.
int32_t EtxRowDefinition(EtxObject* row, EtxRowDefFull* out);
// 1 when a paragraph range made from `object` stands in a table.
int32_t EtxStandsInTable(EtxObject* object);
EtxRowLayout* EtxRowLayoutCreate(EtxObject* first, EtxObject* above, const EtxRowDefFull* aboveDef,
                                 EtxLayoutContext* context);
EtxRowLayout* EtxRowLayoutAddRef(EtxRowLayout* row);
void EtxRowLayoutRelease(EtxRowLayout* row);
EtxRowLayout* EtxRowLayoutCopy(const EtxRowLayout* row);
int32_t EtxRowLayoutFinished(const EtxRowLayout* row);
int32_t EtxRowLayoutComplete(const EtxRowLayout* row);
EtxRowDefFull* EtxRowLayoutDefinition(EtxRowLayout* row);
EtxRowSave* EtxRowLayoutSave(const EtxRowLayout* row);
void EtxRowLayoutRestore(EtxRowLayout* row, const EtxRowSave* save);
void EtxRowSaveFree(EtxRowSave* save);
// 0 the row is done, 1 more of it on the next page, -1 it did not start.
int32_t EtxRowLayoutRun(EtxRowLayout* row, int32_t width, int32_t height, EtxBox* extent, EtxLayoutState* state,
                        EEL_OBJECT** group);

}  // namespace etx
