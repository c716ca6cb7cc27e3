// Internal side of the format list.
#pragma once

#include "vx/fmt.h"

namespace vxfmt {

// The master list (a counted array, vx/lst.h); NULL before the first build.
const FMT_FormatEntry* MasterList();

// Matching of a format's required and supported words against a property word.
inline bool CanHold(uint32_t required, uint32_t supported, uint32_t properties) {
    uint32_t p = properties & 0xFF9Fu;
    return (supported & p) == p && (required & properties) == required;
}

// The start count of the engine (0 stopped).
int32_t StartCount();

} // namespace vxfmt
