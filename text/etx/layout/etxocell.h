// The cell layout records of a table row being laid out: one per cell, made from the cell's
// definition and the objects up to its cell mark, laying the cell's content out in the cell's
// width and keeping where it continues on the next page.
//
// Ownership: a record is reference-counted; it holds its content object and its continuation.
// Slots hold nullptr (not made yet), a record, or kCellAbsent.
#pragma once

#include "etxlayp.h"
#include "etxobj.h"
#include "etxopgh.h"
#include "etxstate.h"

#include "vx/eel.h"

#include <cstdint>

namespace etx {

// The definition words a cell record reads.
inline uint32_t CellFlags(const EtxCellDef& d) { return d.words[0]; }
inline int32_t CellGap(const EtxCellDef& d) { return int32_t(d.words[1]); }
inline int32_t CellRight(const EtxCellDef& d) { return int32_t(d.words[2]); }
inline int32_t CellClipLeft(const EtxCellDef& d) { return int32_t(d.words[4]); }
inline int32_t CellClipRight(const EtxCellDef& d) { return int32_t(d.words[5]); }
// 0 top, 1 left, 2 bottom, 3 right.
inline EtxBorder& CellBorder(EtxCellDef& d, int32_t side) { return *reinterpret_cast<EtxBorder*>(&d.words[6 + 5 * side]); }
inline const EtxBorder& CellBorder(const EtxCellDef& d, int32_t side) {
    return *reinterpret_cast<const EtxBorder*>(&d.words[6 + 5 * side]);
}
inline uint32_t CellBackground(const EtxCellDef& d) { return d.words[26]; }
inline uint32_t CellForeground(const EtxCellDef& d) { return d.words[27]; }
inline uint16_t CellShading(const EtxCellDef& d) { return uint16_t(d.words[28]); }
inline uint16_t CellPattern(const EtxCellDef& d) { return uint16_t(d.words[28] >> 16); }
inline uint16_t CellVAlign(const EtxCellDef& d) { return uint16_t(d.words[29]); }
inline uint16_t CellFlow(const EtxCellDef& d) { return uint16_t(d.words[29] >> 16); }
inline int32_t CellRotation(const EtxCellDef& d) { return int32_t(d.words[30]); }
inline int32_t CellFillStyle(const EtxCellDef& d) { return int32_t(d.words[31]); }
inline void SetCellVAlign(EtxCellDef& d, uint16_t v) { d.words[29] = (d.words[29] & 0xFFFF0000u) | v; }
// The room a border takes: none for an absent one, three times its width for a double one.
inline int32_t CellBorderSpace(const EtxBorder& b) {
    if (b.flags & 1) return 0;
    const int32_t w = b.width == int32_t(kPropUnset) ? 0 : b.width;
    return b.flags & 2 ? 3 * w : w;
}
// Shading given in any of its four words.
inline bool CellHasShading(const EtxCellDef& d) {
    return CellBackground(d) != kPropUnset || CellForeground(d) != kPropUnset || CellShading(d) != kPropUnset ||
           (CellPattern(d) != 0 && CellPattern(d) != kPropUnset);
}

struct EtxCellRecord {
    int16_t refCount;
    uint16_t state;  // bit 0 laid out on this page, bit 1 continues from an earlier page
    EtxObject* first;
    EtxObject* mark;     // a cell (47), row (46) or section (45)
    EtxObject* content;  // the object carrying the cell's format (one reference)
    int32_t left;
    EtxCellDef def;
    int32_t innerWidth;
    EtxParaRange* continuation;  // nullptr: from the start; kCellDone: finished
    const void* rowData;
    int32_t hasShape;
};
inline EtxCellRecord* const kCellAbsent = reinterpret_cast<EtxCellRecord*>(~uintptr_t(0));
inline EtxParaRange* const kCellDone = reinterpret_cast<EtxParaRange*>(~uintptr_t(0));

// The row's border spaces that the setup writes (they only grow).
struct EtxRowBorderSpace {
    int32_t top, bottom;
};

// The content under a clip group of w x h twips at its origin; the content alone when memory fails.
EEL_OBJECT* ClipBox(EEL_OBJECT* content, int32_t w, int32_t h, int32_t resolution);

// Answers the number of cells left once spans have swallowed their definitions.
int32_t etxocell_SetupRow(EtxCellRecord** slots, int32_t count, int32_t rowLeft, EtxCellDef* defs, EtxObject* first,
                          EtxObject* end, const void* rowData, int32_t rightToLeft, EtxRowBorderSpace* space);
// A record, nullptr (no cell mark) or kCellAbsent (no content object). `count` is the number of
// definitions from `index` on; a span swallows at most the ones that follow.
EtxCellRecord* etxocell_NewRecord(EtxObject* first, int32_t left, EtxCellDef* defs, int32_t index, int32_t* count,
                                  const void* rowData);
void etxocell_AddRef(EtxCellRecord* record);
EtxCellRecord* etxocell_Copy(const EtxCellRecord* record);
void etxocell_Release(EtxCellRecord* record);
void etxocell_Reset(EtxCellRecord* record);
int32_t etxocell_Finished(const EtxCellRecord* record);
void etxocell_DropContinuation(EtxCellRecord* record);
// A copy of where the content goes on (nullptr: from the start, kCellDone: finished), and
// giving one back (the record takes it over).
EtxParaRange* etxocell_SaveContinuation(const EtxCellRecord* record);
void etxocell_RestoreContinuation(EtxCellRecord* record, EtxParaRange* saved);
// Lays the content out into `height` at the state's current position; box: left and width of
// the lines, ascent the height used. Sets the state's cut bit (3) when the cell goes on on
// the next page. 0, or -1 (finished already, or memory).
int32_t etxocell_LayoutContent(EtxCellRecord* record, int32_t height, EtxLayoutState* state, int32_t rowHeight,
                               EtxBox* box, EEL_OBJECT** group, uint32_t flags);
int32_t etxocell_FirstParaKeep(const EtxCellRecord* record, const EtxLayoutState* state);
void etxocell_SetFirstParaKeep(EtxCellRecord* record, int32_t value);
void etxocell_FitShapes(const EtxCellRecord* record, EtxBox* box, int32_t topSpace);

}  // namespace etx
