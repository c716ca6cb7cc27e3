// Pen records of pen map tables and the value readers of pen map files.
#pragma once

#include <cstdint>

namespace vx::penmap {

struct Pen {
    uint32_t flags;
    uint8_t pen;
    uint32_t lineColour;    // 0x00RRGGBB
    uint8_t linePattern[8];
    double weight;
    uint32_t fillColour;
    uint8_t fillPattern[8];
};

// Mapping digits for types 1, 2, 3: 1 sets colourBits[t], 2 patternBits[t] (when allowed by
// maxDigit); the first digit not allowed ends the reading.
uint32_t ParseMapping(const char* text, int32_t maxDigit, const uint32_t colourBits[3], const uint32_t patternBits[3]);
bool ParseColour(const char* text, uint32_t* colour);
// Exactly 16 hexadecimal digits; each row byte is stored inverted.
bool ParsePattern(const char* text, uint8_t rows[8]);
bool ParseWeight(const char* text, double* weight);
// Library close: every loaded table is destroyed.
void ClosePenMaps();

} // namespace vx::penmap
