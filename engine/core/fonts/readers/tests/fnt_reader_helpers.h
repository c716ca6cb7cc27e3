// What the font reader tests share: the metrics tags a reader gives, gathered (the first
// of each tag kept), and a file sniffed with its first bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fonts/readers/fnt_reader.h"

namespace readertest {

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

// The reader's sniff of the file with its first 130 bytes; -1 when it cannot be opened.
inline int32_t SniffFile(const vx::fnt::FontReaderOps* ops, const FLR_FileSpec& s) {
    FILE* f = fopen((std::string(s.folder) + "/" + s.name).c_str(), "rb");
    if (!f) return -1;
    char head[131] = {};
    const int32_t n = int32_t(fread(head, 1, 130, f));
    rewind(f);
    const int32_t r = ops->sniff(f, head, n);
    fclose(f);
    return r;
}

} // namespace readertest
