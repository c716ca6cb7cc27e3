// The spreadsheet half of the W4W bridge: a W4W file of codes becomes the tokens of one
// table per sheet.
#pragma once

#include "vx/etx_token.h"
#include "vx/obj.h"

#include <cstdint>

namespace txt {

inline constexpr int32_t kW4wBufferSize = 20000;
inline constexpr int32_t kW4wTokens = 1000;
inline constexpr int32_t kW4wDepth = 8;

// Reads the open W4W file to its end and appends its tokens to the source, at most
// kW4wTokens at a time, ending with the empty append. 0, or -1 when its state cannot be had.
int32_t W4wConvertTable(void* source, OBJ_Object* file);

}  // namespace txt
