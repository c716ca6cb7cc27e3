// The help file's context map, read from bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::comui {

// Sets bit i (most significant bit first in each byte) of the 512-byte table for each
// context id i of the map; 0 when every entry was read, -1 otherwise (bits read so far stay).
int32_t ParseHelpIds(const uint8_t* data, size_t size, uint8_t table[512]);

} // namespace vx::comui
