// The formatted document: one layout of a text source, producing sheets on demand from the
// layout states saved at the start of every sheet, with one, two, four, eight, nine or
// sixteen pages to a sheet.
//
// Ownership: the record owns its source, its layout context and its snapshots; a sheet's
// element belongs to the caller.
#pragma once

#include "etxlayd.h"
#include "etxsrc.h"

#include "vx/isl.h"

#include <cstdint>
#include <vector>

namespace etx {

struct EtxFmtDoc {
    int32_t refCount;
    EtxSource* source;
    uint32_t format;
    uint32_t formatFlags;  // bit 0 a spreadsheet format (no float fitting), bit 1 a word-processor one
    int16_t resolution;
    int32_t outline;
    uint16_t arrangement;  // 0 or 1 one page; 2, 3 (the first slot empty), 4, 8, 9, 16
    int32_t bound;         // a sheet is being made: a nested call answers 0
    int32_t revision;      // -1 before the first layout
    int32_t remapRevision;  // what the font remap table reports (tests move it)
    EtxLayoutContext* context;
    std::vector<EtxPageSnapshot*> snapshots;
    std::vector<std::vector<char>> labels;
    EtxBox extent;  // of the sheet made last
};

EtxFmtDoc* EtxFmtDocCreate(EtxSource* source, uint32_t format, int16_t resolution);
void EtxFmtDocRelease(EtxFmtDoc* doc);
// Rows, columns and empty first slots of an arrangement code.
void EtxFmtDocArrangement(uint16_t code, int32_t* rows, int32_t* columns, int32_t* empty);
// 1 and the sheet's element (when asked), 0 when the sheet is past the end or cannot be made.
int32_t EtxFmtDocSheet(EtxFmtDoc* doc, int32_t sheet, EEL_OBJECT** element);
// 1 when the snapshots before sheets k and k-1 agree but for the page index and number.
int32_t EtxFmtDocSnapshotsEqual(const EtxFmtDoc* doc, int32_t k);
int32_t EtxFmtDocSnapshotCount(const EtxFmtDoc* doc);

}  // namespace etx

namespace etx {
// Takes the source on every path; the sheet's element, or 0.
EEL_OBJECT* EtxFmtDocCreateEGF(void* loadHeader, int32_t sheet, EtxSource* source, OBJ_Object* view);
}  // namespace etx
