// The tile decoder of tiled fax data, for layouts whose first column or first row of tiles
// holds the remainder: firstWidth pixels wide, firstRows lines long (0: a full tile, none).
#pragma once

#include <cstdint>

#include "vx/trl.h"

namespace vx::fax {

int32_t OpenTileDecoderFrom(PipeLine* p, int32_t width, int32_t length, int32_t tileWidth, int32_t tileLength,
                            int32_t form, int32_t firstWidth, int32_t firstRows);

} // namespace vx::fax
