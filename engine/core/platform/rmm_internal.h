// Memory manager controls for the library's open and close, and checks for tests.
#pragma once

#include <cstdint>

namespace vx::rmm {

// Empty every bin, reset the search bound, the counters and the limit (first open).
void Reset();
// Counters only (last close).
void ResetCounters();
// Bytes taken from the process heap: large requests plus 30,720 per arena.
int64_t BytesHeld();
int32_t SearchBound();
// Small blocks from the arenas (on) or each from the process heap (off: the sanitizer
// builds' default); returns the previous choice. Blocks of either kind free either way.
bool UseArenas(bool on);
bool ArenasByDefault();
// Free lists and tags are consistent.
bool Sound();

} // namespace vx::rmm
