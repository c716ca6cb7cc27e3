// Tab objects (kind 37) and paragraph format objects (kind 52): a tab in the text with its
// leader, and a paragraph's indents and tab stops with the stop searches of line layout.
//
// Ownership: a tab holds one reference of its font and owns its leader run.
#pragma once

#include "etxobj.h"
#include "etxopgh.h"
#include "etxstate.h"

#include <cstdint>

namespace etx {

struct EtxTab {
    uint32_t kind;   // 0 tab, 1 centre the rest of the line, 2 flush the rest right
    uint32_t flags;  // bit 0 margin, 1 both, 2 release, 3 indent tab
    int32_t hanging;
    uint16_t leader, stopKind;
    uint32_t measured;  // bit 0: the extent's ascent and descent are the font's
    EtxObject* leaderText;
    EtxObject* font;
    EtxBox extent;
};
inline EtxTab* TabOf(EtxObject* o) { return o && o->kind == kTab ? static_cast<EtxTab*>(Body(o)) : nullptr; }

struct EtxParaFormatObject {
    EtxIndentsTabs indents;
    EtxParaFormat format;
};
inline EtxParaFormatObject* ParaFormatObjectOf(EtxObject* o) {
    return o && o->kind == kRowModuleRecord ? static_cast<EtxParaFormatObject*>(Body(o)) : nullptr;
}

void FillTabRoutines(KindRoutines* table);

EtxObject* EtxTabCreate(EtxReaderState* state, int32_t* dropped, int32_t keepDeleted);
// kind, flags, hanging, then leader (low half) and stop kind (high half).
EtxObject* EtxTabCreateFrom(const uint32_t record[4], EtxObject* font);
int32_t EtxTabPlace(EtxObject* tab, int32_t width, uint16_t leader);
int32_t EtxTabDeletedShown(EtxObject* tab);
int32_t EtxTabInsertedShown(EtxObject* tab);

EtxObject* EtxParaFormatCreate(const EtxIndentsTabs* indents);
int32_t EtxParaFormatEquals(EtxObject* format, const EtxIndentsTabs* indents);
int32_t EtxParaFormatLastStop(EtxObject* format);
// Position in and out; stopKind and leader 31681 for a default stop, *isDefault 1 then.
int32_t EtxNextTabStop(EtxObject* format, int32_t originShift, int32_t hangingLimit, int32_t* position,
                       uint16_t* stopKind, uint16_t* leader, int32_t* isDefault);
int32_t EtxPrevTabStop(EtxObject* format, int32_t originShift, int32_t hangingLimit, int32_t* position,
                       uint16_t* stopKind, uint16_t* leader, int32_t* isDefault);

}  // namespace etx
