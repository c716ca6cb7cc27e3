// Reading a driver's info block: the version text, a NUL, then the scanner names each ended
// by a NUL, and an empty name at the end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vx/isi.h"

namespace vx::isi {

// The scanner names (each at most ISI_NAME_SIZE - 1 characters, at most ISI_MAX_SCANNERS);
// false when the version is not ours. The block's last byte is made 0 first.
bool ParseDriverInfo(char* block, size_t size, std::vector<std::string>* names);

} // namespace vx::isi
