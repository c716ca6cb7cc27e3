// The text search's own pieces that its tests reach.
#pragma once

#include "vx/eel_search.h"

namespace vx::isl {

// A match's runs after a replacement of `length` characters: leading runs keep their counts
// while they fit, the run the new text ends in is cut to it, later runs get 0 and the last
// takes whatever remains.
void FitRuns(EEL_MATCH* match, int32_t length);

} // namespace vx::isl
