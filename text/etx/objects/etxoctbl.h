// The colour table (text object kind 6): the colours of a document's RTF colour table by
// colour number, in engine form (black 0xFFFFFF, white 0), and the palette of every colour
// the document uses. Counts are 16-bit: an entry past 32767 is refused.
#pragma once

#include "etxobj.h"

#include "vx/sel_clor.h"

#include <cstdint>

namespace etx {

struct ColourTable {
    uint32_t* colours;
    int16_t count;
    int16_t capacity;
    SEL_CLOR* palette;  // owned
};

inline constexpr int32_t kColourTableMax = 32767;

// A colour table object (kind 6) with room for 16 colours and a 256-entry palette holding
// white and black; NULL on failure. Copied and released through the object's slots.
EtxObject* etxoctbl_Create();
inline ColourTable* ColourTableOf(EtxObject* o) {
    return o && o->kind == kColourTable ? static_cast<ColourTable*>(Body(o)) : nullptr;
}
void FillColourTableRoutines(KindRoutines* table);
int32_t etxoctbl_AddRgb(ColourTable* table, int32_t r, int32_t g, int32_t b);
// -1 and no change when the colour is already there.
int32_t etxoctbl_AddColour(ColourTable* table, uint32_t colour);
int32_t etxoctbl_Store(ColourTable* table, int32_t index, uint32_t colour);
int32_t etxoctbl_Get(const ColourTable* table, int32_t index, uint32_t* colour);
int32_t etxoctbl_Find(const ColourTable* table, uint32_t colour, int32_t* index);
// The table's palette after taking or combining the given one (not taken over when combined).
SEL_CLOR* etxoctbl_MergePalette(ColourTable* table, SEL_CLOR* palette);

}  // namespace etx
