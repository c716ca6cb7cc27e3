// Laying out one page of a document: the walk from section to section, the page frame with
// its margins, the fitting passes that settle the page's floats, the vertical alignment and
// the page group, and the snapshots that let a later page start where an earlier one ended.
//
// Ownership: a snapshot holds one reference of its document and of its walker; the page
// element handed out belongs to the caller.
#pragma once

#include "etxlays.h"

#include <cstdint>

namespace etx {

struct EtxPageFrame {
    uint32_t flags;  // bit 0 page-sized rectangle, group flag 64
    int32_t headerDistance, footerDistance;
    int32_t topMargin, bottomMargin;
    int32_t pageHeight, pageWidth;
    int32_t outputHeight, outputWidth;
    int32_t bodyHeight;
    int32_t leftMargin;
    int32_t outlineInset;
    EEL_OBJECT* behind;
    EEL_OBJECT* body;
    EEL_OBJECT* front;
    int32_t spare[3];
    int32_t usedHeight;
    int32_t spare2[2];
    EtxObject* headerA;
    EtxObject* footerA;
    EtxObject* headerB;
    EtxObject* footerB;
    uint16_t verticalAlign;
};

struct EtxPageSnapshot {
    EtxObject* document;
    EtxSectionWalker* walker;
    EtxWalkerState walkerState;
    EtxLayoutState state;
    EtxObject* continuedNote;
    EtxObject* continuedFrom;
    int32_t continuedOffset;
    uint16_t footnoteNumber, endnoteNumber;
};

// A context for the walk over a whole document. The layout document is `document`, else the
// first document object (kind 44) from `first` on; 0 when there is none.
EtxLayoutContext* EtxPageContextCreate(EtxObject* first, EtxObject* document, EtxObject* document2,
                                       int32_t outline, void* fmtDoc, int16_t resolution);
EtxPageSnapshot* EtxPageSnapshotSave(const EtxLayoutContext* context);
// Puts the walk back unless the context's sheet is the one just before `sheet`.
void EtxPageSnapshotRestore(EtxLayoutContext* context, const EtxPageSnapshot* snapshot, int32_t sheet);
void EtxPageSnapshotFree(EtxPageSnapshot* snapshot);

// 0 and the page's size in twips (and its element when asked), -1 when nothing is left.
int32_t EtxPageLayout(EtxLayoutContext* context, int32_t* width, int32_t* height, EEL_OBJECT** element,
                      int32_t pageIndex);
// The printed number of the page being laid out, for page fields.
int32_t EtxPageCurrentNumber();
// 1 once the walk has passed the document's last section.
int32_t EtxPageExhausted(const EtxLayoutContext* context);

// The page border lines of a section on a page, in twips from the page's top-left: x, y,
// length, width, horizontal; the count (at most 8), 0 when the page shows none.
struct EtxPageBorderLine {
    int32_t side;  // 0 top, 1 left, 2 bottom, 3 right; +4 the second line of a double side
    int32_t x, y, length, width, horizontal;
};
int32_t EtxPageBorderLines(const EtxSectionProps* props, const EtxPageFrame* frame, int32_t firstPageOfSection,
                           EtxPageBorderLine out[8]);

// Floats that push each other from pass to pass: the float counts of the passes since the last
// check, the stop mark, and the page break a check put in front of a float (one reference,
// the tree holding the other), and the floats checks of this page have taken off it.
struct EtxOscillation {
    int32_t history[10] = {};
    int32_t stop = 0;
    EtxObject* insertedBreak = nullptr;
    const EtxObject* taken[8] = {};
    int32_t takenCount = 0;
};
// After pass n (from 7 on) with the same count as two passes before and more than the pass
// before: the later floats leave the page behind a page break in front of them. 0 when it
// changed something (the passes start again), -1 otherwise: also for a float taken once
// already, which the break in front of it kept on the page (in a table cell, say).
int32_t EtxPageCheckOscillation(EtxLayoutContext* context, EtxOscillation* oscillation, int32_t pass);

// The header and footer variant of the page being laid out: 'L' or 'R' by the parity of its
// index, or of its printed number in a section that restarts numbering; lower case on the
// section's first page.
char EtxPageVariant(const EtxLayoutState* state, const EtxSectionProps* props);

// The frame of a page of the section `props` (0 for the default letter page).
void EtxPageFrameSetup(const EtxSectionProps* props, char variant, EtxObject* section, EtxPageFrame* frame);

}  // namespace etx
