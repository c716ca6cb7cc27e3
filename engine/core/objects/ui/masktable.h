// Binary mask files read from bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "vx/cfg.h"

namespace vx::masks {

struct Entry {
    uint8_t rgb[3];
    int32_t type;   // 1 brush pattern, 2 solid colour
    int32_t widthNumerator, widthDenominator, widthUnit;
    uint8_t noWidth;
    uint8_t drawn[3];
    int32_t depth, bitmapWidth, bitmapHeight;
    uint16_t bytesPerRow;
    uint8_t* rows;   // bytesPerRow x bitmapHeight, memory manager block
};

struct Table {
    CFG_MaskHeader header;
    Entry* entries;   // memory manager block of `count` entries
    int32_t count;
};

// Hands each good table to `sink`, which takes its entries (false stops with -1). 0 when
// the chain ended with a next position of 0; -1 for a bad signature, a short or
// inconsistent table, or a chain that does not move forward inside the data.
int32_t ParseMaskFile(const uint8_t* data, size_t size, const std::function<bool(Table&)>& sink);
void FreeTable(Table& table);
// Library close: every loaded table is destroyed and the default slots emptied.
void CloseMasks();

} // namespace vx::masks
