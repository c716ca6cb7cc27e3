// Internal calls shared by the stages' files.
#pragma once

#include "vx/trl.h"

namespace vx::trl {

// Packed line to run table over `width` pixels, of which only the first `available` bytes
// of `line` exist (the rest count as white). Writes at most width transitions.
int32_t MsbToTbl(const uint8_t* line, int64_t available, int32_t* table, int32_t width);
// Run table of at most `entries` values (negative: until the terminator) to a packed line.
int32_t TblToMsb(const int32_t* table, int64_t entries, uint8_t* line, int32_t width);

// The first input message of the current node, or NULL.
Msg* FirstIn(PipeLine* pipeline);

} // namespace vx::trl
