// What the modules of the vector file library share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vx/flr.h"

#define EFL_EXPORT extern "C" __attribute__((visibility("default")))

namespace efl {

// The File settings of the Ghostscript conversion.
std::string GhostscriptProgram();
int32_t GhostscriptTimeout();
// A new folder of mode 0700 in the temporary folder; empty when none could be made.
std::string PrivateFolder(const char* prefix);

// A segment of a job-ticket file: its bytes are [start, end).
struct ZjtSegment {
    size_t start, end;
};
// The segments of a job ticket held in memory; false when the file has no job, ticket or
// first data marker.
bool ZjtSegments(const uint8_t* data, size_t size, std::vector<ZjtSegment>* segments);
// A document id usable as a plain file name: no '/', no leading '.'.
std::string ZjtSafeId(const std::string& id);

} // namespace efl
