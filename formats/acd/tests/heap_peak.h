// The largest number of heap bytes a stretch of a test held at once, counting every malloc,
// calloc, realloc and operator new of the process (the memory manager's arenas included).
#pragma once

#include <cstdint>

namespace heaptest {

// Starts counting from zero; blocks made before are not counted, nor are their frees.
void Start();
// Stops counting: the peak of the bytes held since Start (-1 when the counter is not there).
int64_t Stop();

} // namespace heaptest
