// The metrics tags a reader gives, gathered for the tests (the first of each tag kept).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace tagtest {

using Tags = std::map<int32_t, std::vector<uint8_t>>;

// A MetricsProc filling the Tags given as context.
inline int32_t Collect(void* c, int32_t tag, const void* data, int32_t length) {
    auto& m = *static_cast<Tags*>(c);
    auto* p = static_cast<const uint8_t*>(data);
    if (m.count(tag) == 0) m[tag] = std::vector<uint8_t>(p, p + (p ? length : 0));
    return 0;
}

// A tag's value: 16 bits little-endian, or its one byte.
inline int16_t Value(const std::vector<uint8_t>& v) {
    return v.size() >= 2 ? int16_t(v[0] | v[1] << 8) : v.empty() ? 0 : v[0];
}

} // namespace tagtest
