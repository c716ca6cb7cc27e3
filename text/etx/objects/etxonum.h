// Paragraph numbering: numbering levels (kind 30) that define how an outline level is
// numbered, paragraph numbers (kind 29) that numbered paragraphs carry, and the labels the
// paragraph layout puts before a numbered paragraph, counted per level in a record the
// layout keeps for its document.
//
// Ownership: a level or a paragraph number owns its text-before and text-after containers
// and holds one reference of its character format; a copy takes one more reference of each.
// Labels and number texts are new object lists (kind 42) for the caller.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include <cstdint>

namespace etx {

struct EtxNumberFormat {
    uint32_t flags;  // bit 0 \pnnumonce, bit 2 \pnhang, bit 3 \pnrestart, bit 4 \pnprev
    uint16_t style, spare0;  // word id of the number style
    int16_t indent, spare1;
    int16_t spacing, spare2;
    int16_t start, spare3;
    uint32_t justification;  // 0 left, 1 centred, 2 right
};
static_assert(sizeof(EtxNumberFormat) == 24, "six words");

struct EtxNumberLevel {
    EtxNumberFormat format;
    EtxObject* before;
    EtxObject* after;
    EtxObject* font;
};
inline EtxNumberLevel* NumberLevelOf(EtxObject* o) {
    return o && o->kind == kParaNumbering ? static_cast<EtxNumberLevel*>(Body(o)) : nullptr;
}

struct EtxParaNumber {
    uint32_t level;  // 0 none, 1-9 outline levels, 10 bullet, 11 simple numbering
    EtxNumberFormat format;
    EtxObject* before;
    EtxObject* after;
    EtxObject* font;
};
inline EtxParaNumber* ParaNumberOf(EtxObject* o) {
    return o && o->kind == kParaNumberText ? static_cast<EtxParaNumber*>(Body(o)) : nullptr;
}

inline constexpr int32_t kNumberLevels = 12;
struct EtxNumberCounters {
    uint32_t flags;  // bit 4 initialised
    EtxObject* last[kNumberLevels];  // first number seen at each level since its reset (no reference)
    uint16_t counters[kNumberLevels];
};

void FillNumberingRoutines(KindRoutines* table);

// The format read from the state over `format`: properties not given leave fields as they are.
void EtxNumberFormatRead(EtxReaderState* state, EtxNumberFormat* format);
// Each takes one reference of `before`, `after` and `font` (any may be NULL); NULL when
// memory fails.
EtxObject* EtxNumberLevelCreate(EtxReaderState* state, EtxObject* before, EtxObject* after, EtxObject* font);
EtxObject* EtxParaNumberCreate(EtxReaderState* state, EtxObject* before, EtxObject* after, EtxObject* font);
// The label of a paragraph number, or NULL for none; moves the counters on.
EtxObject* EtxNumberLabel(EtxObject* number, EtxNumberCounters* counters);
// The text before, the number and the text after, without the tab.
EtxObject* EtxNumberText(EtxObject* number, EtxNumberCounters* counters);
// The text of `n` in a number style; empty for a style without number text or a word the
// language file lacks. The cardinal and ordinal words are loaded once.
void EtxNumberStyleText(uint16_t style, int32_t n, char* out, int32_t size);

}  // namespace etx
