// Laying out a section: the header choice for a page, the section walker that hands out one
// block at a time, and the layout of a section's content into its columns, balanced when
// the section runs on into the next one on the same page.
//
// Ownership: a walker holds one reference of its paragraph range; saved states hold one
// more. Groups handed out belong to the caller.
#pragma once

#include "etxlayp.h"
#include "etxosect.h"
#include "etxotbl.h"

#include <cstdint>

namespace etx {

// Variant letters: 'L' left, 'R' right, 'l' and 'r' the same unless the section has a title
// page, which then takes the first-page entry.
EtxObject* EtxSectionHeader(EtxObject* section, char variant);
EtxObject* EtxSectionFooter(EtxObject* section, char variant);
EtxObject* EtxSectionHeader2(EtxObject* section, char variant);
EtxObject* EtxSectionFooter2(EtxObject* section, char variant);

struct EtxSectionWalker {
    uint32_t flags;  // bit 0 no column balancing
    uint32_t refCount;
    EtxObject* first;
    EtxObject* end;
    EtxParaRange* range;  // nullptr before the first block, kNoRange when exhausted
    EtxLayoutContext* context;
    EtxTableWalker* table;  // the table the current block is, or nullptr
};
inline EtxSectionWalker* const kNoWalker = reinterpret_cast<EtxSectionWalker*>(~uintptr_t(0));

struct EtxWalkerState {
    EtxParaRange* range;
    EtxLinePos pos;
    int32_t pageBreakPending;
    EtxTableWalker* tableWalker;  // one reference
    EtxTableState* table;
};

EtxSectionWalker* EtxWalkerCreate(EtxObject* first, EtxObject* end, const uint32_t* pageFlags,
                                  EtxLayoutContext* context);
EtxSectionWalker* EtxWalkerAddRef(EtxSectionWalker* walker);
void EtxWalkerRelease(EtxSectionWalker* walker);
EtxObject* EtxWalkerEnd(const EtxSectionWalker* walker);
EtxLayoutContext* EtxWalkerContext(const EtxSectionWalker* walker);
EtxObject* EtxWalkerSection(const EtxSectionWalker* walker);
int32_t EtxWalkerEnded(const EtxSectionWalker* walker);
void EtxWalkerSave(const EtxSectionWalker* walker, EtxWalkerState* out);
void EtxWalkerRestore(EtxSectionWalker* walker, const EtxWalkerState* in);
void EtxWalkerFreeState(EtxWalkerState* state);

// The section's properties as the walker lays them out (the defaults when it has none).
void EtxWalkerProps(const EtxSectionWalker* walker, EtxSectionProps* out);

int32_t EtxWalkerNextBlock(EtxSectionWalker* walker);
int32_t EtxWalkerLayoutNextBlock(EtxSectionWalker* walker, int32_t width, int32_t height, int32_t lastColumn,
                                 EtxBox* extent, EtxLayoutState* state, EEL_OBJECT** group);
// The group a column gives is placed by its caller (`PlaceColumn`), which measures its
// elements again: its first block's are not measured before.
int32_t EtxLayoutColumn(EtxSectionWalker* walker, int32_t width, int32_t height, int32_t lastColumn, EtxBox* extent,
                        EtxLayoutState* state, EEL_OBJECT** group, uint32_t* sectionFlags);
int32_t EtxLayoutColumns(EtxSectionWalker* walker, const EtxSectionProps* props, int32_t height, EtxBox* extent,
                         EtxLayoutState* state, EEL_OBJECT** group, int32_t* heightUsed,
                         int32_t* columnHeights = nullptr);
// 0, -1 (nothing laid out or the walker has ended) or the result of a block.
int32_t EtxLayoutSection(EtxSectionWalker* walker, int32_t height, EtxBox* extent, EtxLayoutState* state,
                         EEL_OBJECT** group);

}  // namespace etx
