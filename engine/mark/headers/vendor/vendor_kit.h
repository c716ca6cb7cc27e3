// What the scanner, fax and engineering header readers share: the storage's extent around
// the header and the strip-table entries of their layouts.
#pragma once

#include <algorithm>
#include <cstdint>

#include "hel_bytes.h"
#include "mark_headers.h"

namespace vx::mark::hdr {

// The header's start and the storage's size, or false when either is unknown.
struct Extent {
    int64_t start = -1, size = -1;
    bool Know(OBJ_Object* f) {
        start = Tell(f);
        size = FileSize(f);
        return start >= 0 && size >= start;
    }
    // Bytes from `at` (counted from the header start) to the end; 0 past it.
    uint64_t From(uint64_t at) const { return uint64_t(size - start) > at ? uint64_t(size - start) - at : 0; }
    // A data offset counted from the header start that lies inside the storage.
    bool Holds(uint64_t at) const { return at <= uint64_t(size - start); }
};

// A byte count from the file cut to what the storage holds behind its offset.
inline uint32_t Bounded(const Extent& e, uint64_t at, uint64_t count) {
    return uint32_t(std::min<uint64_t>({count, e.From(at), UINT32_MAX}));
}

// Resolutions are written as whole numbers.
inline uint32_t Dots(double v) { return v > 0 && v < 4294967295.0 ? uint32_t(v) : 0; }
inline uint32_t Size(int32_t v) { return v > 0 ? uint32_t(v) : 0; }

// Messages the readers show or log.
enum VendorMessage : int32_t {
    kMsgAskCoding = 1485,
    kMsgLines = 1487,
    kMsgNoId = 1494,
    kMsgRotation = 1496,
    kMsgUnknownCoding = 1500,
    kMsgUnsupportedCoding = 1501,
    kMsgTiles = 1503,
    kMsgVariant = 1508,
};

} // namespace vx::mark::hdr
