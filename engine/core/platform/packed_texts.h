// Constant texts packed into one block with offsets, made as the library compiles. A table of
// pointers to strings takes a relocation per entry, written into the library's pages at
// every program start; a packed table is read-only bytes that stay on disk until used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace vx {

template <size_t Bytes, size_t Count>
struct PackedTexts {
    char bytes[Bytes];
    uint32_t at[Count];   // offset + 1 of each text; 0 for none
    constexpr const char* operator[](size_t i) const { return at[i] ? bytes + at[i] - 1 : nullptr; }
    static constexpr size_t size() { return Count; }
};

template <size_t Count>
constexpr size_t PackedBytes(const char* const (&texts)[Count]) {
    size_t n = 1;
    for (const char* t : texts)
        if (t) n += std::char_traits<char>::length(t) + 1;
    return n;
}

template <size_t Bytes, size_t Count>
constexpr PackedTexts<Bytes, Count> PackTexts(const char* const (&texts)[Count]) {
    PackedTexts<Bytes, Count> p{};
    size_t o = 0;
    for (size_t i = 0; i < Count; ++i) {
        if (!texts[i]) continue;
        p.at[i] = uint32_t(o + 1);
        for (const char* c = texts[i]; *c; ++c) p.bytes[o++] = *c;
        p.bytes[o++] = 0;
    }
    return p;
}

} // namespace vx

// The packed form of a constexpr array of texts (which itself is never stored).
#define VX_PACK_TEXTS(texts) ::vx::PackTexts<::vx::PackedBytes(texts), std::size(texts)>(texts)
