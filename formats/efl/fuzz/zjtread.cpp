// Job-ticket bytes through the segment finder: every segment lies inside the input, in order.
#include "efl_internal.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<efl::ZjtSegment> segments;
    if (!efl::ZjtSegments(data, size, &segments)) return 0;
    size_t last = 0;
    for (const auto& s : segments) {
        if (s.start > s.end || s.end > size || s.start < last) abort();
        last = s.end;
    }
    return 0;
}
