// Paragraph objects (kind 48): the end of every paragraph in the tree, carrying its format
// object (kind 52: indents and tabs, then the paragraph format record), the character format
// of its mark and its numbering; and the paragraph ranges that layout walks.
//
// Ownership: a paragraph holds one reference of each object it carries; a range holds one
// of its paragraph and its label.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include <cstdint>

namespace etx {

inline constexpr int32_t kLineUnbounded = 2147483647;

struct EtxParaFormat {
    int32_t minLine, maxLine;
    int32_t extraSpacing;
    int32_t spaceBefore, spaceAfter;
    int32_t alignment;  // 0 left, 1 right, 2 centre, 3 the engine's own, 4 justified
    float lineFactor1, lineFactor2;
    float rotation;
    int32_t level;
    uint32_t flags;  // bit 0 keep, 1 keep with next, 2 page break before, 3 in table, 4 no line
                     // numbers, 5 side by side, 6 multiple spacing, 7 right to left, 8 widow
                     // control, 9 pending mark height
    int32_t pendingHeight;
    uint32_t patternColour, backgroundColour;
    int16_t shadingPercent, pattern;
    EtxBorder borders[5];  // top, left, bottom, right, between
};
static_assert(sizeof(EtxParaFormat) == 40 * 4, "forty words");

struct EtxParagraph {
    EtxObject* format;     // kind 52
    EtxObject* markFormat; // kind 51
    EtxObject* numbering;
    intptr_t callerWord;   // the positioned frame (kind 20) the paragraph belongs to; one reference
};
inline EtxParagraph* ParagraphOf(EtxObject* o) {
    return o && o->kind == kParagraph ? static_cast<EtxParagraph*>(Body(o)) : nullptr;
}

void FillParagraphRoutines(KindRoutines* table);

// The record the state's properties give now.
void EtxParaFormatFromState(EtxReaderState* state, EtxParaFormat* out);
// A paragraph, a text run standing for a deleted one, or NULL (failed 1 when a deleted mark
// was dropped, 0 when memory or a format was missing).
EtxObject* EtxParaCreate(EtxReaderState* state, int32_t* failed, int32_t keepDeleted);
// A mark paragraph as EtxParaCreate makes one keeping deleted marks, or, in a table, one of
// the `count` that `held` holds when that was made of the same format, mark and numbering and
// is still so
// (a sheet's cells end in a few equal paragraphs, which nothing changes once a cell holds
// them); a new one takes the place `next` names, which moves on.
EtxObject* EtxParaCreateShared(EtxReaderState* state, EtxObject** held, int32_t count, int32_t* next);
EtxParaFormat* EtxParaFormatOf(EtxObject* paragraph);
void EtxParaSetMarkFormat(EtxObject* paragraph, EtxObject* format);
int32_t EtxParaMarkRevised(EtxObject* paragraph);
int32_t EtxParaMarkDeleted(EtxObject* paragraph);
int32_t EtxParaInTable(EtxObject* paragraph);
intptr_t EtxParaGetCallerWord(EtxObject* paragraph);
void EtxParaSetCallerWord(EtxObject* paragraph, intptr_t word);
int32_t EtxParaSetKeepNext(EtxObject* paragraph, int32_t flag);
int32_t EtxParaMarkExtent(EtxObject* paragraph, EtxBox* extent);
int32_t EtxParaHasFrame(const EtxParaFormat* format);
EtxObject* EtxParaSpacerCopy(EtxObject* paragraph);
// A border record from the seven properties of a border owner.
void EtxFillBorderFromOwner(EtxReaderState* state, const uint16_t* ownerProperties, EtxBorder* out);
// All five borders off.
void EtxParaClearBorders(EtxObject* paragraph);

struct EtxLinePos {
    uint8_t started, firstLinePending, spare[2];
    EtxObject* current;
    EtxObject* afterLabel;
    intptr_t spare3, spare4;
};

struct EtxParaRange {
    int32_t pageBreakPending;
    uint16_t refCount;
    EtxLinePos pos;
    EtxObject* label;
    EtxObject* first;
    EtxObject* end;
    EtxObject* paragraph;
    intptr_t callerWord;
};
inline EtxParaRange* const kNoRange = reinterpret_cast<EtxParaRange*>(~uintptr_t(0));

EtxParaRange* EtxParaRangeCreate(EtxObject* first, EtxObject* end, EtxObject* paragraph, intptr_t callerWord);
EtxParaRange* EtxParaRangeCopy(const EtxParaRange* range);
void EtxParaRangeRelease(EtxParaRange* range);
// The next range after `range` (or from `start`); kNoRange at the end.
EtxParaRange* EtxParaRangeNext(EtxParaRange* range, EtxObject* start, EtxObject* stop, intptr_t callerWord);
int32_t EtxParaRangeDone(const EtxParaRange* range);
void EtxParaRangeGetPos(const EtxParaRange* range, EtxLinePos* out);
void EtxParaRangeSetPos(EtxParaRange* range, const EtxLinePos* in);
EtxObject* EtxParaRangeNextParagraph(const EtxParaRange* range);
int32_t EtxParaRangeTidy(EtxParaRange* range, int32_t* sectionBreak);

// The paragraph that an end object closes: itself, a cell's or row's, a section's, a
// document's section's.
EtxObject* EtxParagraphOfEnd(EtxObject* end);

}  // namespace etx
