// Fuzz input in random message cuts: the first bytes choose the stage's parameters and the
// cut lengths, the rest is the coded data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vx/icl.h"

namespace markfuzz {

struct Pieces {
    std::vector<std::string> parts;
    size_t next = 0;
};

inline int32_t PiecesProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Pieces*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->next >= s->parts.size()) return ICL_END;
    std::string& part = s->parts[s->next++];
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = reinterpret_cast<uint8_t*>(part.data());
    out->length = uint32_t(part.size());
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

inline int32_t Drain(PipeLine*, void*, int32_t) { return 0; }

// Splits data[at..] into pieces whose lengths come from `seed`.
inline Pieces Cut(const uint8_t* data, size_t size, size_t at, uint32_t seed) {
    Pieces p;
    while (at < size) {
        seed = seed * 1103515245u + 12345u;
        size_t n = 1 + (seed >> 16) % 97;
        if (n > size - at) n = size - at;
        p.parts.emplace_back(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }
    return p;
}

} // namespace markfuzz
