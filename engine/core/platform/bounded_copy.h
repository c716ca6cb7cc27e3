// The one copy of text into a fixed-size field: at most size - 1 bytes, always ended with a
// 0; nothing for a missing field or a size of 0.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vx {

inline void CopyBounded(char* field, size_t size, std::string_view text) {
    if (!field || size == 0) return;
    size_t n = text.size() < size ? text.size() : size - 1;
    if (n) memcpy(field, text.data(), n);
    field[n] = 0;
}

} // namespace vx
